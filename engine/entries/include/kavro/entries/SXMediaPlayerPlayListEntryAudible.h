// The abstract base of every entry on an audible track (clip audio,
// standalone audio, silence): the audio's sample rate, the video frame rate
// and scale at which the audio is measured against the playlist, a master
// gain, per-channel gain ramps, fades, a mute flag and one optional audible
// transition to the next entry. The entry's length is its audio duration in
// sample frames (one sample of every channel), kept in the entry base's
// original frame count; the playlist measures it in video frames of the
// entry's own rate and scale. The class converts between sample frames,
// playlist frames and seconds, maps playback frames to source positions
// through the entry's effective speed ramp, and its class-level factories
// copy an audible entry of any kind and make one from a node by its tag.
//
// SXMediaPlayerPlayListEntryAudibleFixedLengthSource is the base of the kinds
// whose length comes from a file; SXMediaPlayerPlayListEntryAudibleVariableLengthSource
// of those that are given their length (silence), which have no speed ramp
// of their own.
//
// Ownership: the entry owns its transition (always its own copy).
//
// Threading: the entry base's transition lock guards replacing the
// transition; the gain collection and the speed ramps lock themselves.
// Everything else is serialised by the playlist's audible tracks-map lock.
#pragma once

#include <string>

#include "kavro/editing/SXMediaPlayerChannelMappedNormalizedRampCollection.h"
#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayerPlayListEntryTransitionAudible;

class SXMediaPlayerPlayListEntryAudible : public SXMediaPlayerPlayListEntry {
public:
    using GainCollection = SXMediaPlayerChannelMappedNormalizedRampCollection;

    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudible";
    static constexpr unsigned int kCurrentVersion = 2;
    // The persisted keys; an older index-map node numbers them 1025 upward.
    // "Effects" is not used.
    static constexpr int kKeyCount = 9;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "AudioSampleRate", "VideoFrameRate",        "VideoFrameScale",        "Transition", "Effects",
        "RampedGain",      "FadeInDurationSeconds", "FadeOutDurationSeconds", "Muted",
    };
    // The video time base of a new entry: 29.97 frames per second.
    static constexpr unsigned int kDefaultVideoFrameRate = 1001;
    static constexpr unsigned int kDefaultVideoFrameScale = 30000;

    SXMediaPlayerPlayListEntryAudible();
    // The entry base's copy, then the audible values and a copy of the
    // source's transition.
    SXMediaPlayerPlayListEntryAudible(const SXMediaPlayerPlayListEntryAudible& other);
    SXMediaPlayerPlayListEntryAudible& operator=(const SXMediaPlayerPlayListEntryAudible& other);
    // The base's equality and equal rates, mute flag, master gain, gains and
    // fades (not the transition).
    bool operator==(const SXMediaPlayerPlayListEntryAudible& other) const;
    ~SXMediaPlayerPlayListEntryAudible() override = 0;

    // A new entry of the source's kind (7, 8, 9), copy-constructed; null for
    // null, invalid or another kind. The caller owns it.
    static SXMediaPlayerPlayListEntryAudible* Copy(SXMediaPlayerPlayListEntryAudible* source);
    // Assigns the source to the target with the target kind's assignment.
    // Returns 0; 2 for null or invalid entries, another kind or a source of
    // another class.
    static SXMediaPlayerError::Type SoftCopy(SXMediaPlayerPlayListEntryAudible* target,
                                             SXMediaPlayerPlayListEntryAudible* source, bool keepEntryIndex);
    // A new entry of the kind the node's tag names, read from the node; null
    // for null, another tag or a reader that does not return 0. The entry may
    // come back invalid: callers check IsValid().
    static SXMediaPlayerPlayListEntryAudible* Create(SXMediaPlayerSerializationObject* node);
    // Reads the node with the level its tag names. Returns that level's
    // status; 2 for null or an unknown tag; 5 for an entry of another class.
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerPlayListEntryAudible* entry,
                                                         SXMediaPlayerSerializationObject* node);

    // Conversions between video frames and audio samples. S is the number of
    // samples in one video frame, sample rate x rate / scale. Each returns 0;
    // 2 for a rate or scale of 0 or a null output; 1 for a sample rate of 0.
    static SXMediaPlayerError::Type GetNumAudioSamplesPerVideoFrameReal(unsigned int rate, unsigned int scale,
                                                                        unsigned int sampleRate, double* samples);
    // The whole samples that fall into video frame `frame`: the counts of
    // successive frames add up to floor(n x S) exactly (integer arithmetic).
    static SXMediaPlayerError::Type GetNumAudioSamplesAtVideoFrame(unsigned int rate, unsigned int scale,
                                                                   unsigned int sampleRate, unsigned int frame,
                                                                   unsigned int* samples);
    // floor(frames x S), limited to 32 bits.
    static SXMediaPlayerError::Type GetNumAudioSamplesInVideoSegment(unsigned int rate, unsigned int scale,
                                                                     unsigned int sampleRate, unsigned int frames,
                                                                     unsigned int* samples);
    // Rounded half up; results beyond 64 bits saturate. Return 0; 2 for a
    // sample rate of 0 or a null output.
    static SXMediaPlayerError::Type ConvertMillisecondsToAudioSamples(unsigned long long milliseconds,
                                                                      unsigned long long sampleRate,
                                                                      unsigned long long* samples);
    static SXMediaPlayerError::Type ConvertAudioSamplesToMilliseconds(unsigned long long samples,
                                                                      unsigned long long sampleRate,
                                                                      unsigned long long* milliseconds);

    // Writes "BaseClass" and the keys at version 2; "RampedGain" is an empty
    // property map (the gains travel in the playlist document). Returns 0;
    // 2 for null; 6 when a node cannot be made; a child's failure (node
    // cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag (entry unchanged), else 0 with the
    // validity flag telling whether the node was read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // Lengths and rates.
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int* rate);
    // The duration in sample frames.
    SXMediaPlayerError::Type GetAudioDuration(unsigned int* samples);
    // Each output optional.
    SXMediaPlayerError::Type GetVideoFrameRateAndScale(unsigned int* rate, unsigned int* scale);
    // The length in video frames of the entry's rate. Returns 0; 2 for null
    // or a video rate of 0; 1 for a sample rate of 0.
    SXMediaPlayerError::Type GetOriginalNumPlayListFramesReal(double* frames);
    // The same rounded up to a whole frame (within 1e-9).
    SXMediaPlayerError::Type GetOriginalNumPlayListFrames(unsigned int* frames);
    // Sets the duration to n video frames' samples (64-bit arithmetic,
    // truncated). Returns 0; 2 for n of 0 or a duration beyond 32 bits; 4
    // while the video rate or scale is 0.
    SXMediaPlayerError::Type OverrideOriginalNumPlayListFrames(unsigned int frames);
    // The whole source's length T at the playlist's rate and scale through
    // the effective speed ramp; the ramp's status.
    SXMediaPlayerError::Type GetTotalNumPlayListFrames(unsigned int pr, unsigned int ps, unsigned int* frames);
    // The length of the window from point in to point out.
    SXMediaPlayerError::Type GetNumPlayablePlayListFrames(unsigned int pr, unsigned int ps, unsigned int* frames);
    // Time-code texts of the counts, at the entry's own rate or at pr and ps.
    // 2 for a null text or a format outside 1..4.
    SXMediaPlayerError::Type GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                       std::string* text);
    SXMediaPlayerError::Type GetTotalNumPlayListFrames(unsigned int pr, unsigned int ps,
                                                       SXMediaPlayerEnums::TemporalInformationFormat format,
                                                       std::string* text);
    SXMediaPlayerError::Type GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                          std::string* text);
    SXMediaPlayerError::Type GetNumPlayablePlayListFrames(unsigned int pr, unsigned int ps,
                                                          SXMediaPlayerEnums::TemporalInformationFormat format,
                                                          std::string* text);
    // The points as frames (T - 1) x point, rounded half up; each optional.
    SXMediaPlayerError::Type GetPlayListTrimPoints(unsigned int pr, unsigned int ps, unsigned int* in,
                                                   unsigned int* out);
    SXMediaPlayerError::Type GetPlayListTrimPoints(unsigned int* in, unsigned int* out);

    // Points on the (T - 1) scale of the entry's own rate: 2 unless the index
    // is below T; getters round half up.
    SXMediaPlayerError::Type SetFrameIndexPointIn(unsigned int index) override;
    SXMediaPlayerError::Type GetFrameIndexPointIn(unsigned int* index) override;
    SXMediaPlayerError::Type SetFrameIndexPointOut(unsigned int index) override;
    SXMediaPlayerError::Type GetFrameIndexPointOut(unsigned int* index) override;

    // Time codes of the points; the forms without a time base use the
    // entry's own. Return 0; 2 for a null text or a format outside 1..4; a
    // length query's failure. The point out at a zero time base is given at
    // 29.97 frames per second.
    virtual SXMediaPlayerError::Type GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                std::string* text);
    virtual SXMediaPlayerError::Type GetPointIn(unsigned int pr, unsigned int ps,
                                                SXMediaPlayerEnums::TemporalInformationFormat format,
                                                std::string* text);
    virtual SXMediaPlayerError::Type GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    virtual SXMediaPlayerError::Type GetPointOut(unsigned int pr, unsigned int ps,
                                                 SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    // 2 below 0 (no upper bound).
    virtual SXMediaPlayerError::Type SetNormalizedMasterGain(double gain);
    virtual SXMediaPlayerError::Type GetNormalizedMasterGain(double* gain);
    // No validity check. Returns 0.
    virtual SXMediaPlayerError::Type SetMuted(bool muted);
    virtual bool IsMuted();

    // Mapping through the effective speed ramp with the entry's rate, the
    // playlist's pr and ps and the original frame count; the ramp's status.
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned int pr, unsigned int ps,
                                                                                     unsigned int playbackFrame,
                                                                                     unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned int pr, unsigned int ps,
                                                                                     double in, double out,
                                                                                     unsigned int playbackFrame,
                                                                                     unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int pr, unsigned int ps,
                                                                                 unsigned int playbackFrame,
                                                                                 double* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int pr, unsigned int ps,
                                                                                 double in, double out,
                                                                                 unsigned int playbackFrame,
                                                                                 double* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackLocationToSourceLocation(unsigned int pr, unsigned int ps,
                                                                         double location, double* sourceLocation);
    // Seconds between two points (one frame when they are equal). Returns 0;
    // 2 for in < 0, out > 1, in > out, a null output or a zero time base.
    virtual SXMediaPlayerError::Type GetDurationSeconds(unsigned int pr, unsigned int ps, double in, double out,
                                                        double* seconds);

    // The gain collection's operations; 1 when invalid, else its status.
    SXMediaPlayerError::Type AddRampedGainNodeValue(int channel, double position, double value);
    SXMediaPlayerError::Type SetRampedGainNodeValue(int channel, unsigned int node, double value);
    SXMediaPlayerError::Type SetRampedGainNodeValue(int channel, unsigned int node, double position, double value,
                                                    bool allowAdjust);
    SXMediaPlayerError::Type GetRampedGainNodeValue(int channel, unsigned int node, double* position, double* value);
    SXMediaPlayerError::Type RemoveRampedGainNode(int channel, unsigned int node);
    SXMediaPlayerError::Type RemovedRampedGainChannel(int channel);
    SXMediaPlayerError::Type GetRampedGainNodeCount(int channel, unsigned int* count);
    SXMediaPlayerError::Type GetRampedGainValue(int channel, double position, double* value);
    SXMediaPlayerError::Type ClearRampedGain();
    // Copies the collection into the caller's. 2 for null.
    SXMediaPlayerError::Type GetChannelMappedNormalizedRampCollection(GainCollection* gains);

    // Fades in seconds: stored without range checks; getters' outputs
    // optional.
    SXMediaPlayerError::Type SetFadeDuration(double inSeconds, double outSeconds);
    SXMediaPlayerError::Type GetFadeDuration(double* inSeconds, double* outSeconds);
    SXMediaPlayerError::Type ClearFade();
    // The fade factor (0..1) at a normalized location. Returns 0; 2 for a
    // location outside 0..1 or a null output; 5 without fades; the length
    // query's failure.
    SXMediaPlayerError::Type GetFadeValue(unsigned int pr, unsigned int ps, double location, double* gain);

    // Transition: stores a copy of the caller's (null removes it). Returns
    // 0; 1 when invalid (the second form only needs the lock); 5 when the
    // copy fails (the entry then has none).
    SXMediaPlayerError::Type SetTransition(SXMediaPlayerPlayListEntryTransitionAudible* transition);
    SXMediaPlayerError::Type SetTransitionWithoutObjectValidityCheck(
        SXMediaPlayerPlayListEntryTransitionAudible* transition);
    // The attached transition (owned by the entry), or null.
    SXMediaPlayerPlayListEntryTransitionAudible* GetTransition() const { return transition_; }
    bool HasTransition() override;
    // The base's take-over, then the mute flag (replace type 3, or type 1 for
    // a template that must be replaced) and a copy of the template's
    // transition. 2 for a template that is null or not audible.
    SXMediaPlayerError::Type AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps,
                                                       ReplaceType type) override;

protected:
    SXMediaPlayerError::Type GetFrameData(unsigned int* rate, unsigned int* scale, unsigned int* frames) override;
    SXMediaPlayerError::Type GetTotalFrameCountForPoints(unsigned int* total) override;

    // Writes this class's node (used by the kinds under "BaseClass").
    SXMediaPlayerError::Type SerializeAudible(SXMediaPlayerSerializationObject* node);
    // The time base of the kinds that follow the playlist's: both non-zero
    // values replace it. Returns 0; 1 when invalid.
    SXMediaPlayerError::Type FollowVideoFrameRateAndScale(unsigned int rate, unsigned int scale);
    // Copies the audible values (members 1 to 8) of another entry.
    void CopyAudibleValues(const SXMediaPlayerPlayListEntryAudible& other);

    unsigned int audioSampleRate_ = 0;
    unsigned int videoFrameRate_ = 0;
    unsigned int videoFrameScale_ = 0;
    double normalizedMasterGain_ = 1.0;
    GainCollection rampedGain_;
    double fadeInSeconds_ = 0;
    double fadeOutSeconds_ = 0;
    bool muted_ = false;
    SXMediaPlayerPlayListEntryTransitionAudible* transition_ = nullptr;  // owned

private:
    void DeleteTransition();
    // Runs `op(ramp, rate, scale, frames)` on the effective ramp with the
    // entry's time base and original frame count; 1 when invalid.
    template <typename Op>
    SXMediaPlayerError::Type WithEffectiveRamp(Op op);
    // (T - 1) x point rounded half up at pr and ps.
    SXMediaPlayerError::Type FrameOfPoint(unsigned int pr, unsigned int ps, double point, unsigned int* frame);
    SXMediaPlayerError::Type TimeCodeOfPoint(unsigned int pr, unsigned int ps,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, double point,
                                             std::string* text);
    template <typename Count>
    SXMediaPlayerError::Type TimeCodeOfCount(unsigned int pr, unsigned int ps,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, Count count,
                                             std::string* text);
};

class SXMediaPlayerPlayListEntryAudibleFixedLengthSource : public SXMediaPlayerPlayListEntryAudible {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleFixedLengthSource";

    SXMediaPlayerPlayListEntryAudibleFixedLengthSource() = default;
    SXMediaPlayerPlayListEntryAudibleFixedLengthSource(const SXMediaPlayerPlayListEntryAudibleFixedLengthSource&) =
        default;
    SXMediaPlayerPlayListEntryAudibleFixedLengthSource& operator=(
        const SXMediaPlayerPlayListEntryAudibleFixedLengthSource&) = default;
    ~SXMediaPlayerPlayListEntryAudibleFixedLengthSource() override = 0;
};

class SXMediaPlayerPlayListEntryAudibleVariableLengthSource : public SXMediaPlayerPlayListEntryAudible {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryAudibleVariableLengthSource";

    SXMediaPlayerPlayListEntryAudibleVariableLengthSource() = default;
    SXMediaPlayerPlayListEntryAudibleVariableLengthSource(
        const SXMediaPlayerPlayListEntryAudibleVariableLengthSource&) = default;
    SXMediaPlayerPlayListEntryAudibleVariableLengthSource& operator=(
        const SXMediaPlayerPlayListEntryAudibleVariableLengthSource&) = default;
    ~SXMediaPlayerPlayListEntryAudibleVariableLengthSource() override = 0;

    // A variable-length source has no speed ramp of its own: these return 4
    // and change nothing.
    SXMediaPlayerError::Type AddRampedSpeedNode(unsigned int index) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeNormedPosition(unsigned int index, double position) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeSpeed(unsigned int index, double speed) override;
    SXMediaPlayerError::Type SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position,
                                                                      double speed) override;
    SXMediaPlayerError::Type RemoveRampedSpeedNode(unsigned int index) override;

    // Return 0; 1 when invalid; 2 for 0.
    virtual SXMediaPlayerError::Type SetAudioSampleRate(unsigned int rate);
    virtual SXMediaPlayerError::Type SetAudioDuration(unsigned int samples);
    // Duration = sample rate x (rate / scale x frames), truncated (0 when
    // not positive, limited to 32 bits). 2 also while the video scale is 0.
    virtual SXMediaPlayerError::Type SetAudioDurationInOriginalPlayListFrames(unsigned int frames);
    // Both non-zero values replace the time base; otherwise nothing
    // changes. Returns 0; 1 when invalid.
    virtual SXMediaPlayerError::Type SetVideoFrameRateAndScale(unsigned int rate, unsigned int scale);
};
