// The settings plug-in: its file loaded as the host loads it (with its log
// set up under a temporary home), its page in the real web kit with the
// host's page framework, and its watch folders reaching a real broker.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <filesystem>

#include "PluginTestSupport.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/settings/SettingsPlugin.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsPluginFile, ItsEntryGivesThePluginWithItsNameOptionAnswersAndLog) {
    pagetest::ensureApplication();
    kavro::testing::TempHome home;
    ASSERT_TRUE(kavro::testing::writeFile(home.home() + "/Pictures/com.kavro.logging.json", "{}"));
    pagetest::TestHost host;
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getPluginName(), "KavroSettingsPlugin");
    plugintest::expectOptionScanAndAnswers(*plugin, host, QStringLiteral("qrc-settings"), "-qrc-settings");
    QString schema;
    plugin->getConfigurationJSONSchema(schema);
    EXPECT_EQ(schema, QStringLiteral("{}"));
    // Today's log file of the component holds the start banner.
    std::string logged;
    const fs::path folder = fs::path(home.home()) / ".local/state/KavroApp/KavroDesktopApp-Settings";
    for (const auto& entry : fs::directory_iterator(folder))
        logged += kavro::testing::readFile(entry.path().string());
    EXPECT_NE(logged.find("   [INFO]: \n\n*** START SETTINGS PLUGIN ***\n\n"), std::string::npos) << logged;
    delete plugin->getWidget();
}

TEST(SettingsPlugin, ThePageSeesItsObjectsAndTheBusConnectsOnce) {
    pagetest::ensureApplication();
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    pagetest::TestHost host;
    SettingsPlugin plugin(&host, nullptr);
    EXPECT_FALSE(plugin.servicesMade());
    plugintest::expectPageStarts(
        plugin, host,
        {"KavroSettingsPlugin", "KavroAlertService", "KavroMediaService", "KavroMediaFolderService",
         "KavroDeviceService", "KavroIdentityService", "KavroShareService", "qkavroapp", "TKASettings"});
    EXPECT_TRUE(plugin.servicesMade());
    plugintest::expectBusConnectsOnce(plugin, *plugin.bus(), broker.port(), "settings");
}

// A watch folder is added, and indexed by its path only when asked.
TEST(SettingsPlugin, WatchFoldersAreAddedAndIndexedOnlyWhenAsked) {
    pagetest::ensureApplication();
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(observer.subscribe("kavro/mediafolder/#"));
    kavro::testing::TempDir folders;
    pagetest::TestHost host;
    SettingsPlugin plugin(&host, nullptr);
    plugintest::expectPageStarts(plugin, host, {});
    plugin.busPort = broker.port();
    plugin.uiReady();
    ASSERT_TRUE(bustest::waitUntil([&] { return plugin.bus()->connected(); }));

    // The media-folder requests, in order, as "<class> <folder path>" (the
    // folder travels as a bookmark in Base64).
    auto requests = [&] {
        std::vector<std::string> out;
        for (const auto& r : observer.matching("kavro/mediafolder/#")) {
            const QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(r.payload).chopped(1)).object();
            const QJsonObject uri = (m.contains("folder") ? m["folder"] : m["watchURI"]).toObject();
            const QByteArray bookmark = QByteArray::fromBase64(uri["FileURI"].toString().toUtf8());
            const QJsonObject body = QJsonDocument::fromJson(bookmark.mid(bookmark.indexOf('\n') + 1)).object();
            out.push_back(m["msgGUID"].toString().toStdString() + " " + body["path"].toString().toStdString());
        }
        return out;
    };
    const std::string quiet = folders.file("quiet");
    const std::string indexed = folders.file("indexed");
    fs::create_directories(quiet);
    fs::create_directories(indexed);
    plugin.setWatchFolder(KavroFileURIObj::CreateKavroFileURI(quiet, nullptr), false);
    plugin.setWatchFolder(KavroFileURIObj::CreateKavroFileURI(indexed, nullptr), true);
    ASSERT_TRUE(bustest::waitUntil([&] { return requests().size() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(requests(), (std::vector<std::string>{"MediaFolderService::PVAddWatchFolderMsg " + quiet,
                                                    "MediaFolderService::PVAddWatchFolderMsg " + indexed,
                                                    "MediaFolderService::PVIndexFolderMsg " + indexed}));
    plugin.cleanup();
}

}  // namespace
