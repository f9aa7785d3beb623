// The player plug-in file loaded by the host's own window on a private Xvfb
// server (xcb) and a private broker, with the tests' page given by
// "-qrc-player": options through the root the host records; the window
// objects the page finds; the show rules; an ffmpeg-made clip's first frame
// on the surface (XGetImage of the window against ffmpeg's frame) and the
// page's colour there while hidden; the schema read by Python's json; the
// run mode from the analytics event on the bus; keys sent with QTest; and
// shutdown and destruction while service replies keep arriving.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "FacadeTestSupport.h"
#include "PluginHostSupport.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on

namespace {

namespace kt = kavro::testing;
using bustest::MqttObserver;
using pluginhost::Host;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

// The test page's colour (#3366cc) as B, G, R, and where it puts the video.
constexpr uint8_t kPage[3] = {0xCC, 0x66, 0x33};
const QRect kVideo(40, 30, 320, 240);

bool StartX() {
    if (!playertest::XEnvironment::up()) {
        return false;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    pluginhost::EnsureApplication();
    return true;
}

std::vector<std::string> Args(std::vector<std::string> extra = {}) {
    if (extra.empty()) {
        extra = {"-qrc-player", PLAYER_TEST_PAGES};
    }
    return extra;
}

// The surface's native child in the host window, null before it exists.
QWidget* SurfaceChild(Host& host) {
    for (QWidget* w : host.window().findChildren<QWidget*>()) {
        if (qstrcmp(w->metaObject()->className(), "GLWidget") == 0) {
            return w;
        }
    }
    return nullptr;
}

// The host window's pixels in a rectangle of its own, as B, G, R, A bytes.
std::vector<uint8_t> ReadWindow(Host& host, const QRect& r) {
    QApplication::processEvents();
    return playertest::ReadArea(host.window().winId(), r.x(), r.y(), r.width(), r.height());
}

// ffmpeg's first frame of a clip, converted to colour and scaled bilinearly
// to a size, as B, G, R, A bytes.
std::vector<uint8_t> FirstFrame(const std::string& clip, int width, int height) {
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    if (!kt::ffmpeg({"-i", clip, "-frames:v", "1", "-vf",
                     "format=bgra,scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear",
                     "-pix_fmt", "bgra", "-f", "rawvideo", out})) {
        return {};
    }
    const std::string bytes = kt::readFile(out);
    return playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A playlist file of the whole silent clip, as the "-json-player" option
// names one.
std::string PlaylistFile(const kt::TempDir& dir) {
    const std::string& clip = facadetest::SilentClip();
    const std::string file = dir.file("playlist.json");
    kt::writeFile(file, facadetest::Document({facadetest::VideoEntry(clip, facadetest::ClipSeconds(clip))},
                                             facadetest::Preset(320, 240)));
    return file;
}

class PlayerPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StartX()) {
            GTEST_SKIP() << "no Xvfb";
        }
    }
};

TEST_F(PlayerPlugin, OptionsThroughTheRecordedRoot) {
    kt::TempDir dir;
    const std::string playlist = PlaylistFile(dir);
    struct Case {
        std::vector<std::string> args;
        QString root;
        bool playlist;
    } cases[] = {
        // "-json-player" ends the scan: neither the fast probe nor the folder.
        {{"-json-player", playlist, "-kil-fast", "-qrc-player", PLAYER_TEST_PAGES}, QStringLiteral("qrc:"), true},
        {{"-kil-fast", "-qrc-player", PLAYER_TEST_PAGES, "-json-player", playlist},
         QStringLiteral(PLAYER_TEST_PAGES),
         false},
        {{"-qrc-player"}, QStringLiteral("qrc:"), false},
        {{"-json-player"}, QStringLiteral("qrc:"), false},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        Host host(PLAYER_PLUGIN_DIR, c.args);
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(host.start());  // the first page shown with "{}"
        EXPECT_EQ(host.root(QStringLiteral("qrc-player")), c.root);
        const int frames =
            host.eval(QStringLiteral("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()")).toInt();
        if (c.playlist) {
            EXPECT_EQ(frames, int(facadetest::Probed(facadetest::SilentClip(), "v:0", "nb_frames")));
        } else {
            EXPECT_LE(frames, 0);
        }
    }
}

TEST_F(PlayerPlugin, PageObjectsShowRulesSchemaAndRunMode) {
    Host host(PLAYER_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    MqttObserver bus(host.port());
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.subscribe("kavro/analytics/command/event"));
    ASSERT_TRUE(host.start());
    EXPECT_STREQ(host.plugin()->getPluginName(), "KavroPlayerPlugin");
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); }));
    EXPECT_EQ(host.json("windowObjects()"), host.json("names"));

    // Only a non-empty object, or exactly "{}", reaches the page.
    for (const char* text : {"{ }", "[1]", "not json", "{\"other\":1}", "{}"}) {
        host.plugin()->showPlugin(QString::fromUtf8(text));
    }
    EXPECT_EQ(host.json("shown"), R"(["{}","{\"other\":1}","{}"])");
    host.plugin()->hidePlugin();
    EXPECT_EQ(host.eval(QStringLiteral("hidden")).toInt(), 1);

    QString schema, preferences;
    host.plugin()->getConfigurationJSONSchema(schema);
    EXPECT_EQ(pluginhost::PythonJson(schema.toStdString()),
              R"x({"$schema":"http://json-schema.org/draft-04/schema#","properties":{"playlist":{"description":)x"
              R"x("playlist json of same format as passed to KavroEditQtPlayer::SetPlayList()","type":"string"}},)x"
              R"x("title":"KavroDesktopApp Player Plugin Configuration","type":"object"})x");
    host.plugin()->getPreferences(preferences);
    EXPECT_EQ(preferences, QStringLiteral("{}"));
    EXPECT_EQ(host.plugin()->setPreferences(QStringLiteral("{\"x\":1}")), 0);

    // One run-mode report, written by the client in lower case.
    const auto events = bus.waitFor("kavro/analytics/command/event", 1);
    std::vector<std::string> modes;
    for (const auto& e : events) {
        const std::string text = e.payload.substr(0, e.payload.find('\0'));
        if (pluginhost::PythonJson(text, "json.loads(m['payload'])['event']['event_type']") == "\"initialize\"") {
            modes.push_back(pluginhost::PythonJson(text, "json.loads(m['payload'])['event']['playback_mode']"));
        }
    }
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(modes[0] == "\"gpu\"" || modes[0] == "\"cpu\"") << modes[0];
}

// The clip's first frame where the page put the video; hidden, the page's
// colour shows there; shown again, the frame.
TEST_F(PlayerPlugin, ShowsTheClipsFirstFrameAndHidesIt) {
    const std::string& clip = facadetest::SilentClip();
    ASSERT_FALSE(clip.empty());
    Host host(PLAYER_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); }));
    QWidget* child = SurfaceChild(host);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(host.eval(QStringLiteral("added")).toInt(), 0);

    host.plugin()->showPlugin(QStringLiteral("{\"file_path\":\"%1\"}").arg(QString::fromStdString(clip)));
    EXPECT_EQ(host.eval(QStringLiteral("shown[shown.length - 1]")).toString().toStdString(),
              "{\"file_path\":\"" + clip + "\"}");
    EXPECT_EQ(host.eval(QStringLiteral("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()")).toInt(),
              int(facadetest::Probed(clip, "v:0", "nb_frames")));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return child->isVisible(); }));
    const QRect at(child->mapTo(&host.window(), QPoint(0, 0)), child->size());
    EXPECT_EQ(at.size(), kVideo.size());
    const std::vector<uint8_t> frame = FirstFrame(clip, at.width(), at.height());
    ASSERT_FALSE(frame.empty());
    double psnr = 0;
    EXPECT_TRUE(pluginhost::WaitFor(
        [&] {
            psnr = playertest::Psnr(ReadWindow(host, at), frame);
            return psnr >= 30;
        },
        5000))
        << "PSNR " << psnr;

    const auto pageColour = [&] {
        const auto p = ReadWindow(host, QRect(at.center(), QSize(1, 1)));
        return p.size() == 4 && p[0] == kPage[0] && p[1] == kPage[1] && p[2] == kPage[2];
    };
    host.view()->hide();
    host.view()->show();  // shown as a widget, not yet by the host
    EXPECT_TRUE(pluginhost::WaitFor(pageColour, 5000));
    EXPECT_FALSE(child->isVisible());
    host.plugin()->showPlugin(QStringLiteral("{}"));
    EXPECT_TRUE(pluginhost::WaitFor(
        [&] {
            host.eval(QStringLiteral("KavroEditPlayer.RefreshVideo()"));
            psnr = playertest::Psnr(ReadWindow(host, at), frame);
            return psnr >= 30;
        },
        5000))
        << "PSNR " << psnr << " visible " << child->isVisible() << " " << pageColour();
}

TEST_F(PlayerPlugin, TransportKeysAndFullScreen) {
    Host host(PLAYER_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); }));
    QWidget* view = host.view();
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(host.window().triggeredMenuItems(),
              QStringList({QStringLiteral("stepBackwardMenuItem"), QStringLiteral("stepForwardMenuItem")}));
    EXPECT_TRUE(pluginhost::WaitFor([&] { return host.json("keys") == "[32]"; }, 3000))
        << "Space reaches the page outside full screen: " << host.json("keys");

    host.eval(QStringLiteral("KavroPlayerPlugin.enterFullScreenPlayer()"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.window().isFullScreen(); }));
    EXPECT_TRUE(host.eval(QStringLiteral("KavroPlayerPlugin.isFullScreenPlayer()")).toBool());
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(host.window().triggeredMenuItems().mid(2),
              QStringList({QStringLiteral("playPauseMenuItem"), QStringLiteral("stepBackwardMenuItem")}));
    EXPECT_EQ(host.json("keys"), "[32]");
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !host.window().isFullScreen(); }));
    EXPECT_EQ(host.json("fullScreen"), R"(["enter","exit"])");
    host.eval(QStringLiteral("KavroPlayerPlugin.toggleFullScreenPlayer()"));
    EXPECT_TRUE(host.window().isFullScreen());
    host.eval(QStringLiteral("KavroPlayerPlugin.toggleFullScreenPlayer()"));
    EXPECT_FALSE(host.window().isFullScreen());
    EXPECT_EQ(host.json("fullScreen"), R"(["enter","exit","enter","exit"])");
}

// The deprecated slots log and answer nothing; the surface objects are there.
// A new document of the page gets every object again, the same ones: the
// second createServices makes nothing new.
TEST_F(PlayerPlugin, DeprecatedSlotsSurfaceObjectsAndReload) {
    Host host(PLAYER_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); }));
    EXPECT_EQ(host.json("[KavroPlayerPlugin.thumbnail(), KavroPlayerPlugin.requestFileThumbnail(1, 2, 'x'),"
                        " KavroPlayerPlugin.requestPixmapThumbnail(1, 2), KavroPlayerPlugin.clearThumbnailRequests()]"),
              "[null,null,null,null]");
    EXPECT_EQ(host.json("[typeof KavroPlayerPlugin.opengl(), typeof KavroPlayerPlugin.touch(),"
                        " KavroPlayerPlugin.opengl() === KavroOpenGL]"),
              R"(["object","object",true])");

    // Every object shows the page its own members alone (objectName is
    // QObject's), in both documents.
    const QString names = QStringLiteral(
        "[KavroEditPlayer, KavroEditVisualizer, KavroMediaService, KavroClipnShare, KavroOpenGL,"
        " KavroThumbnailGenerator].map(function (o) { return typeof o.objectName; })");
    const std::string before = host.json(names);
    EXPECT_EQ(before, R"(["undefined","undefined","undefined","undefined","undefined","undefined"])");
    // The same page as a new document, as a navigation would make one.
    host.eval(QStringLiteral("window.oldDocument = true"));
    QWebFrame* frame = host.view()->page()->mainFrame();
    host.view()->setHtml(frame->toHtml(), frame->baseUrl());
    ASSERT_TRUE(pluginhost::WaitFor([&] {
        return host.eval(QStringLiteral("!window.oldDocument && typeof surfaceReady !== 'undefined' && surfaceReady"))
            .toBool();
    }));
    EXPECT_EQ(host.json("windowObjects()"), host.json("names"));
    EXPECT_EQ(host.json(names), before);
}

// The thumbnail thread's image reaches the page as JPEG in Base64: Python's
// base64 decodes it, djpeg reads a JPEG of the thumbnail size, and its
// pixels are ffmpeg's first frame.
TEST_F(PlayerPlugin, ThumbnailsReachThePageAsBase64Jpeg) {
    const std::string& clip = facadetest::SilentClip();
    ASSERT_FALSE(clip.empty());
    Host host(PLAYER_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); }));
    EXPECT_EQ(host.json("KavroPlayerPlugin.thumbnailGenerator() === KavroThumbnailGenerator"), "true");
    host.eval(QStringLiteral("KavroThumbnailGenerator.addPlaylistSource('%1');"
                             "KavroThumbnailGenerator.queueThumbnailPixmapRequest('first', '%1', 0, 0)")
                  .arg(QString::fromStdString(clip)));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("thumbs.length")).toInt() == 1; }));
    EXPECT_EQ(host.json("thumbs[0][0]"), R"("first")");

    kt::TempDir dir;
    const std::string text = dir.file("thumb.b64"), jpeg = dir.file("thumb.jpg");
    ASSERT_TRUE(kt::writeFile(text, host.eval(QStringLiteral("thumbs[0][1]")).toString().toStdString()));
    ASSERT_EQ(kt::run({"python3", "-c",
                       "import base64,sys;open(sys.argv[2],'wb').write(base64.b64decode(open(sys.argv[1]).read(),"
                       "validate=True))",
                       text, jpeg})
                  .exitCode,
              0);
    kt::DjpegImage image;
    ASSERT_TRUE(kt::djpeg(jpeg, &image));
    EXPECT_EQ(image.components, 3u);
    // A file source renders at the clip's own size.
    EXPECT_EQ(image.width, facadetest::Probed(clip, "v:0", "width"));
    EXPECT_EQ(image.height, facadetest::Probed(clip, "v:0", "height"));
    std::vector<uint8_t> bgra;
    for (size_t i = 0; i + 2 < image.samples.size(); i += 3) {
        bgra.insert(bgra.end(),
                    {uint8_t(image.samples[i + 2]), uint8_t(image.samples[i + 1]), uint8_t(image.samples[i]), 255});
    }
    // JPEG at its default quality over the thread's own scaling.
    EXPECT_GE(playertest::Psnr(bgra, FirstFrame(clip, int(image.width), int(image.height))), 25.0);
}

// The page objects and proxies go while replies keep arriving: through the
// host's shutdown, and destroyed by the host without cleanup.
TEST_F(PlayerPlugin, EndsWhileRepliesArrive) {
    pluginhost::EndWhileRepliesArrive(
        PLAYER_PLUGIN_DIR, Args(),
        {{"kavro/media/command/mediainfo", R"({"msgGUID":"MediaService::MediaSet","Media":[]})"},
         {"kavro/media/command/mediainfo", R"({"msgGUID":"MediaService::MediaRemoved","Media":{"Kumi":"k1"}})"},
         {"kavro/system/status/internet", R"({"InternetConnected":true})"}});
}

}  // namespace
