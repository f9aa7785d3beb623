// A simulated gimbal through the public interface: it arrives through the
// queued device source, is brought up over a pseudo-terminal, answers details
// requests and takes firmware downloads across its restarts (each restart
// closes its pseudo-terminal, the source reports the departure, and a new
// pseudo-terminal appears under the same USB location).
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>

#include "../../../devicemanager/tests/TestEngine.h"
#include "TrebulonGimbal.h"
#include "TrebulonImages.h"
#include "TrebulonSimulator.h"
#include "kavro/tarnwell/trebulon/Firmware.h"
#include "kavro/tarnwell/utils/TimeScale.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace std::chrono_literals;
using kavro::tarnwell::test::Connections;
using kavro::tarnwell::test::Operation;
using test::Application;
using test::Bootloader;
using test::Gimbal;
using test::Simulator;
using test::source;

Connections* connections = nullptr;
DeviceManager* manager = nullptr;

struct Answer {
    std::mutex mutex;
    std::vector<std::pair<Status, DeviceDetails>> answers;  // guarded by mutex
    DeviceDetailsFunction function() {
        return [this](const std::shared_ptr<DeviceIdentifier>&, const Status& s, const DeviceDetails& d) {
            std::lock_guard<std::mutex> hold(mutex);
            answers.emplace_back(s, d);
        };
    }
    bool wait(size_t n = 1) {
        return kavro::testing::eventually([&] {
            std::lock_guard<std::mutex> hold(mutex);
            return answers.size() >= n;
        });
    }
};

class TrebulonDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (manager != nullptr) {
            return;
        }
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source = queued.get();
        DeviceController::setEventSource(std::move(queued));
        manager = DeviceManager::getInstance();
        if (std::getenv("TARNWELL_TEST_LOG") != nullptr) {
            manager->registerLogger([](const LogType& type, const std::string& text) {
                if (type != LOG_TRACE || text.find(" : start") == std::string::npos) {
                    std::fprintf(stdout, "%ld %d %s\n",
                                 static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() /
                                                   1000000 % 100000),
                                 static_cast<int>(type), text.c_str());
                }
            });
        }
        connections = new Connections();
        ASSERT_EQ(manager->registerType(DEVICE_TYPE_TREBULON, *connections), SUCCESS);
    }
    // Long enough for a restart of the simulated gimbal within the 30-second
    // waits on a loaded machine.
    void SetUp() override { setSecondLength(20ms); }
    void TearDown() override { setSecondLength(1s); }

    std::string write(uint32_t type, const std::string& payload, uint32_t version = 0x01020304) {
        std::string path = dir_.file("image" + std::to_string(++count_) + ".bin");
        EXPECT_TRUE(kavro::testing::writeFile(path, test::ImageFile(type, payload, version)));
        return path;
    }
    static std::string imageVersion(const std::string& path) {
        std::shared_ptr<Firmware> image;
        EXPECT_EQ(Firmware::getFirmware(path, image), SUCCESS);
        return image->version();
    }

    kavro::testing::TempDir dir_;
    int count_ = 0;
};

const std::map<int, std::string> kInfo = {{0x18, "GRIP-0001"},
                                          {0x14, "TRS.01.02.03.04"},
                                          {0x16, "TRB.00.02.11.05"},
                                          {0x1C, "TSM-77"},
                                          {0x1A, "TSM.03.00.00.01"}};

TEST_F(TrebulonDeviceTest, DetailsOfAConnectedGimbal) {
    Gimbal gimbal(2, {Application(kInfo)});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Answer answer;
    manager->getDeviceDetails(gimbal.id(), answer.function());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.answers[0].first, SUCCESS);
    EXPECT_EQ(answer.answers[0].second, (DeviceDetails{{"DravoGrip Serial", "GRIP-0001"},
                                                       {"DravoGrip Version", "TRS.01.02.03.04"},
                                                       {"DravoGrip Bootloader Version", "TRB.00.02.11.05"},
                                                       {"Gimbal Serial", "TSM-77"},
                                                       {"Gimbal Version", "TSM.03.00.00.01"}}));
    EXPECT_EQ(gimbal.received(), "\x1E\x18\x14\x16\x1C\x1A");
    // A second request is taken by the fresh no-operation without a new reset.
    manager->getDeviceDetails(gimbal.id(), answer.function());
    ASSERT_TRUE(answer.wait(2));
    EXPECT_EQ(answer.answers[1].first, SUCCESS);
    EXPECT_EQ(gimbal.appearances(), 1);
    gimbal.unplug();
    EXPECT_TRUE(connections->saw("-" + gimbal.name()));
}

// The protocol is binary: 0x0D and 0x0A bytes in lengths, texts, counts and
// checksums pass unchanged through a port that started with cooked settings.
TEST_F(TrebulonDeviceTest, CarriageReturnsAndNewlinesPassUnchanged) {
    const std::map<int, std::string> info = {{0x18, "GRIP-00000013"},      // length byte 0x0D
                                             {0x14, "TRS.01\r02.03\n0D"},  // 0x0D and 0x0A inside
                                             {0x16, "TRB\r\n"},
                                             {0x1C, "TSM-\r\r\r\r\r\r\r\r\r"},
                                             {0x1A, std::string("\n\r", 2)}};
    Gimbal gimbal(9, {Application(info)});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Answer answer;
    manager->getDeviceDetails(gimbal.id(), answer.function());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.answers[0].first, SUCCESS);
    EXPECT_EQ(answer.answers[0].second, (DeviceDetails{{"DravoGrip Serial", info.at(0x18)},
                                                       {"DravoGrip Version", info.at(0x14)},
                                                       {"DravoGrip Bootloader Version", info.at(0x16)},
                                                       {"Gimbal Serial", info.at(0x1C)},
                                                       {"Gimbal Version", info.at(0x1A)}}));
    EXPECT_EQ(gimbal.received(), "\x1E\x18\x14\x16\x1C\x1A");
    gimbal.unplug();

    // A bootloader image of 0x0D0D bytes, carriage returns and newlines in
    // its payload, whose CRC-32 is 0x0A0D0D0A.
    std::string payload = test::Payload(0x0D0D - 4);
    for (size_t i = 0; i < payload.size(); i += 7) {
        payload[i] = i % 2 == 0 ? '\r' : '\n';
    }
    payload = test::ForgeCrc(payload, 0x0A0D0D0A);
    std::string path = dir_.file("boot.bin");
    ASSERT_TRUE(kavro::testing::writeFile(path, test::ImageFile(0x97, payload, 0x0D0A0D0A)));
    Simulator::Script restart = Application(info);
    restart.resetAfterFinal = true;
    auto after = info;
    after[0x16] = imageVersion(path);
    Gimbal loader(9, {restart, Application(after)}, 1);
    ASSERT_TRUE(connections->saw("+" + loader.name()));
    Operation operation;
    manager->downloadFirmware(loader.id(), path, operation);
    ASSERT_TRUE(operation.saw("completed " + loader.name() + " SUCCESS")) << ::testing::PrintToString(operation.list());
    const std::string header("\x03\x0D\x0D\x00\x00\x0A\x0D\x0D\x0A\x00\x00\x00\x00", 13);
    EXPECT_EQ(loader.received(), "\x1E\x0C" + header + payload + "\x1E\x16");
}

TEST_F(TrebulonDeviceTest, DetailsEndEarly) {
    auto emptyTesmarSerial = kInfo;
    emptyTesmarSerial[0x1C] = "";
    auto emptyTesmarVersion = kInfo;
    emptyTesmarVersion[0x1A] = "";
    auto noBootloaderVersion = kInfo;
    noBootloaderVersion[0x16] = "";
    Simulator::Script unknown;
    unknown.modeAnswers = {0x00};
    Simulator::Script silentVersion = Application(kInfo);
    silentVersion.infoAck[0x14] = -1;
    struct Case {
        const char* name;
        Simulator::Script script;
        Status status;
        size_t keys;
    };
    const Case cases[] = {
        {"bootloader mode", Bootloader(), BOOTLOADER_MODE, 0},
        {"unknown mode", unknown, DEVICE_ERROR, 0},
        {"empty Tesmar serial", Application(emptyTesmarSerial), SUCCESS, 3},
        {"empty Tesmar version", Application(emptyTesmarVersion), DEVICE_ERROR, 4},
        {"empty bootloader version", Application(noBootloaderVersion), DEVICE_ERROR, 2},
        {"silent at the version", silentVersion, TIMEOUT, 1},
    };
    unsigned port = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gimbal gimbal(port++, {c.script});
        ASSERT_TRUE(connections->saw("+" + gimbal.name()));
        Answer answer;
        manager->getDeviceDetails(gimbal.id(), answer.function());
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.answers[0].first, c.status);
        EXPECT_EQ(answer.answers[0].second.size(), c.keys);
    }
}

TEST_F(TrebulonDeviceTest, UnplugDuringTheSerialNumberEndsTheDevice) {
    Simulator::Script script = Application(kInfo);
    script.infoAck[0x18] = -1;  // the serial number never comes
    setSecondLength(1s);
    Gimbal gimbal(10, {script});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Answer answer;
    manager->getDeviceDetails(gimbal.id(), answer.function());
    ASSERT_TRUE(kavro::testing::eventually([&] { return gimbal.received() == "\x1E\x18"; }));
    gimbal.unplug();
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.answers[0].first, DISCONNECTED);
    EXPECT_TRUE(connections->saw("-" + gimbal.name()));
}

TEST_F(TrebulonDeviceTest, TesmarDownloadWaitsForTheStartupThenChecksTheVersion) {
    std::string path = write(0x8A, test::Payload(300), 0x03000001);
    auto info = kInfo;
    info[0x1A] = imageVersion(path);
    Gimbal gimbal(11, {Application(info)});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Operation operation;
    manager->downloadFirmware(gimbal.id(), path, operation);
    ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " SUCCESS"));
    auto lines = operation.list();
    EXPECT_EQ(lines.front(), "started " + gimbal.name());
    EXPECT_EQ(lines[lines.size() - 2], "progress 100");
    std::string file = kavro::testing::readFile(path);
    std::string wire = gimbal.received();
    // Mode, update start, the 9-byte header, the whole file, the version request.
    EXPECT_EQ(wire.substr(0, 2), "\x1E\x0D");
    EXPECT_EQ(wire.substr(11, file.size()), file);
    EXPECT_EQ(wire.substr(11 + file.size()), "\x1A");
    EXPECT_EQ(gimbal.appearances(), 1);
}

TEST_F(TrebulonDeviceTest, ApplicationImageAcrossTheResetIntoTheBootloaderAndTheRestart) {
    std::string path = write(0x8C, test::Payload(1000), 0x01020305);
    std::string payload = test::Payload(1000);
    Simulator::Script first = Application(kInfo);
    first.resetAfterStart = true;
    Simulator::Script second = Bootloader();
    second.resetAfterFinal = true;
    auto info = kInfo;
    info[0x14] = imageVersion(path);
    Gimbal gimbal(12, {first, second, Application(info)});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Operation operation;
    manager->downloadFirmware(gimbal.id(), path, operation);
    ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " SUCCESS"));
    EXPECT_EQ(gimbal.appearances(), 3);
    std::string wire = gimbal.received();
    EXPECT_EQ(wire.substr(0, 3), "\x1E\x01\x1E");
    EXPECT_EQ(wire.substr(16, 1000), payload);  // after the 13-byte header
    EXPECT_EQ(wire.substr(1016), "\x1E\x14");
    // The client saw neither a departure nor a second arrival.
    EXPECT_EQ(connections->count("+" + gimbal.name()), 1);
    EXPECT_EQ(connections->count("-" + gimbal.name()), 0);
}

TEST_F(TrebulonDeviceTest, DownloadFailures) {
    std::string boot = write(0x97, test::Payload(200), 0x05110200);
    std::string version = imageVersion(boot);
    auto shorter = kInfo;
    shorter[0x16] = version.substr(0, version.size() - 1);
    auto longer = kInfo;
    longer[0x16] = version + "0";
    auto other = kInfo;
    other[0x16] = version;
    other[0x16].back() = '9';
    Simulator::Script restart = Application(kInfo);
    restart.resetAfterFinal = true;
    Simulator::Script noDisconnect = Application(kInfo);  // the application image needs a reset
    Simulator::Script wrongMode = Application(kInfo);
    wrongMode.resetAfterStart = true;
    std::string app = write(0x8C, test::Payload(100));
    Simulator::Script silentStart = Application(kInfo);
    silentStart.startAnswer = -1;
    struct Case {
        const char* name;
        std::vector<Simulator::Script> scripts;
        std::string path;
        Status status;
    };
    const Case cases[] = {
        {"version one byte shorter", {restart, Application(shorter)}, boot, DEVICE_ERROR},
        {"version one byte longer", {restart, Application(longer)}, boot, DEVICE_ERROR},
        {"version one byte different", {restart, Application(other)}, boot, DEVICE_ERROR},
        {"bootloader image in bootloader mode", {Bootloader()}, boot, BOOTLOADER_MODE},
        {"no disconnect after the update start", {noDisconnect}, app, DEVICE_ERROR},
        {"wrong mode after the reset", {wrongMode, Application(kInfo)}, app, DEVICE_ERROR},
        {"missing file", {Application(kInfo)}, dir_.file("missing.bin"), FILE_UNREADABLE},
        {"silent update start", {silentStart}, boot, TIMEOUT},
    };
    unsigned hubPort = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gimbal gimbal(15, c.scripts, hubPort++);
        ASSERT_TRUE(connections->saw("+" + gimbal.name()));
        Operation operation;
        manager->downloadFirmware(gimbal.id(), c.path, operation);
        ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " " + ResultText(c.status)))
            << ::testing::PrintToString(operation.list());
        if (c.status == FILE_UNREADABLE) {
            EXPECT_EQ(operation.list().size(), 1u);  // no start
        }
    }
}

TEST_F(TrebulonDeviceTest, GimbalThatDoesNotComeBackEndsTheDevice) {
    std::string app = write(0x8C, test::Payload(100));
    Simulator::Script leaves = Application(kInfo);
    leaves.resetAfterStart = true;
    Gimbal gimbal(13, {leaves});
    gimbal.stayAwayAfter(1);
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Operation operation;
    manager->downloadFirmware(gimbal.id(), app, operation);
    ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " TIMEOUT"));
    EXPECT_TRUE(connections->saw("-" + gimbal.name()));
}

TEST_F(TrebulonDeviceTest, DetailsDuringADownloadAndUnplugDuringTheTransfer) {
    std::string app = write(0x97, test::Payload(20000));
    Simulator::Script held = Application(kInfo);
    held.holdChunk = 20;  // 2,560 of 20,000 bytes answered, then the transfer waits for the unplug
    setSecondLength(1s);  // the 20 s answer wait outlasts the steps below
    Gimbal gimbal(14, {held});
    ASSERT_TRUE(connections->saw("+" + gimbal.name()));
    Operation operation;
    manager->downloadFirmware(gimbal.id(), app, operation);
    ASSERT_TRUE(operation.saw("progress 12"));
    Answer answer;
    manager->getDeviceDetails(gimbal.id(), answer.function());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.answers[0].first, BUSY);
    const std::vector<std::string> before = operation.list();
    EXPECT_EQ(before.back(), "progress 12") << ::testing::PrintToString(before);
    gimbal.unplug();
    ASSERT_TRUE(operation.saw("completed " + gimbal.name() + " DISCONNECTED")) << ::testing::PrintToString(operation.list());
    EXPECT_TRUE(connections->saw("-" + gimbal.name()));
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
