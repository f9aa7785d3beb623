// Arbitrary text read into every message class of the services' message
// libraries; an accepted message is written out again and read back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

template <typename Message>
std::unique_ptr<PVMsgBase> make() {
    return std::make_unique<Message>();
}

const std::vector<std::function<std::unique_ptr<PVMsgBase>()>>& classes() {
    static const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> all = {
        make<PVMsgMediaRequest>,
        make<PVMsgRecentMediaRequest>,
        make<PVMsgExportMediaRequest>,
        make<PVMsgMediaSetRequest>,
        make<PVMsgMediaInfoReq>,
        make<PVMsgMediaDeleteRequest>,
        make<PVMsgMediaRemoveRequest>,
        make<PVMsgSetMediaDriveStatus>,
        make<PVMsgFolderContentsReq>,
        make<PVMsgFolderContentsRemoveFromLibrary>,
        make<PVMsgMoveLibraryFolder>,
        make<PVMsgChangeMediaDateTime>,
        make<PVMsgAddMediaReq>,
        make<PVMsgUpdateMediaReq>,
        make<PVMsgAddCloudMediaReq>,
        make<PVMsgUpdateCloudMediaReq>,
        make<PVMsgUpdateCloudMediaURLReq>,
        make<PVMsgSwapPhotoThumbReq>,
        make<PVMsgAddSpotmarkReq>,
        make<PVMsgDeleteSpotmarkReq>,
        make<PVMsgReplacePhotoThumbnail>,
        make<PVMsgMediaInfo>,
        make<PVMsgRecentlyAddedInfo>,
        make<PVMsgExportedMediaInfo>,
        make<PVMsgMediaSet>,
        make<PVMsgMediaAdded>,
        make<PVMsgMediaDeleted>,
        make<PVMsgMediaRemoved>,
        make<PVMsgMediaUpdated>,
        make<PVMsgFolderContentsResponseInfo>,
        make<PVMsgMoveFolderResponseInfo>,
        make<Authentication::PVMsgLogout>,
    };
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& make : classes()) {
        std::unique_ptr<PVMsgBase> message = make();
        if (!message->DeserializeString(text))
            continue;
        const std::string written = message->SerializeAsString();
        std::unique_ptr<PVMsgBase> again = make();
        again->DeserializeString(written);
    }
    ReadMediaInfoMessage(text);
    return 0;
}
