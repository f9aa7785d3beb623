// Playback into a real output window of a private Xvfb server, with
// openal-soft's null device as the audio master, from the frame after the
// start to the last frame of the clip, which the window shows at the end.
#include <stdlib.h>

#include <memory>

#include "ClockTestSupport.h"
#include "VisualizerTestSupport.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"

namespace {

using namespace clocktest;
using namespace visualizertest;

const bool kNullBackend = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);
::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

}  // namespace

TEST(ClockWindow, PlaysToTheEndWithAudioIntoAWindow) {
    ASSERT_TRUE(kNullBackend);
    if (!XEnvironment::up())
        GTEST_SKIP() << "Xvfb could not be started";
    constexpr int kW = 160, kH = 120, kFrames = 50;
    const std::string clip = IndexedClip("window.mp4", kPal, kFrames, true, kW, kH);
    auto list = IndexedPlayList(clip, kPal, true, kW, kH);
    ASSERT_NE(list, nullptr);
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> window(
        SXMediaPlayerVisualizerOpenGL::Create(SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, kW, kH));
    std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> device(SXMediaPlayerAudiblizerOpenAL::Create(100, 4));
    ASSERT_TRUE(window && device);
    // Only the play head of each draw: the window draws the same images.
    FrameRecorder recorder(kW, kH, list.get(), false);
    auto stopped = std::make_shared<Heard<int>>();
    {
        SXMediaPlayer player;
        ASSERT_EQ(player.SetPlayList(list.get()), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(window.get()), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&recorder), 0u);
        ASSERT_EQ(player.SetMediaPlayerAudiblizer(device.get()), 0u);
        StoppedListener listener(stopped);
        ASSERT_EQ(player.AddPlaybackStoppedInternallyNotificationRequest(&listener), 0u);
        ASSERT_EQ(player.SetPlaySpeed(1), 0u);
        ASSERT_TRUE(T::eventually([&] { return stopped->Values().size() == 1; }, 60000));
        const auto drawn = recorder.Draws();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front().playHead, 1u);
        EXPECT_GE(drawn.back().playHead, unsigned(kFrames - 1));
        // The window shows the last frame.
        int w = 0, h = 0;
        const auto shown = ReadWindow(window->GetOpenGLPlayer()->window.nativeView(), &w, &h);
        ASSERT_EQ(shown.size(), size_t(w) * h * 4);
        const uint8_t* centre = &shown[(size_t(h / 2) * w + w / 2) * 4];
        EXPECT_EQ(IndexOfColour(centre[2] / 255.0, centre[1] / 255.0, centre[0] / 255.0), kFrames - 1);
        ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&recorder), 0u);
        ASSERT_EQ(player.RemoveMediaPlayerVisualizer(window.get()), 0u);
    }
}
