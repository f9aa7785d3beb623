/*
 * Models a playlist entry whose length is a number of audio samples, and answers in video frames,
 * seconds and time codes. The base field numFrames_ holds samples here, and videoFrameRate_
 * divided by videoFrameScale_ is the length of one frame in seconds, so 1001 and 30000 mean about
 * 29.97 frames a second. Frame counts at a playback pair pr and ps take one path: samples become
 * original frames, WithEffectiveRamp hands those to the speed ramp, and the ramp returns the
 * count. Trim points are fractions of that ramped length, 0 being its start and 1 its end. The
 * entry owns its transition, which its destructor deletes under transitionLock_.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"

#include <cmath>
#include <limits>
#include <memory>

#include <kavro/playlist/PosixLock.h>
#include "EntryNodes.h"
#include "FadeGain.h"
#include "TransitionSlot.h"
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;
using TransitionAudible = SXMediaPlayerPlayListEntryTransitionAudible;
using EntryNodes::Node;

namespace {

// Tolerance for snapping a computed frame count to a whole number before it is rounded up.
constexpr double kEpsilon = SXMediaPlayerMath::frameCountDeltaPrecision;

// floor(frames x sampleRate x rate / scale) without rounding; scale is not 0.
unsigned __int128 SamplesBeforeFrame(unsigned long long frames, unsigned int sampleRate, unsigned int rate,
                                     unsigned int scale) {
    // Three 32-bit factors need up to 96 bits, so the product is formed in 128 bits and divided
    // last. Dividing earlier would drop fractions of a sample that add up over a long entry.
    return static_cast<unsigned __int128>(frames) * sampleRate * rate / scale;
}

// Caps instead of wrapping, so an oversized count reads as the largest 32-bit value and not as a
// small, plausible one.
unsigned int LimitTo32Bits(unsigned __int128 v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(v);
}

// The refusals shared by the frame-to-sample conversions.
SXMediaPlayerError::Type CheckConversion(unsigned int rate, unsigned int scale, unsigned int sampleRate,
                                         const void* out) {
    // Bad arguments are reported ahead of a missing sample rate, which has its own code: it counts
    // as a fault of the object, not of the call.
    if (rate == 0 || scale == 0 || !out)
        return ERROR_INVALID_ARG;
    return sampleRate == 0 ? ERROR_INVALID_OBJECT : ERROR_OKAY;
}

// v + 0.5 truncated into 64 bits; out-of-range values saturate.
unsigned long long RoundToUInt64(double v) {
    // Adding a half and truncating rounds to nearest, with halves going up: 440.5 gives 441 and
    // 440.4 gives 440.
    v += 0.5;
    // Written as a negated comparison so that NaN, which fails each ordered comparison, also ends
    // up as 0.
    if (!(v >= 0))
        return 0;
    // The literal is 2 to the power 64, the first value that does not fit. Converting it or
    // anything larger to the integer type would be undefined behaviour.
    if (v >= 18446744073709551616.0)
        return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(v);
}

}  // namespace

// The base constructor decides valid_. When it has failed, the frame pair keeps its initial
// values.
Audible::SXMediaPlayerPlayListEntryAudible() {
    if (!valid_)
        return;
    videoFrameRate_ = kDefaultVideoFrameRate;
    videoFrameScale_ = kDefaultVideoFrameScale;
}

// Makes a deep copy: the new entry gets a transition of its own, because both destructors delete
// theirs. A transition that cannot be copied makes the new entry invalid, so callers have to check
// validity after copying.
Audible::SXMediaPlayerPlayListEntryAudible(const SXMediaPlayerPlayListEntryAudible& other)
    : SXMediaPlayerPlayListEntry(other) {
    if (!valid_)
        return;
    CopyAudibleValues(other);
    if (other.transition_) {
        transition_ = TransitionAudible::Copy(other.transition_);
        if (!transition_)
            valid_ = false;
    }
}

Audible& Audible::operator=(const SXMediaPlayerPlayListEntryAudible& other) {
    if (this == &other)
        return *this;
    // The old transition goes first, while its pointer is still held; the slot is then null and
    // stays null when the other entry has no transition.
    DeleteTransition();
    SXMediaPlayerPlayListEntry::operator=(other);
    CopyAudibleValues(other);
    if (other.transition_)
        transition_ = TransitionAudible::Copy(other.transition_);
    return *this;
}

// Copies the plain values shared by copy construction and assignment. The transition is left to
// the callers because it needs a deep copy; a new plain field belongs here and in operator==.
void Audible::CopyAudibleValues(const SXMediaPlayerPlayListEntryAudible& other) {
    audioSampleRate_ = other.audioSampleRate_;
    videoFrameRate_ = other.videoFrameRate_;
    videoFrameScale_ = other.videoFrameScale_;
    normalizedMasterGain_ = other.normalizedMasterGain_;
    rampedGain_ = other.rampedGain_;
    fadeInSeconds_ = other.fadeInSeconds_;
    fadeOutSeconds_ = other.fadeOutSeconds_;
    muted_ = other.muted_;
}

bool Audible::operator==(const SXMediaPlayerPlayListEntryAudible& other) const {
    if (this == &other)
        return true;
    // Gains and fades are compared exactly, without a tolerance. The transition takes no part, so
    // entries that differ in nothing else compare equal here.
    return SXMediaPlayerPlayListEntry::operator==(other) && audioSampleRate_ == other.audioSampleRate_ &&
           videoFrameRate_ == other.videoFrameRate_ && videoFrameScale_ == other.videoFrameScale_ &&
           muted_ == other.muted_ && normalizedMasterGain_ == other.normalizedMasterGain_ &&
           rampedGain_ == other.rampedGain_ && fadeInSeconds_ == other.fadeInSeconds_ &&
           fadeOutSeconds_ == other.fadeOutSeconds_;
}

Audible::~SXMediaPlayerPlayListEntryAudible() {
    DeleteTransition();
}

// Deletes and clears the pointer under the lock, so another thread that takes the same lock sees
// either the whole transition or null. Without an initialised lock nothing is touched.
void Audible::DeleteTransition() {
    if (!transitionLockReady_)
        return;
    PosixLock guard(&transitionLock_);
    delete transition_;
    transition_ = nullptr;
}

SXMediaPlayerPlayListEntryAudibleFixedLengthSource::~SXMediaPlayerPlayListEntryAudibleFixedLengthSource() = default;
SXMediaPlayerPlayListEntryAudibleVariableLengthSource::~SXMediaPlayerPlayListEntryAudibleVariableLengthSource() =
    default;

// ---------------------------------------------------------------------------
// Conversions

SXMediaPlayerError::Type Audible::GetNumAudioSamplesPerVideoFrameReal(unsigned int rate, unsigned int scale,
                                                                      unsigned int sampleRate, double* samples) {
    if (SXMediaPlayerError::Type status = CheckConversion(rate, scale, sampleRate, samples); status != ERROR_OKAY)
        return status;
    *samples = sampleRate * (static_cast<double>(rate) / scale);
    return ERROR_OKAY;
}

// The count varies from frame to frame. At 48000 with 1001 and 30000 the frames 0 to 4 hold 1601,
// 1602, 1601, 1602 and 1602 samples, together exactly 8008. The 64-bit literal in frame + 1ull
// keeps the highest 32-bit frame index from wrapping to 0.
SXMediaPlayerError::Type Audible::GetNumAudioSamplesAtVideoFrame(unsigned int rate, unsigned int scale,
                                                                 unsigned int sampleRate, unsigned int frame,
                                                                 unsigned int* samples) {
    if (SXMediaPlayerError::Type status = CheckConversion(rate, scale, sampleRate, samples); status != ERROR_OKAY)
        return status;
    // The whole samples up to the end of the frame less those up to its
    // start, so that no sample falls into two frames or into none.
    *samples = LimitTo32Bits(SamplesBeforeFrame(frame + 1ull, sampleRate, rate, scale) -
                             SamplesBeforeFrame(frame, sampleRate, rate, scale));
    return ERROR_OKAY;
}

// Counts the samples of a segment that starts at frame 0. It equals the sum of
// GetNumAudioSamplesAtVideoFrame over those frames as long as no result is capped, since the frame
// borders cancel out: 5 frames give 8008 in the example above.
SXMediaPlayerError::Type Audible::GetNumAudioSamplesInVideoSegment(unsigned int rate, unsigned int scale,
                                                                   unsigned int sampleRate, unsigned int frames,
                                                                   unsigned int* samples) {
    if (SXMediaPlayerError::Type status = CheckConversion(rate, scale, sampleRate, samples); status != ERROR_OKAY)
        return status;
    *samples = LimitTo32Bits(SamplesBeforeFrame(frames, sampleRate, rate, scale));
    return ERROR_OKAY;
}

// Rounds to the nearest sample: 10 milliseconds at 44100 give 441. The product is a double, so
// above 2 to the power 53 single samples can no longer be told apart. A sample rate of 0 is an
// argument error here, unlike in the frame conversions.
SXMediaPlayerError::Type Audible::ConvertMillisecondsToAudioSamples(unsigned long long milliseconds,
                                                                    unsigned long long sampleRate,
                                                                    unsigned long long* samples) {
    if (sampleRate == 0 || !samples)
        return ERROR_INVALID_ARG;
    *samples = RoundToUInt64(static_cast<double>(milliseconds) * (static_cast<double>(sampleRate) / 1000));
    return ERROR_OKAY;
}

// The inverse of the conversion above, rounded to whole milliseconds, so a round trip may lose
// samples: 100 samples at 48000 are 2.08 milliseconds, stored as 2, which convert back to 96.
SXMediaPlayerError::Type Audible::ConvertAudioSamplesToMilliseconds(unsigned long long samples,
                                                                    unsigned long long sampleRate,
                                                                    unsigned long long* milliseconds) {
    if (sampleRate == 0 || !milliseconds)
        return ERROR_INVALID_ARG;
    *milliseconds = RoundToUInt64(static_cast<double>(samples) * (1000 / static_cast<double>(sampleRate)));
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Lengths and rates

SXMediaPlayerError::Type Audible::GetAudioSampleRate(unsigned int* rate) {
    return GiveValue(valid_, rate, audioSampleRate_);
}

// The base class's length field is returned as it is, because for audible entries it counts
// samples and not video frames.
SXMediaPlayerError::Type Audible::GetAudioDuration(unsigned int* samples) {
    return GiveValue(valid_, samples, numFrames_);
}

// Either pointer may be null when the caller wants just one half of the pair.
SXMediaPlayerError::Type Audible::GetVideoFrameRateAndScale(unsigned int* rate, unsigned int* scale) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rate)
        *rate = videoFrameRate_;
    if (scale)
        *scale = videoFrameScale_;
    return ERROR_OKAY;
}

// A zero in either argument leaves the current pair alone and still reports success. The two
// values change together, since they mean something only as a ratio. The sample count stays, so
// the duration in seconds holds while the frame count moves: 96000 samples at 48000 are 50 frames
// with 1 and 25, and 100 frames with 1 and 50.
SXMediaPlayerError::Type Audible::FollowVideoFrameRateAndScale(unsigned int rate, unsigned int scale) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rate != 0 && scale != 0) {
        videoFrameRate_ = rate;
        videoFrameScale_ = scale;
    }
    return ERROR_OKAY;
}

// Length before the speed ramp, in frames of the entry's own pair and with its fraction. 8008
// samples at 48000 with 1001 and 30000 give 240240000 / 48048000, which is 5. The sample rate and
// the frame rate form the divisor, so a zero in either is refused first.
SXMediaPlayerError::Type Audible::GetOriginalNumPlayListFramesReal(double* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    if (audioSampleRate_ == 0)
        return ERROR_INVALID_OBJECT;
    if (videoFrameRate_ == 0)
        return ERROR_INVALID_ARG;
    // duration / (sample rate x rate / scale), ordered so that whole
    // results stay whole.
    *frames =
        static_cast<double>(numFrames_) * videoFrameScale_ / (static_cast<double>(audioSampleRate_) * videoFrameRate_);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetOriginalNumPlayListFrames(unsigned int* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    double real = 0;
    if (SXMediaPlayerError::Type status = GetOriginalNumPlayListFramesReal(&real); status != ERROR_OKAY)
        return status;
    // A started frame counts as a whole one: 12012 samples at 1601.6 a frame are 7.5 frames and
    // give 8. Snapping comes before the rounding up, as otherwise floating-point noise just above
    // 5 would turn 5 frames into 6.
    const double whole = std::ceil(SXMediaPlayerMath::SnapToWholeNumber(real, kEpsilon));
    *frames = SXMediaPlayerMath::TruncateToFrameIndex(whole);
    return ERROR_OKAY;
}

// Sets the length through a frame count in the entry's own pair. The stored samples are truncated,
// and the rounding up in GetOriginalNumPlayListFrames makes up for it: 1 frame stores 1601
// samples, which read back as 0.9996 frames and so as 1. A length beyond 32 bits is refused and
// the old one kept.
SXMediaPlayerError::Type Audible::OverrideOriginalNumPlayListFrames(unsigned int frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (frames == 0)
        return ERROR_INVALID_ARG;
    if (videoFrameRate_ == 0 || videoFrameScale_ == 0)
        return ERROR_INVALID_OP;
    const unsigned __int128 samples = SamplesBeforeFrame(frames, audioSampleRate_, videoFrameRate_, videoFrameScale_);
    if (samples > UINT32_MAX)
        return ERROR_INVALID_ARG;
    numFrames_ = static_cast<unsigned int>(samples);
    return ERROR_OKAY;
}

// Neither rate nor scale may be null, as both are written without a check. They are filled in even
// when the frame count then fails, so the status speaks for the count.
SXMediaPlayerError::Type Audible::GetFrameData(unsigned int* rate, unsigned int* scale, unsigned int* frames) {
    *rate = videoFrameRate_;
    *scale = videoFrameScale_;
    return GetOriginalNumPlayListFrames(frames);
}

// Common entry to the speed ramp. It checks validity, works out the unramped frame count and
// passes op the ramp, the entry's own pair and that count. op is not run when either step fails,
// so its output stays untouched, and callers need no validity check of their own.
template <typename Op>
SXMediaPlayerError::Type Audible::WithEffectiveRamp(Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int frames = 0;
    if (SXMediaPlayerError::Type status = GetOriginalNumPlayListFrames(&frames); status != ERROR_OKAY)
        return status;
    return op(EffectiveRamp(), videoFrameRate_, videoFrameScale_, static_cast<double>(frames));
}

// Ramped length at the playback pair over the full range 0 to 1, whatever the trim points are. The
// point and fade calculations build on this untrimmed count.
SXMediaPlayerError::Type Audible::GetTotalNumPlayListFrames(unsigned int pr, unsigned int ps, unsigned int* frames) {
    return WithEffectiveRamp([&](Ramp& r, unsigned int rate, unsigned int scale, double n) {
        return r.GetRampedDuration(rate, scale, pr, ps, n, 0.0, 1.0, frames);
    });
}

// As the total above, but between the trim points. The ramp gets the points themselves, because at
// varying speed a share of the source is not the same share of the playing time.
SXMediaPlayerError::Type Audible::GetNumPlayablePlayListFrames(unsigned int pr, unsigned int ps, unsigned int* frames) {
    return WithEffectiveRamp([&](Ramp& r, unsigned int rate, unsigned int scale, double n) {
        return r.GetRampedDuration(rate, scale, pr, ps, n, pointIn_, pointOut_, frames);
    });
}

// The frame count against which SetFrameIndexPointIn and SetFrameIndexPointOut check an index and
// turn it into a fraction, in the entry's own pair.
SXMediaPlayerError::Type Audible::GetTotalFrameCountForPoints(unsigned int* total) {
    return GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, total);
}

// Turns a frame count into a time code for the pair pr and ps. The count arrives as a callable and
// is run after the arguments are checked, and its error is passed on with text unchanged.
template <typename Count>
SXMediaPlayerError::Type Audible::TimeCodeOfCount(unsigned int pr, unsigned int ps,
                                                  SXMediaPlayerEnums::TemporalInformationFormat format, Count count,
                                                  std::string* text) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!text || !SXMediaPlayerEnums::IsValidTemporalInformationFormat(format))
        return ERROR_INVALID_ARG;
    unsigned int frames = 0;
    if (SXMediaPlayerError::Type status = count(&frames); status != ERROR_OKAY)
        return status;
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(pr, ps, frames, false, 0, 0, 0, 0, ':');
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                            std::string* text) {
    return GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, format, text);
}

SXMediaPlayerError::Type Audible::GetTotalNumPlayListFrames(unsigned int pr, unsigned int ps,
                                                            SXMediaPlayerEnums::TemporalInformationFormat format,
                                                            std::string* text) {
    // The lambda passes a plain integer pointer, which selects the numeric overload; the text
    // overloads end here and do not call themselves again.
    return TimeCodeOfCount(
        pr, ps, format, [&](unsigned int* n) { return GetTotalNumPlayListFrames(pr, ps, n); }, text);
}

SXMediaPlayerError::Type Audible::GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text) {
    return GetNumPlayablePlayListFrames(videoFrameRate_, videoFrameScale_, format, text);
}

SXMediaPlayerError::Type Audible::GetNumPlayablePlayListFrames(unsigned int pr, unsigned int ps,
                                                               SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text) {
    return TimeCodeOfCount(
        pr, ps, format, [&](unsigned int* n) { return GetNumPlayablePlayListFrames(pr, ps, n); }, text);
}

SXMediaPlayerError::Type Audible::GetDurationSeconds(unsigned int pr, unsigned int ps, double in, double out,
                                                     double* seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The negated comparisons also turn away NaN. Together with in > out they make sure that both
    // points lie between 0 and 1.
    if (!(in >= 0) || !(out <= 1) || in > out || !seconds || pr == 0 || ps == 0)
        return ERROR_INVALID_ARG;
    // Equal points still select one frame, so the answer is the length of a single frame and not
    // 0: 1 and 25 give 0.04 seconds.
    if (in == out) {
        *seconds = static_cast<double>(pr) / ps;
        return ERROR_OKAY;
    }
    // Otherwise the share between the points is taken of the ramped length in seconds: 250 frames
    // with 1 and 25 last 10 seconds, and points 0.25 and 0.75 leave 5.
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumPlayListFrames(pr, ps, &total); status != ERROR_OKAY)
        return status;
    *seconds = static_cast<double>(pr) * total / ps * (out - in);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Points

SXMediaPlayerError::Type Audible::FrameOfPoint(unsigned int pr, unsigned int ps, double point, unsigned int* frame) {
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumPlayListFrames(pr, ps, &total); status != ERROR_OKAY)
        return status;
    *frame = total == 0 ? 0u : SXMediaPlayerMath::RoundToFrameIndex((total - 1.0) * point);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetPlayListTrimPoints(unsigned int pr, unsigned int ps, unsigned int* in,
                                                        unsigned int* out) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Both indices are worked out before either is written, so a failure leaves the caller's
    // values alone. Either output may be null.
    unsigned int first = 0, last = 0;
    SXMediaPlayerError::Type status = FrameOfPoint(pr, ps, pointIn_, &first);
    if (status == ERROR_OKAY)
        status = FrameOfPoint(pr, ps, pointOut_, &last);
    if (status != ERROR_OKAY)
        return status;
    if (in)
        *in = first;
    if (out)
        *out = last;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetPlayListTrimPoints(unsigned int* in, unsigned int* out) {
    return GetPlayListTrimPoints(videoFrameRate_, videoFrameScale_, in, out);
}

// The reverse of FrameOfPoint: with 101 frames, index 25 is stored as 0.25 and reads back as 25.
// What is kept is the fraction, so the index read later moves when the length or the speed ramp
// changes.
SXMediaPlayerError::Type Audible::SetFrameIndexPointIn(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    // This also refuses each index of an empty entry, so a total below 2 in the next step means
    // exactly one frame. That case uses 0, because the division would be 0 / 0.
    if (index >= total)
        return ERROR_INVALID_ARG;
    return SetNormalizedPointIn(total < 2 ? 0.0 : index / (total - 1.0));
}

// Same conversion as for the point in. The index names the last frame to play, so with 101 frames
// index 100 gives a point out of 1.
SXMediaPlayerError::Type Audible::SetFrameIndexPointOut(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    if (index >= total)
        return ERROR_INVALID_ARG;
    return SetNormalizedPointOut(total < 2 ? 0.0 : index / (total - 1.0));
}

SXMediaPlayerError::Type Audible::GetFrameIndexPointIn(unsigned int* index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!index)
        return ERROR_INVALID_ARG;
    return FrameOfPoint(videoFrameRate_, videoFrameScale_, pointIn_, index);
}

SXMediaPlayerError::Type Audible::GetFrameIndexPointOut(unsigned int* index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!index)
        return ERROR_INVALID_ARG;
    return FrameOfPoint(videoFrameRate_, videoFrameScale_, pointOut_, index);
}

// Unlike FrameOfPoint, this scales by the whole count and truncates, so it tells elapsed time and
// not a frame index. With 100 frames, point 1 gives the time code of 100, the full length, where
// FrameOfPoint gives 99.
SXMediaPlayerError::Type Audible::TimeCodeOfPoint(unsigned int pr, unsigned int ps,
                                                  SXMediaPlayerEnums::TemporalInformationFormat format, double point,
                                                  std::string* text) {
    return TimeCodeOfCount(
        pr, ps, format,
        [&](unsigned int* frame) {
            unsigned int total = 0;
            SXMediaPlayerError::Type status = GetTotalNumPlayListFrames(pr, ps, &total);
            if (status == ERROR_OKAY)
                *frame = SXMediaPlayerMath::TruncateToFrameIndex(total * point);
            return status;
        },
        text);
}

SXMediaPlayerError::Type Audible::GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return GetPointIn(videoFrameRate_, videoFrameScale_, format, text);
}

SXMediaPlayerError::Type Audible::GetPointIn(unsigned int pr, unsigned int ps,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeOfPoint(pr, ps, format, pointIn_, text);
}

SXMediaPlayerError::Type Audible::GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return GetPointOut(videoFrameRate_, videoFrameScale_, format, text);
}

SXMediaPlayerError::Type Audible::GetPointOut(unsigned int pr, unsigned int ps,
                                              SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    // One zero replaces both values, because keeping the other would mix two unrelated ratios.
    if (pr == 0 || ps == 0) {
        pr = kDefaultVideoFrameRate;
        ps = kDefaultVideoFrameScale;
    }
    return TimeCodeOfPoint(pr, ps, format, pointOut_, text);
}

// ---------------------------------------------------------------------------
// Gain, muting and fades

SXMediaPlayerError::Type Audible::SetNormalizedMasterGain(double gain) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Refuses negative gains and NaN. There is no upper limit, so gains above 1 are accepted.
    if (!(gain >= 0))
        return ERROR_INVALID_ARG;
    normalizedMasterGain_ = gain;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetNormalizedMasterGain(double* gain) {
    return GiveValue(valid_, gain, normalizedMasterGain_);
}

// Works on an invalid entry too and always succeeds; IsMuted likewise reads the flag without a
// check.
SXMediaPlayerError::Type Audible::SetMuted(bool muted) {
    muted_ = muted;
    return ERROR_OKAY;
}

bool Audible::IsMuted() {
    return muted_;
}

// The ramped gain calls from here to ClearRampedGain check the entry and leave the channel, node
// and value checks to the collection, whose status is returned unchanged.
SXMediaPlayerError::Type Audible::AddRampedGainNodeValue(int channel, double position, double value) {
    return valid_ ? rampedGain_.AddNodeValue(channel, position, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::SetRampedGainNodeValue(int channel, unsigned int node, double value) {
    return valid_ ? rampedGain_.SetNodeValue(channel, node, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::SetRampedGainNodeValue(int channel, unsigned int node, double position, double value,
                                                         bool allowAdjust) {
    return valid_ ? rampedGain_.SetNodeValue(channel, node, position, value, allowAdjust) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::GetRampedGainNodeValue(int channel, unsigned int node, double* position,
                                                         double* value) {
    return valid_ ? rampedGain_.GetNodeValue(channel, node, position, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::RemoveRampedGainNode(int channel, unsigned int node) {
    return valid_ ? rampedGain_.RemoveNode(channel, node) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::RemovedRampedGainChannel(int channel) {
    return valid_ ? rampedGain_.RemoveChannel(channel) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::GetRampedGainNodeCount(int channel, unsigned int* count) {
    return valid_ ? rampedGain_.GetNodeCount(channel, count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::GetRampedGainValue(int channel, double position, double* value) {
    return valid_ ? rampedGain_.GetValue(channel, position, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::ClearRampedGain() {
    return valid_ ? rampedGain_.Clear() : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Audible::GetChannelMappedNormalizedRampCollection(GainCollection* gains) {
    return GiveValue(valid_, gains, rampedGain_);
}

SXMediaPlayerError::Type Audible::SetFadeDuration(double inSeconds, double outSeconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    fadeInSeconds_ = inSeconds;
    fadeOutSeconds_ = outSeconds;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Audible::GetFadeDuration(double* inSeconds, double* outSeconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (inSeconds)
        *inSeconds = fadeInSeconds_;
    if (outSeconds)
        *outSeconds = fadeOutSeconds_;
    return ERROR_OKAY;
}

// Zero seconds on both sides is how "no fade" is stored, and it goes through the setter so that an
// invalid entry is refused.
SXMediaPlayerError::Type Audible::ClearFade() {
    return SetFadeDuration(0, 0);
}

// Fades are stored in seconds while the location is given relative to the entry, so the ramped
// length is turned into seconds first. That length is the untrimmed one; the trim points are
// passed along separately.
SXMediaPlayerError::Type Audible::GetFadeValue(unsigned int pr, unsigned int ps, double location, double* gain) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumPlayListFrames(pr, ps, &total); status != ERROR_OKAY)
        return status;
    const double seconds = static_cast<double>(pr) * total / ps;
    return FadeGain::At(seconds, pointIn_, pointOut_, fadeInSeconds_, fadeOutSeconds_, location, gain);
}

// ---------------------------------------------------------------------------
// Mapping

SXMediaPlayerError::Type Audible::MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned int pr, unsigned int ps,
                                                                                  unsigned int playbackFrame,
                                                                                  unsigned int* sourceFrame) {
    return MapPlaybackFrameIndexToSourcePlayListFrameIndex(pr, ps, pointIn_, pointOut_, playbackFrame, sourceFrame);
}

SXMediaPlayerError::Type Audible::MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned int pr, unsigned int ps,
                                                                                  double in, double out,
                                                                                  unsigned int playbackFrame,
                                                                                  unsigned int* sourceFrame) {
    return WithEffectiveRamp([&](Ramp& r, unsigned int rate, unsigned int scale, double n) {
        return r.GetSourceFrameIndex(rate, scale, pr, ps, n, in, out, playbackFrame, sourceFrame);
    });
}

// Same mapping with the fractional source position kept, for callers that need to know where
// between two frames the playback frame falls.
SXMediaPlayerError::Type Audible::MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int pr, unsigned int ps,
                                                                              unsigned int playbackFrame,
                                                                              double* sourceFrame) {
    return MapPlaybackFrameIndexToSourceFrameIndexReal(pr, ps, pointIn_, pointOut_, playbackFrame, sourceFrame);
}

SXMediaPlayerError::Type Audible::MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int pr, unsigned int ps,
                                                                              double in, double out,
                                                                              unsigned int playbackFrame,
                                                                              double* sourceFrame) {
    return WithEffectiveRamp([&](Ramp& r, unsigned int rate, unsigned int scale, double n) {
        return r.GetSourceFrameIndexReal(rate, scale, pr, ps, n, in, out, playbackFrame, sourceFrame);
    });
}

// Works on a location instead of a frame index, and hands the ramp no trim points.
SXMediaPlayerError::Type Audible::MapPlaybackLocationToSourceLocation(unsigned int pr, unsigned int ps, double location,
                                                                      double* sourceLocation) {
    return WithEffectiveRamp([&](Ramp& r, unsigned int rate, unsigned int scale, double n) {
        return r.GetNormalizedSourceLocation(rate, scale, pr, ps, n, location, sourceLocation);
    });
}

// ---------------------------------------------------------------------------
// Transition and templates

SXMediaPlayerError::Type Audible::SetTransition(TransitionAudible* transition) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return SetTransitionWithoutObjectValidityCheck(transition);
}

// For use while valid_ does not yet say anything about the entry, as during Deserialize. The
// pointer put into the slot is later deleted by this entry, so a caller must not delete it as
// well.
SXMediaPlayerError::Type Audible::SetTransitionWithoutObjectValidityCheck(TransitionAudible* transition) {
    return TransitionSlot::Replace(transitionLockReady_, &transitionLock_, transition_, transition);
}

bool Audible::HasTransition() {
    return transition_ != nullptr;
}

// Takes over the settings of the template entry t. The base class goes first, and if it refuses,
// the muting and the transition of this entry stay as they were.
SXMediaPlayerError::Type Audible::AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr,
                                                            unsigned int ps, ReplaceType type) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // This check must precede the cast to Audible further down, which is a static_cast and does
    // not test the type itself.
    if (!t || !IsAudibleEntry(t))
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::AssumeTemplatedProperties(t, pr, ps, type);
        status != ERROR_OKAY) {
        return status;
    }
    auto* source = static_cast<Audible*>(t);
    TemplateRestriction restriction = TemplateRestrictionNone;
    if (SXMediaPlayerError::Type status = source->GetTemplateRestriction(&restriction); status != ERROR_OKAY)
        return status;
    // Template points copy the muting as it is. Under the speed rules with a required replacement,
    // a source that is silence also mutes this entry, even if its own flag is off. In all other
    // cases this entry keeps its flag.
    if (type == ReplaceTypeTemplatePoints)
        muted_ = source->muted_;
    else if (type == ReplaceTypeHonourSpeedRules && restriction == TemplateRestrictionReplacementRequired)
        muted_ = source->muted_ || source->GetType() == TypeAudibleSilence;
    // Comes after the last possible refusal, so a refused call does not touch either transition.
    // Both locks are passed because two entries' slots are involved.
    TransitionSlot::TakeOver(source->transitionLockReady_, &source->transitionLock_, source->transition_,
                             &transitionLock_, transition_);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Audible::Serialize(Node* node) {
    return SerializeAudible(node);
}

// Writes the base class's part as a nested value and the fields of this class beside it. The keys
// are found by index, and Deserialize uses the same indices, so the order of the key table must
// not change.
SXMediaPlayerError::Type Audible::SerializeAudible(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapWriter map;
    map.AddWith(SXMediaPlayerSerializable::SerializationKeyStrings[SerializationKeyBaseClass],
                [&](Node* c) { return SerializeEntry(c); });
    map.Add(k[0], audioSampleRate_);
    map.Add(k[1], videoFrameRate_);
    map.Add(k[2], videoFrameScale_);
    // The collection writes nothing of its own; an empty map (rather than an
    // empty node) keeps the tree convertible to JSON.
    map.AddWith(k[5], [&](Node* c) {
        SXMediaPlayerError::Type status = rampedGain_.Serialize(c);
        if (status == ERROR_OKAY)
            status = c->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeProperties);
        return status;
    });
    map.Add(k[6], fadeInSeconds_);
    map.Add(k[7], fadeOutSeconds_);
    map.Add(k[8], muted_);
    // The key is left out when there is no transition, which is why reading treats it as optional.
    if (transition_)
        map.AddObject(k[3], *transition_);
    return map.Finish(node, kClassName, kCurrentVersion);
}

// An error is returned just for a null node or a foreign class name, and the entry is then
// unchanged. Unreadable content still returns ERROR_OKAY but leaves valid_ false, so callers must
// check validity as well as the status.
SXMediaPlayerError::Type Audible::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    // The old transition is dropped before anything is read; otherwise an entry stored without one
    // would keep it.
    SetTransitionWithoutObjectValidityCheck(nullptr);
    const unsigned int version = node->GetVersion();
    // Data with a version number above the known one is not interpreted at all; the entry just
    // becomes invalid.
    if (version > kCurrentVersion) {
        valid_ = false;
        return ERROR_OKAY;
    }
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapReader map(node, version == kCurrentVersion, k, kKeyCount);
    Node* base = map.Ok() ? map.Base() : nullptr;
    // The base part is read first. A missing base, a failed read or a base that declares itself
    // invalid all fail the whole entry.
    if (!base || SelectiveDeserialize(this, base) != ERROR_OKAY || !valid_)
        map.Fail();
    map.Required(k[0], &audioSampleRate_);
    map.Required(k[1], &videoFrameRate_);
    map.Required(k[2], &videoFrameScale_);
    // An empty map or an empty node: the gains travel elsewhere.
    map.Object_(k[5], true, rampedGain_, [&] { return rampedGain_.IsValid(); });
    map.Required(k[6], &fadeInSeconds_);
    map.Required(k[7], &fadeOutSeconds_);
    // The flag is reset before the optional key is looked up, so data without that key gives an
    // unmuted entry and not whatever was set before.
    if (map.Ok())
        muted_ = false;
    map.Optional(k[8], &muted_);
    if (map.Ok()) {
        if (Node* child = map.FindMutable(k[3])) {
            // The old revision is converted with the entry's playable
            // duration, measured while the entry counts as valid.
            auto used = [&](double* seconds, bool* convert) {
                *convert = videoFrameScale_ != 0;
                // With a scale of 0 the length in seconds would be a division by zero, so no
                // conversion is asked for and this alone does not count as a failure.
                if (!*convert)
                    return true;
                unsigned int total = 0;
                // The count goes through WithEffectiveRamp, which refuses an invalid entry. The
                // final value of valid_ is set at the end of Deserialize.
                valid_ = true;
                if (GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, &total) != ERROR_OKAY)
                    return false;
                *seconds = static_cast<double>(videoFrameRate_) * total / videoFrameScale_ * (pointOut_ - pointIn_);
                return true;
            };
            auto attach = [&](TransitionAudible* t) { return SetTransitionWithoutObjectValidityCheck(t); };
            if (!TransitionSlot::ReadStored<TransitionAudible>(child, used, attach))
                map.Fail();
        }
    }
    // Version 0 kept the trim points in the abstracted pair. They are moved over, and the
    // abstracted pair is reset to the full range 0 to 1 so that the trim is held in one place.
    if (map.Ok() && version == 0) {
        pointIn_ = pointInAbstracted_;
        pointOut_ = pointOutAbstracted_;
        pointInAbstracted_ = 0;
        pointOutAbstracted_ = 1.0;
    }
    // The single point where the outcome of all the reads becomes the validity of the entry.
    valid_ = map.Ok();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Variable-length sources

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::AddRampedSpeedNode(unsigned int) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetRampedSpeedNodeNormedPosition(
    unsigned int, double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetRampedSpeedNodeSpeed(unsigned int,
                                                                                                        double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type
SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int, double,
                                                                                                double) {
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::RemoveRampedSpeedNode(unsigned int) {
    return ERROR_INVALID_OP;
}

// Changes how the stored samples are interpreted without converting them: 96000 samples last 2
// seconds at 48000 and 4 seconds at 24000.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioSampleRate(unsigned int rate) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rate == 0)
        return ERROR_INVALID_ARG;
    audioSampleRate_ = rate;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioDuration(unsigned int samples) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (samples == 0)
        return ERROR_INVALID_ARG;
    numFrames_ = samples;
    return ERROR_OKAY;
}

// Converts with the sample rate and frame pair in force at the time of the call, so set those
// first. 50 frames at 48000 with 1 and 25 store 96000 samples; if the rate is then lowered to
// 24000, the same samples read as 100 frames. A length beyond 32 bits is capped here, where
// OverrideOriginalNumPlayListFrames refuses it.
SXMediaPlayerError::Type
SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioDurationInOriginalPlayListFrames(unsigned int frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (frames == 0 || videoFrameScale_ == 0)
        return ERROR_INVALID_ARG;
    numFrames_ = LimitTo32Bits(SamplesBeforeFrame(frames, audioSampleRate_, videoFrameRate_, videoFrameScale_));
    return ERROR_OKAY;
}

// Zeros are accepted without effect, as in the method it calls, so ERROR_OKAY does not prove that
// the pair has changed.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryAudibleVariableLengthSource::SetVideoFrameRateAndScale(
    unsigned int rate, unsigned int scale) {
    return FollowVideoFrameRateAndScale(rate, scale);
}
