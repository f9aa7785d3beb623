// The video source: readers of the video entry, the speed-edit procedure and
// its edits, direction, plain property edits, clip audio and the thumbnail.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include <cmath>
#include <memory>

#include "SourceRollback.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using VideoSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;

namespace {

// Speeds closer than this count as equal in SetSpeed, which then leaves the entries alone.
constexpr double kSpeedTolerance = 1e-9;
// A narrow band around 1.0 for the position of the first speed node, since a computed position may
// miss 1.0 by a rounding error.
constexpr double kBackwardLow = 0.999999999, kBackwardHigh = 1.000000001;
// In seconds: a transition shorter than this is treated as none when the play head is placed after
// a reversal.
constexpr double kTransitionTolerance = 1e-9;

// True for two entries or for none; only a picture without sound or sound without a picture is
// turned down.
bool CompletePair(Visual* visual, Audible* audible) {
    return (visual == nullptr) == (audible == nullptr);
}

// A missing partner counts as agreement, so this test relies on CompletePair having dealt with
// half pairs.
bool AgreeOnTransition(Visual* visual, Audible* audible) {
    return !visual || !audible || visual->HasTransition() == audible->HasTransition();
}

}  // namespace

VideoSource* VideoSource::Create(Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual,
                                 Audible* previousAudible, Video* editedVideo, Audible* editedAudible,
                                 Visual* nextVisual, Audible* nextAudible) {
    // The edited pair must be present, while the three neighbouring pairs may be empty. Agreement
    // about transitions is required of the previous and the edited pair only; the second previous
    // and the next pair are checked for completeness alone.
    if (!editedVideo || !editedAudible || !CompletePair(secondPreviousVisual, secondPreviousAudible) ||
        !CompletePair(previousVisual, previousAudible) || !CompletePair(nextVisual, nextAudible) ||
        !AgreeOnTransition(previousVisual, previousAudible) || !AgreeOnTransition(editedVideo, editedAudible))
        return nullptr;
    // The unique_ptr deletes the source if Init fails, so a caller sees a fully initialised object
    // or null, and owns it from then on.
    std::unique_ptr<VideoSource> source(new VideoSource());
    if (source->Init(secondPreviousVisual, secondPreviousAudible, previousVisual, previousAudible, editedVideo,
                     editedAudible, nextVisual, nextAudible) != ERROR_OKAY)
        return nullptr;
    return source.release();
}

// ---------------------------------------------------------------------------
// Helpers

template <typename Op>
Type VideoSource::ReadVideo(Op op) {
    // Frame for getters that need a real video entry. An invalid source gives
    // ERROR_INVALID_OBJECT; an entry that is missing or of another type gives ERROR_OP_FAILED,
    // because dynamic_cast answers null for both. op runs under the lock.
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    auto* video = dynamic_cast<Video*>(editedVisual_.entry);
    return video ? op(video) : ERROR_OP_FAILED;
}

// Like ReadVideo but content with any visual entry, because the speed ramp calls are made through
// the general visual type. Getters built on it therefore work without a cast to video.
template <typename Op>
Type VideoSource::ReadRamp(Op op) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    return editedVisual_.entry ? op(editedVisual_.entry) : ERROR_OP_FAILED;
}

// The yes-or-no form of the readers, which cannot return a status. The caller picks the answer for
// an invalid source, whereas a valid source without an entry answers false.
template <typename Op>
bool VideoSource::AskVisual(bool invalidAnswer, Op op) {
    if (!IsValid())
        return invalidAnswer;
    PosixLock guard(&linkMutex_);
    return editedVisual_.entry ? op(editedVisual_.entry) : false;
}

// With an original linked, its rate governs, since the edited entry lives in that list; otherwise
// this source's own rate is used. The storyboard and the source may run at different rates, so
// take care which of the two a calculation needs.
Type VideoSource::EditRateAndScale(unsigned int* rate, unsigned int* scale) {
    return original_ ? original_->GetPlayRateAndScale(rate, scale) : GetPlayRateAndScale(rate, scale);
}

// Runs op twice under one lock: first on the storyboard's entry with true, then on this source's
// copy with false. The bool lets an op do something for one of the two only. The copy is not
// touched if the first call fails, and with flag set the storyboard is marked as changed only
// after both have succeeded.
template <typename Op>
Type VideoSource::EditVideo(bool receptive, bool flag, Op op) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    // The test is skipped for setters that pass receptive as false; of the callers below only
    // SetImporterUserData asks for it.
    if (receptive && !IsReceptiveToPropertyEditing(false))
        return ERROR_INVALID_OP;
    auto* video = dynamic_cast<Video*>(editedVisual_.entry);
    if (!video)
        return ERROR_OP_FAILED;
    if (Type status = op(video, true); status != ERROR_OKAY)
        return status;
    auto* copy = dynamic_cast<Video*>(VisualCopy());
    if (!copy)
        return ERROR_OP_FAILED;
    const Type status = op(copy, false);
    if (status == ERROR_OKAY && flag)
        MarkStoryboardChanged();
    return status;
}

// ---------------------------------------------------------------------------
// Readers

Type VideoSource::GetFileName(std::string* name) {
    // The getters from here to the telemetry template read the storyboard's entry, not the copy,
    // and hand its status back unchanged.
    return ReadVideo([&](Video* v) { return v->GetFileName(name); });
}
Type VideoSource::GetCodecFourCC(unsigned int* code) {
    return ReadVideo([&](Video* v) { return v->GetCodecFourCC(code); });
}
Type VideoSource::GetStartingUniqueFrameNumber(unsigned int* number) {
    return ReadVideo([&](Video* v) { return v->GetStartingUniqueFrameNumber(number); });
}
Type VideoSource::GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format) {
    return ReadVideo([&](Video* v) { return v->GetVideoEncodeFormat(format); });
}
Type VideoSource::GetImporterUserData(SXMediaPlayerImporterUserData* data, int* subtype) {
    return ReadVideo([&](Video* v) { return v->GetImporterUserData(data, subtype); });
}
Type VideoSource::GetSwapChannels(bool* swap) {
    return ReadVideo([&](Video* v) { return v->GetSwapChannels(swap); });
}
Type VideoSource::GetKronosScale(double* value) {
    return ReadVideo([&](Video* v) { return v->GetKronosScale(value); });
}
Type VideoSource::GetKronosStrength(double* value) {
    return ReadVideo([&](Video* v) { return v->GetKronosStrength(value); });
}
Type VideoSource::GetKronosShutterTime(double* value) {
    return ReadVideo([&](Video* v) { return v->GetKronosShutterTime(value); });
}
Type VideoSource::GetKronosShutterSamples(double* value) {
    return ReadVideo([&](Video* v) { return v->GetKronosShutterSamples(value); });
}
Type VideoSource::GetKronosAutoShutterTime(bool* value) {
    return ReadVideo([&](Video* v) { return v->GetKronosAutoShutterTime(value); });
}
Type VideoSource::GetTelemetryEntryFileName(unsigned int index, std::string* name) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryFileName(index, name); });
}
Type VideoSource::GetTelemetryEntryDataType(unsigned int index, std::string* type) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryDataType(index, type); });
}
Type VideoSource::GetNumberOfTelemetryEntryFiles(unsigned int* count) {
    return ReadVideo([&](Video* v) { return v->GetNumberOfTelemetryEntryFiles(count); });
}
Type VideoSource::GetTelemetryEntryFileOffset(unsigned int index, double* seconds) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryFileOffset(index, seconds); });
}
Type VideoSource::GetTelemetryEntryTime(unsigned int index, double* seconds) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryTime(index, seconds); });
}
Type VideoSource::GetTelemetryEntryDuration(unsigned int index, double* seconds) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryDuration(index, seconds); });
}
Type VideoSource::GetTelemetryEntrySync(unsigned int index, bool* sync) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntrySync(index, sync); });
}
Type VideoSource::GetTelemetryEntryTemplate(std::string* name) {
    return ReadVideo([&](Video* v) { return v->GetTelemetryEntryTemplate(name); });
}

// An invalid source answers true here and for telemetry rendering, while a missing or non-video
// entry answers false. A true is thus no proof that the entry exists.
bool VideoSource::KronosIsEngaged() {
    return AskVisual(true, [](Visual* e) {
        auto* v = dynamic_cast<Video*>(e);
        return v && v->KronosIsEngaged();
    });
}
bool VideoSource::TelemetryRenderingIsEnabled() {
    return AskVisual(true, [](Visual* e) {
        auto* v = dynamic_cast<Video*>(e);
        return v && v->TelemetryRenderingIsEnabled();
    });
}
// The template questions answer false for an invalid source, unlike the two above. The cast serves
// only as a type test; the call itself goes through the general visual.
bool VideoSource::TemplateSourceIgnoresSpeed() {
    return AskVisual(false, [](Visual* e) { return dynamic_cast<Video*>(e) && e->TemplateSourceIgnoresSpeed(); });
}
bool VideoSource::TemplateEntryOptionalReplaceIgnoresSpeedRamp() {
    return AskVisual(
        false, [](Visual* e) { return dynamic_cast<Video*>(e) && e->TemplateEntryOptionalReplaceIgnoresSpeedRamp(); });
}
bool VideoSource::TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() {
    return AskVisual(false, [](Visual* e) {
        return dynamic_cast<Video*>(e) && e->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    });
}
bool VideoSource::TemplateSourceIgnoresImporterUserData() {
    return AskVisual(false, [](Visual* e) {
        auto* v = dynamic_cast<Video*>(e);
        return v && v->TemplateSourceIgnoresImporterUserData();
    });
}

Type VideoSource::GetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double* position, double* speed) {
    return ReadRamp([&](Visual* e) { return e->GetRampedSpeedNodeNormedPositionAndSpeed(index, position, speed); });
}
Type VideoSource::GetRampedSpeedNodeCount(unsigned int* count) {
    return ReadRamp([&](Visual* e) { return e->GetRampedSpeedNodeCount(count); });
}
// This and RampedSpeedIsTrivial both answer true for an invalid source and false without an entry,
// so neither may be replaced by the negation of the other.
bool VideoSource::RampedSpeedIsNontrivial() {
    return AskVisual(true, [](Visual* e) { return e->RampedSpeedIsNontrivial(); });
}
bool VideoSource::RampedSpeedIsTrivial() {
    return AskVisual(true, [](Visual* e) { return e->RampedSpeedIsTrivial(); });
}
bool VideoSource::RampedSpeedIsConstantUnitySpeed() {
    return AskVisual(true, [](Visual* e) { return e->RampedSpeedIsConstantUnitySpeed(); });
}
bool VideoSource::RampedSpeedIsTrivialUnequivocal() {
    return AskVisual(true, [](Visual* e) { return e->RampedSpeedIsTrivialUnequivocal(); });
}
Type VideoSource::GetSpeed(double* speed) {
    return ReadRamp([&](Visual* e) { return e->GetSpeed(speed); });
}
Type VideoSource::GetSpeedMultiplier(double* multiplier) {
    return ReadRamp([&](Visual* e) { return e->GetSpeedMultiplier(multiplier); });
}

// ---------------------------------------------------------------------------
// Mappings

namespace {

// Fetches the list's rate and scale and passes them to op, or returns the error without calling
// it. The mappings use this source's own rate, not the storyboard's as the edits do.
template <typename Op>
Type WithOwnRate(SXMediaPlayerPlayList& list, Op op) {
    unsigned int rate = 0, scale = 0;
    if (Type status = list.GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    return op(rate, scale);
}

}  // namespace

// The nested lambdas run inside ReadRamp, so the rate is fetched and the mapping done under one
// hold of linkMutex_. The four mappings after this follow the same pattern.
Type VideoSource::MapPlaybackFrameIndexToSourceFrameIndex(double in, double out, unsigned int frame,
                                                          unsigned int* sourceFrame) {
    return ReadRamp([&](Visual* e) {
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->MapPlaybackFrameIndexToSourceFrameIndex(r, s, in, out, frame, sourceFrame);
        });
    });
}
Type VideoSource::MapPlaybackLocationToSourceFrameIndexAllowingSubframes(double location, unsigned int* sourceFrame) {
    return ReadRamp([&](Visual* e) {
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(r, s, location, sourceFrame);
        });
    });
}
Type VideoSource::MapPlaybackLocationToSourceLocation(double location, double* sourceLocation) {
    return ReadRamp([&](Visual* e) {
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->MapPlaybackLocationToSourceLocation(r, s, location, sourceLocation);
        });
    });
}
Type VideoSource::MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned int sourceFrame, double* location) {
    return ReadRamp([&](Visual* e) {
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->MapSourceFrameIndexToNormalizedPlaybackLocation(r, s, sourceFrame, location);
        });
    });
}
Type VideoSource::MapNormalizedSourceLocationToNormalizedPlaybackLocation(double sourceLocation, double* location) {
    return ReadRamp([&](Visual* e) {
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->MapNormalizedSourceLocationToNormalizedPlaybackLocation(r, s, sourceLocation, location);
        });
    });
}

// ---------------------------------------------------------------------------
// Direction

namespace {

// Both bounds are exclusive: 1.0 and 0.9999999995 count as the end, 0.999 does not.
bool StartsAtTheEnd(double position) {
    return position > kBackwardLow && position < kBackwardHigh;
}

}  // namespace

Type VideoSource::GetPlaybackBeginsInForwardDirection(bool* forward) {
    if (!forward)
        return ERROR_INVALID_ARG;
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    // Without an entry the output is still set to forward, although the call reports an error. On
    // the earlier returns and on a failed node query the output stays untouched.
    if (!editedVisual_.entry) {
        *forward = true;
        return ERROR_INVALID_OBJECT;
    }
    // Direction is not stored as a flag but read from the ramp: a first node at position 1.0 means
    // that playback starts at the end and runs backward, any position outside the narrow band
    // means forward.
    double position = 0.0, speed = 0.0;
    if (Type status = editedVisual_.entry->GetRampedSpeedNodeNormedPositionAndSpeed(0, &position, &speed);
        status != ERROR_OKAY)
        return status;
    *forward = !StartsAtTheEnd(position);
    return ERROR_OKAY;
}

Type VideoSource::SetPlaybackBeginsInForwardDirection(bool forward) {
    bool current = true;
    if (Type status = GetPlaybackBeginsInForwardDirection(&current); status != ERROR_OKAY)
        return status;
    // Asking for the present direction succeeds without an edit, so the play head stays where it
    // is. The getter has let go of the lock by now, and ReverseRampedSpeed takes it anew.
    return current != forward ? ReverseRampedSpeed(true) : ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// The speed-edit procedure

template <typename Apply>
Type VideoSource::SpeedEdit(SpeedEditRules rules, Apply apply) {
    // Edits without a follow-up use an after step that leaves handled at false, so the procedure
    // runs to its normal end.
    return SpeedEdit(rules, apply, [](bool*) { return ERROR_OKAY; });
}

// Runs one speed change on up to four entries: the storyboard's picture and sound and this
// source's copies of both. It saves the play head, takes a snapshot of associations if needed,
// applies the change, parses the storyboard and then this list, and puts the play head back. If an
// apply fails, all kept entries are restored. The after step may claim the ending for itself by
// setting handled.
template <typename Apply, typename After>
Type VideoSource::SpeedEdit(SpeedEditRules rules, Apply apply, After after) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Decided before the lock. Edits that have their own way with template-locked lists, or are
    // allowed on them, switch templateRefusal off.
    if (rules.templateRefusal && IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    PosixLock guard(&linkMutex_);
    // Read before anything changes, for two uses: the keyframe edits work at this location, and
    // the play head is returned to it once the lists have been parsed again.
    double playHead = 0.0;
    if (Type status = GetNormalizedPlayHeadLocation(&playHead); status != ERROR_OKAY)
        return status;
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    if (!visual)
        return ERROR_OP_FAILED;
    SXMediaPlayerPlayListStoryboard* story = nullptr;
    unsigned int rate = 0, scale = 0;
    bool snapshot = false;
    // A linked source must find its storyboard and takes rate and scale from it; an unlinked one
    // uses its own and leaves story null, which skips the storyboard steps further down.
    if (original_) {
        story = Storyboard();
        if (!story)
            return ERROR_OP_FAILED;
        if (Type status = story->GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        // With the rule off, the snapshot step is always considered; with it on, it is left out
        // for a picture that ignores speed. The rule therefore only ever saves a snapshot, it
        // never adds one.
        if (!rules.snapshotUnlessIgnoringSpeed || !visual->TemplateSourceIgnoresSpeedConditional()) {
            unsigned int track = 0, index = 0;
            if (Type status = story->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true);
                status != ERROR_OKAY)
                return status;
            // Only an entry on track 0 gets a snapshot. The flag remembers this, because
            // RestoreAssociations must be paired with a snapshot both on failure and on success.
            if (track == 0) {
                if (Type status = story->CreateAssociationSnapShot({visual}, 0, 0); status != ERROR_OKAY)
                    return status;
                snapshot = true;
            }
        }
    } else if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY) {
        return status;
    }

    Visual* visualCopy = VisualCopy();
    Audible* audibleCopy = AudibleCopy();
    // The entries are kept before the first apply. Kept any later, a failure on the second or
    // third entry would bring back values that had already been edited.
    SourceRollback rollback;
    rollback.Keep(visual);
    rollback.Keep(visualCopy);
    rollback.Keep(audible);
    rollback.Keep(audibleCopy);
    // Pictures come first, then sound, each storyboard entry ahead of its copy. The first error
    // ends the sequence, and the caller of the lambda then undoes the earlier steps. All four get
    // the same rate, scale and play head, so that they end up with the same length.
    auto applyAll = [&]() -> Type {
        if (Type status = apply(static_cast<Entry*>(visual), rate, scale, playHead); status != ERROR_OKAY)
            return status;
        if (!visualCopy)
            return ERROR_OP_FAILED;
        if (Type status = apply(static_cast<Entry*>(visualCopy), rate, scale, playHead); status != ERROR_OKAY)
            return status;
        if (!audible)
            return ERROR_OKAY;  // a source without sound edits its picture alone
        if (Type status = apply(static_cast<Entry*>(audible), rate, scale, playHead); status != ERROR_OKAY)
            return status;
        // Sound on the storyboard needs sound in the copy: a missing partner is an error here,
        // whereas no sound at all was accepted above.
        if (!audibleCopy)
            return ERROR_OP_FAILED;
        return apply(static_cast<Entry*>(audibleCopy), rate, scale, playHead);
    };
    if (Type status = applyAll(); status != ERROR_OKAY) {
        // One length for the pair: every entry back as it was.
        rollback.Restore();
        if (snapshot)
            story->RestoreAssociations();
        return status;
    }
    // The storyboard is parsed before this source's own list, and associations are restored only
    // after that, when the new entry lengths have been laid out.
    if (story) {
        if (Type status = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
            return status;
        // Requested only by SetTemplateSourceIgnoresSpeed.
        if (rules.reparseTwice) {
            if (Type status = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
                return status;
        }
        if (snapshot) {
            if (Type status = story->RestoreAssociations(); status != ERROR_OKAY)
                return status;
        }
    }
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    // The after step sees the finished edit, still under the lock. When it sets handled, the
    // storyboard is not marked and the play head is not put back here, so whoever claims the
    // ending has to see to both.
    bool handled = false;
    const Type answer = after(&handled);
    if (handled) {
        guard.Release();
        return answer;
    }
    if (story)
        MarkStoryboardChanged();
    // The lock is given up before the play head moves, so the call runs without this guard. Its
    // status is not passed on: the edit itself has succeeded by then.
    guard.Release();
    SetNormalizedPlayHeadLocation(playHead, true, true);
    return ERROR_OKAY;
}

namespace {

// An entry operation without the rate, scale and play head.
template <typename Op>
auto Plain(Op op) {
    // Adapts an operation on an entry alone to the four-argument form that SpeedEdit calls. op is
    // copied into the new lambda; what op itself captured by reference has to live until SpeedEdit
    // returns, which holds for the setters' parameters.
    return [op](Entry* e, unsigned int, unsigned int, double) { return op(e); };
}

}  // namespace

// Uses the default rules, as the other node edits do. The same index is applied to every entry,
// which depends on the ramps of picture, sound and copies having matching nodes.
Type VideoSource::AddRampedSpeedNode(unsigned int index) {
    return SpeedEdit({}, Plain([&](Entry* e) { return e->AddRampedSpeedNode(index); }));
}

Type VideoSource::SetRampedSpeedNodeNormedPosition(unsigned int index, double position) {
    return SpeedEdit({}, Plain([&](Entry* e) { return e->SetRampedSpeedNodeNormedPosition(index, position); }));
}

Type VideoSource::SetRampedSpeedNodeSpeed(unsigned int index, double speed) {
    return SpeedEdit({}, Plain([&](Entry* e) { return e->SetRampedSpeedNodeSpeed(index, speed); }));
}

Type VideoSource::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position, double speed) {
    return SpeedEdit(
        {}, Plain([&](Entry* e) { return e->SetRampedSpeedNodeNormedPositionAndSpeed(index, position, speed); }));
}

Type VideoSource::RemoveRampedSpeedNode(unsigned int index) {
    return SpeedEdit({}, Plain([&](Entry* e) { return e->RemoveRampedSpeedNode(index); }));
}

Type VideoSource::ResetRampedSpeedToDefault() {
    return SpeedEdit({}, Plain([](Entry* e) { return e->ResetRampedSpeedToDefault(); }));
}

Type VideoSource::SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed) {
    // Chosen once, before the edit, so that all entries take the same branch. Asking each entry
    // inside the lambda could split them, since the location means something different on the
    // source and on the ramp.
    const bool onSource = AskVisual(false, [](Visual* e) { return e->TemplateSourceIgnoresSpeedConditional(); });
    return SpeedEdit({}, [&](Entry* e, unsigned int rate, unsigned int scale, double playHead) {
        return onSource ? e->SetSpeedAtNormalizedSourceLocationUnequivocal(rate, scale, playHead, speed)
                        : e->SetSpeedAtNormalizedRampedLocationUnequivocal(rate, scale, playHead, speed);
    });
}

// Removes the node at the play head and then looks at how many are left. With two nodes before,
// one remains: the after step claims the ending, and SetSpeedMultiplier(1.0) finishes the job.
// With three before, two remain and SpeedEdit ends as usual.
Type VideoSource::RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal() {
    const bool onSource = AskVisual(false, [](Visual* e) { return e->TemplateSourceIgnoresSpeedConditional(); });
    bool lastNodeLeft = false;
    const Type status = SpeedEdit(
        {},
        [&](Entry* e, unsigned int rate, unsigned int scale, double playHead) {
            return onSource ? e->RemoveNodeAtNormalizedSourceLocationUnequivocal(rate, scale, playHead)
                            : e->RemoveNodeAtNormalizedRampedLocationUnequivocal(rate, scale, playHead);
        },
        [&](bool* handled) {
            unsigned int count = 0;
            // The count is read from the storyboard's picture after the removal. A missing entry
            // or a failed query counts as not the last node, so the normal ending follows.
            lastNodeLeft =
                editedVisual_.entry && editedVisual_.entry->GetRampedSpeedNodeCount(&count) == ERROR_OKAY && count == 1;
            *handled = lastNodeLeft;
            return ERROR_OKAY;
        });
    // One node left: the clip plays at one speed, the multiplier back at 1.
    return status == ERROR_OKAY && lastNodeLeft ? SetSpeedMultiplier(1.0) : status;
}

Type VideoSource::GetSpeedAtCurrentPlayheadLocationUnequivocal(double* speed) {
    // Play head, rate and entry are all read under the lock that ReadRamp holds, so they belong to
    // the same moment. The entry decides whether the location is taken on the source or on the
    // ramp, matching the choice made when a keyframe is set.
    return ReadRamp([&](Visual* e) {
        double playHead = 0.0;
        if (Type status = GetNormalizedPlayHeadLocation(&playHead); status != ERROR_OKAY)
            return status;
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->TemplateSourceIgnoresSpeedConditional()
                       ? e->GetSpeedAtNormalizedSourceLocationUnequivocal(r, s, playHead, speed)
                       : e->GetSpeedAtNormalizedRampedLocationUnequivocal(r, s, playHead, speed);
        });
    });
}

Type VideoSource::GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(int direction, double* location) {
    return ReadRamp([&](Visual* e) {
        double playHead = 0.0;
        if (Type status = GetNormalizedPlayHeadLocation(&playHead); status != ERROR_OKAY)
            return status;
        // The location written is on the same scale as the play head passed in: source for an
        // entry that ignores speed, ramp otherwise. direction goes to the entry as given.
        return WithOwnRate(*this, [&](unsigned int r, unsigned int s) {
            return e->TemplateSourceIgnoresSpeedConditional()
                       ? e->GetNormalizedSourceLocationOfNextSpeedNodeUnequivocal(r, s, playHead, direction, location)
                       : e->GetNormalizedRampedLocationOfNextSpeedNodeUnequivocal(r, s, playHead, direction, location);
        });
    });
}

bool VideoSource::CurrentPlayheadLocationIsSpeedKeyframeUnequivocal() {
    return AskVisual(true, [&](Visual* e) {
        double playHead = 0.0;
        unsigned int rate = 0, scale = 0;
        // A failed query can only be answered with false, as there is no status to return; an
        // invalid source answers true, by the first argument of AskVisual.
        if (GetNormalizedPlayHeadLocation(&playHead) != ERROR_OKAY || GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY)
            return false;
        return e->TemplateSourceIgnoresSpeedConditional()
                   ? e->NormalizedSourceLocationIsSpeedNodeUnequivocal(rate, scale, playHead)
                   : e->NormalizedRampedLocationIsSpeedNodeUnequivocal(rate, scale, playHead);
    });
}

Type VideoSource::SetSpeed(double speed) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Written as a negated comparison so that NaN is refused along with zero and negative speeds;
    // speed <= 0.0 would let NaN through.
    if (!(speed > 0.0))
        return ERROR_INVALID_ARG;
    double current = 0.0;
    // Asking for 2.0000000001 while the speed is 2.0 differs by 1e-10, within the tolerance, and
    // returns success with no snapshot, parse or change mark. If the present speed cannot be read,
    // the edit goes ahead.
    if (GetSpeed(&current) == ERROR_OKAY && std::fabs(current - speed) <= kSpeedTolerance)
        return ERROR_OKAY;
    SpeedEditRules rules;
    // With this off, an entry on track 0 gets its association snapshot even if the picture ignores
    // speed.
    rules.snapshotUnlessIgnoringSpeed = false;
    return SpeedEdit(rules, Plain([&](Entry* e) { return e->SetSpeed(speed); }));
}

Type VideoSource::SetSpeedMultiplier(double multiplier) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!IsReceptiveToPropertyEditing(true))
        return ERROR_INVALID_OP;
    // A template-locked list takes another route that works with the source points and the window.
    // This is why templateRefusal can be off below: the locked case does not get that far.
    if (IsEditingEntryExtractedFromTemplateLockedPlayList())
        return TemplateLockedSpeedMultiplier(multiplier);
    SpeedEditRules rules;
    rules.templateRefusal = false;
    rules.snapshotUnlessIgnoringSpeed = false;
    return SpeedEdit(rules, Plain([&](Entry* e) { return e->SetSpeedMultiplier(multiplier); }));
}

// Changes the multiplier for a source taken from a template-locked list, passing the current
// source points along so that the window keeps its duration. Unlike SpeedEdit it takes no snapshot
// and parses only this source's own list. It takes the lock itself, so SetSpeedMultiplier calls it
// without holding one.
Type VideoSource::TemplateLockedSpeedMultiplier(double multiplier) {
    PosixLock guard(&linkMutex_);
    double playHead = 0.0;
    if (Type status = GetNormalizedPlayHeadLocation(&playHead); status != ERROR_OKAY)
        return status;
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    if (!editedVisual_.entry || !story)
        return ERROR_OP_FAILED;
    unsigned int rate = 0, scale = 0;
    if (Type status = story->GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    // Start as the full range and are then replaced by the source's points in and out; a failure
    // stops before any entry is edited.
    double a = 0.0, b = 1.0;
    if (Type status = SourcePoints(&a, &b); status != ERROR_OKAY)
        return status;
    if (Type s = EditTemplateWindow([&](Entry* e) {
            return e->SetSpeedMultiplierMaintainingWindowDuration(rate, scale, a, b, multiplier,
                                                                  Entry::Ramp::WindowScaleTypeRebuild);
        });
        s != ERROR_OKAY)
        return s;
    if (Type s = ParsePlayList(TRACK_TYPE_ALL, -1, true); s != ERROR_OKAY)
        return s;
    MarkStoryboardChanged();
    // Same ending as in SpeedEdit: mark under the lock, release it, then return the play head to
    // the saved location.
    guard.Release();
    SetNormalizedPlayHeadLocation(playHead, true, true);
    return ERROR_OKAY;
}

Type VideoSource::SetTemplateSourceIgnoresSpeed(bool ignores) {
    SpeedEditRules rules;
    // Allowed on template-locked lists, because this setting concerns template sources in the
    // first place.
    rules.templateRefusal = false;
    rules.snapshotUnlessIgnoringSpeed = false;
    // Asks for two passes over the storyboard before this source's own list is parsed.
    rules.reparseTwice = true;
    return SpeedEdit(rules, Plain([&](Entry* e) { return e->SetTemplateSourceIgnoresSpeed(ignores); }));
}

// Does not go through SpeedEdit: the entries need different calls, the storyboard's picture and
// sound taking the short form and the copies the long one with explicit points. The points are
// read before and after the change, the old ones for the copies and the new ones for this source.
Type VideoSource::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool ignores) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    unsigned int rate = 0, scale = 0;
    if (Type status = EditRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    if (!visual)
        return ERROR_OP_FAILED;
    double a = 0.0, b = 1.0, a2 = 0.0, b2 = 1.0;
    // Must come before the change, which may move the points. Here a failure still leaves
    // everything untouched.
    if (visual->GetNormalizedPointIn(&a) != ERROR_OKAY || visual->GetNormalizedPointOut(&b) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    visual->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, ignores);
    visual->GetNormalizedPointIn(&a2);
    visual->GetNormalizedPointOut(&b2);
    Visual* visualCopy = VisualCopy();
    if (!visualCopy)
        return ERROR_OP_FAILED;
    // The copies get the points as they were before the change, in both pairs of arguments, not
    // the a2 and b2 read just above.
    visualCopy->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, a, b, a, b, false, ignores);
    if (audible) {
        audible->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, ignores);
        Audible* audibleCopy = AudibleCopy();
        if (!audibleCopy)
            return ERROR_OP_FAILED;
        audibleCopy->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, a, b, a, b, false, ignores);
    }
    // This source takes over the window that the storyboard's picture has after the change, and
    // only then are the lists parsed.
    SetSourcePoints(a2, b2);
    ParsePlayList(TRACK_TYPE_ALL, -1, true);
    if (SXMediaPlayerPlayListStoryboard* story = Storyboard()) {
        story->ParsePlayList(TRACK_TYPE_ALL, -1, true);
        MarkStoryboardChanged();
    }
    return ERROR_OKAY;
}

// Turns the ramps of picture, sound and copies around, mirrors the window where that applies, and
// moves the play head to the start of the reversed clip. lock goes to the guard and also decides
// how the change is reported at the end. Unlike SpeedEdit, the play head is not returned to its
// old place.
Type VideoSource::ReverseRampedSpeed(bool lock) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_, lock);
    double playHead = 0.0;
    if (Type status = GetNormalizedPlayHeadLocation(&playHead); status != ERROR_OKAY)
        return status;
    Visual* visual = editedVisual_.entry;
    Audible* audible = editedAudible_.entry;
    Visual* visualCopy = VisualCopy();
    Audible* audibleCopy = AudibleCopy();
    // Checked before the first reversal, so a missing copy cannot leave the storyboard's picture
    // reversed alone.
    if (!visual || !visualCopy)
        return ERROR_OP_FAILED;
    if (Type status = visual->ReverseRampedSpeed(); status != ERROR_OKAY)
        return status;
    if (Type status = visualCopy->ReverseRampedSpeed(); status != ERROR_OKAY)
        return status;
    if (audible) {
        if (Type status = audible->ReverseRampedSpeed(); status != ERROR_OKAY)
            return status;
        if (!audibleCopy)
            return ERROR_OP_FAILED;
        if (Type status = audibleCopy->ReverseRampedSpeed(); status != ERROR_OKAY)
            return status;
    }
    double a = 0.0, b = 1.0;
    // The window is mirrored for an unlinked source, for a storyboard that is not template-locked,
    // and for a locked one whose picture ignores the ramp. In the remaining locked case the points
    // stay as they are.
    if (!original_ || !original_->IsTemplateLocked() ||
        visual->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()) {
        visual->InvertTerminalPointPolarity();
        if (audible)
            audible->InvertTerminalPointPolarity();
        SourcePoints(&a, &b);
        // Mirrors the window within the source: 0.2 to 0.5 becomes 0.5 to 0.8. The ends swap
        // places, so the point in still lies before the point out.
        SetSourcePoints(1.0 - b, 1.0 - a);
    }
    // The new play head: the entry's point in, past its transition.
    double location = 0.0;
    visual->GetNormalizedPointIn(&location);
    {
        // Held for this block only, while the transition is read, and given up before the lists
        // are parsed.
        SXMediaPlayerTransitionLocks locks({visual});
        double seconds = 0.0;
        if (visual->GetTransition() && visual->GetTransition()->GetDurationSeconds(&seconds) == ERROR_OKAY &&
            std::fabs(seconds) >= kTransitionTolerance) {
            unsigned int rate = 0, scale = 0;
            double whole = 0.0;
            if (Type status = EditRateAndScale(&rate, &scale); status != ERROR_OKAY)
                return status;
            // The range 0.0 to 1.0 asks for the duration of the entire entry, since the location
            // is a fraction of the whole and not of the window.
            if (Type status = visual->GetDurationSeconds(rate, scale, 0.0, 1.0, &whole); status != ERROR_OKAY)
                return status;
            // Turns the transition's seconds into the same fraction: a point in at 0.2 and a
            // transition of 1 s in an entry of 10 s give 0.3. A duration of zero leaves the point
            // in alone and avoids the division.
            if (whole > 0.0)
                location += seconds / whole;
        }
    }
    // The storyboard lays its tracks out again, as after a speed edit: the
    // reversed entry's window starts elsewhere in its source, and the
    // storyboard's frames map through where it starts.
    if (original_) {
        SXMediaPlayerPlayListStoryboard* story = Storyboard();
        if (!story)
            return ERROR_OP_FAILED;
        if (Type status = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
            return status;
    }
    ParsePlayList(TRACK_TYPE_ALL, -1, true);
    if (original_) {
        // With lock set the usual marking is used; without it only the flag on the original list
        // is raised.
        if (lock)
            MarkStoryboardChanged();
        else
            original_->SetPlayListPropertiesHaveChanged(true);
    }
    guard.Release();
    SetNormalizedPlayHeadLocation(location, true, true);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Plain property edits

Type VideoSource::SetImporterUserData(SXMediaPlayerImporterUserData* data) {
    // Passes flag as false because the marking is conditional here: the storyboard is marked only
    // if the new data differs from the old.
    bool changed = false;
    const Type status = EditVideo(true, false, [&](Video* v, bool storyboardEntry) {
        if (storyboardEntry) {
            // The entry's own lock covers fetching and comparing its data, and is released before
            // the setter is called on the same entry.
            v->LockImporterUserData();
            auto* current = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(v->ImporterUserData());
            auto* next = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(data);
            // Compared before the new data is stored; afterwards both sides would be equal. Only
            // SXHD data on both sides can be compared, so other kinds, or none, leave changed at
            // false and the storyboard unmarked.
            changed = current && next && !(*current == *next);
            v->UnlockImporterUserData();
            const Type s = v->SetImporterUserData(data);
            if (s == ERROR_OKAY && changed)
                MarkStoryboardChanged();
            return s;
        }
        return v->SetImporterUserData(data);
    });
    return status;
}

// The edits from here on skip the receptiveness test and, apart from ConfigureTelemetryEntry, mark
// the storyboard once both entries have taken the value.
Type VideoSource::SetImporterUserDataIsTrivial() {
    return EditVideo(false, true, [](Video* v, bool) { return v->SetImporterUserDataIsTrivial(); });
}
Type VideoSource::SetSwapChannels(bool swap) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetSwapChannels(swap); });
}
Type VideoSource::SetTemplateSourceIgnoresImporterUserData(bool ignores) {
    return EditVideo(false, true, [&](Video* v, bool storyboardEntry) {
        const Type s = v->SetTemplateSourceIgnoresImporterUserData(ignores);
        // Waits for the second call, the one for the copy, so that this source's list is parsed
        // once and with both entries already changed.
        if (!storyboardEntry && s == ERROR_OKAY)
            ParsePlayList(TRACK_TYPE_ALL, -1, true);
        return s;
    });
}
Type VideoSource::EngageKronos(bool engage) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->EngageKronos(engage); });
}
Type VideoSource::SetKronosScale(double value) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetKronosScale(value); });
}
Type VideoSource::SetKronosStrength(double value) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetKronosStrength(value); });
}
Type VideoSource::SetKronosShutterTime(double value) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetKronosShutterTime(value); });
}
Type VideoSource::SetKronosShutterSamples(double value) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetKronosShutterSamples(value); });
}
Type VideoSource::SetKronosAutoShutterTime(bool value) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetKronosAutoShutterTime(value); });
}
Type VideoSource::AddFileToTelemetryEntry(const std::string& file, unsigned int* index) {
    return EditVideo(false, true, [&](Video* v, bool storyboardEntry) {
        // The caller gets the index from the storyboard's entry; the copy's goes to a local so
        // that it cannot overwrite the result.
        unsigned int ignored = 0;
        return v->AddFileToTelemetryEntry(file, storyboardEntry ? index : &ignored);
    });
}
Type VideoSource::DeleteFileFromTelemetryEntry(unsigned int index) {
    // One index serves both entries, so their telemetry files have to be in the same order.
    // EditVideo keeps them in step by making each addition and removal on both.
    return EditVideo(false, true, [&](Video* v, bool) { return v->DeleteFileFromTelemetryEntry(index); });
}
Type VideoSource::SetTelemetryEntryFileOffset(unsigned int index, double seconds) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetTelemetryEntryFileOffset(index, seconds); });
}
Type VideoSource::SetTelemetryEntryTime(unsigned int index, double seconds) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetTelemetryEntryTime(index, seconds); });
}
Type VideoSource::SetTelemetryEntrySync(unsigned int index, bool sync) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->SetTelemetryEntrySync(index, sync); });
}
Type VideoSource::ApplyTelemetryEntryTemplate(const std::string& name) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->ApplyTelemetryEntryTemplate(name); });
}
Type VideoSource::TelemetryRenderingEnabled(bool enabled) {
    return EditVideo(false, true, [&](Video* v, bool) { return v->TelemetryRenderingEnabled(enabled); });
}
Type VideoSource::ConfigureTelemetryEntry() {
    // Passes flag as false, so configuring does not mark the storyboard as changed.
    return EditVideo(false, false, [](Video* v, bool) { return v->ConfigureTelemetryEntry(); });
}

// ---------------------------------------------------------------------------
// Clip audio

template <typename ClipOp, typename SilenceOp>
Type VideoSource::ReadAudio(ClipOp clip, SilenceOp silence) {
    // Sends the edited sound to one of two operations, by its type. Sound that is missing or of a
    // third type gives ERROR_OP_FAILED, so each getter has to say what silence answers.
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (auto* c = dynamic_cast<ClipAudio*>(editedAudible_.entry))
        return clip(c);
    if (auto* s = dynamic_cast<Silence*>(editedAudible_.entry))
        return silence(s);
    return ERROR_OP_FAILED;
}

Type VideoSource::GetAudioDataFormat(unsigned int* format) {
    // Tested before ReadAudio because the silence branch writes through the pointer itself.
    if (!format)
        return ERROR_INVALID_ARG;
    return ReadAudio([&](ClipAudio* c) { return c->GetDataFormat(format); },
                     [&](Silence*) { return *format = 0, ERROR_OKAY; });
}

Type VideoSource::GetAudioTrackIndex(unsigned int* index) {
    if (!index)
        return ERROR_INVALID_ARG;
    return ReadAudio([&](ClipAudio* c) { return c->GetTrackIndex(index); },
                     [&](Silence*) { return *index = 0, ERROR_OKAY; });
}

Type VideoSource::GetAudioSampleRate(unsigned int* rate) {
    if (!rate)
        return ERROR_INVALID_ARG;
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    {
        // The inner scope frees the lock before ReadAudio takes it again. A source with no sound
        // entry answers with the rate of the list itself, where ReadAudio would have failed.
        PosixLock guard(&linkMutex_);
        if (!editedAudible_.entry)
            return SXMediaPlayerPlayList::GetAudioSampleRate(rate);
    }
    return ReadAudio([&](ClipAudio* c) { return c->GetAudioSampleRate(rate); },
                     [&](Silence* s) { return s->GetAudioSampleRate(rate); });
}

Type VideoSource::GetAudioNormalizedMasterGain(double* gain) {
    if (!gain)
        return ERROR_INVALID_ARG;
    return ReadAudio([&](ClipAudio* c) { return c->GetNormalizedMasterGain(gain); },
                     [&](Silence*) { return *gain = 0.0, ERROR_OKAY; });
}

Type VideoSource::GetAudioMuted(bool* muted) {
    if (!muted)
        return ERROR_INVALID_ARG;
    return ReadAudio([&](ClipAudio* c) { return *muted = c->IsMuted(), ERROR_OKAY; },
                     [&](Silence*) { return *muted = true, ERROR_OKAY; });
}

Type VideoSource::SetAudioNormalizedMasterGain(double gain) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (!IsReceptiveToPropertyEditing(false))
        return ERROR_INVALID_OP;
    Audible* copy = AudibleCopy();
    // Three outcomes: a clip gets the gain, on the copy as well; silence accepts it without
    // effect; anything else fails. A clip whose copy is silence is also fine, only the clip is
    // changed then.
    if (auto* clip = dynamic_cast<ClipAudio*>(editedAudible_.entry)) {
        if (Type status = clip->SetNormalizedMasterGain(gain); status != ERROR_OKAY)
            return status;
        if (auto* clipCopy = dynamic_cast<ClipAudio*>(copy)) {
            if (Type status = clipCopy->SetNormalizedMasterGain(gain); status != ERROR_OKAY)
                return status;
        } else if (!dynamic_cast<Silence*>(copy)) {
            return ERROR_OP_FAILED;
        }
    } else if (!dynamic_cast<Silence*>(editedAudible_.entry)) {
        return ERROR_OP_FAILED;
    }
    // Reached for silence too, so setting a gain on it marks the storyboard, whereas SetAudioMuted
    // returns before that.
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

Type VideoSource::SetAudioMuted(bool muted) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (!IsReceptiveToPropertyEditing(false))
        return ERROR_INVALID_OP;
    // Returns before the copy is looked up and before marking: even a request to unmute succeeds
    // and changes nothing, and GetAudioMuted goes on answering true.
    if (dynamic_cast<Silence*>(editedAudible_.entry))
        return ERROR_OKAY;  // silence stays silent
    auto* clip = dynamic_cast<ClipAudio*>(editedAudible_.entry);
    if (!clip)
        return ERROR_OP_FAILED;
    Audible* copy = AudibleCopy();
    if (Type status = clip->SetMuted(muted); status != ERROR_OKAY)
        return status;
    // The copy follows the clip so that both sound the same. A silent copy needs no change, while
    // a missing copy or one of another type is an error.
    if (auto* clipCopy = dynamic_cast<ClipAudio*>(copy)) {
        if (Type status = clipCopy->SetMuted(muted); status != ERROR_OKAY)
            return status;
    } else if (!dynamic_cast<Silence*>(copy)) {
        return ERROR_OP_FAILED;
    }
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

Type VideoSource::GetThumbnail(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value, SXMediaPlayerImage* image) {
    // Drawn from the storyboard's entry. Unlike the title's thumbnail, a missing video entry is
    // reported as ERROR_OP_FAILED.
    return ReadVideo(
        [&](Video* v) { return v->GetThumbnail(width, height, colorSpace, bitDepth, value, image, true); });
}
