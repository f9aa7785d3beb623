/*
 * Forks and executes programs that receive SIGTERM when the forking thread ends, and hands a
 * failed exec back to the caller through a pipe. While a child is held, its end is noticed in
 * running(), which reaps it and clears mPid; signal(), waitFor() and stop() go through it first.
 * ChildStarter supplies a lasting thread to fork from, fed by a queue under one mutex and one
 * condition variable.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kavro::host {

namespace {

// This process's environment with items added (an item replaces one of the
// same name).
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string item(*e);
        const std::string name = item.substr(0, item.find('='));
        bool replaced = false;
        for (const std::string& x : extra) {
            // The '=' is part of the comparison, so an extra "PATHS=x" does not replace
            // "PATH=/bin": the first five characters must be "PATH=".
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            out.push_back(item);
        }
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// The result points into items, which must stay alive and unchanged until the exec; execve needs
// the closing null.
std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (running()) {
        ::kill(mPid, SIGKILL);
        while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        mPid = 0;
    }
}

int ChildProcess::start(const ChildOptions& options) {
    if (running()) {
        return EBUSY;
    }
    if (options.argv.empty()) {
        return EINVAL;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv = pointers(args);
    std::vector<std::string> env = environmentWith(options.extraEnv);
    std::vector<char*> envp = pointers(env);
    const char* errorFile = options.errorFile.empty() ? nullptr : options.errorFile.c_str();
    const pid_t parent = getpid();

    // A failed exec reports its errno through this pipe; a successful one
    // closes it empty.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (pid == 0) {
        if (options.ownGroup) {
            setpgid(0, 0);
        }
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended between the fork and prctl() sends no signal any more; a changed
        // parent pid reveals that case, so this test has to come after prctl().
        if (getppid() != parent) {
            _exit(0);  // the host has already gone
        }
        // Blocked and ignored signals survive an exec, so the program would otherwise start with
        // the host's mask and might never see SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigaction(SIGCHLD, &dfl, nullptr);
        if (options.quiet) {
            const int in = open("/dev/null", O_RDWR);
            if (in >= 0) {
                dup2(in, 0);
                dup2(in, 1);
            }
        }
        if (errorFile != nullptr) {
            const int err = open(errorFile, O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) {
                dup2(err, 2);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        const int e = errno;
        [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
        _exit(127);
    }
    // With this copy of the write end open, the read below would never reach end of file after a
    // successful exec.
    close(report[1]);
    int execError = 0;
    ssize_t got;
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // Bytes in the pipe mean that the exec failed. The child is reaped here and mPid stays 0, so
    // the object can start another.
    if (got > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return execError != 0 ? execError : ENOEXEC;
    }
    mPid = pid;
    return 0;
}

bool ChildProcess::running() {
    if (mPid <= 0) {
        return false;
    }
    int status = 0;
    const pid_t r = waitpid(mPid, &status, WNOHANG);
    if (r == 0) {
        return true;
    }
    // An interrupted call tells nothing about the child, so it counts as running and the next call
    // asks again.
    if (r < 0 && errno == EINTR) {
        return true;
    }
    mPid = 0;  // reaped now, or by someone else
    mEndedCleanly = r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return false;
}

bool ChildProcess::signal(int sig) {
    return running() && ::kill(mPid, sig) == 0;
}

bool ChildProcess::waitFor(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Polls every 10 ms. A timeout of 0 gives one look without sleeping.
        usleep(10000);
    }
    return true;
}

void ChildProcess::stop(int graceMs) {
    // Each signal() looks at running() again, so a child that ends during the grace time is
    // already reaped and the blocking wait is skipped.
    if (signal(SIGTERM) && !waitFor(graceMs) && signal(SIGKILL)) {
        while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        mPid = 0;
    }
}

ChildStarter::ChildStarter() {
    mThread = std::thread([this] {
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            mChanged.wait(lock, [this] { return mQuit || !mJobs.empty(); });
            // The queue is tested and not mQuit, so jobs queued before the destructor still run.
            if (mJobs.empty()) {
                return;  // quitting, nothing left to run
            }
            Job* job = mJobs.front();
            mJobs.pop_front();
            // Unlocked during the job, so that other threads can queue theirs meanwhile.
            lock.unlock();
            (*job->work)();
            lock.lock();
            job->done = true;
            mChanged.notify_all();
        }
    });
}

ChildStarter::~ChildStarter() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void ChildStarter::run(const std::function<void()>& job) {
    // A job that calls run() itself would wait for its own thread forever, so it is run directly.
    if (std::this_thread::get_id() == mThread.get_id()) {
        job();
        return;
    }
    // The queue holds a pointer to this stack entry, which stays valid because run() returns only
    // after done is set under the mutex.
    Job entry{&job};
    std::unique_lock<std::mutex> lock(mMutex);
    mJobs.push_back(&entry);
    mChanged.notify_all();
    mChanged.wait(lock, [&] { return entry.done; });
}

unsigned long long ProcessStartTime(pid_t pid) {
    if (pid <= 0) {
        return 0;
    }
    const std::string dir = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid()) {
        return 0;
    }
    std::ifstream in(dir + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, so fields are
    // counted after its last ')'; the state is field 3, the start time 22.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Stays 0 when the text ends before field 22, for example when the process went away before
    // the read.
    unsigned long long start = 0;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 3 && (field == "Z" || field == "X")) {
            return 0;
        }
        if (n == 22) {
            start = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return start;
}

}  // namespace kavro::host
