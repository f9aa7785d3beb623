// The video output object on a drawing surface over a window of a private
// Xvfb server: nothing is made before a surface is bound (and a later call
// makes it), placement goes to the surface, and the facade hands the engine
// visualizer to its player, which then answers for the window's size.
#include <gtest/gtest.h>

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
    int swapOpenGLBuffers() override { return kgl_flush_drawable(kgl_view_context_get_context(view_)); }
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

TEST(VideoOutput, MadeOnceASurfaceIsBoundAndHandedToThePlayer) {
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
        EXPECT_EQ(player.RemoveVisualizer(&output), ERROR_OKAY);
        EXPECT_EQ(player.enginePlayer()->GetWindowSize(&width, &height), ERROR_INVALID_OP);
    }
    playertest::DestroyWindow(window);
}

}  // namespace
