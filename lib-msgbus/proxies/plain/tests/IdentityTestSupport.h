// What the identity proxy tests share: key tables of known bytes for
// EncryptString and the key the openssl command gets from them; the openssl
// command's enciphering for texts the service stand-in sends; Python's and
// openssl's reading of the requests the service receives
// (identity_requests.py); and the identity service as a plain libmosquitto
// client.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "KeyTables.h"
#include "kavro/compat/Hex.h"
#include "kavro/testing/Support.h"

namespace identitytest {

const char* const kCommandTopics = "kavro/identity/command/#";
const char* const kAuthenticationTopic = "kavro/identity/status/authentication";
const char* const kSocialLinkTopic = "kavro/identity/status/socialLink";
const char* const kCreateUserTopic = "kavro/identity/status/createUser";
const char* const kCredentialsStoredTopic = "kavro/identity/status/isCredentialsStored";
const char* const kInternetTopic = "kavro/system/status/internet";
const char* const kLauncherReadyTopic = "kavro/launcher/command/ready";
const char* const kServicesRequiredTopic = "kavro/launcher/command/servicesRequired";

// A private HOME and a tables file of known bytes, named by the environment
// for as long as the object lives.
class KeyTablesFile {
public:
    KeyTablesFile() {
        std::string bytes;
        for (int i = 0; i < 80; ++i)
            bytes += static_cast<char>(i * 29 + 3);
        EXPECT_TRUE(kavro::testing::writeFile(dir_.file("tables.bin"), bytes));
        env_.set(KavroEncryption::kKeyTablesEnv, dir_.file("tables.bin"));
        KavroEncryption::KeyTables t;
        std::string error;
        EXPECT_TRUE(KavroEncryption::LoadKeyTables(t, error)) << error;
        uint8_t key[32];
        uint8_t iv[17];
        KavroEncryption::BuildKeyMaterial(t, key, iv);
        key_ = kavro::compat::ToHex(key, 32);
        iv_ = kavro::compat::ToHex(iv, 16);
    }
    // Names a tables file that does not exist: every enciphering fails.
    void makeUnreadable() { env_.set(KavroEncryption::kKeyTablesEnv, dir_.file("missing.bin")); }

    const std::string& keyHex() const { return key_; }
    const std::string& ivHex() const { return iv_; }

    // The openssl command's enciphering of the text, in one Base64 line.
    std::string opensslEncipher(const std::string& plain) const {
        kavro::testing::TempDir dir;
        EXPECT_TRUE(kavro::testing::writeFile(dir.file("plain"), plain));
        auto r = kavro::testing::run(
            {"openssl", "enc", "-aes-256-cbc", "-base64", "-A", "-K", key_, "-iv", iv_, "-in", dir.file("plain")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    // Python's reading of each request text, enciphered members deciphered
    // by the openssl command (see identity_requests.py). Empty when Python
    // fails.
    std::vector<std::string> requestPairs(const std::vector<std::string>& texts) const {
        kavro::testing::TempDir dir;
        std::vector<std::string> argv = {"python3", IDENTITY_REQUESTS_SCRIPT, key_, iv_};
        for (size_t i = 0; i < texts.size(); ++i) {
            argv.push_back(dir.file("request" + std::to_string(i)));
            EXPECT_TRUE(kavro::testing::writeFile(argv.back(), texts[i]));
        }
        auto r = kavro::testing::run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);)
            lines.push_back(line);
        return lines;
    }

private:
    kavro::testing::TempHome home_;
    kavro::testing::TempDir dir_;
    kavro::testing::ScopedEnv env_;
    std::string key_;
    std::string iv_;
};

// The identity service (and the launcher and the system status service):
// records every identity request and launch request, and publishes status
// texts with their NUL as the project's clients do.
class ServiceStandIn : public bustest::MqttObserver {
public:
    explicit ServiceStandIn(int port) : bustest::MqttObserver(port) {}

    bool listen() { return subscribe(kCommandTopics) && subscribe(kServicesRequiredTopic); }
    bool status(const std::string& topic, const std::string& text) {
        return publish(topic, text + std::string(1, '\0'));
    }
    // The payloads of the first n requests on the filter, in order.
    std::vector<std::string> payloads(const std::string& filter, size_t n) {
        std::vector<std::string> out;
        for (const auto& r : waitFor(filter, n))
            out.push_back(r.payload);
        return out;
    }
};

}  // namespace identitytest
