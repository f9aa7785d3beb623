#include "kavro/tarnwell/trebulon/Operations.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

using Op = DownloadOperation;

class Op::State {
public:
    State(Op& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleDownloadRequest() {}
    virtual void handleModeResponse(TrebulonMode& /*mode*/) {}
    virtual void handleInfo(const Status& /*status*/, const std::string& /*text*/) {}
    virtual void handleUpdateResponse(const Status& /*status*/) {}
    virtual void handleTimeout() {}
    virtual void handleTerminated() {}
    virtual void handleAborted() {}
    virtual void handleDisconnected() {}
    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}
    virtual void handleResetCompleted() {}
    virtual void handleDownloadComplete(Status& /*status*/) {}
    virtual void handleEventForRequest(Request* request, std::function<void()> function) {
        operation_.passToRequest(request, std::move(function));
    }

protected:
    template <typename Next>
    void go() {
        operation_.setState(std::make_shared<Next>(operation_, handler_));
    }

    Op& operation_;
    OperationHandler& handler_;
};

class Op::StateTerminating : public Op::State {
public:
    using State::State;
    void handleTerminated() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateTerminating::handleTerminated");
        operation_.completed(TERMINATE);
    }
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

class Op::StateAborting : public Op::State {
public:
    using State::State;
    void handleAborted() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateAborting::handleAborted");
        operation_.completed(HAND_BACK);
    }
    void handleTerminated() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateAborting::handleTerminated");
        operation_.completed(TERMINATE);
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateAborting::handleDisconnected");
        operation_.terminate();
    }
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

// What the states that wait for a request's answer share.
class Op::StateWaiting : public Op::State {
public:
    using State::State;
    void handleTimeout() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaiting::handleTimeout");
        operation_.status_ = TIMEOUT;
        operation_.abort();
    }
    void handleTerminated() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaiting::handleTerminated");
        operation_.completed(TERMINATE);
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaiting::handleDisconnected");
        operation_.terminate();
    }
};

class Op::StateWaitForVersionResponse : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleInfo(const Status& status, const std::string& text) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForVersionResponse::handleInfo");
        bool same = status == SUCCESS && text == operation_.firmware_->version();
        if (!same) {
            trace.line(LOG_WARNING, "version mismatch: " + text);
        }
        operation_.status_ = same ? SUCCESS : DEVICE_ERROR;
        operation_.completed(HAND_BACK);
    }
};

class Op::StateWaitForPostDownloadStartup : public Op::State {
public:
    using State::State;
    void handleTimeout() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForPostDownloadStartup::handleTimeout");
        operation_.stopTimer();
        Op& operation = operation_;
        go<StateWaitForVersionResponse>();
        operation.sendVersion();
    }
    void handleTerminated() override {
        operation_.stopTimer();
        operation_.completed(TERMINATE);
    }
    void handleDisconnected() override {
        operation_.stopTimer();
        operation_.terminate();
    }
};

class Op::StateWaitForModePostDownload : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleModeResponse(TrebulonMode& mode) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForModePostDownload::handleModeResponse");
        Op& operation = operation_;
        if (mode != TREBULON_MODE_APPLICATION) {
            operation.status_ = DEVICE_ERROR;
            operation.completed(HAND_BACK);
            return;
        }
        go<StateWaitForVersionResponse>();
        operation.sendVersion();
    }
};

// Waits for the reopened port after the device came back.
template <typename Next>
class ResetState : public Op::State {
public:
    using State::State;
    void handleResetCompleted() override {
        ScopeTrace trace("trebulon::DownloadOperation::ResetState::handleResetCompleted");
        Op& operation = operation_;
        go<Next>();
        operation.sendMode();
    }
    void handleTerminated() override { operation_.completed(Op::TERMINATE); }
    void handleDisconnected() override { operation_.terminate(); }
    void handleTimeout() override {}
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

// Waits for the device to come back; reopens its port.
template <typename Next>
class ConnectState : public Op::State {
public:
    using State::State;
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override {
        ScopeTrace trace("trebulon::DownloadOperation::ConnectState::handleConnected");
        Op& operation = operation_;
        operation.stopTimer();
        if (operation.reset(identifier)) {
            go<Next>();
            return;
        }
        operation.terminate();
        operation.status_ = COMMUNICATION_FAILURE;  // the port could not be reopened
    }
    void handleTimeout() override {
        ScopeTrace trace("trebulon::DownloadOperation::ConnectState::handleTimeout");
        operation_.stopTimer();
        operation_.status_ = TIMEOUT;
        operation_.completed(Op::DISCONNECT_THEN_HAND_BACK);
    }
    void handleTerminated() override {
        operation_.stopTimer();
        operation_.completed(Op::TERMINATE);
    }
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

// Waits for the device to leave for its reset.
template <typename Next>
class DisconnectState : public Op::State {
public:
    using State::State;
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::DownloadOperation::DisconnectState::handleDisconnected");
        Op& operation = operation_;
        operation.stopTimer();
        operation.startTimer(Op::kResetWaitSeconds);
        go<Next>();
    }
    void handleTimeout() override {
        ScopeTrace trace("trebulon::DownloadOperation::DisconnectState::handleTimeout");
        operation_.status_ = DEVICE_ERROR;
        operation_.stopTimer();
        operation_.abort();
    }
    void handleTerminated() override {
        operation_.stopTimer();
        operation_.completed(Op::TERMINATE);
    }
};

class Op::StateWaitForResetPostDownload : public ResetState<Op::StateWaitForModePostDownload> {
    using ResetState::ResetState;
};
class Op::StateWaitForConnectPostDownload : public ConnectState<Op::StateWaitForResetPostDownload> {
    using ConnectState::ConnectState;
};
class Op::StateWaitForDisconnectPostDownload : public DisconnectState<Op::StateWaitForConnectPostDownload> {
    using DisconnectState::DisconnectState;
};

class Op::StateWaitForDownloadCompletion : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleDownloadComplete(Status& status) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForDownloadCompletion::handleDownloadComplete");
        Op& operation = operation_;
        if (status != SUCCESS) {
            operation.status_ = status;
            operation.completed(HAND_BACK);
            return;
        }
        if (operation.firmware_->resetExpectedPostDownload()) {
            operation.startTimer(kResetWaitSeconds);
            go<StateWaitForDisconnectPostDownload>();
        } else if (operation.firmware_->startupDelayPostDownload() != 0) {
            operation.startTimer(operation.firmware_->startupDelayPostDownload());
            go<StateWaitForPostDownloadStartup>();
        } else {
            go<StateWaitForVersionResponse>();
            operation.sendVersion();
        }
    }
};

class Op::StateWaitForModeResponsePostReset : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleModeResponse(TrebulonMode& mode) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForModeResponsePostReset::handleModeResponse");
        Op& operation = operation_;
        if (mode != operation.firmware_->requiredMode()) {
            operation.status_ = DEVICE_ERROR;
            operation.completed(HAND_BACK);
            return;
        }
        go<StateWaitForDownloadCompletion>();
        operation.sendTransfer();
    }
};

class Op::StateWaitForReset : public ResetState<Op::StateWaitForModeResponsePostReset> {
    using ResetState::ResetState;
};
class Op::StateWaitForConnect : public ConnectState<Op::StateWaitForReset> {
    using ConnectState::ConnectState;
};
class Op::StateWaitForDisconnect : public DisconnectState<Op::StateWaitForConnect> {
public:
    using DisconnectState::DisconnectState;
    void handleTerminated() override {
        operation_.stopTimer();
        operation_.status_ = COMMUNICATION_FAILURE;
        operation_.completed(Op::TERMINATE);
    }
};

class Op::StateWaitForUpdateResponse : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleUpdateResponse(const Status& status) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForUpdateResponse::handleUpdateResponse");
        Op& operation = operation_;
        if (status != SUCCESS) {
            operation.status_ = status;
            operation.completed(HAND_BACK);
            return;
        }
        if (operation.startMode_ == operation.firmware_->requiredMode()) {
            go<StateWaitForDownloadCompletion>();
            operation.sendTransfer();
            return;
        }
        operation.startTimer(kResetWaitSeconds);
        go<StateWaitForDisconnect>();
    }
};

class Op::StateWaitForModeResponse : public Op::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleModeResponse(TrebulonMode& mode) override {
        ScopeTrace trace("trebulon::DownloadOperation::StateWaitForModeResponse::handleModeResponse");
        Op& operation = operation_;
        if (mode == TREBULON_MODE_UNKNOWN) {
            operation.status_ = DEVICE_ERROR;
            operation.completed(HAND_BACK);
            return;
        }
        if (operation.firmware_->requiredMode() == TREBULON_MODE_APPLICATION && mode == TREBULON_MODE_BOOTLOADER) {
            operation.status_ = BOOTLOADER_MODE;
            operation.completed(HAND_BACK);
            return;
        }
        operation.startMode_ = mode;
        go<StateWaitForUpdateResponse>();
        operation.sendUpdateStart();
    }
};

class Op::StateIdle : public Op::State {
public:
    using State::State;
    void handleDownloadRequest() override {
        ScopeTrace trace("trebulon::DownloadOperation::StateIdle::handleDownloadRequest");
        Op& operation = operation_;
        Status loaded = Firmware::getFirmware(operation.path_, operation.firmware_);
        if (loaded != SUCCESS) {
            operation.status_ = loaded;
            operation.abort();
            return;
        }
        go<StateWaitForModeResponse>();
        operation.sendMode();
        operation.started();
    }
    void handleTerminated() override { operation_.completed(TERMINATE); }
    void handleDisconnected() override { operation_.terminate(); }
};

DownloadOperation::DownloadOperation(Operation& previous, const std::string& path, DownloadProgressCallback& callbacks)
    : Operation(previous), callbacks_(callbacks), path_(path) {
    ScopeTrace trace("trebulon::DownloadOperation::DownloadOperation");
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
    handleDownloadRequest();
}

DownloadOperation::~DownloadOperation() {
    ScopeTrace trace("trebulon::DownloadOperation::~DownloadOperation");
    stopTimer();
}

void DownloadOperation::handleDownloadRequest() {
    auto state = state_;
    state->handleDownloadRequest();
}
void DownloadOperation::handleModeResponse(TrebulonMode& mode) {
    auto state = state_;
    state->handleModeResponse(mode);
}
void DownloadOperation::handleInfo(const Status& status, const std::string& text) {
    auto state = state_;
    state->handleInfo(status, text);
}
void DownloadOperation::handleUpdateResponse(const Status& status) {
    auto state = state_;
    state->handleUpdateResponse(status);
}
void DownloadOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}
void DownloadOperation::handleTerminated() {
    auto state = state_;
    state->handleTerminated();
}
void DownloadOperation::handleAborted() {
    auto state = state_;
    state->handleAborted();
}
void DownloadOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}
void DownloadOperation::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto state = state_;
    state->handleConnected(std::move(identifier));
}
void DownloadOperation::handleResetCompleted() {
    auto state = state_;
    state->handleResetCompleted();
}
void DownloadOperation::handleDownloadComplete(Status& status) {
    auto state = state_;
    state->handleDownloadComplete(status);
}
void DownloadOperation::handleEventForRequest(Request* request, std::function<void()> function) {
    if (request_) {
        auto state = state_;
        state->handleEventForRequest(request, std::move(function));
    }
}

void DownloadOperation::passToRequest(Request* request, std::function<void()> function) {
    if (request_) {
        request_->handleEvent(request, std::move(function));
    }
}

void DownloadOperation::started() {
    if (callbacks_.started) {
        callbacks_.started();
    }
}

void DownloadOperation::completed(TerminateStatus how) {
    ScopeTrace trace("trebulon::DownloadOperation::completed");
    if (callbacks_.completed) {
        callbacks_.completed(status_);
    }
    OperationHandler& handler = operationHandler_;
    if (how == TERMINATE) {
        handler.terminated();  // does not return
    }
    if (how == DISCONNECT_THEN_HAND_BACK) {
        // The fresh no-operation then ends the engine.
        DisconnectedEvent::launchEvent(handler);
    }
    handler.setOperationComplete();  // releases this operation
}

void DownloadOperation::startTimer(unsigned int seconds) {
    OperationHandler& handler = operationHandler_;
    auto next = std::make_shared<Timer>(seconds, [&handler] { TimeoutEvent::launchEvent(handler); });
    timer_.swap(next);
}

void DownloadOperation::stopTimer() {
    timer_.reset();
}

void DownloadOperation::sendMode() {
    OperationHandler& handler = operationHandler_;
    sendRequest(new ModeRequest(
        deviceHandler_, [&handler] { TimeoutEvent::launchEvent(handler); },
        [&handler](TrebulonMode mode) { ModeResponseEvent::launchEvent(mode, handler); },
        [&handler](Request* request, std::function<void()> function) {
            RequestEvent::launchEvent(request, std::move(function), handler);
        }));
}

void DownloadOperation::sendUpdateStart() {
    OperationHandler& handler = operationHandler_;
    sendRequest(new UpdateFirmwareRequest(
        deviceHandler_, [&handler] { TimeoutEvent::launchEvent(handler); },
        [&handler](Status status) { UpdateResponseEvent::launchEvent(status, handler); }, firmware_->startRequest(),
        firmware_->expectedStartResponse()));
}

void DownloadOperation::sendTransfer() {
    OperationHandler& handler = operationHandler_;
    sendRequest(new FirmwareDownloadRequest(
        deviceHandler_, firmware_, callbacks_, [&handler] { TimeoutEvent::launchEvent(handler); },
        [&handler](Status status) { DownloadCompleteEvent::launchEvent(status, handler); },
        firmware_->expectedFinalResponse()));
}

void DownloadOperation::sendVersion() {
    OperationHandler& handler = operationHandler_;
    sendRequest(new InfoRequest(
        deviceHandler_, [&handler] { TimeoutEvent::launchEvent(handler); },
        [&handler](Status status, const std::string& text) { InfoEvent::launchEvent(status, text, handler); },
        firmware_->versionRequest(), firmware_->expectedVersionResponse()));
}

void DownloadOperation::abort() {
    OperationHandler& handler = operationHandler_;
    setState(std::make_shared<StateAborting>(*this, handler));
    deviceHandler_.requestAbort([&handler] { AbortedEvent::launchEvent(handler); });
}

void DownloadOperation::terminate() {
    status_ = DISCONNECTED;
    setState(std::make_shared<StateTerminating>(*this, operationHandler_));
    deviceHandler_.requestTerminate();
}

bool DownloadOperation::reset(const std::shared_ptr<DeviceIdentifier>& identifier) {
    OperationHandler& handler = operationHandler_;
    return deviceHandler_.requestReset(identifier, [&handler] { ResetCompletedEvent::launchEvent(handler); });
}

}  // namespace kavro::tarnwell::trebulon
