/*
 * Checks the text that the cJSON printers make from a tree: layout, numbers, escapes, nesting,
 * buffer growth and failure. Trees are parsed or built by hand, then printed formatted, compact,
 * from a small starting buffer or into memory supplied by the caller. Expected texts come from
 * tables, from snprintf or from python3, whose json module serves as an independent reader and
 * writer. The last part covers written items, whose value is produced by a callback during the
 * print: expectSamePrint holds them against ordinary trees, and the misuse test expects a null
 * print when the calls do not form one value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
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
    // Arrays stay on one line. Object members stand one to a line, a tab deeper, and an empty
    // object still breaks the line before its brace, with one tab fewer than its depth: none for
    // b, at depth 1.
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
        // Starting sizes of 1 and 0 cannot hold the text, so the buffer has to grow, and the
        // result must not depend on that.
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
    // valueint saturates at the ends of int64_t, and NaN gives 0. It is not plain truncation:
    // 0.999 gives 1, while 0.5 gives 0 and -1.5 gives -1.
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
    // Python's json module would accept NaN and Infinity by itself. parse_constant is called for
    // those words, and raising there makes python3 exit with an error.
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
    // The script drops the layout, so the texts of the three printers must give the same line. 2
    // stays an integer because whole values print without a fraction.
    EXPECT_EQ(r.out, line + "\n" + line + "\n" + line + "\n");

    // The text reads back here too, the values as nulls.
    Tree back(cJSON_Parse(texts[1].c_str()));
    ASSERT_NE(back.root, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(back.root, "CapacityMB")->type, cJSON_NULL);
}

TEST(JsonPrint, LargeNumbersPrintExactly) {
    // The casts give the list one element type: int64_t may be long, and braces that mix long and
    // long long would not deduce.
    for (long long n : {(long long)INT64_MAX, (long long)INT64_MIN, 0LL, -1LL, 4294967296LL, 1234567890123456789LL}) {
        Tree t(cJSON_CreateLargeNumber(n));
        EXPECT_EQ(t.root->type, cJSON_LargeNumber);
        EXPECT_EQ(t.root->valuedouble, static_cast<double>(n));
        // 1234567890123456789 has no exact double, so its digits can only come from the integer,
        // not from valuedouble.
        EXPECT_EQ(take(cJSON_Print(t.root)), std::to_string(n));
    }
}

TEST(JsonPrint, WholeNumbersPrintAsPrintfDoes) {
    // 2^53, up to which doubles hold every whole number. Values on both sides of it are tried, and
    // also -0.0, which printf writes as -0.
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
    // The ends of the range, values just under a whole number, and ties. 2^-21 is
    // 0.000000476837158203125, with 21 decimals and a 5 as the last, so rounding to 20 has to
    // choose the even neighbour.
    std::vector<double> values = {0x1p-13, -0x1p-13, 0.1, 0.5, 59.94, 29.97, 999999999.9, -999999999.75,
                                  999999999.99999994, 0.99999999999999989, 1.0 + 0x1p-21, 3.0 - 0x1p-21,
                                  12345.0 + 0x1p-21, 1.0 - 0x1p-53, 0.00012207031250000001};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-13.0, 29.9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        // A uniform exponent spreads the sizes evenly, with about as many values between 1 and 2
        // as between 2^20 and 2^21. 2^29.9 is a little over 1e9, so a few fall outside the range
        // and are skipped below.
        double d = std::pow(2.0, exponent(rng)) * (i % 2 ? 1 : -1);
        if (i % 3 == 0)  // an odd multiple of 2^-21: the 21st decimal is 5
            d = std::ldexp(static_cast<double>(2 * (rng() % (1u << 30)) + 1), -21);
        else if (i % 3 == 1)
            d = std::floor(d) + unit(rng);
        values.push_back(d);
    }
    for (double d : values) {
        // A value at most 2^-52 above a whole number need not take the 20-decimal form: 1.0 +
        // 0x1p-52 prints as 1.0000000000000002. The same test drops whole numbers, for which the
        // difference is 0.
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
    // A type the printers do not know. The item follows a valid one, so the failure comes when
    // part of the text may already exist, and the result must still be null rather than that part.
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
    // 5000 strings of 12 bytes, 4999 commas and two brackets make 65001 bytes from a start of 16,
    // so the buffer has to grow during the print.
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
            // resize keeps the characters already there, so a later request for a larger size
            // would not lose what was printed before it.
            text->resize(size);
            return &(*text)[0];
        },
        &into);
    // The size asked for may exceed the text; the returned length cuts the string to what was
    // printed.
    into.resize(length);
    EXPECT_EQ(into + "\n", r.out);
}

// Texts of every length up to 40 (distinct letters, so that a byte copied to
// the wrong place shows) and with a quote or a line feed at each place of the
// first ten, as Python's json module writes them; objects nested 20 deep, past
// the tabs that are copied rather than set.
TEST(JsonPrint, TextLengthsAndDeepNesting) {
    // The same letters in the same order as Python's string.ascii_letters, from which the script
    // builds the expected list.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Tree t(cJSON_CreateArray());
    for (size_t n = 0; n <= 40; ++n)
        cJSON_AddItemToArray(t.root, cJSON_CreateString(letters.substr(0, n).c_str()));
    // The script's comprehension also has the inserted character in its outer loop, and the order
    // of items has to match. These strings are 10 characters long: at letters, the insert, then 9
    // - at letters.
    for (const char* c : {"\"", "\n"})
        for (size_t at = 0; at < 10; ++at)
            cJSON_AddItemToArray(t.root,
                                 cJSON_CreateString((letters.substr(0, at) + c + letters.substr(at, 9 - at)).c_str()));
    const auto r = kavro::testing::run(
        {"python3", "-c",
         "import json, string\n"
         "l = string.ascii_letters\n"
         "t = [l[:n] for n in range(41)] + [l[:a] + c + l[a:9] for c in '\"\\n' for a in range(10)]\n"
         "print(json.dumps(t, separators=(',', ':')))\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(compact(t.root) + "\n", r.out);

    // {"k": {"k": ... {}}}: each member a tab deeper, each closing brace under
    // its object's key.
    const int levels = 20;
    Tree nested(cJSON_CreateObject());
    cJSON* inner = nested.root;
    for (int i = 0; i < levels; ++i) {
        cJSON* child = cJSON_CreateObject();
        cJSON_AddItemToObject(inner, "k", child);
        inner = child;
    }
    // Built from the inside out. The innermost {} is at depth 20 and closes with 19 tabs. The
    // first turn, depth 19, puts 20 tabs before its key and 19 before its brace; the last, depth
    // 0, puts none before the final brace.
    std::string expected = "{\n" + std::string(levels - 1, '\t') + "}";
    for (int depth = levels - 1; depth >= 0; --depth)
        expected = "{\n" + std::string(depth + 1, '\t') + "\"k\":\t" + expected + "\n" + std::string(depth, '\t') + "}";
    EXPECT_EQ(take(cJSON_Print(nested.root)), expected);
    std::string compactText;
    for (int i = 0; i < levels; ++i)
        compactText += "{\"k\":";
    EXPECT_EQ(compact(nested.root), compactText + "{}" + std::string(levels, '}'));
}

}  // namespace

// ------------------------------------------------------ values written in place

namespace written {

using Write = std::function<void(cJSON_Writer*)>;

// Bridges the C callback to a std::function: context is the address of a Write, which must outlive
// the prints of the item. It reports success whatever was done with w, so misuse has to be noticed
// by the writer itself.
int call(void* context, cJSON_Writer* w) {
    (*static_cast<Write*>(context))(w);
    return 1;
}

// {"before": 1, "k": value, "after": [value]} with the value as a tree and as
// a written item, printed by each printer.
void expectSamePrint(const char* text, const Write& write) {
    Tree tree(cJSON_Parse(text));
    ASSERT_NE(tree.root, nullptr) << text;
    // Takes over both items. An item can stand in one place of a tree only, which is why the
    // callers pass two.
    auto wrap = [](cJSON* a, cJSON* b) {
        cJSON* root = cJSON_CreateObject();
        cJSON_AddItemToObject(root, "before", cJSON_CreateNumber(1));
        cJSON_AddItemToObject(root, "k", a);
        cJSON* list = cJSON_CreateArray();
        cJSON_AddItemToArray(list, b);
        cJSON_AddItemToObject(root, "after", list);
        return root;
    };
    Tree fromTree(wrap(cJSON_Duplicate(tree.root, 1), cJSON_Duplicate(tree.root, 1)));
    // context is a plain void*, so the const Write cannot be passed as it is. copy lives to the
    // end of this function, past the last print. Both written items share it and it runs again for
    // further prints, so a Write must make the same calls each time.
    Write copy = write;
    Tree fromWriter(wrap(cJSON_CreateWritten(call, &copy), cJSON_CreateWritten(call, &copy)));
    EXPECT_EQ(take(cJSON_Print(fromWriter.root)), take(cJSON_Print(fromTree.root))) << text;
    EXPECT_EQ(compact(fromWriter.root), compact(fromTree.root)) << text;
    // A copy of the tree prints the same.
    Tree duplicate(cJSON_Duplicate(fromWriter.root, 1));
    EXPECT_EQ(take(cJSON_Print(duplicate.root)), take(cJSON_Print(fromTree.root))) << text;
}

}  // namespace written

TEST(JsonPrint, WrittenValuesPrintAsTheirTrees) {
    using written::expectSamePrint;
    expectSamePrint("{}", [](cJSON_Writer* w) {
        cJSON_WriteBeginObject(w);
        cJSON_WriteEndObject(w);
    });
    expectSamePrint("[]", [](cJSON_Writer* w) {
        cJSON_WriteBeginArray(w);
        cJSON_WriteEndArray(w);
    });
    expectSamePrint("[1, 0.5, -0.0, 1e300, 123456789012, true, false, \"\"]", [](cJSON_Writer* w) {
        cJSON_WriteBeginArray(w);
        // A key inside an array changes nothing: the expected text has no trace of it, and the
        // values after it are written as usual.
        cJSON_WriteKey(w, "ignored in an array");
        cJSON_WriteNumber(w, 1);
        cJSON_WriteNumber(w, 0.5);
        cJSON_WriteNumber(w, -0.0);
        cJSON_WriteNumber(w, 1e300);
        cJSON_WriteLargeNumber(w, 123456789012LL);
        cJSON_WriteBool(w, 1);
        cJSON_WriteBool(w, 0);
        cJSON_WriteString(w, "");
        cJSON_WriteEndArray(w);
    });
    // Escapes, a control character, UTF-8 and a key that needs escaping.
    expectSamePrint(R"({"q\"b\\":"tab\there\nline \u0001 \u00e9\u20ac\ud83d\ude00 /"})", [](cJSON_Writer* w) {
        cJSON_WriteBeginObject(w);
        cJSON_WriteKey(w, "q\"b\\");
        cJSON_WriteString(w, "tab\there\nline \x01 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 /");
        cJSON_WriteEndObject(w);
    });
    // Nesting: objects in arrays in objects, empty ones among them, and a
    // tree written as one value.
    Tree part(cJSON_Parse(R"({"x":[1,{"y":{}}],"z":[]})"));
    const cJSON* partRoot = part.root;
    expectSamePrint(R"({"a":[{"b":1,"c":[]},{}],"d":{"e":{"f":"g"}},"t":{"x":[1,{"y":{}}],"z":[]}})",
                    [partRoot](cJSON_Writer* w) {
                        cJSON_WriteBeginObject(w);
                        cJSON_WriteKey(w, "a");
                        cJSON_WriteBeginArray(w);
                        cJSON_WriteBeginObject(w);
                        cJSON_WriteKey(w, "b");
                        cJSON_WriteNumber(w, 1);
                        cJSON_WriteKey(w, "c");
                        cJSON_WriteBeginArray(w);
                        cJSON_WriteEndArray(w);
                        cJSON_WriteEndObject(w);
                        cJSON_WriteBeginObject(w);
                        cJSON_WriteEndObject(w);
                        cJSON_WriteEndArray(w);
                        cJSON_WriteKey(w, "d");
                        cJSON_WriteBeginObject(w);
                        cJSON_WriteKey(w, "e");
                        cJSON_WriteBeginObject(w);
                        cJSON_WriteKey(w, "f");
                        cJSON_WriteString(w, "g");
                        cJSON_WriteEndObject(w);
                        cJSON_WriteEndObject(w);
                        cJSON_WriteKey(w, "t");
                        // The tree goes in as one value after its key. Its tabs have to follow the
                        // writer's depth, since the formatted prints are compared too.
                        cJSON_WriteItem(w, partRoot);
                        cJSON_WriteEndObject(w);
                    });
}

// A writer used out of order fails the whole print instead of printing text
// that is not JSON; so does a write function that gives up.
TEST(JsonPrint, WriterMisuseFailsThePrint) {
    // The rules behind the entries: a write function gives exactly one complete value, an object
    // member is one key followed by one value, ends match their begins, strings and items are not
    // null, and nesting has a limit.
    const std::vector<std::pair<const char*, written::Write>> cases = {
        {"nothing written", [](cJSON_Writer*) {}},
        {"two values", [](cJSON_Writer* w) {
             cJSON_WriteNumber(w, 1);
             cJSON_WriteNumber(w, 2);
         }},
        {"value without key", [](cJSON_Writer* w) {
             cJSON_WriteBeginObject(w);
             cJSON_WriteNumber(w, 1);
             cJSON_WriteEndObject(w);
         }},
        {"two keys", [](cJSON_Writer* w) {
             cJSON_WriteBeginObject(w);
             cJSON_WriteKey(w, "a");
             cJSON_WriteKey(w, "b");
             cJSON_WriteNumber(w, 1);
             cJSON_WriteEndObject(w);
         }},
        {"key without value", [](cJSON_Writer* w) {
             cJSON_WriteBeginObject(w);
             cJSON_WriteKey(w, "a");
             cJSON_WriteEndObject(w);
         }},
        {"wrong end", [](cJSON_Writer* w) {
             cJSON_WriteBeginObject(w);
             cJSON_WriteEndArray(w);
         }},
        {"left open", [](cJSON_Writer* w) { cJSON_WriteBeginArray(w); }},
        {"end of nothing", [](cJSON_Writer* w) { cJSON_WriteEndArray(w); }},
        {"null string", [](cJSON_Writer* w) { cJSON_WriteString(w, nullptr); }},
        {"null item", [](cJSON_Writer* w) { cJSON_WriteItem(w, nullptr); }},
        {"too deep", [](cJSON_Writer* w) {
             // Begins and ends balance here, so the depth alone has to make the print fail.
             for (int i = 0; i < 100; ++i)
                 cJSON_WriteBeginArray(w);
             for (int i = 0; i < 100; ++i)
                 cJSON_WriteEndArray(w);
         }},
    };
    for (const auto& c : cases) {
        written::Write write = c.second;
        Tree t(cJSON_CreateArray());
        cJSON_AddItemToArray(t.root, cJSON_CreateWritten(written::call, &write));
        // call returned 1, so the writer has to remember the error, and it must also fail the
        // print of the array around the value.
        EXPECT_EQ(cJSON_Print(t.root), nullptr) << c.first;
        EXPECT_EQ(cJSON_PrintUnformatted(t.root), nullptr) << c.first;
    }
    Tree refused(cJSON_CreateWritten([](void*, cJSON_Writer*) { return 0; }, nullptr));
    EXPECT_EQ(cJSON_Print(refused.root), nullptr);
    EXPECT_EQ(cJSON_CreateWritten(nullptr, nullptr), nullptr);
}
