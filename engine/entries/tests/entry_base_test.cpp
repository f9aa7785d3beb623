// The playlist entry base: points, speed, template rules, the class-level
// helpers and the persisted form, through a small visual kind.
#include <gtest/gtest.h>

#include <string>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerPlayListEntry;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

TEST(EntryBase, NewEntry) {
    // The constructor takes a frame duration as rate over scale, then a frame count: 1001/30000 of
    // a second per frame and 300 frames make a clip of 10.01 seconds. Most tests below start from
    // this clip.
    TestVisualEntry e(1001, 30000, 300);
    ASSERT_TRUE(e.IsValid());
    // Starts outside the range of points, so a getter that returned ERROR_OKAY without writing its
    // output would fail the checks that follow.
    double v = -1;
    EXPECT_EQ(e.GetNormalizedPointIn(&v), ERROR_OKAY);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(e.GetNormalizedPointOut(&v), ERROR_OKAY);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(e.GetRampedSpeedCachedPointIn(&v), ERROR_OKAY);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(e.GetRampedSpeedCahcedPointOut(&v), ERROR_OKAY);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(e.GetNormalizedPointInOrg(&v), ERROR_OKAY);
    EXPECT_EQ(v, 0.0);
    // Starts at a value other than the expected one, for the same reason: None has to come from
    // the getter.
    Entry::TemplateRestriction r = Entry::TemplateRestrictionReplacementRequired;
    EXPECT_EQ(e.GetTemplateRestriction(&r), ERROR_OKAY);
    EXPECT_EQ(r, Entry::TemplateRestrictionNone);
    EXPECT_FALSE(e.TemplateSourceIgnoresSpeed());
    EXPECT_FALSE(e.TemplateEntryOptionalReplaceIgnoresSpeedRamp());
    EXPECT_EQ(e.GetSpeed(&v), ERROR_OKAY);
    EXPECT_EQ(v, 1.0);
    unsigned int count = 0;
    EXPECT_EQ(e.GetRampedSpeedNodeCount(&count), ERROR_OKAY);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(e.HasTransition());
    EXPECT_TRUE(e.GetGUID().IsValid());
    EXPECT_EQ(e.GetNormalizedPointIn(nullptr), ERROR_INVALID_ARG);
}

TEST(EntryBase, PointRules) {
    TestVisualEntry e(1001, 30000, 300);
    // The in point is judged against the current out point, not only against a range. 1.5 lies
    // past the out point of 1.0, which is an invalid operation and not an invalid argument.
    EXPECT_EQ(e.SetNormalizedPointIn(1.5), ERROR_INVALID_OP);
    EXPECT_EQ(e.SetNormalizedPointIn(-0.5), ERROR_OKAY);
    EXPECT_EQ(e.SetNormalizedPointIn(0), ERROR_OKAY);
    EXPECT_EQ(e.SetNormalizedPointOut(0.5), ERROR_OKAY);
    // The same value would have passed before the previous line: 0.6 is refused only because the
    // out point now stands at 0.5. Code that moves both points has to pick an order in which the
    // in point does not pass the out point on the way.
    EXPECT_EQ(e.SetNormalizedPointIn(0.6), ERROR_INVALID_OP);
    // This point has a range check of its own, with 1.0 still inside. It ignores the out point,
    // which is at 0.5 here, so 1.0 is accepted.
    EXPECT_EQ(e.SetNormalizedPointInOrg(1.0001), ERROR_INVALID_ARG);
    EXPECT_EQ(e.SetNormalizedPointInOrg(1.0), ERROR_OKAY);
    EXPECT_EQ(e.SetRampedSpeedCachedPointIn(0.2), ERROR_OKAY);
    // The two error codes tell two failures apart: 0.1 is a legal position but lies before the
    // cached in point of 0.2, while 1.1 is no position at all.
    EXPECT_EQ(e.SetRampedSpeedCachedPointOut(0.1), ERROR_INVALID_OP);
    EXPECT_EQ(e.SetRampedSpeedCachedPointOut(1.1), ERROR_INVALID_ARG);

    TestVisualEntry f(1001, 30000, 300);
    f.SetNormalizedPointIn(0.2);
    f.SetNormalizedPointOut(0.7);
    // Inverting mirrors the window around the middle of the clip, so the ends swap roles: the new
    // in point is 1 - 0.7 = 0.3 and the new out point is 1 - 0.2 = 0.8. The subtraction rounds in
    // doubles, hence EXPECT_DOUBLE_EQ below and not EXPECT_EQ.
    EXPECT_EQ(f.InvertTerminalPointPolarity(), ERROR_OKAY);
    double in = 0, out = 0;
    f.GetNormalizedPointIn(&in);
    f.GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.3);
    EXPECT_DOUBLE_EQ(out, 0.8);

    double a = 0, b = 0, c = 0;
    // The last output may be null, and the call still succeeds. With a valid pair the recommended
    // in point is the requested one, unchanged.
    EXPECT_EQ(f.RecommendNewTerminalPoints(0.1, 0.4, &a, &b, &c, nullptr), ERROR_OKAY);
    EXPECT_EQ(a, 0.1);
    EXPECT_EQ(c, 0.1);
    EXPECT_EQ(f.RecommendNewTerminalPoints(0.5, 0.4, &a, &b, nullptr, nullptr), ERROR_INVALID_ARG);
    // The points are valid here, so the missing first output alone causes the error.
    EXPECT_EQ(f.RecommendNewTerminalPoints(0.1, 0.4, nullptr, &b, nullptr, nullptr), ERROR_INVALID_ARG);
}

// A point set from a frame index reads back as that index, also where the
// quotient and product of doubles land just below the whole number.
TEST(EntryBase, FrameIndexPointsReadBackExactly) {
    // The pair 29 of 100 shows the trap: 0.29 * 100 is 28.999999999999996 in doubles, so plain
    // truncation would read back frame 28. The pairs 299 of 300 and 0 of 1 put the in and out
    // points on the same frame, which must be allowed.
    struct Case {
        unsigned int frames, index;
    } cases[] = {{300, 55}, {100, 29}, {49, 1}, {300, 299}, {1, 0}, {7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.frames));
        TestVisualEntry e(1001, 30000, c.frames);
        ASSERT_EQ(e.SetFrameIndexPointOut(c.frames - 1), ERROR_OKAY);
        ASSERT_EQ(e.SetFrameIndexPointIn(c.index), ERROR_OKAY);
        unsigned int got = 0;
        ASSERT_EQ(e.GetFrameIndexPointIn(&got), ERROR_OKAY);
        EXPECT_EQ(got, c.index);
        ASSERT_EQ(e.GetFrameIndexPointOut(&got), ERROR_OKAY);
        EXPECT_EQ(got, c.frames - 1);
    }
    TestVisualEntry e(1001, 30000, 300);
    // Frame indices count from zero, so 299 is the last one of 300 frames and the frame count
    // itself is already out of range.
    EXPECT_EQ(e.SetFrameIndexPointIn(300), ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetFrameIndexPointIn(nullptr), ERROR_INVALID_ARG);
}

TEST(EntryBase, Speed) {
    TestVisualEntry e(1001, 30000, 300);
    // Being positive is not enough: 1e-10 is refused along with zero and negative speeds.
    for (double bad : {0.0, -1.0, 1e-10})
        EXPECT_EQ(e.SetSpeed(bad), ERROR_INVALID_ARG) << bad;
    EXPECT_EQ(e.SetSpeed(2.0), ERROR_OKAY);
    double speed = 0;
    EXPECT_EQ(e.GetSpeed(&speed), ERROR_OKAY);
    EXPECT_EQ(speed, 2.0);
    EXPECT_FALSE(e.RampedSpeedIsConstantUnitySpeed());

    // A reversed clip keeps its direction when its speed is set.
    EXPECT_EQ(e.ReverseRampedSpeed(), ERROR_OKAY);
    EXPECT_EQ(e.SetSpeed(0.5), ERROR_OKAY);
    double position = -1;
    // Direction is held in the position of the ramp's single node, not in the sign of the speed.
    // After the reversal the node sits at 1.0, and SetSpeed changes its speed to 0.5 without
    // moving it.
    EXPECT_EQ(e.GetRampedSpeedNodeNormedPositionAndSpeed(0, &position, &speed), ERROR_OKAY);
    EXPECT_EQ(position, 1.0);
    EXPECT_EQ(speed, 0.5);

    // The new node goes in after index 0 and gives the ramp two nodes. From then on GetSpeed
    // refuses to answer, even though both nodes still carry the same speed, so callers must be
    // ready for ERROR_INVALID_OP on any edited ramp.
    EXPECT_EQ(e.AddRampedSpeedNode(0), ERROR_OKAY);
    EXPECT_EQ(e.GetSpeed(&speed), ERROR_INVALID_OP);
    EXPECT_FALSE(e.RampedSpeedIsNontrivial());  // two nodes of one speed
    EXPECT_EQ(e.SetRampedSpeedNodeSpeed(1, 3.0), ERROR_OKAY);
    EXPECT_TRUE(e.RampedSpeedIsNontrivial());
    EXPECT_EQ(e.ResetRampedSpeedToDefault(), ERROR_OKAY);
    EXPECT_TRUE(e.RampedSpeedIsConstantUnitySpeedUnequivocal());

    // The multiplier travels with the ramp: a copy taken through GetSpeedRamp reports the same 1.5
    // as the entry does.
    EXPECT_EQ(e.SetSpeedMultiplier(1.5), ERROR_OKAY);
    double m = 0;
    EXPECT_EQ(e.GetSpeedMultiplier(&m), ERROR_OKAY);
    EXPECT_EQ(m, 1.5);
    Ramp copy;
    EXPECT_EQ(e.GetSpeedRamp(&copy), ERROR_OKAY);
    EXPECT_EQ(copy.GetSpeedMultiplier(&m), ERROR_OKAY);
    EXPECT_EQ(m, 1.5);
}

TEST(EntryBase, TemplateRules) {
    TestVisualEntry e(1001, 30000, 300);
    // The flag can be switched on only once the entry is a template source. The same call succeeds
    // below after the restriction has changed, so the restriction has to be set first.
    EXPECT_EQ(e.SetTemplateSourceIgnoresSpeed(true), ERROR_INVALID_OP);
    EXPECT_EQ(e.SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired), ERROR_OKAY);
    EXPECT_TRUE(e.IsTemplateSource());
    EXPECT_EQ(e.SetTemplateSourceIgnoresSpeed(true), ERROR_OKAY);
    EXPECT_TRUE(e.TemplateSourceIgnoresSpeedConditional());
    // This answers true although the optional-replace flag was never set on this entry: a template
    // source that ignores speed counts here as well.
    EXPECT_TRUE(e.TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());
    // A template source that ignores speed refuses window edits.
    EXPECT_EQ(e.TransposeSpeedWindow(1001, 30000, 0.1, Ramp::WindowTranspositionTypeRebuild), ERROR_INVALID_OP);
    // The refused edit must leave the window where it was, so the in point is still 0.
    double in = -1;
    e.GetNormalizedPointIn(&in);
    EXPECT_EQ(in, 0.0);
    // Moving to ReplacementOptional takes the ignore-speed setting away. Code that changes the
    // restriction cannot count on the flag surviving.
    EXPECT_EQ(e.SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional), ERROR_OKAY);
    EXPECT_FALSE(e.TemplateSourceIgnoresSpeed());

    EXPECT_EQ(Entry::TemplateRestrictionStr(Entry::TemplateRestrictionReplacementOptionalTemplateSource),
              "ReplacementOptionalTemplateSource");
    // A value without a name yields a fixed text and no failure, so the function can be used on
    // unchecked values.
    EXPECT_EQ(Entry::TemplateRestrictionStr(static_cast<Entry::TemplateRestriction>(7)), "unknown");
}

// The optional-replace override: on, the entry plays its source span at one
// constant speed that lasts as long as the ramped window did; off again, the
// own ramp returns.
TEST(EntryBase, OptionalReplaceOverride) {
    TestVisualEntry e(1001, 30000, 300);
    ASSERT_EQ(e.AddRampedSpeedNode(0), ERROR_OKAY);
    ASSERT_EQ(e.SetRampedSpeedNodeNormedPositionAndSpeed(1, 0.5, 2.0), ERROR_OKAY);
    unsigned int before = 0;
    ASSERT_EQ(e.GetNumPlayableFrames(1001, 30000, &before), ERROR_OKAY);

    // Restriction 0: the flag may be set, but the override does not hold.
    EXPECT_EQ(e.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, true), ERROR_OKAY);
    EXPECT_FALSE(e.TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());
    // ... and with the flag set and another restriction than 3 it is locked.
    EXPECT_EQ(e.SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired), ERROR_OKAY);
    // Both directions are refused, so a flag set under None cannot even be cleared while the
    // restriction is ReplacementRequired.
    EXPECT_EQ(e.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, false), ERROR_INVALID_OP);
    EXPECT_EQ(e.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, true), ERROR_INVALID_OP);

    // Switching back needs the window's ends on nodes of the own ramp, as a
    // template copy leaves them.
    TestVisualEntry f(1001, 30000, 300);
    // Builds a ramp with nodes at 0, 0.5 and 1.0 and speeds 1, 2 and 2. The third node is added
    // after index 1 and then moved to 1.0, so both ends of the full window lie on a node.
    ASSERT_EQ(f.AddRampedSpeedNode(0), ERROR_OKAY);
    ASSERT_EQ(f.SetRampedSpeedNodeNormedPositionAndSpeed(1, 0.5, 2.0), ERROR_OKAY);
    ASSERT_EQ(f.AddRampedSpeedNode(1), ERROR_OKAY);
    ASSERT_EQ(f.SetRampedSpeedNodeNormedPositionAndSpeed(2, 1.0, 2.0), ERROR_OKAY);
    // Measured before the override goes on, as the length that the constant speed has to
    // reproduce.
    ASSERT_EQ(f.GetNumPlayableFrames(1001, 30000, &before), ERROR_OKAY);
    ASSERT_EQ(f.SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional), ERROR_OKAY);
    ASSERT_EQ(f.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, true), ERROR_OKAY);
    EXPECT_TRUE(f.TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());
    EXPECT_FALSE(f.RampedSpeedIsNontrivial());  // the alternate ramp is one constant speed
    // The two queries look at different ramps. RampedSpeedIsNontrivial follows the override and
    // sees one constant speed, while the unequivocal form still sees the entry's own ramp, whose
    // speeds differ.
    EXPECT_FALSE(f.RampedSpeedIsTrivialUnequivocal());
    unsigned int during = 0;
    ASSERT_EQ(f.GetNumPlayableFrames(1001, 30000, &during), ERROR_OKAY);
    // Playable length is a whole number of frames, so replacing the ramp by one constant speed may
    // shift it by one frame through rounding.
    EXPECT_NEAR(during, before, 1.0);
    ASSERT_EQ(f.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, false), ERROR_OKAY);
    EXPECT_FALSE(f.TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());
    EXPECT_TRUE(f.RampedSpeedIsNontrivial());
}

TEST(EntryBase, AssumeTemplatedProperties) {
    TestVisualEntry t(1001, 30000, 300);
    // The window from 0.25 to 0.75 of 300 frames is 150 frames long. That length, not the
    // normalized points, is what a replacing clip takes over: for 600 frames it is a quarter of
    // the clip.
    t.SetNormalizedPointIn(0.25);
    t.SetNormalizedPointOut(0.75);
    TestVisualEntry e(1001, 30000, 600);
    EXPECT_EQ(e.AssumeTemplatedProperties(nullptr, 1001, 30000, Entry::ReplaceTypeTemplatePoints), ERROR_INVALID_ARG);
    EXPECT_EQ(e.AssumeTemplatedProperties(&t, 1001, 30000, Entry::ReplaceTypeNone), ERROR_INVALID_ARG);
    double fit = -1;
    // Asks only whether the template would fit and may be called before the real assignment. The
    // fit value is written for either answer: 1.0 here, and 0.0 below when the template is null.
    EXPECT_TRUE(e.CanAssumeTemplatedProperties(&t, 1001, 30000, &fit, Entry::ReplaceTypeTemplatePoints));
    EXPECT_EQ(fit, 1.0);
    EXPECT_FALSE(e.CanAssumeTemplatedProperties(nullptr, 1001, 30000, &fit, Entry::ReplaceTypeTemplatePoints));
    EXPECT_EQ(fit, 0.0);
    ASSERT_EQ(e.AssumeTemplatedProperties(&t, 1001, 30000, Entry::ReplaceTypeTemplatePoints), ERROR_OKAY);
    // The template's 150 frames taken from the start of this 600-frame clip.
    unsigned int frames = 0;
    ASSERT_EQ(e.GetNumPlayableFrames(1001, 30000, &frames), ERROR_OKAY);
    EXPECT_EQ(frames, 150u);
    // A clip shorter than the template's window cannot replace it.
    TestVisualEntry shortClip(1001, 30000, 100);
    EXPECT_FALSE(shortClip.CanAssumeTemplatedProperties(&t, 1001, 30000, &fit, Entry::ReplaceTypeTemplatePoints));
    // The refused query must not have touched the short clip, whose in point is still 0.
    double in = -1;
    shortClip.GetNormalizedPointIn(&in);
    EXPECT_EQ(in, 0.0);
}

TEST(EntryBase, KindsAndNames) {
    TestVisualEntry title;
    // The kind is decided by the type value, not by the C++ class: the same visual test object
    // counts as audible once its type says so.
    title.type = Entry::TypeVisualTitle;
    EXPECT_TRUE(Entry::IsVisualEntry(&title));
    EXPECT_FALSE(Entry::IsAudibleEntry(&title));
    title.type = Entry::TypeAudibleSilence;
    EXPECT_TRUE(Entry::IsAudibleEntry(&title));
    // A type value that belongs to neither group makes both queries false, so "not visual" must
    // not be read as "audible".
    title.type = static_cast<Entry::Type>(10);
    EXPECT_FALSE(Entry::IsAudibleEntry(&title));
    EXPECT_FALSE(Entry::IsVisualEntry(&title));
    EXPECT_FALSE(Entry::IsVisualEntry(nullptr));
    EXPECT_FALSE(Entry::IsAudibleEntry(nullptr));

    std::string name;
    // Both the backslash and the slash end a folder name, whatever platform the test runs on. A
    // name without either comes back whole.
    EXPECT_EQ(Entry::LongFileNameToShortFileName("C:\\Movies\\clip.mp4", &name), ERROR_OKAY);
    EXPECT_EQ(name, "clip.mp4");
    EXPECT_EQ(Entry::LongFileNameToShortFileName("/home/a/b.mov", &name), ERROR_OKAY);
    EXPECT_EQ(name, "b.mov");
    EXPECT_EQ(Entry::LongFileNameToShortFileName("plain", &name), ERROR_OKAY);
    EXPECT_EQ(name, "plain");
    EXPECT_EQ(Entry::LongFileNameToShortFileName("x", nullptr), ERROR_INVALID_ARG);
}

TEST(EntryBase, EqualizedDurations) {
    // Rows one to three share a video of 300 * 1001/30000 = 10.01 seconds, or 480480 samples at
    // 48000 per second. Its last frame begins at sample 299 * 1601.6 = 478878.4. Audio of 480000
    // samples ends inside that frame and is kept, while 470000 and 490000 are both set to 480480.
    // With a zero frame rate or sample rate there is nothing to compare: that side's length
    // becomes 0 and the other passes through unchanged.
    struct Case {
        unsigned int frames, rate, scale, samples, sampleRate, expectFrames, expectSamples;
    } cases[] = {
        {300, 1001, 30000, 480000, 48000, 300, 480000},  // ends inside the last frame
        {300, 1001, 30000, 470000, 48000, 300, 480480},  // shorter: frames x 1601.6
        {300, 1001, 30000, 490000, 48000, 300, 480480},  // longer than the video
        {300, 0, 30000, 470000, 48000, 0, 470000},      {300, 1001, 30000, 470000, 0, 300, 0},
        {250, 1, 25, 441000, 44100, 250, 441000},  // exactly the video: equalized
    };
    for (const Case& c : cases) {
        unsigned int frames = 0, samples = 0;
        EXPECT_EQ(Entry::GetEqualizedVideoAndAudioDurations(c.frames, c.rate, c.scale, c.samples, c.sampleRate, &frames,
                                                            &samples),
                  ERROR_OKAY);
        // The sample count identifies the failing row in the message, except that two rows share
        // 470000.
        EXPECT_EQ(frames, c.expectFrames) << c.samples;
        EXPECT_EQ(samples, c.expectSamples) << c.samples;
    }
    EXPECT_EQ(Entry::GetEqualizedVideoAndAudioDurations(1, 1, 1, 1, 1, nullptr, nullptr), ERROR_INVALID_ARG);
}

TEST(EntryBase, CopiesAndAssignment) {
    TestVisualEntry a(1001, 30000, 300);
    a.SetNormalizedPointIn(0.1);
    a.SetEntryIndex(7);
    a.SetSpeed(2.0);
    // A copy takes the properties, including the entry index, but gets a GUID of its own. Equality
    // therefore leaves the GUID out, or no copy could equal its source.
    TestVisualEntry b(a);
    EXPECT_TRUE(b.IsValid());
    EXPECT_NE(a.GetGUID(), b.GetGUID());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.GetEntryIndex(), 7u);
    TestVisualEntry c(25, 1, 10);
    // Assignment must keep the target's identity: c takes over the clip data and speed of a, while
    // its GUID stays the one it was built with.
    const SXMediaPlayerCrossPlatformGUID guid = c.GetGUID();
    c = a;
    EXPECT_EQ(c.GetGUID(), guid);
    EXPECT_TRUE(c == a);
    c.SetSpeed(3.0);
    EXPECT_FALSE(c == a);
}

TEST(EntryBase, AssetRecord) {
    TestVisualEntry e(1001, 30000, 300);
    e.SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional);
    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    // Stale values are planted to show what the call overwrites: the file name and duration are
    // cleared, while the play rate is left as the caller set it.
    asset.playRate = 29.97f;
    asset.fileName = "old";
    asset.duration = 9;
    EXPECT_EQ(e.GetEntryVisualizationAsset(0, 0, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1,
                                           false, nullptr),
              ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetEntryVisualizationAsset(0, 0, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1,
                                           false, &asset),
              ERROR_OKAY);
    // The record refers to the entry itself and not to a copy, so it must not be used after the
    // entry is gone.
    EXPECT_EQ(asset.entry, &e);
    EXPECT_EQ(asset.templateRestriction, Entry::TemplateRestrictionReplacementOptional);
    EXPECT_EQ(asset.fileName, "");
    EXPECT_EQ(asset.duration, 0u);
    EXPECT_EQ(asset.playRate, 29.97f);
    EXPECT_TRUE(asset.userContent);
}

TEST(EntryBase, DebugOutput) {
    TestVisualEntry e(1001, 30000, 300);
    e.SetNormalizedPointOut(0.5);
    ::testing::internal::CaptureStdout();
    // The qualified name calls the base version directly, without virtual dispatch, so only the
    // base's text is captured. It ends without a newline.
    EXPECT_EQ(e.SXMediaPlayerPlayListEntry::DebugOutput(), ERROR_OKAY);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TerminalPoints: ***\nIn:0.000000  Out:0.500000");
}

// ---------------------------------------------------------------------------
// Persisted form

std::pair<const char* const*, int> KeysOf(const std::string& tag) {
    // Gives the key table and its length for a class tag, for use by ToIndexMap. Any tag other
    // than the base class's gets the visual class's table, so a further class would need its own
    // branch.
    if (tag == SXMediaPlayerPlayListEntry::kClassName)
        return {SXMediaPlayerPlayListEntry::SerializationKeyStrings, SXMediaPlayerPlayListEntry::kKeyCount};
    return {SXMediaPlayerPlayListEntryVisual::SerializationKeyStrings, SXMediaPlayerPlayListEntryVisual::kKeyCount};
}

// Builds an entry whose persisted values mostly differ from the defaults, so that a key lost on
// the way shows up as an inequality. The restriction has to come before
// SetTemplateSourceIgnoresSpeed, which is refused on an entry that is no template source.
TestVisualEntry MakeRich() {
    TestVisualEntry e(1001, 30000, 300);
    e.SetEntryIndex(4);
    e.SetNormalizedPointOut(0.8);
    e.SetNormalizedPointIn(0.125);
    e.SetNormalizedPointInOrg(0.25);
    e.AddRampedSpeedNode(0);
    e.SetRampedSpeedNodeNormedPositionAndSpeed(1, 0.5, 2.5);
    e.SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
    e.SetTemplateSourceIgnoresSpeed(true);
    e.SetRampedSpeedCachedPointIn(0.0625);
    return e;
}

TEST(EntryBase, PersistedFormRoundTrip) {
    TestVisualEntry e = MakeRich();
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    // The qualified call writes only the base part of the object, under the base's own class name.
    // Being the root of the hierarchy, it has no "BaseClass" property.
    ASSERT_EQ(e.SXMediaPlayerPlayListEntry::Serialize(node.get()), ERROR_OKAY);
    EXPECT_EQ(node->GetSerializedClassName(), "SXMediaPlayerPlayListEntry");
    EXPECT_EQ(node->GetVersion(), 3u);
    SXMediaPlayerSerializationObject::PropertyMap props;
    ASSERT_EQ(node->GetMap(&props), ERROR_OKAY);
    EXPECT_EQ(props.size(), 13u);
    EXPECT_EQ(props.count("BaseClass"), 0u);

    // Through JSON text, Python's reader and back.
    kavro::testing::TempDir dir;
    const std::string json = ToJSON(node.get());
    ASSERT_FALSE(json.empty());
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("entry.json"), json));
    // A second, independent JSON reader shows that the text is standard JSON and not just
    // something ReadJSON accepts. The test needs python3 on the path.
    auto py = kavro::testing::run(
        {"python3", "-c", "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))", dir.file("entry.json")});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    NodePtr back = ReadJSON(py.out);
    ASSERT_TRUE(back);
    TestVisualEntry f;
    EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(back.get()), ERROR_OKAY);
    ASSERT_TRUE(f.IsValid());
    // Only the base part was stored, so only the base comparison is meaningful: f was built
    // without clip data of its own.
    EXPECT_TRUE(f.SXMediaPlayerPlayListEntry::operator==(e));
    // Unlike copying and assignment, reading back restores the stored GUID, so a reloaded entry
    // keeps its identity.
    EXPECT_EQ(f.GetGUID(), e.GetGUID());
    EXPECT_EQ(f.GetEntryIndex(), 4u);
    EXPECT_TRUE(f.TemplateSourceIgnoresSpeedConditional());
}

TEST(EntryBase, PersistedFormVersions) {
    TestVisualEntry e = MakeRich();
    for (unsigned int version : {2u, 1u, 0u}) {
        SCOPED_TRACE(version);
        // A fresh node is needed on each pass because ToIndexMap changes it in place.
        NodePtr node(SXMediaPlayerSerializationObject::Create());
        ASSERT_EQ(e.SXMediaPlayerPlayListEntry::Serialize(node.get()), ERROR_OKAY);
        ToIndexMap(node.get(), KeysOf, version);
        TestVisualEntry f;
        // The return value does not tell whether the content was usable. Callers have to check
        // IsValid() as well, since unreadable properties still give ERROR_OKAY.
        EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(node.get()), ERROR_OKAY);
        // Versions 0 and 1 also need the two abstracted points, never written.
        EXPECT_EQ(f.IsValid(), version == 2);
        if (version == 2) {
            EXPECT_TRUE(f.SXMediaPlayerPlayListEntry::operator==(e));
        }
    }

    // A version not known, and another class's tag.
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(e.SXMediaPlayerPlayListEntry::Serialize(node.get()), ERROR_OKAY);
    node->SetVersion(4);
    TestVisualEntry f;
    EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(node.get()), ERROR_OKAY);
    EXPECT_FALSE(f.IsValid());
    double v = 0;
    // Once an entry is invalid, its getters report that and do not hand out old values.
    EXPECT_EQ(f.GetNormalizedPointIn(&v), ERROR_INVALID_OBJECT);
    node->SetVersion(3);
    // Invalid is not final: reading a good node into the same object makes it valid again.
    EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(node.get()), ERROR_OKAY);
    EXPECT_TRUE(f.IsValid());
    node->SetSerializedClassName("SXMediaPlayerPlayListEntryTransition");
    // A wrong class name is rejected before the entry is touched, so f stays valid. An unknown
    // version, in contrast, costs the entry its old state.
    EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(node.get()), ERROR_INVALID_ARG);
    EXPECT_TRUE(f.IsValid());
    EXPECT_EQ(f.SXMediaPlayerPlayListEntry::Deserialize(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(e.SXMediaPlayerPlayListEntry::Serialize(nullptr), ERROR_INVALID_ARG);
}

// Optional keys absent: defaults; a required key absent or of the wrong
// kind: invalid.
TEST(EntryBase, PersistedFormKeys) {
    const std::string ramp =
        "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":2,\"Properties\":{}}";
    TestVisualEntry probe;
    NodePtr rampNode(SXMediaPlayerSerializationObject::Create());
    Ramp r;
    // The nested ramp is produced by the ramp's own writer and spliced in as text, so the
    // hand-written entry below does not have to spell out the ramp's keys.
    ASSERT_EQ(r.Serialize(rampNode.get()), ERROR_OKAY);
    const std::string rampJSON = ToJSON(rampNode.get());
    // Makes a version 3 entry with just the keys that cannot be left out. The extra text lands
    // inside "Properties" right after the ramp, so it has to begin with a comma.
    auto make = [&](const std::string& extra) {
        return "{\"ClassName\":\"SXMediaPlayerPlayListEntry\",\"Version\":3,\"Properties\":{"
               "\"EntryIndex\":{\"UInt32\":2},\"PointIn\":{\"Double\":0.25},\"PointOut\":{\"Double\":0.5},"
               "\"NumFrames\":{\"UInt32\":90},\"GUID\":{\"GUID\":\"00112233-4455-6677-8899-aabbccddeeff\"},"
               "\"RampedSpeed\":" +
               rampJSON + extra + "}}";
    };
    NodePtr minimal = ReadJSON(make(""));
    ASSERT_TRUE(minimal);
    TestVisualEntry e;
    // Both values are moved off their defaults first. Reading must reset properties whose keys are
    // absent, not leave the object's earlier values in place.
    e.SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional);
    e.SetNormalizedPointInOrg(0.5);
    ASSERT_EQ(e.SXMediaPlayerPlayListEntry::Deserialize(minimal.get()), ERROR_OKAY);
    ASSERT_TRUE(e.IsValid());
    SXMediaPlayerPlayListEntry::TemplateRestriction restriction;
    e.GetTemplateRestriction(&restriction);
    EXPECT_EQ(restriction, SXMediaPlayerPlayListEntry::TemplateRestrictionNone);
    double v = -1;
    e.GetNormalizedPointInOrg(&v);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(e.GetGUID().Get(), "00112233-4455-6677-8899-aabbccddeeff");

    // An optional key may be absent, but if present it must have the right kind: an integer where
    // a double is expected makes the whole entry invalid and does not fall back to the default.
    NodePtr wrongKind = ReadJSON(make(",\"PointInOrg\":{\"UInt32\":1}"));
    ASSERT_TRUE(wrongKind);
    EXPECT_EQ(e.SXMediaPlayerPlayListEntry::Deserialize(wrongKind.get()), ERROR_OKAY);
    EXPECT_FALSE(e.IsValid());
    (void)ramp;
    (void)probe;
}

}  // namespace
