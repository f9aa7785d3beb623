#include "kavro/proxies/MediaFolderServiceMsgBusProxy.h"

#include "kavro/messages/media/MediaTopics.h"
#include "kavro/messages/mediafolder/MediaFolderTopics.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/proxies/ProxyLog.h"
#include "kavro/proxies/ProxyPublish.h"

using kavro::proxies::kProxyLogError;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::kProxyNotRetained;
using kavro::proxies::kProxyQos;
using kavro::proxies::kProxyRetained;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus;
using namespace PVMessageBus::MediaFolderService;

namespace {

const char* const kFolderListTopic = kavro::topics::mediafolder::kFolderList;
const char* const kIndexFolderTopic = kavro::topics::mediafolder::kIndexFolder;
const char* const kIndexProgressTopic = kavro::topics::mediafolder::kIndexProgress;
const char* const kIndexFinishedTopic = kavro::topics::mediafolder::kIndexFinished;
const char* const kReadyTopic = kavro::topics::mediafolder::kReady;
const char* const kMediaDriveTopic = kavro::topics::media::kMediadrive;

}  // namespace

bool IsUsableWatchLocation(const std::shared_ptr<KavroFileURIObj>& location) {
    return location && !location->Path().empty();
}

MediaFolderServiceMsgBusProxy::MediaFolderServiceMsgBusProxy(PVMsgBus* bus, PVMediaFolderServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName(getClientId());
    init(nullptr, std::string());
}

MediaFolderServiceMsgBusProxy::~MediaFolderServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

void MediaFolderServiceMsgBusProxy::publishFolderRequest(
    PVMsgBase& request, std::shared_ptr<KavroFileURIObj> folder, PVMsgBusRetain retain, const char* caller,
    const std::function<void(std::shared_ptr<KavroFileURIObj>)>& setFolder) {
    if (!IsUsableWatchLocation(folder)) {
        ProxyLog(kProxyLogError, "  [ERROR]: %s: no folder location, nothing sent\n", caller);
        return;
    }
    request.SetMsgId(request.Topic());
    setFolder(std::move(folder));
    publish(&request, retain, kProxyQos, nullptr);
}

void MediaFolderServiceMsgBusProxy::GetWatchFolderListRequest() {
    PVWatchFolderListMsg request;
    request.SetMsgId(request.Topic());
    publish(&request, kProxyNotRetained, kProxyQos, nullptr);
}

void MediaFolderServiceMsgBusProxy::AddWatchFolder(std::shared_ptr<KavroFileURIObj> folder) {
    PVAddWatchFolderMsg request;
    publishFolderRequest(request, std::move(folder), kProxyRetained, "AddWatchFolder",
                         [&](std::shared_ptr<KavroFileURIObj> f) { request.SetWatchFolder(std::move(f)); });
}

void MediaFolderServiceMsgBusProxy::DeleteWatchFolder(unsigned int watchReferenceNumber) {
    PVDeleteWatchFolderMsg request;
    request.SetMsgId(request.Topic());
    request.SetWatchReferenceNumber(watchReferenceNumber);
    publish(&request, kProxyNotRetained, kProxyQos, nullptr);
}

void MediaFolderServiceMsgBusProxy::IndexWatchFolder(std::shared_ptr<KavroFileURIObj> folder) {
    PVIndexFolderMsg request;
    publishFolderRequest(request, std::move(folder), kProxyNotRetained, "IndexWatchFolder",
                         [&](std::shared_ptr<KavroFileURIObj> f) { request.SetIndexFolder(std::move(f)); });
}

void MediaFolderServiceMsgBusProxy::onConnect(int) {
    for (const char* topic :
         {kFolderListTopic, kIndexFolderTopic, kIndexProgressTopic, kIndexFinishedTopic, kReadyTopic, kMediaDriveTopic})
        subscribe(topic, kProxyQos);
}

void MediaFolderServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - topic: %s\n", "onMessageReceipt", topic.c_str());
    if (topic == kFolderListTopic)
        mCallback.GetWatchFoldersListResponse(message);
    else if (topic == kIndexProgressTopic)
        mCallback.IndexWatchFolderProgress(message);
    else if (topic == kIndexFinishedTopic)
        mCallback.IndexWatchFolderFinish(message);
    else if (topic == kMediaDriveTopic)
        GetWatchFolderListRequest();
}
