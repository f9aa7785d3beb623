// An in-process vorten accessory behind the HID transport interface. It keeps
// a USB DFU 1.1 status machine (bStatus, bwPollTimeout, bState; busy, firmware
// error and manifestation states), answers the external-flash commands with
// status bytes and version data, keeps the internal and external memories it
// was written, and records every report it receives. A restart (chip reset,
// reboot commands) makes it leave USB and come back under a new product id
// with the same serial number; an optional device source hears both.
//
// Threading: every call may come from any thread; one mutex guards the state.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kavro/tarnwell/devicecontroller/DeviceEventSource.h"
#include "kavro/tarnwell/vorten/HidTransport.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::vorten::test {

constexpr int kNormalProduct = 0x1012;
constexpr int kDfuProduct = 0xFF12;
constexpr int kSilence = -1;
constexpr int kOnlyWorking = -2;

// One report the device received: 'F' feature, 'O' output; the bytes as sent.
struct Received {
    char kind;
    std::vector<unsigned char> bytes;
};

class SimDevice : public std::enable_shared_from_this<SimDevice> {
public:
    struct Handle;

    SimDevice(std::string serial, int product) : serial_(std::move(serial)), product_(product) {}

    // ---- behaviour, set by the tests (under the lock) ----
    struct Behaviour {
        unsigned int pollTimeoutMs = 0;    // bwPollTimeout in every status answer
        int busyReadsPerBlock = 0;         // dfuDNBUSY answers after each DNLOAD block
        unsigned char closingState = 2;    // bState after the closing block (dfuIDLE)
        bool firmwareErrorSticks = false;  // DFU_CLRSTATUS does not clear errFIRMWARE
        bool holdFeatureAnswers = false;   // GETSTATUS blocks until released
        bool holdThroughUnplug = false;    // ... even when the device leaves meanwhile
        // Per command, the status bytes of its next answers; kSilence gives no
        // answer, kOnlyWorking only the "still working" ones.
        std::map<unsigned char, std::deque<int>> answers;
        int workingAnswers = 0;  // status-1 answers before each final one
        int answerLength = 17;   // bytes in each input report
        unsigned char internalVersion[4] = {1, 2, 3, 4};
        unsigned char externalVersion[4] = {5, 6, 7, 8};
        bool restartOnReboot = true;          // reboot commands make it leave USB
        int returnProduct = 0;                // product id after the next restart (0: by the command)
        int alwaysReturnProduct = 0;          // product id after every restart (0: by the command)
        bool returnOnClose = true;            // comes back once the host closed the old link
        int dropAtBlock = -1;                 // leaves USB (unexpectedly) when this DNLOAD block arrives
        std::set<unsigned char> holdAnswers;  // commands answered only on releaseHeldAnswers()
    };

    template <typename F>
    void configure(F change) {
        std::lock_guard<std::mutex> hold(mutex_);
        change(behaviour_);
    }

    // ---- state seen by the tests ----
    std::vector<Received> received() {
        std::lock_guard<std::mutex> hold(mutex_);
        return received_;
    }
    // The bytes of the reports of one kind ('F', 'G', 'O') received.
    std::vector<std::vector<unsigned char>> receivedOf(char kind) {
        std::vector<std::vector<unsigned char>> out;
        for (auto& r : received()) {
            if (r.kind == kind) {
                out.push_back(r.bytes);
            }
        }
        return out;
    }
    std::vector<unsigned char> internalMemory() {
        std::lock_guard<std::mutex> hold(mutex_);
        return internal_;
    }
    std::vector<unsigned char> externalMemory() {
        std::lock_guard<std::mutex> hold(mutex_);
        return external_;
    }
    int product() {
        std::lock_guard<std::mutex> hold(mutex_);
        return product_;
    }
    int openHandles() {
        std::lock_guard<std::mutex> hold(mutex_);
        return openHandles_;
    }
    int restarts() {
        std::lock_guard<std::mutex> hold(mutex_);
        return restarts_;
    }
    bool plugged() {
        std::lock_guard<std::mutex> hold(mutex_);
        return plugged_;
    }
    void setStatus(unsigned char status, unsigned char state) {
        std::lock_guard<std::mutex> hold(mutex_);
        status_ = status;
        state_ = state;
    }
    // Lets GETSTATUS reads that are being held answer now.
    void releaseFeatureAnswers() {
        std::lock_guard<std::mutex> hold(mutex_);
        behaviour_.holdFeatureAnswers = false;
        changed_.notify_all();
    }
    // Sends the first `count` answers being held, oldest first (late answers).
    void releaseHeldAnswers(size_t count);
    size_t heldAnswers() {
        std::lock_guard<std::mutex> hold(mutex_);
        return held_.size();
    }
    // Queues an input report for every open handle (an unsolicited report).
    void pushInputReport(std::vector<unsigned char> bytes);
    // Waits until the device has received `count` reports.
    bool waitReceived(size_t count, int timeoutMs = 10000) {
        return kavro::testing::eventually([&] { return received().size() >= count; }, timeoutMs);
    }

    // The device as the USB watchers see it, and where it is announced.
    DeviceEntry entry() {
        std::lock_guard<std::mutex> hold(mutex_);
        return entryLocked();
    }
    void attachSource(QueuedDeviceEventSource* source) {
        std::lock_guard<std::mutex> hold(mutex_);
        source_ = source;
    }
    // Leaves USB now (an unplug or a crash); comes back by the behaviour's rule.
    void dropOff(int returnProduct) { restart(returnProduct); }
    // Comes back now after a drop-off (when it does not return by itself);
    // later restarts return by themselves.
    void comeBack() {
        DeviceEntry arrival;
        QueuedDeviceEventSource* source;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (plugged_) {
                return;
            }
            plugged_ = true;
            behaviour_.returnOnClose = true;  // later restarts return by themselves again
            arrival = entryLocked();
            source = source_;
            changed_.notify_all();
        }
        if (source != nullptr) {
            source->arrive(arrival);
        }
    }

    // ---- the HID side, called through the transport ----
    bool listed() {
        std::lock_guard<std::mutex> hold(mutex_);
        return plugged_;
    }
    HidDeviceInfo info() {
        std::lock_guard<std::mutex> hold(mutex_);
        return HidDeviceInfo{"sim:" + serial_ + ":" + std::to_string(incarnation_), 0x0A12, product_, serial_};
    }
    std::unique_ptr<HidDevice> open();

    const std::string serial_;

private:
    friend struct Handle;
    DeviceEntry entryLocked() const {
        return DeviceEntry{
            "/sys/sim/" + serial_ + "/" + std::to_string(incarnation_),
            "hidraw",
            "/dev/hidraw-sim",
            {{"idVendor", "0a12"}, {"idProduct", product_ == kDfuProduct ? "ff12" : "1012"}, {"serial", serial_}}};
    }
    bool alive(const Handle& h) const;
    int sendFeature(Handle& h, const unsigned char* report, size_t length);
    int getFeature(Handle& h, unsigned char* report, size_t length);
    int writeOutput(Handle& h, const unsigned char* report, size_t length);
    int readInput(Handle& h, unsigned char* report, size_t length, int milliseconds);
    void close(Handle& h);
    void answer(Handle& h, unsigned char status, const unsigned char* data = nullptr);
    void answerCommand(Handle& h, unsigned char command, const unsigned char* payload);
    // Leaves USB; `product` is the id it comes back with (0: unchanged).
    void restart(int product);
    void restartLocked(int product, std::vector<std::function<void()>>& after);

    std::mutex mutex_;
    std::condition_variable changed_;
    Behaviour behaviour_;                        // guarded by mutex_
    int product_;                                // guarded by mutex_
    int incarnation_ = 0;                        // guarded by mutex_
    bool plugged_ = true;                        // guarded by mutex_
    bool returnPending_ = false;                 // guarded by mutex_
    int restarts_ = 0;                           // guarded by mutex_
    int openHandles_ = 0;                        // guarded by mutex_
    std::set<Handle*> handles_;                  // guarded by mutex_
    unsigned char status_ = 0, state_ = 2;       // guarded by mutex_; the DFU machine
    int busyLeft_ = 0;                           // guarded by mutex_
    uint16_t nextBlock_ = 0;                     // guarded by mutex_
    std::vector<unsigned char> internal_;        // guarded by mutex_
    std::vector<unsigned char> external_;        // guarded by mutex_
    std::vector<Received> received_;             // guarded by mutex_
    QueuedDeviceEventSource* source_ = nullptr;  // guarded by mutex_
    bool holding_ = false;                       // guarded by mutex_; the command answered now is held
    std::deque<std::pair<Handle*, std::vector<unsigned char>>> held_;  // guarded by mutex_
};

struct SimDevice::Handle : HidDevice {
    Handle(std::shared_ptr<SimDevice> device, int incarnation) : device(std::move(device)), incarnation(incarnation) {}
    ~Handle() override { device->close(*this); }
    int sendFeatureReport(const unsigned char* r, size_t n) override { return device->sendFeature(*this, r, n); }
    int getFeatureReport(unsigned char* r, size_t n) override { return device->getFeature(*this, r, n); }
    int writeOutputReport(const unsigned char* r, size_t n) override { return device->writeOutput(*this, r, n); }
    int readInputReport(unsigned char* r, size_t n, int ms) override { return device->readInput(*this, r, n, ms); }

    std::shared_ptr<SimDevice> device;
    const int incarnation;
    std::deque<std::vector<unsigned char>> input;  // guarded by the device's mutex
};

inline void SimDevice::releaseHeldAnswers(size_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (; count > 0 && !held_.empty(); --count) {
        held_.front().first->input.push_back(std::move(held_.front().second));
        held_.pop_front();
    }
    changed_.notify_all();
}

inline void SimDevice::pushInputReport(std::vector<unsigned char> bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (Handle* h : handles_) {
        h->input.push_back(bytes);
    }
    changed_.notify_all();
}

inline std::unique_ptr<HidDevice> SimDevice::open() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!plugged_) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>(shared_from_this(), incarnation_);
    handles_.insert(handle.get());
    ++openHandles_;
    return handle;
}

inline bool SimDevice::alive(const Handle& h) const {
    return plugged_ && h.incarnation == incarnation_;
}

inline void SimDevice::close(Handle& h) {
    std::vector<std::function<void()>> after;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        handles_.erase(&h);
        --openHandles_;
        held_.erase(std::remove_if(held_.begin(), held_.end(), [&h](const auto& a) { return a.first == &h; }),
                    held_.end());
        changed_.notify_all();
        if (returnPending_ && behaviour_.returnOnClose &&
            std::none_of(handles_.begin(), handles_.end(),
                         [this](Handle* o) { return o->incarnation < incarnation_; })) {
            returnPending_ = false;
            plugged_ = true;
            DeviceEntry arrival = entryLocked();
            QueuedDeviceEventSource* source = source_;
            if (source != nullptr) {
                after.push_back([source, arrival] { source->arrive(arrival); });
            }
        }
    }
    for (auto& step : after) {
        step();
    }
}

inline void SimDevice::restart(int product) {
    std::vector<std::function<void()>> after;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        restartLocked(product, after);
    }
    for (auto& step : after) {
        step();
    }
}

inline void SimDevice::restartLocked(int product, std::vector<std::function<void()>>& after) {
    if (!plugged_) {
        return;
    }
    DeviceEntry departure = entryLocked();
    plugged_ = false;
    ++incarnation_;
    ++restarts_;
    if (behaviour_.returnProduct != 0) {
        product = behaviour_.returnProduct;
        behaviour_.returnProduct = 0;
    }
    if (behaviour_.alwaysReturnProduct != 0) {
        product = behaviour_.alwaysReturnProduct;
    }
    if (product != 0) {
        product_ = product;
    }
    status_ = 0;
    state_ = product_ == kDfuProduct ? 2 : 0;
    nextBlock_ = 0;
    changed_.notify_all();
    QueuedDeviceEventSource* source = source_;
    if (source != nullptr) {
        after.push_back([source, departure] { source->depart(departure.syspath); });
    }
    bool oldOpen =
        std::any_of(handles_.begin(), handles_.end(), [this](Handle* o) { return o->incarnation < incarnation_; });
    if (behaviour_.returnOnClose && !oldOpen) {
        plugged_ = true;
        DeviceEntry arrival = entryLocked();
        if (source != nullptr) {
            after.push_back([source, arrival] { source->arrive(arrival); });
        }
    } else {
        returnPending_ = behaviour_.returnOnClose;
    }
}

inline int SimDevice::sendFeature(Handle& h, const unsigned char* report, size_t length) {
    std::vector<std::function<void()>> after;
    int result = static_cast<int>(length);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!alive(h)) {
            return HID_ERROR;
        }
        received_.push_back(Received{'F', std::vector<unsigned char>(report, report + length)});
        if (report[0] == 1 && length == 1023) {
            const uint16_t block = static_cast<uint16_t>(report[2] | (report[3] << 8));
            const uint16_t count = static_cast<uint16_t>(report[4] | (report[5] << 8));
            if (behaviour_.dropAtBlock >= 0 && block == behaviour_.dropAtBlock) {
                behaviour_.dropAtBlock = -1;
                behaviour_.returnOnClose = false;
                restartLocked(0, after);
            } else if (count == 0) {
                state_ = behaviour_.closingState;  // manifestation
            } else {
                if (block == 0) {
                    internal_.clear();
                }
                internal_.insert(internal_.end(), report + 6, report + 6 + std::min<size_t>(count, 1017));
                nextBlock_ = static_cast<uint16_t>(block + 1);
                busyLeft_ = behaviour_.busyReadsPerBlock;
                state_ = busyLeft_ > 0 ? 4 : 5;
            }
        } else if (report[0] == 3 && length >= 2) {
            if (report[1] == 4) {
                if (!behaviour_.firmwareErrorSticks) {
                    status_ = 0;
                    state_ = 2;
                }
            } else if (report[1] == 0xFF) {
                restartLocked(kNormalProduct, after);
            }
        }
    }
    for (auto& step : after) {
        step();
    }
    return result;
}

inline int SimDevice::getFeature(Handle& h, unsigned char* report, size_t length) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!alive(h) || length < 7) {
        return HID_ERROR;
    }
    received_.push_back(Received{'G', std::vector<unsigned char>(report, report + 1)});
    changed_.wait(hold, [&] { return !behaviour_.holdFeatureAnswers || (!alive(h) && !behaviour_.holdThroughUnplug); });
    if (!alive(h)) {
        return HID_ERROR;
    }
    unsigned char state = state_;
    if (state_ == 4 && --busyLeft_ <= 0) {
        state_ = 5;  // the next read finds the block written
    }
    const unsigned int poll = behaviour_.pollTimeoutMs;
    const unsigned char answer[7] = {2,
                                     status_,
                                     static_cast<unsigned char>(poll & 0xFF),
                                     static_cast<unsigned char>((poll >> 8) & 0xFF),
                                     static_cast<unsigned char>((poll >> 16) & 0xFF),
                                     state,
                                     0};
    std::copy(answer, answer + 7, report);
    return 7;
}

inline void SimDevice::answer(Handle& h, unsigned char status, const unsigned char* data) {
    std::vector<unsigned char> report(17, 0);
    report[0] = 1;
    report[2] = status;
    if (data != nullptr) {
        std::copy(data, data + 4, report.begin() + 3);
    }
    report.resize(static_cast<size_t>(std::max(0, std::min(17, behaviour_.answerLength))));
    if (holding_) {
        held_.emplace_back(&h, std::move(report));
        return;
    }
    h.input.push_back(report);
    changed_.notify_all();
}

inline void SimDevice::answerCommand(Handle& h, unsigned char command, const unsigned char* payload) {
    holding_ = behaviour_.holdAnswers.count(command) != 0;
    int status = 0;
    auto& queued = behaviour_.answers[command];
    if (!queued.empty()) {
        status = queued.front();
        queued.pop_front();
    }
    if (status == kSilence) {
        return;
    }
    for (int i = 0; i < behaviour_.workingAnswers; ++i) {
        answer(h, 1);
    }
    if (status == kOnlyWorking) {
        return;
    }
    switch (command) {
        case 0x02:
            if (status == 0) {
                external_.clear();
            }
            break;
        case 0x03:
            if (status == 0) {
                const size_t count = static_cast<size_t>((payload[0] << 8) | payload[1]);
                external_.insert(external_.end(), payload + 2, payload + 2 + std::min<size_t>(count, 1019));
            }
            break;
        case 0x08:
            answer(h, static_cast<unsigned char>(status), behaviour_.internalVersion);
            return;
        case 0x09:
            answer(h, static_cast<unsigned char>(status), behaviour_.externalVersion);
            return;
        default:
            break;
    }
    answer(h, static_cast<unsigned char>(status));
}

inline int SimDevice::writeOutput(Handle& h, const unsigned char* report, size_t length) {
    std::vector<std::function<void()>> after;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!alive(h) || length != 1023) {
            return HID_ERROR;
        }
        received_.push_back(Received{'O', std::vector<unsigned char>(report, report + length)});
        const unsigned char command = report[1];
        const bool silent =
            !behaviour_.answers[command].empty() && behaviour_.answers[command].front() < 0;  // no final answer
        if (command == 0x01) {
            // The reboot request's success is status byte 1.
            if (behaviour_.answers[command].empty()) {
                behaviour_.answers[command].push_back(1);
            }
            answerCommand(h, command, report + 2);
            if (!silent && behaviour_.restartOnReboot) {
                restartLocked(kNormalProduct, after);
            }
        } else {
            answerCommand(h, command, report + 2);
            if (command == 0x06 && !silent && behaviour_.restartOnReboot) {
                restartLocked(report[2] == 1 ? kDfuProduct : kNormalProduct, after);
            }
        }
    }
    for (auto& step : after) {
        step();
    }
    return static_cast<int>(length);
}

inline int SimDevice::readInput(Handle& h, unsigned char* report, size_t length, int milliseconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    auto ready = [&] { return !h.input.empty() || !alive(h); };
    if (milliseconds > 0) {
        changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), ready);
    }
    if (!h.input.empty()) {
        std::vector<unsigned char> next = std::move(h.input.front());
        h.input.pop_front();
        size_t n = std::min(length, next.size());
        std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n), report);
        return static_cast<int>(n);
    }
    return alive(h) ? 0 : HID_ERROR;
}

// The transport over a set of simulated devices.
class SimTransport : public HidTransport {
public:
    std::shared_ptr<SimDevice> add(const std::string& serial, int product) {
        auto device = std::make_shared<SimDevice>(serial, product);
        std::lock_guard<std::mutex> hold(mutex_);
        devices_.push_back(device);
        return device;
    }
    std::vector<HidDeviceInfo> enumerate(const std::string& serial) override {
        std::vector<std::shared_ptr<SimDevice>> all;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            all = devices_;
        }
        std::vector<HidDeviceInfo> found;
        for (auto& d : all) {
            if (d->serial_ == serial && d->listed()) {
                found.push_back(d->info());
            }
        }
        return found;
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& info) override {
        std::vector<std::shared_ptr<SimDevice>> all;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            all = devices_;
        }
        for (auto& d : all) {
            if (d->info().path == info.path) {
                return d->open();
            }
        }
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<SimDevice>> devices_;  // guarded by mutex_
};

}  // namespace kavro::tarnwell::vorten::test
