#include "kavro/proxies/qt/SettingsProxyQt.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <cstdlib>

#include "kavro/proxies/qt/PageJson.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/compat/Locale.h"
#include "kavro/compat/ServiceManagement.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::AddPageBool;
using kavro::proxies::AddPageNumber;
using kavro::proxies::AddPageString;
using kavro::proxies::CompactPageJson;
using kavro::proxies::kProxyLogError;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using PVMessageBus::DeviceService::PVFirmwareUpdateCompletedMsg;
using PVMessageBus::DeviceService::PVFirmwareUpdateProgressMsg;

namespace {

const char* const kLocalStoragePrefix = "LocalStorageDomain_";
const char* const kCamwatchBundleId = "com.Kavro.camwatch";
const char* const kPreferencesClick = "settings_preferences_click";

std::shared_ptr<PVUserSettingsObj> store() {
    return GetActiveSettingsObj();
}

std::string localStorageKey(const QString& key) {
    return kLocalStoragePrefix + key.toStdString();
}

std::string cameraDialogKey(const QString& deviceId) {
    return kSettings_CameraSyncDontShowDialog + deviceId.toStdString();
}

}  // namespace

SettingsProxyQt::SettingsProxyQt(PVMsgBus* bus, QObject* parent)
    : QObject(parent),
      mProxy(std::make_unique<SettingsMsgBusProxy>(bus, *this)),
      mAnalytics(std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(bus, "settingsanalytics", this)) {}

SettingsProxyQt::~SettingsProxyQt() {
    // Both clients leave the bus here, before anything of this object goes.
    mProxy.reset();
    mAnalytics.reset();
}

// --- Bus callbacks ---

void SettingsProxyQt::FirmwareUpdateProgress(PVMsgBusMessage& payload) {
    PVFirmwareUpdateProgressMsg message;
    if (!message.DeserializeString(payload.getMessageAsString()))
        return;
    emit FirmwareUpdateProgress(CompactPageJson([&](cJSON* o) {
        AddPageString(o, "device_id", message.GetDeviceId());
        AddPageString(o, "friendly_name", message.GetDeviceFriendlyName());
        AddPageNumber(o, "transfer_phase", message.GetTransferPhase());
        AddPageNumber(o, "firmware_update_progress_percent", message.GetProgressPercent());
    }));
}

void SettingsProxyQt::FirmwareUpdateFinish(PVMsgBusMessage& payload) {
    PVFirmwareUpdateCompletedMsg message;
    if (!message.DeserializeString(payload.getMessageAsString()))
        return;
    emit FirmwareUpdateFinish(CompactPageJson([&](cJSON* o) {
        AddPageString(o, "device_id", message.GetDeviceId());
        AddPageString(o, "friendly_name", message.GetDeviceFriendlyName());
        AddPageNumber(o, "error_code", message.GetErrorCode());
    }));
}

void SettingsProxyQt::UpdaterAvailable(std::string serverVersion) {
    emit UpdaterAvailableNow(CompactPageJson([&](cJSON* o) { AddPageString(o, "server_version", serverVersion); }));
}

void SettingsProxyQt::RemoteSettingsChanged(std::string) {}

// --- Plain members ---

void SettingsProxyQt::SendCurrentUILanguage() {
    mProxy->SendUILanguageMessage(QLocale::system().name().toStdString());
}

void SettingsProxyQt::SetWatchFolder(std::shared_ptr<KavroFileURIObj> folder) {
    mWatchFolder = std::move(folder);
}

bool SettingsProxyQt::ValueExistsForKey(const std::string& key) {
    return store()->ValueExistsForKey(key);
}

bool SettingsProxyQt::ValueForKeyBool(const std::string& key) {
    return store()->ValueForKeyBool(key);
}

void SettingsProxyQt::SetValueForKey(const std::string& key, bool value) {
    store()->SetValueForKey(key, value);
    EmitGlobalSettingUpdateSignal(key, value);
}

void SettingsProxyQt::SetDefaultValueForKey(const std::string& key, bool value) {
    store()->SetDefaultValueForKey(key, value);
    EmitGlobalSettingUpdateSignal(key, value);
}

int SettingsProxyQt::ValueForKeyInt(const std::string& key) {
    return store()->ValueForKeyInt(key);
}

void SettingsProxyQt::SetValueForKey(const std::string& key, int value) {
    store()->SetValueForKey(key, value);
}

void SettingsProxyQt::SetDefaultValueForKey(const std::string& key, int value) {
    store()->SetDefaultValueForKey(key, value);
}

float SettingsProxyQt::ValueForKeyFloat(const std::string& key) {
    return store()->ValueForKeyFloat(key);
}

void SettingsProxyQt::SetValueForKey(const std::string& key, float value) {
    store()->SetValueForKey(key, value);
}

void SettingsProxyQt::SetDefaultValueForKey(const std::string& key, float value) {
    store()->SetDefaultValueForKey(key, value);
}

std::string SettingsProxyQt::ValueForKeyString(const std::string& key) {
    return store()->ValueForKeyString(key);
}

void SettingsProxyQt::SetValueForKey(const std::string& key, const std::string& value) {
    store()->SetValueForKey(key, value);
}

void SettingsProxyQt::SetDefaultValueForKey(const std::string& key, const std::string& value) {
    store()->SetDefaultValueForKey(key, value);
}

const unsigned char* SettingsProxyQt::ValueForKeyData(const std::string& key, unsigned long* length) {
    return store()->ValueForKeyData(key, length);
}

void SettingsProxyQt::SetValueForKey(const std::string& key, unsigned long length, const void* bytes) {
    store()->SetValueForKey(key, length, bytes);
}

void SettingsProxyQt::SetDefaultValueForKey(const std::string& key, unsigned long length, const void* bytes) {
    store()->SetDefaultValueForKey(key, length, bytes);
}

// --- Slots ---

void SettingsProxyQt::EmitGlobalSettingUpdateSignal(std::string key, bool value) {
    emit GlobalSettingUpdate(CompactPageJson([&](cJSON* o) { AddPageBool(o, key.c_str(), value); }));
}

void SettingsProxyQt::EmitGlobalSettingUpdateSignal(std::string key, QString value) {
    emit GlobalSettingUpdate(CompactPageJson([&](cJSON* o) { AddPageString(o, key.c_str(), value.toStdString()); }));
}

void SettingsProxyQt::CameraSettingsUpdate(QString deviceId, QString friendlyName, QString offloadDirectory,
                                           bool autoImport, bool autoDelete) {
    mProxy->CameraSettingsUpdate(deviceId.toStdString(), friendlyName.toStdString(), offloadDirectory.toStdString(),
                                 autoImport, autoDelete);
}

void SettingsProxyQt::UpdateFirmware(QString deviceId) {
    mProxy->FirmwareUpdate(deviceId.toStdString());
}

void SettingsProxyQt::CheckForUpdatesNow() {
    mProxy->CheckForUpdateNow(GetAppVersString().toStdString(), GetAutoDownUpdates());
}

int SettingsProxyQt::setBool(const char* key, bool value) {
    store()->SetValueForKey(key, value);
    EmitGlobalSettingUpdateSignal(key, value);
    return 0;
}

bool SettingsProxyQt::getBool(const char* key, bool fallback) {
    std::shared_ptr<PVUserSettingsObj> settings = store();
    return settings->ValueExistsForKey(key) ? settings->ValueForKeyBool(key) : fallback;
}

int SettingsProxyQt::SetAutoLaunch(bool doAutoLaunch) {
    setBool(kSettings_AutoLaunchTKA, doAutoLaunch);
    if (!kavro::compat::SMLoginItemSetEnabled(kCamwatchBundleId, doAutoLaunch))
        return kSettingFailed;
    mAnalytics->reportSettingsSelectionAutoLaunchAppOnCamerasConnect(kPreferencesClick, doAutoLaunch);
    return 0;
}

bool SettingsProxyQt::GetAutoLaunch() {
    return getBool(kSettings_AutoLaunchTKA, true);
}

int SettingsProxyQt::SetAutoDownUpdates(bool doAutoDownload) {
    return setBool(kSettings_AutoDownloadUpdates, doAutoDownload);
}

bool SettingsProxyQt::GetAutoDownUpdates() {
    return getBool(kSettings_AutoDownloadUpdates, true);
}

int SettingsProxyQt::SetAutoPlayVideos(bool doAutoPlay) {
    return setBool(kSettings_AutoPlayVideos, doAutoPlay);
}

bool SettingsProxyQt::GetAutoPlayVideos() {
    return getBool(kSettings_AutoPlayVideos, false);
}

int SettingsProxyQt::SetUseHardwareAcc(bool doHardwareAcc) {
    return setBool(kSettings_UseHardwareAcceleration, doHardwareAcc);
}

bool SettingsProxyQt::GetUseHardwareAcc() {
    return getBool(kSettings_UseHardwareAcceleration, false);
}

int SettingsProxyQt::SetTelemetryUnits(QString telemetryUnits) {
    store()->SetValueForKey(kSettings_TelemetryUnits, telemetryUnits.toStdString());
    EmitGlobalSettingUpdateSignal(kSettings_TelemetryUnits, telemetryUnits);
    return 0;
}

QString SettingsProxyQt::GetTelemetryUnits() {
    std::shared_ptr<PVUserSettingsObj> settings = store();
    if (!settings->ValueExistsForKey(kSettings_TelemetryUnits))
        return QStringLiteral("imperial");
    return QString::fromStdString(settings->ValueForKeyString(kSettings_TelemetryUnits));
}

int SettingsProxyQt::SetAllowSendAnalytics(bool doSendAnalytics) {
    return setBool(kSettings_AllowSendAnalytics, doSendAnalytics);
}

bool SettingsProxyQt::GetAllowSendAnalytics() {
    return getBool(kSettings_AllowSendAnalytics, false);
}

int SettingsProxyQt::SetAutoSyncCameraDateTime(bool doSync) {
    setBool(kSettings_AutoSyncCameraDateTime, doSync);
    mAnalytics->reportSettingsSelectionAutoSyncDateTimeWithLocalComputer(kPreferencesClick, doSync);
    return 0;
}

bool SettingsProxyQt::GetAutoSyncCameraDateTime() {
    return getBool(kSettings_AutoSyncCameraDateTime, false);
}

int SettingsProxyQt::SetShowUnavailableMedia(bool show) {
    return setBool(kSettings_ShowUnavailableMedia, show);
}

bool SettingsProxyQt::GetShowUnavailableMedia() {
    return getBool(kSettings_ShowUnavailableMedia, false);
}

int SettingsProxyQt::SetShowCloudMedia(bool show) {
    return setBool(kSettings_ShowCloudMedia, show);
}

bool SettingsProxyQt::GetShowCloudMedia() {
    return getBool(kSettings_ShowCloudMedia, true);
}

int SettingsProxyQt::SetLoopMediaPlayback(bool bDoLooping) {
    return setBool(kSettings_LoopMediaPlayback, bDoLooping);
}

bool SettingsProxyQt::GetLoopMediaPlayback() {
    return getBool(kSettings_LoopMediaPlayback, false);
}

QString SettingsProxyQt::GetAppVersString() {
    return QString::fromStdString(store()->ValueForKeyString(kSettings_AppVersion));
}

QString SettingsProxyQt::GetOffloadDirectory() {
    std::string path;
    std::shared_ptr<PVUserSettingsObj> settings = store();
    if (settings->ValueExistsForKey(kSettings_OffloadDirURI)) {
        unsigned long length = 0;
        const unsigned char* bytes = settings->ValueForKeyData(kSettings_OffloadDirURI, &length);
        if (bytes != nullptr && length > 0) {
            KavroFileURIRef folder = KavroFileURIObj::CreateKavroFileURI(bytes, length, nullptr, nullptr);
            if (folder)
                path = folder->Path();
        }
    }
    const QString text = QString::fromStdString(path);
    EmitGlobalSettingUpdateSignal(kSettings_OffloadDirURI, text);
    return text;
}

KavroFileURIRef SettingsProxyQt::GetOffloadDirectoryURI() {
    std::shared_ptr<PVUserSettingsObj> settings = store();
    if (settings->ValueExistsForKey(kSettings_OffloadDirURI)) {
        unsigned long length = 0;
        const unsigned char* bytes = settings->ValueForKeyData(kSettings_OffloadDirURI, &length);
        if (bytes == nullptr || length == 0)
            return nullptr;
        bool stale = false;
        return KavroFileURIObj::CreateKavroFileURI(bytes, length, &stale, nullptr);
    }
    std::unique_ptr<KavroFileManager> manager = KavroFileManager::CreateFileManager();
    KavroFileURIRef pictures = manager->PicturesDirectory();
    return pictures ? pictures->KavroFileURIByAppendingPathComponent("Kavro") : nullptr;
}

int SettingsProxyQt::SetOffloadDirectory(KavroFileURIRef directoryURI) {
    // A native caller may hand over no folder at all: nothing to store.
    if (!directoryURI) {
        ProxyLog(kProxyLogError, "  [ERROR]: %s: no directory given.\n", "SetOffloadDirectory");
        return kSettingFailed;
    }
    const std::string path = directoryURI->Path();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s: directoryURI = [%s]\n", "SetOffloadDirectory", path.c_str());
    unsigned long length = 0;
    void* bytes = directoryURI->EncodeURI(&length);
    if (bytes == nullptr || length == 0) {
        std::free(bytes);
        ProxyLog(kProxyLogError, "  [ERROR]: %s: EncodeURI FAILED.\n", "SetOffloadDirectory");
        return kSettingFailed;
    }
    store()->SetValueForKey(kSettings_OffloadDirURI, length, bytes);
    std::free(bytes);
    emit OffloadFolderChanged();
    mProxy->OffloadSettingsChanged(kSettings_OffloadDirURI);
    mAnalytics->reportSettingsSelectionImportFolderLocation(kPreferencesClick, "");
    EmitGlobalSettingUpdateSignal(kSettings_OffloadDirURI, QString::fromStdString(path));
    return 0;
}

int SettingsProxyQt::SetAutoUploadToCloud(bool doAutoUpload) {
    setBool(kSettings_AutoUploadToCloud, doAutoUpload);
    ProxyLog(kProxyLogInfo, "   [INFO]: doAutoUpload %s\n", doAutoUpload ? "true" : "false");
    mProxy->CloudSettingsChanged(kSettings_AutoUploadToCloud);
    return 0;
}

bool SettingsProxyQt::GetAutoUploadToCloud() {
    return getBool(kSettings_AutoUploadToCloud, false);
}

int SettingsProxyQt::SetUploadToCloudOnBattery(bool doUploadOnBattery) {
    setBool(kSettings_UploadToCloudOnBattery, doUploadOnBattery);
    ProxyLog(kProxyLogInfo, "   [INFO]: doUploadOnBattery %s\n", doUploadOnBattery ? "true" : "false");
    mProxy->CloudSettingsChanged(kSettings_UploadToCloudOnBattery);
    return 0;
}

bool SettingsProxyQt::GetUploadToCloudOnBattery() {
    return getBool(kSettings_UploadToCloudOnBattery, false);
}

int SettingsProxyQt::GetLaunchCounter() {
    return store()->ValueForKeyInt(kSettings_LaunchCounter);
}

void SettingsProxyQt::SetCameraSyncDontShowDialog(QString cameraDeviceId, bool dontShowAnymore) {
    store()->SetValueForKey(cameraDialogKey(cameraDeviceId), dontShowAnymore);
}

bool SettingsProxyQt::GetCameraSyncDontShowDialog(QString cameraDeviceId) {
    return store()->ValueForKeyBool(cameraDialogKey(cameraDeviceId));
}

QString SettingsProxyQt::GetLocaleLanguageCode() {
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

QString SettingsProxyQt::GetLocaleBCP47Code() {
    return QLocale::system().name();
}

QString SettingsProxyQt::GetLocaleCountryName() {
    return QLocale::countryToString(QLocale::system().country());
}

QString SettingsProxyQt::GetLocaleCountryCode() {
    return QString::fromStdString(kavro::compat::CurrentLocaleCountryCode());
}

QString SettingsProxyQt::get_features_json() {
    std::shared_ptr<PVUserSettingsObj> settings = store();
    if (!settings->ValueExistsForKey(kSettings_FeatureFlags))
        return QString();
    const std::string flags = settings->ValueForKeyString(kSettings_FeatureFlags);
    ProxyLog(kProxyLogInfo, "   [INFO]: [esp] SettingsProxyQt::get_features_json(%s)\n", flags.c_str());
    return QString::fromStdString(flags);
}

QString SettingsProxyQt::localStorage_getItem(QString iKey) {
    return QString::fromStdString(store()->ValueForKeyString(localStorageKey(iKey)));
}

void SettingsProxyQt::localStorage_setItem(QString iKey, QString iValue) {
    store()->SetValueForKey(localStorageKey(iKey), iValue.toStdString());
}

void SettingsProxyQt::localStorage_removeItem(QString iKey) {
    store()->RemoveValueForKey(localStorageKey(iKey));
}
