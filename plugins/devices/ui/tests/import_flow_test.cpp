// Importing from a camera on the devices page, in the real web kit
// (offscreen) under the host window, with the device stand-in as a process
// on a real broker copying ffmpeg-made clips of a camera volume: the
// first-time question, the importing panel's counters against the files
// really copied (find), the copies against the card (sha256sum), the cancel
// question, the error modal's texts for the stand-in's end codes, and the
// clock notice with its choice in the suite's settings file (read by
// Python's json).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "BusTestSupport.h"
#include "DevicesPageFixture.h"
#include "SettingsTestSupport.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

namespace {

using devicestest::cardFiles;
using devicestest::DevicesPage;
namespace kt = kavro::testing;

class ImportFlow : public DevicesPage {
protected:
    // The files below folder with their SHA-256, by relative name, as
    // sha256sum gives them ("*.part" copies in the making left out).
    std::string sums(const std::string& folder) {
        const auto r = kt::run(
            {"sh", "-c", "cd \"$1\" && find . -type f ! -name '*.part' | sort | xargs -r sha256sum", "sums", folder});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    long copiedFiles() {
        const auto r = kt::run({"find", dir.file("imports"), "-type", "f", "!", "-name", "*.part"});
        return static_cast<long>(std::count(r.out.begin(), r.out.end(), '\n'));
    }
    // The error modal's header, subheader and extra line once it is open.
    std::vector<std::string> errorModal() {
        if (!pagetest::waitForScript(view->page()->mainFrame(), "$('#camera-import-error-modal').is(':visible')"))
            return {"(not open)"};
        std::vector<std::string> texts;
        for (const char* part : {".modal-header", ".modal-subheader", ".modal-extra"})
            texts.push_back(text(QStringLiteral("#camera-import-error-modal ") + part).toStdString());
        return texts;
    }
    // The service started again with `extra`, once it has listed the card
    // anew: until then its counts (the files a delete reports) are partial.
    bool restartAndCatalog(const std::vector<std::string>& extra) {
        const size_t catalogs = topicFor(QStringLiteral("modelFinishCatalog"), QStringLiteral("E1")).size();
        return restartService(extra) &&
               waitForTopicFor(QStringLiteral("modelFinishCatalog"), QStringLiteral("E1"), catalogs + 1);
    }
    void closeErrorModal() {
        ASSERT_TRUE(click("#camera-import-error-modal .modal-footer-action"));
        ASSERT_TRUE(waitVisible("#camera-import-error-modal", false));
    }
};

// A camera seen for the first time asks before its first import; the close
// cross imports nothing, "Always Import" stores the choice and imports. At
// each file the panel's and the sidebar's counters agree with the files
// copied so far; a cancel question left open closes when the import ends;
// the copies equal the card's files.
TEST_F(ImportFlow, FirstImportAsksThenCountsTheCopiesAndTheyMatchTheCard) {
    bustest::MqttObserver obs{broker.port()};
    ASSERT_TRUE(obs.subscribe("kavro/device/command/#"));
    const int files = 4;
    startService({"--step-ms", "1200"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "I1", cardFiles(files), "", QJsonObject{{"new", true}}));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "I1")) << consoleText();
    ASSERT_TRUE(waitVisible(".import-button"));
    EXPECT_EQ(text(".import-button"), "Import Files");
    EXPECT_FALSE(visible(".delete-button")) << "files to import come first";
    EXPECT_FALSE(visible(".no-files-button"));

    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitVisible("#connected-camera-auto-import-modal"));
    EXPECT_EQ(text("#connected-camera-auto-import-modal .modal-header"),
              "Automatically import files when a camera is plugged in?");
    EXPECT_EQ(text("#connected-camera-auto-import-modal .modal-subheader"), "You can change this in Camera Settings.");
    EXPECT_EQ(text(".first-time-import-no"), "No");
    ASSERT_TRUE(click("#connected-camera-auto-import-modal .modal-close-cross"));
    ASSERT_TRUE(waitVisible("#connected-camera-auto-import-modal", false));
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(topic("userBeginImport").empty());
    EXPECT_TRUE(obs.matching("kavro/device/command/cameraSettingsUpdate").empty());
    EXPECT_TRUE(obs.matching("kavro/device/command/offload").empty());

    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitVisible("#connected-camera-auto-import-modal"));
    ASSERT_TRUE(click(".first-time-import-always"));
    ASSERT_TRUE(waitForTopicFor("modelBeginImport", "I1")) << consoleText();
    EXPECT_FALSE(visible("#connected-camera-auto-import-modal"));
    const auto updates = obs.waitFor("kavro/device/command/cameraSettingsUpdate", 1);
    ASSERT_EQ(updates.size(), 1u);
    const QJsonObject update =
        QJsonDocument::fromJson(QByteArray::fromStdString(updates[0].payload.substr(0, updates[0].payload.find('\0'))))
            .object();
    EXPECT_EQ(update["DeviceId"].toString(), "I1");
    EXPECT_TRUE(update["AutoOffload"].toBool());
    // The choice was stored before the import was asked for.
    ASSERT_EQ(obs.waitFor("kavro/device/command/offload", 1).size(), 1u);
    std::vector<std::string> commands;
    for (const auto& m : obs.matching("kavro/device/command/#"))
        commands.push_back(m.topic);
    const auto settingsAt = std::find(commands.begin(), commands.end(), "kavro/device/command/cameraSettingsUpdate");
    EXPECT_LT(settingsAt, std::find(commands.begin(), commands.end(), "kavro/device/command/offload"));

    ASSERT_TRUE(waitVisible(".KavroUICameraImporting"));
    EXPECT_FALSE(visible(".KavroUICamera"));
    EXPECT_EQ(text(".KavroUICameraImporting .operation-from"), "Importing from ZEPH5 Black");
    EXPECT_EQ(text(".KavroUICameraImporting .device-name"), "ZEPH5 Black");
    EXPECT_TRUE(visible(".KavroUICameraImporting .import-cancel-button--panel"));
    EXPECT_FALSE(visible(".KavroUICameraImporting .import-cancel-button--sidebar"));
    EXPECT_TRUE(visible("#KavroUISidebarCameraContainerCancelButtonI1 .import-cancel-button--sidebar"));
    EXPECT_FALSE(visible("#KavroUISidebarCameraContainerCancelButtonI1 .import-cancel-button--panel"));

    for (int n = 1; n <= files; ++n) {
        SCOPED_TRACE(n);
        const QString shown = QString::number(n) + " / " + QString::number(files) + " ITEMS";
        ASSERT_TRUE(
            pagetest::waitFor([&] { return text(".KavroUICameraImporting .progressbar-item-count") == shown; }, 15000));
        // The stand-in waits between files: what the page shows is what lies
        // in the import folder.
        EXPECT_EQ(copiedFiles(), n);
        EXPECT_EQ(text(".KavroUISidebarCameraContainerDeviceI1-item-count"), shown);
        EXPECT_EQ(eval("$('.KavroUICameraImporting .operation-progress--bar').attr('data-value')").toInt(),
                  100 * n / files);
        if (n == 1) {
            ASSERT_TRUE(click(".KavroUICameraImporting .import-cancel-button--panel button"));
            ASSERT_TRUE(waitVisible(".KavroUICameraCancelImportConfirmModal"));
        }
    }
    ASSERT_TRUE(waitForTopicFor("modelFinishImport", "I1", 1, 20000));
    EXPECT_FALSE(visible(".KavroUICameraCancelImportConfirmModal")) << "the import ended: no answer needed";
    EXPECT_TRUE(topic("userCancelImport").empty());
    EXPECT_EQ(topicFor("modelFinishImport", "I1")[0].toObject()["error_code"].toInt(), 0);

    ASSERT_TRUE(waitVisible(".KavroUICamera"));
    EXPECT_FALSE(visible(".KavroUICameraImporting"));
    EXPECT_FALSE(visible("#KavroUISidebarCameraContainerCancelButtonI1"));
    EXPECT_TRUE(visible(".import-finished-note"));
    EXPECT_EQ(text(".import-finished-note"), "IMPORT COMPLETE!");
    EXPECT_FALSE(visible(".import-canceled-note"));
    EXPECT_FALSE(visible(".import-button"));
    EXPECT_TRUE(visible(".delete-button"));
    EXPECT_EQ(eval("$('.KavroUICameraImporting .progressbar-item-count').text()"), "Initializing import");

    const std::string card = sums(volume("CAM") + "/DCIM");
    EXPECT_EQ(std::count(card.begin(), card.end(), '\n'), files);
    EXPECT_EQ(sums(dir.file("imports/I1")), card) << "in the camera's own folder";
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.I1.first_time_import"), "false");
}

// "Cancel Import" asks first, from the sidebar and from the panel: "No"
// lets the import run on, "Yes" cancels it; the stand-in ends it with
// 11025 and the panel notes it; the import can start again.
TEST_F(ImportFlow, CancelAsksFirstAndTheCancelledImportIsNoted) {
    const int files = 5;
    startService({"--step-ms", "1000"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH4 Black", "I2", cardFiles(files)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "I2"));
    ASSERT_TRUE(waitVisible(".import-button"));
    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitForTopicFor("modelPublishProgress", "I2")) << "no first-time question for a known camera";
    EXPECT_TRUE(topic("userFirstImport").empty());

    ASSERT_TRUE(click("#KavroUISidebarCameraContainerCancelButtonI2 .import-cancel-button--sidebar"));
    ASSERT_TRUE(waitVisible(".KavroUICameraCancelImportConfirmModal"));
    EXPECT_EQ(text(".KavroUICameraCancelImportConfirmModal .modal-header"), "Are you sure?");
    EXPECT_EQ(text(".KavroUICameraCancelImportConfirmModal .modal-subheader"),
              "Any media in the process of being imported will not be shown in the app.");
    EXPECT_EQ(topic("openModal").size(), 1u);
    ASSERT_TRUE(click(".cancel-import-no"));
    ASSERT_TRUE(waitVisible(".KavroUICameraCancelImportConfirmModal", false));
    EXPECT_EQ(topic("closeModal").size(), 1u);
    EXPECT_TRUE(topic("userCancelImport").empty());

    ASSERT_TRUE(click(".KavroUICameraImporting .import-cancel-button--panel button"));
    ASSERT_TRUE(waitVisible(".KavroUICameraCancelImportConfirmModal"));
    ASSERT_TRUE(click(".cancel-import-yes"));
    ASSERT_TRUE(waitForTopicFor("modelCancelImport", "I2", 1, 15000)) << consoleText();
    EXPECT_FALSE(visible(".KavroUICameraCancelImportConfirmModal"));
    EXPECT_EQ(topicFor("modelCancelImport", "I2")[0].toObject()["error_code"].toInt(), 11025);
    EXPECT_EQ(console->messages.filter("user confirmed cancel import").size(), 1);
    EXPECT_EQ(console->messages.filter("display cancel copy").size(), 1);
    EXPECT_LT(copiedFiles(), files);

    ASSERT_TRUE(waitVisible(".KavroUICamera"));
    EXPECT_FALSE(visible(".KavroUICameraImporting"));
    EXPECT_TRUE(visible(".import-canceled-note"));
    EXPECT_EQ(text(".import-canceled-note"), "IMPORT CANCELED");
    EXPECT_FALSE(visible(".import-finished-note"));
    EXPECT_FALSE(visible("#KavroUISidebarCameraContainerCancelButtonI2"));
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceI2 .import-progress').hasClass('hidden')"), "true");
    // What is left can be imported still, and comes before deleting what
    // was copied; the note goes when the import finishes.
    EXPECT_TRUE(visible(".import-button"));
    EXPECT_GT(topicFor("modelCancelImport", "I2")[0].toObject()["files_for_delete"].toInt(), 0);
    EXPECT_FALSE(visible(".delete-button"));
    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitForTopicFor("modelFinishImport", "I2", 1, 20000));
    ASSERT_TRUE(waitVisible(".import-canceled-note", false));
    EXPECT_EQ(copiedFiles(), files);
}

// The error modal on the devices page, for the end codes the stand-in gives
// from real conditions (no space under its ceiling, a missing import
// folder) and its failure switches: the texts of each, the folder's name
// as text, the write-protection link to its web page, and no extra line
// left over from an earlier error.
TEST_F(ImportFlow, ErrorModalGivesTheTextsOfEachEndCode) {
    devicestest::UrlCatcher urls;
    startService();
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH3 Black", "E1", cardFiles(2)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "E1"));
    ASSERT_TRUE(waitVisible(".import-button"));
    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitForTopicFor("modelFinishImport", "E1"));

    // A write-protected card: the delete switch.
    ASSERT_TRUE(restartAndCatalog({"--delete-error", "11056"}));
    ASSERT_TRUE(waitVisible(".delete-button"));
    ASSERT_TRUE(click(".delete-button"));
    ASSERT_TRUE(waitVisible("#KavroJSCameraDeleteMediaModalId"));
    ASSERT_TRUE(click(".KavroJSDeleteButton"));
    EXPECT_EQ(errorModal(),
              (std::vector<std::string>{
                  "Could Not Delete Files", "Your SD card may have write protection enabled. Learn how to disable it.",
                  "If you're using a ZEPH3 Cirrus camera, insert your SD card into your computer using a "
                  "reader or an adapter with write protection disabled."}));
    ASSERT_TRUE(click("#camera-import-error-modal .open-link"));
    EXPECT_EQ(urls.opened, QStringList{"https://kavro.com/support/sd-card-write-protection"});
    closeErrorModal();
    EXPECT_FALSE(visible(".delete-button")) << "not after an error, until a later end clears it";

    ASSERT_TRUE(restartAndCatalog({"--delete-error", "11023"}));
    eval("KavroApp.publish('userBeginDelete', {device_id: 'E1', confirmed: true}, true)");
    EXPECT_EQ(errorModal(), (std::vector<std::string>{"Some files failed to be deleted",
                                                      "Some files had failed to be deleted. They have either been "
                                                      "removed or require them to be manually deleted.",
                                                      ""}));
    closeErrorModal();

    // Out of space: the stand-in reads a free space of 1000 bytes; the
    // import button stays after the error, as files are left.
    ASSERT_EQ(kt::run({"rm", "-r", dir.file("imports/E1")}).exitCode, 0);
    ASSERT_TRUE(restartService({"--free-space-limit", "1000"}));
    ASSERT_TRUE(waitVisible(".import-button"));
    ASSERT_TRUE(click(".import-button"));
    EXPECT_EQ(errorModal(),
              (std::vector<std::string>{"Need. More. Space.", "Try clearing space on your hard drive.", ""}));
    EXPECT_EQ(topicFor("modelFinishErrorImport", "E1").back().toObject()["error_code"].toInt(), 11020);
    closeErrorModal();

    // A failed write names the import folder; without a folder known the
    // text says the files are safe.
    ASSERT_TRUE(restartService({"--offload-error", "11019"}));
    ASSERT_TRUE(waitVisible(".import-button"));
    const std::string location =
        eval("KavroApp.cameraController._models.camera.devices.E1.offload_location").toStdString();
    ASSERT_FALSE(location.empty());
    ASSERT_TRUE(click(".import-button"));
    EXPECT_EQ(errorModal(), (std::vector<std::string>{"Files Could Not Be Imported",
                                                      "We couldn't write to " + location +
                                                          ". Check that the folder can be written to, or choose "
                                                          "another in Settings. Your files are still on the camera.",
                                                      ""}));
    closeErrorModal();
    eval("KavroApp.publish('modelFinishErrorImport', {device_id: 'E1', error_code: 11019}, true)");
    EXPECT_EQ(errorModal(), (std::vector<std::string>{
                                "Files Could Not Be Imported",
                                "Don't worry, your files are safe. Disconnect your camera, restart Zumi and try "
                                "again.",
                                ""}));
    closeErrorModal();

    // The import folder is gone; its name is markup, shown as text.
    const std::string gone = dir.file("<img src=x onerror=\"window.injected=1\">");
    ASSERT_TRUE(restartService({"--import-dir", gone}));
    ASSERT_TRUE(pagetest::waitFor([&] {
        return eval("KavroApp.cameraController._models.camera.devices.E1.offload_location").toStdString() == gone;
    }));
    ASSERT_TRUE(waitVisible(".import-button"));
    ASSERT_TRUE(click(".import-button"));
    EXPECT_EQ(errorModal(), (std::vector<std::string>{"Files Not Imported",
                                                      "We can't find " + gone +
                                                          ". Please select a new location in "
                                                          "Settings.",
                                                      ""}));
    EXPECT_EQ(topicFor("modelFinishErrorImport", "E1").back().toObject()["error_code"].toInt(), 11026);
    EXPECT_EQ(text("#camera-import-error-modal .break-word").toStdString(), gone);
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(eval("document.querySelectorAll('#camera-import-error-modal img').length"), "0");
    EXPECT_EQ(eval("typeof window.injected"), "undefined");
    closeErrorModal();

    // One file and no folder at all (a record the stand-in never sends).
    eval("KavroApp.publish('modelFinishErrorImport', {device_id: 'E1', error_code: 11026, files_for_import: 1}, true)");
    EXPECT_EQ(errorModal(), (std::vector<std::string>{"File Not Imported",
                                                      "We can't find the designated import location. Please select a "
                                                      "new import location in Settings.",
                                                      ""}));
    closeErrorModal();
    EXPECT_EQ(urls.opened.size(), 1);
}

// Another page in front (the library, where an import hands the user on)
// reports an import's failure; a page the host has hidden does not; delete
// failures other than unplugging stay the devices page's. A device unplugged
// during an import or a delete is reported everywhere; the device type goes
// into the text as text.
TEST_F(ImportFlow, ErrorModalOnOtherPagesReportsImportsInFrontAndUnplugging) {
    startService();
    startPage();
    eval("KavroApp.setPluginName(KavroApp._MEDIA_PLUGIN_NAME)");
    auto* app = qobject_cast<kavro::host::ApplicationObject*>(host->getApplicationObject());
    ASSERT_NE(app, nullptr);
    app->setFrontPlugin(eval("KavroApp._MEDIA_PLUGIN_NAME"));
    eval("KavroApp.publish('modelFinishErrorImport', {device_id: 'M1', error_code: 11020}, true)");
    EXPECT_EQ(errorModal(),
              (std::vector<std::string>{"Need. More. Space.", "Try clearing space on your hard drive.", ""}));
    closeErrorModal();
    eval("KavroApp.publish('modelFinishDeleteError', {device_id: 'M1', error_code: 11023}, true)");
    app->setFrontPlugin(QStringLiteral("KavroDevicesPlugin"));
    eval("KavroApp.publish('modelFinishErrorImport', {device_id: 'M1', error_code: 11020}, true)");
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_FALSE(visible("#camera-import-error-modal")) << "the page in front tells";
    app->setFrontPlugin(eval("KavroApp._MEDIA_PLUGIN_NAME"));
    eval(
        "KavroApp.publish('modelFinishErrorImport', {device_id: 'M1', error_code: 11018, device_type: 'camera'}, "
        "true)");
    EXPECT_EQ(errorModal(),
              (std::vector<std::string>{"Device Disconnected", "Reconnect your device and try again.", ""}));
    closeErrorModal();
    // A language whose text names the device type.
    eval(R"(var t = KavroApp.getLocalizedStrings(KavroApp._DEVICE_PLUGIN_NAME).ERROR;
            t.RECONNECT_IMPORT = 'Reconnect your {TYPE} and try again.';
            t.RECONNECT_DELETE = 'Plug your {TYPE} in again.';
            KavroApp.trustStringTable(t);)");
    const std::string type = "<img src=x onerror=\"window.injected=1\">";
    for (const char* topicName : {"modelFinishErrorImport", "modelFinishDeleteError"}) {
        SCOPED_TRACE(topicName);
        const QString quoted =
            QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(type)}).toJson(QJsonDocument::Compact));
        eval(QStringLiteral("KavroApp.publish('%1', {device_id: 'M1', error_code: 11018, device_type: %2}, true)")
                 .arg(topicName, quoted.mid(1).chopped(1)));
        const std::string second = std::string(topicName) == "modelFinishErrorImport"
                                       ? "Reconnect your " + type + " and try again."
                                       : "Plug your " + type + " in again.";
        EXPECT_EQ(errorModal(), (std::vector<std::string>{"Device Disconnected", second, ""}));
        EXPECT_EQ(text("#camera-import-error-modal .modal-footer-action"), "Got It");
        EXPECT_EQ(eval("document.querySelectorAll('#camera-import-error-modal img').length"), "0");
        closeErrorModal();
    }
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(eval("typeof window.injected"), "undefined");
}

// Who may import here: a camera that needs a critical firmware update may
// not (a memory card in that state may), and a camera whose last import
// failed may while files are left, even before its catalogue is read.
// Records the stand-in never sends, straight from the device page object.
TEST_F(ImportFlow, ImportButtonFollowsFirmwareAndTheLastError) {
    startService();
    startPage();
    const struct {
        const char* type;
        const char* state;
        bool critical;
        int files;
        int lastError;  // an import end before the list, 0 for none
        bool shown;
    } cases[] = {{"camera", "Ready", true, 3, 0, false},           {"card", "Ready", true, 3, 0, true},
                 {"camera", "Ready", false, 3, 0, true},           {"camera", "Ready", false, 0, 0, false},
                 {"camera", "Discovering", false, 3, 0, false},    {"camera", "Discovering", false, 3, 11020, true},
                 {"camera", "Discovering", false, 0, 11020, false}};
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("R%1").arg(++n);
        SCOPED_TRACE(id.toStdString());
        const QString record = QStringLiteral(R"({"devices": [{"device_id": "%1", "device_type": "%2",
            "friendly_name": "Cam", "state": "%3", "previous_state": "Ready", "device_card_info":
            {"storage_capacity_gb": 32, "storage_used_gb": 1, "files_for_import": %4, "files_for_delete": 0},
            "device_firmware_info": {"is_critical": %5, "has_update": true}}]})")
                                   .arg(id, c.type, c.state)
                                   .arg(c.files)
                                   .arg(c.critical ? "true" : "false");
        emit view->deviceService()->ConnectedDevices(record);
        ASSERT_TRUE(waitForTopicFor("modelConnectCamera", id));
        if (c.lastError != 0) {
            emit view->deviceService()->ImportFinish(
                QStringLiteral(
                    R"({"device_id": "%1", "error_code": %2, "files_for_import": %3, "files_for_delete": 0})")
                    .arg(id)
                    .arg(c.lastError)
                    .arg(c.files));
            ASSERT_TRUE(waitForTopicFor("modelFinishErrorImport", id));
            ASSERT_TRUE(click("#camera-import-error-modal .modal-footer-action"));
        }
        ASSERT_TRUE(
            pagetest::waitFor([&] { return eval("KavroApp.cameraController._views.camera.current_device_id") == id; }));
        pagetest::waitFor([] { return false; }, 100);
        EXPECT_EQ(visible(".import-button"), c.shown);
    }
}

// A camera unplugged in the middle of its import: the stand-in ends the
// import with 11018 at its next file, the importing panel goes and the view
// moves to all media (the media library, as no camera is left).
TEST_F(ImportFlow, UnpluggedDuringImportLeavesTheImportingPanel) {
    startService({"--step-ms", "800"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH HD", "P1", cardFiles(4)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "P1"));
    ASSERT_TRUE(waitVisible(".import-button"));
    ASSERT_TRUE(click(".import-button"));
    ASSERT_TRUE(waitForTopicFor("modelPublishProgress", "P1"));
    ASSERT_TRUE(visible(".KavroUICameraImporting"));
    ASSERT_TRUE(removeCamera("CAM"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "P1"));
    EXPECT_FALSE(visible(".KavroUICameraImporting"));
    EXPECT_EQ(eval("$('.KavroUICameraImporting .operation-progress--bar').attr('data-value')"), "0");
    const auto views = topic("userChangeView");
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(QJsonDocument(views.back().toObject()).toJson(QJsonDocument::Compact), R"({"view":"all_media"})");
    ASSERT_EQ(topic("userSwitchApp").size(), 1u);
    EXPECT_EQ(topic("userSwitchApp")[0].toObject()["target"].toString(), "KavroHalvanePlugin");
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("ImportFinish").empty(); }, 10000));
    EXPECT_EQ(heard("ImportFinish")[0].toObject()["error_code"].toInt(), 11018);
    EXPECT_FALSE(visible("#camera-import-error-modal")) << "the camera left the list; nothing to report here";
}

// The clock notice counts whole days, halves upwards before the sign goes
// (+36 h: 2, -36 h: 1, 11 h: 0), tells what the application did when it
// sets camera clocks itself, keeps "don't show again" per camera in the
// suite's settings file, and shows nothing for an offset that is not a
// number.
TEST_F(ImportFlow, ClockNoticeCountsDaysAndKeepsDontShowAgainPerCamera) {
    startService();
    startPage();
    const struct {
        const char* folder;
        const char* id;
        int offset;
        const char* days;
        bool dontShowAgain;
    } cameras[] = {{"PLUS", "K1", 36 * 3600, "2", true},
                   {"MINUS", "K2", -36 * 3600, "1", false},
                   {"ELEVEN", "K3", 11 * 3600, "0", false}};
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(addCamera(c.folder, "ZEPH2", c.id, cardFiles(1), "", QJsonObject{{"clock_offset", c.offset}}));
        ASSERT_TRUE(waitForTopicFor("cameraSyncMessage", c.id));
        ASSERT_TRUE(waitVisible(".KavroUICameraSyncModal"));
        EXPECT_EQ(text(".KavroUICameraSyncModal .modal-header"), "UPDATE YOUR KAVRO'S CLOCK");
        EXPECT_EQ(text(".KavroUICameraSyncModal .modal-info-text"),
                  QStringLiteral("Your Kavro's clock is off by %1 days.").arg(c.days));
        EXPECT_TRUE(text(".KavroUICameraSyncModal .modal-suggestion-text").startsWith("To fix this, go to General"));
        EXPECT_EQ(text(".KavroUICameraSyncModal .modal-option-text"), "Don't show this window again.");
        if (c.dontShowAgain) {
            ASSERT_TRUE(click("#cameraSyncDontShowAgain"));
        }
        ASSERT_TRUE(click(".KavroUICameraSyncModal .button-xlarge"));
        ASSERT_TRUE(waitVisible(".KavroUICameraSyncModal", false));
    }
    const QJsonObject stored =
        QJsonDocument::fromJson(QByteArray::fromStdString(settingstest::storedSettings(home.home()))).object();
    EXPECT_EQ(stored["CameraSyncDontShowDialogK1"], QJsonValue(true));
    EXPECT_FALSE(stored.contains("CameraSyncDontShowDialogK2"));
    EXPECT_FALSE(stored.contains("CameraSyncDontShowDialogK3"));

    // K1 comes back: its clock message arrives and shows nothing.
    ASSERT_TRUE(removeCamera("PLUS"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "K1"));
    ASSERT_EQ(std::rename((volumesRoot + "/unplugged/PLUS").c_str(), volume("PLUS").c_str()), 0);
    ASSERT_TRUE(waitForTopicFor("cameraSyncMessage", "K1", 2));
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_FALSE(visible(".KavroUICameraSyncModal"));

    // The application sets the clocks: K2 comes back and is told so.
    eval("TKASettings.SetAutoSyncCameraDateTime(true)");
    ASSERT_TRUE(removeCamera("MINUS"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "K2"));
    ASSERT_EQ(std::rename((volumesRoot + "/unplugged/MINUS").c_str(), volume("MINUS").c_str()), 0);
    ASSERT_TRUE(waitForTopicFor("cameraSyncMessage", "K2", 2));
    ASSERT_TRUE(waitVisible(".KavroUICameraSyncModal"));
    EXPECT_EQ(text(".KavroUICameraSyncModal .modal-header"), "YOUR KAVRO'S CLOCK WAS OFF BY 1 DAYS");
    EXPECT_EQ(text(".KavroUICameraSyncModal .modal-info-text"),
              "We've updated your Kavro to reflect your computer's current date.");
    EXPECT_EQ(text(".KavroUICameraSyncModal .modal-suggestion-text"),
              "The capture date on some of your imported media may now be off by 1 days. To correct this, select the "
              "items you want and on the menu bar, select Edit > Adjust Date.");
    EXPECT_EQ(eval("$('#cameraSyncDontShowAgain').prop('checked')"), "false");
    ASSERT_TRUE(click(".KavroUICameraSyncModal .button-xlarge"));
    ASSERT_TRUE(waitVisible(".KavroUICameraSyncModal", false));

    // Offsets that are not numbers.
    const size_t opened = topic("openModal").size();
    for (const char* offset : {"\"abc\"", "null", "\"\"", "true"}) {
        emit view->deviceService()->CameraSyncMessage(
            QStringLiteral(R"({"device_id": "K3", "friendly_name": "ZEPH2", "camera_clock_seconds_offset": %1})")
                .arg(offset));
    }
    ASSERT_TRUE(pagetest::waitFor([&] { return topicFor("cameraSyncMessage", "K3").size() == 5; }));
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_FALSE(visible(".KavroUICameraSyncModal"));
    EXPECT_EQ(topic("openModal").size(), opened);
    EXPECT_EQ(eval("$('.KavroUICameraSyncModal').text()").contains("NaN"), false);
    EXPECT_EQ(console->messages.filter("clock message whose offset is not a number").size(), 4);
}

}  // namespace
