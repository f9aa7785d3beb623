// Saving the story from the page: the save half of the preview model over
// the real player facade and the real clip export object on a private
// broker; the export job is read off the bus as the exporter worker gets it
// and parsed by Python's json. The first half of the preview model (the
// story's playlist) is a page-side stand-in that writes the test's cuts with
// the real playlist writer. With the exporter stand-in running, the saved
// story is measured by ffprobe and ffmpeg's scdet and silencedetect.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <filesystem>
#include <regex>

#include "BusTestSupport.h"
#include "PluginHostSupport.h"
#include "StoryboardPageFixture.h"
#include "WorkerTestSupport.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/services/testing/ServiceProcess.h"

namespace {

using namespace storyboardpage;
using kavro::services::testing::ServiceProcess;

const char kWork[] = "kavro/exporter_worker/+/command/doWork";

// The page's side of the story: the moments (two of source A, one of B),
// the sources' records, an analytics object that records its calls.
const char kStory[] = R"JS(
window.calls = [];
window.analytics = {values: {}, initialized: false};
["beginSave", "cancelSave", "saveMomentsState", "cacheMomentsState", "addMomentState", "preview", "addSong",
 "pageView", "sortMusic"].forEach(function (name) {
    analytics[name] = function () { calls.push([name].concat(Array.prototype.slice.call(arguments))); };
});
analytics.cacheMomentsState = function (m) { calls.push(["cacheMomentsState", m.length]); analytics.initialized = true; };
analytics.isInitialized = function () { return analytics.initialized; };
analytics.getValue = function (k) { return analytics.values[k]; };
analytics.setValue = function (k, v) { analytics.values[k] = v; };
analytics.getSession = function () { return "session-7"; };
analytics.getEffectiveMediaType = function (type, subtype) { return type + "/" + subtype; };
window.records = {};
window.media = {
    getItemMetadata: function (kumi) { return records[kumi] || {}; },
    getStoryAnalytics: function () { return analytics; }
};
window.savedEvents = [];
["modelStartSaveStoryboard", "modelCompletedClipSave", "userSwitchApp", "modelExportProgress",
 "modelSaveStoryRefused"].forEach(function (t) {
    KavroApp.subscribe(t, function (d) { savedEvents.push([t, d]); });
});
window.makeModel = function () {
    window.model = new KavroApp.KavroStoryPreviewModel();
    board.getPlayableMoments = function () { return story.moments; };
    KavroApp.publish("modelPublishMusic", music, true);
    KavroApp.publish("storyboardModelReady", board, true);
    KavroApp.publish("modelPublishMedia", media, true);
    KavroApp.publish("stateRestored", {}, true);
    return typeof model.confirmSaveStory;
};
)JS";

class StorySave : public StoryboardPage {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        obs = std::make_unique<bustest::MqttObserver>(broker.port());
        ASSERT_TRUE(obs->ok());
        ASSERT_TRUE(obs->subscribe(kWork));
        ASSERT_TRUE(obs->subscribe("kavro/exporter_worker/#"));
        bus = std::make_unique<PVMsgBus>("zevidazaraz", "127.0.0.1", broker.port());
        ASSERT_EQ(bus->connect(), 0);
        factories.push_back([this](QWebFrame* f) { return player = new KavroEditQtPlayer(f); });
        factories.push_back([this](QWebFrame* f) { return clipnShare = new QtClipnShare(f, bus.get()); });
        pageFiles = {{"story.js", kStory}};
        extraScripts = {"qrc-desktop:/kavro/js/pvMenu.js",
                        "qrc-desktop:/kavro/js/pvModel.js",
                        "qrc-desktop:/kavro/js/pvTime.js",
                        "qrc-desktop:/external/uuid/uuid.js",
                        "qrc-player:/kavro/js/pvLibG2.js",
                        "qrc-storyteller:/kavro/js/pvStoryPreviewModel.js",
                        "qrc-storyteller:/kavro/js/pvStoryPreviewModelSave.js",
                        "qrc-test:/story.js"};
        StoryboardPage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(eval("makeModel()"), "function") << consoleText();
        // Two sources that differ in brightness, and a click every half
        // second for the song.
        const std::string folder = clips.path();
        ASSERT_TRUE(makeSource(folder + "/A.mp4", "0x202020", 12));
        ASSERT_TRUE(makeSource(folder + "/B.mp4", "0xd0d0d0", 12));
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i",
                                "aevalsrc='if(lt(mod(t\\,0.5)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=10.8",
                                "-c:a", "pcm_s16le", folder + "/click.wav"}));
        eval(QString("window.story = {moments: ["
                     "{id: 1, kumi: 'kA', frame: 30, total_frames: 359, position: 0.1, source_duration: 125.4,"
                     " duration: 3.6, point_in: 1, music_seconds: 1.8, audio_mix: 0, effects: [], gauges: []},"
                     "{id: 2, kumi: 'kB', frame: 60, total_frames: 359, position: 0.2, source_duration: 9,"
                     " duration: 3.5, point_in: 2, music_seconds: 5.4, audio_mix: 0, effects: [], gauges: []},"
                     "{id: 3, kumi: 'kA', frame: 180, total_frames: 359, position: 0.5, source_duration: 125.4,"
                     " duration: 3.7, point_in: 6, music_seconds: 9, audio_mix: 0, effects: [], gauges: []}]};"
                     "records = {kA: {guid: 'gA', file_path: '%1/A.mp4', duration: 125.4, width: 320, height: 180,"
                     " file_size: 1000, frame_scale: 30000, frame_rate: 1001, type: 'video', subtype: 'video',"
                     " rotation: 'none'},"
                     "kB: {guid: 'gB', file_path: '%1/B.mp4', duration: 9, width: 320, height: 180, file_size: 2000,"
                     " frame_scale: 25, frame_rate: 1, type: 'video', subtype: 'video', rotation: 'none'}};"
                     "song.tracks[1].duration_seconds = 10.8; song.tracks[1].file_path = '%1';"
                     "song.tracks[1].music_source_file_short_name = 'click.wav'; 1")
                 .arg(QString::fromStdString(folder)));
    }
    void TearDown() override {
        StoryboardPage::TearDown();
        view.reset();
        exporter.reset();
    }

    static bool makeSource(const std::string& path, const std::string& colour, int seconds) {
        return kt::ffmpeg({"-f",        "lavfi",
                           "-i",        "color=c=" + colour + ":s=320x180:r=30000/1001",
                           "-f",        "lavfi",
                           "-i",        "anullsrc=r=48000:cl=stereo",
                           "-t",        std::to_string(seconds),
                           "-c:v",      "libx264",
                           "-preset",   "ultrafast",
                           "-pix_fmt",  "yuv420p",
                           "-c:a",      "aac",
                           "-shortest", path});
    }
    // Starts the save: the story loads, the import folder is known.
    void knowFolder() { eval(QString("model._offload_path = '%1'; 1").arg(QString::fromStdString(imports.path()))); }
    void confirm(const QString& payload) {
        eval(
            "KavroApp.publish('userStartSaveStoryboard', {}, true);"
            "KavroApp.publish('userSaveEdit', " +
            payload + ", true); 1");
    }
    // The export descriptions the worker was given (the non-empty retained
    // works), as texts.
    std::vector<std::string> works(size_t n, int ms = 10000) {
        std::vector<std::string> out;
        kt::eventually(
            [&] {
                out.clear();
                for (const auto& r : obs->matching(kWork)) {
                    if (!r.payload.empty()) {
                        out.push_back(r.payload.substr(0, r.payload.find('\0')));
                    }
                }
                QCoreApplication::processEvents();
                return out.size() >= n;
            },
            ms);
        return out;
    }
    std::string edits() { return imports.path() + "/edits/"; }

    kt::MosquittoBroker broker;
    std::unique_ptr<bustest::MqttObserver> obs;
    std::unique_ptr<PVMsgBus> bus;
    std::unique_ptr<ServiceProcess> exporter;
    KavroEditQtPlayer* player = nullptr;  // owned by the view
    QtClipnShare* clipnShare = nullptr;   // owned by the view
    kt::TempDir clips;
    kt::TempDir imports;
};

// Before the import folder is known the save is refused (the settings give
// no folder here), and no path is asked for: the story is never written to
// "false/edits/..." under the current folder.
TEST_F(StorySave, RefusedWhileTheImportFolderIsUnknown) {
    pagetest::recordSignals(frame(), {"KavroClipnShare"});
    confirm("{title: 'Trip', custom_export: false}");
    spin(20);
    EXPECT_TRUE(pagetest::firstArguments(frame(), "ExportPathReady").empty());
    EXPECT_NE(eval("JSON.stringify(savedEvents)").indexOf("modelSaveStoryRefused"), -1);
    EXPECT_FALSE(std::filesystem::exists(QDir::currentPath().toStdString() + "/false"));
    console->messages.clear();  // the refusal's log line
}

// A title with "/" and ".." stays a name inside "edits"; an empty one
// saves as "video". The export description holds the player's export size,
// the track's length and the path; "analyticsInfo" groups the moments by
// source with their duration texts.
TEST_F(StorySave, PathStaysInEditsAndTheJobCarriesThePreset) {
    knowFolder();
    pagetest::recordSignals(frame(), {"KavroClipnShare"});
    confirm("{title: '../../../outside/x', custom_export: false}");
    confirm(
        "{title: '', custom_export: true, custom_export_options: {width: 848, height: 480, rate: 1001, "
        "scale: 24000}}");
    const auto paths = pagetest::firstArguments(frame(), "ExportPathReady");
    ASSERT_EQ(paths.size(), 2u) << consoleText();
    EXPECT_EQ(paths[0].toString().toStdString(), edits() + "x.mp4");
    EXPECT_EQ(paths[1].toString().toStdString(), edits() + "video.mp4");
    EXPECT_FALSE(std::filesystem::exists(imports.path() + "/outside"));

    const auto sent = works(2);
    ASSERT_EQ(sent.size(), 2u) << consoleText();
    // The worker's message carries the description as text.
    const std::string preset =
        "(lambda d: [d['export_file_path'], d['export_preset']['width'], d['export_preset']['height'],"
        " d['export_preset']['frame_rate'], d['export_preset']['frame_scale'], d['export_preset']['current_date'],"
        " len(d['playlist']['video_tracks']['0']['entries'])])(json.loads(m['payload']))";
    EXPECT_EQ(pluginhost::PythonJson(sent[0], preset), "[\"" + edits() + "x.mp4\",320,180,1001,30000,true,3]");
    EXPECT_EQ(pluginhost::PythonJson(sent[1], preset), "[\"" + edits() + "video.mp4\",848,480,1001,24000,true,3]");

    const QJsonObject info = json(
                                 "KavroApp.KavroStoryPreviewModel.analyticsInfo({moments: story.moments, media: "
                                 "records, outroId: -1, sessionId: 's', musicTitle: 'Click Track', musicDuration: "
                                 "10.8, mediaType: function (t, s) { return t + '/' + s; }})")
                                 .toObject();
    EXPECT_EQ(info["total_moments"].toString(), "3");
    EXPECT_EQ(info["outro_used"].toString(), "false");
    EXPECT_EQ(info["music_duration"].toString(), "10.8");
    const QJsonArray sources = info["sources"].toArray();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].toObject()["media_id"].toString(), "gA");
    EXPECT_EQ(sources[0].toObject()["moments"].toInt(), 2);
    EXPECT_EQ(sources[0].toObject()["moment_count"].toString(), "2");
    EXPECT_EQ(sources[0].toObject()["duration"].toString(), "2:05");
    EXPECT_EQ(sources[0].toObject()["fps"].toString(), "30.0");
    EXPECT_EQ(sources[1].toObject()["duration"].toString(), "0:09");
    EXPECT_EQ(sources[1].toObject()["index"].toInt(), 1);
    EXPECT_EQ(sources[1].toObject()["type"].toString(), "video/video");
    // The save report went to the analytics object with every moment.
    EXPECT_NE(eval("JSON.stringify(calls)").indexOf("[\"beginSave\",-1]"), -1);
    EXPECT_EQ(eval("String(calls.filter(function (c) { return c[0] === 'saveMomentsState'; }).length)"), "2");
}

// Durations read as whole seconds: rounding comes before the split.
TEST_F(StorySave, DurationTextsRoundBeforeSplitting) {
    const std::vector<std::pair<double, std::string>> cases = {
        {125.4, "2:05"}, {9, "0:09"}, {119.6, "2:00"}, {59.6, "1:00"}, {59.4, "0:59"}, {0, "0:00"}, {600, "10:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(eval(QString("KavroApp.KavroStoryPreviewModel.durationText(%1)").arg(seconds)).toStdString(), text)
            << seconds;
    }
}

// The file the media service reports for the export path completes the
// save and opens the media library's exports view on it; other files and a
// second report change nothing. Closing the finished modal cancels nothing.
TEST_F(StorySave, CompletionOpensTheExportsView) {
    knowFolder();
    confirm("{title: 'Trip', custom_export: false}");
    ASSERT_EQ(works(1).size(), 1u);
    const QString added = QString(
                              "JSON.stringify({media: [{file_path: '%1', guid: 'other'}, {file_path: '%2', "
                              "guid: 'g-new'}]})")
                              .arg(QString::fromStdString(edits() + "other.mp4"))
                              .arg(QString::fromStdString(edits() + "Trip.mp4"));
    eval("model.onStoryMediaAdded(" + added + "); model.onStoryMediaAdded(" + added + "); 1");
    spin(20);
    const QJsonArray events =
        json("savedEvents.filter(function (e) { return e[0] !== 'modelExportProgress'; })").toArray();
    ASSERT_EQ(events.size(), 2) << QJsonDocument(events).toJson().toStdString();
    EXPECT_EQ(events[0].toArray()[0].toString(), "modelCompletedClipSave");
    EXPECT_EQ(events[0].toArray()[1].toObject()["media"].toObject()["guid"].toString(), "g-new");
    const QJsonObject switchApp = events[1].toArray()[1].toObject();
    EXPECT_EQ(switchApp["target"].toString(), "KavroHalvanePlugin");
    EXPECT_EQ(QJsonDocument(switchApp["data"].toObject()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"event":"zevidazarazEditSaved","payload":{"kumi":"g-new"},"view":"montara_exports"})");
    eval("KavroApp.publish('userStopEdit', {}, true); 1");
    EXPECT_EQ(eval("String(calls.filter(function (c) { return c[0] === 'cancelSave'; }).length)"), "0");
    eval("KavroApp.publish('userStopEdit', {cancel: true}, true); 1");
    EXPECT_EQ(eval("String(calls.filter(function (c) { return c[0] === 'cancelSave'; }).length)"), "1");
}

// Numbers following a key in ffmpeg's output ("lavfi.scd.time=3.6036",
// "silence_end: 0.5"), in order.
std::vector<double> valuesAfter(const std::string& text, const std::string& key) {
    std::vector<double> out;
    const std::regex pattern(key + "\\s*([0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        out.push_back(std::stod((*it)[1].str()));
    }
    return out;
}

// The story saved through the exporter stand-in, with a 2 s picture as its
// outro: ffprobe gives the song's length plus the outro, scdet finds the
// cuts at the storyboard's in-times (3.6 and 7.1 s) and the outro's start
// (10.8 s) within one frame, and the sound is the click track: every
// silence ends on a click (each half second).
TEST_F(StorySave, SavedStoryHasTheCutsLengthAndSoundFfmpegMeasures) {
    exporter = std::make_unique<ServiceProcess>(EXPORTER_SERVICE, broker.port());
    ASSERT_TRUE(exporter->started());
    ASSERT_TRUE(workertest::workerPresent(*obs));
    const std::string picture = clips.path() + "/outro.jpg";
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=0x2060c0:s=320x180", "-frames:v", "1", picture}));
    eval(QString("outro = {id: 1, duration: 2, path: '%1'}; 1").arg(QString::fromStdString(picture)));
    knowFolder();
    confirm("{title: 'Trip', custom_export: false}");
    const std::string out = edits() + "Trip.mp4";
    // ffmpeg writes the file's index last: ffprobe reads a length once it
    // is done.
    kt::ProcessResult probe;
    ASSERT_TRUE(kt::eventually(
        [&] {
            QCoreApplication::processEvents();
            probe = kt::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                             "default=noprint_wrappers=1:nokey=1", out});
            return probe.exitCode == 0 && !probe.out.empty();
        },
        60000))
        << consoleText();
    spin(300);
    ASSERT_TRUE(std::filesystem::exists(out)) << consoleText();
    EXPECT_NE(eval("JSON.stringify(savedEvents)").indexOf("modelExportProgress"), -1);

    EXPECT_NEAR(std::stod(probe.out), 10.8 + 2, 1 / 29.97 + 0.03);

    const kt::ProcessResult cuts = kt::run(
        {"ffmpeg", "-hide_banner", "-i", out, "-vf", "scdet=t=10,metadata=print:file=-", "-an", "-f", "null", "-"});
    ASSERT_EQ(cuts.exitCode, 0) << cuts.err;
    const std::vector<double> found = valuesAfter(cuts.out, "lavfi.scd.time=");
    ASSERT_EQ(found.size(), 3u) << cuts.out;
    EXPECT_NEAR(found[0], 3.6, 1 / 29.97);
    EXPECT_NEAR(found[1], 7.1, 1 / 29.97);
    EXPECT_NEAR(found[2], 10.8, 1 / 29.97);

    const kt::ProcessResult sound =
        kt::run({"ffmpeg", "-hide_banner", "-i", out, "-af", "silencedetect=n=-30dB:d=0.2", "-vn", "-f", "null", "-"});
    ASSERT_EQ(sound.exitCode, 0) << sound.err;
    const std::vector<double> onsets = valuesAfter(sound.err, "silence_end:");
    EXPECT_GE(onsets.size(), 19u) << sound.err;
    for (double t : onsets) {
        const double nearest = std::round(t * 2) / 2;
        if (t < 10.7) {
            EXPECT_NEAR(t, nearest, 0.03) << "a silence that ends off the beat";
        }
    }
}

}  // namespace
