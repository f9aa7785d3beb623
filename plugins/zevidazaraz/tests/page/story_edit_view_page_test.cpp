// The storyteller's edit view on the real page through the host: clips and
// stills made by ffmpeg added to the media stand-in and opened in the
// storyteller fill the source bin; real mouse clicks on its rows add
// moments; the music view reads the music stand-in's catalog.
#include <QtTest/QTest>

#include "StoryPageFixture.h"
#include "kavro/messages/sync/PVMsgSyncService.h"
#include "kavro/services/testing/Wire.h"

namespace {

using namespace storypage;
using kavro::services::testing::Wire;
using PVMessageBus::SyncMsgs::PVMsgMediaSyncUpdate;

class EditViewPage : public StoryPage {
protected:
    // n clips "clip<i>.mp4" of seconds at 30000/1001 frames per second
    // added to the media stand-in (spotmarks Spotmarks each). Returns: their
    // kumis, in the order added.
    std::vector<std::string> addClips(int n, int seconds = 4, int spotmarks = 0) {
        std::vector<std::string> kumis;
        // One clip made by ffmpeg, copied under the other names.
        const std::string first = media.file("clip" + std::to_string(clips) + ".mp4");
        EXPECT_TRUE(
            kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=" + std::to_string(seconds),
                        "-pix_fmt", "yuv420p", "-c:v", "libx264", first}));
        for (int i = 0; i < n; ++i) {
            const std::string clip = media.file("clip" + std::to_string(clips + i) + ".mp4");
            if (i > 0) {
                std::filesystem::copy_file(first, clip);
            }
            kumis.push_back(addMedia(clip, "video", spotmarks));
            EXPECT_FALSE(kumis.back().empty());
        }
        clips += n;
        return kumis;
    }
    // A still photo of ffmpeg's test picture. Returns: its kumi.
    std::string addStill(int spotmarks = 0) {
        const std::string still = media.file("still.jpg");
        EXPECT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", still}));
        return addMedia(still, "still", spotmarks);
    }
    // A burst of n pictures numbered as cameras number them. Returns: its
    // kumi.
    std::string addBurst(int n) {
        const std::string first = media.file("G0010001.JPG");
        EXPECT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-frames:v", std::to_string(n),
                                media.file("G001%04d.JPG")}));
        return addMedia(first, "burst");
    }
    // Opens the storyteller with these sources, as the media library does,
    // and waits until the bin shows rows rows.
    void open(const std::vector<std::string>& kumis, int rows) {
        QJsonArray list;
        for (const std::string& k : kumis) {
            list.append(QString::fromStdString(k));
        }
        // The page's own opening (the View menu's show, no media) is answered
        // first, as it is long before a user picks media in the library.
        ASSERT_TRUE(pagetest::waitFor([&] { return !topic("modelPublishMedia").empty(); }, 20000)) << consoleText();
        plugin()->showPlugin(QString::fromUtf8(QJsonDocument(QJsonObject{{"media", list}}).toJson()));
        ASSERT_TRUE(pagetest::waitFor([&] { return eval("$('.source-bin--item').length").toInt() == rows; }, 20000))
            << consoleText()
            << eval(
                   "JSON.stringify([KavroApp.KavroStoryState.getSourceKumis(), $('.source-bin--item').length,"
                   " window.__kavroTopics.map(function (r) { return r.topic; }).join(' ')])")
                   .toStdString();
        settle();
    }
    void settle(int ms = 100) {
        QTest::qWait(ms);
        EXPECT_TRUE(pagetest::settleTimers(frame)) << "the page's timers did not run";
    }

    QString ev(const std::string& script) { return eval(QString::fromStdString(script)); }
    // The viewport point at fractions (fx, fy) of the first element of the
    // selector, after scrolling it into view.
    QPoint pointIn(const std::string& selector, double fx, double fy = 0.5) {
        const QString text = ev("(function () { var e = document.querySelector(" + Literal(selector).toStdString() +
                                "); if (!e) return ''; e.scrollIntoView(false); var r = e.getBoundingClientRect();"
                                " return JSON.stringify([r.left + r.width * " +
                                std::to_string(fx) + ", r.top + r.height * " + std::to_string(fy) + "]); })()");
        const QJsonArray a = QJsonDocument::fromJson(text.toUtf8()).array();
        return a.size() == 2 ? QPoint(int(a[0].toDouble()), int(a[1].toDouble())) : QPoint(-1, -1);
    }
    // Clicks there once nothing covers the element (the page's loading
    // overlay goes once the story is open), as the user waits for it.
    void clickIn(const std::string& selector, double fx = 0.5, double fy = 0.5) {
        const QPoint p = pointIn(selector, fx, fy);
        ASSERT_GE(p.x(), 0) << selector;
        const std::string hit =
            "(function () { var e = document.querySelector(" + Literal(selector).toStdString() +
            "), h = document.elementFromPoint(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) +
            "); return !!h && (e === h || e.contains(h)) ? '' :" + " String(h && h.className); })()";
        EXPECT_TRUE(pagetest::waitFor([&] { return ev(hit).isEmpty(); }, 10000))
            << selector << " under " << ev(hit).toStdString();
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    QString rowKumis() {
        return eval(
            QStringLiteral("JSON.stringify($('.source-bin--item').map(function () {"
                           " return this.getAttribute('data-kumi'); }).get())"));
    }
    // The selector of the source bin's row of a kumi.
    static std::string Row(const std::string& kumi) { return "[data-kumi=\"" + kumi + "\"]"; }
    static std::string Kumis(const std::vector<std::string>& kumis) {
        QJsonArray list;
        for (const std::string& k : kumis) {
            list.append(QString::fromStdString(k));
        }
        return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
    }

    // Publishes the sync service's state of an item, as the sync service
    // does.
    void syncState(const std::string& kumi, int status, int error = 0, double progress = 0,
                   const std::string& path = std::string()) {
        PVMsgMediaSyncUpdate update;
        update.kumi.setVal(kumi);
        update.syncStatus.setVal(status);
        update.errorNumber.setVal(error);
        update.progress.setVal(progress);
        update.path.setVal(path);
        ASSERT_TRUE(obs->publish(update.Topic(), Wire(update)));
    }

    // The page for a user who has seen the storyteller's welcome before.
    void startEditPage() {
        startPage(QString(), [](const std::string& home) {
            ASSERT_TRUE(WriteSettings(home, "{\"LocalStorageDomain_story_tutorial_first_time\":\"NO\"}"));
        });
    }

    int clips = 0;  // clips made so far
};

// The empty bin offers "ADD MEDIA", which asks for the media library; a
// source that left the library takes its row with it; a full reset empties
// the bin, a clear of the board alone does not.
TEST_F(EditViewPage, EmptyBinAndResets) {
    startEditPage();
    open({}, 0);
    // The notice that the story has no videos is closed.
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return ev("$('.KavroUIStoryNoVideosModal').is(':visible')") == QLatin1String("true"); }, 10000));
    pagetest::closeModals(frame);
    settle();
    EXPECT_EQ(ev("$('.source-bin--empty').is(':visible') + ' ' + $('.source-bin--add-media').text()"),
              "true ADD MEDIA");
    clickIn(".source-bin--add-media");
    // The closed notice asked for the library too; the bin's ask is its own.
    std::vector<std::string> asks;
    for (const QJsonValue& v : topic("userViewMedia")) {
        if (v.toObject()["referer"].toString() == "KavroUIStorySourceBin") {
            asks.push_back(Compact(v));
        }
    }
    EXPECT_EQ(asks, std::vector<std::string>{R"({"referer":"KavroUIStorySourceBin","target":"KavroHalvanePlugin"})"});
    host->window().showPage(kStoryPage);

    const auto kumis = addClips(3, 1);
    open(kumis, 3);
    // In the order the media library gave them.
    EXPECT_EQ(rowKumis().toStdString(), Kumis(kumis));
    publish("userRemoveMedia", QString::fromStdString("{\"kumi\":\"" + kumis[1] + "\"}"));
    settle();
    EXPECT_EQ(rowKumis().toStdString(), Kumis({kumis[0], kumis[2]}));
    publish("userResetZevidazaraz", "{\"confirmed\":true,\"storyboard_only\":true}");
    EXPECT_EQ(rowKumis().toStdString(), Kumis({kumis[0], kumis[2]}));
    publish("userResetZevidazaraz", "{\"confirmed\":true}");
    EXPECT_EQ(rowKumis().toStdString(), "[]");
    EXPECT_EQ(ev("$('.source-bin--empty').is(':visible')"), "true");
}

// Spotmarks of a video (the stand-in's at 1, 2 and 3 s of a 4 s clip) are
// drawn at their share of its duration, a still's in its middle; the rows
// show their type and length.
TEST_F(EditViewPage, SpotmarksAreDrawnWhereTheyLie) {
    startEditPage();
    const auto kumis = addClips(1, 4, 3);
    const std::string still = addStill(1);
    open({kumis[0], still}, 2);
    auto lefts = [&](const std::string& kumi) {
        return ev("JSON.stringify($('" + Row(kumi) +
                  " .item-spotmark-marker').map(function () { return this.style.left; }).get())")
            .toStdString();
    };
    EXPECT_EQ(lefts(kumis[0]), R"(["25%","50%","75%"])");
    EXPECT_EQ(lefts(still), R"(["50%"])");
    const std::string row = "$('" + Row(kumis[0]) + "')";
    EXPECT_EQ(
        ev(row + ".find('.source-bin--type i').attr('class') + ' ' + " + row +
           ".find('.source-bin--duration').text() + ' ' + $('" + Row(still) + "').hasClass('source-bin--item_photo')"),
        "icon icon-videoglyph 0:04 true");
}

// Clicks on rows add moments: a video at the click's place, counting its
// frames as ffprobe does; a burst at the click's place; a still photo only
// on its thumbnail, at 0.5.
TEST_F(EditViewPage, ClicksAddMoments) {
    startEditPage();
    const auto kumis = addClips(1, 4);
    const std::string burst = addBurst(6), still = addStill();
    open({kumis[0], burst, still}, 3);
    clickIn(Row(kumis[0]) + " .source-bin--marks", 0.25);
    clickIn(Row(burst) + " .source-bin--marks", 0.5);
    // Beside the still's one thumbnail, then on it.
    EXPECT_EQ(ev("$('" + Row(still) + " .source-bin--thumb').length"), "1");
    clickIn(Row(still), 0.9);
    clickIn(Row(still) + " .source-bin--thumb", 0.8);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 3u) << consoleText();
    const QJsonObject v = added[0].toObject(), b = added[1].toObject(), s = added[2].toObject();
    EXPECT_EQ(v["kumi"].toString().toStdString(), kumis[0]);
    EXPECT_NEAR(v["position"].toDouble(), 0.25, 0.01);
    const kt::ProcessResult frames =
        kt::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=nb_read_frames", "-of", "csv=p=0", media.file("clip0.mp4")});
    EXPECT_NEAR(v["total_frames"].toDouble(), std::stod(frames.out), 0.5);
    EXPECT_EQ(b["kumi"].toString().toStdString(), burst);
    EXPECT_NEAR(b["position"].toDouble(), 0.5, 0.01);
    EXPECT_EQ(s["kumi"].toString().toStdString(), still);
    EXPECT_EQ(s["position"].toDouble(), 0.5);
    EXPECT_EQ(ev("$('" + Row(kumis[0]) + " .item-moment-marker').length + ' ' + $('" + Row(still) +
                 "').hasClass('source-bin--item_photo')"),
              "1 true");
}

// A new moment never takes the id of a moment in the story: the draw is
// repeated until the id is free.
TEST_F(EditViewPage, NewMomentIdsAreNotInUse) {
    startEditPage();
    const auto kumis = addClips(1);
    open(kumis, 1);
    const std::string marks = Row(kumis[0]) + " .source-bin--marks";
    clickIn(marks, 0.2);
    ASSERT_EQ(topic("userAddMoment").size(), 1u) << consoleText();
    const int first = topic("userAddMoment")[0].toObject()["id"].toInt();
    const int next = first == 99998 ? 0 : first + 1;
    ev("var draws = [" + std::to_string(first) + " / 99999, " + std::to_string(first) + " / 99999, " +
       std::to_string(next) +
       " / 99999]; var random = Math.random;"
       " Math.random = function () { return draws.length ? draws.shift() + 1e-9 : random(); }; 1");
    clickIn(marks, 0.6);
    ev("Math.random = random; 1");
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].toObject()["id"].toInt(), next);
}

// After a save every moment becomes a Spotmark of its source in the media
// service unless the source has one within 0.005 of its duration: a moment
// by the stand-in's Spotmark at 2 s of a 4 s clip adds none, one at a tenth
// adds one there.
TEST_F(EditViewPage, SavedMomentsBecomeSpotmarks) {
    startEditPage();
    const auto kumis = addClips(1, 4, 2);
    open(kumis, 1);
    const std::string row = Row(kumis[0]);
    ASSERT_EQ(ev("$('" + row + " .item-spotmark-marker').length"), "2");
    // Clicked on the Spotmark's marker, and at a tenth.
    clickIn(row + " .source-bin--marks", 0.5);
    clickIn(row + " .source-bin--marks", 0.1);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 2u) << consoleText();
    ASSERT_NEAR(added[0].toObject()["position"].toDouble(), 0.5, 0.004);
    const int expected = int(std::lround(added[1].toObject()["position"].toDouble() * 4000));
    const size_t before = obs->matching(mediastandin::InfoTopic()).size();
    publish("modelCompletedClipSave");
    // The stand-in announces the record with the new Spotmark, and only it.
    ASSERT_EQ(obs->waitFor(mediastandin::InfoTopic(), before + 1, 20000).size(), before + 1);
    QTest::qWait(500);
    const auto replies = obs->matching(mediastandin::InfoTopic());
    ASSERT_EQ(replies.size(), before + 1);
    const std::string payload = replies[before].payload;
    EXPECT_NE(payload.find(std::to_string(expected)), std::string::npos) << payload;
    // The row draws the new Spotmark from the service's update.
    EXPECT_TRUE(pagetest::waitFor(
        [&] { return ev("$('" + row + " .item-spotmark-marker').length") == QLatin1String("3"); }, 10000))
        << ev("$('" + row + " .item-spotmark-marker').length").toStdString();
}

// A cloud proxy's row (the media stand-in's) shows its download state from
// the sync service; -47 reads as lack of space, and retry asks the sync
// service for the download again. Until the file is here the row neither
// scrubs nor takes moments.
TEST_F(EditViewPage, CloudRowsShowTheirDownload) {
    mediaArgs = {"--cloud-proxy", "clip0.mp4"};
    startEditPage();
    const char kDownload[] = "kavro/sync/status/download";
    ASSERT_TRUE(obs->subscribe(kDownload));
    const auto kumis = addClips(1, 4, 1);
    open(kumis, 1);
    const std::string& kumi = kumis[0];
    const std::string row = Row(kumi);
    EXPECT_EQ(ev("$('" + row + " .source-bin--cloud').is(':visible') + ' ' + $('" + row +
                 " .source-bin--local').is(':visible')"),
              "true false");
    const QPoint thumb = pointIn(row + " .source-bin--cloud-thumb", 0.3);
    QTest::mouseMove(view(), thumb);
    QTest::mouseMove(view(), pointIn(row + " .source-bin--cloud-thumb", 0.6));
    clickIn(row + " .source-bin--cloud-thumb");
    EXPECT_TRUE(topic("userAddMoment").empty());
    EXPECT_TRUE(topic("userSetPlayhead").empty());

    struct Case {
        int status, error;
        double progress;
        const char* text;
        bool failed;
    } cases[] = {
        {3, 0, 0, "Up next", false},
        {1, 0, 0.4, "Downloading...", false},
        {0, -47, 0, "Canceled: Not enough space", true},
        {5, -3, 0, "Canceled: Please try again", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = topic("modelUpdateSync").size();
        syncState(kumi, c.status, c.error, c.progress);
        ASSERT_TRUE(pagetest::waitFor([&] { return topic("modelUpdateSync").size() > before; }, 10000));
        EXPECT_EQ(ev("$('" + row + " .source-bin--status').text()"), c.text);
        EXPECT_EQ(ev("$('" + row + " .source-bin--cloud').hasClass('source-bin-download-error') + ' ' + $('" + row +
                     " .source-bin--retry').is(':visible')"),
                  c.failed ? "true true" : "false false");
    }
    EXPECT_EQ(ev("$('" + row + " .source-bin--progress span').hasClass('progressbar--barber-pole')"), "false");

    const size_t asked = obs->matching(kDownload).size();
    clickIn(row + " .source-bin--retry");
    ASSERT_EQ(topic("userDownloadMedia").size(), 1u);
    EXPECT_EQ(topic("userDownloadMedia")[0].toObject()["kumi"].toString().toStdString(), kumi);
    EXPECT_EQ(ev("$('" + row + " .source-bin--cloud').hasClass('source-bin-download-error')"), "false");
    const auto requests = obs->waitFor(kDownload, asked + 1, 10000);
    ASSERT_GT(requests.size(), asked);
    EXPECT_NE(requests.back().payload.find(kumi), std::string::npos) << requests.back().payload;

    // Downloaded: the local view with its Spotmark, and clicks add moments.
    syncState(kumi, 2, 0, 1, media.file("clip0.mp4"));
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return ev("$('" + row + " .source-bin--local').is(':visible')") == QLatin1String("true"); }, 10000));
    EXPECT_EQ(ev("$('" + row + " .item-spotmark-marker').length"), "1");
    clickIn(row + " .source-bin--marks", 0.5);
    EXPECT_EQ(topic("userAddMoment").size(), 1u);
}

// 60 sources render 50 rows; scrolling to the end brings the last 10 and
// drops the first 10 while the rows in sight stay where they were; back at
// the top the first 10 return.
TEST_F(EditViewPage, ManySourcesKeepAWindowOfFiftyRows) {
    startEditPage();
    const auto kumis = addClips(60, 2);
    open(kumis, 50);
    auto range = [&](int from, int to) {
        return Kumis(std::vector<std::string>(kumis.begin() + from, kumis.begin() + to));
    };
    EXPECT_EQ(rowKumis().toStdString(), range(0, 50));
    EXPECT_EQ(ev("$('.source-bin--empty').is(':visible')"), "false");

    const std::string area = "document.querySelector('.source-bin-scroll')";
    // Where row 45 is to show once the area is scrolled to its end.
    const std::string top = "(document.querySelector('" + Row(kumis[45]) + "').getBoundingClientRect().top - " + area +
                            ".getBoundingClientRect().top)";
    ev(area + ".scrollTop = 100; 1");
    settle();
    const double expected =
        ev(top + " + " + area + ".scrollTop - (" + area + ".scrollHeight - " + area + ".clientHeight)").toDouble();
    ev(area + ".scrollTop = " + area + ".scrollHeight; 1");
    settle();
    EXPECT_EQ(rowKumis().toStdString(), range(10, 60));
    EXPECT_NEAR(ev(top).toDouble(), expected, 1.0) << "the rows in sight stay put";

    // Back up: the first ten return, the last ten go.
    ev(area + ".scrollTop = 0; 1");
    settle();
    EXPECT_EQ(rowKumis().toStdString(), range(0, 50));
}

}  // namespace
