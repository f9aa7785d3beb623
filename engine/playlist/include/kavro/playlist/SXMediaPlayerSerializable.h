// The interface of every persistent engine class: it writes itself into a
// node of the serialization tree and reads itself back from one.
//
// The two operations are the first virtual slots of every persistent class.
// The interface holds no state; threading is the implementing class's.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerSerializationObject;

class SXMediaPlayerSerializable {
public:
    // Writes the object into the node. Returns 0, or the class's failure.
    virtual SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) = 0;
    // Reads the object back from the node. Returns 0, or the class's failure.
    virtual SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) = 0;

    virtual ~SXMediaPlayerSerializable() = default;

    // Key names shared by every class: 0 "None", 1 "BaseClass" (the key under
    // which a derived class stores the node of its base class; also the index
    // key of that node in the older index-map versions).
    enum SerializationKey : unsigned int { SerializationKeyNone = 0, SerializationKeyBaseClass = 1 };
    static constexpr const char* SerializationKeyStrings[2] = {"None", "BaseClass"};
};
