// The cloud push link against a real mosquitto broker with TLS that requires
// a client certificate: certificates made by openssl, notifications sent
// with mosquitto_pub, file modes read with stat.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "PushRecorder.h"
#include "PushServiceTestSupport.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/testing/Support.h"
#include "kavro/tidewell/PVPushNotificationServiceLib.h"

namespace {

using kavro::testing::MosquittoBroker;
using kavro::testing::readFile;
using kavro::testing::run;

using pushtest::Recorder;

std::string certificatesFolder() {
    return KavroFileManager::CreateFileManager()->AppDataLocalDirectory()->Path() + "/Certificates";
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A broker of the test's own configuration on a free port (for listeners
// that the shared helper does not offer); stopped with the object.
class OwnBroker {
public:
    explicit OwnBroker(const std::string& listener) : mPort(kavro::testing::freeLoopbackPort()) {
        const passwd* pw = getpwuid(geteuid());
        const std::string conf = mDir.file("mosquitto.conf");
        kavro::testing::writeFile(conf, "listener " + std::to_string(mPort) + " 127.0.0.1\npersistence false\nuser " +
                                            std::string(pw ? pw->pw_name : "root") + "\n" + listener);
        mPid = kavro::testing::startQuietProcess({"mosquitto", "-c", conf}, mPort, mDir.file("broker.err"));
    }
    ~OwnBroker() { kavro::testing::stopProcess(mPid); }
    bool running() const { return mPid > 0; }
    int port() const { return mPort; }
    const kavro::testing::TempDir& dir() const { return mDir; }

private:
    kavro::testing::TempDir mDir;
    int mPort;
    pid_t mPid = -1;
};

class PushLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        const auto& tls = broker.tlsFiles();
        plainKey = keys.file("client-plain.key");
        // The key is handed over unencrypted, as the identity service does.
        ASSERT_EQ(run({"openssl", "pkey", "-in", tls.clientKeyFile, "-passin", "pass:" + tls.clientKeyPassword, "-out",
                       plainKey})
                      .exitCode,
                  0);
        root = readFile(tls.caFile);
        certificate = readFile(tls.clientCertFile);
        key = readFile(plainKey);
        ASSERT_FALSE(root.empty() || certificate.empty() || key.empty());
    }

    std::unique_ptr<PVPushNotificationServiceLib> engine(const std::string& userId = "u-42",
                                                         const std::string& host = "127.0.0.1", int port = 0) {
        return std::make_unique<PVPushNotificationServiceLib>(recorder, "device-1", root, certificate, host, userId,
                                                              key, port ? port : broker.port());
    }

    // mosquitto_pub with the same client certificate, at QoS 1.
    bool publish(const std::string& topic, const std::string& text, int port = 0) {
        const auto& tls = broker.tlsFiles();
        return run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port ? port : broker.port()), "--cafile",
                    tls.caFile, "--cert", tls.clientCertFile, "--key", plainKey, "-q", "1", "-t", topic, "-m", text})
                   .exitCode == 0;
    }

    // Publishes until the engine's subscription delivers (it is made once
    // the broker accepted the session).
    bool deliveredOnce(const std::string& topic, const std::string& text) {
        const size_t before = recorder.received().size();
        return kavro::testing::eventually(
            [&] {
                publish(topic, text);
                return recorder.received().size() > before;
            },
            15000);
    }

    kavro::testing::TempHome home;
    MosquittoBroker broker{MosquittoBroker::Tls::RequireClientCertificate};
    kavro::testing::TempDir keys;
    std::string plainKey, root, certificate, key;
    Recorder recorder;
};

// The files, their modes, the one subscription and what the callback gets;
// the destructor removes the device certificate and the key, not the root.
TEST_F(PushLink, LiveNotificationReachesTheCallback) {
    auto e = engine();
    ASSERT_TRUE(e->IsInitialized());
    const std::string folder = certificatesFolder();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/cache.ssy"), 0600u);
    EXPECT_EQ(readFile(folder + "/cache.ssy"), key);
    EXPECT_EQ(readFile(folder + "/PVNS_cert.crt"), certificate);
    EXPECT_EQ(readFile(folder + "/PVNS_root_cert.crt"), root);
    EXPECT_EQ(e->topics(), std::vector<std::string>{"user/u-42/#"});

    e->StartListening(false);
    EXPECT_TRUE(e->listening());
    ASSERT_TRUE(deliveredOnce("user/u-42/BILLING/resubscribe", "{\"priority\":1}"));
    EXPECT_TRUE(kavro::testing::eventually([&] { return e->link()->connected(); }));
    // Another user's topic is not subscribed.
    ASSERT_TRUE(publish("user/u-7/BILLING/resubscribe", "{}"));
    ASSERT_TRUE(publish("user/u-42/MEDIA_SYNC/media_management_create", "{\"data\":{}}"));
    ASSERT_TRUE(kavro::testing::eventually([&] {
        const auto r = recorder.received();
        return !r.empty() && r.back().topic == "user/u-42/MEDIA_SYNC/media_management_create";
    }));
    for (const auto& r : recorder.received()) {
        EXPECT_EQ(r.topic.rfind("user/u-42/", 0), 0u) << r.topic;
        EXPECT_FALSE(r.read);
        EXPECT_EQ(r.priority, 4);
    }
    EXPECT_EQ(recorder.received().front().json, "{\"priority\":1}");

    e.reset();
    EXPECT_FALSE(exists(folder + "/cache.ssy"));
    EXPECT_FALSE(exists(folder + "/PVNS_cert.crt"));
    EXPECT_TRUE(exists(folder + "/PVNS_root_cert.crt"));
}

// Missing link material: an empty key writes no key file and leaves the
// engine without a link; an empty root text uses the file of an earlier run;
// a key file left readable by others is narrowed before it is written.
TEST_F(PushLink, LinkMaterial) {
    const std::string folder = certificatesFolder();
    {
        PVPushNotificationServiceLib e(recorder, "d", root, certificate, "127.0.0.1", "u", "", broker.port());
        EXPECT_FALSE(e.IsInitialized());
        EXPECT_FALSE(exists(folder + "/cache.ssy"));
    }
    ASSERT_TRUE(exists(folder + "/PVNS_root_cert.crt"));
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(kavro::testing::writeFile(folder + "/cache.ssy", "old"));
    ASSERT_EQ(chmod((folder + "/cache.ssy").c_str(), 0644), 0);
    {
        PVPushNotificationServiceLib e(recorder, "d", "", certificate, "127.0.0.1", "u-42", key, broker.port());
        EXPECT_TRUE(e.IsInitialized());
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(folder + "/cache.ssy"), 0600u);
        e.StartListening(false);
        EXPECT_TRUE(deliveredOnce("user/u-42/BILLING/x", "{}"));
    }
    {
        PVPushNotificationServiceLib e(recorder, "d", "", "", "127.0.0.1", "u", key, broker.port());
        EXPECT_FALSE(e.IsInitialized());
    }
}

// A broker that is not there yet: listening is set, the first connect fails
// and starts no thread; a later StartListening connects and the connect
// handler subscribes. Stop and start again reconnect, and a broker restart
// is survived with the subscription renewed.
TEST_F(PushLink, Reconnection) {
    broker.stop();
    auto e = engine();
    ASSERT_TRUE(e->IsInitialized());
    e->StartListening(false);
    EXPECT_TRUE(e->listening());
    EXPECT_FALSE(e->link()->connected());
    EXPECT_FALSE(e->link()->networkThreadStarted());
    ASSERT_TRUE(broker.start());
    e->StartListening(false);
    ASSERT_TRUE(deliveredOnce("user/u-42/BILLING/a", "{}"));

    e->StopListening();
    EXPECT_FALSE(e->listening());
    EXPECT_FALSE(e->link()->connected());
    e->StartListening(false);
    ASSERT_TRUE(deliveredOnce("user/u-42/BILLING/b", "{}"));

    broker.stop();
    EXPECT_TRUE(kavro::testing::eventually([&] { return !e->link()->connected(); }));
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(deliveredOnce("user/u-42/BILLING/c", "{}"));
}

// Stopping right after the broker took the subscription, while its
// acknowledgement may still be on the way, and after an unsubscribe: each
// stop ends the session with the DISCONNECT the broker logs, never with the
// socket closed under it.
TEST_F(PushLink, StopListeningEndsTheSessionWithADisconnect) {
    pushsvctest::CloudBroker cloud;
    ASSERT_TRUE(cloud.running());
    PVPushNotificationServiceLib e(recorder, "device-1", cloud.rootCertificate(), cloud.certificate(), "127.0.0.1",
                                   "u-42", cloud.privateKey(), cloud.port());
    ASSERT_TRUE(e.IsInitialized());
    const auto count = [&](const std::string& text) {
        const std::string log = readFile(cloud.logFile());
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    const size_t cycles = 10;
    for (size_t i = 1; i <= cycles; ++i) {
        e.StartListening(false);
        ASSERT_TRUE(kavro::testing::eventually([&] { return cloud.subscriptions("u-42", "user/u-42/#") >= i; }, 15000))
            << readFile(cloud.logFile());
        e.StopListening();
        ASSERT_TRUE(kavro::testing::eventually(
            [&] { return count("Client u-42 disconnected.") + count("Client u-42 closed its connection.") >= i; },
            15000))
            << readFile(cloud.logFile());
    }
    EXPECT_EQ(count("Client u-42 disconnected."), cycles) << readFile(cloud.logFile());
}

// TLS peer checks stay on: a broker whose certificate names another host
// (signed by the same CA) is not accepted, and a broker that requires a
// client certificate refuses a link without one.
TEST_F(PushLink, PeerChecksFail) {
    const auto& tls = broker.tlsFiles();
    const std::string caKey = tls.caFile.substr(0, tls.caFile.rfind('/')) + "/ca.key";
    kavro::testing::TempDir dir;
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("ext"), "subjectAltName=DNS:other.invalid\n"));
    ASSERT_EQ(run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-noenc",
                   "-keyout", dir.file("s.key"), "-out", dir.file("s.csr"), "-subj", "/CN=other.invalid"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"openssl", "x509", "-req", "-in", dir.file("s.csr"), "-CA", tls.caFile, "-CAkey", caKey,
                   "-set_serial", "9", "-days", "2", "-extfile", dir.file("ext"), "-out", dir.file("s.crt")})
                  .exitCode,
              0);
    OwnBroker other("allow_anonymous true\ncafile " + tls.caFile + "\ncertfile " + dir.file("s.crt") + "\nkeyfile " +
                    dir.file("s.key") + "\nrequire_certificate true\n");
    ASSERT_TRUE(other.running());
    {
        auto e = engine("u-42", "127.0.0.1", other.port());
        e->StartListening(false);
        // The handshake fails on the network thread, attempt after attempt.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_FALSE(e->link()->connected());
        EXPECT_TRUE(recorder.received().empty());
    }

    std::atomic<int> accepted{0};
    PVMsgBusEncryptionData caOnly;
    caOnly.mCAFile = tls.caFile;
    PVPushNotificationMsgBus link("no-cert", "127.0.0.1", broker.port(), caOnly);
    link.addConnectCallback(
        [](void* n, int result) {
            if (result == 0)
                ++*static_cast<std::atomic<int>*>(n);
        },
        &accepted);
    link.connect();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_FALSE(link.connected());
    link.disconnect();
}

// A broker that refuses the session (CONNACK not 0): the link is not marked
// connected, and the network thread backs off between its attempts.
TEST_F(PushLink, RefusedSessionIsNotConnected) {
    const auto& tls = broker.tlsFiles();
    OwnBroker refusing("allow_anonymous false\ncafile " + tls.caFile + "\ncertfile " + tls.serverCertFile +
                       "\nkeyfile " + tls.serverKeyFile + "\nrequire_certificate true\n");
    ASSERT_TRUE(refusing.running());
    struct Seen {
        std::mutex lock;
        std::vector<int> results;
    } seen;
    PVMsgBusEncryptionData data;
    data.mCAFile = tls.caFile;
    data.mCertFile = tls.clientCertFile;
    data.mKeyFile = plainKey;
    PVPushNotificationMsgBus link("u-42", "127.0.0.1", refusing.port(), data);
    link.addConnectCallback(
        [](void* s, int result) {
            auto* p = static_cast<Seen*>(s);
            std::lock_guard<std::mutex> guard(p->lock);
            p->results.push_back(result);
        },
        &seen);
    ASSERT_EQ(link.connect(), 0);
    // Without a back-off the thread would try about once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    EXPECT_FALSE(link.connected());
    link.disconnect();
    std::lock_guard<std::mutex> guard(seen.lock);
    ASSERT_FALSE(seen.results.empty());
    for (int r : seen.results)
        EXPECT_NE(r, 0);
    EXPECT_LE(seen.results.size(), 4u);
}

}  // namespace
