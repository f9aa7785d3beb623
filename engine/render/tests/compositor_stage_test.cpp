// The compositor stage on the CPU: its start, stop and queue answers; the
// synchronous path over records whose node images the test fills from
// ffmpeg's test pattern, against the Python model of the compositor; and the
// asynchronous path inside a running renderer over playlists of solid
// colours and JPEG stills on two tracks, each frame taken with
// GetImageSetAsync and held against the model, images arriving out of
// order, stereo frames waiting for both eyes.
#include <array>
#include <map>
#include <mutex>

#include "CompositorFixtures.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace renderertest;
using namespace compositortest;
using namespace SXMediaPlayerError;
using R = SXMediaPlayerRendererVisual;
using Compositor = SXMediaPlayerCompositorManager;

namespace {

bool HaveTools() {
    return T::haveProgram("python3") && T::haveProgram("ffmpeg");
}

}  // namespace

// Walks one stage through its life: refusals before the start, a second start, bad images, an
// image of an unlisted frame, and a second stop.
TEST(CompositorStage, StartStopAndQueueAnswers) {
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    Compositor* stage = renderer.GetCompositorManager();
    ASSERT_TRUE(stage->IsValid());
    EXPECT_EQ(stage->GetNumWorkers(), 8u);
    SXMediaPlayerImage* image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image, 8, 8), ERROR_OKAY);
    // A refused image stays with the caller; the same one is filled and queued again further down.
    EXPECT_EQ(stage->QueueImage(image), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage->Cancel({1}, {}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(stage->StartUpAsync(), ERROR_ALREADY_ASYNC);
    // A plain image is not of the pipeline type that carries a playlist index, so the stage cannot
    // tell which frame it belongs to and refuses it.
    SXMediaPlayerImage plain;
    EXPECT_EQ(stage->QueueImage(&plain), ERROR_INVALID_ARG);
    EXPECT_EQ(stage->QueueImage(nullptr), ERROR_INVALID_ARG);
    // An image of a frame nobody listed is given back.
    ASSERT_EQ(image->Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    // The index belongs to the pipeline type, hence the cast. No record has been listed for frame
    // 7, so nothing will ever ask for this image.
    ASSERT_EQ(dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)->SetPlayListIndex(7), ERROR_OKAY);
    ASSERT_EQ(stage->QueueImage(image), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    // The image goes back on the stage's own time, so the count is polled. From the moment it was
    // queued the test no longer touches the image.
    EXPECT_TRUE(T::eventually([&] { return renderer.NumAcquiredImages() == 0; }));
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_THREAD_NOT_RUNNING);
}

// An origin is given in pixels of its own resolution, so it is scaled by the ratio of the two
// divisors, 1, 2, 4 and 8 from full to an eighth. From half to an eighth, 100 × 2 / 8 = 25. NONE
// counts as full, an automatic render resolution brings the origin to full size and marks it NONE,
// and an automatic origin is left alone.
TEST(CompositorStage, OriginsFollowTheRenderResolution) {
    const struct {
        E::Resolution origin, render;
        double x;
        E::Resolution after;
        double expected;
    } cases[] = {
        {E::RESOLUTION_NONE, E::RESOLUTION_FULL, 100, E::RESOLUTION_FULL, 100},
        {E::RESOLUTION_NONE, E::RESOLUTION_QUARTER, 100, E::RESOLUTION_QUARTER, 25},
        {E::RESOLUTION_HALF, E::RESOLUTION_EIGHTH, 100, E::RESOLUTION_EIGHTH, 25},
        {E::RESOLUTION_EIGHTH, E::RESOLUTION_FULL, 10, E::RESOLUTION_FULL, 80},
        {E::RESOLUTION_HALF, E::RESOLUTION_AUTOMATIC, 10, E::RESOLUTION_NONE, 20},
        {E::RESOLUTION_QUARTER, E::RESOLUTION_QUARTER, 10, E::RESOLUTION_QUARTER, 10},
        {E::RESOLUTION_AUTOMATIC, E::RESOLUTION_FULL, 10, E::RESOLUTION_AUTOMATIC, 10},
    };
    for (const auto& c : cases) {
        SXMediaPlayerPlayListRenderInfoVisual record;
        record.SetResolution(c.render);
        auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
        node->originX = c.x;
        // The opposite sign in y shows that both axes are scaled alike and that negative origins
        // are not clipped.
        node->originY = -c.x;
        node->originResolution = c.origin;
        // The push takes the address of a pointer and may change it; node keeps the address for
        // the checks below.
        SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
        ASSERT_EQ(record.PushBackRenderInfoVisualNode(&pushed, true), ERROR_OKAY);
        Compositor::RescaleNodeOrigins(&record);
        // The node's resolution is updated along with its origin, so rescaling a second time
        // changes nothing, as the row from quarter to quarter shows. Were it left as it was, each
        // call would scale again.
        EXPECT_EQ(node->originResolution, c.after) << c.origin << " at " << c.render;
        EXPECT_DOUBLE_EQ(node->originX, c.expected) << c.origin << " at " << c.render;
        EXPECT_DOUBLE_EQ(node->originY, -c.expected) << c.origin << " at " << c.render;
    }
}

// Every compositing rule on the caller's thread equals the model: the
// replacement, the invisible layer, whole-row copies, blends with and
// without alpha at fractional and far-off origins, transparent black rows.
TEST(CompositorSync, FramesEqualTheModel) {
    if (!HaveTools())
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 64, h = 48;
    // The sizes pick the path taken: 64 × 48 covers the frame, 64 × 20 fills whole rows, 30 × 22
    // is smaller both ways and 90 × 40 sticks out at the sides.
    const Pixels full = Pattern(w, h, Alpha::Opaque), small = Pattern(30, 22, Alpha::Gradient, 3),
                 rows = Pattern(w, 20, Alpha::ZeroRows, 5), wide = Pattern(90, 40, Alpha::ZeroRows, 7);
    ASSERT_FALSE(full.bytes.empty());
    // Nodes are listed bottom layer first. After its pixels a layer takes opacity, x, y, a flag
    // that disables the origin and a flag that blends by its alpha. The far-off origins do not fit
    // in a signed 32-bit integer, and C++ leaves such a conversion from double undefined, so they
    // have to be caught before they become pixel offsets.
    const struct {
        const char* name;
        std::vector<SyncNode> nodes;
    } cases[] = {
        {"opaque full frame", {{{full}}}},
        {"invisible full frame", {{{full, 0.0}}}},
        {"row copy down", {{{full, 0.3}}, {{rows, 1.0, 0.0, 9.0}}}},
        {"row copy up, origin disabled x", {{{rows, 1.0, 0.0, -4.0}}}},
        {"invisible rows", {{{rows, 0.0, 0.0, 5.0}}}},
        {"blend at a fraction", {{{full}}, {{small, 0.3, 10.4, 7.6}}}},
        {"alpha at an offset",
         {{{full, 0.7}}, {{small, 1.0, -5.5, 12.0, false, true}}, {{small, 0.5, 50.0, -9.0, false, true}}}},
        {"zero rows blended", {{{full}}, {{wide, 0.6, -20.0, 30.0}}}},
        {"origin disabled", {{{full}}, {{small, 0.4, 30.0, 30.0, true}}}},
        {"far away", {{{full}}, {{small, 0.5, 1e12, -1e12}}, {{small, 0.5, -3e9, 4e9}}}},
    };
    // All cases share one renderer, so later frames may be drawn into images that earlier ones
    // used and must not show what was left in them.
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    // Results and descriptions are collected in the same order and compared in one go after the
    // loop.
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> got;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXMediaPlayerImageSet set;
        std::vector<SXMediaPlayerImage*> lefts;
        ASSERT_EQ(RenderSync(renderer, w, h, c.nodes, false, &set, &lefts), ERROR_OKAY);
        ASSERT_EQ(set.images.size(), 1u);
        // An opaque layer that covers the frame replaces it: the set holds the very image of the
        // source, with no pixel copied. The name is compared as a string because == on two char
        // pointers would compare addresses.
        if (std::string(c.name) == "opaque full frame") {
            EXPECT_EQ(set.GetImage(E::IMAGETYPE_FIRST), lefts[0]) << "the source takes the target's place";
        }
        // The bytes are copied out before the release, after which the image may be used for
        // another frame.
        got.push_back(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)));
        frames.push_back({w, h, kBackground, LayersOf(c.nodes)});
        renderer.ReleaseImages(&set);
        // Nothing is left acquired, neither the target nor any node's image, including a source
        // that took the target's place.
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
    ExpectModel(got, frames, 0);
}

TEST(CompositorSync, FailuresEmptyTheSetAndGiveEveryImageBack) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg is not installed";
    const Pixels small = Pattern(40, 30, Alpha::Opaque);
    const Layer over{small, 0.5, 3.0, 3.0};
    // The failing node stands between two good ones, so the stage fails with a layer already drawn
    // and another still to come, and has to give back the images of all three.
    const struct {
        const char* name;
        std::vector<SyncNode> nodes;
        SXMediaPlayerError::Type expected;
    } cases[] = {
        {"parallax on the CPU", {{over}, {over, 2.0}, {over}}, ERROR_UNIMPLEMENTED},
        {"a matte", {{over}, {over, 0.0, false, true}, {over}}, ERROR_INVALID_ARG},
    };
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXMediaPlayerImageSet set;
        EXPECT_EQ(RenderSync(renderer, 64, 48, c.nodes, false, &set), c.expected);
        // After a failure the caller has nothing to release: the set is empty and the count of
        // acquired images is back at 0.
        EXPECT_TRUE(set.images.empty());
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
    // A node without a left image, and one that is not synchronous.
    SXMediaPlayerImageSet set;
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    SetUpRecord(record, 64, 48, kBackground, false);
    // The node is pushed without any image, so the record is well formed but cannot be drawn. That
    // is a failed operation and not an invalid argument, unlike the null record and null set
    // below.
    SXMediaPlayerPlayListRenderInfoVisualNode* empty = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
    ASSERT_EQ(record.PushBackRenderInfoVisualNode(&empty), ERROR_OKAY);
    EXPECT_EQ(renderer.GetCompositorManager()->GetImageSetSync(&record, &set), ERROR_OP_FAILED);
    EXPECT_TRUE(set.images.empty());
    EXPECT_EQ(renderer.GetCompositorManager()->GetImageSetSync(nullptr, &set), ERROR_INVALID_ARG);
    EXPECT_EQ(renderer.GetCompositorManager()->GetImageSetSync(&record, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// A stereo record: a node with both eyes lands in both images, a node with
// only a left image in the left one alone.
TEST(CompositorSync, StereoNodeWithoutARightImageLeavesTheRightEye) {
    if (!HaveTools())
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 64, h = 48;
    const Pixels a = Pattern(30, 20, Alpha::Opaque, 1), b = Pattern(50, 40, Alpha::Gradient, 2);
    std::vector<SyncNode> nodes = {{{a, 0.8, 4.0, 4.0}}, {{b, 0.5, 10.0, 2.0, false, true}}};
    // Only the bottom node gets a right image; the top one stays left only.
    nodes[0].withRight = true;
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerImageSet set;
    ASSERT_EQ(RenderSync(renderer, w, h, nodes, true, &set), ERROR_OKAY);
    ASSERT_NE(set.GetImage(E::IMAGETYPE_SECOND), nullptr);
    // The model draws the left eye with both layers and the right eye with the first alone, over
    // the same background.
    const auto want = ModelFrames({{w, h, kBackground, LayersOf(nodes)}, {w, h, kBackground, {nodes[0].layer}}});
    ASSERT_EQ(want.size(), 2u);
    // Compared inside EXPECT_TRUE, so that a mismatch does not make gtest print two vectors of 64
    // × 48 × 4 = 12288 bytes.
    EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)) == want[0]);
    EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_SECOND)) == want[1]);
    renderer.ReleaseImages(&set);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// The background is left out only under a bottom layer that replaces the
// frame: a full-size layer blended by its own alpha, and the right eye of a
// stereo frame whose layer has only a left image, still show it.
TEST(CompositorSync, TheBackgroundShowsWhereTheBottomLayerDoesNotReplaceTheFrame) {
    if (!HaveTools())
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 64, h = 48;
    const Pixels opaque = Pattern(w, h, Alpha::Opaque), seeThrough = Pattern(w, h, Alpha::Gradient, 4);
    ASSERT_FALSE(seeThrough.bytes.empty());
    // The first layer has full size, full opacity and no offset, so only its alpha flag keeps it
    // from replacing the frame. The second does replace the left eye, but the right eye has no
    // layer at all.
    const struct {
        const char* name;
        SyncNode node;
        bool stereo;
    } cases[] = {
        {"full frame by its alpha", {{seeThrough, 1.0, 0.0, 0.0, false, true}}, false},
        {"stereo, left eye only", {{opaque}}, true},
    };
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A replaced frame first, so that the pool holds an image that was
        // never filled with the background.
        SXMediaPlayerImageSet set;
        ASSERT_EQ(RenderSync(renderer, w, h, {{{opaque}}}, false, &set), ERROR_OKAY);
        renderer.ReleaseImages(&set);
        ASSERT_EQ(RenderSync(renderer, w, h, {c.node}, c.stereo, &set), ERROR_OKAY);
        // The second frame has no layers, so it is the bare background, which is what the right
        // eye must show in the stereo case.
        const auto want = ModelFrames({{w, h, kBackground, {c.node.layer}}, {w, h, kBackground, {}}});
        ASSERT_EQ(want.size(), 2u);
        EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)) == want[0]);
        if (c.stereo) {
            EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_SECOND)) == want[1]);
        }
        renderer.ReleaseImages(&set);
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
}

// ------------------------------------------------------------ asynchronous

TEST(CompositorAsync, PlaylistFramesEqualTheModel) {
    if (!HaveTools())
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 80, h = 60;
    T::TempDir dir;
    // The still has the frame's own size, 80 × 60, written out again in the ffmpeg arguments; it
    // has to be changed together with w and h.
    const std::string jpeg = dir.file("still.jpg");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=80x60", "-frames:v", "1", jpeg}));
    // The empty name asks for a playlist of solid colours only, the other puts the JPEG into it.
    for (const std::string& still : {std::string(), jpeg}) {
        SCOPED_TRACE(still.empty() ? "colours" : "colours and a still");
        auto list = TwoTrackPlayList(w, h, still);
        ASSERT_NE(list, nullptr);
        ExpectPlaylistFrames(list.get(), w, h, 0);
    }
}

// The top layer's image arrives first: it waits, filed, until the bottom
// layer's comes; a stereo frame is complete only with both eyes of both.
TEST(CompositorAsync, LayersWaitForEarlierLayersAndBothEyes) {
    if (!HaveTools())
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    const unsigned int w = 64, h = 48;
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        // Declared before the renderer, which gets only a plain pointer to it, so the list is
        // destroyed after the renderer.
        auto list = TwoTrackPlayList(w, h, "");
        ASSERT_NE(list, nullptr);
        CompositingRenderer renderer;
        // Set before the start, so that no image slips through to the stage: the renderer keeps
        // them until the test calls Release, and the test decides the order of arrival.
        renderer.hold = true;
        renderer.stereo = stereo;
        ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
        ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), ERROR_OKAY);
        // Two layers, times two eyes in stereo. Three frames then make 6 images, or 12 in stereo.
        const size_t perFrame = stereo ? 4 : 2;
        const std::vector<SXMediaPlayerImage*> held = renderer.Held(3 * perFrame);
        ASSERT_GE(held.size(), 3 * perFrame);
        // Frame 0's images, top layer first; the bottom's last eye held back.
        std::vector<SXMediaPlayerImage*> bottom, top;
        // PlaceOf gives the frame and the layer of an image, layer 0 being the bottom. The images
        // of the other two frames stay held through the whole test.
        for (SXMediaPlayerImage* image : held) {
            const auto place = renderer.PlaceOf(image);
            if (place.first == 0)
                (place.second == 0 ? bottom : top).push_back(image);
        }
        ASSERT_EQ(bottom.size() + top.size(), perFrame);
        Compositor* stage = renderer.GetCompositorManager();
        for (SXMediaPlayerImage* image : top)
            ASSERT_EQ(renderer.Release(image), ERROR_OKAY);
        // Leaves out the last of the bottom layer: in mono that is its only image, so nothing is
        // released here, and in stereo one eye goes ahead. Writing i + 1 keeps the unsigned size
        // from wrapping if the list were empty.
        for (size_t i = 0; i + 1 < bottom.size(); ++i)
            ASSERT_EQ(renderer.Release(bottom[i]), ERROR_OKAY);
        // In mono the top image is the one released and stays filed. In stereo three are released,
        // but the bottom's first eye has no layer to wait for, so only the two top images stay
        // filed, 3 − 1 = 2.
        const size_t waiting = top.size() + bottom.size() - 1;
        ASSERT_TRUE(T::eventually([&] { return stage->NumFiledImages() == waiting - (stereo ? 1 : 0); }))
            << stage->NumFiledImages();
        SXMediaPlayerImageSet set;
        // Asking for an unfinished frame reports it as not available and, with this policy, leaves
        // it alone: the frame is still in progress afterwards and can be completed.
        EXPECT_EQ(renderer.GetImageSetAsync(0, &set, R::ASYNC_FAILURE_REPORT_ONLY), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
        EXPECT_EQ(stage->NumFramesInProgress(), 1u);

        // The one missing image lets all that wait go through, and the frame comes out whole.
        ASSERT_EQ(renderer.Release(bottom.back()), ERROR_OKAY);
        ASSERT_TRUE(TakeSet(renderer, 0, &set));
        const auto want = ModelFrames({renderer.FrameOf(0, false, w, h), renderer.FrameOf(0, true, w, h)});
        ASSERT_EQ(want.size(), 2u);
        EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)) == want[0]);
        if (stereo) {
            EXPECT_TRUE(BytesOf(set.GetImage(E::IMAGETYPE_SECOND)) == want[1]);
        }
        renderer.ReleaseImages(&set);
        // The renderer is shut down while the images of frames 1 and 2 are still held, and has to
        // stop without them.
        EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    }
}

// Cancelling a frame whose images wait drops them, its set and its record.
TEST(CompositorAsync, CancelledFramesGiveTheirImagesBack) {
    const unsigned int w = 64, h = 48;
    auto list = TwoTrackPlayList(w, h, "");
    ASSERT_NE(list, nullptr);
    CompositingRenderer renderer;
    renderer.hold = true;
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), ERROR_OKAY);
    const std::vector<SXMediaPlayerImage*> held = renderer.Held(6);
    // Lets through only the top layer of frame 1. With its bottom layer held back it can do
    // nothing but wait.
    for (SXMediaPlayerImage* image : held)
        if (renderer.PlaceOf(image) == std::make_pair(1u, size_t(1))) {
            ASSERT_EQ(renderer.Release(image), ERROR_OKAY);
        }
    Compositor* stage = renderer.GetCompositorManager();
    // The image must be filed before the cancel; otherwise the cancel could overtake it and the
    // test would not reach the case of a waiting image.
    ASSERT_TRUE(T::eventually([&] { return stage->NumFiledImages() == 1 && stage->NumFramesInProgress() == 1; }));
    ASSERT_EQ(renderer.Cancel({1}), ERROR_OKAY);
    // Frame 1 is the only one that reached the stage, so all three counts must come down to 0. The
    // cancel is carried out on other threads, hence the polling.
    EXPECT_TRUE(T::eventually(
        [&] { return stage->NumFiledImages() == 0 && stage->NumFramesInProgress() == 0 && stage->NumRecords() == 0; }));
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
}
