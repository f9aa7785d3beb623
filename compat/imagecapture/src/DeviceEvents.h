// The translation of udev USB records and mount tables into device events,
// kept apart from the descriptors so that it can be checked on its own.
//
// Threading: a MountTracker or UsbTracker is used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kavro/compat/ImageCapture.h"
#include "kavro/compat/MountInfo.h"

namespace kavro::compat {

// A four-digit hexadecimal USB id ("2a1e"); nothing for anything else.
std::optional<uint32_t> ParseUsbId(const std::string& text);

// What udev tells of one USB interface and the device it belongs to.
struct UsbInterfaceRecord {
    std::string interfaceClass;  // bInterfaceClass, two hex digits
    std::string deviceSyspath;   // the USB device's
    std::string idVendor;
    std::string product;
    std::string manufacturer;
};

// The camera of a still-image interface (class 06); nothing for any other
// interface or one whose vendor id cannot be read.
std::optional<ICDevice> StillImageCamera(const UsbInterfaceRecord& record);

// Cameras by USB device, so that a device with several still-image
// interfaces, or seen both when listing and when watching, is reported once.
class UsbTracker {
public:
    // An Added event the first time the camera's device is seen.
    std::optional<ICDeviceEvent> added(const UsbInterfaceRecord& record);
    // A Removed event when a device reported before goes.
    std::optional<ICDeviceEvent> removed(const std::string& deviceSyspath);

private:
    std::map<std::string, ICDevice> cameras_;  // by device syspath
};

// Volumes by mount id: each update reports the mounts that appeared and
// those that went since the previous one (the first update reports every
// volume). The kernel's own file systems are not volumes.
class MountTracker {
public:
    std::vector<ICDeviceEvent> update(const std::vector<KavroMountInfo::MountEntry>& table);

private:
    std::map<int, ICDevice> volumes_;  // by mount id
};

// The device of a volume: a locally attached camera without PTP, named
// after the last component of its mount point.
ICDevice VolumeDevice(const KavroMountInfo::MountEntry& mount);

}  // namespace kavro::compat
