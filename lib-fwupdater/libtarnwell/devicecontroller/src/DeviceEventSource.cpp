#include "kavro/tarnwell/devicecontroller/DeviceEventSource.h"

#include <libudev.h>
#include <poll.h>

#include <cerrno>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

struct UdevDeviceEventSource::Handles {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~Handles() {
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        if (context != nullptr) {
            udev_unref(context);
        }
    }
};

namespace {

const char* const kSubsystems[] = {"tty", "hidraw"};
const char* const kUsbAttributes[] = {"idVendor", "idProduct", "serial", "product", "busnum", "devpath"};

std::string Text(const char* value) {
    return value != nullptr ? value : "";
}

DeviceEntry EntryOf(udev_device* device) {
    DeviceEntry entry;
    entry.syspath = Text(udev_device_get_syspath(device));
    entry.subsystem = Text(udev_device_get_subsystem(device));
    entry.devnode = Text(udev_device_get_devnode(device));
    // The parent is owned by `device`.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb != nullptr) {
        for (const char* name : kUsbAttributes) {
            const char* value = udev_device_get_sysattr_value(usb, name);
            if (value != nullptr) {
                entry.usb[name] = value;
            }
        }
    }
    return entry;
}

}  // namespace

std::unique_ptr<UdevDeviceEventSource> UdevDeviceEventSource::create() {
    auto handles = std::make_unique<Handles>();
    handles->context = udev_new();
    if (handles->context == nullptr) {
        LOG(LOG_ERROR, "UdevDeviceEventSource::create : udev_new failed");
        return nullptr;
    }
    handles->monitor = udev_monitor_new_from_netlink(handles->context, "udev");
    if (handles->monitor == nullptr) {
        LOG(LOG_ERROR, "UdevDeviceEventSource::create : udev monitor cannot be created");
        return nullptr;
    }
    for (const char* subsystem : kSubsystems) {
        if (udev_monitor_filter_add_match_subsystem_devtype(handles->monitor, subsystem, nullptr) < 0) {
            LOG(LOG_ERROR, std::string("UdevDeviceEventSource::create : cannot watch ") + subsystem);
            return nullptr;
        }
    }
    if (udev_monitor_enable_receiving(handles->monitor) < 0) {
        LOG(LOG_ERROR, "UdevDeviceEventSource::create : udev monitor cannot receive");
        return nullptr;
    }
    return std::unique_ptr<UdevDeviceEventSource>(new UdevDeviceEventSource(std::move(handles)));
}

UdevDeviceEventSource::UdevDeviceEventSource(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

UdevDeviceEventSource::~UdevDeviceEventSource() = default;

std::vector<DeviceEntry> UdevDeviceEventSource::enumerate(const std::string& subsystem) {
    // A context of its own: libudev objects are not shared between threads.
    std::vector<DeviceEntry> entries;
    udev* context = udev_new();
    if (context == nullptr) {
        return entries;
    }
    udev_enumerate* listing = udev_enumerate_new(context);
    if (listing != nullptr && udev_enumerate_add_match_subsystem(listing, subsystem.c_str()) >= 0 &&
        udev_enumerate_scan_devices(listing) >= 0) {
        udev_list_entry* item = nullptr;
        udev_list_entry_foreach(item, udev_enumerate_get_list_entry(listing)) {
            udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(item));
            if (device != nullptr) {
                entries.push_back(EntryOf(device));
                udev_device_unref(device);
            }
        }
    }
    if (listing != nullptr) {
        udev_enumerate_unref(listing);
    }
    udev_unref(context);
    return entries;
}

bool UdevDeviceEventSource::next(DeviceEvent& event) {
    pollfd wait{udev_monitor_get_fd(handles_->monitor), POLLIN, 0};
    for (;;) {
        int ready = ::poll(&wait, 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            LOG(LOG_ERROR, "UdevDeviceEventSource::next : poll failed");
            return false;
        }
        if ((wait.revents & (POLLERR | POLLNVAL)) != 0) {
            LOG(LOG_ERROR, "UdevDeviceEventSource::next : udev monitor failed");
            return false;
        }
        udev_device* device = udev_monitor_receive_device(handles_->monitor);
        if (device == nullptr) {
            continue;
        }
        std::string action = Text(udev_device_get_action(device));
        event.kind = action == "add"      ? DeviceEvent::Arrival
                     : action == "remove" ? DeviceEvent::Departure
                                          : DeviceEvent::Change;
        event.entry = EntryOf(device);
        udev_device_unref(device);
        return true;
    }
}

void QueuedDeviceEventSource::arrive(const DeviceEntry& entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    present_[entry.syspath] = entry;
    queue_.push_back(DeviceEvent{DeviceEvent::Arrival, entry});
    wake_.notify_all();
}

void QueuedDeviceEventSource::depart(const std::string& syspath) {
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceEvent event{DeviceEvent::Departure, DeviceEntry()};
    auto found = present_.find(syspath);
    if (found != present_.end()) {
        event.entry.subsystem = found->second.subsystem;
        present_.erase(found);
    }
    event.entry.syspath = syspath;
    queue_.push_back(event);
    wake_.notify_all();
}

void QueuedDeviceEventSource::change(const DeviceEntry& entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(DeviceEvent{DeviceEvent::Change, entry});
    wake_.notify_all();
}

void QueuedDeviceEventSource::close() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
    wake_.notify_all();
}

std::vector<DeviceEntry> QueuedDeviceEventSource::enumerate(const std::string& subsystem) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<DeviceEntry> entries;
    for (const auto& [syspath, entry] : present_) {
        if (entry.subsystem == subsystem) {
            entries.push_back(entry);
        }
    }
    return entries;
}

bool QueuedDeviceEventSource::next(DeviceEvent& event) {
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [this] { return !queue_.empty() || closed_; });
    if (queue_.empty()) {
        return false;
    }
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

}  // namespace kavro::tarnwell
