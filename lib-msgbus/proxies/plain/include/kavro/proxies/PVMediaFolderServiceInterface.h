// What a component asks of the media-folder service (the folders it
// watches and indexes), and what the service hands back. The plain
// watch-folder proxy implements the interface; the page-facing watch-folder
// object drives it and implements the callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <memory>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/msgbus/PVMsgBusMessage.h"

class PVMediaFolderServiceInterface {
public:
    // Asks for the watch list (answered through GetWatchFoldersListResponse).
    virtual void GetWatchFolderListRequest() = 0;
    // Asks the service to watch the folder. A null location, or one without
    // an address, sends nothing.
    virtual void AddWatchFolder(std::shared_ptr<KavroFileURIObj> folder) = 0;
    // Ends the watch that the list reported with this number.
    virtual void DeleteWatchFolder(unsigned int watchReferenceNumber) = 0;
    // Asks the service to index the folder. A null location, or one without
    // an address, sends nothing.
    virtual void IndexWatchFolder(std::shared_ptr<KavroFileURIObj> folder) = 0;

protected:
    ~PVMediaFolderServiceInterface() = default;
};

// Called on the watch-folder proxy's event thread, one message at a time,
// with each notice as it came (the callback reads it).
class PVMediaFolderServiceCallback {
public:
    virtual void GetWatchFoldersListResponse(PVMsgBusMessage& message) = 0;
    virtual void IndexWatchFolderProgress(PVMsgBusMessage& message) = 0;
    virtual void IndexWatchFolderFinish(PVMsgBusMessage& message) = 0;

protected:
    ~PVMediaFolderServiceCallback() = default;
};

// Whether a watch-folder request can name the location: it exists and has
// an address (a path), so that it encodes.
bool IsUsableWatchLocation(const std::shared_ptr<KavroFileURIObj>& location);
