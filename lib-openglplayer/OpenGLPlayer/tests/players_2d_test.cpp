// The 2D players under a private Xvfb server, drawing ffmpeg-made frames into
// override-redirect windows read back with XGetImage after the swap.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>

#include "PlayerTestSupport.h"
#include "kavro/openglplayer/OpenGLPlayerStandard2D.h"

namespace {

using namespace playertest;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

class Players2D : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    static std::unique_ptr<OpenGLPlayerStandard2D> Own(int width, int height) {
        OpenGLPlayerOSInitArgs_SpecificLocation os;
        return std::unique_ptr<OpenGLPlayerStandard2D>(OpenGLPlayerStandard2D::Create(&os, 0, 0, height, width));
    }
};

// A thin top-down image over a frame.
struct Picture {
    Picture(std::vector<uint8_t> bytes, int w, int h, ColorSpace space = kColorSpaceBGRA, BitDepth depth = 8,
            unsigned numAC = 1)
        : pixels(std::move(bytes)) {
        ok = image.setThin(pixels.data(), unsigned(w), unsigned(h), space, depth, numAC);
        image.setInverted(false);
    }
    std::vector<uint8_t> pixels;
    Image image;
    bool ok = false;
};

TEST_F(Players2D, AtTheWindowsSizeTheWindowIsTheFrame) {
    constexpr int kW = 320, kH = 240;
    auto player = Own(kW, kH);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPlayerType(), 1);
    Picture bgra(Frame("testsrc2", kW, kH, "bgra"), kW, kH);
    ASSERT_TRUE(bgra.ok);
    ASSERT_TRUE(player->draw(&bgra.image, nullptr));
    EXPECT_EQ(ReadWindow(player->window.nativeView()), Opaque(bgra.pixels));

    // R, G, B, A samples (code 3) come out the same.
    Picture rgba(Frame("testsrc2", kW, kH, "rgba"), kW, kH, kColorSpaceRGBA);
    ASSERT_TRUE(player->draw(&rgba.image, nullptr));
    EXPECT_EQ(ReadWindow(player->window.nativeView()), Opaque(bgra.pixels));

    // Bottom-up rows (the default) show the picture upside down.
    bgra.image.setInverted(true);
    ASSERT_TRUE(player->draw(&bgra.image, nullptr));
    std::vector<uint8_t> shown = ReadWindow(player->window.nativeView());
    EXPECT_EQ(Rows(shown, kW, 0, 1), Rows(Opaque(bgra.pixels), kW, kH - 1, 1));
}

TEST_F(Players2D, LetterboxedAndStretched) {
    auto player = Own(640, 480);
    ASSERT_NE(player, nullptr);
    // A frame that covers the window first: the bars beside the next one
    // show the background again, not what was drawn before.
    Picture cover(Frame("testsrc2", 640, 480, "bgra"), 640, 480);
    ASSERT_TRUE(player->draw(&cover.image, nullptr));
    EXPECT_EQ(ReadWindow(player->window.nativeView()), Opaque(cover.pixels));
    Picture small(Frame("testsrc2", 320, 180, "bgra"), 320, 180);
    ASSERT_TRUE(player->draw(&small.image, nullptr));
    std::vector<uint8_t> shown = ReadWindow(player->window.nativeView());
    std::vector<uint8_t> reference =
        Opaque(FilteredFrame("testsrc2", 320, 180, "format=bgra,scale=640:360:flags=bilinear", "bgra"));
    ASSERT_EQ(reference.size(), size_t(640) * 360 * 4);
    EXPECT_GE(Psnr(Rows(shown, 640, 60, 360), reference), 40.0);
    std::vector<uint8_t> black = Opaque(std::vector<uint8_t>(size_t(640) * 60 * 4, 0));
    EXPECT_EQ(Rows(shown, 640, 0, 60), black);
    EXPECT_EQ(Rows(shown, 640, 420, 60), black);

    // Horizontal factor 2 on a 160 x 180 picture draws it as 320 x 180.
    Picture narrow(FilteredFrame("testsrc2", 320, 180, "format=bgra,scale=160:180:flags=bilinear", "bgra"), 160, 180);
    ASSERT_TRUE(player->setScaleFactors(2.0, 1.0));
    ASSERT_TRUE(player->draw(&narrow.image, nullptr));
    shown = ReadWindow(player->window.nativeView());
    EXPECT_EQ(Rows(shown, 640, 0, 60), black);
    EXPECT_NE(Rows(shown, 640, 60, 1), Rows(black, 640, 0, 1));

    // Stretched over the whole window by the explicit kind.
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> stretched(
        OpenGLPlayerStandard2DExplicitCodecSetting::Create(&os, 0, 0, 480, 640, 0x10000));
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->getPlayerType(), 2);
    EXPECT_TRUE(stretched->setLetterbox(false));
    int w = 0, h = 0;
    ASSERT_TRUE(stretched->getImageVisualizationDimensions(320, 180, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(stretched->draw(&small.image, nullptr));
    std::vector<uint8_t> full =
        Opaque(FilteredFrame("testsrc2", 320, 180, "format=bgra,scale=640:480:flags=bilinear", "bgra"));
    EXPECT_GE(Psnr(ReadWindow(stretched->window.nativeView()), full), 30.0);
    stretched->setLetterbox(true);
    ASSERT_TRUE(stretched->getImageVisualizationDimensions(320, 180, &w, &h));
    EXPECT_EQ(h, 360);
}

TEST_F(Players2D, ImageTextureFromASharedContext) {
    constexpr int kW = 160, kH = 120;
    std::vector<uint8_t> frame = Frame("testsrc2", kW, kH, "bgra");
    // The engine's context, holding the frame in a rectangle texture laid
    // out for the program's b, g, r, a reading.
    kgl_pixel_format* format = nullptr;
    const int attributes[] = {KGL_PFA_OPENGL_PROFILE, KGL_PROFILE_3_2_CORE, KGL_PFA_END};
    ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
    kgl_context* engine = nullptr;
    ASSERT_EQ(kgl_context_create(format, nullptr, &engine), KGL_OK);
    kgl_pixel_format_destroy(format);
    ASSERT_EQ(kgl_set_current_context(engine), KGL_OK);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glFinish();
    kgl_set_current_context(nullptr);

    unsigned long window = PlainWindow(0, 0, kW, kH);
    kgl_view_context* view = ViewContextOn(window, engine, true);
    ASSERT_NE(view, nullptr);
    {
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.suppliedContext = view;
        std::unique_ptr<OpenGLPlayerStandard2D> player(OpenGLPlayerStandard2D::Create(&os));
        ASSERT_NE(player, nullptr);
        // The pixels are black: what shows comes from the texture.
        Picture picture(std::vector<uint8_t>(frame.size(), 0), kW, kH);
        picture.image.setTexture(int(texture));
        // Drawn twice without an OpenGL error: the core-profile context
        // takes every call of the texture's draw.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(player->draw(&picture.image, nullptr));
        ASSERT_TRUE(player->draw(&picture.image, nullptr));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.find("OpenGL Error"), std::string::npos) << said;
        EXPECT_EQ(ReadWindow(window), Opaque(frame));
    }
    kgl_view_context_release(view);
    kgl_set_current_context(engine);
    glDeleteTextures(1, &texture);
    kgl_set_current_context(nullptr);
    kgl_context_destroy(engine);
    DestroyWindow(window);
}

TEST_F(Players2D, OverUnderHalves) {
    // Two 320 x 120 pictures one above the other; the doubled vertical factor
    // shows one of them at 320 x 240.
    constexpr int kW = 320, kH = 120;
    std::vector<uint8_t> top = Frame("testsrc2", kW, kH, "bgra"), bottom = Frame("smptehdbars", kW, kH, "bgra");
    std::vector<uint8_t> both(top);
    both.insert(both.end(), bottom.begin(), bottom.end());
    Picture pair(both, kW, 2 * kH);
    auto player = Own(kW, 2 * kH);
    ASSERT_NE(player, nullptr);
    const std::string tall = "format=bgra,scale=320:240:flags=bilinear";
    std::vector<uint8_t> topShown = Opaque(FilteredFrame("testsrc2", kW, kH, tall, "bgra"));
    std::vector<uint8_t> bottomShown = Opaque(FilteredFrame("smptehdbars", kW, kH, tall, "bgra"));
    struct {
        int type;
        bool ok;
        const std::vector<uint8_t>* shows;
        const std::vector<uint8_t>* not_;
    } cases[] = {{0, true, &topShown, &bottomShown},
                 {1, true, &bottomShown, &topShown},
                 {2, false, nullptr, nullptr},
                 {-1, false, nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(player->drawOverUnder(&pair.image, OpenGLPlayerOverUnderImageDrawType(c.type)), c.ok);
        if (!c.ok)
            continue;
        std::vector<uint8_t> shown = ReadWindow(player->window.nativeView());
        EXPECT_GE(Psnr(shown, *c.shows), 30.0);
        EXPECT_LT(Psnr(shown, *c.not_), 20.0);
    }
    EXPECT_FALSE(player->drawOverUnder(&pair.image)) << "the base's one-argument form";

    // Stretched by the explicit kind into a wider window: no bars.
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> stretched(
        OpenGLPlayerStandard2DExplicitCodecSetting::Create(&os, 0, 0, 2 * kH, 2 * kW, 0x20000000));
    ASSERT_NE(stretched, nullptr);
    ASSERT_TRUE(stretched->drawOverUnder(&pair.image, OpenGLPlayerOverUnderImageDrawTypeSecondHalf));
    std::vector<uint8_t> letterboxed = ReadWindow(stretched->window.nativeView());
    EXPECT_EQ(letterboxed[0] | letterboxed[1] | letterboxed[2], 0) << "bars left and right";
    stretched->setLetterbox(false);
    ASSERT_TRUE(stretched->drawOverUnder(&pair.image, OpenGLPlayerOverUnderImageDrawTypeSecondHalf));
    std::vector<uint8_t> full = ReadWindow(stretched->window.nativeView());
    EXPECT_NE(full[0] | full[1] | full[2], 0) << "the picture reaches the edge";
}

TEST(Players2DCodec, Words) {
    struct {
        int word;
        bool ok;
    } cases[] = {{0x10000, true},
                 {0x20000000, true},
                 {0x20000 | 0x40000000, true},
                 {0x800000, true},
                 {0, false},
                 {0x8000, false},
                 {0x30000, false},
                 {0x40000000, false},
                 {int(0x80010000u), false},
                 {0x10000 | 1, false},
                 {int(0xC0000000u), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(OpenGLPlayerStandard2DExplicitCodecSetting::isValidExplicitCodecSettings(c.word), c.ok);
    }
}

TEST_F(Players2D, CreateChecksTheCodecWord) {
    for (int word : {0x10000, 0x20000 | 0x40000000}) {
        OpenGLPlayerOSInitArgs_SpecificLocation os;
        std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> player(
            OpenGLPlayerStandard2DExplicitCodecSetting::Create(&os, 0, 0, 32, 32, word));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->getExplicitCodecSettings(), word);
        EXPECT_FALSE(player->parseAndValidateExplicitCodecSettingsArg(0x8000));
        EXPECT_EQ(player->getExplicitCodecSettings(), word) << "nothing stored";
    }
    for (int word : {0, 0x8000, 0x30000, 0x40000000}) {
        OpenGLPlayerOSInitArgs_SpecificLocation os;
        EXPECT_EQ(OpenGLPlayerStandard2DExplicitCodecSetting::Create(&os, 0, 0, 32, 32, word), nullptr) << word;
    }
    OpenGLPlayerOSInitArgs_Prepackaged full;
    EXPECT_EQ(OpenGLPlayerStandard2D::Create(&full, OpenGLWindowPlacementFullScreenSecond), nullptr) << "one display";
    std::unique_ptr<OpenGLPlayerStandard2D> main(
        OpenGLPlayerStandard2D::Create(&full, OpenGLWindowPlacementFullScreenMain));
    ASSERT_NE(main, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(main->getWindowDimensions(&w, &h));
    EXPECT_EQ(w, 1280);
}

TEST_F(Players2D, RefusedImagesAndTheOversizeWarning) {
    auto player = Own(64, 64);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->draw(nullptr, nullptr));
    // Not four 8-bit samples per pixel: the program's upload would read past
    // the pixels.
    struct {
        ColorSpace space;
        BitDepth depth;
        unsigned numAC;
    } refused[] = {{6, 16, 1}, {6, 8, 0}, {2, 8, 0}, {1, 8, 0}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.space << " " << r.depth << " " << r.numAC);
        Picture p(std::vector<uint8_t>(64 * 64 * 3, 0), 64, 64, r.space, r.depth, r.numAC);
        ASSERT_TRUE(p.ok);
        EXPECT_FALSE(player->draw(&p.image, nullptr));
    }
    EXPECT_EQ(kgl_get_current_context(), nullptr) << "failed draws restore";

    unsigned maximum = 0;
    ASSERT_TRUE(player->getMaxTextureSize(&maximum));
    Picture wide(std::vector<uint8_t>(size_t(maximum + 1) * 4, 0x80), int(maximum + 1), 1);
    ::testing::internal::CaptureStderr();
    player->draw(&wide.image, nullptr);
    player->draw(&wide.image, nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(player->getTextureWarningHasBeenShown());
    size_t first = err.find("OpenGL Player Error");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("OpenGL Player Error", first + 1), std::string::npos) << "once per player";
    EXPECT_NE(err.find("Width or Height of the exceeding attempt: " + std::to_string(maximum + 1)), std::string::npos);
}

// A plug-in drawing surface noting the program requests around image textures.
class ProgramSurface : public OpenGLOpaquePlatformContext {
public:
    explicit ProgramSurface(unsigned long window) : window_(window), view_(ViewContextOn(window)) {}
    ~ProgramSurface() override { kgl_view_context_release(view_); }
    int makeOpenGLContextCurrent() override { return kgl_view_context_make_current(view_); }
    int restoreOpenGLContext() override { return kgl_set_current_context(nullptr); }
    int swapOpenGLBuffers() override { return kgl_flush_drawable(kgl_view_context_get_context(view_)); }
    bool getSize(int* width, int* height) override {
        XWindowAttributes a;
        XGetWindowAttributes(X(), Window(window_), &a);
        *width = a.width;
        *height = a.height;
        return true;
    }
    void setWindowPos(float, float, float, float) override {}
    void setVisible(bool) override {}
    bool updateContext() override { return true; }
    bool useProgram(bool use, unsigned code) override {
        calls.push_back((use ? "on " : "off ") + std::to_string(code));
        return true;
    }
    void beginDraw() override { ++begins; }
    void finishDraw() override { ++finishes; }

    std::vector<std::string> calls;
    int begins = 0, finishes = 0;

private:
    unsigned long window_;
    kgl_view_context* view_ = nullptr;
};

TEST_F(Players2D, PlatformSurfaceSeesDrawsAndProgramRequests) {
    constexpr int kW = 96, kH = 64;
    unsigned long window = PlainWindow(300, 300, kW, kH);
    {
        ProgramSurface surface(window);
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.platformContext = &surface;
        std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> player(
            OpenGLPlayerStandard2DExplicitCodecSetting::Create(&os, 0x40000));
        ASSERT_NE(player, nullptr);
        Picture frame(Frame("testsrc2", kW, kH, "bgra"), kW, kH);
        ASSERT_TRUE(player->draw(&frame.image, nullptr));
        EXPECT_EQ(surface.begins, 1);
        EXPECT_EQ(surface.finishes, 1);
        EXPECT_EQ(ReadWindow(window), Opaque(frame.pixels));

        // The stretched draw of an image texture asks the platform for its
        // component order around the quad.
        player->setLetterbox(false);
        ASSERT_EQ(surface.makeOpenGLContextCurrent(), 0);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, frame.pixels.data());
        surface.restoreOpenGLContext();
        frame.image.setTexture(int(texture));
        ASSERT_TRUE(player->draw(&frame.image, nullptr));
        EXPECT_EQ(surface.calls, (std::vector<std::string>{"on 1650946657", "off 1650946657"}));
        EXPECT_EQ(ReadWindow(window), Opaque(frame.pixels)) << "a BGRA-ordered texture drawn as it is";
    }
    DestroyWindow(window);
}

}  // namespace
