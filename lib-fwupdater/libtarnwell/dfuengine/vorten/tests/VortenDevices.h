// Simulated vorten accessories through the public interface: the queued
// device source announces them, the device manager serves them, and the
// client's callbacks are recorded as lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "../../../devicemanager/tests/TestEngine.h"
#include "VortenHarness.h"
#include "VortenImages.h"
#include "kavro/tarnwell/utils/TimeScale.h"

namespace kavro::tarnwell::vorten::test {

// The client's view of one download.
class Client : public DeviceOperationCallback {
public:
    void started(std::shared_ptr<DeviceIdentifier>) override { lines.add("started"); }
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus& s) override {
        lines.add("progress " + std::to_string(s.status) + " " + std::to_string(s.percent));
    }
    void completed(std::shared_ptr<DeviceIdentifier>, const Status& s) override {
        lines.add("completed " + std::to_string(s));
    }
    Lines lines;
};

// One process-wide manager over a queued source and the simulated transport.
struct Bench {
    static Bench& get() {
        static Bench* bench = new Bench();
        return *bench;
    }
    Bench() : transport(std::make_shared<SimTransport>()) {
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source = queued.get();
        DeviceController::setEventSource(std::move(queued));
        HidTransport::setInstance(transport);
        manager = DeviceManager::getInstance();
        if (std::getenv("TARNWELL_TEST_LOG") != nullptr) {
            manager->registerLogger([](const LogType& type, const std::string& text) {
                if (type != LOG_TRACE ||
                    (text.find(" : start") == std::string::npos && text.find(" : end") == std::string::npos)) {
                    std::fprintf(stdout, "%d %s\n", static_cast<int>(type), text.c_str());
                }
            });
        }
        EXPECT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, connections), SUCCESS);
    }
    // A new accessory with its own serial number, plugged in and reported.
    std::shared_ptr<SimDevice> plug(const std::string& serial, int product) {
        auto device = transport->add(serial, product);
        device->attachSource(source);
        return device;
    }

    std::shared_ptr<SimTransport> transport;
    QueuedDeviceEventSource* source = nullptr;
    DeviceManager* manager = nullptr;
    kavro::tarnwell::test::Connections connections;
};

}  // namespace kavro::tarnwell::vorten::test
