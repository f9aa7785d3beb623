// The video surface over a real page in a host window on a private Xvfb
// server (xcb): the engine plays ffmpeg-made x264 clips through the player
// facade onto the surface's native child, whose pixels (XGetImage of the
// top-level window at the child's rectangle) match ffmpeg's frames scaled to
// that rectangle; moving it and full screen on and off put the video in its
// new place with the page's colour around it. Visibility, suppression and
// placement rules, the drawing bracket's failures, and the engine drawing
// while the GUI thread moves, resizes and suppresses the child.
#include <gtest/gtest.h>

#include <QtCore/QThread>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "FacadeTestSupport.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
// Last: it brings Xlib's macros (Status, None, Bool), which the headers
// above do not expect.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

using namespace SXMediaPlayerError;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

constexpr int kWindowW = 640, kWindowH = 480;
// The page's own colour, as B, G, R.
constexpr uint8_t kPage[3] = {0xCC, 0x66, 0x33};
const char* const kPageText = "<!DOCTYPE html><html><body style=\"margin:0;background:#3366cc\"></body></html>";

bool startQt() {
    static const bool started = [] {
        if (!playertest::XEnvironment::up())
            return false;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pagetest::ensureApplication();
        return true;
    }();
    return started;
}

// 150 frames (five seconds) of 320 x 240 without sound.
const std::string& LongClip() {
    static const std::string path = facadetest::MakeClip("long.mp4", "320x240", "30000/1001", 150, false);
    return path;
}

// Every frame of a clip scaled by ffmpeg to a size, as B, G, R, A bytes:
// converted to colour first and then scaled bilinearly, as the engine's
// presentation does.
std::vector<std::vector<uint8_t>> ScaledFrames(const std::string& clip, int width, int height) {
    kavro::testing::TempDir dir;
    const std::string out = dir.file("frames.raw");
    if (!kavro::testing::ffmpeg(
            {"-i", clip, "-vf",
             "format=bgra,scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear",
             "-pix_fmt", "bgra", "-f", "rawvideo", out}))
        return {};
    const std::string bytes = kavro::testing::readFile(out);
    const size_t size = size_t(width) * height * 4;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.push_back(playertest::Opaque(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + size)));
    return frames;
}

// Whether the engine's shared-context lock can be taken from another thread
// within two seconds. When it cannot, the caller held it: it is released
// here so that the helper thread ends.
bool lockIsFree() {
    auto taken = std::async(std::launch::async, [] {
        SXGlobalOpenGLContext::instance()->lock();
        SXGlobalOpenGLContext::instance()->unlock();
    });
    if (taken.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        return true;
    SXGlobalOpenGLContext::instance()->unlock();
    taken.wait();
    return false;
}

// A plug-in view that redraws the paused frame when the surface asks, as the
// player's view does.
class PlayerView : public pagetest::TestView {
public:
    using pagetest::TestView::TestView;
    void RefreshGLSurface() override {
        if (player)
            player->RefreshVideo();
    }
    KavroEditQtPlayer* player = nullptr;
};

// A frameless host window with the page filling it and the surface over it.
class Surface : public ::testing::Test {
protected:
    void SetUp() override {
        if (!startQt())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(pagetest::writePageFile(dir_.path(), "index.html", kPageText));
        window_ = std::make_unique<QWidget>();
        window_->setWindowFlags(Qt::FramelessWindowHint);
        window_->setGeometry(0, 0, kWindowW, kWindowH);
        view_ = new PlayerView(&host_, window_.get());
        view_->setGeometry(0, 0, kWindowW, kWindowH);
        std::string arg0 = "host", option = "-qrc-test", folder = dir_.path();
        char* argv[] = {arg0.data(), option.data(), folder.data()};
        view_->setApplicationArguments(3, argv);
        view_->loadUi(host_.roots);
        surface_ = std::make_unique<AppOpenGLWidget>(window_.get(), SXGlobalOpenGLContext::instance()->openGLContext());
        surface_->setWebView(view_);
        window_->show();
        ASSERT_TRUE(pagetest::waitFor([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
        ASSERT_TRUE(pagetest::waitFor([&] { return view_->eval("document.readyState") == "complete"; }));
    }
    void TearDown() override {
        surface_.reset();
        window_.reset();
    }

    // The window's pixels in a rectangle, as B, G, R, A bytes (A 255).
    std::vector<uint8_t> read(const QRect& r) {
        QApplication::processEvents();
        Display* x = playertest::X();
        XSync(x, False);
        XImage* image = XGetImage(x, Window(window_->winId()), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                                  AllPlanes, ZPixmap);
        std::vector<uint8_t> out;
        if (!image)
            return out;
        for (int y = 0; y < r.height(); ++y)
            for (int x0 = 0; x0 < r.width(); ++x0) {
                const unsigned long p = XGetPixel(image, x0, y);
                out.insert(out.end(), {uint8_t(p & 0xFF), uint8_t((p >> 8) & 0xFF), uint8_t((p >> 16) & 0xFF), 255});
            }
        XDestroyImage(image);
        return out;
    }
    bool pageColourAt(int x, int y) {
        const auto p = read(QRect(x, y, 1, 1));
        return p.size() == 4 && p[0] == kPage[0] && p[1] == kPage[1] && p[2] == kPage[2];
    }
    // Waits until the rectangle shows the frame at a PSNR of 30 dB or more.
    ::testing::AssertionResult shows(const QRect& r, const std::vector<uint8_t>& frame) {
        double psnr = 0;
        const bool ok = pagetest::waitFor(
            [&] {
                psnr = playertest::Psnr(read(r), frame);
                return psnr >= 30;
            },
            5000);
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "PSNR " << psnr << " dB at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }

    kavro::testing::TempDir dir_;
    pagetest::TestHost host_;
    std::unique_ptr<QWidget> window_;
    PlayerView* view_ = nullptr;  // owned by window_
    std::unique_ptr<AppOpenGLWidget> surface_;
};

// The facade with a clip loaded at its own size, drawing on the surface.
struct Playing {
    Playing(AppOpenGLWidget* surface, PlayerView* view, const std::string& clip)
        : output(nullptr, surface), view(view) {
        output.initialize();
        added = player.AddVisualizer(&output) == ERROR_OKAY && player.SetResolution(1) == ERROR_OKAY &&
                player.SetPlayList(QString::fromStdString(facadetest::Document(
                    {facadetest::VideoEntry(clip, facadetest::ClipSeconds(clip))}, facadetest::Preset(320, 240)))) ==
                    ERROR_OKAY &&
                player.SetPlaySpeed(0) == ERROR_OKAY;
        view->player = &player;
    }
    ~Playing() {
        view->player = nullptr;
        player.RemoveVisualizer(&output);
    }
    bool seek(unsigned frame) {
        return player.SetFrameIndexPlayheadLocation(frame) == ERROR_OKAY &&
               player.enginePlayer()->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent() == ERROR_OKAY;
    }
    KavroEditQtVisualizer output;
    KavroEditQtPlayer player{nullptr};
    PlayerView* view;
    bool added = false;
};

TEST_F(Surface, ShowsFfmpegsFramesWhereThePageWantsThem) {
    const std::string& clip = facadetest::SilentClip();
    ASSERT_FALSE(clip.empty());
    Playing playing(surface_.get(), view_, clip);
    ASSERT_TRUE(playing.added);
    const QRect first(40, 30, 320, 240);
    surface_->setWindowPos(first.x(), first.y(), first.width(), first.height());
    const auto frames = ScaledFrames(clip, first.width(), first.height());
    ASSERT_EQ(frames.size(), facadetest::Probed(clip, "v:0", "nb_frames"));
    for (unsigned seek : {7u, 0u, 13u}) {
        SCOPED_TRACE("frame " + std::to_string(seek));
        ASSERT_TRUE(playing.seek(seek));
        ASSERT_EQ(playing.player.GetFrameIndexPlayheadLocation(), seek);
        EXPECT_TRUE(shows(first, frames.at(seek)));
    }
    EXPECT_TRUE(pageColourAt(20, 20));
    EXPECT_TRUE(pageColourAt(first.right() + 10, first.y() + 100));

    // Moved and resized, then full screen on and off.
    const QRect moved(200, 100, 400, 300), full(0, 0, kWindowW, kWindowH);
    const auto movedFrames = ScaledFrames(clip, moved.width(), moved.height());
    const auto fullFrames = ScaledFrames(clip, full.width(), full.height());
    ASSERT_TRUE(playing.seek(11));
    const unsigned index = playing.player.GetFrameIndexPlayheadLocation();
    surface_->setWindowPos(moved.x(), moved.y(), moved.width(), moved.height());
    ASSERT_EQ(playing.player.RefreshVideo(), ERROR_OKAY);
    EXPECT_TRUE(shows(moved, movedFrames.at(index)));
    EXPECT_TRUE(pagetest::waitFor([&] { return pageColourAt(50, 50); }));

    surface_->setFullScreen(true);
    EXPECT_TRUE(surface_->isFullScreen());
    ASSERT_EQ(playing.player.RefreshVideo(), ERROR_OKAY);
    EXPECT_TRUE(shows(full, fullFrames.at(index)));

    surface_->setFullScreen(false);
    EXPECT_FALSE(surface_->isFullScreen());
    ASSERT_EQ(playing.player.RefreshVideo(), ERROR_OKAY);
    EXPECT_TRUE(shows(moved, movedFrames.at(index)));
    EXPECT_TRUE(pagetest::waitFor([&] { return pageColourAt(50, 50) && pageColourAt(moved.right() + 5, 200); }));
}

TEST_F(Surface, VisibilitySuppressionAndPlacement) {
    QWidget* child = surface_->child();
    EXPECT_EQ(surface_->swapOpenGLBuffers(), 1) << "no context before the first drawing";
    EXPECT_EQ(surface_->restoreOpenGLContext(), 1);

    // Before the first drawing the value is only recorded.
    surface_->setVisible(false);
    EXPECT_TRUE(child->isVisible());
    ASSERT_EQ(surface_->makeOpenGLContextCurrent(), 0);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(surface_->swapOpenGLBuffers(), 0) << "inside the bracket";
    ASSERT_EQ(surface_->restoreOpenGLContext(), 0);
    EXPECT_EQ(surface_->swapOpenGLBuffers(), 0) << "outside the bracket";
    EXPECT_EQ(surface_->restoreOpenGLContext(), 1) << "no bracket to end: the lock is not released twice";
    EXPECT_TRUE(lockIsFree());

    surface_->setVisible(true);
    EXPECT_TRUE(child->isVisible());
    surface_->setSuppressed(true);
    EXPECT_FALSE(child->isVisible());
    surface_->setSuppressed(false);
    EXPECT_FALSE(child->isVisible()) << "shown again only by the next setVisible";
    surface_->setVisible(true);
    EXPECT_TRUE(child->isVisible());

    surface_->setWindowPos(10.7f, 20.9f, 100.5f, 50.2f);
    EXPECT_EQ(child->geometry(), QRect(10, 20, 100, 50));
    int width = 0, height = 0;
    EXPECT_TRUE(surface_->getSize(&width, &height));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(100, 50));
    EXPECT_TRUE(surface_->geometryChanged());
    ASSERT_EQ(surface_->makeOpenGLContextCurrent(), 0);
    EXPECT_FALSE(surface_->geometryChanged());
    ASSERT_EQ(surface_->restoreOpenGLContext(), 0);

    // While full screen a placement is only recorded; leaving applies it.
    surface_->setFullScreen(true);
    EXPECT_EQ(child->geometry(), QRect(0, 0, kWindowW, kWindowH));
    surface_->setWindowPos(30, 40, 200, 150);
    EXPECT_EQ(child->geometry(), QRect(0, 0, kWindowW, kWindowH));
    surface_->setFullScreen(false);
    EXPECT_EQ(child->geometry(), QRect(30, 40, 200, 150));

    // The top-level window's menu bar pushes the rectangle down.
    auto* bar = new QMenuBar(window_.get());
    bar->setFixedHeight(24);
    surface_->setWindowPos(10, 20, 100, 50);
    EXPECT_EQ(child->geometry(), QRect(10, 44, 100, 50));
    surface_->setFullScreen(true);
    EXPECT_EQ(child->geometry(), QRect(0, 0, kWindowW, kWindowH + 24));
    surface_->setFullScreen(false);
    delete bar;

    // Without a web view there is no full screen.
    AppOpenGLWidget alone(window_.get(), nullptr);
    alone.setFullScreen(true);
    EXPECT_FALSE(alone.isFullScreen());
}

// A context that will not become current (it is current on another thread)
// answers 1 and leaves the engine's lock free for everyone else.
TEST_F(Surface, AFailedMakeCurrentReleasesTheLock) {
    ASSERT_EQ(surface_->makeOpenGLContextCurrent(), 0);
    ASSERT_EQ(surface_->restoreOpenGLContext(), 0);
    std::mutex m;
    std::condition_variable changed;
    bool holding = false, done = false;
    std::thread other([&] {
        kgl_view_context* view = kil_opengl_context_get_ns(surface_->context());
        const bool made = kgl_view_context_make_current(view) == KGL_OK;
        {
            std::unique_lock<std::mutex> lock(m);
            holding = made;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        }
        kgl_set_current_context(nullptr);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return holding; });
    }
    EXPECT_TRUE(holding);
    EXPECT_EQ(surface_->makeOpenGLContextCurrent(), 1);
    EXPECT_TRUE(lockIsFree());
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
        changed.notify_all();
    }
    other.join();
    EXPECT_EQ(surface_->makeOpenGLContextCurrent(), 0);
    EXPECT_EQ(surface_->restoreOpenGLContext(), 0);
    EXPECT_TRUE(lockIsFree());
}

// A context that cannot be made (the child's window is gone) answers 1,
// takes no lock and clears nothing, at every try.
TEST_F(Surface, NoContextTakesNoLock) {
    AppOpenGLWidget lost(window_.get(), SXGlobalOpenGLContext::instance()->openGLContext());
    XDestroyWindow(playertest::X(), Window(lost.child()->winId()));
    XSync(playertest::X(), False);
    ASSERT_EQ(surface_->makeOpenGLContextCurrent(), 0);
    const kgl_context* current = kgl_get_current_context();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(lost.makeOpenGLContextCurrent(), 1);
        EXPECT_EQ(lost.context(), nullptr);
        EXPECT_EQ(kgl_get_current_context(), current) << "the current context is left alone";
    }
    EXPECT_EQ(lost.swapOpenGLBuffers(), 1);
    EXPECT_EQ(lost.restoreOpenGLContext(), 1);
    ASSERT_EQ(surface_->restoreOpenGLContext(), 0);
    EXPECT_TRUE(lockIsFree());
}

// The engine draws through the bracket on its threads while the GUI thread
// moves, resizes, suppresses and shows the child; paused at the last place,
// the surface shows ffmpeg's frame there.
TEST_F(Surface, PlaysWhileTheGuiThreadMovesTheChild) {
    const std::string& clip = LongClip();
    ASSERT_FALSE(clip.empty());
    Playing playing(surface_.get(), view_, clip);
    ASSERT_TRUE(playing.added);
    surface_->setWindowPos(0, 0, 320, 240);
    ASSERT_EQ(playing.player.SetPlaySpeed(1), ERROR_OKAY);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const int w = 160 + (i % 5) * 40;
        surface_->setWindowPos(float(i % 7) * 20, float(i % 3) * 30, float(w), float(w * 3 / 4));
        surface_->setSuppressed(i % 4 == 0);
        surface_->setVisible(true);
        if (i % 9 == 0)
            surface_->setFullScreen(i % 2 == 0);
        QApplication::processEvents();
        QThread::msleep(5);
    }
    surface_->setFullScreen(false);
    ASSERT_EQ(playing.player.SetPlaySpeed(0), ERROR_OKAY);
    const QRect last(120, 60, 320, 240);
    surface_->setSuppressed(false);
    surface_->setVisible(true);
    surface_->setWindowPos(last.x(), last.y(), last.width(), last.height());
    ASSERT_EQ(playing.player.RefreshVideo(), ERROR_OKAY);
    const unsigned index = playing.player.GetFrameIndexPlayheadLocation();
    EXPECT_GT(index, 0u) << "it played";
    const auto frames = ScaledFrames(clip, last.width(), last.height());
    ASSERT_LT(index, frames.size());
    EXPECT_TRUE(shows(last, frames.at(index))) << "frame " << index;
}

}  // namespace
