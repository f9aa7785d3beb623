// The storyteller's edit view in the real web kit (offscreen) with the host
// framework, the media library's rotation helper and the edit view's
// modules read from the source tree: the cases the real page's test
// (story_edit_view_page_test) does not cover yet, the focus and removal of
// rows, bursts and the full board, the music view's tracks and buttons and
// the duration, save and view switching of the edit view. The story
// document and the models' operations are the test page's (edit.html).
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWidgets/QApplication>

#include <memory>
#include <string>

#include "kavro/pluginshell/PageTest.h"

// The host's page libraries (jQuery) under "qrc:/external/".
static void initHostPageLibraries() {
    Q_INIT_RESOURCE(host_pagelibs);
}

namespace {

class EditView : public ::testing::Test {
protected:
    void SetUp() override {
        initHostPageLibraries();
        view = std::make_unique<pagetest::TestView>(&host, nullptr, QStringLiteral("/kavro/html/edit.html"));
        console = pagetest::recordConsole(view.get());
        if (withBoard) {
            QWebFrame* f = view->page()->mainFrame();
            QObject::connect(f, &QWebFrame::javaScriptWindowObjectCleared, f,
                             [f] { f->evaluateJavaScript(QStringLiteral("window.withBoard = true")); });
        }
        view->resize(1280, 800);
        view->show();
        std::map<QString, QString> roots = {{QStringLiteral("qrc-test"), QStringLiteral(EDIT_TEST_PAGES)},
                                            {QStringLiteral("qrc-desktop"), QStringLiteral(HOST_UI_DIR)},
                                            {QStringLiteral("qrc-media"), QStringLiteral(MEDIA_UI_DIR)},
                                            {QStringLiteral("qrc-storyteller"), QStringLiteral(STORY_UI_DIR)}};
        view->loadUi(roots);
        frame = view->page()->mainFrame();
        ASSERT_TRUE(pagetest::waitForScript(frame, "!!window.KavroApp && typeof KavroApp.subscribe === 'function'"));
        pagetest::recordTopics(frame);
        ASSERT_TRUE(pagetest::waitForScript(frame, "window.ready === true", 10000))
            << console->messages.join('\n').toStdString();
    }
    void TearDown() override { EXPECT_TRUE(console->messages.isEmpty()) << console->messages.join('\n').toStdString(); }

    QString eval(const std::string& script) { return view->eval(QString::fromStdString(script)); }
    std::vector<QJsonValue> topic(const char* name) { return pagetest::topicData(frame, QLatin1String(name)); }
    // Lets the page's deferred work (topics, timers, animation frames) run.
    void settle(int ms = 50) {
        QTest::qWait(ms);
        EXPECT_TRUE(pagetest::settleTimers(frame)) << "the page's timers did not run";
    }
    // Whether the script expression reads true within a few seconds: for
    // what the page does on a timer of its own, however loaded the machine.
    bool becomesTrue(const std::string& expression) {
        return QTest::qWaitFor([&] { return eval(expression) == "true"; }, 10000);
    }

    // The viewport point at fractions (fx, fy) of the first element of the
    // selector, after scrolling it into view.
    QPoint pointIn(const std::string& selector, double fx, double fy = 0.5) {
        const QString text = eval("(function () { var e = document.querySelector(" + Literal(selector) +
                                  "); if (!e) return ''; e.scrollIntoView(false); var r = e.getBoundingClientRect();"
                                  " return JSON.stringify([r.left + r.width * " +
                                  std::to_string(fx) + ", r.top + r.height * " + std::to_string(fy) + "]); })()");
        const QJsonArray a = QJsonDocument::fromJson(text.toUtf8()).array();
        return a.size() == 2 ? QPoint(int(a[0].toDouble()), int(a[1].toDouble())) : QPoint(-1, -1);
    }
    void click(const QPoint& p) {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    void clickIn(const std::string& selector, double fx = 0.5, double fy = 0.5) {
        const QPoint p = pointIn(selector, fx, fy);
        ASSERT_GE(p.x(), 0) << selector;
        click(p);
    }
    void move(const QPoint& p) {
        QMouseEvent event(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    static std::string Literal(const std::string& text) {
        const QByteArray a = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2).toStdString();
    }

    // n video sources "k0".. of 10 s at 30000/1001 frames per second, the
    // newest first, then published to the bin.
    void addVideos(int n, int first = 0) {
        eval("for (var i = " + std::to_string(first) + "; i < " + std::to_string(first + n) +
             "; ++i) { var k = 'k' + i; story.source_kumis.push(k);"
             " media[k] = {guid: k, type: 'video', subtype: 'video', duration: 10, frame_rate: 1001,"
             " frame_scale: 30000, spotmarks: [], thumbs: [], file_path: '/m/' + k + '.mp4', download_status: 2}; }"
             " publishMedia(); 1");
        settle();
    }
    QString rowKumis() {
        return eval(
            "JSON.stringify($('.source-bin--item').map(function () { return this.getAttribute('data-kumi');"
            " }).get())");
    }

    // Whether the page takes the storyboard's own model and components.
    bool withBoard = false;
    bool application = (pagetest::ensureApplication(), true);
    pagetest::TestHost host;
    std::unique_ptr<pagetest::TestView> view;
    pagetest::ConsolePage* console = nullptr;
    QWebFrame* frame = nullptr;
};

std::string Range(int from, int to) {
    std::string out = "[";
    for (int i = from; i < to; ++i) {
        out += (i > from ? ",\"k" : "\"k") + std::to_string(i) + "\"";
    }
    return out + "]";
}

// A moment of the 55th source focused from the storyboard rebuilds the
// window to sources 10 to 59, marks the moment and scrolls its row into
// sight; a clearing payload or an unknown id changes nothing.
TEST_F(EditView, FocusingAMomentShowsItsSource) {
    addVideos(60);
    eval(
        "var m = {id: 4242, kumi: 'k54', position: 0.25}; story.item_moment_map.k54 = [m];"
        " story.moment_order.push(m); 1");
    eval(
        "KavroApp.publish('userFocusSourceBinItem', {id: ''}, true); KavroApp.publish('userFocusSourceBinItem',"
        " 777, true); 1");
    EXPECT_EQ(rowKumis().toStdString(), Range(0, 50));
    eval("KavroApp.publish('userFocusSourceBinItem', 4242, true); 1");
    settle();
    EXPECT_EQ(rowKumis().toStdString(), Range(10, 60));
    EXPECT_EQ(eval("$('[data-kumi=k54] .item-moment-marker').hasClass('moment-focus')"), "true");
    // The row is scrolled into sight once the page's own timer has run.
    EXPECT_TRUE(becomesTrue("(function () { var a = document.querySelector('.source-bin-scroll').getBoundingClientRect();"
                            " var r = document.querySelector('[data-kumi=k54]').getBoundingClientRect();"
                            " return r.top >= a.top - 1 && r.bottom <= a.bottom + 1; })()"));
}

// Spotmarks: milliseconds of a video (one at the end drawn at 99.3 %,
// one before the start at 0), frames of a burst, the middle of a still.
TEST_F(EditView, SpotmarksAreDrawnWhereTheyLie) {
    eval(
        "story.source_kumis = ['v', 'b', 's'];"
        "media.v = {guid: 'v', type: 'video', subtype: 'video', duration: 20, frame_rate: 1001, frame_scale: 30000,"
        " spotmarks: [-5, 5000, 20000, 25000], thumbs: [], file_path: '/m/v.mp4'};"
        "media.b = {guid: 'b', type: 'photo', subtype: 'burst', duration: 1, frame_count: 30, frame_rate: 1,"
        " frame_scale: 30, spotmarks: [15], thumbs: [], file_path: '/m/b'};"
        "media.s = {guid: 's', type: 'photo', subtype: 'still', duration: 1, frame_rate: 0, frame_scale: 0,"
        " spotmarks: [1], thumbs: ['a.jpg', 'b.jpg'], file_path: '/m/s.jpg'}; publishMedia(); 1");
    auto lefts = [&](const char* kumi) {
        return eval(std::string("JSON.stringify($('[data-kumi=") + kumi +
                    "] .item-spotmark-marker').map(function () { return this.style.left; }).get())")
            .toStdString();
    };
    EXPECT_EQ(lefts("v"), R"(["0%","25%","99.3%","99.3%"])");
    EXPECT_EQ(lefts("b"), R"(["50%"])");
    EXPECT_EQ(lefts("s"), R"(["50%"])");
    EXPECT_EQ(eval("$('[data-kumi=s] .source-bin--thumb').length + ' ' + $('[data-kumi=s]').hasClass("
                   "'source-bin--item_photo') + ' ' + $('[data-kumi=v] .source-bin--type i').attr('class') + ' ' +"
                   " $('[data-kumi=v] .source-bin--duration').text()"),
              "1 true icon icon-videoglyph 0:20");
}

// Clicks on rows add moments: a video at the click's place with the frame
// the play head shows, a burst with its multiplier, a still photo only on
// its thumbnail, at 0.5; the full storyboard refuses with the limit notice.
TEST_F(EditView, ClicksAddMoments) {
    eval(
        "story.source_kumis = ['v', 'b', 's'];"
        "media.v = {guid: 'v', type: 'video', subtype: 'video', duration: 10, frame_rate: 1001, frame_scale: 30000,"
        " spotmarks: [], thumbs: [], file_path: '/m/v.mp4'};"
        "media.b = {guid: 'b', type: 'photo', subtype: 'burst', duration: 1, frame_count: 30, frame_rate: 1,"
        " frame_scale: 30, spotmarks: [], thumbs: [], file_path: '/m/b'};"
        "media.s = {guid: 's', type: 'photo', subtype: 'still', duration: 1, frame_rate: 0, frame_scale: 0,"
        " spotmarks: [], thumbs: [], file_path: '/m/s.jpg'}; publishMedia(); playheadFrame = 120; 1");
    clickIn("[data-kumi=v] .source-bin--marks", 0.25);
    eval("playheadFrame = 10; 1");
    clickIn("[data-kumi=b] .source-bin--marks", 0.5);
    // Beside the still's one thumbnail, then on it.
    clickIn("[data-kumi=s]", 0.9);
    clickIn("[data-kumi=s] .source-bin--thumb", 0.8);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 3u);
    const QJsonObject v = added[0].toObject(), b = added[1].toObject(), s = added[2].toObject();
    EXPECT_NEAR(v["position"].toDouble(), 0.25, 0.01);
    EXPECT_EQ(v["frame"].toDouble(), 120);
    EXPECT_NEAR(v["total_frames"].toDouble(), 10 * 30000.0 / 1001, 1e-6);
    EXPECT_EQ(v["kumi"].toString(), "v");
    EXPECT_EQ(v["duration"].toDouble(), 10);
    EXPECT_FALSE(v["is_undo"].toBool());
    EXPECT_FALSE(v.contains("moments_order"));
    // 30 frames: multiplier 15, frame round(10 * 15 - 7.5), total 450.
    EXPECT_EQ(b["frame"].toDouble(), 143);
    EXPECT_EQ(b["total_frames"].toDouble(), 450);
    EXPECT_EQ(s["position"].toDouble(), 0.5);
    EXPECT_EQ(s["frame"].toDouble(), 1);
    for (const QJsonValue& m : added) {
        const int id = m.toObject()["id"].toInt();
        EXPECT_TRUE(id >= 0 && id <= 99998) << id;
    }
    EXPECT_EQ(eval("$('[data-kumi=v] .item-moment-marker').length"), "1");

    eval("KavroApp.publish('userUpdateStoryboard', {moments: [1], limit_reached: true}, true); 1");
    clickIn("[data-kumi=v] .source-bin--marks", 0.5);
    EXPECT_EQ(topic("userAddMoment").size(), 3u);
    EXPECT_EQ(topic("momentLimit").size(), 1u);
}

// Moving the pointer along a row moves its play-head line and scrubs the
// preview through the source on every other animation frame; a still photo
// scrubs only over its thumbnail.
TEST_F(EditView, PointerMovesScrubTheSource) {
    addVideos(1);
    for (double f : {0.2, 0.4, 0.6, 0.8}) {
        move(pointIn("[data-kumi=k0] .source-bin--marks", f));
        QTest::qWait(40);
    }
    settle(100);
    const auto scrubs = topic("userSetPlayhead");
    ASSERT_GE(scrubs.size(), 1u);
    ASSERT_LE(scrubs.size(), 2u) << "every other frame";
    EXPECT_NEAR(scrubs[0].toObject()["position"].toDouble(), 0.2, 0.01);
    EXPECT_EQ(scrubs[0].toObject()["kumi"].toString(), "k0");
    // The line is 1.5625 em (25 px) left of the pointer.
    const int x = pointIn("[data-kumi=k0] .source-bin--marks", 0.8).x();
    EXPECT_NEAR(eval("parseFloat($('[data-kumi=k0] .source-bin--playhead').css('left'))").toDouble(), x - 25, 1.0);
}

// A photo sequence of more than 99 frames takes the multiplier 1001/1000.
TEST_F(EditView, LongSequencesTakeTheSmallMultiplier) {
    eval(
        "story.source_kumis = ['t']; media.t = {guid: 't', type: 'photo', subtype: 'timelapse', duration: 10,"
        " frame_count: 300, frame_rate: 1, frame_scale: 30, spotmarks: [150], thumbs: [], file_path: '/m/t'};"
        " publishMedia(); playheadFrame = 500; 1");
    EXPECT_EQ(eval("$('[data-kumi=t] .item-spotmark-marker')[0].style.left + ' ' + $('[data-kumi=t]"
                   " .source-bin--type i').attr('class')"),
              "50% icon icon-timelapseglyph");
    clickIn("[data-kumi=t] .source-bin--marks", 0.5);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 1u);
    // Frame min(300, 500) = 300: round(300 * 1.001 - 0.5005) = 300, total round(300.3) = 300.
    EXPECT_EQ(added[0].toObject()["frame"].toDouble(), 300);
    EXPECT_EQ(added[0].toObject()["total_frames"].toDouble(), 300);
}

// Removing a row with moments asks first; the confirmed removal drops the
// row, tops the window up from below and has the storyboard drop its
// moments. A removed moment's undo draws its marker again and restores it.
TEST_F(EditView, RemovingRowsAndUndoingMoments) {
    addVideos(52);
    clickIn("[data-kumi=k1] .source-bin--marks", 0.5);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 1u);
    const QJsonObject moment = added[0].toObject();

    // The removal record carries the row itself: the page keeps its other
    // members.
    eval(
        "var removals = []; KavroApp.subscribe('userRemoveItem', function (d) { removals.push([d.kumi,"
        " d.has_moments, d.confirmed, d.item_molecule instanceof KavroApp.KavroUIStorySourceBinItem]); });"
        " $('[data-kumi=k1] .source-bin--delete').show(); 1");
    clickIn("[data-kumi=k1] .source-bin--delete");
    EXPECT_EQ(eval("JSON.stringify(removals)"), R"([["k1",true,false,true]])");
    // The page's notice asks; cancelled, nothing goes.
    ASSERT_EQ(eval("$('.KavroUIStoryItemRemoveModal').is(':visible')"), "true");
    clickIn(".KavroUIStoryItemRemoveModal .story-notice-cancel");
    EXPECT_EQ(eval("$('.KavroUIStoryItemRemoveModal').is(':visible') + ' ' + $('[data-kumi=k1]').length"), "false 1")
        << "nothing goes before the confirmation";

    // The moment is removed on the board and its removal undone: the
    // marker comes back and the moment is added again as an undo.
    const std::string record = QJsonDocument(moment).toJson(QJsonDocument::Compact).toStdString();
    eval("KavroApp.publish('userRemoveMoment', " + record + ", true); 1");
    EXPECT_EQ(eval("$('[data-kumi=k1] .item-moment-marker').length"), "0");
    eval("var r = " + record +
         "; r.moments_order = [r.id]; KavroApp.publish('userUndoAction', {topic:"
         " 'userRemoveMoment', payload: r}, true); 1");
    settle();
    EXPECT_EQ(eval("$('[data-kumi=k1] .item-moment-marker').length"), "1");
    const auto again = topic("userAddMoment");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[1].toObject()["is_undo"].toBool());
    EXPECT_EQ(again[1].toObject()["id"].toInt(), moment["id"].toInt());
    EXPECT_EQ(again[1].toObject()["moments_order"].toArray().size(), 1);

    // Asked again and confirmed in the notice.
    eval("$('[data-kumi=k1] .source-bin--delete').show(); 1");
    clickIn("[data-kumi=k1] .source-bin--delete");
    clickIn(".KavroUIStoryItemRemoveModal .story-notice-remove");
    settle();
    EXPECT_EQ(eval("$('[data-kumi=k1]').length + ' ' + $('.source-bin--item').length + ' ' +"
                   " $('.source-bin--item').last().attr('data-kumi')"),
              "0 50 k50");
    ASSERT_EQ(topic("userRemoveSource").size(), 1u);
    EXPECT_EQ(topic("userRemoveSource")[0].toObject()["kumi"].toString(), "k1");

    // A row without moments goes at once; removal is refused during the
    // preview.
    eval("KavroApp.publish('userPreviewStoryboard', {}, true); $('[data-kumi=k2] .source-bin--delete').show(); 1");
    clickIn("[data-kumi=k2] .source-bin--delete");
    EXPECT_EQ(eval("removals.length"), "3") << "the two asks and the confirmation only";
    eval("KavroApp.publish('userPauseStoryboard', {}, true); 1");
    clickIn("[data-kumi=k2] .source-bin--delete");
    EXPECT_EQ(eval("$('[data-kumi=k2]').length"), "0");
}

// A moment edited in the moment editor moves its marker to the position the
// story now holds for it.
TEST_F(EditView, EditedMomentsMoveTheirMarkers) {
    addVideos(1);
    clickIn("[data-kumi=k0] .source-bin--marks", 0.25);
    ASSERT_EQ(topic("userAddMoment").size(), 1u);
    const int id = topic("userAddMoment")[0].toObject()["id"].toInt();
    eval(
        "story.item_moment_map.k0[0].position = 0.75; KavroApp.publish('modelMomentMetadataUpdate', {kumi: 'k0',"
        " id: " +
        std::to_string(id) + "}, true); 1");
    EXPECT_EQ(eval("$('[data-kumi=k0] .item-moment-marker')[0].style.left"), "75%");
}

// Music view: titles and tags from the service go in as text; a tag click
// asks for the filter by the tag's own value; History tags do not filter;
// the filter panel shows the tag's name.
TEST_F(EditView, TracksShowServiceTextsAsText) {
    eval(
        "catalog = {1: {id: 1, title: '<b>Bold</b> & co', genre: '<i>rock</i>', vibes: ['calm<img src=x>'],"
        " download_state: 2}, 2: {id: 2, title: 'Two', genre: 'pop', vibes: [], download_state: 1}};"
        " recent = [1]; KavroApp.publish('modelPublishMusic', musicOps, true); 1");
    EXPECT_EQ(eval("$('.tracklist-all .track').first().find('.track-title').text()"), "<b>Bold</b> & co");
    EXPECT_EQ(eval("$('.tracklist-all b, .tracklist-all i.rock, .tracklist img').length"), "0");
    EXPECT_EQ(eval("JSON.stringify($('.tracklist-all .track').first().find('.track-tag').map(function () {"
                   " return $(this).text(); }).get())"),
              R"(["<i>rock</i>","calm<img src=x>"])");
    EXPECT_EQ(eval("$('.tracklist-recent .KavroJSTagSelector').length + ' ' + $('.tracklist-all"
                   " .KavroJSTagSelector').length"),
              "0 3");
    EXPECT_EQ(eval("$('.tracklist-all .track').eq(1).hasClass('is-downloading')"), "true");
    // Until the song is here, the loading animation stands in for the play
    // control; the song's update draws the play control.
    const std::string second = "$('.tracklist-all .track').eq(1)";
    eval("$('body').removeClass('YSEditViewWrapper').addClass('YSMusicViewWrapper'); 1");
    EXPECT_EQ(eval(second + ".find('.track-loading').css('display') + ' ' + " + second +
                   ".find('.icon-playcircle').css('display')"),
              "inline-block none");
    eval("catalog[2].download_state = 2; KavroApp.publish('modelUpdateSong', {song_id: 2}, true); 1");
    EXPECT_EQ(eval(second + ".find('.track-loading').css('display') + ' ' + " + second +
                   ".find('.icon-playcircle').css('display') + ' ' + " + second + ".attr('class')"),
              "none inline KavroUIStoryTrack track");

    clickIn(".tracklist-all .track:first-child .track-tag");
    const auto tags = topic("userSelectTag");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].toObject()["tag"].toString(), "<i>rock</i>");

    eval("KavroApp.publish('userSelectTag', {filtered_track_ids: [1], filtered_by_tag: '<i>rock</i>'}, true); 1");
    EXPECT_EQ(eval("$('.tracklist-filter').is(':visible') + ' ' + $('.tracklist-filter-tag').text() + ' ' +"
                   " $('.tracklist-tags .track').length"),
              "true <i>rock</i> 1");
    clickIn(".tracklist-filter-all");
    EXPECT_EQ(eval("$('.tracklist-filter').is(':visible') + ' ' + $('.tracklist-wrapper').is(':visible')"),
              "false true");

    // Tabs.
    // A tab's click goes round the bus before the list changes.
    clickIn(".tracklist-tab-recent");
    EXPECT_TRUE(becomesTrue("$('.tracklist-wrapper').hasClass('show-recent') && $('.tracklist-recent').is(':visible')"));
    clickIn(".tracklist-tab-all");
    EXPECT_TRUE(becomesTrue("!$('.tracklist-wrapper').hasClass('show-recent')"));

    // Play control: the track plays and is picked; another's pick stops it.
    clickIn(".tracklist-all .track:first-child .track-play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topic("userSelectTrack").empty(); }, 10000));
    auto picks = topic("userSelectTrack");
    EXPECT_EQ(QJsonDocument(picks.back().toObject()).toJson(QJsonDocument::Compact),
              R"({"catalog_id":1,"is_active":true,"is_selected":true})");
    EXPECT_EQ(eval("$('.tracklist-all .track').first().is('.is-active.is-selected')"), "true");
    eval("KavroApp.publish('modelMusicPreviewStopped', {}, true); 1");
    EXPECT_EQ(eval("$('.tracklist-all .track').first().attr('class')"), "KavroUIStoryTrack track is-selected");
}

// "Add to Video": with moments that would not fit it asks first, naming
// their number; otherwise it changes the song at once; undo brings the
// earlier song back as an undo.
TEST_F(EditView, AddToVideoAndItsUndo) {
    eval(
        "catalog = {1: {id: 1, title: 'One', durations: [30]}, 2: {id: 2, title: 'Two', durations: [30]}};"
        " KavroApp.publish('modelPublishMusic', musicOps, true);"
        " KavroApp.publish('userChangeTrack', {song_id: 1}, true);"
        " KavroApp.publish('userSelectTrack', {catalog_id: 2, is_active: true, is_selected: true}, true);"
        " KavroApp.publish('storyboardHideExtaMoments', {hiddenMomentsCount: 2}, true);"
        " $('body').removeClass('YSEditViewWrapper').addClass('YSMusicViewWrapper'); 1");
    EXPECT_EQ(eval("$('.KavroUIStoryMusicViewAdd button').hasClass('button-disabled')"), "false");
    clickIn(".KavroUIStoryMusicViewAdd button");
    settle();
    ASSERT_EQ(topic("confirmChangeSong").size(), 1u);
    EXPECT_EQ(topic("confirmChangeSong")[0].toObject()["hiddenMomentsCount"].toInt(), 2);
    // The page's notice names the moments that go; "Yes" changes the song.
    const size_t before = topic("userSelectTrack").size();
    ASSERT_EQ(eval("$('.KavroUIStoryConfirmSongChangeModal').is(':visible')"), "true");
    EXPECT_NE(eval("$('.KavroUIStoryConfirmSongChangeModal .modal-body').text()").indexOf(QLatin1Char('2')), -1);
    clickIn(".KavroUIStoryConfirmSongChangeModal .story-notice-yes");
    auto selects = topic("userSelectTrack");
    ASSERT_EQ(selects.size(), before + 1);
    EXPECT_EQ(QJsonDocument(selects.back().toObject()).toJson(QJsonDocument::Compact),
              R"({"add_to_video":true,"catalog_id":2,"from_click":true,"is_undo":false,"previous_catalog_id":1,)"
              R"("view":".YSEditView"})");
    // The body returns to the edit view; the music view's song panel shows
    // from the first pick on.
    EXPECT_EQ(eval("document.body.className + ' ' + $('.music-wrapper.YSMusicView').hasClass('hidden')"),
              "YSEditViewWrapper false");

    eval("KavroApp.publish('userUndoAction', {topic: 'userSelectTrack', payload: " +
         QJsonDocument(selects.back().toObject()).toJson(QJsonDocument::Compact).toStdString() + "}, true); 1");
    settle();
    selects = topic("userSelectTrack");
    EXPECT_EQ(QJsonDocument(selects.back().toObject()).toJson(QJsonDocument::Compact),
              R"({"add_to_video":true,"catalog_id":1,"from_click":true,"is_undo":true,"view":".YSEditView"})");

    // A song that holds every moment changes at once.
    eval(
        "KavroApp.publish('storyboardHideExtaMoments', {hiddenMomentsCount: 0}, true);"
        " $('body').removeClass('YSEditViewWrapper').addClass('YSMusicViewWrapper'); 1");
    clickIn(".KavroUIStoryMusicViewAdd button");
    EXPECT_EQ(topic("confirmChangeSong").size(), 1u);
    EXPECT_EQ(topic("userSelectTrack").back().toObject()["catalog_id"].toInt(), 2);
}

// The music button and the song title open the music view only with
// moments on the board (else the no-moments notice); the title does
// nothing during the preview.
TEST_F(EditView, MusicViewNeedsMoments) {
    addVideos(1);
    eval(
        "catalog = {1: {id: 1, title: 'Song', durations: [30]}}; KavroApp.publish('modelPublishMusic', musicOps,"
        " true); 1");
    EXPECT_EQ(eval("$('.KavroJSSongTitle').text()"), "Song");
    clickIn(".KavroUIStoryMusicButton button");
    clickIn(".KavroJSSongTitle");
    auto views = topic("userSelectTrack");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].toObject()["view"].toString(), "YSNoMomentsView");
    EXPECT_EQ(views[1].toObject()["view"].toString(), "YSNoMomentsView");
    EXPECT_EQ(eval("document.body.className"), "YSEditViewWrapper");

    clickIn("[data-kumi=k0] .source-bin--marks", 0.5);
    clickIn(".KavroUIStoryMusicButton button");
    views = topic("userSelectTrack");
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2].toObject()["view"].toString(), ".YSMusicView");
    EXPECT_EQ(eval("document.body.className + ' ' + analytics.length"), "YSMusicViewWrapper 1");
    clickIn(".KavroUIStoryMusicViewCancel button");
    EXPECT_EQ(eval("document.body.className"), "YSEditViewWrapper");

    eval("KavroApp.publish('userPreviewStoryboard', {}, true); 1");
    const size_t before = topic("userSelectTrack").size();
    clickIn(".KavroJSSongTitle");
    EXPECT_EQ(topic("userSelectTrack").size(), before);
    EXPECT_EQ(eval("$('.KavroUIStoryMusicButton').is(':visible') + ' ' + $('.KavroUIStorySaveButton')"
                   ".is(':visible') + ' ' + $('.KavroUIStoryReset').is(':visible')"),
              "false false false");
}

// Duration: the options are the song's lengths, rounded and sorted; a
// choice is published with the earlier one; undo goes back only to a
// length the song offers.
TEST_F(EditView, DurationOptionsAndUndo) {
    eval(
        "catalog = {1: {id: 1, title: 'Song', durations: [60, 15.2, 30.4]}, 2: {id: 2, title: 'Short',"
        " durations: [8, 15]}}; KavroApp.publish('modelPublishMusic', musicOps, true);"
        " KavroApp.publish('userChangeTrack', {song_id: 1, add_to_video: true}, true); 1");
    EXPECT_EQ(eval("$('.zevidazaraz-duration-selected').text()"), "30 Seconds");
    EXPECT_EQ(eval("JSON.stringify($('.zevidazaraz-duration-option').map(function () { return [$(this).text(),"
                   " this.getAttribute('data-duration'), this.getAttribute('aria-label')]; }).get())"),
              R"(["15 Seconds","15","15 seconds","30 Seconds","30","30 seconds","60 Seconds","60","60 seconds"])");
    // Open the drop-down (it shows while focused) and pick 60.
    eval("$('.zevidazaraz-duration').focus(); 1");
    clickIn(".zevidazaraz-duration-option[data-duration='60']");
    auto changes = topic("userChangeDuration");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(QJsonDocument(changes[0].toObject()).toJson(QJsonDocument::Compact),
              R"({"duration":60,"is_undo":false,"previous_duration":30})");
    EXPECT_EQ(eval("$('.zevidazaraz-duration-selected').text()"), "60 Seconds");

    eval(
        "KavroApp.publish('userUndoAction', {topic: 'userChangeDuration', payload: {duration: 60,"
        " previous_duration: 30}}, true); 1");
    settle();
    changes = topic("userChangeDuration");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(QJsonDocument(changes[1].toObject()).toJson(QJsonDocument::Compact),
              R"({"duration":30,"is_undo":true,"previous_duration":60})");
    // A song without 45 s: undo to 45 does nothing.
    eval(
        "KavroApp.publish('userUndoAction', {topic: 'userChangeDuration', payload: {duration: 30,"
        " previous_duration: 45}}, true); 1");
    settle();
    EXPECT_EQ(topic("userChangeDuration").size(), 2u);
    eval("KavroApp.publish('userResetZevidazaraz', {confirmed: true}, true); 1");
    EXPECT_EQ(eval("$('.zevidazaraz-duration-selected').text()"), "30 Seconds");
}

// Save is enabled by the first moment and disabled by an empty board; start
// over asks for the clear; an applied outro gives the lower half's parts
// 85 % and the no-outro entry takes it back.
TEST_F(EditView, SaveStartOverAndOutroRoom) {
    clickIn(".KavroUIStorySaveButton button");
    EXPECT_TRUE(topic("userStartSaveStoryboard").empty());
    eval(
        "KavroApp.publish('userUpdateStoryboard', {action: 'userAddMoment', moments: [3],"
        " limit_reached: false, previous_moment_molecules_order: []}, true); 1");
    clickIn(".KavroUIStorySaveButton button");
    EXPECT_EQ(topic("userStartSaveStoryboard").size(), 1u);
    eval("KavroApp.publish('userUpdateStoryboard', {action: 'userRemoveMoment', moments: []}, true); 1");
    EXPECT_EQ(eval("$('.KavroUIStorySaveButton button').hasClass('button-disabled')"), "true");

    clickIn(".KavroUIStoryReset button");
    EXPECT_EQ(topic("userClearSourceBin").size(), 1u);

    const std::string widths =
        "JSON.stringify($('.music-wrapper.YSEditView > .bumper-padded').map(function () {"
        " return Math.round(100 * this.getBoundingClientRect().width / this.parentNode.getBoundingClientRect().width);"
        " }).get())";
    eval(
        "story.selected_outro_id = 3; KavroApp.publish('userOpenBumpers', {}, true);"
        " KavroApp.publish('userCloseBumpers', {}, true); 1");
    EXPECT_EQ(eval("$('.KavroUIStoryEditView').is(':visible')"), "true");
    EXPECT_EQ(eval(widths), "[85,85,85,14]");
    eval("story.selected_outro_id = -1; KavroApp.publish('userCloseBumpers', {}, true); 1");
    EXPECT_EQ(eval("$('.music-wrapper.YSEditView .has-bumper').length"), "0");

    // The moment editor takes over the body and gives it back.
    eval("KavroApp.publish('userOpenMoment', {moment: 3}, true); 1");
    EXPECT_EQ(eval("document.body.className + ' ' + $('.KavroUIStoryEditView').is(':visible')"),
              "YSAdvancedViewWrapper false");
    eval("KavroApp.publish('userApplyMomentChanges', {}, true); 1");
    EXPECT_EQ(eval("document.body.className + ' ' + $('.KavroUIStoryEditView').is(':visible')"),
              "YSEditViewWrapper true");
}

// The edit view with the storyboard's own model and components.
class EditViewWithBoard : public EditView {
protected:
    EditViewWithBoard() { withBoard = true; }
};

// Rows clicked in the source bin become boxes on the storyboard, which
// enables "Save"; pressing a box marks its moment in its source's row; the
// full board refuses another moment with the limit notice; removing a
// source takes its moments off the board.
TEST_F(EditViewWithBoard, MomentsGoFromTheBinToTheBoard) {
    eval(
        "catalog = {1: {id: 1, title: 'Song', durations: [30], duration_seconds: 30.4,"
        " music_source_file_short_name: 'click30.wav', marks: [[{music_seconds: 15}],"
        " [{music_seconds: 8}, {music_seconds: 20}], [{music_seconds: 5}, {music_seconds: 12.5},"
        " {music_seconds: 20}]]}}; KavroApp.publish('modelPublishMusic', musicOps, true);"
        " KavroApp.publish('userChangeTrack', {song_id: 1, add_to_video: true}, true); 1");
    addVideos(4);
    const std::string boxes =
        "JSON.stringify($('.moments-container > [data-momentid]').map(function () {"
        " return Number(this.getAttribute('data-momentid')); }).get())";
    EXPECT_EQ(eval("$('.KavroUIStorySaveButton button').hasClass('button-disabled')"), "true");
    for (const char* row : {"k0", "k1", "k2"}) {
        clickIn(std::string("[data-kumi=") + row + "] .source-bin--marks", 0.5);
    }
    settle(100);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 3u);
    QJsonArray ids;
    for (const QJsonValue& m : added) {
        ids.append(m.toObject()["id"].toInt());
    }
    EXPECT_EQ(eval(boxes), QJsonDocument(ids).toJson(QJsonDocument::Compact));
    EXPECT_EQ(eval("$('.KavroUIStorySaveButton button').hasClass('button-disabled')"), "false");
    const auto updates = topic("userUpdateStoryboard");
    ASSERT_FALSE(updates.empty());
    EXPECT_TRUE(updates.back().toObject()["limit_reached"].toBool());

    // The song has no mark list for a fourth moment.
    clickIn("[data-kumi=k3] .source-bin--marks", 0.5);
    EXPECT_EQ(topic("userAddMoment").size(), 3u);
    EXPECT_EQ(topic("momentLimit").size(), 1u);

    // Pressing the second box focuses its moment in row k1.
    const QPoint box = pointIn(".moments-container > [data-momentid]:nth-child(2)", 0.5);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, box);
    settle(100);
    EXPECT_EQ(eval("$('[data-kumi=k1] .item-moment-marker').hasClass('moment-focus') + ' ' +"
                   " $('[data-kumi=k0] .item-moment-marker').hasClass('moment-focus')"),
              "true false");

    // The middle moment deleted on the board loses its marker in row k1; its
    // undo (as the undo stack replays the removal) brings marker and box back
    // in their old place.
    eval(
        "var removed = []; KavroApp.subscribe('userRemoveMoment', function (r) { removed.push(r); });"
        " $('.moments-container > [data-momentid]').eq(1).find('.moment-delete').click(); 1");
    settle(100);
    EXPECT_EQ(eval("$('[data-kumi=k1] .item-moment-marker').length + ' ' + removed.length"), "0 1");
    EXPECT_EQ(eval(boxes), QJsonDocument(QJsonArray{ids[0], ids[2]}).toJson(QJsonDocument::Compact));
    eval(
        "KavroApp.publish('userUndoAction', {topic: 'userRemoveMoment', payload: removed[0], stack_size: 0}, true);"
        " 1");
    settle(100);
    EXPECT_EQ(eval("$('[data-kumi=k1] .item-moment-marker').length"), "1");
    EXPECT_EQ(eval(boxes), QJsonDocument(ids).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(topic("userAddMoment").back().toObject()["is_undo"].toBool());

    // Removing source k0 (confirmed) takes its box off the board.
    eval("KavroApp.publish('userRemoveItem', {kumi: 'k0', has_moments: true, confirmed: true}, true); 1");
    settle(100);
    ids.removeFirst();
    EXPECT_EQ(eval(boxes), QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

}  // namespace
