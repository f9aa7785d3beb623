// The camera-arrival helper: a program without windows that runs while the
// user is logged in and starts the host application when one of the maker's
// cameras, or a memory card written by one, is attached.
//
// Only one instance runs per user and bundle identifier. Devices come from
// an image-capture device browser; each is tested on its own as it arrives,
// and a match launches the host bundle, which lies three path components
// above this program's own bundle. A failed launch writes the one log line
// "Failed to launch parent app <identifier>".
//
// Ownership: the delegate owns its device browser and its running-
// application registration; the Application is the caller's.
// Threading: every operation runs on the application loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavro/compat/Application.h"
#include "kavro/compat/Bundle.h"
#include "kavro/compat/ImageCapture.h"
#include "kavro/compat/Workspace.h"

namespace kavro::camwatch {

// The helper's bundle identifier, used when its bundle names none.
extern const char* const kCamwatchBundleIdentifier;
// The setting (in the user-defaults suite named after the bundle identifier)
// holding the maker's USB vendor id, an integer.
extern const char* const kMakerUSBVendorIDKey;
// The vendor id used while the setting is absent.
constexpr uint32_t kDefaultMakerUSBVendorID = 0x2A1E;
// Devices that the browser reports: locally attached cameras.
constexpr uint32_t kBrowsedDeviceTypeMask = 0x101;

class AppDelegate : public compat::ApplicationDelegate, public compat::ICDeviceBrowserDelegate {
public:
    struct Options {
        // This program's bundle folder; empty: the main bundle's.
        std::string bundlePath;
        // Its identifier; empty: the main bundle's, else kCamwatchBundleIdentifier.
        std::string bundleIdentifier;
        // Makes the browser's event source; empty: SystemDeviceEventSource.
        std::function<std::unique_ptr<compat::ICDeviceEventSource>()> makeEventSource;
        // Writes one log line; empty: syslog(3) at LOG_ERR.
        std::function<void(const std::string&)> log;
    };

    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // Single-instance check: terminates the application when another
    // instance of this bundle identifier runs.
    void applicationWillFinishLaunching(compat::Application& app) override;
    // Creates and starts the device browser and watches its descriptors.
    void applicationDidFinishLaunching(compat::Application& app) override;
    // Stops the device browser.
    void applicationWillTerminate(compat::Application& app) override;

    // Tests the device and launches the host on a match.
    void deviceBrowserDidAddDevice(compat::ICDeviceBrowser& browser, const compat::ICDevice& device,
                                   bool moreComing) override;

    // Returns: the host's bundle identifier from the bundle.json three path
    // components above this program's bundle; nothing when that file is
    // missing, unreadable or names no identifier.
    std::optional<std::string> parentBundleID() const;
    // Returns: true when the device is one of the maker's cameras or cards.
    bool isKavroDevice(const compat::ICDevice& device) const;
    // Returns: the maker's USB vendor id setting (kDefaultMakerUSBVendorID
    // while it is absent or not a 32-bit unsigned number).
    uint32_t makerUSBVendorID() const;

    compat::ICDeviceBrowser* deviceBrowser() const { return deviceBrowser_.get(); }
    void setDeviceBrowser(std::unique_ptr<compat::ICDeviceBrowser> browser);
    const std::string& bundleIdentifier() const { return options_.bundleIdentifier; }

private:
    // The host bundle folder: this bundle's path less its last three
    // components.
    std::string parentBundlePath() const;
    void launchParent();
    void unwatch(compat::Application& app);

    Options options_;
    std::unique_ptr<compat::RunningApplication> registration_;
    std::unique_ptr<compat::ICDeviceBrowser> deviceBrowser_;
    std::vector<int> watchedFds_;
};

}  // namespace kavro::camwatch
