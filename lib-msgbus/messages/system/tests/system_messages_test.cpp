// The system status messages: texts written from the message table, checked
// by Python's json module and carried both ways through a real mosquitto
// broker; unset and set-false members; the language published retained.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"

namespace {

using namespace PVMessageBus;
using msgtest::wireCase;

class SystemMessages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    kavro::testing::MosquittoBroker broker;
};

TEST_F(SystemMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        broker.port(), "kavro/system/#", "kavro/system/probe",
        {
            wireCase<PVMsgSystemLocation>(
                "location",
                [](PVMsgSystemLocation& m) {
                    m.SetISOCountry("DE");
                    m.SetCountryName("Deutschland");
                },
                R"({"msgGUID":"System::PVMsgSystemStatus::Location",)"
                R"("CountryName":"Deutschland","ISOCountry":"DE"})"),
            wireCase<PVMsgSystemPowerSource>(
                "power", [](PVMsgSystemPowerSource& m) { m.SetPowerSource(PVMsgSystemPowerSource::BATTERY); },
                R"({"msgGUID":"System::PVMsgSystemStatus::Power","PowerSource":"BATTERY"})"),
            wireCase<PVMsgInternetConnected>(
                "internet", [](PVMsgInternetConnected& m) { m.InternetConnected.setVal(true); },
                R"({"msgGUID":"System::PVMsgSystemStatus::Internet","InternetConnected":true})"),
            wireCase<PVMsgInternetConnected>("internet, never set", nullptr,
                                             R"({"msgGUID":"System::PVMsgSystemStatus::Internet"})"),
            wireCase<PVMsgSleepStateChanged>(
                "going to sleep", [](PVMsgSleepStateChanged& m) { m.SetDidWake(false); },
                R"({"msgGUID":"System::PVMsgSystemStatus::Sleep","DidWake":false})"),
            wireCase<PVMsgSystemLanguage>(
                "language", [](PVMsgSystemLanguage& m) { m.SetUILanguage("de_DE"); },
                R"({"msgGUID":"System::PVMsgSystemLanguage","UILanguage":"de_DE"})"),
        });
}

TEST_F(SystemMessages, ReadingAndTheRetainedLanguage) {
    PVMsgInternetConnected internet;
    ASSERT_TRUE(internet.DeserializeString(R"({"msgGUID":"System::PVMsgSystemStatus::Internet"})"));
    EXPECT_FALSE(internet.InternetConnected.getVal());
    EXPECT_FALSE(internet.InternetConnected.isSet());
    // The language's identity has no "PVMsgSystemStatus::" part.
    EXPECT_FALSE(PVMsgSystemLanguage().DeserializeString(R"({"msgGUID":"System::PVMsgSystemStatus::Language"})"));
    EXPECT_FALSE(PVMsgSleepStateChanged().DeserializeString(R"({"msgGUID":"System::PVMsgSystemStatus::Power"})"));
    EXPECT_STREQ(PVMsgSystemPowerSource::AC, "AC");

    // A component that connects after the language was published retained
    // still receives it.
    {
        PVMsgBus bus("settings", "127.0.0.1", broker.port());
        bustest::RecordingClient publisher(&bus, "settings");
        publisher.init(nullptr, "");
        bustest::DisconnectAtEnd guard{publisher};
        ASSERT_EQ(bus.connect(), 0);
        PVMsgSystemLanguage language;
        language.SetUILanguage("fr_FR");
        ASSERT_EQ(publisher.publish(&language, 1, 2, nullptr), 0);
        bustest::MqttObserver observer(broker.port());
        ASSERT_TRUE(bustest::syncWith(bus, observer));
        bus.disconnect();
    }
    PVMsgBus bus("later", "127.0.0.1", broker.port());
    bustest::RecordingClient later(&bus, "later", {"kavro/system/status/language"});
    later.init(nullptr, "");
    bustest::DisconnectAtEnd guard{later};
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(later.waitForCount(1));
    const auto received = later.received();
    EXPECT_TRUE(received[0].retain);
    PVMsgSystemLanguage read;
    ASSERT_TRUE(read.DeserializeString(received[0].payload));
    EXPECT_EQ(read.UILanguage(), "fr_FR");
    EXPECT_EQ(read.Sender(), "settings");
    bus.disconnect();
}

}  // namespace
