// The passive 3D players under a private Xvfb server: a stereo pair of
// ffmpeg-made frames (testsrc2 left, smptehdbars right) interleaved by rows
// or columns with the parity of the window's place on its display.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>

#include "PlayerTestSupport.h"
#include "kavro/openglplayer/OpenGLPlayerPassiveInterlaced3D.h"

namespace {

using namespace playertest;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

constexpr int kW = 160, kH = 120;

class Players3D : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
        left_ = Frame("testsrc2", kW, kH, "bgra");
        right_ = Frame("smptehdbars", kW, kH, "bgra");
        ASSERT_FALSE(left_.empty());
        ASSERT_FALSE(right_.empty());
        ASSERT_TRUE(leftImage_.setThin(left_.data(), kW, kH, kColorSpaceBGRA, 8, 1));
        ASSERT_TRUE(rightImage_.setThin(right_.data(), kW, kH, kColorSpaceBGRA, 8, 1));
        leftImage_.setInverted(false);
        rightImage_.setInverted(false);
    }
    void TearDown() override { OpenGLWindow::overrideDisplays(nullptr); }

    static std::string Eyes(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& l,
                            const std::vector<uint8_t>& r, bool columns) {
        return playertest::Eyes(shown, l, r, kW, kH, columns);
    }
    // Alternating eyes, starting with `first` at the top row or left column.
    static std::string Alternating(char first, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += i % 2 ? (first == 'L' ? 'R' : 'L') : first;
        return s;
    }
    static std::string Alternating(char first, char second, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += i % 2 ? second : first;
        return s;
    }
    std::string Shown(OpenGLPlayer* player, bool columns) {
        return Eyes(ReadWindow(player->window.nativeView()), left_, right_, columns);
    }

    std::vector<uint8_t> left_, right_;
    Image leftImage_, rightImage_;
};

TEST_F(Players3D, RowsFollowTheWindowsPlaceAndSwapEyes) {
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> player(
        OpenGLPlayerPassiveInterlacedHorizontal3D::Create(&os, 100, 40, 100 + kH, 40 + kW));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPlayerType(), 3);
    // y = 100 + 120 down to the bottom edge, plus the height: even, so the
    // stencil holds the even rows from the bottom. The bottom row (index 0)
    // is the window's last one, and shows the right eye; 120 rows alternate.
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), false), Alternating('L', kH));

    XMoveWindow(X(), Window(player->window.nativeView()), 40, 101);
    XSync(X(), False);
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), false), Alternating('R', kH)) << "one row lower: the other parity";
    player->swapEyes = true;
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), false), Alternating('L', kH));

    // Without a right image the pattern's rows stay black.
    ASSERT_TRUE(player->draw(&leftImage_, nullptr));
    EXPECT_EQ(Shown(player.get(), false), Alternating('L', '0', kH));
}

TEST_F(Players3D, ColumnsFollowTheWindowsX) {
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<OpenGLPlayerPassiveInterlacedVertical3D> player(
        OpenGLPlayerPassiveInterlacedVertical3D::Create(&os, 10, 7, 10 + kH, 7 + kW));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPlayerType(), 4);
    // x = 7: parity 1, the right-fields pattern (even columns) takes the
    // right eye.
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), true), Alternating('R', kW));
    XMoveWindow(X(), Window(player->window.nativeView()), 8, 10);
    XSync(X(), False);
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), true), Alternating('L', kW));

    // A main display starting right of the window: x = -3 relative to it,
    // which still meets it. Its parity is 1, not the C remainder -1 that
    // selects no pattern.
    std::vector<OpenGLWindowRect> displays(1);
    displays[0] = {11, 0, 1269, 1024};
    OpenGLWindow::overrideDisplays(&displays);
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), true), Alternating('R', kW));

    // Off the main display: the second display's origin is the reference
    // (8 - 1 = 7 is odd).
    displays = {{500, 0, 500, 500}, {1, 0, 400, 1024}};
    OpenGLWindow::overrideDisplays(&displays);
    ASSERT_TRUE(player->draw(&leftImage_, &rightImage_));
    EXPECT_EQ(Shown(player.get(), true), Alternating('R', kW));
}

TEST_F(Players3D, ParityTable) {
    struct {
        float x, y, height;
        int orientation;
        bool swap;
        int parity;
        const uint8_t* pattern;
    } cases[] = {
        {0, 100, 400, 0, false, 0, polyStipplePatternTopFields},
        {0, 101, 400, 0, false, 1, polyStipplePatternBottomFields},
        {0, 100, 400, 0, true, 1, polyStipplePatternBottomFields},
        {7, 100, 400, 1, false, 1, polyStipplePatternRightFields},
        {8, 100, 400, 1, false, 0, polyStipplePatternLeftFields},
        {8, 100, 400, 1, true, 1, polyStipplePatternRightFields},
        {-3, 100, 400, 1, false, 1, polyStipplePatternRightFields},
        {0, -1, 400, 0, false, 1, polyStipplePatternBottomFields},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.orientation << " " << c.swap);
        OpenGLWindowRect rect{c.x, c.y, 300, c.height};
        int parity = -1;
        ASSERT_TRUE(OpenGLPlayerPassiveInterlaced3D::eyeParity(rect, c.orientation, c.swap, &parity));
        EXPECT_EQ(parity, c.parity);
        EXPECT_EQ(OpenGLPlayerPassiveInterlaced3D::stipplePattern(c.orientation, parity), c.pattern);
    }
    int parity = 0;
    EXPECT_FALSE(OpenGLPlayerPassiveInterlaced3D::eyeParity(OpenGLWindowRect{}, 2, false, &parity));
    EXPECT_EQ(OpenGLPlayerPassiveInterlaced3D::stipplePattern(2, 0), nullptr);
    // Second display at x2 = 1920: x - 1920 gives the column parity.
    std::vector<OpenGLWindowRect> displays = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    OpenGLWindow::overrideDisplays(&displays);
    ASSERT_TRUE(OpenGLPlayerPassiveInterlaced3D::eyeParity(OpenGLWindowRect{1921, 10, 100, 100}, 1, false, &parity));
    EXPECT_EQ(parity, 1);
    displays[1].x = 1919;
    OpenGLWindow::overrideDisplays(&displays);
    ASSERT_TRUE(OpenGLPlayerPassiveInterlaced3D::eyeParity(OpenGLWindowRect{1921, 10, 100, 100}, 1, false, &parity));
    EXPECT_EQ(parity, 0);

    EXPECT_EQ(polyStipplePatternTopFields[0], 0xFF);
    EXPECT_EQ(polyStipplePatternTopFields[4], 0x00);
    EXPECT_EQ(polyStipplePatternBottomFields[0], 0x00);
    EXPECT_EQ(polyStipplePatternBottomFields[127], 0xFF);
    EXPECT_EQ(polyStipplePatternLeftFields[77], 0x55);
    EXPECT_EQ(polyStipplePatternRightFields[3], 0xAA);
}

TEST_F(Players3D, OverUnderAndRefusals) {
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> player(
        OpenGLPlayerPassiveInterlacedHorizontal3D::Create(&os, 200, 0, 200 + kH, kW));
    ASSERT_NE(player, nullptr);
    // Half-height eyes one above the other: the second half on the stencil-0
    // rows, the first on the pattern's; each shown at the full height.
    std::vector<uint8_t> l = FilteredFrame("testsrc2", kW, kH, "format=bgra,scale=160:60", "bgra");
    std::vector<uint8_t> r = FilteredFrame("smptehdbars", kW, kH, "format=bgra,scale=160:60", "bgra");
    std::vector<uint8_t> both(r);
    both.insert(both.end(), l.begin(), l.end());
    Image pair;
    ASSERT_TRUE(pair.setThin(both.data(), kW, kH, kColorSpaceBGRA, 8, 1));
    pair.setInverted(false);
    ASSERT_TRUE(player->drawOverUnder(&pair));
    const std::string tall = "format=bgra,scale=160:60,scale=160:120:flags=bilinear";
    std::vector<uint8_t> shown = ReadWindow(player->window.nativeView());
    std::vector<uint8_t> expectL = Opaque(FilteredFrame("testsrc2", kW, kH, tall, "bgra"));
    std::vector<uint8_t> expectR = Opaque(FilteredFrame("smptehdbars", kW, kH, tall, "bgra"));
    // Row by row against the eye the parity gives it (y = 320 + 120: the
    // window's bottom row is right). The edge rows are left out: the two
    // scalers treat the picture's border differently.
    double worst = 99, other = 0;
    for (int row = 1; row < kH - 1; ++row) {
        const std::vector<uint8_t>& eye = (kH - 1 - row) % 2 == 0 ? expectR : expectL;
        const std::vector<uint8_t>& wrong = (kH - 1 - row) % 2 == 0 ? expectL : expectR;
        worst = std::min(worst, Psnr(Rows(shown, kW, row, 1), Rows(eye, kW, row, 1)));
        other = std::max(other, Psnr(Rows(shown, kW, row, 1), Rows(wrong, kW, row, 1)));
    }
    EXPECT_GE(worst, 30.0);
    EXPECT_LT(other, 15.0);

    // Refused: eyes of different sizes, a null left eye, a 10-bit upload.
    std::vector<uint8_t> smaller(size_t(kW / 2) * (kH / 2) * 4, 0);
    Image half;
    ASSERT_TRUE(half.setThin(smaller.data(), kW / 2, kH / 2, kColorSpaceBGRA, 8, 1));
    EXPECT_FALSE(player->draw(&leftImage_, &half));
    EXPECT_FALSE(player->draw(nullptr, &rightImage_));
    std::vector<uint16_t> deep(size_t(kW) * kH * 4, 0);
    Image ten;
    ASSERT_TRUE(ten.setThin(deep.data(), kW, kH, kColorSpaceBGRA, 10, 1));
    EXPECT_FALSE(player->draw(&ten, &ten));
    EXPECT_FALSE(player->drawOverUnder(&ten));
    EXPECT_EQ(kgl_get_current_context(), nullptr) << "failed draws restore";
}

TEST_F(Players3D, EyesFromSharedTexturesAndUploads) {
    // The engine's context holds both eyes as rectangle textures; the player
    // draws in a context sharing with it, on a window of its own.
    kgl_pixel_format* format = nullptr;
    const int attributes[] = {KGL_PFA_END};
    ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
    kgl_context* engine = nullptr;
    ASSERT_EQ(kgl_context_create(format, nullptr, &engine), KGL_OK);
    kgl_pixel_format_destroy(format);
    ASSERT_EQ(kgl_set_current_context(engine), KGL_OK);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_RECTANGLE, textures[i]);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     (i ? right_ : left_).data());
    }
    glFinish();
    kgl_set_current_context(nullptr);

    // A stencil buffer for the view context's configuration.
    unsigned long window = PlainWindow(0, 300, kW, kH);  // y + 2 h even: the bottom row is right
    kgl_pixel_format* stencilled = nullptr;
    const int withStencil[] = {KGL_PFA_STENCIL_SIZE, 8, KGL_PFA_END};
    ASSERT_EQ(kgl_choose_pixel_format(withStencil, &stencilled), KGL_OK);
    EXPECT_GE(kgl_pixel_format_stencil_bits(stencilled), 8);
    kgl_context* drawing = nullptr;
    ASSERT_EQ(kgl_context_create(stencilled, engine, &drawing), KGL_OK);
    kgl_pixel_format_destroy(stencilled);
    kgl_view_context* view = kgl_view_context_create(drawing);
    kgl_context_release(drawing);
    ASSERT_EQ(kgl_view_context_set_view(view, window), KGL_OK);
    {
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.suppliedContext = view;
        std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> player(
            OpenGLPlayerPassiveInterlacedHorizontal3D::Create(&os));
        ASSERT_NE(player, nullptr);
        Image leftTexture, rightTexture;
        std::vector<uint8_t> black(left_.size(), 0);
        for (Image* image : {&leftTexture, &rightTexture}) {
            image->setThin(black.data(), kW, kH, kColorSpaceBGRA, 8, 1);
            image->setInverted(false);
        }
        leftTexture.setTexture(int(textures[0]));
        rightTexture.setTexture(int(textures[1]));
        struct {
            const char* name;
            Image *left, *right;
        } cases[] = {{"both textures", &leftTexture, &rightTexture},
                     {"left texture, right upload", &leftTexture, &rightImage_},
                     {"left upload, right texture", &leftImage_, &rightTexture},
                     {"both uploads after them", &leftImage_, &rightImage_}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(player->draw(c.left, c.right));
            EXPECT_EQ(Eyes(ReadWindow(window), left_, right_, false), Alternating('L', kH));
        }
    }
    kgl_view_context_release(view);
    kgl_set_current_context(engine);
    glDeleteTextures(2, textures);
    kgl_set_current_context(nullptr);
    kgl_context_destroy(engine);
    DestroyWindow(window);
}

class FlatSurface : public OpenGLOpaquePlatformContext {
public:
    int makeOpenGLContextCurrent() override { return 0; }
    int restoreOpenGLContext() override { return 0; }
    int swapOpenGLBuffers() override { return 0; }
    bool getSize(int* width, int* height) override {
        *width = kW;
        *height = kH;
        return true;
    }
    void setWindowPos(float, float, float, float) override {}
    void setVisible(bool) override {}
    bool updateContext() override { return true; }
    bool useProgram(bool, unsigned) override { return true; }
    void beginDraw() override {}
    void finishDraw() override {}
};

TEST_F(Players3D, PlatformSurfaceHasNoRectangle) {
    // The surface is made current by the test (a plain context): the player
    // initialises, and then its draws fail for want of a window rectangle.
    kgl_pixel_format* format = nullptr;
    const int attributes[] = {KGL_PFA_STENCIL_SIZE, 8, KGL_PFA_END};
    ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
    kgl_context* context = nullptr;
    ASSERT_EQ(kgl_context_create(format, nullptr, &context), KGL_OK);
    kgl_pixel_format_destroy(format);
    ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
    FlatSurface surface;
    OpenGLPlayerOSInitArgs_InSuppliedWindow os;
    os.platformContext = &surface;
    {
        std::unique_ptr<OpenGLPlayerPassiveInterlacedVertical3D> player(
            OpenGLPlayerPassiveInterlacedVertical3D::Create(&os));
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(player->draw(&leftImage_, &rightImage_));
        EXPECT_FALSE(player->drawOverUnder(&leftImage_));
    }
    kgl_set_current_context(nullptr);
    kgl_context_destroy(context);
}

}  // namespace
