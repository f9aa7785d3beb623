#include "kavro/camwatch/AppDelegate.h"

#include <dirent.h>
#include <strings.h>
#include <syslog.h>

#include "kavro/camwatch/PV_MediaHelperFileName.h"
#include "kavro/compat/UserDefaults.h"
#include "kavro/fileutils/KavroFileURL.h"

namespace kavro::camwatch {

const char* const kCamwatchBundleIdentifier = "com.Kavro.camwatch";
const char* const kMakerUSBVendorIDKey = "makerUSBVendorID";

namespace {

// The entry names of a folder; empty when it cannot be listed.
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

void systemLog(const std::string& line) {
    syslog(LOG_ERR, "%s", line.c_str());
}

}  // namespace

AppDelegate::AppDelegate() : AppDelegate(Options()) {}

AppDelegate::AppDelegate(Options options) : options_(std::move(options)) {
    if (options_.bundlePath.empty() || options_.bundleIdentifier.empty()) {
        const compat::BundleInfo main = compat::MainBundle();
        if (options_.bundlePath.empty()) {
            options_.bundlePath = main.path;
        }
        if (options_.bundleIdentifier.empty()) {
            options_.bundleIdentifier = main.identifier.empty() ? kCamwatchBundleIdentifier : main.identifier;
        }
    }
    if (!options_.makeEventSource) {
        options_.makeEventSource = [] { return std::make_unique<compat::SystemDeviceEventSource>(); };
    }
    if (!options_.log) {
        options_.log = systemLog;
    }
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching(compat::Application& app) {
    compat::RunningApplication::Outcome outcome;
    registration_ = compat::RunningApplication::Register(options_.bundleIdentifier, outcome);
    if (outcome == compat::RunningApplication::Outcome::AlreadyRunning) {
        app.terminate(this);
    }
}

void AppDelegate::applicationDidFinishLaunching(compat::Application& app) {
    auto browser = std::make_unique<compat::ICDeviceBrowser>(options_.makeEventSource());
    browser->setDelegate(this);
    browser->setBrowsedDeviceTypeMask(kBrowsedDeviceTypeMask);
    setDeviceBrowser(std::move(browser));
    if (!deviceBrowser_->start()) {
        return;  // nothing to watch; keep running like the platform's browser
    }
    for (const compat::ICDeviceEventSource::Watch& w : deviceBrowser_->watches()) {
        const int fd = w.fd;
        if (app.addInput(fd, w.events, [this, fd](short revents) {
                if (deviceBrowser_) {
                    deviceBrowser_->handle(fd, revents);
                }
            })) {
            watchedFds_.push_back(fd);
        }
    }
}

void AppDelegate::unwatch(compat::Application& app) {
    for (int fd : watchedFds_) {
        app.removeInput(fd);
    }
    watchedFds_.clear();
}

void AppDelegate::applicationWillTerminate(compat::Application& app) {
    unwatch(app);
    if (deviceBrowser_) {
        deviceBrowser_->stop();
    }
    setDeviceBrowser(nullptr);
}

void AppDelegate::setDeviceBrowser(std::unique_ptr<compat::ICDeviceBrowser> browser) {
    deviceBrowser_ = std::move(browser);
}

uint32_t AppDelegate::makerUSBVendorID() const {
    const std::optional<compat::DefaultsValue> v =
        compat::UserDefaultsSuite(options_.bundleIdentifier).Get(kMakerUSBVendorIDKey);
    if (v && v->kind == compat::DefaultsValue::Kind::Int && v->integer >= 0 && v->integer <= 0xFFFFFFFFll) {
        return static_cast<uint32_t>(v->integer);
    }
    return kDefaultMakerUSBVendorID;
}

bool AppDelegate::isKavroDevice(const compat::ICDevice& device) const {
    if ((device.type & compat::ICDeviceTypeCamera) == 0) {
        return false;
    }
    if (device.hasCapability(compat::ICCameraDeviceCanAcceptPTPCommands)) {
        return device.usbVendorID == makerUSBVendorID();
    }
    // A card, or a camera mounted as a disk: its folders are those of the
    // volume's mount point, never of a path built from a name it reports.
    if (device.volumePath.empty() || device.volumePath[0] != '/') {
        return false;
    }
    const std::string volume = device.volumePath == "/" ? std::string() : device.volumePath;
    bool matches = false;
    for (const std::string& name : entryNames(volume + "/DCIM")) {
        matches = PV_MediaHelperFileName::isKavroFolderName(name) || matches;
    }
    if (matches) {
        return true;
    }
    for (const std::string& name : entryNames(volume + "/MISC")) {
        if (strcasecmp(name.c_str(), "version.txt") == 0) {
            return true;
        }
    }
    return false;
}

void AppDelegate::deviceBrowserDidAddDevice(compat::ICDeviceBrowser&, const compat::ICDevice& device, bool) {
    if (isKavroDevice(device)) {
        launchParent();
    }
}

std::string AppDelegate::parentBundlePath() const {
    std::vector<std::string> components = PathComponents(options_.bundlePath);
    if (components.size() < 3) {
        return "/";
    }
    components.resize(components.size() - 3);
    std::string path;
    for (const std::string& c : components) {
        path += "/" + c;
    }
    return path.empty() ? "/" : path;
}

std::optional<std::string> AppDelegate::parentBundleID() const {
    const std::optional<compat::BundleInfo> host = compat::OpenBundle(parentBundlePath());
    if (!host || host->identifier.empty()) {
        return std::nullopt;
    }
    return host->identifier;
}

void AppDelegate::launchParent() {
    const std::optional<compat::BundleInfo> host = compat::OpenBundle(parentBundlePath());
    const std::optional<std::string> identifier = parentBundleID();
    if (!host || !identifier || !compat::LaunchApplication(*host, compat::kLaunchAsync)) {
        options_.log("Failed to launch parent app " + identifier.value_or("(null)"));
    }
}

}  // namespace kavro::camwatch
