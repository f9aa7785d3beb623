// The pipeline image records: the pipeline image's frame fields, effect
// ownership, identity and time mapper; the image set's transfer; the image
// set record's key and time stamp; both records through the keyed queues.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"

using namespace SXMediaPlayerError;
using Mapper = SXMediaPlayerPlayListRenderInfoTimeMapper;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

namespace {

// An effect that records its own deletion, so that a test sees who deletes
// what.
class TracedEffect : public SXMediaPlayerEffectProperty {
public:
    explicit TracedEffect(std::set<const void*>* deleted) : deleted_(deleted) {}
    // Notes only the address, so the set must outlive the effect, and an address that the heap
    // hands out again looks like one already deleted.
    ~TracedEffect() override { deleted_->insert(this); }

private:
    std::set<const void*>* deleted_;
};

TEST(PipelineImage, NewImagesHaveTheirOwnKeysAndEntries) {
    SXMediaPlayerImageAsyncPipeline a, b;
    // The usual text form of a GUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.GetKey().size(), 36u);
    EXPECT_EQ(a.GetKey(), a.GetGUID().Get());
    EXPECT_NE(a.GetKey(), b.GetKey());
    SXMediaPlayerCrossPlatformGUID entryA, entryB;
    ASSERT_EQ(a.GetPlayListEntryGUID(&entryA), ERROR_OKAY);
    ASSERT_EQ(b.GetPlayListEntryGUID(&entryB), ERROR_OKAY);
    // A new image starts with a valid entry GUID of its own, whereas Clear and Nullify leave
    // NULLGUID there.
    EXPECT_TRUE(entryA.IsValid());
    EXPECT_NE(entryA, entryB);
    EXPECT_EQ(a.GetBigCounter(), 0u);
    EXPECT_EQ(a.NumEffectProperties(), 0u);
    EXPECT_FALSE(a.IsAllocated());
}

TEST(PipelineImage, FieldsRoundTripAndRefuseNullOuts) {
    SXMediaPlayerImageAsyncPipeline image;
    const SXMediaPlayerCrossPlatformGUID entry;
    ASSERT_EQ(image.SetPlayListIndex(7), ERROR_OKAY);
    ASSERT_EQ(image.SetEntryFrameIndex(1234), ERROR_OKAY);
    ASSERT_EQ(image.SetCardinalRotation(SXMediaPlayerEnums::CARDINALROTATION_270), ERROR_OKAY);
    ASSERT_EQ(image.SetPlayListEntryGUID(entry), ERROR_OKAY);
    // The outputs start with values other than those set above, so a getter that returned okay
    // without writing would fail the comparisons.
    unsigned int index = 0, frame = 0;
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    SXMediaPlayerCrossPlatformGUID guid(std::string{});
    EXPECT_EQ(image.GetPlayListIndex(&index), ERROR_OKAY);
    EXPECT_EQ(image.GetEntryFrameIndex(&frame), ERROR_OKAY);
    EXPECT_EQ(image.GetCardinalRotation(&rotation), ERROR_OKAY);
    EXPECT_EQ(image.GetPlayListEntryGUID(&guid), ERROR_OKAY);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(frame, 1234u);
    EXPECT_EQ(rotation, SXMediaPlayerEnums::CARDINALROTATION_270);
    EXPECT_EQ(guid, entry);

    EXPECT_EQ(image.GetPlayListIndex(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(image.GetEntryFrameIndex(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(image.GetCardinalRotation(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(image.GetPlayListEntryGUID(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(image.GetEffectPropertyVector(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(image.GetTimeMapper(nullptr), ERROR_INVALID_ARG);
}

TEST(PipelineImage, EffectPropertiesAreOwnedUntilHandedOut) {
    std::set<const void*> deleted;
    // Allocated with new, because the image deletes the effects it owns.
    auto* a = new TracedEffect(&deleted);
    auto* b = new TracedEffect(&deleted);
    auto* c = new TracedEffect(&deleted);
    std::vector<SXMediaPlayerEffectProperty*> taken;
    {
        SXMediaPlayerImageAsyncPipeline image;
        ASSERT_EQ(image.SetEffectPropertyVector({a, b}), ERROR_OKAY);
        // A replacing list deletes what it drops, not what it hands in again.
        ASSERT_EQ(image.SetEffectPropertyVector({b, c, c}), ERROR_OKAY);
        // Only `a` is missing from the second list. `b` stands in both, so deleting the whole old
        // list before storing the new one would leave a dangling pointer to it.
        EXPECT_EQ(deleted, (std::set<const void*>{a}));
        // `c` was passed twice but is held once; two entries for it would lead to a double
        // deletion later.
        EXPECT_EQ(image.NumEffectProperties(), 2u);

        // Unlike the other getters, this one empties the image: ownership passes to the caller
        // along with the pointers.
        ASSERT_EQ(image.GetEffectPropertyVector(&taken), ERROR_OKAY);
        EXPECT_EQ(taken, (std::vector<SXMediaPlayerEffectProperty*>{b, c}));
        EXPECT_EQ(image.NumEffectProperties(), 0u);
        // The caller owns them now: neither Clear nor the destructor touches
        // them.
        EXPECT_EQ(image.Clear(), ERROR_OKAY);
    }
    // The image has been cleared and destroyed, yet `a` is still the only deletion; `b` and `c`
    // are left to the loop below.
    EXPECT_EQ(deleted.size(), 1u);
    for (auto* property : taken)
        delete property;
    EXPECT_EQ(deleted.size(), 3u);

    // Clear and the destructor delete the owned ones.
    deleted.clear();
    auto* d = new TracedEffect(&deleted);
    auto* e = new TracedEffect(&deleted);
    {
        SXMediaPlayerImageAsyncPipeline image;
        image.SetEffectPropertyVector({d});
        image.Clear();
        // Clear deletes `d` at once, not when the image goes. The image can be used again
        // afterwards: it takes `e`, which its destructor then deletes.
        EXPECT_EQ(deleted, (std::set<const void*>{d}));
        image.SetEffectPropertyVector({e});
    }
    EXPECT_EQ(deleted, (std::set<const void*>{d, e}));
}

TEST(PipelineImage, ClearAndNullifyResetTheFrameFields) {
    // Declared before the images on purpose: locals are destroyed in reverse order, so `bare` can
    // still record the deletion of its effect here when the test ends.
    std::set<const void*> deleted;
    auto* effect = new TracedEffect(&deleted);
    SXMediaPlayerImageAsyncPipeline image;
    // Scaling factors of 1.5 and 2.0 differ from the 1.0 that Clear must restore, so the reset can
    // be seen.
    ASSERT_EQ(image.Alloc(8, 4, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, 1.5, 2.0),
              ERROR_OKAY);
    ASSERT_EQ(image.FillWithNormalizedRGB(1, 0, 0, 1), ERROR_OKAY);
    // Kept to show that Clear leaves the same buffer in place and does not allocate a new one.
    const uint8_t* pixels = image.Buffer();
    image.SetPlayListIndex(3);
    image.SetEntryFrameIndex(9);
    image.SetCardinalRotation(SXMediaPlayerEnums::CARDINALROTATION_90);
    image.SetEffectPropertyVector({effect});
    Ramp ramp;
    image.SetTimeMapper(
        Mapper(1001, 30000, 10, 100, 0, 1001, 30000, 100, 0, 1, ramp, SXMediaPlayerEnums::RESOLUTION_HALF));

    ASSERT_EQ(image.Clear(), ERROR_OKAY);
    // Again the outputs start away from the expected results (1 against 0, 90 degrees against
    // none, 0 against 1.0), so each check needs the getter to have written.
    unsigned int index = 1, frame = 1;
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_90;
    SXMediaPlayerCrossPlatformGUID entry;
    double h = 0, v = 0;
    image.GetPlayListIndex(&index);
    image.GetEntryFrameIndex(&frame);
    image.GetCardinalRotation(&rotation);
    image.GetPlayListEntryGUID(&entry);
    image.GetScalingFactors(&h, &v);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(rotation, SXMediaPlayerEnums::CARDINALROTATION_NONE);
    EXPECT_EQ(entry, SXMediaPlayerCrossPlatformGUID::NULLGUID);
    EXPECT_EQ(h, 1.0);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(deleted.count(effect), 1u);
    // Pixels, description and time mapper stay.
    EXPECT_TRUE(image.IsAllocated());
    EXPECT_EQ(image.Buffer(), pixels);
    // The fill was pure red. In 8-bit BGRA the bytes of a pixel are blue, green, red, alpha, so
    // byte 2 of the first pixel is the red one and still reads 255.
    EXPECT_EQ(pixels[2], 255);
    Mapper kept;
    image.GetTimeMapper(&kept);
    EXPECT_TRUE(kept.IsValid());
    // The 10 is the third argument of the mapper set above.
    EXPECT_EQ(kept.getPlayListFrameIndex(), 10u);
    EXPECT_EQ(kept.getResolution(), SXMediaPlayerEnums::RESOLUTION_HALF);

    // Nullify keeps the effects (an unallocated image: nothing to forget).
    SXMediaPlayerImageAsyncPipeline bare;
    deleted.clear();  // a new effect may take the deleted one's address
    auto* held = new TracedEffect(&deleted);
    bare.SetEffectPropertyVector({held});
    bare.SetPlayListIndex(5);
    ASSERT_EQ(bare.Nullify(), ERROR_OKAY);
    bare.GetPlayListIndex(&index);
    bare.GetPlayListEntryGUID(&entry);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(entry, SXMediaPlayerCrossPlatformGUID::NULLGUID);
    // Ownership stays with `bare` after Nullify, so the effect is deleted by its destructor and
    // must not be deleted here.
    EXPECT_EQ(bare.NumEffectProperties(), 1u);
    EXPECT_EQ(deleted.count(held), 0u);
}

TEST(PipelineImage, AssumeIdentity) {
    std::set<const void*> deleted;
    auto* mine = new TracedEffect(&deleted);
    auto* theirs = new TracedEffect(&deleted);
    SXMediaPlayerImageAsyncPipeline image;
    image.SetPlayListIndex(4);
    image.SetEffectPropertyVector({mine});
    // A copy of the text, to compare with after the refused call.
    const std::string key = image.GetKey();

    // A null image is refused and changes nothing.
    EXPECT_EQ(image.AssumeIdentity(nullptr), ERROR_INVALID_ARG);
    unsigned int index = 0;
    image.GetPlayListIndex(&index);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(image.NumEffectProperties(), 1u);
    EXPECT_EQ(image.GetKey(), key);
    // Itself: nothing to take.
    EXPECT_EQ(image.AssumeIdentity(&image), ERROR_OKAY);
    // An image that dropped its own effects before taking the other's would lose `mine` in this
    // call.
    EXPECT_EQ(image.NumEffectProperties(), 1u);

    // From a plain engine image: only the GUID.
    SXMediaPlayerImage plain;
    ASSERT_EQ(image.AssumeIdentity(&plain), ERROR_OKAY);
    EXPECT_EQ(image.GetKey(), plain.GetGUID().Get());
    image.GetPlayListIndex(&index);
    // A plain image has no playlist index to give, so the old 4 is reset to 0 and not kept. The
    // old effects go the same way: `mine` is deleted, not left attached to a new identity.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(image.NumEffectProperties(), 0u);
    EXPECT_EQ(deleted.count(mine), 1u);

    // From a pipeline image: GUID, playlist index and the effects move.
    SXMediaPlayerImageAsyncPipeline giver;
    giver.SetPlayListIndex(12);
    giver.SetEffectPropertyVector({theirs});
    ASSERT_EQ(image.AssumeIdentity(&giver), ERROR_OKAY);
    // Both images now answer the same key, so a keyed queue that refuses duplicates could hold
    // only one of them at a time.
    EXPECT_EQ(image.GetKey(), giver.GetKey());
    image.GetPlayListIndex(&index);
    EXPECT_EQ(index, 12u);
    EXPECT_EQ(image.NumEffectProperties(), 1u);
    // The effect has one owner at any time: the giver lets go of it as the image takes it, so the
    // two destructors delete it once between them.
    EXPECT_EQ(giver.NumEffectProperties(), 0u);
    EXPECT_EQ(deleted.count(theirs), 0u);
}

// Three clips of a 300-frame 59.94 source on a 29.97 playlist from frame 100:
// constant speed, a ramp that speeds up to 2.5x from the middle, and a
// reversed ramp at 0.5x that slows down further; each mapper handed to an
// image and read back must answer like the original at every frame of the
// clip, and outlive the original.
TEST(PipelineImage, TimeMapperCopiesWholeWithItsSpeedRamp) {
    using M = SXMetaData2;
    Ramp constant;
    Ramp faster;
    ASSERT_EQ(faster.AddNode(0), ERROR_OKAY);  // (0.5, 1)
    // The node added after node 0 has index 1, which is the one changed here and in the slower
    // ramp.
    ASSERT_EQ(faster.SetNodeSpeed(1, 2.5), ERROR_OKAY);
    Ramp slower;
    ASSERT_EQ(slower.AddNode(0), ERROR_OKAY);
    ASSERT_EQ(slower.SetNodeNormedPositionAndSpeed(1, 0.3, 0.25), ERROR_OKAY);
    ASSERT_EQ(slower.SetSpeedMultiplier(0.5), ERROR_OKAY);
    ASSERT_EQ(slower.ReverseDirection(), ERROR_OKAY);
    struct Clip {
        const char* name;
        Ramp* ramp;
    } clips[] = {{"constant", &constant}, {"faster", &faster}, {"reversed slower", &slower}};

    // Filled by the first clip and compared with by the later ones, so the constant clip must stay
    // first in the array.
    std::vector<double> constantSource;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        unsigned int duration = 0;
        // The length depends on the ramp, so it is asked for. At constant speed, 300 frames of
        // 1001/60000 s last 5.005 s, which is 150 playlist frames of 1001/30000 s.
        ASSERT_EQ(clip.ramp->GetRampedDuration(1001, 60000, 1001, 30000, 300, 0, 1, &duration), ERROR_OKAY);
        ASSERT_GT(duration, 0u);
        // On the heap, so that it can be destroyed before the copy is questioned. Its playlist
        // frame lies in the middle of the clip: 100 + 75 = 175 for a duration of 150.
        auto original = std::make_unique<Mapper>(1001, 30000, 100 + duration / 2, 1000, 100, 1001, 60000, 300, 0.0, 1.0,
                                                 *clip.ramp, SXMediaPlayerEnums::RESOLUTION_QUARTER);
        SXMediaPlayerImageAsyncPipeline image;
        ASSERT_EQ(image.SetTimeMapper(*original), ERROR_OKAY);
        Mapper copy;
        ASSERT_EQ(image.GetTimeMapper(&copy), ERROR_OKAY);
        EXPECT_EQ(copy.getPlayListFrameIndex(), original->getPlayListFrameIndex());
        EXPECT_EQ(copy.getResolution(), SXMediaPlayerEnums::RESOLUTION_QUARTER);

        std::vector<double> expected;
        // Starts five frames before the clip and ends five after it, so answers outside the clip
        // are compared too. A duration of 150 gives frames 95 to 254: 160 frames with 9 answers
        // each, 1440 in all.
        for (unsigned int f = 95; f < 100 + duration + 5; ++f)
            for (auto units : {M::KeyTimeUnitsSeconds, M::KeyTimeUnitsFrames, M::KeyTimeUnitsNormalized})
                for (auto basis : {M::BasisPlayListRelative, M::BasisPlayListAbsolute, M::BasisSource})
                    expected.push_back(original->remapFromPlayListFrameIndex(f, units, basis));
        original.reset();  // the copy keeps its own ramp
        // Index into `expected`; the loops below must nest in the same order as those above, or
        // answers to different questions would be compared.
        size_t at = 0;
        std::vector<double> source;
        for (unsigned int f = 95; f < 100 + duration + 5; ++f)
            for (auto units : {M::KeyTimeUnitsSeconds, M::KeyTimeUnitsFrames, M::KeyTimeUnitsNormalized})
                for (auto basis : {M::BasisPlayListRelative, M::BasisPlayListAbsolute, M::BasisSource}) {
                    const double answer = copy.remapFromPlayListFrameIndex(f, units, basis);
                    // Exact equality of doubles is meant: the same calculation on the same state
                    // gives the same bits, so even a tiny difference would show that the copy lost
                    // something.
                    ASSERT_EQ(answer, expected[at++]) << "frame " << f << " units " << units << " basis " << basis;
                    // Keeps the source frame for the first 60 frames of the clip only. Whole clips
                    // of different lengths would give lists of different sizes, which compare
                    // unequal whatever their ramps do.
                    if (units == M::KeyTimeUnitsFrames && basis == M::BasisSource && f >= 100 && f < 100 + 60)
                        source.push_back(answer);
                }
        // The ramps really differ: the source frames shown differ from the
        // constant clip's somewhere in the first 60 frames.
        if (clip.ramp == &constant)
            constantSource = source;
        else
            EXPECT_NE(source, constantSource);
    }
}

TEST(ImageSet, TransferMovesIntoAnEmptySetOnly) {
    // These images live on the stack and the sets only point at them; a set that deleted its
    // images would break this test.
    SXMediaPlayerImage left, right, other;
    SXMediaPlayerImageSet source;
    EXPECT_EQ(source.GetPrimaryImageType(), SXMediaPlayerEnums::IMAGETYPE_FIRST);
    EXPECT_EQ(source.GetValue(), 0);
    source.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, &left);
    source.SetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND, &right);
    source.SetPrimaryImageType(SXMediaPlayerEnums::IMAGETYPE_SECOND);
    // The refused null does not clear the slot: `left` is still there and arrives in the
    // destination below.
    EXPECT_EQ(source.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, nullptr), ERROR_INVALID_ARG);

    EXPECT_FALSE(source.TransferImagesToImageSet(nullptr));
    SXMediaPlayerImageSet occupied;
    occupied.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, &other);
    // `occupied` has no second image, yet nothing is moved into that free slot: the transfer is
    // all or nothing, and both sets keep what they had.
    EXPECT_FALSE(source.TransferImagesToImageSet(&occupied));
    EXPECT_EQ(occupied.images.size(), 1u);
    EXPECT_EQ(occupied.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST), &other);
    EXPECT_EQ(source.images.size(), 2u);

    SXMediaPlayerImageSetAsyncPipeline destination;
    // Answers true or false, not an error code. The primary image type travels with the images,
    // and the source is left empty.
    ASSERT_TRUE(source.TransferImagesToImageSet(&destination));
    EXPECT_TRUE(source.Empty());
    EXPECT_EQ(destination.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST), &left);
    EXPECT_EQ(destination.GetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND), &right);
    EXPECT_EQ(destination.GetPrimaryImageType(), SXMediaPlayerEnums::IMAGETYPE_SECOND);
}

TEST(ImageSetRecord, KeyAndTimeStamp) {
    SXMediaPlayerOSUtilities::Time before = 0, after = 0, stamp = 0;
    SXMediaPlayerOSUtilities::GetTime(&before);
    SXMediaPlayerImageSetAsyncPipeline set;
    SXMediaPlayerOSUtilities::GetTime(&after);
    ASSERT_EQ(set.GetTime(&stamp), ERROR_OKAY);
    // The constructor takes the time stamp, so it lies between the two readings; equality is
    // allowed because the clock need not advance between calls.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // A new set has key 0, the same as a set for playlist frame 0, so the key alone cannot tell
    // whether a frame was assigned.
    EXPECT_EQ(set.GetKey(), 0u);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(set.GetPrimaryImageType(), SXMediaPlayerEnums::IMAGETYPE_FIRST);

    ASSERT_EQ(set.SetPlayListFrameIndex(4711), ERROR_OKAY);
    unsigned int frame = 0;
    EXPECT_EQ(set.GetPlayListFrameIndex(&frame), ERROR_OKAY);
    EXPECT_EQ(frame, 4711u);
    // The key is the playlist frame index itself and follows it, so two sets for one frame have
    // equal keys.
    EXPECT_EQ(set.GetKey(), 4711u);
    const SXMediaPlayerOSUtilities::Time later = 42;
    EXPECT_EQ(set.SetTime(&later), ERROR_OKAY);
    set.GetTime(&stamp);
    EXPECT_EQ(stamp, 42u);
    EXPECT_EQ(set.SetTime(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(set.GetTime(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(set.GetPlayListFrameIndex(nullptr), ERROR_INVALID_ARG);
}

TEST(PipelineRecords, TravelThroughKeyedQueues) {
    // This queue holds pointers, not copies: the takes below return the very objects pushed. The
    // unique_ptrs keep ownership, so they must outlive the images' stay in the queue.
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerImageAsyncPipeline> images;
    auto a = std::make_unique<SXMediaPlayerImageAsyncPipeline>();
    auto b = std::make_unique<SXMediaPlayerImageAsyncPipeline>();
    SXMediaPlayerImageAsyncPipeline* p = a.get();
    ASSERT_EQ(images.PushBack(p, true), ERROR_OKAY);
    p = b.get();
    ASSERT_EQ(images.PushBack(p, true), ERROR_OKAY);
    // A new GUID makes a new key; the old one is gone from the image.
    SXMediaPlayerImageAsyncPipeline* found = nullptr;
    // Takes `b` from behind `a` by its key; `a` keeps its place and comes out next as the front.
    ASSERT_EQ(images.Get(b->GetKey(), &found, true, false), ERROR_OKAY);
    EXPECT_EQ(found, b.get());
    ASSERT_EQ(images.GetFront(&found, true, false), ERROR_OKAY);
    EXPECT_EQ(found, a.get());
    EXPECT_TRUE(images.Empty());

    // Declared before the sets, the queue is destroyed after them; by then both pushed sets have
    // been taken out, so it holds no pointer to a dead one.
    SXMediaPlayerKeyedQueueHeapObjects<unsigned int, SXMediaPlayerImageSetAsyncPipeline> sets;
    SXMediaPlayerImageSetAsyncPipeline first, second, twin;
    first.SetPlayListFrameIndex(10);
    second.SetPlayListFrameIndex(11);
    twin.SetPlayListFrameIndex(10);
    SXMediaPlayerImageSetAsyncPipeline* s = &first;
    ASSERT_EQ(sets.PushBack(s, true), ERROR_OKAY);
    s = &second;
    ASSERT_EQ(sets.PushBack(s, true), ERROR_OKAY);
    s = &twin;
    // `twin` is another object, but its key 10 is that of `first`, still queued: keys decide, not
    // addresses.
    EXPECT_EQ(sets.PushBack(s, true), ERROR_OP_FAILED);
    SXMediaPlayerImageSetAsyncPipeline* got = nullptr;
    ASSERT_EQ(sets.Get(11, &got, true, false), ERROR_OKAY);
    EXPECT_EQ(got, &second);
    ASSERT_EQ(sets.GetFront(&got, true, false), ERROR_OKAY);
    // The refused `twin` did not replace `first`, which is still the entry for frame 10.
    EXPECT_EQ(got, &first);
}

}  // namespace
