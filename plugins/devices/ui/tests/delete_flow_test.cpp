// Deleting a camera's media on the devices page, in the real web kit
// (offscreen) under the host window, with the device stand-in as a process
// on a real broker that deletes the offloaded clips of a camera volume made
// with ffmpeg: the confirmation and its automatic-delete box (what reaches
// the stand-in, read off the bus), the deleting panel's counter against the
// files left on the card (find), the notice of a camera that must be
// updated first, and the importing panel when a camera is unplugged.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "DevicesPageFixture.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

namespace {

using devicestest::cardFiles;
using devicestest::DevicesPage;
namespace kt = kavro::testing;

const char kSettingsTopic[] = "kavro/device/command/cameraSettingsUpdate";

class DeleteFlow : public DevicesPage {
protected:
    long filesOn(const std::string& folder) {
        const auto r = kt::run({"find", folder, "-type", "f"});
        return static_cast<long>(std::count(r.out.begin(), r.out.end(), '\n'));
    }
    static QJsonObject payload(const bustest::Received& m) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(m.payload.substr(0, m.payload.find('\0')))).object();
    }
    // "device auto_delete" of each settings update the stand-in received.
    std::vector<std::string> autoDeletes(bustest::MqttObserver& obs) {
        std::vector<std::string> out;
        for (const auto& m : obs.matching(kSettingsTopic)) {
            const QJsonObject o = payload(m);
            out.push_back(o["DeviceId"].toString().toStdString() + (o["AutoDelete"].toBool() ? " on" : " off"));
        }
        return out;
    }
    // The allow flags of the automatic-delete analytics events sent.
    std::vector<bool> autoDeleteEvents() {
        std::vector<bool> out;
        for (const QJsonValue& r : pagetest::recordedSignals(view->page()->mainFrame())) {
            const QJsonArray args = r.toObject()["args"].toArray();
            if (r.toObject()["signal"] == "analyticSent" && args[0] == "user_preferences_auto_delete")
                out.push_back(args[1].toObject()["allow_flag"].toBool());
        }
        return out;
    }
    void importAll(const QString& id) {
        const size_t ends = topicFor("modelFinishImport", id).size();
        eval("KavroApp.publish('userBeginImport', {device_id: '" + id + "'}, true)");
        ASSERT_TRUE(waitForTopicFor("modelFinishImport", id, ends + 1, 20000)) << consoleText();
    }
};

// After the import "DELETE ALL" asks first, then the stand-in deletes the
// card's copies one by one: the counter shows the files done before the one
// at work, and at the end the card's DCIM folder is empty.
TEST_F(DeleteFlow, DeleteAllAsksThenEmptiesTheCardFileByFile) {
    const int files = 3;
    startService({"--step-ms", "1200"});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH4 Silver", "D1", cardFiles(files)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "D1"));
    EXPECT_FALSE(visible(".delete-button"));
    importAll("D1");
    ASSERT_TRUE(waitVisible(".delete-button"));
    EXPECT_EQ(text(".delete-button"), "DELETE ALL");
    EXPECT_FALSE(visible(".import-button"));
    EXPECT_TRUE(visible(".import-finished-note"));

    ASSERT_TRUE(click(".delete-button"));
    ASSERT_TRUE(waitVisible("#KavroJSCameraDeleteMediaModalId"));
    EXPECT_EQ(text("#KavroJSCameraDeleteMediaModalId .modal-header"), "Are You Sure?");
    EXPECT_EQ(text(".KavroJSCameraDeleteMediaModalMessage"),
              "Your files will be permanently deleted from your camera. This cannot be undone.");
    EXPECT_TRUE(visible("#first-time-auto-delete-checkbox"));
    EXPECT_EQ(text(".auto-delete-option"), "Automatically delete files from camera after importing.");
    EXPECT_EQ(text(".KavroJSCancelDeleteButton"), "CANCEL");
    EXPECT_EQ(text(".KavroJSDeleteButton"), "DELETE");
    ASSERT_TRUE(click(".KavroJSDeleteButton"));
    ASSERT_TRUE(waitForTopicFor("modelBeginDelete", "D1")) << consoleText();
    EXPECT_FALSE(visible("#KavroJSCameraDeleteMediaModalId"));
    ASSERT_TRUE(waitVisible(".KavroUICameraDeleting"));
    EXPECT_FALSE(visible(".KavroUICamera"));
    EXPECT_FALSE(visible(".KavroUICameraImporting"));
    EXPECT_EQ(text(".KavroUICameraDeleting .operation-device-name"), "ZEPH4 Silver");
    EXPECT_EQ(eval("$('.KavroUICameraDeleting .import-cancel-button').length"), "0") << "no cancel while deleting";
    EXPECT_TRUE(visible("#KavroUISidebarCameraContainerDeviceD1 .delete-progress"));

    for (int n = 1; n <= files; ++n) {
        SCOPED_TRACE(n);
        const QString shown = QString::number(n - 1) + " / " + QString::number(files) + " FILES";
        ASSERT_TRUE(pagetest::waitFor([&] { return text(".progressbar-delete-item-count") == shown; }, 15000));
        EXPECT_EQ(filesOn(volume("CAM") + "/DCIM"), files - n);
        EXPECT_EQ(eval("$('.KavroUICameraDeleting .operation-progress--bar').attr('data-value')").toInt(),
                  100 * n / files);
    }
    ASSERT_TRUE(waitForTopicFor("modelFinishDelete", "D1", 1, 15000));
    EXPECT_EQ(topicFor("modelFinishDelete", "D1")[0].toObject()["error_code"].toInt(), 0);
    EXPECT_EQ(kt::run({"find", volume("CAM") + "/DCIM", "-type", "f"}).out, "");
    ASSERT_TRUE(waitVisible(".KavroUICamera"));
    EXPECT_FALSE(visible(".KavroUICameraDeleting"));
    EXPECT_FALSE(visible(".import-finished-note")) << "the note goes with the delete";
    EXPECT_FALSE(visible(".delete-button"));
    EXPECT_TRUE(visible(".no-files-button"));
    EXPECT_FALSE(visible("#KavroUISidebarCameraContainerDeviceD1 .delete-progress"));
    EXPECT_EQ(filesOn(dir.file("imports")), files) << "the copies stay";
}

// The automatic-delete box belongs to the camera of the last finished
// import and to a confirmation opened for that camera: a change goes to the
// stand-in at once and a cancel turns it off again; a confirmation for
// another camera, or before any import, or for a camera that already
// deletes automatically, has no box, and its cancel changes no camera's
// setting.
TEST_F(DeleteFlow, CancelTurnsOffAutomaticDeletionOnlyWhereTheBoxWasOffered) {
    bustest::MqttObserver obs{broker.port()};
    ASSERT_TRUE(obs.subscribe(kSettingsTopic));
    startService();
    startPage();
    ASSERT_TRUE(addCamera("ONE", "ZEPH2", "A1", cardFiles(1)));
    ASSERT_TRUE(addCamera("TWO", "ZEPH3 White", "B1", cardFiles(2)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "A1"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "B1"));
    auto openFor = [&](const QString& id) {
        eval("KavroApp.publish('userBeginDelete', {device_id: '" + id + "', confirmed: false}, true)");
        ASSERT_TRUE(waitVisible("#KavroJSCameraDeleteMediaModalId"));
    };
    auto cancel = [&] {
        ASSERT_TRUE(click(".KavroJSCancelDeleteButton"));
        ASSERT_TRUE(waitVisible("#KavroJSCameraDeleteMediaModalId", false));
    };

    // No import has finished yet: no box, and the cancel sends nothing.
    openFor("B1");
    EXPECT_FALSE(visible("#first-time-auto-delete-checkbox"));
    cancel();
    importAll("B1");
    importAll("A1");
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_TRUE(autoDeletes(obs).empty());

    // A1 imported last: B1's confirmation has no box and its cancel leaves
    // both cameras alone.
    openFor("B1");
    EXPECT_FALSE(visible("#first-time-auto-delete-checkbox"));
    EXPECT_EQ(text(".KavroJSCameraDeleteMediaModalMessage"),
              "Your file will be permanently deleted from your camera. This cannot be undone.")
        << "one file imported last";
    cancel();
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(autoDeletes(obs).empty());
    EXPECT_TRUE(autoDeleteEvents().empty());

    // A1's own confirmation offers it: checked, then cancelled. (The
    // confirmations are asked for by topic: which camera's panel is in view
    // depends on which card's use changed last.)
    openFor("A1");
    ASSERT_TRUE(visible("#first-time-auto-delete-checkbox"));
    EXPECT_EQ(eval("$('#first-time-auto-delete-checkbox').prop('checked')"), "false");
    ASSERT_TRUE(click("#first-time-auto-delete-checkbox"));
    ASSERT_TRUE(pagetest::waitFor([&] { return autoDeletes(obs).size() == 1; }));
    ASSERT_TRUE(click("#KavroJSCameraDeleteMediaModalId .modal-close-cross"));
    ASSERT_TRUE(waitVisible("#KavroJSCameraDeleteMediaModalId", false));
    ASSERT_TRUE(pagetest::waitFor([&] { return autoDeletes(obs).size() == 2; }));
    EXPECT_EQ(autoDeletes(obs), (std::vector<std::string>{"A1 on", "A1 off"}));
    EXPECT_EQ(autoDeleteEvents(), (std::vector<bool>{true, false}));
    EXPECT_EQ(eval("$('#first-time-auto-delete-checkbox').prop('checked')"), "false");
    // The stand-in keeps what it was told last.
    ASSERT_TRUE(pagetest::waitFor([&] {
        for (const QJsonValue& d : heard("ConnectedDevices").back().toObject()["devices"].toArray())
            if (d.toObject()["device_id"] == "A1")
                return d.toObject()["auto_delete"] == false;
        return false;
    }));

    // A1 set to delete automatically, then imported again: no box, and a
    // cancel keeps the setting.
    openFor("A1");
    ASSERT_TRUE(waitVisible("#first-time-auto-delete-checkbox"));
    ASSERT_TRUE(click("#first-time-auto-delete-checkbox"));
    ASSERT_TRUE(pagetest::waitFor([&] { return autoDeletes(obs).size() == 3; }));
    ASSERT_TRUE(click(".KavroJSDeleteButton"));
    ASSERT_TRUE(waitForTopicFor("modelFinishDelete", "A1"));
    importAll("A1");
    openFor("A1");
    EXPECT_FALSE(visible("#first-time-auto-delete-checkbox"));
    cancel();
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(autoDeletes(obs), (std::vector<std::string>{"A1 on", "A1 off", "A1 on"}));
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.A1.auto_delete"), "true");
    EXPECT_TRUE(console->messages.filter("ignoring settings value").isEmpty()) << consoleText();
}

// A camera whose firmware must be updated before it can delete gets the
// notice in place of the confirmation; its answers go to the service, or,
// for an update through the web site, that site opens and the service is
// not asked; an address that is not a web address is not opened.
TEST_F(DeleteFlow, CameraThatMustBeUpdatedFirstOffersTheUpdate) {
    bustest::MqttObserver obs{broker.port()};
    ASSERT_TRUE(obs.subscribe("kavro/device/command/updateFirmwareToDeleteResponse"));
    devicestest::UrlCatcher urls;
    startService();
    startPage();
    const auto list = [&](const char* updateType, const char* url) {
        const QString record = QStringLiteral(R"({"devices": [{"device_id": "U1", "device_type": "card",
            "friendly_name": "<b>Card</b>", "state": "Ready", "previous_state": "Discovering",
            "device_card_info": {"storage_capacity_gb": 32, "storage_used_gb": 1, "files_for_import": 0,
            "files_for_delete": 2}, "device_firmware_info": {"required_to_delete": true, "update_type": "%1",
            "update_url": "%2"}}]})")
                                   .arg(updateType, url);
        emit view->deviceService()->ConnectedDevices(record);
    };
    list("update_on_device", "");
    ASSERT_TRUE(waitVisible(".delete-button"));
    const auto ask = [&] {
        ASSERT_TRUE(click(".delete-button"));
        ASSERT_TRUE(waitVisible("#KavroJSDeleteNotPossibleContainer"));
    };
    ask();
    EXPECT_FALSE(visible("#KavroJSCameraDeleteMediaModalId"));
    EXPECT_EQ(text("#KavroJSDeleteNotPossibleContainer .modal-header"), "Files Cannot Be Deleted");
    EXPECT_EQ(text("#KavroJSDeleteNotPossibleContainer .delete-not-possible-text"),
              "Update your camera software to delete files from <b>Card</b> using the Kavro app.");
    EXPECT_EQ(text(".replace-camera-name"), "<b>Card</b>");
    EXPECT_EQ(eval("document.querySelectorAll('#KavroJSDeleteNotPossibleContainer b').length"), "0");
    EXPECT_EQ(text(".delete-not-possible-no"), "No Thanks");
    EXPECT_EQ(text("#update-now"), "Update Now");
    ASSERT_TRUE(click(".delete-not-possible-no"));
    ASSERT_TRUE(waitVisible("#KavroJSDeleteNotPossibleContainer", false));
    ask();
    ASSERT_TRUE(click("#update-now"));
    ASSERT_TRUE(waitVisible("#KavroJSDeleteNotPossibleContainer", false));
    const auto answers = pagetest::waitForMessages(obs, "kavro/device/command/updateFirmwareToDeleteResponse", 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(payload(answers[0])["UpdateFirmwareNow"].toBool());
    EXPECT_TRUE(payload(answers[1])["UpdateFirmwareNow"].toBool());
    EXPECT_EQ(payload(answers[1])["DeviceId"].toString(), "U1");
    EXPECT_TRUE(topic("userBeginDelete").empty()) << "no deletion starts";

    list("update_via_website", "https://kavro.com/update?model=card");
    ask();
    ASSERT_TRUE(click("#update-now"));
    ASSERT_TRUE(waitVisible("#KavroJSDeleteNotPossibleContainer", false));
    EXPECT_EQ(urls.opened, QStringList{"https://kavro.com/update?model=card"});
    list("update_via_website", "file:///etc/passwd");
    ask();
    ASSERT_TRUE(click("#update-now"));
    ASSERT_TRUE(waitVisible("#KavroJSDeleteNotPossibleContainer", false));
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(console->messages.filter("not opening an address that is not a web address").size(), 1);
    EXPECT_EQ(obs.matching("kavro/device/command/updateFirmwareToDeleteResponse").size(), 2u);
}

}  // namespace
