// The serial link over a real pseudo-terminal: the port found by its USB
// location and opened as a serial device, a device that goes away during a
// read, an abort during a half-received text, and the engine's image check;
// the link's end by itself against its owner's stop, over a socket pair.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "TrebulonHarness.h"
#include "TrebulonImages.h"
#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/tarnwell/trebulon/TrebulonEngine.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace test;
using namespace std::chrono_literals;

std::shared_ptr<DeviceIdentifier> location(unsigned port) {
    return std::make_shared<DeviceIDImpl<unsigned int>>(0x01000000u | (port << 20));
}

// One pseudo-terminal per test; the watcher's source lists its device side as
// the serial port at USB bus 1, port 3.
class LinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source_ = queued.get();
        DeviceController::setEventSource(std::move(queued));
        DeviceController::getInstance()->registerForDeviceEvents({});
        ASSERT_TRUE(kavro::testing::eventually([] { return DeviceController::eventSource() != nullptr; }));
    }
    void SetUp() override {
        setSecondLength(5ms);
        int slave = -1;
        ASSERT_EQ(::openpty(&master_, &slave, name_, nullptr, nullptr), 0);
        ::close(slave);
        source_->arrive(DeviceEntry{std::string("/sys/t/") + std::to_string(++count_),
                                    "tty",
                                    name_,
                                    {{"busnum", "1"}, {"devpath", "3"}, {"idVendor", "2a1e"}, {"idProduct", "0024"}}});
    }
    void TearDown() override {
        source_->depart(std::string("/sys/t/") + std::to_string(count_));
        setSecondLength(1s);
    }
    void open(Link& link) {
        ASSERT_TRUE(link.handler().deviceHandler().requestReset(
            location(3), [&link] { ResetCompletedEvent::launchEvent(link.handler()); }));
        ASSERT_TRUE(link.saw("reset"));
    }

    static inline QueuedDeviceEventSource* source_ = nullptr;
    static inline int count_ = 0;
    int master_ = -1;
    char name_[256] = {};
};

TEST_F(LinkTest, PortIsFoundByItsLocationAndAnswers) {
    Link link;
    std::string path;
    EXPECT_EQ(DeviceHandler::openDevice(location(3), path), SUCCESS);
    EXPECT_EQ(path, name_);
    EXPECT_EQ(DeviceHandler::openDevice(location(4), path), NOT_FOUND);
    EXPECT_EQ(DeviceHandler::openDevice(std::make_shared<DeviceIDImpl<std::string>>("x"), path), NOT_FOUND);
    // No port at that location: false, and no command reaches the link.
    EXPECT_FALSE(link.handler().deviceHandler().requestReset(location(4), [] { FAIL() << "reset ran"; }));

    open(link);
    Simulator::Script script;
    script.info[0x14] = "1.2.3";
    Simulator simulator(master_, script);
    link.sendInfo(TrebulonUtils::TREBULON_APP_VERSION);
    EXPECT_TRUE(link.saw("info 0 1.2.3"));
    EXPECT_EQ(link.log(), (std::vector<std::string>{"reset", "info 0 1.2.3"}));
}

TEST_F(LinkTest, DeviceSideClosingDuringAReadEndsTheLinkOnce) {
    Link link;
    open(link);
    Simulator::Script script;
    script.closeAfterFirstByte = true;
    Simulator simulator(master_, script);
    link.sendInfo(TrebulonUtils::TREBULON_SERIAL);
    ASSERT_TRUE(link.saw("terminated"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.terminatedCalls_.load(), 1);
    auto log = link.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "terminated"), 1);
}

TEST_F(LinkTest, AbortIsCarriedOutWhileATextIsHalfReceived) {
    Link link;
    open(link);
    Simulator::Script script;
    script.info[0x18] = "SERIAL-NUMBER";
    script.infoCut[0x18] = 4;
    Simulator simulator(master_, script);
    setSecondLength(1s);  // no time-out during the test
    link.sendInfo(TrebulonUtils::TREBULON_SERIAL);
    ASSERT_TRUE(kavro::testing::eventually([&] { return simulator.received() == "\x18"; }));
    std::this_thread::sleep_for(50ms);  // the first text bytes are in
    link.onEventThread([](RecordingOperation& op) {
        OperationHandler& h = op.operationHandler_;
        op.deviceHandler_.requestAbort([&h] { AbortedEvent::launchEvent(h); });
    });
    ASSERT_TRUE(link.saw("aborted"));
    simulator.send("-NUMBER");  // the rest of the text comes too late
    std::this_thread::sleep_for(50ms);
    auto log = link.log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("info", 0) == 0; }), 0);
    // The link still works.
    link.onEventThread([](RecordingOperation& op) { op.request_.reset(); });
}

TEST_F(LinkTest, RequestsWhileConnectingOrTerminatingAreAnsweredBusy) {
    std::mutex mutex;
    std::vector<std::string> answers;  // guarded by mutex
    auto record = [&](const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex);
        answers.push_back(line);
    };
    std::atomic<int> ready{0};
    std::atomic<int> ended{0};
    // The port of location 3 exists (connecting); location 4 has none
    // (terminating).
    for (unsigned port : {3u, 4u}) {
        SCOPED_TRACE(port);
        OperationHandler handler([&] { ++ready; }, [&] { ++ended; });
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        handler.launch(std::make_shared<StepEvent>(handler, [&] {
            handler.handleConnected(location(port));
            handler.handleDetailsRequest([&](const Status& status, const DeviceDetails& d) {
                record("details " + std::to_string(status) + " " + std::to_string(d.size()));
            });
            DownloadProgressCallback callbacks;
            callbacks.started = [&] { record("started"); };
            callbacks.completed = [&](const Status& status) { record("completed " + std::to_string(status)); };
            handler.handleDownloadRequest("/x/image.bin", callbacks);
            std::lock_guard<std::mutex> hold(m);
            done = true;
            cv.notify_all();
        }));
        {
            std::unique_lock<std::mutex> hold(m);
            cv.wait(hold, [&] { return done; });
        }
        if (port == 3) {
            EXPECT_TRUE(kavro::testing::eventually([&] { return ready.load() == 1; }));
        } else {
            EXPECT_TRUE(kavro::testing::eventually([&] { return ended.load() == 1; }));
        }
    }
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(answers, (std::vector<std::string>{"details 8 0", "completed 8", "details 8 0", "completed 8"}));
}

// A link whose device side goes during a read, over a socket pair; the
// handler's terminated callback is `terminated`.
class EndingLink {
public:
    explicit EndingLink(std::function<void()> terminated)
        : handler_(std::make_unique<DeviceHandler>(std::move(terminated))) {}
    // Starts the link and has the device side go while a read waits.
    void endByItself() {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        handler_->start();
        std::promise<void> reset;
        handler_->requestReset(std::make_shared<Socket>(fds[0]), [&reset] { reset.set_value(); });
        reset.get_future().wait();
        handler_->requestRead(&byte_, 1, [] {});
        ::close(fds[1]);
    }
    std::unique_ptr<DeviceHandler> handler_;

private:
    char byte_ = 0;
};

// The owner's stop (and so its destruction) waits for the terminated callback,
// which reaches the owner, of a link that ended by itself.
TEST(DeviceHandlerEndTest, StopWaitsForTheTerminatedCallbackOfALinkThatEndedByItself) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stopped{false};
    std::atomic<bool> stoppedDuringTheCallback{false};
    EndingLink link([&] {
        entered.set_value();
        released.wait();
        stoppedDuringTheCallback = stopped.load();
    });
    link.endByItself();
    entered.get_future().wait();
    std::thread owner([&] {
        link.handler_->stop();
        stopped = true;
    });
    EXPECT_FALSE(kavro::testing::eventually([&] { return stopped.load(); }, 200));
    release.set_value();
    owner.join();
    EXPECT_FALSE(stoppedDuringTheCallback.load());
}

// A terminated callback that destroys the handler on the I/O thread does not
// wait for itself.
TEST(DeviceHandlerEndTest, TerminatedCallbackMayDestroyTheHandler) {
    std::promise<void> destroyed;
    EndingLink* self = nullptr;
    EndingLink link([&] {
        self->handler_.reset();
        destroyed.set_value();
    });
    self = &link;
    link.endByItself();
    EXPECT_EQ(destroyed.get_future().wait_for(30s), std::future_status::ready);
}

TEST(TrebulonEngineTest, ChecksImagesAndIsTheRegisteredEngine) {
    kavro::testing::TempDir dir;
    std::string good = dir.file("boot.bin");
    ASSERT_TRUE(kavro::testing::writeFile(good, ImageFile(0x97, Payload(500), 0x05110200)));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("short.bin"), "0123456789"));

    auto identifier = location(9);
    auto engine = DFUEngineManager::getInstance()->getDFUEngine(DEVICE_TYPE_TREBULON, identifier, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(dynamic_cast<trebulon::DFUEngine*>(engine.get()), nullptr);
    DeviceDetails details{{"DravoGrip Serial", "S1"}};
    EXPECT_EQ(engine->verifyFirmware(good, details), SUCCESS);
    EXPECT_EQ(details,
              (DeviceDetails{{"DravoGrip Serial", "S1"}, {"DravoGrip Bootloader Version", "TRB.05.17.02.00"}}));
    EXPECT_EQ(engine->verifyFirmware(dir.file("short.bin"), details), INVALID_FIRMWARE);
    EXPECT_EQ(engine->verifyFirmware(dir.file("none.bin"), details), FILE_UNREADABLE);
    EXPECT_EQ(details.size(), 2u);
    engine.reset();  // its threads stop with it
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
