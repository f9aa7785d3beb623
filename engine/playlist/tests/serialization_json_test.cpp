// The serialization tree's JSON form: the layout it writes, what it reads,
// what comes back, and every written text checked with Python's json module.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using Node = SXMediaPlayerSerializationObject;
using Utilities = SXMediaPlayerSerializationUtilities;
using namespace SXMediaPlayerError;
using NodePtr = std::unique_ptr<Node>;

// The returned pointer owns the node; release() hands it on when the node becomes a child of
// another.
NodePtr NewNode() {
    NodePtr n(Node::Create());
    EXPECT_NE(n, nullptr);
    return n;
}

// The JSON text of a tree, or "<null>" when it cannot be written.
std::string Dump(Node* node) {
    // The text is the caller's to free with cJSON_free, so it is copied into a string first.
    char* text = Utilities::SerializationObjectToJSONDump(node);
    std::string out = text ? text : "<null>";
    cJSON_free(text);
    return out;
}

// A text that is refused gives a null pointer without a reason; ReadStatus is the helper that
// shows the status.
NodePtr Read(const std::string& text) {
    return NodePtr(Utilities::JSONDumpToSerializationObject(text.c_str()));
}

// The status of reading one JSON text into a node.
Type ReadStatus(const std::string& text, Node* node) {
    // Parsing is done here, apart from the conversion, so a status always comes from the tree
    // rules and not from malformed JSON.
    cJSON* json = cJSON_Parse(text.c_str());
    EXPECT_NE(json, nullptr) << text;
    Type status = Utilities::CJSONObjectToSerializationObject(json, node);
    // The JSON tree is freed before the caller looks at the node, so the node must not depend on
    // it.
    cJSON_Delete(json);
    return status;
}

Type WriteStatus(Node* node) {
    cJSON* json = cJSON_CreateObject();
    Type status = Utilities::SerializationObjectToCJSONObject(node, json);
    cJSON_Delete(json);
    return status;
}

// Returns a bare pointer because the leaf is meant to go straight into a map, and the node that
// receives the map through SetMap then owns it.
Node* Leaf(double value) {
    Node* n = Node::Create();
    n->SetDouble(value);
    return n;
}

// Comparing bits is stricter than ==, which takes -0.0 and 0.0 as equal.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// `units` random doubles in 0..1, then every finite one of `patterns` random
// bit patterns.
std::vector<double> RandomDoubles(uint64_t seed, int units, int patterns) {
    // A fixed seed makes the random bit patterns the same on every run, so a failing value can be
    // found again.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> out;
    for (int i = 0; i < units; ++i)
        out.push_back(unit(rng));
    for (int i = 0; i < patterns; ++i) {
        uint64_t b = rng();
        double d;
        std::memcpy(&d, &b, sizeof d);
        // Patterns for NaN and infinity are dropped because the writer refuses them. The result
        // can therefore be shorter than units + patterns, and callers go by its size.
        if (std::isfinite(d))
            out.push_back(d);
    }
    return out;
}

// An index map of doubles keyed 0, 1, 2, ... in order.
NodePtr DoublesNode(const std::vector<double>& values) {
    NodePtr root = NewNode();
    Node::IndexMap children;
    for (size_t i = 0; i < values.size(); ++i)
        children[i] = Leaf(values[i]);
    root->SetMap(children);
    return root;
}

// Reverses DoublesNode. The values line up with the original vector because the map is walked in
// ascending key order and the keys were the positions. The children still belong to root and are
// not freed here.
std::vector<double> DoublesOf(Node* root) {
    Node::IndexMap children;
    root->GetMap(&children);
    std::vector<double> out;
    for (auto& [key, child] : children) {
        // NAN is a value that the writer refuses, so a read that fails can't pass for a stored
        // number.
        double d = NAN;
        EXPECT_EQ(child->GetDouble(&d), ERROR_OKAY);
        out.push_back(d);
    }
    return out;
}

TEST(SerializationJson, SolidColourLayout) {
    NodePtr base = NewNode();
    base->SetSerializedClassName("SXMediaPlayerPlayListEntryVisual");
    base->SetVersion(2);
    // An empty map has no children to show its kind, so the kind is set by hand; a node without
    // one cannot be written at all.
    base->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeProperties);
    NodePtr entry = NewNode();
    // release() gives the base node to the map, and entry owns it after SetMap. Keeping it in the
    // NodePtr as well would free it twice.
    Node::PropertyMap props{{"BaseClass", base.release()}, {"NormalizedColorA", Leaf(0.5)}};
    entry->SetMap(props);
    entry->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualSolidColor");
    entry->SetVersion(1);

    const std::string text = Dump(entry.get());
    EXPECT_EQ(text,
              "{\n"
              "\t\"ClassName\":\t\"SXMediaPlayerPlayListEntryVisualSolidColor\",\n"
              "\t\"Version\":\t1,\n"
              "\t\"Properties\":\t{\n"
              "\t\t\"BaseClass\":\t{\n"
              "\t\t\t\"ClassName\":\t\"SXMediaPlayerPlayListEntryVisual\",\n"
              "\t\t\t\"Version\":\t2,\n"
              "\t\t\t\"Properties\":\t{\n"
              "\t\t}\n"  // the JSON layer's form of an empty object
              "\t\t},\n"
              "\t\t\"NormalizedColorA\":\t{\n"
              "\t\t\t\"Double\":\t0.50000000000000000000\n"
              "\t\t}\n"
              "\t}\n"
              "}");

    NodePtr back = Read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSerializedClassName(), "SXMediaPlayerPlayListEntryVisualSolidColor");
    EXPECT_EQ(back->GetVersion(), 1u);
    Node::PropertyMap children;
    ASSERT_EQ(back->GetMap(&children), ERROR_OKAY);
    ASSERT_EQ(children.size(), 2u);
    // The map starts with an entry so that the test sees GetMap remove old content, not just add
    // nothing.
    Node::PropertyMap empty{{"x", nullptr}};
    EXPECT_EQ(children.at("BaseClass")->GetMap(&empty), ERROR_OKAY);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(children.at("BaseClass")->GetVersion(), 2u);
}

// Builds one tree with the leaf kinds and nested maps, writes it, checks parts of the text, then
// reads it back and compares the values. Numbers sit at the edges of their types, where a detour
// through a double or a narrower integer would show.
TEST(SerializationJson, EveryKindComesBack) {
    NodePtr root = NewNode();
    // Creates a leaf and lets the passed function fill it, so that a child can be written inside
    // the map's initializer. The map's node takes ownership later.
    auto leaf = [](auto set) {
        Node* n = Node::Create();
        set(n);
        return n;
    };
    // The bytes lie on both sides of the sign change. In the text they appear as signed numbers,
    // so 0x80 becomes -128 and 0xFF becomes -1.
    const unsigned char bytes[4] = {0x00, 0x7F, 0x80, 0xFF};
    // Apart from 7, the keys are 2^31, 2^32 - 1 and 2^64 - 1, which a signed or 32-bit conversion
    // would damage. The last value, -(2^53), is still exact as a double.
    Node::IndexMap indexed{{7, leaf([](Node* n) { n->SetEnum(-3); })},
                           {2147483648ULL, leaf([](Node* n) { n->SetInt32(INT_MIN); })},
                           {4294967295ULL, leaf([](Node* n) { n->SetUInt32(UINT_MAX); })},
                           {ULLONG_MAX, leaf([](Node* n) { n->SetInt64(-(1LL << 53)); })}};
    Node* indexNode = Node::Create();
    indexNode->SetMap(indexed);
    Node::PropertyMap props{
        {"bool", leaf([](Node* n) { n->SetBOOL(true); })},
        {"data", leaf([&](Node* n) { n->SetData(bytes, 4); })},
        {"guid2",
         leaf([](Node* n) { n->SetGUID(SXMediaPlayerCrossPlatformGUID("01234567-89AB-CDEF-0123-456789ABCDEF")); })},
        {"index", indexNode},
        {"string", leaf([](Node* n) { n->SetString("a \"quoted\"\n\ttext \xC3\xA9"); })},
        {"u64", leaf([](Node* n) { n->SetUInt64(9007199254740993ULL); })},
        {"u64max", leaf([](Node* n) { n->SetUInt64(ULLONG_MAX); })},
        {"u64big", leaf([](Node* n) { n->SetUInt64(0x8000000000000800ULL); })},
        {"empty", leaf([](Node* n) {
             n->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeEnumIndexMap);
         })},
    };
    root->SetMap(props);

    const std::string text = Dump(root.get());
    EXPECT_NE(text.find("\"Data\":\t[0, 127, -128, -1]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"4294967295\":"), std::string::npos);
    EXPECT_NE(text.find("\"18446744073709551615\":"), std::string::npos);
    EXPECT_NE(text.find("\"GUID\":\t\"01234567-89ab-cdef-0123-456789abcdef\""), std::string::npos);

    NodePtr back = Read(text);
    ASSERT_NE(back, nullptr);
    Node::PropertyMap got;
    ASSERT_EQ(back->GetMap(&got), ERROR_OKAY);
    bool b = false;
    EXPECT_EQ(got.at("bool")->GetBOOL(&b), ERROR_OKAY);
    EXPECT_TRUE(b);
    unsigned char data[4] = {};
    unsigned long long size = 0;
    // Either pointer of GetData may be null: the first call asks for the size alone, the later one
    // for the bytes alone.
    EXPECT_EQ(got.at("data")->GetData(nullptr, &size), ERROR_OKAY);
    ASSERT_EQ(size, 4u);
    got.at("data")->GetData(data, nullptr);
    EXPECT_EQ(0, std::memcmp(data, bytes, 4));
    std::string s;
    got.at("string")->GetString(&s);
    EXPECT_EQ(s, "a \"quoted\"\n\ttext \xC3\xA9");
    unsigned long long u = 0;
    got.at("u64")->GetUInt64(&u);
    EXPECT_EQ(u, 9007199254740992ULL);  // beyond 2^53: rounded to a double
    // As a double this value is 2^64, one more than the type can hold, and the reader is expected
    // to give the maximum again.
    got.at("u64max")->GetUInt64(&u);
    EXPECT_EQ(u, ULLONG_MAX);
    // 2^63 + 2048 is beyond the signed 64-bit range but exact as a double, so unlike 2^53 + 1 it
    // must come back unchanged.
    got.at("u64big")->GetUInt64(&u);
    EXPECT_EQ(u, 0x8000000000000800ULL);
    EXPECT_EQ(got.at("empty")->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeEnumIndexMap);

    // Index keys come back exactly as written, across the 32- and 64-bit edges.
    Node::IndexMap keys;
    ASSERT_EQ(got.at("index")->GetMap(&keys), ERROR_OKAY);
    ASSERT_EQ(keys.size(), 4u);
    int i = 0;
    EXPECT_EQ(keys.at(7)->GetEnum(&i), ERROR_OKAY);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(keys.at(2147483648ULL)->GetInt32(&i), ERROR_OKAY);
    EXPECT_EQ(i, INT_MIN);
    unsigned ui = 0;
    EXPECT_EQ(keys.at(4294967295ULL)->GetUInt32(&ui), ERROR_OKAY);
    EXPECT_EQ(ui, UINT_MAX);
    long long ll = 0;
    EXPECT_EQ(keys.at(ULLONG_MAX)->GetInt64(&ll), ERROR_OKAY);
    EXPECT_EQ(ll, -(1LL << 53));

    // Written again, the tree gives the same text.
    EXPECT_EQ(Dump(back.get()), text);
}

// Covers which members a node may have, in what order, and which status each violation gives. The
// table checks status and kind, and the reads after it check how numbers out of range are cut
// down.
TEST(SerializationJson, ReadingRules) {
    struct Case {
        const char* json;
        Type status;
        int kind;  // of the node read, when status is 0
    };
    // Order matters: an unknown member before the value fails, while one after it is ignored.
    // Names are case-sensitive. A ClassName needs a Version, but a Version can stand alone. Index
    // keys are compared as numbers, so "7" and "07" count as duplicates.
    const Case cases[] = {
        {"{\"ClassName\":\"SXA\",\"Int32\":1}", ERROR_INVALID_ARG, 0},
        {"{\"ClassName\":\"SXA\",\"Version\":3}", ERROR_OKAY, Node::LowLevelRepresentationTypeEmpty},
        {"{}", ERROR_OKAY, Node::LowLevelRepresentationTypeEmpty},
        {"{\"Foo\":1,\"Int32\":2}", ERROR_OP_FAILED, 0},
        {"{\"int32\":2}", ERROR_OP_FAILED, 0},
        {"{\"BaseClass\":{}}", ERROR_UNIMPLEMENTED, 0},
        {"{\"Int32\":2,\"Foo\":1}", ERROR_OKAY, Node::LowLevelRepresentationTypeInt32},
        {"{\"Version\":9,\"BOOL\":2}", ERROR_OKAY, Node::LowLevelRepresentationTypeBOOL},
        {"{\"Data\":[]}", ERROR_INVALID_ARG, 0},
        {"{\"Data\":5}", ERROR_INVALID_ARG, 0},
        {"{\"GUID\":\"not a guid\"}", ERROR_INVALID_ARG, 0},
        {"{\"GUID\":\"{00000000-0000-0000-0000-000000000000}\"}", ERROR_INVALID_ARG, 0},
        {"{\"Properties\":{\"a\":{\"Int32\":1},\"a\":{\"Int32\":2}}}", ERROR_OP_FAILED, 0},
        {"{\"EnumIndexMap\":{\"7\":{\"Int32\":1},\"07\":{\"Int32\":2}}}", ERROR_OP_FAILED, 0},
        {"{\"Properties\":{\"a\":{\"Foo\":1}}}", ERROR_OP_FAILED, 0},
        {"{\"Properties\":{\"ClassName\":{\"Int32\":1},\"Version\":{\"Int32\":1}}}", ERROR_OKAY,
         Node::LowLevelRepresentationTypeProperties},
        // Members without text where text is needed.
        {"{\"ClassName\":5,\"Version\":1}", ERROR_INVALID_ARG, 0},
        {"{\"ClassName\":null,\"Version\":1}", ERROR_INVALID_ARG, 0},
        {"{\"String\":{}}", ERROR_INVALID_ARG, 0},
        {"{\"String\":7}", ERROR_INVALID_ARG, 0},
        {"{\"GUID\":1}", ERROR_INVALID_ARG, 0},
        {"{\"GUID\":[\"00000000-0000-0000-0000-000000000000\"]}", ERROR_INVALID_ARG, 0},
        // A map member must be an object.
        {"{\"Properties\":[1,2]}", ERROR_INVALID_ARG, 0},
        {"{\"EnumIndexMap\":3}", ERROR_INVALID_ARG, 0},
        {"[1]", ERROR_OP_FAILED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new node for each case keeps the kind left by one read from passing the check of the
        // next.
        NodePtr n = NewNode();
        EXPECT_EQ(ReadStatus(c.json, n.get()), c.status);
        if (c.status == ERROR_OKAY) {
            EXPECT_EQ(n->GetLowLevelRepresentationType(), c.kind);
        }
    }

    // From here one node is read into repeatedly, so each successful read has to replace what the
    // previous one left.
    NodePtr n = NewNode();
    ASSERT_EQ(ReadStatus("{\"ClassName\":\"SXA\",\"Version\":4294967299}", n.get()), ERROR_OKAY);
    EXPECT_EQ(n->GetSerializedClassName(), "SXA");
    // 4294967299 is 2^32 + 3, which leaves 3.
    EXPECT_EQ(n->GetVersion(), 3u);  // low 32 bits
    ASSERT_EQ(ReadStatus("{\"BOOL\":2}", n.get()), ERROR_OKAY);
    // Starts as true, so the check fails if GetBOOL leaves the variable alone. The number 2 is
    // accepted but reads as false.
    bool b = true;
    n->GetBOOL(&b);
    EXPECT_FALSE(b);
    ASSERT_EQ(ReadStatus("{\"Int32\":4294967297}", n.get()), ERROR_OKAY);
    int i = 0;
    n->GetInt32(&i);
    // 4294967297 is 2^32 + 1, so again the low 32 bits remain.
    EXPECT_EQ(i, 1);
    // Elements keep their low 8 bits: 256 is 0x100 and gives 0x00, -129 gives 0x7F, and 511 is
    // 0x1FF and gives 0xFF.
    ASSERT_EQ(ReadStatus("{\"Data\":[256,-129,511]}", n.get()), ERROR_OKAY);
    unsigned char bytes[3];
    n->GetData(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0xFF);
    ASSERT_EQ(ReadStatus("{\"Properties\":{\"ClassName\":{\"Int32\":1},\"b\":{\"Int32\":1}}}", n.get()), ERROR_OKAY);
    Node::PropertyMap props;
    n->GetMap(&props);
    // Two children are in the text and one is kept, although the status is ERROR_OKAY.
    EXPECT_EQ(props.size(), 1u);
    EXPECT_EQ(ReadStatus("{}", nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(Utilities::CJSONObjectToSerializationObject(nullptr, n.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(Utilities::JSONDumpToSerializationObject(nullptr), nullptr);
    EXPECT_EQ(Read("{\"Int32\":"), nullptr);
    // One bad child makes the whole read fail, even though its sibling "a" was good; no partial
    // tree is returned.
    EXPECT_EQ(Read("{\"Properties\":{\"a\":{\"Int32\":1},\"b\":{\"Foo\":1}}}"), nullptr);
}

TEST(SerializationJson, IndexKeysReadAsWritten) {
    struct Case {
        const char* name;
        unsigned long long key;
    };
    // The expected keys are what strtoull gives in base 10: digits are read up to the first other
    // character, "abc" gives 0, "-1" wraps to the maximum, and a number too large stops at the
    // maximum. 4294967296 is 2^32 and would become 0 if cut to 32 bits.
    const Case cases[] = {
        {"7", 7},
        {"1025", 1025},
        {"2147483647", 2147483647ULL},
        {"2147483648", 2147483648ULL},
        {"4294967296", 4294967296ULL},
        {"18446744073709551615", ULLONG_MAX},
        {"99999999999999999999999", ULLONG_MAX},
        {"-1", ULLONG_MAX},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodePtr n = Read(std::string("{\"EnumIndexMap\":{\"") + c.name + "\":{\"Int32\":1}}}");
        ASSERT_NE(n, nullptr);
        Node::IndexMap children;
        ASSERT_EQ(n->GetMap(&children), ERROR_OKAY);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children.begin()->first, c.key);
    }
}

TEST(SerializationJson, WritingFailures) {
    // An empty node, or a map holding one, cannot be written.
    NodePtr empty = NewNode();
    // WriteStatus shows why writing failed, whereas Dump can only show that it did.
    EXPECT_EQ(WriteStatus(empty.get()), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(Dump(empty.get()), "<null>");
    NodePtr holder = NewNode();
    // The first child is fine and the second has no kind. Its failure has to reach the holder's
    // status and not be passed over.
    Node::PropertyMap props{{"a", Leaf(1)}, {"b", Node::Create()}};
    holder->SetMap(props);
    EXPECT_EQ(WriteStatus(holder.get()), ERROR_UNIMPLEMENTED);
    NodePtr nullChild = NewNode();
    // A null child is a different failure from an empty one and has its own status.
    Node::IndexMap nulls{{1, nullptr}};
    nullChild->SetMap(nulls);
    EXPECT_EQ(WriteStatus(nullChild.get()), ERROR_INVALID_ARG);

    // A double without a JSON text, and an invalid GUID, fail instead of
    // writing a file that cannot be read again.
    for (double d : {NAN, INFINITY, -INFINITY}) {
        // The good value comes first, so the failure happens when part of the output already
        // exists.
        NodePtr n = DoublesNode({0.5, d});
        EXPECT_EQ(WriteStatus(n.get()), ERROR_INVALID_ARG);
        EXPECT_EQ(Dump(n.get()), "<null>");
    }
    NodePtr guid = NewNode();
    guid->SetGUID(SXMediaPlayerCrossPlatformGUID("nope"));
    EXPECT_EQ(WriteStatus(guid.get()), ERROR_INVALID_ARG);

    NodePtr data = NewNode();
    unsigned char byte = 1;
    data->SetData(&byte, 1);
    // Clearing removes the bytes, yet the status differs from that of a node that never had a
    // value.
    data->ClearData();
    EXPECT_EQ(WriteStatus(data.get()), ERROR_INVALID_OBJECT);
    EXPECT_EQ(Utilities::SerializationObjectToCJSONObject(data.get(), nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(Utilities::SerializationObjectToJSONDump(nullptr), nullptr);
}

TEST(SerializationJson, DoublesComeBackBitForBit) {
    // The list includes both zeros' odd case, -0.0, the smallest subnormal and normal doubles, the
    // largest finite one, and 4503599627370495.5, which lies just below 2^52 where fractions end.
    // Decimal text with too few digits would change several of these.
    std::vector<double> values = {0.1,
                                  0.5,
                                  1.0 / 3,
                                  -0.0,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1e-7,
                                  1.2345678e-7,
                                  1e300,
                                  -1e300,
                                  1.7976931348623157e308,
                                  4503599627370495.5,
                                  1e59 + 1e44,
                                  1e60,
                                  -2.5,
                                  8.927490402631673e-06};
    for (double d : RandomDoubles(7, 5000, 5000))
        values.push_back(d);
    NodePtr root = DoublesNode(values);
    NodePtr back = Read(Dump(root.get()));
    ASSERT_NE(back, nullptr);
    std::vector<double> got = DoublesOf(back.get());
    // The sizes must agree before the loop indexes both vectors.
    ASSERT_EQ(got.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(Bits(got[i]), Bits(values[i])) << values[i];
}

TEST(SerializationJson, TrimPointsKeepTheirFrame) {
    // Points k/216000 of one hour at 60 frames per second.
    std::vector<double> points;
    // Both ends are included, which makes 216,001 points from 0.0 to 1.0.
    for (int k = 0; k <= 216000; ++k)
        points.push_back(k / 216000.0);
    NodePtr root = DoublesNode(points);
    NodePtr back = Read(Dump(root.get()));
    ASSERT_NE(back, nullptr);
    std::vector<double> got = DoublesOf(back.get());
    ASSERT_EQ(got.size(), points.size());
    int moved = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        // Truncation turns the smallest loss into a whole frame: a product of 6.9999 becomes 6,
        // not 7. The product is compared with that of the original point and not with k, because
        // the division and multiplication may already fall short of k. The bit check also catches
        // changes that leave the frame alone.
        moved += std::trunc(216000 * got[k]) != std::trunc(216000 * points[k]) || Bits(got[k]) != Bits(points[k]);
    }
    EXPECT_EQ(moved, 0);
}

// Nested property maps `levels` deep (two JSON levels each).
std::string NestedText(int levels) {
    // With one level the result is {"Properties":{"a":{"Int32":1}}}, so n levels nest 2n + 1
    // objects.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "{\"Properties\":{\"a\":";
    text += "{\"Int32\":1}";
    for (int i = 0; i < levels; ++i)
        text += "}}";
    return text;
}

TEST(SerializationJson, DeepNestingUpToTheParserLimit) {
    // 499 maps plus the leaf use 999 of the JSON layer's 1,000 levels.
    NodePtr deep = Read(NestedText(499));
    ASSERT_NE(deep, nullptr);
    // The writer has to manage the same depth as the reader, and its text must be accepted again.
    std::string text = Dump(deep.get());
    NodePtr again = Read(text);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Dump(again.get()), text);
    // One more map makes 1,001 levels.
    EXPECT_EQ(Read(NestedText(500)), nullptr);  // beyond the limit: not JSON the layer reads
}

// Every text the tree writes is JSON to Python, and each "Double" member is
// the double that was written (compared by float.hex).
TEST(SerializationJson, PythonReadsWhatIsWritten) {
    // A machine without Python fails the test instead of skipping it, so the check can't drop out
    // unnoticed.
    if (!kavro::testing::haveProgram("python3"))
        GTEST_FAIL() << "python3 is needed";
    // Holds the saved files and must stay in scope until the script has run.
    kavro::testing::TempDir dir;
    // The script gets the JSON files as arguments and finds the wanted doubles beside each one
    // under the name plus ".expected". It refuses NaN and Infinity, which Python's parser accepts
    // by default. Doubles are collected in document order, so the expected list must have that
    // order too. A mismatch prints the first differing pair and makes the exit code 1.
    std::vector<std::string> args = {"python3", "-c", R"PY(
import json, sys
def strict(name):
    raise ValueError("not JSON: " + name)
bad = 0
for path in sys.argv[1:]:
    # Numbers read as doubles: "-0" is the double -0.0, not the integer 0.
    doc = json.loads(open(path, encoding="utf-8").read(), parse_constant=strict, parse_int=float)
    want = [float.fromhex(x) for x in open(path + ".expected").read().split()]
    got = []
    def walk(v):
        if isinstance(v, dict):
            for k, x in v.items():
                if k == "Double":
                    got.append(float(x))
                else:
                    walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)
    walk(doc)
    if [g.hex() for g in got] != [w.hex() for w in want]:
        bad += 1
        for g, w in zip(got, want):
            if g.hex() != w.hex():
                print(path, "wrote", w.hex(), "read", g.hex())
                break
        if len(got) != len(want):
            print(path, len(got), "doubles instead of", len(want))
sys.exit(1 if bad else 0)
)PY"};

    // Writes the tree and its expected doubles as a pair of files. An ASSERT leaves just this
    // lambda, not the test, and since the name is added to args last, a pair that failed to save
    // is not passed to the script.
    auto save = [&](const std::string& name, Node* root, const std::vector<double>& doubles) {
        std::string text = Dump(root);
        ASSERT_NE(text, "<null>") << name;
        std::string expected;
        for (double d : doubles) {
            char hex[64];
            // "%a" writes the double exactly in hexadecimal, so the expected file adds no decimal
            // rounding of its own.
            std::snprintf(hex, sizeof hex, "%a\n", d);
            expected += hex;
        }
        ASSERT_TRUE(kavro::testing::writeFile(dir.file(name), text));
        ASSERT_TRUE(kavro::testing::writeFile(dir.file(name) + ".expected", expected));
        args.push_back(dir.file(name));
    };

    std::vector<double> randoms = RandomDoubles(11, 20000, 20000);
    for (double d : {0.1, -0.0, 5e-324, 1.7976931348623157e308, 1e-7, 1e-20, 1e59 + 1e44, 5000000000.5})
        randoms.push_back(d);
    NodePtr r = DoublesNode(randoms);
    save("random.json", r.get(), randoms);

    std::vector<double> points;
    // Every seventh point is enough here and gives 30,858 values.
    for (int k = 0; k <= 216000; k += 7)
        points.push_back(k / 216000.0);
    NodePtr p = DoublesNode(points);
    save("points.json", p.get(), points);

    // Every other kind, nested maps, odd strings and negative bytes.
    NodePtr mixed = Read(
        "{\"ClassName\":\"SXMixed\",\"Version\":3,\"Properties\":{"
        "\"b\":{\"BOOL\":1},\"d\":{\"Double\":0.3},\"e\":{\"Enum\":-7},\"i\":{\"Int64\":-9007199254740993},"
        "\"u\":{\"UInt64\":18446744073709551615},\"g\":{\"GUID\":\"00000000-0000-0000-0000-000000000001\"},"
        "\"s\":{\"String\":\"\\u0001\\\"\\\\ \\u00e9\"},\"x\":{\"Data\":[0,-1,127,-128]},"
        "\"m\":{\"EnumIndexMap\":{\"4294967295\":{\"Double\":1e-300}}}}}");
    ASSERT_NE(mixed, nullptr);
    // The expected values follow the written order: 0.3 belongs to "d" and 1e-300 to the index map
    // inside "m".
    save("mixed.json", mixed.get(), {0.3, 1e-300});

    // The script walks the document recursively, and 401 nested objects stay below Python's
    // default recursion limit of 1,000.
    NodePtr deep = Read(NestedText(200));
    ASSERT_NE(deep, nullptr);
    // The tree has no doubles, so the expected file is empty; what counts is that Python can parse
    // the nesting.
    save("deep.json", deep.get(), {});

    // One run checks all saved files, and the script's output is shown when the exit code isn't 0.
    kavro::testing::ProcessResult result = kavro::testing::run(args);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
