// The storyboard's audible sources: asset-editing playlists that edit one
// entry of a storyboard's secondary audible track, a piece of music or a
// stretch of silence, with no visual entry attached.
//
// Like the visual sources, a source is a small playlist of its own: audible
// track 0 holds a full-length copy of the edited entry (points 0 and 1, no
// gain ramp, no fades) and the source's own normalized points are the trim
// window over it. It remembers the storyboard's entry and the audible entry
// before it (pointer and GUID text each).
//
// SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible is the shared
// base: initialisation, gain, fades, the template restriction, flag
// forwarding, selection identifiers, detaching and the play head reported
// to the storyboard.
// SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength trims
// an entry with media behind it: a linked source retrims the storyboard's
// entry by whole frames and closes up the track; no transition bounds it.
// SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin
// is a music source that owns its entry (a piece of music held as an asset
// on its own), is never linked, persists in the serialization tree
// ("BaseClass" holds the source's playlist, version 1; version 0 is read)
// and hands out a clipboard representation of its music. It deletes its
// entry when destroyed unless the entry was taken back with
// ReleaseSourceBinAsset.
// SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength sets
// the length and sample rate of an entry with no media behind it; the new
// length must leave room for the transitions at its two ends.
//
// Threading: every operation runs under the link mutex, released around
// each call of the storyboard's SetPlayListPropertiesHaveChanged. Within a
// source the order is the link mutex, then the transition locks of the
// previous audible and the edited audible, released in reverse.
#pragma once

#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"

class SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
class SXMediaPlayerPlayListEntryAudibleVariableLengthSource;
class SXMediaPlayerClipboardRepresentationPlayListEntry;

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible : public SXMediaPlayerPlayListAssetEditingStoryboard {
public:
    using Entry = SXMediaPlayerPlayListEntry;
    using Audible = SXMediaPlayerPlayListEntryAudible;

    ~SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible() override;

    bool IsValid() const { return valid_ && SXMediaPlayerPlayListAssetEditing::IsValid(); }

    // Initialisation, once, by the kinds' factories: clears the playlist,
    // places the copy at the edited audible's sample rate and sets the
    // window to its points. Returns 0; 2 for a null edited audible or an
    // invalid source; 5 for an unreadable sample rate; a step's failure.
    SXMediaPlayerError::Type Init(Audible* previousAudible, Audible* editedAudible, unsigned int width,
                                  unsigned int height, unsigned int rate, unsigned int scale);

    bool IsEditingPrimaryEntry(Entry* entry) override;

    // Gain and restriction go to the storyboard's entry, then the copy;
    // while linked the entry's refusal is the answer and the copy stays.
    // Returns 0; 1; 4 (restriction, template-locked); 5 without a copy.
    virtual SXMediaPlayerError::Type SetNormalizedMasterGain(double gain);
    SXMediaPlayerError::Type SetTemplateRestriction(Entry::TemplateRestriction restriction);
    // Fades on the storyboard's entry alone. Returns 0; 1; 5 without it.
    SXMediaPlayerError::Type SetFadeDuration(double in, double out);
    SXMediaPlayerError::Type ClearFade();

    // Readers of the edited audible: 1; 5 without it; else its answer.
    virtual SXMediaPlayerError::Type GetNormalizedMasterGain(double* gain);
    SXMediaPlayerError::Type GetFadeDuration(double* in, double* out);
    SXMediaPlayerError::Type GetFadeValue(unsigned int rate, unsigned int scale, double location, double* value);
    SXMediaPlayerError::Type GetTemplateRestriction(Entry::TemplateRestriction* restriction);
    SXMediaPlayerError::Type GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format,
                                        std::string* text) override;
    SXMediaPlayerError::Type GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format,
                                         std::string* text) override;

    // True unless linked to a template-locked storyboard whose edited entry
    // is restricted 1, 2 or 4 (or cannot say). Offered to callers; the
    // source's own edits do not consult it.
    virtual bool IsReceptiveToPropertyEditing(bool lock);
    virtual bool IsEditingTemplateSource(bool lock);

    SXMediaPlayerError::Type GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index,
                                                     bool lock) override;
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) override;
    void InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) override;

    // Forgets the edited audible. Returns 0 when `audible` was it; 2
    // otherwise; 1; 4 when linked.
    virtual SXMediaPlayerError::Type ReleaseSourceBinAsset(Audible* audible);
    SXMediaPlayerError::Type DetachFromOriginalPlayList() override;
    SXMediaPlayerError::Type GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) override;

    // Hands the play head to the storyboard: start + round((n - 1)(p - a)),
    // within the entry's span. Returns 0 (also when a read fails: nothing
    // done); 1; 4 when not linked or without an edited audible.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocation() override;

protected:
    struct Ref {
        Audible* entry = nullptr;
        std::string guid;
        void Set(Audible* e);
        void Reset() { Set(nullptr); }
    };

    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible();

    // Caller holds the link mutex.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocationLocked();
    bool MarkStoryboardChanged();
    Audible* AudibleCopy();
    // 40 when the extraction is template-locked and the edited audible is
    // restricted other than None.
    SXMediaPlayerError::Type TemplateCheck();
    // Re-parses the source and, when linked, the storyboard, then sets the
    // storyboard's flag. Caller holds the link mutex.
    SXMediaPlayerError::Type ReparseAndMark();

    Ref editedAudible_, previousAudible_;  // guarded by linkMutex_

private:
    bool IsReceptiveLocked();
    bool valid_ = false;
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength* source,
                                         Audible* previousAudible, Audible* editedAudible, unsigned int width,
                                         unsigned int height, unsigned int rate, unsigned int scale);

    bool IsValid() const { return valid_ && SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::IsValid(); }

    // Frame forms: frame / (N - 1) of the source's N playable frames.
    virtual SXMediaPlayerError::Type SetPlayListFrameIndexPointIn(unsigned int frame, bool clamp);
    virtual SXMediaPlayerError::Type GetPlayListFrameIndexPointIn(unsigned int* frame);
    virtual SXMediaPlayerError::Type SetPlayListFrameIndexPointOut(unsigned int frame, bool clamp);
    virtual SXMediaPlayerError::Type GetPlayListFrameIndexPointOut(unsigned int* frame);
    virtual SXMediaPlayerError::Type TransposeFrameIndexTerminalPoints(unsigned int frame, bool clamp);
    // Linked: retrims the storyboard's entry by the whole-frame delta and
    // closes up its track (a failure returned before the source changes),
    // then takes the entry's new point as the window's (the retrim keeps to
    // the room the track has); not linked: sets the entry's point. Returns
    // 0; 1; 2 for a location that is not finite; 40; a step's failure.
    virtual SXMediaPlayerError::Type SetNormalizedPointIn(double location, bool clamp);
    virtual SXMediaPlayerError::Type SetNormalizedPointOut(double location, bool clamp);
    // Slides the window to start at `location`, keeping its length. Returns
    // 0; 1; 2 out of range without clamp; 40; a step's failure, after which
    // the source and the entry keep the window they had.
    virtual SXMediaPlayerError::Type TransposeNormalizedTerminalPoints(double location, bool clamp);
    virtual SXMediaPlayerError::Type SetPointInToCurrentPlayHeadLocation();
    virtual SXMediaPlayerError::Type SetPointOutToCurrentPlayHeadLocation();
    virtual SXMediaPlayerError::Type GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text);
    virtual SXMediaPlayerError::Type GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                                  std::string* text);
    virtual Audible* GetOrgAudible();
    virtual std::string GetOrgAudibleGUID();
    using SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::GetPointIn;
    using SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::GetPointOut;

    // The whole-frame retrim of a normalized delta: moved 1e-9 away from
    // zero unless whole, then truncated (0 for NaN, the int range's ends
    // beyond it).
    static int FrameDelta(double frames);

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength();

private:
    using NormalizedSetter =
        SXMediaPlayerError::Type (SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::*)(double, bool);
    // The template check and `locate(&location)` under the link mutex, then
    // `target(location, clamp)` without it.
    template <typename Locate>
    SXMediaPlayerError::Type SetAt(Locate locate, bool clamp, NormalizedSetter target);
    // `target` at the frame's location.
    SXMediaPlayerError::Type SetFromFrame(unsigned int frame, bool clamp, NormalizedSetter target);
    SXMediaPlayerError::Type SetNormalizedPoint(double location, bool out);
    SXMediaPlayerError::Type SetPointToPlayHead(bool out);
    // The playlist's one-argument point setters would move the window
    // without the entry: not reachable on a source.
    using SXMediaPlayerPlayList::SetNormalizedPointIn;
    using SXMediaPlayerPlayList::SetNormalizedPointOut;
    bool valid_ = false;
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength {
public:
    // Null for a null entry or a failed initialisation. The caller links it.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground* Create(
        Audible* previousAudible, SXMediaPlayerPlayListEntryAudibleStandaloneAudio* audio, unsigned int width,
        unsigned int height, unsigned int rate, unsigned int scale);

    unsigned int GetType() const override { return 15; }
    bool IsValid() const { return SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::IsValid(); }

    // The standalone audio entry's readers: 1; 5 when absent or of another
    // kind.
    virtual SXMediaPlayerError::Type GetFileName(std::string* name);
    virtual SXMediaPlayerError::Type GetDataFormat(unsigned int* format);
    virtual SXMediaPlayerError::Type GetTrackIndex(unsigned int* index);
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int* rate) override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground() = default;

private:
    template <typename Op>
    SXMediaPlayerError::Type ReadAudio(Op op);
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground {
public:
    static constexpr const char* kClassName =
        "SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin";

    // Constructed empty, for the playlist factory's reading.
    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin() = default;
    // Deletes the owned entry (unless taken back).
    ~SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin() override;

    // A source bin over its own copy of `audio`, trimmed as it is, at that
    // frame size and rate; null for a null entry or a failed copy or
    // initialisation. The caller keeps what it passed.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin* Create(
        SXMediaPlayerPlayListEntryAudibleStandaloneAudio* audio, unsigned int width, unsigned int height,
        unsigned int rate, unsigned int scale);

    bool RepresentsSourceBinAsset() override { return true; }
    bool ContentsValid() const { return contentsValid_; }

    // A clipboard representation of the edited audible; null unless valid
    // with valid contents and an edited audible. The caller owns it.
    virtual SXMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();

    // Writes the bin's node: the source's playlist under "BaseClass",
    // version 1. Returns 0; 1 when the contents are not valid; 2 for null; 6
    // when the child cannot be made; a step's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads a node of version 1 or 0 and takes a copy of the read playlist's
    // audible track 0, entry 0, trimmed to its window, as the edited audible
    // (an entry owned before is deleted). Returns 0; 2 for null or another
    // class name (nothing changed); 5 for another version, a missing child
    // or no audible entry; the playlist's failure. The contents are valid
    // exactly after 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

private:
    void DeleteOwnedEntry();
    // Reads the playlist part and takes the entries from it.
    SXMediaPlayerError::Type ReadBase(SXMediaPlayerSerializationObject* base);

    bool contentsValid_ = true;
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength* source,
                                         Audible* previousAudible, Audible* editedAudible, unsigned int width,
                                         unsigned int height, unsigned int rate, unsigned int scale);

    bool IsValid() const { return valid_ && SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::IsValid(); }

    // Sets the rate on the entry and the copy. Returns 0; 1; 2 for 0; 40;
    // 5 for entries that are not variable-length.
    virtual SXMediaPlayerError::Type SetAudioSampleRate(unsigned int rate);
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int* rate) override;
    // Sets the length in frames of the storyboard's rate. While linked the
    // window's share of it must last longer than the transitions at the
    // two ends: otherwise 2, or with `clamp` the shortest length that does
    // (2 when the window is empty or the length does not fit 32 bits).
    // Returns 0; 1; 2 for 0; 40; 5; a step's failure, after which the entry
    // and its copy keep the length they had.
    virtual SXMediaPlayerError::Type SetAudioDurationPlayListFrames(unsigned int frames, bool clamp);
    virtual SXMediaPlayerError::Type GetAudioDurationPlayListFrames(unsigned int* frames);
    // seconds x scale / rate frames, rounded up; 2 for seconds <= 0 or a
    // count beyond 32 bits.
    virtual SXMediaPlayerError::Type SetAudioDurationSeconds(double seconds, bool clamp);
    virtual SXMediaPlayerError::Type GetAudioDurationSeconds(double* seconds);
    virtual SXMediaPlayerError::Type GetAudioDuration(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                      std::string* text);

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength();

private:
    bool valid_ = false;
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength {
public:
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground* Create(
        Audible* previousAudible, Audible* editedAudible, unsigned int width, unsigned int height, unsigned int rate,
        unsigned int scale);

    unsigned int GetType() const override { return 16; }
    bool IsValid() const { return SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::IsValid(); }

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground() = default;
};
