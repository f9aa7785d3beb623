// Event records and their JSON: the attribute value texts against printf and
// the JSON layer's number forms, the conversion rules and the compact text as
// Python's json reads it, keys and values longer than 1023 bytes, the header,
// and the two helpers.
#include <gtest/gtest.h>

#include <time.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "MessageTestSupport.h"
#include "kavro/analytics/AnalyticsEvent.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"

namespace {

using namespace Kavro::Analytics::Desktop;
using Proxy = AnalyticsMsgBusProxy;

// Formats the expected text with snprintf, so that the table below compares the attribute texts
// with the C library's own output instead of numbers typed by hand. The text is cut at 511
// characters. The longest one asked for here, -12345678901.5 through %f, needs 19.
template <typename... Args>
std::string printed(const char* format, Args... args) {
    char text[512];
    snprintf(text, sizeof text, format, args...);
    return text;
}

TEST(AnalyticsAttributes, ValueTextsAsPrintfWritesThem) {
    // One append and what it must leave behind. The append is held as a function because the
    // overload of AppendAttributeValue is picked at compile time from the argument's type, so each
    // row needs its own call and not just its own value.
    struct Case {
        const char* name;
        std::function<void(AnalyticsAttributeList&)> append;
        std::string text;
        int type;
    };
    const Case cases[] = {
        {"true", [](auto& l) { Proxy::AppendAttributeValue(l, "n", true); }, "true", kAttributeBool},
        {"false", [](auto& l) { Proxy::AppendAttributeValue(l, "n", false); }, "false", kAttributeBool},
        {"negative int", [](auto& l) { Proxy::AppendAttributeValue(l, "n", -3); }, printed("%d", -3), kAttributeInt},
        {"smallest int", [](auto& l) { Proxy::AppendAttributeValue(l, "n", INT_MIN); }, printed("%d", INT_MIN),
         kAttributeInt},
        {"double, seventh decimal rounds", [](auto& l) { Proxy::AppendAttributeValue(l, "n", 0.1234567); },
         printed("%f", 0.1234567), kAttributeDouble},
        {"large double", [](auto& l) { Proxy::AppendAttributeValue(l, "n", -12345678901.5); },
         printed("%f", -12345678901.5), kAttributeDouble},
        {"text keeps its case", [](auto& l) { Proxy::AppendAttributeValue(l, "n", std::string("MiXed Text")); },
         "MiXed Text", kAttributeString},
        // A literal must not pick the flag overload.
        {"literal", [](auto& l) { Proxy::AppendAttributeValue(l, "n", "Literal"); }, "Literal", kAttributeString},
        {"count", [](auto& l) { Proxy::AppendAttributeValue(l, "n", uint64_t{1048576}); },
         printed("%" PRIu64, uint64_t{1048576}), kAttributeUInt64},
        {"largest count", [](auto& l) { Proxy::AppendAttributeValue(l, "n", UINT64_MAX); },
         printed("%" PRIu64, UINT64_MAX), kAttributeUInt64},
    };
    // Each case fills a fresh list, so exactly one entry is expected, and the fatal size check
    // keeps list[0] from being read when nothing was appended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalyticsAttributeList list;
        c.append(list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Value(), c.text);
        EXPECT_EQ(list[0].GetType(), c.type);
    }

    // An entry keeps what was appended and also offers a lower-case form: "Name" reads back as
    // "name" through GetName and unchanged through Name. The kind 7 is none of the named kinds the
    // test uses, and the entry is still stored.
    AnalyticsAttributeList list;
    Proxy::AppendAttribute(list, "Name", "VALUE", 7);
    EXPECT_EQ(list[0].GetName(), "name");
    EXPECT_EQ(list[0].GetValue(), "value");
    EXPECT_EQ(list[0].Name(), "Name");
}

// Follows attributes from the list through parseEventAttributes into the record's JSON. Names and
// texts come out in lower case, and an attribute of the unknown kind 9 is left out.
TEST(AnalyticsAttributes, EventJsonAsPythonReadsIt) {
    AnalyticsAttributeList list;
    Proxy::AppendAttributeValue(list, "Title_Text", std::string("Hello_WORLD"));
    // A flag is true when its text reads "true" in either case, so "TRUE" gives true, while "1"
    // gives false.
    Proxy::AppendAttribute(list, "upper_flag", "TRUE", kAttributeBool);
    Proxy::AppendAttribute(list, "one_flag", "1", kAttributeBool);
    Proxy::AppendAttributeValue(list, "delta", -3);
    Proxy::AppendAttributeValue(list, "bytes_metric", uint64_t{1048576});
    Proxy::AppendAttributeValue(list, "ratio", 0.1234567);
    Proxy::AppendAttribute(list, "unknown_kind", "x", 9);
    // The explicit length 12 (6 letters, a zero byte, 5 letters) carries the zero byte into the
    // string. The written value ends in front of it, as "before".
    Proxy::AppendAttribute(list, "cut", std::string("before\0after", 12), kAttributeString);
    Proxy::AppendAttribute(list, "not_a_number", "abc", kAttributeDouble);
    // A repeated name is not merged: both values of delta stand in the output, each at its own
    // place. This is why the JSON is compared as ordered pairs and not as a map, which would keep
    // one of them.
    Proxy::AppendAttributeValue(list, "delta", 4);
    AnalyticsEvent record("some_type");
    Proxy::parseEventAttributes(&list, record);
    // A null list must add nothing; the expected pairs below hold just what the first call brought
    // in.
    Proxy::parseEventAttributes(nullptr, record);
    EXPECT_EQ(record.getTableName(), "some_type");
    EXPECT_EQ(record.getObjectKey(), "event");

    const std::string text = record.toJSON(nullptr);
    // The search runs over the values too, so the texts above hold no blanks ("Hello_WORLD" uses
    // an underscore).
    EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos) << text;
    EXPECT_EQ(msgtest::jsonPairs(text),
              R"([["event",[["title_text","hello_world"],["upper_flag",true],["one_flag",false],["delta",-3],)"
              R"(["bytes_metric",1048576],["ratio",0.123457],["cut","before"],["not_a_number",0],["delta",4]]]])");
}

// Without a header the JSON starts at the record's own object key; with one, the header's pairs
// come first. The table name does not appear in the text, while the key set by setObjectKey does.
TEST(AnalyticsRecords, EmptyRecordHeaderAndAddResults) {
    AnalyticsEvent empty("t");
    EXPECT_EQ(msgtest::jsonPairs(empty.toJSON(nullptr)), R"([["event",[]]])");

    AnalyticsHeader header;
    EXPECT_EQ(header.getName(), "header");
    header.setUUID("U");
    header.setOSName("Linux");
    header.setOSVersion("12");
    header.setAppName("App");
    header.setAppVersion("1.0");
    header.setUserAgent("agent");
    header.setCPUType("x86_64");
    header.setGPUType("llvmpipe");
    AnalyticsTPSEntry entry("table");
    entry.setObjectKey("body");
    EXPECT_EQ(entry.addKeyValueString("s", "v"), kAnalyticsSuccess);
    EXPECT_EQ(entry.addKeyValueInt("i", 2), kAnalyticsSuccess);
    EXPECT_EQ(entry.addKeyValueBool("b", false), kAnalyticsSuccess);
    EXPECT_EQ(entry.addKeyValueDouble("d", 2.5), kAnalyticsSuccess);
    // Case is kept by the record itself; the processor types are not written.
    EXPECT_EQ(msgtest::jsonPairs(entry.toJSON(&header)),
              R"([["header",[["uuid_text","U"],["os_name","Linux"],["os_version_id","12"],)"
              R"(["app_name_text","App"],["app_version_id","1.0"],["user_agent_text","agent"]]],)"
              R"(["body",[["s","v"],["i",2],["b",false],["d",2.5]]]])");
    EXPECT_STREQ(ResultText(kAnalyticsFailure), "failure");
}

// Keys and texts were once copied through 1024-byte buffers: longer ones
// must come out whole, 1023 bytes unchanged.
TEST(AnalyticsRecords, KeysAndValuesOfAnyLengthAreWrittenWhole) {
    const std::string longKey(1500, 'k');
    const std::string limit(1023, 'a');
    // The closing "z" shows a cut at the end, which a run of equal letters would hide less
    // clearly.
    const std::string longValue = std::string(4000, 'b') + "z";
    AnalyticsEvent record("t");
    record.addKeyValueString("limit", limit);
    record.addKeyValueString(longKey, longValue);
    AnalyticsAttributeList list;
    // This text takes the path through the attribute list, which also turns its 3000 capitals into
    // small letters; the two above go straight into the record.
    Proxy::AppendAttributeValue(list, "music_title_text", std::string(3000, 'M'));
    Proxy::parseEventAttributes(&list, record);
    EXPECT_EQ(msgtest::jsonPairs(record.toJSON(nullptr)), R"([["event",[["limit",")" + limit + R"("],[")" + longKey +
                                                              R"(",")" + longValue + R"("],["music_title_text",")" +
                                                              std::string(3000, 'm') + R"("]]]])");
}

// The time is read back and must lie between two clock readings taken around the call, so the test
// needs no fixed clock.
TEST(AnalyticsHelpers, TimestampAndApostrophe) {
    char buffer[64];
    const time_t before = time(nullptr);
    EXPECT_EQ(get_timestamp(buffer, sizeof buffer), 0);
    const time_t after = time(nullptr);
    struct tm utc = {};
    const char* end = strptime(buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    ASSERT_NE(end, nullptr) << buffer;
    EXPECT_EQ(*end, '\0');
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    const time_t read = timegm(&utc);
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
    // Too small for the text: empty, never overrun.
    char small[8] = "xxxxxxx";
    // The full text needs 21 bytes with its end, so 5 cannot hold it. The call still returns 0,
    // and the array is filled beforehand so that an untouched buffer would not pass as empty.
    EXPECT_EQ(get_timestamp(small, 5), 0);
    EXPECT_STREQ(small, "");

    // Runs through all 256 byte values; 39, the apostrophe, is the one that counts as invalid.
    for (int c = -128; c < 128; ++c)
        EXPECT_EQ(IsInvalidChar(static_cast<char>(c)), c == 39) << c;
}

}  // namespace
