// The service shell: launch arguments, and a service built on it started by
// the launcher's rule on a real broker, answering, keeping its state file and
// ending on its quit topic, a stop signal or the end of its launcher with its
// presence record false.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BusTestSupport.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::services::LaunchArguments;
using kavro::services::ParseLaunchArguments;
using kavro::services::testing::ServiceProcess;
using kavro::testing::run;

// Python's json reads a text and prints the value of an expression on it.
std::string pythonJson(const std::string& path, const std::string& expression) {
    auto r = run({"python3", "-c",
                  "import json,sys\nd=json.load(open(sys.argv[1]))\nprint(json.dumps(" + expression + "))", path});
    return r.exitCode == 0 ? r.out.substr(0, r.out.find_last_not_of('\n') + 1) : "error: " + r.err;
}

std::string pythonJsonText(const std::string& text, const std::string& expression) {
    kavro::testing::TempDir dir;
    kavro::testing::writeFile(dir.file("t.json"), text);
    return pythonJson(dir.file("t.json"), expression);
}

unsigned modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(LaunchArgumentsTest, PortFirstAndTheLaunchWordDropped) {
    struct Case {
        std::vector<const char*> argv;
        int port;
        std::vector<std::string> words;
        bool forkExec;
    } cases[] = {
        {{"svc"}, 1883, {}, false},
        {{"svc", "18830"}, 18830, {}, false},
        {{"svc", "18830", "PVProcessLaunchMechanismForkExec"}, 18830, {}, true},
        {{"svc", "2000", "--a", "b", "PVProcessLaunchMechanismForkExec"}, 2000, {"--a", "b"}, true},
        // Not a port: the default, and the word is kept.
        {{"svc", "--a=b"}, 1883, {"--a=b"}, false},
        {{"svc", "70000"}, 1883, {}, false},
        {{"svc", "0"}, 1883, {}, false},
        {{"svc", "12x"}, 1883, {"12x"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        LaunchArguments a = ParseLaunchArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.words, c.words);
        EXPECT_EQ(a.launchedByForkExec, c.forkExec);
    }
    const char* argv[] = {"svc", "1", "--ttl=30", "--text", "hello", "--bad", "x1"};
    kavro::services::ServiceShell shell("svc", 7, argv);
    EXPECT_EQ(shell.option("ttl"), "30");
    EXPECT_EQ(shell.option("text"), "hello");
    EXPECT_EQ(shell.option("missing", "d"), "d");
    EXPECT_EQ(shell.numberOption("ttl", 0), 30);
    EXPECT_EQ(shell.numberOption("bad", 7), 7);
}

class ShellService : public ::testing::Test {
protected:
    kavro::testing::TempHome home;
    kavro::testing::MosquittoBroker broker;
    std::string dataFolder = home.home() + "/.local/share/com.Kavro.kavroapp/services/echo";

    void SetUp() override { ASSERT_TRUE(broker.running()); }

    // Pings the service until it answers; returns the answer's text.
    std::string ping(bustest::MqttObserver& obs, const std::string& replyTopic) {
        obs.clear();
        const std::string ping =
            std::string(R"({"msgGUID":"echo::Ping","replyTopic":")") + replyTopic + "\"}" + std::string(1, '\0');
        EXPECT_TRUE(obs.publish("kavro/echo/command/ping", ping));
        auto got = obs.waitFor(replyTopic, 1);
        return got.empty() ? std::string() : std::string(got[0].payload.c_str());
    }

    std::string presence() {
        bustest::MqttObserver fresh(broker.port());
        EXPECT_TRUE(fresh.subscribe("kavro/echo/status/presence"));
        auto got = fresh.waitFor("kavro/echo/status/presence", 1);
        return got.empty() ? std::string() : std::string(got[0].payload.c_str());
    }
};

TEST_F(ShellService, AnswersKeepsStateAndEndsOnItsQuitTopic) {
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/echo/status/ready"));
    ASSERT_TRUE(obs.subscribe("kavro/test/response/#"));
    {
        ServiceProcess svc(ECHO_SERVICE, broker.port(), {"--greeting", "hi"});
        ASSERT_TRUE(svc.started());
        ASSERT_EQ(obs.waitFor("kavro/echo/status/ready", 1).size(), 1u);
        EXPECT_EQ(pythonJsonText(presence(), "[d['component'], d['present']]"), R"(["echo", true])");

        const std::string reply = ping(obs, "kavro/test/response/test_1");
        EXPECT_EQ(pythonJsonText(reply, "[d['msgGUID'], d['count'], d['words']]"),
                  R"(["echo::EchoReply", 1, ["--greeting", "hi"]])");
        EXPECT_EQ(pythonJson(dataFolder + "/state.json", "d['count']"), "1");
        EXPECT_EQ(modeOf(dataFolder), 0700u);
        EXPECT_EQ(modeOf(dataFolder + "/state.json"), 0600u);

        bustest::MqttObserver ctl(broker.port());
        ASSERT_TRUE(ctl.publish("kavro/echo/command/quit", std::string("quit", 5)));
        EXPECT_EQ(svc.waitForExit(), 0);
    }
    EXPECT_EQ(pythonJsonText(presence(), "d['present']"), "false");
    // The log went to the component's folder.
    const std::string logs = home.home() + "/.local/state/KavroApp/echo";
    ASSERT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_FALSE(std::filesystem::is_empty(logs));

    // Started again, it goes on from its state; a stop signal ends it as the
    // quit topic does.
    obs.clear();
    ServiceProcess again(ECHO_SERVICE, broker.port());
    ASSERT_TRUE(again.started());
    ASSERT_EQ(obs.waitFor("kavro/echo/status/ready", 1).size(), 1u);
    EXPECT_EQ(pythonJsonText(ping(obs, "kavro/test/response/test_2"), "d['count']"), "2");
    again.hangUp();
    EXPECT_EQ(again.waitForExit(), 0);
    EXPECT_EQ(pythonJsonText(presence(), "d['present']"), "false");
}

TEST_F(ShellService, BrokenStateFileStartsAfreshAndNoBrokerEndsWithAnError) {
    std::filesystem::create_directories(dataFolder);
    const std::vector<std::string> brokenFiles = {"[1, 2", "[1, 2]", "\"count\"", ""};
    for (const std::string& broken : brokenFiles) {
        SCOPED_TRACE(broken);
        ASSERT_TRUE(kavro::testing::writeFile(dataFolder + "/state.json", broken));
        bustest::MqttObserver obs(broker.port());
        ASSERT_TRUE(obs.subscribe("kavro/echo/status/ready"));
        ASSERT_TRUE(obs.subscribe("kavro/test/response/#"));
        ServiceProcess svc(ECHO_SERVICE, broker.port());
        ASSERT_EQ(obs.waitFor("kavro/echo/status/ready", 1).size(), 1u);
        EXPECT_EQ(pythonJsonText(ping(obs, "kavro/test/response/test_3"), "d['count']"), "1");
        svc.hangUp();
        EXPECT_EQ(svc.waitForExit(), 0);
    }
    // Each broken file is kept aside, bytes unchanged, under a name of its own.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder)) {
        if (entry.path().filename().string().rfind("state.json.damaged-", 0) == 0) {
            kept.push_back(kavro::testing::readFile(entry.path().string()));
        }
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = brokenFiles;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);

    ServiceProcess lonely(ECHO_SERVICE, kavro::testing::freeLoopbackPort(), {"--connect-timeout", "300"});
    ASSERT_TRUE(lonely.started());
    EXPECT_EQ(lonely.waitForExit(), kavro::services::kShellConnectFailed);
}

// Whether pid is a running process (a zombie has ended).
bool processRuns(pid_t pid) {
    const std::string stat = kavro::testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// The launcher killed outright (nothing can tell the service): a service
// that it named in KAVRO_LAUNCHER_PID notices that it is no longer its
// child and leaves, its presence record false. The launcher here is a shell
// that starts the service in the background and waits.
TEST_F(ShellService, LeavesWhenTheLauncherThatStartedItHasGone) {
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/echo/status/ready"));
    kavro::testing::TempDir dir;
    const std::string pidFile = dir.file("pid");
    const std::string port = std::to_string(broker.port());
    const char* script = "KAVRO_LAUNCHER_PID=$$ \"$0\" \"$1\" & echo $! > \"$2\"; wait";
    const pid_t launcher = fork();
    if (launcher == 0) {
        execl("/bin/sh", "sh", "-c", script, ECHO_SERVICE, port.c_str(), pidFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(obs.waitFor("kavro/echo/status/ready", 1).size(), 1u);
    ASSERT_TRUE(kavro::testing::eventually(
        [&] { return kavro::testing::readFile(pidFile).find('\n') != std::string::npos; }, 5000));
    const pid_t service = std::atoi(kavro::testing::readFile(pidFile).c_str());
    ASSERT_GT(service, 0);
    ASSERT_TRUE(processRuns(service));

    kill(launcher, SIGKILL);
    waitpid(launcher, nullptr, 0);
    EXPECT_TRUE(kavro::testing::eventually([&] { return !processRuns(service); }, 10000));
    EXPECT_EQ(pythonJsonText(presence(), "d['present']"), "false");
    if (processRuns(service)) {
        kill(service, SIGKILL);  // not left behind when it failed
    }
}

}  // namespace
