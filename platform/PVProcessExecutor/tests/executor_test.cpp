#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

const std::string kProgram = KAVRO_XPC_TEST_SERVICE;
const std::string kMarker = "PVProcessLaunchMechanismForkExec";

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
struct ProcStat {
    char state = '?';
    long ppid = -1;
    long session = -1;
};

bool procStat(long pid, ProcStat* out) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(text.substr(close + 1));
    long pgrp = 0;
    rest >> out->state >> out->ppid >> pgrp >> out->session;
    return static_cast<bool>(rest);
}

// Ended children of this process that nobody has reaped.
int zombieChildren() {
    int n = 0;
    DIR* d = opendir("/proc");
    while (struct dirent* e = readdir(d)) {
        ProcStat st;
        const long pid = std::atol(e->d_name);
        if (pid > 0 && procStat(pid, &st) && st.ppid == getpid() && st.state == 'Z') {
            ++n;
        }
    }
    closedir(d);
    return n;
}

// What the test program recorded: its mechanism, pid and argument words.
struct Record {
    int mechanism = 0;
    long pid = 0;
    std::vector<std::string> args;
};

Record readRecord(const std::string& file) {
    Record r;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("mechanism=", 0) == 0) {
            r.mechanism = std::atoi(line.c_str() + 10);
        } else if (line.rfind("pid=", 0) == 0) {
            r.pid = std::atol(line.c_str() + 4);
        } else if (line.rfind("arg=", 0) == 0) {
            r.args.push_back(line.substr(4));
        }
    }
    return r;
}

std::string todaysLauncherLog() {
    char day[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    return readFile(std::string(std::getenv("XDG_STATE_HOME")) + "/KavroApp/PVProcess/" + day + ".log");
}

class Executor : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = apps_.path() + "/Kavro.app";
        ASSERT_TRUE(writeBundle(root, "com.Kavro.kavroapp"));
        ASSERT_TRUE(writeBundle(root + "/Contents/MacOS/testprog.app", "com.kavro.testprog", kProgram));
        ASSERT_TRUE(writeBundle(root + "/Contents/XPCServices/svc.xpc", "com.Kavro.kavroapp.kxpctest", kProgram));
        env_.set("KAVRO_APP_ROOT", root);
        env_.unset("PVPROCESS_LAUNCH_MECHANISM");
    }

    std::string file(const std::string& name) const { return home_.home() + "/" + name; }

    TempHome home_;
    TempDir apps_;
    ScopedEnv env_;
};

TEST_F(Executor, WithoutLaunchStateEverythingIsRefused) {
    PVProcessExecutor e;
    int code = 0;
    EXPECT_EQ(e.launch(&code), -9);
    EXPECT_EQ(e.wait(), -9);
    EXPECT_EQ(e.stop(), -9);
    EXPECT_EQ(e.getPid(), -9);
    EXPECT_EQ(e.getExitCode(&code), -9);
    EXPECT_EQ(e.kill(0), -9);
    EXPECT_FALSE(e.isRunning());
    EXPECT_EQ(e.setArgs({"a"}), -9);
    EXPECT_EQ(e.setLaunchMechanism(1), -9);
    EXPECT_EQ(e.setLaunchMode(1), -9);
    EXPECT_EQ(e.setLaunchTimeout(1), -9);
    EXPECT_EQ(e.setLaunchMechanismWin(3), 0);
    EXPECT_EQ(e.getLaunchMechanism(), 0);
    EXPECT_EQ(e.getLaunchMode(), 0);
    EXPECT_EQ(e.getProcessName(), "");
}

TEST_F(Executor, LaunchErrors) {
    struct Case {
        std::string name;
        int mechanism;
        int expected;
    };
    const Case cases[] = {
        {"", 1, -2},
        {kProgram, 2, 301},                  // named pipe: refused, nothing started
        {kProgram, 7, -3},                   // unknown mechanism
        {"/nonexistent/prog", 1, 107},       // missing program
        {"com.kavro.nosuchbundle", 1, 107},  // no bundle with that identifier
        {"nosuchservice", 3, 200},           // no service of that name
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name + " / " + std::to_string(k.mechanism));
        PVProcessExecutor e(k.name, {"prog", "--record=" + file("never")});
        e.setLaunchMechanism(k.mechanism);
        int code = -77;
        EXPECT_EQ(e.launch(&code), k.expected);
        EXPECT_EQ(code, -77);
        EXPECT_EQ(e.getPid(), -5);
        EXPECT_FALSE(e.isRunning());
    }
    EXPECT_FALSE(std::filesystem::exists(file("never")));
}

TEST_F(Executor, WatchedChildSeesItsArgumentsAndReportsItsExitCode) {
    const std::string rec = file("record");
    PVProcessExecutor e(kProgram, {"Tidewell", "1884", "--record=" + rec, "--exit=3"});
    EXPECT_EQ(e.setLaunchMode(PVProcessLaunchModeWatched), 0);
    EXPECT_EQ(e.getLaunchMechanism(), PVProcessLaunchMechanismForkExec);
    EXPECT_EQ(e.getPid(), -5);
    EXPECT_EQ(e.wait(), -9);  // no process record yet

    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_EQ(code, 10203);
    EXPECT_GT(e.getPid(), 0);
    EXPECT_EQ(e.wait(), 0);
    EXPECT_FALSE(e.isRunning());
    int exitCode = 0;
    EXPECT_EQ(e.getExitCode(&exitCode), 0);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(e.stop(), 0);  // nothing left to stop

    // The first item stands for the program: the path takes its place.
    Record r = readRecord(rec);
    EXPECT_EQ(r.mechanism, 1);
    EXPECT_EQ(r.pid, e.getPid());
    EXPECT_EQ(r.args, (std::vector<std::string>{kProgram, "1884", "--record=" + rec, "--exit=3", kMarker}));

    // Every launch appends the marker once more.
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_EQ(e.wait(), 0);
    r = readRecord(rec);
    EXPECT_EQ(r.args, (std::vector<std::string>{kProgram, "1884", "--record=" + rec, "--exit=3", kMarker, kMarker}));
    EXPECT_EQ(zombieChildren(), 0);

    // The launcher logs the path under the program's friendly name.
    const std::string friendly = kProgram.substr(kProgram.rfind('/'));
    EXPECT_NE(todaysLauncherLog().find(friendly + ": exec arg[0] " + kProgram + "\n"), std::string::npos);
}

TEST_F(Executor, PristineLaunchWithoutItemsPassesOnlyThePath) {
    const std::string rec = file("record");
    ScopedEnv env({{"KAVRO_XPC_TEST_RECORD", rec}, {"PVPROCESS_LAUNCH_MECHANISM", kMarker}});
    PVProcessExecutor e(kProgram);
    e.setLaunchMode(PVProcessLaunchModeWatched);
    EXPECT_EQ(e.setPristineCommandLine(), 0);
    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_EQ(e.wait(), 0);
    EXPECT_EQ(readRecord(rec).args, std::vector<std::string>{kProgram});
}

TEST_F(Executor, NameWithoutSlashIsFoundAsBundle) {
    EXPECT_EQ(PVProcessExecutor::AbsolutePathForBundle("com.kavro.testprog"),
              apps_.path() + "/Kavro.app/Contents/MacOS/testprog.app");
    EXPECT_EQ(PVProcessExecutor::AbsolutePathForBundleExecutable("com.kavro.testprog"), kProgram);
    const std::string rec = file("record");
    PVProcessExecutor e("com.kavro.testprog", {"x", "--record=" + rec});
    e.setLaunchMode(PVProcessLaunchModeWatched);
    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_EQ(e.wait(), 0);
    EXPECT_EQ(readRecord(rec).args, (std::vector<std::string>{kProgram, "--record=" + rec, kMarker}));
}

TEST_F(Executor, KillHangsUpARunningChildOnly) {
    PVProcessExecutor e(kProgram, {"prog", "--sleep-ms=60000"});
    e.setLaunchMode(PVProcessLaunchModeWatched);
    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_TRUE(e.isRunning());
    int exitCode = 0;
    EXPECT_EQ(e.getExitCode(&exitCode), -6);
    EXPECT_EQ(e.stop(), -10);  // fork and exec is stopped with kill
    EXPECT_EQ(e.kill(0), 0);
    EXPECT_EQ(e.wait(), 0);
    EXPECT_FALSE(e.isRunning());
    EXPECT_EQ(e.getExitCode(&exitCode), 0);
    EXPECT_EQ(exitCode, SIGHUP);
    EXPECT_EQ(e.kill(0), -1);  // reaped: its pid is no longer ours to signal
}

TEST_F(Executor, WaitFromAnotherThreadSeesTheEnd) {
    PVProcessExecutor e(kProgram, {"prog", "--sleep-ms=300", "--exit=9"});
    e.setLaunchMode(PVProcessLaunchModeWatched);
    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    std::vector<std::thread> waiters;
    std::vector<int> results(3, -100);
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] { results[i] = e.wait(); });
    }
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
    int exitCode = 0;
    EXPECT_EQ(e.getExitCode(&exitCode), 0);
    EXPECT_EQ(exitCode, 9);
}

TEST_F(Executor, DetachedChildLeavesNoZombieAndNoWrongPid) {
    const std::string rec = file("record");
    PVProcessExecutor e(kProgram, {"prog", "--record=" + rec, "--sleep-ms=60000"});
    EXPECT_EQ(e.getLaunchMode(), PVProcessLaunchModeDetached);
    int code = 0;
    ASSERT_EQ(e.launch(&code), 0);
    EXPECT_EQ(code, 10203);
    ASSERT_TRUE(eventually([&] { return readRecord(rec).pid > 0; }));
    const long pid = readRecord(rec).pid;

    // The program runs in a session of its own, not as our child, and APR's
    // intermediate process has been reaped.
    ProcStat st;
    ASSERT_TRUE(procStat(pid, &st));
    EXPECT_NE(st.ppid, getpid());
    EXPECT_EQ(st.session, pid);
    EXPECT_EQ(zombieChildren(), 0);

    EXPECT_EQ(e.getPid(), 0);
    EXPECT_EQ(e.kill(0), -1);
    EXPECT_EQ(e.wait(), -7);
    EXPECT_EQ(e.stop(), -7);
    EXPECT_EQ(e.getExitCode(&code), -7);

    EXPECT_EQ(PVProcessExecutor::kill(0, 0), -1);
    EXPECT_EQ(PVProcessExecutor::kill(-1, 0), -1);
    EXPECT_EQ(PVProcessExecutor::kill(static_cast<int>(pid), 0), 0);
    EXPECT_TRUE(eventually([&] { return processGone(pid); }));
}

TEST_F(Executor, RunningProcessesAreFoundByPath) {
    // A copy under a name nothing else on the machine carries.
    const std::string unique = "kavro-pc-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
    const std::string copy = home_.home() + "/" + unique;
    std::filesystem::copy_file(kProgram, copy);
    chmod(copy.c_str(), 0755);

    EXPECT_EQ(PVProcessExecutor::processCount(unique), 0);
    unsigned long found = 0;
    EXPECT_FALSE(PVProcessExecutor::isRunning(unique, &found));

    PVProcessExecutor a(copy, {"p", "--sleep-ms=60000"});
    PVProcessExecutor b(copy, {"p", "--sleep-ms=60000"});
    int code = 0;
    for (PVProcessExecutor* e : {&a, &b}) {
        e->setLaunchMode(PVProcessLaunchModeWatched);
        ASSERT_EQ(e->launch(&code), 0);
    }
    // Until exec has replaced the forked image, the children still show the
    // test program's path.
    EXPECT_TRUE(eventually([&] { return PVProcessExecutor::processCount(unique) == 2; }));
    EXPECT_TRUE(PVProcessExecutor::isRunning(unique, &found));
    EXPECT_TRUE(static_cast<int>(found) == a.getPid() || static_cast<int>(found) == b.getPid());

    for (PVProcessExecutor* e : {&a, &b}) {
        EXPECT_EQ(e->kill(0), 0);
        EXPECT_EQ(e->wait(), 0);
    }
    EXPECT_EQ(PVProcessExecutor::processCount(unique), 0);
    EXPECT_FALSE(PVProcessExecutor::isRunning(unique, &found));
}

TEST_F(Executor, ServiceIsStartedByNameAndStoppedWithTheExecutor) {
    const std::string rec = file("record");
    long servicePid = 0;
    {
        PVProcessExecutor e("kxpctest", {"Tidewell", "1884", "--record=" + rec, "--stop-code=5"});
        e.setLaunchMechanism(PVProcessLaunchMechanismXPC);
        e.SetDebugState(true);
        int code = 0;
        ASSERT_EQ(e.launch(&code), 0);
        EXPECT_EQ(code, 1234);
        servicePid = e.getPid();
        EXPECT_GT(servicePid, 0);
        EXPECT_TRUE(PVProcessExecutor::kill(0, 0) == -1);
        // The items go whole, program name first, without the marker.
        const Record r = readRecord(rec);
        EXPECT_EQ(r.mechanism, 3);
        EXPECT_EQ(r.pid, servicePid);
        EXPECT_EQ(r.args, (std::vector<std::string>{"Tidewell", "1884", "--record=" + rec, "--stop-code=5"}));
        // A service has no process record.
        EXPECT_EQ(e.wait(), -9);
        EXPECT_EQ(e.stop(), -9);
        EXPECT_EQ(e.getExitCode(&code), -9);
        EXPECT_FALSE(e.isRunning());
    }
    // Destroying the executor sent the stop; the service answered 5 and ends.
    EXPECT_NE(todaysLauncherLog().find("kxpctest: exec xpc stop returns 5\n"), std::string::npos);
    EXPECT_NE(todaysLauncherLog().find("kxpctest: launchXPC()\n"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return processGone(servicePid); }));
}

TEST_F(Executor, LateServiceStartIsNotAnError) {
    const std::string rec = file("record");
    long servicePid = 0;
    {
        PVProcessExecutor e("kxpctest", {"svc", "--record=" + rec, "--start-delay-ms=3400"});
        e.setLaunchMechanism(PVProcessLaunchMechanismXPC);
        int code = -77;
        EXPECT_EQ(e.launch(&code), 0);
        EXPECT_EQ(code, -77);
        EXPECT_EQ(e.getPid(), -1);
        servicePid = readRecord(rec).pid;
        EXPECT_GT(servicePid, 0);
    }
    EXPECT_TRUE(eventually([&] { return processGone(servicePid); }));
}

}  // namespace
