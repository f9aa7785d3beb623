// "KavroClipnShare" on a real broker: the stand-in exporter worker writes
// the files, the real media and share proxies and the real analytics client
// publish what the object asks of them. What went over the bus is read with
// a plain MQTT client and Python's json (the add-media and share requests)
// and with mosquitto_sub (the analytics events); the exported files with
// exiftool and stat. A plain MQTT client in the worker's place sends the
// progress sequences of the pages' export bar.
#include <time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "MediaProxyTestSupport.h"
#include "MessageTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

using kavro::services::testing::ServiceProcess;
using kavro::testing::run;
using workertest::ExportRequest;

const char kMediaAdd[] = "kavro/media/command/mediaadd";
const char kShareFile[] = "kavro/share/command/shareFile";
const char kZone[] = "America/St_Johns";  // UTC-03:30 or -02:30

class NoShareStatus : public ShareServiceCallbackInterface {
public:
    void onUploadStatus(PVMessageBus::ShareService::PVMsgUploadStatus&) override {}
    void onShareServiceState(PVMessageBus::ShareService::PVMessageShareServiceState&) override {}
    void onSharePauseState(PVMessageBus::ShareService::PVMsgShareServicePauseState&) override {}
    void onCollectionCreated(PVMessageBus::ShareService::PVMsgCollectionCreated&) override {}
};

std::string withCurrentDate(std::string description) {
    const std::string end = R"("kil_runmode":"cpu")";
    return description.replace(description.find(end), end.size(), end + R"(,"current_date":true)");
}

// The page's request around an export description.
std::string saveRequest(const std::string& description, const std::string& share, const std::string& analytics,
                        const std::string& kumi, const std::string& source = "player") {
    std::string json = R"({"exportInfo":)" + description + R"(,"shareInfo":)" + share + R"(,"analyticsInfo":)" +
                       analytics + R"(,"exportSource":")" + source + "\"";
    if (!kumi.empty()) {
        json += R"(,"sourceKumi":")" + kumi + "\"";
    }
    return json + "}";
}

// The payloads received on a topic, without the final NUL.
std::vector<std::string> payloads(bustest::MqttObserver& peer, const std::string& topic) {
    std::vector<std::string> texts;
    for (auto r : peer.matching(topic)) {
        if (!r.payload.empty() && r.payload.back() == '\0') {
            r.payload.pop_back();
        }
        texts.push_back(r.payload);
    }
    return texts;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string exifDates(const std::string& path) {
    const auto r = run({"exiftool", "-s3", "-CreateDate", "-ModifyDate", "-TrackCreateDate", "-MediaCreateDate", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

class ClipShare : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new kavro::testing::TempDir;
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=640x360:rate=30000/1001",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=48000",
                                            "-t",
                                            "4",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            "-shortest",
                                            "-metadata",
                                            "creation_time=2024-03-05T10:20:30Z",
                                            clips->file("clip.mp4")}));
        ASSERT_TRUE(workertest::makeClip(clips->file("long.mp4"), 1280, 720, 12));
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    void SetUp() override {
        tzset();
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(peer.subscribe(kMediaAdd));
        ASSERT_TRUE(peer.subscribe("kavro/share/command/#"));
        ASSERT_TRUE(peer.subscribe("kavro/exporter_worker/#"));
        ASSERT_EQ(bus.connect(), 0);
        media = std::make_unique<MediaServiceMsgBusProxy>(&bus, mediaStatus);
        share = std::make_unique<ShareServiceMsgBusProxy>(&bus, shareStatus);
        analytics = std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(&bus, "playeranalytics", nullptr);
        object = std::make_unique<QtClipnShare>(nullptr, &bus);
        object->SetMediaServiceInterface(media.get());
        object->SetShareServiceInterface(share.get());
        object->SetAnalyticsProxy(analytics.get());
        ASSERT_TRUE(capture.ready(bus));
    }
    void TearDown() override {
        // As the view does: the links first, then the object, then the
        // proxies.
        object->SetMediaServiceInterface(nullptr);
        object->SetShareServiceInterface(nullptr);
        object.reset();
        analytics.reset();
        share.reset();
        media.reset();
        bus.disconnect();
        if (service != nullptr && service->running()) {
            service->hangUp();
            EXPECT_EQ(service->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
        }
        env.unset("TZ");
        tzset();
    }
    void startService(const std::vector<std::string>& args = {}) {
        service = std::make_unique<ServiceProcess>(EXPORTER_SERVICE, broker.port(), args);
        ASSERT_TRUE(service->started());
        ASSERT_TRUE(workertest::workerPresent(peer));
    }
    ExportRequest request(const std::string& output, double duration = 1, const std::string& source = "clip.mp4") {
        ExportRequest r;
        r.source = clips->file(source);
        r.output = output;
        r.duration = duration;
        return r;
    }
    bool allEnded(size_t adds, int ms = 60000) {
        return pagetest::waitFor([&] { return object->runningJobs() == 0 && peer.matching(kMediaAdd).size() >= adds; },
                                 ms);
    }
    // The source's birth time, or its modification time where the file
    // system keeps none.
    std::string sourceBirth() {
        const auto r = run({"stat", "-c", "%W %Y", clips->file("clip.mp4")});
        const std::string birth = r.out.substr(0, r.out.find(' '));
        return birth != "0" ? birth : r.out.substr(r.out.find(' ') + 1, r.out.size() - r.out.find(' ') - 2);
    }

    static kavro::testing::TempDir* clips;
    kavro::testing::ScopedEnv env{{{"TZ", kZone}}};
    kavro::testing::TempHome home;
    kavro::testing::TempDir out;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver peer{broker.port()};
    analyticstest::EventCapture capture{broker.port()};
    std::unique_ptr<ServiceProcess> service;
    PVMsgBus bus{"player", "127.0.0.1", broker.port()};
    mediatest::RecordingMediaCallback mediaStatus;
    NoShareStatus shareStatus;
    std::unique_ptr<MediaServiceMsgBusProxy> media;
    std::unique_ptr<ShareServiceMsgBusProxy> share;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> analytics;
    std::unique_ptr<QtClipnShare> object;
};
kavro::testing::TempDir* ClipShare::clips = nullptr;

TEST_F(ClipShare, PlayerSaveIsRegisteredStampedSharedAndReported) {
    startService();
    const std::string output = object->GetExportFilePath(QString::fromStdString(out.path()), "Run").toStdString();
    object->ClipnShare(QString::fromStdString(saveRequest(
        workertest::exportDescription(request(output, 2)),
        R"([{"shareType":"facebook","title":"Run","description":"Up hill","activities":"Ski",)"
        R"("accessLevel":"friendsOnly","tags":["snow","alps"],"media":{"guid":"","type":"video","subtype":"clip",)"
        R"("path":")" +
            output + R"("}}])",
        R"({"action_origin_id":"KavroPlayerModel","telemetry":{"telemetry_enabled_flag":"true","kavro_logo":"enabled",)"
        R"("kavro_gplot":7}})",
        "src-kumi")));
    ASSERT_TRUE(allEnded(1));
    ASSERT_TRUE(peer.waitFor(kShareFile, 1).size() == 1);

    // The file's times first: exiftool's reading may touch the access time.
    const std::string birth = sourceBirth();
    EXPECT_EQ(run({"stat", "-c", "%X %Y", output}).out, birth + " " + birth + "\n");
    EXPECT_EQ(exifDates(output),
              "2024:03:05 10:20:29\n2024:03:05 10:20:30\n2024:03:05 10:20:29\n2024:03:05 10:20:29\n");

    const std::string add = msgtest::jsonPairs(payloads(peer, kMediaAdd).at(0));
    EXPECT_TRUE(has(add, R"(["path",")" + output + R"("])")) << add;
    EXPECT_TRUE(has(add, R"(["type","video"])")) << add;
    EXPECT_TRUE(has(add, R"(["subtype","clip"])")) << add;
    EXPECT_TRUE(has(add, R"(["siblingkumi","src-kumi"])")) << add;
    EXPECT_FALSE(has(add, R"(["siblingpath",")" + clips->file("clip.mp4"))) << add;

    const std::string shared = msgtest::jsonPairs(payloads(peer, kShareFile).at(0));
    EXPECT_TRUE(has(shared, R"(["ShareService",2],["title","Run"],["description","Up hill Ski #snow #alps "],)"
                            R"(["activities","Ski #snow #alps "],["location",""],["equipment",""],["shareLevel",1],)"
                            R"(["priority",50],["mediaInfo",[["fileName",[")" +
                                output + R"("]],["kumi",""],["parentKumi",""],["mediaType",1],["mediaSubtype",7])"))
        << shared;

    const auto events = capture.take(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].topic, "kavro/analytics/command/event");
    EXPECT_TRUE(events[0].uuid4) << "a new session id";
    EXPECT_EQ(events[0].session, events[1].session);
    for (const char* part : {R"("save_content_start")",
                             R"(["media_id","src-kumi"],["media_type","video"],["burst_selection_type",""],)"
                             R"(["video_type","video"],["video_duration_text","0:02"],)"
                             R"(["media_resolution_text","360p"],["media_dimensions_text","640x360"],)"
                             R"(["frame_per_second_text","29.97"],["bit_rate_text","2000000"],)"
                             R"(["file_size_bytes_metric",537500],["total_spotmark_count_metric",0],)"
                             R"(["telemetry_enabled_flag","true"],["kavro_speedometer","disabled"],)"
                             R"(["kavro_gplot","disabled"])",
                             R"(["kavro_logo","enabled"])"}) {
        EXPECT_TRUE(has(events[0].event, part)) << events[0].event;
    }
    EXPECT_TRUE(has(events[1].event, R"("save_content_finish")")) << events[1].event;
    EXPECT_TRUE(has(events[1].event, R"(["media_id","src-kumi"],["telemetry_enabled_flag","true"])"))
        << events[1].event;
}

TEST_F(ClipShare, CurrentDateAndSourcePathRegistrations) {
    startService();
    // A "current date" story clip of a source with an id: no sibling; no
    // share request for an empty list; the story's finish report.
    const std::string clip = out.file("now.MP4");
    object->ClipnShare(QString::fromStdString(
        saveRequest(withCurrentDate(workertest::exportDescription(request(clip))), "[]",
                    R"({"action_origin_id":"KavroStoryPreviewModel","session_id":"s-1","music_title":"Tune",)"
                    R"("music_duration":"0:30","total_moments":"4","outro_used":"true"})",
                    "src-kumi", "zevidazaraz")));
    ASSERT_TRUE(allEnded(1));
    // A photo of a story's source without an id: the source's path; a share
    // item without a known destination sends nothing.
    ExportRequest still = request(out.file("still.jpg"));
    still.format = "single_jpeg";
    object->ClipnShare(QString::fromStdString(
        saveRequest(workertest::exportDescription(still), R"([{"title":"x","media":{"path":"/o/still.jpg"}}])",
                    R"({"action_origin_id":"KavroPlayerModel"})", "", "zevidazaraz")));
    ASSERT_TRUE(allEnded(2));

    const auto adds = msgtest::jsonPairsEach(payloads(peer, kMediaAdd));
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_TRUE(has(adds[0], R"(["type","video"],["subtype","edit"])")) << adds[0];
    EXPECT_FALSE(has(adds[0], "src-kumi")) << adds[0];
    EXPECT_FALSE(has(adds[0], clips->file("clip.mp4"))) << adds[0];
    EXPECT_TRUE(has(adds[1], R"(["path",")" + out.file("still.jpg") + R"("])")) << adds[1];
    EXPECT_TRUE(has(adds[1], R"(["type","photo"],["subtype","export"])")) << adds[1];
    EXPECT_TRUE(has(adds[1], R"(["siblingpath",")" + clips->file("clip.mp4") + R"("])")) << adds[1];
    ASSERT_TRUE(bustest::syncWith(bus, peer));
    EXPECT_TRUE(peer.matching("kavro/share/command/#").empty());

    // The story's finish (before the photo's start and finish), with the
    // exported file's size as stat sees it.
    const auto events = capture.take(3);
    ASSERT_EQ(events.size(), 3u);
    const auto size = run({"stat", "-c", "%s", clip});
    EXPECT_TRUE(
        has(events[0].event, R"(["event_type","save_finish"],["event_action_ts","TS"],["session_id","SESSION"],)"
                             R"(["media_resolution_text","360p"],["media_dimensions_text","640x360"],)"
                             R"(["video_duration_text","0:01"],["frame_per_second_text","29.97"],)"
                             R"(["music_title_text","tune"],["music_duration_text","0:30"],)"
                             R"(["moments_count_metric",4],["file_size_bytes_metric",)" +
                                 size.out.substr(0, size.out.size() - 1) + R"(],["outro_used","true"])"))
        << events[0].event;
    EXPECT_EQ(events[0].session, "s-1");

    // The movie times are the local wall clock read as UTC, within the
    // minute the export took.
    const std::string dates = exifDates(clip);
    const auto near =
        run({"python3", "-c",
             "import datetime,sys\n"
             "got=[datetime.datetime.strptime(l,'%Y:%m:%d %H:%M:%S') for l in sys.argv[1].split('\\n') if l]\n"
             "now=datetime.datetime.now()\n"
             "print(len(got), all(abs((now-g).total_seconds()) < 60 for g in got))",
             dates});
    EXPECT_EQ(near.out, "4 True\n") << dates << near.err;
}

TEST_F(ClipShare, SaveStartReportsOfEachFormat) {
    // The worker takes the jobs and says nothing: only the start reports.
    startService({"--silent"});
    ExportRequest jpeg = request(out.file("a.jpg"));
    jpeg.format = "single_jpeg";
    jpeg.width = 4000;
    jpeg.height = 3000;
    ExportRequest ten = request(out.file("b.mp4"), 10);
    ten.videoBitRate = 8000000;
    ten.height = 1080;
    ten.width = 1920;
    ExportRequest hour = request(out.file("c.mp4"), 3725.9);
    const std::string session = R"("session_id":"5f0c8c1e-2d1b-4a8e-9c55-0a1b2c3d4e5f")";
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(jpeg), "[]", "{" + session + "}", "k1")));
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(ten), "[]", "{" + session + "}", "k2")));
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(hour), "[]", "{" + session + "}", "k3")));
    // A story: its sources, no player report.
    object->ClipnShare(QString::fromStdString(
        saveRequest(workertest::exportDescription(ten), "[]",
                    R"({"action_origin_id":"KavroStoryPreviewModel",)" + session +
                        R"(,"sources":[{"media_id":"m1","height":"1080","duration":"0:05","file_size":"5000000000",)"
                        R"("fps":"29.97","moment_count":"3","type":"video"},{"media_id":"m2","file_size":"x"}]})",
                    "", "zevidazaraz")));
    // The analytics client sends its texts lower-cased ("12MP" as "12mp").
    const auto events = capture.take(5);
    ASSERT_EQ(events.size(), 5u);
    for (const auto& e : events) {
        EXPECT_EQ(e.session, "5f0c8c1e-2d1b-4a8e-9c55-0a1b2c3d4e5f");
    }
    EXPECT_TRUE(has(events[0].event, R"(["media_id","k1"],["media_type","photo"],["burst_selection_type",""],)"
                                     R"(["video_type",""],["video_duration_text",""],["media_resolution_text","12mp"],)"
                                     R"(["media_dimensions_text","4000x3000"],["frame_per_second_text",""],)"
                                     R"(["bit_rate_text",""],["file_size_bytes_metric",0])"))
        << events[0].event;
    EXPECT_TRUE(has(events[1].event, R"(["video_duration_text","0:10"],["media_resolution_text","1080p"],)"
                                     R"(["media_dimensions_text","1920x1080"],["frame_per_second_text","29.97"],)"
                                     R"(["bit_rate_text","8000000"],["file_size_bytes_metric",10187500])"))
        << events[1].event;
    EXPECT_TRUE(has(events[2].event, R"(["video_duration_text","1:02:05"])")) << events[2].event;
    EXPECT_TRUE(has(events[3].event, R"("save_file")")) << events[3].event;
    EXPECT_TRUE(has(events[3].event, R"(["media_id","m1"],["media_resolution_text","1080p"],)"
                                     R"(["video_duration_text","0:05"],["file_size_bytes_metric",5000000000],)"
                                     R"(["frame_per_second_text","29.97"],["moments_count_metric",3],)"
                                     R"(["media_type","video"])"))
        << events[3].event;
    EXPECT_TRUE(has(events[4].event, R"(["media_id","m2"],["media_resolution_text","p"],["video_duration_text",""],)"
                                     R"(["file_size_bytes_metric",0])"))
        << events[4].event;
    EXPECT_EQ(object->runningJobs(), 4u) << "no answer: the records stay";
}

TEST_F(ClipShare, CancelEndsEveryJobAndOnlyStoriesReportIt) {
    startService();
    // Queued onto the GUI thread, as the page gets it.
    QObject page;
    std::vector<std::pair<std::string, int>> ended;
    QObject::connect(object.get(), &QtClipnShare::ExportEnded, &page,
                     [&](QString path, int status) { ended.emplace_back(path.toStdString(), status); });
    const std::string session = R"("session_id":"0b6a3c9e-1f2d-4c5b-8a7e-6d5c4b3a2f10")";
    // The first job runs while the others wait behind it.
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(request(out.file("a.mp4"), 10, "long.mp4")),
                                           "[]", R"({"action_origin_id":"KavroPlayerModel",)" + session + "}", "k1")));
    object->ClipnShare(QString::fromStdString(
        saveRequest(workertest::exportDescription(request(out.file("b.mp4"))), "[]",
                    R"({"action_origin_id":"KavroStoryPreviewModel",)" + session + "}", "", "zevidazaraz")));
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(request(out.file("c.mp4"))), "[]",
                                           R"({"action_origin_id":"KavroPlayerModel",)" + session + "}", "k3")));
    ASSERT_EQ(object->runningJobs(), 3u);
    object->CancelExport();
    ASSERT_TRUE(pagetest::waitFor([&] { return object->runningJobs() == 0; }, 60000));
    EXPECT_EQ(peer.matching("kavro/exporter_worker/+/command/cancel").size() >= 3, true);
    // Two player starts, the story's cancel; nothing for the player's.
    const auto events = capture.take(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(has(events[2].event, R"("save_error")")) << events[2].event;
    EXPECT_TRUE(has(events[2].event, R"(["error_text","1"])")) << events[2].event;
    EXPECT_TRUE(peer.matching(kMediaAdd).empty());
    // The page hears of each ended job with the file it would have written.
    ASSERT_TRUE(pagetest::waitFor([&] { return ended.size() >= 3; }));
    std::set<std::string> paths;
    for (const auto& e : ended) {
        paths.insert(e.first);
        EXPECT_EQ(e.second, 1);
    }
    EXPECT_EQ(paths, (std::set<std::string>{out.file("a.mp4"), out.file("b.mp4"), out.file("c.mp4")}));
}

// The pages' progress sequences from a plain client in the worker's place.
TEST_F(ClipShare, ProgressShowsEveryOtherPercentRisingAndEveryDrop) {
    // Queued onto the GUI thread, as the page gets them.
    QObject page;
    std::vector<std::pair<double, double>> shown;
    QObject::connect(
        object.get(), &QtClipnShare::TranscodeProgress, &page,
        [&](double numerator, double denominator) { shown.emplace_back(numerator, denominator); },
        Qt::QueuedConnection);
    object->ClipnShare(
        QString::fromStdString(saveRequest(workertest::exportDescription(request(out.file("p.mp4"))), "[]", "{}", "")));
    ASSERT_TRUE(pagetest::waitFor([&] { return workertest::workIds(peer).size() == 1; }));
    const std::string job = workertest::workIds(peer).front();
    const std::string nul(1, '\0');
    for (const char* p : {"0.5,1", "0.51,1", "0.52,1", "0.9,1", "0.31,1", "1,1", "1,1",
                          // Over nothing, and an infinite share.
                          "1,0", "0,0", "1,-2", "1e308,1e-308"}) {
        const std::string s(p);
        const std::string text = R"({"msgGUID":"Worker::PVMsgProgressStatus","progress":{"numerator":)" +
                                 s.substr(0, s.find(',')) + R"(,"denominator":)" + s.substr(s.find(',') + 1) + "}}";
        ASSERT_TRUE(peer.publish(workertest::jobTopic(job, "status/progress"), text + nul));
    }
    ASSERT_TRUE(peer.publish(workertest::jobTopic(job, "status/jobStatus"), workertest::statusText(3) + nul, 2, true));
    ASSERT_TRUE(pagetest::waitFor([&] { return object->runningJobs() == 0; }));
    pagetest::waitFor([] { return false; }, 300);
    std::vector<double> got;
    for (const auto& p : shown) {
        EXPECT_EQ(p.second, 100);
        got.push_back(p.first);
    }
    EXPECT_EQ(got, (std::vector<double>{50, 52, 90, 31, 100}));
}

// Statuses and progress of many jobs on the event thread while the page
// starts and cancels jobs, and the object destroyed in the middle of them.
TEST_F(ClipShare, StatusesWhileThePageCallsAndWhileTheObjectGoes) {
    const std::string nul(1, '\0');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const size_t before = workertest::workIds(peer).size();
        for (int i = 0; i < 20; ++i) {
            object->ClipnShare(QString::fromStdString(
                saveRequest(workertest::exportDescription(request(out.file("t.mp4"))), "[]",
                            R"({"action_origin_id":"KavroStoryPreviewModel","session_id":"s"})", "k", "zevidazaraz")));
        }
        ASSERT_TRUE(pagetest::waitFor([&] { return workertest::workIds(peer).size() == before + 20; }));
        std::vector<std::string> ids = workertest::workIds(peer);
        ids.erase(ids.begin(), ids.begin() + static_cast<long>(before));
        std::atomic<bool> done{false};
        std::thread worker([&] {
            bustest::MqttObserver w(broker.port());
            for (const auto& id : ids) {
                w.publish(workertest::jobTopic(id, "status/progress"),
                          R"({"progress":{"numerator":1,"denominator":2}})" + nul, 0);
                w.publish(workertest::jobTopic(id, "status/jobStatus"), workertest::statusText(3) + nul, 2, true);
            }
            done = true;
        });
        for (int i = 0; i < 5 && !done; ++i) {
            object->CancelExport();
            object->ClipnShare(QString::fromStdString(
                saveRequest(workertest::exportDescription(request(out.file("u.mp4"))), "[]", "{}", "")));
        }
        if (round == 2) {
            object.reset();  // while statuses still come in
        }
        worker.join();
    }
    object = std::make_unique<QtClipnShare>(nullptr, &bus);
}

}  // namespace
