// The trebulon exchanges against the device simulator: every byte on the wire,
// the write sizes, the waits (on a shortened second), the mode retry and the
// progress reports.
#include <gtest/gtest.h>

#include "TrebulonHarness.h"
#include "TrebulonImages.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace test;
using namespace std::chrono_literals;

class RequestsTest : public ::testing::Test {
protected:
    void SetUp() override { setSecondLength(5ms); }
    void TearDown() override { setSecondLength(1s); }

    std::shared_ptr<Firmware> image(uint32_t type, const std::string& payload) {
        std::string path = dir_.file("image.bin");
        EXPECT_TRUE(kavro::testing::writeFile(path, ImageFile(type, payload)));
        std::shared_ptr<Firmware> firmware;
        EXPECT_EQ(Firmware::getFirmware(path, firmware), SUCCESS);
        return firmware;
    }
    // Sends the image; returns the progress percents reported.
    std::shared_ptr<std::vector<uint32_t>> download(Link& link, std::shared_ptr<Firmware> firmware) {
        auto percents = std::make_shared<std::vector<uint32_t>>();
        DownloadProgressCallback callbacks;
        callbacks.progress = [percents](const OperationStatus& s) {
            EXPECT_EQ(s.status, IN_PROGRESS);
            percents->push_back(s.percent);  // on the I/O thread only
        };
        link.send([&](RecordingOperation& op) {
            OperationHandler& h = op.operationHandler_;
            return new FirmwareDownloadRequest(
                op.deviceHandler_, firmware, callbacks, link.timeout(),
                [&h](Status s) { DownloadCompleteEvent::launchEvent(s, h); }, firmware->expectedFinalResponse());
        });
        return percents;
    }

    kavro::testing::TempDir dir_;
};

TEST_F(RequestsTest, ModeAnswersAndTheRetry) {
    struct Case {
        std::vector<int> answers;
        const char* result;
        const char* wire;
    };
    const Case cases[] = {
        {{0x1F}, "mode 0", "\x1E"},    {{0x20}, "mode 1", "\x1E"},
        {{0x00}, "mode 2", "\x1E"},    {{-1, 0x20}, "mode 1", "\x1E\x1E"},  // only the second request is answered
        {{-1}, "timeout", "\x1E\x1E"},                                      // silent: two attempts, then the time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Link link;
        Simulator::Script script;
        script.modeAnswers = c.answers;
        auto& simulator = link.attach(script);
        link.sendMode();
        ASSERT_TRUE(link.saw(c.result));
        std::this_thread::sleep_for(250ms);  // more than two waits: nothing else arrives
        auto log = link.log();
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("mode", 0) == 0 || l == "timeout"; }),
            1);
        EXPECT_EQ(simulator.received(), std::string(c.wire));
    }
}

TEST_F(RequestsTest, InformationAnswers) {
    struct Case {
        const char* name;
        Simulator::Script script;
        std::string result;
    };
    auto with = [](auto edit) {
        Simulator::Script s;
        edit(s);
        return s;
    };
    const Case cases[] = {
        {"serial", with([](auto& s) { s.info[0x18] = std::string("A1\0", 3); }), "info 0 A1"},
        {"cut at zero", with([](auto& s) { s.info[0x18] = std::string("AB\0CD", 5); }), "info 0 AB"},
        {"first byte zero", with([](auto& s) { s.info[0x18] = std::string("\0BC", 3); }), "info 12 "},
        {"length 0", with([](auto& s) { s.info[0x18] = ""; }), "info 12 "},
        {"255 bytes", with([](auto& s) { s.info[0x18] = std::string(255, 'v'); }), "info 0 " + std::string(255, 'v')},
        {"wrong acknowledgement", with([](auto& s) { s.infoAck[0x18] = 0x17; }), "info 2 "},
        {"silent", with([](auto& s) { s.infoAck[0x18] = -1; }), "timeout"},
        {"silent after the acknowledgement", with([](auto& s) { s.infoLength[0x18] = -1; }), "timeout"},
        {"text stops half-way", with([](auto& s) {
             s.info[0x18] = "ABCDEF";
             s.infoCut[0x18] = 3;
         }),
         "timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.attach(c.script);
        link.sendInfo(TrebulonUtils::TREBULON_SERIAL);
        EXPECT_TRUE(link.saw(c.result)) << ::testing::PrintToString(link.log());
    }
}

TEST_F(RequestsTest, LateByteIsTheNextExchangesFirstAnswerByte) {
    Link link;
    Simulator::Script script;
    script.infoAck[0x14] = 0x17;  // the acknowledgement of another request, then the length 0
    auto& simulator = link.attach(script);
    link.sendInfo(TrebulonUtils::TREBULON_APP_VERSION);
    ASSERT_TRUE(link.saw("info 2 "));
    // The length byte (0) stayed queued: the mode request reads it, so its answer
    // can come before the simulator has taken the request off the line.
    link.sendMode();
    ASSERT_TRUE(link.saw("mode 2"));
    EXPECT_TRUE(kavro::testing::eventually([&] { return simulator.received() == "\x14\x1E"; }))
        << ::testing::PrintToString(simulator.received());
}

TEST_F(RequestsTest, UpdateStartAnswers) {
    const std::pair<int, const char*> cases[] = {{0, "update 0"}, {0x04, "update 2"}};
    for (const auto& [answer, result] : cases) {
        SCOPED_TRACE(result);
        Link link;
        Simulator::Script script;
        script.startAnswer = answer;
        auto& simulator = link.attach(script);
        link.send([&link](RecordingOperation& op) {
            OperationHandler& h = op.operationHandler_;
            return new UpdateFirmwareRequest(
                op.deviceHandler_, link.timeout(), [&h](Status s) { UpdateResponseEvent::launchEvent(s, h); },
                TrebulonUtils::TREBULON_BOOTLOADER_UPDATE_START, TrebulonUtils::TREBULON_FWUPDATE_START_ACK);
        });
        ASSERT_TRUE(link.saw(result));
        EXPECT_EQ(simulator.received(), "\x0C");
    }
}

TEST_F(RequestsTest, BootloaderImageGoesAsHeaderAndChunksInWritesOf32) {
    Link link;
    auto& simulator = link.attach({}, true);
    auto firmware = image(0x97, ForgeCrc(Payload(996), 0x12345678));
    auto percents = download(link, firmware);
    ASSERT_TRUE(link.saw("download 0"));
    std::string wire = simulator.received();
    ASSERT_EQ(wire.size(), 13u + 1000u);
    EXPECT_EQ(wire.substr(0, 13), std::string("\x03\xE8\x03\x00\x00\x78\x56\x34\x12\x00\x00\x00\x00", 13));
    EXPECT_EQ(wire.substr(13), std::string(reinterpret_cast<const char*>(firmware->imageBytes()), 1000));
    // The header in one write, seven chunks of four writes, the last chunk of
    // 104 bytes as 32+32+32+8.
    std::vector<size_t> writes = {13};
    for (int chunk = 0; chunk < 7; ++chunk) {
        writes.insert(writes.end(), {32, 32, 32, 32});
    }
    writes.insert(writes.end(), {32, 32, 32, 8});
    EXPECT_EQ(simulator.reads(), writes);
    EXPECT_EQ(*percents, (std::vector<uint32_t>{12, 25, 38, 51, 64, 76, 89, 100}));
}

TEST_F(RequestsTest, ProgressOncePerWholePercent) {
    struct Case {
        size_t size;
        std::vector<uint32_t> start;
        size_t reports;
    };
    const Case cases[] = {
        {300, {42, 85, 100}, 3},
        {10000, {1, 2, 3, 5, 6, 7, 8, 10}, 79},
        {100000, {0, 1, 2, 3, 4, 5}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Link link;
        auto& simulator = link.attach({});
        auto percents = download(link, image(0x8C, Payload(c.size)));
        ASSERT_TRUE(link.saw("download 0", 60000));
        ASSERT_GE(percents->size(), c.start.size());
        EXPECT_EQ(std::vector<uint32_t>(percents->begin(), percents->begin() + c.start.size()), c.start);
        EXPECT_EQ(percents->size(), c.reports);
        EXPECT_EQ(percents->back(), 100u);
        EXPECT_TRUE(std::is_sorted(percents->begin(), percents->end()));
        EXPECT_EQ(std::adjacent_find(percents->begin(), percents->end()), percents->end());
        EXPECT_EQ(simulator.received().size(), 13 + c.size);
    }
}

TEST_F(RequestsTest, RefusedHeaderChunkAndFinalAnswers) {
    struct Case {
        const char* name;
        Simulator::Script script;
        const char* result;
        size_t wireSize;
    };
    auto with = [](auto edit) {
        Simulator::Script s;
        edit(s);
        return s;
    };
    const Case cases[] = {
        {"header refused", with([](auto& s) { s.headerAnswer = 0x06; }), "download 2", 13},
        {"second chunk answered 0x15", with([](auto& s) { s.badChunk = 1; }), "download 15", 13 + 256},
        {"wrong final answer", with([](auto& s) { s.finalAnswer = 0x12; }), "download 15", 13 + 300},
        {"no final answer", with([](auto& s) { s.finalAnswer = -1; }), "timeout", 13 + 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        auto& simulator = link.attach(c.script);
        download(link, image(0x8C, Payload(300)));
        ASSERT_TRUE(link.saw(c.result));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(simulator.received().size(), c.wireSize);
    }
}

TEST_F(RequestsTest, TesmarFinalAnswerMayTakeLongerThanNinetySeconds) {
    Link link;
    Simulator::Script script;
    script.finalDelay = 5ms * 150;  // 150 library seconds
    auto& simulator = link.attach(script);
    auto firmware = image(0x8A, Payload(100));
    download(link, firmware);
    ASSERT_TRUE(link.saw("download 0"));
    std::string wire = simulator.received();
    EXPECT_EQ(wire.substr(0, 9), std::string("\x0F\xA4\x00\x00\x00\x04\x00\x00\x00", 9));
    EXPECT_EQ(wire.size(), 9u + 164u);
    EXPECT_EQ(link.log(), (std::vector<std::string>{"reset", "download 0"}));
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
