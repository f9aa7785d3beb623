// The setting keys shared by the settings facade, the plug-ins and the
// services, and the desktop suite that holds them.
#pragma once

static const char kSettings_AllowSendAnalytics[] = "AllowSendAnalytics";
static const char kSettings_AppVersion[] = "AppVersion";
static const char kSettings_AutoDownloadUpdates[] = "AutoDownloadUpdates";
static const char kSettings_AutoLaunchTKA[] = "AutoLaunchTKA";
static const char kSettings_AutoPlayVideos[] = "AutoPlayVideos";
static const char kSettings_AutoSyncCameraDateTime[] = "AutoSyncCameraDateTime";
// A prefix: the camera's identifier text is appended.
static const char kSettings_CameraSyncDontShowDialog[] = "CameraSyncDontShowDialog";
static const char kSettings_IsFirstRun[] = "FirstRun";
static const char kSettings_LaunchCounter[] = "LaunchCounter";
static const char kSettings_LoopMediaPlayback[] = "LoopMediaPlayback";
// A folder location in its byte form.
static const char kSettings_OffloadDirURI[] = "OffloadDirectoryURI";
static const char kSettings_LastFirmwareCatalogCheckTime[] = "LastFirmwareCatalogCheckTime";
static const char kSettings_LastFirmwareCatalogLocation[] = "LastFirmwareCatalogLocation";
static const char kSettings_ShowUnavailableMedia[] = "ShowUnavailableMedia";
static const char kSettings_ShowLegacyMigrationOption[] = "ShowLegacyMigration";
static const char kSettings_DesktopReinst[] = "kavro_desktop_reinst";
static const char kSettings_DesktopNew[] = "kavro_desktop_new";
static const char kSettings_TotalDesktopReinst[] = "total_kavro_desktop_reinst";
static const char kSettings_TotalDesktopNew[] = "total_kavro_desktop_new";
static const char kSettings_UseHardwareAcceleration[] = "UseHardwareAcceleration";
static const char kSettings_LastMusicCatalogCheckTime[] = "LastMusicCatalogCheckTime";
static const char kSettings_AutoUploadToCloud[] = "AutoUploadToCloud";
static const char kSettings_UploadToCloudOnBattery[] = "UploadToCloudOnBattery";
static const char kSetting_Show_Create_Account_Email_Notification[] = "ShowCreateAccountEmailNotification";
static const char kSettings_ShowCloudMedia[] = "ShowCloudMedia";
static const char kSettings_EnableTelemetryOverlays[] = "EnableTelemetryOverlays";
static const char kSettings_TelemetryUnits[] = "TelemetryUnits";
static const char kSettings_UserAgentString[] = "KavroUserAgentString";
// JSON text.
static const char kSettings_FeatureFlags[] = "FeatureFlags";

// The suite name, not a key.
static const char kSettings_MacSuiteName[] = "com.kavro.desktop-suite";
