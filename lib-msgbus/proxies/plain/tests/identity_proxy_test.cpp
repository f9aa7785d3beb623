// The identity proxy on a real mosquitto broker with a plain libmosquitto
// client in the identity service's place: its requests as the service
// receives them (Python's json, secrets deciphered by the openssl command and
// by DecryptString), the statuses the service sends as the callback gets
// them, and the launcher handshake.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/json/cJSON.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"

namespace {

using namespace identitytest;
using PVMessageBus::Authentication::PVMsgAuthenticationCredentialsStored;
using PVMessageBus::Authentication::PVMsgAuthenticationResp;
using PVMessageBus::Authentication::PVMsgCreateUserStatus;
using PVMessageBus::Authentication::PVSerializableExternCredentials;

// Each callback as one line, in order of arrival.
class Recorder : public IdentityServiceCallbackInterface {
public:
    // Both topics deliver the same class, so the leading word is what tells the two callbacks
    // apart in the record.
    void onSocialLinkStatus(PVMsgAuthenticationResp& s) override { add("social", s); }
    void onAuthenticationStatus(PVMsgAuthenticationResp& s) override { add("authentication", s); }
    void onCreateUserStatus(PVMsgCreateUserStatus& s) override {
        add("create " + s.GetUserName() + " " + std::to_string(s.ReturnCode.Code()));
    }
    void onIsCredentialsStored(PVMsgAuthenticationCredentialsStored& s) override {
        add(std::string("stored ") + (s.getCredentialsStored() ? "1" : "0"));
    }
    void onNetworkConnectionStatus(bool connected) override { add(std::string("network ") + (connected ? "1" : "0")); }

    // Returns a copy made under the lock, so a test can read it while callbacks add lines.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Returns as soon as n lines are there, even if there are more; the tests then compare the
    // full list to catch extra ones.
    bool waitFor(size_t n) {
        return bustest::waitUntil([&] { return lines().size() >= n; });
    }

private:
    // Builds a line such as "social e2 out -3" from the kind, the email, the login state and the
    // return code, and hands it to the overload below, which does the locking.
    void add(const char* kind, PVMsgAuthenticationResp& s) {
        add(std::string(kind) + " " + s.GetEmail() + " " + (s.GetLoggedIn() ? "in" : "out") + " " +
            std::to_string(s.ReturnCode.Code()));
    }
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class IdentityProxy : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests decipher the requests with this command. A skip in SetUp also keeps the test
        // body from running.
        if (!kavro::testing::haveProgram("openssl"))
            GTEST_SKIP() << "openssl command not installed";
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        // The service listens before the client connects, so no request can be sent ahead of its
        // subscription.
        ASSERT_TRUE(service.listen());
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    // gtest calls this after a skipped or failed SetUp too, so disconnect() has to cope with a bus
    // that was never connected.
    void TearDown() override { bus.disconnect(); }

    // Declared first, so the key tables are set up before a proxy can encipher anything and go
    // away after everything else. The broker comes before the two members that read its port.
    KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    ServiceStandIn service{broker.port()};
    PVMsgBus bus{"identityclient", "127.0.0.1", broker.port()};
    Recorder recorder;
};

TEST_F(IdentityProxy, RequestsCarrySecretsEncipheredAndTheRestPlain) {
    IdentityMsgBusProxy proxy(&bus, recorder);
    // The proxy was created on a connected bus, so the test syncs again before it relies on the
    // proxy's subscriptions.
    ASSERT_TRUE(bustest::syncWith(bus, service));
    // Written as "topic qos" in the order the proxy holds them, so a changed order or a QoS other
    // than 2 fails as well.
    std::vector<std::string> subscribed;
    for (const auto& s : proxy.getSubscriptions())
        subscribed.push_back(s.mTopic + " " + std::to_string(s.mQos));
    EXPECT_EQ(subscribed, (std::vector<std::string>{
                              "kavro/identity/status/socialLink 2", "kavro/identity/status/authentication 2",
                              "kavro/identity/status/createUser 2", "kavro/identity/status/isCredentialsStored 2",
                              "kavro/launcher/command/servicesRequired 2", "kavro/launcher/command/ready 2",
                              "kavro/system/status/internet 2"}));

    // A secret of 70 bytes enciphers to more than one Base64 line.
    const std::string longPassword(70, 'p');
    // The empty user ID is deliberate: the member has to appear in the request with an empty text
    // and not be left out.
    PVSerializableExternCredentials credentials;
    credentials.SetServiceName("youtube");
    credentials.SetUserID("");
    credentials.SetAccessToken("at-1");
    credentials.SetRefreshToken("rt-1");
    // The 70 bytes need at least 96 Base64 characters, more than the 64 that openssl puts on a
    // line, so a line break mishandled by either side would damage this password.
    EXPECT_EQ(proxy.login("someone@example.com", longPassword), 0);
    EXPECT_EQ(proxy.loginViaSocial("facebook", "fb-token", "2027-01-01"), 0);
    EXPECT_EQ(proxy.refreshAuthTokens("refresh-plain"), 0);
    EXPECT_EQ(proxy.logout(), 0);
    // The "ë" takes two bytes in UTF-8, which shows that names are enciphered as bytes and come
    // back whole.
    EXPECT_EQ(proxy.createUser("Zoë", "Lee", "ann@example.com", "secret12", false, "CH", "de"), 0);
    // The empty password is expected as an empty member without the "enc:" mark, since there is
    // nothing to encipher. The empty country and language are still sent.
    EXPECT_EQ(proxy.createUserViaSocial("Bo", "Ng", "bo@example.com", "", "facebook", "tok", "exp", true, "", ""), 0);
    EXPECT_EQ(proxy.setExternalCredentials(credentials), 0);
    EXPECT_EQ(proxy.clearExternalCredentials("youtube"), 0);

    const auto got = service.waitFor(kCommandTopics, 8);
    ASSERT_EQ(got.size(), 8u);
    // Both sign-ins share one topic and both account requests another; the service tells them
    // apart by their members, such as "Provider" or "Username".
    const std::vector<std::string> topics = {"login", "login", "refreshToken", "logout", "createUser", "createUser",
                                             "setExternalCredentials", "clearExternalCredentials"};
    std::vector<std::string> texts;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].topic, "kavro/identity/command/" + topics[i]);
        EXPECT_EQ(got[i].qos, 2);
        EXPECT_FALSE(got[i].retain);
        texts.push_back(got[i].payload);
    }
    // Common to the first six requests. The two about external credentials have no "id", so they
    // spell out their own beginning.
    const std::string head = R"(["id","IdentityProxy"],["sender","identityclient"])";
    const std::vector<std::string> expected = {
        R"([["msgGUID","Authentication::PVMsgAuthentication"],)" + head +
            R"(,["Username","enc:someone@example.com"],["Password","enc:)" + longPassword + R"("]])",
        R"([["msgGUID","Authentication::PVMsgAuthentication"],)" + head +
            R"(,["Provider","enc:facebook"],["Token","enc:fb-token"],["Expire","enc:2027-01-01"]])",
        R"([["msgGUID","Authentication::PVMsgTokenRefresh"],)" + head + R"(,["RefreshToken","refresh-plain"]])",
        R"([["msgGUID","Authentication::PVMsgLogout"],)" + head + "]",
        R"([["msgGUID","Authentication::PVMsgCreateUser"],)" + head +
            R"(,["first_name","enc:Zoë"],["last_name","enc:Lee"],["username","enc:ann@example.com"],)"
            R"(["password","enc:secret12"],["newsletter_signup",false],["country","CH"],["language","de"]])",
        R"([["msgGUID","Authentication::PVMsgCreateUser"],)" + head +
            R"(,["first_name","enc:Bo"],["last_name","enc:Ng"],["username","enc:bo@example.com"],)"
            R"(["password",""],["newsletter_signup",true],["country",""],["language",""],)"
            R"(["provider","enc:facebook"],["token","enc:tok"],["expire","enc:exp"]])",
        R"([["msgGUID","SetExternalCredentials::PVMsgSetExternalCredentials"],["sender","identityclient"],)"
        R"(["externalCredentials",[["serviceName","youtube"],["UserID",""],["access_token","at-1"],)"
        R"(["refresh_token","rt-1"]]]])",
        R"([["msgGUID","ClearExternalCredentials::PVMsgClearExternalCredentials"],["sender","identityclient"],)"
        R"(["ServiceName","youtube"]])",
    };
    // Deciphers the secrets with the test's key tables and lists the members in order. In the
    // expected texts "enc:" marks a value that travelled enciphered, so a secret sent as plain
    // text would not match.
    const std::vector<std::string> pairs = keys.requestPairs(texts);
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i], expected[i]) << i;

    // The receiving side's own deciphering agrees with openssl's.
    cJSON* login = cJSON_Parse(texts[0].c_str());
    ASSERT_NE(login, nullptr);
    // The compared text belongs to the parsed tree, so the tree is deleted after this line and not
    // before.
    EXPECT_EQ(DecryptString(cJSON_GetObjectItem(login, "Password")->valuestring), longPassword);
    cJSON_Delete(login);
}

// EncryptString gives an empty text for a failure: a request with such a
// secret would carry an empty member and be reported as sent. It is not sent
// and reports failure; an empty secret is no failure.
TEST_F(IdentityProxy, RequestWhoseSecretFailsToEncipherIsNotSent) {
    IdentityMsgBusProxy proxy(&bus, recorder);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    // A secret as long as the whole crypt buffer does not fit once enciphered, which makes the
    // failure happen on demand.
    const std::string tooLong(KavroEncryption::kCryptBufferSize, 'x');
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    // The oversized value moves through different positions, with valid values around it, to show
    // that one failing secret is enough to hold back the whole request. The lambdas refer to proxy
    // and tooLong, which both outlive the list.
    const std::vector<Case> cases = {
        {"login user name", [&] { return proxy.login(tooLong, "pw"); }},
        {"login password", [&] { return proxy.login("u@example.com", tooLong); }},
        {"social token", [&] { return proxy.loginViaSocial("facebook", tooLong, "e"); }},
        {"account first name", [&] { return proxy.createUser(tooLong, "L", "u", "p", false, "US", "en"); }},
        {"social account expiry",
         [&] { return proxy.createUserViaSocial("F", "L", "u", "p", "facebook", "t", tooLong, false, "", ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), kIdentityRequestNotSent);
    }
    // Unreadable key tables: every secret fails, requests without secrets
    // still go out, and so does a sign-in whose secrets are empty.
    keys.makeUnreadable();
    EXPECT_EQ(proxy.login("u@example.com", "pw"), kIdentityRequestNotSent);
    EXPECT_EQ(proxy.createUser("F", "L", "u", "p", true, "US", "en"), kIdentityRequestNotSent);
    EXPECT_EQ(proxy.refreshAuthTokens("r"), 0);
    // Empty secrets need no key, so this sign-in succeeds where the one with "pw" was refused.
    EXPECT_EQ(proxy.login("", ""), 0);
    EXPECT_EQ(proxy.logout(), 0);

    const auto got = service.waitFor(kCommandTopics, 3);
    // Of the ten requests made, the five oversized ones and the two without tables must be
    // missing, which leaves three in the order of the calls.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].topic, "kavro/identity/command/refreshToken");
    EXPECT_EQ(got[1].topic, "kavro/identity/command/login");
    EXPECT_EQ(got[2].topic, "kavro/identity/command/logout");
    // A refused request that was sent after all could still be on its way, so the test syncs and
    // counts once more.
    ASSERT_TRUE(bustest::syncWith(bus, service));
    EXPECT_EQ(service.matching(kCommandTopics).size(), 3u);
}

TEST_F(IdentityProxy, StatusesReachTheCallbackOfTheirTopic) {
    IdentityMsgBusProxy proxy(&bus, recorder);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    const std::string signedIn =
        R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","email":"e1","logged_in":true})";
    // Nine messages, six callbacks. A missing "msgGUID" is accepted, while one that names another
    // class drops the message. A missing "ReturnCode" reads as 0, which is why the first line ends
    // in "in 0".
    const std::vector<std::pair<const char*, std::string>> sent = {
        {kAuthenticationTopic, signedIn},
        // The same class on the social-link topic.
        {kSocialLinkTopic, R"({"email":"e2","logged_in":false,"ReturnCode":{"Code":-3}})"},
        // Another class's identity, and text that is no JSON: dropped.
        {kAuthenticationTopic, R"({"msgGUID":"Authentication::PVMsgCreateUserStatus","email":"e3"})"},
        {kAuthenticationTopic, "not json"},
        {kCreateUserTopic, R"({"msgGUID":"Authentication::PVMsgCreateUserStatus","username":"ann",)"
                           R"("ReturnCode":{"Code":-19},"account_type":"kavro"})"},
        {kCredentialsStoredTopic, R"({"credentialsStored":true})"},
        // Without "InternetConnected": not connected.
        {kInternetTopic, R"({"msgGUID":"System::PVMsgSystemStatus::Internet"})"},
        {kInternetTopic, R"({"msgGUID":"System::PVMsgSystemStatus::Power","InternetConnected":true})"},
        {kInternetTopic, R"({"InternetConnected":true})"},
    };
    for (const auto& s : sent)
        ASSERT_TRUE(service.status(s.first, s.second));
    // The last message sent is a valid one, so its line shows that the three to be dropped have
    // been handled before it.
    ASSERT_TRUE(recorder.waitFor(6));
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"authentication e1 in 0", "social e2 out -3",
                                                          "create ann -19", "stored 1", "network 0", "network 1"}));
}

TEST_F(IdentityProxy, LauncherIsAskedForTheServiceOnceOnTheFirstTrue) {
    IdentityMsgBusProxy proxy(&bus, recorder);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    const std::string connected = R"({"InternetConnected":true})";
    // "tru" and "trueish" rule out a comparison by prefix in either direction. The first exact
    // "true" triggers the request, and the second must not repeat it.
    for (const std::string& ready : {std::string("false"), std::string("tru"), std::string("trueish"),
                                     std::string("true"), std::string("true")})
        ASSERT_TRUE(service.publish(kLauncherReadyTopic, ready));
    // The proxy handles its messages in order: once this status arrived,
    // every announcement has been handled.
    ASSERT_TRUE(service.status(kInternetTopic, connected));
    ASSERT_TRUE(recorder.waitFor(1));
    // The status shows that the proxy has finished, but its request may still be travelling to the
    // service; syncing comes before the exact count.
    ASSERT_TRUE(bustest::syncWith(bus, service));
    const auto requests = service.matching(kServicesRequiredTopic);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].qos, 2);
    EXPECT_EQ(msgtest::jsonPairs(requests[0].payload),
              R"([["msgGUID","Launcher::PVMsgLaunchServices"],["id","login"],["sender","identityclient"],)"
              R"(["Services",["identity"]]])");
}

TEST(IdentityProxyWithoutBus, EveryRequestFails) {
    // Overriding this one operation is enough to create an object, so the interface has default
    // bodies for the others.
    struct Silent : IdentityServiceCallbackInterface {
        void onAuthenticationStatus(PVMsgAuthenticationResp&) override {}
    } callback;
    IdentityMsgBusProxy proxy(nullptr, callback);
    // The name comes from the bus, so without one it is empty instead of a crash.
    EXPECT_EQ(proxy.getName(), "");
    // Without a bus these requests return 1, but the two about external credentials return -1.
    // Callers should therefore test for a result other than 0 and not for a positive one.
    EXPECT_EQ(proxy.login("u", "p"), 1);
    EXPECT_EQ(proxy.loginViaSocial("facebook", "t", "e"), 1);
    EXPECT_EQ(proxy.refreshAuthTokens("r"), 1);
    EXPECT_EQ(proxy.logout(), 1);
    EXPECT_EQ(proxy.createUser("F", "L", "u", "p", false, "", ""), 1);
    EXPECT_EQ(proxy.createUserViaSocial("F", "L", "u", "p", "facebook", "t", "e", false, "", ""), 1);
    EXPECT_EQ(proxy.setExternalCredentials(PVSerializableExternCredentials()), -1);
    EXPECT_EQ(proxy.clearExternalCredentials("youtube"), -1);
}

}  // namespace
