#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "JsonTestUtil.h"
#include "kavro/json/cJSON.h"
#include "kavro/testing/Support.h"

namespace {

using jsontest::compact;
using jsontest::take;
using jsontest::Tree;

TEST(JsonPrint, FormattedLayout) {
    Tree t(cJSON_CreateObject());
    int numbers[] = {1, 2};
    cJSON_AddItemToObject(t.root, "a", cJSON_CreateIntArray(numbers, 2));
    cJSON_AddItemToObject(t.root, "b", cJSON_CreateObject());
    EXPECT_EQ(take(cJSON_Print(t.root)), "{\n\t\"a\":\t[1, 2],\n\t\"b\":\t{\n}\n}");
    EXPECT_EQ(take(cJSON_PrintUnformatted(t.root)), "{\"a\":[1,2],\"b\":{}}");
}

TEST(JsonPrint, GoldenTexts) {
    struct Case {
        const char* json;
        const char* formatted;
        const char* compact;
    };
    const Case cases[] = {
        {"{}", "{\n}", "{}"},
        {"[]", "[]", "[]"},
        {"[null, true, false]", "[null, true, false]", "[null,true,false]"},
        {"{\"msgGUID\":\"M::C\",\"n\":{\"x\":1,\"y\":[{\"z\":\"w\"}]},\"big\":5000000000}",
         "{\n\t\"msgGUID\":\t\"M::C\",\n\t\"n\":\t{\n\t\t\"x\":\t1,\n\t\t\"y\":\t[{\n\t\t\t\t\"z\":\t\"w\"\n\t\t\t}]"
         "\n\t},"
         "\n\t\"big\":\t5000000000\n}",
         "{\"msgGUID\":\"M::C\",\"n\":{\"x\":1,\"y\":[{\"z\":\"w\"}]},\"big\":5000000000}"},
        {"[\"\\u0001\\u001f\", \"q\\\"b\\\\/\", \"\\b\\f\\n\\r\\t\", \"\\u00e9\"]",
         "[\"\\u0001\\u001f\", \"q\\\"b\\\\/\", \"\\b\\f\\n\\r\\t\", \"\xC3\xA9\"]",
         "[\"\\u0001\\u001f\",\"q\\\"b\\\\/\",\"\\b\\f\\n\\r\\t\",\"\xC3\xA9\"]"},
        {"{\"k\\n\":\"\"}", "{\n\t\"k\\n\":\t\"\"\n}", "{\"k\\n\":\"\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Tree t(cJSON_Parse(c.json));
        ASSERT_NE(t.root, nullptr);
        EXPECT_EQ(take(cJSON_Print(t.root)), c.formatted);
        EXPECT_EQ(take(cJSON_PrintUnformatted(t.root)), c.compact);
        EXPECT_EQ(take(cJSON_PrintBuffered(t.root, 1, 1)), c.formatted);
        EXPECT_EQ(take(cJSON_PrintBuffered(t.root, 0, 0)), c.compact);
    }
}

TEST(JsonPrint, CreatedNumbers) {
    struct Case {
        double value;
        long long valueint;
        const char* printed;
    };
    const Case cases[] = {
        {42, 42, "42"},
        {-3, -3, "-3"},
        {0.5, 0, "0.50000000000000000000"},
        {0.999, 1, "0.99899999999999999911"},
        {-1.5, -1, "-1.50000000000000000000"},
        {1e-7, 0, "1.000000e-07"},
        {5000000000.5, 5000000000LL, "5000000000.5"},
        {1e300, INT64_MAX, "1.000000e+300"},
        {-1e300, INT64_MIN, "-1.000000e+300"},
        {HUGE_VAL, INT64_MAX, "null"},
        {-HUGE_VAL, INT64_MIN, "null"},
        {NAN, 0, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        Tree t(cJSON_CreateNumber(c.value));
        ASSERT_NE(t.root, nullptr);
        EXPECT_EQ(t.root->type, cJSON_Number);
        EXPECT_EQ(t.root->valueint, c.valueint);
        EXPECT_EQ(take(cJSON_PrintUnformatted(t.root)), c.printed);
    }
}

// Infinite and NaN values, created or read from out-of-range texts, give
// texts that Python's json module reads (strictly: its own NaN and Infinity
// words refused), each such value as null and the rest unchanged.
TEST(JsonPrint, NonFiniteNumbersWriteJsonThatPythonReads) {
    Tree t(cJSON_Parse("{\"CapacityMB\":1e400,\"Position\":-1e999,\"progress\":[0.25,1e400,-7]}"));
    ASSERT_NE(t.root, nullptr);
    cJSON_AddItemToObject(t.root, "level", cJSON_CreateNumber(NAN));
    double values[] = {HUGE_VAL, 2, -HUGE_VAL};
    cJSON_AddItemToObject(t.root, "made", cJSON_CreateDoubleArray(values, 3));
    const char* script =
        "import json, sys\n"
        "def refuse(word): raise ValueError(word)\n"
        "for name in sys.argv[1:]:\n"
        "    print(json.dumps(json.load(open(name), parse_constant=refuse), separators=(',', ':')))\n";
    kavro::testing::TempDir dir;
    const std::string texts[] = {take(cJSON_Print(t.root)), take(cJSON_PrintUnformatted(t.root)),
                                 take(cJSON_PrintBuffered(t.root, 1, 1))};
    std::vector<std::string> argv = {"python3", "-c", script};
    for (size_t i = 0; i < 3; ++i) {
        argv.push_back(dir.file(std::to_string(i) + ".json"));
        ASSERT_TRUE(kavro::testing::writeFile(argv.back(), texts[i]));
    }
    const auto r = kavro::testing::run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err << texts[0];
    const std::string line =
        R"({"CapacityMB":null,"Position":null,"progress":[0.25,null,-7],"level":null,"made":[null,2,null]})";
    EXPECT_EQ(r.out, line + "\n" + line + "\n" + line + "\n");

    // The text reads back here too, the values as nulls.
    Tree back(cJSON_Parse(texts[1].c_str()));
    ASSERT_NE(back.root, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(back.root, "CapacityMB")->type, cJSON_NULL);
}

TEST(JsonPrint, LargeNumbersPrintExactly) {
    for (long long n : {(long long)INT64_MAX, (long long)INT64_MIN, 0LL, -1LL, 4294967296LL, 1234567890123456789LL}) {
        Tree t(cJSON_CreateLargeNumber(n));
        EXPECT_EQ(t.root->type, cJSON_LargeNumber);
        EXPECT_EQ(t.root->valuedouble, static_cast<double>(n));
        EXPECT_EQ(take(cJSON_Print(t.root)), std::to_string(n));
    }
}

TEST(JsonPrint, WholeNumbersPrintAsPrintfDoes) {
    const double two53 = 9007199254740992.0;
    for (double d : {0.0, -0.0, 1.0, -1.0, 3840.0, -2160.0, 123456789012.0, two53 - 1, -(two53 - 1), two53, -two53,
                     two53 * 4, 1e22, -1e22, 9223372036854775808.0}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.0f", d);
        SCOPED_TRACE(expected);
        Tree t(cJSON_CreateNumber(d));
        EXPECT_EQ(take(cJSON_PrintUnformatted(t.root)), expected);
    }
}

// Fractions from 2^-13 to 1e9 print as glibc's "%.20f" of the same double:
// random ones of every size, values whose 21st decimal is an exact 5 (ties,
// rounded to even) and the ends of the range.
TEST(JsonPrint, FractionsPrintAsPrintfDoes) {
    std::vector<double> values = {0x1p-13, -0x1p-13, 0.1, 0.5, 59.94, 29.97, 999999999.9, -999999999.75,
                                  999999999.99999994, 0.99999999999999989, 1.0 + 0x1p-21, 3.0 - 0x1p-21,
                                  12345.0 + 0x1p-21, 1.0 - 0x1p-53, 0.00012207031250000001};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-13.0, 29.9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        double d = std::pow(2.0, exponent(rng)) * (i % 2 ? 1 : -1);
        if (i % 3 == 0)  // an odd multiple of 2^-21: the 21st decimal is 5
            d = std::ldexp(static_cast<double>(2 * (rng() % (1u << 30)) + 1), -21);
        else if (i % 3 == 1)
            d = std::floor(d) + unit(rng);
        values.push_back(d);
    }
    for (double d : values) {
        if (std::fabs(std::floor(d) - d) <= 2.220446049250313e-16 || std::fabs(d) < 0x1p-13 || std::fabs(d) > 1e9)
            continue;  // not a fraction of the range
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.20f", d);
        Tree t(cJSON_CreateNumber(d));
        ASSERT_EQ(compact(t.root), expected) << d;
    }
}

TEST(JsonPrint, UnknownKindFails) {
    Tree t(cJSON_CreateArray());
    cJSON* odd = cJSON_CreateNull();
    odd->type = 9;
    cJSON_AddItemToArray(t.root, cJSON_CreateNumber(1));
    cJSON_AddItemToArray(t.root, odd);
    EXPECT_EQ(cJSON_Print(t.root), nullptr);
    EXPECT_EQ(cJSON_PrintUnformatted(t.root), nullptr);
    EXPECT_EQ(cJSON_Print(nullptr), nullptr);
}

TEST(JsonPrint, BigDocumentGrowsBuffer) {
    Tree t(cJSON_CreateArray());
    std::string expected = "[";
    for (int i = 0; i < 5000; ++i) {
        cJSON_AddItemToArray(t.root, cJSON_CreateString("abcdefghij"));
        expected += (i ? ",\"abcdefghij\"" : "\"abcdefghij\"");
    }
    expected += "]";
    EXPECT_EQ(take(cJSON_PrintBuffered(t.root, 16, 0)), expected);
}

// Every character of a text, one per string, printed as Python's json module
// writes it (escapes for the quote, the backslash and control characters
// only), by each printer.
TEST(JsonPrint, EveryCharacterPrintsAsPythonWritesIt) {
    Tree t(cJSON_CreateArray());
    for (int c = 1; c < 128; ++c)
        cJSON_AddItemToArray(t.root, cJSON_CreateString(std::string(1, static_cast<char>(c)).c_str()));
    cJSON_AddItemToArray(t.root, cJSON_CreateString("caf\xC3\xA9 \"x\"\\y\tz\x7F"));
    const auto r = kavro::testing::run(
        {"python3", "-c",
         "import json\n"
         "print(json.dumps([chr(c) for c in range(1, 128)] + ['caf\\u00e9 \"x\"\\\\y\\tz\\x7f'],"
         " ensure_ascii=False, separators=(',', ':')))\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(compact(t.root) + "\n", r.out);

    std::string into;
    const size_t length = cJSON_PrintInto(
        t.root, 0,
        [](void* context, size_t size) {
            auto* text = static_cast<std::string*>(context);
            text->resize(size);
            return &(*text)[0];
        },
        &into);
    into.resize(length);
    EXPECT_EQ(into + "\n", r.out);
}

}  // namespace
