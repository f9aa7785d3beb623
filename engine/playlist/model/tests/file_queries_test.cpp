// The file queries over ranges of frames, the visualization assets and their
// release, the membership test and the template queries.
#include <climits>

#include "ClipFixtures.h"
#include "RandomTimeline.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

using namespace random_timeline;
using PL = SXMediaPlayerPlayList;
using GUID = SXMediaPlayerCrossPlatformGUID;
using Asset = SXMediaPlayerPlayListEntryVisualizationAsset;
using Files = std::vector<SXMediaPlayerPlayListFileOpenProperties>;

namespace {

// Keeps order and duplicates, so comparing the result also checks the order in which a query lists
// its files.
std::vector<GUID> GuidsOf(const Files& files) {
    std::vector<GUID> guids;
    for (const auto& f : files)
        guids.push_back(f.guid);
    return guids;
}

// Fixes all the arguments that these tests do not vary, leaving the track, the index and the
// record to fill.
SXMediaPlayerError::Type AssetOf(PL* list, unsigned int track, unsigned int index, Asset* asset) {
    return list->GetVisualizationAssetVisual(track, index, 64, 36, SXMediaPlayerEnums::ColorSpace{},
                                             SXMediaPlayerEnums::BitDepth{}, 1, false, asset);
}

using Model = std::vector<std::vector<ModelEntry>>;
using ModelSpans = std::vector<std::vector<ModelSpan>>;

// The entry current at `start` in the model's layout of a track.
size_t CurrentAt(const std::vector<ModelSpan>& spans, unsigned int start) {
    // Finds the last span that begins at or before start. With spans beginning at 0 and 100, start
    // 99 gives 0 and start 100 gives 1. A start past the end gives the last entry. Writing i + 1 <
    // size() rather than i < size() - 1 keeps an empty track from wrapping; it yields 0, so the
    // caller must make sure that an entry exists.
    size_t i = 0;
    while (i + 1 < spans.size() && spans[i + 1].start <= start)
        ++i;
    return i;
}

// What the open query lists for start .. end - 1 by the model: per track,
// from the entry current at the start, the videos whose actual spans meet
// the range.
std::vector<GUID> ModelOpen(PL* list, const Model& tracks, const ModelSpans& spans, unsigned int start,
                            unsigned long long end) {
    std::vector<GUID> expected;
    for (unsigned int t = 0; t < tracks.size(); ++t) {
        // The walk never goes back before the current entry, so an earlier clip that is still
        // dissolving out at the start is not listed.
        for (size_t i = CurrentAt(spans[t], start); i < spans[t].size(); ++i) {
            const ModelSpan& s = spans[t][i];
            // The actual span includes the frames shared in a dissolve, so a clip can be listed
            // before it becomes the current one. end is 64 bits wide, which lets callers pass
            // start + count without wrapping.
            if (s.actualStart >= end || s.actualStart + s.actualDuration < start)
                break;
            // Other kinds are passed over but do not end the walk. Model and playlist must hold
            // the same entries in the same order, because i indexes both.
            if (tracks[t][i].kind == Kind::Video)
                expected.push_back(EntryAt(list, t, static_cast<unsigned int>(i))->GetGUID());
        }
    }
    return expected;
}

// What the close query gives by the model: the videos that play wholly
// inside the range, from the first entry that begins at or after the start
// (the one current at the start only when it begins there) up to the first
// that does not end inside the range.
std::set<GUID> ModelClose(PL* list, const Model& tracks, const ModelSpans& spans, unsigned int start,
                          unsigned long long end) {
    std::set<GUID> expected;
    for (unsigned int t = 0; t < tracks.size(); ++t) {
        // The track must not be empty, as spans[t][i] is read right away.
        size_t i = CurrentAt(spans[t], start);
        // A clip already playing before the start is not wholly inside the range. The increment
        // may step past the last entry, and then the loop below does not run.
        if (spans[t][i].actualStart != start)
            ++i;
        for (; i < spans[t].size(); ++i) {
            const ModelSpan& s = spans[t][i];
            // The next entry may have begun before the start, through a dissolve. That ends the
            // walk for this track, even if later clips would fit in the range. The sum is made in
            // 64 bits so that it cannot wrap.
            if (s.actualStart < start || static_cast<unsigned long long>(s.actualStart) + s.actualDuration > end)
                break;
            if (tracks[t][i].kind == Kind::Video)
                expected.insert(EntryAt(list, t, static_cast<unsigned int>(i))->GetGUID());
        }
    }
    return expected;
}

}  // namespace

TEST(FileQueries, RangesOverTwoClips) {
    auto list = MakePlayList();
    VisualPtr a = Video(100), b = Video(100), colour = Colour(50);
    // With no transitions the layout is plain: a covers frames 0 to 99, b 100 to 199 and the
    // colour 200 to 249.
    Append(list.get(), 0, {a.get(), b.get(), colour.get()});
    const GUID ga = EntryAt(list.get(), 0, 0)->GetGUID(), gb = EntryAt(list.get(), 0, 1)->GetGUID();
    std::set<GUID> closing;
    Files files;
    ASSERT_EQ(list->GetFileClosePropertiesVisual(100, 100, &closing), 0u);
    // Frames 100 to 199 are exactly b, so a clip that fills the whole range counts as closing.
    EXPECT_EQ(closing, std::set<GUID>{gb});
    // a ends at 100, inside the range, but b ends at 200, beyond 150. The set still held b from
    // the query before, so the result also shows that old contents are replaced.
    ASSERT_EQ(list->GetFileClosePropertiesVisual(0, 150, &closing), 0u);
    EXPECT_EQ(closing, std::set<GUID>{ga});
    // "To the end": the end saturates instead of wrapping below the start.
    ASSERT_EQ(list->GetFileClosePropertiesVisual(100, UINT_MAX, &closing), 0u);
    // In 32 bits, 100 + UINT_MAX would wrap to 99 and leave an empty range. The colour also ends
    // inside this range but has no file to close.
    EXPECT_EQ(closing, std::set<GUID>{gb});
    // Frames 90 to 109 take in the end of a and the start of b, and the files come in track order.
    ASSERT_EQ(list->GetFileOpenPropertiesVisual(90, 20, &files), 0u);
    EXPECT_EQ(GuidsOf(files), (std::vector<GUID>{ga, gb}));
    EXPECT_EQ(files[0].fileName, "clip.mov");
    ASSERT_EQ(list->GetFileOpenPropertiesVisual(210, UINT_MAX, &files), 0u);
    EXPECT_TRUE(files.empty());  // only the colour
    // A null output pointer is refused with 2.
    EXPECT_EQ(list->GetFileOpenPropertiesVisual(0, 1, nullptr), 2u);

    // A second track that ends before the start fails the whole query.
    VisualPtr shortClip = Video(20);
    Append(list.get(), 1, {shortClip.get()});
    // The query above left files empty. A record is put in so that the emptiness check below
    // proves that the failing query clears its output. closing needs no such step, as it still
    // holds b.
    files.push_back(files.empty() ? SXMediaPlayerPlayListFileOpenProperties("x", 0, ga) : files[0]);
    EXPECT_EQ(list->GetFileOpenPropertiesVisual(90, 20, &files), 2u);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(list->GetFileClosePropertiesVisual(90, 20, &closing), 2u);
    EXPECT_TRUE(closing.empty());

    // Audible twins: file-based audio only.
    AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("a.wav", 48000, 1, 30, 60));
    AudiblePtr quiet = Silence(60);
    ASSERT_EQ(list->SetPlayListEntryAudible(sound.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryAudible(quiet.get(), 0, 1, true, nullptr), 0u);
    // Both sounds lie in the range, but silence has no file, so one record comes back.
    ASSERT_EQ(list->GetFileOpenPropertiesAudible(0, 120, &files), 0u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].fileName, "a.wav");
    // The sound runs over frames 0 to 59 and ends exactly at the end of the range, which still
    // counts as inside.
    ASSERT_EQ(list->GetFileClosePropertiesAudible(0, 60, &closing), 0u);
    EXPECT_EQ(closing.size(), 1u);
    // Starting one frame later, the sound has already begun and does not close here. The silence
    // fits in the range but has no file.
    ASSERT_EQ(list->GetFileClosePropertiesAudible(1, 119, &closing), 0u);
    EXPECT_TRUE(closing.empty());
}

// Two random tracks: the files listed for a range are exactly those of the
// video entries from the one current at the start whose actual spans meet
// the range, as the timeline model lays them out.
TEST(FileQueries, RandomTimelinesListTheFilesOfTheRange) {
    // The fixed seed makes each run build the same timeline, so a failing range can be repeated.
    Generator g(7);
    auto list = MakePlayList(kRate, kScale);
    Model tracks(2);
    for (unsigned int t = 0; t < 2; ++t)
        for (unsigned int i = 0; i < 120; ++i) {
            tracks[t].push_back(g.Entry(true));
            VisualPtr e = Make(tracks[t].back());
            ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, i, false, nullptr), 0u);
        }
    // All entries are placed first, then both tracks are parsed in one go. This must come before
    // the queries, which rely on the layout.
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    ModelSpans spans;
    // The start has to lie within both tracks, because a track that ends before it makes the whole
    // query return 2. Starts are therefore drawn below the shorter length.
    unsigned int shortest = UINT_MAX;
    for (auto& track : tracks) {
        unsigned int length = 0;
        spans.push_back(ModelLayout(track, &length));
        shortest = std::min(shortest, length);
    }
    for (int round = 0; round < 200; ++round) {
        const unsigned int start = g.Uniform(0, shortest - 1), count = g.Uniform(1, 400);
        const std::vector<GUID> expected =
            ModelOpen(list.get(), tracks, spans, start, static_cast<unsigned long long>(start) + count);
        Files files;
        ASSERT_EQ(list->GetFileOpenPropertiesVisual(start, count, &files), 0u);
        // The vectors must agree in order as well: all of track 0's files, then those of track 1.
        ASSERT_EQ(GuidsOf(files), expected) << start << " + " << count;
    }
}

// Clips that ffmpeg made, trimmed and joined by dissolves on two tracks:
// the open and close queries list exactly the files of the entries that the
// timeline model puts in each range.
TEST(FileQueries, FfmpegClipsOnTwoTracks) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    kavro::testing::TempDir dir;
    const std::string paths[] = {MakeClip(dir, "a.mp4", "64x36", 24), MakeClip(dir, "b.mov", "64x36", 36),
                                 MakeClip(dir, "c.mp4", "64x36", 30)};
    // MakeClip reports failure by an empty path, so the test stops here rather than at a later,
    // less clear check.
    for (const std::string& path : paths)
        ASSERT_FALSE(path.empty());
    // Each model entry with the clip it is made from (-1: a solid colour).
    struct Placed {
        int clip;
        ModelEntry model;
    };
    // in and out are frame indexes with out exclusive, so 4 to 30 plays 26 frames. transition is a
    // length in frames, and -1 means none.
    const auto video = [](unsigned int frames, unsigned int in, unsigned int out, int transition) {
        ModelEntry m{};
        m.kind = Kind::Video;
        m.frames = m.total = frames;
        m.in = in;
        m.out = out;
        m.transition = transition;
        return m;
    };
    ModelEntry colour{};
    colour.kind = Kind::Colour;
    colour.frames = colour.total = colour.out = 10;
    // Track 0 plays 24 + 26 + 10 + 30 + 17 = 107 frames, less 6 + 9 shared in dissolves, which
    // leaves 92. The files repeat within and across tracks, so entries have to be told apart by
    // GUID, not by path.
    const std::vector<std::vector<Placed>> placed = {
        {{0, video(24, 0, 24, 6)},
         {1, video(36, 4, 30, -1)},
         {-1, colour},
         {2, video(30, 0, 30, 9)},
         {0, video(24, 3, 20, -1)}},
        {{2, video(30, 0, 30, -1)}, {0, video(24, 2, 24, 4)}, {1, video(36, 0, 36, 11)}, {1, video(36, 10, 36, -1)}},
    };
    auto list = MakePlayList(1, 30);
    Model tracks(placed.size());
    ModelSpans spans;
    unsigned int shortest = UINT_MAX;
    for (unsigned int t = 0; t < placed.size(); ++t) {
        for (const Placed& p : placed[t]) {
            const ModelEntry& m = p.model;
            // Both branches hand over a raw pointer that e then owns. The video is created from
            // its path alone, without a frame count or rate from the test.
            VisualPtr e(p.clip < 0 ? Colour(m.total).release()
                                   : SXMediaPlayerPlayListEntryVisualVideo::Create(paths[p.clip]));
            ASSERT_TRUE(e);
            // Trim points are set only where they differ from the full clip, so untrimmed entries
            // keep the values they were created with.
            if (m.in > 0) {
                ASSERT_EQ(e->SetFrameIndexPointIn(m.in), 0u);
            }
            if (m.out < m.total) {
                ASSERT_EQ(e->SetFrameIndexPointOut(m.out), 0u);
            }
            // For a count of 9 the dissolve lasts 9.4 / 30 seconds. Without the added fraction,
            // the floating-point product could land just below 9.
            if (m.transition >= 0) {
                // Less than half a frame over the count, which rounds back to it.
                ASSERT_EQ(e->SetTransition(Dissolve((m.transition + 0.4) / 30).get()), 0u);
            }
            Append(list.get(), t, {e.get()});
            tracks[t].push_back(m);
        }
        unsigned int length = 0;
        spans.push_back(ModelLayout(tracks[t], &length));
        shortest = std::min(shortest, length);
        // The playlist lays the clips out as the model does.
        const std::vector<Span> laidOut = Spans(list.get(), t);
        // The layout is checked before any query, so a disagreement about positions shows up here
        // and not as a puzzling difference between file lists.
        ASSERT_EQ(laidOut.size(), spans[t].size());
        for (size_t i = 0; i < laidOut.size(); ++i) {
            const ModelSpan& s = spans[t][i];
            ASSERT_EQ(laidOut[i], (Span{s.start, s.duration, s.actualStart, s.actualDuration})) << t << ":" << i;
        }
    }
    // Maps each placed video to the path it came from. Colours have no file and are left out.
    std::map<GUID, std::string> fileOf;
    for (unsigned int t = 0; t < placed.size(); ++t)
        for (unsigned int i = 0; i < placed[t].size(); ++i)
            if (placed[t][i].clip >= 0)
                fileOf[EntryAt(list.get(), t, i)->GetGUID()] = paths[placed[t][i].clip];
    size_t opened = 0, closed = 0;  // the model's lists are not trivially empty
    for (unsigned int start = 0; start < shortest; ++start) {
        // The counts go from a single frame, through ranges that cross one or more joins, to
        // "everything from here on".
        for (unsigned int count : {1u, 4u, 13u, 40u, UINT_MAX}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            // The model's end is added in 64 bits and then capped at UINT_MAX, to match the
            // saturating end of the query.
            const unsigned long long end =
                std::min<unsigned long long>(static_cast<unsigned long long>(start) + count, UINT_MAX);
            Files files;
            ASSERT_EQ(list->GetFileOpenPropertiesVisual(start, count, &files), 0u);
            ASSERT_EQ(GuidsOf(files), ModelOpen(list.get(), tracks, spans, start, end));
            for (const auto& f : files) {
                // A GUID that is not in the map yields an empty path here, so a wrongly listed
                // entry fails the comparison.
                EXPECT_EQ(f.fileName, fileOf[f.guid]);
                EXPECT_NE(f.codecFourCC, 0u);
            }
            std::set<GUID> closing;
            ASSERT_EQ(list->GetFileClosePropertiesVisual(start, count, &closing), 0u);
            ASSERT_EQ(closing, ModelClose(list.get(), tracks, spans, start, end));
            // Counts the ranges that list at least three files to open, and on the next line those
            // with at least two to close. The checks after the loops demand more than 50 of each.
            opened += files.size() > 2;
            closed += closing.size() > 1;
        }
    }
    EXPECT_GT(opened, 50u);
    EXPECT_GT(closed, 50u);
}

TEST(FileQueries, AssetsAndTheirRelease) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr a = Video(100, 1001, 30000), b = Video(100, 1001, 30000), c = Video(100, 1001, 30000);
    a->SetTransition(Dissolve(1.0).get());
    Append(list.get(), 0, {a.get(), b.get(), c.get()});
    Asset asset;
    ASSERT_EQ(AssetOf(list.get(), 0, 1, &asset), 0u);
    // 30000 / 1001 is 29.97, and the record holds just the whole part, 29.
    EXPECT_EQ(asset.playRate, 29.0f);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionMiddle);
    // The pointer is compared with the list's own entry, not with a, which is the caller's object.
    EXPECT_EQ(asset.previousEntry, EntryAt(list.get(), 0, 0));
    EXPECT_TRUE(asset.hasTransitionFromPrevious);
    // The one-second dissolve is 30 frames and is split evenly at the join. Each clip gives up 15
    // of its 100 frames, which leaves 85, and the share is 15 of those 85.
    EXPECT_DOUBLE_EQ(asset.transitionShareOfPrevious, 15.0 / 85);
    EXPECT_DOUBLE_EQ(asset.transitionShareOfThis, 15.0 / 85);
    EXPECT_EQ(asset.duration, 85u);
    EXPECT_EQ(list->ReleaseVisualizationAsset(&asset), 0u);
    EXPECT_EQ(asset.entry, nullptr);
    ASSERT_EQ(AssetOf(list.get(), 0, 0, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionFirst);
    EXPECT_EQ(asset.previousEntry, nullptr);
    ASSERT_EQ(AssetOf(list.get(), 0, 2, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionLast);
    // A transition belongs to the entry it leads out of. b has none, so c reports none from its
    // predecessor, although a has one.
    EXPECT_FALSE(asset.hasTransitionFromPrevious);
    // Index 3 is one past the last entry and track 4 does not exist. Both give the same error.
    EXPECT_EQ(AssetOf(list.get(), 0, 3, &asset), 2u);
    EXPECT_EQ(AssetOf(list.get(), 4, 0, &asset), 2u);

    // A record that outlives its entry is released without touching it.
    ASSERT_EQ(AssetOf(list.get(), 0, 2, &asset), 0u);
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 2, true), 0u);
    // The record was filled before the entry was removed, and releasing it must still succeed and
    // reset its pointer.
    EXPECT_EQ(list->ReleaseVisualizationAsset(&asset), 0u);
    EXPECT_EQ(asset.entry, nullptr);

    // The only entry of a track; an attached clip audio's mute flag.
    VisualPtr picture = Video(60, 1001, 30000);
    AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("a.wav", 48000, 1001, 30000, 60));
    sound->SetMuted(true);
    // These receive the entries that the list holds. They are used below as addresses to compare
    // and are not freed here.
    Visual* placedPicture = nullptr;
    SXMediaPlayerPlayListEntryAudible* placedSound = nullptr;
    // The numbers are visual track 1, audible track 0 and frame 0. The call also attaches the two,
    // as the record below shows without any separate attach call.
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(picture.get(), sound.get(), 1, 0, 0,
                                                                         &placedPicture, &placedSound),
              0u);
    ASSERT_EQ(AssetOf(list.get(), 1, 0, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionOnly);
    EXPECT_TRUE(asset.hasAttachedClipAudio);
    EXPECT_TRUE(asset.attachedClipAudioMuted);
    EXPECT_FALSE(asset.speedIsNotConstantUnity);
    // A retimed picture: its sound's mute flag is not what counts.
    VisualPtr fast = Video(121, 1001, 30000);
    ASSERT_EQ(fast->SetSpeed(2.0), 0u);
    unsigned int fastFrames = 0;
    // 121 frames at double speed come to 60.5, so the length is asked for instead of assumed. The
    // sound is then made exactly as long as the picture plays.
    ASSERT_EQ(fast->GetNumPlayableFrames(1001, 30000, &fastFrames), 0u);
    AudiblePtr fastSound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("b.wav", 48000, 1001, 30000, fastFrames));
    fastSound->SetMuted(true);
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(fast.get(), fastSound.get(), 2, 1, 0, nullptr,
                                                                         nullptr),
              0u);
    // The sound was muted above, yet the flag reads false for this picture because its speed is
    // not 1.
    Asset retimed;
    ASSERT_EQ(AssetOf(list.get(), 2, 0, &retimed), 0u);
    EXPECT_TRUE(retimed.hasAttachedClipAudio);
    EXPECT_TRUE(retimed.speedIsNotConstantUnity);
    EXPECT_FALSE(retimed.attachedClipAudioMuted);
    EXPECT_EQ(list->ReleaseVisualizationAsset(&retimed), 0u);
    // The audible query fills the same kind of record, and its entry must be the placed sound
    // itself.
    ASSERT_EQ(list->GetVisualizationAssetAudible(0, 0, 64, 36, SXMediaPlayerEnums::ColorSpace{},
                                                 SXMediaPlayerEnums::BitDepth{}, 1, false, &asset),
              0u);
    EXPECT_EQ(asset.entry, placedSound);
    EXPECT_EQ(asset.playRate, 29.0f);
    EXPECT_EQ(list->ReleaseVisualizationAsset(&asset), 0u);

    // Membership by address.
    EXPECT_TRUE(list->EntryExistsInTrack(PL::TRACK_TYPE_ALL, -1, placedPicture, true));
    EXPECT_FALSE(list->EntryExistsInTrack(PL::TRACK_TYPE_AUDIBLE, -1, placedPicture, true));
    EXPECT_TRUE(list->EntryExistsInTrack(PL::TRACK_TYPE_VISUAL, 1, placedPicture, true));
    EXPECT_FALSE(list->EntryExistsInTrack(PL::TRACK_TYPE_VISUAL, 0, placedPicture, true));
    EXPECT_FALSE(list->EntryExistsInTrack(PL::TRACK_TYPE_ALL, -2, placedPicture, true));
    EXPECT_FALSE(list->EntryExistsInTrack(PL::TRACK_TYPE_ALL, -1, picture.get(), true));  // a copy went in
}

TEST(FileQueries, PlayRateWithoutATimeBase) {
    auto list = MakePlayList(1, 25);
    VisualPtr a = Video(10, 1, 25);
    Append(list.get(), 0, {a.get()});
    Asset asset;
    ASSERT_EQ(AssetOf(list.get(), 0, 0, &asset), 0u);
    // 25 / 1 is already whole, so nothing is cut off, unlike 29.97 in the test above.
    EXPECT_EQ(asset.playRate, 25.0f);
}

TEST(FileQueries, TemplateQueries) {
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(10), c = Video(10), d = Video(10);
    Append(list.get(), 0, {a.get(), b.get()});
    Append(list.get(), 1, {c.get(), d.get()});
    // An ASSERT inside a lambda leaves just the lambda. A failed mark is reported, but the test
    // goes on.
    const auto mark = [&](unsigned int track, unsigned int index, SXMediaPlayerPlayListEntry::TemplateRestriction r) {
        ASSERT_EQ(EntryAt(list.get(), track, index)->SetTemplateRestriction(r), 0u);
    };
    mark(0, 1, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
    mark(1, 1, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
    unsigned int count = 0;
    ASSERT_EQ(list->GetNumberOfEntriesMarkedAsReplacementRequired(&count), 0u);
    EXPECT_EQ(count, 2u);
    // This 2 is the error code for a null pointer. It only happens to equal the count found above.
    EXPECT_EQ(list->GetNumberOfEntriesMarkedAsReplacementRequired(nullptr), 2u);
    // Entry 1 is marked in both tracks, and the one in track 1 is returned: the search meets the
    // higher track before track 0.
    EXPECT_EQ(list->GetFirstEntryMarkedAsReplacementRequired(), EntryAt(list.get(), 1, 1));
    EXPECT_TRUE(list->AllRequirementsSatisfiedForExportability());  // unlocked
    EXPECT_FALSE(list->IsPureTemplate(false));
    ASSERT_EQ(list->SetTemplateLockState(PL::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    // The same two marks now count, because the requirement applies to a locked playlist.
    EXPECT_FALSE(list->AllRequirementsSatisfiedForExportability());
    EXPECT_FALSE(list->IsPureTemplate(true));  // "None" in track 0
    // Each entry gets this mark, including those that had none. No replacement is then
    // outstanding, and both forms of the pure template test hold.
    for (unsigned int t = 0; t < 2; ++t)
        for (unsigned int i = 0; i < 2; ++i)
            mark(t, i, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementInvalid);
    EXPECT_TRUE(list->AllRequirementsSatisfiedForExportability());
    EXPECT_EQ(list->GetFirstEntryMarkedAsReplacementRequired(), nullptr);
    EXPECT_TRUE(list->IsPureTemplate(true));
    EXPECT_TRUE(list->IsPureTemplate(false));
    // One optional entry in track 1 tells the two forms apart: true looks at track 0 alone, false
    // looks at every track.
    mark(1, 0, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional);
    EXPECT_TRUE(list->IsPureTemplate(true));
    EXPECT_FALSE(list->IsPureTemplate(false));

    auto empty = MakePlayList();
    ASSERT_EQ(empty->SetTemplateLockState(PL::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_FALSE(empty->IsPureTemplate(true));  // no track 0
    // With no tracks there is no entry that could break the rule, so the check over all tracks
    // holds.
    EXPECT_TRUE(empty->IsPureTemplate(false));
}
