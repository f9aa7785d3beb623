// What the bus writes to the process-wide logger. Own program: it
// configures the logger for the whole process.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/kcore_debug.h"

using kavro::testing::MosquittoBroker;
using namespace bustest;

namespace {

std::mutex gLinesMutex;
std::vector<std::string> gLines;

void collect(const char* line) {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines.push_back(line);
}

std::vector<std::string> linesWith(const std::string& needle) {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    std::vector<std::string> out;
    for (const auto& l : gLines) {
        if (l.find(needle) != std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

TEST(BusLogTest, FailedPublishNamesTopicAndSizeNeverThePayload) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    // Errors only, to the callbacks.
    kcore::Logger::configDebugLog(1, 0, 3, 8, "");
    ASSERT_NE(kcore::Logger::getLogger(), nullptr);
    kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &collect);

    PVMsgBus bus("logger", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);
    RecordingClient c(&bus, "logger");
    c.init(nullptr, "");
    // A wildcard is not a valid topic to publish on: the library refuses it.
    PVMsgBusMessage secret(std::string("{\"password\":\"hunter2\"}"), 2, 0);
    EXPECT_EQ(c.publish("kavro/+/command/login", secret, nullptr), 1);

    auto lines = linesWith("mosquitto_publish error");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  [ERROR]: publish: mosquitto_publish error ret: 3 messageId -101 "
                            "topic kavro/+/command/login size 23 qos 2 retain 0"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(linesWith("hunter2").empty());
    c.disconnect();
    bus.disconnect();
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");
}

// A message whose class carries secrets is logged with their values masked,
// even at the noisiest level, nested ones too; its other members and other
// messages' texts are logged as they are.
TEST(BusLogTest, SecretMembersAreMaskedInTheLog) {
    class Credentials : public PVMessageBus::PVMsgBase {
    public:
        Credentials() : mToken("accessToken"), mUser("user") {
            SetSecretKeys({"accesstoken"});
            mToken.setVal("tok-3f9a");
            mUser.setVal("someone");
        }
        std::string GetMsgGuid() override { return "Test::Credentials"; }
        std::string Topic() override { return "kavro/share/command/setCredentials"; }
        void SerializeUniqueFields(void* object) override {
            PVMessageBus::serializeMembers(static_cast<cJSON*>(object), {&mToken, &mUser});
            // The same key inside an object of a list.
            cJSON* list = cJSON_CreateArray();
            cJSON* element = cJSON_CreateObject();
            cJSON_AddStringToObject(element, "AccessToken", "tok-inner");
            cJSON_AddItemToArray(list, element);
            cJSON_AddItemToObject(static_cast<cJSON*>(object), "list", list);
        }

    private:
        PVMessageBus::StringValueObj mToken;
        PVMessageBus::StringValueObj mUser;
    };
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    kcore::Logger::configDebugLog(31, 0, 3, 8, "");
    ASSERT_NE(kcore::Logger::getLogger(), nullptr);
    kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &collect);

    PVMsgBus bus("sharer", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);
    RecordingClient c(&bus, "sharer");
    c.init(nullptr, "");
    Credentials credentials;
    ASSERT_EQ(c.publish(&credentials, 0, 2, nullptr), 0);
    PingMsg ping;
    ASSERT_EQ(c.publish(&ping, 0, 2, nullptr), 0);

    EXPECT_TRUE(linesWith("tok-").empty());
    const auto logged = linesWith("Test::Credentials");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("\"accessToken\":\t\"***\",\n\t\"user\":\t\"someone\""), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("\"AccessToken\":\t\"***\""), std::string::npos) << logged[0];
    EXPECT_FALSE(linesWith("Test::PVMsgPing").empty());
    c.disconnect();
    bus.disconnect();
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");
}

}  // namespace
