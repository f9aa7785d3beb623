/*
 * Turns raw USB interface records and mount tables into device events without touching a
 * descriptor. A USB record must pass StillImageCamera before UsbTracker remembers its device by
 * syspath, while MountTracker compares a whole table with the mounts it remembers. Both trackers
 * keep the full ICDevice, so a Removed event carries the same data as the Added one before it.
 */
#include "DeviceEvents.h"

namespace kavro::compat {

// Works digit by digit, so signs, blanks and a 0x prefix are refused: "2a1e" goes 2, 42, 673,
// 10782. Four digits cannot overflow the result.
std::optional<uint32_t> ParseUsbId(const std::string& text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

std::optional<ICDevice> StillImageCamera(const UsbInterfaceRecord& record) {
    // The class has two digits and ParseUsbId wants four, so "06" is padded to "0006", which gives
    // 6.
    const std::optional<uint32_t> cls =
        record.interfaceClass.size() == 2 ? ParseUsbId("00" + record.interfaceClass) : std::optional<uint32_t>();
    const std::optional<uint32_t> vendor = ParseUsbId(record.idVendor);
    if (!cls || *cls != 6 || !vendor || record.deviceSyspath.empty()) {
        return std::nullopt;
    }
    ICDevice d;
    d.type = ICDeviceTypeCamera | ICDeviceLocationTypeLocal;
    d.name = !record.product.empty() ? record.product : (!record.manufacturer.empty() ? record.manufacturer : "Camera");
    d.capabilities.push_back(ICCameraDeviceCanAcceptPTPCommands);
    d.usbVendorID = *vendor;
    d.identifier = record.deviceSyspath;
    return d;
}

std::optional<ICDeviceEvent> UsbTracker::added(const UsbInterfaceRecord& record) {
    std::optional<ICDevice> camera = StillImageCamera(record);
    if (!camera || cameras_.count(record.deviceSyspath) != 0) {
        return std::nullopt;
    }
    cameras_[record.deviceSyspath] = *camera;
    return ICDeviceEvent{ICDeviceEvent::Kind::Added, *camera};
}

// An unknown path gives nothing, so a second removal of the same device is silent.
std::optional<ICDeviceEvent> UsbTracker::removed(const std::string& deviceSyspath) {
    auto it = cameras_.find(deviceSyspath);
    if (it == cameras_.end()) {
        return std::nullopt;
    }
    ICDeviceEvent event{ICDeviceEvent::Kind::Removed, it->second};
    cameras_.erase(it);
    return event;
}

ICDevice VolumeDevice(const KavroMountInfo::MountEntry& mount) {
    ICDevice d;
    d.type = ICDeviceTypeCamera | ICDeviceLocationTypeLocal;
    const size_t slash = mount.mountPoint.rfind('/');
    d.name = slash == std::string::npos ? mount.mountPoint : mount.mountPoint.substr(slash + 1);
    // The root mount "/" has nothing after its slash, so it keeps the whole path as its name.
    if (d.name.empty()) {
        d.name = mount.mountPoint;
    }
    d.volumePath = mount.mountPoint;
    d.identifier = "mount:" + std::to_string(mount.id);
    return d;
}

std::vector<ICDeviceEvent> MountTracker::update(const std::vector<KavroMountInfo::MountEntry>& table) {
    std::vector<ICDeviceEvent> events;
    std::set<int> seen;
    for (const KavroMountInfo::MountEntry& m : table) {
        if (KavroMountInfo::IsPseudoFileSystem(m.fsType) || !seen.insert(m.id).second) {
            continue;
        }
        if (volumes_.count(m.id) == 0) {
            ICDevice d = VolumeDevice(m);
            volumes_[m.id] = d;
            events.push_back(ICDeviceEvent{ICDeviceEvent::Kind::Added, d});
        }
    }
    // A remembered id that is not in seen has left the table. The loop continues from what erase()
    // returns, because the erased iterator is no longer valid.
    for (auto it = volumes_.begin(); it != volumes_.end();) {
        if (seen.count(it->first) == 0) {
            events.push_back(ICDeviceEvent{ICDeviceEvent::Kind::Removed, it->second});
            it = volumes_.erase(it);
        } else {
            ++it;
        }
    }
    return events;
}

}  // namespace kavro::compat
