// Opening the player: from makePluginWidget (the host loading the plug-in
// file) through the host's usual calls to the page being ready, then the
// media library's show request for a 10 s 1920x1080 x264 clip to the
// playlist being set and to the clip's first frame on the surface (polled
// with XGetImage of the surface's window until it matches ffmpeg's frame).
// In the same run, the ffmpeg program from its start to its first decoded
// frame of the clip. Prints the phases of each of five openings, the
// median of each, and the ratio of the player's median to ffmpeg's.
//
// Runs on a private Xvfb server and a private broker, in a temporary home.
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FacadeTestSupport.h"
#include "PluginHostSupport.h"
// Last: Xlib's macros clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;

struct Opening {
    double pageReady = -1, playlistSet = -1, firstFrame = -1;
};

QWidget* Surface(kavro::host::HostWindow& window) {
    for (QWidget* w : window.findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0)
            return w;
    return nullptr;
}

// ffmpeg's first frame fitted into a size with black bars, as the surface
// shows it, as opaque B, G, R, A bytes.
std::vector<uint8_t> FirstFrame(const std::string& clip, int width, int height) {
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    const std::string w = std::to_string(width), h = std::to_string(height);
    if (!kt::ffmpeg({"-i", clip, "-frames:v", "1", "-vf",
                     "format=bgra,scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease:flags=bilinear,pad=" +
                         w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black",
                     "-pix_fmt", "bgra", "-f", "rawvideo", out}))
        return {};
    const std::string bytes = kt::readFile(out);
    return playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// One opening of the player in a fresh host. Times in ms from the start of
// makePluginWidget.
Opening OpenOnce(const std::string& clip) {
    Opening o;
    kt::TempHome home;
    kt::MosquittoBroker broker;
    if (!broker.running())
        return o;
    PVMsgBus bus("tka", "127.0.0.1", broker.port());
    kavro::host::HostWindow window(&bus);
    if (bus.connect() != 0)
        return o;
    QElapsedTimer clock;
    clock.start();
    const qint64 epoch = QDateTime::currentMSecsSinceEpoch();
    if (window.loadPlugins(QString::fromStdString(PLAYER_PLUGIN_DIR)) != 1)
        return o;
    window.resize(1280, 800);
    window.show();
    std::vector<std::string> args = {"kavro-host"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    window.start(int(args.size()), argv.data(), broker.port());
    auto view = [&] { return window.plugin(0) ? qobject_cast<QWebView*>(window.plugin(0)->getWidget()) : nullptr; };
    auto eval = [&](const QString& script) { return view()->page()->mainFrame()->evaluateJavaScript(script); };
    // Ready: the components made (after every model reported) and the
    // surface's objects on the page.
    if (!pluginhost::WaitFor(
            [&] {
                return view() && eval(QStringLiteral("!!(window.KavroOpenGL && document.querySelector("
                                                     "'.KavroUIPlayerTelemetryModal') && document.querySelector("
                                                     "'.KavroUIPlayerTelemetryModal').kavroComponent)"))
                                     .toBool();
            },
            60000))
        return o;
    o.pageReady = clock.nsecsElapsed() / 1e6;
    eval(
        QStringLiteral("window.__set = -1; window.__topics = []; KavroApp.subscribe('modelSetSource', function () {"
                       " if (window.__set < 0) window.__set = Date.now(); });"
                       "KavroApp.subscribe('*', function (d, t) { window.__topics.push(t); });"));

    const QJsonObject record{{"guid", "K1"},
                             {"kumi", "K1"},
                             {"type", "video"},
                             {"subtype", "video"},
                             {"file_path", QString::fromStdString(clip)},
                             {"width", 1920},
                             {"height", 1080},
                             {"duration", 10},
                             {"latMin", ""},
                             {"telemetry_metadata", ""},
                             {"rotation", ""},
                             {"is_proxy", false},
                             {"download_status", 2},
                             {"spotmarks", QJsonArray()}};
    const QJsonObject request{{"kumi", "K1"},
                              {"current_context_kumis", QJsonArray{"K1"}},
                              {"current_context_metadata", QJsonObject{{"K1", record}}},
                              {"analyticsInfo", QJsonObject{{"action_origin_id", "thumbnail"}}}};
    QWidget* surface = Surface(window);
    if (!surface)
        return o;
    // Made before the request, so that the polling below is not held up;
    // again, and not counted, when the page gives the surface another size.
    QSize size = surface->size();
    std::vector<uint8_t> reference = FirstFrame(clip, size.width(), size.height());
    double made = clock.nsecsElapsed() / 1e6;
    window.plugin(0)->showPlugin(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    if (!pluginhost::WaitFor(
            [&] {
                QApplication::processEvents();
                if (surface->size() != size) {
                    const double before = clock.nsecsElapsed() / 1e6;
                    size = surface->size();
                    reference = FirstFrame(clip, size.width(), size.height());
                    made += clock.nsecsElapsed() / 1e6 - before;
                }
                return playertest::Psnr(playertest::ReadWindow(surface->winId()), reference) >= 22;
            },
            20000)) {
        std::fprintf(stderr, "no first frame (%.1f dB, %dx%d %s); topics %s\n",
                     playertest::Psnr(playertest::ReadWindow(surface->winId()), reference), surface->width(),
                     surface->height(), surface->isVisible() ? "visible" : "hidden",
                     eval(QStringLiteral("JSON.stringify(window.__topics)")).toString().toUtf8().constData());
        return o;
    }
    // The reference's making is taken out of the times after it.
    const double spent = made - o.pageReady;
    o.firstFrame = clock.nsecsElapsed() / 1e6 - spent;
    const double set = eval(QStringLiteral("window.__set")).toDouble();
    if (set > 0)
        o.playlistSet = set - double(epoch) - spent;
    window.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bus.disconnect();
    return o;
}

double FfmpegFirstFrameMs(const std::string& clip) {
    kt::TempDir dir;
    QElapsedTimer clock;
    clock.start();
    if (!kt::ffmpeg({"-i", clip, "-frames:v", "1", "-f", "rawvideo", dir.file("frame.raw")}))
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    playertest::XEnvironment x;
    x.SetUp();
    if (!playertest::XEnvironment::up()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    pluginhost::EnsureApplication();
    const std::string clip = facadetest::MakeClip("open.mp4", "1920x1080", "30000/1001", 300);
    if (clip.empty()) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    constexpr int kRuns = 5;
    std::vector<double> ready, set, first, ffmpeg;
    for (int i = 0; i < kRuns; ++i) {
        const Opening o = OpenOnce(clip);
        const double f = FfmpegFirstFrameMs(clip);
        std::printf("run %d: page ready %.1f ms, playlist set %.1f ms, first frame %.1f ms; ffmpeg %.1f ms\n", i + 1,
                    o.pageReady, o.playlistSet, o.firstFrame, f);
        if (o.firstFrame < 0)
            return 1;
        ready.push_back(o.pageReady);
        set.push_back(o.playlistSet);
        first.push_back(o.firstFrame);
        ffmpeg.push_back(f);
    }
    // The player's part after the request: from the page being ready to
    // the first frame.
    std::vector<double> afterRequest;
    for (int i = 0; i < kRuns; ++i)
        afterRequest.push_back(first[size_t(i)] - ready[size_t(i)]);
    std::printf(
        "median: page ready %.1f ms, playlist set %.1f ms, first frame %.1f ms (%.1f ms after the page was "
        "ready); ffmpeg to its first frame %.1f ms\n",
        Median(ready), Median(set), Median(first), Median(afterRequest), Median(ffmpeg));
    std::printf("ratio first frame / ffmpeg: %.2f (from the request: %.2f)\n", Median(first) / Median(ffmpeg),
                Median(afterRequest) / Median(ffmpeg));
    x.TearDown();
    return 0;
}
