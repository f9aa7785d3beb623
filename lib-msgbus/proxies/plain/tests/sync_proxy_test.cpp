// The plain sync proxy through a real mosquitto broker, with a plain
// libmosquitto client in the place of the sync and media services: the
// requests as the services receive them (texts read by Python's json) and
// the sync states that reach the callback.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/proxies/SyncServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;
using bustest::MqttObserver;

class RecordingSyncCallback : public SyncServiceCallbackInterface {
public:
    void UpdateMediaSyncStatus(SyncMsgs::PVMsgMediaSyncUpdate& update) override {
        std::lock_guard<std::mutex> lock(mutex_);
        kumis_.push_back(update.kumi.getVal());
    }
    std::vector<std::string> kumis() {
        std::lock_guard<std::mutex> lock(mutex_);
        return kumis_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> kumis_;
};

class SyncProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe("kavro/#"));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        service.clear();
    }
    void TearDown() override { bus.disconnect(); }

    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavroplugin", "127.0.0.1", broker.port()};
    RecordingSyncCallback callback;
    SyncServiceMsgBusProxy proxy{&bus, callback};
};

TEST_F(SyncProxy, PublishesItsFiveOperations) {
    proxy.DownloadCloudMedia({"K1", "K2"});
    proxy.DownloadCloudMedia({});
    proxy.PauseSync();
    proxy.ResumeSync();
    proxy.CheckForNewCloudMedia();
    std::string kumi = "K3";
    proxy.UpdateMediaURL(kumi);
    // Operations without a message.
    EXPECT_EQ(proxy.StopSync(StopSyncReasonNone), 0);
    EXPECT_EQ(proxy.StartSync(StopSyncReasonNone), 0);
    proxy.ClearSync();
    proxy.PauseDownloads();
    proxy.ResumeDownloads();
    std::vector<PVSerializableMedia> none;
    proxy.SetMedia(none);
    std::string key = "k";
    proxy.CloudSettingsUpdate(key);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    std::vector<std::string> topics, texts;
    for (const auto& r : service.matching("kavro/#")) {
        if (r.topic.compare(0, 11, "kavro/sync/") == 0 && r.payload == bustest::text("sync"))
            continue;  // the sync probes
        EXPECT_EQ(r.qos, 2);
        EXPECT_FALSE(r.retain);
        topics.push_back(r.topic);
        texts.push_back(r.payload);
    }
    texts = msgtest::jsonPairsEach(texts);
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = topics[i] + " " + texts[i];
    const std::string sender = R"(["sender","kavroplugin"])";
    const std::vector<std::string> expected = {
        R"(kavro/sync/status/download [["msgGUID","SyncService::PVMsgDownloadCloudMedia"],)" + sender +
            R"(,["priority",1],["kumis",["K1","K2"]]])",
        R"(kavro/sync/status/download [["msgGUID","SyncService::PVMsgDownloadCloudMedia"],)" + sender +
            R"(,["priority",1]])",
        R"(kavro/sync/status/control [["msgGUID","SyncService::PVMsgControlSync"],)" + sender +
            R"(,["priority",1],["Control",0]])",
        R"(kavro/sync/status/control [["msgGUID","SyncService::PVMsgControlSync"],)" + sender +
            R"(,["priority",1],["Control",1]])",
        R"(kavro/sync/status/check [["msgGUID","SyncService::PVMsgCheckCloudMedia"],)" + sender + "]",
        // The request's own priority, not the header's.
        R"(kavro/media/command/mediaadd [["msgGUID","MediaService::PVMsgUpdateCloudMediaURLReq"],)" + sender +
            R"(,["priority",1],["msgtype","updateCloudURL"],["kumi","K3"],["sendUIUpdate",true]])",
    };
    EXPECT_EQ(texts, expected);
}

// Only sync states of the right class on the state topic reach the callback.
TEST_F(SyncProxy, HandsSyncStatesToTheCallback) {
    const std::string state = "kavro/sync/status/state";
    ASSERT_TRUE(service.publish(state, bustest::text(R"({"msgGUID":"SyncService::PVMsgUploadSettings","kumi":"X"})")));
    ASSERT_TRUE(service.publish(state, bustest::text("{")));
    ASSERT_TRUE(service.publish("kavro/sync/status/download", bustest::text(R"({"kumi":"Y"})")));
    ASSERT_TRUE(service.publish(state, bustest::text(R"({"kumi":"A","syncStatus":2})")));
    ASSERT_TRUE(service.publish(state, bustest::text(R"({"msgGUID":"SyncService::PVMsgMediaSyncUpdate","kumi":"B"})")));
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.kumis().size() >= 2; }));
    ASSERT_TRUE(bustest::syncWith(bus, service));
    EXPECT_EQ(callback.kumis(), std::vector<std::string>({"A", "B"}));
}

}  // namespace
