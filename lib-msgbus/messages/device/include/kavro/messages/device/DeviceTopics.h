// The bus topics of the device messages, each text spelled here only: the
// message classes answer Topic() with them, and the proxies, stand-ins and
// services subscribe and publish with them.
// The storyteller's batch opening travels with the device messages.
#pragma once

namespace kavro::topics::device {

// Each constant is an array, so sizeof includes the terminating zero. Being inline, it is one
// object across all sources that include it.
inline constexpr char kCardInfo[] = "kavro/device/status/cardInfo";
inline constexpr char kConnectedDevices[] = "kavro/device/status/connectedDevices";
// Request and answer use two fixed topics, and the answer is the only text here under
// kavro/device/response.
inline constexpr char kAllDevicesRequest[] = "kavro/device/command/allDevicesRequest";
inline constexpr char kAllDevicesResponse[] = "kavro/device/response/allDevicesResponse";
inline constexpr char kCameraSettingsUpdate[] = "kavro/device/command/cameraSettingsUpdate";
inline constexpr char kSettingsUpdate[] = "kavro/device/command/settingsUpdate";
inline constexpr char kDeviceTimeSyncRequest[] = "kavro/device/command/deviceTimeSyncRequest";
inline constexpr char kPowerLevelInfo[] = "kavro/device/status/powerLevelInfo";
// The only topic outside kavro/device, so a subscription to "kavro/device/#" does not receive it.
inline constexpr char kZevidazarazOpenbatch[] = "kavro/zevidazaraz/command/openbatch";
inline constexpr char kFirmwareUpdate[] = "kavro/device/command/firmwareUpdate";
inline constexpr char kFirmwareUpdateProgress[] = "kavro/device/event/firmwareUpdateProgress";
inline constexpr char kFirmwareUpdateFinished[] = "kavro/device/event/firmwareUpdateFinished";
inline constexpr char kFirmwareDownloaded[] = "kavro/device/status/firmwareDownloaded";
// Begins with the whole text of the topic above. MQTT matches complete levels, so subscribing to
// one does not bring in the other, but a prefix comparison in code would confuse them.
inline constexpr char kFirmwareDownloadedStatus[] = "kavro/device/status/firmwareDownloadedStatus";
inline constexpr char kFirmwareDataInfo[] = "kavro/device/status/firmwareDataInfo";
// Sent under command despite the "Response" in its name, so a filter on the response level misses
// it.
inline constexpr char kUpdateFirmwareToDeleteResponse[] = "kavro/device/command/updateFirmwareToDeleteResponse";
inline constexpr char kEnumerationProgress[] = "kavro/device/event/enumerationProgress";
inline constexpr char kOffload[] = "kavro/device/command/offload";
// Another pair where one text starts with the other, as with deleteMedia below; compare whole
// topics.
inline constexpr char kOffloadCancelled[] = "kavro/device/command/offloadCancelled";
inline constexpr char kDeleteMedia[] = "kavro/device/command/deleteMedia";
inline constexpr char kDeleteMediaCancelled[] = "kavro/device/command/deleteMediaCancelled";
inline constexpr char kOffloadProgress[] = "kavro/device/event/offloadProgress";
inline constexpr char kDeleteProgress[] = "kavro/device/event/deleteProgress";
inline constexpr char kOffloadFinished[] = "kavro/device/event/offloadFinished";
inline constexpr char kDeleteFinished[] = "kavro/device/event/deleteFinished";
// All lower case, unlike its neighbours; MQTT topics are case-sensitive, so "uiReady" would be a
// different topic.
inline constexpr char kUiready[] = "kavro/device/command/uiready";

}  // namespace kavro::topics::device
