#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

#include <QtCore/QMetaMethod>

#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/proxies/DevicePageJson.h"
#include "kavro/proxies/ProxyLog.h"

using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus::DeviceService;

const char* const QtDeviceServiceMsgBusProxy::DevicePluginClientId = "deviceplugin";

namespace {

// Reads the payload into the message. Returns: whether it read (the class
// identity included).
template <typename Message>
bool readPayload(PVMsgBusMessage& payload, Message& message) {
    return message.DeserializeString(payload.getMessageAsString());
}

QString pageText(const std::string& json) {
    return QString::fromStdString(json);
}

}  // namespace

QtDeviceServiceMsgBusProxy::QtDeviceServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroDeviceService"),
      mAnalytics(std::make_unique<AnalyticsMsgBusProxy>(bus, "deviceanalytics", this)) {
    // A direct call on the GUI thread, queued to it from the event thread.
    connect(this, &QtDeviceServiceMsgBusProxy::SignalSleepOnMain, this, &QtDeviceServiceMsgBusProxy::SleepOnMain,
            Qt::AutoConnection);
    // Last: its callbacks may run as soon as it has joined a connected bus.
    mProxy = std::make_unique<DeviceServiceMsgBusProxy>(bus, *this);
}

QtDeviceServiceMsgBusProxy::~QtDeviceServiceMsgBusProxy() {
    // The proxy's event thread stops here, before the analytics client and
    // anything else of this object goes away.
    mProxy.reset();
    mAnalytics.reset();
}

void QtDeviceServiceMsgBusProxy::UIReady() {
    mProxy->UIReady();
}

bool QtDeviceServiceMsgBusProxy::reportsFirmware() {
    return mProxy->getName() == DevicePluginClientId;
}

void QtDeviceServiceMsgBusProxy::connectNotify(const QMetaMethod& signal) {
    void (QtDeviceServiceMsgBusProxy::*const listSignal)(QString) = &QtDeviceServiceMsgBusProxy::ConnectedDevices;
    if (signal != QMetaMethod::fromSignal(listSignal))
        return;
    QString last;
    {
        std::lock_guard<std::mutex> lock(mLastDevicesMutex);
        last = mLastDevices;
    }
    // Queued: the connection is still being made; a list read meanwhile
    // follows this one, as the event thread's signals are queued as well.
    if (!last.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, last] { emit ConnectedDevices(last); }, Qt::QueuedConnection);
}

std::string QtDeviceServiceMsgBusProxy::firmwareSequence() {
    std::lock_guard<std::mutex> lock(mFirmwareSequenceMutex);
    return mFirmwareSequence;
}

// Slots (GUI thread).

void QtDeviceServiceMsgBusProxy::ImportAll(QString deviceId) {
    emit SignalSleepOnMain(false);
    mProxy->ImportAll(deviceId.toStdString());
}

void QtDeviceServiceMsgBusProxy::DeleteAll(QString deviceId) {
    mProxy->DeleteAll(deviceId.toStdString());
}

void QtDeviceServiceMsgBusProxy::CancelImport(QString deviceId) {
    mProxy->CancelImport(deviceId.toStdString());
}

void QtDeviceServiceMsgBusProxy::CancelDelete(QString deviceId) {
    mProxy->CancelDelete(deviceId.toStdString());
}

void QtDeviceServiceMsgBusProxy::CameraSettingsUpdate(QString deviceId, QString friendlyName, QString offloadDirectory,
                                                      bool autoImport, bool autoDelete) {
    mProxy->CameraSettingsUpdate(deviceId.toStdString(), friendlyName.toStdString(), offloadDirectory.toStdString(),
                                 autoImport, autoDelete);
}

void QtDeviceServiceMsgBusProxy::UpdateFirmware(QString deviceId, QString sessionId) {
    {
        std::lock_guard<std::mutex> lock(mFirmwareSequenceMutex);
        mFirmwareSequence = sessionId.toStdString();
    }
    mProxy->FirmwareUpdate(deviceId.toStdString());
}

void QtDeviceServiceMsgBusProxy::UpgradeFirmwareToDeleteResponse(QString deviceId, bool upgrade) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - Upgrade %d\n", "UpgradeFirmwareToDeleteResponse", upgrade ? 1 : 0);
    mProxy->UpgradeFirmwareToDeleteResponse(deviceId.toStdString(), upgrade);
}

void QtDeviceServiceMsgBusProxy::SleepOnMain(bool sleep) {
    if (!sleep)
        ++mOffloadCount;
    else if (mOffloadCount > 0)
        --mOffloadCount;
}

// Callbacks (the device proxy's event thread).

void QtDeviceServiceMsgBusProxy::ConnectedDevices(PVMsgBusMessage& message) {
    const std::string text = message.getMessageAsString();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n%s\n", "ConnectedDevices", text.c_str());
    PVConnectedDevicesMsg devices;
    if (!devices.DeserializeString(text))
        return;
    const std::string json = kavro::proxies::ConnectedDevicesJson(devices);
    ProxyLog(kProxyLogInfo, "   [INFO]: Emitting to ConnectedDevices:\n%s\n", json.c_str());
    const QString list = pageText(json);
    {
        std::lock_guard<std::mutex> lock(mLastDevicesMutex);
        mLastDevices = list;
    }
    emit ConnectedDevices(list);
}

void QtDeviceServiceMsgBusProxy::ImportProgress(PVMsgBusMessage& message) {
    PVOffloadProgressMsg progress;
    if (readPayload(message, progress))
        emit ImportProgress(pageText(kavro::proxies::ImportProgressJson(progress)));
}

void QtDeviceServiceMsgBusProxy::ImportFinish(PVMsgBusMessage& message) {
    PVOffloadCompleteMsg finish;
    if (!readPayload(message, finish))
        return;
    emit ImportFinish(pageText(kavro::proxies::ImportFinishJson(finish)));
    emit SignalSleepOnMain(true);
}

void QtDeviceServiceMsgBusProxy::DeleteProgress(PVMsgBusMessage& message) {
    PVDeleteProgressMsg progress;
    if (readPayload(message, progress))
        emit DeleteProgress(pageText(kavro::proxies::DeleteProgressJson(progress)));
}

void QtDeviceServiceMsgBusProxy::DeleteFinish(PVMsgBusMessage& message) {
    PVDeleteCompletedMsg finish;
    if (readPayload(message, finish))
        emit DeleteFinish(pageText(kavro::proxies::DeleteFinishJson(finish)));
}

void QtDeviceServiceMsgBusProxy::FirmwareUpdateProgress(PVMsgBusMessage& message) {
    PVFirmwareUpdateProgressMsg progress;
    if (!readPayload(message, progress))
        return;
    const std::string json = kavro::proxies::FirmwareUpdateProgressJson(progress);
    if (progress.GetTransferPhase() == FirmwareTransferInstalling && reportsFirmware())
        mAnalytics->reportFirmwareUpdateReboot(firmwareSequence(),
                                               kavro::proxies::FirmwareAnalyticsDeviceType(progress.GetDeviceType()));
    emit FirmwareUpdateProgress(pageText(json));
}

void QtDeviceServiceMsgBusProxy::FirmwareUpdateFinish(PVMsgBusMessage& message) {
    PVFirmwareUpdateCompletedMsg finish;
    if (!readPayload(message, finish))
        return;
    const std::string json = kavro::proxies::FirmwareUpdateFinishJson(finish);
    if (reportsFirmware()) {
        const std::string deviceType = kavro::proxies::FirmwareAnalyticsDeviceType(finish.GetDeviceType());
        if (finish.GetErrorCode() != DeviceErrorNone)
            mAnalytics->reportFirmwareUpdateFail(firmwareSequence(), std::to_string(finish.GetErrorCode()), deviceType);
        else
            mAnalytics->reportFirmwareUpdateSuccess(firmwareSequence(), deviceType);
    }
    emit FirmwareUpdateFinish(pageText(json));
}

void QtDeviceServiceMsgBusProxy::CameraSyncMessage(PVMsgBusMessage& message) {
    PVCameraTimeSyncDialog dialog;
    if (!readPayload(message, dialog))
        return;
    const std::string json = kavro::proxies::CameraSyncJson(dialog);
    ProxyLog(kProxyLogInfo, "   [INFO]: [esp] %s(%ld) - emit to Qt...\n", "CameraSyncMessage",
             static_cast<long>(dialog.GetTimeDiffInSeconds()));
    emit CameraSyncMessage(pageText(json));
}

void QtDeviceServiceMsgBusProxy::EnumerationProgress(PVMsgBusMessage& message) {
    PVEnumerationProgressMsg progress;
    if (readPayload(message, progress))
        emit EnumerationProgress(pageText(kavro::proxies::EnumerationProgressJson(progress)));
}

void QtDeviceServiceMsgBusProxy::PowerChangeMessage(PVMsgBusMessage& message) {
    PVDeviceBatteryLevelMsg level;
    if (readPayload(message, level))
        emit DevicePowerLevelChange(pageText(kavro::proxies::PowerLevelJson(level)));
}

void QtDeviceServiceMsgBusProxy::FirmwareUpdateDownloadedStatusMessage(PVMsgBusMessage& message) {
    PVFirmwareUpdateDownloadedStatusMsg status;
    if (readPayload(message, status))
        emit FirmwareUpdateDownloadedStatus(pageText(kavro::proxies::FirmwareDownloadedStatusJson(status)));
}
