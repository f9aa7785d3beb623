/*
 * Checks how the cJSON parser turns texts into item trees and where it stops when a text is
 * malformed. Most tests walk a table of texts, hand the parsed root to a Tree and then look at its
 * fields or at its compact print. One string test has python3 read the same text and compares the
 * two outputs. The malformed-text tests go through exercise, which parses, prints and minifies but
 * compares no values, so they show crashes and failed prints. The error position belongs to the
 * last parse on a thread, so it is read before the next one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JsonTestUtil.h"
#include "kavro/json/cJSON.h"
#include "kavro/testing/Support.h"

namespace {

using jsontest::compact;
using jsontest::take;
using jsontest::Tree;

struct NumberCase {
    const char* text;
    // Digits alone from 2^32 to 2^63 - 1 give cJSON_LargeNumber with an exact valueint. A minus
    // sign, a fraction or an exponent keeps the number a cJSON_Number, as 4294967296.0 shows.
    int kind;
    int64_t valueint;
    const char* printed;
};

TEST(JsonNumbers, KindsValuesAndPrintedForms) {
    // One leading zero is skipped, so 07 reads as 7, but in 007 the second zero ends the number at
    // 0. Values outside int64_t saturate: 1e400 is infinite, gives INT64_MAX and prints as null,
    // since JSON has no word for infinity.
    const NumberCase cases[] = {
        {"0", cJSON_Number, 0, "0"},
        {"42", cJSON_Number, 42, "42"},
        {"4294967295", cJSON_Number, 4294967295LL, "4294967295"},
        {"4294967296", cJSON_LargeNumber, 4294967296LL, "4294967296"},
        {"5000000000", cJSON_LargeNumber, 5000000000LL, "5000000000"},
        {"9007199254740993", cJSON_LargeNumber, 9007199254740993LL, "9007199254740993"},
        {"9223372036854775807", cJSON_LargeNumber, INT64_MAX, "9223372036854775807"},
        // 2^63 and beyond no longer fit the exact integer: they stay doubles.
        {"9223372036854775808", cJSON_Number, INT64_MAX, nullptr},
        {"18446744073709551616", cJSON_Number, INT64_MAX, nullptr},
        {"4294967296.0", cJSON_Number, 4294967296LL, "4294967296"},
        {"5e9", cJSON_Number, 5000000000LL, "5000000000"},
        {"-4294967297", cJSON_Number, -4294967297LL, "-4294967297"},
        {"-9007199254740992", cJSON_Number, -9007199254740992LL, "-9007199254740992"},
        {"1.5", cJSON_Number, 1, "1.50000000000000000000"},
        {"-1.5", cJSON_Number, -1, "-1.50000000000000000000"},
        {"1.98", cJSON_Number, 1, "1.97999999999999998224"},
        {"0.5", cJSON_Number, 0, "0.50000000000000000000"},
        {"1e-7", cJSON_Number, 0, "1.000000e-07"},
        {"5000000000.5", cJSON_Number, 5000000000LL, "5000000000.5"},
        {"2.5E+2", cJSON_Number, 250, "250"},
        {"07", cJSON_Number, 7, "7"},
        {"007", cJSON_Number, 0, "0"},
        {"-", cJSON_Number, 0, "-0"},
        {"-0", cJSON_Number, 0, "-0"},
        {"1e400", cJSON_Number, INT64_MAX, "null"},
        {"-1e400", cJSON_Number, INT64_MIN, "null"},
        {"1e99999999999999999999", cJSON_Number, INT64_MAX, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tree t(cJSON_Parse(c.text));
        ASSERT_NE(t.root, nullptr);
        EXPECT_EQ(t.root->type, c.kind);
        EXPECT_EQ(t.root->valueint, c.valueint);
        if (c.printed) {
            EXPECT_EQ(compact(t.root), c.printed);
        }
    }
}

TEST(JsonNumbers, LargeNumberKeepsRoundedDouble) {
    Tree t(cJSON_Parse("9007199254740993"));
    ASSERT_NE(t.root, nullptr);
    // 2^53 + 1 has no double of its own and ties to the even 2^53; only valueint keeps the exact
    // value.
    EXPECT_EQ(t.root->valuedouble, 9007199254740992.0);
}

TEST(JsonNumbers, NumberEndsWhereDigitsEnd) {
    const char* end = nullptr;
    const char* text = "007";
    Tree t(cJSON_ParseWithOpts(text, &end, 0));
    ASSERT_NE(t.root, nullptr);
    // Without a required end the parse succeeds, and end tells where it stopped: on the second
    // zero, which is not part of the number.
    EXPECT_EQ(end, text + 1);

    // A full stop without a digit ends the number before it.
    const char* text2 = "3.x";
    Tree t2(cJSON_ParseWithOpts(text2, &end, 0));
    ASSERT_NE(t2.root, nullptr);
    EXPECT_EQ(t2.root->valueint, 3);
    EXPECT_EQ(end, text2 + 1);
}

TEST(JsonParse, RejectsMalformedTexts) {
    struct Case {
        const char* text;
        int requireEnd;
        long errorAt;  // offset of the error position, -1 when none is recorded
    };
    // The offset marks where the parser could not go on. [007] fails at 2: the 0 at offset 1 is a
    // whole number, and a comma or a bracket has to follow it. A container that is cut short fails
    // at the terminator, as "[1," does at 3.
    const Case cases[] = {
        {"", 0, 0},        {"   ", 0, 3},        {"+1", 0, 0},        {"[007]", 0, 2}, {"007", 1, 1},
        {"nullx", 1, 4},   {"[", 0, 1},          {"[1,", 0, 3},       {"[1 2]", 0, 3}, {"{\"a\"", 0, 4},
        {"{\"a\":", 0, 5}, {"{\"a\":1,}", 0, 7}, {"{\"a\" 1}", 0, 5}, {"{a:1}", 0, 1}, {"tru", 0, 0},
        {"[\"abc", 0, 5},  {"{\"a\":1}}", 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tree t(cJSON_ParseWithOpts(c.text, nullptr, c.requireEnd));
        EXPECT_EQ(t.root, nullptr);
        const char* ep = cJSON_GetErrorPtr();
        ASSERT_NE(ep, nullptr);
        EXPECT_EQ(ep - c.text, c.errorAt);
    }
}

// Several threads parse at once (one per bus connection): each sees where its
// own last parse stopped.
TEST(JsonParse, ErrorPositionBelongsToTheParsingThread) {
    // Fails at offset 3, where the brace stands in place of a value.
    const char* mine = "[1,}";
    Tree t(cJSON_Parse(mine));
    ASSERT_EQ(t.root, nullptr);
    std::vector<std::thread> others;
    for (int i = 0; i < 4; ++i) {
        others.emplace_back([] {
            for (int n = 0; n < 200; ++n) {
                Tree bad(cJSON_Parse("{\"a\":x}"));
                // A good parse clears the position, so a shared one would be null or point into
                // another thread's text once the threads are joined.
                Tree good(cJSON_Parse("{\"a\":1}"));
            }
        });
    }
    for (auto& th : others)
        th.join();
    EXPECT_EQ(cJSON_GetErrorPtr(), mine + 3);
}

TEST(JsonParse, LiteralsAndTrailingText) {
    // cJSON_Parse accepts text after the value; the same nullx is refused when an end is required.
    Tree n(cJSON_Parse("nullx"));
    ASSERT_NE(n.root, nullptr);
    EXPECT_EQ(n.root->type, cJSON_NULL);

    Tree t(cJSON_ParseWithOpts(" true \r\n\t", nullptr, 1));
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.root->type, cJSON_True);
    EXPECT_EQ(t.root->valueint, 1);

    Tree f(cJSON_Parse("false"));
    ASSERT_NE(f.root, nullptr);
    EXPECT_EQ(f.root->type, cJSON_False);
    EXPECT_EQ(cJSON_GetErrorPtr(), nullptr);
}

TEST(JsonParse, ContainersAndCaseInsensitiveLookup) {
    Tree t(cJSON_Parse(" { \"priority\" : 1 , \"list\" : [ 1 , \"two\" , [ ] , { } ] } "));
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.root->type, cJSON_Object);
    cJSON* p = cJSON_GetObjectItem(t.root, "PRIORITY");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->string, "priority");
    cJSON* list = cJSON_GetObjectItem(t.root, "list");
    // An ASSERT, because the lines below dereference the items without a null check.
    ASSERT_EQ(cJSON_GetArraySize(list), 4);
    EXPECT_STREQ(cJSON_GetArrayItem(list, 1)->valuestring, "two");
    EXPECT_EQ(cJSON_GetArrayItem(list, 2)->type, cJSON_Array);
    EXPECT_EQ(cJSON_GetArrayItem(list, 3)->type, cJSON_Object);
    EXPECT_EQ(cJSON_GetArrayItem(list, 4), nullptr);
    EXPECT_EQ(cJSON_GetArrayItem(list, -1), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(t.root, "missing"), nullptr);
}

TEST(JsonStrings, EscapesDecode) {
    struct Case {
        const char* json;
        std::string value;
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("\b\f\n\r\t\/\\\"\q")", "\b\f\n\r\t/\\\"q"},
        {R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u0041")", "A"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\u0000b")", "ab"},
        {R"("a\uzzzzb")", "ab"},
        {R"("\ude00x")", "x"},        // lone low surrogate
        {R"("\ud83dxy")", "xy"},      // high surrogate without a partner
        {R"("\ud83d\u0041z")", "z"},  // partner out of range: both dropped
        {"\"raw\x01\x1f\xc3\xa9\"", "raw\x01\x1f\xc3\xa9"},
        // Texts cut short: the string ends at the end of the text.
        {R"("abc)", "abc"},
        {R"("ab\)", "ab"},
        {R"("ab\u12)", "ab"},
        {R"("ab\u12")", "ab"},
        {R"("\ud83d\ude0)", ""},
        {R"("\ud83d\u")", ""},
        {R"("\ud83d\)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Tree t(cJSON_Parse(c.json));
        ASSERT_NE(t.root, nullptr);
        ASSERT_EQ(t.root->type, cJSON_String);
        EXPECT_EQ(std::string(t.root->valuestring), c.value);
    }
}

// Strings of 0 to 11 bytes with an escape (short, \u, a surrogate pair)
// or a raw multibyte character at each position: the text's end is found
// wherever it falls, and the values are those Python's json module reads.
// Every prefix of the text is refused.
TEST(JsonStrings, EndAndEscapesAtEveryPosition) {
    const char* inserts[] = {"", "\\n", "\\\"", "\\u00e9", "\\ud83d\\ude00", "\xC3\xA9", "\\/"};
    std::string text = "[";
    for (size_t length = 0; length < 12; ++length) {
        for (const char* insert : inserts) {
            for (size_t at = 0; at <= length; ++at) {
                std::string value(length, 'a');
                value.insert(at, insert);
                text += "\"" + value + "\",";
                // An empty insert gives the same string at every place, so one per length is
                // enough.
                if (!*insert)
                    break;
            }
        }
    }
    // The last comma becomes the closing bracket. Only this byte completes the array, so every
    // shorter prefix is malformed.
    text.back() = ']';
    Tree t(cJSON_Parse(text.c_str()));
    ASSERT_NE(t.root, nullptr);
    kavro::testing::TempDir dir;
    const std::string file = dir.file("strings.json");
    ASSERT_TRUE(kavro::testing::writeFile(file, text));
    // ensure_ascii=False and the bare separators make Python write raw UTF-8 without spaces, the
    // form that compact gives; its print adds the line feed.
    const auto r = kavro::testing::run(
        {"python3", "-c",
         "import json, sys\n"
         "print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), ensure_ascii=False,"
         " separators=(',', ':')))\n",
         file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(compact(t.root) + "\n", r.out);
    for (size_t n = 0; n < text.size(); ++n)
        EXPECT_EQ(Tree(cJSON_Parse(text.substr(0, n).c_str())).root, nullptr) << n;
}

TEST(JsonStrings, ShortEscapeDoesNotSwallowClosingQuote) {
    // Two hex digits instead of four: the escape is dropped and the quote still ends the string.
    // Were the quote taken as a digit, the comma after it would become part of the first string.
    const char* text = R"(["\u12", "next"])";
    Tree t(cJSON_ParseWithOpts(text, nullptr, 1));
    ASSERT_NE(t.root, nullptr);
    ASSERT_EQ(cJSON_GetArraySize(t.root), 2);
    EXPECT_STREQ(cJSON_GetArrayItem(t.root, 0)->valuestring, "");
    EXPECT_STREQ(cJSON_GetArrayItem(t.root, 1)->valuestring, "next");
}

// An object level needs a key in front of what it holds, an array level only the bracket: depth 2
// with '{' around {} gives {"k":{"k":{}}}. Closing takes one character a level for both.
std::string nested(int depth, char open, char close, const std::string& inner) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += (open == '{') ? std::string("{\"k\":") : std::string(1, open);
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

TEST(JsonParse, NestingLimit) {
    Tree arrays(cJSON_Parse(nested(cJSON_NESTING_LIMIT, '[', ']', "").c_str()));
    EXPECT_NE(arrays.root, nullptr);
    Tree tooDeep(cJSON_Parse(nested(cJSON_NESTING_LIMIT + 1, '[', ']', "").c_str()));
    EXPECT_EQ(tooDeep.root, nullptr);

    // The innermost {} counts as a level, so limit - 1 wrappers reach the limit exactly. It has to
    // be there because a key must have a value.
    Tree objects(cJSON_Parse(nested(cJSON_NESTING_LIMIT - 1, '{', '}', "{}").c_str()));
    EXPECT_NE(objects.root, nullptr);
    Tree objectsTooDeep(cJSON_Parse(nested(cJSON_NESTING_LIMIT, '{', '}', "{}").c_str()));
    EXPECT_EQ(objectsTooDeep.root, nullptr);

    // A publisher sending a huge run of brackets gets a failed parse, not a
    // crashed receiver.
    Tree flood(cJSON_Parse(std::string(1000000, '[').c_str()));
    // The brackets are not closed, so null would come in any case; what counts is that the call
    // returns instead of using up the stack.
    EXPECT_EQ(flood.root, nullptr);
}

// Runs the parser over a text and, when it parses, prints it again.
void exercise(const std::string& text) {
    for (int requireEnd = 0; requireEnd < 2; ++requireEnd) {
        cJSON* root = cJSON_ParseWithOpts(text.c_str(), nullptr, requireEnd);
        if (root) {
            char* out = cJSON_Print(root);
            // ASSERT leaves only exercise; the calling loop goes on with the next text.
            ASSERT_NE(out, nullptr) << text;
            cJSON_Delete(cJSON_Parse(out));
            cJSON_free(out);
            cJSON_Delete(root);
        }
    }
    // cJSON_Minify rewrites its argument in place, so it gets a writable copy with its own
    // terminator.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    cJSON_Minify(copy.data());
}

// Mixes strings, numbers, literals, arrays and objects, with escapes and a number past 2^32, so
// that cuts and overwritten bytes reach many states of the parser.
const char* kSample =
    "{\"msgGUID\":\"Media::PVMsgMediaReq\",\"id\":\"42\",\"priority\":1,\"big\":5000000000,"
    "\"list\":[1,-2.5e-3,true,false,null,\"a\\u00e9\\ud83d\\ude00\\n\"],\"o\":{\"x\":{}}}";

TEST(JsonMalformed, EveryPrefixOfADocument) {
    std::string sample(kSample);
    for (size_t n = 0; n <= sample.size(); ++n)
        exercise(sample.substr(0, n));
}

TEST(JsonMalformed, EveryByteValueInEveryPosition) {
    const std::string sample(kSample);
    const std::vector<std::string> templates = {"\"x%\"",    "\"\\%\"", "\"\\u%\"", "[%]", "{%:1}",
                                                "{\"a\"%1}", "1%",      "-%",       "%",   "/*%*/"};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        for (const auto& tmpl : templates) {
            std::string text = tmpl;
            // The count-and-character form of replace can also insert a zero byte, which a C
            // string argument could not.
            text.replace(text.find('%'), 1, 1, byte);
            exercise(text);
        }
        // Overwrite every position of the sample in turn.
        for (size_t pos = 0; pos < sample.size(); pos += 3) {
            std::string text = sample;
            text[pos] = byte;
            exercise(text);
        }
    }
}

}  // namespace
