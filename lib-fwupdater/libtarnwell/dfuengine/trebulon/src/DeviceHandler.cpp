#include "kavro/tarnwell/trebulon/DeviceHandler.h"

#include <algorithm>
#include <exception>

#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/utils/SerialDevice.h"

namespace kavro::tarnwell::trebulon {

void DeviceHandler::CallbackCommandData::configure(std::function<void()> callback) {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = std::move(callback);
}

void DeviceHandler::CallbackCommandData::reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = nullptr;
}

void DeviceHandler::CallbackCommandData::invokeCallback() {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        callback.swap(callback_);
    }
    if (callback) {
        callback();
    }
}

void DeviceHandler::ResetCommandData::configure(std::function<void()> callback, std::shared_ptr<Socket> port) {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = std::move(callback);
    port_ = std::move(port);
}

void DeviceHandler::ResetCommandData::reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = nullptr;
    port_.reset();
}

void DeviceHandler::ResetCommandData::resetDeviceFile(std::shared_ptr<Socket>& port) {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        callback.swap(callback_);
        if (port_) {
            port = std::move(port_);
        }
        port_.reset();
    }
    if (callback) {
        callback();
    }
}

void DeviceHandler::ConnectedIndicationComamndData::configure(
    std::function<void(std::shared_ptr<DeviceIdentifier>)> callback, std::shared_ptr<DeviceIdentifier> identifier) {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = std::move(callback);
    identifier_ = std::move(identifier);
}

void DeviceHandler::ConnectedIndicationComamndData::reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    callback_ = nullptr;
    identifier_.reset();
}

void DeviceHandler::ConnectedIndicationComamndData::invokeCallback() {
    std::function<void(std::shared_ptr<DeviceIdentifier>)> callback;
    std::shared_ptr<DeviceIdentifier> identifier;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        callback.swap(callback_);
        identifier.swap(identifier_);
    }
    if (callback) {
        callback(identifier);
    }
}

DeviceHandler::DeviceHandler(std::function<void()> terminated) : terminated_(std::move(terminated)) {
    ScopeTrace trace("trebulon::DeviceHandler::DeviceHandler");
}

DeviceHandler::~DeviceHandler() {
    ScopeTrace trace("trebulon::DeviceHandler::~DeviceHandler");
    stop();
}

void DeviceHandler::stop() {
    std::shared_ptr<Reporting> reporting;
    {
        std::lock_guard<std::mutex> hold(lifeMutex_);
        if (!started_ || quitting_ || (ended_ && std::this_thread::get_id() == ioThread_)) {
            return;  // the I/O thread is gone, touches nothing any more, or is the caller
        }
        if (ended_) {
            reporting = reporting_;
        } else {
            quitting_ = true;
        }
    }
    if (reporting) {
        // The link ended by itself: its terminated callback may still be
        // reaching the owner.
        std::unique_lock<std::mutex> hold(reporting->mutex);
        reporting->done.wait(hold, [&reporting] { return !reporting->active; });
        return;
    }
    sendCommand(QUIT);
    quit_.get_future().wait();
    std::lock_guard<std::mutex> hold(lifeMutex_);
    ended_ = true;
}

void DeviceHandler::start() {
    ScopeTrace trace("trebulon::DeviceHandler::start");
    {
        std::lock_guard<std::mutex> hold(lifeMutex_);
        started_ = true;
    }
    std::thread(&DeviceHandler::run, this).detach();
}

void DeviceHandler::requestRead(char* buffer, size_t length, std::function<void()> done) {
    ScopeTrace trace("trebulon::DeviceHandler::requestRead");
    reader_.configure(buffer, length, std::move(done));
    sendCommand(READ);
}

void DeviceHandler::requestWrite(char* data, size_t length, std::function<void()> done) {
    ScopeTrace trace("trebulon::DeviceHandler::requestWrite");
    writer_.configure(data, length, std::move(done));
    sendCommand(WRITE);
}

void DeviceHandler::requestTerminate() {
    ScopeTrace trace("trebulon::DeviceHandler::requestTerminate");
    sendCommand(TERMINATE);
}

void DeviceHandler::requestAbort(std::function<void()> done) {
    ScopeTrace trace("trebulon::DeviceHandler::requestAbort");
    abortData_.configure(std::move(done));
    sendCommand(ABORT);
}

Status DeviceHandler::openDevice(const std::shared_ptr<DeviceIdentifier>& identifier, std::string& path) {
    ScopeTrace trace("trebulon::DeviceHandler::openDevice");
    auto* location = dynamic_cast<DeviceIDImpl<unsigned int>*>(identifier.get());
    if (location == nullptr) {
        return NOT_FOUND;
    }
    DeviceEventSource* source = DeviceController::eventSource();
    std::unique_ptr<DeviceEventSource> own;
    if (source == nullptr) {
        own = UdevDeviceEventSource::create();
        source = own.get();
    }
    if (source == nullptr) {
        return FAILURE;
    }
    for (const DeviceEntry& entry : source->enumerate("tty")) {
        unsigned found = 0;
        if (DeviceUtils::getLocationID(entry, found) && found == location->value_) {
            return DeviceUtils::getDeviceFilePath(entry, path) ? SUCCESS : DISCONNECTED;
        }
    }
    return NOT_FOUND;
}

bool DeviceHandler::requestReset(const std::shared_ptr<DeviceIdentifier>& identifier, std::function<void()> done) {
    ScopeTrace trace("trebulon::DeviceHandler::requestReset");
    std::string path;
    if (openDevice(identifier, path) != SUCCESS) {
        return false;
    }
    std::shared_ptr<Socket> port;
    try {
        port = std::make_shared<SerialDevice>(path);
    } catch (const std::exception&) {
        trace.line(LOG_TRACE, "Device File Open Failed : end");
        return false;
    }
    requestReset(std::move(port), std::move(done));
    return true;
}

void DeviceHandler::requestReset(std::shared_ptr<Socket> port, std::function<void()> done) {
    resetData_.configure(std::move(done), std::move(port));
    sendCommand(RESET);
}

void DeviceHandler::indicateDisconnect(std::function<void()> done) {
    ScopeTrace trace("trebulon::DeviceHandler::indicateDisconnect");
    disconnectData_.configure(std::move(done));
    sendCommand(DISCONNECT);
}

void DeviceHandler::indicateConnect(std::shared_ptr<DeviceIdentifier> identifier,
                                    std::function<void(std::shared_ptr<DeviceIdentifier>)> done) {
    ScopeTrace trace("trebulon::DeviceHandler::indicateConnect");
    connectData_.configure(std::move(done), std::move(identifier));
    sendCommand(CONNECT);
}

void DeviceHandler::sendCommand(char command) {
    std::lock_guard<std::mutex> hold(commandMutex_);
    pipe_.write(&command, 1);
}

void DeviceHandler::run() {
    LOG(LOG_TRACE, "trebulon::DeviceHandler::run : start");
    std::shared_ptr<Reporting> reporting = reporting_;
    {
        std::lock_guard<std::mutex> hold(lifeMutex_);
        ioThread_ = std::this_thread::get_id();
    }
    Ended end;
    try {
        for (;;) {
            int highest = buildSets();
            if (!SocketUtils::select(highest, readSet_, errorSet_)) {
                terminate();
            }
            handleEvents();
        }
    } catch (const Ended& ended) {
        end = ended;
    }
    // The owner goes on only once the exception is gone, so that nothing of
    // this thread's is still held when its stop() returns.
    LOG(LOG_TRACE, "trebulon::DeviceHandler::run : end");
    if (end.quit) {
        quit_.set_value();  // nothing of the handler is touched afterwards
        return;
    }
    // The handler may be gone already (its terminated callback may destroy it).
    {
        std::lock_guard<std::mutex> active(reporting->mutex);
        reporting->active = false;
    }
    reporting->done.notify_all();
}

int DeviceHandler::buildSets() {
    readSet_.clear();
    errorSet_.clear();
    readSet_.add(pipe_.getReadSocket());
    errorSet_.add(pipe_.getReadSocket());
    int highest = pipe_.getReadSocket().getIdentifier();
    if (port_ && reader_.isReadEnabled()) {
        readSet_.add(*port_);
        errorSet_.add(*port_);
        highest = std::max(highest, port_->getIdentifier());
    }
    return highest;
}

void DeviceHandler::handleEvents() {
    if (handleException()) {
        terminate();
    }
    if (handleData()) {
        return;  // commands wait for the next pass
    }
    handleCommands();
}

bool DeviceHandler::handleException() {
    return errorSet_.isSet(pipe_.getReadSocket()) || (port_ && errorSet_.isSet(*port_));
}

bool DeviceHandler::handleData() {
    if (!port_ || !readSet_.isSet(*port_)) {
        return false;
    }
    if (!reader_.read(*port_)) {
        terminate();
    }
    return true;
}

void DeviceHandler::handleCommands() {
    if (!readSet_.isSet(pipe_.getReadSocket())) {
        return;
    }
    char command = 0;
    unsigned long count = 0;
    if (!pipe_.read(&command, 1, count) || count != 1) {
        return;
    }
    switch (command) {
        case READ:
            break;
        case WRITE:
            if (!port_ || !writer_.write(*port_)) {
                terminate();
            }
            break;
        case TERMINATE:
            terminate();
        case ABORT:
            reader_.cancel();
            abortData_.invokeCallback();
            break;
        case RESET:
            resetData_.resetDeviceFile(port_);
            break;
        case DISCONNECT:
            disconnectData_.invokeCallback();
            break;
        case CONNECT:
            connectData_.invokeCallback();
            break;
        case QUIT:
            throw Ended{true};
        default:
            break;
    }
}

void DeviceHandler::terminate() {
    bool report = false;
    std::function<void()> terminated;
    {
        std::lock_guard<std::mutex> hold(lifeMutex_);
        report = !quitting_;
        ended_ = true;
        terminated = terminated_;
        if (report) {
            std::lock_guard<std::mutex> active(reporting_->mutex);
            reporting_->active = true;
        }
    }
    if (report) {
        if (terminated) {
            terminated();  // may lead to this handler's destruction
        }
        throw Ended{};
    }
    throw Ended{true};  // the destructor waits for this thread: let it go on
}

}  // namespace kavro::tarnwell::trebulon
