// The bus over TLS against a real mosquitto, with certificates made for the
// test: the broker's certificate checked against a CA file or CA folder, a
// CA that did not sign it, and a listener that requires a client
// certificate whose key is encrypted with a password.
#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "PVMsgBusPrivate.h"

using kavro::testing::makeTlsFiles;
using kavro::testing::MosquittoBroker;
using kavro::testing::readFile;
using kavro::testing::run;
using kavro::testing::TempDir;
using kavro::testing::TlsFiles;
using kavro::testing::writeFile;
using namespace bustest;

namespace {

// Messages received through a receipt callback on the bus itself.
struct Inbox {
    static void cb(void* userData, std::string&, PVMsgBusMessage& message, int) {
        auto* self = static_cast<Inbox*>(userData);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->payloads.push_back(message.getMessageAsString());
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return payloads;
    }
    std::mutex mutex;
    std::vector<std::string> payloads;
};

PVMsgBusEncryptionData trusting(const std::string& caFile) {
    PVMsgBusEncryptionData enc;
    enc.mCAFile = caFile;
    return enc;
}

// Subscribes on the bus, publishes to the same topic through it and waits
// for the message to come back over the encrypted connection.
void expectRoundTrip(PVMsgBus& bus) {
    Inbox inbox;
    const std::string topic = "kavro/" + bus.getClientId() + "/event/echo";
    ASSERT_EQ(bus.subscribe(topic, &Inbox::cb, &inbox, 2), 0);
    PVMsgBusMessage msg(std::string("over tls"), 2, 0);
    ASSERT_EQ(bus.publish(topic, msg, nullptr), 0);
    EXPECT_TRUE(waitUntil([&] { return inbox.received().size() == 1; }));
    EXPECT_EQ(inbox.received(), std::vector<std::string>{text("over tls")});
    EXPECT_EQ(bus.unsubscribe(topic, &Inbox::cb, &inbox, 2), 0);
}

// connect()'s bound here, and slack over it for a loaded machine: a connect
// that ignored its bound would hang far longer.
const int kBoundMs = 3000;
const int kSlackMs = 5000;

// Connects a fresh bus with a short bound. An accepted bus must carry a
// message; a refused one must give up within its bound.
void expectConnectResult(int port, const char* id, PVMsgBusEncryptionData& enc, int expected) {
    PVMsgBus bus(id, "127.0.0.1", port, enc);
    bus.session()->setConnectTimeoutMs(kBoundMs);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(bus.connect(), expected);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(bus.connected(), expected == 0);
    if (expected == 0) {
        expectRoundTrip(bus);
        EXPECT_EQ(bus.disconnect(), 0);
    } else {
        EXPECT_LT(took, std::chrono::milliseconds(kBoundMs + kSlackMs));
    }
}

TEST(BusTlsBrokerTest, ConnectsWithTheCaPublishesPresenceAndDelivers) {
    MosquittoBroker broker(MosquittoBroker::Tls::On);
    ASSERT_TRUE(broker.running());
    const TlsFiles& tls = broker.tlsFiles();
    MqttObserver obs(broker.port(), TrustedCa{tls.caFile});
    ASSERT_TRUE(obs.ok());
    ASSERT_TRUE(obs.subscribe("kavro/vault/#"));

    PVMsgBusEncryptionData enc = trusting(tls.caFile);
    PVMsgBus bus("vault", "127.0.0.1", broker.port(), enc);
    ASSERT_EQ(bus.connect(), 0);
    EXPECT_TRUE(bus.connected());
    auto presence = obs.waitFor("kavro/vault/status/presence", 1);
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0].payload, text("{\"component\":\"vault\",\"present\":true,\"error\":false,\"busy\":false}"));
    EXPECT_EQ(presence[0].qos, 2);

    // Bus to observer, then observer to bus.
    Inbox inbox;
    ASSERT_EQ(bus.subscribe("kavro/vault/command/open", &Inbox::cb, &inbox, 2), 0);
    PVMsgBusMessage state(std::string("sealed"), 2, 0);
    ASSERT_EQ(bus.publish("kavro/vault/event/state", state, nullptr), 0);
    auto got = obs.waitFor("kavro/vault/event/state", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, text("sealed"));
    ASSERT_TRUE(obs.publish("kavro/vault/command/open", text("now")));
    EXPECT_TRUE(waitUntil([&] { return inbox.received().size() == 1; }));
    EXPECT_EQ(inbox.received(), std::vector<std::string>{text("now")});

    EXPECT_EQ(bus.disconnect(), 0);
    got = obs.waitFor("kavro/vault/status/presence", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, text("{\"component\":\"vault\",\"present\":false,\"error\":false,\"busy\":false}"));
}

// The broker's certificate is accepted only when the trusted CA signed it,
// whether the CA comes as a file or as a hashed CA folder.
TEST(BusTlsBrokerTest, ChecksTheBrokerCertificateAgainstTheTrustedCa) {
    MosquittoBroker broker(MosquittoBroker::Tls::On);
    ASSERT_TRUE(broker.running());
    TempDir other;
    TlsFiles stranger;  // same CA name, different key
    ASSERT_TRUE(makeTlsFiles(other.path(), stranger));

    // CA folders hold just the CA certificate, under its hash name.
    TempDir rightFolder, wrongFolder;
    ASSERT_TRUE(writeFile(rightFolder.file("ca.pem"), readFile(broker.tlsFiles().caFile)));
    ASSERT_TRUE(writeFile(wrongFolder.file("ca.pem"), readFile(stranger.caFile)));
    for (const TempDir* folder : {&rightFolder, &wrongFolder}) {
        ASSERT_EQ(run({"openssl", "rehash", folder->path()}).exitCode, 0);
    }

    struct Case {
        const char* name;
        std::string caFile;
        std::string caPath;
        int expected;
    } cases[] = {
        {"ca-file", broker.tlsFiles().caFile, "", 0},
        {"ca-path", "", rightFolder.path(), 0},
        {"stranger-file", stranger.caFile, "", 1},
        {"stranger-path", "", wrongFolder.path(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVMsgBusEncryptionData enc;
        enc.mCAFile = c.caFile;
        enc.mCAPath = c.caPath;
        expectConnectResult(broker.port(), c.name, enc, c.expected);
    }
}

// A listener that requires a client certificate takes the bus with its
// certificate, its encrypted key and the key's password, and only then.
TEST(BusTlsBrokerTest, ClientCertificateListenerNeedsCertificateKeyAndPassword) {
    MosquittoBroker broker(MosquittoBroker::Tls::RequireClientCertificate);
    ASSERT_TRUE(broker.running());
    const TlsFiles& tls = broker.tlsFiles();
    TempDir other;
    TlsFiles stranger;  // a client certificate from a CA the broker does not trust
    ASSERT_TRUE(makeTlsFiles(other.path(), stranger));

    struct Case {
        const char* name;
        std::string certFile;
        std::string keyFile;
        std::string keyPassword;
        int expected;
    } cases[] = {
        {"no-certificate", "", "", "", 1},
        {"wrong-password", tls.clientCertFile, tls.clientKeyFile, tls.clientKeyPassword + "x", 1},
        {"untrusted-certificate", stranger.clientCertFile, stranger.clientKeyFile, stranger.clientKeyPassword, 1},
        {"certificate-key-password", tls.clientCertFile, tls.clientKeyFile, tls.clientKeyPassword, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVMsgBusEncryptionData enc = trusting(tls.caFile);
        enc.mCertFile = c.certFile;
        enc.mKeyFile = c.keyFile;
        enc.mKeyPassword = c.keyPassword;
        expectConnectResult(broker.port(), c.name, enc, c.expected);
    }
}

}  // namespace
