// The visual entry base: placement, opacity and fades, auto-fit, time codes,
// transitions, thumbnails and the persisted form in all its versions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

namespace {

using namespace SXMediaPlayerError;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

TEST(VisualEntry, Placement) {
    TestVisualEntry e(1001, 30000, 300);
    double a = 0, b = 0;
    EXPECT_EQ(e.SetOpacity(-0.1), ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetOpacity(&a), ERROR_OKAY);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(e.SetOpacity(1.5), ERROR_OKAY);
    EXPECT_EQ(e.GetOpacity(&a), ERROR_OKAY);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(e.SetScalingFactors(0, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(e.SetScalingFactors(2, 0.5), ERROR_OKAY);
    EXPECT_EQ(e.GetPixelAspectRatio(&a), ERROR_OKAY);
    EXPECT_EQ(a, 4.0);
    e.SetVerticalFactorRaw(0);
    EXPECT_EQ(e.GetPixelAspectRatio(&a), ERROR_OP_FAILED);
    EXPECT_EQ(e.GetOrigin(&a, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(e.SetOrigin(-3, 4), ERROR_OKAY);
    EXPECT_EQ(e.GetOrigin(&a, &b), ERROR_OKAY);
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(e.GetFrameRate(&a), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(a, 30000.0 / 1001);
    TestVisualEntry noRate(0, 30000, 10);
    EXPECT_EQ(noRate.GetFrameRate(&a), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e.OverrideOriginalNumFrames(0), ERROR_INVALID_ARG);
    Visual::AutoFit fit = Visual::AutoFitNone;
    EXPECT_EQ(e.GetAutoFit(&fit), ERROR_OKAY);
    EXPECT_EQ(fit, Visual::AutoFitFillAndCenterCrop);
}

TEST(VisualEntry, PlayableFramesWithoutSpeed) {
    struct Case {
        unsigned int frames;
        double in, out;
        unsigned int expected;
    } cases[] = {{0, 0, 1, 1}, {300, 0, 1, 300}, {300, 0.5, 1, 150}, {101, 0.25, 0.75, 51}, {300, -0.5, 0.5, 151}};
    for (const Case& c : cases) {
        TestVisualEntry e(1001, 30000, c.frames);
        e.SetNormalizedPointIn(c.in);
        e.SetNormalizedPointOut(c.out);
        unsigned int frames = 0;
        EXPECT_EQ(e.GetNumPlayableFrames(&frames), ERROR_OKAY);
        EXPECT_EQ(frames, c.expected) << c.frames << " " << c.in << " " << c.out;
    }
}

TEST(VisualEntry, AutoFit) {
    struct Case {
        Visual::AutoFit mode;
        unsigned int iw, ih, fw, fh;
        double sx, sy, ox, oy;
    } cases[] = {
        {Visual::AutoFitLetterOrPillarBox, 1920, 1080, 1280, 1080, 2.0 / 3, 2.0 / 3, 0, 180},
        {Visual::AutoFitFillAndCenterCrop, 1920, 1080, 1280, 1080, 1, 1, -320, 0},
        {Visual::AutoFitAnamorphicStretch, 1920, 1080, 1280, 540, 2.0 / 3, 0.5, 0, 0},
        {Visual::AutoFitNone, 1920, 1080, 1280, 720, 1, 1, 0, 0},
        {Visual::AutoFitAnamorphicStretch, 640, 480, 640, 480, 1, 1, 0, 0},
        {static_cast<Visual::AutoFit>(9), 640, 480, 640, 480, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        double sx = 0, sy = 0, ox = 0, oy = 0;
        ASSERT_EQ(Visual::GetAutoFitImageProperties(c.mode, c.iw, c.ih, c.fw, c.fh, &sx, &sy, &ox, &oy), ERROR_OKAY);
        EXPECT_DOUBLE_EQ(sx, c.sx);
        EXPECT_DOUBLE_EQ(sy, c.sy);
        EXPECT_DOUBLE_EQ(ox, c.ox);
        EXPECT_DOUBLE_EQ(oy, c.oy);
    }
    double v = 0;
    EXPECT_EQ(Visual::GetAutoFitImageProperties(static_cast<Visual::AutoFit>(9), 640, 480, 320, 240, &v, &v, &v, &v),
              ERROR_INVALID_OP);
    EXPECT_EQ(Visual::GetAutoFitImageProperties(Visual::AutoFitNone, 0, 480, 320, 240, &v, &v, &v, &v),
              ERROR_INVALID_ARG);
    EXPECT_EQ(Visual::GetAutoFitImageProperties(Visual::AutoFitNone, 1, 1, 1, 1, nullptr, &v, &v, &v),
              ERROR_INVALID_ARG);
}

// A 10 s source (300 frames at 30 per second) used whole.
TEST(VisualEntry, Fades) {
    TestVisualEntry e(1, 30, 300);
    double v = -1;
    EXPECT_EQ(e.GetFadeValue(1, 30, 0.5, &v), ERROR_OP_FAILED);  // no fade at all
    e.SetFadeDuration(1, 2);
    EXPECT_EQ(e.GetFadeValue(1, 30, 0.05, &v), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(e.GetFadeValue(1, 30, 0.5, &v), ERROR_OKAY);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(e.GetFadeValue(1, 30, 0.9, &v), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(e.GetFadeValue(1, 30, 1.5, &v), ERROR_INVALID_ARG);
    // Overlapping fades make a triangle peaking at 5/6 in the middle.
    e.SetFadeDuration(6, 6);
    EXPECT_EQ(e.GetFadeValue(1, 30, 0.5, &v), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(v, 5.0 / 6);
    // Overlapping with one side of no duration: no division by zero, and
    // the value stays within 0..1 everywhere.
    for (auto [fin, fout] : {std::pair{0.0, 12.0}, std::pair{12.0, 0.0}, std::pair{0.0, 10.5}}) {
        e.SetFadeDuration(fin, fout);
        for (double x = 0; x <= 1.0; x += 0.01) {
            ASSERT_EQ(e.GetFadeValue(1, 30, x, &v), ERROR_OKAY) << fin << " " << fout << " " << x;
            EXPECT_TRUE(v >= 0 && v <= 1) << fin << " " << fout << " " << x << ": " << v;
        }
    }
    e.ClearFade();
    double fin = -1, fout = -1;
    EXPECT_EQ(e.GetFadeDuration(&fin, nullptr), ERROR_OKAY);
    EXPECT_EQ(fin, 0);
    EXPECT_EQ(e.GetFadeDuration(nullptr, &fout), ERROR_OKAY);
    EXPECT_EQ(fout, 0);

    EXPECT_EQ(e.AddRampedOpacityNodeValue(0, 0), ERROR_OKAY);
    EXPECT_EQ(e.AddRampedOpacityNodeValue(1, 1), ERROR_OKAY);
    EXPECT_EQ(e.GetRampedOpacityValue(0.25, &v), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(v, 0.25);
}

TEST(VisualEntry, TimeCodes) {
    TestVisualEntry e(1001, 30000, 300);
    e.SetNormalizedPointIn(0.5);
    std::string text;
    EXPECT_EQ(e.GetPointIn(1001, 30000, SXMediaPlayerEnums::TEMPORALFORMAT_NONE, &text), ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetPointIn(1001, 30000, static_cast<SXMediaPlayerEnums::TemporalInformationFormat>(5), &text),
              ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetPointIn(1001, 30000, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, nullptr),
              ERROR_INVALID_ARG);
    std::string first;
    for (unsigned int f = 1; f <= 4; ++f) {
        ASSERT_EQ(e.GetPointIn(static_cast<SXMediaPlayerEnums::TemporalInformationFormat>(f), &text), ERROR_OKAY);
        if (f == 1)
            first = text;
        EXPECT_EQ(text, first);
    }
    EXPECT_EQ(first, "00:00:05:00");
    ASSERT_EQ(e.GetTotalNumFrames(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, &text), ERROR_OKAY);
    EXPECT_EQ(text, "00:00:10:00");
    ASSERT_EQ(e.GetNumPlayableFrames(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, &text), ERROR_OKAY);
    EXPECT_EQ(text, "00:00:05:00");
    ASSERT_EQ(e.GetPointOut(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, &text), ERROR_OKAY);
    EXPECT_EQ(text, "00:00:10:00");

    double seconds = 0;
    EXPECT_EQ(e.GetDurationSeconds(1001, 30000, 0.5, 0.5, &seconds), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(seconds, 1001.0 / 30000);
    EXPECT_EQ(e.GetDurationSeconds(1001, 30000, 0, 1, &seconds), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(seconds, 10.01);
    EXPECT_EQ(e.GetDurationSeconds(1001, 30000, 0.6, 0.5, &seconds), ERROR_INVALID_ARG);
    EXPECT_EQ(e.GetDurationSeconds(0, 30000, 0, 1, &seconds), ERROR_INVALID_ARG);
    unsigned int in = 0, out = 0;
    EXPECT_EQ(e.GetTrimPoints(1001, 30000, &in, &out), ERROR_OKAY);
    EXPECT_EQ(in, 150u);  // round(299 x 0.5)
    EXPECT_EQ(out, 299u);
}

TEST(VisualEntry, SpeedEditsRefreshThumbnail) {
    TestVisualEntry e(1001, 30000, 300);
    e.InvalidateThumbnail(false);
    EXPECT_EQ(e.SetSpeed(2.0), ERROR_OKAY);
    EXPECT_TRUE(e.ThumbnailRefreshRequired());

    // A transposition clipped to the source still requires a refresh.
    TestVisualEntry f(1, 30, 300);
    f.InvalidateThumbnail(false);
    // The ramp clipped the move (38); the entry counts that as success.
    EXPECT_EQ(f.TransposeSpeedWindow(1, 30, 0.2, 0.4, 0.7, Ramp::WindowTranspositionTypeRebuild), ERROR_OKAY);
    double in = 0, out = 0;
    f.GetNormalizedPointIn(&in);
    f.GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.8);
    EXPECT_DOUBLE_EQ(out, 1.0);
    EXPECT_TRUE(f.ThumbnailRefreshRequired());

    // Template entries restricted 1 or 2 keep their thumbnail; their speed
    // edits still succeed.
    TestVisualEntry g(1001, 30000, 300);
    g.SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired);
    g.InvalidateThumbnail(false);
    EXPECT_EQ(g.InvalidateThumbnail(true), ERROR_INVALID_OP);
    EXPECT_EQ(g.SetSpeed(2.0), ERROR_OKAY);
    EXPECT_FALSE(g.ThumbnailRefreshRequired());
}

TEST(VisualEntry, ThumbnailLentAndReturned) {
    using namespace SXMediaPlayerEnums;
    TestVisualEntry e(1001, 30000, 300);
    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(e.GetEntryVisualizationAsset(32, 18, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    ASSERT_NE(asset.image, nullptr);
    unsigned int w = 0;
    asset.image->GetWidth(&w);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(asset.image->Buffer()[1], 255);  // green
    EXPECT_EQ(e.thumbnailsMade, 1);
    EXPECT_EQ(e.ReleaseEntryVisualizationAsset(&asset), ERROR_OKAY);
    EXPECT_EQ(asset.image, nullptr);
    // The same request again reuses the cached image.
    ASSERT_EQ(e.GetEntryVisualizationAsset(32, 18, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    EXPECT_EQ(e.thumbnailsMade, 1);
    e.ReleaseEntryVisualizationAsset(&asset);
    // Another size makes it again.
    ASSERT_EQ(e.GetEntryVisualizationAsset(16, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    EXPECT_EQ(e.thumbnailsMade, 2);
    // A copy of the entry copies the image the entry holds (none, here).
    TestVisualEntry copy(e);
    EXPECT_TRUE(copy.IsValid());
    // The asset is cleared with the image it still holds.
    asset.Clear();
    EXPECT_EQ(asset.image, nullptr);

    // A failed thumbnail is not retried for the same request, but does not
    // block another one; copies remember the failure.
    TestVisualEntry bad(1001, 30000, 300);
    bad.failThumbnail = true;
    ASSERT_EQ(bad.GetEntryVisualizationAsset(16, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    EXPECT_EQ(bad.LoadThumbnail(16, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true), ERROR_OP_FAILED);
    EXPECT_EQ(bad.thumbnailsMade, 1);
    bad.ReleaseEntryVisualizationAsset(&asset);
    bad.failThumbnail = false;
    ASSERT_EQ(bad.GetEntryVisualizationAsset(32, 18, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    EXPECT_EQ(bad.thumbnailsMade, 2);
    ASSERT_NE(asset.image, nullptr);
    unsigned int made = 0;
    asset.image->GetWidth(&made);
    EXPECT_EQ(made, 32u);
    bad.ReleaseEntryVisualizationAsset(&asset);
    ASSERT_EQ(bad.GetEntryVisualizationAsset(16, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true, &asset), ERROR_OKAY);
    EXPECT_EQ(bad.thumbnailsMade, 2);
    bad.ReleaseEntryVisualizationAsset(&asset);
    TestVisualEntry badCopy(bad);
    EXPECT_EQ(badCopy.LoadThumbnail(16, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true), ERROR_OP_FAILED);
    EXPECT_EQ(badCopy.LoadThumbnail(8, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true), ERROR_OKAY);
    EXPECT_EQ(e.LoadThumbnail(0, 9, COLORSPACE_BGRA, BITDEPTH_8, 1, true), ERROR_INVALID_ARG);
}

TEST(VisualEntry, Transitions) {
    TestVisualEntry e(1001, 30000, 300);
    SXMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetDurationSeconds(1.0);
    EXPECT_EQ(e.SetTransition(&d), ERROR_OKAY);
    ASSERT_TRUE(e.HasTransition());
    EXPECT_NE(e.GetTransition(), &d);
    TestVisualEntry copy(e);
    ASSERT_TRUE(copy.HasTransition());
    EXPECT_NE(copy.GetTransition(), e.GetTransition());
    TestVisualEntry assigned(25, 1, 10);
    assigned = e;
    EXPECT_TRUE(assigned.HasTransition());
    EXPECT_EQ(e.SetTransition(nullptr), ERROR_OKAY);
    EXPECT_FALSE(e.HasTransition());

    // A template's transition comes along with its properties.
    TestVisualEntry t(1001, 30000, 300);
    t.SetTransition(&d);
    TestVisualEntry r(1001, 30000, 300);
    ASSERT_EQ(r.AssumeTemplatedProperties(&t, 1001, 30000, Entry::ReplaceTypeTemplatePoints), ERROR_OKAY);
    EXPECT_TRUE(r.HasTransition());
    TestVisualEntry audible;
    audible.type = Entry::TypeAudibleClipAudio;
    EXPECT_EQ(r.AssumeTemplatedProperties(&audible, 1001, 30000, Entry::ReplaceTypeTemplatePoints), ERROR_INVALID_ARG);
}

// ---------------------------------------------------------------------------
// Persisted form

std::pair<const char* const*, int> KeysOf(const std::string& tag) {
    if (tag == Entry::kClassName)
        return {Entry::SerializationKeyStrings, Entry::kKeyCount};
    return {Visual::SerializationKeyStrings, Visual::kKeyCount};
}

// A node of this class with the base under "BaseClass", as the kinds write.
NodePtr Write(TestVisualEntry& e) {
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(e.Visual::Serialize(node.get()), ERROR_OKAY);
    return node;
}

TestVisualEntry MakeRich() {
    TestVisualEntry e(1001, 30000, 300, 1920, 1080);
    e.SetNormalizedPointOut(0.75);
    e.SetNormalizedPointIn(0.25);
    e.SetOrigin(10, -20);
    e.SetParallax(3.5);
    e.SetScalingFactors(1.5, 0.75);
    e.SetOpacity(0.5);
    e.SetAutoFit(Visual::AutoFitLetterOrPillarBox);
    e.SetCardinalRotation(SXMediaPlayerEnums::CARDINALROTATION_270);
    e.SetFadeDuration(0.5, 1.25);
    e.AddRampedOpacityNodeValue(0.5, 0.25);
    e.SetSpeed(1.5);
    return e;
}

TEST(VisualEntry, PersistedFormRoundTrip) {
    TestVisualEntry e = MakeRich();
    SXMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetDurationSeconds(0.5);
    e.SetTransition(&d);
    NodePtr node = Write(e);
    EXPECT_EQ(node->GetSerializedClassName(), "SXMediaPlayerPlayListEntryVisual");
    EXPECT_EQ(node->GetVersion(), 2u);
    NodePtr back = ReadJSON(ToJSON(node.get()));
    ASSERT_TRUE(back);
    TestVisualEntry f;
    ASSERT_EQ(f.Visual::Deserialize(back.get()), ERROR_OKAY);
    ASSERT_TRUE(f.IsValid());
    EXPECT_TRUE(f == e);
    EXPECT_EQ(f.GetGUID(), e.GetGUID());
    EXPECT_TRUE(f.HasTransition());
    SXMediaPlayerEnums::CardinalRotation rotation;
    f.GetCardinalRotation(&rotation);
    EXPECT_EQ(rotation, SXMediaPlayerEnums::CARDINALROTATION_270);

    // The legacy index-map versions read the same values.
    for (unsigned int version : {1u, 0u}) {
        SCOPED_TRACE(version);
        NodePtr old = Write(e);
        ToIndexMap(old.get(), KeysOf, version);
        // The older base versions also carry the abstracted points; version 0
        // takes its points from them.
        SXMediaPlayerSerializationObject::IndexMap visualMap;
        old->GetMap(&visualMap);
        EditMap<SXMediaPlayerSerializationObject::IndexMap>(visualMap[1], [](auto& map) {
            map[1028] = DoubleNode(0.125);
            map[1029] = DoubleNode(0.625);
        });
        TestVisualEntry g;
        ASSERT_EQ(g.Visual::Deserialize(old.get()), ERROR_OKAY);
        ASSERT_TRUE(g.IsValid());
        g.GetCardinalRotation(&rotation);
        EXPECT_EQ(rotation, SXMediaPlayerEnums::CARDINALROTATION_270);
        double in = 0, out = 0;
        g.GetNormalizedPointIn(&in);
        g.GetNormalizedPointOut(&out);
        EXPECT_EQ(in, version == 0 ? 0.125 : 0.25);
        EXPECT_EQ(out, version == 0 ? 0.625 : 0.75);
    }
}

TEST(VisualEntry, PersistedFormFailures) {
    TestVisualEntry e = MakeRich();
    NodePtr node = Write(e);
    TestVisualEntry f;
    node->SetVersion(3);
    EXPECT_EQ(f.Visual::Deserialize(node.get()), ERROR_OKAY);
    EXPECT_FALSE(f.IsValid());
    node->SetVersion(2);
    node->SetSerializedClassName("SXMediaPlayerPlayListEntry");
    TestVisualEntry g;
    EXPECT_EQ(g.Visual::Deserialize(node.get()), ERROR_INVALID_ARG);
    EXPECT_TRUE(g.IsValid());

    // Without the optional keys the time code reads empty with base 0.
    node->SetSerializedClassName("SXMediaPlayerPlayListEntryVisual");
    EditMap<SXMediaPlayerSerializationObject::PropertyMap>(node.get(), [](auto& map) {
        for (const char* key : {"StartingTimeCode", "StartingTimeCodeBase", "StartingTimeCodeDropFrame"}) {
            delete map[key];
            map.erase(key);
        }
    });
    TestVisualEntry h;
    ASSERT_EQ(h.Visual::Deserialize(node.get()), ERROR_OKAY);
    ASSERT_TRUE(h.IsValid());
    std::string tc = "x";
    unsigned int base = 9;
    bool drop = true;
    EXPECT_EQ(h.GetStartingTimeCode(&tc, &base, &drop), ERROR_OKAY);
    EXPECT_EQ(tc, "");
    EXPECT_EQ(base, 0u);
    EXPECT_FALSE(drop);
}

// A transition stored in the first revision (a duration of 0) is converted
// with the entry's used length, unless the entry has no time base.
TEST(VisualEntry, OldTransitionsConverted) {
    for (unsigned int scale : {30000u, 0u}) {
        SCOPED_TRACE(scale);
        TestVisualEntry e(1001, scale, 300);
        NodePtr node = Write(e);
        const std::string transition =
            "{\"ClassName\":\"SXMediaPlayerPlayListEntryTransitionVisualDissolve\",\"Version\":0,\"EnumIndexMap\":{"
            "\"1\":{\"ClassName\":\"SXMediaPlayerPlayListEntryTransition\",\"Version\":0,\"EnumIndexMap\":{"
            "\"1025\":{\"Double\":0.75},\"1026\":{\"Double\":0.25}}}}}";
        std::string json = ToJSON(node.get());
        const size_t at = json.find("\"Properties\"");
        const size_t open = json.find('{', at);
        json.insert(open + 1, "\"Transition\":" + transition + ",");
        NodePtr withTransition = ReadJSON(json);
        ASSERT_TRUE(withTransition) << json;
        TestVisualEntry f;
        ASSERT_EQ(f.Visual::Deserialize(withTransition.get()), ERROR_OKAY);
        ASSERT_TRUE(f.IsValid());
        ASSERT_TRUE(f.HasTransition());
        double seconds = -1;
        ASSERT_EQ(f.GetTransition()->GetDurationSeconds(&seconds), ERROR_OKAY);
        if (scale == 0) {
            EXPECT_EQ(seconds, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(seconds, 0.25 * 10.01 * 2);
        }
    }
}

TEST(VisualEntry, ClassLevelFactories) {
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    node->SetSerializedClassName("SXMediaPlayerPlayListEntryVisual");
    EXPECT_EQ(Visual::Create(node.get()), nullptr);
    EXPECT_EQ(Visual::Create(nullptr), nullptr);
    TestVisualEntry audible;
    audible.type = Entry::TypeAudibleClipAudio;
    EXPECT_EQ(Visual::Copy(&audible), nullptr);
    EXPECT_EQ(Visual::Copy(nullptr), nullptr);
    TestVisualEntry e;
    EXPECT_EQ(Visual::SelectiveDeserialize(&e, nullptr), ERROR_INVALID_ARG);
    node->SetSerializedClassName("Unknown");
    EXPECT_EQ(Visual::SelectiveDeserialize(&e, node.get()), ERROR_INVALID_ARG);
}

}  // namespace
