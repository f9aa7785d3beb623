#include "Device.h"

#include <stdexcept>

#include "DeviceManagerImpl.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

class Device::StateIdle : public Device::State {
public:
    using State::State;
    ClientCall handleDetailsRequest(const DeviceDetailsFunction& function) override;
    ClientCall handleDetails(const Status& status, const DeviceDetails& details) override;
    ClientCall handleDownloadRequest(const std::string& path, DeviceOperationCallback& callback) override;
    ClientCall handleDownloadCompletion(const Status& status) override;
};

class Device::StateWaitForDetails : public Device::State {
public:
    using State::State;
    ClientCall handleDetails(const Status& status, const DeviceDetails& details) override;
};

class Device::StateDownloading : public Device::State {
public:
    using State::State;
    ClientCall handleDownloadCompletion(const Status& status) override;
};

Device::ClientCall Device::State::handleDetailsRequest(const DeviceDetailsFunction& function) {
    ScopeTrace trace("Device::State::handleDetailsRequest");
    if (!function) {
        return nullptr;
    }
    auto identifier = device_.info().identifier;
    return [function, identifier] { function(identifier, BUSY, DeviceDetails()); };
}

Device::ClientCall Device::State::handleDetails(const Status& /*status*/, const DeviceDetails& /*details*/) {
    ScopeTrace trace("Device::State::handleDetails");
    return nullptr;
}

Device::ClientCall Device::State::handleDownloadRequest(const std::string& /*path*/,
                                                        DeviceOperationCallback& callback) {
    ScopeTrace trace("Device::State::handleDownloadRequest");
    auto identifier = device_.info().identifier;
    return [&callback, identifier] { callback.completed(identifier, BUSY); };
}

Device::ClientCall Device::State::handleDownloadCompletion(const Status& /*status*/) {
    ScopeTrace trace("Device::State::handleDownloadCompletion");
    return nullptr;
}

// The state changes before the engine is asked, so that an engine answering
// inside the request meets the new state; the device's lock is held over both
// steps, so an answer from another thread meets it too.
Device::ClientCall Device::StateIdle::handleDetailsRequest(const DeviceDetailsFunction& function) {
    ScopeTrace trace("Device::StateIdle::handleDetailsRequest");
    Device& device = device_;
    device.detailsFunction_ = function;
    device.setState(std::make_shared<StateWaitForDetails>(device));
    device.askEngine([&device] {
        device.engine_->getDeviceDetails([&device](const Status& status, const DeviceDetails& details) {
            device.handleDeviceDetails(status, details);
        });
    });
    return nullptr;
}

Device::ClientCall Device::StateIdle::handleDetails(const Status& /*status*/, const DeviceDetails& /*details*/) {
    ScopeTrace trace("Device::StateIdle::handleDetails");
    return nullptr;
}

Device::ClientCall Device::StateIdle::handleDownloadRequest(const std::string& path,
                                                            DeviceOperationCallback& callback) {
    ScopeTrace trace("Device::StateIdle::handleDownloadRequest");
    Device& device = device_;
    device.operationCallback_ = &callback;
    device.setState(std::make_shared<StateDownloading>(device));
    device.askEngine([&device, &path] { device.engine_->download(path, device.progressHandler_); });
    return nullptr;
}

Device::ClientCall Device::StateIdle::handleDownloadCompletion(const Status& /*status*/) {
    ScopeTrace trace("Device::StateIdle::handleDownloadCompletion");
    return nullptr;
}

Device::ClientCall Device::StateWaitForDetails::handleDetails(const Status& status, const DeviceDetails& details) {
    ScopeTrace trace("Device::StateWaitForDetails::handleDetails");
    Device& device = device_;
    device.setState(std::make_shared<StateIdle>(device));
    return device.reportDetails(status, details);
}

Device::ClientCall Device::StateDownloading::handleDownloadCompletion(const Status& status) {
    ScopeTrace trace("Device::StateDownloading::handleDownloadCompletion");
    Device& device = device_;
    device.setState(std::make_shared<StateIdle>(device));
    DeviceOperationCallback* callback = device.operationCallback_;
    device.operationCallback_ = nullptr;
    if (callback == nullptr) {
        return nullptr;
    }
    auto identifier = device.info_.identifier;
    return [callback, identifier, status] { callback->completed(identifier, status); };
}

void Device::OperationProgressHandler::started(std::shared_ptr<DeviceIdentifier> /*identifier*/) {
    ScopeTrace trace("Device::OperationProgressHandler::started");
    device_.handleDownloadStart();
}

void Device::OperationProgressHandler::progress(std::shared_ptr<DeviceIdentifier> /*identifier*/,
                                                const OperationStatus& status) {
    ScopeTrace trace("Device::OperationProgressHandler::progress");
    device_.handleDownloadProgress(status);
}

void Device::OperationProgressHandler::completed(std::shared_ptr<DeviceIdentifier> /*identifier*/,
                                                 const Status& status) {
    ScopeTrace trace("Device::OperationProgressHandler::completed");
    device_.handleDownloadCompletion(status);
}

Device::Device(DeviceManagerImpl& owner, const DeviceInfo& info) : owner_(owner), info_(info), progressHandler_(*this) {
    ScopeTrace trace("Device::Device");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    state_ = std::make_shared<StateIdle>(*this);
    engine_ = DFUEngineManager::getInstance()->getDFUEngine(
        info_.type, info_.identifier, [this](std::shared_ptr<DeviceIdentifier> id) { connected(std::move(id)); },
        [this](std::shared_ptr<DeviceIdentifier> id) { terminated(std::move(id)); });
    if (!engine_) {
        throw std::runtime_error("no engine for the device type");
    }
}

Device::~Device() {
    ScopeTrace trace("Device::~Device");
    std::shared_ptr<DFUEngine> engine;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    engine.swap(engine_);
    engine.reset();
    state_.reset();
}

void Device::getDeviceDetails(const DeviceDetailsFunction& function) {
    ScopeTrace trace("Device::getDeviceDetails");
    ClientCall call;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        auto state = state_;
        call = state->handleDetailsRequest(function);
    }
    if (call) {
        call();
    }
}

void Device::downloadFirmware(const std::string& path, DeviceOperationCallback& callback) {
    ScopeTrace trace("Device::downloadFirmware");
    ClientCall call;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        auto state = state_;
        call = state->handleDownloadRequest(path, callback);
    }
    if (call) {
        call();
    }
}

Status Device::verifyFirmware(const std::string& path, DeviceDetails& details) {
    ScopeTrace trace("Device::verifyFirmware");
    return engine_->verifyFirmware(path, details);
}

void Device::connectIndication() {
    ScopeTrace trace("Device::connectIndication");
    cameBack_ = left_;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    engine_->connected();
}

void Device::disconnectIndication() {
    ScopeTrace trace("Device::disconnectIndication");
    left_ = true;
    cameBack_ = false;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    engine_->disconnected();
}

void Device::connected(std::shared_ptr<DeviceIdentifier> /*identifier*/) {
    ScopeTrace trace("Device::connected");
    owner_.connected(info_);
}

void Device::terminated(std::shared_ptr<DeviceIdentifier> identifier) {
    ScopeTrace trace("Device::terminated");
    // An engine reports the open request's result before it ends; one whose
    // request never reached it (still queued as it ended) has not. Nothing
    // of the engine answers after this.
    reportToClient([this]() -> ClientCall {
        auto state = state_;  // one request at most is open
        ClientCall call = state->handleDetails(DISCONNECTED, DeviceDetails());
        if (!call) {
            call = state->handleDownloadCompletion(DISCONNECTED);
        }
        setState(std::make_shared<State>(*this));  // busy until the manager lets the device go
        return call;
    });
    DeviceType type = info_.type;
    owner_.terminated(std::move(identifier), type);  // deletes this device
}

void Device::handleDeviceDetails(const Status& status, const DeviceDetails& details) {
    ScopeTrace trace("Device::handleDeviceDetails");
    reportToClient([this, &status, &details] {
        auto state = state_;
        return state->handleDetails(status, details);
    });
}

Device::ClientCall Device::reportDetails(const Status& status, const DeviceDetails& details) {
    ScopeTrace trace("Device::reportDetails");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!detailsFunction_) {
        return nullptr;
    }
    auto function = detailsFunction_;
    auto identifier = info_.identifier;
    return [function, identifier, status, details] { function(identifier, status, details); };
}

void Device::handleDownloadStart() {
    ScopeTrace trace("Device::handleDownloadStart");
    reportToClient([this]() -> ClientCall {
        DeviceOperationCallback* callback = operationCallback_;
        if (callback == nullptr) {
            return nullptr;
        }
        auto identifier = info_.identifier;
        return [callback, identifier] { callback->started(identifier); };
    });
}

void Device::handleDownloadProgress(const OperationStatus& status) {
    ScopeTrace trace("Device::handleDownloadProgress");
    reportToClient([this, &status]() -> ClientCall {
        DeviceOperationCallback* callback = operationCallback_;
        if (callback == nullptr) {
            return nullptr;
        }
        auto identifier = info_.identifier;
        OperationStatus copy = status;
        return [callback, identifier, copy] { callback->progress(identifier, copy); };
    });
}

void Device::handleDownloadCompletion(const Status& status) {
    ScopeTrace trace("Device::handleDownloadCompletion");
    reportToClient([this, &status] {
        auto state = state_;
        return state->handleDownloadCompletion(status);
    });
}

void Device::setState(std::shared_ptr<State> state) {
    ScopeTrace trace("Device::setState");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    state_ = std::move(state);
}

void Device::reportToClient(const std::function<ClientCall()>& step) {
    auto run = [this, &step] {
        ClientCall call;
        {
            std::lock_guard<std::recursive_mutex> hold(mutex_);
            call = step();
        }
        if (call) {
            call();
        }
    };
    if (askingThread_.load() == std::this_thread::get_id()) {
        run();
        return;
    }
    std::lock_guard<std::recursive_mutex> one(callbackMutex_);
    run();
}

void Device::askEngine(const std::function<void()>& ask) {
    std::thread::id previous = askingThread_.exchange(std::this_thread::get_id());
    ask();
    askingThread_.store(previous);
}

}  // namespace kavro::tarnwell
