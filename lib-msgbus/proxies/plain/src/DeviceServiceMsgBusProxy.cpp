#include "kavro/proxies/DeviceServiceMsgBusProxy.h"

#include "kavro/messages/device/DeviceTopics.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus::DeviceService;

const char* const DeviceServiceMsgBusProxy::UIReadyTopic = kavro::topics::device::kUiready;

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;
const PVMsgBusRetain kRetained = 1;

using CallbackOperation = void (PVDeviceServiceCallback::*)(PVMsgBusMessage&);

// The subscriptions, in the order they are made, each with the callback
// operation its messages reach. The camera-settings command is heard but
// handed to nobody.
const struct {
    const char* topic;
    CallbackOperation operation;
} kSubscriptions[] = {
    {kavro::topics::device::kConnectedDevices, &PVDeviceServiceCallback::ConnectedDevices},
    {kavro::topics::device::kOffloadProgress, &PVDeviceServiceCallback::ImportProgress},
    {kavro::topics::device::kOffloadFinished, &PVDeviceServiceCallback::ImportFinish},
    {kavro::topics::device::kDeleteProgress, &PVDeviceServiceCallback::DeleteProgress},
    {kavro::topics::device::kDeleteFinished, &PVDeviceServiceCallback::DeleteFinish},
    {kavro::topics::device::kFirmwareUpdateProgress, &PVDeviceServiceCallback::FirmwareUpdateProgress},
    {kavro::topics::device::kFirmwareUpdateFinished, &PVDeviceServiceCallback::FirmwareUpdateFinish},
    {kavro::topics::device::kCameraSettingsUpdate, nullptr},
    {kavro::topics::device::kDeviceTimeSyncRequest, &PVDeviceServiceCallback::CameraSyncMessage},
    {kavro::topics::device::kEnumerationProgress, &PVDeviceServiceCallback::EnumerationProgress},
    {kavro::topics::device::kPowerLevelInfo, &PVDeviceServiceCallback::PowerChangeMessage},
    {kavro::topics::device::kFirmwareDownloadedStatus, &PVDeviceServiceCallback::FirmwareUpdateDownloadedStatusMessage},
};

// A command naming nothing but the device.
template <typename Command>
Command deviceCommand(std::string deviceId) {
    Command command;
    command.SetDeviceId(std::move(deviceId));
    return command;
}

}  // namespace

DeviceServiceMsgBusProxy::DeviceServiceMsgBusProxy(PVMsgBus* bus, PVDeviceServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    // Named after the bus's client id; joins the bus under that name.
    init(nullptr, bus ? bus->getClientId() : std::string());
}

DeviceServiceMsgBusProxy::~DeviceServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int DeviceServiceMsgBusProxy::publishCommand(PVMessageBus::PVMsgBase& message) {
    message.SetMsgId(message.Topic());
    return publish(&message, kNotRetained, kQos2, nullptr);
}

void DeviceServiceMsgBusProxy::ImportAll(std::string deviceId) {
    PVOffloadAllMsg command = deviceCommand<PVOffloadAllMsg>(std::move(deviceId));
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::DeleteAll(std::string deviceId) {
    PVDeleteAllMsg command = deviceCommand<PVDeleteAllMsg>(std::move(deviceId));
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::CancelImport(std::string deviceId) {
    PVOffloadCancelledMsg command = deviceCommand<PVOffloadCancelledMsg>(std::move(deviceId));
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::CancelDelete(std::string deviceId) {
    PVDeleteCancelledMsg command = deviceCommand<PVDeleteCancelledMsg>(std::move(deviceId));
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::CameraSettingsUpdate(std::string deviceId, std::string friendlyName,
                                                    std::string /*offloadDirectory*/, bool autoImport,
                                                    bool autoDelete) {
    PVCameraSettingsUpdateMsg command = deviceCommand<PVCameraSettingsUpdateMsg>(std::move(deviceId));
    command.SetFriendlyName(std::move(friendlyName));
    command.SetAutoOffload(autoImport);
    command.SetAutoDelete(autoDelete);
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::FirmwareUpdate(std::string deviceId) {
    PVFirmwareUpdateMsg command = deviceCommand<PVFirmwareUpdateMsg>(std::move(deviceId));
    publishCommand(command);
}

void DeviceServiceMsgBusProxy::UpgradeFirmwareToDeleteResponse(std::string deviceId, bool upgradeNow) {
    PVUpdateFirmwareToDeleteResponseMsg answer =
        deviceCommand<PVUpdateFirmwareToDeleteResponseMsg>(std::move(deviceId));
    answer.SetUpdateFirmwareNow(upgradeNow);
    publishCommand(answer);
}

void DeviceServiceMsgBusProxy::UIReady() {
    PVMsgBusMessage ready(getClientId(), kQos2, kRetained);
    publish(UIReadyTopic, ready, nullptr);
}

void DeviceServiceMsgBusProxy::onConnect(int) {
    for (const auto& s : kSubscriptions)
        subscribe(s.topic, kQos2);
}

void DeviceServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - topic: %s\n", "onMessageReceipt", topic.c_str());
    for (const auto& s : kSubscriptions) {
        if (topic == s.topic) {
            if (s.operation)
                (mCallback.*s.operation)(message);
            return;
        }
    }
}
