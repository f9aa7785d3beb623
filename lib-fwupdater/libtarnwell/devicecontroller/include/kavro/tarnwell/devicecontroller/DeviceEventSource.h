// Where the device-event thread learns of USB devices: the system's device
// registry through libudev, or a queue that tests fill. A device is described
// by a DeviceEntry: its kernel subsystem, its device node and the attributes
// of the USB device it belongs to.
//
// Ownership: DeviceController keeps the one source of the process.
// Threading: enumerate() may be called from any thread; next() from the
// device-event thread only.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavro::tarnwell {

struct DeviceEntry {
    std::string syspath;    // names the device until it leaves
    std::string subsystem;  // "tty" or "hidraw"
    std::string devnode;    // "/dev/ttyACM0", "/dev/hidraw3"
    // Attributes of the USB device the node belongs to, as sysfs spells them:
    // "idVendor" and "idProduct" (hexadecimal), "serial", "product", "busnum"
    // and "devpath" ("1.4.2"). Empty when the node has no USB device.
    std::map<std::string, std::string> usb;
};

struct DeviceEvent {
    enum Kind { Arrival, Departure, Change };
    Kind kind = Arrival;
    DeviceEntry entry;  // for a departure only the syspath and subsystem are sure
};

class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // Returns the devices of `subsystem` that are present now.
    virtual std::vector<DeviceEntry> enumerate(const std::string& subsystem) = 0;
    // Waits for the next event. Returns false when no event can come any more.
    virtual bool next(DeviceEvent& event) = 0;
};

// The system's devices through libudev: the monitor is listening before the
// first enumeration, so no arrival falls between the two.
class UdevDeviceEventSource : public DeviceEventSource {
public:
    // Returns the source, or null (after a LOG_ERROR line) when libudev or its
    // monitor cannot be set up.
    static std::unique_ptr<UdevDeviceEventSource> create();
    ~UdevDeviceEventSource() override;

    std::vector<DeviceEntry> enumerate(const std::string& subsystem) override;
    bool next(DeviceEvent& event) override;

    struct Handles;

private:
    explicit UdevDeviceEventSource(std::unique_ptr<Handles> handles);
    std::mutex mutex_;
    std::unique_ptr<Handles> handles_;  // the udev context guarded by mutex_; the monitor used by next() alone
};

// Devices that a test plugs and unplugs. Arrivals update the present set that
// enumerate() reports.
class QueuedDeviceEventSource : public DeviceEventSource {
public:
    // Queues an arrival and adds the device to the present ones.
    void arrive(const DeviceEntry& entry);
    // Queues the departure of the device with this syspath.
    void depart(const std::string& syspath);
    // Queues a change event (neither arrival nor departure).
    void change(const DeviceEntry& entry);
    // Makes next() return false once the queue is empty.
    void close();

    std::vector<DeviceEntry> enumerate(const std::string& subsystem) override;
    bool next(DeviceEvent& event) override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DeviceEvent> queue_;               // guarded by mutex_
    std::map<std::string, DeviceEntry> present_;  // by syspath; guarded by mutex_
    bool closed_ = false;                         // guarded by mutex_
};

}  // namespace kavro::tarnwell
