#include "kavro/editing/SXMediaPlayerChannelMappedNormalizedRampCollection.h"

#include <new>

using namespace SXMediaPlayerError;
using Guard = std::lock_guard<std::recursive_mutex>;
using Collection = SXMediaPlayerChannelMappedNormalizedRampCollection;

namespace {

// Gains inside this open band count as unity.
constexpr double kTrivialLow = 0.999999999;
constexpr double kTrivialHigh = 1.000000001;

}  // namespace

Collection::SXMediaPlayerChannelMappedNormalizedRampCollection(const Collection& other) {
    Guard guard(other.mutex_);
    valid_ = other.valid_;
    if (valid_)
        ramps_ = other.ramps_;
}

Collection& Collection::operator=(const Collection& other) {
    if (this == &other)
        return *this;
    Guard mine(mutex_);
    if (!valid_)
        return *this;
    Guard theirs(other.mutex_);
    if (other.valid_)
        ramps_ = other.ramps_;
    return *this;
}

bool Collection::operator==(const Collection& other) const {
    Guard mine(mutex_);
    Guard theirs(other.mutex_);
    if (!valid_ || !other.valid_)
        return true;
    if (ramps_.size() != other.ramps_.size())
        return false;
    for (auto a = ramps_.begin(), b = other.ramps_.begin(); a != ramps_.end(); ++a, ++b) {
        if (a->first != b->first || !(a->second == b->second))
            return false;
    }
    return true;
}

SXMediaPlayerError::Type Collection::Serialize(SXMediaPlayerSerializationObject*) {
    return valid_ ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Collection::Deserialize(SXMediaPlayerSerializationObject*) {
    return valid_ ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

template <typename Op>
SXMediaPlayerError::Type Collection::WithRamp(int channel, Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto it = ramps_.find(channel);
    if (it == ramps_.end())
        return ERROR_INVALID_ARG;
    return op(it->second);
}

SXMediaPlayerError::Type Collection::AddNodeValueUnsynced(int channel, double position, double value) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto it = ramps_.find(channel);
    if (it == ramps_.end()) {
        try {
            it = ramps_.emplace(channel, SXMediaPlayerNormalizedRamp()).first;
        } catch (const std::bad_alloc&) {
            return ERROR_OP_FAILED;
        }
    }
    return it->second.AddNodeValue(position, value);
}

SXMediaPlayerError::Type Collection::AddNodeValue(int channel, double position, double value) {
    Guard guard(mutex_);
    return AddNodeValueUnsynced(channel, position, value);
}

SXMediaPlayerError::Type Collection::SetNodeValueUnsynced(int channel, unsigned int index, double value) {
    return WithRamp(channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.SetNodeValue(index, value); });
}

SXMediaPlayerError::Type Collection::SetNodeValue(int channel, unsigned int index, double value) {
    Guard guard(mutex_);
    return SetNodeValueUnsynced(channel, index, value);
}

SXMediaPlayerError::Type Collection::SetNodeValueUnsynced(int channel, unsigned int index, double position,
                                                          double value, bool allowAdjust) {
    return WithRamp(
        channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.SetNodeValue(index, position, value, allowAdjust); });
}

SXMediaPlayerError::Type Collection::SetNodeValue(int channel, unsigned int index, double position, double value,
                                                  bool allowAdjust) {
    Guard guard(mutex_);
    return SetNodeValueUnsynced(channel, index, position, value, allowAdjust);
}

SXMediaPlayerError::Type Collection::GetNodeValueUnsynced(int channel, unsigned int index, double* position,
                                                          double* value) {
    return WithRamp(channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.GetNodeValue(index, position, value); });
}

SXMediaPlayerError::Type Collection::GetNodeValue(int channel, unsigned int index, double* position, double* value) {
    Guard guard(mutex_);
    return GetNodeValueUnsynced(channel, index, position, value);
}

SXMediaPlayerError::Type Collection::RemoveNodeUnsynced(int channel, unsigned int index) {
    return WithRamp(channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.RemoveNode(index); });
}

SXMediaPlayerError::Type Collection::RemoveNode(int channel, unsigned int index) {
    Guard guard(mutex_);
    return RemoveNodeUnsynced(channel, index);
}

SXMediaPlayerError::Type Collection::RemoveChannelUnsynced(int channel) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return ramps_.erase(channel) ? ERROR_OKAY : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type Collection::RemoveChannel(int channel) {
    Guard guard(mutex_);
    return RemoveChannelUnsynced(channel);
}

SXMediaPlayerError::Type Collection::GetNodeCount(int channel, unsigned int* count) {
    Guard guard(mutex_);
    return WithRamp(channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.GetNodeCount(count); });
}

SXMediaPlayerError::Type Collection::GetValue(int channel, double position, double* value) {
    Guard guard(mutex_);
    return WithRamp(channel, [&](SXMediaPlayerNormalizedRamp& r) { return r.GetValue(position, value); });
}

SXMediaPlayerError::Type Collection::Clear() {
    Guard guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    ramps_.clear();
    return ERROR_OKAY;
}

bool Collection::IsTrivial() {
    Guard guard(mutex_);
    for (auto& entry : ramps_) {
        SXMediaPlayerNormalizedRamp& ramp = entry.second;
        unsigned int count = 0;
        if (ramp.GetNodeCount(&count) != ERROR_OKAY)
            return true;
        for (unsigned int i = 0; i < count; ++i) {
            double v = 0;
            if (ramp.GetNodeValue(i, nullptr, &v) != ERROR_OKAY)
                return true;
            if (!(v > kTrivialLow && v < kTrivialHigh))
                return false;
        }
    }
    return true;
}
