// The renderer's synchronous path: the checks every operation makes before
// any work, the records filled without rendering, the future-state
// preparation, the white-balance frame against ffmpeg's, the one-shot
// renders' argument rules, and what a failing render leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "SyncFixtures.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using namespace synctest;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;
using SyncRecord = SXMediaPlayerPlayListRenderInfoVisualSync;
using Status = SXMediaPlayerError::Type;

namespace {

// Each test gets a fresh renderer of export quality at full resolution with no playlist set, so a
// test that needs one has to call SetPlayList itself. Entries passed to PlayListOf are raw
// pointers; the tests own them through VisualPtr locals declared before the list, which means the
// list is destroyed first.
class RendererSync : public testing::Test {
protected:
    void SetUp() override {
        // Skipping inside SetUp also keeps the test body from running, so a skipped test does not
        // reach the renderer pointer, which is still null at that point.
        if (!SharedClips().ok())
            GTEST_SKIP() << "ffmpeg cannot make the clips";
        renderer = std::make_unique<R>(E::RENDERQUALITY_EXPORT, true);
        // A fatal assertion in SetUp stops the test before its body, so the tests can use the
        // renderer without checking it again.
        ASSERT_TRUE(renderer->IsValid());
        ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    }

    // A playlist of the renderer's size holding the entries on track 0.
    std::unique_ptr<TestPlayList> PlayListOf(std::initializer_list<SXMediaPlayerPlayListEntryVisual*> entries) {
        auto list = renderertest::EmptyPlayList(kWidth, kHeight);
        Append(list.get(), 0, entries);
        return list;
    }

    std::unique_ptr<R> renderer;
};

// No playlist is set here, so a call with good arguments runs into the playlist check. The cases
// with a bad argument break both rules at once, and their ERROR_INVALID_ARG shows that the
// arguments are checked first.
TEST_F(RendererSync, ArgumentsAndAMissingPlayListAreRefusedBeforeAnyWork) {
    SXMediaPlayerImageSet empty, holding;
    SXMediaPlayerImage placeholder, image;
    // This makes the set non-empty. The address of the placeholder serves as a marker: the loop
    // compares it after each call to see that a refused call neither replaced nor removed the
    // image.
    ASSERT_EQ(holding.SetImage(E::IMAGETYPE_FIRST, &placeholder), ERROR_OKAY);
    SyncRecord record;
    SXMediaPlayerPlayListRenderInfoVisual plain;
    // The call is stored as a lambda so that it runs inside the loop, under its own trace name and
    // directly before the state checks.
    struct Case {
        const char* name;
        std::function<Status()> call;
        Status want;
    };
    // A missing playlist answers ERROR_OP_FAILED from the calls that render, but ERROR_INVALID_OP
    // from GetRenderInfoVisual. PrepareFutureState succeeds on a record with no nodes even though
    // there is no playlist.
    const Case cases[] = {
        {"frame, null set", [&] { return renderer->GetImageSetSync(0, nullptr, 0); }, ERROR_INVALID_ARG},
        {"frame, set holding an image", [&] { return renderer->GetImageSetSync(0, &holding, 0); }, ERROR_INVALID_ARG},
        {"frame, no playlist", [&] { return renderer->GetImageSetSync(0, &empty, 0); }, ERROR_OP_FAILED},
        {"record, null record", [&] { return renderer->GetImageSetSync(nullptr, &empty); }, ERROR_INVALID_ARG},
        {"record, set holding an image", [&] { return renderer->GetImageSetSync(&record, &holding); },
         ERROR_INVALID_ARG},
        {"cut point, set holding an image", [&] { return renderer->GetImageSetSyncForCutPointSlip(0, &holding, 0); },
         ERROR_INVALID_ARG},
        {"cut point, no playlist", [&] { return renderer->GetImageSetSyncForCutPointSlip(0, &empty, 0); },
         ERROR_OP_FAILED},
        {"subframe, null set", [&] { return renderer->GetSubframeImageSetSync(0.5, nullptr); }, ERROR_INVALID_ARG},
        {"subframe, no playlist", [&] { return renderer->GetSubframeImageSetSync(0.5, &empty); }, ERROR_OP_FAILED},
        {"white balance, null image",
         [&] { return renderer->GetImageForWhiteBalance(0, nullptr, E::IMAGETYPE_FIRST, false); }, ERROR_INVALID_ARG},
        {"white balance, no playlist",
         [&] { return renderer->GetImageForWhiteBalance(0, &image, E::IMAGETYPE_FIRST, false); }, ERROR_OP_FAILED},
        {"future state, null record", [&] { return renderer->PrepareFutureState(nullptr); }, ERROR_INVALID_ARG},
        {"future state, no nodes", [&] { return renderer->PrepareFutureState(&plain); }, ERROR_OKAY},
        {"render info, null record", [&] { return renderer->GetRenderInfoVisual(0, nullptr); }, ERROR_INVALID_ARG},
        {"render info, no playlist", [&] { return renderer->GetRenderInfoVisual(0, &plain); }, ERROR_INVALID_OP},
        {"prerender info, null record",
         [&] { return renderer->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, nullptr); },
         ERROR_INVALID_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.want);
        // The sets are shared by all the cases, so they are checked after each call: a change made
        // by one case would otherwise alter what the next one tests. The count of acquired images
        // shows that a refusal leaves nothing taken from the pool.
        EXPECT_EQ(holding.GetImage(E::IMAGETYPE_FIRST), &placeholder);
        EXPECT_TRUE(empty.Empty());
        EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
    }
    // One case alone receives this image, the white balance without a playlist, so a single check
    // after the loop is enough.
    EXPECT_FALSE(image.IsAllocated());
    // A refused call must not count as a timed render either.
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 0u);
}

TEST_F(RendererSync, RecordsAreFilledWithTheRenderersSettings) {
    ASSERT_EQ(renderer->SetVideoImportColorSpace(E::COLORSPACE_YUV422_PACKED_YUYV), ERROR_OKAY);
    ASSERT_EQ(renderer->SetVideoImportColorSpaceGPU(E::COLORSPACE_RGBA), ERROR_OKAY);
    ASSERT_EQ(renderer->SetRenderBitDepth(E::BITDEPTH_16), ERROR_OKAY);
    // Quarter replaces the full resolution from SetUp so that the two can be told apart below:
    // prerender records have to say full, while the future state has to say quarter.
    ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_QUARTER), ERROR_OKAY);
    // The resolution is a parameter because it is the one setting that differs between the
    // records; the other three must match the values set above in each of them.
    auto check = [](const SXMediaPlayerPlayListRenderInfoVisual& record, E::Resolution resolution) {
        // The getters' results are not checked, so the variables start from zero values: a getter
        // that wrote nothing would leave a defined value to compare.
        E::ColorSpace import{}, importGPU{};
        E::BitDepth depth{};
        E::Resolution got{};
        record.GetVideoImportColorSpace(&import);
        record.GetVideoImportColorSpaceGPU(&importGPU);
        record.GetBitDepth(&depth);
        record.GetResolution(&got);
        EXPECT_EQ(import, E::COLORSPACE_YUV422_PACKED_YUYV);
        EXPECT_EQ(importGPU, E::COLORSPACE_RGBA);
        EXPECT_EQ(depth, E::BITDEPTH_16);
        EXPECT_EQ(got, resolution);
    };

    // Without a playlist the prerender record still gets the settings, at
    // full resolution whatever the render resolution.
    SXMediaPlayerPlayListRenderInfoVisual bare;
    ASSERT_EQ(renderer->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, &bare), ERROR_OKAY);
    check(bare, E::RESOLUTION_FULL);

    // With one: every title of the playlist, and the playlist's refusal of
    // another entry kind passed on.
    VisualPtr first = Title(10), colour = Colour(0, 0, 1, 1, 10), second = Title(10);
    auto list = PlayListOf({first.get(), colour.get(), second.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisual titles;
    ASSERT_EQ(renderer->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, &titles), ERROR_OKAY);
    // Two of the three entries are titles; the colour between them must be left out.
    EXPECT_EQ(titles.nodes.size(), 2u);
    check(titles, E::RESOLUTION_FULL);
    SXMediaPlayerPlayListRenderInfoVisual refused;
    EXPECT_EQ(renderer->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualVideo, &refused),
              ERROR_INVALID_ARG);

    // The plain frame record is the playlist's alone.
    SXMediaPlayerPlayListRenderInfoVisual frame;
    // Frame 12 lies in the colour's range of 10 to 19, so the record holds one node and it is a
    // solid colour.
    ASSERT_EQ(renderer->GetRenderInfoVisual(12, &frame), ERROR_OKAY);
    ASSERT_EQ(frame.nodes.size(), 1u);
    EXPECT_EQ(frame.nodes[0]->GetType(), SXMediaPlayerPlayListRenderInfoVisualNode::TypeSolidColor);

    // The future state gets them too, with the renderer's quality, and the
    // importers make the clip's synchronous importer ahead of the render.
    VisualPtr clip = Video(SharedClips().plain);
    auto clipList = PlayListOf({clip.get()});
    ASSERT_EQ(renderer->SetPlayList(clipList.get()), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisual future;
    // The record is requested at playback quality although the renderer was made for export. The
    // export quality read back further down therefore has to come from PrepareFutureState.
    ASSERT_EQ(clipList->GetFrameIndexRenderInfo(3, &future, false, E::RENDERQUALITY_PLAYBACK), ERROR_OKAY);
    ASSERT_EQ(future.nodes.size(), 1u);
    const std::string entry = future.nodes[0]->entryGUID.Get();
    // The importer must not exist yet, or finding it after PrepareFutureState would prove nothing.
    EXPECT_FALSE(renderer->GetImporterManager<SXMediaPlayerImporterManager>()->HasPseudoSyncImporter(entry));
    ASSERT_EQ(renderer->PrepareFutureState(&future), ERROR_OKAY);
    check(future, E::RESOLUTION_QUARTER);
    E::RenderQuality quality{};
    future.GetRenderQuality(&quality);
    EXPECT_EQ(quality, E::RENDERQUALITY_EXPORT);
    // Starting from true means the false expected below has to be written by the getter.
    bool stereo = true;
    future.GetStereo(&stereo);
    EXPECT_FALSE(stereo);
    EXPECT_TRUE(renderer->GetImporterManager<SXMediaPlayerImporterManager>()->HasPseudoSyncImporter(entry));
}

TEST_F(RendererSync, WhiteBalanceTakesTheTopmostClipFrameAtHalfSizeInSixteenBits) {
    const Clip& clip = SharedClips().plain;
    // The two tracks hold different clips, so a frame taken from the lower track would show up as
    // differing samples.
    VisualPtr below = Video(SharedClips().bframes), above = Video(clip);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {below.get()});
    Append(list.get(), 1, {above.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);

    for (unsigned int frame : {0u, 7u, 29u}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        // ffmpeg's frame halved the engine's way, then widened to 16 bits
        // in red, green, blue order.
        SXMediaPlayerImage full, half;
        ASSERT_EQ(full.Alloc(kWidth, kHeight, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        // The frame is copied in one block, which relies on the rows of the full image lying as
        // tightly packed as those of the clip's frame. The halved image and the result are read
        // through their pitch instead.
        std::memcpy(full.Buffer(), clip.frames[frame].data(), kFrameBytes);
        ASSERT_EQ(half.CopyAtResolution(&full, E::RESOLUTION_HALF), ERROR_OKAY);

        SXMediaPlayerImage image;
        ASSERT_EQ(renderer->GetImageForWhiteBalance(frame, &image, E::IMAGETYPE_FIRST, false), ERROR_OKAY);
        unsigned int width = 0, height = 0, pitch = 0, halfPitch = 0;
        image.GetDimensions(&width, &height);
        image.GetPitch(&pitch);
        half.GetPitch(&halfPitch);
        // The size is asserted, not just expected, because the loops below index the halved image
        // with the result's width and height; a larger result would make them read past its end.
        ASSERT_EQ(width, kWidth / 2);
        ASSERT_EQ(height, kHeight / 2);
        E::ColorSpace space{};
        image.GetColorSpace(&space);
        EXPECT_EQ(space, E::COLORSPACE_RGB_ALPHA_LAST);
        // Mismatches are counted and checked once, so a wrong frame gives one failure instead of
        // one for each sample.
        size_t differences = 0;
        for (unsigned int y = 0; y < height; ++y) {
            const uint8_t* want = half.Buffer() + size_t(y) * halfPitch;
            // The pitch is in bytes, so the row offset is added before the cast to 16-bit samples.
            // The result has three samples a pixel, against four bytes a pixel in the halved
            // image.
            const auto* got = reinterpret_cast<const uint16_t*>(image.Buffer() + size_t(y) * pitch);
            // The index 2 - c turns blue, green, red into red, green, blue: for pixel 1, red is
            // got[3] and comes from want[6]. Widening is a plain shift by 8, so 128 becomes 32768
            // and 255 becomes 65280, not 65535.
            for (unsigned int x = 0; x < width; ++x)
                for (unsigned int c = 0; c < 3; ++c)
                    differences += got[x * 3 + c] != (want[x * 4 + 2 - c] << 8);
        }
        EXPECT_EQ(differences, 0u);
    }
    // The test releases nothing itself, so the call must have returned the images it used for
    // rendering to the pool.
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
}

TEST_F(RendererSync, WhiteBalanceOnTitlesAndColoursOnlyFindsNoClip) {
    VisualPtr colour = Colour(1, 0, 0, 1, 10), title = Title(10);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {colour.get()});
    Append(list.get(), 1, {title.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    SXMediaPlayerImage image;
    // Frame 4 lies inside both ten-frame entries, so the failure comes from their kind and not
    // from a gap. The code is the same as for a missing playlist.
    EXPECT_EQ(renderer->GetImageForWhiteBalance(4, &image, E::IMAGETYPE_FIRST, false), ERROR_OP_FAILED);
    // Past the end only the background is there.
    EXPECT_EQ(renderer->GetImageForWhiteBalance(40, &image, E::IMAGETYPE_FIRST, false), ERROR_OP_FAILED);
    // Both failing calls were given this image, and neither may have allocated it.
    EXPECT_FALSE(image.IsAllocated());
}

// These calls are static and take the playlist as an argument, so the fixture's renderer plays no
// part in them.
TEST_F(RendererSync, OneShotRendersCheckFormatRequirementAndRange) {
    // Ten frames make 0 to 9 the valid indices, so the case with frame 10 tests the first one past
    // the end.
    VisualPtr colour = Colour(1, 0, 0, 1, 10);
    auto list = PlayListOf({colour.get()});
    SXMediaPlayerImage image;
    // A valid requirement for the cases that test another argument, so that the argument under
    // test is the only one wrong.
    const auto first = E::RENDERREQUIREMENTS_FIRST;
    struct Case {
        const char* name;
        std::function<Status()> call;
        Status want;
    };
    const Case cases[] = {
        {"requirement 4",
         [&] {
             // 4 is a single bit, as is 1 in the next case, so being a power of two is not enough
             // for a requirement to be accepted.
             return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, static_cast<E::RenderRequirements>(4),
                                &image);
         },
         ERROR_INVALID_ARG},
        {"requirement 1",
         [&] {
             return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, static_cast<E::RenderRequirements>(1),
                                &image);
         },
         ERROR_INVALID_ARG},
        {"two bits",
         [&] {
             // 24 is 16 + 8: two requirements combined are refused, as one call fills one image.
             return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                static_cast<E::RenderRequirements>(24), &image);
         },
         ERROR_INVALID_ARG},
        {"past 131072",
         [&] {
             // 262144 is twice 131072, a single bit just above the highest one accepted.
             return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                static_cast<E::RenderRequirements>(262144), &image);
         },
         ERROR_INVALID_ARG},
        {"RGBA", [&] { return R::GetFrame(list.get(), 0, E::COLORSPACE_RGBA, E::BITDEPTH_8, first, &image); },
         ERROR_INVALID_ARG},
        {"16 bits", [&] { return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_16, first, &image); },
         ERROR_INVALID_ARG},
        {"null playlist", [&] { return R::GetFrame(nullptr, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, &image); },
         ERROR_INVALID_ARG},
        {"null image", [&] { return R::GetFrame(list.get(), 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, nullptr); },
         ERROR_INVALID_ARG},
        {"past the end", [&] { return R::GetFrame(list.get(), 10, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, &image); },
         ERROR_INVALID_ARG},
        {"subframe 1.5",
         [&] { return R::GetSubframe(list.get(), 1.5, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, &image); }, ERROR_OKAY},
        {"subframe -0.25",
         [&] { return R::GetSubframe(list.get(), -0.25, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, &image); },
         ERROR_OKAY},
        {"subframe NaN",
         [&] {
             // Unlike GetFrame, GetSubframe does not refuse a position outside the playlist: 1.5,
             // -0.25 and NaN all answer ERROR_OKAY. The loop below also requires the image to stay
             // unallocated, so a caller cannot take that code as a sign that there is a picture.
             return R::GetSubframe(list.get(), std::numeric_limits<double>::quiet_NaN(), E::COLORSPACE_BGRA,
                                   E::BITDEPTH_8, first, &image);
         },
         ERROR_OKAY},
        {"subframe requirement 4",
         [&] {
             // The requirement and the image pointer are still checked for subframes, even though
             // the position is not.
             return R::GetSubframe(list.get(), 0.5, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                   static_cast<E::RenderRequirements>(4), &image);
         },
         ERROR_INVALID_ARG},
        {"subframe null image",
         [&] { return R::GetSubframe(list.get(), 1.5, E::COLORSPACE_BGRA, E::BITDEPTH_8, first, nullptr); },
         ERROR_INVALID_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.want);
        // The image is shared by all the cases and must stay unallocated after each one, including
        // the subframe calls that succeed.
        EXPECT_FALSE(image.IsAllocated());
    }
}

}  // namespace
