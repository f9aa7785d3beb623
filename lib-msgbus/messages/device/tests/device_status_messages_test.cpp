// Device list, settings, clock and battery messages: texts written from the
// message tables, checked by Python's json module and carried both ways
// through a real mosquitto broker. The connected-devices text is the one
// device_pairs.py makes with json.dumps, so the card message inside
// "CardInfo" is escaped by an outside writer.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "BusTestSupport.h"
#include "DeviceFixtures.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::DeviceService;
using msgtest::wireCase;

// Runs the script with --make and returns what it printed. A function that returns a value cannot
// use ASSERT_*, so a non-zero exit is recorded with the script's error output and the caller still
// gets whatever came out, possibly an empty string. Callers therefore need a check of their own
// before relying on the text.
std::string pythonMade(const std::string& name) {
    auto r = kavro::testing::run({"python3", JSON_PAIRS_SCRIPT, "--make", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Calls the setters in the reverse of the order in kDialogText, so a match shows that the written
// order comes from the class and not from the calls. It takes the dialog by reference and also
// fills PVCameraTimeSyncResponse, which works because the response is a kind of dialog.
void fillDialog(PVCameraTimeSyncDialog& m) {
    m.SetUserAutoSyncTime(true);
    m.SetTimeDiffInSeconds(-3600);
    m.SetFriendlyName("Helmet");
    m.SetDeviceId("cam-1");
}

// One expected text serves both clock messages, since the response writes the dialog's msgGUID
// too. The difference is signed: -3600 is one hour, and the minus sign has to survive the trip.
const char* const kDialogText =
    R"({"msgGUID":"Device::PVCameraTimeSyncDialog","DeviceId":"cam-1","FriendlyName":"Helmet",)"
    R"("TimeDiffSecs":-3600,"UserAutoSyncTimeFlagKey":true})";

// Each case pairs a fill function with the exact text it must produce. A null fill function leaves
// the message untouched, and the text is then the msgGUID alone, with no "DeviceArray" key at all.
TEST(DeviceStatusMessages, TextsBothWaysThroughTheBroker) {
    const std::string connected = pythonMade("connected");
    // Stops here when the script gave nothing, so that its failure is not followed by a puzzling
    // mismatch against an empty expected text.
    ASSERT_FALSE(connected.empty());
    msgtest::expectWireCases(
        "kavro/device/#", "kavro/device/probe",
        {
            wireCase<PVConnectedDevicesMsg>(
                "connected devices, made by json.dumps",
                [](PVConnectedDevicesMsg& m) {
                    // The order counts: the camera must come first and the card second, as in the
                    // script's text. ReadingTheOutsideText relies on the same positions when it
                    // indexes the list.
                    m.DeviceArray.push_back(devtest::camera());
                    m.DeviceArray.push_back(devtest::card());
                },
                connected),
            wireCase<PVConnectedDevicesMsg>("connected devices, never filled", nullptr,
                                            R"({"msgGUID":"Device::PVConnectedDevicesMsg"})"),
            wireCase<PVAllDevicesRequestMsg>(
                "all-devices request: the header alone", [](PVAllDevicesRequestMsg& m) { m.SetMsgId("r-1"); },
                R"({"msgGUID":"Device::PVAllDevicesRequestMsg","id":"r-1"})"),
            wireCase<PVAllDevicesResponseMsg>(
                "all-devices response", [](PVAllDevicesResponseMsg& m) { m.DeviceArray.push_back(devtest::card()); },
                R"({"msgGUID":"Device::PVAllDevicesResponseMsg","DeviceArray":[{"DeviceId":"card-2","IsNew":false,)"
                R"("DeviceIsPTP":false,"Type":"card","FriendlyName":"SD","CameraTypeName":"","AutoOffload":false,)"
                R"("AutoDelete":true,"PreviousDeviceState":"Offloading","DeviceState":"Deleting",)"
                R"("CardInfo":"{\"msgGUID\":\"Device::PVCardInfoMsg\"}"}]})"),
            wireCase<PVCameraSettingsUpdateMsg>(
                "camera settings",
                [](PVCameraSettingsUpdateMsg& m) {
                    // A member set to false is still written: the expected text ends with
                    // "AutoDelete":false. What keeps a member off the wire is never having been
                    // set, not its value.
                    m.SetAutoDelete(false);
                    m.SetAutoOffload(true);
                    m.SetFriendlyName("Bike");
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device::PVCameraSettingsUpdateMsg","DeviceId":"cam-1","FriendlyName":"Bike",)"
                R"("AutoOffload":true,"AutoDelete":false})"),
            wireCase<PVOffloadSettingsChanged>(
                "offload setting changed", [](PVOffloadSettingsChanged& m) { m.SetKey("OffloadLocation"); },
                R"({"msgGUID":"Device::PVOffloadSettingsChanged","SettingsKey":"OffloadLocation"})"),
            wireCase<PVCameraTimeSyncDialog>("clock dialog, camera behind", fillDialog, kDialogText),
            wireCase<PVCameraTimeSyncResponse>("clock answer, the dialog's identity", fillDialog, kDialogText),
            wireCase<PVDeviceBatteryLevelMsg>(
                "battery, two members",
                [](PVDeviceBatteryLevelMsg& m) {
                    // Only two members are set, and the "Loaded" and "DisplayLevel" flags are
                    // missing from the text. The level 0.5 is exact in binary, so widening the
                    // float for JSON adds no stray digits; a value such as 0.1f could not be
                    // relied on to print so briefly.
                    m.SetCameraBatteryLevel(0.5f);
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device:PVDeviceBatteryLevelMsg","DeviceId":"cam-1","CameraBatteryLevel":0.5})"),
            wireCase<PVDeviceBatteryLevelMsg>(
                "battery, every member",
                [](PVDeviceBatteryLevelMsg& m) {
                    // Sets the flags as well, again in the reverse of the written order. 0.25 is
                    // another level that a float holds exactly.
                    m.SetCameraBatteryDisplayLevel(true);
                    m.SetCameraBatteryLevel(0.25f);
                    m.SetCameraBatteryLevelLoaded(true);
                    m.SetDeviceId("cam-1");
                },
                R"({"msgGUID":"Device:PVDeviceBatteryLevelMsg","DeviceId":"cam-1","CameraBatteryLevelLoaded":true,)"
                R"("CameraBatteryLevel":0.25,"CameraBatteryDisplayLevel":true})"),
        });
}

// Written only: an empty list does not read back as set.
TEST(DeviceStatusMessages, AnIncompleteRecordLeavesAnEmptyList) {
    // Here the expected value is a list of name and value pairs in written order, not raw JSON
    // text, so order is still checked while spacing and escapes do not matter.
    msgtest::expectTexts({
        {"connected devices, the only record lacks \"Type\"",
         [] {
             auto m = std::make_unique<PVConnectedDevicesMsg>();
             // Has the same values as the card record in the all-devices response case, but
             // SetDeviceType or its like is never called. That one gap is enough to keep the whole
             // record out of the text, although the other identifying members are set.
             PVDeviceInfo untyped;
             untyped.SetDeviceId("card-2");
             untyped.SetDeviceIsNew(false);
             untyped.SetDeviceIsPTP(false);
             untyped.SetFriendlyName("SD");
             untyped.SetCameraModel("");
             untyped.SetAutoOffload(false);
             untyped.SetAutoDelete(true);
             untyped.SetPreviousDeviceState("Offloading");
             untyped.SetDeviceState("Deleting");
             // The list in memory now holds one record, yet the text must show "DeviceArray":[].
             // The key stays because the list is not empty, which differs from a message never
             // filled, where the key is absent.
             m->DeviceArray.push_back(untyped);
             return std::unique_ptr<PVMsgBase>(std::move(m));
         },
         R"([["msgGUID","Device::PVConnectedDevicesMsg"],["DeviceArray",[]]])"},
    });
}

TEST(DeviceStatusMessages, ReadingTheOutsideText) {
    const std::string text = pythonMade("connected");
    PVConnectedDevicesMsg m;
    ASSERT_TRUE(m.DeserializeString(text));
    // Has to be an ASSERT, because the lines below index the list and would read past its end if a
    // record were lost.
    ASSERT_EQ(m.DeviceArray.size(), 2u);
    // A reference into the list, not a copy, so the list must not grow or shrink while it is in
    // use.
    const PVDeviceInfo& camera = m.DeviceArray[0];
    // The quotes are part of the name and arrive escaped in the JSON text; the line break in the
    // release notes below tests the same for a control character.
    EXPECT_EQ(camera.GetFriendlyName(), "Helmet \"front\"");
    EXPECT_EQ(camera.GetCameraClockSecondsOffset(), -3600);
    EXPECT_TRUE(camera.HasFirmwareInfo());
    ASSERT_EQ(camera.FirmwareArray.size(), 2u);
    EXPECT_EQ(camera.FirmwareArray[0].GetReleaseNotes(), "Fixes.\nMore.");
    EXPECT_EQ(camera.FirmwareArray[1].GetLatestFirmwareVersionString(), "TRS.02.00.11");
    // "CardInfo" travels as a string that itself holds JSON, so these values have been through two
    // rounds of parsing. 5000000000 is above 4294967295, so the used size also shows that the
    // count is not cut to 32 bits.
    EXPECT_EQ(camera.CardInfo.GetDeviceId(), "cam-1");
    EXPECT_EQ(camera.CardInfo.GetUsedMB(), 5000000000u);
    EXPECT_EQ(camera.CardInfo.GetCapacityMB(), 64000u);
    const PVDeviceInfo& card = m.DeviceArray[1];
    EXPECT_EQ(card.GetDeviceState(), "Deleting");
    // The card's "CardInfo" string holds only a msgGUID, so its device id reads back as the empty
    // default.
    EXPECT_EQ(card.CardInfo.GetDeviceId(), "");
    // The response reads the same list, but not the status's identity.
    EXPECT_FALSE(PVAllDevicesResponseMsg().DeserializeString(text));
}

TEST(DeviceStatusMessages, IdentitiesAndTheBatteryLevel) {
    // The answer carries the dialog's identity, on a topic of its own.
    PVCameraTimeSyncResponse response;
    fillDialog(response);
    PVCameraTimeSyncDialog dialog;
    // The dialog accepts the response's text because both carry the same msgGUID. Identity alone
    // therefore cannot tell request from answer; the two topics checked below do that.
    ASSERT_TRUE(dialog.DeserializeString(response.SerializeAsString()));
    EXPECT_EQ(dialog.GetTimeDiffInSeconds(), -3600);
    EXPECT_EQ(response.Topic(), "kavro/device/command/deviceTimeSyncResponse");
    EXPECT_EQ(dialog.Topic(), "kavro/device/command/deviceTimeSyncRequest");

    // One colon: the usual two are refused.
    EXPECT_FALSE(PVDeviceBatteryLevelMsg().DeserializeString(R"({"msgGUID":"Device::PVDeviceBatteryLevelMsg"})"));
    // The level is kept as JSON text and spliced in without quotes, so the parser sees a number
    // spelled exactly as given, including ones no float literal could express.
    struct Case {
        const char* level;
        float expected;
    };
    // The last two lie far outside the float range of about 3.4e38 and must come back as the
    // nearest finite limit, not as infinity. 0.1 is not exact in binary, but narrowing the parsed
    // double gives the same float as the literal 0.1f.
    const Case cases[] = {{"0.5", 0.5f}, {"1", 1.0f}, {"0.1", 0.1f}, {"-1e300", -FLT_MAX}, {"1e300", FLT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        PVDeviceBatteryLevelMsg battery;
        ASSERT_TRUE(battery.DeserializeString(std::string(R"({"msgGUID":"Device:PVDeviceBatteryLevelMsg",)") +
                                              R"("CameraBatteryLevel":)" + c.level + "}"));
        // Exact comparison is intended: both sides are rounded to float in the same way, and a
        // tolerance would hide a wrong limit.
        EXPECT_EQ(battery.GetCameraBatteryLevel(), c.expected);
    }
}

TEST(DeviceStatusMessages, TheOpenInEditorChoiceIsACallToAction) {
    // The context "batch-12" reappears in the text, while the 7 does not show up anywhere in it.
    PVOpenInEditorResponseYes yes(7, "batch-12");
    cJSON* root = cJSON_CreateObject();
    yes.serialize(root);
    // The printed text is a separate allocation from the tree, so each is released on its own. The
    // check between them is an EXPECT, which lets the test go on to both releases when the text
    // differs.
    char* text = cJSON_PrintUnformatted(root);
    EXPECT_STREQ(text, R"({"ctaData":{"message":"open_videos_in_editor",)"
                       R"("reply_topic":"kavro/zevidazaraz/command/openbatch","default":true,"context":"batch-12"}})");
    cJSON_free(text);
    cJSON_Delete(root);

    // An alert finds it by its topic and hands its context back.
    PVSerializableCallToActionArray choices;
    choices.AddCTAToArray(yes);
    PVSerializableAlertData alert;
    alert.FillStandardAlert("I124", &choices);
    const PVSerializableCallToAction* found =
        alert.CallToActionArray().FindCTAWithTopic("kavro/zevidazaraz/command/openbatch");
    // An ASSERT, since a topic that matches no choice gives a null pointer and the next line
    // dereferences it.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Context(), "batch-12");
}

}  // namespace
