// The storyteller plug-in file loaded by the host's own window on a private
// Xvfb server and a private broker, with the tests' page given by
// "-qrc-storyteller": options through the root the host records; the window
// objects the page finds; the schema read by Python's json; the retired
// slots; the music object against the stand-in music service (material made
// by ffmpeg), the bus connected once; a page-requested thumbnail against
// ffmpeg's frame; the space key and full screen; cleanup while the page
// still drives the visualizer; and shutdown while replies keep arriving.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "MusicMaterial.h"
#include "PluginHostSupport.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/zevidazaraz/ZevidazarazPlugin.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on
#undef KeyPress
#undef KeyRelease

namespace {

namespace kt = kavro::testing;
using bustest::MqttObserver;
using kavro::services::testing::ServiceProcess;
using pluginhost::Host;
using pluginhost::PythonJson;

const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

std::vector<std::string> Args() {
    return {"-qrc-storyteller", ZEVIDAZARAZ_TEST_PAGES};
}

class StoryPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!playertest::XEnvironment::up()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pluginhost::EnsureApplication();
    }
    static bool SurfaceReady(Host& host) {
        return pluginhost::WaitFor([&] { return host.eval(QStringLiteral("surfaceReady")).toBool(); });
    }
};

TEST_F(StoryPlugin, OptionsThroughTheRecordedRoot) {
    struct Case {
        std::vector<std::string> args;
        QString root;
    } cases[] = {
        {{"-kil-fast", "-qrc-storyteller", ZEVIDAZARAZ_TEST_PAGES, "-qrc-storyteller", "/nowhere"},
         QStringLiteral(ZEVIDAZARAZ_TEST_PAGES)},
        {{"-qrc-storyteller"}, QStringLiteral("qrc:")},
        {{"--size", "800x600"}, QStringLiteral("qrc:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Host host(ZEVIDAZARAZ_PLUGIN_DIR, c.args);
        ASSERT_TRUE(host.ready());
        host.start();
        EXPECT_EQ(host.root(QStringLiteral("qrc-storyteller")), c.root);
    }
}

TEST_F(StoryPlugin, ShowsTheTestPageWithItsObjects) {
    Host host(ZEVIDAZARAZ_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(SurfaceReady(host));
    EXPECT_STREQ(host.plugin()->getPluginName(), "KavroStoryPlugin");
    EXPECT_EQ(host.json("windowObjects()"), host.json("names"));
    EXPECT_EQ(host.json("[KavroStoryPlugin.opengl() === KavroOpenGL, KavroStoryPlugin.touch(),"
                        " KavroStoryPlugin.thumbnailGenerator() === KavroThumbnailGenerator,"
                        " KavroStoryPlugin.isFullScreenPlayer()]"),
              "[true,null,true,false]");
    // The retired slots log their notice, answer nothing and leave the
    // plug-in running.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg && m.startsWith(QLatin1String("Warning: ")))
                warnings << m;
        });
    EXPECT_EQ(host.json("[KavroStoryPlugin.thumbnail(), KavroStoryPlugin.requestFileThumbnail(1, 2, 'x'),"
                        " KavroStoryPlugin.requestPixmapThumbnail(1, 2), KavroStoryPlugin.clearThumbnailRequests()]"),
              "[null,null,null,null]");
    qInstallMessageHandler(previous);
    QStringList expected;
    for (const char* slot : {"thumbnail", "requestFileThumbnail", "requestPixmapThumbnail", "clearThumbnailRequests"})
        expected
            << QStringLiteral("Warning: %1() is deprecated. We should use thumbnailGenerator() instead.").arg(slot);
    EXPECT_EQ(warnings, expected);

    EXPECT_EQ(host.json("shown"), R"(["{}"])");
    host.plugin()->showPlugin(QStringLiteral("{\"kumi\":\"x\"}"));
    host.plugin()->hidePlugin();
    EXPECT_EQ(host.json("shown"), R"(["{}","{\"kumi\":\"x\"}"])");
    EXPECT_EQ(host.eval(QStringLiteral("hidden")).toInt(), 1);

    QString schema, preferences = QStringLiteral("x");
    host.plugin()->getConfigurationJSONSchema(schema);
    host.plugin()->getPreferences(preferences);
    EXPECT_EQ(PythonJson(schema.toStdString(), "[m['$schema'],m['title'],m['type'],list(m['properties'].values())]"),
              R"(["http://json-schema.org/draft-04/schema#","KavroApp Zevidazaraz Plugin Configuration","object",)"
              R"([{"description":"<description of property in string format>","type":"<property data type>"}]])");
    EXPECT_EQ(preferences, QStringLiteral("{}"));
    EXPECT_EQ(host.plugin()->setPreferences(QStringLiteral("{\"a\":1}")), 0);
}

// The page reaches the stand-in music service through "KavroMusicService":
// the catalog, a template that arrives byte for byte, a waveform, the
// download announcement. A second uiReady connects nothing new, and each
// request is answered once.
TEST_F(StoryPlugin, MusicObjectThroughTheStandInService) {
    musictest::Material material;
    ASSERT_TRUE(material.ok());
    Host host(ZEVIDAZARAZ_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    MqttObserver bus(host.port());
    ASSERT_TRUE(bus.subscribe("kavro/zevidazaraz/status/presence"));
    ASSERT_TRUE(bus.subscribe("kavro/music/command/+"));
    ServiceProcess service(MUSIC_SERVICE, host.port(), {"--material", material.folder()});
    ASSERT_TRUE(service.started());
    ASSERT_EQ(bus.waitFor("kavro/music/command/ready", 1, 10000).size(), 1u);
    ASSERT_TRUE(host.start());
    host.plugin()->uiReady();
    host.eval(
        QStringLiteral("KavroMusicService.MusicCatalogRequest(); KavroMusicService.SongTemplateRequest('9');"
                       "KavroMusicService.WaveformDataRequest('7', '4', '8', '', '');"
                       "KavroMusicService.VideoCatalogRequest()"));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("music.length")).toInt() >= 6; }, 20000))
        << host.json("music");
    pluginhost::Spin(500);
    EXPECT_EQ(bus.matching("kavro/zevidazaraz/status/presence").size(), 1u) << "connected once";
    const std::string got = host.json("music");
    EXPECT_EQ(PythonJson(got, "sorted(n for n,t in m)"),
              R"(["DownloadingSong","MusicCatalogResponse","SongTemplateResponse","UpdateSongInfo",)"
              R"("VideoCatalogResponse","WaveformDataResponse"])");
    EXPECT_EQ(
        PythonJson(got, "[json.loads(t)['song_data'] for n,t in m if n=='SongTemplateResponse']"),
        PythonJson(QJsonDocument(QJsonArray{QString::fromStdString(musictest::TemplateText(musictest::Tracks()[1]))})
                       .toJson(QJsonDocument::Compact)
                       .toStdString()));
    EXPECT_EQ(
        PythonJson(got, "[[s['id'] for s in json.loads(t)['templates']] for n,t in m if n=='MusicCatalogResponse']"),
        "[[7,9,8]]");
    EXPECT_EQ(PythonJson(got,
                         "[[w['song_id'],w['num_samples'],len(json.loads(w['waveform_data'])['waveform']['values'])] for w in "
                         "[json.loads(t) for n,t in m if n=='WaveformDataResponse']]"),
              R"([["7",8,8]])");
    EXPECT_EQ(PythonJson(got, "[json.loads(t) for n,t in m if n=='DownloadingSong']"), R"([{"song_id":"9"}])");
}

// A thumbnail the page asks the thumbnail thread for reaches the page as
// Base64 JPEG; Python's base64 decodes it and djpeg reads it; its pixels are
// ffmpeg's first frame of the clip.
TEST_F(StoryPlugin, PageRequestedThumbnailIsTheClipsFrame) {
    kt::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "gradients=s=320x240:r=25:d=1", "-pix_fmt", "yuv420p", "-c:v",
                            "libx264", "-qp", "10", clip}));
    Host host(ZEVIDAZARAZ_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(SurfaceReady(host));
    host.eval(QStringLiteral("KavroThumbnailGenerator.addPlaylistSource('%1');"
                             "KavroThumbnailGenerator.queueThumbnailPixmapRequest('first', '%1', 0, 0)")
                  .arg(QString::fromStdString(clip)));
    ASSERT_TRUE(pluginhost::WaitFor([&] { return host.eval(QStringLiteral("thumbs.length")).toInt() == 1; }, 20000));
    EXPECT_EQ(host.json("thumbs[0][0]"), R"("first")");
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
    ASSERT_EQ(image.components, 3u);
    std::vector<uint8_t> bgra;
    for (size_t i = 0; i + 2 < image.samples.size(); i += 3) {
        bgra.insert(bgra.end(),
                    {uint8_t(image.samples[i + 2]), uint8_t(image.samples[i + 1]), uint8_t(image.samples[i]), 255});
    }
    const std::string raw = dir.file("frame.raw");
    ASSERT_TRUE(
        kt::ffmpeg({"-i", clip, "-frames:v", "1", "-vf",
                    "scale=" + std::to_string(image.width) + ":" + std::to_string(image.height) + ":flags=bilinear",
                    "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
    const std::string bytes = kt::readFile(raw);
    EXPECT_GE(playertest::Psnr(bgra, playertest::Opaque(std::vector<uint8_t>(bytes.begin(), bytes.end()))), 30.0);
}

// Space counts as handled, and triggers play/pause only in full screen;
// other keys are not handled, Escape's release among them.
// Entering full screen twice has the effect of once; leaving when not full
// screen announces nothing.
TEST_F(StoryPlugin, SpaceKeyAndFullScreen) {
    Host host(ZEVIDAZARAZ_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(SurfaceReady(host));
    // A virtual call: the plug-in's code is in its file only.
    auto* story = static_cast<ZevidazarazPlugin*>(host.view());
    auto key = [&](int code) {
        QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier);
        return story->keyEvent(&e);
    };
    const int menuItems = host.window().triggeredMenuItems().size();
    host.eval(QStringLiteral("KavroStoryPlugin.exitFullScreenPlayer()"));
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_FALSE(key(Qt::Key_Escape));
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(host.view(), &escape);
    EXPECT_EQ(host.window().triggeredMenuItems().size(), menuItems) << "not full screen";
    EXPECT_EQ(host.json("fullScreen"), "[]");

    host.eval(QStringLiteral("KavroStoryPlugin.enterFullScreenPlayer(); KavroStoryPlugin.enterFullScreenPlayer()"));
    EXPECT_EQ(host.json("KavroStoryPlugin.isFullScreenPlayer()"), "true");
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(host.window().triggeredMenuItems().mid(menuItems), QStringList{QStringLiteral("playPauseMenuItem")});
    host.eval(QStringLiteral("KavroStoryPlugin.exitFullScreenPlayer(); KavroStoryPlugin.exitFullScreenPlayer()"));
    EXPECT_EQ(host.json("fullScreen"), R"(["exit"])");
    EXPECT_EQ(host.json("KavroStoryPlugin.isFullScreenPlayer()"), "false");
}

// After cleanup the page may still place and show the video and the host
// may ask for a redraw: the visualizer has let go of the released surface,
// so nothing draws into it (AddressSanitizer would see it in the
// sanitizer build). Calling loadUi again makes no second surface.
TEST_F(StoryPlugin, CleanupLeavesNoVisualizerOnTheReleasedSurface) {
    Host host(ZEVIDAZARAZ_PLUGIN_DIR, Args());
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(SurfaceReady(host));
    auto* story = static_cast<ZevidazarazPlugin*>(host.view());
    std::map<QString, QString> roots;
    story->loadUi(roots);
    pluginhost::Spin(100);
    int surfaces = 0;
    for (QWidget* w : host.window().findChildren<QWidget*>())
        surfaces += qstrcmp(w->metaObject()->className(), "GLWidget") == 0;
    EXPECT_EQ(surfaces, 1);

    story->cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(story->getOpenGLWidget(), nullptr);
    host.eval(
        QStringLiteral("KavroEditVisualizer.setPosition(0, 0, 100, 100); KavroEditVisualizer.setVisible(true);"
                       "KavroEditVisualizer.initialize(); KavroEditPlayer.RefreshVideo()"));
    story->RefreshGLSurface();
    EXPECT_EQ(host.json("[KavroStoryPlugin.opengl(), KavroStoryPlugin.isFullScreenPlayer()]"), "[null,false]");
    host.eval(QStringLiteral("KavroStoryPlugin.enterFullScreenPlayer()"));
    host.plugin()->showPlugin(QStringLiteral("{}"));
    EXPECT_EQ(host.json("shown.length"), "2");
}

// The page objects and proxies go while replies keep arriving: through the
// host's shutdown, and destroyed by the host without cleanup.
TEST_F(StoryPlugin, EndsWhileRepliesArrive) {
    pluginhost::EndWhileRepliesArrive(
        ZEVIDAZARAZ_PLUGIN_DIR, Args(),
        {{"kavro/music/command/songtemplateresponse",
          R"({"msgGUID":"Music::PVSongTemplateResponseMsg","SongId":7,"SongTemplate":"{}"})"},
         {"kavro/music/command/catalogresponse",
          R"({"msgGUID":"Music::PVMusicCatalogResponseMsg","MusicCatalog":"{}"})"},
         {"kavro/media/command/mediainfo", R"({"msgGUID":"MediaService::MediaSet","Media":[]})"}});
}

}  // namespace
