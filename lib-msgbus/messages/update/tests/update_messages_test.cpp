// The update service's messages: texts written from the message tables,
// checked by Python's json module and carried both ways through a real
// mosquitto broker; values set from construction and the 64-bit "TTL".
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/update/PVMsgUpdateService.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::UpdateService;
using msgtest::wireCase;

TEST(UpdateMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/update/#", "kavro/update/probe",
        {
            wireCase<PVMsgUpdateTKACheckNowRequest>("fresh check", nullptr,
                                                    R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowRequest",)"
                                                    R"("currentversion":"0.0.0.0","autoupdateflag":false})"),
            wireCase<PVMsgUpdateTKACheckNowRequest>(
                "check",
                [](PVMsgUpdateTKACheckNowRequest& m) {
                    m.SetAutoUpdateFlag(true);
                    m.SetCurrentVersion("2.4.1.77");
                },
                R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowRequest",)"
                R"("currentversion":"2.4.1.77","autoupdateflag":true})"),
            wireCase<PVMsgUpdateTKACheckNowResponse>(
                "check response", [](PVMsgUpdateTKACheckNowResponse& m) { m.SetServerVersion("2.5.0.3"); },
                R"({"msgGUID":"UpdateService::PVMsgUpdateCheckNowResponse","serverversion":"2.5.0.3"})"),
            wireCase<PVMsgFetchRemoteSettingsRequest>(
                "settings request", [](PVMsgFetchRemoteSettingsRequest& m) { m.SetMsgId("settings"); },
                R"({"msgGUID":"TKA::PVMsgFetchRemoteSettingsRequest","id":"settings"})"),
            wireCase<PVMsgFetchRemoteSettingsResponse>(
                "settings, TTL -1",
                [](PVMsgFetchRemoteSettingsResponse& m) {
                    m.SetRemoteSettings(R"({"feature":{"on":true}})");
                    m.SetTtl(-1);
                },
                R"({"msgGUID":"TKA::PVMsgFetchRemoteSettingsResponse","RemoteSettings":"{\"feature\":{\"on\":true}}",)"
                R"("TTL":-1})"),
        });
}

TEST(UpdateMessages, Reading) {
    // Values beyond 32 bits are kept; the versions stay "0.0.0.0" when the
    // text has none.
    PVMsgFetchRemoteSettingsResponse settings;
    ASSERT_TRUE(settings.DeserializeString(R"({"TTL":86400000000})"));
    EXPECT_EQ(settings.GetTtl(), 86400000000LL);
    settings.SetTtl(-2147483647 - 1);
    EXPECT_EQ(settings.GetTtl(), -2147483648LL);
    EXPECT_EQ(msgtest::jsonPairs(settings.SerializeAsString()),
              R"([["msgGUID","TKA::PVMsgFetchRemoteSettingsResponse"],["TTL",-2147483648]])");

    PVMsgUpdateTKACheckNowResponse response;
    ASSERT_TRUE(response.DeserializeString(R"({"serverversion":5})"));
    EXPECT_EQ(response.GetServerVersion(), "0.0.0.0");
    PVMsgUpdateTKACheckNowRequest request;
    ASSERT_TRUE(request.DeserializeString(R"({"autoupdateflag":"true","currentversion":"1.0"})"));
    EXPECT_FALSE(request.GetAutoUpdateFlag());
    EXPECT_EQ(request.GetCurrentVersion(), "1.0");
    // The identities are not formed from the class names.
    EXPECT_FALSE(PVMsgUpdateTKACheckNowRequest().DeserializeString(
        R"({"msgGUID":"UpdateService::PVMsgUpdateTKACheckNowRequest"})"));
    EXPECT_FALSE(PVMsgFetchRemoteSettingsRequest().DeserializeString(
        R"({"msgGUID":"UpdateService::PVMsgFetchRemoteSettingsRequest"})"));
}

}  // namespace
