#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Operations.h"

namespace kavro::tarnwell::vorten {

class NoOperation::State {
public:
    State(NoOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}
    virtual void handleDisconnected() {}
    virtual void handleDetailsRequest(const DetailsCallback& /*callback*/) {}
    virtual void handleDownloadRequest(const std::string& /*path*/, DownloadProgressCallback& /*callbacks*/) {}
    virtual void handleInternalStatus(const VortenCondition& /*condition*/, unsigned int /*value*/) {}
    virtual void handleTimeout() {}

protected:
    NoOperation& operation_;
    OperationHandler& handler_;
};

class NoOperation::StateIdle : public NoOperation::State {
public:
    using State::State;

    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override {
        ScopeTrace trace("vorten::NoOperation::StateIdle::handleConnected");
        DeviceHandler& device = handler_.deviceHandler();
        if (!device.handleConnected(identifier)) {
            handler_.terminated();
        }
        switch (device.mode()) {
            case MODE_FIRMWARE_UPGRADE:
                handler_.connected();
                break;
            case MODE_DRIVERLESS_DFU: {
                NoOperation& operation = operation_;
                Enter<StateWaitForInternalStatus>(operation, handler_);
                operation.sendStatusRequest();
                break;
            }
            default:
                device.handleDisconnected();
                handler_.terminated();
        }
    }

    void handleDisconnected() override {
        ScopeTrace trace("vorten::NoOperation::StateIdle::handleDisconnected");
        handler_.deviceHandler().handleDisconnected();
        handler_.terminated();
    }

    void handleDetailsRequest(const DetailsCallback& callback) override {
        ScopeTrace trace("vorten::NoOperation::StateIdle::handleDetailsRequest");
        if (handler_.deviceHandler().mode() == MODE_DRIVERLESS_DFU) {
            if (callback) {
                callback(DFU_MODE, DeviceDetails());
            }
            return;
        }
        handler_.setOperation(new GetDetailsOperation(operation_, callback));
    }

    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) override {
        ScopeTrace trace("vorten::NoOperation::StateIdle::handleDownloadRequest");
        auto firmware = std::make_shared<Firmware>();
        Status status = FirmwareUtils::getFirmware(path, firmware);
        if (status != SUCCESS) {
            if (callbacks.completed) {
                callbacks.completed(status);
            }
            return;
        }
        Operation* next;
        if (firmware->details.count(FirmwareTraits<FIRMWARE_INTERNAL>::VERSION_LABEL) != 0) {
            next = new InternalDownloadOperation(operation_, firmware, callbacks);
        } else {
            next = new ExternalDownloadOperation(operation_, firmware, callbacks);
        }
        handler_.setOperation(next);
    }
};

class NoOperation::StateWaitForInternalStatus : public NoOperation::State {
public:
    using State::State;

    void handleInternalStatus(const VortenCondition& condition, unsigned int /*value*/) override {
        ScopeTrace trace("vorten::NoOperation::StateWaitforInternalStatus::handleInternalStatus");
        trace.line(LOG_TRACE, "condition: " + std::to_string(condition));
        OperationHandler& handler = handler_;
        if (condition == CONDITION_FIRMWARE_ERROR) {
            // The firmware is corrupt: the device can only be served in DFU mode.
            Enter<StateIdle>(operation_, handler);
            handler.connected();
            return;
        }
        // A healthy chip is reset and comes back in its normal mode.
        ReportUtils::resetInternal(handler.deviceHandler());
        Enter<StateIdle>(operation_, handler);
    }

    void handleDisconnected() override {
        ScopeTrace trace("vorten::NoOperation::StateWaitforInternalStatus::handleDisconnected");
        handler_.deviceHandler().handleDisconnected();
    }

    // Requests cannot wait for the status: they are answered as busy at once.
    void handleDetailsRequest(const DetailsCallback& callback) override {
        ScopeTrace trace("vorten::NoOperation::StateWaitforInternalStatus::handleDetailsRequest");
        if (callback) {
            callback(BUSY, DeviceDetails());
        }
    }

    void handleDownloadRequest(const std::string& /*path*/, DownloadProgressCallback& callbacks) override {
        ScopeTrace trace("vorten::NoOperation::StateWaitforInternalStatus::handleDownloadRequest");
        if (callbacks.completed) {
            callbacks.completed(BUSY);
        }
    }
};

NoOperation::NoOperation(OperationHandler& operationHandler, DeviceHandler& deviceHandler)
    : Operation(operationHandler, deviceHandler) {
    state_ = std::make_shared<StateIdle>(*this, operationHandler);
}

NoOperation::~NoOperation() = default;

void NoOperation::sendStatusRequest() {
    sendRequest(new GetStatusRequest(deviceHandler_, internalStatusFunction(), postFunction(), true));
}

// Each keeps the state alive while it runs, since it may replace itself.
void NoOperation::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto state = state_;
    state->handleConnected(std::move(identifier));
}
void NoOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}
void NoOperation::handleTimeout() {
    auto state = state_;
    state->handleTimeout();
}
void NoOperation::handleDetailsRequest(const DetailsCallback& callback) {
    auto state = state_;
    state->handleDetailsRequest(callback);
}
void NoOperation::handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) {
    auto state = state_;
    state->handleDownloadRequest(path, callbacks);
}
void NoOperation::handleInternalStatus(const VortenCondition& condition, unsigned int value) {
    auto state = state_;
    state->handleInternalStatus(condition, value);
}

}  // namespace kavro::tarnwell::vorten
