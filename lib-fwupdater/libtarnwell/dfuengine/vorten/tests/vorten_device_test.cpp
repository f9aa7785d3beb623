// Vorten firmware downloads end to end through the public interface against
// the simulated accessory, which restarts across mode changes (leaving USB
// and coming back with another product id and the same serial number): the
// internal (DFU) download, the external-flash download, and their failure and
// retry paths. The device's memories must end up equal to the image files'
// bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "VortenDevices.h"

namespace kavro::tarnwell::vorten {
namespace {

using namespace std::chrono_literals;
using kavro::testing::readFile;
using kavro::testing::TempDir;
using test::Bench;
using test::Bytes;
using test::Client;
using test::kDfuProduct;
using test::kNormalProduct;
using test::kSilence;
using test::Pattern;
using test::SimDevice;

std::string Completed(Status s) {
    return "completed " + std::to_string(s);
}

class VortenDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Bench::get(); }
    // A restart takes the simulator no time; two library seconds bound each
    // status read, which needs room on a loaded machine.
    void SetUp() override { setSecondLength(250ms); }
    void TearDown() override { setSecondLength(1s); }

    // Plugs a new accessory and waits for the client's connected report.
    std::shared_ptr<SimDevice> plug(int product = kNormalProduct,
                                    const std::function<void(SimDevice&)>& prepare = nullptr) {
        serial_ = "VOR-" + std::to_string(++count_);
        auto device = Bench::get().plug(serial_, product);
        if (prepare) {
            prepare(*device);
        }
        Bench::get().source->arrive(device->entry());
        EXPECT_TRUE(Bench::get().connections.saw("+" + serial_));
        identifier_ = Bench::get().connections.identifier(serial_);
        return device;
    }
    void download(const std::string& path, Client& client) {
        Bench::get().manager->downloadFirmware(identifier_, path, client);
    }
    long terminations() { return Bench::get().connections.count("-" + serial_); }

    // An internal image file; `sent` gets the bytes a download must deliver.
    std::string internalFile(size_t payload, std::string& sent) {
        test::MakeDfuFile(dir_.file("i.dfu"), Pattern(payload, 11));
        std::string file = readFile(dir_.file("i.dfu"));
        sent = file.substr(0, file.size() - 16);
        return dir_.file("i.dfu");
    }
    // An external image file; `data` gets the bytes after its header.
    std::string externalFile(size_t size, std::string& data) {
        data = Pattern(size, 13);
        test::MakeHexFile(dir_, dir_.file("e.hex"), test::ExternalImage(data, 0x0BADCAFE));
        return dir_.file("e.hex");
    }

    static inline int count_ = 0;
    std::string serial_;
    std::shared_ptr<DeviceIdentifier> identifier_;
    TempDir dir_;
};

TEST_F(VortenDeviceTest, InternalDownloadFromNormalMode) {
    auto device = plug();
    std::string sent;
    const std::string path = internalFile(4000, sent);
    DeviceDetails details;
    ASSERT_EQ(Bench::get().manager->verifyFirmware(identifier_, path, details), SUCCESS);
    EXPECT_EQ(details, (DeviceDetails{{"Internal Version", ""}}));
    Client client;
    download(path, client);
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    auto lines = client.lines.list();
    EXPECT_EQ(lines.front(), "started");
    EXPECT_EQ(client.lines.count("started"), 1);
    EXPECT_EQ(client.lines.count("progress 1 100"), 1);
    EXPECT_EQ(lines.back(), Completed(SUCCESS));
    EXPECT_EQ(lines.size(), 2 + 5u);  // 24, 49, 74, 99 and 100 percent of 4080 bytes in 1017-byte blocks
    EXPECT_EQ(device->internalMemory(), Bytes(sent));
    EXPECT_EQ(device->product(), kNormalProduct);
    EXPECT_EQ(device->restarts(), 3);  // into DFU mode, the chip reset, the reboot
    EXPECT_EQ(terminations(), 0);
    // The version and the target mode were recorded after the return.
    std::vector<unsigned char> commands;
    for (auto& r : device->received()) {
        if (r.kind == 'O') {
            commands.push_back(r.bytes[1]);
        }
    }
    EXPECT_EQ(commands,
              (std::vector<unsigned char>{EXTERNAL_REBOOT, SET_VERSION, SET_TARGET_MODE, EXTERNAL_REBOOT_TO_MODE}));
    // The device is idle again.
    std::atomic<int> answered{0};
    Bench::get().manager->getDeviceDetails(identifier_, [&](const std::shared_ptr<DeviceIdentifier>&, const Status& s,
                                                            const DeviceDetails&) { answered = s == SUCCESS ? 1 : 2; });
    EXPECT_TRUE(kavro::testing::eventually([&] { return answered == 1; }));
}

TEST_F(VortenDeviceTest, InternalDownloadOfADeviceAlreadyInDfuMode) {
    // A corrupt firmware keeps it in DFU mode, where it is served.
    auto device = plug(kDfuProduct, [](SimDevice& d) { d.setStatus(10, 2); });
    std::string sent;
    Client client;
    download(internalFile(1500, sent), client);
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    EXPECT_EQ(device->internalMemory(), Bytes(sent));
    EXPECT_EQ(device->restarts(), 2);                 // the chip reset, the reboot
    EXPECT_EQ(device->received().front().kind, 'G');  // the status clear comes first
    EXPECT_EQ(terminations(), 0);
}

TEST_F(VortenDeviceTest, ExternalDownload) {
    auto device = plug();
    std::string data;
    Client client;
    download(externalFile(5000, data), client);
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    EXPECT_EQ(device->externalMemory(), Bytes(data));
    EXPECT_EQ(client.lines.count("started"), 1);
    EXPECT_EQ(client.lines.list().back(), Completed(SUCCESS));
    EXPECT_EQ(client.lines.count("progress 1 100"), 1);
    EXPECT_EQ(device->restarts(), 1);
    EXPECT_EQ(terminations(), 0);
}

TEST_F(VortenDeviceTest, RequestsDuringADownloadAreBusy) {
    auto device =
        plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.holdAnswers = {EXTERNAL_ERASE}; }); });
    std::string data;
    Client client;
    download(externalFile(100, data), client);
    ASSERT_TRUE(kavro::testing::eventually([&] { return !device->received().empty(); }));
    Client second;
    download(externalFile(100, data), second);
    EXPECT_TRUE(second.lines.saw(Completed(BUSY)));
    std::atomic<int> details{-1};
    Bench::get().manager->getDeviceDetails(identifier_, [&](const std::shared_ptr<DeviceIdentifier>&, const Status& s,
                                                            const DeviceDetails&) { details = s; });
    EXPECT_TRUE(kavro::testing::eventually([&] { return details == BUSY; }));
    // The first erase answers after its limit, when the second has been sent.
    ASSERT_TRUE(kavro::testing::eventually([&] { return device->heldAnswers() == 2; }, 60000));
    device->configure([](auto& b) { b.holdAnswers.clear(); });
    device->releaseHeldAnswers(2);
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
}

TEST_F(VortenDeviceTest, NoDropOffAfterTheRebootGives15AndKeepsTheEngine) {
    auto device = plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.restartOnReboot = false; }); });
    std::string data;
    Client client;
    download(externalFile(100, data), client);
    ASSERT_TRUE(client.lines.saw(Completed(DEVICE_ERROR), 60000));
    EXPECT_EQ(terminations(), 0);
    Client again;
    download(externalFile(100, data), again);
    ASSERT_TRUE(again.lines.saw(Completed(DEVICE_ERROR), 60000));  // served again
}

TEST_F(VortenDeviceTest, DropOffDuringTheDfuDownloadIsRetriedOnce) {
    auto device = plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.dropAtBlock = 2; }); });
    std::string sent;
    Client client;
    download(internalFile(5000, sent), client);
    ASSERT_TRUE(client.lines.saw("progress 3 0", 60000));
    device->comeBack();  // within the 30 seconds
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    EXPECT_EQ(client.lines.count("progress 3 0"), 1);
    EXPECT_EQ(client.lines.count("started"), 2);
    EXPECT_EQ(device->internalMemory(), Bytes(sent));
    EXPECT_EQ(terminations(), 0);
}

TEST_F(VortenDeviceTest, SecondDropOffEndsWith9) {
    auto device = plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.dropAtBlock = 1; }); });
    std::string sent;
    Client client;
    download(internalFile(5000, sent), client);
    ASSERT_TRUE(client.lines.saw("progress 3 0", 60000));
    device->configure([](auto& b) { b.dropAtBlock = 1; });
    device->comeBack();
    ASSERT_TRUE(client.lines.saw(Completed(DISCONNECTED), 60000));
    EXPECT_TRUE(Bench::get().connections.saw("-" + serial_));
}

TEST_F(VortenDeviceTest, ReturnInDfuModeAfterTheDownloadGetsOneMorePass) {
    auto device =
        plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.alwaysReturnProduct = kDfuProduct; }); });
    std::string sent;
    Client client;
    download(internalFile(1500, sent), client);
    ASSERT_TRUE(client.lines.saw(Completed(DEVICE_ERROR), 60000));
    EXPECT_EQ(client.lines.count("started"), 2);
    EXPECT_EQ(terminations(), 0);
}

TEST_F(VortenDeviceTest, ErrorAnswerFollowedByADropOffIsRetried) {
    auto device = plug(kNormalProduct, [](SimDevice& d) {
        d.configure([](auto& b) {
            b.answers[SET_VERSION] = {15};
            b.returnOnClose = false;
        });
    });
    std::string data;
    Client client;
    download(externalFile(200, data), client);
    ASSERT_TRUE(kavro::testing::eventually([&] {
        for (auto& r : device->received()) {
            if (r.kind == 'O' && r.bytes[1] == SET_VERSION) {
                return true;
            }
        }
        return false;
    }));
    device->dropOff(0);  // within the 2 seconds given
    ASSERT_TRUE(client.lines.saw("progress 3 0", 60000));
    device->comeBack();
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    EXPECT_EQ(client.lines.count("started"), 2);
    EXPECT_EQ(device->externalMemory(), Bytes(data));
}

TEST_F(VortenDeviceTest, VerifyAnswer15WithoutDropOffGives14) {
    auto device = plug(kNormalProduct,
                       [](SimDevice& d) { d.configure([](auto& b) { b.answers[EXTERNAL_VERIFY_VALIDATE] = {15}; }); });
    std::string data;
    Client client;
    const auto start = std::chrono::steady_clock::now();
    download(externalFile(200, data), client);
    ASSERT_TRUE(client.lines.saw(Completed(COMMUNICATION_FAILURE), 60000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);  // two library seconds
    EXPECT_EQ(terminations(), 0);
}

TEST_F(VortenDeviceTest, EraseTimeouts) {
    setSecondLength(30ms);  // 60-second answer limits, no status reads
    // The first erase answers after its limit, when the second has been
    // sent; or neither answers.
    for (const Status outcome : {SUCCESS, TIMEOUT}) {
        SCOPED_TRACE(outcome);
        auto device = plug(kNormalProduct, [&](SimDevice& d) {
            d.configure([&](auto& b) {
                if (outcome == SUCCESS) {
                    b.holdAnswers = {EXTERNAL_ERASE};
                } else {
                    b.answers[EXTERNAL_ERASE] = {kSilence, kSilence};
                }
            });
        });
        std::string data;
        Client client;
        download(externalFile(200, data), client);
        if (outcome == SUCCESS) {
            ASSERT_TRUE(kavro::testing::eventually([&] { return device->heldAnswers() == 2; }, 60000));
            device->configure([](auto& b) { b.holdAnswers.clear(); });
            device->releaseHeldAnswers(2);
        }
        ASSERT_TRUE(client.lines.saw(Completed(outcome), 60000));
        size_t erases = 0;
        for (auto& r : device->received()) {
            erases += r.kind == 'O' && r.bytes[1] == EXTERNAL_ERASE ? 1 : 0;
        }
        EXPECT_EQ(erases, 2u);
    }
}

// The "ready" of an erase that timed out comes while the second erase is
// still running: it must not start the transfer.
TEST_F(VortenDeviceTest, LateAnswerOfATimedOutEraseIsNotTheNextOnes) {
    setSecondLength(30ms);  // 60-second answer limits
    auto device =
        plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.holdAnswers = {EXTERNAL_ERASE}; }); });
    auto sent = [&](unsigned char command) {
        size_t n = 0;
        for (auto& r : device->receivedOf('O')) {
            n += r[1] == command ? 1 : 0;
        }
        return n;
    };
    std::string data;
    Client client;
    download(externalFile(3000, data), client);
    ASSERT_TRUE(kavro::testing::eventually([&] { return sent(EXTERNAL_ERASE) == 2; }, 20000));
    ASSERT_TRUE(kavro::testing::eventually([&] { return device->heldAnswers() == 2; }));
    device->releaseHeldAnswers(1);  // the first erase's
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sent(EXTERNAL_DOWNLOAD), 0u);
    EXPECT_EQ(client.lines.count("started"), 0);
    device->configure([](auto& b) { b.holdAnswers.clear(); });
    device->releaseHeldAnswers(1);  // the second erase's
    ASSERT_TRUE(client.lines.saw(Completed(SUCCESS), 60000));
    EXPECT_EQ(device->externalMemory(), Bytes(data));
    EXPECT_EQ(client.lines.count("started"), 1);
}

TEST_F(VortenDeviceTest, ReturnThatCannotBeOpenedGives14AndEnds) {
    auto device = plug(kNormalProduct, [](SimDevice& d) { d.configure([](auto& b) { b.returnOnClose = false; }); });
    std::string data;
    Client client;
    download(externalFile(200, data), client);
    ASSERT_TRUE(kavro::testing::eventually([&] { return device->restarts() == 1 && device->openHandles() == 0; }));
    Bench::get().transport->add(serial_, kNormalProduct);  // a second device with the same serial number
    device->comeBack();
    ASSERT_TRUE(client.lines.saw(Completed(COMMUNICATION_FAILURE), 60000));
    EXPECT_TRUE(Bench::get().connections.saw("-" + serial_));
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
