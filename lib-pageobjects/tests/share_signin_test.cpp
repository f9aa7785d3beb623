// The share object's provider sign-in against a scripted HTTPS server on
// 127.0.0.1 (Python's http.server with ssl, certificates of its own): what
// each request carried as the server's parse_qs read it, the signals the
// page receives, and libcurl's check of the server's certificate with and
// without the application's certificate bundle.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <filesystem>
#include <string>
#include <vector>

#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtShareServiceCurlHelper.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServicePollAuthWorker.h"
#include "kavro/testing/HttpsServer.h"

namespace {

using kavro::testing::HttpsServer;

const char* const kTokenPath = "/o/oauth2/token";
const char* const kChannelsPath = "/youtube/v3/channels";
const char* const kDevicePath = "/device/code";
const char* const kPollPath = "/device/token";
// Values with the characters a form or query would change unencoded.
const char* const kClientId = "123456789012-abc+def.apps.example.com";
const char* const kClientSecret = "s3cr&t=x+y/z";
const char* const kApiKey = "AIzaSy+key&39=characters..............";

// An application root whose certificates folder holds the server's CA as
// the bundle, the provider addresses pointed at the server, and the
// provider credentials in the environment.
class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        ASSERT_TRUE(server.running());
        const std::string certificates = root.file("Resources/Certificates");
        std::filesystem::create_directories(certificates);
        ASSERT_TRUE(kavro::testing::writeFile(certificates + "/curl-ca-bundle.crt",
                                              kavro::testing::readFile(server.tlsFiles().caFile)));
        env.set("KAVRO_APP_ROOT", root.path());
        env.set("KAVRO_SHARE_YOUTUBE_CLIENT_ID", kClientId);
        env.set("KAVRO_SHARE_YOUTUBE_CLIENT_SECRET", kClientSecret);
        env.set("KAVRO_SHARE_YOUTUBE_API_KEY", kApiKey);
        env.set("KAVRO_SHARE_YOUTUBE_TOKEN_URL", server.url(kTokenPath));
        env.set("KAVRO_SHARE_YOUTUBE_CHANNELS_URL", server.url(kChannelsPath));
        env.set("KAVRO_SHARE_YOUTUBE_REDIRECT_URL", "https://www.example.com/desktop/google-oauth2-callback");
        // A linked YouTube account enters its client id and secret.
        PVMessageBus::Authentication::PVMsgAuthenticationResp status;
        ASSERT_TRUE(status.DeserializeString(
            R"({"externalServicesCredentialsInfo":[{"serviceName":"youtube","externalCredentials":)"
            R"({"access_token":"old"}}]})"));
        object.onAuthenticationStatus(status);

        QObject::connect(&object, &QtShareServiceMsgBusProxy::AccessCodeReady,
                         [this](QString t) { got.push_back("code " + t.toStdString()); });
        QObject::connect(&object, &QtShareServiceMsgBusProxy::AuthorizationReady,
                         [this](QString t) { got.push_back("auth " + t.toStdString()); });
        QObject::connect(&object, &QtShareServiceMsgBusProxy::StopPolling, [this] { got.push_back("stop"); });
        QObject::connect(&object, &QtShareServiceMsgBusProxy::AccessTokenReady,
                         [this](QString t) { got.push_back("ready " + t.toStdString()); });
        QObject::connect(&object, &QtShareServiceMsgBusProxy::CreateChannelRequired,
                         [this] { got.push_back("channel"); });
        QObject::connect(&object, &QtShareServiceMsgBusProxy::HasAccessTokenCallback,
                         [this](QString t) { got.push_back("token " + t.toStdString()); });
    }

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(got);
        return out;
    }

    HttpsServer server;
    kavro::testing::TempDir root;
    kavro::testing::ScopedEnv env;
    QtShareServiceMsgBusProxy object{nullptr, nullptr};
    std::vector<std::string> got;
};

std::string ready(const std::string& dest, bool value) {
    return "ready {\n\t\"destination\":\t\"" + dest + "\",\n\t\"ready\":\t\"" + (value ? "true" : "false") + "\"\n}";
}
const std::string kYouTubeToken = "token {\n\t\"shareType\":\t\"youtube\",\n\t\"hasAccessToken\":\ttrue\n}";

TEST_F(SignIn, CertificateIsCheckedWithTheApplicationsBundle) {
    server.script("/plain", {{R"({"ok":1})"}});
    std::string body;
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(server.url("/plain?a=1"), "", body,
                                                           QtShareServiceCurlHelper::kMethodHttpGet),
              0);
    EXPECT_EQ(body, R"({"ok":1})");
    const KavroFileURIRef bundle = QtShareServiceCurlHelper::GetSSLCertificateFilePath();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->Path(), root.file("Resources/Certificates/curl-ca-bundle.crt"));

    // Without the folder libcurl checks with the system's authorities,
    // which never signed the server's certificate.
    env.set("KAVRO_APP_ROOT", root.file("elsewhere"));
    EXPECT_EQ(QtShareServiceCurlHelper::GetSSLCertificateFilePath(), nullptr);
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(server.url("/plain"), "", body,
                                                           QtShareServiceCurlHelper::kMethodHttpGet),
              60);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, R"({"a":["1"]})");
}

TEST_F(SignIn, AccessCodeIsPassedOnWithItsDestination) {
    server.script(kDevicePath, {{R"({"device_code":"dc","interval":5})"},
                                {R"({"error":"invalid_client"})", 401},
                                {"[1,2]"}});
    object.GetAccessCode("youtube", QString::fromStdString(server.url(kDevicePath)), "client_id=c&scope=s");
    object.GetAccessCode("youtube", QString::fromStdString(server.url(kDevicePath)), "");
    object.GetAccessCode("youtube", QString::fromStdString(server.url(kDevicePath)), "x=1");
    // Refused by the certificate check: nothing.
    env.set("KAVRO_APP_ROOT", root.file("elsewhere"));
    object.GetAccessCode("youtube", QString::fromStdString(server.url(kDevicePath)), "x=1");
    EXPECT_EQ(take(), (std::vector<std::string>{R"(code {"device_code":"dc","interval":5,"dest":"youtube"})",
                                                R"(code {"error":"invalid_client","dest":"youtube"})"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].form, R"({"client_id":["c"],"scope":["s"]})");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(SignIn, CodeExchangeEncodesEveryValueAndChecksTheChannel) {
    server.script(kTokenPath, {{R"({"access_token":"ya29+a&b=c","refresh_token":"1//r+t"})"}});
    server.script(kChannelsPath, {{R"({"items":[{"status":{"isLinked":false}},{"status":{"isLinked":true}}]})"}});
    object.GetAccessTokenFromCode("youtube", "4/0A+b&c=d");
    EXPECT_EQ(take(), (std::vector<std::string>{kYouTubeToken, ready("youtube", true)}));
    EXPECT_TRUE(object.HasAccessToken("youtube"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kTokenPath);
    EXPECT_EQ(requests[0].form, std::string(R"({"client_id":[")") + kClientId + R"("],"client_secret":[")" +
                                    kClientSecret + R"("],"code":["4/0A+b&c=d"],)"
                                    R"("grant_type":["authorization_code"],)"
                                    R"("redirect_uri":["https://www.example.com/desktop/google-oauth2-callback"]})");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, kChannelsPath);
    EXPECT_EQ(requests[1].query, std::string(R"({"access_token":["ya29+a&b=c"],"key":[")") + kApiKey +
                                     R"("],"mine":["true"],"part":["status"]})");
}

TEST_F(SignIn, AccountWithoutChannelWaitsForItsCreation) {
    server.script(kTokenPath, {{R"({"access_token":"at","refresh_token":"rt"})"}});
    server.script(kChannelsPath, {{R"({"items":[{"status":{"isLinked":true}},{"status":{"isLinked":false}}]})"}});
    object.ChannelCreated();  // nothing pending yet
    object.GetAccessTokenFromCode("youtube", "code");
    EXPECT_EQ(take(), (std::vector<std::string>{ready("youtube", false), "channel"}));
    object.ChannelCreated();
    EXPECT_EQ(take(), (std::vector<std::string>{kYouTubeToken, ready("youtube", true)}));
}

TEST_F(SignIn, ExchangeWithoutBothTokensOrJsonIsNotReady) {
    server.script(kTokenPath, {{R"({"access_token":"at"})"}, {"<html>"}, {R"({"error":"invalid_grant"})", 400}});
    // Any channel answer but a list of statuses counts as linked.
    server.script(kChannelsPath, {{R"({"items":{}})"}, {"", 500}});
    object.GetAccessTokenFromCode("youtube", "c1");
    object.GetAccessTokenFromCode("youtube", "c2");
    object.GetAccessTokenFromCode("youtube", "c3");
    // No address for Facebook: the transfer fails and nothing is emitted.
    env.set("KAVRO_SHARE_FACEBOOK_APP_ID", "fb-id");
    env.set("KAVRO_SHARE_FACEBOOK_APP_SECRET", "fb-secret");
    object.GetAccessTokenFromCode("facebook", "c4");
    EXPECT_EQ(take(), (std::vector<std::string>{ready("youtube", false), ready("youtube", false),
                                                ready("youtube", false)}));
    EXPECT_EQ(server.requests().size(), 5u);
}

// The credentials are the configuration's at the moment of the exchange:
// for a first link (no status has named the provider) and after a status
// that did, on an object that has seen one and on one that has not.
TEST_F(SignIn, ExchangeSendsTheConfiguredCredentialsOrNothing) {
    server.script(kTokenPath, {{R"({"error":"invalid_grant"})", 400}});
    env.set("KAVRO_SHARE_YOUTUBE_CLIENT_ID", "id-2");
    env.set("KAVRO_SHARE_YOUTUBE_CLIENT_SECRET", "secret-2");
    QtShareServiceMsgBusProxy firstLink{nullptr, nullptr};
    firstLink.GetAccessTokenFromCode("youtube", "c1");
    object.GetAccessTokenFromCode("youtube", "c2");
    EXPECT_EQ(take(), (std::vector<std::string>{ready("youtube", false)}));
    // Each exchange: the token request, then the channel check.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : {requests[0], requests[2]}) {
        EXPECT_EQ(request.path, kTokenPath);
        EXPECT_NE(request.form.find(R"("client_id":["id-2"],"client_secret":["secret-2"])"), std::string::npos)
            << request.form;
    }

    // Without an id or a secret nothing is sent and the page hears that the
    // link is not ready.
    for (const char* missing : {"KAVRO_SHARE_YOUTUBE_CLIENT_ID", "KAVRO_SHARE_YOUTUBE_CLIENT_SECRET"}) {
        SCOPED_TRACE(missing);
        kavro::testing::ScopedEnv without;
        without.unset(missing);
        object.GetAccessTokenFromCode("youtube", "c3");
        EXPECT_EQ(take(), (std::vector<std::string>{ready("youtube", false)}));
    }
    object.GetAccessTokenFromCode("facebook", "c4");
    EXPECT_EQ(take(), (std::vector<std::string>{ready("facebook", false)}));
    EXPECT_EQ(server.requests().size(), 4u);
}

// Only HTTPS is spoken, for redirects too: a redirect to a clear-text
// address is not followed (the body with the secret never goes out again
// in the clear), one to another HTTPS address is.
TEST_F(SignIn, RequestsAndRedirectsAreHttpsOnly) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    const std::string clear = "http://127.0.0.1:" + std::to_string(plain.serverPort());
    HttpsServer::Answer toClear("", 307);
    toClear.headers = {{"Location", clear + kTokenPath}};
    HttpsServer::Answer toHttps("", 307);
    toHttps.headers = {{"Location", server.url("/moved")}};
    server.script("/clear", {toClear});
    server.script("/secure", {toHttps});
    server.script("/moved", {{R"({"ok":1})"}});
    std::string body;
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(server.url("/clear"), "client_secret=s", body,
                                                           QtShareServiceCurlHelper::kMethodPost),
              1);  // unsupported protocol
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(server.url("/secure"), "client_secret=s", body,
                                                           QtShareServiceCurlHelper::kMethodPost),
              0);
    EXPECT_EQ(body, R"({"ok":1})");
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(clear + kTokenPath, "client_secret=s", body,
                                                           QtShareServiceCurlHelper::kMethodPost),
              1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.hasPendingConnections());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/moved");
    EXPECT_EQ(requests[2].body, "client_secret=s");
}

TEST_F(SignIn, SilentServerIsGivenUpAfterTheTimeLimit) {
    // The answer would come after 40 s; the transfer gives up at 30 s with
    // libcurl's time-out code, and the slot emits nothing.
    server.script(kDevicePath, {{R"({"late":true})", 200, 40}});
    std::string body;
    EXPECT_EQ(QtShareServiceCurlHelper::ExecuteCurlRequest(server.url(kDevicePath), "x=1", body,
                                                           QtShareServiceCurlHelper::kMethodPost),
              28);
    EXPECT_TRUE(take().empty());
}

TEST(PollTries, FollowTheInterval) {
    const struct {
        int intervalMs;
        int tries;
    } cases[] = {{5000, 12}, {2000, 30}, {1999, 60}, {1000, 60}, {500, 12}, {61000, 0}, {0, 60}, {-250, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(QtShareServicePollAuthWorker::TriesFor(c.intervalMs), c.tries) << c.intervalMs;
}

TEST_F(SignIn, PollingPassesEveryAnswerOnUntilTheTriesAreUsedUp) {
    server.script(kPollPath, {{R"({"error":"authorization_pending"})", 428}, {R"({"access_token":"a"})"}});
    // 12 tries at 100 ms.
    object.PollForAuthorization("youtube", QString::fromStdString(server.url(kPollPath)), "device_code=d+1", 100);
    ASSERT_TRUE(pagetest::waitFor([&] { return !got.empty() && got.back() == "stop"; }, 20000));
    object.CancelPoll();
    QCoreApplication::processEvents();
    std::vector<std::string> expected = {R"(auth {"error":"authorization_pending","dest":"youtube"})"};
    expected.insert(expected.end(), 11, R"(auth {"access_token":"a","dest":"youtube"})");
    expected.push_back("stop");
    EXPECT_EQ(take(), expected);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(requests[0].form, R"({"device_code":["d 1"]})");  // the page's body as given
}

TEST_F(SignIn, PollingEndsOnAnAnswerThatIsNoObjectAndOnCancel) {
    server.script(kPollPath, {{R"({"n":1})"}, {"not json"}});
    object.PollForAuthorization("facebook", QString::fromStdString(server.url(kPollPath)), "x=1", 50);
    ASSERT_TRUE(pagetest::waitFor([&] { return server.requests().size() >= 2; }, 20000));
    object.CancelPoll();  // returns once the worker has ended
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), (std::vector<std::string>{R"(auth {"n":1,"dest":"facebook"})"}));
    EXPECT_EQ(server.requests().size(), 2u);

    // An interval of 0 polls once a second, not without pause: cancelled
    // after the first answer, while the worker sleeps, it has sent one
    // request only.
    server.script(kPollPath, {{R"({"n":2})"}});
    object.PollForAuthorization("facebook", QString::fromStdString(server.url(kPollPath)), "x=2", 0);
    ASSERT_TRUE(pagetest::waitFor([&] { return !got.empty(); }, 20000));
    object.CancelPoll();
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), (std::vector<std::string>{R"(auth {"n":2,"dest":"facebook"})"}));
    EXPECT_EQ(server.requests().size(), 3u);

    // A new polling stops the running one first.
    object.PollForAuthorization("facebook", QString::fromStdString(server.url(kPollPath)), "x=3", 1000);
    object.PollForAuthorization("facebook", QString::fromStdString(server.url(kPollPath)), "x=4", 1000);
    ASSERT_TRUE(pagetest::waitFor([&] { return server.requests().size() >= 5; }, 20000));
    object.CancelPoll();
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].form, R"({"x":["4"]})");
}

}  // namespace
