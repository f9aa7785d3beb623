// The built Tidewell program with real processes: started by fork and exec
// (the launcher's rule and others), and as a service through the start and
// stop exchange; end to end with the media and system stand-ins, the cloud
// push broker and the scripted HTTPS server, with mosquitto_sub on the local
// broker as the outside witness and mosquitto_pub on the cloud broker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "PushServiceTestSupport.h"
#include "kavro/compat/libxpc.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/HttpsServer.h"

namespace {

using kavro::services::testing::ServiceProcess;
using kavro::testing::eventually;
using kavro::testing::readFile;

const char* const kPresenceTopic = "kavro/pushnotification/status/presence";
const char* const kQuitTopic = "kavro/pushnotification/command/quit";
const std::string kPresent = R"({"component":"pushnotification","present":true,"error":false,"busy":false})";
const std::string kAbsent = R"({"component":"pushnotification","present":false,"error":false,"busy":false})";

// A program started with exactly these words (no launch word appended),
// watched until it ends; a program still running at the end gets SIGKILL.
class Program {
public:
    explicit Program(const std::vector<std::string>& words) : mExecutor(TIDEWELL) {
        std::vector<std::string> items{TIDEWELL};
        items.insert(items.end(), words.begin(), words.end());
        mExecutor.setArgs(items);
        mExecutor.setPristineCommandLine();
        mExecutor.setLaunchMechanism(PVProcessLaunchMechanismForkExec);
        mExecutor.setLaunchMode(PVProcessLaunchModeWatched);
        int code = 0;
        mStarted = mExecutor.launch(&code) == kPVProcessSuccess;
    }
    ~Program() {
        if (mStarted && mExecutor.isRunning()) {
            PVProcessExecutor::kill(mExecutor.getPid(), 0);
            mExecutor.wait();
        }
    }
    bool started() const { return mStarted; }
    int pid() { return mExecutor.getPid(); }
    int waitForExit(int timeoutMs = 10000) {
        if (!eventually([this] { return !mExecutor.isRunning(); }, timeoutMs))
            return -1;
        mExecutor.wait();
        int code = -1;
        return mExecutor.getExitCode(&code) == kPVProcessSuccess ? code : -1;
    }

private:
    PVProcessExecutor mExecutor;
    bool mStarted = false;
};

// mosquitto_sub -v on the local broker, its output in a file.
class Witness {
public:
    Witness(int port, const std::string& filter) {
        mPid = fork();
        if (mPid == 0) {
            const int fd = open(mDir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            // The payload in hexadecimal: a message text may span lines.
            const kavro::testing::BusLogin& login = kavro::testing::busLogin();
            execlp("mosquitto_sub", "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port).c_str(), "-u",
                   login.userName.c_str(), "-P", login.password.c_str(), "-F", "%t %x", "-t", filter.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Witness() { kavro::testing::stopProcess(mPid); }
    // The payloads (NUL dropped) of the lines on the topic, in order.
    std::vector<std::string> on(const std::string& topic) const {
        std::vector<std::string> out;
        std::istringstream text(readFile(mDir.file("out")));
        for (std::string line; std::getline(text, line);) {
            if (line.compare(0, topic.size() + 1, topic + " ") != 0)
                continue;
            std::string payload;
            const std::string hex = line.substr(topic.size() + 1);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                payload += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            if (!payload.empty() && payload.back() == '\0')
                payload.pop_back();
            out.push_back(payload);
        }
        return out;
    }
    bool saw(const std::string& topic, const std::string& payload, size_t times = 1) const {
        return eventually(
            [&] {
                size_t n = 0;
                for (const auto& p : on(topic))
                    n += p == payload;
                return n >= times;
            },
            15000);
    }

private:
    kavro::testing::TempDir mDir;
    pid_t mPid = -1;
};

class TidewellProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(local.running());
        ASSERT_TRUE(witness.ok() && witness.subscribe("kavro/#"));
    }
    bool present(bool yes, size_t times = 1) {
        const std::string want = yes ? kPresent : kAbsent;
        return eventually(
            [&] {
                size_t n = 0;
                for (const auto& r : witness.matching(kPresenceTopic))
                    n += r.payload == want || r.payload == want + std::string(1, '\0');
                return n >= times;
            },
            10000);
    }
    bool quit() { return witness.publish(kQuitTopic, "quit"); }

    identitytest::KeyTablesFile keys;
    kavro::testing::MosquittoBroker local;
    bustest::MqttObserver witness{local.port()};
    kavro::testing::ScopedEnv env;
};

// The port from the second word, the launch word wherever it stands or in
// the environment; the quit message ends the process with status 0.
TEST_F(TidewellProcess, ForkExecStartsAndQuits) {
    const std::string port = std::to_string(local.port());
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* environment;
    };
    const std::vector<Case> cases = {
        {"launcher's rule", {port, "PVProcessLaunchMechanismForkExec"}, nullptr},
        {"word before the port", {"PVProcessLaunchMechanismForkExec", port}, nullptr},
        {"named pipe", {port, "PVProcessLaunchMechanismForkExecNamedPipe"}, nullptr},
        {"from the environment", {port}, "PVProcessLaunchMechanismForkExec"},
    };
    size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        if (c.environment)
            env.set("PVPROCESS_LAUNCH_MECHANISM", c.environment);
        else
            env.unset("PVPROCESS_LAUNCH_MECHANISM");
        Program p(c.words);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(present(true, round));
        ASSERT_TRUE(quit());
        EXPECT_EQ(p.waitForExit(), 0);
        EXPECT_TRUE(eventually([&] { return kavro::testing::processGone(p.pid()); }));
        EXPECT_TRUE(present(false, round));
    }
    // The retained ready text and the crash-dump folder.
    EXPECT_EQ(witness.matching("kavro/pushnotification/command/ready").front().payload, std::string("true", 5));
    bool folder = false;
    auto manager = KavroFileManager::CreateFileManager();
    EXPECT_TRUE(manager->Exists(manager->AppDataLocalDirectory()->KavroFileURIByAppendingPathComponent("Kavro/Dumps"),
                                &folder));
    EXPECT_TRUE(folder);
}

// A port word that is no number, or no broker: the message, status 0.
TEST_F(TidewellProcess, NoBrokerEndsWithZero) {
    env.unset("PVPROCESS_LAUNCH_MECHANISM");
    for (const std::string& word : {std::string("abc"), std::to_string(kavro::testing::freeLoopbackPort())}) {
        SCOPED_TRACE(word);
        const auto r = kavro::testing::run({TIDEWELL, word, "PVProcessLaunchMechanismForkExec"});
        EXPECT_EQ(r.exitCode, 0);
        // Its words are no news for standard output.
        EXPECT_EQ(r.out.find("command line args"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("can't connect to broker\n"), std::string::npos) << r.out;
    }
}

// As a service started on demand: the start is answered with 1234 and the
// pid (also without a broker), the stop ends the work (the presence record
// turns not present) and the service waits for the next start.
class TidewellService : public TidewellProcess {
protected:
    void SetUp() override {
        TidewellProcess::SetUp();
        static int counter = 0;
        name = "com.Kavro.kavroapp.Tidewell" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const std::string root = apps.path() + "/Kavro.app";
        ASSERT_TRUE(kavro::testing::writeBundle(root, "com.Kavro.kavroapp"));
        ASSERT_TRUE(kavro::testing::writeBundle(root + "/Contents/XPCServices/" + name + ".xpc", name, TIDEWELL));
        env.set("KAVRO_APP_ROOT", root);
        env.unset("PVPROCESS_LAUNCH_MECHANISM");
    }
    void TearDown() override {
        if (connection)
            libxpc_client_destroy_connection(connection);
        if (servicePid > 0) {
            kill(servicePid, SIGTERM);
            EXPECT_TRUE(eventually([&] { return kavro::testing::processGone(servicePid); }));
        }
    }
    int start(const std::string& port) {
        const char* args[] = {"Tidewell", port.c_str()};
        int code = -1;
        int pid = -1;
        EXPECT_EQ(libxpc_client_launch_service(connection, 0, 2, args, &code, &pid), 0);
        EXPECT_GT(pid, 0);
        servicePid = pid;
        return code;
    }

    kavro::testing::TempDir apps;
    std::string name;
    libxpc_client_connection* connection = nullptr;
    pid_t servicePid = 0;
};

TEST_F(TidewellService, StartAndStopExchange) {
    connection = libxpc_client_create_connection(name.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(start(std::to_string(kavro::testing::freeLoopbackPort())), 1234);
    EXPECT_EQ(start(std::to_string(local.port())), 1234);
    ASSERT_TRUE(present(true));
    int stopCode = -1;
    ASSERT_EQ(libxpc_client_stop_service(connection, &stopCode), 0);
    EXPECT_EQ(stopCode, 0);
    EXPECT_TRUE(present(false));
    EXPECT_FALSE(kavro::testing::processGone(servicePid));
    // Started again on the same connection, and it stays at work.
    EXPECT_EQ(start(std::to_string(local.port())), 1234);
    EXPECT_TRUE(present(true, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto records = witness.matching(kPresenceTopic);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().payload.substr(0, kPresent.size()), kPresent);
}

// A start while an earlier start's work is still connecting (its broker
// took the connection and never answers, so the bus waits out its 10 s for
// the answer) waits for that work to end instead of replacing the session
// under it; then it serves, and a stop ends it as usual.
TEST_F(TidewellService, AStartWhileAnotherStartConnectsWaitsForIt) {
    bustest::FakeBroker silent(false);
    // The service started by the connection writes its standard output
    // (this program's while it starts) to a file.
    kavro::testing::TempDir dir;
    const std::string out = dir.file("out");
    {
        std::fflush(stdout);
        const int saved = dup(1);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        close(file);
        connection = libxpc_client_create_connection(name.c_str(), nullptr, nullptr, nullptr);
        dup2(saved, 1);
        close(saved);
    }
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(start(std::to_string(silent.port())), 1234);
    EXPECT_EQ(start(std::to_string(local.port())), 1234);
    // The first work gives up on the silent broker; the second serves.
    EXPECT_TRUE(eventually([&] { return readFile(out).find("can't connect to broker") != std::string::npos; }, 30000));
    EXPECT_TRUE(present(true));
    int stopCode = -1;
    ASSERT_EQ(libxpc_client_stop_service(connection, &stopCode), 0);
    EXPECT_EQ(stopCode, 0);
    EXPECT_TRUE(present(false));
    EXPECT_FALSE(kavro::testing::processGone(servicePid));
}

// The command-line word overrides the environment's fork-and-exec.
TEST_F(TidewellService, CommandLineWordOverridesTheEnvironment) {
    env.set("PVPROCESS_LAUNCH_MECHANISM", "PVProcessLaunchMechanismForkExec");
    env.set(LIBXPC_SERVICE_NAME_ENV, name);
    // No bundle to start from: the connection can only find the program's
    // own socket.
    kavro::testing::TempDir empty;
    env.set("KAVRO_APP_ROOT", empty.path());
    Program p({"PVProcessLaunchMechanismXPC"});
    ASSERT_TRUE(p.started());
    // It serves the socket, so the connection finds it and starts nothing.
    ASSERT_TRUE(eventually([&] {
        connection = libxpc_client_create_connection(name.c_str(), nullptr, nullptr, nullptr);
        return connection != nullptr;
    }));
    EXPECT_EQ(start(std::to_string(local.port())), 1234);
    EXPECT_EQ(servicePid, p.pid());
    EXPECT_TRUE(present(true));
}

// End to end: signed in through the identity stand-in, the media service ready, a notification sent on the
// cloud broker arrives on the local bus; the system stand-in's internet
// status restarts listening after the host's end stopped it.
TEST_F(TidewellProcess, RelaysAndRestartsWithTheStandIns) {
    pushsvctest::CloudBroker cloud;
    kavro::testing::HttpsServer server;
    ASSERT_TRUE(cloud.running());
    ASSERT_TRUE(server.running());
    server.script("/notification_center/notifications",
                  {kavro::testing::HttpsServer::Answer(
                      R"({"_pages":{"total_items":0,"total_pages":0},"_embedded":{"notifications":[]}})")});
    env.set("KAVRO_PUSH_PORT", std::to_string(cloud.port()));
    env.set("KAVRO_CLOUD_CA_FILE", server.tlsFiles().caFile);
    env.unset("PVPROCESS_LAUNCH_MECHANISM");
    kavro::testing::TempDir routes;
    const std::string routeFile = routes.file("route");
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    const std::string up = header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string down = header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    ASSERT_TRUE(kavro::testing::writeFile(routeFile, down));

    Witness sub(local.port(), "kavro/#");
    ServiceProcess tidewell(TIDEWELL, local.port());
    ASSERT_TRUE(tidewell.started());
    ASSERT_TRUE(sub.saw("kavro/pushnotification/command/ready", "true"));
    // The identity stand-in with an account and the link material, in a
    // file of the user's alone (written by Python's json); signed in by a
    // login request as the login page sends it.
    const std::string account = routes.file("account.json");
    ASSERT_EQ(kavro::testing::run({"python3", "-c",
                                   "import json, os, sys\n"
                                   "fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT, 0o600)\n"
                                   "read = lambda n: open(n).read()\n"
                                   "os.write(fd, json.dumps({'account': {'email': 'e@kavro.example', 'password': "
                                   "'Trail-Camera-2026'}, 'pushLink': {'device_id': 'device-1', 'iot_endpoint': "
                                   "'127.0.0.1', 'iot_certificate': read(sys.argv[2]), 'iot_root_certificate': "
                                   "read(sys.argv[3]), 'private_encryption_key': sys.argv[4]}}).encode())\n",
                                   account, cloud.tls().clientCertFile, cloud.tls().caFile, cloud.privateKey()})
                  .exitCode,
              0);
    ServiceProcess identity(IDENTITY_SERVICE, local.port(),
                            {"--demo-account", account, "--pbkdf2-iterations", "1000", "--server-url", server.url("")});
    ASSERT_TRUE(identity.started());
    ASSERT_TRUE(eventually([&] { return !sub.on("kavro/identity/status/isCredentialsStored").empty(); }));
    PVMessageBus::Authentication::PVMsgAuthentication login;
    login.SetUsername(EncryptString("e@kavro.example"));
    login.SetPassword(EncryptString("Trail-Camera-2026"));
    ASSERT_TRUE(witness.publish("kavro/identity/command/login", login.SerializeAsString() + std::string(1, '\0')));
    ServiceProcess system(SYSTEM_SERVICE, local.port(), {"--route-file", routeFile, "--interval-ms", "100"});
    ServiceProcess media(MEDIA_SERVICE, local.port());
    ASSERT_TRUE(system.started() && media.started());
    // The account's user id, from the signed-in status.
    std::string user;
    ASSERT_TRUE(eventually([&] {
        for (const std::string& text : sub.on(pushsvctest::kAuthenticationTopic)) {
            PVMessageBus::Authentication::PVMsgAuthenticationResp status;
            if (status.DeserializeString(text) && status.GetLoggedIn())
                user = DecryptString(status.GetKavroUserId());
        }
        return !user.empty();
    }));
    auto subscriptions = [&] { return cloud.subscriptions(user, "user/" + user + "/#"); };
    ASSERT_TRUE(eventually([&] { return subscriptions() == 1; }, 15000));

    ASSERT_TRUE(cloud.publish("user/" + user + "/MEDIA_SYNC/media_management_create",
                              R"({"priority":1,"data":{"id":"m1","kumi":"k1","resource":"media",)"
                              R"("operation":"create","date":"2016-05-02T00:00:00Z"}})"));
    ASSERT_TRUE(eventually([&] { return !sub.on("kavro/pushnotification/command/media_sync").empty(); }, 15000));
    const auto lines = kavro::testing::run(
        {"python3", "-c",
         "import json, sys\nm = json.loads(sys.argv[1])\n"
         "print(m['msgGUID'], m['read'], m['priority'], m['id'], m['kumi'], m['resource'], m['operation'], m['date'],"
         " 'sub_resource' in m)",
         sub.on("kavro/pushnotification/command/media_sync").front()});
    EXPECT_EQ(lines.out,
              "NotificationService::PVMsgMediaNotification False 1 m1 k1 media create 2016-05-02T00:00:00Z False\n")
        << lines.err;

    // The host's end stops listening; the internet going and coming back
    // starts it again.
    ASSERT_TRUE(witness.publish(pushsvctest::kAppQuitTopic, "quit"));
    ASSERT_TRUE(eventually(
        [&] { return readFile(cloud.logFile()).find("Client " + user + " disconnected") != std::string::npos; },
        10000));
    ASSERT_TRUE(kavro::testing::writeFile(routeFile, up));
    EXPECT_TRUE(eventually([&] { return subscriptions() == 2; }, 15000));

    ASSERT_TRUE(quit());
    EXPECT_EQ(tidewell.waitForExit(), 0);
    EXPECT_TRUE(sub.saw(kPresenceTopic, kAbsent));
}

}  // namespace
