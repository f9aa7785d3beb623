// The web-engine view with its pages in the real web engine (offscreen): the
// page side of every channel is Qt's own qwebchannel.js over the page's own
// WebSocket, as the plug-in pages reach their objects.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <map>
#include <memory>

#include "EngineTestSupport.h"
#include "kavro/larkview/KavroWebEngineView.h"
#include "kavro/testing/Support.h"

namespace {

class EngineTestView : public KavroWebEngineView {
    Q_OBJECT
public:
    explicit EngineTestView(KavroHost* host, QWidget* parent = nullptr)
        : KavroWebEngineView(host, parent, QStringLiteral("KavroEngineTestPlugin")) {}

    void setApplicationArguments(int, char**) override {}
    const char* getPluginName() override { return "KavroEngineTestPlugin"; }
    void showPlugin(const QString& json) override { emit onPluginShow(json); }
    void getConfigurationJSONSchema(QString& out) override { out = QStringLiteral("{}"); }
    void getPreferences(QString& out) override { out = QStringLiteral("{}"); }
    int setPreferences(const QString&) override { return 0; }
    void uiReady() override {}
    QString getHtmlIndex() override { return QStringLiteral("/index.html"); }
    QString getResourceKey() override { return QStringLiteral("qrc-enginetest"); }
    void createServices() override { ++servicesCalls; }

    int servicesCalls = 0;
    int echoes = 0;
    using KavroWebEngineView::dropEvent;

public slots:
    void echo(const QString& text) {
        ++echoes;
        emit echoed(text);
    }

signals:
    void echoed(QString text);
    void onPluginShow(const QString& json) override;
    void onPluginHide() override;
};

// The entry page: the placeholder three times, a reference into each root,
// and a channel client over Qt's channel script that logs what it sees.
const char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<script src="qrc:///qtwebchannel/qwebchannel.js"></script>
</head><body>
<p id="twice">__PORT__ and __PORT__</p>
<a id="own" href="qrc-enginetest:/kavro/more.html">own</a>
<a id="builtin" href="qrc-other:/kavro/other.html">built in</a>
<script>
var address = "ws://localhost:__PORT__";
var log = [];
var objects = null;
function openChannel(url) {
  objects = null;
  var socket = new WebSocket(url);
  window.socket = socket;
  socket.onclose = function (e) { log.push("closed " + e.code); };
  socket.onopen = function () {
    log.push("open");
    new QWebChannel(socket, function (channel) {
      log.push("channel " + Object.keys(channel.objects).sort().join(","));
      channel.objects.KavroEngineTestPlugin.echoed.connect(function (t) { log.push("echoed " + t); });
      channel.objects.qkavroapp.echoed.connect(function (t) { log.push("app echoed " + t); });
      objects = channel.objects;
    });
  };
}
function count(entry) { return log.filter(function (e) { return e === entry; }).length; }
</script>
</body></html>)";

class WebChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(pagetest::writePageFile(mFolder.path(), "index.html", kPage));
        mRoots = {{QStringLiteral("qrc-enginetest"), QString::fromStdString(mFolder.path())},
                  {QStringLiteral("qrc-other"), QStringLiteral("qrc:")}};
    }

    // Loads the page and waits for its script.
    void load(EngineTestView& view) {
        view.loadUi(mRoots);
        ASSERT_TRUE(enginetest::waitForScript(view.page(), QStringLiteral("typeof openChannel === 'function'")));
    }
    QVariant run(EngineTestView& view, const QString& script) { return enginetest::run(view.page(), script); }
    // Opens a channel to url and waits until the page has its objects.
    void connectChannel(EngineTestView& view, const QString& url) {
        run(view, QStringLiteral("openChannel(%1)").arg(url));
        ASSERT_TRUE(enginetest::waitForScript(view.page(), QStringLiteral("objects !== null")))
            << run(view, QStringLiteral("log.join('; ')")).toString().toStdString();
    }
    // Calls echo on the view through the channel and waits for the signal.
    bool echoes(EngineTestView& view, const QString& text) {
        run(view, QStringLiteral("objects.KavroEngineTestPlugin.echo('%1')").arg(text));
        return enginetest::waitForScript(view.page(), QStringLiteral("count('echoed %1') > 0").arg(text), 10000);
    }

    kavro::testing::TempDir mFolder;
    std::map<QString, QString> mRoots;
    pagetest::TestHost mHost;
};

TEST_F(WebChannel, TwoViewsListenOnTheirOwnPortsAndEachPageReachesItsOwnObjects) {
    EngineTestView a(&mHost);
    EngineTestView b(&mHost);
    ASSERT_TRUE(a.isListening());
    ASSERT_TRUE(b.isListening());
    EXPECT_NE(a.port(), b.port());
    // Each view draws its own token: the address is "<port>/<32 hex digits>".
    const QString tokenA = a.channelAddress().section(QLatin1Char('/'), 1);
    const QString tokenB = b.channelAddress().section(QLatin1Char('/'), 1);
    EXPECT_EQ(a.channelAddress().section(QLatin1Char('/'), 0, 0), QString::number(a.port()));
    EXPECT_EQ(tokenA.size(), 32);
    EXPECT_NE(tokenA, tokenB);

    for (EngineTestView* view : {&a, &b}) {
        load(*view);
        EXPECT_EQ(run(*view, QStringLiteral("address")).toString(),
                  QStringLiteral("ws://localhost:") + view->channelAddress());
        EXPECT_EQ(run(*view, QStringLiteral("document.getElementById('twice').textContent")).toString(),
                  view->channelAddress() + QStringLiteral(" and ") + view->channelAddress());
        connectChannel(*view, QStringLiteral("address"));
        EXPECT_EQ(run(*view, QStringLiteral("log[1]")).toString(),
                  QStringLiteral("channel KavroEngineTestPlugin,TKASettings,qkavroapp"));
    }
    ASSERT_TRUE(echoes(a, QStringLiteral("from a")));
    EXPECT_EQ(a.echoes, 1);
    EXPECT_EQ(b.echoes, 0);
    ASSERT_TRUE(echoes(b, QStringLiteral("from b")));
    EXPECT_EQ(b.echoes, 1);
    // The host's application object answers through the same channel.
    run(a, QStringLiteral("objects.qkavroapp.echo('hello')"));
    EXPECT_TRUE(enginetest::waitForScript(a.page(), QStringLiteral("count('app echoed hello') === 1")));
}

// A host without settings: the page works without "TKASettings".
TEST_F(WebChannel, WithoutTheHostsSettingsThePageGetsTheOtherObjects) {
    class NoSettingsHost final : public KavroHost {
    public:
        QObject* getApplicationObject() override { return &app; }
        QObject* getSettingsObject() override { return nullptr; }
        kil_opengl_context* getSharedOpenGLContext() override { return nullptr; }
        void normalizeJsonQuotes(const QString& text, QString& out, int) override { out = text; }
        void triggerMenuItem(const QString&) override {}
        void addResourceRoot(const QString&, const QString&) override {}
        pagetest::EchoObject app{nullptr, nullptr};
    } host;
    EngineTestView view(&host);
    load(view);
    connectChannel(view, QStringLiteral("address"));
    EXPECT_EQ(run(view, QStringLiteral("log[1]")).toString(),
              QStringLiteral("channel KavroEngineTestPlugin,qkavroapp"));
    EXPECT_TRUE(echoes(view, QStringLiteral("alone")));
}

TEST_F(WebChannel, ResourceRootsAreRewrittenAndTheSecondLoadDoesNothing) {
    EngineTestView view(&mHost);
    load(view);
    EXPECT_EQ(run(view, QStringLiteral("document.getElementById('own').getAttribute('href')")).toString(),
              QUrl::fromLocalFile(QString::fromStdString(mFolder.path())).toString() + "/kavro/more.html");
    EXPECT_EQ(run(view, QStringLiteral("document.getElementById('builtin').getAttribute('href')")).toString(),
              QStringLiteral("qrc:/kavro/other.html"));
    EXPECT_TRUE(view.getUiLoaded());
    EXPECT_EQ(view.servicesCalls, 1);

    std::map<QString, QString> other{{QStringLiteral("qrc-enginetest"), QStringLiteral("/nowhere")}};
    view.loadUi(other);
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(view.servicesCalls, 1);
    EXPECT_EQ(run(view, QStringLiteral("typeof openChannel")).toString(), QStringLiteral("function"));
}

// The channel answers only connections that carry the view's token.
TEST_F(WebChannel, ConnectionsWithoutThePagesTokenAreClosed) {
    EngineTestView view(&mHost);
    load(view);
    const QString port = QString::number(view.port());
    QString wrong = view.channelAddress();
    wrong[wrong.size() - 1] = wrong.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString& url :
         {QStringLiteral("ws://localhost:") + port, QStringLiteral("ws://localhost:") + port + "/",
          QStringLiteral("ws://localhost:") + wrong, QStringLiteral("ws://localhost:") + view.channelAddress() + "x"}) {
        SCOPED_TRACE(url.toStdString());
        run(view, QStringLiteral("log = []; openChannel('%1')").arg(url));
        EXPECT_TRUE(enginetest::waitForScript(view.page(), QStringLiteral("count('closed 1008') === 1")))
            << run(view, QStringLiteral("log.join('; ')")).toString().toStdString();
        EXPECT_EQ(run(view, QStringLiteral("objects === null")).toBool(), true);
    }
    EXPECT_EQ(view.echoes, 0);
    // The page's own address still works afterwards.
    connectChannel(view, QStringLiteral("address"));
    EXPECT_TRUE(echoes(view, QStringLiteral("own")));
}

TEST_F(WebChannel, AClosedSocketIsReplacedByANewWorkingChannel) {
    EngineTestView view(&mHost);
    load(view);
    connectChannel(view, QStringLiteral("address"));
    ASSERT_TRUE(echoes(view, QStringLiteral("first")));
    run(view, QStringLiteral("socket.close()"));
    ASSERT_TRUE(enginetest::waitForScript(view.page(), QStringLiteral("log.indexOf('closed 1000') >= 0")));
    connectChannel(view, QStringLiteral("address"));
    ASSERT_TRUE(echoes(view, QStringLiteral("second")));
    EXPECT_EQ(view.echoes, 2);
    // The closed client is gone from the channel: one signal reaches the page once.
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(run(view, QStringLiteral("count('echoed second')")).toInt(), 1);
}

TEST_F(WebChannel, MessagesThatAreNoJsonObjectsAreRefusedAndTheChannelGoesOn) {
    EngineTestView view(&mHost);
    load(view);
    connectChannel(view, QStringLiteral("address"));
    enginetest::WarningLog warnings;
    run(view, QStringLiteral("socket.send('[1,2]'); socket.send('not json')"));
    ASSERT_TRUE(echoes(view, QStringLiteral("after")));
    const QString all = warnings.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Received JSON message that is not an object:  \"[1,2]\"")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Failed to parse text message as JSON object: \"not json\" Error is:")))
        << all.toStdString();
    EXPECT_EQ(
        run(view, QStringLiteral("log.filter(function (e) { return e.indexOf('closed') === 0; }).length")).toInt(), 0);
}

// A second load start (a reload) keeps the view's one wrapper and channel
// and makes the plug-in's services again.
TEST_F(WebChannel, AReloadKeepsOneChannelThatServesEachCallOnce) {
    EngineTestView view(&mHost);
    load(view);
    QWebChannel* first = view.channel();
    ASSERT_NE(first, nullptr);
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.setHtml(QString::fromUtf8(kPage).replace(QStringLiteral("__PORT__"), view.channelAddress()),
                 QUrl(QStringLiteral("qrc:/index.html")));
    ASSERT_TRUE(pagetest::waitFor([&] { return loaded; }, 10000));
    EXPECT_EQ(view.servicesCalls, 2);
    EXPECT_EQ(view.channel(), first);
    connectChannel(view, QStringLiteral("address"));
    ASSERT_TRUE(echoes(view, QStringLiteral("reloaded")));
    pagetest::waitFor([] { return false; }, 200);
    EXPECT_EQ(view.echoes, 1);
    EXPECT_EQ(run(view, QStringLiteral("count('echoed reloaded')")).toInt(), 1);
}

// The page moves and resizes the frameless window (the view's parent); the
// cursor is moved by the platform, the moves reach the view as events.
TEST_F(WebChannel, ThePageMovesAndResizesTheWindowExceptInFullScreen) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* view = new EngineTestView(&mHost, &window);
    window.show();
    ASSERT_TRUE(pagetest::waitFor([&] { return window.isVisible(); }));
    auto settle = [] { pagetest::waitFor([] { return false; }, 50); };
    auto moveCursor = [&](QPoint to, QEvent::Type type) {
        QCursor::setPos(to);
        // A drag: the button is held while the pointer moves.
        QMouseEvent e(type, QPointF(view->mapFromGlobal(to)), QPointF(to), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        settle();
    };
    struct Case {
        bool north, west;
        QSize expected;
    };
    for (const Case& c : {Case{true, true, QSize(410, 320)}, Case{false, false, QSize(390, 280)}}) {
        SCOPED_TRACE(c.north);
        window.resize(400, 300);
        settle();
        const QPoint origin = window.pos();
        QCursor::setPos(QPoint(200, 200));
        view->resizeWindowBegin(c.north, c.west);
        moveCursor(QPoint(205, 210), QEvent::MouseMove);
        moveCursor(QPoint(210, 220), QEvent::MouseButtonRelease);
        EXPECT_EQ(window.size(), c.expected);
        EXPECT_EQ(window.pos(), origin) << "a resize never moves the window";
        moveCursor(QPoint(300, 300), QEvent::MouseMove);
        EXPECT_EQ(window.size(), c.expected) << "the release ended it";
    }
    const QPoint origin = window.pos();
    QCursor::setPos(QPoint(200, 200));
    view->moveWindowBegin();
    moveCursor(QPoint(230, 240), QEvent::MouseMove);
    EXPECT_EQ(window.pos(), origin + QPoint(30, 40));
    moveCursor(QPoint(231, 241), QEvent::MouseButtonRelease);
    EXPECT_EQ(window.pos(), origin + QPoint(31, 41));

    window.showFullScreen();
    ASSERT_TRUE(pagetest::waitFor([&] { return window.isFullScreen(); }));
    settle();
    const QRect full = window.geometry();
    QCursor::setPos(QPoint(200, 200));
    view->resizeWindowBegin(true, true);
    view->moveWindowBegin();
    moveCursor(QPoint(250, 250), QEvent::MouseButtonRelease);
    EXPECT_EQ(window.geometry(), full);
}

TEST_F(WebChannel, ADropReachesThePageAtWholePixels) {
    EngineTestView view(&mHost);
    QList<QVariantList> drops;
    QObject::connect(&view, &KavroWebEngineView::onPluginDrop, [&](int x, int y, const QString& text) {
        drops.push_back({x, y, text});
    });
    struct Case {
        QPointF at;
        int x, y;
    };
    for (const Case& c : {Case{{10.5, 20.4}, 11, 20}, Case{{3.49, 7.5}, 3, 8}}) {
        QMimeData data;
        data.setText(QStringLiteral("file:///media/clip.mp4"));
        QDropEvent e(c.at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        view.dropEvent(&e);
        ASSERT_FALSE(drops.empty());
        EXPECT_EQ(drops.back(), (QVariantList{c.x, c.y, QStringLiteral("file:///media/clip.mp4")}));
    }
}

// A script of the page reads local files below its folder roots only:
// not a file beside them, not one a link inside them leads to, not one
// outside named through "..", however the engine treats built-in pages.
TEST_F(WebChannel, ThePageReadsLocalFilesOnlyBelowItsFolderRoots) {
    kavro::testing::TempDir outside;
    ASSERT_TRUE(pagetest::writePageFile(mFolder.path(), "data/table.json", "{\"a\":1}"));
    ASSERT_TRUE(kavro::testing::writeFile(outside.file("notes.txt"), "private"));
    ASSERT_EQ(symlink(outside.file("notes.txt").c_str(), mFolder.file("data/link.json").c_str()), 0);
    EngineTestView view(&mHost);
    load(view);
    const auto read = [&](const std::string& path) {
        const QString url = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
        return run(view, QStringLiteral("(function (url) { try { var x = new XMLHttpRequest(); x.open('GET', url,"
                                        " false); x.send(); return x.responseText; } catch (e) { return ''; } })"
                                        "('%1')")
                             .arg(url))
            .toString()
            .toStdString();
    };
    const std::string up = "/../../" + outside.path().substr(outside.path().rfind('/') + 1);
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {mFolder.file("data/table.json"), "{\"a\":1}"},
        {mFolder.file("data/link.json"), ""},
        {outside.file("notes.txt"), ""},
        {mFolder.file("data") + up + "/notes.txt", ""},
        {"/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.path), c.text) << c.path;
    }
}

}  // namespace

#include "web_channel_test.moc"
