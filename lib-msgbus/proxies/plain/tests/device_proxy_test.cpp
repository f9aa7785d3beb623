// The plain device proxy through a real mosquitto broker, with a plain
// libmosquitto client in the device service's place: every command as the
// service receives it (texts read by Python's json), the retained ready
// notice, and each status and event topic reaching its callback operation
// with the payload untouched.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/proxies/DeviceServiceMsgBusProxy.h"
#include "kavro/testing/Support.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

// The wildcard also takes in the ready notice, so the first test has to clear the observer before
// it counts the eight commands.
const char* const kCommands = "kavro/device/command/#";

// What reached the callback, in order: the operation and the payload's bytes.
class RecordingCallback : public PVDeviceServiceCallback {
public:
    // Both parts count for equality: a right payload at the wrong operation fails, and so does a
    // right operation whose payload lost a byte. std::string compares by length, so a trailing or
    // embedded zero byte counts too.
    struct Call {
        std::string operation;
        std::string payload;
        bool operator==(const Call& o) const { return operation == o.operation && payload == o.payload; }
    };
    // The overrides pass their own names, so a topic routed to the wrong operation shows up as a
    // wrong word in the record and not just as a missing call.
    void ConnectedDevices(PVMsgBusMessage& m) override { add("ConnectedDevices", m); }
    void ImportProgress(PVMsgBusMessage& m) override { add("ImportProgress", m); }
    void ImportFinish(PVMsgBusMessage& m) override { add("ImportFinish", m); }
    void DeleteProgress(PVMsgBusMessage& m) override { add("DeleteProgress", m); }
    void DeleteFinish(PVMsgBusMessage& m) override { add("DeleteFinish", m); }
    void FirmwareUpdateProgress(PVMsgBusMessage& m) override { add("FirmwareUpdateProgress", m); }
    void FirmwareUpdateFinish(PVMsgBusMessage& m) override { add("FirmwareUpdateFinish", m); }
    void CameraSyncMessage(PVMsgBusMessage& m) override { add("CameraSyncMessage", m); }
    void EnumerationProgress(PVMsgBusMessage& m) override { add("EnumerationProgress", m); }
    void PowerChangeMessage(PVMsgBusMessage& m) override { add("PowerChangeMessage", m); }
    void FirmwareUpdateDownloadedStatusMessage(PVMsgBusMessage& m) override {
        add("FirmwareUpdateDownloadedStatusMessage", m);
    }

    // Gives a copy made under the lock. The test thread polls this while callbacks may still be
    // appending, and a reference would be read after the lock is gone.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    // Keeps the payload as a string of its own, so the record does not depend on how long the
    // message object lives.
    void add(const char* operation, PVMsgBusMessage& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({operation, m.getMessageAsString()});
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace that encloses
// RecordingCallback. It makes a failed comparison print the operation and text in place of the
// object's bytes.
void PrintTo(const RecordingCallback::Call& c, std::ostream* out) {
    *out << c.operation << " " << c.payload;
}

class DeviceProxy : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can take a running
    // broker and a subscribed service for granted.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kCommands));
    }
    // Members are built in this order and destroyed in reverse. The broker has to come before the
    // service, whose initialiser reads its port, and the callback outlives the bus and proxy that
    // the tests create as locals.
    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    RecordingCallback callback;
};

TEST_F(DeviceProxy, EachCommandAsTheServiceReceivesIt) {
    // The client name is part of what is checked: it returns as "sender" in the commands and as
    // the text of the ready notice.
    PVMsgBus bus("deviceplugin", "127.0.0.1", broker.port());
    // Declared after the bus, so it is destroyed first, while the bus it points to still exists.
    DeviceServiceMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    // Twice: the broker keeps one notice, which a later client still gets.
    proxy.UIReady();
    proxy.UIReady();
    // Both notices must be through before the later client subscribes. One still on its way could
    // reach that client as a live message and spoil the count of one.
    ASSERT_EQ(service.waitFor(DeviceServiceMsgBusProxy::UIReadyTopic, 2).size(), 2u);
    MqttObserver later(broker.port());
    ASSERT_TRUE(later.subscribe(DeviceServiceMsgBusProxy::UIReadyTopic));
    const auto ready = later.waitFor(DeviceServiceMsgBusProxy::UIReadyTopic, 1);
    // Having waited for one notice does not show that there is no second. Syncing first gives a
    // second one time to arrive, and then the exact count means something.
    ASSERT_TRUE(bustest::syncWith(bus, later));
    ASSERT_EQ(later.matching(DeviceServiceMsgBusProxy::UIReadyTopic).size(), 1u);
    // A broker sets this flag on a message it delivers from its store to a new subscription, so it
    // shows that the notice was kept and not just passed on.
    EXPECT_TRUE(ready[0].retain);
    // The 12 letters of the name and a closing zero byte make 13. The length has to be given, as
    // the constructor without it would stop at the zero.
    EXPECT_EQ(ready[0].payload, std::string("deviceplugin\0", 13));
    // Drops the two ready notices, which match kCommands as well; left in, they would shift the
    // indexes by which the commands are compared below.
    service.clear();

    // The order of these eight calls is the order of the table below. "card-2" differs from the
    // other ids to show that the argument is passed on, the quotes in the camera's name test the
    // JSON escaping, and true next to false would expose swapped AutoOffload and AutoDelete.
    proxy.ImportAll("cam-1");
    proxy.DeleteAll("cam-1");
    proxy.CancelImport("cam-1");
    proxy.CancelDelete("card-2");
    proxy.CameraSettingsUpdate("cam-1", "Bike \"2\"", "/home/u/Videos/Kavro", true, false);
    proxy.FirmwareUpdate("cam-1");
    proxy.UpgradeFirmwareToDeleteResponse("cam-1", false);
    proxy.UpgradeFirmwareToDeleteResponse("cam-1", true);
    const auto got = service.waitFor(kCommands, 8);
    // Has to be fatal: the loop below uses the index of a received message to read the table of
    // eight.
    ASSERT_EQ(got.size(), 8u);

    const struct {
        const char* topic;
        const char* pairs;
    } expected[] = {
        {"kavro/device/command/offload",
         R"([["msgGUID","Device::PVOffloadAllMsg"],["id","kavro/device/command/offload"],)"
         R"(["sender","deviceplugin"],["DeviceId","cam-1"]])"},
        // The delete command carries the offload-complete identity.
        {"kavro/device/command/deleteMedia",
         R"([["msgGUID","Device::PVOffloadCompleteMsg"],["id","kavro/device/command/deleteMedia"],)"
         R"(["sender","deviceplugin"],["DeviceId","cam-1"]])"},
        {"kavro/device/command/offloadCancelled",
         R"([["msgGUID","Device::PVOffloadCancelledMsg"],["id","kavro/device/command/offloadCancelled"],)"
         R"(["sender","deviceplugin"],["DeviceId","cam-1"]])"},
        {"kavro/device/command/deleteMediaCancelled",
         R"([["msgGUID","Device::PVDeleteCancelledMsg"],["id","kavro/device/command/deleteMediaCancelled"],)"
         R"(["sender","deviceplugin"],["DeviceId","card-2"]])"},
        // No member for the offload folder.
        {"kavro/device/command/cameraSettingsUpdate",
         R"([["msgGUID","Device::PVCameraSettingsUpdateMsg"],["id","kavro/device/command/cameraSettingsUpdate"],)"
         R"(["sender","deviceplugin"],["DeviceId","cam-1"],["FriendlyName","Bike \"2\""],["AutoOffload",true],)"
         R"(["AutoDelete",false]])"},
        // No "LatestFirmwareVersion".
        {"kavro/device/command/firmwareUpdate",
         R"([["msgGUID","Device::PVFirmwareUpdateMsg"],["id","kavro/device/command/firmwareUpdate"],)"
         R"(["sender","deviceplugin"],["DeviceId","cam-1"]])"},
        {"kavro/device/command/updateFirmwareToDeleteResponse",
         R"([["msgGUID","Device::PVUpdateFirmwareToDeleteResponse"],)"
         R"(["id","kavro/device/command/updateFirmwareToDeleteResponse"],["sender","deviceplugin"],)"
         R"(["UpdateFirmwareNow",false],["DeviceId","cam-1"]])"},
        {"kavro/device/command/updateFirmwareToDeleteResponse",
         R"([["msgGUID","Device::PVUpdateFirmwareToDeleteResponse"],)"
         R"(["id","kavro/device/command/updateFirmwareToDeleteResponse"],["sender","deviceplugin"],)"
         R"(["UpdateFirmwareNow",true],["DeviceId","cam-1"]])"},
    };
    std::vector<std::string> texts;
    for (const auto& r : got)
        texts.push_back(r.payload);
    // All texts are converted in one call and the results are matched by position, hence the size
    // check before the loop.
    const std::vector<std::string> pairs = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].topic);
        EXPECT_EQ(got[i].topic, expected[i].topic);
        // A message arrives with the lower of the publisher's and the subscriber's QoS, so a 2
        // here needs both ends to use 2.
        EXPECT_EQ(got[i].qos, 2);
        EXPECT_FALSE(got[i].retain);
        EXPECT_EQ(pairs[i], expected[i].pairs);
        // The terminating zero byte is sent as part of the payload. The JSON comparison would not
        // show its absence, so it is checked by itself.
        EXPECT_EQ(got[i].payload.back(), '\0');
    }

    // The proxy heard its own camera-settings command, and handed it to
    // nobody: the service's next status is the first call.
    ASSERT_TRUE(service.publish("kavro/device/status/powerLevelInfo", bustest::text("{}")));
    ASSERT_TRUE(bustest::waitUntil([&] { return !callback.calls().empty(); }));
    // Had the proxy passed its own command on, that call would stand before PowerChangeMessage and
    // the lists would differ.
    EXPECT_EQ(callback.calls(), (std::vector<RecordingCallback::Call>{{"PowerChangeMessage", bustest::text("{}")}}));
    // Shows that the command did come back to the proxy. Without this, a command that was never
    // heard would pass the check above as well.
    EXPECT_TRUE(LogLines::inOrder({"   [INFO]: onMessageReceipt - topic: kavro/device/command/cameraSettingsUpdate",
                                   "   [INFO]: onMessageReceipt - topic: kavro/device/status/powerLevelInfo"}));
    bus.disconnect();
}

// Every status and event topic reaches its operation with the payload's
// bytes as published (the proxy reads nothing, so text that is no JSON
// passes too); other device topics reach nothing.
TEST_F(DeviceProxy, EachTopicReachesItsOperationUnread) {
    PVMsgBus bus("deviceplugin", "127.0.0.1", broker.port());
    DeviceServiceMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    // A script writes the device list, so this payload comes from Python's JSON writer and not
    // from the code under test. Its error output is shown if it fails.
    auto made = kavro::testing::run({"python3", DEVICE_PAIRS_SCRIPT, "--make", "connected"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Appends the closing zero byte that the script's output is sent with here.
    const std::string connected = made.out + std::string(1, '\0');
    // The rows that reach an operation carry payloads of their own, so a mix-up shows in the text
    // too. "firmwareDownloaded" reaches nothing while "firmwareDownloadedStatus" does, which rules
    // out matching by prefix. "not json" has no closing zero and the last payload begins with one,
    // so cutting or adding at a zero byte would be noticed.
    const struct {
        const char* topic;
        std::string payload;
        const char* operation;  // null: reaches nothing
    } published[] = {
        {"kavro/device/status/connectedDevices", connected, "ConnectedDevices"},
        {"kavro/device/event/offloadProgress", bustest::text(R"({"DeviceId":"p"})"), "ImportProgress"},
        {"kavro/device/event/offloadFinished", "not json", "ImportFinish"},
        {"kavro/device/event/deleteProgress", bustest::text("[1]"), "DeleteProgress"},
        {"kavro/device/event/deleteFinished", bustest::text("{\"a\":1}"), "DeleteFinish"},
        {"kavro/device/status/cardInfo", bustest::text("{}"), nullptr},
        {"kavro/device/event/firmwareUpdateProgress", bustest::text("{\"b\":2}"), "FirmwareUpdateProgress"},
        {"kavro/device/event/firmwareUpdateFinished", bustest::text("{\"c\":3}"), "FirmwareUpdateFinish"},
        {"kavro/device/command/cameraSettingsUpdate", bustest::text("{}"), nullptr},
        {"kavro/device/command/deviceTimeSyncRequest", bustest::text("{\"d\":4}"), "CameraSyncMessage"},
        {"kavro/device/event/enumerationProgress", bustest::text("{\"e\":5}"), "EnumerationProgress"},
        {"kavro/device/status/powerLevelInfo", bustest::text("{\"f\":6}"), "PowerChangeMessage"},
        {"kavro/device/status/firmwareDownloaded", bustest::text("{}"), nullptr},
        {"kavro/device/status/firmwareDownloadedStatus", std::string("\0\1{", 3),
         "FirmwareUpdateDownloadedStatusMessage"},
    };
    // Filled in publishing order, with nothing for the null rows: 14 messages are sent and 11
    // calls expected.
    std::vector<RecordingCallback::Call> expected;
    for (const auto& p : published) {
        ASSERT_TRUE(service.publish(p.topic, p.payload));
        if (p.operation)
            expected.push_back({p.operation, p.payload});
    }
    // The last row has an operation, so by the 11th expected call the silent topics before it have
    // been handled too. A stray call from one of them would make the comparison fail.
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.calls().size() >= expected.size(); }));
    EXPECT_EQ(callback.calls(), expected);
    EXPECT_TRUE(
        LogLines::inOrder({"   [INFO]: onMessageReceipt - topic: kavro/device/status/connectedDevices",
                           "   [INFO]: onMessageReceipt - topic: kavro/device/event/offloadProgress",
                           "   [INFO]: onMessageReceipt - topic: kavro/device/status/firmwareDownloadedStatus"}));
    bus.disconnect();
}

}  // namespace
