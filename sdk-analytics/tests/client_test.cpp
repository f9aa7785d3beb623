// The analytics client through a real broker: events, sequence events, the
// payload form and camera bytes as mosquitto_sub captured them and Python
// read them; the service's status from a plain libmosquitto client; waited
// requests answered by that client, and one left unanswered (long).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/kcore_debug.h"

namespace {

using namespace Kavro::Analytics::Desktop;

// The lines the process log hands its callbacks.
std::mutex gLogMutex;
// Guarded by gLogMutex. Nothing here empties it, so a count taken through logLinesWith covers each
// line collected since the callback was registered.
std::vector<std::string> gLogLines;

// Copies the text into a string, so the line stays readable after the logger's own buffer has been
// reused.
void collectLogLine(const char* line) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogLines.push_back(line);
}

// Returns copies made under the lock, so a caller can walk the result while the log goes on adding
// lines. The needle is a plain substring, not a pattern.
std::vector<std::string> logLinesWith(const std::string& needle) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::vector<std::string> out;
    for (const std::string& line : gLogLines) {
        if (line.find(needle) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}
using analyticstest::ServiceStandIn;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Records the stored uuid at each status call, on the event thread.
class StatusRecorder : public AnalyticsServiceCallbackInterface {
public:
    // Asks the client from inside the callback, which shows that the new uuid is already stored by
    // the time the callback runs. A "?" in the list means the callback came while no client was
    // set.
    void onStatusMessage() override {
        std::lock_guard<std::mutex> lock(mutex_);
        uuids_.push_back(client ? client->getStatusUuid() : "?");
    }
    // Hands out a copy, since the test thread polls this while the event thread may be appending.
    std::vector<std::string> uuids() {
        std::lock_guard<std::mutex> lock(mutex_);
        return uuids_;
    }
    // Set after construction, because the proxy's constructor needs the recorder first. It has no
    // lock of its own, so set it before the bus connects; tests that look at no statuses leave it
    // null.
    AnalyticsMsgBusProxy* client = nullptr;

private:
    std::mutex mutex_;
    std::vector<std::string> uuids_;
};

class AnalyticsClient : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test starts without
    // its broker.
    void SetUp() override { ASSERT_TRUE(broker.running()); }

    // gtest builds a new fixture for each test, so each has its own broker and sees no messages
    // from another test.
    kavro::testing::MosquittoBroker broker;
};

// The two entries that follow category and type in each event. Their values vary from run to run,
// so the expected text holds the marks TS and SESSION, and the real values are checked through
// tsUs and session.
const std::string kFixed = R"(["event_action_ts","TS"],["session_id","SESSION"])";

TEST_F(AnalyticsClient, EventsAsPythonReadsThem) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("analyticstest", "127.0.0.1", broker.port());
    StatusRecorder recorder;
    AnalyticsMsgBusProxy client(&bus, "mediaanalytics", &recorder);
    ASSERT_EQ(bus.connect(), 0);
    // Must come before the first report: an event published before mosquitto_sub has subscribed
    // would be missing from the capture.
    ASSERT_TRUE(capture.ready(bus));

    // Together with the reading taken after the capture, this brackets the time stamps that the
    // client puts into the events.
    const long long before = analyticstest::nowUs();
    AnalyticsAttributeList attributes;
    // Attribute names and text values are expected in lower case, here action_origin_id and "menu
    // bar", while the category and type of an event keep their case.
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "Action_Origin_ID", "Menu Bar");
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "auto_import_flag", true);
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "total_pictures_metric", 12);
    // Larger than 32 bits can hold: cut to 32 bits, 5000000000 would arrive as 705032704.
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "source_files_size_bytes_metric", uint64_t{5000000000});
    // Expected as 0.123457, rounded to six digits.
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "ratio", 0.1234567);
    client.reportAnalyticEvent("Media_Library", "Open_Finish", &attributes);
    client.reportAnalyticEvent("menu", "online_support_click", nullptr);
    AnalyticsAttributeList error;
    AnalyticsMsgBusProxy::AppendAttributeValue(error, "error_text", "Disk FULL");
    // The caller's session keeps its capitals, unlike the attribute text sent with it. The last
    // argument, false, means that the call does not wait for an answer.
    client.reportAnalyticSequenceEvent("import", "import_start", "Session-ABC", &error, false);
    client.reportAnalyticSequenceEvent("import", "import_finish", "Session-ABC", nullptr, false);
    // An empty session is sent as it is; no generated uuid takes its place.
    client.reportAnalyticSequenceEvent("import", "import_error", "", nullptr, false);
    client.reportAnalytic(R"({"free": "Form TEXT"})");
    // Has zero bytes at the start and in the middle and values above 0x7f, so treating the data as
    // a C string or as text would shorten or change it.
    const uint8_t bytes[] = {0x00, 0xff, 0x10, 0x80, 'K', 0x00, 0x7f};
    client.reportCameraAnalytics("SN0042", bytes, sizeof bytes);
    // Five events, one free text and one camera message. take() reads once more after stopping, so
    // a surplus message also shows up in the size check below.
    const auto got = capture.take(7);
    const long long after = analyticstest::nowUs();
    bus.disconnect();

    ASSERT_EQ(got.size(), 7u);
    const std::string events[] = {
        R"([["event",[["event_category","Media_Library"],["event_type","Open_Finish"],)" + kFixed +
            R"(,["action_origin_id","menu bar"],["auto_import_flag",true],["total_pictures_metric",12],)"
            R"(["source_files_size_bytes_metric",5000000000],["ratio",0.123457]]]])",
        R"([["event",[["event_category","menu"],["event_type","online_support_click"],)" + kFixed + "]]]",
        R"([["event",[["event_category","import"],["event_type","import_start"],)" + kFixed +
            R"(,["error_text","disk full"]]]])",
        R"([["event",[["event_category","import"],["event_type","import_finish"],)" + kFixed + "]]]",
        R"([["event",[["event_category","import"],["event_type","import_error"],)" + kFixed + "]]]",
    };
    // A null pointer means that the client makes up the session, which must then be a version 4
    // uuid; any other entry, the empty one included, is compared exactly.
    const char* sessions[] = {nullptr, nullptr, "Session-ABC", "Session-ABC", ""};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].topic, "kavro/analytics/command/event");
        EXPECT_EQ(got[i].keys, "msgGUID,sender,payload");
        EXPECT_TRUE(got[i].compact);
        EXPECT_EQ(got[i].event, events[i]);
        EXPECT_GE(got[i].tsUs, before);
        EXPECT_LE(got[i].tsUs, after);
        if (sessions[i]) {
            EXPECT_EQ(got[i].session, sessions[i]);
        } else {
            EXPECT_TRUE(got[i].uuid4) << got[i].session;
        }
    }
    // Every plain event has a session of its own.
    EXPECT_NE(got[0].session, got[1].session);

    // The free text travels as a JSON string with its quotes escaped, not as a nested object, and
    // its capitals are kept.
    EXPECT_EQ(got[5].message, R"([["msgGUID","TKA::PVMsgAnalyticsEvent"],["sender","mediaanalytics"],)"
                              R"(["payload","{\"free\": \"Form TEXT\"}"]])");
    EXPECT_EQ(got[6].topic, "kavro/analytics/command/camera");
    EXPECT_EQ(got[6].keys, "msgGUID,sender,camera_serial_number,payload");
    // The seven bytes in order, two hex digits each; 'K' is 4b.
    EXPECT_EQ(got[6].camera, "00ff10804b007f");
}

// A page's attributes may repeat the fixed entries' names (its own session
// and event type) or one another's: each name is sent once, the fixed entry
// or the first attribute winning, as Python's pairs show.
TEST_F(AnalyticsClient, EachMemberNameOnceTheFixedEntriesWinning) {
    analyticstest::EventCapture capture(broker.port());
    PVMsgBus bus("analyticstest", "127.0.0.1", broker.port());
    StatusRecorder recorder;
    AnalyticsMsgBusProxy client(&bus, "pageanalytics", &recorder);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(capture.ready(bus));
    AnalyticsAttributeList attributes;
    // In lower case this is session_id, a fixed entry, so "page-session" must not appear in either
    // event.
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "Session_ID", "page-session");
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "event_type", "Other_Type");
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "tab", "music");
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "event_category", 3);
    // Becomes "tab" and so repeats the earlier attribute; "music" stays and "edit" is dropped. Of
    // the five attributes, one is sent.
    AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "TAB", "edit");
    client.reportAnalyticEvent("story", "story_open", &attributes);
    // The same list goes in a second time, so this also shows that the first report left it
    // unchanged.
    client.reportAnalyticSequenceEvent("story", "story_save", "Session-S", &attributes, false);
    const auto got = capture.take(2);
    bus.disconnect();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].event, std::string(R"([["event",[["event_category","story"],["event_type",")") +
                                    (i == 0 ? "story_open" : "story_save") + R"("],)" + kFixed +
                                    R"(,["tab","music"]]]])");
    }
    EXPECT_TRUE(got[0].uuid4) << got[0].session;
    EXPECT_EQ(got[1].session, "Session-S");
}

TEST_F(AnalyticsClient, StatusFromTheService) {
    ServiceStandIn service(broker.port());
    ASSERT_TRUE(service.ok());
    PVMsgBus bus("analyticstest", "127.0.0.1", broker.port());
    StatusRecorder recorder;
    AnalyticsMsgBusProxy client(&bus, "deviceanalytics", &recorder);
    // Before connect, as the event thread may read this pointer once messages can arrive.
    recorder.client = &client;
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));
    auto subscriptions = client.getSubscriptions();
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].mTopic, "kavro/analytics/status/status");
    EXPECT_EQ(subscriptions[0].mQos, 2);

    ASSERT_TRUE(service.announce(R"({"msgGUID":"Analytics::Status","uuid_text":"U1"})"));
    // The status arrives on the event thread, so the test polls for it instead of checking at
    // once.
    ASSERT_TRUE(bustest::waitUntil([&] { return recorder.uuids().size() == 1; }));
    EXPECT_EQ(recorder.uuids()[0], "U1");
    bus.disconnect();

    // The rest handed in directly, on this thread, now that the event thread
    // has stopped.
    auto receive = [&](const std::string& topic, const std::string& text) {
        // Runs the handler on the calling thread, so each check below can follow its call without
        // waiting.
        PVMsgBusMessage message(text, 2, 0);
        client.onMessageReceipt(topic, message, 0);
    };
    // The subscribed topic is a mere prefix of this one, so the handler has to compare the whole
    // topic; U1 stays stored.
    receive("kavro/analytics/status/status/more", R"({"msgGUID":"Analytics::Status","uuid_text":"U9"})");
    EXPECT_EQ(client.getStatusUuid(), "U1");
    // The statuses go to the log, every level on, and nothing to standard output.
    kcore::Logger::configDebugLog(32, 0, 3, 8, "");
    ASSERT_NE(kcore::Logger::getLogger(), nullptr);
    // Registered after the log has been configured and the logger found to exist, and before the
    // two refused messages whose lines are counted.
    kcore_debug_register_callback(kcore::Logger::getLogger()->getCore(), &collectLogLine);
    testing::internal::CaptureStdout();
    receive("kavro/analytics/status/status", R"({"msgGUID":"Analytics::Other","uuid_text":"U9"})");
    receive("kavro/analytics/status/status", "not json");
    // Pushes out what stdio still holds, so that late output is counted as printed.
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    kcore::Logger::configDebugLog(0, 0, 0, 0, "");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(logLinesWith("ANALYTICS_MSGBUS_PROXY try to deserialize the message not json").size(), 1u);
    // Both refused (the other message kind and the text that is no JSON), as errors.
    const std::vector<std::string> failed = logLinesWith("ANALYTICS_MSGBUS_PROXY deserialize failed");
    ASSERT_EQ(failed.size(), 2u);
    for (const std::string& line : failed) {
        EXPECT_NE(line.find("[ERROR]"), std::string::npos) << line;
    }
    EXPECT_EQ(client.getStatusUuid(), "U1");
    // An empty uuid replaces the stored one but causes no callback.
    receive("kavro/analytics/status/status", R"({"msgGUID":"Analytics::Status","uuid_text":""})");
    EXPECT_EQ(client.getStatusUuid(), "");
    // A status without msgGUID is accepted; it was a differing msgGUID that got refused above.
    receive("kavro/analytics/status/status", R"({"uuid_text":"U2"})");
    EXPECT_EQ(client.getStatusUuid(), "U2");
    // A missing uuid_text counts as empty, so U2 is cleared.
    receive("kavro/analytics/status/status", R"({"msgGUID":"Analytics::Status"})");
    EXPECT_EQ(client.getStatusUuid(), "");
    // Only the non-empty uuids called back.
    EXPECT_EQ(recorder.uuids(), (std::vector<std::string>{"U1", "U2"}));
}

// A waited request is still pending when the service sees it, and returns
// once the service has answered on its reply topic.
TEST_F(AnalyticsClient, WaitedRequestsReturnOnTheServiceAnswer) {
    ServiceStandIn service(broker.port());
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(service.subscribe(ServiceStandIn::kQuitTopic));
    ASSERT_TRUE(service.subscribe(ServiceStandIn::kEventTopic));
    PVMsgBus bus("analyticstest", "127.0.0.1", broker.port());
    StatusRecorder recorder;
    AnalyticsMsgBusProxy client(&bus, "settingsanalytics", &recorder);
    ASSERT_EQ(bus.connect(), 0);
    // The client's name appears twice, as a topic level and before the number that ends the topic.
    const std::regex replyTopic("kavro/settingsanalytics/response/settingsanalytics_[0-9]+");

    struct Case {
        const char* name;
        const char* topic;
        std::function<void()> call;
        const char* msgGuid;
    };
    const Case cases[] = {
        {"quit", ServiceStandIn::kQuitTopic, [&] { client.quitAnalytics(); }, "TKA::PVMsgAnalyticsQuit"},
        {"waited event", ServiceStandIn::kEventTopic,
         [&] { client.reportAnalyticSequenceEvent("application_ tka", "finish", "S", nullptr, true); },
         "TKA::PVMsgAnalyticsEvent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's request, so that waitFor counts this case's alone.
        service.clear();
        const auto start = steady_clock::now();
        // The call blocks until it is answered, so it needs a thread of its own. Without
        // launch::async it could be deferred, and wait_for would then report neither timeout nor
        // ready.
        auto call = std::async(std::launch::async, c.call);
        const auto requests = service.waitFor(c.topic, 1);
        ASSERT_EQ(requests.size(), 1u);
        // A wait of zero just polls: timeout here means that the call has not returned.
        EXPECT_EQ(call.wait_for(milliseconds(0)), std::future_status::timeout);
        // Answered at once: the request's text is read by Python only after
        // the call has returned, so a slow interpreter start cannot run the
        // call into its time-out.
        ASSERT_TRUE(service.answer(requests[0]));
        EXPECT_EQ(call.wait_for(milliseconds(4000)), std::future_status::ready);
        // Finishing below the time-out shows that the answer ended the call, not the client giving
        // up.
        EXPECT_LT(steady_clock::now() - start, milliseconds(AnalyticsMsgBusProxy::kReplyTimeoutMs));
        const std::string topic = ServiceStandIn::replyTopicOf(requests[0]);
        EXPECT_TRUE(std::regex_match(topic, replyTopic)) << topic;
        const std::string pairs = msgtest::jsonPairs(requests[0].payload);
        // Position 0 fixes the first three members and their order; whatever follows replyTopic is
        // left open.
        EXPECT_EQ(pairs.find(std::string(R"([["msgGUID",")") + c.msgGuid +
                             R"("],["sender","settingsanalytics"],["replyTopic",")" + topic + "\"]"),
                  0u)
            << pairs;
    }
    bus.disconnect();
}

TEST_F(AnalyticsClient, QuitWithoutServiceGivesUpAfterItsBound) {
    PVMsgBus bus("analyticstest", "127.0.0.1", broker.port());
    StatusRecorder recorder;
    AnalyticsMsgBusProxy client(&bus, "playeranalytics", &recorder);
    ASSERT_EQ(bus.connect(), 0);
    const auto start = steady_clock::now();
    client.quitAnalytics();
    const auto waited = steady_clock::now() - start;
    // Allows 100 ms for timer inaccuracy; returning much sooner would mean that the call did not
    // wait for an answer.
    EXPECT_GE(waited, milliseconds(AnalyticsMsgBusProxy::kReplyTimeoutMs - 100));
    // Generous, so that a slow machine passes while an endless wait or many retries would not.
    EXPECT_LT(waited, milliseconds(3 * AnalyticsMsgBusProxy::kReplyTimeoutMs));
    // The client stays usable.
    ServiceStandIn service(broker.port());
    // Subscribed before the report, and created after the quit has given up, so this client could
    // not have answered it.
    ASSERT_TRUE(service.subscribe(ServiceStandIn::kEventTopic));
    client.reportAnalytic("after");
    EXPECT_EQ(service.waitFor(ServiceStandIn::kEventTopic, 1).size(), 1u);
    bus.disconnect();
}

}  // namespace
