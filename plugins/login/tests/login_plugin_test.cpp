// The sign-in plug-in: its file loaded as the host loads it, and its page in
// the real web kit with the host's page framework, on a real broker.
#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "kavro/login/LoginPlugin.h"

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
    pagetest::TestHost host;
    LoginPlugin plugin(&host, nullptr);
    EXPECT_EQ(plugin.identity(), nullptr) << "no page objects before the page loads";
    plugintest::expectPageStarts(
        plugin, host, {"KavroLoginPlugin", "KavroIdentityService", "KavroAlertService", "qkavroapp", "TKASettings"});
    EXPECT_NE(plugin.identity(), nullptr);
    EXPECT_NE(plugin.alerts(), nullptr);
    plugintest::expectBusConnectsOnce(plugin, *plugin.bus(), broker.port(), "login");
}

}  // namespace
