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
};
const char kCloudProxies[] = "new_p1.mp4,new_p2.jpg";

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
        const auto got = obs.waitFor(kInfoTopic, before + 1, 20000);
        PVMsgMediaAdded reply;
        if (got.size() <= before || !ReadAs(got[before].payload, &reply))
            return std::string();
        kumis[item.name] = reply.Media.Kumi();
        return reply.Media.Kumi();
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
        ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("ExportMedia").size() >= 1; }, 20000)) << console();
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
    std::string console() { return host.json("alerts"); }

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
    EXPECT_EQ(offline.size(), 2);
    EXPECT_FALSE(visibleHas("new_p1.mp4"));
    EXPECT_FALSE(visibleHas("new_p2.jpg"));
    EXPECT_TRUE(visibleHas("new_v3.mp4"));
    app()->setNetworkAvailable(true);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return visibleHas("new_p1.mp4") && visibleHas("new_p2.jpg"); }));
    EXPECT_EQ(judgeLists(), "ok");
    EXPECT_EQ(host.json("alerts"), "[]");
}

}  // namespace
