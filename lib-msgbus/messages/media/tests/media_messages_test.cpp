// The media service's records and messages as text: what each class writes,
// read back by Python's json module with objects kept as ordered key/value
// pairs (key order, duplicate keys and JSON types), and what each class reads
// from hand-written texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "MediaFixtures.h"
#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using msgtest::everyMemberSet;
using msgtest::jsonPairs;
using msgtest::mediaAt;

// Compares the whole text, so a field that is missing, moved or given another JSON type fails
// here. The order is that of PVSerializableMedia::members(), not of the setter calls in the
// fixture. Duration, the sizes and the bit rate are expected as text ("12", "1099511627776"),
// while width or frame rate are plain numbers.
TEST(MediaRecord, EveryMemberInTheRecordsOrderAndTypes) {
    PVMsgMediaAdded added;
    added.Media = everyMemberSet();
    EXPECT_EQ(jsonPairs(added.SerializeAsString()),
              R"([["msgGUID","MediaService::MediaAdded"],["Media",[["Width",1920],["Height",1080],["LocalID",7],)"
              R"(["Url","/m/a.mp4"],["MediaType","video"],["Subtype","clip"],["CreationDate","c"],["Duration","12"],)"
              R"(["Kumi","K"],["Folder","/m"],["ImportDate","i"],["SpotmarkCount",2],["Size","1099511627776"],)"
              R"(["TotalSize","5"],["CameraModel","Z1"],["ParentKumi","P"],["State",2],["Activity","a"],)"
              R"(["Title","t"],["Location","l"],["Equipment","e"],["Rotation","90"],["ChildCount",3],)"
              R"(["BatchId","b"],["SyncStatus",9],["UpdatedAt","ua"],["CreatedAt","ca"],["RevisionNumber",4],)"
              R"(["Thumbnail",[["Url","th"]]],["Spotmarks",[1500]],["AlternateURLS",["alt"]],)"
              R"(["Thumbnails",[[["Url","x"]]]],["CameraFirmwareVersion","fw"],["CameraLensModel","lens"],)"
              R"(["FrameScale",30000],["FrameRate",1001],["BitRateBitsPerSecondKey","60000000"],["PhotoType",1],)"
              R"(["PhotoInterval",2],["ExposureSeconds",3],["MeteringMode",4],["Mode3D",5],["Vantel",6],)"
              R"(["CameraRAW",7],["BroadcastRange",8],["FieldOfView",9],["LowLight",10],["SpanVue",11],)"
              R"(["VantelSharpness",12],["VantelNeutralColor",13],["VantelISOLimit",14],)"
              R"(["VantelEVCompensation",15],["VantelWhiteBalance",16],["HideMedia",true],["LatMin","1"],)"
              R"(["LatMax","2"],["LonMin","3"],["LonMax","4"],["TelemetryMetadata","tm"]]]])");

    // Read back, and a copy keeps every member with its set flag.
    PVMsgMediaAdded back;
    // Stops the test on failure, since the checks after it would otherwise look at an empty
    // record.
    ASSERT_TRUE(back.DeserializeString(added.SerializeAsString()));
    const PVSerializableMedia copy = back.Media;
    EXPECT_EQ(copy.Size(), 1ULL << 40);
    EXPECT_EQ(copy.State(), MediaStateDeleted);
    // The sync status 9 is 8 + 1. The local flag is 1 and the proxy flag 8, while the uploaded
    // flag, 2, is not part of it.
    EXPECT_TRUE(copy.isLocal());
    EXPECT_TRUE(copy.isProxy());
    EXPECT_FALSE(copy.isUploaded());
    EXPECT_EQ(copy.Thumbnails.size(), 1u);
    EXPECT_EQ(copy.VantelWhiteBalance(), 16);
    PVMsgMediaAdded again;
    // Writing the copy again covers the fields not checked one by one above: a set flag lost in
    // the copy would drop its key and change the text.
    again.Media = copy;
    EXPECT_EQ(again.SerializeAsString(), added.SerializeAsString());
}

// A number beyond the double range reads as an infinity; written again it is
// null, which Python's json and this reader both take (as no value).
TEST(MediaRecord, OutOfRangeNumbersAreWrittenAsNull) {
    // The number -1e999 is correct JSON, so the text is accepted; only its value does not fit a
    // double.
    PVMsgMediaAdded added;
    ASSERT_TRUE(added.DeserializeString(
        R"({"msgGUID":"MediaService::MediaAdded","Media":{"Url":"/a","Thumbnail":{"Url":"t","Position":-1e999}}})"));
    // The position stays a set field, so its key is still written, with null as the value.
    const std::string text = added.SerializeAsString();
    EXPECT_EQ(jsonPairs(text), R"([["msgGUID","MediaService::MediaAdded"],["Media",[["Url","/a"],)"
                               R"(["Thumbnail",[["Url","t"],["Position",null]]]]]])");
    PVMsgMediaAdded back;
    // The second reading shows that one null does not spoil the rest: the URL arrives, and the
    // position falls back to 0.
    ASSERT_TRUE(back.DeserializeString(text));
    EXPECT_EQ(back.Media.URL(), "/a");
    EXPECT_EQ(back.Media.Thumbnail.getPosition(), 0.0f);
}

// Tests the isSet() gate at three levels: a single record in a message, an element of a list, and
// the date record that needs two fields.
TEST(MediaRecord, RecordsWithoutALocationAreNotWritten) {
    // Starts out full on purpose. If the assignment left old flags in place, the former URL would
    // still count as set and the record would be written.
    PVSerializableMedia noUrl = everyMemberSet();
    PVSerializableMedia blank;
    noUrl = blank;  // assignment copies the unset flags too
    noUrl.setKumi("K");
    PVMsgMediaAdded added;
    added.Media = noUrl;
    // Zero is a value like any other: once set, the code is written as "Code":0 and the
    // "ReturnCode" object appears.
    added.ReturnCode.SetCode(0);
    EXPECT_EQ(jsonPairs(added.SerializeAsString()),
              R"([["msgGUID","MediaService::MediaAdded"],["ReturnCode",[["Code",0]]]])");

    PVMsgMediaInfo info;
    info.requestid.setVal("A");
    // The record without a URL sits between two that have one, which shows that the list is
    // written as /a, /c in order and without an empty element.
    info.Media.push_back(mediaAt("/a"));
    info.Media.push_back(noUrl);
    info.Media.push_back(mediaAt("/c"));
    info.ReturnCode.SetCode(0);
    EXPECT_EQ(jsonPairs(info.SerializeAsString()),
              R"([["msgGUID","MediaService::MediaInfo"],["requestid","A"],)"
              R"(["Media",[[["Url","/a"]],[["Url","/c"]]]],["ReturnCode",[["Code",0]]]])");

    // A thumbnail without "Url" leaves no element either; a date record needs
    // both its date and kumis.
    PVSerializableThumbnail thumb;
    thumb.setWidth(3);
    PVMsgChangeMediaDateTime change;
    // Only the date is set so far, so the message has nothing but its identity. The same object is
    // completed below and then does appear.
    change.MediaDateTime.setDateTime("2024-06-01");
    EXPECT_EQ(jsonPairs(change.SerializeAsString()), R"([["msgGUID","MediaService::ChangeMediaDateTime"]])");
    change.MediaDateTime.ChangeKUMIs.push_back("a");
    change.MediaDateTime.ChangeKUMIs.push_back("b");
    EXPECT_EQ(jsonPairs(change.SerializeAsString()),
              R"([["msgGUID","MediaService::ChangeMediaDateTime"],)"
              R"(["MediaDateTime",[["ChangeDateTime","2024-06-01"],["ChangeKUMIs",["a","b"]]]]])");
}

TEST(MediaRecord, ReadingNumbersListsAndOddValues) {
    // Feeds in a text whose keys and types differ from what the classes write: "media" and "URL"
    // in other case, numbers as text, and list elements that are no records.
    PVMsgMediaUpdated updated;
    ASSERT_TRUE(updated.DeserializeString(
        R"({"msgGUID":"MediaService::MediaUpdated","UpdateReason":"noUIUpdate","media":[)"
        R"({"URL":"/a","Duration":"12.5","Size":1024,"State":7,"Thumbnails":[{"Url":"1"},{"url":"2"}],)"
        R"("Thumbnail":{"Url":"t","Position":0.1},"Spotmarks":[1,"2",true,"x"]},)"
        R"({"Url":"/b","Duration":"abc","TotalSize":"99999999999999999999"},)"
        R"(5,null]})"));
    EXPECT_EQ(updated.UpdateReason.getVal(), "noUIUpdate");
    // Two objects, the 5 and the null each count as one element. Later checks index up to 3, so
    // the size has to hold first.
    ASSERT_EQ(updated.Media.size(), 4u);
    const PVSerializableMedia& a = updated.Media[0];
    EXPECT_EQ(a.URL(), "/a");
    // "12.5" is read as a whole number and stops at the point, giving 12.
    EXPECT_EQ(a.Duration(), 12u);
    EXPECT_EQ(a.Size(), 0u);  // a JSON number where text belongs is ignored
    // Compared as an int because the number from the text is kept as it is, with no check against
    // the named states.
    EXPECT_EQ(static_cast<int>(a.State()), 7);
    EXPECT_EQ(a.Thumbnails.size(), 2u);
    // An exact comparison is fine here: 0.1 rounded to float is the very value of 0.1f.
    EXPECT_EQ(a.Thumbnail.getPosition(), 0.1f);
    // The text "2" becomes 2 and true becomes 1, while "x" holds no number and is skipped. Four
    // elements in the text therefore give three in the list.
    EXPECT_EQ(a.Spotmarks.getVal(), (std::vector<int>{1, 2, 1}));
    // Text that does not begin with a number gives 0 and does not make the message fail.
    EXPECT_EQ(updated.Media[1].Duration(), 0u);
    // The text's value is larger than 18446744073709551615, the highest 64-bit number, and is held
    // at that limit instead of wrapping round.
    EXPECT_EQ(updated.Media[1].TotalSize(), UINT64_MAX);
    // Elements that are not objects still give (empty) records.
    EXPECT_FALSE(updated.Media[2].isSet());
    // The null element gets a record of its own as well, so positions in the list match positions
    // in the text.
    EXPECT_FALSE(updated.Media[3].isSet());

    // An object in place of the array counts its members; reading again appends.
    PVMsgMediaInfo info;
    // "a" and "b" give two records per reading, although 3 is no object. Two readings into the
    // same message make four. Clear or replace a message before reading into it again if old
    // elements are not wanted.
    const char* objectText = R"({"Media":{"a":{"Url":"x"},"b":3}})";
    ASSERT_TRUE(info.DeserializeString(objectText));
    ASSERT_TRUE(info.DeserializeString(objectText));
    ASSERT_EQ(info.Media.size(), 4u);
    EXPECT_EQ(info.Media[0].URL(), "x");
    PVMsgMediaInfo none;
    // A value of the wrong type does not cause a refusal. The list stays unset, so writing this
    // message again would leave out "Media".
    ASSERT_TRUE(none.DeserializeString(R"({"Media":"abc","requestid":"r"})"));
    EXPECT_EQ(none.Media.size(), 0u);
    EXPECT_FALSE(none.Media.isSet());

    PVSerializableMedia sync;
    // Adding a flag to a status never set starts from 0, so the result is just the uploaded flag,
    // 2.
    sync.addSyncStatus(MediaSyncUploaded);
    EXPECT_EQ(sync.SyncStatus(), 2);
    sync.setSyncStatus(9);
    // Clears the proxy bit: 9 without 8 leaves 1.
    sync.removeSyncStatus(MediaSyncProxy);
    EXPECT_EQ(sync.SyncStatus(), 1);
    PVSerializableMedia fresh;
    // Removing a flag from an unset status changes no bit but does mark the status as set, which
    // is why a 0 is expected in the text below.
    fresh.removeSyncStatus(4);
    PVMsgMediaAdded added;
    added.Media = fresh;
    // Without a URL the record would be left out and there would be no "SyncStatus" to find. The
    // tab in the searched text is what the formatted printer puts after a colon.
    added.Media.setURL("u");
    EXPECT_NE(added.SerializeAsString().find("\"SyncStatus\":\t0"), std::string::npos);
}

// Records whose members take every kind of value, text that needs escapes
// and characters beyond ASCII, lists and records left out, and (when asked
// for) a record with empty lists, which reads back as lists not set.
PVMsgMediaInfo oddList(bool emptyListsToo) {
    // Used with and without the empty lists, because a message that has them does not come back
    // from a round trip as the same text.
    PVMsgMediaInfo info;
    info.requestid.setVal("A");
    info.KavroUserID.setVal("user \"1\"");
    info.ReturnCode.SetCode(0);
    PVSerializableMedia a = everyMemberSet();
    // UTF-8 bytes for a two-byte and a three-byte character, u with umlaut and the euro sign.
    a.setURL("/m/\xc3\xbc \xe2\x82\xac.mp4");
    // Holds a quote, a backslash, a tab, a newline, a control character and a four-byte character.
    // The blank after \x01 matters: a hex escape runs on for as long as hex digits follow.
    a.setTitle("q\" b\\ t\t n\n c\x01 / \xf0\x9f\x98\x80");
    // 0.25 and the 1.5 below are exact in binary, so printing and reading them back cannot change
    // a digit.
    a.Thumbnail.setPosition(0.25f);
    a.Spotmarks.push_back(-1);
    // The highest int, next to -1, checks both a negative and a limit value in the number list,
    // which now holds 1500, -1 and 2147483647.
    a.Spotmarks.push_back(2147483647);
    a.AlternateURLS.push_back("");
    PVSerializableThumbnail full;
    // A negative width and a zero height are both set values and are expected in the text; neither
    // is taken for "no value".
    full.setWidth(-3);
    full.setHeight(0);
    full.setURL("t\xc3\xa9");
    full.setCreationDate("d");
    full.setKumi("k");
    full.setPosition(1.5f);
    a.Thumbnails.push_back(full);
    a.Thumbnails.push_back(PVSerializableThumbnail());  // no "Url": no element
    // Replaces the fixture's true by false, which stays a set field and is written as such.
    a.HideMedia.setVal(false);
    info.Media.push_back(a);
    info.Media.push_back(mediaAt("/only"));
    // Third record, never written: three are pushed but a reader gets two.
    PVSerializableMedia noUrl;
    noUrl.setKumi("K");
    info.Media.push_back(noUrl);
    if (emptyListsToo) {
        // setVal({}) marks a list as set although it has no elements, so it is written as []. A
        // list that was never touched leaves no key at all.
        PVSerializableMedia emptyLists = mediaAt("/e");
        emptyLists.Thumbnails.setVal({});
        emptyLists.Spotmarks.setVal({});
        emptyLists.AlternateURLS.setVal({});
        info.Media.push_back(emptyLists);
    }
    return info;
}

// A message's text prints its record lists straight from the records: the
// same bytes as its tree (which the log line still prints), read by Python
// as written, and read back to the same text.
TEST(MediaRecord, ListsPrintedInPlaceAsTheirTree) {
    // Takes the empty lists as well, since both ways of printing must agree on [] too.
    PVMsgMediaInfo info = oddList(true);
    const std::string text = info.SerializeAsString();
    // SerializeAsString() streams the records through onWrite, LogString() prints the tree made by
    // onSerialize. If the field order or the rule for unset fields changes in only one of them,
    // this comparison fails.
    EXPECT_EQ(text, info.LogString());
    const std::string pairs = jsonPairs(text);
    EXPECT_NE(pairs.find(R"(["Url","/m/\u00fc \u20ac.mp4"])"), std::string::npos) << pairs;
    EXPECT_NE(pairs.find(R"(["Title","q\" b\\ t\t n\n c\u0001 / \ud83d\ude00"])"), std::string::npos) << pairs;
    // The list closes right after the second thumbnail, so the third one, which has no URL, left
    // neither an element nor a null.
    EXPECT_NE(pairs.find(R"(["Thumbnails",[[["Url","x"]],[["Width",-3],["Height",0],["Url","t\u00e9"],["CreationDate","d"],)"
                         R"(["Position",1.5],["Kumi","k"]]]])"),
              std::string::npos)
        << pairs;
    // "/e" follows "/only" directly: the record between them, which had only a kumi, is gone.
    EXPECT_NE(pairs.find(R"([["Url","/only"]],[["Url","/e"],["Spotmarks",[]])"), std::string::npos) << pairs;
    EXPECT_NE(pairs.find(R"([["Url","/e"],["Spotmarks",[]],["AlternateURLS",[]],["Thumbnails",[]]]]])"),
              std::string::npos)
        << pairs;

    // Without empty lists, because those read back as unset and would be missing from the second
    // text.
    PVMsgMediaInfo readable = oddList(false);
    PVMsgMediaInfo back;
    ASSERT_TRUE(back.DeserializeString(readable.SerializeAsString()));
    // Of the three records pushed, the one without a URL was not written, so two arrive.
    ASSERT_EQ(back.Media.size(), 2u);
    EXPECT_EQ(back.SerializeAsString(), readable.SerializeAsString());

    // The other lists of records, empty and not.
    PVMsgMediaInfo empty;
    // A list set to empty still writes "Media":[], whereas a fresh message has no "Media" key.
    empty.Media.setVal({});
    EXPECT_EQ(empty.SerializeAsString(), empty.LogString());
    EXPECT_EQ(jsonPairs(empty.SerializeAsString()), R"([["msgGUID","MediaService::MediaInfo"],["Media",[]]])");
    PVMsgMediaUpdated updated;
    // Puts the same odd records into two other message classes, so their lists go through the same
    // comparison of stream and tree.
    updated.Media = info.Media;
    PVMsgFolderContentsResponseInfo folder;
    folder.Media = info.Media;
    EXPECT_EQ(updated.SerializeAsString(), updated.LogString());
    EXPECT_EQ(folder.SerializeAsString(), folder.LogString());
}

// Keys in another order, in other case, unknown ones and missing ones read
// as the record's own order does; a text cut short or broken anywhere is
// refused and leaves the message as it was.
TEST(MediaRecord, ReadingReorderedAndBrokenTexts) {
    // Takes the class's own text, rearranges it through a cJSON tree and expects the reading to
    // give the original order again. The empty lists are left out because they would not survive
    // it.
    PVMsgMediaInfo info = oddList(false);
    const std::string text = info.SerializeAsString();
    cJSON* tree = cJSON_Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    for (cJSON* record = cJSON_GetObjectItem(tree, "Media")->child; record; record = record->next) {
        // Detached nodes belong to no tree, and this vector of plain pointers frees nothing. Each
        // one has to be added back, or it would leak.
        std::vector<cJSON*> members;
        while (record->child)
            members.push_back(cJSON_DetachItemFromArray(record, 0));
        // Going from the back reverses the keys of the record, so "Width", normally first, now
        // comes last of the known ones.
        for (auto member = members.rbegin(); member != members.rend(); ++member)
            cJSON_AddItemToArray(record, *member);
        // Removing a key that is absent does nothing, so the "/only" record, which has no height,
        // needs no special case.
        cJSON_DeleteItemFromObject(record, "Height");
        // An unknown key whose value holds a "Url" of its own. It must not be taken for the
        // record's URL, so a reader may look only at direct members.
        cJSON_AddItemToObject(record, "Extra", cJSON_Parse(R"({"Url":"not mine","x":[1,{}]})"));
        if (cJSON* kumi = cJSON_GetObjectItem(record, "Kumi")) {
            // The copy has to be made before the deletion on the next line, which frees the node
            // that kumi points to. It is then added under the new key in upper case.
            cJSON* renamed = cJSON_Duplicate(kumi, 1);
            cJSON_DeleteItemFromObject(record, "Kumi");
            cJSON_AddItemToObject(record, "KUMI", renamed);
        }
    }
    // Allocates a separate buffer, so the tree can be deleted before the text is used. The buffer
    // itself is released with cJSON_free once it has been copied to a string.
    char* shuffled = cJSON_PrintUnformatted(tree);
    cJSON_Delete(tree);
    ASSERT_NE(shuffled, nullptr);
    const std::string shuffledText = shuffled;
    cJSON_free(shuffled);
    // The first and the last place found are the same, so rearranging did not leave the pair in
    // the text twice.
    EXPECT_EQ(shuffledText.find("\"Url\":\"/only\""), shuffledText.rfind("\"Url\":\"/only\""));

    PVMsgMediaInfo back;
    ASSERT_TRUE(back.DeserializeString(shuffledText));
    // Starts from the original text and takes out just what the shuffle removed. The other
    // changes, order, case and the extra key, must leave no trace after reading and writing.
    std::string expected = text;
    // Erases one line per round until none is found. Three tabs and the value 1080 match the
    // record's own height only; the thumbnail's height is 0 and stays.
    for (size_t at; (at = expected.find("\t\t\t\"Height\":\t1080,\n")) != std::string::npos;)
        expected.erase(at, std::strlen("\t\t\t\"Height\":\t1080,\n"));
    EXPECT_EQ(back.SerializeAsString(), expected);

    // Every cut of a one-record text, and a stray byte at every place.
    PVMsgMediaAdded added;
    // One record keeps the text short, since the loop below parses about two texts for each of its
    // bytes.
    added.Media = info.Media[0];
    const std::string one = added.SerializeAsString();
    // Reused for all the cuts on purpose: anything a refused text left behind would pile up here
    // and be seen after the loop.
    PVMsgMediaAdded untouched;
    const std::string fresh = untouched.SerializeAsString();
    // The bound keeps the inserted byte inside the text, never behind its last character. The
    // first round, with cut at 0, tries an empty text.
    for (size_t cut = 0; cut + 1 < one.size(); ++cut) {
        ASSERT_FALSE(untouched.DeserializeString(one.substr(0, cut))) << cut;
        std::string broken = one;
        // Adds a quote, or a brace where the byte before is already a quote. A brace just after an
        // opening quote is ordinary string content, so some of these texts remain valid.
        broken.insert(cut + 1, 1, broken[cut] == '"' ? '}' : '"');
        // A new message each round, as a text that is still valid may fill it. Only refused texts
        // are held to leaving it unchanged.
        PVMsgMediaAdded other;
        if (!other.DeserializeString(broken)) {
            EXPECT_EQ(other.SerializeAsString(), fresh) << cut;
        }
    }
    EXPECT_EQ(untouched.SerializeAsString(), fresh);
}

// Each case has a name, a function that builds a message and the pairs expected from its text.
// Building in a function gives each case a new message, so nothing set in one can reach the next.
TEST(MediaRequests, FilterAndRequestTexts) {
    const std::vector<msgtest::TextCase> cases = {
        {"a list request without conditions", [] { return std::make_unique<PVMsgMediaRequest>(); },
         R"([["msgGUID","MediaService::MediaRequest"],["MediaFilter",[]]])"},
        {"type and filter id",
         [] {
             auto r = std::make_unique<PVMsgMediaRequest>();
             // Sets the filter id before the type, while the text has the type first: the order
             // comes from the filter's member list, not from the calls.
             r->MediaFilter.SetFilterID("A");
             r->MediaFilter.SetType("photo");
             return r;
         },
         R"([["msgGUID","MediaService::MediaRequest"],["MediaFilter",[["type","photo"],["filterID","A"]]]])"},
        {"every condition",
         [] {
             auto r = std::make_unique<PVMsgRecentMediaRequest>();
             PVMsgMediaFilter& f = r->MediaFilter;
             f.SetType("video");
             // Two subtypes travel as one string with a comma; the filter does not split it into a
             // list.
             f.SetSubtype("clip,edit");
             f.SetStartCreationDate("s");
             f.SetEndCreationDate("e");
             f.SetStartImportDate("si");
             f.SetEndImportDate("ei");
             f.SetSpotmarks(true);
             f.SetCollectionID(3);
             // A lower bound of 0 is a condition that was set, so "sizeLow":"0" is written rather
             // than left out.
             f.SetSizeLow(0);
             f.SetSizeHigh(1ULL << 40);
             f.SetCameraModel("Z1");
             f.SetParentKumi("P");
             f.SetFilterID("KavroStoryModel");
             f.SetDrivePath("/media/card");
             f.SetRecentlyAdded(true);
             f.SetIgnoreParent(false);
             f.SetBatchId("b");
             // Called last, yet "sender" comes before the filter, because header fields are
             // written ahead of a message's own.
             r->SetSender("player");
             return r;
         },
         R"([["msgGUID","MediaService::RecentMediaRequest"],["sender","player"],["MediaFilter",[["type","video"],)"
         R"(["subtype","clip,edit"],["startCreationDate","s"],["endCreationDate","e"],["startImportDate","si"],)"
         R"(["endImportDate","ei"],["spotmarks",true],["collectionID",3],["sizeLow","0"],)"
         R"(["sizeHigh","1099511627776"],["cameraModel","Z1"],["parentKumi","P"],["drivePath","/media/card"],)"
         R"(["filterID","KavroStoryModel"],["recentlyAdded",true],["ignoreParent",false],["batchid","b"]]]])"},
        {"delete with force false",
         [] {
             auto r = std::make_unique<PVMsgMediaDeleteRequest>();
             // An explicit false is written. The remove case below leaves the flag alone, and its
             // text has no such key.
             r->forceWebDelete.setVal(false);
             r->SetKumi("K");
             return r;
         },
         R"([["msgGUID","MediaService::DeleteMediaRequest"],["kumi","K"],["forceWebDelete",false]])"},
        {"remove",
         [] {
             auto r = std::make_unique<PVMsgMediaRemoveRequest>();
             r->SetKumi("K");
             return r;
         },
         R"([["msgGUID","MediaService::RemoveMediaRequest"],["kumi","K"]])"},
        {"a set request with nothing appended",
         [] {
             auto r = std::make_unique<PVMsgMediaSetRequest>();
             r->requestid.setVal("r");
             return r;
         },
         R"([["msgGUID","MediaService::MediaSetRequest"],["requestid","r"]])"},
        {"folder contents, drive status and move",
         [] {
             auto r = std::make_unique<PVMsgFolderContentsReq>();
             // The setters run in the reverse of the text order, so a writer that followed the
             // calls would fail here.
             r->SetParentKumi("P");
             r->SetParentOnly(true);
             r->SetFolderPath("/f");
             return r;
         },
         R"([["msgGUID","MediaService::GetFolderContents"],["folderPath","/f"],["parentOnly",true],)"
         R"(["parentKumi","P"]])"},
        {"add with only a path",
         [] {
             auto r = std::make_unique<PVMsgAddMediaReq>();
             // Priority 100 and "msgtype" "add" are not set here; they are defaults of a new
             // message and are written without any call.
             r->SetPath("/e/clip.mp4");
             return r;
         },
         R"([["msgGUID","MediaService::PVMsgAddMediaReq"],["path","/e/clip.mp4"],["priority",100],)"
         R"(["msgtype","add"]])"},
        {"add with count and sibling",
         [] {
             auto r = std::make_unique<PVMsgAddMediaReq>();
             r->siblingkumi.setVal("S");
             r->SetCount(2);
             r->SetSubtype("clip");
             r->SetType("video");
             r->SetPath("p");
             r->SetSyncStatus(1);
             return r;
         },
         R"([["msgGUID","MediaService::PVMsgAddMediaReq"],["path","p"],["type","video"],["subtype","clip"],)"
         R"(["count",2],["priority",100],["siblingkumi","S"],["syncstatus",1],["msgtype","add"]])"},
        {"a fresh update", [] { return std::make_unique<PVMsgUpdateMediaReq>(); },
         R"([["msgGUID","MediaService::PVMsgUpdateMediaReq"],["priority",100],["msgtype","update"],)"
         R"(["sendUIUpdate",true]])"},
        {"the cloud-URL update with the header priority",
         [] {
             auto r = std::make_unique<PVMsgUpdateCloudMediaURLReq>();
             r->kumi.setVal("K");
             // Sets the header's priority, not the message's own. Both use the key "priority", so
             // the text has it twice, 1 from the header and then the default 100.
             r->SetHeaderPriority(1);
             return r;
         },
         R"([["msgGUID","MediaService::PVMsgUpdateCloudMediaURLReq"],["priority",1],["priority",100],)"
         R"(["msgtype","updateCloudURL"],["kumi","K"],["sendUIUpdate",true]])"},
        {"a cloud add of five gigabytes",
         [] {
             auto r = std::make_unique<PVMsgAddCloudMediaReq>();
             // Does not fit 32 bits. Here the size is a JSON number, unlike the "Size" of a media
             // record, which is text.
             r->size.setVal(5000000000LL);
             return r;
         },
         R"([["msgGUID","MediaService::PVMsgAddCloudMediaReq"],["priority",100],["msgtype","addCloud"],)"
         R"(["size",5000000000]])"},
        {"a Spotmark delete",
         [] {
             auto r = std::make_unique<PVMsgDeleteSpotmarkReq>();
             r->SetTag(1500);
             r->SetKumi("K");
             return r;
         },
         R"([["msgGUID","MediaService::PVMsgDeleteSpotmarkReq"],["kumi","K"],["tag",1500]])"},
        {"a thumbnail replacement",
         [] {
             auto r = std::make_unique<PVMsgReplacePhotoThumbnail>();
             // The setter names differ from the keys: the parent's kumi goes out as "kumi" and the
             // source URL as "path".
             r->SetParentKumi("K");
             r->SetThumbSourceURL("/t.jpg");
             return r;
         },
         R"([["msgGUID","MediaService::ChangePhotoThumbnail"],["path","/t.jpg"],["kumi","K"]])"},
        {"a deletion notification",
         [] {
             auto r = std::make_unique<PVMsgMediaDeleted>();
             // Set first but written last, after the record and the return code.
             r->forceWebDelete.setVal(true);
             r->ReturnCode.SetCode(0);
             r->Media.setURL("u");
             return r;
         },
         R"([["msgGUID","MediaService::MediaDeleted"],["Media",[["Url","u"]]],["ReturnCode",[["Code",0]]],)"
         R"(["forceWebDelete",true]])"},
        {"a logout", [] { return std::make_unique<Authentication::PVMsgLogout>(); },
         R"([["msgGUID","Authentication::PVMsgLogout"]])"},
    };
    msgtest::expectTexts(cases);
}

// Covers what a reader takes from these texts: large numbers, a key that occurs twice, and the
// check of the identity.
TEST(MediaRequests, ReadingBackAndIdentities) {
    PVMsgUpdateCloudMediaURLReq url;
    url.kumi.setVal("K");
    url.SetHeaderPriority(1);
    PVMsgUpdateCloudMediaURLReq back;
    ASSERT_TRUE(back.DeserializeString(url.SerializeAsString()));
    // Both "priority" members read the first occurrence, the header's.
    EXPECT_EQ(back.GetPriority(), 1);
    // The message's own priority was 100 when written but reads as 1, so it does not survive a
    // round trip once a header priority is set.
    EXPECT_EQ(back.Priority(), 1);
    EXPECT_EQ(back.kumi.getVal(), "K");

    PVMsgAddCloudMediaReq cloud;
    cloud.size.setVal(5000000000LL);
    PVMsgAddCloudMediaReq cloudBack;
    ASSERT_TRUE(cloudBack.DeserializeString(cloud.SerializeAsString()));
    // 5000000000 needs more than 32 bits and has to come back unchanged, although it passes
    // through the text as a number.
    EXPECT_EQ(cloudBack.size.getVal(), 5000000000LL);

    PVMsgMediaFilter filter;
    filter.SetSizeHigh(1ULL << 40);
    PVMsgMediaRequest request;
    // Assigning a filter built elsewhere carries over the values and their set flags; otherwise
    // the upper size would be missing from the text.
    request.MediaFilter = filter;
    PVMsgMediaRequest requestBack;
    ASSERT_TRUE(requestBack.DeserializeString(request.SerializeAsString()));
    EXPECT_EQ(requestBack.MediaFilter.SizeHigh(), 1ULL << 40);

    // The same members under another identity are refused; the header was read.
    PVMsgRecentMediaRequest recent;
    recent.SetSender("s");
    PVMsgMediaRequest plain;
    EXPECT_FALSE(plain.DeserializeString(recent.SerializeAsString()));
    // Unlike a text that does not parse, one refused for its identity can leave header fields
    // changed. Do not go on using a message after a false result as if it were new.
    EXPECT_EQ(plain.Sender(), "s");
    PVMsgUpdateMediaReq update;
    // Add and update requests have many fields in common; the identity keeps one from being read
    // as the other.
    EXPECT_FALSE(PVMsgAddMediaReq().DeserializeString(update.SerializeAsString()));

    PVMsgMediaSetRequest set;
    // A text without any "msgGUID" is accepted; only a differing one is refused. Writing the
    // message again adds the identity.
    ASSERT_TRUE(set.DeserializeString(R"({"mediaList":["k1","k2"]})"));
    EXPECT_EQ(jsonPairs(set.SerializeAsString()),
              R"([["msgGUID","MediaService::MediaSetRequest"],["mediaList",["k1","k2"]]])");
}

// Checks which class a text from the info topic turns into. A text without an identity is taken as
// MediaInfo, while an unknown one, one that is a number, or a text that is no object gives no
// message.
TEST(MediaReplies, ReceiptOrderOnTheInfoTopic) {
    struct Case {
        const char* text;
        const char* guid;  // of the class that takes it; null when none does
    };
    const Case cases[] = {
        {R"({"requestid":"A","Media":[{"Url":"/a"}]})", "MediaService::MediaInfo"},
        {R"({"msgGUID":"MediaService::RecentlyAddedInfo"})", "MediaService::RecentlyAddedInfo"},
        {R"({"msgGUID":"MediaService::ExportedMediaInfo"})", "MediaService::ExportedMediaInfo"},
        {R"({"msgGUID":"MediaService::MediaAdded","Media":{"Url":"/a"}})", "MediaService::MediaAdded"},
        {R"({"msgGUID":"MediaService::MediaDeleted","forceWebDelete":true})", "MediaService::MediaDeleted"},
        {R"({"msgGUID":"MediaService::MediaRemoved"})", "MediaService::MediaRemoved"},
        {R"({"msgGUID":"MediaService::MediaUpdated","UpdateReason":"noUIUpdate"})", "MediaService::MediaUpdated"},
        {R"({"msgGUID":"MediaService::MediaSet","requestid":"S"})", "MediaService::MediaSet"},
        {R"({"msgGUID":"MediaService::FolderMoved"})", nullptr},
        {R"({"msgGUID":7})", nullptr},
        {R"(["not an object"])", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The caller owns the result; a null pointer is the only sign that no class took the text.
        std::unique_ptr<PVMsgBase> message = ReadMediaInfoMessage(c.text);
        // The same text parsed beforehand, as the bus hands it over.
        cJSON* tree = cJSON_Parse(c.text);
        // The empty text does not parse, so this call also has to accept a null tree and answer
        // with null.
        std::unique_ptr<PVMsgBase> fromTree = ReadMediaInfoTree(tree);
        // The tree goes away before fromTree is looked at, so the message must have copied what it
        // needs and may keep no pointer into it.
        cJSON_Delete(tree);
        // Both ways in must refuse alike. The checks further down use the messages and would crash
        // on null, hence the early continue.
        if (!c.guid) {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(fromTree, nullptr);
            continue;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetMsgGuid(), c.guid);
        ASSERT_NE(fromTree, nullptr);
        // Equal text shows that reading from a string and from a parsed tree fill the same fields.
        EXPECT_EQ(fromTree->SerializeAsString(), message->SerializeAsString());
    }
    auto info = ReadMediaInfoMessage(R"({"requestid":"A","Media":[{"Url":"/a"},{"Kumi":"k"}]})");
    // The cast looks at the actual class and gives null for any other. It is only a view: info
    // still owns the message.
    auto* asInfo = dynamic_cast<PVMsgMediaInfo*>(info.get());
    ASSERT_NE(asInfo, nullptr);
    EXPECT_EQ(asInfo->requestid.getVal(), "A");
    // The second record has a kumi but no URL. Reading keeps it as an unset element, though
    // writing would drop it, so a receiver should test isSet() before use.
    ASSERT_EQ(asInfo->Media.size(), 2u);
    EXPECT_FALSE(asInfo->Media[1].isSet());
}

TEST(MediaReplies, RunTimeTopicsStayOutOfTheText) {
    PVMsgFolderContentsResponseInfo reply;
    EXPECT_EQ(reply.Topic(), "");
    // This reply gets its topic at run time, unlike the requests, whose topics are constants. It
    // has to be set before sending, and it must not appear in the text below.
    reply.SetTopic("kavro/lib/response/lib_3");
    EXPECT_EQ(reply.Topic(), "kavro/lib/response/lib_3");
    reply.Media.push_back(mediaAt("/f/a.mp4"));
    EXPECT_EQ(jsonPairs(reply.SerializeAsString()),
              R"([["msgGUID","MediaService::FolderContentsResp"],["Media",[[["Url","/f/a.mp4"]]]]])");
    PVMsgMoveFolderResponseInfo moved;
    // Only the debug message is set, so the "ReturnCode" object is written without a "Code". A
    // reader cannot take the missing key for a reported 0.
    moved.ReturnCode.SetDebugMessage("d");
    EXPECT_EQ(jsonPairs(moved.SerializeAsString()),
              R"([["msgGUID","MediaService::FolderMoved"],["ReturnCode",[["DebugMessage","d"]]]])");
}

}  // namespace
