// Device records for the device messages' tests: the camera and the card of
// device_pairs.py's "connected" text, each member to a value of its own.
#pragma once

#include "kavro/messages/device/PVDeviceRecords.h"

namespace devtest {

using namespace PVMessageBus::DeviceService;

inline PVFirmwareInfoMsg firmware(bool hasUpdate, bool downloaded, const char* current, const char* latest) {
    PVFirmwareInfoMsg f;
    f.SetHasUpdate(hasUpdate);
    f.SetIsDownloaded(downloaded);
    f.SetCurrentFirmwareVersionString(current);
    f.SetLatestFirmwareVersionString(latest);
    return f;
}

// Every member set; the card filled, two complete firmware records.
inline PVDeviceInfo camera() {
    PVDeviceInfo d;
    d.SetDeviceId("cam-1");
    d.SetDeviceIsNew(true);
    d.SetDeviceIsPTP(false);
    d.SetDeviceType("camera");
    d.SetFriendlyName("Helmet \"front\"");
    d.SetCameraModel("Vela 7");
    d.SetCameraVersion({"HD7.01.01.50", "TRS.02.00.11"});
    d.SetManufacturer("Kavro");
    d.SetSerialNumber("C3141592");
    d.SetOffloadLocation("/home/u/Pictures/Kavro");
    d.SetAutoOffload(true);
    d.SetAutoDelete(false);
    d.SetPreviousDeviceState("Discovering");
    d.SetDeviceState("Ready");
    d.SetCameraClockTimeLoaded(true);
    d.SetCameraClockSecondsOffset(-3600);
    d.SetHasFirmwareInfo(true);
    d.SetDeviceFWUpdateRequiresCard(true);
    d.SetDeviceHasMedia(true);
    PVFirmwareInfoMsg update = firmware(true, false, "HD7.01.01.50", "HD7.01.02.00");
    update.SetIsCritical(false);
    update.SetReleaseNotes("Fixes.\nMore.");
    update.SetReleaseDate("2026-11-30");
    update.SetLicense("Terms");
    update.SetUpdateType("update_via_website");
    update.SetInstallFootprint(96);
    update.SetHasInstallSpace(true);
    update.SetUpdateURL("https://fw.example/7");
    update.SetUpdateRequiredToDelete(true);
    d.FirmwareArray.push_back(update);
    PVFirmwareInfoMsg current = firmware(false, true, "TRS.02.00.11", "TRS.02.00.11");
    current.SetIsCritical(true);
    d.FirmwareArray.push_back(current);
    d.CardInfo.SetDeviceId("cam-1");
    d.CardInfo.SetCapacityMB(64000);
    d.CardInfo.SetUsedMB(5000000000ULL);
    d.CardInfo.SetFilesToOffloadCount(12);
    d.CardInfo.SetFilesToDeleteCount(3);
    return d;
}

// The ten members that make a record complete; the card never filled.
inline PVDeviceInfo card() {
    PVDeviceInfo d;
    d.SetDeviceId("card-2");
    d.SetDeviceIsNew(false);
    d.SetDeviceIsPTP(false);
    d.SetDeviceType("card");
    d.SetFriendlyName("SD");
    d.SetCameraModel("");
    d.SetAutoOffload(false);
    d.SetAutoDelete(true);
    d.SetPreviousDeviceState("Offloading");
    d.SetDeviceState("Deleting");
    return d;
}

// Python's pairs of the records above, as device_pairs.py prints them.
inline const char* const kCameraPairs =
    R"([["DeviceId","cam-1"],["IsNew",true],["DeviceIsPTP",false],["Type","camera"],)"
    R"(["FriendlyName","Helmet \"front\""],["CameraTypeName","Vela 7"],)"
    R"(["CameraVersionString",["HD7.01.01.50","TRS.02.00.11"]],["Manufacturer","Kavro"],)"
    R"(["SerialNumber","C3141592"],["OffloadLocation","/home/u/Pictures/Kavro"],["AutoOffload",true],)"
    R"(["AutoDelete",false],["PreviousDeviceState","Discovering"],["DeviceState","Ready"],)"
    R"(["CameraClockTimeLoaded",true],["CameraClockSecondsOffset",-3600],["HasFirmwareInfo",true],)"
    R"(["FirmwareArray",[[["HasUpdate",true],["IsDownloaded",false],["CurrentFirmwareVersion","HD7.01.01.50"],)"
    R"(["LatestFirmwareVersion","HD7.01.02.00"],["IsCritical",false],["ReleaseNotes","Fixes.\nMore."],)"
    R"(["ReleaseDate","2026-11-30"],["License","Terms"],["UpdateType","update_via_website"],)"
    R"(["InstallFootprint",96],["HasInstallSpace",true],["UpdateURL","https://fw.example/7"],)"
    R"(["UpdateToDelete",true]],[["HasUpdate",false],["IsDownloaded",true],)"
    R"(["CurrentFirmwareVersion","TRS.02.00.11"],["LatestFirmwareVersion","TRS.02.00.11"],["IsCritical",true]]]],)"
    R"(["CardInfo",{"json":[["msgGUID","Device::PVCardInfoMsg"],["DeviceId","cam-1"],["CapacityMB",64000],)"
    R"(["UsedMB",5000000000],["FilesForImport",12],["FilesForDelete",3]]}]])";

inline const char* const kCardPairs =
    R"([["DeviceId","card-2"],["IsNew",false],["DeviceIsPTP",false],["Type","card"],["FriendlyName","SD"],)"
    R"(["CameraTypeName",""],["AutoOffload",false],["AutoDelete",true],["PreviousDeviceState","Offloading"],)"
    R"(["DeviceState","Deleting"],["CardInfo",{"json":[["msgGUID","Device::PVCardInfoMsg"]]}]])";

}  // namespace devtest
