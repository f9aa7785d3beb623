// The devices page's JSON: what the page-facing device object gives the page
// for each message of the device service that it has read. Every text is one
// compact JSON object whose members come in the order the page expects;
// numbers are JSON numbers (counts exact up to 2^63), truth values true or
// false, and texts strings. Any message, read from any payload, is safe to
// pass.
// Threads: no shared state; any thread.
#pragma once

#include <string>

#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"

namespace kavro {
namespace proxies {

// {"device_id", "importing": true, "current_file_number", "files_for_import",
//  "import_progress_percent"}
std::string ImportProgressJson(const PVMessageBus::DeviceService::PVOffloadProgressMsg& m);
// {"device_id", "error_code", "imported_file_count", "importing": false,
//  "files_for_import", "files_for_delete", "import_progress_percent": 100,
//  "error_files": [{"file_name"}...] only when some file failed}
std::string ImportFinishJson(const PVMessageBus::DeviceService::PVOffloadCompleteMsg& m);
// {"device_id", "importing": false, "deleting": true, "current_file_number",
//  "files_for_delete", "delete_progress_percent"}
std::string DeleteProgressJson(const PVMessageBus::DeviceService::PVDeleteProgressMsg& m);
// {"device_id", "deleted_file_count", "error_code", "importing": false,
//  "deleting": false, "files_for_delete": 0, "delete_progress_percent": 100}
std::string DeleteFinishJson(const PVMessageBus::DeviceService::PVDeleteCompletedMsg& m);
// {"device_id", "friendly_name", "transfer_phase",
//  "firmware_update_progress_percent"}
std::string FirmwareUpdateProgressJson(const PVMessageBus::DeviceService::PVFirmwareUpdateProgressMsg& m);
// {"device_id", "friendly_name", "error_code"}
std::string FirmwareUpdateFinishJson(const PVMessageBus::DeviceService::PVFirmwareUpdateCompletedMsg& m);
// {"device_id", "friendly_name", "camera_clock_seconds_offset"} (signed)
std::string CameraSyncJson(const PVMessageBus::DeviceService::PVCameraTimeSyncDialog& m);
// {"delete_count", "device_id", "media_bytes", "media_count", "total_bytes",
//  "total_items"}
std::string EnumerationProgressJson(const PVMessageBus::DeviceService::PVEnumerationProgressMsg& m);
// {"device_id", "camera_battery_level" (0 to 1), "camera_battery_display_level"}
std::string PowerLevelJson(const PVMessageBus::DeviceService::PVDeviceBatteryLevelMsg& m);
// {"device_id", "firmware_version", "error_code"}
std::string FirmwareDownloadedStatusJson(const PVMessageBus::DeviceService::PVFirmwareUpdateDownloadedStatusMsg& m);

// {"devices": [...]}: one object per device record of the list, in order
// (logged as each is made). The version shown is the first of the device's
// version strings, or the last when the two differ and the last begins with
// "TRS."; the firmware versions then come from the last firmware record.
// The card shows only when it names the device itself (megabytes as whole
// megabytes times 0.001), the firmware only when the record says it has
// some and its list is not empty.
std::string ConnectedDevicesJson(const PVMessageBus::DeviceService::PVConnectedDevicesMsg& m);

// The device type the firmware reports carry: "cameraptp" for the model
// name "camera", the model name itself otherwise.
std::string FirmwareAnalyticsDeviceType(const std::string& model);

}  // namespace proxies
}  // namespace kavro
