#!/usr/bin/env bash
# Writes analytics message texts and attribute texts into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '{"msgGUID":"Analytics::Status","uuid_text":"5a8e0c3e-0000-4000-8000-000000000000"}'
seed '{"msgGUID":"TKA::PVMsgAnalyticsEvent","payload":"{\"event\":{\"a\":1}}","event_time":"t"}'
seed '{"msgGUID":"TKA::PVMsgCameraAnalyticsEvent","camera_serial_number":"SN","payload":"AP8QgEsAfw=="}'
seed '{"msgGUID":"TKA::PVMsgCameraAnalyticsEvent","payload":"@@@"}'
seed '{"msgGUID":"TKA::PVMsgAnalyticsResponse","ReturnCode":{"Code":"3","DebugMessage":"x"}}'
seed $'Music_Title_Text\nIt\'s 1e308 TRUE -2147483649 18446744073709551616'
seed $'ratio\n  -0x1p-1074'
