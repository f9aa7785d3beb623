#include "kavro/proxies/DevicePageJson.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/proxies/ProxyLog.h"

using namespace PVMessageBus::DeviceService;

namespace kavro {
namespace proxies {

namespace {

// A last version string with this prefix is the one shown.
const char* const kLastVersionPrefix = "TRS.";

// One JSON object being built; members are added in call order.
class JsonObject {
public:
    JsonObject() : mItem(cJSON_CreateObject()) {}
    ~JsonObject() { cJSON_Delete(mItem); }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    JsonObject& text(const char* key, const std::string& value) { return add(key, cJSON_CreateString(value.c_str())); }
    JsonObject& flag(const char* key, bool value) { return add(key, cJSON_CreateBool(value)); }
    // Every int, unsigned int and float is exact as a double.
    JsonObject& number(const char* key, double value) { return add(key, cJSON_CreateNumber(value)); }
    // Exact up to 2^63 - 1; larger counts as the nearest double.
    JsonObject& count(const char* key, uint64_t value) {
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return number(key, static_cast<double>(value));
        return add(key, cJSON_CreateLargeNumber(static_cast<int64_t>(value)));
    }
    // Takes the child's members over.
    JsonObject& object(const char* key, JsonObject& child) { return add(key, child.release()); }
    // Takes the items over, in order.
    JsonObject& array(const char* key, std::vector<cJSON*> items) {
        cJSON* list = cJSON_CreateArray();
        for (cJSON* item : items)
            cJSON_AddItemToArray(list, item);
        return add(key, list);
    }

    cJSON* release() {
        cJSON* item = mItem;
        mItem = cJSON_CreateObject();
        return item;
    }
    // The compact text; empty when printing fails.
    std::string print() const {
        char* printed = cJSON_PrintUnformatted(mItem);
        std::string out = printed ? printed : "";
        cJSON_free(printed);
        return out;
    }

private:
    JsonObject& add(const char* key, cJSON* item) {
        cJSON_AddItemToObject(mItem, key, item);
        return *this;
    }

    cJSON* mItem;
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The firmware object of a device whose firmware list is not empty; the
// versions come from the last record when `versionsFromLast`.
void addFirmware(JsonObject& device, const PVSerializableFirmwareArray& list, bool versionsFromLast) {
    bool hasUpdate = false;
    bool downloaded = true;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].GetHasUpdate())
            continue;
        hasUpdate = true;
        if (!list[i].GetIsDownloaded())
            downloaded = false;
    }
    const PVFirmwareInfoMsg& first = list[0];
    const PVFirmwareInfoMsg& versions = versionsFromLast ? list[list.size() - 1] : first;
    JsonObject firmware;
    firmware.flag("has_update", hasUpdate)
        .flag("is_downloaded", downloaded)
        .text("current_version", versions.GetCurrentFirmwareVersionString())
        .text("latest_version", versions.GetLatestFirmwareVersionString())
        .flag("is_critical", first.GetIsCritical())
        .text("release_notes", first.GetReleaseNotes())
        .text("release_date", first.GetReleaseDate())
        .text("license", first.GetLicense())
        .text("update_type", first.GetUpdateType())
        .text("update_url", first.GetUpdateURL())
        .flag("required_to_delete", first.GetUpdateRequiredToDelete());
    device.object("device_firmware_info", firmware);
}

cJSON* deviceJson(const PVDeviceInfo& record) {
    ProxyLog(kProxyLogInfo, "   [INFO]: Creating device JSON object\n");
    const std::vector<std::string> versions = record.GetCameraVersion();
    std::string version = versions.empty() ? std::string() : versions.front();
    const bool lastVersion =
        versions.size() > 1 && versions.back() != versions.front() && startsWith(versions.back(), kLastVersionPrefix);
    if (lastVersion)
        version = versions.back();

    JsonObject device;
    device.text("device_id", record.GetDeviceId())
        .flag("is_new", record.GetDeviceIsNew())
        .flag("is_ptp", record.GetDeviceIsPTP())
        .text("device_type", record.GetDeviceType())
        .text("friendly_name", record.GetFriendlyName())
        .text("device_model", record.GetCameraModel())
        .text("device_version", version)
        .text("offload_location", record.GetOffloadLocation())
        .flag("auto_import", record.GetAutoOffload())
        .flag("auto_delete", record.GetAutoDelete())
        .text("previous_state", record.GetPreviousDeviceState())
        .text("state", record.GetDeviceState())
        .flag("camera_clock_time_loaded", record.GetCameraClockTimeLoaded())
        .number("camera_clock_seconds_offset", record.GetCameraClockSecondsOffset());
    const PVCardInfoMsg& card = record.CardInfo;
    if (card.GetDeviceId() == record.GetDeviceId()) {
        JsonObject cardJson;
        // Whole megabytes (the accessor drops the fraction) times 0.001.
        cardJson.number("storage_capacity_gb", static_cast<double>(card.GetCapacityMB()) * 0.001)
            .number("storage_used_gb", static_cast<double>(card.GetUsedMB()) * 0.001)
            .number("files_for_import", card.GetFilesToOffloadCount())
            .number("files_for_delete", card.GetFilesToDeleteCount());
        device.object("device_card_info", cardJson);
    }
    if (record.HasFirmwareInfo() && record.FirmwareArray.size() > 0)
        addFirmware(device, record.FirmwareArray, lastVersion);
    return device.release();
}

}  // namespace

std::string ImportProgressJson(const PVOffloadProgressMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .flag("importing", true)
        .number("current_file_number", m.GetFileNumber())
        .number("files_for_import", m.GetTotalFiles())
        .number("import_progress_percent", m.GetProgressPercent());
    return o.print();
}

std::string ImportFinishJson(const PVOffloadCompleteMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .number("error_code", m.GetErrorCode())
        .count("imported_file_count", m.GetFilesOffloadedCount())
        .flag("importing", false)
        .count("files_for_import", m.GetFilesRemainingForOffloadCount())
        .count("files_for_delete", m.GetFilesRemainingForDeleteCount())
        .number("import_progress_percent", 100);
    const std::vector<std::string> failed = m.GetErrorFiles();
    if (!failed.empty()) {
        std::vector<cJSON*> files;
        for (const std::string& name : failed) {
            JsonObject file;
            file.text("file_name", name);
            files.push_back(file.release());
        }
        o.array("error_files", files);
    }
    return o.print();
}

std::string DeleteProgressJson(const PVDeleteProgressMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .flag("importing", false)
        .flag("deleting", true)
        .number("current_file_number", m.GetFileNumber())
        .number("files_for_delete", m.GetTotalFiles())
        .number("delete_progress_percent", m.GetProgressPercent());
    return o.print();
}

std::string DeleteFinishJson(const PVDeleteCompletedMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .number("deleted_file_count", m.GetTotalFiles())
        .number("error_code", m.GetErrorCode())
        .flag("importing", false)
        .flag("deleting", false)
        .number("files_for_delete", 0)
        .number("delete_progress_percent", 100);
    return o.print();
}

std::string FirmwareUpdateProgressJson(const PVFirmwareUpdateProgressMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .text("friendly_name", m.GetDeviceFriendlyName())
        .number("transfer_phase", m.GetTransferPhase())
        .number("firmware_update_progress_percent", m.GetProgressPercent());
    return o.print();
}

std::string FirmwareUpdateFinishJson(const PVFirmwareUpdateCompletedMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .text("friendly_name", m.GetDeviceFriendlyName())
        .number("error_code", m.GetErrorCode());
    return o.print();
}

std::string CameraSyncJson(const PVCameraTimeSyncDialog& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .text("friendly_name", m.GetFriendlyName())
        .number("camera_clock_seconds_offset", m.GetTimeDiffInSeconds());
    return o.print();
}

std::string EnumerationProgressJson(const PVEnumerationProgressMsg& m) {
    JsonObject o;
    o.count("delete_count", m.GetDeleteCount())
        .text("device_id", m.GetDeviceId())
        .count("media_bytes", m.GetMediaBytes())
        .count("media_count", m.GetMediaCount())
        .count("total_bytes", m.GetTotalBytes())
        .count("total_items", m.GetTotalItems());
    return o.print();
}

std::string PowerLevelJson(const PVDeviceBatteryLevelMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .number("camera_battery_level", m.GetCameraBatteryLevel())
        .flag("camera_battery_display_level", m.GetCameraBatteryDisplayLevel());
    return o.print();
}

std::string FirmwareDownloadedStatusJson(const PVFirmwareUpdateDownloadedStatusMsg& m) {
    JsonObject o;
    o.text("device_id", m.GetDeviceId())
        .text("firmware_version", m.GetFirmwareVersion())
        .number("error_code", m.GetErrorCode());
    return o.print();
}

std::string ConnectedDevicesJson(const PVConnectedDevicesMsg& m) {
    std::vector<cJSON*> devices;
    for (size_t i = 0; i < m.DeviceArray.size(); ++i)
        devices.push_back(deviceJson(m.DeviceArray[i]));
    JsonObject o;
    o.array("devices", devices);
    return o.print();
}

std::string FirmwareAnalyticsDeviceType(const std::string& model) {
    return model == "camera" ? "cameraptp" : model;
}

}  // namespace proxies
}  // namespace kavro
