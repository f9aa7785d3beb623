#include "kavro/testing/Xvfb.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "kavro/testing/Support.h"

namespace kavro::testing {

bool XvfbServer::start(const std::string& screen) {
    if (!display_.empty())
        return true;
    if (!haveProgram("Xvfb"))
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test, whatever happens to it
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    pipe_ = fds[0];  // kept open: the server may write to it again
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (pipe_ >= 0)
        close(pipe_);
    pipe_ = -1;
    display_.clear();
}

}  // namespace kavro::testing
