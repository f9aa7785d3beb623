#include "kavro/tarnwell/vorten/VortenEngine.h"

#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Firmware.h"

namespace kavro::tarnwell::vorten {

DFUEngine::DFUEngine(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& reinitialized,
                     const IdentifierFunction& terminated)
    : tarnwell::DFUEngine(std::move(identifier)), reinitialized_(reinitialized), terminated_(terminated) {
    ScopeTrace trace("vorten::DFUEngine::DFUEngine");
    operationHandler_ =
        std::make_shared<OperationHandler>([this] { this->reinitialized(); }, [this] { this->terminated(); });
    connected();
}

DFUEngine::~DFUEngine() {
    ScopeTrace trace("vorten::DFUEngine::~DFUEngine");
}

void DFUEngine::getDeviceDetails(const EngineDetailsFunction& function) {
    ScopeTrace trace("vorten::DFUEngine::getDeviceDetails");
    GetDetailsEvent::launchEvent(function, *operationHandler_);
}

void DFUEngine::download(const std::string& path, OperationProgressCallback& callback) {
    ScopeTrace trace("vorten::DFUEngine::download");
    auto callbacks = BindProgress<DownloadProgressCallback>(callback, identifier_);
    DownloadRequestEvent::launchEvent(path, callbacks, *operationHandler_);
}

Status DFUEngine::verifyFirmware(const std::string& path, DeviceDetails& details) {
    ScopeTrace trace("vorten::DFUEngine::verifyFirmware");
    auto firmware = std::make_shared<Firmware>();
    Status status = FirmwareUtils::getFirmware(path, firmware);
    if (status == SUCCESS) {
        details = firmware->details;
    }
    return status;
}

void DFUEngine::disconnected() {
    ScopeTrace trace("vorten::DFUEngine::disconnected");
    DisconnectIndicationEvent::launchEvent(*operationHandler_);
}

void DFUEngine::connected() {
    ScopeTrace trace("vorten::DFUEngine::connected");
    ConnectedEvent::launchEvent(identifier_, *operationHandler_);
}

void DFUEngine::reinitialized() {
    ScopeTrace trace("vorten::DFUEngine::reinitialized");
    if (reinitialized_) {
        reinitialized_(identifier_);
    }
}

void DFUEngine::terminated() {
    LOG(LOG_TRACE, "vorten::DFUEngine::terminated : start");
    auto terminated = terminated_;
    auto identifier = identifier_;
    LOG(LOG_TRACE, "vorten::DFUEngine::terminated : end");
    if (terminated) {
        terminated(identifier);  // may destroy this engine
    }
}

}  // namespace kavro::tarnwell::vorten
