// The association snapshot (entries of the other tracks kept over the same
// source frames of the main track's clips while those change), template
// preparation and effect documents.
#include <functional>

#include "PlayListFixtures.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMetaData2.h"

using namespace playlist_test;
using PlayList = SXMediaPlayerPlayList;
using Primer = SXMediaPlayerPlayListEntryAssociationSnapShotPrimer;
using Entry = SXMediaPlayerPlayListEntry;

namespace {

// The playlist's own entry with this GUID on a visual track, and where.
bool FindVisual(PlayList* list, const std::string& guid, unsigned int* track, unsigned int* index) {
    for (unsigned int t = 0; t < 8; ++t) {
        unsigned int count = 0;
        if (list->GetNumVisualTrackEntries(t, &count) != 0)
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            if (EntryAt(list, t, i)->GetGUID().Get() == guid) {
                *track = t;
                *index = i;
                return true;
            }
        }
    }
    return false;
}

unsigned int StartOf(PlayList* list, const std::string& guid) {
    unsigned int track = 0, index = 0, start = 0, duration = 0;
    EXPECT_TRUE(FindVisual(list, guid, &track, &index)) << guid;
    EXPECT_EQ(list->GetEntryStartAndDurationVisual(track, index, &start, &duration, true), 0u);
    return start;
}

// The source frame main-track entry `index` shows at playlist frame `frame`
// (clips at the playlist's rate and unity speed).
unsigned int SourceFrameAt(PlayList* list, unsigned int index, unsigned int frame) {
    SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list, 0);
    const SXMediaPlayerTrackFastSearchEntry& e = layout.entries.at(index);
    return e.sourceFrameAtStart + (frame - e.start);
}

// Three 100-frame clips (points 0.1..0.9: 80 frames each) on visual track 0,
// silence on audible track 0, a title over the middle clip on track 1 and
// music-like silence on audible track 1 from frame 90.
struct Story {
    std::unique_ptr<TestPlayList> list = MakePlayList();
    std::string title, music;
    Visual* middle = nullptr;

    Story() {
        for (int i = 0; i < 3; ++i) {
            VisualPtr clip = Video(100);
            clip->SetNormalizedPointOut(0.9);
            clip->SetNormalizedPointIn(0.1);
            Append(list.get(), 0, {clip.get()});
        }
        AudiblePtr base = Silence(240);
        EXPECT_EQ(list->SetPlayListEntryAudible(base.get(), 0, 0, true, nullptr), 0u);
        VisualPtr t = Title(30);
        Visual* placed = nullptr;
        EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 100, true, true, true, true, &placed),
                  0u);
        title = placed->GetGUID().Get();
        AudiblePtr m = Silence(40);
        Audible* placedMusic = nullptr;
        EXPECT_EQ(
            list->SetPlayListEntryAudibleAtPlayListFrameIndex(m.get(), 1, 90, true, true, true, true, &placedMusic),
            0u);
        music = placedMusic->GetGUID().Get();
        middle = EntryAt(list.get(), 0, 1);
    }
};

}  // namespace

TEST(Associations, EntriesFollowTheSourceFramesOfTheirClip) {
    Story s;
    PlayList* list = s.list.get();
    const unsigned int before = SourceFrameAt(list, 1, StartOf(list, s.title));
    ASSERT_EQ(list->CreateAssociationSnapShot(Primer{s.middle}, 0, 0), 0u);
    // The first clip loses 20 frames at its start and the gap closes: the
    // middle clip and everything after it moves 20 frames earlier.
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 0, 20, 0, true), 0u);
    ASSERT_EQ(Shape(list, 0), "P20 V60 V80 V80");
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 0, true), 0u);
    ASSERT_EQ(list->RestoreAssociations(), 0u);
    EXPECT_EQ(StartOf(list, s.title), 80u);
    EXPECT_EQ(SourceFrameAt(list, 1, StartOf(list, s.title)), before);
    // The sound on the other audible track is an association of the first
    // clip (unaltered), which starts at 0 as before: it keeps its frame.
    unsigned int start = 0, duration = 0;
    ASSERT_EQ(list->GetEntryStartAndDurationAudible(1, 1, &start, &duration, true), 0u);
    EXPECT_EQ(AudibleAt(list, 1, 1)->GetGUID().Get(), s.music);
    EXPECT_EQ(start, 90u - 20u);
    EXPECT_FALSE(list->ParseRequired());
}

TEST(Associations, SnapshotPreconditionsAndEmptyRestores) {
    Story s;
    PlayList* list = s.list.get();
    // A pending parse refuses the snapshot.
    VisualPtr extra = Colour(10);
    ASSERT_EQ(list->SetPlayListEntryVisual(extra.get(), 3, 0, false, nullptr), 0u);
    EXPECT_EQ(list->CreateAssociationSnapShot(Primer{}, 0, 0), 22u);
    ASSERT_EQ(list->ParsePlayList(PlayList::TRACK_TYPE_ALL, -1, true), 0u);
    // An empty main track: an empty snapshot; restoring it only parses.
    EXPECT_EQ(list->CreateAssociationSnapShot(Primer{}, 7, 0), 0u);
    EXPECT_EQ(list->RestoreAssociations(), 0u);
    EXPECT_EQ(list->RestoreAssociations(), 0u);
    // An association whose entry was deleted meanwhile is skipped.
    ASSERT_EQ(list->CreateAssociationSnapShot(Primer{}, 0, 0), 0u);
    unsigned int track = 0, index = 0;
    ASSERT_TRUE(FindVisual(list, s.title, &track, &index));
    ASSERT_EQ(list->RemovePlayListEntryVisual(track, index, true), 0u);
    EXPECT_EQ(list->RestoreAssociations(), 0u);
    EXPECT_FALSE(FindVisual(list, s.title, &track, &index));
}

TEST(Associations, AStoppedRestoreLosesNoEntry) {
    Story s;
    PlayList* list = s.list.get();
    // A clip with its own sound on the other tracks stops the restore; the
    // title set aside with it must come back where it was.
    VisualPtr broll = Video(30);
    AudiblePtr sound = Silence(30);
    Visual* placedVisual = nullptr;
    Audible* placedAudible = nullptr;
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(broll.get(), sound.get(), 2, 2, 10,
                                                                         &placedVisual, &placedAudible),
              0u);
    const std::string brollGUID = placedVisual->GetGUID().Get();
    const std::string soundGUID = placedAudible->GetGUID().Get();
    const unsigned int titleStart = StartOf(list, s.title);
    ASSERT_EQ(list->CreateAssociationSnapShot(Primer{}, 0, 0), 0u);
    EXPECT_EQ(list->RestoreAssociations(), 5u);

    EXPECT_EQ(StartOf(list, s.title), titleStart);
    EXPECT_EQ(StartOf(list, brollGUID), 10u);
    unsigned int track = 0, index = 0;
    ASSERT_TRUE(FindVisual(list, brollGUID, &track, &index));
    Entry* partner = nullptr;
    ASSERT_EQ(list->GetAttachedPlayListEntry(EntryAt(list, track, index), &partner), 0u);
    EXPECT_EQ(partner->GetGUID().Get(), soundGUID);
    // The partner is the playlist's own entry, and it names the picture back.
    Entry* back = nullptr;
    ASSERT_EQ(list->GetAttachedPlayListEntry(partner, &back), 0u);
    EXPECT_EQ(back, EntryAt(list, track, index));
    EXPECT_TRUE(list->EntryExistsInTrack(PlayList::TRACK_TYPE_AUDIBLE, -1, partner, true));
    EXPECT_EQ(AudibleAt(list, 1, 1)->GetGUID().Get(), s.music);
}

TEST(Associations, SnapshotDump) {
    SXMediaPlayerPlayListEntryAssociationSnapShot snap;
    snap.Clear();
    testing::internal::CaptureStdout();
    snap.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SnapShot PlayRate:1  PlayScale:24\n-- Associations to Altered Entries\nEMPTY\n\n"
              "-- Associations to Unaltered Entries\nEMPTY\n");
    snap.unalteredEntries.push_back({reinterpret_cast<Entry*>(0x10), reinterpret_cast<Entry*>(0x20), 0.5, 7});
    testing::internal::CaptureStdout();
    snap.Dump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Entry:0x00000010  StoryboardTrackEntry:0x00000020  AssociativeStartPoint:0.500000  "
                       "FrameIndexStartPoint:7\n"),
              std::string::npos)
        << out;
}

TEST(Templates, PreparationMarksSourcesAndLocks) {
    auto list = MakePlayList();
    VisualPtr clip = VisualPtr(SXMediaPlayerPlayListEntryVisualVideo::Create("/media/card/clip.mov", 30, 30, 1));
    VisualPtr marked = Video(30);
    marked->SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired);
    Append(list.get(), 0, {clip.get(), marked.get()});
    VisualPtr above = Title(10);
    above->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional);
    Append(list.get(), 1, {above.get()});
    AudiblePtr silence = Silence(30);
    ASSERT_EQ(list->SetPlayListEntryAudible(silence.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->PrepareForStoryboardTemplateSerialization(0, 0), 0u);
    EXPECT_EQ(list->GetTemplateLockState(), PlayList::TEMPLATE_LOCK_STATE_LOCKED);
    auto restriction = [&](Entry* e) {
        Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
        e->GetTemplateRestriction(&r);
        return r;
    };
    EXPECT_EQ(restriction(EntryAt(list.get(), 0, 0)), Entry::TemplateRestrictionReplacementOptionalTemplateSource);
    EXPECT_EQ(restriction(EntryAt(list.get(), 0, 1)), Entry::TemplateRestrictionReplacementRequired);
    EXPECT_EQ(restriction(EntryAt(list.get(), 1, 0)), Entry::TemplateRestrictionNone);
    EXPECT_EQ(restriction(AudibleAt(list.get(), 0, 0)), Entry::TemplateRestrictionReplacementOptionalTemplateSource);
    std::string name;
    static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(EntryAt(list.get(), 0, 0))->GetFileName(&name);
    EXPECT_EQ(name, "clip.mov");
}

TEST(EffectDocuments, LooksGoToVideoEntriesOnly) {
    auto list = MakePlayList();
    VisualPtr clip = Video(30), lone = Video(30), colour = Colour(30);
    AudiblePtr sound = Silence(30), other = Silence(30);
    Append(list.get(), 1, {lone.get()});
    ASSERT_EQ(
        list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(clip.get(), sound.get(), 0, 0, 0, nullptr, nullptr),
        0u);
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(colour.get(), other.get(), 2, 2, 0, nullptr,
                                                                         nullptr),
              0u);
    const char* good = R"({"effects":{"FxOrder":["warmth"],"warmth":{"fx":"exposure","enable":1,"amount":0.25}}})";
    struct Case {
        const char* what;
        int track, index;
        const char* json;
        unsigned int expected;
        const char* message;
    } cases[] = {
        {"no attached sound", 1, 0, good, 5, "GetPlayListEntryVisual failed\n"},
        {"solid colour", 2, 0, good, 1, "videoEntry and stillImageSetEntry dynamic cast failed\n"},
        {"no entry", 5, 0, good, 1, "videoEntry and stillImageSetEntry dynamic cast failed\n"},
        {"no effects", 0, 0, R"({"look":{}})", 1, "effects cannot be found in JSON\n"},
        {"not JSON", 0, 0, "{effects", 1, "effects cannot be found in JSON\n"},
        {"null text", 0, 0, nullptr, 1, "effects cannot be found in JSON\n"},
        {"bad look", 0, 0, R"({"effects":{"warmth":{}}})", 1, "parseMetaData2 failed\n"},
        {"look", 0, 0, good, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(list->SetMetadataTransform(c.track, c.index, c.json), c.expected);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    auto* video = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(EntryAt(list.get(), 0, 0));
    video->LockImporterUserData();
    auto* data = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(video->ImporterUserData());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->getMetaData2(), nullptr);
    ASSERT_NE(data->getMetaData2()->getExposureFx(0), nullptr);
    EXPECT_EQ(data->getMetaData2()->getExposureFx(0)->amount.values[0], 0.25);
    video->UnlockImporterUserData();
}
