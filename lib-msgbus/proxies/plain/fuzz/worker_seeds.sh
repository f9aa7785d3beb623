#!/usr/bin/env bash
# Writes worker-job texts into the folder given: even first bytes for the
# message classes, odd ones for a topic below a job and its payload.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '0{"msgGUID":"Worker::PVMsgDoWork","sender":"player","payload":"{\"export_file_path\":\"/a.mp4\"}"}'
seed '0{"msgGUID":"Worker::PVMsgJobDispatch","priority":1,"component":"exporter_worker","jobId":"0x1_2","priority":100}'
seed '0{"msgGUID":"Worker::PVMsgProgressStatus","progress":{"numerator":1e308,"denominator":0}}'
seed '0{"msgGUID":"Worker::PVMsgJobStatus","jobStatus":"2"}'
seed '0{"msgGUID":"Worker::PVMsgPauseWork","id":"x","replyTopic":"r","version":"1"}'
seed '1status/progress
{"msgGUID":"Worker::PVMsgProgressStatus","progress":{"numerator":0.5,"denominator":1}}'
seed '1status/jobStatus
{"msgGUID":"Worker::PVMsgJobStatus","jobStatus":2}'
seed '1status/jobStatus
{"jobStatus":1}'
seed '1status/jobStatus/extra
{"jobStatus":0}'
