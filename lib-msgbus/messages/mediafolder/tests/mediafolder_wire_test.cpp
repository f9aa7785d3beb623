// The media-folder messages through a real mosquitto broker: what the
// project's bus client publishes, as mosquitto_sub captures it and Python's
// json module reads it; real folders carried as bookmarks to a second client
// that rebuilds them; and hand-written texts published by mosquitto_pub.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "BusTestSupport.h"
#include "MediaFolderFixtures.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaFolderService;
using bustest::RecordingClient;
using bustest::waitUntil;
using kavro::testing::TempDir;

class MediaFolderWire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }

    // A connected client that records everything under "kavro/mediafolder/".
    std::unique_ptr<RecordingClient> receiver(PVMsgBus& bus) {
        auto client =
            std::make_unique<RecordingClient>(&bus, "folderservice", std::vector<std::string>{"kavro/mediafolder/#"});
        client->init(nullptr, "");
        EXPECT_EQ(bus.connect(), 0);
        bustest::MqttObserver observer(broker.port());
        EXPECT_TRUE(bustest::syncWith(bus, observer));
        return client;
    }

    kavro::testing::MosquittoBroker broker;
};

TEST_F(MediaFolderWire, FoldersTravelAsBookmarksAndAreRebuilt) {
    TempDir dir;
    const std::string card = msgtest::makeFolder(dir, "Card Copy");
    const std::string trip = msgtest::makeFolder(dir, "Trip 2024");
    const std::string project = msgtest::makeFolder(dir, "project");
    auto owner = KavroFileURIObj::CreateKavroFileURI(project, nullptr);

    PVMsgBus receiverBus("folderservice", "127.0.0.1", broker.port());
    auto service = receiver(receiverBus);
    bustest::DisconnectAtEnd serviceGuard{*service};
    msgtest::CapturedPublisher publisher(broker.port(), "folderlib", "kavro/mediafolder/#", "kavro/mediafolder/probe");
    ASSERT_TRUE(publisher.connect());

    PVWatchFolderListMsg listRequest;
    PVAddWatchFolderMsg add;
    add.SetWatchFolder(KavroFileURIObj::CreateKavroFileURI(card, nullptr));
    PVIndexFolderMsg index;
    index.SetIndexFolder(KavroFileURIObj::CreateKavroFileURI(trip, owner));
    index.SetPreventZeroIndexResultAlert(true);
    PVWatchFolderListResponseMsg list;
    list.SetWatchFolderList({{7, card, true}, {9, trip, false}});
    std::vector<PVMsgBase*> sent = {&listRequest, &add, &index, &list};
    const std::vector<msgtest::Captured> got = publisher.publishAll(sent);
    msgtest::expectCapturedAsSent(got, sent);
    ASSERT_EQ(got.size(), sent.size());
    const auto pairs = msgtest::jsonPairsEach({got[0].payload, got[3].payload});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], R"([["msgGUID","MediaFolderService::PVWatchFolderListMsg"],["sender","folderlib"]])");
    EXPECT_EQ(pairs[1], R"([["msgGUID","MediaFolderService::PVWatchFolderListResponseMsg"],["sender","folderlib"],)"
                        R"(["folders",[[["WatchReference",7],["WatchPath",")" +
                            card + R"("],["WatchConnected",true]],[["WatchReference",9],["WatchPath",")" + trip +
                            R"("],["WatchConnected",false]]]]])");

    // The service's side: every text read by its class, the folders rebuilt.
    std::vector<bustest::Received> received;
    ASSERT_TRUE(waitUntil([&] {
        received.clear();
        for (const auto& r : service->received()) {
            if (r.topic != "kavro/mediafolder/probe")
                received.push_back(r);
        }
        return received.size() == sent.size();
    }));
    PVWatchFolderListMsg listRequestBack;
    PVAddWatchFolderMsg addBack;
    PVIndexFolderMsg indexBack;
    PVWatchFolderListResponseMsg listBack;
    ASSERT_TRUE(listRequestBack.DeserializeString(received[0].payload));
    ASSERT_TRUE(addBack.DeserializeString(received[1].payload));
    ASSERT_TRUE(indexBack.DeserializeString(received[2].payload));
    ASSERT_TRUE(listBack.DeserializeString(received[3].payload));
    EXPECT_EQ(listRequestBack.Sender(), "folderlib");
    EXPECT_TRUE(listRequestBack.GetWatchFolderList().empty());
    ASSERT_NE(addBack.GetWatchFolder(), nullptr);
    EXPECT_EQ(addBack.GetWatchFolder()->Path(), card);
    EXPECT_EQ(addBack.GetWatchFolder()->OwningDocument(), nullptr);
    auto indexed = indexBack.GetIndexFolder();
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->Path(), trip);
    ASSERT_NE(indexed->OwningDocument(), nullptr);
    EXPECT_EQ(indexed->OwningDocument()->Path(), project);
    EXPECT_TRUE(indexBack.GetPreventZeroIndexResultAlert());
    const auto entries = listBack.GetWatchFolderList();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].path, trip);
    EXPECT_EQ(entries[1].reference, 9);
}

TEST_F(MediaFolderWire, HandWrittenTexts) {
    TempDir dir;
    const std::string card = msgtest::makeFolder(dir, "card");
    struct stat st {};
    ASSERT_EQ(stat(card.c_str(), &st), 0);
    // A bookmark written by hand, in Base64 by the base64 tool.
    const std::string bookmark =
        msgtest::base64Tool(std::string("kavro-bookmark 1\n{\"path\":\"") + card + "\",\"device\":\"" +
                                std::to_string(st.st_dev) + "\",\"inode\":\"" + std::to_string(st.st_ino) + "\"}",
                            false);

    PVMsgBus bus("folderservice", "127.0.0.1", broker.port());
    auto service = receiver(bus);
    bustest::DisconnectAtEnd serviceGuard{*service};
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"kavro/mediafolder/status/folderList",
         R"({"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg","folders":[{}]})"},
        {"kavro/mediafolder/command/addWatch",
         R"({"msgGUID":"MediaFolderService::PVAddWatchFolderMsg","watchURI":{"FileURI":"@@ not base64 @@"}})"},
        {"kavro/mediafolder/command/indexFolder",
         R"({"folder":{"fileuri":")" + bookmark + R"(","ParentURI":""},"preventZeroAlert":null})"},
        {"kavro/mediafolder/status/indexFinished",
         R"({"msgGUID":"MediaFolderService::PVIndexFolderDoneMsg","folderCount":12,)"
         R"("folderURI":{"FileURI":")" +
             bookmark + R"("}})"},
    };
    for (const auto& t : texts)
        ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), t.first, t.second));
    ASSERT_TRUE(service->waitForCount(texts.size()));
    const std::vector<bustest::Received> received = service->received();
    ASSERT_EQ(received.size(), texts.size());

    PVWatchFolderListResponseMsg list;
    ASSERT_TRUE(list.DeserializeString(received[0].payload));
    const auto entries = list.GetWatchFolderList();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].reference, 0);
    EXPECT_EQ(entries[0].path, "");
    EXPECT_FALSE(entries[0].connected);

    PVAddWatchFolderMsg add;
    ASSERT_TRUE(add.DeserializeString(received[1].payload));
    ASSERT_NE(add.GetWatchFolder(), nullptr);
    EXPECT_EQ(add.GetWatchFolder()->Path(), "");

    PVIndexFolderMsg index;
    ASSERT_TRUE(index.DeserializeString(received[2].payload));
    ASSERT_NE(index.GetIndexFolder(), nullptr);
    EXPECT_EQ(index.GetIndexFolder()->Path(), card);
    EXPECT_EQ(index.GetIndexFolder()->OwningDocument(), nullptr);
    EXPECT_FALSE(index.GetPreventZeroIndexResultAlert());

    PVIndexFolderFinishMsg finish;
    ASSERT_TRUE(finish.DeserializeString(received[3].payload));
    EXPECT_EQ(finish.GetFolderCount(), 12u);
    ASSERT_NE(finish.GetFolderURI(), nullptr);
    EXPECT_EQ(finish.GetFolderURI()->Path(), card);
    EXPECT_FALSE(PVIndexFolderMsg().DeserializeString(received[3].payload));
}

}  // namespace
