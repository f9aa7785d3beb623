#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgProgress.h"
#include "kavro/msgbus/PVMsgReturnCode.h"
#include "kavro/msgbus/SerializableObj.h"

using namespace PVMessageBus;

namespace {

struct Json {
    explicit Json(const char* text) : root(cJSON_Parse(text)) {}
    Json() : root(cJSON_CreateObject()) {}
    ~Json() { cJSON_Delete(root); }
    std::string compact() const {
        char* t = cJSON_PrintUnformatted(root);
        std::string s = t ? t : "";
        cJSON_free(t);
        return s;
    }
    cJSON* root;
};

// Writes one member into an empty object and returns the compact text.
std::string written(SerializableObj& member) {
    Json out;
    member.serialize(out.root);
    return out.compact();
}

TEST(ValueObjects, WrittenOnlyWhenSet) {
    IntValueObj i("i");
    StringValueObj s("s");
    BoolValueObj b("b");
    FloatingPtValueObj f("f");
    Int64ValueObj l("l");
    for (SerializableObj* m : std::vector<SerializableObj*>{&i, &s, &b, &f, &l}) {
        EXPECT_FALSE(m->isSet());
        EXPECT_EQ(written(*m), "{}");
        m->serialize(nullptr);
    }
    i.setVal(0);
    s.setVal("");
    b.setVal(false);
    f.setVal(0.5);
    l.setVal(-5000000000LL);
    EXPECT_EQ(written(i), "{\"i\":0}");
    EXPECT_EQ(written(s), "{\"s\":\"\"}");
    EXPECT_EQ(written(b), "{\"b\":false}");
    EXPECT_EQ(written(f), "{\"f\":0.50000000000000000000}");
    EXPECT_EQ(written(l), "{\"l\":-5000000000}");
}

TEST(ValueObjects, ReadingByKind) {
    Json in(R"({"f":false,"t":true,"n":42,"neg":-7,"frac":1.5,"big":5000000000,"huge":9223372036854775807,
               "s":"17","sx":"17x","sneg":"-3","str":"text","nul":null,"arr":[1],"obj":{}})");
    struct Case {
        const char* key;
        bool intSet;
        int intValue;
        bool int64Set;
        int64_t int64Value;
    };
    const Case cases[] = {
        {"f", true, 0, true, 0},
        {"t", true, 1, true, 1},
        {"n", true, 42, true, 42},
        {"neg", true, -7, true, -7},
        {"frac", true, 1, true, 1},
        {"big", false, 0, true, 5000000000LL},
        {"huge", false, 0, true, INT64_MAX},
        {"s", true, 17, true, 17},
        {"sx", false, 0, false, 0},
        {"sneg", true, -3, true, -3},
        {"str", false, 0, false, 0},
        {"nul", false, 0, false, 0},
        {"arr", false, 0, false, 0},
        {"obj", false, 0, false, 0},
        {"missing", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        IntValueObj i(c.key);
        Int64ValueObj l(c.key);
        i.deserialize(in.root);
        l.deserialize(in.root);
        EXPECT_EQ(i.isSet(), c.intSet);
        EXPECT_EQ(i.getVal(), c.intValue);
        EXPECT_EQ(l.isSet(), c.int64Set);
        EXPECT_EQ(l.getVal(), c.int64Value);
    }

    StringValueObj s("STR"), notString("n");
    BoolValueObj b("t"), notBool("n");
    FloatingPtValueObj f("frac"), fBig("big"), notFloat("s");
    for (SerializableObj* m : std::vector<SerializableObj*>{&s, &notString, &b, &notBool, &f, &fBig, &notFloat})
        m->deserialize(in.root);
    EXPECT_EQ(s.getVal(), "text");
    EXPECT_FALSE(notString.isSet());
    EXPECT_TRUE(b.getVal());
    EXPECT_FALSE(notBool.isSet());
    EXPECT_EQ(f.getVal(), 1.5);
    EXPECT_EQ(fBig.getVal(), 5000000000.0);
    EXPECT_FALSE(notFloat.isSet());
}

TEST(ValueObjects, NullOrMissingLeavesValueAndFlag) {
    Json in(R"({"a":null})");
    StringValueObj a("a");
    a.setVal("kept");
    a.deserialize(in.root);
    a.deserialize(nullptr);
    EXPECT_EQ(a.getVal(), "kept");
    EXPECT_TRUE(a.isSet());
}

TEST(ValueObjects, Int64RoundTripsExactly) {
    Json in(R"({"v":5000000000})");
    Int64ValueObj v("v");
    v.deserialize(in.root);
    EXPECT_EQ(written(v), "{\"v\":5000000000}");
}

TEST(ValueObjects, Lists) {
    Json in(R"({"s":["a",1,"b",null],"i":[1,true,false,"4","4x",2.9,5000000000,{}],
               "l":[5000000000,"-6",1.5,[]],"d":[0.5,5000000000,"1",2]})");
    StringArrayValueObj s("s");
    IntArrayValueObj i("i");
    Int64ArrayValueObj l("l");
    FloatingPtArrayValueObj d("d");
    s.push_back("first");  // reading appends
    s.deserialize(in.root);
    i.deserialize(in.root);
    l.deserialize(in.root);
    d.deserialize(in.root);
    EXPECT_EQ(s.getVal(), (std::vector<std::string>{"first", "a", "b"}));
    EXPECT_EQ(i.getVal(), (std::vector<int>{1, 1, 0, 4, 2}));
    EXPECT_EQ(l.getVal(), (std::vector<int64_t>{5000000000LL, -6, 1}));
    EXPECT_EQ(d.getVal(), (std::vector<double>{0.5, 2}));

    EXPECT_EQ(written(s), "{\"s\":[\"first\",\"a\",\"b\"]}");
    EXPECT_EQ(written(i), "{\"i\":[1,1,0,4,2]}");
    EXPECT_EQ(written(l), "{\"l\":[5000000000,-6,1]}");
    EXPECT_EQ(written(d), "{\"d\":[0.50000000000000000000,2]}");

    s.remove_val("a");
    s.remove_val("absent");
    EXPECT_EQ(s.getVal(), (std::vector<std::string>{"first", "b"}));
    s.remove_val("first");
    s.remove_val("b");
    EXPECT_TRUE(s.isSet());
    EXPECT_EQ(written(s), "{\"s\":[]}");

    StringArrayValueObj notList("s");
    Json wrong(R"({"s":"a"})");
    notList.deserialize(wrong.root);
    EXPECT_FALSE(notList.isSet());
}

TEST(Records, ReturnCodeWritesOnlyWhatIsSet) {
    PVMsgReturnCode rc;
    EXPECT_FALSE(rc.isSet());
    EXPECT_EQ(written(rc), "{}");
    rc.SetCode(404);
    EXPECT_EQ(written(rc), "{\"ReturnCode\":{\"Code\":404}}");
    rc.SetDebugMessage("not found");
    rc.SetCallStack("a\nb");
    EXPECT_EQ(written(rc), "{\"ReturnCode\":{\"Code\":404,\"DebugMessage\":\"not found\",\"CallStack\":\"a\\nb\"}}");

    PVMsgReturnCode onlyMessage;
    onlyMessage.SetDebugMessage("x");
    EXPECT_TRUE(onlyMessage.isSet());

    Json in(R"({"returncode":{"code":"12","debugmessage":"m"}})");
    PVMsgReturnCode back;
    back.deserialize(in.root);
    EXPECT_EQ(back.Code(), 12);
    EXPECT_EQ(back.DebugMessage(), "m");
    EXPECT_EQ(back.CallStack(), "");
}

TEST(Records, Progress) {
    PVMsgProgress p("progress");
    EXPECT_FALSE(p.isSet());
    EXPECT_EQ(p.getDenominator(), 1.0);
    EXPECT_EQ(written(p), "{}");
    p.setNumerator(3);
    EXPECT_EQ(written(p), "{\"progress\":{\"numerator\":3,\"denominator\":1}}");
    p.setDenominator(0.5);
    EXPECT_EQ(written(p), "{\"progress\":{\"numerator\":3,\"denominator\":0.50000000000000000000}}");

    Json in(R"({"progress":{"numerator":2,"denominator":8}})");
    PVMsgProgress back("progress");
    back.deserialize(in.root);
    EXPECT_EQ(back.getNumerator(), 2.0);
    EXPECT_EQ(back.getDenominator(), 8.0);
}

// A record as other services define them, with a nested record and a list.
class Clip : public SerializableObj {
public:
    explicit Clip(std::string name = "clip") : SerializableObj(std::move(name)), id("id"), tags("tags"), result() {}
    bool isSet() const override { return id.isSet() || tags.isSet() || result.isSet(); }
    void onSerialize(cJSON* parent) override {
        cJSON* o = addRecordObject(parent, mValueName);
        id.serialize(o);
        tags.serialize(o);
        result.serialize(o);
    }
    void onDeserialize(cJSON* member) override {
        id.deserialize(member);
        tags.deserialize(member);
        result.deserialize(member);
    }
    Int64ValueObj id;
    StringArrayValueObj tags;
    PVMsgReturnCode result;
};

TEST(Records, NestedRecordsAndListsOfRecords) {
    RecordArrayValueObj<Clip> clips("clips");
    Clip a("");
    a.id.setVal(5000000001LL);
    a.tags.push_back("x");
    Clip b("");
    b.result.SetCode(3);
    clips.push_back(a);
    clips.push_back(b);
    const std::string text = written(clips);
    EXPECT_EQ(text, "{\"clips\":[{\"id\":5000000001,\"tags\":[\"x\"]},{\"ReturnCode\":{\"Code\":3}}]}");

    Json in(text.c_str());
    RecordArrayValueObj<Clip> back("clips");
    back.deserialize(in.root);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id.getVal(), 5000000001LL);
    EXPECT_EQ(back[0].tags.getVal(), std::vector<std::string>{"x"});
    EXPECT_FALSE(back[0].result.isSet());
    EXPECT_EQ(back[1].result.Code(), 3);

    Json mixed(R"({"clips":[1,"x",null,{"id":2}]})");
    RecordArrayValueObj<Clip> onlyObjects("clips");
    onlyObjects.deserialize(mixed.root);
    ASSERT_EQ(onlyObjects.size(), 1u);
    EXPECT_EQ(onlyObjects[0].id.getVal(), 2);
}

// Each element of a list writes itself through serialize(): a record with
// nothing set leaves no element, and a list of such records an empty array.
TEST(Records, ListElementsThatAreNotSetLeaveNoElement) {
    RecordArrayValueObj<Clip> clips("clips");
    Clip unset("");
    Clip set("");
    set.id.setVal(7);
    clips.push_back(unset);
    clips.push_back(set);
    clips.push_back(unset);
    EXPECT_EQ(written(clips), "{\"clips\":[{\"id\":7}]}");

    RecordArrayValueObj<Clip> none("clips");
    none.push_back(unset);
    EXPECT_EQ(written(none), "{\"clips\":[]}");
}

// The counted list appends one record per child: elements that are not
// objects give records with nothing set, an object in place of the array
// counts its members, a string or number adds nothing, and reading again
// appends again.
TEST(Records, CountedListsReadEveryChild) {
    struct Case {
        const char* text;
        size_t count;
    };
    const Case cases[] = {
        {R"({"clips":[1,"x",null,{"id":2}]})", 4},
        {R"({"clips":{"a":{"id":2},"b":3}})", 2},
        {R"({"clips":"abc"})", 0},
        {R"({"clips":12})", 0},
        {R"({"clips":[]})", 0},
        {R"({"CLIPS":[{"id":2}]})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json in(c.text);
        CountedRecordArrayValueObj<Clip> list("clips");
        list.deserialize(in.root);
        EXPECT_EQ(list.size(), c.count);
        EXPECT_EQ(list.isSet(), c.count > 0);
    }
    Json in(R"({"clips":[1,{"id":2}]})");
    CountedRecordArrayValueObj<Clip> list("clips");
    list.deserialize(in.root);
    list.deserialize(in.root);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FALSE(list[0].isSet());
    EXPECT_EQ(list[1].id.getVal(), 2);
    EXPECT_EQ(list[3].id.getVal(), 2);
}

// Numbers carried as decimal text read the way strtoull reads them.
TEST(ValueObjects, DecimalTextReadsAsStrtoull) {
    StringValueObj size("Size");
    EXPECT_EQ(decimalTextValue(size), 0u);
    setDecimalText(size, 1ULL << 40);
    EXPECT_EQ(size.getVal(), "1099511627776");
    EXPECT_EQ(decimalTextValue(size), 1ULL << 40);
    setDecimalText(size, UINT64_MAX);
    EXPECT_EQ(size.getVal(), "18446744073709551615");
    const std::pair<const char*, unsigned long long> reads[] = {
        {"12.5", 12}, {"abc", 0}, {"", 0}, {"  42x", 42}, {"+7", 7}, {"99999999999999999999999", UINT64_MAX},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.first);
        size.setVal(r.first);
        EXPECT_EQ(decimalTextValue(size), r.second);
    }
}

// String members of the names, read together with deserializeMembers, hold
// what each holds read alone by its own lookup.
// Names given as constants are kept by their pointers; names given as
// strings are copies of their own (the strings made here are gone before the
// members are read).
template <typename Name>
void expectReadTogetherAsAlone(cJSON* object, const std::vector<Name>& names, bool copied) {
    std::vector<StringValueObj> together, alone;
    for (const auto& n : names) {
        together.emplace_back(copied ? MemberName(std::string(n)) : MemberName(n));
        alone.emplace_back(copied ? MemberName(std::string(n)) : MemberName(n));
        EXPECT_EQ(together.back().ValueName().constant(), !copied);
    }
    std::vector<SerializableObj*> members;
    for (auto& m : together)
        members.push_back(&m);
    deserializeMembers(object, members);
    for (size_t i = 0; i < names.size(); ++i) {
        alone[i].deserialize(object);
        EXPECT_EQ(together[i].isSet(), alone[i].isSet()) << names[i];
        EXPECT_EQ(together[i].getVal(), alone[i].getVal()) << names[i];
    }
}

}  // namespace

// Members read together find what each member's own lookup finds: the first
// key of its name, ignoring case, whatever the order of keys and members.
TEST(Records, MembersReadTogetherAsEachAlone) {
    const char* texts[] = {
        R"({"a":"1","b":"2","c":"3","d":"4"})",
        R"({"d":"4","c":"3","b":"2","a":"1"})",
        R"({"b":"2","x":"9","a":"1","d":"4"})",
        R"({"A":"1","b":"2","a":"dup","B":"dup","c":"3"})",
        R"({"c":"3","a":"1","c":"dup","b":"2","a":"dup"})",
        R"({"a":null,"b":"2","a":"dup"})",
        R"({"b":"2","a":"1","b":"dup","A":"dup","c":"3"})",
        R"({"x":"9","y":"8","c":"3"})",
        R"({})",
        R"([])",
    };
    // Members of the same name (ignoring case) each read the first key of it.
    const std::vector<std::vector<const char*>> orders = {{"a", "b", "c", "d"}, {"d", "b", "a", "c"}, {"c", "a"},
                                                          {"a", "A", "b"},      {"b", "a", "x", "a"}, {"B", "c", "b"}};
    // Twice over, the same lists of constant names come back on the thread.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* text : texts) {
            for (const auto& names : orders) {
                for (const bool copied : {false, true}) {
                    SCOPED_TRACE(std::string(text) + (copied ? " (copied names)" : " (constant names)"));
                    Json doc(text);
                    expectReadTogetherAsAlone(doc.root, names, copied);
                }
            }
        }
    }
}

// The same with long member lists, where names share the matched names'
// table slots and, past 254 members, the table is not used: lists of 60, 200
// and 300 members (among them names equal but for case) read texts holding
// their keys in order, in reverse, in other case, twice, and among unknown
// keys.
TEST(Records, LongMemberListsReadAsEachAlone) {
    for (const size_t count : {60u, 200u, 300u}) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(i % 7 == 3 ? "Member" + std::to_string(i - 1) : "member" + std::to_string(i));
        std::vector<std::string> texts(4, "{");
        for (size_t i = 0; i < count; ++i) {
            const std::string value = std::to_string(i);
            const std::string& key = names[i];
            std::string upper = key;
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            texts[0] += "\"" + key + "\":\"" + value + "\",";
            texts[1] += "\"" + names[count - 1 - i] + "\":\"r" + value + "\",";
            texts[2] += "\"" + upper + "\":\"u" + value + "\",\"" + key + "\":\"dup" + value + "\",";
            if (i % 3 == 0)
                texts[3] += "\"unknown" + value + "\":\"x\",\"" + key + "\":\"" + value + "\",";
        }
        for (std::string& text : texts)
            text.back() = '}';
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(count) + " members: " + text.substr(0, 60));
            Json doc(text.c_str());
            ASSERT_NE(doc.root, nullptr);
            expectReadTogetherAsAlone(doc.root, names, true);
        }
    }
}
