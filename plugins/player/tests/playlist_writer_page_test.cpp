// The page-side playlist writer in the real web kit (offscreen), loaded from
// the player's built-in bundle as "qrc-player": the documents it writes go
// to the player facade on the same page, whose frame counts are compared
// with ffprobe's and whose playback properties carry the preset rules;
// export presets are read back with Python's json.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <memory>
#include <string>

#include "FacadeTestSupport.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"

// The player's bundle, linked from a static library.
static void initPlayerUi() {
    Q_INIT_RESOURCE(player_ui);
}

namespace {

using namespace facadetest;

QString Literal(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A numbered run of JPEG stills IMG_0001.JPG.. from ffmpeg, as bursts and
// time lapses are stored. Returns: the first file's path, empty on failure.
std::string MakeStills(const std::string& name, int count) {
    const std::string folder = ClipFolder().file(name);
    if (T::run({"mkdir", "-p", folder}).exitCode != 0)
        return {};
    const bool made = T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v",
                                 std::to_string(count), "-start_number", "1", folder + "/IMG_%04d.JPG"});
    return made ? folder + "/IMG_0001.JPG" : std::string();
}

class WriterPage : public ::testing::Test {
protected:
    void SetUp() override {
        initPlayerUi();
        ASSERT_TRUE(pagetest::writePageFile(pages.path(), "writer.html",
                                            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                            "<script src=\"qrc-desktop:/kavro/js/pvMoleculeFramework.js\"></script>"
                                            "<script src=\"qrc-player:/kavro/js/pvPlayerPlaylist.js\"></script>"
                                            "</head><body></body></html>"));
        view = std::make_unique<pagetest::TestView>(&host, nullptr, QStringLiteral("/writer.html"));
        console = pagetest::recordConsole(view.get());
        view->addPageObject([this](QWebFrame* frame) { return player = new KavroEditQtPlayer(frame); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-test"), QString::fromStdString(pages.path())},
                                            {QStringLiteral("qrc-desktop"), QStringLiteral(HOST_UI_DIR)},
                                            {QStringLiteral("qrc-player"), QStringLiteral("qrc:")}};
        view->loadUi(roots);
        ASSERT_TRUE(pagetest::waitForScript(view->page()->mainFrame(),
                                            "document.readyState === 'complete' && !!window.KavroApp"));
        view->eval("KavroApp.populateNamespace(); 1");
        ASSERT_EQ(view->eval("typeof KavroApp.classes.KavroPlayerPlaylist"), "function")
            << console->messages.join('\n').toStdString();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        EXPECT_TRUE(!console || console->messages.isEmpty()) << console->messages.join('\n').toStdString();
    }

    // Runs a script with a fresh writer `w` in scope; answers its value.
    QString Run(const std::string& body) {
        return view->eval(
            QString::fromStdString("(function () { var w = new KavroApp.KavroPlayerPlaylist(); " + body + " })()"));
    }
    // The writer's document after the script, as parsed JSON.
    QJsonObject Written(const std::string& body) {
        return QJsonDocument::fromJson(Run(body + " return w.json();").toUtf8()).object();
    }
    // The facade's status for the document the script leaves in `w`.
    QString Play(const std::string& body) { return Run(body + " return KavroEditPlayer.SetPlayList(w.json());"); }
    // The entries of a document's video track "0".
    static QJsonArray TrackEntries(const QJsonObject& doc) {
        return doc.value("playlist")
            .toObject()
            .value("video_tracks")
            .toObject()
            .value("0")
            .toObject()
            .value("entries")
            .toArray();
    }
    unsigned Frames() { return view->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toUInt(); }

    bool application = (pagetest::ensureApplication(), true);
    T::TempDir pages;
    pagetest::TestHost host;
    std::unique_ptr<pagetest::TestView> view;
    pagetest::ConsolePage* console = nullptr;
    KavroEditQtPlayer* player = nullptr;  // owned by the view
};

TEST_F(WriterPage, BundleResourceIsTheTreesModule) {
    QFile built(QStringLiteral(":/kavro/js/pvPlayerPlaylist.js"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    EXPECT_EQ(built.readAll().toStdString(), T::readFile(PLAYER_UI_DIR "/kavro/js/pvPlayerPlaylist.js"));
}

// A fresh writer with one track and one entry, and the entry's cursor.
TEST_F(WriterPage, FreshDocumentHasOneTrackOfOneUntypedEntry) {
    const QJsonObject doc = Written("w.addVideoTrack(); w.addVideoTrackEntry();");
    EXPECT_EQ(doc.value("version").toInt(), 1);
    EXPECT_EQ(doc.value("playlist_interpretation_method").toString(), "template_edl_user");
    EXPECT_EQ(doc.value("export_file_path").toString(), "./output.mp4");
    EXPECT_TRUE(doc.value("export_preset").toObject().isEmpty());
    const QJsonObject tracks = doc.value("playlist").toObject().value("video_tracks").toObject();
    ASSERT_EQ(tracks.keys(), QStringList{"0"});
    const QJsonArray entries = tracks.value("0").toObject().value("entries").toArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject().value("type").toString(), "");
    EXPECT_EQ(entries[0].toObject().value("telemetry_entry").toObject().value("enabled").toString(), "false");
    EXPECT_EQ(Run("w.addVideoTrack(); w.addVideoTrackEntry(); w.addVideoTrackEntry(); "
                  "return JSON.stringify(w.currentIndices());"),
              R"({"track":0,"audio":-1,"entry":1,"effect":-1})");
}

// One-entry documents of a clip, a burst and a time lapse: the facade plays
// as many frames as ffprobe counts in the clip and as there are stills.
TEST_F(WriterPage, OneEntryDocumentsPlayEveryFrame) {
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const std::string burst = MakeStills("burst", 10), lapse = MakeStills("lapse", 13);
    ASSERT_FALSE(burst.empty() || lapse.empty());
    const unsigned frames = Probed(HdClip(), "v:0", "nb_frames");
    const struct {
        std::string update;
        unsigned frames;
    } cases[] = {
        {"{path: " + Literal(HdClip()).toStdString() + ", point_in: 0, duration: " + Number(ClipSeconds(HdClip())) +
             "}",
         frames},
        {"{type: 'burst', path: " + Literal(burst).toStdString() +
             ", item_count: 10, frame_rate: 1001, frame_scale: 30000, point_in: 0, duration: " +
             Number(10 * 1001 / 30000.0) + "}",
         10},
        {"{type: 'timelapse', path: " + Literal(lapse).toStdString() +
             ", item_count: 13, frame_rate: 1001, frame_scale: 30000, point_in: 0, duration: " +
             Number(13 * 1001 / 30000.0) + "}",
         13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(Play("w.addVideoTrack(); w.addVideoTrackEntry(); w.updateVideoTrackEntry(" + c.update + ");"), "0");
        EXPECT_EQ(Frames(), c.frames);
    }
    // The video entry names its clip for the gauges too (read back only: the
    // overlay engine is not set up in this program).
    const QJsonObject entry =
        TrackEntries(Written("w.addVideoTrack(); w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " +
                             Literal(HdClip()).toStdString() + ", telemetry_enabled: true});"))[0]
            .toObject();
    EXPECT_EQ(entry.value("type").toString(), "video");
    const QJsonObject telemetry = entry.value("telemetry_entry").toObject();
    EXPECT_EQ(telemetry.value("enabled").toString(), "true");
    EXPECT_EQ(telemetry.value("files").toArray()[0].toObject().value("file_name").toString().toStdString(), HdClip());
}

// The trimmed copy plays from its in point for its duration; the source
// writer keeps its whole clip. A one-frame copy plays one frame.
TEST_F(WriterPage, TrimmedAndOneFrameCopiesOfAClone) {
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto [rate, scale] = ProbedRateAndScale(HdClip());
    const double frame = double(rate) / scale;
    const std::string setup =
        "w.addVideoTrack(); w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " + Literal(HdClip()).toStdString() +
        ", point_in: 0, duration: " + Number(ClipSeconds(HdClip())) + "});";
    EXPECT_EQ(Play(setup + " var copy = w.clone(); copy.updateVideoTrackEntry({point_in: " + Number(10 * frame) +
                   ", duration: " + Number(20 * frame) + "}); w = copy;"),
              "0");
    EXPECT_EQ(Frames(), 20u);
    EXPECT_EQ(Play(setup + " var copy = w.clone(); copy.updateVideoTrackEntry({point_in: " + Number(30 * frame) +
                   ", duration: " + Number(frame) +
                   "}); copy.addFrameExportPreset({width: 1280, height: 720, "
                   "frame_rate: 1001, frame_scale: 30000, point_in_normalized: 0}); w = copy;"),
              "0");
    EXPECT_EQ(Frames(), 1u);
    // The clone's changes leave the source's document and cursor as they were.
    EXPECT_EQ(Run(setup + " var before = w.json(), cursor = JSON.stringify(w.currentIndices());"
                          " var copy = w.clone(); copy.updateVideoTrackEntry({point_in: 1, rotation: 'ninety_degrees',"
                          " vantel: true}); copy.addVideoTrackEntry(); copy.getTelemetryTrackEntry().enabled = 'true';"
                          " copy.addExportPreset({width: 640, height: 480});"
                          " return String(w.json() === before && JSON.stringify(w.currentIndices()) === cursor &&"
                          " copy.json() !== before);"),
              "true");
}

// The trimmed copy's first and last frames are ffmpeg's frames at its in
// and out points.
TEST_F(WriterPage, TrimmedCopyShowsItsInAndOutFrames) {
    const std::string& clip = FourThreeClip();
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto decoded = playerobjecttest::Decoded(clip, 640, 480);
    ASSERT_EQ(decoded.size(), 30u);
    const double frame = 1001 / 30000.0;
    ASSERT_EQ(player->SetResolution(1), 0);
    EXPECT_EQ(Play("w.addVideoTrack(); w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " +
                   Literal(clip).toStdString() + ", point_in: 0, duration: " + Number(30 * frame) +
                   "}); w = w.clone(); w.updateVideoTrackEntry({point_in: " + Number(10 * frame) +
                   ", duration: " + Number(15 * frame) +
                   "}); w.addPlaybackPreset({width: 640, height: 480, frame_rate: 1001, frame_scale: 30000});"),
              "0");
    EXPECT_EQ(Frames(), 15u);
    SXMediaPlayer* engine = player->enginePlayer();
    CapturingOutput output(640, 480);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), 0);
    ASSERT_EQ(player->SetPlaySpeed(0), 0);
    for (const auto& [seek, source] : {std::pair{0u, 10u}, std::pair{14u, 24u}}) {
        SCOPED_TRACE(seek);
        ASSERT_EQ(player->SetFrameIndexPlayheadLocation(seek), 0);
        ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
        const auto& expected = decoded[source];
        EXPECT_TRUE(
            T::eventually([&] { return playerobjecttest::LargestDifference(output.Shown(), expected) == 0; }, 5000));
    }
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), 0);
}

// Playback presets through the facade's frame properties: sizes above 2304
// lines of 4:3 and 16:9 are brought down; short bursts and time lapses play
// at 29.97 frames per second whatever rate they were given.
TEST_F(WriterPage, PlaybackPresetSizesAndRatesReachTheFacade) {
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const struct {
        std::string preset;
        unsigned width, height, rate, scale;
    } cases[] = {
        {"{width: 4000, height: 3000}", 3072, 2304, 1001, 60000},
        {"{width: 5120, height: 2880}", 4096, 2304, 1001, 60000},
        {"{width: 3840, height: 2160}", 3840, 2160, 1001, 60000},
        {"{width: 2704, height: 1520, frame_rate: 1001, frame_scale: 24000}", 2704, 1520, 1001, 24000},
        {"{width: 1280, height: 720, type: 'timelapse', clip_duration: 4, frame_rate: 1, frame_scale: 10}", 1280, 720,
         1001, 30000},
        {"{width: 1280, height: 720, type: 'burst', clip_duration: 4.9, frame_rate: 1, frame_scale: 10}", 1280, 720,
         1001, 30000},
        {"{width: 1280, height: 720, type: 'timelapse', clip_duration: 5, frame_rate: 1001, frame_scale: 24000}", 1280,
         720, 1001, 24000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(Play("w.addVideoTrack(); w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " +
                       Literal(HdClip()).toStdString() + ", duration: " + Number(ClipSeconds(HdClip())) +
                       "}); w.addPlaybackPreset(" + c.preset + ");"),
                  "0");
        EXPECT_EQ(player->FrameExtractionPropertyWidth(), c.width);
        EXPECT_EQ(player->FrameExtractionPropertyHeight(), c.height);
        EXPECT_EQ(player->FrameExtractionPropertyFrameRate(), c.rate);
        EXPECT_EQ(player->FrameExtractionPropertyFrameScale(), c.scale);
        EXPECT_EQ(player->FrameExtractionPropertyAudioSampleRate(), 48000u);
    }
}

// Export presets as Python's json reads the document.
TEST_F(WriterPage, ExportPresetsReadWithPythonsJson) {
    const std::string script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "p = d['export_preset']\n"
        "f = p.get('export_format_properties', {})\n"
        "print(p['width'], p['height'], p['frame_rate'], p['frame_scale'], p['audio_sample_rate'], "
        "p['export_format'], f.get('video_bit_rate'), p['enable_ffmpeg_mp4_file_duration_patch'], "
        "p.get('current_date'), p.get('point_in_normalized'), p.get('point_in_frame_index'), "
        "p.get('source_frame_rate'), p.get('source_frame_scale'), d['export_file_path'])\n";
    const struct {
        std::string preset, read;
    } cases[] = {
        {"w.addExportPreset({})",
         "1280 720 1001 60000 48000 mp4 15000000 true None None None None None ./output.mp4\n"},
        {"w.addExportPreset({width: 4000, height: 3000, video_bit_rate: 0, export_file_path: '/tmp/a b.mp4'})",
         "3072 2304 1001 60000 48000 mp4 15000000 true None None None None None /tmp/a b.mp4\n"},
        {"w.addExportPreset({width: 2704, height: 1520, frame_rate: 1001, frame_scale: 30000, video_bit_rate: "
         "60000000, audio_sample_rate: 44100, current_date: '2026-12-19', type: 'timelapse', clip_duration: 12})",
         "2704 1520 1001 30000 44100 mp4 60000000 true 2026-12-19 None None None None ./output.mp4\n"},
        {"w.addExportPreset({width: 1920, height: 1080, frame_rate: 1, frame_scale: 2, type: 'burst', "
         "clip_duration: 4, video_bit_rate: ''})",
         "1920 1080 1001 30000 48000 mp4 15000000 true None None None None None ./output.mp4\n"},
        {"w.addFrameExportPreset({width: 4000, height: 3000, frame_rate: 1001, frame_scale: 30000, "
         "point_in_normalized: 0.25})",
         "4000 3000 1001 30000 48000 single_jpeg None false None 0.25 None None None ./output.mp4\n"},
        {"w.addFrameExportPreset({width: 4000, height: 3000, frame_rate: 1001, frame_scale: 30000, "
         "point_in_normalized: 0.25, point_in_frame_index: 11, source_frame_rate: 1001, source_frame_scale: 30000})",
         "4000 3000 1001 30000 48000 single_jpeg None false None 0.25 11 1001 30000 ./output.mp4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::string file = pages.file("doc.json");
        ASSERT_TRUE(T::writeFile(file, Run(c.preset + "; return w.json();").toStdString()));
        const auto read = T::run({"python3", "-c", script, file});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, c.read);
    }
}

// The cross-fade ramps against the worked numbers: from gain 1 to 0 at 45
// degrees the fade takes half a second; equal gains take a millisecond.
TEST_F(WriterPage, AudioRampsCrossFadeByTheHalfGain) {
    const auto ramp = [&](const std::string& call) {
        return Run("return JSON.stringify(w.interpolateAudioRamp(" + call +
                   ").map(function (n) { return [n.node_gain_factor, n.node_position_seconds]; }));")
            .toStdString();
    };
    EXPECT_EQ(ramp("[], 1.0004, 2, 0.8, 45"), "[[0.8,1.001],[0.8,3]]");
    EXPECT_EQ(ramp("undefined, 0, 1.0019, 1, 45"), "[[1,0],[1,1.001]]");
    const std::string one =
        "[{node_gain_factor: 1, node_position_seconds: 0, version: 1},"
        " {node_gain_factor: 1, node_position_seconds: 3, version: 1}]";
    EXPECT_EQ(ramp(one + ", 3, 2, 0, 45"), "[[1,0],[1,2.5],[0.5,3],[0.5,3],[0,3.5],[0,5]]");
    EXPECT_EQ(ramp(one + ", 3, 2, 1, 45"), "[[1,0],[1,2.999],[1,3],[1,3],[1,3.001],[1,5]]");
}

// Clips in sequence with their sound mixed over music: the previous entry
// fades out to the half-way gain, the next one in from it, the music under
// both follows its own gains; the facade plays the whole document.
TEST_F(WriterPage, CrossFadedDocumentsPlayWithTheirMusic) {
    if (HdClip().empty() || FourThreeClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    const double first = ClipSeconds(HdClip()), second = ClipSeconds(FourThreeClip());
    const std::string build = "w.addVideoTrack(); w.addAudioTrack(); w.addAudioTrackEntry(" +
                              Literal(HdClip()).toStdString() + ", " + Number(first + second) +
                              ");"
                              " w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " +
                              Literal(HdClip()).toStdString() + ", duration: " + Number(first) +
                              ", audio_mix: {source: 1, music: 0.5}});"
                              " w.addVideoTrackEntry(); w.updateVideoTrackEntry({path: " +
                              Literal(FourThreeClip()).toStdString() + ", duration: " + Number(second) +
                              ", audio_mix: {source: 0, music: 1, volume: 1}});";
    EXPECT_EQ(Play(build), "0");
    EXPECT_EQ(Frames(), Probed(HdClip(), "v:0", "nb_frames") + Probed(FourThreeClip(), "v:0", "nb_frames"));

    const QJsonObject playlist = Written(build).value("playlist").toObject();
    const auto nodes = [](const QJsonObject& entry, const char* channel) {
        std::string text;
        for (const QJsonValue& n : entry.value("channel_mapped_ramped_audio_gain")
                                       .toObject()
                                       .value("channels")
                                       .toObject()
                                       .value(channel)
                                       .toArray())
            text += "(" + QString::number(n.toObject().value("node_gain_factor").toDouble()).toStdString() + "," +
                    QString::number(n.toObject().value("node_position_seconds").toDouble()).toStdString() + ")";
        return text;
    };
    const QJsonArray entries =
        playlist.value("video_tracks").toObject().value("0").toObject().value("entries").toArray();
    // The clips last 1.5015 s and 1.001 s. dp 0.5 s: out of the first entry
    // over its last half second, into the second reaching 0 half a second
    // after its (zero) in point.
    ASSERT_DOUBLE_EQ(first, 1.5015);
    ASSERT_DOUBLE_EQ(second, 1.001);
    EXPECT_EQ(nodes(entries[0].toObject(), "0"), "(1,0)(1,1.001)(0.5,1.501)");
    EXPECT_EQ(nodes(entries[0].toObject(), "1"), nodes(entries[0].toObject(), "0"));
    EXPECT_EQ(nodes(entries[1].toObject(), "0"), "(0.5,0)(0,0.5)(0,1.001)");
    // The music from 0.5 to 1 over the cut (dp 0.25 s), then to the end.
    const QJsonObject music =
        playlist.value("audio_tracks").toObject().value("0").toObject().value("entries").toArray()[0].toObject();
    EXPECT_EQ(nodes(music, "0"), "(0.5,0)(0.5,1.251)(0.75,1.501)(0.75,1.502)(1,1.752)(1,2.502)");
    EXPECT_EQ(nodes(music, "1"), nodes(music, "0"));
}

// Photos with pan and zoom, in order; the facade plays each for its time.
TEST_F(WriterPage, PhotosWithPanAndZoomPlayForTheirDurations) {
    const std::string still = MakeStills("photos", 1);
    ASSERT_FALSE(still.empty());
    const std::string build =
        "w.addVideoTrack(); [0, 1, 2, 3, -1].forEach(function (seed) {"
        " w.addPhotoTrackEntry(" +
        Literal(still).toStdString() + ", 15 * 1001 / 30000); w.addPandriftEffectToTrackEntry(seed); });";
    EXPECT_EQ(Play(build + " w.addPlaybackPreset({width: 320, height: 240, frame_rate: 1001, frame_scale: 30000});"),
              "0");
    EXPECT_EQ(Frames(), 5 * 15u);
    const QJsonArray entries = TrackEntries(Written(build));
    // [vertical, horizontal] value pairs per seed.
    const char* drift[] = {"[0,0.09][0,0.09]", "[0,-0.09][0.09,0]", "[-0.09,0][-0.09,0]", "[-0.09,0][0,-0.09]",
                           "[0.09,0][0.09,0]"};
    ASSERT_EQ(entries.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject record = entries[i].toObject().value("effects").toArray()[0].toObject();
        EXPECT_EQ(record.value("fxorder").toArray(), (QJsonArray{"geometry", "color_lut", "pandrift"}));
        const QJsonObject pan = record.value("pandrift").toObject();
        const auto values = [&](const char* key) {
            const QJsonObject dim = pan.value(key).toObject();
            EXPECT_EQ(dim.value("keys").toArray(), (QJsonArray{0, 15 * 1001 / 30000.0}));
            return QJsonDocument(dim.value("values").toArray()).toJson(QJsonDocument::Compact).toStdString();
        };
        EXPECT_EQ(values("zoom"), "[1.2,1.2]");
        EXPECT_EQ(values("vertical") + values("horizontal"), drift[i]);
    }
}

// The members of an update, in their order, on the current entry.
TEST_F(WriterPage, UpdatesWriteTheEngineTurnAndEffects) {
    EXPECT_EQ(Run("var data = {path: '/a.mp4'}; w.addVideoTrack(); w.addVideoTrackEntry();"
                  " w.updateVideoTrackEntry(data); return data.type;"),
              "video");
    EXPECT_EQ(
        Run("w.addVideoTrack(); w.addVideoTrackEntry(); var e = w.data().playlist.video_tracks['0'].entries[0];"
            " w.updateVideoTrackEntry({rotation: 'ninety_degrees'}); var a = e.cardinal_rotation + ',' + e.auto_fit;"
            " w.updateVideoTrackEntry({rotation: 'one_hundred_eighty_degrees'});"
            " a += ';' + e.cardinal_rotation + ',' + e.auto_fit;"
            " w.updateVideoTrackEntry({rotation: 'two_hundred_seventy_degrees'}); a += ';' + e.cardinal_rotation;"
            " w.updateVideoTrackEntry({rotation: ''}); return a + ';' + e.cardinal_rotation;"),
        "two_hundred_seventy_degrees,letter_or_pillar_box;one_hundred_eighty_degrees,letter_or_pillar_box;"
        "ninety_degrees;none");
    EXPECT_EQ(Run("w.addVideoTrack(); w.addVideoTrackEntry(); var fresh = w.effects(); fresh.camera.spherical = 1;"
                  " var none = w.data().playlist.video_tracks['0'].entries[0].effects.length;"
                  " w.updateVideoTrackEntry({spherical: true, vantel: true, vertical_geometry: 0.2, mute_audio: true,"
                  " effects: {camera: {spherical: 0}, manual_edit_effect: {a: 1}, geometry: {fx: 'geometry'}}});"
                  " var r = w.effects(), e = w.data().playlist.video_tracks['0'].entries[0];"
                  " return [none, e.effects.length, r.fxorder.join('/'), r.camera.spherical, r.color_lut.enable,"
                  " w.currentIndices().effect, e.mute_audio].join(',');"),
              "0,1,color_lut/manual_edit_effect/geometry,0,1,0,true");
    // The telemetry entry is the document's own; a missing one changes nothing.
    EXPECT_EQ(Run("w.addVideoTrack(); w.addVideoTrackEntry(); w.getTelemetryTrackEntry().language = 'fr';"
                  " w.updateTelemetryTrackEntry(); var a = w.data().playlist.video_tracks['0'].entries[0]"
                  ".telemetry_entry.language; w.updateTelemetryTrackEntry({version: 1, enabled: 'true'});"
                  " return a + ',' + w.getTelemetryTrackEntry().enabled;"),
              "fr,true");
    // Durations: the entries of track 0 before the last, and the current one.
    EXPECT_EQ(Run("w.addVideoTrack(); [1.5, 2.25, 4].forEach(function (d, i) { w.addVideoTrackEntry();"
                  " w.updateVideoTrackEntry({point_in: i, duration: d}); });"
                  " return [w.getTotalVideoDuration(), w.getCurrentVideoTrackOffset(),"
                  " w.getCurrentVideoTrackDuration()].join(',');"),
              "3.75,2,4");
}

}  // namespace
