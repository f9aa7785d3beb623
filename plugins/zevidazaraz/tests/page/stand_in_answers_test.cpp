// The storyteller in the host fed by the stand-in services as a user meets
// it: footage indexed without a subtype (as watch folders add it) shows its
// length, video icon and four thumbnails in the source bin; the edit view's
// waveform is drawn from the music stand-in's answer, bar for bar the peaks
// Python computes from ffmpeg's decoding of the song; the song's template
// is taken once without a refused answer; and a storyboard box opens the
// moment editor by a double click and by its pencil.
#include "StoryPageFixture.h"

namespace {

using namespace storypage;

class StandInAnswers : public StoryPage {
protected:
    // A 4 s clip added to the media stand-in without a subtype, and the
    // storyteller opened with it, past its welcome. Returns: its kumi.
    std::string openWithClip() {
        const std::string clip = media.file("KAV0001.MP4");
        EXPECT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "gradients=s=320x240:r=30:d=4:speed=0.05", "-pix_fmt",
                                "yuv420p", "-c:v", "libx264", "-f", "mp4", clip}));
        EXPECT_TRUE(WriteStorySongData(material));
        startPage();
        if (HasFatalFailure()) {
            return std::string();
        }
        const std::string kumi = addMedia(clip);
        EXPECT_FALSE(kumi.empty());
        plugin()->showPlugin(QString::fromStdString("{\"media\":[\"" + kumi + "\"]}"));
        EXPECT_TRUE(waitTrue(QStringLiteral("document.querySelectorAll('[data-kumi] .source-bin--marks').length === 1")))
            << consoleText();
        EXPECT_TRUE(waitTrue(QStringLiteral("!$('.KavroUIStoryLoadingOverlay .overlay').hasClass('open')")))
            << consoleText();
        EXPECT_TRUE(click(QStringLiteral(".story-first-time-skip")));
        EXPECT_TRUE(waitTrue(QStringLiteral("!$('.KavroUIStoryFirstTimeModal').is(':visible')"))) << consoleText();
        return kumi;
    }
    QString row(const std::string& kumi) { return QStringLiteral("[data-kumi=\"%1\"]").arg(QString::fromStdString(kumi)); }
};

TEST_F(StandInAnswers, SourceRowAndWaveformShowWhatTheStandInsAnswer) {
    const std::string kumi = openWithClip();
    ASSERT_FALSE(kumi.empty());
    const std::string clip = media.file("KAV0001.MP4");

    // The row: the video icon, the length ffprobe measures, four loaded
    // thumbnails of four different pictures.
    const QString r = row(kumi);
    EXPECT_EQ(eval(QStringLiteral("$('%1 .source-bin--type i').attr('class')").arg(r)), "icon icon-videoglyph");
    const long seconds = std::lround(std::stod(kt::probeStream(clip, "v:0")["duration"]));
    EXPECT_EQ(eval(QStringLiteral("$('%1 .source-bin--duration').text()").arg(r)),
              eval(QStringLiteral("KavroApp.KavroTime.getInstance().formatSeconds(%1)").arg(seconds)));
    EXPECT_TRUE(waitTrue(QStringLiteral("(function () { var imgs = $('%1 .source-bin--local .source-bin--thumb img')"
                                        ".toArray(); var seen = {}; imgs.forEach(function (i) { seen[i.src] = 1; });"
                                        " return imgs.length === 4 && Object.keys(seen).length === 4 &&"
                                        " imgs.every(function (i) { return i.complete && i.naturalWidth > 0; });"
                                        " })()")
                             .arg(r)))
        << json(QStringLiteral("$('%1 .source-bin--thumb img').map(function () { return this.src; }).get()").arg(r));

    // A moment, and the edit view's waveform: one bar per sample, each as
    // tall as the square root of the song's peak in its part.
    ASSERT_TRUE(click(r + QStringLiteral(" .source-bin--marks"), 0.5));
    ASSERT_TRUE(pagetest::waitFor([&] { return storyboard().size() == 1; }, 10000)) << consoleText();
    const QString bars = QStringLiteral(
        "$('.waveform-cover span').filter(function () { return $(this).children().length > 0; }).first().children()");
    ASSERT_TRUE(waitTrue(bars + QStringLiteral(".length > 10"))) << consoleText();
    const std::string values = json(
        bars + QStringLiteral(".map(function () { var h = parseFloat(this.style.height) / 100; return h * h; }).get()"));
    const int count = eval(bars + QStringLiteral(".length")).toInt();
    EXPECT_LT(musictest::WaveformDifference(material.file("click120.m4a"), values, 0, 4, count), 1e-3) << values;
    // The clicks show: some bars are tall, most are not.
    EXPECT_EQ(eval(QStringLiteral("String(%1.filter(function () { return parseFloat(this.style.height) > 50; })"
                                  ".length > 0)")
                       .arg(bars)),
              "true");

    // Every template answer was one the page asked for.
    EXPECT_EQ(consoleText().find("Error new song template"), std::string::npos) << consoleText();
}

TEST_F(StandInAnswers, StoryboardBoxOpensTheMomentEditor) {
    const std::string kumi = openWithClip();
    ASSERT_FALSE(kumi.empty());
    ASSERT_TRUE(click(row(kumi) + QStringLiteral(" .source-bin--marks"), 0.5));
    ASSERT_TRUE(pagetest::waitFor([&] { return storyboard().size() == 1; }, 10000)) << consoleText();
    ASSERT_TRUE(waitTrue(QStringLiteral("$('.storyboard-moment[data-momentid]').length === 1")));
    const QString box = QStringLiteral(".storyboard-moment[data-momentid=\"%1\"]")
                            .arg(eval(QStringLiteral("$('.storyboard-moment[data-momentid]').attr('data-momentid')")));
    const QString editorOpen = QStringLiteral("$('.KavroUIManualEditView').is(':visible')");
    ASSERT_EQ(eval(QStringLiteral("String(%1)").arg(editorOpen)), "false");

    // A double click as the window system delivers it.
    QPoint at;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            at = centreOf(box);
            return at.x() >= 0;
        },
        10000));
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &dbl);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(waitTrue(editorOpen)) << consoleText();

    // Closed again, then opened by the box's pencil.
    publish(QStringLiteral("userCloseMoment"));
    ASSERT_TRUE(waitTrue(QStringLiteral("!") + editorOpen));
    QTest::mouseMove(view(), at);
    pluginhost::Spin(50);
    ASSERT_TRUE(click(box + QStringLiteral(" .moment-edit")));
    EXPECT_TRUE(waitTrue(editorOpen)) << consoleText();
}

}  // namespace
