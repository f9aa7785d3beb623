// The media-folder stand-in on a real broker with a folder tree made for the
// test: the watch list as its messages carry it, the indexing walk's add
// requests, progress and finish notices, the depth limit, hidden entries and
// a link loop left out, only the kinds of files the engine opens, and a
// deleted watch taking its media out of the library. Everything is read with the bus's own message classes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::MediaFolderService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;
using PVMessageBus::MediaService::PVMsgAddMediaReq;
using PVMessageBus::MediaService::PVMsgFolderContentsRemoveFromLibrary;

const char kList[] = "kavro/mediafolder/status/folderList";

std::vector<_PVWatchInfo> listOf(const bustest::Received& r) {
    PVWatchFolderListResponseMsg m;
    EXPECT_TRUE(ReadAs(r.payload, &m));
    return m.GetWatchFolderList();
}

class MediaFolderService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe("kavro/mediafolder/status/#"));
        ASSERT_TRUE(obs.subscribe("kavro/media/command/#"));
    }
    void start() {
        svc = std::make_unique<ServiceProcess>(MEDIAFOLDER_SERVICE, broker.port(),
                                               std::vector<std::string>{"--max-depth", "2"});
        ASSERT_TRUE(svc->started());
        ++readies;
        ASSERT_EQ(obs.waitFor("kavro/mediafolder/status/ready", readies).size(), readies);
    }
    void stop() {
        ASSERT_TRUE(obs.publish("kavro/mediafolder/command/quit", std::string("quit", 5)));
        EXPECT_EQ(svc->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
    }
    void watch(const std::string& path) {
        PVAddWatchFolderMsg add;
        add.SetWatchFolder(KavroFileURIObj::CreateKavroFileURI(path, nullptr));
        ASSERT_TRUE(obs.publish(add.Topic(), Wire(add), 2, true));
    }
    void mkdirs(const std::vector<std::string>& names) {
        for (const auto& n : names)
            ASSERT_EQ(mkdir(dir.file(n).c_str(), 0755), 0) << n;
    }
    void touch(const std::vector<std::string>& names) {
        for (const auto& n : names)
            ASSERT_TRUE(kavro::testing::writeFile(dir.file(n), "x")) << n;
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> svc;
    size_t readies = 0;
};

TEST_F(MediaFolderService, WatchingAFolderIndexesItAndDeletingItRemovesItsMedia) {
    mkdirs({"cam", "cam/DCIM", "cam/DCIM/100", "cam/DCIM/100/deeper", "cam/.cache", "other"});
    touch({"cam/b.MP4", "cam/a.jpg", "cam/notes.txt", "cam/DCIM/c.mov", "cam/DCIM/100/d.JPEG",
           "cam/DCIM/100/deeper/too-deep.jpg", "cam/.cache/hidden.jpg", "cam/.e.jpg"});
    ASSERT_EQ(symlink(dir.file("cam").c_str(), dir.file("cam/DCIM/loop").c_str()), 0);
    start();
    // The first list, on connect, is empty.
    ASSERT_GE(obs.waitFor(kList, 1).size(), 1u);
    EXPECT_TRUE(listOf(obs.matching(kList).front()).empty());

    watch(dir.file("cam"));
    ASSERT_EQ(obs.waitFor("kavro/mediafolder/status/indexFinished", 1, 10000).size(), 1u);
    const auto lists = obs.matching(kList);
    ASSERT_EQ(lists.size(), 2u);
    const auto list = listOf(lists.back());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].reference, 1);
    EXPECT_EQ(list[0].path, dir.file("cam"));
    EXPECT_TRUE(list[0].connected);

    std::vector<std::string> paths;
    std::string batch;
    for (const auto& r : obs.matching("kavro/media/command/mediaadd")) {
        PVMsgAddMediaReq add;
        ASSERT_TRUE(ReadAs(r.payload, &add));
        paths.push_back(add.Path());
        EXPECT_EQ(add.Folder(), dir.file("cam"));
        EXPECT_TRUE(batch.empty() || batch == add.BatchId());
        batch = add.BatchId();
    }
    EXPECT_EQ(paths, (std::vector<std::string>{dir.file("cam/DCIM/100/d.JPEG"), dir.file("cam/DCIM/c.mov"),
                                               dir.file("cam/a.jpg"), dir.file("cam/b.MP4")}));
    EXPECT_FALSE(batch.empty());
    std::vector<unsigned int> percents;
    for (const auto& r : obs.matching("kavro/mediafolder/status/indexProgress")) {
        PVIndexFolderProgressMsg p;
        ASSERT_TRUE(ReadAs(r.payload, &p));
        percents.push_back(p.GetProgressPercent());
    }
    EXPECT_EQ(percents, (std::vector<unsigned int>{25, 50, 75, 100}));
    PVIndexFolderStartMsg started;
    ASSERT_EQ(obs.matching("kavro/mediafolder/status/indexStart").size(), 1u);
    ASSERT_TRUE(ReadAs(obs.matching("kavro/mediafolder/status/indexStart")[0].payload, &started));
    PVIndexFolderFinishMsg finish;
    ASSERT_TRUE(ReadAs(obs.matching("kavro/mediafolder/status/indexFinished")[0].payload, &finish));
    EXPECT_EQ(finish.GetFolderCount(), 4u);
    ASSERT_NE(finish.GetFolderURI(), nullptr);
    EXPECT_EQ(finish.GetFolderURI()->Path(), dir.file("cam"));
    // The retained request was cleared: a later subscriber gets nothing.
    bustest::MqttObserver late(broker.port());
    ASSERT_TRUE(late.subscribe("kavro/mediafolder/command/addWatch"));
    EXPECT_TRUE(late.waitFor("kavro/mediafolder/command/addWatch", 1, 500).empty());

    // An index request of an empty folder reports 100 % and a count of 0.
    PVIndexFolderMsg index;
    index.SetIndexFolder(KavroFileURIObj::CreateKavroFileURI(dir.file("other"), nullptr));
    index.SetPreventZeroIndexResultAlert(true);
    ASSERT_TRUE(obs.publish(index.Topic(), Wire(index)));
    ASSERT_EQ(obs.waitFor("kavro/mediafolder/status/indexFinished", 2).size(), 2u);
    PVIndexFolderFinishMsg empty;
    ASSERT_TRUE(ReadAs(obs.matching("kavro/mediafolder/status/indexFinished")[1].payload, &empty));
    EXPECT_EQ(empty.GetFolderCount(), 0u);
    EXPECT_TRUE(empty.GetPreventZeroIndexResultAlert());

    // A second watch, then the list survives a restart, and a folder that
    // went away is listed as not connected.
    watch(dir.file("other"));
    ASSERT_EQ(obs.waitFor(kList, 3).size(), 3u);
    stop();
    ASSERT_EQ(rmdir(dir.file("other").c_str()), 0);
    obs.clear();
    readies = 0;
    start();
    ASSERT_GE(obs.waitFor(kList, 1).size(), 1u);
    const auto again = listOf(obs.matching(kList)[0]);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].reference, 2);
    EXPECT_FALSE(again[1].connected);

    // Deleting the first watch lists the rest and asks the media service to
    // take the folder's media out.
    PVDeleteWatchFolderMsg del;
    del.SetWatchReferenceNumber(1);
    ASSERT_TRUE(obs.publish(del.Topic(), Wire(del)));
    ASSERT_EQ(obs.waitFor(kList, 2).size(), 2u);
    const auto rest = listOf(obs.matching(kList)[1]);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].reference, 2);
    const auto removals = obs.waitFor("kavro/media/command/mediareq", 1);
    ASSERT_EQ(removals.size(), 1u);
    PVMsgFolderContentsRemoveFromLibrary removal;
    ASSERT_TRUE(ReadAs(removals[0].payload, &removal));
    EXPECT_EQ(removal.FolderPath(), dir.file("cam"));
    stop();
}

// Files ffmpeg made of each ending: only those the engine opens are handed
// to the media service; Matroska and transport streams are left out, also
// under a movie's name, and an MP4 named ".m4v" is taken for its content.
TEST_F(MediaFolderService, IndexesOnlyTheKindsTheEngineOpens) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    mkdirs({"kinds"});
    const struct {
        const char* name;
        std::vector<std::string> output;
    } made[] = {
        {"clip.mp4", {}},
        {"clip.mov", {}},
        {"clip.m4v", {"-f", "mp4"}},
        {"clip.avi", {"-c:v", "mjpeg"}},
        {"still.jpg", {"-frames:v", "1", "-update", "1"}},
        {"still.png", {"-frames:v", "1", "-update", "1"}},
        {"clip.mkv", {}},
        {"clip.mts", {"-f", "mpegts"}},
        {"matroska.mp4", {"-f", "matroska"}},
        {"matroska.m4v", {"-f", "matroska"}},
    };
    for (const auto& m : made) {
        std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "2"};
        args.insert(args.end(), m.output.begin(), m.output.end());
        args.push_back(dir.file(std::string("kinds/") + m.name));
        ASSERT_TRUE(kavro::testing::ffmpeg(args)) << m.name;
    }
    start();
    PVIndexFolderMsg index;
    index.SetIndexFolder(KavroFileURIObj::CreateKavroFileURI(dir.file("kinds"), nullptr));
    ASSERT_TRUE(obs.publish(index.Topic(), Wire(index)));
    ASSERT_EQ(obs.waitFor("kavro/mediafolder/status/indexFinished", 1, 10000).size(), 1u);
    PVIndexFolderFinishMsg finish;
    ASSERT_TRUE(ReadAs(obs.matching("kavro/mediafolder/status/indexFinished")[0].payload, &finish));
    EXPECT_EQ(finish.GetFolderCount(), 6u);
    std::vector<std::string> paths;
    for (const auto& r : obs.waitFor("kavro/media/command/mediaadd", 6)) {
        PVMsgAddMediaReq add;
        ASSERT_TRUE(ReadAs(r.payload, &add));
        paths.push_back(add.Path());
    }
    std::vector<std::string> expected;
    for (const char* name : {"clip.avi", "clip.m4v", "clip.mov", "clip.mp4", "still.jpg", "still.png"})
        expected.push_back(dir.file(std::string("kinds/") + name));
    EXPECT_EQ(paths, expected);
    stop();
}

// Under ThreadSanitizer: the indexing thread walks large folders while list,
// watch and delete requests keep coming from several clients.
TEST_F(MediaFolderService, IndexingWhileRequestsKeepComing) {
    mkdirs({"big", "big/a", "big/b"});
    for (int i = 0; i < 150; ++i) {
        touch({"big/a/" + std::to_string(i) + ".jpg", "big/b/" + std::to_string(i) + ".mp4"});
    }
    start();
    std::vector<std::unique_ptr<bustest::MqttObserver>> clients;
    for (int c = 0; c < 3; ++c) {
        clients.push_back(std::make_unique<bustest::MqttObserver>(broker.port()));
    }
    PVIndexFolderMsg index;
    index.SetIndexFolder(KavroFileURIObj::CreateKavroFileURI(dir.file("big"), nullptr));
    for (int round = 0; round < 4; ++round) {
        watch(dir.file("big/a"));
        ASSERT_TRUE(obs.publish(index.Topic(), Wire(index)));
        for (auto& c : clients) {
            PVWatchFolderListMsg ask;
            PVDeleteWatchFolderMsg del;
            del.SetWatchReferenceNumber(static_cast<unsigned int>(round + 1));
            ASSERT_TRUE(c->publish(ask.Topic(), Wire(ask)));
            ASSERT_TRUE(c->publish(del.Topic(), Wire(del)));
        }
    }
    // Four watches and four index requests: eight runs, all finished. The
    // add requests travel on a topic of their own, so the last of them may
    // still be on their way when the finish notices are in. Under the
    // sanitizers beside a parallel run the 1,800 add requests take minutes.
    EXPECT_EQ(obs.waitFor("kavro/mediafolder/status/indexFinished", 8, 300000).size(), 8u);
    EXPECT_EQ(obs.waitFor("kavro/media/command/mediaadd", 4u * 150 + 4u * 300, 60000).size(), 4u * 150 + 4u * 300);
    stop();
}

}  // namespace
