// The devices page in the real web kit (offscreen) under the host window,
// with the device stand-in as a process on a real broker: cameras are
// volume folders of ffmpeg-made clips that the test plugs in and out. What
// the page shows is compared with what the stand-in really did (find in the
// import folder) and with df's numbers for the cards; the string tables
// with Python's json.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "DevicesPageFixture.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"
#include "kavro/services/testing/Wire.h"

namespace {

using devicestest::cardFiles;
using devicestest::DevicesPage;
namespace kt = kavro::testing;

// The page asks once for each of its three string tables and builds its
// controller only when all have been read.
TEST_F(DevicesPage, PageStartsWithItsThreeStringTables) {
    startService();
    startPage(R"JS(
        window.__tables = [];
        var open = XMLHttpRequest.prototype.open;
        XMLHttpRequest.prototype.open = function (method, url) {
            var self = this;
            if (/\.i18n\./.test(url)) {
                this.addEventListener("loadend", function () {
                    window.__tables.push({url: String(url).replace(/^.*\//, ""),
                                          controller: !!(window.KavroApp && KavroApp.cameraController)});
                });
            }
            return open.apply(this, arguments);
        };
    )JS");
    EXPECT_EQ(eval("__tables.map(function (t) { return t.url + ':' + t.controller; }).sort().join()"),
              "KavroApp.i18n.en_XX.json:false,KavroDevicesPlugin.i18n.en_XX.json:false,"
              "KavroHalvanePlugin.i18n.en_XX.json:false");
    EXPECT_EQ(eval("typeof KavroApp.cameraController"), "object");
    EXPECT_EQ(eval("[KavroApp.className, KavroApp._MEDIA_PLUGIN_NAME, KavroApp._DEVICE_PLUGIN_NAME]"
                   ".every(KavroApp.localizedStringsReady)"),
              "true");
    EXPECT_EQ(eval("document.title"), "TKA 1.0 Devices");
    EXPECT_TRUE(console->messages.isEmpty()) << consoleText();
}

// A camera arrives: its power level comes before it and is applied once,
// cataloguing begins and finishes, and its panel shows the card as df sees
// the volume's file system.
TEST_F(DevicesPage, ArrivingCameraIsCataloguedAndShowsItsCardAsDfSeesIt) {
    startService({"--battery-level", "0.5"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "C5001", cardFiles(3)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "C5001")) << consoleText();

    // The level reached the record before the camera's first connection.
    const auto connections = topicFor("modelConnectCamera", "C5001");
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ(connections[0].toObject()["camera_battery_level"].toDouble(), 0.5);
    EXPECT_EQ(eval("Object.keys(KavroApp.cameraController._models.camera.initial_power_levels).length"), "0");
    // Begin before finish, on the list that reports "Ready" after "Discovering".
    std::vector<std::string> order;
    for (const QJsonValue& r : pagetest::recordedTopics(view->page()->mainFrame())) {
        const QString t = r.toObject()["topic"].toString();
        if ((t == "modelBeginCatalog" || t == "modelFinishCatalog") &&
            r.toObject()["data"].toObject()["device_id"] == "C5001")
            order.push_back(t.toStdString() + ":" + r.toObject()["data"].toObject()["state"].toString().toStdString());
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "modelBeginCatalog:Discovering");
    const auto finish = std::find(order.begin(), order.end(), "modelFinishCatalog:Ready");
    ASSERT_NE(finish, order.end());
    EXPECT_EQ(*(finish - 1), "modelBeginCatalog:Ready");

    ASSERT_TRUE(pagetest::waitForScript(view->page()->mainFrame(), "$('.KavroUICamera').css('display') !== 'none'"));
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('.KavroUICamera .KavroUICameraSku').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('.KavroUICamera .device-image--inner').hasClass('device-image--zeph5-black')"), "true");
    EXPECT_EQ(eval("$('.KavroUICameraCatalog').css('display')"), "none");
    EXPECT_EQ(eval("$('.KavroUICameraNoFiles').css('display')"), "none") << "three files to import";

    // Capacity and use as df reports them for the volume, in the service's
    // whole megabytes.
    const auto df = kt::run({"df", "-B1", "--output=size,used", volume("CAM")});
    ASSERT_EQ(df.exitCode, 0);
    unsigned long long size = 0, used = 0;
    ASSERT_EQ(std::sscanf(df.out.substr(df.out.find('\n') + 1).c_str(), "%llu %llu", &size, &used), 2) << df.out;
    const double capacityGb = static_cast<double>(size / 1000000) * 0.001;
    const double usedGb = static_cast<double>(used / 1000000) * 0.001;
    EXPECT_EQ(eval("$('.KavroUICameraStorageTotal').text()").trimmed().toStdString(),
              "SD Card Capacity: " + std::to_string(std::lround(capacityGb)) + " GB");
    const long percent = std::lround(100 * usedGb / capacityGb);
    const int shown = eval("parseInt($('.storage-used--percent').text(), 10)").toInt();
    EXPECT_NEAR(shown, percent, 1) << "others write to the same file system meanwhile";
    EXPECT_EQ(eval("$('.storage-usage-completion').attr('data-value')").toInt(), shown);
    EXPECT_EQ(eval("$('.storage-usage-completion')[0].style.width"), QString::number(shown) + "%");

    // The sidebar lists it once under its title, whatever the number of
    // lists that named it.
    EXPECT_GE(heard("ConnectedDevices").size(), 3u);
    EXPECT_EQ(eval("$('.sidebar-devices--list > .KavroUISidebarCamera').length"), "1");
    EXPECT_EQ(eval("$('.sidebar-devices--title').is(':visible')"), "true");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceC5001 .sidebar-items--title').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceC5001 .sidebar-items--icon').attr('class')"),
              "sidebar-items--icon icon icon-devices fa-fw");
}

// Camera A offloads with real copying while camera B is plugged in: B's
// arrival leaves A's progress where it was, the sidebar's counter and bar
// follow the files the stand-in copied, and the end agrees with find.
TEST_F(DevicesPage, ImportProgressFollowsTheCopiesAndASecondCameraKeepsIt) {
    const int files = 6;
    startService({"--step-ms", "250"});
    startPage();
    ASSERT_TRUE(addCamera("A", "ZEPH4 Silver", "A100", cardFiles(files)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "A100")) << consoleText();
    eval("KavroApp.publish('userBeginImport', {device_id: 'A100'})");
    ASSERT_TRUE(waitForTopicFor("modelBeginImport", "A100"));
    // In view while importing: the camera panel gives way to the importing one.
    EXPECT_EQ(eval("$('.KavroUICamera').css('display')"), "none");
    ASSERT_TRUE(pagetest::waitFor([&] {
        const auto p = topicFor("modelPublishProgress", "A100");
        return !p.empty() && p.back().toObject()["current_file_number"].toInt() >= 2;
    }));
    ASSERT_TRUE(addCamera("B", "ZEPH3 Black", "B200", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelConnectCamera", "B200"));
    ASSERT_TRUE(waitForTopicFor("modelFinishImport", "A100", 1, 20000)) << consoleText();

    // Every record of A the page published while it imported carried a
    // file number that never went back, B's arrival included.
    int last = 0;
    bool sawB = false, keptAcrossB = false;
    for (const QJsonValue& r : pagetest::recordedTopics(view->page()->mainFrame())) {
        const QJsonObject data = r.toObject()["data"].toObject();
        const QString t = r.toObject()["topic"].toString();
        if (t == "modelFinishImport")
            break;
        if (data["device_id"] == "B200" && t == "modelConnectCamera")
            sawB = true;
        if (data["device_id"] != "A100" || !data["importing"].toBool())
            continue;
        const int n = data["current_file_number"].toInt();
        EXPECT_GE(n, last) << t.toStdString();
        last = n;
        keptAcrossB = keptAcrossB || (sawB && t == "modelConnectCamera" && n >= 2);
    }
    EXPECT_TRUE(keptAcrossB) << "A was listed with B while importing and kept its progress";

    const auto found = kt::run({"find", dir.file("imports"), "-type", "f", "-name", "G*"});
    ASSERT_EQ(found.exitCode, 0);
    const long copied = std::count(found.out.begin(), found.out.end(), '\n');
    EXPECT_EQ(copied, files);
    const QJsonObject lastProgress = topicFor("modelPublishProgress", "A100").back().toObject();
    EXPECT_EQ(lastProgress["current_file_number"].toInt(), copied);
    EXPECT_EQ(lastProgress["import_progress_percent"].toInt(), 100 * copied / files);
    EXPECT_EQ(eval("$('.KavroUISidebarCameraContainerDeviceA100-item-count').text()").toStdString(),
              std::to_string(copied) + " / " + std::to_string(files) + " ITEMS");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceA100 .import-progress .sidebar-progress--bar')"
                   ".attr('data-value')"),
              QString::number(100 * copied / files));
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceA100 .import-progress').hasClass('hidden')"), "true")
        << "the import block closes with the import";
    // B's arrival listed A as offloading once more: the import began once.
    EXPECT_EQ(topicFor("modelBeginImport", "A100").size(), 1u);
    // The finished camera comes back into view on its panel.
    EXPECT_EQ(eval("$('.KavroUICamera').css('display')"), "block");
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "ZEPH4 Silver");

    // Deleting asks for confirmation; then the card's offloaded files go,
    // with the sidebar's delete bar while it runs.
    eval("KavroApp.publish('userBeginDelete', {device_id: 'A100', confirmed: false}, true)");
    eval("KavroApp.publish('userBeginDelete', {device_id: 'A100', confirmed: true}, true)");
    ASSERT_TRUE(waitForTopicFor("modelBeginDelete", "A100"));
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceA100 .delete-progress').hasClass('hidden')"), "false");
    ASSERT_TRUE(waitForTopicFor("modelFinishDelete", "A100", 1, 20000));
    EXPECT_EQ(topicFor("modelBeginDelete", "A100").size(), 1u) << "one delete for the confirmed request";
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceA100 .delete-progress').hasClass('hidden')"), "true");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceA100 .delete-progress .sidebar-progress--bar')"
                   ".attr('data-value')"),
              "100");
    const auto left = kt::run({"find", volume("A"), "-type", "f", "-name", "G*"});
    EXPECT_EQ(left.out, "");
    EXPECT_EQ(topicFor("modelFinishDelete", "A100")[0].toObject()["files_for_delete"].toInt(), 0);
}

// How an import ends, from the stand-in's end codes: cancelled (also on a
// volume interface failure), an error, or finished (also when the camera
// was unplugged).
TEST_F(DevicesPage, ImportEndCodesChooseTheirTopic) {
    const struct {
        const char* code;
        const char* topic;
    } cases[] = {{"11025", "modelCancelImport"},
                 {"11051", "modelCancelImport"},
                 {"11020", "modelFinishErrorImport"},
                 {"11018", "modelFinishImport"}};
    startService();
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH2", "E1", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "E1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The next service process ends every offload with this code; the
        // page keeps its record across the restart.
        const size_t ends = heard("ImportFinish").size();
        std::map<std::string, size_t> before;
        for (const char* t : {"modelCancelImport", "modelFinishErrorImport", "modelFinishImport"})
            before[t] = topicFor(t, "E1").size();
        ASSERT_TRUE(restartService({"--offload-error", c.code}));
        eval("KavroApp.publish('userBeginImport', {device_id: 'E1'}, true)");
        ASSERT_TRUE(pagetest::waitFor([&] { return heard("ImportFinish").size() > ends; }));
        pagetest::waitFor([] { return false; }, 100);
        for (const auto& t : before) {
            EXPECT_EQ(topicFor(QString::fromStdString(t.first), "E1").size() - t.second, t.first == c.topic ? 1u : 0u)
                << t.first;
        }
        const QJsonObject record = topicFor(c.topic, "E1").back().toObject();
        EXPECT_EQ(record["error_code"].toInt(), std::stoi(c.code));
        if (std::string(c.topic) == "modelCancelImport") {
            EXPECT_TRUE(record["import_canceled"].toBool());
        }
        if (std::string(c.topic) == "modelFinishImport") {
            EXPECT_TRUE(record["import_finished"].toBool());
        }
        EXPECT_FALSE(record["importing"].toBool());
    }
}

// A camera unplugged in the middle of its import leaves the list: the page
// disconnects it once, drops its sidebar entry, ignores the import's late
// end, and puts the remaining camera in view; when the last one goes while
// the page is in front it switches to the media library.
TEST_F(DevicesPage, UnpluggedCameraIsDisconnectedOnceAndItsLateMessagesIgnored) {
    startService({"--step-ms", "400"});
    startPage();
    ASSERT_TRUE(addCamera("KEEP", "ZEPH2", "K1", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "K1"));
    ASSERT_TRUE(addCamera("GONE", "ZEPH HD", "G1", cardFiles(5)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "G1"));
    eval("KavroApp.publish('userBeginImport', {device_id: 'G1'})");
    ASSERT_TRUE(waitForTopicFor("modelPublishProgress", "G1"));
    ASSERT_TRUE(removeCamera("GONE"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "G1"));
    // G1 was in view (its import): the remaining camera takes the view.
    EXPECT_EQ(topic("userChangeView").back().toObject()["metadata"].toObject()["device_id"].toString(), "K1");
    // The stand-in notices the volume gone at its next file and ends the
    // offload; further lists come with the next camera.
    ASSERT_TRUE(addCamera("LATE", "ZEPH3 White", "L1", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "L1"));
    // The import's end came after the disconnection, and went nowhere.
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("ImportFinish").empty(); }, 10000));
    EXPECT_EQ(heard("ImportFinish")[0].toObject()["device_id"].toString(), "G1");
    EXPECT_EQ(heard("ImportFinish")[0].toObject()["error_code"].toInt(), 11018);
    EXPECT_EQ(topicFor("modelDisconnectCamera", "G1").size(), 1u);
    for (const char* t : {"modelFinishImport", "modelCancelImport", "modelFinishErrorImport"}) {
        EXPECT_TRUE(topicFor(t, "G1").empty()) << t;
    }
    EXPECT_EQ(eval("$('[id$=\"DeviceG1\"], [id$=\"CancelButtonG1\"]').length"), "0");
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.hasOwnProperty('G1')"), "false");
    // L1 arrived last and is in view; K1 leaves: the view stays.
    EXPECT_EQ(eval("KavroApp.cameraController._views.camera.current_device_id"), "L1");
    const size_t views = topic("userChangeView").size();
    ASSERT_TRUE(removeCamera("KEEP"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "K1"));
    // (The list that drops K1 may carry a new share in use of L1's card,
    // which shows L1 again: it stays in view either way.)
    const auto after = topic("userChangeView");
    for (size_t i = views; i < after.size(); ++i)
        EXPECT_EQ(after[i].toObject()["metadata"].toObject()["device_id"].toString(), "L1");
    EXPECT_EQ(eval("KavroApp.cameraController._views.camera.current_device_id"), "L1");
    EXPECT_TRUE(topic("userSwitchApp").empty());

    // The last one leaves while the page is in front: to the media library.
    ASSERT_TRUE(removeCamera("LATE"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "L1"));
    ASSERT_EQ(topic("userSwitchApp").size(), 1u);
    EXPECT_EQ(QJsonDocument(topic("userSwitchApp")[0].toObject()).toJson(QJsonDocument::Compact),
              R"({"data":{"view":"all_media"},"target":"KavroHalvanePlugin"})");
    EXPECT_EQ(eval("$('.sidebar-devices--title').is(':visible')"), "false");
}

// Names and models come from the cameras: one that is markup shows as its
// text and runs nothing; a device id with "." and "@" gives element ids
// with their decimal codes in their place.
TEST_F(DevicesPage, CameraNamesAreTextAndIdsAreEscaped) {
    const std::string name = "<img src=x onerror=\"window.injected=1\"><b>Cam</b>";
    startService();
    startPage();
    ASSERT_TRUE(addCamera("EVIL", name, "cam.01@kavro", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "cam.01@kavro"));
    const QString entry = "#KavroUISidebarCameraContainerDevicecam460164kavro";
    ASSERT_EQ(eval("$('" + entry + "').length"), "1");
    EXPECT_EQ(eval("$('" + entry + " .sidebar-items--title').text()").toStdString(), name);
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()").toStdString(), name);
    EXPECT_EQ(eval("$('.KavroUICamera .KavroUICameraSku').text()").toStdString(), name);
    EXPECT_EQ(eval("$('" + entry + " .KavroUISidebarCameraContainerDevicecam460164kavro-item-count').length"), "1");
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(eval("$('img[src=x]').length + $('b').filter(function () { return $(this).text() === 'Cam'; }).length"),
              "0");
    EXPECT_EQ(eval("typeof window.injected"), "undefined");

    // The last camera leaves while another page is in front: nothing
    // switches.
    view->hide();
    ASSERT_TRUE(removeCamera("EVIL"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "cam.01@kavro"));
    EXPECT_TRUE(topic("userSwitchApp").empty());
    EXPECT_EQ(eval("$('" + entry + "').length"), "0");
}

// Texts of the service and the host that do not parse are logged and
// dropped, and the next good one is handled; device records the service
// could send but the stand-in never does (a card without a name, an
// accessory, an unknown kind) take their Part's rules.
TEST_F(DevicesPage, UnreadableTextsAreDroppedAndUnusualRecordsFollowTheirRules) {
    startService();
    startPage();
    QtDeviceServiceMsgBusProxy* device = view->deviceService();
    ASSERT_NE(device, nullptr);
    emit device->ConnectedDevices(QStringLiteral("{\"devices\": [{\"device_id\""));
    emit device->ConnectedDevices(QStringLiteral("{\"devices\": 5}"));
    emit device->DevicePowerLevelChange(QStringLiteral("not json"));
    emit device->ImportFinish(QStringLiteral("[]"));
    emit device->ConnectedDevices(QStringLiteral(R"({"devices": [
        {"device_id": "T1", "device_type": "toaster", "state": "Ready"},
        {"device_id": "X1", "device_type": "card", "friendly_name": "", "device_model": "", "state": "Ready",
         "previous_state": "Discovering", "device_card_info": {"storage_capacity_gb": 31.9, "storage_used_gb": 0,
         "files_for_import": 0, "files_for_delete": 0}},
        {"device_id": "V1", "device_type": "brivo", "friendly_name": "Grip", "state": "Ready",
         "device_firmware_info": {"has_update": true, "current_version": "1.2<i>", "latest_version": "1.3"}}]})"));
    ASSERT_TRUE(waitForTopicFor("modelConnectDevice", "V1")) << consoleText();
    EXPECT_TRUE(console->messages.filter("dropping device list").size() == 2) << consoleText();
    EXPECT_TRUE(console->messages.filter("Came across connected device that isnt recognized").size() == 1);
    EXPECT_EQ(eval("Object.keys(KavroApp.cameraController._models.camera.devices).sort().join()"), "V1,X1");

    // The accessory came last, so it is in view on its own panel.
    EXPECT_EQ(eval("$('.KavroUIDevice').css('display')"), "block");
    EXPECT_EQ(eval("$('.KavroUICamera').css('display')"), "none");
    EXPECT_EQ(eval("$('.KavroUIDevice .device-name').text()"), "Grip");
    EXPECT_EQ(eval("$('.KavroUIDevice .device-image--inner').hasClass('device-image--brivo')"), "true");
    EXPECT_EQ(eval("$('.KavroUIDeviceFirmwareState .firmware-state').text()"),
              "Firmware Version 1.2<i> - Update Available");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceV1 .sidebar-items--title').text()"), "brivo");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceV1 .sidebar-items--icon').attr('class')"),
              "sidebar-items--icon icon icon-vorten fa-fw");
    ASSERT_TRUE(pagetest::clickSelector(view, ".firmware-update-link"));
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userShowFirmwareUpdate").empty(); }));
    EXPECT_EQ(topic("userShowFirmwareUpdate").size(), 1u);
    const auto started = heard("analyticSent");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].toString(), "firmware_update_start");

    // The card: named by its type, 31.9 GB shown as 32, nothing to import.
    view->showPlugin(QStringLiteral("{\"device_id\": "));
    view->showPlugin(QStringLiteral("{\"device_id\": \"nope\"}"));
    EXPECT_TRUE(console->messages.filter("show request that does not parse").size() == 1) << consoleText();
    EXPECT_TRUE(console->messages.filter("WARNING! attempt to show device plugin with unknown device id nope").size() ==
                1);
    EXPECT_EQ(eval("$('.KavroUIDevice').css('display')"), "block") << "the view stays";
    view->showPlugin(QStringLiteral("{\"device_id\": \"X1\"}"));
    EXPECT_EQ(eval("$('.KavroUICamera').css('display')"), "block");
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "card");
    EXPECT_EQ(eval("$('.KavroUICamera .device-image--inner').hasClass('device-image--sd-card')"), "true");
    EXPECT_EQ(eval("$('.KavroUICameraStorageTotal').text()"), " SD Card Capacity: 32 GB");
    EXPECT_EQ(eval("$('.storage-used--percent').text()"), "0%");
    EXPECT_EQ(eval("$('.KavroUICameraNoFiles').css('display')"), "block");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceX1 .sidebar-items--icon').attr('class')"),
              "sidebar-items--icon icon icon-sdcard fa-fw");

    // A card still read whose service gives no counts: the bar gets some
    // fraction below one.
    emit device->ConnectedDevices(QStringLiteral(R"({"devices": [{"device_id": "X1", "device_type": "card",
        "state": "Discovering", "previous_state": "Ready", "device_card_info": {"storage_capacity_gb": 31.9}},
        {"device_id": "V1", "device_type": "brivo", "state": "Ready"}]})"));
    ASSERT_TRUE(
        pagetest::waitForScript(view->page()->mainFrame(), "$('.KavroUICameraCatalog').css('display') === 'block'"));
    emit device->EnumerationProgress(QStringLiteral(
        R"({"device_id": "X1", "media_count": 0, "total_items": 0, "media_bytes": 0, "total_bytes": 0})"));
    ASSERT_TRUE(waitForTopicFor("modelDiscoveryProgress", "X1"));
    const double fraction =
        topicFor("modelDiscoveryProgress", "X1")[0].toObject()["discovery_progress_percent"].toDouble();
    EXPECT_GE(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
    EXPECT_EQ(eval("$('.catalog-progress--bar').attr('data-value')").toInt(),
              static_cast<int>(std::floor(100 * fraction)));

    // A card of no capacity: a used share of 0 and an empty bar.
    emit device->ConnectedDevices(QStringLiteral(R"({"devices": [{"device_id": "X1", "device_type": "card",
        "state": "Ready", "device_card_info": {"storage_capacity_gb": 0, "storage_used_gb": 0}}]})"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "V1"));
    EXPECT_EQ(eval("$('.storage-used--percent').text()"), "0%");
    EXPECT_EQ(eval("$('.storage-usage-completion').attr('data-value')"), "0");
    EXPECT_EQ(eval("$('.KavroUICameraStorageTotal').text()"), " SD Card Capacity: 0 GB");
}

// Reading the import folder on any page makes the settings object announce
// it, empty when none is set: that changes nothing. A new folder goes to
// every camera in key order once; a camera that has it already is left alone.
TEST_F(DevicesPage, ImportFolderChangeReachesOnlyCamerasWithAnotherFolder) {
    bustest::MqttObserver obs{broker.port()};
    ASSERT_TRUE(obs.subscribe("kavro/device/command/cameraSettingsUpdate"));
    startService();
    startPage();
    ASSERT_TRUE(addCamera("TWO", "ZEPH2", "F2", cardFiles(1)));
    ASSERT_TRUE(addCamera("ONE", "ZEPH2", "F1", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "F1"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "F2"));
    auto* settings = static_cast<SettingsProxyQt*>(host->getSettingsObject());

    EXPECT_EQ(eval("TKASettings.GetOffloadDirectory()"), "");
    ASSERT_EQ(settings->SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI(dir.file("imports"), nullptr)), 0);
    EXPECT_EQ(eval("TKASettings.GetOffloadDirectory()").toStdString(), dir.file("imports"));
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.F1.offload_location").toStdString(),
              dir.file("imports"));
    EXPECT_TRUE(topic("modelUpdateSettings").empty());

    const std::string moved = dir.file("imports-2");
    ASSERT_EQ(mkdir(moved.c_str(), 0755), 0);
    ASSERT_EQ(settings->SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI(moved, nullptr)), 0);
    const auto updates = pagetest::waitForMessages(obs, "kavro/device/command/cameraSettingsUpdate", 2);
    ASSERT_EQ(updates.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& u : updates) {
        ids.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(u.payload.substr(0, u.payload.find('\0'))))
                          .object()["DeviceId"]
                          .toString()
                          .toStdString());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"F1", "F2"}));
    ASSERT_TRUE(pagetest::waitFor([&] { return topic("modelUpdateSettings").size() == 2; }));
    // Read again: the same folder, nothing more goes out.
    EXPECT_EQ(eval("TKASettings.GetOffloadDirectory()").toStdString(), moved);
    pagetest::waitFor([] { return false; }, 500);
    EXPECT_EQ(obs.matching("kavro/device/command/cameraSettingsUpdate").size(), 2u);
    EXPECT_EQ(topic("modelUpdateSettings").size(), 2u);
}

// The firmware prompt of a camera with an update is reported once within
// ten minutes, the dialog's start carries the same session, and the update
// the stand-in plays reaches the page as progress and an end.
TEST_F(DevicesPage, FirmwarePromptIsReportedOnceAndTheUpdateRunsInItsSession) {
    ASSERT_TRUE(kt::writeFile(dir.file("catalogue.json"), R"({"ZEPH5 Black": {"version": "5.02.01"}})"));
    startService({"--firmware-catalogue", dir.file("catalogue.json")});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "Z5", cardFiles(1), "ZP5.01.00"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "Z5"));
    const char* prompt =
        "KavroApp.publish('firmwareUpdateAvailble', KavroApp.cameraController._views.camera.cache.Z5, true)";
    eval(prompt);
    eval(prompt);
    eval("KavroApp.publish('userBeginShowFirmwareUpdate', {device_id: 'Z5', action_origin_id: 'KavroUITest'}, true)");
    std::vector<QJsonObject> sent;
    ASSERT_TRUE(pagetest::waitFor([&] {
        sent.clear();
        for (const QJsonValue& r : pagetest::recordedSignals(view->page()->mainFrame())) {
            if (r.toObject()["signal"] != "analyticSent")
                continue;
            const QJsonArray args = r.toObject()["args"].toArray();
            QJsonObject event = args[1].toObject();
            event["event"] = args[0];
            sent.push_back(event);
        }
        return sent.size() >= 2;
    }));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["event"].toString(), "firmware_update_prompt");
    EXPECT_EQ(sent[0]["current_firmware_version_id"].toString(), "ZP5.01.00");
    EXPECT_EQ(sent[0]["new_firmware_version_id"].toString(), "5.02.01");
    EXPECT_EQ(sent[0]["device_type"].toString(), "cameraptp");
    EXPECT_EQ(sent[1]["event"].toString(), "firmware_update_start");
    EXPECT_EQ(sent[1]["action_origin_id"].toString(), "KavroUITest");
    const QString session = sent[0]["session_id"].toString();
    EXPECT_EQ(session.size(), 36);
    EXPECT_EQ(sent[1]["session_id"].toString(), session);
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userShowFirmwareUpdate").empty(); }));

    eval("KavroApp.publish('userBeginFirmware', {device_id: 'Z5'}, true)");
    ASSERT_TRUE(waitForTopicFor("modelFinishFirmware", "Z5"));
    EXPECT_EQ(topicFor("modelFinishFirmware", "Z5")[0].toObject()["error_code"].toInt(), 0);
    const auto phases = topicFor("modelPublishFirmwareProgress", "Z5");
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back().toObject()["transfer_phase"].toInt(), 3);
    // Back to "Ready" from "UpdatingFirmware": the catalogue is finished again.
    ASSERT_TRUE(pagetest::waitFor([&] {
        for (const QJsonValue& v : topicFor("modelFinishCatalog", "Z5"))
            if (v.toObject()["previous_state"] == "UpdatingFirmware")
                return true;
        return false;
    }));
}

// What takes the view: a list that only changes the battery level, or only
// the firmware members, puts nothing in view and the record keeps its level;
// the host menu's settings entry switches to the settings page; a click on
// a sidebar entry puts its camera in view and marks it; a click on a media
// library item switches there.
TEST_F(DevicesPage, OnlyRealChangesTakeTheViewAndClicksSwitch) {
    // The cards report a fixed space: a shared disk's use moves with every
    // other test writing there, and each move is a real change.
    bustest::MqttObserver obs{broker.port()};
    startService({"--battery-level", "0.5", "--card-space-mb", "32000,1"});
    startPage();
    ASSERT_TRUE(addCamera("ONE", "ZEPH2", "V1", cardFiles(1)));
    ASSERT_TRUE(addCamera("TWO", "ZEPH4 Black", "V2", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "V1"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "V2"));
    PVMessageBus::DeviceService::PVAllDevicesRequestMsg ask;
    auto relist = [&] {
        const size_t lists = heard("ConnectedDevices").size();
        ASSERT_TRUE(obs.publish(ask.Topic(), kavro::services::testing::Wire(ask)));
        ASSERT_TRUE(pagetest::waitFor([&] { return heard("ConnectedDevices").size() > lists; }));
        pagetest::waitFor([] { return false; }, 100);
    };
    // Every record settles (no device is new any more): under load the
    // cameras' first views can come after the first list, so ask again until
    // a list takes no view.
    size_t views = 0;
    for (int round = 0; round < 20; ++round) {
        views = topic("userChangeView").size();
        relist();
        if (topic("userChangeView").size() == views) {
            break;
        }
    }

    emit view->deviceService()->DevicePowerLevelChange(
        QStringLiteral(R"({"device_id": "V1", "camera_battery_level": 0.8, "camera_battery_display_level": true})"));
    ASSERT_TRUE(pagetest::waitFor([&] { return !topicFor("devicePowerLevelChange", "V1").empty(); }));
    relist();
    EXPECT_EQ(topic("userChangeView").size(), views) << "a battery level alone takes no view";
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.V1.camera_battery_level"), "0.8");
    eval("KavroApp.cameraController._models.camera.devices.V1.firmware.release_notes = 'new'");
    relist();
    EXPECT_EQ(topic("userChangeView").size(), views) << "firmware members alone take no view";

    ASSERT_TRUE(pagetest::clickSelector(view, "#KavroUISidebarCameraContainerDeviceV1 .sidebar-items--title"));
    const QJsonObject clicked = topic("userChangeView").back().toObject();
    EXPECT_EQ(clicked["view"].toString(), "connected_camera");
    EXPECT_EQ(clicked["metadata"].toObject()["device_id"].toString(), "V1");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceV1 .sidebar-items--item').hasClass('is-active')"), "true");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceV2 .sidebar-items--item').hasClass('is-active')"), "false");
    EXPECT_EQ(eval("KavroApp.cameraController._views.camera.current_device_id"), "V1");

    // The media library's items follow its grid's view.
    eval("KavroApp.publish('gridShowView', {view: 'recently_added'}, true)");
    EXPECT_EQ(eval("[$('.KavroUISidebarAllMedia .is-active').length, $('.KavroUISidebarRecent .is-active').length,"
                   " $('.KavroUISidebarMontaraExports .is-active').length].join()"),
              "0,1,0");
    eval("KavroApp.publish('userSelectSettings', {}, true)");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUISidebarRecent .sidebar-items--item"));
    const auto switches = topic("userSwitchApp");
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(QJsonDocument(switches[0].toObject()).toJson(QJsonDocument::Compact),
              R"({"target":"KavroSettingsPlugin"})");
    EXPECT_EQ(QJsonDocument(switches[1].toObject()).toJson(QJsonDocument::Compact),
              R"({"data":{"view":"recently_added"},"target":"KavroHalvanePlugin"})");

    // The same entry on the media library's page opens the devices page on
    // its camera, which the show request then puts in view.
    eval("KavroApp.setPluginName(KavroApp._MEDIA_PLUGIN_NAME)");
    ASSERT_TRUE(pagetest::clickSelector(view, "#KavroUISidebarCameraContainerDeviceV2 .sidebar-items--title"));
    eval("KavroApp.setPluginName(KavroApp._DEVICE_PLUGIN_NAME)");
    ASSERT_EQ(topic("userSwitchApp").size(), 3u);
    const QJsonObject open = topic("userSwitchApp")[2].toObject();
    EXPECT_EQ(QJsonDocument(open).toJson(QJsonDocument::Compact),
              R"({"data":{"device_id":"V2"},"target":"KavroDevicesPlugin"})");
    view->showPlugin(QString::fromUtf8(QJsonDocument(open["data"].toObject()).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(topic("userChangeView").back().toObject()["metadata"].toObject()["device_id"].toString(), "V2");
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "ZEPH4 Black");
}

// The ten string tables of the page hold one key set, every string a module
// asks for is in each (read by Python's json), and the media library's
// English table holds what this page uses of it.
TEST(DevicesStringTables, TenLanguagesShareOneKeySetWithEveryKeyThePageUses) {
    const auto r = kt::run({"python3", "-c", R"PY(
import glob, json, re, sys
ui, media = sys.argv[1], sys.argv[2]
def paths(t, prefix=""):
    out = set()
    for k, v in t.items():
        out |= paths(v, prefix + k + ".") if isinstance(v, dict) else {prefix + k}
    return out
tables = {f: json.load(open(f, encoding="utf-8")) for f in sorted(glob.glob(ui + "/kavro/js/KavroDevicesPlugin.i18n.*_XX.json"))}
langs = sorted(re.search(r"i18n\.(\w\w)_XX", f).group(1) for f in tables)
keys = {frozenset(paths(t)) for t in tables.values()}
sections = {tuple(sorted(t)) for t in tables.values()}
used = set()
for f in glob.glob(ui + "/kavro/js/*.js"):
    text = open(f, encoding="utf-8").read()
    used |= set(re.findall(r"(?:text|localize)\(\"([A-Z_]+\.[A-Z_]+)\"", text))
english = paths(json.load(open(ui + "/kavro/js/KavroDevicesPlugin.i18n.en_XX.json", encoding="utf-8")))
media_en = paths(json.load(open(media + "/kavro/js/KavroHalvanePlugin.i18n.en_XX.json", encoding="utf-8")))
media_used = set()
for f in glob.glob(media + "/kavro/js/*.js"):
    media_used |= set(re.findall(r"\"((?:SIDE_BAR|PLUGIN_LABELS)\.[A-Z_]+)\"", open(f, encoding="utf-8").read()))
print(",".join(langs), len(keys), sections.pop() if len(sections) == 1 else sections,
      sorted(used - english), sorted(media_used - media_en), len(used) > 10)
)PY",
                            DEVICES_UI_DIR, HALVANE_UI_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "de,en,es,fr,it,ja,ko,pt,ru,zh 1 ('BUTTON_DESCRIPTION', 'BUTTON_LABELS', 'CHECK_BOX_LABELS', 'ERROR', "
              "'FLASH', 'LINKS', 'MESSAGE', 'MODAL', 'PLUGIN_LABELS', 'SIDE_BAR') [] [] True\n");
}

// The settings modal's pieces arrive one by one: nothing goes to the camera
// until the name has come too; the first-time question goes at once. Both
// change the name or switches shown and clear the first-time flag.
TEST_F(DevicesPage, SettingsGoToTheCameraOnceAllPiecesHaveArrived) {
    bustest::MqttObserver obs{broker.port()};
    ASSERT_TRUE(obs.subscribe("kavro/device/command/cameraSettingsUpdate"));
    startService();
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH4 Black", "S1", cardFiles(1)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "S1"));
    auto updates = [&] {
        std::vector<QJsonObject> out;
        for (const auto& m : obs.matching("kavro/device/command/cameraSettingsUpdate"))
            out.push_back(
                QJsonDocument::fromJson(QByteArray::fromStdString(m.payload.substr(0, m.payload.find('\0')))).object());
        return out;
    };
    // The page's own form answers the save with its fields: an emptied name
    // holds the settings back.
    eval(
        "$('#KavroUICameraSettingsOffloadFriendlyName-input').val('');"
        "KavroApp.publish('userProvideSettingsValue', {submit: true, device_id: 'S1'}, true);"
        "KavroApp.publish('userProvideSettingsValue', {auto_import: true}, true);"
        "KavroApp.publish('userProvideSettingsValue', {auto_delete: false}, true);");
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(updates().empty());
    eval("KavroApp.publish('userProvideSettingsValue', {friendly_name: 'Bike <cam>'}, true)");
    ASSERT_TRUE(pagetest::waitFor([&] { return updates().size() == 1; }));
    EXPECT_EQ(updates()[0]["DeviceId"].toString(), "S1");
    EXPECT_EQ(updates()[0]["FriendlyName"].toString(), "Bike <cam>");
    EXPECT_TRUE(updates()[0]["AutoOffload"].toBool());
    EXPECT_FALSE(updates()[0]["AutoDelete"].toBool());
    ASSERT_TRUE(pagetest::waitFor([&] { return !topicFor("modelUpdateSettings", "S1").empty(); }));
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceS1 .sidebar-items--title').text()"), "Bike <cam>");
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "Bike <cam>");
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.S1.first_time_import"), "false");
    // The stand-in keeps the name: its next list names the camera so.
    ASSERT_TRUE(pagetest::waitFor([&] {
        const auto lists = heard("ConnectedDevices");
        return lists.back().toObject()["devices"].toArray()[0].toObject()["friendly_name"] == "Bike <cam>";
    }));
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.S1.auto_import"), "true");

    // A camera view resets the form: its pieces count again from nothing.
    eval(
        "KavroApp.publish('userChangeView', {view: 'connected_camera', "
        "metadata: KavroApp.cameraController._models.camera.devices.S1}, true);"
        "KavroApp.publish('userProvideSettingsValue', {friendly_name: 'Other'}, true)");
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(updates().size(), 1u);

    eval(
        "KavroApp.publish('userProvideFirstTimeSettings', {device_id: 'nope', auto_import: true}, true);"
        "KavroApp.publish('userProvideFirstTimeSettings', {device_id: 'S1', auto_delete: true}, true)");
    ASSERT_TRUE(pagetest::waitFor([&] { return updates().size() == 2; }));
    EXPECT_TRUE(updates()[1]["AutoDelete"].toBool());
    EXPECT_TRUE(updates()[1]["AutoOffload"].toBool()) << "kept from the form";
    EXPECT_TRUE(console->messages.filter("ignoring settings value because device_id is unrecognized").size() == 1);
}

}  // namespace
