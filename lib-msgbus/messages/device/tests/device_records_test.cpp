// Device, firmware and card records: texts checked by Python's json module
// (a "CardInfo" string read as the message text it holds), the card message
// both ways through a real mosquitto broker, reading of hand-written lists,
// and the megabyte and footprint accessors at the limits of their types.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "BusTestSupport.h"
#include "DeviceFixtures.h"
#include "DeviceNumbers.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/device/PVDeviceRecords.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::DeviceService;
using msgtest::wireCase;

// A message that carries only a device list, as the list messages do.
class DeviceList : public PVMsgBase {
public:
    std::string GetMsgGuid() override { return "Test::DeviceList"; }
    std::string Topic() override { return "kavro/device/test/list"; }
    void SerializeUniqueFields(void* object) override { Devices.serialize(object); }
    void DeserializeUniqueFields(void* object) override { Devices.deserialize(object); }

    PVSerializableDeviceArray Devices;
};

std::unique_ptr<PVMsgBase> listOf(const std::vector<PVDeviceInfo>& devices) {
    auto list = std::make_unique<DeviceList>();
    for (const auto& d : devices)
        list->Devices.push_back(d);
    return list;
}

std::string listPairs(const std::string& devices) {
    return R"([["msgGUID","Test::DeviceList"],["DeviceArray",[)" + devices + "]]]";
}

// The card record's pairs with an empty "FirmwareArray" before "CardInfo".
std::string cardWithEmptyFirmwareList() {
    std::string pairs = devtest::kCardPairs;
    return pairs.insert(pairs.rfind(R"(,["CardInfo")"), R"(,["FirmwareArray",[]])");
}

TEST(DeviceRecords, TextsAsPythonReadsThem) {
    msgtest::expectTexts({
        {"every member; the two flags kept off the wire", [] { return listOf({devtest::camera()}); },
         listPairs(devtest::kCameraPairs)},
        {"a card never filled is still written, as its header", [] { return listOf({devtest::card()}); },
         listPairs(devtest::kCardPairs)},
        {"a record without \"DeviceState\" is left out, the others stay",
         [] {
             PVDeviceInfo partial;
             partial.SetDeviceId("cam-9");
             partial.SetDeviceIsNew(true);
             partial.SetDeviceIsPTP(true);
             partial.SetDeviceType("camera");
             partial.SetFriendlyName("n");
             partial.SetCameraModel("m");
             partial.SetAutoOffload(true);
             partial.SetAutoDelete(true);
             partial.SetPreviousDeviceState("Ready");
             return listOf({partial, devtest::card()});
         },
         listPairs(devtest::kCardPairs)},
        {"a firmware record without \"IsCritical\" is left out of its list",
         [] {
             PVDeviceInfo d = devtest::card();
             d.FirmwareArray.push_back(devtest::firmware(true, true, "1", "2"));
             return listOf({d});
         },
         listPairs(cardWithEmptyFirmwareList())},
        {"a list never filled is not written", [] { return listOf({}); }, R"([["msgGUID","Test::DeviceList"]])"},
    });
}

TEST(DeviceRecords, ReadingLists) {
    // A copy keeps every member, the firmware list and the card.
    const PVDeviceInfo camera = devtest::camera();
    DeviceList written;
    written.Devices.push_back(PVDeviceInfo(camera));
    const std::string text = written.SerializeAsString();

    DeviceList read;
    ASSERT_TRUE(read.DeserializeString(text));
    ASSERT_EQ(read.Devices.size(), 1u);
    const PVDeviceInfo& d = read.Devices[0];
    EXPECT_EQ(d.GetCameraClockSecondsOffset(), -3600);
    EXPECT_FALSE(d.GetDeviceFWUpdateRequiresCard());
    EXPECT_FALSE(d.GetDeviceHasMedia());
    EXPECT_EQ(d.GetCameraVersion(), (std::vector<std::string>{"HD7.01.01.50", "TRS.02.00.11"}));
    ASSERT_EQ(d.FirmwareArray.size(), 2u);
    EXPECT_EQ(d.FirmwareArray[0].GetUpdateType(), "update_via_website");
    EXPECT_EQ(d.FirmwareArray[0].GetInstallFootprint(), 96.0f);
    EXPECT_TRUE(d.FirmwareArray[0].GetUpdateRequiredToDelete());
    EXPECT_EQ(d.CardInfo.GetDeviceId(), "cam-1");
    EXPECT_EQ(d.CardInfo.GetCapacityMB(), 64000u);
    EXPECT_EQ(d.CardInfo.GetUsedMB(), 5000000000u);
    EXPECT_EQ(d.CardInfo.GetFilesToOffloadCount(), 12u);
    EXPECT_EQ(d.CardInfo.GetFilesToDeleteCount(), 3u);
    EXPECT_EQ(read.SerializeAsString(), text);

    // Reading appends: three elements into a list of two leave five.
    DeviceList five;
    five.Devices.push_back(devtest::card());
    five.Devices.push_back(devtest::card());
    ASSERT_TRUE(five.DeserializeString(R"({"DeviceArray":[{"DeviceId":"a"},{"DeviceId":"b"},{}]})"));
    ASSERT_EQ(five.Devices.size(), 5u);
    EXPECT_EQ(five.Devices[3].GetDeviceId(), "b");

    // An empty array leaves the list unset: written again, no key.
    DeviceList empty;
    ASSERT_TRUE(empty.DeserializeString(R"({"DeviceArray":[]})"));
    EXPECT_FALSE(empty.Devices.isSet());
    EXPECT_EQ(msgtest::jsonPairs(empty.SerializeAsString()), R"([["msgGUID","Test::DeviceList"]])");
}

TEST(DeviceRecords, CardInfoThatIsNotACardText) {
    struct Case {
        const char* name;
        const char* cardInfo;  // the JSON value of "CardInfo"
        const char* deviceId;  // the card's afterwards
    };
    const Case cases[] = {
        {"a card text", R"("{\"msgGUID\":\"Device::PVCardInfoMsg\",\"DeviceId\":\"c\"}")", "c"},
        {"a card text without identity", R"("{\"DeviceId\":\"c\",\"UsedMB\":7}")", "c"},
        {"an object, not a string", R"({"DeviceId":"c"})", ""},
        {"a text of another identity", R"("{\"msgGUID\":\"Device::PVOffloadAllMsg\",\"DeviceId\":\"c\"}")", ""},
        {"a text that does not parse", R"("{\"DeviceId\":")", ""},
        {"a text that is no object", R"("[\"DeviceId\"]")", ""},
        {"null", "null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVDeviceInfo d;
        cJSON* object = cJSON_Parse((std::string(R"({"DeviceId":"d","CardInfo":)") + c.cardInfo + "}").c_str());
        ASSERT_NE(object, nullptr);
        d.deserializeArrayItem(object);
        cJSON_Delete(object);
        EXPECT_EQ(d.GetDeviceId(), "d");
        EXPECT_EQ(d.CardInfo.GetDeviceId(), c.deviceId);
    }
}

TEST(CardInfoMessage, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/device/#", "kavro/device/probe",
        {
            wireCase<PVCardInfoMsg>(
                "every member",
                [](PVCardInfoMsg& m) {
                    m.SetDeviceId("cam-1");
                    m.SetCapacityMB(1500);
                    m.SetUsedMB((1ULL << 63) + 2048);
                    m.SetFilesToOffloadCount(0);
                    m.SetFilesToDeleteCount(4000000000u);
                },
                R"({"msgGUID":"Device::PVCardInfoMsg","DeviceId":"cam-1","CapacityMB":1500,)"
                R"("UsedMB":9223372036854777856,"FilesForImport":0,"FilesForDelete":-294967296})"),
            wireCase<PVCardInfoMsg>("nothing set", nullptr, R"({"msgGUID":"Device::PVCardInfoMsg"})"),
        });
}

// Received megabytes and footprints outside their accessors' types; under
// the sanitizer build a plain cast of these stops the program.
TEST(DeviceNumbers, ReceivedValuesAtTheLimits) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* number;  // as the payload carries it
        uint64_t megabytes;
        float footprint;
    };
    const Case cases[] = {
        {"1500", 1500, 1500.0f},
        {"64000.9", 64000, 64000.9f},
        {"0.99", 0, 0.99f},
        {"-5", 0, -5.0f},
        {"-1e300", 0, -FLT_MAX},
        {"4294967296", 4294967296ULL, 4294967296.0f},
        {"9223372036854775808", 1ULL << 63, 9223372036854775808.0f},
        {"18446744073709549568", 18446744073709549568ULL, 18446744073709549568.0f},
        {"18446744073709551616", max, 18446744073709551616.0f},
        {"1e30", max, 1e30f},
        {"1e300", max, FLT_MAX},
        {"1e400", max, FLT_MAX},
        {"-1e400", 0, -FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        PVCardInfoMsg card;
        ASSERT_TRUE(
            card.DeserializeString(std::string(R"({"CapacityMB":)") + c.number + R"(,"UsedMB":)" + c.number + "}"));
        EXPECT_EQ(card.GetCapacityMB(), c.megabytes);
        EXPECT_EQ(card.GetUsedMB(), c.megabytes);
        PVFirmwareInfoMsg firmware;
        cJSON* object = cJSON_Parse((std::string(R"({"InstallFootprint":)") + c.number + "}").c_str());
        ASSERT_NE(object, nullptr);
        firmware.deserializeArrayItem(object);
        cJSON_Delete(object);
        EXPECT_EQ(firmware.GetInstallFootprint(), c.footprint);
    }
    // NaN cannot travel in JSON, but may be set.
    EXPECT_EQ(unsignedCountFromDouble(std::nan("")), 0u);
    EXPECT_EQ(floatFromDouble(std::nan("")), 0.0f);
    PVFirmwareInfoMsg firmware;
    firmware.SetInstallFootprint(std::nanf(""));
    EXPECT_EQ(firmware.GetInstallFootprint(), 0.0f);
    // The largest count a setter can give comes back whole.
    PVCardInfoMsg card;
    card.SetCapacityMB(max);
    EXPECT_EQ(card.GetCapacityMB(), max);
}

}  // namespace
