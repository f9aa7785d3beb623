// The application object of a program without windows: a poll() loop that
// watches the file descriptors its delegate registers and ends on SIGTERM,
// SIGINT or terminate().
//
// Ownership: the caller owns the Application and the delegate; registered
// handlers are owned by the Application until removed.
// Threading: run() and every handler run on one thread. terminate() may be
// called from any thread and from the delegate's handlers. Only one
// Application runs at a time in a process (the signal handlers are
// process-wide).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace kavro::compat {

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Called before the loop starts; may call app.terminate().
    virtual void applicationWillFinishLaunching(Application& app) { (void)app; }
    // Called when launching is complete, unless termination was asked for.
    virtual void applicationDidFinishLaunching(Application& app) { (void)app; }
    // Called once, as the loop ends.
    virtual void applicationWillTerminate(Application& app) { (void)app; }
};

class Application {
public:
    // Called with the poll() result flags of its descriptor.
    using InputHandler = std::function<void(short revents)>;

    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the delegate's launch steps and the loop until termination.
    // Returns: 0 after a normal termination, 1 when the loop could not be
    // set up (no wake-up pipe).
    int run(ApplicationDelegate& delegate);

    // Asks the loop to end; `sender` is informative only. Safe from any
    // thread.
    void terminate(const void* sender = nullptr);
    // True once termination was asked for.
    bool isTerminating() const { return terminating_.load(); }

    // Watches `fd` for `events` (POLLIN, POLLPRI, ...); a descriptor is
    // registered once (a second call replaces its handler). Returns false for
    // a negative descriptor.
    bool addInput(int fd, short events, InputHandler handler);
    // Stops watching `fd`. Safe from within a handler.
    void removeInput(int fd);

private:
    struct Input {
        short events;
        std::shared_ptr<InputHandler> handler;
    };
    void drainWakeups();

    std::atomic<bool> terminating_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::map<int, Input> inputs_;  // touched on the loop's thread only
};

// Creates the application object and the delegate the factory makes, and
// runs it. Returns the result of Application::run().
int ApplicationMain(const std::function<std::unique_ptr<ApplicationDelegate>(Application&)>& makeDelegate);

}  // namespace kavro::compat
