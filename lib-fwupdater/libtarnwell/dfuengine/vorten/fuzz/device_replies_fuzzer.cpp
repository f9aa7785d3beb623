// Plays a vorten accessory whose HID reports are the fuzzer's bytes to an
// engine that brings it up and reads its details or downloads an image. The
// road must end with a status (or the engine's end), whatever the device
// says, and nothing may read past a report.
//
// Input: byte 0 says how the device comes (bit 0: in DFU mode, else normal),
// the road (bits 1-2: details, the internal download, the external download,
// or the arrival alone) and what the device does once its script is spent
// (bit 3 set: it leaves USB for good; clear: it falls silent). The rest are
// records, each a head byte and its bytes:
//   0x00-0x7F  an input report of (head & 0x1F) bytes, at most 17; head bit
//              0x40 ends the group of reports that answers one command
//   0x80-0x9F  a feature report 2 answer of (head & 0x0F) bytes
//   0xA0-0xBF  a feature report 2 read that fails (bit 0: as a time-out)
//   0xC0-0xFF  a restart: the device leaves USB and comes back (in DFU mode
//              when bit 0 is set) once the host has closed the old link; it
//              belongs to the group it is in
// Each command the device gets (an output report, or a control request in
// feature report 3) releases the next group: its input reports are read
// next, and once the host has taken them, its restart, if any, happens. Feature answers are
// given in their own order, one per read. The client's request goes to the
// engine once it has reported the device connected, as the core does.
#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/vorten/HidTransport.h"
#include "kavro/tarnwell/vorten/Requests.h"
#include "kavro/tarnwell/vorten/VortenEngine.h"

namespace {

using namespace kavro::tarnwell;
using namespace kavro::tarnwell::vorten;

constexpr int kVendor = 0x0A12;
constexpr int kNormalProduct = 0x1012;
constexpr int kDfuProduct = 0xFF12;
const char kSerial[] = "VOR-FUZZ";

void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

std::string Pattern(size_t size) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        p[i] = static_cast<char>(i * 31 + 7);
    }
    return p;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The two image files, written once: a DFU file of three blocks (its CRC
// from zlib, without the final inversion) and an external image of 16-bit
// word lines.
struct Images {
    Images() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base =
            std::string(tmp != nullptr ? tmp : "/tmp") + "/vorten-replies-" + std::to_string(::getpid());
        internal = base + ".dfu";
        std::string dfu(80, '\0');
        dfu += Pattern(2100);
        Put32(dfu, 10, static_cast<uint32_t>(dfu.size()));
        const unsigned char suffix[12] = {0x01, 0x00, 0x12, 0xFF, 0x12, 0x0A, 0x00, 0x01, 'U', 'F', 'D', 16};
        dfu.append(reinterpret_cast<const char*>(suffix), sizeof suffix);
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(dfu.data()), static_cast<uInt>(dfu.size())));
        dfu.resize(dfu.size() + 4);
        Put32(dfu, dfu.size() - 4, crc ^ 0xFFFFFFFFu);
        WriteFile(internal, dfu);

        external = base + ".hex";
        std::string image(140, '\0');
        image.replace(0, 8, "sf_rfd1u");
        Put32(image, 136, 0x0BADCAFE);
        image += Pattern(2000);
        std::string text;
        for (size_t i = 0; i + 1 < image.size(); i += 2) {
            char line[32];
            std::snprintf(line, sizeof line, "@%08zX %02X%02X\n", i / 2, static_cast<unsigned char>(image[i]),
                          static_cast<unsigned char>(image[i + 1]));
            text += line;
        }
        WriteFile(external, text);
    }
    ~Images() {
        std::remove(internal.c_str());
        std::remove(external.c_str());
    }
    std::string internal;
    std::string external;
};

// The script and state of one accessory. Every call may come from any of the
// device handler's threads; one mutex guards it all.
class ScriptedDevice : public std::enable_shared_from_this<ScriptedDevice> {
public:
    struct Group {
        std::deque<std::vector<unsigned char>> reports;
        int restartProduct = 0;  // 0: no restart
    };
    struct Feature {
        std::vector<unsigned char> bytes;
        int failure = 0;  // a negative HidResult instead of the bytes
    };

    ScriptedDevice(int product, bool leaves, std::deque<Group> groups, std::deque<Feature> features)
        : product_(product), leaves_(leaves), groups_(std::move(groups)), features_(std::move(features)) {
        checkSpent();
    }

    // ---- the harness's side ----
    // Waits until the road has ended or there is news for the harness: 'c'
    // the engine's first connected report, 't' the engine's end, 'd' a
    // departure, 'a' an arrival, 'e' the road's end; when `bounded`, for at
    // most `bound`, else 'q'.
    char waitForNews(bool bounded, std::chrono::nanoseconds bound) {
        std::unique_lock<std::mutex> hold(mutex_);
        auto news = [this] {
            return ended_ || (connected_ && !connectedTold_) || terminated_ || departuresTold_ < departures_ ||
                   arrivalsTold_ < arrivals_;
        };
        if (!bounded) {
            changed_.wait(hold, news);
        } else if (!changed_.wait_for(hold, bound, news)) {
            return 'q';
        }
        if (ended_) {
            return 'e';
        }
        if (terminated_) {
            terminated_ = false;
            return 't';
        }
        if (connected_ && !connectedTold_) {
            connectedTold_ = true;
            return 'c';
        }
        if (departuresTold_ < departures_) {
            ++departuresTold_;
            return 'd';
        }
        ++arrivalsTold_;
        return 'a';
    }
    void end() {
        std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    void connected() {
        std::lock_guard<std::mutex> hold(mutex_);
        connected_ = true;
        changed_.notify_all();
    }
    void terminated() {
        std::lock_guard<std::mutex> hold(mutex_);
        terminated_ = true;
        changed_.notify_all();
    }
    // Returns whether the device is on USB, for a new engine: the news so
    // far are the old engine's.
    bool presentForANewEngine() {
        std::lock_guard<std::mutex> hold(mutex_);
        departuresTold_ = departures_;
        arrivalsTold_ = arrivals_;
        return listed_ && !gone_;
    }

    // ---- the transport's side ----
    std::vector<HidDeviceInfo> enumerate() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (gone_ || !listed_) {
            return {};
        }
        return {HidDeviceInfo{path(), kVendor, product_, kSerial}};
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& info);

private:
    class Handle;

    std::string path() const { return "script:" + std::to_string(incarnation_); }
    bool alive(int incarnation) const { return !gone_ && incarnation == incarnation_; }
    // Leaves for good once every record is used, when the script says so
    // (the caller holds mutex_).
    void checkSpent() {
        if (leaves_ && !gone_ && groups_.empty() && features_.empty()) {
            gone_ = true;
            ++departures_;
            changed_.notify_all();
        }
    }
    // A command arrived: releases the next group (the caller holds mutex_).
    void command(Handle& handle);
    // Leaves and comes back as `restartProduct_` says (the caller holds mutex_).
    void restart();
    // A handle of `incarnation` was closed.
    void closed(int incarnation);
    // Comes back once no handle of an earlier incarnation is open (the
    // caller holds mutex_).
    void returnWhenClosed();

    std::mutex mutex_;
    std::condition_variable changed_;
    int product_;
    const bool leaves_;
    std::deque<Group> groups_;
    std::deque<Feature> features_;
    int incarnation_ = 0;
    std::map<int, int> openHandles_;  // by incarnation
    bool listed_ = true;
    bool gone_ = false;
    int restartProduct_ = 0;  // once the released reports are read, a restart into it
    int departures_ = 0;
    int departuresTold_ = 0;
    int arrivals_ = 0;
    int arrivalsTold_ = 0;
    bool connected_ = false;
    bool connectedTold_ = false;
    bool terminated_ = false;
    bool ended_ = false;
};

class ScriptedDevice::Handle : public HidDevice {
public:
    Handle(std::shared_ptr<ScriptedDevice> device, int incarnation)
        : device_(std::move(device)), incarnation_(incarnation) {}
    ~Handle() override { device_->closed(incarnation_); }

    int sendFeatureReport(const unsigned char* report, size_t length) override {
        std::lock_guard<std::mutex> hold(device_->mutex_);
        if (!device_->alive(incarnation_)) {
            return HID_ERROR;
        }
        if (length >= 1 && report[0] == 3) {
            device_->command(*this);
        }
        return static_cast<int>(length);
    }
    int getFeatureReport(unsigned char* report, size_t length) override {
        std::lock_guard<std::mutex> hold(device_->mutex_);
        if (!device_->alive(incarnation_)) {
            return HID_ERROR;
        }
        if (device_->features_.empty()) {
            return HID_TIMEOUT;  // silent
        }
        Feature answer = std::move(device_->features_.front());
        device_->features_.pop_front();
        device_->checkSpent();
        if (answer.failure != 0) {
            return answer.failure;
        }
        const size_t n = std::min(length, answer.bytes.size());
        std::copy(answer.bytes.begin(), answer.bytes.begin() + static_cast<std::ptrdiff_t>(n), report);
        return static_cast<int>(n);
    }
    int writeOutputReport(const unsigned char*, size_t length) override {
        std::lock_guard<std::mutex> hold(device_->mutex_);
        if (!device_->alive(incarnation_)) {
            return HID_ERROR;
        }
        device_->command(*this);
        return static_cast<int>(length);
    }
    int readInputReport(unsigned char* report, size_t length, int milliseconds) override {
        std::unique_lock<std::mutex> hold(device_->mutex_);
        if (input_.empty() && device_->restartProduct_ != 0 && device_->alive(incarnation_)) {
            device_->restart();  // the reports before it have been taken
        }
        auto ready = [this] { return !input_.empty() || !device_->alive(incarnation_); };
        if (milliseconds > 0) {
            device_->changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), ready);
        }
        if (!input_.empty()) {
            std::vector<unsigned char> next = std::move(input_.front());
            input_.pop_front();
            const size_t n = std::min(length, next.size());
            std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n), report);
            return static_cast<int>(n);
        }
        return device_->alive(incarnation_) ? 0 : HID_ERROR;
    }

    std::deque<std::vector<unsigned char>> input_;  // guarded by the device's mutex

private:
    std::shared_ptr<ScriptedDevice> device_;
    const int incarnation_;
};

void ScriptedDevice::command(Handle& handle) {
    if (groups_.empty()) {
        return;
    }
    Group group = std::move(groups_.front());
    groups_.pop_front();
    for (auto& report : group.reports) {
        handle.input_.push_back(std::move(report));
    }
    restartProduct_ = group.restartProduct;
    if (handle.input_.empty() && restartProduct_ != 0) {
        restart();
    }
    checkSpent();
    changed_.notify_all();
}

void ScriptedDevice::restart() {
    product_ = restartProduct_;
    restartProduct_ = 0;
    ++incarnation_;
    listed_ = false;
    ++departures_;
    returnWhenClosed();
    changed_.notify_all();
}

void ScriptedDevice::closed(int incarnation) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (--openHandles_[incarnation] == 0) {
        openHandles_.erase(incarnation);
    }
    returnWhenClosed();
}

void ScriptedDevice::returnWhenClosed() {
    if (listed_ || gone_ || (!openHandles_.empty() && openHandles_.begin()->first < incarnation_)) {
        return;
    }
    listed_ = true;
    ++arrivals_;
    changed_.notify_all();
}

std::unique_ptr<HidDevice> ScriptedDevice::open(const HidDeviceInfo& info) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (gone_ || !listed_ || info.path != path()) {
        return nullptr;
    }
    ++openHandles_[incarnation_];
    return std::make_unique<Handle>(shared_from_this(), incarnation_);
}

// The transport over the accessory of the input being run.
class ScriptedTransport : public HidTransport {
public:
    void use(std::shared_ptr<ScriptedDevice> device) {
        std::lock_guard<std::mutex> hold(mutex_);
        device_ = std::move(device);
    }
    std::vector<HidDeviceInfo> enumerate(const std::string& serial) override {
        auto device = current();
        return device && serial == kSerial ? device->enumerate() : std::vector<HidDeviceInfo>{};
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& info) override {
        auto device = current();
        return device ? device->open(info) : nullptr;
    }

private:
    std::shared_ptr<ScriptedDevice> current() {
        std::lock_guard<std::mutex> hold(mutex_);
        return device_;
    }
    std::mutex mutex_;
    std::shared_ptr<ScriptedDevice> device_;  // guarded by mutex_
};

// Ends the road on the download's completion.
class Progress : public OperationProgressCallback {
public:
    explicit Progress(ScriptedDevice& device) : device_(device) {}
    void started(std::shared_ptr<DeviceIdentifier>) override {}
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus&) override {}
    void completed(std::shared_ptr<DeviceIdentifier>, const Status&) override { device_.end(); }

private:
    ScriptedDevice& device_;
};

std::shared_ptr<ScriptedTransport> transport;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every wait of the library (2 to 180 s) in a few milliseconds: long
    // enough for a feature read's own thread to answer within its guard.
    setSecondLength(std::chrono::milliseconds(2));
    transport = std::make_shared<ScriptedTransport>();
    HidTransport::setInstance(transport);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Images images;
    if (size == 0) {
        return 0;
    }
    const int product = (data[0] & 1) != 0 ? kDfuProduct : kNormalProduct;
    const int road = (data[0] >> 1) & 3;
    const bool leaves = (data[0] & 8) != 0;
    std::deque<ScriptedDevice::Group> groups(1);
    std::deque<ScriptedDevice::Feature> features;
    for (size_t at = 1; at < size;) {
        const uint8_t head = data[at++];
        if (head >= 0xC0) {
            groups.back().restartProduct = (head & 1) != 0 ? kDfuProduct : kNormalProduct;
        } else if (head >= 0xA0) {
            features.push_back({{}, (head & 1) != 0 ? HID_TIMEOUT : HID_ERROR});
        } else {
            const size_t length = head >= 0x80 ? (head & 0x0F) : std::min<size_t>(head & 0x1F, 17);
            const size_t take = std::min(length, size - at);
            std::vector<unsigned char> bytes(data + at, data + at + take);
            at += take;
            if (head >= 0x80) {
                features.push_back({std::move(bytes), 0});
                continue;
            }
            if (take > 0) {
                groups.back().reports.push_back(std::move(bytes));
            }
            if ((head & 0x40) != 0) {
                groups.emplace_back();
            }
        }
    }
    if (groups.back().reports.empty() && groups.back().restartProduct == 0) {
        groups.pop_back();
    }

    auto device = std::make_shared<ScriptedDevice>(product, leaves, std::move(groups), std::move(features));
    transport->use(device);
    {
        Progress progress(*device);
        auto makeEngine = [&device] {
            return std::make_unique<vorten::DFUEngine>(
                std::make_shared<DeviceIDImpl<std::string>>(kSerial),
                [&device](std::shared_ptr<DeviceIdentifier>) { device->connected(); },
                [&device](std::shared_ptr<DeviceIdentifier>) { device->terminated(); });
        };
        auto engine = makeEngine();
        bool asked = false;
        // Plays the core and the USB watcher until the road ends. An engine
        // that ends before it reported the device (a chip reset on arrival)
        // is dropped, and the device, once back, gets a new one. Until the
        // engine reports the device, the client has nothing to ask: an engine
        // that reports nothing within the longest wait of a request (it
        // waits for a reset device to leave) ends the input.
        for (int engines = 1;;) {
            const char news = device->waitForNews(!asked, scaledSeconds(kCommandAnswerSeconds));
            if (news == 'e' || news == 'q') {
                break;
            }
            if (news == 't') {
                engine.reset();
                if (asked || engines == 3 || !device->presentForANewEngine()) {
                    break;
                }
                engine = makeEngine();
                ++engines;
            } else if (news == 'd') {
                engine->disconnected();
            } else if (news == 'a') {
                engine->connected();
            } else if (road == 0) {
                asked = true;
                engine->getDeviceDetails([&device](const Status&, const DeviceDetails&) { device->end(); });
            } else if (road != 3) {
                asked = true;
                engine->download(road == 1 ? images.internal : images.external, progress);
            } else {
                break;
            }
        }
        engine.reset();
    }
    transport->use(nullptr);
    return 0;
}
