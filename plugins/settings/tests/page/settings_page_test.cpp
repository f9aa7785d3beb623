// The settings page in the real plug-in under the host program's window
// (its application object and settings facade), in the real web kit
// (offscreen), on a real broker with the media-folder stand-in. Watch
// folders are real temporary folders; the settings facade writes the
// suite's JSON file, which the tests read back with Python's json.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <filesystem>
#include <memory>

#include "ApplicationObject.h"
#include "HostWindow.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/settings/SettingsPlugin.h"
#include "kavro/testing/Support.h"

namespace {

namespace fs = std::filesystem;
namespace kt = kavro::testing;
using kavro::host::ApplicationObject;
using kavro::host::HostWindow;

class SettingsPage : public ::testing::Test {
protected:
    SettingsPage() : hostBus("kavrohost", "127.0.0.1", broker.port()) {}
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        folderService = std::make_unique<kavro::services::testing::ServiceProcess>(MEDIAFOLDER_SERVICE, broker.port(),
                                                                                   std::vector<std::string>{});
        ASSERT_TRUE(folderService->started());
        host = std::make_unique<HostWindow>(&hostBus);
        view = new SettingsPlugin(host.get(), nullptr);
        console = pagetest::recordConsole(view);
        view->resize(1000, 900);
        host->addPlugin(view, QStringLiteral("settings"));
        app()->setChooser([this](const QString&, bool) { return chosen; });
        // The host hands a folder the user picked to the plug-in, which
        // watches and indexes it.
        QObject::connect(app(), &ApplicationObject::SetWatchFolder, view, [this](const QString& folder) {
            view->setWatchFolder(KavroFileURIObj::CreateKavroFileURI(folder.toStdString(), nullptr), true);
        });
        char name[] = "kavro-host";
        char* argv[] = {name, nullptr};
        host->start(1, argv, broker.port());
        ASSERT_TRUE(pagetest::waitForScript(frame(),
                                            QStringLiteral("document.body.getAttribute('data-started') === "
                                                           "'true'"),
                                            20000))
            << consoleText();
        pagetest::recordTopics(frame());
        show();
    }
    void TearDown() override {
        if (host)
            host->stop();
        host.reset();
        if (folderService) {
            kt::run(
                kt::busTool("mosquitto_pub", broker.port(), {"-t", "kavro/mediafolder/command/quit", "-m", "quit"}));
            folderService->waitForExit();
        }
    }

    ApplicationObject* app() { return qobject_cast<ApplicationObject*>(host->getApplicationObject()); }
    QWebFrame* frame() { return view->page()->mainFrame(); }
    QString eval(const QString& script) { return frame()->evaluateJavaScript(script).toString(); }
    bool waitFor(const QString& condition, int timeoutMs = 15000) {
        return pagetest::waitForScript(frame(), condition, timeoutMs);
    }
    bool click(const QString& selector) {
        return eval(QStringLiteral("(function(){var e=$('%1'); if(!e.length) return 'no'; e.first().click(); return "
                                   "'yes';})()")
                        .arg(selector)) == QStringLiteral("yes");
    }
    bool checked(const QString& selector) { return eval("String($('" + selector + "').prop('checked'))") == "true"; }
    QString text(const QString& selector) { return eval("$('" + selector + "').first().text()").trimmed(); }
    std::string consoleText() { return console ? console->messages.join('\n').toStdString() : std::string(); }
    // Shows the plug-in and waits until the settings record has arrived.
    void show() {
        const size_t before = pagetest::topicData(frame(), QStringLiteral("modelPublishSettings")).size();
        view->showPlugin(QStringLiteral("{}"));
        ASSERT_TRUE(pagetest::waitFor([&] {
            return pagetest::topicData(frame(), QStringLiteral("modelPublishSettings")).size() > before;
        })) << consoleText();
    }
    // The suite's stored values, read with Python's json.
    std::string stored(const std::string& key) {
        const std::string file = home.home() + "/.config/KavroApp/com.kavro.desktop-suite.json";
        const auto r = kt::run(
            {"python3", "-c", "import json,sys\nd=json.load(open(sys.argv[1]))\nprint(json.dumps(d.get(sys.argv[2])))",
             file, key});
        return r.exitCode == 0 ? r.out.substr(0, r.out.size() - 1) : "error: " + r.err;
    }
    // The rows of the folder table, as their first cell's path.
    QStringList rows() {
        return eval(QStringLiteral("$('.settings-folders tr[data-path]').map(function(){return "
                                   "$(this).find('.settings-folder-path').text();}).get().join('\\n')"))
            .split('\n', Qt::SkipEmptyParts);
    }
    // Waits until no folder list has arrived for a second.
    void waitForQuietFolderList() {
        size_t seen = 0;
        QElapsedTimer quiet;
        quiet.start();
        pagetest::waitFor(
            [&] {
                const size_t now = pagetest::topicData(frame(), QStringLiteral("modelPublishWatchFolderData")).size();
                if (now != seen) {
                    seen = now;
                    quiet.restart();
                }
                return quiet.elapsed() > 1000;
            },
            10000);
    }
    QString rowSelector(const std::string& path) {
        return QStringLiteral(".settings-folders tr[data-path=\"%1\"]").arg(QString::fromStdString(path));
    }

    bool application = (pagetest::ensureApplication(), true);
    kt::TempHome home;
    kt::TempDir folders;
    kt::MosquittoBroker broker;
    PVMsgBus hostBus;
    std::unique_ptr<kavro::services::testing::ServiceProcess> folderService;
    std::unique_ptr<HostWindow> host;
    SettingsPlugin* view = nullptr;  // its widget is owned by the host window
    pagetest::ConsolePage* console = nullptr;
    QString chosen;
};

// With nothing stored the page shows the facade's defaults; every switch
// and the units write the suite's file; the page shows them again at the
// next show.
TEST_F(SettingsPage, ReadsAndWritesEverySetting) {
    EXPECT_EQ(text(QStringLiteral(".settings-offload-dir")),
              QStringLiteral("Please select a camera offload directory"));
    EXPECT_TRUE(checked(QStringLiteral("#userSettingAutoLaunchTKA")));
    EXPECT_TRUE(checked(QStringLiteral("#userSettingAutoDownUpdates")));
    EXPECT_FALSE(checked(QStringLiteral("#userSettingAutoPlay")));
    EXPECT_FALSE(checked(QStringLiteral("#userSettingSyncTime")));
    EXPECT_TRUE(checked(QStringLiteral("input[name=telemetry_units][value=imperial]")));
    EXPECT_TRUE(
        waitFor(QStringLiteral("$('.KavroUISettingsGeneral').is(':visible') && "
                               "$('.KavroUISettingsSidebarGeneral').hasClass('is-active')")));

    struct Case {
        QString selector;
        std::string key;
        std::string value;
    };
    const std::vector<Case> cases{
        {QStringLiteral("#userSettingAutoLaunchTKA"), "AutoLaunchTKA", "false"},
        {QStringLiteral("#userSettingAutoDownUpdates"), "AutoDownloadUpdates", "false"},
        {QStringLiteral("#userSettingAutoPlay"), "AutoPlayVideos", "true"},
        {QStringLiteral("#userSettingSyncTime"), "AutoSyncCameraDateTime", "true"},
        {QStringLiteral("input[name=telemetry_units][value=metric]"), "TelemetryUnits", "\"metric\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(click(c.selector));
        EXPECT_TRUE(pagetest::waitFor([&] { return stored(c.key) == c.value; })) << stored(c.key);
    }
    // The cloud panel and its two switches.
    ASSERT_TRUE(click(QStringLiteral(".KavroUISettingsSidebarCloud")));
    ASSERT_TRUE(
        waitFor(QStringLiteral("$('.KavroUISettingsCloud').is(':visible') && "
                               "!$('.KavroUISettingsGeneral').is(':visible') && "
                               "$('.KavroUISettingsSidebarCloud').hasClass('is-active')")));
    ASSERT_TRUE(click(QStringLiteral("#userSettingAutoUploadMedia")));
    ASSERT_TRUE(click(QStringLiteral("#userSettingAllowUploadOnBattery")));
    EXPECT_TRUE(pagetest::waitFor([&] { return stored("AutoUploadToCloud") == "true"; }));
    EXPECT_TRUE(pagetest::waitFor([&] { return stored("UploadToCloudOnBattery") == "true"; }));

    // The next show starts on the general panel with the stored values.
    show();
    ASSERT_TRUE(waitFor(QStringLiteral("$('.KavroUISettingsGeneral').is(':visible')")));
    EXPECT_FALSE(checked(QStringLiteral("#userSettingAutoLaunchTKA")));
    EXPECT_TRUE(checked(QStringLiteral("#userSettingAutoPlay")));
    EXPECT_TRUE(checked(QStringLiteral("input[name=telemetry_units][value=metric]")));
    EXPECT_TRUE(checked(QStringLiteral("#userSettingAutoUploadMedia")));
}

// Folders added through ADD NEW scan until the service reports them
// indexed; a folder gone from disk is shown not connected and cannot be
// scanned; the import folder has no delete icon; confirming the removal
// takes the selected folder out; paths with markup show as text.
TEST_F(SettingsPage, WatchFoldersAreAddedScannedShownMissingAndRemoved) {
    ASSERT_TRUE(waitFor(QStringLiteral("$('.settings-no-folders').length === 1")));
    EXPECT_EQ(text(QStringLiteral(".settings-no-folders")), QStringLiteral("No media folders added."));

    const std::string imports = folders.file("imports");
    const std::string marked = folders.file("<b>bold</b> & more");
    const std::string gone = folders.file("gone");
    for (const std::string& f : {imports, marked, gone})
        fs::create_directories(f);
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", marked + "/still.jpg"}));
    // The import folder, chosen with the folder button.
    chosen = QString::fromStdString(imports);
    ASSERT_TRUE(click(QStringLiteral(".settings-offload-button")));
    ASSERT_TRUE(waitFor(QStringLiteral("$('.settings-offload-dir').text() === '%1'").arg(chosen)));
    for (const std::string& f : {imports, marked, gone}) {
        chosen = QString::fromStdString(f);
        ASSERT_TRUE(click(QStringLiteral(".settings-add-folder")));
    }
    ASSERT_TRUE(pagetest::waitFor([&] { return rows().size() == 3; }, 15000)) << consoleText();
    // Each shows SCANNING... until its indexing finishes, then SCAN.
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return pagetest::topicData(frame(), QStringLiteral("modelFinishIndexWatchFolder")).size() >= 3; },
        20000));
    ASSERT_TRUE(waitFor(QStringLiteral("$('.settings-scan').length === 3")));
    EXPECT_TRUE(eval(QStringLiteral("$('%1 .settings-folder-path').html()").arg(rowSelector(marked)))
                    .endsWith(QStringLiteral("/&lt;b&gt;bold&lt;/b&gt; &amp; more")));
    EXPECT_EQ(text(rowSelector(marked) + QStringLiteral(" .settings-folder-path")), QString::fromStdString(marked));
    EXPECT_EQ(eval(QStringLiteral("String($('%1 .settings-delete').length)").arg(rowSelector(imports))),
              QStringLiteral("0"));
    EXPECT_EQ(eval(QStringLiteral("String($('%1 .settings-delete').length)").arg(rowSelector(gone))),
              QStringLiteral("1"));

    // A scan of a present folder runs again (once the lists that followed
    // the indexing have arrived).
    waitForQuietFolderList();
    const size_t finished = pagetest::topicData(frame(), QStringLiteral("modelFinishIndexWatchFolder")).size();
    ASSERT_TRUE(click(rowSelector(marked) + QStringLiteral(" .settings-scan")));
    EXPECT_EQ(text(rowSelector(marked) + QStringLiteral(" .settings-scan-cell")), QStringLiteral("SCANNING..."));
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return pagetest::topicData(frame(), QStringLiteral("modelFinishIndexWatchFolder")).size() > finished; },
        15000));
    ASSERT_TRUE(waitFor(QStringLiteral("$('%1 .settings-scan').length === 1").arg(rowSelector(marked))));

    // One folder leaves the disk: the next list shows it not connected.
    fs::remove_all(gone);
    show();
    ASSERT_TRUE(waitFor(QStringLiteral("$('%1 .settings-not-connected').length === 1").arg(rowSelector(gone)), 15000))
        << consoleText();
    EXPECT_EQ(text(rowSelector(gone) + QStringLiteral(" .settings-not-connected")), QStringLiteral("Not Connected"));
    EXPECT_TRUE(waitFor(QStringLiteral("$('%1').hasClass('settings-red')").arg(rowSelector(gone))));
    const size_t scans = pagetest::topicData(frame(), QStringLiteral("userClickRefreshWatchFolder")).size();
    ASSERT_TRUE(click(rowSelector(gone) + QStringLiteral(" .settings-scan")));
    EXPECT_EQ(pagetest::topicData(frame(), QStringLiteral("userClickRefreshWatchFolder")).size(), scans);
    EXPECT_EQ(text(rowSelector(gone) + QStringLiteral(" .settings-scan-cell")), QStringLiteral("SCAN"));

    // Remove it through the modal.
    ASSERT_TRUE(click(rowSelector(gone) + QStringLiteral(" .settings-delete")));
    ASSERT_TRUE(waitFor(QStringLiteral("$('.KavroUISettingsRemoveFolderModal').is(':visible')")));
    EXPECT_EQ(text(QStringLiteral(".KavroUISettingsRemoveFolderModal h2")), QStringLiteral("Are You Sure?"));
    ASSERT_TRUE(click(QStringLiteral(".remove-folder-confirm")));
    ASSERT_TRUE(pagetest::waitFor([&] { return rows().size() == 2; }, 15000)) << rows().join(',').toStdString();
    EXPECT_FALSE(rows().contains(QString::fromStdString(gone)));
    EXPECT_TRUE(waitFor(QStringLiteral("!$('.KavroUISettingsRemoveFolderModal').is(':visible')")));
}

// A Facebook sign-in shows its revoke block; revoking hides it at once and
// clears the credentials, so that the next show no longer offers it.
TEST_F(SettingsPage, RevokingFacebookHidesItsBlockAndClearsTheCredentials) {
    EXPECT_FALSE(eval(QStringLiteral("String($('.settings-revoke-facebook').is(':visible'))")) == "true");
    eval(QStringLiteral("KavroShareService.SetCredentials('facebook', 'access-token', 'refresh-token')"));
    show();
    ASSERT_TRUE(
        waitFor(QStringLiteral("$('.settings-revoke-facebook').is(':visible') && "
                               "!$('.settings-revoke-youtube').is(':visible')")));
    ASSERT_TRUE(click(QStringLiteral(".settings-revoke-facebook .settings-revoke-button")));
    EXPECT_EQ(eval(QStringLiteral("String($('.settings-revoke-facebook').is(':visible'))")), QStringLiteral("false"));
    const auto logout = pagetest::topicData(frame(), QStringLiteral("userShareLogout"));
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].toObject()[QStringLiteral("share")].toString(), QStringLiteral("facebook"));
    EXPECT_EQ(eval(QStringLiteral("String(KavroShareService.HasAccessToken('facebook'))")), QStringLiteral("false"));
    show();
    EXPECT_EQ(eval(QStringLiteral("String($('.settings-revoke-facebook').is(':visible'))")), QStringLiteral("false"));
}

}  // namespace
