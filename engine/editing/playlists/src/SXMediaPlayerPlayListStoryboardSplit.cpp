// The storyboard's split of an entry at the play head: the first half is a
// copy of the entry inserted before it, the entry itself keeps the second
// half. Everything that is changed in the storyboard's own entries is kept
// as a copy first, so that a refused insertion leaves the storyboard as it
// was.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

using namespace SXMediaPlayerError;
using Storyboard = SXMediaPlayerPlayListStoryboard;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;

namespace {

// Copies of the storyboard's entries taken before a change, written back
// into them with Restore (values, points, fades, ramps and transition; each
// entry keeps its GUID and index).
class Saved {
public:
    bool Keep(Visual* entry) {
        if (!entry)
            return true;
        std::unique_ptr<Visual> copy(Visual::Copy(entry));
        if (!copy)
            return false;
        visuals_.push_back({entry, std::move(copy)});
        return true;
    }
    bool Keep(Audible* entry) {
        if (!entry)
            return true;
        std::unique_ptr<Audible> copy(Audible::Copy(entry));
        if (!copy)
            return false;
        audibles_.push_back({entry, std::move(copy)});
        return true;
    }
    void Restore() {
        for (auto& [entry, copy] : visuals_)
            Visual::SoftCopy(entry, copy.get(), true);
        for (auto& [entry, copy] : audibles_)
            Audible::SoftCopy(entry, copy.get(), true);
    }

private:
    std::vector<std::pair<Visual*, std::unique_ptr<Visual>>> visuals_;
    std::vector<std::pair<Audible*, std::unique_ptr<Audible>>> audibles_;
};

// The entry's transition length in playlist frames, rounded to the nearest
// whole frame as the layout counts it (0 without one), read under its
// transition lock.
template <typename E>
double TransitionFrames(E* entry, unsigned int rate, unsigned int scale) {
    if (!entry)
        return 0.0;
    double seconds = 0.0;
    entry->LockTransition();
    if (auto* t = entry->GetTransition())
        t->GetDurationSeconds(&seconds);
    entry->UnlockTransition();
    return std::floor(seconds * scale / rate + 0.5);
}

// Shortens the entry's transition to `frames` frames, or removes it when
// 2 frames or fewer are left. Entries without a transition are left alone.
template <typename E>
Type FitTransition(E* entry, unsigned int frames, unsigned int rate, unsigned int scale) {
    if (!entry || !entry->HasTransition())
        return ERROR_OKAY;
    if (frames <= 2)
        return entry->SetTransition(nullptr);
    entry->LockTransition();
    Type status = ERROR_OKAY;
    if (auto* t = entry->GetTransition())
        status = t->SetDurationSeconds(static_cast<double>(frames) * rate / scale);
    entry->UnlockTransition();
    return status;
}

// The fades of the two halves: the second keeps only the fade-out, the
// first only the fade-in, each capped to its half's playable seconds.
template <typename E>
Type SplitFades(E* second, double secondSeconds, E* first, double firstSeconds) {
    double in = 0.0, out = 0.0;
    Type status = second->GetFadeDuration(&in, &out);
    if (status == ERROR_OKAY)
        status = second->SetFadeDuration(0.0, std::min(out, secondSeconds));
    if (status == ERROR_OKAY)
        status = first->SetFadeDuration(std::min(in, firstSeconds), 0.0);
    return status;
}

// Where a split falls: the time base, the play head, the index of the entry
// under it, the entry's nominal span and the frame its pictures (or sound)
// begin at, which lies before the nominal start by its share of the
// transition into it. The cut is measured from there, so that the second
// half's first picture is the one the play head showed.
struct SplitPoint {
    unsigned int rate = 0, scale = 0, frame = 0, index = 0;
    unsigned int start = 0, duration = 0, shown = 0;
    // The cut: the play head, or halfway when it is on the first frame.
    unsigned int Cut() const { return frame == start ? start + duration / 2 : frame; }
    // The normalized cut position in an entry of point in `in` and `total`
    // frames.
    double Position(double in, unsigned int total) const {
        const unsigned int from = std::min(shown, Cut());
        const double x = total ? in + static_cast<double>(Cut() - from) / total : in;
        return std::clamp(x, 0.0, 1.0);
    }
};

// Reads the split point of `track` of the kind (visual or audible). Returns
// 0; 4 when the entry is shorter than `minimum` frames or the play head is
// off it; a read's failure.
template <bool IsVisual>
Type FindSplitPoint(Storyboard& s, unsigned int track, unsigned int minimum, SplitPoint* p) {
    unsigned int shownFor = 0;
    Type status = s.GetPlayRateAndScale(&p->rate, &p->scale);
    if (status == ERROR_OKAY)
        status = s.GetFrameIndexPlayHeadLocation(&p->frame);
    if constexpr (IsVisual) {
        if (status == ERROR_OKAY)
            status = s.GetEntryIndexVisual(track, p->frame, &p->index, true);
        if (status == ERROR_OKAY)
            status = s.GetEntryStartAndDurationVisual(track, p->index, &p->start, &p->duration, true);
        if (status == ERROR_OKAY)
            status = s.GetEntryStartAndDurationActualVisual(track, p->index, &p->shown, &shownFor, true);
    } else {
        if (status == ERROR_OKAY)
            status = s.GetEntryIndexAudible(track, p->frame, &p->index, true);
        if (status == ERROR_OKAY)
            status = s.GetEntryStartAndDurationAudible(track, p->index, &p->start, &p->duration, true);
        if (status == ERROR_OKAY)
            status = s.GetEntryStartAndDurationActualAudible(track, p->index, &p->shown, &shownFor, true);
    }
    if (status != ERROR_OKAY)
        return status;
    if (p->duration < minimum || p->frame < p->start || p->frame >= p->start + p->duration)
        return ERROR_INVALID_OP;
    return ERROR_OKAY;
}

// Moves the cut into a pair of halves: `first` ends and `second` begins at
// the normalized position `x`. Null halves are skipped.
Type CutHalves(double x, Entry* first, Entry* second) {
    Type status = first ? first->SetNormalizedPointOut(x) : ERROR_OKAY;
    if (status == ERROR_OKAY && second)
        status = second->SetNormalizedPointIn(x);
    return status;
}

// The cut position in `entry`, whose total length `total` reads.
template <typename E, typename Total>
Type CutPositionIn(E* entry, const SplitPoint& at, Total total, double* x) {
    double pointIn = 0.0;
    unsigned int frames = 0;
    Type status = entry->GetNormalizedPointIn(&pointIn);
    if (status == ERROR_OKAY)
        status = total(&frames);
    if (status == ERROR_OKAY)
        *x = at.Position(pointIn, frames);
    return status;
}

}  // namespace

bool Storyboard::AssetEditingPlayListIsExtracted() {
    LockExtractedAssetEditingPlayList();
    const bool extracted = ExtractedAssetEditingPlayList() != nullptr;
    UnlockExtractedAssetEditingPlayList();
    return extracted;
}

Type Storyboard::SplitEntryVisualAndAttachedEntryAudible(unsigned int track) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    SplitPoint at;
    if (Type status = FindSplitPoint<true>(*this, track, 2, &at); status != ERROR_OKAY)
        return status;
    const unsigned int index = at.index, rate = at.rate, scale = at.scale;
    LockVisualTracksMapLock();
    Visual* entry = GetPlayListEntryVisual(track, index);
    Visual* previous = index > 0 ? GetPlayListEntryVisual(track, index - 1) : nullptr;
    UnlockVisualTracksMapLock();
    if (!entry)
        return ERROR_OP_FAILED;

    Audible* audible = nullptr;
    Audible* previousAudible = nullptr;
    unsigned int audibleTrack = 0, audibleIndex = 0;
    Entry* partner = nullptr;
    if (GetAttachedPlayListEntry(entry, &partner) == ERROR_OKAY) {
        audible = dynamic_cast<Audible*>(partner);
        if (!audible)
            return ERROR_OP_FAILED;
        if (Type status = GetTrackAndEntryIndicesFromInternalEntryAddress(audible, &audibleTrack, &audibleIndex, true);
            status != ERROR_OKAY)
            return status;
    }
    // The insertion below is refused while a playlist is extracted: refuse
    // before anything is changed.
    if (AssetEditingPlayListIsExtracted())
        return ERROR_INVALID_OP;
    if (audible && audibleIndex > 0) {
        LockAudibleTracksMapLock();
        previousAudible = GetPlayListEntryAudible(audibleTrack, audibleIndex - 1);
        UnlockAudibleTracksMapLock();
    }

    std::unique_ptr<Visual> first(Visual::Copy(entry));
    std::unique_ptr<Audible> firstAudible(audible ? Audible::Copy(audible) : nullptr);
    Saved saved;
    if (!first || (audible && !firstAudible) || !saved.Keep(entry) || !saved.Keep(audible) || !saved.Keep(previous) ||
        !saved.Keep(previousAudible))
        return ERROR_OP_FAILED;

    // The copies already carry new GUIDs.
    entry->ClearRampedOpacity();
    first->SetTransition(nullptr);
    first->ClearRampedOpacity();
    if (audible) {
        audible->ClearRampedGain();
        firstAudible->SetTransition(nullptr);
        firstAudible->ClearRampedGain();
    }

    bool inserted = false;
    auto cutAndInsert = [&]() -> Type {
        double x = 0.0;
        Type status = CutPositionIn(
            entry, at, [&](unsigned int* total) { return entry->GetTotalNumFrames(rate, scale, total); }, &x);
        if (status == ERROR_OKAY)
            status = CutHalves(x, first.get(), entry);
        if (status == ERROR_OKAY && audible)
            status = CutHalves(x, firstAudible.get(), audible);
        if (status != ERROR_OKAY)
            return status;
        unsigned int firstPlayable = 0, secondPlayable = 0;
        if (Type status = first->GetNumPlayableFrames(rate, scale, &firstPlayable); status != ERROR_OKAY)
            return status;
        if (Type status = entry->GetNumPlayableFrames(rate, scale, &secondPlayable); status != ERROR_OKAY)
            return status;
        // The transition into the entry now leads into the first half, the
        // entry's own one out of the second half.
        if (TransitionFrames(previous, rate, scale) > firstPlayable) {
            if (Type status = FitTransition(previous, firstPlayable, rate, scale); status != ERROR_OKAY)
                return status;
            if (Type status = FitTransition(previousAudible, firstPlayable, rate, scale); status != ERROR_OKAY)
                return status;
        }
        if (TransitionFrames(entry, rate, scale) > secondPlayable) {
            if (Type status = FitTransition(entry, secondPlayable, rate, scale); status != ERROR_OKAY)
                return status;
            if (Type status = FitTransition(audible, secondPlayable, rate, scale); status != ERROR_OKAY)
                return status;
        }

        const double firstSeconds = static_cast<double>(firstPlayable) * rate / scale;
        const double secondSeconds = static_cast<double>(secondPlayable) * rate / scale;
        if (Type status = SplitFades(entry, secondSeconds, first.get(), firstSeconds); status != ERROR_OKAY)
            return status;
        if (audible) {
            if (Type status = SplitFades(audible, secondSeconds, firstAudible.get(), firstSeconds);
                status != ERROR_OKAY)
                return status;
        }

        status = audible ? SetPlayListEntryVisualAndAudible(first.get(), firstAudible.get(), track, index, audibleTrack,
                                                            nullptr, nullptr)
                         : SetPlayListEntryVisual(first.get(), track, index, true, nullptr);
        if (status != ERROR_OKAY)
            return status;
        inserted = true;
        return ParsePlayList(TRACK_TYPE_ALL, -1, true);
    };
    const Type status = cutAndInsert();
    if (status != ERROR_OKAY && !inserted) {
        // Nothing was inserted: the entries are put back as they were.
        saved.Restore();
        ParsePlayList(TRACK_TYPE_ALL, -1, true);
    }
    return status;
}

Type Storyboard::SplitEntryAudible(unsigned int track) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    SplitPoint at;
    if (Type status = FindSplitPoint<false>(*this, track, 2, &at); status != ERROR_OKAY)
        return status;
    const unsigned int index = at.index, rate = at.rate, scale = at.scale;
    LockAudibleTracksMapLock();
    Audible* entry = GetPlayListEntryAudible(track, index);
    UnlockAudibleTracksMapLock();
    if (!entry)
        return ERROR_OP_FAILED;
    entry->LockTransition();
    const bool hasTransition = entry->HasTransition();
    entry->UnlockTransition();
    Entry* partner = nullptr;
    if (GetAttachedPlayListEntry(entry, &partner) == ERROR_OKAY || hasTransition)
        return ERROR_INVALID_OP;
    if (AssetEditingPlayListIsExtracted())
        return ERROR_INVALID_OP;

    std::unique_ptr<Audible> first(Audible::Copy(entry));
    Saved saved;
    if (!first || !saved.Keep(entry))
        return ERROR_OP_FAILED;
    entry->ClearRampedGain();
    first->SetTransition(nullptr);
    first->ClearRampedGain();

    bool inserted = false;
    auto cutAndInsert = [&]() -> Type {
        double x = 0.0;
        Type status = CutPositionIn(
            entry, at, [&](unsigned int* total) { return entry->GetTotalNumPlayListFrames(rate, scale, total); }, &x);
        if (status == ERROR_OKAY)
            status = CutHalves(x, first.get(), entry);
        if (status != ERROR_OKAY)
            return status;
        unsigned int firstPlayable = 0, secondPlayable = 0;
        if (Type status = first->GetNumPlayablePlayListFrames(rate, scale, &firstPlayable); status != ERROR_OKAY)
            return status;
        if (Type status = entry->GetNumPlayablePlayListFrames(rate, scale, &secondPlayable); status != ERROR_OKAY)
            return status;
        if (Type status = SplitFades(entry, static_cast<double>(secondPlayable) * rate / scale, first.get(),
                                     static_cast<double>(firstPlayable) * rate / scale);
            status != ERROR_OKAY)
            return status;
        if (Type status = SetPlayListEntryAudible(first.get(), track, index, true, nullptr); status != ERROR_OKAY)
            return status;
        inserted = true;
        return ParsePlayList(TRACK_TYPE_ALL, -1, true);
    };
    const Type status = cutAndInsert();
    if (status != ERROR_OKAY && !inserted) {
        saved.Restore();
        ParsePlayList(TRACK_TYPE_ALL, -1, true);
    }
    return status;
}
