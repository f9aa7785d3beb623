// The media library's media model in the real plug-in file, loaded by the
// host's own window (offscreen) on a private broker, on a page of its own
// beside the bundle's modules. The media, media-folder, sync and device
// stand-ins run as processes on that broker; the media are clips and stills
// made by ffmpeg with creation days over a month and imports on two days.
//
// The model's three lists are checked by a Python script that replays the
// media signals the page heard; the requests of the user's actions are read
// from the broker and parsed by Python's json; page topics are read from
// the page's record.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "PluginHostSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"

namespace {

namespace kt = kavro::testing;
using bustest::MqttObserver;
using bustest::Received;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;
using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using pluginhost::PythonJson;

const char kInfoTopic[] = "kavro/media/command/mediainfo";
const char kRequestTopic[] = "kavro/media/command/mediareq";
const char kReadyTopic[] = "kavro/media/command/ready";

// One media file: made by ffmpeg, created at `created` (UTC), added with
// this type and subtype. Files named "old_..." are imported three days
// before the others.
struct Item {
    std::string name;
    std::string type;
    std::string subtype;
    std::string created;
};

const std::vector<Item> kLibrary = {
    {"old_v1.mp4", "video", "video", "2026-11-02T09:00:00"},
    {"old_v2.mp4", "video", "video", "2026-11-02T15:30:00"},
    {"old_s1.jpg", "photo", "photo", "2026-11-05T08:00:00"},
    {"old_c1.mp4", "video", "clip", "2026-11-09T12:00:00"},
    {"old_b0.jpg", "photo", "burst", "2026-11-06T07:45:00"},
    {"new_v3.mp4", "video", "video", "2026-11-12T10:10:00"},
    {"new_b1.jpg", "photo", "burst", "2026-11-15T11:00:00"},
    {"new_t1.jpg", "photo", "timelapse", "2026-11-20T06:00:00"},
    {"new_c2.mp4", "video", "clip", "2026-11-20T18:00:00"},
    {"new_e1.mp4", "video", "edit", "2026-11-25T20:00:00"},
    {"new_x1.mp4", "video", "export", "2026-11-28T21:00:00"},
    {"new_p1.mp4", "video", "video", "2026-11-30T09:00:00"},
    {"new_p2.jpg", "photo", "photo", "2026-12-01T10:00:00"},
    {"new_d1.jpg", "photo", "photo", "2026-11-10T10:00:00"},
    {"new_u1.mp4", "video", "video", "2026-11-18T13:00:00"},
    {"new_p3.jpg", "photo", "burst", "2026-11-01T10:00:00"},
};
const char kCloudProxies[] = "new_p1.mp4,new_p2.jpg,new_p3.jpg";

bool MakeMedia(const std::string& path, const std::string& created) {
    const bool video = path.substr(path.size() - 4) == ".mp4";
    std::vector<std::string> args;
    if (video) {
        args = {"-f",   "lavfi", "-i",        "testsrc=size=64x48:rate=10:duration=1",
                "-c:v", "mpeg4", "-metadata", "creation_time=" + created + "Z",
                path};
    } else {
        args = {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", path};
    }
    if (!kt::ffmpeg(args)) {
        return false;
    }
    // A still's creation time is its file's.
    return video || kt::run({"touch", "-d", created + "Z", path}).exitCode == 0;
}

std::string Text(const Received& r) {
    return r.payload.substr(0, r.payload.find('\0'));
}

class MediaModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(obs.ok());
        for (const char* t :
             {kInfoTopic, kReadyTopic, kRequestTopic, "kavro/sync/status/#", "kavro/mediafolder/command/#"})
            ASSERT_TRUE(obs.subscribe(t));
    }
    void TearDown() override {
        services.clear();
        media.reset();
    }

    std::string file(const std::string& name) const { return dir.file(name); }

    void startMedia() {
        const size_t readies = obs.matching(kReadyTopic).size();
        media = std::make_unique<ServiceProcess>(
            MEDIA_SERVICE, host.port(),
            std::vector<std::string>{"--thumb-width", "32", "--cloud-proxy", kCloudProxies, "--duplicated",
                                     "new_d1.jpg", "--unavailable", "new_u1.mp4"});
        ASSERT_TRUE(media->started());
        ASSERT_GT(obs.waitFor(kReadyTopic, readies + 1, 20000).size(), readies);
    }
    void stopMedia() {
        ASSERT_TRUE(obs.publish("kavro/media/command/quit", std::string("quit", 5)));
        EXPECT_EQ(media->waitForExit(), 0);
        media.reset();
    }
    void startService(const char* program, const std::vector<std::string>& args = {}) {
        services.push_back(std::make_unique<ServiceProcess>(program, host.port(), args));
        ASSERT_TRUE(services.back()->started());
    }

    // Adds the file and waits for the service's answer. Returns: its kumi.
    std::string add(const Item& item) {
        const std::string path = file(item.name);
        EXPECT_TRUE(std::filesystem::exists(path) || MakeMedia(path, item.created)) << item.name;
        const size_t before = obs.matching(kInfoTopic).size();
        PVMsgAddMediaReq request;
        request.SetPath(path);
        request.SetType(item.type);
        request.SetSubtype(item.subtype);
        EXPECT_TRUE(obs.publish(request.Topic(), Wire(request)));
        // Other answers share the topic: the add's is the one naming the
        // file (a cloud proxy names it as its first other location).
        std::string kumi;
        kt::eventually(
            [&] {
                const auto got = obs.matching(kInfoTopic);
                for (size_t i = before; i < got.size() && kumi.empty(); ++i) {
                    PVMsgMediaAdded reply;
                    if (ReadAs(got[i].payload, &reply) &&
                        (reply.Media.URL() == path ||
                         (reply.Media.AlternateURLS.size() > 0 && reply.Media.AlternateURLS[0] == path)))
                        kumi = reply.Media.Kumi();
                }
                return !kumi.empty();
            },
            20000);
        if (!kumi.empty())
            kumis[item.name] = kumi;
        return kumi;
    }

    // Rewrites the media stand-in's state file (while it is stopped) with a
    // Python statement over its record list `media` (datetime imported).
    void editState(const std::string& statement) {
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::string state = (data && *data ? std::string(data) : host.home() + "/.local/share") +
                                  "/com.Kavro.kavroapp/services/media/state.json";
        const kt::ProcessResult r = kt::run({"python3", "-c",
                                             "import json,sys,datetime\n"
                                             "s=json.load(open(sys.argv[1]));media=s['media']\n" +
                                                 statement + "\njson.dump(s,open(sys.argv[1],'w'))\n",
                                             state});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The library of kLibrary, the "old_" files imported three days earlier,
    // then the page started in the plug-in with the media service up.
    void startLibrary() {
        startMedia();
        for (const Item& item : kLibrary)
            ASSERT_FALSE(add(item).empty()) << item.name;
        stopMedia();
        editState(
            "for m in media:\n"
            "  if m['Url'].rsplit('/',1)[-1].startswith('old_') or "
            "any(a.rsplit('/',1)[-1].startswith('old_') for a in m.get('AlternateURLS',[])):\n"
            "    t=datetime.datetime.strptime(m['ImportDate'],'%Y-%m-%dT%H:%M:%SZ')-datetime.timedelta(days=3)\n"
            "    m['ImportDate']=t.strftime('%Y-%m-%dT%H:%M:%SZ')");
        startPage();
        startMedia();
        waitForLists();
    }

    // Waits for the answers to the model's requests and the model's first
    // published lists (topics reach the page on a later pass of its loop).
    void waitForLists() {
        ASSERT_TRUE(pluginhost::WaitFor(
            [&] { return heard("ExportMedia").size() >= 1 && host.json("lists() !== null") == "true"; }, 20000))
            << console();
    }

    void startPage() {
        ASSERT_TRUE(host.start());
        ASSERT_TRUE(pluginhost::WaitFor([&] {
            return host.eval("typeof KavroApp.KavroMediaModel2").toString() == "function";
        })) << console();
        frame = host.view()->page()->mainFrame();
        pagetest::recordTopics(frame);
        pagetest::recordSignals(frame, {"KavroMediaService", "KavroMediaFolderService", "KavroDeviceService"});
    }

    std::vector<QJsonValue> heard(const QString& signal) { return pagetest::firstArguments(frame, signal); }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    // The page's own record of what went wrong, for failure messages.
    std::string console() { return host.json("{alerts: alerts, errors: errors}"); }

    // The model's lists as the Python reference judges them: "ok" or the
    // differences.
    std::string judgeLists() {
        QJsonArray received;
        for (const QJsonValue& s : pagetest::recordedSignals(frame))
            if (s.toObject()["object"].toString() == "KavroMediaService")
                received.append(s);
        const std::string signalsFile = dir.file("signals.json");
        const std::string listsFile = dir.file("lists.json");
        kt::writeFile(signalsFile, QJsonDocument(received).toJson().toStdString());
        kt::writeFile(listsFile, host.json("lists()"));
        const kt::ProcessResult r = kt::run({"python3", MODEL_REFERENCE, signalsFile, listsFile});
        return r.exitCode == 0 ? r.out.substr(0, r.out.size() - 1) : "reference failed: " + r.err;
    }
    // Waits until the page heard n signals of that name and has no further
    // media signal pending, then judges.
    std::string judgeAfter(const QString& signal, size_t n) {
        if (!pluginhost::WaitFor([&] { return heard(signal).size() >= n; }, 20000))
            return "no " + signal.toStdString() + " " + std::to_string(n);
        return judgeLists();
    }
    std::vector<std::string> list(const QString& name) {
        std::vector<std::string> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(host.json("lists()").c_str()).object()[name].toArray())
            out.push_back(v.toString().toStdString());
        return out;
    }
    bool listed(const QString& name, const std::string& kumi) {
        const auto l = list(name);
        return std::find(l.begin(), l.end(), kumi) != l.end();
    }
    QString js(const std::string& text) { return QString::fromStdString(text); }
    void publish(const QString& topic, const std::string& json) {
        host.eval(QStringLiteral("KavroApp.publish('%1', %2, true)").arg(topic, js(json)));
    }
    kavro::host::ApplicationObject* app() {
        return static_cast<kavro::host::ApplicationObject*>(host.window().getApplicationObject());
    }
    std::string select(const std::vector<std::string>& names) {
        std::string media = "[";
        for (const std::string& n : names)
            media += (media.size() > 1 ? "," : "") + std::string("{\"kumi\":\"") + kumis[n] + "\"}";
        media += "]";
        publish("userSelectThumbnails", "{\"media\":" + media + "}");
        return media;
    }

    pluginhost::Host host{HALVANE_PLUGIN_DIR, {"-qrc-media", MODEL_PAGE_DIR}};
    kt::TempDir dir;
    MqttObserver obs{host.port()};
    std::unique_ptr<ServiceProcess> media;
    std::vector<std::unique_ptr<ServiceProcess>> services;
    std::map<std::string, std::string> kumis;  // file name -> kumi
    QWebFrame* frame = nullptr;
};

TEST_F(MediaModel, ListsFollowTheLibraryThroughAddsUpdatesRemovalsAndTheNetwork) {
    startLibrary();
    ASSERT_EQ(judgeLists(), "ok");
    // Two import days: only the later one is recently added; clips, the
    // duplicate and cloud proxies are never there.
    auto recent = list("recently_added");
    EXPECT_EQ(recent.size(), 6u) << judgeLists();  // v3 b1 t1 e1 x1 u1
    for (const char* n : {"old_v1.mp4", "new_c2.mp4", "new_p1.mp4", "new_d1.jpg"})
        EXPECT_FALSE(listed("recently_added", kumis[n])) << n;
    EXPECT_FALSE(listed("all_media", kumis["new_d1.jpg"]));
    EXPECT_TRUE(listed("montara_exports", kumis["new_c2.mp4"]));
    EXPECT_EQ(list("all_media").front(), kumis["new_p2.jpg"]);
    EXPECT_EQ(host.json("alerts"), "[]");

    // Batches of added media while the page runs, an export among them.
    const size_t adds = heard("AddMedia").size();
    for (const Item& item : std::vector<Item>{{"late_v4.mp4", "video", "video", "2026-11-22T10:00:00"},
                                              {"late_x2.mp4", "video", "export", "2026-12-02T08:00:00"},
                                              {"late_s2.jpg", "photo", "still", "2026-11-03T09:00:00"}})
        ASSERT_FALSE(add(item).empty());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return listed("all_media", kumis["late_s2.jpg"]); }, 20000));
    EXPECT_EQ(judgeAfter("AddMedia", adds + 1), "ok");
    EXPECT_EQ(list("all_media").front(), kumis["late_x2.mp4"]);

    // A date change moves two items to other days.
    const size_t updates = heard("UpdateMedia").size();
    publish("userAdjustDateTime", R"({"dateTime":"2026-10-30T07:00:00","media":[")" + kumis["new_v3.mp4"] + R"(",")" +
                                      kumis["new_e1.mp4"] + "\"]}");
    ASSERT_EQ(judgeAfter("UpdateMedia", updates + 1), "ok");
    EXPECT_EQ(list("all_media").back(), kumis["new_e1.mp4"]) << "the oldest day now";
    EXPECT_EQ(heard("UpdateMedia").back().toObject()["media"].toArray().size(), 2);

    // Deleted by the user: gone before the service answers; removed by the
    // service: gone when it tells.
    const size_t removals = heard("RemoveMedia").size();
    publish("userDeleteMedia", R"({"media":[{"kumi":")" + kumis["old_s1.jpg"] + R"("}],"action_origin_id":"t"})");
    EXPECT_FALSE(listed("all_media", kumis["old_s1.jpg"]));
    PVMsgMediaRemoveRequest remove;
    remove.SetKumi(kumis["new_t1.jpg"]);
    ASSERT_TRUE(obs.publish(remove.Topic(), Wire(remove)));
    ASSERT_EQ(judgeAfter("RemoveMedia", removals + 2), "ok");
    EXPECT_FALSE(listed("all_media", kumis["new_t1.jpg"]));

    // Offline: the cloud records become unavailable and leave the visible
    // list while unavailable media are hidden; online brings them back.
    static_cast<SettingsProxyQt*>(host.window().getSettingsObject())->SetShowUnavailableMedia(false);
    const QString visible = QStringLiteral("media.visible_items([], 'all')");
    auto visibleHas = [&](const std::string& name) {
        return host.json(visible).find(kumis[name]) != std::string::npos;
    };
    app()->setNetworkAvailable(true);
    pluginhost::Spin(100);
    ASSERT_TRUE(visibleHas("new_p1.mp4"));
    EXPECT_FALSE(visibleHas("new_u1.mp4"));
    const size_t metadataUpdates = topic("modelUpdateMetadata").size();
    app()->setNetworkAvailable(false);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelUpdateMetadata").size() > metadataUpdates; }));
    const QJsonArray offline = topic("modelUpdateMetadata").back().toObject()["kumis"].toArray();
    EXPECT_EQ(offline.size(), 3);
    for (const char* n : {"new_p1.mp4", "new_p2.jpg", "new_p3.jpg"})
        EXPECT_FALSE(visibleHas(n)) << n;
    EXPECT_TRUE(visibleHas("new_v3.mp4"));
    app()->setNetworkAvailable(true);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return visibleHas("new_p1.mp4") && visibleHas("new_p2.jpg"); }));
    EXPECT_EQ(judgeLists(), "ok");
    EXPECT_EQ(host.json("alerts"), "[]");
}

// Requests go out once the service is ready, once; showing the page resumes
// syncing; an alert's call to action scrolls to its media.
TEST_F(MediaModel, RequestsShowsAndAlerts) {
    startPage();
    publish("authTransition", R"({"logged_in":true})");
    pluginhost::Spin(300);
    EXPECT_TRUE(obs.matching(kRequestTopic).empty()) << "nothing before the service is ready";
    startMedia();
    // The page hears the service in the event loop, so the test waits in it.
    ASSERT_TRUE(pluginhost::WaitFor([&] { return obs.matching(kRequestTopic).size() >= 3; }));
    const auto asked = obs.matching(kRequestTopic);
    const char* guids[] = {"MediaService::MediaRequest", "MediaService::RecentMediaRequest",
                           "MediaService::ExportMediaRequest"};
    for (size_t i = 0; i < 3; ++i) {
        const std::string parsed = PythonJson(Text(asked[i]));
        EXPECT_NE(parsed.find(std::string("\"msgGUID\":\"") + guids[i] + "\""), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("\"KavroMediaModel2\""), std::string::npos) << parsed;
    }
    publish("authTransition", R"({"logged_in":true})");
    pluginhost::Spin(300);
    EXPECT_EQ(obs.matching(kRequestTopic).size(), 3u) << "asked once";

    const size_t controls = obs.matching("kavro/sync/status/control").size();
    host.plugin()->showPlugin(QStringLiteral(R"({"referer":"KavroStoryPlugin","uuid":"u1","keep_story":true})"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return obs.matching("kavro/sync/status/control").size() > controls; }));
    const auto resumed = obs.matching("kavro/sync/status/control");
    EXPECT_EQ(PythonJson(Text(resumed.back()), "m['Control']"), "1");

    publish("userClickAlertCta", R"({"alert_id":"MS100","cta_list":[{"context":"K1"},{"context":"K2"}]})");
    publish("userClickAlertCta", R"({"alert":{"alert_id":"MS100"},"cta":{"context":"K3"}})");
    publish("userClickAlertCta", R"({"alert":{"alert_id":"I124"},"cta":{"context":"K4"}})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("scrollToMedia").size() >= 2; }));
    pluginhost::Spin(100);
    ASSERT_EQ(topic("scrollToMedia").size(), 2u);
    EXPECT_EQ(topic("scrollToMedia")[0].toObject()["kumi"].toString(), "K1");
    EXPECT_EQ(topic("scrollToMedia")[1].toObject()["kumi"].toString(), "K3");
}

// A model made after the service announced itself (as on a page that loads
// late) asks the object, which heard the announcement, once the page is
// ready, and asks for the media all the same.
TEST_F(MediaModel, AModelMadeAfterTheAnnouncementStillAsksForTheMedia) {
    startPage();
    startMedia();
    ASSERT_TRUE(pluginhost::WaitFor([&] { return obs.matching(kRequestTopic).size() >= 3; }));
    ASSERT_EQ(host.eval("String(KavroMediaService.readyAnnouncements())").toString(), "1");
    host.eval("window.lateModel = new KavroApp.KavroMediaModel2(); 1");
    pluginhost::Spin(300);
    EXPECT_EQ(obs.matching(kRequestTopic).size(), 3u) << "not before the page is ready";
    host.eval("KavroApp.publish(KavroApp._k.PLUGIN_READY, {}, true); 1");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return obs.matching(kRequestTopic).size() >= 6; })) << console();
}

// The announcement of a service that has quit since is still kept on the
// bus: the page's request to it goes unanswered, and the next service's
// announcement is asked again, whose answer the page takes.
TEST_F(MediaModel, ARequestNobodyAnsweredGoesToTheNextService) {
    startMedia();
    stopMedia();
    const size_t before = obs.matching(kRequestTopic).size();
    startPage();
    ASSERT_TRUE(pluginhost::WaitFor([&] { return obs.matching(kRequestTopic).size() >= before + 3; })) << console();
    startMedia();
    ASSERT_TRUE(pluginhost::WaitFor([&] { return obs.matching(kRequestTopic).size() >= before + 6; })) << console();
    EXPECT_TRUE(pluginhost::WaitFor([&] { return heard("MediaInfo").size() >= 1; })) << console();
    pluginhost::Spin(300);
    EXPECT_EQ(obs.matching(kRequestTopic).size(), before + 6) << "asked once of each";
}

// The library's start report counts the first answer; the end report, on
// shutdown, the library as it stands then, as Python counts the records.
TEST_F(MediaModel, LibraryReportsAtStartAndShutdown) {
    std::vector<std::pair<QString, QString>> reports;
    QObject listening;  // ends the connection before reports goes
    QObject::connect(app(), &kavro::host::ApplicationObject::analyticSent, &listening,
                     [&](const QString& event, const QString& json) { reports.emplace_back(event, json); });
    startLibrary();
    publish("userDeleteMedia", R"({"media":[{"kumi":")" + kumis["old_v1.mp4"] + R"("}],"action_origin_id":"t"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("RemoveMedia").size() == 1; }, 20000));
    host.plugin()->startShutdown();
    auto summary = [&](const char* event) {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.first == QLatin1String(event))
                out.push_back(
                    PythonJson(r.second.toStdString(),
                               "{k: m[k] for k in ('totalVideos','totalBytes','totalCloudBytes','totalCloudVideos')}"));
        return out;
    };
    QJsonArray received;
    for (const QJsonValue& v : pagetest::recordedSignals(frame))
        if (v.toObject()["object"].toString() == "KavroMediaService")
            received.append(v);
    const std::string signalsFile = dir.file("report-signals.json");
    kt::writeFile(signalsFile, QJsonDocument(received).toJson().toStdString());
    auto counted = [&](const char* when) {
        const kt::ProcessResult r = kt::run(
            {"python3", "-c",
             "import json,sys\n"
             "sys.path.insert(0, sys.argv[1])\n"
             "import media_model_reference as ref\n"
             "signals=json.load(open(sys.argv[2]))\n"
             "if sys.argv[3]=='start':\n"
             "  signals=[s for s in signals if s['signal'] in ('ServiceReady','MediaInfo')]\n"
             "lib=ref.Library();lib.replay(signals)\n"
             "local=[r for r in lib.records.values() if r.get('is_proxy') is not True]\n"
             "cloud=[r for r in lib.records.values() if r.get('is_proxy') is True]\n"
             "print(json.dumps({'totalVideos':sum(r['subtype']=='video' for r in local),"
             "'totalBytes':sum(r['file_size'] for r in local),'totalCloudBytes':sum(r['file_size'] for r in cloud),"
             "'totalCloudVideos':sum(r['subtype']=='video' for r in cloud)},sort_keys=True,separators=(',',':')))\n",
             std::filesystem::path(MODEL_REFERENCE).parent_path().string(), signalsFile, when});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out.substr(0, r.out.size() - 1);
    };
    ASSERT_EQ(summary("media_library_start").size(), 1u);
    EXPECT_EQ(summary("media_library_start")[0], counted("start"));
    ASSERT_EQ(summary("media_library_finish").size(), 1u);
    EXPECT_EQ(summary("media_library_finish")[0], counted("end"));
    EXPECT_NE(summary("media_library_start")[0], summary("media_library_finish")[0]) << "one video fewer";
}

// The visible list of every view and filter, with cloud and unavailable
// media shown or hidden, against Python's reading of the same records.
TEST_F(MediaModel, VisibleListsByViewFilterAndSettings) {
    startLibrary();
    const size_t updates = heard("UpdateMedia").size();
    for (const char* call : {"addMediaSpotmark", "addMediaSpotmark", "deleteMediaSpotmark"})
        host.eval(QStringLiteral("KavroMediaService.%1('%2', 1500)").arg(QLatin1String(call), js(kumis["new_v3.mp4"])));
    host.eval(QStringLiteral("KavroMediaService.addMediaSpotmark('%1', 1)").arg(js(kumis["old_s1.jpg"])));
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] {
            return host.json("media.item('" + js(kumis["old_s1.jpg"]) + "').spotmark_count") == "1" &&
                   host.json("media.item('" + js(kumis["new_v3.mp4"]) + "').spotmark_count") == "0" &&
                   heard("UpdateMedia").size() > updates;
        },
        20000));
    // Spotmarked once more, so that one video keeps a tag.
    host.eval(QStringLiteral("KavroMediaService.addMediaSpotmark('%1', 3000)").arg(js(kumis["new_v3.mp4"])));
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] { return host.json("media.item('" + js(kumis["new_v3.mp4"]) + "').spotmark_count") == "1"; }, 20000));
    ASSERT_EQ(judgeLists(), "ok");

    auto settings = static_cast<SettingsProxyQt*>(host.window().getSettingsObject());
    QJsonArray received;
    for (const QJsonValue& v : pagetest::recordedSignals(frame))
        if (v.toObject()["object"].toString() == "KavroMediaService")
            received.append(v);
    const std::string signalsFile = dir.file("visible-signals.json");
    kt::writeFile(signalsFile, QJsonDocument(received).toJson().toStdString());
    const char* views[] = {"all_media", "recently_added", "montara_exports"};
    const char* filters[] = {"all", "photo", "video", "clip", "spotmarked", "burst", "timelapse"};
    for (bool cloud : {true, false}) {
        for (bool unavailable : {true, false}) {
            SCOPED_TRACE(std::string(cloud ? "cloud shown" : "cloud hidden") +
                         (unavailable ? ", unavailable shown" : ", unavailable hidden"));
            settings->SetShowCloudMedia(cloud);
            settings->SetShowUnavailableMedia(unavailable);
            std::string shown = "{";
            for (const char* view : views) {
                publish("userChangeView", std::string("{\"view\":\"") + view + "\"}");
                for (const char* filter : filters) {
                    publish("userChangeFilter", std::string("{\"filter\":\"") + filter + "\"}");
                    shown += std::string(shown.size() > 1 ? "," : "") + "\"" + view + " " + filter +
                             "\":" + host.json("media.visible_items()");
                }
            }
            shown += "}";
            const std::string listsFile = dir.file("visible-lists.json");
            kt::writeFile(listsFile, host.json("lists()"));
            const kt::ProcessResult r = kt::run(
                {"python3", "-c",
                 "import json,sys\n"
                 "sys.path.insert(0, sys.argv[1])\n"
                 "import media_model_reference as ref\n"
                 "lib=ref.Library();lib.replay(json.load(open(sys.argv[2])))\n"
                 "lists=json.load(open(sys.argv[3]));cloud=sys.argv[4]=='1';unavail=sys.argv[5]=='1'\n"
                 "def kind(r):\n"
                 "  t=r.get('type')\n"
                 "  return r.get('subtype') if t=='photo' and r.get('subtype') not in ('still','export') else t\n"
                 "def keep(r,f):\n"
                 "  if r.get('state')=='unavailable' and not unavail: return False\n"
                 "  if not cloud and (str(r.get('file_path','')).lower().startswith('http') or "
                 "(r.get('is_proxy') is True and r.get('download_status')==0)): return False\n"
                 "  if f=='all': return True\n"
                 "  if f=='spotmarked': return (r.get('spotmark_count') or 0)>0 or bool(r.get('spotmarks'))\n"
                 "  if f=='photo': return kind(r) in ('photo','timelapse','burst')\n"
                 "  if f=='clip': return r.get('subtype')=='clip'\n"
                 "  return kind(r)==f\n"
                 "out={}\n"
                 "for v in ('all_media','recently_added','montara_exports'):\n"
                 "  for f in ('all','photo','video','clip','spotmarked','burst','timelapse'):\n"
                 "    out[v+' '+f]=[k for k in lists[v] if keep(lib.records[k],f)]\n"
                 "print(json.dumps(out,sort_keys=True,separators=(',',':')))\n",
                 std::filesystem::path(MODEL_REFERENCE).parent_path().string(), signalsFile, listsFile,
                 cloud ? "1" : "0", unavailable ? "1" : "0"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(PythonJson(shown), r.out.substr(0, r.out.size() - 1));
        }
    }
}

// The requests of the user's actions, read from the broker.
TEST_F(MediaModel, ActionsSendTheirRequests) {
    startService(SYNC_SERVICE, {"--step-ms", "50"});
    startService(MEDIAFOLDER_SERVICE);
    startLibrary();

    // Three items deleted: out of the lists at once, one request each.
    publish("userDeleteMedia", R"({"media":[{"kumi":")" + kumis["old_v1.mp4"] + R"("},{"kumi":")" +
                                   kumis["new_b1.jpg"] + R"("},{"kumi":")" + kumis["new_x1.mp4"] +
                                   R"("}],"action_origin_id":"context_menu"})");
    for (const char* n : {"old_v1.mp4", "new_b1.jpg", "new_x1.mp4"}) {
        EXPECT_FALSE(listed("all_media", kumis[n])) << n;
        EXPECT_FALSE(listed("montara_exports", kumis[n])) << n;
    }
    auto requests = [&](const std::string& guid) {
        std::vector<std::string> out;
        for (const Received& r : obs.matching(kRequestTopic)) {
            const std::string parsed = PythonJson(Text(r));
            if (parsed.find("\"msgGUID\":\"" + guid + "\"") != std::string::npos)
                out.push_back(parsed);
        }
        return out;
    };
    ASSERT_TRUE(kt::eventually([&] { return requests("MediaService::DeleteMediaRequest").size() == 3; }, 10000))
        << requests("MediaService::DeleteMediaRequest").size();
    const auto deletes = requests("MediaService::DeleteMediaRequest");
    for (const char* n : {"old_v1.mp4", "new_b1.jpg", "new_x1.mp4"}) {
        bool found = false;
        for (const std::string& d : deletes)
            found = found || d.find(kumis[n]) != std::string::npos;
        EXPECT_TRUE(found) << n;
    }

    // Download: of the selection only the cloud proxies not yet downloaded.
    select({"new_p1.mp4", "new_v3.mp4", "new_p2.jpg"});
    publish("userDownloadMedia", "{}");
    const auto downloads = obs.waitFor("kavro/sync/status/download", 1, 10000);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(PythonJson(Text(downloads[0]), "m['kumis']"),
              "[\"" + kumis["new_p1.mp4"] + "\",\"" + kumis["new_p2.jpg"] + "\"]");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelDownloadMedia").size() == 1; }));
    EXPECT_EQ(topic("modelDownloadMedia")[0].toObject()["downloading_kumis"].toArray().size(), 2);
    // The sync stand-in's progress reaches the page as modelUpdateSync.
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelUpdateSync").size() >= 4; }, 20000));
    EXPECT_EQ(topic("modelUpdateSync")[0].toObject()["kumi"].toString().toStdString(), kumis["new_p1.mp4"]);
    // A selection without proxies asks for nothing.
    select({"new_v3.mp4"});
    publish("userDownloadMedia", "{}");
    pluginhost::Spin(300);
    EXPECT_EQ(obs.matching("kavro/sync/status/download").size(), 1u);

    // A batch that begins with an export asks for the exports again; the
    // answer is taken.
    auto exportRequests = [&] {
        size_t n = 0;
        for (const Received& r : obs.matching(kRequestTopic))
            n += Text(r).find("\"MediaService::ExportMediaRequest\"") != std::string::npos ? 1 : 0;
        return n;
    };
    // (The library's start may have asked the service that filled it and
    // quit as well as the running one.)
    const size_t exportsAsked = exportRequests(), exportsHeard = heard("ExportMedia").size();
    ASSERT_GE(exportsAsked, 1u);
    ASSERT_LE(exportsAsked, 2u);
    ASSERT_FALSE(add({"late_x3.mp4", "video", "export", "2026-12-03T08:00:00"}).empty());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return listed("all_media", kumis["late_x3.mp4"]); }, 20000));
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] { return exportRequests() > exportsAsked && heard("ExportMedia").size() > exportsHeard; }, 20000))
        << exportRequests() << " "
        << QJsonDocument(QJsonArray::fromVariantList(QVariantList() << heard("AddMedia").back().toVariant()))
               .toJson()
               .left(600)
               .toStdString();
    EXPECT_EQ(judgeLists(), "ok");
    EXPECT_EQ(list("montara_exports").front(), kumis["late_x3.mp4"])
        << host.json("media.item('" + js(list("montara_exports").front()) + "')") << " " << kumis["late_x3.mp4"];

    // Date change: the date and time as the user set them, with the kumis.
    publish("userAdjustDateTime", R"({"dateTime":"2026-10-30T07:00:00","media":[")" + kumis["new_v3.mp4"] + "\"]}");
    ASSERT_TRUE(kt::eventually([&] { return !requests("MediaService::ChangeMediaDateTime").empty(); }, 10000));
    const std::string change = requests("MediaService::ChangeMediaDateTime")[0];
    EXPECT_NE(change.find("\"2026-10-30T07:00:00\""), std::string::npos) << change;
    EXPECT_NE(change.find("[\"" + kumis["new_v3.mp4"] + "\"]"), std::string::npos) << change;

    // Watch folders: the list, indexing a folder and removing a watch.
    publish("userEditWatchFolders", "{}");
    EXPECT_EQ(obs.waitFor("kavro/mediafolder/command/getWatchList", 1, 10000).size(), 1u);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("modelPublishWatchFolderData").empty(); }, 10000));
    // Passed on as the page object gave it.
    ASSERT_FALSE(heard("GetWatchFoldersListResponse").empty());
    EXPECT_EQ(topic("modelPublishWatchFolderData")[0], heard("GetWatchFoldersListResponse")[0]);
    publish("userStartIndexingWatchFolders", "'" + dir.path() + "'");
    const auto index = obs.waitFor("kavro/mediafolder/command/indexFolder", 1, 10000);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_NE(Text(index[0]).find("FileURI"), std::string::npos);
    publish("userCancelAddMedia", R"({"watch_path":"/x","watch_reference_number":7})");
    const auto removal = obs.waitFor("kavro/mediafolder/command/deleteWatch", 1, 10000);
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(PythonJson(Text(removal[0]), "m['watchReference']"), "7");
    // A record without a reference is refused by the page object and
    // logged, nothing more.
    publish("userCancelAddMedia", "null");
    pluginhost::Spin(200);
    EXPECT_EQ(obs.matching("kavro/mediafolder/command/deleteWatch").size(), 1u);
}

// Opening media hands the player, the HLS player or the storyteller their
// show request, read from the page's SWITCH_APP topics.
TEST_F(MediaModel, OpeningMediaSwitchesToThePages) {
    startLibrary();
    static_cast<SettingsProxyQt*>(host.window().getSettingsObject())->SetShowUnavailableMedia(true);
    auto switches = [&] { return topic("userSwitchApp"); };
    auto open = [&](const std::string& name, const std::string& extra = "") {
        publish("userOpenMedia", "{\"kumi\":\"" + kumis[name] + "\"" + extra + "}");
    };

    open("new_v3.mp4", R"(,"autoplay":true,"analyticsInfo":{"action_origin_id":"thumbnail"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return switches().size() == 1; }));
    QJsonObject shown = switches()[0].toObject();
    EXPECT_EQ(shown["target"].toString(), "KavroPlayerPlugin");
    QJsonObject data = shown["data"].toObject();
    EXPECT_EQ(data["kumi"].toString().toStdString(), kumis["new_v3.mp4"]);
    EXPECT_TRUE(data["autoplay"].toBool());
    EXPECT_EQ(data["analyticsInfo"].toObject()["action_origin_id"].toString(), "thumbnail");
    // The context: all visible media but the unavailable one, in order.
    std::vector<std::string> context;
    for (const QJsonValue& v : data["current_context_kumis"].toArray())
        context.push_back(v.toString().toStdString());
    std::vector<std::string> expected;
    for (const std::string& k : list("all_media"))
        if (k != kumis["new_u1.mp4"])
            expected.push_back(k);
    EXPECT_EQ(context, expected);
    EXPECT_EQ(data["current_context_metadata"].toObject().size(), static_cast<int>(list("all_media").size()));

    open("new_p1.mp4");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return switches().size() == 2; }));
    EXPECT_EQ(switches()[1].toObject()["target"].toString(), "KavroLarkviewPlugin");

    // A cloud burst is downloaded instead of opened.
    select({"new_p3.jpg"});
    open("new_p3.jpg");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("modelDownloadMedia").empty(); }));
    EXPECT_EQ(switches().size(), 2u);

    // A file gone from the disk: marked unavailable and told, not opened.
    ASSERT_TRUE(std::filesystem::remove(file("new_b1.jpg")));
    open("new_b1.jpg");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userOpenMedia").size() >= 5; }));
    const QJsonObject told = topic("userOpenMedia")[4].toObject();
    EXPECT_EQ(told["state"].toString(), "unavailable");
    EXPECT_EQ(told["path"].toString().toStdString(), file("new_b1.jpg"));
    EXPECT_EQ(host.json("media.item('" + js(kumis["new_b1.jpg"]) + "').state"), "\"unavailable\"");
    EXPECT_EQ(switches().size(), 2u);

    // The storyteller with a selection: the storyteller's kinds of it,
    // without unavailable items.
    select({"new_b1.jpg", "new_t1.jpg", "new_u1.mp4", "old_v2.mp4"});
    publish("userOpenMediaInEditor", R"({"action_origin_id":"header"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return switches().size() == 3; }));
    shown = switches()[2].toObject();
    EXPECT_EQ(shown["target"].toString(), "KavroStoryPlugin");
    data = shown["data"].toObject();
    EXPECT_EQ(data["source"].toString(), "SELECTED_MEDIA");
    EXPECT_EQ(data["previousApp"].toString(), "KavroHalvanePlugin");
    EXPECT_EQ(data["selectedMedia"].toArray().size(), 4);
    EXPECT_EQ(QJsonDocument(data["media"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
              "[\"" + kumis["new_t1.jpg"] + "\",\"" + kumis["old_v2.mp4"] + "\"]");
}

// Nothing selected: the storyteller gets at most 50 items of the latest
// import day, none unavailable and none a cloud proxy.
TEST_F(MediaModel, StorytellerGetsAtMostFiftyOfTheLatestImports) {
    startMedia();
    for (const Item& item : kLibrary)
        ASSERT_FALSE(add(item).empty()) << item.name;
    stopMedia();
    // Sixty more stills imported today, copies of one record.
    editState(
        "import uuid,copy\n"
        "base=[m for m in media if m['Url'].endswith('new_t1.jpg')][0]\n"
        "for i in range(60):\n"
        "  c=copy.deepcopy(base);c['Kumi']=str(uuid.uuid4()).upper();c['MediaType']='photo';c['Subtype']='photo'\n"
        "  c['ImportDate']=base['ImportDate'][:17]+'%02d'%(i%60)+'Z';media.append(c)\n"
        "for m in media:\n"
        "  if '/old_' in m['Url']:\n"
        "    m['ImportDate']=(datetime.datetime.strptime(m['ImportDate'],'%Y-%m-%dT%H:%M:%SZ')"
        "-datetime.timedelta(days=3)).strftime('%Y-%m-%dT%H:%M:%SZ')");
    startPage();
    startMedia();
    waitForLists();
    ASSERT_EQ(judgeLists(), "ok");
    const auto recent = list("recently_added");
    ASSERT_GT(recent.size(), 60u);

    app()->menuItem(QStringLiteral("GOTO_EDITOR"), true);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userSwitchApp").size() == 1; }));
    const QJsonObject data = topic("userSwitchApp")[0].toObject()["data"].toObject();
    EXPECT_EQ(data["source"].toString(), "RECENTLY_ADDED");
    EXPECT_EQ(data["selectedMedia"].toArray().size(), 0);
    // The first 50 of the recently added list that the storyteller takes.
    std::vector<std::string> expected;
    for (const std::string& k : recent) {
        if (expected.size() == 50)
            break;
        if (k != kumis["new_u1.mp4"])
            expected.push_back(k);
    }
    std::vector<std::string> sent;
    for (const QJsonValue& v : data["media"].toArray())
        sent.push_back(v.toString().toStdString());
    EXPECT_EQ(sent, expected);
}

// The host menu's items, triggered through the host program.
TEST_F(MediaModel, MenuItems) {
    startService(SYNC_SERVICE);
    startService(MEDIAFOLDER_SERVICE);
    startLibrary();
    auto settings = static_cast<SettingsProxyQt*>(host.window().getSettingsObject());
    auto menu = [&](const char* name) { app()->menuItem(QString::fromLatin1(name), true); };

    // With nothing selected the items of one item do nothing.
    const size_t shows = topic("userOpenMedia").size();
    for (const char* name : {"INFO", "FINDER", "PLAY", "CLIP", "ROTATE"})
        menu(name);
    pluginhost::Spin(200);
    EXPECT_TRUE(topic("userShowInfo").empty());
    EXPECT_EQ(topic("userOpenMedia").size(), shows);
    EXPECT_EQ(host.json("errors"), "[]");

    const bool unavailable = settings->GetShowUnavailableMedia();
    menu("SHOW_UNAVAIL");
    EXPECT_EQ(settings->GetShowUnavailableMedia(), !unavailable);
    menu("SHOW_UNAVAIL");
    EXPECT_EQ(settings->GetShowUnavailableMedia(), unavailable);
    const bool cloud = settings->GetShowCloudMedia();
    menu("SHOW_CLOUD");
    EXPECT_EQ(settings->GetShowCloudMedia(), !cloud);
    menu("SELECT");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelMenuGridRefresh").size() == 4; }));
    EXPECT_EQ(topic("modelMenuGridRefresh")[3].toObject()["action"].toObject()["objectName"].toString(), "SELECT");

    menu("IMPORT");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userEditWatchFolders").empty(); }));
    EXPECT_TRUE(pluginhost::WaitFor([&] { return obs.matching("kavro/mediafolder/command/getWatchList").size() == 1; }))
        << QJsonDocument(pagetest::recordedTopics(frame)).toJson().toStdString().substr(0, 3000);
    menu("CLOUD");
    EXPECT_EQ(obs.waitFor("kavro/sync/status/check", 1, 10000).size(), 1u);
    menu("ADJUST");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userDisplayAdjustDateTime").empty(); }));

    const std::string selection = select({"old_s1.jpg", "new_v3.mp4"});
    menu("DELETE");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userClickDeleteMenu").empty(); }));
    const QJsonObject del = topic("userClickDeleteMenu")[0].toObject();
    EXPECT_EQ(del["action_origin_id"].toString(), "delete_menu_item");
    EXPECT_EQ(QJsonDocument(del["media"].toArray()).toJson(QJsonDocument::Compact).toStdString(), selection);

    menu("PLAY");  // a photo first: no autoplay
    menu("CLIP");
    menu("ROTATE");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userOpenMedia").size() >= shows + 3; }));
    const auto opens = topic("userOpenMedia");
    EXPECT_EQ(opens[shows].toObject()["kumi"].toString().toStdString(), kumis["old_s1.jpg"]);
    EXPECT_FALSE(opens[shows].toObject()["autoplay"].toBool(true));
    EXPECT_TRUE(opens[shows + 1].toObject()["clipmode"].toBool());
    EXPECT_TRUE(opens[shows + 2].toObject()["autorotate"].toBool());

    QStringList folders;
    QObject listening;  // ends the connection before folders goes
    QObject::connect(app(), &kavro::host::ApplicationObject::actionTaken, &listening,
                     [&](const QString& name, const QString& detail) { folders << name + " " + detail; });
    select({"new_v3.mp4", "old_s1.jpg"});
    menu("PLAY");
    menu("INFO");
    menu("FINDER");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userShowInfo").empty(); }));
    EXPECT_TRUE(topic("userOpenMedia").back().toObject()["autoplay"].toBool());
    const QJsonObject info = topic("userShowInfo")[0].toObject();
    EXPECT_EQ(info["caller"].toString(), "KavroMediaModel2");
    const QJsonObject m = info["media"].toObject();
    EXPECT_EQ(m["kumi"].toString().toStdString(), kumis["new_v3.mp4"]);
    EXPECT_EQ(m["guid"].toString().toStdString(), kumis["new_v3.mp4"]);
    auto probed = kt::probeStream(file("new_v3.mp4"), "v:0");
    EXPECT_EQ(std::to_string(m["width"].toInt()), probed["width"]);
    EXPECT_EQ(m["duration_formatted"].toString(), "0:01");
    EXPECT_EQ(m["file_size_bytes"].toDouble(), static_cast<double>(std::filesystem::file_size(file("new_v3.mp4"))));
    EXPECT_TRUE(folders.join("|").contains(QString::fromStdString(dir.path()))) << folders.join("|").toStdString();
}

// Camera unplugged during an import or a delete (11018) reaches the page;
// any other error is left to the devices components.
TEST_F(MediaModel, CameraUnpluggedDuringImportAndDelete) {
    startPage();
    const std::string volumes = dir.file("volumes");
    for (const std::string& f : {volumes, volumes + "/cam", volumes + "/cam/DCIM", volumes + "/cam/MISC"})
        ASSERT_TRUE(std::filesystem::create_directories(f));
    ASSERT_TRUE(kt::writeFile(volumes + "/cam/MISC/version.txt", R"({"model":"Test Cam","serial":"C1"})"));
    ASSERT_TRUE(MakeMedia(volumes + "/cam/DCIM/G0000001.JPG", "2026-11-02T09:00:00"));
    struct Case {
        const char* code;
        const char* call;
        const char* topic;
        bool published;
    } cases[] = {
        {"11017", "ImportAll", "modelFinishErrorImport", false},
        {"11018", "ImportAll", "modelFinishErrorImport", true},
        {"11018", "DeleteAll", "modelFinishDeleteError", true},
    };
    size_t finishes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.code);
        services.clear();
        const size_t devices = heard("ConnectedDevices").size();
        startService(DEVICE_SERVICE,
                     {"--volumes-dir", volumes, "--import-dir", dir.path(), "--interval-ms", "100",
                      std::string(std::string(c.call) == "ImportAll" ? "--offload-error" : "--delete-error"), c.code});
        ASSERT_TRUE(pluginhost::WaitFor(
            [&] {
                const auto lists = heard("ConnectedDevices");
                return lists.size() > devices && QJsonDocument(lists.back().toObject()).toJson().contains("\"Ready\"");
            },
            20000));
        const size_t before = topic(c.topic).size();
        host.eval(QStringLiteral("KavroDeviceService.%1('C1')").arg(QLatin1String(c.call)));
        const QString finish = std::string(c.call) == "ImportAll" ? "ImportFinish" : "DeleteFinish";
        ASSERT_TRUE(pluginhost::WaitFor(
            [&] { return heard(finish).size() > (finish == "ImportFinish" ? finishes : 0); }, 20000));
        if (finish == "ImportFinish")
            ++finishes;
        EXPECT_EQ(QString::number(heard(finish).back().toObject()["error_code"].toInt()), QLatin1String(c.code));
        pluginhost::Spin(200);
        ASSERT_EQ(topic(c.topic).size(), before + (c.published ? 1 : 0));
        if (c.published) {
            const QJsonObject t = topic(c.topic).back().toObject();
            EXPECT_EQ(t["device_id"].toString(), "C1");
            EXPECT_EQ(t["error_code"].toInt(), 11018);
        }
    }
}

// A known item that comes again with other days moves to them; a deletion
// handed the service's record (full stamps) still takes the item out of its
// days; a second answer to an answered request is ignored.
TEST_F(MediaModel, ItemsMoveBetweenDaysWhenAddedAgainAndStayDeleted) {
    startLibrary();
    const std::string moved = kumis["old_v2.mp4"];
    stopMedia();
    editState(
        "for m in media:\n"
        "  if m['Kumi']=='" +
        moved +
        "':\n"
        "    m['CreationDate']='2026-12-05T10:00:00Z';m['ImportDate']=m['ImportDate'][:10]+'T23:59:59Z'\n"
        "    m['Title']='renamed'");
    startMedia();
    // The service answers the same request id again: ignored.
    const size_t answers = heard("MediaInfo").size();
    host.eval("KavroMediaService.getAllMedia('KavroMediaModel2')");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("MediaInfo").size() > answers; }, 20000));
    EXPECT_EQ(host.json("media.item('" + js(moved) + "').title"), "\"\"");
    EXPECT_EQ(judgeLists(), "ok");

    // Added again: the service answers with the record as it now stands.
    const size_t adds = heard("AddMedia").size();
    ASSERT_EQ(add({"old_v2.mp4", "video", "video", ""}), moved);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("AddMedia").size() > adds; }, 20000));
    EXPECT_EQ(judgeLists(), "ok");
    EXPECT_EQ(list("all_media").front(), moved);
    EXPECT_EQ(host.json("media.item('" + js(moved) + "').title"), "\"renamed\"");

    // Deleted with the service's record, stamps and all: still out after
    // the next re-sort.
    const QJsonObject record = [&] {
        for (const QJsonValue& a : heard("AddMedia"))
            for (const QJsonValue& r : a.toObject()["media"].toArray())
                if (r.toObject()["guid"].toString().toStdString() == moved)
                    return r.toObject();
        return QJsonObject();
    }();
    ASSERT_FALSE(record.isEmpty());
    publish("userDeleteMedia", "{\"media\":[" + QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() +
                                   "],\"action_origin_id\":\"t\"}");
    EXPECT_FALSE(listed("all_media", moved));
    const size_t later = heard("AddMedia").size();
    ASSERT_FALSE(add({"late_v9.mp4", "video", "video", "2026-12-05T11:00:00"}).empty());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("AddMedia").size() > later; }, 20000));
    EXPECT_FALSE(listed("all_media", moved));
    EXPECT_FALSE(listed("recently_added", moved));
    EXPECT_EQ(host.json("media.item('" + js(moved) + "')"), "{}");
    EXPECT_EQ(judgeAfter("RemoveMedia", 1), "ok");
    EXPECT_EQ(host.json("alerts"), "[]");
}

}  // namespace
