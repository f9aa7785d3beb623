// The player drawing into real output windows of a private Xvfb server:
// frames drawn through the outputs' drawing threads read back from the
// windows, and outputs still registered when the player goes.
#include <memory>

#include "PlayerObjectTestSupport.h"
#include "VisualizerTestSupport.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

namespace {

using namespace visualizertest;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

class PlayerWindow : public ::testing::Test {
protected:
    static constexpr int kW = 160, kH = 120;
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> MakeOutput(int x = 0) {
        return std::unique_ptr<SXMediaPlayerVisualizerOpenGL>(
            SXMediaPlayerVisualizerOpenGL::Create(SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os_, x, 0, kW, kH));
    }
    static std::vector<uint8_t> Shown(SXMediaPlayerVisualizerOpenGL& v) {
        return ReadWindow(v.GetOpenGLPlayer()->window.nativeView());
    }
    OpenGLPlayerOSInitArgs_SpecificLocation os_;
};

}  // namespace

TEST_F(PlayerWindow, SetsAreDrawnOnEveryOutputAndClearedAgain) {
    auto frame = Frame("testsrc2", kW, kH, "bgra");
    auto image = EngineImage(frame, kW, kH);
    ASSERT_NE(image, nullptr);
    // Side by side: a window read back must not be covered.
    auto a = MakeOutput(0), b = MakeOutput(kW + 20);
    ASSERT_TRUE(a && b);
    SXMediaPlayer player;
    ASSERT_EQ(player.AddMediaPlayerVisualizer(a.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(b.get()), 0u);
    SXMediaPlayerImageSet set;
    ASSERT_EQ(set.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, image.get()), 0u);
    ASSERT_EQ(player.DrawProc(&set), 0u);
    EXPECT_EQ(Shown(*a), Opaque(frame));
    EXPECT_EQ(Shown(*b), Opaque(frame));
    // Without a playlist a refresh clears every output.
    ASSERT_EQ(player.RefreshVideo(true), 0u);
    const std::vector<uint8_t> black(frame.size(), 0);
    EXPECT_EQ(Shown(*a), Opaque(black));
    EXPECT_EQ(Shown(*b), Opaque(black));
    // An output taken away and added again gets a new drawing thread that
    // draws into it.
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(a.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(a.get()), 0u);
    ASSERT_EQ(player.DrawProc(&set), 0u);
    EXPECT_EQ(Shown(*a), Opaque(frame));
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(a.get()), 0u);
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(b.get()), 0u);
}

TEST_F(PlayerWindow, OutputsStillRegisteredMayBeDeletedOnceThePlayerIsGone) {
    auto frame = Frame("testsrc2", kW, kH, "bgra");
    auto image = EngineImage(frame, kW, kH);
    ASSERT_NE(image, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto output = MakeOutput();
        ASSERT_NE(output, nullptr);
        {
            SXMediaPlayer player;
            ASSERT_EQ(player.AddMediaPlayerVisualizer(output.get()), 0u);
            SXMediaPlayerImageSet set;
            ASSERT_EQ(set.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, image.get()), 0u);
            ASSERT_EQ(player.DrawProc(&set), 0u);
        }
        // The drawing thread has let the window's context go: this thread
        // can draw into it directly.
        ASSERT_EQ(output->PrepareForThreadedDrawing(), 0u);
        ASSERT_EQ(output->Clear(), 0u);
        ASSERT_EQ(output->Flush(), 0u);
        ASSERT_EQ(output->ReleaseFromThreadedDrawing(), 0u);
        output.reset();
    }
}
