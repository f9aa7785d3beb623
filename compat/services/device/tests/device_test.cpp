// The device stand-in on a real broker with camera volumes made for the
// test (ffmpeg-made clips and stills under DCIM, MISC/version.txt): the
// connected-devices status and enumeration progress, an offload whose copies
// equal the originals by cmp with one progress message per file, deletion of
// the offloaded files, battery and clock, and the end codes that real
// conditions give: a missing import folder, a sparse clip larger than the
// free space (truncate -s 15T, no disk used), a cancel. All read with the
// device messages.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::DeviceService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;

const char kFinished[] = "kavro/device/event/offloadFinished";

class DeviceService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe("kavro/device/#"));
    }
    // A camera volume "name" with serial id and the DCIM files made by make.
    void camera(const std::string& name, const std::string& serial) {
        for (const std::string& f : {name, name + "/DCIM", name + "/DCIM/100KAVRO", name + "/MISC"}) {
            ASSERT_EQ(mkdir(dir.file("volumes/" + f).c_str(), 0755), 0) << f;
        }
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("volumes/" + name + "/MISC/version.txt"),
                                              R"({"model":"Test Cam","firmware":"1.0","serial":")" + serial + "\"}"));
    }
    std::string card(const std::string& name, const std::string& file) {
        return dir.file("volumes/" + name + "/DCIM/100KAVRO/" + file);
    }
    void start(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--volumes-dir", dir.file("volumes"), "--interval-ms", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        svc = std::make_unique<ServiceProcess>(DEVICE_SERVICE, broker.port(), args);
        ASSERT_TRUE(svc->started());
    }
    // The last connected-devices status's states, "id state" each.
    std::vector<std::string> devices() {
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        std::vector<std::string> out;
        if (got.empty())
            return out;
        PVConnectedDevicesMsg m;
        EXPECT_TRUE(ReadAs(got.back().payload, &m));
        for (const PVDeviceInfo& d : m.DeviceArray.getVal())
            out.push_back(d.GetDeviceId() + " " + d.GetDeviceState());
        return out;
    }
    template <class M>
    void command(const std::string& id) {
        M m;
        m.SetDeviceId(id);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    PVOffloadCompleteMsg offloadEnd(size_t n) {
        PVOffloadCompleteMsg m;
        const auto got = obs.waitFor(kFinished, n, 15000);
        EXPECT_GE(got.size(), n);
        if (got.size() >= n) {
            EXPECT_TRUE(ReadAs(got[n - 1].payload, &m));
        }
        return m;
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> svc;
    bool made = (mkdir(dir.file("volumes").c_str(), 0755), true);
};

TEST_F(DeviceService, OffloadCopiesEqualFilesAndDeleteRemovesTheOffloaded) {
    camera("CAM1", "C3001");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                        "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                                        card("CAM1", "GX010001.MP4")}));
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "smptebars=size=200x150", "-frames:v", "1", card("CAM1", "G0010002.JPG")}));
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("catalogue.json"),
                                          R"({"Test Cam": {"version": "2.0", "critical": true, "notes": "n"}})"));
    start({"--import-dir", dir.file("imports"), "--battery-level", "0.5", "--clock-offset", "-30",
           "--firmware-catalogue", dir.file("catalogue.json")});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"C3001 Ready"}; }));
    EXPECT_EQ(obs.matching("kavro/device/event/enumerationProgress").size(), 2u);
    const auto battery = obs.waitFor("kavro/device/status/powerLevelInfo", 1);
    ASSERT_EQ(battery.size(), 1u);
    PVDeviceBatteryLevelMsg level;
    ASSERT_TRUE(ReadAs(battery[0].payload, &level));
    EXPECT_EQ(level.GetCameraBatteryLevel(), 0.5f);
    const auto clock = obs.waitFor("kavro/device/command/deviceTimeSyncRequest", 1);
    ASSERT_EQ(clock.size(), 1u);
    PVCameraTimeSyncDialog sync;
    ASSERT_TRUE(ReadAs(clock[0].payload, &sync));
    EXPECT_EQ(sync.GetTimeDiffInSeconds(), -30);

    command<PVOffloadAllMsg>("C3001");
    // Requests keep coming while the offload runs.
    for (int i = 0; i < 5; ++i) {
        PVAllDevicesRequestMsg ask;
        ASSERT_TRUE(obs.publish(ask.Topic(), Wire(ask)));
    }
    PVOffloadCompleteMsg done = offloadEnd(1);
    EXPECT_EQ(done.GetErrorCode(), 0);
    EXPECT_EQ(done.GetFilesOffloadedCount(), 2);
    EXPECT_EQ(done.GetFilesRemainingForDeleteCount(), 2);
    EXPECT_EQ(obs.matching("kavro/device/event/offloadProgress").size(), 2u) << "one progress message per file";
    for (const char* name : {"GX010001.MP4", "G0010002.JPG"}) {
        EXPECT_EQ(kavro::testing::run({"cmp", card("CAM1", name), dir.file(std::string("imports/") + name)}).exitCode,
                  0)
            << name;
    }

    command<PVDeleteAllMsg>("C3001");
    const auto deleted = obs.waitFor("kavro/device/event/deleteFinished", 1);
    ASSERT_EQ(deleted.size(), 1u);
    PVDeleteCompletedMsg gone;
    ASSERT_TRUE(ReadAs(deleted[0].payload, &gone));
    EXPECT_EQ(gone.GetErrorCode(), 0);
    EXPECT_EQ(gone.GetTotalFiles(), 2);
    struct stat st {};
    EXPECT_NE(stat(card("CAM1", "GX010001.MP4").c_str(), &st), 0);
    EXPECT_EQ(stat(dir.file("imports/GX010001.MP4").c_str(), &st), 0) << "the copies stay";

    // Firmware from the catalogue: offered, fetched, played through its
    // phases, and reported as installed.
    PVConnectedDevicesMsg listed;
    ASSERT_TRUE(ReadAs(obs.matching("kavro/device/status/connectedDevices").back().payload, &listed));
    ASSERT_EQ(listed.DeviceArray.size(), 1u);
    ASSERT_EQ(listed.DeviceArray[0].FirmwareArray.size(), 1u);
    EXPECT_TRUE(listed.DeviceArray[0].FirmwareArray[0].GetHasUpdate());
    EXPECT_EQ(listed.DeviceArray[0].FirmwareArray[0].GetLatestFirmwareVersionString(), "2.0");
    PVFirmwareUpdateDownloadedStatusMsg fetched;
    ASSERT_EQ(obs.matching("kavro/device/status/firmwareDownloadedStatus").size(), 1u);
    ASSERT_TRUE(ReadAs(obs.matching("kavro/device/status/firmwareDownloadedStatus")[0].payload, &fetched));
    EXPECT_EQ(fetched.GetDeviceId(), "C3001");
    command<PVFirmwareUpdateMsg>("C3001");
    const auto updated = obs.waitFor("kavro/device/event/firmwareUpdateFinished", 1);
    ASSERT_EQ(updated.size(), 1u);
    PVFirmwareUpdateCompletedMsg installed;
    ASSERT_TRUE(ReadAs(updated[0].payload, &installed));
    EXPECT_EQ(installed.GetErrorCode(), 0u);
    std::string phases;
    for (const auto& r : obs.matching("kavro/device/event/firmwareUpdateProgress")) {
        PVFirmwareUpdateProgressMsg p;
        ASSERT_TRUE(ReadAs(r.payload, &p));
        phases += std::to_string(p.GetTransferPhase()) + ":" + std::to_string(p.GetProgressPercent()) + " ";
    }
    EXPECT_EQ(phases, "1:0 1:25 1:50 1:75 1:100 2:100 3:100 ");
    ASSERT_TRUE(kavro::testing::eventually([&] {
        PVConnectedDevicesMsg now;
        return ReadAs(obs.matching("kavro/device/status/connectedDevices").back().payload, &now) &&
               now.DeviceArray.size() == 1 && now.DeviceArray[0].FirmwareArray.size() == 1 &&
               !now.DeviceArray[0].FirmwareArray[0].GetHasUpdate();
    }));

    // The volume goes away: the camera leaves the list.
    ASSERT_EQ(kavro::testing::run({"rm", "-r", dir.file("volumes/CAM1")}).exitCode, 0);
    EXPECT_TRUE(kavro::testing::eventually([&] { return devices().empty(); }));
    ASSERT_TRUE(obs.publish("kavro/device/command/quit", std::string("quit", 5)));
    EXPECT_EQ(svc->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
}

TEST_F(DeviceService, MissingFolderNoSpaceAndCancelEndTheOffload) {
    camera("BIG", "C3002");
    ASSERT_EQ(kavro::testing::run({"truncate", "-s", "15T", card("BIG", "GX019999.MP4")}).exitCode, 0);
    camera("MANY", "C3003");
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(kavro::testing::writeFile(card("MANY", "G00" + std::to_string(1000 + i) + ".JPG"),
                                              std::string(1 << 20, static_cast<char>(i))));
    }
    start({"--import-dir", dir.file("imports"), "--firmware-error", "11055"});
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return devices() == std::vector<std::string>{"C3002 Ready", "C3003 Ready"};
    }));

    command<PVOffloadAllMsg>("C3002");
    EXPECT_EQ(offloadEnd(1).GetErrorCode(), 11026) << "no import folder";
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    command<PVOffloadAllMsg>("C3002");
    PVOffloadCompleteMsg full = offloadEnd(2);
    EXPECT_EQ(full.GetErrorCode(), 11020);
    EXPECT_EQ(full.GetFilesOffloadedCount(), 0);
    EXPECT_TRUE(obs.matching("kavro/device/event/offloadProgress").empty()) << "nothing was copied";

    command<PVOffloadAllMsg>("C3003");
    command<PVOffloadCancelledMsg>("C3003");
    PVOffloadCompleteMsg cancelled = offloadEnd(3);
    EXPECT_EQ(cancelled.GetErrorCode(), 11025);
    EXPECT_LT(cancelled.GetFilesOffloadedCount(), 100);
    EXPECT_EQ(cancelled.GetFilesOffloadedCount() + cancelled.GetFilesRemainingForOffloadCount(), 100);

    // The test switch ends a firmware update with its code, unplayed.
    command<PVFirmwareUpdateMsg>("C3003");
    const auto updated = obs.waitFor("kavro/device/event/firmwareUpdateFinished", 1);
    ASSERT_EQ(updated.size(), 1u);
    PVFirmwareUpdateCompletedMsg low;
    ASSERT_TRUE(ReadAs(updated[0].payload, &low));
    EXPECT_EQ(low.GetErrorCode(), 11055u);
    EXPECT_TRUE(obs.matching("kavro/device/event/firmwareUpdateProgress").empty());
}

}  // namespace
