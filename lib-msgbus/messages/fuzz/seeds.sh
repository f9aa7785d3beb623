#!/usr/bin/env bash
# Writes message texts of the services' message classes into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '{"msgGUID":"MediaService::MediaInfo","requestid":"A","Media":[{"Url":"/m/a.mp4","Size":"1099511627776","Thumbnail":{"Url":"t","Position":0.25},"Thumbnails":[{"Url":"u"},1],"Spotmarks":[1,"2",true]}],"ReturnCode":{"Code":0}}'
seed '{"msgGUID":"MediaService::MediaRequest","MediaFilter":{"type":"photo","filterID":"A","sizeHigh":"1099511627776"}}'
seed '{"msgGUID":"MediaService::PVMsgUpdateCloudMediaURLReq","priority":1,"kumi":"K","priority":100,"msgtype":"updateCloudURL","sendUIUpdate":true}'
seed '{"msgGUID":"MediaService::PVMsgAddCloudMediaReq","size":5000000000,"path":"p"}'
seed '{"msgGUID":"MediaService::MediaUpdated","Media":{"a":{"Url":"x"},"b":3},"UpdateReason":"noUIUpdate"}'
seed '{"msgGUID":"MediaService::ChangeMediaDateTime","MediaDateTime":{"ChangeDateTime":"2024","ChangeKUMIs":["a","b"]}}'
seed '{"MEDIA":[null,{"URL":"x","duration":"12.5"}],"requestID":"r"}'
seed '{"msgGUID":"Authentication::PVMsgLogout","id":"1"}'
