// Gauge editing and frame grabs through the player facade over the real
// engine and overlay engine, on a camera clip with a telemetry track that
// shows the tests' "Ride" gauges.
// Positions and scales are read back from the overlay's JSON with Python's
// json, in both playlists; grabbed frames are compared with ffmpeg's decode.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "GaugeTestSupport.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

namespace {

using namespace facadetest;
using namespace gaugetest;
using namespace SXMediaPlayerError;

struct Gauge {
    std::string name;
    double x = 0, y = 0, scale = 0;
    bool visible = false;
};

// The gauges of an overlay JSON text as Python's json reads them.
std::vector<Gauge> GaugesOf(const QString& json) {
    T::TempDir dir;
    const std::string file = dir.file("entry.json");
    T::writeFile(file, json.toStdString());
    const T::ProcessResult r = T::run({"python3", "-c",
                                       "import json,sys\n"
                                       "for g in json.load(open(sys.argv[1]))['telemetry_entry']['gauges']:\n"
                                       "    print(g['gauge_name'], repr(float(g['pos_x'])), repr(float(g['pos_y'])), "
                                       "repr(float(g['scale'])), int(g['visible']))\n",
                                       file});
    std::vector<Gauge> gauges;
    std::istringstream lines(r.out);
    Gauge g;
    int visible = 0;
    while (lines >> g.name >> g.x >> g.y >> g.scale >> visible) {
        g.visible = visible != 0;
        gauges.push_back(g);
    }
    return gauges;
}

class GaugeEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlaytest::StartedOverlayEngine().ok) << "gpsbabel cannot make the overlay data";
        if (Clip().path.empty())
            GTEST_SKIP() << "ffmpeg could not make the telemetry clip";
        testing::internal::CaptureStdout();
        const int loaded = player.SetPlayList(QString::fromStdString(gaugetest::Document()));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, ERROR_OKAY);
        ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        ASSERT_EQ(player.enginePlayer()->AddMediaPlayerVisualizer(&output), ERROR_OKAY);
    }
    void TearDown() override {
        if (player.enginePlayer())
            player.enginePlayer()->RemoveMediaPlayerVisualizer(&output);
    }
    // The gauges of each playlist's entry, read from its own overlay.
    std::vector<Gauge> GaugesIn(SXMediaPlayerPlayList* list) {
        std::string json;
        EXPECT_EQ(list->LockVisualTracksMapLock(), ERROR_OKAY);
        auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(list->GetPlayListEntryVisual(0, 0));
        if (video)
            video->GetTelemetryEntryJSON(json);
        list->UnlockVisualTracksMapLock();
        return GaugesOf(QString::fromStdString(json));
    }
    // Gauge `index` as the facade's JSON and both playlists hold it; the
    // three agree.
    Gauge Held(int index) {
        const std::vector<Gauge> facade = GaugesOf(player.GetTelemetryEntryJSON());
        const std::vector<Gauge> playback = GaugesIn(player.playbackPlayList());
        const std::vector<Gauge> extraction = GaugesIn(player.frameExtractionPlayList());
        EXPECT_EQ(facade.size(), 3u);
        if (facade.size() <= size_t(index) || playback.size() != facade.size() || extraction.size() != facade.size())
            return {};
        for (const auto* other : {&playback, &extraction}) {
            EXPECT_EQ((*other)[index].x, facade[index].x);
            EXPECT_EQ((*other)[index].y, facade[index].y);
            EXPECT_EQ((*other)[index].scale, facade[index].scale);
            EXPECT_EQ((*other)[index].visible, facade[index].visible);
        }
        return facade[index];
    }
    struct Box {
        float x = 0, y = 0, width = 0, height = 0;
    };
    Box BoxOf(int index) {
        Box b;
        EXPECT_TRUE(player.GetGaugeDimensions(index, &b.x, &b.y, &b.width, &b.height));
        return b;
    }

    Page page;
    KavroEditQtPlayer player{page.frame()};
    FrameSizedOutput output;
};

TEST_F(GaugeEditing, HitTestsAndHandlesFollowTheSelectionBoxes) {
    const Box panel = BoxOf(0);
    ASSERT_GT(panel.width, 36);
    const int x = int(panel.x), y = int(panel.y);
    EXPECT_EQ(player.GetSelectedGaugeIndex(x + 20, y + 20, kW, kH), 0);
    EXPECT_EQ(player.GetGaugeIndexByName(QStringLiteral("Bar")), 1);
    const Box bar = BoxOf(1);
    EXPECT_EQ(player.GetSelectedGaugeIndex(int(bar.x) + 5, int(bar.y) + 5, kW, kH), 1);
    EXPECT_EQ(player.GetSelectedGaugeIndex(5, kH - 5, kW, kH), -1);
    EXPECT_EQ(player.GetGaugeIndexByName(QStringLiteral("NoSuchGauge")), -1);
    // A hidden container (no width) converts nothing.
    int ix = 7, iy = 7;
    EXPECT_FALSE(player.ConvertMouseCoordinates(x + 20, y + 20, 0, 0, &ix, &iy));
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 0);
    EXPECT_EQ(player.GetSelectedGaugeIndex(x + 20, y + 20, 0, 0), -1);
    // A window drawn at twice the page's pixels: page points are halved.
    EXPECT_TRUE(player.ConvertMouseCoordinates(x / 2 + 10, y / 2 + 10, kW / 2, kH / 2, &ix, &iy));
    EXPECT_EQ(ix, (x / 2 + 10) * 2);
    EXPECT_EQ(iy, (y / 2 + 10) * 2);

    const int right = int(panel.x + panel.width), bottom = int(panel.y + panel.height);
    const struct {
        int x, y, handle;
    } cases[] = {{x + 17, y + 17, 0},    {x + 18, y + 18, -1}, {x - 17, y - 17, 0},  {right - 5, y + 5, 1},
                 {right + 5, bottom, 2}, {x, bottom - 17, 3},  {x + 60, y + 60, -1}, {right + 18, bottom, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(player.GetSelectedResizeHandleIndex(0, c.x, c.y, kW, kH), c.handle) << c.x << "," << c.y;
    EXPECT_EQ(player.GetSelectedResizeHandleIndex(7, x, y, kW, kH), -1);
}

TEST_F(GaugeEditing, DragsMoveTheGaugeInBothPlayListsAndKeepAThirdInside) {
    const Box before = BoxOf(0);
    const Gauge start = Held(0);
    const int px = int(before.x) + 30, py = int(before.y) + 30;
    // The press point keeps its place on the gauge.
    player.MoveGauge(0, px + 100, py + 50, px, py, kW, kH);
    Gauge moved = Held(0);
    EXPECT_EQ(moved.x, start.x + 100);
    EXPECT_EQ(moved.y, start.y + 50);
    player.MoveGauge(0, px + 140, py + 70, px, py, kW, kH);
    moved = Held(0);
    EXPECT_EQ(moved.x, start.x + 140);
    EXPECT_EQ(moved.y, start.y + 70);
    // A new press in the same column as the last starts a new drag: the
    // gauge does not jump to the old press offset.
    const Box now = BoxOf(0);
    const int qx = px, qy = py + 60;
    player.MoveGauge(0, qx, qy, qx, qy, kW, kH);
    EXPECT_EQ(Held(0).x, moved.x);
    EXPECT_EQ(Held(0).y, moved.y);
    // Far past the right and top edges: two thirds may leave the frame.
    player.MoveGauge(0, qx + 5000, qy - 5000, qx, qy, kW, kH);
    const Gauge edge = Held(0);
    EXPECT_EQ(edge.x, int(kW - now.width / 3));
    EXPECT_EQ(edge.y, int(-(now.height - now.height / 3)));
}

TEST_F(GaugeEditing, CornerResizesScaleAboutTheOppositeCorner) {
    const Box b = BoxOf(0);
    const Gauge start = Held(0);
    const int right = int(b.x + b.width), bottom = int(b.y + b.height);
    // Bottom-right 60 pixels further right: the width grows by 60.
    player.CalculateNewGaugeScale(0, 2, right + 60, bottom, kW, kH);
    const double wider = (b.width + 60 + 0.0) / b.width;
    Gauge g = Held(0);
    EXPECT_NEAR(g.scale, start.scale * wider, 1e-5);
    EXPECT_EQ(g.x, start.x);
    EXPECT_EQ(g.y, start.y);
    // Top-left 30 pixels up and left: grows, and the bottom-right corner
    // stays where it was.
    const Box b2 = BoxOf(0);
    player.CalculateNewGaugeScale(0, 0, int(b2.x) - 30, int(b2.y) - 30, kW, kH);
    const Box b3 = BoxOf(0);
    EXPECT_NEAR(b3.x + b3.width, b2.x + b2.width, 1.5);
    EXPECT_NEAR(b3.y + b3.height, b2.y + b2.height, 1.5);
    EXPECT_GT(b3.width, b2.width);
    // Down to 50 pixels or less, or past two thirds of the frame: nothing.
    const Gauge kept = Held(0);
    player.CalculateNewGaugeScale(0, 2, int(b3.x) + 40, int(b3.y) + 40, kW, kH);
    player.CalculateNewGaugeScale(0, 2, int(b3.x) + 1400, int(b3.y + b3.height), kW, kH);
    EXPECT_EQ(Held(0).scale, kept.scale);
    EXPECT_EQ(Held(0).x, kept.x);
    // An ordinary factor through the scale slot, once in each playlist.
    player.SetGaugeScale(1, 1.5);
    EXPECT_NEAR(Held(1).scale, 1.5, 1e-6);
}

TEST_F(GaugeEditing, AlphaVisibilityTemplatesAndSpeed) {
    EXPECT_EQ(player.GetGaugeAlpha(1), 1.0);
    player.SetGaugeAlpha(1, 0.25);
    EXPECT_NEAR(player.GetGaugeAlpha(1), 0.25, 1e-6);
    ASSERT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
    EXPECT_NEAR(player.GetGaugeAlpha(1), 0.25, 1e-6) << "the playback playlist";
    ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    player.SetGaugeVisible(2, false);
    EXPECT_FALSE(Held(2).visible);
    EXPECT_TRUE(Held(0).visible);
    // The camera's 3D speed is 15.10 m/s throughout.
    EXPECT_NEAR(player.GetTelemetryEntryMaxSpeed(), 15.1, 0.2);

    QSignalSpy updated(&player, SIGNAL(TelemetryEntryUpdated(QString)));
    player.EmitTelemetryEntryUpdated();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated[0][0].toString(), player.GetTelemetryEntryJSON());
    QSignalSpy templates(&player, SIGNAL(OnGetGaugeTemplatesResponse(QString)));
    player.GetGaugeTemplates(QStringLiteral("en"));
    ASSERT_EQ(templates.count(), 1);
    EXPECT_NE(templates[0][0].toString().indexOf(QStringLiteral("\"template_name\":\"Ride\"")), -1)
        << templates[0][0].toString().toStdString();
    QSignalSpy names(&player, SIGNAL(OnGetGaugeNamesFromTemplateResponse(QString)));
    player.GetGaugeNamesFromTemplate(QStringLiteral("en"), QStringLiteral("Ride"));
    player.GetGaugeNamesFromTemplate(QStringLiteral("en"), QStringLiteral("NoSuchTemplate"));
    ASSERT_EQ(names.count(), 2);
    EXPECT_NE(names[0][0].toString().indexOf(QStringLiteral("\"gauge_name\":\"Panel\"")), -1);
}

TEST_F(GaugeEditing, GrabbedFramesDifferFromFfmpegOnlyInsideTheMovedGauge) {
    const Box before = BoxOf(0);
    player.MoveGauge(0, int(before.x) + 600, int(before.y) + 400, int(before.x) + 10, int(before.y) + 10, kW, kH);
    std::vector<Box> boxes = {BoxOf(0), BoxOf(1), BoxOf(2)};
    ASSERT_GE(boxes[0].x, before.x + 500);
    const unsigned frame = 5;
    QImage image;
    ASSERT_TRUE(player.getImageFrame(frame, &image));
    ASSERT_EQ(image.width(), int(kW));
    ASSERT_EQ(image.height(), int(kH));
    const std::vector<uint8_t>& decoded = Clip().frames[frame];
    size_t differentInside = 0, differentOutside = 0;
    for (unsigned y = 0; y < kH; ++y) {
        const uint8_t* row = image.constScanLine(int(y));
        for (unsigned x = 0; x < kW; ++x) {
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return x + 2 >= b.x && x < b.x + b.width + 2 && y + 2 >= b.y && y < b.y + b.height + 2;
            });
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs |= row[x * 4 + c] != decoded[(size_t(y) * kW + x) * 4 + c];
            (inside ? differentInside : differentOutside) += differs;
        }
    }
    EXPECT_EQ(differentOutside, 0u) << "the old place of the panel shows the clip again";
    EXPECT_GT(differentInside, size_t(200) * 100);
}

TEST(FrameGrab, FullSizeFrameOnTheCpuIsFfmpegsFrame) {
    Page page;
    KavroEditQtPlayer player{page.frame()};
    const std::string& clip = FourThreeClip();
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto decoded = playerobjecttest::Decoded(clip, 640, 480);
    ASSERT_EQ(decoded.size(), 30u);
    QImage image;
    EXPECT_FALSE(player.getImageFrame(0, &image)) << "nothing loaded";
    ASSERT_EQ(
        player.SetPlayList(QString::fromStdString(Document({VideoEntry(clip, ClipSeconds(clip))}, Preset(640, 480)))),
        ERROR_OKAY);
    for (unsigned frame : {0u, 13u, 29u}) {
        ASSERT_TRUE(player.getImageFrame(frame, &image));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.width(), 640);
        std::vector<uint8_t> got;
        for (int y = 0; y < image.height(); ++y)
            got.insert(got.end(), image.constScanLine(y), image.constScanLine(y) + 640 * 4);
        EXPECT_EQ(playerobjecttest::LargestDifference(got, decoded[frame]), 0) << "frame " << frame;
    }
}

}  // namespace
