// The idle and details operations of a vorten engine against the simulated
// accessory: what a device in DFU mode goes through on arrival, how client
// requests are answered while the engine is busy, and the details read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "VortenEngineLink.h"
#include "VortenImages.h"
#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/vorten/Requests.h"

namespace kavro::tarnwell::vorten {
namespace {

using namespace std::chrono_literals;
using test::EngineLink;
using test::kDfuProduct;
using test::kNormalProduct;

class VortenOperationsTest : public ::testing::Test {
protected:
    // Two library seconds bound every status read: long enough for a loaded
    // machine. Cases that wait out a silent device shorten the second.
    void SetUp() override { setSecondLength(250ms); }
    void TearDown() override { setSecondLength(1s); }
};

TEST_F(VortenOperationsTest, NormalModeDeviceIsReportedConnected) {
    EngineLink link;
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    EXPECT_TRUE(link.received('G').empty());
}

TEST_F(VortenOperationsTest, DfuModeDeviceIsCheckedOnArrival) {
    struct Case {
        const char* name;
        unsigned char status;
        unsigned char state;
        int busyReads;
        bool hold;
        bool reported;  // else reset
    };
    const std::vector<Case> cases = {
        {"clean", 0, 2, 0, false, false},
        {"corrupt firmware", 10, 2, 0, false, true},
        {"busy", 0, 4, 5, false, false},
        {"no answer", 0, 2, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineLink link(kDfuProduct);
        link.device().setStatus(c.status, c.state);
        link.device().configure([&](auto& b) {
            b.holdFeatureAnswers = c.hold;
            b.busyReadsPerBlock = c.busyReads;
        });
        link.start();
        if (c.reported) {
            ASSERT_TRUE(link.lines().saw("connected"));
            EXPECT_TRUE(link.received('F').empty());
            // Served in DFU mode: no details, but a download goes ahead.
            link.details();
            ASSERT_TRUE(link.lines().saw("details 13"));
            continue;
        }
        // The chip is reset; the device restarts and leaves, which ends the engine.
        ASSERT_TRUE(kavro::testing::eventually([&] { return link.device().restarts() == 1; }));
        EXPECT_EQ(link.received('F'), (std::vector<std::vector<unsigned char>>{{3, 0xFF}}));
        link.engine().disconnected();
        ASSERT_TRUE(link.lines().saw("terminated"));
        EXPECT_EQ(link.lines().count("connected"), 0);
        link.device().releaseFeatureAnswers();
    }
}

TEST_F(VortenOperationsTest, UnknownProductEndsTheEngineUnreported) {
    EngineLink link(0x1013);
    link.start();
    ASSERT_TRUE(link.lines().saw("terminated"));
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"terminated"}));
}

TEST_F(VortenOperationsTest, RequestsWhileTheDfuStatusIsAwaitedAreBusy) {
    EngineLink link(kDfuProduct);
    link.device().configure([](auto& b) { b.holdFeatureAnswers = true; });
    link.start();
    ASSERT_TRUE(kavro::testing::eventually([&] { return link.received('G').size() == 1; }));
    link.details();
    link.download("/no/such/file");
    ASSERT_TRUE(link.lines().saw("details 8"));
    ASSERT_TRUE(link.lines().saw("completed 8"));
    link.device().releaseFeatureAnswers();
}

TEST_F(VortenOperationsTest, UnplugWhileTheDfuStatusIsAwaited) {
    EngineLink link(kDfuProduct);
    link.device().configure([](auto& b) {
        b.holdFeatureAnswers = true;
        b.holdThroughUnplug = true;  // the platform's read ends only after the link is closing
        b.returnOnClose = false;
    });
    test::Lines log;
    LogManager::getInstance()->setCallback([&log](const LogType&, const std::string& text) { log.add(text); });
    link.start();
    ASSERT_TRUE(kavro::testing::eventually([&] { return link.received('G').size() == 1; }));
    link.device().dropOff(kNormalProduct);
    link.engine().disconnected();
    // The link closes; the read then ends as condition 3 and the reset fails
    // on the closed link: the engine stays, unreported, and serves the
    // device's next arrival.
    ASSERT_TRUE(log.saw("vorten::DeviceHandler::handleDisconnected : start"));
    link.device().releaseFeatureAnswers();
    ASSERT_TRUE(log.saw("vorten::DeviceHandler::sendFeatureReport<T> : status: -1"));
    LogManager::getInstance()->setCallback(nullptr);
    link.device().comeBack();
    link.engine().connected();
    ASSERT_TRUE(link.lines().saw("connected"));
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(link.received('F').empty());
}

TEST_F(VortenOperationsTest, DetailsReadSerialAndBothVersions) {
    setSecondLength(50ms);
    EngineLink link;
    link.device().configure([](auto& b) {
        b.internalVersion[0] = 10;
        b.internalVersion[2] = 255;
    });
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    link.details();
    ASSERT_TRUE(
        link.lines().saw("details 0 [External Version=5.6.7.8] [Internal Version=10.2.255.4] [Serial Number=VOR-1]"));
    // A device that does not answer the first version: 10 with the serial only,
    // and the next request starts a new operation that reads both.
    link.device().configure([](auto& b) { b.answers[INTERNAL_VERSION] = {test::kSilence}; });
    link.details();
    ASSERT_TRUE(link.lines().saw("details 10 [Serial Number=VOR-1]", 20000));
    link.details();
    ASSERT_TRUE(link.lines().sawCount(4, 20000));
    EXPECT_EQ(link.lines().list().back(),
              "details 0 [External Version=5.6.7.8] [Internal Version=10.2.255.4] [Serial Number=VOR-1]");
}

// The accessory's answers name no command: an answer that comes after its
// command's limit, before or after the next command was sent, is dropped
// rather than taken for a later command's.
TEST_F(VortenOperationsTest, LateVersionAnswerReachesNoLaterCommand) {
    setSecondLength(20ms);  // 60-second answer limits
    EngineLink link;
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    auto internalCommands = [&] {
        size_t n = 0;
        for (auto& r : link.received('O')) {
            n += r[1] == INTERNAL_VERSION ? 1 : 0;
        }
        return n;
    };
    link.device().configure([](auto& b) { b.holdAnswers = {INTERNAL_VERSION}; });
    link.details();
    ASSERT_TRUE(link.lines().saw("details 10 [Serial Number=VOR-1]", 20000));

    // The first answer comes late, after the next request's command was sent
    // (and answered by a device that changed its version meanwhile).
    link.device().configure([](auto& b) { b.internalVersion[3] = 9; });
    link.details();
    ASSERT_TRUE(kavro::testing::eventually([&] { return internalCommands() == 2; }));
    ASSERT_TRUE(kavro::testing::eventually([&] { return link.device().heldAnswers() == 2; }));
    link.device().configure([](auto& b) { b.holdAnswers.clear(); });
    link.device().releaseHeldAnswers(2);
    ASSERT_TRUE(link.lines().sawCount(3, 20000));
    EXPECT_EQ(link.lines().list().back(),
              "details 0 [External Version=5.6.7.8] [Internal Version=1.2.3.9] [Serial Number=VOR-1]");

    // A late answer that comes while no command waits is dropped too.
    link.device().configure([](auto& b) {
        b.holdAnswers = {EXTERNAL_VERSION};
        b.internalVersion[3] = 4;
    });
    link.details();
    ASSERT_TRUE(link.lines().saw("details 10 [Internal Version=1.2.3.4] [Serial Number=VOR-1]", 20000));
    link.device().configure([](auto& b) {
        b.holdAnswers.clear();
        b.externalVersion[3] = 9;
    });
    link.device().releaseHeldAnswers(1);
    link.details();
    ASSERT_TRUE(link.lines().sawCount(5, 20000));
    EXPECT_EQ(link.lines().list().back(),
              "details 0 [External Version=5.6.7.9] [Internal Version=1.2.3.4] [Serial Number=VOR-1]");
}

// A device that never sends one command's answer, and answers at once from
// then on. A details request right after it: its first answer, which the link
// first takes for the lost command's, is its own after all once its limit
// passes with nothing after it. A details request a limit later: the lost
// command is no longer owed anything, and every answer is taken at once,
// with no time-out.
TEST_F(VortenOperationsTest, LostVersionAnswerLeavesTheLinkInStep) {
    setSecondLength(30ms);  // 60-second answer limits
    test::Lines log;
    struct Listen {
        explicit Listen(test::Lines& log) {
            LogManager::getInstance()->setCallback([&log](const LogType&, const std::string& t) { log.add(t); });
        }
        ~Listen() { LogManager::getInstance()->setCallback(nullptr); }
    } listen(log);
    EngineLink link;
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    const std::string right = "details 0 [External Version=5.6.7.8] [Internal Version=1.2.3.4] [Serial Number=VOR-1]";
    const std::string timeout = "vorten::ExternalFlashRequest::handleTimeout : start";
    auto loseOneAnswer = [&](size_t lines) {
        link.device().configure([](auto& b) { b.holdAnswers = {INTERNAL_VERSION}; });
        link.details();
        ASSERT_TRUE(link.lines().sawCount(lines, 20000));
        ASSERT_EQ(link.lines().list().back(), "details 10 [Serial Number=VOR-1]");
        link.device().configure([](auto& b) { b.holdAnswers.clear(); });  // the held answer never goes out
    };

    loseOneAnswer(2);
    link.details();
    ASSERT_TRUE(link.lines().sawCount(3, 20000));
    EXPECT_EQ(link.lines().list().back(), right);
    EXPECT_EQ(log.count(timeout), 2) << "the first command's time-out and the one that found its answer";
    link.details();
    ASSERT_TRUE(link.lines().sawCount(4, 20000));
    EXPECT_EQ(link.lines().list().back(), right);
    EXPECT_EQ(log.count(timeout), 2);

    loseOneAnswer(5);
    // What is tested is a late answer's limit passing: nothing to wait for.
    std::this_thread::sleep_for(scaledSeconds(kCommandAnswerSeconds));
    link.details();
    ASSERT_TRUE(link.lines().sawCount(6, 20000));
    EXPECT_EQ(link.lines().list().back(), right);
    EXPECT_EQ(log.count(timeout), 3) << "the lost command's only";
    EXPECT_EQ(log.count("vorten::DeviceHandler::dropStaleReports : Command 8 that is over taken as lost"), 1);
}

TEST_F(VortenOperationsTest, RequestsDuringDetailsAreBusyAndUnplugEndsWith9) {
    EngineLink link;
    link.device().configure([](auto& b) { b.answers[EXTERNAL_VERSION] = {test::kSilence}; });
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    link.details();
    ASSERT_TRUE(kavro::testing::eventually([&] { return link.received('O').size() == 2; }));
    link.details();
    link.download("/no/such/file");
    ASSERT_TRUE(link.lines().saw("details 8"));
    ASSERT_TRUE(link.lines().saw("completed 8"));
    link.device().configure([](auto& b) { b.returnOnClose = false; });
    link.device().dropOff(0);
    link.engine().disconnected();
    ASSERT_TRUE(link.lines().saw("details 9 [Internal Version=1.2.3.4] [Serial Number=VOR-1]"));
    ASSERT_TRUE(link.lines().saw("terminated"));
}

TEST_F(VortenOperationsTest, DownloadOfAFileThatDoesNotLoad) {
    EngineLink link;
    link.start();
    ASSERT_TRUE(link.lines().saw("connected"));
    link.download("/no/such/file");
    ASSERT_TRUE(link.lines().saw("completed 5"));
    EXPECT_EQ(link.lines().count("started"), 0);
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
