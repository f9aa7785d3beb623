// The sign-in plug-in: its file loaded as the host loads it, and its page in
// the real web kit with the host's page framework, on a real broker.
#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <map>

#include "BusTestSupport.h"
#include "PluginTestSupport.h"
#include "kavro/login/LoginPlugin.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/PageTest.h"

namespace {

TEST(LoginPluginFile, ItsEntryGivesThePluginWithItsNameOptionAndAnswers) {
    pagetest::ensureApplication();
    pagetest::TestHost host;
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getPluginName(), "KavroLoginPlugin");
    EXPECT_EQ(plugin->getPluginName(), plugin->getPluginName()) << "made once and kept";
    plugintest::expectOptionScanAndAnswers(*plugin, host, QStringLiteral("qrc-login"), "-qrc-login");
    QString schema;
    plugin->getConfigurationJSONSchema(schema);
    EXPECT_EQ(schema, QStringLiteral("{}"));
    EXPECT_FALSE(plugin->getUiLoaded());
    delete plugin->getWidget();
}

TEST(LoginPlugin, ThePageSeesItsObjectsAndTheBusConnectsOnce) {
    pagetest::ensureApplication();
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(observer.subscribe("kavro/login/status/presence"));

    pagetest::TestHost host;
    LoginPlugin plugin(&host, nullptr);
    char program[] = "kavro-host";
    char* argv[] = {program};
    plugin.setApplicationArguments(1, argv);
    std::map<QString, QString> roots = host.roots;
    roots[QStringLiteral("qrc-desktop")] = QStringLiteral(HOST_UI_DIR);
    EXPECT_EQ(plugin.identity(), nullptr) << "no page objects before the page loads";
    plugin.loadUi(roots);
    QWebFrame* frame = plugin.page()->mainFrame();
    ASSERT_TRUE(
        pagetest::waitForScript(frame, QStringLiteral("document.body.getAttribute('data-started') === 'true'"), 10000));
    EXPECT_EQ(
        frame->evaluateJavaScript(QStringLiteral("document.getElementById('pluginTitle').textContent")).toString(),
        QStringLiteral("Sign in"));
    for (const char* name :
         {"KavroLoginPlugin", "KavroIdentityService", "KavroAlertService", "qkavroapp", "TKASettings"}) {
        EXPECT_EQ(frame->evaluateJavaScript(QStringLiteral("typeof window.%1").arg(name)).toString(),
                  QStringLiteral("object"))
            << name;
    }
    EXPECT_NE(plugin.identity(), nullptr);
    EXPECT_NE(plugin.alerts(), nullptr);

    pagetest::recordSignals(frame, {QStringLiteral("KavroLoginPlugin")});
    plugin.showPlugin(QStringLiteral("{\"target\":\"login\"}"));
    plugin.hidePlugin();
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::recordedSignals(frame).size() >= 2; }));
    const QJsonArray got = pagetest::recordedSignals(frame);
    EXPECT_EQ(got[0].toObject()[QStringLiteral("signal")].toString(), QStringLiteral("onPluginShow"));
    EXPECT_EQ(pagetest::firstArguments(frame, QStringLiteral("onPluginShow")).front().toObject()["target"].toString(),
              QStringLiteral("login"));
    EXPECT_EQ(got[1].toObject()[QStringLiteral("signal")].toString(), QStringLiteral("onPluginHide"));

    plugin.busPort = broker.port();
    plugin.uiReady();
    plugin.uiReady();
    ASSERT_EQ(observer.waitFor("kavro/login/status/presence", 1).size(), 1u);
    ASSERT_TRUE(bustest::waitUntil([&] { return plugin.bus()->connected(); }));
    plugin.uiReady();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(observer.matching("kavro/login/status/presence").size(), 1u) << "one connection";
    plugin.cleanup();
    const auto presence = observer.waitFor("kavro/login/status/presence", 2);
    ASSERT_EQ(presence.size(), 2u);
    EXPECT_NE(presence[0].payload.find("true"), std::string::npos) << presence[0].payload;
    EXPECT_NE(presence[1].payload.find("false"), std::string::npos) << presence[1].payload;
    EXPECT_FALSE(plugin.bus()->connected());
}

}  // namespace
