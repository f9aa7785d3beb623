// The video output object on a drawing surface over a window of a private
// Xvfb server: nothing is made before a surface is bound (and a later call
// makes it), placement goes to the surface, and the facade draws through it:
// paused after seeks and after playing, the window shows ffmpeg's frame at
// the reported index.
#include <gtest/gtest.h>

#include <QtCore/QThread>

#include "FacadeTestSupport.h"
#include "kavro/openglplayer/OpenGLWindow.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
// Last: it brings Xlib's macros (Status, None, Bool), which the headers
// above do not expect.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

using namespace SXMediaPlayerError;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

// A drawing surface over an X window, noting placement requests.
class WindowSurface : public OpenGLOpaquePlatformContext {
public:
    explicit WindowSurface(unsigned long window) : window_(window), view_(playertest::ViewContextOn(window)) {}
    ~WindowSurface() override { kgl_view_context_release(view_); }
    int makeOpenGLContextCurrent() override { return kgl_view_context_make_current(view_); }
    int restoreOpenGLContext() override { return kgl_set_current_context(nullptr); }
    // The engine asks for the swap after its draw cycle let go of the
    // context: the surface makes its own current around it.
    int swapOpenGLBuffers() override {
        kgl_current_state saved;
        kgl_save_current(&saved);
        const int made = kgl_view_context_make_current(view_);
        const int swapped = made == KGL_OK ? kgl_flush_drawable(kgl_view_context_get_context(view_)) : made;
        kgl_restore_current(&saved);
        return swapped;
    }
    bool getSize(int* width, int* height) override {
        XWindowAttributes a;
        XGetWindowAttributes(playertest::X(), Window(window_), &a);
        *width = a.width;
        *height = a.height;
        return true;
    }
    void setWindowPos(float x, float y, float w, float h) override { placed.push_back({x, y, w, h}); }
    void setVisible(bool visible) override { shown.push_back(visible); }
    bool updateContext() override { return true; }
    bool useProgram(bool, unsigned) override { return true; }
    void beginDraw() override {}
    void finishDraw() override {}

    std::vector<std::vector<float>> placed;
    std::vector<bool> shown;

private:
    unsigned long window_;
    kgl_view_context* view_ = nullptr;
};

TEST(VideoOutput, MadeOnceASurfaceIsBoundAndShowsFfmpegsFrames) {
    if (!playertest::XEnvironment::up())
        GTEST_SKIP() << "no Xvfb";
    constexpr int kW = 320, kH = 240;
    unsigned long window = playertest::PlainWindow(100, 100, kW, kH);
    {
        // The surface outlives the output drawn on it, as the plug-in view's does.
        WindowSurface surface(window);
        KavroEditQtVisualizer output(nullptr, nullptr);
        // Before the plug-in view binds its surface.
        output.setPosition(1, 2, 3, 4);
        output.setVisible(true);
        output.initialize();
        EXPECT_EQ(output.engineVisualizer(), nullptr);
        output.setOpenGLWidget(nullptr);
        output.initialize();
        EXPECT_EQ(output.engineVisualizer(), nullptr);
        EXPECT_EQ(output.VerboseErrors(true), 0);

        output.setOpenGLWidget(&surface);
        output.initialize();
        SXMediaPlayerVisualizerOpenGL* made = output.engineVisualizer();
        ASSERT_NE(made, nullptr);
        output.initialize();
        EXPECT_EQ(output.engineVisualizer(), made);
        output.setPosition(10, 20, kW, kH);
        output.setVisible(false);
        EXPECT_EQ(surface.placed, (std::vector<std::vector<float>>{{10, 20, float(kW), float(kH)}}));
        EXPECT_EQ(surface.shown, std::vector<bool>{false});

        // The facade hands the engine visualizer to its player once.
        KavroEditQtPlayer player(nullptr);
        ASSERT_EQ(player.AddVisualizer(&output), ERROR_OKAY);
        EXPECT_EQ(player.AddVisualizer(&output), ERROR_OP_FAILED);
        unsigned width = 0, height = 0;
        ASSERT_EQ(player.enginePlayer()->GetWindowSize(&width, &height), ERROR_OKAY);
        EXPECT_EQ(width, unsigned(kW));
        EXPECT_EQ(height, unsigned(kH));
        // Paused after seeks and after playing, the window shows ffmpeg's
        // frame at the reported index.
        const std::string& clip = facadetest::SilentClip();
        ASSERT_EQ(player.SetResolution(1), ERROR_OKAY);
        ASSERT_EQ(player.SetPlayList(QString::fromStdString(facadetest::Document(
                      {facadetest::VideoEntry(clip, facadetest::ClipSeconds(clip))}, facadetest::Preset(kW, kH)))),
                  ERROR_OKAY);
        ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        const auto frames = playerobjecttest::Decoded(clip, kW, kH);
        ASSERT_EQ(frames.size(), facadetest::Probed(clip, "v:0", "nb_frames"));
        auto shows = [&](unsigned frame) {
            const auto want = playertest::Opaque(frames.at(frame));
            return kavro::testing::eventually([&] { return playertest::ReadWindow(window) == want; }, 5000);
        };
        for (unsigned seek : {7u, 0u, 13u}) {
            SCOPED_TRACE("frame " + std::to_string(seek));
            ASSERT_EQ(player.SetFrameIndexPlayheadLocation(seek), ERROR_OKAY);
            ASSERT_EQ(player.enginePlayer()->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
            EXPECT_EQ(player.GetFrameIndexPlayheadLocation(), seek);
            EXPECT_TRUE(shows(seek));
        }
        ASSERT_EQ(player.SetFrameIndexPlayheadLocation(2), ERROR_OKAY);
        ASSERT_EQ(player.enginePlayer()->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
        ASSERT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
        QThread::msleep(150);
        ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        ASSERT_EQ(player.RefreshVideo(), ERROR_OKAY);
        const unsigned index = player.GetFrameIndexPlayheadLocation();
        EXPECT_TRUE(shows(index)) << "index " << index;
        EXPECT_EQ(player.RemoveVisualizer(&output), ERROR_OKAY);
        EXPECT_EQ(player.enginePlayer()->GetWindowSize(&width, &height), ERROR_INVALID_OP);
    }
    playertest::DestroyWindow(window);
}

// The page may delete its output while a player still draws on it: the
// output takes itself out of its player first. An output draws for one
// player at a time (a second drawing thread would take the window's context
// from the first): another player is refused it until the first lets go.
TEST(VideoOutput, DestroyedWhileAPlayerHoldsIt) {
    if (!playertest::XEnvironment::up())
        GTEST_SKIP() << "no Xvfb";
    const std::string& clip = facadetest::SilentClip();
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    unsigned long window = playertest::PlainWindow(100, 100, 160, 120);
    {
        WindowSurface surface(window);
        KavroEditQtPlayer first(nullptr), second(nullptr);
        ASSERT_EQ(first.SetPlayList(QString::fromStdString(
                      facadetest::Document({facadetest::VideoEntry(clip, facadetest::ClipSeconds(clip))}))),
                  ERROR_OKAY);
        {
            KavroEditQtVisualizer output(nullptr, &surface);
            output.initialize();
            ASSERT_NE(output.engineVisualizer(), nullptr);
            ASSERT_EQ(second.AddVisualizer(&output), ERROR_OKAY);
            EXPECT_EQ(first.AddVisualizer(&output), ERROR_OP_FAILED);
            ASSERT_EQ(second.RemoveVisualizer(&output), ERROR_OKAY);
            ASSERT_EQ(first.AddVisualizer(&output), ERROR_OKAY);
            EXPECT_EQ(second.AddVisualizer(&output), ERROR_OP_FAILED);
            ASSERT_EQ(first.SetPlaySpeed(1), ERROR_OKAY);
            QThread::msleep(100);
        }
        unsigned width = 0, height = 0;
        EXPECT_EQ(first.enginePlayer()->GetWindowSize(&width, &height), ERROR_INVALID_OP);
        EXPECT_EQ(second.enginePlayer()->GetWindowSize(&width, &height), ERROR_INVALID_OP);
        EXPECT_EQ(first.SetPlaySpeed(1), ERROR_OKAY);
        QThread::msleep(100);
        EXPECT_EQ(first.SetPlaySpeed(0), ERROR_OKAY);
        EXPECT_EQ(first.RefreshVideo(), ERROR_OKAY);
    }
    playertest::DestroyWindow(window);
}

}  // namespace
