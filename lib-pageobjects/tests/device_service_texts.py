#!/usr/bin/env python3
"""Prints, as one JSON object, the texts a device service sends for the page
tests of "KavroDeviceService": name -> message text, each written by
json.dumps from the device service's message tables, with the card message
inside every "CardInfo" made by json.dumps as well (a string holding its own
JSON text)."""
import json


def card(**members):
    return json.dumps(dict([("msgGUID", "Device::PVCardInfoMsg")] + list(members.items())))


def firmware(has_update, downloaded, current, latest, critical, **more):
    record = {"HasUpdate": has_update, "IsDownloaded": downloaded, "CurrentFirmwareVersion": current,
              "LatestFirmwareVersion": latest, "IsCritical": critical}
    record.update(more)
    return record


def device(device_id, versions, **more):
    record = {"DeviceId": device_id, "IsNew": False, "DeviceIsPTP": False, "Type": "camera",
              "FriendlyName": device_id.upper(), "CameraTypeName": "Vela 7"}
    if versions is not None:
        record["CameraVersionString"] = versions
    record.update({"AutoOffload": False, "AutoDelete": True, "PreviousDeviceState": "Discovering",
                   "DeviceState": "Ready"})
    record.update(more)
    return record


DEVICES = [
    # The last version is a "TRS." one: shown, with the last firmware
    # record's versions; the card is the device's own, 64000.9 MB.
    device("cam-trs", ["HD7.01.01.50", "TRS.02.00.11"], IsNew=True, DeviceIsPTP=True, FriendlyName="Helmet \"front\"",
           OffloadLocation="/home/u/Pictures/Kavro", AutoOffload=True, AutoDelete=False,
           CameraClockTimeLoaded=True, CameraClockSecondsOffset=-3600, HasFirmwareInfo=True,
           FirmwareArray=[
               firmware(True, True, "HD7.01.01.50", "HD7.01.02.00", False, ReleaseNotes="Fixes.\nMore.",
                        ReleaseDate="2026-11-30", License="Terms", UpdateType="update_via_website",
                        InstallFootprint=96, HasInstallSpace=True, UpdateURL="https://fw.example/7",
                        UpdateToDelete=True),
               firmware(False, False, "TRS.02.00.11", "TRS.02.00.12", True),
           ],
           CardInfo=card(DeviceId="cam-trs", CapacityMB=64000.9, UsedMB=1234.5, FilesForImport=12,
                         FilesForDelete=3)),
    # One version; an update not downloaded; a card naming another device.
    device("cam-one", ["HD6.01"], HasFirmwareInfo=True,
           FirmwareArray=[firmware(True, False, "HD6.01", "HD6.02", True)],
           CardInfo=card(DeviceId="cam-trs", CapacityMB=32000)),
    # Two equal "TRS." versions; firmware info said but the list empty; a
    # card naming no device.
    device("cam-equal", ["TRS.1", "TRS.1"], HasFirmwareInfo=True, FirmwareArray=[],
           CardInfo=card(CapacityMB=1000)),
    # A last version without the prefix; a firmware list without the flag;
    # a card given as an object, not as a string.
    device("cam-plain", ["HD5.1", "HD5.2"], HasFirmwareInfo=False,
           FirmwareArray=[firmware(True, True, "HD5.1", "HD5.2", False)],
           CardInfo={"msgGUID": "Device::PVCardInfoMsg", "DeviceId": "cam-plain"}),
    # No versions at all; a positive clock offset; an empty card of its own.
    device("card-2", None, Type="card", CameraTypeName="", CameraClockSecondsOffset=7200,
           CardInfo=card(DeviceId="card-2")),
]


def message(guid, **members):
    return json.dumps(dict([("msgGUID", guid)] + list(members.items())))


TEXTS = {
    "connected": message("Device::PVConnectedDevicesMsg", DeviceArray=DEVICES),
    "offloadProgress": message("Device::PVOffloadProgressMsg", DeviceId="cam-trs", FileNumber=3, TotalFiles=250,
                               ProgressPercent=1),
    # Another class's identity on the offload-finished topic: not read.
    "offloadFinishedOther": message("Device::PVOffloadProgressMsg", DeviceId="cam-trs"),
    "offloadFinishedErrors": message("Device::PVOffloadCompleteMsg", DeviceId="cam-trs", FilesOffloaded=5000000000,
                                     FilesRemainingorOffload=2, FilesRemainingForDelete=3, ErrorCode=11019,
                                     ErrorFiles=["GX010042.MP4", "GX010041.MP4"]),
    "offloadFinished": message("Device::PVOffloadCompleteMsg", DeviceId="cam-trs", FilesOffloaded=250,
                               FilesRemainingorOffload=0, FilesRemainingForDelete=250, ErrorCode=0),
    "deleteProgress": message("Device::PVDeleteProgressMsg", DeviceId="card-2", FileNumber=17, TotalFiles=17,
                              ProgressPercent=100),
    "deleteFinished": message("Device::PVDeleteCompletedMsg", DeviceId="card-2", TotalFiles=17, FilesForImport=5,
                              FilesForDelete=1, ErrorCode=11023),
    "firmwareCopying": message("Device::PVFirmwareUpdateProgressMsg", DeviceId="cam-trs", CameraTypeName="camera",
                               FriendlyName="Helmet", FirmwareUpdateTransferPhase=1, ProgressPercent=42),
    "firmwareInstalling": message("Device::PVFirmwareUpdateProgressMsg", DeviceId="cam-trs",
                                  CameraTypeName="camera", FriendlyName="Helmet", FirmwareUpdateTransferPhase=3,
                                  ProgressPercent=0),
    "firmwareFailed": message("Device::PVFirmwareUpdateCompletedMsg", DeviceId="cam-trs", CameraTypeName="camera",
                              FriendlyName="Helmet", ErrorCode=11056),
    "firmwareDone": message("Device::PVFirmwareUpdateCompletedMsg", DeviceId="cam-one", CameraTypeName="Vela 7",
                            FriendlyName="Bike", ErrorCode=0),
    "timeSync": message("Device::PVCameraTimeSyncDialog", DeviceId="cam-trs", FriendlyName="Helmet",
                        TimeDiffSecs=-3600, UserAutoSyncTimeFlagKey=True),
    "enumeration": message("Device::PVEnumerationProgressMsg", DeleteCount=7, DeviceId="cam-trs", MediaBytes=0,
                           MediaCount=5000000000, TotalBytes=1099511627776, TotalItems=5000000001),
    "battery": message("Device:PVDeviceBatteryLevelMsg", DeviceId="cam-trs", CameraBatteryLevelLoaded=True,
                       CameraBatteryLevel=0.5, CameraBatteryDisplayLevel=True),
    # Two colons: another identity, refused.
    "batteryTwoColons": message("Device::PVDeviceBatteryLevelMsg", DeviceId="cam-trs", CameraBatteryLevel=0.25),
    "downloaded": message("Device::PVFirmwareUpdateDownloadedStatusMsg", firmware_version="HD7.01.02.00",
                          DeviceId="cam-trs", error=0),
}

print(json.dumps(TEXTS))
