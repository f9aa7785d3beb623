// Drawing threads drawing into real output windows of a private Xvfb
// server: ffmpeg-made frames read back from the windows.
#include <memory>

#include "VisualizerTestSupport.h"
#include "kavro/player/SXMediaPlayerVisualizationThread.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

namespace {

using namespace visualizertest;
using DrawingThread = SXMediaPlayerVisualizationThread;

::testing::Environment* const xEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

}  // namespace

namespace {

class DrawingThreadWindow : public ::testing::Test {
protected:
    static constexpr int kW = 160, kH = 120;
    void SetUp() override {
        if (!XEnvironment::up())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    // Returns null if Create fails, so callers check first. Explicit flushing is turned on before
    // a drawing thread exists; DrawProc flushes only the outputs that require it.
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> Make(SXMediaPlayerVisualizerOpenGL::Type type) {
        std::unique_ptr<SXMediaPlayerVisualizerOpenGL> v(
            SXMediaPlayerVisualizerOpenGL::Create(type, &os_, 0, 0, kW, kH));
        if (v)
            v->CallerWantsExplicitFlushWorkflow(true);
        return v;
    }
    // Reads the window without flushing, so the picture must already be finished and flushed:
    // DrawProc and ClearAll have to see to that by the time they return.
    static std::vector<uint8_t> Shown(SXMediaPlayerVisualizerOpenGL& v) {
        return ReadWindow(v.GetOpenGLPlayer()->window.nativeView());
    }
    OpenGLPlayerOSInitArgs_SpecificLocation os_;
};

}  // namespace

TEST_F(DrawingThreadWindow, FramesReachTheWindowAgainAfterANewThread) {
    auto frame = Frame("testsrc2", kW, kH, "bgra");
    auto image = EngineImage(frame, kW, kH);
    ASSERT_NE(image, nullptr);
    auto v = Make(SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D);
    ASSERT_NE(v, nullptr);
    SXMediaPlayerImageSet set;
    ASSERT_EQ(set.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, image.get()), 0u);
    const std::vector<uint8_t> black(frame.size(), 0);
    // A second thread takes over the same output, as after removing and
    // adding it again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Destroyed at the end of the round, before the next Create, because an output can have
        // only one drawing thread at a time.
        std::unique_ptr<DrawingThread> t(DrawingThread::Create(v.get()));
        ASSERT_NE(t, nullptr);
        // Holds plain pointers and is declared after the thread, so it goes first.
        DrawingThread::Registry registry{{v.get(), t.get()}};
        ASSERT_EQ(DrawingThread::DrawProc(registry, &set), 0u);
        EXPECT_EQ(Shown(*v), Opaque(frame));
        ASSERT_EQ(DrawingThread::ClearAll(registry), 0u);
        EXPECT_EQ(Shown(*v), Opaque(black));
    }
}

TEST_F(DrawingThreadWindow, StereoOutputWithoutRightImageShowsTheLeftToBothEyes) {
    auto left = Frame("testsrc2", kW, kH, "bgra");
    auto right = Frame("smptehdbars", kW, kH, "bgra");
    auto l = EngineImage(left, kW, kH), r = EngineImage(right, kW, kH);
    ASSERT_TRUE(l && r);
    // This type interleaves the eyes by rows, so Eyes, called with false as its last argument,
    // gives one letter per row, 120 in all.
    auto v = Make(SXMediaPlayerVisualizerOpenGL::TYPE_PASSIVE_INTERLACED_HORIZONTAL_3D);
    ASSERT_NE(v, nullptr);
    // Declared after the output, so the thread stops and releases the context before the output is
    // deleted.
    std::unique_ptr<DrawingThread> t(DrawingThread::Create(v.get()));
    ASSERT_NE(t, nullptr);
    DrawingThread::Registry registry{{v.get(), t.get()}};
    SXMediaPlayerImageSet pair, single;
    pair.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, l.get());
    pair.SetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND, r.get());
    single.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, l.get());
    ASSERT_EQ(DrawingThread::DrawProc(registry, &pair), 0u);
    std::string eyes = Eyes(Shown(*v), left, right, kW, kH, false);
    EXPECT_TRUE(Alternates(eyes)) << eyes;
    // Drawn over the pair without a clear in between, so a right-eye row left from the first draw
    // would show up in the string.
    ASSERT_EQ(DrawingThread::DrawProc(registry, &single), 0u);
    EXPECT_EQ(Eyes(Shown(*v), left, right, kW, kH, false), std::string(kH, 'L'));
}
