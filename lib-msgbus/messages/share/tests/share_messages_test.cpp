// The share service's records and messages as text: what each class writes,
// read back by Python's json module with objects kept as ordered key/value
// pairs (key order, duplicate keys and JSON types), and what each class reads
// from hand-written texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "MessageTestSupport.h"
#include "kavro/messages/share/ShareMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::ShareService;

MediaInfo item(const std::string& path, const std::string& kumi) {
    MediaInfo m;
    m.addFile(path);
    m.setKumi(kumi);
    return m;
}

ShareItemStatus itemStatus(UploadStatus status, int error) {
    ShareItemStatus s;
    s.setUploadStatus(status);
    s.setUploadErrorState(static_cast<UploadError>(error));
    return s;
}

TEST(ShareMessages, TextsInTheirOrder) {
    const std::vector<msgtest::TextCase> cases = {
        {"a default share request: priority 50 and an empty item", [] { return std::make_unique<PVMsgShareFile>(); },
         R"([["msgGUID","ShareService::PVMsgShareFile"],["priority",50],["mediaInfo",[]]])"},
        {"every member of a share request; the header priority makes the key twice",
         [] {
             auto m = std::make_unique<PVMsgShareFile>();
             m->mediaInfo.addFile("/m/KVRO0041.MP4");
             m->mediaInfo.addFile("/m/KVRO0041.THM");
             m->mediaInfo.setKumi("K1");
             m->mediaInfo.setParentKumi("P1");
             m->mediaInfo.setMediaType(MediaTypeVideo);
             m->mediaInfo.setMediaSubtype(MediaSubTypeClip);
             m->mediaInfo.setRotation("none");
             m->mediaInfo.setTelemetryJSON("{}");
             m->mediaInfo.setHasTelemetry(true);
             m->setShareLevel(SharingLevelPrivate);
             m->setEquipmentUsed("board");
             m->setLocationName("bay");
             m->setActivities("surf");
             m->setDescription("d");
             m->setTitle("t");
             m->setShareService(ShareServiceYouTube);
             m->SetPriority(1);
             m->setPriority(80);
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgShareFile"],["priority",1],["ShareService",1],["title","t"],)"
         R"(["description","d"],["activities","surf"],["location","bay"],["equipment","board"],["shareLevel",2],)"
         R"(["priority",80],["mediaInfo",[["fileName",["/m/KVRO0041.MP4","/m/KVRO0041.THM"]],["kumi","K1"],)"
         R"(["parentKumi","P1"],["mediaType",1],["mediaSubtype",7],["rotation","none"],["telementryJSON","{}"],)"
         R"(["hasTelementry",true]]]])"},
        {"a private link: title, then the items",
         [] {
             auto m = std::make_unique<PVMsgCreateCollection>();
             m->collection.push_back(item("/a.jpg", "A"));
             m->collection.push_back(item("/b.jpg", "B"));
             m->setTitle("Day 1");
             return m;
         },
         R"([["msgGUID","ShareService::PVMessageCreateCollection"],["title","Day 1"],)"
         R"(["collection",[[["fileName",["/a.jpg"]],["kumi","A"]],[["fileName",["/b.jpg"]],["kumi","B"]]]]])"},
        {"a shared collection",
         [] {
             auto m = std::make_unique<PVMsgShareCollection>();
             m->collection.push_back(MediaInfo());
             m->setShareLevel(SharingLevelPublic);
             m->setShareService(ShareServiceKavro);
             return m;
         },
         R"([["msgGUID","ShareService::PVMessageShareCollection"],["ShareService",0],["shareLevel",0],)"
         R"(["collection",[[]]]])"},
        {"credentials",
         [] {
             auto m = std::make_unique<PVMessageShareCredentials>();
             m->setRefreshToken("r-token");
             m->setAccessToken("a-token");
             m->setUserId("");
             m->setShareService(ShareServiceFacebook);
             return m;
         },
         R"([["msgGUID","ShareService::PVMessageShareCredentials"],["ShareService",2],["userId",""],)"
         R"(["accessToken","a-token"],["refreshToken","r-token"]])"},
        {"cancel a job",
         [] {
             auto m = std::make_unique<PVMsgCancelJob>();
             m->jobId.setVal("job-1");
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgCancelJob"],["jobId","job-1"]])"},
        {"retry a job",
         [] {
             auto m = std::make_unique<PVMsgRetryJob>();
             m->jobId.setVal("job-2");
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgRetryJob"],["jobId","job-2"]])"},
        {"fail the cloud uploads",
         [] {
             auto m = std::make_unique<PVMsgFailKavroUploads>();
             m->FailReason.setVal("quota");
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgFailKavroUploads"],["FailReason","quota"]])"},
        {"resume without the immediate wish",
         [] {
             auto m = std::make_unique<PVMsgControlUploads>();
             m->control.setVal(UploadControlResume);
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgControlUploads"],["control",1]])"},
        {"resume at once",
         [] {
             auto m = std::make_unique<PVMsgControlUploads>();
             m->control.setVal(UploadControlResume);
             m->immediate.setVal(true);
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgControlUploads"],["control",1],["immediate",true]])"},
        {"log items", [] { return std::make_unique<LogItemsMsg>(); }, R"([["msgGUID","ShareService::LogItemsMsg"]])"},
        {"an upload status: plain members, then the items and the progress records",
         [] {
             auto m = std::make_unique<PVMsgUploadStatus>();
             ShareItemStatus s;
             s.progress.setNumerator(5);
             s.progress.setDenominator(10);
             s.setHasTelemetry(false);
             s.setURL("https://v/1");
             s.setMediaSubtype(MediaSubTypeVideo);
             s.setMediaType(MediaTypeVideo);
             s.setKumi("K");
             s.setFilename("/m/a.mp4");
             s.setUploadErrorState(UploadErrorNone);
             s.setUploadStatus(UploadStatusFinished);
             m->shareItemList.push_back(s);
             ShareItemStatus telemetryOnly;
             telemetryOnly.setHasTelemetry(true);
             m->shareItemList.push_back(telemetryOnly);
             m->transcodeProgress.setNumerator(1);
             m->progress.setNumerator(0.5);
             m->setPriority(50);
             m->setCollectionURL("https://c");
             m->setIsACollection(true);
             m->setUploadErrorState(UploadErrorNone);
             m->setUploadStatus(UploadStatusEnded);
             m->setShareService(ShareServiceKavro);
             m->setJobId("job-3");
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgUploadStatus"],["jobId","job-3"],["ShareService",0],)"
         R"(["uploadStatus",3],["errorState",0],["isACollection",true],["collectionURL","https://c"],)"
         R"(["priority",50],["shareItemList",[[["uploadStatus",2],["errorState",0],["filename","/m/a.mp4"],)"
         R"(["kumi","K"],["mediaType",1],["mediaSubtype",1],["url","https://v/1"],["hasTelemetry",false],)"
         R"(["progress",[["numerator",5],["denominator",10]]]]]],["progress",[["numerator",0.5],["denominator",1]]],)"
         R"(["transcodeProgress",[["numerator",1],["denominator",1]]]])"},
        {"an item set by its telemetry flag alone is not written",
         [] {
             auto m = std::make_unique<PVMsgUploadStatus>();
             ShareItemStatus telemetryOnly;
             telemetryOnly.setHasTelemetry(true);
             telemetryOnly.setMediaSubtype(MediaSubTypeEdit);
             m->shareItemList.push_back(telemetryOnly);
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgUploadStatus"],["shareItemList",[]]])"},
        {"service state",
         [] {
             auto m = std::make_unique<PVMessageShareServiceState>();
             m->setShareServiceState(static_cast<ShareServiceState>(6));
             m->setShareService(ShareServiceYouTube);
             return m;
         },
         R"([["msgGUID","ShareService::PVMessageShareServiceState"],["ShareService",1],["shareState",6]])"},
        {"pause state",
         [] {
             auto m = std::make_unique<PVMsgShareServicePauseState>();
             m->setInternetUnavailable(true);
             m->setUploadCount(4);
             return m;
         },
         R"([["msgGUID","ShareService::PVMsgShareServicePauseState"],["uploadCount",4],)"
         R"(["internetUnavailable",true]])"},
        {"collection created",
         [] {
             auto m = std::make_unique<PVMsgCollectionCreated>();
             m->setUploadErrorState(UploadErrorNone);
             m->collectionURL.setVal("https://c/9");
             return m;
         },
         R"([["msgGUID","ShareService::PVMessageCollectionCreated"],["collectionURL","https://c/9"],)"
         R"(["errorState",0]])"},
    };
    msgtest::expectTexts(cases);
}

TEST(ShareMessages, ReadingBackAndTellingClassesApart) {
    // With the header priority set, both priorities read the first "priority".
    PVMsgShareFile share;
    share.SetPriority(1);
    PVMsgShareFile shareBack;
    ASSERT_TRUE(shareBack.DeserializeString(share.SerializeAsString()));
    EXPECT_EQ(shareBack.GetPriority(), 1);
    EXPECT_EQ(shareBack.getPriority(), 1);
    // Without it, the message's own priority is what the header reads too.
    PVMsgShareFile plain;
    PVMsgShareFile plainBack;
    ASSERT_TRUE(plainBack.DeserializeString(plain.SerializeAsString()));
    EXPECT_EQ(plainBack.GetPriority(), 50);
    EXPECT_EQ(plainBack.getPriority(), 50);

    PVMsgCreateCollection create;
    create.collection.push_back(item("/a.jpg", "A"));
    create.collection.push_back(item("/b.jpg", "B"));
    PVMsgShareCollection collection;
    EXPECT_FALSE(collection.DeserializeString(create.SerializeAsString()));
    PVMsgCreateCollection createBack;
    ASSERT_TRUE(createBack.DeserializeString(create.SerializeAsString()));
    ASSERT_EQ(createBack.collection.size(), 2u);
    EXPECT_EQ(createBack.collection[1].getFileAtIndex(0), "/b.jpg");
    EXPECT_EQ(createBack.collection[1].getKumi(), "B");

    // The two classes on the control topic refuse each other's texts.
    PVMsgControlUploads control;
    control.control.setVal(UploadControlPause);
    PVMsgFailKavroUploads fail;
    fail.FailReason.setVal("r");
    EXPECT_FALSE(PVMsgFailKavroUploads().DeserializeString(control.SerializeAsString()));
    EXPECT_FALSE(PVMsgControlUploads().DeserializeString(fail.SerializeAsString()));
    EXPECT_EQ(control.Topic(), fail.Topic());

    PVMessageShareCredentials credentials;
    ASSERT_TRUE(credentials.DeserializeString(R"({"ShareService":"1","USERID":"u","accessToken":5,)"
                                              R"("refreshToken":null})"));
    EXPECT_EQ(credentials.getShareService(), ShareServiceYouTube);
    EXPECT_EQ(credentials.getUserId(), "u");
    EXPECT_EQ(credentials.getAccessToken(), "");
    EXPECT_EQ(credentials.getRefreshToken(), "");
    // Its text carries tokens: the bus client logs them masked.
    credentials.setAccessToken("tok-a");
    credentials.setRefreshToken("tok-r");
    const std::string logged = credentials.LogString();
    EXPECT_EQ(logged.find("tok-"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\"accessToken\":\t\"***\""), std::string::npos) << logged;
    EXPECT_NE(logged.find("\"userId\":\t\"u\""), std::string::npos) << logged;
    EXPECT_NE(credentials.SerializeAsString().find("tok-r"), std::string::npos);
    EXPECT_FALSE(fail.HasSecretMembers());

    PVMsgShareServicePauseState pause;
    ASSERT_TRUE(pause.DeserializeString(R"({"uploadCount":3,"internetUnavailable":true})"));
    EXPECT_EQ(pause.getUploadCount(), 3);
    EXPECT_TRUE(pause.setInternetUnavailable());
}

TEST(ShareMessages, CancelControls) {
    const struct {
        int destination;
        int control;
    } cases[] = {{0, 3}, {1, 5}, {2, 4}, {4, 2}, {-1, 2}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(CancelUploadsControl(c.destination), c.control);
    }
}

TEST(ShareMessages, UploadCounts) {
    PVMsgUploadStatus status;
    status.shareItemList.push_back(itemStatus(UploadStatusFinished, 0));
    status.shareItemList.push_back(itemStatus(UploadStatusFinished, 0));
    status.shareItemList.push_back(itemStatus(UploadStatusFailed, 7));
    EXPECT_EQ(status.getNumTotalUploads(), 3);
    EXPECT_EQ(status.getNumSuccessfulUploads(), 2);
    EXPECT_EQ(status.getNumFailedUploads(), 1);

    // Read from a text: every element counts, also an empty one; an ended item
    // is not a success; reading appends.
    PVMsgUploadStatus read;
    const char* text = R"({"msgGUID":"ShareService::PVMsgUploadStatus","shareItemList":[)"
                       R"({"uploadStatus":2,"errorState":0},{},{"uploadStatus":3,"errorState":"9"}]})";
    ASSERT_TRUE(read.DeserializeString(text));
    ASSERT_EQ(read.getNumTotalUploads(), 3);
    EXPECT_FALSE(read.shareItemList[1].isSet());
    EXPECT_EQ(read.getNumSuccessfulUploads(), 1);
    EXPECT_EQ(read.getNumFailedUploads(), 1);
    ASSERT_TRUE(read.DeserializeString(text));
    EXPECT_EQ(read.getNumTotalUploads(), 6);

    PVMsgUploadStatus none;
    ASSERT_TRUE(none.DeserializeString(R"({"shareItemList":"x","priority":"7"})"));
    EXPECT_EQ(none.getNumTotalUploads(), 0);
    EXPECT_EQ(none.getNumSuccessfulUploads(), 0);
    EXPECT_EQ(none.getNumFailedUploads(), 0);
    EXPECT_EQ(none.getPriority(), 7);
}

TEST(ShareRecords, FileList) {
    PVMsgShareFile share;
    share.mediaInfo.addFile("/a.mp4");
    share.mediaInfo.addFile("/b.mp4");
    share.mediaInfo.removeFile("/A.mp4");  // exact comparison: nothing removed
    EXPECT_EQ(share.mediaInfo.getNumFiles(), 2u);
    share.mediaInfo.removeFile("/a.mp4");
    EXPECT_EQ(share.mediaInfo.getNumFiles(), 1u);
    EXPECT_EQ(share.mediaInfo.getFileAtIndex(0), "/b.mp4");
    EXPECT_EQ(share.mediaInfo.getFileAtIndex(1), "");
    const std::string one = share.SerializeAsString();
    share.mediaInfo.removeFile("/b.mp4");
    const std::string none = share.SerializeAsString();
    // A copy keeps the unset list.
    PVMsgShareFile copy;
    copy.mediaInfo = share.mediaInfo;
    const std::vector<std::string> pairs = msgtest::jsonPairsEach({one, none, copy.SerializeAsString()});
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], R"([["msgGUID","ShareService::PVMsgShareFile"],["priority",50],)"
                        R"(["mediaInfo",[["fileName",["/b.mp4"]]]]])");
    EXPECT_EQ(pairs[1], R"([["msgGUID","ShareService::PVMsgShareFile"],["priority",50],["mediaInfo",[]]])");
    EXPECT_EQ(pairs[2], pairs[1]);
    EXPECT_EQ(share.mediaInfo.getFileAtIndex(0), "");
}

}  // namespace
