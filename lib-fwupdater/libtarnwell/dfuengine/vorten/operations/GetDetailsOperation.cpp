#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Operations.h"

namespace kavro::tarnwell::vorten {

class GetDetailsOperation::State {
public:
    State(GetDetailsOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleDetailsRequest() {}
    virtual void handleInfo(const Status& /*status*/, const std::string& /*text*/) {}
    virtual void handleTimeout() {}
    // In every state an unplug closes the link and ends the engine with 9.
    virtual void handleDisconnected() {
        ScopeTrace trace("vorten::GetDetailsOperation::State::handleDisconnected");
        handler_.deviceHandler().handleDisconnected();
        operation_.completed(DISCONNECTED, true);
    }

protected:
    GetDetailsOperation& operation_;
    OperationHandler& handler_;
};

class GetDetailsOperation::StateIdle : public GetDetailsOperation::State {
public:
    using State::State;
    void handleDetailsRequest() override {
        ScopeTrace trace("vorten::GetDetailsOperation::StateIdle::handleDetailsRequest");
        GetDetailsOperation& operation = operation_;
        operation.details_["Serial Number"] = handler_.deviceHandler().getSerialNumber();
        Enter<StateWaitForInternalVersion>(operation, handler_);
        operation.sendVersionRequest(FIRMWARE_INTERNAL);
    }
};

class GetDetailsOperation::StateWaitForInternalVersion : public GetDetailsOperation::State {
public:
    using State::State;
    void handleInfo(const Status& status, const std::string& text) override {
        ScopeTrace trace("vorten::GetDetailsOperation::StateWaitForInternalVersion::handleInfo");
        trace.line(LOG_TRACE, "status: " + std::to_string(status));
        if (status != SUCCESS) {
            operation_.completed(status, false);
            return;
        }
        GetDetailsOperation& operation = operation_;
        operation.details_[FirmwareTraits<FIRMWARE_INTERNAL>::VERSION_LABEL] = text;
        Enter<StateWaitForExternalVersion>(operation, handler_);
        operation.sendVersionRequest(FIRMWARE_EXTERNAL);
    }
    void handleTimeout() override { operation_.completed(TIMEOUT, false); }
};

class GetDetailsOperation::StateWaitForExternalVersion : public GetDetailsOperation::State {
public:
    using State::State;
    void handleInfo(const Status& status, const std::string& text) override {
        ScopeTrace trace("vorten::GetDetailsOperation::StateWaitForExternalVersion::handleInfo");
        trace.line(LOG_TRACE, "status: " + std::to_string(status));
        if (status == SUCCESS) {
            operation_.details_[FirmwareTraits<FIRMWARE_EXTERNAL>::VERSION_LABEL] = text;
        }
        operation_.completed(status, false);
    }
    void handleTimeout() override { operation_.completed(TIMEOUT, false); }
};

GetDetailsOperation::GetDetailsOperation(Operation& previous, DetailsCallback callback)
    : Operation(previous), callback_(std::move(callback)) {
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
    handleDetailsRequest();
}

GetDetailsOperation::~GetDetailsOperation() = default;

void GetDetailsOperation::sendVersionRequest(FirmwareType type) {
    sendRequest(new VersionRequest(deviceHandler_, infoFunction(), timeoutFunction(), type));
}

void GetDetailsOperation::completed(const Status& status, bool terminate) {
    ScopeTrace trace("vorten::GetDetailsOperation::completed");
    if (callback_) {
        callback_(status, details_);
    }
    if (terminate) {
        operationHandler_.terminated();
    }
    operationHandler_.setOperationComplete();
}

void GetDetailsOperation::handleDetailsRequest() {
    auto state = state_;
    state->handleDetailsRequest();
}
void GetDetailsOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}
void GetDetailsOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}
void GetDetailsOperation::handleInfo(const Status& status, const std::string& text) {
    auto state = state_;
    state->handleInfo(status, text);
}

}  // namespace kavro::tarnwell::vorten
