#include "kavro/tarnwell/vorten/HidTransport.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <mutex>

namespace kavro::tarnwell::vorten {

namespace {

std::mutex instanceMutex;
std::shared_ptr<HidTransport> installed;  // guarded by instanceMutex

std::string Narrow(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (; *text != L'\0'; ++text) {
        size_t n = std::wcrtomb(buffer, *text, &state);
        if (n == static_cast<size_t>(-1)) {
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(buffer, n);
        }
    }
    return out;
}

int Result(int result) {
    if (result >= 0) {
        return result;
    }
    return errno == ETIMEDOUT ? HID_TIMEOUT : HID_ERROR;
}

class HidapiDevice : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }

    int sendFeatureReport(const unsigned char* report, size_t length) override {
        errno = 0;
        return Result(hid_send_feature_report(device_, report, length));
    }
    int getFeatureReport(unsigned char* report, size_t length) override {
        errno = 0;
        return Result(hid_get_feature_report(device_, report, length));
    }
    int writeOutputReport(const unsigned char* report, size_t length) override {
        errno = 0;
        return Result(hid_write(device_, report, length));
    }
    int readInputReport(unsigned char* report, size_t length, int milliseconds) override {
        errno = 0;
        return Result(hid_read_timeout(device_, report, length, milliseconds));
    }

private:
    hid_device* device_;
};

class HidapiTransport : public HidTransport {
public:
    HidapiTransport() { ready_ = hid_init() == 0; }

    std::vector<HidDeviceInfo> enumerate(const std::string& serial) override {
        std::vector<HidDeviceInfo> found;
        if (!ready_) {
            return found;
        }
        std::lock_guard<std::mutex> hold(mutex_);  // hidapi's enumeration is not reentrant
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d != nullptr; d = d->next) {
            std::string number = Narrow(d->serial_number);
            if (number == serial) {
                found.push_back(HidDeviceInfo{d->path != nullptr ? d->path : "", d->vendor_id, d->product_id, number});
            }
        }
        hid_free_enumeration(all);
        return found;
    }

    std::unique_ptr<HidDevice> open(const HidDeviceInfo& info) override {
        if (!ready_) {
            return nullptr;
        }
        hid_device* device = hid_open_path(info.path.c_str());
        if (device == nullptr) {
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(device);
    }

private:
    bool ready_ = false;
    std::mutex mutex_;
};

}  // namespace

std::shared_ptr<HidTransport> HidTransport::makeHidapiTransport() {
    return std::make_shared<HidapiTransport>();
}

std::shared_ptr<HidTransport> HidTransport::instance() {
    std::lock_guard<std::mutex> hold(instanceMutex);
    if (!installed) {
        installed = makeHidapiTransport();
    }
    return installed;
}

void HidTransport::setInstance(std::shared_ptr<HidTransport> transport) {
    std::lock_guard<std::mutex> hold(instanceMutex);
    installed = std::move(transport);
}

}  // namespace kavro::tarnwell::vorten
