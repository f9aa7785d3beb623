// A document's clips on screen: the source frame of every playlist frame in
// the storyboard's render record, and a few frames rendered with
// GetImageSetSync against ffmpeg's decode of the same source frame.
#include <gtest/gtest.h>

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
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                             R"("entries":[)" +
                             entry + R"("point_in_seconds":0.5,"playback_duration_seconds":1.0},)" + entry +
                             R"("point_in_seconds":1.2,"playback_duration_seconds":0.5}]}}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    ASSERT_TRUE(doc);
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", 320, 240, 1001, 30000, 48000, 1.0, false));
    cJSON_Delete(doc);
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
        SXMediaPlayerImageSet set;
        ASSERT_EQ(renderer.GetImageSetSync(j, &set, 0), ERROR_OKAY);
        const std::string rows = rendertest::Rows(set.GetImage(E::IMAGETYPE_FIRST));
        EXPECT_EQ(renderer.ReleaseImages(&set), ERROR_OKAY);
        const unsigned int source = j < 29 ? 14 + j : 35 + (j - 29);
        EXPECT_GE(stagetest::Psnr(rows, frames.substr(source * kFrameBytes, kFrameBytes)), 45.0);
    }
}
