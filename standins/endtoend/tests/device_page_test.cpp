// Offloading end to end: the device stand-in as a process on a real broker
// with a camera volume of ffmpeg-made media, and "KavroDeviceService" on a
// real page in the web kit (offscreen), as the devices plug-in makes it. The
// page sees the camera, offloads it, deletes the offloaded files and updates
// its firmware; the copies equal the originals by cmp, the progress signals
// count the files copied, and the page object's firmware analytics land in
// the analytics stand-in's file (read by Python's json).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::testing::ServiceProcess;

// Each entry is a file name and the ffmpeg arguments that make it; SetUp appends the output path
// as the last argument. The entries cover H.264 video with sound, silent MPEG-4 video and a
// single-frame picture. The test compares several counts with a literal 3, so a new entry means
// changing those as well.
const std::vector<std::pair<std::string, std::vector<std::string>>> kCardFiles = {
    {"GX010001.MP4",
     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=1", "-f", "lavfi", "-i", "sine=duration=1",
      "-c:v", "libx264", "-c:a", "aac", "-shortest"}},
    {"GX010002.MP4", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-c:v", "mpeg4"}},
    {"G0010003.JPG", {"-f", "lavfi", "-i", "smptebars=size=200x150", "-frames:v", "1"}},
};

// Members are built in declaration order and destroyed in reverse, so the view goes before the bus
// its page object points to, the service processes before the broker, and the temporary folders
// last.
class DevicePage : public ::testing::Test {
protected:
    // The order matters: the card's files and the catalogue exist before the device service
    // starts, and the page is loaded with its signals recorded before the bus connects, so no
    // early message is lost. A failed ASSERT here skips the test body.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        // Parents stand before their children, because mkdir makes one level at a time.
        for (const char* f : {"volumes", "volumes/CAM", "volumes/CAM/DCIM", "volumes/CAM/DCIM/100KAVRO",
                              "volumes/CAM/MISC", "imports"}) {
            ASSERT_EQ(mkdir(dir.file(f).c_str(), 0755), 0) << f;
        }
        // This serial is the camera's id from here on: the test expects it as device_id, passes it
        // to the page's calls and finds the copies under imports/C4001.
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("volumes/CAM/MISC/version.txt"),
                                              R"({"model":"Test Cam","serial":"C4001"})"));
        for (const auto& f : kCardFiles) {
            std::vector<std::string> args = f.second;
            args.push_back(card(f.first));
            ASSERT_TRUE(kavro::testing::ffmpeg(args)) << f.first;
        }
        // The key must equal the model in version.txt for the catalogue to have an entry for this
        // camera.
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("catalogue.json"), R"({"Test Cam": {"version": "2.0"}})"));
        // Subscribing before the process starts means its first status is seen; waiting for that
        // status puts analytics up before the device service can cause any event.
        ASSERT_TRUE(obs.subscribe("kavro/analytics/status/status"));
        analytics = std::make_unique<ServiceProcess>(ANALYTICS_SERVICE, broker.port());
        ASSERT_EQ(obs.waitFor("kavro/analytics/status/status", 1).size(), 1u);
        service = std::make_unique<ServiceProcess>(
            DEVICE_SERVICE, broker.port(),
            std::vector<std::string>{"--volumes-dir", dir.file("volumes"), "--import-dir", dir.file("imports"),
                                     "--interval-ms", "100", "--firmware-catalogue", dir.file("catalogue.json")});
        // The page object gets the address of a bus that is not yet connected; connecting is left
        // to the end of SetUp.
        view.addPageObject([&](QWebFrame* f) { return new QtDeviceServiceMsgBusProxy(f, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        frame = view.page()->mainFrame();
        // heard() reads what this recorder collects, so it has to be in place before bus.connect()
        // lets messages in.
        pagetest::recordSignals(frame, {"KavroDeviceService"});
        ASSERT_EQ(bus.connect(), 0);
    }
    // gtest also runs this after SetUp has stopped at a failed ASSERT, so disconnect can come
    // without a connect before it.
    void TearDown() override { bus.disconnect(); }

    std::string card(const std::string& name) { return dir.file("volumes/CAM/DCIM/100KAVRO/" + name); }
    // The result is the whole history since SetUp: back() is the latest signal and [0] the first.
    std::vector<QJsonValue> heard(const QString& signal) { return pagetest::firstArguments(frame, signal); }
    // The state of the camera in the last device list the page heard.
    QString cameraState() {
        const auto lists = heard("ConnectedDevices");
        if (lists.empty())
            return QString();
        const QJsonArray devices = lists.back().toObject()["devices"].toArray();
        // Any count other than one gives a null string, so a wait for "Ready" goes on polling
        // instead of indexing an empty array.
        return devices.size() == 1 ? devices[0].toObject()["state"].toString() : QString();
    }

    // The comma expression makes the application as a side effect of initialising a member; the
    // value true carries no meaning.
    bool application = (pagetest::ensureApplication(), true);  // before the view
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    // The initialiser reads the broker's port, so the broker has to be declared above; the same
    // holds for the bus below.
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> analytics;
    std::unique_ptr<ServiceProcess> service;
    // The devices plug-in's own client id: its page object reports firmware
    // updates to analytics.
    PVMsgBus bus{"deviceplugin", "127.0.0.1", broker.port()};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
    // Borrowed from the view's page, which owns it; null until SetUp has loaded the page.
    QWebFrame* frame = nullptr;
};

TEST_F(DevicePage, OffloadMakesEqualCopiesDeleteClearsTheCardAndFirmwareIsReported) {
    ASSERT_TRUE(pagetest::waitFor([&] { return cameraState() == "Ready"; }, 15000));
    // The wait above has just seen a last list with exactly one device, so back() and [0] have
    // something to return.
    const QJsonObject camera = heard("ConnectedDevices").back().toObject()["devices"].toArray()[0].toObject();
    EXPECT_EQ(camera["device_id"].toString(), "C4001");
    EXPECT_EQ(camera["device_card_info"].toObject()["files_for_import"].toInt(), 3);

    view.eval("KavroDeviceService.ImportAll('C4001')");
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("ImportFinish").empty(); }, 15000));
    const QJsonObject finish = heard("ImportFinish")[0].toObject();
    EXPECT_EQ(finish["error_code"].toInt(), 0);
    EXPECT_EQ(finish["imported_file_count"].toInt(), 3);
    const auto progress = heard("ImportProgress");
    // Progress is read after the finish signal, so the list is complete: with three files the last
    // one must say file 3 and 100 percent.
    ASSERT_EQ(progress.size(), kCardFiles.size()) << "one progress signal per file copied";
    EXPECT_EQ(progress.back().toObject()["current_file_number"].toInt(), 3);
    EXPECT_EQ(progress.back().toObject()["import_progress_percent"].toInt(), 100);
    for (const auto& f : kCardFiles) {
        // cmp exits with 0 for identical files and with another code for a difference or a missing
        // file, so this also proves that the copy exists. It has to run before DeleteAll takes the
        // originals away.
        EXPECT_EQ(kavro::testing::run({"cmp", card(f.first), dir.file("imports/C4001/100KAVRO/" + f.first)}).exitCode,
                  0)
            << f.first;
    }

    view.eval("KavroDeviceService.DeleteAll('C4001')");
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("DeleteFinish").empty(); }, 15000));
    EXPECT_EQ(heard("DeleteFinish")[0].toObject()["deleted_file_count"].toInt(), 3);
    EXPECT_EQ(heard("DeleteFinish")[0].toObject()["error_code"].toInt(), 0);
    struct stat st {};
    for (const auto& f : kCardFiles) {
        // A stat that fails means the file has left the card; the next line requires the imported
        // copy to have survived the delete.
        EXPECT_NE(stat(card(f.first).c_str(), &st), 0) << f.first;
        EXPECT_EQ(stat(dir.file("imports/C4001/100KAVRO/" + f.first).c_str(), &st), 0) << f.first;
    }

    // A firmware update through its phases, reported to analytics in the
    // page's sequence.
    view.eval("KavroDeviceService.UpdateFirmware('C4001', 'fw-sequence-1')");
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("FirmwareUpdateFinish").empty(); }, 15000));
    EXPECT_EQ(heard("FirmwareUpdateFinish")[0].toObject()["error_code"].toInt(), 0);
    const std::string events = home.home() + "/.local/share/com.Kavro.kavroapp/services/analytics/events.jsonl";
    // Another process writes the file, so the check is repeated. While the file is missing or ends
    // in half a line, Python fails without printing and the comparison is simply false.
    EXPECT_TRUE(kavro::testing::eventually([&] {
        // Collecting tuples in a set drops repeats, and sorting puts 'finish' before
        // 'send_update_command' whatever order they were written in.
        const auto r = kavro::testing::run({"python3", "-c",
                                            "import json,sys\n"
                                            "l=[json.loads(t) for t in open(sys.argv[1])]\n"
                                            "print(sorted({(x['sender'], x['payload']['event']['event_category'],"
                                            " x['payload']['event']['event_type'], x['payload']['event']['session_id'])"
                                            " for x in l}))",
                                            events});
        // The whole output must match, so an event of another sender, category, type or session
        // would make it differ. The session id is the second argument given to UpdateFirmware.
        return r.out ==
               "[('deviceanalytics', 'firmware_update', 'finish', 'fw-sequence-1'), "
               "('deviceanalytics', 'firmware_update', 'send_update_command', 'fw-sequence-1')]\n";
    }));
}

}  // namespace
