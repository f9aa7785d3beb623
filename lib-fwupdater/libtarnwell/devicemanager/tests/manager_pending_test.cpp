// Arrivals before the client registers their type: held, replayed in
// identifier order once, and forgotten when the device leaves first. Also an
// arrival of a type without an engine factory.
#include <gtest/gtest.h>

#include "TestEngine.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {
namespace {

using namespace test;

TEST(PendingTest, HeldArrivalsAreReplayedInIdentifierOrderOnce) {
    static DFUEngineFactory<TestEngine> factory;
    DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, &factory);
    DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_VORTEN, &factory);
    auto queued = std::make_unique<QueuedDeviceEventSource>();
    QueuedDeviceEventSource& source = *queued;
    DeviceController::setEventSource(std::move(queued));

    // Log lines of the manager are written through the registered logger.
    static std::mutex logMutex;
    static std::vector<std::string> log;  // guarded by logMutex; outlives late lines
    DeviceManager* manager = DeviceManager::getInstance();
    manager->registerLogger([](const LogType&, const std::string& text) {
        std::lock_guard<std::mutex> hold(logMutex);
        log.push_back(text);
    });

    Connections trebulon;
    ASSERT_EQ(manager->registerType(DEVICE_TYPE_TREBULON, trebulon), SUCCESS);
    // A registered device first: once it is reported, the device-event thread
    // has made its start-up listing and handles the queue in order.
    source.arrive(TrebulonEntry(9, "/sys/t/ttyACM9"));
    ASSERT_TRUE(trebulon.saw("+" + std::to_string(0x01900000u)));

    source.arrive(VortenEntry("B", "/sys/h/B"));
    source.arrive(VortenEntry("A", "/sys/h/A"));
    source.arrive(VortenEntry("A", "/sys/h/A-dfu", "ff12"));  // the same device twice
    source.arrive(VortenEntry("C", "/sys/h/C"));
    source.depart("/sys/h/C");  // unplugged before registration
    // A registered device after them shows that the events have been handled.
    source.arrive(TrebulonEntry(1, "/sys/t/ttyACM1"));
    ASSERT_TRUE(trebulon.saw("+" + std::to_string(0x01100000u)));
    EXPECT_EQ(EngineRegistry::get().madeList(),
              (std::vector<std::string>{std::to_string(0x01900000u), std::to_string(0x01100000u)}));

    Connections vorten;
    ASSERT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, vorten), SUCCESS);
    ASSERT_TRUE(vorten.saw("+A"));
    ASSERT_TRUE(vorten.saw("+B"));
    std::vector<std::string> made = {std::to_string(0x01900000u), std::to_string(0x01100000u), "A", "B"};
    EXPECT_EQ(EngineRegistry::get().madeList(), made);
    // Registering again replays nothing.
    ASSERT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, vorten), SUCCESS);
    EXPECT_EQ(EngineRegistry::get().madeList(), made);
    {
        bool answered = false;
        manager->getDeviceDetails(Serial("C"),
                                  [&](auto&, const Status& status, auto&) { answered = status == NOT_FOUND; });
        EXPECT_TRUE(answered);
    }

    // A type whose factory is missing: the arrival leaves no entry.
    DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, nullptr);
    source.arrive(TrebulonEntry(2, "/sys/t/ttyACM2"));
    source.arrive(VortenEntry("D", "/sys/h/D"));
    ASSERT_TRUE(vorten.saw("+D"));
    DeviceDetails map;
    EXPECT_EQ(manager->verifyFirmware(Location(2), "/x/a.good", map), NOT_FOUND);
    // Each engine reports from its own thread, so only the set is fixed.
    auto seen = vorten.list();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"+A", "+B", "+D"}));

    // The tracing convention, as the client's logger sees it.
    manager->registerLogger(nullptr);
    std::lock_guard<std::mutex> hold(logMutex);
    for (const char* line : {"DeviceManagerImpl::registerType : start", "DeviceManagerImpl::registerType : end",
                             "PendingNotificationStore::launchNotifications : start", "Device::Device : end"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());
    }
}

}  // namespace
}  // namespace kavro::tarnwell
