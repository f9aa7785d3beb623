// MediaFolderServiceMsgBusProxy: the plain bus client of the media-folder
// service, named after the bus's client id. It publishes the watch-list,
// add, delete and index requests (QoS 2; only adding a watch is retained,
// so that a service started later still learns it), each with its own
// command topic as header "id", and hands the service's list, progress and
// finish notices, unread, to its callback. A drive notice
// ("kavro/media/command/mediadrive") makes it ask for the list again.
//
// Requests naming a null location, or one without an address, publish
// nothing: the service could not tell which folder was meant.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the requests may be called from any thread; onConnect runs on the
// bus's network thread, onMessageReceipt and the callback on the proxy's
// event thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/PVMediaFolderServiceInterface.h"

class MediaFolderServiceMsgBusProxy : public PVMsgBusClient, public PVMediaFolderServiceInterface {
public:
    MediaFolderServiceMsgBusProxy(PVMsgBus* bus, PVMediaFolderServiceCallback& callback);
    ~MediaFolderServiceMsgBusProxy() override;
    MediaFolderServiceMsgBusProxy(const MediaFolderServiceMsgBusProxy&) = delete;
    MediaFolderServiceMsgBusProxy& operator=(const MediaFolderServiceMsgBusProxy&) = delete;

    void GetWatchFolderListRequest() override;
    void AddWatchFolder(std::shared_ptr<KavroFileURIObj> folder) override;
    void DeleteWatchFolder(unsigned int watchReferenceNumber) override;
    // "preventZeroAlert" stays false.
    void IndexWatchFolder(std::shared_ptr<KavroFileURIObj> folder) override;

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // Stamps the request's topic as "id", lets setFolder store the folder
    // and publishes (QoS 2); an unusable folder is logged and sends nothing.
    void publishFolderRequest(PVMessageBus::PVMsgBase& request, std::shared_ptr<KavroFileURIObj> folder,
                              PVMsgBusRetain retain, const char* caller,
                              const std::function<void(std::shared_ptr<KavroFileURIObj>)>& setFolder);

    PVMediaFolderServiceCallback& mCallback;
};
