// The playlist object: initialisation, time base, background, play head,
// points, texts, track queries, requests and callbacks.
#include <cmath>

#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

namespace {

// Every call lands in the receiver's log; copies share the receiver.
struct Log {
    // One value per delivery in order of arrival, so the size also tells how many requests fired.
    std::vector<double> normalized;
    std::vector<unsigned int> frames;
    int changed = 0;
};

struct DoubleRequest : GlobalCallerCallType_double_Procedure {
    explicit DoubleRequest(Log* l) : log(l) {}
    void Call() override { log->normalized.push_back(arg0_); }
    bool Equivalent(GlobalCallerCallTypeBase* o) override {
        auto* d = dynamic_cast<DoubleRequest*>(o);
        // Identity is the shared Log, not the object's address, so a copy made by Duplicate still
        // matches the original when a removal looks for it. A null or differently typed request
        // fails the cast and does not match.
        return d && d->log == log;
    }
    DoubleRequest* Duplicate() override { return failCopy ? nullptr : new DoubleRequest(*this); }
    Log* log;
    // When set, Duplicate returns null, which stands in for a copy that cannot be made; the add
    // call then reports 5.
    bool failCopy = false;
};

struct FrameRequest : GlobalCallerCallType_uint32_t_Procedure {
    explicit FrameRequest(Log* l) : log(l) {}
    void Call() override { log->frames.push_back(arg0_); }
    bool Equivalent(GlobalCallerCallTypeBase* o) override {
        auto* d = dynamic_cast<FrameRequest*>(o);
        return d && d->log == log;
    }
    FrameRequest* Duplicate() override { return new FrameRequest(*this); }
    Log* log;
};

struct ChangedRequest : GlobalCallerCallTypeProcedure {
    explicit ChangedRequest(Log* l) : log(l) {}
    void Call() override { ++log->changed; }
    bool Equivalent(GlobalCallerCallTypeBase* o) override {
        auto* d = dynamic_cast<ChangedRequest*>(o);
        return d && d->log == log;
    }
    ChangedRequest* Duplicate() override { return new ChangedRequest(*this); }
    Log* log;
};

struct FileQuery : GlobalCallerCallType_FileNameQuery_Procedure {
    // The answer goes back through the pointer carried in the request, so replacement must point
    // to a live string when Call runs.
    void Call() override { *replacement = "/found/" + fileName; }
    // Never equivalent, not even to its own copy, so it cannot be found by comparison.
    bool Equivalent(GlobalCallerCallTypeBase*) override { return false; }
    FileQuery* Duplicate() override { return new FileQuery(*this); }
};

// A playlist of `frames` frames on visual track 0.
std::unique_ptr<TestPlayList> PlayListOf(unsigned int frames, unsigned int rate = 1, unsigned int scale = 30) {
    auto list = MakePlayList(rate, scale);
    VisualPtr v = Video(frames, rate, scale);
    Append(list.get(), 0, {v.get()});
    return list;
}

}  // namespace

TEST(PlayListCore, InitialisationAndClear) {
    TestPlayList list;
    ASSERT_TRUE(list.IsValid());
    unsigned int total = 99;
    EXPECT_EQ(list.GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 0u);
    // With zero playable frames even index 0 is out of range. The normalized play head has no such
    // dependency: 0.5 is accepted and kept, while its frame index reads 0.
    EXPECT_EQ(list.SetFrameIndexPointIn(0), 2u);
    EXPECT_EQ(list.SetNormalizedPlayHeadLocation(0.5, false), 0u);
    double head = 0;
    unsigned int frame = 7;
    list.GetNormalizedPlayHeadLocation(&head);
    list.GetFrameIndexPlayHeadLocation(&frame);
    EXPECT_EQ(head, 0.5);
    EXPECT_EQ(frame, 0u);

    EXPECT_EQ(PL::Init(&list, 0, 360, 1, 30, 48000, 1.0), 2u);
    EXPECT_EQ(PL::Init(nullptr, 640, 360, 1, 30, 48000, 1.0), 2u);
    // An audio rate of 0 passes, unlike the zero width and the null list above. This is the call
    // that fixes the time base at 1/30.
    EXPECT_EQ(PL::Init(&list, 640, 360, 1, 30, 0, 2.0), 0u);
    // A list that already has its time base answers 8 and keeps the old one, hence the scale of 30
    // below. Clear lifts this, which is why the last Init can switch to 1001/30000.
    EXPECT_EQ(PL::Init(&list, 640, 360, 1, 25, 48000, 1.0), 8u);
    unsigned int rate = 0, scale = 0;
    list.GetPlayRateAndScale(&rate, &scale);
    EXPECT_EQ(scale, 30u);

    VisualPtr v = Video(100);
    Append(&list, 0, {v.get()});
    double red = 1, alpha = 1;
    EXPECT_EQ(list.Clear(), 0u);
    // Components the caller does not want may be null. Alpha starts at 1 here so that reading 0
    // proves Clear reset it.
    list.GetBackgroundColor(&red, nullptr, nullptr, &alpha);
    EXPECT_EQ(alpha, 0.0);
    unsigned int tracks = 9;
    list.GetNumVisualTracks(&tracks);
    EXPECT_EQ(tracks, 0u);
    EXPECT_EQ(PL::Init(&list, 640, 360, 1001, 30000, 48000, 1.0), 0u);
}

TEST(PlayListCore, TimeBaseQueries) {
    TestPlayList unset;
    double fps = 0, ms = 0;
    unsigned int whole = 0;
    // Without a time base these would divide by zero.
    EXPECT_EQ(unset.GetPlayRate(&fps), 4u);
    EXPECT_EQ(unset.GetVideoFrameDurationMilliseconds(&ms), 4u);
    EXPECT_EQ(unset.GetVideoFrameDurationMilliseconds(&whole), 4u);
    EXPECT_EQ(unset.GetPlayListDurationSeconds(&ms), 4u);
    EXPECT_EQ(unset.GetPlayListDurationMilliseconds(&whole), 4u);

    auto list = PlayListOf(100, 1001, 30000);
    EXPECT_EQ(list->GetPlayRate(&fps), 0u);
    // The rate value is the length of a frame and the scale is the units per second, so frames per
    // second is scale / rate, about 29.97 here.
    EXPECT_DOUBLE_EQ(fps, 30000.0 / 1001);
    EXPECT_EQ(list->GetVideoFrameDurationMilliseconds(&whole), 0u);
    // The exact length is 33.37 ms; the integer overload truncates it.
    EXPECT_EQ(whole, 33u);
    EXPECT_EQ(list->GetPlayListDurationMilliseconds(&whole), 0u);
    // The integer duration is built from the truncated frame length: 100 * 33 = 3300, not the
    // exact 3336.67. The error grows with the number of frames, so use the seconds overload,
    // checked next, where precision matters.
    EXPECT_EQ(whole, 3300u);
    EXPECT_EQ(list->GetPlayListDurationSeconds(&ms), 0u);
    EXPECT_DOUBLE_EQ(ms, 100 * 1001 / 30000.0);
}

TEST(PlayListCore, BackgroundColour) {
    auto list = MakePlayList();
    EXPECT_EQ(list->SetBackgroundColor(0.2, 0.4, 0.6, 0.5), 0u);
    double c[4];
    list->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 0.2);
    EXPECT_EQ(c[2], 0.6);
    // The alpha passed in was 0.5; the background is kept opaque whatever valid alpha is given.
    EXPECT_EQ(c[3], 1.0);
    EXPECT_EQ(list->SetBackgroundColor(1.5, 0, 0, 1), 2u);
    EXPECT_EQ(list->SetBackgroundColor(0, -0.1, 0, 1), 2u);
    // NaN makes every ordered comparison false, so a test for "below 0 or above 1" alone would let
    // it through. The range check has to reject it explicitly or be written as "not within range".
    EXPECT_EQ(list->SetBackgroundColor(0, 0, NAN, 1), 2u);
    list->GetBackgroundColor(&c[0], nullptr, nullptr, nullptr);
    // The first rejected call had a red of 1.5, so reading 0.2 shows that a refused colour leaves
    // the stored one untouched.
    EXPECT_EQ(c[0], 0.2);
}

TEST(PlayListCore, PlayHeadAndNotifications) {
    auto list = PlayListOf(100);
    Log log, other;
    DoubleRequest d(&log);
    FrameRequest f(&log);
    ASSERT_EQ(list->AddNormalizedPlayHeadLocationNotificationRequest(&d), 0u);
    ASSERT_EQ(list->AddNormalizedPlayHeadLocationNotificationRequest(&d), 0u);
    ASSERT_EQ(list->AddFrameIndexPlayHeadLocationNotificationRequest(&f), 0u);
    DoubleRequest failing(&other);
    failing.failCopy = true;
    // The list stores a duplicate, so a null from Duplicate fails the add with 5, distinct from
    // the 2 for a null request.
    EXPECT_EQ(list->AddNormalizedPlayHeadLocationNotificationRequest(&failing), 5u);
    EXPECT_EQ(list->AddNormalizedPlayHeadLocationNotificationRequest(nullptr), 2u);

    struct Case {
        unsigned int frame;
        double normalized;
    };
    // An inner frame is placed a quarter of a frame past its start: (10 + 0.25) / 100 = 0.1025.
    // Truncating 10.25 then gives 10 again despite rounding noise. The two ends stay exactly 0 and
    // 1.
    for (Case c : {Case{10, 0.1025}, Case{100, 1.0}, Case{0, 0.0}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(list->SetFrameIndexPlayHeadLocation(c.frame, false), 0u);
        double n = -1;
        list->GetNormalizedPlayHeadLocation(&n);
        EXPECT_DOUBLE_EQ(n, c.normalized);
    }
    // All moves so far passed false for notification, so the receivers must have heard nothing.
    EXPECT_TRUE(log.normalized.empty());

    EXPECT_EQ(list->SetNormalizedPlayHeadLocation(0.5, true), 0u);
    ASSERT_EQ(log.normalized.size(), 2u);  // the request was added twice
    // Receivers get the position after it is aligned to a frame, not the 0.5 passed in: 0.5 * 100
    // is frame 50, and (50 + 0.25) / 100 = 0.5025.
    EXPECT_DOUBLE_EQ(log.normalized[0], 0.5025);
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.frames[0], 50u);
    EXPECT_EQ(list->SetNormalizedPlayHeadLocation(1.0000001, true), 2u);
    EXPECT_EQ(list->SetNormalizedPlayHeadLocation(NAN, true), 2u);
    EXPECT_EQ(list->SetNormalizedPlayHeadLocation(-0.1, true), 2u);

    // Removing once drops every equivalent copy.
    EXPECT_EQ(list->RemoveNormalizedPlayHeadLocationNotificationRequest(&d), 0u);
    EXPECT_EQ(list->PlayHeadLocationNotify(), 0u);
    // Still 2, since both copies of the request are gone; the frame request was not removed and
    // rises to 2.
    EXPECT_EQ(log.normalized.size(), 2u);
    EXPECT_EQ(log.frames.size(), 2u);

    std::string text;
    EXPECT_EQ(list->GetPlayHeadLocation(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, &text), 0u);
    // Frame 50 at 30 frames per second is one second and 20 frames.
    EXPECT_EQ(text, "00:00:01:20");
    EXPECT_EQ(list->GetPlayHeadLocation(SXMediaPlayerEnums::TEMPORALFORMAT_NONE, &text), 2u);
}

TEST(PlayListCore, PointsAndLiveArea) {
    auto list = PlayListOf(100);
    unsigned int frame = 0;
    EXPECT_EQ(list->GetFrameIndexPointOut(&frame), 0u);
    // The default out point is the total, one past the last frame. It cannot be set by index,
    // though: 100 is refused below and 99 is the highest accepted.
    EXPECT_EQ(frame, 100u);
    EXPECT_EQ(list->SetFrameIndexPointOut(100), 2u);
    EXPECT_EQ(list->SetFrameIndexPointOut(99), 0u);
    double out = 0;
    list->GetNormalizedPointOut(&out);
    // Points map to plain index / total, 99 / 100, without the quarter-frame shift used for the
    // play head.
    EXPECT_DOUBLE_EQ(out, 0.99);
    list->GetFrameIndexPointOut(&frame);
    EXPECT_EQ(frame, 99u);

    EXPECT_EQ(list->SetNormalizedPointIn(0.1), 0u);
    EXPECT_EQ(list->SetNormalizedPointOut(0.4), 0u);
    std::string text;
    EXPECT_EQ(list->GetTotalNumLiveAreaFrames(SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text), 0u);
    // From frame 10 to frame 40 is 30 frames, one second at this rate.
    EXPECT_EQ(text, "00:00:01:00");
    // An in point beyond the out point is accepted; the live area then counts as zero instead of
    // wrapping below zero in unsigned arithmetic.
    EXPECT_EQ(list->SetNormalizedPointIn(0.6), 0u);
    EXPECT_EQ(list->GetTotalNumLiveAreaFrames(SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text), 0u);
    EXPECT_EQ(text, "00:00:00:00");
    EXPECT_EQ(list->SetNormalizedPointIn(1.5), 2u);
    EXPECT_EQ(list->GetTotalNumPlayableFrames(SXMediaPlayerEnums::TEMPORALFORMAT_SECONDS, &text), 0u);
    // The points do not shorten the playable total: all 100 frames count, 3 seconds and 10 frames.
    // The seconds format still prints the frame field.
    EXPECT_EQ(text, "00:00:03:10");
}

// Every frame index of a 300-frame playlist reads back as itself: the
// normalized point times the total is snapped before it is truncated.
TEST(PlayListCore, FrameIndexPointsReadBackExactly) {
    auto list = PlayListOf(300);
    for (unsigned int f = 0; f < 300; ++f) {
        // From the second pass on, the in point briefly lies one frame past the old out point, so
        // the loop relies on the setters not enforcing their order.
        ASSERT_EQ(list->SetFrameIndexPointIn(f), 0u);
        ASSERT_EQ(list->SetFrameIndexPointOut(f), 0u);
        unsigned int in = 0, out = 0;
        list->GetFrameIndexPointIn(&in);
        list->GetFrameIndexPointOut(&out);
        // Doubles make truncation alone unreliable: 0.29 * 100, for instance, comes out just under
        // 29 and would read back as 28.
        ASSERT_EQ(in, f);
        ASSERT_EQ(out, f);
    }
}

TEST(PlayListCore, PropertiesChangedFlagAndTemplateLock) {
    auto list = MakePlayList();
    Log log;
    ChangedRequest r(&log);
    list->AddPlayListPropertiesChangedNotificationRequest(&r);
    list->SetPlayListPropertiesHaveChanged(true);
    list->SetPlayListPropertiesHaveChanged(true);
    // Only the change from false to true notifies; the second call finds the flag already set and
    // stays silent.
    EXPECT_EQ(log.changed, 1);
    list->ClearPlayListPropertiesHaveChanged();
    list->SetPlayListPropertiesHaveChanged(true);
    EXPECT_EQ(log.changed, 2);
    list->SetPlayListPropertiesHaveChanged(false);
    EXPECT_FALSE(list->PlayListPropertiesHaveChanged());

    EXPECT_EQ(list->SetTemplateLockState(PL::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_TRUE(list->IsTemplateLocked());
    // Locking raises the flag itself, and because the flag had been lowered first, this counts as
    // a new change.
    EXPECT_EQ(log.changed, 3);
    list->ClearPlayListPropertiesHaveChanged();
    // The value 2 ends the locked state but, unlike the locking call, neither raises the flag nor
    // notifies. The flag is cleared beforehand so that either effect would show.
    list->SetTemplateLockState(static_cast<PL::TemplateLockState>(2));
    EXPECT_EQ(log.changed, 3);
    EXPECT_FALSE(list->IsTemplateLocked());
    EXPECT_FALSE(list->PlayListPropertiesHaveChanged());
}

// A receiver that clears the flag from inside its notification leaves it
// cleared.
TEST(PlayListCore, ClearDuringNotification) {
    struct Clearing : GlobalCallerCallTypeProcedure {
        PL* list = nullptr;
        void Call() override { list->ClearPlayListPropertiesHaveChanged(); }
        bool Equivalent(GlobalCallerCallTypeBase*) override { return false; }
        Clearing* Duplicate() override { return new Clearing(*this); }
    } clearing;
    auto list = MakePlayList();
    // Must come before the add, because a duplicate takes the pointer as it is at that moment.
    clearing.list = list.get();
    list->AddPlayListPropertiesChangedNotificationRequest(&clearing);
    list->SetPlayListPropertiesHaveChanged(true);
    // Holds only if the setter stores true before it notifies; storing it afterwards would
    // overwrite the receiver's clear.
    EXPECT_FALSE(list->PlayListPropertiesHaveChanged());
}

TEST(PlayListCore, QueryCallbacks) {
    auto list = MakePlayList();
    std::string replacement;
    EXPECT_EQ(list->GetMissingFileNameViaCallback("a.mov", &replacement), 5u);
    // The null output is reported as 2 even though no callback is set, so the argument check comes
    // before the lookup that yields 5.
    EXPECT_EQ(list->GetMissingFileNameViaCallback("a.mov", nullptr), 2u);
    FileQuery q;
    EXPECT_EQ(list->SetFileNameQueryCallback(&q), 0u);
    EXPECT_EQ(list->GetMissingFileNameViaCallback("a.mov", &replacement), 0u);
    EXPECT_EQ(replacement, "/found/a.mov");
    EXPECT_EQ(list->ClearFileNameQueryCallback(), 0u);
    EXPECT_EQ(list->GetMissingFileNameViaCallback("a.mov", &replacement), 5u);
    std::string font, token;
    EXPECT_EQ(list->GetMissingFontPropertiesViaCallback("f.ttf", "", &font, &token), 5u);
}

TEST(PlayListCore, TrackCounts) {
    auto list = MakePlayList();
    unsigned int highest = 0, count = 0;
    EXPECT_EQ(list->GetHighestVisualTrackIndex(&highest), 5u);
    VisualPtr v = Video(40);
    Append(list.get(), 0, {v.get()});
    // Track indices may be sparse: this creates track 3 without creating 1 and 2, hence a highest
    // index of 3 but a count of 2.
    Append(list.get(), 3, {v.get(), v.get()});
    EXPECT_EQ(list->GetHighestVisualTrackIndex(&highest), 0u);
    EXPECT_EQ(highest, 3u);
    list->GetNumVisualTracks(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list->GetNumberOfEntriesInPlayListTrackVisual(3, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list->GetNumVisualTrackEntries(1, &count), 2u);

    std::vector<unsigned int> durations;
    EXPECT_EQ(list->GetVisualTrackEntriesPlayableFramesVector(3, &durations), 0u);
    EXPECT_EQ(durations, (std::vector<unsigned int>{40, 40}));
    // Track 1 is a gap below the highest index, so this query succeeds with an empty vector, while
    // the entry count above rejects the same track with 2. Index 4 lies past the highest track and
    // fails here too.
    EXPECT_EQ(list->GetVisualTrackEntriesPlayableFramesVector(1, &durations), 0u);
    EXPECT_TRUE(durations.empty());
    EXPECT_EQ(list->GetVisualTrackEntriesPlayableFramesVector(4, &durations), 2u);

    unsigned int frames = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&frames), 0u);
    // The longest track decides: track 0 has 40 frames, track 3 has 40 + 40.
    EXPECT_EQ(frames, 80u);
    EXPECT_EQ(list->GetTotalNumPlayableNontrivialVideoFrames(&frames), 0u);
    EXPECT_EQ(frames, 80u);
    EXPECT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &frames, true), 0u);
    EXPECT_EQ(frames, 40u);

    // Trimmed entries still report their untrimmed length; placeholders do not count.
    VisualPtr longer = Video(90);
    longer->SetNormalizedPointOut(0.5);
    Append(list.get(), 0, {longer.get()});
    // Track 0 ends at frame 85, 40 plus the 45 left of the trimmed clip, so inserting at 200 makes
    // the list fill the gap with a placeholder at index 2. That filler spans 115 frames and would
    // beat the expected 90 if it were counted.
    EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 200, true, true, true, true, nullptr), 0u);
    EXPECT_EQ(list->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(0, &frames), 0u);
    EXPECT_EQ(frames, 90u);

    bool placeholder = false;
    EXPECT_EQ(list->GetVisualEntryIsSystemOwnedPlaceholder(0, 2, &placeholder), 0u);
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(list->GetVisualEntryIsSystemOwnedPlaceholder(0, 1, &placeholder), 0u);
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(list->GetVisualEntryIsSystemOwnedPlaceholder(0, 9, &placeholder), 2u);
}

TEST(PlayListCore, TransitionProperties) {
    auto list = MakePlayList();
    VisualPtr a = Video(100), b = Video(100);
    auto t = Dissolve(1.0);
    Append(list.get(), 0, {a.get(), b.get(), a.get()});
    unsigned int start = 0, length = 0;
    // Entry 2 is the last one and has nothing to blend into, so it gives 2. Entry 0 has a
    // successor but no transition yet, which is reported as 4.
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 2, &start, &length, true), 2u);
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 0, &start, &length, true), 4u);
    list->LockVisualTracksMapLock();
    // The raw entry pointer is looked up with the track map locked.
    Visual* first = list->GetPlayListEntryVisual(0, 0);
    list->UnlockVisualTracksMapLock();
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(first, t.get(), ""), 0u);
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 0, &start, &length, true), 0u);
    // The one-second dissolve takes 30 frames and ends with the 100-frame entry, so it starts at
    // 100 - 30 = 70.
    EXPECT_EQ(start, 70u);
    EXPECT_EQ(length, 30u);
}

TEST(PlayListCore, RateScaleTable) {
    const auto& map = PL::playListRateScaleMap;
    ASSERT_EQ(map.size(), 31u);
    EXPECT_EQ(map.begin()->first, 12.0);
    EXPECT_EQ(map.rbegin()->first, 239.76023976023976);
    // A key need not be the entry's own frame rate: 24000 / 1001 is about 23.976, while this key
    // lies halfway between that and 24. It acts as an upper limit for lower_bound. Since at()
    // needs the identical double, the literals here must keep all their digits.
    EXPECT_EQ(map.at(23.98801198801199).rate, 1001u);
    EXPECT_EQ(map.at(23.98801198801199).scale, 24000u);
    EXPECT_EQ(map.at(12.5).rate, 2u);
    EXPECT_EQ(map.at(38.961038961038966).scale, 30000u);
    EXPECT_EQ(map.at(179.82017982017982).scale, 120000u);
    // 29.97 lies nearest to the standard 30000/1001.
    auto it = map.lower_bound(29.97);
    // lower_bound yields the first key not below 29.97, so the nearest rate is found only because
    // of where the keys are placed. The iterator is valid because the highest key is above 29.97;
    // a larger value than that key would give end().
    EXPECT_EQ(it->second.scale, 30000u);
}
