#include "kavro/tarnwell/vorten/OperationHandler.h"

#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Operations.h"

namespace kavro::tarnwell::vorten {

namespace {

// An event that runs one step on the handler.
// With a token, the step runs only while the token lives.
class StepEvent : public Event {
public:
    StepEvent(OperationHandler& handler, const char* name, std::function<void(OperationHandler&)> step,
              const OutcomeToken* token = nullptr)
        : Event(handler), name_(name), step_(std::move(step)), guarded_(token != nullptr) {
        if (token != nullptr) {
            token_ = *token;
        }
    }
    void handle() override {
        ScopeTrace trace(name_);
        if (guarded_ && token_.expired()) {
            trace.line(LOG_TRACE, "outcome of a request that is no longer current: dropped");
            return;
        }
        step_(handler_);
    }

private:
    const char* name_;
    std::function<void(OperationHandler&)> step_;
    bool guarded_;
    OutcomeToken token_;
};

std::shared_ptr<Event> Make(OperationHandler& handler, const char* name, std::function<void(OperationHandler&)> step,
                            const OutcomeToken* token = nullptr) {
    return std::make_shared<StepEvent>(handler, name, std::move(step), token);
}

void Launch(OperationHandler& handler, const char* name, std::function<void(OperationHandler&)> step,
            const OutcomeToken* token = nullptr) {
    handler.launch(Make(handler, name, std::move(step), token));
}

}  // namespace

void Event::launch() {
    std::shared_ptr<Event> self(this);
    handler_.launch(std::move(self));
}

void Event::launch(const std::shared_ptr<Event>& event) {
    event->handler_.launch(event);
}

void ConnectedEvent::launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler) {
    Launch(handler, "vorten::ConnectedEvent::handle",
           [identifier](OperationHandler& h) { h.handleConnected(identifier); });
}

void DisconnectIndicationEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "vorten::DisconnectIndicationEvent::handle",
           [](OperationHandler& h) { h.indicateDisconnection(); });
}

std::shared_ptr<Event> DisconnectedEvent::create(OperationHandler& handler) {
    return Make(handler, "vorten::DisconnectedEvent::handle", [](OperationHandler& h) { h.handleDisconnected(); });
}

void DisconnectedEvent::launchEvent(OperationHandler& handler) {
    handler.launch(create(handler));
}

void GetDetailsEvent::launchEvent(DetailsCallback callback, OperationHandler& handler) {
    Launch(handler, "vorten::GetDetailsEvent::handle",
           [callback](OperationHandler& h) { h.handleDetailsRequest(callback); });
}

void DownloadRequestEvent::launchEvent(const std::string& path, const DownloadProgressCallback& callbacks,
                                       OperationHandler& handler) {
    Launch(handler, "vorten::DownloadRequestEvent::handle", [path, callbacks](OperationHandler& h) {
        DownloadProgressCallback copy = callbacks;
        h.handleDownloadRequest(path, copy);
    });
}

void RequestEvent::launchEvent(Request* request, std::function<void()> function, OperationHandler& handler) {
    Launch(handler, "vorten::RequestEvent::handle",
           [request, function](OperationHandler& h) { h.handleEventForRequest(request, function); });
}

void TimeoutEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "vorten::TimeoutEvent::handle", [](OperationHandler& h) { h.handleTimeout(); });
}

void TimeoutEvent::launchEvent(OperationHandler& handler, OutcomeToken token) {
    Launch(
        handler, "vorten::TimeoutEvent::handle", [](OperationHandler& h) { h.handleTimeout(); }, &token);
}

void InfoEvent::launchEvent(Status status, const std::string& text, OperationHandler& handler,
                            const OutcomeToken* token) {
    Launch(
        handler, "vorten::InfoEvent::handle", [status, text](OperationHandler& h) { h.handleInfo(status, text); },
        token);
}

void CommandStatusEvent::launchEvent(Status status, OperationHandler& handler, const OutcomeToken* token) {
    Launch(
        handler, "vorten::CommandStatusEvent::handle", [status](OperationHandler& h) { h.handleCommandStatus(status); },
        token);
}

void InternalStatusEvent::launchEvent(VortenCondition condition, unsigned int value, OperationHandler& handler,
                                      const OutcomeToken* token) {
    Launch(
        handler, "vorten::InternalStatusEvent::handle",
        [condition, value](OperationHandler& h) { h.handleInternalStatus(condition, value); }, token);
}

Operation::Operation(OperationHandler& operationHandler, DeviceHandler& deviceHandler)
    : operationHandler_(operationHandler), deviceHandler_(deviceHandler) {}

Operation::Operation(const Operation& other)
    : operationHandler_(other.operationHandler_), deviceHandler_(other.deviceHandler_) {}

Operation::~Operation() = default;

void Operation::handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}
void Operation::handleDisconnected() {}
void Operation::handleTimeout() {}
void Operation::handleInfo(const Status& /*status*/, const std::string& /*text*/) {}
void Operation::handleCommandStatus(const Status& /*status*/) {}
void Operation::handleInternalStatus(const VortenCondition& /*condition*/, unsigned int /*value*/) {}

void Operation::handleDetailsRequest(const DetailsCallback& callback) {
    ScopeTrace trace("vorten::Operation::handleDetailsRequest");
    if (callback) {
        callback(BUSY, DeviceDetails());
    }
}

void Operation::handleDownloadRequest(const std::string& /*path*/, DownloadProgressCallback& callbacks) {
    ScopeTrace trace("vorten::Operation::handleDownloadRequest");
    if (callbacks.completed) {
        callbacks.completed(BUSY);
    }
}

void Operation::release() {
    request_.reset();
    requestLife_.reset();
    nextRequestLife_.reset();
}

void Operation::sendRequest(Request* request) {
    ScopeTrace trace("vorten::Operation::sendRequest");
    request_.reset(request);
    // Outcomes of the requests before this one are dropped from now on.
    requestLife_ = nextRequestLife_ ? std::move(nextRequestLife_) : std::make_shared<char>(0);
    request_->send();
}

OutcomeToken Operation::outcomeToken() {
    if (!nextRequestLife_) {
        nextRequestLife_ = std::make_shared<char>(0);
    }
    return nextRequestLife_;
}

void Operation::handleDisconnectIndication() {
    ScopeTrace trace("vorten::Operation::handleDisconnectIndication");
    deviceHandler_.launchEvent(DisconnectedEvent::create(operationHandler_));
}

void Operation::handleEventForRequest(Request* request, std::function<void()> function) {
    ScopeTrace trace("vorten::Operation::handleEventForRequest");
    if (request_) {
        request_->handleEvent(request, std::move(function));
    }
}

RequestPostFunction Operation::postFunction() {
    OperationHandler* handler = &operationHandler_;
    return [handler](Request* request, std::function<void()> action) {
        RequestEvent::launchEvent(request, std::move(action), *handler);
    };
}

std::function<void()> Operation::timeoutFunction() {
    OperationHandler* handler = &operationHandler_;
    OutcomeToken token = outcomeToken();
    return [handler, token] { TimeoutEvent::launchEvent(*handler, token); };
}

std::function<void(Status)> Operation::commandStatusFunction() {
    OperationHandler* handler = &operationHandler_;
    OutcomeToken token = outcomeToken();
    return [handler, token](Status status) { CommandStatusEvent::launchEvent(status, *handler, &token); };
}

std::function<void(Status, const std::string&)> Operation::infoFunction() {
    OperationHandler* handler = &operationHandler_;
    OutcomeToken token = outcomeToken();
    return [handler, token](Status status, const std::string& text) {
        InfoEvent::launchEvent(status, text, *handler, &token);
    };
}

std::function<void(VortenCondition, unsigned int)> Operation::internalStatusFunction() {
    OperationHandler* handler = &operationHandler_;
    OutcomeToken token = outcomeToken();
    return [handler, token](VortenCondition condition, unsigned int value) {
        InternalStatusEvent::launchEvent(condition, value, *handler, &token);
    };
}

Request::Request(DeviceHandler& deviceHandler) : deviceHandler_(deviceHandler), life_(std::make_shared<char>(0)) {}

Request::~Request() = default;

void Request::handleEvent(Request* target, std::function<void()> function) {
    ScopeTrace trace("vorten::Request::handleEvent");
    if (target == this && function) {
        function();
    }
}

std::function<void()> Request::guard(std::function<void()> action) const {
    std::weak_ptr<char> life = life_;
    return [life, action] {
        if (!life.expired()) {
            action();
        }
    };
}

OperationHandler::OperationHandler(std::function<void()> connected, std::function<void()> terminated,
                                   IdleOperationFactory idle)
    : terminated_(std::move(terminated)),
      connected_(std::move(connected)),
      idle_(std::move(idle)),
      queue_(std::make_shared<Queue>()) {
    ScopeTrace trace("vorten::OperationHandler::OperationHandler");
    operation_.reset(makeIdle());
    thread_ = std::thread(&OperationHandler::run, queue_);
}

OperationHandler::~OperationHandler() {
    ScopeTrace trace("vorten::OperationHandler::~OperationHandler");
    queue_->close();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // ending inside terminated(): the thread touches nothing more
    } else if (thread_.joinable()) {
        thread_.join();  // the operation below is the event thread's
    }
    operation_.reset();         // its requests refer to the device handler, which goes next
    deviceHandler_.shutdown();  // its threads post into the queue, which goes first
}

Operation* OperationHandler::makeIdle() {
    return idle_ ? idle_(*this, deviceHandler_) : new NoOperation(*this, deviceHandler_);
}

void OperationHandler::run(std::shared_ptr<Queue> queue) {
    std::shared_ptr<Event> event;
    while (queue->getWorkItem(event)) {
        try {
            event->handle();
        } catch (const Ended&) {
            return;  // the handler may be gone
        }
        event.reset();
    }
}

void OperationHandler::launch(std::shared_ptr<Event> event) {
    queue_->addWorkItem(std::move(event));
}

void OperationHandler::setOperation(Operation* operation) {
    ScopeTrace trace("vorten::OperationHandler::setOperation");
    operation_.reset(operation);
}

void OperationHandler::setOperationComplete() {
    ScopeTrace trace("vorten::OperationHandler::setOperationComplete");
    operation_.reset(makeIdle());
}

void OperationHandler::connected() {
    ScopeTrace trace("vorten::OperationHandler::connected");
    if (connected_) {
        connected_();
    }
}

void OperationHandler::terminated() {
    LOG(LOG_TRACE, "vorten::OperationHandler::terminated : start");
    // The operation's requests and timers go while the device handler and
    // the queue still exist; the operation itself, kept alive by the dispatch
    // that called here, goes as the stack unwinds and touches nothing more.
    auto current = std::move(operation_);
    if (current) {
        current->release();
    }
    auto terminated = terminated_;
    if (terminated) {
        terminated();  // may destroy this handler
    }
    LOG(LOG_TRACE, "vorten::OperationHandler::terminated : end");
    throw Ended{};
}

// Each dispatch keeps the current operation alive while it runs, since the
// operation may replace itself.
void OperationHandler::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    auto current = operation_;
    current->handleConnected(std::move(identifier));
}
void OperationHandler::handleDisconnected() {
    auto current = operation_;
    current->handleDisconnected();
}
void OperationHandler::handleTimeout() {
    auto current = operation_;
    current->handleTimeout();
}
void OperationHandler::handleInfo(const Status& status, const std::string& text) {
    auto current = operation_;
    current->handleInfo(status, text);
}
void OperationHandler::handleCommandStatus(const Status& status) {
    auto current = operation_;
    current->handleCommandStatus(status);
}
void OperationHandler::handleDetailsRequest(const DetailsCallback& callback) {
    auto current = operation_;
    current->handleDetailsRequest(callback);
}
void OperationHandler::handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) {
    auto current = operation_;
    current->handleDownloadRequest(path, callbacks);
}
void OperationHandler::handleInternalStatus(const VortenCondition& condition, unsigned int value) {
    auto current = operation_;
    current->handleInternalStatus(condition, value);
}
void OperationHandler::indicateDisconnection() {
    auto current = operation_;
    current->handleDisconnectIndication();
}
void OperationHandler::handleEventForRequest(Request* request, std::function<void()> function) {
    auto current = operation_;
    current->handleEventForRequest(request, std::move(function));
}

}  // namespace kavro::tarnwell::vorten
