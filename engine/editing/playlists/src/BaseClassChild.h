// The child that holds the base-class part of a kind's node: under
// "BaseClass" in the property map of version 1, under key 1 in the index
// map of version 0.
#pragma once

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

// The child, or null for another version or when it is missing.
inline SXMediaPlayerSerializationObject* BaseClassChild(SXMediaPlayerSerializationObject* node) {
    if (node->GetVersion() == 1) {
        SXMediaPlayerSerializationObject::PropertyMap props;
        if (node->GetMap(&props) == SXMediaPlayerError::ERROR_OKAY && props.count("BaseClass"))
            return props["BaseClass"];
    } else if (node->GetVersion() == 0) {
        SXMediaPlayerSerializationObject::IndexMap index;
        if (node->GetMap(&index) == SXMediaPlayerError::ERROR_OKAY && index.count(1))
            return index[1];
    }
    return nullptr;
}
