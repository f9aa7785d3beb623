// The work of one trebulon engine: every happening (a client request, an
// answer on the link, a time-out, the link's end, the USB watcher's connect
// and disconnect) becomes an Event, queued and handed in turn, on one event
// thread, to the current Operation. Operations talk to the device through one
// Request at a time, each with its own timer.
//
// Ownership: the engine owns the operation handler; it owns the device
// handler, the current operation, and the queue. An operation owns its current
// request. Requests hand the device handler and their timer callbacks a plain
// pointer to themselves, so an operation replaces a request only after it has
// reported, its read was aborted, or the link has ended.
//
// Threading: launch() from any thread; everything else on the event thread.
// After terminated() the event thread touches nothing of the handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/dfuengine/WorkQueue.h"
#include "kavro/tarnwell/trebulon/DeviceHandler.h"
#include "kavro/tarnwell/trebulon/Firmware.h"
#include "kavro/tarnwell/utils/Timer.h"

namespace kavro::tarnwell::trebulon {

class OperationHandler;
class Request;

// The download's reports, from the engine to the operation and its requests.
struct DownloadProgressCallback {
    std::function<void()> started;
    std::function<void(const OperationStatus&)> progress;
    std::function<void(const Status&)> completed;
};

using DetailsCallback = std::function<void(const Status&, const DeviceDetails&)>;

class Event {
public:
    explicit Event(OperationHandler& handler) : handler_(handler) {}
    virtual ~Event() = default;
    virtual void handle() = 0;

protected:
    OperationHandler& handler_;
};

// Each queues a new event of its kind on `handler`.
struct TimeoutEvent {
    static void launchEvent(OperationHandler& handler);
};
struct ModeResponseEvent {
    static void launchEvent(TrebulonMode mode, OperationHandler& handler);
};
struct InfoEvent {
    static void launchEvent(Status status, const std::string& text, OperationHandler& handler);
};
struct UpdateResponseEvent {
    static void launchEvent(Status status, OperationHandler& handler);
};
struct DownloadCompleteEvent {
    static void launchEvent(Status status, OperationHandler& handler);
};
struct TerminatedEvent {
    static void launchEvent(OperationHandler& handler);
};
struct AbortedEvent {
    static void launchEvent(OperationHandler& handler);
};
struct DisconnectedEvent {
    static void launchEvent(OperationHandler& handler);
};
struct ConnectedEvent {
    static void launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler);
};
struct ResetCompletedEvent {
    static void launchEvent(OperationHandler& handler);
};
struct DisconnectIndicationEvent {
    static void launchEvent(OperationHandler& handler);
};
struct ConnectIndicationEvent {
    static void launchEvent(std::shared_ptr<DeviceIdentifier> identifier, OperationHandler& handler);
};
struct GetDetailsEvent {
    static void launchEvent(DetailsCallback callback, OperationHandler& handler);
};
struct DownloadRequestEvent {
    static void launchEvent(const std::string& path, const DownloadProgressCallback& callbacks,
                            OperationHandler& handler);
};
// Runs `function` only if `request` is still the current operation's request.
struct RequestEvent {
    static void launchEvent(Request* request, std::function<void()> function, OperationHandler& handler);
};

// The base of every operation; its handlers ignore what they are not made for
// and refuse requests as busy.
class Operation {
public:
    Operation(OperationHandler& operationHandler, DeviceHandler& deviceHandler);
    // Copies both references; the copy has no current request.
    Operation(const Operation& other);
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    virtual void handleConnected(std::shared_ptr<DeviceIdentifier> identifier);
    virtual void handleDetailsRequest(const DetailsCallback& callback);
    virtual void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks);
    virtual void handleModeResponse(TrebulonMode& mode);
    virtual void handleInfo(const Status& status, const std::string& text);
    virtual void handleUpdateResponse(const Status& status);
    virtual void handleDownloadComplete(Status& status);
    virtual void handleTimeout();
    virtual void handleTerminated();
    virtual void handleAborted();
    virtual void handleDisconnected();
    virtual void handleResetCompleted();
    virtual void handleEventForRequest(Request* request, std::function<void()> function);

    // Makes `request` current (releasing the previous one) and sends it.
    void sendRequest(Request* request);
    void handleDisconnectIndication();
    void handleConnectIndication(std::shared_ptr<DeviceIdentifier> identifier);

protected:
    OperationHandler& operationHandler_;
    DeviceHandler& deviceHandler_;
    std::shared_ptr<Request> request_;
};

// The base of every request.
class Request {
public:
    // `timeout` is called on a timer thread when a wait runs out; may be empty.
    Request(DeviceHandler& deviceHandler, std::function<void()> timeout);
    virtual ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Starts the exchange.
    virtual void send() = 0;
    // Calls `function` if `target` is this request.
    virtual void handleEvent(Request* target, std::function<void()> function);

    // Starts a wait of `seconds`, replacing a running one; nothing without a
    // time-out callback.
    void startTimer(unsigned int seconds);
    // Cancels the wait (waits for a time-out callback that is running).
    void stopTimer();

protected:
    DeviceHandler& deviceHandler_;
    std::function<void()> timeout_;
    std::shared_ptr<Timer> timer_;
};

class OperationHandler {
public:
    // Makes the idle operation for a handler (the no-operation).
    using IdleOperationFactory = std::function<Operation*(OperationHandler&, DeviceHandler&)>;

    // Starts the I/O thread, makes the idle operation current and starts the
    // event thread.
    OperationHandler(std::function<void()> reinitialized, std::function<void()> terminated,
                     IdleOperationFactory idle = nullptr);
    ~OperationHandler();
    OperationHandler(const OperationHandler&) = delete;
    OperationHandler& operator=(const OperationHandler&) = delete;

    // Queues the event for the event thread.
    void launch(std::shared_ptr<Event> event);
    // Makes `operation` current (taking it) and releases the previous one.
    void setOperation(Operation* operation);
    // Makes a new idle operation current.
    void setOperationComplete();
    // The link is ready: calls the reinitialized callback.
    void connected();
    // The link has ended: calls the terminated callback and ends the event
    // thread; nothing of the handler is touched afterwards.
    [[noreturn]] void terminated();

    void indicateConnection(std::shared_ptr<DeviceIdentifier> identifier);
    void indicateDisconnection();
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier);
    void handleDetailsRequest(const DetailsCallback& callback);
    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks);
    void handleModeResponse(TrebulonMode& mode);
    void handleInfo(const Status& status, const std::string& text);
    void handleUpdateResponse(const Status& status);
    void handleDownloadComplete(Status& status);
    void handleTimeout();
    void handleTerminated();
    void handleAborted();
    void handleDisconnected();
    void handleResetCompleted();
    void handleEventForRequest(Request* request, std::function<void()> function);

    DeviceHandler& deviceHandler() { return deviceHandler_; }

private:
    struct Ended {};
    using Queue = WorkQueue<std::shared_ptr<Event>>;
    static void run(std::shared_ptr<Queue> queue);
    std::shared_ptr<Operation> current();

    std::function<void()> terminated_;
    std::function<void()> reinitialized_;
    IdleOperationFactory idle_;
    std::shared_ptr<Operation> operation_;  // used on the event thread only (and at construction)
    DeviceHandler deviceHandler_;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace kavro::tarnwell::trebulon
