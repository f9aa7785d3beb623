// Making a playlist of the right kind from a node, and reading the base part
// of a concrete playlist by the class its tag names. These live with the
// concrete kinds, which the playlist object itself does not know.
#include <memory>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Node = SXMediaPlayerSerializationObject;

namespace {

using VideoSourceBin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using MusicSourceBin = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using TitleSourceBin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;

// The concrete kind's own reader, when `list` is of that kind; else 5.
template <typename Kind>
Type ReadAs(PlayList* list, Node* node) {
    auto* concrete = dynamic_cast<Kind*>(list);
    return concrete ? concrete->Kind::Deserialize(node) : ERROR_OP_FAILED;
}

}  // namespace

PlayList* PlayList::Create(Node* node, GlobalCallerCallType_FileNameQuery_Procedure* fileNameQuery,
                           GlobalCallerCallType_FontPropertiesQuery_Procedure* fontPropertiesQuery) {
    if (!node)
        return nullptr;
    std::unique_ptr<PlayList> list;
    if (node->GetSerializedClassName() == SXMediaPlayerPlayListStoryboard::kClassName)
        list = std::make_unique<SXMediaPlayerPlayListStoryboard>();
    else if (node->GetSerializedClassName() == VideoSourceBin::kClassName)
        list = std::make_unique<VideoSourceBin>();
    else if (node->GetSerializedClassName() == MusicSourceBin::kClassName)
        list = std::make_unique<MusicSourceBin>();
    else if (node->GetSerializedClassName() == TitleSourceBin::kClassName)
        list = std::make_unique<TitleSourceBin>();
    if (!list)
        return nullptr;
    if (fileNameQuery && list->SetFileNameQueryCallback(fileNameQuery) != ERROR_OKAY)
        return nullptr;
    if (fontPropertiesQuery && list->SetFontPropertiesQueryCallback(fontPropertiesQuery) != ERROR_OKAY)
        return nullptr;
    if (list->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return list.release();
}

Type PlayList::SelectiveDeserialize(PlayList* list, Node* node) {
    if (!list || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == "SXMediaPlayerPlayList")
        return list->PlayList::Deserialize(node);
    if (tag == SXMediaPlayerPlayListStandard::kClassName)
        return ReadAs<SXMediaPlayerPlayListStandard>(list, node);
    if (tag == SXMediaPlayerPlayListStoryboard::kClassName)
        return ReadAs<SXMediaPlayerPlayListStoryboard>(list, node);
    if (tag == VideoSourceBin::kClassName)
        return ReadAs<VideoSourceBin>(list, node);
    if (tag == MusicSourceBin::kClassName)
        return ReadAs<MusicSourceBin>(list, node);
    if (tag == TitleSourceBin::kClassName)
        return ReadAs<TitleSourceBin>(list, node);
    return ERROR_INVALID_ARG;
}
