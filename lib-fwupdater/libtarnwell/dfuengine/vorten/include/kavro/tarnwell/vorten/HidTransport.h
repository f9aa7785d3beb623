// The HID layer under the vorten device handler: find devices by serial
// number, open one, set and (blocking) get feature reports, write output
// reports and read input reports with a time-out. The library's own transport
// goes through hidapi's hidraw backend; tests install a simulated one.
//
// Ownership: the process keeps one transport (setInstance replaces it for
// devices opened later); an opened device is owned by its caller and closed
// when destroyed. Threading: a device's calls may come from several threads
// at once (one reader of input reports, one of feature reports, writers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro::tarnwell::vorten {

// What the HID layer says of one device.
struct HidDeviceInfo {
    std::string path;  // opens the device
    int vendorId = 0;
    int productId = 0;
    std::string serialNumber;
};

// Result codes of the device calls besides byte counts.
enum HidResult : int {
    HID_ERROR = -1,
    HID_TIMEOUT = -2,  // the platform gave up waiting for the device
};

class HidDevice {
public:
    virtual ~HidDevice() = default;
    // `report` begins with the report id. Each returns the bytes moved, or a
    // negative HidResult.
    virtual int sendFeatureReport(const unsigned char* report, size_t length) = 0;
    // Blocks until the device answers or the platform gives up.
    virtual int getFeatureReport(unsigned char* report, size_t length) = 0;
    virtual int writeOutputReport(const unsigned char* report, size_t length) = 0;
    // Waits at most `milliseconds` for an input report; 0 when none came.
    virtual int readInputReport(unsigned char* report, size_t length, int milliseconds) = 0;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;
    // Returns the devices whose serial number is `serial`.
    virtual std::vector<HidDeviceInfo> enumerate(const std::string& serial) = 0;
    // Returns the opened device, or null.
    virtual std::unique_ptr<HidDevice> open(const HidDeviceInfo& info) = 0;

    // Returns the transport in use: hidapi's unless one was installed.
    static std::shared_ptr<HidTransport> instance();
    // Installs `transport` (null brings back hidapi's).
    static void setInstance(std::shared_ptr<HidTransport> transport);
    // Returns a new transport over hidapi (hidraw).
    static std::shared_ptr<HidTransport> makeHidapiTransport();
};

}  // namespace kavro::tarnwell::vorten
