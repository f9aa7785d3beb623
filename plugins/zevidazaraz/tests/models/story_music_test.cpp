// The music model and the storyboard model on a page in the real web kit,
// with the real music object and the stand-in music service: the catalog
// order, templates fetched or taken from "song_blob" (a blob that does not
// parse is fetched instead), the track of the chosen length (also when the
// template has none of that length), the history and the tag filter; the
// beat grid against the click onsets ffmpeg's silencedetect hears in the
// song; the storyboard's timing against the worked example and a table of
// mark and beat cases.
#include <cmath>

#include "ModelsPageFixture.h"

namespace {

using namespace storymodels;

// A track of the template: its length, marks lists of 1 to 3 entries
// (the first `counts` of 2.0, 5.3, 9.0) and the click tempo.
std::string Track(double seconds) {
    return "{\"duration_seconds\":" + std::to_string(seconds) +
           ",\"music_source_file_short_name\":\"click120\",\"marks\":["
           "[{\"music_seconds\":2.0}],[{\"music_seconds\":2.0},{\"music_seconds\":5.3}],"
           "[{\"music_seconds\":2.0},{\"music_seconds\":5.3},{\"music_seconds\":9.0}]],"
           "\"beat_description_precise\":{\"beats_per_minute\":{\"beats_per_minute_precise\":120,"
           "\"initial_beat_offset_seconds\":0.1}}}";
}

std::string SongData(const std::vector<double>& lengths) {
    std::string tracks;
    for (double l : lengths)
        tracks += (tracks.empty() ? "" : ",") + Track(l);
    return "{\"beats_per_minute\":120,\"music_title\":{\"en\":\"Click\"},\"tracks\":[" + tracks + "]}";
}

// A JSON string literal of the text.
std::string Quoted(const std::string& text) {
    return QJsonDocument(QJsonArray{QString::fromStdString(text)})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

class StoryMusic : public ModelsPage {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeClickTrack(material.file("click120.m4a"), 120, 0.1, 8));
        ASSERT_TRUE(kt::writeFile(material.file("song7.json"), SongData({8, 15, 30, 45})));
        ASSERT_TRUE(kt::writeFile(material.file("song9.json"), SongData({15, 30})));
        // Songs 7 (the default) and 9 come as templates; 8 carries its
        // data, with a 60 s track only; 9's blob does not parse; 10 is not
        // active.
        const std::string songs =
            "{\"id\":9,\"title\":\"Broken blob\",\"active\":true,\"song_guid\":\"g9\",\"genre\":\"Rock\","
            "\"vibes\":[],\"file\":\"click120.m4a\",\"template\":\"song9.json\",\"song_blob\":\"{not json\"},"
            "{\"id\":7,\"title\":\"Click\",\"active\":true,\"default\":true,\"song_guid\":\"g7\",\"genre\":\"Rock\","
            "\"vibes\":[\"Happy\"],\"file\":\"click120.m4a\",\"template\":\"song7.json\"},"
            "{\"id\":10,\"title\":\"Asleep\",\"active\":false,\"file\":\"click120.m4a\",\"template\":\"song7.json\"},"
            "{\"id\":8,\"title\":\"Blob song\",\"active\":true,\"song_guid\":\"g8\",\"genre\":\"Pop\","
            "\"vibes\":[\"Happy\",\"Chill\"],\"file\":\"click120.m4a\",\"template\":\"song7.json\",\"song_blob\":" +
            Quoted(SongData({60})) + "}";
        ASSERT_TRUE(kt::writeFile(material.file("music.json"), "{\"songs\":[" + songs + "],\"default_song\":7}"));
        start();
    }

    bool waitForTracks(size_t n) {
        return pagetest::waitFor([&] { return topic("userChangeTrack").size() >= n; }, 10000);
    }
    double trackLength() { return json("musicGetters.getCurrentTrack().duration_seconds").toDouble(); }
    void publish(const std::string& topicName, const std::string& data) {
        eval("KavroApp.publish('" + topicName + "', " + data + ", true); 1");
    }
};

TEST_F(StoryMusic, CatalogTemplatesTracksHistoryAndTags) {
    view->showPlugin(QStringLiteral("{}"));
    ASSERT_TRUE(waitForTracks(1)) << consoleText();
    // The default first, then by title; the inactive song left out.
    EXPECT_EQ(text("musicGetters.getCatalogIds()"), text("[7, 8, 9]"));
    EXPECT_EQ(text("[KavroApp.KavroStoryState.getDefaultSongId(), KavroApp.KavroStoryState.getDefaultSongGuid()]"),
              text("[7, 'g7']"));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userChangeTrack'; })[0][1]"),
              R"({"is_active":false,"add_to_video":true,"song_id":7})");
    EXPECT_EQ(text("[KavroApp.KavroStoryState.getSelectedSongId(), KavroApp.KavroStoryState.getSelectedSongGuid()]"),
              text("[7, 'g7']"));
    EXPECT_TRUE(console->messages.join('\n').contains("song_blob of 9")) << consoleText();
    EXPECT_EQ(trackLength(), 30);
    EXPECT_EQ(text("musicGetters.getCurrentTrack().beats_per_minute"), "120");
    EXPECT_EQ(text("musicGetters.getTrackBeatInfo()"), text("{bpm: 120, offset: 0.1}"));

    // The nearest of the six lengths, a tie to the shorter.
    struct {
        double chosen, track;
    } lengths[] = {{20, 15}, {22.5, 15}, {52.5, 45}, {8, 8}, {90, 45}};
    for (const auto& c : lengths) {
        publish("userChangeDuration", "{duration: " + std::to_string(c.chosen) + "}");
        EXPECT_EQ(trackLength(), c.track) << c.chosen;
    }

    // A song with its data in the catalog plays without a request, on the
    // track of the nearest length it has.
    publish("userChangeDuration", "{duration: 52.5}");
    publish("userSelectTrack", "{catalog_id: 8, add_to_video: true, is_active: true, from_click: true}");
    EXPECT_EQ(trackLength(), 60);
    // A song whose blob did not parse is fetched; clicked twice, it joins
    // the history once.
    publish("userSelectTrack", "{catalog_id: 9, add_to_video: true, is_active: true, from_click: true}");
    ASSERT_TRUE(pagetest::waitFor([&] { return trackLength() == 30; }, 10000)) << consoleText();
    publish("userSelectTrack", "{catalog_id: 9, add_to_video: true, is_active: true, from_click: true}");
    // (The test's own subscriber may hear the request after the page heard
    // the answer.)
    pagetest::waitFor([&] { return templateRequests().size() >= 2; }, 5000);
    EXPECT_EQ(templateRequests(), (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(text("musicGetters.getRecentlyUsedTrackIds()"), text("['8', '9']"));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userChangeTrack'; }).pop()[1]"),
              R"({"is_active":true,"add_to_video":true,"song_id":9})");
    // A view switch only asks nothing.
    publish("userSelectTrack", "{view: '.YSMusicView'}");
    EXPECT_EQ(templateRequests().size(), 2u);

    publish("userSelectTag", "{tag: 'Happy'}");
    publish("userSelectTag", "{tag: 'Rock'}");
    ASSERT_TRUE(pagetest::waitFor([&] { return topic("userSelectTag").size() == 4; }, 10000));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userSelectTag'; })[2][1]"),
              text("{filtered_track_ids: [7, 8], filtered_by_tag: 'Happy'}"));
    EXPECT_EQ(text("topics.filter(function (t) { return t[0] === 'userSelectTag'; })[3][1]"),
              text("{filtered_track_ids: [7, 9], filtered_by_tag: 'Rock'}"));

    publish("userStartSaveStoryboard", "{}");
    EXPECT_EQ(text("musicGetters.getRecentlyUsedTrackIds()"), text("[]"));
}

// The grid of the 8 s track equals the clicks ffmpeg hears (within 1 ms)
// and ends with the first beat at or after the track's end.
// Two shows in a row bring two catalogs before the template arrives: the
// song is asked for after each, both answers are taken (none refused as
// not asked for), and the track is published once.
TEST_F(StoryMusic, TemplateAskedTwiceBeforeItsAnswerIsTakenOnce) {
    view->showPlugin(QStringLiteral("{}"));
    view->showPlugin(QStringLiteral("{}"));
    ASSERT_TRUE(pagetest::waitFor([&] { return templateRequests().size() >= 2; }, 10000)) << consoleText();
    ASSERT_TRUE(waitForTracks(1)) << consoleText();
    EXPECT_EQ(templateRequests(), (std::vector<std::string>{"7", "7"}));
    // Another song asked for after them: once its track is published, the
    // page has read both earlier answers, which come first.
    publish("userSelectTrack", "{catalog_id: 9, add_to_video: true, is_active: false}");
    ASSERT_TRUE(waitForTracks(2)) << consoleText();
    EXPECT_EQ(consoleText().find("was not asked for"), std::string::npos) << consoleText();
    const auto tracks = topic("userChangeTrack");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].toObject()["song_id"].toInt(), 7);
    EXPECT_EQ(tracks[1].toObject()["song_id"].toInt(), 9);
}

TEST_F(StoryMusic, BeatGridIsWhereTheClicksAre) {
    eval("KavroApp.KavroStoryState.setSelectedDuration(8); 1");
    view->showPlugin(QStringLiteral("{}"));
    ASSERT_TRUE(waitForTracks(1)) << consoleText();
    ASSERT_EQ(trackLength(), 8);
    const std::vector<double> onsets = ClickOnsets(material.file("click120.m4a"), 8);
    ASSERT_EQ(onsets.size(), 16u);
    const QJsonArray beats = json("musicGetters.getBeatLocations()").toArray();
    ASSERT_EQ(beats.size(), 17);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(beats[static_cast<int>(i)].toDouble(), onsets[i], 0.001) << i;
    EXPECT_NEAR(beats.last().toDouble(), 8.1, 1e-9);
}

// Tempos that are no positive number give no grid (the page would hang
// or step by infinity); the Part's own case gives its five beats.
TEST_F(StoryMusic, BeatGridOfBadTempos) {
    struct {
        const char* bpm;
        const char* offset;
        const char* end;
        const char* beats;
    } cases[] = {
        {"120", "0.1", "2", "[0.1, 0.6, 1.1, 1.6, 2.1]"},
        {"60", "0", "2", "[0, 1, 2]"},
        {"0", "0", "2", "[]"},
        {"-120", "0", "2", "[]"},
        {"undefined", "0", "2", "[]"},
        {"'abc'", "0", "2", "[]"},
        {"Infinity", "0", "2", "[]"},
        {"120", "0", "undefined", "[]"},
        {"1e12", "0", "30", "[]"},
    };
    for (const auto& c : cases) {
        const QJsonArray got =
            json(std::string("KavroApp.KavroStoryMusicModel.beatGrid(") + c.bpm + ", " + c.offset + ", " + c.end + ")")
                .toArray();
        const QJsonArray want = json(c.beats).toArray();
        ASSERT_EQ(got.size(), want.size()) << c.bpm << " " << c.end;
        for (int i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i].toDouble(), want[i].toDouble(), 1e-9) << c.bpm << " " << i;
    }
}

// The worked example: 120 bpm from 0.1 s, a 15 s track, marks 2.0, 5.3 and
// 9.0, through the real catalog and template.
TEST_F(StoryMusic, WorkedExampleOnTheStoryboard) {
    eval("KavroApp.KavroStoryState.setSelectedDuration(15); 1");
    view->showPlugin(QStringLiteral("{}"));
    ASSERT_TRUE(waitForTracks(1)) << consoleText();
    ASSERT_EQ(trackLength(), 15);
    EXPECT_EQ(text("storyboard.calculateStoryboard()"), "false");
    eval(
        "storyboard.addMoment({id: 11, kumi: 'a', position: 0.5, duration: 20, frame: 300, total_frames: 600});"
        "storyboard.addMoment({id: 12, kumi: 'b', position: 0.25, duration: 12, frame: 90, total_frames: 360});"
        "storyboard.addMoment({id: 13, kumi: 'c', position: 0.9, duration: 30, frame: 810, total_frames: 900}); 1");
    // The track has lists of up to three marks: no fourth moment.
    EXPECT_EQ(text("storyboard.calculateStoryboard()"),
              R"({"moments":[11,12,13],"over_flow_moments":[],"playable_moments":[11,12,13],"limit_reached":true})");
    const QJsonArray info = json("storyboard.getPlayableMoments()").toArray();
    ASSERT_EQ(info.size(), 3);
    const double clips[] = {3.6, 3.5, 7.9}, ins[] = {8.0, 1.3, 27 - (9.0 - 7.1)}, marks[] = {2.0, 5.3, 9.0};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject m = info[i].toObject();
        EXPECT_NEAR(m.value("duration").toDouble(), clips[i], 1e-9) << i;
        EXPECT_NEAR(m.value("point_in").toDouble(), ins[i], 1e-9) << i;
        EXPECT_EQ(m.value("music_seconds").toDouble(), marks[i]) << i;
    }
    EXPECT_EQ(text("Object.keys(storyboard.getMomentInfo(11))"),
              text("['id', 'kumi', 'frame', 'total_frames', 'position', 'source_duration', 'duration', 'point_in',"
                   " 'music_seconds', 'audio_mix', 'effects', 'gauges']"));
    // A fourth moment is overflow.
    eval("storyboard.addMoment({id: 14, kumi: 'a', position: 0.1, duration: 20}); 1");
    EXPECT_EQ(text("storyboard.calculateStoryboard().over_flow_moments"), text("[14]"));
    eval("storyboard.removeMoment(12); 1");
    EXPECT_EQ(text("storyboard.calculateStoryboard().playable_moments"), text("[11, 13, 14]"));
}

// Cuts for marks and beats given as the music model's getters would: each
// case lists the marks (one list), the beats, the track's end and the
// moments' places (position, source seconds); the answer is each clip's
// [in, duration, clip in-point].
TEST_F(StoryMusic, CutsForMarksAndBeats) {
    struct {
        const char* name;
        const char* marks;
        const char* beats;
        double end;
        const char* moments;
        const char* clips;
    } cases[] = {
        {"tie goes to the earlier beat", "[1, 3]", "[1.5, 2.5]", 6, "[[0.5, 10], [0.5, 10]]",
         "[[0, 1.5, 4], [1.5, 4.5, 3.5]]"},
        {"beat at the next mark: the middle", "[1, 2]", "[0, 2, 4]", 6, "[[0.5, 10], [0.5, 10]]",
         "[[0, 1.5, 4], [1.5, 4.5, 4.5]]"},
        {"no beats: the middle", "[1, 3]", "[]", 6, "[[0.5, 10], [0.5, 10]]", "[[0, 2, 4], [2, 4, 4]]"},
        {"sparse beats before the marks: the middles", "[1, 3, 5]", "[0.5, 10]", 8, "[[0.5, 10], [0.5, 10], [0.5, 10]]",
         "[[0, 2, 4], [2, 2, 4], [4, 4, 4]]"},
        {"beat on the moment's own mark: the middle", "[2, 3]", "[0, 2, 10]", 6, "[[0.5, 10], [0.5, 10]]",
         "[[0, 2.5, 3], [2.5, 3.5, 4.5]]"},
        {"picked before its mark: the clip starts at 0", "[3]", "[]", 5, "[[0.05, 10]]", "[[0, 5, 0]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("(function () {") + "var marks = " + c.marks + ", beats = " + c.beats +
                                   ", places = " + c.moments +
                                   ";"
                                   "var track = {duration_seconds: " +
                                   std::to_string(c.end) +
                                   ", marks: [marks.map(function (m) { return {music_seconds: m}; })]};"
                                   "KavroApp.publish('modelPublishMusic', {getCurrentTrack: function () { return "
                                   "track; }, getBeatLocations: function () { return beats; }}, true);"
                                   "storyboard.getMomentsOrder().slice().forEach(storyboard.removeMoment);"
                                   "places.forEach(function (p, i) { storyboard.addMoment({id: 100 + i, kumi: 'k', "
                                   "position: p[0], duration: p[1]}); });"
                                   "storyboard.calculateStoryboard();"
                                   "return storyboard.getPlayableMoments().map(function (m) { var t = "
                                   "storyboard.getMoment(m.id).timing; return [t.in_time, t.clip_duration, "
                                   "t.clip_in_time]; }); })()";
        const QJsonArray got = json(script).toArray();
        const QJsonArray want = json(c.clips).toArray();
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got[i].toArray()[j].toDouble(), want[i].toArray()[j].toDouble(), 1e-9)
                    << "clip " << i << " member " << j;
    }
}

// The thumbnail shown for a moment: by quarter of its source, when the
// source has that many thumbnails.
TEST_F(StoryMusic, MomentImageByQuarter) {
    struct {
        double position;
        int thumbs;
        const char* image;
    } cases[] = {{0.8, 4, "'t3'"}, {0.8, 2, "undefined"}, {0.2, 4, "'t0'"},
                 {0.6, 1, "'t0'"}, {0.99, 4, "'t3'"},     {0.3, 2, "'t1'"}};
    for (const auto& c : cases) {
        const std::string got =
            eval("(function () { var m = {id: 500, kumi: 'k', position: " + std::to_string(c.position) +
                 "}; storyboard.addMoment(m); m.thumbs = ['t0', "
                 "'t1', 't2', 't3'].slice(0, " +
                 std::to_string(c.thumbs) +
                 "); var image = storyboard.getMomentImage(500); storyboard.removeMoment(500); "
                 "return String(image); })()")
                .toStdString();
        EXPECT_EQ("'" + got + "'", std::string(c.image) == "undefined" ? "'undefined'" : c.image)
            << c.position << " " << c.thumbs;
    }
}

}  // namespace
