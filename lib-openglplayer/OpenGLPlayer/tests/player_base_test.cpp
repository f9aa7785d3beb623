// The window and the player base under a private Xvfb server: own windows,
// supplied surfaces, a platform context implemented over an X11 window, the
// draw cycle, texture uploads read back, fitting, timers and deltas.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <memory>
#include <thread>

#include "PlayerTestSupport.h"

namespace {

using namespace playertest;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

class PlayerBase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_NE(X(), nullptr) << "EGL did not take the X11 display";
    }
    void TearDown() override { OpenGLWindow::overrideDisplays(nullptr); }

    // A player in its own window at (x, y).
    static std::unique_ptr<BasePlayer> Own(int x, int y, int width, int height) {
        Protected prot;
        OpenGLPlayerOSInitArgs_SpecificLocation os;
        return std::make_unique<BasePlayer>(&os, prot.record, y, x, y + height, x + width);
    }
};

bool AllBlack(const std::vector<uint8_t>& bgra) {
    for (size_t i = 0; i < bgra.size(); i += 4)
        if (bgra[i] || bgra[i + 1] || bgra[i + 2])
            return false;
    return !bgra.empty();
}

void PaintWhite(unsigned long window) {
    GC gc = XCreateGC(X(), Window(window), 0, nullptr);
    XSetForeground(X(), gc, 0xFFFFFF);
    XFillRectangle(X(), Window(window), gc, 0, 0, 4096, 4096);
    XFreeGC(X(), gc);
    XSync(X(), False);
}

TEST_F(PlayerBase, ClassWideMembersFollowThePlayers) {
    unsigned long delta = 0;
    EXPECT_FALSE(OpenGLPlayer::getGlobalFrameDelta(&delta)) << "no player yet";
    EXPECT_FALSE(OpenGLPlayer::signalGlobalTimer());
    {
        auto player = Own(10, 10, 64, 48);
        ASSERT_TRUE(player->isValid());
        EXPECT_TRUE(OpenGLPlayer::incrementGlobalFrameDelta());
        EXPECT_TRUE(OpenGLPlayer::incrementGlobalFrameDelta());
        EXPECT_TRUE(OpenGLPlayer::getGlobalFrameDelta(&delta));
        EXPECT_EQ(delta, 2u);
        EXPECT_TRUE(OpenGLPlayer::getGlobalFrameDelta(&delta));
        EXPECT_EQ(delta, 0u);
        EXPECT_TRUE(OpenGLPlayer::startGlobalTimer(0.04));
    }
    EXPECT_FALSE(OpenGLPlayer::getGlobalFrameDelta(&delta)) << "the last player is gone";
}

TEST_F(PlayerBase, OwnWindowGeometryClearAndResize) {
    auto player = Own(200, 100, 320, 240);
    ASSERT_TRUE(player->isValid());
    unsigned long view = player->window.nativeView();
    ASSERT_NE(view, 0u);

    // The X server's geometry of the window.
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(X(), Window(view), DefaultRootWindow(X()), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 100);
    OpenGLWindowRect rect;
    ASSERT_TRUE(player->getWindowRect(&rect));
    EXPECT_EQ(rect.x, 200);
    EXPECT_EQ(rect.y, 100 + 240) << "down to the bottom edge";
    EXPECT_EQ(rect.width, 320);
    EXPECT_EQ(rect.height, 240);
    EXPECT_TRUE(player->getWindowRect(nullptr));

    PaintWhite(view);
    EXPECT_FALSE(AllBlack(ReadWindow(view)));
    ASSERT_TRUE(player->clear());
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadWindow(view, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(AllBlack(pixels));

    ASSERT_TRUE(player->getWindowDimensions(&w, &h));
    EXPECT_EQ(w, 320);
    XResizeWindow(X(), Window(view), 400, 300);
    XSync(X(), False);
    ASSERT_TRUE(player->getWindowDimensions(&w, &h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    ASSERT_TRUE(player->beginDrawCycle());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    player->endDrawCycle();
    EXPECT_EQ(viewport[2], 400);
    EXPECT_EQ(viewport[3], 300);
    PaintWhite(view);
    ASSERT_TRUE(player->clear());
    EXPECT_TRUE(AllBlack(ReadWindow(view))) << "the cleared area follows the size";

    EXPECT_FALSE(player->setWindowPos(0, 0, 10, 10)) << "nothing moves";
    EXPECT_TRUE(player->hideWindow());
    XWindowAttributes attributes;
    XGetWindowAttributes(X(), Window(view), &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_TRUE(player->showWindow());
    XGetWindowAttributes(X(), Window(view), &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);

    // Disabled: no clear and no draw.
    EXPECT_TRUE(player->enable(false));
    EXPECT_FALSE(player->clear());
    EXPECT_TRUE(player->enable(true));
}

TEST_F(PlayerBase, ContextIsRecreatedOnTheSameSurface) {
    auto player = Own(0, 0, 64, 64);
    ASSERT_TRUE(player->isValid());
    EXPECT_FALSE(player->createContext()) << "a context exists";
    EXPECT_TRUE(player->deleteContext());
    EXPECT_FALSE(player->clear()) << "no context to draw with";
    EXPECT_TRUE(player->createContext());
    PaintWhite(player->window.nativeView());
    EXPECT_TRUE(player->clear());
    EXPECT_TRUE(AllBlack(ReadWindow(player->window.nativeView())));
}

TEST_F(PlayerBase, PreviousContextIsRestored) {
    kgl_pixel_format* format = nullptr;
    const int attributes[] = {KGL_PFA_END};
    ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
    kgl_context* mine = nullptr;
    ASSERT_EQ(kgl_context_create(format, nullptr, &mine), KGL_OK);
    kgl_pixel_format_destroy(format);
    ASSERT_EQ(kgl_set_current_context(mine), KGL_OK);
    auto player = Own(0, 0, 32, 32);
    ASSERT_TRUE(player->isValid());
    EXPECT_EQ(kgl_get_current_context(), mine);
    EXPECT_TRUE(player->clear());
    EXPECT_EQ(kgl_get_current_context(), mine);
    player.reset();
    EXPECT_EQ(kgl_get_current_context(), mine);
    kgl_set_current_context(nullptr);
    kgl_context_destroy(mine);
}

// Reads the player's 2D texture (bound by the upload) back.
template <class T>
std::vector<T> ReadTexture2D(int width, int height, GLenum type) {
    std::vector<T> out(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, type, out.data());
    return out;
}

TEST_F(PlayerBase, UploadsReadBackEqualTheFrames) {
    auto player = Own(0, 0, 64, 64);
    ASSERT_TRUE(player->isValid());
    constexpr int kW = 96, kH = 54;
    std::vector<uint8_t> bgra = Frame("testsrc2", kW, kH, "bgra");
    std::vector<uint8_t> deep = Frame("testsrc2", kW, kH, "bgra64le");
    ASSERT_FALSE(bgra.empty());
    ASSERT_FALSE(deep.empty());
    std::vector<uint16_t> sixteen(deep.size() / 2), twelve(sixteen.size());
    std::memcpy(sixteen.data(), deep.data(), deep.size());
    for (size_t i = 0; i < sixteen.size(); ++i)
        twelve[i] = uint16_t(sixteen[i] >> 4);

    ASSERT_TRUE(player->beginDrawCycle());
    Image image;
    ASSERT_TRUE(image.setThin(bgra.data(), kW, kH, 6, 8, 1));
    ASSERT_TRUE(player->loadImageIntoTexture(&image));
    EXPECT_EQ(ReadTexture2D<uint8_t>(kW, kH, GL_UNSIGNED_BYTE), bgra);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_RGBA8);

    // The same format again re-uses the texture; new content arrives.
    GLint before = 0, after = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    std::vector<uint8_t> other = Frame("smptehdbars", kW, kH, "bgra");
    ASSERT_TRUE(image.setThin(other.data(), kW, kH, 6, 8, 1));
    ASSERT_TRUE(player->loadImageIntoTexture(&image));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(ReadTexture2D<uint8_t>(kW, kH, GL_UNSIGNED_BYTE), other);

    struct {
        std::vector<uint16_t>* samples;
        BitDepth depth;
        GLint internal;
    } deeper[] = {{&sixteen, 16, GL_RGBA16}, {&twelve, 12, GL_RGBA12}};
    for (const auto& d : deeper) {
        SCOPED_TRACE(d.depth);
        ASSERT_TRUE(image.setThin(d.samples->data(), kW, kH, 6, d.depth, 1));
        ASSERT_TRUE(player->loadImageIntoTexture(&image));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(internal, d.internal);
        EXPECT_EQ(ReadTexture2D<uint16_t>(kW, kH, GL_UNSIGNED_SHORT), *d.samples);
    }

    // A smaller frame re-creates texture and buffer at its size.
    ASSERT_TRUE(image.setThin(bgra.data(), kW / 2, kH / 2, 6, 8, 1));
    ASSERT_TRUE(player->loadImageIntoTexture(&image));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, kW / 2);
    EXPECT_EQ(ReadTexture2D<uint8_t>(kW / 2, kH / 2, GL_UNSIGNED_BYTE),
              std::vector<uint8_t>(bgra.begin(), bgra.begin() + kW / 2 * (kH / 2) * 4));

    // Refused: 10 bits, another colour space, and three samples per pixel
    // (which the copy would read past).
    struct {
        ColorSpace space;
        BitDepth depth;
        unsigned numAC;
    } refused[] = {{6, 10, 1}, {3, 8, 1}, {6, 8, 0}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.space << " " << r.depth << " " << r.numAC);
        std::vector<uint8_t> small(size_t(kW) * kH * 3 * (r.depth == 8 ? 1 : 2));
        ASSERT_TRUE(image.setThin(small.data(), kW, kH, r.space, r.depth, r.numAC));
        EXPECT_FALSE(player->loadImageIntoTexture(&image));
    }
    EXPECT_FALSE(player->loadImageIntoTexture(nullptr));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    player->endDrawCycle();
    EXPECT_TRUE(player->releaseContextAssets());
}

TEST(PlayerVersion, NumbersAreCompared) {
    struct {
        const char* version;
        unsigned major;
        int minor;
        bool ok;
    } cases[] = {{"1.1", 1, 2, false},
                 {"1.2", 1, 2, true},
                 {"2.1", 1, 2, true},
                 {"4.1", 1, 2, true},
                 {"4.5 (Compatibility Profile) Mesa 22.3.6", 1, 2, true},
                 {"2.1", 3, 2, false},
                 {"3.1", 3, 2, false},
                 {"3.2", 3, 2, true},
                 {"3.10", 3, 2, true},
                 {"10.0", 3, 2, true},
                 {"", 1, 2, false},
                 {"x.y", 1, 2, false},
                 {"4", 1, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " for " << c.major << "." << c.minor);
        EXPECT_EQ(OpenGLPlayer::versionSatisfies(c.version, c.major, c.minor), c.ok);
    }
    EXPECT_FALSE(OpenGLPlayer::versionSatisfies(nullptr, 1, 2));
}

TEST_F(PlayerBase, InitialisationRefusesANewerRequirement) {
    Protected prot;
    prot.record->requiredMajorVersion = 99;
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    BasePlayer player(&os, prot.record, 0, 0, 16, 16);
    EXPECT_FALSE(player.isValid());
    EXPECT_EQ(kgl_get_current_context(), nullptr) << "nothing left current";
}

TEST_F(PlayerBase, FitPointsTimerAndDeltas) {
    auto player = Own(0, 0, 1000, 1000);
    ASSERT_TRUE(player->isValid());
    int w = 0, h = 0;
    ASSERT_TRUE(player->getImageVisualizationDimensions(1920, 1080, &w, &h));
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 563);
    EXPECT_FALSE(player->getImageVisualizationDimensions(0, 1080, &w, &h));
    double x = 0, y = 0;
    ASSERT_TRUE(player->windowPointToNormalizedImagePoint(500, 500, 1920, 1080, 1.0, &x, &y));
    EXPECT_NEAR(x, 0.5, 1e-3);
    EXPECT_NEAR(y, 0.5, 1e-3);
    ASSERT_TRUE(player->windowPointToNormalizedImagePoint(0, 0, 1920, 1080, 1.0, &x, &y));
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 1.39, 0.01);
    EXPECT_FALSE(player->windowPointToNormalizedImagePoint(0, 0, 1920, 1080, 0.0, &x, &y));

    double hs = 0, vs = 0;
    EXPECT_TRUE(player->setScaleFactors(2.0, 1.5));
    EXPECT_FALSE(player->setScaleFactors(0, 1));
    ASSERT_TRUE(player->getScaleFactors(&hs, &vs));
    EXPECT_EQ(hs, 2.0);
    EXPECT_EQ(vs, 1.5);
    unsigned maximum = 0;
    EXPECT_TRUE(player->getMaxTextureSize(&maximum));
    EXPECT_GE(maximum, 2048u);
    EXPECT_FALSE(player->isQuadbuffered());
    unsigned displays = 0;
    EXPECT_TRUE(OpenGLPlayer::getNumberOfDisplays(&displays));
    EXPECT_EQ(displays, 1u) << "Xvfb shows one monitor";

    // The timer starts signalled; startTimer clears it; another thread's
    // signal ends the wait.
    EXPECT_TRUE(player->waitOnTimer());
    EXPECT_TRUE(player->signalTimer());
    EXPECT_TRUE(player->waitOnTimer());
    EXPECT_TRUE(player->startTimer(0.04));
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        player->waitOnTimer();
        woke = true;
    });
    player->signalTimer();
    waiter.join();
    EXPECT_TRUE(woke);

    unsigned long delta = 9;
    player->incrementFrameDelta();
    player->incrementFrameDelta();
    ASSERT_TRUE(player->getFrameDelta(&delta));
    EXPECT_EQ(delta, 2u);
    ASSERT_TRUE(player->getFrameDelta(&delta));
    EXPECT_EQ(delta, 0u);
}

// A plug-in drawing surface over an X11 window, counting what the window
// asks of it.
class CountingSurface : public OpenGLOpaquePlatformContext {
public:
    explicit CountingSurface(unsigned long window) : window_(window), view_(ViewContextOn(window)) {
        ok_ = view_ != nullptr;
    }
    ~CountingSurface() override { kgl_view_context_release(view_); }
    int makeOpenGLContextCurrent() override {
        ++makes;
        return kgl_view_context_make_current(view_);
    }
    int restoreOpenGLContext() override {
        ++restores;
        return kgl_set_current_context(nullptr);
    }
    int swapOpenGLBuffers() override {
        ++swaps;
        return kgl_flush_drawable(kgl_view_context_get_context(view_));
    }
    bool getSize(int* width, int* height) override {
        ++sizes;
        XWindowAttributes a;
        XGetWindowAttributes(X(), Window(window_), &a);
        *width = a.width;
        *height = a.height;
        return true;
    }
    void setWindowPos(float, float, float, float) override { ++moves; }
    void setVisible(bool) override { ++moves; }
    bool updateContext() override {
        ++updates;
        return true;
    }
    bool useProgram(bool, unsigned) override { return false; }
    void beginDraw() override {}
    void finishDraw() override {}

    bool ok_ = false;
    int makes = 0, restores = 0, swaps = 0, sizes = 0, moves = 0, updates = 0;

private:
    unsigned long window_;
    kgl_view_context* view_ = nullptr;
};

TEST_F(PlayerBase, PlatformContextReceivesEverySwitchSwapAndSize) {
    unsigned long window = PlainWindow(50, 60, 128, 96);
    {
        CountingSurface surface(window);
        ASSERT_TRUE(surface.ok_);
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.platformContext = &surface;
        os.suppliedWindow = window;  // looked at no further
        BasePlayer player(&os, nullptr);
        ASSERT_TRUE(player.isValid());
        EXPECT_EQ(surface.makes, 1);
        EXPECT_EQ(surface.restores, 1);

        PaintWhite(window);
        ASSERT_TRUE(player.clear());
        EXPECT_EQ(surface.makes, 2);
        EXPECT_EQ(surface.restores, 2);
        EXPECT_EQ(surface.swaps, 1);
        EXPECT_EQ(surface.sizes, 1);
        EXPECT_TRUE(AllBlack(ReadWindow(window)));

        std::vector<uint8_t> frame = Frame("testsrc2", 32, 32, "bgra");
        Image image;
        ASSERT_TRUE(image.setThin(frame.data(), 32, 32, 6, 8, 1));
        EXPECT_TRUE(player.draw(&image, nullptr));
        image.setThin(frame.data(), 32, 32, 6, 10, 1);
        EXPECT_FALSE(player.draw(&image, nullptr));
        EXPECT_EQ(surface.makes, 4);
        EXPECT_EQ(surface.restores, 4) << "restored after a failed draw too";
        EXPECT_EQ(surface.swaps, 2) << "no swap for the failed draw";

        int w = 0, h = 0;
        EXPECT_TRUE(player.getWindowDimensions(&w, &h));
        EXPECT_EQ(w, 128);
        OpenGLWindowRect rect;
        EXPECT_FALSE(player.getWindowRect(&rect));
        EXPECT_TRUE(player.window.updateContext());
        EXPECT_EQ(surface.updates, 1);
        EXPECT_FALSE(player.window.useProgram(true, 0x62677261));
        EXPECT_TRUE(player.createContext());
        EXPECT_TRUE(player.window.deleteContext());
        EXPECT_FALSE(player.showWindow());
        EXPECT_EQ(surface.moves, 0) << "the plug-in positions its surface itself";
        int swapsBefore = surface.swaps;
        EXPECT_TRUE(player.swapBuffersAutomaticallyDuringDraw(false));
        EXPECT_TRUE(player.clear());
        EXPECT_EQ(surface.swaps, swapsBefore) << "the owner swaps";
        EXPECT_TRUE(player.swapBuffers());
        EXPECT_EQ(surface.swaps, swapsBefore + 1);
    }
    DestroyWindow(window);
}

TEST_F(PlayerBase, SuppliedSurfaceCombinations) {
    unsigned long a = PlainWindow(0, 0, 64, 64), b = PlainWindow(100, 0, 64, 64);
    Protected prot;
    // A view context drawing into window b, as the engine's own context would.
    kgl_context* context = nullptr;
    ASSERT_EQ(kgl_context_create(prot.record->pixelFormat, nullptr, &context), KGL_OK);
    kgl_view_context* glView = kgl_view_context_create(context);
    kgl_context_release(context);
    ASSERT_EQ(kgl_view_context_set_view(glView, b), KGL_OK);
    kgl_view_context* noView = nullptr;
    {
        kgl_context* c = nullptr;
        kgl_context_create(prot.record->pixelFormat, nullptr, &c);
        noView = kgl_view_context_create(c);
        kgl_context_release(c);
    }

    struct {
        const char* name;
        unsigned long window, view;
        kgl_view_context *context, *openGLView;
        bool valid;
        unsigned long drawsInto;
    } cases[] = {
        {"window alone", a, 0, nullptr, nullptr, true, a},
        {"view alone", 0, a, nullptr, nullptr, true, a},
        {"context alone", 0, 0, glView, nullptr, true, b},
        {"view and OpenGL view", 0, a, nullptr, glView, true, a},
        {"window and view", a, a, nullptr, nullptr, false, 0},
        {"context and OpenGL view", 0, 0, glView, glView, false, 0},
        {"OpenGL view alone", 0, 0, nullptr, glView, false, 0},
        {"context without a view", 0, 0, noView, nullptr, false, 0},
        {"nothing", 0, 0, nullptr, nullptr, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.suppliedWindow = c.window;
        os.suppliedView = c.view;
        os.suppliedContext = c.context;
        os.suppliedOpenGLView = c.openGLView;
        BasePlayer player(&os, prot.record);
        ASSERT_EQ(player.isValid(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(player.window.nativeView(), c.drawsInto);
        PaintWhite(c.drawsInto);
        EXPECT_TRUE(player.clear());
        EXPECT_TRUE(AllBlack(ReadWindow(c.drawsInto)));
        EXPECT_FALSE(player.showWindow()) << "not its own window";
    }
    kgl_view_context_release(noView);
    kgl_view_context_release(glView);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(PlayerBase, FullScreenOnInjectedDisplays) {
    EXPECT_EQ(OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementFullScreenSecond, false), nullptr)
        << "one display";
    EXPECT_EQ(OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementOptions(3), false), nullptr);
    OpenGLWindowRect main, second;
    ASSERT_TRUE(OpenGLWindow::getPrimaryMonitorRect(&main));
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 1024);
    EXPECT_FALSE(OpenGLWindow::getSecondaryMonitorRect(&second));
    EXPECT_TRUE(OpenGLWindow::getSecondaryMonitorRect(nullptr));

    std::vector<OpenGLWindowRect> two(2);
    two[0] = {0, 0, 640, 1024};
    two[1] = {640, 24, 320, 200};
    OpenGLWindow::overrideDisplays(&two);
    unsigned count = 0;
    EXPECT_TRUE(OpenGLPlayer::getNumberOfDisplays(&count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(OpenGLWindow::getSecondaryMonitorRect(&second));
    EXPECT_EQ(second.x, 640);
    EXPECT_EQ(second.y, 24);

    Protected prot(OpenGLWindowPlacementFullScreenSecond);
    ASSERT_NE(prot.record, nullptr);
    EXPECT_TRUE(prot.record->fullScreen);
    OpenGLPlayerOSInitArgs_Prepackaged os;
    {
        BasePlayer player(&os, prot.record, OpenGLWindowPlacementFullScreenSecond);
        ASSERT_TRUE(player.isValid());
        Window child = 0;
        int rx = 0, ry = 0;
        XTranslateCoordinates(X(), Window(player.window.nativeView()), DefaultRootWindow(X()), 0, 0, &rx, &ry, &child);
        EXPECT_EQ(rx, 640);
        EXPECT_EQ(ry, 24);
        int w = 0, h = 0;
        ASSERT_TRUE(player.getWindowDimensions(&w, &h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
        EXPECT_TRUE(player.clear());
        EXPECT_FALSE(player.setWindowPos(nullptr));
    }
    OpenGLWindow window(&os, prot.record, OpenGLWindowPlacementWindowed);
    EXPECT_FALSE(window.isValid()) << "placement 0 with the full-screen record kind";
}

}  // namespace

namespace {

TEST_F(PlayerBase, WindowInsideAParent) {
    unsigned long parent = PlainWindow(300, 200, 400, 300);
    {
        Protected prot;
        OpenGLPlayerOSInitArgs_SpecificLocation os;
        os.parentWindow = parent;
        BasePlayer player(&os, prot.record, 250, 350, 350, 500);
        ASSERT_TRUE(player.isValid());
        Window root = 0, holder = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(X(), Window(player.window.nativeView()), &root, &holder, &children, &count);
        if (children)
            XFree(children);
        EXPECT_EQ(holder, Window(parent));
        OpenGLWindowRect rect;
        ASSERT_TRUE(player.getWindowRect(&rect));
        EXPECT_EQ(rect.x, 350) << "the frame is in screen terms";
        EXPECT_EQ(rect.y, 350);
        EXPECT_EQ(rect.width, 150);
        EXPECT_EQ(rect.height, 100);
    }
    DestroyWindow(parent);
    Protected prot;
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    os.parentWindow = parent;  // gone: refused, not an X error that ends the process
    BasePlayer orphan(&os, prot.record, 0, 0, 10, 10);
    EXPECT_FALSE(orphan.isValid());
}

TEST_F(PlayerBase, DebugOutput) {
    auto player = Own(0, 0, 16, 16);
    ASSERT_TRUE(player->isValid());
    ASSERT_TRUE(player->beginDrawCycle());
    ::testing::internal::CaptureStdout();
    OpenGLPlayer_DebugOutputOpenGLError("nothing pending");
    glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
    OpenGLPlayer_DebugOutputOpenGLError("the probe");
    OpenGLPlayer_DebugOutput("plain");
    OutputDebugString(" and a line");
    OutputDebugString(nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    player->endDrawCycle();
    EXPECT_EQ(out, "*** OpenGL Error: invalid enumerant At: the probe\nplain and a line\n");
}

}  // namespace
