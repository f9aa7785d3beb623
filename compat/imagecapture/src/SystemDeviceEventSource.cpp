/*
 * Watches libudev and the mount table and turns what they report into device events. start()
 * builds a fresh State, lists what is already attached and opens the descriptors; the owner then
 * polls them, and handle() passes a ready one to usbEvents() or mountEvents(). The trackers in
 * State decide what is new, so repeated sightings of one device yield one event. Either half can
 * fail to start without stopping the other.
 */
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DeviceEvents.h"
#include "kavro/compat/FileIO.h"
#include "kavro/compat/ImageCapture.h"

namespace kavro::compat {

namespace {

// A missing device or attribute gives an empty string. The value is copied, since libudev owns the
// text it returns.
std::string attribute(udev_device* device, const char* name) {
    const char* v = device != nullptr ? udev_device_get_sysattr_value(device, name) : nullptr;
    return v != nullptr ? v : std::string();
}

// The record of a USB interface; its device is the interface's parent.
UsbInterfaceRecord recordOf(udev_device* interface) {
    UsbInterfaceRecord r;
    r.interfaceClass = attribute(interface, "bInterfaceClass");
    // The parent belongs to the interface's device object, so it is not released here.
    udev_device* device = udev_device_get_parent_with_subsystem_devtype(interface, "usb", "usb_device");
    if (device != nullptr) {
        const char* syspath = udev_device_get_syspath(device);
        r.deviceSyspath = syspath != nullptr ? syspath : "";
        r.idVendor = attribute(device, "idVendor");
        r.product = attribute(device, "product");
        r.manufacturer = attribute(device, "manufacturer");
    }
    return r;
}

// An interface's directory lies inside its device's: ".../1-2/1-2:1.0" gives ".../1-2", the key
// under which UsbTracker holds the camera.
std::string parentPath(const std::string& syspath) {
    const size_t slash = syspath.rfind('/');
    return slash == std::string::npos ? std::string() : syspath.substr(0, slash);
}

}  // namespace

struct SystemDeviceEventSource::State {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int mountFd = -1;
    UsbTracker usb;
    MountTracker mounts;

    // Each handle is reset once released, so a repeated call does nothing.
    void close() {
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
            monitor = nullptr;
        }
        if (context != nullptr) {
            udev_unref(context);
            context = nullptr;
        }
        if (mountFd >= 0) {
            ::close(mountFd);
            mountFd = -1;
        }
    }

    // The monitor is enabled before the listing, so that no arrival falls
    // between the two.
    void startUsb(std::vector<ICDeviceEvent>& present) {
        context = udev_new();
        if (context == nullptr) {
            return;
        }
        monitor = udev_monitor_new_from_netlink(context, "udev");
        // The null devtype lets both devices and interfaces through, as usbEvents() acts on the
        // removal of either.
        if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor != nullptr) {
                udev_monitor_unref(monitor);
                monitor = nullptr;
            }
            return;
        }
        udev_enumerate* list = udev_enumerate_new(context);
        if (list == nullptr) {
            return;
        }
        udev_enumerate_add_match_subsystem(list, "usb");
        udev_enumerate_add_match_property(list, "DEVTYPE", "usb_interface");
        udev_enumerate_add_match_sysattr(list, "bInterfaceClass", "06");
        if (udev_enumerate_scan_devices(list) >= 0) {
            udev_list_entry* entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
                udev_device* interface = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
                if (interface != nullptr) {
                    // An interface that arrives after the monitor is enabled can be listed here
                    // and also be waiting in the monitor; the tracker drops the second sighting.
                    if (std::optional<ICDeviceEvent> e = usb.added(recordOf(interface))) {
                        present.push_back(*e);
                    }
                    udev_device_unref(interface);
                }
            }
        }
        udev_enumerate_unref(list);
    }

    std::vector<ICDeviceEvent> usbEvents() {
        std::vector<ICDeviceEvent> events;
        while (udev_device* d = udev_monitor_receive_device(monitor)) {
            const char* action = udev_device_get_action(d);
            const char* devtype = udev_device_get_devtype(d);
            const char* syspath = udev_device_get_syspath(d);
            if (action != nullptr && devtype != nullptr && syspath != nullptr) {
                std::optional<ICDeviceEvent> e;
                if (std::strcmp(action, "add") == 0 && std::strcmp(devtype, "usb_interface") == 0) {
                    e = usb.added(recordOf(d));
                } else if (std::strcmp(action, "remove") == 0 && std::strcmp(devtype, "usb_device") == 0) {
                    e = usb.removed(syspath);
                } else if (std::strcmp(action, "remove") == 0 && std::strcmp(devtype, "usb_interface") == 0) {
                    // Leads to the same tracker entry as the device's own removal, so whichever
                    // comes first reports the camera and the later one finds nothing.
                    e = usb.removed(parentPath(syspath));
                }
                if (e) {
                    events.push_back(*e);
                }
            }
            udev_device_unref(d);
        }
        return events;
    }

    std::vector<ICDeviceEvent> mountEvents() {
        std::string text;
        // Goes back to offset 0, because the previous read left the position at the end. A failed
        // read reports nothing and leaves the tracker as it was; passing on an empty table would
        // report every volume as removed.
        if (lseek(mountFd, 0, SEEK_SET) < 0 || !ReadAll(mountFd, text)) {
            return {};
        }
        return mounts.update(KavroMountInfo::Parse(text));
    }
};

SystemDeviceEventSource::SystemDeviceEventSource() : state_(std::make_unique<State>()) {}

SystemDeviceEventSource::~SystemDeviceEventSource() {
    stop();
}

bool SystemDeviceEventSource::start(std::vector<ICDeviceEvent>& present) {
    present.clear();
    // State has no destructor that releases its handles, so they are closed before it is replaced.
    // The new State has empty trackers, so devices known from an earlier run are listed again.
    stop();
    state_ = std::make_unique<State>();
    state_->startUsb(present);
    state_->mountFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (state_->mountFd >= 0) {
        // This first update also fills the tracker, so later ones report only what differs from
        // this table.
        for (ICDeviceEvent& e : state_->mountEvents()) {
            present.push_back(std::move(e));
        }
    }
    return state_->monitor != nullptr || state_->mountFd >= 0;
}

std::vector<ICDeviceEventSource::Watch> SystemDeviceEventSource::watches() const {
    std::vector<Watch> w;
    if (state_->monitor != nullptr) {
        w.push_back(Watch{udev_monitor_get_fd(state_->monitor), POLLIN});
    }
    if (state_->mountFd >= 0) {
        // The kernel flags a changed mount table with POLLPRI (and POLLERR).
        w.push_back(Watch{state_->mountFd, POLLPRI});
    }
    return w;
}

std::vector<ICDeviceEvent> SystemDeviceEventSource::handle(int fd, short revents) {
    if (state_->monitor != nullptr && fd == udev_monitor_get_fd(state_->monitor)) {
        return state_->usbEvents();
    }
    // poll() sets POLLERR whether or not it was asked for, so watches() names only POLLPRI.
    if (fd == state_->mountFd && (revents & (POLLPRI | POLLERR)) != 0) {
        return state_->mountEvents();
    }
    return {};
}

void SystemDeviceEventSource::stop() {
    state_->close();
}

}  // namespace kavro::compat
