// Sharing from the media-library page in the real "halvane.kavro", loaded by
// the host's own window (offscreen) on a private broker with the share
// stand-in as a process. The scripted HTTPS server stands in for every share
// provider: its sign-in dialogs redirect to the configured redirect pages
// with a token in the fragment, a code in the query or a refusal, each
// echoing the request's "state"; it answers the share object's code
// exchange and channel query. The sign-in runs in the host's real pop-up,
// which trusts the server's authority. The provider's record of requests is
// read with Python's urllib.parse (the server's parse_qs); what the page
// object sends is read from the broker and parsed with Python's json.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "BusTestSupport.h"
#include "MediaProxyTestSupport.h"
#include "PluginHostSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/HttpsServer.h"

namespace {

namespace kt = kavro::testing;
using kavro::host::ApplicationObject;
using kavro::services::testing::ServiceProcess;
using kt::HttpsServer;

const char kCredentials[] = "kavro/identity/command/setExternalCredentials";
const char kShareFile[] = "kavro/share/command/shareFile";
const char kCollectionCreated[] = "kavro/share/status/collectionCreated";
const char kRedirectPath[] = "/desktop/oauth2-callback";
const char kFacebookSuccess[] = "/connect/login_success.html";
const char kYouTubeToken[] = "ya29.share-7713";
const char kFacebookToken[] = "EAAB-share-5120";

std::string Compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)).toStdString();
}

class NoStatus : public ShareServiceCallbackInterface {
public:
    void onUploadStatus(PVMessageBus::ShareService::PVMsgUploadStatus&) override {}
    void onShareServiceState(PVMessageBus::ShareService::PVMessageShareServiceState&) override {}
    void onSharePauseState(PVMessageBus::ShareService::PVMsgShareServicePauseState&) override {}
    void onCollectionCreated(PVMessageBus::ShareService::PVMsgCollectionCreated&) override {}
};

class SharePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files = new kt::TempDir;
        ASSERT_TRUE(workertest::makeClip(files->file("trip.mp4"), 320, 180, 2));
        ASSERT_TRUE(
            kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180", "-frames:v", "1", files->file("summit.jpg")}));
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }

    void SetUp() override {
        pluginhost::EnsureApplication();
        ASSERT_TRUE(provider.running());
        // The pop-up trusts the provider stand-in's authority, as a system
        // trusts the real providers'; the share object's requests trust the
        // application's bundle, which holds it too.
        ASSERT_TRUE(pagetest::trustCertificateAuthority(provider.tlsFiles().caFile));
        const std::string certificates = appRoot.file("Resources/Certificates");
        std::filesystem::create_directories(certificates);
        ASSERT_TRUE(kt::writeFile(certificates + "/curl-ca-bundle.crt", kt::readFile(provider.tlsFiles().caFile)));
        env.set("KAVRO_APP_ROOT", appRoot.path());

        // Every provider host is the stand-in; the page's values and the
        // share object's.
        const std::string redirect = provider.url(kRedirectPath);
        env.set("KAVRO_PAGE_SHARE_FACEBOOK_HOST", provider.url(""));
        env.set("KAVRO_PAGE_SHARE_FACEBOOK_APP_ID", "1234567890123456");
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_SIGNIN_HOST", provider.url("/accounts"));
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_VIDEO_HOST", provider.url("/video"));
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_ACCOUNT_URL", provider.url("/accounts/ManageAccount"));
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_CLIENT_ID", "4242-share.apps.example.com");
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_SCOPE", "https://www.example.com/auth/youtube.upload");
        env.set("KAVRO_PAGE_SHARE_YOUTUBE_REDIRECT_URL", redirect);
        env.set("KAVRO_SHARE_YOUTUBE_CLIENT_ID", "4242-share.apps.example.com");
        env.set("KAVRO_SHARE_YOUTUBE_CLIENT_SECRET", "s3cret");
        env.set("KAVRO_SHARE_YOUTUBE_API_KEY", "api-key");
        env.set("KAVRO_SHARE_YOUTUBE_TOKEN_URL", provider.url("/o/oauth2/token"));
        env.set("KAVRO_SHARE_YOUTUBE_CHANNELS_URL", provider.url("/youtube/v3/channels"));
        env.set("KAVRO_SHARE_YOUTUBE_REDIRECT_URL", redirect);

        HttpsServer::Answer html("<html><body>Signed in</body></html>", 200);
        html.headers = {{"Content-Type", "text/html"}};
        for (const char* path : {"/desktop/oauth2-callback", "/connect/login_success.html", "/accounts/ManageAccount",
                                 "/video/create_channel", "/video/channel_creation_done", "/dialog/page",
                                 "/elsewhere/desktop/oauth2-callback", "/elsewhere/connect/login_success.html"}) {
            provider.script(path, {html});
        }
        youtubeAnswers(redirect + "?code=4%2Fcode-1&state={query:state}");
        provider.script("/o/oauth2/token",
                        {HttpsServer::Answer(std::string(R"({"access_token":")") + kYouTubeToken +
                                             R"(","refresh_token":"1//refresh-9","expires_in":3600})")});
        provider.script("/youtube/v3/channels", {HttpsServer::Answer(R"({"items":[{"status":{"isLinked":true}}]})")});
        facebookAnswers(provider.url(kFacebookSuccess) + "#access_token=" + kFacebookToken +
                        "&expires_in=5183999&state={query:state}");

        ASSERT_EQ(symlink(HALVANE_PLUGIN_FILE, (plugins.path() + "/halvane.kavro").c_str()), 0);
        host = std::make_unique<pluginhost::Host>(plugins.path(), std::vector<std::string>{});
        ASSERT_TRUE(host->broker().running());
        ASSERT_EQ(host->window().pluginCount(), 1);
        obs = std::make_unique<bustest::MqttObserver>(host->port());
        ASSERT_TRUE(obs->ok());
        ASSERT_TRUE(obs->subscribe("kavro/#"));
        shareService =
            std::make_unique<ServiceProcess>(SHARE_SERVICE, host->port(), std::vector<std::string>{"--step-ms", "20"});
        ASSERT_TRUE(shareService->started());
        ASSERT_FALSE(obs->waitFor("kavro/share/status/presence", 1, 15000).empty());
        console = pagetest::recordConsole(view());
        frame = view()->page()->mainFrame();
        ASSERT_TRUE(host->start());
        host->window().showPage(0);
        ASSERT_TRUE(pagetest::waitForScript(frame, "!!window.KavroApp && !!KavroApp.subscribe", 10000));
        pagetest::recordTopics(frame);
        ASSERT_TRUE(
            pagetest::waitForScript(frame, "!!document.querySelector('.KavroUIMediaShareModal').kavroComponent", 20000))
            << consoleText();
        // Page alerts are kept, not shown.
        eval("window.alerts = []; window.alert = function (m) { window.alerts.push(String(m)); }; 1");
        app()->setNetworkAvailable(false);
        app()->setNetworkAvailable(true);
        pluginhost::Spin(100);
    }
    void TearDown() override {
        if (clipnShare) {
            clipnShare->SetMediaServiceInterface(nullptr);
            clipnShare->SetShareServiceInterface(nullptr);
            clipnShare.reset();
            clipShare.reset();
            clipMedia.reset();
            clipAnalytics.reset();
            clipBus->disconnect();
        }
        host.reset();
        shareService.reset();
        exporter.reset();
    }

    // The sign-in dialogs' answers: a redirect to location.
    void youtubeAnswers(const std::string& location) {
        HttpsServer::Answer redirect("", 302);
        redirect.headers = {{"Location", location}};
        provider.script("/accounts/o/oauth2/auth", {redirect});
    }
    void facebookAnswers(const std::string& location) {
        HttpsServer::Answer redirect("", 302);
        redirect.headers = {{"Location", location}};
        provider.script("/dialog/oauth", {redirect});
    }

    ApplicationObject* app() { return static_cast<ApplicationObject*>(host->window().getApplicationObject()); }
    QWebView* view() { return qobject_cast<QWebView*>(host->window().plugin(0)->getWidget()); }
    QString eval(const QString& script) { return frame->evaluateJavaScript(script).toString(); }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    // The topic's data once it has been published n times (or the time is up).
    std::vector<QJsonValue> topicAfter(const QString& name, size_t n, int ms = 10000) {
        pagetest::waitFor([&] { return topic(name).size() >= n; }, ms);
        return topic(name);
    }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }
    bool click(const QString& selector) { return pagetest::clickSelector(view(), selector); }
    // The body the share modal shows, "" when closed.
    std::string body() {
        return eval(
                   "(function () { var m = document.querySelector('.KavroUIMediaShareModal').kavroComponent;"
                   " return m.isOpen() ? String(m.shown) : ''; })()")
            .toStdString();
    }
    bool bodyBecomes(const std::string& name, int ms = 15000) {
        return pagetest::waitFor([&] { return body() == name; }, ms);
    }
    std::string text(const QString& selector) {
        return eval("$('.KavroUIMediaShareModal " + selector + "').first().text()").toStdString();
    }

    // A page media record of a local file.
    static QJsonObject local(const std::string& kumi, const std::string& type, const std::string& path) {
        return QJsonObject{{"guid", QString::fromStdString(kumi)},
                           {"kumi", QString::fromStdString(kumi)},
                           {"type", QString::fromStdString(type)},
                           {"subtype", QString::fromStdString(type)},
                           {"file_path", QString::fromStdString(path)},
                           {"thumb_url", ""},
                           {"is_proxy", false},
                           {"download_status", 2},
                           {"rotation", "none"},
                           {"file_size", static_cast<double>(std::filesystem::file_size(path))}};
    }
    QJsonObject video() { return local("k-trip", "video", files->file("trip.mp4")); }
    QJsonObject photo() { return local("k-summit", "photo", files->file("summit.jpg")); }

    // The user's share of media from the library.
    void startShare(const QJsonArray& media) {
        const QJsonObject start{{"media", media}, {"origin", "context_menu"}};
        eval("KavroApp.publish('userStartShare', " + QString::fromStdString(Compact(start)) + "); 1");
    }
    // Starts a share of the media and picks the destination.
    void shareTo(const QJsonArray& media, const QString& type) {
        startShare(media);
        ASSERT_TRUE(bodyBecomes("KavroUIMediaShareDestinations")) << consoleText();
        ASSERT_TRUE(click(".share-destination[data-type=" + type + "]"));
        ASSERT_TRUE(click(".share-next"));
    }

    std::vector<HttpsServer::Request> requestsTo(const std::string& path) {
        std::vector<HttpsServer::Request> out;
        for (const auto& r : provider.requests()) {
            if (r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }
    // The first value of a parameter in the server's parse_qs record.
    static std::string param(const std::string& record, const std::string& name) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(record)).object();
        return o[QString::fromStdString(name)].toArray()[0].toString().toStdString();
    }
    // The payloads on a topic, without the NUL, after waiting for n.
    std::vector<std::string> payloads(const std::string& topicName, size_t n = 0, int ms = 10000) {
        std::vector<std::string> out;
        for (const auto& r : pagetest::waitForMessages(*obs, topicName, n, ms)) {
            out.push_back(r.payload.substr(0, r.payload.find('\0')));
        }
        return out;
    }

    bool popupOpen() { return app()->popup() != nullptr; }
    bool popupAt(const std::string& path) {
        return pagetest::waitFor([&] { return popupOpen() && app()->popup()->url().path().toStdString() == path; },
                                 10000);
    }

    static kt::TempDir* files;
    kt::ScopedEnv env;
    kt::TempDir appRoot;
    kt::TempDir plugins;
    HttpsServer provider;
    std::unique_ptr<pluginhost::Host> host;
    std::unique_ptr<bustest::MqttObserver> obs;
    std::unique_ptr<ServiceProcess> shareService;
    std::unique_ptr<ServiceProcess> exporter;
    QWebFrame* frame = nullptr;
    pagetest::ConsolePage* console = nullptr;
    // The clip export object of the trimmed-clip case, on a bus of its own.
    std::unique_ptr<PVMsgBus> clipBus;
    NoStatus clipStatus;
    mediatest::RecordingMediaCallback clipMediaStatus;
    std::unique_ptr<MediaServiceMsgBusProxy> clipMedia;
    std::unique_ptr<ShareServiceMsgBusProxy> clipShare;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> clipAnalytics;
    std::unique_ptr<QtClipnShare> clipnShare;
};

kt::TempDir* SharePage::files = nullptr;

// Without a token the video site's sign-in opens on the code request; the
// code on the redirect page is exchanged and the post screen comes; the
// post goes out with tags without white space. The second share finds the
// token stored and comes to the post screen at once.
TEST_F(SharePage, VideoSiteSignsInWithACodeAndPosts) {
    shareTo({video()}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata", 20000)) << consoleText();
    const auto asked = requestsTo("/accounts/o/oauth2/auth");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(param(asked[0].query, "access_type"), "offline");
    EXPECT_EQ(param(asked[0].query, "approval_prompt"), "force");
    EXPECT_EQ(param(asked[0].query, "client_id"), "4242-share.apps.example.com");
    EXPECT_EQ(param(asked[0].query, "hl"), "en");
    EXPECT_EQ(param(asked[0].query, "redirect_uri"), provider.url(kRedirectPath));
    EXPECT_EQ(param(asked[0].query, "response_type"), "code");
    EXPECT_EQ(param(asked[0].query, "scope"), "https://www.example.com/auth/youtube.upload");
    EXPECT_GE(param(asked[0].query, "state").size(), 32u);
    // The provider recorded the exchange of that code.
    const auto exchanged = requestsTo("/o/oauth2/token");
    ASSERT_EQ(exchanged.size(), 1u);
    EXPECT_EQ(param(exchanged[0].form, "code"), "4/code-1");
    EXPECT_EQ(param(exchanged[0].form, "redirect_uri"), provider.url(kRedirectPath));
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(topic("userCancelShare").size(), 0u);
    EXPECT_EQ(text(".share-type-name"), "YouTube");
    EXPECT_EQ(eval("$('[name=accessLevel] option').map(function () { return this.value; }).get().join(',')"),
              "public,unlisted,private");
    EXPECT_FALSE(eval("String($('.share-field-activity').is(':visible'))") == "true");
    // The tokens went to the identity service.
    const auto credentials = payloads(kCredentials, 1);
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_NE(credentials[0].find(kYouTubeToken), std::string::npos);
    EXPECT_NE(credentials[0].find("youtube"), std::string::npos);

    ASSERT_TRUE(click("[name=title]"));
    QTest::keyClicks(view(), "Ridge run");
    ASSERT_TRUE(click("#facebookShareTags"));
    QTest::keyClicks(view(), "my trip");
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_TRUE(click(".share-post"));
    const auto submitted = topicAfter("userSubmitShare", 1);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(Compact(QJsonObject{{"tags", submitted[0].toObject()["tags"]}}), R"({"tags":["Kavro","mytrip"]})");
    const auto sent = payloads(kShareFile, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        pluginhost::PythonJson(sent[0], "[m['ShareService'], m['title'], m['activities'], m['mediaInfo']['fileName']]"),
        "[1,\"Ridge run\",\" Kavro,mytrip,\",[\"" + files->file("trip.mp4") + "\"]]")
        << sent[0];
    EXPECT_TRUE(bodyBecomes(""));

    // The token is kept: no second sign-in.
    shareTo({video()}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata"));
    EXPECT_EQ(requestsTo("/accounts/o/oauth2/auth").size(), 1u);
    EXPECT_FALSE(popupOpen());
    // No address with a token was written to the console.
    EXPECT_EQ(consoleText().find(kYouTubeToken), std::string::npos);
    EXPECT_EQ(consoleText().find("code-1"), std::string::npos);
}

// The social network's token comes in the fragment of its success page.
TEST_F(SharePage, SocialNetworkTokenInTheFragmentReachesTheShareObject) {
    shareTo({photo()}, "facebook");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata", 20000)) << consoleText();
    const auto asked = requestsTo("/dialog/oauth");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(param(asked[0].query, "client_id"), "1234567890123456");
    EXPECT_EQ(param(asked[0].query, "display"), "popup");
    EXPECT_EQ(param(asked[0].query, "locale2"), "en");
    EXPECT_EQ(param(asked[0].query, "redirect_uri"), provider.url(kFacebookSuccess));
    EXPECT_EQ(param(asked[0].query, "response_type"), "token");
    EXPECT_EQ(param(asked[0].query, "scope"), "publish_actions,user_photos");
    EXPECT_FALSE(popupOpen());
    const auto credentials = payloads(kCredentials, 1);
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_EQ(pluginhost::PythonJson(credentials[0], "m['externalCredentials']"),
              R"({"UserID":"","access_token":"EAAB-share-5120","refresh_token":"5183999","serviceName":"facebook"})")
        << credentials[0];
    EXPECT_EQ(text(".share-type-name"), "Facebook");
    EXPECT_EQ(eval("$('[name=accessLevel] option').map(function () { return this.value; }).get().join(',')"),
              "public,friends-only,private");

    // The grid's media objects name the file "path": the post carries it,
    // with the privacy chosen.
    QJsonObject selected = photo();
    selected.remove("file_path");
    selected["path"] = QString::fromStdString(files->file("summit.jpg"));
    shareTo({selected}, "facebook");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata"));
    EXPECT_EQ(text(".share-file-name"), "summit.jpg");
    eval("$('[name=accessLevel]').val('friends-only'); 1");
    ASSERT_TRUE(click(".share-post"));
    const auto sent = payloads(kShareFile, 1);
    ASSERT_EQ(sent.size(), 1u) << consoleText();
    EXPECT_EQ(pluginhost::PythonJson(sent[0], "[m['ShareService'], m['shareLevel'], m['mediaInfo']['fileName']]"),
              "[2,1,[\"" + files->file("summit.jpg") + "\"]]")
        << sent[0];
}

// Only the configured redirect page itself, with the state the request
// carried, hands over a token or a code: a token on a foreign host, a path
// that only contains the redirect, a query naming it, and a wrong state
// hand over nothing; the pop-up stays until the user closes it, which
// cancels the share after the delay.
TEST_F(SharePage, ForgedLandingsHandOverNothing) {
    const std::string port = std::to_string(provider.port());
    const std::vector<std::pair<std::string, std::string>> landings = {
        {"facebook", "https://localhost:" + port + kFacebookSuccess + "#access_token=EAAB-evil-1&state={query:state}"},
        {"facebook",
         provider.url("/elsewhere" + std::string(kFacebookSuccess)) + "#access_token=EAAB-evil-2&state={query:state}"},
        {"facebook", provider.url("/dialog/page") + "?next=" + provider.url(kFacebookSuccess) +
                         "&domain=127.0.0.1#access_token=EAAB-evil-3&state={query:state}"},
        {"facebook", provider.url(kFacebookSuccess) + "#access_token=EAAB-evil-4&state=forged"},
        {"youtube", provider.url("/elsewhere" + std::string(kRedirectPath)) + "?code=evil-5&state={query:state}"},
        {"youtube", provider.url(kRedirectPath) + "?code=evil-6&state=forged"},
        {"youtube", provider.url(kRedirectPath) + "?code=evil-7"},
    };
    size_t n = 0;
    for (const auto& [type, landing] : landings) {
        SCOPED_TRACE(landing);
        facebookAnswers(landing);
        youtubeAnswers(landing);
        shareTo({video()}, QString::fromStdString(type));
        ASSERT_TRUE(pagetest::waitFor(
            [&] { return popupOpen() && app()->popup()->url().toString().contains(QStringLiteral("evil")); }, 10000));
        pluginhost::Spin(300);
        EXPECT_TRUE(popupOpen());
        EXPECT_TRUE(topic("modelSharingReady").empty());
        EXPECT_TRUE(payloads(kCredentials).empty());
        EXPECT_TRUE(requestsTo("/o/oauth2/token").empty());
        // Closed by hand: the share is cancelled, not at once but after the
        // pop-up has gone.
        app()->popup()->close();
        // (The window deletes itself on closing, as the event loop of the
        // program would let it.)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++n;
        EXPECT_LT(topic("userCancelShare").size(), n);
        ASSERT_TRUE(pagetest::waitFor([&] { return topic("userCancelShare").size() == n; }, 5000)) << consoleText();
        EXPECT_EQ(topic("closePopup").size(), n);
    }
    EXPECT_EQ(consoleText().find("evil"), std::string::npos) << consoleText();
}

// A refusal on the redirect page cancels; the account page restarts the
// sign-in on the token request, whose token is taken from the fragment.
TEST_F(SharePage, RefusalCancelsAndTheAccountPageRestartsTheSignIn) {
    // The dialog's answers in turn: a refusal, the account page, a token.
    HttpsServer::Answer refused("", 302);
    refused.headers = {{"Location", provider.url(kRedirectPath) + "?error=access_denied&state={query:state}"}};
    HttpsServer::Answer toAccount("", 302);
    toAccount.headers = {{"Location", provider.url("/accounts/ManageAccount")}};
    HttpsServer::Answer withToken("", 302);
    withToken.headers = {{"Location", provider.url(kRedirectPath) + "#access_token=" + kYouTubeToken +
                                          "&expires_in=3600&state={query:state}"}};
    provider.script("/accounts/o/oauth2/auth", {refused, toAccount, withToken});
    shareTo({video()}, "youtube");
    ASSERT_TRUE(pagetest::waitFor([&] { return topic("userCancelShare").size() == 1; }, 10000)) << consoleText();
    EXPECT_FALSE(popupOpen());

    shareTo({video()}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata", 20000)) << consoleText();
    const auto asked = requestsTo("/accounts/o/oauth2/auth");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(param(asked[1].query, "response_type"), "code");
    EXPECT_EQ(param(asked[2].query, "response_type"), "token");
    EXPECT_EQ(param(asked[2].query, "access_type"), "");
    EXPECT_NE(param(asked[1].query, "state"), param(asked[2].query, "state"));
    const auto credentials = payloads(kCredentials, 1);
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_NE(credentials[0].find(kYouTubeToken), std::string::npos);
    EXPECT_EQ(topic("userCancelShare").size(), 1u);
}

// Links of the social network's dialog: others open in the browser (the
// password recovery as the forgot-password page); its login help opens the
// forgot-password page and ends the sign-in, which cancels the share.
TEST_F(SharePage, DialogLinksOpenOutsideAndLoginHelpEndsTheSignIn) {
    HttpsServer::Answer dialog(
        "<html><body><a id='terms' href='/terms'>Terms</a> <a id='recover' href='/recover/initiate'>Forgot</a>"
        " <a id='help' href='/login/help.php'>Help</a></body></html>");
    dialog.headers = {{"Content-Type", "text/html"}};
    provider.script("/dialog/oauth", {dialog});
    provider.script("/login/help.php", {dialog});
    std::vector<std::string> opened;
    QObject::connect(app(), &ApplicationObject::opened,
                     [&](const QString& url) { opened.push_back(url.toStdString()); });
    shareTo({video()}, "facebook");
    ASSERT_TRUE(popupAt("/dialog/oauth"));
    ASSERT_TRUE(pagetest::waitForScript(app()->popup()->page()->mainFrame(), "!!document.getElementById('help')"));
    const auto follow = [&](const char* id) {
        app()->popup()->page()->mainFrame()->evaluateJavaScript(
            QString("document.getElementById('%1').click()").arg(id));
    };
    follow("terms");
    ASSERT_TRUE(pagetest::waitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], provider.url("/terms"));
    follow("recover");
    ASSERT_TRUE(pagetest::waitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], provider.url("/login/identify?ctx=recover"));
    ASSERT_TRUE(popupAt("/recover/initiate"));
    EXPECT_TRUE(topic("userCancelShare").empty());
    app()->popup()->page()->mainFrame()->evaluateJavaScript("location.href = '/login/help.php'");
    ASSERT_TRUE(pagetest::waitFor([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened[2], provider.url("/login/identify?ctx=recover"));
    EXPECT_FALSE(popupOpen());
    ASSERT_TRUE(pagetest::waitFor([&] { return topic("userCancelShare").size() == 1; }, 5000));
}

// A share started again while the sign-in pop-up is up drops that sign-in:
// the pop-up closes without cancelling the new share, which stays open.
TEST_F(SharePage, NewShareDuringTheSignInClosesItsPopup) {
    HttpsServer::Answer dialog("<html><body>Sign in</body></html>");
    dialog.headers = {{"Content-Type", "text/html"}};
    provider.script("/dialog/oauth", {dialog});
    shareTo({video()}, "facebook");
    ASSERT_TRUE(popupAt("/dialog/oauth"));
    startShare({photo()});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareDestinations"));
    EXPECT_TRUE(pagetest::waitFor([&] { return !popupOpen(); }, 5000));
    // Past the delay a closed sign-in cancels its share after.
    pluginhost::Spin(1000);
    EXPECT_EQ(body(), "KavroUIMediaShareDestinations");
    EXPECT_TRUE(topic("userCancelShare").empty());
    EXPECT_TRUE(payloads(kCredentials).empty());
}

// An account without a channel is sent to the channel creation; finishing
// it tells the share object, which stores the tokens, and the post screen
// comes.
TEST_F(SharePage, AccountWithoutAChannelCreatesOne) {
    provider.script("/youtube/v3/channels", {HttpsServer::Answer(R"({"items":[{"status":{"isLinked":false}}]})")});
    HttpsServer::Answer done("", 302);
    done.headers = {{"Location", provider.url("/video/channel_creation_done")}};
    provider.script("/video/create_channel", {done});
    shareTo({video()}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata", 20000)) << consoleText();
    const auto created = requestsTo("/video/create_channel");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(param(created[0].query, "chromeless"), "1");
    EXPECT_EQ(param(created[0].query, "next"), "/channel_creation_done");
    EXPECT_FALSE(popupOpen());
    const auto credentials = payloads(kCredentials, 1);
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_NE(credentials[0].find(kYouTubeToken), std::string::npos);
    EXPECT_TRUE(topic("userCancelShare").empty());
}

// The private link: the title field takes 46 characters and counts them;
// the address the stand-in sends back is shown and copied.
TEST_F(SharePage, PrivateLinkShowsAndCopiesTheStandInsAddress) {
    // Cloud work held, as the player and the storyteller hold it while shown.
    eval("KavroShareService.PauseUploads(); 1");
    shareTo({video(), photo()}, "privatelink");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaSharePrivateLink")) << consoleText();
    EXPECT_EQ(text(".privatelink-header"), "Give Your Link a Title");
    ASSERT_TRUE(click(".privatelink-title"));
    QTest::keyClicks(view(), QString(50, QLatin1Char('x')));
    EXPECT_EQ(eval("$('.privatelink-title').val().length").toStdString(), "46");
    EXPECT_EQ(text(".privatelink-count"), "46 / 46 characters");
    ASSERT_TRUE(click(".privatelink-save"));
    const auto created = payloads(kCollectionCreated, 1);
    ASSERT_EQ(created.size(), 1u);
    const std::string url = pluginhost::PythonJson(created[0], "m['collectionURL']");
    ASSERT_GT(url.size(), 2u);
    ASSERT_TRUE(pagetest::waitForScript(frame, "$('.privatelink-url').val() !== ''", 10000));
    EXPECT_EQ("\"" + eval("$('.privatelink-url').val()").toStdString() + "\"", url);
    EXPECT_EQ(text(".privatelink-header"), "Share Your Link");
    const auto asked = payloads("kavro/share/command/createCollection", 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(std::string(46, 'x')), std::string::npos);
    EXPECT_EQ(asked[0].find(std::string(47, 'x')), std::string::npos);
    // The link's media are uploaded to it at once: the share service's
    // finished record names the link and both files.
    QJsonObject finished;
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            for (const std::string& p : payloads("kavro/share/status/uploadStatus")) {
                const QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(p)).object();
                if (m["uploadStatus"].toInt() == 2 &&
                    "\"" + m["collectionURL"].toString().toStdString() + "\"" == url) {
                    finished = m;
                }
            }
            return !finished.isEmpty();
        },
        10000))
        << "the link's upload did not finish";
    std::vector<std::string> named;
    for (const QJsonValue& item : finished["shareItemList"].toArray()) {
        named.push_back(item.toObject()["filename"].toString().toStdString());
    }
    EXPECT_EQ(named, (std::vector<std::string>{files->file("trip.mp4"), files->file("summit.jpg")}));
    ASSERT_TRUE(click(".privatelink-copy"));
    pagetest::waitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 5000);
    EXPECT_EQ("\"" + QGuiApplication::clipboard()->text().toStdString() + "\"", url);
    ASSERT_TRUE(click(".privatelink-done"));
    EXPECT_TRUE(bodyBecomes(""));
}

// Offline at each step shows the no-internet body; a photo for the video
// site and a cloud proxy not downloaded show their error bodies; two items
// hide the file name.
TEST_F(SharePage, OfflineAndRefusedSharesShowTheirBodies) {
    app()->setNetworkAvailable(false);
    startShare({video()});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaNoInternetModal"));
    EXPECT_EQ(text(".share-no-internet .modal-header"), "No Internet");
    ASSERT_TRUE(click(".share-no-internet-ok"));
    ASSERT_TRUE(bodyBecomes(""));
    app()->setNetworkAvailable(true);

    shareTo({video()}, "facebook");
    pluginhost::Spin(50);
    app()->setNetworkAvailable(false);
    startShare({video()});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaNoInternetModal"));
    app()->setNetworkAvailable(true);
    ASSERT_TRUE(click(".share-no-internet-ok"));
    ASSERT_TRUE(bodyBecomes(""));

    // Offline when choosing the destination, then while the post is open.
    startShare({video()});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareDestinations"));
    EXPECT_TRUE(eval("String($('.share-file').is(':visible'))") == "true");
    EXPECT_EQ(text(".share-file-name"), "trip.mp4");
    app()->setNetworkAvailable(false);
    ASSERT_TRUE(bodyBecomes("KavroUIMediaNoInternetModal"));
    app()->setNetworkAvailable(true);
    ASSERT_TRUE(click(".share-no-internet-ok"));
    ASSERT_TRUE(bodyBecomes(""));

    shareTo({photo()}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareError"));
    EXPECT_EQ(text(".share-error-header"), "Photo Not Shared");
    ASSERT_TRUE(click(".share-error-ok"));
    ASSERT_TRUE(bodyBecomes(""));

    QJsonObject cloud = video();
    cloud["guid"] = "k-cloud";
    cloud["file_path"] = "https://127.0.0.1/cloud/trip.mp4";
    cloud["is_proxy"] = true;
    cloud["download_status"] = 0;
    startShare({video(), cloud});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareError"));
    EXPECT_EQ(text(".share-error-header"), "Please Download Media");
    EXPECT_EQ(topic("modelShareError").back().toObject()["reason"].toString(), "noCloudShareReason");
    ASSERT_TRUE(click(".share-error-ok"));
    ASSERT_TRUE(bodyBecomes(""));

    startShare({video(), photo()});
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareDestinations"));
    EXPECT_FALSE(eval("String($('.share-file').is(':visible'))") == "true");
    EXPECT_EQ(eval("String($('.share-next').prop('disabled'))"), "true");
    ASSERT_TRUE(click(".share-destination[data-type=youtube]"));
    EXPECT_EQ(eval("String($('.share-next').prop('disabled'))"), "false");
    ASSERT_TRUE(click(".share-cancel"));
    EXPECT_TRUE(bodyBecomes(""));
    EXPECT_EQ(consoleText().find("rror"), std::string::npos) << consoleText();
}

// A trimmed clip of the player page goes through the clip export object:
// the exporter stand-in writes the piece and the object sends its share
// request, which is read from the bus.
TEST_F(SharePage, TrimmedClipGoesThroughTheClipExportObject) {
    exporter = std::make_unique<ServiceProcess>(EXPORTER_SERVICE, host->port());
    ASSERT_TRUE(exporter->started());
    ASSERT_TRUE(workertest::workerPresent(*obs));
    clipBus = std::make_unique<PVMsgBus>("player", "127.0.0.1", host->port());
    ASSERT_EQ(clipBus->connect(), 0);
    clipMedia = std::make_unique<MediaServiceMsgBusProxy>(clipBus.get(), clipMediaStatus);
    clipShare = std::make_unique<ShareServiceMsgBusProxy>(clipBus.get(), clipStatus);
    clipAnalytics =
        std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(clipBus.get(), "playeranalytics", nullptr);
    clipnShare = std::make_unique<QtClipnShare>(frame, clipBus.get());
    clipnShare->SetMediaServiceInterface(clipMedia.get());
    clipnShare->SetShareServiceInterface(clipShare.get());
    clipnShare->SetAnalyticsProxy(clipAnalytics.get());
    // The player's view adds it once its page has loaded; this page has.
    clipnShare->addJSObject();
    ASSERT_EQ(eval("String(!!window.KavroClipnShare)"), "true");
    pluginhost::Spin(500);

    ASSERT_EQ(eval("KavroApp.SynchronousChannel().getValue('HAS_ACCESS_TOKEN', ['youtube']) ? 'y' : 'n'"), "n");
    eval("KavroShareService.SetCredentials('youtube', 'ya29.kept', '3600'); 1");
    kt::TempDir out;
    workertest::ExportRequest piece;
    piece.source = files->file("trip.mp4");
    piece.output = out.file("piece.mp4");
    piece.width = 320;
    piece.height = 180;
    QJsonObject trimmed = video();
    trimmed["playlist"] =
        QJsonDocument::fromJson(QByteArray::fromStdString(workertest::exportDescription(piece))).object();
    shareTo({trimmed}, "youtube");
    ASSERT_TRUE(bodyBecomes("KavroUIMediaShareMetadata")) << consoleText();
    ASSERT_TRUE(click("[name=title]"));
    QTest::keyClicks(view(), "Piece");
    ASSERT_TRUE(click(".share-post"));
    const auto sent = payloads(kShareFile, 1, 60000);
    ASSERT_EQ(sent.size(), 1u) << consoleText();
    EXPECT_EQ(pluginhost::PythonJson(sent[0], "[m['title'], m['mediaInfo']['fileName']]"),
              "[\"Piece\",[\"" + piece.output + "\"]]")
        << sent[0];
    EXPECT_TRUE(std::filesystem::exists(piece.output));
    EXPECT_EQ(eval("JSON.stringify(window.alerts)"), "[]");
}

}  // namespace
