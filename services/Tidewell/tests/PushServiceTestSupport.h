// What the push service's tests share: the cloud push broker (a real
// mosquitto with TLS that requires a client certificate signed by its CA,
// logging connections and subscriptions), notifications sent to it with
// mosquitto_pub, and the identity service's authentication status carrying
// the link material (secrets enciphered as the identity service does).
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/testing/Support.h"

namespace pushsvctest {

const char* const kAuthenticationTopic = "kavro/identity/status/authentication";
const char* const kMediaReadyTopic = "kavro/media/command/ready";
const char* const kSleepTopic = "kavro/system/status/sleep";
const char* const kInternetTopic = "kavro/system/status/internet";
const char* const kAppQuitTopic = "kavro/tka/command/appquit";

class CloudBroker {
public:
    CloudBroker() : mPort(kavro::testing::freeLoopbackPort()) {
        if (!kavro::testing::makeTlsFiles(mDir.path(), mTls))
            return;
        mPlainKey = mDir.file("client-plain.key");
        // The identity service hands the key over unencrypted.
        if (kavro::testing::run({"openssl", "pkey", "-in", mTls.clientKeyFile, "-passin",
                                 "pass:" + mTls.clientKeyPassword, "-out", mPlainKey})
                .exitCode != 0)
            return;
        const passwd* pw = getpwuid(geteuid());
        std::ostringstream c;
        c << "listener " << mPort << " 127.0.0.1\n"
          << "allow_anonymous true\npersistence false\nset_tcp_nodelay true\n"
          << "user " << (pw ? pw->pw_name : "root") << "\n"
          << "log_dest file " << logFile() << "\n"
          << "log_type error\nlog_type warning\nlog_type notice\nlog_type subscribe\nlog_type unsubscribe\n"
          << "connection_messages true\n"
          << "cafile " << mTls.caFile << "\ncertfile " << mTls.serverCertFile << "\nkeyfile " << mTls.serverKeyFile
          << "\nrequire_certificate true\n";
        kavro::testing::writeFile(mDir.file("mosquitto.conf"), c.str());
        mPid = kavro::testing::startQuietProcess({"mosquitto", "-c", mDir.file("mosquitto.conf")}, mPort,
                                                 mDir.file("broker.err"));
    }
    ~CloudBroker() { kavro::testing::stopProcess(mPid); }
    CloudBroker(const CloudBroker&) = delete;
    CloudBroker& operator=(const CloudBroker&) = delete;

    bool running() const { return mPid > 0; }
    int port() const { return mPort; }
    const kavro::testing::TlsFiles& tls() const { return mTls; }
    std::string logFile() const { return mDir.file("mosquitto.log"); }

    // mosquitto_pub with the client certificate, at QoS 1.
    bool publish(const std::string& topic, const std::string& text) const {
        return kavro::testing::run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(mPort), "--cafile",
                                    mTls.caFile, "--cert", mTls.clientCertFile, "--key", mPlainKey, "-q", "1", "-t",
                                    topic, "-m", text})
                   .exitCode == 0;
    }

    // The broker's log lines of subscriptions by client to the filter
    // ("<time>: <client> <qos> <filter>").
    size_t subscriptions(const std::string& client, const std::string& filter) const {
        return countLines(" " + client + " 1 " + filter, true);
    }
    // The log lines of connections accepted for the client id.
    size_t connections(const std::string& client) const { return countLines(" as " + client + " (", false); }

    // The link material as the identity service sends it.
    std::string rootCertificate() const { return kavro::testing::readFile(mTls.caFile); }
    std::string certificate() const { return kavro::testing::readFile(mTls.clientCertFile); }
    std::string privateKey() const { return kavro::testing::readFile(mPlainKey); }

private:
    size_t countLines(const std::string& needle, bool atEnd) const {
        std::istringstream log(kavro::testing::readFile(logFile()));
        size_t n = 0;
        for (std::string line; std::getline(log, line);) {
            const size_t at = line.rfind(needle);
            if (at != std::string::npos && (!atEnd || at + needle.size() == line.size()))
                ++n;
        }
        return n;
    }

    kavro::testing::TempDir mDir;
    kavro::testing::TlsFiles mTls;
    std::string mPlainKey;
    int mPort;
    pid_t mPid = -1;
};

// The parts of an authentication status a test varies.
struct Status {
    std::string userId = "u-42";
    std::string serverUrl = "https://127.0.0.1:1";
    bool withLink = true;  // device id, certificates, endpoint and key
    int code = 0;
};

// An authentication status with the broker's link material, each secret
// member enciphered with EncryptString, as the identity service sends it.
inline std::string statusText(const CloudBroker& cloud, const Status& s) {
    PVMessageBus::Authentication::PVMsgAuthenticationResp m;
    m.SetServerURL(EncryptString(s.serverUrl));
    m.SetUserAgent(EncryptString("PushTest/1.0"));
    m.SetClientId(EncryptString("client-7"));
    m.SetClientSecret(EncryptString("secret-7"));
    m.SetAccessToken(EncryptString("access-1"));
    m.SetRefreshToken(EncryptString("refresh-1"));
    m.SetKavroUserId(EncryptString(s.userId));
    m.SetLoggedIn(!s.userId.empty());
    if (s.withLink && !s.userId.empty()) {
        m.SetDeviceId(EncryptString("device-1"));
        m.SetIotEndpoint(EncryptString("127.0.0.1"));
        m.SetIotCertificate(EncryptString(cloud.certificate()));
        m.SetIotRootCertificate(EncryptString(cloud.rootCertificate()));
        m.SetPrivateEncryptionKey(EncryptString(cloud.privateKey()));
    }
    m.ReturnCode.SetCode(s.code);
    return m.SerializeAsString();
}

}  // namespace pushsvctest
