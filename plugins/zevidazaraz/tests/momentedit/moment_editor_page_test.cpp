// The moment editor's components (slip board, adjustment panels, view and
// toolbar) on a page of the host's framework in the host's window
// (offscreen) on a private broker, their modules read from the tree. The
// working copy, the storyboard's thumbnails and the preview's gauges come
// from small getter objects of the test page in place of the models, which
// live in other modules. Drags and clicks are QTest's mouse on the page;
// the cursor is the host window's own. Expected windows, offsets and
// frames are the numbers worked out by hand for each case.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>

#include <cmath>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "FacadeTestSupport.h"
#include "HostWindow.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
// Last: Xlib's macros clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on
#undef None

namespace {

namespace kt = kavro::testing;
using kavro::host::HostWindow;

const char* const kLibraries[] = {"qrc:/external/jquery/jquery-2.1.1.min.js",
                                  "qrc:/external/jquery-ui/jquery-ui.min.js", "qrc:/external/lodash/lodash.min.js"};
const char* const kFramework[] = {
    "pvMoleculeFramework", "pvDesktopAppPlugin", "pvController", "pvMenu", "pvSynchronousChannel", "pvModel", "pvView",
    "pvUIBaseComponent"};
// The storyteller's constants and its working copy of the moment.
const char* const kModels[] = {"pvStoryConstants", "pvManualEditModel"};
// The media library's picture rotation, which the filmstrip uses.
const char kRotation[] = "file://" MEDIA_UI_DIR "/kavro/js/pvThumbnailRotation.js";
const char* const kModules[] = {
    "pvUIManualEditPanel",         "pvUIManualEditToolButton",   "pvUIManualEditMoment",
    "pvUIManualEditSlipBoard",     "pvUIManualEditEnhance",      "pvUIManualEditFraming",
    "pvUIManualEditAudio",         "pvUIManualEditGauges",       "pvUIManualEditSlipButton",
    "pvUIManualEditFramingButton", "pvUIManualEditTrimButton",   "pvUIManualEditEnhanceButton",
    "pvUIManualEditCropButton",    "pvUIManualEditAudioButton",  "pvUIManualEditTitleButton",
    "pvUIManualEditGaugesButton",  "pvUIManualEditBumperButton", "pvUIManualEditPreviewButton",
    "pvUIManualEditCancel",        "pvUIManualEditDone",         "pvUIManualEditActionBar",
    "pvUIManualEditView"};

// With the engine: the player's playlist writer and gauge model, the story
// state and the preview and outro models over the real player facade
// ("KavroEditPlayer"), with the preview tests' getters of the media,
// storyboard and music models (window.fixture, started by startModels).
const char* const kEngineScripts[] = {"qrc-desktop:/external/uuid/uuid.js",
                                      "file://" PLAYER_UI_DIR "/kavro/js/pvLibG2.js",
                                      "file://" PLAYER_UI_DIR "/kavro/js/pvPlayerPlaylist.js",
                                      "file://" STORYTELLER_UI_DIR "/kavro/js/pvStoryState.js",
                                      "file://" STORYTELLER_UI_DIR "/kavro/js/pvStoryPreviewModel.js",
                                      "file://" STORYTELLER_UI_DIR "/kavro/js/pvBumpersModel.js",
                                      "file://" PREVIEW_FIXTURE_DIR "/story_fixture.js"};

// The test page: the real manual-edit model over small getter objects of
// the media, storyboard and preview models. The storyboard holds __record
// (its updateMoment calls are kept in __updated as JSON); __metadata is the
// source's record (frames at 30 a second); the storyboard's frame requests
// are kept in __frames and answered by __answer(frame); __gauges and
// __telemetry are the preview's answers. __moment is the model's working
// copy once it has opened the moment.
const char kPageScript[] = R"JS(
window.__frames = [];
window.__pending = {};
window.__updated = [];
window.__media = {
    getItemMetadata: function () { return window.__metadata; }
};
window.__storyboard = {
    getMoment: function (id) { return window.__record && window.__record.id === id ? window.__record : undefined; },
    updateMoment: function (id, record) { __updated.push(JSON.stringify(record)); },
    getMomentImage: function () { return 'data:image/jpeg;base64,STILL'; },
    requestMomentThumbAtPosition: function (id, frame, callback) {
        __frames.push(frame);
        __pending[frame] = callback;
    }
};
window.__answer = function (frame) { __pending[frame]('/9j/AAAA', frame); };
window.__preview = {
    hasTelemetry: function () { return !!window.__telemetry; },
    getGauges: function () { return window.__gauges || []; }
};
window.__open = function (record, metadata) {
    window.__record = record;
    window.__metadata = metadata;
    KavroApp.publish('modelPublishMedia', __media, true);
    KavroApp.publish('storyboardModelReady', __storyboard, true);
    KavroApp.publish('playerModelReady', __preview, true);
    KavroApp.publish('userOpenMoment', {moment: record.id}, true);
};
window.__startModel = function () { window.__model = new KavroApp.KavroManualEditModel(); };
window.__watchMoment = function () {
    KavroApp.subscribe('manualEditModelReady', function (getters) { window.__moment = getters.getMoment(); });
};
)JS";

// A 1080-line video at 30 frames a second (the frame period 1/30 s).
const char kVideo[] = R"({"subtype": "video", "type": "video", "height": 1080, "frame_rate": 1, "frame_scale": 30})";

QString Js(const std::string& text) {
    return QString::fromStdString(text);
}

// A text as a JavaScript string literal.
std::string JsLiteral(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

// A moment of a source of duration D seconds (30 frames a second) lasting
// c seconds from in point i, its mark m seconds in.
std::string Moment(double D, double c, double i, double m, const std::string& extra = "") {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"id\": 7, \"kumi\": \"kumi-7\", \"duration\": %.17g, "
                  "\"total_frames\": %d, \"frame\": %d, \"position\": 0, \"timing\": {\"in_time\": 4, "
                  "\"mark_time\": %.17g, \"clip_duration\": %.17g, \"clip_in_time\": %.17g}%s}",
                  D, static_cast<int>(std::lround(D * 30)), static_cast<int>(std::floor((i + m) * 30)), 4 + m, c, i,
                  extra.c_str());
    return text;
}

class MomentEditor : public ::testing::Test {
protected:
    // Starts the page; switches (JSON) answers the host's MANUAL_EDIT.
    // The page always has the real player facade, which counts the
    // source's frames; with engine, it plays the moment on it too.
    void startPage(const std::string& switches = "null", bool engine = false) {
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<link rel=\"stylesheet\" href=\"file://" STORYTELLER_UI_DIR "/kavro/css/pvManualEdit.css\">";
        for (const char* src : kLibraries) {
            html += std::string("<script src=\"") + src + "\"></script>";
        }
        for (const char* m : kFramework) {
            html += std::string("<script src=\"qrc-desktop:/kavro/js/") + m + ".js\"></script>";
        }
        html += std::string("<script src=\"") + kRotation + "\"></script>";
        for (const char* m : kModels) {
            html += std::string("<script src=\"file://" STORYTELLER_UI_DIR "/kavro/js/") + m + ".js\"></script>";
        }
        for (const char* src : kEngineScripts) {
            if (engine) {
                html += std::string("<script src=\"") + src + "\"></script>";
            }
        }
        for (const char* m : kModules) {
            html += std::string("<script src=\"file://" STORYTELLER_UI_DIR "/kavro/js/") + m + ".js\"></script>";
        }
        html += std::string("<script>") + kPageScript +
                "</script></head><body style=\"margin: 0\"><div class=\"KavroUIManualEditView\"></div>"
                "</body></html>";
        ASSERT_TRUE(pagetest::writePageFile(files.path(), "editor.html", html));
        view = new pagetest::TestView(&host, nullptr, QStringLiteral("/editor.html"));
        console = pagetest::recordConsole(view);
        view->addPageObject([this](QWebFrame* f) { return player = new KavroEditQtPlayer(f); });
        view->resize(1400, 900);
        host.addPlugin(view, QStringLiteral("editor"));
        const std::string root = files.path();
        char name[] = "kavro-host";
        char flag[] = "-qrc-test";
        std::vector<char> folder(root.begin(), root.end());
        folder.push_back('\0');
        char* argv[] = {name, flag, folder.data(), nullptr};
        host.start(3, argv, broker.port());
        host.resize(1400, 900);
        host.show();
        ASSERT_TRUE(pagetest::waitForScript(frame(), "document.readyState === 'complete' && !!window.KavroApp"));
        ASSERT_EQ(
            view->eval(Js("KavroApp.populateNamespace();"
                          "KavroApp.setResourceRoot('qrc-storyteller', 'file://" STORYTELLER_UI_DIR "');"
                          "KavroApp.KavroSynchronousChannel.registerSource('MANUAL_EDIT', function () {"
                          " return " +
                          switches + "; });" + (engine ? "startModels();" : "__startModel();") + "__watchMoment();" +
                          "KavroApp.createComponents(document.body);"
                          "KavroApp.publish('pluginReady', {}, true); 'ok'")),
            "ok")
            << console->messages.join('\n').toStdString();
        pagetest::recordTopics(frame());
        surface = std::make_unique<AppOpenGLWidget>(view, nullptr);
        frame()->addToJavaScriptWindowObject(QStringLiteral("KavroOpenGL"), surface.get());
    }
    void TearDown() override {
        surface.reset();
        EXPECT_TRUE(!console || console->messages.isEmpty()) << console->messages.join('\n').toStdString();
    }
    QWebFrame* frame() { return view->page()->mainFrame(); }
    kavro::host::ApplicationObject* app() {
        return static_cast<kavro::host::ApplicationObject*>(host.getApplicationObject());
    }
    QString eval(const std::string& script) { return view->eval(Js(script)); }
    double number(const std::string& script) { return eval(script).toDouble(); }
    // Opens the moment and waits for the editor's opening tool.
    void open(const std::string& moment, const std::string& metadata = kVideo) {
        const size_t before = topics("manualEditActionSelect").size();
        eval("__open(" + moment + ", " + metadata + "); 1");
        ASSERT_TRUE(pagetest::waitFor([&] { return topics("manualEditActionSelect").size() > before; }))
            << console->messages.join('\n').toStdString();
    }
    std::vector<QJsonValue> topics(const char* name) { return pagetest::topicData(frame(), QString::fromLatin1(name)); }
    // Lets the page's deferred publications and animation frames run.
    void settle(int ms = 100) {
        pagetest::waitFor([] { return false; }, ms);
        EXPECT_TRUE(pagetest::settleTimers(frame())) << "the page's timers did not run";
    }
    // The middle of an element, in the view's pixels.
    QPoint centreOf(const std::string& selector) {
        const QStringList xy = eval("(function () { var b = document.querySelector('" + selector +
                                    "').getBoundingClientRect(); return Math.round(b.left + b.width / 2) + ',' + "
                                    "Math.round(b.top + b.height / 2); })()")
                                   .split(',');
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
    }
    // Drags with the left button from `from` by dx pixels in steps.
    void drag(QPoint from, int dx, int steps) {
        QWidget* target = view;
        QTest::mouseMove(target, from);
        settle(20);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
        settle(20);
        for (int s = 1; s <= steps; ++s) {
            QMouseEvent move(QEvent::MouseMove, from + QPoint(dx * s / steps, 0), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        settle(20);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
        settle();
    }
    // Sets a range input of the panel to value and sends the change event.
    void setInput(const std::string& panel, const std::string& name, const std::string& value) {
        eval("(function () { var i = document.querySelector('." + panel + " input[name=" + name + "]'); i.value = '" +
             value + "'; i.dispatchEvent(new Event('change', {bubbles: true})); })(); 1");
        settle(30);
    }
    QJsonObject lastTopic(const char* name) {
        const auto all = topics(name);
        return all.empty() ? QJsonObject() : all.back().toObject();
    }
    // Starts the page on the engine with a moment of 30 frames from frame
    // 15 of a 90-frame clip at 30000/1001 (its mark at its start) under a
    // song, and opens it in the editor.
    void openOnEngine(const std::string& clip) {
        const std::string music = facadetest::ClipFolder().file("music.m4a");
        ASSERT_TRUE(kt::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=10", "-c:a", "aac", music}));
        startPage("null", true);
        ASSERT_NE(player, nullptr);
        const double frame = 1001 / 30000.0;
        eval("fixture.media.a = {guid: 'a', file_path: " + JsLiteral(clip) +
             ", type: 'video', subtype: 'video', width: 640, height: 360, duration: " + std::to_string(90 * frame) +
             ", frame_rate: 1001, frame_scale: 30000, item_count: 1, file_size: 1234, rotation: 'none'};"
             "fixture.moments[1] = {id: 1, kumi: 'a', frame: 30, total_frames: 90, position: 0.33, duration: " +
             std::to_string(90 * frame) + ", timing: {in_time: 0, mark_time: 0, clip_duration: " +
             std::to_string(30 * frame) + ", clip_in_time: " + std::to_string(15 * frame) +
             "}}; fixture.order.push(1);"
             "fixture.track = {file_path: " +
             JsLiteral(music.substr(0, music.rfind('/'))) +
             ", music_source_file_short_name: 'music.m4a', duration_seconds: 10}; 1");
        const size_t before = topics("manualEditActionSelect").size();
        eval("KavroApp.publish('userOpenMoment', {moment: 1}, true); 1");
        ASSERT_TRUE(pagetest::waitFor([&] { return topics("manualEditActionSelect").size() > before; }))
            << console->messages.join('\n').toStdString();
    }
    bool visible(const std::string& selector) {
        return eval("String(jQuery('" + selector + "').is(':visible'))") == "true";
    }

    bool application = (pagetest::ensureApplication(), true);
    kt::TempHome home;
    kt::TempDir files;
    kt::MosquittoBroker broker;
    PVMsgBus bus{"kavrohost", "127.0.0.1", broker.port()};
    HostWindow host{&bus};
    pagetest::TestView* view = nullptr;  // owned by the host window's stack
    pagetest::ConsolePage* console = nullptr;
    std::unique_ptr<AppOpenGLWidget> surface;
    KavroEditQtPlayer* player = nullptr;  // owned by the view
};

// The mean luma (BT.601) of a BGRA frame; -1 when empty.
double MeanLuma(const std::vector<uint8_t>& bgra) {
    if (bgra.size() < 4) {
        return -1;
    }
    double sum = 0;
    for (size_t at = 0; at + 3 < bgra.size(); at += 4) {
        sum += 0.114 * bgra[at] + 0.587 * bgra[at + 1] + 0.299 * bgra[at + 2];
    }
    return sum / static_cast<double>(bgra.size() / 4);
}

// The window of three moment-lengths, the box in it and the wrapper's shift
// for a source shorter than the window; the filmstrip's seven frames.
TEST_F(MomentEditor, SlipWindowBoxAndFilmstripFollowTheMoment) {
    startPage();
    const struct {
        double D, c, i;
        double start;       // the window's start, seconds
        double boxSeconds;  // the box's left offset, seconds into the window
        double shift;       // the wrapper's left, seconds of the board
    } cases[] = {
        {60, 3, 10, 7, 3, 0},
        {60, 3, 1, 0, 1, 0},
        {60, 3, 55, 52, 3, 0.5},
        {5, 3, 2, 0, 2, 1.5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("D " + std::to_string(k.D) + " i " + std::to_string(k.i));
        open(Moment(k.D, k.c, k.i, 1, R"(, "rotation": "ninety_degrees")"));
        EXPECT_EQ(lastTopic("manualEditActionSelect")["action"].toString(), "manualEditSlip");
        const double p = 1218.0 / (3 * k.c);
        EXPECT_NEAR(number("document.querySelector('.KavroUIManualEditMoment').offsetLeft"), (k.i - k.start) * p, 1);
        EXPECT_NEAR(number("document.querySelector('.KavroUIManualEditMoment').offsetWidth"), k.c * p - 10, 1);
        EXPECT_NEAR(number("parseFloat(document.querySelector('.slip-wrapper').style.left) || 0"), k.shift * p, 0.5);
        // Seven images at start + k * 3c / 7, frames floor(t * 30); those
        // past the last frame stay empty and are not asked for.
        QJsonArray expected;
        for (int n = 0; n < 7; ++n) {
            const int f = static_cast<int>(std::floor((k.start + n * 3 * k.c / 7) * 30));
            if (f <= std::lround(k.D * 30)) {
                expected.append(f);
            }
        }
        EXPECT_EQ(eval("JSON.stringify(__frames)"), QJsonDocument(expected).toJson(QJsonDocument::Compact));
        EXPECT_EQ(number("document.querySelectorAll('.filmstrip img').length"), 7);
        // Until its frame arrives an image shows the moment's storyboard
        // picture, turned as its source is.
        EXPECT_EQ(eval("document.querySelector('.filmstrip img').getAttribute('src') + ' ' + "
                       "document.querySelector('.filmstrip img').className"),
                  "data:image/jpeg;base64,STILL ninety_degrees");
        eval("__answer(__frames[1]); 1");
        EXPECT_EQ(eval("document.querySelectorAll('.filmstrip img')[1].getAttribute('src')"),
                  "data:image/jpeg;base64,/9j/AAAA");
        eval("__frames = []; KavroApp.publish('userCloseMoment', {}, true); 1");
        EXPECT_EQ(number("document.querySelectorAll('.KavroUIManualEditMoment').length"), 0);
        EXPECT_EQ(number("document.querySelectorAll('.filmstrip img').length"), 0);
    }
}

// A real drag of the box: the in point follows the pointer, the frame
// follows the mark, the cursor is the closed hand while pressed, and a
// drag that would put the mark past the source's end stops at the last
// accepted place.
TEST_F(MomentEditor, DraggingTheBoxSlipsTheMomentAndSnapsBackAtTheEnd) {
    startPage();
    open(Moment(60, 3, 10, 1));
    const double p = 1218.0 / 9;
    const QPoint box = centreOf(".KavroUIManualEditMoment");
    QTest::mouseMove(view, box);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, box);
    settle(50);
    EXPECT_EQ(host.cursor().shape(), Qt::ClosedHandCursor);
    for (int s = 1; s <= 10; ++s) {
        QMouseEvent move(QEvent::MouseMove, box + QPoint(20 * s, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, box + QPoint(200, 0));
    settle();
    const double in = number("__moment.timing.clip_in_time");
    EXPECT_NEAR(in, 10 + 200 / p, 1e-9);
    EXPECT_EQ(number("__moment.frame"), std::floor((in + 1) * 30));
    EXPECT_NEAR(number("__moment.position"), std::floor((in + 1) * 30) / 1800, 1e-12);
    EXPECT_NEAR(lastTopic("userSetPlayhead")["position"].toDouble(), in / 60, 1e-12);
    EXPECT_EQ(topics("userPauseStoryboard").size(), 1u);
    EXPECT_EQ(topics("userPreviewManualMoment").size(), 1u);
    EXPECT_NE(host.cursor().shape(), Qt::ClosedHandCursor);

    // Near the end with the mark 2.5 s in: the mark may not pass 60 s, so
    // the in point stops at or below 57.5 s; the box is where that puts it.
    eval("KavroApp.publish('userCloseMoment', {}, true); 1");
    open(Moment(60, 3, 55, 2.5));
    drag(centreOf(".KavroUIManualEditMoment"), 600, 60);
    const double last = number("__moment.timing.clip_in_time");
    EXPECT_LE(last + 2.5, 60);
    EXPECT_GT(last, 57.5 - 10 / p);
    EXPECT_NEAR(number("document.querySelector('.KavroUIManualEditMoment').offsetLeft"), (last - 52) * p, 1);
}

// Apply hands the storyboard the slipped in point, frame and position (the
// storyboard saves them into the story); Cancel leaves its record as it was.
TEST_F(MomentEditor, ApplyWritesTheSlipBackAndCancelDropsIt) {
    startPage();
    const double p = 1218.0 / 9;
    open(Moment(60, 3, 10, 1));
    drag(centreOf(".KavroUIManualEditMoment"), -150, 15);
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditDone button"));
    settle();
    ASSERT_EQ(number("__updated.length"), 1);
    const QJsonObject applied = QJsonDocument::fromJson(eval("__updated[0]").toUtf8()).object();
    const double in = 10 - 150 / p;
    EXPECT_NEAR(applied["timing"].toObject()["clip_in_time"].toDouble(), in, 1e-9);
    EXPECT_EQ(applied["frame"].toDouble(), std::floor((in + 1) * 30));
    EXPECT_NEAR(applied["position"].toDouble(), std::floor((in + 1) * 30) / 1800, 1e-12);
    EXPECT_EQ(applied["timing"].toObject()["clip_duration"].toDouble(), 3);
    EXPECT_NEAR(number("__record.timing.clip_in_time"), in, 1e-9);

    open(Moment(60, 3, 10, 1));
    drag(centreOf(".KavroUIManualEditMoment"), 150, 15);
    EXPECT_GT(number("__moment.timing.clip_in_time"), 10);
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditCancel button"));
    settle();
    EXPECT_EQ(number("__updated.length"), 1);
    EXPECT_EQ(number("__record.timing.clip_in_time"), 10);
    EXPECT_EQ(number("__record.frame"), 330);
}

// Frame nudges: one frame back or forward moves the in point and the box;
// back at the first frame and forward at the last change nothing but the
// pause (and, forward, the scrub).
TEST_F(MomentEditor, FrameNudgesStopAtTheSourcesEnds) {
    startPage();
    open(Moment(60, 3, 10, 1));
    const double left = number("document.querySelector('.KavroUIManualEditMoment').offsetLeft");
    eval("KavroApp.publish('userManualMomentFrameForward', {}, true); 1");
    EXPECT_NEAR(number("__moment.timing.clip_in_time"), 301.0 / 1800 * 60, 1e-9);
    EXPECT_EQ(number("__moment.frame"), 331);
    EXPECT_NEAR(number("document.querySelector('.KavroUIManualEditMoment').offsetLeft"), left + 1218.0 / 9 / 30, 1);
    eval("KavroApp.publish('userManualMomentFrameBack', {}, true); 1");
    EXPECT_NEAR(number("__moment.timing.clip_in_time"), 10, 1e-9);
    EXPECT_EQ(number("__moment.frame"), 330);
    settle();
    EXPECT_EQ(topics("scrubManualMoment").size(), 2u);

    eval("KavroApp.publish('userCloseMoment', {}, true); 1");
    open(Moment(60, 3, 0, 1));
    const size_t scrubs = topics("scrubManualMoment").size(), pauses = topics("userPauseStoryboard").size();
    eval("KavroApp.publish('userManualMomentFrameBack', {}, true); 1");
    EXPECT_EQ(number("__moment.timing.clip_in_time"), 0);
    eval("__moment.frame = __moment.total_frames; KavroApp.publish('userManualMomentFrameForward', {}, true); 1");
    EXPECT_EQ(number("__moment.timing.clip_in_time"), 0);
    EXPECT_EQ(number("__moment.frame"), 1800);
    settle();
    EXPECT_EQ(topics("scrubManualMoment").size(), scrubs + 1);
    EXPECT_EQ(topics("userPauseStoryboard").size(), pauses + 2);
}

// The nudges count the source's frames at its rate: with a record whose
// frame count (1801) disagrees with its 60 s at 30 frames a second, each
// nudge still moves the in point to the next frame's start, 1/30 s on.
TEST_F(MomentEditor, FrameNudgesStepThroughTheSourcesFramesAtItsRate) {
    startPage();
    std::string moment = Moment(60, 3, 10, 1);
    moment.replace(moment.find("\"total_frames\": 1800"), 20, "\"total_frames\": 1801");
    open(moment);
    const double left = number("document.querySelector('.KavroUIManualEditMoment').offsetLeft");
    const struct {
        const char* topic;
        int frame, mark;
    } nudges[] = {{"userManualMomentFrameForward", 301, 331},
                  {"userManualMomentFrameForward", 302, 332},
                  {"userManualMomentFrameForward", 303, 333},
                  {"userManualMomentFrameBack", 302, 332}};
    for (const auto& nudge : nudges) {
        SCOPED_TRACE(nudge.frame);
        eval(std::string("KavroApp.publish('") + nudge.topic + "', {}, true); 1");
        EXPECT_NEAR(number("__moment.timing.clip_in_time"), nudge.frame / 30.0, 1e-9);
        EXPECT_EQ(number("__moment.frame"), nudge.mark);
        EXPECT_NEAR(number("document.querySelector('.KavroUIManualEditMoment').offsetLeft"),
                    left + (nudge.frame - 300) * 1218.0 / 9 / 30, 1);
    }
}

// Scrubbing over the window: positions of the source under the pointer, on
// every other animation frame, none past the source's end.
TEST_F(MomentEditor, ScrubbingPublishesTheSourcePositionUnderThePointer) {
    startPage();
    open(Moment(5, 3, 2, 1));
    const QJsonObject rect = QJsonDocument::fromJson(eval("JSON.stringify(document.querySelector('.moments-container')"
                                                          ".getBoundingClientRect())")
                                                         .toUtf8())
                                 .object();
    const double left = rect["left"].toDouble(), width = rect["width"].toDouble();
    const int y = static_cast<int>(rect["top"].toDouble() + 5);
    // A point over the scrubbed window's first seconds, then past the end.
    for (int x : {static_cast<int>(left + width / 9), static_cast<int>(left + width * 0.9)}) {
        const size_t before = topics("userSetPlayhead").size();
        for (int n = 0; n < 4; ++n) {
            QMouseEvent move(QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            settle(40);
        }
        const auto all = topics("userSetPlayhead");
        const double position = (x - left) / width * 9 / 5;
        if (position > 1) {
            EXPECT_EQ(all.size(), before);
        } else {
            ASSERT_GT(all.size(), before);
            EXPECT_NEAR(all.back().toObject()["position"].toDouble(), position, 1e-9);
            EXPECT_EQ(all.back().toObject()["kumi"].toString(), "kumi-7");
            EXPECT_EQ(all.back().toObject()["duration"].toDouble(), 5);
        }
    }
}

// A moment of zero length or a source without a frame count cannot be
// slipped: the editor opens on the colour tool, the slip button is not
// offered and the board builds nothing.
TEST_F(MomentEditor, UnslippableMomentsOpenOnTheColourTool) {
    startPage();
    const std::string cases[] = {
        Moment(60, 0, 10, 0),
        R"({"id": 7, "kumi": "kumi-7", "duration": 60, "frame": 0, "position": 0,
            "timing": {"in_time": 4, "mark_time": 5, "clip_duration": 3, "clip_in_time": 10}})",
    };
    for (const std::string& moment : cases) {
        SCOPED_TRACE(moment);
        open(moment);
        EXPECT_EQ(lastTopic("manualEditActionSelect")["action"].toString(), "manualEditEnhance");
        EXPECT_FALSE(visible(".KavroUIManualEditSlipButton"));
        eval("KavroApp.publish('manualEditActionSelect', {action: 'manualEditSlip'}, true); 1");
        EXPECT_EQ(number("document.querySelectorAll('.KavroUIManualEditMoment').length"), 0);
        EXPECT_EQ(number("document.querySelectorAll('.filmstrip img').length"), 0);
        eval("KavroApp.publish('userCloseMoment', {}, true); 1");
    }
}

// The colour panel's inputs from stored values and back to effect values.
TEST_F(MomentEditor, EnhanceInputsMapToEffectValuesBothWays) {
    startPage();
    open(Moment(60, 3, 10, 1,
                R"(, "effects": {"enhance_vibrance": {"amount": 0.5}, "enhance_contrast": {"amount": 0.75},
                   "enhance_brightness": {"amount": 2}, "enhance_warmth": {"rgain": 1, "ggain": 0.75, "bgain": 0.5}})"));
    eval("KavroApp.publish('manualEditActionSelect', {action: 'manualEditEnhance'}, true); 1");
    auto value = [&](const char* name) {
        return number(std::string("document.querySelector('.KavroUIManualEditEnhance input[name=") + name +
                      "]').value");
    };
    EXPECT_EQ(value("vibrance"), -50);
    EXPECT_EQ(value("contrast"), -50);
    EXPECT_EQ(value("brightness"), 100);
    EXPECT_EQ(value("warmth"), 100);
    EXPECT_EQ(value("shadows"), 0);
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditEnhance input[name=vibrance]').closest('.enhance-control')"
                   ".find('.enhance-value').text()"),
              "-50");
    settle();
    EXPECT_FALSE(topics("scrubManualMoment").empty());

    eval(
        "__moment.effects.enhance_vibrance.amount = 2.5; KavroApp.publish('manualEditActionSelect', "
        "{action: 'manualEditEnhance'}, true); 1");
    EXPECT_EQ(value("vibrance"), 50);

    setInput("KavroUIManualEditEnhance", "warmth", "-100");
    QJsonObject settings = lastTopic("userChangeMomentImageSettings");
    const QJsonObject warmth = settings["warmth"].toObject();
    EXPECT_EQ(warmth["red"].toDouble(), 0.5);
    EXPECT_EQ(warmth["green"].toDouble(), 0.75);
    EXPECT_EQ(warmth["blue"].toDouble(), 1);
    EXPECT_EQ(settings["brightness"].toDouble(), 2);
    EXPECT_EQ(settings["vibrance"].toDouble(), 2.5);
    EXPECT_EQ(settings["contrast"].toDouble(), 0.75);
    // The working copy takes the gains, and the preview is told.
    EXPECT_EQ(number("__moment.effects.enhance_warmth.rgain"), 0.5);
    EXPECT_EQ(number("__moment.effects.enhance_warmth.bgain"), 1);
    EXPECT_EQ(
        lastTopic("userUpdateVideoEffects")["effects"].toObject()["enhance_brightness"].toObject()["amount"].toDouble(),
        2);
    setInput("KavroUIManualEditEnhance", "contrast", "-100");
    EXPECT_EQ(lastTopic("userChangeMomentImageSettings")["contrast"].toDouble(), 0.5);
}

// Framing: the stored rotation split into a quarter turn and the horizon,
// the zoom's maximum from the source's height, the rotate button and the
// pan limit.
TEST_F(MomentEditor, FramingSplitsRotationAndLimitsZoomAndPan) {
    startPage();
    open(Moment(60, 3, 10, 1, R"(, "effects": {"framing": {"rotation": 80, "zoom": 2, "horizontal": 0.4}})"), kVideo);
    eval("KavroApp.publish('manualEditActionSelect', {action: 'manualEditFraming'}, true); 1");
    settle();
    QJsonObject framing = lastTopic("userChangeMomentFraming");
    EXPECT_EQ(framing["rotation"].toDouble(), 80);
    EXPECT_EQ(number("document.querySelector('.KavroUIManualEditFraming input[name=horizon]').value"), -10);
    EXPECT_EQ(eval("document.querySelector('.KavroUIManualEditFraming input[name=zoom]').max"), "2.25");
    EXPECT_EQ(eval("String(document.querySelector('.KavroUIManualEditFraming input[name=zoom]').disabled)"), "false");
    // A zoom change limits the stored pan of 0.4 to 0.25 at zoom 2.
    setInput("KavroUIManualEditFraming", "zoom", "2");
    framing = lastTopic("userChangeMomentFraming");
    EXPECT_EQ(framing["horizontal"].toDouble(), 0.25);
    EXPECT_EQ(framing["zoom"].toDouble(), 2);
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditFraming .framing-rotate"));
    settle();
    EXPECT_EQ(lastTopic("userChangeMomentFraming")["rotation"].toDouble(), 170);
    setInput("KavroUIManualEditFraming", "horizon", "-45");
    EXPECT_EQ(lastTopic("userChangeMomentFraming")["rotation"].toDouble(), 135);

    eval("KavroApp.publish('userCloseMoment', {}, true); 1");
    open(Moment(60, 3, 10, 1, R"(, "effects": {"framing": {"rotation": -10}})"),
         R"({"subtype": "video", "height": 480})");
    eval("KavroApp.publish('manualEditActionSelect', {action: 'manualEditFraming'}, true); 1");
    settle();
    EXPECT_EQ(lastTopic("userChangeMomentFraming")["rotation"].toDouble(), -10);
    EXPECT_EQ(eval("String(document.querySelector('.KavroUIManualEditFraming input[name=zoom]').disabled)"), "true");
}

// Dragging the picture on the drawing surface's own window pans it by the
// pointer's travel over the frame's size and the zoom, within the pan limit;
// at zoom 1 a drag changes nothing. The surface's cursor is the open hand
// over it and the closed hand while pressed.
TEST_F(MomentEditor, DraggingOnTheDrawingSurfacePansWithinTheLimit) {
    startPage();
    open(Moment(60, 3, 10, 1, R"(, "effects": {"framing": {"zoom": 2}})"), kVideo);
    eval("KavroApp.publish('manualEditActionSelect', {action: 'manualEditFraming'}, true); 1");
    const double W = number("document.getElementById('ManualEditOpenGLContainer').offsetWidth");
    const double H = number("document.getElementById('ManualEditOpenGLContainer').offsetHeight");
    ASSERT_GT(W, 100);
    ASSERT_GT(H, 100);
    surface->setWindowPos(20, 20, static_cast<float>(W), static_cast<float>(H));
    surface->setVisible(true);
    GLWidget* window = view->findChild<GLWidget*>();
    ASSERT_NE(window, nullptr);
    auto press = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    };
    auto dragOnSurface = [&](QPoint from, QPoint to) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(window, &enter);
        press(QEvent::MouseButtonPress, from, Qt::LeftButton);
        settle(20);
        EXPECT_EQ(window->cursor().shape(), Qt::ClosedHandCursor);
        press(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        press(QEvent::MouseMove, to, Qt::LeftButton);
        press(QEvent::MouseButtonRelease, to, Qt::NoButton);
        settle(30);
    };
    dragOnSurface(QPoint(200, 150), QPoint(160, 130));
    EXPECT_EQ(window->cursor().shape(), Qt::OpenHandCursor);
    QJsonObject framing = lastTopic("userChangeMomentFraming");
    EXPECT_NEAR(framing["horizontal"].toDouble(), 40 / (W * 2), 1e-12);
    EXPECT_NEAR(framing["vertical"].toDouble(), 20 / (H * 2), 1e-12);
    dragOnSurface(QPoint(2000, 2000), QPoint(0, 0));
    framing = lastTopic("userChangeMomentFraming");
    EXPECT_EQ(framing["horizontal"].toDouble(), 0.25);
    EXPECT_EQ(framing["vertical"].toDouble(), 0.25);

    // At zoom 1 the same drag publishes nothing.
    setInput("KavroUIManualEditFraming", "zoom", "1");
    const size_t before = topics("userChangeMomentFraming").size();
    EXPECT_EQ(lastTopic("userChangeMomentFraming")["horizontal"].toDouble(), 0);
    dragOnSurface(QPoint(400, 300), QPoint(0, 0));
    EXPECT_EQ(topics("userChangeMomentFraming").size(), before);
}

// The volume panel shows the stored mix and publishes both values.
TEST_F(MomentEditor, VolumePanelShowsAndPublishesTheMix) {
    startPage();
    open(Moment(60, 3, 10, 1, R"(, "audio_mix": {"music": 0.25, "source": 0.8})"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditAudioButton button"));
    settle();
    EXPECT_TRUE(visible(".KavroUIManualEditAudio"));
    EXPECT_FALSE(visible(".KavroUIManualEditSlipBoard"));
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditAudio .audio-value').map(function () { return this.textContent; })"
                   ".get().join(',')"),
              "25,80");
    EXPECT_TRUE(topics("userChangeMomentAudioMix").empty());
    setInput("KavroUIManualEditAudio", "source", "0.5");
    const QJsonObject mix = lastTopic("userChangeMomentAudioMix");
    EXPECT_EQ(mix["music"].toDouble(), 0.25);
    EXPECT_EQ(mix["source"].toDouble(), 0.5);
}

// Gauge tiles from the preview's list; without telemetry the notice and
// disabled tiles that clicks leave alone; with it, a click flips a tile.
TEST_F(MomentEditor, GaugeTilesFollowTheSourcesTelemetry) {
    startPage();
    eval(R"(window.__gauges = [{gauge_name: 'Kavro Speedometer', gauge_localized_name: 'Speed', visible: true},
                               {gauge_name: 'Kavro Map', gauge_localized_name: '', visible: true},
                               {gauge_name: 'Kavro GPlot', gauge_localized_name: 'G-force', visible: false}]; 1)");
    for (bool telemetry : {false, true}) {
        SCOPED_TRACE(telemetry ? "telemetry" : "none");
        eval(std::string("window.__telemetry = ") + (telemetry ? "true" : "false") + "; 1");
        open(Moment(60, 3, 10, 1));
        ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditGaugesButton button"));
        settle();
        EXPECT_EQ(lastTopic("manualEditActionSelect")["has_telemetry"].toBool(), telemetry);
        EXPECT_EQ(visible(".gauges-not-available"), !telemetry);
        EXPECT_EQ(eval("jQuery('.gauge-item').map(function () { return this.getAttribute('data-id') + ':' + "
                       "this.className; }).get().join(',')"),
                  telemetry ? "Kavro Speedometer:gauge-item gauge-checked,Kavro GPlot:gauge-item"
                            : "Kavro Speedometer:gauge-item gauge-checked gauge-disabled,"
                              "Kavro GPlot:gauge-item gauge-disabled");
        EXPECT_EQ(eval("document.querySelector('.gauge-item img').getAttribute('src')"),
                  "qrc:/kavro/img/gauges/speedometer@2x.png");
        EXPECT_EQ(lastTopic("userSelectGauge")["gauges"].toArray().size(), 3);
        const size_t before = topics("userSelectGauge").size();
        ASSERT_TRUE(pagetest::clickSelector(view, ".gauge-item[data-id='Kavro GPlot']"));
        settle();
        if (telemetry) {
            ASSERT_EQ(topics("userSelectGauge").size(), before + 1);
            EXPECT_EQ(QJsonDocument(lastTopic("userSelectGauge")).toJson(QJsonDocument::Compact),
                      R"({"gauges":[{"gauge_name":"Kavro Speedometer","visible":true},)"
                      R"({"gauge_name":"Kavro GPlot","visible":true}],"preview":true})");
        } else {
            EXPECT_EQ(topics("userSelectGauge").size(), before);
        }
        eval("KavroApp.publish('userCloseMoment', {}, true); 1");
        EXPECT_FALSE(visible(".gauges-not-available"));
    }
}

// Opening tools by media kind, buttons hidden for stills and by the host's
// switches, buttons without a tool, and Apply and Cancel.
TEST_F(MomentEditor, ToolbarFollowsMediaKindAndSwitches) {
    startPage(R"({"crop": false})");
    const char* const stillHidden[] = {"Slip", "Trim", "Crop", "Title", "Gauges"};
    open(Moment(60, 3, 10, 1), R"({"subtype": "still", "type": "photo", "height": 1080})");
    EXPECT_TRUE(visible(".KavroUIManualEditView"));
    EXPECT_EQ(lastTopic("manualEditActionSelect")["action"].toString(), "manualEditEnhance");
    for (const char* b : stillHidden) {
        EXPECT_FALSE(visible(std::string(".KavroUIManualEdit") + b + "Button")) << b;
    }
    EXPECT_TRUE(visible(".KavroUIManualEditEnhanceButton"));
    EXPECT_TRUE(eval("String(jQuery('.KavroUIManualEditEnhanceButton').hasClass('is-selected'))") == "true");
    EXPECT_TRUE(visible(".KavroUIManualEditEnhance"));

    open(Moment(60, 3, 10, 1));
    EXPECT_EQ(lastTopic("manualEditActionSelect")["action"].toString(), "manualEditSlip");
    for (const char* b : stillHidden) {
        EXPECT_EQ(visible(std::string(".KavroUIManualEdit") + b + "Button"), std::string(b) != "Crop") << b;
    }
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditSlipButton button').attr('title')"), "BUTTON_LABELS.SLIP_TOOL_TIP");
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditSlipButton i').attr('class')"), "icon-slipmode");
    // Trim and title have no tool: no selection changes.
    const size_t selections = topics("manualEditActionSelect").size();
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditTrimButton button"));
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditTitleButton button"));
    settle();
    EXPECT_EQ(topics("manualEditActionSelect").size(), selections);
    EXPECT_EQ(eval("jQuery('.manual-edit-toolbar .is-selected').attr('class')"),
              "KavroUIManualEditSlipButton is-selected");

    // The preview button: stop icon on the preview, play again on a click.
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditPreviewButton button"));
    settle();
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditPreviewButton i').attr('class')"), "icon-pauseglyph");
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditPreviewButton button"));
    settle();
    EXPECT_EQ(eval("jQuery('.KavroUIManualEditPreviewButton i').attr('class')"), "icon-playglyph");
    EXPECT_FALSE(topics("userPauseStoryboard").empty());

    EXPECT_TRUE(app()->momentEditMenu());
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditDone button"));
    settle();
    EXPECT_FALSE(app()->momentEditMenu());
    EXPECT_EQ(topics("userApplyMomentChanges").size(), 1u);
    EXPECT_FALSE(visible(".KavroUIManualEditView"));
    EXPECT_EQ(number("document.querySelectorAll('.KavroUIManualEditMoment').length"), 0);

    open(Moment(60, 3, 10, 1));
    EXPECT_TRUE(app()->momentEditMenu());
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditCancel button"));
    settle();
    EXPECT_FALSE(app()->momentEditMenu());
    EXPECT_EQ(topics("userCloseMoment").size(), 1u);
    EXPECT_FALSE(visible(".KavroUIManualEditView"));
}

// The panels' changes reach the engine: at brightness +100 the moment's
// frame the engine draws is brighter than before (an ffmpeg-made x264
// clip, the mean luma of the drawn frames), and the rotate button's quarter
// turn stands the picture upright in the frame.
TEST_F(MomentEditor, ColourAndQuarterTurnReachTheEnginesFrame) {
    // A dark clip, where the engine's brightness curve is steepest.
    const std::string clip =
        facadetest::MakeClip("moment.mp4", "640x360", "30000/1001", 90, true, {"-vf", "lutyuv=y=val/3"});
    ASSERT_FALSE(clip.empty());
    ASSERT_NO_FATAL_FAILURE(openOnEngine(clip));
    SXMediaPlayer* engine = player->enginePlayer();
    facadetest::CapturingOutput output(640, 360);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), 0);
    auto shownLuma = [&] {
        EXPECT_EQ(player->SetFrameIndexPlayheadLocation(0), 0);
        EXPECT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
        double luma = -1;
        kt::eventually(
            [&] {
                luma = MeanLuma(output.Shown());
                return luma >= 0;
            },
            5000);
        return luma;
    };
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditEnhanceButton button"));
    settle(200);
    ASSERT_FALSE(player->getPlayListSrc().isEmpty()) << console->messages.join('\n').toStdString();
    const double plain = shownLuma();
    ASSERT_GT(plain, 0);
    ASSERT_NEAR(shownLuma(), plain, 0.01) << "the same frame drawn again";
    setInput("KavroUIManualEditEnhance", "brightness", "100");
    settle(200);
    ASSERT_TRUE(pagetest::waitFor([&] { return player->getMetaData().contains("enhance_brightness"); }))
        << player->getMetaData().toStdString();
    double brighter = plain;
    EXPECT_TRUE(kt::eventually(
        [&] {
            brighter = shownLuma();
            return brighter > plain * 1.2;
        },
        5000))
        << plain << " then " << brighter;

    // A quarter turn: the 16:9 picture stands upright in the 16:9 frame, so
    // the frame's outer columns go black and its middle keeps the picture.
    auto edgeAndMiddle = [&] {
        shownLuma();
        const std::vector<uint8_t> px = output.Shown();
        double edge = 0, middle = 0;
        int edgeCount = 0, middleCount = 0;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                const size_t at = (static_cast<size_t>(y) * 640 + x) * 4;
                if (at + 2 >= px.size()) {
                    continue;
                }
                const double l = 0.114 * px[at] + 0.587 * px[at + 1] + 0.299 * px[at + 2];
                if (x < 80 || x >= 560) {
                    edge += l;
                    ++edgeCount;
                } else if (x >= 280 && x < 360) {
                    middle += l;
                    ++middleCount;
                }
            }
        }
        return std::make_pair(edge / std::max(edgeCount, 1), middle / std::max(middleCount, 1));
    };
    const auto upright = edgeAndMiddle();
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditFramingButton button"));
    settle(200);
    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditFraming .framing-rotate"));
    ASSERT_TRUE(pagetest::waitFor([&] { return player->getMetaData().contains("\"rotation\":90"); }))
        << player->getMetaData().toStdString();
    std::pair<double, double> turned;
    kt::eventually(
        [&] {
            turned = edgeAndMiddle();
            return turned.first < 2;
        },
        5000);
    EXPECT_GT(upright.first, 10);
    EXPECT_LT(turned.first, 2);
    EXPECT_GT(turned.second, 10);
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), 0);
}

// Nudged a frame on, on and back, the preview shows at the moment's start
// ffmpeg's frames 16, 17 and 16 of the 30000/1001 clip (PSNR against the
// decoded clip, above the neighbouring frame's).
TEST_F(MomentEditor, FrameNudgesShowTheNeighbouringFrames) {
    const std::string clip = facadetest::MakeClip("numbered.mp4", "640x360", "30000/1001", 90);
    ASSERT_FALSE(clip.empty());
    const auto frames = playerobjecttest::Decoded(clip, 640, 360);
    ASSERT_EQ(frames.size(), 90u);
    ASSERT_NO_FATAL_FAILURE(openOnEngine(clip));
    SXMediaPlayer* engine = player->enginePlayer();
    facadetest::CapturingOutput output(640, 360);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), 0);
    const struct {
        const char* topic;
        int frame, other;
    } nudges[] = {{"userManualMomentFrameForward", 16, 15},
                  {"userManualMomentFrameForward", 17, 16},
                  {"userManualMomentFrameBack", 16, 17}};
    for (const auto& nudge : nudges) {
        SCOPED_TRACE(nudge.frame);
        eval(std::string("KavroApp.publish('") + nudge.topic + "', {}, true); 1");
        EXPECT_NEAR(number("__moment.timing.clip_in_time"), nudge.frame * 1001 / 30000.0, 1e-9);
        settle(100);
        ASSERT_EQ(player->SetFrameIndexPlayheadLocation(0), 0);
        ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
        EXPECT_TRUE(kt::eventually([&] { return playertest::Psnr(output.Shown(), frames[nudge.frame]) >= 30; }, 5000))
            << playertest::Psnr(output.Shown(), frames[nudge.frame]);
        EXPECT_GT(playertest::Psnr(output.Shown(), frames[nudge.frame]),
                  playertest::Psnr(output.Shown(), frames[nudge.other]));
    }
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), 0);
}

// After a drag of the box the preview shows, at the moment's start, ffmpeg's
// frame of the new in point (PSNR against the decoded clip), and Apply
// hands the storyboard that in point.
TEST_F(MomentEditor, SlippedMomentStartsAtTheFrameThePreviewShows) {
    const std::string clip = facadetest::MakeClip("numbered.mp4", "640x360", "30000/1001", 90);
    ASSERT_FALSE(clip.empty());
    const auto frames = playerobjecttest::Decoded(clip, 640, 360);
    ASSERT_EQ(frames.size(), 90u);
    ASSERT_NO_FATAL_FAILURE(openOnEngine(clip));
    EXPECT_EQ(lastTopic("manualEditActionSelect")["action"].toString(), "manualEditSlip");
    drag(centreOf(".KavroUIManualEditMoment"), 100, 10);
    const double in = number("__moment.timing.clip_in_time");
    const double period = 1001 / 30000.0;
    EXPECT_NEAR(in, 15 * period + 100 / (1218.0 / (90 * period)), 1e-9);
    const int expected = static_cast<int>(std::floor(in / period + 1e-9));

    SXMediaPlayer* engine = player->enginePlayer();
    facadetest::CapturingOutput output(640, 360);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), 0);
    eval(
        "KavroApp.publish('userPauseStoryboard', {}, true); KavroApp.publish('scrubManualMoment', {position: 0}, "
        "true); 1");
    settle(100);
    ASSERT_EQ(player->SetFrameIndexPlayheadLocation(0), 0);
    ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0);
    EXPECT_TRUE(kt::eventually([&] { return playertest::Psnr(output.Shown(), frames[expected]) >= 30; }, 5000))
        << "frame " << expected << ": " << playertest::Psnr(output.Shown(), frames[expected]);
    EXPECT_LT(playertest::Psnr(output.Shown(), frames[15]), 30);
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), 0);

    ASSERT_TRUE(pagetest::clickSelector(view, ".KavroUIManualEditDone button"));
    settle();
    ASSERT_EQ(number("fixture.updated.length"), 1);
    EXPECT_NEAR(number("fixture.updated[0].timing.clip_in_time"), in, 1e-9);
    EXPECT_EQ(number("fixture.updated[0].frame"), expected);
}

}  // namespace
