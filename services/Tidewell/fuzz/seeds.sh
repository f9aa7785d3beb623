#!/usr/bin/env bash
# Writes seed inputs for the push service's fuzz targets into $1.
set -euo pipefail
out=$1
printf '%s' '{"msgGUID":"NotificationService::PVMsgMediaNotification","read":true,"priority":1,"id":"m","kumi":"k","resource":"r","sub_resource":"s","operation":"o","date":"d"}' >"$out/media.json"
printf '%s' '{"msgGUID":"NotificationService::PVMsgMediaNotificationHandled","priority":2,"date":"d","topicHandled":"t"}' >"$out/handled.json"
printf '%s' '{"read":"yes","priority":"4","cancelled":1,"expire_date":null,"service_end_date":"x"}' >"$out/billing.json"
printf '%s' '2016-05-01T10:00:00UTC' >"$out/since.txt"
printf '%s' '{"id":"m","kumi":"k","resource":"media","operation":"delete","date":"d"}' >"$out/mediasync_data.json"
printf '%s' '{"id":7,"read":false,"timestamp":"t","to":"u","priority":3,"data":{"id":"m","operation":"create"},"notification":{"activity_type":"MEDIA_SYNC","event_type":"e","subject":{"type_id":1,"name":"n","resource_id":"r"}},"from":[{"type_id":1,"name":"cloud","from_id":"c"}]}' >"$out/notification.json"
printf '%s\n%s' 'user/u/MEDIA_SYNC/media_management_create' '{"priority":1,"data":{"id":"m","kumi":"k","resource":"r","sub_resource":"s","operation":"o","date":"d"}}' >"$out/push_media.txt"
printf '%s\n%s' 'user/u/BILLING/expiration' '{"timestamp":"t","data":{"expiration_date":"e"}}' >"$out/push_expiration.txt"
printf '%s\n%s' 'user/u/BILLING/user_cancellation' '{"service_end_date":"2017-01-01","priority":99999999999}' >"$out/push_cancel.txt"
printf '%s\n%s' 'user/u/BILLING/pastdue_day_one' '[1,{"data":{}}]' >"$out/push_array.txt"
