// The editable playlists: guarded editing forms and the kinds' nodes.
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"

#include <memory>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Extractable = SXMediaPlayerPlayListExtractable;
using Node = SXMediaPlayerSerializationObject;

namespace {

constexpr const char* kBaseClass = "BaseClass";
constexpr unsigned long long kBaseClassIndex = 1;

}  // namespace

Type Extractable::Init(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                       unsigned int audioSampleRate, double pixelAspectRatio) {
    Type status = SXMediaPlayerPlayList::Init(this, width, height, rate, scale, audioSampleRate, pixelAspectRatio);
    if (status == ERROR_OKAY)
        initialised_ = true;
    return status;
}

Type Extractable::Clear() {
    initialised_ = false;
    return SXMediaPlayerPlayList::Clear();
}

template <typename Op>
Type Extractable::Guarded(Op op) {
    return initialised_ ? op() : ERROR_INVALID_OBJECT;
}

Type Extractable::SetPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, unsigned int track,
                                         unsigned int index, bool parse, SXMediaPlayerPlayListEntryVisual** placed) {
    return Guarded([&] { return SXMediaPlayerPlayList::SetPlayListEntryVisual(entry, track, index, parse, placed); });
}

Type Extractable::SetPlayListEntryVisualAtPlayListFrameIndex(SXMediaPlayerPlayListEntryVisual* entry,
                                                             unsigned int track, unsigned int frame, bool parse,
                                                             SXMediaPlayerPlayListEntryVisual** placed) {
    return Guarded([&] {
        return SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(entry, track, frame, true, true, true,
                                                                                 parse, placed);
    });
}

Type Extractable::RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse) {
    return Guarded([&] { return SXMediaPlayerPlayList::RemovePlayListEntryVisual(track, index, parse); });
}

Type Extractable::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index,
                                                                    bool parse) {
    return Guarded(
        [&] { return SXMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(track, index, parse); });
}

Type Extractable::ReplacePlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* existing,
                                             SXMediaPlayerPlayListEntryVisual* replacement) {
    return Guarded([&] { return SXMediaPlayerPlayList::ReplacePlayListEntryVisual(existing, replacement, ""); });
}

Type Extractable::SetPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry, unsigned int track,
                                          unsigned int index, bool parse, SXMediaPlayerPlayListEntryAudible** placed) {
    return Guarded([&] { return SXMediaPlayerPlayList::SetPlayListEntryAudible(entry, track, index, parse, placed); });
}

Type Extractable::SetPlayListEntryAudibleAtPlayListFrameIndex(SXMediaPlayerPlayListEntryAudible* entry,
                                                              unsigned int track, unsigned int frame, bool parse,
                                                              SXMediaPlayerPlayListEntryAudible** placed) {
    return Guarded([&] {
        return SXMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(entry, track, frame, true, true, true,
                                                                                  parse, placed);
    });
}

Type Extractable::RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse) {
    return Guarded([&] { return SXMediaPlayerPlayList::RemovePlayListEntryAudible(track, index, parse); });
}

Type Extractable::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index, bool parse) {
    return Guarded(
        [&] { return SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, parse); });
}

Type Extractable::ReplacePlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* existing,
                                              SXMediaPlayerPlayListEntryAudible* replacement) {
    return Guarded([&] { return SXMediaPlayerPlayList::ReplacePlayListEntryAudible(existing, replacement, ""); });
}

Type Extractable::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    std::unique_ptr<Node> base(Node::Create());
    if (!base)
        return ERROR_MEM_ALLOC;
    if (Type status = SXMediaPlayerPlayList::Serialize(base.get()); status != ERROR_OKAY) {
        node->Clear();
        return status;
    }
    Node::PropertyMap props{{kBaseClass, base.release()}};
    node->SetMap(props);
    node->SetSerializedClassName(ClassName());
    node->SetVersion(1);
    return ERROR_OKAY;
}

Type Extractable::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != ClassName())
        return ERROR_INVALID_ARG;
    Node* base = nullptr;
    if (node->GetVersion() == 1) {
        Node::PropertyMap props;
        if (node->GetMap(&props) == ERROR_OKAY && props.count(kBaseClass))
            base = props[kBaseClass];
    } else if (node->GetVersion() == 0) {
        Node::IndexMap index;
        if (node->GetMap(&index) == ERROR_OKAY && index.count(kBaseClassIndex))
            base = index[kBaseClassIndex];
    }
    initialised_ = false;
    if (!base)
        return ERROR_OP_FAILED;
    // The part's tag, not this object's class, decides which reader runs.
    Type status = SXMediaPlayerPlayList::SelectiveDeserialize(this, base);
    initialised_ = status == ERROR_OKAY;
    return status;
}

SXMediaPlayerPlayListStandard* SXMediaPlayerPlayListStandard::Create(unsigned int width, unsigned int height,
                                                                     unsigned int rate, unsigned int scale,
                                                                     unsigned int audioSampleRate,
                                                                     double pixelAspectRatio) {
    return CreateInitialised<SXMediaPlayerPlayListStandard>(width, height, rate, scale, audioSampleRate,
                                                            pixelAspectRatio);
}

SXMediaPlayerPlayListStoryboard* SXMediaPlayerPlayListStoryboard::Create(unsigned int width, unsigned int height,
                                                                         unsigned int rate, unsigned int scale,
                                                                         unsigned int audioSampleRate,
                                                                         double pixelAspectRatio) {
    return CreateInitialised<SXMediaPlayerPlayListStoryboard>(width, height, rate, scale, audioSampleRate,
                                                              pixelAspectRatio);
}
