// The media-folder service's records and messages as text: what each class
// writes, read back by Python's json module with objects kept as ordered
// key/value pairs, what each class reads from hand-written texts, and real
// folders carried as bookmarks and rebuilt.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "MediaFolderFixtures.h"
#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaFolderService;
using kavro::testing::TempDir;

const std::vector<_PVWatchInfo> kTwoFolders = {
    {7, "/media/user/CARD/DCIM/100KAVRO", true},
    {9, "/home/user/Videos", false},
};

TEST(MediaFolderMessages, TextsInTheirOrder) {
    const std::vector<msgtest::TextCase> cases = {
        {"an empty watch-list request carries the header alone",
         [] {
             auto m = std::make_unique<PVWatchFolderListMsg>();
             m->SetWatchFolderList({});
             m->SetMsgId("1");
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVWatchFolderListMsg"],["id","1"]])"},
        {"two watched folders",
         [] {
             auto m = std::make_unique<PVWatchFolderListResponseMsg>();
             m->SetWatchFolderList({{1, "/old", false}});
             m->SetWatchFolderList(kTwoFolders);  // replaces the list
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVWatchFolderListResponseMsg"],["folders",[)"
         R"([["WatchReference",7],["WatchPath","/media/user/CARD/DCIM/100KAVRO"],["WatchConnected",true]],)"
         R"([["WatchReference",9],["WatchPath","/home/user/Videos"],["WatchConnected",false]]]]])"},
        {"a watch request without a location",
         [] {
             auto m = std::make_unique<PVAddWatchFolderMsg>();
             m->SetWatchFolder(nullptr);
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVAddWatchFolderMsg"]])"},
        {"a removal",
         [] {
             auto m = std::make_unique<PVDeleteWatchFolderMsg>();
             m->SetWatchReferenceNumber(7);
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVRemoveWatchFolderMsg"],["watchReference",7]])"},
        {"an index request writes preventZeroAlert from construction",
         [] { return std::make_unique<PVIndexFolderMsg>(); },
         R"([["msgGUID","MediaFolderService::PVIndexFolderMsg"],["preventZeroAlert",false]])"},
        {"the start report",
         [] {
             auto m = std::make_unique<PVIndexFolderStartMsg>();
             m->SetPreventZeroIndexResultAlert(true);
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVIndexFolderStartMsg"],["preventZeroAlert",true]])"},
        {"progress",
         [] {
             auto m = std::make_unique<PVIndexFolderProgressMsg>();
             m->SetProgressPercent(42);
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVIndexFolderProgressMsg"],["indexFolderProgress",42]])"},
        {"the finish report",
         [] {
             auto m = std::make_unique<PVIndexFolderFinishMsg>();
             m->SetFolderCount(3);
             return m;
         },
         R"([["msgGUID","MediaFolderService::PVIndexFolderDoneMsg"],["folderCount",3],["preventZeroAlert",false]])"},
    };
    msgtest::expectTexts(cases);
    EXPECT_EQ(PVIndexFolderStartMsg().Topic(), "kavro/mediafolder/status/indexStart");
    EXPECT_EQ(PVIndexFolderMsg().Topic(), "kavro/mediafolder/command/indexFolder");
}

TEST(MediaFolderMessages, ReadingTheWatchList) {
    PVWatchFolderListResponseMsg sent;
    sent.SetWatchFolderList(kTwoFolders);
    PVWatchFolderListResponseMsg back;
    ASSERT_TRUE(back.DeserializeString(sent.SerializeAsString()));
    const auto list = back.GetWatchFolderList();
    ASSERT_EQ(list.size(), 2u);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].reference, kTwoFolders[i].reference);
        EXPECT_EQ(list[i].path, kTwoFolders[i].path);
        EXPECT_EQ(list[i].connected, kTwoFolders[i].connected);
    }

    // Every element gives an entry, also one without keys or not an object;
    // wrong types leave members unset; reading appends.
    PVWatchFolderListResponseMsg odd;
    const char* text = R"({"folders":[{},{"watchreference":"12","WatchPath":5,"WatchConnected":1},3]})";
    ASSERT_TRUE(odd.DeserializeString(text));
    auto entries = odd.GetWatchFolderList();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].reference, 0);
    EXPECT_EQ(entries[0].path, "");
    EXPECT_FALSE(entries[0].connected);
    EXPECT_EQ(entries[1].reference, 12);
    EXPECT_EQ(entries[1].path, "");
    EXPECT_FALSE(entries[1].connected);
    ASSERT_TRUE(odd.DeserializeString(R"({"folders":[{"WatchReference":1,"WatchPath":"/a"}]})"));
    ASSERT_TRUE(odd.DeserializeString(R"({"folders":[]})"));
    EXPECT_EQ(odd.GetWatchFolderList().size(), 4u);
    // Written again, only the record with both a reference and a path is left.
    const std::string again = odd.SerializeAsString();
    EXPECT_EQ(again.find("WatchReference"), again.rfind("WatchReference"));
    EXPECT_NE(again.find("\"/a\""), std::string::npos);

    PVWatchFolderListMsg request;
    EXPECT_FALSE(request.DeserializeString(sent.SerializeAsString()));
    EXPECT_FALSE(request.DeserializeString("[]"));
    EXPECT_TRUE(request.GetWatchFolderList().empty());
}

TEST(MediaFolderRecords, WatchInfoCopies) {
    PVSerializableWatchInfoData pathOnly;
    pathOnly.SetWatchPath("/p");
    EXPECT_FALSE(pathOnly.isSet());

    // A copy through the pointer constructor or assignment marks all three set.
    PVSerializableWatchInfoData copied(&pathOnly);
    PVSerializableWatchInfoData assigned("Other");
    assigned = pathOnly;
    EXPECT_TRUE(copied.isSet());
    EXPECT_TRUE(assigned.isSet());
    EXPECT_EQ(assigned.ValueName(), "WatchInfo");

    // The list appends the record with its flags as they are: the path-only
    // record leaves no element.
    PVSerializableWatchInfoDataArray folders("folders");
    folders.push_back(pathOnly);
    folders.push_back(copied);
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    folders.serialize(root.get());
    char* printed = cJSON_PrintUnformatted(root.get());
    EXPECT_STREQ(printed, R"({"folders":[{"WatchReference":0,"WatchPath":"/p","WatchConnected":false}]})");
    cJSON_free(printed);
    EXPECT_EQ(folders.GetWatchFolderList().size(), 2u);
}

TEST(MediaFolderRecords, FoldersAsBookmarks) {
    TempDir dir;
    const std::string watched = msgtest::makeFolder(dir, "Card Copy");
    const std::string project = msgtest::makeFolder(dir, "project");
    auto owner = KavroFileURIObj::CreateKavroFileURI(project, nullptr);
    auto plain = KavroFileURIObj::CreateKavroFileURI(watched, nullptr);
    auto owned = KavroFileURIObj::CreateKavroFileURI(watched, owner);

    PVAddWatchFolderMsg add;
    add.SetWatchFolder(plain);
    PVIndexFolderFinishMsg finish;
    finish.SetFolderURI(owned);
    finish.SetFolderCount(2);

    // The Base64 texts decode, by the base64 tool, to the locations' bookmarks.
    std::unique_ptr<cJSON, void (*)(cJSON*)> addJson(cJSON_Parse(add.SerializeAsString().c_str()), cJSON_Delete);
    std::unique_ptr<cJSON, void (*)(cJSON*)> finishJson(cJSON_Parse(finish.SerializeAsString().c_str()), cJSON_Delete);
    const cJSON* watchURI = cJSON_GetObjectItem(addJson.get(), "watchURI");
    const cJSON* folderURI = cJSON_GetObjectItem(finishJson.get(), "folderURI");
    ASSERT_NE(watchURI, nullptr);
    ASSERT_NE(folderURI, nullptr);
    EXPECT_EQ(msgtest::base64Tool(cJSON_GetObjectItem(watchURI, "FileURI")->valuestring, true),
              msgtest::bookmarkOf(*plain));
    EXPECT_STREQ(cJSON_GetObjectItem(watchURI, "ParentURI")->valuestring, "");
    EXPECT_EQ(msgtest::base64Tool(cJSON_GetObjectItem(folderURI, "ParentURI")->valuestring, true),
              msgtest::bookmarkOf(*owner));

    PVAddWatchFolderMsg addBack;
    PVIndexFolderFinishMsg finishBack;
    ASSERT_TRUE(addBack.DeserializeString(add.SerializeAsString()));
    ASSERT_TRUE(finishBack.DeserializeString(finish.SerializeAsString()));
    auto rebuilt = addBack.GetWatchFolder();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->Path(), watched);
    EXPECT_EQ(rebuilt->OwningDocument(), nullptr);
    auto rebuiltOwned = finishBack.GetFolderURI();
    ASSERT_NE(rebuiltOwned, nullptr);
    EXPECT_EQ(rebuiltOwned->Path(), watched);
    ASSERT_NE(rebuiltOwned->OwningDocument(), nullptr);
    EXPECT_EQ(rebuiltOwned->OwningDocument()->Path(), project);
    EXPECT_EQ(finishBack.GetFolderCount(), 2u);
}

TEST(MediaFolderRecords, LocationsThatDoNotDecodeOrEncode) {
    TempDir dir;
    const std::string watched = msgtest::makeFolder(dir, "w");

    // No "watchURI": no location. Text that is not Base64: a location without
    // an address. An empty "ParentURI": no owning document.
    PVAddWatchFolderMsg none;
    ASSERT_TRUE(none.DeserializeString(R"({"msgGUID":"MediaFolderService::PVAddWatchFolderMsg"})"));
    EXPECT_EQ(none.GetWatchFolder(), nullptr);
    PVAddWatchFolderMsg garbled;
    ASSERT_TRUE(garbled.DeserializeString(R"({"watchURI":{"FileURI":"not*base64","ParentURI":""}})"));
    auto empty = garbled.GetWatchFolder();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Path(), "");
    EXPECT_EQ(empty->OwningDocument(), nullptr);
    const std::string bookmark = msgtest::bookmarkOf(*KavroFileURIObj::CreateKavroFileURI(watched, nullptr));
    PVIndexFolderMsg index;
    ASSERT_TRUE(index.DeserializeString(R"({"folder":{"FileURI":")" + msgtest::base64Tool(bookmark, false) +
                                        R"(","ParentURI":""},"preventZeroAlert":true})"));
    ASSERT_NE(index.GetIndexFolder(), nullptr);
    EXPECT_EQ(index.GetIndexFolder()->Path(), watched);
    EXPECT_EQ(index.GetIndexFolder()->OwningDocument(), nullptr);
    EXPECT_TRUE(index.GetPreventZeroIndexResultAlert());

    // A location that cannot be encoded (the folder is gone) is written as
    // empty text, also after a location that could be: its bytes are dropped.
    PVSerializableFileURIData record("folder");
    record.SetFileURI(KavroFileURIObj::CreateKavroFileURI(watched, nullptr));
    record.SetFileURI(KavroFileURIObj::CreateKavroFileURI(dir.file("gone"), nullptr));
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    record.serialize(root.get());
    char* printed = cJSON_PrintUnformatted(root.get());
    EXPECT_STREQ(printed, R"({"folder":{"FileURI":"","ParentURI":""}})");
    cJSON_free(printed);

    // Copies store the location afresh; a source without one leaves the
    // target's location as it was, or the new record unset.
    PVSerializableFileURIData source("src");
    source.SetFileURI(KavroFileURIObj::CreateKavroFileURI(watched, nullptr));
    PVSerializableFileURIData copy(&source);
    EXPECT_EQ(copy.ValueName(), "src");
    ASSERT_NE(copy.FileURI(), nullptr);
    EXPECT_EQ(copy.FileURI()->Path(), watched);
    PVSerializableFileURIData blank("blank");
    PVSerializableFileURIData fromBlank(&blank);
    EXPECT_FALSE(fromBlank.isSet());
    copy = blank;
    EXPECT_EQ(copy.ValueName(), "blank");
    EXPECT_EQ(copy.FileURI()->Path(), watched);
}

}  // namespace
