// Audible entries without files: lengths and conversions, points, gains and
// fades, copies, template take-over and the persisted form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

namespace {

using namespace SXMediaPlayerError;
using Audible = SXMediaPlayerPlayListEntryAudible;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using AudiblePtr = std::unique_ptr<Audible>;
using SilencePtr = std::unique_ptr<Silence>;
using SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE;

// A silence of `frames` video frames at 48000 Hz and 29.97.
SilencePtr SilenceOf(unsigned int frames) {
    return SilencePtr(Silence::CreateUsingNumberOfVideoFrames(1001, 30000, frames, 48000));
}

// Uses EXPECT because the fatal ASSERT macros need a function that returns void; after a failure
// the node is still returned.
NodePtr Stored(Audible& entry) {
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(entry.Serialize(node.get()), ERROR_OKAY);
    return node;
}

TEST(AudibleEntry, NewEntriesAndLengths) {
    ClipAudio fresh;
    // The 7 differs from the expected 0, so the check below proves that the getter wrote its
    // result.
    unsigned int value = 7, rate = 0, scale = 0;
    double gain = 0, real = 0;
    EXPECT_TRUE(fresh.IsValid());
    fresh.GetAudioSampleRate(&value);
    EXPECT_EQ(value, 0u);
    fresh.GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    fresh.GetNormalizedMasterGain(&gain);
    EXPECT_EQ(gain, 1.0);
    EXPECT_FALSE(fresh.IsMuted());
    EXPECT_FALSE(fresh.HasTransition());
    // A new entry has sample rate 0 and so no length. The null pointer on the same entry gives the
    // other code, which shows that arguments are checked before the state of the entry.
    EXPECT_EQ(fresh.GetOriginalNumPlayListFramesReal(&real), ERROR_INVALID_OBJECT);
    EXPECT_EQ(fresh.GetOriginalNumPlayListFramesReal(nullptr), ERROR_INVALID_ARG);
    bool pitch = false;
    fresh.GetPitchCorrectRetimedAudio(&pitch);
    EXPECT_TRUE(pitch);

    // 480480 sample frames are 300 frames exactly; 480000 round up to 300.
    struct Case {
        unsigned int samples;
        double real;
        unsigned int whole;
    } cases[] = {{480480, 300.0, 300}, {480000, 480000 / 1601.6, 300}, {1, 1 / 1601.6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        SilencePtr s(Silence::Create(c.samples, 48000));
        ASSERT_TRUE(s);
        // Create with a sample count takes no time base, so it has to be set before lengths in
        // frames are asked for.
        s->SetVideoFrameRateAndScale(1001, 30000);
        ASSERT_EQ(s->GetOriginalNumPlayListFramesReal(&real), ERROR_OKAY);
        EXPECT_NEAR(real, c.real, 1e-9);
        // One video frame is 48000 x 1001 / 30000 = 1601.6 samples. The whole count is a ceiling
        // and not the nearest number: a single sample, 0.0006 of a frame, still counts as 1.
        ASSERT_EQ(s->GetOriginalNumPlayListFrames(&value), ERROR_OKAY);
        EXPECT_EQ(value, c.whole);
    }

    SilencePtr s(Silence::Create(1000, 48000));
    s->SetVideoFrameRateAndScale(1001, 30000);
    EXPECT_EQ(s->OverrideOriginalNumPlayListFrames(0), ERROR_INVALID_ARG);
    // 48000 x 1001 x 90 no longer fits 32 bits: the product is taken in 64.
    for (auto [frames, samples] : {std::pair{300u, 480480u}, {90u, 144144u}, {1u, 1601u}}) {
        // In this direction the count is rounded down: one frame of 1601.6 samples gives 1601,
        // while 90 frames give exactly 144144.
        ASSERT_EQ(s->OverrideOriginalNumPlayListFrames(frames), ERROR_OKAY);
        s->GetAudioDuration(&value);
        EXPECT_EQ(value, samples) << frames;
    }
    // A silence without a time base cannot be given a length in frames.
    Silence empty;
    EXPECT_EQ(empty.OverrideOriginalNumPlayListFrames(300), ERROR_INVALID_OP);
    // Gains below 0 are refused, but 1.0 is no upper limit: 4.0 is accepted as an amplification.
    EXPECT_EQ(s->SetNormalizedMasterGain(-0.1), ERROR_INVALID_ARG);
    EXPECT_EQ(s->SetNormalizedMasterGain(4.0), ERROR_OKAY);
}

TEST(AudibleEntry, SamplesOfSuccessiveVideoFramesAddUp) {
    unsigned int n = 0;
    // Frame i gets the difference of two rounded-down totals. The totals 1601.6, 3203.2, 4804.8,
    // 6406.4 and 8008 give these five counts, and the pattern then repeats because 8008 is whole.
    const unsigned int pattern[] = {1601, 1602, 1601, 1602, 1602};
    for (unsigned int i = 0; i < 5; ++i) {
        ASSERT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(1001, 30000, 48000, i, &n), ERROR_OKAY);
        EXPECT_EQ(n, pattern[i]) << i;
    }
    struct TimeBase {
        unsigned int rate, scale;
    } bases[] = {{1001, 30000}, {1001, 60000}, {1, 25}, {1001, 24000}};
    for (const TimeBase& b : bases) {
        for (unsigned int sampleRate : {44100u, 48000u, 96000u}) {
            SCOPED_TRACE(std::to_string(b.rate) + "/" + std::to_string(b.scale) + " at " + std::to_string(sampleRate));
            // Whole frames in an hour, rounded down: 107892 at 1001/30000.
            const unsigned long long hour = 3600ull * b.scale / b.rate;
            unsigned long long sum = 0;
            for (unsigned long long i = 0; i < hour; ++i) {
                ASSERT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(b.rate, b.scale, sampleRate,
                                                                  static_cast<unsigned int>(i), &n),
                          ERROR_OKAY);
                sum += n;
                // The expected total is worked out from the start of the hour each time, in 64
                // bits, so a rounding error that builds up from frame to frame shows at the frame
                // where it first appears.
                const unsigned long long exact = (i + 1) * sampleRate * b.rate / b.scale;
                // FAIL leaves the test at the first mismatch; otherwise one early error would be
                // reported again for the many frames after it.
                if (sum != exact)
                    FAIL() << "frame " << i << ": " << sum << " != " << exact;
            }
            ASSERT_EQ(Audible::GetNumAudioSamplesInVideoSegment(b.rate, b.scale, sampleRate,
                                                                static_cast<unsigned int>(hour), &n),
                      ERROR_OKAY);
            // The length of a segment must equal the sum of its frames, or sound cut frame by
            // frame would drift from sound cut in one piece.
            EXPECT_EQ(n, sum);
        }
    }
    double perFrame = 0;
    EXPECT_EQ(Audible::GetNumAudioSamplesPerVideoFrameReal(1001, 30000, 48000, &perFrame), ERROR_OKAY);
    EXPECT_NEAR(perFrame, 1601.6, 1e-9);
    EXPECT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(0, 30000, 48000, 0, &n), ERROR_INVALID_ARG);
    EXPECT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(1001, 0, 48000, 0, &n), ERROR_INVALID_ARG);
    // A missing sample rate has its own code, ERROR_INVALID_OBJECT, while a zero in the time base
    // counts as a bad argument.
    EXPECT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(1001, 30000, 0, 0, &n), ERROR_INVALID_OBJECT);
    EXPECT_EQ(Audible::GetNumAudioSamplesInVideoSegment(1001, 30000, 48000, 0, nullptr), ERROR_INVALID_ARG);

    unsigned long long out = 0;
    EXPECT_EQ(Audible::ConvertMillisecondsToAudioSamples(1000, 44100, &out), ERROR_OKAY);
    EXPECT_EQ(out, 44100u);
    // One sample at 44100 Hz lasts about 0.02 ms, which gives 0 whole milliseconds and is no
    // error.
    EXPECT_EQ(Audible::ConvertAudioSamplesToMilliseconds(1, 44100, &out), ERROR_OKAY);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(Audible::ConvertAudioSamplesToMilliseconds(1, 0, &out), ERROR_INVALID_ARG);
    // Beyond 64 bits: the largest count instead of an undefined conversion.
    EXPECT_EQ(Audible::ConvertMillisecondsToAudioSamples(~0ull, 192000, &out), ERROR_OKAY);
    EXPECT_EQ(out, ~0ull);
    EXPECT_EQ(Audible::ConvertAudioSamplesToMilliseconds(~0ull, 1, &out), ERROR_OKAY);
    EXPECT_EQ(out, ~0ull);
}

// A normalized point p stands for frame p x (total - 1). With 100 frames, 1.0 is therefore frame
// 99, the last one, and index 100 is out of range.
TEST(AudibleEntry, PointsLieOnTheLastFrameScale) {
    SilencePtr s = SilenceOf(100);
    ASSERT_TRUE(s);
    unsigned int total = 0, index = 0;
    ASSERT_EQ(s->GetTotalNumPlayListFrames(1001, 30000, &total), ERROR_OKAY);
    EXPECT_EQ(total, 100u);
    double point = 0;
    EXPECT_EQ(s->SetFrameIndexPointIn(100), ERROR_INVALID_ARG);
    ASSERT_EQ(s->SetFrameIndexPointIn(99), ERROR_OKAY);
    s->GetNormalizedPointIn(&point);
    EXPECT_EQ(point, 1.0);
    s->GetFrameIndexPointIn(&index);
    EXPECT_EQ(index, 99u);
    s->SetNormalizedPointIn(0.5);
    s->GetFrameIndexPointIn(&index);
    EXPECT_EQ(index, 50u);  // 49.5 rounds up
    unsigned int in = 0, out = 0;
    ASSERT_EQ(s->GetPlayListTrimPoints(&in, &out), ERROR_OKAY);
    EXPECT_EQ(in, 50u);
    EXPECT_EQ(out, 99u);
    unsigned int playable = 0;
    ASSERT_EQ(s->GetNumPlayablePlayListFrames(1001, 30000, &playable), ERROR_OKAY);
    // Both end frames are played: 99 - 50 + 1 = 50.
    EXPECT_EQ(playable, 50u);

    // With a single frame the scale total - 1 is 0, so the point cannot come from a plain
    // division; it has to be 0.0.
    SilencePtr one = SilenceOf(1);
    ASSERT_EQ(one->SetFrameIndexPointOut(0), ERROR_OKAY);
    one->GetNormalizedPointOut(&point);
    EXPECT_EQ(point, 0.0);

    std::string text;
    EXPECT_EQ(s->GetPointOut(0, 0, TEMPORALFORMAT_TIMECODE, &text), ERROR_OKAY);
    // The text form counts from the full total of 100 and not from 99: 100 frames are 3 x 30 + 10.
    EXPECT_EQ(text, "00:00:03:10");  // frame T x 1.0
    EXPECT_NE(s->GetPointIn(0, 0, TEMPORALFORMAT_TIMECODE, &text), ERROR_OKAY);
    EXPECT_EQ(s->GetPointIn(1001, 30000, SXMediaPlayerEnums::TEMPORALFORMAT_NONE, &text), ERROR_INVALID_ARG);
    EXPECT_EQ(s->GetPointIn(1001, 30000, static_cast<SXMediaPlayerEnums::TemporalInformationFormat>(5), &text),
              ERROR_INVALID_ARG);
    ASSERT_EQ(s->GetTotalNumPlayListFrames(TEMPORALFORMAT_TIMECODE, &text), ERROR_OKAY);
    EXPECT_EQ(text, "00:00:03:10");

    double seconds = 0;
    ASSERT_EQ(s->GetDurationSeconds(1001, 30000, 0.5, 0.5, &seconds), ERROR_OKAY);
    // Equal points still last one frame, since the frame at the point out is included. For the
    // same reason the range 0 to 1 below lasts 100 frames and not 99.
    EXPECT_DOUBLE_EQ(seconds, 1001.0 / 30000);
    EXPECT_EQ(s->GetDurationSeconds(1001, 30000, 0.6, 0.5, &seconds), ERROR_INVALID_ARG);
    ASSERT_EQ(s->GetDurationSeconds(1001, 30000, 0, 1, &seconds), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(seconds, 100 * 1001.0 / 30000);

    // Silence has no speed ramp of its own; the mapping is one to one.
    EXPECT_EQ(s->AddRampedSpeedNode(0), ERROR_INVALID_OP);
    EXPECT_EQ(s->SetRampedSpeedNodeSpeed(0, 2), ERROR_INVALID_OP);
    // The point in was left at 0.5 above; it goes back to 0 so that playback frame 42 is counted
    // from the first source frame.
    s->SetNormalizedPointIn(0);
    unsigned int source = 0;
    ASSERT_EQ(s->MapPlaybackFrameIndexToSourcePlayListFrameIndex(1001, 30000, 42, &source), ERROR_OKAY);
    EXPECT_EQ(source, 42u);
}

TEST(AudibleEntry, GainsAndFades) {
    // 300 frames at 30 per second: the range 0..1 stands for 10 s.
    SilencePtr s(Silence::CreateUsingNumberOfVideoFrames(1, 30, 300, 48000));
    ASSERT_TRUE(s);
    // No gain is negative, so a -1 that survives shows that a failed call leaves the output alone.
    double gain = -1;
    EXPECT_EQ(s->GetFadeValue(1, 30, 0.5, &gain), ERROR_OP_FAILED);
    EXPECT_EQ(gain, -1);
    // A fade-in of 1 s covers the first tenth of the range: 0.05 is 0.5 s and gives half the gain,
    // and from 0.1 on the gain stays at 1 because there is no fade-out.
    s->SetFadeDuration(1, 0);
    for (auto [at, expected] : {std::pair{0.0, 0.0}, {0.05, 0.5}, {0.1, 1.0}, {0.7, 1.0}}) {
        ASSERT_EQ(s->GetFadeValue(1, 30, at, &gain), ERROR_OKAY);
        EXPECT_NEAR(gain, expected, 1e-12) << at;
    }
    EXPECT_EQ(s->GetFadeValue(1, 30, 1.5, &gain), ERROR_INVALID_ARG);
    // Two fades of 6 s overlap within 10 s. In the middle, 5 s have passed and 5 s remain, so both
    // ramps stand at 5/6 and full gain is not reached.
    s->SetFadeDuration(6, 6);
    ASSERT_EQ(s->GetFadeValue(1, 30, 0.5, &gain), ERROR_OKAY);
    EXPECT_NEAR(gain, 5.0 / 6, 1e-12);
    // Overlapping fades with one side of no duration: a finite steep side,
    // gains within 0..1.
    for (auto [in, out] : {std::pair{0.0, 12.0}, {12.0, 0.0}}) {
        s->SetFadeDuration(in, out);
        // The step 0.125 is exact in binary, so the loop lands on 1.0 itself and the far end is
        // tested too.
        for (double at = 0; at <= 1.0; at += 0.125) {
            ASSERT_EQ(s->GetFadeValue(1, 30, at, &gain), ERROR_OKAY) << at;
            EXPECT_GE(gain, 0.0);
            EXPECT_LE(gain, 1.0);
        }
    }
    s->ClearFade();
    EXPECT_EQ(s->GetFadeValue(1, 30, 0.5, &gain), ERROR_OP_FAILED);

    // A channel without gain nodes is an argument error; reading it does not fall back to a gain
    // of 1.
    EXPECT_EQ(s->GetRampedGainValue(1, 0.5, &gain), ERROR_INVALID_ARG);
    ASSERT_EQ(s->AddRampedGainNodeValue(1, 0.0, 0.5), ERROR_OKAY);
    ASSERT_EQ(s->AddRampedGainNodeValue(1, 1.0, 1.0), ERROR_OKAY);
    ASSERT_EQ(s->GetRampedGainValue(1, 0.5, &gain), ERROR_OKAY);
    // Halfway between the nodes 0.5 at position 0 and 1.0 at position 1 the ramp is linear: 0.75.
    // These values are exact in binary, so EXPECT_EQ is enough.
    EXPECT_EQ(gain, 0.75);
    unsigned int count = 0;
    s->GetRampedGainNodeCount(1, &count);
    EXPECT_EQ(count, 2u);
    SXMediaPlayerChannelMappedNormalizedRampCollection gains;
    ASSERT_EQ(s->GetChannelMappedNormalizedRampCollection(&gains), ERROR_OKAY);
    EXPECT_EQ(gains.GetValue(1, 0.5, &gain), ERROR_OKAY);
    EXPECT_EQ(s->RemovedRampedGainChannel(1), ERROR_OKAY);
    // Removing the last nodes with the channel leaves nothing to remove, so the second call is
    // refused.
    EXPECT_EQ(s->RemovedRampedGainChannel(1), ERROR_INVALID_ARG);
}

TEST(AudibleEntry, CopiesAndTakeOver) {
    SilencePtr s = SilenceOf(60);
    s->SetFadeDuration(0.5, 0.25);
    s->AddRampedGainNodeValue(0, 0.5, 0.25);
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    dissolve.SetDurationSeconds(0.5);
    ASSERT_EQ(s->SetTransition(&dissolve), ERROR_OKAY);
    AudiblePtr copy(Audible::Copy(s.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetType(), Audible::TypeAudibleSilence);
    // Equality compares content and leaves out the GUID, which differs between the entry and its
    // copy.
    EXPECT_TRUE(*static_cast<Silence*>(copy.get()) == *s);
    EXPECT_NE(copy->GetGUID(), s->GetGUID());
    EXPECT_TRUE(copy->HasTransition());
    // An entry owns its transition and deletes it, so the copy needs an object of its own; a
    // shared one would be deleted twice.
    EXPECT_NE(copy->GetTransition(), s->GetTransition());

    // A constructor can return no status, so a rate of 0 leaves an object that reports itself
    // invalid. The factory returns null for the same numbers, and Copy refuses an invalid source.
    Silence broken(0, 30000, 10, 48000);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(Silence::CreateUsingNumberOfVideoFrames(0, 30000, 10, 48000), nullptr);
    EXPECT_EQ(Audible::Copy(&broken), nullptr);
    EXPECT_EQ(Audible::Copy(nullptr), nullptr);

    SilencePtr target = SilenceOf(10);
    target->SetEntryIndex(4);
    ClipAudio clip;
    // A soft copy needs source and target of the same kind; clip audio cannot be written into a
    // silence.
    EXPECT_EQ(Audible::SoftCopy(target.get(), &clip, false), ERROR_INVALID_ARG);
    ASSERT_EQ(Audible::SoftCopy(target.get(), s.get(), true), ERROR_OKAY);
    // The index belongs to the place of the target and not to its content, so the 4 set above
    // outlives the copy.
    EXPECT_EQ(target->GetEntryIndex(), 4u);
    EXPECT_TRUE(*target == *s);

    // A silence template that must be replaced mutes its successor.
    ClipAudio successor;
    s->SetTemplateRestriction(Audible::TemplateRestrictionReplacementRequired);
    ASSERT_EQ(successor.AssumeTemplatedProperties(s.get(), 1001, 30000, Audible::ReplaceTypeNone), ERROR_INVALID_ARG);
    std::unique_ptr<ClipAudio> numbered(ClipAudio::Create("clip.mov", 48000, 1001, 30000, 60));
    ASSERT_TRUE(numbered);
    ASSERT_EQ(numbered->AssumeTemplatedProperties(s.get(), 1001, 30000, Audible::ReplaceTypeHonourSpeedRules),
              ERROR_OKAY);
    EXPECT_TRUE(numbered->IsMuted());
    // The dissolve set on the template at the start of this test comes along with the take-over.
    EXPECT_TRUE(numbered->HasTransition());
    TestVisualEntry visual(1001, 30000, 60);
    // A template from the visual family is refused, even with the same time base and length.
    EXPECT_EQ(numbered->AssumeTemplatedProperties(&visual, 1001, 30000, Audible::ReplaceTypeHonourSpeedRules),
              ERROR_INVALID_ARG);

    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(s->GetEntryVisualizationAsset(0, 0, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, true, &asset),
              ERROR_OKAY);
    EXPECT_EQ(asset.entryType, Audible::TypeAudibleSilence);
    EXPECT_TRUE(asset.userContent);
    // Sound has no picture, so asking for one with size 0 x 0 succeeds and leaves the image null.
    EXPECT_EQ(asset.image, nullptr);
    ASSERT_EQ(numbered->GetEntryVisualizationAsset(0, 0, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                   SXMediaPlayerEnums::BITDEPTH_8, 1, true, &asset),
              ERROR_OKAY);
    EXPECT_EQ(asset.entryType, Audible::TypeAudibleClipAudio);
    EXPECT_EQ(asset.fileName, "clip.mov");
    // The asset refers to the entry itself and not to a copy, so this pointer is good only while
    // the entry lives.
    EXPECT_EQ(asset.entry, numbered.get());
}

TEST(AudibleEntry, NumbersFormsAndTimeBases) {
    std::unique_ptr<ClipAudio> clip(ClipAudio::Create("/media/a.mov", 48000, 1001, 30000, 300));
    ASSERT_TRUE(clip);
    unsigned int samples = 0, track = 9, format = 9;
    clip->GetAudioDuration(&samples);
    // 300 frames of 1601.6 samples each.
    EXPECT_EQ(samples, 480480u);
    clip->GetTrackIndex(&track);
    clip->GetDataFormat(&format);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(format, 0u);
    EXPECT_EQ(ClipAudio::Create("/media/a.mov", 48000, 1001, 0, 300), nullptr);
    ASSERT_EQ(clip->TruncateFileNameToShortName(), ERROR_OKAY);
    std::string name;
    clip->GetFileName(&name);
    EXPECT_EQ(name, "a.mov");
    // After the truncation the path is relative. The check relies on there being no a.mov in the
    // working directory of the test.
    EXPECT_FALSE(clip->FileExistsOnDisk());

    Standalone standalone;
    unsigned int rate = 0, scale = 0;
    // This kind does not refuse a zero rate: the call succeeds and the entry has 1001/30000
    // afterwards. A silence, in contrast, starts below with 0/0.
    EXPECT_EQ(standalone.SetVideoFrameRateAndScale(0, 30000), ERROR_OKAY);
    standalone.GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);

    Silence silence;
    silence.GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 0u);
    EXPECT_EQ(scale, 0u);
    ASSERT_EQ(silence.SetAudioSampleRate(48000), ERROR_OKAY);
    EXPECT_EQ(silence.SetAudioSampleRate(0), ERROR_INVALID_ARG);
    EXPECT_EQ(silence.SetAudioDurationInOriginalPlayListFrames(30), ERROR_INVALID_ARG);  // no time base yet
    // The order matters here: the same 30 frames are refused before the time base is known and
    // give 30 x 1601.6 = 48048 samples after it.
    ASSERT_EQ(silence.SetVideoFrameRateAndScale(1001, 30000), ERROR_OKAY);
    ASSERT_EQ(silence.SetAudioDurationInOriginalPlayListFrames(30), ERROR_OKAY);
    silence.GetAudioDuration(&samples);
    EXPECT_EQ(samples, 48048u);
    EXPECT_EQ(silence.SetAudioDuration(0), ERROR_INVALID_ARG);
}

TEST(AudibleEntry, StoredForms) {
    SilencePtr s = SilenceOf(90);
    s->SetMuted(true);
    s->SetFadeDuration(0.5, 1.5);
    s->SetNormalizedPointIn(0.25);
    NodePtr node = Stored(*s);
    // The stored form converts to JSON (the gains node is an empty map) and
    // reads back equal.
    const std::string json = ToJSON(node.get());
    ASSERT_FALSE(json.empty());
    // A missing transition leaves no key at all, while the gains are stored even when there are
    // none.
    EXPECT_EQ(json.find("\"Transition\""), std::string::npos);
    EXPECT_NE(json.find("\"RampedGain\""), std::string::npos);
    NodePtr again = ReadJSON(json);
    ASSERT_TRUE(again);
    AudiblePtr read(Audible::Create(again.get()));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->IsValid());
    // The cast relies on the base-class factory having picked the silence kind from the stored
    // node.
    EXPECT_TRUE(*static_cast<Silence*>(read.get()) == *s);

    // With a transition of the old revision: converted with the playable
    // duration (3 s x 0.75).
    SXMediaPlayerPlayListEntryTransitionAudibleOverlap overlap;
    s->SetTransition(&overlap);
    node = Stored(*s);
    read.reset(Audible::Create(node.get()));
    ASSERT_TRUE(read && read->IsValid() && read->HasTransition());
    double seconds = 0;
    read->GetTransition()->GetDurationSeconds(&seconds);
    // A transition of the old revision carries no duration, so a value above 0 shows that the
    // conversion has run.
    EXPECT_GT(seconds, 0);

    // Older forms: the index maps of versions 0 and 1, and an empty gains
    // node as earlier writers left it.
    auto keysOf = [](const std::string& tag) -> std::pair<const char* const*, int> {
        if (tag == Silence::kClassName)
            return {Silence::SerializationKeyStrings, Silence::kKeyCount};
        if (tag == Audible::kClassName)
            return {Audible::SerializationKeyStrings, Audible::kKeyCount};
        return {SXMediaPlayerPlayListEntry::SerializationKeyStrings, SXMediaPlayerPlayListEntry::kKeyCount};
    };
    s->SetTransition(nullptr);
    SXMediaPlayerSerializationObject::PropertyMap props;
    for (unsigned int version : {0u, 1u}) {
        SCOPED_TRACE(version);
        // Version 1 of the audible level sits under a current silence node.
        NodePtr old = Stored(*s);
        // For version 0 the conversion starts at the outermost node and covers the levels below
        // it. For version 1 it starts one level down and leaves the silence node a property map.
        SXMediaPlayerSerializationObject* audible = old.get();
        if (version == 1) {
            props.clear();
            old->GetMap(&props);
            audible = props["BaseClass"];
        }
        ToIndexMap(audible, keysOf, version);
        if (version == 0) {
            // The silence node is an index map by now, so its base level is found under key 1 and
            // no longer under "BaseClass".
            SXMediaPlayerSerializationObject::IndexMap silenceMap;
            old->GetMap(&silenceMap);
            audible = silenceMap[1];
        }
        // The older entry-base versions also carry the abstracted points;
        // version 0 of the audible level takes its points from them.
        SXMediaPlayerSerializationObject::IndexMap audibleMap;
        // The map holds pointers to the children of the node itself, so editing the entry base
        // through key 1 changes the tree that is read below.
        audible->GetMap(&audibleMap);
        EditMap<SXMediaPlayerSerializationObject::IndexMap>(audibleMap[1], [](auto& map) {
            map[1028] = DoubleNode(0.125);
            map[1029] = DoubleNode(0.625);
        });
        Silence back;
        ASSERT_EQ(back.Deserialize(old.get()), ERROR_OKAY);
        EXPECT_TRUE(back.IsValid());
        EXPECT_TRUE(back.IsMuted());
        double in = 0;
        back.GetNormalizedPointIn(&in);
        // The 0.125 written here differs from the 0.25 in the audible level, so the result tells
        // which of the two places the reader used.
        EXPECT_EQ(in, version == 0 ? 0.125 : 0.25);
    }
    NodePtr emptyGains = Stored(*s);
    // props still points into the node of the last loop pass, which is gone, so it is emptied
    // before it is used again.
    props.clear();
    emptyGains->GetMap(&props);
    // The child pointer is fetched before the call, so the same map can take the audible level,
    // where the gains are stored.
    props["BaseClass"]->GetMap(&props);
    props["RampedGain"]->Clear();
    props["RampedGain"]->SetLowLevelRepresentationOfEmptyAggregateType(
        SXMediaPlayerSerializationObject::LowLevelRepresentationTypeEmpty);
    Silence fromEmpty;
    ASSERT_EQ(fromEmpty.Deserialize(emptyGains.get()), ERROR_OKAY);
    EXPECT_TRUE(fromEmpty.IsValid());

    // Foreign and broken nodes.
    ClipAudio clip;
    // The temporary node lives until the end of the full expression, long enough for the call. The
    // refusal leaves the clip as valid as it was.
    EXPECT_EQ(clip.Deserialize(Stored(*s).get()), ERROR_INVALID_ARG);
    EXPECT_TRUE(clip.IsValid());
    NodePtr noFlag = Stored(*s);
    EditMap<SXMediaPlayerSerializationObject::PropertyMap>(noFlag.get(), [](auto& map) {
        // The map holds plain pointers, so the child is deleted before its key is erased; erasing
        // alone would leak it.
        delete map["SystemOwnedPlaceHolder"];
        map.erase("SystemOwnedPlaceHolder");
    });
    Silence unflagged;
    // ERROR_OKAY here does not vouch for the content. A missing flag or an unknown version shows
    // in IsValid, so a caller has to look at both.
    EXPECT_EQ(unflagged.Deserialize(noFlag.get()), ERROR_OKAY);
    EXPECT_FALSE(unflagged.IsValid());
    NodePtr future = Stored(*s);
    props.clear();
    future->GetMap(&props);
    props["BaseClass"]->SetVersion(3);
    Silence fromFuture;
    EXPECT_EQ(fromFuture.Deserialize(future.get()), ERROR_OKAY);
    EXPECT_FALSE(fromFuture.IsValid());
    NodePtr abstractLevel(SXMediaPlayerSerializationObject::Create());
    props.clear();
    future->GetMap(&props);
    abstractLevel->AssumeIdentity(props["BaseClass"]);
    // The tag of the audible level names no concrete kind, so the factory has nothing to build and
    // returns null.
    EXPECT_EQ(Audible::Create(abstractLevel.get()), nullptr);
    EXPECT_EQ(Audible::Create(nullptr), nullptr);
}

TEST(AudibleEntry, FileBasedStoredForm) {
    std::unique_ptr<ClipAudio> clip(ClipAudio::Create("/media/b.mov", 44100, 1, 25, 50));
    clip->SetPitchCorrectRetimedAudio(false);
    clip->SetNormalizedMasterGain(0.5);
    clip->SetDataFormat(0x736F7774);
    NodePtr node = Stored(*clip);
    AudiblePtr read(Audible::Create(node.get()));
    ASSERT_TRUE(read && read->IsValid());
    EXPECT_TRUE(*static_cast<ClipAudio*>(read.get()) == *clip);
    double gain = 0;
    read->GetNormalizedMasterGain(&gain);
    EXPECT_EQ(gain, 0.5);

    // Without the pitch flag the entry reads as valid with the flag set.
    SXMediaPlayerSerializationObject::PropertyMap props;
    node->GetMap(&props);
    EditMap<SXMediaPlayerSerializationObject::PropertyMap>(props["BaseClass"], [](auto& map) {
        delete map["PitchCorrectRetimedAudio"];
        map.erase("PitchCorrectRetimedAudio");
    });
    ClipAudio withoutFlag;
    ASSERT_EQ(withoutFlag.Deserialize(node.get()), ERROR_OKAY);
    ASSERT_TRUE(withoutFlag.IsValid());
    // Both the stored flag and this variable were false, so a true can come only from the default.
    // The flag is optional on reading, unlike the place-holder flag of a silence, whose absence
    // makes the entry invalid.
    bool pitch = false;
    withoutFlag.GetPitchCorrectRetimedAudio(&pitch);
    EXPECT_TRUE(pitch);

    // A standalone node is not clip audio; a clip node read through the
    // level reader of another class is refused.
    Standalone standalone;
    EXPECT_EQ(standalone.Deserialize(node.get()), ERROR_INVALID_ARG);
    // The codes tell the two refusals apart: Deserialize treats the foreign node as a bad
    // argument, while the selective reader reports a failed operation and keeps ERROR_INVALID_ARG
    // for a null node.
    EXPECT_EQ(Audible::SelectiveDeserialize(&standalone, node.get()), ERROR_OP_FAILED);
    EXPECT_EQ(Audible::SelectiveDeserialize(&standalone, nullptr), ERROR_INVALID_ARG);
}

}  // namespace
