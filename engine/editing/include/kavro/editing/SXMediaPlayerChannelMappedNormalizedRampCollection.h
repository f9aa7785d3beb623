// Per-channel gain ramps of an audible playlist entry: one value ramp per
// channel number, each mapping the entry's normalized position (0..1) to a
// gain. The audible entry keeps one, the playlist copies it into every
// audible render node of a frame, and the audible renderer reads it for
// every sample it gains. A channel without a ramp has no gain of its own:
// readers keep their default (1.0).
//
// A value type (copy, assignment, equality). Threading: one recursive mutex
// per collection guards the channel map; each ramp also locks its own mutex
// inside its operations. Every operation that reads or changes nodes has a
// twin ending in Unsynced, which expects the caller to hold the collection's
// mutex (through Lock()). Assignment and equality lock the left collection
// first and the right one second: callers must not compare or assign the
// same two collections in opposite directions on two threads at once.
#pragma once

#include <map>
#include <mutex>

#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerChannelMappedNormalizedRampCollection : public SXMediaPlayerSerializable {
public:
    SXMediaPlayerChannelMappedNormalizedRampCollection() = default;
    // A copy of every ramp, taken under the source's mutex; the copy of a
    // collection that is not valid is itself not valid.
    SXMediaPlayerChannelMappedNormalizedRampCollection(const SXMediaPlayerChannelMappedNormalizedRampCollection& other);
    // Copies every ramp; does nothing for itself or when either side is not
    // valid.
    SXMediaPlayerChannelMappedNormalizedRampCollection& operator=(
        const SXMediaPlayerChannelMappedNormalizedRampCollection& other);
    // True when either side is not valid; otherwise the same channels with
    // equal ramps, in ascending channel order.
    bool operator==(const SXMediaPlayerChannelMappedNormalizedRampCollection& other) const;
    bool operator!=(const SXMediaPlayerChannelMappedNormalizedRampCollection& other) const { return !(*this == other); }
    ~SXMediaPlayerChannelMappedNormalizedRampCollection() override = default;

    // The ramps travel in the playlist document under its own keys; the
    // collection writes and reads nothing. Returns 0; 1 when not valid.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    void DebugOut() const {}

    bool IsValid() const { return valid_; }
    // Holds the collection's mutex for the Unsynced operations.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

    // Unless noted, every operation returns 1 when the collection is not
    // valid, 2 when the channel has no ramp, otherwise the ramp's own result
    // (see SXMediaPlayerNormalizedRamp).

    // Creates an empty ramp for a channel without one (5 when it cannot be
    // inserted), then adds the node to it.
    SXMediaPlayerError::Type AddNodeValue(int channel, double position, double value);
    SXMediaPlayerError::Type AddNodeValueUnsynced(int channel, double position, double value);
    // Changes node `index`'s value.
    SXMediaPlayerError::Type SetNodeValue(int channel, unsigned int index, double value);
    SXMediaPlayerError::Type SetNodeValueUnsynced(int channel, unsigned int index, double value);
    // Moves and changes node `index`, keeping the nodes ordered.
    SXMediaPlayerError::Type SetNodeValue(int channel, unsigned int index, double position, double value,
                                          bool allowAdjust);
    SXMediaPlayerError::Type SetNodeValueUnsynced(int channel, unsigned int index, double position, double value,
                                                  bool allowAdjust);
    // Node `index`'s position and value (each output optional).
    SXMediaPlayerError::Type GetNodeValue(int channel, unsigned int index, double* position, double* value);
    SXMediaPlayerError::Type GetNodeValueUnsynced(int channel, unsigned int index, double* position, double* value);
    SXMediaPlayerError::Type RemoveNode(int channel, unsigned int index);
    SXMediaPlayerError::Type RemoveNodeUnsynced(int channel, unsigned int index);
    // Erases the channel's whole ramp.
    SXMediaPlayerError::Type RemoveChannel(int channel);
    SXMediaPlayerError::Type RemoveChannelUnsynced(int channel);

    SXMediaPlayerError::Type GetNodeCount(int channel, unsigned int* count);
    // The channel's gain at a position: 2 also for a position outside 0..1
    // (value untouched), 5 for a ramp without nodes.
    SXMediaPlayerError::Type GetValue(int channel, double position, double* value);
    // Erases every channel. Returns 0; 1 when not valid.
    SXMediaPlayerError::Type Clear();

    // True when every node of every ramp lies strictly within 1 ± 1e-9, so
    // that gaining by the collection changes nothing. A collection without
    // channels is trivial.
    bool IsTrivial();

private:
    // Runs `op` on the channel's ramp; 1 when not valid, 2 without a ramp.
    template <typename Op>
    SXMediaPlayerError::Type WithRamp(int channel, Op op);

    mutable std::recursive_mutex mutex_;
    bool valid_ = true;
    std::map<int, SXMediaPlayerNormalizedRamp> ramps_;  // guarded by mutex_
};
