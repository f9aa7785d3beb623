// The share page object on a real broker, with the plain share proxy as its
// share interface and plain libmosquitto clients in the share, identity and
// analytics services' places: page requests as the share service receives
// them (Python's json), the provider tokens as the identity service receives
// them, the share reports as mosquitto_sub captures them, and the grouped
// items' expansion over files made by ffmpeg.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::ShareService;

// The "#" matches every level below the prefix, so one subscription sees a request whatever its
// command is called. shareRequests cuts the same prefix from each topic, so the two spellings have
// to change together.
const char* const kShareCommands = "kavro/share/command/#";
const char* const kIdentityCommands = "kavro/identity/command/#";
const char* const kUploadStatusTopic = "kavro/share/status/uploadStatus";
const char* const kCollectionCreatedTopic = "kavro/share/status/collectionCreated";
const char* const kAuthenticationTopic = "kavro/identity/status/authentication";

// Fixture that runs a page call all the way to the wire and back. A test calls object, which hands
// shares to proxy; proxy publishes them through bus to the broker, where service records the
// commands and capture records the share reports. In the other direction service publishes
// statuses, bus delivers them to object, and the resulting signals end up in signals_ as "token
// ..." or "collection ..." lines.
class SharePage : public ::testing::Test {
protected:
    // The order matters: the observer subscribes and the signal handlers are attached before the
    // bus connects, and the two readiness checks come last. A request, report or signal caused by
    // the test's first line therefore already has its receiver.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kShareCommands));
        ASSERT_TRUE(service.subscribe(kIdentityCommands));
        object.SetShareServiceInterface(&proxy);
        // Both signals have the same signature, so their member pointers share one type and fit
        // one list. The name chosen in the loop becomes the prefix that tells the two apart in
        // signals_.
        for (auto signal : {&QtShareServiceMsgBusProxy::HasAccessTokenCallback,
                            &QtShareServiceMsgBusProxy::CollectionCreated}) {
            const char* name = signal == &QtShareServiceMsgBusProxy::CollectionCreated ? "collection" : "token";
            // Connected without a receiver object, the lambda runs directly on whichever thread
            // emits the signal. That need not be the test's thread, so each access to signals_
            // takes the mutex.
            QObject::connect(&object, signal, [this, name](QString text) {
                std::lock_guard<std::mutex> lock(mutex);
                signals_.push_back(std::string(name) + " " + text.toStdString());
            });
        }
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        ASSERT_TRUE(capture.ready(bus));
    }
    // Runs before the members are destroyed. The mutex and signals_ are declared last and so are
    // destroyed first, while object still holds handlers that use them; the bus is disconnected
    // before that begins.
    void TearDown() override { bus.disconnect(); }

    // Python's reading of the share requests, once n have arrived.
    std::vector<std::string> shareRequests(size_t n) {
        std::vector<std::string> topics, texts;
        // topics and texts are filled in step, in order of arrival, so index i in both belongs to
        // the same request.
        for (const auto& r : service.waitFor(kShareCommands, n)) {
            topics.push_back(r.topic.substr(strlen("kavro/share/command/")));
            texts.push_back(r.payload);
        }
        // Waiting for n requests would also succeed if more were on their way. The count is
        // therefore taken again after a sync with the bus, and it has to be exactly n.
        EXPECT_TRUE(bustest::syncWith(bus, service));
        EXPECT_EQ(service.matching(kShareCommands).size(), n);
        // All payloads go to Python in one call. Pairs keep the order of the keys, so the expected
        // texts below check the field order as well as the values.
        const std::vector<std::string> pairs = msgtest::jsonPairsEach(texts);
        std::vector<std::string> out;
        // Stops at the shorter list: if fewer readings than topics come back, the caller's
        // comparison fails instead of this loop reading past the end.
        for (size_t i = 0; i < pairs.size() && i < topics.size(); ++i)
            out.push_back(topics[i] + " " + pairs[i]);
        return out;
    }
    // Swapping under the lock returns the signals so far and leaves the store empty, so each call
    // gives only what came since the last one.
    std::vector<std::string> takeSignals() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(signals_);
        return out;
    }

    // Members are built in this order, and the order is needed: the clients and the bus take the
    // broker's port, object takes the bus, and proxy takes both the bus and object. Since object
    // is built before proxy, it gets its share interface later, in SetUp.
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver service{broker.port()};
    analyticstest::EventCapture capture{broker.port()};
    // The name given here comes back as the "sender" of every request the tests expect.
    PVMsgBus bus{"halvane", "127.0.0.1", broker.port()};
    QtShareServiceMsgBusProxy object{nullptr, &bus};
    ShareServiceMsgBusProxy proxy{&bus, object};
    std::mutex mutex;
    std::vector<std::string> signals_;
};

// The opening pairs shared by the two shareFile messages; the other kinds carry a different
// msgGUID and spell out their own.
const std::string kHead = R"(["msgGUID","ShareService::PVMsgShareFile"],["sender","halvane"],)";

TEST_F(SharePage, RequestsBecomeShareMessagesAndReports) {
    // YouTube: the tags follow the activities, each with a comma.
    object.ProcessShareMedia(
        R"([{"shareType":"youtube","title":"T","description":"D","activities":"x","accessLevel":"unlisted",)"
        R"("tags":["a",7,"b"],"analyticsInfo":{"action_origin_id":"share_button"},)"
        R"("media":{"kumi":"k1","type":"video","subtype":"clip","path":"/m/GX010001.MP4","file_size_bytes":2048,)"
        R"("has_telemetry":true},"telemetryEntry":{"telemetry_entry":{"gps":true}}}])");
    // Facebook (a request of its own: nothing carries over): "#" before each
    // tag, and the whole text after the description; "still" without a subtype is a photo of subtype 0.
    object.ProcessShareMedia(
        R"([{"shareType":"facebook","description":"D","activities":"x","tags":["a","b"],"accessLevel":"private",)"
        R"("media":{"kumi":"k2","type":"still","file_path":"/m/S.JPG","file_size":10}}])");
    // Two elements: a collection; an unknown type is a video.
    object.ProcessShareMedia(
        R"([{"shareType":"kavro","title":"C","media":[{"kumi":"k3","type":"timelapse","path":"/m/T.JPG"},)"
        R"({"kumi":"k4","type":"hologram","subtype":"export","path":"/m/E.MP4"}]}])");
    // Neither text yields a request or a report: the ten requests and three reports expected below
    // are fully accounted for by the other calls.
    object.ProcessShareMedia("not json");
    object.ProcessShareMedia("");
    // Not parsed: a collection with no items and no title.
    object.ProcessPrivateLink("{");
    object.ProcessPrivateLink(R"({"title":"P","media":[{"kumi":"k5","type":"photo","path":"/m/P.JPG"}]})");
    object.PauseUploads();
    // "immediate" is passed on only when it is a JSON boolean. The number 2 is dropped, so this
    // call and the next two differ as follows: true gives an extra field, while 2 and no argument
    // give the same bare message.
    object.ResumeUploads(R"({"immediate":true})");
    object.ResumeUploads(R"({"immediate":2})");
    object.ResumeUploads();
    object.CancelAllUploads();

    // The control number follows the call: 0 for pausing, 1 for resuming, 2 for cancelling.
    const std::string control = R"(control [["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],)";
    // Ten requests in call order: two files, one collection, two created collections, five
    // controls. In the first, the tags "a", 7, "b" turn the activities "x" into "x a,b,": the
    // number is skipped. Of the telemetry entry only the inner object is sent, as text. Access
    // "unlisted" becomes shareLevel 1, "private" 2, and a missing one 0.
    EXPECT_EQ(shareRequests(10),
              (std::vector<std::string>{
                  "shareFile [" + kHead +
                      R"(["ShareService",1],["title","T"],["description","D"],["activities","x a,b,"],)"
                      R"(["location",""],["equipment",""],["shareLevel",1],["priority",50],)"
                      R"(["mediaInfo",[["fileName",["/m/GX010001.MP4"]],["kumi","k1"],["parentKumi",""],)"
                      R"(["mediaType",1],["mediaSubtype",7],["rotation","none"],)"
                      R"(["telementryJSON","{\n\t\"gps\":\ttrue\n}"],["hasTelementry",true]]]])",
                  "shareFile [" + kHead +
                      R"(["ShareService",2],["title",""],["description","D x #a #b "],["activities","x #a #b "],)"
                      R"(["location",""],["equipment",""],["shareLevel",2],["priority",50],)"
                      R"(["mediaInfo",[["fileName",["/m/S.JPG"]],["kumi","k2"],["parentKumi",""],)"
                      R"(["mediaType",0],["mediaSubtype",0],["rotation","none"],["telementryJSON",""],)"
                      R"(["hasTelementry",false]]]])",
                  R"(shareCollection [["msgGUID","ShareService::PVMessageShareCollection"],["sender","halvane"],)"
                  R"(["ShareService",0],["title","C"],["description",""],["activities",""],["shareLevel",0],)"
                  R"(["collection",[[["fileName",["/m/T.JPG"]],["kumi","k3"],["parentKumi",""],["mediaType",3],)"
                  R"(["mediaSubtype",3],["rotation","none"]],[["fileName",["/m/E.MP4"]],["kumi","k4"],)"
                  R"(["parentKumi",""],["mediaType",1],["mediaSubtype",9],["rotation","none"]]]]])",
                  R"(createCollection [["msgGUID","ShareService::PVMessageCreateCollection"],["sender","halvane"],)"
                  R"(["title",""]])",
                  R"(createCollection [["msgGUID","ShareService::PVMessageCreateCollection"],["sender","halvane"],)"
                  R"(["title","P"],["collection",[[["fileName",["/m/P.JPG"]],["kumi","k5"],["parentKumi",""],)"
                  R"(["mediaType",0],["mediaSubtype",0],["rotation","none"]]]]])",
                  control + R"(["control",0]])",
                  control + R"(["control",1],["immediate",true]])",
                  control + R"(["control",1]])",
                  control + R"(["control",1]])",
                  control + R"(["control",2]])",
              }));

    // One share start per parsed request; the running share keeps its
    // sequence.
    const auto events = capture.take(3);
    // Fatal, because the lines below index the events.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].session, events[2].session);
    std::vector<std::string> got;
    for (const auto& e : events)
        got.push_back(e.event);
    // The size comes from "file_size_bytes" in the first request and from "file_size" in the
    // second, so both spellings are read. In the third, each element of the collection is counted
    // under its own kind: one time lapse and one export.
    EXPECT_NE(got[0].find(R"(["action_origin_id","share_button"])"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(R"(["total_clips_metric",1])"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(R"(["total_upload_size_bytes_metric",2048])"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(R"(["total_pictures_metric",1])"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find(R"(["total_upload_size_bytes_metric",10])"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find(R"(["total_time_lapse_metric",1])"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find(R"(["total_exports_metric",1])"), std::string::npos) << got[2];
}

TEST_F(SharePage, TokensGoToTheIdentityServiceAndFollowItsStatus) {
    // A provider that nothing has named yet has no token. The answers after setting and clearing
    // come at once from the object's own record; no status has been published so far.
    EXPECT_FALSE(object.HasAccessToken("vimeo"));
    object.SetCredentials("facebook", "fb+tok", "");
    EXPECT_TRUE(object.HasAccessToken("facebook"));
    object.ClearCredentials("facebook");
    EXPECT_FALSE(object.HasAccessToken("facebook"));
    const auto requests = service.waitFor(kIdentityCommands, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].topic, "kavro/identity/command/setExternalCredentials");
    EXPECT_EQ(msgtest::jsonPairs(requests[0].payload),
              R"([["msgGUID","SetExternalCredentials::PVMsgSetExternalCredentials"],["sender","halvane"],)"
              R"(["externalCredentials",[["serviceName","facebook"],["UserID",""],["access_token","fb+tok"],)"
              R"(["refresh_token",""]]]])");
    EXPECT_EQ(requests[1].topic, "kavro/identity/command/clearExternalCredentials");
    // One signal for all five calls above: clearing the credentials and answering "no" emit none.
    // Taking it here also empties the store, which the wait for a signal further down depends on.
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"token {\n\t\"shareType\":\t\"facebook\",\n\t"
                                                       "\"hasAccessToken\":\ttrue\n}"}));

    // A linked YouTube account (its name in any case) and a Facebook entry
    // without a token.
    ASSERT_TRUE(service.publish(
        kAuthenticationTopic,
        R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","logged_in":true,"externalServicesCredentialsInfo":[)"
        R"({"serviceName":"YouTube","externalCredentials":{"access_token":"yt"}},)"
        R"({"serviceName":"facebook","externalCredentials":{"access_token":""}}]})" +
            std::string(1, '\0')));
    // The status arrives asynchronously, so the test waits for the one answer that only this
    // status can turn to true.
    ASSERT_TRUE(bustest::waitUntil([&] { return object.HasAccessToken("youtube"); }));
    // The status lists neither of these two, yet with logged_in true both count as having access.
    // Facebook is listed, but its empty token counts as none.
    EXPECT_TRUE(object.HasAccessToken("kavro"));
    EXPECT_TRUE(object.HasAccessToken("privatelink"));
    EXPECT_FALSE(object.HasAccessToken("facebook"));
    EXPECT_FALSE(object.HasAccessToken("vimeo"));  // the map was rebuilt

    ASSERT_TRUE(service.publish(kCollectionCreatedTopic,
                                R"({"collectionURL":"https://example.com/c/9"})" + std::string(1, '\0')));
    // The handler may be adding to signals_ during this wait, so the condition reads it under the
    // same mutex.
    ASSERT_TRUE(bustest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !signals_.empty();
    }));
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"collection https://example.com/c/9"}));
}

TEST_F(SharePage, UploadStatusesAreReportedOncePerShare) {
    // Built by count because the literal "\0" converts to an empty string and would add nothing to
    // the payload.
    const std::string nul(1, '\0');
    // Only builds the text; inside it, service is the number parameter and hides the fixture's
    // client. The extra part must start with a comma, since it follows the ShareService number
    // directly: status(4, 0, items) gives "uploadStatus":4,"ShareService":0,"progress":... and
    // then the closing brace.
    auto status = [&](int upload, int service, const std::string& extra) {
        return R"({"msgGUID":"ShareService::PVMsgUploadStatus","uploadStatus":)" + std::to_string(upload) +
               R"(,"ShareService":)" + std::to_string(service) + extra + "}" + nul;
    };
    // Chosen so that a start and a finish give different figures. The finish reports the
    // numerator, 300, and counts k1 (a looping video) but not k2, whose own status is 4. The start
    // reports the denominator, 900, and counts k2 as an edit.
    const std::string items =
        R"(,"progress":{"numerator":300,"denominator":900},"shareItemList":[)"
        R"({"kumi":"k1","mediaType":5,"uploadStatus":2,"hasTelemetry":true},)"
        R"({"kumi":"k2","mediaType":1,"mediaSubtype":8,"uploadStatus":4}])";
    // YouTube starts: the flag is set, nothing is reported; the finish is.
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(1, 1, items)));
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(2, 1, items)));
    // A finish without a start is not reported; a failure always is.
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(3, 0, items)));
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(4, 0, items + R"(,"errorState":17)")));
    // A cloud upload seen starting is reported once.
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(1, 0, items)));
    ASSERT_TRUE(service.publish(kUploadStatusTopic, status(1, 0, items)));
    // Six statuses lead to three reports, in publishing order: YouTube finish, cloud failure,
    // cloud start. A report for the YouTube start or for the finish without a start would shift
    // the ones after it, and the checks by index would fail.
    const auto events = capture.take(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[0].event.find("share_to_youtube_finish"), std::string::npos) << events[0].event;
    EXPECT_NE(events[0].event.find(R"(["total_looping_video_metric",1])"), std::string::npos) << events[0].event;
    EXPECT_NE(events[0].event.find(R"(["total_edits_metric",0])"), std::string::npos) << events[0].event;
    EXPECT_NE(events[0].event.find(R"(["total_upload_size_bytes_metric",300])"), std::string::npos);
    EXPECT_NE(events[1].event.find("upload_error"), std::string::npos) << events[1].event;
    EXPECT_NE(events[1].event.find(R"("17")"), std::string::npos) << events[1].event;
    EXPECT_NE(events[2].event.find("upload_start"), std::string::npos) << events[2].event;
    EXPECT_NE(events[2].event.find(R"(["total_edits_metric",1])"), std::string::npos) << events[2].event;
    EXPECT_NE(events[2].event.find(R"(["total_upload_size_bytes_metric",900])"), std::string::npos);
}

// The grouped-item rule on one media object: the files it ends with.
std::vector<std::string> filesOf(const std::string& media) {
    // The parsed tree belongs to this function and is freed once the item is filled; the returned
    // names are strings of the item's own. The item starts without files, so media without a path
    // ends with an empty list.
    cJSON* object = cJSON_Parse(media.c_str());
    MediaShareInfo item({}, MediaTypeVideo, "", "");
    QtShareServiceMsgBusProxy::FillShareMediaItem(object, item);
    cJSON_Delete(object);
    return item.files;
}

// Real files come first, to show that the generated names are names of existing files: 0041 with a
// count of 3 gives 0041, 0042 and 0043, zeros included.
TEST(ShareGroupedItems, ExpandOnlyWellFormedNames) {
    kavro::testing::TempDir dir;
    for (const char* name : {"KVRO0041.JPG", "KVRO0042.JPG", "KVRO0043.JPG"})
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48", "-frames:v", "1",
                                            dir.file(name)}));
    const std::vector<std::string> expanded =
        filesOf(R"({"type":"burst","item_count":3,"path":")" + dir.file("KVRO0041.JPG") + R"("})");
    ASSERT_EQ(expanded.size(), 3u);
    for (size_t i = 0; i < expanded.size(); ++i) {
        EXPECT_EQ(expanded[i], dir.file("KVRO004" + std::to_string(i + 1) + ".JPG"));
        EXPECT_FALSE(kavro::testing::readFile(expanded[i]).empty()) << expanded[i];
    }

    // The number directly before the extension is counted up. The limit is on its digits, not its
    // value: 18 nines are accepted and grow to 19 digits, while a name that starts with 19 digits
    // stays a single file. Counts are accepted up to 100000, and 100001 is already too many.
    const struct {
        const char* media;
        std::vector<std::string> files;
    } cases[] = {
        // The width is kept, and grows past it.
        {R"({"item_count":3,"path":"/m/G98.JPG"})", {"/m/G98.JPG", "/m/G99.JPG", "/m/G100.JPG"}},
        {R"({"item_count":2,"path":"/m/999999999999999999.JPG"})",
         {"/m/999999999999999999.JPG", "/m/1000000000000000000.JPG"}},
        // Kept as one file: no digits, a short name, no folder, no
        // extension, 19 digits, too many items, a count of 1 or below.
        {R"({"item_count":3,"path":"/m/GOPRO.JPG"})", {"/m/GOPRO.JPG"}},
        {R"({"item_count":3,"path":"a/b"})", {"a/b"}},
        {R"({"item_count":3,"path":"G001.JPG"})", {"G001.JPG"}},
        {R"({"item_count":3,"path":"/m/G0001"})", {"/m/G0001"}},
        {R"({"item_count":3,"path":"/m/G1234567890123456789.JPG"})", {"/m/G1234567890123456789.JPG"}},
        {R"({"item_count":1e12,"path":"/m/G001.JPG"})", {"/m/G001.JPG"}},
        {R"({"item_count":100001,"path":"/m/G001.JPG"})", {"/m/G001.JPG"}},
        {R"({"item_count":1,"path":"/m/G001.JPG"})", {"/m/G001.JPG"}},
        {R"({"item_count":-4,"path":"/m/G001.JPG"})", {"/m/G001.JPG"}},
        {R"({"item_count":3})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filesOf(c.media), c.files) << c.media;
    // The largest accepted count: starting at 1, the last of 100000 names is number 100000, which
    // just fills the six digits. An item left unexpanded would end with G000001 instead.
    EXPECT_EQ(filesOf(R"({"item_count":100000,"path":"/m/G000001.JPG"})").back(), "/m/G100000.JPG");
}

// Without a usable subtype the item gets the number of its type: "burst" gives 2 and 2, even with
// the subtype "unknown". A named one replaces only the subtype, so a photo with "export" gives 0
// and 9. A missing or unknown type counts as video, 1. One case puts the subtype before the type,
// so the order of the keys must not matter.
TEST(ShareGroupedItems, SubtypeFollowsTheTypeUnlessNamed) {
    const struct {
        const char* media;
        int type;
        int subtype;
    } cases[] = {
        {R"({})", 1, 1},
        {R"({"type":"photo"})", 0, 0},
        {R"({"type":"burst"})", 2, 2},
        {R"({"type":"timelapse"})", 3, 3},
        {R"({"type":"other"})", 1, 1},
        {R"({"type":"photo","subtype":"export"})", 0, 9},
        {R"({"subtype":"edit","type":"video"})", 1, 8},
        {R"({"type":"burst","subtype":"unknown"})", 2, 2},
    };
    for (const auto& c : cases) {
        cJSON* object = cJSON_Parse(c.media);
        // A new item for each case, so that no type or subtype carries over from the one before.
        MediaShareInfo item({}, MediaTypeVideo, "", "");
        QtShareServiceMsgBusProxy::FillShareMediaItem(object, item);
        cJSON_Delete(object);
        EXPECT_EQ(item.mediaType, c.type) << c.media;
        EXPECT_EQ(item.mediaSubtype, c.subtype) << c.media;
    }
}

}  // namespace
