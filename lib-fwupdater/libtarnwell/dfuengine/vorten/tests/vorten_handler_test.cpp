// The vorten HID link against the in-process simulator: opening by serial
// number and mode, input reports and posted events in order, the timed
// feature read, and the operation handler's event thread. One case runs the
// engine over hidapi itself, which finds no device here.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "VortenHarness.h"
#include "VortenImages.h"
#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/VortenEngine.h"

namespace kavro::tarnwell::vorten {
namespace {

using namespace std::chrono_literals;
using test::kDfuProduct;
using test::kNormalProduct;
using test::Link;

// Collects the library's log lines while it lives.
struct Log {
    Log() {
        LogManager::getInstance()->setCallback([this](const LogType&, const std::string& text) { lines.add(text); });
    }
    ~Log() { LogManager::getInstance()->setCallback(nullptr); }
    test::Lines lines;
};

std::vector<unsigned char> Answer(unsigned char status, unsigned char marker) {
    std::vector<unsigned char> r(17, 0);
    r[0] = 1;
    r[2] = status;
    r[3] = marker;
    return r;
}

class VortenHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { setSecondLength(100ms); }
    void TearDown() override { setSecondLength(1s); }
};

TEST_F(VortenHandlerTest, OpensByExactlyOneSerialAndTellsTheMode) {
    struct Case {
        const char* name;
        int product;
        int copies;
        bool opens;
        DeviceMode mode;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"normal mode", kNormalProduct, 1, true, MODE_FIRMWARE_UPGRADE, "Mode: FIRMWARE_UPGRADE"},
        {"DFU mode", kDfuProduct, 1, true, MODE_DRIVERLESS_DFU, "Mode: DRIVERLESS_DFU"},
        {"unknown product", 0x1013, 1, false, MODE_NONE,
         "vorten::DeviceHandler::handleConnected : Unable to determine mode"},
        {"same serial twice", kNormalProduct, 2, false, MODE_NONE,
         "vorten::DeviceHandler::handleConnected : Multiple devices found with same serial number"},
        {"none", kNormalProduct, 0, false, MODE_NONE,
         "vorten::DeviceHandler::handleConnected : Multiple devices found with same serial number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Link link(c.copies == 0 ? "OTHER" : "VOR-1", c.product);
        for (int i = 1; i < c.copies; ++i) {
            link.transport().add("VOR-1", c.product);
        }
        if (c.copies == 0) {
            // The identifier names a serial no device has.
        }
        auto identifier = std::make_shared<DeviceIDImpl<std::string>>("VOR-1");
        bool ok = false;
        link.onEventThread([&](test::RecordingOperation& op) { ok = op.deviceHandler_.handleConnected(identifier); });
        EXPECT_EQ(ok, c.opens);
        EXPECT_EQ(link.deviceHandler().mode(), c.mode);
        EXPECT_EQ(link.deviceHandler().getSerialNumber(), "VOR-1");
        bool logged = false;
        for (const auto& line : log.lines.list()) {
            logged = logged || line.find(c.line) != std::string::npos;
        }
        EXPECT_TRUE(logged);
        EXPECT_EQ(link.device().openHandles(), c.opens ? 1 : 0);
    }
}

TEST_F(VortenHandlerTest, InputReportsGoOnePerCallbackOldestFirst) {
    Link link;
    ASSERT_TRUE(link.open());
    link.device().pushInputReport(Answer(0, 0xA1));
    link.device().pushInputReport(Answer(0, 0xA2));
    auto take = [&] {
        link.deviceHandler().getInputReport([&](std::shared_ptr<InputReportDescription> r) {
            link.lines().add("report " + std::to_string(r->data[3]) + " " + std::to_string(r->length));
        });
    };
    take();
    ASSERT_TRUE(link.lines().sawCount(1));
    take();
    ASSERT_TRUE(link.lines().sawCount(2));
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"report 161 17", "report 162 17"}));
    // A waiting callback is withdrawn with the queued reports; a delivered one is not.
    EXPECT_FALSE(link.deviceHandler().cancelGetInputReport());
    take();
    EXPECT_TRUE(link.deviceHandler().cancelGetInputReport());
    link.device().pushInputReport(Answer(0, 0xA3));
    take();
    ASSERT_TRUE(link.lines().sawCount(3));
    EXPECT_EQ(link.lines().list().back(), "report 163 17");
}

TEST_F(VortenHandlerTest, PostedEventFollowsTheReportsReceivedBeforeIt) {
    Link link;
    ASSERT_TRUE(link.open());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const size_t before = link.lines().list().size();
        link.deviceHandler().getInputReport([&](std::shared_ptr<InputReportDescription> r) {
            link.lines().add("report " + std::to_string(r->data[3]));
        });
        link.device().pushInputReport(Answer(0, static_cast<unsigned char>(round)));
        link.deviceHandler().launchEvent(
            std::make_shared<test::StepEvent>(link.handler(), [&] { link.lines().add("event"); }));
        ASSERT_TRUE(link.lines().sawCount(before + 2));
        auto lines = link.lines().list();
        EXPECT_EQ(lines[before], "report " + std::to_string(round));
        EXPECT_EQ(lines[before + 1], "event");
    }
    // With no callback waiting the report stays queued and the event goes on.
    link.device().pushInputReport(Answer(0, 99));
    link.deviceHandler().launchEvent(
        std::make_shared<test::StepEvent>(link.handler(), [&] { link.lines().add("alone"); }));
    ASSERT_TRUE(link.lines().saw("alone"));
    link.deviceHandler().getInputReport(
        [&](std::shared_ptr<InputReportDescription> r) { link.lines().add("late " + std::to_string(r->data[3])); });
    EXPECT_TRUE(link.lines().saw("late 99"));
}

TEST_F(VortenHandlerTest, FeatureReadTimesOutOnceAndDropsTheLateAnswer) {
    Link link("VOR-1", kDfuProduct);
    ASSERT_TRUE(link.open());
    link.device().configure([](auto& b) { b.holdFeatureAnswers = true; });
    auto report = std::make_shared<StatusReport>();
    const auto start = std::chrono::steady_clock::now();
    link.deviceHandler().getFeatureReport(
        report,
        [&](DeviceHandler::FeatureReportStatus s, unsigned long n) {
            link.lines().add("read " + std::to_string(s) + " " + std::to_string(n));
        },
        nullptr, 2);
    ASSERT_TRUE(link.lines().saw("read 2 0"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);  // two library seconds
    link.device().releaseFeatureAnswers();                       // the platform answers late
    EXPECT_TRUE(kavro::testing::eventually([&] { return link.received('G').size() == 1; }));
    // The late answer is neither delivered nor written into the caller's buffer.
    link.onEventThread([](test::RecordingOperation& op) { op.deviceHandler_.handleDisconnected(); });
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"read 2 0"}));
    EXPECT_EQ(report->data[0], 0);
    // A device that answers delivers status 0 with its byte count, once.
    ASSERT_TRUE(link.open());
    link.deviceHandler().getFeatureReport(
        report,
        [&](DeviceHandler::FeatureReportStatus s, unsigned long n) {
            link.lines().add("read " + std::to_string(s) + " " + std::to_string(n));
        },
        nullptr, 2);
    ASSERT_TRUE(link.lines().saw("read 0 7"));
    EXPECT_EQ(report->data[0], 2);
    EXPECT_EQ(report->data[5], 2);  // dfuIDLE
}

TEST_F(VortenHandlerTest, StoppingWaitsForAnOutstandingReadBeforeClosing) {
    Link link("VOR-1", kDfuProduct);
    ASSERT_TRUE(link.open());
    link.device().configure([](auto& b) { b.holdFeatureAnswers = true; });
    link.deviceHandler().getFeatureReport(
        std::make_shared<StatusReport>(),
        [&](DeviceHandler::FeatureReportStatus s, unsigned long) { link.lines().add("read " + std::to_string(s)); },
        nullptr, 2);
    std::thread answer([&] {
        // Answers while the link is being stopped; the handle must still be open.
        EXPECT_TRUE(kavro::testing::eventually([&] { return link.lines().count("read 2") == 1; }));
        link.device().releaseFeatureAnswers();
    });
    link.onEventThread([](test::RecordingOperation& op) { op.deviceHandler_.handleDisconnected(); });
    answer.join();
    EXPECT_EQ(link.device().openHandles(), 0);
    EXPECT_EQ(link.received('G').size(), 1u);
    // A second stop does nothing.
    link.onEventThread([](test::RecordingOperation& op) { op.deviceHandler_.handleDisconnected(); });
    EXPECT_EQ(link.deviceHandler().mode(), MODE_NONE);
}

TEST_F(VortenHandlerTest, ReconnectingAServedLinkLeavesOneOpenDevice) {
    Link link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.device().openHandles(), 1);
    // The new link carries reports.
    link.device().pushInputReport(Answer(0, 5));
    link.deviceHandler().getInputReport(
        [&](std::shared_ptr<InputReportDescription> r) { link.lines().add("report " + std::to_string(r->data[3])); });
    EXPECT_TRUE(link.lines().saw("report 5"));
}

TEST_F(VortenHandlerTest, SendsReportsWithTheirIds) {
    Link link;
    ASSERT_TRUE(link.open());
    auto output = std::make_shared<OutputReport>();
    output->data[1] = SET_VERSION;
    EXPECT_TRUE(link.deviceHandler().sendOutputReport(output));
    EXPECT_TRUE(ReportUtils::clearInternalStatus(link.deviceHandler()));
    auto sent = link.received('O');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 1);
    EXPECT_EQ(sent[0][1], SET_VERSION);
    EXPECT_TRUE(std::all_of(sent[0].begin() + 2, sent[0].end(), [](unsigned char b) { return b == 0; }));
    auto features = link.received('F');
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0], (std::vector<unsigned char>{3, 4}));
    link.onEventThread([](test::RecordingOperation& op) { op.deviceHandler_.handleDisconnected(); });
    Log log;
    EXPECT_FALSE(link.deviceHandler().sendOutputReport(output));
    EXPECT_FALSE(ReportUtils::resetInternal(link.deviceHandler()));
    EXPECT_TRUE(log.lines.count("vorten::DeviceHandler::sendOutputReport : Error sending output report. Status: -1") ==
                1);
    EXPECT_TRUE(log.lines.count("vorten::DeviceHandler::sendFeatureReport<T> : status: -1") == 1);
}

TEST_F(VortenHandlerTest, EventsFromTwoThreadsAreHandledInQueueOrder) {
    Link link;
    std::mutex order;
    std::vector<int> queued;
    auto post = [&](int base) {
        for (int i = 0; i < 200; ++i) {
            std::lock_guard<std::mutex> hold(order);
            queued.push_back(base + i);
            link.handler().launch(std::make_shared<test::StepEvent>(
                link.handler(), [&link, n = base + i] { link.lines().add(std::to_string(n)); }));
        }
    };
    std::thread a(post, 0);
    std::thread b(post, 1000);
    a.join();
    b.join();
    ASSERT_TRUE(link.lines().sawCount(400));
    std::vector<std::string> expected;
    for (int n : queued) {
        expected.push_back(std::to_string(n));
    }
    EXPECT_EQ(link.lines().list(), expected);
}

// A request that records the actions that reach it.
class ProbeRequest : public Request {
public:
    explicit ProbeRequest(DeviceHandler& d) : Request(d) {}
    void send() override {}
    std::function<void()> guarded(std::function<void()> f) { return guard(std::move(f)); }
};

TEST_F(VortenHandlerTest, ResultOfAReplacedRequestIsDropped) {
    Link link;
    ProbeRequest* first = nullptr;
    std::function<void()> stale;
    link.send([&](test::RecordingOperation& op) {
        first = new ProbeRequest(op.deviceHandler_);
        stale = first->guarded([&link] { link.lines().add("stale ran"); });
        return first;
    });
    link.send([](test::RecordingOperation& op) { return new ProbeRequest(op.deviceHandler_); });
    RequestEvent::launchEvent(first, stale, link.handler());
    // An action of a request that is gone does nothing, even if its address
    // is taken by the current one.
    link.onEventThread([&](test::RecordingOperation& op) {
        stale();
        (void)op;
    });
    link.onEventThread([](test::RecordingOperation&) {});
    EXPECT_EQ(link.lines().count("stale ran"), 0);
}

TEST_F(VortenHandlerTest, BaseOperationAnswersClientRequestsAsBusy) {
    Link link;
    Status details = UNSET;
    Status download = UNSET;
    link.onEventThread([&](test::RecordingOperation& op) {
        op.handleDetailsRequest([&](const Status& s, const DeviceDetails& d) {
            details = s;
            EXPECT_TRUE(d.empty());
        });
        DownloadProgressCallback callbacks;
        callbacks.completed = [&](const Status& s) { download = s; };
        op.handleDownloadRequest("/nowhere", callbacks);
    });
    EXPECT_EQ(details, BUSY);
    EXPECT_EQ(download, BUSY);
}

TEST_F(VortenHandlerTest, TerminatedEndsTheEventThreadOnce) {
    Link link;
    link.handler().launch(std::make_shared<test::StepEvent>(link.handler(), [&] { link.handler().terminated(); }));
    link.handler().launch(std::make_shared<test::StepEvent>(link.handler(), [&] { link.lines().add("after"); }));
    ASSERT_TRUE(kavro::testing::eventually([&] { return link.terminatedCalls_ == 1; }));
    std::this_thread::sleep_for(50ms);  // gives a wrongly handled event the chance to show
    EXPECT_EQ(link.lines().count("after"), 0);
    EXPECT_EQ(link.terminatedCalls_, 1);
}

TEST_F(VortenHandlerTest, EngineOverHidapiFindsNothingAndEnds) {
    HidTransport::setInstance(nullptr);  // hidapi's hidraw backend
    std::atomic<int> terminated{0};
    std::atomic<int> connected{0};
    auto id = std::make_shared<DeviceIDImpl<std::string>>("NO-SUCH-SERIAL");
    auto engine = std::make_unique<DFUEngine>(
        id, [&](std::shared_ptr<DeviceIdentifier>) { connected++; },
        [&](std::shared_ptr<DeviceIdentifier>) { terminated++; });
    ASSERT_TRUE(kavro::testing::eventually([&] { return terminated == 1; }));
    EXPECT_EQ(connected, 0);
    // The engine checks image files on the caller's thread.
    kavro::testing::TempDir dir;
    test::MakeDfuFile(dir.file("a.dfu"), test::Pattern(64));
    DeviceDetails details{{"Serial Number", "X"}, {"External Version", "1.2.3.4"}};
    EXPECT_EQ(engine->verifyFirmware(dir.file("missing.dfu"), details), FILE_UNREADABLE);
    EXPECT_EQ(details.size(), 2u);
    EXPECT_EQ(engine->verifyFirmware(dir.file("a.dfu"), details), SUCCESS);
    EXPECT_EQ(details, (DeviceDetails{{"Internal Version", ""}}));
    engine.reset();
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
