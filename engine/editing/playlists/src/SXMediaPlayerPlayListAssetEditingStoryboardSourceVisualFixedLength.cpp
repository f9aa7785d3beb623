// The fixed-length visual source: trimming bounded by the transitions at the
// window's two ends, the window slides, and the play head reported to the
// storyboard.
#include <algorithm>
#include <cmath>

#include "SourceRollback.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"

using namespace SXMediaPlayerError;
using FixedLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;

namespace {

double TransitionSeconds(Visual* entry) {
    double seconds = 0.0;
    if (entry && entry->GetTransition() && entry->GetTransition()->GetDurationSeconds(&seconds) != ERROR_OKAY)
        seconds = 0.0;
    return seconds;
}

// (N - 1) x point rounded half up, 0 for N of 0 or a negative product.
unsigned int FrameOfPoint(unsigned int frames, double point) {
    if (frames == 0)
        return 0;
    const double product = (frames - 1.0) * point;
    return product < 0 ? 0u : static_cast<unsigned int>(std::floor(product + 0.5));
}

}  // namespace

Type FixedLength::WholeClipFrames(unsigned int* frames) {
    return SXMediaPlayerPlayList::GetTotalNumPlayableFrames(frames);
}

// ---------------------------------------------------------------------------
// Frame forms

Type FixedLength::SetFrameIndexPointIn(unsigned int frame, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    unsigned int frames = 0;
    if (Type status = WholeClipFrames(&frames); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointIn(frames < 2 ? 0.0 : static_cast<double>(frame) / (frames - 1), clamp);
}

Type FixedLength::SetFrameIndexPointOut(unsigned int frame, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    unsigned int frames = 0;
    if (Type status = WholeClipFrames(&frames); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointOut(frames < 2 ? 0.0 : static_cast<double>(frame) / (frames - 1), clamp);
}

Type FixedLength::GetFrameIndexPointIn(unsigned int* frame) {
    if (!frame)
        return ERROR_INVALID_ARG;
    double point = 0.0;
    unsigned int frames = 0;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(&point); status != ERROR_OKAY)
        return status;
    if (Type status = WholeClipFrames(&frames); status != ERROR_OKAY)
        return status;
    *frame = FrameOfPoint(frames, point);
    return ERROR_OKAY;
}

Type FixedLength::GetFrameIndexPointOut(unsigned int* frame) {
    if (!frame)
        return ERROR_INVALID_ARG;
    double point = 0.0;
    unsigned int frames = 0;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&point); status != ERROR_OKAY)
        return status;
    if (Type status = WholeClipFrames(&frames); status != ERROR_OKAY)
        return status;
    *frame = FrameOfPoint(frames, point);
    return ERROR_OKAY;
}

Type FixedLength::TransposeFrameIndexTerminalPoints(unsigned int frame, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    unsigned int frames = 0;
    if (Type status = WholeClipFrames(&frames); status != ERROR_OKAY)
        return status;
    return TransposeNormalizedTerminalPoints(frames < 2 ? 0.0 : static_cast<double>(frame) / (frames - 1), clamp);
}

Type FixedLength::LayOutAfterWindowEdit(SXMediaPlayerPlayListStoryboard* story, bool snapshot) {
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    if (!story)
        return ERROR_OKAY;
    if (Type status = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    if (snapshot) {
        if (Type status = story->RestoreAssociations(); status != ERROR_OKAY)
            return status;
    }
    // Last, as the storyboard's handler may release the extraction.
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Point setters

Type FixedLength::SetNormalizedPointIn(double location, bool clamp) {
    return SetNormalizedPoint<true>(location, clamp);
}

Type FixedLength::SetNormalizedPointOut(double location, bool clamp) {
    return SetNormalizedPoint<false>(location, clamp);
}

template <bool PointIn>
Type FixedLength::SetNormalizedPoint(double x, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    PosixLock guard(&linkMutex_);
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    SXMediaPlayerPlayListStoryboard* story = nullptr;
    bool snapshot = false;
    SourceRollback rollback;
    double oldIn = 0.0, oldOut = 1.0;

    // Steps that end in the report of the play head whatever their outcome.
    auto change = [&]() -> Type {
        if (PointIn ? x < 0.0 : x > 1.0)
            return ERROR_INVALID_ARG;
        if (Type status = SourcePoints(&oldIn, &oldOut); status != ERROR_OKAY)
            return status;
        if (original_) {
            story = Storyboard();
            if (!story || !visual)
                return ERROR_OP_FAILED;
            unsigned int track = 0, index = 0;
            if (Type status = story->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true);
                status != ERROR_OKAY)
                return status;
            if (track == 0) {
                if (Type status = story->CreateAssociationSnapShot({visual}, 0, 0); status != ERROR_OKAY)
                    return status;
                snapshot = true;
            }
        }
        rollback.Keep(visual);
        rollback.Keep(audible);
        Type status = ERROR_OKAY;
        {
            SXMediaPlayerTransitionLocks locks({visual, audible, previousVisual_.entry, previousAudible_.entry});
            if (story) {
                unsigned int rate = 0, scale = 0, frames = 0;
                if (Type s = GetPlayRateAndScale(&rate, &scale); s != ERROR_OKAY)
                    return s;
                if (Type s = WholeClipFrames(&frames); s != ERROR_OKAY)
                    return s;
                if (rate == 0 || scale == 0)
                    return ERROR_OP_FAILED;
                const double transitions = TransitionSeconds(previousVisual_.entry) + TransitionSeconds(visual);
                const double remaining =
                    (PointIn ? oldOut - x : x - oldIn) * frames * static_cast<double>(rate) / scale;
                if (transitions >= remaining) {
                    if (!clamp)
                        return ERROR_INVALID_ARG;
                    const double span = static_cast<double>(scale) * transitions / rate - 1.0;
                    if (frames == 0)
                        x = 0.0;
                    else if (PointIn)
                        x = std::max(0.0, (oldOut * frames - span) / frames);
                    else
                        x = std::min(1.0, (oldIn * frames + span) / frames);
                }
            }
            if (visual)
                status = PointIn ? visual->SetNormalizedPointIn(x) : visual->SetNormalizedPointOut(x);
            if (status == ERROR_OKAY && audible)
                status = PointIn ? audible->SetNormalizedPointIn(x) : audible->SetNormalizedPointOut(x);
        }
        if (status == ERROR_OKAY) {
            status = PointIn ? SXMediaPlayerPlayList::SetNormalizedPointIn(x)
                             : SXMediaPlayerPlayList::SetNormalizedPointOut(x);
        }
        return status;
    };

    const Type result = change();
    if (result != ERROR_OKAY) {
        // The storyboard's pair keeps one window: put the points back.
        rollback.Restore();
        if (snapshot)
            story->RestoreAssociations();
    } else {
        if (Type status = LayOutAfterWindowEdit(story, snapshot); status != ERROR_OKAY)
            return status;
    }
    if (original_)
        NotifyOrgPlayListOfPlayHeadLocationLocked();
    return result;
}

// ---------------------------------------------------------------------------
// Template window edits

Type FixedLength::EditTemplateWindow(const std::function<Type(Entry*)>& edit) {
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    Visual* visualCopy = VisualCopy();
    Audible* audibleCopy = AudibleCopy();
    double a = 0.0, b = 1.0, a2 = 0.0, b2 = 1.0;
    if (!visual)
        return ERROR_OP_FAILED;
    if (Type s = SourcePoints(&a, &b); s != ERROR_OKAY)
        return s;
    SourceRollback rollback;
    rollback.Keep(visual);
    rollback.Keep(visualCopy);
    rollback.Keep(audible);
    rollback.Keep(audibleCopy);
    // The ramp's clipped and rounded answers count as success.
    auto apply = [&](Entry* e) -> Type {
        if (!e)
            return ERROR_OP_FAILED;
        const Type s = edit(e);
        return s == ERROR_ARG_CLIPPED || s == ERROR_ARG_ROUNDED ? ERROR_OKAY : s;
    };
    auto whole = [](Entry* copy) {
        copy->SetNormalizedPointIn(0.0);
        copy->SetNormalizedPointOut(1.0);
    };
    auto all = [&]() -> Type {
        if (Type s = apply(visual); s != ERROR_OKAY)
            return s;
        visual->GetNormalizedPointIn(&a2);
        visual->GetNormalizedPointOut(&b2);
        if (Type s = apply(visualCopy); s != ERROR_OKAY)
            return s;
        whole(visualCopy);
        if (audible) {
            if (Type s = apply(audible); s != ERROR_OKAY)
                return s;
            if (Type s = apply(audibleCopy); s != ERROR_OKAY)
                return s;
            whole(audibleCopy);
        }
        return SetSourcePoints(a2, b2);
    };
    const Type status = all();
    if (status != ERROR_OKAY) {
        rollback.Restore();
        SetSourcePoints(a, b);
    }
    return status;
}

// ---------------------------------------------------------------------------
// Window slides

Type FixedLength::TransposeNormalizedTerminalPoints(double x, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    SXMediaPlayerPlayListStoryboard* story = nullptr;
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    if (original_) {
        story = Storyboard();
        if (!story)
            return ERROR_OP_FAILED;
    }
    if (x < 0.0 || x > 1.0) {
        if (!clamp)
            return ERROR_INVALID_ARG;
        x = std::clamp(x, 0.0, 1.0);
    }
    double a = 0.0, b = 1.0;
    if (Type status = SourcePoints(&a, &b); status != ERROR_OKAY)
        return status;
    double shift = x - a;
    if (b + shift > 1.0) {
        if (!clamp)
            return ERROR_INVALID_ARG;
        shift = 1.0 - b;
    }
    bool snapshot = false;
    if (story && visual) {
        unsigned int track = 0, index = 0;
        if (Type status = story->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true);
            status != ERROR_OKAY)
            return status;
        if (track == 0) {
            if (Type status = story->CreateAssociationSnapShot({visual}, 0, 0); status != ERROR_OKAY)
                return status;
            snapshot = true;
        }
    }
    SourceRollback rollback;
    rollback.Keep(visual);
    rollback.Keep(audible);
    auto slide = [&]() -> Type {
        for (Entry* e : {static_cast<Entry*>(visual), static_cast<Entry*>(audible)}) {
            if (e) {
                e->SetNormalizedPointIn(0.0);
                e->SetNormalizedPointOut(1.0);
            }
        }
        if (Type status = SetSourcePoints(a + shift, b + shift); status != ERROR_OKAY)
            return status;
        for (Entry* e : {static_cast<Entry*>(visual), static_cast<Entry*>(audible)}) {
            if (!e)
                continue;
            if (Type status = e->SetNormalizedPointIn(a + shift); status != ERROR_OKAY)
                return status;
            if (Type status = e->SetNormalizedPointOut(b + shift); status != ERROR_OKAY)
                return status;
        }
        return ERROR_OKAY;
    };
    if (Type status = slide(); status != ERROR_OKAY) {
        // Put [a, b] back rather than leave the whole clip in the storyboard.
        rollback.Restore();
        SetSourcePoints(a, b);
        if (snapshot)
            story->RestoreAssociations();
        return status;
    }
    if (Type status = LayOutAfterWindowEdit(story, snapshot); status != ERROR_OKAY)
        return status;
    if (original_)
        NotifyOrgPlayListOfPlayHeadLocationLocked();
    return ERROR_OKAY;
}

Type FixedLength::TransposeTemplateLockedNormalizedTerminalPoints(double shift) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP;
    PosixLock guard(&linkMutex_);
    if (!editedVisual_.entry)
        return ERROR_OP_FAILED;
    unsigned int rate = 0, scale = 0;
    Type status = original_ ? original_->GetPlayRateAndScale(&rate, &scale) : GetPlayRateAndScale(&rate, &scale);
    if (status != ERROR_OKAY)
        return status;
    double a = 0.0, b = 1.0;
    if (Type s = SourcePoints(&a, &b); s != ERROR_OKAY)
        return s;
    if (Type s = EditTemplateWindow([&](Entry* e) {
            return e->TransposeSpeedWindow(rate, scale, a, b, shift, Entry::Ramp::WindowTranspositionTypeRebuild);
        });
        s != ERROR_OKAY)
        return s;
    if (Type s = ParsePlayList(TRACK_TYPE_ALL, -1, true); s != ERROR_OKAY)
        return s;
    if (SXMediaPlayerPlayListStoryboard* story = Storyboard()) {
        if (Type s = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); s != ERROR_OKAY)
            return s;
        MarkStoryboardChanged();
    }
    if (original_)
        NotifyOrgPlayListOfPlayHeadLocationLocked();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Coverage, play head, totals

Type FixedLength::GetExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP;
    PosixLock guard(&linkMutex_);
    Visual* visual = editedVisual_.entry;
    if (!visual)
        return ERROR_INVALID_OBJECT;
    unsigned int rate = 0, scale = 0;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (visual->RampedSpeedIsTrivial())
        return visual->GetExtentOfNormedSourceCoverage(rate, scale, low, high);
    unsigned int lowNode = 0, highNode = 0;
    if (Type status = visual->GetSpeedBoundingNodeIndices(rate, scale, true, &lowNode, &highNode); status != ERROR_OKAY)
        return status;
    return visual->GetSpeedExtentOfNormedSourceCoverageBetweenNodes(rate, scale, lowNode, highNode, low, high);
}

Type FixedLength::SetPointInToCurrentPlayHeadLocation() {
    double location = 0.0;
    if (Type status = GetNormalizedPlayHeadLocation(&location); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointIn(location, true);
}

Type FixedLength::SetPointOutToCurrentPlayHeadLocation() {
    double location = 0.0;
    if (Type status = GetNormalizedPlayHeadLocation(&location); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointOut(location, true);
}

Type FixedLength::GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return SXMediaPlayerPlayList::GetTotalNumPlayableFrames(format, text);
}

Type FixedLength::GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                               std::string* text) {
    return SXMediaPlayerPlayList::GetTotalNumLiveAreaFrames(format, text);
}

Type FixedLength::NotifyOrgPlayListOfPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    return NotifyOrgPlayListOfPlayHeadLocationLocked();
}

Type FixedLength::NotifyOrgPlayListOfPlayHeadLocationLocked() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    Visual* visual = editedVisual_.entry;
    if (!original_ || !visual)
        return ERROR_INVALID_OP;
    unsigned int track = 0, index = 0, start = 0, duration = 0, rate = 0, scale = 0, frames = 0;
    double pointIn = 0.0, playHead = 0.0;
    if (original_->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true) != ERROR_OKAY ||
        original_->GetEntryStartAndDurationActualVisual(track, index, &start, &duration, true) != ERROR_OKAY ||
        original_->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        visual->GetNormalizedPointIn(&pointIn) != ERROR_OKAY ||
        visual->GetTotalNumFrames(rate, scale, &frames) != ERROR_OKAY ||
        GetNormalizedPlayHeadLocation(&playHead) != ERROR_OKAY)
        return ERROR_OKAY;
    double frame = static_cast<double>(start) + std::trunc((playHead - pointIn) * frames);
    frame = std::clamp(std::max(frame, 0.0), static_cast<double>(start), static_cast<double>(start) + duration);
    original_->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(frame), true, false);
    return ERROR_OKAY;
}
