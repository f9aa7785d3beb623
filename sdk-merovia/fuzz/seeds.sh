#!/usr/bin/env bash
# Writes seed inputs for the cloud client's fuzz targets into $1.
set -euo pipefail
out=$1
printf '%s' '{"access_token":"a","user":{"password":"p","list":[{"email":"e"}]},"n":5000000000}' >"$out/json.json"
printf '%s' '[1,-2.5,"x",true,null,{}]' >"$out/array.json"
printf '\x02\x05name1\x05value\x04name\x01v\x01\x10\x12\x07\x01\x03f.b\x04file\x08text/x\x01\x03\x05\x07' >"$out/parts.bin"
printf '\x00%s' '{"_pages":{"per_page":50},"_embedded":{"notifications":[{"id":1,"read":"yes","timestamp":"t","to":"u","priority":4,"data":{"a":[1]},"notification":{"activity_type":"a","event_type":"e","subject":{"type_id":1,"name":"n","resource_id":"r"}},"from":[{"type_id":1,"name":"n","from_id":"f"}]}]}}' >"$out/notifications.json"
printf '\x01%s' '{"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":"3600","scope":"s"}' >"$out/refresh.json"
printf '\x02%s' '{"access_token":"a","id":"1","kumi":"k","resource":"r","operation":"o","date":"d"}' >"$out/device.json"
printf '%s' 'dev 7/caf\xc3\xa9?a=b&c' >"$out/text.txt"
