#!/usr/bin/env bash
# Writes seed inputs for the cloud client's fuzz targets into $1.
set -euo pipefail
out=$1
printf '%s' '{"access_token":"a","user":{"password":"p","list":[{"email":"e"}]},"n":5000000000}' >"$out/json.json"
printf '%s' '[1,-2.5,"x",true,null,{}]' >"$out/array.json"
printf '\x02\x05name1\x05value\x04name\x01v\x01\x10\x12\x07\x01\x03f.b\x04file\x08text/x\x01\x03\x05\x07' >"$out/parts.bin"
