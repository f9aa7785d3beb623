// A timeline item on the clipboard: copies of a visual and/or audible entry
// with the originals' GUIDs, and their persisted form.
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"

#include <utility>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;
using Node = SXMediaPlayerSerializationObject;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;

namespace {

const char* const kKeyEntryVisual = Clipboard::SerializationKeyStrings[1];
const char* const kKeyEntryAudible = Clipboard::SerializationKeyStrings[2];

// Whether the entry can be put on the clipboard.
bool Copyable(const SXMediaPlayerPlayListEntry* entry) {
    return entry && entry->IsValid();
}

// The child under `key` of a property or index map, or null.
template <typename Map, typename Key>
Node* Child(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

Clipboard* Clipboard::Create(Visual* visual) {
    return Copyable(visual) ? CopiesOf(visual, nullptr) : nullptr;
}

Clipboard* Clipboard::Create(Audible* audible) {
    return Copyable(audible) ? CopiesOf(nullptr, audible) : nullptr;
}

Clipboard* Clipboard::Create(Visual* visual, Audible* audible) {
    return Copyable(visual) && Copyable(audible) ? CopiesOf(visual, audible) : nullptr;
}

Clipboard* Clipboard::CopiesOf(Visual* visual, Audible* audible) {
    std::unique_ptr<Clipboard> item(new Clipboard);
    if (visual) {
        item->visualEntry_.reset(Visual::Copy(visual));
        if (!item->visualEntry_)
            return nullptr;
        item->visualEntry_->guid_ = visual->guid_;
    }
    if (audible) {
        item->audibleEntry_.reset(Audible::Copy(audible));
        if (!item->audibleEntry_)
            return nullptr;
        item->audibleEntry_->guid_ = audible->guid_;
    }
    return item.release();
}

Clipboard* Clipboard::Create(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return nullptr;
    std::unique_ptr<Clipboard> item(new Clipboard);
    return item->Deserialize(node) == ERROR_OKAY ? item.release() : nullptr;
}

Type Clipboard::Serialize(Node* node) {
    if (!valid_ || (!visualEntry_ && !audibleEntry_))
        return ERROR_INVALID_OBJECT;
    if (!node)
        return ERROR_INVALID_ARG;
    // The children stay ours until the node takes them over.
    Node::PropertyMap map;
    struct Children {
        Node::PropertyMap& map;
        ~Children() {
            for (auto& child : map)
                delete child.second;
        }
    } owned{map};
    const auto fail = [node](Type status) {
        node->Clear();
        return status;
    };
    const std::pair<const char*, SXMediaPlayerSerializable*> parts[] = {{kKeyEntryVisual, visualEntry_.get()},
                                                                        {kKeyEntryAudible, audibleEntry_.get()}};
    for (const auto& [key, entry] : parts) {
        if (!entry)
            continue;
        std::unique_ptr<Node> child(Node::Create());
        if (!child)
            return fail(ERROR_MEM_ALLOC);
        if (Type status = entry->Serialize(child.get()); status != ERROR_OKAY)
            return fail(status);
        if (!map.emplace(key, child.get()).second)
            return fail(ERROR_OP_FAILED);
        child.release();
    }
    Type status;
    if ((status = node->SetMap(map)) != ERROR_OKAY ||
        (status = node->SetSerializedClassName(kClassName)) != ERROR_OKAY ||
        (status = node->SetVersion(kCurrentVersion)) != ERROR_OKAY)
        return fail(status);
    return ERROR_OKAY;
}

Type Clipboard::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    visualEntry_.reset();
    audibleEntry_.reset();
    const auto finish = [this](Type status) {
        valid_ = status == ERROR_OKAY;
        return status;
    };
    Node* visual = nullptr;
    Node* audible = nullptr;
    Type status;
    switch (node->GetVersion()) {
        case 1: {
            Node::PropertyMap map;
            if ((status = node->GetMap(&map)) != ERROR_OKAY)
                return finish(status);
            visual = Child(map, std::string(kKeyEntryVisual));
            audible = Child(map, std::string(kKeyEntryAudible));
            break;
        }
        case 0: {
            Node::IndexMap map;
            if ((status = node->GetMap(&map)) != ERROR_OKAY)
                return finish(status);
            visual = Child(map, kIndexKeyEntryVisual);
            audible = Child(map, kIndexKeyEntryAudible);
            break;
        }
        default:
            return finish(ERROR_OP_FAILED);
    }
    // An entry whose node could not be read comes back not valid: that is
    // no entry either.
    if (visual) {
        visualEntry_.reset(Visual::Create(visual));
        if (!Copyable(visualEntry_.get()))
            return finish(ERROR_OP_FAILED);
    }
    if (audible) {
        audibleEntry_.reset(Audible::Create(audible));
        if (!Copyable(audibleEntry_.get()))
            return finish(ERROR_OP_FAILED);
    }
    return finish(visualEntry_ || audibleEntry_ ? ERROR_OKAY : ERROR_OP_FAILED);
}
