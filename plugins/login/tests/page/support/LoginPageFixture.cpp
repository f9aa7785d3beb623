#include "LoginPageFixture.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <sys/stat.h>

#include <atomic>
#include <sstream>

#include "ApplicationObject.h"
#include "HostWindow.h"
#include "kavro/compat/Folders.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace logintest {

namespace kt = kavro::testing;
using kavro::host::ApplicationObject;
using kavro::host::HostWindow;
using kavro::services::testing::ServiceProcess;

const char kPassword[] = "Harbor-Lights-42";
const char kGood[] = "good@example.com";
const char kUnverified[] = "unverified@example.com";
const char kSuspended[] = "suspended@example.com";
const char kLocked[] = "locked@example.com";
const char kSocialSuspended[] = "fb-suspended@example.com";
const char kSocialSuspendedToken[] = "EAAB-suspended-7731";
const char kSocialLocked[] = "fb-locked@example.com";
const char kSocialLockedToken[] = "EAAB-locked-1208";

namespace {

// Counts the account creations the stand-in answers.
struct Creations : IdentityServiceCallbackInterface {
    void onAuthenticationStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp&) override {}
    void onCreateUserStatus(PVMessageBus::Authentication::PVMsgCreateUserStatus& status) override {
        if (status.ReturnCode.Code() == 0)
            ++done;
        else
            ++failed;
    }
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
};

}  // namespace

LoginPage::LoginPage()
    : application_((pagetest::ensureApplication(), true)),
      hostBus("kavrohost", "127.0.0.1", broker.port()),
      accountsBus("accounts", "127.0.0.1", broker.port()) {}

LoginPage::~LoginPage() = default;

void LoginPage::SetUp() {
    ASSERT_TRUE(broker.running());
    ASSERT_TRUE(provider.running());
    // The pop-up trusts the provider stand-in's authority, as a system
    // would trust the real provider's.
    ASSERT_TRUE(pagetest::trustCertificateAuthority(provider.tlsFiles().caFile));

    // The camera helper inside the application root, for the automatic
    // launch.
    env.set("KAVRO_APP_ROOT", appRoot.path());
    const std::string helper = appRoot.file("Library/LoginItems/camwatch.app");
    ASSERT_TRUE(kavro::compat::MakeFolders(helper + "/bin"));
    ASSERT_TRUE(kt::writeBundle(helper, "com.Kavro.camwatch", "bin/camwatch"));
    ASSERT_TRUE(kt::writeFile(helper + "/bin/camwatch", "#!/bin/sh\n"));

    recordFile = home.home() + "/identity-requests.jsonl";
    offlineMarker = home.home() + "/cloud-unreachable";
    const std::string states = std::string(kUnverified) + "=unverified," + kSuspended + "=suspended," + kLocked +
                               "=locked," + kSocialSuspended + "=suspended," + kSocialLocked + "=locked";
    identityService = std::make_unique<ServiceProcess>(
        IDENTITY_SERVICE, broker.port(),
        std::vector<std::string>{"--pbkdf2-iterations", "1000", "--account-status", states, "--offline-marker",
                                 offlineMarker, "--record-requests", recordFile});
    ASSERT_TRUE(identityService->started());

    // The accounts, made through a second component's identity client.
    Creations creations;
    IdentityMsgBusProxy accounts(&accountsBus, creations);
    ASSERT_EQ(accountsBus.connect(), 0);
    // The service may not listen yet: ask until the first answer.
    for (int i = 0; i < 30 && creations.done + creations.failed == 0; ++i) {
        accounts.createUser("Gina", "Good", kGood, kPassword, false, "", "");
        kt::eventually([&] { return creations.done + creations.failed > 0; }, 1000);
    }
    ASSERT_TRUE(kt::eventually([&] { return creations.done == 1; }, 5000));
    for (const char* email : {kUnverified, kSuspended, kLocked})
        accounts.createUser("Una", "State", email, kPassword, false, "", "");
    accounts.createUserViaSocial("Sue", "Social", kSocialSuspended, "", "facebook", kSocialSuspendedToken, "3600",
                                 false, "", "");
    accounts.createUserViaSocial("Lou", "Social", kSocialLocked, "", "facebook", kSocialLockedToken, "3600", false, "",
                                 "");
    // (A repeated first request is refused as an existing account.)
    ASSERT_TRUE(kt::eventually([&] { return creations.done >= 6; }, 15000)) << creations.done;
    accountsBus.disconnect();
    // Only what the page sends from here on.
    std::remove(recordFile.c_str());

    host = std::make_unique<HostWindow>(&hostBus);
    view = new LoginPlugin(host.get(), nullptr);
    consolePage = pagetest::recordConsole(view);
    view->resize(1000, 760);
    host->addPlugin(view, QStringLiteral("login"));
}

void LoginPage::TearDown() {
    if (host)
        host->stop();
    host.reset();
}

void LoginPage::startPage() {
    char name[] = "kavro-host";
    char* argv[] = {name, nullptr};
    host->start(1, argv, broker.port());
    host->show();
    ASSERT_TRUE(waitForScript("!!window.KavroApp && !!KavroApp.subscribe"));
    pagetest::recordTopics(frame());
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("pluginReady").empty(); }, 15000)) << console();
    pagetest::recordSignals(frame(), {QStringLiteral("KavroIdentityService")});
    app()->setNetworkAvailable(false);
    app()->setNetworkAvailable(true);
    // The identity service's statuses reach the page's object.
    pagetest::waitFor([] { return false; }, 300);
}

void LoginPage::show(const QString& json) {
    view->showPlugin(json);
    pagetest::waitFor([] { return false; }, 50);
}

QWebFrame* LoginPage::frame() {
    return view->page()->mainFrame();
}

QString LoginPage::eval(const QString& script) {
    return frame()->evaluateJavaScript(script).toString();
}

bool LoginPage::waitForScript(const QString& condition, int timeoutMs) {
    return pagetest::waitForScript(frame(), condition, timeoutMs);
}

bool LoginPage::click(const QString& selector) {
    return pagetest::clickSelector(view, selector);
}

void LoginPage::typeInto(const QString& selector, const QString& text) {
    ASSERT_TRUE(click(selector)) << selector.toStdString();
    QTest::keyClicks(view, text);
    pagetest::waitFor([] { return false; }, 20);
}

void LoginPage::press(const QString& selector, int key) {
    ASSERT_TRUE(click(selector)) << selector.toStdString();
    QTest::keyClick(view, static_cast<Qt::Key>(key));
    pagetest::waitFor([] { return false; }, 20);
}

void LoginPage::empty(const QString& selector) {
    eval("$('" + selector + "').val(''); 1");
}

bool LoginPage::visible(const QString& selector) {
    return eval("String($('" + selector + "').is(':visible'))") == "true";
}

std::vector<QJsonObject> LoginPage::records(size_t n, int timeoutMs) {
    std::vector<QJsonObject> out;
    pagetest::waitFor(
        [&] {
            out.clear();
            std::istringstream lines(kt::readFile(recordFile));
            for (std::string line; std::getline(lines, line);)
                out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
            return out.size() >= n;
        },
        n == 0 ? 0 : timeoutMs);
    return out;
}

std::vector<QJsonValue> LoginPage::topic(const QString& name) {
    return pagetest::topicData(frame(), name);
}

std::string LoginPage::console() const {
    return consolePage ? consolePage->messages.join(QLatin1Char('\n')).toStdString() : std::string();
}

void LoginPage::provideSocial(const std::string& fragment, const std::string& profile) {
    env.set("KAVRO_PAGE_FACEBOOK_DIALOG_URL", provider.url("/dialog/oauth"));
    env.set("KAVRO_PAGE_FACEBOOK_APP_ID", "1234567890123456");
    env.set("KAVRO_PAGE_FACEBOOK_REDIRECT_URL", provider.url("/connect/login_success.html"));
    env.set("KAVRO_PAGE_FACEBOOK_PROFILE_URL", provider.url("/me"));
    env.set("KAVRO_PAGE_FACEBOOK_DOMAIN", "127.0.0.1");
    kt::HttpsServer::Answer redirect("", 302);
    redirect.headers = {{"Location", provider.url("/connect/login_success.html") + "#" + fragment}};
    provider.script("/dialog/oauth", {redirect});
    provider.script("/connect/login_success.html", {kt::HttpsServer::Answer("<html><body>Success</body></html>")});
    kt::HttpsServer::Answer me(profile);
    me.headers = {{"Access-Control-Allow-Origin", "*"}};
    provider.script("/me", {me});
}

ApplicationObject* LoginPage::app() {
    return static_cast<ApplicationObject*>(host->getApplicationObject());
}

}  // namespace logintest
