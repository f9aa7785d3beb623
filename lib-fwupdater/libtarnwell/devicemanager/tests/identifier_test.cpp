// Identifier comparisons, the status names and the manager's default bodies.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell {
namespace {

using Text = DeviceIDImpl<std::string>;
using Location = DeviceIDImpl<unsigned int>;

std::shared_ptr<DeviceIdentifier> text(const std::string& value) {
    return std::make_shared<Text>(value);
}
std::shared_ptr<DeviceIdentifier> location(unsigned int value) {
    return std::make_shared<Location>(value);
}

TEST(IdentifierTest, TextsCompareByteByByteShorterFirst) {
    struct Case {
        std::string a, b;
        bool equal, less;
    };
    const Case cases[] = {
        {"AB", "ABC", false, true}, {"AB", "AC", false, true}, {"AB", "AB", true, false},
        {"B", "A", false, false},   {"", "A", false, true},    {"\x7F", "\x80", false, true},  // bytes are unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(text(c.a) == text(c.b), c.equal);
        EXPECT_EQ(text(c.a) < text(c.b), c.less);
        EXPECT_EQ(*text(c.a) == *text(c.b), c.equal);
        EXPECT_EQ(*text(c.a) < *text(c.b), c.less);
    }
}

TEST(IdentifierTest, DistinctObjectsWithOneValueAreOneKey) {
    std::map<std::shared_ptr<DeviceIdentifier>, int, IdentifierLess> devices;
    devices[text("SER-1")] = 1;
    devices[location(0x14100000)] = 2;
    EXPECT_EQ(devices.count(text("SER-1")), 1u);
    EXPECT_EQ(devices.count(location(0x14100000)), 1u);
    EXPECT_EQ(devices.count(location(0x14200000)), 0u);
    devices[text("SER-1")] = 3;
    EXPECT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[text("SER-1")], 3);
}

TEST(IdentifierTest, KindsHaveOneClassIdEachAndOrderByIt) {
    auto a = text("zzz");
    auto b = location(0);
    EXPECT_GE(a->classId_, 1);
    EXPECT_GE(b->classId_, 1);
    EXPECT_NE(a->classId_, b->classId_);
    EXPECT_EQ(text("other")->classId_, a->classId_);
    EXPECT_EQ(location(7)->classId_, b->classId_);
    EXPECT_GT(DeviceIdentifier::idClassCount_, std::max(a->classId_, b->classId_));

    // Different kinds never compare equal and order by class id, whatever
    // their values.
    EXPECT_FALSE(a == b);
    bool textFirst = a->classId_ < b->classId_;
    EXPECT_EQ(a < b, textFirst);
    EXPECT_EQ(b < a, !textFirst);
    EXPECT_EQ(*a < *b, textFirst);
}

TEST(IdentifierTest, LocationsCompareAsNumbersAndNullOrdersFirst) {
    EXPECT_TRUE(location(1) < location(0x80000000u));
    EXPECT_FALSE(location(0x80000000u) < location(1));
    EXPECT_TRUE(location(5) == location(5));
    std::shared_ptr<DeviceIdentifier> none;
    EXPECT_TRUE(none == std::shared_ptr<DeviceIdentifier>());
    EXPECT_FALSE(none == location(5));
    EXPECT_TRUE(none < location(5));
    EXPECT_FALSE(location(5) < none);
}

TEST(StatusTest, NamesEveryCode) {
    EXPECT_STREQ(ResultText(SUCCESS), "SUCCESS");
    EXPECT_STREQ(ResultText(BUSY), "BUSY");
    EXPECT_STREQ(ResultText(COMMUNICATION_FAILURE), "COMMUNICATION_FAILURE");
    EXPECT_STREQ(ResultText(UNSET), "UNSET");
    EXPECT_STREQ(ResultText(static_cast<Status>(17)), "UNKNOWN");
    EXPECT_STREQ(ResultText(static_cast<Status>(-1)), "UNKNOWN");
}

TEST(DeviceManagerBaseTest, DefaultBodiesAnswerFailureAndCallNothing) {
    struct Plain : DeviceManager {};
    struct Connections : DeviceConnectionCallback {
        void connected(DeviceInfo) override { ++calls; }
        void terminated(std::shared_ptr<DeviceIdentifier>) override { ++calls; }
        int calls = 0;
    } connections;
    struct Operation : DeviceOperationCallback {
        void started(std::shared_ptr<DeviceIdentifier>) override { ++calls; }
        void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus&) override { ++calls; }
        void completed(std::shared_ptr<DeviceIdentifier>, const Status&) override { ++calls; }
        int calls = 0;
    } operation;
    Plain manager;
    int answers = 0;
    DeviceDetails details{{"keep", "me"}};
    manager.registerLogger([](const LogType&, const std::string&) {});
    EXPECT_EQ(manager.registerType(DEVICE_TYPE_VORTEN, connections), FAILURE);
    manager.getDeviceDetails(text("A"), [&answers](auto&, auto&, auto&) { ++answers; });
    EXPECT_EQ(manager.verifyFirmware(text("A"), "/nonexistent", details), FAILURE);
    manager.downloadFirmware(text("A"), "/nonexistent", operation);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(connections.calls, 0);
    EXPECT_EQ(operation.calls, 0);
    EXPECT_EQ(details.size(), 1u);
}

}  // namespace
}  // namespace kavro::tarnwell
