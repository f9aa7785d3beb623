#!/usr/bin/env bash
# Writes media texts (service replies, commands, statuses and page texts)
# into the folder given.
set -euo pipefail
out=${1:?usage: media_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
media='{"Kumi":"K","Url":"C:\\m\\a.mp4","MediaType":"photo","Subtype":"still","Duration":"18446744073709551616","Size":"-1","State":3,"SyncStatus":9,"Thumbnail":{"Url":"t\\1.jpg"},"Thumbnails":[{"Url":"x"},5,null],"Spotmarks":[1,"2",3.5],"CreationDate":"2016:03:04 12:34:56","ParentKumi":""}'
for guid in MediaInfo RecentlyAddedInfo ExportedMediaInfo MediaSet MediaUpdated; do
  seed '{"msgGUID":"MediaService::'$guid'","requestid":"R","Media":['"$media"',{},[]],"UpdateReason":"x","ReturnCode":{"Code":1,"DebugMessage":"d"}}'
done
for guid in MediaAdded MediaDeleted MediaRemoved; do
  seed '{"msgGUID":"MediaService::'$guid'","Media":'"$media"',"forceWebDelete":true,"ReturnCode":{"Code":0}}'
done
seed '{"Media":{"a":'"$media"'}}'
seed '{"msgGUID":"AlertService::PVMsgAlertCTAWithAlertId","priority":1,"alertUUId":42,"context":"B"}'
seed '{"msgGUID":"Authentication::PVMsgAuthenticationResp","AccessToken":"q83vEjRWeJA=\r\n"}'
seed 'true'
seed '{"guid":"A","kumi":"B","file_path":"file:///x","generateThumbs":1,"title":"t"}'
seed '[{"kumi":"C"},{"guid":5},{},"D"]'
seed '["a",5,"b",null]'
