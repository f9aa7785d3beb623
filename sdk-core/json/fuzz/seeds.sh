#!/usr/bin/env bash
# Writes a few seed documents for the JSON parser fuzzer into $1.
set -euo pipefail
out=$1
printf '%s' '{"msgGUID":"Media::PVMsgMediaReq","id":"1","priority":1,"n":5000000000}' >"$out/message.json"
printf '%s' '[1,-2.5,1e-7,"a\u00e9\ud83d\ude00",true,false,null,{},[]]' >"$out/array.json"
printf '%s' '"\b\f\n\r\t\u0001\\\""' >"$out/string.json"
printf '%s' '/* c */ {"a" : // x
[ 1 , 2 ] }' >"$out/comments.json"
