// The file queries over ranges of frames, the visualization assets and their
// release, the membership test and the template queries.
#include <climits>

#include "RandomTimeline.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

using namespace random_timeline;
using PL = SXMediaPlayerPlayList;
using GUID = SXMediaPlayerCrossPlatformGUID;
using Asset = SXMediaPlayerPlayListEntryVisualizationAsset;
using Files = std::vector<SXMediaPlayerPlayListFileOpenProperties>;

namespace {

std::vector<GUID> GuidsOf(const Files& files) {
    std::vector<GUID> guids;
    for (const auto& f : files)
        guids.push_back(f.guid);
    return guids;
}

SXMediaPlayerError::Type AssetOf(PL* list, unsigned int track, unsigned int index, Asset* asset) {
    return list->GetVisualizationAssetVisual(track, index, 64, 36, SXMediaPlayerEnums::ColorSpace{},
                                             SXMediaPlayerEnums::BitDepth{}, 1, false, asset);
}

}  // namespace

TEST(FileQueries, RangesOverTwoClips) {
    auto list = MakePlayList();
    VisualPtr a = Video(100), b = Video(100), colour = Colour(50);
    Append(list.get(), 0, {a.get(), b.get(), colour.get()});
    const GUID ga = EntryAt(list.get(), 0, 0)->GetGUID(), gb = EntryAt(list.get(), 0, 1)->GetGUID();
    std::set<GUID> closing;
    Files files;
    ASSERT_EQ(list->GetFileClosePropertiesVisual(100, 100, &closing), 0u);
    EXPECT_EQ(closing, std::set<GUID>{gb});
    ASSERT_EQ(list->GetFileClosePropertiesVisual(0, 150, &closing), 0u);
    EXPECT_EQ(closing, std::set<GUID>{ga});
    // "To the end": the end saturates instead of wrapping below the start.
    ASSERT_EQ(list->GetFileClosePropertiesVisual(100, UINT_MAX, &closing), 0u);
    EXPECT_EQ(closing, std::set<GUID>{gb});
    ASSERT_EQ(list->GetFileOpenPropertiesVisual(90, 20, &files), 0u);
    EXPECT_EQ(GuidsOf(files), (std::vector<GUID>{ga, gb}));
    EXPECT_EQ(files[0].fileName, "clip.mov");
    ASSERT_EQ(list->GetFileOpenPropertiesVisual(210, UINT_MAX, &files), 0u);
    EXPECT_TRUE(files.empty());  // only the colour
    EXPECT_EQ(list->GetFileOpenPropertiesVisual(0, 1, nullptr), 2u);

    // A second track that ends before the start fails the whole query.
    VisualPtr shortClip = Video(20);
    Append(list.get(), 1, {shortClip.get()});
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
    ASSERT_EQ(list->GetFileOpenPropertiesAudible(0, 120, &files), 0u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].fileName, "a.wav");
    ASSERT_EQ(list->GetFileClosePropertiesAudible(0, 60, &closing), 0u);
    EXPECT_EQ(closing.size(), 1u);
    ASSERT_EQ(list->GetFileClosePropertiesAudible(1, 119, &closing), 0u);
    EXPECT_TRUE(closing.empty());
}

// Two random tracks: the files listed for a range are exactly those of the
// video entries from the one current at the start whose actual spans meet
// the range, as the timeline model lays them out.
TEST(FileQueries, RandomTimelinesListTheFilesOfTheRange) {
    Generator g(7);
    auto list = MakePlayList(kRate, kScale);
    std::vector<std::vector<ModelEntry>> tracks(2);
    for (unsigned int t = 0; t < 2; ++t)
        for (unsigned int i = 0; i < 120; ++i) {
            tracks[t].push_back(g.Entry(true));
            VisualPtr e = Make(tracks[t].back());
            ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, i, false, nullptr), 0u);
        }
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    std::vector<std::vector<ModelSpan>> spans;
    unsigned int shortest = UINT_MAX;
    for (auto& track : tracks) {
        unsigned int length = 0;
        spans.push_back(ModelLayout(track, &length));
        shortest = std::min(shortest, length);
    }
    for (int round = 0; round < 200; ++round) {
        const unsigned int start = g.Uniform(0, shortest - 1), count = g.Uniform(1, 400);
        const unsigned long long end = static_cast<unsigned long long>(start) + count;
        std::vector<GUID> expected;
        for (unsigned int t = 0; t < 2; ++t) {
            size_t i = 0;
            while (i + 1 < spans[t].size() && spans[t][i + 1].start <= start)
                ++i;
            for (; i < spans[t].size(); ++i) {
                const ModelSpan& s = spans[t][i];
                if (s.actualStart >= end || s.actualStart + s.actualDuration < start)
                    break;
                if (tracks[t][i].kind == Kind::Video)
                    expected.push_back(EntryAt(list.get(), t, static_cast<unsigned int>(i))->GetGUID());
            }
        }
        Files files;
        ASSERT_EQ(list->GetFileOpenPropertiesVisual(start, count, &files), 0u);
        ASSERT_EQ(GuidsOf(files), expected) << start << " + " << count;
    }
}

TEST(FileQueries, AssetsAndTheirRelease) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr a = Video(100, 1001, 30000), b = Video(100, 1001, 30000), c = Video(100, 1001, 30000);
    a->SetTransition(Dissolve(1.0).get());
    Append(list.get(), 0, {a.get(), b.get(), c.get()});
    Asset asset;
    ASSERT_EQ(AssetOf(list.get(), 0, 1, &asset), 0u);
    EXPECT_EQ(asset.playRate, 29.0f);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionMiddle);
    EXPECT_EQ(asset.previousEntry, EntryAt(list.get(), 0, 0));
    EXPECT_TRUE(asset.hasTransitionFromPrevious);
    EXPECT_DOUBLE_EQ(asset.transitionShareOfPrevious, 15.0 / 86);
    EXPECT_DOUBLE_EQ(asset.transitionShareOfThis, 14.0 / 85);
    EXPECT_EQ(asset.duration, 85u);
    EXPECT_EQ(list->ReleaseVisualizationAsset(&asset), 0u);
    EXPECT_EQ(asset.entry, nullptr);
    ASSERT_EQ(AssetOf(list.get(), 0, 0, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionFirst);
    EXPECT_EQ(asset.previousEntry, nullptr);
    ASSERT_EQ(AssetOf(list.get(), 0, 2, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionLast);
    EXPECT_FALSE(asset.hasTransitionFromPrevious);
    EXPECT_EQ(AssetOf(list.get(), 0, 3, &asset), 2u);
    EXPECT_EQ(AssetOf(list.get(), 4, 0, &asset), 2u);

    // A record that outlives its entry is released without touching it.
    ASSERT_EQ(AssetOf(list.get(), 0, 2, &asset), 0u);
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 2, true), 0u);
    EXPECT_EQ(list->ReleaseVisualizationAsset(&asset), 0u);
    EXPECT_EQ(asset.entry, nullptr);

    // The only entry of a track; an attached clip audio's mute flag.
    VisualPtr picture = Video(60, 1001, 30000);
    AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("a.wav", 48000, 1001, 30000, 60));
    sound->SetMuted(true);
    Visual* placedPicture = nullptr;
    SXMediaPlayerPlayListEntryAudible* placedSound = nullptr;
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(picture.get(), sound.get(), 1, 0, 0,
                                                                         &placedPicture, &placedSound),
              0u);
    ASSERT_EQ(AssetOf(list.get(), 1, 0, &asset), 0u);
    EXPECT_EQ(asset.trackPosition, Asset::TrackPositionOnly);
    EXPECT_TRUE(asset.hasAttachedClipAudio);
    EXPECT_TRUE(asset.attachedClipAudioMuted);
    EXPECT_FALSE(asset.speedIsNotConstantUnity);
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
    EXPECT_EQ(asset.playRate, 25.0f);
}

TEST(FileQueries, TemplateQueries) {
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(10), c = Video(10), d = Video(10);
    Append(list.get(), 0, {a.get(), b.get()});
    Append(list.get(), 1, {c.get(), d.get()});
    const auto mark = [&](unsigned int track, unsigned int index, SXMediaPlayerPlayListEntry::TemplateRestriction r) {
        ASSERT_EQ(EntryAt(list.get(), track, index)->SetTemplateRestriction(r), 0u);
    };
    mark(0, 1, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
    mark(1, 1, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
    unsigned int count = 0;
    ASSERT_EQ(list->GetNumberOfEntriesMarkedAsReplacementRequired(&count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list->GetNumberOfEntriesMarkedAsReplacementRequired(nullptr), 2u);
    EXPECT_EQ(list->GetFirstEntryMarkedAsReplacementRequired(), EntryAt(list.get(), 1, 1));
    EXPECT_TRUE(list->AllRequirementsSatisfiedForExportability());  // unlocked
    EXPECT_FALSE(list->IsPureTemplate(false));
    ASSERT_EQ(list->SetTemplateLockState(PL::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_FALSE(list->AllRequirementsSatisfiedForExportability());
    EXPECT_FALSE(list->IsPureTemplate(true));  // "None" in track 0
    for (unsigned int t = 0; t < 2; ++t)
        for (unsigned int i = 0; i < 2; ++i)
            mark(t, i, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementInvalid);
    EXPECT_TRUE(list->AllRequirementsSatisfiedForExportability());
    EXPECT_EQ(list->GetFirstEntryMarkedAsReplacementRequired(), nullptr);
    EXPECT_TRUE(list->IsPureTemplate(true));
    EXPECT_TRUE(list->IsPureTemplate(false));
    mark(1, 0, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional);
    EXPECT_TRUE(list->IsPureTemplate(true));
    EXPECT_FALSE(list->IsPureTemplate(false));

    auto empty = MakePlayList();
    ASSERT_EQ(empty->SetTemplateLockState(PL::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_FALSE(empty->IsPureTemplate(true));  // no track 0
    EXPECT_TRUE(empty->IsPureTemplate(false));
}
