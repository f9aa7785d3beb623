#include "kavro/proxies/ShareServiceMsgBusProxy.h"

#include "kavro/messages/launcher/LauncherTopics.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/messages/share/ShareTopics.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus;
using namespace PVMessageBus::ShareService;

const char* const ShareServiceMsgBusProxy::kUploadStatusClientId = "halvane";

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;

const char* const kLauncherReadyTopic = kavro::topics::launcher::kReady;
const char* const kUploadStatusTopic = kavro::topics::share::kUploadStatus;
const char* const kCollectionCreatedTopic = kavro::topics::share::kCollectionCreated;

// The launch request's header "id" and the one service it names.
const char* const kShareServiceName = "share";

// The record of one item; the telemetry members only where a single file is
// shared.
MediaInfo recordOf(const MediaShareInfo& item, bool withTelemetry) {
    MediaInfo info;
    if (withTelemetry) {
        info.setTelemetryJSON(item.telemetryJSON);
        info.setHasTelemetry(item.hasTelemetry);
    }
    info.setKumi(item.kumi);
    info.setMediaType(item.mediaType);
    info.setMediaSubtype(item.mediaSubtype);
    info.setParentKumi(item.parentKumi);
    info.setRotation(item.rotation);
    for (const std::string& file : item.files)
        info.addFile(file);
    return info;
}

void appendItems(PVMsgShareCollection& message, const std::vector<MediaShareInfo>& items) {
    for (const MediaShareInfo& item : items)
        message.collection.push_back(recordOf(item, false));
}

}  // namespace

ShareServiceMsgBusProxy::ShareServiceMsgBusProxy(PVMsgBus* bus, ShareServiceCallbackInterface& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName(bus ? bus->getClientId() : std::string());
    init(nullptr, std::string());
}

ShareServiceMsgBusProxy::~ShareServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int ShareServiceMsgBusProxy::publishRequest(PVMsgBase& message) {
    return publish(&message, kNotRetained, kQos2, nullptr);
}

void ShareServiceMsgBusProxy::setCredentials(ShareServiceType service, std::string userId, std::string accessToken,
                                             std::string refreshToken, bool) {
    PVMessageShareCredentials request;
    request.setShareService(service);
    request.setUserId(std::move(userId));
    request.setAccessToken(std::move(accessToken));
    request.setRefreshToken(std::move(refreshToken));
    publishRequest(request);
}

void ShareServiceMsgBusProxy::enqueueFileForShare(ShareServiceType service, MediaShareInfo item, std::string title,
                                                  std::string description, std::string activities,
                                                  std::string location, std::string equipment, SharingLevel level,
                                                  UploadCallbacks, int) {
    PVMsgShareFile request;
    request.setActivities(std::move(activities));
    request.setDescription(std::move(description));
    request.setEquipmentUsed(std::move(equipment));
    request.setShareLevel(level);
    request.setLocationName(std::move(location));
    request.setShareService(service);
    request.setTitle(std::move(title));
    request.mediaInfo = recordOf(item, true);
    publishRequest(request);
}

void ShareServiceMsgBusProxy::enqueueCollectionForShare(ShareServiceType service, std::vector<MediaShareInfo> items,
                                                        std::string title, std::string description,
                                                        std::string activities, SharingLevel level, UploadCallbacks) {
    PVMsgShareCollection request;
    request.setTitle(std::move(title));
    request.setDescription(std::move(description));
    request.setActivities(std::move(activities));
    request.setShareLevel(level);
    request.setShareService(service);
    appendItems(request, items);
    publishRequest(request);
}

int ShareServiceMsgBusProxy::createCollection(ShareServiceType, std::vector<MediaShareInfo> items, std::string title,
                                              std::string&) {
    PVMsgCreateCollection request;
    request.setTitle(std::move(title));
    appendItems(request, items);
    publishRequest(request);
    return 0;
}

int ShareServiceMsgBusProxy::cancelUpload(std::string) { return 0; }

int ShareServiceMsgBusProxy::retryUpload(std::string) { return 0; }

void ShareServiceMsgBusProxy::cancelAllUploads(ShareServiceType service) {
    PVMsgControlUploads request;
    request.control.setVal(CancelUploadsControl(service));
    publishRequest(request);
}

void ShareServiceMsgBusProxy::pauseUploads() {
    PVMsgControlUploads request;
    request.control.setVal(UploadControlPause);
    publishRequest(request);
}

void ShareServiceMsgBusProxy::resumeUploads(bool immediate) {
    PVMsgControlUploads request;
    request.control.setVal(UploadControlResume);
    if (immediate)
        request.immediate.setVal(true);
    publishRequest(request);
}

void ShareServiceMsgBusProxy::onConnect(int) {
    for (const char* topic : {kLauncherReadyTopic, kUploadStatusTopic, kCollectionCreatedTopic})
        subscribe(topic, kQos2);
}

void ShareServiceMsgBusProxy::onLauncherReady(const std::string& text) {
    if (text.compare(0, 4, "true") != 0 || servicesLaunched())
        return;
    Launcher::PVMsgLaunchServices request;
    request.SetMsgId(kShareServiceName);
    request.AddService(kShareServiceName);
    publishRequest(request);
    setServicesLaunched(true);
}

void ShareServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - topic: %s\n", "onMessageReceipt", topic.c_str());
    const std::string text = message.getMessageAsString();
    if (topic == kLauncherReadyTopic) {
        onLauncherReady(text);
    } else if (topic == kUploadStatusTopic) {
        if (getName() != kUploadStatusClientId)
            return;
        PVMsgUploadStatus status;
        if (status.DeserializeString(text))
            mCallback.onUploadStatus(status);
    } else if (topic == kCollectionCreatedTopic) {
        PVMsgCollectionCreated created;
        if (created.DeserializeString(text))
            mCallback.onCollectionCreated(created);
    }
}
