/*
 * Keeps the state of one playlist entry: a trim window as fractions, its own speed ramp, and an
 * alternate ramp that the template rules can put in its place. valid_, set by construction,
 * copying and Deserialize, gates the edits. Ramp calls that need rate, scale and frame count fetch
 * them from GetFrameData first; window edits bring new trim points back from the ramp. The cached
 * points hold the own ramp's window while the alternate is in use. No method takes the transition
 * lock for its own work; callers hold it through LockTransition and UnlockTransition.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntry.h"

#include <cmath>
#include <cstdio>

#include "EntryNodes.h"
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerPlayListEntry;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;
using EntryNodes::Node;

namespace {

// Lowest speed that SetSpeed takes; anything below it, 0 and negative values included, gets
// ERROR_INVALID_ARG.
constexpr double kMinimumSpeed = 1e-9;
// Slack for comparing doubles: node positions when the alternate ramp is switched off, and seconds
// in GetEqualizedVideoAndAudioDurations.
constexpr double kEpsilon = SXMediaPlayerMath::frameCountDeltaPrecision;

// Indexed directly by the TemplateRestriction value in TemplateRestrictionStr, so the order has to
// follow the enum, and a value added there needs a name here as well as a new upper bound in that
// method.
const char* const kRestrictionNames[] = {"None", "ReplacementInvalid", "ReplacementRequired", "ReplacementOptional",
                                         "ReplacementOptionalTemplateSource"};

// Clipped and rounded requests count as done, so the window they result in is taken over instead
// of being dropped, and the caller is not told of the adjustment.
bool IsSuccessOfWindowEdit(SXMediaPlayerError::Type status) {
    return status == ERROR_OKAY || status == ERROR_ARG_CLIPPED || status == ERROR_ARG_ROUNDED;
}

// Restrictions that make an entry a template source. None and ReplacementOptional fall outside;
// the second has its own flag, templateEntryOptionalReplaceIgnoresSpeedRamp_, for switching to the
// alternate ramp.
bool IsSourceRestriction(Entry::TemplateRestriction r) {
    return r == Entry::TemplateRestrictionReplacementInvalid || r == Entry::TemplateRestrictionReplacementRequired ||
           r == Entry::TemplateRestrictionReplacementOptionalTemplateSource;
}

// Position of node 0, or a failure.
SXMediaPlayerError::Type FirstNodePosition(Ramp& ramp, double* position) {
    double speed = 0;
    return ramp.GetNodeNormedPositionAndSpeed(0, position, &speed);
}

}  // namespace

// The mutex setup is the one step checked here. If it fails, the entry starts out invalid and the
// calls that test valid_ refuse to work.
Entry::SXMediaPlayerPlayListEntry() {
    transitionLockReady_ = pthread_mutex_init(&transitionLock_, nullptr) == 0;
    valid_ = transitionLockReady_;
}

// A mutex cannot be copied, so the copy initialises its own and shares no lock state with the
// source. The values come over only when that worked and the source is valid; otherwise the copy
// stays invalid.
Entry::SXMediaPlayerPlayListEntry(const SXMediaPlayerPlayListEntry& other) : SXMediaPlayerSerializable(other) {
    transitionLockReady_ = pthread_mutex_init(&transitionLock_, nullptr) == 0;
    valid_ = false;
    if (transitionLockReady_ && other.valid_) {
        CopyValues(other);
        valid_ = true;
    }
}

// The target's mutex and its ready flag stay as they are, so a lock held on the target is not
// disturbed. Validity is taken from the source, so assigning an invalid entry makes this one
// invalid too.
Entry& Entry::operator=(const SXMediaPlayerPlayListEntry& other) {
    if (this == &other)
        return *this;
    CopyValues(other);
    valid_ = other.valid_;
    return *this;
}

// Shared by the copy constructor and assignment, so a new member has to be added here, and in
// operator== if it counts for equality. guid_, valid_ and the lock members are left out; the two
// callers set valid_ themselves.
void Entry::CopyValues(const SXMediaPlayerPlayListEntry& other) {
    entryIndex_ = other.entryIndex_;
    pointIn_ = other.pointIn_;
    pointOut_ = other.pointOut_;
    pointInOrg_ = other.pointInOrg_;
    pointInAbstracted_ = other.pointInAbstracted_;
    pointOutAbstracted_ = other.pointOutAbstracted_;
    numFrames_ = other.numFrames_;
    rampedSpeed_ = other.rampedSpeed_;
    rampedSpeedTemplateAlternate_ = other.rampedSpeedTemplateAlternate_;
    cachedPointIn_ = other.cachedPointIn_;
    cachedPointOut_ = other.cachedPointOut_;
    templateRestriction_ = other.templateRestriction_;
    templateSourceIgnoresSpeed_ = other.templateSourceIgnoresSpeed_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = other.templateEntryOptionalReplaceIgnoresSpeedRamp_;
}

// Doubles are compared exactly, so points reached by different arithmetic may differ in the last
// bit and count as unequal. entryIndex_, guid_ and valid_ are not compared, so entries at
// different indices can be equal.
bool Entry::operator==(const SXMediaPlayerPlayListEntry& other) const {
    if (this == &other)
        return true;
    return pointIn_ == other.pointIn_ && pointOut_ == other.pointOut_ &&
           pointInAbstracted_ == other.pointInAbstracted_ && pointOutAbstracted_ == other.pointOutAbstracted_ &&
           pointInOrg_ == other.pointInOrg_ && numFrames_ == other.numFrames_ && rampedSpeed_ == other.rampedSpeed_ &&
           rampedSpeedTemplateAlternate_ == other.rampedSpeedTemplateAlternate_ &&
           templateRestriction_ == other.templateRestriction_ &&
           templateSourceIgnoresSpeed_ == other.templateSourceIgnoresSpeed_ &&
           templateEntryOptionalReplaceIgnoresSpeedRamp_ == other.templateEntryOptionalReplaceIgnoresSpeedRamp_ &&
           cachedPointIn_ == other.cachedPointIn_ && cachedPointOut_ == other.cachedPointOut_;
}

Entry::~SXMediaPlayerPlayListEntry() {
    // Destroying a mutex that was not initialised is undefined in POSIX, hence the flag.
    if (transitionLockReady_)
        pthread_mutex_destroy(&transitionLock_);
}

// ---------------------------------------------------------------------------
// Frame data

SXMediaPlayerError::Type Entry::GetFrameData(unsigned int*, unsigned int*, unsigned int*) {
    // Fails without touching the outputs. Where this version is the one called, WithFrameData,
    // EditWindow, TakeOver and the template switch can get no further than ERROR_OP_FAILED.
    return ERROR_OP_FAILED;
}

SXMediaPlayerError::Type Entry::GetTotalFrameCountForPoints(unsigned int*) {
    // With this version the frame-index setters and getters pass ERROR_OP_FAILED on to their
    // caller, while the normalized ones work without it.
    return ERROR_OP_FAILED;
}

// Common way in for ramp calls that need frame data. It tests valid_ first, fetches rate, scale
// and count, and hands op the count as a double, the form the ramp methods are given. A failure of
// GetFrameData is reported as ERROR_OP_FAILED whatever its own code was; the status of op comes
// back unchanged.
template <typename Op>
SXMediaPlayerError::Type Entry::WithFrameData(Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int rate = 0, scale = 0, frames = 0;
    if (GetFrameData(&rate, &scale, &frames) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    return op(rate, scale, static_cast<double>(frames));
}

// Picks by the conditional test, where a flag counts only on a valid entry with a fitting
// restriction. With templateEntryOptionalReplaceIgnoresSpeedRamp_ set and the restriction None,
// this gives the own ramp.
Ramp& Entry::ActiveRamp() {
    return TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() ? rampedSpeedTemplateAlternate_ : rampedSpeed_;
}

// Picks by the raw flags, whatever the restriction or validity. In the case described for
// ActiveRamp, flag set and restriction None, this gives the alternate ramp, so the two pickers are
// not interchangeable.
Ramp& Entry::EffectiveRamp() {
    return TemplateSourceIgnoresSpeed() || TemplateEntryOptionalReplaceIgnoresSpeedRamp()
               ? rampedSpeedTemplateAlternate_
               : rampedSpeed_;
}

// ---------------------------------------------------------------------------
// Points

SXMediaPlayerError::Type Entry::SetFrameIndexPointIn(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The index is checked against numFrames_, but the fraction is taken of the total from
    // GetTotalFrameCountForPoints, which is a separate figure. Index 25 of a total of 100 is
    // stored as 0.25. A total of 0 gives 0.0 in place of a division by zero.
    if (index >= numFrames_)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointIn(total == 0 ? 0.0 : static_cast<double>(index) / total);
}

SXMediaPlayerError::Type Entry::SetFrameIndexPointOut(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= numFrames_)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    return SetNormalizedPointOut(total == 0 ? 0.0 : static_cast<double>(index) / total);
}

// Turns the stored fraction back into an index, where the product can fall just short of a whole
// number: index 29 of 100 is stored as 0.29, and 0.29 times 100 is 28.999999999999996 in double.
// TruncateToFrameIndex makes the index from that, so its handling of such values decides which
// frame comes back. The output is written only on success.
SXMediaPlayerError::Type Entry::GetFrameIndexPointIn(unsigned int* index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!index)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    double point = 0;
    if (SXMediaPlayerError::Type status = GetNormalizedPointIn(&point); status != ERROR_OKAY)
        return status;
    *index = SXMediaPlayerMath::TruncateToFrameIndex(total * point);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetFrameIndexPointOut(unsigned int* index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!index)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalFrameCountForPoints(&total); status != ERROR_OKAY)
        return status;
    double point = 0;
    if (SXMediaPlayerError::Type status = GetNormalizedPointOut(&point); status != ERROR_OKAY)
        return status;
    *index = SXMediaPlayerMath::TruncateToFrameIndex(total * point);
    return ERROR_OKAY;
}

// Keeps in at or below out; equal points are allowed. To move a window past its current end, set
// the out point first: going from 0.2-0.4 to 0.5-0.8, an in point of 0.5 gets ERROR_INVALID_OP
// while out is still 0.4.
SXMediaPlayerError::Type Entry::SetNormalizedPointIn(double point) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (point > pointOut_)
        return ERROR_INVALID_OP;
    pointIn_ = point;
    return ERROR_OKAY;
}

// The mirror rule: when a window moves to before its current start, the in point goes first. Going
// from 0.5-0.8 to 0.2-0.4, an out point of 0.4 is refused while in is still 0.5.
SXMediaPlayerError::Type Entry::SetNormalizedPointOut(double point) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (point < pointIn_)
        return ERROR_INVALID_OP;
    pointOut_ = point;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetNormalizedPointIn(double* point) {
    return GiveValue(valid_, point, pointIn_);
}

SXMediaPlayerError::Type Entry::GetNormalizedPointOut(double* point) {
    return GiveValue(valid_, point, pointOut_);
}

SXMediaPlayerError::Type Entry::SetNormalizedPointInOrg(double point) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(point >= 0 && point <= 1))
        return ERROR_INVALID_ARG;
    pointInOrg_ = point;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetNormalizedPointInOrg(double* point) {
    return GiveValue(valid_, point, pointInOrg_);
}

// Mirrors the window about 0.5, so 0.2-0.5 becomes 0.5-0.8, and in stays at or below out. The old
// in point is saved first because pointIn_ is overwritten before pointOut_ is computed. The ramps
// and the cached points are left alone.
SXMediaPlayerError::Type Entry::InvertTerminalPointPolarity() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    const double in = pointIn_;
    pointIn_ = 1 - pointOut_;
    pointOut_ = 1 - in;
    return ERROR_OKAY;
}

// Hands the request back unchanged if it is in order and within 0 to 1; neither the ramps nor the
// stored points are consulted or changed. newIn and newOut are required, while otherIn and
// otherOut may be null.
SXMediaPlayerError::Type Entry::RecommendNewTerminalPoints(double in, double out, double* newIn, double* newOut,
                                                           double* otherIn, double* otherOut) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!newIn || !newOut || !(in >= 0 && in <= out && out <= 1))
        return ERROR_INVALID_ARG;
    *newIn = in;
    *newOut = out;
    if (otherIn)
        *otherIn = in;
    if (otherOut)
        *otherOut = out;
    return ERROR_OKAY;
}

// Besides the order, this setter holds the cached window to 0 through 1, since the own ramp is
// measured and edited over it when the alternate ramp is switched off. As with the trim points,
// moving it past its current end means setting the out point first.
SXMediaPlayerError::Type Entry::SetRampedSpeedCachedPointIn(double point) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(point >= 0 && point <= 1))
        return ERROR_INVALID_ARG;
    if (point > cachedPointOut_)
        return ERROR_INVALID_OP;
    cachedPointIn_ = point;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::SetRampedSpeedCachedPointOut(double point) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(point >= 0 && point <= 1))
        return ERROR_INVALID_ARG;
    if (point < cachedPointIn_)
        return ERROR_INVALID_OP;
    cachedPointOut_ = point;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetRampedSpeedCachedPointIn(double* point) {
    return GiveValue(valid_, point, cachedPointIn_);
}

SXMediaPlayerError::Type Entry::GetRampedSpeedCahcedPointOut(double* point) {
    return GiveValue(valid_, point, cachedPointOut_);
}

// ---------------------------------------------------------------------------
// Speed-ramp nodes and speed

SXMediaPlayerError::Type Entry::AddRampedSpeedNode(unsigned int index) {
    return valid_ ? rampedSpeed_.AddNode(index) : ERROR_INVALID_OBJECT;
}

// Like the other node calls in this group, this acts on the own ramp even while the alternate one
// is in use, so an edit made then does not show in what ActiveRamp returns.
SXMediaPlayerError::Type Entry::SetRampedSpeedNodeNormedPosition(unsigned int index, double position) {
    return valid_ ? rampedSpeed_.SetNodeNormedPosition(index, position) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::SetRampedSpeedNodeSpeed(unsigned int index, double speed) {
    return valid_ ? rampedSpeed_.SetNodeSpeed(index, speed) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double position,
                                                                         double speed) {
    return valid_ ? rampedSpeed_.SetNodeNormedPositionAndSpeed(index, position, speed) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::GetRampedSpeedNodeNormedPositionAndSpeed(unsigned int index, double* position,
                                                                         double* speed) {
    return valid_ ? rampedSpeed_.GetNodeNormedPositionAndSpeed(index, position, speed) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::RemoveRampedSpeedNode(unsigned int index) {
    return valid_ ? rampedSpeed_.RemoveNode(index) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::GetRampedSpeedNodeCount(unsigned int* count) {
    return valid_ ? rampedSpeed_.GetNodeCount(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Entry::ResetRampedSpeedToDefault() {
    return valid_ ? rampedSpeed_.ResetToDefault() : ERROR_INVALID_OBJECT;
}

// Stores both ramps, the cached window and both flags exactly as given, without the range and
// restriction checks of the single setters. The caller has to pass a set that belongs together;
// pointIn_ and pointOut_ are not touched.
SXMediaPlayerError::Type Entry::SetRampedSpeed(const Ramp& ramp, const Ramp& alternate, double cachedIn,
                                               double cachedOut, bool sourceIgnoresSpeed,
                                               bool optionalReplaceIgnoresSpeedRamp) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    rampedSpeed_ = ramp;
    rampedSpeedTemplateAlternate_ = alternate;
    cachedPointIn_ = cachedIn;
    cachedPointOut_ = cachedOut;
    templateSourceIgnoresSpeed_ = sourceIgnoresSpeed;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = optionalReplaceIgnoresSpeedRamp;
    return ERROR_OKAY;
}

bool Entry::RampedSpeedIsNontrivial() {
    return valid_ && ActiveRamp().RepresentsNontrivialSpeedRamp();
}

// Not the plain opposite of RampedSpeedIsNontrivial: on an invalid entry both give false.
bool Entry::RampedSpeedIsTrivial() {
    return valid_ && !ActiveRamp().RepresentsNontrivialSpeedRamp();
}

bool Entry::RampedSpeedIsConstantUnitySpeed() {
    return valid_ && ActiveRamp().RepresentsConstantUnitySpeed();
}

// The Unequivocal forms look at the own ramp and ignore the template flags, so they can differ
// from the plain ones while the alternate ramp is active.
bool Entry::RampedSpeedIsTrivialUnequivocal() {
    return valid_ && !rampedSpeed_.RepresentsNontrivialSpeedRamp();
}

bool Entry::RampedSpeedIsConstantUnitySpeedUnequivocal() {
    return valid_ && rampedSpeed_.RepresentsConstantUnitySpeed();
}

// Resets the own ramp and gives node 0 the new speed. The node's position is read before the reset
// and written back after it, because the template switch compares node 0 positions to see whether
// two ramps run the same way. The alternate ramp is not changed.
SXMediaPlayerError::Type Entry::SetSpeed(double speed) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // NaN fails this test as well, whereas a plain test for speed below the minimum would let it
    // through.
    if (!(speed >= kMinimumSpeed))
        return ERROR_INVALID_ARG;
    double position = 0;
    if (SXMediaPlayerError::Type status = FirstNodePosition(rampedSpeed_, &position); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerError::Type status = rampedSpeed_.ResetToDefault(); status != ERROR_OKAY)
        return status;
    return rampedSpeed_.SetNodeNormedPositionAndSpeed(0, position, speed);
}

SXMediaPlayerError::Type Entry::GetSpeed(double* speed) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!speed)
        return ERROR_INVALID_ARG;
    unsigned int count = 0;
    if (SXMediaPlayerError::Type status = rampedSpeed_.GetNodeCount(&count); status != ERROR_OKAY)
        return status;
    // One number can stand for the ramp only when it has a single node; with any other count the
    // caller gets ERROR_INVALID_OP.
    if (count != 1)
        return ERROR_INVALID_OP;
    double position = 0;
    return rampedSpeed_.GetNodeNormedPositionAndSpeed(0, &position, speed);
}

// When a template source ignores speed, only the own ramp takes the multiplier and the alternate
// is left as it is. Otherwise both ramps take it, so that a later switch between them does not
// bring back an old multiplier, and the status returned is that of the ramp now active.
SXMediaPlayerError::Type Entry::SetSpeedMultiplier(double multiplier) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (TemplateSourceIgnoresSpeedConditional())
        return rampedSpeed_.SetSpeedMultiplier(multiplier);
    const SXMediaPlayerError::Type own = rampedSpeed_.SetSpeedMultiplier(multiplier);
    const SXMediaPlayerError::Type alternate = rampedSpeedTemplateAlternate_.SetSpeedMultiplier(multiplier);
    return TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() ? alternate : own;
}

// Reads from the same ramp whose status SetSpeedMultiplier reports. A source that ignores speed
// answers from its own ramp, although ActiveRamp would give the alternate one there.
SXMediaPlayerError::Type Entry::GetSpeedMultiplier(double* multiplier) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!multiplier)
        return ERROR_INVALID_ARG;
    if (TemplateSourceIgnoresSpeedConditional() || !TemplateEntryOptionalReplaceIgnoresSpeedRampConditional())
        return rampedSpeed_.GetSpeedMultiplier(multiplier);
    return rampedSpeedTemplateAlternate_.GetSpeedMultiplier(multiplier);
}

// Both ramps turn together so that they go on running the same way. The switch back to the own
// ramp compares their node 0 positions and would reverse the own one if they had come apart.
SXMediaPlayerError::Type Entry::ReverseRampedSpeed() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    rampedSpeed_.ReverseDirection();
    rampedSpeedTemplateAlternate_.ReverseDirection();
    return ERROR_OKAY;
}

// The copy is of the own ramp even while the alternate one is active.
SXMediaPlayerError::Type Entry::GetSpeedRamp(Ramp* ramp) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!ramp)
        return ERROR_INVALID_ARG;
    *ramp = rampedSpeed_;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Speed windows

SXMediaPlayerError::Type Entry::GetSpeedBoundingNodeIndices(unsigned int pr, unsigned int ps, bool insert,
                                                            unsigned int* first, unsigned int* last) {
    // The window is the entry's current one and the ramp the active one, so the answer follows a
    // switch made by the template rules.
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return ActiveRamp().GetBoundingNodeIndices(rate, scale, pr, ps, frames, pointIn_, pointOut_, insert, first,
                                                   last);
    });
}

SXMediaPlayerError::Type Entry::GetSpeedExtentOfNormedSourceCoverageBetweenNodes(unsigned int pr, unsigned int ps,
                                                                                 unsigned int first, double last,
                                                                                 double* low, double* high) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return ActiveRamp().GetExtentOfNormedSourceCoverageBetweenNodes(rate, scale, pr, ps, frames, first, last, low,
                                                                        high);
    });
}

SXMediaPlayerError::Type Entry::GetExtentOfNormedSourceCoverage(unsigned int pr, unsigned int ps, double* low,
                                                                double* high) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return ActiveRamp().GetExtentOfNormedSourceCoverage(rate, scale, pr, ps, frames, pointIn_, pointOut_, low,
                                                            high);
    });
}

// Runs an op that edits a ramp over a window and takes the window it returns as the new trim
// points. For the own ramp, op writes straight into the cached points, so these follow the trim
// points. For the alternate ramp it writes to locals, and the own ramp's cached window is kept for
// the switch back. A template source that ignores speed is refused with ERROR_INVALID_OP.
template <typename Op>
SXMediaPlayerError::Type Entry::EditWindow(Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (TemplateSourceIgnoresSpeedConditional())
        return ERROR_INVALID_OP;
    unsigned int rate = 0, scale = 0, frames = 0;
    if (GetFrameData(&rate, &scale, &frames) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    double in = 0, out = 0;
    double* newIn = &cachedPointIn_;
    double* newOut = &cachedPointOut_;
    Ramp* ramp = &rampedSpeed_;
    if (TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()) {
        ramp = &rampedSpeedTemplateAlternate_;
        newIn = &in;
        newOut = &out;
    }
    const SXMediaPlayerError::Type status = op(*ramp, rate, scale, static_cast<double>(frames), newIn, newOut);
    if (!IsSuccessOfWindowEdit(status))
        return status;
    // op has run in between, so valid_ is tested again before the points are stored.
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The trim points take only a window that is ordered and inside 0 to 1; NaN fails the test
    // too.
    if (!(*newIn >= 0 && *newIn <= *newOut && *newOut <= 1))
        return ERROR_INVALID_ARG;
    pointIn_ = *newIn;
    pointOut_ = *newOut;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::TransposeSpeedWindow(unsigned int pr, unsigned int ps, double in, double out,
                                                     double delta, Ramp::WindowTranspositionType type) {
    return EditWindow([&](Ramp& ramp, unsigned rate, unsigned scale, double frames, double* newIn, double* newOut) {
        return ramp.TransposeWindow(rate, scale, pr, ps, frames, in, out, delta, type, newIn, newOut);
    });
}

SXMediaPlayerError::Type Entry::TransposeSpeedWindow(unsigned int pr, unsigned int ps, double delta,
                                                     Ramp::WindowTranspositionType type) {
    // The points go by value, so op works on the window as it was when the call began.
    return TransposeSpeedWindow(pr, ps, pointIn_, pointOut_, delta, type);
}

// Runs through EditWindow, so the window the ramp gives back becomes the trim window, and it may
// differ from the in and out passed here.
SXMediaPlayerError::Type Entry::SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps, double in,
                                                                            double out, double multiplier,
                                                                            Ramp::WindowScaleType type) {
    return EditWindow([&](Ramp& ramp, unsigned rate, unsigned scale, double frames, double* newIn, double* newOut) {
        return ramp.SetSpeedMultiplierMaintainingWindowDuration(rate, scale, pr, ps, frames, in, out, multiplier, type,
                                                                newIn, newOut);
    });
}

SXMediaPlayerError::Type Entry::SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                            double multiplier,
                                                                            Ramp::WindowScaleType type) {
    return SetSpeedMultiplierMaintainingWindowDuration(pr, ps, pointIn_, pointOut_, multiplier, type);
}

// ---------------------------------------------------------------------------
// Location edits on the own ramp

SXMediaPlayerError::Type Entry::SetSpeedAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                              double location, double speed) {
    // The calls in this group use rampedSpeed_ directly, so an edit lands in the own ramp even
    // while the alternate one is active. WithFrameData still applies its checks first.
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.SetSpeedAtNormalizedSourceLocation(rate, scale, pr, ps, frames, location, speed);
    });
}

SXMediaPlayerError::Type Entry::GetSpeedAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                              double location, double* speed) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.GetSpeedAtNormalizedSourceLocation(rate, scale, pr, ps, frames, location, speed);
    });
}

SXMediaPlayerError::Type Entry::RemoveNodeAtNormalizedSourceLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                double location) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.RemoveNodeAtNormalizedSourceLocation(rate, scale, pr, ps, frames, location);
    });
}

SXMediaPlayerError::Type Entry::GetNormalizedSourceLocationOfNextSpeedNodeUnequivocal(unsigned int pr, unsigned int ps,
                                                                                      double location, int direction,
                                                                                      double* next) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.GetNormalizedSourceLocationOfNextSpeedNode(rate, scale, pr, ps, frames, location, direction,
                                                                       next);
    });
}

// A failure is not told apart from a plain no: result starts as false, the status of WithFrameData
// is dropped, and on an invalid entry or without frame data the lambda does not run.
bool Entry::NormalizedSourceLocationIsSpeedNodeUnequivocal(unsigned int pr, unsigned int ps, double location) {
    bool result = false;
    WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        result = rampedSpeed_.NormalizedSourceLocationIsSpeedNode(rate, scale, pr, ps, frames, location);
        return ERROR_OKAY;
    });
    return result;
}

// Counterpart of the source-location calls, with the same frame data and the same own ramp. The
// location goes to the ramp's NormalizedRampedLocation methods instead, so a value meant for one
// group must not be passed to the other.
SXMediaPlayerError::Type Entry::SetSpeedAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                              double location, double speed) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.SetSpeedAtNormalizedRampedLocation(rate, scale, pr, ps, frames, location, speed);
    });
}

SXMediaPlayerError::Type Entry::GetSpeedAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                              double location, double* speed) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.GetSpeedAtNormalizedRampedLocation(rate, scale, pr, ps, frames, location, speed);
    });
}

SXMediaPlayerError::Type Entry::RemoveNodeAtNormalizedRampedLocationUnequivocal(unsigned int pr, unsigned int ps,
                                                                                double location) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.RemoveNodeAtNormalizedRampedLocation(rate, scale, pr, ps, frames, location);
    });
}

SXMediaPlayerError::Type Entry::GetNormalizedRampedLocationOfNextSpeedNodeUnequivocal(unsigned int pr, unsigned int ps,
                                                                                      double location, int direction,
                                                                                      double* next) {
    return WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        return rampedSpeed_.GetNormalizedRampedLocationOfNextSpeedNode(rate, scale, pr, ps, frames, location, direction,
                                                                       next);
    });
}

bool Entry::NormalizedRampedLocationIsSpeedNodeUnequivocal(unsigned int pr, unsigned int ps, double location) {
    bool result = false;
    // As in the source-location test, a failure leaves result at false.
    WithFrameData([&](unsigned rate, unsigned scale, double frames) {
        result = rampedSpeed_.NormalizedRampedLocationIsSpeedNode(rate, scale, pr, ps, frames, location);
        return ERROR_OKAY;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Template rules

SXMediaPlayerError::Type Entry::SetTemplateRestriction(TemplateRestriction restriction) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    templateRestriction_ = restriction;
    // The source flag is cleared when the entry stops being a source; otherwise it would take
    // effect again if a later call made the entry a source once more.
    // templateEntryOptionalReplaceIgnoresSpeedRamp_ is kept, since its conditional test looks at
    // the restriction each time.
    if (!IsSourceRestriction(restriction))
        templateSourceIgnoresSpeed_ = false;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetTemplateRestriction(TemplateRestriction* restriction) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!restriction)
        return ERROR_INVALID_ARG;
    *restriction = templateRestriction_;
    return ERROR_OKAY;
}

bool Entry::IsTemplateSource() {
    return valid_ && IsSourceRestriction(templateRestriction_);
}

// Set the restriction first: an entry that is not a source gets ERROR_INVALID_OP here. The
// alternate ramp is reset whichever way the flag goes, keeping its direction, so speeds set on it
// earlier are lost even if the flag does not change.
SXMediaPlayerError::Type Entry::SetTemplateSourceIgnoresSpeed(bool ignores) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!IsSourceRestriction(templateRestriction_))
        return ERROR_INVALID_OP;
    rampedSpeedTemplateAlternate_.ResetToDefaultMaintainingDirection();
    templateSourceIgnoresSpeed_ = ignores;
    return ERROR_OKAY;
}

// Gives the raw flag, on an invalid entry too; the Conditional form also asks for validity and a
// source restriction.
bool Entry::TemplateSourceIgnoresSpeed() {
    return templateSourceIgnoresSpeed_;
}

bool Entry::TemplateSourceIgnoresSpeedConditional() {
    return valid_ && templateSourceIgnoresSpeed_ && IsTemplateSource();
}

bool Entry::TemplateEntryOptionalReplaceIgnoresSpeedRamp() {
    return templateEntryOptionalReplaceIgnoresSpeedRamp_;
}

// True in the two cases where ActiveRamp gives the alternate ramp: a source that ignores speed, or
// a ReplacementOptional entry with its own flag set. The name covers only the second, so a caller
// that must tell them apart tests TemplateSourceIgnoresSpeedConditional first, as
// SetSpeedMultiplier does.
bool Entry::TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() {
    if (!valid_)
        return false;
    return TemplateSourceIgnoresSpeedConditional() || (templateEntryOptionalReplaceIgnoresSpeedRamp_ &&
                                                       templateRestriction_ == TemplateRestrictionReplacementOptional);
}

SXMediaPlayerError::Type Entry::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned int pr, unsigned int ps,
                                                                                bool ignores) {
    // The trim points serve as the window to convert, and the true lets the switch replace them
    // with the converted window.
    return SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(pr, ps, pointIn_, pointOut_, pointIn_, pointOut_, true,
                                                           ignores);
}

// Switches the entry between its own ramp and the alternate. Switching on builds a fresh alternate
// that covers the same source frames as the window in to out and takes the same playing time.
// Switching off shifts the own ramp by the gap between one of its nodes and the source frame that
// the alternate has at in. updatePoints decides whether the trim points follow.
SXMediaPlayerError::Type Entry::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned int pr, unsigned int ps,
                                                                                double in, double out, double, double,
                                                                                bool updatePoints, bool ignores) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // A flag that is already set can be changed only while the restriction is ReplacementOptional.
    if (templateEntryOptionalReplaceIgnoresSpeedRamp_ &&
        templateRestriction_ != TemplateRestrictionReplacementOptional) {
        return ERROR_INVALID_OP;
    }
    unsigned int rate = 0, scale = 0, count = 0;
    if (GetFrameData(&rate, &scale, &count) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    const double frames = count;
    // Nothing to convert. Leaving here also keeps a repeated switch-on from rebuilding the
    // alternate from a window that is already converted.
    if (ignores == templateEntryOptionalReplaceIgnoresSpeedRamp_)
        return ERROR_OKAY;
    // The last source frame answers for a window edge at the very end, which
    // lies one frame past the last playback frame.
    auto sourceFrameAt = [&](Ramp& ramp, double point, unsigned int* frame) {
        SXMediaPlayerError::Type status = ramp.GetSourceFrameIndex(rate, scale, pr, ps, frames, point, point, 0, frame);
        // With 100 frames, an answer past the end becomes frame 99. With no frames there is no
        // last one, so the status goes back to the caller as it is.
        if (status == Ramp::kBeyondTheEnd && count > 0) {
            *frame = count - 1;
            status = ERROR_OKAY;
        }
        return status;
    };
    if (ignores) {
        // Playing time of the window on the own ramp. It is the divisor of the speed multiplier
        // further down, hence the test for a value above zero, which NaN fails too.
        double duration = 0;
        SXMediaPlayerError::Type status =
            rampedSpeed_.GetRampedDurationReal(rate, scale, pr, ps, frames, in, out, &duration, false);
        if (status != ERROR_OKAY)
            return status;
        if (!(duration > 0))
            return ERROR_OP_FAILED;
        // The window edges are turned into source frames under the own ramp, so that the alternate
        // can be made to cover the same stretch of source.
        unsigned int first = 0, last = 0;
        if ((status = sourceFrameAt(rampedSpeed_, in, &first)) != ERROR_OKAY ||
            (status = sourceFrameAt(rampedSpeed_, out, &last)) != ERROR_OKAY) {
            return status;
        }
        double position = 0;
        if ((status = FirstNodePosition(rampedSpeed_, &position)) != ERROR_OKAY)
            return status;
        // A fresh ramp does not know which way the own one runs, so it takes over node 0's
        // position. The switch back relies on this when it compares the two positions.
        Ramp alternate;
        if ((status = alternate.SetNodeNormedPosition(0, position)) != ERROR_OKAY)
            return status;
        double low = count == 0 ? 0.0 : first / frames;
        double high = count == 0 ? 0.0 : last / frames;
        // A ramp that runs backwards reaches its out edge at an earlier frame than its in edge.
        // Frames 80 and 20 of 100 give 0.8 and 0.2, which are swapped to 0.2 and 0.8 so that in
        // stays at or below out.
        if (low > high)
            std::swap(low, high);
        double alternateDuration = 0;
        status = alternate.GetRampedDurationReal(rate, scale, pr, ps, frames, low, high, &alternateDuration, false);
        if (status != ERROR_OKAY)
            return status;
        // The alternate still has its starting speed when alternateDuration is measured. If the
        // stretch takes 8 units at that speed and 4 on the own ramp, the multiplier is 2, which
        // brings the alternate down to 4 as well.
        if ((status = alternate.SetSpeedMultiplier(alternateDuration / duration)) != ERROR_OKAY)
            return status;
        // In this branch the entry is changed only from here on, after the last step that can
        // fail. The cached points are not written, so the own ramp's window is still there for the
        // switch back.
        rampedSpeedTemplateAlternate_ = alternate;
        if (updatePoints) {
            pointIn_ = low;
            pointOut_ = high;
        }
        templateEntryOptionalReplaceIgnoresSpeedRamp_ = true;
        return ERROR_OKAY;
    }
    double ownFirst = 0, alternateFirst = 0;
    SXMediaPlayerError::Type status = FirstNodePosition(rampedSpeed_, &ownFirst);
    if (status == ERROR_OKAY)
        status = FirstNodePosition(rampedSpeedTemplateAlternate_, &alternateFirst);
    if (status != ERROR_OKAY)
        return status;
    // Node 0 positions that differ mean the two ramps run opposite ways, so the own ramp is turned
    // to match the alternate before its window is measured.
    if (std::fabs(ownFirst - alternateFirst) > kEpsilon)
        rampedSpeed_.ReverseDirection();
    double duration = 0;
    status = rampedSpeed_.GetRampedDurationReal(rate, scale, pr, ps, frames, cachedPointIn_, cachedPointOut_, &duration,
                                                false);
    if (status != ERROR_OKAY)
        return status;
    // Source frame at the start of the window under the alternate ramp, then taken as a fraction f
    // of the frame count: frame 25 of 100 gives 0.25.
    unsigned int first = 0;
    if ((status = sourceFrameAt(rampedSpeedTemplateAlternate_, in, &first)) != ERROR_OKAY)
        return status;
    const double f = count == 0 ? 0.0 : first / frames;
    unsigned int lowNode = 0, highNode = 0;
    status = rampedSpeed_.GetBoundingNodeIndices(rate, scale, pr, ps, frames, cachedPointIn_, cachedPointOut_, false,
                                                 &lowNode, &highNode);
    if (status != ERROR_OKAY)
        return status;
    // The node at the low end of the cached window supplies the position p that f is compared
    // with; its speed is not needed.
    double p = 0, speed = 0;
    if ((status = rampedSpeed_.GetNodeNormedPositionAndSpeed(lowNode, &p, &speed)) != ERROR_OKAY)
        return status;
    // The shift asked for is p - f: a node at 0.3 and a start at 0.25 give 0.05. The new window
    // goes into locals, so the cached points keep their old values if the edit fails.
    double newIn = cachedPointIn_, newOut = cachedPointOut_;
    status = rampedSpeed_.TransposeWindow(rate, scale, pr, ps, frames, cachedPointIn_, cachedPointOut_, p - f,
                                          Ramp::WindowTranspositionTypeRebuild, &newIn, &newOut);
    if (!IsSuccessOfWindowEdit(status))
        return status;
    cachedPointIn_ = newIn;
    cachedPointOut_ = newOut;
    if (updatePoints) {
        pointIn_ = cachedPointIn_;
        pointOut_ = cachedPointOut_;
    }
    // Cleared last, when the own ramp and its window are ready, since from here on the flag no
    // longer directs ActiveRamp to the alternate.
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = false;
    return ERROR_OKAY;
}

// Fits a template's speed ramp onto the source span this entry covers. It edits copies of both
// ramps, which lets CanAssumeTemplatedProperties call it with commit false and leave the entry as
// it was. Its callers have already checked t for null and both entries for validity. The entry
// keeps its own templateRestriction_.
SXMediaPlayerError::Type Entry::TakeOver(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps,
                                         ReplaceType type, bool rulesForType2, bool commit) {
    Ramp own(rampedSpeed_);
    Ramp alternate(rampedSpeedTemplateAlternate_);
    // Only the direction of the present ramps is kept; the speeds are to come from the template.
    own.ResetToDefaultMaintainingDirection();
    alternate.ResetToDefaultMaintainingDirection();

    unsigned int rate = 0, scale = 0, count = 0;
    unsigned int tRate = 0, tScale = 0, tCount = 0;
    if (GetFrameData(&rate, &scale, &count) != ERROR_OKAY || t->GetFrameData(&tRate, &tScale, &tCount) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    const double frames = count;
    // ReplaceTypeHonourSpeedRulesAlternate counts here only when rulesForType2 is set:
    // AssumeTemplatedProperties sets it, CanAssumeTemplatedProperties does not.
    const bool speedRules =
        type == ReplaceTypeHonourSpeedRules || (rulesForType2 && type == ReplaceTypeHonourSpeedRulesAlternate);

    double templateLength = tCount;
    SXMediaPlayerError::Type status = ERROR_OKAY;
    // A source that ignores speed plays by its alternate ramp, so its length is scaled by the
    // ratio of the two playing times. With 100 template frames, 10 units on the own ramp and 5 on
    // the alternate, templateLength becomes 50.
    if (speedRules && t->TemplateSourceIgnoresSpeedConditional()) {
        double ownDuration = 0, alternateDuration = 0;
        if ((status = t->rampedSpeed_.GetRampedDurationReal(tRate, tScale, pr, ps, tCount, 0, 1, &ownDuration,
                                                            false)) != ERROR_OKAY ||
            (status = t->rampedSpeedTemplateAlternate_.GetRampedDurationReal(
                 tRate, tScale, pr, ps, tCount, 0, 1, &alternateDuration, false)) != ERROR_OKAY) {
            return status;
        }
        if (!(ownDuration > 0))
            return ERROR_OP_FAILED;
        templateLength = tCount * alternateDuration / ownDuration;
    }

    // Copies `source` (over `window` of the template) onto this entry's
    // source span and gives the resulting points.
    auto copyOnto = [&](Ramp& target, Ramp& source, double windowIn, double windowOut, double* newIn, double* newOut) {
        // The span is measured on the reset target, before TemplateCopy writes to it, so the
        // speeds this entry had before do not affect it.
        double low = 0, high = 0;
        SXMediaPlayerError::Type s =
            target.GetExtentOfNormedSourceCoverage(rate, scale, pr, ps, frames, pointIn_, pointOut_, &low, &high);
        if (s != ERROR_OKAY)
            return s;
        return target.TemplateCopy(&source, rate, scale, frames, low, high, tRate, tScale, templateLength, windowIn,
                                   windowOut, pr, ps, newIn, newOut);
    };

    // The first copy needs the window that goes with the template's own ramp. The trim points may
    // belong to its alternate ramp, so the cached points are used, except for a template source or
    // ReplaceTypeTemplatePoints, where the trim points themselves are wanted.
    const bool templatePoints = type == ReplaceTypeTemplatePoints || t->IsTemplateSource();
    const double windowIn = templatePoints ? t->pointIn_ : t->cachedPointIn_;
    const double windowOut = templatePoints ? t->pointOut_ : t->cachedPointOut_;
    double newIn = 0, newOut = 0;
    if ((status = copyOnto(own, t->rampedSpeed_, windowIn, windowOut, &newIn, &newOut)) != ERROR_OKAY)
        return status;
    // The own ramp's window is remembered separately: the second copy may replace the final
    // points, while the cached points must go on matching the own ramp.
    const double cachedIn = newIn, cachedOut = newOut;
    double finalIn = newIn, finalOut = newOut;
    // A ReplacementOptional template that plays its alternate ramp needs both ramps carried over.
    // Its trim points belong to the alternate one, so they are the window for this second copy.
    if (speedRules && !t->IsTemplateSource() && t->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()) {
        status = copyOnto(alternate, t->rampedSpeedTemplateAlternate_, t->pointIn_, t->pointOut_, &finalIn, &finalOut);
        if (status != ERROR_OKAY) {
            if (commit) {
                pointIn_ = newIn;
                pointOut_ = newOut;
            }
            return status;
        }
    }
    // A dry run ends here: the copies have shown that the ramps fit, and no member has been
    // written.
    if (!commit)
        return ERROR_OKAY;
    pointIn_ = finalIn;
    pointOut_ = finalOut;
    rampedSpeed_ = own;
    rampedSpeedTemplateAlternate_ = alternate;
    cachedPointIn_ = cachedIn;
    cachedPointOut_ = cachedOut;
    // Where the template's trim points were used, the result is in the own ramp alone, so both
    // flags are cleared and ActiveRamp gives that ramp. Otherwise the template's flags come along
    // with its ramps, though they take effect only if this entry's restriction fits.
    if (templatePoints) {
        templateSourceIgnoresSpeed_ = false;
        templateEntryOptionalReplaceIgnoresSpeedRamp_ = false;
    } else {
        templateSourceIgnoresSpeed_ = t->templateSourceIgnoresSpeed_;
        templateEntryOptionalReplaceIgnoresSpeedRamp_ = t->templateEntryOptionalReplaceIgnoresSpeedRamp_;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr,
                                                          unsigned int ps, ReplaceType type) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The replace types are taken as a run of enum values from ReplaceTypeHonourSpeedRules to
    // ReplaceTypeTemplatePoints, so a new type has to lie between them to be accepted.
    if (!t || type < ReplaceTypeHonourSpeedRules || type > ReplaceTypeTemplatePoints || !t->valid_)
        return ERROR_INVALID_ARG;
    return TakeOver(t, pr, ps, type, true, true);
}

bool Entry::CanAssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps, double* fit,
                                         ReplaceType type) {
    const bool can = valid_ && t && t->valid_ && TakeOver(t, pr, ps, type, false, false) == ERROR_OKAY;
    if (fit)
        *fit = can ? 1.0 : 0.0;
    return can;
}

// ---------------------------------------------------------------------------
// Transitions, assets, diagnostics

SXMediaPlayerError::Type Entry::LockTransition() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The mutex has default attributes, so a thread that holds it must not lock it again and has
    // to be the one to unlock it. The entry also has to stay valid in between, because
    // UnlockTransition returns before the unlock on an invalid one.
    pthread_mutex_lock(&transitionLock_);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::UnlockTransition() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    pthread_mutex_unlock(&transitionLock_);
    return ERROR_OKAY;
}

bool Entry::HasTransition() {
    return false;
}

SXMediaPlayerError::Type Entry::GetEntryVisualizationAsset(unsigned int, unsigned int, SXMediaPlayerEnums::ColorSpace,
                                                           SXMediaPlayerEnums::BitDepth, unsigned int, bool,
                                                           SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    // Cleared first so that nothing from an earlier use of the asset remains. The asset then
    // points back at this entry, so that pointer must not be used once the entry is gone.
    asset->Clear();
    asset->entry = this;
    asset->templateRestriction = templateRestriction_;
    return ERROR_OKAY;
}

// GetEntryVisualizationAsset allocates nothing itself, so there is nothing to give back; a null
// asset or an invalid entry is accepted.
SXMediaPlayerError::Type Entry::ReleaseEntryVisualizationAsset(SXMediaPlayerPlayListEntryVisualizationAsset*) {
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::DebugOutput() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::printf("TerminalPoints: ***\n");
    std::printf("In:%f  Out:%f", pointIn_, pointOut_);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Class-level helpers

bool Entry::IsAudibleEntry(SXMediaPlayerPlayListEntry* entry) {
    if (!entry)
        return false;
    const Type type = entry->GetType();
    // The audible types are tested as a range, so TypeAudible has to stay the first of them in the
    // enum and TypeAudibleSilence the last.
    return type >= TypeAudible && type <= TypeAudibleSilence;
}

bool Entry::IsVisualEntry(SXMediaPlayerPlayListEntry* entry) {
    if (!entry)
        return false;
    const Type type = entry->GetType();
    // The same holds for the visual types: a new one has to be placed between these two values to
    // be recognised.
    return type >= TypeVisual && type <= TypeVisualStillImageSet;
}

std::string Entry::TemplateRestrictionStr(TemplateRestriction restriction) {
    // Guards the name table, whose last name belongs to this value; a higher one would read past
    // its end.
    if (restriction > TemplateRestrictionReplacementOptionalTemplateSource)
        return "unknown";
    return kRestrictionNames[restriction];
}

// Cuts at the last slash of either kind, so a/b.mov gives b.mov. A path that ends in a slash gives
// an empty name, and one without any slash comes back whole.
SXMediaPlayerError::Type Entry::LongFileNameToShortFileName(const std::string& path, std::string* name) {
    if (!name)
        return ERROR_INVALID_ARG;
    const size_t slash = path.find_last_of("/\\");
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ERROR_OKAY;
}

// Matches the length of the sound to that of the picture. rate over scale is the length of one
// frame in seconds here, so 1 over 25 is 0.04 s. The frame count is kept, except that a zero rate
// or scale makes it 0; failing that, a zero sample rate makes the sample count 0. Either output
// may be null, but not both.
SXMediaPlayerError::Type Entry::GetEqualizedVideoAndAudioDurations(unsigned int frames, unsigned int rate,
                                                                   unsigned int scale, unsigned int samples,
                                                                   unsigned int sampleRate, unsigned int* framesOut,
                                                                   unsigned int* samplesOut) {
    if (!framesOut && !samplesOut)
        return ERROR_INVALID_ARG;
    unsigned int resultFrames = frames, resultSamples = samples;
    if (rate == 0 || scale == 0) {
        resultFrames = 0;
    } else if (sampleRate == 0) {
        resultSamples = 0;
    } else {
        const double perFrame = sampleRate * (static_cast<double>(rate) / scale);
        const double frameSeconds = static_cast<double>(rate) / scale;
        const double video = frames * frameSeconds;
        const double audio = static_cast<double>(samples) / sampleRate;
        // Sound that ends within the last frame is left as it is. Ten frames of 0.04 s last 0.4 s:
        // 18500 samples at 48000 per second end at about 0.385 s, between 0.36 and 0.4, and stay.
        // 17000 samples end at about 0.354 s and become 10 times 1920, which is 19200; longer
        // sound is cut to the same number.
        const bool endsInLastFrame = audio > video - frameSeconds + kEpsilon && audio < video - kEpsilon;
        if (!endsInLastFrame)
            resultSamples = SXMediaPlayerMath::TruncateToFrameIndex(frames * perFrame);
    }
    if (framesOut)
        *framesOut = resultFrames;
    if (samplesOut)
        *samplesOut = resultSamples;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Entry::Serialize(Node* node) {
    return SerializeEntry(node);
}

// Keys go by their position in SerializationKeyStrings, which Deserialize uses as well, so an
// index must keep its meaning in both. k[3] and k[4], the abstracted points, are not written; the
// reader asks for them only up to version 1.
SXMediaPlayerError::Type Entry::SerializeEntry(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapWriter map;
    map.Add(k[0], entryIndex_);
    map.Add(k[1], pointIn_);
    map.Add(k[2], pointOut_);
    map.Add(k[5], numFrames_);
    map.Add(k[6], guid_);
    map.AddObject(k[7], rampedSpeed_);
    map.AddObject(k[11], rampedSpeedTemplateAlternate_);
    // Stored by number, so renumbering TemplateRestriction would change the meaning of data
    // already saved.
    map.AddWith(k[8], [&](Node* c) { return c->SetEnum(static_cast<int>(templateRestriction_)); });
    map.Add(k[9], templateSourceIgnoresSpeed_);
    map.Add(k[10], templateEntryOptionalReplaceIgnoresSpeedRamp_);
    map.Add(k[12], cachedPointIn_);
    map.Add(k[13], cachedPointOut_);
    map.Add(k[14], pointInOrg_);
    return map.Finish(node, kClassName, kCurrentVersion);
}

// ERROR_OKAY does not mean that the entry was read. A version above kCurrentVersion, or a field
// that fails, leaves valid_ false and still returns ERROR_OKAY, so callers have to look at the
// entry's validity. A null node or one of another class gives ERROR_INVALID_ARG and leaves the
// entry unchanged.
SXMediaPlayerError::Type Entry::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    if (version > kCurrentVersion) {
        valid_ = false;
        return ERROR_OKAY;
    }
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapReader map(node, version == kCurrentVersion, k, kKeyCount);
    // Makes the check handed to Object_. It holds the ramp by reference and asks IsValid when it
    // is called, not when it is made, so it can judge the ramp after the read.
    auto rampRead = [](Ramp& ramp) { return [&ramp] { return ramp.IsValid(); }; };
    map.Required(k[0], &entryIndex_);
    map.Required(k[1], &pointIn_);
    map.Required(k[2], &pointOut_);
    // Data up to version 1 must carry the abstracted points; for later data the two members keep
    // what they had.
    if (version <= 1) {
        map.Required(k[3], &pointInAbstracted_);
        map.Required(k[4], &pointOutAbstracted_);
    }
    map.Required(k[5], &numFrames_);
    map.Required(k[6], &guid_);
    map.Object_(k[7], true, rampedSpeed_, rampRead(rampedSpeed_));
    // The alternate ramp is not a required key, so it is reset before the read; data without one
    // then does not leave the ramp this object had before. After a failed read the reset is
    // skipped, as the entry ends up invalid anyway.
    if (map.Ok())
        rampedSpeedTemplateAlternate_.ResetToDefault();
    map.Object_(k[11], false, rampedSpeedTemplateAlternate_, rampRead(rampedSpeedTemplateAlternate_));
    // Defaults go in before the optional keys are read, for the same reason. They describe an
    // entry without template rules, for which ActiveRamp gives the own ramp.
    if (map.Ok()) {
        templateRestriction_ = TemplateRestrictionNone;
        templateSourceIgnoresSpeed_ = false;
        templateEntryOptionalReplaceIgnoresSpeedRamp_ = false;
    }
    map.Optional(k[8], EntryNodes::AsEnum<TemplateRestriction>{&templateRestriction_});
    map.Optional(k[9], &templateSourceIgnoresSpeed_);
    map.Optional(k[10], &templateEntryOptionalReplaceIgnoresSpeedRamp_);
    map.Optional(k[12], &cachedPointIn_);
    map.Optional(k[13], &cachedPointOut_);
    // The same for k[14]: data saved without it starts from 0.0.
    if (map.Ok())
        pointInOrg_ = 0.0;
    map.Optional(k[14], &pointInOrg_);
    // Gathers the outcome of the reads above. An entry that was invalid before becomes valid again
    // once a read succeeds.
    valid_ = map.Ok();
    return ERROR_OKAY;
}
