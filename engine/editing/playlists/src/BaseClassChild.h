// The child that holds the base-class part of a kind's node: under
// "BaseClass" in the property map of version 1, under key 1 in the index
// map of version 0; the writing of a version-1 node around it; and the
// source bins' reading and writing of their nodes through it.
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

// Writes `node` as version 1 of `className` with one child under
// "BaseClass", filled by `writeBase(child)`. Returns 0; 6 when the child
// cannot be made; the writer's failure, after which `node` is cleared.
template <typename WriteBase>
SXMediaPlayerError::Type WriteBaseClassNode(SXMediaPlayerSerializationObject* node, const char* className,
                                            WriteBase writeBase) {
    std::unique_ptr<SXMediaPlayerSerializationObject> base(SXMediaPlayerSerializationObject::Create());
    if (!base)
        return SXMediaPlayerError::ERROR_MEM_ALLOC;
    if (SXMediaPlayerError::Type status = writeBase(base.get()); status != SXMediaPlayerError::ERROR_OKAY) {
        node->Clear();
        return status;
    }
    SXMediaPlayerSerializationObject::PropertyMap props{{"BaseClass", base.release()}};
    node->SetMap(props);
    node->SetSerializedClassName(className);
    node->SetVersion(1);
    return SXMediaPlayerError::ERROR_OKAY;
}

// A source bin's write: 1 when its contents are not valid; 2 for a null
// node; else WriteBaseClassNode's answer.
template <typename WriteBase>
SXMediaPlayerError::Type WriteSourceBinNode(SXMediaPlayerSerializationObject* node, const char* className,
                                            bool contentsValid, WriteBase writeBase) {
    if (!contentsValid)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (!node)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    return WriteBaseClassNode(node, className, writeBase);
}

// A source bin's read: 2 for a null node or another class name, the
// contents flag left as it was; else 5 without the base-class child, or
// `readBase(child)`'s answer. The contents are valid exactly after 0.
template <typename ReadBase>
SXMediaPlayerError::Type ReadSourceBinNode(SXMediaPlayerSerializationObject* node, const char* className,
                                           bool* contentsValid, ReadBase readBase) {
    if (!node || node->GetSerializedClassName() != className)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    SXMediaPlayerSerializationObject* base = BaseClassChild(node);
    const SXMediaPlayerError::Type status = base ? readBase(base) : SXMediaPlayerError::ERROR_OP_FAILED;
    *contentsValid = status == SXMediaPlayerError::ERROR_OKAY;
    return status;
}
