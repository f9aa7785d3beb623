// The demonstration ride in the player, as its page object plays it: the
// clip with its own telemetry as the overlay's data and the bundle's imperial
// ride template. A frame grabbed from the player is ffmpeg's decode of the
// clip except inside the boxes the template puts its gauges in, and inside
// them it differs from the decode. The reference decode follows the clip's
// colour description (BT.601, as its picture was made).
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "DemoRideSupport.h"
#include "FacadeTestSupport.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"

namespace {

namespace kt = kavro::testing;

constexpr unsigned kW = 1920, kH = 1080;

TEST(DemoRidePlayer, AGrabbedFrameIsTheClipWithTheGaugesInTheirBoxes) {
    kt::TempHome home;
    kt::TempDir data;
    const std::string ride = demoride::SeedRideAndStartOverlay(data);
    ASSERT_FALSE(ride.empty());

    facadetest::Page page;
    KavroEditQtPlayer player{page.frame()};
    const std::string telemetry =
        R"(,"telemetry_entry":{"version":1,"enabled":"true","files":[{"file_name":")" + ride +
        R"(","file_offset_seconds":0}],"language":"en","template_name":"Kavro_Ride_Imperial"})";
    ::testing::internal::CaptureStdout();
    const int loaded = player.SetPlayList(QString::fromStdString(
        facadetest::Document({facadetest::VideoEntry(ride, 10, telemetry)}, facadetest::Preset(kW, kH, 1001, 30000))));
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, SXMediaPlayerError::ERROR_OKAY);

    struct Box {
        float x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Box> boxes(5);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(player.GetGaugeDimensions(i, &boxes[i].x, &boxes[i].y, &boxes[i].width, &boxes[i].height)) << i;
    }
    const unsigned frame = 90;
    QImage image;
    ASSERT_TRUE(player.getImageFrame(frame, &image));
    ASSERT_EQ(image.width(), int(kW));
    ASSERT_EQ(image.height(), int(kH));

    kt::TempDir dir;
    const std::string raw = dir.file("frame.raw");
    ASSERT_TRUE(kt::ffmpeg({"-i", ride, "-vf", "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", "-f",
                            "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string decoded = kt::readFile(raw);
    ASSERT_EQ(decoded.size(), size_t(kW) * kH * 4);
    size_t differentInside = 0, differentOutside = 0;
    for (unsigned y = 0; y < kH; ++y) {
        const uint8_t* row = image.constScanLine(int(y));
        for (unsigned x = 0; x < kW; ++x) {
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return x + 2 >= b.x && x < b.x + b.width + 2 && y + 2 >= b.y && y < b.y + b.height + 2;
            });
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs |= row[x * 4 + c] != static_cast<uint8_t>(decoded[(size_t(y) * kW + x) * 4 + c]);
            }
            (inside ? differentInside : differentOutside) += differs;
        }
    }
    EXPECT_EQ(differentOutside, 0u);
    EXPECT_GT(differentInside, size_t(5) * 100 * 50) << "the gauges show";
}

}  // namespace
