// The firmware update and the camera settings of the devices page, in the
// real web kit (offscreen) under the host window, with the device stand-in
// as a process on a real broker: its catalogue offers the firmware, fetches
// it, plays the three phases and ends with the code the test chose. Links
// must reach the host's openUrl (recorded by its application object), never
// the page; release notes written as the maker writes them are compared
// with what Python's html.parser reads of them, dates with Python's
// strftime, saved settings with what the stand-in recorded.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "DevicesPageFixture.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

namespace {

using devicestest::cardFiles;
namespace kt = kavro::testing;

// Release notes as the maker writes them: style rules in a style element
// and in the text, formatting, links, and what must never run.
const char kNotes[] =
    "<style>p { color: #333; font-size: 12px; } .hot{color:red}</style>"
    "<h3>What's new</h3><p>Faster Wi-Fi pairing p { margin: 0 } and longer clips.</p>"
    "<ul><li><b>Fixed</b> a hang</li><li>See <a href=\"https://kavro.com/notes\">the notes</a></li></ul>"
    "<script>window.injected = 'script';</script>"
    "<img src=\"x\" onerror=\"window.injected = 'img'\">"
    "<p onclick=\"window.injected = 'click'\">Tap <a href=\"javascript:window.injected='link'\">here</a></p>";
const char kLicense[] = "<p>LICENSE: you may use this firmware on your camera.</p>";

class FirmwarePage : public devicestest::DevicesPage {
protected:
    // The catalogue entry of a model: the members given, with version,
    // notes, licence and date added where missing.
    static QJsonObject entryOf(QJsonObject entry) {
        const QJsonObject defaults{{"version", "ZP5.02.01.02.00"},
                                   {"notes", QString::fromUtf8(kNotes)},
                                   {"license", QString::fromUtf8(kLicense)},
                                   {"date", "20160501"}};
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            if (!entry.contains(it.key()))
                entry.insert(it.key(), it.value());
        }
        return entry;
    }
    // Writes the catalogue (model to entry). Returns: the stand-in's
    // arguments that read it and record the settings updates.
    std::vector<std::string> catalogueArgs(const QJsonObject& catalogue, const std::vector<std::string>& extra = {}) {
        EXPECT_TRUE(kt::writeFile(dir.file("catalogue.json"),
                                  QJsonDocument(catalogue).toJson(QJsonDocument::Compact).toStdString()));
        std::vector<std::string> args{"--firmware-catalogue", dir.file("catalogue.json"), "--record-requests",
                                      dir.file("record.jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    void startWithEntries(const QJsonObject& catalogue, const std::vector<std::string>& extra = {}) {
        startService(catalogueArgs(catalogue, extra));
    }
    void startWithCatalogue(const std::string& model, const QJsonObject& entry,
                            const std::vector<std::string>& extra = {}) {
        startWithEntries({{QString::fromStdString(model), entryOf(entry)}}, extra);
    }
    // The text Python's html.parser reads of the HTML in file, outside
    // script and style elements, after the brace blocks are taken out.
    static std::string notesText(const std::string& file) {
        const auto r = kt::run({"python3", "-c", R"PY(
import re, sys
from html.parser import HTMLParser
class Text(HTMLParser):
    def __init__(self):
        super().__init__(); self.out = []; self.skip = 0
    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"): self.skip += 1
    def handle_endtag(self, tag):
        if tag in ("script", "style"): self.skip -= 1
    def handle_data(self, data):
        if not self.skip: self.out.append(data)
t = Text()
t.feed(re.sub(r"\{[-a-zA-Z0-9 ;:#\n\r\t]+\}?", "", open(sys.argv[1], encoding="utf-8").read()))
print("".join(t.out), end="")
)PY",
                                file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // A camera whose version.txt also gives its battery level.
    bool addCameraWithBattery(const std::string& folder, const std::string& model, const std::string& serial,
                              const std::string& firmware, double battery) {
        return addCamera(folder, model, serial, cardFiles(1), firmware, {{"battery", battery}});
    }
    // The addresses the host was asked to open.
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        for (const QJsonValue& v : heard("opened"))
            out.push_back(v.toString().toStdString());
        return out;
    }

    devicestest::UrlCatcher urls;  // no browser starts
};

// Firmware update from the prompt to "Success!": the button and the flash
// message of an updatable camera, the consent part with the sanitised notes
// and the date, "UPDATE" usable only once ticked, the phases as the
// stand-in plays them (the closed dialog reopens on the running phase),
// and "Got It".
TEST_F(FirmwarePage, UpdateRunsFromThePromptToSuccess) {
    startWithCatalogue("ZEPH5 Black", {{"critical", false}}, {"--step-ms", "300"});
    startPage();
    ASSERT_TRUE(addCameraWithBattery("CAM", "ZEPH5 Black", "Z5", "ZP5.01.00.00.00", 0.40));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "Z5")) << consoleText();
    ASSERT_TRUE(waitVisible(".KavroUICamera #firmware-update-modal-button")) << consoleText();
    EXPECT_EQ(eval("$('.KavroUICamera .KavroUIFirmwareUpdateFlashMessage .flash-text').text()"),
              "New update available for your ZEPH5 Black. 40%");
    EXPECT_FALSE(topicFor("firmwareUpdateAvailble", "Z5").empty());

    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-update-modal-button"));
    ASSERT_TRUE(waitVisible("#firmware-update"));
    EXPECT_TRUE(visible(".KavroUICameraFirmwareUpdateModalAccept"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalViaWebsite"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalUpdate"));
    EXPECT_EQ(eval("$('#firmware-modal-header:visible').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('#modal-subheader-release-date').text()"), "Released May 1, 2016");
    EXPECT_EQ(topic("userShowFirmwareUpdate").size(), 1u);
    EXPECT_EQ(eval("$('#pvFirmwareConfirmButton').prop('disabled')"), "true");

    // The notes: their text as Python's parser reads it, less the style
    // rules and what may run; formatting and the web link stay.
    ASSERT_TRUE(kt::writeFile(dir.file("notes.html"), std::string(kNotes) + kLicense));
    const std::string reference = notesText(dir.file("notes.html"));
    EXPECT_EQ(eval("$('#firmware-release-notes').text()").toStdString(), reference);
    EXPECT_NE(reference.find("Faster Wi-Fi pairing p  and longer clips."), std::string::npos);
    EXPECT_EQ(eval("$('#firmware-release-notes').find('script, style, img, [onclick], [onerror]').length"), "0");
    EXPECT_EQ(eval("$('#firmware-release-notes b').text() + '|' + $('#firmware-release-notes h3').text()"),
              "Fixed|What's new");
    EXPECT_EQ(eval("$('#firmware-release-notes a').map(function () { return this.getAttribute('href'); })"
                   ".get().join()"),
              "https://kavro.com/notes");
    // Links open in the user's browser; the page stays.
    const QString page = eval("location.href");
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-release-notes a[href]"));
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-release-notes p a:not([href])"));
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-release-notes p:last-child"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".firmware-terms-of-use"));
    ASSERT_TRUE(pagetest::waitFor([&] { return opened().size() >= 2; }));
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://kavro.com/notes", "https://kavro.com/legal/terms-of-use"}));
    EXPECT_EQ(eval("location.href"), page);
    EXPECT_EQ(eval("typeof window.injected"), "undefined");

    // "UPDATE" does nothing until the box is ticked.
    eval("$('#pvFirmwareConfirmButton').prop('disabled', false)");
    ASSERT_TRUE(pagetest::clickSelector(view, "#pvFirmwareConfirmButton"));
    EXPECT_TRUE(topic("userBeginFirmware").empty());
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-accept-checkbox"));
    EXPECT_EQ(eval("$('#pvFirmwareConfirmButton').prop('disabled')"), "false");
    ASSERT_TRUE(pagetest::clickSelector(view, "#pvFirmwareConfirmButton"));
    ASSERT_EQ(topic("userBeginFirmware").size(), 1u);

    // Phase 1 with its percentage and warning; the dialog closed by the
    // user comes back with the next progress.
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateProgressBar")) << consoleText();
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalAccept"));
    EXPECT_FALSE(visible(".KavroUICamera .KavroUIFirmwareUpdateFlashMessage"));
    EXPECT_EQ(eval("$('.KavroUICameraFirmwareUpdateProgressBar .KavroJSCompleteBody').text()"),
              "Do not turn off or disconnect your ZEPH5 Black.");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraFirmwareUpdateModalCloseButton"));
    EXPECT_FALSE(visible("#firmware-update"));
    ASSERT_TRUE(waitVisible("#firmware-update"));
    ASSERT_TRUE(pagetest::waitFor([&] {
        const auto p = topicFor("modelPublishFirmwareProgress", "Z5");
        return !p.empty() && p.back().toObject()["firmware_update_progress_percent"].toInt() >= 50;
    }));
    const auto progress = topicFor("modelPublishFirmwareProgress", "Z5");
    if (progress.back().toObject()["transfer_phase"].toInt() == 1) {
        const QString percent = QString::number(progress.back().toObject()["firmware_update_progress_percent"].toInt());
        EXPECT_EQ(eval("$('#firmware-transferring-percentage').text()"), percent);
        EXPECT_EQ(eval("$('.radial-progress').attr('data-progress')"), percent);
    }
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalValidating"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateProgressBar"));
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalRealUpdating"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalValidating"));

    ASSERT_TRUE(waitForTopicFor("modelFinishFirmware", "Z5"));
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalComplete"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalRealUpdating"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalFailed"));
    EXPECT_EQ(eval("$('.KavroUICameraFirmwareUpdateModalComplete .KavroJSCompleteHeader').text()"), "Success!");
    EXPECT_EQ(eval("$('.KavroUICameraFirmwareUpdateModalComplete .KavroJSCompleteBody').text()"),
              "ZEPH5 Black is now up-to-date and ready for your next Kavro adventure.");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraFirmwareUpdateModalCompleteButton a"));
    EXPECT_FALSE(visible("#firmware-update"));
    EXPECT_FALSE(visible("#firmware-update-modal-button"));
    EXPECT_EQ(topic("userFinishFirmware").size(), 1u);
    // The camera reports the new version from then on.
    ASSERT_TRUE(pagetest::waitFor([&] {
        return eval("KavroApp.cameraController._models.camera.devices.Z5.firmware.current_version") ==
               "ZP5.02.01.02.00";
    }));
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// Each end the stand-in gives an update, run from the page: the completion
// or the failure part with its texts, the battery-low steps besides the
// failure for 11055 (the camera is below the catalogue's level), the help
// link of a write-protected card in the user's browser, and a camera name
// of markup shown as its text.
TEST_F(FirmwarePage, EachEndCodeShowsItsPart) {
    const std::string name = "<b>Cam</b> & co";
    const struct {
        int code;
        const char* part;
        const char* header;
        const char* body;
    } cases[] = {
        {11064, "Complete", "Almost Done",
         "Make sure your Kavro is fully charged, then insert the SD card. Turn the camera on and wait for the update "
         "to "
         "complete."},
        {11055, "Failed", "Could Not Complete Update",
         "Something went wrong and the firmware update for <b>Cam</b> & co could not be completed. Try again, or "
         "contact customer support for help."},
        {11056, "Failed", "Need your help",
         "Your SD card may have write protection enabled. Learn how to disable it.If you're using a ZEPH3 Cirrus "
         "camera, insert your SD card into your computer using a reader or an adapter with write protection "
         "disabled."},
        {11065, "Failed", "Not enough space", "Make room on your SD card by importing your footage, then try again."},
        {11066, "Failed", "Not enough space",
         "Make room on your SD card by importing your footage and deleting it from the SD card. Then try again."},
        {11099, "Failed", "Could Not Complete Update",
         "Something went wrong and the firmware update for <b>Cam</b> & co could not be completed. Try again, or "
         "contact customer support for help."},
    };
    startWithCatalogue(name, {{"result", 0}});
    startPage();
    ASSERT_TRUE(addCameraWithBattery("CAM", name, "E5", "ZP4.01", 0.3));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "E5")) << consoleText();
    // The flash message names it as text too.
    ASSERT_TRUE(waitVisible(".KavroUICamera .KavroUIFirmwareUpdateFlashMessage"));
    EXPECT_EQ(eval("$('.KavroUICamera .KavroUIFirmwareUpdateFlashMessage .flash-text').text()").toStdString(),
              "New update available for your " + name + ". 30%");
    EXPECT_EQ(eval("$('.kavro-flash b').length"), "0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The next service process ends the update so; it lists the camera
        // anew.
        const size_t ends = topicFor("modelFinishFirmware", "E5").size();
        QJsonObject entry{{"result", c.code == 11055 ? 0 : c.code}};
        if (c.code == 11055)
            entry.insert("min_battery", 0.5);
        ASSERT_TRUE(restartService(catalogueArgs({{QString::fromStdString(name), entryOf(entry)}})));
        eval("KavroApp.publish('userBeginShowFirmwareUpdate', {device_id: 'E5', action_origin_id: 'test'}, true)");
        ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalAccept"));
        ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-accept-checkbox"));
        ASSERT_TRUE(pagetest::clickSelector(view, "#pvFirmwareConfirmButton"));
        ASSERT_TRUE(pagetest::waitFor([&] { return topicFor("modelFinishFirmware", "E5").size() > ends; }, 15000));
        EXPECT_EQ(topicFor("modelFinishFirmware", "E5").back().toObject()["error_code"].toInt(), c.code);
        EXPECT_EQ(topicFor("modelPublishFirmwareProgress", "E5").empty(), ends == 0 && c.code == 11055);
        const QString part = QStringLiteral(".KavroUICameraFirmwareUpdateModal") + c.part;
        ASSERT_TRUE(waitVisible(part));
        EXPECT_FALSE(visible(std::string(c.part) == "Complete" ? ".KavroUICameraFirmwareUpdateModalFailed"
                                                               : ".KavroUICameraFirmwareUpdateModalComplete"));
        for (const char* phase :
             {".KavroUICameraFirmwareUpdateProgressBar", ".KavroUICameraFirmwareUpdateModalValidating",
              ".KavroUICameraFirmwareUpdateModalRealUpdating"})
            EXPECT_FALSE(visible(phase)) << phase;
        EXPECT_EQ(eval("$('" + part + " .modal-header').text()").toStdString(), c.header);
        EXPECT_EQ(eval("$('" + part + " " +
                       (std::string(c.part) == "Complete" ? ".KavroJSCompleteBody" : "#firmware-camera-friendly-name") +
                       "').text()")
                      .toStdString(),
                  c.body);
        EXPECT_EQ(eval("$('#firmware-update b').filter(function () { return $(this).text() === 'Cam'; }).length"), "0")
            << "the name is text";
        EXPECT_EQ(visible(".KavroUICameraFirmwareUpdateBatteryLowErrorModal"), c.code == 11055);
        if (c.code == 11055) {
            EXPECT_EQ(eval("$('.KavroUICameraFirmwareUpdateBatteryLowErrorModal li').map(function () {"
                           " return $(this).text(); }).get().join('|')"),
                      "1 Fully charge your camera.|2 Turn the camera on.|3 Follow the prompts on the camera LCD "
                      "screen.|4 Plug camera in and start the update again.");
            ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraFirmwareUpdateBatteryLowErrorModal .modal-close"));
            EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateBatteryLowErrorModal"));
        }
        if (c.code == 11056) {
            ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-camera-friendly-name .open-link"));
            ASSERT_TRUE(pagetest::waitFor([&] { return !opened().empty(); }));
            EXPECT_EQ(opened(), std::vector<std::string>{"https://kavro.com/support/sd-card-write-protection"});
        }
        ASSERT_TRUE(pagetest::clickSelector(view, part + " a[href='#close']"));
        EXPECT_FALSE(visible("#firmware-update"));
    }
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// The battery rule of a fifth-generation camera: at 39 % no button and the
// battery-low text, once charged the "ready" text and the button on the next
// view; a camera of another generation counts as updatable at any level. A
// closed message stays away while the camera stays plugged in and comes back
// once it is plugged in again. Critical updates have their own texts.
TEST_F(FirmwarePage, BatteryRuleAndFlashMessageDismissal) {
    startWithCatalogue("ZEPH5 Black", {{"critical", true}});
    startPage();
    ASSERT_TRUE(addCameraWithBattery("LOW", "ZEPH5 Black", "L5", "ZP5.01.00", 0.39));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "L5")) << consoleText();
    const QString flash = ".KavroUICamera .KavroUIFirmwareUpdateFlashMessage";
    ASSERT_TRUE(waitVisible(flash));
    EXPECT_EQ(eval("$('" + flash + " .flash-text').text()").toStdString(),
              "A critical update is required, but your Kavro's battery is low. Keep it plugged in. We’ll tell you when "
              "it’s ready. 39%");
    EXPECT_EQ(eval("$('" + flash + " .flash-action').length"), "0");
    EXPECT_FALSE(visible("#firmware-update-modal-button"));
    EXPECT_TRUE(topicFor("firmwareUpdateAvailble", "L5").empty());

    // Charged: the message says it is ready, with its action.
    ASSERT_TRUE(kt::writeFile(volume("LOW") + "/MISC/version.txt",
                              R"({"model":"ZEPH5 Black","serial":"L5","firmware":"ZP5.01.00","battery":0.4})"));
    ASSERT_TRUE(pagetest::waitFor([&] {
        return eval("$('" + flash + " .flash-text').text()") == "Your Kavro is ready to be updated. 40%";
    })) << eval("$('" + flash + " .flash-text').text()").toStdString();
    EXPECT_EQ(eval("$('" + flash + "').attr('data-level')"), "warning");
    // The level alone takes no view; the button follows the next one.
    EXPECT_FALSE(visible("#firmware-update-modal-button"));
    eval("KavroApp.cameraController._views.camera.changeView(KavroApp.cameraController._models.camera.devices.L5)");
    EXPECT_TRUE(visible("#firmware-update-modal-button"));
    ASSERT_TRUE(pagetest::clickSelector(view, flash + " .flash-action"));
    ASSERT_EQ(topic("userBeginShowFirmwareUpdate").size(), 1u);
    EXPECT_EQ(topic("userBeginShowFirmwareUpdate")[0].toObject()["action_origin_id"].toString(),
              "KavroUIFirmwareUpdateFlashMessage");
    eval("KavroApp.publish('userHideFirmwareUpdate', true, true)");

    // Closed by the user: away while plugged in, back after a new plug-in.
    eval("KavroApp.cameraController._views.camera.changeView(KavroApp.cameraController._models.camera.devices.L5)");
    ASSERT_TRUE(waitVisible(flash));
    ASSERT_TRUE(pagetest::clickSelector(view, flash + " .flash-close"));
    EXPECT_FALSE(visible(flash));
    eval("KavroApp.cameraController._views.camera.changeView(KavroApp.cameraController._models.camera.devices.L5)");
    EXPECT_FALSE(visible(flash));
    ASSERT_TRUE(removeCamera("LOW"));
    ASSERT_TRUE(waitForTopicFor("modelDisconnectCamera", "L5"));
    ASSERT_EQ(std::rename((volumesRoot + "/unplugged/LOW").c_str(), volume("LOW").c_str()), 0);
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "L5", 2));
    ASSERT_TRUE(waitVisible(flash));

    // Another generation at 10 %: updatable.
    ASSERT_TRUE(addCameraWithBattery("OLD", "ZEPH5 Black", "O4", "ZP4.01.00", 0.10));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "O4"));
    ASSERT_TRUE(waitVisible("#firmware-update-modal-button"));
    EXPECT_EQ(eval("$('" + flash + " .flash-text').text()"), "Your ZEPH5 Black needs a critical  update. 10%");
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// Firmware the service has not fetched yet: "UPDATE" opens "Downloading
// Firmware", and the list that reports it fetched starts the update and
// closes it. An update through the maker's web site shows the camera's name
// as text, the latest version and the release date, and "UPDATE" opens the
// update's address in the user's browser.
TEST_F(FirmwarePage, DownloadIsAwaitedAndWebSiteUpdatesOpenTheirPage) {
    const std::string site = "<i>Trail</i> Cam";
    startWithEntries(
        {{"ZEPH4 Black", entryOf({{"download_ms", 1500}})},
         {QString::fromStdString(site), entryOf({{"update_type", "update_via_website"},
                                                 {"update_url", "https://kavro.com/firmware/trail?v=2&lang=en"},
                                                 {"date", "20191231"}})}});
    startPage();
    ASSERT_TRUE(addCamera("DL", "ZEPH4 Black", "D4", cardFiles(1), "ZP4.01"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "D4")) << consoleText();
    EXPECT_EQ(eval("KavroApp.cameraController._models.camera.devices.D4.firmware.is_downloaded"), "false");
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-update-modal-button"));
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalAccept"));
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-accept-checkbox"));
    ASSERT_TRUE(pagetest::clickSelector(view, "#pvFirmwareConfirmButton"));
    EXPECT_TRUE(visible(".KavroUICameraFirmwareDownloadingModal"));
    EXPECT_EQ(eval("$('.KavroUICameraFirmwareDownloadingModal .modal-header').text()"), "Downloading Firmware");
    EXPECT_EQ(topicFor("displayFirmwareDownloading", "D4").size(), 1u);
    EXPECT_TRUE(topic("userBeginFirmware").empty());
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userBeginFirmware").empty(); }, 10000)) << consoleText();
    EXPECT_FALSE(visible(".KavroUICameraFirmwareDownloadingModal"));
    // The page heard the status through its own bus client; the test's
    // client may get the same message a little later.
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard("FirmwareUpdateDownloadedStatus").empty(); }, 5000));
    ASSERT_TRUE(waitForTopicFor("modelFinishFirmware", "D4"));
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalComplete"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraFirmwareUpdateModalCompleteButton a"));

    ASSERT_TRUE(addCamera("WEB", site, "W3", cardFiles(1), "ZP3.01"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "W3"));
    ASSERT_TRUE(waitVisible("#firmware-update-modal-button"));
    ASSERT_TRUE(pagetest::clickSelector(view, "#firmware-update-modal-button"));
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalViaWebsite"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalAccept"));
    EXPECT_FALSE(visible(".KavroUICameraFirmwareUpdateModalComplete"));
    EXPECT_EQ(eval("$('.KavroUICameraFirmwareUpdateModalViaWebsite #firmware-modal-header').text()").toStdString(),
              "New Features Available for " + site);
    EXPECT_EQ(eval("$('#firmware-update i').filter(function () { return $(this).text() === 'Trail'; }).length"), "0");
    EXPECT_EQ(eval("$('#modal-subheader-version').text()"), "Version ZP5.02.01.02.00 / Released December 31, 2019");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraFirmwareUpdateModalViaWebsiteConfirmButton button"));
    ASSERT_TRUE(pagetest::waitFor([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{"https://kavro.com/firmware/trail?v=2&lang=en"});
    EXPECT_FALSE(visible("#firmware-update"));
    EXPECT_EQ(topic("userHideFirmwareUpdate").size(), 1u);
    EXPECT_TRUE(topicFor("userBeginFirmware", "W3").empty());
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// A note of 100 KB on one line, full of style rules, shows whole and at
// once: its text as Python's parser reads it, the text before each brace
// kept. Long dates agree with Python's strftime("%B %-d, %Y"); texts that
// are no such date give nothing.
TEST_F(FirmwarePage, LongOneLineNotesKeepTheirTextAndDatesAgreeWithPython) {
    std::string note = "<style>.a { color: #fff; } .b{margin:0}</style>";
    for (int i = 0; note.size() < 100 * 1024; ++i) {
        note += "<p class=\"n\" style=\"color: red\">Item " + std::to_string(i) +
                ": steadier video .x { color: #333; font-size: 12px; } at night {unclosed <b>bold</b> <a "
                "href=\"https://kavro.com/n/" +
                std::to_string(i) + "\">more</a></p>";
    }
    ASSERT_EQ(note.find('\n'), std::string::npos);
    startWithCatalogue("ZEPH5 Black", {{"notes", QString::fromStdString(note)}, {"license", ""}});
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "N5", cardFiles(1), "ZP5.01"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "N5")) << consoleText();
    eval("KavroApp.publish('userBeginShowFirmwareUpdate', {device_id: 'N5', action_origin_id: 'test'}, true)");
    ASSERT_TRUE(waitVisible(".KavroUICameraFirmwareUpdateModalAccept"));
    ASSERT_TRUE(kt::writeFile(dir.file("long.html"), note));
    const std::string reference = notesText(dir.file("long.html"));
    EXPECT_GT(reference.size(), 20000u);
    EXPECT_EQ(eval("$('#firmware-release-notes').text()").toStdString(), reference);
    EXPECT_NE(reference.find("Item 7: steadier video .x  at night bold more"), std::string::npos);
    size_t paragraphs = 0;
    for (size_t at = note.find("<p "); at != std::string::npos; at = note.find("<p ", at + 1))
        ++paragraphs;
    EXPECT_EQ(eval("$('#firmware-release-notes p').length").toStdString(), std::to_string(paragraphs));
    EXPECT_EQ(eval("$('#firmware-release-notes').find('[style], [class], style').length"), "0");

    const char* dates[] = {"20160501", "20001231", "19990101",  "20240229", "20230930", "20230229",
                           "20231301", "2016051",  "201605011", "abcdefgh", ""};
    QStringList page;
    for (const char* d : dates)
        page << eval(QStringLiteral("KavroApp.KavroTime.getInstance().formatLongDate('%1')").arg(d));
    std::vector<std::string> args{"python3", "-c", R"PY(
import datetime, sys
out = []
for d in sys.argv[1:]:
    try:
        out.append(datetime.datetime.strptime(d, "%Y%m%d").strftime("%B %-d, %Y") if len(d) == 8 and d.isdigit() else "")
    except ValueError:
        out.append("")
print("|".join(out), end="")
)PY"};
    args.insert(args.end(), std::begin(dates), std::end(dates));
    const auto python = kt::run(args);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(page.join('|').toStdString(), python.out);
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// The settings lines recorded by the stand-in, in order.
std::vector<QJsonObject> recordedSettings(const std::string& file) {
    std::vector<QJsonObject> out;
    for (const QByteArray& line : QByteArray::fromStdString(kt::readFile(file)).split('\n')) {
        if (!line.isEmpty())
            out.push_back(QJsonDocument::fromJson(line).object());
    }
    return out;
}

// The settings modal: the firmware line's short version, the name field
// kept to letters, digits, "-" and "_" with "SAVE" unusable while it is
// empty, one recorded settings update per save with the analytics event of
// the box that changed, cancel and the cross leaving everything as it was;
// a new import folder from the host's chooser reaches every camera once,
// and the boxes keep the values of the camera in view.
TEST_F(FirmwarePage, SettingsModalSavesOnceAndTheFolderReachesEveryCamera) {
    // The cards report a fixed space: a shared disk's use moves with every
    // other test writing there, and the other camera would take the view.
    startWithCatalogue("ZEPH5 Black", {}, {"--card-space-mb", "32000,1"});
    startPage();
    ASSERT_TRUE(addCamera("NEW", "ZEPH5 Black", "S2", cardFiles(1), "ZP5.01.00.00.00"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "S2"));
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "S1", cardFiles(1), "ZP5.02.01.02.00"));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "S1")) << consoleText();
    const std::string record = dir.file("record.jsonl");

    ASSERT_TRUE(pagetest::clickSelector(view, ".camera-settings-button"));
    ASSERT_TRUE(waitVisible("#camera-settings-modal"));
    EXPECT_EQ(eval("$('#camera-settings-modal-header').text()"), "CAMERA SETTINGS");
    EXPECT_EQ(eval("$('#camera-settings-modal .KavroUICameraSku').text()"), "ZEPH5 Black");
    EXPECT_EQ(eval("$('.camera-firmware-version').text()"), "Version 5.02 (Up to date)");
    EXPECT_EQ(eval("$('#camera-settings-auto-import-checkbox .camera-text').text()"),
              "Automatically import files when a camera is plugged in.");
    EXPECT_FALSE(visible("#camera-settings-auto-import-checkbox .card-text"));
    const QString input = "#KavroUICameraSettingsOffloadFriendlyName-input";
    EXPECT_EQ(eval("$('" + input + "').val()"), "ZEPH5 Black");

    ASSERT_TRUE(pagetest::clickSelector(view, input));
    QTest::keyClick(view, Qt::Key_End);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(eval("$('" + input + "').val()"), "");
    EXPECT_EQ(eval("$('.KavroUICameraSettingsSubmitButton button').prop('disabled') + ':' + "
                   "$('.KavroUICameraSettingsSubmitButton button').hasClass('button-disabled')"),
              "true:true");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraSettingsSubmitButton button"));
    EXPECT_TRUE(visible("#camera-settings-modal")) << "an empty name is not saved";
    QTest::keyClicks(view, "Bike-1 cam!_x");
    EXPECT_EQ(eval("$('" + input + "').val()"), "Bike-1cam_x");
    EXPECT_EQ(eval("$('.KavroUICameraSettingsSubmitButton button').prop('disabled')"), "false");
    ASSERT_TRUE(pagetest::clickSelector(view, "#auto-import-checkbox"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraSettingsSubmitButton button"));
    EXPECT_FALSE(visible("#camera-settings-modal"));
    ASSERT_TRUE(pagetest::waitFor([&] { return !recordedSettings(record).empty(); }));
    // The page names the camera at once; a list the service sent before the
    // update may still come and name it as it was, until the service's list
    // after the update does.
    const auto listNames = [&](const char* name) {
        const auto lists = heard("ConnectedDevices");
        if (lists.empty())
            return false;
        for (const QJsonValue& d : lists.back().toObject()["devices"].toArray())
            if (d.toObject()["device_id"] == "S1")
                return d.toObject()["friendly_name"] == name;
        return false;
    };
    ASSERT_TRUE(pagetest::waitFor([&] { return listNames("Bike-1cam_x"); }, 15000))
        << "the service's last list does not name the camera as saved";
    pagetest::waitFor([] { return false; }, 300);
    auto saved = recordedSettings(record);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(QJsonDocument(saved[0]).toJson(QJsonDocument::Compact),
              R"({"AutoDelete":false,"AutoOffload":true,"DeviceId":"S1","FriendlyName":"Bike-1cam_x",)"
              R"("request":"cameraSettingsUpdate"})");
    std::vector<std::string> events;
    for (const QJsonValue& r : pagetest::recordedSignals(view->page()->mainFrame())) {
        if (r.toObject()["signal"] == "analyticSent") {
            const QJsonArray args = r.toObject()["args"].toArray();
            events.push_back(args[0].toString().toStdString() + " " +
                             QJsonDocument(args[1].toObject()).toJson(QJsonDocument::Compact).toStdString());
        }
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), R"(user_preferences_auto_import {"allow_flag":true})"), 1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("user_preferences_auto_delete", 0) == 0; }),
              0);
    EXPECT_EQ(eval("$('.KavroUICamera .device-name').text()"), "Bike-1cam_x");
    EXPECT_EQ(eval("$('#KavroUISidebarCameraContainerDeviceS1 .sidebar-items--title').text()"), "Bike-1cam_x");

    // Cancel and the cross: the fields as they were, nothing sent.
    for (const char* close : {".KavroUICameraSettingsCancelButton a", ".KavroUICameraSettingsCloseButton a"}) {
        SCOPED_TRACE(close);
        ASSERT_TRUE(pagetest::clickSelector(view, ".camera-settings-button"));
        ASSERT_TRUE(waitVisible("#camera-settings-modal"));
        ASSERT_TRUE(pagetest::clickSelector(view, input));
        QTest::keyClicks(view, "zz");
        ASSERT_TRUE(pagetest::clickSelector(view, "#auto-delete-checkbox"));
        ASSERT_TRUE(pagetest::clickSelector(view, close));
        EXPECT_FALSE(visible("#camera-settings-modal"));
        EXPECT_EQ(eval("$('" + input + "').val() + ':' + $('#auto-delete-checkbox').prop('checked')"),
                  "Bike-1cam_x:false");
    }

    // A new folder from the host's chooser: one update per camera, the
    // folder on the panel, and the boxes still show the camera in view.
    auto* app = qobject_cast<kavro::host::ApplicationObject*>(host->getApplicationObject());
    ASSERT_NE(app, nullptr);
    const std::string chosen = dir.file("chosen");
    ASSERT_TRUE(kt::run({"mkdir", chosen}).exitCode == 0);
    app->setChooser([&](const QString&, bool folder) { return folder ? QString::fromStdString(chosen) : QString(); });
    ASSERT_TRUE(pagetest::clickSelector(view, ".camera-settings--offload-directory"));
    ASSERT_TRUE(pagetest::waitFor([&] { return recordedSettings(record).size() >= 3; }));
    pagetest::waitFor([] { return false; }, 300);
    saved = recordedSettings(record);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1]["DeviceId"].toString(), "S1");
    EXPECT_EQ(saved[2]["DeviceId"].toString(), "S2");
    EXPECT_TRUE(saved[1]["AutoOffload"].toBool());
    EXPECT_EQ(eval("$('.camera-settings--offload-directory').text()").toStdString(), chosen);
    // Another camera's changed settings leave the boxes of the one in view
    // alone, so that its next save keeps its own values.
    pagetest::waitFor([] { return false; }, 500);
    eval("KavroApp.cameraController._views.camera.changeView(KavroApp.cameraController._models.camera.devices.S1)");
    EXPECT_EQ(eval("$('#auto-import-checkbox').prop('checked')"), "true");
    eval("KavroApp.publish('modelUpdateSettings', KavroApp.cameraController._models.camera.devices.S2, true)");
    EXPECT_EQ(eval("$('#auto-import-checkbox').prop('checked')"), "true") << "S1's own value, not S2's";
    ASSERT_TRUE(pagetest::clickSelector(view, ".camera-settings-button"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUICameraSettingsSubmitButton button"));
    ASSERT_TRUE(pagetest::waitFor([&] { return recordedSettings(record).size() >= 4; }));
    EXPECT_EQ(recordedSettings(record)[3]["DeviceId"].toString(), "S1");
    EXPECT_TRUE(recordedSettings(record)[3]["AutoOffload"].toBool());

    // The older camera's line offers its update; a card is named so.
    eval("KavroApp.cameraController._views.camera.changeView(KavroApp.cameraController._models.camera.devices.S2)");
    EXPECT_EQ(eval("$('.camera-firmware-version').text()"), "Version 5.01 (Update Available)");
    ASSERT_TRUE(pagetest::clickSelector(view, ".camera-settings-button"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroJSUpdateFirmware"));
    ASSERT_FALSE(topicFor("userBeginShowFirmwareUpdate", "S2").empty());
    eval("KavroApp.publish('userHideFirmwareUpdate', true, true)");
    emit view->deviceService()->ConnectedDevices(QStringLiteral(
        R"({"devices": [{"device_id": "X1", "device_type": "card", "friendly_name": "Card", "device_version": "",
            "state": "Ready", "auto_import": false, "auto_delete": true}]})"));
    ASSERT_TRUE(waitForTopicFor("modelConnectCamera", "X1"));
    EXPECT_EQ(eval("$('#camera-settings-modal-header').text()"), "SD Card Settings");
    EXPECT_EQ(eval("$('#camera-settings-auto-delete-checkbox .card-text').css('display') + ':' + "
                   "$('#camera-settings-auto-delete-checkbox .camera-text').css('display')"),
              "inline:none");
    EXPECT_EQ(eval("$('#camera-settings-auto-delete-checkbox .card-text').text()"),
              "Automatically delete files from SD card after importing.");
    EXPECT_EQ(eval("$('#auto-delete-checkbox').prop('checked')"), "true");
    EXPECT_EQ(eval("$('.camera-firmware-version').text()"), "Version Unknown (Up to date)");
    EXPECT_TRUE(console->messages.filter("rror").isEmpty()) << consoleText();
}

// Cloud markup that tries to run or load something keeps only its text and
// formatting: each case with the markup the page writes for it; nothing
// ran, nothing loaded.
TEST_F(FirmwarePage, CloudMarkupKeepsFormattingAndNothingThatRuns) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b onmouseover=\"window.injected=1\">bold</b>", "<b>bold</b>"},
        {"<a href=\" java\tscript:window.injected=1\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106;avascript:window.injected=1\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html,<script>window.injected=1</script>\">x</a>", "<a>x</a>"},
        {"<a href=\"mailto:help@kavro.com\" title=\"Mail\">mail</a>",
         "<a href=\"mailto:help@kavro.com\" title=\"Mail\">mail</a>"},
        {"<svg onload=\"window.injected=1\"><circle r=\"1\"></circle></svg>after", "after"},
        {"<iframe src=\"https://kavro.com\"></iframe><object data=\"x\"></object>text", "text"},
        {"<img src=\"https://kavro.com/pixel.png\" onerror=\"window.injected=1\">", ""},
        {"<custom-tag onclick=\"window.injected=1\"><i>kept</i></custom-tag>", "<i>kept</i>"},
        {"<table><tr><td colspan=\"2\" onclick=\"x()\">c</td></tr></table>",
         "<table><tbody><tr><td colspan=\"2\">c</td></tr></tbody></table>"},
        {"<p style=\"background:url(javascript:x)\">styled {color:red} text</p>", "<p>styled  text</p>"},
        {"<form action=\"https://kavro.com\"><input value=\"v\"><button>go</button></form>rest", "rest"},
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
    };
    startWithCatalogue("ZEPH5 Black", {});
    startPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const QString in =
            QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(c.in)}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(eval("KavroApp.KavroFirmwareSupport.cloudMarkup(" + in + "[0]).html").toStdString(), c.out);
    }
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(eval("typeof window.injected"), "undefined");
}

}  // namespace
