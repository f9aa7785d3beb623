#!/usr/bin/env python3
"""Prints device-service message texts as Python's json module reads them:
every object as its list of [key, value] pairs, so that key order, repeated
keys and JSON kinds stay visible. A "CardInfo" string that holds JSON text is
read as well and shown as {"json": <its pairs>}, so a nested card message is
compared member by member, not by its layout; any other string stays as it
is.

    device_pairs.py FILE...        one line per file (a trailing NUL dropped)
    device_pairs.py --make NAME    prints the hand-made text NAME, written
                                   by json.dumps (see TEXTS)
"""
import json
import sys


def read_pairs(pairs):
    out = []
    for key, value in pairs:
        if key == "CardInfo" and isinstance(value, str):
            try:
                value = {"json": json.loads(value, object_pairs_hook=read_pairs)}
            except ValueError:
                pass
        out.append([key, value])
    return out


def show(data):
    if data.endswith(b"\0"):
        data = data[:-1]
    tree = json.loads(data.decode("utf-8"), object_pairs_hook=read_pairs)
    return json.dumps(tree, separators=(",", ":"))


def card(**members):
    return json.dumps(dict([("msgGUID", "Device::PVCardInfoMsg")] + list(members.items())))


# Texts made the way the device service sends them: device records with
# firmware lists and a card message escaped into "CardInfo" by json.dumps.
TEXTS = {
    "connected": {
        "msgGUID": "Device::PVConnectedDevicesMsg",
        "DeviceArray": [
            {
                "DeviceId": "cam-1", "IsNew": True, "DeviceIsPTP": False, "Type": "camera",
                "FriendlyName": "Helmet \"front\"", "CameraTypeName": "Vela 7",
                "CameraVersionString": ["HD7.01.01.50", "TRS.02.00.11"], "Manufacturer": "Kavro",
                "SerialNumber": "C3141592", "OffloadLocation": "/home/u/Pictures/Kavro", "AutoOffload": True,
                "AutoDelete": False, "PreviousDeviceState": "Discovering", "DeviceState": "Ready",
                "CameraClockTimeLoaded": True, "CameraClockSecondsOffset": -3600, "HasFirmwareInfo": True,
                "FirmwareArray": [
                    {"HasUpdate": True, "IsDownloaded": False, "CurrentFirmwareVersion": "HD7.01.01.50",
                     "LatestFirmwareVersion": "HD7.01.02.00", "IsCritical": False, "ReleaseNotes": "Fixes.\nMore.",
                     "ReleaseDate": "2026-11-30", "License": "Terms", "UpdateType": "update_via_website",
                     "InstallFootprint": 96, "HasInstallSpace": True, "UpdateURL": "https://fw.example/7",
                     "UpdateToDelete": True},
                    {"HasUpdate": False, "IsDownloaded": True, "CurrentFirmwareVersion": "TRS.02.00.11",
                     "LatestFirmwareVersion": "TRS.02.00.11", "IsCritical": True},
                ],
                "CardInfo": card(DeviceId="cam-1", CapacityMB=64000, UsedMB=5000000000,
                                 FilesForImport=12, FilesForDelete=3),
            },
            {
                "DeviceId": "card-2", "IsNew": False, "DeviceIsPTP": False, "Type": "card",
                "FriendlyName": "SD", "CameraTypeName": "", "AutoOffload": False, "AutoDelete": True,
                "PreviousDeviceState": "Offloading", "DeviceState": "Deleting",
                "CardInfo": card(),
            },
        ],
    },
}

if len(sys.argv) == 3 and sys.argv[1] == "--make":
    sys.stdout.write(json.dumps(TEXTS[sys.argv[2]]))
else:
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            print(show(f.read()))
