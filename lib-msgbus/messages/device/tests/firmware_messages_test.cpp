// Firmware messages: texts written from the message tables, checked by
// Python's json module and carried both ways through a real mosquitto
// broker; the firmware list of the firmware-data message and the identity
// of the to-delete answer.
#include <gtest/gtest.h>

#include <memory>

#include "BusTestSupport.h"
#include "DeviceFixtures.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/device/PVFirmwareMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::DeviceService;
using msgtest::wireCase;

// Covers the firmware messages with one topic filter and one probe topic. Note that key names
// differ between classes: the version is "LatestFirmwareVersion" in the update message but
// "firmware_version" in the two download reports, and the error is "ErrorCode" in one place and
// "error" in another.
TEST(FirmwareMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/device/#", "kavro/device/probe",
        {
            wireCase<PVFirmwareUpdateMsg>(
                "update as the plug-ins send it: no version", [](PVFirmwareUpdateMsg& m) { m.SetDeviceId("cam-1"); },
                R"({"msgGUID":"Device::PVFirmwareUpdateMsg","DeviceId":"cam-1"})"),
            wireCase<PVFirmwareUpdateMsg>(
                "update with a version",
                [](PVFirmwareUpdateMsg& m) {
                    // The version is set before the device id but written after it, so the text's
                    // order is fixed by the class.
                    m.SetFirmwareVersion("HD7.01.02.00");
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device::PVFirmwareUpdateMsg","DeviceId":"cam-1",)"
                R"("LatestFirmwareVersion":"HD7.01.02.00"})"),
            wireCase<PVFirmwareUpdateProgressMsg>(
                "progress, copying",
                [](PVFirmwareUpdateProgressMsg& m) {
                    // The transfer phase goes out as the number behind the enumerator, here 1.
                    // Renumbering the enumeration would change the wire format and break this
                    // text.
                    m.SetProgressPercent(42);
                    m.SetTransferPhase(FirmwareTransferCopying);
                    m.SetDeviceFriendlyName("Helmet");
                    m.SetDeviceType("camera");
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device::PVFirmwareUpdateProgressMsg","DeviceId":"cam-1","CameraTypeName":"camera",)"
                R"("FriendlyName":"Helmet","FirmwareUpdateTransferPhase":1,"ProgressPercent":42})"),
            wireCase<PVFirmwareUpdateCompletedMsg>(
                "completed, placed on the card",
                [](PVFirmwareUpdateCompletedMsg& m) {
                    // The error code is also sent as its number, 11064, so the enumerator's value
                    // is part of the format.
                    m.SetErrorCode(DeviceFirmwareUpdatePlacedOnCard);
                    m.SetDeviceFriendlyName("Helmet");
                    m.SetDeviceType("Vela 7");
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device::PVFirmwareUpdateCompletedMsg","DeviceId":"cam-1","CameraTypeName":"Vela 7",)"
                R"("FriendlyName":"Helmet","ErrorCode":11064})"),
            wireCase<PVFirmwareUpdateDownloadedMsg>(
                "downloaded, failed",
                [](PVFirmwareUpdateDownloadedMsg& m) {
                    // A negative code must keep its sign on the wire.
                    m.SetErrorCode(-7);
                    m.SetFirmwareVersion("HD7.01.02.00");
                },
                R"({"msgGUID":"Device::PVFirmwareUpdateDownloadedMsg","firmware_version":"HD7.01.02.00","error":-7})"),
            wireCase<PVFirmwareUpdateDownloadedStatusMsg>(
                "downloaded status: an empty version is still set",
                [](PVFirmwareUpdateDownloadedStatusMsg& m) {
                    // Both 0 and the empty string count as set once their setters have run, so
                    // "error":0 and "firmware_version":"" are written. The calls are again in a
                    // different order from the text.
                    m.SetErrorCode(0);
                    m.SetDeviceId("cam-1");
                    m.SetFirmwareVersion("");
                },
                R"({"msgGUID":"Device::PVFirmwareUpdateDownloadedStatusMsg","firmware_version":"",)"
                R"("DeviceId":"cam-1","error":0})"),
            wireCase<PVFirmwareDataMsg>(
                "firmware data",
                [](PVFirmwareDataMsg& m) {
                    // The four arguments come out as "HasUpdate", "IsDownloaded",
                    // "CurrentFirmwareVersion" and "LatestFirmwareVersion". The helper does not
                    // set "IsCritical", which a record needs before it is written, so the next
                    // line is essential to this case.
                    PVFirmwareInfoMsg f = devtest::firmware(true, true, "1.0", "1.1");
                    f.SetIsCritical(true);
                    f.SetInstallFootprint(0.5f);
                    // push_back stores a copy, so everything the record should carry has to be set
                    // before this line.
                    m.FirmwareArray.push_back(f);
                    m.SetDeviceIsPTP(true);
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device::PVFirmwareDataMsg","DeviceId":"cam-1","DeviceIsPTP":true,)"
                R"("FirmwareArray":[{"HasUpdate":true,"IsDownloaded":true,"CurrentFirmwareVersion":"1.0",)"
                R"("LatestFirmwareVersion":"1.1","IsCritical":true,"InstallFootprint":0.5}]})"),
            wireCase<PVUpdateFirmwareToDeleteResponseMsg>(
                "to-delete answer, false written",
                [](PVUpdateFirmwareToDeleteResponseMsg& m) {
                    // The answer "no" has to reach the receiver as an explicit false, not as a
                    // missing member. The order is this class's own: "UpdateFirmwareNow" comes
                    // before "DeviceId", unlike the other messages here.
                    m.SetDeviceId("cam-1");
                    m.SetUpdateFirmwareNow(false);
                },
                R"({"msgGUID":"Device::PVUpdateFirmwareToDeleteResponse","UpdateFirmwareNow":false,)"
                R"("DeviceId":"cam-1"})"),
        });
}

// Written only: an empty list does not read back as set.
TEST(FirmwareMessages, IncompleteRecordsLeaveAnEmptyList) {
    // Compares name and value pairs, so the text is checked for content and order without being
    // read back into a message.
    msgtest::expectTexts({
        {"firmware data whose only record lacks \"IsCritical\"",
         [] {
             auto m = std::make_unique<PVFirmwareDataMsg>();
             m->SetDeviceId("cam-1");
             // The same helper call as in the firmware data case above, but without SetIsCritical.
             // The record is dropped on writing, the "FirmwareArray" key stays with an empty list,
             // and "DeviceId" is written as usual, so one incomplete record does not spoil the
             // message.
             m->FirmwareArray.push_back(devtest::firmware(true, true, "1.0", "1.1"));
             return std::unique_ptr<PVMsgBase>(std::move(m));
         },
         R"([["msgGUID","Device::PVFirmwareDataMsg"],["DeviceId","cam-1"],["FirmwareArray",[]]])"},
    });
}

// Checks which texts a class refuses, going by the msgGUID, and what reading does to a list that
// already has content.
TEST(FirmwareMessages, IdentitiesOnReceipt) {
    // The to-delete answer's identity drops the class name's "Msg".
    EXPECT_FALSE(PVUpdateFirmwareToDeleteResponseMsg().DeserializeString(
        R"({"msgGUID":"Device::PVUpdateFirmwareToDeleteResponseMsg","UpdateFirmwareNow":true})"));
    // The two download reports do not read each other.
    PVFirmwareUpdateDownloadedStatusMsg status;
    // Gives the status report some content beyond its identity. The two reports share the "error"
    // and "firmware_version" keys, so only the msgGUID keeps one from being taken for the other.
    status.SetErrorCode(0);
    EXPECT_FALSE(PVFirmwareUpdateDownloadedMsg().DeserializeString(status.SerializeAsString()));
    EXPECT_FALSE(
        PVFirmwareUpdateDownloadedStatusMsg().DeserializeString(PVFirmwareUpdateDownloadedMsg().SerializeAsString()));
    // Firmware data read into a message that holds a record already appends.
    PVFirmwareDataMsg data;
    // This record is there before the read and must survive it. Code that reuses a message object
    // for several texts has to clear the list itself, or old records stay in front of the new
    // ones.
    data.FirmwareArray.push_back(devtest::firmware(false, false, "a", "a"));
    ASSERT_TRUE(data.DeserializeString(
        R"({"msgGUID":"Device::PVFirmwareDataMsg","FirmwareArray":[{"UpdateType":"update_via_website"}]})"));
    // One record held before plus one read makes 2. The check must stop the test on failure,
    // because index 1 is used next.
    ASSERT_EQ(data.FirmwareArray.size(), 2u);
    EXPECT_EQ(data.FirmwareArray[1].GetUpdateType(), "update_via_website");
    // Reading keeps a record that has nothing but "UpdateType", even though it does not count as
    // set. Writing is stricter and leaves incomplete records out, so the length of the list in
    // memory does not tell how many records would be sent.
    EXPECT_FALSE(data.FirmwareArray[1].isSet());
}

}  // namespace
