// A user's day in the running application, as one journey: the host window,
// its launcher with the bundle's services and the bundle's plug-ins in this
// process, under a private Xvfb, with a temporary HOME and a private broker,
// as kavro-host runs it with --demo. Every step is what a person does (QTest
// clicks and keys on the pages' elements, the host's menu items); the pages
// are read only to find where to click and what they show. Each step is
// checked against outside references (cmp, ffmpeg's decode and its copy of
// the telemetry track, the gauge template's own layout, the broker's
// records as a client of its own reads them) and leaves a
// screenshot of the window, "NN-<step>.png", in the output folder
// (KAVRO_JOURNEY_OUTPUT, else test-output/journey below the build folder); a
// failing step names itself and keeps its screenshot, and a fatal failure
// ends the journey.
//
// Run it visibly on a desktop with scripts/run.sh --journey.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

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

#include "AppStart.h"
#include "AppSurface.h"
#include "BusTestSupport.h"
#include "Demo.h"
#include "HostWindow.h"
#include "Launcher.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/TelemetryEntry.h"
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

// A text as a JavaScript string literal.
QString JsText(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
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
    return kt::run(kt::busTool("mosquitto_sub", port,
                               {"-t", filter, "-v", "--retained-only", "-C", std::to_string(count), "-W", "2"}))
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

// A frame rate as ffprobe gives it ("30000/1001" or "30").
double FrameRate(const std::string& text) {
    const size_t slash = text.find('/');
    return slash == std::string::npos
               ? std::atof(text.c_str())
               : std::atof(text.substr(0, slash).c_str()) / std::atof(text.substr(slash + 1).c_str());
}

// The first `count` frames of a clip from frame `first` on, as ffmpeg
// decodes them, in grey at 192x108, one string each; empty when ffmpeg
// fails.
std::vector<std::string> GreyFrames(const std::string& clip, int first, int count) {
    kt::TempDir dir;
    const std::string out = dir.file("frames.raw");
    if (!kt::ffmpeg({"-i", clip, "-vf",
                     "select=gte(n\\," + std::to_string(first) + "),scale=192:108:flags=area,format=gray", "-frames:v",
                     std::to_string(count), "-f", "rawvideo", "-pix_fmt", "gray", out})) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    std::vector<std::string> frames;
    const size_t size = 192 * 108;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        frames.push_back(bytes.substr(at, size));
    }
    return frames;
}

// The index, among candidates, of the frame nearest to a frame (the least
// sum of absolute grey differences).
size_t NearestFrame(const std::string& frame, const std::vector<std::string>& candidates) {
    size_t best = 0;
    long bestSum = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        long sum = 0;
        for (size_t j = 0; j < frame.size() && j < candidates[i].size(); ++j) {
            sum += std::labs(long(static_cast<unsigned char>(frame[j])) - static_cast<unsigned char>(candidates[i][j]));
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = i;
        }
    }
    return best;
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
    std::string name;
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
                         panel.width() / canvasWidth, panel.height() / canvasHeight, (*it)[1].str()});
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

// A clip's frame rate, as ffprobe gives it.
double ClipFrameRate(const std::string& clip) { return FrameRate(kt::probeStream(clip, "v:0")["r_frame_rate"]); }

// Raw B, G, R, A pixels scaled bilinearly by ffmpeg, as DecodedFrame scales.
std::vector<uint8_t> ScaledFrame(const std::vector<uint8_t>& pixels, int width, int height, int toWidth, int toHeight) {
    kt::TempDir dir;
    const std::string in = dir.file("in.raw"), out = dir.file("out.raw");
    if (!kt::writeFile(in, std::string(pixels.begin(), pixels.end())) ||
        !kt::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", std::to_string(width) + "x" + std::to_string(height),
                     "-i", in, "-vf",
                     "scale=" + std::to_string(toWidth) + ":" + std::to_string(toHeight) + ":flags=bilinear",
                     "-pix_fmt", "bgra", "-f", "rawvideo", out})) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One fix of a telemetry track: its time in the clip and its speed over
// the ground.
struct SpeedFix {
    double seconds = 0, metresPerSecond = 0;
};
// The GPS5 fixes of one telemetry packet, read as the camera's format lays
// them out: records of a four-letter key, a type letter, the size of one
// item and a big-endian item count, their data padded to four bytes; type 0
// nests records; SCAL holds the divisors of the GPS5 fixes after it (the
// fourth is the 2D speed's). The packet's fixes spread evenly over its time.
void CollectSpeeds(const std::string& bytes, double start, double length, std::vector<SpeedFix>& out) {
    const auto unsignedAt = [&](size_t at, size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        }
        return value;
    };
    std::vector<double> divisors;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const std::string key = bytes.substr(at, 4);
        const char type = bytes[at + 4];
        const size_t width = static_cast<uint8_t>(bytes[at + 5]);
        const size_t count = unsignedAt(at + 6, 2);
        const size_t size = width * count;
        if (at + 8 + size > bytes.size()) {
            return;
        }
        if (type == 0) {
            CollectSpeeds(bytes.substr(at + 8, size), start, length, out);
        } else if (key == "SCAL" && (type == 'l' || type == 's') && (width == 4 || width == 2)) {
            divisors.clear();
            for (size_t i = 0; i < count; ++i) {
                const uint64_t raw = unsignedAt(at + 8 + i * width, width);
                divisors.push_back(width == 4 ? double(int32_t(uint32_t(raw))) : double(int16_t(uint16_t(raw))));
            }
        } else if (key == "GPS5" && type == 'l' && width == 20 && divisors.size() == 5 && divisors[3] != 0) {
            for (size_t i = 0; i < count; ++i) {
                const double speed = double(int32_t(uint32_t(unsignedAt(at + 8 + i * width + 12, 4))));
                out.push_back({start + length * double(i) / double(count), speed / divisors[3]});
            }
        }
        at += 8 + (size + 3) / 4 * 4;
    }
}
// The clip's telemetry track read without the overlay engine: ffmpeg copies
// the data stream's packets out whole, ffprobe gives their sizes and times.
std::vector<SpeedFix> TelemetrySpeeds(const std::string& clip) {
    kt::TempDir dir;
    const std::string out = dir.file("telemetry.bin");
    if (!kt::ffmpeg({"-i", clip, "-map", "0:d:0", "-c", "copy", "-f", "data", out})) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    const std::string base = kt::probeStream(clip, "d:0")["time_base"];
    const size_t slash = base.find('/');
    if (slash == std::string::npos) {
        return {};
    }
    const double unit = std::atof(base.substr(0, slash).c_str()) / std::atof(base.substr(slash + 1).c_str());
    std::vector<SpeedFix> fixes;
    size_t at = 0;
    for (const kt::ProbedPacket& p : kt::probePackets(clip, "d:0")) {
        if (p.size <= 0 || at + size_t(p.size) > bytes.size()) {
            return {};
        }
        CollectSpeeds(bytes.substr(at, size_t(p.size)), double(p.pts) * unit, double(p.duration) * unit, fixes);
        at += size_t(p.size);
    }
    return fixes;
}

// The template's speed read-out alone, as the overlay engine draws it over
// a frame of the template's canvas size (B, G, R, A): its data a GPX track
// that holds that many miles an hour. Returns: "" once drawn, else what
// failed.
std::string DrawSpeedReadOut(std::vector<uint8_t>& frame, int mph, double seconds) {
    kt::TempDir dir;
    std::string points;
    const double metresPerSecond = mph * 1609.344 / 3600;
    for (int i = 0; i <= 60; ++i) {
        char point[256];
        std::snprintf(point, sizeof point,
                      "<trkpt lat=\"%.7f\" lon=\"7.98\"><ele>1000</ele><time>2026-01-01T10:%02d:%02dZ</time>"
                      "<speed>%.6f</speed></trkpt>",
                      46.55 + i * metresPerSecond / 111195.0, i / 60, i % 60, metresPerSecond);
        points += point;
    }
    const std::string gpx = dir.file("speed.gpx");
    if (!kt::writeFile(gpx,
                       "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"journey\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>" +
                           points + "</trkseg></trk></gpx>\n")) {
        return "no GPX file";
    }
    std::unique_ptr<Kinetra::TelemetryEntry, void (*)(Kinetra::TelemetryEntry*)> entry(
        Kinetra::KinetraApi::CreateTelemetryEntry(), Kinetra::KinetraApi::DestroyTelemetryEntry);
    if (!entry) {
        return "no entry: the overlay engine is not started";
    }
    unsigned index = 0;
    int count = 0;
    if (const int r = entry->AddDataFile(gpx.c_str(), &index); r != 0) {
        return "the GPX file is refused: " + std::to_string(r);
    }
    if (entry->SetResolution(kRideWidth, kRideHeight) != 0 || entry->ApplyGaugeTemplate(kTemplate) != 0 ||
        entry->GetGaugeCount(&count) != 0) {
        return "the template is refused";
    }
    std::string names;
    int speedGauges = 0;
    for (int i = 0; i < count; ++i) {
        char name[128] = {};
        const bool speed = entry->GetGaugeName(i, name, sizeof name) == 0 && std::string(name) == "Speed";
        names += std::string(" ") + name;
        speedGauges += speed;
        entry->SetGaugeVisible(i, speed);
    }
    if (speedGauges != 1 || frame.size() != size_t(kRideWidth) * kRideHeight * 4) {
        return "no one speed gauge among" + names;
    }
    if (const int r = entry->DrawGauges(frame.data(), kRideWidth, kRideHeight, kRideWidth * 4, seconds, 0, 0, false);
        r != 0) {
        return "the drawing failed: " + std::to_string(r);
    }
    return "";
}

// The PSNR of two pictures of that width over a box, inset by a margin.
double PsnrInside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, const QRect& box) {
    double squares = 0;
    size_t count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const double d = double(a[at + c]) - double(b[at + c]);
                squares += d * d;
                ++count;
            }
        }
    }
    const double mse = count ? squares / double(count) : 0;
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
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
    void TearDown() override {
        stopHost();
        if (mOverlayStarted) {
            Kinetra::KinetraApi::Shutdown();
        }
    }

    // Starts the host as kavro-host --demo does.
    bool startHost() {
        if (!mBroker.running() || kavro::host::SeedDemo(kavro::host::DemoFolder()) != kavro::host::kDemoSuccess) {
            return false;
        }
        const std::string folder = kavro::host::DemoFolder();
        mBus = std::make_unique<PVMsgBus>("tka", "127.0.0.1", mBroker.port());
        mWindow = std::make_unique<HostWindow>(mBus.get());
        mWindow->storeDefaultImportFolder();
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
        // Every web-kit page's script errors, from its first load on.
        StartDemoHost(*mBus, *mLauncher, *mWindow, folder, mBroker.port(), [this] {
            for (int i = 0; i < mWindow->pluginCount(); ++i) {
                auto* view = qobject_cast<QWebView*>(mWindow->plugin(i)->getWidget());
                if (!view) {
                    continue;
                }
                QObject::connect(view->page(), &QWebPage::consoleMessageReceived, view,
                                 [this](QWebPage::MessageSource, QWebPage::MessageLevel level, const QString& message,
                                        int line, const QString& source) {
                                     if (level == QWebPage::ErrorMessageLevel) {
                                         mScriptErrors.push_back(
                                             QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message).toStdString());
                                     }
                                 });
            }
        });
        return true;
    }
    // What kavro-host does once its window has closed.
    void stopHost() {
        StopDemoHost(mWindow, mLauncher);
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

    // The test's own overlay engine (the player's is its plug-in's), on a
    // copy of the bundle's overlay data.
    bool startOverlayEngine() {
        if (!mOverlayStarted) {
            std::error_code ec;
            fs::copy(BUNDLE_ROOT "/Resources/telemetrydata", mOverlayData.path(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            ::testing::internal::CaptureStdout();
            mOverlayStarted = !ec && Kinetra::KinetraApi::Initialize(mOverlayData.path().c_str(), false) == 0;
            ::testing::internal::GetCapturedStdout();
        }
        return mOverlayStarted;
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
    // A click with the mouse at a part of the width of an element (scrolled
    // into view first), with the keys held that modifiers name.
    bool clickAt(const char* plugin, const QString& selector, double fraction,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QString place =
            QStringLiteral("(function () { var e = $(%1).filter(':visible')[0]; if (!e) return [];"
                           " e.scrollIntoView({block: 'nearest'}); var b = e.getBoundingClientRect();"
                           " return [b.left, b.top, b.width, b.height]; })()")
                .arg(JsText(selector.toStdString()));
        QVariantList r;
        if (!pagetest::waitFor(
                [&] {
                    r = eval(plugin, place).toList();
                    return r.size() == 4 && r[2].toDouble() > 0 && r[3].toDouble() > 0;
                },
                20000)) {
            return false;
        }
        const QPoint at(qRound(r[0].toDouble() + r[2].toDouble() * fraction),
                        qRound(r[1].toDouble() + r[3].toDouble() / 2));
        QTest::mouseMove(view(plugin), at);
        QApplication::processEvents();
        QTest::mouseClick(view(plugin), Qt::LeftButton, modifiers, at);
        return true;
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
    // The pages' script errors, as their consoles report them.
    std::vector<std::string> mScriptErrors;
    std::unique_ptr<kavro::host::Launcher> mLauncher;
    std::mutex mPidsMutex;
    std::map<std::string, pid_t> mServicePids;  // guarded by mPidsMutex
    std::string mOutput;
    kt::TempDir mOverlayData;
    bool mOverlayStarted = false;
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
    // volume; the library's recently added view shows each copy, under the
    // heading of the day it was added.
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
             // The copy of original in the user's home (its path), or "".
             const auto copyOf = [&](const fs::path& original) {
                 for (const auto& entry : fs::recursive_directory_iterator(mHome.home())) {
                     if (entry.is_regular_file() && entry.path().filename() == original.filename() &&
                         entry.path().string().rfind(folder, 0) != 0 &&
                         kt::run({"cmp", "-s", original.string(), entry.path().string()}).exitCode == 0) {
                         return entry.path().string();
                     }
                 }
                 return std::string();
             };
             std::vector<std::string> copies;
             for (const fs::path& original : camera) {
                 std::string copy;
                 EXPECT_TRUE(kt::eventually(
                     [&] {
                         copy = copyOf(original);
                         return !copy.empty();
                     },
                     60000))
                     << "no copy of " << original << " equal to it";
                 if (!copy.empty()) {
                     copies.push_back(copy);
                 }
             }
             // The recently added view shows every copy, under the one
             // heading of the day they were added: today.
             for (const std::string& copy : copies) {
                 EXPECT_TRUE(pagetest::waitForScript(
                     frame("KavroHalvanePlugin"),
                     QStringLiteral("$('.KavroUIMediaThumbnail:visible').filter(function () {"
                                    " return !!this.kavroComponent && this.kavroComponent.path === %1; }).length === 1")
                         .arg(JsText(copy)),
                     60000))
                     << "the recently added view does not show " << copy << " among "
                     << eval("KavroHalvanePlugin",
                             QStringLiteral("$('.KavroUIMediaThumbnail:visible').map(function () {"
                                            " return this.kavroComponent && this.kavroComponent.path; })"
                                            ".get().join(' ')"))
                            .toString()
                            .toStdString();
             }
             const QString today = QDate::currentDate().toString(Qt::ISODate);
             EXPECT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.KavroUIMediaSectionTitle:visible').length === 1 && "
                                "String($('.KavroUIMediaSectionTitle:visible').attr('data-day')).indexOf('%1') === 0 && "
                                "$('.KavroUIMediaSectionTitle:visible').text().trim().indexOf('Added on') === 0")
                     .arg(today),
                 10000))
                 << eval("KavroHalvanePlugin", QStringLiteral("$('.KavroUIMediaSectionTitle').attr('data-day') + ' ' +"
                                                              " $('.KavroUIMediaSectionTitle').text()"))
                        .toString()
                        .toStdString();
         });

    // 3. The ride with its camera's telemetry plays in the player on a
    // double click; the gauge modal takes the ride template and its gauges;
    // pause, a step, a spotmark. The frame the window shows is ffmpeg's
    // decode of that frame outside the template's gauge boxes and differs
    // from it inside them; the speed gauge there reads the telemetry track's
    // speed at that time, as the read-out drawn alone for it shows.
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
             std::vector<uint8_t> shown;
             const bool framed = pagetest::waitFor(
                 [&] {
                     QApplication::processEvents();
                     shown = playertest::ReadArea(window().winId(), shownAt.x(), shownAt.y(), shownAt.width(),
                                                  shownAt.height());
                     compared = Compare(shown, expected, shownAt.width(), shownAt.height(), boxes);
                     return compared.psnrOutside >= 25 && compared.differentInside >= 0.2;
                 },
                 20000);
             EXPECT_TRUE(framed) << "PSNR outside the gauges " << compared.psnrOutside << " dB, inside "
                                 << compared.differentInside * 100 << " % of the pixels differ";
             if (!framed) {
                 return;
             }

             // The speed read-out shows the telemetry's speed at the frame's
             // time (read from the ride's track without the overlay engine):
             // of the read-out drawn alone over ffmpeg's decode for speeds
             // around it, fitted as the frame is, that speed's matches the
             // shown gauge best, and plainly (6 dB) better than any other.
             const double fps = ClipFrameRate(rideFile);
             ASSERT_GT(fps, 0);
             const double seconds = index / fps;
             const std::vector<SpeedFix> fixes = TelemetrySpeeds(rideFile);
             ASSERT_FALSE(fixes.empty()) << "the ride's telemetry track holds no speeds";
             const SpeedFix nearest = *std::min_element(fixes.begin(), fixes.end(), [&](const auto& a, const auto& b) {
                 return std::abs(a.seconds - seconds) < std::abs(b.seconds - seconds);
             });
             const int mph = static_cast<int>(std::lround(nearest.metresPerSecond * 3600 / 1609.344));
             const auto speedBox =
                 std::find_if(boxes.begin(), boxes.end(), [](const GaugeBox& b) { return b.name == "Speed"; });
             ASSERT_NE(speedBox, boxes.end());
             const int inset = 4;
             const QRect gauge(static_cast<int>(std::ceil(speedBox->x * shownAt.width())) + inset,
                               static_cast<int>(std::ceil(speedBox->y * shownAt.height())) + inset,
                               static_cast<int>(speedBox->width * shownAt.width()) - 2 * inset,
                               static_cast<int>(speedBox->height * shownAt.height()) - 2 * inset);
             ASSERT_TRUE(QRect(QPoint(0, 0), shownAt.size()).contains(gauge));
             ASSERT_TRUE(startOverlayEngine());
             const std::vector<uint8_t> background = DecodedFrame(rideFile, index, kRideWidth, kRideHeight);
             ASSERT_EQ(background.size(), size_t(kRideWidth) * kRideHeight * 4);
             std::map<int, double> match;
             std::string listing;
             for (int candidate = std::max(0, mph - 4); candidate <= mph + 4; ++candidate) {
                 std::vector<uint8_t> drawn = background;
                 ASSERT_EQ(DrawSpeedReadOut(drawn, candidate, seconds), "") << candidate << " mph";
                 const std::vector<uint8_t> drawnShown =
                     ScaledFrame(drawn, kRideWidth, kRideHeight, shownAt.width(), shownAt.height());
                 ASSERT_EQ(drawnShown.size(), shown.size());
                 match[candidate] = PsnrInside(shown, drawnShown, shownAt.width(), gauge);
                 listing += " " + std::to_string(candidate) + " mph " + std::to_string(match[candidate]) + " dB;";
             }
             const int best = std::max_element(match.begin(), match.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
             EXPECT_EQ(best, mph) << "the telemetry's " << nearest.metresPerSecond << " m/s at " << seconds
                                  << " s; the read-out against each speed:" << listing;
             for (const auto& other : match) {
                 if (other.first != mph) {
                     EXPECT_GT(match.at(mph), other.second + 6) << "against " << other.first << " mph:" << listing;
                 }
             }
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
            const double fps = FrameRate(stream(rideFile)["r_frame_rate"]);
            ASSERT_GT(fps, 0);
            std::map<std::string, std::string> probed = stream(saved);
            EXPECT_NEAR(FrameRate(probed["r_frame_rate"]), fps, 0.01);
            EXPECT_NEAR(std::atof(probed["duration"].c_str()), seconds, 1.0 / fps + 1e-6)
                << "a stretch from " << start << " s";
            EXPECT_NEAR(std::atof(probed["nb_frames"].c_str()), seconds * fps, 1.0);
            // It starts on the ride's frame nearest the stretch's start and
            // goes on frame by frame (no frame shown twice), as ffmpeg
            // decodes the ride there.
            const size_t first = static_cast<size_t>(std::lround(start * fps));
            const std::vector<std::string> ride = GreyFrames(rideFile, 0, 1000);
            const std::vector<std::string> clip = GreyFrames(saved, 0, 2);
            ASSERT_GT(ride.size(), first + 1);
            ASSERT_EQ(clip.size(), 2u);
            EXPECT_EQ(NearestFrame(clip[0], ride), first) << "a stretch from " << start << " s";
            EXPECT_EQ(NearestFrame(clip[1], ride), first + 1) << "a stretch from " << start << " s";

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

    // 6. A story of three items of the
    // library (the ride, the demonstration's photo and the stretch saved
    // from the ride: each cut between them is a change of picture), opened
    // in the storyteller from the selection bar. The source bin holds them
    // with their thumbnails and lengths; a moment from the first two, the
    // demonstration song added from the music view and its waveform drawn,
    // a third moment; the moment editor slips the first moment, Done; the
    // host's Undo takes the third moment back and the same click adds it
    // again. The saved story is as long as the save modal shows, has sound,
    // and ffmpeg's scene detection finds its cuts where the storyboard puts
    // them (and where a moment that outruns its clip's footage goes black,
    // as the preview shows it). Nothing was chosen in the settings, so the
    // story is saved in the folder the camera's files went to.
    QString storyFile;
    on = on && step(6, "make and save a story", [&] {
             ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-items--item[data-view=all_media]")));
             // The ride, the demonstration's photo and the stretch saved
             // from the ride.
             const std::vector<std::string> clips = {folder + "/media/" + kRide, folder + "/media/Demo_Photo_0001.jpg",
                                                     saved};
             const int photoRow = 1;
             // Each clip's thumbnail marked "journey-story-N"; its kumi.
             QStringList kumis;
             for (size_t i = 0; i < clips.size(); ++i) {
                 const QString mark = QStringLiteral("journey-story-%1").arg(i);
                 ASSERT_TRUE(pagetest::waitForScript(
                     frame("KavroHalvanePlugin"),
                     QStringLiteral("(function () { var t = $('.KavroUIMediaThumbnail').filter(function () {"
                                    " return !!this.kavroComponent && this.kavroComponent.path === %1; }).first();"
                                    " t.addClass('%2'); return t.length === 1; })()")
                         .arg(JsText(clips[i]), mark),
                     30000))
                     << "the library shows no " << clips[i] << " among "
                     << eval("KavroHalvanePlugin",
                             QStringLiteral("$('.KavroUIMediaThumbnail').map(function () {"
                                            " return this.kavroComponent && this.kavroComponent.path; })"
                                            ".get().join(' ')"))
                            .toString()
                            .toStdString();
                 kumis << eval("KavroHalvanePlugin",
                               QStringLiteral("document.querySelector('.%1').kavroComponent.kumi").arg(mark))
                              .toString();
             }
             // A click on the first, Control-clicks on the others.
             for (size_t i = 0; i < clips.size(); ++i) {
                 ASSERT_TRUE(clickAt("KavroHalvanePlugin", QStringLiteral(".journey-story-%1").arg(i), 0.5,
                                     i ? Qt::ControlModifier : Qt::NoModifier));
             }
             ASSERT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.thumbnail-controls-selected-number:visible').text() === '3'"), 10000))
                 << "the selection bar does not count three";
             EXPECT_EQ(eval("KavroHalvanePlugin", QStringLiteral("$('.thumbnail-controls-editor').text().trim()"))
                           .toString(),
                       QStringLiteral("Open In Create Mode"));
             ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".thumbnail-controls-editor")));
             ASSERT_TRUE(waitInFront("KavroStoryPlugin"));
             QWebFrame* story = frame("KavroStoryPlugin");
             const auto row = [&](int i) { return QStringLiteral("[data-kumi=\"%1\"]").arg(kumis[i]); };
             ASSERT_TRUE(pagetest::waitForScript(
                 story, QStringLiteral("$('.KavroUIStorySourceBinItem[data-kumi]').length === 3 && %1")
                            .arg(QStringList{QStringLiteral("$('%1 .source-bin--marks').length === 1").arg(row(0)),
                                             QStringLiteral("$('%1 .source-bin--marks').length === 1").arg(row(1)),
                                             QStringLiteral("$('%1 .source-bin--marks').length === 1").arg(row(2))}
                                     .join(QStringLiteral(" && "))),
                 30000))
                 << "the storyteller does not hold the three clips";
             ASSERT_TRUE(pagetest::waitForScript(
                 story, QStringLiteral("!$('.KavroUIStoryLoadingOverlay .overlay').hasClass('open')"), 30000));
             // The first visit's welcome, skipped.
             if (visible("KavroStoryPlugin", QStringLiteral(".story-first-time-skip"), 5000)) {
                 ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".story-first-time-skip")));
                 ASSERT_TRUE(pagetest::waitForScript(
                     story, QStringLiteral("!$('.KavroUIStoryFirstTimeModal').is(':visible')"), 10000));
             }
             // Each video's row: four thumbnails of four different
             // pictures, loaded, and the ride's its length as ffprobe
             // measures it (a saved stretch shows the clip icon instead);
             // the photo's row, its one thumbnail.
             for (int i = 0; i < 3; ++i) {
                 const QString thumbs = QStringLiteral(
                     "(function () { var imgs = $('%1 .source-bin--local .source-bin--thumb img').toArray();"
                     " var seen = {}; imgs.forEach(function (i) { seen[i.src] = 1; });"
                     " return imgs.length === %2 && Object.keys(seen).length === %2 &&"
                     " imgs.every(function (i) { return i.complete && i.naturalWidth > 0; }); })()");
                 if (i == photoRow) {
                     EXPECT_TRUE(pagetest::waitForScript(story, thumbs.arg(row(i)).arg(1), 30000))
                         << "the photo's row shows no thumbnail";
                     continue;
                 }
                 EXPECT_TRUE(pagetest::waitForScript(story, thumbs.arg(row(i)).arg(4), 30000))
                     << "the row of " << clips[i] << " shows no four thumbnails";
                 if (i != 0) {
                     continue;
                 }
                 const QString length =
                     DurationReadOut(std::atof(kt::probeStream(clips[i], "v:0")["duration"].c_str()));
                 EXPECT_TRUE(pagetest::waitForScript(
                     story, QStringLiteral("$('%1 .source-bin--duration').text().trim() === '%2'").arg(row(i), length),
                     10000))
                     << clips[i] << " shows "
                     << eval("KavroStoryPlugin", QStringLiteral("$('%1 .source-bin--duration').text()").arg(row(i)))
                            .toString()
                            .toStdString()
                     << ", not " << length.toStdString();
             }

             // A moment from the ride and one of the photo (a click on its
             // thumbnail).
             const QString boxes = QStringLiteral(".storyboard-moment[data-momentid]");
             const auto momentCount = [&](int n) {
                 return pagetest::waitForScript(story, QStringLiteral("$('%1').length === %2").arg(boxes).arg(n),
                                                10000);
             };
             ASSERT_TRUE(clickAt("KavroStoryPlugin", row(0) + QStringLiteral(" .source-bin--marks"), 0.3));
             ASSERT_TRUE(momentCount(1));
             ASSERT_TRUE(clickAt("KavroStoryPlugin", row(photoRow) + QStringLiteral(" .source-bin--thumb img"), 0.5));
             ASSERT_TRUE(momentCount(2));

             // The demonstration song: auditioned and added in the music
             // view; the edit view's waveform draws its clicks (a few tall
             // bars among low ones).
             const QString song = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                             kt::readFile(folder + "/music/music.json")))
                                      .object()[QStringLiteral("songs")]
                                      .toArray()
                                      .first()
                                      .toObject()[QStringLiteral("title")]
                                      .toString();
             ASSERT_FALSE(song.isEmpty());
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".story-music-button")));
             ASSERT_TRUE(pagetest::waitForScript(
                 story, QStringLiteral("document.body.classList.contains('YSMusicViewWrapper')"), 20000));
             ASSERT_TRUE(pagetest::waitForScript(
                 story,
                 QStringLiteral("$('.tracklist-all [data-id]').filter(function () {"
                                " return $(this).text().indexOf(%1) >= 0; }).first()"
                                ".addClass('journey-song').length === 1")
                     .arg(JsText(song.toStdString())),
                 20000))
                 << "the music view offers no demonstration song";
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".journey-song .track-play")));
             ASSERT_TRUE(pagetest::waitForScript(
                 story, QStringLiteral("!$('.KavroUIStoryMusicViewAdd button').hasClass('button-disabled')"), 20000));
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".KavroUIStoryMusicViewAdd button")));
             ASSERT_TRUE(pagetest::waitForScript(
                 story, QStringLiteral("document.body.classList.contains('YSEditViewWrapper')"), 20000));
             const QString bars = QStringLiteral(
                 "$('.waveform-cover span').filter(function () { return $(this).children().length > 0; })"
                 ".first().children()");
             EXPECT_TRUE(pagetest::waitForScript(
                 story,
                 QStringLiteral("(function () { var b = %1; var tall = b.filter(function () {"
                                " return parseFloat(this.style.height) > 50; }).length;"
                                " return b.length > 10 && tall > 0 && tall < b.length / 2; })()")
                     .arg(bars),
                 20000))
                 << "the waveform draws no clicks";

             // The third moment, from the saved stretch.
             const QString third = row(2) + QStringLiteral(" .source-bin--marks");
             ASSERT_TRUE(clickAt("KavroStoryPlugin", third, 0.5));
             ASSERT_TRUE(momentCount(3));
             // The moments in the storyboard's order: id, length, in point,
             // the source's kumi.
             const auto moments = [&] {
                 return eval("KavroStoryPlugin",
                             QStringLiteral("$('%1').map(function () { var c = this.kavroComponent;"
                                            " var m = c._model.getMomentInfo(c.momentId);"
                                            " return [[m.id, m.duration, m.point_in, m.kumi]]; }).get()")
                                 .arg(boxes))
                     .toList();
             };
             QVariantList board = moments();
             ASSERT_EQ(board.size(), 3);
             const int first = board[0].toList()[0].toInt();
             const double inPoint = board[0].toList()[2].toDouble();

             // The moment editor on the first moment: the slip tool, its box
             // dragged along the source, Done.
             ASSERT_TRUE(pagetest::doubleClickSelector(
                 view("KavroStoryPlugin"), QStringLiteral("%1[data-momentid=\"%2\"]").arg(boxes).arg(first)));
             ASSERT_TRUE(visible("KavroStoryPlugin", QStringLiteral(".KavroUIManualEditView"), 20000))
                 << "a double click does not open the moment editor";
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".KavroUIManualEditSlipButton button")));
             const QString slipBox = QStringLiteral(".KavroUIManualEditSlipBoard .KavroUIManualEditMoment");
             ASSERT_TRUE(visible("KavroStoryPlugin", slipBox, 20000));
             const QString left = QStringLiteral("parseFloat(document.querySelector('%1').style.left)").arg(slipBox);
             bool slipped = false;
             for (int dx : {40, -40}) {
                 const double before = eval("KavroStoryPlugin", left).toDouble();
                 const QRect at = box("KavroStoryPlugin", slipBox);
                 ASSERT_TRUE(at.isValid());
                 drag("KavroStoryPlugin", at.center(), at.center() + QPoint(dx, 0));
                 if (pagetest::waitForScript(story, QStringLiteral("Math.abs(%1 - %2) > 10").arg(left).arg(before),
                                             3000)) {
                     slipped = true;
                     break;
                 }
             }
             ASSERT_TRUE(slipped) << "the slip box does not move";
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".KavroUIManualEditDone button")));
             ASSERT_TRUE(pagetest::waitForScript(story, QStringLiteral("!$('.KavroUIManualEditView').is(':visible')"),
                                                 10000));
             board = moments();
             ASSERT_EQ(board.size(), 3);
             EXPECT_EQ(board[0].toList()[0].toInt(), first);
             EXPECT_GT(std::abs(board[0].toList()[2].toDouble() - inPoint), 0.1)
                 << "the slip left the moment's in point at " << inPoint << " s";

             // Undo from the host's Edit menu takes the third moment back;
             // the same click adds it again, to the same storyboard.
             QAction* undo = nullptr;
             ASSERT_TRUE(pagetest::waitFor(
                 [&] {
                     undo = nullptr;
                     if (QMenu* menu = window().findChild<QMenu*>(QStringLiteral("pageMenu"))) {
                         for (QAction* a : menu->actions()) {
                             if (a->objectName() == QLatin1String("UNDO") && a->isEnabled()) {
                                 undo = a;
                             }
                         }
                     }
                     return undo != nullptr;
                 },
                 10000))
                 << "the Edit menu offers no Undo";
             undo->trigger();
             ASSERT_TRUE(momentCount(2)) << "Undo does not take the third moment back";
             ASSERT_TRUE(clickAt("KavroStoryPlugin", third, 0.5));
             ASSERT_TRUE(momentCount(3));
             const QVariantList redone = moments();
             ASSERT_EQ(redone.size(), 3);
             // (A new layout puts a slipped in point on its source's frame.)
             for (int i = 0; i < 3; ++i) {
                 EXPECT_NEAR(redone[i].toList()[1].toDouble(), board[i].toList()[1].toDouble(), 1e-6) << i;
                 EXPECT_NEAR(redone[i].toList()[2].toDouble(), board[i].toList()[2].toDouble(), 1.001 / 30) << i;
             }
             // Where the storyboard puts the cuts, and where a moment that
             // runs past its clip's footage (ffprobe's length of the clip)
             // goes black, as the preview shows it.
             std::vector<double> cuts;
             double sum = 0;  // where the last moment starts
             for (int i = 0; i < 3; ++i) {
                 const QVariantList m = redone[i].toList();
                 const int clip = kumis.indexOf(m[3].toString());
                 ASSERT_GE(clip, 0) << "moment " << i << " of no chosen clip";
                 if (clip != photoRow) {
                     const double footage =
                         std::atof(kt::probeStream(clips[size_t(clip)], "v:0")["duration"].c_str()) -
                         m[2].toDouble();
                     if (footage < m[1].toDouble()) {
                         cuts.push_back(sum + footage);
                     }
                 }
                 if (i + 1 < 3) {
                     sum += m[1].toDouble();
                     cuts.push_back(sum);
                 }
             }

             // Saved under a title the user types (letters and digits only);
             // the save modal shows the story's length ("0:20").
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".KavroUIStorySaveButton button")));
             ASSERT_TRUE(visible("KavroStoryPlugin", QStringLiteral(".KavroUIClipSaveModal #title"), 30000))
                 << "no save modal";
             const QString shown =
                 eval("KavroStoryPlugin", QStringLiteral("$('.KavroUIClipSaveModal .clip-save-length').text().trim()"))
                     .toString();
             const QStringList minutesSeconds = shown.split(QLatin1Char(':'));
             ASSERT_EQ(minutesSeconds.size(), 2) << shown.toStdString();
             const double shownLength = minutesSeconds[0].toInt() * 60 + minutesSeconds[1].toInt();
             ASSERT_GT(shownLength, sum);
             const QString title = QStringLiteral("JourneyStory");
             QWebView* storyView = view("KavroStoryPlugin");
             ASSERT_TRUE(pagetest::waitFor(
                 [&] {
                     if (!click("KavroStoryPlugin", QStringLiteral(".KavroUIClipSaveModal #title"))) {
                         return false;
                     }
                     QTest::keyClick(storyView, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClicks(storyView, title);
                     return pagetest::waitForScript(
                         story, QStringLiteral("$('.KavroUIClipSaveModal #title').val() === '%1'").arg(title), 2000);
                 },
                 30000));
             const std::string name = title.toStdString() + ".mp4";
             ASSERT_TRUE(click("KavroStoryPlugin", QStringLiteral(".KavroUIClipSaveModal .clip-save-save")));
             std::string saved;
             ASSERT_TRUE(pagetest::waitFor(
                 [&] {
                     for (const auto& e : fs::recursive_directory_iterator(mHome.home())) {
                         if (e.is_regular_file() && e.path().filename() == name &&
                             e.path().parent_path().filename() == "edits" &&
                             !kt::probeStream(e.path(), "a:0")["duration"].empty()) {
                             saved = e.path().string();
                             return true;
                         }
                     }
                     return false;
                 },
                 60000))
                 << "no saved story " << name << "; "
                 << eval("KavroStoryPlugin",
                         QStringLiteral("(window.TKASettings ? 'folder ' + TKASettings.GetOffloadDirectory() : '-') +"
                                        " ' / ' + $('.KavroUIClipSaveModal').text().replace(/\\s+/g, ' ') +"
                                        " ' / ' + $('.KavroUIClipSaveModal #title').attr('class')"))
                        .toString()
                        .toStdString();
             // Nothing was chosen in the settings: the story goes where the
             // camera's files went.
             EXPECT_EQ(fs::path(saved).parent_path(), fs::path(mHome.home()) / "Pictures/Kavro/edits");
             storyFile = QString::fromStdString(saved);
             // Once the library holds the saved story, the storyteller hands
             // the user to the library's edits, the story chosen there.
             ASSERT_TRUE(waitInFront("KavroHalvanePlugin")) << "the save does not end in the library";
             EXPECT_TRUE(pagetest::waitForScript(
                 frame("KavroHalvanePlugin"),
                 QStringLiteral("$('.KavroUIMediaThumbnail:visible').filter(function () {"
                                " return !!this.kavroComponent && this.kavroComponent.path === '%1'; }).length === 1")
                     .arg(storyFile),
                 30000))
                 << "the library's edits do not show " << saved;
             std::map<std::string, std::string> video = kt::probeStream(saved, "v:0");
             const double fps = FrameRate(video["r_frame_rate"]);
             ASSERT_GT(fps, 0);
             const double frame = 1.0 / fps;
             EXPECT_NEAR(std::atof(video["duration"].c_str()), shownLength, frame + 1e-6);
             std::map<std::string, std::string> audio = kt::probeStream(saved, "a:0");
             EXPECT_FALSE(audio["codec_name"].empty()) << "the story has no sound";
             EXPECT_NEAR(std::atof(audio["duration"].c_str()), shownLength, 0.1);

             // ffmpeg's scene changes: one at each cut (and where a moment
             // goes black), within a frame.
             const kt::ProcessResult scenes = kt::run({"ffmpeg", "-hide_banner", "-nostats", "-i", saved, "-vf",
                                                       "select='gt(scene,0.3)',showinfo", "-an", "-f", "null", "-"});
             ASSERT_EQ(scenes.exitCode, 0) << scenes.err;
             std::vector<double> found;
             const std::regex at(R"(pts_time:\s*([0-9.]+))");
             for (auto it = std::sregex_iterator(scenes.err.begin(), scenes.err.end(), at);
                  it != std::sregex_iterator(); ++it) {
                 found.push_back(std::stod((*it)[1]));
             }
             std::string listed;
             for (double t : found) {
                 listed += std::to_string(t) + " ";
             }
             ASSERT_EQ(found.size(), cuts.size()) << "scene changes at " << listed;
             for (size_t i = 0; i < cuts.size(); ++i) {
                 EXPECT_NEAR(found[i], cuts[i], frame + 1e-6) << "cut " << i << "; scene changes at " << listed;
             }
         });

    // 7. The saved story shared as a private link, as a user shares a
    // saved video: opened from the library's all media view into the
    // player, whose Share button starts the share; PRIVATE LINK, NEXT, a
    // title, SAVE. A client of the broker's own, subscribed before the first
    // click, reads the share service's upload of the file: its progress
    // reaches every byte of it (stat), and its finished record names the
    // file and the link, which the share modal then shows.
    const auto shareAsPrivateLink = [&](const std::string& file) {
        bustest::MqttObserver watcher(mBroker.port());
        ASSERT_TRUE(watcher.ok() && watcher.subscribe("kavro/share/status/uploadStatus"));
        ASSERT_TRUE(openFromViewMenu("KavroHalvanePlugin"));
        ASSERT_TRUE(click("KavroHalvanePlugin", QStringLiteral(".sidebar-items--item[data-view=all_media]")));
        ASSERT_TRUE(pagetest::waitForScript(
            frame("KavroHalvanePlugin"),
            QStringLiteral("(function () { var thumb = $('.KavroUIMediaThumbnail:visible').filter(function () {"
                           " return !!this.kavroComponent && this.kavroComponent.path === '%1'; });"
                           " thumb.addClass('journey-share'); return thumb.length === 1; })()")
                .arg(QString::fromStdString(file)),
            30000))
            << "the library shows no " << file;
        ASSERT_TRUE(pagetest::doubleClickSelector(view("KavroHalvanePlugin"), QStringLiteral(".journey-share")));
        ASSERT_TRUE(waitInFront("KavroPlayerPlugin"));
        QWebFrame* player = frame("KavroPlayerPlugin");
        const QString source = QStringLiteral("KavroApp.playerController._models.player._current_source.path");
        ASSERT_TRUE(pagetest::waitForScript(
            player, QStringLiteral("%1 === '%2'").arg(source, QString::fromStdString(file)), 20000))
            << "the player does not show " << file;

        // A click while the player still takes in the clip does nothing: the
        // user clicks again.
        const QString destination =
            QStringLiteral(".KavroUIMediaShareDestinations .share-destination[data-type=privatelink]");
        ASSERT_TRUE(pagetest::waitFor(
            [&] {
                return click("KavroPlayerPlugin",
                             QStringLiteral(".KavroUIPlayerActionBar .KavroUIPlayerShareButton button")) &&
                       visible("KavroPlayerPlugin", destination, 3000);
            },
            30000))
            << "the share modal offers no private link";
        EXPECT_EQ(
            eval("KavroPlayerPlugin", QStringLiteral("$('.KavroUIMediaShareDestinations .share-file-name').text()"))
                .toString()
                .toStdString(),
            fs::path(file).filename().string());
        ASSERT_TRUE(click("KavroPlayerPlugin", destination));
        ASSERT_TRUE(pagetest::waitForScript(player, QStringLiteral("!$('.share-next').prop('disabled')"), 10000));
        ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".share-next")));
        const QString title = QStringLiteral("A day out");
        const QString holds = QStringLiteral("$('.privatelink-title').val() === '%1'").arg(title);
        ASSERT_TRUE(pagetest::waitFor(
            [&] {
                if (!click("KavroPlayerPlugin", QStringLiteral(".privatelink-title"))) {
                    return false;
                }
                QTest::keyClick(view("KavroPlayerPlugin"), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(view("KavroPlayerPlugin"), title);
                return pagetest::waitForScript(player, holds, 2000);
            },
            30000))
            << "the link's title field does not take the title";
        ASSERT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".privatelink-save")));

        // The share service's statuses as the broker carries them.
        const auto records = [&] {
            std::vector<QJsonObject> out;
            for (const auto& r : watcher.matching("kavro/share/status/uploadStatus")) {
                out.push_back(QJsonDocument::fromJson(QByteArray(r.payload.c_str())).object());
            }
            return out;
        };
        const auto namesFile = [&](const QJsonObject& record) {
            for (const QJsonValue& item : record[QStringLiteral("shareItemList")].toArray()) {
                if (item.toObject()[QStringLiteral("filename")].toString().toStdString() == file) {
                    return true;
                }
            }
            return false;
        };
        const double bytes = static_cast<double>(fs::file_size(file));
        QJsonObject finished;
        double reached = 0;
        EXPECT_TRUE(pagetest::waitFor(
            [&] {
                for (const QJsonObject& r : records()) {
                    const QJsonObject progress = r[QStringLiteral("progress")].toObject();
                    const double denominator = progress[QStringLiteral("denominator")].toDouble();
                    if (!namesFile(r) || denominator != bytes) {
                        continue;
                    }
                    reached = std::max(reached, progress[QStringLiteral("numerator")].toDouble() / denominator);
                    if (r[QStringLiteral("uploadStatus")].toInt() == 2) {
                        finished = r;
                    }
                }
                return reached >= 1 && !finished.isEmpty();
            },
            60000))
            << "the upload of " << file << " (" << bytes << " bytes) reached " << reached * 100 << " %; of "
            << records().size() << " statuses the last: "
            << (records().empty() ? std::string() : QJsonDocument(records().back()).toJson().toStdString());
        EXPECT_EQ(finished[QStringLiteral("errorState")].toInt(), 0);
        const QString link = finished[QStringLiteral("collectionURL")].toString();
        EXPECT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1/"))) << link.toStdString();
        EXPECT_TRUE(pagetest::waitForScript(
            player,
            QStringLiteral("$('.privatelink-ready-stage').is(':visible') && $('.privatelink-url').val() === '%1'")
                .arg(link),
            20000))
            << "the share modal shows no link "
            << eval("KavroPlayerPlugin", QStringLiteral("$('.privatelink-url').val()")).toString().toStdString();
        screenshot(mOutput + "/07-private-link.png");
        EXPECT_TRUE(click("KavroPlayerPlugin", QStringLiteral(".privatelink-done")));
    };
    on = on && step(7, "share as a private link", [&] { shareAsPrivateLink(storyFile.toStdString()); });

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
    // No page's script failed on the way.
    EXPECT_EQ(mScriptErrors, std::vector<std::string>{});
}

}  // namespace
