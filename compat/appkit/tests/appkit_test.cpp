/*
 * Checks the application loop, the launching of bundles and the registration of running
 * applications against real pipes, signals, threads and processes. The loop tests pass a recording
 * delegate to run and compare the callbacks it saw, with the work of each test started from the
 * launch callbacks because run blocks until something terminates it. The workspace tests build a
 * small script bundle in a temporary folder and observe the launched process through a marker
 * file.
 */
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kavro/compat/Application.h"
#include "kavro/compat/Workspace.h"
#include "kavro/testing/Support.h"

namespace kc = kavro::compat;
namespace kt = kavro::testing;

namespace {

// Records the order of the delegate callbacks. quitEarly terminates from the first callback,
// before the loop starts; onLaunched lets a test act once launching is done.
struct Steps : kc::ApplicationDelegate {
    std::vector<std::string> seen;
    bool quitEarly = false;
    std::function<void(kc::Application&)> onLaunched;
    void applicationWillFinishLaunching(kc::Application& app) override {
        seen.push_back("will");
        if (quitEarly) {
            app.terminate(this);
        }
    }
    void applicationDidFinishLaunching(kc::Application& app) override {
        seen.push_back("did");
        if (onLaunched) {
            onLaunched(app);
        }
    }
    void applicationWillTerminate(kc::Application&) override { seen.push_back("terminate"); }
};

TEST(Application, TerminatingWhileLaunchingSkipsTheLoop) {
    kc::Application app;
    Steps d;
    d.quitEarly = true;
    EXPECT_EQ(app.run(d), 0);
    EXPECT_EQ(d.seen, (std::vector<std::string>{"will", "terminate"}));
}

TEST(Application, InputsAreServedUntilAHandlerTerminates) {
    kc::Application app;
    Steps d;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    d.onLaunched = [&](kc::Application& a) {
        // The three bytes are written at once but each call reads only one, so the handler has to
        // be called again while data remains in the pipe. The final '.' removes the input from
        // inside its own handler and then ends the loop.
        a.addInput(fds[0], POLLIN, [&](short) {
            char c = 0;
            ASSERT_EQ(read(fds[0], &c, 1), 1);
            got += c;
            if (c == '.') {
                a.removeInput(fds[0]);
                a.terminate();
            }
        });
        ASSERT_EQ(write(fds[1], "ab.", 3), 3);
    };
    EXPECT_EQ(app.run(d), 0);
    EXPECT_EQ(got, "ab.");
    EXPECT_EQ(d.seen, (std::vector<std::string>{"will", "did", "terminate"}));
    close(fds[0]);
    close(fds[1]);
}

TEST(Application, TermAndIntSignalsEndTheLoop) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        kc::Application app;
        Steps d;
        // The signal goes to the test process itself, so it would kill the test if run had not
        // replaced the default disposition by then.
        d.onLaunched = [sig](kc::Application&) { kill(getpid(), sig); };
        EXPECT_EQ(app.run(d), 0);
        EXPECT_EQ(d.seen.back(), "terminate");
    }
    // The previous dispositions are back.
    struct sigaction now {};
    // A null new action only queries the current disposition.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(Application, TerminateFromAnotherThreadWakesTheLoop) {
    kc::Application app;
    Steps d;
    std::thread stopper;
    // The delay gives the loop time to go to sleep, so that terminate has to wake it. The thread
    // uses the application by reference, which is why it is joined before the test leaves its
    // scope.
    d.onLaunched = [&](kc::Application& a) { stopper = std::thread([&a] { usleep(20000), a.terminate(); }); };
    EXPECT_EQ(app.run(d), 0);
    stopper.join();
    EXPECT_TRUE(app.isTerminating());
}

// A bundle whose executable appends its session id to a marker file.
kc::BundleInfo markerBundle(const kt::TempDir& dir, const std::string& marker) {
    const std::string folder = dir.file("Host.app");
    EXPECT_TRUE(kt::writeBundle(folder, "com.Kavro.kavroapp", "bin/host"));
    mkdir((folder + "/bin").c_str(), 0755);
    const std::string script = folder + "/bin/host";
    // The shell splits its own stat line into positional parameters; the sixth field is the
    // session id. This works because the command name, the second field, contains no space here.
    EXPECT_TRUE(kt::writeFile(script, "#!/bin/sh\nset -- $(cat /proc/$$/stat)\necho \"$6\" >> '" + marker + "'\n"));
    chmod(script.c_str(), 0755);
    std::optional<kc::BundleInfo> b = kc::OpenBundle(folder);
    EXPECT_TRUE(b);
    return b ? *b : kc::BundleInfo();
}

TEST(Workspace, LaunchStartsTheBundleDetachedWithoutWaiting) {
    kt::TempDir dir;
    const std::string marker = dir.file("marker");
    kc::BundleInfo host = markerBundle(dir, marker);
    ASSERT_TRUE(kc::LaunchApplication(host, kc::kLaunchAsync));
    // The launch returns before the script has run, so the marker is polled for instead of read
    // straight away.
    ASSERT_TRUE(kt::eventually([&] { return !kt::readFile(marker).empty(); }));
    const std::string session = kt::readFile(marker);
    EXPECT_NE(std::stol(session), static_cast<long>(getsid(0)));  // a session of its own
}

TEST(Workspace, LaunchFailsWithoutIdentifierOrRunnableExecutable) {
    kt::TempDir dir;
    kc::BundleInfo host = markerBundle(dir, dir.file("marker"));

    // Each case below spoils one field of a fresh copy of a launchable bundle, so a refusal can be
    // put down to that field.
    kc::BundleInfo noId = host;
    noId.identifier.clear();
    EXPECT_FALSE(kc::LaunchApplication(noId));

    kc::BundleInfo missing = host;
    missing.executable = dir.file("Host.app/bin/absent");
    EXPECT_FALSE(kc::LaunchApplication(missing));

    kc::BundleInfo notExecutable = host;
    notExecutable.executable = dir.file("Host.app/bundle.json");
    EXPECT_FALSE(kc::LaunchApplication(notExecutable));

    kc::BundleInfo none = host;
    none.executable.clear();
    EXPECT_FALSE(kc::LaunchApplication(none));
}

TEST(Workspace, OneRegistrationPerIdentifier) {
    kt::TempHome home;
    using Outcome = kc::RunningApplication::Outcome;
    Outcome o;
    auto first = kc::RunningApplication::Register("com.Kavro.camwatch", o);
    ASSERT_TRUE(first);
    EXPECT_EQ(o, Outcome::Registered);
    EXPECT_EQ(kc::RunningApplication::LockFilePath("com.Kavro.camwatch"), home.home() + "/run/com.Kavro.camwatch.lock");
    // A second attempt in the same process is refused too, since flock belongs to the open file
    // description and not to the process.
    EXPECT_FALSE(kc::RunningApplication::Register("com.Kavro.camwatch", o));
    EXPECT_EQ(o, Outcome::AlreadyRunning);
    // The returned object is a temporary, so this registration ends with the statement.
    EXPECT_TRUE(kc::RunningApplication::Register("com.Kavro.other", o));
    // Dropping the first object releases the lock, and the same identifier can be registered
    // again.
    first.reset();
    EXPECT_TRUE(kc::RunningApplication::Register("com.Kavro.camwatch", o));
    // An identifier cannot lead the lock file out of the runtime folder.
    EXPECT_EQ(kc::RunningApplication::LockFilePath("../x/y"), home.home() + "/run/app.._x_y.lock");
}

}  // namespace
