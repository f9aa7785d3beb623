// The identity object's answers to every status code it tells apart, with
// the internet state unknown, on and off, and the edge cases of the sign-in
// flag and the remembered account: a real broker with the identity service
// played by a plain libmosquitto client; the signals are taken as emitted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

namespace {

using namespace identitytest;

const char* const kLoginTopic = "kavro/identity/command/login";
const std::string kDisconnected = "Network is disconnected.";

class IdentityStatus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kavro::testing::haveProgram("openssl"))
            GTEST_SKIP() << "openssl command not installed";
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.listen());
        for (auto signal : {&QtIdentityMsgBusProxy::LoginCallback, &QtIdentityMsgBusProxy::LogoutCallback,
                            &QtIdentityMsgBusProxy::CreateUserCallback, &QtIdentityMsgBusProxy::SocialLinkCallback}) {
            const char* name = signal == &QtIdentityMsgBusProxy::LoginCallback    ? "login"
                               : signal == &QtIdentityMsgBusProxy::LogoutCallback ? "logout"
                               : signal == &QtIdentityMsgBusProxy::CreateUserCallback ? "create"
                                                                                      : "social";
            QObject::connect(&object, signal, [this, name](QString text) {
                std::lock_guard<std::mutex> lock(mutex);
                signals_.push_back(std::string(name) + " " + text.toStdString());
            });
        }
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    void TearDown() override { bus.disconnect(); }

    // Every signal since the last call, once the object has handled every
    // status sent before (a social-link status marks the point).
    std::vector<std::string> settle() {
        EXPECT_TRUE(service.status(kSocialLinkTopic, R"({"ReturnCode":{"Code":4242}})"));
        const std::string marker = R"(social {"return_code":4242})";
        EXPECT_TRUE(bustest::waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !signals_.empty() && signals_.back() == marker;
        }));
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out(signals_.begin(), signals_.end() - (signals_.empty() ? 0 : 1));
        signals_.clear();
        return out;
    }
    void network(bool connected) {
        ASSERT_TRUE(service.status(kInternetTopic, std::string(R"({"InternetConnected":)") +
                                                       (connected ? "true" : "false") + "}"));
    }
    std::string authStatus(bool loggedIn, int code, const std::string& extra = "") {
        return std::string(R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","logged_in":)") +
               (loggedIn ? "true" : "false") + extra + R"(,"ReturnCode":{"Code":)" + std::to_string(code) + "}}";
    }
    std::string createStatus(int code, const std::string& type = "kavro") {
        return R"({"username":"u@example.com","ReturnCode":{"Code":)" + std::to_string(code) +
               R"(,"DebugMessage":"service says no"},"account_type":")" + type + R"("})";
    }
    size_t loginRequests() {
        EXPECT_TRUE(bustest::syncWith(bus, service));
        return service.matching(kLoginTopic).size();
    }

    KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    ServiceStandIn service{broker.port()};
    PVMsgBus bus{"kavrostatus", "127.0.0.1", broker.port()};
    QtIdentityMsgBusProxy object{nullptr, &bus};
    std::mutex mutex;
    std::vector<std::string> signals_;
};

std::string failedLogin(const std::string& errors, int code) {
    return R"(login {"email":"","first_name":"","last_name":"","nick_name":"","logged_in":false,)"
           R"("avatar_photo_url":"","login_errors":")" +
           errors + R"(","error_code":)" + std::to_string(code) + "}";
}

TEST_F(IdentityStatus, LoginErrorsFollowTheCodeAndTheNetwork) {
    // Until an internet status arrives the network counts as connected: a
    // success claims no network error.
    object.Login("u@example.com", "pw");
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0)));
    EXPECT_EQ(settle(), (std::vector<std::string>{
                            R"(login {"email":"","first_name":"","last_name":"","nick_name":"","logged_in":true,)"
                            R"("avatar_photo_url":"","login_errors":""})"}));

    const struct {
        int code;
        const char* connected;
        const char* disconnected;
    } cases[] = {
        {-17, "Either username or password are incorrect.", "Either username or password are incorrect."},
        {-21, "Network is disconnected.", "Network is disconnected."},
        {-38, "Account has not been verified. Please verify your account.", "Network is disconnected."},
        {-39, "Account has been suspended.", "Network is disconnected."},
        {-40, "Invalid email or password.", "Network is disconnected."},
        {-51, "This account is locked.", "Network is disconnected."},
        {-99, "", "Network is disconnected."},
    };
    for (bool connected : {true, false}) {
        network(connected);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + (connected ? " connected" : " disconnected"));
            EXPECT_EQ(object.Login("u@example.com", "pw"), 0);
            ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, c.code)));
            EXPECT_EQ(settle(), std::vector<std::string>{failedLogin(connected ? c.connected : c.disconnected, c.code)});
        }
    }
    // A success while disconnected says so, without "error_code".
    object.Login("u@example.com", "pw");
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0)));
    EXPECT_EQ(settle(), (std::vector<std::string>{
                            R"(login {"email":"","first_name":"","last_name":"","nick_name":"","logged_in":true,)"
                            R"("avatar_photo_url":"","login_errors":"Network is disconnected."})"}));
}

TEST_F(IdentityStatus, CreateUserErrorsFollowTheCodeAndTheNetwork) {
    const std::vector<std::pair<int, std::string>> cases = {
        {-19, "An account with this email already exists."},
        {-21, "Network is disconnected."},
        {-39, "Account already exists and is suspended."},
        {-41, "You have entered an invalid email."},
        {-42, "Account with that email already exists."},
        {-51, "Account already exists and is blocked."},
        {-52, "Please enter an email address."},
        {-53, "Password needs to be at least 8 characters long."},
        {-54, "Password cannot contain email."},
        {-55, "Password confirmation does not match."},
        {-56, "Country is Invalid."},
        {-57, "Language is Invalid."},
    };
    for (bool connected : {true, false}) {
        network(connected);
        std::vector<std::pair<int, std::string>> all = cases;
        // Any other code: the service's own message, unless disconnected.
        all.push_back({-99, connected ? "service says no" : kDisconnected});
        for (const auto& c : all) {
            SCOPED_TRACE(std::to_string(c.first) + (connected ? " connected" : " disconnected"));
            ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(c.first)));
            EXPECT_EQ(settle(), std::vector<std::string>{R"(create {"CreateUserSuccess":false,"FirstName":"",)"
                                                         R"("LastName":"","UserName":"u@example.com",)"
                                                         R"("NewsLetterSignup":false,"create_user_errors":")" +
                                                         c.second + "\"}"});
        }
    }
}

TEST_F(IdentityStatus, SignInFlagDecidesBetweenLoginAndLogoutCallbacks) {
    const std::string signedOut = R"(logout {"email":"","first_name":"","last_name":"","nick_name":"",)"
                                  R"("logged_in":false,"avatar_photo_url":"","login_errors":""})";
    // No sign-in pending: a sign-out status is a logout, a failure nothing.
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0)));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, -17)));
    EXPECT_EQ(settle(), std::vector<std::string>{signedOut});
    // A sign-in pending: "not signed in" with code 0 emits nothing and ends it.
    object.Login("u@example.com", "pw");
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0)));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0)));
    EXPECT_EQ(settle(), std::vector<std::string>{signedOut});
    // The pre-credentials state leaves it pending; a sign-in with external
    // credentials emits nothing but ends it.
    object.Login("u@example.com", "pw");
    ASSERT_TRUE(service.status(kAuthenticationTopic, R"({"id":"IdentityPreInitCredentials","logged_in":false})"));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, -40)));
    object.Login("u@example.com", "pw");
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(true, 0, R"(,"last_action":4)")));
    ASSERT_TRUE(service.status(kAuthenticationTopic, authStatus(false, 0)));
    EXPECT_EQ(settle(), (std::vector<std::string>{failedLogin("Invalid email or password.", -40), signedOut}));
}

// A secret that fails to encipher: the page gets the failure and no
// request goes out.
TEST_F(IdentityStatus, SecretThatFailsToEncipherSendsNothing) {
    const QString tooLong(static_cast<int>(KavroEncryption::kCryptBufferSize), QChar('x'));
    EXPECT_EQ(object.Login(tooLong, "pw"), 1);
    EXPECT_EQ(object.CreateUser("F", "L", "u@example.com", tooLong, false), 1);
    EXPECT_EQ(object.LoginViaSocial("facebook", tooLong, "2030"), 1);
    EXPECT_TRUE(bustest::syncWith(bus, service));
    EXPECT_TRUE(service.matching(kCommandTopics).empty());
}

TEST_F(IdentityStatus, RememberedAccountSignsInOnceAfterItsCreation) {
    // Success with a one-character password: no automatic sign-in.
    ASSERT_EQ(object.CreateUser("F", "L", "u@example.com", "p", false), 0);
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0)));
    ASSERT_EQ(settle().size(), 1u);
    EXPECT_EQ(loginRequests(), 0u);
    // A social account with an empty password: none either.
    ASSERT_EQ(object.CreateUserViaSocial("F", "L", "u@example.com", "", true, "facebook", "tok", "exp"), 0);
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0, "facebook")));
    ASSERT_EQ(settle().size(), 1u);
    EXPECT_EQ(loginRequests(), 0u);
    // A failed creation forgets the account: a later success signs nothing in.
    ASSERT_EQ(object.CreateUser("F", "L", "u@example.com", "secret12", false), 0);
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(-19)));
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0)));
    ASSERT_EQ(settle().size(), 2u);
    EXPECT_EQ(loginRequests(), 0u);
    // A success signs in once; the account is forgotten after that.
    ASSERT_EQ(object.CreateUser("F", "L", "u@example.com", "secret12", false), 0);
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0)));
    ASSERT_TRUE(service.status(kCreateUserTopic, createStatus(0)));
    ASSERT_EQ(settle().size(), 2u);
    EXPECT_EQ(loginRequests(), 1u);

    const std::vector<std::string> texts = service.payloads(kCommandTopics, 5);
    ASSERT_EQ(texts.size(), 5u);
    const std::vector<std::string> pairs = keys.requestPairs({texts[1], texts[4]});
    ASSERT_EQ(pairs.size(), 2u);
    // The page's token and expiry in their own members.
    EXPECT_NE(pairs[0].find(R"(["provider","enc:facebook"],["token","enc:tok"],["expire","enc:exp"])"),
              std::string::npos)
        << pairs[0];
    EXPECT_NE(pairs[1].find(R"(["Username","enc:u@example.com"],["Password","enc:secret12"])"), std::string::npos)
        << pairs[1];
}

}  // namespace
