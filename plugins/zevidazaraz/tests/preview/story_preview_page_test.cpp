// The story page's preview, outro and moment-editor models in the real web
// kit (offscreen), read from the source tree, over the real player facade:
// the story's frames at its cuts are compared with ffmpeg's frames of the
// right sources, every document handed to the player is read by Python's
// json and by the engine's document reader, and the moment editor's
// records and samples are checked against hand-computed values.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <cmath>
#include <memory>
#include <string>

#include "FacadeTestSupport.h"
#include "StoryPreviewPage.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
// Last: Xlib's macros clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

using namespace facadetest;
using playertest::Psnr;

constexpr double kFrame = 1001 / 30000.0;

using storypreview::Literal;

// Two 16:9 clips of 90 frames that differ in brightness, a 4:3 photo, a
// song and a JPEG outro, made by ffmpeg once.
struct Media {
    std::string bright, dark, photo, music, outro;
    bool ok() const { return !bright.empty() && !dark.empty() && !photo.empty() && !music.empty() && !outro.empty(); }
};
const Media& Fixtures() {
    static const Media media = [] {
        Media m;
        m.bright = MakeClip("bright.mp4", "640x360", "30000/1001", 90);
        m.dark = MakeClip("dark.mp4", "640x360", "30000/1001", 90, true, {"-vf", "lutyuv=y=val/3"});
        const std::string photo = ClipFolder().file("photo.JPG");
        if (T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", photo}))
            m.photo = photo;
        const std::string outro = ClipFolder().file("outro.JPEG");
        if (T::ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=640x360", "-frames:v", "1", outro}))
            m.outro = outro;
        const std::string music = ClipFolder().file("music.m4a");
        if (T::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=10", "-c:a", "aac", music}))
            m.music = music;
        return m;
    }();
    return media;
}

class StoryPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.load()) << (page.console ? Console() : std::string());
        view = page.view.get();
        console = page.console;
        player = page.player;
    }
    // Every console message is one the test expects.
    void TearDown() override {
        for (const QString& m : console->messages) {
            bool expected = false;
            for (const QString& e : expectedLogs)
                expected = expected || m.contains(e);
            EXPECT_TRUE(expected) << m.toStdString();
        }
    }

    QWebFrame* frame() { return view->page()->mainFrame(); }
    std::string Console() { return console->messages.join('\n').toStdString(); }
    QString Eval(const std::string& script) { return view->eval(QString::fromStdString(script)); }
    // Publishes a topic synchronously, then lets the topics its
    // subscribers published in turn arrive.
    void Publish(const std::string& topic, const std::string& data = "{}") {
        Eval("KavroApp.publish('" + topic + "', " + data + ", true); 1");
        pagetest::waitFor([] { return false; }, 30);
    }
    QString Loaded() { return player->getPlayListSrc(); }
    QJsonObject LoadedDocument() { return QJsonDocument::fromJson(Loaded().toUtf8()).object(); }
    static QJsonArray Entries(const QJsonObject& doc) {
        return doc["playlist"].toObject()["video_tracks"].toObject()["0"].toObject()["entries"].toArray();
    }
    // Whether Python's json reads the text.
    bool PythonReads(const QString& text) {
        const std::string file = page.pages.file("doc.json");
        if (!pagetest::writePageFile(page.pages.path(), "doc.json", text.toStdString()))
            return false;
        return T::run({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", file}).exitCode == 0;
    }

    // A media record of a clip or photo as the media model gives it.
    void AddSource(const std::string& id, const std::string& path, const std::string& type, int width, int height,
                   double duration, const std::string& extra = "") {
        Eval("fixture.media['" + id + "'] = {guid: '" + id + "', file_path: " + Literal(path) + ", type: '" + type +
             "', subtype: '" + (type == "photo" ? "still" : "video") + "', width: " + std::to_string(width) +
             ", height: " + std::to_string(height) + ", duration: " + Number(duration) +
             ", frame_rate: 1001, frame_scale: 30000, item_count: 1, " + "file_size: 1234, rotation: 'none'" + extra +
             "}; 1");
    }
    // A timed storyboard moment, appended to the storyboard order.
    void AddMoment(int id, const std::string& kumi, double inTime, double duration, double pointIn,
                   const std::string& extra = "") {
        Eval("fixture.moments[" + std::to_string(id) + "] = {id: " + std::to_string(id) + ", kumi: '" + kumi +
             "', frame: 0, total_frames: 90, position: 0.5, duration: 3, timing: {in_time: " + Number(inTime) +
             ", mark_time: " + Number(inTime) + ", clip_duration: " + Number(duration) + ", clip_in_time: " +
             Number(pointIn) + "}" + extra + "}; fixture.order.push(" + std::to_string(id) + "); 1");
    }
    void SetMusic() {
        const std::string& music = Fixtures().music;
        const std::string folder = music.substr(0, music.rfind('/'));
        Eval("fixture.track = {file_path: " + Literal(folder) +
             ", music_source_file_short_name: 'music.m4a', duration_seconds: 10}; 1");
    }
    void SetOutro(int id, const std::string& path, double duration) {
        Eval("KavroApp.KavroStoryState.setSelectedOutroId(" + std::to_string(id) +
             "); KavroApp.KavroStoryState.setSelectedOutroFilepath(" +
             (path.empty() ? std::string("null") : Literal(path)) +
             "); KavroApp.KavroStoryState.setSelectedOutroDuration(" + Number(duration) + "); 1");
    }

    storypreview::StoryPreviewPage page;
    pagetest::TestView* view = nullptr;
    pagetest::ConsolePage* console = nullptr;
    KavroEditQtPlayer* player = nullptr;
    QStringList expectedLogs;
};

// The story plays its moments as cuts: at each cut the engine shows
// ffmpeg's frame of the right source at the moment's in point. The music
// runs underneath, every entry carries its sound ramp, the JPEG outro
// follows as a photo, and the document reads in Python's json.
TEST_F(StoryPage, StoryShowsTheRightSourceFramesAtItsCuts) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    const auto bright = playerobjecttest::Decoded(m.bright, 640, 360);
    const auto dark = playerobjecttest::Decoded(m.dark, 640, 360);
    ASSERT_EQ(bright.size(), 90u);
    ASSERT_EQ(dark.size(), 90u);
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddSource("b", m.dark, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 15 * kFrame);
    AddMoment(2, "b", 30 * kFrame, 30 * kFrame, 40 * kFrame);
    SetMusic();
    SetOutro(3, m.outro, 1.0);

    Publish("userPreviewStoryboard");
    Publish("userPauseStoryboard");
    const QJsonObject doc = LoadedDocument();
    ASSERT_TRUE(PythonReads(Loaded()));
    // The engine took it: the cuts and the outro's second.
    EXPECT_GE(player->GetTotalNumberOfPlayablePlayListFrames(), 60 + 29);
    const QJsonObject music = doc["playlist"].toObject()["audio_tracks"].toObject()["0"].toObject();
    ASSERT_EQ(music["entries"].toArray().size(), 1);
    EXPECT_EQ(music["entries"].toArray()[0].toObject()["file_path"].toString().toStdString(), m.music);
    EXPECT_FALSE(music["entries"].toArray()[0].toObject()["channel_mapped_ramped_audio_gain"].isUndefined());
    const QJsonArray entries = Entries(doc);
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].toObject()["type"].toString(), "video");
        EXPECT_EQ(entries[i].toObject()["terminal_point_edge_behavior"].toString(), "clamp_relative");
        EXPECT_FALSE(entries[i].toObject()["channel_mapped_ramped_audio_gain"].isUndefined());
    }
    EXPECT_EQ(entries[2].toObject()["type"].toString(), "still_image_set");
    EXPECT_EQ(entries[2].toObject()["file_path_sequence_explicit"].toArray()[0].toString().toStdString(), m.outro);
    EXPECT_EQ(Eval("preview._shape.width + 'x' + preview._shape.height"), "16x9");

    SXMediaPlayer* engine = player->enginePlayer();
    CapturingOutput output(640, 360);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), 0);
    const struct {
        unsigned storyFrame;
        const std::vector<uint8_t>& expected;
        const std::vector<uint8_t>& wrong;
    } cuts[] = {
        {0, bright[15], dark[40]}, {29, bright[44], dark[69]}, {30, dark[40], bright[45]}, {59, dark[69], bright[74]}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.storyFrame);
        ASSERT_EQ(player->SetFrameIndexPlayheadLocation(cut.storyFrame), 0);
        ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
        EXPECT_TRUE(T::eventually([&] { return Psnr(output.Shown(), cut.expected) >= 30; }, 5000))
            << Psnr(output.Shown(), cut.expected);
        EXPECT_LT(Psnr(output.Shown(), cut.wrong), 30);
    }
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), 0);
}

// The playback shape is the most common source aspect (the first on a
// tie); the outro is a photo entry for a JPEG in any case, a video entry
// otherwise, and missing with outro id -1 or no file.
TEST_F(StoryPage, ShapeByMajorityAndOutroByExtension) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddSource("b", m.dark, "video", 640, 360, 90 * kFrame);
    AddSource("p", m.photo, "photo", 640, 480, 0);
    const struct {
        std::string entries, shape;
    } shapes[] = {{"['a', 'b', 'p']", "16x9"}, {"['a', 'p']", "16x9"}, {"['p', 'a']", "4x3"}, {"[]", "4x3"}};
    for (const auto& c : shapes) {
        SCOPED_TRACE(c.entries);
        const QString json = Eval("var w = preview.createVideoPlaylist({entries: " + c.entries +
                                  ".map(function (k, i) { return {id: i, kumi: k, duration: 1, point_in: 0, position: "
                                  "0.5}; }), addEffects: true, addOutro: false}); w.json()");
        EXPECT_TRUE(PythonReads(json));
        EXPECT_EQ(Eval("preview._shape.width + 'x' + preview._shape.height").toStdString(), c.shape);
    }
    // The photo moves its own way (pan and zoom), and the engine reads the
    // document with a photo and two cuts.
    const QJsonArray mixed =
        Entries(QJsonDocument::fromJson(Eval("w = preview.createVideoPlaylist({entries: "
                                             "[{kumi: 'a', duration: 1, point_in: 0}, {kumi: 'p', "
                                             "duration: 1, point_in: 0, position: 0.5}], addEffects: "
                                             "true, addOutro: false}); w.json()")
                                            .toUtf8())
                    .object());
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_TRUE(mixed[1].toObject()["effects"].toArray()[0].toObject()["fxorder"].toArray().contains("pandrift"));
    EXPECT_EQ(Eval("KavroEditPlayer.SetPlayList(w.json(), false, 16, 9)"), "0");

    const std::string mp4Outro = m.bright;
    const struct {
        int id;
        std::string path, type;
    } outros[] = {{3, m.outro, "still_image_set"},
                  {4, ClipFolder().file("upper.jpg"), "still_image_set"},
                  {5, mp4Outro, "video"},
                  {-1, m.outro, ""},
                  {6, "", ""}};
    for (const auto& c : outros) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.id));
        SetOutro(c.id, c.path, 1.0);
        const QJsonArray e = Entries(QJsonDocument::fromJson(Eval("preview.createVideoPlaylist({entries: [{kumi: 'a', "
                                                                  "duration: 1, point_in: 0}], addOutro: true}).json()")
                                                                 .toUtf8())
                                         .object());
        ASSERT_EQ(e.size(), c.type.empty() ? 1 : 2);
        if (!c.type.empty()) {
            EXPECT_EQ(e[1].toObject()["type"].toString().toStdString(), c.type);
        }
    }
}

// Scrubbing the same source twice loads its playlist once; the storyboard
// scrub is silent and loads only when its document differs.
TEST_F(StoryPage, ScrubbingLoadsOnlyWhatChanged) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 15 * kFrame);
    Publish("userSetPlayhead", "{kumi: 'a', position: 0.25}");
    const QJsonArray scrubbed = Entries(LoadedDocument());
    ASSERT_EQ(scrubbed.size(), 1);
    EXPECT_DOUBLE_EQ(scrubbed[0].toObject()["playback_duration_seconds"].toDouble(), 90 * kFrame);
    EXPECT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), 90);
    EXPECT_EQ(player->GetPlaySpeed(), 0);
    // Something else loaded behind the model's back stays: the same source
    // is not loaded again, another one is.
    const QString other = QString::fromStdString(Document({VideoEntry(m.dark, 10 * kFrame)}));
    ASSERT_EQ(player->SetPlayList(other), 0);
    Publish("userSetPlayhead", "{kumi: 'a', position: 0.5}");
    EXPECT_EQ(Loaded(), other);
    EXPECT_EQ(Eval("preview.getters().getSourceBinPlaylist('a') !== null"), "true");

    Publish("userScrubStoryboard", "{position: 0.5}");
    const QString story = Loaded();
    EXPECT_EQ(Entries(LoadedDocument()).size(), 1);
    EXPECT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), 30);
    EXPECT_TRUE(PythonReads(story));
    // The next scrub finds its document loaded; the source scrub then loads
    // its own again.
    Publish("userScrubStoryboard", "{position: 0.1}");
    EXPECT_EQ(Loaded(), story);
    Publish("userSetPlayhead", "{kumi: 'a', position: 0.5}");
    EXPECT_EQ(Entries(LoadedDocument())[0].toObject()["playback_duration_seconds"].toDouble(), 90 * kFrame);
    // A loaded text that does not parse is logged and counts as another
    // document: the storyboard's is loaded.
    expectedLogs << "loaded playlist does not parse";
    ASSERT_NE(player->SetPlayList(QStringLiteral("{\"playlist\": [")), 0);
    Publish("userScrubStoryboard", "{position: 0.5}");
    EXPECT_EQ(Loaded(), story);
}

// Stops reported by the engine: after a song audition only the audition
// ends; a report that does not parse is logged and ends the story preview
// as any other stop.
TEST_F(StoryPage, EngineStopsEndAuditionsAndPreviews) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 0);
    SetMusic();
    Publish("userChangeTrack", "{is_active: true, add_to_video: false, song_id: 3}");
    EXPECT_EQ(player->GetPlaySpeed(), 1);
    Eval("preview.onPlaybackStopped('{\"event\": \"end\"}'); 1");
    EXPECT_TRUE(
        pagetest::waitFor([&] { return pagetest::topicData(frame(), "modelMusicPreviewStopped").size() == 1; }));
    EXPECT_TRUE(pagetest::topicData(frame(), "modelPauseStoryboard").empty());

    expectedLogs << "stop report does not parse";
    Publish("userChangeTrack", "{is_active: false}");
    Publish("userPreviewStoryboard");
    Eval("preview.onPlaybackStopped('{event'); 1");
    EXPECT_TRUE(pagetest::waitFor([&] { return pagetest::topicData(frame(), "modelPauseStoryboard").size() == 1; }));
}

// Gauges of a source with GPS telemetry: its stored gauges over the page's
// list; the story's entry then carries them in an enabled telemetry entry.
// Without telemetry every gauge is hidden and the entry stays off.
TEST_F(StoryPage, TelemetryGaugesOfTheStoryEntries) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("gps", m.bright, "video", 640, 360, 90 * kFrame,
              ", latMin: '47.5', telemetry_metadata: JSON.stringify([{gauge_name: 'Kavro Logo', visible: true}])");
    AddSource("plain", m.dark, "video", 640, 360, 90 * kFrame,
              ", latMin: '0', telemetry_metadata: JSON.stringify([{gauge_name: 'Kavro Logo', visible: true}])");
    ASSERT_TRUE(pagetest::waitForScript(frame(), "preview.isInitialized()"));
    EXPECT_EQ(Eval("[preview.hasTelemetry('gps'), preview.hasTelemetry('plain')].join()"), "true,false");
    const QJsonArray gps = QJsonDocument::fromJson(Eval("JSON.stringify(preview.getGauges('gps'))").toUtf8()).array();
    ASSERT_GT(gps.size(), 1);
    EXPECT_EQ(gps[0].toObject()["visible"].toBool(), true);
    EXPECT_EQ(gps[1].toObject()["visible"].toBool(), false);
    EXPECT_EQ(Eval("preview.getGauges('plain').some(function (g) { return g.visible; })"), "false");
    AddMoment(1, "gps", 0, 30 * kFrame, 0);
    AddMoment(2, "plain", 30 * kFrame, 30 * kFrame, 0);
    Eval("preview.playStory(true); 1");
    const QJsonArray entries = Entries(LoadedDocument());
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject on = entries[0].toObject()["telemetry_entry"].toObject();
    EXPECT_EQ(on["enabled"].toString(), "true");
    EXPECT_EQ(on["template_name"].toString(), "Zeph5_Template_Imperial");
    EXPECT_FALSE(on["language"].toString().isEmpty());
    EXPECT_EQ(on["gauges"].toArray()[0].toObject()["gauge_name"].toString(), "Kavro Logo");
    EXPECT_EQ(entries[1].toObject()["telemetry_entry"].toObject()["enabled"].toString(), "false");
    // Read back only: the overlay engine is not set up in this program.
    EXPECT_TRUE(PythonReads(Loaded()));
}

// Frame steps from the menu stay inside the story: forward at the last
// frame stays there, back at frame 0 stays at 0.
TEST_F(StoryPage, FrameStepsStopAtTheEnds) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 0);
    SetOutro(-1, "", 0);
    Eval("preview.playStory(true); 1");
    ASSERT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), 30);
    SXMediaPlayer* engine = player->enginePlayer();
    const auto seek = [&](unsigned frame) {
        EXPECT_EQ(player->SetFrameIndexPlayheadLocation(frame), 0);
        EXPECT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
    };
    const auto click = [&](const char* item) {
        Eval(std::string("KavroApp.clickMenu('") + item + "', false); 1");
        EXPECT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
        return player->GetFrameIndexPlayheadLocation();
    };
    seek(28);
    EXPECT_EQ(click("FORWARD"), 29u);
    EXPECT_EQ(click("FORWARD"), 29u);
    seek(1);
    EXPECT_EQ(click("BACKWARD"), 0u);
    EXPECT_EQ(click("BACKWARD"), 0u);
    // In the moment editor the steps go to the slip board instead.
    Publish("userOpenMoment", "{moment: 1}");
    Eval("KavroApp.clickMenu('FORWARD', false); 1");
    EXPECT_TRUE(
        pagetest::waitFor([&] { return pagetest::topicData(frame(), "userManualMomentFrameForward").size() == 1; }));
}

// Effects on the loaded playlist: a key set again moves to the end of the
// order, the camera record is stored without entering it. A loaded text
// that does not parse is logged and the change skipped.
TEST_F(StoryPage, EffectsGoOntoTheLoadedEntry) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 0,
              ", effects: {enhance_brightness: {fx: 'brightness', enable: 1, amount: 1.2}, "
              "framing: {fx: 'geometry', enable: 1, zoom: 1}}");
    Eval("preview.playStory(true); 1");
    const QJsonObject loaded = Entries(LoadedDocument())[0].toObject()["effects"].toArray()[0].toObject();
    ASSERT_EQ(loaded["fxorder"].toArray(), (QJsonArray{"geometry", "color_lut", "enhance_brightness", "framing"}));
    Publish("userUpdateVideoEffects",
            "{effects: {enhance_brightness: {fx: 'brightness', enable: 1, amount: 1.5}, camera: {spherical: 1}}}");
    ASSERT_TRUE(pagetest::waitFor([&] { return !player->getMetaData().isEmpty(); }));
    const QJsonObject fx = QJsonDocument::fromJson(player->getMetaData().toUtf8()).object()["effects"].toObject();
    EXPECT_EQ(fx["fxorder"].toArray(), (QJsonArray{"geometry", "color_lut", "framing", "enhance_brightness"}));
    EXPECT_EQ(fx["camera"].toObject()["spherical"].toInt(), 1);
    EXPECT_DOUBLE_EQ(fx["enhance_brightness"].toObject()["amount"].toDouble(), 1.5);
    EXPECT_EQ(fx["framing"].toObject()["zoom"].toInt(), 1);

    // A loaded text that does not parse.
    expectedLogs << "loaded playlist does not parse";
    const QString before = player->getMetaData();
    player->SetPlayList(QStringLiteral("{\"playlist\": ["));
    Publish("userUpdateVideoEffects", "{effects: {enhance_contrast: {amount: 2}}}");
    pagetest::waitFor([] { return false; }, 100);
    EXPECT_EQ(player->getMetaData(), before);
    EXPECT_TRUE(QString::fromStdString(Console()).contains("loaded playlist does not parse")) << Console();
}

// The moment editor's records: colour defaults of 1, framing with the
// fisheye kept, the volume mix, and apply merging the copy back.
TEST_F(StoryPage, MomentEditorRecordsAndApply) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 4, 2, 1, ", effects: {keep: {fx: 'x'}}");
    Publish("userOpenMoment", "{moment: 1}");
    ASSERT_EQ(pagetest::topicData(frame(), "manualEditModelReady").size(), 1u);
    Publish("userChangeMomentImageSettings", "{brightness: 1.5}");
    Publish("userChangeMomentFraming", "{removeFisheye: false}");
    const QJsonObject fx = QJsonDocument::fromJson(Eval("JSON.stringify(manual._moment.effects)").toUtf8()).object();
    EXPECT_DOUBLE_EQ(fx["enhance_brightness"].toObject()["amount"].toDouble(), 1.5);
    for (const char* key : {"enhance_contrast", "enhance_vibrance", "enhance_shadows"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(fx[key].toObject()["amount"].toDouble(), 1.0);
        EXPECT_EQ(fx[key].toObject()["enable"].toInt(), 1);
    }
    const QJsonObject warmth = fx["enhance_warmth"].toObject();
    EXPECT_EQ(warmth["fx"].toString(), "cdl");
    EXPECT_EQ(warmth["rgain"].toDouble() + warmth["ggain"].toDouble() + warmth["bgain"].toDouble(), 3.0);
    EXPECT_EQ(fx["camera"].toObject(), (QJsonObject{{"spherical", 0}, {"lensKavro", "zeph4"}, {"srcLens", "zeph4"}}));
    EXPECT_EQ(fx["framing"].toObject()["zoom"].toDouble(), 1.0);
    EXPECT_EQ(fx["keep"].toObject()["fx"].toString(), "x");
    // Each change was announced with all the copy's effects.
    const auto announced = pagetest::topicData(frame(), "userUpdateVideoEffects");
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_TRUE(announced[1].toObject()["effects"].toObject().contains("enhance_brightness"));

    // Nothing reached the storyboard before apply; apply merges in depth.
    EXPECT_EQ(Eval("fixture.moments[1].effects.enhance_brightness === undefined"), "true");
    Publish("userChangeMomentAudioMix", "{source: 0.5, music: 0.25, volume: 1}");
    Eval("manual._moment.timing.clip_in_time = 1.5; 1");
    Publish("userApplyMomentChanges");
    ASSERT_EQ(Eval("fixture.updated.length"), "1");
    const QJsonObject merged = QJsonDocument::fromJson(Eval("JSON.stringify(fixture.updated[0])").toUtf8()).object();
    EXPECT_EQ(merged["timing"].toObject()["clip_in_time"].toDouble(), 1.5);
    EXPECT_EQ(merged["timing"].toObject()["clip_duration"].toDouble(), 2.0);
    EXPECT_EQ(merged["audio_mix"].toObject()["music"].toDouble(), 0.25);
    EXPECT_EQ(merged["effects"].toObject()["keep"].toObject()["fx"].toString(), "x");
    EXPECT_EQ(merged["effects"].toObject()["camera"].toObject()["spherical"].toInt(), 0);
}

// Waveform samples under a moment of 2 s at 4 s over 600 samples for 60 s
// are samples 40 to 59, stretched to the count asked; a waveform with
// offset 0 is not kept. Frames of a time: a source without a frame rate
// gives frame 0.
TEST_F(StoryPage, MomentEditorSamplesAndFrames) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 4, 2, 1);
    Publish("userOpenMoment", "{moment: 1}");
    EXPECT_EQ(Eval("manual.getWaveformSamples(20).length"), "0");
    Publish("modelUpdateWaveform",
            "{num_samples: 600, duration_secs: 60, offset_duration: 0, waveform_data: {waveform: {values: [1]}}}");
    EXPECT_EQ(Eval("manual.getWaveformSamples(20).length"), "0");
    Publish("modelUpdateWaveform",
            "{num_samples: 600, duration_secs: 60, offset_duration: 60, waveform_data: "
            "{waveform: {values: Array.apply(null, Array(600)).map(function (_, i) { return i; "
            "})}}}");
    EXPECT_EQ(Eval("JSON.stringify(manual.getWaveformSamples(20))"),
              "[40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59]");
    EXPECT_EQ(Eval("JSON.stringify(manual.getWaveformSamples(40).slice(0, 6))"), "[40,40,41,41,42,42]");
    EXPECT_EQ(Eval("manual.getWaveformSamples(40).length"), "40");

    const struct {
        std::string rate;
        double seconds;
        std::string frame;
    } frames[] = {{"frame_rate: 1001, frame_scale: 30000", 1.0, "29"},
                  {"frame_rate: 1001, frame_scale: 30000", 0.5, "14"},
                  {"frame_rate: 0, frame_scale: 0", 1.0, "0"},
                  {"frame_rate: undefined, frame_scale: undefined", 1.0, "0"},
                  {"frame_rate: 1001, frame_scale: 0", 1.0, "0"}};
    for (const auto& c : frames) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Eval("var r = fixture.media.a; var s = {" + c.rate +
                       "}; r.frame_rate = s.frame_rate; r.frame_scale = s.frame_scale; "
                       "manual.getters().getTimeToFrame(" +
                       Number(c.seconds) + ")")
                      .toStdString(),
                  c.frame);
    }
}

// Previewing the moment under edit plays the copy alone, with the music
// from the moment's own place in the song for its length; the second
// request stops it.
TEST_F(StoryPage, MomentPreviewPlaysTheCopyWithItsMusic) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddSource("b", m.dark, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 0);
    AddMoment(2, "b", 30 * kFrame, 45 * kFrame, 10 * kFrame);
    SetMusic();
    Publish("userOpenMoment", "{moment: 2}");
    Publish("userChangeMomentAudioMix", "{source: 1, music: 0.5, volume: 1}");
    Publish("userPreviewManualMoment");
    EXPECT_EQ(player->GetPlaySpeed(), 1);
    const QJsonObject doc = LoadedDocument();
    ASSERT_TRUE(PythonReads(Loaded()));
    const QJsonArray entries = Entries(doc);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject()["file_path"].toString().toStdString(), m.dark);
    EXPECT_DOUBLE_EQ(entries[0].toObject()["point_in_seconds"].toDouble(), 10 * kFrame);
    const QJsonObject music =
        doc["playlist"].toObject()["audio_tracks"].toObject()["0"].toObject()["entries"].toArray()[0].toObject();
    EXPECT_DOUBLE_EQ(music["point_in_seconds"].toDouble(), 30 * kFrame);
    EXPECT_DOUBLE_EQ(music["playback_duration_seconds"].toDouble(), 45 * kFrame);
    // The volume panel's mix: the clip's sound at 1, the music at 0.5.
    const QJsonArray clipRamp =
        entries[0].toObject()["channel_mapped_ramped_audio_gain"].toObject()["channels"].toObject()["0"].toArray();
    ASSERT_FALSE(clipRamp.isEmpty());
    EXPECT_EQ(clipRamp.last().toObject()["node_gain_factor"].toDouble(), 1.0);
    const QJsonArray musicRamp =
        music["channel_mapped_ramped_audio_gain"].toObject()["channels"].toObject()["0"].toArray();
    ASSERT_FALSE(musicRamp.isEmpty());
    EXPECT_EQ(musicRamp.last().toObject()["node_gain_factor"].toDouble(), 0.5);
    EXPECT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), 45);
    Publish("userPreviewManualMoment");
    EXPECT_EQ(player->GetPlaySpeed(), 0);
}

// Choosing gauges merges them over the copy's and redraws its first frame.
TEST_F(StoryPage, GaugeChoiceRedrawsTheMoment) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    AddSource("a", m.bright, "video", 640, 360, 90 * kFrame);
    AddMoment(1, "a", 0, 30 * kFrame, 0, ", gauges: [{gauge_name: 'Kavro Map', visible: false, x: 3}]");
    Publish("userOpenMoment", "{moment: 1}");
    Publish("userSelectGauge", "{gauges: [{visible: true}]}");
    EXPECT_EQ(Eval("JSON.stringify(manual._moment.gauges)"), R"([{"gauge_name":"Kavro Map","visible":true,"x":3}])");
    const auto scrubs = pagetest::topicData(frame(), "scrubManualMoment");
    ASSERT_EQ(scrubs.size(), 1u);
    EXPECT_EQ(scrubs[0].toObject()["position"].toDouble(), 0.0);
    // The scrub loaded the one-moment playlist of the copy.
    EXPECT_EQ(Entries(LoadedDocument()).size(), 1);
    EXPECT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), 30);
}

// The outro model: the file path's separator, selection reloading only
// another outro while opening the chooser always reloads, reset storing
// outro 0, and play doing nothing without an outro.
TEST_F(StoryPage, OutroModel) {
    const Media& m = Fixtures();
    ASSERT_TRUE(m.ok());
    const std::string folder = m.bright.substr(0, m.bright.rfind('/'));
    const std::string catalog =
        "{videos: [{id: 1, folder_path: " + Literal(folder) +
        ", sizes: [{file_name: 'dark.mp4'}], duration: 2, media_type: 'video', banner: 'b.png'}, "
        "{id: 0, folder_path: " +
        Literal(folder) +
        ", sizes: [{file_name: 'outro.JPEG'}], duration: 1, media_type: 'photo', banner: 'a.png'}, "
        "{id: 7, folder_path: 'C:\\\\Outros', sizes: [{file_name: 'x.mp4'}], duration: 1}]}";
    Eval("bumpers.onCatalog(JSON.stringify(" + catalog + ")); 1");
    EXPECT_EQ(Eval("JSON.stringify(bumpers.getCatalogIds())"), "[0,1,7]");
    // The default outro went into the story state, and the chooser closed.
    EXPECT_EQ(Eval("KavroApp.KavroStoryState.getSelectedOutroId()"), "0");
    EXPECT_EQ(Eval("KavroApp.KavroStoryState.getSelectedOutroFilepath()").toStdString(), folder + "/outro.JPEG");
    EXPECT_EQ(Eval("KavroApp.KavroStoryState.getSelectedOutroBanner()").toStdString(), folder + "/a.png");
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::topicData(frame(), "modelPublishBumpers").size() == 1; }));
    EXPECT_EQ(pagetest::topicData(frame(), "userCloseBumpers").size(), 1u);

    Publish("userSelectBumper", "{id: 7}");
    EXPECT_EQ(Eval("bumpers.getFilepath()"), "C:\\Outros\\\\x.mp4");
    Publish("userSelectBumper", "{id: 1}");
    EXPECT_TRUE(PythonReads(Loaded()));
    // A 2 s outro ends on the frame nearest 2 s: 59.94 frames, 60.
    EXPECT_EQ(player->GetTotalNumberOfPlayablePlayListFrames(), std::lround(2 / kFrame));
    const QString other = QString::fromStdString(Document({VideoEntry(m.bright, 10 * kFrame)}));
    ASSERT_EQ(player->SetPlayList(other), 0);
    Publish("userSelectBumper", "{id: 1}");
    EXPECT_EQ(Loaded(), other);
    Publish("userOpenBumpers");
    EXPECT_NE(Loaded(), other);
    EXPECT_EQ(Entries(LoadedDocument())[0].toObject()["type"].toString(), "still_image_set");
    EXPECT_EQ(pagetest::topicData(frame(), "modelSelectBumper").size(), 1u);

    Publish("userPreviewBumper");
    EXPECT_EQ(player->GetPlaySpeed(), 1);
    Publish("userPauseBumper");
    EXPECT_EQ(player->GetPlaySpeed(), 0);
    Eval("bumpers._current_id = -1; 1");
    Publish("userPreviewBumper");
    EXPECT_EQ(player->GetPlaySpeed(), 0);

    Eval("KavroApp.KavroStoryState.setSelectedOutroId(1); 1");
    Publish("userResetZevidazaraz", "{confirmed: true}");
    ASSERT_TRUE(pagetest::waitFor([&] { return Eval("KavroApp.KavroStoryState.getSelectedOutroId()") == "0"; }));
    EXPECT_TRUE(pagetest::waitFor([&] { return pagetest::topicData(frame(), "userCloseBumpers").size() == 2; }));
    // An unknown id changes nothing and says so.
    expectedLogs << "ERROR: setBumper - Looking for metadata with an unknown ID";
    Publish("userSelectBumper", "{id: 99}");
    EXPECT_EQ(Eval("bumpers.currentId()"), "0");
}

}  // namespace
