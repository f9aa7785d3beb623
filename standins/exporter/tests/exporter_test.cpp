// The stand-in exporter worker on a real broker, driven by a plain
// libmosquitto client with hand-written texts: its statuses and progress
// (read by Python's json), what stays retained, the files it writes (read by
// ffprobe), pause, resume and cancel, its answers to work it cannot use, and
// its test switches.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::testing::ServiceProcess;
using workertest::ExportRequest;
using workertest::jobTopic;

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string withNul(const std::string& text) {
    return text + std::string(1, '\0');
}

// One status or progress report as Python's json reads it.
struct Report {
    bool progress = false;
    int status = -1;
    double numerator = 0, denominator = 0;
};

class ExporterService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new kavro::testing::TempDir;
        ASSERT_TRUE(workertest::makeClip(clips->file("short.mp4"), 1280, 720, 6));
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(peer.subscribe("kavro/exporter_worker/#"));
    }
    void TearDown() override {
        if (service != nullptr && service->running()) {
            service->hangUp();
            EXPECT_EQ(service->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
        }
    }
    void start(const std::vector<std::string>& args = {}) {
        service = std::make_unique<ServiceProcess>(EXPORTER_SERVICE, broker.port(), args);
        ASSERT_TRUE(service->started());
        ASSERT_TRUE(workertest::workerPresent(peer));
    }
    // The plug-in's side, as hand-written texts: the dispatch and the work,
    // retained.
    void startJob(const std::string& id, const std::string& description) {
        ASSERT_TRUE(peer.publish("kavro/jobDispatcher/command/dispatch",
                                 withNul(R"({"msgGUID":"Worker::PVMsgJobDispatch","sender":"player",)"
                                         R"("component":"exporter_worker","jobId":")" +
                                         id + R"(","priority":100})")));
        ASSERT_TRUE(peer.publish(
            jobTopic(id, "command/doWork"),
            withNul(R"({"msgGUID":"Worker::PVMsgDoWork","sender":"player","payload":)" + jsonString(description) + "}"),
            2, true));
    }
    void command(const std::string& id, const std::string& name, bool retain = false) {
        ASSERT_TRUE(peer.publish(jobTopic(id, "command/" + name),
                                 withNul(R"({"msgGUID":"Worker::PVMsg)" +
                                         std::string(name == "cancel"  ? "Cancel"
                                                     : name == "pause" ? "Pause"
                                                                       : "Resume") +
                                         R"(Work","sender":"player"})"),
                                 2, retain));
    }
    // The reports of the job so far, read by Python.
    std::vector<Report> reports(const std::string& id) {
        const auto got = peer.matching(jobTopic(id, "status/+"));
        std::vector<std::string> texts;
        for (const auto& r : got) {
            texts.push_back(r.payload);
        }
        const auto pairs = msgtest::jsonPairsEach(texts);
        EXPECT_EQ(pairs.size(), got.size());
        std::vector<Report> out;
        for (size_t i = 0; i < got.size() && i < pairs.size(); ++i) {
            Report r;
            r.progress = got[i].topic == jobTopic(id, "status/progress");
            cJSON* root = cJSON_Parse(got[i].payload.c_str());
            if (r.progress) {
                const cJSON* p = cJSON_GetObjectItem(root, "progress");
                r.numerator = cJSON_GetObjectItem(p, "numerator")->valuedouble;
                r.denominator = cJSON_GetObjectItem(p, "denominator")->valuedouble;
                EXPECT_EQ(pairs[i].find(R"([["msgGUID","Worker::PVMsgProgressStatus"],["sender","exporter_worker"],)"
                                        R"(["progress",[["numerator",)"),
                          0u)
                    << pairs[i];
            } else {
                r.status = cJSON_GetObjectItem(root, "jobStatus")->valueint;
                EXPECT_EQ(pairs[i], R"([["msgGUID","Worker::PVMsgJobStatus"],["sender","exporter_worker"],)"
                                    R"(["jobStatus",)" +
                                        std::to_string(r.status) + "]]");
            }
            cJSON_Delete(root);
            out.push_back(r);
        }
        return out;
    }
    // Waits for the job's status `status`. Returns: its reports.
    std::vector<Report> waitForStatus(const std::string& id, int status, int ms = 30000) {
        std::vector<Report> got;
        kavro::testing::eventually(
            [&] {
                for (const auto& r : peer.matching(jobTopic(id, "status/jobStatus"))) {
                    cJSON* root = cJSON_Parse(r.payload.c_str());
                    const cJSON* value = cJSON_GetObjectItem(root, "jobStatus");
                    const bool found = value != nullptr && value->valueint == status;
                    cJSON_Delete(root);
                    if (found) {
                        return true;
                    }
                }
                return false;
            },
            ms);
        return reports(id);
    }

    // The mean grey of each picture of a 128x72 JPEG file or video.
    std::vector<double> meanGreys(const std::string& pictures) {
        const std::string raw = out.file("greys.raw");
        std::remove(raw.c_str());
        EXPECT_TRUE(kavro::testing::ffmpeg(
            {"-i", pictures, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", raw}));
        const std::string bytes = kavro::testing::readFile(raw);
        std::vector<double> means;
        const size_t size = 128 * 72;
        for (size_t at = 0; at + size <= bytes.size(); at += size) {
            double sum = 0;
            for (size_t i = at; i < at + size; ++i) {
                sum += uint8_t(bytes[i]);
            }
            means.push_back(sum / size);
        }
        return means;
    }
    // The mean greys of ffmpeg's JPEG pictures of every frame of a video.
    std::vector<double> decodedGreys(const std::string& video, const std::string& name) {
        EXPECT_TRUE(kavro::testing::ffmpeg({"-i", video, "-fps_mode", "passthrough", "-enc_time_base", "-1", "-q:v",
                                            "2", "-c:v", "mjpeg", out.file(name + "%03d.jpg")}));
        return meanGreys(out.file(name + "%03d.jpg"));
    }
    // Returns: the frame of `frames` (mean greys) whose grey is nearest the
    // photo's.
    int nearestFrame(const std::vector<double>& frames, const std::string& photoFile) {
        const std::vector<double> photo = meanGreys(photoFile);
        if (photo.size() != 1u || frames.empty()) {
            ADD_FAILURE() << photoFile << " holds " << photo.size() << " pictures";
            return -1;
        }
        size_t nearest = 0;
        for (size_t f = 1; f < frames.size(); ++f) {
            if (std::fabs(frames[f] - photo[0]) < std::fabs(frames[nearest] - photo[0])) {
                nearest = f;
            }
        }
        return int(nearest);
    }

    static kavro::testing::TempDir* clips;
    kavro::testing::TempHome home;
    kavro::testing::TempDir out;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver peer{broker.port()};
    std::unique_ptr<ServiceProcess> service;
};
kavro::testing::TempDir* ExporterService::clips = nullptr;

TEST_F(ExporterService, TakesRetainedWorkAndExportsWhatItAsks) {
    // The work is waiting before the worker runs.
    ExportRequest mp4;
    mp4.source = clips->file("short.mp4");
    mp4.output = out.file("clip.mp4");
    mp4.start = 1.5;
    mp4.duration = 2;
    startJob("J1", workertest::exportDescription(mp4));
    ExportRequest still;
    still.source = clips->file("short.mp4");
    still.output = out.file("frame.jpg");
    still.format = "single_jpeg";
    still.width = 320;
    still.height = 180;
    still.start = 1;
    still.duration = 4;
    still.pointNormalized = 0.5;
    start();
    startJob("J2", workertest::exportDescription(still));

    for (const char* id : {"J1", "J2"}) {
        SCOPED_TRACE(id);
        const auto got = waitForStatus(id, 0);
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got.front().status, 2);
        EXPECT_EQ(got.back().status, 0);
        double last = -1;
        for (size_t i = 1; i + 1 < got.size(); ++i) {
            EXPECT_TRUE(got[i].progress);
            EXPECT_GE(got[i].numerator, last);
            last = got[i].numerator;
        }
        const Report& done = got[got.size() - 2];
        EXPECT_EQ(done.numerator, done.denominator);
        EXPECT_EQ(done.denominator, std::string(id) == "J1" ? 2.0 : 1.0);
        // The status is kept for a client that subscribes late (and clears
        // it at the end); progress is not.
        const auto kept = workertest::retainedMessages(broker.port(), jobTopic(id, "status/#"));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(msgtest::jsonPairs(kept.at(jobTopic(id, "status/jobStatus"))),
                  R"([["msgGUID","Worker::PVMsgJobStatus"],["sender","exporter_worker"],["jobStatus",0]])");
    }

    auto video = kavro::testing::probeStream(mp4.output, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "360");
    EXPECT_EQ(video["r_frame_rate"], "30000/1001");
    EXPECT_NEAR(std::stod(video["duration"]), 2.0, 1001.0 / 30000);
    EXPECT_EQ(kavro::testing::probeStream(mp4.output, "a:0")["codec_name"], "aac");
    auto frame = kavro::testing::probeStream(still.output, "v:0");
    EXPECT_EQ(frame["codec_name"], "mjpeg");
    EXPECT_EQ(frame["width"], "320");
    EXPECT_EQ(frame["height"], "180");

    // The dispatch request is on record; the work that waited retained came
    // without one (its dispatch went out before the worker ran).
    cJSON* state =
        cJSON_Parse(kavro::testing::readFile(home.home() + "/.local/share/com.Kavro.kavroapp/services/exporter_worker/"
                                                           "state.json")
                        .c_str());
    ASSERT_NE(state, nullptr);
    const cJSON* dispatched = cJSON_GetObjectItem(state, "dispatched");
    ASSERT_EQ(cJSON_GetArraySize(dispatched), 1);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(dispatched, 0), "component")->valuestring, "exporter_worker");
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(dispatched, 0), "jobId")->valuestring, "J2");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(dispatched, 0), "priority")->valueint, 100);
    cJSON_Delete(state);
}

// A story's export description as the storyteller's preview gives it:
// the entries (file, start, length) back to back on video track 0, each
// holding its frame where its source ends ("clamp_relative"), over the
// music on audio track 0, exported at 29.97 fps.
std::string StoryDescription(const std::vector<ExportRequest>& entries, const std::string& music, double seconds,
                             const std::string& output) {
    std::string list;
    for (const ExportRequest& e : entries) {
        list += std::string(list.empty() ? "" : ",") + R"({"version":1,"type":"video","file_path":")" + e.source +
                R"(","point_in_seconds":)" + workertest::number(e.start) + R"(,"playback_duration_seconds":)" +
                workertest::number(e.duration) + R"(,"terminal_point_edge_behavior":"clamp_relative"})";
    }
    return R"({"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,)"
           R"("video_tracks":{"0":{"version":1,"entries":[)" +
           list + R"(]}},"audio_tracks":{"0":{"version":1,"entries":[{"version":1,"type":"audio","file_path":")" +
           music + R"(","point_in_seconds":0,"playback_duration_seconds":)" + workertest::number(seconds) +
           R"(}]}}},"export_preset":{"version":1,"height":180,"width":320,"frame_rate":1001,"frame_scale":30000,)"
           R"("export_format":"mp4","export_format_properties":{"version":1,"video_bit_rate":1000000,)"
           R"("audio_bit_rate":128000}},"export_file_path":")" +
           output + R"("})";
}

// Where ffmpeg's scene detection finds cuts in a file.
std::vector<double> Cuts(const std::string& file) {
    const auto r = kavro::testing::run(
        {"ffmpeg", "-nostdin", "-i", file, "-vf", "scdet=threshold=20,metadata=print", "-an", "-f", "null", "-"});
    std::vector<double> cuts;
    const std::string key = "lavfi.scd.time=";
    for (size_t at = r.err.find(key); at != std::string::npos; at = r.err.find(key, at + 1)) {
        cuts.push_back(std::stod(r.err.substr(at + key.size())));
    }
    return cuts;
}

// A saved story equals its preview when a source has less footage than its
// slot: every cut where the storyboard puts it (scdet), the video as long as
// the music (ffprobe), the short clip in the middle slot or the last.
TEST_F(ExporterService, StoryCutsLieWhereTheStoryboardPutsThem) {
    const int grey[] = {40, 128, 215};
    const int seconds[] = {10, 20, 6};
    for (int i = 0; i < 3; ++i) {
        char colour[64];
        std::snprintf(colour, sizeof colour, "color=c=0x%02x%02x%02x:s=320x240:r=30:d=%d", grey[i], grey[i], grey[i],
                      seconds[i]);
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", colour, "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                            out.file("grey" + std::to_string(i) + ".mp4")}));
    }
    const std::string music = out.file("music.m4a");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=30", "-c:a", "aac", music}));
    auto entry = [&](int clip, double start, double duration) {
        ExportRequest e;
        e.source = out.file("grey" + std::to_string(clip) + ".mp4");
        e.start = start;
        e.duration = duration;
        return e;
    };
    // The 6 s clip (grey2) last, from 1 s for 18.35 s; then in the middle,
    // from 0 for 7.8 s.
    const std::vector<std::vector<ExportRequest>> stories = {
        {entry(0, 1, 3.85), entry(1, 2, 7.8), entry(2, 1, 18.35)},
        {entry(0, 1, 3.85), entry(2, 0, 7.8), entry(1, 0, 18.35)},
    };
    start();
    for (size_t n = 0; n < stories.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string id = "S" + std::to_string(n), file = out.file("story" + std::to_string(n) + ".mp4");
        startJob(id, StoryDescription(stories[n], music, 30, file));
        ASSERT_EQ(waitForStatus(id, 0, 120000).back().status, 0);
        const std::vector<double> cuts = Cuts(file);
        ASSERT_EQ(cuts.size(), 2u);
        EXPECT_NEAR(cuts[0], 3.85, 1001.0 / 30000);
        EXPECT_NEAR(cuts[1], 3.85 + 7.8, 1001.0 / 30000);
        auto video = kavro::testing::probeStream(file, "v:0");
        auto audio = kavro::testing::probeStream(file, "a:0");
        EXPECT_NEAR(std::stod(video["duration"]), 30.0, 1001.0 / 30000);
        EXPECT_NEAR(std::stod(video["duration"]), std::stod(audio["duration"]), 0.05);
        EXPECT_EQ(video["nb_frames"], std::to_string(std::llround(30 * 30000 / 1001.0)));
    }
}

// A stretch saved at another rate holds, at each output time, the source
// frame nearest it: a 60 fps source whose frame n is grey 2n, 1 s from 1 s at
// 29.97 fps, holds frames 60, 62, ... 118 (the greys read back from
// ffmpeg's decode).
TEST_F(ExporterService, RateChangeKeepsTheNearestSourceFrames) {
    const std::string source = out.file("sixty.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=128x72:r=60:d=2.05,geq=lum='2*N':cb=128:cr=128",
                                        "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0", source}));
    ExportRequest request;
    request.source = source;
    request.output = out.file("thirty.mp4");
    request.start = 1;
    request.duration = 1;
    request.width = 128;
    request.height = 72;
    start();
    startJob("R1", workertest::exportDescription(request));
    ASSERT_EQ(waitForStatus("R1", 0, 60000).back().status, 0);
    const std::string raw = out.file("thirty.yuv");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i", request.output, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    const size_t frame = 128 * 72 * 3 / 2, luma = 128 * 72;
    std::vector<long> held, nearest;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        double sum = 0;
        for (size_t i = 0; i < luma; ++i) {
            sum += uint8_t(bytes[at + i]);
        }
        held.push_back(std::lround(sum / luma / 2));
        nearest.push_back(std::lround((1.0 + double(held.size() - 1) * 1001 / 30000) * 60));
    }
    EXPECT_EQ(held.size(), 30u);
    EXPECT_EQ(held, nearest);
}

// A photo is the frame on show at its point: a 30 fps source of flat greys
// (frame n is grey 2n), asked for at a frame's start, a quarter and most of
// the way into it (the play head's place between frames), from the start
// and from a point in, gives that frame: of ffmpeg's JPEG pictures of every
// source frame, the one whose grey is nearest.
TEST_F(ExporterService, PhotoIsTheFrameOnShowAtItsPoint) {
    const std::string source = out.file("greys.mp4");
    const std::string greys = "nullsrc=s=128x72:r=30:d=2,geq=lum='2*N':cb=128:cr=128";
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f",      "lavfi", "-i", greys, "-f", "lavfi", "-i",  "sine=f=440:d=2", "-pix_fmt", "yuv420p", "-c:v",
         "libx264", "-qp",   "0",  "-g",  "12", "-c:a",  "aac", "-shortest",      source}));
    const std::vector<double> frames = decodedGreys(source, "frame");
    ASSERT_EQ(frames.size(), 60u);
    const struct {
        double start, at;  // seconds of the source
        int frame;
    } cases[] = {{0, 0, 0},          {0, 0.25 / 30, 0},   {0, 33.25 / 30, 33},  {0, 47.0 / 30, 47},
                 {0, 47.9 / 30, 47}, {0, 58.25 / 30, 58}, {0.5, 40.25 / 30, 40}};
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("at " + std::to_string(c.at));
        ExportRequest still;
        still.source = source;
        still.output = out.file("photo" + std::to_string(i) + ".jpg");
        still.format = "single_jpeg";
        still.width = 128;
        still.height = 72;
        still.start = c.start;
        still.duration = 2 - c.start;
        still.pointNormalized = (c.at - c.start) / still.duration;
        const std::string id = "P" + std::to_string(i);
        startJob(id, workertest::exportDescription(still));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        EXPECT_EQ(nearestFrame(frames, still.output), c.frame);
    }
}

// A photo asked for by its frame's number is that frame of the source, at
// an odd rate (30000/1001) from the start and from a point in (counted from
// the frame on show there), and at a rate that varies (frames a thirtieth,
// two thirtieths and a thirty-thousandth apart), where no time of a steady
// rate names the frame: of ffmpeg's own decode of every source frame, the
// one whose grey is nearest. A number past the last frame writes nothing
// and fails.
TEST_F(ExporterService, PhotoByFrameNumberIsThatFrame) {
    const std::string odd = out.file("odd.mp4"), varying = out.file("varying.mp4");
    const std::string greys = "nullsrc=s=128x72:r=30000/1001:d=2,geq=lum='16+2*N':cb=128:cr=128";
    for (const auto& [file, times] :
         {std::pair{odd, std::string("null")},
          std::pair{varying, std::string("settb=1/30000,setpts='(N+0.4*mod(N\\,3))/(30*TB)'")}}) {
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", greys, "-vf", times, "-fps_mode", "passthrough",
                                            "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0", "-g", "12", file}));
    }
    const std::vector<double> oddFrames = decodedGreys(odd, "odd"), varyingFrames = decodedGreys(varying, "varying");
    ASSERT_EQ(oddFrames.size(), 60u);
    ASSERT_EQ(varyingFrames.size(), 60u);
    const struct {
        const std::string& source;
        const std::vector<double>& frames;
        double start;  // seconds of the source
        long long index;
        int frame;  // -1: none
    } cases[] = {{odd, oddFrames, 0, 0, 0},           {odd, oddFrames, 0, 33, 33},
                 {odd, oddFrames, 0, 59, 59},         {odd, oddFrames, 0.5, 10, 24},
                 {varying, varyingFrames, 0, 20, 20}, {varying, varyingFrames, 0, 41, 41},
                 {odd, oddFrames, 0, 60, -1}};
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " frame " + std::to_string(c.index) + " from " + std::to_string(c.start));
        ExportRequest still;
        still.source = c.source;
        still.output = out.file("numbered" + std::to_string(i) + ".jpg");
        still.format = "single_jpeg";
        still.width = 128;
        still.height = 72;
        still.start = c.start;
        still.duration = 2 - c.start;
        still.pointNormalized = 0.5;  // what a peer that counts in seconds would read instead
        still.pointFrame = c.index;
        still.sourceFrameRate = 1001;
        still.sourceFrameScale = 30000;
        const std::string id = "N" + std::to_string(i);
        startJob(id, workertest::exportDescription(still));
        if (c.frame < 0) {
            ASSERT_EQ(waitForStatus(id, 3, 60000).back().status, 3);
            struct stat written;
            EXPECT_NE(stat(still.output.c_str(), &written), 0);
            continue;
        }
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        EXPECT_EQ(nearestFrame(c.frames, still.output), c.frame);
    }
}

TEST_F(ExporterService, AnswersErrorForWorkItCannotUse) {
    ASSERT_TRUE(kavro::testing::writeFile(out.file("taken.mp4"), "mine"));
    ExportRequest good;
    good.source = clips->file("short.mp4");
    good.output = out.file("x.mp4");
    auto with = [&](auto change) {
        ExportRequest r = good;
        change(r);
        return workertest::exportDescription(r);
    };
    struct Case {
        const char* name;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"playlist\":"},
        {"no entries", R"({"playlist":{"video_tracks":{"0":{"entries":[]}}},"export_file_path":"/tmp/n.mp4"})"},
        {"an unknown format", with([](ExportRequest& r) { r.format = "gif"; })},
        {"no size", with([](ExportRequest& r) { r.width = 0; })},
        {"no duration", with([](ExportRequest& r) { r.duration = 0; })},
        {"no source", with([&](ExportRequest& r) { r.source = out.file("missing.mp4"); })},
        {"a source word read as an option", with([](ExportRequest& r) { r.source = "-version"; })},
        {"an existing file", with([&](ExportRequest& r) { r.output = out.file("taken.mp4"); })},
    };
    start();
    for (size_t i = 0; i < cases.size(); ++i) {
        startJob("E" + std::to_string(i), cases[i].payload);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto got = waitForStatus("E" + std::to_string(i), 3);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().status, 3);
    }
    EXPECT_EQ(kavro::testing::readFile(out.file("taken.mp4")), "mine");
    struct stat st {};
    EXPECT_NE(stat(out.file("x.mp4").c_str(), &st), 0);
}

TEST_F(ExporterService, PausesResumesAndCancels) {
    ASSERT_TRUE(workertest::makeClip(clips->file("long.mp4"), 1280, 720, 30));
    start();
    ExportRequest r;
    r.source = clips->file("long.mp4");
    r.width = 1280;
    r.height = 720;
    r.duration = 30;
    r.output = out.file("paused.mp4");
    startJob("P", workertest::exportDescription(r));
    ASSERT_TRUE(
        kavro::testing::eventually([&] { return peer.matching(jobTopic("P", "status/progress")).size() >= 2; }));
    command("P", "pause");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const size_t paused = peer.matching(jobTopic("P", "status/progress")).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(peer.matching(jobTopic("P", "status/progress")).size(), paused);
    command("P", "resume");
    const auto got = waitForStatus("P", 0, 60000);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().status, 0);
    EXPECT_GT(got.size(), paused + 1);
    EXPECT_NEAR(std::stod(kavro::testing::probeStream(r.output, "v:0")["duration"]), 30.0, 1001.0 / 30000);

    // Cancelled while paused: status 1, no file left.
    r.output = out.file("cancelled.mp4");
    startJob("C", workertest::exportDescription(r));
    ASSERT_TRUE(
        kavro::testing::eventually([&] { return peer.matching(jobTopic("C", "status/progress")).size() >= 2; }));
    command("C", "pause");
    command("C", "cancel", true);
    const auto cancelled = waitForStatus("C", 1);
    ASSERT_FALSE(cancelled.empty());
    EXPECT_EQ(cancelled.back().status, 1);
    struct stat st {};
    EXPECT_NE(stat(r.output.c_str(), &st), 0);

    // A cancel for a job it never saw is answered, and the work that comes
    // after it is not run.
    command("U", "cancel", true);
    EXPECT_EQ(waitForStatus("U", 1).back().status, 1);
    r.output = out.file("never.mp4");
    startJob("U", workertest::exportDescription(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(reports("U").size(), 1u);
}

TEST_F(ExporterService, TestSwitches) {
    ExportRequest r;
    r.source = clips->file("short.mp4");
    r.output = out.file("zero.mp4");
    start({"--zero-denominator"});
    startJob("Z", workertest::exportDescription(r));
    const auto got = waitForStatus("Z", 0);
    ASSERT_GE(got.size(), 3u);
    for (const Report& report : got) {
        if (report.progress) {
            EXPECT_EQ(report.denominator, 0.0);
        }
    }
    service->hangUp();
    ASSERT_EQ(service->waitForExit(), 0);

    start({"--silent"});
    r.output = out.file("silent.mp4");
    startJob("S", workertest::exportDescription(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(reports("S").empty());
}

}  // namespace
