// The serialization node: values, maps, data blocks, moves and the debug print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

namespace {

using Node = SXMediaPlayerSerializationObject;
using namespace SXMediaPlayerError;

// The expectation cannot be an ASSERT, because that macro returns without a value and this
// function returns one. A null node is therefore reported here but still reaches the caller.
std::unique_ptr<Node> NewNode() {
    std::unique_ptr<Node> n(Node::Create());
    EXPECT_NE(n, nullptr);
    return n;
}

// Runs Print into a memory stream and returns the exact text. The status comes back only when a
// caller passes a pointer for it.
std::string Printed(const Node& node, unsigned depth, Type* status = nullptr) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Type s = node.Print(depth, out);
    // The stream sets buffer and size reliably only after a flush or close, so the close has to
    // come before the string is built.
    std::fclose(out);
    // Building from the size keeps zero bytes that a printed data block may hold. The stream's
    // buffer is malloc memory, hence free below.
    std::string text(buffer, size);
    std::free(buffer);
    if (status)
        *status = s;
    return text;
}

TEST(StatusCodes, NamesOfEveryValue) {
    EXPECT_STREQ(ResultText(ERROR_OKAY), "ERROR_OKAY");
    EXPECT_STREQ(ResultText(5), "ERROR_OP_FAILED");
    EXPECT_STREQ(ResultText(22), "ERROR_PLAYLIST_PARSE_REQUIRED");
    EXPECT_STREQ(ResultText(42), "ERROR_GET_PROPERTY_FAILED");
    EXPECT_STREQ(ResultText(1024), "ERROR_AVC_DECODER");
    int named = 0;
    // Each non-null name adds 1. Adding or removing a named status below 2000 changes the total,
    // and the same 44 is expected in the status text test.
    for (unsigned code = 0; code < 2000; ++code)
        named += ResultText(code) != nullptr;
    EXPECT_EQ(named, 44);
    // These sit right beside named values (42 and 1024), except 0x801, which is 2049 and lies
    // beyond the loop above.
    for (unsigned code : {43u, 1023u, 1025u, 0x801u})
        EXPECT_EQ(ResultText(code), nullptr) << code;
}

TEST(SerializationNode, NewNodeIsEmpty) {
    auto n = NewNode();
    EXPECT_EQ(n->GetVersion(), 0u);
    EXPECT_EQ(n->GetSerializedClassName(), "");
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeEmpty);
    EXPECT_EQ(Printed(*n, 0), "");
}

TEST(SerializationNode, KeyTables) {
    EXPECT_STREQ(SXMediaPlayerSerializable::SerializationKeyStrings[0], "None");
    EXPECT_STREQ(SXMediaPlayerSerializable::SerializationKeyStrings[1], "BaseClass");
    ASSERT_EQ(Node::SerializationObjectKeyStringsMap.size(), 15u);
    // The map numbers its keys differently from the string array: "BaseClass" is at index 1 there
    // but maps to 0 here. Looking up with at() throws on a missing key instead of inserting one.
    EXPECT_EQ(Node::SerializationObjectKeyStringsMap.at("BaseClass"), 0);
    EXPECT_EQ(Node::SerializationObjectKeyStringsMap.at("Version"), 2);
    EXPECT_EQ(Node::SerializationObjectKeyStringsMap.at("Double"), Node::LowLevelRepresentationTypeDouble);
    EXPECT_EQ(Node::SerializationObjectKeyStringsMap.at("BOOL"), Node::LowLevelRepresentationTypeBOOL);
    EXPECT_EQ(InitSXMediaPlayerSerializationObjectKeyMap(), Node::SerializationObjectKeyStringsMap);
}

// Getters do not convert between kinds: reading a double as Int32 fails and leaves the caller's
// variable as it was, here 77.
TEST(SerializationNode, GettersCheckOutputAndKind) {
    auto n = NewNode();
    n->SetDouble(2.5);
    int i = 77;
    EXPECT_EQ(n->GetInt32(&i), ERROR_INVALID_OP);
    EXPECT_EQ(i, 77);
    n->SetInt32(-4);
    EXPECT_EQ(n->GetInt32(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(n->GetInt32(&i), ERROR_OKAY);
    EXPECT_EQ(i, -4);
    // Enum and Int32 share storage but are distinct kinds.
    EXPECT_EQ(n->GetEnum(&i), ERROR_INVALID_OP);

    // One row per kind. The lambdas hide the differing value types, and the null flag makes the
    // same getter run with a null output pointer.
    struct Check {
        const char* what;
        std::function<void(Node&)> set;
        std::function<Type(Node&, bool null)> get;
    };
    long long ll = 0;
    unsigned u = 0;
    unsigned long long ull = 0;
    double d = 0;
    bool b = false;
    std::string s;
    SXMediaPlayerCrossPlatformGUID g = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    // The getters capture the locals above by reference, so the values read in the loop are still
    // there for the checks after it. Those locals must outlive the table.
    const Check checks[] = {
        {"Enum", [](Node& x) { x.SetEnum(-9); }, [&](Node& x, bool z) { return x.GetEnum(z ? nullptr : &i); }},
        {"Int64", [](Node& x) { x.SetInt64(-(1LL << 60)); },
         [&](Node& x, bool z) { return x.GetInt64(z ? nullptr : &ll); }},
        {"UInt32", [](Node& x) { x.SetUInt32(4000000000u); },
         [&](Node& x, bool z) { return x.GetUInt32(z ? nullptr : &u); }},
        {"UInt64", [](Node& x) { x.SetUInt64(~0ULL); },
         [&](Node& x, bool z) { return x.GetUInt64(z ? nullptr : &ull); }},
        {"Double", [](Node& x) { x.SetDouble(0.1); }, [&](Node& x, bool z) { return x.GetDouble(z ? nullptr : &d); }},
        {"BOOL", [](Node& x) { x.SetBOOL(true); }, [&](Node& x, bool z) { return x.GetBOOL(z ? nullptr : &b); }},
        {"String", [](Node& x) { x.SetString("text"); },
         [&](Node& x, bool z) { return x.GetString(z ? nullptr : &s); }},
        {"GUID", [](Node& x) { x.SetGUID(SXMediaPlayerCrossPlatformGUID("00000000-0000-0000-0000-0000000000aa")); },
         [&](Node& x, bool z) { return x.GetGUID(z ? nullptr : &g); }},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.what);
        auto x = NewNode();
        // This has to run before the setter: a fresh node is of the empty kind, so every getter in
        // the table must refuse it.
        EXPECT_EQ(c.get(*x, false), ERROR_INVALID_OP);
        c.set(*x);
        EXPECT_EQ(c.get(*x, true), ERROR_INVALID_ARG);
        EXPECT_EQ(c.get(*x, false), ERROR_OKAY);
    }
    // The inputs are chosen to expose narrowing or a lost sign. For example, 4000000000 is above
    // the signed 32-bit maximum of 2147483647, and -(1LL << 60) needs 64 bits.
    EXPECT_EQ(i, -9);
    EXPECT_EQ(ll, -(1LL << 60));
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(ull, ~0ULL);
    EXPECT_EQ(d, 0.1);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "text");
    EXPECT_EQ(g.Get(), "00000000-0000-0000-0000-0000000000aa");
}

TEST(SerializationNode, SetterDropsChildrenAndBlock) {
    auto n = NewNode();
    Node::PropertyMap children{{"a", Node::Create()}, {"b", Node::Create()}};
    children["a"]->SetInt32(1);
    EXPECT_EQ(n->SetMap(children), ERROR_OKAY);
    // SetMap takes the children over and empties the caller's map, so the caller is left with no
    // pointers to free.
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeProperties);
    // Under ASan a leak or double free of the two children shows here.
    EXPECT_EQ(n->SetDouble(3.5), ERROR_OKAY);
    Node::PropertyMap out;
    EXPECT_EQ(n->GetMap(&out), ERROR_INVALID_OP);
    // The cast picks one of the GetMap overloads, since a bare nullptr would be ambiguous. The
    // node holds a double at this point, so the result also shows that the null check comes before
    // the kind check.
    EXPECT_EQ(n->GetMap(static_cast<Node::PropertyMap*>(nullptr)), ERROR_INVALID_ARG);

    unsigned char bytes[3] = {1, 2, 3};
    n->SetData(bytes, 3);
    n->SetBOOL(false);
    unsigned long long size = 0;
    // The setter changed the kind to BOOL, so the answer is ERROR_INVALID_OP. A node still of the
    // data kind but without its block answers ERROR_INVALID_OBJECT instead.
    EXPECT_EQ(n->GetData(nullptr, &size), ERROR_INVALID_OP);
}

TEST(SerializationNode, BoolReadsTrueOnlyForOne) {
    auto n = NewNode();
    n->SetBOOL(true);
    // Starting from false means the first read must really write true, and the second must write
    // false over it.
    bool b = false;
    n->GetBOOL(&b);
    EXPECT_TRUE(b);
    n->SetBOOL(false);
    n->GetBOOL(&b);
    EXPECT_FALSE(b);
}

TEST(SerializationNode, MapsHandBackTheirChildren) {
    auto n = NewNode();
    Node* seven = Node::Create();
    seven->SetString("x");
    Node::IndexMap children{{7, seven}, {1025, Node::Create()}};
    n->SetMap(children);
    // The entry under 99 must vanish: GetMap replaces the output's contents, so the size below is
    // 2 and not 3.
    Node::IndexMap out{{99, nullptr}};
    ASSERT_EQ(n->GetMap(&out), ERROR_OKAY);
    ASSERT_EQ(out.size(), 2u);
    // The same pointer comes back, not a copy. The test frees nothing, because the children still
    // belong to the node.
    EXPECT_EQ(out.at(7), seven);
    Node::PropertyMap props;
    EXPECT_EQ(n->GetMap(&props), ERROR_INVALID_OP);
}

TEST(SerializationNode, DataBlocks) {
    auto n = NewNode();
    n->SetString("keep");
    unsigned char bytes[4] = {0x00, 0x7F, 0x80, 0xFF};
    // Bad arguments are refused before anything changes, so the string set earlier is still
    // readable.
    EXPECT_EQ(n->SetData(nullptr, 4), ERROR_INVALID_ARG);
    EXPECT_EQ(n->SetData(bytes, 0), ERROR_INVALID_ARG);
    std::string s;
    EXPECT_EQ(n->GetString(&s), ERROR_OKAY);
    EXPECT_EQ(s, "keep");

    ASSERT_EQ(n->SetData(bytes, 4), ERROR_OKAY);
    // One of the two outputs may be null, but not both. A caller can ask for the size first, then
    // pass a buffer with room for the whole block.
    EXPECT_EQ(n->GetData(nullptr, nullptr), ERROR_INVALID_ARG);
    unsigned long long size = 0;
    EXPECT_EQ(n->GetData(nullptr, &size), ERROR_OKAY);
    EXPECT_EQ(size, 4u);
    unsigned char copy[4] = {};
    EXPECT_EQ(n->GetData(copy, nullptr), ERROR_OKAY);
    EXPECT_EQ(0, memcmp(copy, bytes, 4));

    // ClearData drops the bytes but not the kind. GetData and Print must both cope with a data
    // node that has no block, and each reports its own error.
    EXPECT_EQ(n->ClearData(), ERROR_OKAY);
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeData);
    EXPECT_EQ(n->GetData(nullptr, &size), ERROR_INVALID_OBJECT);
    Type status;
    Printed(*n, 0, &status);
    EXPECT_EQ(status, ERROR_OP_FAILED);
}

TEST(SerializationNode, EmptyAggregates) {
    auto n = NewNode();
    n->SetInt32(5);
    // A string is not an aggregate, so the call fails, yet the earlier Int32 is gone afterwards.
    // Unlike a refused SetData, this refusal does not leave the node as it was.
    EXPECT_EQ(n->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeString),
              ERROR_INVALID_ARG);
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeEmpty);
    EXPECT_EQ(n->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeProperties), ERROR_OKAY);
    Node::PropertyMap props{{"stale", nullptr}};
    EXPECT_EQ(n->GetMap(&props), ERROR_OKAY);
    EXPECT_TRUE(props.empty());
    EXPECT_EQ(n->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeEnumIndexMap),
              ERROR_OKAY);
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeEnumIndexMap);
}

// Clear resets the value only. The class name and version survive it, and the name needs its own
// call to go away.
TEST(SerializationNode, ClearKeepsTagAndScalars) {
    auto n = NewNode();
    n->SetSerializedClassName("SXThing");
    n->SetVersion(3);
    n->SetString("s");
    EXPECT_EQ(n->Clear(), ERROR_OKAY);
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeEmpty);
    EXPECT_EQ(n->GetSerializedClassName(), "SXThing");
    EXPECT_EQ(n->GetVersion(), 3u);
    n->ClearSerializedClassName();
    EXPECT_EQ(n->GetSerializedClassName(), "");
}

TEST(SerializationNode, AssumeIdentityMovesChildrenAndBlock) {
    auto target = NewNode();
    EXPECT_EQ(target->AssumeIdentity(nullptr), ERROR_INVALID_ARG);
    target->SetString("old");

    auto source = NewNode();
    source->SetSerializedClassName("SXSource");
    source->SetVersion(2);
    Node* child = Node::Create();
    child->SetDouble(1.25);
    Node::PropertyMap children{{"x", child}};
    source->SetMap(children);

    ASSERT_EQ(target->AssumeIdentity(source.get()), ERROR_OKAY);
    EXPECT_EQ(target->GetSerializedClassName(), "SXSource");
    EXPECT_EQ(target->GetVersion(), 2u);
    Node::PropertyMap moved;
    ASSERT_EQ(target->GetMap(&moved), ERROR_OKAY);
    // The child itself changes owner; it is not cloned, so the pointer taken before the move stays
    // valid.
    EXPECT_EQ(moved.at("x"), child);

    // The source keeps its tag and kind but no longer owns the children.
    EXPECT_EQ(source->GetSerializedClassName(), "SXSource");
    EXPECT_EQ(source->GetLowLevelRepresentationType(), Node::LowLevelRepresentationTypeProperties);
    Node::PropertyMap left;
    ASSERT_EQ(source->GetMap(&left), ERROR_OKAY);
    EXPECT_TRUE(left.empty());
    // Destroying the source before reading the child proves the handover: a child still owned by
    // the source would be freed here.
    source.reset();
    double d = 0;
    EXPECT_EQ(moved.at("x")->GetDouble(&d), ERROR_OKAY);
    EXPECT_EQ(d, 1.25);

    // A data block moves too.
    auto blockSource = NewNode();
    unsigned char bytes[2] = {9, 8};
    blockSource->SetData(bytes, 2);
    target->AssumeIdentity(blockSource.get());
    unsigned long long size = 0;
    EXPECT_EQ(target->GetData(nullptr, &size), ERROR_OKAY);
    EXPECT_EQ(size, 2u);
    // The source stays of the data kind with no block, the same state ClearData leaves.
    EXPECT_EQ(blockSource->GetData(nullptr, &size), ERROR_INVALID_OBJECT);

    // Taking over its own identity must leave the block in place, which the size query after it
    // confirms.
    EXPECT_EQ(target->AssumeIdentity(target.get()), ERROR_OKAY);
    EXPECT_EQ(target->GetData(nullptr, &size), ERROR_OKAY);
}

TEST(SerializationNode, PrintIndentsByDepth) {
    auto n = NewNode();
    n->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualSolidColor");
    n->SetVersion(1);
    Node* a = Node::Create();
    a->SetDouble(0.25);
    Node* b = Node::Create();
    b->SetBOOL(true);
    Node* c = Node::Create();
    c->SetUInt32(4294967295u);
    Node* d = Node::Create();
    d->SetUInt64(18446744073709551615ULL);
    Node* e = Node::Create();
    e->SetGUID(SXMediaPlayerCrossPlatformGUID::NULLGUID);
    Node* f = Node::Create();
    unsigned char bytes[3] = {'a', 'b', 'c'};
    f->SetData(bytes, 3);
    Node* g = Node::Create();
    g->SetSerializedClassName("SXInner");
    g->SetVersion(2);
    Node* h = Node::Create();
    h->SetInt64(-5);
    Node::IndexMap inner{{1, h}};
    g->SetMap(inner);
    // Keys are not printed, so the expected lines are told apart only by their order, a to g.
    Node::PropertyMap props{{"NormalizedColorA", a}, {"b", b}, {"c", c}, {"d", d}, {"e", e}, {"f", f}, {"g", g}};
    n->SetMap(props);

    // Depth 2 puts two bars before the node's own tag, three before its children and four before
    // the Int64 inside g. Children without a class name or version print just their value line,
    // and the data block appears as raw text without a label.
    EXPECT_EQ(Printed(*n, 2),
              "|\t|\tSerializedClassName:SXMediaPlayerPlayListEntryVisualSolidColor\n"
              "|\t|\tVersion:1\n"
              "|\t|\t|\tDouble Value:0.250000\n"
              "|\t|\t|\tBOOL Value:true\n"
              "|\t|\t|\tUInt32 Value:-1\n"
              "|\t|\t|\tUInt64 Value:18446744073709551615\n"
              "|\t|\t|\tGUID Value:00000000-0000-0000-0000-000000000000\n"
              "|\t|\t|\tabc\n"
              "|\t|\t|\tSerializedClassName:SXInner\n"
              "|\t|\t|\tVersion:2\n"
              "|\t|\t|\t|\tInt64 Value:-5\n");
}

// SetMap accepts a null child, so the fault surfaces only when Print reaches the entry.
TEST(SerializationNode, PrintRefusesNullChild) {
    auto n = NewNode();
    Node::PropertyMap props{{"a", nullptr}};
    n->SetMap(props);
    Type status;
    Printed(*n, 0, &status);
    EXPECT_EQ(status, ERROR_INVALID_OBJECT);
}

}  // namespace
