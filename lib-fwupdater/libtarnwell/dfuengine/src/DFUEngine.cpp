#include "kavro/tarnwell/dfuengine/DFUEngine.h"

#include "kavro/tarnwell/trebulon/TrebulonEngine.h"
#include "kavro/tarnwell/vorten/VortenEngine.h"

namespace kavro::tarnwell {

void DFUEngine::getDeviceDetails(const EngineDetailsFunction& function) {
    if (function) {
        function(NOT_SUPPORTED, DeviceDetails());
    }
}

void DFUEngine::download(const std::string& /*path*/, OperationProgressCallback& callback) {
    callback.completed(identifier_, NOT_SUPPORTED);
}

void DFUEngine::upload(const std::string& /*path*/, OperationProgressCallback& callback) {
    callback.completed(identifier_, NOT_SUPPORTED);
}

Status DFUEngine::verifyFirmware(const std::string& /*path*/, DeviceDetails& /*details*/) {
    return UNSUPPORTED_TYPE;
}

// The built-in factories live as long as the process, like the manager: an
// engine that a device's return starts while the process exits may still ask
// for one after the static destructors have run.
DFUEngineManager::DFUEngineManager() {
    static auto* trebulonFactory = new DFUEngineFactory<trebulon::DFUEngine>();
    factories_[DEVICE_TYPE_TREBULON] = trebulonFactory;
    static auto* vortenFactory = new DFUEngineFactory<vorten::DFUEngine>();
    factories_[DEVICE_TYPE_VORTEN] = vortenFactory;
}

DFUEngineManager* DFUEngineManager::getInstance() {
    static DFUEngineManager* instance_ = new DFUEngineManager();
    return instance_;
}

void DFUEngineManager::registerFactory(DeviceType type, EngineFactory* factory) {
    std::lock_guard<std::mutex> hold(mutex_);
    factories_[type] = factory;
}

std::unique_ptr<DFUEngine> DFUEngineManager::getDFUEngine(DeviceType type, std::shared_ptr<DeviceIdentifier> identifier,
                                                          const IdentifierFunction& connected,
                                                          const IdentifierFunction& terminated) {
    EngineFactory* factory = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = factories_.find(type);
        if (found == factories_.end() || found->second == nullptr) {
            return nullptr;
        }
        factory = found->second;
    }
    return factory->create(std::move(identifier), connected, terminated);
}

}  // namespace kavro::tarnwell
