// The audible sources extracted from a storyboard's audible track 1: music
// (an ffmpeg-made WAV) trimmed by whole-frame retrims of the storyboard's
// entry, the window slide, gain and restriction edits against a refusing
// entry, the play head reported to the storyboard, and silence whose length
// is bounded by the transitions at its two ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
using Music = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using Silence = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground;
using FixedLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using SilenceEntry = SXMediaPlayerPlayListEntryAudibleSilence;
using Node = SXMediaPlayerSerializationObject;

namespace T = kavro::testing;

namespace {

// ffmpeg's 60 s sine at 48 kHz as 16-bit PCM WAV, made once.
std::string MusicFile() {
    static T::TempDir dir;
    static std::string path;
    if (path.empty()) {
        path = dir.file("music.wav");
        EXPECT_TRUE(T::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=60", "-c:a", "pcm_s16le", path}));
    }
    return path;
}

// A storyboard of three 600-frame clips with `entries` on audible track 1.
StoryPtr BoardWith(std::initializer_list<Audible*> entries) {
    StoryPtr story = Board({{600}, {600}, {600}}, {});
    unsigned int index = 0;
    for (Audible* e : entries)
        EXPECT_EQ(story->SetPlayListEntryAudible(e, 1, index++, true, nullptr), 0u);
    return story;
}

template <typename S>
struct Extracted {
    Extracted(StoryPtr board, unsigned int kind, unsigned int position) : story(std::move(board)) {
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        EXPECT_EQ(story->ExtractAssetEditingPlayList(kind, position, &out), 0u);
        source.reset(dynamic_cast<S*>(out));
    }
    ~Extracted() {
        if (source)
            story->ReleaseAssetEditingPlayList(source.get());
    }
    StoryPtr story;
    std::unique_ptr<S> source;
};

// The storyboard's length of `entry` (a retrim leaves a placeholder before
// it).
unsigned int Duration(Story* story, Audible* entry) {
    unsigned int track = 0, index = 0, start = 0, duration = 0;
    EXPECT_EQ(story->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true), 0u);
    EXPECT_EQ(story->GetEntryStartAndDurationAudible(track, index, &start, &duration, true), 0u);
    return duration;
}

std::unique_ptr<Audible> NewSilence(unsigned int frames) {
    return std::unique_ptr<Audible>(SilenceEntry::CreateUsingNumberOfVideoFrames(kRate, kScale, frames, 48000));
}

void GiveTransition(Story* story, unsigned int index, double seconds) {
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve t;
    ASSERT_EQ(t.SetDurationSeconds(seconds), 0u);
    ASSERT_EQ(story->SetPlayListEntryTransitionAudible(1, index, &t), 0u);
    ASSERT_EQ(story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
}

}  // namespace

TEST(AudibleSource, FrameDeltasAreWholeFramesTowardZero) {
    const struct {
        double frames;
        int delta;
    } cases[] = {{30.3, 30},
                 {29.9999999996, 30},
                 {-2.5, -2},
                 {12.0, 12},
                 {-29.9999999996, -30},
                 {0.0, 0},
                 {std::nan(""), 0},
                 {1e300, std::numeric_limits<int>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(FixedLength::FrameDelta(c.frames), c.delta) << c.frames;
}

TEST(AudibleSource, MusicTrimsRetrimTheStoryboardEntry) {
    std::unique_ptr<Standalone> music(Standalone::Create(MusicFile(), 0));
    ASSERT_TRUE(music);
    ASSERT_EQ(music->SetNormalizedPointOut(0.5), 0u);
    Extracted<Music> x(BoardWith({music.get()}), 15, 0);
    ASSERT_TRUE(x.source);
    Audible* entry = AudibleAt(x.story.get(), 0, 1);
    unsigned int n = 0;
    ASSERT_EQ(entry->GetTotalNumPlayListFrames(kRate, kScale, &n), 0u);
    // The copy spans the whole file; the window is the entry's trim.
    unsigned int total = 0;
    ASSERT_EQ(x.source->GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, n);
    EXPECT_EQ(Window(x.source.get()), Points(entry));
    const unsigned int before = Duration(x.story.get(), entry);
    unsigned int kind = 0, track = 9, index = 9;
    ASSERT_EQ(x.source->GetSelectionIdentifiers(&kind, &track, &index, true), 0u);
    EXPECT_EQ(kind, 15u);
    EXPECT_EQ(track, 1u);
    EXPECT_EQ(index, 0u);

    // In by 30.3 frames: the storyboard's entry loses 30 frames at its start.
    x.source->ClearExtractablePlayListBeingEditedPropertiesHaveChanged();
    ASSERT_EQ(x.source->SetNormalizedPointIn(30.3 / n, true), 0u);
    EXPECT_EQ(Duration(x.story.get(), entry), before - 30);
    EXPECT_NEAR(Points(entry).first * n, 30.0, 1e-6);
    EXPECT_TRUE(x.source->ExtractablePlayListBeingEditedPropertiesHaveChanged());
    // Out by -2.5 frames: two frames fewer at the end.
    ASSERT_EQ(x.source->SetNormalizedPointOut(0.5 - 2.5 / n, true), 0u);
    EXPECT_EQ(Duration(x.story.get(), entry), before - 32);

    // The file's name and rate come from the music entry.
    std::string name;
    unsigned int rate = 0;
    EXPECT_EQ(x.source->GetFileName(&name), 0u);
    EXPECT_EQ(name, MusicFile());
    EXPECT_EQ(x.source->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 48000u);
}

TEST(AudibleSource, PlayHeadReachesTheStoryboard) {
    std::unique_ptr<Standalone> music(Standalone::Create(MusicFile(), 0));
    ASSERT_TRUE(music);
    ASSERT_EQ(music->SetNormalizedPointOut(0.5), 0u);
    std::unique_ptr<Audible> lead = NewSilence(100);
    Extracted<Music> x(BoardWith({lead.get(), music.get()}), 15, 0);
    ASSERT_TRUE(x.source);
    Audible* entry = AudibleAt(x.story.get(), 1, 1);
    unsigned int n = 0, start = 0, duration = 0;
    ASSERT_EQ(entry->GetTotalNumPlayListFrames(kRate, kScale, &n), 0u);
    ASSERT_EQ(x.story->GetEntryStartAndDurationAudible(1, 1, &start, &duration, true), 0u);
    // start + round((n - 1) p) for a play head p beyond point in 0.
    double p = 0;
    ASSERT_EQ(x.source->SXMediaPlayerPlayListAssetEditing::SetNormalizedPlayHeadLocation(0.2, true, true), 0u);
    ASSERT_EQ(x.source->GetNormalizedPlayHeadLocation(&p), 0u);
    unsigned int frame = 0;
    ASSERT_EQ(x.story->GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(frame, start + static_cast<unsigned int>(std::lround((n - 1.0) * p)));
}

TEST(AudibleSource, WindowSlide) {
    std::unique_ptr<Standalone> music(Standalone::Create(MusicFile(), 0));
    ASSERT_TRUE(music);
    std::unique_ptr<Music> source(Music::Create(nullptr, music.get(), 320, 240, kRate, kScale));
    ASSERT_TRUE(source);
    // Unlinked: the entry's points are set directly.
    ASSERT_EQ(source->SetNormalizedPointOut(0.5, false), 0u);
    ASSERT_EQ(source->SetNormalizedPointIn(0.2, false), 0u);
    EXPECT_EQ(Points(music.get()), std::make_pair(0.2, 0.5));
    EXPECT_FALSE(source->ExtractablePlayListBeingEditedPropertiesHaveChanged());

    EXPECT_EQ(source->TransposeNormalizedTerminalPoints(0.9, false), 2u);
    EXPECT_EQ(Window(source.get()), std::make_pair(0.2, 0.5));
    ASSERT_EQ(source->TransposeNormalizedTerminalPoints(0.9, true), 0u);
    EXPECT_NEAR(Window(source.get()).first, 0.7, 1e-12);
    EXPECT_NEAR(Window(source.get()).second, 1.0, 1e-12);
    EXPECT_NEAR(Points(music.get()).first, 0.7, 1e-12);

    // A slide the entry refuses puts both windows back.
    Break(music.get(), Standalone::kClassName);
    const auto window = Window(source.get());
    EXPECT_NE(source->TransposeNormalizedTerminalPoints(0.1, false), 0u);
    EXPECT_EQ(Window(source.get()), window);
    EXPECT_EQ(source->ReleaseSourceBinAsset(music.get()), 0u);
    EXPECT_EQ(source->ReleaseSourceBinAsset(music.get()), 2u);
}

// A linked slide whose window the source refuses halfway (a location that
// is no number passes the range test) puts the storyboard's entry back from
// the whole file it had been opened to; the trims refuse such locations
// before anything changes.
TEST(AudibleSource, ARefusedLinkedSlidePutsTheEntryBack) {
    std::unique_ptr<Standalone> music(Standalone::Create(MusicFile(), 0));
    ASSERT_TRUE(music);
    ASSERT_EQ(music->SetNormalizedPointOut(0.5), 0u);
    Extracted<Music> x(BoardWith({music.get()}), 15, 0);
    ASSERT_TRUE(x.source);
    Audible* entry = AudibleAt(x.story.get(), 0, 1);
    ASSERT_EQ(x.source->SetNormalizedPointIn(0.1, false), 0u);
    ASSERT_EQ(x.source->TransposeNormalizedTerminalPoints(0.3, false), 0u);
    const auto points = Points(entry);
    const auto window = Window(x.source.get());
    const unsigned int duration = Duration(x.story.get(), entry);
    EXPECT_NEAR(points.first, 0.3, 1e-3);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        EXPECT_EQ(x.source->TransposeNormalizedTerminalPoints(nan, clamp), 2u);
        EXPECT_EQ(x.source->SetNormalizedPointIn(nan, clamp), 2u);
        EXPECT_EQ(x.source->SetNormalizedPointOut(inf, clamp), 2u);
        EXPECT_EQ(x.source->SetNormalizedPointIn(-inf, clamp), 2u);
        EXPECT_EQ(Points(entry), points);
        EXPECT_EQ(Window(x.source.get()), window);
        ASSERT_EQ(x.story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
        EXPECT_EQ(Duration(x.story.get(), entry), duration);
    }
}

TEST(AudibleSource, GainAndRestrictionFollowTheStoryboardEntry) {
    std::unique_ptr<Standalone> music(Standalone::Create(MusicFile(), 0));
    ASSERT_TRUE(music);
    Extracted<Music> x(BoardWith({music.get()}), 15, 0);
    ASSERT_TRUE(x.source);
    Audible* entry = AudibleAt(x.story.get(), 0, 1);
    Audible* copy = AudibleAt(x.source.get(), 0, 0);
    ASSERT_EQ(x.source->SetNormalizedMasterGain(0.25), 0u);
    double gain = 0;
    ASSERT_EQ(entry->GetNormalizedMasterGain(&gain), 0u);
    EXPECT_EQ(gain, 0.25);
    // Receptiveness under a template lock follows the restriction; the gain
    // is set whatever it says.
    ASSERT_EQ(entry->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired), 0u);
    ASSERT_EQ(x.story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_FALSE(x.source->IsReceptiveToPropertyEditing(true));
    EXPECT_EQ(x.source->SetNormalizedMasterGain(0.5), 0u);
    EXPECT_EQ(x.source->SetNormalizedPointIn(0.1, true), 40u);
    EXPECT_EQ(x.source->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionNone), 4u);
    ASSERT_EQ(entry->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional), 0u);
    EXPECT_TRUE(x.source->IsReceptiveToPropertyEditing(true));
    ASSERT_EQ(x.story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_UNLOCKED), 0u);

    // A refusal of the storyboard's entry is the answer; the copy stays.
    Break(entry, Standalone::kClassName);
    EXPECT_EQ(x.source->SetNormalizedMasterGain(0.75), 1u);
    EXPECT_EQ(x.source->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired), 1u);
    ASSERT_EQ(copy->GetNormalizedMasterGain(&gain), 0u);
    EXPECT_EQ(gain, 0.5);
    SXMediaPlayerPlayListEntry::TemplateRestriction restriction{};
    ASSERT_EQ(copy->GetTemplateRestriction(&restriction), 0u);
    EXPECT_NE(restriction, SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired);
}

TEST(AudibleSource, SilenceLengthLeavesRoomForTheTransitions) {
    std::unique_ptr<Audible> first = NewSilence(120), second = NewSilence(120);
    StoryPtr board = BoardWith({first.get(), second.get()});
    GiveTransition(board.get(), 0, 1.0);
    GiveTransition(board.get(), 1, 0.5);
    Extracted<Silence> x(std::move(board), 16, 1);
    ASSERT_TRUE(x.source);
    unsigned int frames = 0;
    ASSERT_EQ(x.source->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, 120u);

    // 40 frames last 1.3347 s < 1.5 s of transitions.
    EXPECT_EQ(x.source->SetAudioDurationPlayListFrames(40, false), 2u);
    EXPECT_EQ(x.source->SetAudioDurationPlayListFrames(0, true), 2u);
    ASSERT_EQ(x.source->SetAudioDurationPlayListFrames(40, true), 0u);
    ASSERT_EQ(x.source->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, static_cast<unsigned int>(std::ceil(1.5 * kScale / kRate)));
    EXPECT_EQ(frames, 45u);
    ASSERT_EQ(AudibleAt(x.source.get(), 0, 0)->GetTotalNumPlayListFrames(kRate, kScale, &frames), 0u);
    EXPECT_EQ(frames, 45u);

    // Seconds round up to whole frames; lengths beyond 32 bits are refused.
    ASSERT_EQ(x.source->SetAudioDurationSeconds(3.0, false), 0u);
    ASSERT_EQ(x.source->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, 90u);  // 89.91 rounded up
    for (double seconds : {0.0, -1.0, 1e12})
        EXPECT_EQ(x.source->SetAudioDurationSeconds(seconds, true), 2u) << seconds;

    // An empty window has no length that clears the transitions.
    ASSERT_EQ(x.source->SXMediaPlayerPlayList::SetNormalizedPointOut(0.5), 0u);
    ASSERT_EQ(x.source->SXMediaPlayerPlayList::SetNormalizedPointIn(0.5), 0u);
    EXPECT_EQ(x.source->SetAudioDurationPlayListFrames(40, true), 2u);
}

TEST(AudibleSource, SilenceUnlinkedAndRefusedByItsCopy) {
    std::unique_ptr<Audible> silence = NewSilence(120);
    std::unique_ptr<Silence> source(Silence::Create(nullptr, silence.get(), 320, 240, kRate, kScale));
    ASSERT_TRUE(source);
    unsigned int frames = 0, rate = 0;
    // Unlinked: any non-zero length, no transition test.
    ASSERT_EQ(source->SetAudioDurationPlayListFrames(1, false), 0u);
    ASSERT_EQ(source->SetAudioDurationSeconds(1.0, false), 0u);
    ASSERT_EQ(source->GetAudioDurationPlayListFrames(&frames), 0u);
    EXPECT_EQ(frames, 30u);
    ASSERT_EQ(source->SetAudioSampleRate(44100), 0u);
    EXPECT_EQ(source->SetAudioSampleRate(0), 2u);
    ASSERT_EQ(source->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 44100u);

    // A length the copy refuses is taken back from the entry too.
    unsigned int samples = 0;
    ASSERT_EQ(silence->GetAudioDuration(&samples), 0u);
    Break(AudibleAt(source.get(), 0, 0), SilenceEntry::kClassName);
    EXPECT_EQ(source->SetAudioDurationPlayListFrames(60, false), 1u);
    unsigned int after = 0;
    ASSERT_EQ(silence->GetAudioDuration(&after), 0u);
    EXPECT_EQ(after, samples);
    // Music readers refuse silence; silence as music is not made.
    EXPECT_EQ(Music::Create(nullptr, nullptr, 320, 240, kRate, kScale), nullptr);
    EXPECT_EQ(Silence::Create(nullptr, nullptr, 320, 240, kRate, kScale), nullptr);
}
