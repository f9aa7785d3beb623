// The HLS player plug-in, loaded from its file as the host loads it, with
// its page in the real web engine (offscreen) reaching the plug-in over the
// web channel with Qt's own channel script, on a real broker with the media
// stand-in service.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWebEngineWidgets/QWebEngineView>

#include <sys/resource.h>
#include <unistd.h>

#include <map>

#include "BusTestSupport.h"
#include "EngineTestSupport.h"
#include "PluginTestSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"

namespace {

using namespace PVMessageBus;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif

QWebEnginePage* pageOf(KavroPlugin& plugin) {
    return qobject_cast<QWebEngineView*>(plugin.getWidget())->page();
}

// Registers the roots, loads the page (the framework from the tree, the
// bundle built in) and waits until the framework has found the plug-in over
// the page's channel.
void startPage(KavroPlugin& plugin, pagetest::TestHost& host) {
    std::map<QString, QString> roots = plugintest::pageRoots(plugin, host);
    plugin.loadUi(roots);
    ASSERT_TRUE(enginetest::waitForScript(
        pageOf(plugin),
        QStringLiteral("typeof window.KavroLarkviewPlugin === 'object' && !!KavroLarkviewPlugin.UpdateMediaURL")))
        << enginetest::run(pageOf(plugin), QStringLiteral("document.documentElement.outerHTML"))
               .toString()
               .toStdString();
}

TEST(LarkviewPluginFile, ItsEntryGivesThePluginWhoseCleanupDeletesIt) {
    enginetest::ensureApplication();
    pagetest::TestHost host;
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getPluginName(), "KavroLarkviewPlugin");
    plugintest::expectOptionScanAndAnswers(*plugin, host, QStringLiteral("qrc-larkview"), "-qrc-larkview");
    QString schema;
    plugin->getConfigurationJSONSchema(schema);
    EXPECT_EQ(schema, QStringLiteral("{}"));
    QPointer<QWidget> widget = plugin->getWidget();
    plugin->cleanup();
    EXPECT_TRUE(widget.isNull()) << "cleanup deleted the plug-in";
}

// No descriptor is left for the server's socket: the entry gives no plug-in
// (and says why) instead of ending the host.
TEST(LarkviewPluginFile, WithoutAListeningServerTheEntryGivesNoPlugin) {
    if (kUnderSanitizers) {
        // The sanitizers' own memory checks open descriptors too: without
        // any left, they take valid objects for bad ones.
        GTEST_SKIP() << "needs descriptors the sanitizers would miss";
    }
    enginetest::ensureApplication();
    pagetest::TestHost host;
    // The engine's own start-up first, so that only the server is short of descriptors.
    KavroPlugin* warm = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(warm, nullptr);
    enginetest::WarningLog log;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // New descriptors take the lowest free number: one below it is refused.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Failed to open web socket server.")))
        << log.lines().join('\n').toStdString();
    warm->cleanup();
}

class LarkviewMedia : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(observer.subscribe("kavro/media/command/#"));
        ASSERT_TRUE(observer.subscribe("kavro/larkview/status/presence"));
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", media.file("cloud.jpg")}));
        service = std::make_unique<kavro::services::testing::ServiceProcess>(
            MEDIA_SERVICE, broker.port(), std::vector<std::string>{"--cloud-proxy", "cloud.jpg"});
        ASSERT_TRUE(service->started());
        ASSERT_EQ(observer.waitFor("kavro/media/command/ready", 1, 10000).size(), 1u);
    }
    void TearDown() override {
        if (service) {
            observer.publish("kavro/media/command/quit", std::string("quit", 5));
            service->waitForExit();
        }
    }
    // Adds a file to the media library. Returns: its record.
    MediaService::PVMsgMediaAdded add(const std::string& path) {
        MediaService::PVMsgAddMediaReq request;
        request.SetPath(path);
        const size_t before = observer.matching("kavro/media/command/mediainfo").size();
        EXPECT_TRUE(observer.publish(request.Topic(), kavro::services::testing::Wire(request)));
        const auto got = observer.waitFor("kavro/media/command/mediainfo", before + 1, 20000);
        MediaService::PVMsgMediaAdded reply;
        EXPECT_TRUE(got.size() > before && kavro::services::testing::ReadAs(got[before].payload, &reply));
        return reply;
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir media;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver observer{broker.port()};
    std::unique_ptr<kavro::services::testing::ServiceProcess> service;
};

// The page asks the plug-in for a fresh address of a cloud clip; the media
// service's answer comes back to the page as the plug-in's UpdateMedia, in
// the page media JSON.
TEST_F(LarkviewMedia, ThePageAsksForAFreshAddressAndGetsTheMediaRecordBack) {
    const MediaService::PVMsgMediaAdded added = add(media.file("cloud.jpg"));
    const std::string kumi = added.Media.Kumi();
    const std::string oldUrl = added.Media.URL();
    ASSERT_FALSE(kumi.empty());
    ASSERT_EQ(oldUrl.rfind("https://", 0), 0u) << oldUrl;

    pagetest::TestHost host;
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(plugin, nullptr);
    startPage(*plugin, host);
    plugin->busPort = broker.port();
    plugin->uiReady();
    plugin->uiReady();
    QWebEnginePage* page = pageOf(*plugin);
    enginetest::run(page, QStringLiteral("window.got = []; KavroLarkviewPlugin.UpdateMedia.connect(function (j) "
                                         "{ got.push(j); }); KavroLarkviewPlugin.UpdateMediaURL('%1')")
                              .arg(QString::fromStdString(kumi)));
    ASSERT_TRUE(enginetest::waitForScript(page, QStringLiteral("got.length > 0"), 20000));
    const std::string text = enginetest::run(page, QStringLiteral("got[0]")).toString().toStdString();
    const char* read =
        "import json,sys\n"
        "d=json.loads(sys.argv[1])\n"
        "m=d['media'][0]\n"
        "keys='guid thumb_url thumbs type subtype date import_date state duration width height spotmark_count "
        "file_path file_name file_size total_size parent_guid activity title location equipment rotation frame_scale "
        "frame_rate bitrate latMin latMax lonMin lonMax telemetry_metadata localid item_count is_proxy is_spanvue "
        "download_status spotmarks'.split()\n"
        "print(d['request_id'], d['total_items'], m['guid'], m['file_path'], ' '.join(k for k in keys if k not in m), "
        "sep='|')";
    const auto r = kavro::testing::run({"python3", "-c", read, text});
    ASSERT_EQ(r.exitCode, 0) << r.err << text;
    const std::vector<std::string> fields = [&] {
        std::vector<std::string> out;
        std::string rest = r.out.substr(0, r.out.size() - 1);
        for (size_t at; (at = rest.find('|')) != std::string::npos; rest = rest.substr(at + 1))
            out.push_back(rest.substr(0, at));
        out.push_back(rest);
        return out;
    }();
    ASSERT_EQ(fields.size(), 5u) << r.out;
    EXPECT_EQ(fields[0], "automatic");
    EXPECT_EQ(fields[1], "1");
    EXPECT_EQ(fields[2], kumi);
    EXPECT_EQ(fields[3].rfind("https://", 0), 0u) << fields[3];
    EXPECT_NE(fields[3], oldUrl) << "a newly signed address";
    EXPECT_EQ(fields[4], "") << "members missing from the page media record";

    // One connection; cleanup leaves the bus before the plug-in goes.
    EXPECT_EQ(observer.matching("kavro/larkview/status/presence").size(), 1u);
    QPointer<QWidget> widget = plugin->getWidget();
    plugin->cleanup();
    EXPECT_TRUE(widget.isNull());
    const auto presence = observer.waitFor("kavro/larkview/status/presence", 2);
    ASSERT_EQ(presence.size(), 2u);
    EXPECT_NE(presence[1].payload.find("\"present\":false"), std::string::npos) << presence[1].payload;
}

}  // namespace
