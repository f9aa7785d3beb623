// An operation handler whose idle operation records what reaches it, linked
// to a simulated accessory through the simulated HID transport, and helpers
// to run steps on the event thread and to collect request outcomes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "VortenSimulator.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/vorten/Requests.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::vorten::test {

// A thread-safe list of lines with waiting.
class Lines {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> list() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    long count(const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::count(lines_.begin(), lines_.end(), line);
    }
    bool saw(const std::string& line, int timeoutMs = 10000) {
        return kavro::testing::eventually([&] { return count(line) > 0; }, timeoutMs);
    }
    bool sawCount(size_t n, int timeoutMs = 10000) {
        return kavro::testing::eventually([&] { return list().size() >= n; }, timeoutMs);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
};

// Records every event that reaches it.
class RecordingOperation : public Operation {
public:
    RecordingOperation(OperationHandler& handler, DeviceHandler& device, Lines& lines)
        : Operation(handler, device), lines_(lines) {}
    void handleConnected(std::shared_ptr<DeviceIdentifier>) override { lines_.add("connected"); }
    void handleDisconnected() override { lines_.add("disconnected"); }
    void handleTimeout() override { lines_.add("timeout"); }
    void handleInfo(const Status& s, const std::string& t) override {
        lines_.add("info " + std::to_string(s) + " " + t);
    }
    void handleCommandStatus(const Status& s) override { lines_.add("status " + std::to_string(s)); }
    void handleInternalStatus(const VortenCondition& c, unsigned int v) override {
        lines_.add("condition " + std::to_string(c) + " " + std::to_string(v));
    }
    using Operation::deviceHandler_;
    using Operation::operationHandler_;
    using Operation::request_;

private:
    Lines& lines_;
};

// Runs a step on the event thread.
class StepEvent : public Event {
public:
    StepEvent(OperationHandler& handler, std::function<void()> step) : Event(handler), step_(std::move(step)) {}
    void handle() override { step_(); }

private:
    std::function<void()> step_;
};

class Link {
public:
    explicit Link(const std::string& serial = "VOR-1", int product = kNormalProduct)
        : transport_(std::make_shared<SimTransport>()) {
        device_ = transport_->add(serial, product);
        HidTransport::setInstance(transport_);
        handler_ = std::make_unique<OperationHandler>([] {}, [this] { terminatedCalls_++; },
                                                      [this](OperationHandler& h, DeviceHandler& d) {
                                                          auto* op = new RecordingOperation(h, d, lines_);
                                                          operation_ = op;
                                                          return op;
                                                      });
        identifier_ = std::make_shared<DeviceIDImpl<std::string>>(serial);
    }
    ~Link() {
        handler_.reset();
        HidTransport::setInstance(nullptr);
    }

    // Opens the link on the event thread; returns handleConnected's answer.
    bool open() {
        bool ok = false;
        onEventThread([&](RecordingOperation& op) { ok = op.deviceHandler_.handleConnected(identifier_); });
        return ok;
    }

    // Runs `step` with the operation on the event thread and waits for it.
    void onEventThread(const std::function<void(RecordingOperation&)>& step) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        handler_->launch(std::make_shared<StepEvent>(*handler_, [&] {
            step(*operation_);
            std::lock_guard<std::mutex> hold(m);
            done = true;
            cv.notify_all();
        }));
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return done; });
    }

    // Sends a request made by `make` from the event thread.
    void send(const std::function<Request*(RecordingOperation&)>& make) {
        onEventThread([&](RecordingOperation& op) { op.sendRequest(make(op)); });
    }
    // Drops the current request on the event thread.
    void drop() {
        onEventThread([](RecordingOperation& op) { op.request_.reset(); });
    }

    // Outcome functions that record into lines().
    CompletionCallback completion() {
        return [this](Status s) { lines_.add("status " + std::to_string(s)); };
    }
    std::function<void()> timeout() {
        return [this] { lines_.add("timeout"); };
    }
    ConditionCallback condition() {
        return [this](VortenCondition c, unsigned int v) {
            lines_.add("condition " + std::to_string(c) + " " + std::to_string(v));
        };
    }
    RequestPostFunction post() {
        OperationHandler* h = handler_.get();
        return [h](Request* r, std::function<void()> f) { RequestEvent::launchEvent(r, std::move(f), *h); };
    }
    DownloadProgressCallback progress() {
        DownloadProgressCallback callbacks;
        callbacks.progress = [this](const OperationStatus& s) {
            lines_.add("progress " + std::to_string(s.status) + " " + std::to_string(s.percent));
        };
        return callbacks;
    }

    // The reports of one kind ('F', 'G', 'O') the device received.
    std::vector<std::vector<unsigned char>> received(char kind) { return device_->receivedOf(kind); }

    Lines& lines() { return lines_; }
    OperationHandler& handler() { return *handler_; }
    DeviceHandler& deviceHandler() { return handler_->deviceHandler(); }
    SimDevice& device() { return *device_; }
    SimTransport& transport() { return *transport_; }
    std::shared_ptr<DeviceIdentifier> identifier() { return identifier_; }
    std::atomic<int> terminatedCalls_{0};

private:
    Lines lines_;
    std::shared_ptr<SimTransport> transport_;
    std::shared_ptr<SimDevice> device_;
    RecordingOperation* operation_ = nullptr;
    std::unique_ptr<OperationHandler> handler_;
    std::shared_ptr<DeviceIdentifier> identifier_;
};

}  // namespace kavro::tarnwell::vorten::test
