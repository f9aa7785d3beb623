// A user's day in the running application, as one journey: the host window,
// its launcher with the bundle's services and the bundle's plug-ins in this
// process, under a private Xvfb, with a temporary HOME and a private broker,
// as kavro-host runs it with --demo. Every step is what a person does (QTest
// clicks and keys on the pages' elements, the host's menu items); the pages
// are read only to find where to click and what they show. Each step is
// checked against outside references (cmp, ffmpeg's decode, the gauge
// template's own layout, the broker's retained records) and leaves a
// screenshot of the window, "NN-<step>.png", in the output folder
// (KAVRO_JOURNEY_OUTPUT, else test-output/journey below the build folder); a
// failing step names itself and keeps its screenshot, and a fatal failure
// ends the journey.
//
// Run it visibly on a desktop with scripts/run.sh --journey.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppSurface.h"
#include "Demo.h"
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
namespace fs = std::filesystem;
using kavro::host::HostWindow;

// The private Xvfb, or with KAVRO_JOURNEY_VISIBLE set the desktop session's
// display, for a person to watch.
class JourneyDisplay : public playertest::XEnvironment {
public:
    void SetUp() override {
        const char* visible = std::getenv("KAVRO_JOURNEY_VISIBLE");
        const char* display = std::getenv("DISPLAY");
        sVisible = visible && *visible && display && *display;
        if (!sVisible) {
            XEnvironment::SetUp();
        }
    }
    static bool available() { return sVisible || up(); }

private:
    static bool sVisible;
};
bool JourneyDisplay::sVisible = false;
const auto* const kX = ::testing::AddGlobalTestEnvironment(new JourneyDisplay);

// Each step's limit: every wait of a step has a limit of its own, but a call
// into the web kit, a child process or the X server that never returns would
// otherwise hold the program until ctest ends it without naming the step.
constexpr int kStepLimitSeconds = 240;

class StepWatch {
public:
    StepWatch() : mThread([this] { run(); }) {}
    ~StepWatch() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    void arm(const std::string& step) {
        std::lock_guard<std::mutex> lock(mMutex);
        mStep = step;
        mEnd = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        mChanged.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mQuit) {
            if (std::chrono::steady_clock::now() < mEnd) {
                mChanged.wait_until(lock, mEnd);
                continue;
            }
            const std::string text = "journey: step " + mStep + " ran past its limit; a wait never returned.\n";
            std::fflush(stdout);
            (void)!write(STDERR_FILENO, text.data(), text.size());
            std::_Exit(1);
        }
    }
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mStep;
    std::chrono::steady_clock::time_point mEnd = std::chrono::steady_clock::time_point::max();
    bool mQuit = false;
    std::thread mThread;
};

std::string OutputFolder() {
    if (const char* set = std::getenv("KAVRO_JOURNEY_OUTPUT"); set && *set) {
        return set;
    }
    const char* build = std::getenv("KAVRO_TEST_BINARY_DIR");
    return std::string(build && *build ? build : ".") + "/test-output/journey";
}

// The demonstration's own record of itself (demo.json).
QJsonObject DemoRecord() {
    return QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(kavro::host::DemoFolder() + "/demo.json")))
        .object();
}

// The retained records of a topic filter on the broker as mosquitto_sub
// prints them (each with its topic first), once count of them are in or two
// seconds have passed.
std::string Retained(int port, const std::string& filter, size_t count) {
    return kt::run({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", filter, "-v",
                    "--retained-only", "-C", std::to_string(count), "-W", "2"})
        .out;
}

// The demonstration's ride, its size and the template its gauges come from.
const char* const kRide = "Demo_Ride_0001.mov";
constexpr int kRideWidth = 1920, kRideHeight = 1080;
const char* const kTemplate = "Kavro_Ride_Imperial";

// A script that marks the library's first video thumbnail of that duration
// read-out ("0:10") with a class and is true once it did.
QString MarkThumbnail(const QString& duration, const char* mark) {
    return QStringLiteral(
               "(function () {"
               "  if (!window.jQuery) return false;"
               "  var thumb = $('.KavroUIMediaThumbnail:visible').filter(function () {"
               "    return $(this).find('.thumbnail-duration').text().trim() === '%1'; }).first();"
               "  thumb.addClass('%2');"
               "  return thumb.length === 1; })()")
        .arg(duration, QString::fromLatin1(mark));
}

// A duration in seconds as the library's thumbnails show it ("0:10").
QString DurationReadOut(double seconds) {
    const int whole = static_cast<int>(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// A gauge's box on the template's canvas, as the bundle's template file
// places it and its panel picture sizes it, in parts of the canvas.
struct GaugeBox {
    double x = 0, y = 0, width = 0, height = 0;
};
std::vector<GaugeBox> TemplateBoxes(const char* name) {
    const std::string folder = std::string(BUNDLE_ROOT) + "/Resources/telemetrydata/Templates/" + name;
    const std::string text = kt::readFile(folder + "/template.cdp");
    std::smatch canvas;
    if (!std::regex_search(text, canvas, std::regex(R"re(<Template[^>]* width="(\d+)" height="(\d+)")re"))) {
        return {};
    }
    const double canvasWidth = std::stod(canvas[1]), canvasHeight = std::stod(canvas[2]);
    std::vector<GaugeBox> boxes;
    const std::regex gauge(R"re(<Gauge name="([^"]+)"[^>]* x="(\d+)" y="(\d+)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), gauge); it != std::sregex_iterator(); ++it) {
        const QImage panel(QString::fromStdString(folder + "/Gauges/" + (*it)[1].str() + "/panel.png"));
        if (panel.isNull()) {
            return {};
        }
        boxes.push_back({std::stod((*it)[2]) / canvasWidth, std::stod((*it)[3]) / canvasHeight,
                         panel.width() / canvasWidth, panel.height() / canvasHeight});
    }
    return boxes;
}

// ffmpeg's decode of frame index of a clip with the BT.601 matrix (the
// demonstration's clips are made with it, and the engine decodes them with
// it), scaled bilinearly to a size, as B, G, R, A bytes.
std::vector<uint8_t> DecodedFrame(const std::string& clip, int index, int width, int height) {
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    if (!kt::ffmpeg({"-i", clip, "-vf",
                     "select=eq(n\\," + std::to_string(index) + "),scale=" + std::to_string(width) + ":" +
                         std::to_string(height) + ":flags=bilinear:in_color_matrix=bt601,format=bgra",
                     "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", out})) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    return playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A shown picture against the decode: the PSNR of the pixels outside the
// gauge boxes (a margin of 4 pixels around each box and the picture's edge
// left out, where scalers differ) and the share of pixels inside the boxes
// that differ plainly.
struct FrameComparison {
    double psnrOutside = 0;
    double differentInside = 0;
};
FrameComparison Compare(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected, int width, int height,
                        const std::vector<GaugeBox>& boxes) {
    FrameComparison out;
    if (shown.size() != expected.size() || shown.size() != size_t(width) * height * 4) {
        return out;
    }
    const int margin = 4;
    const auto within = [&](int x, int y, int grow) {
        for (const GaugeBox& b : boxes) {
            if (x >= b.x * width - grow && x < (b.x + b.width) * width + grow && y >= b.y * height - grow &&
                y < (b.y + b.height) * height + grow) {
                return true;
            }
        }
        return false;
    };
    double squares = 0;
    size_t outside = 0, inside = 0, differing = 0;
    for (int y = margin; y < height - margin; ++y) {
        for (int x = margin; x < width - margin; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            int largest = 0;
            double sum = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = int(shown[at + c]) - int(expected[at + c]);
                largest = std::max(largest, std::abs(d));
                sum += double(d) * d;
            }
            if (within(x, y, -margin)) {
                ++inside;
                differing += largest > 24;
            } else if (!within(x, y, margin)) {
                ++outside;
                squares += sum;
            }
        }
    }
    const double mse = outside ? squares / (3.0 * outside) : 0;
    out.psnrOutside = mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    out.differentInside = inside ? double(differing) / inside : 0;
    return out;
}

class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!JourneyDisplay::available()) {
            return;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        // The host in this process finds its bundle as the bundle's own host
        // does: the overlay engine reads the bundle's gauge templates.
        setenv("KAVRO_APP_ROOT", BUNDLE_ROOT, 1);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        }
        pagetest::ensureApplication();
    }

    void SetUp() override {
        if (!JourneyDisplay::available()) {
            GTEST_SKIP() << "no Xvfb";
        }
        mOutput = OutputFolder();
        fs::remove_all(mOutput);
        fs::create_directories(mOutput);
    }
    void TearDown() override { stopHost(); }

    // Starts the host as kavro-host --demo does.
    bool startHost() {
        if (!mBroker.running() || kavro::host::SeedDemo(kavro::host::DemoFolder()) != kavro::host::kDemoSuccess) {
            return false;
        }
        const std::string folder = kavro::host::DemoFolder();
        mBus = std::make_unique<PVMsgBus>("tka", "127.0.0.1", mBroker.port());
        mWindow = std::make_unique<HostWindow>(mBus.get());
        mLauncher = std::make_unique<kavro::host::Launcher>(*mBus, mBroker.port(),
                                                            kavro::host::FindServicePrograms(BUNDLE_ROOT "/Services"),
                                                            kavro::host::DemoServiceWords(folder));
        mLauncher->setStartedHook([this](const std::string& name, pid_t pid) {
            std::lock_guard<std::mutex> lock(mPidsMutex);
            mServicePids[name] = pid;
        });
        mLauncher->attach();
        if (mBus->connect() != 0) {
            return false;
        }
        mLauncher->startAll();
        mLauncher->waitForPresence(10000);
        kavro::host::AnnounceDemoWatchFolder(*mBus, folder);
        mWindow->loadPlugins(QStringLiteral(BUNDLE_ROOT "/Plugins"));
        mWindow->resize(1280, 800);
        mWindow->show();
        static char name[] = "kavro-host";
        static char demo[] = "--demo";
        static char* argv[] = {name, demo, nullptr};
        mWindow->start(2, argv, mBroker.port());
        return true;
    }
    // What kavro-host does once its window has closed.
    void stopHost() {
        if (mWindow) {
            mWindow->stop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            mWindow.reset();
        }
        if (mLauncher) {
            mLauncher->shutdown();
            mLauncher.reset();
        }
        if (mBus) {
            mBus->disconnect();
            mBus.reset();
        }
    }

    // Runs one step: its screenshot is taken whatever it found. Returns:
    // whether the journey goes on (no fatal failure in the step).
    bool step(int index, const char* name, const std::function<void()>& body) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", index);
        const std::string label = std::string(number) + " " + name;
        mWatch.arm(label);
        const int failedBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        const auto start = std::chrono::steady_clock::now();
        {
            SCOPED_TRACE("step " + label);
            body();
        }
        std::string slug(name);
        for (char& c : slug) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
        }
        const std::string shot = mOutput + "/" + number + "-" + slug + ".png";
        const bool saved = screenshot(shot);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool failed =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failedBefore;
        std::printf("journey: step %s %s in %.1f s; screenshot %s%s\n", label.c_str(), failed ? "FAILED" : "passed",
                    seconds, shot.c_str(), saved ? "" : " (not saved)");
        std::fflush(stdout);
        if (failed) {
            ADD_FAILURE() << "journey step " << label << " failed; its screenshot: " << shot;
        }
        return !HasFatalFailure();
    }
    bool screenshot(const std::string& file) {
        // The screen once the window has gone.
        QApplication::processEvents();
        int width = 0, height = 0;
        const std::vector<uint8_t> bgra =
            playertest::ReadWindow(mWindow ? mWindow->winId() : DefaultRootWindow(playertest::X()), &width, &height);
        if (bgra.empty()) {
            return false;
        }
        const QImage image(bgra.data(), width, height, width * 4, QImage::Format_ARGB32);
        return image.save(QString::fromStdString(file));
    }

    HostWindow& window() { return *mWindow; }
    int page(const char* plugin) { return mWindow->pageOf(QString::fromLatin1(plugin)); }
    QWebView* view(const char* plugin) {
        KavroPlugin* p = mWindow->plugin(page(plugin));
        return p ? qobject_cast<QWebView*>(p->getWidget()) : nullptr;
    }
    QWebFrame* frame(const char* plugin) { return view(plugin)->page()->mainFrame(); }
    QVariant eval(const char* plugin, const QString& script) { return frame(plugin)->evaluateJavaScript(script); }
    bool visible(const char* plugin, const QString& selector, int timeoutMs = 20000) {
        return pagetest::waitForScript(
            frame(plugin), QStringLiteral("!!window.jQuery && $(\"%1\").is(':visible')").arg(selector), timeoutMs);
    }
    bool click(const char* plugin, const QString& selector) {
        return visible(plugin, selector) && pagetest::clickSelector(view(plugin), selector);
    }
    bool inFront(const char* plugin) {
        const int index = page(plugin);
        return index >= 0 && mWindow->currentPage() == index && mWindow->pageAction(index)->isChecked() &&
               view(plugin)->isVisible();
    }
    bool waitInFront(const char* plugin) {
        return pagetest::waitFor([&] { return inFront(plugin); }, 30000) &&
               pagetest::waitForScript(frame(plugin),
                                       QStringLiteral("!!window.jQuery && document.readyState === 'complete'"), 20000);
    }
    // A page opened from the View menu, as a user picks it.
    bool openFromViewMenu(const char* plugin) {
        QAction* item = mWindow->pageAction(page(plugin));
        if (!item) {
            return false;
        }
        item->trigger();
        return waitInFront(plugin);
    }

    // An element's box in its page's view, empty when there is none.
    QRect box(const char* plugin, const QString& selector) {
        const QVariantList r =
            eval(plugin, QStringLiteral("(function () { var e = document.querySelector('%1'); if (!e) return [];"
                                        " var b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height];"
                                        " })()")
                             .arg(selector))
                .toList();
        return r.size() == 4 ? QRect(qRound(r[0].toDouble()), qRound(r[1].toDouble()), qRound(r[2].toDouble()),
                                     qRound(r[3].toDouble()))
                             : QRect();
    }
    // A drag with the mouse in a page's view, which first rests where it
    // starts as a user's does.
    void drag(const char* plugin, QPoint from, QPoint to) {
        QWebView* v = view(plugin);
        for (int i = 0; i < 3; ++i) {
            QMouseEvent hover(QEvent::MouseMove, from + QPoint(i, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &hover);
            QApplication::processEvents();
        }
        QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i) {
            QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            QApplication::processEvents();
        }
        QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, to);
    }

    kt::TempHome mHome;
    kt::MosquittoBroker mBroker;
    std::unique_ptr<PVMsgBus> mBus;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<kavro::host::Launcher> mLauncher;
    std::mutex mPidsMutex;
    std::map<std::string, pid_t> mServicePids;  // guarded by mPidsMutex
    std::string mOutput;
    StepWatch mWatch;
};

TEST_F(Journey, AUsersDayFromTheCameraToASharedStoryByClicks) {
    const auto journeyStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(startHost());
    const QJsonObject demo = DemoRecord();
    const QJsonObject account = demo[QStringLiteral("account")].toObject();
    const QString model = demo[QStringLiteral("camera")].toObject()[QStringLiteral("model")].toString();
    const std::string folder = kavro::host::DemoFolder();

    // 1. The window opens on the devices page with the demonstration camera;
    // the header's sign-in takes the demonstration account, and the header
    // then names it.
    bool on = step(1, "first start and sign in", [&] {
        ASSERT_FALSE(model.isEmpty());
        ASSERT_TRUE(waitInFront("KavroDevicesPlugin")) << "the window does not open on the devices page";
        ASSERT_TRUE(pagetest::waitForScript(
            frame("KavroDevicesPlugin"),
            QStringLiteral("!!window.jQuery && $('.KavroUICamera').text().indexOf('%1') >= 0").arg(model), 30000))
            << "the devices page does not show the camera " << model.toStdString();
        // The sign-in page, opened while it still loads, loses what is
        // typed into it: the click waits until that page has made its form.
        ASSERT_TRUE(pagetest::waitForScript(frame("KavroLoginPlugin"),
                                            QStringLiteral("!!window.jQuery && $('#kavro-login-username').length > 0"),
                                            60000));
        ASSERT_TRUE(click("KavroDevicesPlugin", QStringLiteral(".KavroUILoginButton")));
        ASSERT_TRUE(waitInFront("KavroLoginPlugin"));
        QWebView* login = view("KavroLoginPlugin");
        ASSERT_TRUE(visible("KavroLoginPlugin", QStringLiteral("#kavro-login-username"), 60000))
            << eval("KavroLoginPlugin", QStringLiteral("document.readyState + ' ' + location.href + ' ' + "
                                                       "(window.jQuery ? 'jq' : '-') + ' ' + "
                                                       "document.body.innerHTML.substring(0, 300)"))
                   .toString()
                   .toStdString();
        // Typed into each field until the field holds it, as a person types
        // again into a field that stayed empty.
        for (const auto& field :
             {std::make_pair("#kavro-login-username", "email"), std::make_pair("#kavro-login-password", "password")}) {
            const QString selector = QString::fromLatin1(field.first);
            const QString text = account[QString::fromLatin1(field.second)].toString();
            const QString holds = QStringLiteral("$('%1').val() === '%2'").arg(selector, text);
            ASSERT_TRUE(pagetest::waitFor(
                [&] {
                    if (!click("KavroLoginPlugin", selector)) {
                        return false;
                    }
                    QTest::keyClick(login, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(login, text);
                    return pagetest::waitForScript(frame("KavroLoginPlugin"), holds, 2000);
                },
                30000))
                << field.first;
        }
        QTest::keyClick(login, Qt::Key_Return);
        ASSERT_TRUE(waitInFront("KavroHalvanePlugin")) << "a sign-in hands the user to the library";
        ASSERT_TRUE(visible("KavroHalvanePlugin", QStringLiteral(".header-user")));
        const QString shown =
            eval("KavroHalvanePlugin", QStringLiteral("$('.KavroUIHeaderUserInfo .user-name').text()")).toString();
        const QString name = account[QStringLiteral("firstName")].toString() + QLatin1Char(' ') +
                             account[QStringLiteral("lastName")].toString();
        EXPECT_TRUE(shown == account[QStringLiteral("email")].toString() || shown == name) << shown.toStdString();
    });

    // 2. "Import Files" on the devices page copies every file of the camera's
    // volume; the library shows them in its recently added view.
    on = on && step(2, "offload the camera", [&] {
             // The library's sidebar names the camera; its click opens the devices page.
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-devices--list .sidebar-items--item")));
             ASSERT_TRUE(waitInFront("KavroDevicesPlugin"));
             ASSERT_TRUE(visible("KavroDevicesPlugin", QStringLiteral(".import-button"), 30000));
             EXPECT_EQ(
                 eval("KavroDevicesPlugin", QStringLiteral("$('.import-button:visible').text().trim()")).toString(),
                 QStringLiteral("Import Files"));
             ASSERT_TRUE(click("KavroDevicesPlugin", QStringLiteral(".import-button")));
             // A camera's first import asks first; any other goes on to the library.
             const QString first = QStringLiteral(".KavroUICameraFirstTimeImportModalCancelButton > *");
             ASSERT_TRUE(pagetest::waitFor(
                 [&] { return inFront("KavroHalvanePlugin") || visible("KavroDevicesPlugin", first, 0); }, 30000));
             if (!inFront("KavroHalvanePlugin")) {
                 ASSERT_TRUE(click("KavroDevicesPlugin", first));
             }
             ASSERT_TRUE(waitInFront("KavroHalvanePlugin"));
             ASSERT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.sidebar-items--item[data-view=recently_added]').hasClass('is-active')"), 20000));

             // Every file of the camera's volume has a byte-equal copy in the
             // user's home, outside the demonstration's own folders.
             std::vector<fs::path> camera;
             for (const auto& entry : fs::recursive_directory_iterator(folder + "/volumes")) {
                 if (entry.is_regular_file() && entry.path().string().find("/DCIM/") != std::string::npos) {
                     camera.push_back(entry.path());
                 }
             }
             ASSERT_FALSE(camera.empty());
             const auto copyOf = [&](const fs::path& original) {
                 for (const auto& entry : fs::recursive_directory_iterator(mHome.home())) {
                     if (entry.is_regular_file() && entry.path().filename() == original.filename() &&
                         entry.path().string().rfind(folder, 0) != 0 &&
                         kt::run({"cmp", "-s", original.string(), entry.path().string()}).exitCode == 0) {
                         return true;
                     }
                 }
                 return false;
             };
             for (const fs::path& original : camera) {
                 EXPECT_TRUE(kt::eventually([&] { return copyOf(original); }, 60000))
                     << "no copy of " << original << " equal to it";
             }
             // The recently added view shows them under the day they were added.
             ASSERT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.KavroUIMediaThumbnail:visible').length >= %1").arg(camera.size()), 60000));
             const QString today = QDate::currentDate().toString(Qt::ISODate);
             EXPECT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.KavroUIMediaSectionTitle:visible').length === 1 && "
                                "String($('.KavroUIMediaSectionTitle:visible').attr('data-day')).indexOf('%1') === 0")
                     .arg(today),
                 10000))
                 << eval("KavroHalvanePlugin", QStringLiteral("$('.KavroUIMediaSectionTitle').attr('data-day')"))
                        .toString()
                        .toStdString();
         });

    // 3. The ride with its camera's telemetry plays in the player on a
    // double click; the gauge modal takes the ride template and its gauges;
    // pause, a step, a spotmark. The frame the window shows is ffmpeg's
    // decode of that frame outside the template's gauge boxes and differs
    // from it inside them.
    on = on && step(3, "play the ride with its gauges", [&] {
             ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-items--item[data-view=all_media]")));
             const std::string rideFile = folder + "/media/" + kRide;
             const QString length = DurationReadOut(std::atof(kt::probeStream(rideFile, "v:0")["duration"].c_str()));
             ASSERT_TRUE(
                 pagetest::waitForScript(frame("KavroHalvanePlugin"), MarkThumbnail(length, "journey-ride"), 30000))
                 << "the library shows no clip of the ride's length " << length.toStdString();
             ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".journey-ride")));
             ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
             QWidget* surface = nullptr;
             ASSERT_TRUE(pagetest::waitFor(
                 [&] {
                     surface = PlayerSurface();
                     return surface && surface->width() > 32 && surface->height() > 32;
                 },
                 20000));

             // The gauge modal: the ride template, every one of its gauges on.
             ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".player-telemetry-button")));
             const QString ride =
                 QStringLiteral(".telemetry-template[data-template=%1]").arg(QString::fromLatin1(kTemplate));
             ASSERT_TRUE(click("KavroPlayerPlugin", ride)) << "the gauge modal offers no " << kTemplate;
             const std::vector<GaugeBox> boxes = TemplateBoxes(kTemplate);
             ASSERT_FALSE(boxes.empty());
             ASSERT_TRUE(pagetest::waitForScript(
                 frame("KavroPlayerPlugin"),
                 QStringLiteral(
                     "$('%1').hasClass('is-selected') && $('.telemetry-gauges .switch:visible').length === %2")
                     .arg(ride)
                     .arg(boxes.size()),
                 10000));
             while (
                 visible("KavroPlayerPlugin", QStringLiteral(".telemetry-gauges .switch:not(.switch-checked)"), 100)) {
                 ASSERT_TRUE(
                     click("KavroPlayerPlugin", QStringLiteral(".telemetry-gauges .switch:not(.switch-checked)")));
             }
             ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".telemetry-save")));
             ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                                 QStringLiteral("!$('.telemetry-modal').is(':visible')"), 10000));

             // Pause when it plays, a step forward, a spotmark.
             QWebFrame* player = frame("KavroPlayerPlugin");
             const QString playing = QStringLiteral("KavroApp.playerController._models.player._play_speed !== 0");
             if (player->evaluateJavaScript(playing).toBool()) {
                 ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".KavroUIPlayerPlayButton button")));
                 ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("!(%1)").arg(playing), 10000));
             }
             const QString at = QStringLiteral("KavroApp.playerController._models.player._playhead_frame");
             const int before = player->evaluateJavaScript(at).toInt();
             ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".KavroUIPlayerFrameAdvButton button")));
             ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("%1 === %2").arg(at).arg(before + 1), 10000));
             ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".spotmark-set-button")));
             EXPECT_TRUE(visible("KavroPlayerPlugin", QStringLiteral(".spotmark-playhead-marker"), 10000));

             // The frame under the play head, fitted into the surface.
             const int index = before + 1;
             const QRect box(surface->mapTo(&window(), QPoint(0, 0)), surface->size());
             QSize fitted(kRideWidth, kRideHeight);
             fitted.scale(box.size(), Qt::KeepAspectRatio);
             const QRect shownAt(box.x() + (box.width() - fitted.width()) / 2,
                                 box.y() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
             const std::vector<uint8_t> expected = DecodedFrame(rideFile, index, shownAt.width(), shownAt.height());
             ASSERT_EQ(expected.size(), size_t(shownAt.width()) * shownAt.height() * 4);
             FrameComparison compared;
             EXPECT_TRUE(pagetest::waitFor(
                 [&] {
                     QApplication::processEvents();
                     const std::vector<uint8_t> shown = playertest::ReadArea(window().winId(), shownAt.x(), shownAt.y(),
                                                                             shownAt.width(), shownAt.height());
                     compared = Compare(shown, expected, shownAt.width(), shownAt.height(), boxes);
                     return compared.psnrOutside >= 25 && compared.differentInside >= 0.2;
                 },
                 20000))
                 << "PSNR outside the gauges " << compared.psnrOutside << " dB, inside "
                 << compared.differentInside * 100 << " % of the pixels differ";
         });

    // 4. Trimming over the filmstrip: the box's borders dragged to a third
    // and two thirds of the strip, the stretch saved under the suggested title. ffprobe
    // reads the stretch's frames and length in the written file, which the
    // library then lists under EDITS.
    std::string saved;
    on =
        on && step(4, "trim and save a stretch", [&] {
            ASSERT_TRUE(
                click("KavroPlayerPlugin", QStringLiteral(".KavroUIPlayerActionBar .KavroUIClipButton button")));
            // The engine makes the ten thumbnails one after another: in a
            // sanitizer build on a loaded machine each takes seconds.
            ASSERT_TRUE(
                pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                        QStringLiteral("$('.filmstrip-scrub img').filter(function () {"
                                                       " return this.src.indexOf('data:') === 0; }).length === 10"),
                                        120000))
                << "the filmstrip shows no ten frames";
            const QRect strip = box("KavroPlayerPlugin", QStringLiteral(".filmstrip-scrub"));
            const QRect whole = box("KavroPlayerPlugin", QStringLiteral(".clip-box"));
            ASSERT_TRUE(strip.isValid() && whole.isValid());
            const QString entry = QStringLiteral("KavroApp.playerController._models.player._trim_playlist._entry()");
            const QString pointIn = entry + QStringLiteral(".point_in_seconds");
            const QString length = entry + QStringLiteral(".playback_duration_seconds");
            const double before = eval("KavroPlayerPlugin", pointIn).toDouble();
            drag("KavroPlayerPlugin", QPoint(whole.left() + 5, whole.center().y()),
                 QPoint(strip.left() + strip.width() / 3, whole.center().y()));
            ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                                QStringLiteral("%1 > %2 + 1").arg(pointIn).arg(before), 10000))
                << "the drag did not trim the stretch's start";
            // The right border in to two thirds, so that the stretch lies
            // within the footage.
            const QRect trimmed = box("KavroPlayerPlugin", QStringLiteral(".clip-box"));
            const double untrimmedEnd = eval("KavroPlayerPlugin", length).toDouble();
            drag("KavroPlayerPlugin", QPoint(trimmed.right() - 5, trimmed.center().y()),
                 QPoint(strip.left() + strip.width() * 2 / 3, trimmed.center().y()));
            ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                                QStringLiteral("%1 < %2 - 1").arg(length).arg(untrimmedEnd), 10000))
                << "the drag did not trim the stretch's end";
            const double start = eval("KavroPlayerPlugin", pointIn).toDouble();
            const double seconds = eval("KavroPlayerPlugin", length).toDouble();
            ASSERT_GE(seconds, 1.0);

            ASSERT_TRUE(
                click("KavroPlayerPlugin", QStringLiteral(".KavroUIClipActionBar .KavroUIClipSaveButton button")));
            ASSERT_TRUE(pagetest::waitForScript(frame("KavroPlayerPlugin"),
                                                QStringLiteral("!!$('.KavroUIClipSaveModal #title').val()"), 20000));
            const QString title =
                eval("KavroPlayerPlugin", QStringLiteral("$('.KavroUIClipSaveModal #title').val()")).toString();
            ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".clip-save-save")));
            const std::string rideFile = folder + "/media/" + kRide;
            const auto stream = [](const std::string& file) { return kt::probeStream(file, "v:0"); };
            // Saved beside the ride, under the title.
            const std::string name = title.toStdString() + ".mp4";
            ASSERT_TRUE(pagetest::waitFor(
                [&] {
                    for (const auto& e : fs::recursive_directory_iterator(mHome.home())) {
                        if (e.is_regular_file() && e.path().filename() == name &&
                            !stream(e.path())["duration"].empty()) {
                            saved = e.path().string();
                            return true;
                        }
                    }
                    return false;
                },
                120000))
                << "no saved clip " << name;
            // The ride's frame rate; the saved clip keeps it.
            const auto rate = [](const std::string& text) {
                const size_t slash = text.find('/');
                return slash == std::string::npos
                           ? std::atof(text.c_str())
                           : std::atof(text.substr(0, slash).c_str()) / std::atof(text.substr(slash + 1).c_str());
            };
            const double fps = rate(stream(rideFile)["r_frame_rate"]);
            ASSERT_GT(fps, 0);
            std::map<std::string, std::string> probed = stream(saved);
            EXPECT_NEAR(rate(probed["r_frame_rate"]), fps, 0.01);
            EXPECT_NEAR(std::atof(probed["duration"].c_str()), seconds, 1.0 / fps + 1e-6)
                << "a stretch from " << start << " s";
            EXPECT_NEAR(std::atof(probed["nb_frames"].c_str()), seconds * fps, 1.0);

            // The library's EDITS view lists it with its length.
            ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
            ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-items--item[data-view=montara_exports]")));
            EXPECT_TRUE(pagetest::waitForScript(
                frame("KavroHalvanePlugin"),
                MarkThumbnail(DurationReadOut(std::atof(probed["duration"].c_str())), "journey-edit"), 30000))
                << "EDITS shows no clip of the saved stretch's length";
        });

    // 5. A photo grabbed at the play head of the saved clip, which the
    // player moved on to: the written picture is ffmpeg's decode of the
    // frame there, and the library's all media view shows it.
    on = on && step(5, "grab a photo at the play head", [&] {
             ASSERT_TRUE(openFromViewMenu("KavroPlayerPlugin"));
             QWebFrame* player = frame("KavroPlayerPlugin");
             const QString source = QStringLiteral("KavroApp.playerController._models.player._current_source.path");
             ASSERT_TRUE(pagetest::waitForScript(
                 player, QStringLiteral("%1 === '%2'").arg(source, QString::fromStdString(saved)), 20000))
                 << "the player does not show the saved clip "
                 << player->evaluateJavaScript(source).toString().toStdString();
             const QString playing = QStringLiteral("KavroApp.playerController._models.player._play_speed !== 0");
             if (player->evaluateJavaScript(playing).toBool()) {
                 ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".KavroUIPlayerPlayButton button")));
                 ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("!(%1)").arg(playing), 10000));
             }
             // A few frames in, where each frame differs from its neighbours.
             const QString at = QStringLiteral("KavroApp.playerController._models.player._playhead_frame");
             for (int i = 0; i < 5; ++i) {
                 const int before = player->evaluateJavaScript(at).toInt();
                 // A click before the new clip is ready does nothing: the
                 // user clicks again.
                 ASSERT_TRUE(pagetest::waitFor(
                     [&] {
                         return click("KavroPlayerPlugin", QStringLiteral(".KavroUIPlayerFrameAdvButton button")) &&
                                pagetest::waitForScript(player, QStringLiteral("%1 > %2").arg(at).arg(before), 2000);
                     },
                     30000))
                     << "a step from frame " << before << " stays at " << player->evaluateJavaScript(at).toInt();
             }
             const int index = player->evaluateJavaScript(at).toInt();
             ASSERT_TRUE(click("KavroPlayerPlugin",
                               QStringLiteral(".KavroUIPlayerActionBar .KavroUIPlayerExtractFrameButton button")));
             const QString title = QStringLiteral("$('.KavroUIPlayerExtractFrameModal #title').val()");
             ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("!!%1").arg(title), 20000));
             const std::string name = player->evaluateJavaScript(title).toString().toStdString() + ".jpg";
             ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".extract-frame-save")));
             std::string photo;
             ASSERT_TRUE(pagetest::waitFor(
                 [&] {
                     const std::string beside = fs::path(saved).parent_path().string() + "/" + name;
                     if (fs::exists(beside) && !QImage(QString::fromStdString(beside)).isNull()) {
                         photo = beside;
                     }
                     return !photo.empty();
                 },
                 60000))
                 << "no photo " << name << " beside the clip";
             // The photo as ffmpeg decodes it against ffmpeg's decode of
             // the clip's frame at the play head's index: nearer to it than
             // to the next frame, and well apart from a frame further on.
             const QSize size = QImage(QString::fromStdString(photo)).size();
             const std::vector<uint8_t> pixels = DecodedFrame(photo, 0, size.width(), size.height());
             ASSERT_EQ(pixels.size(), size_t(size.width()) * size.height() * 4);
             const auto psnrAt = [&](int n) {
                 return playertest::Psnr(pixels, DecodedFrame(saved, n, size.width(), size.height()));
             };
             const double own = psnrAt(index);
             EXPECT_GT(own, 40.0) << "frame " << index;
             EXPECT_GT(own, psnrAt(index + 1)) << "frame " << index;
             EXPECT_GT(own, psnrAt(index + 10) + 3);

             // The library's all media view shows it.
             ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-items--item[data-view=all_media]")));
             EXPECT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.KavroUIMediaThumbnail:visible').filter(function () {"
                                " return !!this.kavroComponent && this.kavroComponent.path === '%1'; }).length === 1")
                     .arg(QString::fromStdString(photo)),
                 30000))
                 << "the library shows no photo";
         });

    // 8. The devices page updates the camera's firmware to the catalogue's
    // version: the page's success screen, and the device service's retained
    // device list names the new version.
    on = on && step(8, "update the camera's firmware", [&] {
             const QJsonObject release =
                 QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(folder + "/firmware/catalogue.json")))
                     .object()[model]
                     .toObject();
             const QString version = release[QStringLiteral("version")].toString();
             ASSERT_FALSE(version.isEmpty());
             ASSERT_TRUE(openFromViewMenu("KavroDevicesPlugin"));
             ASSERT_TRUE(click("KavroDevicesPlugin", QStringLiteral(".KavroUICamera #firmware-update-modal-button")));
             ASSERT_TRUE(click("KavroDevicesPlugin", QStringLiteral("#firmware-accept-checkbox")));
             ASSERT_TRUE(click("KavroDevicesPlugin", QStringLiteral("#pvFirmwareConfirmButton")));
             ASSERT_TRUE(
                 visible("KavroDevicesPlugin", QStringLiteral(".KavroUICameraFirmwareUpdateModalComplete"), 60000));
             EXPECT_EQ(
                 eval("KavroDevicesPlugin",
                      QStringLiteral("$('.KavroUICameraFirmwareUpdateModalComplete .KavroJSCompleteHeader').text()"))
                     .toString(),
                 QStringLiteral("Success!"));
             const std::regex reported("\"CurrentFirmwareVersion\"\\s*:\\s*\"" + version.toStdString() + "\"");
             std::string list;
             EXPECT_TRUE(kt::eventually(
                 [&] {
                     list = Retained(mBroker.port(), "kavro/device/status/connectedDevices", 1);
                     return std::regex_search(list, reported);
                 },
                 20000))
                 << list;
         });

    // 9. Sign out from the header, quit from the File menu: the host's
    // services have ended and each one's presence record reads false.
    on = on && step(9, "sign out and quit", [&] {
             ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".KavroUIHeaderUserMenu .icon-user")));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".user-menu .KavroUILogoutButton")));
             EXPECT_TRUE(visible("KavroHalvanePlugin", QStringLiteral(".KavroUILoginButton")));
             EXPECT_FALSE(eval("KavroHalvanePlugin", QStringLiteral("$('.header-user').is(':visible')")).toBool());
             screenshot(mOutput + "/09-signed-out.png");

             QAction* quit = window().findChild<QAction*>(QStringLiteral("quitMenuItem"));
             ASSERT_NE(quit, nullptr);
             quit->trigger();
             ASSERT_TRUE(pagetest::waitFor([&] { return !window().isVisible(); }, 10000)) << "the window stays open";
             std::map<std::string, pid_t> pids;
             {
                 std::lock_guard<std::mutex> lock(mPidsMutex);
                 pids = mServicePids;
             }
             ASSERT_FALSE(pids.empty());
             stopHost();
             for (const auto& p : pids) {
                 EXPECT_NE(kill(p.second, 0), 0) << "the service " << p.first << " still runs";
             }
             // One record a service at least, none of them true.
             const std::string presence = Retained(mBroker.port(), "kavro/+/status/presence", pids.size());
             size_t records = 0;
             for (size_t at = presence.find("/status/presence"); at != std::string::npos;
                  at = presence.find("/status/presence", at + 1)) {
                 ++records;
             }
             EXPECT_GE(records, pids.size()) << presence;
             EXPECT_EQ(presence.find("true"), std::string::npos) << presence;
         });
    std::printf("journey: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - journeyStart).count());
    EXPECT_TRUE(on);
}

}  // namespace
