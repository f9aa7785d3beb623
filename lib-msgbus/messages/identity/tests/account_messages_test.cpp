// The account-creation command and status and the two external-credentials
// commands: texts written from the message tables, checked by Python's json
// module and carried both ways through a real mosquitto broker; reading of
// hand-written texts; the secret members masked in the log form.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/identity/PVMsgAccountAndCredentials.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::Authentication;
using ClearExternalCredentials::PVMsgClearExternalCredentials;
using msgtest::wireCase;
using SetExternalCredentials::PVMsgSetExternalCredentials;

void fillPlainAccount(PVMsgCreateUser& m) {
    m.SetMsgId("login");
    m.SetFirstName("e-first");
    m.SetLastName("e-last");
    m.SetUserName("e-user");
    m.SetPassword("e-password");
    m.SetNewsLetterSignUp(false);
    m.SetCountry("DE");
    m.SetLanguage("de_DE");
}

PVSerializableExternCredentials youtubeTokens() {
    PVSerializableExternCredentials c;
    c.SetServiceName("youtube");
    c.SetUserID("");
    c.SetAccessToken("at-youtube");
    c.SetRefreshToken("rt-youtube");
    return c;
}

std::vector<msgtest::WireCase> wireCases() {
    return {
        wireCase<PVMsgCreateUser>("plain account", fillPlainAccount,
                                  R"({"msgGUID":"Authentication::PVMsgCreateUser","id":"login","first_name":"e-first",)"
                                  R"("last_name":"e-last","username":"e-user","password":"e-password",)"
                                  R"("newsletter_signup":false,"country":"DE","language":"de_DE"})"),
        wireCase<PVMsgCreateUser>(
            "provider account",
            [](PVMsgCreateUser& m) {
                fillPlainAccount(m);
                m.SetNewsLetterSignUp(true);
                m.SetProvider("e-facebook");
                m.SetToken("e-token");
                m.SetExpire("e-expire");
            },
            R"({"msgGUID":"Authentication::PVMsgCreateUser","id":"login","first_name":"e-first",)"
            R"("last_name":"e-last","username":"e-user","password":"e-password",)"
            R"("newsletter_signup":true,"country":"DE","language":"de_DE",)"
            R"("provider":"e-facebook","token":"e-token","expire":"e-expire"})"),
        wireCase<PVMsgCreateUserStatus>(
            "status",
            [](PVMsgCreateUserStatus& m) {
                m.SetAccountType("kavro");
                m.SetNewsLetterSignUp(true);
                m.ReturnCode.SetCode(-2);
                m.SetUserName("a@b.c");
                m.SetLastName("L");
                m.SetFirstName("F");
            },
            R"({"msgGUID":"Authentication::PVMsgCreateUserStatus","first_name":"F",)"
            R"("last_name":"L","username":"a@b.c","newsletter_signup":true,)"
            R"("ReturnCode":{"Code":-2},"account_type":"kavro"})"),
        wireCase<PVMsgSetExternalCredentials>(
            "set credentials",
            [](PVMsgSetExternalCredentials& m) {
                PVSerializableExternCredentials c = youtubeTokens();
                m.SetExternCredentials(c);
                c.SetCredentialUsage("changed after");  // the message keeps its own copy
            },
            R"({"msgGUID":"SetExternalCredentials::PVMsgSetExternalCredentials","externalCredentials":)"
            R"({"serviceName":"youtube","UserID":"","access_token":"at-youtube","refresh_token":"rt-youtube"}})"),
        wireCase<PVMsgSetExternalCredentials>(
            "set credentials, empty record", [](PVMsgSetExternalCredentials&) {},
            R"({"msgGUID":"SetExternalCredentials::PVMsgSetExternalCredentials","externalCredentials":{}})"),
        wireCase<PVMsgClearExternalCredentials>(
            "clear credentials", [](PVMsgClearExternalCredentials& m) { m.SetServiceName("youtube"); },
            R"({"msgGUID":"ClearExternalCredentials::PVMsgClearExternalCredentials","ServiceName":"youtube"})"),
    };
}

TEST(AccountMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases("kavro/identity/#", "kavro/identity/probe", wireCases());
}

TEST(AccountMessages, Reading) {
    // A fresh request writes no newsletter choice.
    EXPECT_EQ(msgtest::jsonPairs(PVMsgCreateUser().SerializeAsString()),
              R"([["msgGUID","Authentication::PVMsgCreateUser"]])");

    PVMsgCreateUserStatus status;
    ASSERT_TRUE(status.DeserializeString(R"({"first_name":"F","newsletter_signup":"yes","account_type":"kavro"})"));
    EXPECT_EQ(status.GetFirstName(), "F");
    EXPECT_FALSE(status.GetNewsLetterSignUp());
    EXPECT_EQ(status.ReturnCode.Code(), 0);
    EXPECT_FALSE(status.ReturnCode.isSet());
    EXPECT_EQ(status.GetAccountType(), "kavro");
    EXPECT_FALSE(PVMsgCreateUserStatus().DeserializeString(
        R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","first_name":"F"})"));

    // The record's members are read from the object "externalCredentials";
    // without it they stay unset.
    PVMsgSetExternalCredentials set;
    ASSERT_TRUE(set.DeserializeString(R"({"serviceName":"youtube","access_token":"a"})"));
    EXPECT_EQ(msgtest::jsonPairs(set.SerializeAsString()),
              R"([["msgGUID","SetExternalCredentials::PVMsgSetExternalCredentials"],["externalCredentials",[]]])");
    EXPECT_FALSE(set.DeserializeString(R"({"msgGUID":"Authentication::PVMsgSetExternalCredentials"})"));

    // Keys are read ignoring letter case, as by every message reader: the
    // lower-case spelling of "ServiceName" is read too.
    PVMsgClearExternalCredentials clear;
    ASSERT_TRUE(clear.DeserializeString(R"({"serviceName":"youtube"})"));
    EXPECT_EQ(clear.GetServiceName(), "youtube");
    ASSERT_TRUE(clear.DeserializeString(R"({"ServiceName":3})"));
    EXPECT_EQ(clear.GetServiceName(), "youtube");
}

TEST(AccountMessages, LogFormMasksEncipheredMembersAndTokens) {
    PVMsgCreateUser create;
    fillPlainAccount(create);
    create.SetToken("e-token");
    PVMsgSetExternalCredentials set;
    set.SetExternCredentials(youtubeTokens());
    PVMsgCreateUserStatus status;
    status.SetUserName("a@b.c");
    const auto pairs = msgtest::jsonPairsEach({create.LogString(), set.LogString(), status.LogString()});
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], R"([["msgGUID","Authentication::PVMsgCreateUser"],["id","login"],["first_name","***"],)"
                        R"(["last_name","***"],["username","***"],["password","***"],["newsletter_signup",false],)"
                        R"(["country","DE"],["language","de_DE"],["token","***"]])");
    EXPECT_EQ(pairs[1], R"([["msgGUID","SetExternalCredentials::PVMsgSetExternalCredentials"],)"
                        R"(["externalCredentials",[["serviceName","youtube"],["UserID",""],)"
                        R"(["access_token","***"],["refresh_token","***"]]]])");
    // The status carries nothing enciphered.
    EXPECT_FALSE(status.HasSecretMembers());
    EXPECT_EQ(pairs[2], R"([["msgGUID","Authentication::PVMsgCreateUserStatus"],["username","a@b.c"]])");
}

}  // namespace
