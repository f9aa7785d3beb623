#!/usr/bin/env bash
# Writes identity statuses into the folder given, each after the byte that
# picks its topic (see identity_status_fuzzer.cpp).
set -euo pipefail
out=${1:?usage: identity_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf "$1" > "$out/seed$i"; printf '%s' "$2" >> "$out/seed$i"; i=$((i + 1)); }
seed '\x10' '{"msgGUID":"Authentication::PVMsgAuthenticationResp","email":"k7Jq2m9n0PZ0rG0uW8mV7w==","logged_in":false,"last_action":4,"ReturnCode":{"Code":-17,"DebugMessage":"x"}}'
seed '\x00' '{"id":"IdentityPreInitCredentials","logged_in":false,"account_type":"facebook","externalServicesCredentialsInfo":[{"serviceName":"y","clientID":"c","clientSecret":"s","externalCredentials":{}}]}'
seed '\x01' '{"ReturnCode":{"Code":-30}}'
seed '\x22' '{"msgGUID":"Authentication::PVMsgCreateUserStatus","first_name":"Zo\u00eb","username":"u","newsletter_signup":true,"ReturnCode":{"Code":0},"account_type":"kavro"}'
seed '\x02' '{"ReturnCode":{"Code":-99,"DebugMessage":"no"},"account_type":"facebook"}'
seed '\x03' '{"credentialsStored":true}'
seed '\x05' 'true'
seed '\x06' '{"msgGUID":"System::PVMsgSystemStatus::Internet","InternetConnected":false}'
