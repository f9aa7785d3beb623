// QtDeviceServiceMsgBusProxy: the page object "KavroDeviceService". It owns
// one plain device proxy and one analytics client ("deviceanalytics") on the
// plug-in's bus. Its slots forward the page's requests to the device
// service; every service message it reads comes back to the page as one
// compact JSON text in a signal (see DevicePageJson.h for each text). A
// payload that does not read into its message class emits nothing.
//
// In the devices plug-in (bus client id "deviceplugin") it also reports
// firmware updates to analytics: the reboot when a progress message reaches
// phase 3, and the success or failure of each finish, all in the firmware
// sequence the page last gave UpdateFirmware.
//
// The device list is the service's retained status: it reaches the page
// as soon as the bus connects, often before the page's scripts have
// connected to the signal. The last list read is kept, and a connection
// made to ConnectedDevices later is handed it (queued, as every signal
// reaches the page), so that a page that starts late still lists the
// devices already there.
//
// The offload count follows SignalSleepOnMain: false when ImportAll starts
// an offload (before the command goes out), true after each offload-finished
// message that was read; SleepOnMain counts up on false and down, never
// below 0, on true.
//
// Ownership: made by the plug-in's view (createServices) and deleted by it;
// the destructor deletes the device proxy (stopping its event thread) and
// then the analytics client. The bus is the view's and must outlive the
// object.
// Threads: the slots, UIReady, SleepOnMain and offloadCount run on the GUI
// thread, and the offload count is touched only there. The callbacks run on
// the device proxy's event thread and emit from it (Qt queues the signals to
// the GUI thread). The firmware sequence, written by UpdateFirmware and read
// by the firmware callbacks, is guarded by its own lock, and so is the
// last device list, written on the event thread and read by connectNotify
// on the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <string>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/DeviceServiceMsgBusProxy.h"
#include "kavro/proxies/PVDeviceServiceInterface.h"

class QWebFrame;

class QtDeviceServiceMsgBusProxy : public KavroJSInteropQt,
                                   public PVDeviceServiceCallback,
                                   public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    // The bus client id of the devices plug-in, the only one that reports
    // firmware updates.
    static const char* const DevicePluginClientId;  // "deviceplugin"

    // Added to the frame's window as "KavroDeviceService" (a null frame
    // never is); the device proxy and the analytics client join the bus at
    // once.
    QtDeviceServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtDeviceServiceMsgBusProxy() override;

    // Tells the device service that the plug-in's user interface is up.
    void UIReady();
    // Offloads started and not yet finished. GUI thread.
    int offloadCount() const { return mOffloadCount; }

    void ConnectedDevices(PVMsgBusMessage& message) override;
    void ImportProgress(PVMsgBusMessage& message) override;
    void ImportFinish(PVMsgBusMessage& message) override;
    void DeleteProgress(PVMsgBusMessage& message) override;
    void DeleteFinish(PVMsgBusMessage& message) override;
    void FirmwareUpdateProgress(PVMsgBusMessage& message) override;
    void FirmwareUpdateFinish(PVMsgBusMessage& message) override;
    void CameraSyncMessage(PVMsgBusMessage& message) override;
    void EnumerationProgress(PVMsgBusMessage& message) override;
    void PowerChangeMessage(PVMsgBusMessage& message) override;
    void FirmwareUpdateDownloadedStatusMessage(PVMsgBusMessage& message) override;

public slots:
    // Emits SignalSleepOnMain(false), then sends the offload command.
    void ImportAll(QString deviceId);
    void DeleteAll(QString deviceId);
    void CancelImport(QString deviceId);
    void CancelDelete(QString deviceId);
    void CameraSettingsUpdate(QString deviceId, QString friendlyName, QString offloadDirectory, bool autoImport,
                              bool autoDelete);
    // Keeps sessionId as the firmware sequence, then sends the update command.
    void UpdateFirmware(QString deviceId, QString sessionId);
    void UpgradeFirmwareToDeleteResponse(QString deviceId, bool upgrade);
    // false: one more offload; true: one less, never below 0.
    void SleepOnMain(bool sleep);

signals:
    void ConnectedDevices(QString jsonResult);
    void ImportProgress(QString jsonResult);
    void ImportFinish(QString jsonResult);
    void DeleteProgress(QString jsonResult);
    void DeleteFinish(QString jsonResult);
    void FirmwareUpdateProgress(QString jsonResult);
    void FirmwareUpdateFinish(QString jsonResult);
    void CameraSyncMessage(QString jsonResult);
    void EnumerationProgress(QString jsonResult);
    void DevicePowerLevelChange(QString jsonResult);
    void FirmwareUpdateDownloadedStatus(QString jsonResult);
    void SignalSleepOnMain(bool sleep);

protected:
    // A new connection to ConnectedDevices gets the last list, queued.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // Whether firmware updates are reported (the devices plug-in's bus).
    bool reportsFirmware();
    std::string firmwareSequence();

    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<DeviceServiceMsgBusProxy> mProxy;
    std::mutex mFirmwareSequenceMutex;
    std::string mFirmwareSequence;  // guarded by mFirmwareSequenceMutex
    std::mutex mLastDevicesMutex;
    QString mLastDevices;   // the page's text of the last list; guarded by mLastDevicesMutex
    int mOffloadCount = 0;  // GUI thread only
};
