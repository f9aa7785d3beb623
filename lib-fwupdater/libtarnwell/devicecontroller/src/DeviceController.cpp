#include "kavro/tarnwell/devicecontroller/DeviceController.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

namespace {

std::mutex sourceMutex;
std::unique_ptr<DeviceEventSource> installedSource;  // guarded by sourceMutex
std::atomic<DeviceEventSource*> activeSource{nullptr};

// Parses a hexadecimal number ("0x" optional) that fits 32 bits.
bool ParseHex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 16);
    return errno == 0 && end != nullptr && *end == '\0' && end != text.c_str() && value <= 0xFFFFFFFFul &&
           text[0] != '-' && text[0] != '+' && text[0] != ' ';
}

bool ParseDecimal(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 10 || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool UsbAttribute(const DeviceEntry& entry, const char* name, std::string& value) {
    auto found = entry.usb.find(name);
    if (found == entry.usb.end()) {
        value.clear();
        return false;
    }
    value = found->second;
    return true;
}

bool HexAttribute(const DeviceEntry& entry, const char* name, int& value) {
    std::string text;
    unsigned long number = 0;
    if (!UsbAttribute(entry, name, text) || !ParseHex(text, number)) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace

unsigned int TrebulonVendorIdSetting() {
    unsigned long value = 0;
    const char* setting = std::getenv("TARNWELL_VENDOR_ID");
    if (setting != nullptr && ParseHex(setting, value)) {
        return static_cast<unsigned int>(value);
    }
    return 0x2A1E;
}

DeviceController* DeviceController::getInstance() {
    static DeviceController* instance_ = new DeviceControllerImpl();
    return instance_;
}

void DeviceController::setEventSource(std::unique_ptr<DeviceEventSource> source) {
    std::lock_guard<std::mutex> hold(sourceMutex);
    if (activeSource.load() == nullptr) {
        installedSource = std::move(source);
    }
}

DeviceEventSource* DeviceController::eventSource() {
    return activeSource.load();
}

void DeviceController::registerForDeviceEvents(DeviceEventsRegistration /*list*/) {}

void DeviceControllerImpl::registerForDeviceEvents(DeviceEventsRegistration list) {
    std::thread(&DeviceControllerImpl::run, std::move(list)).detach();
}

void DeviceControllerImpl::run(DeviceEventsRegistration list) {
    DeviceEventSource* source = nullptr;
    {
        std::lock_guard<std::mutex> hold(sourceMutex);
        if (!installedSource) {
            installedSource = UdevDeviceEventSource::create();
        }
        // Kept for the rest of the process: the watchers and the serial link use it.
        source = installedSource.release();
        activeSource.store(source);
    }
    if (source == nullptr) {
        LOG(LOG_ERROR, "DeviceControllerImpl::run : no device events; USB devices will not be seen");
        return;
    }
    std::vector<Controller*> watchers;
    for (const auto& [type, receiver] : list) {
        std::vector<Controller*> family;
        if (type == DEVICE_TYPE_TREBULON) {
            family = TrebulonController::getInstances(*receiver, *source);
        } else if (type == DEVICE_TYPE_VORTEN) {
            family = VortenController::getInstances(*receiver, *source);
        }
        for (Controller* watcher : family) {
            watcher->registerForEvents();
            watchers.push_back(watcher);
        }
    }
    DeviceEvent event;
    while (source->next(event)) {
        for (Controller* watcher : watchers) {
            watcher->handleEvent(event);
        }
    }
}

void Controller::reportArrival(const std::string& syspath, const DeviceInfo& info) {
    if (reported_.emplace(syspath, info.identifier).second) {
        callback_.connected(info);
    }
}

void Controller::reportDeparture(const std::string& syspath) {
    auto found = reported_.find(syspath);
    if (found != reported_.end()) {
        auto identifier = found->second;
        reported_.erase(found);
        callback_.disconnected(identifier);
    }
}

TrebulonController* TrebulonController::instance_ = nullptr;

TrebulonController::TrebulonController(DeviceConnectedEventsCallback& callback, DeviceEventSource& source)
    : Controller(callback), vendorId_(TrebulonVendorIdSetting()), runLoop_(source) {}

std::vector<Controller*> TrebulonController::getInstances(DeviceConnectedEventsCallback& callback,
                                                          DeviceEventSource& source) {
    if (instance_ == nullptr) {
        instance_ = new TrebulonController(callback, source);
    }
    return {instance_};
}

void TrebulonController::registerForEvents() {
    for (const DeviceEntry& entry : runLoop_.enumerate("tty")) {
        deviceConnected(entry);
    }
}

void TrebulonController::handleEvent(const DeviceEvent& event) {
    if (event.kind == DeviceEvent::Arrival && event.entry.subsystem == "tty") {
        deviceConnected(event.entry);
    } else if (event.kind == DeviceEvent::Departure) {
        reportDeparture(event.entry.syspath);
    }
}

void TrebulonController::deviceConnected(const DeviceEntry& entry) {
    int product = 0;
    int vendor = 0;
    if (isReported(entry.syspath) || !DeviceUtils::getProductId(entry, product) ||
        static_cast<unsigned int>(product) != productId_ || !DeviceUtils::getVendorId(entry, vendor) ||
        static_cast<unsigned int>(vendor) != vendorId_) {
        return;
    }
    unsigned location = 0;
    if (!DeviceUtils::getLocationID(entry, location)) {
        return;  // every port of the family is known by its location
    }
    std::string serial;
    DeviceUtils::getSerialNumber(entry, serial);
    auto identifier = std::make_shared<DeviceIDImpl<unsigned int>>(location);
    identifier->serialNumber_ = serial;
    reportArrival(entry.syspath, DeviceInfo{identifier, DEVICE_TYPE_TREBULON});
}

VortenController* VortenController::firmwareUpgradeInstance_ = nullptr;
VortenController* VortenController::driverlessDFUInstance_ = nullptr;

VortenController::VortenController(DeviceConnectedEventsCallback& callback, DeviceEventSource& source, Mode mode)
    : Controller(callback), runLoop_(source), mode_(mode) {}

std::vector<Controller*> VortenController::getInstances(DeviceConnectedEventsCallback& callback,
                                                        DeviceEventSource& source) {
    if (firmwareUpgradeInstance_ == nullptr) {
        firmwareUpgradeInstance_ = new VortenController(callback, source, FirmwareUpgrade);
    }
    if (driverlessDFUInstance_ == nullptr) {
        driverlessDFUInstance_ = new VortenController(callback, source, DriverlessDFU);
    }
    return {firmwareUpgradeInstance_, driverlessDFUInstance_};
}

bool VortenController::matches(const DeviceEntry& entry) const {
    int vendor = 0;
    int product = 0;
    unsigned int wantedVendor = mode_ == DriverlessDFU ? driverlessDfuVendorId_ : firmwareUpgradeVendorId_;
    unsigned int wantedProduct = mode_ == DriverlessDFU ? driverlessDfuProductId_ : firmwareUpgradeProductId_;
    return entry.subsystem == "hidraw" && DeviceUtils::getVendorId(entry, vendor) &&
           static_cast<unsigned int>(vendor) == wantedVendor && DeviceUtils::getProductId(entry, product) &&
           static_cast<unsigned int>(product) == wantedProduct;
}

void VortenController::registerForEvents() {
    for (const DeviceEntry& entry : runLoop_.enumerate("hidraw")) {
        deviceConnected(entry);
    }
}

void VortenController::handleEvent(const DeviceEvent& event) {
    if (event.kind == DeviceEvent::Arrival) {
        deviceConnected(event.entry);
    } else if (event.kind == DeviceEvent::Departure) {
        reportDeparture(event.entry.syspath);
    }
}

void VortenController::deviceConnected(const DeviceEntry& entry) {
    std::string serial;
    if (isReported(entry.syspath) || !matches(entry) || !DeviceUtils::getHIDSerialNumber(entry, serial)) {
        return;
    }
    auto identifier = std::make_shared<DeviceIDImpl<std::string>>(serial);
    identifier->serialNumber_ = serial;
    reportArrival(entry.syspath, DeviceInfo{identifier, DEVICE_TYPE_VORTEN});
}

bool DeviceUtils::getProductId(const DeviceEntry& entry, int& productId) {
    return HexAttribute(entry, "idProduct", productId);
}

bool DeviceUtils::getVendorId(const DeviceEntry& entry, int& vendorId) {
    return HexAttribute(entry, "idVendor", vendorId);
}

bool DeviceUtils::getLocationID(const DeviceEntry& entry, unsigned& locationId) {
    std::string bus;
    std::string devpath;
    unsigned long busNumber = 0;
    if (!UsbAttribute(entry, "busnum", bus) || !UsbAttribute(entry, "devpath", devpath) ||
        !ParseDecimal(bus, busNumber) || busNumber > 0xFF || devpath.empty()) {
        return false;
    }
    unsigned location = static_cast<unsigned>(busNumber) << 24;
    int shift = 20;
    size_t start = 0;
    while (start <= devpath.size()) {
        size_t dot = devpath.find('.', start);
        std::string part = devpath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned long port = 0;
        if (!ParseDecimal(part, port) || port == 0) {
            return false;
        }
        // Six ports fit; a port above 15 keeps its low four bits.
        if (shift >= 0) {
            location |= (static_cast<unsigned>(port) & 0xFu) << shift;
            shift -= 4;
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    locationId = location;
    return true;
}

bool DeviceUtils::getSerialNumber(const DeviceEntry& entry, std::string& serial) {
    return UsbAttribute(entry, "serial", serial);
}

bool DeviceUtils::getProductName(const DeviceEntry& entry, std::string& name) {
    return UsbAttribute(entry, "product", name);
}

bool DeviceUtils::getDeviceFilePath(const DeviceEntry& entry, std::string& path) {
    path = entry.devnode;
    return !path.empty();
}

bool DeviceUtils::getHIDSerialNumber(const DeviceEntry& entry, std::string& serial) {
    return UsbAttribute(entry, "serial", serial) && !serial.empty();
}

}  // namespace kavro::tarnwell
