// The audible side: silences laid out and cut by the audible rule, silence
// placeholders, pairs of a picture and its sound, and the totals.
#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

// In the shape strings S is a laid silence, P a silence placeholder, and the number a length in
// frames. Laying an entry at a frame index overwrites what lies there: 20 frames put at 30 into a
// silence of 100 leave 30 before and 50 after, and the track keeps its length of 100.
TEST(AudibleTracks, InsertAndCutByTheAudibleRule) {
    auto list = MakePlayList();
    AudiblePtr whole = Silence(100), inner = Silence(20), late = Silence(10, 1, 30, false);
    // Receives the playlist's own entry. The local pointers go on owning what was passed in, so
    // the adopted time base has to be read from this one and not from late.
    Audible* placed = nullptr;
    ASSERT_EQ(list->SetPlayListEntryAudible(whole.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryAudibleAtPlayListFrameIndex(inner.get(), 0, 30, true, true, true, true, nullptr),
              0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 S20 S50");
    // An entry without a video time base takes the playlist's.
    ASSERT_EQ(list->SetPlayListEntryAudibleAtPlayListFrameIndex(late.get(), 0, 130, true, true, true, true, &placed),
              0u);
    unsigned int rate = 0, scale = 0;
    placed->GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(scale, 30u);
    // The track ended at 100 and the entry was laid at 130, so a placeholder of 30 frames fills
    // the gap. The end is then 130 + 10 = 140.
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 S20 S50 P30 S10");
    unsigned int total = 0;
    list->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 140u);  // a long audible track lengthens the playlist

    // Unlike a plain removal this keeps the later entries in place, as a placeholder of the same
    // 20 frames takes over position 1.
    EXPECT_EQ(list->RemovePlayListEntryAudibleAndReplaceWithSilence(0, 1, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 P20 S50 P30 S10");
    bool owned = false;
    EXPECT_EQ(list->AudibleRegionIsSystemOwned(0, 30, 20, &owned), 0u);
    EXPECT_TRUE(owned);
    // A placeholder between two real entries holds their distance and must survive defragmenting.
    // Once the last silence is removed below, the placeholder before it separates nothing and is
    // gone after the next pass.
    EXPECT_EQ(list->DefragmentAudibleTrack(0, true, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 P20 S50 P30 S10");
    EXPECT_EQ(list->RemovePlayListEntryAudible(0, 4, true), 0u);
    EXPECT_EQ(list->DefragmentAudibleTrack(0, true, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 P20 S50");

    unsigned int index = 0;
    // The entries start at 0, 30 and 50, so frame 55 falls into the third one.
    EXPECT_EQ(list->GetEntryIndexAudible(0, 55, &index, true), 0u);
    EXPECT_EQ(index, 2u);
    // The entry pointers are looked up and compared while the map lock is held, so the track
    // cannot change between the two calls.
    list->LockAudibleTracksMapLock();
    EXPECT_EQ(list->FindAudibleEntry(0, 55), list->GetPlayListEntryAudible(0, 2));
    list->UnlockAudibleTracksMapLock();
    unsigned int track = 9;
    EXPECT_EQ(list->GetTrackAndEntryIndicesFromInternalEntryAddress(AudibleAt(list.get(), 0, 2), &track, &index, true),
              0u);
    EXPECT_EQ(index, 2u);
}

TEST(AudibleTracks, AudibleTransitionsOverlap) {
    auto list = MakePlayList();
    AudiblePtr a = Silence(60), b = Silence(60);
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    dissolve.SetDurationSeconds(1.0);
    ASSERT_EQ(list->SetPlayListEntryAudible(a.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryAudible(b.get(), 0, 1, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryTransitionAudible(AudibleAt(list.get(), 0, 0), &dissolve, ""), 0u);
    unsigned int start = 0, length = 0;
    EXPECT_EQ(list->GetTransitionAudibleProperties(0, 0, &start, &length, true), 0u);
    // One second is 30 frames here. The dissolve takes the last 30 of the first entry's 60 frames,
    // so it starts at 60 - 30 = 30.
    EXPECT_EQ(start, 30u);
    EXPECT_EQ(length, 30u);
    // The first entry has a successor to dissolve into, so its transition does not count as
    // dangling and stays.
    EXPECT_EQ(list->DeleteDanglingTransitions(), 0u);
    EXPECT_TRUE(AudibleAt(list.get(), 0, 0)->HasTransition());
}

TEST(AudibleTracks, PairsOfPictureAndSound) {
    auto list = MakePlayList();
    VisualPtr picture = Video(60), longer = Video(61);
    AudiblePtr sound = Silence(60);
    // A pair must have equal lengths, and 61 frames against 60 are refused. So is a pair with one
    // side missing.
    EXPECT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(longer.get(), sound.get(), 0, 0, 0, nullptr,
                                                                         nullptr),
              2u);
    EXPECT_EQ(
        list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(nullptr, sound.get(), 0, 0, 0, nullptr, nullptr),
        2u);
    Visual* v = nullptr;
    Audible* a = nullptr;
    // Starting at frame 10 leaves a gap of 10 frames on both tracks, which is why the pair sits at
    // index 1 on each.
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(picture.get(), sound.get(), 0, 0, 10, &v, &a),
              0u);
    SXMediaPlayerPlayListEntry* partner = nullptr;
    EXPECT_EQ(list->GetAttachedPlayListEntry(v, &partner), 0u);
    EXPECT_EQ(partner, a);
    EXPECT_EQ(list->GetAttachedPlayListEntry(a, &partner), 0u);
    EXPECT_EQ(partner, v);
    // An entry has one partner at a time. Attaching again gives 5 even for the same two entries,
    // while null arguments give 2.
    EXPECT_EQ(list->AttachPlayListEntryVisualAndAudible(v, a), 5u);
    EXPECT_EQ(list->AttachPlayListEntryVisualAndAudible(nullptr, nullptr), 2u);
    EXPECT_EQ(list->AttachPlayListEntryVisualAndAudible(v, sound.get()), 5u);  // not the playlist's own

    // Detach and attach to another partner.
    ASSERT_EQ(list->DetachPlayListEntry(a), 0u);
    // Detaching the sound has cleared the link on the picture's side as well.
    EXPECT_EQ(list->GetAttachedPlayListEntry(v, &partner), 5u);
    // Attaching by hand does not ask for equal lengths or positions: the picture has 60 frames and
    // this placeholder 10.
    EXPECT_EQ(list->AttachPlayListEntryVisualAndAudible(v, AudibleAt(list.get(), 0, 0)), 0u);  // the gap's silence
    ASSERT_EQ(list->DetachPlayListEntry(v), 0u);
    ASSERT_EQ(list->AttachPlayListEntryVisualAndAudible(v, a), 0u);

    // Removing both leaves placeholders on both tracks.
    EXPECT_EQ(list->RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(0, 1), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "P10 P60");
    EXPECT_EQ(AudibleShape(list.get(), 0), "P10 P60");
    // Index 1 now holds a placeholder without a partner, so there is no pair to remove.
    EXPECT_EQ(list->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 5u);

    // Removing one closes both gaps; an overwritten picture leaves its sound
    // without a partner.
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(picture.get(), sound.get(), 0, 0, 70, &v, &a),
              0u);
    // The out pointers are overwritten here, so from now on v and a stand for the second pair, the
    // one at frame 130.
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(picture.get(), sound.get(), 0, 0, 130, &v, &a),
              0u);
    // Index 2 is the first pair, at frame 70. With it gone the second pair moves from 130 to 70 on
    // both tracks, and v and a stay usable.
    EXPECT_EQ(list->RemovePlayListEntryVisualAndAttachedAudible(0, 2), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "P10 P60 V60");
    EXPECT_EQ(AudibleShape(list.get(), 0), "P10 P60 S60");
    VisualPtr cover = Video(60);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(cover.get(), 0, 70, true, true, true, true, nullptr),
              0u);
    // The cover took the place of the picture at 70, so the link held by the surviving sound was
    // cleared too. Removing the sound together with its picture is then refused.
    EXPECT_EQ(list->GetAttachedPlayListEntry(a, &partner), 5u);
    EXPECT_EQ(list->RemovePlayListEntryAudibleAndAttachedVisual(0, 2), 5u);
}
