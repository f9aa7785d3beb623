// The overlay window and its scrub-bar page in the real web kit
// (offscreen), over a real player facade with an ffmpeg-made clip: the
// page's window objects, drags of the knob with QTest mouse events moving
// the engine's play head to t = (x - 2m) / (W - 3m), the knob following the
// play head in the rendered canvas, and an overlay too narrow for a track.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <memory>

#include "FacadeTestSupport.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playersurface/AppOverlayWebView.h"
#include "kavro/pluginshell/PageTest.h"

namespace {

using namespace SXMediaPlayerError;

constexpr int kMargin = 20;
constexpr int kFrames = 150;

// 150 frames of 320 x 240 without sound: play-head steps of 1/150.
const std::string& LongClip() {
    static const std::string path = facadetest::MakeClip("long.mp4", "320x240", "30000/1001", kFrames, false);
    return path;
}

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(LongClip().empty());
        ASSERT_EQ(player_.SetPlayList(QString::fromStdString(
                      facadetest::Document({facadetest::VideoEntry(LongClip(), facadetest::ClipSeconds(LongClip()))}))),
                  ERROR_OKAY);
        ASSERT_EQ(player_.SetPlaySpeed(0), ERROR_OKAY);
        overlay_ = std::make_unique<AppOverlayWebView>(&owner_, &player_);
        overlay_->doResizeOverlay(QRect(0, 0, 500, 100));
        overlay_->doShowOverlay();
        ASSERT_TRUE(pagetest::waitFor([&] { return eval("document.readyState") == "complete"; }));
    }
    QString eval(const QString& script) { return overlay_->page()->mainFrame()->evaluateJavaScript(script).toString(); }
    // Presses on the canvas at x and drags by dx along the bar.
    void drag(int x, int dx) {
        const int y = overlay_->height() - 30;
        QTest::mousePress(overlay_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::mouseMove(overlay_.get(), QPoint(x + dx / 2, y));
        QTest::mouseRelease(overlay_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x + dx, y));
        player_.enginePlayer()->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent();
    }
    // The page as the web kit renders it.
    QImage rendered() {
        QImage image(overlay_->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        overlay_->page()->mainFrame()->render(&painter);
        return image;
    }
    static bool near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2 && qAlpha(a) == 255;
    }

    const bool application_ = (pagetest::ensureApplication(), true);
    pagetest::TestHost host_;
    pagetest::TestView owner_{&host_};
    KavroEditQtPlayer player_{nullptr};
    std::unique_ptr<AppOverlayWebView> overlay_;
};

TEST_F(Overlay, WindowAndPageObjects) {
    EXPECT_EQ(eval("document.title"), "TKA Player Overlay");
    EXPECT_EQ(eval("[typeof KavroPlayerOverlay, typeof qkavroapp, typeof TKASettings, typeof KavroPlayerPlugin, "
                   "typeof KavroEditQtPlayer].join()"),
              "object,object,object,object,object");
    EXPECT_EQ(eval("KavroPlayerPlugin === KavroPlayerOverlay"), "false");
    const Qt::WindowFlags flags = overlay_->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::SplashScreen);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(overlay_->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(overlay_->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(overlay_->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(overlay_->page()->mainFrame()->scrollBarPolicy(Qt::Horizontal), Qt::ScrollBarAlwaysOff);

    QSignalSpy shown(overlay_.get(), &AppOverlayWebView::showOverlay);
    QSignalSpy hidden(overlay_.get(), &AppOverlayWebView::hideOverlay);
    QSignalSpy resized(overlay_.get(), &AppOverlayWebView::resizeOverlay);
    overlay_->doHideOverlay();
    EXPECT_FALSE(overlay_->isVisible());
    overlay_->doShowOverlay();
    EXPECT_TRUE(overlay_->isVisible());
    overlay_->doResizeOverlay(QRect(10, 20, 300, 80));
    EXPECT_EQ(overlay_->geometry(), QRect(10, 20, 300, 80));
    EXPECT_EQ((std::vector<int>{shown.count(), hidden.count(), resized.count()}), (std::vector<int>{1, 1, 1}));
}

// Each drag goes on from where the knob is; beyond the ends the knob stays
// on the track.
TEST_F(Overlay, DraggingTheKnobMovesThePlayHead) {
    const int width = 500, length = width - 3 * kMargin;
    struct Case {
        int dx;
        int knob;
    } cases[] = {{220, 260}, {1000, width - kMargin}, {-110, 370}, {-2000, 2 * kMargin}, {44, 84}};
    int knob = 2 * kMargin;
    for (const Case& c : cases) {
        SCOPED_TRACE("drag by " + std::to_string(c.dx));
        drag(knob, c.dx);
        knob = c.knob;
        const double t = double(knob - 2 * kMargin) / length;
        EXPECT_NEAR(player_.GetNormalizedPlayheadLocation(), t, 1.0 / kFrames);
    }
}

TEST_F(Overlay, TheKnobFollowsThePlayHead) {
    // The facade reports the play head while it plays; here the report of a
    // play head of 0.5 arrives as it would then.
    emit player_.NormalizedPlayheadLocation(0.5);
    const int middle = 2 * kMargin + (500 - 3 * kMargin) / 2, y = 100 - 30;
    const QRgb knob = qRgb(0x00, 0x66, 0x99), track = qRgb(0x66, 0x99, 0x00);
    QImage image;
    // The fade-in takes a second; the bar is drawn fully then, the knob in
    // the middle with the track on both sides.
    EXPECT_TRUE(pagetest::waitFor(
        [&] {
            image = rendered();
            return near(image.pixel(middle, y), knob) && near(image.pixel(middle - 30, y), track) &&
                   near(image.pixel(middle + 30, y), track);
        },
        5000))
        << std::hex << image.pixel(middle, y) << " " << image.pixel(middle - 30, y);
    EXPECT_FALSE(near(image.pixel(2 * kMargin, y), knob)) << "not at the start";
    EXPECT_EQ(qAlpha(image.pixel(middle, 10)), 0) << "transparent above the bar";
}

// Showing again during a fade restarts it: once hidden, no fade goes on
// drawing the bar.
TEST_F(Overlay, ShowingAgainRestartsTheFade) {
    overlay_->doShowOverlay();
    overlay_->doShowOverlay();
    const int y = 100 - 30;
    ASSERT_TRUE(pagetest::waitFor([&] { return qAlpha(rendered().pixel(100, y)) == 255; }));
    pagetest::waitFor([] { return false; }, 300);
    overlay_->doHideOverlay();
    overlay_->doResizeOverlay(overlay_->geometry());
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(qAlpha(rendered().pixel(100, y)), 0);
}

// An overlay narrower than three margins has no track: drags leave the play
// head where it is.
TEST_F(Overlay, NoTrackLeavesThePlayHeadAlone) {
    ASSERT_EQ(player_.SetNormalizedPlayheadLocation(0.25), ERROR_OKAY);
    ASSERT_EQ(player_.enginePlayer()->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
    const double before = player_.GetNormalizedPlayheadLocation();
    overlay_->doResizeOverlay(QRect(0, 0, 50, 100));
    ASSERT_TRUE(pagetest::waitFor([&] { return eval("window.innerWidth") == "50"; }));
    drag(40, 5);
    drag(40, -30);
    EXPECT_DOUBLE_EQ(player_.GetNormalizedPlayheadLocation(), before);
}

}  // namespace
