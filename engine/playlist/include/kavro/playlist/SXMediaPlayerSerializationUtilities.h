// Conversion of the engine's serialization tree to and from JSON text.
//
// A node is written as a JSON object with "ClassName" and "Version" (when it
// has a class-name tag) and one member named after its kind ("Int32",
// "Double", "Properties", ...). Maps nest as objects, data blocks as arrays
// of signed bytes, GUIDs as their text form. Every finite double reads back
// bit for bit; 64-bit integers beyond 2^53 in magnitude come back rounded to
// a double.
//
// Stateless; the functions may run on any thread for distinct trees.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

struct cJSON;

class SXMediaPlayerSerializationUtilities {
public:
    // Returns the indented JSON text of the subtree, allocated by the JSON
    // layer (free it with cJSON_free), or null for a null node or any
    // failure of the conversion.
    static char* SerializationObjectToJSONDump(SXMediaPlayerSerializationObject* node);
    // Returns a new node read from the text (the caller owns it), or null for
    // null text, text that is not JSON, or a failed conversion.
    static SXMediaPlayerSerializationObject* JSONDumpToSerializationObject(const char* text);

    // Writes the node into the JSON object. Returns 0; 2 for a null argument,
    // a NaN or infinite double or an invalid GUID; 1 for a data node without
    // a block; 21 for an empty node or an unknown kind; 6 when memory runs
    // out; a child's failure for a map.
    static SXMediaPlayerError::Type SerializationObjectToCJSONObject(SXMediaPlayerSerializationObject* node,
                                                                     cJSON* object);
    // Clears the node and reads it from the JSON object. Returns 0; 2 for a
    // null argument, "ClassName" without "Version", a "ClassName", "String"
    // or "GUID" member without text, an invalid GUID, an empty "Data" array
    // or a map member that is not an object; 5 for a member name outside the
    // key table or a repeated map key; 21 for a "BaseClass" member; 6 when
    // memory runs out; a child's failure for a map.
    static SXMediaPlayerError::Type CJSONObjectToSerializationObject(cJSON* object,
                                                                     SXMediaPlayerSerializationObject* node);
};
