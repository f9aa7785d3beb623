// A value ramp over a clip's length: nodes of (normalized position 0..1,
// value), linear between nodes and the nearest node's value outside them.
// Used for opacity ramps, fade factors and per-channel gains.
//
// A value type (copy, assignment, equality). Threading: each ramp has its own
// non-recursive mutex, held by every public operation; assignment and
// comparison lock this ramp, then the other.
#pragma once

#include <map>
#include <mutex>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerNormalizedRamp : public SXMediaPlayerSerializable {
public:
    SXMediaPlayerNormalizedRamp() = default;
    SXMediaPlayerNormalizedRamp(const SXMediaPlayerNormalizedRamp& other);
    SXMediaPlayerNormalizedRamp& operator=(const SXMediaPlayerNormalizedRamp& other);
    // True when the nodes are equal in order (or either ramp is invalid).
    bool operator==(const SXMediaPlayerNormalizedRamp& other) const;
    ~SXMediaPlayerNormalizedRamp() override = default;

    // Returns 0; 2 for null; 6 or 5 when the tree cannot be built.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 0; 2 for null or a foreign class name; 5 for an unknown version
    // or a malformed form; 1 for a missing node key. Valid afterwards exactly
    // when 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    bool IsValid() const { return valid_; }

    // Each returns 1 when not valid. Returns 0; 2 for a position outside
    // 0..1 (a node already at the position gets the new value).
    SXMediaPlayerError::Type AddNodeValue(double position, double value);
    // Returns 0; 2 for an index that is not a node.
    SXMediaPlayerError::Type SetNodeValue(unsigned int index, double value);
    // Moves a node, keeping the order. Returns 0; 38 when the position had to
    // be adjusted (allowAdjust); 2 for a position outside 0..1, an index that
    // is not a node, or a move across a neighbour without allowAdjust.
    SXMediaPlayerError::Type SetNodeValue(unsigned int index, double position, double value, bool allowAdjust);
    // Returns 0; 2 for an index that is not a node. Outputs optional.
    SXMediaPlayerError::Type GetNodeValue(unsigned int index, double* position, double* value);
    SXMediaPlayerError::Type RemoveNode(unsigned int index);
    SXMediaPlayerError::Type GetNodeCount(unsigned int* count);
    // Returns 0; 2 for a position outside 0..1 or a null output; 5 without
    // nodes.
    SXMediaPlayerError::Type GetValue(double position, double* value);
    SXMediaPlayerError::Type GetValueUnsynced(double position, double* value) const;
    SXMediaPlayerError::Type Clear();
    void DebugOut();

private:
    SXMediaPlayerError::Type AddNodeValueUnsynced(double position, double value);

    mutable std::mutex mutex_;
    bool valid_ = true;
    std::map<double, double> nodes_;  // position to value; guarded by mutex_
};
