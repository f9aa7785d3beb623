// The plain media proxy through a real mosquitto broker, with a plain
// libmosquitto client in the place of the media service, the launcher, the
// storyteller and the identity service: every request as the service
// receives it (texts read by Python's json), the reply dispatch to the
// callback, the once-only launch request, the open-batch answer, the access
// token and the synchronous add.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "MediaProxyTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using bustest::MqttObserver;
using mediatest::addedReply;
using mediatest::RecordingMediaCallback;
using mediatest::reply;

const char* const kMediaCommands = "kavro/media/command/+";
const char* const kLaunch = "kavro/launcher/command/servicesRequired";

std::string text(const char* s) {
    return std::string(s) + std::string(1, '\0');
}

class MediaProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe(kMediaCommands));
        ASSERT_TRUE(service.subscribe(kLaunch));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
    }
    void TearDown() override { bus.disconnect(); }

    // The requests the service received on the media topics (the replies it
    // sent itself on "mediainfo" left out), read by Python, with their topics.
    std::vector<std::string> requests(size_t n) {
        std::vector<std::string> texts, topics;
        service.waitFor(kMediaCommands, n, 2000);
        for (const auto& r : service.matching(kMediaCommands)) {
            if (r.topic == MediaServiceMsgBusProxy::MediaInfoTopic)
                continue;
            EXPECT_EQ(r.qos, 2);
            EXPECT_FALSE(r.retain);
            topics.push_back(r.topic.substr(std::string("kavro/media/command/").size()));
            texts.push_back(r.payload);
        }
        std::vector<std::string> out = msgtest::jsonPairsEach(texts);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = topics[i] + " " + out[i];
        return out;
    }
    void publish(const std::string& topic, const std::string& payload) {
        ASSERT_TRUE(service.publish(topic, payload));
    }

    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavroplugin", "127.0.0.1", broker.port()};
    RecordingMediaCallback callback;
    MediaServiceMsgBusProxy proxy{&bus, callback};
};

TEST_F(MediaProxy, PublishesEachOperationAsTheServiceExpects) {
    PVMsgAddMediaReq add;
    add.SetPath("/v/a.mp4");
    add.setTitle("t");
    proxy.AddMedia(add);
    PVMsgUpdateMediaReq update;
    update.kumi.setVal("K1");
    proxy.UpdateMedia(update);
    PVSerializableMediaDateTime date;
    date.setDateTime("2016:03:04 12:34:56");
    date.ChangeKUMIs.push_back("K1");
    proxy.ChangeMediaDateTime(date);
    proxy.DeleteMedia("K2", true);
    PVMsgMediaFilter filter;
    filter.SetType("photo");
    filter.SetFilterID("R1");
    proxy.ShowMedia(filter);
    proxy.ShowRecentlyAddedMedia(filter);
    proxy.ShowExportedMedia(filter);
    proxy.ShowMedia();
    PVMsgMediaSetRequest set;
    set.requestid.setVal("S");
    set.mediaList.push_back("K3");
    proxy.GetMediaSet(set);
    proxy.AddMediaSpotmark("K4", 4000000000u);
    proxy.DeleteMediaSpotmark("K4", 7);
    PVMsgFolderContentsReq folder;
    folder.SetFolderPath("/f");
    proxy.FolderMediaRequest(folder);
    PVMsgMoveLibraryFolder move;
    move.SetNewFolderPath("/n");
    proxy.FolderMoveReq(move);
    proxy.RemoveMedia("K5");
    PVMsgSetMediaDriveStatus drive;
    drive.SetDrivePath("/d");
    proxy.SetMediaDriveStatus(drive);
    // Operations without a message on the bus.
    PVMsgFolderContentsRemoveFromLibrary remove;
    proxy.RemoveFolderMedia(remove);
    proxy.AddMediaDerivative("a", "b", "c");
    proxy.CreateMediaDerivative("a", "b");
    proxy.CreateCollection("c");
    proxy.UpdateCollection(1, "c");
    proxy.AddMediaToCollection(1, 2);
    proxy.RemoveMediaFromCollection(1, 2);
    proxy.RetrieveCollection(1);
    proxy.DeleteCollection(1);
    proxy.ListCollections();
    ASSERT_TRUE(bustest::syncWith(bus, service));

    const std::string sender = R"(["sender","kavroplugin"])";
    const std::vector<std::string> expected = {
        R"(mediaadd [["msgGUID","MediaService::PVMsgAddMediaReq"],)" + sender +
            R"(,["path","/v/a.mp4"],["priority",100],["title","t"],["msgtype","add"]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateMediaReq"],)" + sender +
            R"(,["priority",100],["msgtype","update"],["kumi","K1"],["sendUIUpdate",true]])",
        R"(mediareq [["msgGUID","MediaService::ChangeMediaDateTime"],)" + sender +
            R"(,["MediaDateTime",[["ChangeDateTime","2016:03:04 12:34:56"],["ChangeKUMIs",["K1"]]]]])",
        R"(mediareq [["msgGUID","MediaService::DeleteMediaRequest"],)" + sender +
            R"(,["kumi","K2"],["forceWebDelete",true]])",
        R"(mediareq [["msgGUID","MediaService::MediaRequest"],)" + sender +
            R"(,["MediaFilter",[["type","photo"],["filterID","R1"]]]])",
        R"(mediareq [["msgGUID","MediaService::RecentMediaRequest"],)" + sender +
            R"(,["MediaFilter",[["type","photo"],["filterID","R1"],["recentlyAdded",true]]]])",
        R"(mediareq [["msgGUID","MediaService::ExportMediaRequest"],)" + sender +
            R"(,["MediaFilter",[["type","photo"],["filterID","R1"]]]])",
        R"(mediareq [["msgGUID","MediaService::MediaRequest"],)" + sender + R"(,["MediaFilter",[]]])",
        R"(mediareq [["msgGUID","MediaService::MediaSetRequest"],)" + sender +
            R"(,["requestid","S"],["mediaList",["K3"]]])",
        // The tag travels as the int it is cut to.
        R"(mediaadd [["msgGUID","MediaService::PVMsgAddSpotmarkReq"],)" + sender +
            R"(,["kumi","K4"],["tag",-294967296]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgDeleteSpotmarkReq"],)" + sender + R"(,["kumi","K4"],["tag",7]])",
        R"(mediareq [["msgGUID","MediaService::GetFolderContents"],)" + sender + R"(,["folderPath","/f"]])",
        R"(mediamove [["msgGUID","MediaService::MoveLibraryFolder"],)" + sender + R"(,["newFolderPath","/n"]])",
        R"(mediareq [["msgGUID","MediaService::RemoveMediaRequest"],)" + sender + R"(,["kumi","K5"]])",
        R"(mediadrive [["msgGUID","MediaService::SetDriveStatus"],)" + sender + R"(,["drivePath","/d"]])",
    };
    EXPECT_EQ(requests(expected.size()), expected);
    // The caller's records are left as they were.
    EXPECT_FALSE(filter.RecentlyAdded());
}

// "true" twice, then other texts: one launch request in the proxy's
// lifetime; the media service's ready counts on every text that begins with
// "true".
TEST_F(MediaProxy, AsksTheLauncherOnceAndPassesEveryReadyOn) {
    for (const char* payload : {"false", "true", "true", "truex"}) {
        publish(MediaServiceMsgBusProxy::LauncherReadyTopic, text(payload));
        publish(MediaServiceMsgBusProxy::MediaReadyTopic, text(payload));
    }
    publish(MediaServiceMsgBusProxy::MediaReadyTopic, "tru");
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.count() >= 3; }));
    ASSERT_TRUE(bustest::syncWith(bus, service));
    const auto launches = service.matching(kLaunch);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].qos, 2);
    EXPECT_EQ(msgtest::jsonPairs(launches[0].payload),
              R"([["msgGUID","Launcher::PVMsgLaunchServices"],["id","kavroplugin"],["sender","kavroplugin"],)"
              R"(["Services",["media","mediafolder","exporter"]]])");
    EXPECT_EQ(callback.readCalls(), std::vector<std::string>({"ready", "ready", "ready"}));
    EXPECT_TRUE(proxy.servicesLaunched());
}

// Each reply class reaches its own callback, in arrival order, with its
// return code and request id as sent; the rest is dropped.
TEST_F(MediaProxy, HandsEachReplyToItsCallback) {
    const std::string media = R"("Media":[{"Url":"/a.mp4","Kumi":"A"},{"Kumi":"no url"},{"Url":"/b.jpg"}])";
    const std::string one = R"("Media":{"Url":"/c.mp4","Kumi":"C"})";
    const std::string code = R"("ReturnCode":{"Code":7,"DebugMessage":"d"})";
    const std::vector<std::string> published = {
        reply("MediaInfo", R"("requestid":"R1",)" + media + "," + code),
        // Without "msgGUID": media information.
        reply("", R"("requestid":"R2",)" + media),
        reply("RecentlyAddedInfo", R"("requestid":"R3",)" + media),
        reply("ExportedMediaInfo", R"("requestid":"R4",)" + media),
        reply("MediaSet", R"("requestid":"R5",)" + media + "," + code),
        reply("MediaAdded", one + "," + code),
        reply("MediaDeleted", one + R"(,"forceWebDelete":true)"),
        reply("MediaRemoved", one),
        reply("MediaUpdated", media + R"(,"UpdateReason":"noUIUpdate")"),
        reply("MediaUpdated", media + R"(,"UpdateReason":"rename",)" + code),
        reply("MediaUpdated", media),
        reply("PVMsgAddMediaReq", one),
        reply("MediaInfo", R"("requestid":5)"),
        "not json",
        text("[1,2]"),
    };
    for (const std::string& p : published)
        publish(MediaServiceMsgBusProxy::MediaInfoTopic, p);
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.count() >= 11; }));
    ASSERT_TRUE(bustest::syncWith(bus, service));

    const std::string list = R"([["Media",[[["Url","/a.mp4"],["Kumi","A"]],[["Url","/b.jpg"]]]]])";
    const std::string item = R"([["Media",[["Url","/c.mp4"],["Kumi","C"]]]])";
    const std::vector<std::string> expected = {
        "info 7 [R1][] " + list,
        "info - [R2][] " + list,
        "recent - [R3] " + list,
        "exported - [R4] " + list,
        "set 7 [R5] " + list,
        "added 7 " + item,
        "deleted - keep " + item,
        "removed - " + item,
        "updated 7 " + list,
        "updated - " + list,
        // A request id that is no text is left unset.
        R"(info - [][] [["Media",[]]])",
    };
    EXPECT_EQ(callback.readCalls(), expected);
}

// The storyteller's call-to-action answer asks for the batch's media under
// the story model's filter id; an unreadable one asks for nothing.
TEST_F(MediaProxy, AnswersAnOpenBatchWithAMediaRequest) {
    publish(MediaServiceMsgBusProxy::OpenBatchTopic, text("{"));
    publish(MediaServiceMsgBusProxy::OpenBatchTopic,
            text(R"({"msgGUID":"AlertService::PVMsgAlertNewDisplay","context":"B0"})"));
    publish(MediaServiceMsgBusProxy::OpenBatchTopic,
            text(R"({"msgGUID":"AlertService::PVMsgAlertCTAWithAlertId","priority":1,"alertUUId":9,"context":"B7"})"));
    const std::vector<std::string> expected = {
        R"(mediareq [["msgGUID","MediaService::MediaRequest"],["sender","kavroplugin"],)"
        R"(["MediaFilter",[["filterID","KavroStoryModel"],["batchid","B7"]]]])",
    };
    EXPECT_EQ(requests(1), expected);
}

// Every readable authentication status passes its deciphered token on, an
// absent token as an empty one; unreadable statuses pass nothing.
TEST_F(MediaProxy, PassesTheDecipheredAccessTokenOn) {
    kavro::testing::TempHome home;
    const std::string topic = MediaServiceMsgBusProxy::AuthenticationTopic;
    Authentication::PVMsgAuthenticationResp status;
    status.SetAccessToken(EncryptString("tok/+=1"));
    publish(topic, status.SerializeAsString() + std::string(1, '\0'));
    publish(topic, text(R"({"msgGUID":"Authentication::PVMsgLogout"})"));
    publish(topic, text("nope"));
    Authentication::PVMsgAuthenticationResp signedOut;
    publish(topic, signedOut.SerializeAsString() + std::string(1, '\0'));
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.count() >= 2; }));
    ASSERT_TRUE(bustest::syncWith(bus, service));
    EXPECT_EQ(callback.readCalls(), std::vector<std::string>({"token [tok/+=1]", "token []"}));
}

// The service's side of a synchronous add: every add request is answered by
// `answer(path)` (texts published in turn), from a thread of its own.
class AddResponder {
public:
    AddResponder(MqttObserver& service, std::function<std::vector<std::string>(const std::string&)> answer)
        : thread_([this, &service, answer] {
              size_t handled = 0;
              while (!stop_) {
                  const auto adds = service.waitFor("kavro/media/command/mediaadd", handled + 1, 50);
                  for (; handled < adds.size(); ++handled) {
                      PVMsgAddMediaReq request;
                      request.DeserializeString(adds[handled].payload);
                      for (const std::string& t : answer(request.Path()))
                          service.publish(MediaServiceMsgBusProxy::MediaInfoTopic, t);
                  }
              }
          }) {}
    ~AddResponder() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string resultText(const PVMsgReturnCode& r) {
    return std::to_string(r.Code()) + " " + r.DebugMessage() + " " + r.CallStack();
}

TEST_F(MediaProxy, SynchronousAddReturnsItsOwnReplysCode) {
    // A reply for another file first: it reaches MediaAdded but does not end
    // the wait.
    AddResponder responder(service, [](const std::string& path) {
        return std::vector<std::string>{addedReply("/other.mp4", 9), addedReply(path, 1, "made " + path)};
    });
    PVMsgAddMediaReq add;
    add.SetPath("/v/a.mp4");
    EXPECT_EQ(resultText(proxy.AddMediaSynchronous(add)), "1 made /v/a.mp4 cs");
    ASSERT_TRUE(bustest::waitUntil([&] { return callback.count() >= 2; }));
    const auto calls = callback.calls();
    EXPECT_EQ(calls[0].what, "added 9");
    EXPECT_EQ(calls[1].what, "added 1");
}

// Two threads add at the same time: the second waits until the first has
// returned, and each gets the answer for its own file.
TEST_F(MediaProxy, ConcurrentSynchronousAddsEachGetTheirOwnReply) {
    AddResponder responder(service, [](const std::string& path) {
        return std::vector<std::string>{addedReply(path, path == "/a" ? 10 : 20, path)};
    });
    PVMsgReturnCode first, second;
    std::thread other([&] {
        PVMsgAddMediaReq add;
        add.SetPath("/b");
        second = proxy.AddMediaSynchronous(add);
    });
    PVMsgAddMediaReq add;
    add.SetPath("/a");
    first = proxy.AddMediaSynchronous(add);
    other.join();
    EXPECT_EQ(resultText(first), "10 /a cs");
    EXPECT_EQ(resultText(second), "20 /b cs");
}

// Without a matching reply the add gives up after its wait; the late reply
// still reaches MediaAdded. (Takes the full 5 s.)
TEST_F(MediaProxy, SynchronousAddTimesOutWithoutItsReply) {
    AddResponder responder(service, [](const std::string&) {
        return std::vector<std::string>{addedReply("/elsewhere", 0)};
    });
    PVMsgAddMediaReq add;
    add.SetPath("/v/a.mp4");
    EXPECT_EQ(resultText(proxy.AddMediaSynchronous(add)), "-1 Timeout waiting for thumb create ");
    EXPECT_EQ(callback.calls().at(0).what, "added 0");
}

// Called from a callback, on the proxy's own event thread, the add cannot
// be answered while it waits: it publishes and returns the time-out result
// at once, and the reply is handled right after.
TEST_F(MediaProxy, SynchronousAddOnTheEventThreadDoesNotBlock) {
    class AddingCallback : public RecordingMediaCallback {
    public:
        MediaServiceMsgBusProxy* proxy = nullptr;
        void MediaServiceReady() override {
            PVMsgAddMediaReq request;
            request.SetPath("/from/callback");
            add({"sync " + resultText(proxy->AddMediaSynchronous(request)), ""});
        }
    } adding;
    MediaServiceMsgBusProxy second(&bus, adding);
    adding.proxy = &second;
    ASSERT_TRUE(bustest::syncWith(bus, service));
    AddResponder responder(service, [](const std::string& path) {
        return std::vector<std::string>{addedReply(path, 0)};
    });
    publish(MediaServiceMsgBusProxy::MediaReadyTopic, text("true"));
    // Well inside the 5 s a blocked wait would take.
    ASSERT_TRUE(bustest::waitUntil([&] { return adding.count() >= 2; }, 2500));
    const auto calls = adding.calls();
    EXPECT_EQ(calls[0].what, "sync -1 Timeout waiting for thumb create ");
    EXPECT_EQ(calls[1].what, "added 0");
}

}  // namespace
