// A demonstration run of kavro-host as a user starts it (its own broker, the
// bundle's services and plug-ins, a private Xvfb, a temporary home): what it
// prints is its own few lines, none of the dumps, warnings and progress
// lines that belong in the log files. The same of the host assembled in this
// process as kavro-host assembles it (its message routing, window, launcher
// and services), while the user plays the demonstration's ride with its
// gauges: whatever the process and its services write to the terminal
// meanwhile is caught at its descriptors.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppStart.h"
#include "Demo.h"
#include "HostLog.h"
#include "HostRunPlace.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

TEST(QuietRun, ADemonstrationRunPrintsItsOwnLinesAndNoDumps) {
    HostRunPlace place("1600x1000x24");
    ASSERT_TRUE(place.started());
    const std::string shot = place.home() + "/shot.png";
    const kt::ProcessResult r = kt::run({HOST_PROGRAM, "--demo", "--port", std::to_string(kt::freeLoopbackPort()),
                                         "--screenshot", shot, "--quit-after", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string printed = r.out + r.err;
    for (const char* own : {"kavro-host: broker on 127.0.0.1:", "kavro-host: demonstration media in ",
                            "kavro-host: screenshot 1280x800 written"}) {
        EXPECT_NE(r.out.find(own), std::string::npos) << own << "\n" << printed;
    }
    // Qt's property warnings of the web channel, template look-ups, the
    // analytics status and playlist dumps, the launcher's, the push
    // service's, the plug-ins' and the telemetry library's progress lines,
    // the page engine's console; the players' failed share of the host's
    // OpenGL context.
    for (const char* noise :
         {"has no notify signal", "QResource", "ANALYTICS_MSGBUS_PROXY", "Error parsing json dump", "Playlist",
          "exec arg[", "command line args", "Log File =", "mapping qrc", "loading UI", "OpenGL Vendor",
          "opengl context", "error choosing pixel format", "EnumerateProfiles", "templatesRootDir", "js: "}) {
        EXPECT_EQ(printed.find(noise), std::string::npos) << noise << " in:\n" << printed;
    }
}

// What this process and its children write on standard output and error
// from its making to its end (gtest's capture of the two descriptors).
class TerminalCapture {
public:
    TerminalCapture() {
        std::fflush(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    ~TerminalCapture() { end(); }
    // Ends the capture. Returns: both outputs, standard output first.
    std::string end() {
        if (mOn) {
            mOn = false;
            std::fflush(nullptr);
            mText = ::testing::internal::GetCapturedStdout();
            mText += ::testing::internal::GetCapturedStderr();
        }
        return mText;
    }

private:
    bool mOn = true;
    std::string mText;
};

// The host made as kavro-host --demo makes it, its output routed as there;
// the device stand-in left out (see BundleServicesBut). The user opens the
// ride from the library, turns every gauge of its gauge modal on and plays
// it for 4 s of the clip (the play head's frame, not a clock); then the
// host stops. Every line on the terminal meanwhile is one that belongs in
// the logs: the host itself prints only at its start and end, which are
// main's and are not run here.
TEST(QuietRun, PlayingTheRideWithItsGaugesPrintsNothing) {
    HostRunPlace place("1600x1000x24");
    ASSERT_TRUE(place.started());
    kavro::host::RouteQtMessagesToLog();
    kavro::host::RouteSoundLibraryMessagesToLog();
    kavro::host::RouteMediaLibraryMessagesToLog();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    pagetest::ensureApplication();
    const std::string folder = kavro::host::DemoFolder();
    ASSERT_EQ(kavro::host::SeedDemo(folder), kavro::host::kDemoSuccess);
    const std::string ride = folder + "/media/Demo_Ride_0001.mov";
    const double fps = [&] {
        const std::string rate = kt::probeStream(ride, "v:0")["avg_frame_rate"];
        const size_t slash = rate.find('/');
        return slash == std::string::npos ? std::atof(rate.c_str())
                                          : std::atof(rate.c_str()) / std::atof(rate.c_str() + slash + 1);
    }();
    ASSERT_GT(fps, 0);
    const long duration = std::lround(std::atof(kt::probeStream(ride, "v:0")["duration"].c_str()));
    ASSERT_GT(duration, 4);

    TerminalCapture terminal;
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    PVMsgBus bus("tka", "127.0.0.1", broker.port());
    auto window = std::make_unique<kavro::host::HostWindow>(&bus);
    auto launcher = std::make_unique<kavro::host::Launcher>(bus, broker.port(), BundleServicesBut("kavro_device_service"),
                                                            kavro::host::DemoServiceWords(folder));
    launcher->attach();
    ASSERT_EQ(bus.connect(), 0);
    StartDemoHost(bus, *launcher, *window, folder, broker.port());
    const auto view = [&](const char* name) {
        KavroPlugin* plugin = window->plugin(window->pageOf(QString::fromLatin1(name)));
        return plugin ? qobject_cast<QWebView*>(plugin->getWidget()) : nullptr;
    };
    QWebView* library = view("KavroHalvanePlugin");
    QWebView* player = view("KavroPlayerPlugin");
    ASSERT_TRUE(library && player);
    const auto click = [](QWebView* page, const QString& selector) {
        return pagetest::waitForScript(page->page()->mainFrame(),
                                       QStringLiteral("!!window.jQuery && $('%1').is(':visible')").arg(selector),
                                       20000) &&
               pagetest::clickSelector(page, selector);
    };

    ASSERT_TRUE(click(library, QStringLiteral(".sidebar-items--item[data-view=all_media]")));
    ASSERT_TRUE(pagetest::waitForScript(
        library->page()->mainFrame(),
        QStringLiteral("$('.KavroUIMediaThumbnail:visible').filter(function () {"
                       "  return $(this).find('.thumbnail-duration').text().trim() === '0:%1'; })"
                       "  .first().addClass('quiet-ride').length === 1")
            .arg(duration, 2, 10, QLatin1Char('0')),
        30000))
        << "the library shows no clip of the ride's length";
    ASSERT_TRUE(pagetest::doubleClickSelector(library, QStringLiteral(".quiet-ride")));
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return window->currentPage() == window->pageOf(QStringLiteral("KavroPlayerPlugin")); }, 20000));

    // The gauge modal: the ride template (the map, the G-force plot and the
    // read-outs), every one of its gauges on.
    QWebFrame* page = player->page()->mainFrame();
    ASSERT_TRUE(click(player, QStringLiteral(".player-telemetry-button")));
    ASSERT_TRUE(click(player, QStringLiteral(".telemetry-template[data-template=Kavro_Ride_Imperial]")));
    ASSERT_TRUE(pagetest::waitForScript(page, QStringLiteral("$('.telemetry-gauges .switch:visible').length > 0"), 10000));
    const QString off = QStringLiteral(".telemetry-gauges .switch:not(.switch-checked)");
    while (page->evaluateJavaScript(QStringLiteral("$('%1:visible').length > 0").arg(off)).toBool()) {
        ASSERT_TRUE(pagetest::clickSelector(player, off));
    }
    ASSERT_TRUE(click(player, QStringLiteral(".telemetry-save")));
    ASSERT_TRUE(pagetest::waitForScript(page, QStringLiteral("!$('.telemetry-modal').is(':visible')"), 10000));

    // Played from the start until the play head has passed 4 s of frames.
    const QString model = QStringLiteral("KavroApp.playerController._models.player");
    if (page->evaluateJavaScript(model + QStringLiteral("._play_speed !== 0")).toBool()) {
        ASSERT_TRUE(click(player, QStringLiteral(".KavroUIPlayerPlayButton button")));
    }
    ASSERT_TRUE(click(player, QStringLiteral(".KavroUIPlayerPlayButton button")));
    EXPECT_TRUE(pagetest::waitForScript(
        page, model + QStringLiteral("._playhead_frame >= %1").arg(static_cast<int>(std::ceil(4 * fps))), 30000))
        << "the ride did not play 4 s";

    StopDemoHost(window, launcher);
    bus.disconnect();
    const std::string printed = terminal.end();
    EXPECT_EQ(printed, "") << "printed while the ride played";
}

}  // namespace
