// The storyboard strip in the real web kit: boxes sized by their slot of the
// song with the marker on the mark (geometry computed here from the song's
// marks), the updates each change publishes, removal, clearing and the
// remaining counter, dragging with QTest's pointer (jQuery UI's sortable),
// scrubbing on every other animation frame, the preview's play head with
// and without an outro, and a song without a length.
#include <cmath>

#include "StoryboardPageFixture.h"

namespace {

using namespace storyboardpage;

class Storyboard : public StoryboardPage {
protected:
    QJsonArray boxes() { return json("JSON.parse(boxes())").toArray(); }
    QJsonObject lastUpdate() {
        const QJsonArray all = json("updates").toArray();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    static std::vector<int> ids(const QJsonValue& list) {
        std::vector<int> out;
        for (const auto& v : list.toArray()) {
            out.push_back(v.toInt());
        }
        return out;
    }
    std::vector<int> boxIds() {
        std::vector<int> out;
        for (const auto& b : boxes()) {
            out.push_back(b.toObject()["id"].toInt());
        }
        return out;
    }
};

// Three moments on the 30.4 s song (marks 5, 12.5 and 20 s): slots 0-8.75,
// 8.75-16.25 and 16.25-30.4 s; 1000 px / 30.4 s per second; each element is
// its width minus 10 px; markers stand over the marks.
TEST_F(Storyboard, BoxesTakeTheirSlotOfTheSongAndMarkersTheirMark) {
    EXPECT_EQ(eval("$('.storyboard-empty').css('display')"), "block");
    for (int id : {11, 22, 33}) {
        eval(QString("addMoment(%1); 1").arg(id));
    }
    const double pps = 1000 / 30.4;
    const double marks[] = {5, 12.5, 20};
    const double ranges[][2] = {{0, 8.75}, {8.75, 16.25}, {16.25, 30.4}};
    const QJsonArray b = boxes();
    ASSERT_EQ(b.size(), 3) << consoleText();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject box = b[i].toObject();
        EXPECT_NEAR(box["width"].toDouble(), (ranges[i][1] - ranges[i][0]) * pps - 10, 0.5);
        EXPECT_NEAR(box["marker"].toDouble() - box["left"].toDouble() - 3, (marks[i] - ranges[i][0]) * pps, 1.0)
            << "the marker's centre, from the box's content edge";
    }
    const QJsonObject update = lastUpdate();
    EXPECT_EQ(update["action"].toString(), "userAddMoment");
    EXPECT_EQ(ids(update["moments"]), (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(ids(update["previous_moment_molecules_order"]), (std::vector<int>{11, 22}));
    EXPECT_FALSE(update["limit_reached"].toBool());
    EXPECT_EQ(eval("$('.moments-remaining-count').text()"), "1") << "4 marks at most, 3 used";
    EXPECT_EQ(eval("String($('.KavroUIStoryboardClear').hasClass('is-disabled'))"), "false");
    EXPECT_EQ(eval("$('.storyboard-empty').css('display')"), "none");

    // The fourth fills the song; a fifth is refused.
    eval("addMoment(44); 1");
    EXPECT_TRUE(lastUpdate()["limit_reached"].toBool());
    EXPECT_EQ(eval("$('.moments-remaining-count').text()"), "0");
    eval("addMoment(55); 1");
    EXPECT_EQ(boxIds(), (std::vector<int>{11, 22, 33, 44}));
    EXPECT_NE(consoleText().find("Cannot add anymore moments"), std::string::npos);
}

// The delete button removes its moment with the order before the removal;
// clearing removes the rest, last first, and leaves the empty state.
TEST_F(Storyboard, RemovalAndClearingRepublishTheBoard) {
    eval(
        "window.removed = []; KavroApp.subscribe('userRemoveMoment', function (r) { removed.push(r); });"
        "window.confirms = []; KavroApp.subscribe('userResetZevidazarazConfirm', function (d) { confirms.push(d); });"
        "addMoment(1); addMoment(2); addMoment(3); 1");
    eval("KavroApp.publish('userSelectMoment', 2, true); 1");
    EXPECT_EQ(eval("String($('[data-momentid=2]').hasClass('is-active'))"), "true");
    ASSERT_TRUE(pagetest::clickSelector(view.get(), "[data-momentid=\"2\"] .moment-delete")) << consoleText();
    spin(20);
    QJsonArray removed = json("removed").toArray();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(ids(removed[0].toObject()["moments_order"]), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(removed[0].toObject()["is_undo"].toBool());
    EXPECT_EQ(boxIds(), (std::vector<int>{1, 3}));
    EXPECT_EQ(lastUpdate()["action"].toString(), "userRemoveMoment");
    EXPECT_EQ(ids(lastUpdate()["moments"]), (std::vector<int>{1, 3}));

    ASSERT_TRUE(pagetest::clickSelector(view.get(), ".KavroUIStoryboardClear"));
    spin(20);
    const QJsonArray confirms = json("confirms").toArray();
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_TRUE(confirms[0].toObject()["storyboard_only"].toBool());
    eval("KavroApp.publish('userResetZevidazaraz', {confirmed: true, storyboard_only: true}, true); 1");
    removed = json("removed").toArray();
    ASSERT_EQ(removed.size(), 3);
    EXPECT_EQ(removed[1].toObject()["id"].toInt(), 3) << "the last first";
    EXPECT_TRUE(removed[1].toObject()["is_remove_all"].toBool());
    EXPECT_FALSE(removed[1].toObject()["is_undo"].toBool()) << "a clear of the board is recorded for undo";
    EXPECT_EQ(lastUpdate()["action"].toString(), "userResetZevidazaraz");
    EXPECT_TRUE(lastUpdate()["moments"].toArray().isEmpty());
    EXPECT_EQ(eval("String($('.KavroUIStoryboardClear').hasClass('is-disabled'))"), "true");
    EXPECT_EQ(eval("$('.storyboard-empty').css('display')"), "block");
    EXPECT_EQ(eval("$('.moments-container').css('display')"), "none");
}

// A drag with the pointer moves the first box behind the second: the update
// carries no action and the new order; dropping a box where it was
// publishes nothing. Undo of the reorder brings the old order back.
TEST_F(Storyboard, DraggingReordersAndUndoRestores) {
    eval(
        "addMoment(1); addMoment(2); addMoment(3); window.selections = [];"
        "KavroApp.subscribe('userSelectMoment', function (d) { selections.push(d); }); 1");
    const int before = json("updates.length").toInt();

    auto drag = [&](const QPoint& from, const QPoint& to) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 12; ++i) {
            const QPoint p = from + (to - from) * i / 12;
            QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &move);
            spin(15);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        spin(50);
    };
    // In place: nothing new.
    const QPoint first = centreOf("[data-momentid=\"1\"]");
    drag(first, first + QPoint(4, 0));
    EXPECT_EQ(json("updates.length").toInt(), before) << "no overflow, same order";

    drag(first, centreOf("[data-momentid=\"2\"]", 60));
    ASSERT_EQ(boxIds(), (std::vector<int>{2, 1, 3})) << consoleText();
    const QJsonObject update = lastUpdate();
    EXPECT_FALSE(update.contains("action"));
    EXPECT_EQ(ids(update["moments"]), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(ids(update["previous_moment_molecules_order"]), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ids(json("board.getMomentsOrder()")), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(eval("$('[data-momentid=1]')[0].style.padding"), "") << "the drag padding is gone";

    eval(QString("KavroApp.publish('userUndoAction', {topic: 'userUpdateStoryboard', payload: %1}, true); 1")
             .arg(QString::fromUtf8(QJsonDocument(update).toJson(QJsonDocument::Compact))));
    EXPECT_EQ(boxIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(lastUpdate()["action"].toString(), "userUndoAction");
    spin(20);
    EXPECT_EQ(eval("JSON.stringify(selections[selections.length - 1])"), "{\"id\":\"\"}");
}

// Pointer moves over the strip publish the position on every other
// animation frame; each is the pointer's fraction of the strip.
TEST_F(Storyboard, ScrubbingPublishesEveryOtherFrame) {
    eval("addMoment(1); addMoment(2); 1");
    const QPoint start = centreOf(".moments-container", -400);  // 100 px from its left
    for (int i = 0; i < 8; ++i) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(100 * i, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        spin(40);  // at least one frame each
    }
    const QJsonArray scrubs = json("scrubs").toArray();
    ASSERT_EQ(scrubs.size(), 4) << "moves on frames 1, 3, 5, 7 of 8";
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(scrubs[k].toDouble(), (100.0 + 200 * k) / 1000, 0.002) << k;
    }
    // No scrubbing during the preview.
    eval("KavroApp.publish('userPreviewStoryboard', null, true); scrubs = []; 1");
    QMouseEvent move(QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    spin(40);
    EXPECT_EQ(json("scrubs.length").toInt(), 0);
}

// With an outro making b = 0.1 a play head at 0.5 is drawn at 0.5 / 1.05
// and one at 0.95 as it is; without an outro every position as it is. A
// click during the preview seeks to x / W / (1 + b).
TEST_F(Storyboard, PlayheadWithAndWithoutOutro) {
    eval("addMoment(1); addMoment(2); KavroApp.publish('userPreviewStoryboard', null, true); 1");
    EXPECT_EQ(eval("$('.storyboard-playhead').css('display')"), "block");
    // b = outro / (song + outro) = 0.1 for a 30.4 s song: outro 30.4 / 9.
    const double outro = 30.4 / 9;
    struct Case {
        int outroId;
        double position, drawn;
    };
    for (const Case& c : {Case{-1, 0.5, 0.5}, Case{-1, 0.95, 0.95}, Case{3, 0.5, 0.5 / 1.05}, Case{3, 0.95, 0.95}}) {
        SCOPED_TRACE(c.position);
        eval(QString("outro = {id: %1, duration: %2}; KavroApp.publish('modelSetPlayhead', {position: %3}, true); 1")
                 .arg(c.outroId)
                 .arg(outro, 0, 'g', 17)
                 .arg(c.position));
        spin(60);
        EXPECT_NEAR(number("parseFloat($('.storyboard-playhead')[0].style.right)"), 100 - 100 * c.drawn, 1e-6);
    }
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(".moments-container"));
    spin(20);
    const QJsonArray seeks = json("seeks").toArray();
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_NEAR(seeks[0].toDouble(), 0.5 / 1.1, 0.002);

    eval("KavroApp.publish('userPauseStoryboard', null, true); 1");
    EXPECT_EQ(eval("$('.storyboard-playhead').css('display')"), "none");
}

// A song whose tracks carry no length draws no boxes wider than nothing
// (the scale would be infinite), and brings them back once it has one.
TEST_F(Storyboard, SongWithoutLengthGivesNoWidth) {
    eval("song.tracks[1].duration_seconds = 0; addMoment(1); addMoment(2); 1");
    for (const auto& b : boxes()) {
        EXPECT_EQ(b.toObject()["width"].toDouble(), 0) << consoleText();
    }
    EXPECT_EQ(eval("String(boxes().indexOf('Infinity') < 0 && boxes().indexOf('NaN') < 0)"), "true");
    eval("song.tracks[1].duration_seconds = 30.4; KavroApp.publish('userCloseMoment', null, true); 1");
    EXPECT_NEAR(boxes()[0].toObject()["width"].toDouble(), (8 + 20) / 2.0 * 1000 / 30.4 - 10, 0.5);
}

// A song with fewer marks chosen in the music view zeroes the overflow and
// reports it; adding that song removes the overflow for good.
TEST_F(Storyboard, FewerMarksZeroThenRemoveTheOverflow) {
    eval(
        "window.hidden = []; KavroApp.subscribe('storyboardHideExtaMoments', function (d) { hidden.push(d); });"
        "addMoment(1); addMoment(2); addMoment(3); trackIndex = 0; 1");
    eval("KavroApp.publish('userChangeTrack', {song_id: 'song-2'}, true); 1");
    spin(20);
    EXPECT_EQ(json("hidden[0].hiddenMomentsCount").toInt(), 2);
    EXPECT_EQ(boxIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(boxes()[2].toObject()["width"].toDouble(), 0) << "zero wide, on the board still";
    eval("KavroApp.publish('userChangeTrack', {song_id: 'song-2', add_to_video: true}, true); 1");
    EXPECT_EQ(boxIds(), (std::vector<int>{1}));
    EXPECT_EQ(ids(lastUpdate()["moments"]), (std::vector<int>{1}));
}

// The waveform under the strip marks the bars of the moments' marks: on the
// screenshot blue starts within one bar (5 px) after each mark's place on
// the song's 1000 px, where the markers above stand (the markers' own
// places are checked above); the bars before them are not blue.
TEST_F(Storyboard, WaveformMarksStandUnderTheMarks) {
    eval(
        "KavroApp.publish('initializeWaveform', null, true);"
        "KavroApp.publish('modelUpdateWaveform', {waveform_data: {waveform: {values: "
        "Array.apply(null, Array(200)).map(function () { return 0.5; })}}}, true);"
        "addMoment(1); addMoment(2); addMoment(3); 1");
    spin(50);
    const QImage shot = pagetest::renderPage(view.get());
    const int y =
        static_cast<int>(number("(function(){var r=$('#editWave .waveform-cover')[0]"
                                ".getBoundingClientRect();return r.top+r.height/2;})()"));
    const double left = number("$('#editWave .waveform-cover')[0].getBoundingClientRect().left");
    for (double mark : {5.0, 12.5, 20.0}) {
        const int x = static_cast<int>(std::ceil(left + mark * 1000 / 30.4));
        int firstBlue = -1;
        for (int dx = -5; dx <= 6 && firstBlue < 0; ++dx) {
            if (shot.pixelColor(x + dx, y).name() == "#009fdf") {
                firstBlue = dx;
            }
        }
        EXPECT_GE(firstBlue, 0) << "blue from " << firstBlue << " px of the mark at " << mark << " s";
        EXPECT_NE(shot.pixelColor(x - 12, y).name(), "#009fdf") << "a bar before the mark";
    }
}

// A double click opens the moment editor only while the host's manual-edit
// switch is on; a press on an unselected box selects it and focuses its
// source.
TEST_F(Storyboard, DoubleClickOpensTheEditorOnlyWhenSwitchedOn) {
    eval(
        "window.opened = []; window.focused = [];"
        "KavroApp.subscribe('userOpenMoment', function (d) { opened.push(d.moment); });"
        "KavroApp.subscribe('userFocusSourceBinItem', function (d) { focused.push(d); });"
        "window.manualEdit = false;"
        "KavroApp.KavroSynchronousChannel.registerSource('MANUAL_EDIT_ENABLED', function () { return manualEdit; });"
        "addMoment(7); addMoment(8); 1");
    const QPoint box = centreOf("[data-momentid=\"8\"]");
    // A double click as the window system delivers it: press, release, a
    // second press as a double click, release.
    auto doubleClick = [&] {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, box);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, box, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &dbl);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, box);
        spin(30);
    };
    doubleClick();
    // The click's focus arrives on a later pass of the page's loop, as an
    // open would.
    ASSERT_TRUE(pagetest::waitForScript(frame(), "focused.length > 0", 10000)) << "the click focused nothing";
    EXPECT_EQ(json("opened").toArray().size(), 0);
    EXPECT_EQ(eval("String(focused.every(function (f) { return f === 8; }))"), "true")
        << eval("JSON.stringify(focused)").toStdString();
    EXPECT_EQ(eval("String($('[data-momentid=8]').hasClass('is-active'))"), "true");
    eval("manualEdit = true; 1");
    doubleClick();
    ASSERT_TRUE(pagetest::waitForScript(frame(), "opened.length > 0", 10000)) << "the double click opened nothing";
    EXPECT_EQ(eval("JSON.stringify(opened)"), "[8]");
}

}  // namespace
