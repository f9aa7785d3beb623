// The alert records: what they write, read by Python's json module with
// objects kept as ordered key/value pairs (key order, duplicate keys and
// JSON kinds), what they read from hand-written texts, the fillers, the
// style codes, the two kinds of copy and the UUID counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AlertUUIDCounter.h"
#include "MessageTestSupport.h"
#include "kavro/messages/alert/PVSerializableAlertData.h"

namespace {

using namespace PVMessageBus;

PVSerializableCallToAction ctaTo(const std::string& topic, const std::string& context) {
    PVSerializableCallToAction cta;
    cta.SetMessage("open");
    cta.SetReplyTopic(topic);
    cta.SetDefaultFlag(true);
    cta.SetContext(context);
    return cta;
}

// Every scalar member set by hand, "generated" fixed.
PVSerializableAlertData completeAlert() {
    PVSerializableAlertData alert;
    alert.SetAlertUUID(-5);
    alert.SetAlertID("I124");
    alert.SetAlertStyle(AlertStyleImportant);
    alert.SetCreationDate(1700000000);
    alert.SetResponseRequired(true);
    alert.SetResolved(false);
    return alert;
}

// Each text (a record as its parent object holds it) as Python reads it,
// against the pairs wanted; one Python run for all.
void expectPairs(const std::vector<std::pair<std::string, std::string>>& cases) {
    std::vector<std::string> texts;
    for (const auto& c : cases)
        texts.push_back(c.first);
    const std::vector<std::string> got = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].second) << "case " << i << ": " << cases[i].first;
}

TEST(AlertRecord, WritesTheTablesOrderAndKinds) {
    PVSerializableAlertData alert = completeAlert();
    alert.AddParameter("count", 3L);
    alert.AddParameter("name", std::string("clip.mp4"));
    alert.AddParameter("count", 4L);  // a repeated name is written twice
    PVSerializableCallToActionArray list;
    PVSerializableCallToAction noTopic;
    noTopic.SetMessage("dismiss");
    noTopic.SetContext("x");
    PVSerializableCallToAction open = ctaTo("kavro/zevidazaraz/command/openbatch", "batch-7");
    list.AddCTAToArray(noTopic);
    list.AddCTAToArray(open);
    alert.SetCallToActionArray(list);

    EXPECT_EQ(alert.AlertParameterCount(), 3u);
    // A non-empty list without any reply topic is an empty array.
    PVSerializableCallToActionArray silent;
    silent.AddCTAToArray(noTopic);
    PVSerializableAlertData quiet;
    quiet.FillProgressUpdateAlert("P", 3);
    quiet.SetCreationDate(1);
    quiet.SetCallToActionArray(silent);
    expectPairs({
        {alert.SerializedAsJSONString(),
         R"([["alert",[["id","-5"],["alert_id","I124"],["alert_style",1],["generated",1700000000],)"
         R"(["response_required",true],["resolved",false],)"
         R"(["alert_parameters",[["count","3"],["name","clip.mp4"],["count","4"]]],)"
         R"(["cta",[[["message","open"],["reply_topic","kavro/zevidazaraz/command/openbatch"],)"
         R"(["default",true],["context","batch-7"]]]]]]])"},
        {PVAlertParameters(alert.AlertParameters()).SerializedAsJSONString(),
         R"([["alert_parameters",[["count","3"],["name","clip.mp4"],["count","4"]]]])"},
        {quiet.SerializedAsJSONString(), R"([["alert",[["id","3"],["alert_id","P"],["alert_style",4],["generated",1],)"
                                         R"(["response_required",false],["resolved",true],["cta",[]]]]])"},
    });

    // A call to action standing as a member keeps its key.
    cJSON* root = cJSON_CreateObject();
    open.serialize(root);
    noTopic.serialize(root);
    char* text = cJSON_PrintUnformatted(root);
    EXPECT_STREQ(text, R"({"ctaData":{"message":"open","reply_topic":"kavro/zevidazaraz/command/openbatch",)"
                       R"("default":true,"context":"batch-7"}})");
    cJSON_free(text);
    cJSON_Delete(root);

    EXPECT_EQ(list.FindCTAWithTopic("kavro/zevidazaraz/command/openbatch")->Context(), "batch-7");
    EXPECT_EQ(list.FindCTAWithTopic("kavro/zevidazaraz/command/openbatc"), nullptr);
    EXPECT_EQ(list.FindCTAWithTopic("kavro/zevidazaraz/command/openbatch/"), nullptr);
    EXPECT_EQ(PVSerializableCallToActionArray().FindCTAWithTopic(""), nullptr);
}

TEST(AlertRecord, OnlyCompleteAlertsAreWritten) {
    const char* const kSetters[] = {"id", "alert_id", "alert_style", "generated", "response_required", "resolved"};
    std::vector<std::pair<std::string, std::string>> cases;
    // Each scalar left out in turn: the parent gets no member at all.
    for (const char* missing : kSetters) {
        SCOPED_TRACE(missing);
        PVSerializableAlertData alert;
        const std::string m = missing;
        if (m != "id")
            alert.SetAlertUUID(1);
        if (m != "alert_id")
            alert.SetAlertID("I1");
        if (m != "alert_style")
            alert.SetAlertStyle(AlertStyleStandard);
        if (m != "generated")
            alert.SetCreationDate(1);
        if (m != "response_required")
            alert.SetResponseRequired(false);
        if (m != "resolved")
            alert.SetResolved(true);
        alert.AddParameter("p", std::string("v"));
        EXPECT_FALSE(alert.isSet());
        cases.push_back({alert.SerializedAsJSONString(), "[]"});
    }
    PVSerializableAlertData fresh;
    cases.push_back({fresh.SerializedAsJSONString(), "[]"});

    // A list skips incomplete alerts; it counts as set once assigned, even
    // empty.
    PVSerializableAlertArray alerts;
    cases.push_back({alerts.SerializedAsJSONString(), "[]"});
    alerts.setVal({});
    cases.push_back({alerts.SerializedAsJSONString(), R"([["alerts",[]]])"});
    alerts.push_back(fresh);
    alerts.push_back(completeAlert());
    cases.push_back({alerts.SerializedAsJSONString(),
                     R"([["alerts",[[["id","-5"],["alert_id","I124"],["alert_style",1],["generated",1700000000],)"
                     R"(["response_required",true],["resolved",false]]]]])"});
    expectPairs(cases);
}

TEST(AlertRecord, FillersSetTheirStyleFlagsAndUUIDs) {
    struct Case {
        const char* name;
        std::function<long long(PVSerializableAlertData&)> fill;  // the UUID the record should carry
        PVAlertStyle_t style;
        bool responseRequired;
        bool resolved;
        bool takesNextUUID;
    };
    const long long kGiven = 900000000000LL;
    const Case cases[] = {
        {"important", [](PVSerializableAlertData& a) { return a.FillImportantAlert("I1"); }, AlertStyleImportant, true,
         false, true},
        {"standard", [](PVSerializableAlertData& a) { return a.FillStandardAlert("I1"); }, AlertStyleStandard, false,
         true, true},
        {"progress start", [](PVSerializableAlertData& a) { return a.FillProgressStartAlert("I1"); },
         AlertStyleProgressStart, false, false, true},
        {"progress update",
         [=](PVSerializableAlertData& a) {
             a.FillProgressUpdateAlert("I1", kGiven);
             return kGiven;
         },
         AlertStyleProgressUpdate, false, true, false},
        {"progress complete",
         [=](PVSerializableAlertData& a) {
             a.FillProgressCompleteAlert("I1", kGiven);
             return kGiven;
         },
         AlertStyleProgressComplete, false, true, false},
        {"notification",
         [](PVSerializableAlertData& a) {
             a.FillNotification("I1");
             return a.AlertUUID();
         },
         AlertStyleNotification, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVSerializableAlertData before, alert, after;
        const long long first = before.InjectNewAlertUUID();
        const time_t start = std::time(nullptr);
        const long long uuid = c.fill(alert);
        const long long last = after.InjectNewAlertUUID();
        EXPECT_EQ(alert.AlertUUID(), uuid);
        // The counter moved by one only for the fillers that take a UUID.
        EXPECT_EQ(last - first, c.takesNextUUID ? 2 : 1);
        if (c.takesNextUUID) {
            EXPECT_EQ(uuid, first + 1);
        }
        EXPECT_EQ(alert.AlertStyle(), c.style);
        EXPECT_EQ(alert.IsResponseRequired(), c.responseRequired);
        EXPECT_EQ(alert.IsResolved(), c.resolved);
        EXPECT_GE(alert.CreationDate(), start);
        EXPECT_LE(alert.CreationDate(), std::time(nullptr));
        EXPECT_EQ(alert.AlertID(), "I1");
        EXPECT_TRUE(alert.isSet());
    }

    // A standard alert on a fresh record without a list: exactly the six
    // scalars. A filler copies the list it is given and leaves parameters.
    PVSerializableAlertData standard;
    const long long uuid = standard.FillStandardAlert("I124");
    const std::string generated = std::to_string(standard.CreationDate());
    expectPairs({{standard.SerializedAsJSONString(),
                  R"([["alert",[["id",")" + std::to_string(uuid) + R"("],["alert_id","I124"],["alert_style",2],)" +
                      R"(["generated",)" + generated + R"(],["response_required",false],["resolved",true]]]])"}});
    PVSerializableCallToActionArray list;
    PVSerializableCallToAction cta = ctaTo("t", "c");
    list.AddCTAToArray(cta);
    PVSerializableAlertData withList;
    withList.AddParameter("a", std::string("b"));
    withList.FillImportantAlert("I2", &list);
    list.AddCTAToArray(cta);
    EXPECT_EQ(withList.CallToActionArray().size(), 1u);
    EXPECT_EQ(withList.AlertParameterCount(), 1u);
    withList.FillNotification("I3");  // no list: the record's list stays
    EXPECT_EQ(withList.CallToActionArray().size(), 1u);
}

TEST(AlertRecord, StyleCodes) {
    struct Case {
        int code;
        int stored;    // what SetAlertStyle writes
        int reported;  // what AlertStyle() then reports
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 1},   {2, 2, 2},    {3, 3, 3},     {4, 4, 4},       {5, 5, 5},
                          {6, 6, 6}, {7, 998, 2}, {-1, 998, 2}, {998, 998, 2}, {999, 999, 999}, {1000, 998, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PVSerializableAlertData alert = completeAlert();
        alert.SetAlertStyle(static_cast<PVAlertStyle_t>(c.code));
        cJSON* root = cJSON_CreateObject();
        alert.serialize(root);
        const cJSON* style = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "alert"), "alert_style");
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->valueint, c.stored);
        cJSON_Delete(root);
        EXPECT_EQ(alert.AlertStyle(), c.reported);
        EXPECT_EQ(PVSerializableAlertData::IntValFromAlertStyle(static_cast<PVAlertStyle_t>(c.code)), c.stored);
        EXPECT_EQ(PVSerializableAlertData::AlertStyleFromIntVal(c.code), c.reported);
    }
}

TEST(AlertRecord, UUIDTextReadsAsANumber) {
    struct Case {
        const char* text;
        long long uuid;
    };
    const Case cases[] = {
        {"17", 17},
        {"  42", 42},
        {"12abc", 12},
        {"-5", -5},
        {"9223372036854775807", INT64_MAX},
        {"18446744073709551615", -1},  // the unsigned maximum, as 64 bits
        {"18446744073709551616", 0},   // out of range
        {"abc", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PVSerializableAlertData alert;
        ASSERT_FALSE(alert.HasAlertUUID());
        const std::string text = std::string(R"({"alert":{"id":")") + c.text + R"("}})";
        cJSON* root = cJSON_Parse(text.c_str());
        alert.deserialize(root);
        cJSON_Delete(root);
        EXPECT_TRUE(alert.HasAlertUUID());
        EXPECT_EQ(alert.AlertUUID(), c.uuid);
    }
}

// Copy construction keeps set flags; construction from a pointer and
// assignment rebuild the record with every member set.
TEST(AlertRecord, CopyingExactlyAndByRebuilding) {
    PVSerializableAlertData source("displayed");
    cJSON* root = cJSON_Parse(R"({"displayed":{"id":"abc","alert_style":7,"alert_parameters":{"n":"1"}}})");
    source.deserialize(root);
    cJSON_Delete(root);
    PVSerializableCallToActionArray list("choices");
    PVSerializableCallToAction bare;  // nothing set, not even the reply topic
    list.AddCTAToArray(bare);
    source.SetCallToActionArray(list);
    ASSERT_FALSE(source.isSet());

    PVSerializableAlertData exact(source);
    EXPECT_FALSE(exact.isSet());

    PVSerializableAlertData rebuilt(&source);
    PVSerializableAlertData assigned = completeAlert();
    PVSerializableCallToActionArray held;
    PVSerializableCallToAction someCta = ctaTo("held", "h");
    held.AddCTAToArray(someCta);
    assigned.SetCallToActionArray(held);  // an element to be replaced, not assigned over
    assigned = source;
    const std::string expected =
        R"([["displayed",[["id","0"],["alert_id",""],["alert_style",2],["generated",0],)"
        R"(["response_required",false],["resolved",false],["alert_parameters",[["n","1"]]],["choices",[]]]]])";
    expectPairs({{exact.SerializedAsJSONString(), "[]"},
                 {rebuilt.SerializedAsJSONString(), expected},
                 {assigned.SerializedAsJSONString(), expected}});
    // The list was copied exactly ("choices" stays an empty array): its
    // element is still without a reply topic.
    EXPECT_EQ(assigned.CallToActionArray().size(), 1u);
    PVSerializableAlertData same = completeAlert();
    same = *&same;
    EXPECT_EQ(same.AlertUUID(), -5);

    // A call to action built from another takes all four values as set.
    PVSerializableCallToAction fromBare(&bare);
    EXPECT_TRUE(fromBare.isSet());
    PVSerializableCallToAction copied(bare);
    EXPECT_FALSE(copied.isSet());
    PVSerializableCallToAction assignedCta = ctaTo("t", "c");
    assignedCta = bare;
    EXPECT_TRUE(assignedCta.isSet());
    EXPECT_EQ(assignedCta.ReplyTopic(), "");

    // Taking over a list, and handing it back.
    PVSerializableAlertData holder;
    PVSerializableCallToActionArray two;
    PVSerializableCallToAction a = ctaTo("a", "1"), b = ctaTo("b", "2");
    two.AddCTAToArray(a);
    two.AddCTAToArray(b);
    holder.SetCallToActionArray(two);
    holder.SetCallToActionArray(holder.CallToActionArray());
    PVSerializableCallToActionArray out("other");
    out.AddCTAToArray(a);
    holder.CopyCallToActionArray(out);
    EXPECT_EQ(out.ValueName(), "cta");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].ReplyTopic(), "b");
}

TEST(AlertRecord, ReadingListsParametersAndOddValues) {
    PVSerializableAlertData alert = completeAlert();
    PVSerializableCallToActionArray list;
    PVSerializableCallToAction kept = ctaTo("kept", "k");
    list.AddCTAToArray(kept);
    alert.SetCallToActionArray(list);
    alert.AddParameter("first", std::string("1"));

    struct Case {
        const char* name;
        const char* text;
        size_t ctas;
        std::string parameters;  // the pairs after reading, as name=text;
    };
    const Case cases[] = {
        {"cta null is ignored", R"({"alert":{"cta":null}})", 1, "first=1;"},
        {"an empty cta array leaves the list", R"({"alert":{"cta":[]}})", 1, "first=1;"},
        {"cta not an array", R"({"alert":{"cta":{"reply_topic":"x"}}})", 1, "first=1;"},
        {"elements are appended, null skipped, others empty",
         R"({"alert":{"cta":[{"reply_topic":"r","context":"c","default":1},null,7]}})", 3, "first=1;"},
        // A member that is not a string has no text: skipped, never read.
        {"parameters of other kinds are skipped",
         R"({"alert":{"alert_parameters":{"n":3,"s":"t","o":{},"a":["x"],"z":null,"b":true,"s":"u"}}})", 1,
         "first=1;s=t;s=u;"},
        {"parameters not an object", R"({"alert":{"alert_parameters":["x","y"]}})", 1, "first=1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVSerializableAlertData exact(alert);
        cJSON* root = cJSON_Parse(c.text);
        ASSERT_NE(root, nullptr);
        exact.deserialize(root);
        cJSON_Delete(root);
        EXPECT_EQ(exact.CallToActionArray().size(), c.ctas);
        std::string pairs;
        for (const auto& p : exact.AlertParameters().Parameters())
            pairs += p.first + "=" + p.second + ";";
        EXPECT_EQ(pairs, c.parameters);
    }

    // An element read from a list: read by key, ignoring case; a bool member
    // takes only true or false.
    PVSerializableAlertData fromList;
    cJSON* root = cJSON_Parse(R"({"ALERT":{"ID":"8","cta":[{"Reply_Topic":"r","default":1,"context":"c"}],)"
                              R"("alert_style":"4","generated":1.0e3,"resolved":"true"}})");
    fromList.deserialize(root);
    cJSON_Delete(root);
    EXPECT_EQ(fromList.AlertUUID(), 8);
    EXPECT_EQ(fromList.AlertStyle(), AlertStyleProgressUpdate);
    EXPECT_EQ(fromList.CreationDate(), 1000);
    PVSerializableCallToAction* cta = fromList.CallToActionArray().FindCTAWithTopic("r");
    ASSERT_NE(cta, nullptr);
    EXPECT_FALSE(cta->IsDefaultFlagSet());
    EXPECT_EQ(cta->Context(), "c");
    EXPECT_FALSE(fromList.isSet());  // "resolved" was a string
}

// The counter starts at the low 32 bits of its own address above the load
// time, and every UUID taken from it is the next value.
TEST(AlertRecord, UUIDCounterStartsFromItsAddressAndTheTime) {
    const long long now = gAlertUUIDHackValue.load();
    const uint64_t address = reinterpret_cast<uintptr_t>(&gAlertUUIDHackValue) & 0xFFFFFFFFu;
    EXPECT_EQ(static_cast<uint64_t>(now) >> 32, address);
    const uint64_t loaded = static_cast<uint64_t>(now) & 0xFFFFFFFFu;
    EXPECT_LE(loaded, static_cast<uint64_t>(static_cast<uint32_t>(std::time(nullptr))) + 10000);
    EXPECT_GE(loaded + 3600, static_cast<uint64_t>(static_cast<uint32_t>(std::time(nullptr))));
    PVSerializableAlertData alert;
    EXPECT_EQ(alert.InjectNewAlertUUID(), now);
    EXPECT_EQ(gAlertUUIDHackValue.load(), now + 1);
}

}  // namespace
