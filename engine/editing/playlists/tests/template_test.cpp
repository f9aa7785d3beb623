// Storyboard templates: which replacements a placeholder accepts, the
// replacement of a placeholder pair, placements on the secondary tracks that
// keep the template's fixed entries at their start frames, and a template
// written to JSON, read by Python's json and read back; last, a template of
// ffmpeg-made clips with a fixed title, read back, its placeholders filled
// with other ffmpeg clips and new titles laid in, rendered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderedClips.h"
#include "StageFixtures.h"
#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Entry = SXMediaPlayerPlayListEntry;
using Colour = SXMediaPlayerPlayListEntryVisualSolidColor;

namespace {

// A title of the text lasting `frames` frames.
VisualPtr TitleOf(const std::string& text, unsigned int frames) {
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create(text, &style));
    EXPECT_EQ(title->SetFrameRateAndScale(kRate, kScale), 0u);
    EXPECT_EQ(title->SetOriginalNumFrames(frames), 0u);
    return VisualPtr(title.release());
}

// Finds a file that a read playlist misses in the folder, by its name.
class InFolder : public GlobalCallerCallType_FileNameQuery_Procedure {
public:
    explicit InFolder(std::string folder) : folder_(std::move(folder)) {}
    void Call() override {
        const size_t slash = fileName.find_last_of('/');
        *replacement = folder_ + (slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    }
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
    GlobalCallerCallType_FileNameQuery_Procedure* Duplicate() override { return new InFolder(folder_); }

private:
    std::string folder_;
};

// The storyboard's template written to JSON (text), or empty.
std::string TemplateJson(Story* story) {
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    if (story->SerializeAsTemplate(node.get()) != 0)
        return std::string();
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    if (text == nullptr)
        return std::string();
    const std::string json = text;
    cJSON_free(text);
    return json;
}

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

unsigned int Total(SXMediaPlayerPlayList* list) {
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    return total;
}

// The start frames of the entries of visual track 1 with restriction 1, and
// their GUIDs.
std::vector<unsigned int> FixedStarts(Story* story, std::vector<std::string>* guids = nullptr) {
    std::vector<unsigned int> starts;
    for (unsigned int i = 0;; ++i) {
        Visual* e = VisualAt(story, i, 1);
        if (!e)
            break;
        Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
        unsigned int start = 0, duration = 0;
        EXPECT_EQ(e->GetTemplateRestriction(&r), 0u);
        EXPECT_EQ(story->GetEntryStartAndDurationVisual(1, i, &start, &duration, true), 0u);
        if (r == Entry::TemplateRestrictionReplacementInvalid) {
            starts.push_back(start);
            if (guids)
                guids->push_back(e->GetGUID().Get());
        }
    }
    return starts;
}

std::vector<std::string> FixedGUIDs(Story* story) {
    std::vector<std::string> guids;
    FixedStarts(story, &guids);
    return guids;
}

}  // namespace

TEST(StoryboardTemplate, SecondaryTrackPlacementKeepsFixedEntries) {
    StoryPtr story = Template();
    ASSERT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
    const std::vector<std::string> fixed = FixedGUIDs(story.get());

    // A new colour over the fixed one's start and one before it.
    for (unsigned int frame : {120u, 280u}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        VisualPtr title = ColourOf(45, 0.1);
        Visual* out = nullptr;
        ASSERT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, frame, false, &out), 0u);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
        EXPECT_EQ(FixedGUIDs(story.get()), fixed);  // the same entry, laid back
        unsigned int index = 0, start = 0, duration = 0;
        ASSERT_EQ(story->GetEntryIndexVisual(1, frame, &index, true), 0u);
        EXPECT_EQ(VisualAt(story.get(), index, 1), out);
        ASSERT_EQ(story->GetEntryStartAndDurationVisual(1, index, &start, &duration, true), 0u);
        EXPECT_EQ(start, frame);
    }

    // A placement that fails after the fixed entry was lifted (the track
    // refuses an entry that is not valid): it is laid back all the same.
    VisualPtr broken = ColourOf(45, 0.3);
    Break(broken.get(), Colour::kClassName);
    Visual* none = nullptr;
    EXPECT_EQ(story->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(broken.get(), 1, 290, true, &none), 2u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(FixedStarts(story.get()), std::vector<unsigned int>{300});
    EXPECT_EQ(FixedGUIDs(story.get()), fixed);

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
    Audible* placedFixed = nullptr;
    ASSERT_EQ(story->SetPlayListEntryAudibleAtPlayListFrameIndex(fixed.get(), 2, 200, true, &placedFixed), 0u);
    ASSERT_NE(placedFixed, nullptr);
    const std::string fixedGuid = placedFixed->GetGUID().Get();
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
    EXPECT_EQ(AudibleAt(story.get(), index, 2)->GetGUID().Get(), fixedGuid);
}

// A replacement whose placement fails after the placeholder pair was
// removed: here the placeholder's sound sits on audible track 1 at index 0
// while its picture is entry 1 of track 0, and the pair is placed at the
// picture's index on both tracks. The placeholders come back where they
// were, attached, with their GUIDs.
TEST(StoryboardTemplate, FailedPairPlacementLaysThePlaceholdersBack) {
    StoryPtr story = Board({{150}}, {});
    VisualPtr video = Video(150);
    AudiblePtr sound = Sound(150);
    Visual* placedVideo = nullptr;
    Audible* placedSound = nullptr;
    ASSERT_EQ(story->SetPlayListEntryVisual(video.get(), 0, 1, true, &placedVideo), 0u);
    ASSERT_EQ(story->SetPlayListEntryAudible(sound.get(), 1, 0, true, &placedSound), 0u);
    ASSERT_EQ(story->AttachPlayListEntryVisualAndAudible(placedVideo, placedSound), 0u);
    ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    Visual* placeholder = VisualAt(story.get(), 1);
    Audible* placeholderSound = AudibleAt(story.get(), 0, 1);
    ASSERT_TRUE(placeholder && placeholderSound);
    const std::string visualGuid = placeholder->GetGUID().Get(), audibleGuid = placeholderSound->GetGUID().Get();
    const unsigned int total = Total(story.get());

    VisualPtr other = Video(300);
    AudiblePtr otherSound = Sound(300);
    Visual* outVisual = nullptr;
    Audible* outAudible = nullptr;
    EXPECT_EQ(story->TemplateReplaceEntryVisualAndAudible(placeholder, placeholderSound, other.get(), otherSound.get(),
                                                          Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
              2u);
    Visual* back = VisualAt(story.get(), 1);
    Audible* backSound = AudibleAt(story.get(), 0, 1);
    ASSERT_TRUE(back && backSound);
    EXPECT_EQ(back->GetGUID().Get(), visualGuid);
    EXPECT_EQ(backSound->GetGUID().Get(), audibleGuid);
    Entry* partner = nullptr;
    ASSERT_EQ(story->GetAttachedPlayListEntry(back, &partner), 0u);
    EXPECT_EQ(partner, backSound);
    EXPECT_EQ(Total(story.get()), total);
    unsigned int count = 0;
    ASSERT_EQ(story->GetNumVisualTrackEntries(0, &count), 0u);
    EXPECT_EQ(count, 2u);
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

    const std::string text = TemplateJson(story.get());
    ASSERT_FALSE(text.empty());
    const std::string file = dir.file("template.json");
    ASSERT_TRUE(T::writeFile(file, text));
    std::unique_ptr<SXMediaPlayerSerializationObject> back(
        SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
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

// A template of three ffmpeg-made clips (a dissolve between the first two)
// with a fixed title on visual track 1, written as a template, read by
// Python's json and read back. Its placeholder pairs take three other
// ffmpeg clips, new titles are laid in before and after the fixed one,
// which keeps its start frame, and the filled storyboard renders the new
// clips as ffmpeg decodes them.
TEST(StoryboardTemplate, FfmpegClipsAndTitlesThroughATemplate) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    kil_force_runmode(1);
    T::TempDir dir;
    using rendered_clips::Clip;
    Clip clips[6];
    const char* sources[6] = {"testsrc2", "smptebars", "testsrc", "rgbtestsrc", "smptehdbars", "yuvtestsrc"};
    for (int i = 0; i < 6; ++i) {
        if (!rendered_clips::MakeClip(dir, "clip" + std::to_string(i) + ".mp4", sources[i], i < 3 ? 90 : 120,
                                      440 + 110 * i, {"-c:a", "aac"}, &clips[i]))
            GTEST_SKIP() << "ffmpeg cannot make the clips";
    }
    StoryPtr story(Story::Create(rendered_clips::kWidth, rendered_clips::kHeight, kRate, kScale, 48000, 1.0));
    for (unsigned int i = 0; i < 3; ++i) {
        VisualPtr video(SXMediaPlayerPlayListEntryVisualVideo::Create(clips[i].path));
        AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clips[i].path, 0));
        ASSERT_TRUE(video && sound);
        ASSERT_EQ(story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, i, 0, nullptr, nullptr), 0u);
    }
    Dissolve(story.get(), 0, 10);
    constexpr unsigned int kFixedStart = 100;
    VisualPtr fixed = TitleOf("Fixed", 30);
    ASSERT_EQ(fixed->SetTemplateRestriction(Entry::TemplateRestrictionReplacementInvalid), 0u);
    ASSERT_EQ(story->SetPlayListEntryVisualAtPlayListFrameIndex(fixed.get(), 1, kFixedStart, true, nullptr), 0u);

    const std::string text = TemplateJson(story.get());
    ASSERT_FALSE(text.empty());
    const std::string file = dir.file("template.json");
    ASSERT_TRUE(T::writeFile(file, text));
    auto python = T::run({"python3", "-c", kPythonTemplate, file});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    // The clips are placeholders; the written template clears the
    // restrictions of the other visual tracks (the fixed title's too, beside
    // the background before it).
    EXPECT_EQ(python.out, "v0: 4 4 4\nv1: 0 0\na0: 4 4 4\nlock 1\n");

    // Read back with the clips found in the folder (the template names
    // them without it).
    std::unique_ptr<SXMediaPlayerSerializationObject> back(
        SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    ASSERT_TRUE(back);
    InFolder folder(dir.file(""));
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayList::Create(back.get(), &folder, nullptr));
    auto* made = dynamic_cast<Story*>(list.get());
    ASSERT_NE(made, nullptr);
    Story& read = *made;
    ASSERT_TRUE(read.IsTemplateLocked());
    unsigned int count = 0;
    ASSERT_EQ(read.GetNumVisualTrackEntries(0, &count), 0u);
    ASSERT_EQ(count, 3u);
    // The template's author marks the title fixed again.
    unsigned int titleIndex = 0;
    ASSERT_EQ(read.GetEntryIndexVisual(1, kFixedStart, &titleIndex, true), 0u);
    ASSERT_EQ(VisualAt(&read, titleIndex, 1)->SetTemplateRestriction(Entry::TemplateRestrictionReplacementInvalid), 0u);
    ASSERT_EQ(FixedStarts(&read), std::vector<unsigned int>{kFixedStart});

    // Each placeholder pair takes a longer clip of its own; the pair keeps
    // the placeholder's length and place.
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "placeholder " << i);
        Visual* placeholder = VisualAt(&read, i);
        Audible* placeholderSound = AudibleAt(&read, i);
        ASSERT_TRUE(placeholder && placeholderSound);
        unsigned int start = 0, frames = 0;
        ASSERT_EQ(read.GetEntryStartAndDurationVisual(0, i, &start, &frames, true), 0u);
        VisualPtr video(SXMediaPlayerPlayListEntryVisualVideo::Create(clips[3 + i].path));
        AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clips[3 + i].path, 0));
        ASSERT_TRUE(video && sound);
        Visual* outVisual = nullptr;
        Audible* outAudible = nullptr;
        ASSERT_EQ(
            read.TemplateReplaceEntryVisualAndAudible(placeholder, placeholderSound, video.get(), sound.get(),
                                                      Entry::ReplaceTypeHonourSpeedRules, &outVisual, &outAudible),
            0u);
        ASSERT_EQ(VisualAt(&read, i), outVisual);
        std::string name;
        ASSERT_EQ(static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(outVisual)->GetFileName(&name), 0u);
        EXPECT_EQ(name, clips[3 + i].path);
        unsigned int newStart = 0, newFrames = 0;
        ASSERT_EQ(read.GetEntryStartAndDurationVisual(0, i, &newStart, &newFrames, true), 0u);
        EXPECT_EQ(newStart, start);
        EXPECT_EQ(newFrames, frames);
    }
    // New titles before the fixed one (running into it) and after it.
    for (unsigned int at : {80u, 140u}) {
        SCOPED_TRACE(testing::Message() << "title at " << at);
        VisualPtr title = TitleOf("New", 40);
        Visual* out = nullptr;
        ASSERT_EQ(read.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, at, false, &out), 0u);
        unsigned int index = 0, start = 0, duration = 0;
        ASSERT_EQ(read.GetEntryIndexVisual(1, at, &index, true), 0u);
        EXPECT_EQ(VisualAt(&read, index, 1), out);
        ASSERT_EQ(read.GetEntryStartAndDurationVisual(1, index, &start, &duration, true), 0u);
        EXPECT_EQ(start, at);
        EXPECT_EQ(FixedStarts(&read), std::vector<unsigned int>{kFixedStart});
    }

    // Frames of one new clip alone show it as ffmpeg decodes it.
    rendered_clips::Renderer r(&read);
    unsigned int compared = 0;
    unsigned int total = 0;
    ASSERT_EQ(read.GetTotalNumPlayableFrames(&total), 0u);
    for (unsigned int f = 0; f < total; f += 7) {
        size_t nodes = 0;
        const std::vector<rendered_clips::Layer> layers = rendered_clips::Layers(&read, f, &nodes);
        if (nodes != 1 || layers.size() != 1 || layers[0].opacity != 1.0)
            continue;
        int clip = 3;
        while (clip < 6 && VisualAt(&read, clip - 3)->GetGUID().Get() != layers[0].guid)
            ++clip;
        ASSERT_LT(clip, 6) << "frame " << f;
        ASSERT_LT(layers[0].sourceFrame, clips[clip].frames.size());
        EXPECT_GE(stagetest::Psnr(r.Frame(f), clips[clip].frames[layers[0].sourceFrame]), 40.0) << "frame " << f;
        ++compared;
    }
    EXPECT_GT(compared, 10u);
}
