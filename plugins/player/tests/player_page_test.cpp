// The player facade on a real page in the web kit (offscreen): the page
// loads a document and plays it to the end; the play-head and end-of-playlist
// signals, raised on the engine's notifier thread, reach the page's own
// handlers on the GUI thread. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <atomic>

#include "FacadeTestSupport.h"
#include "kavro/playerplugin/KavroEditQtAudiblizer.h"
#include "kavro/playerplugin/KavroEditQtGlobalStatics.h"
#include "kavro/playerplugin/KavroEditQtMediaMetadata.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"

namespace {

using namespace facadetest;

// A text as a script's string literal.
QString Literal(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

TEST(PlayerPage, PlayHeadAndEndOfPlayListReachThePageOnTheGuiThread) {
    if (SilentClip().empty() || FourThreeClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clips";
    pagetest::ensureApplication();
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    KavroEditQtPlayer* player = nullptr;
    view.addPageObject([&](QWebFrame* frame) { return player = new KavroEditQtPlayer(frame); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    ASSERT_NE(player, nullptr);
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroEditPlayer"});

    std::atomic<int> offThread{0}, emitted{0};
    auto onGuiThread = [&] {
        ++emitted;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offThread;
    };
    QObject::connect(player, &KavroEditQtPlayer::NormalizedPlayheadLocation, onGuiThread);
    QObject::connect(player, &KavroEditQtPlayer::PlaybackStoppedInternally, onGuiThread);

    const std::string& clip = SilentClip();
    const unsigned frames = Probed(clip, "v:0", "nb_frames");
    const std::string text = Document({VideoEntry(clip, ClipSeconds(clip))}, Preset(320, 240));
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlayList(" + Literal(text) + ")"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.m_playlistSrc").toStdString(), text);
    EXPECT_EQ(view.eval("KavroEditPlayer.frameExtractionPropertyWidth"), "320");
    EXPECT_EQ(view.eval("KavroEditPlayer.GetFrameExtractionPropertyHeight()"), "240");
    EXPECT_EQ(view.eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()"), QString::number(frames));
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlayHeadLocationNotificationPeriodMilliseconds(50)"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlaySpeed(1)"), "0");
    ASSERT_TRUE(pagetest::waitFor([&] { return !pagetest::firstArguments(frame, "PlaybackStoppedInternally").empty(); },
                                  20000));
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlaySpeed(0)"), "0");
    pagetest::waitFor([] { return false; }, 200);

    const auto counts = pagetest::firstArguments(frame, "PlayablePlayListFrameCount");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].toInt(), int(frames));
    const auto stopped = pagetest::firstArguments(frame, "PlaybackStoppedInternally");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].toObject(), (QJsonObject{{"event", "natural_end_of_playlist"}}));
    // Each play-head report is followed by its frame index, which agrees
    // with the normalized value ((frame + 0.25) / frames).
    const QJsonArray records = pagetest::recordedSignals(frame);
    int reports = 0;
    double last = -1;
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject r = records[i].toObject();
        if (r.value("signal").toString() != "NormalizedPlayheadLocation")
            continue;
        ++reports;
        const double value = r.value("args").toArray()[0].toDouble();
        EXPECT_GE(value, last);
        EXPECT_LE(value, 1.0);
        last = value;
        ASSERT_LT(i + 1, records.size());
        const QJsonObject next = records[i + 1].toObject();
        EXPECT_EQ(next.value("signal").toString(), "FrameIndexPlayheadLocation");
        const int index = next.value("args").toArray()[0].toInt();
        EXPECT_LT(index, int(frames));
        EXPECT_NEAR(value, std::min(1.0, (index + 0.25) / frames), 1.0 / frames + 1e-9);
    }
    EXPECT_GE(reports, 2);
    EXPECT_GT(emitted.load(), 0);
    EXPECT_EQ(offThread.load(), 0);

    // The page's own calls: a seek while paused answers the frame index.
    EXPECT_EQ(view.eval("KavroEditPlayer.SetFrameIndexPlayheadLocation(5)"), "0");
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("KavroEditPlayer.GetFrameIndexPlayheadLocation()") == "5"; }));
    // The one-clip load through the page, with and without the swap.
    EXPECT_EQ(view.eval("KavroEditPlayer.SetVideoEntryFilePath(" + Literal(FourThreeClip()) + ")"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.SetVideoEntryFilePath(" + Literal(FourThreeClip()) + ", true)"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()"),
              QString::number(Probed(FourThreeClip(), "v:0", "nb_frames")));
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlayList(null)"), "5");
    EXPECT_EQ(view.eval("KavroEditPlayer.FreePlayListCache()"), "0");
}

}  // namespace

namespace {

// The five page objects under their window names, called by the page: the
// metadata object hands itself back so that the page reads its properties
// at once, and the player takes output objects the page passes.
TEST(PlayerPage, EveryObjectJoinsThePageUnderItsName) {
    if (HdClip().empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    pagetest::ensureApplication();
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([](QWebFrame* frame) { return new KavroEditQtPlayer(frame); });
    view.addPageObject([](QWebFrame* frame) { return new KavroEditQtMediaMetadata(frame); });
    view.addPageObject([](QWebFrame* frame) { return new KavroEditQtAudiblizer(frame); });
    view.addPageObject([](QWebFrame* frame) { return new KavroEditQtVisualizer(frame, nullptr); });
    view.addPageObject([](QWebFrame* frame) { return new KavroEditQtGlobalStatics(frame); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    QWebFrame* frame = view.page()->mainFrame();
    pagetest::recordSignals(frame, {"KavroEditMediaMetadata"});

    const QString read = view.eval("KavroEditMediaMetadata.Metadata(" + Literal(HdClip()) + ").num_frames");
    EXPECT_EQ(read.toUInt(), Probed(HdClip(), "v:0", "nb_frames"));
    EXPECT_EQ(view.eval("KavroEditMediaMetadata.frame_width"), "1280");
    EXPECT_EQ(view.eval("KavroEditMediaMetadata.video_properties_valid"), "true");
    ASSERT_TRUE(pagetest::waitFor([&] { return !pagetest::firstArguments(frame, "MediaMetadataReady").empty(); }));
    const QJsonObject ready = pagetest::firstArguments(frame, "MediaMetadataReady")[0].toObject();
    EXPECT_EQ(ready.value("path").toString().toStdString(), HdClip());
    EXPECT_EQ(unsigned(ready.value("audio_sample_rate").toInt()), Probed(HdClip(), "a:0", "sample_rate"));

    EXPECT_EQ(view.eval("KavroEditAudibilizer.GetNormalizedVolume()"), "0");
    EXPECT_EQ(view.eval("KavroEditAudibilizer.SetNormalizedVolume(0.5)"), "1");
    EXPECT_EQ(view.eval("KavroEditVisualizer.VerboseErrors(true)"), "0");
    EXPECT_EQ(view.eval("KavroEditGlobalStatics.StaticsAcquired()"), "false");
    // Outputs without their engine part are refused; the player's own slots.
    EXPECT_EQ(view.eval("KavroEditPlayer.SetAudiblizer(KavroEditAudibilizer)"), "2");
    EXPECT_EQ(view.eval("KavroEditPlayer.AddVisualizer(KavroEditVisualizer)"), "2");
    EXPECT_EQ(view.eval("KavroEditPlayer.SetAudiblizer(KavroEditVisualizer)"), "2");
    EXPECT_EQ(view.eval("KavroEditPlayer.RemoveAudiblizer()"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.SetExportPropertyMaxFrameDimensions(1280, 720)"), "0");
    EXPECT_EQ(view.eval("KavroEditPlayer.exportPropertyFrameWidth"), "1920");
    EXPECT_EQ(view.eval("KavroEditPlayer.SetPlayList(" +
                        Literal(Document({VideoEntry(HdClip(), ClipSeconds(HdClip()))})) + ")"),
              "0");
    // The export suggestion keeps within the page's limits.
    EXPECT_LE(view.eval("KavroEditPlayer.exportPropertyFrameWidth").toUInt(), 1280u);
    EXPECT_LE(view.eval("KavroEditPlayer.GetExportPropertyFrameHeight()").toUInt(), 720u);
    EXPECT_EQ(view.eval("KavroEditPlayer.highestResVisualPropertyFrameWidth"), "1280");
    EXPECT_EQ(view.eval("KavroEditPlayer.GetPlaySpeed()"), "0");
}

}  // namespace
