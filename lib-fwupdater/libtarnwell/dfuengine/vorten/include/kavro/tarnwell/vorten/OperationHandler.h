// The work of one vorten engine: client calls, USB arrival and departure,
// request results and timer expiries all become Events, queued and handed in
// turn, on one event thread, to the current Operation, a state machine that
// sends Requests. A departure passes through the device handler (as a
// DisconnectedEvent) so that it follows the input reports received before it.
//
// Ownership: the engine owns the operation handler; it owns the device
// handler, the current operation and the queue; an operation owns its
// current request. Results that come back through a request's post function
// name their request and are applied only while it is still current; the
// actions they carry are tied to the request's life (Request::guard), so a
// stale one does nothing even when a new request took the old one's address.
//
// Threading: launch() from any thread; everything else on the event thread.
// After terminated() the event thread touches nothing of the handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/dfuengine/WorkQueue.h"
#include "kavro/tarnwell/vorten/DeviceHandler.h"
#include "kavro/tarnwell/vorten/Reports.h"

namespace kavro::tarnwell::vorten {

class OperationHandler;
class Request;

// The download's reports, from the engine to the operation and its requests.
struct DownloadProgressCallback {
    std::function<void()> started;
    std::function<void(const OperationStatus&)> progress;
    std::function<void(const Status&)> completed;
};

using DetailsCallback = std::function<void(const Status&, const DeviceDetails&)>;
// Hands a request's result to the event thread: target and action.
using RequestPostFunction = std::function<void(Request*, std::function<void()>)>;
// Lives as long as the request (or timer) whose outcomes it vouches for; an
// outcome event whose token has expired is dropped when it is handled.
using OutcomeToken = std::weak_ptr<char>;

class Event {
public:
    explicit Event(OperationHandler& handler) : handler_(handler) {}
    virtual ~Event() = default;
    virtual void handle() = 0;

    // Hands this event (made with new) to its operation handler.
    void launch();
    // Hands a shared event to its operation handler.
    static void launch(const std::shared_ptr<Event>& event);

protected:
    OperationHandler& handler_;
};

// Each creates its event (create) or creates and queues it (launchEvent).
struct ConnectedEvent {
    static void launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler);
};
struct DisconnectIndicationEvent {
    static void launchEvent(OperationHandler& handler);
};
struct DisconnectedEvent {
    static std::shared_ptr<Event> create(OperationHandler& handler);
    static void launchEvent(OperationHandler& handler);
};
struct GetDetailsEvent {
    static void launchEvent(DetailsCallback callback, OperationHandler& handler);
};
struct DownloadRequestEvent {
    static void launchEvent(const std::string& path, const DownloadProgressCallback& callbacks,
                            OperationHandler& handler);
};
// Runs `function` only if `request` is the current request (or its current
// sub-request).
struct RequestEvent {
    static void launchEvent(Request* request, std::function<void()> function, OperationHandler& handler);
};
struct TimeoutEvent {
    static void launchEvent(OperationHandler& handler);
    // Handled only while `token` lives: an operation's timer that was stopped
    // or replaced after it fired leaves no stale time-out behind.
    static void launchEvent(OperationHandler& handler, OutcomeToken token);
};
// These three are handled only while `token` (when given) lives.
struct InfoEvent {
    static void launchEvent(Status status, const std::string& text, OperationHandler& handler,
                            const OutcomeToken* token = nullptr);
};
struct CommandStatusEvent {
    static void launchEvent(Status status, OperationHandler& handler, const OutcomeToken* token = nullptr);
};
struct InternalStatusEvent {
    static void launchEvent(VortenCondition condition, unsigned int value, OperationHandler& handler,
                            const OutcomeToken* token = nullptr);
};

// The base of every operation; its handlers ignore what they are not made for
// and refuse client requests as busy.
class Operation {
public:
    Operation(OperationHandler& operationHandler, DeviceHandler& deviceHandler);
    // Copies both references; the copy has no current request.
    Operation(const Operation& other);
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> identifier);
    virtual void handleDisconnected();
    virtual void handleTimeout();
    virtual void handleInfo(const Status& status, const std::string& text);
    virtual void handleCommandStatus(const Status& status);
    // Answers 8 with no details.
    virtual void handleDetailsRequest(const DetailsCallback& callback);
    // Answers completed(8).
    virtual void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks);
    virtual void handleInternalStatus(const VortenCondition& condition, unsigned int value);

    // Lets go of the request and anything else that refers to the device
    // handler or queues events (the handler is about to end).
    virtual void release();

    // Makes `request` current (releasing the previous one) and sends it.
    void sendRequest(Request* request);
    // Posts a DisconnectedEvent behind the input reports received so far.
    void handleDisconnectIndication();
    // Passes the result to the current request, if any.
    void handleEventForRequest(Request* request, std::function<void()> function);

    // The functions the operations bind into their requests: each queues its
    // event on this operation's handler. The outcome functions are tied to
    // the request that the next sendRequest makes current: once a later
    // request replaces it (or the operation goes), a late outcome of it is
    // dropped instead of being taken for the new request's.
    RequestPostFunction postFunction();
    std::function<void()> timeoutFunction();
    std::function<void(Status)> commandStatusFunction();
    std::function<void(Status, const std::string&)> infoFunction();
    std::function<void(VortenCondition, unsigned int)> internalStatusFunction();

protected:
    OperationHandler& operationHandler_;
    DeviceHandler& deviceHandler_;
    std::shared_ptr<Request> request_;

private:
    OutcomeToken outcomeToken();

    std::shared_ptr<char> requestLife_;      // the current request's outcomes count while it lives
    std::shared_ptr<char> nextRequestLife_;  // for the request being made
};

// The base of every request.
class Request {
public:
    explicit Request(DeviceHandler& deviceHandler);
    virtual ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Starts the exchange.
    virtual void send() = 0;
    // Calls `function` if `target` is this request.
    virtual void handleEvent(Request* target, std::function<void()> function);

protected:
    // Returns `action` made harmless once this request is gone (for actions
    // that run on the event thread, where requests are destroyed).
    std::function<void()> guard(std::function<void()> action) const;
    // The token that guard() checks; it expires when this request goes.
    std::weak_ptr<char> life() const { return life_; }

    DeviceHandler& deviceHandler_;

private:
    std::shared_ptr<char> life_;
};

class OperationHandler {
public:
    // Makes the idle operation (the no-operation unless a test gives another).
    using IdleOperationFactory = std::function<Operation*(OperationHandler&, DeviceHandler&)>;

    // Makes the idle operation current and starts the event thread.
    OperationHandler(std::function<void()> connected, std::function<void()> terminated,
                     IdleOperationFactory idle = nullptr);
    ~OperationHandler();
    OperationHandler(const OperationHandler&) = delete;
    OperationHandler& operator=(const OperationHandler&) = delete;

    // Queues the event for the event thread; from any thread.
    void launch(std::shared_ptr<Event> event);
    // Makes `operation` current (taking it) and releases the previous one.
    void setOperation(Operation* operation);
    // Makes a new idle operation current.
    void setOperationComplete();
    // Calls the connected function.
    void connected();
    // Releases the operation, calls the terminated function (which may
    // destroy this handler) and ends the event thread; never returns.
    [[noreturn]] void terminated();

    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier);
    void handleDisconnected();
    void handleTimeout();
    void handleInfo(const Status& status, const std::string& text);
    void handleCommandStatus(const Status& status);
    void handleDetailsRequest(const DetailsCallback& callback);
    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks);
    void handleInternalStatus(const VortenCondition& condition, unsigned int value);
    void indicateDisconnection();
    void handleEventForRequest(Request* request, std::function<void()> function);

    DeviceHandler& deviceHandler() { return deviceHandler_; }

private:
    struct Ended {};
    using Queue = WorkQueue<std::shared_ptr<Event>>;
    static void run(std::shared_ptr<Queue> queue);
    Operation* makeIdle();

    std::function<void()> terminated_;
    std::function<void()> connected_;
    IdleOperationFactory idle_;
    std::shared_ptr<Operation> operation_;  // used on the event thread only (and at construction)
    DeviceHandler deviceHandler_;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace kavro::tarnwell::vorten
