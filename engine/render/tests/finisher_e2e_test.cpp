// First frames end to end through the finisher: a stereo playlist of solid
// colours and a JPEG still on two tracks plays at render resolution 1
// through StartUpAsync and GetImageSetAsync; each frame's two eyes equal the
// compositor's Python model of their layers, and its red-cyan image is the
// anaglyph of those eyes.
#include "CompositorFixtures.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"

using namespace renderertest;
using namespace compositortest;
using namespace SXMediaPlayerError;
using Utilities = SXMediaPlayer3DDisplayTypeUtilities;

TEST(FinisherEndToEnd, StereoPlaylistGivesBothEyesAndTheAnaglyph) {
    if (!T::haveProgram("python3") || !T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 64, h = 48;
    T::TempDir dir;
    const std::string jpeg = dir.file("still.jpg");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=80x60", "-frames:v", "1", jpeg}));
    auto list = TwoTrackPlayList(w, h, jpeg);
    ASSERT_NE(list, nullptr);
    CompositingRenderer renderer;
    renderer.stereo = true;  // the display type asked for is red-cyan (32)
    ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(renderer.StartUpAsync(0, kFrames, 0), ERROR_OKAY);
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> eyes, anaglyphs;
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SXMediaPlayerImageSet set;
        ASSERT_TRUE(TakeSet(renderer, frame, &set)) << frame;
        for (bool right : {false, true}) {
            eyes.push_back(BytesOf(set.GetImage(right ? E::IMAGETYPE_SECOND : E::IMAGETYPE_FIRST)));
            frames.push_back(renderer.FrameOf(frame, right, w, h));
            ASSERT_EQ(frames.back().layers.size(), 2u);
        }
        anaglyphs.push_back(BytesOf(set.GetImage(static_cast<E::ImageTypes>(Utilities::kRedCyan))));
        renderer.ReleaseImages(&set);
    }
    ExpectModel(eyes, frames, 0);
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<uint8_t>& left = eyes[2 * frame];
        const std::vector<uint8_t>& right = eyes[2 * frame + 1];
        ASSERT_EQ(anaglyphs[frame].size(), left.size());
        // Red from the left eye, green and blue from the right, alpha the
        // larger.
        for (size_t i = 0; i < left.size(); i += 4) {
            const uint8_t want[4] = {right[i], right[i + 1], left[i + 2], std::max(left[i + 3], right[i + 3])};
            ASSERT_TRUE(std::equal(want, want + 4, anaglyphs[frame].begin() + i)) << "byte " << i;
        }
    }
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}
