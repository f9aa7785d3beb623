// The media-library plug-in file loaded by the host's own window (offscreen)
// on a private broker, with the tests' page given by "-qrc-media": options
// through the root the host records, the page objects the page finds, the
// watch-folder requests and the one-time account notice read from the bus
// by a plain MQTT client (parsed by Python's json), the notice setting read
// from the suite file by Python, keys sent with QTest, and shutdown and
// destruction while service replies keep arriving.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>

#include "PluginHostSupport.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"

namespace {

namespace kt = kavro::testing;
using bustest::MqttObserver;
using bustest::Received;
using pluginhost::Host;
using pluginhost::PythonJson;

const char* const kNoticeKey = "ShowCreateAccountEmailNotification";
const char* const kAlertTopic = "kavro/alert/command/alertrequest";

std::vector<std::string> Args(std::vector<std::string> extra = {}) {
    if (extra.empty()) {
        extra = {"-qrc-media", HALVANE_TEST_PAGES};
    }
    return extra;
}

SettingsProxyQt* Settings(Host& host) {
    return static_cast<SettingsProxyQt*>(host.window().getSettingsObject());
}

// The notice setting as Python's json reads it from the suite file.
std::string StoredNotice() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = std::string(config ? config : "") + "/KavroApp/com.kavro.desktop-suite.json";
    const kt::ProcessResult r =
        kt::run({"python3", "-c", "import json,sys;print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))",
                 file, kNoticeKey});
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "unreadable";
}

// The folder a media-folder request names: Python's json reads the request,
// the first "FileURI" in it is Base64 of the bookmark, whose second line is
// JSON with the path.
std::string RequestedFolder(const std::string& request) {
    const kt::ProcessResult r = kt::run({"python3", "-c",
                                         "import json,sys,base64\n"
                                         "def find(v):\n"
                                         "    if isinstance(v, dict):\n"
                                         "        if 'FileURI' in v: return v['FileURI']\n"
                                         "        for x in v.values():\n"
                                         "            f = find(x)\n"
                                         "            if f: return f\n"
                                         "    return None\n"
                                         "b = base64.b64decode(find(json.loads(sys.argv[1]))).decode()\n"
                                         "print(json.loads(b.split('\\n', 1)[1])['path'])\n",
                                         request});
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "unreadable: " + r.err;
}

std::string Text(const Received& r) {
    return r.payload.substr(0, r.payload.find('\0'));
}

TEST(HalvanePlugin, OptionsThroughTheRecordedRoot) {
    const std::string other = std::filesystem::temp_directory_path().string();
    struct Case {
        std::vector<std::string> args;
        QString root;
    } cases[] = {
        {{"-qrc-media", HALVANE_TEST_PAGES, "-qrc-media", other}, QStringLiteral(HALVANE_TEST_PAGES)},
        {{"--demo", "-qrc-media", HALVANE_TEST_PAGES}, QStringLiteral(HALVANE_TEST_PAGES)},
        {{"-qrc-media"}, QStringLiteral("qrc:")},
        {{"--size", "800x600"}, QStringLiteral("qrc:")},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        Host host(HALVANE_PLUGIN_DIR, c.args);
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(host.start());
        EXPECT_EQ(host.root(QStringLiteral("qrc-media")), c.root);
        const bool testPage = c.root == QLatin1String(HALVANE_TEST_PAGES);
        EXPECT_EQ(host.eval(QStringLiteral("typeof shown")).toString() == "object", testPage);
    }
}

// The log goes to today's file of the state folder; the banner (an
// information line) is there only while the logging marker is in the
// Pictures folder.
TEST(HalvanePlugin, LogFileAndTheLoggingMarker) {
    for (bool marker : {true, false}) {
        SCOPED_TRACE(marker ? "with the marker" : "without the marker");
        Host host(HALVANE_PLUGIN_DIR, Args(), [&](const std::string& home) {
            if (marker) {
                kt::writeFile(home + "/Pictures/com.kavro.logging.json", "{}");
            }
        });
        ASSERT_TRUE(host.ready());
        const std::string folder = host.home() + "/.local/state/KavroApp/KavroDesktopApp-Halvane";
        std::vector<std::string> logs;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            logs.push_back(entry.path().string());
        }
        ASSERT_EQ(logs.size(), 1u);
        const std::string today = kt::run({"date", "+%Y%m%d"}).out.substr(0, 8);
        EXPECT_EQ(std::filesystem::path(logs[0]).filename().string(), today + ".log");
        EXPECT_EQ(kt::readFile(logs[0]).find("*** START MEDIA LIBRARY ***") != std::string::npos, marker);
    }
}

// The page bundle built into the file is registered once the host loaded it.
TEST(HalvanePlugin, BuiltInBundleRegisteredWhenLoaded) {
#ifndef KAVRO_HALVANE_BUNDLE
    GTEST_SKIP() << "the page bundle is not part of this build";
#else
    Host host(HALVANE_PLUGIN_DIR, {});
    ASSERT_TRUE(host.ready());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/kavro/css/halvane.css")));
#endif
}

TEST(HalvanePlugin, ShowsTheTestPageWithItsObjects) {
    Host host(HALVANE_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    EXPECT_STREQ(host.plugin()->getPluginName(), "KavroHalvanePlugin");
    EXPECT_EQ(host.json("windowObjects()"), host.json("names"));
    EXPECT_EQ(host.json("shown"), R"(["{}"])");
    host.plugin()->showPlugin(QStringLiteral("{\"device_id\":\"x\"}"));
    host.plugin()->hidePlugin();
    EXPECT_EQ(host.json("shown"), R"(["{}","{\"device_id\":\"x\"}"])");
    EXPECT_EQ(host.eval(QStringLiteral("hidden")).toInt(), 1);

    QString schema = QStringLiteral("x"), preferences = QStringLiteral("x");
    host.plugin()->getConfigurationJSONSchema(schema);
    host.plugin()->getPreferences(preferences);
    EXPECT_EQ(schema, QStringLiteral("{}"));
    EXPECT_EQ(preferences, QStringLiteral("{}"));
    EXPECT_EQ(host.plugin()->setPreferences(QStringLiteral("{\"a\":1}")), 0);

    host.plugin()->startShutdown();
    EXPECT_EQ(host.eval(QStringLiteral("shutdowns")).toInt(), 1);
}

// The offload folder becomes a watch folder once, when the bus connects;
// a second uiReady connects nothing new. The host's choice of a folder adds
// it and, when asked, indexes it.
TEST(HalvanePlugin, OffloadAndChosenFoldersBecomeWatchFolders) {
    Host host(HALVANE_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    kt::TempDir folders;
    const std::string offload = folders.path() + "/offload";
    const std::string chosen = folders.path() + "/chosen";
    std::filesystem::create_directories(offload);
    std::filesystem::create_directories(chosen);
    ASSERT_EQ(Settings(host)->SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI(offload, nullptr)), 0);
    MqttObserver bus(host.port());
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.subscribe("kavro/mediafolder/command/#"));
    ASSERT_TRUE(bus.subscribe("kavro/halvane/status/presence"));
    ASSERT_TRUE(host.start());

    auto adds = bus.waitFor("kavro/mediafolder/command/addWatch", 1);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(RequestedFolder(Text(adds[0])), offload);
    host.plugin()->uiReady();
    adds = bus.waitFor("kavro/mediafolder/command/addWatch", 2);
    EXPECT_EQ(adds.size(), 2u) << "the offload folder again";
    pluginhost::Spin(300);
    EXPECT_EQ(bus.matching("kavro/halvane/status/presence").size(), 1u) << "connected once";
    EXPECT_TRUE(bus.matching("kavro/mediafolder/command/indexFolder").empty());

    host.plugin()->setWatchFolder(KavroFileURIObj::CreateKavroFileURI(chosen, nullptr), false);
    host.plugin()->setWatchFolder(KavroFileURIObj::CreateKavroFileURI(chosen, nullptr), true);
    adds = bus.waitFor("kavro/mediafolder/command/addWatch", 4);
    ASSERT_EQ(adds.size(), 4u);
    EXPECT_EQ(RequestedFolder(Text(adds[2])), chosen);
    EXPECT_EQ(RequestedFolder(Text(adds[3])), chosen);
    const auto index = bus.waitFor("kavro/mediafolder/command/indexFolder", 1);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(RequestedFolder(Text(index[0])), chosen);
}

// The notice goes out once, read from the real broker; a show whose request
// could not go out (the bus not yet connected) leaves the setting for the
// next show.
TEST(HalvanePlugin, AccountNoticeOnceAndOnlyWhenSent) {
    Host host(HALVANE_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    Settings(host)->SetValueForKey(kNoticeKey, true);
    EXPECT_EQ(StoredNotice(), "true");
    MqttObserver bus(host.port());
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.subscribe(kAlertTopic));

    host.plugin()->showPlugin(QStringLiteral("{}"));  // before uiReady: no connection
    pluginhost::Spin(300);
    EXPECT_TRUE(bus.matching(kAlertTopic).empty());
    EXPECT_EQ(StoredNotice(), "true");

    ASSERT_TRUE(host.start());  // uiReady, then the first page shown
    const auto requests = bus.waitFor(kAlertTopic, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].qos, 0);
    EXPECT_FALSE(requests[0].retain);
    const std::string parsed = PythonJson(Text(requests[0]));
    EXPECT_NE(parsed.find(R"("msgGUID":"AlertService::PVMsgAlertNewRequest")"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find(R"("I124")"), std::string::npos) << parsed;
    EXPECT_EQ(StoredNotice(), "false");

    host.plugin()->showPlugin(QStringLiteral("{}"));
    pluginhost::Spin(500);
    EXPECT_EQ(bus.matching(kAlertTopic).size(), 1u);
}

TEST(HalvanePlugin, ControlAGoesToTheHostMenuPlainAToThePage) {
    Host host(HALVANE_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    QTest::keyClick(host.view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(host.view(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(host.window().triggeredMenuItems(),
              QStringList({QStringLiteral("selectAllMenuItem"), QStringLiteral("selectAllMenuItem")}));
    pluginhost::Spin(100);
    EXPECT_EQ(host.json("keys"), "[]");
    QTest::keyClick(host.view(), Qt::Key_A);
    EXPECT_TRUE(pluginhost::WaitFor([&] { return host.json("keys") == "[65]"; }, 3000)) << host.json("keys");
    EXPECT_EQ(host.window().triggeredMenuItems().size(), 2);
}

// The page objects and proxies go while replies keep arriving: through the
// host's shutdown, and destroyed by the host without cleanup.
TEST(HalvanePlugin, EndsWhileRepliesArrive) {
    pluginhost::EndWhileRepliesArrive(
        HALVANE_PLUGIN_DIR, Args(),
        {{"kavro/media/command/mediainfo", R"({"msgGUID":"MediaService::MediaSet","Media":[]})"},
         {"kavro/media/command/mediainfo", R"({"msgGUID":"MediaService::MediaRemoved","Media":{"Kumi":"k1"}})"},
         {"kavro/mediafolder/status/watchList", R"({"watch_folder_list":[]})"},
         {"kavro/system/status/internet", R"({"InternetConnected":true})"}});
}

}  // namespace
