// A document's clips on screen: the source frame of every playlist frame in
// the storyboard's render record, and a few frames rendered with
// GetImageSetSync against ffmpeg's decode of the same source frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ImageRows.h"
#include "StageFixtures.h"
#include "kavro/json/cJSON.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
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

// The playlist a document of the entries (a JSON list's items) on video
// track 0 makes at 320 x 240 and `rate` / `scale` frames per second; null
// when it makes none.
std::unique_ptr<SXMediaPlayerPlayList> ReadStory(const std::string& entries, unsigned int rate, unsigned int scale) {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                             R"("entries":[)" +
                             entries + "]}}}";
    cJSON* doc = cJSON_Parse(text.c_str());
    if (!doc)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", 320, 240, rate, scale, 48000, 1.0, false));
    cJSON_Delete(doc);
    return list;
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

// Two trims of one 29.97 clip on a 29.97 track. Exactly: the first starts at
// 0.5 s = source 14.985, its 1 s is 29.97 frames (29); the second starts at
// 1.2 s = source 35.96 and its 0.5 s would get 14 frames, but the track is
// then 1.95 frames short, so the drift correction gives it one more (15).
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

    const std::string entry = R"({"version":1,"type":"video","file_path":")" + clip + R"(",)";
    std::unique_ptr<SXMediaPlayerPlayList> list =
        ReadStory(entry + R"("point_in_seconds":0.5,"playback_duration_seconds":1.0},)" + entry +
                      R"("point_in_seconds":1.2,"playback_duration_seconds":0.5})",
                  1001, 30000);
    ASSERT_TRUE(list);
    unsigned int total = 0;
    ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
    ASSERT_EQ(total, 44u);
    for (unsigned int j = 0; j < total; ++j)
        EXPECT_EQ(SourceFrameAt(list.get(), j), j < 29 ? 14 + j : 35 + (j - 29)) << "frame " << j;

    SXMediaPlayerRendererVisual renderer(E::RENDERQUALITY_EXPORT, true);
    ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    for (unsigned int j : {0u, 28u, 29u, 43u}) {
        SCOPED_TRACE(j);
        const unsigned int source = j < 29 ? 14 + j : 35 + (j - 29);
        EXPECT_GE(RenderedPsnr(renderer, j, frames.substr(source * kFrameBytes, kFrameBytes)), 45.0);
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
        ReadStory(R"({"version":1,"type":"video","file_path":")" + clip +
                      R"(","point_in_seconds":0.31,"playback_duration_seconds":2.5})",
                  1, 30);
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
