// One node of the engine's serialization tree: empty, one typed value, or an
// ordered map of child nodes, plus the name tag and format version of the
// class that wrote it. Every persistent engine object writes itself into such
// a tree (see SXMediaPlayerSerializable) and the tree converts to and from
// JSON (SXMediaPlayerSerializationUtilities).
//
// Ownership: a node owns the children of both its maps and its data block;
// clearing or destroying it deletes them. Nodes are made on the heap by
// Create() and deleted by whoever holds them; they are never copied, content
// moves between nodes only through AssumeIdentity.
//
// Threading: no lock; one thread at a time. The key tables are built before
// main and read-only afterwards.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerSerializationObject {
public:
    // Which value member is meaningful. The numbers are the positions of the
    // JSON names in SerializationKeyStrings; 0 is an empty node.
    enum LowLevelRepresentationType : int {
        LowLevelRepresentationTypeEmpty = 0,
        LowLevelRepresentationTypeEnum = 3,
        LowLevelRepresentationTypeInt32 = 4,
        LowLevelRepresentationTypeInt64 = 5,
        LowLevelRepresentationTypeUInt32 = 6,
        LowLevelRepresentationTypeUInt64 = 7,
        LowLevelRepresentationTypeDouble = 8,
        LowLevelRepresentationTypeGUID = 9,
        LowLevelRepresentationTypeEnumIndexMap = 10,
        LowLevelRepresentationTypeProperties = 11,
        LowLevelRepresentationTypeString = 12,
        LowLevelRepresentationTypeData = 13,
        LowLevelRepresentationTypeBOOL = 14,
    };

    // Positions 1 and 2 of the key table: the JSON members of the class-name
    // tag and the version.
    static constexpr int kClassNameKey = 1;
    static constexpr int kVersionKey = 2;
    static constexpr int kKeyCount = 15;
    // 0 "BaseClass", 1 "ClassName", 2 "Version", then the JSON name of each
    // kind at the kind's number.
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "BaseClass", "ClassName", "Version",      "Enum",       "Int32",  "Int64", "UInt32", "UInt64",
        "Double",    "GUID",      "EnumIndexMap", "Properties", "String", "Data",  "BOOL"};
    // Each name of SerializationKeyStrings mapped to its position.
    static const std::map<std::string, int> SerializationObjectKeyStringsMap;

    using IndexMap = std::map<unsigned long long, SXMediaPlayerSerializationObject*>;
    using PropertyMap = std::map<std::string, SXMediaPlayerSerializationObject*>;

    // Returns a new empty node (version 0, no class name, kind 0, the null
    // GUID), or null when memory is exhausted.
    static SXMediaPlayerSerializationObject* Create();
    ~SXMediaPlayerSerializationObject();
    SXMediaPlayerSerializationObject(const SXMediaPlayerSerializationObject&) = delete;
    SXMediaPlayerSerializationObject& operator=(const SXMediaPlayerSerializationObject&) = delete;

    // Deletes every child of both maps, frees the data block and makes the
    // node empty; keeps the version, class name, scalars and string. Returns 0.
    SXMediaPlayerError::Type Clear();

    // Returns 0.
    SXMediaPlayerError::Type SetVersion(unsigned int version);
    // Returns the version itself.
    unsigned int GetVersion() const { return version_; }
    // Returns 0.
    SXMediaPlayerError::Type SetSerializedClassName(const std::string& name);
    // Returns a copy of the class-name tag.
    std::string GetSerializedClassName() const { return className_; }
    // Returns 0.
    SXMediaPlayerError::Type ClearSerializedClassName();

    // Returns the kind of the node.
    LowLevelRepresentationType GetLowLevelRepresentationType() const { return kind_; }

    // Every setter first clears the node (children and data block go), then
    // stores the value and its kind. Returns 0.
    SXMediaPlayerError::Type SetEnum(int value);
    SXMediaPlayerError::Type SetInt32(int value);
    SXMediaPlayerError::Type SetInt64(long long value);
    SXMediaPlayerError::Type SetUInt32(unsigned int value);
    SXMediaPlayerError::Type SetUInt64(unsigned long long value);
    SXMediaPlayerError::Type SetDouble(double value);
    SXMediaPlayerError::Type SetGUID(SXMediaPlayerCrossPlatformGUID value);
    SXMediaPlayerError::Type SetString(const std::string& value);
    SXMediaPlayerError::Type SetBOOL(bool value);
    // Takes over every (key, child) pair of the caller's map, which is left
    // empty: the node owns the children from now on. Returns 0.
    SXMediaPlayerError::Type SetMap(IndexMap& children);
    SXMediaPlayerError::Type SetMap(PropertyMap& children);
    // Copies `size` bytes into a new block. Returns 2 (node unchanged) for
    // null bytes or size 0, 6 when the block cannot be allocated (the node
    // is then empty), else 0.
    SXMediaPlayerError::Type SetData(const void* bytes, unsigned long long size);

    // Every getter returns 2 for a null output (whatever the kind), 4 when
    // the node holds another kind, else writes the value and returns 0; the
    // output is untouched on failure. GetBOOL yields true only for a stored 1.
    SXMediaPlayerError::Type GetEnum(int* value) const;
    SXMediaPlayerError::Type GetInt32(int* value) const;
    SXMediaPlayerError::Type GetInt64(long long* value) const;
    SXMediaPlayerError::Type GetUInt32(unsigned int* value) const;
    SXMediaPlayerError::Type GetUInt64(unsigned long long* value) const;
    SXMediaPlayerError::Type GetDouble(double* value) const;
    SXMediaPlayerError::Type GetGUID(SXMediaPlayerCrossPlatformGUID* value) const;
    SXMediaPlayerError::Type GetString(std::string* value) const;
    SXMediaPlayerError::Type GetBOOL(bool* value) const;
    // Replaces the caller's map with the node's pairs; the children stay the
    // node's (the caller must not delete them).
    SXMediaPlayerError::Type GetMap(IndexMap* children) const;
    SXMediaPlayerError::Type GetMap(PropertyMap* children) const;
    // Returns 2 when both are null, 4 for another kind, 1 when the node has
    // no block; else writes the length to `size` and copies the whole block
    // to `dest` (each when given; `dest` must hold the length) and returns 0.
    SXMediaPlayerError::Type GetData(void* dest, unsigned long long* size) const;
    // Frees the data block and keeps the kind. Returns 0.
    SXMediaPlayerError::Type ClearData();

    // Clears the node, then makes it an empty index map (10) or an empty
    // property map (11). Returns 0, or 2 for any other kind (node empty).
    SXMediaPlayerError::Type SetLowLevelRepresentationOfEmptyAggregateType(LowLevelRepresentationType kind);

    // Clears this node and takes over the source's whole content. The source
    // keeps its version, class name, kind, scalars and string, but its maps
    // are empty and it has no data block. Returns 2 for null, else 0.
    SXMediaPlayerError::Type AssumeIdentity(SXMediaPlayerSerializationObject* source);

    // Debug print of the subtree to `out`, each line indented by `depth`
    // copies of "|\t". Returns 0; 5 for a data node without a block, 1 for a
    // null child; a child's failure at once.
    SXMediaPlayerError::Type Print(unsigned int depth, std::FILE* out = stdout) const;

private:
    SXMediaPlayerSerializationObject();
    void ReplaceWith(LowLevelRepresentationType kind);
    template <typename Member, typename Value>
    SXMediaPlayerError::Type SetScalar(LowLevelRepresentationType kind, Member* member, Value value);
    template <typename T>
    SXMediaPlayerError::Type GetScalar(LowLevelRepresentationType kind, const T& stored, T* value) const;

    unsigned int version_ = 0;
    std::string className_;
    LowLevelRepresentationType kind_ = LowLevelRepresentationTypeEmpty;
    long long signed_ = 0;             // Enum and Int32 (as 32-bit values), Int64
    unsigned long long unsigned_ = 0;  // UInt32, UInt64, BOOL (1 or 0)
    double double_ = 0;
    SXMediaPlayerCrossPlatformGUID guid_ = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    IndexMap indexMap_;        // owns its children
    PropertyMap propertyMap_;  // owns its children
    std::string string_;
    std::unique_ptr<unsigned char[]> data_;
    unsigned long long dataLength_ = 0;
};

// Builds the map from each key name to its position (done once before main
// for SerializationObjectKeyStringsMap). Returns the filled map.
std::map<std::string, int> InitSXMediaPlayerSerializationObjectKeyMap();
