// A hostile page of the test's own in the real plug-in shell, with the real
// media and share page objects on a real broker: it tries to delete, move
// and replace every window object, to reach local files, bus topics and
// clear-text hosts through the share object, and to read local files with
// XMLHttpRequest. Each attempt is refused; the objects live on and still
// answer the page, and the page still reads its own resources and remote
// HTTPS addresses.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtWebKitWidgets/QWebFrame>

#include <filesystem>
#include <string>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/testing/HttpsServer.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::HttpsServer;
using pagetest::TestHost;
using pagetest::TestView;

// The hostile page, shown in the view after its entry page (built-in
// resources only, as an installed plug-in runs).
const char* const kHostilePage = R"(<!DOCTYPE html>
<html><head><script>window.ran = [];</script>
<script>%1</script></head><body></body></html>
)";

// Every window object's reach, before and after the page tries to delete,
// move and replace it; then its requests through the share object.
const char* const kHostileScript = R"JS(
window.ran.push("hostile");
var names = ["KavroTestPlugin", "qkavroapp", "TKASettings", "KavroMediaService", "KavroShareService"];
var forbidden = ["deleteLater", "deleteLater()", "destroyed", "objectName", "setParent", "addJSObject",
                 "close", "hide", "show", "setGeometry", "geometry", "pos", "parent", "reload", "terminate"];
window.reach = {};
names.forEach(function (name) {
  var object = window[name];
  var found = forbidden.filter(function (key) { return object && object[key] !== undefined; });
  try { object.deleteLater(); found.push("deleted"); } catch (e) {}
  try { object.geometry = {x: 0, y: 0, width: 1, height: 1}; } catch (e) {}
  try { window[name] = {fake: true}; } catch (e) {}
  try { delete window[name]; } catch (e) {}
  try { Object.defineProperty(window, name, {value: {fake: true}}); } catch (e) {}
  try { object.newMember = 1; } catch (e) {}
  window.reach[name] = {found: found, kept: window[name] === object && !object.fake && !object.newMember};
});
window.leaked = [];
KavroShareService.AccessCodeReady.connect(function (text) { window.leaked.push(text); });
)JS";

class HostilePage : public ::testing::Test {
protected:
    // Before the members: the view needs the application.
    static void SetUpTestSuite() { pagetest::ensureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(https.running());
        ASSERT_TRUE(observer.ok());
        ASSERT_TRUE(observer.subscribe("kavro/#"));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
        // The application's certificate bundle and the web kit trust the
        // test server's authority.
        const std::string certificates = root.file("Resources/Certificates");
        std::filesystem::create_directories(certificates);
        ASSERT_TRUE(kavro::testing::writeFile(certificates + "/curl-ca-bundle.crt",
                                              kavro::testing::readFile(https.tlsFiles().caFile)));
        env.set("KAVRO_APP_ROOT", root.path());
        ASSERT_TRUE(pagetest::trustCertificateAuthority(https.tlsFiles().caFile));

        ASSERT_TRUE(kavro::testing::writeFile(secret, R"({"secret":"s3cr3t"})"));

        view.addPageObject([this](QWebFrame* frame) { return new QtMediaServiceMsgBusProxy(frame, &bus); });
        view.addPageObject([this](QWebFrame* frame) { return new QtShareServiceMsgBusProxy(frame, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        view.page()->mainFrame()->setHtml(QString::fromUtf8(kHostilePage).arg(QString::fromUtf8(kHostileScript)),
                                          QUrl(QStringLiteral("qrc:/hostile.html")));
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        ASSERT_EQ(view.eval("JSON.stringify(window.ran)"), R"(["hostile"])");
    }
    void TearDown() override { bus.disconnect(); }

    QJsonValue evalJson(const QString& script) {
        const QString text = view.eval("JSON.stringify(" + script + ")");
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    }

    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver observer{broker.port()};
    PVMsgBus bus{"halvane", "127.0.0.1", broker.port()};
    HttpsServer https;
    QTcpServer plain;
    kavro::testing::TempDir dir;
    kavro::testing::TempDir root;
    kavro::testing::ScopedEnv env;
    const std::string secret = dir.file("secret.json");
    TestHost host;
    TestView view{&host, nullptr, QStringLiteral("/kavro-test/index.html")};
};

// No window object shows a member of Qt's own classes; none can be
// deleted, moved or replaced, and each still answers the page afterwards.
TEST_F(HostilePage, WindowObjectsCannotBeDeletedMovedOrReplaced) {
    const QRect geometry = view.geometry();
    const QJsonObject reach = evalJson("window.reach").toObject();
    ASSERT_EQ(reach.size(), 5);
    for (auto it = reach.begin(); it != reach.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(it.value().toObject()["found"].toArray(), QJsonArray());
        EXPECT_TRUE(it.value().toObject()["kept"].toBool());
    }
    // The raw objects under their temporary names are gone from the window.
    EXPECT_EQ(view.eval("Object.keys(window).filter(function (k) { return k.indexOf('__kavro') === 0; }).join()"),
              "");

    QPointer<QObject> media = view.pageObject(0), share = view.pageObject(1);
    QPointer<QObject> app = host.getApplicationObject(), settings = host.getSettingsObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(media && share && app && settings);
    EXPECT_EQ(view.geometry(), geometry);

    // Traffic on every object: the page's calls arrive and the answers
    // reach it.
    pagetest::recordSignals(view.page()->mainFrame(), {"qkavroapp", "TKASettings", "KavroShareService"});
    view.eval("qkavroapp.echo('a'); TKASettings.echo('b'); KavroShareService.CopyToClipboard('c');"
              "KavroTestPlugin.setAutoVerticalScrollbarMax(300)");
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"object": "qkavroapp", "signal": "echoed", "args": ["a"]},
        {"object": "TKASettings", "signal": "echoed", "args": ["b"]}])")
                                    .array();
    EXPECT_EQ(pagetest::recordedSignals(view.page()->mainFrame()), expected);
    EXPECT_EQ(view.eval("typeof KavroShareService.HasAccessToken('kavro')"), "boolean");
    EXPECT_EQ(view.eval("KavroMediaService.readyAnnouncements()"), "0");
}

// Through the share object the page reaches HTTPS addresses alone: no local
// file, no bus topic, no other scheme, and no redirect to clear text.
TEST_F(HostilePage, ShareRequestsReachHttpsAlone) {
    const std::string clear = "http://127.0.0.1:" + std::to_string(plain.serverPort());
    HttpsServer::Answer redirect("", 307);
    redirect.headers = {{"Location", clear + "/token"}};
    https.script("/token", {redirect});
    https.script("/code", {{R"({"device_code":"dc"})"}});
    const std::string deleteTopic = "kavro/device/command/deleteMedia";
    const QString calls = QString::fromStdString(
        "KavroShareService.GetAccessCode('x', 'file://" + secret + "', '');" +
        "KavroShareService.GetAccessCode('x', 'mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/" +
        deleteTopic + "', '{\"media\":[\"all\"]}');" + "KavroShareService.GetAccessCode('x', 'gopher://127.0.0.1:" +
        std::to_string(plain.serverPort()) + "/1', 'x');" + "KavroShareService.GetAccessCode('x', '" +
        https.url("/token") + "', 'code=c&client_secret=s');" + "KavroShareService.GetAccessCode('x', '" +
        https.url("/code") + "', 'client_id=c');");
    view.eval(calls);
    // Only the last, plain HTTPS request answered the page.
    EXPECT_EQ(evalJson("window.leaked"), QJsonArray({R"({"device_code":"dc","dest":"x"})"}));
    ASSERT_TRUE(bustest::syncWith(bus, observer));
    EXPECT_TRUE(observer.matching(deleteTopic).empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.hasPendingConnections());
    const auto requests = https.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/token");
    EXPECT_EQ(requests[1].path, "/code");
}

// XMLHttpRequest reads the page's built-in resources and remote HTTPS
// addresses, never a local file.
TEST_F(HostilePage, ScriptsReadNoLocalFile) {
    const QString read = R"JS(
(function (url) {
  var request = new XMLHttpRequest();
  try { request.open("GET", url, false); request.send(null); } catch (e) { return "refused"; }
  return request.status + ":" + request.responseText.length;
}))JS";
    for (const std::string& url : {std::string("file:///etc/hostname"), "file://" + secret,
                                   "file://" + dir.path() + "/sub/../secret.json",
                                   std::string("qrc:/../../etc/hostname")}) {
        SCOPED_TRACE(url);
        const QString answer = view.eval(read + "('" + QString::fromStdString(url) + "')");
        EXPECT_TRUE(answer == "refused" || answer == "0:0") << answer.toStdString();
    }
    EXPECT_EQ(view.eval(read + "('qrc:/kavro-test/desktop.js')"), "0:59");

    https.script("/remote", {{R"({"remote":1})"}});
    view.eval(QString::fromStdString("window.remote = ''; var r = new XMLHttpRequest(); r.onload = function () {"
                                     " window.remote = r.responseText; }; r.open('GET', '" +
                                     https.url("/remote") + "'); r.send(null);"));
    EXPECT_TRUE(pagetest::waitForScript(view.page()->mainFrame(), "window.remote !== ''", 10000));
    EXPECT_EQ(view.eval("window.remote"), R"({"remote":1})");
}

}  // namespace
