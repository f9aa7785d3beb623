// The player page model in the real plug-in file, loaded by the host's own
// window on a private Xvfb server and a private broker, on a page of its
// own beside the bundle's modules. The media and sync stand-ins run as
// processes on that broker; the media are ffmpeg-made clips, stills and
// time lapses, and a clip with a GPS telemetry track. The page is opened as
// the media library opens it: a show request whose records are the media
// stand-in's own page records.
//
// What the surface shows is read with XGetImage and compared with ffmpeg's
// decode; rotations with exiftool; the requests the page sends are read
// from the broker; the gauges are moved with QTest's mouse on the surface.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "GaugeTestSupport.h"
#include "PluginHostSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;
namespace fs = std::filesystem;
using bustest::MqttObserver;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;
using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using pluginhost::PythonJson;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

const char kInfoTopic[] = "kavro/media/command/mediainfo";
const char kRequestTopic[] = "kavro/media/command/mediareq";
const char kAddTopic[] = "kavro/media/command/mediaadd";
const char kReadyTopic[] = "kavro/media/command/ready";
// How long a stand-in may take to start or to answer an add: its first add
// probes the file and makes its thumbnail, slow in a sanitizer build beside
// a loaded machine's other tests.
const int kServiceWaitMs = 60000;
// The gauges of the test template, in frame pixels from the top left.
const char kLogo[] = "Kavro Logo";
constexpr int kLogoX = 120, kLogoY = 90, kLogoW = 360, kLogoH = 180;

// The media files, made once: three clips told apart by their hue, a
// photo, stills of two time lapses (99 and 100) and of a burst, a clip the
// library holds only in the cloud.
struct Files {
    kt::TempDir dir;
    std::map<std::string, std::string> path;  // name -> file
    bool ok = true;

    void clip(const std::string& name, int hue) {
        path[name] = facadetest::MakeClip(name, "640x360", "10", 20, false, {"-vf", "hue=h=" + std::to_string(hue)});
        ok = ok && !path[name].empty();
    }
    void stills(const std::string& name, const std::string& prefix, int count) {
        const std::string folder = dir.file(name);
        fs::create_directories(folder);
        ok = ok && kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10", "-frames:v", std::to_string(count),
                               "-start_number", "1", folder + "/" + prefix + "_%04d.JPG"});
        path[name] = folder + "/" + prefix + "_0001.JPG";
    }
    Files() {
        clip("a.mp4", 0);
        clip("b.mp4", 120);
        clip("c.mp4", 240);
        clip("cv.mp4", 60);
        // Ten seconds at 10 frames a second, with sound.
        path["ten.mp4"] = facadetest::MakeClip("ten.mp4", "320x180", "10", 100, true);
        ok = ok && !path["ten.mp4"].empty();
        // 301 frames at 30 a second, for the filmstrip.
        path["long.mp4"] = facadetest::MakeClip("long.mp4", "320x180", "30", 301, true);
        ok = ok && !path["long.mp4"].empty();
        path["p.jpg"] = dir.file("p.jpg");
        ok = ok && kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", path["p.jpg"]});
        stills("t99", "TLA", 99);
        stills("t100", "TLB", 100);
        stills("burst", "BUR", 3);
        path["g.mov"] = gaugetest::Clip().path;
        ok = ok && !path["g.mov"].empty();
        // A damaged clip: its movie header's time scale overwritten with 0
        // (ffprobe still reads it, with a time scale of its own choosing).
        path["damaged.mp4"] = facadetest::MakeClip("damaged.mp4", "320x180", "10", 20, false);
        ok = ok && !path["damaged.mp4"].empty() &&
             kt::run({"python3", "-c",
                      "import sys\nb=bytearray(open(sys.argv[1],'rb').read())\nfor t in (b'mvhd',b'mdhd'):\n"
                      "  i=b.find(t)\n  assert i>0 and b[i+4]==0\n  b[i+16:i+20]=bytes(4)\n"
                      "open(sys.argv[1],'wb').write(b)\n",
                      path["damaged.mp4"]})
                     .exitCode == 0;
    }
};

const Files& Media() {
    static const Files files;
    return files;
}

// An application whose telemetry data holds the shipped overlay data and
// the page's imperial template with two gauges: the logo, an opaque
// magenta box, and the speedometer.
const std::string& Application() {
    static kt::TempDir dir;
    static const std::string app = [] {
        const std::string a = dir.file("Kavro.app");
        if (!kt::writeBundle(a, "com.Kavro.kavroapp", "bin/kavro-host"))
            return std::string();
        const std::string data = a + "/Resources/telemetrydata";
        fs::create_directories(a + "/Resources");
        fs::copy(KAVRO_TELEMETRY_SOURCE_DATA, data, fs::copy_options::recursive);
        const std::string t = data + "/Templates/Zeph5_Template_Imperial";
        auto gauge = [&](const std::string& name, int w, int h, const std::string& colour) {
            fs::create_directories(t + "/Gauges/" + name);
            kt::writeFile(t + "/Gauges/" + name + "/gauge.xml",
                          "<Gauge width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                              "\"><Components><FilledRectangle x=\"0\" y=\"0\" width=\"" + std::to_string(w) +
                              "\" height=\"" + std::to_string(h) + "\" transparency=\"1\" " + colour +
                              "/></Components></Gauge>");
        };
        gauge(kLogo, kLogoW, kLogoH, R"(red="255" green="0" blue="255")");
        gauge("Kavro Speedometer", 200, 100, R"(red="0" green="255" blue="0")");
        kt::writeFile(t + "/template.cdp",
                      "<Template><GaugeSettings>"
                      "<Gauge name=\"Kavro Logo\" transparency=\"1\" x=\"" +
                          std::to_string(kLogoX) + "\" y=\"" + std::to_string(kLogoY) +
                          "\"/>"
                          "<Gauge name=\"Kavro Speedometer\" transparency=\"1\" x=\"1500\" y=\"800\"/>"
                          "</GaugeSettings></Template>");
        return a;
    }();
    return app;
}

// ffmpeg's first frame of a file at a size, with an optional filter before
// the scaling, as opaque B, G, R, A bytes; fitted, the frame keeps its
// aspect inside black bars.
std::vector<uint8_t> FirstFrame(const std::string& file, int width, int height, const std::string& filter = "",
                                bool fitted = false) {
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string chain = (filter.empty() ? "" : filter + ",") + "format=bgra,scale=" + w + ":" + h +
                              (fitted ? ":force_original_aspect_ratio=decrease:flags=bilinear,pad=" + w + ":" + h +
                                            ":(ow-iw)/2:(oh-ih)/2:black"
                                      : ":flags=bilinear");
    if (!kt::ffmpeg({"-i", file, "-frames:v", "1", "-vf", chain, "-pix_fmt", "bgra", "-f", "rawvideo", out}))
        return {};
    const std::string bytes = kt::readFile(out);
    return playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string Exif(const std::string& file, const std::string& tag, bool numeric) {
    std::vector<std::string> args = {"exiftool", "-s3"};
    if (numeric)
        args.push_back("-n");
    args.insert(args.end(), {"-" + tag, file});
    const kt::ProcessResult r = kt::run(args);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class PlayerModel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!playertest::XEnvironment::up())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(Media().ok);
        ASSERT_FALSE(Application().empty());
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pluginhost::EnsureApplication();
        env.set("KAVRO_APP_ROOT", Application());
        host = std::make_unique<pluginhost::Host>(
            PLAYER_PLUGIN_DIR,
            realPage ? std::vector<std::string>{} : std::vector<std::string>{"-qrc-player", MODEL_PAGE_DIR});
        ASSERT_TRUE(host->ready());
        obs = std::make_unique<MqttObserver>(host->port());
        ASSERT_TRUE(obs->ok());
        for (const char* t : {kInfoTopic, kReadyTopic, kRequestTopic, kAddTopic, "kavro/sync/status/#"})
            ASSERT_TRUE(obs->subscribe(t));
    }
    void TearDown() override {
        services.clear();
        // The media stand-in ends first, so that a delete it still had in
        // hand is done before its file is looked for in the trash.
        if (media && obs && obs->publish("kavro/media/command/quit", std::string("quit", 5)))
            media->waitForExit();
        media.reset();
        // The media files are the suite's: one the media stand-in moved to
        // the user's trash on a delete goes back for the next test.
        if (host) {
            const char* data = std::getenv("XDG_DATA_HOME");
            const std::string trash =
                (data && *data ? std::string(data) : host->home() + "/.local/share") + "/Trash/files/";
            for (const auto& named : Media().path) {
                const std::string trashed = trash + fs::path(named.second).filename().string();
                std::error_code ec;
                if (!fs::exists(named.second) && fs::exists(trashed))
                    fs::rename(trashed, named.second, ec);
            }
        }
        media.reset();
        host.reset();
    }

    void startService(const char* program, const std::vector<std::string>& args) {
        services.push_back(std::make_unique<ServiceProcess>(program, host->port(), args));
        ASSERT_TRUE(services.back()->started());
    }
    void startMedia() {
        const size_t readies = obs->matching(kReadyTopic).size();
        media = std::make_unique<ServiceProcess>(
            MEDIA_SERVICE, host->port(),
            std::vector<std::string>{"--thumb-width", "32", "--cloud-proxy", "cv.mp4,BUR_0001.JPG"});
        ASSERT_TRUE(media->started());
        ASSERT_GT(obs->waitFor(kReadyTopic, readies + 1, kServiceWaitMs).size(), readies);
    }
    void stopMedia() {
        ASSERT_TRUE(obs->publish("kavro/media/command/quit", std::string("quit", 5)));
        EXPECT_EQ(media->waitForExit(), 0);
        media.reset();
    }

    // Adds the file at path to the running media stand-in; returns its kumi,
    // empty when no answer came.
    std::string addFile(const std::string& path, const std::string& type, const std::string& subtype) {
        const size_t before = obs->matching(kInfoTopic).size();
        PVMsgAddMediaReq request;
        request.SetPath(path);
        request.SetType(type);
        request.SetSubtype(subtype);
        EXPECT_TRUE(obs->publish(request.Topic(), Wire(request)));
        std::string kumi;
        kt::eventually(
            [&] {
                const auto got = obs->matching(kInfoTopic);
                for (size_t i = before; i < got.size() && kumi.empty(); ++i) {
                    PVMsgMediaAdded reply;
                    if (ReadAs(got[i].payload, &reply) &&
                        (reply.Media.URL() == path ||
                         (reply.Media.AlternateURLS.size() > 0 && reply.Media.AlternateURLS[0] == path)))
                        kumi = reply.Media.Kumi();
                }
                return !kumi.empty();
            },
            kServiceWaitMs);
        return kumi;
    }
    // Adds the named file of Media(); returns its kumi.
    std::string add(const std::string& name, const std::string& type, const std::string& subtype) {
        const std::string kumi = addFile(Media().path.at(name), type, subtype);
        kumis[name] = kumi;
        return kumi;
    }

    // Rewrites the stopped media stand-in's state with a Python statement
    // over `m`, the record of each named file.
    void editRecord(const std::string& name, const std::string& statement) {
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::string state = (data && *data ? std::string(data) : host->home() + "/.local/share") +
                                  "/com.Kavro.kavroapp/services/media/state.json";
        const kt::ProcessResult r = kt::run({"python3", "-c",
                                             "import json,sys\ns=json.load(open(sys.argv[1]))\n"
                                             "for m in s['media']:\n  if m['Kumi']==sys.argv[2]:\n    " +
                                                 statement + "\njson.dump(s,open(sys.argv[1],'w'))\n",
                                             state, kumis.at(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The library of the named files (type and subtype each), the records
    // edited by `edits` (file name -> statement), then the page started.
    void startLibrary(const std::vector<std::vector<std::string>>& items,
                      const std::map<std::string, std::string>& edits = {}) {
        ASSERT_NO_FATAL_FAILURE(startMedia());
        for (const auto& item : items)
            ASSERT_FALSE(add(item[0], item[1], item[2]).empty()) << item[0];
        ASSERT_NO_FATAL_FAILURE(stopMedia());
        for (const auto& e : edits)
            editRecord(e.first, e.second);
        ASSERT_NO_FATAL_FAILURE(startMedia());
        ASSERT_TRUE(host->start());
        frame = host->view()->page()->mainFrame();
        // The bundle's page is up once its components are made.
        const QString up = realPage ? QStringLiteral(
                                          "!!document.querySelector('.KavroUIPlayerTelemetryModal')"
                                          ".kavroComponent")
                                    : QStringLiteral("started && !!window.model");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval(up).toBool(); }, 20000)) << console();
        pagetest::recordTopics(frame);
        pagetest::recordSignals(frame, {"KavroMediaService"});
        ASSERT_TRUE(pluginhost::WaitFor([&] { return surface() != nullptr; }));
    }

    // The stand-in's page records of the named files, by kumi, with "kumi"
    // as the media library adds it.
    QJsonObject records(const std::vector<std::string>& names) {
        QJsonArray asked;
        for (const std::string& n : names)
            asked.append(QString::fromStdString(kumis.at(n)));
        const size_t before = heard("MediaSet").size();
        host->eval(QStringLiteral("KavroMediaService.getMediaSet('context', '%1')")
                       .arg(QString::fromUtf8(QJsonDocument(asked).toJson(QJsonDocument::Compact))));
        EXPECT_TRUE(pluginhost::WaitFor([&] { return heard("MediaSet").size() > before; }, 20000));
        QJsonObject out;
        if (heard("MediaSet").size() <= before)
            return out;
        for (const QJsonValue& v : heard("MediaSet").back().toObject()["media"].toArray()) {
            QJsonObject r = v.toObject();
            r["kumi"] = r["guid"];
            out[r["guid"].toString()] = r;
        }
        return out;
    }

    // Shows the page with `name` of the context `names`, as the media
    // library switches to it.
    void show(const std::string& name, const std::vector<std::string>& names, const QJsonObject& extra = {}) {
        QJsonObject request = extra;
        request["kumi"] = QString::fromStdString(kumis.at(name));
        QJsonArray context;
        for (const std::string& n : names)
            context.append(QString::fromStdString(kumis.at(n)));
        request["current_context_kumis"] = context;
        request["current_context_metadata"] = records(names);
        request["analyticsInfo"] = QJsonObject{{"action_origin_id", "thumbnail"}};
        host->plugin()->showPlugin(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }

    std::vector<QJsonValue> heard(const QString& signal) { return pagetest::firstArguments(frame, signal); }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    std::string console() { return host->json("{alerts: alerts, errors: errors}"); }
    void publish(const QString& name, const std::string& json) {
        host->eval(QStringLiteral("KavroApp.publish('%1', %2, true)").arg(name, QString::fromStdString(json)));
    }
    // The kumi of the source the model published last.
    std::string shown() {
        const auto sources = topic("modelSetSource");
        return sources.empty() ? std::string() : sources.back().toObject()["kumi"].toString().toStdString();
    }
    // Waits for the n-th source and that it is the named file.
    bool sourceIs(size_t n, const std::string& name) {
        return pluginhost::WaitFor([&] { return topic("modelSetSource").size() >= n; }, 20000) &&
               topic("modelSetSource").size() == n && shown() == kumis.at(name);
    }
    void next(int increment) { publish("userTraversePlaylist", "{\"increment\":" + std::to_string(increment) + "}"); }

    QWidget* surface() {
        for (QWidget* w : host->window().findChildren<QWidget*>())
            if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0)
                return w;
        return nullptr;
    }
    QSize surfaceSize() { return surface()->size(); }
    // What the surface's native window shows.
    std::vector<uint8_t> shownPixels() {
        QApplication::processEvents();
        return playertest::ReadWindow(surface()->winId());
    }
    // Whether the surface shows the reference within 5 s (PSNR at least
    // minimum dB).
    ::testing::AssertionResult showsFrame(const std::vector<uint8_t>& reference, double minimum = 30) {
        double psnr = 0;
        const bool ok = pluginhost::WaitFor(
            [&] {
                host->eval(QStringLiteral("KavroEditPlayer.RefreshVideo()"));
                psnr = playertest::Psnr(shownPixels(), reference);
                return psnr >= minimum;
            },
            5000);
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "PSNR " << psnr << " " << console();
    }
    // Stills are decoded by another JPEG decoder than ffmpeg's. The
    // bundle's page gives the surface a size of its own: the frame is
    // fitted into it, and the edges of the bars cost a few dB.
    ::testing::AssertionResult showsFirstFrameOf(const std::string& name) {
        const QSize at = surfaceSize();
        const std::string& file = Media().path.at(name);
        const double minimum = realPage ? 22 : file.find(".JPG") != std::string::npos ? 25 : 30;
        return showsFrame(FirstFrame(file, at.width(), at.height(), "", realPage), minimum);
    }
    // The surface against ffmpeg's first frame of the file with a filter.
    double psnrOf(const std::string& name, const std::string& filter = "") {
        const QSize at = surfaceSize();
        return playertest::Psnr(shownPixels(), FirstFrame(Media().path.at(name), at.width(), at.height(), filter));
    }

    // The media requests on the bus of this message class for this kumi.
    template <class Message>
    std::vector<Message> requests(const char* topicName, const std::string& kumi) {
        std::vector<Message> out;
        for (const auto& r : obs->matching(topicName)) {
            Message m;
            if (ReadAs(r.payload, &m) && m.kumi.getVal() == kumi)
                out.push_back(m);
        }
        return out;
    }

    bool realPage = false;  // the bundle's own page instead of the model's
    kt::ScopedEnv env;
    std::unique_ptr<pluginhost::Host> host;
    std::unique_ptr<MqttObserver> obs;
    std::unique_ptr<ServiceProcess> media;
    std::vector<std::unique_ptr<ServiceProcess>> services;
    std::map<std::string, std::string> kumis;  // file name -> kumi
    QWebFrame* frame = nullptr;
};

const std::vector<std::vector<std::string>> kClips = {
    {"a.mp4", "video", "video"}, {"b.mp4", "video", "video"}, {"c.mp4", "video", "video"}};

// Each item shows its first frame; next and previous wrap around; a
// context of one does not move.
TEST_F(PlayerModel, ItemsShowTheirFirstFramesAndWrapAround) {
    ASSERT_NO_FATAL_FAILURE(startLibrary(kClips));
    show("b.mp4", {"a.mp4", "b.mp4", "c.mp4"});
    ASSERT_TRUE(sourceIs(1, "b.mp4")) << console();
    EXPECT_TRUE(showsFirstFrameOf("b.mp4"));
    const QJsonObject source = topic("modelSetSource").back().toObject();
    EXPECT_EQ(source["frame_count"].toInt(), 20);
    EXPECT_EQ(source["frame_aspect_width"].toInt(), 16);
    EXPECT_DOUBLE_EQ(source["duration"].toDouble(), 2.0);
    EXPECT_EQ(host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toInt(), 20);

    const struct {
        int increment;
        const char* name;
    } moves[] = {{1, "c.mp4"}, {1, "a.mp4"}, {-1, "c.mp4"}, {-1, "b.mp4"}};
    size_t n = 1;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        next(m.increment);
        ASSERT_TRUE(sourceIs(++n, m.name)) << console();
        EXPECT_TRUE(showsFirstFrameOf(m.name));
    }
    EXPECT_EQ(host->json("alerts"), "[]");

    show("a.mp4", {"a.mp4"});
    ASSERT_TRUE(sourceIs(++n, "a.mp4"));
    next(1);
    next(-1);
    pluginhost::Spin(300);
    EXPECT_EQ(topic("modelSetSource").size(), n) << "a context of one stays";
    EXPECT_TRUE(showsFirstFrameOf("a.mp4"));

    // A kumi outside its context is refused with the alert.
    host->plugin()->showPlugin(QStringLiteral(R"({"kumi":"nowhere","current_context_kumis":[]})"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->json("alerts") != "[]"; }));
    EXPECT_EQ(host->json("alerts"), R"(["ERROR! kumi not in context"])");
}

// Deleting the middle item shows the next; the last of several, and the
// only one, return to the media library. The delete requests are read from
// the bus.
TEST_F(PlayerModel, DeletingMovesOnOrReturnsToTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(startLibrary(kClips));
    auto deletes = [&](const std::string& name) {
        size_t n = 0;
        for (const auto& r : obs->matching(kRequestTopic)) {
            PVMsgMediaDeleteRequest m;
            n += ReadAs(r.payload, &m) && m.Kumi() == kumis.at(name);
        }
        return n;
    };
    auto toLibrary = [&] {
        size_t n = 0;
        for (const QJsonValue& v : topic("userSwitchApp"))
            n += v.toObject()["target"].toString() == "KavroHalvanePlugin";
        return n;
    };
    show("b.mp4", {"a.mp4", "b.mp4", "c.mp4"});
    ASSERT_TRUE(sourceIs(1, "b.mp4"));
    publish("userDeleteMedia", R"({"action_origin_id":"delete_modal"})");
    ASSERT_TRUE(sourceIs(2, "c.mp4")) << console();
    EXPECT_TRUE(showsFirstFrameOf("c.mp4"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return deletes("b.mp4") == 1; }));
    EXPECT_EQ(host->json("model._current_context_kumis.length"), "2");

    publish("userDeleteMedia", R"({"action_origin_id":"delete_modal"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return deletes("c.mp4") == 1 && toLibrary() == 1; }));
    EXPECT_EQ(topic("modelSetSource").size(), 2u);

    show("a.mp4", {"a.mp4"});
    ASSERT_TRUE(sourceIs(3, "a.mp4"));
    publish("userDeleteMedia", R"({"action_origin_id":"delete_modal"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return deletes("a.mp4") == 1 && toLibrary() == 2; })) << console();
    EXPECT_EQ(host->json("errors"), "[]");
    // The stand-in takes the three files out of the library's folder.
    EXPECT_TRUE(pluginhost::WaitFor([&] {
        return !fs::exists(Media().path.at("a.mp4")) && !fs::exists(Media().path.at("b.mp4")) &&
               !fs::exists(Media().path.at("c.mp4"));
    }));
}

// Time lapses of 99 and 100 stills play at their Part's rates; bursts at 2
// frames a second.
TEST_F(PlayerModel, TimeLapsesPlayAtTheirRates) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"t99", "timelapse", "timelapse"}, {"t100", "timelapse", "timelapse"}},
                                         {{"t99", "m['ChildCount']=99"}, {"t100", "m['ChildCount']=100"}}));
    show("t99", {"t99", "t100"});
    struct Case {
        const char* name;
        int frames, rate;
        double seconds;
    } cases[] = {{"t99", 99, 15000, 49.5}, {"t100", 100, 1001, 100 * 1001 / 30000.0}};
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (n)
            next(1);
        ASSERT_TRUE(sourceIs(++n, c.name)) << console();
        const QJsonObject source = topic("modelSetSource").back().toObject();
        EXPECT_EQ(source["frame_rate"].toInt(), c.rate);
        EXPECT_EQ(source["frame_scale"].toInt(), 30000);
        EXPECT_DOUBLE_EQ(source["duration"].toDouble(), c.seconds);
        // The document the facade holds, read by Python.
        const std::string doc = host->eval("model._playlist.json()").toString().toStdString();
        EXPECT_EQ(PythonJson(doc,
                             "[m['playlist']['video_tracks']['0']['entries'][0][k] for k in "
                             "('frame_rate_precise','frame_scale_precise','playback_duration_seconds')]"),
                  "[" + std::to_string(c.rate) + ",30000," + facadetest::Number(c.seconds) + "]");
        // The player's frames at its own rate last the sequence, to one still.
        const double played = host->eval(
                                      "KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames() *"
                                      " KavroEditPlayer.GetPlayListFrameRate() /"
                                      " KavroEditPlayer.GetPlayListFrameScale()")
                                  .toDouble();
        EXPECT_NEAR(played, c.seconds, c.rate / 30000.0);
        EXPECT_TRUE(showsFirstFrameOf(c.name));
    }
}

// A video turned three times is written once, on leaving: the file's
// rotation (exiftool) and one update request. A photo is turned in its
// file at once.
TEST_F(PlayerModel, RotationWrittenOnLeavingOrAtOnce) {
    kt::TempDir copies;
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"a.mp4", "video", "video"}, {"p.jpg", "photo", "photo"}}));
    const std::string clip = Media().path.at("a.mp4"), photo = Media().path.at("p.jpg");
    ASSERT_EQ(Exif(clip, "Rotation", true), "0");
    show("a.mp4", {"a.mp4", "p.jpg"});
    ASSERT_TRUE(sourceIs(1, "a.mp4"));
    for (int i = 0; i < 3; ++i)
        publish("userRotateMedia", "{}");
    EXPECT_EQ(host->json("model._current_source.rotation"), R"("two_hundred_seventy_degrees")");
    EXPECT_EQ(PythonJson(host->eval("model._playlist.json()").toString().toStdString(),
                         "m['playlist']['video_tracks']['0']['entries'][0]['cardinal_rotation']"),
              R"("ninety_degrees")")
        << "the engine turns the other way";
    pluginhost::Spin(300);
    EXPECT_EQ(Exif(clip, "Rotation", true), "0") << "not before leaving";
    EXPECT_TRUE(requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["a.mp4"]).empty());

    next(1);
    ASSERT_TRUE(sourceIs(2, "p.jpg"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["a.mp4"]).empty(); }));
    pluginhost::Spin(300);
    const auto updates = requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["a.mp4"]);
    ASSERT_EQ(updates.size(), 1u);
    PVMsgUpdateMediaReq update = updates[0];
    EXPECT_EQ(update.Rotation(), "two_hundred_seventy_degrees");
    EXPECT_EQ(Exif(clip, "Rotation", true), "270");

    ASSERT_EQ(Exif(photo, "Orientation", true), "");
    publish("userRotateMedia", "{}");
    EXPECT_EQ(Exif(photo, "Orientation", true), "6");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["p.jpg"]).empty(); }));
    EXPECT_EQ(topic("modelSetSource").back().toObject()["rotation"].toString(), "ninety_degrees");

    // Asked to turn once when shown (the media library's rotate entry),
    // with the host's auto-play on: the clip is played and turned, and
    // hiding the page writes the turn (270 on to none).
    static_cast<SettingsProxyQt*>(host->window().getSettingsObject())->SetAutoPlayVideos(true);
    const size_t sources = topic("modelSetSource").size();
    show("a.mp4", {"a.mp4", "p.jpg"}, QJsonObject{{"autorotate", true}});
    ASSERT_TRUE(sourceIs(sources + 1, "a.mp4"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->json("model._current_source.rotation") == R"("none")"; }))
        << host->json("model._current_source.rotation");
    // PLAY goes to the play button, the page's transport.
    std::vector<std::string> items;
    for (const QJsonValue& v : topic("userClickMenu"))
        items.push_back(v.toObject()["action"].toObject()["objectName"].toString().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"PLAY", "ROTATE"}));
    EXPECT_EQ(Exif(clip, "Rotation", true), "270");
    host->plugin()->hidePlugin();
    EXPECT_EQ(Exif(clip, "Rotation", true), "0");
    ASSERT_TRUE(
        pluginhost::WaitFor([&] { return requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["a.mp4"]).size() == 2; }));
    PVMsgUpdateMediaReq unturned = requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["a.mp4"]).back();
    EXPECT_EQ(unturned.Rotation(), "none");
    // Back to how the files were for the other tests.
    kt::run({"exiftool", "-q", "-overwrite_original", "-Rotation=0", clip});
    kt::run({"exiftool", "-q", "-overwrite_original", "-Orientation=", photo});
}

// A cloud video goes to the HLS player with its context; a cloud burst is
// downloaded and played once the stand-ins report it home.
TEST_F(PlayerModel, CloudItems) {
    ASSERT_NO_FATAL_FAILURE(startService(SYNC_SERVICE, {"--step-ms", "50"}));
    ASSERT_NO_FATAL_FAILURE(
        startLibrary({{"a.mp4", "video", "video"}, {"cv.mp4", "video", "video"}, {"burst", "burst", "burst"}},
                     {{"burst", "m['ChildCount']=3"}}));
    show("cv.mp4", {"a.mp4", "cv.mp4", "burst"});
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userSwitchApp").empty(); })) << console();
    const QJsonObject hls = topic("userSwitchApp")[0].toObject();
    EXPECT_EQ(hls["target"].toString(), "KavroLarkviewPlugin");
    const QJsonObject data = hls["data"].toObject();
    EXPECT_EQ(data["kumi"].toString().toStdString(), kumis["cv.mp4"]);
    EXPECT_EQ(data["current_context_kumis"].toArray().size(), 3);
    EXPECT_EQ(data["current_context_metadata"].toObject().size(), 3);
    EXPECT_TRUE(topic("modelSetSource").empty());

    show("burst", {"a.mp4", "cv.mp4", "burst"});
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("modelDownloadMedia").empty(); })) << console();
    const QJsonObject download = topic("modelDownloadMedia")[0].toObject();
    EXPECT_EQ(download["downloading_kumis"].toArray()[0].toString().toStdString(), kumis["burst"]);
    EXPECT_EQ(download["file_total"].toInt(), 3);
    ASSERT_FALSE(obs->waitFor("kavro/sync/status/download", 1, 10000).empty());
    ASSERT_TRUE(sourceIs(1, "burst")) << console();
    const QJsonObject source = topic("modelSetSource").back().toObject();
    EXPECT_EQ(source["file_path"].toString().toStdString(), Media().path.at("burst"));
    EXPECT_EQ(source["frame_rate"].toInt(), 15000);
    EXPECT_FALSE(topic("modelUpdateSync").empty());
    EXPECT_TRUE(showsFirstFrameOf("burst"));
}

// Gauges: without GPS data the modal is dimmed; the modal's choice shows
// the logo; a press and drag on the surface moves it, the grabbed frame
// shows it there, and leaving the item stores the list. A record whose
// gauge list is the text of an empty string, or no list at all, starts
// with every gauge hidden and still plays.
TEST_F(PlayerModel, GaugesFromTheModalAndTheMouse) {
    ASSERT_NO_FATAL_FAILURE(
        startLibrary({{"a.mp4", "video", "video"}, {"g.mov", "video", "video"}, {"b.mp4", "video", "video"}},
                     {{"g.mov", "m['LatMin']='47.25'"},
                      {"a.mp4", "m['TelemetryMetadata']='\"\"'"},
                      {"b.mp4", "m['TelemetryMetadata']='{not a list'"}}));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval("model._model_initialized").toBool(); }));
    EXPECT_EQ(host->json("model.gauges().map(function (g) { return [g.gauge_name, g.visible]; })"),
              R"([["Kavro Logo",false],["Kavro Speedometer",false]])");

    show("a.mp4", {"a.mp4", "g.mov", "b.mp4"});
    ASSERT_TRUE(sourceIs(1, "a.mp4"));
    EXPECT_EQ(host->json("[model._current_source.has_telemetry, model._current_source.has_visible_gauge,"
                         " model._playlist.getTelemetryTrackEntry().enabled]"),
              R"([false,false,"false"])");
    publish("userUpdateTelemetryEntry", "{}");
    // The gauge list reaches the modal on a later pass of the page's loop.
    ASSERT_TRUE(
        pluginhost::WaitFor([&] { return host->eval("$('.telemetry-gauges .switch').length === 2").toBool(); }));
    EXPECT_EQ(host->json("[$('.telemetry-header').text(), Number($('.telemetry-gauges').css('opacity')).toFixed(2)]"),
              R"(["No GPS Data","0.30"])");
    ASSERT_TRUE(pagetest::clickSelector(host->view(), "#Kavro_Logo"));
    EXPECT_EQ(host->json("$('#Kavro_Logo').hasClass('switch-checked')"), "false") << "dimmed switches stay";
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".telemetry-got-it"));

    next(1);
    ASSERT_TRUE(sourceIs(2, "g.mov")) << console();
    const QSize at = surfaceSize();
    // A 1080p frame drawn at a sixth of its size: 25 dB against ffmpeg's
    // scaling.
    EXPECT_TRUE(showsFrame(FirstFrame(Media().path.at("g.mov"), at.width(), at.height()), 25));
    publish("userUpdateTelemetryEntry", "{}");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval("$('.telemetry-save').is(':visible')").toBool(); }));
    EXPECT_EQ(host->json("[$('.telemetry-header').text(), Number($('.telemetry-gauges').css('opacity')).toFixed(2)]"),
              R"(["Adjust Gauges","1.00"])");
    ASSERT_TRUE(pagetest::clickSelector(host->view(), "#Kavro_Logo"));
    ASSERT_TRUE(pagetest::clickSelector(host->view(), ".telemetry-save"));
    ASSERT_FALSE(topic("userSelectGauge").empty());
    EXPECT_EQ(host->json("model._playlist.getTelemetryTrackEntry().enabled"), R"("true")");
    // The logo over the first frame, where the template puts it.
    auto box = [&](int x, int y) {
        return "drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(kLogoW) +
               ":h=" + std::to_string(kLogoH) + ":color=0xFF00FF:t=fill";
    };
    EXPECT_TRUE(showsFrame(FirstFrame(Media().path.at("g.mov"), at.width(), at.height(), box(kLogoX, kLogoY)), 25));
    EXPECT_GT(psnrOf("g.mov", box(kLogoX, kLogoY)), psnrOf("g.mov") + 3);

    // Press on the logo and drag it 60 by 40 surface pixels (a sixth of the
    // frame's).
    QWidget* child = surface();
    const double s = double(gaugetest::kW) / at.width();
    const QPoint from(int((kLogoX + kLogoW / 2) / s), int((kLogoY + kLogoH / 2) / s));
    const QPoint to = from + QPoint(60, 40);
    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4,
                         child->mapToGlobal(from + (to - from) * step / 4), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(child, &move);
    }
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, to);
    pluginhost::Spin(200);
    const std::string entry = host->eval("model._playlist.json()").toString().toStdString();
    const std::string logo =
        "[g for g in m['playlist']['video_tracks']['0']['entries'][0]['telemetry_entry']['gauges'] "
        "if g['gauge_name']=='Kavro Logo'][0]";
    const int x = std::stoi(PythonJson(entry, "int(" + logo + "['pos_x'])"));
    const int y = std::stoi(PythonJson(entry, "int(" + logo + "['pos_y'])"));
    EXPECT_NEAR(x, kLogoX + 60 * s, 2 * s) << entry;
    EXPECT_NEAR(y, kLogoY + 40 * s, 2 * s) << entry;
    EXPECT_TRUE(showsFrame(FirstFrame(Media().path.at("g.mov"), at.width(), at.height(), box(x, y)), 25));
    EXPECT_GT(psnrOf("g.mov", box(x, y)), psnrOf("g.mov", box(kLogoX, kLogoY)) + 3);

    // Leaving stores the list through the media service.
    next(1);
    ASSERT_TRUE(sourceIs(3, "b.mp4")) << console();
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["g.mov"]).empty(); }));
    auto stored = requests<PVMsgUpdateMediaReq>(kAddTopic, kumis["g.mov"]).back().telemetry.getVal();
    EXPECT_EQ(PythonJson(stored, "[[g['gauge_name'], g['visible'], int(g['pos_x'])] for g in m]"),
              "[[\"Kavro Logo\",true," + std::to_string(x) + "],[\"Kavro Speedometer\",false,1500]]");

    // The unparsable list plays with every gauge hidden, as the empty one.
    EXPECT_TRUE(showsFirstFrameOf("b.mp4"));
    EXPECT_EQ(host->json("[model._current_source.has_visible_gauge,"
                         " model._playlist.getTelemetryTrackEntry().gauges.map(function (g) { return g.visible; })]"),
              "[false,[false,false]]");
}

// The host menu's entries while a clip shows, and the storyteller.
TEST_F(PlayerModel, MenuEntries) {
    ASSERT_NO_FATAL_FAILURE(startLibrary(kClips));
    show("a.mp4", {"a.mp4", "b.mp4", "c.mp4"});
    ASSERT_TRUE(sourceIs(1, "a.mp4"));
    auto* app = static_cast<kavro::host::ApplicationObject*>(host->window().getApplicationObject());
    // The last data of a topic, once there is one (published on a later
    // pass of the page's loop).
    auto last = [&](const char* name) {
        pluginhost::WaitFor([&] { return !topic(name).empty(); });
        return QJsonDocument(topic(name).empty() ? QJsonObject() : topic(name).back().toObject())
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    const std::string kumi = kumis["a.mp4"];
    app->menuItem(QStringLiteral("INFO"), true);
    EXPECT_EQ(PythonJson(last("userShowInfo"), "[m['caller'], m['media']['kumi']]"),
              "[\"KavroPlayerModel\",\"" + kumi + "\"]");
    app->menuItem(QStringLiteral("DELETE"), true);
    EXPECT_EQ(PythonJson(last("userClickDeleteMenu"), "[m['action_origin_id'], m['media']['media']['kumi']]"),
              "[\"delete_menu_item\",\"" + kumi + "\"]");
    app->menuItem(QStringLiteral("ADJUST"), true);
    EXPECT_EQ(last("userDisplayAdjustDateTime"), "{}");
    app->menuItem(QStringLiteral("RESTART"), true);
    // The restart's own report; the player's report of its new place may
    // follow it.
    auto restarted = [&] {
        for (const QJsonValue& v : topic("modelSetPlayhead"))
            if (v.toObject() == QJsonObject{{"position", 0}, {"reset", true}})
                return true;
        return false;
    };
    EXPECT_TRUE(pluginhost::WaitFor(restarted));
    auto* settings = static_cast<SettingsProxyQt*>(host->window().getSettingsObject());
    for (bool loop : {true, false}) {
        app->menuItem(QStringLiteral("LOOP"), loop);
        EXPECT_EQ(settings->GetLoopMediaPlayback(), loop);
    }
    app->menuItem(QStringLiteral("NEXT_ITEM"), true);
    ASSERT_TRUE(sourceIs(2, "b.mp4"));
    app->menuItem(QStringLiteral("PREV_ITEM"), true);
    ASSERT_TRUE(sourceIs(3, "a.mp4"));

    publish("userOpenMediaInEditor", R"({"source":"MEDIA"})");
    publish("userOpenMediaInEditor", R"({"source":"PLAYER"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userSwitchApp").size() == 1; }));
    EXPECT_EQ(last("userSwitchApp"),
              R"({"data":{"media":[")" + kumi + R"("],"source":"PLAYER"},"target":"KavroStoryPlugin"})");
    // Going to the library (the context is kept for the storyteller's
    // return only until another page is switched to).
    app->menuItem(QStringLiteral("GOTO_MEDIA"), true);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userSwitchApp").size() == 2; }));
    EXPECT_EQ(PythonJson(last("userSwitchApp"), "[m['target'], m['action_origin_id'], m['data']]"),
              "[\"KavroHalvanePlugin\",\"KavroPlayerModel\",{\"event\":\"scrollToMedia\",\"payload\":{\"kumi\":\"" +
                  kumi + "\"}}]");
    EXPECT_EQ(host->json("model._current_context_kumis.length"), "0");
    EXPECT_EQ(host->json("alerts"), "[]");
}

// The same model in the bundle's own page, as the player plug-in ships it:
// items show and move, and deleting the last returns to the library.
class PlayerModelInThePage : public PlayerModel {
protected:
    PlayerModelInThePage() { realPage = true; }
};

TEST_F(PlayerModelInThePage, ItemsShowMoveAndAreDeleted) {
    ASSERT_NO_FATAL_FAILURE(startLibrary(kClips));
    // The page places the surface after its layout settles.
    pluginhost::Spin(500);
    show("b.mp4", {"a.mp4", "b.mp4", "c.mp4"});
    ASSERT_TRUE(sourceIs(1, "b.mp4"));
    EXPECT_TRUE(showsFirstFrameOf("b.mp4"));
    next(1);
    ASSERT_TRUE(sourceIs(2, "c.mp4"));
    EXPECT_TRUE(showsFirstFrameOf("c.mp4"));
    next(1);
    ASSERT_TRUE(sourceIs(3, "a.mp4"));
    EXPECT_TRUE(showsFirstFrameOf("a.mp4"));
    next(-1);
    ASSERT_TRUE(sourceIs(4, "c.mp4"));
    publish("userDeleteMedia", R"({"action_origin_id":"delete_modal"})");
    ASSERT_TRUE(pluginhost::WaitFor([&] {
        for (const QJsonValue& v : topic("userSwitchApp"))
            if (v.toObject()["target"].toString() == "KavroHalvanePlugin")
                return true;
        return false;
    }));
}

// A damaged clip shows the page's own notice over the video instead of a
// modal box; the user closes it and goes on to the next item.
TEST_F(PlayerModelInThePage, DamagedClipShowsTheNoticeAndTheUserGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"a.mp4", "video", "video"}, {"damaged.mp4", "video", "video"}}));
    host->eval(QStringLiteral("window.alerts = []; window.alert = function (m) { alerts.push(String(m)); }; 1"));
    pluginhost::Spin(500);
    show("damaged.mp4", {"damaged.mp4", "a.mp4"});
    ASSERT_TRUE(sourceIs(1, "damaged.mp4"));
    const QString shown = QStringLiteral("$('.KavroUIPlayerNotice').is(':visible')");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval(shown).toBool(); }, 10000)) << console();
    EXPECT_EQ(host->eval("$('.KavroUIPlayerNotice .player-notice--text').text()").toString(),
              "This file can't be played. It may be damaged.");
    EXPECT_EQ(host->eval("$('.KavroUIPlayerNotice .player-notice--file').text()").toString(), "damaged.mp4");
    EXPECT_EQ(host->json("alerts"), "[]");

    // OK closes it, a click as the user gives it; the next item plays.
    const QJsonArray r = QJsonDocument::fromJson(host->json("(function(){var b=document.querySelector("
                                                            "'.player-notice--ok').getBoundingClientRect();"
                                                            "return [b.left + b.width / 2, b.top + b.height / 2];})()")
                                                     .c_str())
                             .array();
    ASSERT_EQ(r.size(), 2);
    QTest::mouseClick(host->view(), Qt::LeftButton, Qt::NoModifier, QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())));
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !host->eval(shown).toBool(); }, 5000));
    next(1);
    ASSERT_TRUE(sourceIs(2, "a.mp4")) << console();
    EXPECT_TRUE(showsFirstFrameOf("a.mp4"));
    EXPECT_FALSE(host->eval(shown).toBool());
    EXPECT_EQ(host->json("alerts"), "[]");
}

}  // namespace

namespace {

// ffmpeg's frame n of a file, as the bundle's page fits it into the surface.
std::vector<uint8_t> FrameAt(const std::string& file, int n, const QSize& at) {
    return FirstFrame(file, at.width(), at.height(), "select=eq(n\\," + std::to_string(n) + ")", true);
}

// ffmpeg's frame n of a file at a size, unfitted.
std::vector<uint8_t> FrameOf(const std::string& file, int n, const QSize& at) {
    return FirstFrame(file, at.width(), at.height(), "select=eq(n\\," + std::to_string(n) + ")");
}

// The transport in the bundle's page: the buttons, keys and drags are
// QTest events on the elements' boxes; the frames shown are read from the
// surface against ffmpeg's, the spotmark requests from the bus.
class Transport : public PlayerModelInThePage {
protected:
    QRect box(const QString& selector) {
        const QJsonArray r =
            QJsonDocument::fromJson(host->json("(function(){var b=document.querySelector('" + selector +
                                               "').getBoundingClientRect();return [b.left,b.top,b.width,b.height];})()")
                                        .c_str())
                .array();
        return QRect(qRound(r[0].toDouble()), qRound(r[1].toDouble()), qRound(r[2].toDouble()),
                     qRound(r[3].toDouble()));
    }
    void click(const QString& selector) {
        const QRect r = box(selector);
        ASSERT_TRUE(r.isValid()) << selector.toStdString();
        QTest::mouseClick(host->view(), Qt::LeftButton, Qt::NoModifier, r.center());
        QApplication::processEvents();
    }
    int frameIndex() { return host->eval("KavroEditPlayer.GetFrameIndexPlayheadLocation()").toInt(); }
    void seek(double position) { publish("userSetPlayhead", "{\"position\":" + facadetest::Number(position) + "}"); }
    // The spotmark requests on the bus for the kumi: add or delete.
    template <class Message>
    std::vector<int> tags(const std::string& kumi) {
        std::vector<int> out;
        for (const auto& r : obs->matching(kAddTopic)) {
            Message m;
            if (ReadAs(r.payload, &m) && m.Kumi() == kumi)
                out.push_back(m.Tag());
        }
        return out;
    }
    // Shows the named file of the context and waits until the player's
    // first reports on it have arrived.
    void open(const std::string& name, const std::vector<std::string>& names) {
        const size_t sources = topic("modelSetSource").size();
        show(name, names);
        ASSERT_TRUE(sourceIs(sources + 1, name)) << console();
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelUpdateSource").size() > sources; }));
        pluginhost::Spin(300);
    }
    // The last play-head report of a frame step.
    QJsonObject lastStep() {
        const auto reports = topic("modelSetPlayhead");
        for (auto i = reports.rbegin(); i != reports.rend(); ++i)
            if (i->toObject()["step"].toBool())
                return i->toObject();
        return {};
    }
    double shownPlayhead() { return host->eval("document.querySelector('.playhead-input').value").toDouble(); }
};

// Stepping shows ffmpeg's frames n + 1 and n - 1, stays on the last frame
// at the end and on frame 0 at the start.
TEST_F(Transport, FrameStepsShowTheNeighbouringFrames) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"ten.mp4", "video", "video"}}));
    pluginhost::Spin(500);
    open("ten.mp4", {"ten.mp4"});
    const std::string& file = Media().path.at("ten.mp4");
    seek(0.5);
    const int start = 50;
    ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == start; })) << frameIndex();
    const struct {
        const char* button;
        int expected;
    } steps[] = {{".KavroUIPlayerFrameAdvButton button", start + 1},
                 {".KavroUIPlayerFrameAdvButton button", start + 2},
                 {".KavroUIPlayerFrameBackButton button", start + 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.expected);
        click(step.button);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == step.expected; })) << frameIndex();
        EXPECT_TRUE(showsFrame(FrameAt(file, step.expected, surfaceSize()), 22));
        EXPECT_GT(psnrOf("ten.mp4", "select=eq(n\\," + std::to_string(step.expected) + ")"),
                  psnrOf("ten.mp4", "select=eq(n\\," + std::to_string(step.expected + 3) + ")"));
        EXPECT_DOUBLE_EQ(lastStep()["position"].toDouble(), step.expected / 100.0);
        EXPECT_DOUBLE_EQ(shownPlayhead(), std::round(step.expected / 100.0 * 1000) / 1000);
    }
    // The step goes from where the player is, even when the page has not
    // yet heard where that is.
    host->eval(QStringLiteral("KavroEditPlayer.SetFrameIndexPlayheadLocation(70)"));
    ASSERT_TRUE(pluginhost::WaitFor([&] {
        return std::fabs(host->eval("KavroEditPlayer.GetNormalizedPlayheadLocation()").toDouble() - 0.7) < 0.005;
    }));
    click(".KavroUIPlayerFrameAdvButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == 71; })) << frameIndex();
    EXPECT_DOUBLE_EQ(lastStep()["position"].toDouble(), 0.71);
    seek(1.0);
    click(".KavroUIPlayerFrameAdvButton button");
    click(".KavroUIPlayerFrameAdvButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == 99; })) << frameIndex();
    EXPECT_TRUE(showsFrame(FrameAt(file, 99, surfaceSize()), 22));
    seek(0);
    click(".KavroUIPlayerFrameBackButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == 0; })) << frameIndex();
    EXPECT_TRUE(showsFrame(FrameAt(file, 0, surfaceSize()), 22));
}

// Spotmarks through the button, read from the bus: 2500 on a 10 s video at
// 0.25, 99 on a 100-frame time lapse at 1.0, nothing for a second press.
// Tab and Shift+Tab move between the markers with the tolerance; a deleted
// spotmark is skipped and can be set again.
TEST_F(Transport, SpotmarksAreSetVisitedAndRemoved) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"ten.mp4", "video", "video"}, {"t100", "timelapse", "timelapse"}},
                                         {{"t100", "m['ChildCount']=100"}}));
    pluginhost::Spin(500);
    open("ten.mp4", {"ten.mp4", "t100"});
    const std::string ten = kumis.at("ten.mp4");
    const char button[] = ".KavroUIPlayerActionBar .KavroUIPlayerSpotmarkButton button";
    seek(0.25);
    click(button);
    click(button);
    seek(0.6);
    click(button);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return tags<PVMsgAddSpotmarkReq>(ten).size() >= 2; }, 20000));
    pluginhost::Spin(300);
    EXPECT_EQ(tags<PVMsgAddSpotmarkReq>(ten), (std::vector<int>{2500, 6000}));
    EXPECT_EQ(host->json("document.querySelectorAll('.spotmark-playhead-marker').length"), "2");

    auto tab = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(host->view(), Qt::Key_Tab, modifiers);
        QApplication::processEvents();
        return topic("userSetPlayhead").back().toObject()["position"].toDouble();
    };
    const struct {
        double from;
        bool back;
        double to;
    } moves[] = {{0.1, false, 0.25}, {0.246, false, 0.6}, {0.6, false, 0.25},
                 {0.6, true, 0.25},  {0.254, true, 0.6},  {0.9, true, 0.6}};
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.from) + (m.back ? " back" : " on"));
        host->eval(QStringLiteral("document.querySelector('.playhead-input').value = %1").arg(m.from));
        EXPECT_DOUBLE_EQ(tab(m.back ? Qt::ShiftModifier : Qt::NoModifier), m.to);
        EXPECT_DOUBLE_EQ(shownPlayhead(), m.to);
    }

    // The delete button of the marker at 0.25.
    click(".KavroUIPlayerPlayheadSpotmark_0_25 .spotmark-marker-delete");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return tags<PVMsgDeleteSpotmarkReq>(ten).size() == 1; }, 20000));
    EXPECT_EQ(tags<PVMsgDeleteSpotmarkReq>(ten), std::vector<int>{2500});
    EXPECT_EQ(host->json("document.querySelectorAll('.spotmark-playhead-marker').length"), "1");
    host->eval("document.querySelector('.playhead-input').value = 0.1");
    EXPECT_DOUBLE_EQ(tab(Qt::NoModifier), 0.6);
    seek(0.25);
    click(button);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return tags<PVMsgAddSpotmarkReq>(ten).size() == 3; }, 20000));
    EXPECT_EQ(tags<PVMsgAddSpotmarkReq>(ten).back(), 2500);

    next(1);
    ASSERT_TRUE(sourceIs(2, "t100")) << console();
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelUpdateSource").size() > 1; }));
    pluginhost::Spin(300);
    seek(1.0);
    click(button);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !tags<PVMsgAddSpotmarkReq>(kumis.at("t100")).empty(); }, 20000));
    EXPECT_EQ(tags<PVMsgAddSpotmarkReq>(kumis.at("t100")), std::vector<int>{99});
}

// The time labels against a table of durations and positions: both rounded
// to the second, so that the end of a clip reads its length.
TEST_F(Transport, TimeLabels) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"ten.mp4", "video", "video"}}));
    open("ten.mp4", {"ten.mp4"});
    EXPECT_EQ(host->json("$('.KavroUIPlayerDuration').text()"), "\"0:10\"");
    const struct {
        double duration, position;
        const char *elapsed, *total;
    } cases[] = {{0.4, 1, "0:00", "0:01"},
                 {65, 1, "1:05", "1:05"},
                 {3725, 1, "1:02:05", "1:02:05"},
                 {3725, 0.5, "31:03", "1:02:05"},
                 {4.958, 1, "0:05", "0:05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        publish("modelSetSource", "{\"type\":\"video\",\"duration\":" + facadetest::Number(c.duration) + "}");
        publish("userSetPlayhead", "{\"position\":" + facadetest::Number(c.position) + "}");
        EXPECT_EQ(host->json("$('.KavroUIPlayerTimecode').text()"), "\"" + std::string(c.elapsed) + "\"");
        EXPECT_EQ(host->json("$('.KavroUIPlayerDuration').text()"), "\"" + std::string(c.total) + "\"");
    }
}

// With loop playback on, the end restarts at 0 while the play button keeps
// showing pause; without it the video stops at 0 and the button shows play.
TEST_F(Transport, EndOfPlaybackLoopsOrStops) {
    ASSERT_NO_FATAL_FAILURE(startLibrary(kClips));
    pluginhost::Spin(500);
    open("a.mp4", {"a.mp4"});
    const char icon[] = "document.querySelector('.KavroUIPlayerPlayButton i').className";
    auto ends = [&] { return heard("PlaybackStoppedInternally").size(); };
    pagetest::recordSignals(frame, {"KavroEditPlayer"});
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        host->eval(QStringLiteral("TKASettings.SetLoopMediaPlayback(%1)").arg(loop ? "true" : "false"));
        const size_t before = ends();
        if (host->eval(icon).toString() != "icon icon-pauseglyph")
            click(".KavroUIPlayerPlayButton button");
        EXPECT_EQ(host->eval(icon).toString(), "icon icon-pauseglyph");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return ends() > before; }, 20000)) << console();
        pluginhost::Spin(300);
        const QJsonObject last = topic("modelSetPlayhead").back().toObject();
        if (loop) {
            EXPECT_EQ(host->eval(icon).toString(), "icon icon-pauseglyph");
            EXPECT_EQ(host->eval("KavroEditPlayer.GetPlaySpeed()").toDouble(), 1.0);
            // Played on from the start: the play head moves again.
            ASSERT_TRUE(pluginhost::WaitFor(
                [&] { return host->eval("KavroEditPlayer.GetNormalizedPlayheadLocation()").toDouble() > 0; }));
        } else {
            EXPECT_EQ(host->eval(icon).toString(), "icon icon-playglyph");
            EXPECT_TRUE(last["reset"].toBool());
            EXPECT_EQ(host->eval("KavroEditPlayer.GetPlaySpeed()").toDouble(), 0.0);
            EXPECT_EQ(shownPlayhead(), 0.0);
        }
    }
}

// Dragging the scrub bar mutes the sound and moves the play head; a
// release anywhere in the page, or outside the window, or the window losing
// the focus brings the sound back.
TEST_F(Transport, ScrubbingMutesUntilAnyRelease) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"ten.mp4", "video", "video"}}));
    pluginhost::Spin(500);
    open("ten.mp4", {"ten.mp4"});
    // The sound as the page last set it: muted until as many unmutes as
    // mutes were published.
    auto muted = [&] { return topic("userMuteVolume").size() > topic("userUnmuteVolume").size(); };
    const QRect bar = box(".playhead-input");
    QWebView* view = host->view();
    const QPoint quarter(bar.left() + bar.width() / 4, bar.center().y());
    const QPoint elsewhere[] = {box(".KavroUIPlayerActionBar").center(), QPoint(-20, -20)};
    for (const QPoint& release : elsewhere) {
        SCOPED_TRACE(release.x());
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, quarter);
        QApplication::processEvents();
        EXPECT_TRUE(muted());
        EXPECT_NEAR(topic("userSetPlayhead").back().toObject()["position"].toDouble(), 0.25, 0.02);
        QMouseEvent move(QEvent::MouseMove, QPoint(bar.left() + bar.width() / 2, bar.center().y()), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        EXPECT_NEAR(topic("userSetPlayhead").back().toObject()["position"].toDouble(), 0.5, 0.02);
        EXPECT_TRUE(pluginhost::WaitFor([&] {
            return std::abs(host->eval("KavroEditPlayer.GetNormalizedPlayheadLocation()").toDouble() - 0.5) < 0.02;
        }));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, release);
        QApplication::processEvents();
        EXPECT_FALSE(muted());
    }
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, quarter);
    QApplication::processEvents();
    EXPECT_TRUE(muted());
    host->eval("window.dispatchEvent(new Event('blur'))");
    EXPECT_FALSE(muted());
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, quarter);
}

// Trimming: the filmstrip of a 301-frame clip asks for ten frames spread
// over the playable ones, and its images (decoded from the page's data
// addresses) match ffmpeg's frames; opening at 10 s starts the clip at 9 s,
// and the facade then plays only that stretch, looping. Dragging the box's
// left border trims the facade's playable frames; a drag that would leave
// less than a second does not move the box.
TEST_F(Transport, TrimmingOverTheFilmstrip) {
    ASSERT_NO_FATAL_FAILURE(startLibrary({{"long.mp4", "video", "video"}}));
    // Wide enough for the strip of ten thumbnails.
    host->window().resize(1280, 800);
    pluginhost::Spin(500);
    open("long.mp4", {"long.mp4"});
    const std::string& file = Media().path.at("long.mp4");
    const double duration = topic("modelSetSource").back().toObject()["duration"].toDouble();
    ASSERT_GT(duration, 10.0);
    const int playable = host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toInt();
    seek(10.0 / duration);
    publish("modelSetPlayhead", "{\"position\":" + facadetest::Number(10.0 / duration) + ",\"reset\":false}");
    click(".KavroUIPlayerActionBar .KavroUIClipButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !topic("userRequestThumbnails").empty(); })) << console();
    // Ten slots over the player's playable frames: every frame ffprobe
    // counts.
    EXPECT_EQ(playable, int(facadetest::Probed(file, "v:0", "nb_frames")));
    const QJsonArray requested = topic("userRequestThumbnails").back().toObject()["frame_index"].toArray();
    ASSERT_EQ(requested.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(requested[i].toInt(), int(std::floor(i * 0.1 * (playable - 1)))) << i;
    ASSERT_FALSE(topic("userSetEditPoints").empty());
    // The play head's frame at 10 s, less a second.
    EXPECT_NEAR(topic("userSetEditPoints").front().toObject()["point_in"].toDouble(), 9.0, 1.0 / 30);
    // A second start while trimming (the menu item) does nothing.
    host->eval("KavroApp.clickMenu('CLIP')");
    pluginhost::Spin(200);

    const QString images = QStringLiteral("$('.filmstrip-scrub img').map(function () { return this.src; }).get()");
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] {
            return host->eval(images + ".filter(function (s) { return s.indexOf('data:') === 0; }).length").toInt() ==
                   10;
        },
        20000))
        << console();
    EXPECT_EQ(topic("userStartEdit").size(), 1u);
    const QStringList sources = host->eval(images).toStringList();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QString prefix = QStringLiteral("data:image/jpeg;base64,");
        ASSERT_TRUE(sources[i].startsWith(prefix));
        QImage image;
        ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(sources[i].mid(prefix.size()).toLatin1())));
        image = image.convertToFormat(QImage::Format_ARGB32);
        std::vector<uint8_t> shown;
        for (int y = 0; y < image.height(); ++y) {
            const uint8_t* row = image.constScanLine(y);
            shown.insert(shown.end(), row, row + image.width() * 4);
        }
        // ffmpeg's frame of the slot's index, not a neighbour.
        const int index = requested[i].toInt();
        const double psnr = playertest::Psnr(playertest::Opaque(shown), FrameOf(file, index, image.size()));
        EXPECT_GE(psnr, 24.0);
        EXPECT_GT(psnr, playertest::Psnr(playertest::Opaque(shown), FrameOf(file, index + 15, image.size())) + 3);
        for (int neighbour : {index - 1, index + 1}) {
            if (neighbour >= 0) {
                EXPECT_GT(psnr, playertest::Psnr(playertest::Opaque(shown), FrameOf(file, neighbour, image.size())))
                    << neighbour;
            }
        }
    }
    // Only the stretch from 9 s plays, and it loops.
    const QJsonObject points = topic("userSetEditPoints").back().toObject();
    EXPECT_NEAR(host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toDouble(),
                points["duration"].toDouble() * 30, 1);
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval("KavroEditPlayer.GetPlaySpeed()").toDouble() == 1.0; }));
    pagetest::recordSignals(frame, {"KavroEditPlayer"});
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !heard("PlaybackStoppedInternally").empty(); }, 20000));
    pluginhost::Spin(300);
    EXPECT_EQ(host->eval("KavroEditPlayer.GetPlaySpeed()").toDouble(), 1.0);

    // Again from the start: the box spans the strip.
    click(".KavroUIClipActionBar .KavroUIClipCancelButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() == 2; }));
    pluginhost::Spin(300);
    seek(0);
    publish("modelSetPlayhead", "{\"position\":0,\"reset\":true}");
    click(".KavroUIPlayerActionBar .KavroUIClipButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userStartEdit").size() == 2; }));
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] {
            return host->eval(images + ".filter(function (s) { return s.indexOf('data:') === 0; }).length").toInt() ==
                   10;
        },
        20000));
    const QRect strip = box(".filmstrip-scrub");
    // A border dragged with the mouse, which first rests on it as a user's
    // does.
    auto drag = [&](QPoint from, QPoint to) {
        QWebView* view = host->view();
        for (int i = 0; i < 3; ++i) {
            QMouseEvent hover(QEvent::MouseMove, from + QPoint(i, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &hover);
            QApplication::processEvents();
        }
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i) {
            QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            QApplication::processEvents();
        }
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        pluginhost::Spin(500);
    };
    const QRect whole = box(".clip-box");
    EXPECT_EQ(whole.left(), strip.left());
    drag(QPoint(whole.left() + 5, whole.center().y()), QPoint(whole.left() + strip.width() / 3, whole.center().y()));
    const QRect trimmed = box(".clip-box");
    EXPECT_NEAR(trimmed.left(), strip.left() + strip.width() / 3, 20);
    const QJsonObject cut = topic("userSetEditPoints").back().toObject();
    SCOPED_TRACE(QJsonDocument(cut).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_NEAR(cut["point_in"].toDouble(), duration / 3, 0.3);
    EXPECT_NEAR(cut["point_in"].toDouble() + cut["duration"].toDouble(), duration, 0.05);
    // The facade plays the trimmed stretch's frames, looping.
    ASSERT_TRUE(pluginhost::WaitFor([&] {
        return std::abs(host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toDouble() -
                        cut["duration"].toDouble() * 30) <= 2;
    }));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval("KavroEditPlayer.GetPlaySpeed()").toDouble() == 1.0; }));
    // The right border dragged next to the left one would leave less than a
    // second: the box does not move.
    const size_t cuts = topic("userSetEditPoints").size();
    drag(QPoint(trimmed.right() - 5, trimmed.center().y()), QPoint(trimmed.left() + 20, trimmed.center().y()));
    const QRect kept = box(".clip-box");
    EXPECT_GE(kept.width(), int(strip.width() / duration));
    ASSERT_GT(topic("userSetEditPoints").size(), cuts);
    EXPECT_GE(topic("userSetEditPoints").back().toObject()["duration"].toDouble(), 1.0);
    EXPECT_NEAR(topic("userSetEditPoints").back().toObject()["point_in"].toDouble(), cut["point_in"].toDouble(), 1e-9);

    // Closed with the cancel button: the whole source plays again. (The
    // first round's cancel was heard too.)
    const size_t stops = topic("userStopEdit").size();
    EXPECT_EQ(stops, 1u);
    click(".KavroUIClipActionBar .KavroUIClipCancelButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userStopEdit").size() == stops + 1; }));
    ASSERT_TRUE(pluginhost::WaitFor(
        [&] { return host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toInt() == playable; }));
}

}  // namespace

namespace {

// Sources of the clip saves and photo grabs, made once: a 4000 x 3000 clip
// at 30000/1001, 1920 x 1080 clips at 30 and 60 fps, and a 1920 x 1080 clip
// whose name ends in ".MP4".
struct SaveFiles {
    std::map<std::string, std::string> path;
    bool ok = true;
    SaveFiles() {
        auto make = [&](const std::string& name, const std::string& size, const std::string& rate, int frames) {
            path[name] = facadetest::MakeClip(name, size, rate, frames, true);
            ok = ok && !path[name].empty();
        };
        make("q43.mp4", "4000x3000", "30000/1001", 45);
        make("p30.mp4", "1920x1080", "30", 90);
        make("p60.mp4", "1920x1080", "60", 150);
        make("x.MP4", "1920x1080", "30", 60);
    }
};

const SaveFiles& SaveMedia() {
    static const SaveFiles files;
    return files;
}

// ffprobe's value of a stream entry (or of the format with stream "").
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    if (stream.empty()) {
        args.insert(args.end(), {"-show_entries", "format=" + entry});
    } else {
        args.insert(args.end(), {"-select_streams", stream, "-show_entries", "stream=" + entry});
    }
    args.insert(args.end(), {"-of", "default=noprint_wrappers=1:nokey=1", file});
    std::string out = kt::run(args).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A decoded image as opaque B, G, R, A bytes.
std::vector<uint8_t> Pixels(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.constScanLine(y);
        out.insert(out.end(), row, row + image.width() * 4);
    }
    return playertest::Opaque(out);
}

// Clip saves and photo grabs in the bundle's page, with the stand-in
// exporter worker writing the files with ffmpeg: the modal and its
// drop-downs are driven with the mouse, the files read back with ffprobe,
// the worker's jobs read from the bus.
class ClipSave : public Transport {
protected:
    void SetUp() override {
        Transport::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(SaveMedia().ok);
        ASSERT_TRUE(obs->subscribe("kavro/exporter_worker/#"));
        host->window().resize(1280, 900);
    }
    // The library of saves' sources: the given names of SaveMedia, added
    // as videos.
    void startSaves(const std::vector<std::string>& names, const std::map<std::string, std::string>& edits = {},
                    const std::vector<std::string>& exporterArgs = {}) {
        ASSERT_NO_FATAL_FAILURE(startMedia());
        for (const std::string& n : names) {
            kumis[n] = addFile(SaveMedia().path.at(n), "video", "video");
            ASSERT_FALSE(kumis[n].empty()) << n;
        }
        ASSERT_NO_FATAL_FAILURE(stopMedia());
        for (const auto& e : edits)
            editRecord(e.first, e.second);
        ASSERT_NO_FATAL_FAILURE(startMedia());
        ASSERT_NO_FATAL_FAILURE(startService(EXPORTER_SERVICE, exporterArgs));
        ASSERT_TRUE(host->start());
        frame = host->view()->page()->mainFrame();
        ASSERT_TRUE(pluginhost::WaitFor(
            [&] { return host->eval("!!document.querySelector('.KavroUIClipSaveModal').kavroComponent").toBool(); },
            20000))
            << console();
        pagetest::recordTopics(frame);
        pagetest::recordSignals(frame, {"KavroMediaService", "KavroClipnShare"});
        ASSERT_TRUE(pluginhost::WaitFor([&] { return surface() != nullptr; }));
        pluginhost::Spin(500);
    }
    bool visible(const QString& selector) {
        return host
            ->eval("(function(){var e=document.querySelector('" + selector +
                   "');return !!e && e.getBoundingClientRect().width > 0;})()")
            .toBool();
    }
    // Opens trimming, waits for the filmstrip and sets the stretch. The clip
    // button is clicked once it is enabled and nothing covers it, and the
    // click is seen to start trimming; the ten frames of a 4000 x 3000
    // source take long to decode on a loaded machine.
    void trim(double pointIn, double duration) {
        const QString button = QStringLiteral(".KavroUIPlayerActionBar .KavroUIClipButton button");
        const QString onTop =
            QStringLiteral(
                "(function(){var e=document.querySelector('%1');if(!e||$(e).hasClass('button-disabled'))return false;"
                "var b=e.getBoundingClientRect();if(!(b.width>0&&b.height>0))return false;"
                "return e.contains(document.elementFromPoint(b.left+b.width/2,b.top+b.height/2));})()")
                .arg(button);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval(onTop).toBool(); }, 20000))
            << "the clip button is disabled or covered\n"
            << console();
        const size_t starts = topic("userStartEdit").size();
        click(button);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userStartEdit").size() > starts; }, 20000))
            << "the clip button's click did not start trimming\n"
            << console();
        const QString images = QStringLiteral(
            "$('.filmstrip-scrub img').filter(function () { return this.src.indexOf('data:') === 0; "
            "}).length");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval(images).toInt() == 10; }, 120000))
            << host->eval(images).toInt() << " of the filmstrip's 10 thumbnails arrived\n"
            << console();
        pluginhost::Spin(300);
        publish("userSetEditPoints",
                "{\"point_in\":" + facadetest::Number(pointIn) + ",\"duration\":" + facadetest::Number(duration) + "}");
    }
    // Opens the naming modal of the trimmed stretch and waits for its
    // thumbnail and suggested title.
    void openSave() {
        const size_t starts = topic("modelStartClipSave").size();
        click(".KavroUIClipActionBar .KavroUIClipSaveButton button");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelStartClipSave").size() > starts; }, 20000))
            << console();
        ASSERT_TRUE(pluginhost::WaitFor([&] { return !title().isEmpty(); }, 20000)) << console();
        ASSERT_TRUE(visible(".clip-save-save"));
        // The quality drop-down's first choice follows the opening.
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userShowExportOptions").size() > starts; })) << console();
    }
    // The last payload of a topic, empty when there is none.
    QJsonObject lastOf(const QString& name) {
        const auto all = topic(name);
        return all.empty() ? QJsonObject() : all.back().toObject();
    }
    QString title() { return host->eval("$('.KavroUIClipSaveModal #title').val()").toString(); }
    // The texts of a drop-down's options and its shown choice.
    QStringList options(const QString& dropDown) {
        return host->eval("$('." + dropDown + " .dropdown-option').map(function () { return $(this).text(); }).get()")
            .toStringList();
    }
    QString chosen(const QString& dropDown) {
        return host->eval("$('." + dropDown + " .dropdown-selected').text()").toString();
    }
    // Opens the drop-down's list and clicks the option with that text.
    void choose(const QString& dropDown, const QString& text) {
        click("." + dropDown + " .dropdown-selected");
        const int index = options(dropDown).indexOf(text);
        ASSERT_GE(index, 0) << text.toStdString();
        click("." + dropDown + " .dropdown-option[data-index=\"" + QString::number(index) + "\"]");
        // The choice reaches the modal in topics delivered on a later pass of
        // the page's loop (a zero-delay timer): a save clicked at once could
        // come first, faster than any user.
        EXPECT_EQ(chosen(dropDown), text);
        pluginhost::Spin(100);
    }
    // Saves with the title typed (the suggested one when none is given)
    // and waits for the new record.
    QJsonObject saveAs(const QString& name = QString()) {
        const size_t done = topic("modelCompletedClipSave").size();
        if (!name.isEmpty())
            host->eval("$('.KavroUIClipSaveModal #title').val('" + name + "').trigger('keyup')");
        click(".clip-save-save");
        if (!pluginhost::WaitFor([&] { return topic("modelCompletedClipSave").size() > done; }, 120000)) {
            ADD_FAILURE() << "no new clip " << console();
            return {};
        }
        return lastOf("modelCompletedClipSave")["media"].toObject();
    }
    // The export descriptions of the worker's jobs, in order.
    std::vector<QJsonObject> work() {
        std::vector<QJsonObject> out;
        for (const auto& r : obs->matching("kavro/exporter_worker/+/command/doWork")) {
            std::string text = r.payload;
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            if (text.empty())
                continue;
            const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
            out.push_back(QJsonDocument::fromJson(message["payload"].toString().toUtf8()).object());
        }
        return out;
    }
    // The stretch of the file's video stream in seconds.
    double videoSeconds(const std::string& file) { return std::stod(Probe(file, "v:0", "duration")); }
};

// The offered qualities of each source: 4k (4:3) with the bold 1080p hint,
// no hint at 1080p30, the hint at 1080p60; Custom shows the rows up to the
// source's height and the rates up to its own.
TEST_F(ClipSave, QualityChoicesFollowTheSource) {
    ASSERT_NO_FATAL_FAILURE(startSaves({"q43.mp4", "p30.mp4", "p60.mp4"}));
    const struct {
        const char* name;
        QStringList quality;
        bool boldHint;
        QStringList rows;
        QString row;
        QStringList rates;
        QString rate;
    } cases[] = {
        {"q43.mp4",
         {"4k (4:3) - 30 fps", "1080p - 30 fps", "Custom"},
         true,
         {"4k (4:3)", "4k (16:9)", "2.7k (4:3)", "2.7k", "1440p", "1080p", "960p", "720p", "480p"},
         "4k (4:3)",
         {"30 fps", "25 fps", "24 fps"},
         "30 fps"},
        {"p30.mp4",
         {"1080p - 30 fps", "Custom"},
         false,
         {"1080p", "960p", "720p", "480p"},
         "1080p",
         {"30 fps", "25 fps", "24 fps"},
         "30 fps"},
        {"p60.mp4",
         {"1080p - 60 fps", "1080p - 30 fps", "Custom"},
         true,
         {"1080p", "960p", "720p", "480p"},
         "1080p",
         {"60 fps", "50 fps", "48 fps", "30 fps", "25 fps", "24 fps"},
         "60 fps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.name, {c.name});
        trim(0, 1.2);
        openSave();
        EXPECT_EQ(options("KavroUIExportDropDown"), c.quality);
        EXPECT_EQ(chosen("KavroUIExportDropDown"), c.quality[0]);
        EXPECT_EQ(host->eval("$('.KavroUIExportDropDown .dropdown-option b').length").toInt(), c.boldHint ? 1 : 0);
        EXPECT_FALSE(visible(".KavroUICustomExportResDropDown .dropdown-selected"));
        EXPECT_EQ(lastOf("userShowExportOptions")["selected_option"].toString(), "source_res");
        choose("KavroUIExportDropDown", "Custom");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return visible(".KavroUICustomExportFpsDropDown .dropdown-selected"); }));
        EXPECT_EQ(options("KavroUICustomExportResDropDown"), c.rows);
        EXPECT_EQ(chosen("KavroUICustomExportResDropDown"), c.row);
        EXPECT_EQ(options("KavroUICustomExportFpsDropDown"), c.rates);
        EXPECT_EQ(chosen("KavroUICustomExportFpsDropDown"), c.rate);
        // Back to the source: the custom rows go.
        choose("KavroUIExportDropDown", c.quality[0]);
        ASSERT_TRUE(
            pluginhost::WaitFor([&] { return !visible(".KavroUICustomExportFpsDropDown .dropdown-selected"); }));
        // Closed by the user: trimming ends and the source plays again.
        const size_t sources = topic("modelSetSource").size();
        click(".clip-save-cancel");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() > sources; })) << console();
        EXPECT_EQ(lastOf("userStopEdit"), (QJsonObject{{"cancel", true}}));
        EXPECT_EQ(shown(), kumis.at(c.name));
        EXPECT_FALSE(visible(".clip-save-save"));
    }
    EXPECT_TRUE(work().empty());
}

// Each choice read back from its file with ffprobe: the source's size and
// rate, the recommended 1080p at 30000/1001 and a custom 720p at 25 fps;
// each lasts the trimmed stretch, carries the source's bit rate (or
// 15000000 without one), is named as the export names rule, and is the
// next item once trimming ends.
TEST_F(ClipSave, SavedClipsAreReadBackWithFfprobe) {
    ASSERT_NO_FATAL_FAILURE(startSaves({"p60.mp4", "p30.mp4"}, {{"p30.mp4", "m['BitRateBitsPerSecondKey']=0"}}));
    const std::string& p60 = SaveMedia().path.at("p60.mp4");
    const std::string folder = fs::path(p60).parent_path().string() + "/";
    const struct {
        const char* source;
        const char* quality;  // nullptr: the source's
        bool custom;
        double pointIn, duration;
        int width, height;
        const char* rate;
        const char* name;
    } cases[] = {
        {"p60.mp4", nullptr, false, 0.5, 1.5, 1920, 1080, "60/1", "p60-1"},
        {"p60.mp4", "1080p - 30 fps", false, 0, 1.2, 1920, 1080, "30000/1001", "p60-2"},
        {"p60.mp4", "Custom", true, 1.0, 1.25, 1280, 720, "25000/1001", "p60-3"},
        {"p30.mp4", nullptr, false, 0.4, 2.0, 1920, 1080, "30/1", "p30-1"},
    };
    size_t jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.source, {c.source, c.source == std::string("p60.mp4") ? "p30.mp4" : "p60.mp4"});
        trim(c.pointIn, c.duration);
        openSave();
        // The suggestion: a free name beside the source, before its dot.
        EXPECT_EQ(title().toStdString(), c.name);
        // The modal shows the stretch's middle frame (counted from its
        // start; the player's index may run one behind ffmpeg's).
        {
            const std::string& file = SaveMedia().path.at(c.source);
            const double fps = facadetest::Probed(file, "v:0", "nb_frames") / std::stod(Probe(file, "v:0", "duration"));
            const int first = int(std::floor(c.pointIn * fps)), last = int(std::floor((c.pointIn + c.duration) * fps));
            const int middle = first + (last - first) / 2;
            const QString src = host->eval("$('.clip-save-thumbnail').attr('src')").toString();
            QImage thumb;
            ASSERT_TRUE(thumb.loadFromData(QByteArray::fromBase64(src.mid(src.indexOf(',') + 1).toLatin1())));
            const double at = std::max(playertest::Psnr(Pixels(thumb), FrameOf(file, middle, thumb.size())),
                                       playertest::Psnr(Pixels(thumb), FrameOf(file, middle + 1, thumb.size())));
            EXPECT_GE(at, 30.0);
            EXPECT_GT(at, playertest::Psnr(Pixels(thumb), FrameOf(file, middle + 10, thumb.size())));
        }
        if (c.quality != nullptr)
            choose("KavroUIExportDropDown", c.quality);
        if (c.custom) {
            ASSERT_TRUE(
                pluginhost::WaitFor([&] { return visible(".KavroUICustomExportResDropDown .dropdown-selected"); }));
            choose("KavroUICustomExportResDropDown", "720p");
            choose("KavroUICustomExportFpsDropDown", "25 fps");
        }
        const size_t sources = topic("modelSetSource").size();
        const QJsonObject record = saveAs();
        ASSERT_FALSE(record.isEmpty());
        const std::string file = record["file_path"].toString().toStdString();
        EXPECT_EQ(file, folder + c.name + ".mp4");
        EXPECT_EQ(Probe(file, "v:0", "width"), std::to_string(c.width));
        EXPECT_EQ(Probe(file, "v:0", "height"), std::to_string(c.height));
        EXPECT_EQ(Probe(file, "v:0", "r_frame_rate"), c.rate);
        const std::string rate = c.rate;
        const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
        EXPECT_NEAR(videoSeconds(file), c.duration, 1.0 / fps + 1e-6);
        // The worker's job: the source's bit rate as ffprobe reads it, or
        // the default for a record without one.
        const auto described = work();
        ASSERT_EQ(described.size(), ++jobs);
        const QJsonObject preset = described.back()["export_preset"].toObject();
        const double bitRate = preset["export_format_properties"].toObject()["video_bit_rate"].toDouble();
        if (c.source == std::string("p30.mp4"))
            EXPECT_EQ(bitRate, 15000000.0);
        else
            EXPECT_EQ(bitRate, std::stod(Probe(p60, "", "bit_rate")));
        EXPECT_EQ(described.back()["export_file_path"].toString().toStdString(), file);
        // The worker's completion reached the page as 100 of 100.
        bool completed = false;
        for (const QJsonValue& v : topic("modelClipProgress"))
            completed = completed ||
                        (v.toObject()["numerator"].toDouble() == 100 && v.toObject()["denominator"].toDouble() == 100);
        EXPECT_TRUE(completed);
        // Trimming ends by moving to the new clip, placed after the source.
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() > sources; }, 20000)) << console();
        EXPECT_EQ(shown(), record["guid"].toString().toStdString());
        EXPECT_EQ(lastOf("userStopEdit"), QJsonObject());
        EXPECT_EQ(PythonJson(host->json("KavroApp.playerController._models.player._current_context_kumis"), "m[1]"),
                  "\"" + record["guid"].toString().toStdString() + "\"");
        EXPECT_FALSE(visible(".clip-save-save"));
    }
}

// An empty title saves nothing; the same request id answered twice saves
// once; the waiting screen's cancel stops the export and lets the next
// save run.
TEST_F(ClipSave, EmptyTitlesRepeatedAnswersAndCancelling) {
    // A worker that takes the jobs and never answers.
    ASSERT_NO_FATAL_FAILURE(startSaves({"p30.mp4"}, {}, {"--silent"}));
    const std::string& source = SaveMedia().path.at("p30.mp4");
    open("p30.mp4", {"p30.mp4"});
    trim(0, 1.5);
    openSave();
    host->eval("$('.KavroUIClipSaveModal #title').val('').trigger('keyup')");
    EXPECT_TRUE(host->eval("$('.clip-save-save').hasClass('button-disabled')").toBool());
    click(".clip-save-save");
    publish("userSaveEdit", R"({"share":false,"title":"","edit":{"point_in":0,"duration":1.5}})");
    pluginhost::Spin(500);
    EXPECT_TRUE(topic("userSaveEdit").size() == 1u &&
                topic("userSaveEdit")[0].toObject()["title"].toString().isEmpty());
    EXPECT_TRUE(heard("ExportPathReady").empty());
    EXPECT_TRUE(visible(".clip-save-save"));

    host->eval("$('.KavroUIClipSaveModal #title').val('first').trigger('keyup')");
    click(".clip-save-save");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return work().size() == 1; }, 20000)) << console();
    ASSERT_TRUE(visible(".clip-save-wait-cancel"));
    EXPECT_EQ(host->eval("$('.KavroUIClipSaveModal .progress-bar')[0].style.width").toString(), "1%");
    // The answer to the same request again: nothing more is written.
    ASSERT_EQ(heard("ExportPathReady").size(), 1u);
    // The model's first request id: its class name and 0.
    host->eval(QStringLiteral("KavroClipnShare.GetExportFilePathFromURL(%1, 'again', '', 'KavroPlayerModel0')")
                   .arg(QString::fromStdString(PythonJson("\"" + source + "\""))));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return heard("ExportPathReady").size() == 2; }));
    pluginhost::Spin(500);
    EXPECT_EQ(work().size(), 1u);

    // Cancelled while it is written: the worker is told, trimming ends.
    click(".clip-save-wait-cancel");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return !obs->matching("kavro/exporter_worker/+/command/cancel").empty(); }))
        << console();
    EXPECT_EQ(lastOf("userStopEdit"), (QJsonObject{{"cancel", true}}));
    EXPECT_EQ(host->json("KavroApp.playerController._models.player._pending_clip_path"), "null");
    // The next save is not refused.
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() >= 2; })) << console();
    pluginhost::Spin(300);
    trim(0, 1.5);
    openSave();
    // Custom with its drop-downs untouched: the suggested size and rate.
    const size_t selections = topic("userSelectExport").size();
    choose("KavroUIExportDropDown", "Custom");
    // The size's and the rate's drop-downs each announce the suggestion.
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("userSelectExport").size() == selections + 2; }));
    host->eval("$('.KavroUIClipSaveModal #title').val('second').trigger('keyup')");
    click(".clip-save-save");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return work().size() == 2; }, 20000)) << console();
    EXPECT_NE(work().back()["export_file_path"].toString().indexOf("second"), -1);
    EXPECT_EQ(lastOf("userSaveEdit")["custom_export"], true);
    const QJsonObject preset = work().back()["export_preset"].toObject();
    EXPECT_EQ(preset["width"].toInt(), 1920);
    EXPECT_EQ(preset["height"].toInt(), 1080);
    EXPECT_EQ(preset["frame_scale"].toInt(), host->eval("KavroEditPlayer.exportPropertyFrameScale").toInt());
    EXPECT_EQ(preset["frame_rate"].toInt(), host->eval("KavroEditPlayer.exportPropertyFrameRate").toInt());
}

// A failed export closes the waiting screen and does not block the next
// save.
TEST_F(ClipSave, FailedExportLetsTheNextSaveRun) {
    ASSERT_NO_FATAL_FAILURE(startSaves({"p30.mp4"}, {}, {"--ffmpeg", "/bin/false"}));
    open("p30.mp4", {"p30.mp4"});
    for (const char* name : {"one", "two"}) {
        SCOPED_TRACE(name);
        const size_t failures = topic("modelFailedClipSave").size();
        const size_t sources = topic("modelSetSource").size();
        trim(0, 1.5);
        openSave();
        host->eval(QStringLiteral("$('.KavroUIClipSaveModal #title').val('%1').trigger('keyup')").arg(name));
        click(".clip-save-save");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelFailedClipSave").size() > failures; }, 30000))
            << console();
        EXPECT_EQ(lastOf("modelFailedClipSave")["status"].toInt(), 3);
        EXPECT_TRUE(pluginhost::WaitFor([&] { return !visible(".clip-save-wait-cancel"); }));
        // Trimming ended: the source plays again.
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() > sources; })) << console();
        EXPECT_EQ(shown(), kumis.at("p30.mp4"));
        pluginhost::Spin(300);
    }
    EXPECT_EQ(work().size(), 2u);
    EXPECT_TRUE(topic("modelCompletedClipSave").empty());
}

// The photo grab after stepping, on 30 fps clips of 60 and 90 frames (the
// frame index 33 and 47) and a 4:3 clip of 45 frames at 30000/1001 (frame
// 24): the index, the frame the surface shows, the written JPEG, the page's
// preview and the Spotmark all name one frame of ffmpeg's; "x.MP4" suggests
// "x.jpg". The finished photo does not make the next trimming session move
// on.
TEST_F(ClipSave, PhotoGrabOfTheSteppedFrame) {
    ASSERT_NO_FATAL_FAILURE(startSaves({"p30.mp4", "x.MP4", "q43.mp4"}));
    const struct {
        const char* name;
        int steps;                   // from the middle
        const char *width, *height;  // of the photo
    } cases[] = {{"q43.mp4", 2, "4000", "3000"}, {"p30.mp4", 2, "1920", "1080"}, {"x.MP4", 3, "1920", "1080"}};
    const std::string kumi = kumis.at("x.MP4");
    QJsonObject record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& file = SaveMedia().path.at(c.name);
        const int frames = int(facadetest::Probed(file, "v:0", "nb_frames"));
        const auto [rate, scale] = facadetest::ProbedRateAndScale(file);
        open(c.name, c.name == std::string("q43.mp4") ? std::vector<std::string>{c.name}
                                                      : std::vector<std::string>{"p30.mp4", "x.MP4"});
        EXPECT_EQ(host->eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()").toInt(), frames);
        seek(0.5);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == frames / 2; })) << frameIndex();
        for (int i = 1; i <= c.steps; ++i) {
            click(".KavroUIPlayerFrameAdvButton button");
            ASSERT_TRUE(pluginhost::WaitFor([&] { return frameIndex() == frames / 2 + i; })) << frameIndex();
        }
        const int n = frames / 2 + c.steps;
        // The surface shows ffmpeg's frame of the index, not a neighbour.
        pluginhost::Spin(300);
        host->eval(QStringLiteral("KavroEditPlayer.RefreshVideo()"));
        pluginhost::Spin(300);
        int under = -1;
        double best = 0;
        for (int m = n - 2; m <= n + 2; ++m) {
            const double psnr = playertest::Psnr(shownPixels(), FrameAt(file, m, surfaceSize()));
            if (psnr > best) {
                best = psnr;
                under = m;
            }
        }
        ASSERT_GE(best, 25.0);
        EXPECT_EQ(under, n);

        const size_t done = topic("modelCompletedExtractFrame").size();
        click(".KavroUIPlayerActionBar .KavroUIPlayerExtractFrameButton button");
        const QString preview = QStringLiteral("$('.extract-frame-preview').attr('src') || ''");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return host->eval(preview).toString().startsWith("data:"); }, 20000))
            << console();
        const QString title = QString::fromStdString(fs::path(file).stem().string());
        ASSERT_TRUE(pluginhost::WaitFor([&] {
            return host->eval("$('.KavroUIPlayerExtractFrameModal #title').val()") == title;
        })) << console();
        EXPECT_EQ(topic("modelSuggestedFileName").back().toString(), title + ".jpg");
        click(".extract-frame-save");
        ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelCompletedExtractFrame").size() > done; }, 60000))
            << console();
        EXPECT_TRUE(pluginhost::WaitFor([&] { return !visible(".extract-frame-done"); }));
        record = lastOf("modelCompletedExtractFrame")["media"].toObject();
        const std::string jpeg = record["file_path"].toString().toStdString();
        EXPECT_EQ(jpeg, fs::path(file).parent_path().string() + "/" + title.toStdString() + ".jpg");
        EXPECT_EQ(Probe(jpeg, "v:0", "width"), c.width);
        EXPECT_EQ(Probe(jpeg, "v:0", "height"), c.height);
        // The job names the frame itself, counted in the source's frames.
        const QJsonObject preset = work().back()["export_preset"].toObject();
        EXPECT_EQ(preset["point_in_frame_index"].toInt(-1), n);
        EXPECT_DOUBLE_EQ(preset["source_frame_scale"].toDouble() / preset["source_frame_rate"].toDouble(),
                         double(scale) / rate);

        // The spotmark at the play head, in milliseconds of the source: a
        // time within frame n.
        const std::string id = kumis.at(c.name);
        ASSERT_TRUE(pluginhost::WaitFor([&] { return !tags<PVMsgAddSpotmarkReq>(id).empty(); }, 20000));
        const std::vector<int> spots = tags<PVMsgAddSpotmarkReq>(id);
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(int(std::floor(spots[0] / 1000.0 * scale / rate)), n) << spots[0];

        // Three pictures of one frame.
        QImage written(QString::fromStdString(jpeg));
        ASSERT_FALSE(written.isNull());
        QImage thumb;
        const QString src = host->eval(preview).toString();
        ASSERT_TRUE(thumb.loadFromData(QByteArray::fromBase64(src.mid(src.indexOf(',') + 1).toLatin1())));
        const std::vector<uint8_t> reference = FrameOf(file, n, written.size());
        EXPECT_GE(playertest::Psnr(Pixels(written), reference), 30.0);
        for (int neighbour : {n - 1, n + 1})
            EXPECT_GT(playertest::Psnr(Pixels(written), reference),
                      playertest::Psnr(Pixels(written), FrameOf(file, neighbour, written.size())) + 3);
        EXPECT_GE(playertest::Psnr(Pixels(thumb), FrameOf(file, n, thumb.size())), 30.0);
        EXPECT_GE(playertest::Psnr(Pixels(thumb), Pixels(written.scaled(thumb.size(), Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation))),
                  30.0);
    }

    // The photo follows the source in the context, but a trimming session
    // closed afterwards plays the source again.
    EXPECT_EQ(PythonJson(host->json("KavroApp.playerController._models.player._current_context_kumis")),
              "[\"" + kumis.at("p30.mp4") + "\",\"" + kumi + "\",\"" + record["guid"].toString().toStdString() + "\"]");
    const size_t sources = topic("modelSetSource").size();
    trim(0, 1.5);
    click(".KavroUIClipActionBar .KavroUIClipCancelButton button");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return topic("modelSetSource").size() > sources; })) << console();
    pluginhost::Spin(500);
    EXPECT_EQ(topic("modelSetSource").size(), sources + 1);
    EXPECT_EQ(shown(), kumi);
}

}  // namespace
