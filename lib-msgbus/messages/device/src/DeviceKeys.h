// JSON keys that several device messages share.
#pragma once

namespace PVMessageBus {
namespace DeviceService {
namespace keys {

inline constexpr const char* kDeviceId = "DeviceId";
inline constexpr const char* kDeviceIsPTP = "DeviceIsPTP";
inline constexpr const char* kFriendlyName = "FriendlyName";
inline constexpr const char* kCameraTypeName = "CameraTypeName";
inline constexpr const char* kAutoOffload = "AutoOffload";
inline constexpr const char* kAutoDelete = "AutoDelete";
inline constexpr const char* kLatestFirmwareVersion = "LatestFirmwareVersion";
inline constexpr const char* kFirmwareArray = "FirmwareArray";
inline constexpr const char* kDeviceArray = "DeviceArray";
inline constexpr const char* kUsedMB = "UsedMB";
inline constexpr const char* kFilesForImport = "FilesForImport";
inline constexpr const char* kFilesForDelete = "FilesForDelete";
inline constexpr const char* kTotalFiles = "TotalFiles";
inline constexpr const char* kProgressPercent = "ProgressPercent";
inline constexpr const char* kErrorCode = "ErrorCode";
inline constexpr const char* kFirmwareVersion = "firmware_version";
inline constexpr const char* kDownloadError = "error";

}  // namespace keys
}  // namespace DeviceService
}  // namespace PVMessageBus
