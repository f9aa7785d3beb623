#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;
using Lock = std::lock_guard<std::mutex>;
using Node = SXMediaPlayerSerializationObject;

namespace {

constexpr double kEpsilon = SXMediaPlayerMath::frameCountDeltaPrecision;
constexpr double kHalfFrame = 0.5;
const char kClassName[] = "SXMediaPlayerNormalizedBidirectionalSpeedRamp";
const char kRampVector[] = "RampVector";
const char kSpeedMultiplier[] = "SpeedMultiplier";
const char kLowWindow[] = "LowTemplateWindowNodeIndex";
const char kHighWindow[] = "HighTemplateWindowNodeIndex";
const char kPositionPrefix[] = "NormedPosition";
const char kSpeedPrefix[] = "Speed";
// Keys of the older index-map form.
constexpr unsigned long long kOldRampVector = 1025, kOldMultiplier = 1026, kOldLowWindow = 1027, kOldHighWindow = 1028;

bool Near(double a, double b, double epsilon = kEpsilon) {
    return std::fabs(a - b) <= epsilon;
}

double FrameRatio(unsigned rate, unsigned scale, unsigned pr, unsigned ps) {
    return (static_cast<double>(ps) / pr) / (static_cast<double>(scale) / rate);
}

double SnappedFrameRatio(unsigned rate, unsigned scale, unsigned pr, unsigned ps) {
    return SXMediaPlayerMath::SnapToWholeNumber(FrameRatio(rate, scale, pr, ps),
                                                SXMediaPlayerMath::frameRateDeltaPrecision);
}

bool UsableSpeed(double speed) {
    return speed > 0 && std::isfinite(speed);
}

// A frame count that fits the unsigned 32-bit result, or false.
bool ToFrameCount(double value, unsigned int* out) {
    if (!(value >= 0) || value > 4294967295.0)
        return false;
    *out = static_cast<unsigned int>(value);
    return true;
}

std::string IndexedKey(const char* prefix, unsigned long long n) {
    return prefix + std::to_string(n);
}

}  // namespace

SXMediaPlayerNormalizedBidirectionalSpeedRamp::SXMediaPlayerNormalizedBidirectionalSpeedRamp() : nodes_{{0.0, 1.0}} {}

SXMediaPlayerNormalizedBidirectionalSpeedRamp::SXMediaPlayerNormalizedBidirectionalSpeedRamp(const Ramp& other) {
    Lock guard(other.mutex_);
    CopyAllFrom(other);
}

SXMediaPlayerNormalizedBidirectionalSpeedRamp::SXMediaPlayerNormalizedBidirectionalSpeedRamp(const Ramp& other,
                                                                                             CopyWithoutLock) {
    CopyAllFrom(other);
}

void SXMediaPlayerNormalizedBidirectionalSpeedRamp::CopyAllFrom(const Ramp& other) {
    valid_ = other.valid_;
    nodes_ = other.nodes_;
    multiplier_ = other.multiplier_;
    lowWindowIndex_ = other.lowWindowIndex_;
    highWindowIndex_ = other.highWindowIndex_;
    version_ = other.version_;
    cache_ = other.cache_;
    total_ = other.total_;
    cacheContext_ = other.cacheContext_;
    cacheBuilt_ = other.cacheBuilt_;
}

Ramp& SXMediaPlayerNormalizedBidirectionalSpeedRamp::operator=(const Ramp& other) {
    if (this == &other)
        return *this;
    std::scoped_lock both(mutex_, other.mutex_);  // one order for both, whoever copies whom
    if (!valid_ && !other.valid_)
        return *this;
    valid_ = other.valid_;
    nodes_ = other.nodes_;
    multiplier_ = other.multiplier_;
    lowWindowIndex_ = other.lowWindowIndex_;
    highWindowIndex_ = other.highWindowIndex_;
    version_ = other.version_;
    DiscardCache();
    return *this;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::operator==(const Ramp& other) const {
    if (this == &other)
        return true;
    std::scoped_lock both(mutex_, other.mutex_);  // one order for both, whoever copies whom
    if (!valid_ || !other.valid_)
        return true;
    if (nodes_.size() != other.nodes_.size() || multiplier_ != other.multiplier_)
        return false;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].normedPosition != other.nodes_[i].normedPosition || nodes_[i].speed != other.nodes_[i].speed) {
            return false;
        }
    }
    return true;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::CopyUnsynced(const Ramp& other) {
    if (!other.valid_)
        return ERROR_INVALID_ARG;
    const unsigned int version = version_;
    CopyAllFrom(other);
    version_ = version;
    return ERROR_OKAY;
}

unsigned int SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetVersion() const {
    Lock guard(mutex_);
    return version_;
}

void SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetVersion(unsigned int version) {
    Lock guard(mutex_);
    version_ = version;
    DiscardCache();
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::IsForward() const {
    return nodes_.empty() || Near(nodes_[0].normedPosition, 0.0);
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::IsReversedExactly() const {
    return !nodes_.empty() && nodes_[0].normedPosition != 0.0;
}

void SXMediaPlayerNormalizedBidirectionalSpeedRamp::DiscardCache() {
    cache_.clear();
    total_ = 0;
    cacheContext_ = Context();
    cacheBuilt_ = false;
}

// ------------------------------------------------------------------ nodes

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::AddNode(unsigned int index) {
    Lock guard(mutex_);
    return AddNodeUnsynced(index);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::AddNodeUnsynced(unsigned int index) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    const size_t n = nodes_.size();
    SXMediaPlayerNormalizedBidirectionalSpeedRampNode added;
    if (n == 1) {
        added = {0.5, nodes_[0].speed * multiplier_};
    } else if (index == n - 1) {
        const double last = nodes_[n - 1].normedPosition;
        double end;
        if (last == 1.0) {
            end = 0;
        } else if (last == 0.0) {
            end = 1;
        } else {
            end = nodes_[n - 2].normedPosition < last ? 1 : 0;
        }
        added = {(last + end) * 0.5, nodes_[n - 1].speed * multiplier_};
    } else {
        added = {(nodes_[index].normedPosition + nodes_[index + 1].normedPosition) * 0.5,
                 (nodes_[index].speed * multiplier_ + nodes_[index + 1].speed * multiplier_) * 0.5};
    }
    nodes_.insert(nodes_.begin() + index + 1, added);
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::RemoveNode(unsigned int index) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    nodes_.erase(nodes_.begin() + index);
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetNodeNormedPositionUnsynced(
    unsigned int index, double position) {
    if (index == 0) {
        if (position != 0.0 && position != 1.0)
            return ERROR_INVALID_ARG;
    } else {
        if (position == nodes_[index - 1].normedPosition)
            return ERROR_OP_FAILED;
        if (index + 1 < nodes_.size() && position == nodes_[index + 1].normedPosition)
            return ERROR_OP_FAILED;
    }
    nodes_[index].normedPosition = position;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetNodeNormedPosition(unsigned int index,
                                                                                              double position) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    return SetNodeNormedPositionUnsynced(index, position);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetNodeSpeed(unsigned int index, double speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(speed > 0) || index >= nodes_.size())
        return ERROR_INVALID_ARG;
    nodes_[index].speed = speed;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetNodeNormedPositionAndSpeed(
    unsigned int index, double position, double speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(speed > 0) || index >= nodes_.size())
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = SetNodeNormedPositionUnsynced(index, position);
    if (status != ERROR_OKAY)
        return status;
    nodes_[index].speed = speed;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNodeNormedPositionAndSpeed(
    unsigned int index, double* position, double* speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    if (position)
        *position = nodes_[index].normedPosition;
    if (speed)
        *speed = nodes_[index].speed;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNodeCount(unsigned int* count) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    *count = static_cast<unsigned int>(nodes_.size());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSpeedMultiplier(double* value) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!value)
        return ERROR_INVALID_ARG;
    *value = multiplier_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetSpeedMultiplier(double value) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(value > 0))
        return ERROR_INVALID_ARG;
    multiplier_ = value;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ReverseDirection() {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    DiscardCache();
    for (auto& node : nodes_)
        node.normedPosition = 1 - node.normedPosition;
    return ERROR_OKAY;
}

void SXMediaPlayerNormalizedBidirectionalSpeedRamp::ResetUnsynced(bool reversed) {
    nodes_.assign(1, {reversed ? 1.0 : 0.0, 1.0});
    multiplier_ = 1.0;
    lowWindowIndex_ = highWindowIndex_ = -1;
    DiscardCache();
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ResetToDefault() {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    ResetUnsynced(false);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ResetToDefaultMaintainingDirection() {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    ResetUnsynced(!IsForward());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::Clear() {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    nodes_.clear();
    multiplier_ = 1.0;
    lowWindowIndex_ = highWindowIndex_ = -1;
    DiscardCache();
    return ERROR_OKAY;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::RepresentsNontrivialSpeedRamp() {
    Lock guard(mutex_);
    if (!valid_)
        return false;
    for (const auto& node : nodes_) {
        if (node.speed != nodes_[0].speed)
            return true;
    }
    return false;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::RepresentsConstantUnitySpeed() {
    Lock guard(mutex_);
    if (!valid_ || nodes_.empty())
        return false;
    if (nodes_.size() == 1 && nodes_[0].normedPosition == 1.0)
        return false;
    for (const auto& node : nodes_) {
        const double effective = node.speed * multiplier_;
        if (!(effective > 0.999999999 && effective < 1.000000001))
            return false;
        if (node.normedPosition < nodes_[0].normedPosition)
            return false;
    }
    return true;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::IsUnidirectionalUnsynced() const {
    const bool forward = IsForward();
    for (size_t i = 1; i < nodes_.size(); ++i) {
        if (forward && nodes_[i].normedPosition < nodes_[i - 1].normedPosition)
            return false;
        if (!forward && nodes_[i].normedPosition > nodes_[i - 1].normedPosition)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ cache

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::CheckContext(const Context& ctx) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (ctx.rate == 0 || ctx.scale == 0 || ctx.pr == 0 || ctx.ps == 0 || ctx.frames == 0)
        return ERROR_INVALID_ARG;
    if (!std::isfinite(ctx.frames))
        return ERROR_INVALID_ARG;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GenerateCache(const Context& ctx) {
    if (SXMediaPlayerError::Type status = CheckContext(ctx); status != ERROR_OKAY)
        return status;
    if (cacheBuilt_ && cacheContext_.rate == ctx.rate && cacheContext_.scale == ctx.scale &&
        cacheContext_.pr == ctx.pr && cacheContext_.ps == ctx.ps && Near(cacheContext_.frames, ctx.frames)) {
        return ERROR_OKAY;
    }
    DiscardCache();
    // Without nodes there is nothing to map.
    if (nodes_.empty())
        return ERROR_OP_FAILED;
    const double D = ctx.frames;
    const double snapped = SnappedFrameRatio(ctx.rate, ctx.scale, ctx.pr, ctx.ps);
    double total;
    if (nodes_.size() == 1) {
        const double speed = nodes_[0].speed * multiplier_;
        total = snapped * D / speed;
        if (version_ != 0 && D > 1)
            total = 1 + (D - 1) * snapped / speed;
    } else {
        const double Q = 1 / FrameRatio(ctx.rate, ctx.scale, ctx.pr, ctx.ps);
        double sum = 0;
        for (size_t i = 0; i + 1 < nodes_.size(); ++i) {
            const double e0 = nodes_[i].speed * multiplier_;
            const double e1 = nodes_[i + 1].speed * multiplier_;
            const double length =
                std::fabs(nodes_[i + 1].normedPosition - nodes_[i].normedPosition) * D / (((e1 - e0) * 0.5 + e0) * Q);
            const double slope = (e1 - e0) * Q / length;
            // A length that is not a finite number would make an ordered key
            // that is not one.
            if (!std::isfinite(length) || length < 0) {
                DiscardCache();
                return ERROR_OP_FAILED;
            }
            if (!cache_
                     .emplace(sum,
                              SXMediaPlayerNormalizedBidirectionalSpeedRampNodeCache{length, nodes_[i].normedPosition,
                                                                                     nodes_[i].speed, slope})
                     .second) {
                DiscardCache();
                return ERROR_OP_FAILED;
            }
            sum += length;
        }
        const auto& last = nodes_.back();
        double tail = 0;
        const double p = last.normedPosition;
        if (!(p > 0.999999999 && p < 1.000000001) && !(p > -kEpsilon && p < kEpsilon)) {
            const double end = nodes_[nodes_.size() - 2].normedPosition < p ? 1 : 0;
            tail = std::fabs(end - p) * D * snapped / (last.speed * multiplier_);
        }
        if (!std::isfinite(tail) || tail < 0 ||
            !cache_.emplace(sum, SXMediaPlayerNormalizedBidirectionalSpeedRampNodeCache{tail, p, last.speed, 0})
                 .second) {
            DiscardCache();
            return ERROR_OP_FAILED;
        }
        total = sum + tail;
    }
    if (!std::isfinite(total)) {
        DiscardCache();
        return ERROR_OP_FAILED;
    }
    total_ = total;
    cacheContext_ = ctx;
    cacheBuilt_ = true;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::CacheWithLength(const Context& ctx) {
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    return Near(total_, 0) ? ERROR_OP_FAILED : ERROR_OKAY;
}

Ramp::Cache::const_iterator SXMediaPlayerNormalizedBidirectionalSpeedRamp::SegmentSpanning(const Context& ctx,
                                                                                           double t) const {
    (void)ctx;
    if (cache_.empty())
        return cache_.end();
    auto u = cache_.upper_bound(t);
    bool pastLast = false;
    if (u == cache_.end()) {
        u = std::prev(cache_.end());
        pastLast = true;
    }
    if (std::fabs(u->first - t) > kHalfFrame) {
        if (pastLast) {
            const double whole = std::max(1.0, total_);
            if (t > whole + kEpsilon)
                return cache_.end();
        } else {
            if (u == cache_.begin())
                return cache_.end();
            u = std::prev(u);
        }
    }
    if (t < u->first && u->first - t > kHalfFrame)
        return cache_.end();
    return u;
}

long SXMediaPlayerNormalizedBidirectionalSpeedRamp::NodeAtOrBefore(double s) const {
    const bool forward = IsForward();
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const double p = nodes_[i].normedPosition;
        if (Near(s, p))
            return static_cast<long>(i);
        if (i + 1 < nodes_.size()) {
            const double q = nodes_[i + 1].normedPosition;
            if ((forward && s > p && s < q) || (!forward && s < p && s > q))
                return static_cast<long>(i);
        } else if ((forward && s > p) || (!forward && s < p)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SourcePositionAt(const Context& ctx, double t,
                                                                                         bool alwaysMirrorDown,
                                                                                         double* position) const {
    const double D = ctx.frames;
    auto segment = SegmentSpanning(ctx, t);
    if (segment == cache_.end())
        return ERROR_OP_FAILED;
    const size_t k = static_cast<size_t>(std::distance(cache_.begin(), segment));
    if (k > nodes_.size() - 1)
        return ERROR_OP_FAILED;
    const double Q = 1 / FrameRatio(ctx.rate, ctx.scale, ctx.pr, ctx.ps);
    bool down;
    double h;
    if (k == nodes_.size() - 1) {
        if (k == 0)
            return ERROR_OP_FAILED;
        down = nodes_[k - 1].normedPosition > nodes_[k].normedPosition;
        h = 0;
    } else {
        down = nodes_[k].normedPosition > nodes_[k + 1].normedPosition;
        h = segment->second.speedSlope * 0.5;
    }
    const double tau = t - segment->first;
    double advance = tau * tau * h + Q * (segment->second.speed * multiplier_) * tau;
    if (down && (alwaysMirrorDown || std::fabs(advance) >= kEpsilon))
        advance = -(advance + 1);
    *position = nodes_[k].normedPosition * D + advance;
    return ERROR_OKAY;
}

// The source position, in source frames, of a normalized ramped location.
SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SourcePositionOfRampedLocation(
    const Context& ctx, double location, double* position) {
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    if (nodes_.size() > 1)
        return SourcePositionAt(ctx, location * total_, false, position);
    const double speed = nodes_[0].speed * multiplier_;
    double playback = 0;
    SXMediaPlayerError::Type status =
        GetPlaybackDurationReal(ctx.rate, ctx.scale, ctx.pr, ctx.ps, ctx.frames, speed, &playback);
    if (status != ERROR_OKAY)
        return status;
    const double l = IsReversedExactly() ? 1 - location : location;
    *position = l * playback * speed / SnappedFrameRatio(ctx.rate, ctx.scale, ctx.pr, ctx.ps);
    return ERROR_OKAY;
}

// ------------------------------------------------------------------ mapping

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetRampedDuration(unsigned rate, unsigned scale,
                                                                                          unsigned pr, unsigned ps,
                                                                                          double frames, double in,
                                                                                          double out,
                                                                                          unsigned int* duration) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!duration || in > out)
        return ERROR_INVALID_ARG;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    double value = std::trunc(SXMediaPlayerMath::SnapToWholeNumber((out - in) * total_, kEpsilon));
    if (!(value > 0))
        value = 1;
    return ToFrameCount(value, duration) ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetRampedDurationReal(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double* duration,
    bool atLeastOneFrame) {
    Lock guard(mutex_);
    return GetRampedDurationRealUnsynced(rate, scale, pr, ps, frames, in, out, duration, atLeastOneFrame);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetRampedDurationRealUnsynced(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double* duration,
    bool atLeastOneFrame) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!duration || in > out || out > 1 || out < 0 || in > 1 || in < 0)
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = GenerateCache({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    double value = (out - in) * total_;
    if (value < 1 && atLeastOneFrame)
        value = 1;
    *duration = value;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSourceFrameIndexReal(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double playbackFrame,
    double* sourceFrame) {
    Lock guard(mutex_);
    return GetSourceFrameIndexRealUnsynced(rate, scale, pr, ps, frames, in, out, playbackFrame, sourceFrame);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSourceFrameIndexRealUnsynced(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double playbackFrame,
    double* sourceFrame) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sourceFrame || in > out || out > 1 || out < 0 || in > 1 || in < 0)
        return ERROR_INVALID_ARG;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    const double t = in * total_ + playbackFrame;
    if (!std::isfinite(t))
        return ERROR_INVALID_ARG;
    if (t > std::max(0.0, total_ - 1) + kEpsilon)
        return kBeyondTheEnd;
    double position;
    if (nodes_.size() > 1 || !cache_.empty()) {
        if (SXMediaPlayerError::Type status = SourcePositionAt(ctx, t, true, &position); status != ERROR_OKAY) {
            return status;
        }
    } else {
        position = t * nodes_[0].speed * multiplier_ / SnappedFrameRatio(rate, scale, pr, ps);
        if (IsReversedExactly())
            position = frames - 1 - position;
    }
    if (position > frames - 1)
        position = frames - 1;
    if (position < 0)
        position = 0;
    *sourceFrame = position;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSourceFrameIndex(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double playbackFrame,
    unsigned int* sourceFrame) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sourceFrame)
        return ERROR_INVALID_ARG;
    double real = 0;
    SXMediaPlayerError::Type status =
        GetSourceFrameIndexRealUnsynced(rate, scale, pr, ps, frames, in, out, playbackFrame, &real);
    if (status != ERROR_OKAY)
        return status;
    const double whole = std::ceil(SXMediaPlayerMath::SnapToWholeNumber(real, kEpsilon));
    return ToFrameCount(whole, sourceFrame) ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSourceFrameIndexAllowingSubframes(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location,
    unsigned int* sourceFrame) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sourceFrame)
        return ERROR_INVALID_ARG;
    double position = 0;
    SXMediaPlayerError::Type status =
        SourcePositionOfRampedLocation({rate, scale, pr, ps, frames}, location, &position);
    if (status != ERROR_OKAY)
        return status;
    if (position >= frames)
        position = frames - 1;
    if (position < 0)
        position = 0;
    return ToFrameCount(std::ceil(position), sourceFrame) ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedSourceLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location, double* sourceLocation) {
    Lock guard(mutex_);
    return GetNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames, location, sourceLocation);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedSourceLocationUnsynced(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location, double* sourceLocation) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sourceLocation)
        return ERROR_INVALID_ARG;
    double position = 0;
    SXMediaPlayerError::Type status =
        SourcePositionOfRampedLocation({rate, scale, pr, ps, frames}, location, &position);
    if (status != ERROR_OKAY)
        return status;
    position = std::min(std::max(position, 0.0), frames);
    *sourceLocation = position / frames;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedRampedLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, unsigned int sourceFrame,
    double* location) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(frames > sourceFrame))
        return ERROR_INVALID_ARG;
    if (!IsUnidirectionalUnsynced())
        return ERROR_INVALID_OP;
    return GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames,
                                                                            sourceFrame / frames, location);
}

SXMediaPlayerError::Type
SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedRampedLocationUsingNormalizedSourceLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double sourceLocation, double* location) {
    Lock guard(mutex_);
    return GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames, sourceLocation,
                                                                            location);
}

SXMediaPlayerError::Type
SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double s, double* location) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!location || s > 1)
        return ERROR_INVALID_ARG;
    if (!IsUnidirectionalUnsynced())
        return ERROR_INVALID_OP;
    if (nodes_.empty())
        return ERROR_OP_FAILED;
    double result = s;
    if (nodes_.size() > 1) {
        if (SXMediaPlayerError::Type status = GenerateCache({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
            return status;
        }
        if (Near(total_, 0))
            return ERROR_OP_FAILED;
        const bool forward = IsForward();
        std::vector<const SXMediaPlayerNormalizedBidirectionalSpeedRampNodeCache*> segments;
        std::vector<double> offsets;
        for (const auto& [offset, segment] : cache_) {
            offsets.push_back(offset);
            segments.push_back(&segment);
        }
        double x = -1;
        for (size_t j = 0; j < nodes_.size() && j < offsets.size(); ++j) {
            if (Near(s, nodes_[j].normedPosition)) {
                x = offsets[j];
                break;
            }
        }
        if (x < 0) {
            size_t k = nodes_.size() - 1;
            for (size_t i = 0; i + 1 < nodes_.size(); ++i) {
                const double p = nodes_[i].normedPosition, q = nodes_[i + 1].normedPosition;
                if ((forward && s >= p && s <= q) || (!forward && s <= p && s >= q)) {
                    k = i;
                    break;
                }
            }
            const double v = k + 1 < nodes_.size() ? nodes_[k + 1].normedPosition : (forward ? 1.0 : 0.0);
            const double p = nodes_[k].normedPosition;
            x = offsets[k];
            if (v != p)
                x += (s - p) / (v - p) * segments[k]->playbackFramesToNextNode;
        }
        result = total_ == 0 ? 0 : x / total_;
    }
    if (IsReversedExactly()) {
        result = std::max(0.0, 1 - result);
    } else {
        result = std::min(1.0, result);
    }
    *location = result;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetPlaybackDurationReal(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double speed, double* playbackFrames) {
    if (!playbackFrames || rate == 0 || scale == 0 || pr == 0 || ps == 0 || frames == 0 || !(speed > 0)) {
        return ERROR_INVALID_ARG;
    }
    *playbackFrames = std::max(1.0, SnappedFrameRatio(rate, scale, pr, ps) * frames / speed);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSourceDeltaReal(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double speed, double playbackFrames,
    double* sourceFrames) {
    if (!sourceFrames || rate == 0 || scale == 0 || pr == 0 || ps == 0 || frames == 0 || !(speed > 0)) {
        return ERROR_INVALID_ARG;
    }
    *sourceFrames = playbackFrames * speed / SnappedFrameRatio(rate, scale, pr, ps);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetTotalPlaybackFramesUpToNode(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, unsigned int node, double* playbackFrames) {
    Lock guard(mutex_);
    if (SXMediaPlayerError::Type status = CheckContext({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    if (!playbackFrames || node >= nodes_.size())
        return ERROR_INVALID_ARG;
    const double Q = 1 / FrameRatio(rate, scale, pr, ps);
    double sum = 0;
    for (unsigned int i = 0; i < node; ++i) {
        sum += std::fabs(nodes_[i + 1].normedPosition - nodes_[i].normedPosition) * frames * 2 /
               (Q * (nodes_[i].speed * multiplier_ + nodes_[i + 1].speed * multiplier_));
    }
    *playbackFrames = sum;
    return ERROR_OKAY;
}

// ------------------------------------------------------------ speed at a place

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSpeedAtNormalizedSourceLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double s, double* speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!speed || s < 0 || s > 1)
        return ERROR_INVALID_ARG;
    if (!IsUnidirectionalUnsynced())
        return ERROR_INVALID_OP;
    if (SXMediaPlayerError::Type status = CacheWithLength({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    const long i = NodeAtOrBefore(s);
    if (i < 0)
        return ERROR_OP_FAILED;
    const auto& node = nodes_[static_cast<size_t>(i)];
    if (Near(s, node.normedPosition) || static_cast<size_t>(i) + 1 == nodes_.size()) {
        *speed = node.speed;
        return ERROR_OKAY;
    }
    const auto& next = nodes_[static_cast<size_t>(i) + 1];
    *speed = node.speed +
             (next.speed - node.speed) * (s - node.normedPosition) / (next.normedPosition - node.normedPosition);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetSpeedAtNormalizedRampedLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location, double* speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!speed || location < 0 || location > 1)
        return ERROR_INVALID_ARG;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    const double t = location * total_;
    if (t > total_ + kEpsilon)
        return ERROR_INVALID_ARG;
    if (nodes_.size() == 1) {
        *speed = nodes_[0].speed;
        return ERROR_OKAY;
    }
    auto segment = SegmentSpanning(ctx, t);
    if (segment == cache_.end())
        return ERROR_OP_FAILED;
    if (std::next(segment) == cache_.end() && segment == cache_.begin())
        return ERROR_OP_FAILED;
    const double R = FrameRatio(rate, scale, pr, ps);
    *speed = R * (segment->second.speedSlope / multiplier_ * (t - segment->first)) + segment->second.speed;
    return ERROR_OKAY;
}

// ---------------------------------------------------------- edits at a place

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetSpeedAtNormalizedSourceLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double s, double speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (nodes_.empty())
        return ERROR_INVALID_OBJECT;
    if (SXMediaPlayerError::Type status = CacheWithLength({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    if (!IsUnidirectionalUnsynced())
        return ERROR_INVALID_OP;
    long i = NodeAtOrBefore(s);
    if (i < 0)
        return ERROR_OP_FAILED;
    if (!Near(s, nodes_[static_cast<size_t>(i)].normedPosition)) {
        AddNodeUnsynced(static_cast<unsigned int>(i));
        ++i;
    }
    const unsigned int index = static_cast<unsigned int>(i);
    if (!(speed > 0))
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = SetNodeNormedPositionUnsynced(index, s); status != ERROR_OKAY) {
        return status;
    }
    nodes_[index].speed = speed;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetSpeedAtNormalizedRampedLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location, double speed) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    if (!(speed > 0))
        return ERROR_INVALID_ARG;
    const double t = location * total_;
    if (nodes_.size() == 1) {
        if (std::fabs(t) <= kHalfFrame) {
            nodes_[0].speed = speed;
            DiscardCache();
            return ERROR_OKAY;
        }
        double sourceLocation = 0;
        SXMediaPlayerError::Type status =
            GetNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames, location, &sourceLocation);
        if (status != ERROR_OKAY)
            return status;
        AddNodeUnsynced(0);
        if ((status = SetNodeNormedPositionUnsynced(1, sourceLocation)) != ERROR_OKAY)
            return status;
        nodes_[1].speed = speed;
        DiscardCache();
        return ERROR_OKAY;
    }
    auto segment = SegmentSpanning(ctx, t);
    if (segment == cache_.end())
        return ERROR_OP_FAILED;
    const unsigned int k = static_cast<unsigned int>(std::distance(cache_.cbegin(), segment));
    if (std::fabs(t - segment->first) <= kHalfFrame) {
        nodes_[k].speed = speed;
        DiscardCache();
        return ERROR_OKAY;
    }
    double sourceLocation = 0;
    SXMediaPlayerError::Type status =
        GetNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames, location, &sourceLocation);
    if (status != ERROR_OKAY)
        return status;
    AddNodeUnsynced(k);
    if ((status = SetNodeNormedPositionUnsynced(k + 1, sourceLocation)) != ERROR_OKAY)
        return status;
    nodes_[k + 1].speed = speed;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::RemoveNodeAtNormalizedSourceLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double s) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (SXMediaPlayerError::Type status = CacheWithLength({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    if (nodes_.size() == 1) {
        if (!Near(s, 0))
            return ERROR_INVALID_ARG;
        nodes_[0].speed = 1.0;
        DiscardCache();
        return ERROR_OKAY;
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (!Near(s, nodes_[i].normedPosition))
            continue;
        if (i == 0) {
            nodes_[0].speed = 1.0;
        } else {
            nodes_.erase(nodes_.begin() + static_cast<long>(i));
        }
        DiscardCache();
        return ERROR_OKAY;
    }
    return ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::RemoveNodeAtNormalizedRampedLocation(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    const double t = location * total_;
    if (nodes_.size() == 1) {
        if (std::fabs(t) > kHalfFrame)
            return ERROR_INVALID_ARG;
        nodes_[0].speed = 1.0;
        DiscardCache();
        return ERROR_OKAY;
    }
    auto segment = SegmentSpanning(ctx, t);
    if (segment == cache_.end())
        return ERROR_OP_FAILED;
    if (std::fabs(t - segment->first) > kHalfFrame)
        return ERROR_INVALID_ARG;
    const size_t k = static_cast<size_t>(std::distance(cache_.cbegin(), segment));
    if (k == 0) {
        nodes_[0].speed = 1.0;
    } else {
        nodes_.erase(nodes_.begin() + static_cast<long>(k));
    }
    DiscardCache();
    return ERROR_OKAY;
}

// --------------------------------------------------------------- navigation

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedSourceLocationOfNextSpeedNode(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double s, int direction, double* result) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (direction == 0 || !result)
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = CacheWithLength({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    if (nodes_.size() == 1) {
        *result = 0;
        return ERROR_OKAY;
    }
    const long o = NodeAtOrBefore(s);
    if (o < 0)
        return ERROR_OP_FAILED;
    const long last = static_cast<long>(nodes_.size()) - 1;
    long target;
    if (direction < 0) {
        if (Near(s, nodes_[static_cast<size_t>(o)].normedPosition)) {
            target = o == 0 ? last : o - 1;
        } else {
            target = o;
        }
    } else {
        target = o == last ? 0 : o + 1;
    }
    *result = nodes_[static_cast<size_t>(target)].normedPosition;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetNormalizedRampedLocationOfNextSpeedNode(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double location, int direction,
    double* result) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!result)
        return ERROR_INVALID_ARG;
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    if (nodes_.size() == 1) {
        *result = 0;
        return ERROR_OKAY;
    }
    const double t = location * total_;
    auto segment = SegmentSpanning(ctx, t);
    if (segment == cache_.end())
        return ERROR_OP_FAILED;
    if (direction <= 0) {
        if (std::fabs(t - segment->first) <= kHalfFrame) {
            segment = segment == cache_.begin() ? std::prev(cache_.end()) : std::prev(segment);
        }
    } else {
        segment = std::next(segment) == cache_.end() ? cache_.begin() : std::next(segment);
    }
    *result = total_ == 0 ? 0 : segment->first / total_;
    return ERROR_OKAY;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::NormalizedSourceLocationIsSpeedNode(unsigned rate, unsigned scale,
                                                                                        unsigned pr, unsigned ps,
                                                                                        double frames, double s) {
    Lock guard(mutex_);
    if (!valid_ || GenerateCache({rate, scale, pr, ps, frames}) != ERROR_OKAY)
        return false;
    for (const auto& node : nodes_) {
        if (Near(s, node.normedPosition))
            return true;
    }
    return false;
}

bool SXMediaPlayerNormalizedBidirectionalSpeedRamp::NormalizedRampedLocationIsSpeedNode(unsigned rate, unsigned scale,
                                                                                        unsigned pr, unsigned ps,
                                                                                        double frames,
                                                                                        double location) {
    Lock guard(mutex_);
    Context ctx{rate, scale, pr, ps, frames};
    if (!valid_ || GenerateCache(ctx) != ERROR_OKAY)
        return false;
    if (nodes_.size() == 1)
        return std::fabs(location) < kEpsilon;
    const double t = location * total_;
    auto segment = SegmentSpanning(ctx, t);
    return segment != cache_.end() && std::fabs(t - segment->first) <= kHalfFrame;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetExtentOfNormedSourceCoverage(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double in, double out, double* low,
    double* high) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!low || !high || in > out || in < 0 || in > 1 || out < 0 || out > 1)
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = CheckContext({rate, scale, pr, ps, frames}); status != ERROR_OKAY) {
        return status;
    }
    for (const auto& node : nodes_) {
        if (node.speed != nodes_[0].speed)
            return ERROR_INVALID_OP;
    }
    *low = in;
    *high = out;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetExtentOfNormedSourceCoverageBetweenNodes(
    unsigned /*rate*/, unsigned /*scale*/, unsigned /*pr*/, unsigned /*ps*/, double /*frames*/, unsigned int lowIndex,
    double highIndex, double* low, double* high) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(lowIndex, highIndex, low, high);
}

SXMediaPlayerError::Type
SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(
    unsigned int lowIndex, double highIndex, double* low, double* high) {
    if (!low || !high || !(lowIndex < highIndex) || !(highIndex < static_cast<double>(nodes_.size()))) {
        return ERROR_INVALID_ARG;
    }
    double smallest = 1, largest = 0;
    for (size_t i = lowIndex; static_cast<double>(i) <= highIndex; ++i) {
        smallest = std::min(smallest, nodes_[i].normedPosition);
        largest = std::max(largest, nodes_[i].normedPosition);
    }
    if (smallest == 1.0 || largest == 0.0)
        return ERROR_OP_FAILED;
    *low = smallest;
    *high = largest;
    return ERROR_OKAY;
}

// ----------------------------------------------------------- template windows

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetTemplateWindowNodeIndicies(int low,
                                                                                                      int high) {
    if (low >= high)
        return ERROR_INVALID_ARG;
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (high < 0 || static_cast<size_t>(high) >= nodes_.size())
        return ERROR_INVALID_ARG;
    lowWindowIndex_ = low;
    highWindowIndex_ = high;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetFallbackBoundingNodeIndicesUnsynced(
    int* low, int* high) const {
    if (!low || !high)
        return ERROR_INVALID_ARG;
    if (lowWindowIndex_ == -1 || highWindowIndex_ == -1)
        return ERROR_INVALID_RET_VAL;
    *low = lowWindowIndex_;
    *high = highWindowIndex_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetBoundingNodeIndices(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double windowLow, double windowHigh,
    bool insert, unsigned int* lowNode, unsigned int* highNode) {
    Lock guard(mutex_);
    return GetBoundingNodeIndicesUnsynced(rate, scale, pr, ps, frames, windowLow, windowHigh, insert, lowNode,
                                          highNode);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetBoundingNodeIndicesUnsynced(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double windowLow, double windowHigh,
    bool insert, unsigned int* lowNode, unsigned int* highNode) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!lowNode || !highNode || windowLow > windowHigh || windowLow < 0 || windowLow > 1 || windowHigh < 0 ||
        windowHigh > 1) {
        return ERROR_INVALID_ARG;
    }
    Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = CheckContext(ctx); status != ERROR_OKAY)
        return status;
    if (nodes_.empty())
        return ERROR_OP_FAILED;
    if (nodes_.size() == 1) {
        if (!insert)
            return ERROR_OP_FAILED;
        const bool forward = IsForward();
        AddNodeUnsynced(0);
        nodes_[1] = {forward ? 1.0 : 0.0, nodes_[0].speed};
    }
    if (SXMediaPlayerError::Type status = GenerateCache(ctx); status != ERROR_OKAY)
        return status;
    if (Near(total_, 0) || cache_.size() != nodes_.size())
        return ERROR_OP_FAILED;
    unsigned int* outputs[2] = {lowNode, highNode};
    const double bounds[2] = {windowLow, windowHigh};
    for (int b = 0; b < 2; ++b) {
        const double t = bounds[b] * total_;
        auto segment = SegmentSpanning(ctx, t);
        if (segment == cache_.end())
            return ERROR_OP_FAILED;
        const unsigned int k = static_cast<unsigned int>(std::distance(cache_.cbegin(), segment));
        if (std::fabs(segment->first - t) <= kHalfFrame) {
            *outputs[b] = k;
            continue;
        }
        if (!insert)
            return ERROR_OP_FAILED;
        double position = 0;
        SXMediaPlayerError::Type status =
            GetSourceFrameIndexRealUnsynced(rate, scale, pr, ps, frames, 0, 1, t, &position);
        if (status != ERROR_OKAY)
            return status;
        const double R = FrameRatio(rate, scale, pr, ps);
        const double speed =
            segment->second.speed + segment->second.speedSlope * ((t - segment->first) * R / multiplier_);
        AddNodeUnsynced(k);
        nodes_[k + 1] = {position / frames, speed};
        DiscardCache();
        if ((status = GenerateCache(ctx)) != ERROR_OKAY)
            return status;
        if (Near(total_, 0))
            return ERROR_OP_FAILED;
        *outputs[b] = k + 1;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::GetTrimmedRamp(unsigned rate, unsigned scale,
                                                                                       unsigned pr, unsigned ps,
                                                                                       double frames, double in,
                                                                                       double out, Ramp* target) {
    if (!target || out < 0 || out > 1 || in > 1 || in < 0 || in > out)
        return ERROR_INVALID_ARG;
    if (rate == 0 || scale == 0 || pr == 0 || ps == 0 || frames == 0)
        return ERROR_INVALID_ARG;
    if (target == this)
        return ERROR_INVALID_ARG;
    Ramp copy(*this);
    if (!copy.valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int low = 0, high = 0;
    SXMediaPlayerError::Type status =
        copy.GetBoundingNodeIndicesUnsynced(rate, scale, pr, ps, frames, in, out, true, &low, &high);
    if (status != ERROR_OKAY)
        return status;
    double smallest = 0, largest = 0;
    if (low == high) {
        smallest = largest = copy.nodes_[low].normedPosition;
    } else if ((status = copy.GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(
                    std::min(low, high), std::max(low, high), &smallest, &largest)) != ERROR_OKAY) {
        return status;
    }
    const double a = copy.nodes_[low].normedPosition, b = copy.nodes_[high].normedPosition;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (!Near(lo, smallest) || !Near(hi, largest))
        return ERROR_INVALID_OP;
    Lock guard(target->mutex_);
    target->nodes_.clear();
    target->multiplier_ = 1.0;
    target->lowWindowIndex_ = target->highWindowIndex_ = -1;
    target->DiscardCache();
    for (unsigned int i = low; i <= high; ++i) {
        double p = hi == lo ? 0 : (copy.nodes_[i].normedPosition - lo) / (hi - lo);
        p = SXMediaPlayerMath::SnapToWholeNumber(p, kEpsilon);
        if (Near(p, 0))
            p = 0;
        if (p > 0.999999999 && p < 1.000000001)
            p = 1;
        target->nodes_.push_back({p, copy.nodes_[i].speed});
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::AddHoldingNodes(
    Ramp* ramp, unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, unsigned int lowNode,
    unsigned int highNode, unsigned int* newLow, unsigned int* newHigh) {
    if (!ramp || !newLow || !newHigh || lowNode >= highNode || highNode >= ramp->nodes_.size()) {
        return ERROR_INVALID_ARG;
    }
    const Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = ramp->CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    double oneFrame = 0;
    if (SXMediaPlayerError::Type status = GetSourceDeltaReal(rate, scale, pr, ps, frames, 1, 1, &oneFrame);
        status != ERROR_OKAY) {
        return status;
    }
    auto& nodes = ramp->nodes_;
    const double m = ramp->multiplier_;
    // The source location two playback frames from a node, toward `sign`.
    auto twoFramesAway = [&](double position, double sign, double* result) {
        double ramped = 0;
        SXMediaPlayerError::Type status = ramp->GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(
            rate, scale, pr, ps, frames, position, &ramped);
        if (status != ERROR_OKAY)
            return status;
        const double step = 2 / ramp->total_;
        ramped = sign < 0 ? (ramped > step ? ramped - step : 0) : (ramped < 1 - step ? ramped + step : 1);
        return ramp->GetNormalizedSourceLocationUnsynced(rate, scale, pr, ps, frames, ramped, result);
    };
    // One playback frame at speed 1 and one at the mean of `s` and 1.
    auto nearBy = [&](double position, double s, double sign, double* result) {
        double meanFrame = 0;
        SXMediaPlayerError::Type status = GetSourceDeltaReal(rate, scale, pr, ps, frames, (s + 1) * 0.5, 1, &meanFrame);
        if (status != ERROR_OKAY)
            return status;
        if (s <= 1) {
            *result = position + sign * (oneFrame / frames + meanFrame / frames);
            return ERROR_OKAY;
        }
        return twoFramesAway(position, sign, result);
    };

    if (lowNode > 0 && nodes.size() >= 2) {
        const bool forward = ramp->IsForward();
        double p = 0;
        if (SXMediaPlayerError::Type status = nearBy(nodes[1].normedPosition, nodes[1].speed * m, forward ? -1 : 1, &p);
            status != ERROR_OKAY) {
            return status;
        }
        if (forward ? p > 0 : p < 1) {
            nodes.insert(nodes.begin() + 1, {p, 1.0});
            ++lowNode;
            ++highNode;
            ramp->DiscardCache();
        }
        if (SXMediaPlayerError::Type status = ramp->CacheWithLength(ctx); status != ERROR_OKAY)
            return status;
    }
    const auto& last = nodes.back();
    if (!Near(last.normedPosition, 0) && !Near(last.normedPosition, 1)) {
        const bool forward = nodes.size() == 1 ? Near(nodes[0].normedPosition, 0)
                                               : last.normedPosition > nodes[nodes.size() - 2].normedPosition;
        double p = 0;
        if (SXMediaPlayerError::Type status = nearBy(last.normedPosition, last.speed * m, forward ? 1 : -1, &p);
            status != ERROR_OKAY) {
            return status;
        }
        if (p > 0 && p < 1) {
            nodes.push_back({p, 1.0});
            ramp->DiscardCache();
        }
        if (SXMediaPlayerError::Type status = ramp->CacheWithLength(ctx); status != ERROR_OKAY)
            return status;
    }
    *newLow = lowNode;
    *newHigh = highNode;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::WindowNodes(const Context& ctx,
                                                                                    double windowLow, double windowHigh,
                                                                                    bool insert, unsigned int* low,
                                                                                    unsigned int* high) {
    if (GetBoundingNodeIndicesUnsynced(ctx.rate, ctx.scale, ctx.pr, ctx.ps, ctx.frames, windowLow, windowHigh, insert,
                                       low, high) == ERROR_OKAY) {
        return ERROR_OKAY;
    }
    int storedLow = -1, storedHigh = -1;
    if (SXMediaPlayerError::Type status = GetFallbackBoundingNodeIndicesUnsynced(&storedLow, &storedHigh);
        status != ERROR_OKAY) {
        return status;
    }
    // Stored indices come from files: they must name nodes, low first.
    if (storedLow < 0 || storedLow > storedHigh || static_cast<size_t>(storedHigh) >= nodes_.size())
        return ERROR_INVALID_RET_VAL;
    *low = static_cast<unsigned int>(storedLow);
    *high = static_cast<unsigned int>(storedHigh);
    return ERROR_OKAY;
}

template <typename Place>
SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::RebuildWindow(
    const Context& ctx, const Ramp& copy, unsigned int low, unsigned int high, double multiplier, Place place) {
    const double first = copy.nodes_[0].normedPosition;
    ResetUnsynced(first > 0.999999999 && first < 1.000000001);
    multiplier_ = multiplier;
    const bool forward = IsForward();
    unsigned int newLow = 0, newHigh = 0;
    for (unsigned int i = low; i <= high; ++i) {
        const double position = place(copy.nodes_[i].normedPosition);
        const double speed = copy.nodes_[i].speed;
        if (i == low && ((forward && Near(position, 0)) || (!forward && Near(position, 1)))) {
            nodes_[0].speed = speed;
            newLow = 0;
            continue;
        }
        nodes_.push_back({position, speed});
        if (i == low)
            newLow = static_cast<unsigned int>(nodes_.size() - 1);
        newHigh = static_cast<unsigned int>(nodes_.size() - 1);
    }
    DiscardCache();
    lowWindowIndex_ = highWindowIndex_ = -1;
    unsigned int heldLow = 0, heldHigh = 0;
    SXMediaPlayerError::Type status =
        AddHoldingNodes(this, ctx.rate, ctx.scale, ctx.pr, ctx.ps, ctx.frames, newLow, newHigh, &heldLow, &heldHigh);
    if (status != ERROR_OKAY)
        return status;
    lowWindowIndex_ = static_cast<int>(heldLow);
    highWindowIndex_ = static_cast<int>(heldHigh);
    return ERROR_OKAY;
}

template <typename Place>
SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ApplyWindow(const Context& ctx, bool rebuild,
                                                                                    unsigned int low, unsigned int high,
                                                                                    double multiplierFactor,
                                                                                    Place place, double* newLow,
                                                                                    double* newHigh) {
    if (rebuild) {
        const Ramp copy(*this, CopyWithoutLock());
        SXMediaPlayerError::Type status =
            RebuildWindow(ctx, copy, low, high, copy.multiplier_ * multiplierFactor, place);
        if (status != ERROR_OKAY)
            return status;
    } else {
        lowWindowIndex_ = static_cast<int>(low);
        highWindowIndex_ = static_cast<int>(high);
    }
    return ReportWindow(ctx, newLow, newHigh);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ReportWindow(const Context& ctx, double* newLow,
                                                                                     double* newHigh) {
    if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    if (lowWindowIndex_ < 0 || lowWindowIndex_ > highWindowIndex_ ||
        static_cast<size_t>(highWindowIndex_) >= cache_.size())
        return ERROR_OP_FAILED;
    *newLow = std::next(cache_.begin(), lowWindowIndex_)->first / total_;
    *newHigh = std::next(cache_.begin(), highWindowIndex_)->first / total_;
    return ERROR_OKAY;
}

namespace {

bool BadWindow(double low, double high) {
    return !(low <= high) || low < 0 || low > 1 || high < 0 || high > 1;
}

bool BadRates(unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames) {
    return rate == 0 || scale == 0 || pr == 0 || ps == 0 || frames == 0;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::TransposeWindow(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double windowLow, double windowHigh,
    double shift, WindowTranspositionType type, double* newLow, double* newHigh) {
    if (!newLow || !newHigh || BadWindow(windowLow, windowHigh) || BadRates(rate, scale, pr, ps, frames))
        return ERROR_INVALID_ARG;
    if (std::fabs(shift) <= kEpsilon) {
        *newLow = windowLow;
        *newHigh = windowHigh;
        return ERROR_OKAY;
    }
    Lock guard(mutex_);
    const Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    bool limited = false;
    if (nodes_.size() == 1 && cache_.empty()) {
        if (shift < -windowLow) {
            shift = -windowLow;
            limited = true;
        } else if (shift > 1 - windowHigh) {
            shift = 1 - windowHigh;
            limited = true;
        }
        *newLow = windowLow + shift;
        *newHigh = windowHigh + shift;
        return limited ? ERROR_ARG_CLIPPED : ERROR_OKAY;
    }
    if (cache_.size() != nodes_.size())
        return ERROR_OP_FAILED;
    unsigned int low = 0, high = 0;
    if (SXMediaPlayerError::Type status = WindowNodes(ctx, windowLow, windowHigh, false, &low, &high);
        status != ERROR_OKAY) {
        return status;
    }
    double smallest = nodes_[low].normedPosition, largest = smallest;
    if (low < high) {
        if (SXMediaPlayerError::Type status =
                GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(low, high, &smallest, &largest);
            status != ERROR_OKAY) {
            return status;
        }
    }
    const bool reversed = nodes_[0].normedPosition == 1.0;
    const double room = shift > 0 ? (reversed ? smallest : 1 - largest) : (reversed ? -(1 - largest) : -smallest);
    if ((shift > 0 && shift > room) || (shift < 0 && shift < room)) {
        shift = room;
        limited = true;
    }
    if (reversed)
        shift = -shift;
    if (type == 1 || type == 2)
        return ERROR_UNIMPLEMENTED;
    if (SXMediaPlayerError::Type status = ApplyWindow(
            ctx, type == WindowTranspositionTypeRebuild, low, high, 1.0, [&](double q) { return q + shift; }, newLow,
            newHigh);
        status != ERROR_OKAY) {
        return status;
    }
    return limited ? ERROR_ARG_CLIPPED : ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ScaleWindow(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double windowLow, double windowHigh,
    double factor, bool maintainDuration, WindowScaleType type, double* newLow, double* newHigh) {
    if (!newLow || !newHigh || BadWindow(windowLow, windowHigh) || BadRates(rate, scale, pr, ps, frames) ||
        !(factor > 0)) {
        return ERROR_INVALID_ARG;
    }
    Lock guard(mutex_);
    const Context ctx{rate, scale, pr, ps, frames};
    if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
        return status;
    double before = 0;
    if (SXMediaPlayerError::Type status =
            GetRampedDurationRealUnsynced(rate, scale, pr, ps, frames, windowLow, windowHigh, &before, false);
        status != ERROR_OKAY) {
        return status;
    }
    bool limited = false;
    if (nodes_.size() == 1 && cache_.empty()) {
        double high = windowLow + (windowHigh - windowLow) * factor;
        if (high > 1) {
            factor = (1 - windowLow) / (windowHigh - windowLow);
            high = 1;
            limited = true;
        }
        if (maintainDuration) {
            double after = 0;
            if (SXMediaPlayerError::Type status =
                    GetRampedDurationRealUnsynced(rate, scale, pr, ps, frames, windowLow, high, &after, false);
                status != ERROR_OKAY) {
                return status;
            }
            if (Near(after, before) && after == 1 && before == 1) {
                multiplier_ *= factor;
            } else if (after != before) {
                multiplier_ *= after / before;
            }
            DiscardCache();
            if (SXMediaPlayerError::Type status = CacheWithLength(ctx); status != ERROR_OKAY)
                return status;
        }
        *newLow = windowLow;
        *newHigh = high;
        return limited ? ERROR_ARG_CLIPPED : ERROR_OKAY;
    }
    if (cache_.size() != nodes_.size())
        return ERROR_OP_FAILED;
    // Refused before any node is inserted at the bounds.
    if (type == 1 || type == 2)
        return ERROR_UNIMPLEMENTED;
    unsigned int low = 0, high = 0;
    if (SXMediaPlayerError::Type status = WindowNodes(ctx, windowLow, windowHigh, !maintainDuration, &low, &high);
        status != ERROR_OKAY) {
        return status;
    }
    const double V = nodes_[low].normedPosition;
    double smallest = V, largest = V;
    if (low < high) {
        if (SXMediaPlayerError::Type status =
                GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(low, high, &smallest, &largest);
            status != ERROR_OKAY) {
            return status;
        }
    }
    for (double x : {smallest, largest}) {
        const double y = (x - V) * factor + V;
        if (y < 0 || y > 1) {
            factor = ((y < 0 ? 0 : 1) - V) / (x - V);
            limited = true;
        }
    }
    if (type == 1 || type == 2)
        return ERROR_UNIMPLEMENTED;
    if (SXMediaPlayerError::Type status = ApplyWindow(
            ctx, type == WindowScaleTypeRebuild, low, high, factor, [&](double q) { return (q - V) * factor + V; },
            newLow, newHigh);
        status != ERROR_OKAY) {
        return status;
    }
    if (maintainDuration) {
        double after = 0;
        if (SXMediaPlayerError::Type status =
                GetRampedDurationRealUnsynced(rate, scale, pr, ps, frames, *newLow, *newHigh, &after, true);
            status != ERROR_OKAY) {
            return status;
        }
        if (after != before && before > 0) {
            multiplier_ *= after / before;
            DiscardCache();
            if (SXMediaPlayerError::Type status = ReportWindow(ctx, newLow, newHigh); status != ERROR_OKAY)
                return status;
        }
    }
    return limited ? ERROR_ARG_CLIPPED : ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::SetSpeedMultiplierMaintainingWindowDuration(
    unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames, double windowLow, double windowHigh,
    double multiplier, WindowScaleType type, double* newLow, double* newHigh) {
    if (!(multiplier >= 0.005))
        return ERROR_INVALID_ARG;
    double current = 0;
    if (SXMediaPlayerError::Type status = GetSpeedMultiplier(&current); status != ERROR_OKAY)
        return status;
    SXMediaPlayerError::Type status = ScaleWindow(rate, scale, pr, ps, frames, windowLow, windowHigh,
                                                  multiplier / current, true, type, newLow, newHigh);
    if (status != ERROR_OKAY)
        return status;
    if ((status = GetSpeedMultiplier(&current)) != ERROR_OKAY)
        return status;
    return current != multiplier ? ERROR_ARG_ROUNDED : ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::TemplateCopy(
    Ramp* templateRamp, unsigned sourceRate, unsigned sourceScale, double frames, double windowLow, double windowHigh,
    unsigned templateSourceRate, unsigned templateSourceScale, double templateFrames, double templateLow,
    double templateHigh, unsigned pr, unsigned ps, double* newLow, double* newHigh) {
    if (!templateRamp || !newLow || !newHigh || BadWindow(windowLow, windowHigh) ||
        BadWindow(templateLow, templateHigh) || BadRates(sourceRate, sourceScale, pr, ps, frames) ||
        BadRates(templateSourceRate, templateSourceScale, pr, ps, templateFrames)) {
        return ERROR_INVALID_ARG;
    }
    if (templateRamp == this)
        return ERROR_INVALID_ARG;
    const double v =
        SXMediaPlayerMath::SnapToWholeNumber((static_cast<double>(sourceScale) / sourceRate) /
                                                 (static_cast<double>(templateSourceScale) / templateSourceRate),
                                             SXMediaPlayerMath::frameRateDeltaPrecision);
    std::scoped_lock both(mutex_, templateRamp->mutex_);  // one order for both, whoever copies whom
    if (!valid_ || !templateRamp->valid_)
        return ERROR_INVALID_OBJECT;
    Ramp copy(*templateRamp, CopyWithoutLock());
    copy.DiscardCache();
    DiscardCache();
    if (copy.nodes_.empty())
        return ERROR_OP_FAILED;
    const Context ctx{sourceRate, sourceScale, pr, ps, frames};
    const Context templateCtx{templateSourceRate, templateSourceScale, pr, ps, templateFrames};
    Ramp made;
    made.version_ = version_;
    if (copy.nodes_.size() > 1) {
        unsigned int low = 0, high = 0;
        if (SXMediaPlayerError::Type status =
                copy.GetBoundingNodeIndicesUnsynced(templateSourceRate, templateSourceScale, pr, ps, templateFrames,
                                                    templateLow, templateHigh, true, &low, &high);
            status != ERROR_OKAY) {
            return status;
        }
        const bool forward = copy.IsForward();
        made.nodes_.assign(1, {copy.nodes_[0].normedPosition, 1.0});
        unsigned int newLowNode = 0, newHighNode = 0;
        double position = 0;
        for (unsigned int i = low; i <= high; ++i) {
            const double speed = copy.nodes_[i].speed;
            if (i == low) {
                if (Near(windowLow, 0)) {
                    made.nodes_[0].speed = speed;
                    newLowNode = newHighNode = 0;
                    position = made.nodes_[0].normedPosition;
                    continue;
                }
                position = forward ? windowLow : 1 - windowLow;
            } else {
                position +=
                    (copy.nodes_[i].normedPosition - copy.nodes_[i - 1].normedPosition) * templateFrames / frames * v;
            }
            made.nodes_.push_back({position, speed});
            if (i == low)
                newLowNode = static_cast<unsigned int>(made.nodes_.size() - 1);
            newHighNode = static_cast<unsigned int>(made.nodes_.size() - 1);
        }
        // Back inside 0..1, node 0 unmoved; the window moves with the nodes.
        double excess = 0;
        for (size_t i = 1; i < made.nodes_.size(); ++i) {
            const double p = made.nodes_[i].normedPosition;
            excess = forward ? std::max(excess, p - 1) : std::min(excess, p);
        }
        if (excess != 0) {
            for (size_t i = 1; i < made.nodes_.size(); ++i)
                made.nodes_[i].normedPosition -= excess;
            windowLow -= std::fabs(excess);
            if (windowLow <= kEpsilon)
                return ERROR_OP_FAILED;
        }
        for (const auto& node : made.nodes_) {
            if (node.normedPosition < 0 || node.normedPosition > 1)
                return ERROR_OP_FAILED;
        }
        made.multiplier_ = copy.multiplier_;
        unsigned int heldLow = 0, heldHigh = 0;
        if (newLowNode < newHighNode) {
            if (SXMediaPlayerError::Type status = AddHoldingNodes(&made, sourceRate, sourceScale, pr, ps, frames,
                                                                  newLowNode, newHighNode, &heldLow, &heldHigh);
                status != ERROR_OKAY) {
                return status;
            }
        } else {
            heldLow = newLowNode;
            heldHigh = newHighNode;
        }
        made.lowWindowIndex_ = static_cast<int>(heldLow);
        made.highWindowIndex_ = static_cast<int>(heldHigh);
        if (SXMediaPlayerError::Type status = made.ReportWindow(ctx, newLow, newHigh); status != ERROR_OKAY)
            return status;
    } else {
        made.nodes_.assign(1, copy.nodes_[0]);
        made.multiplier_ = copy.multiplier_;
        if (SXMediaPlayerError::Type status = made.CacheWithLength(ctx); status != ERROR_OKAY)
            return status;
        if (SXMediaPlayerError::Type status = copy.CacheWithLength(templateCtx); status != ERROR_OKAY)
            return status;
        const double length = (templateHigh - templateLow) * copy.total_ / made.total_;
        if (length > 1)
            return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
        double low = windowLow, high = windowLow + length;
        if (high > 1) {
            low -= high - 1;
            high = 1;
        }
        if (low < 0)
            return ERROR_OP_FAILED;
        *newLow = low;
        *newHigh = high;
    }
    nodes_ = made.nodes_;
    multiplier_ = made.multiplier_;
    lowWindowIndex_ = made.lowWindowIndex_;
    highWindowIndex_ = made.highWindowIndex_;
    DiscardCache();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::ConvertNormalizedPositionsFromSourceToPlayback(
    Ramp* target, Ramp* source, unsigned rate, unsigned scale, unsigned pr, unsigned ps, double frames,
    unsigned int iterations) {
    if (!target || !source || BadRates(rate, scale, pr, ps, frames) || iterations == 0)
        return ERROR_INVALID_ARG;
    if (target != source)
        *target = *source;
    unsigned int count = 0;
    if (SXMediaPlayerError::Type status = source->GetNodeCount(&count); status != ERROR_OKAY)
        return status;
    std::vector<double> positions(count);
    for (unsigned int j = 0; j < count; ++j)
        source->GetNodeNormedPositionAndSpeed(j, &positions[j], nullptr);
    const double step = 1.0 / iterations;
    for (unsigned int n = 0; n < iterations; ++n) {
        for (unsigned int j = 1; j < count; ++j) {
            double position = 0, ramped = 0;
            target->GetNodeNormedPositionAndSpeed(j, &position, nullptr);
            if (target->GetNormalizedRampedLocationUsingNormalizedSourceLocation(rate, scale, pr, ps, frames, position,
                                                                                 &ramped) != ERROR_OKAY) {
                continue;
            }
            if (ramped > positions[j]) {
                target->SetNodeNormedPosition(j, position - step);
            } else if (ramped < positions[j]) {
                target->SetNodeNormedPosition(j, position + step);
            }
        }
    }
    return ERROR_OKAY;
}

// -------------------------------------------------------------- persistence

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Node::PropertyMap nodes;
    Node::PropertyMap props;
    auto cleanup = [&] {
        for (auto& [key, child] : nodes)
            delete child;
        for (auto& [key, child] : props)
            delete child;
    };
    auto add = [](Node::PropertyMap& map, const std::string& key, auto set) -> SXMediaPlayerError::Type {
        Node* child = Node::Create();
        if (!child)
            return ERROR_MEM_ALLOC;
        set(child);
        if (!map.emplace(key, child).second) {
            delete child;
            return ERROR_OP_FAILED;
        }
        return ERROR_OKAY;
    };
    SXMediaPlayerError::Type status = ERROR_OKAY;
    for (size_t n = 0; n < nodes_.size() && status == ERROR_OKAY; ++n) {
        const auto& rampNode = nodes_[n];
        status = add(nodes, IndexedKey(kPositionPrefix, n), [&](Node* c) { c->SetDouble(rampNode.normedPosition); });
        if (status == ERROR_OKAY) {
            status = add(nodes, IndexedKey(kSpeedPrefix, n), [&](Node* c) { c->SetDouble(rampNode.speed); });
        }
    }
    if (status == ERROR_OKAY) {
        status = add(props, kRampVector, [&](Node* c) {
            if (nodes.empty()) {
                c->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeProperties);
            } else {
                c->SetMap(nodes);
            }
        });
    }
    if (status == ERROR_OKAY)
        status = add(props, kSpeedMultiplier, [&](Node* c) { c->SetDouble(multiplier_); });
    if (status == ERROR_OKAY)
        status = add(props, kLowWindow, [&](Node* c) { c->SetInt32(lowWindowIndex_); });
    if (status == ERROR_OKAY)
        status = add(props, kHighWindow, [&](Node* c) { c->SetInt32(highWindowIndex_); });
    if (status != ERROR_OKAY) {
        cleanup();
        return status;
    }
    node->SetMap(props);
    node->SetSerializedClassName(kClassName);
    node->SetVersion(version_);
    return ERROR_OKAY;
}

namespace {

// The parts of a stored ramp, whichever form it has.
struct StoredRamp {
    std::vector<std::pair<Node*, Node*>> pairs;  // (position, speed) nodes
    Node* multiplier = nullptr;
    Node* low = nullptr;
    Node* high = nullptr;
};

template <typename Map, typename Key>
Node* Find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// Version 2: a property map; node n under "NormedPosition<n>" and "Speed<n>"
// (1 when one is missing).
SXMediaPlayerError::Type ReadNamedForm(Node* node, StoredRamp* stored) {
    Node::PropertyMap props;
    if (SXMediaPlayerError::Type status = node->GetMap(&props); status != ERROR_OKAY)
        return status;
    Node* vector = Find(props, std::string(kRampVector));
    Node::PropertyMap entries;
    if (!vector || vector->GetMap(&entries) != ERROR_OKAY || entries.size() % 2 != 0)
        return ERROR_OP_FAILED;
    for (size_t n = 0; n < entries.size() / 2; ++n) {
        Node* position = Find(entries, IndexedKey(kPositionPrefix, n));
        Node* speed = Find(entries, IndexedKey(kSpeedPrefix, n));
        if (!position || !speed)
            return ERROR_INVALID_OBJECT;
        stored->pairs.emplace_back(position, speed);
    }
    stored->multiplier = Find(props, std::string(kSpeedMultiplier));
    stored->low = Find(props, std::string(kLowWindow));
    stored->high = Find(props, std::string(kHighWindow));
    return ERROR_OKAY;
}

// Older versions: an index map; the nodes' entries in key order, in pairs.
SXMediaPlayerError::Type ReadNumberedForm(Node* node, StoredRamp* stored) {
    Node::IndexMap keys;
    if (SXMediaPlayerError::Type status = node->GetMap(&keys); status != ERROR_OKAY)
        return status;
    Node* vector = Find(keys, kOldRampVector);
    Node::IndexMap entries;
    if (!vector || vector->GetMap(&entries) != ERROR_OKAY || entries.size() % 2 != 0)
        return ERROR_OP_FAILED;
    for (auto it = entries.begin(); it != entries.end(); std::advance(it, 2)) {
        if (!it->second || !std::next(it)->second)
            return ERROR_OP_FAILED;
        stored->pairs.emplace_back(it->second, std::next(it)->second);
    }
    stored->multiplier = Find(keys, kOldMultiplier);
    stored->low = Find(keys, kOldLowWindow);
    stored->high = Find(keys, kOldHighWindow);
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerNormalizedBidirectionalSpeedRamp::Deserialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    Lock guard(mutex_);
    nodes_.clear();
    multiplier_ = 1.0;
    lowWindowIndex_ = highWindowIndex_ = -1;
    DiscardCache();
    if (node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;

    auto read = [&]() -> SXMediaPlayerError::Type {
        version_ = node->GetVersion();
        unsigned int version = version_;
        if (version < 2 && node->GetLowLevelRepresentationType() == Node::LowLevelRepresentationTypeProperties) {
            version = 2;
        }
        if (version > 2)
            return ERROR_OP_FAILED;
        // The parts of the stored ramp: version 2 names them, the older
        // versions number them (and keep the node pairs in key order).
        StoredRamp stored;
        SXMediaPlayerError::Type status = version == 2 ? ReadNamedForm(node, &stored) : ReadNumberedForm(node, &stored);
        if (status != ERROR_OKAY)
            return status;
        for (const auto& [position, speed] : stored.pairs) {
            SXMediaPlayerNormalizedBidirectionalSpeedRampNode rampNode{};
            if ((status = position->GetDouble(&rampNode.normedPosition)) != ERROR_OKAY)
                return status;
            if ((status = speed->GetDouble(&rampNode.speed)) != ERROR_OKAY)
                return status;
            nodes_.push_back(rampNode);
        }
        if (!stored.multiplier)
            return ERROR_OP_FAILED;
        if ((status = stored.multiplier->GetDouble(&multiplier_)) != ERROR_OKAY)
            return status;
        for (auto [child, index] :
             {std::pair{stored.low, &lowWindowIndex_}, std::pair{stored.high, &highWindowIndex_}}) {
            if (child && (status = child->GetInt32(index)) != ERROR_OKAY)
                return status;
        }
        // A stored speed or multiplier must be usable, and positions finite:
        // the cache divides by them and keys its map by the results.
        if (!UsableSpeed(multiplier_))
            return ERROR_OP_FAILED;
        for (const auto& rampNode : nodes_) {
            if (!UsableSpeed(rampNode.speed) || !std::isfinite(rampNode.normedPosition))
                return ERROR_OP_FAILED;
        }
        return ERROR_OKAY;
    };
    const SXMediaPlayerError::Type status = read();
    valid_ = status == ERROR_OKAY;
    return status;
}

void SXMediaPlayerNormalizedBidirectionalSpeedRamp::DebugOut() {
    Lock guard(mutex_);
    std::printf("************************************************\n");
    if (cacheBuilt_ && cache_.size() == nodes_.size()) {
        std::printf("Ramp Values: NormedPos, Speed, PlayBackFrame, PlayBackFramesToNextNode\n");
        size_t i = 0;
        for (const auto& [offset, segment] : cache_) {
            std::printf("%f  %f  %f  %f\n", nodes_[i].normedPosition, nodes_[i].speed, offset,
                        segment.playbackFramesToNextNode);
            ++i;
        }
    } else {
        std::printf("Ramp Values: NormedPos, Speed\n");
        for (const auto& node : nodes_)
            std::printf("%f  %f\n", node.normedPosition, node.speed);
    }
    std::printf("Speed Multiplier:%f\n", multiplier_);
    std::printf("Ramp Size:%d  RampCache Size:%d\n", static_cast<int>(nodes_.size()), static_cast<int>(cache_.size()));
}
