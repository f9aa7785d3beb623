#!/usr/bin/env bash
# Writes alert texts (service responses and page texts) into the folder given.
set -euo pipefail
out=${1:?usage: alert_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
alert='{"id":"222","alert_id":"I124","alert_style":1,"generated":1700000000,"response_required":true,"resolved":false,"alert_parameters":{"count":"3","n":4},"cta":[{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch","default":true,"context":"b1"},{"message":"no"},null,5]}'
seed '{"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":'"$alert"'}'
seed '{"msgGUID":"AlertService::PVMsgAlertListInfo","alerts":['"$alert"',{"id":"abc"},null,{}]}'
seed '{"msgGUID":"AlertService::PVMsgAlertDelete","alert":{"id":"17"}}'
seed '{"msgGUID":"AlertService::PVMsgAlertDeleteAll"}'
seed '{"msgGUID":"AlertService::PVMsgAlertCTAWithAlertId","priority":1,"alertUUId":42,"context":"abc"}'
seed '{"alert":{"id":"18446744073709551616","alert_style":"7"}}'
seed "$alert"
seed '{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch","default":true,"context":"b1"}'
