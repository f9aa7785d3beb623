// One present device: owns the family engine, lets one client request run at
// a time (idle, waiting for details, downloading) and passes the engine's
// answers to the client.
//
// Ownership: owned by DeviceManagerImpl's registry; owns its engine. The
// client's details function is copied, its DeviceOperationCallback is held by
// reference until its completed() has been called.
//
// Threading and locks: mutex_ (recursive) guards the state and the client
// fields. The manager's lock is always taken before mutex_. Answers that the
// engine reports on its own threads reach the client after mutex_ has been
// released, one call at a time per device (callbackMutex_, taken before the
// manager's lock); answers given at once (busy, or an engine that answers
// inside the request) run on the caller's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/dfuengine/DFUEngine.h"

namespace kavro::tarnwell {

class DeviceManagerImpl;

class Device {
public:
    // A call into the client, made after the device's lock is released.
    using ClientCall = std::function<void()>;

    class State {
    public:
        explicit State(Device& device) : device_(device) {}
        virtual ~State() = default;
        // Each handler returns the client call to make, or an empty one.
        // These defaults are those of a busy device.
        virtual ClientCall handleDetailsRequest(const DeviceDetailsFunction& function);
        virtual ClientCall handleDetails(const Status& status, const DeviceDetails& details);
        virtual ClientCall handleDownloadRequest(const std::string& path, DeviceOperationCallback& callback);
        virtual ClientCall handleDownloadCompletion(const Status& status);

    protected:
        Device& device_;
    };
    class StateIdle;
    class StateWaitForDetails;
    class StateDownloading;

    // Reports the engine's download to the device.
    class OperationProgressHandler : public OperationProgressCallback {
    public:
        explicit OperationProgressHandler(Device& device) : device_(device) {}
        void started(std::shared_ptr<DeviceIdentifier> identifier) override;
        void progress(std::shared_ptr<DeviceIdentifier> identifier, const OperationStatus& status) override;
        void completed(std::shared_ptr<DeviceIdentifier> identifier, const Status& status) override;

    private:
        Device& device_;
    };

    // Creates the family engine, which starts opening the device. Throws
    // std::runtime_error when no engine is available for the type.
    Device(DeviceManagerImpl& owner, const DeviceInfo& info);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Called by the manager under its lock.
    void getDeviceDetails(const DeviceDetailsFunction& function);
    void downloadFirmware(const std::string& path, DeviceOperationCallback& callback);
    // Returns the engine's check of the image (takes no device lock).
    Status verifyFirmware(const std::string& path, DeviceDetails& details);
    // The device arrived again / left USB.
    void connectIndication();
    void disconnectIndication();
    // Whether the device has arrived again since it last left (the manager
    // asks when the engine has ended, under its lock).
    bool cameBack() const { return cameBack_; }

    // From the engine's thread.
    void connected(std::shared_ptr<DeviceIdentifier> identifier);
    // The engine has ended: a request it left open is answered with 9 (the
    // device left), later requests with 8 until the manager has let the
    // device go, which it is then asked to do.
    void terminated(std::shared_ptr<DeviceIdentifier> identifier);
    void handleDeviceDetails(const Status& status, const DeviceDetails& details);
    void handleDownloadStart();
    void handleDownloadProgress(const OperationStatus& status);
    void handleDownloadCompletion(const Status& status);

    // Returns the call that gives the stored details function its answer.
    ClientCall reportDetails(const Status& status, const DeviceDetails& details);
    // Replaces the current state (the caller holds mutex_).
    void setState(std::shared_ptr<State> state);

    const DeviceInfo& info() const { return info_; }

private:
    friend class StateIdle;
    friend class StateDownloading;

    // Runs `step` under mutex_ and makes the client call it returns after
    // releasing it: at once on a thread that is inside its own request,
    // else one at a time under callbackMutex_.
    void reportToClient(const std::function<ClientCall()>& step);
    // Runs `askEngine` marked as a request of this thread, so an engine that
    // answers inside it is answered like a busy device: on this thread.
    void askEngine(const std::function<void()>& askEngine);

    std::shared_ptr<State> state_;  // guarded by mutex_
    DeviceManagerImpl& owner_;
    std::shared_ptr<DFUEngine> engine_;
    DeviceInfo info_;
    std::recursive_mutex mutex_;
    DeviceDetailsFunction detailsFunction_;                 // guarded by mutex_
    DeviceOperationCallback* operationCallback_ = nullptr;  // guarded by mutex_
    OperationProgressHandler progressHandler_;
    bool left_ = false;                            // guarded by the manager's lock
    bool cameBack_ = false;                        // guarded by the manager's lock
    std::recursive_mutex callbackMutex_;           // one client call at a time
    std::atomic<std::thread::id> askingThread_{};  // the thread inside a request, if any
};

}  // namespace kavro::tarnwell
