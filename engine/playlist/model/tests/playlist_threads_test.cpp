// Readers and an editor on one playlist at once: lookups under the visual
// and the audible tracks-map locks, totals, the play head and its notifications against
// frame-index insertions, removals leaving placeholders, defragmenting and
// retrims.
// Run under ThreadSanitizer as well; the assertions check that every reader
// saw a consistent playlist.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

namespace {

// Equivalent matches on type alone, so two Counters with different targets still compare equal.
// Copies made by Duplicate carry the same pointer, so calls on the original and on its copies add
// to one count.
struct Counter : GlobalCallerCallType_uint32_t_Procedure {
    explicit Counter(std::atomic<int>* c) : calls(c) {}
    void Call() override { calls->fetch_add(1); }
    bool Equivalent(GlobalCallerCallTypeBase* o) override { return dynamic_cast<Counter*>(o) != nullptr; }
    Counter* Duplicate() override { return new Counter(*this); }
    std::atomic<int>* calls;
};

}  // namespace

TEST(PlayListThreads, ReadersAgainstAnEditor) {
    auto list = MakePlayList();
    for (unsigned int t = 0; t < 2; ++t) {
        for (int i = 0; i < 20; ++i) {
            VisualPtr v = Video(20 + 5 * i);
            ASSERT_EQ(list->SetPlayListEntryVisual(v.get(), t, static_cast<unsigned int>(i), true, nullptr), 0u);
        }
    }
    std::atomic<int> notifications{0};
    Counter counter(&notifications);
    list->AddFrameIndexPlayHeadLocationNotificationRequest(&counter);

    std::atomic<bool> stop{false};
    std::atomic<long> edits{0}, lookups{0};
    // The checks inside the threads are EXPECT, not ASSERT. ASSERT would return from the lambda,
    // and a thread that left before its counter reached 50 would keep the wait at the end of the
    // test running.
    std::thread editor([&] {
        std::mt19937 rng(7);
        while (!stop) {
            const unsigned int track = rng() % 2;
            unsigned int length = 0;
            // Length starts at 0, and the 20 added below keeps the modulus above zero even then.
            // With 100 frames the insertion lands on 0 to 119, so some insertions begin past the
            // end of the track.
            list->GetNumberOfPlayableFramesInPlayListTrackVisual(track, &length, true);
            switch (rng() % 7) {
                case 4: {
                    // Sound on an audible track: the readers of the pictures ask
                    // whether it waits to be laid out.
                    AudiblePtr a = Silence(10 + rng() % 40);
                    EXPECT_EQ(list->SetPlayListEntryAudibleAtPlayListFrameIndex(a.get(), 0, rng() % 200, true, true,
                                                                                true, true, nullptr),
                              0u);
                    break;
                }
                case 0:
                case 1: {
                    VisualPtr v = rng() % 3 ? Video(10 + rng() % 60) : Colour(5 + rng() % 30);
                    EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), track, rng() % (length + 20),
                                                                               true, true, true, true, nullptr),
                              0u);
                    break;
                }
                case 2: {
                    unsigned int count = 0;
                    list->GetNumVisualTrackEntries(track, &count);
                    // An empty track would make the modulus zero. The count still holds at the
                    // removal because no other thread here adds or removes entries.
                    if (count) {
                        EXPECT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(track, rng() % count, true),
                                  0u);
                    }
                    break;
                }
                case 5:
                case 6: {
                    // Retrims, plain or moving a cut, by up to 30 frames.
                    unsigned int count = 0;
                    list->GetNumVisualTrackEntries(track, &count);
                    if (!count)
                        break;
                    const int in = static_cast<int>(rng() % 61) - 30, out = static_cast<int>(rng() % 61) - 30;
                    const unsigned int index = rng() % count;
                    // One draw in seven is a plain retrim of both ends. The others pass only the
                    // out delta and move the cut after the entry.
                    const unsigned int status = rng() % 7 == 5
                                                    ? list->RetrimPlayListEntryVisual(track, index, in, out, true)
                                                    : list->RetrimPlayListEntryVisualMaintainingCoupletDuration(
                                                          track, index, 0, out, nullptr, nullptr, nullptr, true);
                    // Random deltas often ask for more than there is, so refusals and partial
                    // retrims are accepted along with 0. The random-model tests pin down which
                    // status belongs to which case.
                    EXPECT_TRUE(status == 0 || status == 2 || status == 4 || status == 23) << status;
                    break;
                }
                default:
                    EXPECT_EQ(list->DefragmentVisualTrack(track, true, true), 0u);
            }
            edits.fetch_add(1);
        }
    });
    auto reader = [&](unsigned int seed) {
        std::mt19937 rng(seed);
        while (!stop) {
            const unsigned int track = rng() % 2;
            // The lock is held from the length query to the last use of e, so length, index, start
            // and duration describe one layout. If it were dropped in between, an edit could
            // shorten the track and the range checks would fail without any fault in the lookups.
            list->LockVisualTracksMapLock();
            unsigned int length = 0, rate = 0, scale = 0;
            list->GetPlayRateAndScale(&rate, &scale);
            if (list->GetNumberOfPlayableFramesInPlayListTrackVisual(track, &length, false) == 0 && length) {
                const unsigned int frame = rng() % length;
                Visual* e = list->FindVisualEntry(track, frame);
                unsigned int index = 0, start = 0, duration = 0;
                if (e && list->GetEntryIndexVisual(track, frame, &index, false) == 0 &&
                    list->GetEntryStartAndDurationVisual(track, index, &start, &duration, false) == 0) {
                    EXPECT_LE(start, frame);
                    EXPECT_LT(frame, start + duration);
                    unsigned int playable = 0;
                    EXPECT_EQ(e->GetNumPlayableFrames(rate, scale, &playable), 0u);
                    // The layout must not give an entry more frames than it can play.
                    EXPECT_GE(playable, duration);
                }
            }
            list->UnlockVisualTracksMapLock();
            list->LockAudibleTracksMapLock();
            // Finding nothing is normal: the audible track gets its first entry only when the
            // editor draws case 4.
            if (Audible* a = list->FindAudibleEntry(0, rng() % 100)) {
                unsigned int frames = 0;
                EXPECT_EQ(a->GetNumPlayablePlayListFrames(rate, scale, &frames), 0u);
            }
            list->UnlockAudibleTracksMapLock();
            lookups.fetch_add(1);
        }
    };
    // Each thread runs its own copy of the lambda with its own generator, so the two seeds give
    // different sequences of lookups.
    std::thread readers[] = {std::thread(reader, 1), std::thread(reader, 2)};
    std::thread totals([&] {
        std::mt19937 rng(3);
        while (!stop) {
            unsigned int total = 0, frame = 0;
            EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
            double seconds = 0;
            EXPECT_EQ(list->GetPlayListDurationSeconds(&seconds), 0u);
            // No lock spans these calls, so the total may be out of date when the play head moves.
            // That is why the setter's result is not checked, and why an empty playlist gets frame
            // 0 instead of a modulus by zero.
            list->SetFrameIndexPlayHeadLocation(total ? rng() % total : 0, true);
            list->SetNormalizedPlayHeadLocation((rng() % 1000) / 1000.0, true);
            EXPECT_EQ(list->GetFrameIndexPlayHeadLocation(&frame), 0u);
            list->SetFrameIndexPointIn(frame);
            std::string text;
            list->GetTotalNumLiveAreaFrames(SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
        }
    });

    // Run for a while, but at least until each side has done some work.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The counts matter on slow runs, such as under a sanitizer, where two seconds may pass with
    // little work done.
    while (std::chrono::steady_clock::now() < until || edits < 50 || lookups < 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The lambdas hold references to locals of this test, so every thread has to be joined before
    // the function returns.
    stop = true;
    editor.join();
    for (std::thread& r : readers)
        r.join();
    totals.join();
    EXPECT_GT(notifications.load(), 0);
    // With the editor joined, no edit may leave the layout waiting for a parse.
    EXPECT_FALSE(list->ParseRequired());
}
