// The storyboard's sources of visuals with no media behind them: solid
// colours and titles, whose length is set directly instead of trimmed.
//
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength adds
// to the visual source base the entry's rate and scale, its length in
// frames or seconds, its maximum length, and the play head in both
// directions. A length is set in one of two modes:
// - storyboard mode (the ...Storyboard operations): the entry's own frame
//   count changes; on the storyboard track the entries on the other tracks
//   keep their places relative to the clips they belong to (an association
//   snapshot is taken and put back);
// - NLE mode (the ...NLE operations): the storyboard resets the entry's
//   duration on its track, growing into or giving back to the placeholder
//   after it, so that the entries after it keep their frames.
// While linked, the entry must stay longer than the transitions that cover
// it (the one into it and its own). The source's own playlist shows the copy
// at the maximum length; the entry's length is the window from 0 to its
// normalized out point.
//
// The kinds (GetType): the solid colour (13) and the title on the
// storyboard track (12) edit an attached pair in storyboard mode; the title
// against the background (11) edits a title of a secondary track in NLE
// mode. Property edits go to the storyboard's entry, then to the copy: while
// linked the entry's refusal is the answer and the copy is left as it was.
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin
// is a title against the background that owns its own copy of a title,
// is never linked, and persists in the serialization tree ("BaseClass"
// holds the source's playlist, version 1; version 0 is read).
//
// Ownership: as for every visual source (see
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h); the source bin
// deletes its title when destroyed unless it was taken back with
// ReleaseSourceBinAsset.
//
// Threading: every operation runs under the link mutex, released around
// each call of the storyboard's SetPlayListPropertiesHaveChanged and before
// the seconds forms call the frame forms. The transition locks are taken
// inside it in the order edited visual, edited audible, previous visual,
// previous audible.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"

class SXMediaPlayerClipboardRepresentationPlayListEntry;
class SXMediaPlayerPlayListExtractable;
class SXMediaPlayerStringAttribute;

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    bool IsValid() const { return valid_ && SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual::IsValid(); }

    // Initialisation over the edited pair and the pair before it, at the
    // frame size given (or the edited visual's). Returns 0; 2 for a null
    // source or visual, a visual that is not variable-length or an audible
    // that is not; the base's failure.
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* source,
                                         Visual* previousVisual, Audible* previousAudible, Visual* editedVisual,
                                         Audible* editedAudible, unsigned int width, unsigned int height);
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* source,
                                         Visual* previousVisual, Audible* previousAudible, Visual* editedVisual,
                                         Audible* editedAudible);

    // Sets the rate and scale on the edited pair and the copies and lays the
    // source and the storyboard out. Returns 0; 1; 40 on a template-locked
    // extraction of a restricted entry; 5 without a variable-length entry or
    // copy; an entry's refusal.
    virtual SXMediaPlayerError::Type SetFrameRateAndScale(unsigned int rate, unsigned int scale);
    virtual SXMediaPlayerError::Type GetFrameRateAndScale(unsigned int* rate, unsigned int* scale);
    // The entry's length. Return 0; 1; 2 for null outputs (and a format
    // outside 1..4); 5 without a variable-length entry. The text is the time
    // code of the frames whatever the format.
    virtual SXMediaPlayerError::Type GetTotalNumFrames(unsigned int* frames);
    virtual SXMediaPlayerError::Type GetDurationSeconds(double* seconds);
    virtual SXMediaPlayerError::Type GetDuration(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    // The length up to the source's play head (the kind's mode).
    virtual SXMediaPlayerError::Type SetDurationToCurrentPlayHeadLocation();

    // The kind's mode (see the file comment).
    virtual SXMediaPlayerError::Type SetTotalNumFrames(unsigned int frames) = 0;
    virtual SXMediaPlayerError::Type SetDurationSeconds(double seconds) = 0;
    virtual SXMediaPlayerError::Type GetMaximumNumFrames(unsigned int* frames) = 0;
    virtual SXMediaPlayerError::Type GetMaximumDurationSeconds(double* seconds) = 0;
    // Shows the copy at the kind's maximum length. Returns 0 (also when the
    // lengths cannot be read: nothing done); 1; 5 without a variable-length
    // copy; the layout's failure.
    virtual SXMediaPlayerError::Type ReflectMaximumDuration();

    // The two modes. A length not longer than the covering transitions is
    // refused with 2, or with `clamp` made the shortest that is (2 when the
    // source's window is empty or that length does not fit 32 bits).
    // Return 0; 1; 2 for 0 frames, a refused length or seconds that give no
    // count of 32 bits; 40; 5 without a variable-length entry or when linked
    // to a playlist that is not a storyboard; a step's failure. A failure of
    // the audible in storyboard mode puts the visual's length back.
    virtual SXMediaPlayerError::Type SetTotalNumFramesStoryboard(unsigned int frames, bool clamp);
    virtual SXMediaPlayerError::Type SetTotalNumFramesNLE(unsigned int frames, bool clamp);
    // seconds x scale / rate frames, rounded half up.
    virtual SXMediaPlayerError::Type SetDurationSecondsStoryboard(double seconds, bool clamp);
    virtual SXMediaPlayerError::Type SetDurationSecondsNLE(double seconds, bool clamp);
    // The maxima: storyboard mode the larger of one hour and the frames to
    // the storyboard's end; NLE mode the storyboard's room for the entry (or
    // the storyboard mode's when it has no limit). The seconds are never
    // less than the current length. Return 0; 1; 2 for null; 5 without a
    // variable-length entry, a rate of 0 or a failed storyboard query.
    virtual SXMediaPlayerError::Type GetMaximumNumFramesStoryboard(unsigned int* frames);
    virtual SXMediaPlayerError::Type GetMaximumNumFramesNLE(unsigned int* frames);
    virtual SXMediaPlayerError::Type GetMaximumDurationSecondsStoryboard(double* seconds);
    virtual SXMediaPlayerError::Type GetMaximumDurationSecondsNLE(double* seconds);

    // The storyboard's play head as a position of the entry: inside the
    // current length it moves the source's play head there; else the play
    // head parks at 0 or the length's end. Listeners hear each change of
    // the outside state. Returns 0; 1; a read's or the setter's failure.
    SXMediaPlayerError::Type SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double position) override;
    // Hands the source's play head to the storyboard as a frame of the
    // entry's span. Returns 0 (also when a read fails: nothing done); 1; 4
    // when not linked or without an edited visual.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocation() override;
    SXMediaPlayerError::Type GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) override;

    // The GUID texts of the storyboard's entry and of the copy. Return 0; 1;
    // 2 for null; 5 without the entry.
    SXMediaPlayerError::Type GetOriginalPlayListEntryGUID(std::string* text);
    SXMediaPlayerError::Type GetAssetEditingPlayListEntryGUID(std::string* text);

protected:
    using VariableEntry = SXMediaPlayerPlayListEntryVisualVariableLengthSource;

    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength();

    // The kinds' creation after the checks: the initialisation, the link to
    // the storyboard (when given) and the maximum shown. Null on a failure
    // (the source destroyed).
    template <typename Kind>
    static Kind* Finish(Kind* made, SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual,
                        Audible* previousAudible, Visual* editedVisual, Audible* editedAudible, unsigned int width,
                        unsigned int height);

private:
    // The rule of the transitions that cover the entry (see
    // SetTotalNumFramesStoryboard). Caller holds the link mutex and the
    // transition locks.
    SXMediaPlayerError::Type ApplyMinimumLength(unsigned int* frames, bool clamp);
    // The new rate and scale on the pair and its copy, both laid out again.
    // Caller holds the link mutex.
    SXMediaPlayerError::Type SetRateAndScaleLocked(VariableEntry* visual, unsigned int rate, unsigned int scale);
    // The unlinked forms of both modes: the pair's length and the window.
    SXMediaPlayerError::Type SetUnlinkedLength(VariableEntry* visual, unsigned int frames);
    // An edit of the variable-length entry: valid and not template-locked,
    // `edit(visual)` under the link mutex. Returns its answer; 1, the
    // template check's answer, or 5 without a variable-length entry.
    template <typename Edit>
    SXMediaPlayerError::Type EditEntry(Edit edit);
    // Either mode: `linked(visual)` while linked, else the unlinked form.
    template <typename Linked>
    SXMediaPlayerError::Type SetLength(unsigned int frames, Linked linked);
    SXMediaPlayerError::Type SetLinkedLengthStoryboard(VariableEntry* visual, unsigned int frames, bool clamp);
    SXMediaPlayerError::Type SetLinkedLengthNLE(VariableEntry* visual, unsigned int frames, bool clamp);
    template <typename SetFrames>
    SXMediaPlayerError::Type SetSeconds(double seconds, SetFrames setFrames);
    // Callers hold the link mutex.
    SXMediaPlayerError::Type MaximumFramesStoryboard(unsigned int* frames);
    SXMediaPlayerError::Type MaximumFramesNLE(unsigned int* frames);
    SXMediaPlayerError::Type DurationSeconds(double* seconds);
    template <typename Maximum>
    SXMediaPlayerError::Type MaximumSeconds(double* seconds, Maximum maximum);
    SXMediaPlayerError::Type NotifyLocked();

    bool valid_ = false;
};

// A solid colour of the storyboard track with its attached audible entry.
class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;

    // A source linked to `storyboard`; null unless the storyboard, the
    // colour and its audible are given, the pair before is complete or
    // empty, each pair agrees about carrying a transition and the
    // initialisation succeeds.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor* Create(
        SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual, Audible* previousAudible,
        SolidColor* colour, Audible* audible, unsigned int width, unsigned int height);

    unsigned int GetType() const override { return 13; }
    bool IsValid() const { return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::IsValid(); }

    SXMediaPlayerError::Type SetTotalNumFrames(unsigned int frames) override;
    SXMediaPlayerError::Type SetDurationSeconds(double seconds) override;
    SXMediaPlayerError::Type GetMaximumNumFrames(unsigned int* frames) override;
    SXMediaPlayerError::Type GetMaximumDurationSeconds(double* seconds) override;

    // The colour's components (0..1). Return 0; 1; 4 when not receptive; 5
    // without a colour copy; the entries' refusal.
    virtual SXMediaPlayerError::Type SetColor(double red, double green, double blue, double alpha);
    virtual SXMediaPlayerError::Type GetColor(double* red, double* green, double* blue, double* alpha);

    // The colour drawn by the edited entry. Returns 0; 1; 2 for null; 5
    // without the colour.
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value,
                                          SXMediaPlayerImage* image) override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor() = default;
};

// What both title kinds edit: the text, its styling, the label, origin,
// parallax, opacity and the backplate, on the storyboard's title and the
// copy. Setters return 0; 1; 4 when not receptive; 5 without a title copy;
// the entries' refusal. Getters return 0; 1; 2 for null (GUIDs); 5 without
// the title.
class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    using Title = SXMediaPlayerPlayListEntryVisualTitle;

    SXMediaPlayerError::Type SetTitleString(const std::string& text);
    SXMediaPlayerError::Type GetTitleString(std::string* text);
    SXMediaPlayerError::Type SetStringAttribute(const SXMediaPlayerStringAttribute& attribute);
    SXMediaPlayerError::Type GetStringAttribute(SXMediaPlayerStringAttribute* attribute);
    SXMediaPlayerError::Type SetTitleName(const std::string& name);
    SXMediaPlayerError::Type GetTitleName(std::string* name);
    SXMediaPlayerError::Type SetOrigin(double x, double y);
    SXMediaPlayerError::Type GetOrigin(double* x, double* y);
    SXMediaPlayerError::Type SetParallax(double parallax);
    SXMediaPlayerError::Type GetParallax(double* parallax);
    SXMediaPlayerError::Type SetOpacity(double opacity) override;
    SXMediaPlayerError::Type GetOpacity(double* opacity) override;
    SXMediaPlayerError::Type SetExplicitColorBackplateColor(double red, double green, double blue, double alpha);
    // From the copy.
    SXMediaPlayerError::Type GetExplicitColorBackplateColor(double* red, double* green, double* blue, double* alpha);
    // Whether the backplate is drawn, on the title and the copy. The title
    // against the background asks for receptiveness (else 4), the title on
    // the storyboard track does not. Returns 0; 1; 4; 5 without a title copy.
    SXMediaPlayerError::Type RenderExplicitColorBackplate(bool enable);
    // The copy's flag; false when not valid or without a title copy.
    bool RenderExplicitColorBackplateEnabled();

    // The copy's picture; 0 with the image untouched without a title copy.
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value,
                                          SXMediaPlayerImage* image) override;

protected:
    explicit SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle(bool backplateNeedsReceptiveness)
        : backplateNeedsReceptiveness_(backplateNeedsReceptiveness) {}

private:
    template <typename Op>
    SXMediaPlayerError::Type EditTitle(bool receptive, Op op);
    template <typename Op>
    SXMediaPlayerError::Type ReadTitle(bool fromCopy, Op op);

    const bool backplateNeedsReceptiveness_;
};

// A title of a secondary track, edited against the picture under it (NLE
// mode, no audible entry).
class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle {
public:
    // A source linked to `storyboard`; null unless both it and the title are
    // given and the initialisation succeeds. The visual before is optional.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground* Create(
        SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual, Title* title, unsigned int width,
        unsigned int height);

    unsigned int GetType() const override { return 11; }

    SXMediaPlayerError::Type SetTotalNumFrames(unsigned int frames) override;
    SXMediaPlayerError::Type SetDurationSeconds(double seconds) override;
    SXMediaPlayerError::Type GetMaximumNumFrames(unsigned int* frames) override;
    SXMediaPlayerError::Type GetMaximumDurationSeconds(double* seconds) override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground()
        : SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle(true) {}
};

// A title on the storyboard track with its attached audible entry
// (storyboard mode).
class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle {
public:
    // As the solid colour's.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack* Create(
        SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual, Audible* previousAudible, Title* title,
        Audible* audible, unsigned int width, unsigned int height);

    unsigned int GetType() const override { return 12; }

    SXMediaPlayerError::Type SetTotalNumFrames(unsigned int frames) override;
    SXMediaPlayerError::Type SetDurationSeconds(double seconds) override;
    SXMediaPlayerError::Type GetMaximumNumFrames(unsigned int* frames) override;
    SXMediaPlayerError::Type GetMaximumDurationSeconds(double* seconds) override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack()
        : SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle(false) {}
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground {
public:
    static constexpr const char* kClassName =
        "SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin";

    // Constructed empty, for the playlist factory's reading.
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin() = default;
    // Deletes the owned title (unless taken back).
    ~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin() override;

    // A source bin over its own copy of `title`, its length the title's;
    // null for a null title or a failed initialisation. The caller keeps
    // what it passed.
    static SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin* Create(
        Title* title, unsigned int width, unsigned int height);

    bool RepresentsSourceBinAsset() override { return true; }
    bool ContentsValid() const { return contentsValid_; }

    // A clipboard representation of the title laid out for the source's
    // frame size (its baselines are 0, 0 again afterwards); null unless
    // valid with valid contents. The caller owns it.
    virtual SXMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();

    // Writes the bin's node: the source's playlist under "BaseClass",
    // version 1. Returns 0; 1 when the contents are not valid; 2 for null; 6
    // when the child cannot be made; the playlist's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads a node of version 1 or 0; the title becomes a copy of the read
    // copy at the length of the read window (the title owned before is
    // deleted). Returns 0; 2 for null or another class name (nothing
    // changed); 5 for another version, a missing child or no
    // variable-length copy; the playlist's failure. The contents are valid
    // exactly after 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

private:
    void DeleteOwnedTitle();
    // Reads the playlist part and takes the title from it.
    SXMediaPlayerError::Type ReadBase(SXMediaPlayerSerializationObject* base);

    bool contentsValid_ = true;
};
