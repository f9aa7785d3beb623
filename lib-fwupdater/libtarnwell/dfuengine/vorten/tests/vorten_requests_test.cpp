// The vorten requests against the simulated accessory: DFU blocks and status
// reads, the status clear, the external-flash commands and their answers,
// and a request dropped while its answer is awaited. Every block and chunk
// the device received must reassemble to the image file's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "VortenHarness.h"
#include "VortenImages.h"
#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::vorten {
namespace {

using namespace std::chrono_literals;
using kavro::testing::readFile;
using kavro::testing::TempDir;
using test::Bytes;
using test::kDfuProduct;
using test::kNormalProduct;
using test::Link;
using test::Pattern;

std::string Line(Status s) {
    return "status " + std::to_string(s);
}

// Log lines that contain `part`.
struct Log {
    Log() {
        LogManager::getInstance()->setCallback([this](const LogType&, const std::string& text) { lines.add(text); });
    }
    ~Log() { LogManager::getInstance()->setCallback(nullptr); }
    long count(const std::string& part) {
        long n = 0;
        for (const auto& l : lines.list()) {
            n += l.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    test::Lines lines;
};

class VortenRequestsTest : public ::testing::Test {
protected:
    // Two library seconds bound every status read: long enough for a loaded
    // machine. Cases that wait out a silent device shorten the second.
    void SetUp() override { setSecondLength(250ms); }
    void TearDown() override { setSecondLength(1s); }

    // Loads an internal image made by dfu-suffix with `size` payload bytes
    // (the image's data is the whole file without its suffix).
    std::shared_ptr<Firmware> internalImage(size_t payload, std::string* fileData = nullptr) {
        test::MakeDfuFile(dir_.file("i.dfu"), Pattern(payload));
        auto firmware = std::make_shared<Firmware>();
        EXPECT_EQ(FirmwareUtils::getFirmware(dir_.file("i.dfu"), firmware), SUCCESS);
        if (fileData != nullptr) {
            std::string file = readFile(dir_.file("i.dfu"));
            *fileData = file.substr(0, file.size() - 16);
        }
        return firmware;
    }
    // An image of `size` data bytes, as the DFU download sends it.
    std::shared_ptr<Firmware> rawImage(size_t size) {
        auto firmware = std::make_shared<Firmware>();
        firmware->data = Bytes(Pattern(size));
        return firmware;
    }
    void sendDownload(Link& link, std::shared_ptr<Firmware> firmware) {
        link.send([&](test::RecordingOperation& op) {
            return new InternalDownloadRequest(op.deviceHandler_, link.completion(), link.post(), link.timeout(),
                                               firmware, link.progress());
        });
    }

    TempDir dir_;
};

// The DNLOAD blocks the device received: (block number, length, data).
struct Block {
    unsigned number;
    unsigned length;
    std::vector<unsigned char> data;
};
std::vector<Block> Blocks(Link& link) {
    std::vector<Block> out;
    for (auto& r : link.received('F')) {
        if (r[0] == 1) {
            unsigned length = static_cast<unsigned>(r[4] | (r[5] << 8));
            out.push_back(Block{static_cast<unsigned>(r[2] | (r[3] << 8)), length,
                                std::vector<unsigned char>(r.begin() + 6, r.begin() + 6 + length)});
            EXPECT_TRUE(std::all_of(r.begin() + 6 + length, r.end(), [](unsigned char b) { return b == 0; }));
        }
    }
    return out;
}

TEST_F(VortenRequestsTest, InternalDownloadSendsTheFileInBlocksAndAClosingBlock) {
    struct Case {
        size_t payload;  // bytes after the 80-byte prefix
        std::vector<unsigned> lengths;
    };
    // 1017 and 1018 image bytes in all (prefix included), and a larger file.
    const std::vector<Case> cases = {{937, {1017, 0}}, {938, {1017, 1, 0}}, {5000, {1017, 1017, 1017, 1017, 1012, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        std::string sent;
        auto firmware = internalImage(c.payload, &sent);
        sendDownload(link, firmware);
        ASSERT_TRUE(link.lines().saw(Line(SUCCESS)));
        auto blocks = Blocks(link);
        ASSERT_EQ(blocks.size(), c.lengths.size());
        std::string joined;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].number, i);
            EXPECT_EQ(blocks[i].length, c.lengths[i]);
            joined.append(blocks[i].data.begin(), blocks[i].data.end());
        }
        EXPECT_EQ(joined, sent);  // the file's bytes, as the file holds them
        EXPECT_EQ(link.device().internalMemory(), Bytes(sent));
        // One status read per block and one after the closing block.
        EXPECT_EQ(link.received('G').size(), blocks.size());
        EXPECT_EQ(link.lines().list().back(), Line(SUCCESS));
        EXPECT_EQ(link.lines().count("progress 1 100"), 1);
    }
}

TEST_F(VortenRequestsTest, InternalProgressOncePerWholePercent) {
    Link link("VOR-1", kDfuProduct);
    ASSERT_TRUE(link.open());
    sendDownload(link, rawImage(2034));
    ASSERT_TRUE(link.lines().saw(Line(SUCCESS)));
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"progress 1 50", "progress 1 100", Line(SUCCESS)}));
    Link empty("VOR-1", kDfuProduct);
    ASSERT_TRUE(empty.open());
    sendDownload(empty, rawImage(0));
    ASSERT_TRUE(empty.lines().saw(Line(FAILURE)));
    EXPECT_TRUE(empty.received('F').empty());
}

TEST_F(VortenRequestsTest, PollTimeoutIsWaitedInWholeCappedSeconds) {
    EXPECT_EQ(PollWaitSeconds(0), 0u);
    EXPECT_EQ(PollWaitSeconds(1), 1u);
    EXPECT_EQ(PollWaitSeconds(1000), 1u);
    EXPECT_EQ(PollWaitSeconds(1001), 2u);
    EXPECT_EQ(PollWaitSeconds(60000), 60u);
    EXPECT_EQ(PollWaitSeconds(0xFFFFFF), kMaxPollWaitSeconds);  // 16,777 s asked, 60 waited
    // The end-of-download wait runs on the library's time scale.
    struct Case {
        unsigned int pollMs;
        std::chrono::milliseconds atLeast;
    };
    for (const auto& c : {Case{0, 0ms}, Case{1001, 500ms}}) {
        SCOPED_TRACE(c.pollMs);
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) { b.pollTimeoutMs = c.pollMs; });
        const auto start = std::chrono::steady_clock::now();
        sendDownload(link, rawImage(10));
        ASSERT_TRUE(link.lines().saw(Line(SUCCESS)));
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
    }
}

TEST_F(VortenRequestsTest, BusyDeviceIsReadAgainOnceThenTimesOut) {
    struct Case {
        int busyReads;
        const char* outcome;
        size_t reads;
    };
    for (const auto& c : {Case{1, "status 0", 3}, Case{2, "timeout", 2}}) {
        SCOPED_TRACE(c.busyReads);
        Log log;
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) {
            b.busyReadsPerBlock = c.busyReads;
            b.pollTimeoutMs = 1;
        });
        sendDownload(link, rawImage(100));
        ASSERT_TRUE(link.lines().saw(c.outcome));
        EXPECT_EQ(link.received('G').size(), c.reads);
        EXPECT_EQ(log.count("Device Busy: Available attempts: 1"), 1);
        EXPECT_EQ(log.count("Device Busy: Available attempts: 0"), c.busyReads == 2 ? 1 : 0);
    }
}

TEST_F(VortenRequestsTest, StatusConditions) {
    struct Case {
        const char* name;
        unsigned char status;
        unsigned char state;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"dfuIDLE with poll 10000 ms", 0, 2, "condition 0 10000"},
        {"errFIRMWARE in dfuIDLE", 10, 2, "condition 2 0"},
        {"errFIRMWARE while busy", 10, 4, "condition 2 0"},
        {"manifest-sync", 0, 6, "condition 3 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        link.device().setStatus(c.status, c.state);
        link.device().configure([](auto& b) { b.pollTimeoutMs = 10000; });
        link.send([&](test::RecordingOperation& op) {
            return new GetStatusRequest(op.deviceHandler_, link.condition(), link.post(), true);
        });
        ASSERT_TRUE(link.lines().saw(c.line));
    }
    // A read that times out gives 3 at once, with a second attempt unused.
    Link link("VOR-1", kDfuProduct);
    ASSERT_TRUE(link.open());
    link.device().configure([](auto& b) { b.holdFeatureAnswers = true; });
    link.send([&](test::RecordingOperation& op) {
        return new GetStatusRequest(op.deviceHandler_, link.condition(), link.post(), true);
    });
    ASSERT_TRUE(link.lines().saw("condition 3 0"));
    link.device().releaseFeatureAnswers();
    link.onEventThread([](test::RecordingOperation& op) { op.deviceHandler_.handleDisconnected(); });
    EXPECT_EQ(link.received('G').size(), 1u);
    EXPECT_EQ(link.lines().list().size(), 1u);
}

TEST_F(VortenRequestsTest, ClosingStatusInAManifestationStateFails) {
    for (unsigned char state : {6, 7}) {
        SCOPED_TRACE(static_cast<int>(state));
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) { b.closingState = state; });
        sendDownload(link, rawImage(100));
        ASSERT_TRUE(link.lines().saw(Line(DEVICE_ERROR)));
    }
}

TEST_F(VortenRequestsTest, ClearStatusClearsAFirmwareErrorOnce) {
    struct Case {
        bool sticks;
        Status outcome;
    };
    for (const auto& c : {Case{false, SUCCESS}, Case{true, DEVICE_ERROR}}) {
        SCOPED_TRACE(c.sticks);
        Link link("VOR-1", kDfuProduct);
        ASSERT_TRUE(link.open());
        link.device().setStatus(10, 2);
        link.device().configure([&](auto& b) { b.firmwareErrorSticks = c.sticks; });
        link.send([&](test::RecordingOperation& op) {
            return new ClearStatusRequest(op.deviceHandler_, link.completion(), link.post(), link.timeout());
        });
        ASSERT_TRUE(link.lines().saw(Line(c.outcome)));
        EXPECT_EQ(link.received('F'), (std::vector<std::vector<unsigned char>>{{3, 4}}));
        EXPECT_EQ(link.received('G').size(), 2u);
    }
}

// ---- external-flash commands ----

class VortenCommandTest : public VortenRequestsTest {
protected:
    // The output reports the device received with this command.
    std::vector<std::vector<unsigned char>> commands(Link& link, unsigned char command) {
        std::vector<std::vector<unsigned char>> out;
        for (auto& r : link.received('O')) {
            if (r[1] == command) {
                out.push_back(r);
            }
        }
        return out;
    }
    void sendExternal(Link& link, std::shared_ptr<Firmware> firmware) {
        link.send([&](test::RecordingOperation& op) {
            return new ExternalDownloadRequest(op.deviceHandler_, link.completion(), link.timeout(), firmware,
                                               link.progress());
        });
    }
};

TEST_F(VortenCommandTest, ExternalDownloadSendsEvenChunksWithBigEndianLengths) {
    struct Case {
        size_t size;
        std::vector<size_t> chunks;
        Status outcome;
    };
    const std::vector<Case> cases = {
        {1018, {1018}, SUCCESS}, {1020, {1018, 2}, SUCCESS}, {1019, {}, INVALID_FIRMWARE}, {0, {}, INVALID_FIRMWARE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Link link;
        ASSERT_TRUE(link.open());
        // The image comes from a hex file that srec_cat wrote (odd sizes
        // cannot be written as 16-bit words, so those are made in memory).
        std::shared_ptr<Firmware> firmware = std::make_shared<Firmware>();
        std::string data = Pattern(c.size, 5);
        if (c.size % 2 == 0 && c.size > 0) {
            test::MakeHexFile(dir_, dir_.file("e.hex"), test::ExternalImage(data));
            ASSERT_EQ(FirmwareUtils::getFirmware(dir_.file("e.hex"), firmware), SUCCESS);
        } else {
            firmware->data = Bytes(data);
        }
        sendExternal(link, firmware);
        ASSERT_TRUE(link.lines().saw(Line(c.outcome)));
        auto sent = commands(link, EXTERNAL_DOWNLOAD);
        ASSERT_EQ(sent.size(), c.chunks.size());
        std::string joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            const size_t length = static_cast<size_t>((sent[i][2] << 8) | sent[i][3]);
            EXPECT_EQ(length, c.chunks[i]);
            joined.append(sent[i].begin() + 4, sent[i].begin() + 4 + static_cast<long>(length));
        }
        if (c.outcome == SUCCESS) {
            EXPECT_EQ(joined, data);
            EXPECT_EQ(link.device().externalMemory(), Bytes(data));
        }
    }
    Link link;
    ASSERT_TRUE(link.open());
    sendExternal(link, rawImage(2036));
    ASSERT_TRUE(link.lines().saw(Line(SUCCESS)));
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"progress 1 50", "progress 1 100", Line(SUCCESS)}));
}

TEST_F(VortenCommandTest, StillWorkingAnswersRunIntoTheAnswerLimit) {
    setSecondLength(50ms);
    Link link;
    ASSERT_TRUE(link.open());
    link.device().configure([](auto& b) {
        b.workingAnswers = 50;  // and then nothing more than "still working"
        b.answers[SET_VERSION] = {test::kOnlyWorking};
    });
    const auto start = std::chrono::steady_clock::now();
    link.send([&](test::RecordingOperation& op) {
        return new SetVersionRequest(op.deviceHandler_, link.completion(), link.timeout());
    });
    ASSERT_TRUE(link.lines().saw("timeout"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);  // 60 library seconds
    std::this_thread::sleep_for(100ms);                           // a second outcome would show here
    EXPECT_EQ(link.lines().list(), (std::vector<std::string>{"timeout"}));
}

TEST_F(VortenCommandTest, AnswerAndTimeoutRacingGiveOneOutcome) {
    // The answer limit is made about as long as the device takes to answer.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        setSecondLength(std::chrono::microseconds(50 + 20 * round));
        Link link;
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) { b.workingAnswers = round % 3; });
        link.send([&](test::RecordingOperation& op) {
            return new SetVersionRequest(op.deviceHandler_, link.completion(), link.timeout());
        });
        ASSERT_TRUE(link.lines().sawCount(1));
        link.drop();
        link.onEventThread([](test::RecordingOperation&) {});
        auto lines = link.lines().list();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0] == "timeout" || lines[0] == Line(SUCCESS)) << lines[0];
    }
}

TEST_F(VortenCommandTest, CommandAnswers) {
    struct Case {
        const char* name;
        std::function<Request*(Link&, test::RecordingOperation&)> make;
        std::deque<int> answers;  // status bytes the device gives to the command
        int answerLength;
        std::vector<std::string> lines;
        std::vector<std::vector<unsigned char>> sent;  // command byte and payload start
    };
    auto version = [](FirmwareType type) {
        return [type](Link& link, test::RecordingOperation& op) -> Request* {
            return new VersionRequest(
                op.deviceHandler_,
                [&link](Status s, const std::string& t) { link.lines().add("info " + std::to_string(s) + " " + t); },
                link.timeout(), type);
        };
    };
    const std::vector<Case> cases = {
        {"internal version", version(FIRMWARE_INTERNAL), {}, 17, {"info 0 10.0.255.7"}, {{8, 0}}},
        {"external version", version(FIRMWARE_EXTERNAL), {}, 17, {"info 0 5.6.7.8"}, {{9, 0}}},
        {"version, error byte", version(FIRMWARE_INTERNAL), {3}, 17, {"info 15 "}, {{8}}},
        {"version, 6 bytes received", version(FIRMWARE_INTERNAL), {}, 6, {"info 15 "}, {{8}}},
        {"version, other type", version(static_cast<FirmwareType>(2)), {}, 17, {"info 2 "}, {}},
        {"status-only report too short",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             return new SetVersionRequest(op.deviceHandler_, l.completion(), l.timeout());
         },
         {0},
         2,
         {Line(DEVICE_ERROR)},
         {{0x29, 0}}},
        {"set target mode 0",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             return new SetTargetModeRequest(op.deviceHandler_, l.completion(), l.timeout(),
                                             SetTargetModeRequest::TARGET_MODE_0);
         },
         {},
         17,
         {Line(SUCCESS)},
         {{0x2B, 0, 0}}},
        {"erase, error byte",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             return new EraseExternalFlashRequest(op.deviceHandler_, l.completion(), l.timeout());
         },
         {2},
         17,
         {Line(DEVICE_ERROR)},
         {{2, 0}}},
        {"reboot answered 0",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             return new RebootRequest(op.deviceHandler_, l.completion(), l.timeout(), RebootRequest::REBOOT_TO_NORMAL);
         },
         {0},
         17,
         {Line(DEVICE_ERROR)},
         {{1, 2, 0}}},
        {"reboot answered 1",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             return new RebootRequest(op.deviceHandler_, l.completion(), l.timeout(), RebootRequest::REBOOT_TO_NORMAL);
         },
         {1},
         17,
         {Line(SUCCESS)},
         {{1, 2, 0}}},
        {"verify, checksum refused",
         [](Link& l, test::RecordingOperation& op) -> Request* {
             auto f = std::make_shared<Firmware>();
             f->crc = 0x44332211;
             return new ExternalVerifyRequest(op.deviceHandler_, l.completion(), l.timeout(), f);
         },
         {2},
         17,
         {Line(DEVICE_ERROR)},
         {{4, 0, 4, 0x11, 0x22, 0x33, 0x44, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) {
            b.internalVersion[0] = 10;
            b.internalVersion[1] = 0;
            b.internalVersion[2] = 255;
            b.internalVersion[3] = 7;
            b.answerLength = c.answerLength;
            b.restartOnReboot = false;
            for (unsigned char command : {1, 2, 4, 8, 9, 0x29, 0x2B}) {
                b.answers[command] = c.answers;
            }
        });
        link.send([&](test::RecordingOperation& op) { return c.make(link, op); });
        ASSERT_TRUE(link.lines().sawCount(c.lines.size()));
        link.onEventThread([](test::RecordingOperation&) {});
        EXPECT_EQ(link.lines().list(), c.lines);
        auto sent = link.received('O');
        ASSERT_EQ(sent.size(), c.sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_TRUE(std::equal(c.sent[i].begin(), c.sent[i].end(), sent[i].begin() + 1));
            EXPECT_TRUE(std::all_of(sent[i].begin() + 1 + static_cast<long>(c.sent[i].size()), sent[i].end(),
                                    [](unsigned char b) { return b == 0; }));
        }
    }
}

TEST_F(VortenCommandTest, VerifySendsTheHexHeaderChecksumThenAsksForValidation) {
    Link link;
    ASSERT_TRUE(link.open());
    const std::string image = test::ExternalImage(Pattern(64), 0xCAFEF00D);
    test::MakeHexFile(dir_, dir_.file("v.hex"), image);
    auto firmware = std::make_shared<Firmware>();
    ASSERT_EQ(FirmwareUtils::getFirmware(dir_.file("v.hex"), firmware), SUCCESS);
    link.send([&](test::RecordingOperation& op) {
        return new ExternalVerifyRequest(op.deviceHandler_, link.completion(), link.timeout(), firmware);
    });
    ASSERT_TRUE(link.lines().saw(Line(SUCCESS)));
    auto sent = link.received('O');
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::vector<unsigned char>(sent[0].begin() + 1, sent[0].begin() + 8),
              (std::vector<unsigned char>{
                  4, 0, 4, static_cast<unsigned char>(image[136]), static_cast<unsigned char>(image[137]),
                  static_cast<unsigned char>(image[138]), static_cast<unsigned char>(image[139])}));  // as in the file
    EXPECT_EQ(std::vector<unsigned char>(sent[1].begin() + 1, sent[1].begin() + 3), (std::vector<unsigned char>{5, 2}));
}

TEST_F(VortenCommandTest, DroppedRequestLeavesNoCallbackBehind) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Link link;
        ASSERT_TRUE(link.open());
        link.device().configure([&](auto& b) { b.workingAnswers = round % 4; });
        // Dropped while the device may be answering: nothing is reported and
        // nothing freed is touched (the sanitizer builds watch).
        link.send([&](test::RecordingOperation& op) {
            return new ExternalDownloadRequest(op.deviceHandler_, link.completion(), link.timeout(), rawImage(4000),
                                               link.progress());
        });
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 * round));  // varies where it is dropped
        }
        link.drop();
        // A later request gets its own answers.
        link.send([&](test::RecordingOperation& op) {
            return new SetVersionRequest(
                op.deviceHandler_, [&link](Status s) { link.lines().add("set version " + std::to_string(s)); },
                link.timeout());
        });
        ASSERT_TRUE(link.lines().saw("set version 0"));
    }
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
