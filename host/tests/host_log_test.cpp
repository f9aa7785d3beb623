// The sound libraries' errors when no sound device opens (a machine without
// a card, a card that is not there) stay off the terminal: ALSA's go to the
// process log through its error handler, OpenAL's to its own log file.
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>

#include "HostLog.h"
#include "kavro/testing/Support.h"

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
