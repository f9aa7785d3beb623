// The update stand-in on a real broker: "TKASettings" on a real page in the
// web kit (offscreen) checks for updates and hears the configured server
// version; a remote-settings request gets the configured text and TTL; the
// page's analytics land in the analytics stand-in's file (read by Python).
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <string>

#include "BusTestSupport.h"
#include "SettingsTestSupport.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

namespace kt = kavro::testing;
using kavro::services::testing::ServiceProcess;

std::string python(const std::string& program, const std::string& arg) {
    auto r = kt::run({"python3", "-c", program, arg});
    return r.exitCode == 0 ? r.out : "error: " + r.err;
}

TEST(UpdateService, SettingsPageChecksForUpdatesThroughTheService) {
    bool application = (pagetest::ensureApplication(), true);
    ASSERT_TRUE(application);
    kt::TempHome home;
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/update/#"));
    ASSERT_TRUE(obs.subscribe("kavro/analytics/status/status"));
    ServiceProcess analytics(ANALYTICS_SERVICE, broker.port());
    ServiceProcess update(UPDATE_SERVICE, broker.port(),
                          {"--server-version", "3.2.1.7", "--remote-settings", R"({"banner":"é"})", "--ttl", "-1"});
    ASSERT_TRUE(analytics.started() && update.started());
    ASSERT_EQ(obs.waitFor("kavro/analytics/status/status", 1).size(), 1u);
    // The service is subscribed once its presence has been followed by an answer.
    ASSERT_TRUE(bustest::waitUntil(
        [&] {
            obs.publish("kavro/update/command/fetchsettingsrequest",
                        bustest::text(R"({"msgGUID":"TKA::PVMsgFetchRemoteSettingsRequest"})"));
            return !obs.waitFor("kavro/update/command/fetchsettingsresponse", 1, 300).empty();
        },
        10000));
    const std::string fetched = obs.waitFor("kavro/update/command/fetchsettingsresponse", 1)[0].payload;
    EXPECT_EQ(python("import json,sys\nd=json.loads(sys.argv[1])\n"
                     "print(d['msgGUID'], d['RemoteSettings'], d['TTL'], d['sender'])",
                     fetched.c_str()),
              "TKA::PVMsgFetchRemoteSettingsResponse {\"banner\":\"é\"} -1 update\n");

    PVMsgBus bus{"kavrohost", "127.0.0.1", broker.port()};
    SettingsProxyQt settings{&bus};
    settingstest::SettingsHost host{&settings};
    pagetest::TestView view{&host};
    settings.SetValueForKey(kSettings_AppVersion, "3.1.0");
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    ASSERT_EQ(bus.connect(), 0);
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"TKASettings"});
    ASSERT_TRUE(bustest::syncWith(bus, obs));

    view.eval("TKASettings.SetAutoDownUpdates(true); TKASettings.SetAutoSyncCameraDateTime(true);"
              "TKASettings.CheckForUpdatesNow()");
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            for (const auto& r : pagetest::recordedSignals(frame))
                if (r.toObject().value("signal").toString() == "UpdaterAvailableNow")
                    return true;
            return false;
        },
        10000));
    QJsonObject answer;
    for (const auto& r : pagetest::recordedSignals(frame))
        if (r.toObject().value("signal").toString() == "UpdaterAvailableNow")
            answer = r.toObject();
    EXPECT_EQ(QJsonDocument(answer.value("args").toArray()).toJson(QJsonDocument::Compact),
              R"([{"server_version":"3.2.1.7"}])");
    // The service kept the check it answered.
    EXPECT_EQ(python("import json,sys\nd=json.load(open(sys.argv[1]))['last_check']\n"
                     "print(d['sender'], d['currentversion'], d['autoupdateflag'])",
                     home.home() + "/.local/share/com.Kavro.kavroapp/services/update/state.json"),
              "settings 3.1.0 True\n");

    // The settings facade's own analytics client reached the analytics file.
    const std::string events = home.home() + "/.local/share/com.Kavro.kavroapp/services/analytics/events.jsonl";
    EXPECT_TRUE(bustest::waitUntil([&] {
        return python("import json,sys\n"
                      "print(sorted({l['sender'] for l in map(json.loads, open(sys.argv[1]))}))",
                      events) == "['settingsanalytics']\n";
    }));
    bus.disconnect();

    obs.publish("kavro/update/command/quit", bustest::text("quit"));
    obs.publish("kavro/analytics/command/quit", bustest::text("quit"));
    EXPECT_EQ(update.waitForExit(), 0);
    EXPECT_EQ(analytics.waitForExit(), 0);
}

}  // namespace
