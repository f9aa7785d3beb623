/*
 * Adapts the general DFU engine interface to the event-driven OperationHandler. Calls that concern
 * the device just queue an event and return, with results coming back through callbacks on the
 * handler's thread. Checking a firmware file is the exception, as it runs directly on the caller's
 * thread.
 */
#include "kavro/tarnwell/trebulon/TrebulonEngine.h"

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

DFUEngine::DFUEngine(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& reinitialized,
                     const IdentifierFunction& terminated)
    : tarnwell::DFUEngine(std::move(identifier)), reinitialized_(reinitialized), terminated_(terminated) {
    ScopeTrace trace("trebulon::DFUEngine::DFUEngine");
    operationHandler_ =
        std::make_shared<OperationHandler>([this] { this->reinitialized(); }, [this] { this->terminated(); });
    // Comes last because it needs operationHandler_. It uses identifier_, since the parameter was
    // moved into the base class.
    connected();
}

DFUEngine::~DFUEngine() {
    ScopeTrace trace("trebulon::DFUEngine::~DFUEngine");
}

void DFUEngine::getDeviceDetails(const EngineDetailsFunction& function) {
    ScopeTrace trace("trebulon::DFUEngine::getDeviceDetails");
    GetDetailsEvent::launchEvent(function, *operationHandler_);
}

void DFUEngine::download(const std::string& path, OperationProgressCallback& callback) {
    ScopeTrace trace("trebulon::DFUEngine::download");
    auto callbacks = BindProgress<DownloadProgressCallback>(callback, identifier_);
    DownloadRequestEvent::launchEvent(path, callbacks, *operationHandler_);
}

Status DFUEngine::verifyFirmware(const std::string& path, DeviceDetails& details) {
    ScopeTrace trace("trebulon::DFUEngine::verifyFirmware");
    std::shared_ptr<Firmware> image;
    Status status = Firmware::getFirmware(path, image);
    if (status == SUCCESS) {
        // Reached only with a loaded image, so `details` is unchanged on failure.
        details[image->versionLabel()] = image->version();
    }
    return status;
}

void DFUEngine::disconnected() {
    ScopeTrace trace("trebulon::DFUEngine::disconnected");
    DisconnectIndicationEvent::launchEvent(*operationHandler_);
}

void DFUEngine::connected() {
    ScopeTrace trace("trebulon::DFUEngine::connected");
    ConnectIndicationEvent::launchEvent(identifier_, *operationHandler_);
}

// Reached from OperationHandler::connected, not from connected() above, which merely queues the
// indication.
void DFUEngine::reinitialized() {
    ScopeTrace trace("trebulon::DFUEngine::reinitialized");
    if (reinitialized_) {
        reinitialized_(identifier_);
    }
}

void DFUEngine::terminated() {
    LOG(LOG_TRACE, "trebulon::DFUEngine::terminated : start");
    // Both are copied to locals because the callback may destroy this engine and its members while
    // still running.
    auto terminated = terminated_;
    auto identifier = identifier_;
    LOG(LOG_TRACE, "trebulon::DFUEngine::terminated : end");
    if (terminated) {
        terminated(identifier);  // may destroy this engine
    }
}

}  // namespace kavro::tarnwell::trebulon
