#include "kavro/compat/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kavro::compat {

namespace {

// In the started program: a clean signal state, "/" and /dev/null.
void isolateChild() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    [[maybe_unused]] int rc = chdir("/");
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) {
            close(null);
        }
    }
}

std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

bool StartDetached(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::vector<std::string>* environment, bool isolate) {
    if (executable.empty()) {
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> argItems{executable};
    argItems.insert(argItems.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers(argItems);
    std::vector<std::string> envItems = environment != nullptr ? *environment : std::vector<std::string>();
    std::vector<char*> envp = pointers(envItems);
    char** const env = environment != nullptr ? envp.data() : environ;

    // The program reports a failed exec through this pipe; a successful
    // exec closes it empty.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        setsid();
        const pid_t child = fork();
        if (child == 0) {
            if (isolate) {
                isolateChild();
            }
            execve(argv[0], argv.data(), env);
            const int e = errno;
            [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
            _exit(127);
        }
        _exit(child < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace kavro::compat
