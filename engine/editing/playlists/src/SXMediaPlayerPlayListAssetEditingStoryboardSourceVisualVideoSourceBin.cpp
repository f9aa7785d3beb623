// The video source bin: a video source that owns its entries, persists in
// the serialization tree and hands out clipboard representations.
#include <memory>

#include "BaseClassChild.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Node = SXMediaPlayerSerializationObject;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;

Bin::~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin() {
    DeleteOwnedEntries();
}

void Bin::DeleteOwnedEntries() {
    PosixLock guard(&linkMutex_);
    delete editedVisual_.entry;
    delete editedAudible_.entry;
    editedVisual_.Reset();
    editedAudible_.Reset();
}

Bin* Bin::Create(Visual* video, Audible* audible) {
    if (!video || (audible && video->HasTransition() != audible->HasTransition()))
        return nullptr;
    std::unique_ptr<Bin> bin(new Bin());
    std::unique_ptr<Visual> visualCopy(Visual::Copy(video));
    std::unique_ptr<Audible> audibleCopy(audible ? Audible::Copy(audible) : nullptr);
    if (!visualCopy || (audible && !audibleCopy))
        return nullptr;
    if (bin->Init(nullptr, nullptr, nullptr, nullptr, visualCopy.get(), audibleCopy.get(), nullptr, nullptr) !=
        ERROR_OKAY)
        return nullptr;
    // The bin owns them now.
    visualCopy.release();
    audibleCopy.release();
    return bin.release();
}

Clipboard* Bin::ClipboardRepresentation() {
    if (!IsValid() || !contentsValid_)
        return nullptr;
    PosixLock guard(&linkMutex_);
    if (!editedVisual_.entry)
        return nullptr;
    return editedAudible_.entry ? Clipboard::Create(editedVisual_.entry, editedAudible_.entry)
                                : Clipboard::Create(editedVisual_.entry);
}

Clipboard* Bin::ClipboardRepresentation(SXMediaPlayerImporterUserData* data, bool trivial) {
    if (!IsValid() || !contentsValid_)
        return nullptr;
    PosixLock guard(&linkMutex_);
    auto* video = dynamic_cast<Video*>(editedVisual_.entry);
    if (!video)
        return nullptr;
    Video temporary;
    temporary = *video;
    if (temporary.SetImporterUserData(data) != ERROR_OKAY)
        return nullptr;
    if (trivial && temporary.SetImporterUserDataIsTrivial() != ERROR_OKAY)
        return nullptr;
    return editedAudible_.entry ? Clipboard::Create(&temporary, editedAudible_.entry) : Clipboard::Create(&temporary);
}

Type Bin::Serialize(Node* node) {
    return WriteSourceBin(node, kClassName, contentsValid_,
                          [&](Node* part) { return SXMediaPlayerPlayList::Serialize(part); });
}

Type Bin::Deserialize(Node* node) {
    return ReadSourceBin(node, kClassName, &contentsValid_, [&](Node* n) { return ReadNode(n); });
}

Type Bin::ReadNode(Node* node) {
    Node* base = BaseClassChild(node);
    if (!base)
        return ERROR_OP_FAILED;
    // Entries owned from before would be lost with their references.
    DeleteOwnedEntries();
    if (Type status = SXMediaPlayerPlayList::SelectiveDeserialize(this, base); status != ERROR_OKAY)
        return status;
    double in = 0.0, out = 1.0;
    if (Type status = SourcePoints(&in, &out); status != ERROR_OKAY)
        return status;
    PosixLock guard(&linkMutex_);
    Visual* visual = VisualCopy();
    Audible* audible = AudibleCopy();
    std::unique_ptr<Visual> ownVisual(visual ? Visual::Copy(visual) : nullptr);
    std::unique_ptr<Audible> ownAudible(audible ? Audible::Copy(audible) : nullptr);
    if (!ownVisual || (audible && !ownAudible))
        return ERROR_OP_FAILED;
    ownVisual->SetNormalizedPointIn(0.0);
    ownVisual->SetNormalizedPointOut(out);
    ownVisual->SetNormalizedPointIn(in);
    if (ownAudible) {
        ownAudible->SetNormalizedPointIn(0.0);
        ownAudible->SetNormalizedPointOut(out);
        ownAudible->SetNormalizedPointIn(in);
    }
    editedVisual_.Set(ownVisual.release());
    editedAudible_.Set(ownAudible.release());
    return ERROR_OKAY;
}
