// The identity stand-in on a real broker with "KavroIdentityService" on a
// real page in the web kit (offscreen) and a second component's identity
// proxy: a failed and a successful sign-in, external credentials stored and
// cleared, sign-out, a refused and an accepted account creation with its
// automatic sign-in, and the session kept over a restart; an account of a
// provider signed in by its token, token refresh, and the locale's codes
// refused. Python's hashlib checks the stored password and token hashes; no
// password or token shows in any file of the data and log folders; the
// page's analytics land in the analytics stand-in's file. The demonstration
// account comes from a file of the user's alone, its password on no command
// line.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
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
const char kSignInToken[] = "fb-token-5e21d0";

// What the second component's proxy hears: "last_action:logged_in:services"
// of each status, the deciphered tokens and code of the last one, and the
// codes of the account creations.
struct Statuses : IdentityServiceCallbackInterface {
    void onAuthenticationStatus(PVMsgAuthenticationResp& status) override {
        std::string services;
        for (auto& info : status.externalServicesCredentialsInfo.getVal())
            services += info.GetServiceName() + "=" + info.externalCredentials.GetAccessToken() + ";";
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::to_string(status.GetLastAction()) + ":" + (status.GetLoggedIn() ? "in" : "out") + ":" +
                       services);
        accessToken = DecryptString(status.GetAccessToken());
        refreshToken = DecryptString(status.GetRefreshToken());
        code = status.ReturnCode.Code();
    }
    void onCreateUserStatus(PVMsgCreateUserStatus& status) override {
        std::lock_guard<std::mutex> lock(mutex);
        created.push_back(status.ReturnCode.Code());
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::vector<int> creations() {
        std::lock_guard<std::mutex> lock(mutex);
        return created;
    }
    // Returns: the last status's access and refresh tokens and code.
    std::tuple<std::string, std::string, int> last() {
        std::lock_guard<std::mutex> lock(mutex);
        return {accessToken, refreshToken, code};
    }
    std::mutex mutex;
    std::vector<std::string> seen;  // guarded by mutex, as the rest
    std::string accessToken, refreshToken;
    int code = 0;
    std::vector<int> created;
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

    // Starts the identity service with the demonstration account of a file
    // of the user's alone, and waits for its announcement.
    void startIdentity() {
        obs.clear();
        const std::string account = home.home() + "/demo-account.json";
        ASSERT_TRUE(kt::writeFile(account, std::string(R"({"account": {"email": "demo@example.com", "password": ")") +
                                               kDemoPassword + "\"}}"));
        ASSERT_EQ(chmod(account.c_str(), 0600), 0);
        identity = std::make_unique<ServiceProcess>(IDENTITY_SERVICE, broker.port(),
                                                    std::vector<std::string>{"--demo-account", account});
        ASSERT_TRUE(identity->started());
        ASSERT_EQ(obs.waitFor("kavro/identity/status/isCredentialsStored", 1).size(), 1u);
        EXPECT_EQ(kt::readFile("/proc/" + std::to_string(identity->pid()) + "/cmdline").find(kDemoPassword),
                  std::string::npos);
    }
    // Waits for the n-th page signal named signal. Returns: its argument
    // object as the page parsed it, empty when it did not come.
    QJsonObject pageSignalNamed(const QString& signal, size_t n) {
        std::vector<QJsonValue> got;
        pagetest::waitFor(
            [&] {
                got = pagetest::firstArguments(frame(), signal);
                return got.size() >= n;
            },
            10000);
        return got.size() >= n ? got[n - 1].toObject() : QJsonObject();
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

TEST_F(IdentityPage, AProviderAccountSignsInByTokenRefreshesAndTheLocaleIsChecked) {
    // A provider's account without a password: created, with no automatic
    // sign-in.
    eval(std::string("KavroIdentityService.CreateUserViaSocial('Sam', 'Roe', 'sam@example.com', '', false, "
                     "'facebook', '") +
         kSignInToken + "', '2030-01-01T00:00:00Z')");
    const QJsonObject created = pageSignalNamed("CreateUserCallback", 1);
    EXPECT_TRUE(created["CreateUserSuccess"].toBool()) << QJsonDocument(created).toJson().toStdString();

    // A token no account is linked to is refused on the provider's status;
    // the account's own signs in.
    eval("KavroIdentityService.LoginViaSocial('facebook', 'fb-token-wrong', '2030-01-01T00:00:00Z')");
    EXPECT_EQ(pageSignalNamed("SocialLinkCallback", 1)["return_code"].toInt(), -40);
    eval(std::string("KavroIdentityService.LoginViaSocial('Facebook', '") + kSignInToken +
         "', '2030-01-01T00:00:00Z')");
    EXPECT_EQ(pageSignalNamed("SocialLinkCallback", 2)["return_code"].toInt(), 0);
    const QJsonObject login = pageSignalNamed("LoginCallback", 1);
    EXPECT_TRUE(login["logged_in"].toBool());
    EXPECT_EQ(login["email"].toString(), QStringLiteral("sam@example.com"));
    EXPECT_EQ(login["first_name"].toString(), QStringLiteral("Sam"));

    // The other component refreshes the session's tokens with its refresh
    // token; the spent one is refused afterwards.
    ASSERT_TRUE(bustest::waitUntil([&] { return !statuses.all().empty() && statuses.all().back() == "2:in:"; }));
    const auto before = statuses.last();
    ASSERT_FALSE(std::get<1>(before).empty());
    ASSERT_EQ(other.refreshAuthTokens(std::get<1>(before)), 0);
    ASSERT_TRUE(bustest::waitUntil([&] { return statuses.all().back() == "3:in:"; }));
    const auto after = statuses.last();
    EXPECT_EQ(std::get<2>(after), 0);
    EXPECT_NE(std::get<0>(after), std::get<0>(before));
    EXPECT_NE(std::get<1>(after), std::get<1>(before));
    ASSERT_EQ(other.refreshAuthTokens(std::get<1>(before)), 0);
    ASSERT_TRUE(bustest::waitUntil([&] { return statuses.all().back() == "3:out:"; }));
    EXPECT_EQ(std::get<2>(statuses.last()), -17);

    // The locale's country and language must be two letters, upper and
    // lower case.
    const struct {
        const char* country;
        const char* language;
        int code;
    } locales[] = {{"ch", "de", -56}, {"C1", "de", -56}, {"CH", "DE", -57}, {"CH", "deu", -57}};
    for (const auto& l : locales) {
        SCOPED_TRACE(std::string(l.country) + " " + l.language);
        const size_t n = statuses.creations().size();
        ASSERT_EQ(other.createUser("Ann", "Lee", "ann@example.com", kNewPassword, false, l.country, l.language), 0);
        ASSERT_TRUE(bustest::waitUntil([&] { return statuses.creations().size() == n + 1; }));
        EXPECT_EQ(statuses.creations().back(), l.code);
    }

    // Python's hashlib finds the token behind the provider's stored hash;
    // the account has no password and the refused ones were not made.
    EXPECT_EQ(python("import hashlib,json,sys\n"
                     "a=json.load(open(sys.argv[1]))['accounts']\n"
                     "def ok(p, secret):\n"
                     "    return hashlib.pbkdf2_hmac('sha256', secret.encode(), bytes.fromhex(p['salt']),"
                     " p['iterations']).hex() == p['hash']\n"
                     "p=a[1]['providers']\n"
                     "print(len(a), 'password' in a[1], len(p), ok(p[0], sys.argv[2]), ok(p[0], 'fb-token-wrong'))",
                     {dataFolder() + "/identity/state.json", kSignInToken}),
              "2 False 1 True False\n");
    identity.reset();
    const std::string logs = home.home() + "/.local/state/KavroApp";
    for (const std::string& secret : {std::string(kSignInToken), std::get<0>(after), std::get<1>(after)}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(kt::run({"grep", "-r", "-l", "-F", secret, dataFolder(), logs}).exitCode, 1);
    }
}

}  // namespace
