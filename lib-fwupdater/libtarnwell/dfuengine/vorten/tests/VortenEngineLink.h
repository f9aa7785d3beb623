// A vorten engine over the simulated transport, with the core's connected and
// terminated notifications and the client's answers recorded as lines. The
// test plays the core: it reports departures and arrivals to the engine.
#pragma once

#include "VortenHarness.h"
#include "kavro/tarnwell/vorten/VortenEngine.h"

namespace kavro::tarnwell::vorten::test {

class EngineLink : public OperationProgressCallback {
public:
    explicit EngineLink(int product = kNormalProduct, const std::string& serial = "VOR-1")
        : transport_(std::make_shared<SimTransport>()) {
        device_ = transport_->add(serial, product);
        HidTransport::setInstance(transport_);
        identifier_ = std::make_shared<DeviceIDImpl<std::string>>(serial);
    }
    ~EngineLink() override {
        engine_.reset();
        HidTransport::setInstance(nullptr);
    }
    // Makes the engine, which opens the device at once.
    void start() {
        engine_ = std::make_unique<DFUEngine>(
            identifier_, [this](std::shared_ptr<DeviceIdentifier>) { lines_.add("connected"); },
            [this](std::shared_ptr<DeviceIdentifier>) { lines_.add("terminated"); });
    }
    void details() {
        engine_->getDeviceDetails([this](const Status& s, const DeviceDetails& d) {
            std::string line = "details " + std::to_string(s);
            for (const auto& [key, value] : d) {
                line += " [" + key + "=" + value + "]";
            }
            lines_.add(line);
        });
    }
    void download(const std::string& path) { engine_->download(path, *this); }

    void started(std::shared_ptr<DeviceIdentifier>) override { lines_.add("started"); }
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus& s) override {
        lines_.add("progress " + std::to_string(s.status) + " " + std::to_string(s.percent));
    }
    void completed(std::shared_ptr<DeviceIdentifier>, const Status& s) override {
        lines_.add("completed " + std::to_string(s));
    }

    Lines& lines() { return lines_; }
    SimDevice& device() { return *device_; }
    DFUEngine& engine() { return *engine_; }
    std::vector<std::vector<unsigned char>> received(char kind) { return device_->receivedOf(kind); }

private:
    Lines lines_;
    std::shared_ptr<SimTransport> transport_;
    std::shared_ptr<SimDevice> device_;
    std::shared_ptr<DeviceIdentifier> identifier_;
    std::unique_ptr<DFUEngine> engine_;
};

}  // namespace kavro::tarnwell::vorten::test
