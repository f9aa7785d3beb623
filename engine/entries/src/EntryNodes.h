// Writing and reading the property maps (and the older index maps) of the
// entries' persisted forms.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

namespace EntryNodes {

using Node = SXMediaPlayerSerializationObject;

// The first key number of a class's own keys in an index map.
constexpr unsigned long long kFirstOwnKey = 1025;

inline SXMediaPlayerError::Type Put(Node* n, unsigned int v) {
    return n->SetUInt32(v);
}
inline SXMediaPlayerError::Type Put(Node* n, int v) {
    return n->SetInt32(v);
}
inline SXMediaPlayerError::Type Put(Node* n, double v) {
    return n->SetDouble(v);
}
inline SXMediaPlayerError::Type Put(Node* n, bool v) {
    return n->SetBOOL(v);
}
inline SXMediaPlayerError::Type Put(Node* n, const std::string& v) {
    return n->SetString(v);
}
inline SXMediaPlayerError::Type Put(Node* n, const SXMediaPlayerCrossPlatformGUID& v) {
    return n->SetGUID(v);
}

inline bool Get(const Node* n, unsigned int* v) {
    return n->GetUInt32(v) == SXMediaPlayerError::ERROR_OKAY;
}
inline bool Get(const Node* n, int* v) {
    return n->GetInt32(v) == SXMediaPlayerError::ERROR_OKAY;
}
inline bool Get(const Node* n, double* v) {
    return n->GetDouble(v) == SXMediaPlayerError::ERROR_OKAY;
}
inline bool Get(const Node* n, bool* v) {
    return n->GetBOOL(v) == SXMediaPlayerError::ERROR_OKAY;
}
inline bool Get(const Node* n, std::string* v) {
    return n->GetString(v) == SXMediaPlayerError::ERROR_OKAY;
}
inline bool Get(const Node* n, SXMediaPlayerCrossPlatformGUID* v) {
    return n->GetGUID(v) == SXMediaPlayerError::ERROR_OKAY;
}

// An enumeration stored as an "Enum" node.
template <typename E>
struct AsEnum {
    E* value;
};
template <typename E>
bool Get(const Node* n, AsEnum<E> v) {
    int raw = 0;
    if (n->GetEnum(&raw) != SXMediaPlayerError::ERROR_OKAY)
        return false;
    *v.value = static_cast<E>(raw);
    return true;
}
// An enumeration stored as an "Int32" node.
template <typename E>
struct AsInt32 {
    E* value;
};
template <typename E>
bool Get(const Node* n, AsInt32<E> v) {
    int raw = 0;
    if (n->GetInt32(&raw) != SXMediaPlayerError::ERROR_OKAY)
        return false;
    *v.value = static_cast<E>(raw);
    return true;
}

// Collects the children of one class's property map. The first failure
// sticks; Finish hands the children to the node, or applies the writing
// convention on failure: 6 leaves the node as it was, any other failure
// clears it.
class MapWriter {
public:
    MapWriter() = default;
    MapWriter(const MapWriter&) = delete;
    MapWriter& operator=(const MapWriter&) = delete;
    ~MapWriter() {
        for (auto& [key, child] : props_)
            delete child;
    }

    // Adds a child filled by `fill(Node*)`, which returns a status.
    template <typename Fill>
    void AddWith(const char* key, Fill fill) {
        if (status_ != SXMediaPlayerError::ERROR_OKAY)
            return;
        Node* child = Node::Create();
        if (!child) {
            status_ = SXMediaPlayerError::ERROR_MEM_ALLOC;
            return;
        }
        if (props_.count(key)) {
            delete child;
            status_ = SXMediaPlayerError::ERROR_OP_FAILED;
            return;
        }
        props_[key] = child;
        status_ = fill(child);
    }
    template <typename T>
    void Add(const char* key, const T& value) {
        AddWith(key, [&](Node* c) { return Put(c, value); });
    }
    // The child of a persistent member, written by its own Serialize.
    void AddObject(const char* key, SXMediaPlayerSerializable& object) {
        AddWith(key, [&](Node* c) { return object.Serialize(c); });
    }

    SXMediaPlayerError::Type Finish(Node* node, const char* tag, unsigned int version) {
        if (status_ == SXMediaPlayerError::ERROR_MEM_ALLOC)
            return status_;
        if (status_ != SXMediaPlayerError::ERROR_OKAY) {
            node->Clear();
            return status_;
        }
        node->SetMap(props_);
        node->SetSerializedClassName(tag);
        node->SetVersion(version);
        return SXMediaPlayerError::ERROR_OKAY;
    }

private:
    Node::PropertyMap props_;
    SXMediaPlayerError::Type status_ = SXMediaPlayerError::ERROR_OKAY;
};

// Finds the children of one class's node: by name in a property map, or in
// an older index map by 1025 plus the key's position in the class's table
// ("BaseClass" is 1 there). Every read reports whether it succeeded; the
// reader remembers the first failure.
class MapReader {
public:
    MapReader(const Node* node, bool byName, const char* const* keys, size_t count)
        : byName_(byName), keys_(keys), count_(count) {
        ok_ = byName ? node->GetMap(&props_) == SXMediaPlayerError::ERROR_OKAY
                     : node->GetMap(&index_) == SXMediaPlayerError::ERROR_OKAY;
    }

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }

    const Node* Find(const char* key) const {
        if (byName_) {
            auto it = props_.find(key);
            return it == props_.end() ? nullptr : it->second;
        }
        for (size_t i = 0; i < count_; ++i) {
            if (std::strcmp(keys_[i], key) == 0) {
                auto it = index_.find(kFirstOwnKey + i);
                return it == index_.end() ? nullptr : it->second;
            }
        }
        return nullptr;
    }
    Node* Base() const {
        if (byName_) {
            auto it = props_.find(SXMediaPlayerSerializable::SerializationKeyStrings[1]);
            return it == props_.end() ? nullptr : it->second;
        }
        auto it = index_.find(SXMediaPlayerSerializable::SerializationKeyBaseClass);
        return it == index_.end() ? nullptr : it->second;
    }
    Node* FindMutable(const char* key) const { return const_cast<Node*>(Find(key)); }

    // A key that must be present with a child of the right kind.
    template <typename T>
    bool Required(const char* key, T value) {
        const Node* child = ok_ ? Find(key) : nullptr;
        if (!child || !Get(child, value))
            ok_ = false;
        return ok_;
    }
    // A key that may be absent; present, it must be of the right kind.
    template <typename T>
    bool Optional(const char* key, T value) {
        if (!ok_)
            return false;
        const Node* child = Find(key);
        if (child && !Get(child, value))
            ok_ = false;
        return ok_;
    }
    // A persistent member read by its own Deserialize, which must leave it
    // valid (`valid` tells).
    template <typename Object, typename Valid>
    bool Object_(const char* key, bool required, Object& object, Valid valid) {
        if (!ok_)
            return false;
        Node* child = FindMutable(key);
        if (!child) {
            if (required)
                ok_ = false;
            return ok_;
        }
        if (object.Deserialize(child) != SXMediaPlayerError::ERROR_OKAY || !valid())
            ok_ = false;
        return ok_;
    }

private:
    bool byName_;
    const char* const* keys_;
    size_t count_;
    bool ok_ = false;
    Node::PropertyMap props_;
    Node::IndexMap index_;
};

// The persisted form of one entry kind: its base part under "BaseClass"
// (written by `base(Node*)`), then its own keys (`own(MapWriter&)`). Returns
// 0; 2 for null; MapWriter's failure.
template <typename Base, typename Own>
SXMediaPlayerError::Type WriteKind(Node* node, const char* tag, unsigned int version, Base base, Own own) {
    if (!node)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    MapWriter map;
    map.AddWith(
        SXMediaPlayerSerializable::SerializationKeyStrings[SXMediaPlayerSerializable::SerializationKeyBaseClass], base);
    own(map);
    return map.Finish(node, tag, version);
}

// Reads the form WriteKind writes (a property map at `current`, an index
// map below it): the base child through `base(Node*)` (false fails the
// read), then the own keys through `own(MapReader&, version)`. Returns 2
// for null or another tag; otherwise 0, with `*valid` telling whether
// everything was read (false for a version above `current`).
template <typename Base, typename Own>
SXMediaPlayerError::Type ReadKind(Node* node, const char* tag, unsigned int current, const char* const* keys,
                                  size_t count, bool* valid, Base base, Own own) {
    if (!node || node->GetSerializedClassName() != tag)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    if (version > current) {
        *valid = false;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    MapReader map(node, version == current, keys, count);
    Node* baseNode = map.Ok() ? map.Base() : nullptr;
    if (!baseNode || !base(baseNode))
        map.Fail();
    own(map, version);
    *valid = map.Ok();
    return SXMediaPlayerError::ERROR_OKAY;
}

}  // namespace EntryNodes
