/*
 * Stores a piecewise-linear curve as nodes sorted by position, with positions held to 0 through 1,
 * and evaluates, edits, saves and reloads it. Editing, lookup and saving lock mutex_ and refuse to
 * work while valid_ is false; the Unsynced helpers expect the caller to hold that lock already.
 * Callers address nodes by index, meaning rank in position order, so adding or removing a node
 * shifts the indexes after it. Serialize writes the nodes into a tree of named entries, and
 * Deserialize rebuilds them from that layout or an older numbered one, then sets valid_ from the
 * outcome.
 */
#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Lock = std::lock_guard<std::mutex>;
using Node = SXMediaPlayerSerializationObject;

namespace {

// Serialize stamps this name on the node and Deserialize demands an exact match, so changing it
// makes data already saved unreadable.
const char kClassName[] = "SXMediaPlayerNormalizedRamp";
const char kRampMap[] = "RampMap";
const char kKeyPrefix[] = "Key";
const char kValuePrefix[] = "Value";
// Deserialize compares against the literals 1 and 0, not this constant, so raising it also needs a
// new branch there.
constexpr unsigned int kVersion = 1;
constexpr unsigned long long kOldRampMap = 1025;
// Smallest gap SetNodeValue leaves beside a neighbour when it has to adjust a position and there
// is room for it.
constexpr double kStep = 0.001;

}  // namespace

// Only the source needs locking, since no other thread can reach an object still under
// construction.
SXMediaPlayerNormalizedRamp::SXMediaPlayerNormalizedRamp(const SXMediaPlayerNormalizedRamp& other) {
    Lock guard(other.mutex_);
    valid_ = other.valid_;
    nodes_ = other.nodes_;
}

SXMediaPlayerNormalizedRamp& SXMediaPlayerNormalizedRamp::operator=(const SXMediaPlayerNormalizedRamp& other) {
    if (this == &other)
        return *this;
    std::scoped_lock both(mutex_, other.mutex_);  // one order for both, whoever copies whom
    // Between two invalid ramps nothing is copied, so the target keeps its nodes. If just one is
    // valid, both the flag and the nodes are taken over.
    if (!valid_ && !other.valid_)
        return *this;
    valid_ = other.valid_;
    nodes_ = other.nodes_;
    return *this;
}

bool SXMediaPlayerNormalizedRamp::operator==(const SXMediaPlayerNormalizedRamp& other) const {
    if (this == &other)
        return true;
    std::scoped_lock both(mutex_, other.mutex_);  // one order for both, whoever copies whom
    if (!valid_ || !other.valid_)
        return true;
    return nodes_ == other.nodes_;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::AddNodeValueUnsynced(double position, double value) {
    // Written as a negated range test so that NaN fails too; a NaN key would break the ordering of
    // the map.
    if (!(position >= 0 && position <= 1))
        return ERROR_INVALID_ARG;
    // An existing node at exactly this position has its value overwritten, and the node count
    // stays the same.
    nodes_[position] = value;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::AddNodeValue(double position, double value) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return AddNodeValueUnsynced(position, value);
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::SetNodeValue(unsigned int index, double value) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    std::next(nodes_.begin(), index)->second = value;
    return ERROR_OKAY;
}

// Moves a node without letting it reach or pass its neighbours, so it keeps its index. With
// allowAdjust a colliding position is pulled back and ERROR_ARG_CLIPPED reports it, although the
// change was made; without it the call fails and the ramp is untouched.
SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::SetNodeValue(unsigned int index, double p, double value,
                                                                   bool allowAdjust) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(p >= 0 && p <= 1) || index >= nodes_.size())
        return ERROR_INVALID_ARG;
    const size_t count = nodes_.size();
    auto node = std::next(nodes_.begin(), index);
    const double c = node->first;
    bool adjusted = false;
    // Keeps p after `a` (the node before): a refusal, or a step past it.
    auto after = [&](double a) {
        if (p > a)
            return true;
        if (!allowAdjust)
            return false;
        // The result lies between the neighbour and the node's current position c. With a = 0.2
        // and c = 0.5, a request for 0.1 becomes 0.201; with c = 0.2004 a full step would
        // overshoot c, so the midpoint 0.2002 is used.
        p = c - a > kStep ? a + kStep : (a + c) * 0.5;
        adjusted = true;
        return true;
    };
    auto before = [&](double b) {
        if (p < b)
            return true;
        if (!allowAdjust)
            return false;
        p = b - c > kStep ? b - kStep : (b + c) * 0.5;
        adjusted = true;
        return true;
    };
    if (count >= 2) {
        if (index == 0) {
            if (!before(std::next(node)->first))
                return ERROR_INVALID_ARG;
        } else if (index < count - 1) {
            // At most one of the two checks adjusts p: once after() has moved it to below c, it is
            // also below the next node.
            if (!after(std::prev(node)->first) || !before(std::next(node)->first))
                return ERROR_INVALID_ARG;
        } else {
            if (!after(std::prev(node)->first))
                return ERROR_INVALID_ARG;
        }
    }
    // A map key can't be changed in place, so the node is erased and inserted again. This comes
    // after every check, so a refused call loses nothing.
    nodes_.erase(node);
    // The unsynced variant is required here, because mutex_ is already held and a std::mutex can't
    // be locked twice by one thread.
    SXMediaPlayerError::Type status = AddNodeValueUnsynced(p, value);
    if (status != ERROR_OKAY)
        return status;
    return adjusted ? ERROR_ARG_CLIPPED : ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::GetNodeValue(unsigned int index, double* position,
                                                                   double* value) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    auto node = std::next(nodes_.begin(), index);
    // Either output pointer may be null when the caller wants just the other value.
    if (position)
        *position = node->first;
    if (value)
        *value = node->second;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::RemoveNode(unsigned int index) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index >= nodes_.size())
        return ERROR_INVALID_ARG;
    nodes_.erase(std::next(nodes_.begin(), index));
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::GetNodeCount(unsigned int* count) {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    *count = static_cast<unsigned int>(nodes_.size());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::GetValue(double position, double* value) {
    Lock guard(mutex_);
    return GetValueUnsynced(position, value);
}

// Outside the first and last node the curve stays flat at the end value; between nodes it is
// linear. An empty ramp has no value to give and returns ERROR_OP_FAILED.
SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::GetValueUnsynced(double x, double* value) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(x >= 0 && x <= 1) || !value)
        return ERROR_INVALID_ARG;
    if (nodes_.empty())
        return ERROR_OP_FAILED;
    if (nodes_.size() == 1) {
        *value = nodes_.begin()->second;
        return ERROR_OKAY;
    }
    // Finds the first node at or after x. None means x is past the last node; the first node means
    // x is at or before it.
    auto upper = nodes_.lower_bound(x);
    if (upper == nodes_.end()) {
        *value = std::prev(nodes_.end())->second;
    } else if (upper->first == x || upper == nodes_.begin()) {
        *value = upper->second;
    } else {
        // Both neighbours exist here and their positions differ, so the divisor isn't zero. With
        // nodes (0.2, 10) and (0.6, 30), x = 0.3 gives 10 + 20 * 0.1 / 0.4 = 15.
        auto lower = std::prev(upper);
        *value = lower->second + (upper->second - lower->second) * (x - lower->first) / (upper->first - lower->first);
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::Clear() {
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // valid_ stays true, so nodes can be added again straight away.
    nodes_.clear();
    return ERROR_OKAY;
}

void SXMediaPlayerNormalizedRamp::DebugOut() {
    Lock guard(mutex_);
    std::printf("************************************************\n");
    std::printf("Ramp Map Values:\n");
    for (const auto& [position, value] : nodes_)
        std::printf("%f   %f\n", position, value);
}

// Builds the whole tree before touching the caller's node, so a failed allocation leaves that node
// as it was.
SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    Lock guard(mutex_);
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Node::PropertyMap entries;
    // Frees the children created so far; used on the error paths before entries is passed to
    // SetMap.
    auto cleanup = [&] {
        for (auto& [key, child] : entries)
            delete child;
    };
    unsigned long long n = 0;
    for (const auto& [position, value] : nodes_) {
        // Two entries per node, sharing one number: the first node becomes Key0 and Value0, the
        // second Key1 and Value1.
        for (auto [prefix, number] : {std::pair{kKeyPrefix, position}, std::pair{kValuePrefix, value}}) {
            Node* child = Node::Create();
            if (!child) {
                cleanup();
                return ERROR_MEM_ALLOC;
            }
            child->SetDouble(number);
            if (!entries.emplace(prefix + std::to_string(n), child).second) {
                // A child that wasn't inserted is not in entries, so cleanup() would miss it.
                delete child;
                cleanup();
                return ERROR_OP_FAILED;
            }
        }
        ++n;
    }
    Node* map = Node::Create();
    if (!map) {
        cleanup();
        return ERROR_MEM_ALLOC;
    }
    map->SetMap(entries);
    Node::PropertyMap props{{kRampMap, map}};
    node->SetMap(props);
    node->SetSerializedClassName(kClassName);
    node->SetVersion(kVersion);
    return ERROR_OKAY;
}

namespace {

// Returns null for a missing key as well as for a stored null pointer, so callers need one test
// for both.
template <typename Map, typename Key>
Node* Find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

SXMediaPlayerError::Type NamedPairs(Node* node, std::vector<std::pair<Node*, Node*>>* pairs) {
    Node::PropertyMap props;
    if (SXMediaPlayerError::Type status = node->GetMap(&props); status != ERROR_OKAY)
        return status;
    Node* map = Find(props, std::string(kRampMap));
    Node::PropertyMap entries;
    if (!map || map->GetMap(&entries) != ERROR_OKAY || entries.size() % 2 != 0)
        return ERROR_OP_FAILED;
    // Looking names up by number avoids relying on map order, since as text "Key10" sorts before
    // "Key2". Four entries must be exactly Key0, Value0, Key1 and Value1; a gap or a stray name
    // makes some lookup fail.
    for (size_t n = 0; n < entries.size() / 2; ++n) {
        Node* key = Find(entries, kKeyPrefix + std::to_string(n));
        Node* value = Find(entries, kValuePrefix + std::to_string(n));
        if (!key || !value)
            return ERROR_INVALID_OBJECT;
        pairs->emplace_back(key, value);
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type NumberedPairs(Node* node, std::vector<std::pair<Node*, Node*>>* pairs) {
    Node::IndexMap keys;
    if (SXMediaPlayerError::Type status = node->GetMap(&keys); status != ERROR_OKAY)
        return status;
    Node* map = Find(keys, kOldRampMap);
    Node::IndexMap entries;
    if (!map || map->GetMap(&entries) != ERROR_OKAY || entries.size() % 2 != 0)
        return ERROR_OP_FAILED;
    // Only the order of the entries counts, not their numbers: keys 3, 4, 9, 10 give the pairs (3,
    // 4) and (9, 10). The even count checked above keeps the step of two from running past the
    // end.
    for (auto it = entries.begin(); it != entries.end(); std::advance(it, 2)) {
        if (!it->second || !std::next(it)->second)
            return ERROR_OP_FAILED;
        pairs->emplace_back(it->second, std::next(it)->second);
    }
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerNormalizedRamp::Deserialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    Lock guard(mutex_);
    // The old nodes are dropped before the class name is checked, so a mismatch leaves the ramp
    // empty with valid_ unchanged.
    nodes_.clear();
    if (node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    auto read = [&]() -> SXMediaPlayerError::Type {
        // (position, value) node pairs: version 1 names them "Key<n>" and
        // "Value<n>", version 0 keeps them in key order.
        std::vector<std::pair<Node*, Node*>> pairs;
        // This starting value is what any version other than 0 or 1 returns.
        SXMediaPlayerError::Type status = ERROR_OP_FAILED;
        if (node->GetVersion() == 1)
            status = NamedPairs(node, &pairs);
        if (node->GetVersion() == 0)
            status = NumberedPairs(node, &pairs);
        if (status != ERROR_OKAY)
            return status;
        for (const auto& [key, value] : pairs) {
            double p = 0, v = 0;
            if ((status = key->GetDouble(&p)) != ERROR_OKAY)
                return status;
            if ((status = value->GetDouble(&v)) != ERROR_OKAY)
                return status;
            // Positions are range-checked again on load, and a repeated position keeps the later
            // value.
            if ((status = AddNodeValueUnsynced(p, v)) != ERROR_OKAY)
                return status;
        }
        return ERROR_OKAY;
    };
    const SXMediaPlayerError::Type status = read();
    // A failure partway can leave some nodes loaded, but the cleared flag makes the other
    // operations refuse them until a later Deserialize succeeds or a valid ramp is assigned.
    valid_ = status == ERROR_OKAY;
    return status;
}
