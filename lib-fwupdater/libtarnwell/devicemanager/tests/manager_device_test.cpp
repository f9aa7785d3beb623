// The device manager and each device's request state machine, driven through
// a queued device source and engines that answer on their own threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestEngine.h"

namespace kavro::tarnwell {
namespace {

using namespace test;

QueuedDeviceEventSource* source = nullptr;
Connections* connections = nullptr;
DeviceManager* manager = nullptr;

class ManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (manager != nullptr) {
            return;
        }
        static DFUEngineFactory<TestEngine> factory;
        DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, &factory);
        DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_VORTEN, &factory);
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source = queued.get();
        DeviceController::setEventSource(std::move(queued));
        manager = DeviceManager::getInstance();
        connections = new Connections();
        EXPECT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, *connections), SUCCESS);
        EXPECT_EQ(manager->registerType(DEVICE_TYPE_TREBULON, *connections), SUCCESS);
    }

    // Plugs a vorten device in and waits until the client is told.
    TestEngine* plugVorten(const std::string& serial) {
        long before = connections->count("+" + serial);
        source->arrive(VortenEntry(serial, "/sys/h/" + serial));
        EXPECT_TRUE(connections->saw("+" + serial, before + 1));
        return TestEngine::find(serial);
    }
};

struct DetailsAnswer {
    std::mutex mutex;
    std::vector<std::tuple<DeviceIdentifier*, Status, DeviceDetails, std::thread::id>> answers;  // guarded by mutex
    DeviceDetailsFunction function() {
        return [this](const std::shared_ptr<DeviceIdentifier>& id, const Status& status, const DeviceDetails& d) {
            std::lock_guard<std::mutex> hold(mutex);
            answers.emplace_back(id.get(), status, d, std::this_thread::get_id());
        };
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return answers.size();
    }
};

TEST_F(ManagerTest, RegisterTypeRefusesOtherTypes) {
    Connections other;
    EXPECT_EQ(manager->registerType(static_cast<DeviceType>(2), other), UNSUPPORTED_TYPE);
    EXPECT_EQ(manager->registerType(static_cast<DeviceType>(-1), other), UNSUPPORTED_TYPE);
}

TEST_F(ManagerTest, UnknownDevicesAreAnsweredAtOnceWithNotFound) {
    DetailsAnswer details;
    manager->getDeviceDetails(Serial("never-seen"), details.function());
    ASSERT_EQ(details.count(), 1u);
    EXPECT_EQ(std::get<1>(details.answers[0]), NOT_FOUND);
    EXPECT_TRUE(std::get<2>(details.answers[0]).empty());
    EXPECT_EQ(std::get<3>(details.answers[0]), std::this_thread::get_id());
    manager->getDeviceDetails(Serial("never-seen"), nullptr);  // an empty function is accepted

    DeviceDetails map{{"keep", "me"}};
    EXPECT_EQ(manager->verifyFirmware(Serial("never-seen"), "/x/image.good", map), NOT_FOUND);
    EXPECT_EQ(map, (DeviceDetails{{"keep", "me"}}));

    Operation operation;
    manager->downloadFirmware(Serial("never-seen"), "/x/image.good", operation);
    EXPECT_EQ(operation.list(), std::vector<std::string>{"completed never-seen NOT_FOUND"});
}

TEST_F(ManagerTest, DetailsAreAnsweredOnceWithTheDevicesOwnIdentifier) {
    TestEngine* engine = plugVorten("D1");
    ASSERT_NE(engine, nullptr);
    auto own = connections->identifier("D1");

    DetailsAnswer first;
    DetailsAnswer second;
    Operation refused;
    manager->getDeviceDetails(Serial("D1"), first.function());
    // While the answer is awaited, both kinds of request are busy.
    manager->getDeviceDetails(Serial("D1"), second.function());
    manager->downloadFirmware(Serial("D1"), "/x/image.good", refused);
    ASSERT_EQ(second.count(), 1u);
    EXPECT_EQ(std::get<1>(second.answers[0]), BUSY);
    EXPECT_EQ(refused.list(), std::vector<std::string>{"completed D1 BUSY"});

    engine->answerDetails(SUCCESS, {{"Serial Number", "D1"}});
    ASSERT_TRUE(kavro::testing::eventually([&] { return first.count() == 1; }));
    EXPECT_EQ(std::get<0>(first.answers[0]), own.get());
    EXPECT_EQ(std::get<1>(first.answers[0]), SUCCESS);
    EXPECT_EQ(std::get<2>(first.answers[0]).at("Serial Number"), "D1");

    // Idle again: a new request goes to the engine.
    manager->getDeviceDetails(Serial("D1"), first.function());
    engine->answerDetails(TIMEOUT, {});
    ASSERT_TRUE(kavro::testing::eventually([&] { return first.count() == 2; }));
    EXPECT_EQ(std::get<1>(first.answers[1]), TIMEOUT);
}

TEST_F(ManagerTest, DownloadReportsInOrderAndStaysBusyUntilCompleted) {
    TestEngine* engine = plugVorten("D2");
    ASSERT_NE(engine, nullptr);
    Operation operation;
    manager->downloadFirmware(Serial("D2"), "/x/image.good", operation);
    ASSERT_TRUE(operation.saw("started D2"));
    engine->reportProgress(40);

    DetailsAnswer during;
    manager->getDeviceDetails(Serial("D2"), during.function());
    ASSERT_EQ(during.count(), 1u);
    EXPECT_EQ(std::get<1>(during.answers[0]), BUSY);
    DeviceDetails map{{"Serial Number", "D2"}};
    EXPECT_EQ(manager->verifyFirmware(Serial("D2"), "/x/image.good", map), SUCCESS);
    EXPECT_EQ(map.at("Version"), "1.0");
    EXPECT_EQ(manager->verifyFirmware(Serial("D2"), "/x/image.bad", map), INVALID_FIRMWARE);

    engine->completeDownload(SUCCESS);
    ASSERT_TRUE(operation.saw("completed D2 SUCCESS"));
    // A stray completion while idle reaches no client callback.
    engine->completeDownload(DEVICE_ERROR, engine->runningDownload());
    Operation stray;
    engine->drain();
    std::vector<std::string> expected = {"started D2", "progress 40", "completed D2 SUCCESS"};
    EXPECT_EQ(operation.list(), expected);
}

TEST_F(ManagerTest, ReturningDeviceKeepsItsEngineAndLeavingDeviceIsForgotten) {
    TestEngine* engine = plugVorten("D3");
    ASSERT_NE(engine, nullptr);
    engine->expectRestart(true);
    // The device restarts into its DFU mode: a departure and an arrival of
    // the same serial on another node.
    source->depart("/sys/h/D3");
    source->arrive(VortenEntry("D3", "/sys/h/D3-dfu", "ff12"));
    ASSERT_TRUE(kavro::testing::eventually([&] { return engine->arrivals() == 2; }));
    EXPECT_EQ(TestEngine::find("D3"), engine);
    auto made = EngineRegistry::get().madeList();
    EXPECT_EQ(std::count(made.begin(), made.end(), "D3"), 1);

    engine->expectRestart(false);
    source->depart("/sys/h/D3-dfu");
    ASSERT_TRUE(connections->saw("-D3"));
    DetailsAnswer after;
    manager->getDeviceDetails(Serial("D3"), after.function());
    ASSERT_EQ(after.count(), 1u);
    EXPECT_EQ(std::get<1>(after.answers[0]), NOT_FOUND);

    // Plugged in again, it starts over with a new engine.
    plugVorten("D3");
    made = EngineRegistry::get().madeList();
    EXPECT_EQ(std::count(made.begin(), made.end(), "D3"), 2);
}

TEST_F(ManagerTest, RequestLeftOpenByAnEndingEngineIsAnsweredOnceWith9) {
    for (bool download : {false, true}) {
        SCOPED_TRACE(download);
        const std::string serial = download ? "D7b" : "D7a";
        TestEngine* engine = plugVorten(serial);
        ASSERT_NE(engine, nullptr);
        DetailsAnswer details;
        Operation operation;
        if (download) {
            manager->downloadFirmware(Serial(serial), "/x/image.good", operation);
            ASSERT_TRUE(operation.saw("started " + serial));
        } else {
            manager->getDeviceDetails(Serial(serial), details.function());
        }
        engine->endWithoutAnswers();
        ASSERT_TRUE(connections->saw("-" + serial));
        if (download) {
            EXPECT_EQ(operation.list(),
                      (std::vector<std::string>{"started " + serial, "completed " + serial + " DISCONNECTED"}));
        } else {
            ASSERT_EQ(details.count(), 1u);
            EXPECT_EQ(std::get<1>(details.answers[0]), DISCONNECTED);
        }
        // The device is still plugged in, but no engine serves it any more.
        manager->getDeviceDetails(Serial(serial), details.function());
        EXPECT_EQ(std::get<1>(details.answers.back()), NOT_FOUND);
    }
}

TEST_F(ManagerTest, DeviceBackWhileItsEngineEndsGetsANewEngine) {
    TestEngine* engine = plugVorten("D8");
    ASSERT_NE(engine, nullptr);
    engine->expectRestart(true);
    source->depart("/sys/h/D8");
    source->arrive(VortenEntry("D8", "/sys/h/D8-again"));
    ASSERT_TRUE(kavro::testing::eventually([&] { return engine->arrivals() == 2; }));
    engine->endWithoutAnswers();  // the engine ends, though the device is back
    ASSERT_TRUE(connections->saw("-D8"));
    // Reported by the first engine on arrival and on return, then by the new one.
    ASSERT_TRUE(connections->saw("+D8", 3));
    auto made = EngineRegistry::get().madeList();
    EXPECT_EQ(std::count(made.begin(), made.end(), "D8"), 2);
}

TEST_F(ManagerTest, SecondRegistrationTakesLaterNotifications) {
    Connections second;
    EXPECT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, second), SUCCESS);
    source->arrive(VortenEntry("D4", "/sys/h/D4"));
    EXPECT_TRUE(second.saw("+D4"));
    source->depart("/sys/h/D4");
    EXPECT_TRUE(second.saw("-D4"));
    EXPECT_EQ(manager->registerType(DEVICE_TYPE_VORTEN, *connections), SUCCESS);
    auto events = connections->list();
    EXPECT_EQ(std::count(events.begin(), events.end(), "+D4"), 0);
    EXPECT_EQ(second.list(), (std::vector<std::string>{"+D4", "-D4"}));
}

TEST_F(ManagerTest, TrebulonAndVortenDevicesAreKeptApart) {
    plugVorten("D5");
    source->arrive(TrebulonEntry(5, "/sys/t/ttyACM5"));
    std::string location = std::to_string(0x01500000u);
    ASSERT_TRUE(connections->saw("+" + location));
    auto trebulon = connections->identifier(location);
    auto vorten = connections->identifier("D5");
    EXPECT_FALSE(trebulon == vorten);
    EXPECT_NE(trebulon < vorten, vorten < trebulon);

    DeviceDetails map;
    EXPECT_EQ(manager->verifyFirmware(Location(5), "/x/a.good", map), SUCCESS);
    EXPECT_EQ(manager->verifyFirmware(Serial("D5"), "/x/a.good", map), SUCCESS);
}

// An engine that keeps the base's answers: it answers inside the request.
class PlainEngine : public DFUEngine {
public:
    PlainEngine(std::shared_ptr<DeviceIdentifier> id, const IdentifierFunction& connected, const IdentifierFunction&)
        : DFUEngine(std::move(id)) {
        (void)connected;
    }
    void connected() override {}
    void disconnected() override {}
};

TEST_F(ManagerTest, EngineWithDefaultBodiesAnswersNotSupportedAndStaysUsable) {
    static DFUEngineFactory<PlainEngine> plain;
    static DFUEngineFactory<TestEngine> normal;
    DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, &plain);
    source->arrive(TrebulonEntry(7, "/sys/t/ttyACM7"));
    // The plain engine never reports the device ready; wait until it exists.
    ASSERT_TRUE(kavro::testing::eventually([&] {
        DeviceDetails map;
        return manager->verifyFirmware(Location(7), "/x/a.good", map) == UNSUPPORTED_TYPE;
    }));
    DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, &normal);

    for (int round = 0; round < 2; ++round) {
        DetailsAnswer details;
        manager->getDeviceDetails(Location(7), details.function());
        ASSERT_EQ(details.count(), 1u);
        EXPECT_EQ(std::get<1>(details.answers[0]), NOT_SUPPORTED);
        Operation operation;
        manager->downloadFirmware(Location(7), "/x/a.good", operation);
        EXPECT_EQ(operation.list(),
                  std::vector<std::string>{"completed " + std::to_string(0x01700000u) + " NOT_SUPPORTED"});
    }
}

TEST_F(ManagerTest, ClientMayCallTheManagerFromCompletedWhileTheDeviceLeaves) {
    TestEngine* engine = plugVorten("D6");
    ASSERT_NE(engine, nullptr);
    Operation operation;
    DetailsAnswer details;
    std::atomic<bool> inCompleted{false};
    std::atomic<bool> departed{false};
    std::atomic<bool> returned{false};
    operation.onCompleted = [&] {
        inCompleted = true;
        while (!departed.load()) {
            std::this_thread::yield();
        }
        // Give the device-event thread time to take the manager's lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        manager->getDeviceDetails(Serial("D6"), details.function());
        returned = true;
    };
    manager->downloadFirmware(Serial("D6"), "/x/image.good", operation);
    ASSERT_TRUE(operation.saw("started D6"));
    engine->completeDownload(SUCCESS);
    ASSERT_TRUE(kavro::testing::eventually([&] { return inCompleted.load(); }));
    source->depart("/sys/h/D6");
    departed = true;
    ASSERT_TRUE(connections->saw("-D6"));
    EXPECT_TRUE(kavro::testing::eventually([&] { return returned.load(); }));
    // The idle device took the request; the departure, queued before it,
    // ended the device first, so the request was dropped or ended with 9.
    std::lock_guard<std::mutex> hold(details.mutex);
    for (const auto& answer : details.answers) {
        EXPECT_EQ(std::get<1>(answer), DISCONNECTED);
    }
}

}  // namespace
}  // namespace kavro::tarnwell
