// The sync service's messages: texts written from the message table, checked
// by Python's json module and carried both ways through a real mosquitto
// broker; unset members, a set zero and the identity check.
#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/messages/sync/PVMsgSyncService.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::SyncMsgs;
using msgtest::wireCase;

TEST(SyncMessages, TextsBothWaysThroughTheBroker) {
    msgtest::expectWireCases(
        "kavro/sync/status/#", "kavro/sync/status/probe",
        {
            wireCase<PVMsgCloudSettingsChanged>(
                "settings", [](PVMsgCloudSettingsChanged& m) { m.SettingsKey.setVal("autoUploadEnabled"); },
                R"({"msgGUID":"SyncService::PVMsgUploadSettings","SettingsKey":"autoUploadEnabled"})"),
            wireCase<PVMsgMediaSyncUpdate>(
                "state",
                [](PVMsgMediaSyncUpdate& m) {
                    m.errorNumber.setVal(-5);
                    m.progress.setVal(0.625);
                    m.filetotal.setVal(12);
                    m.filecount.setVal(3);
                    m.count.setVal(1);
                    m.path.setVal("/home/u/Kavro/KVRO0012.MP4");
                    m.syncStatus.setVal(2);
                    m.kumi.setVal("K-12");
                },
                R"({"msgGUID":"SyncService::PVMsgMediaSyncUpdate","kumi":"K-12",)"
                R"("syncStatus":2,"path":"/home/u/Kavro/KVRO0012.MP4","count":1,)"
                R"("filecount":3,"filetotal":12,"progress":0.625,"errorNumber":-5})"),
            wireCase<PVMsgDownloadCloudMedia>(
                "download",
                [](PVMsgDownloadCloudMedia& m) {
                    m.SetPriority(1);
                    m.kumis.push_back("K-2");
                    m.kumis.push_back("K-1");
                },
                R"({"msgGUID":"SyncService::PVMsgDownloadCloudMedia","priority":1,)"
                R"("kumis":["K-2","K-1"]})"),
            wireCase<PVMsgDownloadCloudMedia>("download, nothing appended", nullptr,
                                              R"({"msgGUID":"SyncService::PVMsgDownloadCloudMedia"})"),
            wireCase<PVMsgControlSync>(
                "pause",
                [](PVMsgControlSync& m) {
                    m.SetPriority(1);
                    m.Control.setVal(SyncControlPause);
                },
                R"({"msgGUID":"SyncService::PVMsgControlSync","priority":1,"Control":0})"),
            wireCase<PVMsgCheckCloudMedia>("check", nullptr, R"({"msgGUID":"SyncService::PVMsgCheckCloudMedia"})"),
        });
}

TEST(SyncMessages, Reading) {
    PVMsgMediaSyncUpdate update;
    ASSERT_TRUE(update.DeserializeString(R"({"kumi":"K","syncStatus":3})"));
    EXPECT_EQ(update.kumi.getVal(), "K");
    EXPECT_EQ(update.syncStatus.getVal(), 3);
    for (const SerializableObj* unset : std::vector<const SerializableObj*>{
             &update.path, &update.count, &update.filecount, &update.filetotal, &update.progress, &update.errorNumber})
        EXPECT_FALSE(unset->isSet()) << unset->ValueName();
    EXPECT_EQ(update.path.getVal(), "");
    EXPECT_EQ(update.progress.getVal(), 0.0);

    // The settings message's identity is not formed from its class name.
    EXPECT_FALSE(PVMsgCloudSettingsChanged().DeserializeString(
        R"({"msgGUID":"SyncService::PVMsgCloudSettingsChanged","SettingsKey":"k"})"));
    EXPECT_FALSE(PVMsgControlSync().DeserializeString(R"({"msgGUID":"SyncService::PVMsgCheckCloudMedia"})"));

    PVMsgDownloadCloudMedia download;
    ASSERT_TRUE(download.DeserializeString(R"({"kumis":["a",1,"b"]})"));
    EXPECT_EQ(download.kumis.getVal(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
