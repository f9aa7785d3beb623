// The host's broker probe and start against what may hold a loopback port:
// nothing, a listener that says nothing, one that answers with something
// other than MQTT, a TLS-only mosquitto, and a mosquitto that lets in one
// user. Only the last is used as the broker, and only with that user's
// credentials; for the others the host starts its own mosquitto on a free
// port, which lets in the user of its own credentials file alone, and stops
// it again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Broker.h"
#include "BrokerKeeper.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
namespace fs = std::filesystem;

namespace {

// A TCP listener on a free loopback port that is no broker: it accepts and
// says nothing, or answers every connection with an HTTP error and closes.
class PlainListener {
public:
    explicit PlainListener(bool answers) : mAnswers(answers) {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (mFd < 0 || bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(mFd, 8) != 0 ||
            getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        mPort = ntohs(addr.sin_port);
        mThread = std::thread([this] {
            while (!mDone) {
                const int client = accept(mFd, nullptr, nullptr);
                if (client < 0) {
                    break;
                }
                if (mAnswers) {
                    const std::string reply = "HTTP/1.0 400 Bad Request\r\n\r\n";
                    (void)send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                    close(client);
                } else {
                    mSilent.push_back(client);  // held open, never answered
                }
            }
        });
    }
    ~PlainListener() {
        mDone = true;
        shutdown(mFd, SHUT_RDWR);  // ends the accept
        if (mThread.joinable()) {
            mThread.join();
        }
        for (int fd : mSilent) {
            close(fd);
        }
        close(mFd);
    }
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;

    int port() const { return mPort; }

private:
    const bool mAnswers;
    int mFd = -1;
    int mPort = 0;
    std::atomic<bool> mDone{false};
    std::vector<int> mSilent;  // the listener thread's until it is joined
    std::thread mThread;
};

PVMessageBus::BusCredentials testLogin() {
    return {kt::busLogin().userName, kt::busLogin().password};
}

TEST(BrokerProbe, OnlyAnMqttBrokerThatAcceptsAnswers) {
    PlainListener silent(false);
    PlainListener http(true);
    kt::MosquittoBroker tls(kt::MosquittoBroker::Tls::On);
    kt::MosquittoBroker plain;
    ASSERT_NE(silent.port(), 0);
    ASSERT_NE(http.port(), 0);
    ASSERT_TRUE(tls.running());
    ASSERT_TRUE(plain.running());
    const PVMessageBus::BusCredentials login = testLogin();
    const PVMessageBus::BusCredentials wrongPassword{login.userName, login.password + "x"};
    // A password long enough for a remaining length of two bytes.
    const PVMessageBus::BusCredentials longName{std::string(200, 'u'), login.password};
    const struct {
        const char* what;
        int port;
        PVMessageBus::BusCredentials credentials;
        bool answers;
    } cases[] = {
        {"nothing listens", kt::freeLoopbackPort(), login, false},
        {"a listener that says nothing", silent.port(), login, false},
        {"a listener that answers in HTTP", http.port(), login, false},
        {"mosquitto with TLS only", tls.port(), login, false},
        {"mosquitto, anonymously", plain.port(), {}, false},
        {"mosquitto, a wrong password", plain.port(), wrongPassword, false},
        {"mosquitto, an unknown user with a long name", plain.port(), longName, false},
        {"mosquitto, its user", plain.port(), login, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kavro::host::BrokerAnswers(c.port, c.credentials), c.answers);
    }
}

// Each test runs with a runtime folder of its own.
class BrokerStart : public ::testing::Test {
protected:
    // The test brokers' user is made (and named in the environment) first.
    const kt::BusLogin& mLogin = kt::busLogin();
    kt::TempHome mHome;
};

TEST_F(BrokerStart, APortHeldByAnotherProgramGetsAStartedBrokerOnAFreePort) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answering listener" : "silent listener");
        PlainListener other(answers);
        ASSERT_NE(other.port(), 0);
        kavro::host::Broker broker;
        ASSERT_EQ(broker.start(other.port()), kavro::host::kBrokerSuccess);
        EXPECT_TRUE(broker.started());
        EXPECT_NE(broker.port(), other.port());
        PVMessageBus::BusCredentials login;
        ASSERT_EQ(PVMessageBus::ReadBusCredentials(broker.credentialsFile(), &login), 0);
        EXPECT_TRUE(kavro::host::BrokerAnswers(broker.port(), login));
        const int port = broker.port();
        broker.stop();
        EXPECT_FALSE(kavro::host::BrokerAnswers(port, login)) << "stopped with the host";
        EXPECT_FALSE(fs::exists(kavro::host::OwnCredentialsFile(port))) << "its credentials file went with it";
    }
}

// The broker a host starts: no anonymous client, one user whose password is
// in the 0600 credentials file of the runtime folder and nowhere else in the
// clear (not on the broker's command line, not in its password file), and a
// second start on that port uses it as it is.
TEST_F(BrokerStart, AStartedBrokerLetsInTheUserOfItsCredentialsFileAlone) {
    kt::ScopedEnv env;
    env.unset(PVMessageBus::kBusCredentialsVariable);
    kavro::host::Broker broker;
    ASSERT_EQ(broker.start(kt::freeLoopbackPort()), kavro::host::kBrokerSuccess);
    ASSERT_TRUE(broker.started());
    EXPECT_EQ(broker.credentialsFile(), kavro::host::OwnCredentialsFile(broker.port()));
    EXPECT_EQ(fs::path(broker.credentialsFile()).parent_path(), fs::path(mHome.home() + "/run"));
    struct stat st {};
    ASSERT_EQ(stat(broker.credentialsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    PVMessageBus::BusCredentials login;
    ASSERT_EQ(PVMessageBus::ReadBusCredentials(broker.credentialsFile(), &login), 0);
    EXPECT_GE(login.password.size(), 32u);

    const std::string port = std::to_string(broker.port());
    const kt::BusLogin tool = kt::readBusLogin(broker.credentialsFile());
    const kt::ProcessResult anonymous = kt::run({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t", "x", "-m", "y"});
    EXPECT_NE(anonymous.exitCode, 0) << "anonymous clients are refused";
    EXPECT_NE(anonymous.err.find("refused"), std::string::npos) << anonymous.err;
    EXPECT_EQ(kt::run(kt::busTool("mosquitto_pub", port, {"-t", "x", "-m", "y"}, tool)).exitCode, 0);
    EXPECT_FALSE(kavro::host::BrokerAnswers(broker.port(), testLogin())) << "another user's credentials";

    EXPECT_EQ(kt::readFile("/proc/" + std::to_string(broker.pid()) + "/cmdline").find(login.password),
              std::string::npos);
    for (const auto& entry : fs::directory_iterator(broker.folder())) {
        EXPECT_EQ(kt::readFile(entry.path().string()).find(login.password), std::string::npos) << entry.path();
    }

    kavro::host::Broker second;
    ASSERT_EQ(second.start(broker.port()), kavro::host::kBrokerSuccess);
    EXPECT_FALSE(second.started()) << "this user's broker on that port is used";
    EXPECT_EQ(second.credentialsFile(), broker.credentialsFile());
    second.stop();
    EXPECT_TRUE(fs::exists(broker.credentialsFile())) << "a broker found running keeps its credentials file";
}

// A broker found running is used only with the credentials that the user
// names for it; never touched; otherwise the host starts its own.
TEST_F(BrokerStart, AnAnsweringBrokerIsUsedOnlyWithTheCredentialsTheUserNames) {
    kt::MosquittoBroker running;
    ASSERT_TRUE(running.running());
    {
        SCOPED_TRACE("named");
        kt::ScopedEnv env;
        env.set(PVMessageBus::kBusCredentialsVariable, kt::busLogin().file);
        kavro::host::Broker broker;
        ASSERT_EQ(broker.start(running.port()), kavro::host::kBrokerSuccess);
        EXPECT_FALSE(broker.started());
        EXPECT_EQ(broker.port(), running.port());
        EXPECT_EQ(broker.credentialsFile(), kt::busLogin().file);
        broker.stop();
        EXPECT_TRUE(kavro::host::BrokerAnswers(running.port(), testLogin()))
            << "a broker found running is never touched";
        EXPECT_TRUE(fs::exists(kt::busLogin().file));
    }
    kt::TempDir other;
    const std::string wrong = other.file("wrong");
    ASSERT_EQ(PVMessageBus::WriteBusCredentials(wrong, {kt::busLogin().userName, "not-the-password"}), 0);
    for (const std::string& named : {std::string(), wrong}) {
        SCOPED_TRACE(named.empty() ? "none named" : "wrong ones named");
        kt::ScopedEnv env;
        env.set(PVMessageBus::kBusCredentialsVariable, named);
        kavro::host::Broker broker;
        ASSERT_EQ(broker.start(running.port()), kavro::host::kBrokerSuccess);
        EXPECT_TRUE(broker.started());
        EXPECT_NE(broker.port(), running.port());
    }
}

// The broker a host started, killed, is seen gone and started again on its
// port with its settings: the same user gets in, anonymous clients still do
// not; the hooks hear of each once.
TEST_F(BrokerStart, AKilledStartedBrokerIsStartedAgainOnItsPortWithItsCredentials) {
    kavro::host::Broker broker;
    ASSERT_EQ(broker.start(kt::freeLoopbackPort(), true), kavro::host::kBrokerSuccess);
    PVMessageBus::BusCredentials login;
    ASSERT_EQ(PVMessageBus::ReadBusCredentials(broker.credentialsFile(), &login), 0);
    int ended = 0;
    int restarted = 0;
    kavro::host::BrokerKeeper keeper(broker, {[&] { ++ended; }, [&] { ++restarted; }});
    keeper.look();
    EXPECT_EQ(ended + restarted, 0) << "a running broker is left alone";

    const int port = broker.port();
    const pid_t killed = broker.pid();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_TRUE(kt::eventually([&] { return broker.ended(); }));
    EXPECT_FALSE(kavro::host::BrokerAnswers(port, login));
    keeper.look();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(restarted, 1);
    EXPECT_FALSE(keeper.down());
    EXPECT_EQ(broker.port(), port);
    EXPECT_NE(broker.pid(), killed);
    EXPECT_TRUE(kavro::host::BrokerAnswers(port, login));
    const kt::ProcessResult anonymous =
        kt::run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "x", "-m", "y"});
    EXPECT_NE(anonymous.exitCode, 0) << "anonymous clients are still refused";
    keeper.look();
    EXPECT_EQ(restarted, 1);
}

}  // namespace
