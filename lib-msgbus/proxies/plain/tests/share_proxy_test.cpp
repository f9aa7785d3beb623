// The share proxy on a real mosquitto broker with a plain libmosquitto client
// in the share service's and the launcher's place: its requests as the
// service receives them (Python's json, key order kept), the notices the
// service sends as the callback gets them, and the launcher handshake.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus::ShareService;

const char* const kCommandTopics = "kavro/share/command/#";
const char* const kServicesRequiredTopic = "kavro/launcher/command/servicesRequired";
const char* const kLauncherReadyTopic = "kavro/launcher/command/ready";
const char* const kUploadStatusTopic = "kavro/share/status/uploadStatus";
const char* const kCollectionCreatedTopic = "kavro/share/status/collectionCreated";

// Each callback as one line, in order of arrival.
class Recorder : public ShareServiceCallbackInterface {
public:
    void onUploadStatus(PVMsgUploadStatus& s) override {
        add("upload " + s.getJobId() + " " + std::to_string(s.getUploadStatus()));
    }
    void onShareServiceState(PVMessageShareServiceState&) override { add("state"); }
    void onSharePauseState(PVMsgShareServicePauseState&) override { add("pause"); }
    void onCollectionCreated(PVMsgCollectionCreated& c) override { add("collection " + c.collectionURL.getVal()); }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool waitFor(size_t n) {
        return bustest::waitUntil([&] { return lines().size() >= n; });
    }

private:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

MediaShareInfo item(std::vector<std::string> files, MediaType type, const std::string& kumi) {
    MediaShareInfo info(std::move(files), type, kumi, "parent-" + kumi);
    info.telemetryJSON = R"({"gps":1})";
    info.hasTelemetry = true;
    return info;
}

class ShareProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kCommandTopics));
        ASSERT_TRUE(service.subscribe(kServicesRequiredTopic));
    }
    void TearDown() override { bus.disconnect(); }
    void connect() {
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }

    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver service{broker.port()};
    PVMsgBus bus{"halvane", "127.0.0.1", broker.port()};
    Recorder recorder;
};

TEST_F(ShareProxy, EachOperationSendsItsMessage) {
    ShareServiceMsgBusProxy proxy(&bus, recorder);
    connect();
    std::vector<std::string> subscribed;
    for (const auto& s : proxy.getSubscriptions())
        subscribed.push_back(s.mTopic + " " + std::to_string(s.mQos));
    EXPECT_EQ(subscribed, (std::vector<std::string>{"kavro/launcher/command/ready 2",
                                                    "kavro/share/status/uploadStatus 2",
                                                    "kavro/share/status/collectionCreated 2"}));

    std::string result;
    proxy.setCredentials(ShareServiceYouTube, "", "at+1", "rt&2", true);
    proxy.enqueueFileForShare(ShareServiceFacebook, item({"/m/a.MP4", "/m/b.MP4"}, MediaTypeVideo, "k1"), "T", "D",
                              "A ", "L", "E", SharingLevelPrivate, UploadCallbacks(), 7);
    // No files: a record without "fileName"; the subtype is the type's own.
    proxy.enqueueFileForShare(ShareServiceKavro, MediaShareInfo({}, MediaTypeBurst, "", ""), "", "", "", "", "",
                              SharingLevelPublic, UploadCallbacks(), 50);
    proxy.enqueueCollectionForShare(ShareServiceYouTube,
                                    {item({"/m/c.JPG"}, MediaTypePhoto, "k2"), item({"/m/d.MP4"}, MediaTypeVideo, "k3")},
                                    "CT", "CD", "CA", SharingLevelFriendsOrUnlisted, UploadCallbacks());
    EXPECT_EQ(proxy.createCollection(ShareServiceFacebook, {item({"/m/e.JPG"}, MediaTypeTimeLapse, "k4")}, "P", result),
              0);
    for (int service : {0, 1, 2, 4})
        proxy.cancelAllUploads(static_cast<ShareServiceType>(service));
    proxy.pauseUploads();
    proxy.resumeUploads(false);
    proxy.resumeUploads(true);
    // Neither sends anything.
    EXPECT_EQ(proxy.cancelUpload("job"), 0);
    EXPECT_EQ(proxy.retryUpload("job"), 0);
    proxy.setClientInfo(ShareServiceYouTube, "a", "b", "c", "d", "e");
    proxy.stop();

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"setCredentials", R"(["msgGUID","ShareService::PVMessageShareCredentials"],["sender","halvane"],)"
                           R"(["ShareService",1],["userId",""],["accessToken","at+1"],["refreshToken","rt&2"])"},
        {"shareFile", R"(["msgGUID","ShareService::PVMsgShareFile"],["sender","halvane"],["ShareService",2],)"
                      R"(["title","T"],["description","D"],["activities","A "],["location","L"],["equipment","E"],)"
                      R"(["shareLevel",2],["priority",50],["mediaInfo",[["fileName",["/m/a.MP4","/m/b.MP4"]],)"
                      R"(["kumi","k1"],["parentKumi","parent-k1"],["mediaType",1],["mediaSubtype",1],)"
                      R"(["rotation","none"],["telementryJSON","{\"gps\":1}"],["hasTelementry",true]]])"},
        {"shareFile", R"(["msgGUID","ShareService::PVMsgShareFile"],["sender","halvane"],["ShareService",0],)"
                      R"(["title",""],["description",""],["activities",""],["location",""],["equipment",""],)"
                      R"(["shareLevel",0],["priority",50],["mediaInfo",[["kumi",""],["parentKumi",""],)"
                      R"(["mediaType",2],["mediaSubtype",2],["rotation","none"],["telementryJSON",""],)"
                      R"(["hasTelementry",false]]])"},
        {"shareCollection",
         R"(["msgGUID","ShareService::PVMessageShareCollection"],["sender","halvane"],["ShareService",1],)"
         R"(["title","CT"],["description","CD"],["activities","CA"],["shareLevel",1],["collection",[)"
         R"([["fileName",["/m/c.JPG"]],["kumi","k2"],["parentKumi","parent-k2"],["mediaType",0],["mediaSubtype",0],)"
         R"(["rotation","none"]],)"
         R"([["fileName",["/m/d.MP4"]],["kumi","k3"],["parentKumi","parent-k3"],["mediaType",1],["mediaSubtype",1],)"
         R"(["rotation","none"]]]])"},
        {"createCollection",
         R"(["msgGUID","ShareService::PVMessageCreateCollection"],["sender","halvane"],["title","P"],["collection",[)"
         R"([["fileName",["/m/e.JPG"]],["kumi","k4"],["parentKumi","parent-k4"],["mediaType",3],["mediaSubtype",3],)"
         R"(["rotation","none"]]]])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",3])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",5])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",4])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",2])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",0])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",1])"},
        {"control", R"(["msgGUID","ShareService::PVMsgControlUploads"],["sender","halvane"],["control",1],)"
                    R"(["immediate",true])"},
    };
    const auto got = service.waitFor(kCommandTopics, expected.size());
    ASSERT_TRUE(bustest::syncWith(bus, service));
    ASSERT_EQ(service.matching(kCommandTopics).size(), expected.size());
    std::vector<std::string> texts;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].topic, "kavro/share/command/" + expected[i].first);
        EXPECT_EQ(got[i].qos, 2);
        EXPECT_FALSE(got[i].retain);
        texts.push_back(got[i].payload);
    }
    const auto pairs = msgtest::jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i], "[" + expected[i].second + "]") << i;
}

TEST_F(ShareProxy, NoticesReachTheCallbackAndTheLauncherIsAskedOnce) {
    ShareServiceMsgBusProxy proxy(&bus, recorder);
    connect();
    for (const std::string& ready : {std::string("false"), std::string("tru"), std::string("true"),
                                     std::string("true")})
        ASSERT_TRUE(service.publish(kLauncherReadyTopic, ready));
    const std::string nul(1, '\0');
    ASSERT_TRUE(service.publish(kUploadStatusTopic, "not json" + nul));
    ASSERT_TRUE(service.publish(kUploadStatusTopic, R"({"msgGUID":"ShareService::PVMsgShareFile"})" + nul));
    ASSERT_TRUE(service.publish(
        kUploadStatusTopic,
        R"({"msgGUID":"ShareService::PVMsgUploadStatus","jobId":"j1","uploadStatus":2,"ShareService":1})" + nul));
    ASSERT_TRUE(service.publish(kCollectionCreatedTopic, "{" + nul));
    ASSERT_TRUE(service.publish(
        kCollectionCreatedTopic,
        R"({"msgGUID":"ShareService::PVMessageCollectionCreated","collectionURL":"https://x/c/1"})" + nul));
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_TRUE(bustest::syncWith(bus, service));
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"upload j1 2", "collection https://x/c/1"}));
    const auto requests = service.matching(kServicesRequiredTopic);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].qos, 2);
    EXPECT_EQ(msgtest::jsonPairs(requests[0].payload),
              R"([["msgGUID","Launcher::PVMsgLaunchServices"],["id","share"],["sender","halvane"],)"
              R"(["Services",["share"]]])");
}

TEST_F(ShareProxy, OtherComponentsDropUploadStatuses) {
    PVMsgBus other{"playeranalytics", "127.0.0.1", broker.port()};
    Recorder otherRecorder;
    {
        ShareServiceMsgBusProxy proxy(&other, otherRecorder);
        ASSERT_EQ(other.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(other, service));
        const std::string nul(1, '\0');
        ASSERT_TRUE(service.publish(kUploadStatusTopic,
                                    R"({"msgGUID":"ShareService::PVMsgUploadStatus","uploadStatus":1})" + nul));
        ASSERT_TRUE(service.publish(kCollectionCreatedTopic, R"({"collectionURL":"u"})" + nul));
        ASSERT_TRUE(otherRecorder.waitFor(1));
        ASSERT_TRUE(bustest::syncWith(other, service));
    }
    other.disconnect();
    EXPECT_EQ(otherRecorder.lines(), (std::vector<std::string>{"collection u"}));
}

TEST(UploadCallbacksCopy, KeepsOnlyCallbacksOfTheSlotsKind) {
    struct Progress : GlobalCallerCallType_uint32_uint32_string {
        std::unique_ptr<GlobalCallerCallType> clone() const override { return std::make_unique<Progress>(*this); }
        void call(uint32_t, uint32_t, const std::string&) override {}
    };
    struct Done : GlobalCallerCallType_double_string {
        std::unique_ptr<GlobalCallerCallType> clone() const override { return std::make_unique<Done>(*this); }
        void call(double, const std::string&) override {}
    };
    UploadCallbacks from;
    from.progress = std::make_unique<Progress>();
    from.rate = std::make_unique<Done>();  // the wrong kind for its slot
    from.completion = std::make_unique<Done>();
    UploadCallbacks copy(from);
    EXPECT_NE(dynamic_cast<Progress*>(copy.progress.get()), nullptr);
    EXPECT_NE(copy.progress.get(), from.progress.get());
    EXPECT_EQ(copy.rate, nullptr);
    EXPECT_NE(dynamic_cast<Done*>(copy.completion.get()), nullptr);
}

}  // namespace
