// The sound libraries' errors when no sound device opens (a machine without
// a card, a card that is not there) stay off the terminal: ALSA's go to the
// process log through its error handler, OpenAL's to its own log file. The
// media library's messages and the engine's diagnostic lines go to the
// process log.
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "HostLog.h"
#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/json/cJSON.h"
#include "kavro/player/SXMediaPlayerDiagnostics.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace kt = kavro::testing;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HostLog, SoundLibraryErrorsStayOffTheTerminal) {
    kt::TempHome home;
    kt::ScopedEnv env;
    // OpenAL on ALSA, whose default device names a card no machine has.
    env.set("ALSOFT_DRIVERS", "alsa");
    env.set("ALSA_CARD", "99");
    env.unset("ALSOFT_LOGFILE");
    kavro::host::RouteSoundLibraryMessagesToLog();
    const char* logFile = std::getenv("ALSOFT_LOGFILE");
    ASSERT_NE(logFile, nullptr);
    EXPECT_EQ(std::string(logFile).rfind(home.home() + "/", 0), 0u) << logFile;

    const std::string captured = home.home() + "/stderr.txt";
    // In a child that ends as a program does: OpenAL writes its log file out
    // when the process ends.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(3);
        ALCdevice* device = alcOpenDevice(nullptr);
        if (device)
            alcCloseDevice(device);
        std::exit(device ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "card 99 opened";
    const std::string printed = contents(captured);
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("AL lib"), std::string::npos) << printed;
    EXPECT_NE(contents(logFile).find("AL lib: (EE)"), std::string::npos) << contents(logFile);
}

}  // namespace

namespace {

// With the process log set up, as the host and its plug-ins set it up, the
// media library's messages and the engine's diagnostic lines (a playlist
// document's warnings, the overlay's drawing times) reach the log, not the
// terminal.
TEST(HostLog, MediaLibraryAndEngineLinesGoToTheLog) {
    kt::TempHome home;
    ASSERT_TRUE(kt::writeFile(home.home() + "/Pictures/" + kLoggingSwitchFileName, "{}"));
    const std::string log = home.home() + "/host.log";
    ASSERT_TRUE(SetUpComponentLoggingAt(log, std::string()));
    kavro::host::RouteMediaLibraryMessagesToLog();

    std::fflush(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_WARNING, "a warning of the media library\n");
    cJSON* document = cJSON_Parse(R"({"version":1})");
    std::unique_ptr<SXMediaPlayerPlayList> list(
        SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(document, nullptr, "reinterpret", 320, 240, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(document);
    SXMediaPlayerDiagnostics::PrintLine("Gauge Render Time ms:%d\n", 3);
    std::fflush(nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(list);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    const std::string logged = contents(log);
    for (const char* line : {"a warning of the media library", "Did not find any explicit AudioTracks",
                             "Gauge Render Time ms:3"}) {
        EXPECT_NE(logged.find(line), std::string::npos) << line << " in:\n" << logged;
    }
}

}  // namespace
