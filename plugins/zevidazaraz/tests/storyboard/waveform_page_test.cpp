// The waveform and its seconds ruler in the real web kit: the samples asked
// for per width, the track chosen for a length, the blue bars at the marks
// of the moment count (indices computed here from the song's data), answers
// that do not fit, a song without a length, and the ruler for each length.
#include <cmath>

#include "StoryboardPageFixture.h"

namespace {

using namespace storyboardpage;

class Waveform : public StoryboardPage {
protected:
    // Samples of the last request, each 0.25 (bars half the layer tall).
    void answer(int count) {
        eval(QString("KavroApp.publish('modelUpdateWaveform', {waveform_data: {waveform: {values: "
                     "Array.apply(null, Array(%1)).map(function () { return 0.25; })}}}, true); 1")
                 .arg(count));
    }
    QJsonArray requests() { return json("requests").toArray(); }
    // Indices of the edit view's blue bars in the base layer.
    std::vector<int> blueBars() {
        const QJsonArray list = json(
                                    "$('#editWave .waveform-cover .wave').map(function (i) {"
                                    "return $(this).hasClass('wave--music-storyboard-alignment') ? i : null; }).get()")
                                    .toArray();
        std::vector<int> out;
        for (const auto& v : list) {
            out.push_back(v.toInt());
        }
        return out;
    }
    int bars() { return static_cast<int>(number("$('#editWave .waveform-cover .wave').length")); }
    void setMoments(int n) {
        eval(QString("board.getPlayableMoments = function () { return Array.apply(null, Array(%1)); };"
                     "KavroApp.publish('userUpdateStoryboard', {moments: []}, true); 1")
                 .arg(n));
    }
};

// One bar per 5 px: 1000 px and 1002 px both ask for 200 samples; the song
// of 15.2 and 30.4 s tracks asked for 30 s is asked with 30.
TEST_F(Waveform, AsksForOneSamplePerFivePixelsOfTheNearestTrack) {
    eval("KavroApp.publish('initializeWaveform', null, true); 1");
    QJsonArray asked = requests();
    ASSERT_EQ(asked.size(), 2) << "both waveforms are active in the edit view";
    EXPECT_EQ(asked[0].toObject()["sample_size"].toInt(), 200);
    EXPECT_EQ(asked[0].toObject()["duration"].toInt(), 30);
    EXPECT_EQ(asked[0].toObject()["song_id"].toString(), "song-1");
    EXPECT_EQ(asked[1].toObject()["sample_size"].toInt(), 120) << "the music view's 600 px";

    eval("$('#editWave').css('width', '1002px'); requests = []; 1");
    eval("KavroApp.publish('initializeWaveform', null, true); 1");
    asked = requests();
    ASSERT_GE(asked.size(), 1);
    EXPECT_EQ(asked[0].toObject()["sample_size"].toInt(), 200);

    // In the music view only its own waveform asks.
    eval(
        "document.body.className = 'YSMusicViewWrapper'; requests = [];"
        "KavroApp.publish('userChangeDuration', {duration: 15}, true); 1");
    asked = requests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toObject()["sample_size"].toInt(), 120);
    EXPECT_EQ(asked[0].toObject()["duration"].toInt(), 15);
}

// Mark bars sit at ceil(music_seconds x bars per second), the bars per
// second taken from the track's true 30.4 s; three moments mark the third
// list, none mark nothing; both layers carry the same marks.
TEST_F(Waveform, MarksTheMomentCountsMarkListInBlue) {
    eval("KavroApp.publish('initializeWaveform', null, true); 1");
    answer(200);
    EXPECT_EQ(bars(), 200);
    EXPECT_TRUE(blueBars().empty()) << "no moments, no marks";
    EXPECT_NEAR(number("$('#editWave .waveform-cover .wave')[7].getBoundingClientRect().width"), 5.0, 0.01);
    EXPECT_NEAR(number("$('#editWave .waveform-cover .wave')[7].offsetLeft"), 35.0, 0.01);

    setMoments(3);
    const double perSecond = 200 / 30.4;
    const std::vector<int> expected = {static_cast<int>(std::ceil(5 * perSecond)),
                                       static_cast<int>(std::ceil(12.5 * perSecond)),
                                       static_cast<int>(std::ceil(20 * perSecond))};
    EXPECT_EQ(blueBars(), expected);
    EXPECT_EQ(number("$('#editWave .waveform-container .wave--music-storyboard-alignment').length"), 3);
    EXPECT_EQ(json("requests.filter(function (r) { return r.sample_size === 200; }).length").toInt(), 1)
        << "a moment count alone redraws from the held samples";

    // Heights follow the square root of the samples.
    EXPECT_EQ(eval("$('#editWave .waveform-cover .wave')[0].style.height"), "50%");
}

// An answer whose sample count is not the width's, and a piece of a
// waveform, draw nothing; a track without a length draws nothing either.
TEST_F(Waveform, AnswersThatDoNotFitAndSongsWithoutLengthDrawNothing) {
    eval("KavroApp.publish('initializeWaveform', null, true); 1");
    answer(150);
    EXPECT_EQ(bars(), 0);
    eval(
        "KavroApp.publish('modelUpdateWaveform', {offset_start: 4, waveform_data: {waveform: {values: [1,1]}}},"
        " true); 1");
    EXPECT_EQ(bars(), 0);

    for (const char* length : {"0", "undefined"}) {
        SCOPED_TRACE(length);
        eval(QString("song.tracks[1].duration_seconds = %1; 1").arg(length));
        answer(200);
        EXPECT_EQ(bars(), 0);
    }
    eval("song.tracks[1].duration_seconds = 30.4; 1");
    answer(200);
    EXPECT_EQ(bars(), 200);
}

// During the preview the progress layer follows the play head; with an
// outro of 3 s on 30 s (b = 3 / 33) it is divided by 0.99 - b; a click
// seeks to x / W, divided by 1 + b.
TEST_F(Waveform, ProgressMaskAndSeekingDuringThePreview) {
    eval("KavroApp.publish('initializeWaveform', null, true); 1");
    answer(200);
    eval(
        "KavroApp.publish('userPreviewStoryboard', null, true);"
        "KavroApp.publish('modelSetPlayhead', {position: 0.25}, true); 1");
    spin(100);
    EXPECT_NEAR(number("$('#editWave .waveform-container')[0].getBoundingClientRect().width"), 250, 0.5);

    eval("outro = {id: 2, duration: 3}; KavroApp.publish('modelSetPlayhead', {position: 0.45}, true); 1");
    spin(100);
    const double b = 3.0 / 33.0;
    EXPECT_NEAR(number("$('#editWave .waveform-container')[0].getBoundingClientRect().width"), 1000 * 0.45 / (0.99 - b),
                0.5);

    const QPoint p = centreOf("#editWave .waveform-wrapper", 100);  // 600 px from its left
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, p);
    pagetest::waitFor([&] { return !json("seeks").toArray().isEmpty(); }, 5000);
    spin(20);
    const QJsonArray seeks = json("seeks").toArray();
    ASSERT_EQ(seeks.size(), 1) << "one seek, from the waveform clicked";
    EXPECT_NEAR(seeks[0].toDouble(), (p.x() - 20) / 1000.0 / (1 + b), 1e-6);

    eval("KavroApp.publish('userPauseStoryboard', null, true); 1");
    spin(100);
    EXPECT_EQ(number("$('#editWave .waveform-container')[0].getBoundingClientRect().width"), 0);
}

// The screenshot shows blue where the marks are drawn and the dark bars'
// grey elsewhere.
TEST_F(Waveform, ScreenshotShowsBlueBarsAtTheMarks) {
    eval("$('.KavroUIStoryboard').hide(); KavroApp.publish('initializeWaveform', null, true); 1");
    answer(200);
    setMoments(2);
    const QJsonObject r = json(
                              "(function(){var b=$('#editWave .waveform-cover .wave--music-storyboard-alignment')[0]"
                              ".getBoundingClientRect();return {x:b.left+1,y:b.top+b.height/2};})()")
                              .toObject();
    const QImage shot = pagetest::renderPage(view.get());
    const QColor blue = shot.pixelColor(static_cast<int>(r["x"].toDouble()), static_cast<int>(r["y"].toDouble()));
    EXPECT_EQ(blue.name(), "#009fdf");
    const QColor grey = shot.pixelColor(static_cast<int>(r["x"].toDouble()) - 25, static_cast<int>(r["y"].toDouble()));
    EXPECT_EQ(grey.name(), "#353535");
}

// The ruler for a length: 8 s up to 8, else the nearer of the pair around
// it, the longer one on a tie.
TEST_F(Waveform, RulerFitsTheStoryLength) {
    EXPECT_EQ(json("$('.KavroUIStoryTimeline [class*=KavroJSStoryTimeline]:visible').length").toInt(), 1);
    EXPECT_EQ(eval("$('.KavroUIStoryTimeline [class*=KavroJSStoryTimeline]:visible')[0].className"),
              "story-timeline-ruler KavroJSStoryTimeline8");
    const std::vector<std::pair<double, int>> cases = {{5, 8},   {8, 8},   {9, 10},  {12, 10}, {12.5, 15}, {22, 20},
                                                       {25, 30}, {45, 60}, {61, 60}, {75, 90}, {200, 90}};
    for (const auto& [length, ruler] : cases) {
        SCOPED_TRACE(length);
        eval(QString("KavroApp.publish('userChangeDuration', {duration: %1}, true); 1").arg(length));
        const QJsonArray shown = json(
                                     "KavroApp.classes.KavroUIStoryTimeline && "
                                     "document.querySelector('.KavroUIStoryTimeline').kavroComponent.shownRuler()")
                                     .toArray();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].toInt(), ruler);
    }
    // Ticks: 30 of them for the 30 s ruler, every fifth tall and the last.
    EXPECT_EQ(number("$('.KavroJSStoryTimeline30 .tick').length"), 30);
    EXPECT_EQ(number("$('.KavroJSStoryTimeline30 .tick--tall').length"), 7);
    EXPECT_EQ(eval("$('.KavroJSStoryTimeline15 .story-timeline-label').map(function(){return $(this).text();})"
                   ".get().join(' ')"),
              ":00 :05 :10 :15");
}

}  // namespace
