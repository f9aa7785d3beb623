#include "kavro/tarnwell/trebulon/Operations.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

namespace {

// The information items in the order they are read.
struct InfoStep {
    const char* key;
    TrebulonUtils::Message request;
    TrebulonUtils::Message answer;
};
const InfoStep kSteps[] = {
    {"DravoGrip Serial", TrebulonUtils::TREBULON_SERIAL, TrebulonUtils::TREBULON_SERIAL_ACK},
    {"DravoGrip Version", TrebulonUtils::TREBULON_APP_VERSION, TrebulonUtils::TREBULON_APP_VERSION_ACK},
    {"DravoGrip Bootloader Version", TrebulonUtils::TREBULON_BOOTLOADER_VERSION,
     TrebulonUtils::TREBULON_BOOTLOADER_VERSION_ACK},
    {"Gimbal Serial", TrebulonUtils::TESMAR_SERIAL, TrebulonUtils::TESMAR_SERIAL_ACK},
    {"Gimbal Version", TrebulonUtils::TESMAR_VERSION, TrebulonUtils::TESMAR_VERSION_ACK},
};
constexpr int kTesmarSerialStep = 3;
constexpr int kLastStep = 4;

}  // namespace

class GetDetailsOperation::State {
public:
    State(GetDetailsOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleVersionRequest() {}
    virtual void handleModeResponse(TrebulonMode& /*mode*/) {}
    virtual void handleInfo(const Status& /*status*/, const std::string& /*text*/) {}
    virtual void handleTimeout() {}
    virtual void handleTerminated() {}
    virtual void handleAborted() {}
    virtual void handleDisconnected() {}
    virtual void handleEventForRequest(Request* request, std::function<void()> function) {
        operation_.passToRequest(request, std::move(function));
    }

protected:
    GetDetailsOperation& operation_;
    OperationHandler& handler_;
};

class GetDetailsOperation::StateTerminating : public GetDetailsOperation::State {
public:
    using State::State;
    void handleTerminated() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateTerminating::handleTerminated");
        operation_.completed(true);
    }
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

class GetDetailsOperation::StateAborting : public GetDetailsOperation::State {
public:
    using State::State;
    void handleAborted() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateAborting::handleAborted");
        operation_.completed(false);
    }
    void handleTerminated() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateAborting::handleTerminated");
        operation_.status_ = COMMUNICATION_FAILURE;
        operation_.completed(true);
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateAborting::handleDisconnected");
        operation_.terminate();
    }
    void handleEventForRequest(Request*, std::function<void()>) override {}
};

// What every state that waits for an answer shares.
class GetDetailsOperation::StateWaiting : public GetDetailsOperation::State {
public:
    using State::State;
    void handleTimeout() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateWaiting::handleTimeout");
        operation_.status_ = TIMEOUT;
        operation_.abort();
    }
    void handleTerminated() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateWaiting::handleTerminated");
        operation_.completed(true);
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateWaiting::handleDisconnected");
        operation_.terminate();
    }
};

template <int Step>
class GetDetailsOperation::StateWaitForInfo : public GetDetailsOperation::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleInfo(const Status& status, const std::string& text) override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateWaitForInfo::handleInfo");
        GetDetailsOperation& operation = operation_;
        if (status == SUCCESS) {
            operation.details_[kSteps[Step].key] = text;
            if (Step == kLastStep) {
                operation.status_ = SUCCESS;
                operation.completed(false);
                return;
            }
            operation.setState(
                std::make_shared<StateWaitForInfo<(Step < kLastStep ? Step + 1 : Step)>>(operation, handler_));
            operation.sendInfo(Step + 1);
            return;
        }
        // An empty Tesmar serial number ends the reading with success.
        operation.status_ = Step == kTesmarSerialStep && status == EMPTY_VERSION ? SUCCESS : DEVICE_ERROR;
        operation.completed(false);
    }
};

class GetDetailsOperation::StateWaitForModeResponse : public GetDetailsOperation::StateWaiting {
public:
    using StateWaiting::StateWaiting;
    void handleModeResponse(TrebulonMode& mode) override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateWaitForModeResponse::handleModeResponse");
        GetDetailsOperation& operation = operation_;
        if (mode == TREBULON_MODE_APPLICATION) {
            operation.setState(std::make_shared<StateWaitForInfo<0>>(operation, handler_));
            operation.sendInfo(0);
            return;
        }
        operation.status_ = mode == TREBULON_MODE_BOOTLOADER ? BOOTLOADER_MODE : DEVICE_ERROR;
        operation.completed(false);
    }
};

class GetDetailsOperation::StateIdle : public GetDetailsOperation::State {
public:
    using State::State;
    void handleVersionRequest() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateIdle::handleVersionRequest");
        GetDetailsOperation& operation = operation_;
        OperationHandler& handler = handler_;
        operation.setState(std::make_shared<StateWaitForModeResponse>(operation, handler));
        operation.sendRequest(new ModeRequest(
            operation.deviceHandler_, [&handler] { TimeoutEvent::launchEvent(handler); },
            [&handler](TrebulonMode mode) { ModeResponseEvent::launchEvent(mode, handler); },
            [&handler](Request* request, std::function<void()> function) {
                RequestEvent::launchEvent(request, std::move(function), handler);
            }));
    }
    void handleTerminated() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateIdle::handleTerminated");
        operation_.completed(true);
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::GetDetailsOperation::StateIdle::handleDisconnected");
        operation_.terminate();
    }
};

GetDetailsOperation::GetDetailsOperation(Operation& previous, DetailsCallback callback)
    : Operation(previous), callback_(std::move(callback)) {
    ScopeTrace trace("trebulon::GetDetailsOperation::GetDetailsOperation");
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
    handleVersionRequest();
}

GetDetailsOperation::~GetDetailsOperation() {
    ScopeTrace trace("trebulon::GetDetailsOperation::~GetDetailsOperation");
}

void GetDetailsOperation::handleVersionRequest() {
    auto state = state_;
    state->handleVersionRequest();
}

void GetDetailsOperation::handleModeResponse(TrebulonMode& mode) {
    auto state = state_;
    state->handleModeResponse(mode);
}

void GetDetailsOperation::handleInfo(const Status& status, const std::string& text) {
    auto state = state_;
    state->handleInfo(status, text);
}

void GetDetailsOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}

void GetDetailsOperation::handleTerminated() {
    auto state = state_;
    state->handleTerminated();
}

void GetDetailsOperation::handleAborted() {
    auto state = state_;
    state->handleAborted();
}

void GetDetailsOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}

void GetDetailsOperation::handleEventForRequest(Request* request, std::function<void()> function) {
    if (!request_) {
        return;
    }
    auto state = state_;
    state->handleEventForRequest(request, std::move(function));
}

void GetDetailsOperation::passToRequest(Request* request, std::function<void()> function) {
    if (request_) {
        request_->handleEvent(request, std::move(function));
    }
}

void GetDetailsOperation::sendInfo(int step) {
    OperationHandler& handler = operationHandler_;
    sendRequest(new InfoRequest(
        deviceHandler_, [&handler] { TimeoutEvent::launchEvent(handler); },
        [&handler](Status status, const std::string& text) { InfoEvent::launchEvent(status, text, handler); },
        kSteps[step].request, kSteps[step].answer));
}

void GetDetailsOperation::abort() {
    OperationHandler& handler = operationHandler_;
    setState(std::make_shared<StateAborting>(*this, handler));
    deviceHandler_.requestAbort([&handler] { AbortedEvent::launchEvent(handler); });
}

void GetDetailsOperation::terminate() {
    status_ = DISCONNECTED;
    setState(std::make_shared<StateTerminating>(*this, operationHandler_));
    deviceHandler_.requestTerminate();
}

void GetDetailsOperation::completed(bool terminate) {
    ScopeTrace trace("trebulon::GetDetailsOperation::completed");
    if (callback_) {
        callback_(status_, details_);
    }
    if (terminate) {
        operationHandler_.terminated();
    }
    operationHandler_.setOperationComplete();  // releases this operation
}

}  // namespace kavro::tarnwell::trebulon
