// "KavroMediaService" on a real page in the web kit (offscreen), with the
// plain media proxy linked to it and its own sync proxy on a real mosquitto
// broker, and a plain libmosquitto client in the place of the media, sync
// and identity services. The page's calls as the services receive them
// (texts read by Python's json); the services' answers as the page's own
// signal handlers parse them (JSON.parse), checked against media files made
// by ffmpeg and measured by ffprobe.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"

namespace {

using bustest::MqttObserver;

const char* const kMediaInfo = "kavro/media/command/mediainfo";

std::string withNul(const std::string& text) {
    return text + std::string(1, '\0');
}

// The 36 keys of a media object, in their order.
const char* const kMediaKeys =
    R"(["guid","thumb_url","thumbs","type","subtype","date","import_date","state","duration","width","height",)"
    R"("spotmark_count","file_path","file_name","file_size","total_size","parent_guid","activity","title",)"
    R"("location","equipment","rotation","frame_scale","frame_rate","bitrate","latMin","latMax","lonMin",)"
    R"("lonMax","telemetry_metadata","localid","item_count","is_proxy","is_spanvue","download_status","spotmarks"])";

class MediaPage : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        ASSERT_TRUE(service.subscribe("kavro/media/command/+"));
        ASSERT_TRUE(service.subscribe("kavro/sync/status/+"));
        view.addPageObject([&](QWebFrame* frame) { return new QtMediaServiceMsgBusProxy(frame, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        object = dynamic_cast<QtMediaServiceMsgBusProxy*>(view.pageObject(0));
        ASSERT_NE(object, nullptr);
        media = std::make_unique<MediaServiceMsgBusProxy>(&bus, *object);
        object->SetMediaServiceInterface(media.get());
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        service.clear();
        frame = view.page()->mainFrame();
        pagetest::recordSignals(frame, {"KavroMediaService"});
        // The raw texts too, for the order of their keys.
        view.eval(R"JS(window.rawTexts = {};
            ["AddMedia", "UpdateMedia", "RemoveMedia", "MediaInfo", "RecentMedia", "ExportMedia", "MediaSet",
             "MediaSyncStatus"].forEach(function (name) {
              window.rawTexts[name] = [];
              KavroMediaService[name + "(QString)"].connect(function (t) { window.rawTexts[name].push(t); });
            });)JS");
    }
    void TearDown() override {
        // As the plug-in does: unlink, stop the plain proxy, then the view.
        if (object)
            object->SetMediaServiceInterface(nullptr);
        media.reset();
        bus.disconnect();
    }

    // The records of one signal so far.
    std::vector<QJsonValue> heard(const QString& signal) { return pagetest::firstArguments(frame, signal); }
    bool waitHeard(const QString& signal, size_t n, int ms = 5000) {
        return pagetest::waitFor([&] { return heard(signal).size() >= n; }, ms);
    }
    // The key lists of the signal's texts: each as [envelope keys, media keys...].
    std::string keysOf(const QString& signal) {
        return view
            .eval("JSON.stringify(window.rawTexts['" + signal +
                  "'].map(function (t) { var o = JSON.parse(t); return [Object.keys(o)].concat("
                  "o.media.map(function (m) { return Object.keys(m); })); }))")
            .toStdString();
    }
    // The requests received on the filter, read by Python, after the
    // services have seen all that the bus sent.
    std::vector<std::string> requests(const std::string& filter) {
        EXPECT_TRUE(bustest::syncWith(bus, service));
        std::vector<std::string> texts, topics;
        for (const auto& r : service.matching(filter)) {
            if (r.topic == kMediaInfo || r.payload == bustest::text("sync"))
                continue;
            topics.push_back(r.topic.substr(r.topic.rfind('/') + 1));
            texts.push_back(r.payload);
        }
        std::vector<std::string> out = msgtest::jsonPairsEach(texts);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = topics[i] + " " + out[i];
        return out;
    }

    // The application comes before the view.
    struct Application {
        Application() { pagetest::ensureApplication(); }
    } application;
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavropage", "127.0.0.1", broker.port()};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
    QtMediaServiceMsgBusProxy* object = nullptr;
    std::unique_ptr<MediaServiceMsgBusProxy> media;
    QWebFrame* frame = nullptr;
};

TEST_F(MediaPage, PageCallsReachTheServices) {
    const char* const calls[] = {
        "getAllMedia('R0')",
        "getAllPhotos('R1')",
        "getAllClips('R2')",
        "getRecentlyAddedClips('R3')",
        "getAllSpotmarkedMedia('R4')",
        "getMontaraExportsSpotmarkedMedia('R5')",
        "getRecentlyAddedPhotos('R6')",
        "getMediaForParentKumi('R7', 'P')",
        "getMediaForBatchId('R8', 'B')",
        R"(getMediaSet('R9', '["a", 5, "b", null]'))",
        "getMediaSet('R10', 'nope')",
        R"(deleteMedia('{"guid": "A", "kumi": "B"}'))",
        R"(deleteMedia('[{"kumi": "C"}, {"guid": 5, "kumi": "X"}, {}, "D"]'))",
        "deleteMedia('not json')",
        R"(updateMedia('{"guid": "G", "file_path": "FILE:///home/u/a.mp4", "title": "t", "generateThumbs": 1, "telemetry_metadata": "tm"}'))",
        R"(updateMedia('{"guid": "G", "kumi": "K", "generateThumbs": "true", "rotation": 90}'))",
        R"(updateMedia('{"kumi": "K", "generateThumbs": false}'))",
        "updateMedia('[1]')",
        "updateMedia('not json')",
        R"(changeMediaDateTime('2016:03:04 12:34:56', '["K1", 2, "K2"]'))",
        "changeMediaDateTime('2016:03:04 12:34:56', '[]')",
        "addMediaSpotmark('K', 4294967297)",
        "deleteMediaSpotmark('K', 2500)",
        R"(downloadCloudMedia('["c1", "c2"]'))",
        "downloadCloudMedia('{}')",
        "PauseSync()",
        "ResumeSync()",
        "CheckForNewCloudMedia()",
        "UpdateMediaURL('K9')",
        "Log('hello')",
    };
    for (const char* call : calls)
        view.eval(QString("KavroMediaService.") + call);

    const std::string sender = R"(["sender","kavropage"])";
    auto filterRequest = [&](const char* guid, const char* filter) {
        return std::string("mediareq [[\"msgGUID\",\"MediaService::") + guid + "\"]," + sender +
               ",[\"MediaFilter\",[" + filter + "]]]";
    };
    const std::vector<std::string> expected = {
        filterRequest("MediaRequest", R"(["filterID","R0"])"),
        filterRequest("MediaRequest", R"(["type","photo"],["filterID","R1"])"),
        filterRequest("MediaRequest", R"(["type","video"],["subtype","clip,edit"],["filterID","R2"])"),
        filterRequest("RecentMediaRequest", R"(["subtype","clip,edit"],["filterID","R3"],["recentlyAdded",true])"),
        filterRequest("MediaRequest", R"(["spotmarks",true],["filterID","R4"])"),
        filterRequest("ExportMediaRequest", R"(["subtype","export,edit"],["spotmarks",true],["filterID","R5"])"),
        filterRequest("RecentMediaRequest", R"(["type","photo"],["filterID","R6"],["recentlyAdded",true])"),
        filterRequest("MediaRequest", R"(["parentKumi","P"],["filterID","R7"])"),
        filterRequest("MediaRequest", R"(["filterID","R8"],["batchid","B"])"),
        R"(mediareq [["msgGUID","MediaService::MediaSetRequest"],)" + sender +
            R"(,["requestid","R9"],["mediaList",["a","b"]]])",
        R"(mediareq [["msgGUID","MediaService::MediaSetRequest"],)" + sender + R"(,["requestid","R10"]])",
        R"(mediareq [["msgGUID","MediaService::DeleteMediaRequest"],)" + sender +
            R"(,["kumi","A"],["forceWebDelete",true]])",
        R"(mediareq [["msgGUID","MediaService::DeleteMediaRequest"],)" + sender +
            R"(,["kumi","C"],["forceWebDelete",true]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateMediaReq"],)" + sender +
            R"(,["path","home/u/a.mp4"],["priority",100],["title","t"],["msgtype","update"],["kumi","G"],)"
            R"(["telemetry","tm"],["generateThumbs",true],["sendUIUpdate",true]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateMediaReq"],)" + sender +
            R"(,["priority",100],["msgtype","update"],["kumi","K"],["sendUIUpdate",true]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateMediaReq"],)" + sender +
            R"(,["priority",100],["msgtype","update"],["kumi","K"],["sendUIUpdate",true]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateMediaReq"],)" + sender +
            R"(,["priority",100],["msgtype","update"],["sendUIUpdate",true]])",
        R"(mediareq [["msgGUID","MediaService::ChangeMediaDateTime"],)" + sender +
            R"(,["MediaDateTime",[["ChangeDateTime","2016:03:04 12:34:56"],["ChangeKUMIs",["K1","K2"]]]]])",
        // Without kumis the record is not written.
        R"(mediareq [["msgGUID","MediaService::ChangeMediaDateTime"],)" + sender + "]",
        R"(mediaadd [["msgGUID","MediaService::PVMsgAddSpotmarkReq"],)" + sender + R"(,["kumi","K"],["tag",1]])",
        R"(mediaadd [["msgGUID","MediaService::PVMsgDeleteSpotmarkReq"],)" + sender +
            R"(,["kumi","K"],["tag",2500]])",
        R"(download [["msgGUID","SyncService::PVMsgDownloadCloudMedia"],)" + sender +
            R"(,["priority",1],["kumis",["c1","c2"]]])",
        R"(download [["msgGUID","SyncService::PVMsgDownloadCloudMedia"],)" + sender + R"(,["priority",1]])",
        R"(control [["msgGUID","SyncService::PVMsgControlSync"],)" + sender + R"(,["priority",1],["Control",0]])",
        R"(control [["msgGUID","SyncService::PVMsgControlSync"],)" + sender + R"(,["priority",1],["Control",1]])",
        R"(check [["msgGUID","SyncService::PVMsgCheckCloudMedia"],)" + sender + "]",
        R"(mediaadd [["msgGUID","MediaService::PVMsgUpdateCloudMediaURLReq"],)" + sender +
            R"(,["priority",1],["msgtype","updateCloudURL"],["kumi","K9"],["sendUIUpdate",true]])",
    };
    ASSERT_EQ(service.waitFor("kavro/#", expected.size()).size(), expected.size());
    const std::vector<std::string> got = requests("kavro/#");
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}

// A clip and a photo made by ffmpeg, with what ffprobe reads of them.
struct ProbedFile {
    std::string path;
    int width = 0, height = 0;
    long duration = 0;          // whole seconds
    int scale = 0, rate = 0;    // r_frame_rate as scale/rate
};

ProbedFile probe(const std::string& path) {
    auto s = kavro::testing::probeStream(path, "v:0");
    ProbedFile f;
    f.path = path;
    f.width = std::stoi(s["width"]);
    f.height = std::stoi(s["height"]);
    if (s["duration"] != "N/A" && !s["duration"].empty())
        f.duration = std::lround(std::stod(s["duration"]));
    const std::string r = s["r_frame_rate"];
    f.scale = std::stoi(r.substr(0, r.find('/')));
    f.rate = std::stoi(r.substr(r.find('/') + 1));
    return f;
}

std::string mediaRecord(const ProbedFile& f, const std::string& kumi, const std::string& type,
                        const std::string& extra) {
    return R"({"Kumi":")" + kumi + R"(","Url":")" + f.path + R"(","MediaType":")" + type + R"(","Width":)" +
           std::to_string(f.width) + R"(,"Height":)" + std::to_string(f.height) + R"(,"Duration":")" +
           std::to_string(f.duration) + R"(","FrameScale":)" + std::to_string(f.scale) + R"(,"FrameRate":)" +
           std::to_string(f.rate) + extra + "}";
}

TEST_F(MediaPage, AnswersReachThePageAsMediaJSON) {
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-t", "3",
                                        "-c:v", "mpeg4", dir.file("clip one.mp4")}));
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", dir.file("photo.jpg")}));
    const ProbedFile clip = probe(dir.file("clip one.mp4"));
    const ProbedFile photo = probe(dir.file("photo.jpg"));
    ASSERT_EQ(clip.duration, 3);
    EXPECT_TRUE(view.eval("KavroMediaService.fileAvailable('" + QString::fromStdString(clip.path) + "')") == "true");
    EXPECT_TRUE(view.eval("KavroMediaService.fileAvailable('" + QString::fromStdString(dir.path()) + "')") == "true");
    EXPECT_TRUE(view.eval("KavroMediaService.fileAvailable('HTTPS://nowhere')") == "true");
    EXPECT_TRUE(view.eval("KavroMediaService.fileAvailable('" + QString::fromStdString(dir.file("none")) + "')") ==
                "false");

    // The signed-in user's token, enciphered as the identity service sends it.
    PVMessageBus::Authentication::PVMsgAuthenticationResp status;
    status.SetAccessToken(EncryptString("T0K"));
    ASSERT_TRUE(service.publish(MediaServiceMsgBusProxy::AuthenticationTopic, withNul(status.SerializeAsString())));

    const std::string thumbDir = dir.path();
    const std::string records =
        mediaRecord(clip, "C1", "video",
                    R"(,"Subtype":"clip","CreationDate":"2016:03:04 12:34:56","ImportDate":"2017-01-02 03:04:05 +0100",)"
                    R"("State":3,"Size":"18446744073709551615","SyncStatus":9,"SpanVue":1,"Spotmarks":[1500,3000],)"
                    R"("Thumbnail":{"Url":"C:\\thumbs\\c1.jpg"},"Thumbnails":[{"Url":")" +
                        thumbDir + R"(/t1.jpg"},{"Url":"x\\t2.jpg"}],"ParentKumi":"",)"
                    R"("Activity":"ski","Title":"é \"q\"","LatMin":"1.5","TelemetryMetadata":"{}","LocalID":4,)"
                    R"("ChildCount":2,"BitRateBitsPerSecondKey":"60000000","TotalSize":"77")") +
        "," +
        mediaRecord(photo, "P1", "photo", R"(,"Subtype":"still","CreationDate":"20160304","SyncStatus":8,"State":1)") +
        R"(,{"Kumi":"W1","Url":"Https://cloud/p.jpg","MediaType":"photo","Subtype":"photo"})"
        R"(,{"Kumi":"W2","Url":"https://cloud/v.mp4","MediaType":"video","Subtype":"photo"})"
        R"(,{"Kumi":"L1","Url":"/home/http/p.jpg","MediaType":"photo","Subtype":"photo"})";
    // The token must be stored before the answer is built.
    ASSERT_TRUE(bustest::syncWith(bus, service));
    ASSERT_TRUE(service.publish(
        kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaInfo","requestid":"LibraryModel","Media":[)" + records +
                            R"(],"ReturnCode":{"Code":5}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaSet","Media":[]})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::RecentlyAddedInfo",)"
                                                    R"("requestid":"R","Media":[{"Url":"/a"}]})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::ExportedMediaInfo","requestid":"E"})")));
    // Removed and deleted top-level items with a kumi reach the page.
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaDeleted",)"
                                                    R"("Media":{"Url":"/d","Kumi":"D"},"ReturnCode":{"Code":3}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaRemoved",)"
                                                    R"("Media":{"Url":"/c","Kumi":"C","ParentKumi":"P"}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaRemoved",)"
                                                    R"("Media":{"Url":"/e"}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaRemoved",)"
                                                    R"("Media":{"Url":"/r","Kumi":"R"}})")));
    ASSERT_TRUE(service.publish("kavro/sync/status/state",
                                withNul(R"({"msgGUID":"SyncService::PVMsgMediaSyncUpdate","kumi":"S","syncStatus":2,)"
                                        R"("path":"/s","filecount":1,"filetotal":3,"progress":0.5})")));
    EXPECT_EQ(view.eval("String(KavroMediaService.readyAnnouncements())"), "0");
    ASSERT_TRUE(service.publish("kavro/media/command/ready", withNul("true")));
    ASSERT_TRUE(waitHeard("MediaInfo", 1));
    ASSERT_TRUE(waitHeard("RemoveMedia", 2));
    ASSERT_TRUE(waitHeard("MediaSyncStatus", 1));
    ASSERT_TRUE(waitHeard("ServiceReady", 0) && pagetest::waitFor([&] {
        for (const QJsonValue& r : pagetest::recordedSignals(frame))
            if (r.toObject()["signal"].toString() == "ServiceReady")
                return true;
        return false;
    }));
    // Kept for a page that connects later.
    EXPECT_EQ(view.eval("String(KavroMediaService.readyAnnouncements())"), "1");
    ASSERT_TRUE(waitHeard("ExportMedia", 1));

    EXPECT_EQ(keysOf("MediaInfo"), R"([[["request_id","total_items","item_index","media"],)" + std::string(kMediaKeys) +
                                       "," + kMediaKeys + "," + kMediaKeys + "," + kMediaKeys + "," + kMediaKeys +
                                       "]]");

    auto object36 = [](const std::string& members) {
        // Every key with its empty value, then the members given.
        QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                    R"({"guid":"","thumb_url":"file:///","thumbs":[],"type":"",)"
                                                    R"("subtype":"","date":"","import_date":"","state":"available",)"
                                                    R"("duration":0,"width":0,"height":0,"spotmark_count":0,)"
                                                    R"("file_path":"","file_name":"","file_size":0,"total_size":0,)"
                                                    R"("parent_guid":"","activity":"","title":"","location":"",)"
                                                    R"("equipment":"","rotation":"","frame_scale":0,"frame_rate":0,)"
                                                    R"("bitrate":0,"latMin":"","latMax":"","lonMin":"","lonMax":"",)"
                                                    R"("telemetry_metadata":"","localid":0,"item_count":0,)"
                                                    R"("is_proxy":false,"is_spanvue":false,"download_status":0,)"
                                                    R"("spotmarks":[]})"))
                            .object();
        const QJsonObject extra = QJsonDocument::fromJson(QByteArray::fromStdString("{" + members + "}")).object();
        EXPECT_FALSE(extra.isEmpty()) << members;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o[it.key()] = it.value();
        return QJsonValue(o);
    };
    auto num = [](long v) { return std::to_string(v); };
    QJsonArray wantedMedia;
    wantedMedia.append(object36(
        R"("guid":"C1","thumb_url":"file:///C:/thumbs/c1.jpg","thumbs":["file:///)" + thumbDir +
        R"(/t1.jpg","file:///x/t2.jpg"],"type":"video","subtype":"clip","date":"2016-03-04T12:34:56",)"
        R"("import_date":"2017-01-02T03:04:05","state":"duplicated","duration":)" + num(clip.duration) +
        R"(,"width":)" + num(clip.width) + R"(,"height":)" + num(clip.height) + R"(,"file_path":")" + clip.path +
        R"(","file_name":"clip one.mp4","file_size":18446744073709551615,"total_size":77,"activity":"ski",)"
        R"("title":"é \"q\"","frame_scale":)" + num(clip.scale) + R"(,"frame_rate":)" + num(clip.rate) +
        R"(,"bitrate":60000000,"latMin":"1.5","telemetry_metadata":"{}","localid":4,"item_count":2,)"
        R"("is_proxy":true,"is_spanvue":true,"download_status":2,"spotmarks":[1500,3000])"));
    wantedMedia.append(object36(
        R"("guid":"P1","type":"photo","subtype":"still","date":"20160304","state":"unavailable","width":)" +
        num(photo.width) + R"(,"height":)" + num(photo.height) + R"(,"file_path":")" + photo.path +
        R"(","file_name":"photo.jpg","frame_scale":)" + num(photo.scale) + R"(,"frame_rate":)" + num(photo.rate) +
        R"(,"is_proxy":true)"));
    wantedMedia.append(object36(R"("guid":"W1","type":"photo","subtype":"photo",)"
                                R"("file_path":"Https://cloud/p.jpg?access_token=T0K","file_name":"p.jpg")"));
    wantedMedia.append(object36(R"("guid":"W2","type":"video","subtype":"photo",)"
                                R"("file_path":"https://cloud/v.mp4","file_name":"v.mp4")"));
    wantedMedia.append(object36(R"("guid":"L1","type":"photo","subtype":"photo",)"
                                R"("file_path":"/home/http/p.jpg","file_name":"p.jpg")"));
    QJsonObject wanted;
    wanted["request_id"] = "LibraryModel";
    wanted["total_items"] = 5;
    wanted["item_index"] = 0;
    wanted["media"] = wantedMedia;
    const QJsonValue info = heard("MediaInfo").at(0);
    EXPECT_EQ(info, QJsonValue(wanted)) << QJsonDocument(info.toObject()).toJson().toStdString();

    // Empty request ids become "automatic"; an empty list gives the envelope.
    EXPECT_EQ(heard("MediaSet").at(0), QJsonValue(QJsonDocument::fromJson(R"({"request_id":"automatic",)"
                                                                          R"("total_items":0,"item_index":0,"media":[]})")
                                                      .object()));
    EXPECT_EQ(heard("RecentMedia").at(0).toObject()["request_id"], "R");
    EXPECT_EQ(heard("ExportMedia").at(0).toObject()["total_items"], 0);
    const auto removed = heard("RemoveMedia");
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].toObject()["request_id"], "automatic");
    EXPECT_EQ(removed[0].toObject()["media"].toArray().at(0).toObject()["guid"], "D");
    EXPECT_EQ(removed[1].toObject()["media"].toArray().at(0).toObject()["guid"], "R");
    // The sync state: its keys in order, and its values as the page reads them.
    EXPECT_EQ(view.eval("JSON.stringify(Object.keys(JSON.parse(window.rawTexts.MediaSyncStatus[0])))").toStdString(),
              R"(["guid","kumi","download_status","path","count","file_count","file_total","progress","error"])");
    EXPECT_EQ(heard("MediaSyncStatus").at(0),
              QJsonValue(QJsonDocument::fromJson(R"({"guid":"S","kumi":"S","download_status":2,"path":"/s","count":0,)"
                                                 R"("file_count":1,"file_total":3,"progress":0.5,"error":0})")
                             .object()));
}

// Media-added replies published back to back reach the page in fewer
// AddMedia signals than replies, every accepted item in exactly one; failed
// and child items never. Updated items come in UpdateMedia.
TEST_F(MediaPage, AddedAndUpdatedMediaAreBatched) {
    const int kReplies = 12;
    std::set<std::string> sent;
    for (int i = 0; i < kReplies; ++i) {
        const std::string kumi = "A" + std::to_string(i);
        sent.insert(kumi);
        ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaAdded","Media":{"Url":"/)" +
                                                        kumi + R"(","Kumi":")" + kumi + R"("},"ReturnCode":{"Code":)" +
                                                        std::to_string(i % 2) + "}}")));
    }
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaAdded",)"
                                                    R"("Media":{"Url":"/x","Kumi":"X"},"ReturnCode":{"Code":2}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaAdded",)"
                                                    R"("Media":{"Url":"/y","Kumi":"Y","ParentKumi":"A0"}})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaUpdated",)"
                                                    R"("Media":[{"Url":"/u","Kumi":"U1"},{"Url":"/v","Kumi":"U2"}]})")));
    ASSERT_TRUE(service.publish(kMediaInfo, withNul(R"({"msgGUID":"MediaService::MediaUpdated",)"
                                                    R"("Media":[{"Url":"/w","Kumi":"U3"}],"ReturnCode":{"Code":1}})")));

    std::multiset<std::string> got;
    auto collect = [&] {
        got.clear();
        for (const QJsonValue& batch : heard("AddMedia")) {
            const QJsonObject o = batch.toObject();
            EXPECT_EQ(o["request_id"], "automatic");
            EXPECT_EQ(o["total_items"].toInt(), o["media"].toArray().size());
            for (const QJsonValue& m : o["media"].toArray())
                got.insert(m.toObject()["guid"].toString().toStdString());
        }
        return got.size() >= sent.size();
    };
    ASSERT_TRUE(pagetest::waitFor(collect, 8000));
    ASSERT_TRUE(waitHeard("UpdateMedia", 1, 8000));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), sent);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_LT(heard("AddMedia").size(), static_cast<size_t>(kReplies));
    EXPECT_EQ(keysOf("AddMedia").find(kMediaKeys) != std::string::npos, true);
    const auto updated = heard("UpdateMedia");
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].toObject()["total_items"], 2);
    EXPECT_EQ(updated[0].toObject()["request_id"], "automatic");
}

// Destroyed while media wait for the next pass: the batching thread ends at
// once (well before its 2 s period) and the waiting media are dropped.
TEST(MediaPageObject, DestructionEndsTheBatchingThreadAtOnce) {
    pagetest::ensureApplication();
    auto* object = new QtMediaServiceMsgBusProxy(nullptr, nullptr);
    int batches = 0;
    QObject::connect(object, &QtMediaServiceMsgBusProxy::AddMedia, [&](QString) { ++batches; });
    // Let the first (empty) pass go by, then add.
    QThread::msleep(100);
    PVMessageBus::PVMsgReturnCode code;
    code.SetCode(0);
    PVMessageBus::PVSerializableMedia item;
    item.setURL("/a");
    object->MediaAdded(code, item);
    auto done = std::async(std::launch::async, [object] { delete object; });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    done.wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, 0);
}

}  // namespace
