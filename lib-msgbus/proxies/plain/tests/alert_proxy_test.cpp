// The plain alert proxy through a real mosquitto broker, with a plain
// libmosquitto client in the alert service's place: the retained ready
// notice, every request as the service receives it (texts read by Python's
// json), the response dispatch to the callback, and the log lines.
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/proxies/AlertServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;
using alerttest::LogLines;
using bustest::MqttObserver;

// Two tests drive one proxy from both ends of a live broker: calls on the proxy are checked as
// payloads at the service client, and texts that client publishes are checked as callback calls.
// Payloads and recorded records go through Python first, so the expected values are lists of name
// and value pairs. In both tests the proxy exists before the bus connects, and syncWith must
// succeed before any traffic counts. The log lines, gathered in one list for the whole process,
// are checked last.
const char* const kRequestTopic = "kavro/alert/command/alertrequest";
const char* const kResponseTopic = "kavro/alert/command/alertresponse";
const char* const kOpenBatch = "kavro/zevidazaraz/command/openbatch";

// What reached the callback, in order: "display" or "list N" and the page
// text the records make.
class RecordingCallback : public PVAlertServiceCallback {
public:
    struct Call {
        std::string what;
        std::string text;
    };
    // Wraps the records in one array so they yield a single text. The count comes from the vector,
    // not from that text, so the two can differ: "list 2" below goes with a text showing one
    // record.
    void AlertsListed(std::vector<PVSerializableAlertData>& alerts) override {
        PVSerializableAlertArray list;
        list.setVal(alerts);
        add({"list " + std::to_string(alerts.size()), list.SerializedAsJSONString()});
    }
    void DisplayAlert(PVSerializableAlertData& alert) override { add({"display", alert.SerializedAsJSONString()}); }
    // Returns a copy made under the lock, so a test can poll and walk it while further calls are
    // being added.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Each call as its kind and Python's reading of its text.
    std::vector<std::string> readCalls() {
        std::vector<std::string> texts, out;
        // One snapshot serves both the texts and the kinds. A second calls() could already be
        // longer and pair the wrong entries.
        const std::vector<Call> all = calls();
        for (const Call& c : all)
            texts.push_back(c.text);
        const std::vector<std::string> pairs = msgtest::jsonPairsEach(texts);
        // Bounded by both sizes: if Python returns fewer readings than there are calls, the result
        // is merely shorter and the comparison fails, with no read past the end.
        for (size_t i = 0; i < all.size() && i < pairs.size(); ++i)
            out.push_back(all[i].what + " " + pairs[i]);
        return out;
    }

private:
    void add(Call call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class AlertProxy : public ::testing::Test {
protected:
    // Subscribes before a test body runs, because the requests are not retained and a later
    // subscriber would miss them. ASSERT ends the setup at the first failure, so no test body runs
    // without a broker.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kRequestTopic));
        ASSERT_TRUE(service.subscribe("kavro/zevidazaraz/#"));
    }
    // Member order matters: the log starts collecting, with an emptied list, before the broker
    // starts, and the service needs the broker's port for its own construction.
    LogLines log;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
};

TEST_F(AlertProxy, AnnouncesItselfAndPublishesEachRequest) {
    PVMsgBus bus("kavroplugin", "127.0.0.1", broker.port());
    RecordingCallback callback;
    // Lower end of the window for "generated", so it must be taken before the alert is filled.
    const time_t start = std::time(nullptr);
    {
        // The inner block destroys the proxy while the bus still exists, and early enough for its
        // destructor's log line to be there when the log is checked.
        AlertServiceMsgBusProxy proxy(&bus, callback);
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        // The notice is retained: a client that comes later still gets it.
        MqttObserver later(broker.port());
        ASSERT_TRUE(later.subscribe(AlertServiceMsgBusProxy::UIReadyTopic));
        const auto ready = later.waitFor(AlertServiceMsgBusProxy::UIReadyTopic, 1);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_TRUE(ready[0].retain);
        // The length is spelled out because the payload includes its NUL: 11 letters plus 1 make
        // 12. Without it the string would stop at the NUL.
        EXPECT_EQ(ready[0].payload, std::string("kavroplugin\0", 12));

        PVSerializableAlertData alert;
        alert.FillImportantAlert("I7");
        alert.AddParameter("count", 3L);
        // The returned number is also stored in the alert, so the later update, completion and
        // response all carry the same id.
        const long long uuid = proxy.NewAlert(alert);
        EXPECT_EQ(alert.AlertUUID(), uuid);
        proxy.RetrieveAlerts();
        proxy.UpdateAlert(alert);
        proxy.AlertHandled(alert);
        proxy.DeleteAlert(17);
        proxy.DeleteAllAlerts();
        PVSerializableCallToAction cta;
        cta.SetReplyTopic(kOpenBatch);
        cta.SetContext("batch-9");
        // Goes to the reply topic set in the call to action, not to the request topic. Hence the
        // seven calls give six requests and one answer.
        proxy.AlertResponse(alert, cta);

        const auto requests = service.waitFor(kRequestTopic, 6);
        const auto answers = service.waitFor("kavro/zevidazaraz/#", 1);
        ASSERT_EQ(requests.size(), 6u);
        ASSERT_EQ(answers.size(), 1u);
        std::vector<std::string> texts;
        for (const auto& r : requests) {
            EXPECT_EQ(r.qos, 2);
            EXPECT_FALSE(r.retain);
            texts.push_back(r.payload);
        }
        EXPECT_EQ(answers[0].topic, kOpenBatch);
        // The answer is appended after the six requests, so one comparison covers all seven texts.
        texts.push_back(answers[0].payload);

        // No "sender": the proxy's client has no name.
        const std::string record = R"(["alert",[["id",")" + std::to_string(uuid) +
                                   R"("],["alert_id","I7"],["alert_style",1],["generated",G],)"
                                   R"(["response_required",true],["resolved",false],)"
                                   R"(["alert_parameters",[["count","3"]]]]])";
        // An update is sent under the same class as a new alert, so the first and third texts
        // match. The id is a string inside a record but a number in "alertUUId", and the long 3
        // arrives as the string "3".
        const std::vector<std::string> expected = {
            R"([["msgGUID","AlertService::PVMsgAlertNewRequest"],)" + record + "]",
            R"([["msgGUID","AlertService::PVMsgAlertListRequest"]])",
            R"([["msgGUID","AlertService::PVMsgAlertNewRequest"],)" + record + "]",
            R"([["msgGUID","AlertService::PVMsgAlertComplete"],)" + record + "]",
            R"([["msgGUID","AlertService::PVMsgAlertDelete"],["alert",[["id","17"]]]])",
            R"([["msgGUID","AlertService::PVMsgAlertDeleteAll"]])",
            R"([["msgGUID","AlertService::PVMsgAlertCTAWithAlertId"],["priority",1],["alertUUId",)" +
                std::to_string(uuid) + R"(],["context","batch-9"]])",
        };
        EXPECT_EQ(alerttest::pairsWithGeneratedIn(texts, start), expected);
    }
    // Lines must match exactly, though others may come between. The collector cuts each record
    // through its first space, which leaves the leading blanks seen here, and drops only a final
    // line break, so inner ones stay.
    EXPECT_TRUE(LogLines::inOrder({
        "   [INFO]: AlertServiceMsgBusProxy",
        "   [INFO]: onConnect: by kavroplugin",
        "   [INFO]: [esp] DeleteAllAlerts - sending:\nTopic: ",
        "   [INFO]: AlertResponse - sending:\nTopic: kavro/zevidazaraz/command/openbatch\nContext: batch-9",
        "   [INFO]: ~AlertServiceMsgBusProxy",
    }));
    bus.disconnect();
}

// Only the response topic is heard, and of its classes only the display and
// list requests reach the callback, in arrival order; a text without
// "msgGUID" is a display request.
TEST_F(AlertProxy, HandsDisplayAndListResponsesToTheCallback) {
    PVMsgBus bus("kavroplugin", "127.0.0.1", broker.port());
    RecordingCallback callback;
    AlertServiceMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(bustest::syncWith(bus, service));

    // Two parts are expected to vanish on reading: the parameter "bad", whose value is a number
    // and not a string, and the empty second entry of "cta".
    const std::string alert =
        R"({"id":"5","alert_id":"I124","alert_style":2,"generated":1700000000,"response_required":false,)"
        R"("resolved":true,"alert_parameters":{"n":"1","bad":2},"cta":[{"reply_topic":"t","context":"c"},{}]})";
    const std::string alertPairs = R"([["id","5"],["alert_id","I124"],["alert_style",2],["generated",1700000000],)"
                                   R"(["response_required",false],["resolved",true],["alert_parameters",[["n","1"]]],)"
                                   R"(["cta",[[["reply_topic","t"],["context","c"]]]]])";
    // Of these ten texts, the first three and the last two should reach the callback. The eighth
    // has a valid display class but arrives on the request topic.
    const struct {
        const char* topic;
        std::string text;
    } published[] = {
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":)" + alert + "}"},
        {kResponseTopic,
         R"({"msgGUID":"AlertService::PVMsgAlertListInfo","alerts":[)" + alert + R"(,{"id":"6"},null]})"},
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":{"id":"6"}})"},
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertDelete","alert":{"id":"17"}})"},
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertDeleteAll"})"},
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertNewRequest","alert":)" + alert + "}"},
        {kResponseTopic, "not json"},
        {kRequestTopic, R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":)" + alert + "}"},
        {kResponseTopic, R"({"alert":)" + alert + "}"},
        {kResponseTopic, R"({"msgGUID":"AlertService::PVMsgAlertListInfo"})"},
    };
    for (const auto& p : published)
        ASSERT_TRUE(service.publish(p.topic, p.text + std::string(1, '\0')));

    // The last text published is itself a delivered one. A wrong call from an ignored text before
    // it would take one of the five places and make the lists differ.
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.calls().size() >= 5; }));
    // A record with nothing but an id is written as no members at all, which gives "display []". A
    // list message without "alerts" still produces a call, with zero records.
    const std::vector<std::string> expected = {
        R"(display [["alert",)" + alertPairs + "]]",
        R"(list 2 [["alerts",[)" + alertPairs + "]]]",
        "display []",
        R"(display [["alert",)" + alertPairs + "]]",
        R"(list 0 [["alerts",[]]])",
    };
    EXPECT_EQ(callback.readCalls(), expected);
    // The delete texts leave log lines of their own although no call for them is recorded, which
    // shows they were received and told apart by class.
    EXPECT_TRUE(LogLines::inOrder({
        "   [INFO]: onMessageReceipt - processing topic kavro/alert/command/alertresponse",
        "   [INFO]: onMessageReceipt - about to call proxyCallBack.DisplayAlert():",
        "   [INFO]: onMessageReceipt - about to call proxyCallBack.AlertsListed() with 2 alerts",
        "   [INFO]: onMessageReceipt - about to call proxyCallBack.DeleteAlert(17)",
        "   [INFO]: onMessageReceipt - about to call proxyCallBack.DeleteAllAlerts()",
    }));
    bus.disconnect();
}

}  // namespace
