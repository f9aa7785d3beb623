// The identity stand-in on a real broker with "KavroIdentityService" on a
// real page in the web kit (offscreen) and a second component's identity
// proxy: a failed and a successful sign-in, external credentials stored and
// cleared, sign-out, a refused and an accepted account creation with its
// automatic sign-in, and the session kept over a restart. Python's hashlib
// checks the stored password hashes; no password or token shows in any file
// of the data and log folders; the page's analytics land in the analytics
// stand-in's file.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

namespace kt = kavro::testing;
using namespace PVMessageBus::Authentication;
using kavro::services::testing::ServiceProcess;

const char kDemoPassword[] = "Sunny-Tide-2026";
const char kNewPassword[] = "Good-Password-1";
const char kProviderToken[] = "yt-access-7f3a91c2";

// What the second component's proxy hears: "last_action:logged_in:services".
struct Statuses : IdentityServiceCallbackInterface {
    void onAuthenticationStatus(PVMsgAuthenticationResp& status) override {
        std::string services;
        for (auto& info : status.externalServicesCredentialsInfo.getVal())
            services += info.GetServiceName() + "=" + info.externalCredentials.GetAccessToken() + ";";
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::to_string(status.GetLastAction()) + ":" + (status.GetLoggedIn() ? "in" : "out") + ":" +
                       services);
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::string> seen;
};

std::string python(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = kt::run(argv);
    return r.exitCode == 0 ? r.out : "error: " + r.err;
}

class IdentityPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        // Every log level, so that the log shows all the service writes.
        ASSERT_TRUE(kt::writeFile(home.home() + "/Pictures/com.kavro.logging.json", "{}"));
        // The shared key tables exist before the services start.
        ASSERT_FALSE(EncryptString("warm-up").empty());
        ASSERT_TRUE(obs.subscribe("kavro/identity/status/#"));
        ASSERT_TRUE(obs.subscribe("kavro/analytics/status/status"));
        analytics = std::make_unique<ServiceProcess>(ANALYTICS_SERVICE, broker.port());
        startIdentity();
        ASSERT_EQ(obs.waitFor("kavro/analytics/status/status", 1).size(), 1u);

        view.addPageObject([&](QWebFrame* frame) { return new QtIdentityMsgBusProxy(frame, &pageBus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        ASSERT_EQ(pageBus.connect(), 0);
        ASSERT_EQ(otherBus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(pageBus, obs));
        ASSERT_TRUE(bustest::syncWith(otherBus, obs));
        pagetest::recordSignals(frame(), {"KavroIdentityService"});
    }
    void TearDown() override {
        other.disconnect();
        pageBus.disconnect();
    }

    // Starts the identity service and waits for its announcement.
    void startIdentity() {
        obs.clear();
        identity = std::make_unique<ServiceProcess>(
            IDENTITY_SERVICE, broker.port(),
            std::vector<std::string>{"--demo-email", "demo@example.com", "--demo-password", kDemoPassword});
        ASSERT_TRUE(identity->started());
        ASSERT_EQ(obs.waitFor("kavro/identity/status/isCredentialsStored", 1).size(), 1u);
    }

    QWebFrame* frame() { return view.page()->mainFrame(); }
    void eval(const std::string& script) { view.eval(QString::fromStdString(script)); }
    // Waits for the n-th page signal and returns "signal arg" (the argument
    // compact, keys sorted by Python's json).
    std::string pageSignal(size_t n) {
        if (!pagetest::waitFor([&] { return static_cast<size_t>(pagetest::recordedSignals(frame()).size()) >= n; }, 10000))
            return "(no signal)";
        const QJsonObject r = pagetest::recordedSignals(frame()).at(static_cast<int>(n - 1)).toObject();
        const QByteArray arg = QJsonDocument(r.value("args").toArray()).toJson(QJsonDocument::Compact);
        return r.value("signal").toString().toStdString() + " " +
               python("import json,sys\nprint(json.dumps(json.loads(sys.argv[1])[0], sort_keys=True))",
                      {arg.toStdString()});
    }

    std::string dataFolder() { return home.home() + "/.local/share/com.Kavro.kavroapp/services"; }

    bool application = (pagetest::ensureApplication(), true);
    kt::TempHome home;
    kt::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> analytics;
    std::unique_ptr<ServiceProcess> identity;
    PVMsgBus pageBus{"kavrologin", "127.0.0.1", broker.port()};
    PVMsgBus otherBus{"kavroshare", "127.0.0.1", broker.port()};
    Statuses statuses;
    IdentityMsgBusProxy other{&otherBus, statuses};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
};

TEST_F(IdentityPage, SignsInFailsCreatesAccountsKeepsCredentialsAndNoSecretInClear) {
    // The start announcement: not signed in, with the pre-init id; nothing stored.
    const auto announced = obs.matching("kavro/identity/status/authentication");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(python("import json,sys\nd=json.loads(sys.argv[1])\nprint(d['id'], d['logged_in'])",
                     {announced[0].payload.c_str()}),
              "IdentityPreInitCredentials False\n");

    view.eval("KavroIdentityService.Login('demo@example.com', 'Wrong-password-9')");
    EXPECT_EQ(pageSignal(1),
              "LoginCallback {\"avatar_photo_url\": \"\", \"email\": \"\", \"error_code\": -17, \"first_name\": \"\", "
              "\"last_name\": \"\", \"logged_in\": false, \"login_errors\": \"Either username or password are "
              "incorrect.\", \"nick_name\": \"\"}\n");
    eval(std::string("KavroIdentityService.Login('Demo@Example.com', '") + kDemoPassword + "')");
    EXPECT_EQ(pageSignal(2),
              "LoginCallback {\"avatar_photo_url\": \"\", \"email\": \"demo@example.com\", \"first_name\": \"Demo\", "
              "\"last_name\": \"User\", \"logged_in\": true, \"login_errors\": \"\", \"nick_name\": \"Demo\"}\n");

    // The other component stores and clears a provider's credentials.
    PVSerializableExternCredentials youtube;
    youtube.SetServiceName("youtube");
    youtube.SetUserID("");
    youtube.SetAccessToken(kProviderToken);
    youtube.SetRefreshToken("yt-refresh-0b5d");
    ASSERT_EQ(other.setExternalCredentials(youtube), 0);
    ASSERT_TRUE(bustest::waitUntil([&] { return !statuses.all().empty() && statuses.all().back()[0] == '4'; }));
    EXPECT_EQ(statuses.all().back(), std::string("4:in:youtube=") + kProviderToken + ";");
    ASSERT_EQ(other.clearExternalCredentials("youtube"), 0);
    ASSERT_TRUE(bustest::waitUntil([&] { return statuses.all().back() == "4:in:"; }));

    view.eval("KavroIdentityService.Logout()");
    EXPECT_EQ(pageSignal(3),
              "LogoutCallback {\"avatar_photo_url\": \"\", \"email\": \"\", \"first_name\": \"\", \"last_name\": \"\", "
              "\"logged_in\": false, \"login_errors\": \"\", \"nick_name\": \"\"}\n");

    // Account creation: a table of refusals, then an account and its
    // automatic sign-in.
    struct Refused {
        const char* email;
        const char* password;
        const char* error;
    } refused[] = {
        {"", kNewPassword, "Please enter an email address."},
        {"not-an-address", kNewPassword, "You have entered an invalid email."},
        {"zoe@example.com", "short", "Password needs to be at least 8 characters long."},
        {"zoe@example.com", "my-zoe-secret", "Password cannot contain email."},
        {"DEMO@example.com", kNewPassword, "An account with this email already exists."},
    };
    size_t n = 3;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.email);
        eval(std::string("KavroIdentityService.CreateUser('Zoë', 'Lee', '") + r.email + "', '" + r.password +
                  "', true)");
        const std::string got = pageSignal(++n);
        EXPECT_NE(got.find("\"create_user_errors\": \"" + std::string(r.error) + "\""), std::string::npos) << got;
        EXPECT_NE(got.find("\"CreateUserSuccess\": false"), std::string::npos) << got;
    }
    eval(std::string("KavroIdentityService.CreateUser('Zoë', 'Lee', 'zoe@example.com', '") + kNewPassword +
              "', true)");
    EXPECT_EQ(pageSignal(++n),
              "CreateUserCallback {\"CreateUserSuccess\": true, \"FirstName\": \"Zo\\u00eb\", \"LastName\": \"Lee\", "
              "\"NewsLetterSignup\": true, \"UserName\": \"zoe@example.com\", \"create_user_errors\": \"\"}\n");
    EXPECT_EQ(pageSignal(++n),
              "LoginCallback {\"avatar_photo_url\": \"\", \"email\": \"zoe@example.com\", \"first_name\": "
              "\"Zo\\u00eb\", \"last_name\": \"Lee\", \"logged_in\": true, \"login_errors\": \"\", \"nick_name\": "
              "\"Zo\\u00eb\"}\n");

    // Python's hashlib finds each password behind its stored hash, and the
    // account keeps the locale's country and language.
    const std::string state = dataFolder() + "/identity/state.json";
    EXPECT_EQ(python("import hashlib,json,sys\n"
                     "a=json.load(open(sys.argv[1]))['accounts']\n"
                     "def ok(acc, pw):\n"
                     "    p=acc['password']\n"
                     "    return hashlib.pbkdf2_hmac('sha256', pw.encode(), bytes.fromhex(p['salt']),"
                     " p['iterations']).hex() == p['hash'] and len(p['salt']) == 32\n"
                     "print(len(a), ok(a[0], sys.argv[2]), ok(a[1], sys.argv[3]), ok(a[1], sys.argv[2]),"
                     " a[1]['country'], a[1]['language'], a[0]['password']['salt'] != a[1]['password']['salt'])",
                     {state, kDemoPassword, kNewPassword}),
              "2 True True False CH de True\n");

    // The session outlives a restart: announced not signed in, then signed in.
    identity.reset();
    startIdentity();
    const auto again = obs.waitFor("kavro/identity/status/authentication", 2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(python("import json,sys\nprint([(json.loads(t).get('id'), json.loads(t)['logged_in']) for t in sys.argv[1:]])",
                     {again[0].payload.c_str(), again[1].payload.c_str()}),
              "[('IdentityPreInitCredentials', False), (None, True)]\n");
    const auto stored = obs.waitFor("kavro/identity/status/isCredentialsStored", 1);
    EXPECT_NE(stored.back().payload.find("\"credentialsStored\":\ttrue"), std::string::npos);

    // The page's analytics client reported every step to the analytics file.
    EXPECT_TRUE(bustest::waitUntil([&] {
        return python("import json,sys\nprint(sorted({l['sender'] for l in map(json.loads, open(sys.argv[1]))}))",
                      {dataFolder() + "/analytics/events.jsonl"}) == "['identityanalytics']\n";
    }));
    identity.reset();
    analytics.reset();

    // No password, token or address in clear in any file the services wrote,
    // logs included.
    const std::string logs = home.home() + "/.local/state/KavroApp";
    for (const std::string& secret : {std::string(kDemoPassword), std::string(kNewPassword), std::string("Wrong-password-9"),
                                     std::string(kProviderToken), std::string("yt-refresh-0b5d")}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(kt::run({"grep", "-r", "-l", "-F", secret, dataFolder(), logs}).exitCode, 1);
    }
    EXPECT_EQ(kt::run({"grep", "-r", "-l", "-F", "zoe@example.com", dataFolder() + "/identity"}).exitCode, 1);
    EXPECT_EQ(kt::run({"grep", "-r", "-l", "-c", "", logs + "/identity"}).exitCode, 0) << "the service logged";
}

}  // namespace
