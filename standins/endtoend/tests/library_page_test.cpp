// The media library's road end to end: the media, media-folder and sync
// stand-ins started as processes on a real broker, and "KavroMediaService"
// and "KavroMediaFolderService" on a real page in the web kit (offscreen)
// with the plain media proxy linked, as a plug-in makes them. Media are made
// by ffmpeg; what the page's own handlers parse is compared with ffprobe and
// djpeg. The page indexes, lists, edits, deletes one item, deletes the watch
// and downloads a cloud record.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::testing::ServiceProcess;

// The name is a path relative to the temporary folder, and the tests use it again to find the
// file's record.
struct Fixture {
    const char* name;
    std::vector<std::string> ffmpegArgs;  // the output path is appended
};

// Folders in these names must be among those SetUp creates. Each picture is at least 64 wide, the
// thumbnail width given to the media service, and cloud.jpg is the name passed as its cloud proxy.
// The tests take their expected counts from size(), so a further local file needs no new numbers.
const std::vector<Fixture> kFixtures = {
    {"watched/clip.mp4",
     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi", "-i", "sine=duration=2",
      "-c:v", "libx264", "-c:a", "aac", "-shortest"}},
    {"watched/day/silent.mov", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-c:v", "mpeg4"}},
    {"watched/day/still.jpg", {"-f", "lavfi", "-i", "smptebars=size=200x150", "-frames:v", "1"}},
    {"watched/burst/G0010001.JPG", {"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", "-f", "image2"}},
    {"watched/burst/G0010002.JPG", {"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", "-f", "image2"}},
    {"watched/cloud.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"}},
};

// The tests drive the page with scripts and read back the signals it heard. Calls pass from a page
// object over the bus to one of three service processes, and the answers return the same way. The
// members' declaration order also fixes the teardown: the view goes before the bus, the processes
// before the broker.
class LibraryPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        for (const char* folder : {"watched", "watched/day", "watched/burst"}) {
            ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
        }
        for (const auto& f : kFixtures) {
            std::vector<std::string> args = f.ffmpegArgs;
            args.push_back(dir.file(f.name));
            ASSERT_TRUE(kavro::testing::ffmpeg(args)) << f.name;
        }
        // The cloud proxy names the last fixture, which lies on disk like the others but is
        // expected to be listed as a cloud record.
        mediaService = std::make_unique<ServiceProcess>(
            MEDIA_SERVICE, broker.port(),
            std::vector<std::string>{"--thumb-width", "64", "--cloud-proxy", "cloud.jpg"});
        folderService = std::make_unique<ServiceProcess>(MEDIAFOLDER_SERVICE, broker.port());
        syncService = std::make_unique<ServiceProcess>(SYNC_SERVICE, broker.port(),
                                                       std::vector<std::string>{"--step-ms", "1000"});

        // The order of these two calls fixes the indexes used with pageObject() below: 0 for
        // media, 1 for media folders.
        view.addPageObject([&](QWebFrame* f) { return new QtMediaServiceMsgBusProxy(f, &bus); });
        view.addPageObject([&](QWebFrame* f) { return new QtMediaFolderServiceMsgBusProxy(f, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        // A swapped index would give a null pointer here, which the two assertions catch before
        // anything is linked.
        mediaObject = dynamic_cast<QtMediaServiceMsgBusProxy*>(view.pageObject(0));
        folderObject = dynamic_cast<QtMediaFolderServiceMsgBusProxy*>(view.pageObject(1));
        ASSERT_NE(mediaObject, nullptr);
        ASSERT_NE(folderObject, nullptr);
        // The link runs both ways: the proxy holds the page object and the page object gets a
        // pointer to the proxy. TearDown has to undo it before either goes.
        media = std::make_unique<MediaServiceMsgBusProxy>(&bus, *mediaObject);
        mediaObject->SetMediaServiceInterface(media.get());
        frame = view.page()->mainFrame();
        // A retained message can arrive as soon as the bus connects, so recording has to start
        // first or ServiceReady would be missed.
        pagetest::recordSignals(frame, {"KavroMediaService", "KavroMediaFolderService"});
        ASSERT_EQ(bus.connect(), 0);
        // The media service's retained ready notice reaches the page.
        ASSERT_TRUE(waitHeard("ServiceReady", 1, 10000));
    }
    // The page object lets go of the proxy before the proxy is destroyed, so it is never left with
    // a dangling pointer. The check is needed because SetUp may have stopped before the object was
    // found.
    void TearDown() override {
        if (mediaObject)
            mediaObject->SetMediaServiceInterface(nullptr);
        media.reset();
        bus.disconnect();
    }

    std::vector<QJsonValue> heard(const QString& signal) { return pagetest::firstArguments(frame, signal); }
    // The count n covers all signals since SetUp, not new ones; a caller waiting for a fresh
    // signal adds to the count it saw before, as allMedia does.
    bool waitHeard(const QString& signal, size_t n, int ms = 15000) {
        return pagetest::waitFor([&] { return heard(signal).size() >= n; }, ms);
    }
    // The media of all batches of a signal, by file path.
    std::map<std::string, QJsonObject> mediaOf(const QString& signal) {
        // A later record replaces an earlier one with the same path, so each entry is the latest
        // state heard. A record whose path changes appears under both paths.
        std::map<std::string, QJsonObject> out;
        for (const QJsonValue& v : heard(signal))
            for (const QJsonValue& m : v.toObject()["media"].toArray())
                out[m.toObject()["file_path"].toString().toStdString()] = m.toObject();
        return out;
    }
    size_t itemsHeard(const QString& signal) {
        // One signal can carry several items, so the totals are added up: batches of 4 and 2 would
        // give 6.
        size_t n = 0;
        for (const QJsonValue& v : heard(signal))
            n += static_cast<size_t>(v.toObject()["total_items"].toInt());
        return n;
    }
    // The page asks for all media; returns the answer's media.
    QJsonArray allMedia(const QString& requestId) {
        // Counted before the call, so that an earlier answer is not taken for this one: after one
        // answer the second call waits for two.
        const size_t before = heard("MediaInfo").size();
        view.eval("KavroMediaService.getAllMedia('" + requestId + "')");
        // A timeout gives the caller an empty array.
        if (!waitHeard("MediaInfo", before + 1))
            return {};
        const QJsonObject answer = heard("MediaInfo").back().toObject();
        // The echoed id shows that the last answer belongs to this request.
        EXPECT_EQ(answer["request_id"].toString(), requestId);
        return answer["media"].toArray();
    }
    // Watches the folder as the media-library view does, and waits until
    // the page has heard the index finish and all its media added.
    void watchAndIndex(const std::string& folder, size_t expected) {
        // Called on the C++ object rather than by script, because the argument is a URI object and
        // not plain text.
        folderObject->AddWatchFolder(KavroFileURIObj::CreateKavroFileURI(folder, nullptr));
        ASSERT_TRUE(waitHeard("IndexWatchFolderFinish", 1));
        // The field is compared with the number of media, whatever its name says: 6 for the
        // fixtures, which lie in three folders.
        EXPECT_EQ(heard("IndexWatchFolderFinish")[0].toObject()["folder_count"].toInt(), static_cast<int>(expected));
        // The finish signal does not promise that the page has heard all the media, so their
        // number is awaited separately; on a timeout the count reached is printed.
        ASSERT_TRUE(pagetest::waitFor([&] { return itemsHeard("AddMedia") >= expected; }, 30000))
            << itemsHeard("AddMedia");
    }

    // Initialising this member creates the application; its value is not used.
    bool application = (pagetest::ensureApplication(), true);  // before the view
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    // Declared after the broker, so the processes are gone before the broker is.
    std::unique_ptr<ServiceProcess> mediaService, folderService, syncService;
    // Declared before the view and the proxy, which both hold its address and so must be destroyed
    // first.
    PVMsgBus bus{"halvane", "127.0.0.1", broker.port()};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
    // Both pointers are borrowed from the view. They start as null so that TearDown can tell
    // whether SetUp got as far as linking them.
    QtMediaServiceMsgBusProxy* mediaObject = nullptr;
    QtMediaFolderServiceMsgBusProxy* folderObject = nullptr;
    std::unique_ptr<MediaServiceMsgBusProxy> media;
    QWebFrame* frame = nullptr;
};

TEST_F(LibraryPage, IndexedMediaAreListedAsFfprobeMeasuresThemUntilTheirWatchIsDeleted) {
    watchAndIndex(dir.file("watched"), kFixtures.size());
    const QJsonArray all = allMedia("AllModel");
    ASSERT_EQ(all.size(), static_cast<int>(kFixtures.size()));
    // The cloud record is filed under its https address, so looking it up by the fixture's local
    // path would find nothing.
    std::map<std::string, QJsonObject> byPath;
    for (const QJsonValue& m : all)
        byPath[m.toObject()["file_path"].toString().toStdString()] = m.toObject();
    for (const auto& f : kFixtures) {
        const std::string path = dir.file(f.name);
        SCOPED_TRACE(path);
        const bool cloud = std::string(f.name) == "watched/cloud.jpg";
        QJsonObject m;
        // The cloud record is found by its flag. If none has it, m stays empty and the checks
        // below fail.
        if (cloud) {
            for (const auto& entry : byPath)
                if (entry.second["is_proxy"].toBool())
                    m = entry.second;
            EXPECT_EQ(m["file_path"].toString().left(8), "https://");
            EXPECT_EQ(m["download_status"].toInt(), 0);
        } else {
            ASSERT_EQ(byPath.count(path), 1u);
            m = byPath[path];
            EXPECT_FALSE(m["is_proxy"].toBool());
            // Status 2 goes with a file that is present locally, against 0 for the cloud record
            // above.
            EXPECT_EQ(m["download_status"].toInt(), 2);
        }
        // The local fixture is measured in both cases, so the cloud record too must carry the
        // size, type and thumbnail of the file it stands for.
        auto v = kavro::testing::probeStream(path, "v:0");
        EXPECT_EQ(std::to_string(m["width"].toInt()), v["width"]);
        EXPECT_EQ(std::to_string(m["height"].toInt()), v["height"]);
        // ffprobe reports a JPEG picture as an mjpeg stream, and none of the video fixtures uses
        // that codec.
        const bool video = v["codec_name"] != "mjpeg";
        EXPECT_EQ(m["type"].toString(), video ? "video" : "photo");
        // Indexed footage is a camera's video, a picture a still.
        EXPECT_EQ(m["subtype"].toString(), video ? "video" : "still");
        if (video) {
            auto r = kavro::testing::run(
                {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
            // The record keeps whole seconds, so ffprobe's decimal value is rounded first: 2.002
            // would become 2.
            EXPECT_EQ(m["duration"].toDouble(), static_cast<double>(std::llround(std::stod(r.out))));
            // frame_scale is the numerator and frame_rate the denominator: for clip.mp4 the rate
            // 30000/1001 needs a scale of 30000 and a rate of 1001.
            EXPECT_EQ(std::to_string(m["frame_scale"].toInt()) + "/" + std::to_string(m["frame_rate"].toInt()),
                      v["r_frame_rate"]);
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(m["file_size"].toDouble(), static_cast<double>(st.st_size));
        std::string thumb = m["thumb_url"].toString().toStdString();
        // The prefix must stand at position 0, because substr(7) below cuts off exactly its seven
        // characters to leave a plain path for djpeg.
        ASSERT_EQ(thumb.rfind("file://", 0), 0u) << thumb;
        kavro::testing::DjpegImage image;
        EXPECT_TRUE(kavro::testing::djpeg(thumb.substr(7), &image)) << thumb;
        EXPECT_EQ(image.width, 64u);
    }

    // The watch list as the page sees it; deleting the watch takes its media
    // out of the next answer.
    view.eval("KavroMediaFolderService.GetWatchFolderListRequest()");
    // Both conditions are tested in one poll: back() may not be called before a first list has
    // arrived.
    ASSERT_TRUE(pagetest::waitFor([&] {
        const auto lists = heard("GetWatchFoldersListResponse");
        return !lists.empty() && lists.back().toObject()["watch_folder_list"].toArray().size() == 1;
    }));
    const QJsonObject watch =
        heard("GetWatchFoldersListResponse").back().toObject()["watch_folder_list"].toArray()[0].toObject();
    EXPECT_EQ(watch["watch_path"].toString().toStdString(), dir.file("watched"));
    EXPECT_FALSE(watch["missing"].toBool());
    // The watch is deleted by the number the service gave it in the list, not by its path.
    view.eval(QString("KavroMediaFolderService.DeleteWatchFolder(%1)").arg(watch["watch_reference_number"].toInt()));
    // This counts signals, not items, so the six media must be announced in at least six
    // RemoveMedia signals.
    ASSERT_TRUE(waitHeard("RemoveMedia", kFixtures.size()));
    // With the last watch gone, the newest list arrives as an empty object, without even a
    // watch_folder_list key. An earlier list has been heard, so back() is valid.
    EXPECT_TRUE(pagetest::waitFor([&] { return heard("GetWatchFoldersListResponse").back().toObject().isEmpty(); }));
    EXPECT_EQ(allMedia("AfterDelete").size(), 0);
}

TEST_F(LibraryPage, ACloudDownloadHoldsWhilePausedAndFinishesWithTheMediaHome) {
    watchAndIndex(dir.file("watched"), kFixtures.size());
    // Holds the guid of the one cloud record, by which the download is requested and its statuses
    // are picked out.
    std::string kumi;
    for (const QJsonValue& m : allMedia("AllModel"))
        if (m.toObject()["is_proxy"].toBool())
            kumi = m.toObject()["guid"].toString().toStdString();
    ASSERT_FALSE(kumi.empty());

    // The full history of download statuses for this record, oldest first; it is read anew on each
    // call, so the waits below see it grow.
    auto statuses = [&] {
        std::vector<int> out;
        for (const QJsonValue& s : heard("MediaSyncStatus"))
            if (s.toObject()["guid"].toString().toStdString() == kumi)
                out.push_back(s.toObject()["download_status"].toInt());
        return out;
    };
    // The page method takes a JSON array as text, which is why the guid stands in double quotes
    // inside a single-quoted script string.
    view.eval(QString::fromStdString("KavroMediaService.downloadCloudMedia('[\"" + kumi + "\"]')"));
    ASSERT_TRUE(pagetest::waitFor([&] { return statuses().size() >= 2; }));  // queued, downloading
    view.eval("KavroMediaService.PauseSync()");
    // The download counts as paused once 5 is its latest status; a status that was already on its
    // way may still come before it.
    ASSERT_TRUE(pagetest::waitFor([&] { return !statuses().empty() && statuses().back() == 5; }, 10000));
    // Taken after the 5 has arrived, so that the pause's own status is not counted as progress.
    const size_t held = statuses().size();
    // The condition never holds, so this waits the full 800 ms, time in which a further status
    // would be recorded.
    pagetest::waitFor([] { return false; }, 800);
    EXPECT_EQ(statuses().size(), held) << "pause holds the download";
    view.eval("KavroMediaService.ResumeSync()");
    // The latest status must be 3, the finished state, which the progress of 1.0 and error 0 below
    // go with.
    ASSERT_TRUE(pagetest::waitFor([&] { return statuses().back() == 3; }, 15000));
    const QJsonObject finished = heard("MediaSyncStatus").back().toObject();
    EXPECT_EQ(finished["progress"].toDouble(), 1.0);
    EXPECT_EQ(finished["error"].toInt(), 0);
    // The media service brings the record home: an update with its local file.
    ASSERT_TRUE(pagetest::waitFor([&] { return mediaOf("UpdateMedia").count(dir.file("watched/cloud.jpg")) == 1; }));
    const QJsonObject home = mediaOf("UpdateMedia")[dir.file("watched/cloud.jpg")];
    EXPECT_FALSE(home["is_proxy"].toBool());
    // The same value that the indexing test expects for files that were local from the start.
    EXPECT_EQ(home["download_status"].toInt(), 2);
}

TEST_F(LibraryPage, APageEditAndASingleDeleteReachTheLibraryAndTheDeletedFileGoesToTheTrash) {
    watchAndIndex(dir.file("watched"), kFixtures.size());
    // The tests know their files by path, but the page's calls name media by guid, so this maps
    // one to the other.
    std::map<std::string, std::string> guidOf;
    for (const QJsonValue& m : allMedia("Before"))
        guidOf[m.toObject()["file_path"].toString().toStdString()] = m.toObject()["guid"].toString().toStdString();
    const std::string clip = dir.file("watched/clip.mp4");
    const std::string still = dir.file("watched/day/still.jpg");
    // Checked before the lookups below, since operator[] on a missing path would insert an empty
    // guid and send that to the page.
    ASSERT_EQ(guidOf.count(clip), 1u);
    ASSERT_EQ(guidOf.count(still), 1u);

    // The page's edit of the clip's details is announced to the page and kept.
    view.eval(QString::fromStdString("KavroMediaService.updateMedia(JSON.stringify({guid: '" + guidOf[clip] +
                                     "', title: 'Ridge ride', location: 'Col du Galibier \u00dc'}))"));
    // The title is compared as well as the path, so an unrelated update of the clip does not end
    // the wait.
    ASSERT_TRUE(pagetest::waitFor([&] {
        auto updated = mediaOf("UpdateMedia");
        return updated.count(clip) == 1 && updated[clip]["title"].toString() == "Ridge ride";
    }));
    // The accented letter shows that text beyond ASCII survives the way from the script to the
    // service and back.
    EXPECT_EQ(mediaOf("UpdateMedia")[clip]["location"].toString(), QString::fromUtf8("Col du Galibier \u00dc"));
    // A fresh answer from the library shows that the edit was stored and not merely announced.
    QJsonObject kept;
    for (const QJsonValue& m : allMedia("AfterEdit"))
        if (m.toObject()["file_path"].toString().toStdString() == clip)
            kept = m.toObject();
    EXPECT_EQ(kept["title"].toString(), "Ridge ride");
    EXPECT_EQ(kept["location"].toString(), QString::fromUtf8("Col du Galibier \u00dc"));

    // One item deleted by the page leaves the next answer; its file goes to
    // the user's trash, the others stay.
    view.eval(QString::fromStdString("KavroMediaService.deleteMedia(JSON.stringify({guid: '" + guidOf[still] + "'}))"));
    ASSERT_TRUE(waitHeard("RemoveMedia", 1));
    const auto removed = mediaOf("RemoveMedia");
    // Exactly one path may have been removed; a second one would mean that the delete reached
    // further than its guid.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed.count(still), 1u);
    const QJsonArray after = allMedia("AfterDelete");
    // With six fixtures, five must be left.
    EXPECT_EQ(after.size(), static_cast<int>(kFixtures.size()) - 1);
    for (const QJsonValue& m : after)
        EXPECT_NE(m.toObject()["file_path"].toString().toStdString(), still);
    struct stat st {};
    // stat has to fail here: the file itself is moved away, not just its record.
    EXPECT_NE(stat(still.c_str(), &st), 0) << "the file leaves its folder";
    // The file keeps its bare name in the trash, without the watched/day folders. The trash lies
    // under the temporary home, so the test leaves the real user's alone.
    EXPECT_EQ(stat((home.home() + "/.local/share/Trash/files/still.jpg").c_str(), &st), 0) << "for the trash";
    // The clip, edited but not deleted, must still be in its place.
    EXPECT_EQ(stat(clip.c_str(), &st), 0);
}

}  // namespace
