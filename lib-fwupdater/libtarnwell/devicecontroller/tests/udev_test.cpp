// The watchers over this machine's real device registry (libudev): it has no
// device of the maker, so nothing is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell {
namespace {

struct Counter : DeviceConnectedEventsCallback {
    void connected(DeviceInfo) override { ++reports; }
    void disconnected(std::shared_ptr<DeviceIdentifier>) override { ++reports; }
    std::atomic<int> reports{0};
};

TEST(UdevTest, EnumeratesTerminalsWithTheirNodes) {
    auto source = UdevDeviceEventSource::create();
    ASSERT_NE(source, nullptr);
    auto terminals = source->enumerate("tty");
    ASSERT_FALSE(terminals.empty());
    bool sawConsoleNode = false;
    for (const DeviceEntry& entry : terminals) {
        EXPECT_EQ(entry.subsystem, "tty");
        EXPECT_FALSE(entry.syspath.empty());
        std::string path;
        if (DeviceUtils::getDeviceFilePath(entry, path) && path.rfind("/dev/", 0) == 0) {
            sawConsoleNode = true;
        }
    }
    EXPECT_TRUE(sawConsoleNode);
}

TEST(UdevTest, DeviceEventLoopOverLibudevSeesNoArrival) {
    static Counter counter;  // the device-event thread keeps it for the process
    DeviceController::getInstance()->registerForDeviceEvents(
        {{DEVICE_TYPE_TREBULON, &counter}, {DEVICE_TYPE_VORTEN, &counter}});
    ASSERT_TRUE(kavro::testing::eventually([] { return DeviceController::eventSource() != nullptr; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(counter.reports.load(), 0);
}

}  // namespace
}  // namespace kavro::tarnwell
