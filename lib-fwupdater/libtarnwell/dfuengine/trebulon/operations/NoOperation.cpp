#include "kavro/tarnwell/trebulon/Operations.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

class NoOperation::State {
public:
    State(NoOperation& operation, OperationHandler& handler) : operation_(operation), handler_(handler) {}
    virtual ~State() = default;
    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}
    // A request the state does not take is refused as busy, so that the
    // device does not stay busy for ever.
    virtual void handleDetailsRequest(const DetailsCallback& callback) {
        ScopeTrace trace("trebulon::NoOperation::State::handleDetailsRequest");
        if (callback) {
            callback(BUSY, DeviceDetails());
        }
    }
    virtual void handleDownloadRequest(const std::string& /*path*/, DownloadProgressCallback& callbacks) {
        ScopeTrace trace("trebulon::NoOperation::State::handleDownloadRequest");
        if (callbacks.completed) {
            callbacks.completed(BUSY);
        }
    }
    virtual void handleTerminated() {
        ScopeTrace trace("trebulon::NoOperation::State::handleTerminated");
        handler_.terminated();
    }
    virtual void handleDisconnected() {}
    virtual void handleResetCompleted() {}

protected:
    // Has the link stop; its terminated event ends the handler.
    void terminateLink();

    NoOperation& operation_;
    OperationHandler& handler_;
};

class NoOperation::StateTerminating : public NoOperation::State {
public:
    using State::State;
};

class NoOperation::StateConnecting : public NoOperation::State {
public:
    using State::State;
    void handleResetCompleted() override;
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::NoOperation::StateConnecting::handleDisconnected");
        terminateLink();
    }
};

class NoOperation::StateIdle : public NoOperation::State {
public:
    using State::State;
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override {
        ScopeTrace trace("trebulon::NoOperation::StateIdle::handleConnected");
        OperationHandler& handler = handler_;
        if (operation_.deviceHandler_.requestReset(identifier,
                                                   [&handler] { ResetCompletedEvent::launchEvent(handler); })) {
            operation_.setState(std::make_shared<StateConnecting>(operation_, handler));
            return;
        }
        terminateLink();
    }
    void handleDetailsRequest(const DetailsCallback& callback) override {
        ScopeTrace trace("trebulon::NoOperation::StateIdle::handleDetailsRequest");
        handler_.setOperation(new GetDetailsOperation(operation_, callback));
    }
    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) override {
        ScopeTrace trace("trebulon::NoOperation::StateIdle::handleDownloadRequest");
        handler_.setOperation(new DownloadOperation(operation_, path, callbacks));
    }
    void handleDisconnected() override {
        ScopeTrace trace("trebulon::NoOperation::StateIdle::handleDisconnected");
        terminateLink();
    }
};

void NoOperation::StateConnecting::handleResetCompleted() {
    ScopeTrace trace("trebulon::NoOperation::StateConnecting::handleResetCompleted");
    OperationHandler& handler = handler_;
    operation_.setState(std::make_shared<StateIdle>(operation_, handler));
    handler.connected();
}

void NoOperation::State::terminateLink() {
    operation_.deviceHandler_.requestTerminate();
    operation_.setState(std::make_shared<StateTerminating>(operation_, handler_));
}

NoOperation::NoOperation(OperationHandler& operationHandler, DeviceHandler& deviceHandler)
    : Operation(operationHandler, deviceHandler) {
    ScopeTrace trace("trebulon::NoOperation::NoOperation");
    state_ = std::make_shared<StateIdle>(*this, operationHandler_);
}

NoOperation::~NoOperation() {
    ScopeTrace trace("trebulon::NoOperation::~NoOperation");
}

// Each keeps the state alive while its handler runs.
void NoOperation::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto state = state_;
    state->handleConnected(std::move(identifier));
}

void NoOperation::handleDetailsRequest(const DetailsCallback& callback) {
    auto state = state_;
    state->handleDetailsRequest(callback);
}

void NoOperation::handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) {
    auto state = state_;
    state->handleDownloadRequest(path, callbacks);
}

void NoOperation::handleTerminated() {
    auto state = state_;
    state->handleTerminated();
}

void NoOperation::handleDisconnected() {
    auto state = state_;
    state->handleDisconnected();
}

void NoOperation::handleResetCompleted() {
    auto state = state_;
    state->handleResetCompleted();
}

void NoOperation::handleEventForRequest(Request* /*request*/, std::function<void()> /*function*/) {}

}  // namespace kavro::tarnwell::trebulon
