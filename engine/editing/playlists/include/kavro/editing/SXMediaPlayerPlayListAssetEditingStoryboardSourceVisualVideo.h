// The video source (kind 10): the asset-editing playlist through which one
// video clip of a storyboard is edited: its trims (the fixed-length
// source's), its speed and speed ramp, its direction, the optical-flow
// retiming settings, the importer user data of its look, the channel swap,
// its telemetry overlay and its clip audio. The storyboard makes one when a
// video entry of its storyboard track is extracted.
//
// Speed edits change how many frames the clip occupies in the storyboard:
// each is written into the video entry and its audible entry and into both
// copies; then the storyboard is laid out again with its associations put
// back, the source is laid out again and its play head restored. When one
// of the four entries refuses, the others are put back as they were and the
// associations restored, so the pair never holds two lengths. A source
// without an audible entry edits its picture alone.
//
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin is a
// video source that owns the entries it edits (a clip held as an asset on
// its own) and is never linked to a storyboard. It persists in the
// serialization tree ("BaseClass" holds the source's playlist, version 1;
// version 0 is read) and hands out clipboard representations of its clip.
//
// Ownership and threading: as for every visual source (see
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h); the source bin
// deletes its entries when destroyed unless they were taken back with
// ReleaseSourceBinAsset. The video entry's importer-user-data lock is held
// only while its current data is compared.
#pragma once

#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"

class SXMediaPlayerClipboardRepresentationPlayListEntry;
class SXMediaPlayerImporterUserData;

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength {
public:
    using Video = SXMediaPlayerPlayListEntryVisualVideo;

    // A new source over copies of the video and its audible; null unless
    // both are given, each neighbour pair is complete or empty, the previous
    // pair and the edited pair each agree about carrying a transition, and
    // the initialisation succeeds. The caller links it.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* Create(
        Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual, Audible* previousAudible,
        Video* editedVideo, Audible* editedAudible, Visual* nextVisual, Audible* nextAudible);

    unsigned int GetType() const override { return 10; }
    bool SupportsSubframeRendering() override { return true; }
    bool IsValid() const { return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::IsValid(); }

    // Readers of the video entry: 1 when not valid; 5 without it; else its
    // answer.
    virtual SXMediaPlayerError::Type GetFileName(std::string* name);
    virtual SXMediaPlayerError::Type GetCodecFourCC(unsigned int* code);
    virtual SXMediaPlayerError::Type GetStartingUniqueFrameNumber(unsigned int* number);
    virtual SXMediaPlayerError::Type GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format);
    virtual SXMediaPlayerError::Type GetImporterUserData(SXMediaPlayerImporterUserData* data, int* subtype);
    virtual SXMediaPlayerError::Type GetSwapChannels(bool* swap);
    virtual SXMediaPlayerError::Type GetKronosScale(double* value);
    virtual SXMediaPlayerError::Type GetKronosStrength(double* value);
    virtual SXMediaPlayerError::Type GetKronosShutterTime(double* value);
    virtual SXMediaPlayerError::Type GetKronosShutterSamples(double* value);
    virtual SXMediaPlayerError::Type GetKronosAutoShutterTime(bool* value);
    virtual SXMediaPlayerError::Type GetTelemetryEntryFileName(unsigned int index, std::string* name);
    virtual SXMediaPlayerError::Type GetTelemetryEntryDataType(unsigned int index, std::string* type);
    virtual SXMediaPlayerError::Type GetNumberOfTelemetryEntryFiles(unsigned int* count);
    virtual SXMediaPlayerError::Type GetTelemetryEntryFileOffset(unsigned int index, double* seconds);
    virtual SXMediaPlayerError::Type GetTelemetryEntryTime(unsigned int index, double* seconds);
    virtual SXMediaPlayerError::Type GetTelemetryEntryDuration(unsigned int index, double* seconds);
    virtual SXMediaPlayerError::Type GetTelemetryEntrySync(unsigned int index, bool* sync);
    virtual SXMediaPlayerError::Type GetTelemetryEntryTemplate(std::string* name);
    // True when not valid; false without the video entry.
    virtual bool KronosIsEngaged();
    virtual bool TelemetryRenderingIsEnabled();
    // False when not valid or without the entry.
    virtual bool TemplateSourceIgnoresSpeed();
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRamp();
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    virtual bool TemplateSourceIgnoresImporterUserData();

    // Readers of the edited visual's speed ramp; the booleans answer true
    // when not valid and false without the entry.
    virtual SXMediaPlayerError::Type GetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double* position,
                                                                              double* speed);
    virtual SXMediaPlayerError::Type GetRampedSpeedNodeCount(unsigned int* count);
    virtual bool RampedSpeedIsNontrivial();
    virtual bool RampedSpeedIsTrivial();
    virtual bool RampedSpeedIsConstantUnitySpeed();
    virtual bool RampedSpeedIsTrivialUnequivocal();
    virtual SXMediaPlayerError::Type GetSpeed(double* speed);
    virtual SXMediaPlayerError::Type GetSpeedMultiplier(double* multiplier);

    // Mappings through the edited visual at the source's rate and scale.
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndex(double in, double out, unsigned int frame,
                                                                             unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackLocationToSourceFrameIndexAllowingSubframes(double location,
                                                                                            unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackLocationToSourceLocation(double location, double* sourceLocation);
    virtual SXMediaPlayerError::Type MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned int sourceFrame,
                                                                                     double* location);
    virtual SXMediaPlayerError::Type MapNormalizedSourceLocationToNormalizedPlaybackLocation(double sourceLocation,
                                                                                             double* location);

    // Direction: backwards when the ramp's node 0 sits at the source's end.
    // The getter writes true and answers 1 without an edited visual; 2 for
    // null. The setter reverses the ramp when the direction differs.
    virtual SXMediaPlayerError::Type SetPlaybackBeginsInForwardDirection(bool forward);
    virtual SXMediaPlayerError::Type GetPlaybackBeginsInForwardDirection(bool* forward);

    // Speed edits (see the file comment). Return 0; 1; 40 on a
    // template-locked extraction (except SetSpeedMultiplier and
    // SetTemplateSourceIgnoresSpeed); 5 for a missing entry or copy or a
    // linked playlist that is not a storyboard; an entry's refusal.
    virtual SXMediaPlayerError::Type AddRampedSpeedNode(unsigned int index);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeNormedPosition(unsigned int index, double position);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeSpeed(unsigned int index, double speed);
    virtual SXMediaPlayerError::Type SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position,
                                                                              double speed);
    virtual SXMediaPlayerError::Type RemoveRampedSpeedNode(unsigned int index);
    virtual SXMediaPlayerError::Type ResetRampedSpeedToDefault();
    // Keyframes at the source's play head (on the source location when the
    // entry is a template source ignoring speed, else on the ramped one).
    // Removing the second-to-last keyframe resets the multiplier to 1.
    virtual SXMediaPlayerError::Type SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed);
    virtual SXMediaPlayerError::Type RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal();
    virtual SXMediaPlayerError::Type GetSpeedAtCurrentPlayheadLocationUnequivocal(double* speed);
    virtual SXMediaPlayerError::Type GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(int direction,
                                                                                                 double* location);
    // True when not valid; false on any failure.
    virtual bool CurrentPlayheadLocationIsSpeedKeyframeUnequivocal();
    // 2 for a speed of 0 or less; 0 without change for the current speed.
    virtual SXMediaPlayerError::Type SetSpeed(double speed);
    // 4 unless receptive; on a template-locked extraction the template
    // window keeps its duration and the source's points follow the entry.
    virtual SXMediaPlayerError::Type SetSpeedMultiplier(double multiplier);
    virtual SXMediaPlayerError::Type SetTemplateSourceIgnoresSpeed(bool ignores);
    virtual SXMediaPlayerError::Type SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool ignores);
    // Plays the clip the other way round; `lock` false when the caller holds
    // the link mutex.
    virtual SXMediaPlayerError::Type ReverseRampedSpeed(bool lock);

    // Plain property edits: the video entry (its refusal answered), then the
    // copy (its answer), then the storyboard's flag.
    virtual SXMediaPlayerError::Type SetImporterUserData(SXMediaPlayerImporterUserData* data);
    virtual SXMediaPlayerError::Type SetImporterUserDataIsTrivial();
    virtual SXMediaPlayerError::Type SetSwapChannels(bool swap);
    virtual SXMediaPlayerError::Type SetTemplateSourceIgnoresImporterUserData(bool ignores);
    virtual SXMediaPlayerError::Type EngageKronos(bool engage);
    virtual SXMediaPlayerError::Type SetKronosScale(double value);
    virtual SXMediaPlayerError::Type SetKronosStrength(double value);
    virtual SXMediaPlayerError::Type SetKronosShutterTime(double value);
    virtual SXMediaPlayerError::Type SetKronosShutterSamples(double value);
    virtual SXMediaPlayerError::Type SetKronosAutoShutterTime(bool value);
    virtual SXMediaPlayerError::Type AddFileToTelemetryEntry(const std::string& file, unsigned int* index);
    virtual SXMediaPlayerError::Type DeleteFileFromTelemetryEntry(unsigned int index);
    virtual SXMediaPlayerError::Type SetTelemetryEntryFileOffset(unsigned int index, double seconds);
    virtual SXMediaPlayerError::Type SetTelemetryEntryTime(unsigned int index, double seconds);
    virtual SXMediaPlayerError::Type SetTelemetryEntrySync(unsigned int index, bool sync);
    virtual SXMediaPlayerError::Type ApplyTelemetryEntryTemplate(const std::string& name);
    virtual SXMediaPlayerError::Type TelemetryRenderingEnabled(bool enabled);
    virtual SXMediaPlayerError::Type ConfigureTelemetryEntry();

    // Clip audio: a clip-audio entry or silence (which reads as muted,
    // gain 0, format and track 0). 5 for another kind or none; 2 for null
    // outputs; the setters 4 unless receptive.
    virtual SXMediaPlayerError::Type GetAudioDataFormat(unsigned int* format);
    virtual SXMediaPlayerError::Type GetAudioTrackIndex(unsigned int* index);
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int* rate) override;
    virtual SXMediaPlayerError::Type SetAudioNormalizedMasterGain(double gain);
    virtual SXMediaPlayerError::Type GetAudioNormalizedMasterGain(double* gain);
    virtual SXMediaPlayerError::Type SetAudioMuted(bool muted);
    virtual SXMediaPlayerError::Type GetAudioMuted(bool* muted);

    // The video entry's thumbnail.
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value,
                                          SXMediaPlayerImage* image) override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo() = default;

private:
    // Which edits refuse a template-locked extraction, and when the
    // association snapshot is taken.
    struct SpeedEditRules {
        bool templateRefusal = true;
        bool snapshotUnlessIgnoringSpeed = true;
        bool reparseTwice = false;
    };
    // The speed-edit procedure around `apply(entry, rate, scale, playHead)`,
    // run on the edited visual, the copy, the edited audible and the audio
    // copy. `after(&handled)` runs under the lock after the layouts; when it
    // sets `handled`, its answer replaces the flag and play-head steps.
    template <typename Apply, typename After>
    SXMediaPlayerError::Type SpeedEdit(SpeedEditRules rules, Apply apply, After after);
    template <typename Apply>
    SXMediaPlayerError::Type SpeedEdit(SpeedEditRules rules, Apply apply);
    SXMediaPlayerError::Type TemplateLockedSpeedMultiplier(double multiplier);
    template <typename Op>
    SXMediaPlayerError::Type ReadVideo(Op op);
    template <typename Op>
    SXMediaPlayerError::Type ReadRamp(Op op);
    template <typename Op>
    bool AskVisual(bool invalidAnswer, Op op);
    template <typename Op>
    SXMediaPlayerError::Type EditVideo(bool receptive, bool flag, Op op);
    template <typename ClipOp, typename SilenceOp>
    SXMediaPlayerError::Type ReadAudio(ClipOp clip, SilenceOp silence);
    // The rate and scale that speed edits use: the storyboard's when linked,
    // else the source's.
    SXMediaPlayerError::Type EditRateAndScale(unsigned int* rate, unsigned int* scale);
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin";

    // Constructed empty, for the playlist factory's reading.
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin() = default;
    // Deletes the owned entries (unless taken back).
    ~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin() override;

    // A source bin over its own copies of `video` and `audible` (optional);
    // null when the video is null, exactly one of the two carries a
    // transition, or the initialisation fails. The caller keeps what it
    // passed.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin* Create(Visual* video,
                                                                                         Audible* audible);

    bool RepresentsSourceBinAsset() override { return true; }
    bool ContentsValid() const { return contentsValid_; }

    // A clipboard representation of the edited pair (or the visual alone);
    // null unless valid with valid contents. The caller owns it.
    virtual SXMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();
    // The same with `data` as the importer user data of the item's video
    // (marked trivial when asked); the item keeps the edited entries'
    // identities and the edited entries stay unchanged.
    virtual SXMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation(
        SXMediaPlayerImporterUserData* data, bool trivial);

    // Writes the bin's node: the source's playlist under "BaseClass",
    // version 1. Returns 0; 1 when the contents are not valid; 2 for null; 6
    // when the child cannot be made; a step's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads a node of version 1 or 0 and takes copies of the read playlist's
    // entries, trimmed to its window, as the edited pair (entries owned
    // before are deleted). Returns 0; 2 for null or another class name
    // (nothing changed); 5 for another version, a missing child or no visual
    // entry; the playlist's failure. The contents are valid exactly after 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

private:
    void DeleteOwnedEntries();
    // Reads the playlist part and takes the entries from it.
    SXMediaPlayerError::Type ReadBase(SXMediaPlayerSerializationObject* base);

    bool contentsValid_ = true;
};
