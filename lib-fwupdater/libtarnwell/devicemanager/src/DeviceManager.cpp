#include "kavro/tarnwell/DeviceManager.h"

#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kavro::tarnwell {

int32_t DeviceIdentifier::idClassCount_ = 1;

namespace {

std::mutex& ClassIdMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

DeviceIDType::DeviceIDType(const std::type_info& kind) {
    static std::unordered_map<std::type_index, int32_t> classIds;  // guarded by ClassIdMutex()
    std::lock_guard<std::mutex> hold(ClassIdMutex());
    auto found = classIds.find(kind);
    if (found == classIds.end()) {
        found = classIds.emplace(kind, idClassCount_++).first;
    }
    classId_ = found->second;
}

bool DeviceIdentifier::operator==(const DeviceIdentifier& other) const {
    return classId_ == other.classId_ && isEqual(other);
}

bool DeviceIdentifier::operator<(const DeviceIdentifier& other) const {
    if (classId_ != other.classId_) {
        return classId_ < other.classId_;
    }
    return isLessThan(other);
}

bool operator==(const std::shared_ptr<DeviceIdentifier>& a, const std::shared_ptr<DeviceIdentifier>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

bool operator<(const std::shared_ptr<DeviceIdentifier>& a, const std::shared_ptr<DeviceIdentifier>& b) {
    if (!a || !b) {
        return !a && b;
    }
    return *a < *b;
}

const char* ResultText(Status status) {
    static const char* const names[] = {
        "SUCCESS",
        "IN_PROGRESS",
        "FAILURE",
        "NOT_FOUND",
        "UNSUPPORTED_TYPE",
        "FILE_UNREADABLE",
        "INVALID_FIRMWARE",
        "NOT_SUPPORTED",
        "BUSY",
        "DISCONNECTED",
        "TIMEOUT",
        "BOOTLOADER_MODE",
        "EMPTY_VERSION",
        "DFU_MODE",
        "COMMUNICATION_FAILURE",
        "DEVICE_ERROR",
        "UNSET",
    };
    if (status < SUCCESS || status > UNSET) {
        return "UNKNOWN";
    }
    return names[status];
}

void DeviceManager::registerLogger(LoggerFunction /*logger*/) {}

Status DeviceManager::registerType(const DeviceType& /*type*/, DeviceConnectionCallback& /*callback*/) {
    return FAILURE;
}

void DeviceManager::getDeviceDetails(std::shared_ptr<DeviceIdentifier> /*identifier*/,
                                     const DeviceDetailsFunction& /*function*/) {}

Status DeviceManager::verifyFirmware(std::shared_ptr<DeviceIdentifier> /*identifier*/, const std::string& /*path*/,
                                     DeviceDetails& /*details*/) {
    return FAILURE;
}

void DeviceManager::downloadFirmware(std::shared_ptr<DeviceIdentifier> /*identifier*/, std::string /*path*/,
                                     DeviceOperationCallback& /*callback*/) {}

}  // namespace kavro::tarnwell
