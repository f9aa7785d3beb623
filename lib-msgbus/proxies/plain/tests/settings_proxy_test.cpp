// The settings bus proxy through a real mosquitto broker, with a plain
// libmosquitto client in the place of the device, sync, system and update
// services: the ready notice, every command as the services receive it
// (texts read by Python's json), the retained language as a fresh
// mosquitto_sub prints it, and the dispatch of the services' answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "CallRecorder.h"
#include "MessageTestSupport.h"
#include "kavro/proxies/SettingsMsgBusProxy.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

std::string withNul(const std::string& text) {
    return text + std::string(1, '\0');
}

// What reached the callback, in order, one line per call.
class RecordingCallback : public SettingsServiceCallback, public proxytest::CallRecorder {
public:
    void UpdaterAvailable(std::string serverVersion) override { add("updater " + serverVersion); }
    void RemoteSettingsChanged(std::string remoteSettings) override { add("remote " + remoteSettings); }
    void FirmwareUpdateProgress(PVMsgBusMessage& payload) override { add("progress " + payload.getMessageAsString()); }
    void FirmwareUpdateFinish(PVMsgBusMessage& payload) override { add("finish " + payload.getMessageAsString()); }
};

class SettingsProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe("kavro/#"));
    }
    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    RecordingCallback callback;
};

TEST_F(SettingsProxy, AnnouncesItselfAndPublishesEachCommand) {
    PVMsgBus bus("kavrohost", "127.0.0.1", broker.port());
    SettingsMsgBusProxy proxy(&bus, callback);
    EXPECT_EQ(proxy.getName(), "settings");
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    const auto ready = service.waitFor(SettingsMsgBusProxy::ReadyTopic, 1);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].payload, std::string("true\0", 5));
    EXPECT_FALSE(ready[0].retain);
    std::vector<std::string> filters;
    for (const auto& s : proxy.getSubscriptions()) {
        EXPECT_EQ(s.mQos, 2);
        filters.push_back(s.mTopic);
    }
    EXPECT_EQ(filters, (std::vector<std::string>{"kavro/settings/command/ready", "kavro/update/command/checkresponse",
                                                 "kavro/device/event/firmwareUpdateProgress",
                                                 "kavro/device/event/firmwareUpdateFinished",
                                                 "kavro/update/command/fetchsettingsresponse"}));

    proxy.CheckForUpdateNow("3.1.0", true);
    proxy.CameraSettingsUpdate("C1", "My cam", "/home/u/Pictures/Kavro", true, false);
    proxy.CameraSettingsUpdate("C1", "My cam", "", true, false);
    proxy.OffloadSettingsChanged("OffloadDirectoryURI");
    proxy.FirmwareUpdate("C1");
    proxy.CloudSettingsChanged("AutoUploadToCloud");
    proxy.FetchRemoteSettings();
    proxy.SendUILanguageMessage("de_CH");
    proxy.SendUILanguageMessage("fr_FR");

    const char* const commands = "kavro/+/command/+";
    const size_t expectedCount = 1 + 5;  // the ready notice and five commands
    auto received = service.waitFor(commands, expectedCount);
    ASSERT_EQ(received.size(), expectedCount);
    auto languages = service.waitFor("kavro/system/status/language", 2);
    auto cloud = service.waitFor("kavro/sync/status/settings", 1);
    ASSERT_EQ(languages.size(), 2u);
    ASSERT_EQ(cloud.size(), 1u);
    std::vector<std::string> topics, texts;
    for (size_t i = 1; i < received.size(); ++i) {
        EXPECT_EQ(received[i].qos, 2);
        EXPECT_FALSE(received[i].retain);
        topics.push_back(received[i].topic);
        texts.push_back(received[i].payload);
    }
    EXPECT_FALSE(cloud[0].retain);
    texts.push_back(cloud[0].payload);
    texts.push_back(languages[0].payload);
    EXPECT_EQ(topics, (std::vector<std::string>{
                          "kavro/update/command/checkrequest", "kavro/device/command/cameraSettingsUpdate",
                          "kavro/device/command/cameraSettingsUpdate", "kavro/device/command/settingsUpdate",
                          "kavro/device/command/firmwareUpdate"}));
    // Nothing asked for the remote settings.
    EXPECT_TRUE(service.matching("kavro/update/command/fetchsettingsrequest").empty());

    const std::string camera =
        R"([["msgGUID","Device::PVCameraSettingsUpdateMsg"],["id","kavro/device/command/cameraSettingsUpdate"],)"
        R"(["sender","settings"],["DeviceId","C1"],["FriendlyName","My cam"],["AutoOffload",true],)"
        R"(["AutoDelete",false]])";
    const std::vector<std::string> expected = {
        R"([["msgGUID","UpdateService::PVMsgUpdateCheckNowRequest"],["sender","settings"],)"
        R"(["currentversion","3.1.0"],["autoupdateflag",true]])",
        camera,
        camera,
        R"([["msgGUID","Device::PVOffloadSettingsChanged"],["id","kavro/device/command/settingsUpdate"],)"
        R"(["sender","settings"],["SettingsKey","OffloadDirectoryURI"]])",
        R"([["msgGUID","Device::PVFirmwareUpdateMsg"],["id","kavro/device/command/firmwareUpdate"],)"
        R"(["sender","settings"],["DeviceId","C1"]])",
        R"([["msgGUID","SyncService::PVMsgUploadSettings"],["sender","settings"],)"
        R"(["SettingsKey","AutoUploadToCloud"]])",
        R"([["msgGUID","System::PVMsgSystemLanguage"],["sender","settings"],["UILanguage","de_CH"]])",
    };
    EXPECT_EQ(msgtest::jsonPairsEach(texts), expected);

    // The language stays on the broker, retained; the second replaced the
    // first. A fresh mosquitto_sub prints the retain flag, topic and payload.
    msgtest::MosquittoSub later(broker.port(), "kavro/system/status/language", {"-F", "%r %t %p"});
    ASSERT_TRUE(bustest::waitUntil([&] { return !later.output().empty(); }));
    later.stop();
    EXPECT_EQ(later.output(), "1 kavro/system/status/language " + languages[1].payload + "\n");
    EXPECT_EQ(msgtest::jsonPairs(languages[1].payload),
              R"([["msgGUID","System::PVMsgSystemLanguage"],["sender","settings"],["UILanguage","fr_FR"]])");

    // It heard its own ready notice and did nothing with it.
    EXPECT_TRUE(bustest::waitUntil([] {
        return LogLines::inOrder(
            {"   [INFO]: onMessageReceipt: Processing topic kavro/settings/command/ready\nMessage:\ntrue"});
    }));
    EXPECT_TRUE(callback.calls().empty());
    bus.disconnect();
}

// Only answers that read as their classes (a text without "msgGUID" does)
// reach the callback; firmware events pass unread; other topics, the ready
// notice included, are ignored.
TEST_F(SettingsProxy, HandsTheServicesAnswersToTheCallback) {
    PVMsgBus bus("kavrohost", "127.0.0.1", broker.port());
    SettingsMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    const std::string progress =
        R"({"msgGUID":"Device::PVFirmwareUpdateProgressMsg","DeviceId":"C1","CameraTypeName":"K9",)"
        R"("FriendlyName":"My cam","FirmwareUpdateTransferPhase":1,"ProgressPercent":40})";
    const std::string finish =
        R"({"msgGUID":"Device::PVFirmwareUpdateCompletedMsg","DeviceId":"C1","FriendlyName":"My cam",)"
        R"("ErrorCode":11055})";
    const struct {
        const char* topic;
        std::string text;
    } published[] = {
        {"kavro/update/command/checkresponse",
         R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowResponse","serverversion":"3.2.0"})"},
        {"kavro/update/command/checkresponse",
         R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowRequest","serverversion":"9.9.9"})"},
        {"kavro/update/command/checkresponse", R"({"serverversion":"3.3.0"})"},
        {"kavro/update/command/checkresponse", "not json"},
        {"kavro/device/event/firmwareUpdateProgress", progress},
        {"kavro/device/event/firmwareUpdateFinished", finish},
        {"kavro/device/event/firmwareUpdateFinished", "not json"},
        {"kavro/update/command/fetchsettingsresponse",
         R"({"msgGUID":"TKA::PVMsgFetchRemoteSettingsResponse","RemoteSettings":"{\"a\":1}","TTL":3600})"},
        {"kavro/update/command/fetchsettingsresponse",
         R"({"msgGUID":"UpdateService::PVMsgFetchRemoteSettingsResponse","RemoteSettings":"x"})"},
        {"kavro/settings/command/ready", "true"},
        {"kavro/device/status/connectedDevices", progress},
        {"kavro/update/command/checkresponse", R"({"serverversion":"3.4.0"})"},
    };
    for (const auto& p : published)
        ASSERT_TRUE(service.publish(p.topic, withNul(p.text)));

    ASSERT_TRUE(bustest::waitUntil([&] { return callback.calls().size() >= 7; }));
    const std::vector<std::string> expected = {
        "updater 3.2.0",
        "updater 3.3.0",
        "progress " + withNul(progress),
        "finish " + withNul(finish),
        "finish " + withNul("not json"),
        R"(remote {"a":1})",
        "updater 3.4.0",
    };
    EXPECT_EQ(callback.calls(), expected);
    bus.disconnect();
}

}  // namespace
