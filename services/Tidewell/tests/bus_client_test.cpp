// The push service's bus client on a real local broker, with the cloud push
// broker (mosquitto over TLS with client certificates, its log counting the
// link's connections and subscriptions) and the scripted HTTPS server in the
// cloud's place. Statuses are published by a plain libmosquitto client in
// the identity and system services' place; what the client publishes is
// read by another one and by Python's json. Runs under ThreadSanitizer too:
// notifications arrive on the link's and the fetch threads while statuses
// arrive on the event thread.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "PushServiceTestSupport.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/testing/HttpsServer.h"
#include "kavro/tidewell/PushNotificationMsgBusClient.h"
#include "kavro/tidewell/PushNotificationMsgs.h"

namespace {

using kavro::testing::eventually;
using pushsvctest::Status;

const char* const kReadyTopic = "kavro/pushnotification/command/ready";
const char* const kNotificationsPath = "/notification_center/notifications";
const char* const kEmptyPage =
    "{\"_pages\":{\"current_page\":1,\"per_page\":50,\"total_items\":0,\"total_pages\":0},"
    "\"_embedded\":{\"notifications\":[]}}";

// Python's reading of each message text without its header members: the
// remaining [key, value] pairs in their order.
std::vector<std::string> bodies(const std::vector<std::string>& texts) {
    kavro::testing::TempDir dir;
    std::vector<std::string> argv = {
        "python3", "-c",
        "import json, sys\n"
        "for name in sys.argv[1:]:\n"
        "    raw = open(name, 'rb').read()\n"
        "    assert raw.endswith(b'\\0')\n"
        "    pairs = json.loads(raw[:-1], object_pairs_hook=list)\n"
        "    head = ('msgGUID', 'id', 'sender', 'replyTopic', 'version')\n"
        "    guid = [v for k, v in pairs if k == 'msgGUID'][0]\n"
        "    body = [[k, v] for k, v in pairs if k not in head or (k == 'id' and 'Media' in guid)]\n"
        "    print(guid + ' ' + json.dumps(body, separators=(',', ':')))\n"};
    for (size_t i = 0; i < texts.size(); ++i) {
        argv.push_back(dir.file("m" + std::to_string(i)));
        kavro::testing::writeFile(argv.back(), texts[i]);
    }
    const auto r = kavro::testing::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

class BusClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(local.running());
        ASSERT_TRUE(cloud.running());
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(witness.ok() && witness.subscribe("kavro/#"));
        server.script(kNotificationsPath, {kavro::testing::HttpsServer::Answer(kEmptyPage)});
        env.set("KAVRO_PUSH_PORT", std::to_string(cloud.port()));
        env.set("KAVRO_CLOUD_CA_FILE", server.tlsFiles().caFile);
        client = std::make_unique<PushNotificationMsgBusClient>(&bus);
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_EQ(witness.waitFor(kReadyTopic, 1).size(), 1u);
    }
    void TearDown() override {
        client.reset();
        bus.disconnect();
    }

    // A status or notice as its service publishes it: the text and its NUL.
    bool send(const std::string& topic, const std::string& text) {
        return witness.publish(topic, text + std::string(1, '\0'));
    }
    bool signIn(Status s = {}) {
        s.serverUrl = server.url("");
        return send(pushsvctest::kAuthenticationTopic, pushsvctest::statusText(cloud, s));
    }
    bool internet(bool connected) {
        PVMessageBus::PVMsgInternetConnected m;
        m.InternetConnected.setVal(connected);
        return send(pushsvctest::kInternetTopic, m.SerializeAsString());
    }
    bool wake(bool didWake) {
        PVMessageBus::PVMsgSleepStateChanged m;
        m.SetDidWake(didWake);
        return send(pushsvctest::kSleepTopic, m.SerializeAsString());
    }
    // Waits until the client has handled everything sent before: a handled
    // note stores its date, in the order the notes arrived.
    bool barrier() {
        static int n = 0;
        const std::string date = "barrier-" + std::to_string(++n);
        PVMessageBus::PushNotificationMsgs::PVMsgNotificationHandled m;
        m.SetTopicHandled("kavro/pushnotification/command/media_sync");
        m.SetDate(date);
        if (!send("kavro/pushnotification/command/handled", m.SerializeAsString()))
            return false;
        return eventually([&] {
            return PVUserSettingsObj::DefaultSettings()->ValueForKeyString(
                       PVPushNotificationServiceLib::HandledTimeKey("media_sync")) == date;
        });
    }
    size_t subscriptions(const std::string& user = "u-42") const {
        return cloud.subscriptions(user, "user/" + user + "/#");
    }
    bool subscribedTimes(size_t n, const std::string& user = "u-42") const {
        return eventually([&] { return subscriptions(user) >= n; }, 15000) && subscriptions(user) == n;
    }
    // The first message on the topic of one that arrives after n earlier ones.
    std::string arrived(const std::string& topic, size_t n = 1) {
        const auto r = witness.waitFor(topic, n, 15000);
        return r.size() >= n ? r[n - 1].payload : std::string();
    }

    identitytest::KeyTablesFile keys;
    kavro::testing::MosquittoBroker local;
    pushsvctest::CloudBroker cloud;
    kavro::testing::HttpsServer server;
    kavro::testing::ScopedEnv env;
    PVMsgBus bus{"pushnotification", "127.0.0.1", local.port()};
    bustest::MqttObserver witness{local.port()};
    std::unique_ptr<PushNotificationMsgBusClient> client;
};

// The retained ready text and the six subscriptions in their order.
TEST_F(BusClient, AnnouncesItselfAndSubscribes) {
    const auto ready = witness.matching(kReadyTopic);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].payload, std::string("true", 5));
    // A client that comes later still sees it.
    bustest::MqttObserver late(local.port());
    ASSERT_TRUE(late.subscribe(kReadyTopic));
    const auto seen = late.waitFor(kReadyTopic, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].retain);
    std::vector<std::string> topics;
    for (const auto& s : client->getSubscriptions())
        topics.push_back(s.mTopic + " " + std::to_string(s.mQos));
    EXPECT_EQ(topics,
              (std::vector<std::string>{"kavro/identity/status/authentication 2", "kavro/tka/command/appquit 2",
                                        "kavro/media/command/ready 2", "kavro/pushnotification/command/handled 2",
                                        "kavro/system/status/sleep 2", "kavro/system/status/internet 2"}));
    EXPECT_EQ(client->userAgent(), "Kavro Desktop App/2.0.0 (PushNotificationService; Mac)");
}

// Each class and event of the table, read back by Python in publishing
// order; rows that publish nothing are missing from what arrived.
TEST_F(BusClient, NotificationTable) {
    struct Row {
        const char* topic;
        const char* json;
        bool read;
        const char* expected;  // "<msgGUID> <pairs>", or "" for nothing
    };
    const std::string ns = "NotificationService::";
    const std::vector<Row> rows = {
        {"user/u/MEDIA_SYNC/media_management_create",
         R"({"data":{"id":"m1","kumi":"k1","resource":"media","operation":"create","date":"2016-05-02"}})", false,
         R"(PVMsgMediaNotification [["read",false],["priority",4],["id","m1"],["kumi","k1"],["resource","media"],["operation","create"],["date","2016-05-02"]])"},
        // No "data": the top level; a "sub_resource"; the JSON's priority.
        {"user/u/MEDIA_SYNC/media_management_update",
         R"({"priority":1,"id":"m2","kumi":"k2","resource":"media","sub_resource":"thumb","operation":"update","date":"d"})",
         true,
         R"(PVMsgMediaNotification [["read",true],["priority",1],["id","m2"],["kumi","k2"],["resource","media"],["sub_resource","thumb"],["operation","update"],["date","d"]])"},
        // Members that are not strings, and a priority that is not a number.
        {"user/u/MEDIA_SYNC/media_management_delete", R"({"priority":"1","data":{"id":7,"kumi":null,"date":["x"]}})",
         false,
         R"(PVMsgMediaNotification [["read",false],["priority",4],["id",""],["kumi",""],["resource",""],["operation",""],["date",""]])"},
        {"user/u/MEDIA_SYNC/media_management_move", "{}", false, ""},
        {"user/u/BILLING/create_subscription", "{}", false,
         R"(PVMsgBillingNotificationCreate [["read",false],["priority",4]])"},
        {"user/u/BILLING/pastdue_day_one", "{}", false,
         R"(PVMsgBillingNotificationCCExpire [["read",false],["priority",4],["cancelled",false]])"},
        {"user/u/BILLING/pastdue_cancellation", R"({"priority":2})", false,
         R"(PVMsgBillingNotificationCCExpire [["read",false],["priority",2],["cancelled",true]])"},
        {"user/u/BILLING/user_cancellation", R"({"data":{"service_end_date":"2017-01-01"}})", false,
         R"(PVMsgBillingNotificationUserCancel [["read",false],["priority",4],["service_end_date","2017-01-01"]])"},
        {"user/u/BILLING/user_cancellation", R"({"data":{}})", false, ""},
        {"user/u/BILLING/end_subscription", "{}", false,
         R"(PVMsgBillingNotificationEndSubscription [["read",false],["priority",4]])"},
        {"user/u/BILLING/suspension", "{}", false,
         R"(PVMsgBillingNotificationSuspended [["read",false],["priority",4]])"},
        {"user/u/BILLING/expiration", R"({"timestamp":"2016-05-01T10:00:00Z","data":{"expiration_date":"2016-06-01"}})",
         false,
         R"(PVMsgBillingNotificationExpire [["read",false],["priority",4],["date","2016-05-01T10:00:00Z"],["expire_date","2016-06-01"]])"},
        {"user/u/BILLING/expiration", "{}", false, R"(PVMsgBillingNotificationExpire [["read",false],["priority",4]])"},
        {"user/u/BILLING/resubscribe", "{}", false,
         R"(PVMsgBillingNotificationResubscribe [["read",false],["priority",4]])"},
        {"user/u/BILLING/unknown_event", "{}", false, ""},
        {"user/u/OTHER/resubscribe", "{}", false, ""},
        {"resubscribe", "{}", false, ""},
        // Texts that are no JSON object publish nothing.
        {"user/u/MEDIA_SYNC/media_management_create", "[{\"id\":\"m9\"}]", false, ""},
        {"user/u/BILLING/create_subscription", "5", false, ""},
        {"user/u/BILLING/resubscribe", "not json", false, ""},
        {"user/u/BILLING/resubscribe", "", false, ""},
        {"user/u/BILLING/undo_cancel", "{}", false,
         R"(PVMsgBillingNotificationUndoCancel [["read",false],["priority",4]])"},
    };
    witness.clear();
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        client->PushNotification(row.topic, row.json, row.read, PushNotificationMsgBusClient::kDefaultPriority);
        if (*row.expected)
            expected.push_back(ns + row.expected);
    }
    // The last row arrives after every earlier one.
    ASSERT_FALSE(arrived("kavro/identity/command/kavroplusUndoCancel").empty());
    std::vector<std::string> texts;
    for (const auto& r : witness.matching("kavro/+/command/#"))
        texts.push_back(r.payload);
    EXPECT_EQ(bodies(texts), expected);
}

// Signed in with the link material and the media service ready: the link
// connects as the user, and a notification sent with mosquitto_pub arrives
// as its message; a second status of the same user keeps the link; signing
// out drops it.
TEST_F(BusClient, RelaysTheCloudsNotifications) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(send(pushsvctest::kMediaReadyTopic, "true"));
    ASSERT_TRUE(subscribedTimes(1));
    ASSERT_TRUE(cloud.publish("user/u-42/BILLING/resubscribe", R"({"priority":1})"));
    const auto body = bodies({arrived("kavro/identity/command/kavroplusResubscribe")});
    EXPECT_EQ(body, std::vector<std::string>{
                        R"(NotificationService::PVMsgBillingNotificationResubscribe [["read",false],["priority",1]])"});
    // The fetch reached the scripted server through the added authority.
    EXPECT_TRUE(eventually([&] { return !server.requests().empty(); }, 15000));

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(barrier());
    EXPECT_EQ(cloud.connections("u-42"), 1u);
    EXPECT_EQ(subscriptions(), 1u);

    // Signed out: the link goes (the status is handled once the broker logs
    // it), and a notice sent meanwhile reaches no one. Signed in again, a
    // later notice arrives while the earlier one never does.
    ASSERT_TRUE(signIn(Status{""}));
    ASSERT_TRUE(eventually(
        [&] {
            return kavro::testing::readFile(cloud.logFile()).find("Client u-42 disconnected") != std::string::npos;
        },
        15000))
        << kavro::testing::readFile(cloud.logFile());
    ASSERT_TRUE(cloud.publish("user/u-42/BILLING/undo_cancel", "{}"));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(subscribedTimes(2));
    ASSERT_TRUE(cloud.publish("user/u-42/BILLING/end_subscription", "{}"));
    EXPECT_FALSE(arrived("kavro/identity/command/kavroplusEndSubscription").empty());
    EXPECT_TRUE(witness.matching("kavro/identity/command/kavroplusUndoCancel").empty());
}

// Another user signs in while the first one's link stands: the link is
// rebuilt for the new user, and the first user's notifications no longer
// reach the session.
TEST_F(BusClient, AnotherUserGetsANewLink) {
    ASSERT_TRUE(send(pushsvctest::kMediaReadyTopic, "true"));
    ASSERT_TRUE(signIn(Status{"u-1"}));
    ASSERT_TRUE(subscribedTimes(1, "u-1"));
    ASSERT_TRUE(signIn(Status{"u-2"}));
    ASSERT_TRUE(subscribedTimes(1, "u-2"));
    EXPECT_EQ(cloud.connections("u-2"), 1u);
    ASSERT_TRUE(cloud.publish("user/u-1/BILLING/resubscribe", "{}"));
    ASSERT_TRUE(cloud.publish("user/u-2/BILLING/undo_cancel", "{}"));
    EXPECT_FALSE(arrived("kavro/identity/command/kavroplusUndoCancel").empty());
    EXPECT_TRUE(witness.matching("kavro/identity/command/kavroplusResubscribe").empty());
    // Back to the first user: a link of its own again.
    ASSERT_TRUE(signIn(Status{"u-1"}));
    EXPECT_TRUE(subscribedTimes(2, "u-1"));
}

// Listening is restarted by the media service's ready notice, after a wake
// while the internet stays connected (once), and when the internet comes
// back; the host's end stops it. Counted on the broker's subscriptions.
TEST_F(BusClient, SleepWakeAndInternetRestartListening) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(barrier());
    EXPECT_EQ(subscriptions(), 0u);  // not before the media service is ready
    ASSERT_TRUE(send(pushsvctest::kMediaReadyTopic, "true"));
    ASSERT_TRUE(subscribedTimes(1));
    ASSERT_TRUE(internet(true));  // was down: restarts, the link already listens
    ASSERT_TRUE(send(pushsvctest::kAppQuitTopic, "quit"));
    ASSERT_TRUE(barrier());

    // Woke with the internet up: once.
    ASSERT_TRUE(wake(true));
    ASSERT_TRUE(subscribedTimes(2));
    ASSERT_TRUE(send(pushsvctest::kAppQuitTopic, "quit"));
    ASSERT_TRUE(internet(true));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(subscriptions(), 2u);

    // Down and up again.
    ASSERT_TRUE(internet(false));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(subscriptions(), 2u);
    ASSERT_TRUE(internet(true));
    ASSERT_TRUE(subscribedTimes(3));

    // Woke while the internet was down: restarted when it is back.
    ASSERT_TRUE(send(pushsvctest::kAppQuitTopic, "quit"));
    ASSERT_TRUE(internet(false));
    ASSERT_TRUE(wake(true));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(subscriptions(), 3u);
    ASSERT_TRUE(internet(true));
    ASSERT_TRUE(subscribedTimes(4));

    // Going to sleep restarts nothing; messages of another class neither.
    ASSERT_TRUE(send(pushsvctest::kAppQuitTopic, "quit"));
    ASSERT_TRUE(wake(false));
    ASSERT_TRUE(send(pushsvctest::kSleepTopic, "{\"msgGUID\":\"Other\",\"DidWake\":true}"));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(subscriptions(), 4u);
}

// Without the added authority the cloud client does not trust the scripted
// server: the fetch never reaches it, though listening started.
TEST_F(BusClient, CloudCaFileIsOnlyAddedWhenSet) {
    env.unset("KAVRO_CLOUD_CA_FILE");
    ASSERT_TRUE(send(pushsvctest::kMediaReadyTopic, "true"));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(subscribedTimes(1));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(server.requests().empty());
}

TEST(PushSeams, CloudPushPort) {
    kavro::testing::ScopedEnv env;
    env.unset("KAVRO_PUSH_PORT");
    EXPECT_EQ(PushNotificationMsgBusClient::CloudPushPort(), 8883);
    for (const auto& c : std::vector<std::pair<std::string, int>>{
             {"1884", 1884}, {"", 8883}, {"abc", 8883}, {"12x", 8883}, {"0", 8883}, {"70000", 8883}}) {
        SCOPED_TRACE(c.first);
        env.set("KAVRO_PUSH_PORT", c.first);
        EXPECT_EQ(PushNotificationMsgBusClient::CloudPushPort(), c.second);
    }
    EXPECT_FALSE(PushNotificationMsgBusClient::AddCloudCaFile(nullptr));
}

}  // namespace
