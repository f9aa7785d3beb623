#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Operations.h"

namespace kavro::tarnwell::vorten {

namespace {

constexpr Status kWaitingForDevice = static_cast<Status>(3);  // progress status while the device restarts

}  // namespace

DownloadOperationBase::DownloadOperationBase(Operation& previous, std::shared_ptr<Firmware> firmware,
                                             DownloadProgressCallback& callbacks)
    : Operation(previous), callbacks_(callbacks), firmware_(std::move(firmware)) {}

DownloadOperationBase::~DownloadOperationBase() {
    stopTimer();
}

void DownloadOperationBase::release() {
    Operation::release();
    stopTimer();
}

void DownloadOperationBase::started() {
    if (callbacks_.started) {
        callbacks_.started();
    }
}

void DownloadOperationBase::progress(unsigned int percent, Status status) {
    if (callbacks_.progress) {
        callbacks_.progress(OperationStatus{status, percent});
    }
}

void DownloadOperationBase::completed(const Status& status, bool terminate) {
    ScopeTrace trace("vorten::DownloadOperation::completed");
    trace.line(LOG_TRACE, "status: " + std::to_string(status));
    if (callbacks_.completed) {
        callbacks_.completed(status);
    }
    if (terminate) {
        operationHandler_.terminated();
    }
    operationHandler_.setOperationComplete();
}

void DownloadOperationBase::startTimer(unsigned int seconds) {
    timerToken_ = std::make_shared<char>(0);
    OperationHandler* handler = &operationHandler_;
    std::weak_ptr<char> token = timerToken_;
    timer_ = std::make_shared<Timer>(seconds, [handler, token] { TimeoutEvent::launchEvent(*handler, token); });
}

void DownloadOperationBase::stopTimer() {
    timer_.reset();
    timerToken_.reset();
}

void DownloadOperationBase::checkDisconnect() {
    ScopeTrace trace("vorten::DownloadOperation::checkDisconnect");
    if (retryCount_ != 0) {
        deviceHandler_.handleDisconnected();
        completed(DISCONNECTED, true);
    }
    progress(0, kWaitingForDevice);
    ++retryCount_;
    startTimer(kRestartWaitSeconds);
    waitForReconnect();
}

void DownloadOperationBase::connect(const std::shared_ptr<DeviceIdentifier>& identifier, const char* who) {
    stopTimer();
    bool ok = deviceHandler_.handleConnected(identifier);
    LOG(LOG_TRACE, std::string(who) + " : Device successfully initialized? " + (ok ? "1" : "0"));
    if (!ok) {
        completed(COMMUNICATION_FAILURE, true);
    }
}

namespace {

// States that await a request's answer: 0 goes on, another Status goes to
// the operation's error handling, an unexpected drop-off to checkDisconnect.
template <typename Op>
class AwaitingAnswer : public Op::State {
public:
    using Op::State::State;
    void handleCommandStatus(const Status& status) override {
        ScopeTrace trace(name());
        trace.line(LOG_TRACE, "status: " + std::to_string(status));
        if (status == SUCCESS) {
            succeeded();
        } else {
            failed(status);
        }
    }
    void handleTimeout() override { this->operation_.completed(TIMEOUT, false); }
    void handleDisconnected() override { this->operation_.checkDisconnect(); }

protected:
    virtual const char* name() const = 0;
    virtual void succeeded() = 0;
    virtual void failed(Status status) = 0;
};

// States that wait for the device to drop off after a restart.
template <typename Op>
class AwaitingDropOff : public Op::State {
public:
    using Op::State::State;
    void handleDisconnected() override {
        Op& operation = this->operation_;
        operation.stopTimer();
        this->handler_.deviceHandler().handleDisconnected();
        operation.startTimer(DownloadOperationBase::kRestartWaitSeconds);
        next(operation);
    }
    void handleTimeout() override {
        this->operation_.stopTimer();
        this->operation_.completed(DEVICE_ERROR, false);
    }

protected:
    // Installs the state that waits for the return.
    virtual void next(Op& operation) = 0;
};

// States that wait for the device to come back.
template <typename Op>
class AwaitingReturn : public Op::State {
public:
    using Op::State::State;
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override {
        Op& operation = this->operation_;
        operation.connect(identifier, name());
        DeviceMode mode = this->handler_.deviceHandler().mode();
        LOG(LOG_TRACE, std::string(name()) + " : Device mode: " + std::to_string(mode));
        returned(operation, mode);
    }
    void handleTimeout() override {
        this->operation_.stopTimer();
        this->operation_.completed(DISCONNECTED, true);
    }

protected:
    virtual const char* name() const = 0;
    virtual void returned(Op& operation, DeviceMode mode) = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// The internal download.

class InternalDownloadOperation::State {
public:
    State(InternalDownloadOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleDownloadRequest() {}
    virtual void handleCommandStatus(const Status& /*status*/) {}
    virtual void handleTimeout() {}
    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}
    virtual void handleDisconnected() {}

protected:
    InternalDownloadOperation& operation_;
    OperationHandler& handler_;
};

using InternalOp = InternalDownloadOperation;

class InternalOp::StateIdle : public InternalOp::State {
public:
    using State::State;
    void handleDownloadRequest() override {
        ScopeTrace trace("vorten::InternalDownloadOperation::StateIdle::handleDownloadRequest");
        DeviceMode mode = handler_.deviceHandler().mode();
        trace.line(LOG_TRACE, "Device Mode is " + std::to_string(mode));
        InternalOp& operation = operation_;
        if (mode == MODE_DRIVERLESS_DFU) {
            Enter<StateWaitForStatusClear>(operation, handler_);
            operation.sendClearStatus();
        } else {
            Enter<StateWaitForRebootResponse>(operation, handler_);
            operation.sendExternalReboot();
        }
    }
    void handleDisconnected() override {
        handler_.deviceHandler().handleDisconnected();
        operation_.completed(DISCONNECTED, true);
    }
};

class InternalOp::StateWaitForRebootResponse : public AwaitingAnswer<InternalOp> {
public:
    using AwaitingAnswer::AwaitingAnswer;
    void handleCommandStatus(const Status& status) override {
        LOG(LOG_TRACE,
            "vorten::InternalDownloadOperation::StateWaitForRebootResponse::handleCommandStatus : "
            "Reboot Command status: " +
                std::to_string(status));
        if (status == SUCCESS) {
            succeeded();
        } else {
            failed(status);
        }
    }

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForRebootResponse"; }
    void succeeded() override {
        InternalOp& operation = operation_;
        operation.startTimer(kRestartWaitSeconds);
        Enter<StateWaitForDisconnect>(operation, handler_);
    }
    void failed(Status status) override {
        InternalOp& operation = operation_;
        operation.handleErrorStatus(status, [&operation, status] { operation.completed(status, false); });
    }
};

class InternalOp::StateWaitForDisconnect : public AwaitingDropOff<InternalOp> {
public:
    using AwaitingDropOff::AwaitingDropOff;

protected:
    void next(InternalOp& operation) override { Enter<StateWaitForConnect>(operation, handler_); }
};

class InternalOp::StateWaitForConnect : public AwaitingReturn<InternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForConnect"; }
    void returned(InternalOp& operation, DeviceMode mode) override {
        if (mode != MODE_DRIVERLESS_DFU) {
            operation.mismatch();
            return;
        }
        Enter<StateWaitForStatusClear>(operation, handler_);
        operation.sendClearStatus();
    }
};

class InternalOp::StateWaitForStatusClear : public AwaitingAnswer<InternalOp> {
public:
    using AwaitingAnswer::AwaitingAnswer;
    void handleTimeout() override {
        ReportUtils::resetInternal(handler_.deviceHandler());
        handler_.deviceHandler().handleDisconnected();
        operation_.completed(TIMEOUT, true);
    }

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForStatusClear"; }
    void succeeded() override {
        InternalOp& operation = operation_;
        Enter<StateWaitForDownloadCompletion>(operation, handler_);
        operation.sendInternalDownload();
        operation.started();
    }
    void failed(Status status) override {
        InternalOp& operation = operation_;
        OperationHandler& handler = handler_;
        operation.handleErrorStatus(status, [&operation, &handler, status] {
            ReportUtils::resetInternal(handler.deviceHandler());
            handler.deviceHandler().handleDisconnected();
            operation.completed(status, true);
        });
    }
};

class InternalOp::StateWaitForDownloadCompletion : public AwaitingAnswer<InternalOp> {
public:
    using AwaitingAnswer::AwaitingAnswer;
    void handleTimeout() override {
        ReportUtils::resetInternal(handler_.deviceHandler());
        handler_.deviceHandler().handleDisconnected();
        operation_.completed(TIMEOUT, true);
    }

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForDownloadCompletion"; }
    void succeeded() override {
        InternalOp& operation = operation_;
        ReportUtils::resetInternal(handler_.deviceHandler());  // the drop-off is awaited, not the answer
        operation.startTimer(kRestartWaitSeconds);
        Enter<StateWaitForDisconnectPostDownload>(operation, handler_);
    }
    void failed(Status status) override {
        InternalOp& operation = operation_;
        OperationHandler& handler = handler_;
        operation.handleErrorStatus(status, [&operation, &handler, status] {
            ReportUtils::resetInternal(handler.deviceHandler());
            operation.completed(status, false);
        });
    }
};

class InternalOp::StateWaitForDisconnectPostDownload : public AwaitingDropOff<InternalOp> {
public:
    using AwaitingDropOff::AwaitingDropOff;

protected:
    void next(InternalOp& operation) override { Enter<StateWaitForConnectPostDownload>(operation, handler_); }
};

class InternalOp::StateWaitForConnectPostDownload : public AwaitingReturn<InternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForConnectPostDownload"; }
    void returned(InternalOp& operation, DeviceMode mode) override {
        if (mode != MODE_FIRMWARE_UPGRADE) {
            operation.mismatch();
            return;
        }
        Enter<StateWaitForVersionSet>(operation, handler_);
        operation.sendSetVersion();
    }
};

// The three commands after the download, each failing plainly.
class InternalPlainAnswer : public AwaitingAnswer<InternalOp> {
public:
    using AwaitingAnswer::AwaitingAnswer;

protected:
    void failed(Status status) override {
        InternalOp& operation = operation_;
        operation.handleErrorStatus(status, [&operation, status] { operation.completed(status, false); });
    }
};

class InternalOp::StateWaitForVersionSet : public InternalPlainAnswer {
public:
    using InternalPlainAnswer::InternalPlainAnswer;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForVersionSet"; }
    void succeeded() override {
        InternalOp& operation = operation_;
        Enter<StateWaitForTargetModeSet>(operation, handler_);
        operation.sendSetTargetMode();
    }
};

class InternalOp::StateWaitForTargetModeSet : public InternalPlainAnswer {
public:
    using InternalPlainAnswer::InternalPlainAnswer;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForTargetModeSet"; }
    void succeeded() override {
        InternalOp& operation = operation_;
        Enter<StateWaitForRebootToExternalResponse>(operation, handler_);
        operation.sendReboot();
    }
};

class InternalOp::StateWaitForRebootToExternalResponse : public InternalPlainAnswer {
public:
    using InternalPlainAnswer::InternalPlainAnswer;

protected:
    const char* name() const override {
        return "vorten::InternalDownloadOperation::StateWaitForRebootToExternalResponse";
    }
    void succeeded() override {
        InternalOp& operation = operation_;
        operation.startTimer(kRestartWaitSeconds);
        Enter<StateWaitForDisconnectPostModeSet>(operation, handler_);
    }
};

class InternalOp::StateWaitForDisconnectPostModeSet : public AwaitingDropOff<InternalOp> {
public:
    using AwaitingDropOff::AwaitingDropOff;

protected:
    void next(InternalOp& operation) override { Enter<StateWaitForConnectPostModeSet>(operation, handler_); }
};

class InternalOp::StateWaitForConnectPostModeSet : public AwaitingReturn<InternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForConnectPostModeSet"; }
    void returned(InternalOp& operation, DeviceMode mode) override {
        if (mode != MODE_FIRMWARE_UPGRADE) {
            operation.mismatch();
            return;
        }
        operation.completed(SUCCESS, false);
    }
};

class InternalOp::StateWaitForReconnect : public AwaitingReturn<InternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::InternalDownloadOperation::StateWaitForReconnect"; }
    void returned(InternalOp& operation, DeviceMode /*mode*/) override { operation.retryDownload(); }
};

class InternalOp::StateWaitForPotentialDisconnect : public InternalOp::State {
public:
    StateWaitForPotentialDisconnect(InternalOp& operation, OperationHandler& handler, std::function<void()> failure)
        : State(operation, handler), failure_(std::move(failure)) {}
    void handleTimeout() override {
        operation_.stopTimer();
        auto failure = failure_;  // the action may replace this state
        failure();
    }
    void handleDisconnected() override {
        operation_.stopTimer();
        operation_.checkDisconnect();
    }

private:
    std::function<void()> failure_;
};

InternalDownloadOperation::InternalDownloadOperation(Operation& previous, std::shared_ptr<Firmware> firmware,
                                                     DownloadProgressCallback& callbacks)
    : DownloadOperationBase(previous, std::move(firmware), callbacks) {
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
    handleDownloadRequest();
}

InternalDownloadOperation::~InternalDownloadOperation() = default;

void InternalDownloadOperation::handleErrorStatus(Status status, std::function<void()> failure) {
    if (status == COMMUNICATION_FAILURE || status == DEVICE_ERROR) {
        // A device that restarts while it answers is given time to drop off.
        startTimer(kDropOffGraceSeconds);
        setState(std::make_shared<StateWaitForPotentialDisconnect>(*this, operationHandler_, std::move(failure)));
        return;
    }
    failure();
}

void InternalDownloadOperation::retryDownload() {
    ScopeTrace trace("vorten::InternalDownloadOperation::retryDownload");
    DeviceMode mode = deviceHandler_.mode();
    trace.line(LOG_TRACE, "Device mode: " + std::to_string(mode));
    if (mode == MODE_DRIVERLESS_DFU) {
        Enter<StateWaitForStatusClear>(*this, operationHandler_);
        sendClearStatus();
    } else {
        Enter<StateWaitForRebootResponse>(*this, operationHandler_);
        sendExternalReboot();
    }
}

void InternalDownloadOperation::mismatch() {
    if (retryCount_ != 0) {
        completed(DEVICE_ERROR, false);
        return;
    }
    retryCount_ = 1;
    retryDownload();
}

void InternalDownloadOperation::waitForReconnect() {
    Enter<StateWaitForReconnect>(*this, operationHandler_);
}

void InternalDownloadOperation::sendExternalReboot() {
    sendRequest(new ExternalRebootRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(),
                                          ExternalRebootRequest::REBOOT_TO_DFU));
}

void InternalDownloadOperation::sendClearStatus() {
    sendRequest(new ClearStatusRequest(deviceHandler_, commandStatusFunction(), postFunction(), timeoutFunction()));
}

void InternalDownloadOperation::sendInternalDownload() {
    sendRequest(new InternalDownloadRequest(deviceHandler_, commandStatusFunction(), postFunction(), timeoutFunction(),
                                            firmware_, callbacks_));
}

void InternalDownloadOperation::sendSetVersion() {
    sendRequest(new SetVersionRequest(deviceHandler_, commandStatusFunction(), timeoutFunction()));
}

void InternalDownloadOperation::sendSetTargetMode() {
    sendRequest(new SetTargetModeRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(),
                                         SetTargetModeRequest::TARGET_MODE_0));
}

void InternalDownloadOperation::sendReboot() {
    sendRequest(
        new RebootRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(), RebootRequest::REBOOT_TO_NORMAL));
}

// Each keeps the state alive while it runs, since it may replace itself.
void InternalDownloadOperation::handleDownloadRequest() {
    auto state = state_;
    state->handleDownloadRequest();
}
void InternalDownloadOperation::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto state = state_;
    state->handleConnected(std::move(identifier));
}
void InternalDownloadOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}
void InternalDownloadOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}
void InternalDownloadOperation::handleCommandStatus(const Status& status) {
    auto state = state_;
    state->handleCommandStatus(status);
}

// ---------------------------------------------------------------------------
// The external download.

class ExternalDownloadOperation::State {
public:
    State(ExternalDownloadOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleDownloadRequest() {}
    virtual void handleCommandStatus(const Status& /*status*/) {}
    virtual void handleTimeout() {}
    virtual void handleDisconnected() {}
    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}

protected:
    ExternalDownloadOperation& operation_;
    OperationHandler& handler_;
};

using ExternalOp = ExternalDownloadOperation;

class ExternalOp::StateIdle : public ExternalOp::State {
public:
    using State::State;
    void handleDownloadRequest() override {
        ScopeTrace trace("vorten::ExternalDownloadOperation::StateIdle::handleDownloadRequest");
        operation_.retryDownload();  // the first pass starts as every pass does: with the erase
    }
    void handleDisconnected() override {
        handler_.deviceHandler().handleDisconnected();
        operation_.completed(DISCONNECTED, true);
    }
};

// The answers of the external steps; a failing one goes to handleErrorStatus.
class ExternalAnswer : public AwaitingAnswer<ExternalOp> {
public:
    using AwaitingAnswer::AwaitingAnswer;

protected:
    void failed(Status status) override { operation_.handleErrorStatus(status); }
};

class ExternalOp::StateWaitForEraseResponse : public ExternalAnswer {
public:
    using ExternalAnswer::ExternalAnswer;
    void handleTimeout() override {
        ScopeTrace trace("vorten::ExternalDownloadOperation::StateWaitForEraseResponse::handleTimeout");
        trace.line(LOG_TRACE, "Retry count: " + std::to_string(attempt_));
        if (attempt_ > 1) {
            operation_.completed(TIMEOUT, false);
            return;
        }
        attempt_ = 2;
        operation_.sendErase();
    }

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForEraseResponse"; }
    void succeeded() override {
        ExternalOp& operation = operation_;
        Enter<StateWaitForDownloadCompletion>(operation, handler_);
        operation.sendExternalDownload();
        operation.started();
    }

private:
    unsigned int attempt_ = 1;
};

class ExternalOp::StateWaitForDownloadCompletion : public ExternalAnswer {
public:
    using ExternalAnswer::ExternalAnswer;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForDownloadCompletion"; }
    void succeeded() override {
        ExternalOp& operation = operation_;
        Enter<StateWaitForVerification>(operation, handler_);
        operation.sendVerify();
    }
};

class ExternalOp::StateWaitForVerification : public ExternalAnswer {
public:
    using ExternalAnswer::ExternalAnswer;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForVerification"; }
    void succeeded() override {
        ExternalOp& operation = operation_;
        Enter<StateWaitForVersionSet>(operation, handler_);
        operation.sendSetVersion();
    }
};

class ExternalOp::StateWaitForVersionSet : public ExternalAnswer {
public:
    using ExternalAnswer::ExternalAnswer;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForVersionSet"; }
    void succeeded() override {
        ExternalOp& operation = operation_;
        Enter<StateWaitForRebootResponse>(operation, handler_);
        operation.sendReboot();
    }
};

class ExternalOp::StateWaitForRebootResponse : public ExternalAnswer {
public:
    using ExternalAnswer::ExternalAnswer;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForRebootResponse"; }
    void succeeded() override {
        ExternalOp& operation = operation_;
        operation.startTimer(kRestartWaitSeconds);
        Enter<StateWaitForDisconnect>(operation, handler_);
    }
};

class ExternalOp::StateWaitForDisconnect : public AwaitingDropOff<ExternalOp> {
public:
    using AwaitingDropOff::AwaitingDropOff;

protected:
    void next(ExternalOp& operation) override { Enter<StateWaitForConnect>(operation, handler_); }
};

class ExternalOp::StateWaitForConnect : public AwaitingReturn<ExternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForConnect"; }
    void returned(ExternalOp& operation, DeviceMode mode) override {
        if (mode == MODE_FIRMWARE_UPGRADE) {
            operation.completed(SUCCESS, false);
        } else if (operation.retryCount_ != 0) {
            operation.completed(DEVICE_ERROR, false);
        } else {
            operation.retryCount_ = 1;
            operation.retryDownload();
        }
    }
};

class ExternalOp::StateWaitForReconnect : public AwaitingReturn<ExternalOp> {
public:
    using AwaitingReturn::AwaitingReturn;

protected:
    const char* name() const override { return "vorten::ExternalDownloadOperation::StateWaitForReconnect"; }
    void returned(ExternalOp& operation, DeviceMode /*mode*/) override { operation.retryDownload(); }
};

class ExternalOp::StateWaitForPotentialDisconnect : public ExternalOp::State {
public:
    using State::State;
    void handleTimeout() override {
        operation_.stopTimer();
        operation_.completed(COMMUNICATION_FAILURE, false);
    }
    void handleDisconnected() override {
        operation_.stopTimer();
        operation_.checkDisconnect();
    }
};

ExternalDownloadOperation::ExternalDownloadOperation(Operation& previous, std::shared_ptr<Firmware> firmware,
                                                     DownloadProgressCallback& callbacks)
    : DownloadOperationBase(previous, std::move(firmware), callbacks) {
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
    handleDownloadRequest();
}

ExternalDownloadOperation::~ExternalDownloadOperation() = default;

void ExternalDownloadOperation::handleErrorStatus(Status status) {
    if (status == COMMUNICATION_FAILURE || status == DEVICE_ERROR) {
        startTimer(kDropOffGraceSeconds);
        Enter<StateWaitForPotentialDisconnect>(*this, operationHandler_);
        return;
    }
    completed(status, false);
}

void ExternalDownloadOperation::retryDownload() {
    Enter<StateWaitForEraseResponse>(*this, operationHandler_);
    sendErase();
}

void ExternalDownloadOperation::waitForReconnect() {
    Enter<StateWaitForReconnect>(*this, operationHandler_);
}

void ExternalDownloadOperation::sendErase() {
    sendRequest(new EraseExternalFlashRequest(deviceHandler_, commandStatusFunction(), timeoutFunction()));
}

void ExternalDownloadOperation::sendExternalDownload() {
    sendRequest(
        new ExternalDownloadRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(), firmware_, callbacks_));
}

void ExternalDownloadOperation::sendVerify() {
    sendRequest(new ExternalVerifyRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(), firmware_));
}

void ExternalDownloadOperation::sendSetVersion() {
    sendRequest(new SetVersionRequest(deviceHandler_, commandStatusFunction(), timeoutFunction()));
}

void ExternalDownloadOperation::sendReboot() {
    sendRequest(
        new RebootRequest(deviceHandler_, commandStatusFunction(), timeoutFunction(), RebootRequest::REBOOT_TO_NORMAL));
}

void ExternalDownloadOperation::handleDownloadRequest() {
    auto state = state_;
    state->handleDownloadRequest();
}
void ExternalDownloadOperation::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto state = state_;
    state->handleConnected(std::move(identifier));
}
void ExternalDownloadOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}
void ExternalDownloadOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}
void ExternalDownloadOperation::handleCommandStatus(const Status& status) {
    auto state = state_;
    state->handleCommandStatus(status);
}

}  // namespace kavro::tarnwell::vorten
