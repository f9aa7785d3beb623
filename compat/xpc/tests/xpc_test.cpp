#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "XpcChannel.h"
#include "kavro/compat/libxpc.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

class ServiceExchange : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        name_ = "com.Kavro.kavroapp.xpctest" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const std::string root = apps_.path() + "/Kavro.app";
        ASSERT_TRUE(writeBundle(root, "com.Kavro.kavroapp"));
        ASSERT_TRUE(writeBundle(root + "/Contents/XPCServices/" + name_ + ".xpc", name_, KAVRO_XPC_TEST_SERVICE));
        env_.set("KAVRO_APP_ROOT", root);
        env_.set("KAVRO_XPC_TEST_EVENTS", events());
    }

    void TearDown() override {
        const pid_t pid = servicePid();
        if (pid > 0) {
            kill(pid, SIGKILL);
        }
    }

    std::string events() const { return home_.home() + "/events"; }
    std::string socketPath() const {
        const std::string folder = kavro::xpc::ServiceFolder();
        return folder + "/" + kavro::xpc::SocketStem(folder, name_) + ".sock";
    }
    // The process serving the socket, from the kernel's peer record; 0 when
    // nobody serves it.
    pid_t servicePid() const {
        const int fd = kavro::xpc::ConnectTo(socketPath());
        if (fd < 0) {
            return 0;
        }
        const pid_t pid = peerPid(fd);
        close(fd);
        return pid;
    }
    static pid_t peerPid(int fd) {
        struct ucred cred {};
        socklen_t len = sizeof cred;
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        return cred.pid;
    }

    TempHome home_;
    TempDir apps_;
    ScopedEnv env_;
    std::string name_;
};

TEST_F(ServiceExchange, StartsOnDemandAndAnswersStartAndStop) {
    ASSERT_EQ(servicePid(), 0);
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, this);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->context, this);

    const std::string rec = home_.home() + "/record";
    const std::string recordArg = "--record=" + rec;
    const char* args[] = {"Tidewell", "1884", recordArg.c_str(), "--stop-code=7"};
    int code = -1;
    int pid = -1;
    ASSERT_EQ(libxpc_client_launch_service(c, 0, 4, args, &code, &pid), 0);
    EXPECT_EQ(code, 1234);
    EXPECT_GT(pid, 0);
    EXPECT_NE(pid, getpid());
    EXPECT_EQ(pid, servicePid());
    // Started on demand: told its mechanism through the environment, and got
    // the arguments whole, the first one included.
    EXPECT_EQ(readFile(rec), "mechanism=3\npid=" + std::to_string(pid) + "\narg=Tidewell\narg=1884\narg=" + recordArg +
                                 "\narg=--stop-code=7\n");
    EXPECT_NE(readFile(events()).find("peer-start\n"), std::string::npos);

    int stopCode = -1;
    EXPECT_EQ(libxpc_client_stop_service(c, &stopCode), 0);
    EXPECT_EQ(stopCode, 7);
    EXPECT_EQ(libxpc_client_destroy_connection(c), 0);
    EXPECT_TRUE(eventually([&] { return processGone(pid); }));
}

TEST_F(ServiceExchange, AServiceThatDiedIsStartedAgain) {
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const pid_t first = servicePid();
    ASSERT_GT(first, 0);
    kill(first, SIGKILL);
    ASSERT_TRUE(eventually([&] { return processGone(first); }));

    // The connection broke with the service; the next one finds the socket
    // left behind, refused, and starts a new instance.
    const char* args[] = {"svc", "--stay"};
    int code = 0;
    int pid = 0;
    EXPECT_EQ(libxpc_client_launch_service(c, 0, 2, args, &code, &pid), 5);
    EXPECT_EQ(libxpc_client_launch_service(c, 0, 2, args, &code, &pid), 0);
    EXPECT_EQ(code, 1234);
    EXPECT_GT(pid, 0);
    EXPECT_NE(pid, first);
    libxpc_client_destroy_connection(c);
}

TEST_F(ServiceExchange, NamesAndHandlesAreChecked) {
    const std::string longName(LIBXPC_MAX_NAME_LENGTH + 1, 'a');
    EXPECT_EQ(libxpc_client_create_connection(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(libxpc_client_create_connection(longName.c_str(), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(libxpc_service_run(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(libxpc_service_run(longName.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              2);
    int code = 0;
    EXPECT_EQ(libxpc_client_launch_service(nullptr, 0, 0, nullptr, &code, &code), 6);
    EXPECT_EQ(libxpc_client_stop_service(nullptr, &code), 6);
    EXPECT_EQ(libxpc_client_destroy_connection(nullptr), 6);
    // No bundle carries this name: nothing to start.
    EXPECT_EQ(libxpc_client_create_connection("com.Kavro.kavroapp.nosuchservice", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ServiceExchange, LateStartReplyIsNotAnErrorAndLateStopReplyIs) {
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const char* args[] = {"svc", "--start-delay-ms=3400", "--stop-delay-ms=1200", "--stay"};
    int code = -77;
    int pid = -77;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(libxpc_client_launch_service(c, 0, 4, args, &code, &pid), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
    EXPECT_EQ(code, -77);
    EXPECT_EQ(pid, -77);

    // The stop goes over a fresh connection; its answer comes too late.
    EXPECT_EQ(libxpc_client_stop_service(c, &code), 8);
    EXPECT_EQ(code, -77);
    libxpc_client_destroy_connection(c);
}

TEST_F(ServiceExchange, OverlappingLaunchersEachGetTheirOwnAnswer) {
    libxpc_client_connection* a = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    libxpc_client_connection* b = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);

    // Two launchers ask 300 ms apart; each start is answered 600 ms after it
    // arrived, so the second request comes while the first is still owed.
    const char* argsA[] = {"svc",   "--start-delay-ms=600", "--start-code=11", "--stop-delay-ms=300", "--stop-code=5",
                           "--stay"};
    const char* argsB[] = {"svc",   "--start-delay-ms=600", "--start-code=22", "--stop-delay-ms=300", "--stop-code=5",
                           "--stay"};
    int codeA = -1, pidA = -1, codeB = -1, pidB = -1;
    int resultA = -1;
    std::thread first([&] { resultA = libxpc_client_launch_service(a, 0, 6, argsA, &codeA, &pidA); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(libxpc_client_launch_service(b, 0, 6, argsB, &codeB, &pidB), 0);
    first.join();
    EXPECT_EQ(resultA, 0);
    EXPECT_EQ(codeA, 11);
    EXPECT_EQ(codeB, 22);
    EXPECT_EQ(pidA, servicePid());
    EXPECT_EQ(pidB, pidA);

    // The same for two stops 100 ms apart, each answered 300 ms later.
    int stopA = -1, stopB = -1;
    int stopResultA = -1;
    std::thread firstStop([&] { stopResultA = libxpc_client_stop_service(a, &stopA); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(libxpc_client_stop_service(b, &stopB), 0);
    firstStop.join();
    EXPECT_EQ(stopResultA, 0);
    EXPECT_EQ(stopA, 5);
    EXPECT_EQ(stopB, 5);
    libxpc_client_destroy_connection(a);
    libxpc_client_destroy_connection(b);
}

// The number of threads of a process, from /proc.
int threadsOf(pid_t pid) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nThreads:");
    return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 9);
}

TEST_F(ServiceExchange, StartHandlersRunOnABoundedSetOfThreads) {
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const pid_t pid = servicePid();
    ASSERT_GT(pid, 0);
    const int idle = threadsOf(pid);
    ASSERT_GT(idle, 0);

    // Forty start requests on one connection; the test service's start
    // handler answers and then holds its thread until a stop comes.
    const int fd = kavro::xpc::ConnectTo(socketPath());
    ASSERT_GE(fd, 0);
    const int requests = 40;
    for (int i = 0; i < requests; ++i) {
        cJSON* start = cJSON_CreateObject();
        cJSON* args = cJSON_CreateArray();
        cJSON_AddItemToArray(args, cJSON_CreateString("svc"));
        cJSON_AddItemToArray(args, cJSON_CreateString("--stay"));
        cJSON_AddItemToObject(start, "args", args);
        cJSON_AddStringToObject(start, "start", "start");
        ASSERT_TRUE(kavro::xpc::SendMessage(fd, start));
        cJSON_Delete(start);
    }
    kavro::xpc::FrameReader reader;
    auto readReplies = [&](const char* key, int wanted) {
        int got = 0;
        std::string text;
        while (got < wanted && kavro::xpc::ReadMessage(fd, reader, 2000, &text) == kavro::xpc::ReadResult::kMessage) {
            cJSON* reply = cJSON_Parse(text.c_str());
            if (kavro::xpc::Member(reply, key) != nullptr) {
                ++got;
            }
            cJSON_Delete(reply);
        }
        return got;
    };
    const int firstRound = readReplies("start_response", requests);
    EXPECT_GT(firstRound, 0);
    EXPECT_LT(firstRound, requests);  // the others wait for a free thread
    // At most 16 handler threads (and one a sanitizer runtime may add).
    const int slack = 1;
    EXPECT_LE(threadsOf(pid), idle + 16 + slack);

    // A stop frees the held threads; the waiting requests are then run.
    cJSON* stop = cJSON_CreateObject();
    cJSON_AddStringToObject(stop, "stop", "stop");
    ASSERT_TRUE(kavro::xpc::SendMessage(fd, stop));
    cJSON_Delete(stop);
    EXPECT_EQ(readReplies("start_response", firstRound), firstRound);
    EXPECT_LE(threadsOf(pid), idle + 16 + 4 + slack);
    close(fd);
    libxpc_client_destroy_connection(c);
}

// A stand-in service on the socket that answers each request in one way.
enum class Answer { kArray, kClose };

void fakeService(int listener, Answer answer) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    kavro::xpc::FrameReader reader;
    std::string text;
    if (kavro::xpc::ReadMessage(fd, reader, 5000, &text) == kavro::xpc::ReadResult::kMessage &&
        answer == Answer::kArray) {
        cJSON* array = cJSON_CreateArray();
        cJSON_AddItemToArray(array, cJSON_CreateNumber(1234));
        kavro::xpc::SendMessage(fd, array);
        cJSON_Delete(array);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close(fd);
}

TEST_F(ServiceExchange, RepliesOfAnotherKindAndBrokenConnections) {
    struct Case {
        Answer answer;
        bool stop;
        int expected;
    };
    const Case cases[] = {
        {Answer::kArray, false, 8},
        {Answer::kArray, true, 4},
        {Answer::kClose, false, 5},
        {Answer::kClose, true, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(k.answer)) + (k.stop ? " stop" : " start"));
        const int listener = kavro::xpc::ListenOn(socketPath());
        ASSERT_GE(listener, 0);
        std::thread server(fakeService, listener, k.answer);
        libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        int code = -77;
        int pid = -77;
        const char* args[] = {"svc"};
        const int r =
            k.stop ? libxpc_client_stop_service(c, &code) : libxpc_client_launch_service(c, 0, 1, args, &code, &pid);
        EXPECT_EQ(r, k.expected);
        EXPECT_EQ(code, -77);
        EXPECT_EQ(pid, -77);
        server.join();
        libxpc_client_destroy_connection(c);
        close(listener);
        unlink(socketPath().c_str());
    }
}

TEST_F(ServiceExchange, ServiceReportsPeerErrorsAndTermination) {
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    libxpc_client_destroy_connection(c);
    ASSERT_TRUE(eventually([&] { return readFile(events()) == "error=6\n"; })) << readFile(events());

    // A message that is not a dictionary, then the peer goes away.
    const int fd = kavro::xpc::ConnectTo(socketPath());
    ASSERT_GE(fd, 0);
    const pid_t pid = peerPid(fd);
    ASSERT_GT(pid, 0);
    cJSON* array = cJSON_CreateArray();
    ASSERT_TRUE(kavro::xpc::SendMessage(fd, array));
    cJSON_Delete(array);
    ASSERT_TRUE(eventually([&] { return readFile(events()) == "error=6\nerror=8\n"; })) << readFile(events());
    close(fd);
    ASSERT_TRUE(eventually([&] { return readFile(events()) == "error=6\nerror=8\nerror=6\n"; })) << readFile(events());

    // A second instance for the same name is refused while this one serves.
    ScopedEnv second({{"KAVRO_XPC_SERVICE_NAME", name_}});
    EXPECT_EQ(run({KAVRO_XPC_TEST_SERVICE}).exitCode, 6);

    kill(pid, SIGTERM);
    EXPECT_TRUE(eventually([&] { return processGone(pid); }));
    EXPECT_EQ(readFile(events()), "error=6\nerror=8\nerror=6\nerror=7\ntermination\n");
}

// Runs `body` in a child process whose effective user is "nobody" while it
// keeps root's file access (so it can reach the private folder): the kernel
// records the effective user as the socket peer. The child's exit status is
// returned; 77 when the identity could not be changed.
template <typename F>
int asForeignUser(F body) {
    const pid_t child = fork();
    if (child == 0) {
        if (seteuid(65534) != 0) {
            _exit(77);
        }
        setfsuid(0);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(ServiceExchange, PeersOfAnotherUserAreRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    libxpc_client_connection* c = libxpc_client_create_connection(name_.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);

    // The service hangs up on a launcher of another user without a word.
    const std::string path = socketPath();
    cJSON* start = cJSON_CreateObject();
    cJSON_AddStringToObject(start, "start", "start");
    const int refused = asForeignUser([&] {
        const int fd = kavro::xpc::ConnectTo(path);
        if (fd < 0) {
            return 2;
        }
        if (!kavro::xpc::SendMessage(fd, start)) {
            return 0;  // already hung up
        }
        // Hung up: end of stream, or a reset because our message was unread.
        char b;
        return recv(fd, &b, 1, 0) > 0 ? 1 : 0;
    });
    cJSON_Delete(start);
    if (refused == 77) {
        libxpc_client_destroy_connection(c);
        GTEST_SKIP() << "cannot change the effective user here";
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(readFile(events()).find("peer-start"), std::string::npos);

    // The service's own launcher is still served.
    const char* args[] = {"svc", "--stay"};
    int code = 0;
    int pid = 0;
    EXPECT_EQ(libxpc_client_launch_service(c, 0, 2, args, &code, &pid), 0);
    EXPECT_EQ(code, 1234);
    libxpc_client_destroy_connection(c);

    // A launcher does not talk to a socket served by another user.
    const std::string other = "com.Kavro.kavroapp.foreign";
    const std::string folder = kavro::xpc::ServiceFolder();
    const std::string otherPath = folder + "/" + kavro::xpc::SocketStem(folder, other) + ".sock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t server = fork();
    if (server == 0) {
        if (seteuid(65534) != 0) {
            _exit(77);
        }
        setfsuid(0);
        const int fd = kavro::xpc::ListenOn(otherPath);
        const char b = fd >= 0 ? 1 : 0;
        if (write(ready[1], &b, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(libxpc_client_create_connection(other.c_str(), nullptr, nullptr, nullptr), nullptr);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
}

}  // namespace
