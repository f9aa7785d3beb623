// The player drawing the frames of an x264 clip with B-frames into a real
// output window (an OpenGL player on EGL in a private Xvfb server) after
// each seek: the window, read back, shows ffmpeg's frame.
#include <memory>

#include "PlayerObjectTestSupport.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
// Xlib's macros (Status, None, ...) come with it: last.
// clang-format off
#include "VisualizerTestSupport.h"
// clang-format on

namespace {

using namespace visualizertest;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

}  // namespace

TEST(PlayerFramesWindow, SeeksShowFfmpegsFramesInTheWindow) {
    if (!XEnvironment::up())
        GTEST_SKIP() << "Xvfb could not be started";
    const playerobjecttest::ClipFrames& clip = playerobjecttest::BFrameClip();
    if (clip.path.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    auto list = playerobjecttest::ClipPlayList(clip.path);
    ASSERT_NE(list, nullptr);
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> output(
        SXMediaPlayerVisualizerOpenGL::Create(SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, 320, 240));
    ASSERT_NE(output, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetResolution(SXMediaPlayerEnums::RESOLUTION_FULL), 0u);
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(output.get()), 0u);
    for (unsigned int seek : playerobjecttest::kClipSeeks) {
        SCOPED_TRACE("frame " + std::to_string(seek));
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(seek), 0u);
        const auto& want = clip.frames[std::min<size_t>(seek, clip.frames.size() - 1)];
        EXPECT_EQ(playerobjecttest::LargestDifference(ReadWindow(output->GetOpenGLPlayer()->window.nativeView()),
                                                      Opaque(want)),
                  0);
    }
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(output.get()), 0u);
    ASSERT_EQ(player.SetPlayList(nullptr), 0u);
}
