// Each stand-in service with several clients sending at once on a real
// broker: every request is answered or kept exactly once, and the service
// ends cleanly on its quit topic with its presence record false (under
// ThreadSanitizer a race report would make it end with another code).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

namespace kt = kavro::testing;
using kavro::services::testing::ServiceProcess;

// Puts the alert, analytics, update, identity and system services under parallel load, one test
// and one service process each. A typical test probes until the service answers, lets four threads
// publish twenty requests each, counts the 80 answers, and checks what was stored where the
// service keeps something. The system test instead has listeners connect and leave while the
// service publishes. Each test ends through the same quit check of exit code and retained
// presence.
constexpr int kClients = 4;
// Must stay below 1000: the tests number requests 1000 * client + i, so a larger value would let
// two clients produce the same number.
constexpr int kEach = 20;

class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        // Done on the main thread before any other exists, because the accounts test calls
        // EncryptString from all its sending threads at once.
        ASSERT_FALSE(EncryptString("warm-up").empty());  // the shared key tables
    }

    // Runs kClients threads, each with its own MQTT client, each publishing
    // kEach texts made by text(client, i) on topic.
    void sendFromAll(const std::string& topic, const std::function<std::string(int, int)>& text) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            // c is captured by value since the loop goes on changing it; the rest may be
            // references because the threads are joined before this function returns.
            threads.emplace_back([&, c] {
                bustest::MqttObserver client(broker.port());
                for (int i = 0; i < kEach; ++i)
                    EXPECT_TRUE(client.publish(topic, bustest::text(text(c, i).c_str())));
            });
        }
        for (auto& t : threads)
            t.join();
    }

    // Publishes until the service answers on answerTopic (it is then subscribed).
    void waitForService(const std::string& topic, const std::string& text, const std::string& answerTopic) {
        // Subscribing comes before the first publish, otherwise a quick answer could be missed.
        ASSERT_TRUE(obs.subscribe(answerTopic));
        // A request published before the service has subscribed is lost, so it is sent again after
        // each 200 ms without an answer, for up to 10 seconds. The service may therefore handle
        // the probe more than once, and a probe that stores something must be allowed for in the
        // test's counts.
        ASSERT_TRUE(bustest::waitUntil(
            [&] {
                obs.publish(topic, bustest::text(text.c_str()));
                return !obs.waitFor(answerTopic, 1, 200).empty();
            },
            10000));
        // Drops the probe's answers so that the test's own count starts from zero.
        obs.clear();
    }

    // Ends the service on its quit topic; it leaves its presence false.
    void quit(ServiceProcess& svc, const std::string& name) {
        ASSERT_TRUE(obs.publish("kavro/" + name + "/command/quit", bustest::text("quit")));
        EXPECT_EQ(svc.waitForExit(30000), 0) << name;
        // This client connects after the service has exited, so it can only receive the presence
        // record if the broker retained it.
        bustest::MqttObserver fresh(broker.port());
        ASSERT_TRUE(fresh.subscribe("kavro/" + name + "/status/presence"));
        const auto presence = fresh.waitFor("kavro/" + name + "/status/presence", 1);
        ASSERT_EQ(presence.size(), 1u);
        // The text is compared as a whole, so member order and spacing count too; c_str() ends it
        // at the first zero byte.
        EXPECT_EQ(std::string(presence[0].payload.c_str()),
                  R"({"component":")" + name + R"(","present":false,"error":false,"busy":false})");
    }

    kt::TempHome home;
    kt::MosquittoBroker broker;
    // The initializer reads broker.port(), so broker must stay declared above obs.
    bustest::MqttObserver obs{broker.port()};
};

TEST_F(Clients, AlertsFromSeveralClientsAreAllKept) {
    ServiceProcess svc(ALERT_SERVICE, broker.port());
    // A list request serves as the probe because it adds no alert, however often it is repeated.
    const std::string list = R"({"msgGUID":"AlertService::PVMsgAlertListRequest"})";
    waitForService("kavro/alert/command/alertrequest", list, "kavro/alert/command/alertresponse");
    // Every id is distinct: client 2 with i = 5 sends 2006, and the last one is 3020.
    sendFromAll("kavro/alert/command/alertrequest", [](int c, int i) {
        return R"({"msgGUID":"AlertService::PVMsgAlertNewRequest","alert":{"id":")" + std::to_string(1000 * c + i + 1) +
               R"(","alert_id":"I1","alert_style":2,"generated":5,"response_required":false,"resolved":true}})";
    });
    // Every new alert is displayed once; then the list holds them all.
    EXPECT_EQ(obs.waitFor("kavro/alert/command/alertresponse", kClients * kEach, 20000).size(),
              static_cast<size_t>(kClients * kEach));
    // Without this the wait below would be met by one of the 80 display messages instead of the
    // list.
    obs.clear();
    obs.publish("kavro/alert/command/alertrequest", bustest::text(list.c_str()));
    const auto answer = obs.waitFor("kavro/alert/command/alertresponse", 1);
    ASSERT_EQ(answer.size(), 1u);
    // Ids are gathered in a set, so an alert listed twice cannot make up for a lost one.
    auto r =
        kt::run({"python3", "-c", "import json,sys\nprint(len({a['id'] for a in json.loads(sys.argv[1])['alerts']}))",
                 answer[0].payload.c_str()});
    EXPECT_EQ(r.out, std::to_string(kClients * kEach) + "\n");
    quit(svc, "alert");
}

TEST_F(Clients, AnalyticsEventsFromSeveralClientsAreAllWritten) {
    ServiceProcess svc(ANALYTICS_SERVICE, broker.port());
    waitForService("kavro/analytics/command/event",
                   R"({"msgGUID":"TKA::PVMsgAnalyticsEvent","replyTopic":"kavro/t/response/t_0","payload":"{}"})",
                   "kavro/t/response/#");
    // The payload is JSON inside a JSON string, hence the escaped quotes: client 1 with i = 2
    // sends {"n":1002}. Each client names its own reply topic, t_0 to t_3, all matched by the
    // subscription above.
    sendFromAll("kavro/analytics/command/event", [](int c, int i) {
        return R"({"msgGUID":"TKA::PVMsgAnalyticsEvent","replyTopic":"kavro/t/response/t_)" + std::to_string(c) +
               R"(","payload":"{\"n\":)" + std::to_string(1000 * c + i) + R"(}"})";
    });
    EXPECT_EQ(obs.waitFor("kavro/t/response/#", kClients * kEach, 20000).size(), static_cast<size_t>(kClients * kEach));
    // The probe's payload {} has no "n", so the filter leaves its lines out however many were
    // written.
    auto r = kt::run({"python3", "-c",
                      "import json,sys\nprint(len({l['payload']['n'] for l in map(json.loads, open(sys.argv[1])) "
                      "if 'n' in l['payload']}))",
                      home.home() + "/.local/share/com.Kavro.kavroapp/services/analytics/events.jsonl"});
    EXPECT_EQ(r.out, std::to_string(kClients * kEach) + "\n");
    quit(svc, "analytics");
}

TEST_F(Clients, UpdateChecksFromSeveralClientsAreAllAnswered) {
    ServiceProcess svc(UPDATE_SERVICE, broker.port(), {"--server-version", "9.9"});
    const std::string check = R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowRequest","currentversion":"1.0"})";
    waitForService("kavro/update/command/checkrequest", check, "kavro/update/command/checkresponse");
    // All requests are identical, so only the number of answers can show a lost or doubled one.
    sendFromAll("kavro/update/command/checkrequest", [&](int, int) { return check; });
    EXPECT_EQ(obs.waitFor("kavro/update/command/checkresponse", kClients * kEach, 20000).size(),
              static_cast<size_t>(kClients * kEach));
    quit(svc, "update");
}

TEST_F(Clients, AccountsCreatedBySeveralClientsAreAllKept) {
    // PBKDF2's cost grows with its iteration count, and over 80 passwords are sent here; a low
    // count keeps the test short.
    ServiceProcess svc(IDENTITY_SERVICE, broker.port(), {"--pbkdf2-iterations", "1000"});
    const auto create = [](const std::string& email) {
        return R"({"msgGUID":"Authentication::PVMsgCreateUser","username":")" + EncryptString(email) +
               R"(","password":")" + EncryptString("Long-enough-pw") + R"("})";
    };
    // Enciphered texts carry CR LF line breaks: JSON-escape them.
    const auto escaped = [](std::string text) {
        // The loop ends because the replacement holds backslashes and letters, never a real CR LF.
        // Escaping the finished message is enough, as its fixed JSON text has no line breaks.
        for (size_t p; (p = text.find("\r\n")) != std::string::npos;)
            text.replace(p, 2, "\\r\\n");
        return text;
    };
    waitForService("kavro/identity/command/createUser", escaped(create("first@example.com")),
                   "kavro/identity/status/createUser");
    sendFromAll("kavro/identity/command/createUser", [&](int c, int i) {
        return escaped(create("u" + std::to_string(c) + "-" + std::to_string(i) + "@example.com"));
    });
    // The wait for the service may have sent its first account more than
    // once (each repeat answered "exists"): only the clients' answers count.
    std::vector<std::string> answers;
    kt::eventually(
        [&] {
            // matching() is read anew on each poll, so the list is rebuilt; appending would count
            // earlier answers again.
            answers.clear();
            for (const auto& a : obs.matching("kavro/identity/status/createUser")) {
                if (a.payload.find("first@example.com") == std::string::npos)
                    answers.push_back(a.payload);
            }
            return answers.size() >= static_cast<size_t>(kClients * kEach);
        },
        30000);
    // The poll stops at 80 or more; this check also rejects a surplus.
    ASSERT_EQ(answers.size(), static_cast<size_t>(kClients * kEach));
    for (const auto& a : answers)
        EXPECT_NE(a.find("\"Code\":\t0"), std::string::npos) << a;
    auto r = kt::run({"python3", "-c", "import json,sys\nprint(len(json.load(open(sys.argv[1]))['accounts']))",
                      home.home() + "/.local/share/com.Kavro.kavroapp/services/identity/state.json"});
    EXPECT_EQ(r.out, std::to_string(kClients * kEach + 1) + "\n");
    quit(svc, "identity");
}

TEST_F(Clients, SystemChecksWhileListenersComeAndGo) {
    // The short interval keeps the service checking while the 20 listeners, five in turn on each
    // thread, connect and drop.
    ServiceProcess svc(SYSTEM_SERVICE, broker.port(), {"--interval-ms", "5"});
    ASSERT_TRUE(obs.subscribe("kavro/system/status/internet"));
    ASSERT_EQ(obs.waitFor("kavro/system/status/internet", 1).size(), 1u);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                // Built inside the loop so that each round is a new connection that must be sent
                // the retained messages again.
                bustest::MqttObserver listener(broker.port());
                EXPECT_TRUE(listener.subscribe("kavro/system/status/+"));
                // The three statuses and the presence record, all retained.
                EXPECT_EQ(listener.waitFor("kavro/system/status/+", 4).size(), 4u);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    quit(svc, "system");
}

}  // namespace
