#!/usr/bin/env bash
# Writes seed inputs for the push service's fuzz targets into $1.
set -euo pipefail
out=$1
printf '%s' '{"msgGUID":"NotificationService::PVMsgMediaNotification","read":true,"priority":1,"id":"m","kumi":"k","resource":"r","sub_resource":"s","operation":"o","date":"d"}' >"$out/media.json"
printf '%s' '{"msgGUID":"NotificationService::PVMsgMediaNotificationHandled","priority":2,"date":"d","topicHandled":"t"}' >"$out/handled.json"
printf '%s' '{"read":"yes","priority":"4","cancelled":1,"expire_date":null,"service_end_date":"x"}' >"$out/billing.json"
