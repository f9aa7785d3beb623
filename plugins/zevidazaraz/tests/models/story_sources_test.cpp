// The story model on a page in the real web kit with the real media object
// and the media stand-in: media made by ffmpeg (an x264 clip with sound, a
// still JPEG, a 31-picture burst, time lapses of 99 and 100 pictures, a
// cloud proxy) opened by list, by batch and from "recently added"; each
// corrected record against ffprobe's frame counts and rates and the
// durations the rules give; saved sources the library lost; downloads,
// updates and deletions in the library, thumbnail request ids, clearing
// and reset.
#include "ModelsPageFixture.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/services/testing/Wire.h"

namespace {

using namespace storymodels;
using kavro::services::testing::ReadAs;
using kavro::services::testing::Wire;
using namespace PVMessageBus::MediaService;

// ffprobe's value of one entry of the first video stream.
std::string Probe(const std::string& path, const std::string& entry, bool countFrames = false) {
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-select_streams", "v:0"};
    if (countFrames)
        args.push_back("-count_frames");
    for (const std::string& a : {std::string("-show_entries"), "stream=" + entry, std::string("-of"),
                                 std::string("default=noprint_wrappers=1:nokey=1"), path})
        args.push_back(a);
    const kt::ProcessResult r = kt::run(args);
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "ffprobe: " + r.err;
}

class StorySources : public ModelsPage {
protected:
    // The media files, made once for the suite.
    static void SetUpTestSuite() {
        media_ = new kt::TempDir;
        const std::string m = media_->path();
        made_ = true;
        made_ = made_ && kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=3", "-f",
                                     "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac", "-shortest", m + "/clip.mp4"});
        made_ = made_ && kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", m + "/cloud.mp4"});
        made_ = made_ && kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", m + "/still.jpg"});
        for (const auto& run :
             {std::make_pair("burst", 31), std::make_pair("lapse99", 99), std::make_pair("lapse100", 100)}) {
            made_ = made_ && kt::run({"mkdir", "-p", m + "/" + run.first}).exitCode == 0;
            made_ = made_ &&
                    kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v",
                                std::to_string(run.second), "-start_number", "1", m + "/" + run.first + "/G%07d.JPG"});
        }
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made_);
        ASSERT_TRUE(kt::writeFile(material.file("music.json"), "{\"songs\":[]}"));
        start(true);
    }

    // Adds a file to the media stand-in. Returns: its kumi, empty on failure.
    std::string add(const std::string& path, const std::string& subtype, const std::string& batch = "") {
        PVMsgAddMediaReq request;
        request.SetPath(path);
        if (!subtype.empty())
            request.SetSubtype(subtype);
        if (!batch.empty())
            request.SetBatchId(batch);
        size_t seen = observer.matching("kavro/media/command/mediainfo").size();
        EXPECT_TRUE(observer.publish(request.Topic(), Wire(request)));
        // The page's own requests are answered on the same topic.
        for (;;) {
            const auto got = observer.waitFor("kavro/media/command/mediainfo", seen + 1, 20000);
            if (got.size() <= seen)
                return std::string();
            PVMsgMediaAdded added;
            if (ReadAs(got[seen].payload, &added))
                return added.Media.Kumi();
            ++seen;
        }
    }
    std::string file(const std::string& name) { return media_->path() + "/" + name; }
    // Shows the plug-in and waits for the next media getters.
    bool open(const std::string& json) {
        const size_t before = topic("modelPublishMedia").size();
        view->showPlugin(QString::fromStdString(json));
        return pagetest::waitFor([&] { return topic("modelPublishMedia").size() > before; }, 20000);
    }
    double number(const std::string& expression) { return json(expression).toDouble(); }

    static kt::TempDir* media_;
    static bool made_;
};
kt::TempDir* StorySources::media_ = nullptr;
bool StorySources::made_ = false;

TEST_F(StorySources, CorrectedRecordsAgreeWithFfprobe) {
    const std::string clip = add(file("clip.mp4"), "");
    const std::string still = add(file("still.jpg"), "");
    const std::string burst = add(file("burst/G0000001.JPG"), "burst");
    const std::string lapse99 = add(file("lapse99/G0000001.JPG"), "timelapse");
    const std::string lapse100 = add(file("lapse100/G0000001.JPG"), "timelapse");
    for (const std::string& k : {clip, still, burst, lapse99, lapse100})
        ASSERT_FALSE(k.empty());
    // A source saved last time that the library no longer has.
    eval("KavroApp.KavroStoryState.addSourceKumi('gone'); 1");
    ASSERT_TRUE(open("{\"media\":[\"" + clip + "\",\"" + still + "\",\"" + burst + "\",\"" + lapse99 + "\",\"" +
                     lapse100 + "\"],\"selectedMedia\":[\"" + still + "\"]}"))
        << consoleText();
    // The handed-over media first, in their order; the lost one removed.
    EXPECT_EQ(text("KavroApp.KavroStoryState.getSourceKumis()"),
              "[\"" + clip + "\",\"" + still + "\",\"" + burst + "\",\"" + lapse99 + "\",\"" + lapse100 + "\"]");
    EXPECT_EQ(text("mediaGetters.getSelectedMedia()"), "[\"" + still + "\"]");
    EXPECT_EQ(text("mediaGetters.dirty"), "[]");

    auto record = [&](const std::string& kumi, const std::string& member) {
        return number("mediaGetters.getItemMetadata('" + kumi + "')." + member);
    };
    // Picture runs: as many frames as ffprobe counts, half a second a
    // picture, or 29.97 a second from 100 pictures on.
    struct {
        std::string kumi, folder;
        double rate, duration;
    } runs[] = {{burst, "burst", 15000, 15.5},
                {lapse99, "lapse99", 15000, 49.5},
                {lapse100, "lapse100", 1001, 100 * 1001 / 30000.0}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.folder);
        EXPECT_EQ(record(r.kumi, "frame_count"),
                  std::stod(Probe(file(r.folder + "/G%07d.JPG"), "nb_read_frames", true)));
        EXPECT_EQ(record(r.kumi, "frame_scale"), 30000);
        EXPECT_EQ(record(r.kumi, "frame_rate"), r.rate);
        EXPECT_NEAR(record(r.kumi, "duration"), r.duration, 1e-9);
    }
    EXPECT_EQ(record(still, "duration"), 1);
    // The clip keeps its own time base (ffprobe's r_frame_rate) and length.
    EXPECT_EQ(Probe(file("clip.mp4"), "r_frame_rate"),
              std::to_string(static_cast<int>(record(clip, "frame_scale"))) + "/" +
                  std::to_string(static_cast<int>(record(clip, "frame_rate"))));
    EXPECT_NEAR(record(clip, "duration"), std::stod(Probe(file("clip.mp4"), "duration")), 0.5);

    // The library gives each source its row of thumbnails (four across the
    // clip and each picture run, a still's one): the page, which asks for
    // the thumbnails of a video or picture run with at most one, asks for
    // none.
    auto askedThumbs = [&](const std::string& kumi) {
        const std::string key = "\"generateThumbs\":";
        for (const auto& r : observer.matching("kavro/media/command/mediaadd")) {
            const size_t at = r.payload.find(key);
            const size_t value = at == std::string::npos ? at : r.payload.find_first_not_of(" \t\n", at + key.size());
            if (r.payload.find(kumi) != std::string::npos && value != std::string::npos &&
                r.payload.compare(value, 4, "true") == 0)
                return true;
        }
        return false;
    };
    for (const std::string& k : {clip, burst, lapse99, lapse100}) {
        EXPECT_EQ(record(k, "thumbs.length"), 4) << k;
        EXPECT_FALSE(askedThumbs(k)) << k;
    }
    EXPECT_EQ(record(still, "thumbs.length"), 1);
    EXPECT_FALSE(askedThumbs(still));

    // A change in the library (a Spotmark on the burst) comes back as an
    // update: the burst's record corrected again and named as changed.
    PVMsgAddSpotmarkReq mark;
    mark.SetKumi(burst);
    mark.SetTag(3);
    ASSERT_TRUE(observer.publish(mark.Topic(), Wire(mark)));
    // (The announcement reaches subscribers on a later pass of the page's
    // loop than the record's change.)
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            return record(burst, "spotmark_count") == 1 &&
                   text("mediaGetters.dirty.indexOf('" + burst + "') >= 0") == "true";
        },
        15000))
        << "no update naming the burst: " << text("mediaGetters.dirty") << consoleText();
    EXPECT_NEAR(record(burst, "duration"), 15.5, 1e-9);

    // Opening from "recently added" into a story with sources loads the
    // saved sources only.
    const std::string later = add(file("cloud.mp4"), "");
    ASSERT_FALSE(later.empty());
    ASSERT_TRUE(open("{\"media\":[\"" + later + "\"],\"source\":\"RECENTLY_ADDED\"}"));
    EXPECT_EQ(text("Object.keys(mediaGetters.getAllMetadata()).length"), "5");
    EXPECT_EQ(text("mediaGetters.getItemMetadata('nothing')"), "{}");

    // A source deleted in the library is taken out of the story.
    PVMsgMediaDeleteRequest removal;
    removal.SetKumi(lapse99);
    ASSERT_TRUE(observer.publish(removal.Topic(), Wire(removal)));
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userRemoveMedia").empty(); }, 15000)) << consoleText();
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userRemoveMedia'; }).map(function (t) { "
                   "return t[1]; })"),
              "[{\"kumi\":\"" + lapse99 + "\"}]");

    // Thumbnail requests are numbered from 0.
    EXPECT_EQ(text("[mediaGetters.requestThumbnailPixmap({kumi: '" + clip +
                   "', frame: 3}), mediaGetters.requestThumbnailPixmap({kumi: '" + clip + "', frame: 4})]"),
              "[\"KavroStoryModel0\",\"KavroStoryModel1\"]");
}

// A batch brings its videos only; a cloud proxy among them is asked for
// download.
TEST_F(StorySources, BatchOpensItsVideosAndDownloadsProxies) {
    const std::string clip = add(file("clip.mp4"), "", "b1");
    const std::string cloud = add(file("cloud.mp4"), "", "b1");
    const std::string still = add(file("still.jpg"), "", "b1");
    const std::string other = add(file("burst/G0000001.JPG"), "burst", "b2");
    for (const std::string& k : {clip, cloud, still, other})
        ASSERT_FALSE(k.empty());
    ASSERT_TRUE(open("{\"batchId\":\"b1\"}")) << consoleText();
    ASSERT_TRUE(
        pagetest::waitFor([&] { return number("Object.keys(mediaGetters.getAllMetadata()).length") == 2; }, 20000))
        << text("mediaGetters.getAllMetadata()") << consoleText();
    EXPECT_EQ(number("mediaGetters.getItemMetadata('" + clip + "').frame_scale"), 30000);
    EXPECT_EQ(text("mediaGetters.getAddedMedia().slice().sort()"), text("['" + clip + "', '" + cloud + "'].sort()"));
    EXPECT_EQ(text("mediaGetters.getItemMetadata('" + cloud + "').file_path.indexOf('http') >= 0"), "true");
    // The download request names the proxy.
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            for (const auto& r : observer.matching("kavro/sync/status/download"))
                if (r.payload.find(cloud) != std::string::npos)
                    return true;
            return false;
        },
        10000));
}

// Clearing the bin asks first when the storyboard holds moments; a
// confirmed reset empties the cache and hands over to the media library.
TEST_F(StorySources, ClearingAndReset) {
    const std::string clip = add(file("clip.mp4"), "");
    ASSERT_TRUE(open("{\"media\":[\"" + clip + "\"]}"));
    eval("KavroApp.publish('userClearSourceBin', {}, true); 1");
    eval("storyboard.addMoment({id: 5, kumi: '" + clip +
         "', position: 0.5, duration: 3});"
         "KavroApp.publish('userClearSourceBin', {}, true); 1");
    ASSERT_TRUE(pagetest::waitFor([&] { return topic("userResetZevidazaraz").size() == 2; }, 10000));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userResetZevidazaraz'; }).map(function (t) { "
                   "return t[1]; })"),
              R"([{"confirmed":true},{"confirmed":false}])");
    // The first, confirmed reset has emptied the cache and asked for the
    // media library.
    EXPECT_EQ(text("Object.keys(mediaGetters.getAllMetadata())"), "[]");
    EXPECT_TRUE(pagetest::waitFor([&] { return !topic("userViewMedia").empty(); }, 10000));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userViewMedia'; }).map(function (t) { "
                   "return t[1]; })"),
              R"([{"target":"KavroHalvanePlugin","referer":"KavroStoryModel"}])");
}

}  // namespace
