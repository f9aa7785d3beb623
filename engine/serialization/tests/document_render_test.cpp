// A document's clips on screen and heard: the source frame of every playlist
// frame in the storyboard's render record, a few frames rendered with
// GetImageSetSync against ffmpeg's decode of the same source frame, and the
// first source sample of the clips' sound at each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ImageRows.h"
#include "StageFixtures.h"
#include "kavro/json/cJSON.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

using namespace SXMediaPlayerError;
namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;

namespace {

constexpr size_t kFrameBytes = size_t(320) * 240 * 4;

unsigned int SourceFrameAt(SXMediaPlayerPlayList* list, unsigned int frame) {
    SXMediaPlayerPlayListRenderInfoVisual record;
    EXPECT_EQ(list->GetFrameIndexRenderInfo(frame, &record, false, E::RENDERQUALITY_EXPORT), 0u);
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record.nodes)
        if (auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
            return video->sourceFrameIndex;
    ADD_FAILURE() << "no video at frame " << frame;
    return 0;
}

// The first source sample of the clip sound heard at a playlist frame.
long long SourceSampleAt(SXMediaPlayerPlayList* list, unsigned int frame) {
    SXMediaPlayerPlayListRenderInfoAudible record;
    EXPECT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(frame, &record), 0u);
    for (const auto* node : record.nodes)
        if (!node->fileName.empty())
            return node->startFrame;
    ADD_FAILURE() << "no clip sound at frame " << frame;
    return -1;
}

// A clip of `frames` frames at `rate` (ffmpeg's "n/d") with a tone, each
// frame a different picture. Returns: false when ffmpeg cannot make it.
bool MakeClip(const std::string& path, const std::string& rate, int frames) {
    return T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + rate, "-f", "lavfi", "-i",
                      "sine=f=1000:sample_rate=48000", "-frames:v", std::to_string(frames), "-shortest", "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", path});
}

// The playlist of a document's one video track at 320x240, `rate` time
// units per frame and `scale` per second.
std::unique_ptr<SXMediaPlayerPlayList> Read(const std::string& entries, unsigned int rate, unsigned int scale,
                                            bool sound) {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
                             std::string(sound ? "true" : "false") + R"(","entries":[)" + entries + "]}}}";
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc);
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", 320, 240, rate, scale, 48000, 1.0, false));
    cJSON_Delete(doc);
    return list;
}

std::string Moment(const std::string& clip, const std::string& timing) {
    return R"({"version":1,"type":"video","file_path":")" + clip + R"(",)" + timing + "}";
}

// ffmpeg's PSNR of the playlist frame as the renderer draws it against a
// BGRA picture.
double RenderedPsnr(SXMediaPlayerRendererVisual& renderer, unsigned int frame, const std::string& picture) {
    SXMediaPlayerImageSet set;
    EXPECT_EQ(renderer.GetImageSetSync(frame, &set, 0), ERROR_OKAY);
    const std::string rows = rendertest::Rows(set.GetImage(E::IMAGETYPE_FIRST));
    EXPECT_EQ(renderer.ReleaseImages(&set), ERROR_OKAY);
    return stagetest::Psnr(rows, picture);
}

}  // namespace

// Two trims of one 29.97 clip on a 29.97 track, each starting and ending on
// the frame nearest its time. The first starts at 0.5 s = source 14.985
// (frame 15) and ends at 29.97 (frame 30); the second starts at 1.2 s =
// source 35.96 (frame 36) and ends at 1.5 s = 44.955 (frame 45): 15 frames.
TEST(DocumentRender, SourceFramesAndPicturesFollowTheTrims) {
    kil_force_runmode(1);
    T::TempDir dir;
    const std::string clip = dir.file("clip.mov"), raw = dir.file("clip.bgra");
    if (!T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-frames:v", "60", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip}) ||
        !T::ffmpeg({"-i", clip, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    const std::string frames = T::readFile(raw);
    ASSERT_EQ(frames.size(), 60 * kFrameBytes);

    std::unique_ptr<SXMediaPlayerPlayList> list =
        Read(Moment(clip, R"("point_in_seconds":0.5,"playback_duration_seconds":1.0)") + "," +
                 Moment(clip, R"("point_in_seconds":1.2,"playback_duration_seconds":0.5)"),
             1001, 30000, false);
    ASSERT_TRUE(list);
    unsigned int total = 0;
    ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
    ASSERT_EQ(total, 45u);
    const auto shown = [](unsigned int j) { return j < 30 ? 15 + j : 36 + (j - 30); };
    for (unsigned int j = 0; j < total; ++j)
        EXPECT_EQ(SourceFrameAt(list.get(), j), shown(j)) << "frame " << j;

    SXMediaPlayerRendererVisual renderer(E::RENDERQUALITY_EXPORT, true);
    ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    for (unsigned int j : {0u, 29u, 30u, 44u}) {
        SCOPED_TRACE(j);
        EXPECT_GE(RenderedPsnr(renderer, j, frames.substr(shown(j) * kFrameBytes, kFrameBytes)), 45.0);
    }
}

// Moments of 2.0, 1.5 and 2.0 s on a 29.97 track cut at the frames nearest
// 59.94 and 104.895 (60 and 105) and end at 164.835 (165); the clip's sound
// is cut on the same frames, and at each frame its first sample is the one
// at the time of the picture shown (within a sample).
TEST(DocumentRender, MomentsCutOnTheNearestFrameWithTheirSound) {
    T::TempDir dir;
    const std::string clip = dir.file("clip.mov");
    ASSERT_TRUE(MakeClip(clip, "30000/1001", 150));
    const double in[] = {0.0, 1.0, 0.5}, length[] = {2.0, 1.5, 2.0};
    std::string entries;
    for (int i = 0; i < 3; ++i)
        entries += (i ? "," : "") + Moment(clip, "\"point_in_seconds\":" + std::to_string(in[i]) +
                                                     ",\"playback_duration_seconds\":" + std::to_string(length[i]));
    std::unique_ptr<SXMediaPlayerPlayList> list = Read(entries, 1001, 30000, true);
    ASSERT_TRUE(list);
    const unsigned int cuts[] = {0, 60, 105, 165};
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        unsigned int start = 0, frames = 0;
        ASSERT_EQ(list->GetEntryStartAndDurationVisual(0, i, &start, &frames, true), ERROR_OKAY);
        EXPECT_EQ(start, cuts[i]);
        EXPECT_EQ(frames, cuts[i + 1] - cuts[i]);
        ASSERT_EQ(list->GetEntryStartAndDurationAudible(0, i, &start, &frames, true), ERROR_OKAY);
        EXPECT_EQ(start, cuts[i]);
        EXPECT_EQ(frames, cuts[i + 1] - cuts[i]);
        // The point in on the frame nearest it: 0, 29.97 (30), 14.985 (15).
        const unsigned int first = static_cast<unsigned int>(std::lround(in[i] * 30000 / 1001));
        for (unsigned int j = cuts[i]; j < cuts[i + 1]; ++j) {
            const unsigned int source = SourceFrameAt(list.get(), j);
            EXPECT_EQ(source, first + (j - cuts[i])) << "frame " << j;
            EXPECT_NEAR(double(SourceSampleAt(list.get(), j)), source * 48000 * 1001 / 30000.0, 1.0) << "frame " << j;
        }
    }
}

// A clip at twice the track's rate (or its own) shows, from its point in,
// the source frames nearest the times of the track's frames, its sound
// starting at the same instant: point_in_seconds and point_in_seconds_source
// agree.
TEST(DocumentRender, PointInOfAFasterClipIsItsFirstFrame) {
    T::TempDir dir;
    const std::string c60 = dir.file("c60.mov"), c50 = dir.file("c50.mov"), c2997 = dir.file("c2997.mov");
    ASSERT_TRUE(MakeClip(c60, "60", 180) && MakeClip(c50, "50", 150) && MakeClip(c2997, "30000/1001", 90));
    struct Case {
        const char* name;
        std::string clip;
        double sourceRate;
        unsigned int rate, scale;
        std::string timing;
        unsigned int first, step;
        double slack;  // samples between the sound's time and the picture's
    } cases[] = {
        {"60 in 30", c60, 60, 1, 30, R"("point_in_seconds":0.5)", 30, 2, 1},
        {"60 in 30, source seconds", c60, 60, 1, 30, R"("point_in_seconds_source":0.5)", 30, 2, 1},
        {"50 in 25", c50, 50, 1, 25, R"("point_in_seconds":1.0)", 50, 2, 1},
        {"29.97 in 29.97", c2997, 30000.0 / 1001, 1001, 30000, R"("point_in_seconds":0.5)", 15, 1, 1},
        // 15 frames in, at 0.5005 s: the source frames nearest 30.03,
        // 32.03, ... are 30, 32, ...; the sound runs at the frames' times.
        {"60 in 29.97", c60, 60, 1001, 30000, R"("point_in_seconds":0.5)", 30, 2, 24000 / 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SXMediaPlayerPlayList> list =
            Read(Moment(c.clip, c.timing + R"(,"playback_duration_seconds":1.0)"), c.rate, c.scale, true);
        ASSERT_TRUE(list);
        for (unsigned int j = 0; j < 5; ++j) {
            const unsigned int source = SourceFrameAt(list.get(), j);
            EXPECT_EQ(source, c.first + j * c.step) << "frame " << j;
            EXPECT_NEAR(double(SourceSampleAt(list.get(), j)), source * 48000 / c.sourceRate, c.slack)
                << "frame " << j;
        }
    }
}


// A 30 fps story mixing 60 fps and 30 fps moments, some with points in
// between frames: each moment starts at the story frame nearest its time
// and shows from the frame nearest its point in (9.3 frames in: frame 9,
// source 18 of the 60 fps clip), every other source frame of the 60 fps
// clip; the clip's sound at each frame starts at the picture's time.
TEST(DocumentRender, MixedRateStoryShowsEachMomentFromItsPointIn) {
    T::TempDir dir;
    const std::string c60 = dir.file("c60.mov"), c30 = dir.file("c30.mov");
    ASSERT_TRUE(MakeClip(c60, "60", 126) && MakeClip(c30, "30", 120));
    const struct {
        std::string clip;
        double rate, in, duration;
        unsigned int firstFrame, firstSource;
    } moments[] = {
        {c60, 60, 0.5, 1.0, 0, 30},
        {c30, 30, 1.0, 1.5, 30, 30},
        {c60, 60, 0.31, 0.9, 75, 18},
        {c30, 30, 0.2, 0.6, 102, 6},
    };
    std::string entries;
    for (const auto& m : moments)
        entries += (entries.empty() ? "" : ",") +
                   Moment(m.clip, "\"point_in_seconds\":" + std::to_string(m.in) +
                                      ",\"playback_duration_seconds\":" + std::to_string(m.duration));
    std::unique_ptr<SXMediaPlayerPlayList> list = Read(entries, 1, 30, true);
    ASSERT_TRUE(list);
    unsigned int total = 0;
    ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
    ASSERT_EQ(total, 120u);
    for (size_t i = 0; i < std::size(moments); ++i) {
        const unsigned int end = i + 1 < std::size(moments) ? moments[i + 1].firstFrame : total;
        const unsigned int step = static_cast<unsigned int>(moments[i].rate / 30);
        unsigned int start = 0, frames = 0;
        ASSERT_EQ(list->GetEntryStartAndDurationVisual(0, unsigned(i), &start, &frames, true), ERROR_OKAY);
        EXPECT_EQ(start, moments[i].firstFrame);
        ASSERT_EQ(list->GetEntryStartAndDurationAudible(0, unsigned(i), &start, &frames, true), ERROR_OKAY);
        EXPECT_EQ(start, moments[i].firstFrame);
        for (unsigned int j = moments[i].firstFrame; j < end; ++j) {
            const unsigned int source = SourceFrameAt(list.get(), j);
            EXPECT_EQ(source, moments[i].firstSource + step * (j - moments[i].firstFrame)) << "frame " << j;
            EXPECT_NEAR(double(SourceSampleAt(list.get(), j)), source * 48000 / moments[i].rate, 1.0) << "frame " << j;
        }
    }
}

// A clip whose frames last 2/30, then 3/30, then 1/30 s (64 frames, frame n
// grey 40 + 2n; a mean of 19.4 fps) in a 30 fps story from 0.31 s (inside
// its frame 4, shown from 8/30 to 10/30 s) for 2.5 s: each story frame
// shows the source frame on show at its time, found by the frames' own
// times, as ffmpeg's 30 fps rendering of the whole clip shows it from its
// frame 9 (no frame starts between 9/30 and 0.31 s) on (its frames read
// back by grey), not the frame the mean rate puts there; the pictures are
// ffmpeg's.
TEST(DocumentRender, AVariableRateClipShowsEachFrameAtItsOwnTime) {
    kil_force_runmode(1);
    T::TempDir dir;
    const std::string clip = dir.file("varying.mp4"), raw = dir.file("shown.bgra"), luma = dir.file("shown.yuv");
    const std::string times = "setpts='if(lt(N,15),2*N,if(lt(N,25),30+3*(N-15),60+(N-25)))'";
    const std::string shown = "fps=30,trim=start_frame=9:end_frame=84";
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=320x240:r=30,geq=lum='40+2*N':cb=128:cr=128", "-vf", times,
                           "-frames:v", "64", "-fps_mode", "passthrough", "-c:v", "libx264", "-qp", "0", "-pix_fmt",
                           "yuv420p", clip}));
    ASSERT_TRUE(T::ffmpeg({"-i", clip, "-vf", shown, "-f", "rawvideo", "-pix_fmt", "yuv420p", luma}));
    ASSERT_TRUE(T::ffmpeg({"-i", clip, "-vf", shown, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string lumaBytes = T::readFile(luma), pictures = T::readFile(raw);
    const size_t lumaSize = size_t(320) * 240, yuvSize = lumaSize * 3 / 2;
    std::vector<unsigned int> expected;
    for (size_t at = 0; at + yuvSize <= lumaBytes.size(); at += yuvSize) {
        double sum = 0;
        for (size_t i = at; i < at + lumaSize; ++i)
            sum += static_cast<unsigned char>(lumaBytes[i]);
        expected.push_back(static_cast<unsigned int>(std::lround((sum / double(lumaSize) - 40) / 2)));
    }
    ASSERT_EQ(expected.size(), 75u);
    ASSERT_EQ(pictures.size(), 75 * kFrameBytes);

    std::unique_ptr<SXMediaPlayerPlayList> list =
        Read(Moment(clip, R"("point_in_seconds":0.31,"playback_duration_seconds":2.5)"), 1, 30, false);
    ASSERT_TRUE(list);
    unsigned int total = 0;
    ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
    ASSERT_EQ(total, 75u);
    std::vector<unsigned int> engine;
    for (unsigned int j = 0; j < total; ++j)
        engine.push_back(SourceFrameAt(list.get(), j));
    EXPECT_EQ(engine, expected);

    SXMediaPlayerRendererVisual renderer(E::RENDERQUALITY_EXPORT, true);
    ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    for (unsigned int j : {0u, 30u, 74u}) {
        SCOPED_TRACE(j);
        EXPECT_GE(RenderedPsnr(renderer, j, pictures.substr(j * kFrameBytes, kFrameBytes)), 45.0);
    }
}
