// Devices coming and going while clients ask: four simulated gimbals (serial
// ports on pseudo-terminals) and four simulated vorten accessories (the
// in-process HID transport) arrive and leave again and again through the
// queued device source, while four client threads ask for details, image
// checks and downloads of devices picked at random. Every request must be
// answered exactly once, and every engine that was started must report its
// end. The test counts the answers of each request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "../../dfuengine/trebulon/tests/TrebulonGimbal.h"
#include "../../dfuengine/trebulon/tests/TrebulonImages.h"
#include "../../dfuengine/vorten/tests/VortenImages.h"
#include "../../dfuengine/vorten/tests/VortenSimulator.h"
#include "kavro/tarnwell/trebulon/Firmware.h"
#include "kavro/tarnwell/trebulon/TrebulonEngine.h"
#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/vorten/VortenEngine.h"

namespace kavro::tarnwell {
namespace {

using namespace std::chrono_literals;

// Makes the family's engines and counts them.
template <typename Engine>
class CountingFactory : public EngineFactory {
public:
    std::unique_ptr<DFUEngine> create(std::shared_ptr<DeviceIdentifier> identifier, const IdentifierFunction& connected,
                                      const IdentifierFunction& terminated) override {
        auto engine = std::make_unique<Engine>(std::move(identifier), connected, terminated);
        ++made;
        return engine;
    }
    std::atomic<int> made{0};
};

struct Connections : DeviceConnectionCallback {
    void connected(DeviceInfo) override { ++up; }
    void terminated(std::shared_ptr<DeviceIdentifier>) override { ++ended; }
    std::atomic<int> up{0};
    std::atomic<int> ended{0};
};

enum Kind { DETAILS = 0, DOWNLOAD = 1, VERIFY = 2 };
const char* const kKindNames[] = {"details", "download", "verify"};

// One request: what was asked of which family, and how often it was answered.
struct Request {
    Kind kind = DETAILS;
    bool vorten = false;
    std::atomic<int> answers{0};
    std::atomic<int> status{-1};
};

// A download's client callback: its completion is the answer.
class Download : public DeviceOperationCallback {
public:
    explicit Download(Request& request) : request_(request) {}
    void started(std::shared_ptr<DeviceIdentifier>) override {}
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus&) override {}
    void completed(std::shared_ptr<DeviceIdentifier>, const Status& status) override {
        request_.status = status;
        ++request_.answers;
    }

private:
    Request& request_;
};

// A device of either family that the storm plugs and unplugs.
class StormDevice {
public:
    virtual ~StormDevice() = default;
    virtual void unplug() = 0;
    virtual void replug() = 0;
    virtual std::shared_ptr<DeviceIdentifier> id() const = 0;
    virtual bool vorten() const = 0;
};

class StormGimbal : public StormDevice {
public:
    StormGimbal(unsigned port, const trebulon::test::Simulator::Script& script) : gimbal_(port, {script}) {}
    void unplug() override { gimbal_.unplug(++unplugs_ % 2 == 0); }
    void replug() override { gimbal_.replug(); }
    std::shared_ptr<DeviceIdentifier> id() const override { return gimbal_.id(); }
    bool vorten() const override { return false; }

private:
    trebulon::test::Gimbal gimbal_;
    int unplugs_ = 0;  // every other one fails the port first
};

class StormAccessory : public StormDevice {
public:
    StormAccessory(vorten::test::SimTransport& transport, QueuedDeviceEventSource& source, const std::string& serial)
        : device_(transport.add(serial, vorten::test::kNormalProduct)), serial_(serial) {
        device_->attachSource(&source);
        source.arrive(device_->entry());
    }
    void unplug() override {
        device_->configure([](auto& b) { b.returnOnClose = false; });
        device_->dropOff(0);
    }
    void replug() override { device_->comeBack(); }
    std::shared_ptr<DeviceIdentifier> id() const override {
        return std::make_shared<DeviceIDImpl<std::string>>(serial_);
    }
    bool vorten() const override { return true; }

private:
    std::shared_ptr<vorten::test::SimDevice> device_;
    std::string serial_;
};

class ManagerStormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_TREBULON, &trebulonFactory_);
        DFUEngineManager::getInstance()->registerFactory(DEVICE_TYPE_VORTEN, &vortenFactory_);
        auto queued = std::make_unique<QueuedDeviceEventSource>();
        source_ = queued.get();
        trebulon::test::source = source_;
        DeviceController::setEventSource(std::move(queued));
        transport_ = std::make_shared<vorten::test::SimTransport>();
        vorten::HidTransport::setInstance(transport_);
        manager_ = DeviceManager::getInstance();
        if (std::getenv("TARNWELL_TEST_LOG") != nullptr) {
            manager_->registerLogger([](const LogType& type, const std::string& text) {
                if (type != LOG_TRACE || text.find(" : start") == std::string::npos) {
                    std::fprintf(stdout, "%d %s\n", static_cast<int>(type), text.c_str());
                }
            });
        }
        ASSERT_EQ(manager_->registerType(DEVICE_TYPE_TREBULON, connections_), SUCCESS);
        ASSERT_EQ(manager_->registerType(DEVICE_TYPE_VORTEN, connections_), SUCCESS);
    }
    // Short waits, so that time-outs, resets and the device's answers mix.
    void SetUp() override { setSecondLength(20ms); }
    void TearDown() override { setSecondLength(1s); }

    // Runs a storm of `cycles` departures and arrivals per device.
    void storm(int cycles, unsigned seed);

    static inline CountingFactory<trebulon::DFUEngine> trebulonFactory_;
    static inline CountingFactory<vorten::DFUEngine> vortenFactory_;
    static inline Connections connections_;
    static inline QueuedDeviceEventSource* source_ = nullptr;
    static inline std::shared_ptr<vorten::test::SimTransport> transport_;
    static inline DeviceManager* manager_ = nullptr;
    static inline int round_ = 0;
    kavro::testing::TempDir dir_;
};

void ManagerStormTest::storm(int cycles, unsigned seed) {
    const int round = ++round_;
    // The images: a gimbal part's image (no restart on the way), and an
    // accessory's external image (it reboots and comes back at the end).
    const std::string tesmar = dir_.file("tesmar.bin");
    ASSERT_TRUE(kavro::testing::writeFile(tesmar, trebulon::test::ImageFile(0x8A, trebulon::test::Payload(700))));
    std::shared_ptr<trebulon::Firmware> tesmarImage;
    ASSERT_EQ(trebulon::Firmware::getFirmware(tesmar, tesmarImage), SUCCESS);
    const std::string external = dir_.file("external.hex");
    vorten::test::MakeHexFile(dir_, external, vorten::test::ExternalImage(vorten::test::Pattern(3000)));

    trebulon::test::Simulator::Script script;
    script.info = {{0x18, "GRIP-1"},
                   {0x14, "TRS.01.02.03.04"},
                   {0x16, "TRB.00.02.11.05"},
                   {0x1C, "TSM-77"},
                   {0x1A, tesmarImage->version()}};
    std::vector<std::unique_ptr<StormDevice>> devices;
    for (unsigned i = 0; i < 4; ++i) {
        devices.push_back(std::make_unique<StormGimbal>(1 + i, script));
    }
    for (int i = 0; i < 4; ++i) {
        devices.push_back(std::make_unique<StormAccessory>(*transport_, *source_,
                                                           "STORM-" + std::to_string(round) + "-" + std::to_string(i)));
    }

    // The answers and the download callbacks outlive a failed run, whose
    // engines may still answer.
    constexpr size_t kMaxRequests = 100000;
    auto owned = std::make_unique<std::vector<Request>>(kMaxRequests);
    std::vector<Request>& requests = *owned;
    std::atomic<size_t> issued{0};
    std::mutex downloadsMutex;
    auto ownedDownloads = std::make_unique<std::vector<std::unique_ptr<Download>>>();
    std::vector<std::unique_ptr<Download>>& downloads = *ownedDownloads;  // guarded by downloadsMutex
    std::atomic<bool> stop{false};

    std::vector<std::thread> clients;
    for (unsigned c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(seed * 31 + c);
            while (!stop) {
                const size_t index = issued++;
                if (index >= kMaxRequests) {
                    return;
                }
                StormDevice& device = *devices[random() % devices.size()];
                Request& request = requests[index];
                request.vorten = device.vorten();
                const unsigned pick = random() % 6;
                request.kind = pick < 3 ? DETAILS : pick < 5 ? VERIFY : DOWNLOAD;
                const std::string& image = device.vorten() ? external : tesmar;
                if (request.kind == DETAILS) {
                    manager_->getDeviceDetails(device.id(), [&request](const std::shared_ptr<DeviceIdentifier>&,
                                                                       const Status& status, const DeviceDetails&) {
                        request.status = status;
                        ++request.answers;
                    });
                } else if (request.kind == VERIFY) {
                    DeviceDetails details;
                    request.status = manager_->verifyFirmware(device.id(), image, details);
                    ++request.answers;
                } else {
                    Download* download;
                    {
                        std::lock_guard<std::mutex> hold(downloadsMutex);
                        downloads.push_back(std::make_unique<Download>(request));
                        download = downloads.back().get();
                    }
                    manager_->downloadFirmware(device.id(), image, *download);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
            }
        });
    }

    std::vector<std::thread> comings;
    for (size_t d = 0; d < devices.size(); ++d) {
        comings.emplace_back([&, d] {
            std::mt19937 random(seed * 57 + static_cast<unsigned>(d));
            for (int cycle = 0; cycle < cycles; ++cycle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 250));
                devices[d]->unplug();
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
                devices[d]->replug();
            }
        });
    }
    for (auto& t : comings) {
        t.join();
    }
    stop = true;
    for (auto& t : clients) {
        t.join();
    }
    const size_t count = std::min(issued.load(), kMaxRequests);
    auto unanswered = [&] {
        size_t n = 0;
        for (size_t i = 0; i < count; ++i) {
            n += requests[i].answers.load() == 0 ? 1 : 0;
        }
        return n;
    };

    // The devices are present: the engines answer every request themselves.
    EXPECT_TRUE(kavro::testing::eventually([&] { return unanswered() == 0; }, 60000))
        << unanswered() << " requests unanswered while the devices are present";

    // Every engine ends once its device has gone.
    for (auto& device : devices) {
        device->unplug();
    }
    auto made = [] { return trebulonFactory_.made.load() + vortenFactory_.made.load(); };
    const bool ended = kavro::testing::eventually([&] { return connections_.ended.load() == made(); }, 60000);
    EXPECT_TRUE(ended) << connections_.ended.load() << " of " << made() << " engines reported their end";
    if (!ended) {
        (void)owned.release();
        (void)ownedDownloads.release();
    }
    EXPECT_EQ(unanswered(), 0u);

    // Tallies by family, kind and answer count (and status, for the log).
    std::map<std::string, int> tally;
    for (size_t i = 0; i < count; ++i) {
        const Request& r = requests[i];
        const std::string name = std::string(r.vorten ? "vorten " : "trebulon ") + kKindNames[r.kind];
        const int answers = r.answers.load();
        tally[name + (answers == 1 ? "" : " answered " + std::to_string(answers) + " times")]++;
        tally[name + " " + ResultText(static_cast<Status>(r.status.load()))]++;
        EXPECT_EQ(answers, 1) << "request " << i << ": " << name;
    }
    std::string summary;
    for (const auto& [name, n] : tally) {
        summary += "  " + name + ": " + std::to_string(n) + "\n";
    }
    std::printf("%zu requests, %d engines (%d reported connected)\n%s", count, made(), connections_.up.load(),
                summary.c_str());
}

TEST_F(ManagerStormTest, EveryRequestIsAnsweredOnceWhileDevicesComeAndGo) {
    storm(12, 1);
}

TEST_F(ManagerStormTest, LongStorm) {
    storm(60, 2);
}

}  // namespace
}  // namespace kavro::tarnwell
