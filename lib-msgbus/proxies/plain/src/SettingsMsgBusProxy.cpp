#include "kavro/proxies/SettingsMsgBusProxy.h"

#include "kavro/messages/device/DeviceTopics.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/sync/PVMsgSyncService.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/messages/update/PVMsgUpdateService.h"
#include "kavro/messages/update/UpdateTopics.h"
#include "kavro/proxies/ProxyLog.h"
#include "kavro/proxies/ProxyPublish.h"

using kavro::proxies::kProxyLogInfo;
using kavro::proxies::kProxyNotRetained;
using kavro::proxies::kProxyQos;
using kavro::proxies::kProxyRetained;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus;

const char* const SettingsMsgBusProxy::ReadyTopic = kavro::topics::update::kSettingsReady;

namespace {

const char* const kCheckResponseTopic = kavro::topics::update::kCheckresponse;
const char* const kFirmwareProgressTopic = kavro::topics::device::kFirmwareUpdateProgress;
const char* const kFirmwareFinishedTopic = kavro::topics::device::kFirmwareUpdateFinished;
const char* const kRemoteSettingsTopic = kavro::topics::update::kFetchsettingsresponse;

// Device commands name their own topic as header "id".
void stampDeviceCommand(PVMsgBase& message) {
    message.SetMsgId(message.Topic());
}

}  // namespace

SettingsMsgBusProxy::SettingsMsgBusProxy(PVMsgBus* bus, SettingsServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName("settings");
    init(nullptr, std::string());
}

SettingsMsgBusProxy::~SettingsMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

void SettingsMsgBusProxy::CheckForUpdateNow(std::string currentVersion, bool autoUpdate) {
    UpdateService::PVMsgUpdateTKACheckNowRequest request;
    request.SetCurrentVersion(std::move(currentVersion));
    request.SetAutoUpdateFlag(autoUpdate);
    publish(&request, kProxyNotRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::CameraSettingsUpdate(std::string deviceId, std::string friendlyName, std::string,
                                               bool autoImport, bool autoDelete) {
    DeviceService::PVCameraSettingsUpdateMsg command;
    stampDeviceCommand(command);
    command.SetDeviceId(std::move(deviceId));
    command.SetFriendlyName(std::move(friendlyName));
    command.SetAutoOffload(autoImport);
    command.SetAutoDelete(autoDelete);
    publish(&command, kProxyNotRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::OffloadSettingsChanged(std::string key) {
    DeviceService::PVOffloadSettingsChanged command;
    stampDeviceCommand(command);
    command.SetKey(std::move(key));
    publish(&command, kProxyNotRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::FirmwareUpdate(std::string deviceId) {
    DeviceService::PVFirmwareUpdateMsg command;
    stampDeviceCommand(command);
    command.SetDeviceId(std::move(deviceId));
    publish(&command, kProxyNotRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::CloudSettingsChanged(std::string key) {
    SyncMsgs::PVMsgCloudSettingsChanged message;
    message.SettingsKey.setVal(std::move(key));
    publish(&message, kProxyNotRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::SendUILanguageMessage(std::string language) {
    PVMsgSystemLanguage message;
    message.SetUILanguage(std::move(language));
    publish(&message, kProxyRetained, kProxyQos, nullptr);
}

void SettingsMsgBusProxy::FetchRemoteSettings() {}

void SettingsMsgBusProxy::onConnect(int) {
    for (const char* topic :
         {ReadyTopic, kCheckResponseTopic, kFirmwareProgressTopic, kFirmwareFinishedTopic, kRemoteSettingsTopic})
        subscribe(topic, kProxyQos);
    PVMsgBusMessage ready(std::string("true"), kProxyQos, kProxyNotRetained);
    publish(ReadyTopic, ready, nullptr);
}

void SettingsMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    const std::string text = message.getMessageAsString();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s: Processing topic %s\nMessage:\n%s\n", "onMessageReceipt", topic.c_str(),
             text.c_str());
    if (topic == kCheckResponseTopic) {
        UpdateService::PVMsgUpdateTKACheckNowResponse response;
        if (response.DeserializeString(text))
            mCallback.UpdaterAvailable(response.GetServerVersion());
    } else if (topic == kFirmwareProgressTopic) {
        mCallback.FirmwareUpdateProgress(message);
    } else if (topic == kFirmwareFinishedTopic) {
        mCallback.FirmwareUpdateFinish(message);
    } else if (topic == kRemoteSettingsTopic) {
        UpdateService::PVMsgFetchRemoteSettingsResponse response;
        if (response.DeserializeString(text))
            mCallback.RemoteSettingsChanged(response.GetRemoteSettings());
    }
}
