// The sign-in, token-refresh, authentication-status and stored-credentials
// messages: texts written from the message tables, checked by Python's json
// module and carried both ways through a real mosquitto broker; reading of
// hand-written statuses; enciphered members made by EncryptString and
// deciphered by the openssl command; and the component log, with the debug
// switch file, showing the secret members masked.
#include <gtest/gtest.h>

#include <memory>

#include "BusTestSupport.h"
#include "KeyTables.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/compat/Hex.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::Authentication;
using msgtest::wireCase;

PVSerializableExternCredentialsInfo linked(const std::string& service, bool withSecret) {
    PVSerializableExternCredentialsInfo info;
    info.SetServiceName(service);
    info.SetClientID("cid-" + service);
    if (withSecret)
        info.SetClientSecret("csec-" + service);
    info.externalCredentials.SetServiceName(service);
    info.externalCredentials.SetUserID("");
    info.externalCredentials.SetAccessToken("at-" + service);
    info.externalCredentials.SetRefreshToken("rt-" + service);
    info.externalCredentials.SetCredentialUsage("share");
    return info;
}

void fillStatus(PVMsgAuthenticationResp& m) {
    m.SetMsgId("IdentityService");
    m.SetServerURL("e-url");
    m.SetUserAgent("e-agent");
    m.SetClientId("e-cid");
    m.SetClientSecret("e-csec");
    m.SetAccessToken("e-at");
    m.SetRefreshToken("e-rt");
    m.SetKavroUserId("e-uid");
    m.SetAvatarPhotoURL("e-avatar");
    m.SetFirstName("e-first");
    m.SetLastName("e-last");
    m.SetNickName("e-nick");
    m.SetEmail("e-mail");
    m.SetLoggedIn(true);
    m.SetLastAction(LastActionExternalCredentialsLogin);
    m.externalServicesCredentialsInfo.push_back(linked("youtube", true));
    m.externalServicesCredentialsInfo.push_back(linked("vimeo", false));  // left out
    m.SetPublicEncryptionKey("public key");
    m.SetPrivateEncryptionKey("e-private");
    m.SetIotCertificate("e-cert");
    m.SetIotRootCertificate("e-root");
    m.SetDeviceId("e-device");
    m.SetIotEndpoint("e-endpoint");
    m.SetAccountType("e-facebook");
    m.ReturnCode.SetCode(0);
}

const char* const kFullStatus =
    R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","id":"IdentityService","server_url":"e-url",)"
    R"("user_agent":"e-agent","client_id":"e-cid","client_secret":"e-csec","access_token":"e-at",)"
    R"("refresh_token":"e-rt","kavro_userid":"e-uid","avatar_url":"e-avatar","first_name":"e-first",)"
    R"("last_name":"e-last","nick_name":"e-nick","email":"e-mail","logged_in":true,"last_action":4,)"
    R"("externalServicesCredentialsInfo":[{"serviceName":"youtube","clientID":"cid-youtube",)"
    R"("clientSecret":"csec-youtube","externalCredentials":{"serviceName":"youtube","UserID":"",)"
    R"("access_token":"at-youtube","refresh_token":"rt-youtube","CredentialUsage":"share"}}],)"
    R"("public_encryption_key":"public key","private_encryption_key":"e-private","iot_certificate":"e-cert",)"
    R"("iot_root_certificate":"e-root","device_id":"e-device","iot_endpoint":"e-endpoint",)"
    R"("account_type":"e-facebook","ReturnCode":{"Code":0}})";

std::vector<msgtest::WireCase> wireCases() {
    return {
        wireCase<PVMsgAuthentication>(
            "password sign-in",
            [](PVMsgAuthentication& m) {
                m.SetMsgId("login");
                m.SetUsername("e-user");
                m.SetPassword("e-password");
            },
            R"({"msgGUID":"Authentication::PVMsgAuthentication","id":"login",)"
            R"("Username":"e-user","Password":"e-password"})"),
        wireCase<PVMsgAuthentication>(
            "provider sign-in",
            [](PVMsgAuthentication& m) {
                m.SetProvider("e-facebook");
                m.SetToken("e-token");
                m.SetExpire("e-expire");
            },
            R"({"msgGUID":"Authentication::PVMsgAuthentication","Provider":"e-facebook",)"
            R"("Token":"e-token","Expire":"e-expire"})"),
        wireCase<PVMsgTokenRefresh>(
            "token refresh", [](PVMsgTokenRefresh& m) { m.SetRefreshToken("rt-plain"); },
            R"({"msgGUID":"Authentication::PVMsgTokenRefresh","RefreshToken":"rt-plain"})"),
        wireCase<PVMsgAuthenticationResp>("full status", fillStatus, kFullStatus),
        wireCase<PVMsgAuthenticationResp>(
            "signed out, return code failure",
            [](PVMsgAuthenticationResp& m) {
                m.SetLoggedIn(false);
                m.ReturnCode.SetCode(-3);
                m.ReturnCode.SetDebugMessage("bad password");
            },
            R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","logged_in":false,)"
            R"("ReturnCode":{"Code":-3,"DebugMessage":"bad password"}})"),
        wireCase<PVMsgAuthenticationCredentialsStored>(
            "credentials stored", [](PVMsgAuthenticationCredentialsStored& m) { m.setCredentialsStored(false); },
            R"({"msgGUID":"Authentication::PVMsgAuthenticationCredentialsStored","credentialsStored":false})"),
    };
}

class AuthenticationMessages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    kavro::testing::MosquittoBroker broker;
};

TEST_F(AuthenticationMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(broker.port(), "kavro/identity/#", "kavro/identity/probe", wireCases());
}

TEST(AuthenticationStatus, TopicIdentityAndReading) {
    PVMsgAuthenticationResp status;
    EXPECT_EQ(status.Topic(), "kavro/identity/status/authentication");
    fillStatus(status);
    const std::string text = status.SerializeAsString();
    status.SetTopic("kavro/identity/status/socialLink");
    EXPECT_EQ(status.Topic(), "kavro/identity/status/socialLink");
    EXPECT_EQ(status.SerializeAsString(), text);
    // Copies keep values, set flags, the list and the stored topic.
    PVMsgAuthenticationResp copy(status);
    EXPECT_EQ(copy.SerializeAsString(), text);
    EXPECT_EQ(copy.Topic(), "kavro/identity/status/socialLink");

    // The element without a client secret is read into the list, unset, and
    // left out when the list is written again.
    PVMsgAuthenticationResp read;
    ASSERT_TRUE(read.DeserializeString(
        R"({"logged_in":"true","last_action":"4","externalServicesCredentialsInfo":[)"
        R"({"serviceName":"vimeo","clientID":"c","externalCredentials":{}},)"
        R"({"serviceName":"youtube","clientID":"c","clientSecret":"s","externalCredentials":{"access_token":"a"}}]})"));
    EXPECT_FALSE(read.GetLoggedIn());
    EXPECT_EQ(read.GetLastAction(), LastActionExternalCredentialsLogin);
    EXPECT_EQ(read.ReturnCode.Code(), 0);
    ASSERT_EQ(read.externalServicesCredentialsInfo.size(), 2u);
    EXPECT_EQ(read.externalServicesCredentialsInfo[0].GetServiceName(), "vimeo");
    EXPECT_FALSE(read.externalServicesCredentialsInfo[0].isSet());
    EXPECT_EQ(read.externalServicesCredentialsInfo[1].externalCredentials.GetAccessToken(), "a");
    EXPECT_EQ(read.externalServicesCredentialsInfo[1].externalCredentials.GetUserID(), "");
    EXPECT_EQ(msgtest::jsonPairs(read.SerializeAsString()),
              R"([["msgGUID","Authentication::PVMsgAuthenticationResp"],["last_action",4],)"
              R"(["externalServicesCredentialsInfo",[[["serviceName","youtube"],["clientID","c"],)"
              R"(["clientSecret","s"],["externalCredentials",[["access_token","a"]]]]]]])");
    // Reading appends to the list.
    ASSERT_TRUE(read.DeserializeString(R"({"externalServicesCredentialsInfo":[{"clientID":"x"}]})"));
    EXPECT_EQ(read.externalServicesCredentialsInfo.size(), 3u);
    // A filled list whose elements are all incomplete is an empty array; an
    // empty array read leaves the list unfilled, so it is not written again.
    PVMsgAuthenticationResp incomplete;
    incomplete.externalServicesCredentialsInfo.push_back(linked("vimeo", false));
    PVMsgAuthenticationResp emptyRead;
    ASSERT_TRUE(emptyRead.DeserializeString(R"({"externalServicesCredentialsInfo":[]})"));
    EXPECT_EQ(msgtest::jsonPairsEach({incomplete.SerializeAsString(), emptyRead.SerializeAsString()}),
              (std::vector<std::string>{R"([["msgGUID","Authentication::PVMsgAuthenticationResp"],)"
                                        R"(["externalServicesCredentialsInfo",[]]])",
                                        R"([["msgGUID","Authentication::PVMsgAuthenticationResp"]])"}));

    // Other classes' identities, or one that is not a string, are refused.
    EXPECT_FALSE(PVMsgAuthenticationResp().DeserializeString(
        R"({"msgGUID":"Authentication::PVMsgCreateUserStatus","logged_in":true})"));
    EXPECT_FALSE(PVMsgAuthenticationResp().DeserializeString(R"({"msgGUID":7})"));
    EXPECT_FALSE(PVMsgTokenRefresh().DeserializeString(PVMsgAuthentication().SerializeAsString()));
}

std::string textOf(PVSerializableObj& record) {
    return record.SerializeAsString();
}

TEST(IdentityRecords, DeviceCredentialsAndCredentialsList) {
    PVSerializableDeviceCredentials device;
    PVSerializableExtCredArray list;
    PVSerializableExtCredArray filled;
    PVSerializableExternCredentials empty;
    filled.push_back(empty);
    filled.push_back(linked("youtube", true).externalCredentials);
    const std::string bareDevice = textOf(device);
    device.SetDeviceID("d");
    device.SetIotEndpoint("e");
    const auto pairs = msgtest::jsonPairsEach({bareDevice, textOf(device), textOf(list), textOf(filled)});
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], R"([["deviceCredentials",[]]])");
    EXPECT_EQ(pairs[1], R"([["deviceCredentials",[["device_id","d"],["iot_endpoint","e"]]]])");
    EXPECT_EQ(pairs[2], R"([["externalCredentialsList",[]]])");
    EXPECT_EQ(pairs[3],
              R"([["externalCredentialsList",[[],[["serviceName","youtube"],["UserID",""],)"
              R"(["access_token","at-youtube"],["refresh_token","rt-youtube"],["CredentialUsage","share"]]]]])");

    // The device record reads the object "deviceCredentials" inside the text.
    PVSerializableDeviceCredentials read;
    EXPECT_TRUE(read.DeserializeString(R"({"deviceCredentials":{"private_encryption_key":"k"},"device_id":"x"})"));
    EXPECT_EQ(read.GetPrivateEncryptionKey(), "k");
    EXPECT_EQ(read.GetDeviceID(), "");
    EXPECT_TRUE(read.DeserializeString(R"({"device_id":"x"})"));
    EXPECT_EQ(read.GetDeviceID(), "");

    PVSerializableExtCredArray readList;
    EXPECT_TRUE(readList.DeserializeString("{}"));
    EXPECT_EQ(readList.size(), 0u);
    EXPECT_TRUE(readList.DeserializeString(R"({"externalCredentialsList":[{"access_token":"a"},null,{}]})"));
    ASSERT_EQ(readList.size(), 2u);
    EXPECT_EQ(readList[0].GetAccessToken(), "a");
}

// Key tables of known bytes for EncryptString, and the key and IV the
// openssl command gets from them.
class Enciphered : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes;
        for (int i = 0; i < 80; ++i)
            bytes += static_cast<char>(i * 53 + 7);
        ASSERT_TRUE(kavro::testing::writeFile(tables_.file("tables.bin"), bytes));
        env_.set(KavroEncryption::kKeyTablesEnv, tables_.file("tables.bin"));
    }
    // The openssl command's reading of an EncryptString text.
    std::string opensslDecipher(const std::string& enciphered) {
        KavroEncryption::KeyTables t;
        std::string error;
        EXPECT_TRUE(KavroEncryption::LoadKeyTables(t, error)) << error;
        uint8_t key[32];
        uint8_t iv[17];
        KavroEncryption::BuildKeyMaterial(t, key, iv);
        std::string oneLine;
        for (char c : enciphered) {
            if (c != '\r' && c != '\n')
                oneLine += c;
        }
        kavro::testing::TempDir dir;
        EXPECT_TRUE(kavro::testing::writeFile(dir.file("in"), oneLine));
        auto r = kavro::testing::run({"openssl", "enc", "-d", "-aes-256-cbc", "-base64", "-A", "-K",
                                      kavro::compat::ToHex(key, 32), "-iv", kavro::compat::ToHex(iv, 16), "-in",
                                      dir.file("in")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    kavro::testing::TempHome home_;
    kavro::testing::TempDir tables_;
    kavro::testing::ScopedEnv env_;
};

TEST_F(Enciphered, SenderEnciphersReceiverDeciphers) {
    if (!kavro::testing::haveProgram("openssl"))
        GTEST_SKIP() << "openssl command not installed";
    // Long enough for a line break inside the Base64 text.
    const std::string password = "correct horse battery staple, and some more text";
    PVMsgAuthentication signIn;
    signIn.SetUsername(EncryptString("someone@example.com"));
    signIn.SetPassword(EncryptString(password));
    ASSERT_NE(signIn.Password().find("\r\n"), std::string::npos);
    const std::string text = signIn.SerializeAsString();
    EXPECT_EQ(text.find("example.com"), std::string::npos);

    PVMsgAuthentication received;
    ASSERT_TRUE(received.DeserializeString(text));
    EXPECT_EQ(received.Password(), signIn.Password());  // stored as given
    EXPECT_EQ(DecryptString(received.Password()), password);
    EXPECT_EQ(opensslDecipher(received.Password()), password);
    EXPECT_EQ(opensslDecipher(received.Username()), "someone@example.com");
    // What cannot be deciphered reads as an empty text at the receiver.
    EXPECT_EQ(DecryptString("not enciphered"), "");
}

// The component log with the debug switch file (every level on): what the
// bus client logs of each published message shows the secret members as
// "***" and the others as they are; the wire keeps the values.
TEST_F(AuthenticationMessages, SecretsAreMaskedInTheComponentLog) {
    kavro::testing::TempHome home;
    ASSERT_TRUE(kavro::testing::writeFile(home.home() + "/Pictures/" + kLoggingSwitchFileName, "{}"));
    const std::string logPath = home.home() + "/identity.log";
    ASSERT_TRUE(SetUpComponentLoggingAt(logPath, "IDENTITY TEST"));

    msgtest::CapturedPublisher publisher(broker.port(), "identitylog", "kavro/identity/#", "kavro/identity/probe");
    ASSERT_TRUE(publisher.connect());
    PVMsgAuthentication signIn;
    signIn.SetUsername("e-user");
    signIn.SetPassword("e-password");
    PVMsgTokenRefresh refresh;
    refresh.SetRefreshToken("rt-plain");
    PVMsgAuthenticationResp status;
    fillStatus(status);
    PVMsgAuthenticationCredentialsStored stored;
    stored.setCredentialsStored(true);
    std::vector<PVMsgBase*> sent = {&signIn, &refresh, &status, &stored};
    const auto got = publisher.publishAll(
        sent, [](const std::string& topic) { return topic.find("/status/presence") != std::string::npos; });
    msgtest::expectCapturedAsSent(got, sent);
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");

    const std::string log = msgtest::readFile(logPath);
    EXPECT_NE(log.find("IDENTITY TEST"), std::string::npos);
    for (const char* secret :
         {"e-user", "e-password", "rt-plain", "e-url",      "e-agent",    "e-cid",        "e-csec",     "e-at",
          "e-rt",   "e-uid",      "e-avatar", "e-first",    "e-last",     "e-nick",       "e-mail",     "e-private",
          "e-cert", "e-root",     "e-device", "e-endpoint", "e-facebook", "csec-youtube", "at-youtube", "rt-youtube"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    for (const char* shown :
         {"\"Password\":\t\"***\"", "\"RefreshToken\":\t\"***\"", "\"clientSecret\":\t\"***\"", "\"logged_in\":\ttrue",
          "\"public_encryption_key\":\t\"public key\"", "\"clientID\":\t\"cid-youtube\"",
          "\"credentialsStored\":\ttrue", "Publishing topic: kavro/identity/command/refreshToken"})
        EXPECT_NE(log.find(shown), std::string::npos) << shown << " not in\n" << log;
    EXPECT_NE(got[1].payload.find("rt-plain"), std::string::npos);
}

}  // namespace
