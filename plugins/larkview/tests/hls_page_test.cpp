// The HLS player page in the real plug-in, in the real web engine
// (offscreen) with hls.js, on a real broker with the media stand-in, which
// signs its cloud addresses like a cloud store; the streams are made by
// ffmpeg and served on 127.0.0.1 by a small cloud store
// (hls_stream_server.py) whose request log shows which addresses the page
// fetched. Durations are compared with ffprobe's.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineScript>
#include <QtWebEngineWidgets/QWebEngineScriptCollection>
#include <QtWebEngineWidgets/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "BusTestSupport.h"
#include "EngineTestSupport.h"
#include "PluginTestSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"

// The host's page libraries (jQuery, hls.js, the channel script) under
// "qrc:/external/".
static void initHostPageLibraries() {
    Q_INIT_RESOURCE(host_pagelibs);
}

namespace {

using namespace PVMessageBus;
namespace fs = std::filesystem;

// Every console message of the page and every alert, kept in the page.
const char kRecorder[] = R"(
window.kavroConsole = []; window.kavroAlerts = []; window.kavroTopics = [];
["log", "info", "warn", "error", "debug", "trace"].forEach(function (kind) {
    var original = console[kind];
    console[kind] = function () {
        window.kavroConsole.push(Array.prototype.map.call(arguments, String).join(" "));
        return original.apply(console, arguments);
    };
});
window.alert = function (text) { window.kavroAlerts.push(String(text)); };
window.kavroRequests = [];
(function (open) {
    XMLHttpRequest.prototype.open = function (method, url) {
        window.kavroRequests.push(String(url));
        return open.apply(this, arguments);
    };
})(XMLHttpRequest.prototype.open);
window.kavroEnded = 0; window.kavroPlayed = 0;
document.addEventListener("ended", function () { window.kavroEnded += 1; }, true);
document.addEventListener("playing", function () { window.kavroPlayed += 1; }, true);
)";

std::string amzDate(std::time_t t) {
    char text[32];
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

class HlsPage : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::ensureApplication();
        initHostPageLibraries();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(observer.subscribe("kavro/media/command/#"));
        storePort = kavro::testing::freeLoopbackPort();
        // A 6 s clip with sound, and its stream in 2 s segments.
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g",
                                    "50", "-c:a", "aac", "-shortest", media.file("clip.mp4")}));
        service = std::make_unique<kavro::services::testing::ServiceProcess>(
            MEDIA_SERVICE, broker.port(),
            std::vector<std::string>{"--cloud-proxy", "clip.mp4", "--cloud-hls=yes", "--cloud-host",
                                     "http://127.0.0.1:" + std::to_string(storePort) + "/media/"});
        ASSERT_TRUE(service->started());
        ASSERT_EQ(observer.waitFor("kavro/media/command/ready", 1, 60000).size(), 1u);
        kumi = add(media.file("clip.mp4"));
        ASSERT_FALSE(kumi.empty());
        const std::string folder = store.file("media/" + kumi);
        fs::create_directories(folder);
        ASSERT_TRUE(kavro::testing::ffmpeg({"-i", media.file("clip.mp4"), "-c", "copy", "-f", "hls", "-hls_time", "2",
                                            "-hls_playlist_type", "vod", "-hls_segment_filename", folder + "/clip%d.ts",
                                            folder + "/clip.m3u8"}));
        configure("{}");
        server = kavro::testing::startQuietProcess(
            {"python3", HLS_SERVER, "--port", std::to_string(storePort), "--root", store.file(""), "--log",
             store.file("requests.log"), "--config", store.file("rules.json")},
            storePort, store.file("server.err"));
        ASSERT_GT(server, 0);
        plugin = plugintest::loadPluginFile(PLUGIN_FILE, &host);
        ASSERT_NE(plugin, nullptr);
        page()->scripts().insert([] {
            QWebEngineScript s;
            s.setSourceCode(QString::fromUtf8(kRecorder));
            s.setInjectionPoint(QWebEngineScript::DocumentCreation);
            s.setWorldId(QWebEngineScript::MainWorld);
            return s;
        }());
        std::map<QString, QString> roots = plugintest::pageRoots(*plugin, host);
        roots[QStringLiteral("qrc-player")] = QStringLiteral(PLAYER_UI_DIR);
        plugin->loadUi(roots);
        plugin->busPort = broker.port();
        plugin->uiReady();
        ASSERT_TRUE(enginetest::waitForScript(page(),
                                              QStringLiteral("document.body && document.body.getAttribute("
                                                             "'data-started') === 'true'"),
                                              30000))
            << consoleText();
        enginetest::run(page(), QStringLiteral("KavroApp.subscribe('*', function (d, t) { kavroTopics.push({topic: t, "
                                               "data: JSON.parse(JSON.stringify(d === undefined ? null : d))}); })"));
    }
    void TearDown() override {
        if (plugin)
            plugin->cleanup();
        kavro::testing::stopProcess(server);
        if (service) {
            observer.publish("kavro/media/command/quit", std::string("quit", 5));
            service->waitForExit();
        }
    }

    QWebEnginePage* page() { return qobject_cast<QWebEngineView*>(plugin->getWidget())->page(); }
    QVariant eval(const QString& script) { return enginetest::run(page(), script); }
    bool waitFor(const QString& condition, int timeoutMs = 30000) {
        return enginetest::waitForScript(page(), condition, timeoutMs);
    }
    std::string consoleText() {
        return eval(QStringLiteral("(window.kavroConsole || []).join('\\n')")).toString().toStdString();
    }
    // The video element's state, for failure messages.
    std::string videoState() {
        return eval(QStringLiteral("(function(){var v=document.querySelector('video.KavroOpenGL');return 'time '+"
                                   "v.currentTime+' paused '+v.paused+' ready '+v.readyState+' ended '+v.ended+"
                                   "' error '+(v.error&&v.error.code);})()"))
                   .toString()
                   .toStdString() +
               " topics " +
               eval(QStringLiteral("kavroTopics.map(function(t){return t.topic;}).join(',')"))
                   .toString()
                   .toStdString() +
               "\n";
    }
    std::string alerts() { return eval(QStringLiteral("kavroAlerts.join('\\n')")).toString().toStdString(); }
    // The page's notice over the video.
    std::string noticeText() {
        return eval(QStringLiteral("$('.KavroUIHlsNotice .hls-notice--text').text()")).toString().toStdString();
    }
    const QString kNoticeShown = QStringLiteral("$('.KavroUIHlsNotice').is(':visible')");
    void configure(const std::string& rules) {
        ASSERT_TRUE(kavro::testing::writeFile(store.file("rules.json"), rules));
    }

    // Adds a file to the media library. Returns: its kumi.
    std::string add(const std::string& path) {
        MediaService::PVMsgAddMediaReq request;
        request.SetPath(path);
        const size_t before = observer.matching("kavro/media/command/mediainfo").size();
        EXPECT_TRUE(observer.publish(request.Topic(), kavro::services::testing::Wire(request)));
        // The stand-in probes the clip and makes its thumbnails first: a
        // minute for a loaded machine.
        const auto got = observer.waitFor("kavro/media/command/mediainfo", before + 1, 60000);
        MediaService::PVMsgMediaAdded reply;
        EXPECT_TRUE(got.size() > before && kavro::services::testing::ReadAs(got[before].payload, &reply));
        return reply.Media.Kumi();
    }

    // The stream's address signed signedAgo seconds ago for expires seconds.
    std::string address(long signedAgo, long expires, const std::string& signature) {
        return "http://127.0.0.1:" + std::to_string(storePort) + "/media/" + kumi +
               "/clip.m3u8?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Date=" + amzDate(std::time(nullptr) - signedAgo) +
               "&X-Amz-Expires=" + std::to_string(expires) + "&X-Amz-Signature=" + signature;
    }

    // The show request of the cloud clip at that address, with a local
    // photo after it in the context.
    QString showRequest(const std::string& url, bool autoplay = true) {
        QJsonObject clip{{"kumi", QString::fromStdString(kumi)},
                         {"type", "video"},
                         {"file_path", QString::fromStdString(url)},
                         {"duration", 6.0},
                         {"height", 120},
                         {"rotation", "none"},
                         {"is_proxy", true},
                         {"download_status", 0}};
        QJsonObject photo{{"kumi", "local-photo"}, {"type", "photo"}, {"file_path", "/pictures/photo.jpg"}};
        QJsonObject request{
            {"kumi", QString::fromStdString(kumi)},
            {"current_context_kumis", QJsonArray{QString::fromStdString(kumi), "local-photo"}},
            {"current_context_metadata", QJsonObject{{QString::fromStdString(kumi), clip}, {"local-photo", photo}}},
            {"autoplay", autoplay},
            {"analyticsInfo", QJsonObject{{"action_origin_id", "test"}}}};
        return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }

    struct Fetch {
        std::string path, query;
        int status;
    };
    std::vector<Fetch> fetches() {
        std::vector<Fetch> out;
        std::ifstream in(store.file("requests.log"));
        for (std::string line; std::getline(in, line);) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            out.push_back(
                {o["path"].toString().toStdString(), o["query"].toString().toStdString(), o["status"].toInt()});
        }
        return out;
    }
    size_t fetchesOf(const std::string& name, int status = 0) {
        size_t n = 0;
        for (const Fetch& f : fetches())
            n += f.path.size() >= name.size() && f.path.compare(f.path.size() - name.size(), name.size(), name) == 0 &&
                 (status == 0 || f.status == status);
        return n;
    }
    // Fetches whose signature is the given one.
    size_t fetchesSigned(const std::string& signature) {
        size_t n = 0;
        for (const Fetch& f : fetches())
            n += f.query.find("X-Amz-Signature=" + signature) != std::string::npos;
        return n;
    }
    // Requests for a fresh address the media service received.
    size_t renewalRequests() {
        size_t n = 0;
        for (const auto& m : observer.matching("kavro/media/command/mediaadd"))
            n += m.payload.find("PVMsgUpdateCloudMediaURLReq") != std::string::npos;
        return n;
    }
    void show(const QString& json) { plugin->showPlugin(json); }
    // The console and alerts hold no query of a signed address.
    void expectNoSignatureShown() {
        const std::string text = consoleText() + "\n" + alerts();
        EXPECT_EQ(text.find("X-Amz-"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }

    kavro::testing::TempHome home;
    kavro::testing::TempDir media;
    kavro::testing::TempDir store;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver observer{broker.port()};
    std::unique_ptr<kavro::services::testing::ServiceProcess> service;
    pagetest::TestHost host;
    KavroPlugin* plugin = nullptr;
    pid_t server = -1;
    int storePort = 0;
    std::string kumi;
};

// The ffmpeg-made stream plays to its end from its signed address; its
// duration agrees with ffprobe's, the labels show it in the player's format
// and no log line shows the signature.
TEST_F(HlsPage, PlaysACloudStreamToItsEndWithoutLoggingItsSignature) {
    show(showRequest(address(0, 3600, "secret1")));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})")))
        << consoleText() << alerts();
    ASSERT_TRUE(waitFor(QStringLiteral("kavroEnded === 1"), 40000)) << videoState() << consoleText() << alerts();
    const double probedDuration =
        std::stod(kavro::testing::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                       store.file("media/" + kumi + "/clip.m3u8")})
                      .out);
    const double played = eval(QStringLiteral("document.querySelector('video.KavroOpenGL').duration")).toDouble();
    EXPECT_NEAR(played, probedDuration, 0.15);
    EXPECT_EQ(eval(QStringLiteral("document.querySelector('.KavroUIHlsDuration').textContent")).toString(),
              QStringLiteral("0:06"));
    // Every address fetched carried the signature; the last segment was
    // among them; nothing was renewed.
    EXPECT_GE(fetchesOf("clip.m3u8", 200), 1u);
    EXPECT_EQ(fetchesOf("clip2.ts", 200), 1u);
    EXPECT_EQ(fetchesSigned("secret1"), fetches().size());
    EXPECT_EQ(renewalRequests(), 0u);
    EXPECT_EQ(alerts(), "");
    expectNoSignatureShown();
}

// The page reads its cloud stream over http, but no local file: a
// synchronous request for a system file or for one in the user's home
// fails, as a script of the page (or one slipped into it) would send it.
TEST_F(HlsPage, ThePageReadsItsCloudStreamButNoLocalFile) {
    const std::string secret = home.home() + "/notes.txt";
    ASSERT_TRUE(kavro::testing::writeFile(secret, "private notes\n"));
    // What the page gets: the text read, empty when the request failed.
    const auto read = [&](const std::string& url) {
        const QString literal = QString::fromUtf8(
            QJsonDocument(QJsonArray{QString::fromStdString(url)}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        return eval(QStringLiteral("(function (url) { try { var x = new XMLHttpRequest(); x.open('GET', url, false);"
                                   " x.send(); return x.responseText; } catch (e) { return ''; } })(%1)")
                        .arg(literal))
            .toString()
            .toStdString();
    };
    EXPECT_EQ(read(address(0, 3600, "secret2")).rfind("#EXTM3U", 0), 0u);
    for (const std::string& url :
         {std::string("file:///etc/passwd"), "file://" + secret, "file://localhost" + secret}) {
        EXPECT_EQ(read(url), "") << url;
    }
    EXPECT_EQ(fetchesSigned("secret2"), 1u);
}

// A stream of two renditions under a master playlist plays to its end;
// the variant playlists and their segments are fetched with the signature.
TEST_F(HlsPage, AStreamOfTwoRenditionsPlaysToItsEnd) {
    const std::string folder = store.file("media/" + kumi);
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i",
                                        media.file("clip.mp4"),
                                        "-map",
                                        "0:v",
                                        "-map",
                                        "0:a",
                                        "-map",
                                        "0:v",
                                        "-map",
                                        "0:a",
                                        "-c:v",
                                        "libx264",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-g",
                                        "50",
                                        "-c:a",
                                        "aac",
                                        "-s:v:0",
                                        "160x120",
                                        "-b:v:0",
                                        "300k",
                                        "-s:v:1",
                                        "96x72",
                                        "-b:v:1",
                                        "100k",
                                        "-f",
                                        "hls",
                                        "-hls_time",
                                        "2",
                                        "-hls_playlist_type",
                                        "vod",
                                        "-master_pl_name",
                                        "master.m3u8",
                                        "-var_stream_map",
                                        "v:0,a:0 v:1,a:1",
                                        "-hls_segment_filename",
                                        folder + "/v%v/seg%d.ts",
                                        folder + "/v%v/index.m3u8"}));
    std::string url = address(0, 3600, "two1");
    url.replace(url.find("clip.m3u8"), 9, "master.m3u8");
    show(showRequest(url));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroEnded === 1"), 40000)) << videoState() << consoleText() << alerts();
    const double probed = std::stod(kavro::testing::run({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                                         "-of", "csv=p=0", folder + "/v0/index.m3u8"})
                                        .out);
    EXPECT_NEAR(eval(QStringLiteral("document.querySelector('video.KavroOpenGL').duration")).toDouble(), probed, 0.15);
    EXPECT_TRUE(eval(QStringLiteral("kavroConsole.some(function(l){return /^level 1: /.test(l);})")).toBool())
        << consoleText();
    EXPECT_GE(fetchesOf("/index.m3u8", 200), 1u);
    EXPECT_GE(fetchesOf(".ts", 200), 3u);
    EXPECT_EQ(fetchesSigned("two1"), fetches().size()) << "every address carried the signature";
    EXPECT_EQ(alerts(), "");
    expectNoSignatureShown();
}

// A stream of one fragment is published once that fragment is buffered,
// with the whole stream reported buffered.
TEST_F(HlsPage, AStreamOfOneFragmentIsPublishedAfterIt) {
    const std::string folder = store.file("media/" + kumi);
    ASSERT_TRUE(kavro::testing::ffmpeg({"-i", media.file("clip.mp4"), "-c", "copy", "-f", "hls", "-hls_time", "10",
                                        "-hls_playlist_type", "vod", "-hls_segment_filename", folder + "/one%d.ts",
                                        folder + "/one.m3u8"}));
    std::string url = address(0, 3600, "one1");
    url.replace(url.find("clip.m3u8"), 9, "one.m3u8");
    show(showRequest(url, false));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})")))
        << consoleText();
    EXPECT_EQ(fetchesOf("one0.ts", 200), 1u);
    EXPECT_EQ(fetchesOf("one1.ts"), 0u);
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(kavroTopics.filter(function(t){return "
                                  "t.topic==='modelPublishBuffer';}).map(function(t){return t.data;}))"))
                  .toString(),
              QStringLiteral("[{\"noramlized_buffer\":1}]"));
}

// Without autoplay the user starts the stream with the play button: the
// button has a box to click, and a click on it plays the stream (the
// element's time moves on) and shows the pause icon.
TEST_F(HlsPage, AClickOnThePlayButtonPlaysTheStream) {
    auto* view = qobject_cast<QWebEngineView*>(plugin->getWidget());
    view->resize(800, 600);
    view->show();
    show(showRequest(address(0, 3600, "click1"), false));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})")))
        << consoleText();
    const QJsonArray box =
        QJsonDocument::fromJson(eval(QStringLiteral("(function(){var r=document.querySelector('.KavroUIHlsPlayButton')"
                                                    ".getBoundingClientRect();return JSON.stringify([r.left,r.top,"
                                                    "r.width,r.height]);})()"))
                                    .toString()
                                    .toUtf8())
            .array();
    ASSERT_EQ(box.size(), 4);
    ASSERT_GT(box[2].toDouble(), 10);
    ASSERT_GT(box[3].toDouble(), 10);
    EXPECT_EQ(eval(QStringLiteral("String(document.querySelector('video.KavroOpenGL').paused)")).toString(), "true");
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    const QPoint at(qRound(box[0].toDouble() + box[2].toDouble() / 2),
                    qRound(box[1].toDouble() + box[3].toDouble() / 2));
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(waitFor(QStringLiteral("document.querySelector('video.KavroOpenGL').currentTime > 1"), 20000))
        << videoState() << consoleText();
    EXPECT_EQ(eval(QStringLiteral("String($('.KavroUIHlsPlayButton .icon').hasClass('icon-pauseglyph'))")).toString(),
              "true");
}

// A click the page's script makes (no user gesture) plays: the page starts
// streams itself. Where the engine refuses such a start, the button and the
// model go back to paused instead of showing a stream that plays while its
// time stands still.
TEST_F(HlsPage, AScriptedClickPlaysAndARefusedStartShowsPaused) {
    const QString sourceShown = QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})");
    const QString pauseShown = QStringLiteral("$('.KavroUIHlsPlayButton .icon').hasClass('icon-pauseglyph')");
    const QString time = QStringLiteral("document.querySelector('video.KavroOpenGL').currentTime");
    show(showRequest(address(0, 3600, "click2"), false));
    ASSERT_TRUE(waitFor(sourceShown)) << consoleText();
    eval(QStringLiteral("$('.KavroUIHlsPlayButton').click()"));
    EXPECT_TRUE(waitFor(time + QStringLiteral(" > 1"), 20000)) << videoState() << consoleText();
    EXPECT_TRUE(eval(pauseShown).toBool());
    eval(QStringLiteral("$('.KavroUIHlsPlayButton').click()"));
    EXPECT_TRUE(waitFor(QStringLiteral("document.querySelector('video.KavroOpenGL').paused"))) << videoState();

    // The engine's rule holds for pages loaded after it is set.
    page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    eval(QStringLiteral("document.body.setAttribute('data-started', 'false')"));
    page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(waitFor(QStringLiteral("document.body && document.body.getAttribute('data-started') === 'true'")))
        << consoleText();
    eval(QStringLiteral("KavroApp.subscribe('*', function (d, t) { kavroTopics.push({topic: t}); })"));
    show(showRequest(address(0, 3600, "click3"), false));
    ASSERT_TRUE(waitFor(sourceShown)) << consoleText();
    eval(QStringLiteral("kavroTopics = []; $('.KavroUIHlsPlayButton').click()"));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroConsole.some(function(l){return /ERROR! play refused/.test(l);})"), 20000))
        << videoState() << consoleText();
    EXPECT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelStopVideo';})"), 20000))
        << videoState();
    EXPECT_FALSE(eval(pauseShown).toBool());
    EXPECT_EQ(eval(time).toDouble(), 0.0);
}

// The page's own components take their markup from the page and the
// desktop library's carry theirs: none asks for a template file (of which
// the bundles have none).
TEST_F(HlsPage, ComponentsAskForNoTemplateFiles) {
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(kavroRequests.filter(function (u) {"
                                  " return /\\/kavro\\/html\\/pv[A-Za-z]*\\.html/.test(u); }))"))
                  .toString(),
              "[]");
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('.KavroUIHlsPlayButton .icon').length")).toInt(), 1);
}

// With the menu's loop on, the end of the stream starts it again; the
// volume slider sets the element's volume.
TEST_F(HlsPage, WithLoopOnTheEndStartsTheStreamAgain) {
    show(showRequest(address(0, 3600, "loop1")));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroPlayed > 0"))) << videoState() << consoleText();
    eval(QStringLiteral("KavroApp.clickMenu('LOOP', true); $('.KavroUIHlsVolume input').val(20).trigger('change')"));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroEnded >= 1"), 40000)) << videoState() << consoleText();
    ASSERT_TRUE(waitFor(QStringLiteral("(function(){var v=document.querySelector('video.KavroOpenGL');"
                                       "return !v.paused && v.currentTime > 0.5 && v.currentTime < 5;})()"),
                        10000))
        << videoState();
    EXPECT_EQ(eval(QStringLiteral("String(kavroTopics.filter(function(t){return t.topic==='modelStopVideo';}).length)"))
                  .toString(),
              QStringLiteral("1"))
        << "only the unloading before the first load stopped the video";
    EXPECT_NEAR(eval(QStringLiteral("document.querySelector('video.KavroOpenGL').volume")).toDouble(), 0.2, 1e-9);
}

// An address past 90 % of its signed lifetime is renewed through the media
// service before loading; one well short of it is loaded as it stands (the
// page reads the wall clock, so the fresh address keeps five minutes in hand;
// the exact bound at a set clock is in AddressRulesAndTimeFormats).
TEST_F(HlsPage, AnAddressIsRenewedOnceNinetyPercentOfItsLifetimeHasPassed) {
    show(showRequest(address(600, 1000, "fresh600"), false));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})")))
        << consoleText();
    EXPECT_GE(fetchesSigned("fresh600"), 1u);
    EXPECT_EQ(renewalRequests(), 0u);

    show(showRequest(address(1000, 1000, "stale1000"), false));
    ASSERT_TRUE(pagetest::waitFor([&] { return renewalRequests() == 1; }, 10000)) << consoleText();
    ASSERT_TRUE(
        waitFor(QStringLiteral("kavroTopics.filter(function(t){return t.topic==='modelSetHlsSource';})"
                               ".length >= 2")))
        << consoleText();
    EXPECT_EQ(fetchesSigned("stale1000"), 0u) << "the expired address is never fetched";
    // The fresh address is the media service's: signed now for an hour.
    const std::string fresh =
        eval(QStringLiteral("kavroTopics.filter(function(t){return t.topic==='modelSetHlsSource';}).pop().data."
                            "file_path"))
            .toString()
            .toStdString();
    EXPECT_NE(fresh.find("X-Amz-Expires=3600"), std::string::npos) << fresh;
    EXPECT_GE(fetchesOf("clip.m3u8", 200), 2u);
    expectNoSignatureShown();
}

// The store refuses an address that has expired while the stream plays:
// the page renews it and plays on to the end from the fresh address.
TEST_F(HlsPage, AnAddressThatExpiresWhilePlayingIsRenewedAndPlaybackGoesOn) {
    configure(R"({"enforce_expiry": true, "delay": 2.5})");
    show(showRequest(address(0, 4, "short4")));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroEnded === 1"), 60000)) << videoState() << consoleText() << alerts();
    EXPECT_TRUE(eval(QStringLiteral("kavroConsole.some(function(l){return /renewing/.test(l);})")).toBool());
    EXPECT_GE(fetchesOf(".ts", 403), 1u) << "the store refused the expired address";
    EXPECT_EQ(renewalRequests(), 1u);
    EXPECT_EQ(fetchesOf("clip2.ts", 200), 1u) << "the last segment came with the fresh address";
    EXPECT_EQ(alerts(), "");
    expectNoSignatureShown();
}

// A signature the store refuses (403 on every request) is retried a few
// times with growing pauses, then the page's notice says so (the player's
// error code only in the log, no alert): no endless loop.
TEST_F(HlsPage, ARefusedAddressIsRetriedABoundedNumberOfTimesThenShown) {
    configure(R"({"refused": ["revoked"]})");
    show(showRequest(address(0, 3600, "revoked")));
    ASSERT_TRUE(waitFor(kNoticeShown, 30000)) << consoleText();
    EXPECT_EQ(noticeText(), "This video can't be played right now. Check your connection and try again.");
    EXPECT_NE(consoleText().find("manifestLoadError"), std::string::npos) << consoleText();
    EXPECT_EQ(alerts(), "");
    const size_t tries = fetchesOf("clip.m3u8", 403);
    EXPECT_EQ(tries, 4u) << "one load and three retries";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(fetchesOf("clip.m3u8"), tries) << "no request after the alert";
    EXPECT_EQ(renewalRequests(), 0u) << "the address had not expired";
    expectNoSignatureShown();
}

// A segment the store does not have ends in the page's notice after the
// bounded retries.
TEST_F(HlsPage, ADroppedSegmentEndsInTheNoticeAfterBoundedRetries) {
    configure(R"({"drop": ["clip1.ts"]})");
    show(showRequest(address(0, 3600, "drop1")));
    ASSERT_TRUE(waitFor(kNoticeShown, 40000)) << consoleText();
    EXPECT_EQ(noticeText(), "This video can't be played right now. Check your connection and try again.");
    EXPECT_NE(consoleText().find("fragLoadError"), std::string::npos) << consoleText();
    EXPECT_EQ(alerts(), "");
    const size_t tries = fetchesOf("clip1.ts", 404);
    EXPECT_GE(tries, 1u);
    EXPECT_LE(tries, 12u) << "three tries by hls.js, for the load and each of three restarts";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(fetchesOf("clip1.ts"), tries);
    expectNoSignatureShown();
}

// Moving from the cloud clip to a local item hands it to the player page
// with the same context; a kumi outside the context, a capital extension
// and an update of another item are handled as the page's rules say.
TEST_F(HlsPage, MovingToALocalItemSwitchesToThePlayerWithTheSameContext) {
    show(showRequest(address(0, 3600, "move1"), false));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='modelSetHlsSource';})")))
        << consoleText();
    // An update of another item leaves the current address alone.
    eval(
        QStringLiteral("KavroApp.pageController._models.hls.onUpdateMedia(JSON.stringify({media: [{guid: "
                       "'local-photo', file_path: '/pictures/other.jpg'}]}))"));
    EXPECT_NE(eval(QStringLiteral("KavroApp.pageController._models.hls.currentSource.file_path"))
                  .toString()
                  .indexOf(QStringLiteral("move1")),
              -1);
    ASSERT_TRUE(pagetest::waitFor([&] {
        eval(QStringLiteral("document.querySelector('.KavroUIHlsNextButton').click()"));
        return true;
    }));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroTopics.some(function(t){return t.topic==='userSwitchApp';})")));
    const QJsonObject sw =
        QJsonDocument::fromJson(eval(QStringLiteral("JSON.stringify(kavroTopics.filter(function(t){return "
                                                    "t.topic==='userSwitchApp';})[0].data)"))
                                    .toString()
                                    .toUtf8())
            .object();
    EXPECT_EQ(sw["target"].toString(), QStringLiteral("KavroPlayerPlugin"));
    const QJsonObject data = sw["data"].toObject();
    EXPECT_EQ(data["kumi"].toString(), QStringLiteral("local-photo"));
    EXPECT_EQ(data["current_context_kumis"].toArray().size(), 2);
    EXPECT_TRUE(data["current_context_metadata"].toObject().contains(QString::fromStdString(kumi)));

    // The host's plain show asks nothing; not in the context; a capital
    // extension (no query in the alert).
    plugin->showPlugin(QStringLiteral("{}"));
    plugin->showPlugin(
        QStringLiteral("{\"kumi\":\"elsewhere\",\"current_context_kumis\":[],"
                       "\"current_context_metadata\":{}}"));
    ASSERT_TRUE(waitFor(QStringLiteral("kavroAlerts.length >= 1")));
    QString capital =
        showRequest(address(0, 3600, "caps")).replace(QStringLiteral("clip.m3u8"), QStringLiteral("clip.M3U8"));
    plugin->showPlugin(capital);
    ASSERT_TRUE(waitFor(QStringLiteral("kavroAlerts.length >= 2")));
    const std::string shown = alerts();
    EXPECT_EQ(eval(QStringLiteral("kavroAlerts.length")).toInt(), 2) << shown;
    EXPECT_NE(shown.find("ERROR! kumi not in context"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ERROR! Source file extension is .M3U8 instead of .m3u8 http://127.0.0.1:"), std::string::npos)
        << shown;
    EXPECT_EQ(fetchesSigned("caps"), 0u);
    expectNoSignatureShown();
}

// The address rules and the player page's time formats, in the page.
TEST_F(HlsPage, AddressRulesAndTimeFormats) {
    struct Case {
        QString script;
        QVariant expected;
    };
    const auto at = [](const char* date, const char* expires, const char* tail = "") {
        return QStringLiteral(
                   "KavroApp.KavroHlsModel.addressExpired('http://h/a.m3u8?X-Amz-Date=%1&X-Amz-Expires=%2%3',"
                   " Date.UTC(2026, 0, 1, 12, 0, 0), false)")
            .arg(QString::fromUtf8(date), QString::fromUtf8(expires), QString::fromUtf8(tail));
    };
    const std::vector<Case> cases{
        {at("20260101T114320Z", "1000"), true},         // signed 1000 s ago
        {at("20260101T114501Z", "1000"), false},        // 899 s ago
        {at("20260101T114500Z", "1000"), true},         // 900 s ago: due
        {at("20260101T114501Z", "1000", "#x"), false},  // ends before "#"
        {at("20260101T114501Z", "1000;x"), false},      // ends before ";"
        {at("2026-01-01", "1000"), true},               // unreadable date
        {QStringLiteral("KavroApp.KavroHlsModel.addressExpired('http://h/a.m3u8?X-Amz-Expires=100', Date.now())"),
         true},
        {QStringLiteral("KavroApp.KavroHlsModel.addressExpired('http://h/a.m3u8?X-Amz-Date=20990101T000000Z&"
                        "X-Amz-Expires=100', Date.now(), true)"),
         true},
        {QStringLiteral("KavroApp.KavroHlsModel.extensionOf('http://127.0.0.1:80/a.b/c.m3u8?q=1.ts')"),
         QStringLiteral(".m3u8")},
        {QStringLiteral("KavroApp.KavroHlsModel.extensionOf('http://h/c.M3U8')"), QStringLiteral(".M3U8")},
        {QStringLiteral("KavroApp.KavroHlsModel.scrub('load http://h/c.m3u8?X-Amz-Signature=abc failed')"),
         QStringLiteral("load http://h/c.m3u8 failed")},
        {QStringLiteral("KavroApp.KavroUIPlayerDuration.formatTotal(0.4)"), QStringLiteral("0:01")},
        {QStringLiteral("KavroApp.KavroUIPlayerDuration.formatTotal(3725)"), QStringLiteral("1:02:05")},
        {QStringLiteral("KavroApp.KavroUIPlayerDuration.formatTotal(0)"), QStringLiteral("0:01")},
        {QStringLiteral("KavroApp.KavroUIPlayerTimecode.formatElapsed(0.5, 130)"), QStringLiteral("1:05")},
        {QStringLiteral("KavroApp.KavroUIPlayerTimecode.formatElapsed(1, 3725.9)"), QStringLiteral("1:02:06")},
        // One rounding for a length: its end reads as its total does.
        {QStringLiteral("KavroApp.KavroUIPlayerDuration.formatTotal(4.958)"), QStringLiteral("0:05")},
        {QStringLiteral("KavroApp.KavroUIPlayerTimecode.formatElapsed(1, 4.958)"), QStringLiteral("0:05")},
        {QStringLiteral("KavroApp.KavroUIPlayerTimecode.formatElapsed(0.5, 4.958)"), QStringLiteral("0:02")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(eval(c.script), c.expected);
    }
}

}  // namespace
