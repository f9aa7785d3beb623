// The standard and storyboard playlists: kinds, factories, guarded editing
// forms, attached pairs, copies and their nodes (read back and by Python's
// json).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

using Node = SXMediaPlayerSerializationObject;

namespace {

// The caller owns the entry. Tests pass it on with `.get()` and their unique_ptr still destroys
// it, so it must never be released into a playlist here. No test writes a clip.mov; the name only
// labels the entry.
std::unique_ptr<SXMediaPlayerPlayListEntryVisual> Clip(unsigned int frames) {
    return std::unique_ptr<SXMediaPlayerPlayListEntryVisual>(
        SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mov", frames, 30, 1));
}

}  // namespace

TEST(ConcretePlayLists, KindsAndFactories) {
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(640, 360, 1, 30, 0, 1));
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> story(
        SXMediaPlayerPlayListStoryboard::Create(640, 360, 1, 30, 0, 1));
    ASSERT_TRUE(standard && story);
    // These numbers tell the two classes apart through a base pointer: 1 is the standard playlist
    // and 2 the storyboard. The JSON test below picks its class name and reader by the 2.
    EXPECT_EQ(standard->GetType(), 1u);
    EXPECT_EQ(story->GetType(), 2u);
    EXPECT_FALSE(story->SupportsSubframeRendering());
    EXPECT_FALSE(story->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0));
    // Each row zeroes one of the first four arguments and keeps the other three usable, so a null
    // result can only come from that zero. The first row spells out std::array because the list's
    // element type is deduced from it; the bare braces after it then convert.
    for (auto args : {std::array<unsigned, 4>{0, 360, 1, 30}, {640, 0, 1, 30}, {640, 360, 0, 30}, {640, 360, 1, 0}})
        EXPECT_EQ(SXMediaPlayerPlayListStandard::Create(args[0], args[1], args[2], args[3], 48000, 1), nullptr);
}

TEST(ConcretePlayLists, EditingWaitsForInitialisation) {
    // Built directly and not through Create, which leaves it without Init. That is the state in
    // which each edit below has to answer 1.
    SXMediaPlayerPlayListStoryboard story;
    auto clip = Clip(30);
    EXPECT_EQ(story.SetPlayListEntryVisual(clip.get(), 0, 0, true, nullptr), 1u);
    EXPECT_EQ(story.SetPlayListEntryVisualAtPlayListFrameIndex(clip.get(), 0, 0, true, nullptr), 1u);
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 1u);
    EXPECT_EQ(story.RemovePlayListEntryVisualAndReplaceWithBackground(0, 0, true), 1u);
    EXPECT_EQ(story.ReplacePlayListEntryVisual(clip.get(), clip.get()), 1u);

    ASSERT_EQ(story.Init(640, 360, 1, 30, 48000, 1.0), 0u);
    // A second Init is refused with 8 even though its arguments are the same. The refusal does no
    // harm: the edit on the next line still succeeds.
    EXPECT_EQ(story.Init(640, 360, 1, 30, 48000, 1.0), 8u);
    EXPECT_EQ(story.SetPlayListEntryVisual(clip.get(), 0, 0, true, nullptr), 0u);
    // The frame form splits: 10 frames at 5 of the 30-frame clip.
    auto inner = Clip(10);
    EXPECT_EQ(story.SetPlayListEntryVisualAtPlayListFrameIndex(inner.get(), 0, 5, true, nullptr), 0u);
    unsigned int count = 0, total = 0;
    story.GetNumVisualTrackEntries(0, &count);
    story.GetTotalNumPlayableFrames(&total);
    // The clip becomes 5 frames, then the 10 new ones, then the remaining 15. The total stays 30
    // because the new frames cover old ones; pushing them aside would have given 40.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(total, 30u);
    // Replacing entry 1 with background keeps its 10 frames, while plain removal of entry 0 takes
    // its 5 frames out of the timeline. That leaves 10 + 15 = 25.
    EXPECT_EQ(story.RemovePlayListEntryVisualAndReplaceWithBackground(0, 1, true), 0u);
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 0u);
    story.GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 25u);
    story.Clear();
    // Clear puts the playlist back to where it was before Init, so an edit answers 1 again and not
    // an index error.
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 1u);
}

TEST(ConcretePlayLists, Nodes) {
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(640, 360, 1, 30, 0, 1));
    std::unique_ptr<Node> node(Node::Create());
    // A null node is answered with 2 in both directions, the same code as a wrong class name
    // below.
    EXPECT_EQ(standard->Serialize(nullptr), 2u);
    EXPECT_EQ(standard->Deserialize(nullptr), 2u);
    // From here one node is corrected a step at a time, so each call meets the next check. The
    // name has to be right before the version is tested, or its 2 would hide the 5.
    node->SetSerializedClassName("SXMediaPlayerPlayListStoryboard");
    EXPECT_EQ(standard->Deserialize(node.get()), 2u);
    node->SetSerializedClassName(SXMediaPlayerPlayListStandard::kClassName);
    node->SetVersion(2);
    EXPECT_EQ(standard->Deserialize(node.get()), 5u);
    node->SetVersion(1);
    EXPECT_EQ(standard->Deserialize(node.get()), 5u);  // no "BaseClass"
    // The playlist came ready from Create, yet the failed readings leave it uninitialised. A
    // caller cannot count on the old contents after a 5.
    EXPECT_FALSE(standard->IsInitialised());
}

// ---------------------------------------------------------------------------
// Storyboards and standard playlists: copies, pairs, persistence

namespace {

using namespace storyboard_test;
namespace T = kavro::testing;
using NodePtr = std::unique_ptr<Node>;

// Every track's entry GUIDs, the visual-to-audible pairs and the two flags,
// in the form the Python reader below prints.
std::string Structure(SXMediaPlayerPlayList* list) {
    // Builds text such as "v0: G1 G2", "a0: G3 G4", "pairs: G1>G3 G2>G4" and "flow 0 lock 0", one
    // per line. It is compared byte for byte with the Python output, so spacing and line order
    // must change in both places together.
    std::ostringstream out;
    std::vector<std::string> pairs;
    // Tracks 0 to 3 are probed and those that answer an error are left out, while an existing
    // empty track still gets its "v0:" line. A playlist with a fifth track would need a higher
    // limit, since Python prints every track it finds.
    for (unsigned int t = 0; t < 4; ++t) {
        unsigned int count = 0;
        if (list->GetNumVisualTrackEntries(t, &count) != 0)
            continue;
        out << "v" << t << ":";
        for (unsigned int i = 0; i < count; ++i) {
            Visual* e = VisualAt(list, i, t);
            SXMediaPlayerPlayListEntry* partner = nullptr;
            out << " " << e->GetGUID().Get();
            // Only a 0 answer means the entry has a partner; otherwise the pointer stays null and
            // must not be read.
            if (list->GetAttachedPlayListEntry(e, &partner) == 0)
                pairs.push_back(e->GetGUID().Get() + ">" + partner->GetGUID().Get());
        }
        out << "\n";
    }
    for (unsigned int t = 0; t < 4; ++t) {
        unsigned int count = 0;
        if (list->GetNumAudibleTrackEntries(t, &count) != 0)
            continue;
        out << "a" << t << ":";
        for (unsigned int i = 0; i < count; ++i)
            out << " " << AudibleAt(list, i, t)->GetGUID().Get();
        out << "\n";
    }
    // The pairs are gathered in timeline order but stored in a map, so both sides sort them to
    // make the order independent of either.
    std::sort(pairs.begin(), pairs.end());
    out << "pairs:";
    for (const std::string& p : pairs)
        out << " " << p;
    bool flow = false;
    list->GetOpticallyFlowConform(&flow);
    // Without boolalpha the stream writes a bool as 0 or 1, which is what Python's %d makes of the
    // same value.
    out << "\nflow " << flow << " lock " << list->GetTemplateLockState() << "\n";
    return out.str();
}

// The same read from the JSON text by Python's json.
constexpr const char* kPythonStructure = R"(import json, sys
d = json.load(open(sys.argv[1]))
assert d['ClassName'] == sys.argv[2] and d['Version'] == 1
p = d['Properties']['BaseClass']['Properties']
def guid(o):
    q = o['Properties']
    return q['GUID']['GUID'] if 'GUID' in q else guid(q['BaseClass'])
def tracks(key, tag):
    t = p[key]['Properties']
    for name in sorted(t, key=lambda n: int(n[5:])):
        entries = t[name]['Properties']['TrackEntries']['Properties']
        ids = [guid(entries[e]) for e in sorted(entries, key=lambda n: int(n[5:]))]
        print(tag + name[5:] + ':' + ''.join(' ' + g for g in ids))
tracks('TracksVisual', 'v')
tracks('TracksAudible', 'a')
pairs = []
for a in p['AttachmentMap']['Properties'].values():
    q = a['Properties']
    pairs.append(q['AttachmentMapEntryVisual']['GUID'] + '>' + q['AttachmentMapEntryAudible']['GUID'])
print('pairs:' + ''.join(' ' + x for x in sorted(pairs)))
print('flow %d lock %d' % (p['OpticallyFlowConform']['BOOL'], p['TemplateLockState']['Enum']))
)";

// The node through its JSON text (kept in `file`) and back.
NodePtr ThroughJSON(Node* node, const std::string& file) {
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns a
    // pointer. The expectation records the failure and the explicit return stops the work; callers
    // then check for null.
    EXPECT_NE(text, nullptr);
    if (!text)
        return nullptr;
    EXPECT_TRUE(T::writeFile(file, text));
    NodePtr back(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
    // The dump belongs to the caller and goes back through cJSON_free, after the file has been
    // written and the text parsed.
    cJSON_free(text);
    return back;
}

}  // namespace

TEST(ConcretePlayLists, StoryboardCopies) {
    StoryPtr source = Board({{90}, {120}}, {});
    ASSERT_TRUE(source);
    ASSERT_EQ(source->SetFrameIndexPlayHeadLocation(150, true), 0u);
    // Turned on by hand so that a copy showing true must have taken it from the source.
    source->SetPlayListPropertiesHaveChanged(true);

    // At new properties: re-timed, the flag carried over (the standard
    // playlist's copy does not carry it).
    StoryPtr retimed(Story::Create(source.get(), 640, 480, 1001, 60000, 48000, 1.0));
    ASSERT_TRUE(retimed);
    unsigned int total = 0, rate = 0, scale = 0;
    retimed->GetPlayRateAndScale(&rate, &scale);
    EXPECT_EQ(scale, 60000u);
    // Only the prefix is checked, which shows that visual track 0 exists; entry GUIDs are not
    // compared after re-timing.
    EXPECT_EQ(Structure(retimed.get()).substr(0, 3), "v0:");
    EXPECT_TRUE(retimed->PlayListPropertiesHaveChanged());
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(source.get(), 640, 480, 1001, 60000, 48000, 1.0));
    ASSERT_TRUE(standard);
    EXPECT_FALSE(standard->PlayListPropertiesHaveChanged());
    EXPECT_EQ(Structure(standard.get()).substr(0, 3), "v0:");

    // At its own properties: the same entries and play head.
    StoryPtr copy(Story::Create(source.get()));
    ASSERT_TRUE(copy);
    unsigned int head = 0, width = 0, height = 0;
    copy->GetFrameIndexPlayHeadLocation(&head);
    copy->GetFrameDimensions(&width, &height);
    // The clips cover frames 0 to 89 and 90 to 209, so a play head at 150 is 60 frames into the
    // second one. A copy that reset it to the start or to a clip boundary would be noticed.
    EXPECT_EQ(head, 150u);
    EXPECT_EQ(width, 320u);
    EXPECT_TRUE(copy->PlayListPropertiesHaveChanged());
    copy->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 210u);

    // Refusals.
    Story unread;
    EXPECT_EQ(Story::Create(&unread), nullptr);
    EXPECT_EQ(Story::Create(nullptr), nullptr);
    EXPECT_EQ(Story::Create(source.get(), 0, 480, 1001, 60000, 48000, 1.0), nullptr);
    EXPECT_EQ(Story::Create(0, 720, 1001, 30000, 48000, 1.0), nullptr);
    // Zero is refused for the picture size but accepted as the fifth argument, so this one is not
    // a refusal.
    StoryPtr silent(Story::Create(1440, 720, 1001, 30000, 0, 1.0));
    EXPECT_TRUE(silent);
}

TEST(ConcretePlayLists, PairsArePlacedWholeOrNotAtAll) {
    StoryPtr story = Board({{90}}, {});
    ASSERT_TRUE(story);
    struct Case {
        const char* what;
        unsigned int visualFrames, audibleFrames, index, audibleTrack;
        unsigned int expected;
    };
    const Case cases[] = {
        {"unequal lengths", 300, 299, 1, 0, 2u},
        // The audible track 3 does not exist: only index 0 could open it.
        {"audible placement fails", 300, 300, 1, 3, 2u},
        {"placed", 300, 300, 1, 0, 0u},
    };
    // All cases share one storyboard, and the order matters: the two failing ones run first and
    // must leave the single clip and its sound untouched, so that the last one finds index 1 free
    // at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisualPtr v = Video(c.visualFrames);
        AudiblePtr a = Sound(c.audibleFrames);
        Visual* placedVisual = nullptr;
        Audible* placedAudible = nullptr;
        EXPECT_EQ(story->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, c.index, c.audibleTrack, &placedVisual,
                                                          &placedAudible),
                  c.expected);
        unsigned int visuals = 0, audibles = 0;
        story->GetNumVisualTrackEntries(0, &visuals);
        story->GetNumAudibleTrackEntries(0, &audibles);
        // After a failure both tracks still hold 1 entry, and after success both hold 2. A visual
        // left behind when its sound could not be placed would show up here as 2 against 1.
        EXPECT_EQ(visuals, c.expected == 0 ? 2u : 1u);
        EXPECT_EQ(audibles, visuals);
        if (c.expected == 0) {
            SXMediaPlayerPlayListEntry* partner = nullptr;
            ASSERT_EQ(story->GetAttachedPlayListEntry(placedVisual, &partner), 0u);
            EXPECT_EQ(partner, placedAudible);
            // The returned pointer is the entry that sits in the playlist, so it can be used for
            // later calls such as the lookup of its partner.
            EXPECT_EQ(placedVisual, VisualAt(story.get(), 1));
        }
    }
    EXPECT_EQ(story->SetPlayListEntryVisualAndAudible(nullptr, nullptr, 0, 0, 0, nullptr, nullptr), 2u);

    // Attaching cuts the longer one to the shorter one's original length.
    VisualPtr v = Video(300);
    AudiblePtr a = Sound(320);
    Visual* placedVisual = nullptr;
    Audible* placedAudible = nullptr;
    // The qualified names call the base class forms directly, without virtual dispatch. Each entry
    // goes in by itself at index 1, and the pairing is left to the attach call.
    ASSERT_EQ(story->SXMediaPlayerPlayList::SetPlayListEntryVisual(v.get(), 1, 0, true, &placedVisual), 0u);
    ASSERT_EQ(story->SXMediaPlayerPlayList::SetPlayListEntryAudible(a.get(), 1, 0, true, &placedAudible), 0u);
    ASSERT_EQ(story->AttachPlayListEntryVisualAndAudible(placedVisual, placedAudible), 0u);
    unsigned int visualFrames = 0, audibleFrames = 0;
    placedVisual->GetOriginalNumFrames(&visualFrames);
    placedAudible->GetOriginalNumPlayListFrames(&audibleFrames);
    // The shorter of 300 and 320 wins: the picture keeps its 300 frames and the sound loses 20.
    EXPECT_EQ(visualFrames, 300u);
    EXPECT_EQ(audibleFrames, 300u);
    EXPECT_EQ(story->AttachPlayListEntryVisualAndAudible(placedVisual, nullptr), 2u);
}

TEST(ConcretePlayLists, StoryboardAndStandardThroughJSONAndPython) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    T::TempDir dir;
    StoryPtr story = Board({{90, 0, 1, true}, {120, 0, 1, true}, {60, 0, 1, true}}, {20, 10});
    ASSERT_TRUE(story);
    VisualPtr colour(SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0.25, 0.75, 1.0, 45, kRate, kScale));
    ASSERT_EQ(story->SetPlayListEntryVisual(colour.get(), 1, 0, true, nullptr), 0u);
    story->SetOpticallyFlowConform(true);
    story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED);
    // Copied after the colour entry and both flags are set. Whatever the copy carries over, its
    // expected text is taken from the copy itself in the loop below.
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(story.get(), 320, 240, kRate, kScale, 48000, 1.0));
    ASSERT_TRUE(standard);

    // The casts give both pointers one common type; without them the braced list would have no
    // single element type to deduce.
    for (SXMediaPlayerPlayListExtractable* list : {static_cast<SXMediaPlayerPlayListExtractable*>(story.get()),
                                                   static_cast<SXMediaPlayerPlayListExtractable*>(standard.get())}) {
        const bool isStory = list->GetType() == 2;
        SCOPED_TRACE(isStory ? "storyboard" : "standard");
        const std::string expected = Structure(list);
        NodePtr node(Node::Create());
        ASSERT_EQ(list->Serialize(node.get()), 0u);
        const std::string file = dir.file(isStory ? "story.json" : "standard.json");
        NodePtr back = ThroughJSON(node.get(), file);
        ASSERT_TRUE(back);
        const char* name = isStory ? Story::kClassName : SXMediaPlayerPlayListStandard::kClassName;
        // With -c, Python sees the file as sys.argv[1] and the class name as sys.argv[2]. A failed
        // assert in the script ends it with a non-zero exit code, and its error text is shown.
        auto python = T::run({"python3", "-c", kPythonStructure, file, name});
        ASSERT_EQ(python.exitCode, 0) << python.err;
        EXPECT_EQ(python.out, expected);

        std::unique_ptr<SXMediaPlayerPlayListExtractable> read;
        if (isStory)
            read = std::make_unique<Story>();
        else
            read = std::make_unique<SXMediaPlayerPlayListStandard>();
        // Reads the node that came back from JSON, not the one first serialized, so a value lost
        // in the text would change the structure. The reader has had no Init; Deserialize alone
        // makes it valid.
        ASSERT_EQ(read->Deserialize(back.get()), 0u);
        EXPECT_TRUE(read->IsValid());
        EXPECT_EQ(Structure(read.get()), expected);
    }
    // The factory makes storyboards only.
    NodePtr node(Node::Create());
    ASSERT_EQ(story->Serialize(node.get()), 0u);
    std::unique_ptr<SXMediaPlayerPlayList> made(SXMediaPlayerPlayList::Create(node.get(), nullptr, nullptr));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetType(), 2u);
    EXPECT_EQ(Structure(made.get()), Structure(story.get()));
}

TEST(ConcretePlayLists, OlderNodesAndFailedReadings) {
    StoryPtr story = Board({{90, 0, 1, true}, {120, 0, 1, true}}, {20});
    ASSERT_TRUE(story);
    const std::string expected = Structure(story.get());
    NodePtr part(Node::Create());
    // The qualified call writes just the base playlist's part, without the storyboard's own layer
    // around it. The same part can therefore be wrapped for either class.
    ASSERT_EQ(story->SXMediaPlayerPlayList::Serialize(part.get()), 0u);

    // Version 0: the part under key 1 of an index map.
    for (const char* name : {Story::kClassName, SXMediaPlayerPlayListStandard::kClassName}) {
        SCOPED_TRACE(name);
        NodePtr old(Node::Create());
        // Each pass gets its own copy of the part, since the copy is given away below. The
        // temporary directory lives until the end of this statement, long enough for the file to
        // be written.
        NodePtr copy = ThroughJSON(part.get(), T::TempDir().file("part.json"));
        // release() ends the test's ownership as the raw pointer goes into the map; `copy` must
        // not delete the part while the old node still refers to it.
        Node::IndexMap map{{1, copy.release()}};
        old->SetMap(map);
        old->SetSerializedClassName(name);
        old->SetVersion(0);
        std::unique_ptr<SXMediaPlayerPlayListExtractable> read;
        if (std::string(name) == Story::kClassName)
            read = std::make_unique<Story>();
        else
            read = std::make_unique<SXMediaPlayerPlayListStandard>();
        ASSERT_EQ(read->Deserialize(old.get()), 0u);
        EXPECT_EQ(Structure(read.get()), expected);

        // Another class name changes nothing; another version is a failure
        // that leaves the playlist invalid, and its edits answer 1. The
        // standard playlist answers the failure too (it used to answer 0).
        NodePtr foreign(Node::Create());
        foreign->SetSerializedClassName("SXMediaPlayerPlayListOther");
        // A name mismatch is found before anything is changed, so the playlist read a moment ago
        // stays valid.
        EXPECT_EQ(read->Deserialize(foreign.get()), 2u);
        EXPECT_TRUE(read->IsValid());
        // Same node with only the version altered: the name check passes and the reading fails
        // later, with 5, which costs the playlist its contents.
        old->SetVersion(2);
        EXPECT_EQ(read->Deserialize(old.get()), 5u);
        EXPECT_FALSE(read->IsValid());
        EXPECT_EQ(read->RemovePlayListEntryVisual(0, 0, true), 1u);
        EXPECT_EQ(read->RetrimPlayListEntryVisual(0, 0, 1, 0, true), 1u);
        old->SetVersion(0);
        // With the version put back, the same object reads the same node again. A failed reading
        // neither uses up the node nor makes the playlist unusable for good.
        EXPECT_EQ(read->Deserialize(old.get()), 0u);
        EXPECT_TRUE(read->IsValid());
    }
}
