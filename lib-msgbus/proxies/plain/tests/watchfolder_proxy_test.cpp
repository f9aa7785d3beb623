// The plain watch-folder proxy through a real mosquitto broker, with a plain
// libmosquitto client in the media-folder service's place: each request as
// the service receives it (texts read by Python's json, locations of real
// temporary folders as base64 writes their encoded form), the retained
// add-watch request as a fresh mosquitto_sub prints it, requests without a
// usable location, and the notices handed to the callback.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "CallRecorder.h"
#include "MessageTestSupport.h"
#include "WatchFolderTestSupport.h"
#include "kavro/proxies/MediaFolderServiceMsgBusProxy.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

// Each notice as its kind and its payload.
class RecordingCallback : public PVMediaFolderServiceCallback, public proxytest::CallRecorder {
public:
    void GetWatchFoldersListResponse(PVMsgBusMessage& m) override { add("list " + m.getMessageAsString()); }
    void IndexWatchFolderProgress(PVMsgBusMessage& m) override { add("progress " + m.getMessageAsString()); }
    void IndexWatchFolderFinish(PVMsgBusMessage& m) override { add("finish " + m.getMessageAsString()); }
};

class WatchFolderProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe("kavro/mediafolder/command/#"));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    void TearDown() override { bus.disconnect(); }

    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavromedia", "127.0.0.1", broker.port()};
    RecordingCallback callback;
    MediaFolderServiceMsgBusProxy proxy{&bus, callback};
};

TEST_F(WatchFolderProxy, PublishesEachRequestAndOnlyTheAddRetained) {
    kavro::testing::TempDir dir;
    const std::string path = dir.file("Watch ü \"1\"");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    KavroFileURIRef folder = KavroFileURIObj::CreateKavroFileURI(path, nullptr);
    const std::string encoded = watchtest::base64Location(folder);
    ASSERT_FALSE(encoded.empty());

    proxy.GetWatchFolderListRequest();
    // No location, or one without an address: nothing is sent.
    proxy.AddWatchFolder(nullptr);
    proxy.AddWatchFolder(KavroFileURIObj::CreateKavroFileURI());
    proxy.IndexWatchFolder(nullptr);
    proxy.IndexWatchFolder(KavroFileURIObj::CreateKavroFileURI("", nullptr));
    proxy.AddWatchFolder(folder);
    proxy.DeleteWatchFolder(7);
    proxy.IndexWatchFolder(folder);

    const auto received = service.waitFor("kavro/mediafolder/command/#", 4);
    ASSERT_EQ(received.size(), 4u);
    std::vector<std::string> topics, texts;
    std::vector<bool> retained;
    for (const auto& r : received) {
        EXPECT_EQ(r.qos, 2);
        topics.push_back(r.topic);
        texts.push_back(r.payload);
        retained.push_back(r.retain);
    }
    EXPECT_EQ(topics, (std::vector<std::string>{
                          "kavro/mediafolder/command/getWatchList", "kavro/mediafolder/command/addWatch",
                          "kavro/mediafolder/command/deleteWatch", "kavro/mediafolder/command/indexFolder"}));
    // The subscriber was there before, so the broker hands over the add
    // request as a live message: its retain flag shows on a fresh
    // subscriber only (below).
    EXPECT_EQ(retained, (std::vector<bool>{false, false, false, false}));
    const std::string location = R"([["FileURI",")" + encoded + R"("],["ParentURI",""]])";
    EXPECT_EQ(msgtest::jsonPairsEach(texts),
              (std::vector<std::string>{
                  R"([["msgGUID","MediaFolderService::PVWatchFolderListMsg"],)"
                  R"(["id","kavro/mediafolder/command/getWatchList"],["sender","kavromedia"]])",
                  R"([["msgGUID","MediaFolderService::PVAddWatchFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/addWatch"],["sender","kavromedia"],["watchURI",)" +
                      location + "]]",
                  R"([["msgGUID","MediaFolderService::PVRemoveWatchFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/deleteWatch"],["sender","kavromedia"],["watchReference",7]])",
                  R"([["msgGUID","MediaFolderService::PVIndexFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/indexFolder"],["sender","kavromedia"],["folder",)" +
                      location + R"(],["preventZeroAlert",false]])"}));

    msgtest::MosquittoSub later(broker.port(), "kavro/mediafolder/command/#", {"-F", "%r %t %p"});
    ASSERT_TRUE(bustest::waitUntil([&] { return !later.output().empty(); }));
    later.stop();
    EXPECT_EQ(later.output(), "1 kavro/mediafolder/command/addWatch " + texts[1] + "\n");
    EXPECT_TRUE(LogLines::inOrder({"  [ERROR]: AddWatchFolder: no folder location, nothing sent",
                                   "  [ERROR]: AddWatchFolder: no folder location, nothing sent",
                                   "  [ERROR]: IndexWatchFolder: no folder location, nothing sent",
                                   "  [ERROR]: IndexWatchFolder: no folder location, nothing sent"}));
}

// The list, progress and finish notices reach the callback as they came,
// unread; a drive notice makes the proxy ask for the list by itself; the
// ready notice and its own index request are ignored.
TEST_F(WatchFolderProxy, HandsNoticesOnAndAsksAgainWhenADriveComesOrGoes) {
    const struct {
        const char* topic;
        const char* text;
    } published[] = {
        {"kavro/mediafolder/status/ready", "true"},
        {"kavro/mediafolder/command/indexFolder", R"({"msgGUID":"MediaFolderService::PVIndexFolderMsg"})"},
        {"kavro/mediafolder/status/folderList", R"({"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg"})"},
        {"kavro/mediafolder/status/indexStart", R"({"msgGUID":"MediaFolderService::PVIndexFolderStartMsg"})"},
        {"kavro/mediafolder/status/indexProgress", "not json"},
        {"kavro/mediafolder/status/indexFinished", R"({"folderCount":3})"},
        {"kavro/media/command/mediadrive", "{}"},
    };
    for (const auto& p : published)
        ASSERT_TRUE(service.publish(p.topic, bustest::text(p.text)));

    const auto asked = service.waitFor("kavro/mediafolder/command/getWatchList", 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(msgtest::jsonPairs(asked[0].payload),
              R"([["msgGUID","MediaFolderService::PVWatchFolderListMsg"],)"
              R"(["id","kavro/mediafolder/command/getWatchList"],["sender","kavromedia"]])");
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.calls().size() >= 3; }));
    EXPECT_EQ(callback.calls(),
              (std::vector<std::string>{
                  "list " + bustest::text(R"({"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg"})"),
                  "progress " + bustest::text("not json"), "finish " + bustest::text(R"({"folderCount":3})")}));
}

}  // namespace
