// The cloud client's settings wrapper and its bridge to the identity
// service: a real broker, a plain libmosquitto client in the identity
// service's place (statuses enciphered with the test key tables), the
// scripted HTTPS server in the cloud's place. The bridge's threads run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "CloudFixture.h"
#include "IdentityTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/tidewell/PVSDKMeroviaSettings.h"

namespace {

using PVMessageBus::Authentication::PVMsgAuthenticationResp;
using PVSDKMerovia::Settings;
using PVSDKMerovia::SettingsMsgBus;

const char* const kRefreshTopic = "kavro/identity/command/refreshToken";

std::string tokensOf(pvsdk_merovia_settings* s) {
    char access[64] = "", refresh[64] = "";
    pvsdk_merovia_settings_get_oauth2_tokens(s, access, 64, refresh, 64, nullptr);
    return std::string(access) + "/" + refresh;
}

// The bridge on a real broker, the identity service's stand-in beside it.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.listen());
        bridge = std::make_unique<SettingsMsgBus>(&bus);
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    void TearDown() override {
        bridge.reset();
        bus.disconnect();
    }
    // An authentication status as the identity service sends it.
    std::string status(int code, const std::string& access, const std::string& refresh,
                       const std::string& baseurl = "https://cloud.invalid") {
        PVMsgAuthenticationResp m;
        m.SetServerURL(EncryptString(baseurl));
        m.SetUserAgent(EncryptString("Tidewell/2.0"));
        m.SetClientId(EncryptString("client-7"));
        m.SetClientSecret(EncryptString("secret-7"));
        m.SetAccessToken(EncryptString(access));
        m.SetRefreshToken(EncryptString(refresh));
        m.SetKavroUserId(EncryptString("user-7"));
        m.SetLoggedIn(true);
        m.ReturnCode.SetCode(code);
        return m.SerializeAsString();
    }
    bool answer(const std::string& text) { return service.status(identitytest::kAuthenticationTopic, text); }
    // The refresh token of the n-th refresh request, as Python's json reads it.
    std::string refreshRequested(size_t n) {
        const auto payloads = service.payloads(kRefreshTopic, n);
        if (payloads.size() < n)
            return "";
        return msgtest::jsonPairs(payloads[n - 1]);
    }
    // Signs in: the first status, applied at once.
    void signIn(const std::string& baseurl = "https://cloud.invalid") {
        ASSERT_TRUE(answer(status(0, "access-1", "refresh-1", baseurl)));
        ASSERT_TRUE(bustest::waitUntil([&] { return bridge->getMeroviaSettingsHandle() != nullptr; }));
        ASSERT_TRUE(bustest::waitUntil([&] { return bridge->getOauthAccessToken() == "access-1"; }));
    }

    identitytest::KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    identitytest::ServiceStandIn service{broker.port()};
    PVMsgBus bus{"tidewelltest", "127.0.0.1", broker.port()};
    std::unique_ptr<SettingsMsgBus> bridge;
};

}  // namespace

// The store appears with the second of user agent and base URL, holding
// every value cached before; later values are written through.
TEST(SettingsWrapper, StoreCreatedWithBaseUrlAndUserAgent) {
    Settings s;
    s.setOauthClientInfo("client-1", "secret-1");
    s.setOauthTokens("access-1", "refresh-1");
    s.setDeviceId("device 1");
    s.setOauthRefreshModes(3);
    s.setHttpConnectionTimeout(12);
    s.setUserAgentString("Agent/1");
    EXPECT_EQ(s.getMeroviaSettingsHandle(), nullptr);
    s.setServerBaseURL("https://a.invalid");
    pvsdk_merovia_settings* h = s.getMeroviaSettingsHandle();
    ASSERT_NE(h, nullptr);
    char text[64];
    ASSERT_EQ(pvsdk_merovia_settings_get_baseurl(h, text, 64), 0);
    EXPECT_STREQ(text, "https://a.invalid");
    ASSERT_EQ(pvsdk_merovia_settings_get_user_agent_string(h, text, 64), 0);
    EXPECT_STREQ(text, "Agent/1");
    char secret[64];
    ASSERT_EQ(pvsdk_merovia_settings_get_client_id_secret(h, text, 64, secret, 64), 0);
    EXPECT_STREQ(text, "client-1");
    EXPECT_STREQ(secret, "secret-1");
    EXPECT_EQ(tokensOf(h), "access-1/refresh-1");
    EXPECT_EQ(s.getDeviceId(), "device 1");
    EXPECT_EQ(s.getOauthRefreshModes(), 3u);

    s.setServerBaseURL("https://b.invalid");
    ASSERT_EQ(pvsdk_merovia_settings_get_baseurl(h, text, 64), 0);
    EXPECT_STREQ(text, "https://b.invalid");
    // An empty token leaves the store's own.
    s.setOauthTokens("access-2", "");
    EXPECT_EQ(tokensOf(h), "access-2/refresh-1");
    EXPECT_EQ(s.getOauthRefreshToken(), "refresh-1");
    s.clearOauthTokens();
    EXPECT_EQ(tokensOf(h), "/");
    // The store's token function keeps the cache in step.
    EXPECT_EQ(Settings::tokenRefreshCallback(&s, "access-3", "refresh-3", 0), 0);
    std::string access, refresh;
    s.getOauthTokens(access, refresh);
    EXPECT_EQ(access + "/" + refresh, "access-3/refresh-3");
}

// Three threads on one wrapper, as the push client, the proxy and a
// refreshing request use it: the cache is guarded (ThreadSanitizer checks).
TEST(SettingsWrapper, ThreeThreadsShareTheCache) {
    Settings s;
    s.setUserAgentString("Agent/1");
    s.setServerBaseURL("https://a.invalid");
    // The reader may run before either writer has stored anything.
    s.setOauthTokens("access-start", "refresh-start");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            s.setOauthTokens("access-" + std::to_string(i), "refresh-" + std::to_string(i));
    });
    std::thread told([&] {
        for (int i = 0; i < 2000; ++i)
            Settings::tokenRefreshCallback(&s, "told-access", "told-refresh", 0);
    });
    std::thread reader([&] {
        while (!stop) {
            const std::string access = s.getOauthAccessToken();
            EXPECT_TRUE(access.rfind("access-", 0) == 0 || access == "told-access") << access;
            s.setUserId("user");
            (void)s.getServerBaseURL();
        }
    });
    writer.join();
    told.join();
    stop = true;
    reader.join();
}

TEST_F(Bridge, StatusAppliedAtOnceWhenNobodyWaits) {
    signIn();
    EXPECT_EQ(bridge->getServerBaseURL(), "https://cloud.invalid");
    EXPECT_EQ(bridge->getUserAgentString(), "Tidewell/2.0");
    EXPECT_EQ(bridge->getOauthClientId(), "client-7");
    EXPECT_EQ(bridge->getOauthClientSecret(), "secret-7");
    EXPECT_EQ(bridge->getUserId(), "user-7");
    EXPECT_EQ(tokensOf(bridge->getMeroviaSettingsHandle()), "access-1/refresh-1");
}

// Bridges destroyed while statuses keep coming: the proxy's thread, which
// may be delivering one, ends before the proxy goes (it used to find the
// proxy's pointer cleared under it). Each bridge is made while none is on
// its way.
TEST_F(Bridge, DestroyedWhileStatusesArrive) {
    signIn();
    std::atomic<bool> sending{false}, idle{true}, stop{false};
    std::thread sender([&] {
        for (int i = 2; !stop; ++i) {
            idle = !sending;
            if (idle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            answer(status(0, "access-" + std::to_string(i), "refresh-x"));
        }
    });
    for (int round = 0; round < 10; ++round) {
        bridge.reset();
        sending = false;
        ASSERT_TRUE(bustest::waitUntil([&] { return idle.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last ones delivered
        bridge = std::make_unique<SettingsMsgBus>(&bus);
        sending = true;
        EXPECT_TRUE(bustest::waitUntil([&] { return bridge->getOauthAccessToken().rfind("access-", 0) == 0; }))
            << "round " << round;
    }
    bridge.reset();
    stop = true;
    sender.join();
}

// A refresh answered in time with code 0 applies the new tokens; one with
// another code fails and keeps the old ones.
TEST_F(Bridge, RefreshAnsweredOnTimeOrRefused) {
    signIn();
    auto refresh = std::async(std::launch::async, [&] { return bridge->refreshTokens(); });
    EXPECT_EQ(refreshRequested(1), R"([["msgGUID","Authentication::PVMsgTokenRefresh"],["id","IdentityProxy"],)"
                                   R"(["sender","tidewelltest"],["RefreshToken","refresh-1"]])");
    ASSERT_TRUE(answer(status(0, "access-2", "refresh-2")));
    EXPECT_EQ(refresh.get(), 0);
    EXPECT_EQ(tokensOf(bridge->getMeroviaSettingsHandle()), "access-2/refresh-2");

    refresh = std::async(std::launch::async, [&] { return bridge->refreshTokens(); });
    EXPECT_NE(refreshRequested(2), "");
    ASSERT_TRUE(answer(status(-17, "access-bad", "refresh-bad")));
    EXPECT_EQ(refresh.get(), -1);
    EXPECT_EQ(tokensOf(bridge->getMeroviaSettingsHandle()), "access-2/refresh-2");
}

// A wake-up of the refresh's condition without a status is no answer: the
// refresh goes on waiting and applies the status that then comes.
TEST_F(Bridge, WakeUpWithoutStatusKeepsWaiting) {
    struct Waker : SettingsMsgBus {
        using SettingsMsgBus::SettingsMsgBus;
        void wakeWithoutStatus() {
            kcore::AutoLock lock(&mMutex);
            mCondition.broadcast();
        }
    };
    bridge.reset();
    auto waker = std::make_unique<Waker>(&bus);
    Waker* w = waker.get();
    bridge = std::move(waker);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    signIn();
    auto refresh = std::async(std::launch::async, [&] { return bridge->refreshTokens(); });
    EXPECT_NE(refreshRequested(1), "");
    for (int i = 0; i < 5; ++i) {
        w->wakeWithoutStatus();
        EXPECT_EQ(refresh.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    }
    ASSERT_TRUE(answer(status(0, "access-2", "refresh-2")));
    EXPECT_EQ(refresh.get(), 0);
    EXPECT_EQ(tokensOf(bridge->getMeroviaSettingsHandle()), "access-2/refresh-2");
}

// No answer within 10 s: -1; the late status is then applied directly.
TEST_F(Bridge, LateStatusIsAppliedAfterTheWait) {
    signIn();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge->refreshTokens(), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(SettingsMsgBus::kRefreshWaitMs));
    EXPECT_EQ(tokensOf(bridge->getMeroviaSettingsHandle()), "access-1/refresh-1");
    ASSERT_TRUE(answer(status(0, "access-late", "refresh-late")));
    EXPECT_TRUE(
        bustest::waitUntil([&] { return tokensOf(bridge->getMeroviaSettingsHandle()) == "access-late/refresh-late"; }));
}

// The request core's 401: the bridge asks the identity service, and the
// repeat carries the token it issued.
TEST_F(Bridge, UnauthorizedRequestRetriesWithTheIssuedToken) {
    kavro::testing::HttpsServer server;
    ASSERT_TRUE(server.running());
    signIn(server.url(""));
    pvsdk_merovia_settings* h = bridge->getMeroviaSettingsHandle();
    pvsdk_merovia_settings_set_ssl_cacert(h, nullptr, server.tlsFiles().caFile.c_str());
    server.script("/data", {{"{}", 401}, {"{\"n\":1}"}});
    auto get = std::async(std::launch::async, [&] {
        cloudtest::Reply reply;
        const int rc =
            pvsdk_http_get(h, server.url("/data").c_str(), nullptr, nullptr, nullptr, &reply.buffer, 1, nullptr, 1);
        return std::make_pair(rc, reply.text());
    });
    EXPECT_NE(refreshRequested(1), "");
    ASSERT_TRUE(answer(status(0, "access-issued", "refresh-issued", server.url(""))));
    const auto result = get.get();
    EXPECT_EQ(result.first, 0);
    EXPECT_EQ(result.second, "{\"n\":1}");
    std::vector<kavro::testing::HttpsServer::Request> data;
    for (const auto& r : server.requests())
        if (r.path == "/data")
            data.push_back(r);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(data[1].header("Authorization"), "Bearer access-issued");
    // The built-in refresh never ran.
    for (const auto& r : server.requests())
        EXPECT_NE(r.path, "/v1/oauth2/token");
}

// A stale token that is no longer the current one: the store takes the
// cached tokens without asking; with no current token, -17.
TEST_F(Bridge, StaleTokenAfterAnotherRefresh) {
    signIn();
    pvsdk_merovia_settings* h = bridge->getMeroviaSettingsHandle();
    EXPECT_EQ(SettingsMsgBus::token_refresh_action_callback(bridge.get(), "access-0", h), 0);
    EXPECT_EQ(tokensOf(h), "access-1/refresh-1");
    EXPECT_EQ(SettingsMsgBus::token_refresh_action_callback(nullptr, "access-0", h), -3);
    bridge->clearOauthTokens();
    EXPECT_EQ(SettingsMsgBus::token_refresh_action_callback(bridge.get(), "access-0", h), -17);
    // Nothing was asked of the identity service.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(service.matching(kRefreshTopic).empty());
}

namespace {

// Signs in as another component does; keeps nothing.
struct SignInCallback : IdentityServiceCallbackInterface {
    void onAuthenticationStatus(PVMsgAuthenticationResp&) override {}
};

}  // namespace

// The identity stand-in in the service's place: a sign-in by another
// component fills the bridge, and a request answered 401 is repeated with
// the token the stand-in issued on the bridge's refresh.
TEST(BridgeWithIdentityService, RefreshThroughTheStandIn) {
    identitytest::KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    kavro::testing::HttpsServer server;
    ASSERT_TRUE(server.running());
    kavro::testing::TempDir dir;
    const std::string account = dir.file("demo-account.json");
    ASSERT_TRUE(kavro::testing::writeFile(
        account, R"({"account": {"email": "demo@example.com", "password": "Tide-Pool-2026", "firstName": "D"}})"));
    ASSERT_EQ(chmod(account.c_str(), 0600), 0);
    bustest::MqttObserver observer(broker.port());
    ASSERT_TRUE(observer.subscribe("kavro/identity/status/#"));
    kavro::services::testing::ServiceProcess identity(IDENTITY_SERVICE, broker.port(),
                                                      {"--demo-account", account, "--server-url", server.url("")});
    ASSERT_TRUE(identity.started());
    ASSERT_EQ(observer.waitFor("kavro/identity/status/isCredentialsStored", 1, 10000).size(), 1u);

    PVMsgBus bus("tidewelltest", "127.0.0.1", broker.port());
    auto bridge = std::make_unique<SettingsMsgBus>(&bus);
    ASSERT_EQ(bus.connect(), 0);
    PVMsgBus otherBus("kavrologin", "127.0.0.1", broker.port());
    SignInCallback callback;
    IdentityMsgBusProxy other(&otherBus, callback);
    ASSERT_EQ(otherBus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, observer));
    ASSERT_TRUE(bustest::syncWith(otherBus, observer));
    ASSERT_EQ(other.login("demo@example.com", "Tide-Pool-2026"), 0);
    ASSERT_TRUE(bustest::waitUntil([&] { return !bridge->getOauthAccessToken().empty(); }, 10000));
    pvsdk_merovia_settings* h = bridge->getMeroviaSettingsHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(bridge->getServerBaseURL(), server.url(""));
    const std::string first = bridge->getOauthAccessToken();
    pvsdk_merovia_settings_set_ssl_cacert(h, nullptr, server.tlsFiles().caFile.c_str());

    server.script("/data", {{"{}", 401}, {"{}"}});
    cloudtest::Reply reply;
    EXPECT_EQ(pvsdk_http_get(h, server.url("/data").c_str(), nullptr, nullptr, nullptr, &reply.buffer, 1, nullptr, 1),
              0);
    const std::string issued = bridge->getOauthAccessToken();
    EXPECT_NE(issued, first);
    std::vector<std::string> bearers;
    for (const auto& r : server.requests())
        if (r.path == "/data")
            bearers.push_back(r.header("Authorization"));
    EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer " + first, "Bearer " + issued}));

    // A refresh token the stand-in does not know is refused.
    bridge->setOauthRefreshToken("refresh-unknown");
    EXPECT_EQ(bridge->refreshTokens(), -1);
    EXPECT_EQ(bridge->getOauthAccessToken(), issued);
    other.disconnect();
    bridge.reset();
    otherBus.disconnect();
    bus.disconnect();
}
