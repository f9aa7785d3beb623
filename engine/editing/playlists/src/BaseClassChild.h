// The child that holds the base-class part of a kind's node: under
// "BaseClass" in the property map of version 1, under key 1 in the index
// map of version 0; and the forms in which the kinds and the source bins
// write and read their nodes around it. Helpers of the nodes given; any
// thread.
#pragma once

#include <memory>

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

// Writes a kind's node of version 1: `writePart(child)` fills the child
// that goes under "BaseClass". Returns 0; 6 when the child cannot be made;
// the part's failure (the node cleared).
template <typename WritePart>
SXMediaPlayerError::Type WriteWithBaseClass(SXMediaPlayerSerializationObject* node, const char* className,
                                            WritePart writePart) {
    using Node = SXMediaPlayerSerializationObject;
    std::unique_ptr<Node> base(Node::Create());
    if (!base)
        return SXMediaPlayerError::ERROR_MEM_ALLOC;
    if (SXMediaPlayerError::Type status = writePart(base.get()); status != SXMediaPlayerError::ERROR_OKAY) {
        node->Clear();
        return status;
    }
    Node::PropertyMap props{{"BaseClass", base.release()}};
    node->SetMap(props);
    node->SetSerializedClassName(className);
    node->SetVersion(1);
    return SXMediaPlayerError::ERROR_OKAY;
}

// A source bin's node: written only with valid contents (1 otherwise; 2 for
// null), `writePart` filling the "BaseClass" child; read only of the bin's
// own class (2 otherwise, the contents flag untouched), the flag then
// telling whether `readNode` answered 0.
template <typename WritePart>
SXMediaPlayerError::Type WriteSourceBin(SXMediaPlayerSerializationObject* node, const char* className,
                                        bool contentsValid, WritePart writePart) {
    if (!contentsValid)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (!node)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    return WriteWithBaseClass(node, className, writePart);
}

template <typename ReadNode>
SXMediaPlayerError::Type ReadSourceBin(SXMediaPlayerSerializationObject* node, const char* className,
                                       bool* contentsValid, ReadNode readNode) {
    if (!node || node->GetSerializedClassName() != className)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    const SXMediaPlayerError::Type status = readNode(node);
    *contentsValid = status == SXMediaPlayerError::ERROR_OKAY;
    return status;
}
