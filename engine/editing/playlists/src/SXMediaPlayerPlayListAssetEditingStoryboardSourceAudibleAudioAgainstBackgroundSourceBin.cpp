// The music source bin: a music source that owns its entry, persists in the
// serialization tree and hands out a clipboard representation of its music.
#include <memory>

#include "BaseClassChild.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using Audible = SXMediaPlayerPlayListEntryAudible;
using StandaloneAudio = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Node = SXMediaPlayerSerializationObject;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;

Bin::~SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin() {
    DeleteOwnedEntry();
}

void Bin::DeleteOwnedEntry() {
    PosixLock guard(&linkMutex_);
    delete editedAudible_.entry;
    editedAudible_.Reset();
}

Bin* Bin::Create(StandaloneAudio* audio, unsigned int width, unsigned int height, unsigned int rate,
                 unsigned int scale) {
    if (!audio)
        return nullptr;
    std::unique_ptr<Bin> bin(new Bin());
    std::unique_ptr<Audible> copy(Audible::Copy(audio));
    if (!copy)
        return nullptr;
    if (Init(bin.get(), nullptr, copy.get(), width, height, rate, scale) != ERROR_OKAY)
        return nullptr;
    copy.release();  // the bin owns it now
    return bin.release();
}

Clipboard* Bin::ClipboardRepresentation() {
    if (!IsValid() || !contentsValid_)
        return nullptr;
    PosixLock guard(&linkMutex_);
    return editedAudible_.entry ? Clipboard::Create(editedAudible_.entry) : nullptr;
}

Type Bin::Serialize(Node* node) {
    return WriteSourceBinNode(node, kClassName, contentsValid_,
                              [&](Node* base) { return SXMediaPlayerPlayList::Serialize(base); });
}

Type Bin::Deserialize(Node* node) {
    return ReadSourceBinNode(node, kClassName, &contentsValid_, [&](Node* base) { return ReadBase(base); });
}

Type Bin::ReadBase(Node* base) {
    // An entry owned from before would be lost with its reference.
    DeleteOwnedEntry();
    if (Type status = SXMediaPlayerPlayList::SelectiveDeserialize(this, base); status != ERROR_OKAY)
        return status;
    double in = 0.0, out = 1.0;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    PosixLock guard(&linkMutex_);
    Audible* copy = AudibleCopy();
    std::unique_ptr<Audible> own(copy ? Audible::Copy(copy) : nullptr);
    if (!own)
        return ERROR_OP_FAILED;
    // Through the whole range first, so that neither order refuses.
    own->SetNormalizedPointIn(0.0);
    own->SetNormalizedPointOut(out);
    own->SetNormalizedPointIn(in);
    editedAudible_.Set(own.release());
    return ERROR_OKAY;
}
