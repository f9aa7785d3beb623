// "TKASettings" on a real page in the web kit (offscreen), over the settings
// file of a temporary home (read back with Python's json), a real XDG
// autostart entry (checked with desktop-file-validate) and a real mosquitto
// broker with a plain libmosquitto client in the place of the device, sync,
// system and update services; analytics events as mosquitto_sub captured
// them, read by Python.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AlertTestSupport.h"
#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "SettingsTestSupport.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/compat/Folders.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"

namespace {

namespace kt = kavro::testing;
using alerttest::LogLines;
using bustest::MqttObserver;

// Qt reads the locale from the environment once, before main; the test's
// environment (CMakeLists.txt) names a Swiss German one.
bool swissLocale() {
    // getenv gives null when LANG is not set, so the pointer is tested before a string is made
    // from it. The match is exact: "de_CH" or "de_CH.utf8" would also be refused.
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::string(lang) == "de_CH.UTF-8";
}

// Two members that stand in each expected event between the type and the attributes. There are no
// outer brackets, because preferenceEvent puts the text between commas inside a longer list.
const std::string kFixed = R"(["event_action_ts","TS"],["session_id","SESSION"])";

// Builds an event in the [name, value] pair form that the captured events are compared in. The
// attributes are one or more finished pairs joined by commas, without brackets around the whole;
// an empty text would leave a comma before the closing bracket and match nothing.
std::string preferenceEvent(const char* type, const std::string& attributes) {
    return R"([["event",[["event_category","user_preferences"],["event_type",")" + std::string(type) + R"("],)" +
           kFixed + "," + attributes + "]]]";
}

// Text that does not parse, or whose top level is not a list, gives an empty array and no error. A
// caller that wants a single object therefore wraps it in [ ] and takes element 0.
QJsonArray jsonArray(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
}

// Gives each test its own home, application root, broker and settings. SetUp leaves the page
// closed and the bus unconnected; a test calls openPage() itself, so it can store values before
// the page exists. There is no TearDown, so each test disconnects the bus as its last step, while
// the page and settings members still exist.
class SettingsPage : public ::testing::Test {
protected:
    // A failed ASSERT here only returns from SetUp, but googletest then skips the test body, so no
    // test runs without a broker or the expected locale.
    void SetUp() override {
        ASSERT_TRUE(swissLocale()) << "run with LANG=de_CH.UTF-8 (ctest sets it)";
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        // Subscribed before any test connects the bus, so the first message the settings send is
        // already seen. The wildcard also matches what this client publishes itself, which is why
        // received() picks out topics.
        ASSERT_TRUE(service.subscribe("kavro/#"));
        // The camera helper inside the application root.
        const std::string helper = appRoot.file("Library/LoginItems/camwatch.app");
        ASSERT_TRUE(kavro::compat::MakeFolders(helper + "/bin"));
        // The identifier returns as the name of the autostart file in entry(), and the relative
        // program path returns at the end of that file's Exec line.
        ASSERT_TRUE(kt::writeBundle(helper, "com.Kavro.camwatch", "bin/camwatch"));
        ASSERT_TRUE(kt::writeFile(helper + "/bin/camwatch", "#!/bin/sh\n"));
    }

    // Puts the facade on a page as the host does and connects the bus.
    void openPage() {
        // The order matters for what tests can expect: the page is fully loaded, then the bus is
        // connected and synchronised, and only then does recording start. Signals sent before the
        // last step are not in the recorded list.
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        pagetest::recordSignals(frame(), {"TKASettings"});
    }
    QWebFrame* frame() { return view.page()->mainFrame(); }
    // The GlobalSettingUpdate texts the page received, compact, in order.
    std::vector<QString> pageUpdates() {
        std::vector<QString> out;
        for (const auto& r : pagetest::recordedSignals(frame())) {
            const QJsonObject o = r.toObject();
            // Other signals, such as the answers of the update and device services, are passed
            // over. Only the first argument is kept, printed as compact JSON so that tests can
            // compare plain strings.
            if (o.value("signal").toString() == "GlobalSettingUpdate")
                out.push_back(QString::fromUtf8(
                    QJsonDocument(o.value("args").toArray().at(0).toObject()).toJson(QJsonDocument::Compact)));
        }
        return out;
    }
    // Waits for at least n signals of whatever name. Surplus ones do not make it fail, so a test
    // that wants an exact number compares the whole list afterwards.
    bool recorded(int n) {
        return pagetest::waitFor([&] { return pagetest::recordedSignals(frame()).size() >= n; });
    }
    std::string settingsFile() { return settingstest::storedSettings(home.home()); }
    // The temporary home's autostart folder, so the login items of the user running the tests are
    // not touched.
    std::string entry() { return home.home() + "/.config/autostart/com.Kavro.camwatch.desktop"; }
    // Python's reading of the first n payloads received on the topics, in
    // order of arrival.
    std::vector<std::string> received(const std::set<std::string>& topics, size_t n) {
        std::vector<std::string> texts;
        // The list is rebuilt on every poll, because matching() is asked for all messages each
        // time and appending would count the earlier ones twice. The wait's result is not looked
        // at: if fewer than n arrive, the shorter list fails the caller's comparison and shows
        // what did come. Messages after the nth are ignored.
        bustest::waitUntil([&] {
            texts.clear();
            for (const auto& r : service.matching("kavro/#")) {
                if (topics.count(r.topic) && texts.size() < n)
                    texts.push_back(r.payload);
            }
            return texts.size() >= n;
        });
        return msgtest::jsonPairsEach(texts);
    }

    // The application comes first: the view below is a widget.
    bool application = (pagetest::ensureApplication(), true);
    LogLines log;
    // Members are built in the order they are declared and destroyed in reverse. The home and
    // KAVRO_APP_ROOT must be in place before the settings are built, and the broker must exist
    // before the members that take its port.
    kt::TempHome home;
    kt::TempDir appRoot;
    kt::ScopedEnv env{{{"KAVRO_APP_ROOT", appRoot.path()}}};
    kt::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavrohost", "127.0.0.1", broker.port()};
    analyticstest::EventCapture events{broker.port()};
    // Holds a pointer to the bus, as the host below holds one to the settings and the view one to
    // the host. Each is declared after what it points to, so it is gone before its target is.
    SettingsProxyQt settings{&bus};
    settingstest::SettingsHost host{&settings};
    pagetest::TestView view{&host};
};

TEST_F(SettingsPage, PageReadsDefaultsAndItsSettersReachTheStore) {
    openPage();
    ASSERT_TRUE(events.ready(bus));
    // JSON.stringify returns all values as one text that keeps their types apart, so false, 0 and
    // "" cannot be taken for one another as they could in a joined string.
    const QString defaults = view.eval(R"(JSON.stringify([
        TKASettings.allow_analytics, TKASettings.app_version, TKASettings.auto_download, TKASettings.auto_launch,
        TKASettings.auto_play, TKASettings.auto_sync_time, TKASettings.auto_upload, TKASettings.battery_upload,
        TKASettings.hardware_acceleration, TKASettings.launch_counter, TKASettings.locale_bcp47,
        TKASettings.locale_country, TKASettings.locale_country_code, TKASettings.locale_language,
        TKASettings.loop_playback, TKASettings.offload_dir, TKASettings.show_cloud, TKASettings.show_unavailable,
        TKASettings.telemetry_units, TKASettings.features_json]))");
    // The values stand in the order of the property list above. With nothing stored,
    // auto_download, auto_launch and show_cloud read as true and the other switches as false; the
    // four locale values follow from LANG.
    EXPECT_EQ(defaults, R"([false,"",true,true,false,false,false,false,false,0,"de_CH","Switzerland","CH","de-CH",)"
                        R"(false,"",true,false,"imperial",""])");
    // The country code and Qt's own reading of the locale agree.
    EXPECT_EQ(settings.GetLocaleCountryCode(), QLocale::system().name().section('_', 1));
    // Reading the properties stored nothing.
    EXPECT_EQ(settingsFile(), "{}");

    // Array elements are evaluated from left to right, so this is also the order in which the
    // eleven setters run and in which their updates are expected further down. The unit text holds
    // quotes and an umlaut to test escaping on the way to the page, the file and back.
    const QString results = view.eval(R"([
        TKASettings.SetLoopMediaPlayback(true), TKASettings.SetTelemetryUnits('furlongs "per" fortnight ü'),
        TKASettings.SetAutoPlayVideos(true), TKASettings.SetShowCloudMedia(false),
        TKASettings.SetAllowSendAnalytics(true), TKASettings.SetUseHardwareAcc(true),
        TKASettings.SetShowUnavailableMedia(true), TKASettings.SetAutoDownUpdates(false),
        TKASettings.SetAutoSyncCameraDateTime(true), TKASettings.SetAutoUploadToCloud(true),
        TKASettings.SetUploadToCloudOnBattery(false)].join())");
    EXPECT_EQ(results, "0,0,0,0,0,0,0,0,0,0,0");
    // Page storage and camera dialogs announce nothing.
    EXPECT_EQ(view.eval(R"(TKASettings.localStorage_setItem('empty', ''); TKASettings.localStorage_setItem('k', 'v ü');
        TKASettings.localStorage_setItem('gone', 'x'); TKASettings.localStorage_removeItem('gone');
        TKASettings.SetCameraSyncDontShowDialog('CAM 1', true);
        JSON.stringify([TKASettings.localStorage_getItem('never'), TKASettings.localStorage_getItem('empty'),
        TKASettings.localStorage_getItem('k'), TKASettings.localStorage_getItem('gone'),
        TKASettings.GetCameraSyncDontShowDialog('CAM 1'), TKASettings.GetCameraSyncDontShowDialog('CAM 2')]))"),
              R"(["","","v ü","",true,false])");

    // Twelve is one update from reading offload_dir in the defaults script, which announces the
    // folder even though it is only read, plus one for each of the eleven setters. The page
    // storage and camera dialog calls add none.
    ASSERT_TRUE(recorded(12));
    const QJsonArray records = pagetest::recordedSignals(frame());
    QJsonArray updates;
    for (const auto& r : records)
        updates.append(r.toObject().value("args").toArray().at(0));
    // Compared as parsed JSON, so spacing and escaping in this text do not matter, only the values
    // and their order.
    const QJsonArray wanted = jsonArray(R"([{"OffloadDirectoryURI": ""}, {"LoopMediaPlayback": true},
        {"TelemetryUnits": "furlongs \"per\" fortnight ü"}, {"AutoPlayVideos": true}, {"ShowCloudMedia": false},
        {"AllowSendAnalytics": true}, {"UseHardwareAcceleration": true}, {"ShowUnavailableMedia": true},
        {"AutoDownloadUpdates": false}, {"AutoSyncCameraDateTime": true}, {"AutoUploadToCloud": true},
        {"UploadToCloudOnBattery": false}])");
    // A slip in the expected text would parse to an empty array; this reports it as such instead
    // of as a wrong list of updates.
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(updates, wanted) << QJsonDocument(records).toJson().toStdString();
    for (const auto& r : records)
        EXPECT_EQ(r.toObject().value("signal").toString(), "GlobalSettingUpdate");

    // Keys are in alphabetical order, not the order of the calls. 'empty' is kept with an empty
    // value while the removed 'gone' leaves no trace, and asking for 'never' or 'CAM 2' has
    // created no entry.
    EXPECT_EQ(settingsFile(),
              R"({"AllowSendAnalytics":true,"AutoDownloadUpdates":false,"AutoPlayVideos":true,)"
              R"("AutoSyncCameraDateTime":true,"AutoUploadToCloud":true,"CameraSyncDontShowDialogCAM 1":true,)"
              R"("LocalStorageDomain_empty":"","LocalStorageDomain_k":"v ü","LoopMediaPlayback":true,)"
              R"("ShowCloudMedia":false,"ShowUnavailableMedia":true,)"
              R"("TelemetryUnits":"furlongs \"per\" fortnight ü","UploadToCloudOnBattery":false,)"
              R"("UseHardwareAcceleration":true})");
    EXPECT_EQ(view.eval("[TKASettings.loop_playback, TKASettings.show_cloud, TKASettings.auto_download, "
                        "TKASettings.telemetry_units].join()"),
              R"(true,false,false,furlongs "per" fortnight ü)");

    // The two cloud settings reach the sync service; the date-time choice is
    // reported.
    EXPECT_EQ(received({"kavro/sync/status/settings"}, 2),
              (std::vector<std::string>{R"([["msgGUID","SyncService::PVMsgUploadSettings"],["sender","settings"],)"
                                        R"(["SettingsKey","AutoUploadToCloud"]])",
                                        R"([["msgGUID","SyncService::PVMsgUploadSettings"],["sender","settings"],)"
                                        R"(["SettingsKey","UploadToCloudOnBattery"]])"}));
    // The setter is the one for auto_sync_camera_time, and its new value travels as a JSON
    // boolean, not as a string.
    const auto got = events.take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event,
              preferenceEvent("auto_sync_camera_time", R"(["action_origin_id","settings_preferences_click"],)"
                                                       R"(["auto_sync_camera_time_flag",true])"));
    // The level is padded on the left to nine characters, so INFO lines begin with three blanks
    // and ERROR lines with two; expected lines must copy that exactly.
    EXPECT_TRUE(LogLines::inOrder({"   [INFO]: doAutoUpload true", "   [INFO]: doUploadOnBattery false"}));
    bus.disconnect();
}

// The login item follows the choice; when it cannot be changed the choice is
// still stored and announced, the result is -101 and nothing is reported.
TEST_F(SettingsPage, AutoLaunchSwitchesTheCameraHelpersLoginItem) {
    openPage();
    ASSERT_TRUE(events.ready(bus));

    // Called on the native object, not through page script; the page still records the signals it
    // causes.
    EXPECT_EQ(settings.SetAutoLaunch(true), 0);
    // Needs the desktop-file-validate tool on the machine. Its output is printed on failure, since
    // the exit code alone does not say which key is wrong.
    const kt::ProcessResult valid = kt::run({"desktop-file-validate", entry()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    // The newlines at both ends make the search match the whole Exec line, including the quotes
    // around the path, and not just a part of it.
    EXPECT_NE(
        kt::readFile(entry()).find("\nExec=\"" + appRoot.path() + "/Library/LoginItems/camwatch.app/bin/camwatch\"\n"),
        std::string::npos)
        << kt::readFile(entry());
    EXPECT_EQ(settings.SetAutoLaunch(false), 0);
    EXPECT_EQ(kt::readFile(entry()), "");
    // Switched on once more so that an entry exists when the helper disappears; the failed
    // switch-off below can then be seen to leave it behind.
    EXPECT_EQ(settings.SetAutoLaunch(true), 0);

    // Without the helper the entry cannot be changed.
    ASSERT_EQ(std::system(("rm -r '" + appRoot.file("Library") + "'").c_str()), 0);
    // After this call the two sides differ: the stored choice reads false, while the autostart
    // entry is still there because it could not be changed. Only the return value tells the
    // caller.
    EXPECT_EQ(settings.SetAutoLaunch(false), SettingsProxyQt::kSettingFailed);
    EXPECT_FALSE(settings.GetAutoLaunch());
    EXPECT_NE(kt::readFile(entry()), "");
    EXPECT_EQ(settingsFile(), R"({"AutoLaunchTKA":false})");
    // One update for each of the four calls, the last one included although it returned an error.
    EXPECT_EQ(pageUpdates(), (std::vector<QString>{R"({"AutoLaunchTKA":true})", R"({"AutoLaunchTKA":false})",
                                                   R"({"AutoLaunchTKA":true})", R"({"AutoLaunchTKA":false})"}));

    // Four calls but three events: the flags true, false, true belong to the calls that succeeded,
    // and the failed one is not reported.
    const auto got = events.take(3);
    ASSERT_EQ(got.size(), 3u);
    const char* const flags[] = {"true", "false", "true"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(got[i].event, preferenceEvent("use_kavro_app", R"(["action_origin_id","settings_preferences_click"],)"
                                                                 R"(["use_kavro_app_flag",)" +
                                                                     std::string(flags[i]) + "]"));
    bus.disconnect();
}

// The import folder: the Pictures fallback, no fallback for the path, a
// folder that cannot be stored, and one that is stored, announced, sent to
// the device service and reported.
TEST_F(SettingsPage, ImportFolderIsStoredAsItsEncodedLocation) {
    openPage();
    ASSERT_TRUE(events.ready(bus));

    // The Pictures fallback comes only from the URI getter. GetOffloadDirectory returns an empty
    // string at the same moment, so callers of the path can tell that no folder has been chosen.
    KavroFileURIRef fallback = settings.GetOffloadDirectoryURI();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->Path(), home.home() + "/Pictures/Kavro");
    EXPECT_EQ(settings.GetOffloadDirectory(), "");

    // No folder, and a location without an address: nothing is stored.
    EXPECT_EQ(settings.SetOffloadDirectory(nullptr), SettingsProxyQt::kSettingFailed);
    // This fails later than the null case. The log checked at the end shows it: null stops at "no
    // directory given", while an empty location is first logged as [] and then fails to encode.
    EXPECT_EQ(settings.SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI()), SettingsProxyQt::kSettingFailed);
    // Neither the two refused folders nor the fallback that was read above has been written to the
    // store.
    EXPECT_EQ(settingsFile(), "{}");

    kt::TempDir folders;
    // The blank, umlaut and quotes must survive the encoding, the JSON sent to the page and the
    // log line.
    const std::string imports = folders.file("Import ü \"x\"");
    ASSERT_TRUE(kavro::compat::MakeFolders(imports));
    EXPECT_EQ(settings.SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI(imports, nullptr)), 0);
    KavroFileURIRef stored = settings.GetOffloadDirectoryURI();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Path(), imports);
    EXPECT_EQ(settings.GetOffloadDirectory(), QString::fromStdString(imports));
    // The folder is kept as a data value holding the encoded location, not as a readable path, so
    // only the beginning of the entry is compared.
    EXPECT_NE(settingsFile().find(R"({"OffloadDirectoryURI":{"data":")"), std::string::npos) << settingsFile();

    // Empty stored data is no folder at all, without the fallback.
    settings.SetValueForKey(kSettings_OffloadDirURI, 0ul, "");
    EXPECT_FALSE(settings.GetOffloadDirectoryURI());
    EXPECT_EQ(settings.GetOffloadDirectory(), "");

    // Compact JSON escapes the quotes and leaves the umlaut as it is, so a path ending in "x" is
    // expected to end in \"x\" here.
    const QString path = QString::fromStdString(imports).replace("\"", "\\\"");
    // One update comes from the successful set, and one from each of the three rounds of reading:
    // empty before, the path after, and empty again once the data is cleared. The refused folders
    // and the direct write of empty data announce nothing.
    EXPECT_EQ(pageUpdates(),
              (std::vector<QString>{R"({"OffloadDirectoryURI":""})", R"({"OffloadDirectoryURI":")" + path + "\"}",
                                    R"({"OffloadDirectoryURI":")" + path + "\"}", R"({"OffloadDirectoryURI":""})"}));
    // The message names only the key that changed, not the folder, so a receiver has to look up
    // the value itself.
    EXPECT_EQ(received({"kavro/device/command/settingsUpdate"}, 1),
              (std::vector<std::string>{R"([["msgGUID","Device::PVOffloadSettingsChanged"],)"
                                        R"(["id","kavro/device/command/settingsUpdate"],["sender","settings"],)"
                                        R"(["SettingsKey","OffloadDirectoryURI"]])"}));
    // The event says that the folder was changed but does not carry the path.
    const auto got = events.take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event,
              preferenceEvent("import_folder_path", R"(["action_origin_id","settings_preferences_click"])"));
    EXPECT_TRUE(LogLines::inOrder({"  [ERROR]: SetOffloadDirectory: no directory given.",
                                   "   [INFO]: SetOffloadDirectory: directoryURI = []",
                                   "  [ERROR]: SetOffloadDirectory: EncodeURI FAILED.",
                                   "   [INFO]: SetOffloadDirectory: directoryURI = [" + imports + "]"}));
    bus.disconnect();
}

// Commands from the page and the native members reach the services; the
// services' answers reach the page as JSON signals, while the page keeps
// changing settings.
TEST_F(SettingsPage, ServicesAnswersReachThePageWhileItChangesSettings) {
    // Stored before the page opens because the update check sends this version along, as
    // currentversion in the first expected message. The settings can be written before the bus is
    // connected.
    settings.SetValueForKey(kSettings_AppVersion, "3.1.0");
    settings.SetValueForKey(kSettings_FeatureFlags, R"({"beta":true})");
    openPage();
    view.eval(
        "TKASettings.CheckForUpdatesNow(); TKASettings.UpdateFirmware('C1');"
        "TKASettings.CameraSettingsUpdate('C1', 'My cam', '/somewhere', true, false)");
    // Called after the page script has run, so the language message is the fourth to arrive. The
    // path '/somewhere' given to CameraSettingsUpdate does not appear in the message expected for
    // it.
    settings.SendCurrentUILanguage();
    EXPECT_EQ(view.eval("TKASettings.features_json"), R"({"beta":true})");
    EXPECT_EQ(received({"kavro/update/command/checkrequest", "kavro/device/command/firmwareUpdate",
                        "kavro/device/command/cameraSettingsUpdate", "kavro/system/status/language"},
                       4),
              (std::vector<std::string>{
                  R"([["msgGUID","UpdateService::PVMsgUpdateCheckNowRequest"],["sender","settings"],)"
                  R"(["currentversion","3.1.0"],["autoupdateflag",true]])",
                  R"([["msgGUID","Device::PVFirmwareUpdateMsg"],["id","kavro/device/command/firmwareUpdate"],)"
                  R"(["sender","settings"],["DeviceId","C1"]])",
                  R"([["msgGUID","Device::PVCameraSettingsUpdateMsg"],)"
                  R"(["id","kavro/device/command/cameraSettingsUpdate"],["sender","settings"],["DeviceId","C1"],)"
                  R"(["FriendlyName","My cam"],["AutoOffload",true],["AutoDelete",false]])",
                  R"([["msgGUID","System::PVMsgSystemLanguage"],["sender","settings"],["UILanguage","de_CH"]])"}));

    // The services answer from a thread of their own while the page sets.
    const int kProgress = 50;
    const int kSets = 60;  // each writes the settings file through
    // The thread must be joined before the function is left, since destroying a running
    // std::thread ends the program. For that reason no ASSERT, which would return early, stands
    // between here and the join.
    std::thread answers([&] {
        service.publish(
            "kavro/update/command/checkresponse",
            bustest::text(R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowResponse","serverversion":"3.2.0"})"));
        // Must be dropped without a signal and without stopping the fifty progress messages that
        // follow on the same topic.
        service.publish("kavro/device/event/firmwareUpdateProgress", bustest::text("not json"));
        for (int i = 1; i <= kProgress; ++i)
            service.publish("kavro/device/event/firmwareUpdateProgress",
                            bustest::text((R"({"msgGUID":"Device::PVFirmwareUpdateProgressMsg","DeviceId":"C1",)"
                                           R"("CameraTypeName":"K9","FriendlyName":"My \"cam\"",)"
                                           R"("FirmwareUpdateTransferPhase":1,"ProgressPercent":)" +
                                           std::to_string(i) + "}")
                                              .c_str()));
        // A progress message on the topic for finished updates. It must give neither a progress
        // nor a finish signal; the exact count below would show either.
        service.publish("kavro/device/event/firmwareUpdateFinished",
                        bustest::text(R"({"msgGUID":"Device::PVFirmwareUpdateProgressMsg","DeviceId":"C1"})"));
        service.publish("kavro/device/event/firmwareUpdateFinished",
                        bustest::text(R"({"msgGUID":"Device::PVFirmwareUpdateCompletedMsg","DeviceId":"C1",)"
                                      R"("FriendlyName":"My \"cam\"","ErrorCode":11064})"));
        // Has no signal among the expected answers, and the settings file compared at the end
        // shows no trace of it.
        service.publish("kavro/update/command/fetchsettingsresponse",
                        bustest::text(R"({"msgGUID":"TKA::PVMsgFetchRemoteSettingsResponse","RemoteSettings":"x"})"));
    });
    // The last round is i = 59, which is odd, so loop playback ends as false and the units as
    // metric. The file check at the end relies on this; an odd kSets would turn both round.
    for (int i = 0; i < kSets; ++i) {
        settings.SetLoopMediaPlayback(i % 2 == 0);
        settings.SetTelemetryUnits(i % 2 ? "metric" : "imperial");
    }
    answers.join();
    // Two setting updates per round, then the answers.
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return pagetest::recordedSignals(frame()).size() >= 2 * kSets + kProgress + 2; }, 20000));
    // Setting updates and answers mix differently from run to run, so the updates are filtered out
    // and only the order among the answers is checked.
    QJsonArray answered;
    for (const auto& r : pagetest::recordedSignals(frame())) {
        if (r.toObject().value("signal").toString() != "GlobalSettingUpdate")
            answered.append(r);
    }
    // 52 answers: one from the updater, fifty for progress and one for the finish. An exact count
    // also proves that the malformed, misplaced and remote settings messages reached no handler of
    // the page.
    ASSERT_EQ(answered.size(), kProgress + 2);
    EXPECT_EQ(answered.at(0).toObject(), jsonArray(R"([{"object": "TKASettings", "signal": "UpdaterAvailableNow",
        "args": [{"server_version": "3.2.0"}]}])")
                                             .at(0)
                                             .toObject());
    // Index 0 is the updater's answer, so index 50 holds the fiftieth progress message, with
    // percent 50. The page gets its own member names, such as device_id for DeviceId, and
    // CameraTypeName is not passed on.
    EXPECT_EQ(answered.at(kProgress).toObject(), jsonArray(R"([{"object": "TKASettings",
        "signal": "FirmwareUpdateProgress", "args": [{"device_id": "C1", "friendly_name": "My \"cam\"",
        "transfer_phase": 1, "firmware_update_progress_percent": 50}]}])")
                                                     .at(0)
                                                     .toObject());
    EXPECT_EQ(answered.at(kProgress + 1).toObject(), jsonArray(R"([{"object": "TKASettings",
        "signal": "FirmwareUpdateFinish", "args": [{"device_id": "C1", "friendly_name": "My \"cam\"",
        "error_code": 11064}]}])")
                                                         .at(0)
                                                         .toObject());
    // The feature flags are stored as a string, so their quotes are escaped inside the file, and
    // the page gets the same string back from features_json.
    EXPECT_EQ(settingsFile(), R"({"AppVersion":"3.1.0","FeatureFlags":"{\"beta\":true}",)"
                              R"("LoopMediaPlayback":false,"TelemetryUnits":"metric"})");
    EXPECT_TRUE(LogLines::inOrder({R"(   [INFO]: [esp] SettingsProxyQt::get_features_json({"beta":true}))"}));
    bus.disconnect();
}

// The generic accessors: only the bool writers announce, the bool default
// announces its own value even when the stored one stays.
TEST_F(SettingsPage, GenericAccessorsWriteThroughTheStore) {
    openPage();
    settings.SetValueForKey(kSetting_Show_Create_Account_Email_Notification, true);
    // The key already holds true, so the default does not replace it, yet the page is told false.
    // A listener that needs the value in force has to read it back.
    settings.SetDefaultValueForKey(kSetting_Show_Create_Account_Email_Notification, false);
    // Nothing is stored under this key, so here the default is both written and announced.
    settings.SetDefaultValueForKey("Fresh", false);
    settings.SetValueForKey("Count", 7);
    // The int, string and data defaults behave alike: an existing value stays, so Count remains 7,
    // Name "a" and Bytes the two bytes set before.
    settings.SetDefaultValueForKey("Count", 9);
    // 1.5 has an exact binary form, so it can be compared with == after its way through the store
    // and is written without rounding digits.
    settings.SetDefaultValueForKey("Zoom", 1.5f);
    settings.SetValueForKey("Name", std::string("a"));
    settings.SetDefaultValueForKey("Name", std::string("b"));
    // The length is passed beside the pointer, so the value may hold bytes that are not text. The
    // file keeps them as hexadecimal digits, 01 and ff giving "01ff".
    settings.SetValueForKey("Bytes", 2ul, "\x01\xff");
    settings.SetDefaultValueForKey("Bytes", 1ul, "z");
    EXPECT_TRUE(settings.ValueForKeyBool(kSetting_Show_Create_Account_Email_Notification));
    EXPECT_EQ(settings.ValueForKeyInt("Count"), 7);
    EXPECT_EQ(settings.ValueForKeyFloat("Zoom"), 1.5f);
    EXPECT_EQ(settings.ValueForKeyString("Name"), "a");
    unsigned long length = 0;
    const unsigned char* bytes = settings.ValueForKeyData("Bytes", &length);
    // Stops the test unless two bytes came back, because the next line reads exactly two from the
    // pointer.
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 2), "\x01\xff");
    EXPECT_FALSE(settings.ValueExistsForKey("Never"));
    // Keys are sorted again, and "Never" is missing: asking whether a key exists does not create
    // it.
    EXPECT_EQ(settingsFile(), R"({"Bytes":{"data":"01ff"},"Count":7,"Fresh":false,"Name":"a",)"
                              R"("ShowCreateAccountEmailNotification":true,"Zoom":1.5})");
    // Ten writes give three updates, one for each of the three bool calls at the top, in the order
    // they were made.
    EXPECT_EQ(pageUpdates(),
              (std::vector<QString>{R"({"ShowCreateAccountEmailNotification":true})",
                                    R"({"ShowCreateAccountEmailNotification":false})", R"({"Fresh":false})"}));
    bus.disconnect();
}

}  // namespace
