/*
 * Runs the update state machine on one event thread. The launchEvent functions wrap a call in a
 * StepEvent and queue it; OperationHandler::run takes events in turn, and each handler method
 * forwards to the current Operation, which may send a Request or install its successor. Device
 * callbacks and new requests therefore meet the operation on that thread and not on the caller's.
 * The handler owns the current operation, and the operation owns its current request. Termination
 * is special: the callback may destroy the handler, so the thread leaves by exception without
 * touching it again.
 */
#include "kavro/tarnwell/trebulon/OperationHandler.h"

#include "kavro/tarnwell/trebulon/Operations.h"

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

namespace {

// An event that runs one step on the handler.
class StepEvent : public Event {
public:
    // `name` is kept as a bare pointer, so it must outlive the queued event; the launchers here
    // pass string literals.
    StepEvent(OperationHandler& handler, const char* name, std::function<void(OperationHandler&)> step)
        : Event(handler), name_(name), step_(std::move(step)) {}
    void handle() override {
        ScopeTrace trace(name_);
        step_(handler_);
    }

private:
    const char* name_;
    std::function<void(OperationHandler&)> step_;
};

void Launch(OperationHandler& handler, const char* name, std::function<void(OperationHandler&)> step) {
    handler.launch(std::make_shared<StepEvent>(handler, name, std::move(step)));
}

}  // namespace

void TimeoutEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::TimeoutEvent::handle", [](OperationHandler& h) { h.handleTimeout(); });
}

void ModeResponseEvent::launchEvent(TrebulonMode mode, OperationHandler& handler) {
    // The handler method takes a non-const reference, while a value captured by a non-mutable
    // lambda is const, hence the local copy. The download events below do the same.
    Launch(handler, "trebulon::ModeResponseEvent::handle", [mode](OperationHandler& h) {
        TrebulonMode copy = mode;
        h.handleModeResponse(copy);
    });
}

void InfoEvent::launchEvent(Status status, const std::string& text, OperationHandler& handler) {
    // `text` is captured by value because the step runs later, when the caller's string may be
    // gone.
    Launch(handler, "trebulon::InfoEvent::handle", [status, text](OperationHandler& h) { h.handleInfo(status, text); });
}

void UpdateResponseEvent::launchEvent(Status status, OperationHandler& handler) {
    Launch(handler, "trebulon::UpdateResponseEvent::handle",
           [status](OperationHandler& h) { h.handleUpdateResponse(status); });
}

void DownloadCompleteEvent::launchEvent(Status status, OperationHandler& handler) {
    Launch(handler, "trebulon::DownloadCompleteEvent::handle", [status](OperationHandler& h) {
        Status copy = status;
        h.handleDownloadComplete(copy);
    });
}

void TerminatedEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::TerminatedEvent::handle", [](OperationHandler& h) { h.handleTerminated(); });
}

void AbortedEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::AbortedEvent::handle", [](OperationHandler& h) { h.handleAborted(); });
}

void DisconnectedEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::DisconnectedEvent::handle", [](OperationHandler& h) { h.handleDisconnected(); });
}

void ConnectedEvent::launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler) {
    Launch(handler, "trebulon::ConnectedEvent::handle",
           [identifier](OperationHandler& h) { h.handleConnected(identifier); });
}

void ResetCompletedEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::ResetCompletedEvent::handle", [](OperationHandler& h) { h.handleResetCompleted(); });
}

void DisconnectIndicationEvent::launchEvent(OperationHandler& handler) {
    Launch(handler, "trebulon::DisconnectIndicationEvent::handle",
           [](OperationHandler& h) { h.indicateDisconnection(); });
}

void ConnectIndicationEvent::launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler) {
    Launch(handler, "trebulon::ConnectIndicationEvent::handle",
           [identifier](OperationHandler& h) { h.indicateConnection(identifier); });
}

void GetDetailsEvent::launchEvent(DetailsCallback callback, OperationHandler& handler) {
    Launch(handler, "trebulon::GetDetailsEvent::handle",
           [callback](OperationHandler& h) { h.handleDetailsRequest(callback); });
}

void DownloadRequestEvent::launchEvent(const std::string& path, const DownloadProgressCallback& callbacks,
                                       OperationHandler& handler) {
    Launch(handler, "trebulon::DownloadRequestEvent::handle", [path, callbacks](OperationHandler& h) {
        DownloadProgressCallback copy = callbacks;
        h.handleDownloadRequest(path, copy);
    });
}

// `request` travels as an identity and not as something to use: Request::handleEvent compares it
// with its own address, so an event for a request already replaced is dropped without
// dereferencing the pointer.
void RequestEvent::launchEvent(Request* request, std::function<void()> function, OperationHandler& handler) {
    Launch(handler, "trebulon::RequestEvent::handle",
           [request, function](OperationHandler& h) { h.handleEventForRequest(request, function); });
}

Operation::Operation(OperationHandler& operationHandler, DeviceHandler& deviceHandler)
    : operationHandler_(operationHandler), deviceHandler_(deviceHandler) {}

// The copy shares both handlers but starts without a request, so a request in progress stays with
// the operation that sent it.
Operation::Operation(const Operation& other)
    : operationHandler_(other.operationHandler_), deviceHandler_(other.deviceHandler_) {}

Operation::~Operation() = default;

void Operation::handleConnected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {}

// An operation without its own handling of details or download requests still answers, with BUSY,
// so the caller is not left waiting for a callback.
void Operation::handleDetailsRequest(const DetailsCallback& callback) {
    ScopeTrace trace("trebulon::Operation::handleDetailsRequest");
    if (callback) {
        callback(BUSY, DeviceDetails());
    }
}

void Operation::handleDownloadRequest(const std::string& /*path*/, DownloadProgressCallback& callbacks) {
    ScopeTrace trace("trebulon::Operation::handleDownloadRequest");
    if (callbacks.completed) {
        callbacks.completed(BUSY);
    }
}

// These defaults let an operation ignore events that do not concern it, such as a late reply meant
// for its predecessor.
void Operation::handleModeResponse(TrebulonMode& /*mode*/) {}
void Operation::handleInfo(const Status& /*status*/, const std::string& /*text*/) {}
void Operation::handleUpdateResponse(const Status& /*status*/) {}
void Operation::handleDownloadComplete(Status& /*status*/) {}
void Operation::handleTimeout() {}
void Operation::handleTerminated() {}
void Operation::handleAborted() {}
void Operation::handleDisconnected() {}
void Operation::handleResetCompleted() {}

void Operation::handleEventForRequest(Request* request, std::function<void()> function) {
    ScopeTrace trace("trebulon::Operation::handleEventForRequest");
    if (request_) {
        request_->handleEvent(request, std::move(function));
    }
}

void Operation::sendRequest(Request* request) {
    ScopeTrace trace("trebulon::Operation::sendRequest");
    // Takes ownership of `request` and destroys the previous one, whose destructor stops its
    // timer. Storing comes before sending, so request_ already names the new request when its
    // events are dispatched.
    request_.reset(request);
    request_->send();
}

void Operation::handleDisconnectIndication() {
    ScopeTrace trace("trebulon::Operation::handleDisconnectIndication");
    // The callback captures the handler and not `this`, since the operation may have been replaced
    // by the time the device handler calls back. It only queues an event, which then reaches
    // whichever operation is current.
    OperationHandler& handler = operationHandler_;
    deviceHandler_.indicateDisconnect([&handler] { DisconnectedEvent::launchEvent(handler); });
}

void Operation::handleConnectIndication(std::shared_ptr<DeviceIdentifier> identifier) {
    ScopeTrace trace("trebulon::Operation::handleConnectIndication");
    OperationHandler& handler = operationHandler_;
    deviceHandler_.indicateConnect(std::move(identifier), [&handler](std::shared_ptr<DeviceIdentifier> id) {
        ConnectedEvent::launchEvent(std::move(id), handler);
    });
}

Request::Request(DeviceHandler& deviceHandler, std::function<void()> timeout)
    : deviceHandler_(deviceHandler), timeout_(std::move(timeout)) {}

Request::~Request() {
    // Drops the timer before the members are destroyed, whatever order the class declares them in.
    stopTimer();
}

void Request::handleEvent(Request* target, std::function<void()> function) {
    ScopeTrace trace("trebulon::Request::handleEvent");
    if (target == this && function) {
        // The function may replace this request through sendRequest and so destroy it. That works
        // because `function` is a parameter, not a member, and no member is read after the call.
        function();
    }
}

void Request::startTimer(unsigned int seconds) {
    // A request built without a timeout function runs untimed, so calling this for it has no
    // effect.
    if (!timeout_) {
        return;
    }
    auto next = std::make_shared<Timer>(seconds, timeout_);
    timer_.swap(next);  // the replaced timer is cancelled as `next` goes
}

void Request::stopTimer() {
    timer_.reset();
}

OperationHandler::OperationHandler(std::function<void()> reinitialized, std::function<void()> terminated,
                                   IdleOperationFactory idle)
    : terminated_(std::move(terminated)),
      reinitialized_(std::move(reinitialized)),
      idle_(std::move(idle)),
      deviceHandler_([this] { TerminatedEvent::launchEvent(*this); }),
      queue_(std::make_shared<Queue>()) {
    ScopeTrace trace("trebulon::OperationHandler::OperationHandler");
    // The device handler starts in the body, once queue_ exists, because its callback queues an
    // event. The thread starts last, so events launched early wait until operation_ is set.
    deviceHandler_.start();
    operation_.reset(idle_ ? idle_(*this, deviceHandler_) : new NoOperation(*this, deviceHandler_));
    thread_ = std::thread(&OperationHandler::run, queue_);
}

OperationHandler::~OperationHandler() {
    ScopeTrace trace("trebulon::OperationHandler::~OperationHandler");
    // Closing comes first so that the loop in run can end; joining before that could wait forever.
    // A thread cannot join itself, hence the separate branch for destruction from within the
    // terminated callback.
    queue_->close();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // ending inside terminated(): the thread touches nothing more
    } else if (thread_.joinable()) {
        thread_.join();  // the operation below is the event thread's
    }
    deviceHandler_.stop();
    operation_.reset();  // stops the request's timer
}

// The thread holds its own share of the queue, which therefore outlives the handler if the thread
// was detached.
void OperationHandler::run(std::shared_ptr<Queue> queue) {
    std::shared_ptr<Event> event;
    while (queue->getWorkItem(event)) {
        try {
            // Steps must deal with their own exceptions: anything but Ended would leave the thread
            // function and end the process through std::terminate.
            event->handle();
        } catch (const Ended&) {
            return;  // the handler may be gone
        }
        // Releases the event's captured callbacks and identifiers now, not when the next event
        // arrives.
        event.reset();
    }
}

void OperationHandler::launch(std::shared_ptr<Event> event) {
    queue_->addWorkItem(std::move(event));
}

std::shared_ptr<Operation> OperationHandler::current() {
    return operation_;
}

// Takes ownership of `operation`. The previous one may be the caller, and it survives until its
// dispatch returns because that dispatch holds a share from current().
void OperationHandler::setOperation(Operation* operation) {
    ScopeTrace trace("trebulon::OperationHandler::setOperation");
    operation_.reset(operation);
}

void OperationHandler::setOperationComplete() {
    ScopeTrace trace("trebulon::OperationHandler::setOperationComplete");
    // The idle operation is built before reset drops the old one. Without a factory, or with an
    // empty one, NoOperation takes its place.
    operation_.reset(idle_ ? idle_(*this, deviceHandler_) : new NoOperation(*this, deviceHandler_));
}

void OperationHandler::connected() {
    ScopeTrace trace("trebulon::OperationHandler::connected");
    if (reinitialized_) {
        reinitialized_();
    }
}

void OperationHandler::terminated() {
    LOG(LOG_TRACE, "trebulon::OperationHandler::terminated : start");
    // Calls a local copy, as the member is destroyed along with the handler if the callback
    // deletes it.
    auto terminated = terminated_;
    if (terminated) {
        terminated();  // may destroy this handler
    }
    LOG(LOG_TRACE, "trebulon::OperationHandler::terminated : end");
    // Thrown even when no callback is set, so the event thread ends here in either case and later
    // events are not run.
    throw Ended{};
}

// Each dispatch keeps the current operation alive while it runs, since the
// operation may replace itself.
void OperationHandler::indicateConnection(std::shared_ptr<DeviceIdentifier> identifier) {
    current()->handleConnectIndication(std::move(identifier));
}
void OperationHandler::indicateDisconnection() {
    current()->handleDisconnectIndication();
}
// Second half of connecting: indicateConnection passes the identifier to the device handler, whose
// callback queues the event that arrives here. Disconnecting follows the same two steps.
void OperationHandler::handleConnected(std::shared_ptr<DeviceIdentifier> identifier) {
    current()->handleConnected(std::move(identifier));
}
void OperationHandler::handleDetailsRequest(const DetailsCallback& callback) {
    current()->handleDetailsRequest(callback);
}
void OperationHandler::handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) {
    current()->handleDownloadRequest(path, callbacks);
}
void OperationHandler::handleModeResponse(TrebulonMode& mode) {
    current()->handleModeResponse(mode);
}
void OperationHandler::handleInfo(const Status& status, const std::string& text) {
    current()->handleInfo(status, text);
}
void OperationHandler::handleUpdateResponse(const Status& status) {
    current()->handleUpdateResponse(status);
}
void OperationHandler::handleDownloadComplete(Status& status) {
    current()->handleDownloadComplete(status);
}
void OperationHandler::handleTimeout() {
    current()->handleTimeout();
}
void OperationHandler::handleTerminated() {
    current()->handleTerminated();
}
void OperationHandler::handleAborted() {
    current()->handleAborted();
}
void OperationHandler::handleDisconnected() {
    current()->handleDisconnected();
}
void OperationHandler::handleResetCompleted() {
    current()->handleResetCompleted();
}
void OperationHandler::handleEventForRequest(Request* request, std::function<void()> function) {
    current()->handleEventForRequest(request, std::move(function));
}

}  // namespace kavro::tarnwell::trebulon
