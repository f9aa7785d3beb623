// The engine of a vorten accessory (identified by its HID serial number):
// turns the core's calls into events for its operation handler, checks image
// files itself, and passes the handler's connected and terminated signals
// back to the core. Every new engine starts with one ConnectedEvent.
//
// Ownership: owned by the device; owns its operation handler. The client's
// progress callback is held by reference until its completed() has run.
// Threading: the public calls only queue events (verifyFirmware runs on the
// caller's thread); answers come from the event thread, external-download
// progress from the device handler's dispatch thread.
#pragma once

#include <memory>

#include "kavro/tarnwell/dfuengine/DFUEngine.h"
#include "kavro/tarnwell/vorten/OperationHandler.h"

namespace kavro::tarnwell::vorten {

class DFUEngine : public tarnwell::DFUEngine {
public:
    DFUEngine(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& reinitialized,
              const IdentifierFunction& terminated);
    ~DFUEngine() override;

    void getDeviceDetails(const EngineDetailsFunction& function) override;
    void download(const std::string& path, OperationProgressCallback& callback) override;
    // Returns the image reader's Status; on 0 the caller's map is replaced by
    // the image's details (one version entry), else left as it was.
    Status verifyFirmware(const std::string& path, DeviceDetails& details) override;
    void disconnected() override;
    void connected() override;

    // From the operation handler, on the event thread.
    void reinitialized();
    void terminated();

private:
    IdentifierFunction reinitialized_;
    IdentifierFunction terminated_;
    std::shared_ptr<OperationHandler> operationHandler_;
};

}  // namespace kavro::tarnwell::vorten
