// An operation handler whose idle operation records what reaches it, a link
// to a device simulator over a packet socket pair (so every write's size is
// seen) or a pseudo-terminal, and helpers to run steps on the event thread.
#pragma once

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "TrebulonSimulator.h"
#include "kavro/tarnwell/trebulon/Requests.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::trebulon::test {

// Records every event that reaches it.
class RecordingOperation : public Operation {
public:
    RecordingOperation(OperationHandler& handler, DeviceHandler& device, std::vector<std::string>& log,
                       std::mutex& mutex)
        : Operation(handler, device), log_(log), mutex_(mutex) {}
    void add(const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex_);
        log_.push_back(line);
    }
    void handleModeResponse(TrebulonMode& mode) override { add("mode " + std::to_string(mode)); }
    void handleInfo(const Status& status, const std::string& text) override {
        add("info " + std::to_string(status) + " " + text);
    }
    void handleUpdateResponse(const Status& status) override { add("update " + std::to_string(status)); }
    void handleDownloadComplete(Status& status) override { add("download " + std::to_string(status)); }
    void handleTimeout() override { add("timeout"); }
    void handleAborted() override { add("aborted"); }
    void handleResetCompleted() override { add("reset"); }
    void handleDisconnected() override { add("disconnected"); }
    void handleConnected(std::shared_ptr<DeviceIdentifier>) override { add("connected"); }
    void handleTerminated() override {
        add("terminated");
        operationHandler_.terminated();
    }
    using Operation::deviceHandler_;
    using Operation::operationHandler_;
    using Operation::request_;

private:
    std::vector<std::string>& log_;
    std::mutex& mutex_;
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
    Link() {
        handler_ = std::make_unique<OperationHandler>([] {}, [this] { terminatedCalls_++; },
                                                      [this](OperationHandler& h, DeviceHandler& d) {
                                                          auto* op = new RecordingOperation(h, d, log_, mutex_);
                                                          operation_ = op;
                                                          return op;
                                                      });
    }
    ~Link() {
        if (terminatedCalls_ == 0) {
            handler_.reset();
        } else {
            // The handler's event thread ended inside terminated(); release it here.
            handler_.reset();
        }
    }

    // Connects a simulator over a socket pair: a stream, or packets (which
    // keep each write's size, but drop what a read does not take).
    Simulator& attach(Simulator::Script script, bool packets = false) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, (packets ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0, fds), 0);
        simulator_ = std::make_unique<Simulator>(fds[1], std::move(script));
        handler_->deviceHandler().requestReset(std::make_shared<Socket>(fds[0]),
                                               [this] { ResetCompletedEvent::launchEvent(*handler_); });
        EXPECT_TRUE(saw("reset"));
        return *simulator_;
    }

    // Runs `step` with the operation on the event thread and waits for it.
    void onEventThread(const std::function<void(RecordingOperation&)> step) {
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

    // Sends a mode request whose answers come back as events.
    void sendMode() {
        send([this](RecordingOperation& op) {
            OperationHandler& h = op.operationHandler_;
            return new ModeRequest(
                op.deviceHandler_, timeout(), [&h](TrebulonMode m) { ModeResponseEvent::launchEvent(m, h); },
                [&h](Request* r, std::function<void()> f) { RequestEvent::launchEvent(r, f, h); });
        });
    }

    // Sends an information request whose answer comes back as an event.
    void sendInfo(TrebulonUtils::Message request) {
        send([this, request](RecordingOperation& op) {
            OperationHandler& h = op.operationHandler_;
            return new InfoRequest(
                op.deviceHandler_, timeout(), [&h](Status s, const std::string& t) { InfoEvent::launchEvent(s, t, h); },
                request, static_cast<TrebulonUtils::Message>(request + 1));
        });
    }

    std::function<void()> timeout() {
        OperationHandler* h = handler_.get();
        return [h] { TimeoutEvent::launchEvent(*h); };
    }

    bool saw(const std::string& line, int timeoutMs = 10000) {
        return kavro::testing::eventually(
            [&] {
                std::lock_guard<std::mutex> hold(mutex_);
                return std::find(log_.begin(), log_.end(), line) != log_.end();
            },
            timeoutMs);
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> hold(mutex_);
        return log_;
    }

    OperationHandler& handler() { return *handler_; }
    Simulator& simulator() { return *simulator_; }
    std::atomic<int> terminatedCalls_{0};

private:
    std::mutex mutex_;
    std::vector<std::string> log_;  // guarded by mutex_
    RecordingOperation* operation_ = nullptr;
    std::unique_ptr<Simulator> simulator_;
    std::unique_ptr<OperationHandler> handler_;
};

}  // namespace kavro::tarnwell::trebulon::test
