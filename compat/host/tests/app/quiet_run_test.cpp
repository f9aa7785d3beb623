// A demonstration run of kavro-host as a user starts it (its own broker, the
// bundle's services and plug-ins, a private Xvfb, a temporary home): what it
// prints is its own few lines, none of the dumps, warnings and progress
// lines that belong in the log files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

namespace {

namespace kt = kavro::testing;

TEST(QuietRun, ADemonstrationRunPrintsItsOwnLinesAndNoDumps) {
    kt::XvfbServer x;
    ASSERT_TRUE(x.start("1600x1000x24"));
    kt::TempHome home;
    kt::ScopedEnv env;
    env.set("DISPLAY", x.display());
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("TMPDIR", home.home());  // the broker's configuration folder is this run's
    env.set("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) {
        env.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    const std::string shot = home.home() + "/shot.png";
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

}  // namespace
