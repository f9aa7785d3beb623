// The launcher's messages: texts written from the message tables, checked by
// Python's json module and carried both ways through a real mosquitto broker,
// and the service list's operations.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::Launcher;
using msgtest::wireCase;

TEST(LauncherMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/launcher/#", "kavro/launcher/probe",
        {
            wireCase<PVMsgLaunchServices>(
                "media proxy",
                [](PVMsgLaunchServices& m) {
                    m.SetMsgId("kavro-media");
                    for (const char* s : {"media", "mediafolder", "exporter"})
                        m.AddService(s);
                },
                R"({"msgGUID":"Launcher::PVMsgLaunchServices","id":"kavro-media",)"
                R"("Services":["media","mediafolder","exporter"]})"),
            wireCase<PVMsgLaunchServices>("nothing added", nullptr, R"({"msgGUID":"Launcher::PVMsgLaunchServices"})"),
            wireCase<PVMsgLaunchServicesResp>(
                "failed",
                [](PVMsgLaunchServicesResp& m) {
                    m.ReturnCode.SetCode(-1);
                    m.ReturnCode.SetDebugMessage("not installed");
                    m.SetService("share");
                },
                R"({"msgGUID":"Launcher::PVMsgLaunchServicesResp","Service":"share",)"
                R"("ReturnCode":{"Code":-1,"DebugMessage":"not installed"}})"),
        });
}

TEST(LauncherMessages, ServiceList) {
    PVMsgLaunchServices request;
    EXPECT_FALSE(request.isServicePresent("media"));
    request.AddService("media");
    request.AddService("share");
    request.AddService("media");
    request.RemoveService("media");
    request.RemoveService("identity");  // not there
    EXPECT_EQ(request.GetServices(), (std::vector<std::string>{"share", "media"}));
    EXPECT_TRUE(request.isServicePresent("media"));
    EXPECT_FALSE(request.isServicePresent("medi"));
    EXPECT_FALSE(request.isServicePresent(std::string("media\0", 6)));
    request.RemoveService("media");
    request.RemoveService("share");
    // Emptied, the list stays set and is written as an empty array.
    EXPECT_EQ(msgtest::jsonPairs(request.SerializeAsString()),
              R"([["msgGUID","Launcher::PVMsgLaunchServices"],["Services",[]]])");

    // Names that are not strings are skipped; reading appends.
    PVMsgLaunchServices read;
    read.AddService("identity");
    ASSERT_TRUE(read.DeserializeString(R"({"Services":["share",3,null,"media"]})"));
    EXPECT_EQ(read.GetServices(), (std::vector<std::string>{"identity", "share", "media"}));
    EXPECT_FALSE(read.DeserializeString(R"({"msgGUID":"Launcher::PVMsgLaunchServicesResp"})"));
    EXPECT_STREQ(msgGUID, "Launcher::PVMsgLaunchServices");
    EXPECT_STREQ(respMsgGUID, "Launcher::PVMsgLaunchServicesResp");

    PVMsgLaunchServicesResp resp;
    ASSERT_TRUE(resp.DeserializeString(R"({"Service":"media"})"));
    EXPECT_EQ(resp.Service(), "media");
    EXPECT_EQ(resp.ReturnCode.Code(), 0);
}

}  // namespace
