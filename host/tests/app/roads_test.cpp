// The pages handing the user on, in the host as kavro-host runs it: a
// private Xvfb (xcb), a private broker, the bundle's stand-in services
// started by the host's launcher with the demonstration's words and the
// demonstration folder announced, and the bundle's plug-ins in the host
// window. A user's clicks are QTest mouse events on the pages' elements and
// triggers of the host's menu items; what the target page shows is read from
// that page, and the player's frame from the window with XGetImage, against
// ffmpeg's decode of the clip. The media service keeps one clip as a cloud
// proxy whose signed HLS address names a cloud store on 127.0.0.1 (the HLS
// page's test store, hls_stream_server.py, with its request log).
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppStart.h"
#include "AppSurface.h"
#include "ApplicationObject.h"
#include "Demo.h"
#include "EngineTestSupport.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;
using kavro::host::HostWindow;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

// Ends the program with a message when the suite's set-up, a test or the
// suite's tear-down runs past its limit, or the whole program past ctest's
// time less a margin. Every wait of the tests has a limit of its own, but a
// call into the web kit, a child process or the X server that never returns
// would otherwise hold the program until ctest kills it without a word.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    Watchdog(std::chrono::seconds stepLimit, std::chrono::seconds programLimit)
        : mStepLimit(stepLimit), mProgramEnd(Clock::now() + programLimit), mThread([this] { run(); }) {}
    ~Watchdog() override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

    void OnTestSuiteStart(const ::testing::TestSuite& suite) override { arm(std::string(suite.name()) + "'s set-up"); }
    void OnTestStart(const ::testing::TestInfo& test) override {
        arm(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        arm(std::string(test.test_suite_name()) + "'s tear-down");
    }

private:
    using Clock = std::chrono::steady_clock;

    void arm(const std::string& step) {
        std::lock_guard<std::mutex> lock(mMutex);
        mStep = step;
        mStepEnd = Clock::now() + mStepLimit;
        mChanged.notify_all();
    }
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mQuit) {
            const Clock::time_point end = std::min(mStepEnd, mProgramEnd);
            if (Clock::now() < end) {
                mChanged.wait_until(lock, end);
                continue;
            }
            const std::string text = "roads watchdog: " + (mStep.empty() ? std::string("the program") : mStep) +
                                     (end == mProgramEnd ? " was running when the program's time ran out"
                                                         : " ran past its limit") +
                                     "; a wait never returned. Ending the program.\n";
            std::fflush(stdout);
            (void)!write(STDERR_FILENO, text.data(), text.size());
            std::_Exit(1);
        }
    }

    const std::chrono::seconds mStepLimit;
    const Clock::time_point mProgramEnd;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mStep;
    Clock::time_point mStepEnd = Clock::time_point::max();
    bool mQuit = false;
    std::thread mThread;
};

// The longest test waits about 150 s when every one of its waits runs to
// its limit; ctest ends the program at 600 s.
const auto* const kWatchdog = [] {
    auto* watchdog = new Watchdog(std::chrono::seconds(240), std::chrono::seconds(570));
    ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);  // owned by GoogleTest
    return watchdog;
}();

// The clip the media service keeps as a cloud proxy once it is indexed: its
// address is the stream "<kumi>/Road_Cloud_0004.m3u8" of the cloud store.
const char kCloudClip[] = "Road_Cloud_0004.mp4";

// The whole application, made once for the program: its start takes the
// longest.
class Application {
public:
    Application() : mBus("tka", "127.0.0.1", mBroker.port()) {
        if (!mBroker.running() || kavro::host::SeedDemo(kavro::host::DemoFolder()) != kavro::host::kDemoSuccess) {
            return;
        }
        const std::string folder = kavro::host::DemoFolder();
        // A third clip beside the demonstration's two, for moving through
        // the library's clips in the player.
        if (!kt::ffmpeg({"-f", "lavfi", "-i", "rgbtestsrc=size=640x360:rate=30:duration=2", "-c:v", "libx264",
                         "-pix_fmt", "yuv420p", "-preset", "veryfast", folder + "/media/Road_Clip_0003.mp4"})) {
            return;
        }
        // The cloud store, and the media service signing its addresses for it.
        mStorePort = kt::freeLoopbackPort();
        if (!kt::writeFile(mStore.file("rules.json"), "{}")) {
            return;
        }
        mStoreServer = kt::startQuietProcess({"python3", HLS_SERVER, "--port", std::to_string(mStorePort), "--root",
                                              mStore.path(), "--log", mStore.file("requests.log"), "--config",
                                              mStore.file("rules.json")},
                                             mStorePort, mStore.file("server.err"));
        if (mStoreServer <= 0) {
            return;
        }
        auto words = kavro::host::DemoServiceWords(folder);
        words["media"].insert(words["media"].end(), {std::string("--cloud-proxy=") + kCloudClip, "--cloud-hls=yes",
                                                     "--cloud-host=" + storeAddress()});
        mWindow = std::make_unique<HostWindow>(&mBus);
        mLauncher = std::make_unique<kavro::host::Launcher>(
            mBus, mBroker.port(), kavro::host::FindServicePrograms(BUNDLE_ROOT "/Services"), words);
        mLauncher->attach();
        if (mBus.connect() != 0) {
            return;
        }
        StartDemoHost(mBus, *mLauncher, *mWindow, folder, mBroker.port());
        // The demonstration's camera is new to the library's first device
        // list, and a library in front then hands the user to the devices
        // page: that arrival is behind every test once the library's
        // sidebar lists the camera (the devices page in front meanwhile).
        auto* library = qobject_cast<QWebView*>(
            mWindow->plugin(mWindow->pageOf(QStringLiteral("KavroHalvanePlugin")))->getWidget());
        pagetest::waitForScript(
            library->page()->mainFrame(),
            QStringLiteral("!!window.jQuery && $('.sidebar-devices--list .sidebar-items--item').length > 0"), 30000);
        mReady = true;
    }
    ~Application() {
        StopDemoHost(mWindow, mLauncher);
        mBus.disconnect();
        kt::stopProcess(mStoreServer);
    }

    bool ready() const { return mReady; }
    HostWindow& window() { return *mWindow; }
    const std::string& home() const { return mHome.home(); }
    // The cloud store's media folder address, ending in "/".
    std::string storeAddress() const { return "http://127.0.0.1:" + std::to_string(mStorePort) + "/media/"; }
    // Where the store serves "<address>/<name>" from.
    std::string storeFile(const std::string& name) const { return mStore.file("media/" + name); }
    // The store's requests so far, as its log holds them.
    std::vector<QJsonObject> storeRequests() const {
        std::vector<QJsonObject> requests;
        const QList<QByteArray> lines =
            QByteArray::fromStdString(kt::readFile(mStore.file("requests.log"))).split('\n');
        for (const QByteArray& line : lines) {
            if (!line.isEmpty()) {
                requests.push_back(QJsonDocument::fromJson(line).object());
            }
        }
        return requests;
    }
    // Indexes the demonstration's media folder again, as at the start, so
    // that files put there since reach the library. Returns: 0, 1 on failure.
    int indexMediaAgain() { return kavro::host::AnnounceDemoWatchFolder(mBus, kavro::host::DemoFolder()); }

private:
    kt::TempHome mHome;
    kt::MosquittoBroker mBroker;
    kt::TempDir mStore;
    int mStorePort = 0;
    pid_t mStoreServer = -1;
    PVMsgBus mBus;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<kavro::host::Launcher> mLauncher;
    bool mReady = false;
};

// The kumi of the player's source as it last published it; empty before.
QString PlayerSourceKumi(QWebFrame* player) {
    const std::vector<QJsonValue> sources = pagetest::topicData(player, QStringLiteral("modelSetSource"));
    return sources.empty() ? QString() : sources.back().toObject()[QStringLiteral("kumi")].toString();
}

class Roads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!playertest::XEnvironment::up()) {
            return;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // As kavro-host: the cloud player's web engine shares the GL contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        }
        pagetest::ensureApplication();
        sApp = new Application;
    }
    static void TearDownTestSuite() {
        delete sApp;
        sApp = nullptr;
    }
    void SetUp() override {
        if (!sApp) {
            GTEST_SKIP() << "no Xvfb";
        }
        ASSERT_TRUE(sApp->ready());
    }

    static HostWindow& window() { return sApp->window(); }
    static int page(const char* pluginName) { return window().pageOf(QString::fromLatin1(pluginName)); }
    static QWebView* view(const char* pluginName) {
        KavroPlugin* plugin = window().plugin(page(pluginName));
        return plugin ? qobject_cast<QWebView*>(plugin->getWidget()) : nullptr;
    }
    static QWebFrame* frame(const char* pluginName) { return view(pluginName)->page()->mainFrame(); }
    static QVariant eval(const char* pluginName, const QString& script) {
        return frame(pluginName)->evaluateJavaScript(script);
    }
    // Opens the plug-in's page as a user does, from the View menu, and
    // waits until its components are made.
    static bool open(const char* pluginName) {
        QAction* item = window().pageAction(page(pluginName));
        if (!item) {
            return false;
        }
        item->trigger();
        return pagetest::waitForScript(frame(pluginName),
                                       QStringLiteral("!!window.jQuery && $('.KavroUIHeader, body').length > 0 && "
                                                      "document.readyState === 'complete'"),
                                       20000);
    }
    // Whether the plug-in's page is in front, checked in the View menu.
    static bool inFront(const char* pluginName) {
        const int index = page(pluginName);
        KavroPlugin* plugin = window().plugin(index);
        return window().currentPage() == index && window().pageAction(index)->isChecked() && plugin &&
               plugin->getWidget()->isVisible();
    }
    static bool waitInFront(const char* pluginName) {
        return pagetest::waitFor([&] { return inFront(pluginName); }, 20000);
    }
    // The host's page menu item of that name as it offers it now; null
    // while it offers none.
    static QAction* pageItem(const char* name) {
        auto* menu = window().findChild<QMenu*>(QStringLiteral("pageMenu"));
        for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
            if (action->objectName() == QLatin1String(name)) {
                return action;
            }
        }
        return nullptr;
    }
    // Marks the media library's first video thumbnail (one with a
    // duration) with the class "road-clip", and no other (thumbnails are
    // reused for other items). Returns: false when the
    // library shows none in time.
    static bool markClip() {
        return pagetest::waitForScript(
            frame("KavroHalvanePlugin"),
            QStringLiteral("(function () {"
                           "  if (!window.jQuery) return false;"
                           "  $('.road-clip').removeClass('road-clip');"
                           "  var clip = $('.KavroUIMediaThumbnail').filter(function () {"
                           "    return $(this).find('.thumbnail-duration').text().trim() !== ''; }).first();"
                           "  clip.addClass('road-clip');"
                           "  return clip.length === 1; })()"),
            30000);
    }

    // Plays the library's first clip in the player, by a double click, with
    // the player page's topics recorded. Returns: the clip's kumi as the
    // player shows it, empty when it does not in time.
    static QString playClip() {
        if (!open("KavroHalvanePlugin") || !markClip()) {
            return QString();
        }
        QWebFrame* player = frame("KavroPlayerPlugin");
        pagetest::recordTopics(player);
        const auto sources = [&] { return pagetest::topicData(player, QStringLiteral("modelSetSource")).size(); };
        const size_t before = sources();
        if (!pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")) ||
            !waitInFront("KavroPlayerPlugin") || !pagetest::waitFor([&] { return sources() > before; }, 20000)) {
            return QString();
        }
        return PlayerSourceKumi(player);
    }

    // The kumi of the library's record of the file at path; empty while
    // it holds none.
    static QString kumiOf(const std::string& path) {
        return eval("KavroHalvanePlugin",
                    QStringLiteral("(function () { var m = KavroApp.mediaController._models.media._metadata;"
                                   "  for (var k in m) if (String(m[k].file_path) === '%1') return k;"
                                   "  return ''; })()")
                        .arg(QString::fromStdString(path)))
            .toString();
    }

    static Application* sApp;
};

Application* Roads::sApp = nullptr;

// ffmpeg's frame of a clip (or stream) at a time in seconds (its first
// frame at 0), converted to colour as the clip's colour description says
// (the demonstration's clips are BT.601) and scaled bilinearly to a size, as
// B, G, R, A bytes.
std::vector<uint8_t> FrameAt(const std::string& clip, double seconds, int width, int height) {
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    std::vector<std::string> args;
    if (seconds > 0) {
        args = {"-ss", QString::number(seconds, 'f', 3).toStdString()};
    }
    args.insert(args.end(), {"-i", clip, "-frames:v", "1", "-vf",
                             "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                 ":flags=bilinear,format=bgra",
                             "-pix_fmt", "bgra", "-f", "rawvideo", out});
    if (!kt::ffmpeg(args)) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    return playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The inner part of a BGRA picture of that width and height, margin pixels
// off every edge (where the scalers' edge handling differs).
std::vector<uint8_t> Inner(const std::vector<uint8_t>& bgra, int width, int height, int margin) {
    std::vector<uint8_t> out;
    for (int y = margin; y < height - margin; ++y) {
        const auto row = bgra.begin() + (static_cast<long>(y) * width + margin) * 4;
        out.insert(out.end(), row, row + static_cast<long>(width - 2 * margin) * 4);
    }
    return out;
}

// Whether the player's surface in the window shows the clip's first frame
// where the player fits the clip into it, centred: near ffmpeg's decode of
// it, waited for. The surface's box is measured at every look: it may still
// be moving or resizing when the wait begins (as after a page's layout
// changes).
::testing::AssertionResult ShowsFirstFrame(QWidget& window, const std::string& clip) {
    const int clipWidth = std::atoi(kt::probeStream(clip, "v:0")["width"].c_str());
    const int clipHeight = std::atoi(kt::probeStream(clip, "v:0")["height"].c_str());
    if (clipWidth * clipHeight <= 0) {
        return ::testing::AssertionFailure() << "ffprobe reads no picture size of " << clip;
    }
    QWidget* surface = nullptr;
    if (!pagetest::waitFor(
            [&] {
                surface = PlayerSurface();
                return surface && surface->isVisible() && surface->width() > 32 && surface->height() > 32;
            },
            20000)) {
        return ::testing::AssertionFailure() << "the player shows no surface";
    }
    const int margin = 3;
    QRect at;
    std::vector<uint8_t> expected;
    double psnr = 0;
    if (pagetest::waitFor(
            [&] {
                QApplication::processEvents();
                surface = PlayerSurface();
                if (!surface || surface->width() <= 2 * margin || surface->height() <= 2 * margin) {
                    return false;
                }
                const QRect box(surface->mapTo(&window, QPoint(0, 0)), surface->size());
                QSize fitted(clipWidth, clipHeight);
                fitted.scale(box.size(), Qt::KeepAspectRatio);
                const QRect now(box.x() + (box.width() - fitted.width()) / 2,
                                box.y() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
                if (now.size() != at.size() || expected.empty()) {
                    expected = Inner(FrameAt(clip, 0, now.width(), now.height()), now.width(), now.height(), margin);
                }
                at = now;
                if (expected.empty()) {
                    return false;
                }
                const auto shown = playertest::ReadArea(window.winId(), at.x(), at.y(), at.width(), at.height());
                psnr = playertest::Psnr(Inner(shown, at.width(), at.height(), margin), expected);
                return psnr >= 25;
            },
            20000)) {
        return ::testing::AssertionSuccess();
    }
    if (expected.empty()) {
        return ::testing::AssertionFailure() << "ffmpeg decodes no frame of " << clip;
    }
    return ::testing::AssertionFailure() << "PSNR " << psnr << " of " << clip << " in " << at.width() << "x"
                                         << at.height();
}

// The lit pixels (grey above 170: the pages draw their icons white) of a
// picture, cropped to the box that holds them.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<char> lit;
};
Ink InkOf(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) > 170) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    Ink ink;
    if (box.isEmpty()) {
        return ink;
    }
    ink.width = box.width();
    ink.height = box.height();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            ink.lit.push_back(qGray(picture.pixel(x, y)) > 170 ? 1 : 0);
        }
    }
    return ink;
}

// The icon font's glyph for a code point drawn alone, white on black, at a
// pixel size.
Ink GlyphInk(char16_t code, qreal pixelSize) {
    const QRawFont font(QStringLiteral(ICON_FONT), pixelSize);
    const QVector<quint32> glyphs = font.glyphIndexesForString(QString(QChar(code)));
    if (!font.isValid() || glyphs.isEmpty() || glyphs[0] == 0) {
        return {};
    }
    const QPainterPath path = font.pathForGlyph(glyphs[0]);
    const QRectF bounds = path.boundingRect();
    QImage image(static_cast<int>(bounds.width()) + 8, static_cast<int>(bounds.height()) + 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(4 - bounds.x(), 4 - bounds.y());
    painter.fillPath(path, Qt::white);
    painter.end();
    return InkOf(image);
}

// How much of two inks' lit pixels they share (top-left corners laid on
// each other): 1 for the same shape, near 0 for unlike ones.
double Overlap(const Ink& a, const Ink& b) {
    int both = 0;
    int either = 0;
    for (int y = 0; y < std::max(a.height, b.height); ++y) {
        for (int x = 0; x < std::max(a.width, b.width); ++x) {
            const bool inA = x < a.width && y < a.height && a.lit[static_cast<size_t>(y * a.width + x)];
            const bool inB = x < b.width && y < b.height && b.lit[static_cast<size_t>(y * b.width + x)];
            both += inA && inB;
            either += inA || inB;
        }
    }
    return either ? static_cast<double>(both) / either : 0;
}


// The double-clicked clip of the library plays in the player: its first
// frame, where the player fits the clip into its surface, is ffmpeg's; the
// header's back button brings the library back.
TEST_F(Roads, ADoubleClickedClipOpensInThePlayerAndItsBackButtonReturnsToTheLibrary) {
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(markClip()) << "the library lists no clip";
    pagetest::recordTopics(frame("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    EXPECT_FALSE(window().pageAction(page("KavroHalvanePlugin"))->isChecked());

    const std::vector<QJsonValue> opened = pagetest::topicData(frame("KavroHalvanePlugin"), QStringLiteral("userOpenMedia"));
    ASSERT_EQ(opened.size(), 1u);
    const std::string clip = opened[0].toObject()[QStringLiteral("path")].toString().toStdString();
    ASSERT_FALSE(clip.empty());
    EXPECT_TRUE(ShowsFirstFrame(window(), clip));

    // The header's back button goes back to the library.
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIHeaderBackButton")));
    EXPECT_TRUE(waitInFront("KavroHalvanePlugin"));
    EXPECT_FALSE(window().pageAction(page("KavroPlayerPlugin"))->isChecked());
}

// The player's host menu: shown with a clip, the Edit menu offers the
// player's items; "GOTO_MEDIA" takes the user to the library, whose own
// menu then replaces the player's.
TEST_F(Roads, ThePlayersMenuItemGoToMediaReturnsToTheLibrary) {
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(markClip()) << "the library lists no clip";
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    const auto item = [](const char* name) { return window().findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(pagetest::waitFor([&] { return item("GOTO_MEDIA") != nullptr; }, 20000)) << "the player set no menu";
    for (const char* name : {"NEXT_ITEM", "PREV_ITEM", "DELETE", "INFO", "PLAY"}) {
        EXPECT_NE(item(name), nullptr) << name;
    }
    item("GOTO_MEDIA")->trigger();
    EXPECT_TRUE(waitInFront("KavroHalvanePlugin"));
    EXPECT_TRUE(pagetest::waitFor([&] { return item("GOTO_MEDIA") == nullptr; }, 20000));
}

// The file of the player's source as it last published it; empty before.
std::string PlayerSourcePath(QWebFrame* player) {
    const std::vector<QJsonValue> sources = pagetest::topicData(player, QStringLiteral("modelSetSource"));
    return sources.empty() ? std::string()
                           : sources.back().toObject()[QStringLiteral("file_path")].toString().toStdString();
}

// Opens the player's sliding panel of item buttons (delete, editor,
// information) from its "more" button, as a user does, and waits until it
// has slid open.
bool OpenPlayerPanel(QWebView* player) {
    const QString more = QStringLiteral(".action-bar .KavroUIPlayerMoreMenuButton");
    return pagetest::waitForScript(player->page()->mainFrame(), QStringLiteral("$('%1').is(':visible')").arg(more),
                                   20000) &&
           pagetest::clickSelector(player, more) &&
           pagetest::waitForScript(player->page()->mainFrame(),
                                   QStringLiteral("(function () { var s = $('.action-bar .slider-target.is-open')[0];"
                                                  "  return !!s && s.clientWidth > 0 && s.clientWidth >= s.scrollWidth;"
                                                  "})()"),
                                   20000);
}

// The kumi a library thumbnail shows (its picture is the media service's
// "<kumi>.jpg"), as a script of the selector.
// A script that marks the library's first shown thumbnail of the item with
// that kumi (its picture is "<kumi>.jpg") with the class, and no other.
// Returns (in the page): whether it found one.
QString MarkThumbnailOf(const QString& kumi, const QString& mark) {
    return QStringLiteral(
               "(function () { $('.%2').removeClass('%2');"
               "  return $('.KavroUIMediaThumbnail:visible').filter(function () {"
               "    return ($(this).find('img').attr('src') || '').indexOf('/%1.jpg') >= 0; })"
               "    .first().addClass('%2').length === 1; })()")
        .arg(kumi, mark);
}

QString ThumbnailKumi(const QString& selector) {
    return QStringLiteral("(($('%1 img').attr('src') || '').match(/([^\\/]+)\\.jpg$/) || [])[1] || ''").arg(selector);
}

// The player's next and previous buttons move through the items of the
// library's view as it shows them: from a clip double-clicked there, next
// shows the clip beside it (its first frame, as ffmpeg decodes it), and
// previous the double-clicked one again.
TEST_F(Roads, ThePlayersNextAndPreviousButtonsMoveThroughTheLibrarysItems) {
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    // Two clips side by side, once the library shows its three clips.
    ASSERT_TRUE(pagetest::waitForScript(
        library,
        QStringLiteral("(function () {"
                       "  $('.road-a, .road-b').removeClass('road-a road-b');"
                       "  var thumbs = $('.KavroUIMediaThumbnail:visible');"
                       "  var clip = function (t) { return $(t).find('.thumbnail-duration').text().trim() !== ''; };"
                       "  if (thumbs.filter(function () { return clip(this); }).length < 3) return false;"
                       "  for (var i = 0; i + 1 < thumbs.length; ++i) {"
                       "    if (clip(thumbs[i]) && clip(thumbs[i + 1])) {"
                       "      $(thumbs[i]).addClass('road-a'); $(thumbs[i + 1]).addClass('road-b'); return true; } }"
                       "  return false; })()"),
        60000))
        << "the library shows no three clips";
    const QString first = eval("KavroHalvanePlugin", ThumbnailKumi(QStringLiteral(".road-a"))).toString();
    const QString beside = eval("KavroHalvanePlugin", ThumbnailKumi(QStringLiteral(".road-b"))).toString();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(beside.isEmpty());

    QWebFrame* player = frame("KavroPlayerPlugin");
    pagetest::recordTopics(player);
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-a")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    ASSERT_TRUE(pagetest::waitFor([&] { return PlayerSourceKumi(player) == first; }, 20000))
        << PlayerSourceKumi(player).toStdString();

    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlaylistNextButton")));
    ASSERT_TRUE(pagetest::waitFor([&] { return PlayerSourceKumi(player) == beside; }, 20000))
        << "next shows " << PlayerSourceKumi(player).toStdString() << ", the library's next clip is "
        << beside.toStdString();
    const std::vector<QJsonValue> sources = pagetest::topicData(player, QStringLiteral("modelSetSource"));
    EXPECT_TRUE(ShowsFirstFrame(window(), sources.back().toObject()[QStringLiteral("file_path")].toString().toStdString()));

    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlaylistPrevButton")));
    EXPECT_TRUE(pagetest::waitFor([&] { return PlayerSourceKumi(player) == first; }, 20000))
        << "previous shows " << PlayerSourceKumi(player).toStdString();
}

// The library's own host menu, offered while it is in front: select-all is
// offered while it shows items and DELETE once one is selected, and its
// IMPORT, ADJUST and INFO items open what their labels name; the player in
// front replaces them with its own, and back in the library they return. The items reach no
// page but the one in front: not the storyteller's, not shown yet (as the
// cloud player's would take GOTO_MEDIA and the moves as its own).
TEST_F(Roads, TheLibrarysMenuItemsAreOfferedWhileItIsInFront) {
    pagetest::recordTopics(frame("KavroStoryPlugin"));
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    ASSERT_TRUE(markClip()) << "the library lists no clip";
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("SELECT") && pageItem("SELECT")->isEnabled(); }, 20000))
        << (pageItem("IMPORT") ? "select-all is not offered" : "the library set no menu");
    pagetest::clickSelector(view("KavroHalvanePlugin"), QStringLiteral(".thumbnail-controls-clear"));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")));
    EXPECT_TRUE(pagetest::waitFor([] { return pageItem("DELETE") && pageItem("DELETE")->isEnabled(); }, 20000));
    // Each item opens what its label names.
    const struct {
        const char* item;
        const char* label;
        const char* opens;
    } opening[] = {
        {"IMPORT", "Add Media...", ".watch-folder-modal"},
        {"ADJUST", "Adjust Date...", ".adjust-date-modal"},
        {"INFO", "Get Info", ".show-info"},
    };
    for (const auto& o : opening) {
        SCOPED_TRACE(o.item);
        ASSERT_NE(pageItem(o.item), nullptr);
        EXPECT_EQ(pageItem(o.item)->text().toStdString(), o.label);
        pageItem(o.item)->trigger();
        EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("$('%1').is(':visible')").arg(o.opens), 20000));
        pagetest::closeModals(library);
    }

    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("GOTO_MEDIA") != nullptr; }, 20000));
    for (const char* name : {"IMPORT", "SELECT", "SHOW_CLOUD"}) {
        EXPECT_EQ(pageItem(name), nullptr) << name;
    }
    pageItem("GOTO_MEDIA")->trigger();
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    EXPECT_TRUE(pagetest::waitFor([] { return pageItem("IMPORT") != nullptr && !pageItem("GOTO_MEDIA"); }, 20000));
    EXPECT_TRUE(pagetest::topicData(frame("KavroStoryPlugin"), QStringLiteral("userClickMenu")).empty());
}

// The value a setting of the user's settings holds in its file (JSON text
// of the value), empty while no settings file holds it.
std::string SavedSetting(const std::string& home, const QString& key) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/.config/KavroApp", ec)) {
        const QJsonObject settings =
            QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(entry.path().string()))).object();
        if (settings.contains(key)) {
            return QJsonDocument(QJsonArray{settings[key]}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
        }
    }
    return std::string();
}

// The player's LOOP item shows the saved loop setting with its check mark;
// choosing it saves the setting and the clip plays on from its start at its
// end; chosen again, it saves that and the clip stops at its end.
TEST_F(Roads, ThePlayersLoopItemKeepsTheSettingAndLoopsTheClip) {
    QWebFrame* player = frame("KavroPlayerPlugin");
    ASSERT_FALSE(playClip().isEmpty());
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("LOOP") != nullptr; }, 20000)) << "the player offers no LOOP";
    // The item as the menu offers it now (the player sets its menu again
    // with each source).
    const auto loop = [] { return pageItem("LOOP"); };
    EXPECT_TRUE(loop()->isCheckable());
    EXPECT_FALSE(loop()->isChecked());
    const QString playing = QStringLiteral("$('.KavroUIPlayerPlayButton i').hasClass('icon-pauseglyph')");
    // The clip's ends from now on, as the player reports them: with
    // looping it starts again (play head to 0, playing on), else it stops.
    const auto ends = [&](bool looping, size_t count) {
        const size_t heads = pagetest::topicData(player, QStringLiteral("modelSetPlayhead")).size();
        const size_t stops = pagetest::topicData(player, QStringLiteral("modelStopVideo")).size();
        return pagetest::waitFor(
            [&] {
                const auto now = pagetest::topicData(player, QStringLiteral("modelSetPlayhead"));
                size_t seen = 0;
                for (size_t i = heads; i < now.size(); ++i) {
                    const QJsonObject head = now[i].toObject();
                    seen += head[QStringLiteral("position")].toDouble() == 0 &&
                            head[QStringLiteral("reset")].toBool() == !looping;
                }
                const size_t stopped = pagetest::topicData(player, QStringLiteral("modelStopVideo")).size() - stops;
                return seen >= count && (looping ? stopped == 0 : stopped > 0);
            },
            60000);
    };

    loop()->trigger();
    EXPECT_TRUE(loop()->isChecked());
    EXPECT_TRUE(pagetest::waitFor([&] { return SavedSetting(sApp->home(), "LoopMediaPlayback") == "true"; }, 20000))
        << SavedSetting(sApp->home(), "LoopMediaPlayback");
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlayerPlayButton")));
    ASSERT_TRUE(pagetest::waitForScript(player, playing, 20000));
    // Twice: the source's first report of its play head is no end.
    EXPECT_TRUE(ends(true, 2)) << "the clip did not start again at its end";
    EXPECT_TRUE(eval("KavroPlayerPlugin", playing).toBool());

    ASSERT_NE(loop(), nullptr) << "the player shows " << PlayerSourcePath(player);
    loop()->trigger();
    EXPECT_FALSE(loop()->isChecked());
    EXPECT_TRUE(pagetest::waitFor([&] { return SavedSetting(sApp->home(), "LoopMediaPlayback") == "false"; }, 20000));
    EXPECT_TRUE(ends(false, 1)) << "the clip did not stop at its end";
    EXPECT_TRUE(pagetest::waitForScript(player, QStringLiteral("!") + playing, 20000));
}

// The player's items say what it does: PLAY reads "Play" on a paused clip,
// "Pause" once the play button is clicked and "Play" when it stands still
// again; FULLSCREEN names the way back while the page's full-screen button
// has the window fill the screen, where the space key plays. The clip button's trimming adds the items
// that end it and greys those that make no sense then (moving on, leaving,
// deleting), and its CLIP_CANCEL item ends the trimming and gives the
// player's menu back. Behind the library the player names none of the
// library's items, while the library in front names its own.
TEST_F(Roads, ThePlayersMenuItemsFollowPlayingFullScreenAndTrimming) {
    QWebFrame* player = frame("KavroPlayerPlugin");
    ASSERT_FALSE(playClip().isEmpty());
    const auto label = [](const char* name) {
        QAction* item = pageItem(name);
        return item ? item->text().toStdString() : std::string("(no item)");
    };
    const auto reads = [&](const char* name, const char* text) {
        return pagetest::waitFor([&] { return label(name) == text; }, 20000);
    };
    ASSERT_TRUE(reads("PLAY", "Play")) << label("PLAY");
    EXPECT_EQ(label("FULLSCREEN"), "Enter Full Screen");

    const QString playing = QStringLiteral("$('.KavroUIPlayerPlayButton i').hasClass('icon-pauseglyph')");
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlayerPlayButton")));
    EXPECT_TRUE(reads("PLAY", "Pause")) << label("PLAY");
    // A clip of a few seconds may have ended on its own meanwhile, which
    // reads "Play" as well.
    if (eval("KavroPlayerPlugin", playing).toBool()) {
        ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlayerPlayButton")));
    }
    EXPECT_TRUE(pagetest::waitForScript(player, QStringLiteral("!") + playing, 20000));
    EXPECT_TRUE(reads("PLAY", "Play")) << label("PLAY");

    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlayerFullScreen button")));
    EXPECT_TRUE(pagetest::waitFor([] { return window().isFullScreen(); }, 20000));
    EXPECT_TRUE(reads("FULLSCREEN", "Exit Full Screen")) << label("FULLSCREEN");
    // In full screen the space key plays through the PLAY item.
    QTest::keyClick(view("KavroPlayerPlugin"), Qt::Key_Space);
    EXPECT_TRUE(reads("PLAY", "Pause")) << label("PLAY");
    ASSERT_NE(pageItem("FULLSCREEN"), nullptr);
    pageItem("FULLSCREEN")->trigger();
    EXPECT_TRUE(pagetest::waitFor([] { return !window().isFullScreen(); }, 20000));
    EXPECT_TRUE(reads("FULLSCREEN", "Enter Full Screen")) << label("FULLSCREEN");

    const auto offered = [](const char* name) { return pageItem(name) && pageItem(name)->isEnabled(); };
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"),
                                        QStringLiteral(".KavroUIPlayerActionBar .KavroUIClipButton button")));
    ASSERT_TRUE(pagetest::waitFor([&] { return offered("CLIP_SAVE"); }, 20000)) << "the menu shows no trimming";
    EXPECT_EQ(label("CLIP_SAVE"), "Save Clip");
    EXPECT_EQ(label("CLIP_CANCEL"), "Cancel Clip");
    for (const char* name : {"CLIP_CANCEL", "PLAY", "RESTART"}) {
        EXPECT_TRUE(offered(name)) << name;
    }
    for (const char* name : {"NEXT_ITEM", "PREV_ITEM", "GOTO_MEDIA", "DELETE", "CLIP", "FULLSCREEN"}) {
        ASSERT_NE(pageItem(name), nullptr) << name;
        EXPECT_FALSE(pageItem(name)->isEnabled()) << name;
    }
    pageItem("CLIP_CANCEL")->trigger();
    EXPECT_TRUE(pagetest::waitForScript(player, QStringLiteral("!$('.KavroUIClipActionBar').is(':visible')"), 20000));
    EXPECT_TRUE(pagetest::waitFor([&] { return !pageItem("CLIP_SAVE") && offered("NEXT_ITEM"); }, 20000));
    for (const char* name : {"GOTO_MEDIA", "DELETE", "CLIP", "FULLSCREEN"}) {
        EXPECT_TRUE(offered(name)) << name;
    }

    ASSERT_NE(pageItem("GOTO_MEDIA"), nullptr);
    pageItem("GOTO_MEDIA")->trigger();
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("IMPORT") && pageItem("PLAY"); }, 20000));
    eval("KavroPlayerPlugin", QStringLiteral("KavroApp.Menu().updatePlayMenuItemLabel(true);"
                                             "KavroApp.Menu().setTrimModeMenuOptions(true);"));
    EXPECT_EQ(label("PLAY"), "Play");
    EXPECT_EQ(pageItem("CLIP_SAVE"), nullptr);
    eval("KavroHalvanePlugin", QStringLiteral("KavroApp.Menu().updatePlayMenuItemLabel(true)"));
    EXPECT_EQ(label("PLAY"), "Pause");
    eval("KavroHalvanePlugin", QStringLiteral("KavroApp.Menu().updatePlayMenuItemLabel(false)"));
    EXPECT_EQ(label("PLAY"), "Play");
}

// Clicks on one page that show another, each with what it was handed.
TEST_F(Roads, ClicksOnAPageShowTheTargetPageWithItsItem) {
    struct Road {
        const char* name;
        const char* from;
        std::function<bool()> click;
        const char* to;
        // A script true on the target page once it shows the item.
        std::function<QString()> shows;
    };
    const auto always = [](const char* script) { return [script] { return QString::fromLatin1(script); }; };
    // The kumi of the library's last selection, as its click published it.
    const auto selectedKumi = [] {
        const std::vector<QJsonValue> selections =
            pagetest::topicData(frame("KavroHalvanePlugin"), QStringLiteral("userSelectThumbnails"));
        const QJsonValue first =
            selections.empty() ? QJsonValue() : selections.back().toObject()[QStringLiteral("media")].toArray().at(0);
        return first.isString() ? first.toString() : first.toObject()[QStringLiteral("kumi")].toString();
    };
    // A click on the storyteller's page once it has loaded and its modals
    // (its first-time question) are closed.
    const auto storyClick = [](const char* selector) {
        QWebFrame* story = frame("KavroStoryPlugin");
        const bool loaded = pagetest::waitForScript(story,
                                                    QStringLiteral("$('%1').length > 0 && "
                                                                   "!$('.KavroUIStoryLoadingOverlay').is(':visible')")
                                                        .arg(QString::fromLatin1(selector)),
                                                    20000);
        pagetest::closeModals(story);
        return loaded && pagetest::clickSelector(view("KavroStoryPlugin"), QString::fromLatin1(selector));
    };
    const std::vector<Road> roads = {
        {"header toggle EDITOR to the storyteller", "KavroHalvanePlugin",
         [] {
             return pagetest::clickSelector(view("KavroHalvanePlugin"),
                                            QStringLiteral(".KavroUIHeaderMediaEditorToggle .toggle-editor"));
         },
         "KavroStoryPlugin", always("true")},
        {"storyteller's notice of an empty story to the library", "KavroStoryPlugin",
         [] {
             const QString ok = QStringLiteral(".KavroUIStoryNoVideosModal .story-notice-ok");
             return pagetest::waitForScript(frame("KavroStoryPlugin"), QStringLiteral("$('%1').is(':visible')").arg(ok),
                                            20000) &&
                    pagetest::clickSelector(view("KavroStoryPlugin"), ok);
         },
         "KavroHalvanePlugin", always("true")},
        {"library selection to the storyteller", "KavroHalvanePlugin",
         [] {
             pagetest::recordTopics(frame("KavroHalvanePlugin"));
             // An earlier selection cleared first, as with the bar's clear button.
             pagetest::clickSelector(view("KavroHalvanePlugin"), QStringLiteral(".thumbnail-controls-clear"));
             return markClip() && pagetest::clickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-clip")) &&
                    pagetest::clickSelector(view("KavroHalvanePlugin"), QStringLiteral(".thumbnail-controls-editor"));
         },
         "KavroStoryPlugin",
         [&] {
             const QString kumi = selectedKumi();
             return kumi.isEmpty() ? QStringLiteral("false")
                                   : QStringLiteral("$('.KavroUIStorySourceBinItem[data-kumi=\"%1\"]').length === 1")
                                         .arg(kumi);
         }},
        {"header toggle MEDIA to the library", "KavroStoryPlugin",
         [&] { return storyClick(".KavroUIHeaderMediaEditorToggle .toggle-media"); }, "KavroHalvanePlugin",
         always("true")},
        {"devices sidebar RECENT to the library's recently added", "KavroDevicesPlugin",
         [] {
             return pagetest::clickSelector(view("KavroDevicesPlugin"),
                                            QStringLiteral(".sidebar-items--item[data-view=recently_added]"));
         },
         "KavroHalvanePlugin", always("$('.sidebar-items--item[data-view=recently_added]').hasClass('is-active')")},
        {"devices sidebar MEDIA to the library's media", "KavroDevicesPlugin",
         [] {
             return pagetest::clickSelector(view("KavroDevicesPlugin"),
                                            QStringLiteral(".sidebar-items--item[data-view=all_media]"));
         },
         "KavroHalvanePlugin", always("$('.sidebar-items--item[data-view=all_media]').hasClass('is-active')")},
        {"library sidebar camera to the devices page with that camera", "KavroHalvanePlugin",
         [] {
             return pagetest::waitForScript(frame("KavroHalvanePlugin"),
                                            QStringLiteral("$('.sidebar-devices--list .sidebar-items--item').length > 0"),
                                            20000) &&
                    pagetest::clickSelector(view("KavroHalvanePlugin"),
                                            QStringLiteral(".sidebar-devices--list .sidebar-items--item"));
         },
         "KavroDevicesPlugin",
         [] {
             const QString model = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                               kt::readFile(kavro::host::DemoFolder() + "/demo.json")))
                                       .object()[QStringLiteral("camera")]
                                       .toObject()[QStringLiteral("model")]
                                       .toString();
             return QStringLiteral("'%1' !== '' && $('.KavroUICamera').text().indexOf('%1') >= 0").arg(model);
         }},
        {"library's watch folders' Manage link to the settings page", "KavroHalvanePlugin",
         [] {
             // The watch folders open from the host menu's IMPORT item, as
             // the menu hands it to the page.
             static_cast<kavro::host::ApplicationObject*>(window().getApplicationObject())
                 ->menuItem(QStringLiteral("IMPORT"), false);
             const QString manage = QStringLiteral(".KavroUIWatchFolderModal .KavroJSWatchFolderManage");
             return pagetest::waitForScript(frame("KavroHalvanePlugin"),
                                            QStringLiteral("$('%1').is(':visible')").arg(manage), 20000) &&
                    pagetest::clickSelector(view("KavroHalvanePlugin"), manage);
         },
         "KavroSettingsPlugin", always("true")},
    };
    // In this order: the storyteller tells of an empty story (and sends the
    // user back) before the library hands it a clip.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(open(road.from));
        ASSERT_TRUE(road.click()) << "nothing to click";
        // A road that fails ends the test: the next one starts where this
        // one should have led, and waiting out each later limit would only
        // add minutes.
        ASSERT_TRUE(waitInFront(road.to));
        EXPECT_FALSE(inFront(road.from));
        ASSERT_TRUE(pagetest::waitForScript(frame(road.to), road.shows(), 20000)) << road.shows().toStdString();
    }
    // The watch folders stay open on the library, as the user left them.
    pagetest::closeModals(frame("KavroHalvanePlugin"));
}

// The player's editor button hands the item shown to the storyteller.
// (After the roads above: the storyteller's story is no longer empty.)
TEST_F(Roads, ThePlayersEditorButtonHandsTheItemToTheStoryteller) {
    const QString shown = playClip();
    ASSERT_FALSE(shown.isEmpty());

    ASSERT_TRUE(OpenPlayerPanel(view("KavroPlayerPlugin")));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"),
                                        QStringLiteral(".action-bar .KavroUIPlayerZevidazarazButton")));
    ASSERT_TRUE(waitInFront("KavroStoryPlugin"));
    EXPECT_TRUE(pagetest::waitForScript(
        frame("KavroStoryPlugin"),
        QStringLiteral("$('.KavroUIStorySourceBinItem[data-kumi=\"%1\"]').length === 1").arg(shown), 20000))
        << shown.toStdString();
}

// Where a shown modal dialog lies against its page's window: empty when
// the dialog draws the modal's box inside the window and its header, body
// and buttons lie inside that box, else what does not.
QString ModalOutside(QWebFrame* frame, const QString& dialog) {
    return frame
        ->evaluateJavaScript(
            QStringLiteral("(function () {"
                           "  var d = $('%1:visible')[0];"
                           "  if (!d) return 'no dialog shown';"
                           "  function box(e) { var r = e.getBoundingClientRect();"
                           "    return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]; }"
                           "  function inside(a, b) { return a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3]; }"
                           "  var w = [0, 0, window.innerWidth, window.innerHeight], db = box(d), out = [];"
                           "  if (!inside(db, w)) out.push('the dialog ' + db + ' in the window ' + w);"
                           "  var paint = window.getComputedStyle(d).backgroundColor;"
                           "  if (/^(transparent|rgba\\(0, 0, 0, 0\\))$/.test(paint)) out.push('the dialog draws no box');"
                           "  $(d).find('.modal-header:visible, .modal-body:visible, .modal-footer:visible').each("
                           "    function () { var b = box(this);"
                           "      if (!inside(b, db)) out.push(this.className + ' ' + b + ' in the dialog ' + db); });"
                           "  return out.join('; '); })()")
                .arg(dialog))
        .toString();
}

// The player's gauge, photo and clip save modals, and the storyteller's
// save modal, each opened by its button: the dialog lies inside the
// window with its title, close button and buttons in its box.
TEST_F(Roads, TheModalsLieInsideTheWindowWithTheirTitlesAndButtonsInTheirBoxes) {
    ASSERT_FALSE(playClip().isEmpty());
    struct Modal {
        const char* name;
        std::vector<const char*> clicks;
        const char* dialog;
        const char* close;
    };
    const std::vector<Modal> modals = {
        {"gauges", {".player-telemetry-button"}, ".telemetry-modal", ".telemetry-close"},
        {"photo", {".KavroUIPlayerActionBar .KavroUIPlayerExtractFrameButton button"}, ".extract-frame-modal",
         ".extract-frame-close"},
        {"clip", {".KavroUIPlayerActionBar .clip-button", ".KavroUIClipActionBar .KavroUIClipSaveButton button"},
         ".clip-save-modal", ".clip-save-close"},
    };
    QWebView* player = view("KavroPlayerPlugin");
    for (const Modal& m : modals) {
        SCOPED_TRACE(m.name);
        for (const char* click : m.clicks) {
            ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                                QStringLiteral("$(\"%1\").is(':visible')").arg(click), 20000))
                << click;
            ASSERT_TRUE(pagetest::clickSelector(player, QString::fromLatin1(click)));
        }
        QString outside;
        EXPECT_TRUE(pagetest::waitFor(
            [&] {
                outside = ModalOutside(frame("KavroPlayerPlugin"), QString::fromLatin1(m.dialog));
                return outside.isEmpty();
            },
            20000))
            << outside.toStdString();
        ASSERT_TRUE(pagetest::clickSelector(player, QString::fromLatin1(m.close)));
        ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                            QStringLiteral("!$('%1').is(':visible')").arg(m.dialog), 20000));
    }
    // Out of the clip's trimming, where the save left it in.
    const QString endTrim = QStringLiteral(".KavroUIClipActionBar .KavroUIClipCancelButton button");
    if (eval("KavroPlayerPlugin", QStringLiteral("$('%1').is(':visible')").arg(endTrim)).toBool()) {
        ASSERT_TRUE(pagetest::clickSelector(player, endTrim));
    }

    // The storyteller with the clip: its save modal, whose preview is the
    // tallest part.
    ASSERT_TRUE(OpenPlayerPanel(player));
    ASSERT_TRUE(pagetest::clickSelector(player, QStringLiteral(".action-bar .KavroUIPlayerZevidazarazButton")));
    ASSERT_TRUE(waitInFront("KavroStoryPlugin"));
    QWebFrame* story = frame("KavroStoryPlugin");
    ASSERT_TRUE(pagetest::waitForScript(
        story, QStringLiteral("$('.KavroUIStorySourceBinItem[data-kumi] .source-bin--marks:visible').length > 0 && "
                              "!$('.KavroUIStoryLoadingOverlay .overlay').hasClass('open')"),
        30000));
    if (pagetest::waitForScript(story, QStringLiteral("$('.story-first-time-skip').is(':visible')"), 5000)) {
        ASSERT_TRUE(pagetest::clickSelector(view("KavroStoryPlugin"), QStringLiteral(".story-first-time-skip")));
        ASSERT_TRUE(pagetest::waitForScript(story, QStringLiteral("!$('.KavroUIStoryFirstTimeModal').is(':visible')"),
                                            10000));
    }
    // A moment of the clip on the storyboard.
    ASSERT_TRUE(pagetest::clickSelector(view("KavroStoryPlugin"),
                                        QStringLiteral(".KavroUIStorySourceBinItem[data-kumi] .source-bin--marks")));
    ASSERT_TRUE(pagetest::waitForScript(story, QStringLiteral("$('.storyboard-moment[data-momentid]').length > 0"),
                                        10000));
    const QString save = QStringLiteral(".KavroUIStorySaveButton button");
    ASSERT_TRUE(pagetest::waitForScript(story,
                                        QStringLiteral("$('%1').is(':visible') && !$('%1').prop('disabled')").arg(save),
                                        30000));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroStoryPlugin"), save));
    QString outside;
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            outside = ModalOutside(story, QStringLiteral(".KavroUIClipSaveModal .modal-dialog"));
            return outside.isEmpty();
        },
        20000))
        << outside.toStdString();
    ASSERT_TRUE(pagetest::clickSelector(view("KavroStoryPlugin"), QStringLiteral(".KavroUIClipSaveModal .clip-save-cancel")));
}

// The storyteller's first-time welcome, on a clip handed over from the
// player: the native preview surface stays hidden while the welcome
// covers the page and comes back once it is skipped; the welcome's texts
// name only menus the host's menu bar has.
TEST_F(Roads, TheStorytellersWelcomeIsNotCoveredByThePreviewAndNamesTheHostsMenus) {
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroStoryPlugin"),
                                        QStringLiteral("!!(window.KavroApp && KavroApp.Settings())"), 20000));
    eval("KavroStoryPlugin",
         QStringLiteral("KavroApp.Settings().localStorage_setItem('story_tutorial_first_time', 'YES')"));
    ASSERT_FALSE(playClip().isEmpty());
    QWebView* player = view("KavroPlayerPlugin");
    ASSERT_TRUE(OpenPlayerPanel(player));
    ASSERT_TRUE(pagetest::clickSelector(player, QStringLiteral(".action-bar .KavroUIPlayerZevidazarazButton")));
    ASSERT_TRUE(waitInFront("KavroStoryPlugin"));
    QWebFrame* story = frame("KavroStoryPlugin");
    ASSERT_TRUE(pagetest::waitForScript(story, QStringLiteral("$('.story-first-time-content').is(':visible')"), 30000));
    QApplication::processEvents();

    // The shown native surfaces against the welcome's box, in the window.
    const QVariantList r =
        eval("KavroStoryPlugin", QStringLiteral("(function () {"
                                                "  var b = $('.story-first-time')[0].getBoundingClientRect();"
                                                "  return [b.left, b.top, b.width, b.height]; })()"))
            .toList();
    ASSERT_EQ(r.size(), 4);
    const QRect welcome(
        view("KavroStoryPlugin")->mapTo(&window(), QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble()))),
        QSize(qRound(r[2].toDouble()), qRound(r[3].toDouble())));
    for (QWidget* w : QApplication::allWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0 && w->isVisible()) {
            const QRect at(w->mapTo(&window(), QPoint(0, 0)), w->size());
            EXPECT_FALSE(at.intersects(welcome)) << "a native surface at " << at.x() << "," << at.y() << " "
                                                 << at.width() << "x" << at.height() << " covers the welcome";
        }
    }

    // A menu the texts name is one of the host's.
    QStringList menus;
    for (QAction* a : window().menuBar()->actions()) {
        menus << a->text().remove(QLatin1Char('&'));
    }
    const QString text = eval("KavroStoryPlugin", QStringLiteral("$('.story-first-time').text()")).toString();
    QRegularExpressionMatchIterator named = QRegularExpression(QStringLiteral("(\\w+) menu")).globalMatch(text);
    while (named.hasNext()) {
        const QString menu = named.next().captured(1);
        EXPECT_TRUE(menus.contains(menu)) << "the welcome names a " << menu.toStdString() << " menu the host lacks";
    }

    ASSERT_TRUE(pagetest::clickSelector(view("KavroStoryPlugin"), QStringLiteral(".story-first-time-skip")));
    ASSERT_TRUE(
        pagetest::waitForScript(story, QStringLiteral("!$('.KavroUIStoryFirstTimeModal').is(':visible')"), 10000));
    EXPECT_TRUE(pagetest::waitFor([] { return PlayerSurface() != nullptr; }, 10000)) << "the preview did not come back";
}

// A switch to a plug-in the host does not have is logged and changes
// nothing.
TEST_F(Roads, ASwitchToAnUnknownPluginChangesNothing) {
    ASSERT_TRUE(open("KavroDevicesPlugin"));
    ::testing::internal::CaptureStderr();
    eval("KavroDevicesPlugin", QStringLiteral("KavroApp.publish(KavroApp._k.SWITCH_APP, "
                                              "{target: 'KavroNoSuchPlugin', data: {view: 'x'}}, true)"));
    pagetest::waitFor([] { return false; }, 500);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"KavroNoSuchPlugin\", which is not loaded"), std::string::npos) << err;
    EXPECT_TRUE(inFront("KavroDevicesPlugin"));
}

// The sign-in page picked from the View menu has the pages' header: its
// back button, drawn, takes the user to the media library.
TEST_F(Roads, TheSignInPagesBackButtonReturnsToTheLibrary) {
    ASSERT_TRUE(open("KavroLoginPlugin"));
    ASSERT_TRUE(waitInFront("KavroLoginPlugin"));
    const QString back = QStringLiteral(".KavroUIHeader .KavroUIHeaderBackButton");
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroLoginPlugin"), QStringLiteral("$('%1').is(':visible')").arg(back),
                                        20000));
    // Above the sign-in screen, not under it.
    EXPECT_TRUE(eval("KavroLoginPlugin",
                     QStringLiteral("(function () { var b = $('%1')[0].getBoundingClientRect();"
                                    "  var at = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);"
                                    "  return !!at && $(at).closest('%1').length === 1; })()")
                         .arg(back))
                    .toBool());
    ASSERT_TRUE(pagetest::clickSelector(view("KavroLoginPlugin"), back));
    EXPECT_TRUE(waitInFront("KavroHalvanePlugin"));
}

// The header of a page: its sign-in button opens the sign-in page, where the
// demonstration account signs in with real key strokes; the library comes
// back with that account beside the user menu, whose sign-out signs out.
TEST_F(Roads, TheHeaderSignsInShowsTheAccountAndSignsOut) {
    const QJsonObject account =
        QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(kavro::host::DemoFolder() + "/demo.json")))
            .object()[QStringLiteral("account")]
            .toObject();
    const QString email = account[QStringLiteral("email")].toString();
    ASSERT_FALSE(email.isEmpty());
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    QWebView* library = view("KavroHalvanePlugin");
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), QStringLiteral("$('.KavroUILoginButton').is(':visible')"), 20000));
    EXPECT_FALSE(eval("KavroHalvanePlugin", QStringLiteral("$('.header-user').is(':visible')")).toBool());
    ASSERT_TRUE(pagetest::clickSelector(library, QStringLiteral(".KavroUILoginButton")));
    ASSERT_TRUE(waitInFront("KavroLoginPlugin"));

    QWebView* login = view("KavroLoginPlugin");
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroLoginPlugin"), QStringLiteral("$('#kavro-login-username').is(':visible')"),
                                        20000));
    const auto typeInto = [&](const QString& selector, const QString& text) {
        ASSERT_TRUE(pagetest::clickSelector(login, selector)) << selector.toStdString();
        QTest::keyClicks(login, text);
    };
    typeInto(QStringLiteral("#kavro-login-username"), email);
    typeInto(QStringLiteral("#kavro-login-password"), account[QStringLiteral("password")].toString());
    QTest::keyClick(login, Qt::Key_Return);

    // A successful sign-in hands the user to the library.
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), QStringLiteral("$('.header-user').is(':visible')"),
                                        20000));
    EXPECT_FALSE(eval("KavroHalvanePlugin", QStringLiteral("$('.KavroUILoginButton').is(':visible')")).toBool());
    const QString shown = eval("KavroHalvanePlugin", QStringLiteral("$('.KavroUIHeaderUserInfo .user-name').text()")).toString();
    const QString name =
        account[QStringLiteral("firstName")].toString() + QLatin1Char(' ') + account[QStringLiteral("lastName")].toString();
    EXPECT_TRUE(shown == email || shown == name) << shown.toStdString();

    ASSERT_TRUE(pagetest::clickSelector(library, QStringLiteral(".KavroUIHeaderUserMenu .icon-user")));
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), QStringLiteral("$('.user-menu').is(':visible')"), 20000));
    EXPECT_EQ(eval("KavroHalvanePlugin", QStringLiteral("$('.user-menu .KavroUILogoutButton').text()")).toString(),
              QStringLiteral("Sign Out"));
    ASSERT_TRUE(pagetest::clickSelector(library, QStringLiteral(".user-menu .KavroUILogoutButton")));
    EXPECT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), QStringLiteral("$('.KavroUILoginButton').is(':visible')"),
                                        20000));
    EXPECT_FALSE(eval("KavroHalvanePlugin", QStringLiteral("$('.header-user').is(':visible')")).toBool());
}

// The header's settings button opens the settings page.
TEST_F(Roads, TheHeadersSettingsButtonOpensTheSettingsPage) {
    for (const char* from : {"KavroHalvanePlugin", "KavroDevicesPlugin", "KavroPlayerPlugin"}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(open(from));
        // The header is made once the page's components are.
        ASSERT_TRUE(pagetest::waitForScript(frame(from), QStringLiteral("$('.KavroUISettingsButton:visible').length > 0"),
                                            20000));
        ASSERT_TRUE(pagetest::clickSelector(view(from), QStringLiteral(".KavroUISettingsButton")));
        EXPECT_TRUE(waitInFront("KavroSettingsPlugin"));
    }
}

// The View menu names each page as a user reads it.
TEST_F(Roads, TheViewMenuNamesThePages) {
    const std::vector<std::pair<const char*, const char*>> names = {
        {"KavroHalvanePlugin", "Media"},   {"KavroPlayerPlugin", "Player"},     {"KavroStoryPlugin", "Story"},
        {"KavroDevicesPlugin", "Devices"}, {"KavroSettingsPlugin", "Settings"}, {"KavroLoginPlugin", "Sign in"},
        {"KavroLarkviewPlugin", "Cloud player"}};
    ASSERT_EQ(window().pluginCount(), static_cast<int>(names.size()));
    for (const auto& n : names) {
        QAction* item = window().pageAction(page(n.first));
        ASSERT_NE(item, nullptr) << n.first;
        EXPECT_EQ(item->text().toStdString(), n.second);
    }
}

// The header's buttons and a message's close button show their icons:
// where each is drawn, the page shows the icon font's glyph as it looks
// drawn alone (not a word, nor an empty box), the header's buttons stand
// apart, and a click on the message's close icon closes it.
TEST_F(Roads, TheHeadersButtonsAndAMessagesCloseButtonShowTheirIcons) {
    // An element's box in its view and its font's pixel size; empty while
    // the page has no such element.
    const auto place = [](const char* pluginName, const QString& selector) {
        return eval(pluginName, QStringLiteral("(function () { var e = $('%1')[0]; if (!e) return [];"
                                               "  var r = e.getBoundingClientRect();"
                                               "  return [r.left, r.top, r.width, r.height,"
                                               "          parseFloat(window.getComputedStyle(e).fontSize)]; })()")
                                    .arg(selector))
            .toList();
    };
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"),
                                        QStringLiteral("$('.KavroUIHeader .KavroUISettingsButton').is(':visible')"),
                                        20000));
    const QVariantList alerts = place("KavroHalvanePlugin", QStringLiteral(".KavroUIHeader .header-alerts"));
    const QVariantList settings = place("KavroHalvanePlugin", QStringLiteral(".KavroUIHeader .KavroUISettingsButton"));
    ASSERT_EQ(alerts.size(), 5);
    ASSERT_EQ(settings.size(), 5);
    EXPECT_GE(settings[0].toDouble() - (alerts[0].toDouble() + alerts[2].toDouble()), 8.0);

    // The firmware notice the demonstration's camera shows on the devices page.
    ASSERT_TRUE(open("KavroDevicesPlugin"));
    ASSERT_TRUE(pagetest::waitForScript(
        frame("KavroDevicesPlugin"),
        QStringLiteral("$('.kavro-flash:visible').first().addClass('road-flash').length === 1"), 30000));
    struct Icon {
        const char* name;
        const char* page;
        const char* selector;
        char16_t glyph;
    };
    const std::vector<Icon> icons = {
        {"alerts", "KavroHalvanePlugin", ".KavroUIHeader .KavroUIAlertButton .icon-bell", 0xf0f3},
        {"settings", "KavroHalvanePlugin", ".KavroUIHeader .KavroUISettingsButton .icon-settings", 0xf013},
        {"the notice's close", "KavroDevicesPlugin", ".road-flash .flash-close", 0xf00d},
    };
    for (const Icon& icon : icons) {
        SCOPED_TRACE(icon.name);
        ASSERT_TRUE(open(icon.page));
        const QVariantList at = place(icon.page, QString::fromLatin1(icon.selector));
        ASSERT_EQ(at.size(), 5);
        const QRect box = QRectF(at[0].toDouble(), at[1].toDouble(), at[2].toDouble(), at[3].toDouble())
                              .toAlignedRect()
                              .adjusted(-3, -3, 3, 3);
        const Ink alone = GlyphInk(icon.glyph, at[4].toDouble());
        ASSERT_GT(alone.width, 0) << ICON_FONT;
        Ink shown;
        double overlap = 0;
        // The font may arrive after the page was first drawn.
        EXPECT_TRUE(pagetest::waitFor(
            [&] {
                shown = InkOf(pagetest::renderPage(view(icon.page)).copy(box));
                overlap = Overlap(shown, alone);
                return std::abs(shown.width - alone.width) <= 2 && std::abs(shown.height - alone.height) <= 2 &&
                       overlap >= 0.7;
            },
            10000))
            << "shown " << shown.width << "x" << shown.height << ", the glyph alone " << alone.width << "x"
            << alone.height << ", overlap " << overlap;
    }
    ASSERT_TRUE(pagetest::clickSelector(view("KavroDevicesPlugin"), QStringLiteral(".road-flash .flash-close")));
    EXPECT_TRUE(pagetest::waitForScript(frame("KavroDevicesPlugin"), QStringLiteral("!$('.road-flash').is(':visible')"),
                                        20000));
}

// The boxes of a page's controls a user sees and can click: buttons,
// links, and whatever the pointer turns into a hand over, not those inside
// another such control (the control is the outer one), each with a name to
// report it by and whether it is an icon the page gave no text of its own.
struct Control {
    QString name;
    QRect box;
};
std::vector<Control> VisibleControls(QWebFrame* frame) {
    const QVariantList found =
        frame
            ->evaluateJavaScript(QStringLiteral(
                "(function () {"
                "  function clickable(e) {"
                "    return /^(BUTTON|A)$/.test(e.tagName) || e.getAttribute('role') === 'button' ||"
                "           window.getComputedStyle(e).cursor === 'pointer'; }"
                "  var out = [];"
                "  var all = document.body.getElementsByTagName('*');"
                "  for (var i = 0; i < all.length; ++i) {"
                "    var e = all[i];"
                "    if (!clickable(e) || e.disabled) continue;"
                "    var inner = false;"
                "    for (var p = e.parentElement; p && p !== document.body; p = p.parentElement)"
                "      if (clickable(p)) { inner = true; break; }"
                "    if (inner) continue;"
                "    var r = e.getBoundingClientRect();"
                "    var left = Math.max(r.left, 0), top = Math.max(r.top, 0);"
                "    var right = Math.min(r.right, window.innerWidth), bottom = Math.min(r.bottom, window.innerHeight);"
                "    if (right - left < 4 || bottom - top < 4) continue;"
                "    var s = window.getComputedStyle(e);"
                "    if (s.visibility === 'hidden' || parseFloat(s.opacity) === 0) continue;"
                "    var at = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);"
                "    if (!at || !(at === e || e.contains(at))) continue;"
                "    out.push([e.tagName.toLowerCase() + '.' + String(e.className).replace(/ +/g, '.'),"
                "              left, top, right - left, bottom - top]);"
                "  }"
                "  return out; })()"))
            .toList();
    std::vector<Control> controls;
    for (const QVariant& v : found) {
        const QVariantList c = v.toList();
        controls.push_back({c[0].toString(), QRectF(c[1].toDouble(), c[2].toDouble(), c[3].toDouble(),
                                                    c[4].toDouble()).toAlignedRect()});
    }
    return controls;
}

// How many pixels of a box of a picture stand out from its commonest grey
// (by 40 levels or more): a glyph, a text or a picture has some, an empty
// box or a plain disc none.
int Detail(const QImage& picture, const QRect& box) {
    const QRect inside = box.intersected(picture.rect()).adjusted(2, 2, -2, -2);
    std::vector<int> count(256, 0);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++count[static_cast<size_t>(qGray(picture.pixel(x, y)))];
        }
    }
    const int common = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    int standOut = 0;
    for (int g = 0; g < 256; ++g) {
        standOut += std::abs(g - common) >= 40 ? count[static_cast<size_t>(g)] : 0;
    }
    return standOut;
}

// The most places in one row of a box of a picture where the grey steps by
// 40 levels or more: a plain box has none, a bar two, a drawing more.
int MostStepsInARow(const QImage& picture, const QRect& box) {
    const QRect inside = box.intersected(picture.rect());
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int steps = 0;
        for (int x = inside.left() + 1; x <= inside.right(); ++x) {
            steps += std::abs(qGray(picture.pixel(x, y)) - qGray(picture.pixel(x - 1, y))) >= 40;
        }
        most = std::max(most, steps);
    }
    return most;
}

// The sign-in page's logo and the devices page's picture of the
// demonstration's camera are drawings, not plain boxes.
TEST_F(Roads, TheSignInLogoAndTheCamerasPictureAreDrawn) {
    struct Picture {
        const char* plugin;
        const char* selector;
    };
    const std::vector<Picture> pictures = {
        {"KavroLoginPlugin", ".kavro-login-logo:visible, .kavro-welcome-logo:visible"},
        {"KavroDevicesPlugin", ".KavroUICamera .device-image--inner"},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.plugin);
        ASSERT_TRUE(open(p.plugin));
        QRect box;
        int steps = 0;
        EXPECT_TRUE(pagetest::waitFor(
            [&] {
                const QVariantList r =
                    eval(p.plugin, QStringLiteral("(function () { var e = $('%1').filter(':visible')[0];"
                                                  "  if (!e) return []; var b = e.getBoundingClientRect();"
                                                  "  return [b.left, b.top, b.width, b.height]; })()")
                                       .arg(QString::fromLatin1(p.selector)))
                        .toList();
                if (r.size() != 4) {
                    return false;
                }
                box = QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()).toAlignedRect();
                steps = MostStepsInARow(pagetest::renderPage(view(p.plugin)), box);
                return steps >= 6;
            },
            20000))
            << p.selector << " at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
            << ": at most " << steps << " steps in a row";
    }
}

// Every page the host shows, opened as a user opens it (the player with a
// clip, the storyteller with the library's clips): each control the user
// sees shows something in its box on the drawn page, and every icon class
// the page uses has a glyph in the icon font.
TEST_F(Roads, EveryControlAUserSeesOnAPageShowsAGlyphATextOrAPicture) {
    struct Page {
        const char* plugin;
        std::function<bool()> show;
    };
    const std::vector<Page> pages = {
        {"KavroHalvanePlugin", [] { return open("KavroHalvanePlugin") && markClip(); }},
        {"KavroPlayerPlugin", [] { return !playClip().isEmpty(); }},
        {"KavroDevicesPlugin", [] { return open("KavroDevicesPlugin"); }},
        {"KavroSettingsPlugin", [] { return open("KavroSettingsPlugin"); }},
        {"KavroLoginPlugin", [] { return open("KavroLoginPlugin"); }},
        {"KavroStoryPlugin", [] { return open("KavroStoryPlugin"); }},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.plugin);
        ASSERT_TRUE(p.show());
        // Every icon class the page shows has its glyph.
        EXPECT_TRUE(pagetest::waitForScript(
            frame(p.plugin),
            QStringLiteral("(function () {"
                           "  var missing = {};"
                           "  var all = document.querySelectorAll('[class^=\"icon-\"], [class*=\" icon-\"]');"
                           "  for (var i = 0; i < all.length; ++i) {"
                           "    if (all[i].getClientRects().length === 0) continue;"
                           "    var names = String(all[i].className).split(/ +/).filter(function (n) {"
                           "      return /^icon-/.test(n); });"
                           "    var c = window.getComputedStyle(all[i], ':before').content;"
                           "    if (!c || c === 'none' || c === '\"\"' || c === 'normal')"
                           "      if (all[i].textContent.trim() === '') missing[names.join(' ')] = true;"
                           "  }"
                           "  window.roadMissingIcons = Object.keys(missing).join(', ');"
                           "  return window.roadMissingIcons === ''; })()"),
            10000))
            << "no glyph for " << eval(p.plugin, QStringLiteral("window.roadMissingIcons")).toString().toStdString();
        // Each control shows something once the page and its font are drawn.
        std::vector<Control> empty;
        pagetest::waitFor(
            [&] {
                QApplication::processEvents();
                const QImage drawn = pagetest::renderPage(view(p.plugin));
                empty.clear();
                for (const Control& c : VisibleControls(frame(p.plugin))) {
                    if (Detail(drawn, c.box) < 4) {
                        empty.push_back(c);
                    }
                }
                return empty.empty();
            },
            10000);
        for (const Control& c : empty) {
            ADD_FAILURE() << "an empty control " << c.name.toStdString() << " at " << c.box.x() << "," << c.box.y()
                          << " " << c.box.width() << "x" << c.box.height();
        }
    }
}

// The cloud player's page: its view, a script's value there, and a click in
// the middle of its first element of a selector as a user makes it (false
// while none is shown).
QWebEngineView* CloudView(HostWindow& window) {
    KavroPlugin* plugin = window.plugin(window.pageOf(QStringLiteral("KavroLarkviewPlugin")));
    return plugin ? qobject_cast<QWebEngineView*>(plugin->getWidget()) : nullptr;
}
QVariant CloudEval(HostWindow& window, const QString& script) {
    return enginetest::run(CloudView(window)->page(), script);
}
// The element's box in the view, empty while none is shown.
QRectF CloudBox(HostWindow& window, const QString& selector) {
    const QVariantList box =
        CloudEval(window, QStringLiteral("(function () { var e = document.querySelector('%1');"
                                         "  if (!e) return []; var r = e.getBoundingClientRect();"
                                         "  return [r.left, r.top, r.width, r.height]; })()")
                              .arg(selector))
            .toList();
    return box.size() == 4 ? QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
                           : QRectF();
}
bool CloudClick(HostWindow& window, const QString& selector) {
    const QRectF box = CloudBox(window, selector);
    if (box.width() < 1 || box.height() < 1) {
        return false;
    }
    QWebEngineView* view = CloudView(window);
    QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, Qt::NoModifier,
                      box.center().toPoint());
    return true;
}

// Files of several kinds put in the media folder: those the player cannot
// open (Matroska, also under an MP4's name) never reach the library; an MP4
// named ".m4v" does, and a double click on it shows its first frame.
TEST_F(Roads, TheLibraryListsOnlyFilesThePlayerOpensAndADoubleClickPlaysThem) {
    const std::string media = kavro::host::DemoFolder() + "/media/";
    const auto make = [](const std::string& format, const std::string& path) {
        return kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30:duration=1", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", "-preset", "veryfast", "-f", format, path});
    };
    const std::string m4v = media + "Road_Kinds.m4v";
    const std::string mkv = media + "Road_Kinds.mkv";
    const std::string matroska = media + "Road_Kinds_matroska.mp4";
    // Handed over in name order: this one after the others.
    const std::string last = media + "Road_Kinds_z.mp4";
    ASSERT_TRUE(make("mp4", m4v));
    ASSERT_TRUE(make("matroska", mkv));
    ASSERT_TRUE(make("matroska", matroska));
    ASSERT_TRUE(make("mp4", last));
    ASSERT_EQ(sApp->indexMediaAgain(), 0);
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::waitFor([&] { return !kumiOf(last).isEmpty(); }, 60000))
        << "the library holds no record of " << last;
    EXPECT_EQ(kumiOf(mkv), QString());
    EXPECT_EQ(kumiOf(matroska), QString());
    const QString kumi = kumiOf(m4v);
    ASSERT_FALSE(kumi.isEmpty()) << "the library holds no record of " << m4v;

    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"),
                                        QStringLiteral(".sidebar-items--item[data-view=all_media]")));
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"),
                                        MarkThumbnailOf(kumi, QStringLiteral("road-kinds")), 30000))
        << "the library's media do not show " << m4v;
    pagetest::recordTopics(frame("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-kinds")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    const std::vector<QJsonValue> opened =
        pagetest::topicData(frame("KavroHalvanePlugin"), QStringLiteral("userOpenMedia"));
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().toObject()[QStringLiteral("path")].toString().toStdString(), m4v);
    EXPECT_TRUE(ShowsFirstFrame(window(), m4v));
}

// The cloud player picked from the View menu before any cloud item was
// opened: no spinner turns, and the page says that it has nothing to play.
TEST_F(Roads, TheCloudPlayerPickedWithNothingToPlaySaysSo) {
    QAction* item = window().pageAction(page("KavroLarkviewPlugin"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(waitInFront("KavroLarkviewPlugin"));
    const auto shown = [&](const char* selector) {
        return QStringLiteral("(function () { var e = document.querySelector('%1');"
                              "  return !!e && window.getComputedStyle(e).display !== 'none'; })()")
            .arg(QString::fromLatin1(selector));
    };
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            return CloudEval(window(), shown(".hls-notice")).toBool() &&
                   !CloudEval(window(), shown(".hls-loading")).toBool();
        },
        20000))
        << "notice shown " << CloudEval(window(), shown(".hls-notice")).toBool() << ", spinner shown "
        << CloudEval(window(), shown(".hls-loading")).toBool();
    EXPECT_EQ(CloudEval(window(), QStringLiteral("document.querySelector('.hls-notice--text').textContent")).toString(),
              QStringLiteral("Nothing to play. Open a cloud video from the media library."));
}

// A clip kept in the cloud, once the media folder is indexed again: the
// library's media show it (cloud media are shown unless the user hid them,
// and the recently added view leaves cloud media out), and a double click
// opens it in the cloud player, which fetches its stream from the cloud
// store with the signed query and plays it; paused, the page shows ffmpeg's
// decode of the stream at the video's time where the video element fits
// it. The page's back button returns to the library. From the cloud player
// the next button hands the local item beside it to the player, whose
// previous button hands the cloud clip back (the same items travel along),
// and the host menu's GOTO_MEDIA ends in the library. Hiding cloud media
// there takes the clip out of the library's media again, for the tests
// after this one.
TEST_F(Roads, ACloudClipPlaysInTheCloudPlayerAndItsLocalNeighboursInThePlayer) {
    const std::string clip = kavro::host::DemoFolder() + "/media/" + kCloudClip;
    // One picture a second, each unlike the one before, at 25 frames a
    // second with a key frame every two seconds (the stream's segments).
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=1:duration=6", "-vf", "fps=25", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", "-g", "50", "-preset", "veryfast", clip}));
    ASSERT_EQ(sApp->indexMediaAgain(), 0);
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    pagetest::recordTopics(library);
    // The library's record of the clip names the store.
    const QString cloudKumi =
        QStringLiteral("(function () { var m = KavroApp.mediaController._models.media._metadata;"
                       "  for (var k in m) if (String(m[k].file_path).indexOf('%1') === 0) return k;"
                       "  return ''; })()")
            .arg(QString::fromStdString(sApp->storeAddress()));
    QString kumi;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            kumi = eval("KavroHalvanePlugin", cloudKumi).toString();
            return !kumi.isEmpty();
        },
        60000))
        << "the library holds no cloud record of " << clip;
    // The cloud store's stream of the clip, where the address names it.
    const std::string stream = sApp->storeFile(kumi.toStdString());
    std::filesystem::create_directories(stream);
    const std::string playlist = stream + "/Road_Cloud_0004.m3u8";
    ASSERT_TRUE(kt::ffmpeg({"-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                            "-hls_segment_filename", stream + "/Road_Cloud_0004_%d.ts", playlist}));
    // The library offers cloud media only while the system reports a
    // network (the store answers on 127.0.0.1 whatever it reports): the
    // host hears that it is up, as from its network monitor.
    auto* app = static_cast<kavro::host::ApplicationObject*>(window().getApplicationObject());
    const bool wasOnline = app->isNetworkAvailable();
    app->setNetworkAvailable(true);

    // The library's media, where cloud media are shown (the library's
    // menu item SHOW_CLOUD checked).
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"),
                                        QStringLiteral(".sidebar-items--item[data-view=all_media]")));
    EXPECT_EQ(app->menuItemChecked(QStringLiteral("SHOW_CLOUD")), std::optional<bool>(true));
    const QString markCloud = MarkThumbnailOf(kumi, QStringLiteral("road-cloud"));
    ASSERT_TRUE(pagetest::waitForScript(library, markCloud, 30000)) << "the library's media do not show the cloud clip";

    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-cloud")));
    ASSERT_TRUE(waitInFront("KavroLarkviewPlugin"));
    EXPECT_EQ(window().pageAction(page("KavroLarkviewPlugin"))->text(), QStringLiteral("Cloud player"));
    EXPECT_FALSE(window().pageAction(page("KavroHalvanePlugin"))->isChecked());
    QWebEnginePage* cloud = CloudView(window())->page();
    const QString shows =
        QStringLiteral("(function () { var m = KavroApp.pageController._models.hls;"
                       "  return !!m.currentSource && String(m.currentSource.kumi) === '%1' && m.sourcePublished; })()")
            .arg(kumi);
    ASSERT_TRUE(enginetest::waitForScript(cloud, shows, 30000)) << "the cloud player shows no stream of the clip";
    // The host menu holds the cloud player's items.
    for (const char* name : {"PLAY", "NEXT_ITEM", "PREV_ITEM", "GOTO_MEDIA"}) {
        EXPECT_NE(pageItem(name), nullptr) << name;
    }
    EXPECT_EQ(pageItem("SHOW_CLOUD"), nullptr);

    // Played by its button, then paused. The stream may be starting by
    // itself just as the button is clicked (the click then stops it), so a
    // video that stays paused gets the button again.
    const QString video = QStringLiteral("document.querySelector('video.KavroOpenGL')");
    bool played = false;
    for (int round = 0; round < 6 && !played; ++round) {
        if (CloudEval(window(), video + QStringLiteral(".paused")).toBool()) {
            ASSERT_TRUE(CloudClick(window(), QStringLiteral(".KavroUIHlsPlayButton")));
        }
        played = enginetest::waitForScript(cloud, video + QStringLiteral(".currentTime > 2.2"), 10000);
    }
    ASSERT_TRUE(played) << CloudEval(window(), video + QStringLiteral(".currentTime")).toDouble();
    ASSERT_TRUE(CloudClick(window(), QStringLiteral(".KavroUIHlsPlayButton")));
    ASSERT_TRUE(enginetest::waitForScript(cloud, video + QStringLiteral(".paused"), 20000));
    EXPECT_TRUE(
        enginetest::waitForScript(cloud, QStringLiteral("$('.KavroUIHlsPlayButton .icon').hasClass('icon-playglyph')")));
    const double shownAt = CloudEval(window(), video + QStringLiteral(".currentTime")).toDouble();

    // Every fetch carried the address's signed query; the playlist and a
    // segment were served.
    const std::vector<QJsonObject> requests = sApp->storeRequests();
    const auto served = [&](const QString& ending) {
        return std::any_of(requests.begin(), requests.end(), [&](const QJsonObject& r) {
            return r[QStringLiteral("path")].toString().endsWith(ending) && r[QStringLiteral("status")].toInt() == 200;
        });
    };
    EXPECT_TRUE(served(QStringLiteral("/%1/Road_Cloud_0004.m3u8").arg(kumi)));
    EXPECT_TRUE(served(QStringLiteral(".ts")));
    for (const QJsonObject& r : requests) {
        const QString query = r[QStringLiteral("query")].toString();
        EXPECT_TRUE(query.contains(QLatin1String("X-Amz-Date=")) && query.contains(QLatin1String("X-Amz-Expires=")) &&
                    query.contains(QLatin1String("X-Amz-Signature=")))
            << r[QStringLiteral("path")].toString().toStdString() << "?" << query.toStdString();
    }

    // The frame shown, where the element fits the video into its box
    // (centred, its sides kept), against ffmpeg's decode of the stream at
    // that time (or the frame before, where the time falls between two),
    // and far from its decode at the first frame and a second later. (The
    // engine scales the pictures' colour edges unlike ffmpeg's scalers:
    // near 24 dB for this pattern with any of them.)
    const QRectF element = CloudBox(window(), QStringLiteral("video.KavroOpenGL"));
    const QSize videoSize(CloudEval(window(), video + QStringLiteral(".videoWidth")).toInt(),
                          CloudEval(window(), video + QStringLiteral(".videoHeight")).toInt());
    ASSERT_EQ(videoSize, QSize(640, 360));
    QSize fitted = videoSize;
    fitted.scale(element.size().toSize(), Qt::KeepAspectRatio);
    const QPoint origin = CloudView(window())->mapTo(&window(), element.topLeft().toPoint());
    const QRect at(origin.x() + (qRound(element.width()) - fitted.width()) / 2,
                   origin.y() + (qRound(element.height()) - fitted.height()) / 2, fitted.width(), fitted.height());
    const int margin = 3;
    const auto decoded = [&](double seconds) {
        return Inner(FrameAt(playlist, seconds, at.width(), at.height()), at.width(), at.height(), margin);
    };
    const std::vector<uint8_t> expected = decoded(shownAt);
    const std::vector<uint8_t> before = decoded(std::max(0.0, shownAt - 0.04));
    const std::vector<uint8_t> first = decoded(0);
    const std::vector<uint8_t> later = decoded(shownAt + 1);
    ASSERT_FALSE(expected.empty() || before.empty() || first.empty() || later.empty())
        << "ffmpeg decodes no frame of " << playlist;
    double psnr = 0;
    double psnrOther = 0;
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            QApplication::processEvents();
            const auto shown =
                Inner(playertest::ReadArea(window().winId(), at.x(), at.y(), at.width(), at.height()), at.width(),
                      at.height(), margin);
            psnr = std::max(playertest::Psnr(shown, expected), playertest::Psnr(shown, before));
            psnrOther = std::max(playertest::Psnr(shown, first), playertest::Psnr(shown, later));
            return psnr >= 22 && psnr > psnrOther + 6;
        },
        20000))
        << "PSNR " << psnr << " at " << shownAt << " s, " << psnrOther << " at the other times, in " << at.width()
        << "x" << at.height();

    // The page's back button.
    ASSERT_TRUE(CloudClick(window(), QStringLiteral(".KavroUIHeaderBackButton")));
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    EXPECT_FALSE(window().pageAction(page("KavroLarkviewPlugin"))->isChecked());

    // Again, with the items the library hands along.
    QWebFrame* player = frame("KavroPlayerPlugin");
    pagetest::recordTopics(player);
    ASSERT_TRUE(pagetest::waitForScript(library, markCloud, 30000));
    const size_t switches = pagetest::topicData(library, QStringLiteral("userSwitchApp")).size();
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-cloud")));
    ASSERT_TRUE(waitInFront("KavroLarkviewPlugin"));
    ASSERT_TRUE(enginetest::waitForScript(cloud, shows, 30000));
    const std::vector<QJsonValue> handed = pagetest::topicData(library, QStringLiteral("userSwitchApp"));
    ASSERT_GT(handed.size(), switches);
    const QJsonArray context =
        handed.back().toObject()[QStringLiteral("data")].toObject()[QStringLiteral("current_context_kumis")].toArray();
    const int index = static_cast<int>(context.toVariantList().indexOf(kumi));
    ASSERT_GE(index, 0);
    ASSERT_GT(context.size(), 1);
    const QString next = context[(index + 1) % context.size()].toString();
    ASSERT_TRUE(CloudClick(window(), QStringLiteral(".KavroUIHlsNextButton")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    EXPECT_TRUE(pagetest::waitFor([&] { return PlayerSourceKumi(player) == next; }, 20000))
        << "the player shows " << PlayerSourceKumi(player).toStdString() << ", the next item is " << next.toStdString();
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIPlaylistPrevButton")));
    ASSERT_TRUE(waitInFront("KavroLarkviewPlugin"));
    EXPECT_TRUE(enginetest::waitForScript(cloud, shows, 30000));
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("GOTO_MEDIA") != nullptr; }, 20000));
    pageItem("GOTO_MEDIA")->trigger();
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));

    // Cloud media hidden, as the user chooses it from the library's menu.
    ASSERT_TRUE(pagetest::waitFor([] { return pageItem("SHOW_CLOUD") != nullptr; }, 20000));
    pageItem("SHOW_CLOUD")->trigger();
    EXPECT_TRUE(pagetest::waitFor([&] { return SavedSetting(sApp->home(), "ShowCloudMedia") == "false"; }, 20000));
    EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("!") + markCloud, 20000));
    app->setNetworkAvailable(wasOnline);
}

// An import started on the devices page hands the user to the library's
// recently added media, where the camera's files arrive. (Late: it changes
// the library.)
TEST_F(Roads, AnImportFromTheDevicesPageShowsTheLibrarysRecentlyAdded) {
    ASSERT_TRUE(open("KavroDevicesPlugin"));
    QWebFrame* devices = frame("KavroDevicesPlugin");
    ASSERT_TRUE(pagetest::waitForScript(devices, QStringLiteral("$('.import-button').is(':visible')"), 30000));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroDevicesPlugin"), QStringLiteral(".import-button")));
    // A camera's first import asks first; any other goes on to the library.
    const QString submit = QStringLiteral(".KavroUICameraFirstTimeImportModalCancelButton > *");
    const QString asks = QStringLiteral("$('%1').is(':visible')").arg(submit);
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return inFront("KavroHalvanePlugin") || devices->evaluateJavaScript(asks).toBool(); }, 20000));
    if (!inFront("KavroHalvanePlugin")) {
        ASSERT_TRUE(pagetest::clickSelector(view("KavroDevicesPlugin"), submit));
    }
    ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    EXPECT_TRUE(pagetest::waitForScript(
        library, QStringLiteral("$('.sidebar-items--item[data-view=recently_added]').hasClass('is-active')"), 20000));
    EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("$('.KavroUIMediaThumbnail:visible').length > 0"), 60000));
}

// The pages whose alert cards the tests after the alerts' close.
const char* const kAlertCardPages[] = {"KavroHalvanePlugin", "KavroPlayerPlugin"};

// Whether the page (its topics recorded) has shown the card of every alert
// of these ids.
bool AlertsDisplayed(QWebFrame* page, const std::vector<const char*>& ids) {
    const std::vector<QJsonValue> shown = pagetest::topicData(page, QStringLiteral("modelDisplayAlert"));
    return std::all_of(ids.begin(), ids.end(), [&](const char* id) {
        return std::any_of(shown.begin(), shown.end(), [&](const QJsonValue& d) {
            return d.toObject()[QStringLiteral("alert")].toObject()[QStringLiteral("alert_id")].toString() ==
                   QLatin1String(id);
        });
    });
}

// The header's alert button counts the alert service's alerts: two raised
// through the service (as a page's component raises them) raise the count
// by two; a click on the button shows their list, and another hides it.
// (After the import: a shown alert card would stand in its way.)
TEST_F(Roads, TheHeadersAlertButtonShowsTheAlertServicesAlertsWithTheirCount) {
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    QWebFrame* library = frame("KavroHalvanePlugin");
    const QString button = QStringLiteral(".KavroUIHeader .KavroUIAlertButton");
    const QString list = QStringLiteral(".KavroUIHeader .KavroUINotificationList");
    ASSERT_TRUE(pagetest::waitForScript(library, QStringLiteral("$('%1').is(':visible')").arg(button), 20000));
    const auto shownCount = [&] {
        return eval("KavroHalvanePlugin", QStringLiteral("$('%1 .alert-count').text()").arg(button)).toString();
    };
    // What the service listed at the page's start (none shown: 0).
    const int before = shownCount().toInt();
    const std::vector<const char*> ids = {"I9", "I124"};
    // The pages the next tests click on open a card for each alert.
    for (const char* page : kAlertCardPages) {
        pagetest::recordTopics(frame(page));
    }
    for (const char* id : ids) {
        eval("KavroHalvanePlugin", QStringLiteral("KavroAlertService.NewAlert('{\"alert_id\":\"%1\",\"alert_style\":2,"
                                                  "\"response_required\":false,\"resolved\":false}')")
                                       .arg(QString::fromLatin1(id)));
    }
    const QString expected = QString::number(before + 2);
    EXPECT_TRUE(pagetest::waitFor([&] { return shownCount() == expected; }, 20000))
        << "shown: \"" << shownCount().toStdString() << "\", expected " << expected.toStdString();
    // The service's list (which the count follows) comes before its cards,
    // one alert at a time: a card opened after the close would stand over
    // the button. Each page's cards are closed once it has shown the last.
    for (const char* page : kAlertCardPages) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(pagetest::waitFor([&] { return AlertsDisplayed(frame(page), ids); }, 20000));
        pagetest::closeModals(frame(page));
    }

    EXPECT_FALSE(eval("KavroHalvanePlugin", QStringLiteral("$('%1').is(':visible')").arg(list)).toBool());
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"), button));
    EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("$('%1').is(':visible')").arg(list), 20000));
    EXPECT_EQ(eval("KavroHalvanePlugin", QStringLiteral("$('%1 .notification-items > div').length").arg(list)).toInt(),
              before + 2);
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"), button));
    EXPECT_TRUE(pagetest::waitForScript(library, QStringLiteral("!$('%1').is(':visible')").arg(list), 20000));
}

// A clip's length reads the same wherever a page shows it: its thumbnail in
// the library, the player's total and, once the clip button trims it, the
// clip's length and the save modal's, all ffprobe's duration rounded to the
// second (a 4.958 s clip reads 5 s, not 4 s in some of them).
TEST_F(Roads, AClipsLengthReadsTheSameInTheLibraryThePlayerAndItsSaveModal) {
    const std::string name = "Road_Length_0005.mp4";
    const std::string clip = kavro::host::DemoFolder() + "/media/" + name;
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=24", "-frames:v", "119", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", clip}));
    const double seconds = std::atof(kt::probeStream(clip, "v:0")["duration"].c_str());
    ASSERT_NEAR(seconds, 4.958, 0.001);
    const long whole = std::lround(seconds);
    const QString shortForm = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    const QString twoDigits = QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10,
                                                                                                     QLatin1Char('0'));

    ASSERT_EQ(sApp->indexMediaAgain(), 0);
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"),
                                        QStringLiteral(".sidebar-items--item[data-view=all_media]")));
    const QString kumiOfClip =
        QStringLiteral("(function () { var m = KavroApp.mediaController._models.media._metadata;"
                       "  for (var k in m) if (String(m[k].file_path).split('/').pop() === '%1') return k;"
                       "  return ''; })()")
            .arg(QString::fromStdString(name));
    QString kumi;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            kumi = eval("KavroHalvanePlugin", kumiOfClip).toString();
            return !kumi.isEmpty();
        },
        60000))
        << "the library holds no record of " << clip;
    const QString mark = QStringLiteral(
                             "(function () { $('.road-length').removeClass('road-length');"
                             "  return $('.KavroUIMediaThumbnail:visible').filter(function () {"
                             "    return ($(this).find('img').attr('src') || '').indexOf('/%1.jpg') >= 0; })"
                             "    .first().addClass('road-length').length === 1; })()")
                             .arg(kumi);
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), mark, 30000)) << "no thumbnail of the clip";
    EXPECT_EQ(eval("KavroHalvanePlugin", QStringLiteral("$('.road-length .thumbnail-duration').text().trim()"))
                  .toString(),
              shortForm);

    QWebFrame* player = frame("KavroPlayerPlugin");
    pagetest::recordTopics(player);
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-length")));
    ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
    ASSERT_TRUE(pagetest::waitFor([&] { return PlayerSourceKumi(player) == kumi; }, 20000));
    const QString total = QStringLiteral("$('.KavroUIPlayerDuration .player-time').text().trim()");
    EXPECT_TRUE(pagetest::waitForScript(player, total + QStringLiteral(" === '%1'").arg(shortForm), 10000))
        << eval("KavroPlayerPlugin", total).toString().toStdString();

    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIClipButton button")));
    const QString clipLength = QStringLiteral("$('.KavroUIClipDuration .clip-duration').text().trim()");
    EXPECT_TRUE(pagetest::waitForScript(player, clipLength + QStringLiteral(" === '%1'").arg(twoDigits), 10000))
        << eval("KavroPlayerPlugin", clipLength).toString().toStdString();
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"),
                                        QStringLiteral(".KavroUIClipActionBar .KavroUIClipSaveButton button")));
    const QString saveLength = QStringLiteral("$('.KavroUIClipSaveModal .clip-save-length').text().trim()");
    EXPECT_TRUE(pagetest::waitForScript(player, saveLength + QStringLiteral(" === '%1'").arg(shortForm), 20000))
        << eval("KavroPlayerPlugin", saveLength).toString().toStdString();
    pagetest::closeModals(player);
    pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIClipCancelButton button"));
}

// The player's delete button, confirmed: the player moves on to another
// item of the library's (or back to the library after the last); back in
// the library, no thumbnail shows the item, the media service keeps no
// record of it and its file has gone to the user's trash. (Late: the item
// is deleted.)
TEST_F(Roads, ThePlayersDeleteButtonTakesTheItemOutAndMovesOn) {
    QWebFrame* player = frame("KavroPlayerPlugin");
    const QString deleted = playClip();
    ASSERT_FALSE(deleted.isEmpty());
    const std::string file = PlayerSourcePath(player);
    ASSERT_EQ(access(file.c_str(), F_OK), 0) << file;
    // The cards of the alerts raised before are closed, as a user closes them.
    pagetest::closeModals(player);

    ASSERT_TRUE(OpenPlayerPanel(view("KavroPlayerPlugin")));
    ASSERT_TRUE(
        pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".action-bar .KavroUIMediaDeleteButton")));
    const QString confirm = QStringLiteral(".KavroUIMediaDeleteModal .KavroJSMediaDeleteConfirm");
    ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("$('%1').is(':visible')").arg(confirm), 20000));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), confirm));
    ASSERT_TRUE(
        pagetest::waitFor([&] { return inFront("KavroHalvanePlugin") || PlayerSourceKumi(player) != deleted; }, 20000));
    if (!inFront("KavroHalvanePlugin")) {
        ASSERT_TRUE(pagetest::clickSelector(view("KavroPlayerPlugin"), QStringLiteral(".KavroUIHeaderBackButton")));
        ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
    }

    // The library shows its items again, none of them the deleted one.
    const QString shownKumis = QStringLiteral(
        "$('.KavroUIMediaThumbnail:visible img').map(function () {"
        "  return ((this.getAttribute('src') || '').match(/([^\\/]+)\\.jpg$/) || [])[1]; }).get()");
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroHalvanePlugin"), shownKumis + QStringLiteral(".length > 0"), 20000));
    // The service's change reaches the library after the hand-off back.
    EXPECT_TRUE(pagetest::waitFor(
        [&] { return !eval("KavroHalvanePlugin", shownKumis).toStringList().contains(deleted); }, 20000))
        << "the library still shows " << deleted.toStdString();
    const std::string service = kavro::host::DemoFolder() + "/../services/media";
    EXPECT_TRUE(pagetest::waitFor(
        [&] { return kt::readFile(service + "/state.json").find(deleted.toStdString()) == std::string::npos; }, 20000))
        << "the media service still holds " << deleted.toStdString();
    EXPECT_NE(access(file.c_str(), F_OK), 0) << file;
    const std::string trashed =
        sApp->home() + "/.local/share/Trash/files/" + std::filesystem::path(file).filename().string();
    EXPECT_EQ(access(trashed.c_str(), F_OK), 0) << trashed;
}

// The demonstration's camera going (its card's volume leaves the volumes
// folder, as a card unplugged) while the devices page is in front hands the
// user to the library's media. (Last: the camera is gone for good.)
TEST_F(Roads, TheLastCameraGoingTakesTheDevicesPageToTheLibrary) {
    ASSERT_TRUE(open("KavroDevicesPlugin"));
    ASSERT_TRUE(pagetest::waitForScript(frame("KavroDevicesPlugin"),
                                        QStringLiteral("$('.KavroUICamera:visible').length > 0"), 30000));
    const std::string folder = kavro::host::DemoFolder();
    ASSERT_EQ(std::rename((folder + "/volumes/KAVRO_CAM").c_str(), (folder + "/KAVRO_CAM.unplugged").c_str()), 0);
    EXPECT_TRUE(waitInFront("KavroHalvanePlugin"));
    EXPECT_TRUE(pagetest::waitForScript(
        frame("KavroHalvanePlugin"),
        QStringLiteral("$('.sidebar-items--item[data-view=all_media]').hasClass('is-active')"), 20000));
}

// This process's resident memory in kB (VmRSS), 0 when unreadable.
long ResidentKb() {
    const std::string status = kt::readFile("/proc/self/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// A 20 s 320x240 movie whose sample-size table claims 40,000,000 frames of
// one size, with no sync-sample table (ffprobe still reads its 20 s): a
// double click on its thumbnail shows it in the player as not playable or
// plays it, the host answers the player's menu, and its memory stays within
// 256 MiB of what it held before. A per-frame table of the claim would need
// at least 8 bytes a frame, 320 MB; the movie itself is a few hundred kB.
// (Last: the movie stays in the library.)
TEST_F(Roads, AMovieClaimingMoreFramesThanItHoldsLeavesTheHostAnswering) {
    kt::TempDir dir;
    const std::string honest = dir.file("honest.mov");
    const std::string movie = kavro::host::DemoFolder() + "/media/Road_Claimed_0006.mov";
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "20", "-c:v", "libx264",
                            "-preset", "veryfast", "-pix_fmt", "yuv420p", honest}));
    ASSERT_EQ(kt::run({"python3", CLAIM_FRAMES_SCRIPT, honest, movie, "40000000"}).exitCode, 0);
    ASSERT_NEAR(std::atof(kt::probeStream(movie, "v:0")["duration"].c_str()), 20.0, 0.1);

    ASSERT_EQ(sApp->indexMediaAgain(), 0);
    ASSERT_TRUE(open("KavroHalvanePlugin"));
    ASSERT_TRUE(pagetest::clickSelector(view("KavroHalvanePlugin"),
                                        QStringLiteral(".sidebar-items--item[data-view=all_media]")));
    QString kumi;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            kumi = kumiOf(movie);
            return !kumi.isEmpty();
        },
        60000))
        << "the library holds no record of " << movie;
    // Its picture cannot be made (ffmpeg decodes no frame of it either):
    // its thumbnail is the library's only one of 20 s.
    ASSERT_TRUE(pagetest::waitForScript(
        frame("KavroHalvanePlugin"),
        QStringLiteral("(function () { $('.road-claimed').removeClass('road-claimed');"
                       "  return $('.KavroUIMediaThumbnail:visible').filter(function () {"
                       "    return $(this).find('.thumbnail-duration').text().trim() === '0:20'; })"
                       "    .first().addClass('road-claimed').length === 1; })()"),
        30000));

    QWebFrame* player = frame("KavroPlayerPlugin");
    pagetest::recordTopics(player);
    const long before = ResidentKb();
    ASSERT_GT(before, 0);
    long most = before;
    const auto sampled = [&](const std::function<bool()>& done) {
        return [&, done] {
            most = std::max(most, ResidentKb());
            return done();
        };
    };
    ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".road-claimed")));
    ASSERT_TRUE(pagetest::waitFor(sampled([&] { return inFront("KavroPlayerPlugin"); }), 20000));
    const auto refused = [&] {
        const std::vector<QJsonValue> notices = pagetest::topicData(player, QStringLiteral("modelCannotPlay"));
        return std::any_of(notices.begin(), notices.end(), [&](const QJsonValue& n) {
            return n.toObject()[QStringLiteral("kumi")].toString() == kumi;
        });
    };
    const auto playing = [&] {
        return PlayerSourceKumi(player) == kumi &&
               eval("KavroPlayerPlugin", QStringLiteral("$('.KavroUIPlayerDuration .player-time').text().trim()"))
                       .toString() == QLatin1String("0:20");
    };
    EXPECT_TRUE(pagetest::waitFor(sampled([&] { return refused() || playing(); }), 20000))
        << "the player neither shows the movie as not playable nor plays it";
    if (refused()) {
        EXPECT_TRUE(pagetest::waitForScript(player, QStringLiteral("$('.KavroUIPlayerNotice').is(':visible')"), 10000));
        EXPECT_EQ(eval("KavroPlayerPlugin", QStringLiteral("$('.player-notice--file').text()")).toString(),
                  QStringLiteral("Road_Claimed_0006.mov"));
    }

    const auto item = [](const char* name) { return window().findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(pagetest::waitFor(sampled([&] { return item("GOTO_MEDIA") != nullptr; }), 20000))
        << "the player set no menu";
    item("GOTO_MEDIA")->trigger();
    EXPECT_TRUE(pagetest::waitFor(sampled([&] { return inFront("KavroHalvanePlugin"); }), 20000));
    EXPECT_LT(most - before, 256 * 1024) << "resident memory rose from " << before << " kB to " << most << " kB";
}

}  // namespace
