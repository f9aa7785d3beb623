// The device stand-in on a real broker with camera volumes made for the
// test (ffmpeg-made clips and stills under DCIM, MISC/version.txt): the
// connected-devices status and enumeration progress, an offload whose copies
// equal the originals by cmp with one progress message per file, the DCIM
// folders kept apart, deletion of the offloaded files, battery and clock,
// and the end codes that real conditions give: a missing import folder, a
// sparse clip larger than the free space (truncate -s 15T, no disk used), a
// cancel, a volume that goes away; each copy handed to the media library. The import folder by the user setting,
// else the device's own location; the test switches' end codes. All read
// with the device messages.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::DeviceService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;

const char kFinished[] = "kavro/device/event/offloadFinished";
const char kDeleted[] = "kavro/device/event/deleteFinished";

class DeviceService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe("kavro/device/#"));
        ASSERT_TRUE(obs.subscribe("kavro/media/command/mediaadd"));
    }
    // A camera volume "name" with serial id and the DCIM files made by make.
    void camera(const std::string& name, const std::string& serial) {
        for (const std::string& f : {name, name + "/DCIM", name + "/DCIM/100KAVRO", name + "/MISC"}) {
            ASSERT_EQ(mkdir(dir.file("volumes/" + f).c_str(), 0755), 0) << f;
        }
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("volumes/" + name + "/MISC/version.txt"),
                                              R"({"model":"Test Cam","firmware":"1.0","serial":")" + serial + "\"}"));
    }
    // A file of the card's DCIM/100KAVRO, or of another DCIM folder.
    std::string card(const std::string& name, const std::string& file, const std::string& folder = "100KAVRO") {
        return dir.file("volumes/" + name + "/DCIM/" + folder + "/" + file);
    }
    void start(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--volumes-dir", dir.file("volumes"), "--interval-ms", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        svc = std::make_unique<ServiceProcess>(DEVICE_SERVICE, broker.port(), args);
        ASSERT_TRUE(svc->started());
    }
    // The last connected-devices status's states, "id state" each (with
    // the offload location when asked for).
    std::vector<std::string> devices(bool withLocation = false) {
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        std::vector<std::string> out;
        if (got.empty())
            return out;
        PVConnectedDevicesMsg m;
        EXPECT_TRUE(ReadAs(got.back().payload, &m));
        for (const PVDeviceInfo& d : m.DeviceArray.getVal())
            out.push_back(d.GetDeviceId() + " " + d.GetDeviceState() +
                          (withLocation ? " " + d.GetOffloadLocation() : ""));
        return out;
    }
    // Ends the service on its quit topic; ThreadSanitizer's report would
    // end it with 66.
    void quit() {
        ASSERT_TRUE(obs.publish("kavro/device/command/quit", std::string("quit", 5)));
        EXPECT_EQ(svc->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
    }
    template <class M>
    void command(const std::string& id) {
        M m;
        m.SetDeviceId(id);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    // The n-th message on topic, read as M.
    template <class M>
    M nth(const char* topic, size_t n) {
        M m;
        const auto got = obs.waitFor(topic, n, 15000);
        EXPECT_GE(got.size(), n) << topic;
        if (got.size() >= n) {
            EXPECT_TRUE(ReadAs(got[n - 1].payload, &m));
        }
        return m;
    }
    PVOffloadCompleteMsg offloadEnd(size_t n) { return nth<PVOffloadCompleteMsg>(kFinished, n); }
    // The SHA-256 of every file below the folders as sha256sum gives them
    // (part files left out), sorted.
    std::vector<std::string> sums(const std::vector<std::string>& folders) {
        std::vector<std::string> out;
        for (const std::string& folder : folders) {
            const auto r = kavro::testing::run(
                {"sh", "-c", "find \"$1\" -type f ! -name '*.part' -exec sha256sum {} + | cut -c1-64", "sums", folder});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) {
                out.push_back(line);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> sums(const std::string& folder) { return sums(std::vector<std::string>{folder}); }
    bool exists(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }
    PVDeleteCompletedMsg deleteEnd(size_t n) { return nth<PVDeleteCompletedMsg>(kDeleted, n); }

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
    // The next folder of the card holds a different photo of the same name.
    ASSERT_EQ(mkdir(dir.file("volumes/CAM1/DCIM/101KAVRO").c_str(), 0755), 0);
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", card("CAM1", "G0010002.JPG", "101KAVRO")}));
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("catalogue.json"),
                                          R"({"Test Cam": {"version": "2.0", "critical": true, "notes": "n"}})"));
    start({"--import-dir", dir.file("imports"), "--battery-level", "0.5", "--clock-offset", "-30",
           "--firmware-catalogue", dir.file("catalogue.json")});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"C3001 Ready"}; }));
    EXPECT_EQ(obs.matching("kavro/device/event/enumerationProgress").size(), 3u);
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
    EXPECT_EQ(done.GetFilesOffloadedCount(), 3);
    EXPECT_EQ(done.GetFilesRemainingForDeleteCount(), 3);
    EXPECT_EQ(obs.matching("kavro/device/event/offloadProgress").size(), 3u) << "one progress message per file";
    for (const char* file : {"100KAVRO/GX010001.MP4", "100KAVRO/G0010002.JPG", "101KAVRO/G0010002.JPG"}) {
        EXPECT_EQ(kavro::testing::run({"cmp", dir.file(std::string("volumes/CAM1/DCIM/") + file),
                                       dir.file(std::string("imports/C3001/") + file)})
                      .exitCode,
                  0)
            << file;
    }
    // Each copy goes to the media library, named by its place.
    std::vector<std::string> added;
    for (const auto& r : obs.waitFor("kavro/media/command/mediaadd", 3, 15000)) {
        PVMessageBus::MediaService::PVMsgAddMediaReq add;
        ASSERT_TRUE(ReadAs(r.payload, &add));
        added.push_back(add.Path());
    }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{dir.file("imports/C3001/100KAVRO/G0010002.JPG"),
                                               dir.file("imports/C3001/100KAVRO/GX010001.MP4"),
                                               dir.file("imports/C3001/101KAVRO/G0010002.JPG")}));

    command<PVDeleteAllMsg>("C3001");
    PVDeleteCompletedMsg gone = deleteEnd(1);
    EXPECT_EQ(gone.GetErrorCode(), 0);
    EXPECT_EQ(gone.GetTotalFiles(), 3);
    struct stat st {};
    EXPECT_NE(stat(card("CAM1", "GX010001.MP4").c_str(), &st), 0);
    EXPECT_NE(stat(card("CAM1", "G0010002.JPG", "101KAVRO").c_str(), &st), 0);
    EXPECT_EQ(stat(dir.file("imports/C3001/100KAVRO/GX010001.MP4").c_str(), &st), 0) << "the copies stay";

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
    // The camera noted its new version on its volume, its other members
    // kept, and a new start of the service reports that version with no
    // update left to offer.
    const auto noted = kavro::testing::run(
        {"python3", "-c", "import json, os, sys\nprint(json.dumps(json.load(open(sys.argv[1])), sort_keys=True),"
                          " sorted(os.listdir(os.path.dirname(sys.argv[1]))))",
         dir.file("volumes/CAM1/MISC/version.txt")});
    EXPECT_EQ(noted.out, "{\"firmware\": \"2.0\", \"model\": \"Test Cam\", \"serial\": \"C3001\"} ['version.txt']\n")
        << noted.err;
    quit();
    obs.clear();
    start({"--import-dir", dir.file("imports"), "--firmware-catalogue", dir.file("catalogue.json")});
    EXPECT_TRUE(kavro::testing::eventually([&] {
        PVConnectedDevicesMsg now;
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        return !got.empty() && ReadAs(got.back().payload, &now) && now.DeviceArray.size() == 1 &&
               now.DeviceArray[0].GetDeviceState() == "Ready" && now.DeviceArray[0].FirmwareArray.size() == 1 &&
               now.DeviceArray[0].FirmwareArray[0].GetCurrentFirmwareVersionString() == "2.0" &&
               !now.DeviceArray[0].FirmwareArray[0].GetHasUpdate();
    })) << "a new start does not report the installed version";

    // The volume goes away: the camera leaves the list.
    ASSERT_EQ(kavro::testing::run({"rm", "-r", dir.file("volumes/CAM1")}).exitCode, 0);
    EXPECT_TRUE(kavro::testing::eventually([&] { return devices().empty(); }));
    quit();
}

TEST_F(DeviceService, MissingFolderNoSpaceCancelAndUnpluggingEndTheOffload) {
    camera("BIG", "C3002");
    ASSERT_EQ(kavro::testing::run({"truncate", "-s", "15T", card("BIG", "GX019999.MP4")}).exitCode, 0);
    camera("MANY", "C3003");
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(kavro::testing::writeFile(card("MANY", "G00" + std::to_string(1000 + i) + ".JPG"),
                                              std::string(1 << 20, static_cast<char>(i))));
    }
    // A pause after each file, so that the cancel and the unplugging come
    // while the offload runs.
    start({"--import-dir", dir.file("imports"), "--firmware-error", "11055", "--step-ms", "30"});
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

    // The volume goes away while its offload runs.
    const size_t before = obs.matching("kavro/device/event/offloadProgress").size();
    command<PVOffloadAllMsg>("C3003");
    ASSERT_GT(obs.waitFor("kavro/device/event/offloadProgress", before + 1).size(), before);
    ASSERT_EQ(rename(dir.file("volumes/MANY").c_str(), dir.file("unplugged").c_str()), 0);
    PVOffloadCompleteMsg unplugged = offloadEnd(4);
    EXPECT_EQ(unplugged.GetErrorCode(), 11018);
    EXPECT_LT(unplugged.GetFilesOffloadedCount(), 100);
    EXPECT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"C3002 Ready"}; }));
    quit();
}

// The catalogue's firmware: the image is fetched some time after the
// camera appeared (the record says so until then), an update short of the
// entry's battery level is refused unplayed with 11055, the camera's own
// level is reported again when it changes, and an update plays its phases
// and ends with the entry's result, which leaves the old version on the
// camera. Settings updates are recorded as the service read them (by
// Python's json).
TEST_F(DeviceService, FirmwareFetchBatteryAndEndCodesFollowTheCatalogue) {
    camera("CAM", "Z5");
    const std::string version = dir.file("volumes/CAM/MISC/version.txt");
    ASSERT_TRUE(kavro::testing::writeFile(
        version, R"({"model":"Test Cam","firmware":"ZP5.01.00","serial":"Z5","battery":0.39})"));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("catalogue.json"), R"({"Test Cam": {"version": "ZP5.02.01",
        "notes": "<p>n</p>", "date": "20160501", "license": "<p>l</p>", "update_type": "update_via_camera",
        "update_url": "https://example.com/fw", "download_ms": 700, "result": 11064, "min_battery": 0.4}})"));
    start({"--firmware-catalogue", dir.file("catalogue.json"), "--record-requests", dir.file("record.jsonl")});
    auto firmware = [&] {
        PVConnectedDevicesMsg m;
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        EXPECT_TRUE(!got.empty() && ReadAs(got.back().payload, &m));
        EXPECT_EQ(m.DeviceArray.size(), 1u);
        EXPECT_EQ(m.DeviceArray.size() ? m.DeviceArray[0].FirmwareArray.size() : 0, 1u);
        return m.DeviceArray.size() && m.DeviceArray[0].FirmwareArray.size() ? m.DeviceArray[0].FirmwareArray[0]
                                                                             : PVFirmwareInfoMsg();
    };
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"Z5 Ready"}; }));
    PVFirmwareInfoMsg offered = firmware();
    EXPECT_FALSE(offered.GetIsDownloaded());
    EXPECT_EQ(offered.GetLicense(), "<p>l</p>");
    EXPECT_EQ(offered.GetUpdateType(), "update_via_camera");
    EXPECT_EQ(offered.GetUpdateURL(), "https://example.com/fw");
    EXPECT_EQ(offered.GetReleaseDate(), "20160501");
    EXPECT_TRUE(obs.matching("kavro/device/status/firmwareDownloadedStatus").empty());
    ASSERT_EQ(obs.waitFor("kavro/device/status/firmwareDownloadedStatus", 1, 10000).size(), 1u);
    EXPECT_TRUE(firmware().GetIsDownloaded()) << "listed again once fetched";

    command<PVFirmwareUpdateMsg>("Z5");
    EXPECT_EQ(nth<PVFirmwareUpdateCompletedMsg>("kavro/device/event/firmwareUpdateFinished", 1).GetErrorCode(), 11055u);
    EXPECT_TRUE(obs.matching("kavro/device/event/firmwareUpdateProgress").empty());

    ASSERT_TRUE(kavro::testing::writeFile(
        version, R"({"model":"Test Cam","firmware":"ZP5.01.00","serial":"Z5","battery":0.6})"));
    EXPECT_FLOAT_EQ(nth<PVDeviceBatteryLevelMsg>("kavro/device/status/powerLevelInfo", 2).GetCameraBatteryLevel(),
                    0.6f);
    EXPECT_FLOAT_EQ(nth<PVDeviceBatteryLevelMsg>("kavro/device/status/powerLevelInfo", 1).GetCameraBatteryLevel(),
                    0.39f);
    command<PVFirmwareUpdateMsg>("Z5");
    const PVFirmwareUpdateCompletedMsg placed =
        nth<PVFirmwareUpdateCompletedMsg>("kavro/device/event/firmwareUpdateFinished", 2);
    EXPECT_EQ(placed.GetErrorCode(), 11064u);
    EXPECT_EQ(obs.matching("kavro/device/event/firmwareUpdateProgress").size(), 7u);
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"Z5 Ready"}; }));
    EXPECT_EQ(firmware().GetCurrentFirmwareVersionString(), "ZP5.01.00") << "the camera installs it itself";

    PVCameraSettingsUpdateMsg settings;
    settings.SetDeviceId("Z5");
    settings.SetFriendlyName("Bike \"cam\"");
    settings.SetAutoOffload(false);
    settings.SetAutoDelete(true);
    ASSERT_TRUE(obs.publish(settings.Topic(), Wire(settings)));
    ASSERT_TRUE(kavro::testing::eventually([&] {
        struct stat st {};
        return stat(dir.file("record.jsonl").c_str(), &st) == 0 && st.st_size > 0;
    }));
    const auto read = kavro::testing::run({"python3", "-c", R"PY(
import json, os, stat, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
print(oct(stat.S_IMODE(os.stat(sys.argv[1]).st_mode)), json.dumps(lines, sort_keys=True))
)PY",
                                           dir.file("record.jsonl")});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out,
              "0o600 [{\"AutoDelete\": true, \"AutoOffload\": false, \"DeviceId\": \"Z5\", \"FriendlyName\": "
              "\"Bike \\\"cam\\\"\", \"request\": \"cameraSettingsUpdate\"}]\n");
    quit();
}

// Stores the import folder in the user setting as the settings object does
// (an encoded location); an empty path removes the setting.
void setImportFolder(const std::string& path) {
    std::shared_ptr<PVUserSettingsObj> settings = GetActiveSettingsObj();
    if (path.empty()) {
        settings->RemoveValueForKey(kSettings_OffloadDirURI);
        return;
    }
    unsigned long length = 0;
    void* bytes = KavroFileURIObj::CreateKavroFileURI(path, nullptr)->EncodeURI(&length);
    ASSERT_NE(bytes, nullptr);
    settings->SetValueForKey(kSettings_OffloadDirURI, length, bytes);
    std::free(bytes);
}

TEST_F(DeviceService, TheSettingChoosesTheFolderElseTheDeviceLocationAndTheSwitchesEndTheWork) {
    camera("CAM", "C3004");
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "G0010001.JPG"), std::string(5000, 'p')));
    ASSERT_EQ(mkdir(dir.file("chosen").c_str(), 0755), 0);
    setImportFolder("");
    // Neither setting nor import folder: the device's location is the
    // setting's default, "Kavro" in the user's Pictures, made at need.
    const std::string pictures = home.home() + "/Pictures/Kavro";
    start({"--delete-error", "11023"});
    ASSERT_TRUE(kavro::testing::eventually(
        [&] { return devices(true) == std::vector<std::string>{"C3004 Ready " + pictures}; }));
    command<PVOffloadAllMsg>("C3004");
    EXPECT_EQ(offloadEnd(1).GetErrorCode(), 0);
    EXPECT_EQ(
        kavro::testing::run({"cmp", card("CAM", "G0010001.JPG"), pictures + "/C3004/100KAVRO/G0010001.JPG"}).exitCode,
        0);

    // The user's choice wins, read afresh for each offload.
    setImportFolder(dir.file("chosen"));
    command<PVOffloadAllMsg>("C3004");
    EXPECT_EQ(offloadEnd(2).GetErrorCode(), 0);
    EXPECT_EQ(kavro::testing::run({"cmp", card("CAM", "G0010001.JPG"), dir.file("chosen/C3004/100KAVRO/G0010001.JPG")})
                  .exitCode,
              0);
    EXPECT_TRUE(kavro::testing::eventually(
        [&] { return devices(true) == std::vector<std::string>{"C3004 Ready " + dir.file("chosen")}; }));

    // The delete switch: its code, nothing deleted.
    command<PVDeleteAllMsg>("C3004");
    PVDeleteCompletedMsg kept = deleteEnd(1);
    EXPECT_EQ(kept.GetErrorCode(), 11023);
    EXPECT_EQ(kept.GetTotalFiles(), 0);
    EXPECT_TRUE(obs.matching("kavro/device/event/deleteProgress").empty());
    struct stat st {};
    EXPECT_EQ(stat(card("CAM", "G0010001.JPG").c_str(), &st), 0);
    quit();

    // The offload switch: its code, nothing copied.
    ASSERT_EQ(kavro::testing::run({"rm", "-r", dir.file("chosen/C3004")}).exitCode, 0);
    const size_t progress = obs.matching("kavro/device/event/offloadProgress").size();
    const size_t lists = obs.matching("kavro/device/status/connectedDevices").size();
    start({"--offload-error", "11019"});
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return obs.matching("kavro/device/status/connectedDevices").size() > lists + 1 &&
               devices() == std::vector<std::string>{"C3004 Ready"};
    }));
    command<PVOffloadAllMsg>("C3004");
    PVOffloadCompleteMsg refused = offloadEnd(3);
    EXPECT_EQ(refused.GetErrorCode(), 11019);
    EXPECT_EQ(refused.GetFilesOffloadedCount(), 0);
    EXPECT_EQ(obs.matching("kavro/device/event/offloadProgress").size(), progress);
    EXPECT_NE(stat(dir.file("chosen/C3004/100KAVRO/G0010001.JPG").c_str(), &st), 0);
    quit();
    setImportFolder("");
}

}  // namespace

// The volumes are watched beside the work: a camera plugged in while
// another offloads is listed before that offload ends, and a settings
// update names the camera from then on.
TEST_F(DeviceService, CameraArrivesWhileAnotherOffloadsAndKeepsItsSettings) {
    camera("CAM1", "A1");
    for (const char* f : {"G0010001.JPG", "G0010002.JPG", "G0010003.JPG", "G0010004.JPG"}) {
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "smptebars=size=64x48", "-frames:v", "1", card("CAM1", f)}));
    }
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    start({"--import-dir", dir.file("imports"), "--step-ms", "300"});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"A1 Ready"}; }));
    command<PVOffloadAllMsg>("A1");
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"A1 Offloading"}; }));
    camera("CAM2", "B2");
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return devices() == std::vector<std::string>{"A1 Offloading", "B2 Ready"};
    }));
    EXPECT_TRUE(obs.matching(kFinished).empty()) << "listed while A1 still offloads";
    EXPECT_EQ(offloadEnd(1).GetFilesOffloadedCount(), 4u);

    PVCameraSettingsUpdateMsg settings;
    settings.SetDeviceId("B2");
    settings.SetFriendlyName("Helmet");
    settings.SetAutoOffload(true);
    settings.SetAutoDelete(false);
    ASSERT_TRUE(obs.publish(settings.Topic(), Wire(settings)));
    ASSERT_TRUE(kavro::testing::eventually([&] {
        PVConnectedDevicesMsg m;
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        if (got.empty() || !ReadAs(got.back().payload, &m))
            return false;
        for (const PVDeviceInfo& d : m.DeviceArray.getVal())
            if (d.GetDeviceId() == "B2")
                return d.GetFriendlyName() == "Helmet" && d.GetAutoOffload() && !d.GetAutoDelete();
        return false;
    }));
    quit();
}

// What a camera's volume says of itself: how far its clock is off (in place
// of the service-wide offset) and that it is new until its settings are
// first updated; a ceiling on the free space read ends an offload that
// does not fit below it with 11020; a failed delete is listed as deleting
// before its end.
TEST_F(DeviceService, VolumeNamesClockAndNewnessAndTheSwitchesLimitSpaceAndFailDeletes) {
    for (const char* f : {"NEW", "NEW/DCIM", "NEW/DCIM/100KAVRO", "NEW/MISC"}) {
        ASSERT_EQ(mkdir(dir.file(std::string("volumes/") + f).c_str(), 0755), 0) << f;
    }
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("volumes/NEW/MISC/version.txt"),
                                          R"({"model":"Test Cam","serial":"N1","clock_offset":-129600,"new":true})"));
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "smptebars=size=64x48", "-frames:v", "1", card("NEW", "G0010001.JPG")}));
    struct stat st {};
    ASSERT_EQ(stat(card("NEW", "G0010001.JPG").c_str(), &st), 0);
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    start({"--import-dir", dir.file("imports"), "--clock-offset", "60", "--free-space-limit",
           std::to_string(st.st_size - 1), "--delete-error", "11056", "--card-space-mb", "32000,1"});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"N1 Ready"}; }));
    const auto clock = obs.waitFor("kavro/device/command/deviceTimeSyncRequest", 1);
    ASSERT_EQ(clock.size(), 1u);
    PVCameraTimeSyncDialog sync;
    ASSERT_TRUE(ReadAs(clock[0].payload, &sync));
    EXPECT_EQ(sync.GetTimeDiffInSeconds(), -129600);
    const auto listed = [&](const std::function<bool(const PVDeviceInfo&)>& test) {
        PVConnectedDevicesMsg m;
        const auto got = obs.matching("kavro/device/status/connectedDevices");
        return !got.empty() && ReadAs(got.back().payload, &m) && m.DeviceArray.getVal().size() == 1 &&
               test(m.DeviceArray.getVal()[0]);
    };
    EXPECT_TRUE(
        listed([](const PVDeviceInfo& d) { return d.GetDeviceIsNew() && d.GetCameraClockSecondsOffset() == -129600; }));
    EXPECT_TRUE(listed([](const PVDeviceInfo& d) {
        return d.CardInfo.GetCapacityMB() == 32000 && d.CardInfo.GetUsedMB() == 1;
    })) << "the card reports the space it was given";

    // One byte short of the file: no space.
    command<PVOffloadAllMsg>("N1");
    EXPECT_EQ(offloadEnd(1).GetErrorCode(), 11020);
    EXPECT_NE(stat(dir.file("imports/N1/100KAVRO/G0010001.JPG").c_str(), &st), 0);

    PVCameraSettingsUpdateMsg settings;
    settings.SetDeviceId("N1");
    settings.SetFriendlyName("Set up");
    ASSERT_TRUE(obs.publish(settings.Topic(), Wire(settings)));
    EXPECT_TRUE(
        kavro::testing::eventually([&] { return listed([](const PVDeviceInfo& d) { return !d.GetDeviceIsNew(); }); }));

    const size_t lists = obs.matching("kavro/device/status/connectedDevices").size();
    command<PVDeleteAllMsg>("N1");
    EXPECT_EQ(deleteEnd(1).GetErrorCode(), 11056);
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"N1 Ready"}; }));
    std::vector<std::string> states;
    const auto all = obs.matching("kavro/device/status/connectedDevices");
    for (size_t i = lists; i < all.size(); ++i) {
        PVConnectedDevicesMsg m;
        ASSERT_TRUE(ReadAs(all[i].payload, &m));
        states.push_back(m.DeviceArray.getVal()[0].GetDeviceState());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"Deleting", "Ready"}));
    EXPECT_EQ(stat(card("NEW", "G0010001.JPG").c_str(), &st), 0) << "nothing deleted";
    quit();
}

// Two cameras of one model, each with 100KAVRO/KAV0001.MP4 (sizes differ)
// and KAV0002.MP4 (the same size, other bytes), and a third whose clip an
// earlier offload put where copies went before cameras had folders: after
// both offloads every clip of both cameras is in the library, each camera's
// in its own folder, and stays there through the deletes (by sha256sum). A
// copy that no longer holds the card's bytes keeps its card file from the
// delete; a card formatted since, whose new clip has an old one's name,
// gets a numbered folder, and nothing is written over.
TEST_F(DeviceService, TwoCamerasOfOneModelLoseNoClip) {
    camera("CAM1", "S1");
    camera("CAM2", "S2");
    camera("CAM3", "S3");
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM1", "KAV0001.MP4"), std::string(3000, '1')));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM1", "KAV0002.MP4"), std::string(4000, 'a')));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM2", "KAV0001.MP4"), std::string(5000, '2')));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM2", "KAV0002.MP4"), std::string(4000, 'b')));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM3", "KAV0009.MP4"), std::string(2000, '3')));
    ASSERT_EQ(kavro::testing::run({"mkdir", "-p", dir.file("imports/100KAVRO")}).exitCode, 0);
    ASSERT_EQ(kavro::testing::run({"cp", card("CAM3", "KAV0009.MP4"), dir.file("imports/100KAVRO/")}).exitCode, 0);
    const std::vector<std::string> cards =
        sums({dir.file("volumes/CAM1/DCIM"), dir.file("volumes/CAM2/DCIM"), dir.file("volumes/CAM3/DCIM")});
    start({"--import-dir", dir.file("imports")});
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return devices() == std::vector<std::string>{"S1 Ready", "S2 Ready", "S3 Ready"};
    }));
    PVConnectedDevicesMsg listed;
    ASSERT_TRUE(ReadAs(obs.matching("kavro/device/status/connectedDevices").back().payload, &listed));
    EXPECT_EQ(listed.DeviceArray[2].CardInfo.GetFilesToDeleteCount(), 1u) << "the earlier copy counts";

    int ends = 0;
    for (const char* id : {"S1", "S2", "S3"}) {
        SCOPED_TRACE(id);
        command<PVOffloadAllMsg>(id);
        const PVOffloadCompleteMsg done = offloadEnd(++ends);
        EXPECT_EQ(done.GetErrorCode(), 0);
        EXPECT_EQ(done.GetFilesOffloadedCount(), std::string(id) == "S3" ? 1 : 2);
        EXPECT_EQ(done.GetFilesRemainingForDeleteCount(), std::string(id) == "S3" ? 1 : 2);
    }
    EXPECT_EQ(sums(dir.file("imports")), cards);
    EXPECT_FALSE(exists(dir.file("imports/S3"))) << "nothing copied again";
    for (const char* copy : {"S1/100KAVRO/KAV0001.MP4", "S2/100KAVRO/KAV0001.MP4", "S2/100KAVRO/KAV0002.MP4"}) {
        EXPECT_TRUE(exists(dir.file(std::string("imports/") + copy))) << copy;
    }

    // Camera 1's copy of KAV0002 is changed to other bytes of its size: the
    // card keeps that clip.
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("imports/S1/100KAVRO/KAV0002.MP4"), std::string(4000, 'z')));
    int deletes = 0;
    for (const char* id : {"S1", "S2", "S3"}) {
        SCOPED_TRACE(id);
        command<PVDeleteAllMsg>(id);
        const PVDeleteCompletedMsg gone = deleteEnd(++deletes);
        EXPECT_EQ(gone.GetErrorCode(), 0);
        EXPECT_EQ(gone.GetTotalFiles(), std::string(id) == "S2" ? 2 : 1);
    }
    EXPECT_TRUE(exists(card("CAM1", "KAV0002.MP4")));
    EXPECT_FALSE(exists(card("CAM1", "KAV0001.MP4")));
    EXPECT_FALSE(exists(card("CAM2", "KAV0001.MP4")));
    EXPECT_FALSE(exists(card("CAM3", "KAV0009.MP4")));
    std::vector<std::string> kept = sums({dir.file("imports"), dir.file("volumes/CAM1/DCIM")});
    kept.erase(std::find(kept.begin(), kept.end(), sums(dir.file("imports/S1/100KAVRO/KAV0002.MP4"))[0]));
    EXPECT_EQ(kept, cards) << "every clip is in the library or still on its card";

    // Camera 2's card, formatted, numbers a new clip KAV0001 again.
    const std::string first = sums(dir.file("imports/S2/100KAVRO/KAV0001.MP4"))[0];
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM2", "KAV0001.MP4"), std::string(5000, 'n')));
    command<PVOffloadAllMsg>("S2");
    EXPECT_EQ(offloadEnd(++ends).GetErrorCode(), 0);
    EXPECT_EQ(sums(dir.file("imports/S2/100KAVRO/KAV0001.MP4")), std::vector<std::string>{first});
    EXPECT_EQ(kavro::testing::run({"cmp", card("CAM2", "KAV0001.MP4"), dir.file("imports/S2 (2)/100KAVRO/KAV0001.MP4")})
                  .exitCode,
              0);
    quit();
}

// An offload killed while it copies leaves its hidden part file; the
// service, started again, removes it, but not a part that another offload
// holds locked nor a file of someone else's, and its next offload's copy is
// whole.
TEST_F(DeviceService, PartOfAKilledOffloadIsRemovedAtTheNextStart) {
    camera("CAM", "K1");
    std::string clip(2 << 20, '\0');
    for (size_t i = 0; i < clip.size(); ++i) {
        clip[i] = static_cast<char>(i * 7 + i / 4096);
    }
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0001.MP4"), clip));
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    // A card read at a quarter of a megabyte a second: the copy of the clip
    // takes eight seconds.
    start({"--import-dir", dir.file("imports"), "--read-rate", "262144"});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"K1 Ready"}; }));
    command<PVOffloadAllMsg>("K1");
    const std::string part = dir.file("imports/K1/100KAVRO/.KAV0001.MP4.offload.part");
    ASSERT_TRUE(kavro::testing::eventually([&] { return exists(part); }));
    ASSERT_EQ(kill(svc->pid(), SIGKILL), 0);
    EXPECT_EQ(svc->waitForExit(), SIGKILL);
    EXPECT_TRUE(exists(part));
    EXPECT_FALSE(exists(dir.file("imports/K1/100KAVRO/KAV0001.MP4")));

    const std::string held = dir.file("imports/K1/100KAVRO/.KAV0002.MP4.offload.part");
    const std::string theirs = dir.file("imports/K1/notes.part");
    ASSERT_TRUE(kavro::testing::writeFile(held, "being written"));
    ASSERT_TRUE(kavro::testing::writeFile(theirs, "not the service's"));
    const int lock = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // The killed service's last list may still say "K1 Ready" (the killed
    // offload's own list can come too late): the camera counts as ready once
    // a list of the new service says so, which it sends once it takes
    // commands.
    const size_t lists = obs.matching("kavro/device/status/connectedDevices").size();
    start({"--import-dir", dir.file("imports")});
    EXPECT_TRUE(kavro::testing::eventually([&] { return !exists(part); }));
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return obs.matching("kavro/device/status/connectedDevices").size() > lists &&
               devices() == std::vector<std::string>{"K1 Ready"};
    }));
    command<PVOffloadAllMsg>("K1");
    EXPECT_EQ(offloadEnd(1).GetErrorCode(), 0);
    EXPECT_EQ(
        kavro::testing::run({"cmp", card("CAM", "KAV0001.MP4"), dir.file("imports/K1/100KAVRO/KAV0001.MP4")}).exitCode,
        0);
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(theirs));
    close(lock);
    quit();
}

// A service told to stop while it copies ends that copy, removing its part
// file, and copies nothing more: after it has exited the import folder holds
// the file copied before the stop and nothing else.
TEST_F(DeviceService, AStopDuringAnOffloadEndsTheCopyInHandAndCopiesNothingMore) {
    camera("CAM", "K1");
    std::string clip(2 << 20, '\0');
    for (size_t i = 0; i < clip.size(); ++i) {
        clip[i] = static_cast<char>(i * 13 + i / 4096);
    }
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0001.JPG"), "small still"));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0002.MP4"), clip));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0003.MP4"), clip + "x"));
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    // A quarter of a megabyte a second: the first clip's copy takes eight
    // seconds, so the stop comes while it is written.
    start({"--import-dir", dir.file("imports"), "--read-rate", "262144"});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"K1 Ready"}; }));
    command<PVOffloadAllMsg>("K1");
    const std::string part = dir.file("imports/K1/100KAVRO/.KAV0002.MP4.offload.part");
    ASSERT_TRUE(kavro::testing::eventually([&] { return exists(part); }));
    quit();
    const auto r = kavro::testing::run({"sh", "-c", "cd \"$1\" && find . -type f | sort", "list", dir.file("imports")});
    EXPECT_EQ(r.out, "./K1/100KAVRO/KAV0001.JPG\n");
    EXPECT_EQ(sums(dir.file("imports")), sums(dir.file("volumes/CAM/DCIM/100KAVRO/KAV0001.JPG")));
}

// A run killed during an offload leaves it to the next run, which goes on
// with it once it sees the camera: the files copied whole are kept, the rest
// copied, and the offload ends with 0. A copy the media library has not
// answered is handed to it again when its presence comes back; an answered
// one is not.
TEST_F(DeviceService, AKilledRunsOffloadGoesOnInTheNextAndUnansweredCopiesAreAskedAgain) {
    camera("CAM", "K1");
    std::string clip(2 << 20, '\0');
    for (size_t i = 0; i < clip.size(); ++i) {
        clip[i] = static_cast<char>(i * 11 + i / 4096);
    }
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0001.JPG"), "first still"));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0002.MP4"), clip));
    ASSERT_TRUE(kavro::testing::writeFile(card("CAM", "KAV0003.JPG"), "last still"));
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    start({"--import-dir", dir.file("imports"), "--read-rate", "262144"});
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"K1 Ready"}; }));
    command<PVOffloadAllMsg>("K1");
    ASSERT_TRUE(kavro::testing::eventually(
        [&] { return exists(dir.file("imports/K1/100KAVRO/.KAV0002.MP4.offload.part")); }));
    ASSERT_EQ(obs.waitFor("kavro/media/command/mediaadd", 1).size(), 1u);
    ASSERT_EQ(kill(svc->pid(), SIGKILL), 0);
    EXPECT_EQ(svc->waitForExit(), SIGKILL);
    const size_t addsBefore = obs.matching("kavro/media/command/mediaadd").size();

    start({"--import-dir", dir.file("imports")});
    EXPECT_EQ(offloadEnd(1).GetErrorCode(), 0);
    EXPECT_EQ(sums(dir.file("imports")), sums(dir.file("volumes/CAM/DCIM")));
    EXPECT_FALSE(exists(dir.file("imports/K1/100KAVRO/.KAV0002.MP4.offload.part")));
    const auto addedSince = [&](size_t from) {
        std::vector<std::string> out;
        const auto got = obs.matching("kavro/media/command/mediaadd");
        for (size_t i = from; i < got.size(); ++i) {
            PVMessageBus::MediaService::PVMsgAddMediaReq add;
            EXPECT_TRUE(ReadAs(got[i].payload, &add));
            out.push_back(add.Path());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // The copy the killed run made is handed to the library again (the run
    // may have died before it did), the others for the first time.
    const std::string first = dir.file("imports/K1/100KAVRO/KAV0001.JPG");
    const std::string second = dir.file("imports/K1/100KAVRO/KAV0002.MP4");
    const std::string third = dir.file("imports/K1/100KAVRO/KAV0003.JPG");
    ASSERT_TRUE(kavro::testing::eventually([&] { return addedSince(addsBefore).size() == 3; }));
    EXPECT_EQ(addedSince(addsBefore), (std::vector<std::string>{first, second, third}));

    // The library answers the first two copies, then comes back after a
    // fall.
    for (const std::string& path : {first, second}) {
        PVMessageBus::MediaService::PVMsgMediaAdded answer;
        answer.Media.setURL(path);
        ASSERT_TRUE(obs.publish(answer.Topic(), Wire(answer)));
    }
    const size_t addsAnswered = obs.matching("kavro/media/command/mediaadd").size();
    for (const char* present : {"false", "true"}) {
        ASSERT_TRUE(obs.publish("kavro/media/status/presence",
                                std::string("{\"component\":\"media\",\"present\":") + present + "}"));
    }
    // The list asked for after the presence comes after every add it
    // brought.
    const size_t lists = obs.matching("kavro/device/status/connectedDevices").size();
    PVAllDevicesRequestMsg all;
    ASSERT_TRUE(obs.publish(all.Topic(), Wire(all)));
    ASSERT_GT(obs.waitFor("kavro/device/status/connectedDevices", lists + 1).size(), lists);
    EXPECT_EQ(addedSince(addsAnswered), std::vector<std::string>{third});
    quit();
}

// An import folder that cannot be written to (a read-only mount, in a mount
// namespace of the service's own) ends the offload with 11019 at its first
// file, which the end names; no other file is tried.
TEST_F(DeviceService, AnImportFolderThatCannotBeWrittenToEndsTheOffloadAtItsFirstFile) {
    if (kavro::testing::run({"unshare", "-m", "true"}).exitCode != 0) {
        GTEST_SKIP() << "no mount namespace here";
    }
    camera("CAM", "K1");
    for (const char* name : {"KAV0001.JPG", "KAV0002.JPG", "KAV0003.JPG"}) {
        ASSERT_TRUE(kavro::testing::writeFile(card("CAM", name), name));
    }
    const std::string imports = dir.file("imports");
    ASSERT_EQ(mkdir(imports.c_str(), 0755), 0);
    const std::string inner = dir.file("inner.sh");
    const std::string outer = dir.file("outer.sh");
    ASSERT_TRUE(kavro::testing::writeFile(inner, "#!/bin/sh\nmount -t tmpfs -o ro,size=1m tmpfs '" + imports +
                                                     "' || exit 90\nexec '" DEVICE_SERVICE "' \"$@\"\n"));
    ASSERT_TRUE(kavro::testing::writeFile(
        outer, "#!/bin/sh\nexec unshare -m --propagation private '" + inner + "' \"$@\"\n"));
    ASSERT_EQ(chmod(inner.c_str(), 0700), 0);
    ASSERT_EQ(chmod(outer.c_str(), 0700), 0);
    svc = std::make_unique<ServiceProcess>(
        outer, broker.port(),
        std::vector<std::string>{"--volumes-dir", dir.file("volumes"), "--interval-ms", "100", "--import-dir", imports});
    ASSERT_TRUE(svc->started());
    ASSERT_TRUE(kavro::testing::eventually([&] { return devices() == std::vector<std::string>{"K1 Ready"}; }));
    command<PVOffloadAllMsg>("K1");
    const PVOffloadCompleteMsg end = offloadEnd(1);
    EXPECT_EQ(end.GetErrorCode(), 11019u);
    EXPECT_EQ(end.GetFilesOffloadedCount(), 0u);
    EXPECT_EQ(end.GetErrorFiles(), std::vector<std::string>{"KAV0001.JPG"});
    EXPECT_EQ(obs.matching("kavro/device/event/offloadProgress").size(), 1u) << "one file tried";
    quit();
}
