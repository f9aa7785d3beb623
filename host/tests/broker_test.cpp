// The host's broker probe and start against what may hold a loopback port:
// nothing, a listener that says nothing, one that answers with something
// other than MQTT, a TLS-only mosquitto, and a plain mosquitto. Only the
// last is used as the broker; for the others the host starts its own
// mosquitto on a free port, and stops it again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Broker.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;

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

TEST(BrokerProbe, OnlyAnMqttBrokerThatAcceptsAnswers) {
    PlainListener silent(false);
    PlainListener http(true);
    kt::MosquittoBroker tls(kt::MosquittoBroker::Tls::On);
    kt::MosquittoBroker plain;
    ASSERT_NE(silent.port(), 0);
    ASSERT_NE(http.port(), 0);
    ASSERT_TRUE(tls.running());
    ASSERT_TRUE(plain.running());
    const struct {
        const char* what;
        int port;
        bool answers;
    } cases[] = {
        {"nothing listens", kt::freeLoopbackPort(), false},
        {"a listener that says nothing", silent.port(), false},
        {"a listener that answers in HTTP", http.port(), false},
        {"mosquitto with TLS only", tls.port(), false},
        {"mosquitto", plain.port(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kavro::host::BrokerAnswers(c.port), c.answers);
    }
}

TEST(BrokerStart, APortHeldByAnotherProgramGetsAStartedBrokerOnAFreePort) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answering listener" : "silent listener");
        PlainListener other(answers);
        ASSERT_NE(other.port(), 0);
        kavro::host::Broker broker;
        ASSERT_EQ(broker.start(other.port()), kavro::host::kBrokerSuccess);
        EXPECT_TRUE(broker.started());
        EXPECT_NE(broker.port(), other.port());
        EXPECT_TRUE(kavro::host::BrokerAnswers(broker.port()));
        const int port = broker.port();
        broker.stop();
        EXPECT_FALSE(kavro::host::BrokerAnswers(port)) << "stopped with the host";
    }
}

TEST(BrokerStart, AnAnsweringBrokerIsUsedAsItIs) {
    kt::MosquittoBroker running;
    ASSERT_TRUE(running.running());
    kavro::host::Broker broker;
    ASSERT_EQ(broker.start(running.port()), kavro::host::kBrokerSuccess);
    EXPECT_FALSE(broker.started());
    EXPECT_EQ(broker.port(), running.port());
    broker.stop();
    EXPECT_TRUE(kavro::host::BrokerAnswers(running.port())) << "a broker found running is never touched";
}

}  // namespace
