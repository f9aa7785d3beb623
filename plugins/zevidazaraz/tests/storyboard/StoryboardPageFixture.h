// The storyboard, waveform and ruler components of the storyteller bundle on
// a page of their own in the real web kit (offscreen), read from the source
// tree with the host's framework and page libraries (jQuery, jQuery UI);
// the song and the storyboard's timing come from small page-side stand-ins
// of the music and storyboard models' getter objects, whose data the tests
// choose. Pointer input is QTest's, sent to the view.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

// The host's framework and page libraries, linked from a static library.
inline void initHostResources() {
    Q_INIT_RESOURCE(host_ui);
    Q_INIT_RESOURCE(host_pagelibs);
}

namespace storyboardpage {

namespace kt = kavro::testing;

// The song of the tests: tracks of 15.2 and 30.4 s; the 30.4 s one has mark
// lists for 1 to 4 moments. Getter objects of the music and storyboard
// models, and the story state's getters.
const char kStandIns[] = R"JS(
window.requests = [];
window.updates = [];
window.scrubs = [];
window.seeks = [];
window.outro = {id: -1, duration: 0};
window.song = {
    music_title: {en: "Click Track"},
    tracks: [
        {duration_seconds: 15.2, music_source_file_short_name: "click15.wav", marks: [[{music_seconds: 7}]]},
        {duration_seconds: 30.4, music_source_file_short_name: "click30.wav",
         marks: [[{music_seconds: 15}],
                 [{music_seconds: 8}, {music_seconds: 20}],
                 [{music_seconds: 5}, {music_seconds: 12.5}, {music_seconds: 20}],
                 [{music_seconds: 4}, {music_seconds: 10}, {music_seconds: 16}, {music_seconds: 24}]]}
    ]
};
window.trackIndex = 1;
window.music = {
    getCurrentSongMetadata: function () { return song; },
    getCurrentTrack: function () { return song.tracks[trackIndex]; },
    getWaveformData: function (r) { requests.push(r); }
};
// Slots: each moment runs from the midpoint before its mark to the midpoint
// after it (the song's ends for the first and the last).
window.board = (function () {
    var moments = {}, order = [], playable = [];
    function copy(v) { return JSON.parse(JSON.stringify(v)); }
    return {
        addMoment: function (d) { moments[d.id] = copy(d); order.push(Number(d.id)); return Number(d.id); },
        getMoment: function (id) { return moments[id]; },
        getMomentInfo: function (id) { return moments[id] ? {id: Number(id), kumi: moments[id].kumi} : undefined; },
        getMomentsOrder: function () { return order; },
        setMomentsOrder: function (ids) { order = ids.map(Number); return order; },
        removeMoment: function (id) {
            delete moments[id];
            order = order.filter(function (x) { return x !== Number(id); });
            playable = playable.filter(function (x) { return x !== Number(id); });
        },
        getMomentDuration: function (id) { return moments[id] && moments[id].timing ? moments[id].timing.clip_duration : 0; },
        getMomentImage: function () { return ""; },
        requestMomentThumb: function () {},
        getPlayableMoments: function () { return playable.map(function (id) { return {id: id}; }); },
        calculateStoryboard: function () {
            if (!order.length) return false;
            var track = music.getCurrentTrack();
            var lists = track.marks || [];
            var n = Math.min(order.length, lists.length);
            var marks = n ? lists[n - 1] : [];
            var ids = order.slice(0, n), over = order.slice(n);
            ids.forEach(function (id, i) {
                var m = marks[i].music_seconds;
                var a = i ? (marks[i - 1].music_seconds + m) / 2 : 0;
                var b = i + 1 < marks.length ? (m + marks[i + 1].music_seconds) / 2 : Number(track.duration_seconds) || 0;
                moments[id].timing = {in_time: a, mark_time: m, clip_duration: b - a};
            });
            over.forEach(function (id) { moments[id].timing = {in_time: 0, mark_time: 0, clip_duration: 0}; });
            playable = ids;
            return {moments: order.slice(), over_flow_moments: over, playable_moments: ids.slice(),
                    limit_reached: !lists[order.length]};
        }
    };
})();
KavroApp.KavroStoryState = {
    getSelectedSongId: function () { return "song-1"; },
    getSelectedDuration: function () { return 30; },
    getDefaultSongId: function () { return "song-1"; },
    getSelectedOutroId: function () { return outro.id; },
    getSelectedOutroDuration: function () { return outro.duration; },
    getSelectedOutroFilepath: function () { return outro.path || null; },
    pushMomentOrder: function () {},
    setMomentOrder: function (records) { window.savedOrder = records; }
};
KavroApp.subscribe("userUpdateStoryboard", function (u) { updates.push(u); });
KavroApp.subscribe("userScrubStoryboard", function (d) { scrubs.push(d.position); });
KavroApp.subscribe("userSetPreviewPlayheadPosition", function (d) { seeks.push(d.position); });
window.addMoment = function (id, kumi) {
    KavroApp.publish("userAddMoment", {id: id, kumi: kumi || "k" + id, frame: 10 * id, total_frames: 300,
                                       position: 0.5, duration: 10, is_undo: false}, true);
};
window.boxes = function () {
    return JSON.stringify($(".moments-container > [data-momentid]").map(function () {
        var marker = this.querySelector(".moment-marker");
        return {id: Number(this.getAttribute("data-momentid")), width: parseFloat(this.style.width),
                left: this.getBoundingClientRect().left,
                marker: marker.getBoundingClientRect().left + marker.getBoundingClientRect().width / 2};
    }).get());
};
window.start = function () {
    KavroApp.populateNamespace();
    KavroApp.createComponents(document);
    KavroApp.publish(KavroApp._k.PLUGIN_READY, {}, true);
    KavroApp.publish("modelPublishMusic", music, true);
    KavroApp.publish("storyboardModelReady", board, true);
    return "started";
};
)JS";

// The page: the edit view's storyboard line, the storyboard, one waveform
// and its ruler 1000 px wide, and the music view's waveform; `extra` are
// scripts that load last, in order.
inline std::string PageMarkup(const std::vector<std::string>& extra = {}) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<link rel=\"stylesheet\" href=\"qrc-storyteller:/kavro/css/pvStoryboard.css\">"
        "<style>html,body{margin:0;background:#222;font-size:16px} .YSEditView{position:absolute;left:20px;"
        "top:100px;width:1000px}</style>";
    for (const char* s :
         {"qrc:/external/jquery/jquery-2.1.1.min.js", "qrc:/external/jquery-ui/jquery-ui.min.js",
          "qrc-desktop:/kavro/js/pvMoleculeFramework.js", "qrc-desktop:/kavro/js/pvDesktopAppPlugin.js",
          "qrc-desktop:/kavro/js/pvSynchronousChannel.js", "qrc-desktop:/kavro/js/pvUIBaseComponent.js",
          "qrc-player:/kavro/js/pvPlayerPlaylist.js", "qrc-storyteller:/kavro/js/pvStoryConstants.js",
          "qrc-storyteller:/kavro/js/pvUIStoryboard.js", "qrc-storyteller:/kavro/js/pvUIStoryboardMoment.js",
          "qrc-storyteller:/kavro/js/pvUIStoryboardClear.js", "qrc-storyteller:/kavro/js/pvUIStoryMomentsRemaining.js",
          "qrc-storyteller:/kavro/js/pvUIStoryWaveform.js", "qrc-storyteller:/kavro/js/pvUIStoryTimeline.js"}) {
        page += std::string("<script src=\"") + s + "\"></script>";
    }
    for (const std::string& s : extra) {
        page += "<script src=\"" + s + "\"></script>";
    }
    page += "<script>KavroApp.setResourceRoot('qrc-storyteller', 'file://" ZEVIDAZARAZ_UI_DIR "');</script>";
    page +=
        "</head><body class=\"YSEditViewWrapper\">"
        "<div class=\"YSEditView\"><div class=\"KavroUIStoryboardClear\"></div>"
        "<div class=\"KavroUIStoryMomentsRemaining\"></div>"
        "<div class=\"KavroUIStoryboard\"></div><div class=\"KavroUIStoryWaveform\" id=\"editWave\"></div>"
        "<div class=\"KavroUIStoryTimeline\"></div></div>"
        "<div class=\"music-wrapper YSMusicView\" style=\"width:600px\">"
        "<div class=\"KavroUIStoryWaveform\" id=\"musicWave\"></div></div>"
        "</body></html>";
    return page;
}

class StoryboardPage : public ::testing::Test {
protected:
    void SetUp() override {
        initHostResources();
        for (const auto& [name, text] : pageFiles) {
            ASSERT_TRUE(pagetest::writePageFile(pages.path(), name, text));
        }
        ASSERT_TRUE(pagetest::writePageFile(pages.path(), "story.html", PageMarkup(extraScripts)));
        view = std::make_unique<pagetest::TestView>(&host, nullptr, QStringLiteral("/story.html"));
        view->resize(1100, 700);
        console = pagetest::recordConsole(view.get());
        for (auto& factory : factories) {
            view->addPageObject(factory);
        }
        std::map<QString, QString> roots = {{QStringLiteral("qrc-test"), QString::fromStdString(pages.path())},
                                            {QStringLiteral("qrc-desktop"), QStringLiteral(HOST_UI_DIR)},
                                            {QStringLiteral("qrc-player"), QStringLiteral(PLAYER_UI_DIR)},
                                            {QStringLiteral("qrc-storyteller"), QStringLiteral(ZEVIDAZARAZ_UI_DIR)}};
        view->loadUi(roots);
        view->show();
        ASSERT_TRUE(pagetest::waitForScript(frame(), "document.readyState === 'complete' && !!window.KavroApp"))
            << consoleText();
        view->eval(QString::fromUtf8(kStandIns));
        if (beforeStart) {
            beforeStart();
        }
        ASSERT_EQ(view->eval("start()"), "started") << consoleText();
    }
    void TearDown() override { EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText(); }

    QWebFrame* frame() { return view->page()->mainFrame(); }
    QString eval(const QString& script) { return view->eval(script); }
    double number(const QString& script) { return eval("String(" + script + ")").toDouble(); }
    QJsonValue json(const QString& script) {
        const QString text = eval("JSON.stringify([" + script + "])");
        return QJsonDocument::fromJson(text.toUtf8()).array().at(0);
    }
    // Lets the page's animation frames and timers run.
    void spin(int ms) { QTest::qWait(ms); }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }
    QStringList consoleErrors() const {
        QStringList out;
        for (const QString& m : console->messages) {
            if (m.contains(QLatin1String("rror")) || m.contains(QLatin1String("failed"))) {
                out << m;
            }
        }
        return out;
    }
    // The page point of an element's centre (plus dx), in view coordinates.
    QPoint centreOf(const QString& selector, int dx = 0) {
        const QJsonObject r = json("(function(){var r=document.querySelector('" + selector +
                                   "').getBoundingClientRect();return {x:r.left+r.width/2,y:r.top+r.height/2};})()")
                                  .toObject();
        return QPoint(static_cast<int>(r["x"].toDouble()) + dx, static_cast<int>(r["y"].toDouble()));
    }

    bool application = (pagetest::ensureApplication(), true);
    std::vector<pagetest::TestView::Factory> factories;
    std::function<void()> beforeStart;
    std::vector<std::pair<std::string, std::string>> pageFiles;  // written beside the page
    std::vector<std::string> extraScripts;
    kt::TempDir pages;
    pagetest::TestHost host;
    std::unique_ptr<pagetest::TestView> view;
    pagetest::ConsolePage* console = nullptr;
};

}  // namespace storyboardpage
