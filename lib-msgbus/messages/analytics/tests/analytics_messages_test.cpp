// The analytics bus messages: texts written from the message table, checked
// by Python's json module and carried both ways through a real mosquitto
// broker; the status's identity check and its missing uuid; the camera bytes.
#include <gtest/gtest.h>

#include <string>

#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/analytics/AnalyticsMessages.h"

namespace {

using namespace PVMessageBus::TKA;
using msgtest::wireCase;

// Zero bytes at the start and inside, and values above 0x7f, reveal any step that treats the
// payload as C text. In Base64, 00 ff 10 gives "AP8Q", 80 4b 00 gives "gEsA", and the single byte
// 7f left over gives "fw==".
const uint8_t kCameraBytes[] = {0x00, 0xff, 0x10, 0x80, 'K', 0x00, 0x7f};

// Pairs a function that fills a message with the JSON text it must match. A null function stands
// for a message without members, whose text holds only "msgGUID". The "#" filter matches every
// topic below kavro/analytics, the probe topic included.
TEST(AnalyticsMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/analytics/#", "kavro/analytics/probe",
        {
            wireCase<PVMsgAnalyticsStatus>(
                "status", [](PVMsgAnalyticsStatus& m) { m.SetUuid("5a8e0c3e-service"); },
                R"({"msgGUID":"Analytics::Status","uuid_text":"5a8e0c3e-service"})"),
            wireCase<PVMsgAnalyticsEvent>(
                "event, payload only", [](PVMsgAnalyticsEvent& m) { m.SetPayload(R"({"event":{}})"); },
                R"({"msgGUID":"TKA::PVMsgAnalyticsEvent","payload":"{\"event\":{}}"})"),
            wireCase<PVMsgAnalyticsEvent>(
                "event, every member",
                [](PVMsgAnalyticsEvent& m) {
                    // Set in the reverse of the expected key order, so the text cannot come out
                    // right merely by following the calls.
                    m.SetPayload("p");
                    m.SetActionOrigin("o");
                    m.SetEventTime("t");
                    m.SetActionId("a");
                    m.SetErrorId("e");
                },
                R"({"msgGUID":"TKA::PVMsgAnalyticsEvent","error_id":"e","action_id":"a","event_time":"t",)"
                R"("action_origin":"o","payload":"p"})"),
            wireCase<PVMsgCameraAnalyticsEvent>(
                "camera",
                [](PVMsgCameraAnalyticsEvent& m) {
                    // sizeof counts all 7 bytes because kCameraBytes is an array; through a
                    // pointer it would give the pointer's size.
                    m.SetPayload(kCameraBytes, sizeof kCameraBytes);
                    m.SetCameraSerialNumber("SN0042");
                },
                R"({"msgGUID":"TKA::PVMsgCameraAnalyticsEvent","camera_serial_number":"SN0042",)"
                R"("payload":"AP8QgEsAfw=="})"),
            wireCase<PVMsgAnalyticsQuit>("quit", nullptr, R"({"msgGUID":"TKA::PVMsgAnalyticsQuit"})"),
            wireCase<PVMsgAnalyticsShutdownComplete>("shutdown complete", nullptr,
                                                     R"({"msgGUID":"TKA::PVMsgAnalyticsShutdownComplete"})"),
        });
}

TEST(AnalyticsMessages, TopicsReadingAndTheReply) {
    EXPECT_EQ(PVMsgAnalyticsStatus().Topic(), "kavro/analytics/status/status");
    EXPECT_EQ(PVMsgAnalyticsQuit().Topic(), "kavro/analytics/command/quit");
    EXPECT_EQ(PVMsgAnalyticsShutdownComplete().Topic(), "kavro/analytics/response/quit");

    PVMsgAnalyticsStatus status;
    // The uuid is well formed here, so the foreign "msgGUID" alone causes the refusal.
    EXPECT_FALSE(status.DeserializeString(R"({"msgGUID":"Analytics::Other","uuid_text":"x"})"));
    PVMsgAnalyticsStatus noUuid;
    ASSERT_TRUE(noUuid.DeserializeString(R"({"msgGUID":"Analytics::Status"})"));
    // A missing uuid does not fail the read; it reads as an empty string, so a caller cannot tell
    // the two apart through GetUuid().
    EXPECT_EQ(noUuid.GetUuid(), "");

    PVMsgCameraAnalyticsEvent camera;
    // Before anything is set or read, the pointer is null and the count 0.
    EXPECT_EQ(camera.GetPayload(), nullptr);
    EXPECT_EQ(camera.GetPayloadLength(), 0);
    ASSERT_TRUE(camera.DeserializeString(R"({"msgGUID":"TKA::PVMsgCameraAnalyticsEvent","payload":"AP8QgEsAfw=="})"));
    // Must stop the test on failure: the comparison below reads sizeof kCameraBytes bytes from the
    // payload and would run past a shorter one.
    ASSERT_EQ(camera.GetPayloadLength(), static_cast<int>(sizeof kCameraBytes));
    // The explicit lengths matter, since the first byte is zero and a string built without one
    // would be empty on both sides and compare equal.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(camera.GetPayload()), sizeof kCameraBytes),
              std::string(reinterpret_cast<const char*>(kCameraBytes), sizeof kCameraBytes));

    // The reply goes out on the request's reply topic.
    PVMsgAnalyticsResponse reply;
    reply.SetTopic("kavro/x/response/x_1");
    // A code of 0 that has been set is still written, unlike an unset member.
    reply.ReturnCode().SetCode(0);
    EXPECT_EQ(reply.Topic(), "kavro/x/response/x_1");
    // An object appears as a list of key and value pairs, so the nesting of "Code" inside
    // "ReturnCode" is checked too.
    EXPECT_EQ(msgtest::jsonPairs(reply.SerializeAsString()),
              R"([["msgGUID","TKA::PVMsgAnalyticsResponse"],["ReturnCode",[["Code",0]]]])");
    PVMsgAnalyticsResponse read;
    ASSERT_TRUE(read.DeserializeString(R"({"msgGUID":"TKA::PVMsgAnalyticsResponse","ReturnCode":{"Code":3}})"));
    EXPECT_EQ(read.ReturnCode().Code(), 3);
}

}  // namespace
