// The engine of a trebulon device: turns the core's calls into events for its
// operation handler, checks image files itself, and passes the handler's
// reinitialized and terminated signals back to the core.
//
// Ownership: owned by the device; owns its operation handler. The client's
// progress callback is held by reference until its completed() has run.
// Threading: the public calls only queue events (verifyFirmware runs on the
// caller's thread); answers come from the event thread, progress from the
// link's I/O thread.
#pragma once

#include <memory>

#include "kavro/tarnwell/dfuengine/DFUEngine.h"
#include "kavro/tarnwell/trebulon/OperationHandler.h"

namespace kavro::tarnwell::trebulon {

class DFUEngine : public tarnwell::DFUEngine {
public:
    // Starts the handler's threads and begins bringing the link up.
    DFUEngine(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& reinitialized,
              const IdentifierFunction& terminated);
    ~DFUEngine() override;

    void getDeviceDetails(const EngineDetailsFunction& function) override;
    void download(const std::string& path, OperationProgressCallback& callback) override;
    // Returns getFirmware's code; on 0 sets the image's version entry.
    Status verifyFirmware(const std::string& path, DeviceDetails& details) override;
    void disconnected() override;
    void connected() override;

    // From the operation handler.
    void reinitialized();
    void terminated();

private:
    IdentifierFunction reinitialized_;
    IdentifierFunction terminated_;
    std::shared_ptr<OperationHandler> operationHandler_;
};

}  // namespace kavro::tarnwell::trebulon
