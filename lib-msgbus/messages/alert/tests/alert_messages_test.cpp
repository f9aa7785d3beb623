// The alert service's messages: texts written from the message table,
// checked by Python's json module and carried both ways through a real
// mosquitto broker (the call to action's answer on the topic it names);
// incomplete alerts left out, the delete request's UUID-only record, and the
// class-identity check across the classes that share a topic.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/alert/PVMsgAlert.h"

namespace {

using namespace PVMessageBus;
using msgtest::jsonPairs;
using msgtest::wireCase;

// Sets all six scalars, so the alert is complete and gets written. The creation date is fixed
// instead of taken from a filler, because the clock would make the expected text vary.
PVSerializableAlertData completeAlert(long long uuid) {
    PVSerializableAlertData alert;
    alert.SetAlertUUID(uuid);
    alert.SetAlertID("I124");
    alert.SetAlertStyle(AlertStyleStandard);
    alert.SetCreationDate(1700000000);
    alert.SetResponseRequired(false);
    alert.SetResolved(true);
    return alert;
}

// Exactly what completeAlert(9) writes: the UUID as text, the standard style as 2. One case below
// cuts off the closing brace to append parameters and calls to action, so the text must end with
// that brace.
const char* const kAlertText =
    R"({"id":"9","alert_id":"I124","alert_style":2,"generated":1700000000,"response_required":false,)"
    R"("resolved":true})";

// Each case holds a label, a function that fills the message and the JSON expected from it; a null
// function leaves the message as constructed.
TEST(AlertMessages, TextsBothWaysThroughTheBroker) {
    const std::string alert = kAlertText;
    // In the filter, + stands for one topic level and # for the rest, so it matches the probe
    // topic and also the kavro/zevidazaraz/command/openbatch topic used below.
    msgtest::expectWireCases(
        "kavro/+/command/#", "kavro/alert/command/probe",
        {
            wireCase<PVMsgAlertListRequest>("list request", nullptr,
                                            R"({"msgGUID":"AlertService::PVMsgAlertListRequest"})"),
            wireCase<PVMsgAlertListInfo>(
                "list, one complete and one incomplete alert",
                [](PVMsgAlertListInfo& m) {
                    m.alerts.push_back(completeAlert(9));
                    PVSerializableAlertData incomplete;
                    // With only its UUID set this alert is incomplete, so the expected array holds
                    // the first alert alone.
                    incomplete.SetAlertUUID(10);
                    m.alerts.push_back(incomplete);
                },
                R"({"msgGUID":"AlertService::PVMsgAlertListInfo","alerts":[)" + alert + "]}"),
            wireCase<PVMsgAlertNewRequest>(
                "new alert with its call to action",
                [](PVMsgAlertNewRequest& m) {
                    m.alert = completeAlert(9);
                    // The number is turned into text by AddParameter, hence "count":"3" in the
                    // expected JSON.
                    m.alert.AddParameter("count", 3L);
                    PVSerializableCallToActionArray list;
                    PVSerializableCallToAction cta;
                    // Message and default flag stay unset, and the expected element has no keys
                    // for them.
                    cta.SetReplyTopic("kavro/zevidazaraz/command/openbatch");
                    cta.SetContext("b1");
                    list.AddCTAToArray(cta);
                    m.alert.SetCallToActionArray(list);
                },
                R"({"msgGUID":"AlertService::PVMsgAlertNewRequest","alert":)" + alert.substr(0, alert.size() - 1) +
                    R"(,"alert_parameters":{"count":"3"},)"
                    R"("cta":[{"reply_topic":"kavro/zevidazaraz/command/openbatch","context":"b1"}]}})"),
            wireCase<PVMsgAlertNewRequest>("new alert never filled", nullptr,
                                           R"({"msgGUID":"AlertService::PVMsgAlertNewRequest"})"),
            wireCase<PVMsgAlertNewDisplay>(
                "display", [](PVMsgAlertNewDisplay& m) { m.alert = completeAlert(9); },
                R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","alert":)" + alert + "}"),
            wireCase<PVMsgAlertComplete>(
                "handled", [](PVMsgAlertComplete& m) { m.alert = completeAlert(9); },
                R"({"msgGUID":"AlertService::PVMsgAlertComplete","alert":)" + alert + "}"),
            wireCase<PVMsgAlertDelete>(
                "delete by UUID alone", [](PVMsgAlertDelete& m) { m.alert.SetAlertUUID(17); },
                R"({"msgGUID":"AlertService::PVMsgAlertDelete","alert":{"id":"17"}})"),
            wireCase<PVMsgAlertDeleteAll>("delete all", nullptr, R"({"msgGUID":"AlertService::PVMsgAlertDeleteAll"})"),
            wireCase<PVMsgAlertCTAWithAlertId>(
                "call to action taken",
                [](PVMsgAlertCTAWithAlertId& m) {
                    // This message answers on the topic the call to action names, so the topic is
                    // set on each instance.
                    m.SetTopic("kavro/zevidazaraz/command/openbatch");
                    m.setAlertUUId(42);
                    m.setContext("abc");
                },
                R"({"msgGUID":"AlertService::PVMsgAlertCTAWithAlertId","alertUUId":42,)"
                R"("context":"abc"})"),
        });
}

TEST(AlertMessages, ReadingTheRecordsBack) {
    PVMsgAlertDelete del;
    // The counterpart of the UUID-only delete: the record reads back with a usable UUID although
    // the alert as a whole is not set.
    ASSERT_TRUE(del.DeserializeString(R"({"msgGUID":"AlertService::PVMsgAlertDelete","alert":{"id":"17"}})"));
    EXPECT_EQ(del.alert.AlertUUID(), 17);
    EXPECT_FALSE(del.alert.isSet());
    // A delete with other members set but no "id" writes no record.
    PVMsgAlertDelete noId;
    noId.alert.SetAlertID("I1");
    EXPECT_EQ(jsonPairs(noId.SerializeAsString()), R"([["msgGUID","AlertService::PVMsgAlertDelete"]])");

    PVMsgAlertListInfo info;
    // Reading is more lenient than writing: the incomplete {"id":"3"} is kept as an element and
    // only null is skipped, which gives two.
    ASSERT_TRUE(info.DeserializeString(std::string(R"({"alerts":[)") + kAlertText + R"(,{"id":"3"},null]})"));
    ASSERT_EQ(info.alerts.size(), 2u);
    EXPECT_TRUE(info.alerts[0].isSet());
    EXPECT_EQ(info.alerts[1].AlertUUID(), 3);

    PVMsgAlertCTAWithAlertId taken;
    // The number is 2^53 + 1, the first whole number a double cannot hold; read through a double
    // it would come back as 9007199254740992.
    ASSERT_TRUE(taken.DeserializeString(R"({"alertUUId":9007199254740993,"context":"b"})"));
    EXPECT_EQ(taken.getAlertUUId(), 9007199254740993LL);
    EXPECT_EQ(taken.getContext(), "b");

    // Constructing with an alert copies it exactly; assigning rebuilds it.
    PVSerializableAlertData incomplete;
    incomplete.SetAlertUUID(4);
    // The copy keeps its unset members unset, so the alert is still incomplete and only the
    // identity is written.
    EXPECT_EQ(jsonPairs(PVMsgAlertComplete(incomplete).SerializeAsString()),
              R"([["msgGUID","AlertService::PVMsgAlertComplete"]])");
    PVMsgAlertComplete assigned;
    // Assignment runs rebuildFrom, which sets the five missing scalars to their defaults, so the
    // alert now counts as complete.
    assigned.alert = incomplete;
    EXPECT_TRUE(assigned.alert.isSet());
}

// Each class's text is taken by its own class only, among all the alert
// classes; a text without "msgGUID" by every class.
TEST(AlertMessages, EachClassTakesOnlyItsOwnIdentity) {
    // Factories rather than instances, so each read starts from a fresh message and nothing
    // carries over from an earlier one.
    const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> classes = {
        [] { return std::make_unique<PVMsgAlertListRequest>(); },
        [] { return std::make_unique<PVMsgAlertListInfo>(); },
        [] { return std::make_unique<PVMsgAlertNewRequest>(); },
        [] { return std::make_unique<PVMsgAlertNewDisplay>(); },
        [] { return std::make_unique<PVMsgAlertComplete>(); },
        [] { return std::make_unique<PVMsgAlertDelete>(); },
        [] { return std::make_unique<PVMsgAlertDeleteAll>(); },
        [] { return std::make_unique<PVMsgAlertCTAWithAlertId>(); },
    };
    // Eight classes give 64 writer and reader pairs, of which only the eight with the same class
    // on both sides may succeed. A class added to the alert messages belongs in the list above to
    // be covered.
    for (size_t writer = 0; writer < classes.size(); ++writer) {
        // The messages are not filled, so it is the identity in the text that decides.
        const std::string text = classes[writer]()->SerializeAsString();
        for (size_t reader = 0; reader < classes.size(); ++reader) {
            SCOPED_TRACE(text + " read by class " + std::to_string(reader));
            EXPECT_EQ(classes[reader]()->DeserializeString(text), reader == writer);
            // Without an identity there is nothing to compare, so even classes that hold no alert
            // accept the text.
            EXPECT_TRUE(classes[reader]()->DeserializeString(R"({"alert":{"id":"1"}})"));
        }
    }
}

}  // namespace
