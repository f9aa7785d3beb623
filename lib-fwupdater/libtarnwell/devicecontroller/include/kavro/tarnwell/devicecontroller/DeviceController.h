// The device-event thread and the USB watchers. DeviceController starts one
// detached thread that makes a watcher (Controller) per family, lets each
// report the devices present, then waits for arrivals and departures for the
// rest of the process and hands each to the watchers. A watcher turns a device
// of its family into a DeviceInfo and reports it, and later its departure, to
// the DeviceConnectedEventsCallback it was given.
//
// Settings: the trebulon watcher matches the USB vendor id in the environment
// variable TARNWELL_VENDOR_ID (hexadecimal, "0x" optional), read when the
// watcher is made; default 0x2A1E.
//
// Ownership: the controller, the watchers and the event source live until the
// process ends; callbacks are not owned.
// Threading: every watcher runs on the device-event thread, one event at a
// time. setEventSource() must come before registerForDeviceEvents().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/devicecontroller/DeviceEventSource.h"

namespace kavro::tarnwell {

// The receiver of the watchers' reports.
class DeviceConnectedEventsCallback {
public:
    virtual ~DeviceConnectedEventsCallback() = default;
    virtual void connected(DeviceInfo info) = 0;
    virtual void disconnected(std::shared_ptr<DeviceIdentifier> identifier) = 0;
};

using DeviceEventsRegistration = std::vector<std::pair<DeviceType, DeviceConnectedEventsCallback*>>;

class DeviceController {
public:
    // Returns the process-wide controller, created on the first call.
    static DeviceController* getInstance();
    // Installs the event source the device-event thread will use (tests);
    // without one it uses libudev. Has no effect once the thread has started.
    static void setEventSource(std::unique_ptr<DeviceEventSource> source);
    // Returns the event source in use, or null before the thread has made it
    // (or when it could not be made).
    static DeviceEventSource* eventSource();

    virtual ~DeviceController() = default;
    // Starts watching for the listed types, each reported to its receiver.
    // This base does nothing.
    virtual void registerForDeviceEvents(DeviceEventsRegistration list);
};

class DeviceControllerImpl : public DeviceController {
public:
    // Starts the device-event thread with its own copy of the list and returns
    // at once; throws std::system_error when the thread cannot be made.
    void registerForDeviceEvents(DeviceEventsRegistration list) override;

    // The device-event thread's body; returns only when the source ends.
    static void run(DeviceEventsRegistration list);
};

// A watcher of one family.
class Controller {
public:
    explicit Controller(DeviceConnectedEventsCallback& callback) : callback_(callback) {}
    virtual ~Controller() = default;
    // Reports the family's devices present in `source` and starts taking events.
    virtual void registerForEvents() = 0;
    // Looks at one arrival, departure or change.
    virtual void handleEvent(const DeviceEvent& event) = 0;

protected:
    // Reports the arrival of the device at `syspath` unless it is reported already.
    void reportArrival(const std::string& syspath, const DeviceInfo& info);
    // Reports the departure of the device at `syspath` if it was reported.
    void reportDeparture(const std::string& syspath);
    // Returns whether the device at `syspath` has been reported and not left.
    bool isReported(const std::string& syspath) const { return reported_.count(syspath) != 0; }

    DeviceConnectedEventsCallback& callback_;

private:
    // One per reported device, by syspath, until its departure.
    std::map<std::string, std::shared_ptr<DeviceIdentifier>> reported_;
};

// Watches serial ports (tty) of USB devices with the trebulon product id and
// the maker's vendor id. Identifier: the USB location id.
class TrebulonController : public Controller {
public:
    // Returns the family's watchers, made on first use.
    static std::vector<Controller*> getInstances(DeviceConnectedEventsCallback& callback, DeviceEventSource& source);

    void registerForEvents() override;
    void handleEvent(const DeviceEvent& event) override;

    const unsigned int productId_ = 0x0024;
    const unsigned int vendorId_;

private:
    TrebulonController(DeviceConnectedEventsCallback& callback, DeviceEventSource& source);
    void deviceConnected(const DeviceEntry& entry);

    static TrebulonController* instance_;
    DeviceEventSource& runLoop_;
};

// Watches HID devices (hidraw) of the vorten family in one of its two modes.
// Identifier: the USB serial number; devices without one are ignored.
class VortenController : public Controller {
public:
    enum Mode { DriverlessDFU = 0, FirmwareUpgrade = 1 };

    // Returns the firmware-upgrade watcher, then the driverless-DFU one, made
    // on first use.
    static std::vector<Controller*> getInstances(DeviceConnectedEventsCallback& callback, DeviceEventSource& source);

    void registerForEvents() override;
    void handleEvent(const DeviceEvent& event) override;

    static constexpr unsigned int driverlessDfuProductId_ = 0xFF12;
    static constexpr unsigned int driverlessDfuVendorId_ = 0x0A12;
    static constexpr unsigned int firmwareUpgradeProductId_ = 0x1012;
    static constexpr unsigned int firmwareUpgradeVendorId_ = 0x0A12;

private:
    VortenController(DeviceConnectedEventsCallback& callback, DeviceEventSource& source, Mode mode);
    bool matches(const DeviceEntry& entry) const;
    void deviceConnected(const DeviceEntry& entry);

    static VortenController* firmwareUpgradeInstance_;
    static VortenController* driverlessDFUInstance_;
    DeviceEventSource& runLoop_;
    Mode mode_;
};

// Reads the attributes the watchers and the serial link need. Each returns
// true on success and writes its result to the last argument.
class DeviceUtils {
public:
    // "idProduct" of the USB device, read as hexadecimal.
    static bool getProductId(const DeviceEntry& entry, int& productId);
    // "idVendor" of the USB device, read as hexadecimal.
    static bool getVendorId(const DeviceEntry& entry, int& vendorId);
    // The location id: bus number in bits 24 to 31, then the ports of the
    // devpath in 4-bit groups from bit 20 down.
    static bool getLocationID(const DeviceEntry& entry, unsigned& locationId);
    // The USB serial number; false (and `serial` empty) when absent.
    static bool getSerialNumber(const DeviceEntry& entry, std::string& serial);
    // The USB product name.
    static bool getProductName(const DeviceEntry& entry, std::string& name);
    // The device node (the serial port's path).
    static bool getDeviceFilePath(const DeviceEntry& entry, std::string& path);
    // The HID device's serial number (its USB serial).
    static bool getHIDSerialNumber(const DeviceEntry& entry, std::string& serial);
};

// Returns the trebulon vendor id setting (TARNWELL_VENDOR_ID, default 0x2A1E).
unsigned int TrebulonVendorIdSetting();

}  // namespace kavro::tarnwell
