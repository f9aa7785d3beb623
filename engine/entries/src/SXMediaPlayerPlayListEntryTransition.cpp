/*
 * Holds the transitions between a front and a back playlist entry, audible and visual, together
 * with their saved form. The shared base keeps the duration, two older normalized positions and
 * valid_, and each kind adds its gain or opacity curve. Saving nests a base node inside a kind
 * node through SerializeKind, and DeserializeKind unwraps them again. A reader returns ERROR_OKAY
 * for a node with the right class name even when its content is unusable and records that in
 * valid_, which the getters, setters and curves test first. A transition read from base version 0
 * needs ConvertRev0toRev1 before its duration means anything.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"

#include <cstring>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerSerializationObject;
using Transition = SXMediaPlayerPlayListEntryTransition;
using Audible = SXMediaPlayerPlayListEntryTransitionAudible;
using Visual = SXMediaPlayerPlayListEntryTransitionVisual;

namespace {

// These class names are written into saved nodes and compared on reading, so changing one makes
// nodes saved earlier unreadable for that class. They also choose the class in Create and the
// reader in SelectiveDeserialize.
const char kBaseTag[] = "SXMediaPlayerPlayListEntryTransition";
const char kAudibleDissolveTag[] = "SXMediaPlayerPlayListEntryTransitionAudibleDissolve";
const char kAudibleOverlapTag[] = "SXMediaPlayerPlayListEntryTransitionAudibleOverlap";
const char kAudibleJLSplitTag[] = "SXMediaPlayerPlayListEntryTransitionAudibleJLSplit";
const char kVisualDissolveTag[] = "SXMediaPlayerPlayListEntryTransitionVisualDissolve";

// The base level's keys in the order of its key table; the older index-map
// versions number them 1025 upward.
const char* const kBaseKeys[] = {"FrontEntryNormalizedTransitionStart", "BackEntryNormalizedTransitionEnd",
                                 "DurationSeconds"};
// Numbering restarts at each class level, since each level is a node with its own map: 1025 is the
// front start in the base node and the split point in a JLSplit node.
constexpr unsigned long long kFirstOwnKey = 1025;
// The versions written on saving. The base reader takes 2 with named keys and 0 or 1 with numbered
// ones, the kind reader takes 1 with named keys and 0 with numbered ones, and a higher version
// leaves the transition invalid.
constexpr unsigned int kBaseVersion = 2;
constexpr unsigned int kKindVersion = 1;
const char kSplitPointKey[] = "NormalizedSplitPoint";

// A child of either map kind, by name (property map) or number (index map).
Node* Child(const Node::PropertyMap& props, const Node::IndexMap& keys, bool byName, const char* name,
            unsigned long long number) {
    if (byName) {
        auto it = props.find(name);
        return it == props.end() ? nullptr : it->second;
    }
    auto it = keys.find(number);
    return it == keys.end() ? nullptr : it->second;
}

// A missing child counts as a failure just like a failing GetDouble, so callers can chain reads
// with && and treat each key as required.
bool ReadDouble(Node* child, double* value) {
    return child && child->GetDouble(value) == ERROR_OKAY;
}

// Makes a node filled by `fill`; null when it cannot be made.
template <typename Fill>
std::unique_ptr<Node> MakeNode(Fill fill, SXMediaPlayerError::Type* status) {
    std::unique_ptr<Node> child(Node::Create());
    if (!child) {
        *status = ERROR_MEM_ALLOC;
        return nullptr;
    }
    *status = fill(child.get());
    // The node comes back even when fill failed, with the failure in *status; a null return means
    // only that creation failed.
    return child;
}

}  // namespace

Transition::~SXMediaPlayerPlayListEntryTransition() = default;

// Copies just the timing fields; valid_ and the split point of a JLSplit stay as they are in the
// destination.
void Transition::CopyBaseParameters(const Transition& other) {
    frontEntryStart_ = other.frontEntryStart_;
    backEntryEnd_ = other.backEntryEnd_;
    duration_ = other.duration_;
}

// The base has no control points, so these five operations refuse without looking at their
// arguments. JLSplit overrides the position setter, the getter and the reset for its single split
// point.
SXMediaPlayerError::Type Transition::CreateNormalizedControlPoint(double) {
    return valid_ ? ERROR_INVALID_OP : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Transition::DeleteNormalizedControlPoint(unsigned int) {
    return valid_ ? ERROR_INVALID_OP : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Transition::SetControlPointNormalizedPosition(unsigned int, double) {
    return valid_ ? ERROR_INVALID_OP : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Transition::GetControlPointNormalizedPosition(unsigned int, double*) {
    return valid_ ? ERROR_INVALID_OP : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Transition::ResetControlPointsToDefault(unsigned int, unsigned int) {
    return valid_ ? ERROR_INVALID_OP : ERROR_INVALID_OBJECT;
}

// Derives the duration from version 0 data: a front start of 0.9 in a 10 second entry gives (1 -
// 0.9) * 10 * 2 = 2 seconds. Call it once per version 0 transition, because it overwrites the
// start it computes from.
SXMediaPlayerError::Type Transition::ConvertRev0toRev1(double frontEntrySeconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The negated comparison refuses NaN along with zero and negative lengths.
    if (!(frontEntrySeconds > 0))
        return ERROR_INVALID_ARG;
    duration_ = (1 - frontEntryStart_) * frontEntrySeconds * 2;
    // -1 marks both positions as unused, the same state Deserialize leaves for versions 1 and 2.
    frontEntryStart_ = backEntryEnd_ = -1;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Transition::SetDurationSeconds(double seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(seconds > 0))
        return ERROR_INVALID_ARG;
    duration_ = seconds;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Transition::GetDurationSeconds(double* seconds) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!seconds)
        return ERROR_INVALID_ARG;
    *seconds = duration_;
    return ERROR_OKAY;
}

// Writes only the duration and not the two normalized positions, so a version 0 transition must be
// converted before it is saved.
SXMediaPlayerError::Type Transition::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = ERROR_OKAY;
    std::unique_ptr<Node> duration = MakeNode([&](Node* c) { return c->SetDouble(duration_); }, &status);
    if (!duration)
        return status;
    // release() gives up the child, so the raw pointer in the map is now the only one and nothing
    // in this function frees it.
    Node::PropertyMap props{{kBaseKeys[2], duration.release()}};
    node->SetMap(props);
    node->SetSerializedClassName(kBaseTag);
    node->SetVersion(kBaseVersion);
    return ERROR_OKAY;
}

// A null node or a foreign class name is refused with the transition untouched. Otherwise valid_
// is set afresh, so a bad read can make a valid transition invalid and a good one can restore it.
SXMediaPlayerError::Type Transition::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kBaseTag)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    Node::PropertyMap props;
    Node::IndexMap keys;
    bool ok = false;
    if (version == 2) {
        ok = node->GetMap(&props) == ERROR_OKAY;
    } else if (version == 1 || version == 0) {
        ok = node->GetMap(&keys) == ERROR_OKAY;
    }
    // Versions 1 and 2 store the duration, by the number 1027 or by name. Setting the positions to
    // -1 first keeps those of an earlier read from surviving.
    if (ok && version >= 1) {
        frontEntryStart_ = backEntryEnd_ = -1;
        ok = ReadDouble(Child(props, keys, version == 2, kBaseKeys[2], kFirstOwnKey + 2), &duration_);
    } else if (ok) {
        // Version 0 stores the positions instead, under 1025 and 1026. The duration stays 0 until
        // ConvertRev0toRev1 computes it from the length of the front entry.
        duration_ = 0;
        ok = ReadDouble(Child(props, keys, false, kBaseKeys[0], kFirstOwnKey), &frontEntryStart_) &&
             ReadDouble(Child(props, keys, false, kBaseKeys[1], kFirstOwnKey + 1), &backEntryEnd_);
    }
    valid_ = ok;
    return ERROR_OKAY;
}

// Builds the node of a concrete kind: the base level goes into a child node, own adds the keys of
// the kind to the map, and only a complete map reaches the node.
template <typename Own>
SXMediaPlayerError::Type Transition::SerializeKind(Node* node, const char* tag, Own own) {
    if (!node)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = ERROR_OKAY;
    // The class-qualified call bypasses virtual dispatch; going through the Serialize of the kind
    // would come straight back to SerializeKind.
    std::unique_ptr<Node> base = MakeNode([&](Node* c) { return Transition::Serialize(c); }, &status);
    if (!base)
        return status;
    if (status != ERROR_OKAY) {
        node->Clear();
        return status;
    }
    Node::PropertyMap props{{SerializationKeyStrings[SerializationKeyBaseClass], base.release()}};
    status = own(props);
    if (status != ERROR_OKAY) {
        // The map holds raw pointers, so after a failing own its children are freed here, the base
        // node among them. For that reason own must not leave a node in the map that it frees
        // itself.
        for (auto& [key, child] : props)
            delete child;
        node->Clear();
        return status;
    }
    node->SetMap(props);
    node->SetSerializedClassName(tag);
    node->SetVersion(kKindVersion);
    return ERROR_OKAY;
}

// Mirror of SerializeKind. The base child must be present, carry the base class name and read as
// valid before own gets to run.
template <typename Own>
SXMediaPlayerError::Type Transition::DeserializeKind(Node* node, const char* tag, Own own) {
    if (!node || node->GetSerializedClassName() != tag)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    Node::PropertyMap props;
    Node::IndexMap keys;
    bool ok = false;
    if (version == 1) {
        ok = node->GetMap(&props) == ERROR_OKAY;
    } else if (version == 0) {
        ok = node->GetMap(&keys) == ERROR_OKAY;
    }
    // Lets own ask for a key by name and number at once and leaves the choice of map to the
    // version.
    auto child = [&](const char* name, unsigned long long number) {
        return Child(props, keys, version == 1, name, number);
    };
    Node* base = ok ? child(SerializationKeyStrings[SerializationKeyBaseClass], SerializationKeyBaseClass) : nullptr;
    if (base && base->GetSerializedClassName() == kBaseTag) {
        // Both tests are needed, because the base reader returns ERROR_OKAY for bad content too
        // and tells of it through valid_.
        ok = Transition::Deserialize(base) == ERROR_OKAY && valid_;
    } else {
        ok = false;
    }
    if (ok)
        ok = own(child);
    // Replaces the true that the base reader may have set, so a kind whose own keys are missing
    // ends up invalid.
    valid_ = ok;
    return ERROR_OKAY;
}

// ------------------------------------------------------------------ audible

SXMediaPlayerError::Type Audible::CopyParameters(Audible* other) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!other)
        return ERROR_INVALID_ARG;
    // Only the shared timing is taken over, which lets the two transitions be of different kinds.
    CopyBaseParameters(*other);
    return ERROR_OKAY;
}

// Shared guard of the GetGains versions. The range test is negated, so NaN is refused like a value
// outside 0 to 1, while both ends are allowed.
SXMediaPlayerError::Type Audible::CheckGainArguments(double p, double* front, double* back) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!front || !back || !(p >= 0 && p <= 1))
        return ERROR_INVALID_ARG;
    return ERROR_OKAY;
}

// The casts rely on GetType matching the concrete class, as static_cast checks nothing at run
// time. The caller owns the copy.
Audible* Audible::Copy(Audible* transition) {
    if (!transition)
        return nullptr;
    switch (transition->GetType()) {
        case TransitionTypeDissolve:
            return new SXMediaPlayerPlayListEntryTransitionAudibleDissolve(
                *static_cast<SXMediaPlayerPlayListEntryTransitionAudibleDissolve*>(transition));
        case TransitionTypeJLSplit:
            return new SXMediaPlayerPlayListEntryTransitionAudibleJLSplit(
                *static_cast<SXMediaPlayerPlayListEntryTransitionAudibleJLSplit*>(transition));
        case TransitionTypeOverlap:
            return new SXMediaPlayerPlayListEntryTransitionAudibleOverlap(
                *static_cast<SXMediaPlayerPlayListEntryTransitionAudibleOverlap*>(transition));
        default:
            return nullptr;
    }
}

// Since a reader reports bad content through valid_ and not through its status, the returned
// object, which the caller owns, can be invalid and has to be checked.
Audible* Audible::Create(Node* node) {
    if (!node)
        return nullptr;
    const std::string tag = node->GetSerializedClassName();
    std::unique_ptr<Audible> made;
    if (tag == kAudibleDissolveTag) {
        made.reset(new SXMediaPlayerPlayListEntryTransitionAudibleDissolve);
    } else if (tag == kAudibleJLSplitTag) {
        made.reset(new SXMediaPlayerPlayListEntryTransitionAudibleJLSplit);
    } else if (tag == kAudibleOverlapTag) {
        made.reset(new SXMediaPlayerPlayListEntryTransitionAudibleOverlap);
    } else {
        return nullptr;
    }
    if (made->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return made.release();
}

// Reads a node at the level its class name gives. A base node refreshes only the shared fields and
// valid_, while a kind node needs a transition of that class. The qualified calls fix the level; a
// virtual call would run the reader of the object's own class, which rejects a base node.
SXMediaPlayerError::Type Audible::SelectiveDeserialize(Audible* transition, Node* node) {
    if (!transition || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == kBaseTag)
        return transition->Transition::Deserialize(node);
    if (tag == kAudibleDissolveTag) {
        auto* kind = dynamic_cast<SXMediaPlayerPlayListEntryTransitionAudibleDissolve*>(transition);
        return kind ? kind->SXMediaPlayerPlayListEntryTransitionAudibleDissolve::Deserialize(node) : ERROR_OP_FAILED;
    }
    if (tag == kAudibleJLSplitTag) {
        auto* kind = dynamic_cast<SXMediaPlayerPlayListEntryTransitionAudibleJLSplit*>(transition);
        return kind ? kind->SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::Deserialize(node) : ERROR_OP_FAILED;
    }
    if (tag == kAudibleOverlapTag) {
        auto* kind = dynamic_cast<SXMediaPlayerPlayListEntryTransitionAudibleOverlap*>(transition);
        return kind ? kind->SXMediaPlayerPlayListEntryTransitionAudibleOverlap::Deserialize(node) : ERROR_OP_FAILED;
    }
    return ERROR_INVALID_ARG;
}

namespace {
// A kind without keys of its own.
auto NoOwnKeysWritten = [](Node::PropertyMap&) { return ERROR_OKAY; };
// Always true, so the validity of such a kind rests on the base level alone.
auto NoOwnKeysRead = [](auto&&) { return true; };
}  // namespace

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleDissolve::Serialize(Node* node) {
    return SerializeKind(node, kAudibleDissolveTag, NoOwnKeysWritten);
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleDissolve::Deserialize(Node* node) {
    return DeserializeKind(node, kAudibleDissolveTag, NoOwnKeysRead);
}

// Linear crossfade whose gains add up to 1: p = 0.25 gives 0.75 for the front and 0.25 for the
// back.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleDissolve::GetGains(double p, double* front,
                                                                                       double* back) {
    if (SXMediaPlayerError::Type status = CheckGainArguments(p, front, back); status != ERROR_OKAY)
        return status;
    *front = 1 - p;
    *back = p;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleOverlap::Serialize(Node* node) {
    return SerializeKind(node, kAudibleOverlapTag, NoOwnKeysWritten);
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleOverlap::Deserialize(Node* node) {
    return DeserializeKind(node, kAudibleOverlapTag, NoOwnKeysRead);
}

// Both sides keep full gain over the whole range; p is still checked although the result does not
// depend on it.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleOverlap::GetGains(double p, double* front,
                                                                                      double* back) {
    if (SXMediaPlayerError::Type status = CheckGainArguments(p, front, back); status != ERROR_OKAY)
        return status;
    *front = 1;
    *back = 1;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::Serialize(Node* node) {
    return SerializeKind(node, kAudibleJLSplitTag, [&](Node::PropertyMap& props) {
        SXMediaPlayerError::Type status = ERROR_OKAY;
        std::unique_ptr<Node> split = MakeNode([&](Node* c) { return c->SetDouble(splitPoint_); }, &status);
        if (!split)
            return status;
        // split still owns the node during emplace. If the key is already taken, nothing is
        // inserted and split frees the node; only after success is it given up to the map.
        if (!props.emplace(kSplitPointKey, split.get()).second)
            return ERROR_OP_FAILED;
        split.release();
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::Deserialize(Node* node) {
    return DeserializeKind(node, kAudibleJLSplitTag,
                           [&](auto child) { return ReadDouble(child(kSplitPointKey, kFirstOwnKey), &splitPoint_); });
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::GetGains(double p, double* front,
                                                                                      double* back) {
    if (SXMediaPlayerError::Type status = CheckGainArguments(p, front, back); status != ERROR_OKAY)
        return status;
    // Hard cut at the split point, which itself belongs to the front: with a split of 0.5, p = 0.5
    // gives 1 and 0, and p = 0.51 gives 0 and 1.
    const bool frontSide = p <= splitPoint_;
    *front = frontSide ? 1 : 0;
    *back = frontSide ? 0 : 1;
    return ERROR_OKAY;
}

// The split point is the single control point, so 0 is the only index accepted.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::SetControlPointNormalizedPosition(
    unsigned int index, double position) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index != 0 || !(position >= 0 && position <= 1))
        return ERROR_INVALID_ARG;
    splitPoint_ = position;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::GetControlPointNormalizedPosition(
    unsigned int index, double* position) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (index != 0 || !position)
        return ERROR_INVALID_ARG;
    *position = splitPoint_;
    return ERROR_OKAY;
}

// Sets the split to the share of the front part in the whole, counted in frames. A front of 100
// frames starting at 0.8 and a back of 50 frames ending at 0.2 give a = 100, c = 10, d = 30 and a
// split of 20 / 30, about 0.67.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionAudibleJLSplit::ResetControlPointsToDefault(
    unsigned int frontFrames, unsigned int backFrames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (frontFrames == 0 || backFrames == 0)
        return ERROR_INVALID_ARG;
    const double a = frontFrames;
    const double c = backFrames * backEntryEnd_;
    const double d = a - frontEntryStart_ * a + c;
    // d can be 0, for example with a start of 1 and an end of 0, and the split then becomes 0
    // instead of the result of a division by zero.
    splitPoint_ = d != 0 ? (d - c) / d : 0;
    return ERROR_OKAY;
}

// ------------------------------------------------------------------- visual

SXMediaPlayerError::Type Visual::CopyParameters(Visual* other) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!other)
        return ERROR_INVALID_ARG;
    CopyBaseParameters(*other);
    return ERROR_OKAY;
}

// Dissolve is the only visual kind handled here, so one type test replaces the switch of the
// audible side, and it is what permits the cast.
Visual* Visual::Copy(Visual* transition) {
    if (!transition || transition->GetType() != TransitionTypeDissolve)
        return nullptr;
    return new SXMediaPlayerPlayListEntryTransitionVisualDissolve(
        *static_cast<SXMediaPlayerPlayListEntryTransitionVisualDissolve*>(transition));
}

Visual* Visual::Create(Node* node) {
    if (!node || node->GetSerializedClassName() != kVisualDissolveTag)
        return nullptr;
    std::unique_ptr<Visual> made(new SXMediaPlayerPlayListEntryTransitionVisualDissolve);
    if (made->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return made.release();
}

SXMediaPlayerError::Type Visual::SelectiveDeserialize(Visual* transition, Node* node) {
    if (!transition || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == kBaseTag)
        return transition->Transition::Deserialize(node);
    if (tag == kVisualDissolveTag) {
        auto* kind = dynamic_cast<SXMediaPlayerPlayListEntryTransitionVisualDissolve*>(transition);
        return kind ? kind->SXMediaPlayerPlayListEntryTransitionVisualDissolve::Deserialize(node) : ERROR_OP_FAILED;
    }
    return ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionVisualDissolve::Serialize(Node* node) {
    return SerializeKind(node, kVisualDissolveTag, NoOwnKeysWritten);
}

SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionVisualDissolve::Deserialize(Node* node) {
    return DeserializeKind(node, kVisualDissolveTag, NoOwnKeysRead);
}

// The front stays fully opaque while the back rises with p, so p = 0.25 gives 1 and 0.25. The two
// image arguments are not used, and a successful call sets flag to false.
SXMediaPlayerError::Type SXMediaPlayerPlayListEntryTransitionVisualDissolve::GetEntryOpacityAndAlphas(
    double p, double* frontOpacity, double* backOpacity, SXMediaPlayerImage*, SXMediaPlayerImage*, bool* flag) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frontOpacity || !backOpacity || !flag || !(p >= 0 && p <= 1))
        return ERROR_INVALID_ARG;
    *frontOpacity = 1;
    *backOpacity = p;
    *flag = false;
    return ERROR_OKAY;
}
