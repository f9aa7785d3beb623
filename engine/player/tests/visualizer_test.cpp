// The output windows on real OpenGL players in windows of a private Xvfb
// server: engine images of ffmpeg-made frames drawn and read back.
#include <memory>

#include "VisualizerTestSupport.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/openglplayer/OpenGLPlayerStandard2D.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

using namespace visualizertest;
using Visualizer = SXMediaPlayerVisualizerOpenGL;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// Frames and the windows they are drawn into share this size, so a window read back can be
// compared byte for byte with the frame, with no scaling between them.
constexpr int kW = 160, kH = 120;

class OutputWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    std::unique_ptr<Visualizer> Make(Visualizer::Type type, int width = kW, int height = kH) {
        return std::unique_ptr<Visualizer>(Visualizer::Create(type, &os_, 0, 0, width, height));
    }
    std::unique_ptr<Visualizer> MakeExplicit(unsigned word) {
        return std::unique_ptr<Visualizer>(
            Visualizer::Create(Visualizer::TYPE_STANDARD_2D_EXPLICIT_CODEC_SETTING, &os_, 0, 0, kW, kH, word));
    }
    // What the visualizer's window shows after a flush.
    static std::vector<uint8_t> Shown(Visualizer& v) {
        // An EXPECT rather than an ASSERT, because an ASSERT returns without a value and cannot be
        // used in a function that returns one; after a failed flush the window is still read.
        EXPECT_EQ(v.Flush(), 0u);
        return ReadWindow(v.GetOpenGLPlayer()->window.nativeView());
    }
    OpenGLPlayerOSInitArgs_SpecificLocation os_;
};

}  // namespace

TEST(CodecSettings, TranslateBothWays) {
    // In each row the setting is the image type shifted left by 13 bits: 8 becomes 0x10000, and
    // the last type, 0x10000, becomes 0x20000000.
    const struct {
        int setting;
        unsigned imageType;
    } table[] = {
        {0x10000, 8},      {0x20000, 16},       {0x40000, 32},        {0x80000, 64},         {0x100000, 128},
        {0x200000, 256},   {0x400000, 512},     {0x800000, 1024},     {0x1000000, 2048},     {0x2000000, 4096},
        {0x4000000, 8192}, {0x8000000, 0x4000}, {0x10000000, 0x8000}, {0x20000000, 0x10000},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.imageType);
        EXPECT_EQ(Visualizer::TranslateFromOpenGLPlayerExplicitCodecSettings(row.setting), row.imageType);
        EXPECT_EQ(Visualizer::TranslateToOpenGLPlayerExplicitCodecSettings(row.imageType), row.setting);
        // The flag does not follow that shift: 0x100000 pairs with 0x40000000 and is carried
        // beside the type, so 0x100008 pairs with 0x40010000.
        EXPECT_EQ(Visualizer::TranslateFromOpenGLPlayerExplicitCodecSettings(row.setting | 0x40000000),
                  row.imageType | 0x100000);
        EXPECT_EQ(Visualizer::TranslateToOpenGLPlayerExplicitCodecSettings(row.imageType | 0x100000),
                  row.setting | 0x40000000);
    }
    EXPECT_EQ(Visualizer::TranslateToOpenGLPlayerExplicitCodecSettings(0x20000), 0x10000) << "no setting";
    // 24 is 8 and 16 together, and only a single type has a setting, so this too falls back to the
    // setting for type 8.
    EXPECT_EQ(Visualizer::TranslateToOpenGLPlayerExplicitCodecSettings(24), 0x10000);
    EXPECT_EQ(Visualizer::TranslateFromOpenGLPlayerExplicitCodecSettings(0x30000), 8u) << "two settings";
}

TEST_F(OutputWindow, FactoriesTakeTheirTypesOnly) {
    EXPECT_EQ(Make(Visualizer::Type(2)), nullptr) << "type 2 needs a requirement word";
    EXPECT_EQ(Make(Visualizer::Type(5)), nullptr);
    EXPECT_EQ(Make(Visualizer::Type(0)), nullptr);
    EXPECT_EQ(std::unique_ptr<Visualizer>(Visualizer::Create(Visualizer::TYPE_STANDARD_2D, &os_, 0, 0, kW, kH, 8)),
              nullptr);
    // None of these words names exactly one usable type: 24 names two, 0x40000 lies beyond the
    // last one, 0x10000, and 0x100000 is the flag alone. The translation turns 24 into a valid
    // setting, so the refusal has to come from the factory.
    for (unsigned word : {24u, 0u, 4u, 0x40000u, 0x100000u}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(MakeExplicit(word), nullptr);
    }
    const struct {
        Visualizer::Type type;
        unsigned requirements;
        int playerType;
    } made[] = {
        {Visualizer::TYPE_STANDARD_2D, 1, 1},
        {Visualizer::TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D, 2, 3},
        {Visualizer::TYPE_PASSIVE_INTERLACED_VERTICAL_3D, 2, 4},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.type);
        auto v = Make(m.type);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetOpenGLPlayer()->getPlayerType(), m.playerType);
        EXPECT_EQ(v->GetDecodeRequirements(), m.requirements);
        EXPECT_EQ(v->SetLetterboxSuggestion(true), 4u);
    }

    auto v = MakeExplicit(0x100010);
    ASSERT_NE(v, nullptr);
    // The cast holds only because the output was made with the explicit codec type; it must not be
    // copied to outputs of another type.
    auto* player = static_cast<OpenGLPlayerStandard2DExplicitCodecSetting*>(v->GetOpenGLPlayer());
    // 0x100010 is the flag plus type 16, which gives 0x40000000 plus 0x20000.
    EXPECT_EQ(player->getExplicitCodecSettings(), 0x40020000);
    EXPECT_EQ(v->GetDecodeRequirements(), 0x100010u);
    EXPECT_EQ(v->SetLetterboxSuggestion(false), 0u);
    auto first = MakeExplicit(8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDecodeRequirements(), 8u);
}

TEST_F(OutputWindow, WindowQueries) {
    auto v = Make(Visualizer::TYPE_STANDARD_2D, 320, 240);
    ASSERT_NE(v, nullptr);
    unsigned w = 0, h = 0;
    EXPECT_EQ(v->GetWindowSize(&w, &h), 0u);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    EXPECT_EQ(v->GetWindowSize(nullptr, &h), 2u);
    // 1920 to 320 is a sixth, and 1080 / 6 = 180 fits in the window's height of 240, so the width
    // decides.
    EXPECT_EQ(v->GetImageVisualizationDimensions(1920, 1080, &w, &h), 0u);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 180u);
    // One more than a signed 32-bit int can hold, refused with 2 like a null pointer; the zero
    // width below is a different error, 5.
    EXPECT_EQ(v->GetImageVisualizationDimensions(0x80000000u, 100, &w, &h), 2u);
    EXPECT_EQ(v->GetImageVisualizationDimensions(100, 100, nullptr, &h), 2u);
    EXPECT_EQ(v->GetImageVisualizationDimensions(0, 100, &w, &h), 5u);
    double nx = 0, ny = 0;
    EXPECT_EQ(v->WindowPointToNormalizedImagePoint(160, 120, 1920, 1080, 1.0, &nx, &ny), 0u);
    EXPECT_NEAR(nx, 0.5, 1e-9);
    EXPECT_NEAR(ny, 0.5, 1e-9);

    EXPECT_FALSE(v->ExplicitFlushRequired());
    EXPECT_EQ(v->CallerWantsExplicitFlushWorkflow(true), 0u);
    EXPECT_TRUE(v->ExplicitFlushRequired());
    EXPECT_EQ(v->SwapEyes(true), 0u);
    EXPECT_TRUE(v->GetOpenGLPlayer()->swapEyes);
    EXPECT_EQ(v->HideWindow(), 0u);
    EXPECT_EQ(v->ShowWindow(), 0u);
    EXPECT_EQ(v->UpdateContext(), 0u);
}

TEST_F(OutputWindow, SingleImagesShowTheFrame) {
    auto frame = Frame("testsrc2", kW, kH, "bgra");
    auto image = EngineImage(frame, kW, kH);
    ASSERT_NE(image, nullptr);
    for (bool explicitSetting : {false, true}) {
        SCOPED_TRACE(explicitSetting);
        auto v = explicitSetting ? MakeExplicit(8) : Make(Visualizer::TYPE_STANDARD_2D);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->CallerWantsExplicitFlushWorkflow(true), 0u);
        EXPECT_EQ(v->Draw(image.get(), nullptr), 0u);
        EXPECT_EQ(Shown(*v), Opaque(frame));
        EXPECT_EQ(v->Clear(), 0u);
        std::vector<uint8_t> black(frame.size(), 0);
        EXPECT_EQ(Shown(*v), Opaque(black));
        // The left image is required: with it missing, the right one is not used in its place.
        EXPECT_EQ(v->Draw(nullptr, image.get()), 2u);
    }
    // Rows stored bottom-up (orientation 2) are shown upright.
    auto v = Make(Visualizer::TYPE_STANDARD_2D);
    ASSERT_NE(v, nullptr);
    // Changes the image in place, so it comes after the loop that draws it unreflected; the window
    // is still compared with the original frame.
    ASSERT_EQ(image->YReflect(), 0u);
    EXPECT_EQ(v->Draw(image.get(), nullptr), 0u);
    EXPECT_EQ(Shown(*v), Opaque(frame));
}

TEST_F(OutputWindow, StereoPairsInterleave) {
    auto left = Frame("testsrc2", kW, kH, "bgra");
    auto right = Frame("smptehdbars", kW, kH, "bgra");
    auto l = EngineImage(left, kW, kH), r = EngineImage(right, kW, kH);
    ASSERT_TRUE(l && r);
    for (auto type :
         {Visualizer::TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D, Visualizer::TYPE_PASSIVE_INTERLACED_VERTICAL_3D}) {
        SCOPED_TRACE(type);
        // Chooses the direction in which Eyes walks the window: 160 columns for the vertical type,
        // 120 rows for the horizontal one.
        const bool columns = type == Visualizer::TYPE_PASSIVE_INTERLACED_VERTICAL_3D;
        auto v = Make(type);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->CallerWantsExplicitFlushWorkflow(true), 0u);
        EXPECT_EQ(v->Draw(l.get(), r.get()), 0u);
        std::string eyes = Eyes(Shown(*v), left, right, kW, kH, columns);
        EXPECT_TRUE(Alternates(eyes)) << eyes;
        EXPECT_EQ(v->Draw(l.get(), nullptr), 0u);
        eyes = Eyes(Shown(*v), left, right, kW, kH, columns);
        EXPECT_EQ(eyes, std::string(columns ? kW : kH, 'L')) << "no right image: the left one for both eyes";
        EXPECT_EQ(v->Draw(nullptr, r.get()), 2u);
    }
}

TEST_F(OutputWindow, AnImagesTextureIsDrawnInPlaceOfItsPixels) {
    kil_force_runmode(kil_filter_runmode(2));
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    if (!shared->openGLContext())
        GTEST_SKIP() << "no engine OpenGL context here";
    auto frame = Frame("testsrc2", kW, kH, "bgra");
    auto image = EngineImage(frame, kW, kH);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->allocTexture(), 0u);
    // The texture has to be allocated before the pixels can be copied into it, and the copy made
    // before the buffer is zeroed below.
    ASSERT_EQ(image->uploadTexture(), 0u);
    // Only the texture holds the picture now.
    std::memset(image->Buffer(), 0, frame.size());

    // The plug-in's surface: a window context sharing the engine's textures.
    unsigned long window = PlainWindow(0, 0, kW, kH);
    // Sharing is what makes a texture uploaded in the engine's context usable in this one.
    kgl_view_context* view = ViewContextOn(window, kil_opengl_context_get(shared->openGLContext()));
    ASSERT_NE(view, nullptr);
    {
        // The output draws into the supplied context instead of opening a window of its own. The
        // test releases that context itself, so the block ends the output's life before the view
        // and the window go.
        OpenGLPlayerOSInitArgs_InSuppliedWindow os;
        os.suppliedContext = view;
        std::unique_ptr<Visualizer> v(Visualizer::Create(Visualizer::TYPE_STANDARD_2D, &os));
        ASSERT_NE(v, nullptr);
        // The texture belongs to the engine's shared context, so its lock is held while Draw reads
        // from it.
        shared->lock();
        EXPECT_EQ(v->Draw(image.get(), nullptr), 0u);
        shared->unlock();
        // Read without a flush: explicit flushing was not asked for, so Draw has to show the
        // picture itself.
        EXPECT_EQ(ReadWindow(window), Opaque(frame)) << "the pixels are black: the picture comes from the texture";
    }
    kgl_view_context_release(view);
    DestroyWindow(window);
    // The texture goes while the shared context still exists; teardown has to come last.
    image->destroyTexture();
    SXGlobalOpenGLContext::teardown();
}
