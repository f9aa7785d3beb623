// What a component asks of the media service, and what the service hands
// back. The plain media proxy implements the interface; the page-facing
// media object drives it and implements the callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order. Operations marked "nothing" have no message on the
// bus: their default bodies do nothing and their callbacks never come.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
// A media collection as the collection callbacks would list it. No message
// carries collections yet, so the record holds nothing.
class PVSerializableCollection {};
}  // namespace PVMessageBus

class PVMediaServiceInterface {
public:
    using MediaList = std::vector<PVMessageBus::PVSerializableMedia>;

    // Publishes the request unchanged.
    virtual void AddMedia(PVMessageBus::MediaService::PVMsgAddMediaReq& request) = 0;
    // Publishes the request and waits up to 5 s for the media-added reply
    // whose media "Url" equals the request's "path". Returns: that reply's
    // return code, or code -1 "Timeout waiting for thumb create".
    virtual PVMessageBus::PVMsgReturnCode AddMediaSynchronous(PVMessageBus::MediaService::PVMsgAddMediaReq& request) = 0;
    // Nothing.
    virtual void AddMediaDerivative(std::string, std::string, std::string) {}
    virtual void CreateMediaDerivative(std::string, std::string) {}
    // Publishes the request unchanged.
    virtual void UpdateMedia(PVMessageBus::MediaService::PVMsgUpdateMediaReq& request) = 0;
    // A date change carrying a copy of the record.
    virtual void ChangeMediaDateTime(PVMessageBus::PVSerializableMediaDateTime& dateTime) = 0;
    virtual void DeleteMedia(std::string kumi, bool force) = 0;
    // A media request carrying a copy of the filter.
    virtual void ShowMedia(PVMessageBus::PVMsgMediaFilter& filter) = 0;
    // The same with "recentlyAdded" set.
    virtual void ShowRecentlyAddedMedia(PVMessageBus::PVMsgMediaFilter& filter) = 0;
    virtual void ShowExportedMedia(PVMessageBus::PVMsgMediaFilter& filter) = 0;
    // Publishes the request unchanged.
    virtual void GetMediaSet(PVMessageBus::MediaService::PVMsgMediaSetRequest& request) = 0;
    virtual void AddMediaSpotmark(std::string kumi, unsigned int tag) = 0;
    virtual void DeleteMediaSpotmark(std::string kumi, unsigned int tag) = 0;
    // Publish the requests unchanged.
    virtual void FolderMediaRequest(PVMessageBus::MediaService::PVMsgFolderContentsReq& request) = 0;
    virtual void FolderMoveReq(PVMessageBus::MediaService::PVMsgMoveLibraryFolder& request) = 0;
    // Nothing.
    virtual void RemoveFolderMedia(PVMessageBus::MediaService::PVMsgFolderContentsRemoveFromLibrary&) {}
    virtual void RemoveMedia(std::string kumi) = 0;
    // Publishes the request unchanged.
    virtual void SetMediaDriveStatus(PVMessageBus::MediaService::PVMsgSetMediaDriveStatus& request) = 0;
    // Nothing.
    virtual void CreateCollection(std::string) {}
    virtual void UpdateCollection(int, std::string) {}
    virtual void AddMediaToCollection(int, int) {}
    virtual void RemoveMediaFromCollection(int, int) {}
    virtual void RetrieveCollection(int) {}
    virtual void DeleteCollection(int) {}
    virtual void ListCollections() {}

protected:
    ~PVMediaServiceInterface() = default;
};

// Called on the media proxy's event thread, one message at a time; the
// arguments belong to the caller and live for the call only.
class PVMediaServiceCallback {
public:
    using MediaList = std::vector<PVMessageBus::PVSerializableMedia>;

    virtual void MediaServiceReady() = 0;
    virtual void MediaAdded(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media) = 0;
    virtual void MediaDerivativeAdded(PVMessageBus::PVMsgReturnCode&) {}
    virtual void MediaUpdated(PVMessageBus::PVMsgReturnCode& code, MediaList& media) = 0;
    virtual void MediaUpdated(PVMessageBus::PVMsgReturnCode&, MediaList&, std::string) {}
    // `force` is always false.
    virtual void MediaDeleted(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media,
                              bool force) = 0;
    virtual void MediaRemoved(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media) = 0;
    // `text` is always empty.
    virtual void MediaInformation(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId,
                                  std::string text) = 0;
    virtual void RecentlyAddedMedia(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) = 0;
    virtual void ExportedMedia(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) = 0;
    virtual void MediaSet(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) = 0;
    virtual void FolderMediaResponse(PVMessageBus::PVMsgReturnCode&, MediaList&,
                                     PVMessageBus::MediaService::PVMsgFolderContentsReq*) {}
    virtual void FolderMoveResponse(PVMessageBus::PVMsgReturnCode&, PVMessageBus::MediaService::PVMsgMoveLibraryFolder*) {}
    // The signed-in user's access token, deciphered; empty when signed out.
    virtual void SetAccessToken(std::string& token) = 0;
    virtual void CollectionCreated(PVMessageBus::PVMsgReturnCode&) {}
    virtual void CollectionUpdated(PVMessageBus::PVMsgReturnCode&) {}
    virtual void MediaAddedToCollection(PVMessageBus::PVMsgReturnCode&) {}
    virtual void MediaRemovedFromCollection(PVMessageBus::PVMsgReturnCode&) {}
    virtual void CollectionInformation(PVMessageBus::PVMsgReturnCode&, MediaList&) {}
    virtual void CollectionDeleted(PVMessageBus::PVMsgReturnCode&) {}
    virtual void CollectionsListed(PVMessageBus::PVMsgReturnCode&, std::vector<PVMessageBus::PVSerializableCollection>&) {}

protected:
    ~PVMediaServiceCallback() = default;
};
