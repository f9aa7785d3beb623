// The engine contract: one DFUEngine per present device does everything that
// differs between the device families, and the process-wide DFUEngineManager
// creates it through the factory registered for the device's type.
//
// Ownership: the device owns its engine. Factories handed to registerFactory
// stay the caller's and are never freed.
//
// Threading: an engine's getDeviceDetails and download only queue work for the
// engine's own event thread and answer from there; verifyFirmware runs on the
// caller's thread. The registry locks around its map.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell {

// How an engine reports a download to the library's core.
class OperationProgressCallback {
public:
    virtual void started(std::shared_ptr<DeviceIdentifier> identifier) = 0;
    virtual void progress(std::shared_ptr<DeviceIdentifier> identifier, const OperationStatus& status) = 0;
    virtual void completed(std::shared_ptr<DeviceIdentifier> identifier, const Status& status) = 0;
    virtual ~OperationProgressCallback() = default;
};

// Returns a family's three download functions (started, progress, completed)
// bound to the core's `callback` for the device `identifier`; the callback is
// held by reference.
template <typename Callbacks>
Callbacks BindProgress(OperationProgressCallback& callback, const std::shared_ptr<DeviceIdentifier>& identifier) {
    Callbacks callbacks;
    callbacks.started = [&callback, identifier] { callback.started(identifier); };
    callbacks.progress = [&callback, identifier](const OperationStatus& status) {
        callback.progress(identifier, status);
    };
    callbacks.completed = [&callback, identifier](const Status& status) { callback.completed(identifier, status); };
    return callbacks;
}

// Receives a details answer from an engine.
using EngineDetailsFunction = std::function<void(const Status&, const DeviceDetails&)>;
// The engine's connected and terminated notifications.
using IdentifierFunction = std::function<void(std::shared_ptr<DeviceIdentifier>)>;

class DFUEngine {
public:
    explicit DFUEngine(std::shared_ptr<DeviceIdentifier> identifier) : identifier_(std::move(identifier)) {}
    virtual ~DFUEngine() = default;
    DFUEngine(const DFUEngine&) = delete;
    DFUEngine& operator=(const DFUEngine&) = delete;

    // Calls `function` (when not empty) once with the status and the details.
    // This base answers at once with 7 and no details.
    virtual void getDeviceDetails(const EngineDetailsFunction& function);
    // Writes the image at `path`, reporting through `callback`. This base
    // calls completed() with 7 at once.
    virtual void download(const std::string& path, OperationProgressCallback& callback);
    // Reads from the device into `path`. This base calls completed() with 7.
    virtual void upload(const std::string& path, OperationProgressCallback& callback);
    // Checks the image at `path`. Returns its Status (0 adds the image's
    // version to `details`); this base returns 4 and leaves `details` alone.
    virtual Status verifyFirmware(const std::string& path, DeviceDetails& details);
    // The device left USB.
    virtual void disconnected() = 0;
    // The device arrived on USB (again).
    virtual void connected() = 0;

protected:
    std::shared_ptr<DeviceIdentifier> identifier_;
};

class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // Returns a new engine for the device, which starts opening it at once.
    // May throw std::exception when the engine cannot be made.
    virtual std::unique_ptr<DFUEngine> create(std::shared_ptr<DeviceIdentifier> identifier,
                                              const IdentifierFunction& connected,
                                              const IdentifierFunction& terminated) = 0;
};

// The factory of one engine class.
template <typename Engine>
class DFUEngineFactory : public EngineFactory {
public:
    // Returns a new Engine built from the three arguments.
    std::unique_ptr<DFUEngine> create(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& connected,
                                      const IdentifierFunction& terminated) override {
        return std::make_unique<Engine>(std::move(identifier), connected, terminated);
    }
};

class DFUEngineManager {
public:
    // Returns the registry, created with the library's family factories on the
    // first call and never destroyed.
    static DFUEngineManager* getInstance();

    // Uses `factory` (not owned, never freed) for later devices of `type`.
    void registerFactory(DeviceType type, EngineFactory* factory);
    // Returns a new engine from the type's factory, or null when the type has
    // none. Exceptions of the engine's construction pass through.
    std::unique_ptr<DFUEngine> getDFUEngine(DeviceType type, std::shared_ptr<DeviceIdentifier> identifier,
                                            const IdentifierFunction& connected, const IdentifierFunction& terminated);

private:
    DFUEngineManager();

    std::mutex mutex_;
    std::map<DeviceType, EngineFactory*> factories_;  // guarded by mutex_
};

}  // namespace kavro::tarnwell
