// What a source's edit puts back when it fails part way: copies of the
// entries it is about to change (the storyboard's pair and the source's own
// copies), assigned back over them on failure so that the storyboard's pair
// never ends up with two lengths.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

class SourceRollback {
public:
    // Remembers the entry's state (null entries are skipped).
    void Keep(SXMediaPlayerPlayListEntryVisual* entry) {
        if (entry)
            visuals_.emplace_back(entry, SXMediaPlayerPlayListEntryVisual::Copy(entry));
    }
    void Keep(SXMediaPlayerPlayListEntryAudible* entry) {
        if (entry)
            audibles_.emplace_back(entry, SXMediaPlayerPlayListEntryAudible::Copy(entry));
    }
    // Assigns every remembered state back (the entries keep their GUIDs).
    // The caller holds no transition lock of the entries.
    void Restore() {
        for (auto& [entry, kept] : visuals_) {
            if (kept)
                SXMediaPlayerPlayListEntryVisual::SoftCopy(entry, kept.get(), true);
        }
        for (auto& [entry, kept] : audibles_) {
            if (kept)
                SXMediaPlayerPlayListEntryAudible::SoftCopy(entry, kept.get(), true);
        }
    }

private:
    std::vector<std::pair<SXMediaPlayerPlayListEntryVisual*, std::unique_ptr<SXMediaPlayerPlayListEntryVisual>>>
        visuals_;
    std::vector<std::pair<SXMediaPlayerPlayListEntryAudible*, std::unique_ptr<SXMediaPlayerPlayListEntryAudible>>>
        audibles_;
};
