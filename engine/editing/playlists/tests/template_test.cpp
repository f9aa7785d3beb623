// Storyboard templates: which replacements a placeholder accepts, the
// replacement of a placeholder pair, placements on the secondary tracks that
// keep the template's fixed entries at their start frames, and a template
// written to JSON, read by Python's json and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Entry = SXMediaPlayerPlayListEntry;
using Colour = SXMediaPlayerPlayListEntryVisualSolidColor;

namespace {

VisualPtr ColourOf(unsigned int frames, double red = 0.5) {
    return VisualPtr(Colour::Create(red, 0.25, 0.75, 1.0, frames, kRate, kScale));
}

// A locked template of three clips whose visual track 1 holds a fixed
// colour (restriction "ReplacementInvalid") from frame 300 to 360.
StoryPtr Template() {
    StoryPtr story = Board({{150}, {150}, {150}}, {});
    VisualPtr fixed = ColourOf(60, 0.9);
    EXPECT_EQ(fixed->SetTemplateRestriction(Entry::TemplateRestrictionReplacementInvalid), 0u);
    Visual* placed = nullptr;
    EXPECT_EQ(story->SetPlayListEntryVisualAtPlayListFrameIndex(fixed.get(), 1, 300, true, &placed), 0u);
    EXPECT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    return story;
}

// The start frames of the entries of visual track 1 with restriction 1.
std::vector<unsigned int> FixedStarts(Story* story) {
    std::vector<unsigned int> starts;
    for (unsigned int i = 0;; ++i) {
        Visual* e = VisualAt(story, i, 1);
        if (!e)
            break;
        Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
        unsigned int start = 0, duration = 0;
        EXPECT_EQ(e->GetTemplateRestriction(&r), 0u);
        EXPECT_EQ(story->GetEntryStartAndDurationVisual(1, i, &start, &duration, true), 0u);
        if (r == Entry::TemplateRestrictionReplacementInvalid)
            starts.push_back(start);
    }
    return starts;
}

}  // namespace

TEST(StoryboardTemplate, SecondaryTrackPlacementKeepsFixedEntries) {
    StoryPtr story = Template();
    ASSERT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});

    // A new colour over the fixed one's start and one before it.
    for (unsigned int frame : {120u, 280u}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        VisualPtr title = ColourOf(45, 0.1);
        Visual* out = nullptr;
        ASSERT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, frame, false, &out), 0u);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
        unsigned int index = 0, start = 0, duration = 0;
        ASSERT_EQ(story->GetEntryIndexVisual(1, frame, &index, true), 0u);
        EXPECT_EQ(VisualAt(story.get(), index, 1), out);
        ASSERT_EQ(story->GetEntryStartAndDurationVisual(1, index, &start, &duration, true), 0u);
        EXPECT_EQ(start, frame);
    }

    // Refusals.
    VisualPtr title = ColourOf(45);
    Visual* out = nullptr;
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 0, 10, true, &out), 2u);
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 3, 10, true, &out), 2u);
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(nullptr, 1, 10, true, &out), 2u);
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 10, true, nullptr), 2u);
    AudiblePtr music = Sound(45);
    Audible* heard = nullptr;
    EXPECT_EQ(story->TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(music.get(), 3, 10, true, &heard), 2u);

    // While a transition editor is out the placement is refused and the
    // fixed entry stays where it is.
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED), 0u);
    Dissolve(story.get(), 0, 20);
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    SXMediaPlayerPlayListAssetEditingStoryboard* editor = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &editor), 0u);
    std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> owned(editor);
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 290, true, &out), 4u);
    EXPECT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor), 0u);

    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED), 0u);
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 10, true, &out), 4u);
}

TEST(StoryboardTemplate, AudibleSecondaryTrackPlacement) {
    StoryPtr story = Board({{150}, {150}}, {});
    AudiblePtr fixed = Sound(60);
    ASSERT_EQ(fixed->SetTemplateRestriction(Entry::TemplateRestrictionReplacementInvalid), 0u);
    ASSERT_EQ(story->SetPlayListEntryAudibleAtPlayListFrameIndex(fixed.get(), 2, 200, true, nullptr), 0u);
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    AudiblePtr music = Sound(90);
    Audible* out = nullptr;
    ASSERT_EQ(story->TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(music.get(), 2, 150, true, &out), 0u);
    ASSERT_NE(out, nullptr);
    unsigned int index = 0, start = 0, duration = 0;
    ASSERT_EQ(story->GetEntryIndexAudible(2, 200, &index, true), 0u);
    ASSERT_EQ(story->GetEntryStartAndDurationAudible(2, index, &start, &duration, true), 0u);
    EXPECT_EQ(start, 200u);
    Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
    ASSERT_EQ(AudibleAt(story.get(), index, 2)->GetTemplateRestriction(&r), 0u);
    EXPECT_EQ(r, Entry::TemplateRestrictionReplacementInvalid);
}

TEST(StoryboardTemplate, PairReplacement) {
    StoryPtr story = Template();
    Visual* placeholder = VisualAt(story.get(), 1);
    Audible* placeholderSound = AudibleAt(story.get(), 1);
    VisualPtr video = Video(300);
    AudiblePtr sound = Sound(300);
    AudiblePtr shortSound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("clip.mov", 48000, kRate, kScale, 299));

    EXPECT_EQ(story->TemplateReplaceEntryVisual(placeholder, video.get(), nullptr), 21u);
    EXPECT_EQ(story->TemplateReplaceEntryAudible(placeholderSound, sound.get(), nullptr), 21u);
    // A placeholder marked "ReplacementInvalid" takes nothing under the
    // lock; unlocked the same placeholder is tested with replace kind 3.
    ASSERT_EQ(placeholder->SetTemplateRestriction(Entry::TemplateRestrictionReplacementInvalid), 0u);
    EXPECT_FALSE(story->TemplateReplaceValid(placeholder, video.get(), nullptr));
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED), 0u);
    double coverage = -1, expectedCoverage = -1;
    EXPECT_EQ(story->TemplateReplaceValid(placeholder, video.get(), &coverage),
              video->CanAssumeTemplatedProperties(placeholder, kRate, kScale, &expectedCoverage,
                                                  Entry::ReplaceTypeTemplatePoints));
    EXPECT_EQ(coverage, expectedCoverage);
    // An entry that is not the storyboard's is no placeholder.
    EXPECT_FALSE(story->TemplateReplaceValid(video.get(), video.get(), nullptr));
    ASSERT_EQ(placeholder->SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired), 0u);
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);

    const std::string guid = placeholder->GetGUID().Get();
    Visual* outVisual = nullptr;
    Audible* outAudible = nullptr;
    // Unequal pair: refused before anything changes.
    EXPECT_EQ(story->TemplateReplaceEntryVisualAndAudible(placeholder, placeholderSound, video.get(), shortSound.get(),
                                                          Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
              2u);
    EXPECT_EQ(VisualAt(story.get(), 1), placeholder);
    // A sound that is not the placeholder's partner.
    EXPECT_EQ(
        story->TemplateReplaceEntryVisualAndAudible(placeholder, AudibleAt(story.get(), 0), video.get(), sound.get(),
                                                    Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
        2u);

    // While a transition editor is out: refused, the placeholders stay.
    Dissolve(story.get(), 1, 10);
    SXMediaPlayerPlayListAssetEditingStoryboard* editor = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &editor), 0u);
    std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> owned(editor);
    EXPECT_EQ(story->TemplateReplaceEntryVisualAndAudible(placeholder, placeholderSound, video.get(), sound.get(),
                                                          Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
              4u);
    EXPECT_EQ(VisualAt(story.get(), 1), placeholder);
    EXPECT_EQ(AudibleAt(story.get(), 1), placeholderSound);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor), 0u);

    unsigned int placeholderFrames = 0;
    ASSERT_EQ(placeholder->GetNumPlayableFrames(kRate, kScale, &placeholderFrames), 0u);
    ASSERT_EQ(story->TemplateReplaceEntryVisualAndAudible(placeholder, placeholderSound, video.get(), sound.get(),
                                                          Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
              0u);
    ASSERT_TRUE(outVisual && outAudible);
    EXPECT_EQ(VisualAt(story.get(), 1), outVisual);
    EXPECT_EQ(AudibleAt(story.get(), 1), outAudible);
    unsigned int visualCount = 0;
    ASSERT_EQ(story->GetNumVisualTrackEntries(0, &visualCount), 0u);
    EXPECT_EQ(visualCount, 3u);
    for (Entry* e : {static_cast<Entry*>(outVisual), static_cast<Entry*>(outAudible)}) {
        Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
        ASSERT_EQ(e->GetTemplateRestriction(&r), 0u);
        EXPECT_EQ(r, Entry::TemplateRestrictionReplacementOptional);
    }
    // The new pair keeps the placeholder's timing.
    unsigned int visualFrames = 0, audibleFrames = 0;
    ASSERT_EQ(outVisual->GetNumPlayableFrames(kRate, kScale, &visualFrames), 0u);
    ASSERT_EQ(outAudible->GetNumPlayablePlayListFrames(kRate, kScale, &audibleFrames), 0u);
    EXPECT_EQ(visualFrames, placeholderFrames);
    EXPECT_EQ(audibleFrames, placeholderFrames);
    Entry* partner = nullptr;
    ASSERT_EQ(story->GetAttachedPlayListEntry(outVisual, &partner), 0u);
    EXPECT_EQ(partner, outAudible);
    EXPECT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
}

// Python's json reads the template's class, lock and the entries'
// restrictions per track.
constexpr const char* kPythonTemplate = R"(import json, sys
d = json.load(open(sys.argv[1]))
assert d['ClassName'] == 'SXMediaPlayerPlayListStoryboard'
p = d['Properties']['BaseClass']['Properties']
def restriction(o):
    q = o['Properties']
    if 'TemplateRestriction' in q:
        return list(q['TemplateRestriction'].values())[0]
    return restriction(q['BaseClass'])
for key, tag in (('TracksVisual', 'v'), ('TracksAudible', 'a')):
    t = p[key]['Properties']
    for name in sorted(t, key=lambda n: int(n[5:])):
        entries = t[name]['Properties']['TrackEntries']['Properties']
        print(tag + name[5:] + ':' + ''.join(' %d' % restriction(entries[e])
                                           for e in sorted(entries, key=lambda n: int(n[5:]))))
print('lock %d' % p['TemplateLockState']['Enum'])
)";

TEST(StoryboardTemplate, SerializeAsTemplateThroughJSONAndPython) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    T::TempDir dir;
    StoryPtr story = Board({{90, 0, 1, true}, {120, 0, 1, true}}, {20});
    VisualPtr colour = ColourOf(45);
    ASSERT_EQ(story->SetPlayListEntryVisual(colour.get(), 1, 0, true, nullptr), 0u);

    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(story->SerializeAsTemplate(nullptr), 2u);
    ASSERT_EQ(story->SerializeAsTemplate(node.get()), 0u);
    // The storyboard itself stays unlocked and unmarked.
    EXPECT_EQ(story->GetTemplateLockState(), SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED);
    Entry::TemplateRestriction r = Entry::TemplateRestrictionReplacementOptional;
    ASSERT_EQ(VisualAt(story.get(), 0)->GetTemplateRestriction(&r), 0u);
    EXPECT_EQ(r, Entry::TemplateRestrictionNone);

    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    ASSERT_NE(text, nullptr);
    const std::string file = dir.file("template.json");
    ASSERT_TRUE(T::writeFile(file, text));
    std::unique_ptr<SXMediaPlayerSerializationObject> back(
        SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
    cJSON_free(text);
    auto python = T::run({"python3", "-c", kPythonTemplate, file});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "v0: 4 4\nv1: 0\na0: 4 4\nlock 1\n");

    ASSERT_TRUE(back);
    Story read;
    ASSERT_EQ(read.Deserialize(back.get()), 0u);
    EXPECT_TRUE(read.IsValid());
    EXPECT_TRUE(read.IsTemplateLocked());
    unsigned int count = 0;
    ASSERT_EQ(read.GetNumVisualTrackEntries(0, &count), 0u);
    EXPECT_EQ(count, 2u);
}
