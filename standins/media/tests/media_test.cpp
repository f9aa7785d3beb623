// The media stand-in on a real broker, fed with media that ffmpeg makes
// (clips with and without sound, JPEG stills, a numbered burst, a file that
// is no media): the records agree with ffprobe, the thumbnails open with
// djpeg, and the list, set, update, Spotmark, delete, removal and cloud
// requests change what the next answer holds. Requests and answers are the
// bus's own message classes; Python's json reads the state file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "TelemetryFiles.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;

const char kInfoTopic[] = "kavro/media/command/mediainfo";

// The path with links and "." or ".." resolved (the service keeps moved
// folders by that path).
std::string canonical(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string text = real ? real : "";
    free(real);
    return text;
}

// The file's SHA-256 as sha256sum prints it.
std::string sha256(const std::string& path) {
    return kavro::testing::run({"sha256sum", "--", path}).out.substr(0, 64);
}

struct Fixture {
    std::string name;
    std::vector<std::string> ffmpegArgs;  // the output path is appended
};

class MediaService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe(kInfoTopic));
        ASSERT_TRUE(obs.subscribe("kavro/media/command/ready"));
    }

    void start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--thumb-width", "64"};
        args.insert(args.end(), extra.begin(), extra.end());
        svc = std::make_unique<ServiceProcess>(MEDIA_SERVICE, broker.port(), args);
        ASSERT_TRUE(svc->started());
        ++readies;
        ASSERT_GE(obs.waitFor("kavro/media/command/ready", readies).size(), readies);
    }
    void stop() {
        ASSERT_TRUE(obs.publish("kavro/media/command/quit", std::string("quit", 5)));
        EXPECT_EQ(svc->waitForExit(), 0);
    }

    // Sends a request and waits for the next answer on the media topic.
    std::string ask(PVMsgBase& request) {
        const size_t before = obs.matching(kInfoTopic).size();
        EXPECT_TRUE(obs.publish(request.Topic(), Wire(request)));
        const auto got = obs.waitFor(kInfoTopic, before + 1, 20000);
        return got.size() > before ? got[before].payload : std::string();
    }
    PVMsgMediaAdded add(const std::string& path) {
        PVMsgAddMediaReq request;
        request.SetPath(path);
        PVMsgMediaAdded reply;
        EXPECT_TRUE(ReadAs(ask(request), &reply)) << path;
        return reply;
    }
    template <class Reply = PVMsgMediaInfo>
    std::vector<PVSerializableMedia> list(PVMsgMediaRequest& request) {
        Reply reply;
        EXPECT_TRUE(ReadAs(ask(request), &reply));
        return reply.Media.getVal();
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir media;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> svc;
    size_t readies = 0;
};

TEST_F(MediaService, RecordsAgreeWithFfprobeAndThumbnailsOpenWithDjpeg) {
    const std::vector<Fixture> fixtures = {
        {"clip sound.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi", "-i",
          "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest"}},
        {"silent.mov", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=3", "-c:v", "mpeg4"}},
        {"still.jpg", {"-f", "lavfi", "-i", "smptebars=size=200x150", "-frames:v", "1"}},
        {"G0010001.JPG", {"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", "-f", "image2"}},
        {"G0010002.JPG", {"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", "-f", "image2"}},
    };
    for (const auto& f : fixtures) {
        std::vector<std::string> args = f.ffmpegArgs;
        args.push_back(media.file(f.name));
        ASSERT_TRUE(kavro::testing::ffmpeg(args)) << f.name;
    }
    ASSERT_TRUE(kavro::testing::writeFile(media.file("notes.mp4"), "not a movie\n"));
    start();

    std::map<std::string, std::string> kumis;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = media.file(f.name);
        PVMsgMediaAdded reply = add(path);
        const PVSerializableMedia& m = reply.Media;
        EXPECT_EQ(reply.ReturnCode.Code(), 0);
        EXPECT_EQ(m.URL(), path);
        EXPECT_EQ(m.Kumi().size(), 36u);
        EXPECT_TRUE(kumis.emplace(m.Kumi(), f.name).second) << "kumis are new per item";
        auto v = kavro::testing::probeStream(path, "v:0");
        EXPECT_EQ(std::to_string(m.Width()), v["width"]);
        EXPECT_EQ(std::to_string(m.Height()), v["height"]);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(m.Size(), static_cast<unsigned long long>(st.st_size));
        const bool video = f.name.find(".JPG") == std::string::npos && f.name.find(".jpg") == std::string::npos;
        EXPECT_EQ(m.MediaType(), video ? "video" : "photo");
        // Camera footage is a video, a picture a still; only the exporter's
        // adds name clips.
        EXPECT_EQ(m.Subtype(), video ? "video" : "still");
        if (video) {
            auto r = kavro::testing::run(
                {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
            EXPECT_EQ(m.Duration(), static_cast<unsigned long long>(std::llround(std::stod(r.out))));
            EXPECT_EQ(std::to_string(m.FrameScale()) + "/" + std::to_string(m.FrameRate()), v["r_frame_rate"]);
        } else {
            EXPECT_EQ(m.Duration(), 0u);
            EXPECT_EQ(m.FrameScale(), 0);
        }
        EXPECT_EQ(m.SyncStatus(), MediaSyncLocal);
        EXPECT_TRUE(m.ParentKumi().empty());
        kavro::testing::DjpegImage thumb;
        ASSERT_TRUE(kavro::testing::djpeg(m.Thumbnail.getURL(), &thumb)) << m.Thumbnail.getURL();
        EXPECT_EQ(thumb.width, 64u);
        EXPECT_EQ(static_cast<int>(thumb.height), m.Thumbnail.getHeight());
        EXPECT_EQ(m.Thumbnail.getURL(),
                  home.home() + "/.local/share/com.Kavro.kavroapp/services/media/thumbnails/" + m.Kumi() + ".jpg");
        // The row of thumbnails across the source: four for a movie, one
        // for a still.
        const size_t rowLength = video ? 4 : 1;
        ASSERT_EQ(m.Thumbnails.size(), rowLength);
        for (size_t i = 0; i < rowLength; ++i) {
            kavro::testing::DjpegImage row;
            EXPECT_TRUE(kavro::testing::djpeg(m.Thumbnails[i].getURL(), &row)) << i;
            EXPECT_EQ(row.width, 64u);
        }
    }
    // A file that is no media, a missing one and a relative path are refused
    // with the path they named (a waiting add matches it); a known path is
    // answered with its record and code 1.
    for (const std::string& path : {media.file("notes.mp4"), media.file("absent.mp4"), std::string("still.jpg")}) {
        PVMsgMediaAdded reply = add(path);
        EXPECT_EQ(reply.ReturnCode.Code(), 2) << path;
        EXPECT_EQ(reply.Media.URL(), path);
        EXPECT_TRUE(reply.Media.Kumi().empty());
    }
    PVMsgMediaAdded again = add(media.file("still.jpg"));
    EXPECT_EQ(again.ReturnCode.Code(), 1);
    EXPECT_EQ(kumis[again.Media.Kumi()], "still.jpg");

    // The library survives a restart; Python's json reads the state file.
    stop();
    auto py = kavro::testing::run(
        {"python3", "-c",
         "import json,sys\nprint(sorted(m['Url'].rsplit('/',1)[1] for m in json.load(open(sys.argv[1]))['media']))",
         home.home() + "/.local/share/com.Kavro.kavroapp/services/media/state.json"});
    EXPECT_EQ(py.out, "['G0010001.JPG', 'G0010002.JPG', 'clip sound.mp4', 'silent.mov', 'still.jpg']\n") << py.err;
    start();
    PVMsgMediaRequest all;
    all.MediaFilter.SetFilterID("AllModel");
    EXPECT_EQ(list(all).size(), 5u);
    stop();
}

// A movie's record names its display matrix's turn as ffprobe's side data
// gives it (brought to 0-359: -90 is 270), which the pages turn the
// picture by; a movie without one names none, and an adder's own rotation
// stands.
TEST_F(MediaService, ARotatedClipsRecordNamesItsTurn) {
    const std::string base = media.file("upright.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-c:v", "libx264", base}));
    start();
    const struct {
        const char* rotate;  // the "rotate" metadata ffmpeg writes as a display matrix
        const char* name;
    } cases[] = {{"90", "ninety_degrees"},
                 {"180", "one_hundred_eighty_degrees"},
                 {"270", "two_hundred_seventy_degrees"},
                 {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const std::string clip = media.file(std::string("turned") + c.rotate + ".mp4");
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-i", base, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.rotate, clip}));
        // ffprobe's own reading of the matrix.
        const auto r = kavro::testing::run(
            {"python3", "-c",
             "import json,subprocess,sys\n"
             "s=json.loads(subprocess.run(['ffprobe','-v','error','-print_format','json','-show_streams',sys.argv[1]],"
             "capture_output=True).stdout)['streams'][0]\n"
             "print(sum(d.get('rotation',0) for d in s.get('side_data_list',[])) % 360)",
             clip});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(std::stoi(r.out), *c.rotate ? std::stoi(c.rotate) : 0);
        EXPECT_EQ(add(clip).Media.Rotation(), c.name);
    }
    const std::string named = media.file("named.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i", base, "-c", "copy", "-metadata:s:v:0", "rotate=90", named}));
    PVMsgAddMediaReq request;
    request.SetPath(named);
    request.setRotation("one_hundred_eighty_degrees");
    PVMsgMediaAdded reply;
    ASSERT_TRUE(ReadAs(ask(request), &reply));
    EXPECT_EQ(reply.ReturnCode.Code(), 0);
    EXPECT_EQ(reply.Media.Rotation(), "one_hundred_eighty_degrees");
    stop();
}

// The frame of the clip (decoded by ffmpeg at w x h, RGB) that an RGB
// picture of that size is closest to, by mean squared difference.
int NearestFrame(const std::string& clip, const std::string& rgb, unsigned w, unsigned h) {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("frames.rgb");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", clip, "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h),
                                        "-pix_fmt", "rgb24", "-f", "rawvideo", raw}));
    const std::string frames = kavro::testing::readFile(raw);
    const size_t size = size_t(w) * h * 3;
    int best = -1;
    double bestError = 1e300;
    for (size_t at = 0; size > 0 && rgb.size() == size && at + size <= frames.size(); at += size) {
        double error = 0;
        for (size_t i = 0; i < size; ++i) {
            const double d = double(uint8_t(frames[at + i])) - double(uint8_t(rgb[i]));
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = int(at / size);
        }
    }
    return best;
}

// A movie's row of thumbnails shows its frames at the middles of four equal
// parts (the frames ffmpeg decodes that they are closest to), and comes
// again when a page asks for it. Capture dates are the camera's: a still's
// EXIF DateTimeOriginal as exiftool reads it (before its DateTime), a
// movie's creation time as ffprobe reads it, else the first GPS time of its
// camera telemetry track; the file's time without them.
TEST_F(MediaService, ThumbnailsLieAcrossTheClipAndDatesAreTheCamerasOwn) {
    namespace kt = kavro::testing;
    const std::string ride = media.file("ride.mp4"), plain = media.file("plain.mp4");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "gradients=s=320x240:r=25:d=4:speed=0.05", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", "-qp", "10", "-metadata", "creation_time=2017-03-02T08:09:10Z", ride}));
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", plain}));
    const std::string taken = media.file("taken.jpg"), copied = media.file("copied.jpg");
    for (const std::string& still : {taken, copied}) {
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", still}));
    }
    ASSERT_EQ(kt::run({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2016:05:04 10:00:00",
                       "-ModifyDate=2019:01:01 00:00:00", taken})
                  .exitCode,
              0);
    // A camera clip without a creation time whose telemetry track's second
    // sample holds the first GPS fix (a device, its stream, the stamp).
    using Kinetra::testing::Container;
    using Kinetra::testing::Record;
    const std::string gpsTime = "160504100000.500";
    const auto telemetry = Kinetra::testing::MakeTelemetryFile(
        Kinetra::testing::Producer::FfmpegMov, media.file("gps.mov"),
        {Container("DEVC", Container("STRM", Record("ACCL", 's', 6, 1, std::string(6, '\1')))),
         Container("DEVC", Container("STRM", Record("GPSU", 'U', 16, 1, gpsTime)))});
    ASSERT_FALSE(telemetry.path.empty());
    // A stamp record that claims more than its sample holds is not read.
    const auto damaged =
        Kinetra::testing::MakeTelemetryFile(Kinetra::testing::Producer::FfmpegMov, media.file("damaged.mov"),
                                            {Container("DEVC", Record("GPSU", 'U', 16, 200, gpsTime))});
    ASSERT_FALSE(damaged.path.empty());
    for (const std::string& file : {plain, copied, telemetry.path, damaged.path}) {
        ASSERT_EQ(kt::run({"touch", "-d", "2021-07-08 09:10:11 UTC", file}).exitCode, 0);
    }
    start();

    const PVSerializableMedia clip = add(ride).Media;
    ASSERT_EQ(clip.Thumbnails.size(), 4u);
    const int frames = 100;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        kt::DjpegImage thumb;
        ASSERT_TRUE(kt::djpeg(clip.Thumbnails[i].getURL(), &thumb));
        EXPECT_NEAR(NearestFrame(ride, thumb.samples, thumb.width, thumb.height), frames * (2 * i + 1) / 8.0, 3);
    }
    // The page asks for the thumbnails again (its row had too few).
    for (size_t i = 0; i < clip.Thumbnails.size(); ++i) {
        ASSERT_EQ(::unlink(clip.Thumbnails[i].getURL().c_str()), 0);
    }
    PVMsgUpdateMediaReq again;
    again.kumi.setVal(clip.Kumi());
    again.generateThumbs.setVal(true);
    PVMsgMediaUpdated updated;
    ASSERT_TRUE(ReadAs(ask(again), &updated));
    ASSERT_EQ(updated.Media.size(), 1u);
    ASSERT_EQ(updated.Media[0].Thumbnails.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        kt::DjpegImage thumb;
        EXPECT_TRUE(kt::djpeg(updated.Media[0].Thumbnails[i].getURL(), &thumb)) << i;
    }

    const auto exif = kt::run({"exiftool", "-s3", "-d", "%Y-%m-%dT%H:%M:%SZ", "-DateTimeOriginal", taken});
    ASSERT_EQ(exif.exitCode, 0);
    EXPECT_EQ(add(taken).Media.CreationDate() + "\n", exif.out);
    const auto probed =
        kt::run({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time", "-of", "csv=p=0", ride});
    EXPECT_EQ(clip.CreationDate(), probed.out.substr(0, 19) + "Z");
    EXPECT_EQ(clip.CreationDate(), "2017-03-02T08:09:10Z");
    const auto noCreation =
        kt::run({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time:stream_tags=creation_time",
                 "-of", "csv=p=0", telemetry.path});
    ASSERT_EQ(noCreation.exitCode, 0);
    EXPECT_EQ(noCreation.out.find_first_of("0123456789"), std::string::npos) << noCreation.out;
    EXPECT_EQ(add(telemetry.path).Media.CreationDate(), "2016-05-04T10:00:00Z");
    EXPECT_EQ(add(damaged.path).Media.CreationDate(), "2021-07-08T09:10:11Z");
    // Without the camera's date: the file's.
    EXPECT_EQ(add(copied).Media.CreationDate(), "2021-07-08T09:10:11Z");
    EXPECT_EQ(add(plain).Media.CreationDate(), "2021-07-08T09:10:11Z");
    stop();
}

// A camera clip's GPS fixes give its record the bounds of its track (what
// the player takes as "the clip has telemetry"), over the stream's divisors,
// across samples, without the 0, 0 of a camera that has no fix yet; a clip
// without fixes has none.
TEST_F(MediaService, AClipsGpsFixesGiveItsRecordTheTracksBounds) {
    using Kinetra::testing::BigEndian;
    using Kinetra::testing::Container;
    using Kinetra::testing::Record;
    const auto fixes = [](std::vector<std::pair<int32_t, int32_t>> points) {
        std::string bytes;
        for (const auto& p : points) {
            for (const int32_t v : {p.first, p.second, 100000, 1000, 1000}) {
                bytes += BigEndian(static_cast<uint32_t>(v), 4);
            }
        }
        return Container("DEVC",
                         Container("STRM", Record("SCAL", 'l', 4, 5,
                                                  BigEndian(1000000, 4) + BigEndian(10000000, 4) + BigEndian(10, 4) +
                                                      BigEndian(1000, 4) + BigEndian(100, 4)) +
                                               Record("GPS5", 'l', 20, static_cast<uint16_t>(points.size()), bytes)));
    };
    const auto ride = Kinetra::testing::MakeTelemetryFile(
        Kinetra::testing::Producer::FfmpegMov, media.file("ride.mov"),
        {fixes({{0, 0}, {47123456, -1221234567}}), fixes({{47000001, -1220000000}, {47200000, -1225000000}})});
    ASSERT_FALSE(ride.path.empty());
    const auto still = Kinetra::testing::MakeTelemetryFile(Kinetra::testing::Producer::FfmpegMov,
                                                           media.file("nofix.mov"), {fixes({{0, 0}})});
    ASSERT_FALSE(still.path.empty());
    start();
    const PVSerializableMedia clip = add(ride.path).Media;
    EXPECT_EQ(clip.LatMin(), "47.0000010");
    EXPECT_EQ(clip.LatMax(), "47.2000000");
    EXPECT_EQ(clip.LonMin(), "-122.5000000");
    EXPECT_EQ(clip.LonMax(), "-122.0000000");
    const PVSerializableMedia none = add(still.path).Media;
    EXPECT_EQ(none.LatMin(), "");
    EXPECT_EQ(none.LonMax(), "");
    stop();
}

// Filters, sets, updates, Spotmark tags, date changes, deletes, removals and
// folder removals, each seen in the next answer.
TEST_F(MediaService, RequestsChangeTheNextAnswer) {
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", media.file("a.mp4")}));
    mkdir(media.file("sub").c_str(), 0755);
    for (const char* name : {"b.jpg", "sub/c.jpg"}) {
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", media.file(name)}));
    }
    start();
    const std::string a = add(media.file("a.mp4")).Media.Kumi();
    const std::string b = add(media.file("b.jpg")).Media.Kumi();
    const std::string c = add(media.file("sub/c.jpg")).Media.Kumi();

    auto kumisOf = [](const std::vector<PVSerializableMedia>& list) {
        std::vector<std::string> k;
        for (const auto& m : list)
            k.push_back(m.Kumi());
        return k;
    };
    PVMsgMediaRequest photos;
    photos.MediaFilter.SetType("photo");
    photos.MediaFilter.SetFilterID("PhotoModel");
    {
        PVMsgMediaInfo reply;
        ASSERT_TRUE(ReadAs(ask(photos), &reply));
        EXPECT_EQ(reply.requestid.getVal(), "PhotoModel");
        EXPECT_EQ(kumisOf(reply.Media.getVal()), (std::vector<std::string>{b, c}));
    }
    // Footage added without a subtype is a video, not a clip.
    PVMsgRecentMediaRequest recentClips;
    recentClips.MediaFilter.SetSubtype("clip,edit");
    EXPECT_TRUE(list<PVMsgRecentlyAddedInfo>(recentClips).empty());
    PVMsgRecentMediaRequest recentVideos;
    recentVideos.MediaFilter.SetSubtype("video");
    EXPECT_EQ(kumisOf(list<PVMsgRecentlyAddedInfo>(recentVideos)), std::vector<std::string>{a});
    PVMsgExportMediaRequest exports;
    exports.MediaFilter.SetSubtype("export,edit");
    EXPECT_TRUE(list<PVMsgExportedMediaInfo>(exports).empty());
    {
        PVMsgMediaSetRequest set;
        set.requestid.setVal("SetModel");
        for (const std::string& k : {c, std::string("no-such-kumi"), a})
            set.mediaList.push_back(k);
        PVMsgMediaSet reply;
        ASSERT_TRUE(ReadAs(ask(set), &reply));
        EXPECT_EQ(reply.requestid.getVal(), "SetModel");
        EXPECT_EQ(kumisOf(reply.Media.getVal()), (std::vector<std::string>{c, a}));
    }
    {
        PVMsgUpdateMediaReq update;
        update.kumi.setVal(a);
        update.setTitle("Ride ü");
        update.telemetry.setVal("{\"gps\":1}");
        PVMsgMediaUpdated reply;
        ASSERT_TRUE(ReadAs(ask(update), &reply));
        ASSERT_EQ(reply.Media.size(), 1u);
        EXPECT_EQ(reply.Media[0].Title(), "Ride ü");
        EXPECT_EQ(reply.Media[0].TelemetryMetadata(), "{\"gps\":1}");
        EXPECT_FALSE(reply.UpdateReason.isSet());
    }
    {
        PVMsgAddSpotmarkReq mark;
        mark.SetKumi(a);
        mark.SetTag(1500);
        PVMsgMediaUpdated reply;
        ASSERT_TRUE(ReadAs(ask(mark), &reply));
        EXPECT_EQ(reply.Media[0].SpotmarkCount(), 1);
        PVMsgMediaRequest spotmarked;
        spotmarked.MediaFilter.SetSpotmarks(true);
        EXPECT_EQ(kumisOf(list(spotmarked)), std::vector<std::string>{a});
        PVMsgDeleteSpotmarkReq unmark;
        unmark.SetKumi(a);
        unmark.SetTag(1500);
        PVMsgMediaUpdated unmarked;  // a list reads by appending: a fresh reply
        ASSERT_TRUE(ReadAs(ask(unmark), &unmarked));
        EXPECT_EQ(unmarked.Media[0].SpotmarkCount(), 0);
    }
    {
        PVMsgChangeMediaDateTime change;
        change.MediaDateTime.setDateTime("2020-01-02T03:04:05Z");
        change.MediaDateTime.ChangeKUMIs.push_back(b);
        PVMsgMediaUpdated reply;
        ASSERT_TRUE(ReadAs(ask(change), &reply));
        EXPECT_EQ(reply.Media[0].CreationDate(), "2020-01-02T03:04:05Z");
    }
    {
        PVMsgMediaDeleteRequest del;
        del.SetKumi(b);
        del.forceWebDelete.setVal(true);
        struct stat st {};
        // A trash that cannot be made (a file in its place): the file and
        // its record stay, and the reply says so.
        const std::string trash = home.home() + "/.local/share/Trash";
        ASSERT_TRUE(kavro::testing::writeFile(trash, "not a folder"));
        PVMsgMediaDeleted refused;
        ASSERT_TRUE(ReadAs(ask(del), &refused));
        EXPECT_EQ(refused.ReturnCode.Code(), 5);
        EXPECT_EQ(refused.Media.Kumi(), b);
        EXPECT_EQ(stat(media.file("b.jpg").c_str(), &st), 0);
        EXPECT_EQ(kumisOf(list(photos)).size(), 2u) << "the record stays";
        ASSERT_EQ(unlink(trash.c_str()), 0);
        const std::string bytes = kavro::testing::readFile(media.file("b.jpg"));
        ASSERT_FALSE(bytes.empty());

        PVMsgMediaDeleted reply;
        ASSERT_TRUE(ReadAs(ask(del), &reply));
        EXPECT_EQ(reply.Media.Kumi(), b);
        EXPECT_TRUE(reply.forceWebDelete.getVal());
        EXPECT_EQ(reply.ReturnCode.Code(), 0);
        EXPECT_NE(stat(media.file("b.jpg").c_str(), &st), 0) << "the file leaves its folder";
        EXPECT_EQ(kavro::testing::readFile(trash + "/files/b.jpg"), bytes) << "for the user's trash";
        EXPECT_NE(kavro::testing::readFile(trash + "/info/b.jpg.trashinfo").find("Path=" + media.file("b.jpg")),
                  std::string::npos);
        EXPECT_NE(stat(reply.Media.Thumbnail.getURL().c_str(), &st), 0) << "its thumbnail goes";
        PVMsgMediaDeleted again;
        ASSERT_TRUE(ReadAs(ask(del), &again));
        EXPECT_EQ(again.ReturnCode.Code(), 3);
    }
    {
        PVMsgFolderContentsRemoveFromLibrary folder;
        folder.SetFolderPath(media.file("sub"));
        PVMsgMediaRemoved reply;
        ASSERT_TRUE(ReadAs(ask(folder), &reply));
        EXPECT_EQ(reply.Media.Kumi(), c);
    }
    PVMsgMediaRequest all;
    EXPECT_EQ(kumisOf(list(all)), std::vector<std::string>{a});
    stop();
}

// The test switches: a cloud proxy gets a cloud address, a fresh one on
// request, and its local file back when a sync status without the proxy bit
// arrives; "duplicated" and "unavailable" set the state.
// The folder requests: contents answered on the request's reply topic, a
// drive going away marking its media unavailable, and a moved library
// folder moving the records' locations.
TEST_F(MediaService, FolderDriveAndMoveRequests) {
    ASSERT_EQ(mkdir(media.file("card").c_str(), 0755), 0);
    for (const char* name : {"card/a.jpg", "b.jpg"}) {
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", media.file(name)}));
    }
    start();
    const std::string a = add(media.file("card/a.jpg")).Media.Kumi();
    add(media.file("b.jpg"));
    ASSERT_TRUE(obs.subscribe("test/reply/#"));

    PVMsgFolderContentsReq contents;
    contents.SetFolderPath(media.file("card"));
    contents.SetReplyTopic("test/reply/contents");
    ASSERT_TRUE(obs.publish(contents.Topic(), Wire(contents)));
    const auto listed = obs.waitFor("test/reply/contents", 1);
    ASSERT_EQ(listed.size(), 1u);
    PVMsgFolderContentsResponseInfo inFolder;
    ASSERT_TRUE(ReadAs(listed[0].payload, &inFolder));
    ASSERT_EQ(inFolder.Media.size(), 1u);
    EXPECT_EQ(inFolder.Media[0].Kumi(), a);

    PVMsgSetMediaDriveStatus drive;
    drive.SetDrivePath(media.file("card"));
    drive.SetAvailable(false);
    PVMsgMediaUpdated away;
    ASSERT_TRUE(ReadAs(ask(drive), &away));
    ASSERT_EQ(away.Media.size(), 1u);
    EXPECT_EQ(away.Media[0].State(), MediaStateUnavailable);

    // The user moved the card's folder: the record follows its file.
    const std::string elsewhere = canonical(media.file("")) + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(rename(media.file("card").c_str(), (elsewhere + "/card").c_str()), 0);
    PVMsgMoveLibraryFolder move;
    move.SetOriginalFolderPath(media.file("card"));
    move.SetNewFolderPath(elsewhere + "/card/");
    move.SetReplyTopic("test/reply/move");
    PVMsgMediaUpdated moved;
    ASSERT_TRUE(ReadAs(ask(move), &moved));
    ASSERT_EQ(moved.Media.size(), 1u);
    EXPECT_EQ(moved.Media[0].URL(), elsewhere + "/card/a.jpg");
    EXPECT_EQ(moved.Media[0].Folder(), elsewhere + "/card");
    ASSERT_EQ(obs.waitFor("test/reply/move", 1).size(), 1u);
    PVMsgMoveFolderResponseInfo done;
    ASSERT_TRUE(ReadAs(obs.matching("test/reply/move")[0].payload, &done));
    EXPECT_EQ(done.ReturnCode.Code(), 0);
    stop();
}

// Moves and deletes sent on the bus reach no file the library did not
// index: a move of a file's own path, a move to a folder that is no folder,
// not by its canonical path, inside the old one or without the library's
// files, and a delete of a record whose file was replaced by a link or by
// other bytes all leave the user's key file (in the temporary home) as it
// was. The user's own move and delete still work.
TEST_F(MediaService, MovesAndDeletesTrashNoFileTheLibraryDidNotIndex) {
    const std::string root = canonical(media.file(""));
    const std::string lib = root + "/lib";
    ASSERT_EQ(mkdir(lib.c_str(), 0755), 0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", lib + "/" + name}));
    }
    const std::string ssh = home.home() + "/.ssh";
    ASSERT_EQ(mkdir(ssh.c_str(), 0700), 0);
    const std::string key = ssh + "/id_test";
    ASSERT_TRUE(kavro::testing::writeFile(key, "-----BEGIN PRIVATE KEY-----\nsecret\n"));
    // A file of a name the library knows, in a folder of the user's.
    ASSERT_TRUE(kavro::testing::writeFile(ssh + "/a.jpg", kavro::testing::readFile(key)));
    ASSERT_EQ(symlink(ssh.c_str(), (root + "/link-to-ssh").c_str()), 0);
    const std::string keySum = sha256(key);
    ASSERT_EQ(keySum.size(), 64u);
    start();
    const std::string a = add(lib + "/a.jpg").Media.Kumi();
    const std::string b = add(lib + "/b.jpg").Media.Kumi();
    const std::string c = add(lib + "/c.jpg").Media.Kumi();
    ASSERT_TRUE(obs.subscribe("test/reply/#"));

    size_t replies = 0;
    const auto moveFolder = [&](const std::string& from, const std::string& to) {
        PVMsgMoveLibraryFolder move;
        move.SetOriginalFolderPath(from);
        move.SetNewFolderPath(to);
        move.SetReplyTopic("test/reply/move");
        EXPECT_TRUE(obs.publish(move.Topic(), Wire(move)));
        const auto got = obs.waitFor("test/reply/move", ++replies, 20000);
        PVMsgMoveFolderResponseInfo reply;
        EXPECT_TRUE(got.size() == replies && ReadAs(got.back().payload, &reply));
        return reply.ReturnCode.Code();
    };
    const auto pathOf = [&](const std::string& kumi) {
        PVMsgMediaInfoReq one;
        one.SetKumi(kumi);
        PVMsgMediaInfo reply;
        EXPECT_TRUE(ReadAs(ask(one), &reply));
        return reply.Media.size() == 1 ? reply.Media[0].URL() : std::string();
    };
    const auto remove = [&](const std::string& kumi) {
        PVMsgMediaDeleteRequest del;
        del.SetKumi(kumi);
        PVMsgMediaDeleted reply;
        EXPECT_TRUE(ReadAs(ask(del), &reply));
        return reply.ReturnCode.Code();
    };

    const struct {
        const char* what;
        std::string from, to;
        int code;
    } refused[] = {
        {"a file's own path", lib + "/a.jpg", key, 3},
        {"a file's own path to a folder", lib + "/a.jpg", ssh, 3},
        {"a folder without the library's files", lib, ssh, 6},
        {"a link to that folder", lib, root + "/link-to-ssh", 6},
        {"a way through ..", lib, ssh + "/../.ssh", 6},
        {"a file", lib, key, 6},
        {"a folder inside the old one", root, lib, 6},
        {"no folder of the library", ssh, lib, 3},
        {"relative folders", "lib", ".ssh", 3},
    };
    for (const auto& m : refused) {
        SCOPED_TRACE(m.what);
        EXPECT_EQ(moveFolder(m.from, m.to), m.code);
        EXPECT_EQ(pathOf(a), lib + "/a.jpg");
    }

    // The user moves the folder: the records follow their files.
    const std::string moved = root + "/moved";
    ASSERT_EQ(mkdir(moved.c_str(), 0755), 0);
    ASSERT_EQ(rename(lib.c_str(), (moved + "/lib").c_str()), 0);
    {
        PVMsgMoveLibraryFolder move;
        move.SetOriginalFolderPath(lib);
        move.SetNewFolderPath(moved + "/lib");
        move.SetReplyTopic("test/reply/move");
        PVMsgMediaUpdated updated;
        ASSERT_TRUE(ReadAs(ask(move), &updated));
        EXPECT_EQ(updated.Media.size(), 3u);
        const auto got = obs.waitFor("test/reply/move", ++replies, 20000);
        PVMsgMoveFolderResponseInfo reply;
        ASSERT_TRUE(got.size() == replies && ReadAs(got.back().payload, &reply));
        EXPECT_EQ(reply.ReturnCode.Code(), 0);
    }
    const std::pair<std::string, std::string> files[] = {{a, "a.jpg"}, {b, "b.jpg"}, {c, "c.jpg"}};
    for (const auto& [kumi, name] : files) {
        EXPECT_EQ(pathOf(kumi), moved + "/lib/" + name);
    }
    // And deletes a picture: it goes to the trash.
    const std::string trash = home.home() + "/.local/share/Trash/files";
    const std::string pictureSum = sha256(moved + "/lib/a.jpg");
    EXPECT_EQ(remove(a), 0);
    EXPECT_EQ(sha256(trash + "/a.jpg"), pictureSum);
    // Pictures replaced by a link to the key and by a copy of it: their
    // records go, the key and the copy stay where they are.
    ASSERT_EQ(unlink((moved + "/lib/b.jpg").c_str()), 0);
    ASSERT_EQ(symlink(key.c_str(), (moved + "/lib/b.jpg").c_str()), 0);
    ASSERT_TRUE(kavro::testing::writeFile(moved + "/lib/c.jpg", kavro::testing::readFile(key)));
    EXPECT_EQ(remove(b), 0);
    EXPECT_EQ(remove(c), 0);
    EXPECT_EQ(pathOf(b), "");
    EXPECT_EQ(canonical(moved + "/lib/b.jpg"), canonical(key));
    EXPECT_EQ(sha256(moved + "/lib/c.jpg"), keySum);

    EXPECT_EQ(sha256(key), keySum);
    EXPECT_EQ(sha256(ssh + "/a.jpg"), keySum);
    EXPECT_EQ(kavro::testing::run({"ls", "-A", trash}).out, "a.jpg\n");
    stop();
}

TEST_F(MediaService, TestSwitchesMarkRecords) {
    for (const char* name : {"cloud.jpg", "dup.jpg", "gone.jpg"}) {
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", media.file(name)}));
    }
    start({"--cloud-proxy", "cloud.jpg", "--duplicated=dup.jpg", "--unavailable", "gone.jpg"});
    const PVSerializableMedia cloud = add(media.file("cloud.jpg")).Media;
    EXPECT_TRUE(cloud.isProxy());
    EXPECT_FALSE(cloud.isLocal());
    EXPECT_EQ(cloud.URL().rfind("https://", 0), 0u) << cloud.URL();
    EXPECT_EQ(add(media.file("dup.jpg")).Media.State(), MediaStateDuplicated);
    EXPECT_EQ(add(media.file("gone.jpg")).Media.State(), MediaStateUnavailable);

    PVMsgUpdateCloudMediaURLReq fresh;
    fresh.kumi.setVal(cloud.Kumi());
    fresh.SetPriority(1);
    PVMsgMediaUpdated reply;
    ASSERT_TRUE(ReadAs(ask(fresh), &reply));
    ASSERT_EQ(reply.Media.size(), 1u);
    EXPECT_NE(reply.Media[0].URL(), cloud.URL());
    EXPECT_EQ(reply.Media[0].URL().rfind("https://", 0), 0u);

    PVMsgUpdateMediaReq home;
    home.kumi.setVal(cloud.Kumi());
    home.SetSyncStatus(MediaSyncLocal | MediaSyncUploaded);
    PVMsgMediaUpdated homeReply;
    ASSERT_TRUE(ReadAs(ask(home), &homeReply));
    ASSERT_EQ(homeReply.Media.size(), 1u);
    EXPECT_EQ(homeReply.Media[0].URL(), media.file("cloud.jpg"));
    EXPECT_TRUE(homeReply.Media[0].isLocal());
    EXPECT_FALSE(homeReply.Media[0].isProxy());
    stop();
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Files whose names are not UTF-8 (bytes 0xff 0xfe), one of them a cloud
// proxy that keeps its file among its other addresses: Python's json reads
// the state file and finds each name's bytes beside a readable form; after a
// restart the items are listed with the same path bytes. A state file that
// holds such a name raw, as it was written before, still loads.
TEST_F(MediaService, NamesThatAreNotUtf8KeepTheirBytesInTheStateFile) {
    const std::string still = std::string("still \xff\xfe.jpg");
    const std::string cloud = std::string("cloud \xff\xfe.jpg");
    for (const std::string& name : {still, cloud}) {
        // ffmpeg writes under a plain name; the test gives it its own.
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", media.file("made.jpg")}));
        ASSERT_EQ(rename(media.file("made.jpg").c_str(), media.file(name).c_str()), 0);
    }
    start({"--cloud-proxy", cloud});
    const PVSerializableMedia added = add(media.file(still)).Media;
    EXPECT_EQ(added.URL(), media.file(still));
    const PVSerializableMedia proxy = add(media.file(cloud)).Media;
    ASSERT_EQ(proxy.AlternateURLS.size(), 1u);
    EXPECT_EQ(proxy.AlternateURLS[0], media.file(cloud));
    stop();

    // Every text of the file that is not UTF-8, as hex, and its readable form.
    const std::string state = home.home() + "/.local/share/com.Kavro.kavroapp/services/media/state.json";
    const auto py = kavro::testing::run(
        {"python3", "-c",
         "import base64, json, sys\n"
         "found = []\n"
         "def walk(v):\n"
         "    if isinstance(v, dict) and set(v) == {'base64', 'text'}:\n"
         "        found.append(base64.b64decode(v['base64']).hex() + ' ' + v['text'].encode().hex())\n"
         "    elif isinstance(v, dict): [walk(x) for x in v.values()]\n"
         "    elif isinstance(v, list): [walk(x) for x in v]\n"
         "walk(json.load(open(sys.argv[1], encoding='utf-8')))\n"
         "print('\\n'.join(sorted(found)))\n",
         state});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    const auto shown = [&](const std::string& name) {
        std::string text = media.file(name);
        return text.replace(text.find('\xff'), 2, "\xEF\xBF\xBD\xEF\xBF\xBD");
    };
    // The cloud address names the file too.
    std::vector<std::string> expected = {hexOf(media.file(still)) + " " + hexOf(shown(still)),
                                         hexOf(media.file(cloud)) + " " + hexOf(shown(cloud))};
    std::string cloudAddress = proxy.URL();
    std::string cloudShown = cloudAddress;
    cloudShown.replace(cloudShown.find('\xff'), 2, "\xEF\xBF\xBD\xEF\xBF\xBD");
    expected.push_back(hexOf(cloudAddress) + " " + hexOf(cloudShown));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(py.out, expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");

    const auto listed = [&] {
        PVMsgMediaRequest all;
        all.MediaFilter.SetFilterID("AllModel");
        std::map<std::string, std::string> paths;  // kumi -> local path
        for (const auto& m : list(all)) {
            paths[m.Kumi()] = m.isProxy() && m.AlternateURLS.size() > 0 ? m.AlternateURLS[0] : m.URL();
        }
        return paths;
    };
    const std::map<std::string, std::string> before = {{added.Kumi(), media.file(still)},
                                                       {proxy.Kumi(), media.file(cloud)}};
    start();
    EXPECT_EQ(listed(), before);
    stop();

    // The earlier form: the names' bytes raw in the file.
    const auto raw = kavro::testing::run({"python3", "-c",
                                          "import base64, json, sys\n"
                                          "texts = []\n"
                                          "def plain(v):\n"
                                          "    if isinstance(v, dict) and set(v) == {'base64', 'text'}:\n"
                                          "        texts.append(base64.b64decode(v['base64']))\n"
                                          "        return '@%d@' % (len(texts) - 1)\n"
                                          "    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}\n"
                                          "    if isinstance(v, list): return [plain(x) for x in v]\n"
                                          "    return v\n"
                                          "out = json.dumps(plain(json.load(open(sys.argv[1])))).encode()\n"
                                          "for i, t in enumerate(texts): out = out.replace(b'@%d@' % i, t)\n"
                                          "open(sys.argv[1], 'wb').write(out)\n",
                                          state});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    ASSERT_NE(kavro::testing::readFile(state).find(media.file(still)), std::string::npos);
    start();
    EXPECT_EQ(listed(), before);
    stop();
}

// The log lines of the service's logs (under the temporary HOME) that hold
// text.
size_t logLinesWith(const std::string& home, const std::string& text) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.is_regular_file() && entry.path().extension() == ".log") {
            std::istringstream lines(kavro::testing::readFile(entry.path().string()));
            for (std::string line; std::getline(lines, line);) {
                count += line.find(text) != std::string::npos;
            }
        }
    }
    return count;
}

// A state file cut short, then one of random bytes. Each is kept aside
// ("state.json.damaged-<time>", its bytes unchanged) and the log says so.
// The records before the cut come back at once with their kumis, those of a
// library made when kumis were random; a file added again keeps its kumi
// where the damaged file still gave it, and otherwise gets the one its path
// and size give, which its first add gave it too.
TEST_F(MediaService, ADamagedStateFileIsKeptAsideAndTheLibraryKeepsItsKumis) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string size = std::to_string(48 + 16 * i) + "x" + std::to_string(32 + 8 * i);
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=" + size, "-frames:v", "1", media.file(names[i])}));
    }
    start();
    std::vector<std::string> kumis;
    for (const std::string& name : names) {
        kumis.push_back(add(media.file(name)).Media.Kumi());
    }
    stop();

    const std::string folder = home.home() + "/.local/share/com.Kavro.kavroapp/services/media";
    const std::string state = folder + "/state.json";
    // Random kumis, one record a line, in the order of the names; the file
    // is cut inside the third record.
    const auto legacy =
        kavro::testing::run({"python3", "-c",
                             "import json, sys, uuid\n"
                             "media = sorted(json.load(open(sys.argv[1]))['media'], key=lambda m: m['Url'])\n"
                             "for m in media: m['Kumi'] = str(uuid.uuid4()).upper(); print(m['Kumi'])\n"
                             "lines = [json.dumps(m) for m in media]\n"
                             "text = '{\"media\": [\\n' + ',\\n'.join(lines) + '\\n]}\\n'\n"
                             "cut = len(lines[0]) + len(lines[1]) + len(lines[2]) // 2 + 20\n"
                             "open(sys.argv[1], 'w').write(text[:cut])\n",
                             state});
    ASSERT_EQ(legacy.exitCode, 0) << legacy.err;
    std::istringstream legacyLines(legacy.out);
    std::vector<std::string> legacyKumis(names.size());
    for (auto& kumi : legacyKumis) {
        ASSERT_TRUE(std::getline(legacyLines, kumi));
    }
    const std::string cut = kavro::testing::readFile(state);

    const auto listed = [&] {
        PVMsgMediaRequest all;
        all.MediaFilter.SetFilterID("AllModel");
        std::map<std::string, std::string> byPath;  // path -> kumi
        for (const auto& m : list(all)) {
            byPath[m.URL()] = m.Kumi();
        }
        return byPath;
    };
    const auto damagedFiles = [&] {
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("state.json.damaged-", 0) == 0) {
                kept.push_back(kavro::testing::readFile(entry.path().string()));
            }
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    const auto addAll = [&] {
        std::vector<std::pair<int, std::string>> codes;
        for (const std::string& name : names) {
            const PVMsgMediaAdded reply = add(media.file(name));
            codes.emplace_back(reply.ReturnCode.Code(), reply.Media.Kumi());
        }
        return codes;
    };

    start();
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{media.file(names[0]), legacyKumis[0]},
                                                            {media.file(names[1]), legacyKumis[1]}}));
    EXPECT_EQ(addAll(), (std::vector<std::pair<int, std::string>>{
                            {1, legacyKumis[0]}, {1, legacyKumis[1]}, {0, kumis[2]}, {0, kumis[3]}, {0, kumis[4]}}));
    stop();
    EXPECT_EQ(damagedFiles(), std::vector<std::string>{cut});
    EXPECT_EQ(logLinesWith(home.home(), "state file could not be read; kept as " + folder + "/state.json.damaged-"),
              1u);
    const auto py = kavro::testing::run(
        {"python3", "-c", "import json, sys\nprint(len(json.load(open(sys.argv[1]))['media']))\n", state});
    EXPECT_EQ(py.out, "5\n") << py.err;

    std::mt19937 random(199);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    ASSERT_TRUE(kavro::testing::writeFile(state, noise));
    start();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(addAll(), (std::vector<std::pair<int, std::string>>{
                            {0, kumis[0]}, {0, kumis[1]}, {0, kumis[2]}, {0, kumis[3]}, {0, kumis[4]}}));
    stop();
    std::vector<std::string> both = {cut, noise};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(damagedFiles(), both);
    EXPECT_EQ(logLinesWith(home.home(), "state file could not be read; kept as"), 2u);
}

}  // namespace
