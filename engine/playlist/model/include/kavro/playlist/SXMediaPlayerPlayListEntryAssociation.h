// The association snapshot of a playlist: where each entry of the other
// tracks sits relative to the clip of the main track it belongs to, taken
// before those clips are changed so that the entries can be put back over
// the same source frames afterwards.
//
// Ownership: the snapshot names entries by address and owns none of them;
// it is only meaningful while the playlist that took it still holds them.
// Threading: the playlist keeps its snapshot under its association lock.
#pragma once

#include <set>
#include <vector>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerPlayListEntry;

// One associated entry and the main-track entry it belongs to.
struct SXMediaPlayerPlayListEntryAssociation {
    SXMediaPlayerPlayListEntry* entry = nullptr;            // on a track other than the main one; not owned
    SXMediaPlayerPlayListEntry* storyboardEntry = nullptr;  // the main-track entry; not owned
    // The entry's start measured from where the main-track entry's untrimmed
    // source would begin, as a fraction of that source's length in frames.
    double associativeStartPoint = 0.0;
    unsigned int frameIndexStartPoint = 0;  // the entry's start frame when the snapshot was taken
};

// The main-track entries (by address) a caller is about to alter.
using SXMediaPlayerPlayListEntryAssociationSnapShotPrimer = std::set<SXMediaPlayerPlayListEntry*>;

class SXMediaPlayerPlayListEntryAssociationSnapShot {
public:
    // Empties both vectors; rate 1, scale 24, both tracks 0. Returns 0.
    SXMediaPlayerError::Type Clear();
    // Prints the snapshot to standard output, each line through a 256-byte
    // buffer. Returns 0.
    SXMediaPlayerError::Type Dump() const;
    bool Empty() const { return alteredEntries.empty() && unalteredEntries.empty(); }

    std::vector<SXMediaPlayerPlayListEntryAssociation> alteredEntries;    // main-track entry in the primer
    std::vector<SXMediaPlayerPlayListEntryAssociation> unalteredEntries;  // the others
    unsigned int playRate = 1;
    unsigned int playScale = 24;
    unsigned int mainVisualTrack = 0;
    unsigned int mainAudibleTrack = 0;
};
