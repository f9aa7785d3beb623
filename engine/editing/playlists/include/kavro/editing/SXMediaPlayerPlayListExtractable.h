// The editable playlists of the engine: SXMediaPlayerPlayListExtractable is
// the base of the standard and the storyboard playlist, which the pages
// build and edit. It puts its own checks in front of the playlist's editing
// operations: until the playlist's own initialisation has succeeded they
// answer 1, and a frame-index insertion always copies, locks and splits.
// Each kind writes itself as a property map with the playlist's part under
// "BaseClass".
//
// SXMediaPlayerPlayListStandard (kind 1) and SXMediaPlayerPlayListStoryboard
// (kind 2) add their kind, class name and factory.
//
// Ownership and threading as for every playlist (see SXMediaPlayerPlayList):
// the factories hand a new playlist to the caller, who deletes it.
#pragma once

#include <string>

#include "kavro/playlist/SXMediaPlayerPlayList.h"

class SXMediaPlayerPlayListExtractable : public SXMediaPlayerPlayList {
public:
    using SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence;
    using SXMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground;
    using SXMediaPlayerPlayList::ReplacePlayListEntryAudible;
    using SXMediaPlayerPlayList::ReplacePlayListEntryVisual;
    using SXMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex;
    using SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex;

    // Sets the time base and frame properties (SXMediaPlayerPlayList::Init).
    // Returns its status; after 0 the editing forms work.
    SXMediaPlayerError::Type Init(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                                  unsigned int audioSampleRate, double pixelAspectRatio);
    // Whether the own initialisation (or reading, or a copy of another
    // playlist) succeeded.
    bool IsInitialised() const { return initialised_; }
    SXMediaPlayerError::Type Clear() override;

    // Writes the kind's node: "BaseClass" holds the playlist's part, version
    // 1. Returns 0; 2 for null; 6 when the child cannot be made; the part's
    // failure (the node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads the kind's node of version 1 (property map) or 0 (index map, key
    // 1). Returns 2 for null or another class name, 5 for another version or
    // a missing "BaseClass", else the part's status.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The guarded editing forms: 1 until initialised, else the playlist's.
    SXMediaPlayerError::Type SetPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, unsigned int track,
                                                    unsigned int index, bool parse,
                                                    SXMediaPlayerPlayListEntryVisual** placed) override;
    // Copy, lock and split true.
    SXMediaPlayerError::Type SetPlayListEntryVisualAtPlayListFrameIndex(SXMediaPlayerPlayListEntryVisual* entry,
                                                                        unsigned int track, unsigned int frame,
                                                                        bool parse,
                                                                        SXMediaPlayerPlayListEntryVisual** placed);
    SXMediaPlayerError::Type RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse) override;
    SXMediaPlayerError::Type RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index,
                                                                               bool parse) override;
    // With an empty GUID text.
    SXMediaPlayerError::Type ReplacePlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* existing,
                                                        SXMediaPlayerPlayListEntryVisual* replacement);

    // The audible twins.
    SXMediaPlayerError::Type SetPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry, unsigned int track,
                                                     unsigned int index, bool parse,
                                                     SXMediaPlayerPlayListEntryAudible** placed) override;
    SXMediaPlayerError::Type SetPlayListEntryAudibleAtPlayListFrameIndex(SXMediaPlayerPlayListEntryAudible* entry,
                                                                         unsigned int track, unsigned int frame,
                                                                         bool parse,
                                                                         SXMediaPlayerPlayListEntryAudible** placed);
    SXMediaPlayerError::Type RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse) override;
    SXMediaPlayerError::Type RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index,
                                                                             bool parse) override;
    SXMediaPlayerError::Type ReplacePlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* existing,
                                                         SXMediaPlayerPlayListEntryAudible* replacement);

protected:
    // A copy or conversion of another playlist made this one.
    void Initialised() override { initialised_ = true; }
    // The class name the kind writes and reads.
    virtual const char* ClassName() const = 0;

    // Makes a playlist of kind T and initialises it; null when any of
    // width, height, rate and scale is 0 or the initialisation fails.
    template <typename T>
    static T* CreateInitialised(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                                unsigned int audioSampleRate, double pixelAspectRatio) {
        if (!width || !height || !rate || !scale)
            return nullptr;
        T* list = new T();
        if (list->Init(width, height, rate, scale, audioSampleRate, pixelAspectRatio) !=
            SXMediaPlayerError::ERROR_OKAY) {
            delete list;
            return nullptr;
        }
        return list;
    }

private:
    template <typename Op>
    SXMediaPlayerError::Type Guarded(Op op);

    bool initialised_ = false;
};

class SXMediaPlayerPlayListStandard : public SXMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListStandard";
    // A new initialised playlist (see CreateInitialised), or null.
    static SXMediaPlayerPlayListStandard* Create(unsigned int width, unsigned int height, unsigned int rate,
                                                 unsigned int scale, unsigned int audioSampleRate,
                                                 double pixelAspectRatio);
    unsigned int GetType() const override { return 1; }

protected:
    const char* ClassName() const override { return kClassName; }
};

class SXMediaPlayerPlayListStoryboard : public SXMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListStoryboard";
    static SXMediaPlayerPlayListStoryboard* Create(unsigned int width, unsigned int height, unsigned int rate,
                                                   unsigned int scale, unsigned int audioSampleRate,
                                                   double pixelAspectRatio);
    unsigned int GetType() const override { return 2; }

    using SXMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry;
    // The space test on the storyboard's track, visual track 0.
    bool StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned int entryIndex) {
        return SXMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, entryIndex);
    }

protected:
    const char* ClassName() const override { return kClassName; }
};
