// "KavroIdentityService" on a real page in the web kit (offscreen), its
// identity proxy on a real mosquitto broker with a plain libmosquitto client
// in the identity service's place. The service reads the requests as
// Python's json and the openssl command do, and answers with statuses whose
// account members it enciphers with the openssl command; the page's own
// handlers record the signals (JSON.parse); the analytics events are
// captured with mosquitto_sub and read by Python.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

namespace {

using namespace identitytest;

const char* const kEventTopic = "kavro/analytics/command/event";
const std::string kKavro = R"(,["account_type","kavro"])";
const std::string kLoginClick = R"(,["action_origin_id","log_in_button_click"])";

// An account event as captured_events.py prints it, after its sequence's
// letter.
std::string cloudEvent(char sequence, const std::string& type, const std::string& attributes) {
    return std::string(1, sequence) + R"( [["event",[["event_category","cloud_services"],["event_type",")" + type +
           R"("],["event_action_ts","TS"],["session_id","SESSION"])" + attributes + "]]]";
}

// The page's and the service's side of one identity object.
class IdentityPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process locale, before Qt reads it: Swiss German.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_CH.UTF-8", 1);
        pagetest::ensureApplication();
    }
    void SetUp() override {
        if (!kavro::testing::haveProgram("openssl"))
            GTEST_SKIP() << "openssl command not installed";
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.listen());
        ASSERT_TRUE(service.subscribe(kEventTopic));
    }

    // An authentication status as the service writes it.
    std::string authStatus(bool loggedIn, int code, const std::string& members = "", const std::string& id = "") {
        std::string text = R"({"msgGUID":"Authentication::PVMsgAuthenticationResp")";
        if (!id.empty())
            text += R"(,"id":")" + id + '"';
        text += members + R"(,"logged_in":)" + (loggedIn ? "true" : "false");
        return text + R"(,"ReturnCode":{"Code":)" + std::to_string(code) + "}}";
    }
    // The account members of a status, enciphered as the service sends them.
    std::string account(const std::string& email, const std::string& type) {
        std::string text;
        for (const auto& m : std::vector<std::pair<const char*, std::string>>{{"email", email},
                                                                               {"first_name", "Zoë"},
                                                                               {"last_name", "Lee"},
                                                                               {"nick_name", "zo"},
                                                                               {"avatar_url", "https://a.example/z.png"},
                                                                               {"account_type", type}})
            text += std::string(",\"") + m.first + "\":\"" + keys.opensslEncipher(m.second) + '"';
        return text;
    }
    std::string createStatus(int code, const std::string& type, const std::string& debug = "") {
        return R"({"msgGUID":"Authentication::PVMsgCreateUserStatus","first_name":"Zoë","last_name":"Lee",)"
               R"("username":"new@example.com","newsletter_signup":true,"ReturnCode":{"Code":)" +
               std::to_string(code) + (debug.empty() ? "" : R"(,"DebugMessage":")" + debug + '"') +
               R"(},"account_type":")" + type + R"("})";
    }

    // Waits until n analytics events have gone out: a report made on the
    // proxy's event thread after a signal then comes before the next slot's.
    bool reported(size_t n) {
        return service.waitFor(kEventTopic, n).size() >= n;
    }

    KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    ServiceStandIn service{broker.port()};
};

TEST_F(IdentityPage, PageSignsInFailsSignsOutAndCreatesAnAccount) {
    PVMsgBus bus("kavropage", "127.0.0.1", broker.port());
    analyticstest::EventCapture capture(broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([&](QWebFrame* frame) { return new QtIdentityMsgBusProxy(frame, &bus); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    ASSERT_TRUE(capture.ready(bus));
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroIdentityService"});
    auto recorded = [&](int n) {
        return pagetest::waitFor([&] { return pagetest::recordedSignals(frame).size() >= n; });
    };
    auto requests = [&](size_t n) { return pagetest::waitFor([&] { return service.matching(kCommandTopics).size() >= n; }); };

    EXPECT_EQ(view.eval("KavroIdentityService.LoginShowPage()"), "0");
    EXPECT_EQ(view.eval("KavroIdentityService.Login('ann@example.com', 'pw-1')"), "0");
    ASSERT_TRUE(requests(1));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, -17)));
    ASSERT_TRUE(recorded(1));
    ASSERT_TRUE(reported(3));
    EXPECT_EQ(view.eval("KavroIdentityService.Login('ann@example.com', 'pw-2')"), "0");
    ASSERT_TRUE(requests(2));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0, account("ann@example.com", "kavro"))));
    ASSERT_TRUE(recorded(2));
    ASSERT_TRUE(reported(5));
    EXPECT_EQ(view.eval("KavroIdentityService.Logout()"), "0");
    ASSERT_TRUE(requests(3));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0)));
    ASSERT_TRUE(recorded(3));

    // A new account, then the automatic sign-in with it.
    EXPECT_EQ(view.eval("KavroIdentityService.CreateUserShowPage()"), "0");
    EXPECT_EQ(view.eval("KavroIdentityService.CreateUser('Zoë', 'Lee', 'new@example.com', 'secret12', true)"), "0");
    ASSERT_TRUE(requests(4));
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0, "kavro")));
    ASSERT_TRUE(recorded(4));
    ASSERT_TRUE(requests(5));
    // The service's state before it knows of stored credentials changes
    // nothing: the sign-in stays pending.
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0, "", "IdentityPreInitCredentials")));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0, account("new@example.com", "facebook"))));
    ASSERT_TRUE(recorded(5));
    // A social sign-in's outcome.
    ASSERT_TRUE(service.status(kSocialLinkTopic, authStatus(false, -30)));
    ASSERT_TRUE(recorded(6));

    // What the page heard, in order.
    const QJsonArray records = pagetest::recordedSignals(frame);
    const QJsonArray wanted = QJsonDocument::fromJson(R"([
        {"object": "KavroIdentityService", "signal": "LoginCallback", "args": [{"email": "", "first_name": "",
         "last_name": "", "nick_name": "", "logged_in": false, "avatar_photo_url": "",
         "login_errors": "Either username or password are incorrect.", "error_code": -17}]},
        {"object": "KavroIdentityService", "signal": "LoginCallback", "args": [{"email": "ann@example.com",
         "first_name": "Zoë", "last_name": "Lee", "nick_name": "zo", "logged_in": true,
         "avatar_photo_url": "https://a.example/z.png", "login_errors": ""}]},
        {"object": "KavroIdentityService", "signal": "LogoutCallback", "args": [{"email": "", "first_name": "",
         "last_name": "", "nick_name": "", "logged_in": false, "avatar_photo_url": "", "login_errors": ""}]},
        {"object": "KavroIdentityService", "signal": "CreateUserCallback", "args": [{"CreateUserSuccess": true,
         "FirstName": "Zoë", "LastName": "Lee", "UserName": "new@example.com", "NewsLetterSignup": true,
         "create_user_errors": ""}]},
        {"object": "KavroIdentityService", "signal": "LoginCallback", "args": [{"email": "new@example.com",
         "first_name": "Zoë", "last_name": "Lee", "nick_name": "zo", "logged_in": true,
         "avatar_photo_url": "https://a.example/z.png", "login_errors": ""}]},
        {"object": "KavroIdentityService", "signal": "SocialLinkCallback", "args": [{"return_code": -30}]}
    ])").array();
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(records, wanted) << QJsonDocument(records).toJson().toStdString();

    // What the service received: the locale's country and language, the
    // secrets enciphered.
    std::vector<std::string> texts = service.payloads(kCommandTopics, 5);
    const std::string head = R"([["id","IdentityProxy"],["sender","kavropage"])";
    const std::string login = R"([["msgGUID","Authentication::PVMsgAuthentication"],["id","IdentityProxy"],)"
                              R"(["sender","kavropage"],)";
    EXPECT_EQ(keys.requestPairs(texts),
              (std::vector<std::string>{
                  login + R"(["Username","enc:ann@example.com"],["Password","enc:pw-1"]])",
                  login + R"(["Username","enc:ann@example.com"],["Password","enc:pw-2"]])",
                  R"([["msgGUID","Authentication::PVMsgLogout"],["id","IdentityProxy"],["sender","kavropage"]])",
                  R"([["msgGUID","Authentication::PVMsgCreateUser"],["id","IdentityProxy"],["sender","kavropage"],)"
                  R"(["first_name","enc:Zoë"],["last_name","enc:Lee"],["username","enc:new@example.com"],)"
                  R"(["password","enc:secret12"],["newsletter_signup",true],["country","CH"],["language","de"]])",
                  login + R"(["Username","enc:new@example.com"],["Password","enc:secret12"]])",
              }));

    // The analytics events of each step, in order, with their sequences as
    // letters: the sign-in sequence lives on into the automatic sign-in.
    const auto events = capture.take(12);
    std::vector<std::string> got;
    std::map<std::string, char> sessions;
    for (const auto& e : events) {
        EXPECT_TRUE(e.uuid4) << e.session;
        if (!sessions.count(e.session))
            sessions[e.session] = static_cast<char>('A' + sessions.size());
        got.push_back(std::string(1, sessions[e.session]) + " " + e.event);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       cloudEvent('A', "sign_in_prompt", ""),
                       cloudEvent('A', "sign_in_start", kLoginClick + kKavro),
                       cloudEvent('A', "sign_in_error", R"(,["error_text","-17"])" + kKavro),
                       cloudEvent('A', "sign_in_start", kLoginClick + kKavro),
                       cloudEvent('A', "sign_in_finish", kKavro),
                       cloudEvent('B', "sign_out_start", R"(,["action_origin_id","log_out_button_click"])" + kKavro),
                       cloudEvent('B', "sign_out_finish", kKavro),
                       cloudEvent('C', "create_account_prompt", ""),
                       cloudEvent('C', "create_account_start",
                                  R"(,["action_origin_id","create_account_button_click"])" + kKavro),
                       cloudEvent('C', "create_account_finish", kKavro),
                       cloudEvent('A', "sign_in_start", kLoginClick + kKavro),
                       cloudEvent('A', "sign_in_finish", R"(,["account_type","facebook"])"),
                   }));
    bus.disconnect();
}

// The reports of the other slots, of a social sign-in and creation, of a
// sign-in that was not sent and of the statuses that end them.
TEST_F(IdentityPage, EveryStepIsReported) {
    PVMsgBus bus("kavropage", "127.0.0.1", broker.port());
    analyticstest::EventCapture capture(broker.port());
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([&](QWebFrame* frame) { return new QtIdentityMsgBusProxy(frame, &bus); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    ASSERT_TRUE(capture.ready(bus));
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroIdentityService"});
    auto recorded = [&](int n) {
        return pagetest::waitFor([&] { return pagetest::recordedSignals(frame).size() >= n; });
    };
    auto requests = [&](size_t n) {
        return pagetest::waitFor([&] { return service.matching(kCommandTopics).size() >= n; });
    };

    for (const char* slot : {"LoginSkip", "ForgotPassword", "LoginShowVerificationPrompt", "ResendVerificationClicked"})
        EXPECT_EQ(view.eval(QString("KavroIdentityService.%1()").arg(slot)), "0") << slot;
    view.eval("KavroIdentityService.CreateUserError('Password Too Short')");
    EXPECT_EQ(view.eval("KavroIdentityService.CreateUserViaSocial('Bo', 'Ng', 'bo@example.com', '', true, "
                        "'facebook', 'tok', 'exp')"),
              "0");
    ASSERT_TRUE(requests(1));
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(-19, "facebook")));
    ASSERT_TRUE(recorded(1));
    ASSERT_TRUE(reported(8));
    // A token too long to encipher: not sent, reported with the code "1";
    // the sign-in stays pending until the next status.
    EXPECT_EQ(view.eval("KavroIdentityService.LoginViaSocial('facebook', 'x'.repeat(3000), 'exp')"), "1");
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0, R"(,"last_action":4)")));
    ASSERT_TRUE(reported(11));
    // Any account type of a new account signs in; only the two known ones
    // are reported.
    EXPECT_EQ(view.eval("KavroIdentityService.CreateUser('Zoë', 'Lee', 'new@example.com', 'secret12', false)"), "0");
    ASSERT_TRUE(requests(2));
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0, "other")));
    ASSERT_TRUE(recorded(2));
    ASSERT_TRUE(requests(3));

    const QJsonArray records = pagetest::recordedSignals(frame);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject()["args"].toArray()[0].toObject()["create_user_errors"].toString(),
              "An account with this email already exists.");
    EXPECT_TRUE(records[1].toObject()["args"].toArray()[0].toObject()["CreateUserSuccess"].toBool());

    const auto events = capture.take(13);
    std::vector<std::string> got;
    std::map<std::string, char> sessions;
    for (const auto& e : events) {
        if (!sessions.count(e.session))
            sessions[e.session] = static_cast<char>('A' + sessions.size());
        got.push_back(std::string(1, sessions[e.session]) + " " + e.event);
    }
    // The forgotten-password report carries its origin as its sequence.
    ASSERT_EQ(events.size(), 13u);
    EXPECT_EQ(events[1].session, "forgot_password_button_click");
    const std::string facebook = R"(,["account_type","facebook"])";
    const std::string createClick = R"(,["action_origin_id","create_account_button_click"])";
    EXPECT_EQ(got, (std::vector<std::string>{
                       cloudEvent('A', "sign_in_skipped", R"(,["action_origin_id","log_in_skip_button_click"])"),
                       cloudEvent('B', "forgot_password", ""),
                       cloudEvent('C', "sign_in_verification_prompt", ""),
                       cloudEvent('D', "resend_verification_email", ""),
                       cloudEvent('E', "create_account_start", createClick + kKavro),
                       cloudEvent('E', "create_account_error", R"(,["error_text","password too short"])" + kKavro),
                       cloudEvent('E', "create_account_start", createClick + facebook),
                       cloudEvent('E', "create_account_error", R"(,["error_text","-19"])" + facebook),
                       cloudEvent('F', "sign_in_start", kLoginClick + facebook),
                       cloudEvent('F', "sign_in_error", R"(,["error_text","1"])" + facebook),
                       cloudEvent('F', "sign_in_finish", kKavro),
                       cloudEvent('E', "create_account_start", createClick + kKavro),
                       cloudEvent('F', "sign_in_start", kLoginClick + kKavro),
                   }));
    bus.disconnect();
}

}  // namespace
