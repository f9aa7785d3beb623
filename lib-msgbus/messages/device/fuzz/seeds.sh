#!/usr/bin/env bash
# Writes device-service message texts into the folder given: the tests'
# texts, the connected-devices text that device_pairs.py makes with
# json.dumps (a card message escaped into "CardInfo"), and numbers beyond
# the accessors' types.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
python3 "$here/../tests/device_pairs.py" --make connected > "$out/seed$i"; i=$((i + 1))
seed '{"msgGUID":"Device::PVAllDevicesResponseMsg","DeviceArray":[{"DeviceId":"card-2","IsNew":false,"DeviceIsPTP":false,"Type":"card","FriendlyName":"SD","CameraTypeName":"","AutoOffload":false,"AutoDelete":true,"PreviousDeviceState":"Offloading","DeviceState":"Deleting","CardInfo":"{\"msgGUID\":\"Device::PVCardInfoMsg\",\"CapacityMB\":-5,\"UsedMB\":1e300}"},{"CardInfo":{"DeviceId":"c"}},3,null]}'
seed '{"msgGUID":"Device::PVConnectedDevicesMsg","DeviceArray":{"a":{"DeviceId":"x","FirmwareArray":[{"InstallFootprint":1e30},{}],"CardInfo":"{\"msgGUID\":\"Device::PVOffloadAllMsg\"}"}}}'
seed '{"msgGUID":"Device::PVCardInfoMsg","DeviceId":"cam-1","CapacityMB":18446744073709551616,"UsedMB":9223372036854777856,"FilesForImport":0,"FilesForDelete":-294967296}'
seed '{"msgGUID":"Device::PVEnumerationProgressMsg","DeleteCount":7,"DeviceId":"cam-1","MediaBytes":0,"MediaCount":5000000000,"TotalBytes":1099511627776,"TotalItems":"5000000001"}'
seed '{"msgGUID":"Device::PVOffloadCompleteMsg","DeviceId":"cam-1","FilesOffloaded":5000000000,"FilesRemainingorOffload":2,"FilesRemainingForDelete":3,"ErrorCode":11019,"ErrorFiles":["GX010042.MP4",1,"GX010041.MP4"]}'
seed '{"msgGUID":"Device::PVDeleteCompletedMsg","DeviceId":"card-2","TotalFiles":17,"FilesForImport":5,"FilesForDelete":0,"UsedMB":1e400,"ErrorCode":11056}'
seed '{"msgGUID":"Device::PVOffloadProgressMsg","DeviceId":"cam-1","FileNumber":250,"TotalFiles":250,"ProgressPercent":100}'
seed '{"msgGUID":"Device::PVFirmwareUpdateProgressMsg","DeviceId":"cam-1","CameraTypeName":"camera","FriendlyName":"Helmet","FirmwareUpdateTransferPhase":1,"ProgressPercent":42}'
seed '{"msgGUID":"Device::PVFirmwareUpdateCompletedMsg","DeviceId":"cam-1","ErrorCode":11064}'
seed '{"msgGUID":"Device::PVFirmwareUpdateDownloadedStatusMsg","firmware_version":"","DeviceId":"cam-1","error":0}'
seed '{"msgGUID":"Device::PVFirmwareDataMsg","DeviceId":"cam-1","DeviceIsPTP":true,"FirmwareArray":[{"HasUpdate":true,"IsDownloaded":true,"CurrentFirmwareVersion":"1.0","LatestFirmwareVersion":"1.1","IsCritical":true,"InstallFootprint":-1e300}]}'
seed '{"msgGUID":"Device::PVUpdateFirmwareToDeleteResponse","UpdateFirmwareNow":false,"DeviceId":"cam-1"}'
seed '{"msgGUID":"Device::PVCameraTimeSyncDialog","DeviceId":"cam-1","FriendlyName":"Helmet","TimeDiffSecs":-3600,"UserAutoSyncTimeFlagKey":true}'
seed '{"msgGUID":"Device:PVDeviceBatteryLevelMsg","DeviceId":"cam-1","CameraBatteryLevelLoaded":true,"CameraBatteryLevel":1e300,"CameraBatteryDisplayLevel":true}'
seed '{"msgGUID":"Device::PVCameraSettingsUpdateMsg","DeviceId":"cam-1","FriendlyName":"Bike","AutoOffload":true,"AutoDelete":false}'
