// "KavroDeviceService" on a real page in the web kit (offscreen), its device
// proxy and analytics client on a real mosquitto broker, with a plain
// libmosquitto client in the device service's place. The service's texts are
// made by Python's json (device_service_texts.py); what the page heard is
// read by the page's own JSON.parse and written back by its JSON.stringify,
// so members are compared in order. Analytics events are captured by
// mosquitto_sub and read by Python.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AlertTestSupport.h"
#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/testing/Support.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

// The wildcard also matches the time sync text, which the service itself publishes under command/.
// The first test therefore collects the page's seven commands before sending that text.
const char* const kCommands = "kavro/device/command/#";

// Several names share a topic because they are variants of one message, such as a finish with and
// without errors. The names must be those the script prints: send() looks each one up in this map
// and in texts, and at() throws for a name missing from either.
const std::map<std::string, const char*> kTopics = {
    {"connected", "kavro/device/status/connectedDevices"},
    {"offloadProgress", "kavro/device/event/offloadProgress"},
    {"offloadFinishedOther", "kavro/device/event/offloadFinished"},
    {"offloadFinishedErrors", "kavro/device/event/offloadFinished"},
    {"offloadFinished", "kavro/device/event/offloadFinished"},
    {"deleteProgress", "kavro/device/event/deleteProgress"},
    {"deleteFinished", "kavro/device/event/deleteFinished"},
    {"firmwareCopying", "kavro/device/event/firmwareUpdateProgress"},
    {"firmwareInstalling", "kavro/device/event/firmwareUpdateProgress"},
    {"firmwareFailed", "kavro/device/event/firmwareUpdateFinished"},
    {"firmwareDone", "kavro/device/event/firmwareUpdateFinished"},
    {"timeSync", "kavro/device/command/deviceTimeSyncRequest"},
    {"enumeration", "kavro/device/event/enumerationProgress"},
    {"battery", "kavro/device/status/powerLevelInfo"},
    {"batteryTwoColons", "kavro/device/status/powerLevelInfo"},
    {"downloaded", "kavro/device/status/firmwareDownloadedStatus"},
};

// The service's texts by name, as Python's json wrote them.
std::map<std::string, std::string> serviceTexts() {
    // The function returns a value, so a failure can only be noted with EXPECT here. It is SetUp
    // that stops the test: output that is not JSON yields no texts, and 0 does not equal the 16
    // topics.
    auto r = kavro::testing::run({"python3", DEVICE_TEXTS_SCRIPT});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> texts;
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // Each value is itself a string holding a whole message. It is taken out as text and never
    // parsed and rewritten by Qt, whose JSON objects sort their members, so the bytes published
    // are those Python wrote.
    for (auto it = all.begin(); it != all.end(); ++it)
        texts[it.key().toStdString()] = it.value().toString().toStdString();
    return texts;
}

// The page's signal records as "Signal JSON.stringify(argument)".
std::vector<std::string> heard(pagetest::TestView& view) {
    // The fallback to an empty list covers a page that is not being recorded yet. Joining with
    // line breaks is unambiguous because JSON.stringify escapes those inside strings: release
    // notes of "Fixes.\nMore." stay on one line. Only a signal's first argument is kept.
    const QString all = view.eval(
        "(window.__kavroSignals || []).map(function (r) {"
        "  return r.signal + ' ' + JSON.stringify(r.args[0]); }).join('\\n')");
    std::vector<std::string> out;
    // Splitting an empty text gives one empty part. Skipping it makes "nothing heard" count as 0
    // records rather than 1.
    for (const QString& line : all.split('\n', Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

// The broker is declared above the service, which needs its port at construction. The buses and
// views are left to the tests, because the tests differ in client id and in when the page starts
// to listen.
class DevicePage : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kCommands));
        texts = serviceTexts();
        // Catches a script and a topic map that have drifted apart, for instance a text added on
        // one side only, before a lookup in send() fails halfway through a test.
        ASSERT_EQ(texts.size(), kTopics.size());
    }

    // The page object on a loaded page, its bus not yet connected.
    static void load(pagetest::TestView& view, PVMsgBus& bus) {
        view.addPageObject([&](QWebFrame* frame) { return new QtDeviceServiceMsgBusProxy(frame, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        EXPECT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    }

    // The page object on a loaded page over the bus, recorded.
    QtDeviceServiceMsgBusProxy* open(pagetest::TestView& view, PVMsgBus& bus) {
        // The order matters: the page is loaded first, then the bus is connected and known to
        // reach the service, and recording starts last. Tests that use this helper publish only
        // afterwards, so their first message gives their first record.
        load(view, bus);
        EXPECT_EQ(bus.connect(), 0);
        EXPECT_TRUE(bustest::syncWith(bus, service));
        pagetest::recordSignals(view.page()->mainFrame(), {"KavroDeviceService"});
        // The cast is unchecked. It holds because load() adds just this one page object, which is
        // therefore at index 0.
        return static_cast<QtDeviceServiceMsgBusProxy*>(view.pageObject(0));
    }

    // Publishes the named texts as the service does (with their NUL).
    void send(std::initializer_list<const char*> names) {
        // A failed ASSERT leaves send() but not the calling test, which would then stop at its
        // next wait for records.
        for (const char* name : names)
            ASSERT_TRUE(service.publish(kTopics.at(name), texts.at(name) + std::string(1, '\0'))) << name;
    }

    // Reads the whole record list again at each poll and accepts more than n. Tests that need an
    // exact number compare the list or its size afterwards.
    static bool heardAtLeast(pagetest::TestView& view, size_t n) {
        return pagetest::waitFor([&] { return heard(view).size() >= n; });
    }

    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    std::map<std::string, std::string> texts;
};

TEST_F(DevicePage, PageCallsReachTheServiceAndEveryMessageReachesThePage) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("deviceplugin", "127.0.0.1", broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    QtDeviceServiceMsgBusProxy* object = open(view, bus);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(capture.ready(bus));

    // Before any UpdateFirmware the firmware sequence is empty.
    send({"firmwareDone"});
    // Waiting here makes sure the message was handled before UpdateFirmware is called below.
    // Otherwise its report could already carry "fw-seq-1" instead of the empty sequence.
    ASSERT_TRUE(heardAtLeast(view, 1));

    view.eval("KavroDeviceService.ImportAll('cam-trs')");
    // The count goes up within the call itself, without waiting for an answer from the service.
    EXPECT_EQ(object->offloadCount(), 1);
    view.eval("KavroDeviceService.DeleteAll('card-2')");
    view.eval("KavroDeviceService.CancelImport('cam-trs')");
    view.eval("KavroDeviceService.CancelDelete('card-2')");
    view.eval("KavroDeviceService.CameraSettingsUpdate('cam-trs', 'Bike', '/home/u/Videos', true, false)");
    view.eval("KavroDeviceService.UpgradeFirmwareToDeleteResponse('cam-trs', true)");
    view.eval("KavroDeviceService.UpdateFirmware('cam-trs', 'fw-seq-1')");
    const auto commands = service.waitFor(kCommands, 7);
    // Stops the test here if a command is missing, since the lines below index the list up to 6.
    // The order is that of the seven page calls, one command for each.
    ASSERT_EQ(commands.size(), 7u);
    const std::vector<std::string> topics = {
        "kavro/device/command/offload",
        "kavro/device/command/deleteMedia",
        "kavro/device/command/offloadCancelled",
        "kavro/device/command/deleteMediaCancelled",
        "kavro/device/command/cameraSettingsUpdate",
        "kavro/device/command/updateFirmwareToDeleteResponse",
        "kavro/device/command/firmwareUpdate",
    };
    for (size_t i = 0; i < topics.size(); ++i)
        EXPECT_EQ(commands[i].topic, topics[i]);
    // Members are compared in order for the two commands that carry the page's choices. For the
    // settings, 'Bike' becomes FriendlyName, true AutoOffload and false AutoDelete; for the
    // upgrade answer, true becomes UpdateFirmwareNow.
    EXPECT_EQ(
        msgtest::jsonPairsEach({commands[4].payload, commands[5].payload}),
        (std::vector<std::string>{
            R"([["msgGUID","Device::PVCameraSettingsUpdateMsg"],["id","kavro/device/command/cameraSettingsUpdate"],)"
            R"(["sender","deviceplugin"],["DeviceId","cam-trs"],["FriendlyName","Bike"],["AutoOffload",true],)"
            R"(["AutoDelete",false]])",
            R"([["msgGUID","Device::PVUpdateFirmwareToDeleteResponse"],)"
            R"(["id","kavro/device/command/updateFirmwareToDeleteResponse"],["sender","deviceplugin"],)"
            R"(["UpdateFirmwareNow",true],["DeviceId","cam-trs"]])"}));

    // A finish of another class is not read: the count stays.
    send({"offloadFinishedOther", "offloadProgress"});
    // Three records: the firmware finish from before, then SignalSleepOnMain and ImportProgress,
    // both from the one progress text. The other finish was sent first and adds none, so it has
    // been passed over by the time the progress is heard.
    ASSERT_TRUE(heardAtLeast(view, 3));
    EXPECT_EQ(object->offloadCount(), 1);

    // These 13 texts add 14 records to the 3 already there. Each of the two import finishes also
    // raises SignalSleepOnMain, which makes 15, and the two battery texts give a single record
    // between them.
    send({"connected", "offloadFinishedErrors", "offloadFinished", "deleteProgress", "deleteFinished",
          "firmwareCopying", "firmwareInstalling", "firmwareFailed", "timeSync", "enumeration", "batteryTwoColons",
          "battery", "downloaded"});
    ASSERT_TRUE(heardAtLeast(view, 17));
    // Two finishes after one ImportAll: down to 0, not below.
    EXPECT_TRUE(pagetest::waitFor([&] { return object->offloadCount() == 0; }));
    EXPECT_EQ(object->offloadCount(), 0);

    // The members shared by the plain cameras, with %1 for the name and %2 for the version. It has
    // no opening brace and ends in a comma: plain() puts the id in front, and each use must go on
    // with the clock offset and close the object.
    const std::string device =
        R"("is_new":false,"is_ptp":false,"device_type":"camera","friendly_name":"%1","device_model":"Vela 7",)"
        R"("device_version":"%2","offload_location":"","auto_import":false,"auto_delete":true,)"
        R"("previous_state":"Discovering","state":"Ready","camera_clock_time_loaded":false,)";
    // Both places are filled in one pass, so a percent sign in a name is not taken for the
    // version's place. The id is joined on before that pass and must not contain such a mark
    // itself.
    auto plain = [&](const char* id, const char* name, const char* version) {
        return QString::fromStdString(R"({"device_id":")" + std::string(id) + "\"," + device)
            .arg(name, version)
            .toStdString();
    };
    // Five devices in the order expected on the page. The card and firmware blocks appear only
    // where a device has them: cam-equal and cam-plain show neither. Inside a block nothing is
    // dropped, so cam-one's firmware block still lists its empty release notes, date and license.
    const std::string devices =
        R"({"devices":[{"device_id":"cam-trs","is_new":true,"is_ptp":true,"device_type":"camera",)"
        R"("friendly_name":"Helmet \"front\"","device_model":"Vela 7","device_version":"TRS.02.00.11",)"
        R"("offload_location":"/home/u/Pictures/Kavro","auto_import":true,"auto_delete":false,)"
        R"("previous_state":"Discovering","state":"Ready","camera_clock_time_loaded":true,)"
        R"("camera_clock_seconds_offset":-3600,"device_card_info":{"storage_capacity_gb":64,)"
        R"("storage_used_gb":1.234,"files_for_import":12,"files_for_delete":3},"device_firmware_info":{)"
        R"("has_update":true,"is_downloaded":true,"current_version":"TRS.02.00.11","latest_version":"TRS.02.00.12",)"
        R"("is_critical":false,"release_notes":"Fixes.\nMore.","release_date":"2026-11-30","license":"Terms",)"
        R"("update_type":"update_via_website","update_url":"https://fw.example/7","required_to_delete":true}},)" +
        plain("cam-one", "CAM-ONE", "HD6.01") +
        R"("camera_clock_seconds_offset":0,"device_firmware_info":{"has_update":true,"is_downloaded":false,)"
        R"("current_version":"HD6.01","latest_version":"HD6.02","is_critical":true,"release_notes":"",)"
        R"("release_date":"","license":"","update_type":"","update_url":"","required_to_delete":false}},)" +
        plain("cam-equal", "CAM-EQUAL", "TRS.1") + R"("camera_clock_seconds_offset":0},)" +
        plain("cam-plain", "CAM-PLAIN", "HD5.1") + R"("camera_clock_seconds_offset":0},)" +
        R"({"device_id":"card-2","is_new":false,"is_ptp":false,"device_type":"card","friendly_name":"CARD-2",)"
        R"("device_model":"","device_version":"","offload_location":"","auto_import":false,"auto_delete":true,)"
        R"("previous_state":"Discovering","state":"Ready","camera_clock_time_loaded":false,)"
        R"("camera_clock_seconds_offset":7200,"device_card_info":{"storage_capacity_gb":0,"storage_used_gb":0,)"
        R"("files_for_import":0,"files_for_delete":0}}]})";
    // SignalSleepOnMain comes before an import's progress with false and after each finish with
    // true. Counts such as 5000000000 do not fit in 32 bits, so narrowing anywhere on the way to
    // the page would change them. The error_files member is there only for the finish that failed;
    // the one with error code 0 has none.
    const std::vector<std::string> expected = {
        R"(FirmwareUpdateFinish {"device_id":"cam-one","friendly_name":"Bike","error_code":0})",
        "SignalSleepOnMain false",
        R"(ImportProgress {"device_id":"cam-trs","importing":true,"current_file_number":3,"files_for_import":250,)"
        R"("import_progress_percent":1})",
        "ConnectedDevices " + devices,
        R"(ImportFinish {"device_id":"cam-trs","error_code":11019,"imported_file_count":5000000000,)"
        R"("importing":false,"files_for_import":2,"files_for_delete":3,"import_progress_percent":100,)"
        R"("error_files":[{"file_name":"GX010042.MP4"},{"file_name":"GX010041.MP4"}]})",
        "SignalSleepOnMain true",
        R"(ImportFinish {"device_id":"cam-trs","error_code":0,"imported_file_count":250,"importing":false,)"
        R"("files_for_import":0,"files_for_delete":250,"import_progress_percent":100})",
        "SignalSleepOnMain true",
        R"(DeleteProgress {"device_id":"card-2","importing":false,"deleting":true,"current_file_number":17,)"
        R"("files_for_delete":17,"delete_progress_percent":100})",
        R"(DeleteFinish {"device_id":"card-2","deleted_file_count":17,"error_code":11023,"importing":false,)"
        R"("deleting":false,"files_for_delete":0,"delete_progress_percent":100})",
        R"(FirmwareUpdateProgress {"device_id":"cam-trs","friendly_name":"Helmet","transfer_phase":1,)"
        R"("firmware_update_progress_percent":42})",
        R"(FirmwareUpdateProgress {"device_id":"cam-trs","friendly_name":"Helmet","transfer_phase":3,)"
        R"("firmware_update_progress_percent":0})",
        R"(FirmwareUpdateFinish {"device_id":"cam-trs","friendly_name":"Helmet","error_code":11056})",
        R"(CameraSyncMessage {"device_id":"cam-trs","friendly_name":"Helmet","camera_clock_seconds_offset":-3600})",
        R"(EnumerationProgress {"delete_count":7,"device_id":"cam-trs","media_bytes":0,"media_count":5000000000,)"
        R"("total_bytes":1099511627776,"total_items":5000000001})",
        R"(DevicePowerLevelChange {"device_id":"cam-trs","camera_battery_level":0.5,)"
        R"("camera_battery_display_level":true})",
        R"(FirmwareUpdateDownloadedStatus {"device_id":"cam-trs","firmware_version":"HD7.01.02.00","error_code":0})",
    };
    // Compares the complete list, so a missing, additional or reordered signal fails here even
    // though the waits above accept more records than they ask for.
    EXPECT_EQ(heard(view), expected);

    // Firmware reports in the sequence last given, device type "cameraptp"
    // for a camera; the installing phase only.
    const auto events = capture.take(3);
    ASSERT_EQ(events.size(), 3u);
    // TS and SESSION stand in the expected text where the values differ from run to run or event
    // to event. The session is checked on its own below.
    const std::string head = R"([["event",[["event_category","firmware_update"],["event_type",")";
    const std::string fixed = R"("],["event_action_ts","TS"],["session_id","SESSION"],)";
    EXPECT_EQ(events[0].event, head + "finish" + fixed + R"(["device_type","vela 7"]]]])");
    EXPECT_EQ(events[1].event, head + "send_update_command" + fixed + R"(["device_type","cameraptp"]]]])");
    // The error text is the error code the page got in FirmwareUpdateFinish, 11056, written as a
    // string.
    EXPECT_EQ(events[2].event, head + "error" + fixed + R"(["error_text","11056"],["device_type","cameraptp"]]]])");
    // Empty because this finish was handled before UpdateFirmware gave a sequence. The two later
    // events carry the one the page passed.
    EXPECT_EQ(events[0].session, "");
    EXPECT_EQ(events[1].session, "fw-seq-1");
    EXPECT_EQ(events[2].session, "fw-seq-1");

    // The creation entry is listed five times, once for each device in the list.
    EXPECT_TRUE(LogLines::inOrder({
        "   [INFO]: UpgradeFirmwareToDeleteResponse - Upgrade 1",
        "   [INFO]: ConnectedDevices\n" + texts.at("connected"),
        "   [INFO]: Creating device JSON object",
        "   [INFO]: Creating device JSON object",
        "   [INFO]: Creating device JSON object",
        "   [INFO]: Creating device JSON object",
        "   [INFO]: Creating device JSON object",
        "   [INFO]: [esp] CameraSyncMessage(-3600) - emit to Qt...",
    }));
    bool emitted = false;
    // Only the beginning of the entry is compared: rfind with position 0 can match nowhere but at
    // the start of the line. One matching entry among all the logged ones is enough.
    for (const std::string& line : LogLines::texts())
        emitted = emitted || line.rfind("   [INFO]: Emitting to ConnectedDevices:\n{\"devices\":[{", 0) == 0;
    EXPECT_TRUE(emitted);
    bus.disconnect();
}

// The device list is retained: it is read as soon as the bus connects,
// before the page's scripts listen. A listener that connects later is
// handed that list once; a list read afterwards reaches it as usual.
TEST_F(DevicePage, AListReadBeforeThePageListensReachesALaterListener) {
    // Published before the bus exists, so the proxy can get this list only as the message the
    // broker has kept.
    ASSERT_TRUE(service.publish(kTopics.at("connected"), texts.at("connected") + std::string(1, '\0'), 2, true));
    PVMsgBus bus("deviceplugin", "127.0.0.1", broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    // Uses load() and not open(), which would start recording by itself. Here the list has to be
    // read and emitted while nobody on the page listens.
    load(view, bus);
    ASSERT_EQ(bus.connect(), 0);
    // With no listener the page cannot tell that the list was read, so the log entry written for
    // the emission serves as the sign.
    ASSERT_TRUE(pagetest::waitFor([&] {
        for (const std::string& line : LogLines::texts())
            if (line.rfind("   [INFO]: Emitting to ConnectedDevices:", 0) == 0)
                return true;
        return false;
    }));
    // The signal went out to nobody; the page listens only now.
    pagetest::waitFor([] { return false; }, 200);
    pagetest::recordSignals(view.page()->mainFrame(), {"KavroDeviceService"});
    ASSERT_TRUE(heardAtLeast(view, 1));
    const std::vector<std::string> first = heard(view);
    // The wait above is content with one record or more. This makes it exactly one: the list is
    // handed to the new listener once.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("ConnectedDevices {\"devices\":[{\"device_id\":\"cam-trs\"", 0), 0u) << first[0];

    send({"connected"});
    ASSERT_TRUE(heardAtLeast(view, 2));
    // Pauses again before counting, so that a list delivered twice has time to show up as a third
    // record.
    pagetest::waitFor([] { return false; }, 200);
    const std::vector<std::string> both = heard(view);
    ASSERT_EQ(both.size(), 2u);
    // The same text was sent both times, so the list handed over late must equal the one that
    // arrives in the usual way.
    EXPECT_EQ(both[1], both[0]);
    bus.disconnect();
}

// Outside the devices plug-in the firmware messages reach the page and no
// analytics event is sent; UIReady announces the plug-in's own client id.
TEST_F(DevicePage, OtherPluginsReportNoFirmwareEvents) {
    analyticstest::EventCapture capture(broker.port());
    // The client id is what sets this test apart: the firmware texts sent below also go out in the
    // first test, where "deviceplugin" reports them.
    PVMsgBus bus("mediaplugin", "127.0.0.1", broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    QtDeviceServiceMsgBusProxy* object = open(view, bus);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(capture.ready(bus));

    object->UIReady();
    const auto ready = service.waitFor("kavro/device/command/uiready", 1);
    ASSERT_EQ(ready.size(), 1u);
    // The length is given because the text contains a NUL: 11 letters and the terminator make 12
    // bytes. Built without it, the string would end before the NUL and the comparison would fail.
    EXPECT_EQ(ready[0].payload, std::string("mediaplugin\0", 12));

    view.eval("KavroDeviceService.UpdateFirmware('cam-trs', 'fw-seq-2')");
    send({"firmwareInstalling", "firmwareFailed", "firmwareDone"});
    // All three messages have reached the page by now, so having no events below cannot mean that
    // the messages were still on their way.
    ASSERT_TRUE(heardAtLeast(view, 3));
    // Anything reported before the signals would be ahead of this probe.
    ASSERT_TRUE(capture.ready(bus));
    EXPECT_TRUE(capture.take(0).empty());
    bus.disconnect();
}

// Page calls on the GUI thread while the service's firmware and offload
// messages arrive on the proxy's event thread (run under ThreadSanitizer):
// every report carries one of the sequences the page gave, whole.
TEST_F(DevicePage, FirmwareSequenceWhileEventsArrive) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("deviceplugin", "127.0.0.1", broker.port());
    // Without a frame the object is on no page, and the test calls its methods directly. It is
    // declared after the bus whose address it holds, so it is destroyed first.
    QtDeviceServiceMsgBusProxy object(nullptr, &bus);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    ASSERT_TRUE(capture.ready(bus));

    const int rounds = 40;
    // While this thread runs, it alone uses the service client, and the texts and topics are only
    // read. Publishing directly also keeps send() and its ASSERT out of the second thread.
    std::thread serviceThread([&] {
        for (int i = 0; i < rounds; ++i) {
            // Each round brings two firmware messages that are reported and one import finish that
            // lowers the count. In 40 rounds that makes 80 events and up to 40 steps down.
            for (const char* name : {"firmwareInstalling", "firmwareFailed", "offloadFinished"})
                service.publish(kTopics.at(name), texts.at(name) + std::string(1, '\0'));
        }
    });
    // The empty sequence is allowed because the other thread's first messages may be handled
    // before the first UpdateFirmware call.
    std::set<std::string> given = {""};
    for (int i = 0; i < rounds; ++i) {
        // The number makes each sequence different and the tail makes it long, so a value read
        // while it is being replaced has more chance to come out as a string that was never given.
        const std::string sequence = "fw-seq-" + std::to_string(i) + std::string(40, 'x');
        given.insert(sequence);
        object.UpdateFirmware("cam-trs", QString::fromStdString(sequence));
        object.ImportAll("cam-trs");
        // Lets the count changes queued for this thread run between the calls, so that rises and
        // falls really mix.
        QCoreApplication::processEvents();
    }
    // Joined before the events are collected: the thread uses locals and members of this test by
    // reference, and by now everything it had to send has been published.
    serviceThread.join();

    const auto events = capture.take(2 * rounds);
    ASSERT_EQ(events.size(), static_cast<size_t>(2 * rounds));
    for (const auto& e : events)
        EXPECT_EQ(given.count(e.session), 1u) << e.session;
    // The finishes' counting comes back to this thread (how far the count
    // falls depends on how the two threads interleaved).
    QCoreApplication::processEvents();
    // Each of the 40 ImportAll calls raises the count by one, so it cannot exceed 40, which is
    // reached if every finish is counted while it is still 0. A finish at 0 leaves it at 0, hence
    // the lower bound.
    EXPECT_GE(object.offloadCount(), 0);
    EXPECT_LE(object.offloadCount(), rounds);
    bus.disconnect();
}

}  // namespace
