// The three operations of a trebulon engine. The no-operation brings a
// connected device into use (reset, then connected) and hands requests over;
// the get-details operation reads the mode and five information items; the
// download operation loads and checks an image, follows the device through
// its resets, sends the image and reads the version back.
//
// Each operation is a state machine with one class per state; the operation
// replaces its current state on each transition, and a handler touches nothing
// of its state after replacing it, nor of its operation after handing back.
//
// Ownership: the operation handler owns the current operation.
// Threading: everything runs on the operation handler's event thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kavro/tarnwell/trebulon/Requests.h"

namespace kavro::tarnwell::trebulon {

class NoOperation : public Operation {
public:
    class State;
    class StateIdle;
    class StateConnecting;
    class StateTerminating;

    NoOperation(OperationHandler& operationHandler, DeviceHandler& deviceHandler);
    ~NoOperation() override;

    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override;
    void handleDetailsRequest(const DetailsCallback& callback) override;
    void handleDownloadRequest(const std::string& path, DownloadProgressCallback& callbacks) override;
    void handleTerminated() override;
    void handleDisconnected() override;
    void handleResetCompleted() override;
    void handleEventForRequest(Request* request, std::function<void()> function) override;

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }

private:
    std::shared_ptr<State> state_;
};

class GetDetailsOperation : public Operation {
public:
    class State;
    class StateIdle;
    class StateWaiting;
    class StateWaitForModeResponse;
    template <int Step>
    class StateWaitForInfo;
    class StateAborting;
    class StateTerminating;

    // Takes over the handlers of `previous` and sends the mode request.
    GetDetailsOperation(Operation& previous, DetailsCallback callback);
    ~GetDetailsOperation() override;

    void handleVersionRequest();
    void handleModeResponse(TrebulonMode& mode) override;
    void handleInfo(const Status& status, const std::string& text) override;
    void handleTimeout() override;
    void handleTerminated() override;
    void handleAborted() override;
    void handleDisconnected() override;
    void handleEventForRequest(Request* request, std::function<void()> function) override;

    // Reports the status and details, then ends the handler (`terminate`) or
    // hands back to a new no-operation.
    void completed(bool terminate);

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    // Sends the information request of step 0 to 4.
    void sendInfo(int step);
    void abort();
    void terminate();
    void passToRequest(Request* request, std::function<void()> function);

    DetailsCallback callback_;
    std::shared_ptr<State> state_;
    DeviceDetails details_;
    Status status_ = COMMUNICATION_FAILURE;
};

class DownloadOperation : public Operation {
public:
    enum TerminateStatus { HAND_BACK = 0, DISCONNECT_THEN_HAND_BACK = 1, TERMINATE = 2 };

    class State;
    class StateIdle;
    class StateWaiting;
    class StateWaitForModeResponse;
    class StateWaitForUpdateResponse;
    class StateWaitForDisconnect;
    class StateWaitForConnect;
    class StateWaitForReset;
    class StateWaitForModeResponsePostReset;
    class StateWaitForDownloadCompletion;
    class StateWaitForDisconnectPostDownload;
    class StateWaitForConnectPostDownload;
    class StateWaitForResetPostDownload;
    class StateWaitForModePostDownload;
    class StateWaitForPostDownloadStartup;
    class StateWaitForVersionResponse;
    class StateAborting;
    class StateTerminating;

    // Seconds to wait for the device to leave and to come back around a reset.
    static constexpr unsigned int kResetWaitSeconds = 30;

    // Takes over the handlers of `previous`, loads the image and sends the
    // first request.
    DownloadOperation(Operation& previous, const std::string& path, DownloadProgressCallback& callbacks);
    ~DownloadOperation() override;

    using Operation::handleDownloadRequest;  // further requests are refused as busy
    void handleDownloadRequest();
    void handleModeResponse(TrebulonMode& mode) override;
    void handleInfo(const Status& status, const std::string& text) override;
    void handleUpdateResponse(const Status& status) override;
    void handleTimeout() override;
    void handleTerminated() override;
    void handleAborted() override;
    void handleDisconnected() override;
    void handleConnected(std::shared_ptr<DeviceIdentifier> identifier) override;
    void handleResetCompleted() override;
    void handleDownloadComplete(Status& status) override;
    void handleEventForRequest(Request* request, std::function<void()> function) override;

    void started();
    // Reports the status, then hands back as `how` says.
    void completed(TerminateStatus how);
    void startTimer(unsigned int seconds);
    void stopTimer();

    void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
    void sendMode();
    void sendUpdateStart();
    void sendTransfer();
    void sendVersion();
    void abort();
    void terminate();
    // Reopens the port after the device came back; false when it cannot.
    bool reset(const std::shared_ptr<DeviceIdentifier>& identifier);
    void passToRequest(Request* request, std::function<void()> function);

    DownloadProgressCallback callbacks_;
    std::shared_ptr<State> state_;
    TrebulonMode startMode_ = TREBULON_MODE_UNKNOWN;
    std::shared_ptr<Timer> timer_;
    std::string path_;
    std::shared_ptr<Firmware> firmware_;
    Status status_ = COMMUNICATION_FAILURE;
};

}  // namespace kavro::tarnwell::trebulon
