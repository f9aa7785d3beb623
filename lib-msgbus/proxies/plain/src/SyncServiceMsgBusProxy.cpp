#include "kavro/proxies/SyncServiceMsgBusProxy.h"

using namespace PVMessageBus;

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;
const int kUrgent = 1;

}  // namespace

SyncServiceMsgBusProxy::SyncServiceMsgBusProxy(PVMsgBus* bus, SyncServiceCallbackInterface& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    if (bus)
        setName(bus->getClientId());
    init(nullptr, std::string());
}

SyncServiceMsgBusProxy::~SyncServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int SyncServiceMsgBusProxy::publishRequest(PVMsgBase& message) {
    return publish(&message, kNotRetained, kQos2, nullptr);
}

void SyncServiceMsgBusProxy::UpdateMediaURL(std::string& kumi) {
    MediaService::PVMsgUpdateCloudMediaURLReq request;
    request.kumi.setVal(kumi);
    request.SetPriority(kUrgent);  // the request's own member, not the header's
    publishRequest(request);
}

void SyncServiceMsgBusProxy::DownloadCloudMedia(std::vector<std::string> kumis) {
    SyncMsgs::PVMsgDownloadCloudMedia request;
    for (std::string& kumi : kumis)
        request.kumis.push_back(std::move(kumi));
    request.SetPriority(kUrgent);
    publishRequest(request);
}

void SyncServiceMsgBusProxy::publishControl(int control) {
    SyncMsgs::PVMsgControlSync request;
    request.Control.setVal(control);
    request.SetPriority(kUrgent);
    publishRequest(request);
}

void SyncServiceMsgBusProxy::PauseSync() {
    publishControl(SyncMsgs::SyncControlPause);
}

void SyncServiceMsgBusProxy::ResumeSync() {
    publishControl(SyncMsgs::SyncControlResume);
}

void SyncServiceMsgBusProxy::CheckForNewCloudMedia() {
    SyncMsgs::PVMsgCheckCloudMedia request;
    publishRequest(request);
}

void SyncServiceMsgBusProxy::onConnect(int) {
    SyncMsgs::PVMsgMediaSyncUpdate state;
    subscribe(state.Topic(), kQos2);
}

void SyncServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    SyncMsgs::PVMsgMediaSyncUpdate state;
    if (topic != state.Topic() || !state.DeserializeString(message.getMessageAsString()))
        return;
    mCallback.UpdateMediaSyncStatus(state);
}
