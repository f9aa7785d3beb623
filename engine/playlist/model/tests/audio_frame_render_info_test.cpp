// The audible record of one video frame: sample counts and start samples,
// the roles of the entries inside a dissolve and their gains, mute, retimed
// clips, silence and the frames past the end.
#include <map>

#include "PlayListFixtures.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;
using Record = SXMediaPlayerPlayListRenderInfoAudible;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;

namespace {

// floor(frames x sampleRate x rate / scale) for frames >= 0, truncated
// towards zero below.
long long Samples(long long frames, unsigned int sampleRate, unsigned int rate, unsigned int scale) {
    // The cast comes first so that the whole product is formed in 128 bits. In unsigned int, 100 x
    // 48000 x 1001 would already wrap. Dividing last keeps the fraction until the end: one frame
    // at 1001/30000 is 1601.6 samples and gives 1601, two are 3203.2 and give 3203.
    return static_cast<long long>(static_cast<__int128>(frames) * sampleRate * rate / scale);
}

AudiblePtr Clip(const std::string& name, unsigned int frames, unsigned int rate, unsigned int scale) {
    return AudiblePtr(ClipAudio::Create(name, 48000, rate, scale, frames));
}

// One laid-out audible entry as the tests see it.
struct Laid {
    // The actual range includes the part shared with a neighbour in a dissolve, so the ranges of
    // two neighbours may overlap. actualEnd is exclusive: it is the first frame after the entry.
    unsigned int actualStart, actualEnd, start;
    bool dissolve;
};

// Reads the layout back entry by entry. The checks in here are EXPECT and not ASSERT, because a
// failing ASSERT returns without a value and would not compile in a function that returns one.
std::vector<Laid> Layout(PL* list, unsigned int track) {
    std::vector<Laid> laid;
    unsigned int count = 0;
    list->GetNumAudibleTrackEntries(track, &count);
    for (unsigned int i = 0; i < count; ++i) {
        Laid l{};
        unsigned int duration = 0, nominal = 0;
        EXPECT_EQ(list->GetEntryStartAndDurationActualAudible(track, i, &l.actualStart, &duration, true), 0u);
        l.actualEnd = l.actualStart + duration;
        EXPECT_EQ(list->GetEntryStartAndDurationAudible(track, i, &l.start, &nominal, true), 0u);
        // The entry pointer is used only between lock and unlock; the flag is copied out.
        list->LockAudibleTracksMapLock();
        l.dissolve = list->GetPlayListEntryAudible(track, i)->HasTransition();
        list->UnlockAudibleTracksMapLock();
        laid.push_back(l);
    }
    return laid;
}

}  // namespace

// A frame's count is the difference of two rounded positions, not a rounded length, so the counts
// vary. At 48000 the positions after each frame are 1601, 3203, 4804, 6406 and 8008, which gives
// 1601, 1602, 1601, 1602, 1602.
TEST(AudioFrameRenderInfo, SampleCountsAndStartSamplesOfTheFirstFrames) {
    struct Case {
        unsigned int sampleRate;
        std::vector<unsigned int> counts;
    };
    for (const Case& c : {Case{48000, {1601, 1602, 1601, 1602, 1602}}, Case{44100, {1471, 1471, 1472, 1471, 1472}}}) {
        SCOPED_TRACE(c.sampleRate);
        auto list = std::make_unique<TestPlayList>();
        ASSERT_EQ(PL::Init(list.get(), 640, 360, 1001, 30000, c.sampleRate, 1.0), 0u);
        AudiblePtr clip(ClipAudio::Create("a.wav", c.sampleRate, 1001, 30000, 100));
        ASSERT_EQ(list->SetPlayListEntryAudible(clip.get(), 0, 0, true, nullptr), 0u);
        Record record;
        long long start = 0;
        for (unsigned int f = 0; f < c.counts.size(); ++f) {
            ASSERT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &record), 0u);
            ASSERT_EQ(record.nodes.size(), 1u);
            const auto* node = record.nodes[0];
            EXPECT_EQ(record.numAudioSamples, c.counts[f]);
            EXPECT_EQ(node->numFrames, c.counts[f]);
            // Each node starts where the counts so far end, so consecutive frames join in the
            // source without a gap.
            EXPECT_EQ(node->startFrame, start);
            EXPECT_EQ(node->sampleRate, c.sampleRate);
            EXPECT_EQ(node->fileName, "a.wav");
            // Without a transition the ramp spans the whole clip and not the single frame: 100
            // frames are 160160 samples at 48000 and 147147 at 44100.
            EXPECT_EQ(node->rampLength, Samples(100, c.sampleRate, 1001, 30000));
            start += c.counts[f];
        }
    }
}

TEST(AudioFrameRenderInfo, SilenceErrorsAndTheUnsupportedTrackForm) {
    auto list = MakePlayList();
    VisualPtr picture = Video(100);
    AudiblePtr clip = Clip("a.wav", 40, 1, 30);
    // The picture makes the playlist 100 frames long while the sound ends at 40, so frame 60 is
    // inside the playlist but has no sound.
    ASSERT_EQ(list->SetPlayListEntryVisual(picture.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryAudible(clip.get(), 0, 0, true, nullptr), 0u);
    Record record;
    EXPECT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(0, nullptr), 2u);

    // A frame no audible track covers: one silent node.
    ASSERT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(60, &record), 0u);
    ASSERT_EQ(record.nodes.size(), 1u);
    EXPECT_TRUE(record.nodes[0]->fileName.empty());
    EXPECT_EQ(record.nodes[0]->numFrames, 1600u);
    unsigned int at = 0;
    record.GetPlayListFrameIndex(&at);
    EXPECT_EQ(at, 60u);

    // Past the end: a silent node and 2.
    EXPECT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(100, &record), 2u);
    ASSERT_EQ(record.nodes.size(), 1u);
    EXPECT_TRUE(record.nodes[0]->fileName.empty());
    record.GetPlayListFrameIndex(&at);
    EXPECT_EQ(at, 100u);

    // The track-index form never touches the record.
    EXPECT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(0, 0, &record), 21u);
    EXPECT_EQ(record.nodes.size(), 1u);
    record.GetPlayListFrameIndex(&at);
    // The call asked for frame 0, so a 100 here is left over from the call before.
    EXPECT_EQ(at, 100u);
}

// An hour of sound: clips with dissolves, silences between them, a muted clip
// and a clip at half speed. Over every frame the counts add up without a gap
// or an overlap, every file node starts at its entry's position in the
// source, and the dissolve gains are 1 - p and p at the frame's two edges.
TEST(AudioFrameRenderInfo, AnHourOfSoundAddsUpFrameByFrame) {
    for (unsigned int scale : {30000u, 60000u}) {
        SCOPED_TRACE(scale);
        const unsigned int rate = 1001;
        auto list = MakePlayList(rate, scale);
        const unsigned int fps = scale / 1000;
        // The number of frames in an hour at the true rate. Multiplying before dividing keeps the
        // precision and still fits: 108000000 / 1001 gives 107892 for a scale of 30000.
        const unsigned int hour = 3600 * fps * 1000 / 1001;
        SXMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
        dissolve.SetDurationSeconds(0.5);
        std::map<std::string, unsigned int> indexOf;  // file name -> entry index
        std::map<std::string, bool> muted;
        unsigned int index = 0, frames = 0;
        // Appends one entry and counts it. A failing ASSERT in here leaves the lambda and not the
        // test. Entries placed with an empty name are not entered in indexOf.
        const auto place = [&](AudiblePtr entry, const std::string& name) {
            Audible* placed = nullptr;
            ASSERT_EQ(list->SetPlayListEntryAudible(entry.get(), 0, index, true, &placed), 0u);
            if (!name.empty())
                indexOf[name] = index;
            ++index;
        };
        // One round adds five entries, and the length is asked for only after a full round, so the
        // track ends with a complete one at an hour or a little more.
        for (unsigned int n = 0; frames < hour; ++n) {
            const std::string id = std::to_string(n);
            place(Clip("a" + id + ".wav", 10 * fps, rate, scale), "a" + id + ".wav");
            list->LockAudibleTracksMapLock();
            // place has already advanced the index, so the entry just laid is at index - 1. The
            // transition goes on the playlist's own entry, while it is still the last; the b clip
            // placed next becomes its other side.
            Audible* a = list->GetPlayListEntryAudible(0, index - 1);
            list->UnlockAudibleTracksMapLock();
            ASSERT_EQ(list->SetPlayListEntryTransitionAudible(a, &dissolve, ""), 0u);
            place(Clip("b" + id + ".wav", 8 * fps, rate, scale), "b" + id + ".wav");
            place(Silence(2 * fps, rate, scale), "");
            AudiblePtr quiet = Clip("m" + id + ".wav", 6 * fps, rate, scale);
            quiet->SetMuted(true);
            muted["m" + id + ".wav"] = true;
            place(std::move(quiet), "m" + id + ".wav");
            AudiblePtr slow = Clip("s" + id + ".wav", 3 * fps, rate, scale);
            ASSERT_EQ(slow->SetSpeed(0.5), 0u);
            place(std::move(slow), "");  // retimed: silent
            ASSERT_EQ(list->GetTotalNumPlayableFrames(&frames), 0u);
        }
        // Read only once all entries are in place. The size check shows that no placeholders or
        // split entries were added, so the indices kept in indexOf are the real positions on the
        // track.
        const std::vector<Laid> laid = Layout(list.get(), 0);
        ASSERT_EQ(laid.size(), index);

        Record record;
        long long samplesSoFar = 0;
        unsigned int dissolveFrames = 0;
        size_t first = 0;  // the first entry that may still cover the frame
        for (unsigned int f = 0; f < frames; ++f) {
            ASSERT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &record), 0u) << f;
            samplesSoFar += record.numAudioSamples;
            // The sum is compared and not the single count: after frame f it must be the rounded
            // position of f + 1, so rounding errors cannot pile up over the hour.
            ASSERT_EQ(samplesSoFar, Samples(f + 1, 48000, rate, scale)) << f;
            // f only grows, so an entry that has ended never matters again. Moving first along
            // spares a search through all entries for every frame.
            while (laid[first].actualEnd <= f)
                ++first;
            size_t covering = 0;
            for (size_t i = first; i < laid.size() && laid[i].actualStart <= f; ++i)
                ++covering;
            // Silences and retimed clips are counted as well, so each of them must give a node of
            // its own, one with an empty file name.
            ASSERT_EQ(record.nodes.size(), covering) << f;
            if (covering == 2)
                ++dissolveFrames;
            for (const auto* node : record.nodes) {
                ASSERT_EQ(node->numFrames, record.numAudioSamples);
                if (node->fileName.empty())
                    continue;
                // The slow clips are missing from the map. If one of them ever gave a file node,
                // at would throw and the test would fail.
                const Laid& e = laid[indexOf.at(node->fileName)];
                // Untrimmed sources: sample 0 sounds at the first audible frame,
                // a lead-in included.
                ASSERT_EQ(node->startFrame, Samples(static_cast<long long>(f) - e.actualStart, 48000, rate, scale))
                    << node->fileName << " at " << f;
                // Muting shows in the clip gain alone: the node keeps its file name and its
                // samples, and the ramp gains are checked apart from it.
                EXPECT_EQ(node->clipGain, muted.count(node->fileName) ? 0.0 : 1.0);
                const size_t i = indexOf.at(node->fileName);
                // -1 marks a frame outside any dissolve; real positions run from 0 to 1.
                double p0 = -1, p1 = -1;
                bool outgoing = false;
                if (e.dissolve && i + 1 < laid.size() && f >= laid[i + 1].actualStart) {
                    // A double, so that the divisions below keep their fraction. With an overlap
                    // of 15 frames the first one has p0 = 0 and p1 = 1/15, so the outgoing gain
                    // falls from 1 to 14/15 and the incoming one rises from 0 to 1/15.
                    const double overlap = e.actualEnd - laid[i + 1].actualStart;
                    p0 = (f - laid[i + 1].actualStart) / overlap;
                    p1 = (f + 1 - laid[i + 1].actualStart) / overlap;
                    outgoing = true;
                } else if (i > 0 && laid[i - 1].dissolve && f < laid[i - 1].actualEnd) {
                    // The flag sits on the outgoing entry, so the incoming one has to look at its
                    // predecessor.
                    const double overlap = laid[i - 1].actualEnd - e.actualStart;
                    p0 = (f - e.actualStart) / overlap;
                    p1 = (f + 1 - e.actualStart) / overlap;
                }
                if (p0 < 0) {
                    EXPECT_EQ(node->startGain, 1.0);
                    EXPECT_EQ(node->endGain, 1.0);
                } else {
                    EXPECT_DOUBLE_EQ(node->startGain, outgoing ? 1 - p0 : p0) << node->fileName << " at " << f;
                    EXPECT_DOUBLE_EQ(node->endGain, outgoing ? 1 - p1 : p1) << node->fileName << " at " << f;
                }
            }
        }
        // Without this the test could pass with no dissolve ever laid out and the gain checks for
        // it never reached.
        EXPECT_GT(dissolveFrames, 0u);
    }
}
