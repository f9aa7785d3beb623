// The devices plug-in: its file loaded as the host loads it, its schema read
// by Python's json, its page in the real web kit with the host's page
// framework, and its announcement to the device service on a real broker.
#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "kavro/devices/DevicesPlugin.h"

namespace {

TEST(DevicesPluginFile, ItsEntryGivesThePluginWithItsNameOptionAndDraftFourSchema) {
    pagetest::ensureApplication();
    pagetest::TestHost host;
    KavroPlugin* plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getPluginName(), "KavroDevicesPlugin");
    plugintest::expectOptionScanAndAnswers(*plugin, host, QStringLiteral("qrc-devices"), "-qrc-devices");
    QString schema;
    plugin->getConfigurationJSONSchema(schema);
    const char* read =
        "import json,sys\n"
        "d=json.loads(sys.argv[1])\n"
        "p=d['properties']['<property 1>']\n"
        "print(d['$schema'], d['title'], d['type'], p['description'], p['type'], sep='|')";
    const auto r = kavro::testing::run({"python3", "-c", read, schema.toStdString()});
    EXPECT_EQ(r.exitCode, 0) << r.err << schema.toStdString();
    EXPECT_EQ(r.out,
              "http://json-schema.org/draft-04/schema#|KavroApp Devices Plugin Configuration|object|"
              "<description of property in string format>|<property data type>\n");
    delete plugin->getWidget();
}

TEST(DevicesPlugin, ThePageSeesItsObjectsAndTheServiceIsToldOnceThatItIsUp) {
    pagetest::ensureApplication();
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(observer.subscribe("kavro/device/command/uiready"));
    pagetest::TestHost host;
    DevicesPlugin plugin(&host, nullptr);
    EXPECT_EQ(plugin.devices(), nullptr);
    plugintest::expectPageStarts(plugin, host,
                                 {"KavroDevicesPlugin", "KavroAlertService", "KavroDeviceService",
                                  "KavroIdentityService", "KavroMediaFolderService", "qkavroapp", "TKASettings"});
    ASSERT_NE(plugin.devices(), nullptr);
    plugintest::expectBusConnectsOnce(plugin, *plugin.bus(), broker.port(), "deviceplugin");
    const auto announced = observer.matching("kavro/device/command/uiready");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].payload, std::string("deviceplugin", 13));
    // Retained: a device service that comes later still hears it.
    bustest::MqttObserver later(broker.port());
    ASSERT_TRUE(later.subscribe("kavro/device/command/uiready"));
    const auto kept = later.waitFor("kavro/device/command/uiready", 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].retain);
}

}  // namespace
