// SettingsProxyQt: the settings facade. The host holds one and hands it to
// every plug-in; every page sees it as "TKASettings" and plug-ins call its
// members directly. It reads and writes the user's settings in the shared
// store of the desktop suite (every getter reads the store anew, every
// setter writes through at once and announces the change as
// GlobalSettingUpdate {key: value}), keeps the pages' local storage under
// "LocalStorageDomain_" + key, switches the camera helper's start at login,
// and talks to the services through its bus client: setting changes, update
// checks and firmware commands out, update results and firmware progress in,
// as JSON signals (compact).
//
// Ownership: made by the host over its bus; it creates its settings bus
// client and its analytics client ("settingsanalytics") on that bus and
// deletes both in its destructor, which leaves the bus with them. The bus is
// the host's and must outlive the object; the host connects it.
// Threads: slots and plain members run on the GUI thread. The bus
// callbacks run on the settings client's event thread and only emit
// signals (queued to their receivers' threads); they do not touch the
// store, so the facade needs no lock of its own.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <string>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/proxies/SettingsMsgBusProxy.h"
#include "kavro/proxies/SettingsServiceInterface.h"
#include "kavro/proxies/qt/KavroFileURIMetaType.h"

class SettingsProxyQt : public QObject,
                        public SettingsServiceCallback,
                        public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
    // Every property reads the store anew; a change made through the facade
    // is announced by GlobalSettingUpdate (the import folder's, whose reading
    // announces it as well, by OffloadFolderChanged), which web-channel pages
    // follow. The locale is the system's for the life of the process.
    Q_PROPERTY(bool allow_analytics READ GetAllowSendAnalytics NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(QString app_version READ GetAppVersString CONSTANT)
    Q_PROPERTY(bool auto_download READ GetAutoDownUpdates NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool auto_launch READ GetAutoLaunch NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool auto_play READ GetAutoPlayVideos NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool auto_sync_time READ GetAutoSyncCameraDateTime NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool auto_upload READ GetAutoUploadToCloud NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool battery_upload READ GetUploadToCloudOnBattery NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool hardware_acceleration READ GetUseHardwareAcc NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(int launch_counter READ GetLaunchCounter NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(QString locale_bcp47 READ GetLocaleBCP47Code CONSTANT)
    Q_PROPERTY(QString locale_country READ GetLocaleCountryName CONSTANT)
    Q_PROPERTY(QString locale_country_code READ GetLocaleCountryCode CONSTANT)
    Q_PROPERTY(QString locale_language READ GetLocaleLanguageCode CONSTANT)
    Q_PROPERTY(bool loop_playback READ GetLoopMediaPlayback NOTIFY GlobalSettingUpdate)
    // Reading it also emits GlobalSettingUpdate (see GetOffloadDirectory).
    Q_PROPERTY(QString offload_dir READ GetOffloadDirectory NOTIFY OffloadFolderChanged)
    Q_PROPERTY(KavroFileURIRef offload_uri READ GetOffloadDirectoryURI NOTIFY OffloadFolderChanged)
    Q_PROPERTY(bool show_cloud READ GetShowCloudMedia NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(bool show_unavailable READ GetShowUnavailableMedia NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(QString telemetry_units READ GetTelemetryUnits NOTIFY GlobalSettingUpdate)
    Q_PROPERTY(QString features_json READ get_features_json NOTIFY GlobalSettingUpdate)

public:
    // The result of SetAutoLaunch and SetOffloadDirectory on failure.
    static constexpr int kSettingFailed = -101;

    SettingsProxyQt(PVMsgBus* bus, QObject* parent = nullptr);
    ~SettingsProxyQt() override;

    // Bus callbacks (the settings client's event thread). The firmware
    // events emit their signal when the payload reads as its message and are
    // dropped otherwise; remote settings change nothing.
    virtual void FirmwareUpdateProgress(PVMsgBusMessage& payload) override;
    virtual void FirmwareUpdateFinish(PVMsgBusMessage& payload) override;
    virtual void UpdaterAvailable(std::string serverVersion) override;
    virtual void RemoteSettingsChanged(std::string remoteSettings) override;

    // The system locale's name (language_COUNTRY) as the retained
    // user-interface language.
    void SendCurrentUILanguage();
    // Kept; nothing in the facade reads it.
    void SetWatchFolder(std::shared_ptr<KavroFileURIObj> folder);

    // The store's operations on any key. The bool writers emit
    // GlobalSettingUpdate with the given value (also when a default left an
    // existing value in place); the others emit nothing.
    bool ValueExistsForKey(const std::string& key);
    bool ValueForKeyBool(const std::string& key);
    void SetValueForKey(const std::string& key, bool value);
    void SetDefaultValueForKey(const std::string& key, bool value);
    int ValueForKeyInt(const std::string& key);
    void SetValueForKey(const std::string& key, int value);
    void SetDefaultValueForKey(const std::string& key, int value);
    float ValueForKeyFloat(const std::string& key);
    void SetValueForKey(const std::string& key, float value);
    void SetDefaultValueForKey(const std::string& key, float value);
    std::string ValueForKeyString(const std::string& key);
    void SetValueForKey(const std::string& key, const std::string& value);
    void SetDefaultValueForKey(const std::string& key, const std::string& value);
    // A text literal is text, not a bool.
    void SetValueForKey(const std::string& key, const char* value) { SetValueForKey(key, std::string(value)); }
    // The bytes stay valid until the same thread reads the key again.
    const unsigned char* ValueForKeyData(const std::string& key, unsigned long* length);
    void SetValueForKey(const std::string& key, unsigned long length, const void* bytes);
    void SetDefaultValueForKey(const std::string& key, unsigned long length, const void* bytes);

signals:
    void UpdaterAvailableNow(QString jsonResult);
    void FirmwareUpdateProgress(QString jsonResult);
    void FirmwareUpdateFinish(QString jsonResult);
    void GlobalSettingUpdate(QString jsonResult);
    // The import folder was set.
    void OffloadFolderChanged();

public slots:
    void EmitGlobalSettingUpdateSignal(std::string key, bool value);
    void EmitGlobalSettingUpdateSignal(std::string key, QString value);
    // Passed to the bus client (the offload folder is not sent).
    void CameraSettingsUpdate(QString deviceId, QString friendlyName, QString offloadDirectory, bool autoImport,
                              bool autoDelete);
    void UpdateFirmware(QString deviceId);
    // The stored version and automatic-download choice to the update service.
    void CheckForUpdatesNow();

    // Stores and announces the choice, then starts or stops the camera
    // helper at login. Returns: 0, or kSettingFailed when the login item
    // could not be changed (the stored choice stays).
    int SetAutoLaunch(bool doAutoLaunch);
    bool GetAutoLaunch();  // true when never set
    int SetAutoDownUpdates(bool doAutoDownload);
    bool GetAutoDownUpdates();  // true when never set
    int SetAutoPlayVideos(bool doAutoPlay);
    bool GetAutoPlayVideos();
    int SetUseHardwareAcc(bool doHardwareAcc);
    bool GetUseHardwareAcc();
    // Any text; announced as a JSON string.
    int SetTelemetryUnits(QString telemetryUnits);
    QString GetTelemetryUnits();  // "imperial" when never set
    int SetAllowSendAnalytics(bool doSendAnalytics);
    bool GetAllowSendAnalytics();
    int SetAutoSyncCameraDateTime(bool doSync);
    bool GetAutoSyncCameraDateTime();
    int SetShowUnavailableMedia(bool show);
    bool GetShowUnavailableMedia();
    int SetShowCloudMedia(bool show);
    bool GetShowCloudMedia();  // true when never set
    int SetLoopMediaPlayback(bool bDoLooping);
    bool GetLoopMediaPlayback();
    QString GetAppVersString();
    // The stored import folder's path, or empty (no fallback); announced as
    // GlobalSettingUpdate {"OffloadDirectoryURI": path} before returning.
    QString GetOffloadDirectory();
    // The stored import folder; null when the stored data is empty; the
    // folder "Kavro" in the user's Pictures folder when none is stored.
    KavroFileURIRef GetOffloadDirectoryURI();
    // Stores the folder's encoded form, tells the device service and
    // announces its path. Returns: 0, or kSettingFailed for a null folder or
    // one that cannot be encoded (nothing is stored then).
    int SetOffloadDirectory(KavroFileURIRef directoryURI);
    // Both tell the sync service after storing.
    int SetAutoUploadToCloud(bool doAutoUpload);
    bool GetAutoUploadToCloud();
    int SetUploadToCloudOnBattery(bool doUploadOnBattery);
    bool GetUploadToCloudOnBattery();
    int GetLaunchCounter();
    // Stored under "CameraSyncDontShowDialog" + id; no signal.
    void SetCameraSyncDontShowDialog(QString cameraDeviceId, bool dontShowAnymore);
    bool GetCameraSyncDontShowDialog(QString cameraDeviceId);
    QString GetLocaleLanguageCode();
    QString GetLocaleBCP47Code();
    QString GetLocaleCountryName();
    QString GetLocaleCountryCode();
    QString get_features_json();
    // Page storage: a missing item and an empty one both read as empty.
    QString localStorage_getItem(QString iKey);
    void localStorage_setItem(QString iKey, QString iValue);
    void localStorage_removeItem(QString iKey);

private:
    // Stores a bool setting, announces it. Returns: 0.
    int setBool(const char* key, bool value);
    // The stored bool, or `fallback` when the key holds nothing.
    bool getBool(const char* key, bool fallback);

    std::unique_ptr<SettingsMsgBusProxy> mProxy;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::shared_ptr<KavroFileURIObj> mWatchFolder;  // GUI thread only
};
