/*
 * Pins the exact JSON text a message class produces and what it accepts back. A small status class
 * adds four members to the header that its base class handles, and the tests compare serialized
 * text literally, down to tabs and order. Unset members are left out of that text, so the text
 * also reveals what a parse has set. A second class covers replies, whose topic is a stored value
 * instead of a constant.
 */
#include <gtest/gtest.h>

#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgProgress.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

using namespace PVMessageBus;

namespace {

class TestStatus : public PVMsgBase {
public:
    // The names given here are the JSON keys. The return code takes none and appears under
    // "ReturnCode".
    TestStatus() : count("count"), big("big"), code(), progress("progress") {}
    std::string GetMsgGuid() override { return guid; }
    std::string Topic() override { return "kavro/test/status/thing"; }
    // The order of these calls is the order of the members in the text, which
    // HeaderOrderThenOwnMembers compares literally.
    void SerializeUniqueFields(void* o) override {
        count.serialize(o);
        big.serialize(o);
        code.serialize(o);
        progress.serialize(o);
    }
    void DeserializeUniqueFields(void* o) override {
        count.deserialize(o);
        big.deserialize(o);
        code.deserialize(o);
        progress.deserialize(o);
    }

    // A variable instead of a literal in GetMsgGuid(), so that a test can empty it and see
    // "msgGUID" disappear from the text.
    std::string guid = "Test::PVMsgTestStatus";
    IntValueObj count;
    Int64ValueObj big;
    PVMsgReturnCode code;
    PVMsgProgress progress;
};

class TestReply : public PVMsgReplyBase {
public:
    std::string GetMsgGuid() override { return "Test::PVMsgTestReply"; }
};

TEST(Message, OnlyIdentityWhenNothingSet) {
    TestStatus m;
    EXPECT_EQ(m.SerializeAsString(), "{\n\t\"msgGUID\":\t\"Test::PVMsgTestStatus\"\n}");
    m.SetSender("");  // set, but an empty header string is not written
    m.SetVersion("");
    EXPECT_EQ(m.SerializeAsString(), "{\n\t\"msgGUID\":\t\"Test::PVMsgTestStatus\"\n}");

    m.guid.clear();
    EXPECT_EQ(m.SerializeAsString(), "{\n}");
}

TEST(Message, HeaderOrderThenOwnMembers) {
    TestStatus m;
    // Set in a different order from the expected text, so the test fails if the output followed
    // the order of the setters.
    m.count.setVal(3);
    m.SetPriority(1);
    m.SetVersion("1.0");
    m.SetReplyTopic("kavro/x/response/x_7");
    m.SetSender("x");
    m.SetMsgId("42");
    // Above 2147483647, so it survives only if the member is written and read as 64 bits.
    m.big.setVal(5000000000LL);
    m.code.SetCode(7);
    // Only the numerator is set, yet the text also has the denominator, with its default of 1.
    m.progress.setNumerator(3);
    EXPECT_EQ(m.SerializeAsString(),
              "{\n"
              "\t\"msgGUID\":\t\"Test::PVMsgTestStatus\",\n"
              "\t\"id\":\t\"42\",\n"
              "\t\"sender\":\t\"x\",\n"
              "\t\"replyTopic\":\t\"kavro/x/response/x_7\",\n"
              "\t\"version\":\t\"1.0\",\n"
              "\t\"priority\":\t1,\n"
              "\t\"count\":\t3,\n"
              "\t\"big\":\t5000000000,\n"
              "\t\"ReturnCode\":\t{\n"
              "\t\t\"Code\":\t7\n"
              "\t},\n"
              "\t\"progress\":\t{\n"
              "\t\t\"numerator\":\t3,\n"
              "\t\t\"denominator\":\t1\n"
              "\t}\n"
              "}");

    TestStatus back;
    ASSERT_TRUE(back.DeserializeString(m.SerializeAsString()));
    EXPECT_EQ(back.GetMsgId(), "42");
    EXPECT_EQ(back.Sender(), "x");
    EXPECT_EQ(back.ReplyTopic(), "kavro/x/response/x_7");
    EXPECT_EQ(back.GetVersion(), "1.0");
    EXPECT_EQ(back.GetPriority(), 1);
    EXPECT_EQ(back.count.getVal(), 3);
    EXPECT_EQ(back.big.getVal(), 5000000000LL);
    EXPECT_EQ(back.code.Code(), 7);
    EXPECT_FALSE(back.code.DebugMessage().size());
    EXPECT_EQ(back.progress.getNumerator(), 3.0);
    // Parsing must not turn an unset member into a set one, or this second text would gain a key.
    EXPECT_EQ(back.SerializeAsString(), m.SerializeAsString());
}

TEST(Message, IdentityCheck) {
    struct Case {
        const char* payload;
        bool accepted;
    };
    // An absent "msgGUID" is accepted. When present, its key matches in any letter case but its
    // value must be a string equal to the class's own, case included. A root that is not an
    // object, or broken JSON, is refused.
    const Case cases[] = {
        {R"({"id":"1","count":4})", true},
        {R"({"msgGUID":"Test::PVMsgTestStatus","id":"1","count":4})", true},
        {R"({"MSGGUID":"Test::PVMsgTestStatus","id":"1","count":4})", true},
        {R"({"msgGUID":"test::pvmsgteststatus","id":"1","count":4})", false},
        {R"({"msgGUID":"Other::PVMsgOther","id":"1","count":4})", false},
        {R"({"msgGUID":5,"id":"1","count":4})", false},
        {R"({"msgGUID":null,"id":"1","count":4})", false},
        {R"([{"id":"1"}])", false},
        {R"("text")", false},
        {R"({"id":"1",)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        TestStatus m;
        EXPECT_EQ(m.DeserializeString(c.payload), c.accepted);
        // The class's own members are read only once the identity passed.
        EXPECT_EQ(m.count.isSet(), c.accepted);
    }

    // Header members read before a failed check stay in the object.
    TestStatus m;
    // A false result therefore does not mean an untouched object: callers must not read the header
    // as proof of a good parse.
    EXPECT_FALSE(m.DeserializeString(R"({"msgGUID":"Other::X","id":"9","sender":"s","priority":2})"));
    EXPECT_EQ(m.GetMsgId(), "9");
    EXPECT_EQ(m.Sender(), "s");
    EXPECT_EQ(m.GetPriority(), 2);
}

TEST(Message, PriorityForms) {
    struct Case {
        const char* payload;
        bool set;
        int value;
    };
    // Numbers are cut, not rounded (1.7 gives 1), true counts as 1, and a string must be a number
    // to its end, so "3" is read and "3x" is not. 5000000000 does not fit an int and leaves the
    // priority unset.
    const Case cases[] = {
        {R"({"priority":null})", false, 0}, {R"({"priority":"3"})", true, 3},  {R"({"priority":"3x"})", false, 0},
        {R"({"priority":""})", false, 0},   {R"({"PRIORITY":1})", true, 1},    {R"({"priority":true})", true, 1},
        {R"({"priority":1.7})", true, 1},   {R"({"priority":[1]})", false, 0}, {R"({"priority":5000000000})", false, 0},
        {R"({"priority":-2})", true, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        TestStatus m;
        // An unusable priority does not fail the whole message.
        ASSERT_TRUE(m.DeserializeString(c.payload));
        // GetPriority() returns 0 when nothing is set, so only the text tells unset apart from
        // zero.
        EXPECT_EQ(m.SerializeAsString().find("priority") != std::string::npos, c.set);
        EXPECT_EQ(m.GetPriority(), c.value);
    }
}

TEST(Message, ReplyTopicDecidedAtRunTime) {
    TestReply r;
    EXPECT_EQ(r.Topic(), "");
    r.SetTopic("kavro/a/response/a_12");
    EXPECT_EQ(r.Topic(), "kavro/a/response/a_12");
    // Code that holds only the base type must still reach the stored topic through the virtual
    // call.
    PVMsgBase* base = &r;
    EXPECT_EQ(base->Topic(), "kavro/a/response/a_12");
    EXPECT_EQ(base->GetMsgGuid(), "Test::PVMsgTestReply");
}

}  // namespace
