// The operations of a vorten engine. The no-operation opens the link when the
// device arrives and reports it (a device in DFU mode is checked first: a
// corrupt firmware is reported, a healthy one reset), and turns client
// requests into the get-details operation (serial number and both versions)
// or a download: the internal one (restart into DFU mode, clear the status,
// DFU download, chip reset, record the version and target mode, reboot) or
// the external one (erase, transfer, verify, record the version, reboot).
// Every restart is followed by waits of up to 30 seconds for the drop-off and
// for the return; one unexpected drop-off or wrong-mode return per download
// is answered by starting over.
//
// Each operation is a state machine with one class per state; the operation
// replaces its current state on each transition, and a handler touches
// nothing of its state after replacing it, nor of its operation after handing
// back or ending the engine.
//
// Ownership: the operation handler owns the current operation.
// Threading: everything runs on the operation handler's event thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kavro/tarnwell/vorten/Requests.h"

namespace kavro::tarnwell::vorten {

// Makes a new state of type S current in `operation`. A template, so that the
// states of an operation may name one another before all are defined.
template <typename S, typename Op>
void Enter(Op& operation, OperationHandler& handler) {
    operation.setState(std::make_shared<S>(operation, handler));
}

class NoOperation : public Operation {
public:
    class State;
    class StateIdle;
    class StateWaitForInternalStatus;

    NoOperation(OperationHandler& operationHandler, DeviceHandler& deviceHandler);
    ~NoOperation() override;

    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override;
    void handleDisconnected() override;
    void handleTimeout() override;
    void handleDetailsRequest(const DetailsCallback& callback) override;
    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) override;
    void handleInternalStatus(const VortenCondition& condition, unsigned int value) override;

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    // Sends the DFU status read whose result comes back as handleInternalStatus.
    void sendStatusRequest();

private:
    std::shared_ptr<State> state_;
};

class GetDetailsOperation : public Operation {
public:
    class State;
    class StateIdle;
    class StateWaitForInternalVersion;
    class StateWaitForExternalVersion;

    // Takes over the handlers of `previous` and sends the first request.
    GetDetailsOperation(Operation& previous, DetailsCallback callback);
    ~GetDetailsOperation() override;

    void handleDisconnected() override;
    void handleTimeout() override;
    void handleInfo(const Status& status, const std::string& text) override;

    using Operation::handleDetailsRequest;  // further requests are refused as busy
    void handleDetailsRequest();
    // Answers the client with the details so far, then ends the engine
    // (`terminate`; does not return) or hands back to a new no-operation.
    void completed(const Status& status, bool terminate);

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    void sendVersionRequest(FirmwareType type);

    DetailsCallback callback_;
    DeviceDetails details_;

private:
    std::shared_ptr<State> state_;
};

// What both download operations share: the client's callbacks, the image,
// the operation's own timer and the single retry.
class DownloadOperationBase : public Operation {
public:
    static constexpr unsigned int kRestartWaitSeconds = 30;
    static constexpr unsigned int kDropOffGraceSeconds = 2;

    DownloadOperationBase(Operation& previous, std::shared_ptr<Firmware> firmware, DownloadProgressCallback& callbacks);
    ~DownloadOperationBase() override;
    void release() override;

    void started();
    void progress(unsigned int percent, Status status);
    // Reports the result, then ends the engine (`terminate`; does not return)
    // or hands back to a new no-operation.
    void completed(const Status& status, bool terminate);
    // Replaces the timer with one of `seconds` whose expiry queues a TimeoutEvent.
    void startTimer(unsigned int seconds);
    void stopTimer();
    // An unexpected drop-off: with the retry used, closes the link and ends
    // with 9; else reports status 3, uses the retry and waits 30 seconds for
    // the return (the link stays open until then).
    void checkDisconnect();
    // Reopens the link after a return. On failure ends with 14 and the engine
    // (does not return).
    void connect(const std::shared_ptr<DeviceIdentifier>& identifier, const char* who);

    DownloadProgressCallback callbacks_;
    std::shared_ptr<Firmware> firmware_;
    unsigned int retryCount_ = 0;

protected:
    // Goes to the state that waits for the return after a drop-off.
    virtual void waitForReconnect() = 0;

private:
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<char> timerToken_;  // the running timer's; its time-out counts only while it lives
};

class InternalDownloadOperation : public DownloadOperationBase {
public:
    class State;
    class StateIdle;
    class StateWaitForRebootResponse;
    class StateWaitForDisconnect;
    class StateWaitForConnect;
    class StateWaitForStatusClear;
    class StateWaitForDownloadCompletion;
    class StateWaitForDisconnectPostDownload;
    class StateWaitForConnectPostDownload;
    class StateWaitForVersionSet;
    class StateWaitForTargetModeSet;
    class StateWaitForRebootToExternalResponse;
    class StateWaitForDisconnectPostModeSet;
    class StateWaitForConnectPostModeSet;
    class StateWaitForReconnect;
    class StateWaitForPotentialDisconnect;

    // Takes over the handlers of `previous` and sends the first request.
    InternalDownloadOperation(Operation& previous, std::shared_ptr<Firmware> firmware,
                              DownloadProgressCallback& callbacks);
    ~InternalDownloadOperation() override;

    using Operation::handleDownloadRequest;  // further requests are refused as busy
    void handleDownloadRequest();
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override;
    void handleDisconnected() override;
    void handleTimeout() override;
    void handleCommandStatus(const Status& status) override;

    // 14 or 15: waits 2 seconds for a drop-off, then runs `failure`; any other
    // non-zero Status runs it at once.
    void handleErrorStatus(Status status, std::function<void()> failure);
    // Starts over from the device's current mode.
    void retryDownload();
    // A return in the wrong mode: 15 with the retry used, else starts over.
    void mismatch();

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    void sendExternalReboot();
    void sendClearStatus();
    void sendInternalDownload();
    void sendSetVersion();
    void sendSetTargetMode();
    void sendReboot();

protected:
    void waitForReconnect() override;

private:
    std::shared_ptr<State> state_;
};

class ExternalDownloadOperation : public DownloadOperationBase {
public:
    class State;
    class StateIdle;
    class StateWaitForEraseResponse;
    class StateWaitForDownloadCompletion;
    class StateWaitForVerification;
    class StateWaitForVersionSet;
    class StateWaitForRebootResponse;
    class StateWaitForDisconnect;
    class StateWaitForConnect;
    class StateWaitForReconnect;
    class StateWaitForPotentialDisconnect;

    // Takes over the handlers of `previous` and sends the erase.
    ExternalDownloadOperation(Operation& previous, std::shared_ptr<Firmware> firmware,
                              DownloadProgressCallback& callbacks);
    ~ExternalDownloadOperation() override;

    using Operation::handleDownloadRequest;  // further requests are refused as busy
    void handleDownloadRequest();
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override;
    void handleDisconnected() override;
    void handleTimeout() override;
    void handleCommandStatus(const Status& status) override;

    // 14 or 15: waits 2 seconds for a drop-off, then completes with 14; any
    // other non-zero Status completes with it at once.
    void handleErrorStatus(Status status);
    // Starts over with the erase.
    void retryDownload();

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    void sendErase();
    void sendExternalDownload();
    void sendVerify();
    void sendSetVersion();
    void sendReboot();

protected:
    void waitForReconnect() override;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kavro::tarnwell::vorten
