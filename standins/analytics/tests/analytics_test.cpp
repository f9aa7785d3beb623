// The analytics stand-in on a real broker, fed by the plug-ins' own analytics
// client: every event payload and camera event in its JSON-lines file (read
// by Python's json and base64), its status uuid, its answers to waited
// requests, and the launcher's quit.
#include <gtest/gtest.h>

#include <string>

#include "BusTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;
using kavro::services::testing::ServiceProcess;

// Runs the analytics service as a separate process against a live MQTT broker and drives it
// through the client the plug-ins use. An observer subscribes before the service starts, so its
// status and replies can be counted. The client then reports two text events, one binary camera
// event and one sequence event, and asks for a quit. The replies are checked first, then the
// events file, the status uuid and finally the exit code.
struct NoCallback : Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {};

std::string python(const std::string& program, const std::string& arg) {
    // A failed assert in the script gives a non-zero exit code, so its traceback comes back as
    // "error: ..." and shows up in the caller's comparison.
    auto r = kavro::testing::run({"python3", "-c", program, arg});
    return r.exitCode == 0 ? r.out : "error: " + r.err;
}

TEST(AnalyticsService, EventsLandInTheFileAndWaitedRequestsAreAnswered) {
    kavro::testing::TempHome home;
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/analytics/status/status"));
    ASSERT_TRUE(obs.subscribe("kavro/+/response/#"));

    ServiceProcess svc(ANALYTICS_SERVICE, broker.port());
    ASSERT_TRUE(svc.started());
    ASSERT_EQ(obs.waitFor("kavro/analytics/status/status", 1).size(), 1u);

    PVMsgBus bus("tkacomponent", "127.0.0.1", broker.port());
    NoCallback callback;
    // The client is given pointers to bus and callback, so both are declared before it and outlive
    // it.
    AnalyticsMsgBusProxy client(&bus, "playeranalytics", &callback);
    ASSERT_EQ(bus.connect(), 0);
    // The retained status reaches a client that connects later.
    ASSERT_TRUE(bustest::waitUntil([&] { return !client.getStatusUuid().empty(); }));

    client.reportAnalytic(R"({"event":{"event_category":"a","n":1}})");
    // Text that is not JSON must still be kept: the script expects it back as one JSON string,
    // quotes intact.
    client.reportAnalytic("not json, \"quoted\"");
    // Zero and bytes above 127 would not survive handling as C text, so they test the base64 path;
    // 'x' reads back as 120.
    const uint8_t bytes[] = {0, 1, 2, 250, 255, 'x'};
    client.reportCameraAnalytics("C3221325", bytes, sizeof bytes);
    client.reportAnalyticSequenceEvent("player", "play_start", "seq-1", nullptr, true);
    client.quitAnalytics();
    // Both waited requests were answered on their reply topics with code 0.
    const auto replies = obs.waitFor("kavro/+/response/#", 2);
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& r : replies) {
        EXPECT_NE(r.payload.find("\"TKA::PVMsgAnalyticsResponse\""), std::string::npos) << r.payload;
        // The tab after the colon is how cJSON's formatted print writes a member; compact output
        // would not match.
        EXPECT_NE(r.payload.find("\"Code\":\t0"), std::string::npos) << r.payload;
    }
    EXPECT_TRUE(svc.running()) << "an analytics quit request leaves the service running";

    const std::string file = home.home() + "/.local/share/com.Kavro.kavroapp/services/analytics/events.jsonl";
    const std::string read = python(R"(
import base64, json, re, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
for l in lines:
    assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z', l['received']), l
    assert l['sender'] == 'playeranalytics', l
print(lines[0]['kind'], json.dumps(lines[0]['payload'], sort_keys=True))
print(lines[1]['kind'], json.dumps(lines[1]['payload']))
print(lines[2]['kind'], lines[2]['camera_serial_number'], list(base64.b64decode(lines[2]['payload_base64'])))
e = lines[3]['payload']['event']
print(lines[3]['kind'], e['event_category'], e['event_type'], e['session_id'], len(lines))
)",
                                    file);
    // The closing 4 is the number of lines in the file: two events, one camera event and one
    // sequence event. The quit request adds none.
    EXPECT_EQ(read,
              "event {\"event\": {\"event_category\": \"a\", \"n\": 1}}\n"
              "event \"not json, \\\"quoted\\\"\"\n"
              "camera C3221325 [0, 1, 2, 250, 255, 120]\n"
              "event player play_start seq-1 4\n");
    // Index 0 exists because the ASSERT before the client connected already saw one status
    // message.
    const std::string uuid = obs.waitFor("kavro/analytics/status/status", 1)[0].payload;
    EXPECT_EQ(python("import json,sys,uuid\nprint(uuid.UUID(json.loads(sys.argv[1])['uuid_text']).version)",
                     uuid.c_str()),
              "4\n");

    // The launcher's quit ends it.
    ASSERT_EQ(bus.publishQuitTopic("analytics"), 0);
    EXPECT_EQ(svc.waitForExit(), 0);
    client.disconnect();
}

}  // namespace
