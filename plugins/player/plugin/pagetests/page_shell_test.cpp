// The player page in the real "player.kavro", beside the real media-library
// plug-in whose bundle it loads modules of, under the host's own window on
// a private Xvfb server (xcb) and a private broker. The tests publish the
// model's announcements themselves and set clips through the player facade;
// the surface is read back with XGetImage against ffmpeg's frame, photos
// made by ffmpeg are read in the rendered page, analytics events are read
// from the bus and the string tables by Python's json.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QTouchDevice>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "PluginHostSupport.h"
#include "kavro/pluginshell/PageTest.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

const char kAnalytics[] = "kavro/analytics/command/event";

std::string Compact(const QJsonValue& v) {
    if (v.isObject()) {
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    if (v.isArray()) {
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

// A text as a JavaScript string literal.
QString Literal(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A window's pixels in a rectangle of its own, as B, G, R, A bytes.
std::vector<uint8_t> ReadRect(QWidget& window, const QRect& r) {
    QApplication::processEvents();
    return playertest::ReadArea(window.winId(), r.x(), r.y(), r.width(), r.height());
}

// Both plug-in files in one folder, loaded in name order: the media library
// is page 0, the player page 1.
class PlayerPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!playertest::XEnvironment::up()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pluginhost::EnsureApplication();
        const std::string folder = plugins.path();
        ASSERT_EQ(symlink(HALVANE_PLUGIN_FILE, (folder + "/halvane.kavro").c_str()), 0);
        ASSERT_EQ(symlink(PLAYER_PLUGIN_FILE, (folder + "/player.kavro").c_str()), 0);
    }
    void TearDown() override { host.reset(); }

    // Loads the plug-ins (the player page recording its topics and console,
    // its alerts turned into console lines and a script given running first
    // in each new document), starts the host, shows the player page and
    // waits until it is ready.
    void startPage(const QString& firstScript = QString()) {
        host = std::make_unique<pluginhost::Host>(plugins.path(), std::vector<std::string>{});
        ASSERT_TRUE(host->broker().running());
        ASSERT_EQ(host->window().pluginCount(), 2) << host->window().skipped().join(' ').toStdString();
        console = pagetest::recordConsole(view());
        frame = view()->page()->mainFrame();
        // A page alert would wait for a click in a message box: the tests
        // read it from the console instead.
        const QString script =
            QStringLiteral("window.alert = function (m) { console.log('alert: ' + m); };") + firstScript;
        QWebFrame* f = frame;
        QObject::connect(f, &QWebFrame::javaScriptWindowObjectCleared, f,
                         [f, script] { f->evaluateJavaScript(script); });
        pagetest::recordTopics(frame);
        obs = std::make_unique<bustest::MqttObserver>(host->port());
        ASSERT_TRUE(obs->ok());
        ASSERT_TRUE(obs->subscribe(kAnalytics));
        ASSERT_TRUE(host->start());
        host->window().showPage(1);
        ASSERT_TRUE(pagetest::waitFor([&] { return !topic("pluginReady").empty(); }, 20000)) << consoleText();
    }

    QWebView* view() { return qobject_cast<QWebView*>(host->window().plugin(1)->getWidget()); }
    KavroPlugin* plugin() { return host->window().plugin(1); }
    QString eval(const QString& script) { return frame->evaluateJavaScript(script).toString(); }
    std::string json(const QString& script) {
        return eval(QStringLiteral("JSON.stringify(%1)").arg(script)).toStdString();
    }
    void publish(const QString& name, const QString& data = QStringLiteral("{}")) {
        eval(QStringLiteral("KavroApp.publish('%1', %2, true)").arg(name, data));
    }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    // Closes the modal a click opens once it is open: it opens on the model's
    // answer, which on a loaded machine may come after the click's own topic.
    void closeTheModal() {
        const QString open = QStringLiteral(
            "[].filter.call(document.querySelectorAll('.kavro-modal'), function (e) {"
            " return e.kavroComponent && e.kavroComponent.isOpen(); }).length");
        ASSERT_TRUE(pagetest::waitFor([&] { return eval(open) != QLatin1String("0"); }, 20000)) << "no modal opened\n"
                                                                                                << consoleText();
        pagetest::closeModals(frame);
        ASSERT_EQ(eval(open), "0");
    }
    // Clicks the first element of a selector once nothing covers its middle
    // (the shade of a modal still closing) and two readings of its box 100 ms
    // apart agree (a panel still sliding in): on a loaded machine either
    // would take the click. Returns: empty once clicked, else what was in
    // the way.
    std::string clickOnTop(const QString& selector) {
        const QString reach = QStringLiteral(
                                  "(function () { var e = document.querySelector('%1'); if (!e) return '!missing';"
                                  " var b = e.getBoundingClientRect(); if (!b.width || !b.height) return '!no box';"
                                  " var hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);"
                                  " return e.contains(hit) ? JSON.stringify(b) :"
                                  " '!covered by ' + (hit ? hit.tagName + '.' + hit.className : 'nothing'); })()")
                                  .arg(selector);
        QString last;
        const bool ready = pagetest::waitFor(
            [&] {
                last = eval(reach);
                if (last.startsWith(QLatin1Char('!'))) {
                    return false;
                }
                pagetest::waitFor([] { return false; }, 100);
                const QString again = eval(reach);
                const bool still = again == last;
                last = still ? last : QStringLiteral("!moving: ") + again;
                return still;
            },
            20000);
        if (!ready) {
            return last.toStdString();
        }
        return pagetest::clickSelector(view(), selector) ? std::string() : std::string("!not visible");
    }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }
    // The box of the first element of a selector in the host window's
    // pixels.
    QRect box(const QString& selector) {
        const QJsonArray r =
            QJsonDocument::fromJson(eval(QStringLiteral("(function () { var b = document.querySelector('%1')"
                                                        ".getBoundingClientRect(); return JSON.stringify([b.left,"
                                                        " b.top, b.width, b.height]); })()")
                                             .arg(selector))
                                        .toUtf8())
                .array();
        const QPoint origin = view()->mapTo(&host->window(), QPoint(0, 0));
        return QRect(origin.x() + qRound(r[0].toDouble()), origin.y() + qRound(r[1].toDouble()),
                     qRound(r[2].toDouble()), qRound(r[3].toDouble()));
    }

    kt::TempDir plugins;
    std::unique_ptr<pluginhost::Host> host;
    std::unique_ptr<bustest::MqttObserver> obs;
    QWebFrame* frame = nullptr;
    pagetest::ConsolePage* console = nullptr;
};

// The surface's native child in the host window, null before it exists.
QWidget* SurfaceChild(QWidget& window) {
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0) {
            return w;
        }
    }
    return nullptr;
}

// Every new geometry the watched widget takes, with when it took it.
class GeometryLog : public QObject {
public:
    explicit GeometryLog(QWidget* widget) : mWidget(widget) {
        mClock.start();
        widget->installEventFilter(this);
    }
    std::vector<std::pair<qint64, QRect>> changes;
    size_t since(qint64 ms) const {
        size_t n = 0;
        for (const auto& c : changes) {
            n += c.first >= ms;
        }
        return n;
    }
    qint64 now() const { return mClock.elapsed(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == mWidget && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QRect g = mWidget->geometry();
            if (changes.empty() || changes.back().second != g) {
                changes.emplace_back(mClock.elapsed(), g);
            }
        }
        return false;
    }

private:
    QWidget* mWidget;
    QElapsedTimer mClock;
};

// The page starts in the plug-in: it asks once for the tables of the
// framework and of the three pages it names, makes its controller only
// when all are read, with the view and the models the bundles hold, and
// builds the components of its placeholders with the English table's
// tooltips.
TEST_F(PlayerPage, StartsInThePluginWithItsTables) {
    startPage(pagetest::tableReadRecorder(QStringLiteral("window.KavroApp && KavroApp.playerController")));
    EXPECT_EQ(eval("__tables.sort().join()"),
              "KavroApp.i18n.en_XX.json:false,KavroHalvanePlugin.i18n.en_XX.json:false,"
              "KavroPlayerPlugin.i18n.en_XX.json:false,KavroStoryPlugin.i18n.en_XX.json:false");
    EXPECT_EQ(eval("document.title"), "Player");
    // Its window objects joined the document once each: no script error.
    EXPECT_EQ(consoleText().find("Error"), std::string::npos) << consoleText();
    EXPECT_EQ(eval("Object.keys(KavroApp.playerController._models).join() === ['alert'].concat("
                   "KavroApp.classes.KavroPlayerModel ? ['player'] : [], KavroApp.classes.KavroShareModel ?"
                   " ['share'] : [], ['identity']).join()"),
              "true");
    EXPECT_EQ(eval("KavroApp.playerController._views.player instanceof KavroApp.KavroPlayerView"), "true");
    // The components of the video view and the photo view, nested ones too.
    EXPECT_EQ(eval("['KavroUIPlayer', 'KavroUIPlayerActionBar', 'KavroUIPhotoViewer', 'KavroUIPhotoViewerActionBar',"
                   " 'KavroUIPlaylistNextButton', 'KavroUIPlaylistPrevButton', 'KavroUIPlayerFullScreen',"
                   " 'KavroUIPlayerRotateButton', 'KavroUIMediaDeleteButton', 'KavroUIPlayerShowInfoButton',"
                   " 'KavroUIPlayerZevidazarazButton', 'KavroUIPlayerShareButton', 'KavroUIPlayerMoreMenuButton',"
                   " 'KavroUIPlayerMoreMenu', 'KavroUILoadingState', 'KavroUIVisualizer'].filter(function (c) {"
                   " var all = document.getElementsByClassName(c); if (!all.length) return true;"
                   " return [].some.call(all, function (e) { return !e.kavroComponent; }); }).join()"),
              "");
    EXPECT_EQ(json("['KavroUIPlayerRotateButton', 'KavroUIMediaDeleteButton', 'KavroUIPlayerShowInfoButton',"
                   " 'KavroUIPlayerZevidazarazButton', 'KavroUIPlayerShareButton', 'KavroUIPlayerMoreMenuButton']"
                   ".map(function (c) { return $('.KavroUIPlayerActionBar .' + c + ' button').attr('title'); })"),
              R"(["Rotate 90°","Delete","Get Info","Open in Create Mode","Share","More Options"])");
    EXPECT_EQ(eval("$('#KavroOpenGLContainer').hasClass('KavroOpenGL')"), "true");
    // Before any source: the two action bars and the info button hidden.
    EXPECT_EQ(json("['.KavroUIPlayerActionBar', '.KavroUIPhotoViewerActionBar', '.KavroUIPlayerActionBar"
                   " .KavroUIPlayerShowInfoButton', '.KavroUIPlayer'].map(function (s) {"
                   " return document.querySelector(s).kavroComponent.isVisible(); })"),
              "[false,false,false,true]");
}

// A page handler of the touch signals gets the touch mediator behind its
// surface, as the page's other objects: it cannot free it, and the player
// lives through touches on the video, whose points a handler still reads.
TEST_F(PlayerPage, TouchHandlersFreeNothing) {
    startPage();
    ASSERT_TRUE(pagetest::waitForScript(frame, "!!window.KavroOpenGL", 10000));
    publish("modelSetSource", R"({"type":"video","kumi":"k1"})");
    QWidget* child = SurfaceChild(host->window());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));

    eval(
        "window.touches = [];"
        " var mediator = KavroOpenGL.getTouchMediator();"
        " mediator.touchBeginEvent.connect(function (ev) {"
        "   touches.push([typeof ev.deleteLater, ev.getNumTouchEvents(), ev.posX(), ev === mediator].join());"
        " });"
        " KavroOpenGL.getTouchMediator().touchBeginEvent.connect(function (ev) { ev.deleteLater(); });");
    static QTouchDevice* const device = QTest::createTouchDevice();
    for (const QPoint at : {QPoint(10, 12), QPoint(30, 32), QPoint(50, 52)}) {
        QTest::touchEvent(child, device).press(0, at, child);
        QTest::touchEvent(child, device).release(0, at, child);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(json("touches"), R"(["undefined,1,10,true","undefined,1,30,true","undefined,1,50,true"])")
        << consoleText();
}

// The ten string tables carry one key set (every nested path), as Python's
// json reads them; the English table holds the texts the page shows.
TEST(PlayerPageTables, TenTablesWithOneKeySet) {
    const kt::ProcessResult r = kt::run(
        {"python3", "-c",
         "import json,sys\n"
         "def paths(t, p=''):\n"
         "    out = set()\n"
         "    for k, v in t.items():\n"
         "        out |= paths(v, p + k + '.') if isinstance(v, dict) else {p + k}\n"
         "    return out\n"
         "keys = {}\n"
         "for l in 'de en es fr it ja ko pt ru zh'.split():\n"
         "    t = json.load(open(sys.argv[1] + '/kavro/js/KavroPlayerPlugin.i18n.%s_XX.json' % l, encoding='utf-8'))\n"
         "    keys[l] = paths(t)\n"
         "    if l == 'en': en = t\n"
         "bad = [l for l in keys if keys[l] != keys['en']]\n"
         "print(len(keys), len(keys['en']), ','.join(bad))\n"
         "print(en['ROTATE'], en['DOWNLOAD_PROGRESS']['MEDIA_COUNT_PHRASE'], en['MEDIA_TYPE']['TIMELAPSE'],\n"
         "      en['BUTTON_LABELS']['GOT_IT'], en['PLUGIN_LABELS']['SAVING_CLIP'], sep='|')\n",
         PLAYER_UI_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "10 52 \nRotate 90&deg;|{FRAME} of {TOTAL} Frames|Time Lapse|Got It|Saving To Edits...\n");
}

// The buttons publish their topics with the source the model announced;
// the show and hide rules follow trimming, sources and downloads.
TEST_F(PlayerPage, ControlsPublishAndFollowTheirRules) {
    startPage();
    const QString source =
        QStringLiteral(R"({"type":"video","kumi":"k1","thumb_url":"t.jpg","rotation":"ninety_degrees"})");
    publish("modelSetSource", source);
    struct Click {
        const char* selector;
        const char* topic;
        const char* payload;
    } clicks[] = {
        {".KavroUIPlayer .KavroUIPlaylistNextButton button", "userTraversePlaylist", R"({"increment":1})"},
        {".KavroUIPlayer .KavroUIPlaylistPrevButton button", "userTraversePlaylist", R"({"increment":-1})"},
        {".KavroUIPlayerFullScreen button", "userEnableFullscreen", "{}"},
        {".KavroUIPlayerActionBar .KavroUIPlayerRotateButton button", "userRotateMedia", "{}"},
        {".KavroUIPlayerActionBar .KavroUIPlayerShareButton button", "userStartShare",
         R"({"media":[{"kumi":"k1","rotation":"ninety_degrees","thumb_url":"t.jpg","type":"video"}],"origin":"player"})"},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.selector);
        const size_t before = topic(c.topic).size();
        ASSERT_EQ(clickOnTop(c.selector), "");
        ASSERT_TRUE(pagetest::waitFor([&] { return topic(c.topic).size() >= before + 1; }, 20000))
            << "no " << c.topic << " after the click\n"
            << consoleText();
        EXPECT_EQ(topic(c.topic).size(), before + 1);
        EXPECT_EQ(Compact(topic(c.topic).back()), c.payload);
    }
    // Closed again: the media library's share modal opens on the share.
    closeTheModal();
    // The panel buttons slide in with the more button; a source closes it.
    ASSERT_EQ(clickOnTop(".KavroUIPlayerActionBar .KavroUIPlayerMoreMenuButton button"), "");
    EXPECT_EQ(eval("$('.KavroUIPlayerActionBar .slider-target').hasClass('is-open')"), "true");
    // The panel's buttons are clicked once it has come to rest.
    ASSERT_EQ(clickOnTop(".KavroUIPlayerActionBar .KavroUIMediaDeleteButton button"), "");
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userClickDeleteMenu").empty(); }, 20000))
        << "no userClickDeleteMenu after the click\n"
        << consoleText();
    EXPECT_EQ(Compact(topic("userClickDeleteMenu").back()),
              R"({"action_origin_id":"player_delete_button","media":{"kumi":"k1","rotation":"ninety_degrees",)"
              R"("thumb_url":"t.jpg","type":"video"}})");
    EXPECT_EQ(topic("userStopVideo").size(), 1u);
    // The media library's delete modal opens on the delete: closed again.
    closeTheModal();
    ASSERT_EQ(clickOnTop(".KavroUIPlayerActionBar .KavroUIPlayerShowInfoButton button"), "");
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userShowInfo").empty(); }, 20000))
        << "no userShowInfo after the click\n"
        << consoleText();
    EXPECT_EQ(topic("userShowInfo").back().toObject()["caller"].toString(), "KavroUIPlayerShowInfoButton");
    // And its info modal.
    closeTheModal();
    ASSERT_EQ(clickOnTop(".KavroUIPlayerActionBar .KavroUIPlayerZevidazarazButton button"), "");
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic("userOpenMediaInEditor").empty(); }, 20000))
        << "no userOpenMediaInEditor after the click\n"
        << consoleText();
    EXPECT_EQ(topic("userOpenMediaInEditor").back().toObject()["source"].toString(), "PLAYER");
    publish("modelSetSource", source);
    EXPECT_EQ(eval("$('.slider-target.is-open').length"), "0");
    EXPECT_EQ(eval("$('.KavroUIPlayerActionBar .KavroUIPlayerRotateButton').hasClass('ninety_degrees')"), "true");

    // The context menu waits, inert, for the topic that activates it.
    const QString menuClass = QStringLiteral("$('.KavroUIPlayerMoreMenu .context-menu').attr('class')");
    EXPECT_EQ(eval(menuClass), "context-menu context-menu--disabled");
    publish("userClickPlayerMoreMenu");
    EXPECT_EQ(eval(menuClass), "context-menu context-menu--active");

    // Which controls show, after each announcement.
    const QString visible = QStringLiteral(
        "['.KavroUIPlayer', '.KavroUIPlayerActionBar', '.KavroUIPhotoViewer', '.KavroUIPhotoViewerActionBar',"
        " '.KavroUIPlayer .KavroUIPlaylistNextButton', '.KavroUIPlayerFullScreen',"
        " '.KavroUIPlayerActionBar .KavroUIPlayerShareButton', '.KavroUILoadingState'].map(function (s) {"
        " return document.querySelector(s).kavroComponent.isVisible() ? 1 : 0; }).join('')");
    struct Step {
        const char* topic;
        const char* data;
        const char* shown;
    } steps[] = {
        {"modelSetSource", R"({"type":"video"})", "11001110"},
        {"userStartEdit", "{}", "10000000"},
        {"userStopEdit", "{}", "11001110"},
        {"modelSetSource", R"({"type":"photo","file_path":"/nowhere.jpg"})", "00111110"},
        {"modelDownloadMedia", R"({"media_type":"burst","file_total":5})", "10011011"},
        {"modelSetSource", R"({"type":"timelapse"})", "11001110"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.topic) + " " + s.data);
        publish(s.topic, s.data);
        EXPECT_EQ(eval(visible).toStdString(), s.shown);
    }
}

// The application menu's share entries share the current source (none yet:
// an empty "thumbURL"); EDIT opens it in the storyteller. A share begun
// while trimming ends trimming only when it is submitted or cancelled; the
// settings entry switches to the settings page.
TEST_F(PlayerPage, MenuEntriesAndClipMode) {
    startPage();
    eval("KavroApp.clickMenu('FB')");
    ASSERT_EQ(topic("userSetShareDestination").size(), 1u);
    EXPECT_EQ(Compact(topic("userStartShare").back()), R"({"media":[null],"origin":"application_menu"})");
    EXPECT_EQ(Compact(topic("userSetShareDestination").back()), R"({"thumbURL":"","type":"facebook"})");
    publish("modelSetSource", R"({"type":"video","kumi":"k2","thumb_url":"qrc:/t.jpg"})");
    for (const char* entry : {"YT", "PL", "EDIT"}) {
        eval(QStringLiteral("KavroApp.clickMenu('%1')").arg(QLatin1String(entry)));
    }
    const auto destinations = topic("userSetShareDestination");
    ASSERT_EQ(destinations.size(), 3u);
    EXPECT_EQ(Compact(destinations[1]), R"({"thumbURL":"qrc:/t.jpg","type":"youtube"})");
    EXPECT_EQ(Compact(destinations[2]), R"({"thumbURL":"qrc:/t.jpg","type":"privatelink"})");
    EXPECT_EQ(Compact(topic("userOpenMediaInEditor").back()),
              R"({"media":{"kumi":"k2","thumb_url":"qrc:/t.jpg","type":"video"},"source":"PLAYER"})");

    publish("userStartEdit");
    eval("KavroApp.clickMenu('FB')");
    EXPECT_TRUE(topic("userStopEdit").empty());
    publish("userSubmitShare");
    ASSERT_EQ(topic("userStopEdit").size(), 1u);
    EXPECT_EQ(Compact(topic("userStopEdit")[0]), "{}");
    publish("userCancelShare");
    EXPECT_EQ(topic("userStopEdit").size(), 1u) << "trimming had ended";
    publish("userStartEdit");
    publish("userCancelShare");
    EXPECT_EQ(topic("userStopEdit").size(), 2u);

    publish("userSelectSettings");
    ASSERT_FALSE(topic("userSwitchApp").empty());
    EXPECT_EQ(Compact(topic("userSwitchApp").back()), R"({"target":"KavroSettingsPlugin"})");
}

// A video source shows the surface exactly over the container, and the
// clip set through the facade is drawn there with the page's colour around
// it; a modal hides it and closing it shows it again, but not for a photo
// or while the plug-in is hidden.
TEST_F(PlayerPage, SurfaceFollowsThePlaceholderAndTheModals) {
    startPage();
    // A window size whose video box has even sides, for a clip of its size.
    QRect container;
    for (int h = 521; h < 531; ++h) {
        host->window().resize(600, h);
        pagetest::waitFor([] { return false; }, 50);
        container = box("#KavroOpenGLContainer");
        if (container.width() % 2 == 0 && container.height() % 2 == 0) {
            break;
        }
    }
    ASSERT_TRUE(container.width() % 2 == 0 && container.height() % 2 == 0);
    const std::string clip =
        facadetest::MakeClip("box.mp4", std::to_string(container.width()) + "x" + std::to_string(container.height()),
                             "30000/1001", 10, false);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(pagetest::waitForScript(frame, "!!window.KavroOpenGL", 10000));
    const std::string document =
        facadetest::Document({facadetest::VideoEntry(clip, facadetest::ClipSeconds(clip))},
                             facadetest::Preset(unsigned(container.width()), unsigned(container.height())));
    EXPECT_EQ(
        eval(QStringLiteral("KavroEditVisualizer.initialize(); KavroEditPlayer.AddVisualizer(KavroEditVisualizer);"
                            " KavroEditPlayer.SetPlayList(%1, false, %2, %3)")
                 .arg(Literal(document))
                 .arg(container.width())
                 .arg(container.height())),
        "0");
    publish("modelSetSource", R"({"type":"video","kumi":"k1"})");
    QWidget* child = SurfaceChild(host->window());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));
    EXPECT_EQ(QRect(child->mapTo(&host->window(), QPoint(0, 0)), child->size()), container);

    // ffmpeg's first frame at the box, and the page's own colour beside it.
    kt::TempDir dir;
    const std::string raw = dir.file("frame.raw");
    ASSERT_TRUE(kt::ffmpeg({"-i", clip, "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
    const std::string bytes = kt::readFile(raw);
    const std::vector<uint8_t> first = playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    double psnr = 0;
    EXPECT_TRUE(pluginhost::WaitFor(
        [&] {
            eval("KavroEditPlayer.RefreshVideo()");
            psnr = playertest::Psnr(ReadRect(host->window(), container), first);
            return psnr >= 30;
        },
        5000))
        << "PSNR " << psnr;
    // The computed "rgb(r, g, b)" of the page's main area.
    const QStringList rgb = eval(
                                "getComputedStyle(document.querySelector('.main-content')).backgroundColor"
                                ".match(/\\d+/g).join()")
                                .split(QLatin1Char(','));
    ASSERT_EQ(rgb.size(), 3);
    const QColor page(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt());
    const auto pixelIs = [&](const QPoint& at, const QColor& colour) {
        const auto p = ReadRect(host->window(), QRect(at, QSize(1, 1)));
        return p.size() == 4 && p[0] == colour.blue() && p[1] == colour.green() && p[2] == colour.red();
    };
    EXPECT_TRUE(pixelIs(container.topLeft() - QPoint(2, -2), page));
    EXPECT_TRUE(pixelIs(container.topRight() + QPoint(3, 2), page));

    // Opens or closes a modal of the page, the about box unless named.
    // Returns: whether the surface shows afterwards.
    const auto modal = [&](bool open, const QString& name = QStringLiteral("KavroUIAbout")) {
        eval(QStringLiteral("try { document.querySelector('.%1').kavroComponent.%2(); } catch (e) {}")
                 .arg(name, open ? QStringLiteral("open") : QStringLiteral("close")));
        pagetest::waitFor([] { return false; }, 200);
        return child->isVisible();
    };
    // Every modal the page's bundles made.
    const QStringList modals =
        eval(
            "[].map.call(document.querySelectorAll('.kavro-modal'), function (e) { return e.kavroComponent.name; })"
            ".join()")
            .split(QLatin1Char(','));
    EXPECT_TRUE(modals.contains(QStringLiteral("KavroUIAbout")));
    for (const QString& name : modals) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(modal(true, name));
        EXPECT_TRUE(modal(false, name));
    }
    publish("openPopup");
    EXPECT_FALSE(pluginhost::WaitFor([&] { return child->isVisible(); }, 200));
    publish("closePopup");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));

    publish("modelSetSource", R"({"type":"photo","file_path":"/nowhere.jpg"})");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !child->isVisible(); }));
    EXPECT_FALSE(modal(true));
    EXPECT_FALSE(modal(false)) << "a photo keeps the surface hidden";
    publish("modelSetSource", R"({"type":"video","kumi":"k1"})");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));
    publish("userSwitchApp", R"({"target":"KavroHalvanePlugin"})");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !child->isVisible(); }));
    EXPECT_FALSE(modal(true));
    EXPECT_FALSE(modal(false)) << "the plug-in is hidden";
    plugin()->showPlugin(QStringLiteral("{}"));
    EXPECT_FALSE(modal(true));
    EXPECT_TRUE(modal(false));
}

// A window resize moves the surface once, onto the container's new box;
// trimming, whose styles shrink the video background in a transition,
// moves it again and again and then no more once 2 s have passed.
TEST_F(PlayerPage, ResizeMovesTheSurfaceOnceTrimmingForTwoSeconds) {
    startPage();
    ASSERT_TRUE(pagetest::waitForScript(frame, "!!window.KavroOpenGL", 10000));
    eval("KavroEditVisualizer.initialize(); KavroEditPlayer.AddVisualizer(KavroEditVisualizer)");
    publish("modelSetSource", R"({"type":"video","kumi":"k1"})");
    QWidget* child = SurfaceChild(host->window());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));
    GeometryLog log(child);

    host->window().resize(700, 560);
    pluginhost::Spin(800);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(QRect(child->mapTo(&host->window(), QPoint(0, 0)), child->size()), box("#KavroOpenGLContainer"));

    const qint64 started = log.now();
    publish("userStartEdit");
    pluginhost::Spin(3000);
    const QRect shrunk = box("#KavroOpenGLContainer");
    const QRect area = box(".player-area");
    EXPECT_EQ(shrunk.width(), qRound(area.width() * 0.87));
    EXPECT_EQ(shrunk.height(), qRound(area.height() * 0.75));
    EXPECT_EQ(QRect(child->mapTo(&host->window(), QPoint(0, 0)), child->size()), shrunk);
    // More than one move: it followed the transition, not only its end.
    EXPECT_GE(log.since(started), 2u) << "moved along with the transition";
    const qint64 last = log.changes.back().first;
    EXPECT_LT(last - started, 2300);
    EXPECT_EQ(eval("$('.video-background').hasClass('is-clipnshare')"), "true");

    const size_t before = log.changes.size();
    publish("userStopEdit");
    pluginhost::Spin(2600);
    EXPECT_GE(log.changes.size() - before, 2u);
    EXPECT_EQ(QRect(child->mapTo(&host->window(), QPoint(0, 0)), child->size()), box("#KavroOpenGLContainer"));
    EXPECT_EQ(eval("$('.video-background').hasClass('is-clipnshare')"), "false");
}

// Photos made by ffmpeg with names that an unquoted CSS address breaks
// ("IMG (1).jpg", "it's (1).jpg") or that end an address early ("#"), drawn
// in the rendered page with the rotation class on the photo area; the
// spotmark badge follows "tags". A cloud photo gets the host's loader
// animation as a second layer behind it.
TEST_F(PlayerPage, PhotosWithAwkwardNamesShowRotated) {
    startPage();
    kt::TempDir dir;
    struct Case {
        const char* name;
        const char* rotation;
        const char* tags;
        bool badge;
    } cases[] = {
        {"IMG (1).jpg", "none", "[]", false},
        {"it's (1).jpg", "ninety_degrees", "[1000]", true},
        {"a#b?c 100%.jpg", "one_hundred_eighty_degrees", "[]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=0xE01010:s=320x180", "-frames:v", "1", path}));
        publish("modelSetSource", QStringLiteral(R"({"type":"photo","file_path":%1,"rotation":"%2","tags":%3})")
                                      .arg(Literal(path), QLatin1String(c.rotation), QLatin1String(c.tags)));
        EXPECT_EQ(eval("document.querySelector('.KavroUIPhotoViewer').kavroComponent.isVisible()"), "true");
        EXPECT_EQ(
            eval("document.querySelector('.photo-viewer').className"),
            QStringLiteral("photo-viewer") +
                (QLatin1String(c.rotation) == QLatin1String("none") ? QString() : QStringLiteral(" ") + c.rotation));
        EXPECT_EQ(eval("$('.spotmark-button').css('display') !== 'none'"), c.badge ? "true" : "false");
        const QRect photo = box(".photo").translated(-view()->mapTo(&host->window(), QPoint(0, 0)));
        QColor centre;
        EXPECT_TRUE(pagetest::waitFor(
            [&] {
                centre = pagetest::renderPage(view()).pixelColor(photo.center());
                return std::abs(centre.red() - 0xE0) < 12 && centre.green() < 30 && centre.blue() < 30;
            },
            5000))
            << centre.name().toStdString() << " " << eval("$('.photo')[0].style.backgroundImage").toStdString();
    }
    publish("modelSetSpotmarks", R"({"tags":[5]})");
    EXPECT_EQ(eval("$('.spotmark-button').css('display') !== 'none'"), "true");

    publish("modelSetSource", R"({"type":"photo","file_path":"http://127.0.0.1:9/cloud (1).jpg","tags":[]})");
    EXPECT_EQ(eval("$('.photo')[0].style.backgroundImage"),
              R"(url('http://127.0.0.1:9/cloud%20(1).jpg'), url(qrc:/kavro/images/cloud_media_loader.gif))");
    const QRect photo = box(".photo").translated(-view()->mapTo(&host->window(), QPoint(0, 0)));
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            const QImage page = pagetest::renderPage(view());
            for (int x = photo.left(); x < photo.right(); x += 2) {
                if (page.pixelColor(x, photo.center().y()).lightness() > 200) {
                    return true;
                }
            }
            return false;
        },
        5000))
        << "the loader's white ring";

    publish("userSwitchApp", R"({"target":"KavroHalvanePlugin"})");
    EXPECT_EQ(eval("$('.photo')[0].style.backgroundImage"), "");
    publish("modelDownloadMedia", R"({"media_type":"burst","file_total":3})");
    EXPECT_EQ(eval("document.querySelector('.KavroUIPhotoViewer').kavroComponent.isVisible()"), "false");
}

// A cloud time lapse: the loading phrase with its type and no count until
// the first frame arrives, then the count phrase; a new source hides the
// panel and forgets the counts. The surface stays hidden meanwhile.
TEST_F(PlayerPage, DownloadPanelCountsFrames) {
    startPage();
    const QString lines = QStringLiteral(
        "[$('.loading-state--type').text(), $('.loading-state--count').text(),"
        " document.querySelector('.KavroUILoadingState').kavroComponent.isVisible()]");
    EXPECT_EQ(json(lines), R"(["","",false])");
    publish("modelDownloadMedia", R"({"downloading_kumis":["k9"],"media_type":"timelapse","file_total":30})");
    EXPECT_EQ(json(lines), R"(["Loading Time Lapse","",true])");
    publish("modelUpdateSync", R"({"media_type":"timelapse","file_count":0,"file_total":30})");
    EXPECT_EQ(json(lines), R"(["Loading Time Lapse","",true])");
    publish("modelUpdateSync", R"({"media_type":"timelapse","file_count":3,"file_total":30})");
    EXPECT_EQ(json(lines), R"(["Loading Time Lapse","3 of 30 Frames",true])");
    // A repeated download announcement keeps the count once frames arrive.
    publish("modelDownloadMedia", R"({"media_type":"timelapse","file_total":30})");
    EXPECT_EQ(json(lines), R"(["Loading Time Lapse","3 of 30 Frames",true])");
    publish("modelSetSource", R"({"type":"timelapse"})");
    EXPECT_EQ(json(lines + QStringLiteral("[2]")), "false");
    publish("modelDownloadMedia", R"({"media_type":"burst","file_total":7})");
    EXPECT_EQ(json(lines), R"(["Loading Burst","",true])");
}

// The analytics reports as the bus carries them, read by Python: a view of
// a 4000 x 3000 item reports "3000P" and its clip "megapx"; two rotations
// before leaving give one rotation event; ending what was never begun
// sends nothing; the gauge attributes travel with the modal's end.
TEST_F(PlayerPage, AnalyticsOnTheBus) {
    startPage();
    std::vector<std::string> events;
    const auto read = [&](size_t count) {
        const auto received = obs->waitFor(kAnalytics, count, 10000);
        for (size_t i = events.size(); i < received.size(); ++i) {
            const std::string text = received[i].payload.substr(0, received[i].payload.find('\0'));
            events.push_back(pluginhost::PythonJson(text, "json.loads(m['payload'])"));
        }
        return received.size();
    };
    const size_t start = read(0);
    const auto ofType = [&](const std::string& type) {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.find("\"" + type + "\"") != std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    };
    eval(R"JS(
        var a = window.__analytics = new KavroApp.KavroPlayerAnalytics();
        var big = {kumi: "big1", type: "video", width: 4000, height: 3000, duration: 75.4, rotation: "none",
                   is_proxy: true, download_status: 2, has_telemetry: true};
        a.endView(big, []); a.endClip(big, []); a.cancelClip(); a.endPhotoExtraction(big, []);
        a.cancelPhotoExtraction(); a.endTelemetryOptions(big, []); a.addSpotmark(); a.sendRotation(big);
        a.setValue(a.ORIGIN, "grid");
        a.beginView(big);
        a.beginClip(big);
        a.setValue(a.ROTATED, true);
        a.setValue(a.ROTATED, true);
        big.rotation = "two_hundred_seventy_degrees";
        a.sendRotation(big);
        a.sendRotation(big);
        a.endView(big, [{gauge_name: "Kavro Map", visible: true}, {gauge_name: "Kavro Logo", visible: false}]);
        a.endView(big, []);
        a.beginTelemetryOptions();
        a.endTelemetryOptions(big, [{gauge_name: "Kavro Speedometer", visible: true}]);
    )JS");
    ASSERT_GE(read(start + 6), start + 6);
    pluginhost::Spin(300);
    read(0);
    // Only what was begun ends.
    for (const char* never :
         {"clip_finish", "clip_cancel", "extract_photo_finish", "extract_photo_cancel", "highlight_button"}) {
        EXPECT_TRUE(ofType(never).empty()) << never;
    }
    EXPECT_EQ(ofType("telemetry_modal_open").size(), 1u);

    const auto views = ofType("view_start");
    ASSERT_EQ(views.size(), 1u);
    const std::string viewStart = pluginhost::PythonJson(
        views[0],
        "[(k, v['media_resolution_text'], v['download_state'], v['action_origin_id'], v['event_category'],"
        " v['media_id'], v['error_text']) for k, v in m.items()]");
    // The analytics client writes text values in lower case.
    EXPECT_EQ(viewStart, R"([["event","3000p","downloaded","grid","player","big1",""]])");
    const auto clips = ofType("clip_start");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(pluginhost::PythonJson(clips[0],
                                     "[(v['media_resolution_text'], v['media_dimensions_text'],"
                                     " v['video_duration_text'], v['media_type']) for v in m.values()]"),
              R"([["megapx","4000x3000","00:01:15","video"]])");
    ASSERT_EQ(ofType("rotate_media").size(), 1u);
    const auto finish = ofType("view_finish");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(pluginhost::PythonJson(finish[0],
                                     "[(v['setting_state'], v['small_white_map'], v['kavro_logo'],"
                                     " v['telemetry_enabled_flag'], v['session_id'] =="
                                     " " +
                                         pluginhost::PythonJson(views[0], "list(m.values())[0]['session_id']") +
                                         ") for v in m.values()]"),
              R"([[270,"enabled","disabled","true",true]])");
    const auto closed = ofType("telemetry_modal_closed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(
        pluginhost::PythonJson(closed[0], "[json.loads(v['telemetry'])['kavro_speedometer'] for v in m.values()]"),
        R"(["enabled"])");
}

}  // namespace
