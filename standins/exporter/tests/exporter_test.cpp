// The stand-in exporter worker on a real broker, driven by a plain
// libmosquitto client with hand-written texts: its statuses and progress
// (read by Python's json), what stays retained, the files it writes (read by
// ffprobe), pause, resume and cancel, its answers to work it cannot use, and
// its test switches.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WorkerTestSupport.h"
#include "RegistryEnvironment.h"
#include "TelemetryFiles.h"
#include "ImageRows.h"
#include "kavro/json/cJSON.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/quicktime/QuickTime64MovieWriting.h"
#include "kavro/quicktime/QuickTimeReader.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::testing::ServiceProcess;
using workertest::ExportRequest;
using workertest::jobTopic;
using workertest::jsonString;

// The telemetry library's data types, for reading the rides' fixes.
::testing::Environment* const registry =
    ::testing::AddGlobalTestEnvironment(new Kinetra::testing::RegistryEnvironment);

std::string withNul(const std::string& text) {
    return text + std::string(1, '\0');
}

// One moment of a story as the storyteller writes it: a clip's stretch
// ("file_path") with its edge behaviour, or a photo
// ("file_path_sequence_explicit") shown for its duration.
std::string ClipEntry(const std::string& file, double start, double duration,
                      const std::string& edge = "clamp_relative") {
    return R"({"version":1,"type":"video","file_path":")" + file + R"(","point_in_seconds":)" +
           workertest::number(start) + R"(,"playback_duration_seconds":)" + workertest::number(duration) +
           R"(,"terminal_point_edge_behavior":")" + edge + R"("})";
}
std::string muted(std::string entry) {
    return entry.insert(1, R"("mute_audio":"true",)");
}
std::string PhotoEntry(const std::string& file, double duration) {
    return R"({"version":1,"type":"still_image_set","file_path_sequence_explicit":[")" + file +
           R"("],"inject_silence":"true","frame_duration_seconds":)" + workertest::number(duration) +
           R"(,"point_in_seconds":0,"playback_duration_seconds":)" + workertest::number(duration) +
           R"(,"terminal_point_edge_behavior":"clamp_relative"})";
}

// The size and rate of a saved story (time units per frame, per second).
struct StoryPreset {
    int width = 320, height = 180;
    int frameRate = 1001, frameScale = 30000;
};

// A 128x72 story at `fps` frames per second.
StoryPreset SmallPreset(int fps) {
    StoryPreset preset;
    preset.width = 128;
    preset.height = 72;
    preset.frameRate = 1;
    preset.frameScale = fps;
    return preset;
}

// A story's export description as the storyteller's preview gives it: the
// entries back to back on video track 0 over the music on audio track 0
// (none when `music` is empty).
std::string Story(const std::vector<std::string>& entries, const std::string& music, double seconds,
                  const std::string& output, const StoryPreset& preset = {}) {
    std::string list;
    for (const std::string& e : entries) {
        list += (list.empty() ? "" : ",") + e;
    }
    const std::string audio =
        music.empty() ? "{}"
                      : R"({"0":{"version":1,"entries":[{"version":1,"type":"standalone_audio","file_path":")" + music +
                            R"(","point_in_seconds":0,"playback_duration_seconds":)" + workertest::number(seconds) +
                            "}]}}";
    return R"({"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,)"
           R"("video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":[)" +
           list + R"(]}},"audio_tracks":)" + audio + R"(},"export_preset":{"version":1,"height":)" +
           std::to_string(preset.height) + R"(,"width":)" + std::to_string(preset.width) + R"(,"frame_rate":)" +
           std::to_string(preset.frameRate) + R"(,"frame_scale":)" + std::to_string(preset.frameScale) +
           R"(,"export_format":"mp4","export_format_properties":{"version":1,"video_bit_rate":1000000,)"
           R"("audio_bit_rate":128000}},"export_file_path":")" +
           output + R"("})";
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

    // Saves a story of the one entry with the members `placement` ("name":
    // value pairs, each followed by a comma) put in front of its own, in a
    // 1280x720 frame at 10 fps. Returns: the file ("" when the job did not
    // end with status 0).
    std::string saveInFullHdFrame(const std::string& id, std::string entry, const std::string& placement) {
        StoryPreset preset;
        preset.width = 1280;
        preset.height = 720;
        preset.frameRate = 1;
        preset.frameScale = 10;
        const std::string file = out.file(id + ".mp4");
        entry.insert(1, placement);
        startJob(id, Story({entry}, "", 0, file, preset));
        return waitForStatus(id, 0, 60000).back().status == 0 ? file : std::string();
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

// A story of a few moments is saved by an encoder that reads them all
// itself, one of more moments through an ffmpeg for each moment: the story
// cases run both ways, "--story-inputs" set to take every moment or none.
class StorySave : public ExporterService, public ::testing::WithParamInterface<bool> {
protected:
    void start(std::vector<std::string> args = {}) {
        args.push_back(GetParam() ? "--story-inputs=100" : "--story-inputs=0");
        ExporterService::start(args);
    }
};
INSTANTIATE_TEST_SUITE_P(Saved, StorySave, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ByTheEncoder" : "ByEachMoment";
});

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

// The clips (file, start, length) of a story, each holding its frame where
// its source ends ("clamp_relative"), over the music, at 29.97 fps.
std::string StoryDescription(const std::vector<ExportRequest>& entries, const std::string& music, double seconds,
                             const std::string& output) {
    std::vector<std::string> texts;
    for (const ExportRequest& e : entries) {
        texts.push_back(ClipEntry(e.source, e.start, e.duration));
    }
    return Story(texts, music, seconds, output);
}

// The mean luma (Y as coded) of each frame of ffmpeg's decode of a file to
// 4:2:0, at its size.
std::vector<double> MeanGreys(const std::string& file, int width, int height) {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("frames.yuv");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    const size_t luma = size_t(width) * size_t(height), frame = luma * 3 / 2;
    std::vector<double> means;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + luma; ++i) {
            sum += uint8_t(bytes[i]);
        }
        means.push_back(sum / double(luma));
    }
    return means;
}

// ffmpeg's PSNR (the average over the planes, in dB; 1000 for identical
// pictures) of frame `frame` of a file against a reference picture brought
// to the same form by the filter `reference`.
double FramePsnr(const std::string& file, int frame, const std::string& picture, const std::string& reference) {
    const auto r = kavro::testing::run(
        {"ffmpeg", "-nostdin", "-i", file, "-i", picture, "-lavfi",
         "[0:v]select=eq(n\\," + std::to_string(frame) + "),setpts=0,format=yuv420p[a];[1:v]" + reference +
             ",format=yuv420p,setpts=0[b];[a][b]psnr",
         "-frames:v", "1", "-f", "null", "-"});
    const size_t at = r.err.find("average:");
    if (at == std::string::npos) {
        ADD_FAILURE() << r.err;
        return 0;
    }
    const std::string value = r.err.substr(at + 8, r.err.find(' ', at) - at - 8);
    return value == "inf" ? 1000 : std::stod(value);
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
// slot: every cut where the storyboard puts it (scdet), and one more where
// the short clip's footage ends and its slot goes black ("clamp_relative";
// its frames at 29.97 fps that start at least a frame before its end), the
// video as long as the music (ffprobe), the short clip in the middle slot
// or the last.
TEST_P(StorySave, StoryCutsLieWhereTheStoryboardPutsThem) {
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
    // The 6 s clip (grey2) last, from 1 s for 18.35 s (150 frames of
    // footage); then in the middle, from 0 for 7.8 s (179 frames).
    const std::vector<std::vector<ExportRequest>> stories = {
        {entry(0, 1, 3.85), entry(1, 2, 7.8), entry(2, 1, 18.35)},
        {entry(0, 1, 3.85), entry(2, 0, 7.8), entry(1, 0, 18.35)},
    };
    const double frame = 1001.0 / 30000;
    const std::vector<std::vector<double>> expectedCuts = {
        {3.85, 3.85 + 7.8, 3.85 + 7.8 + 150 * frame},
        {3.85, 3.85 + 179 * frame, 3.85 + 7.8},
    };
    start();
    for (size_t n = 0; n < stories.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string id = "S" + std::to_string(n), file = out.file("story" + std::to_string(n) + ".mp4");
        startJob(id, StoryDescription(stories[n], music, 30, file));
        ASSERT_EQ(waitForStatus(id, 0, 120000).back().status, 0);
        const std::vector<double> cuts = Cuts(file);
        ASSERT_EQ(cuts.size(), expectedCuts[n].size());
        for (size_t c = 0; c < cuts.size(); ++c) {
            EXPECT_NEAR(cuts[c], expectedCuts[n][c], frame);
        }
        auto video = kavro::testing::probeStream(file, "v:0");
        auto audio = kavro::testing::probeStream(file, "a:0");
        EXPECT_NEAR(std::stod(video["duration"]), 30.0, 1001.0 / 30000);
        EXPECT_NEAR(std::stod(video["duration"]), std::stod(audio["duration"]), 0.05);
        EXPECT_EQ(video["nb_frames"], std::to_string(std::llround(30 * 30000 / 1001.0)));
    }
}

// A story that begins with a photo saves: the photo for its slot (its
// frames as ffmpeg scales the photo), then the clip from the cut on, as
// long as the story with the music's sound (ffprobe).
TEST_P(StorySave, StoryThatBeginsWithAPhotoSaves) {
    const std::string photo = out.file("photo.jpg"), music = out.file("music.m4a");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360", "-frames:v", "1", "-q:v", "2",
                                        photo}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=320x180:r=30:d=3", "-pix_fmt",
                                        "yuv420p", "-c:v", "libx264", out.file("grey.mp4")}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=4", "-c:a", "aac", music}));
    start();
    const std::string file = out.file("photo-first.mp4");
    startJob("F", Story({PhotoEntry(photo, 2), ClipEntry(out.file("grey.mp4"), 0.5, 1.5)}, music, 3.5, file));
    ASSERT_EQ(waitForStatus("F", 0, 60000).back().status, 0);
    auto video = kavro::testing::probeStream(file, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "180");
    EXPECT_NEAR(std::stod(video["duration"]), 3.5, 1001.0 / 30000);
    EXPECT_EQ(kavro::testing::probeStream(file, "a:0")["codec_name"], "aac");
    EXPECT_EQ(video["nb_frames"], "105");
    // The cut after frame 59 (2 s at 29.97 fps).
    for (int frame : {0, 30, 59, 60}) {
        SCOPED_TRACE(frame);
        const double psnr = FramePsnr(file, frame, photo, "scale=320:180");
        if (frame < 60) {
            EXPECT_GT(psnr, 30);
        } else {
            EXPECT_LT(psnr, 15);
        }
    }
}

// A clip whose sound outlasts its picture is measured by its picture: 1 s
// of 25 fps video (frame n is grey 8n) with 2 s of sound, asked for 1 s
// from 0.5 s with "shift", shows its frames 0 to 24 in a 25 fps story (the
// greys read back from ffmpeg's decode), not 13 to 24 and then a frozen one.
TEST_P(StorySave, ClipIsMeasuredByItsPictureNotItsSound) {
    const std::string clip = out.file("short-picture.mp4"), music = out.file("music.m4a");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=128x72:r=25:d=1,geq=lum='8*N':cb=128:cr=128",
                                        "-f", "lavfi", "-i", "sine=f=440:d=2", "-pix_fmt", "yuv420p", "-c:v",
                                        "libx264", "-qp", "0", "-c:a", "aac", clip}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "aac", music}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "color=c=0xffffff:s=128x72:r=25:d=2", "-pix_fmt",
                                        "yuv420p", "-c:v", "libx264", out.file("white.mp4")}));
    ASSERT_NEAR(std::stod(kavro::testing::probeStream(clip, "a:0")["duration"]), 2.0, 0.05);
    start();
    const std::string file = out.file("shifted.mp4");
    StoryPreset preset;
    preset.width = 128;
    preset.height = 72;
    preset.frameRate = 1;
    preset.frameScale = 25;
    startJob("V", Story({ClipEntry(clip, 0.5, 1.0, "shift"), ClipEntry(out.file("white.mp4"), 0, 1.0)}, music, 2,
                        file, preset));
    ASSERT_EQ(waitForStatus("V", 0, 60000).back().status, 0);
    const std::vector<double> greys = MeanGreys(file, 128, 72);
    ASSERT_EQ(greys.size(), 50u);
    std::vector<long> shown, expected;
    for (int i = 0; i < 25; ++i) {
        shown.push_back(std::lround(greys[i] / 8));
        expected.push_back(i);
    }
    EXPECT_EQ(shown, expected);
}

// The source frame each picture of a file shows, by its grey (frame n of
// the fixtures below is grey 40 + 2n, as ffmpeg decodes it); -1 for black.
std::vector<long> FramesByGrey(const std::string& file) {
    std::vector<long> frames;
    for (const double grey : MeanGreys(file, 128, 72)) {
        frames.push_back(grey < 30 ? -1 : std::lround((grey - 40) / 2));
    }
    return frames;
}

// A moment whose stretch runs past its footage shows, past it, what the
// preview shows: nothing (black) for the clamps, the last frame for the
// repeats; the frames before it run on from the stretch's start (moved
// back to the source's start by the absolute ones). A 1 s clip at 30 fps
// in a 30 fps story, alone: the saved frames against ffmpeg's decode of
// the clip itself (its frames 0 to 29 read back by grey).
TEST_P(StorySave, MomentsPastTheirFootageShowWhatThePreviewShows) {
    const std::string clip = out.file("second.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                        "nullsrc=s=128x72:r=30:d=1,geq=lum='40+2*N':cb=128:cr=128", "-pix_fmt",
                                        "yuv420p", "-c:v", "libx264", "-qp", "0", clip}));
    const std::vector<long> source = FramesByGrey(clip);
    ASSERT_EQ(source.size(), 30u);
    struct Case {
        const char* edge;
        double start, duration;
        int first, footage;  // the first source frame shown, the frames of footage
    };
    const Case cases[] = {
        {"clamp_relative", 0.5, 1.0, 15, 15}, {"repeat_relative", 0.5, 1.0, 15, 15},
        {"clamp_absolute", 0.2, 1.5, 0, 30},  {"repeat_absolute", 0.2, 1.5, 0, 30},
        {"clamp_relative", 1.5, 0.5, 0, 0},   {"repeat_relative", 1.5, 0.5, 29, 0},
    };
    const StoryPreset preset = SmallPreset(30);
    start();
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(std::string(c.edge) + " from " + std::to_string(c.start));
        const std::string id = "E" + std::to_string(n), file = out.file(id + ".mp4");
        startJob(id, Story({ClipEntry(clip, c.start, c.duration, c.edge)}, "", 0, file, preset));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        const bool repeats = std::string(c.edge).rfind("repeat", 0) == 0;
        std::vector<long> expected;
        for (long k = 0; k < std::lround(c.duration * 30); ++k) {
            expected.push_back(k < c.footage ? source[c.first + k] : repeats ? source.back() : -1);
        }
        EXPECT_EQ(FramesByGrey(file), expected);
    }
}

// The box (left, top, right, bottom, in pixels, the far edges excluded) of
// the bright pixels of the first frame of ffmpeg's decode of a file.
std::vector<int> BrightBox(const std::string& file, int width, int height) {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("first.gray");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    std::vector<int> box = {width, height, 0, 0};
    for (int y = 0; y < height && size_t(width) * size_t(height) <= bytes.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (uint8_t(bytes[size_t(y) * size_t(width) + size_t(x)]) > 128) {
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
            }
        }
    }
    return box;
}

// A picture of another aspect lies in the saved story as the engine lays
// it: a 640x480 photo with a 200x200 white square at (100, 60), in a
// 1280x720 story, filled and cropped (the default), letter-boxed,
// stretched, at its own size, and turned a quarter clockwise (the
// engine's "two_hundred_seventy_degrees", as the pages write a user's turn)
// or counter-clockwise, then pillar-boxed; the square measured in ffmpeg's
// decode of the saved file.
TEST_P(StorySave, PicturesLieAsTheirFitAndRotationSay) {
    const std::string photo = out.file("square.jpg");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                        "color=c=black:s=640x480,drawbox=x=100:y=60:w=200:h=200:c=white:t=fill",
                                        "-frames:v", "1", "-q:v", "2", photo}));
    const struct {
        const char* placement;  // the entry's members
        std::vector<int> box;
    } cases[] = {
        {"", {200, 0, 600, 400}},
        {R"("auto_fit":"fill_and_center_crop",)", {200, 0, 600, 400}},
        {R"("auto_fit":"letter_or_pillar_box",)", {310, 90, 610, 390}},
        {R"("auto_fit":"anamorphic_stretch",)", {200, 90, 600, 390}},
        {R"("auto_fit":"none",)", {100, 60, 300, 260}},
        {R"("auto_fit":"none","origin":{"x_normalized":0.25,"y_normalized":0.5},)", {420, 420, 620, 620}},
        {R"("auto_fit":"letter_or_pillar_box","cardinal_rotation":"two_hundred_seventy_degrees",)",
         {617, 112, 843, 338}},
        {R"("auto_fit":"letter_or_pillar_box","cardinal_rotation":"ninety_degrees",)", {437, 382, 663, 608}},
        {R"("auto_fit":"letter_or_pillar_box","cardinal_rotation":"one_hundred_eighty_degrees",)",
         {670, 330, 970, 630}},
    };
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].placement);
        const std::string file = saveInFullHdFrame("A" + std::to_string(i), PhotoEntry(photo, 0.5), cases[i].placement);
        ASSERT_FALSE(file.empty());
        const std::vector<int> box = BrightBox(file, 1280, 720);
        for (int side = 0; side < 4; ++side) {
            EXPECT_NEAR(box[size_t(side)], cases[i].box[size_t(side)], 2) << "side " << side;
        }
    }
}

// A clip whose display matrix turns it a quarter clockwise (ffprobe's
// rotation -90) is saved as the preview shows it: upright and pillar-boxed
// with the turn the pages give it for that rotation (a quarter clockwise,
// which they write as the engine's "two_hundred_seventy_degrees"), as
// stored without one; each as ffmpeg itself renders the clip (turned by the
// matrix, or not) into the frame, a white box at its top left measured in
// both.
TEST_P(StorySave, ARotatedClipSavesAsThePreviewTurnsIt) {
    const std::string stored = out.file("stored.mp4"), clip = out.file("rotated.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                        "color=c=black:s=320x240:r=10:d=1,drawbox=x=20:y=20:w=80:h=40:c=white:t=fill",
                                        "-pix_fmt", "yuv420p", "-c:v", "libx264", stored}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=270", clip}));
    ASSERT_EQ(kavro::testing::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream_side_data=rotation", "-of", "default=nw=1:nk=1", clip})
                  .out,
              "-90\n");
    const struct {
        const char* placement;
        bool turned;           // ffmpeg's own rendering turned by the matrix
        const char* fit;       // and laid into the frame so
    } cases[] = {
        {R"("auto_fit":"letter_or_pillar_box","cardinal_rotation":"two_hundred_seventy_degrees",)", true,
         "scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2"},
        {"", false, "scale=1280:720:force_original_aspect_ratio=increase,crop=1280:720"},
    };
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].placement);
        const std::string file = saveInFullHdFrame("T" + std::to_string(i), ClipEntry(clip, 0, 0.5), cases[i].placement);
        ASSERT_FALSE(file.empty());
        // A picture file, which keeps no display matrix.
        const std::string reference = out.file("reference" + std::to_string(i) + ".png");
        std::vector<std::string> args;
        if (!cases[i].turned) {
            args.push_back("-noautorotate");
        }
        args.insert(args.end(), {"-i", clip, "-vf", cases[i].fit, "-frames:v", "1", reference});
        ASSERT_TRUE(kavro::testing::ffmpeg(args));
        const std::vector<int> saved = BrightBox(file, 1280, 720), shown = BrightBox(reference, 1280, 720);
        for (int side = 0; side < 4; ++side) {
            EXPECT_NEAR(saved[size_t(side)], shown[size_t(side)], 2) << "side " << side;
        }
    }
}

// The RMS level (dB) of the tone at `hertz` in seconds [from, from + length]
// of a file's sound, through a narrow band-pass (ffmpeg's astats).
double ToneLevel(const std::string& file, double from, double length, int hertz) {
    const auto r = kavro::testing::run({"ffmpeg", "-nostdin", "-ss", workertest::number(from), "-t",
                                        workertest::number(length), "-i", file, "-vn", "-af",
                                        "bandpass=f=" + std::to_string(hertz) +
                                            ":width_type=q:width=20,astats=measure_perchannel=none",
                                        "-f", "null", "-"});
    const std::string key = "RMS level dB: ";
    const size_t at = r.err.rfind(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << r.err;
        return 0;
    }
    const std::string value = r.err.substr(at + key.size());
    return value.rfind("-inf", 0) == 0 ? -1000 : std::stod(value);
}

// The gain member of a moment whose sound goes from gain `from` to `to`
// over its `seconds`, on both channels, as the page writes it.
std::string SoundGain(double from, double to, double seconds) {
    std::string channels;
    for (const char* c : {"0", "1"}) {
        channels += std::string(channels.empty() ? "" : ",") + "\"" + c +
                    R"(":[{"version":1,"node_gain_factor":)" + workertest::number(from) +
                    R"(,"node_position_seconds":0},{"version":1,"node_gain_factor":)" + workertest::number(to) +
                    R"(,"node_position_seconds":)" + workertest::number(seconds) + "}]";
    }
    return R"("channel_mapped_ramped_audio_gain":{"version":1,"channels":{)" + channels + "}},";
}

// The moments' own sounds play under the music at their gain ramps' gains:
// four clips with tones of 1, 2, 3 and 4 kHz at gains 1 and 0.5, muted,
// and fading from 1 to 0, over a 440 Hz song; each tone's level in its slot of the saved file
// against its level in its own clip (astats), the song's level against
// the song's.
TEST_P(StorySave, MomentsSoundsAreMixedUnderTheMusicAtTheirGains) {
    const std::string music = out.file("song.m4a");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=7", "-c:a", "aac", "-b:a", "192k", music}));
    const struct {
        int hertz;
        std::string sound;  // the entry's members
        double gainDb;      // -1000: not heard
    } moments[] = {
        {1000, SoundGain(1, 1, 1.5), 0},
        {2000, SoundGain(0.5, 0.5, 1.5), 20 * std::log10(0.5)},
        {3000, R"("mute_audio":"true",)", -1000},
        // From 1 down to 0 over the slot: over [0.2, 1.3] s the mean of the
        // squared gain is (a^3 - b^3) / 3(a - b), a = 1 - 0.2/1.5, b = 1 - 1.3/1.5.
        {4000, SoundGain(1, 0, 1.5),
         10 * std::log10((std::pow(13.0 / 15, 3) - std::pow(2.0 / 15, 3)) / (3 * (13.0 / 15 - 2.0 / 15)))},
    };
    std::vector<std::string> entries;
    for (const auto& m : moments) {
        const std::string clip = out.file("tone" + std::to_string(m.hertz) + ".mp4");
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "color=c=0x404040:s=320x180:r=30:d=2", "-f", "lavfi",
                                            "-i", "sine=f=" + std::to_string(m.hertz) + ":d=2", "-pix_fmt", "yuv420p",
                                            "-c:v", "libx264", "-c:a", "aac", "-b:a", "192k", clip}));
        std::string entry = ClipEntry(clip, 0, 1.5);
        entry.insert(1, m.sound);
        entries.push_back(entry);
    }
    start();
    const std::string file = out.file("mixed.mp4");
    startJob("M", Story(entries, music, 6, file));
    ASSERT_EQ(waitForStatus("M", 0, 60000).back().status, 0);
    EXPECT_NEAR(std::stod(kavro::testing::probeStream(file, "a:0")["duration"]), 6, 0.05);
    for (size_t i = 0; i < std::size(moments); ++i) {
        SCOPED_TRACE(moments[i].hertz);
        const double slot = 1.5 * double(i);
        const double own = ToneLevel(out.file("tone" + std::to_string(moments[i].hertz) + ".mp4"), 0.2, 1.1,
                                     moments[i].hertz);
        const double saved = ToneLevel(file, slot + 0.2, 1.1, moments[i].hertz);
        if (moments[i].gainDb < -100) {
            EXPECT_LT(saved, own - 40);
        } else {
            EXPECT_NEAR(saved, own + moments[i].gainDb, 0.5);
        }
        EXPECT_NEAR(ToneLevel(file, slot + 0.2, 1.1, 440), ToneLevel(music, slot + 0.2, 1.1, 440), 0.5);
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
    std::vector<long> held, nearest;
    for (const double grey : MeanGreys(request.output, 128, 72)) {
        held.push_back(std::lround(grey / 2));
        nearest.push_back(std::lround((1.0 + double(held.size() - 1) * 1001 / 30000) * 60));
    }
    EXPECT_EQ(held.size(), 30u);
    EXPECT_EQ(held, nearest);
}

// The frames of a 128x72 file as ffmpeg decodes them to 4:2:0: per frame,
// the mean luma and the mean blue-difference chroma.
std::vector<std::pair<double, double>> MeanLumaAndBlue(const std::string& file) {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("frames.yuv");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    const size_t luma = 128 * 72, chroma = luma / 4, frame = luma + 2 * chroma;
    std::vector<std::pair<double, double>> means;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        double y = 0, u = 0;
        for (size_t i = 0; i < luma; ++i) {
            y += uint8_t(bytes[at + i]);
        }
        for (size_t i = 0; i < chroma; ++i) {
            u += uint8_t(bytes[at + luma + i]);
        }
        means.emplace_back(y / double(luma), u / double(chroma));
    }
    return means;
}

// The times (s) at which the sound of a file, decoded by ffmpeg to mono at
// 48 kHz, rises above half its beeps' level after 10 ms or more of quiet.
std::vector<double> BeepOnsets(const std::string& file) {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("sound.f32");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", file, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    std::vector<double> onsets;
    long quiet = 480;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float x = 0;
        std::memcpy(&x, bytes.data() + i, 4);
        if (std::fabs(x) > 0.25) {
            if (quiet >= 480) {
                onsets.push_back(double(i / 4) / 48000);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// A story at 30 fps mixing 60 fps and 30 fps moments, some with points in
// between frames, is saved with the frames its preview shows: each moment
// from the story frame nearest its point in (a 60 fps clip showing every
// other source frame from there), each cut on the frame nearest its time
// (the barcodes of ffmpeg's decode: clip in the chroma, frame n as luma 2n).
// Its sound follows its pictures: every beep of the clips (each 20 ms from
// 0.1 s on every 0.25 s of its source) is heard when the picture shows the
// source's time of that beep (within 3 ms).
TEST_P(StorySave, MixedRateStoryIsSavedAsItsPreviewShowsIt) {
    const struct {
        const char* name;
        int rate, frames, blue;
    } clipsMade[] = {{"c60", 60, 126, 64}, {"c30", 30, 120, 192}};
    const std::string beeps = "aevalsrc='0.5*sin(2*PI*1000*t)*gte(t,0.1)*lt(mod(t-0.1,0.25),0.02)':s=48000:d=4.5";
    for (const auto& c : clipsMade) {
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i",
             "nullsrc=s=128x72:r=" + std::to_string(c.rate) + ",geq=lum='2*N':cb=" + std::to_string(c.blue) +
                 ":cr=128",
             "-f", "lavfi", "-i", beeps, "-frames:v", std::to_string(c.frames), "-pix_fmt", "yuv420p", "-c:v",
             "libx264", "-qp", "0", "-c:a", "pcm_s16le", out.file(std::string(c.name) + ".mov")}));
    }
    const struct {
        int clip;
        double in, duration;
        int firstFrame, firstSource;  // the story frame of its cut, the source frame there
    } moments[] = {
        {0, 0.5, 1.0, 0, 30},    // 15 story frames in: source 30
        {1, 1.0, 1.5, 30, 30},   //
        {0, 0.31, 0.9, 75, 18},  // 9.3 story frames in: frame 9, source 18
        {1, 0.2, 0.6, 102, 6},   //
    };
    const int storyFrames = 120;
    std::vector<std::string> entries;
    for (const auto& m : moments) {
        entries.push_back(ClipEntry(out.file(std::string(clipsMade[m.clip].name) + ".mov"), m.in, m.duration));
    }
    StoryPreset preset;
    preset.width = 128;
    preset.height = 72;
    preset.frameRate = 1;
    preset.frameScale = 30;
    start();
    const std::string file = out.file("mixed.mp4");
    startJob("X", Story(entries, "", 4, file, preset));
    ASSERT_EQ(waitForStatus("X", 0, 60000).back().status, 0);

    // The moment, clip and source frame at each story frame.
    std::vector<int> momentAt(storyFrames), sourceAt(storyFrames);
    for (size_t i = 0; i < std::size(moments); ++i) {
        const int end = i + 1 < std::size(moments) ? moments[i + 1].firstFrame : storyFrames;
        const int step = clipsMade[moments[i].clip].rate / 30;
        for (int j = moments[i].firstFrame; j < end; ++j) {
            momentAt[size_t(j)] = int(i);
            sourceAt[size_t(j)] = moments[i].firstSource + step * (j - moments[i].firstFrame);
        }
    }
    const auto frames = MeanLumaAndBlue(file);
    ASSERT_EQ(frames.size(), size_t(storyFrames));
    for (int j = 0; j < storyFrames; ++j) {
        SCOPED_TRACE(j);
        const auto& clip = clipsMade[moments[momentAt[size_t(j)]].clip];
        EXPECT_NEAR(frames[size_t(j)].second, clip.blue, 8);
        EXPECT_EQ(std::lround(frames[size_t(j)].first / 2), sourceAt[size_t(j)]);
    }

    const std::vector<double> onsets = BeepOnsets(file);
    // Every beep that the moments' stretches hold: 4 + 6 + 4 + 2.
    EXPECT_EQ(onsets.size(), 16u);
    for (const double t : onsets) {
        SCOPED_TRACE(t);
        const int j = std::min(storyFrames - 1, int(std::floor(t * 30)));
        const double rate = clipsMade[moments[momentAt[size_t(j)]].clip].rate;
        const double sourceTime = sourceAt[size_t(j)] / rate + (t - j / 30.0);
        const double beep = 0.1 + 0.25 * std::round((sourceTime - 0.1) / 0.25);
        EXPECT_NEAR(sourceTime, beep, 0.003);
    }
}

// What the preview shows and plays of a story: the engine's pictures
// (BGRA rows) and its stereo sound (16-bit, interleaved) of every frame,
// from the description's playlist at its preset, as the player builds it.
struct Preview {
    std::vector<std::string> pictures;
    std::vector<int16_t> sound;
};
Preview PreviewOf(const std::string& description, const StoryPreset& preset) {
    Preview preview;
    cJSON* doc = cJSON_Parse(description.c_str());
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        cJSON_GetObjectItem(doc, "playlist"), nullptr,
        cJSON_GetObjectItem(doc, "playlist_interpretation_method")->valuestring, unsigned(preset.width),
        unsigned(preset.height), unsigned(preset.frameRate), unsigned(preset.frameScale), 48000, 1.0, false));
    cJSON_Delete(doc);
    if (!list) {
        ADD_FAILURE() << "the engine cannot read the story";
        return preview;
    }
    unsigned int total = 0;
    EXPECT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), 0u);
    SXMediaPlayerRendererVisual pictures(SXMediaPlayerEnums::RENDERQUALITY_EXPORT, true);
    EXPECT_EQ(pictures.SetRenderResolution(SXMediaPlayerEnums::RESOLUTION_FULL), 0u);
    EXPECT_EQ(pictures.SetPlayList(list.get()), 0u);
    SXMediaPlayerRendererAudible sound;
    EXPECT_EQ(sound.SetExplicitRenderRequirementsAudibleFlagField(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO), 0u);
    EXPECT_EQ(sound.SetPlayList(list.get()), 0u);
    for (unsigned int f = 0; f < total; ++f) {
        SXMediaPlayerImageSet set;
        EXPECT_EQ(pictures.GetImageSetSync(f, &set, 0), 0u) << f;
        preview.pictures.push_back(rendertest::Rows(set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST)));
        EXPECT_EQ(pictures.ReleaseImages(&set), 0u);
        auto* chunks = new SXMediaPlayerAudioChunkSet();
        EXPECT_EQ(sound.GetAudioChunkSetSync(f, chunks, false), 0u) << f;
        for (auto& [layout, chunk] : chunks->chunks) {
            uint32_t samples = 0;
            chunk->GetNumFrames(&samples);
            const auto* at = reinterpret_cast<const int16_t*>(chunk->Buffer());
            preview.sound.insert(preview.sound.end(), at, at + size_t(samples) * 2);
        }
        EXPECT_EQ(sound.ReleaseAudioChunkSet(chunks), 0u);
    }
    pictures.RemovePlayList();
    sound.RemovePlayList();
    return preview;
}

// The energy ratio (dB) of a sound, times `gain`, to its difference from
// another over samples [from, to) of each.
double SignalToDifference(const std::vector<int16_t>& a, double gain, const std::vector<int16_t>& b, size_t from,
                          size_t to) {
    double signal = 0, difference = 0;
    for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i) {
        const double x = gain * a[i];
        signal += x * x;
        difference += (x - b[i]) * (x - b[i]);
    }
    return difference == 0 ? 99 : 10 * std::log10(signal / difference);
}

// The PSNR of the luma (BT.601) of two BGRA pictures of one size: what a
// saved 4:2:0 picture keeps whole.
double LumaPsnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    const auto luma = [](const std::string& p, size_t i) {
        return 0.114 * uint8_t(p[i]) + 0.587 * uint8_t(p[i + 1]) + 0.299 * uint8_t(p[i + 2]);
    };
    double sum = 0;
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        const double d = luma(a, i) - luma(b, i);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size() / 4)));
}

// A story mixing what users bring, saved, equals its preview frame for
// frame and in sound: a 4:3 photo first (filled and cropped), a phone clip
// turned by its display matrix (pillar-boxed, its sound at half gain), a
// 60 fps clip in the 30 fps story from between two of its frames (its
// sound at full gain) and a 4:3 clip cropped to fill (its sound fading
// out), over a song. Every saved frame (ffmpeg's decode) is nearest the
// preview's frame of its index, the engine's own picture, and its sound
// is the engine's mix, sample for sample within what AAC keeps.
TEST_P(StorySave, MixedStorySavesAsItsPreviewShowsAndPlaysIt) {
    namespace kt = kavro::testing;
    kil_force_runmode(1);
    const std::string photo = out.file("photo.jpg"), stored = out.file("upright.mp4"), phone = out.file("phone.mp4"),
                      sixty = out.file("sixty.mov"), square = out.file("square.mp4"), song = out.file("song.m4a");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", "-q:v", "2", photo}));
    const auto clip = [&](const std::string& file, const std::string& size, int rate, int hertz) {
        return kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + std::to_string(rate), "-f",
                           "lavfi", "-i", "sine=f=" + std::to_string(hertz) + ":sample_rate=48000", "-t", "3",
                           "-pix_fmt", "yuv420p", "-c:v", "libx264", "-crf", "12", "-c:a", "aac", "-b:a", "192k",
                           file});
    };
    ASSERT_TRUE(clip(stored, "320x240", 30, 700));
    ASSERT_TRUE(kt::ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=270", phone}));
    ASSERT_TRUE(clip(sixty, "320x180", 60, 1100));
    ASSERT_TRUE(clip(square, "320x240", 30, 1700));
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=5", "-c:a", "aac", "-b:a", "192k",
                            song}));
    std::string turned = ClipEntry(phone, 0.5, 1.0);
    turned.insert(1, R"("auto_fit":"letter_or_pillar_box","cardinal_rotation":"two_hundred_seventy_degrees",)" +
                         SoundGain(0.5, 0.5, 1.0));
    std::string fast = ClipEntry(sixty, 0.31, 1.0);
    fast.insert(1, SoundGain(1, 1, 1.0));
    std::string cropped = ClipEntry(square, 0.2, 0.8);
    cropped.insert(1, SoundGain(1, 0, 0.8));
    StoryPreset preset = SmallPreset(30);
    preset.width = 320;
    preset.height = 180;
    const std::string file = out.file("story.mp4");
    const std::string description = Story({PhotoEntry(photo, 1.0), turned, fast, cropped}, song, 3.8, file, preset);

    const Preview preview = PreviewOf(description, preset);
    ASSERT_EQ(preview.pictures.size(), 114u);
    start();
    startJob("S", description);
    ASSERT_EQ(waitForStatus("S", 0, 60000).back().status, 0);

    const std::string raw = out.file("story.bgra"), pcm = out.file("story.s16");
    ASSERT_TRUE(kt::ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    ASSERT_TRUE(kt::ffmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "48000", "-f", "s16le", pcm}));
    const std::string bytes = kt::readFile(raw);
    const size_t size = size_t(320) * 180 * 4;
    ASSERT_EQ(bytes.size(), preview.pictures.size() * size);
    for (size_t j = 0; j < preview.pictures.size(); ++j) {
        SCOPED_TRACE("frame " + std::to_string(j));
        const std::string saved = bytes.substr(j * size, size);
        const double own = LumaPsnr(saved, preview.pictures[j]);
        EXPECT_GE(own, 32.0);
        // Where a neighbour shows another picture, the saved frame is
        // nearer its own.
        for (const size_t k : {j - 1, j + 1}) {
            if (k < preview.pictures.size() && LumaPsnr(preview.pictures[k], preview.pictures[j]) < 40) {
                EXPECT_GT(own, LumaPsnr(saved, preview.pictures[k]) + 3) << "against frame " << k;
            }
        }
    }

    const std::string sound = kt::readFile(pcm);
    std::vector<int16_t> saved(sound.size() / 2);
    std::memcpy(saved.data(), sound.data(), saved.size() * 2);
    ASSERT_EQ(preview.sound.size(), size_t(3.8 * 48000) * 2);
    ASSERT_NEAR(double(saved.size()), double(preview.sound.size()), 2 * 1024.0);
    // The preview's stereo output comes from the engine's spatial decoder,
    // 5.1 dB below its sources; the saved file keeps the sources' level, as
    // ffmpeg's rendering of the same cuts does. One gain for the whole
    // story, and with it each tenth of a second the same: the cuts, the
    // moments' gains and the fade.
    double cross = 0, power = 0;
    for (size_t i = 0; i < preview.sound.size() && i < saved.size(); ++i) {
        cross += double(preview.sound[i]) * saved[i];
        power += double(preview.sound[i]) * preview.sound[i];
    }
    const double gain = cross / power;
    EXPECT_NEAR(20 * std::log10(gain), 5.1, 0.3);
    for (size_t at = 0; at + 9600 <= preview.sound.size(); at += 9600) {
        SCOPED_TRACE("from sample " + std::to_string(at / 2));
        EXPECT_GE(SignalToDifference(preview.sound, gain, saved, at, at + 9600), 20.0);
    }
}

// A clip whose frames last 2/30, then 3/30, then 1/30 s (64 frames, frame n
// grey 40 + 2n) saved at 30 fps from 0.31 s (inside its frame 4) for 2.5 s,
// alone and over music: each saved frame is the source frame on show at its
// time, found by the frames' own times, as ffmpeg's 30 fps rendering of the
// whole clip shows it from its frame 9 on (no frame starts between 9/30 and
// 0.31 s), not the frame the mean rate (19.4 fps) puts there.
TEST_P(StorySave, AVariableRateClipSavesEachFrameAtItsOwnTime) {
    const std::string clip = out.file("varying.mp4"), music = out.file("music.m4a");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=128x72:r=30,geq=lum='40+2*N':cb=128:cr=128",
                                        "-vf", "setpts='if(lt(N,15),2*N,if(lt(N,25),30+3*(N-15),60+(N-25)))'",
                                        "-frames:v", "64", "-fps_mode", "passthrough", "-c:v", "libx264", "-qp", "0",
                                        "-pix_fmt", "yuv420p", clip}));
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "aac", music}));
    const std::string shown = out.file("shown.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-i", clip, "-vf", "fps=30,trim=start_frame=9:end_frame=84", "-c:v", "libx264", "-qp", "0", shown}));
    const std::vector<long> expected = FramesByGrey(shown);
    ASSERT_EQ(expected.size(), 75u);
    const StoryPreset preset = SmallPreset(30);
    start();
    for (const bool withMusic : {false, true}) {
        SCOPED_TRACE(withMusic ? "over music" : "alone");
        const std::string id = withMusic ? "VM" : "VA", file = out.file(id + ".mp4");
        startJob(id, Story({ClipEntry(clip, 0.31, 2.5)}, withMusic ? music : "", 2.5, file, preset));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        EXPECT_EQ(FramesByGrey(file), expected);
    }
}

// A trimmed clip at the source's rate starts on the source frame nearest its
// start and goes on frame by frame, none shown twice: a 29.97 fps source of
// flat greys (frame n is grey 2n) trimmed from a frame's start, from just
// after one (its nearest frame lies before the start) and from just before
// one, as ffmpeg decodes the output.
TEST_F(ExporterService, TrimStartsOnTheNearestFrameAndRepeatsNone) {
    const std::string source = out.file("greys.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                        "nullsrc=s=128x72:r=30000/1001:d=3,geq=lum='2*N':cb=128:cr=128", "-pix_fmt",
                                        "yuv420p", "-c:v", "libx264", "-qp", "0", source}));
    const double frame = 1001.0 / 30000;
    const double starts[] = {0, 30 * frame + 0.2 * frame, 45 * frame - 0.2 * frame};
    start();
    for (size_t n = 0; n < std::size(starts); ++n) {
        SCOPED_TRACE(starts[n]);
        ExportRequest request;
        request.source = source;
        request.output = out.file("trim" + std::to_string(n) + ".mp4");
        request.start = starts[n];
        request.duration = 1;
        request.width = 128;
        request.height = 72;
        const std::string id = "T" + std::to_string(n);
        startJob(id, workertest::exportDescription(request));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        const std::string raw = out.file("trim" + std::to_string(n) + ".yuv");
        ASSERT_TRUE(kavro::testing::ffmpeg({"-i", request.output, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}));
        const std::string bytes = kavro::testing::readFile(raw);
        const size_t size = 128 * 72 * 3 / 2, luma = 128 * 72;
        std::vector<long> shown, wanted;
        const long first = std::lround(starts[n] / frame);
        for (size_t at = 0; at + size <= bytes.size(); at += size) {
            double sum = 0;
            for (size_t i = 0; i < luma; ++i) {
                sum += uint8_t(bytes[at + i]);
            }
            shown.push_back(std::lround(sum / luma / 2));
            wanted.push_back(first + static_cast<long>(wanted.size()));
        }
        EXPECT_EQ(shown.size(), 30u);
        EXPECT_EQ(shown, wanted);
    }
}

// A ride as a camera records it, in a few seconds: a 29.97 fps picture
// whose frame n is grey n and a tone, made by ffmpeg, merged by the movie
// library with telemetry written by its writer (samples of 1.001 s, each
// with ten GPS fixes whose latitude counts the fixes: 46 + n / 10000).
std::vector<std::string> RideSamples(int seconds) {
    std::vector<std::string> samples;
    for (int i = 0; i < seconds; ++i) {
        std::string fixes;
        for (int n = i * 10; n < i * 10 + 10; ++n) {
            for (const int64_t v : {46000000 + n * 100, 7000000 + n * 50, 10000 + n, 12000, 1200}) {
                fixes += Kinetra::testing::BigEndian(static_cast<uint64_t>(v), 4);
            }
        }
        std::string scales;
        for (const int64_t v : {1000000, 1000000, 10, 1000, 100}) {
            scales += Kinetra::testing::BigEndian(static_cast<uint64_t>(v), 4);
        }
        samples.push_back(Kinetra::testing::Container(
            "DEVC", Kinetra::testing::TextRecord("DVNM", "Camera") +
                        Kinetra::testing::Container("STRM", Kinetra::testing::Record("SCAL", 'l', 4, 5, scales) +
                                                                Kinetra::testing::Record("GPS5", 'l', 20, 10, fixes))));
    }
    return samples;
}
std::string MakeRide(const kavro::testing::TempDir& dir, int seconds) {
    const std::string video = dir.file("ride.mp4"), ride = dir.file("ride.mov");
    const std::vector<std::string> samples = RideSamples(seconds);
    const auto telemetry = Kinetra::testing::MakeTelemetryFile(Kinetra::testing::Producer::Writer,
                                                               dir.file("telemetry.mov"), samples);
    const std::string length = std::to_string(seconds);
    const bool made =
        !telemetry.path.empty() &&
        kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                "nullsrc=s=128x72:r=30000/1001:d=" + length + ",geq=lum='N':cb=128:cr=128", "-f",
                                "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", length, "-pix_fmt",
                                "yuv420p", "-c:v", "libx264", "-qp", "0", "-c:a", "aac", video}) &&
        QuickTime64FileUtilities::MergeFiles(video, telemetry.path, ride,
                                             {QuickTime64FileUtilities::MetadataDonationTelemetry},
                                             QuickTime64FileUtilities::MergeFilesFullFileFileOffset,
                                             QuickTime64FileUtilities::MergeFilesFullFileFileDuration, nullptr) == 0;
    return made ? ride : std::string();
}

// The GPS fixes of a movie as the telemetry library reads them: (seconds,
// latitude) rows.
std::vector<std::pair<double, double>> RideFixes(const std::string& movie) {
    using namespace Kinetra;
    DataProfileManager::getSingleton().getProfiles().clear();
    auto profile = std::make_shared<PVMFDataProfile>();
    profile->setName("camera");
    profile->setDeviceName("Camera");
    profile->getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::Contains, false, "Camera:GPS5"),
                                        DataProfileManager::getSingleton().GetDataType("Other", "Other"), 1));
    DataProfileManager::getSingleton().getProfiles().push_back(profile);
    PVMFImporter::SetGPSPrecisionFiltering(false);
    PVMFImporter importer(std::make_shared<QuicktimeFileSource>(movie));
    importer.BeginImport();
    std::vector<std::pair<double, double>> rows;
    for (const auto& stream : importer.GetTelemetryStreams()) {
        for (int r = 0; stream->getName() == "Camera:GPS5" && r < stream->getRowCount(); ++r) {
            rows.emplace_back(stream->GetDataValueAtRowIndex(r, 0), stream->GetDataValueAtRowIndex(r, 1));
        }
    }
    DataProfileManager::getSingleton().getProfiles().clear();
    return rows;
}

// The names in a folder that start with a dot (but "." and "..").
std::vector<std::string> HiddenEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') {
            names.push_back(name);
        }
    }
    return names;
}

// The number of telemetry tracks the movie library finds in a movie.
size_t TelemetryTracks(const std::string& movie) {
    QuickTimeReader<SyncFileReader> reader;
    std::vector<uint32_t> tracks;
    EXPECT_EQ(reader.Open(movie.c_str()), 0u) << movie;
    reader.movieAtom.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName, &tracks);
    reader.Close();
    return tracks.size();
}

// A clip trimmed from a ride keeps its telemetry, cut with the picture:
// from a sample's start (5.0 s: the first frame, 5.005 s, is where sample
// 5 starts) and from inside one (5.5 s: the first frame, 5.5055 s, lies
// half a sample into sample 5). ffprobe lists the data track as the
// source's, as long as the picture within a sample; the telemetry library
// reads from the clip the source's fixes, each at its source time less the
// first frame's, over the whole clip; ffmpeg's decode shows the source's
// frames from the nearest one on.
TEST_F(ExporterService, TrimmedRideKeepsItsTelemetryCutWithThePicture) {
    const std::string ride = MakeRide(out, 8);
    ASSERT_FALSE(ride.empty());
    auto source = kavro::testing::probeStream(ride, "d:0");
    ASSERT_EQ(source["codec_tag_string"], "pvmd");
    const std::vector<std::pair<double, double>> sourceFixes = RideFixes(ride);
    ASSERT_EQ(sourceFixes.size(), 80u);
    const double frame = 1001.0 / 30000, seconds = 2;
    start();
    for (const double from : {5.0, 5.5}) {
        SCOPED_TRACE(from);
        ExportRequest request;
        request.source = ride;
        request.output = out.file("ride-" + std::to_string(int(from * 10)) + ".mp4");
        request.start = from;
        request.duration = seconds;
        request.width = 128;
        request.height = 72;
        const std::string id = "D" + std::to_string(int(from * 10));
        startJob(id, workertest::exportDescription(request));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);

        auto picture = kavro::testing::probeStream(request.output, "v:0");
        auto data = kavro::testing::probeStream(request.output, "d:0");
        EXPECT_EQ(data["codec_tag_string"], source["codec_tag_string"]);
        EXPECT_EQ(data["TAG:handler_name"], source["TAG:handler_name"]);
        EXPECT_NEAR(std::stod(data["duration"]), std::stod(picture["duration"]), 1.001);

        const long first = std::lround(from / frame);
        const std::vector<std::pair<double, double>> fixes = RideFixes(request.output);
        ASSERT_FALSE(fixes.empty());
        for (const auto& fix : fixes) {
            const long n = std::lround((fix.second - 46) * 10000);
            ASSERT_TRUE(n >= 0 && n < long(sourceFixes.size())) << fix.second;
            EXPECT_DOUBLE_EQ(fix.second, sourceFixes[size_t(n)].second);
            EXPECT_NEAR(fix.first, sourceFixes[size_t(n)].first - double(first) * frame, 1e-3) << n;
        }
        // The fixes cover the clip: the first at or before its start, within
        // a sample (the one on show there); the last within a sample of its
        // end.
        EXPECT_LE(fixes.front().first, 1e-3);
        EXPECT_GT(fixes.front().first, -1.001);
        EXPECT_GE(fixes.back().first, seconds - 0.1001 - 1e-3);
        EXPECT_LT(fixes.back().first, seconds + 1.001);

        EXPECT_EQ(HiddenEntries(out.path()), std::vector<std::string>{}) << "temporaries are left";

        std::vector<long> shown, wanted;
        for (const double grey : MeanGreys(request.output, 128, 72)) {
            shown.push_back(std::lround(grey));
            wanted.push_back(first + long(wanted.size()));
        }
        EXPECT_EQ(shown.size(), 60u);
        EXPECT_EQ(shown, wanted);
    }
}

// A ride whose telemetry the clip cannot keep is trimmed as before, its
// clip without the data track: one without sound (ffmpeg's picture and
// data track; the movie library joins telemetry only to a movie with
// sound), and one whose data track's media lasts 0 units (no sample
// duration).
TEST_F(ExporterService, TrimmedRideWhoseTelemetryCannotBeKeptSavesWithoutIt) {
    const auto silent = Kinetra::testing::MakeTelemetryFile(Kinetra::testing::Producer::FfmpegMov,
                                                            out.file("silent.mov"), RideSamples(4));
    ASSERT_FALSE(silent.path.empty());
    // The data track's media header (the last before its handler's name):
    // its duration is set to 0.
    std::string bytes = kavro::testing::readFile(MakeRide(out, 4));
    const size_t header = bytes.rfind("mdhd", bytes.find("Kavro MET"));
    ASSERT_NE(header, std::string::npos);
    bytes.replace(header + 20, 4, std::string(4, '\0'));
    ASSERT_TRUE(kavro::testing::writeFile(out.file("timeless.mov"), bytes));
    start();
    for (const std::string& ride : {silent.path, out.file("timeless.mov")}) {
        SCOPED_TRACE(ride);
        ASSERT_EQ(TelemetryTracks(ride), 1u);
        ExportRequest request;
        request.source = ride;
        request.output = ride + ".clip.mp4";
        request.start = 1;
        request.duration = 2;
        request.width = 64;
        request.height = 48;
        const std::string id = "S" + std::to_string(ride.size());
        startJob(id, workertest::exportDescription(request));
        ASSERT_EQ(waitForStatus(id, 0, 60000).back().status, 0);
        EXPECT_EQ(kavro::testing::probeStream(request.output, "v:0")["codec_name"], "h264");
        EXPECT_EQ(TelemetryTracks(request.output), 0u);
    }
    EXPECT_EQ(HiddenEntries(out.path()), std::vector<std::string>{}) << "temporaries are left";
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

TEST_P(StorySave, AnswersErrorForWorkItCannotUse) {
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
        // A story fails at its second moment, in its sound or (all moments
        // muted) in its pictures once the encoder has begun.
        {"a story with a moment it cannot read",
         Story({ClipEntry(clips->file("short.mp4"), 0, 1), ClipEntry(out.file("taken.mp4"), 0, 1)}, "", 0,
               out.file("story.mp4"))},
        {"a muted story with a moment it cannot read",
         Story({muted(ClipEntry(clips->file("short.mp4"), 0, 1)), muted(ClipEntry(out.file("taken.mp4"), 0, 1))}, "",
               0, out.file("muted.mp4"))},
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
    for (const char* name : {"x.mp4", "story.mp4", "muted.mp4"}) {
        EXPECT_NE(stat(out.file(name).c_str(), &st), 0) << name;
    }
    // The stories' temporary sound is gone with them.
    const std::string folder = std::string(getenv("HOME"));
    std::FILE* left = popen(("find '" + folder + "' -name 'story-*'").c_str(), "r");
    ASSERT_NE(left, nullptr);
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, left) != nullptr) {
        found += line;
    }
    pclose(left);
    EXPECT_EQ(found, "");
}

// The states (as /proc/PID/stat gives them: "R", "S", "T" for stopped...)
// of the ffmpegs running below the process `root`.
std::vector<char> ffmpegStates(int root) {
    struct Process {
        int parent = 0;
        char state = '?';
        std::string name;
    };
    std::map<int, Process> processes;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
        const int pid = atoi(e->d_name);
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (pid > 0 && open != std::string::npos && close != std::string::npos && close + 4 < line.size()) {
            Process& p = processes[pid];
            p.name = line.substr(open + 1, close - open - 1);
            p.state = line[close + 2];
            p.parent = atoi(line.c_str() + close + 4);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    std::vector<char> states;
    for (const auto& [pid, p] : processes) {
        int at = p.parent;
        while (at > 1 && at != root) {
            const auto up = processes.find(at);
            at = up == processes.end() ? 0 : up->second.parent;
        }
        if (at == root && p.name == "ffmpeg") {
            states.push_back(p.state);
        }
    }
    return states;
}

// A story of many moments with their sound, paused once its progress has
// moved: every ffmpeg of the save (the encoder and the moments' pictures
// and sound, those waiting their turn too) stops or has ended, with the
// file begun;
// cancelled then, it ends with status 1, none of them left and no file.
TEST_F(ExporterService, StoryPausedMidSaveStopsAllItsPartsAndCancelsWhole) {
    std::vector<std::string> moments;
    for (int i = 0; i < 24; ++i) {
        moments.push_back(ClipEntry(clips->file("short.mp4"), 0.2 * (i % 5), 1));
    }
    StoryPreset preset;
    preset.width = 1280;
    preset.height = 720;
    const std::string file = out.file("story.mp4");
    start();
    startJob("SP", Story(moments, "", 0, file, preset));
    ASSERT_TRUE(kavro::testing::eventually([&] {
        for (const Report& r : reports("SP")) {
            if (r.progress && r.numerator > 0) {
                return true;
            }
        }
        return false;
    }));
    command("SP", "pause");
    std::vector<char> states;
    ASSERT_TRUE(kavro::testing::eventually([&] {
        states = ffmpegStates(service->pid());
        // A piece whose whole output waits in its pipe may have ended ("Z").
        return states.size() >= 3 &&
               std::all_of(states.begin(), states.end(), [](char state) { return state == 'T' || state == 'Z'; });
    })) << "the states of its ffmpegs: " << std::string(states.begin(), states.end());
    for (const Report& r : reports("SP")) {
        EXPECT_NE(r.status, 0);
    }
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << "the encoder has begun the file";

    command("SP", "cancel", true);
    EXPECT_EQ(waitForStatus("SP", 1).back().status, 1);
    EXPECT_TRUE(ffmpegStates(service->pid()).empty());
    EXPECT_NE(stat(file.c_str(), &st), 0);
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
    EXPECT_EQ(HiddenEntries(out.path()), std::vector<std::string>{}) << "temporaries are left";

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
