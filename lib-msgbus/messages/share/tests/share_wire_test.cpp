// The share messages through a real mosquitto broker: what the project's bus
// client publishes, as mosquitto_sub captures it and Python's json module
// reads it (the doubled "priority" included), and hand-written status and
// control texts published by mosquitto_pub, read by a project client.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/share/ShareMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::ShareService;
using bustest::RecordingClient;
using bustest::waitUntil;

class ShareWire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    kavro::testing::MosquittoBroker broker;
};

TEST_F(ShareWire, WhatTheClientPublishes) {
    msgtest::CapturedPublisher publisher(broker.port(), "sharelib", "kavro/share/#", "kavro/share/probe");
    ASSERT_TRUE(publisher.connect());

    PVMsgShareFile share;
    share.SetPriority(1);
    share.setShareService(ShareServiceKavro);
    share.mediaInfo.addFile("/m/KVRO0041.JPG");
    PVMsgControlUploads cancel;
    cancel.control.setVal(CancelUploadsControl(ShareServiceYouTube));
    PVMsgCreateCollection create;
    create.setTitle("t");
    create.collection.push_back(share.mediaInfo);
    std::vector<PVMsgBase*> sent = {&share, &cancel, &create};
    const std::vector<msgtest::Captured> got = publisher.publishAll(sent);
    msgtest::expectCapturedAsSent(got, sent);
    ASSERT_EQ(got.size(), sent.size());
    std::vector<std::string> texts;
    for (const auto& c : got)
        texts.push_back(c.payload);
    const auto pairs = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], R"([["msgGUID","ShareService::PVMsgShareFile"],["sender","sharelib"],["priority",1],)"
                        R"(["ShareService",0],["priority",50],["mediaInfo",[["fileName",["/m/KVRO0041.JPG"]]]]])");
    EXPECT_EQ(pairs[1], R"([["msgGUID","ShareService::PVMsgControlUploads"],["sender","sharelib"],["control",5]])");
    EXPECT_EQ(pairs[2], R"([["msgGUID","ShareService::PVMessageCreateCollection"],["sender","sharelib"],)"
                        R"(["title","t"],["collection",[[["fileName",["/m/KVRO0041.JPG"]]]]]])");
}

TEST_F(ShareWire, HandWrittenStatusAndControlTexts) {
    PVMsgBus bus("shareclient", "127.0.0.1", broker.port());
    RecordingClient client(&bus, "shareclient", {"kavro/share/#"});
    client.init(nullptr, "");
    bustest::DisconnectAtEnd guard{client};
    ASSERT_EQ(bus.connect(), 0);
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(bustest::syncWith(bus, observer));

    const std::vector<std::pair<std::string, std::string>> texts = {
        {"kavro/share/status/uploadStatus",
         R"({"msgGUID":"ShareService::PVMsgUploadStatus","jobId":"j1","uploadStatus":4,"priority":20,)"
         R"("shareItemList":[{"uploadStatus":2,"errorState":0,"kumi":"a"},{"uploadStatus":2,"errorState":0},)"
         R"({"uploadStatus":4,"errorState":7,"url":null}],"progress":{"numerator":2,"denominator":3}})"},
        {"kavro/share/status/uploadStatus", R"({"msgGUID":"ShareService::PVMsgUploadStatus","jobId":"j2"})"},
        {"kavro/share/command/control", R"({"msgGUID":"ShareService::PVMsgFailKavroUploads","FailReason":"quota"})"},
        {"kavro/share/command/control", R"({"msgGUID":"ShareService::PVMsgControlUploads","control":1,)"
                                        R"("immediate":true})"},
    };
    for (const auto& t : texts)
        ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), t.first, t.second));
    ASSERT_TRUE(client.waitForCount(texts.size()));
    const auto received = client.received();
    ASSERT_EQ(received.size(), texts.size());

    PVMsgUploadStatus status;
    ASSERT_TRUE(status.DeserializeString(received[0].payload));
    EXPECT_EQ(status.getJobId(), "j1");
    EXPECT_EQ(status.getUploadStatus(), UploadStatusFailed);
    EXPECT_EQ(status.getPriority(), 20);
    EXPECT_EQ(status.GetPriority(), 20);  // the header reads the same key
    EXPECT_EQ(status.getNumTotalUploads(), 3);
    EXPECT_EQ(status.getNumSuccessfulUploads(), 2);
    EXPECT_EQ(status.getNumFailedUploads(), 1);
    EXPECT_EQ(status.shareItemList[0].getKumi(), "a");
    EXPECT_EQ(status.progress.getNumerator(), 2);
    EXPECT_EQ(status.progress.getDenominator(), 3);
    EXPECT_FALSE(status.transcodeProgress.isSet());
    PVMsgUploadStatus empty;
    ASSERT_TRUE(empty.DeserializeString(received[1].payload));
    EXPECT_EQ(empty.getNumTotalUploads(), 0);
    EXPECT_EQ(empty.getNumSuccessfulUploads(), 0);
    EXPECT_EQ(empty.getNumFailedUploads(), 0);

    // On the shared control topic each text is read only by its own class.
    PVMsgFailKavroUploads fail;
    PVMsgControlUploads control;
    EXPECT_TRUE(fail.DeserializeString(received[2].payload));
    EXPECT_FALSE(control.DeserializeString(received[2].payload));
    EXPECT_EQ(fail.FailReason.getVal(), "quota");
    EXPECT_FALSE(PVMsgFailKavroUploads().DeserializeString(received[3].payload));
    EXPECT_TRUE(control.DeserializeString(received[3].payload));
    EXPECT_EQ(control.control.getVal(), UploadControlResume);
    EXPECT_TRUE(control.immediate.getVal());
}

}  // namespace
