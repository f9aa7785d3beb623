// The media messages through a real mosquitto broker: what the project's bus
// client publishes, as mosquitto_sub captures it (topic, JSON text and one NUL
// byte) and Python's json module reads it; and hand-written texts published
// by mosquitto_pub, read by a project client in the receipt order of the
// media-info topic.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using bustest::RecordingClient;
using bustest::waitUntil;

class MediaWire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    kavro::testing::MosquittoBroker broker;
};

TEST_F(MediaWire, WhatTheClientPublishesIsTheTextAndOneNul) {
    msgtest::CapturedPublisher publisher(broker.port(), "medialib", "kavro/#", "kavro/probe/event/p");
    ASSERT_TRUE(publisher.connect());

    PVMsgMediaRequest request;
    request.MediaFilter.SetType("photo");
    request.MediaFilter.SetFilterID("A");
    PVMsgUpdateCloudMediaURLReq url;
    url.kumi.setVal("K");
    url.SetHeaderPriority(1);
    PVMsgAddCloudMediaReq cloud;
    cloud.size.setVal(5000000000LL);
    Authentication::PVMsgLogout logout;
    logout.SetMsgId("7");
    std::vector<PVMsgBase*> sent = {&request, &url, &cloud, &logout};
    // The client's own presence record is not ours.
    const std::vector<msgtest::Captured> got = publisher.publishAll(
        sent, [](const std::string& topic) { return topic.find("/status/") != std::string::npos; });
    msgtest::expectCapturedAsSent(got, sent);
    ASSERT_EQ(got.size(), sent.size());
    std::vector<std::string> texts;
    for (const auto& c : got)
        texts.push_back(c.payload);
    const std::vector<std::string> pairs = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), texts.size());
    EXPECT_EQ(pairs[0], R"([["msgGUID","MediaService::MediaRequest"],["sender","medialib"],)"
                        R"(["MediaFilter",[["type","photo"],["filterID","A"]]]])");
    EXPECT_EQ(pairs[1], R"([["msgGUID","MediaService::PVMsgUpdateCloudMediaURLReq"],["sender","medialib"],)"
                        R"(["priority",1],["priority",100],["msgtype","updateCloudURL"],["kumi","K"],)"
                        R"(["sendUIUpdate",true]])");
    EXPECT_EQ(pairs[2], R"([["msgGUID","MediaService::PVMsgAddCloudMediaReq"],["sender","medialib"],)"
                        R"(["priority",100],["msgtype","addCloud"],["size",5000000000]])");
    EXPECT_EQ(pairs[3], R"([["msgGUID","Authentication::PVMsgLogout"],["id","7"],["sender","medialib"]])");
}

TEST_F(MediaWire, HandWrittenTextsOnTheInfoTopic) {
    const std::string topic = "kavro/media/command/mediainfo";
    PVMsgBus bus("player", "127.0.0.1", broker.port());
    RecordingClient client(&bus, "player", {topic});
    std::mutex mutex;
    std::vector<std::unique_ptr<PVMsgBase>> read;
    client.handler = [&](const bustest::Received& r, PVMsgBusMessage&) {
        auto message = ReadMediaInfoMessage(r.payload);
        std::lock_guard<std::mutex> lock(mutex);
        read.push_back(std::move(message));
    };
    client.init(nullptr, "");
    ASSERT_EQ(bus.connect(), 0);
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(bustest::syncWith(bus, observer));

    const std::vector<std::string> texts = {
        // No "msgGUID", keys in other letter cases, nulls and wrong types.
        R"({"REQUESTID":"lib-1","media":[{"url":"/m/a.mp4","kumi":"k1","size":"2048","Width":"640",)"
        R"("Height":null,"Duration":12,"hidemedia":"yes","Thumbnails":[{"URL":"t1"},7]},{"Kumi":"k2"}],)"
        R"("returncode":{"code":0,"DebugMessage":null}})",
        R"({"msgGUID":"MediaService::MediaDeleted","Media":{"Url":"/m/b.mp4"},"forceWebDelete":true})",
        R"({"msgGUID":"MediaService::MediaUpdated","UpdateReason":"noUIUpdate","Media":[]})",
        R"({"msgGUID":"MediaService::MediaSet","requestid":"set-1","Media":[{"Url":"/m/c.jpg"}]})",
        R"({"msgGUID":"MediaService::Unknown"})",
        R"(not json)",
    };
    for (const auto& t : texts)
        ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), topic, t));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return read.size() == texts.size();
    }));
    std::lock_guard<std::mutex> lock(mutex);

    auto* info = dynamic_cast<PVMsgMediaInfo*>(read[0].get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetMsgGuid(), "MediaService::MediaInfo");
    EXPECT_EQ(info->requestid.getVal(), "lib-1");
    ASSERT_EQ(info->Media.size(), 2u);
    const PVSerializableMedia& a = info->Media[0];
    EXPECT_EQ(a.URL(), "/m/a.mp4");
    EXPECT_EQ(a.Kumi(), "k1");
    EXPECT_EQ(a.Size(), 2048u);
    EXPECT_EQ(a.Width(), 640);  // a whole decimal string reads as an integer
    EXPECT_EQ(a.Height(), 0);
    EXPECT_EQ(a.Duration(), 0u);  // a number where text belongs is ignored
    EXPECT_FALSE(a.HideMedia.isSet());
    EXPECT_EQ(a.Thumbnails.size(), 2u);
    EXPECT_FALSE(info->Media[1].isSet());
    EXPECT_TRUE(info->ReturnCode.isSet());
    EXPECT_EQ(info->ReturnCode.Code(), 0);

    auto* deleted = dynamic_cast<PVMsgMediaDeleted*>(read[1].get());
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->Media.URL(), "/m/b.mp4");
    EXPECT_TRUE(deleted->forceWebDelete.getVal());
    auto* updated = dynamic_cast<PVMsgMediaUpdated*>(read[2].get());
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->UpdateReason.getVal(), "noUIUpdate");
    EXPECT_FALSE(updated->Media.isSet());
    auto* set = dynamic_cast<PVMsgMediaSet*>(read[3].get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->requestid.getVal(), "set-1");
    EXPECT_EQ(read[4], nullptr);
    EXPECT_EQ(read[5], nullptr);
    client.disconnect();
}

}  // namespace
