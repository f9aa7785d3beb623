/*
 * Runs a single-threaded poll() loop over a wake-up pipe and the descriptors registered with
 * addInput(). terminate() and the signal handler both write a byte to that pipe, which gets a
 * blocked poll() to return; run() then leaves the loop and tells the delegate. The handler finds
 * the pipe through a process-wide variable that is set only while run() is active.
 */
#include "kavro/compat/Application.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kavro::compat {

namespace {

// The write end of the running application's wake-up pipe, for the signal
// handler.
std::atomic<int> gSignalWakeFd{-1};

// May interrupt any code, so it only loads an atomic and calls write(), and it restores errno for
// the code it interrupted.
extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const int fd = gSignalWakeFd.load();
    if (fd >= 0) {
        const char byte = 's';
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

// Installs the termination handlers for its lifetime.
class TerminationSignals {
public:
    // The descriptor is stored before the handlers are installed, so even the first signal finds
    // the pipe; the destructor undoes this in reverse order.
    explicit TerminationSignals(int wakeFd) {
        gSignalWakeFd.store(wakeFd);
        struct sigaction sa {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &oldTerm_);
        sigaction(SIGINT, &sa, &oldInt_);
    }
    ~TerminationSignals() {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        gSignalWakeFd.store(-1);
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
};

}  // namespace

// Non-blocking ends let drainWakeups() stop on an empty pipe and keep a writer from hanging on a
// full one. If the pipe cannot be made, both ends stay -1 and run() returns 1.
Application::Application() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

Application::~Application() {
    if (wakeRead_ >= 0) {
        close(wakeRead_);
    }
    if (wakeWrite_ >= 0) {
        close(wakeWrite_);
    }
}

// The byte stays in the pipe, so a call that falls between the loop's flag check and poll() is not
// lost.
void Application::terminate(const void*) {
    terminating_.store(true);
    if (wakeWrite_ >= 0) {
        const char byte = 't';
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
    }
}

bool Application::addInput(int fd, short events, InputHandler handler) {
    if (fd < 0) {
        return false;
    }
    inputs_[fd] = Input{events, std::make_shared<InputHandler>(std::move(handler))};
    return true;
}

void Application::removeInput(int fd) {
    inputs_.erase(fd);
}

void Application::drainWakeups() {
    char buf[64];
    while (read(wakeRead_, buf, sizeof buf) > 0) {
    }
}

int Application::run(ApplicationDelegate& delegate) {
    if (wakeRead_ < 0) {
        return 1;
    }
    // Installed before the launch steps: a signal during launch leaves its byte in the pipe and
    // the first poll() returns at once.
    TerminationSignals signals(wakeWrite_);
    delegate.applicationWillFinishLaunching(*this);
    if (!terminating_.load()) {
        delegate.applicationDidFinishLaunching(*this);
    }
    std::vector<pollfd> fds;
    while (!terminating_.load()) {
        // Rebuilt on each pass because handlers may add or remove inputs; entry 0 is the wake-up
        // pipe.
        fds.clear();
        fds.push_back(pollfd{wakeRead_, POLLIN, 0});
        for (const auto& [fd, input] : inputs_) {
            fds.push_back(pollfd{fd, input.events, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            // An interrupting termination signal has already written its byte, so the next poll()
            // sees it.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            // Every byte on the wake-up pipe asks for termination.
            drainWakeups();
            terminating_.store(true);
            break;
        }
        for (size_t i = 1; i < fds.size() && !terminating_.load(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            auto it = inputs_.find(fds[i].fd);
            if (it == inputs_.end()) {
                continue;  // removed by an earlier handler of this pass
            }
            // This copy keeps the handler alive while it runs, even if it removes or replaces its
            // own registration.
            std::shared_ptr<InputHandler> handler = it->second.handler;
            (*handler)(fds[i].revents);
            if ((fds[i].revents & POLLNVAL) != 0) {
                inputs_.erase(fds[i].fd);  // closed: it would wake the loop for ever
            }
        }
    }
    delegate.applicationWillTerminate(*this);
    return 0;
}

int ApplicationMain(const std::function<std::unique_ptr<ApplicationDelegate>(Application&)>& makeDelegate) {
    // Declared before the delegate, so the application outlives it.
    Application app;
    std::unique_ptr<ApplicationDelegate> delegate = makeDelegate(app);
    if (!delegate) {
        return 1;
    }
    return app.run(*delegate);
}

}  // namespace kavro::compat
