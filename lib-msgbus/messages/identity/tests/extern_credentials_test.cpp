// The external-credentials records as text: what they write, read back by
// Python's json module with objects kept as ordered key/value pairs, and what
// they read from hand-written texts.
#include <gtest/gtest.h>

#include <memory>

#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/identity/PVSerializableExternCredentials.h"

namespace {

using namespace PVMessageBus::Authentication;

// The record written into an object of its own, printed.
std::string textOf(PVMessageBus::SerializableObj& record) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    record.serialize(root.get());
    char* printed = cJSON_Print(root.get());
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

std::unique_ptr<cJSON, void (*)(cJSON*)> parse(const char* text) {
    return {cJSON_Parse(text), cJSON_Delete};
}

PVSerializableExternCredentialsInfo linkedService() {
    PVSerializableExternCredentialsInfo info;
    info.SetServiceName("youtube");
    info.SetClientID("cid");
    info.SetClientSecret("sec");
    info.externalCredentials.SetServiceName("youtube");
    info.externalCredentials.SetUserID("");
    info.externalCredentials.SetAccessToken("at");
    info.externalCredentials.SetRefreshToken("rt");
    info.externalCredentials.SetCredentialUsage("share");
    return info;
}

TEST(ExternCredentials, WrittenInTheirOrderAndOnlyWhenSet) {
    PVSerializableExternCredentialsInfo full = linkedService();
    PVSerializableExternCredentialsInfo noSecret;
    noSecret.SetClientID("cid");
    PVSerializableExternCredentialsInfo bare;
    bare.SetClientID("c");
    bare.SetClientSecret("s");
    PVSerializableExternCredentials empty;
    const std::vector<std::string> pairs = msgtest::jsonPairsEach(
        {textOf(full), textOf(noSecret), textOf(bare), textOf(empty), empty.SerializeAsString()});
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0], R"([["externalCredentialsInfo",[["serviceName","youtube"],["clientID","cid"],)"
                        R"(["clientSecret","sec"],["externalCredentials",[["serviceName","youtube"],["UserID",""],)"
                        R"(["access_token","at"],["refresh_token","rt"],["CredentialUsage","share"]]]]]])");
    // Without both the id and the secret the info record is not written.
    EXPECT_EQ(pairs[1], "[]");
    // The nested record is always written, empty when nothing is set.
    EXPECT_EQ(pairs[2], R"([["externalCredentialsInfo",[["clientID","c"],["clientSecret","s"],)"
                        R"(["externalCredentials",[]]]]])");
    EXPECT_EQ(pairs[3], R"([["externalCredentials",[]]])");
    EXPECT_EQ(pairs[4], R"([["externalCredentials",[]]])");
}

TEST(ExternCredentials, CopiesKeepValuesAndSetFlags) {
    const PVSerializableExternCredentialsInfo source = linkedService();
    PVSerializableExternCredentialsInfo copy(source);
    EXPECT_EQ(textOf(copy), textOf(const_cast<PVSerializableExternCredentialsInfo&>(source)));
    EXPECT_EQ(copy.externalCredentials.GetAccessToken(), "at");

    // Unset members stay unset in the copy: the empty user id was set, the
    // missing service name of a partial record is not.
    PVSerializableExternCredentialsInfo partial;
    partial.SetClientID("c");
    partial.SetClientSecret("s");
    partial.externalCredentials.SetUserID("");
    PVSerializableExternCredentialsInfo partialCopy(partial);
    PVSerializableExternCredentialsInfo assigned;
    assigned = partial;
    EXPECT_EQ(textOf(assigned), textOf(partialCopy));
    EXPECT_EQ(msgtest::jsonPairs(textOf(partialCopy)),
              R"([["externalCredentialsInfo",[["clientID","c"],["clientSecret","s"],)"
              R"(["externalCredentials",[["UserID",""]]]]]])");
}

TEST(ExternCredentials, Reading) {
    // An element of a list: the nested object is read with it; keys in other
    // letter cases and wrong types as the value objects read them.
    auto element = parse(R"({"serviceName":"facebook","CLIENTID":"c","clientSecret":7,)"
                         R"("externalCredentials":{"Access_Token":"a","refresh_token":null,"UserID":"u"}})");
    PVSerializableExternCredentialsInfo info;
    info.deserializeArrayItem(element.get());
    EXPECT_EQ(info.GetServiceName(), "facebook");
    EXPECT_EQ(info.GetClientID(), "c");
    EXPECT_FALSE(info.isSet());  // the secret was not a string
    EXPECT_EQ(info.externalCredentials.GetAccessToken(), "a");
    EXPECT_EQ(info.externalCredentials.GetUserID(), "u");
    EXPECT_EQ(msgtest::jsonPairs(textOf(info.externalCredentials)),
              R"([["externalCredentials",[["UserID","u"],["access_token","a"]]]])");

    // As a text of its own, the members are read from the root object itself.
    PVSerializableExternCredentials own;
    EXPECT_TRUE(own.DeserializeString(R"({"serviceName":"youtube","access_token":"x","CredentialUsage":"u"})"));
    EXPECT_EQ(own.GetServiceName(), "youtube");
    EXPECT_EQ(own.GetAccessToken(), "x");
    EXPECT_EQ(own.GetCredentialUsage(), "u");
    PVSerializableExternCredentials nested;
    EXPECT_TRUE(nested.DeserializeString(R"({"externalCredentials":{"access_token":"x"}})"));
    EXPECT_EQ(nested.GetAccessToken(), "");
    EXPECT_FALSE(nested.DeserializeString("[1]"));
}

}  // namespace
