// White-balance measurement: the square a point and size select, the scale
// of each bit depth, the gains of a colour, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

using namespace SXMediaPlayerError;

constexpr unsigned kW = 8, kH = 6;

// The engine runs on the CPU, without the run-mode probe (an OpenGL context
// that takes seconds on a software driver).
[[maybe_unused]] const bool kCpuRunMode = (kil_force_runmode(1), true);

// A BGRA image whose pixel (c, r) is blue 10c, green 10r, red 100 + c + r.
std::unique_ptr<SXMediaPlayerImage> Gradient() {
    auto image = std::make_unique<SXMediaPlayerImage>();
    EXPECT_EQ(image->Alloc(kW, kH, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1), 0u);
    uint8_t* p = image->Buffer();
    for (unsigned r = 0; r < kH; ++r)
        for (unsigned c = 0; c < kW; ++c, p += 4) {
            p[0] = uint8_t(10 * c);
            p[1] = uint8_t(10 * r);
            p[2] = uint8_t(100 + c + r);
            p[3] = 255;
        }
    return image;
}

}  // namespace

TEST(WhiteBalance, TheSquareAroundThePoint) {
    auto image = Gradient();
    struct Case {
        double x, y;
        unsigned size;
        unsigned c0, c1, r0, r1;  // the columns and rows averaged
    };
    const Case cases[] = {
        {0.5, 0.5, 1, 4, 4, 3, 3},   // the centre pixel: (7 * 0.5 rounded up, 5 * 0.5 rounded up)
        {0.0, 0.0, 4, 0, 1, 0, 1},   // the top-left corner
        {1.0, 1.0, 3, 6, 7, 4, 5},   // cut by the bottom-right corner
        {0.5, 0.5, 4, 2, 5, 1, 4},   // even: one less to the right and below
        {0.5, 0.5, 99, 0, 7, 0, 5},  // the whole image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.size));
        double r = -1, g = -1, b = -1;
        ASSERT_EQ(SXMediaPlayer::MeasureNormalizedRGB(image.get(), c.x, c.y, c.size, &r, &g, &b), 0u);
        const double meanC = (c.c0 + c.c1) / 2.0, meanR = (c.r0 + c.r1) / 2.0;
        EXPECT_NEAR(b, 10 * meanC / 255, 1e-12);
        EXPECT_NEAR(g, 10 * meanR / 255, 1e-12);
        EXPECT_NEAR(r, (100 + meanC + meanR) / 255, 1e-12);
    }
}

TEST(WhiteBalance, TenBitSamplesScaleTo1023) {
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(4, 4, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST, SXMediaPlayerEnums::BITDEPTH_10, 0), 0u);
    auto* samples = reinterpret_cast<uint16_t*>(image.Buffer());
    for (int i = 0; i < 16; ++i) {
        samples[3 * i] = 1023;
        samples[3 * i + 1] = 512;
        samples[3 * i + 2] = 0;
    }
    double r = 0, g = 0, b = 1;
    ASSERT_EQ(SXMediaPlayer::MeasureNormalizedRGB(&image, 0.3, 0.6, 2, &r, &g, &b), 0u);
    EXPECT_EQ(r, 1.0);
    EXPECT_DOUBLE_EQ(g, 512.0 / 1023);
    EXPECT_EQ(b, 0.0);
}

TEST(WhiteBalance, MeasurementsThatAreRefused) {
    auto image = Gradient();
    double r, g, b;
    EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(image.get(), 0.5, 0.5, 0, &r, &g, &b), ERROR_INVALID_ARG);
    EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(image.get(), 1.5, 0.5, 1, &r, &g, &b), ERROR_INVALID_ARG);
    EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(image.get(), 0.5, 0.5, 1, &r, nullptr, &b), ERROR_INVALID_ARG);
    SXMediaPlayerImage empty;
    EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(&empty, 0.5, 0.5, 1, &r, &g, &b), ERROR_OP_FAILED);
    SXMediaPlayerImage zeroWide;
    if (zeroWide.Alloc(0, 4, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1) == 0) {
        EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(&zeroWide, 0.5, 0.5, 1, &r, &g, &b), ERROR_OP_FAILED);
    }
    SXMediaPlayerImage yuv;
    ASSERT_EQ(yuv.Alloc(8, 8, SXMediaPlayerEnums::COLORSPACE_YUV422_PACKED_UYVY, SXMediaPlayerEnums::BITDEPTH_8, 0),
              0u);
    EXPECT_EQ(SXMediaPlayer::MeasureNormalizedRGB(&yuv, 0.5, 0.5, 1, &r, &g, &b), ERROR_INVALID_RET_VAL);

    // On a player: the size is refused before anything is rendered, and
    // without a playlist there is no frame.
    SXMediaPlayer player;
    EXPECT_EQ(player.GetNormalizedRGB(0.5, 0.5, 0, SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST, &r, &g, &b, false),
              ERROR_INVALID_ARG);
    EXPECT_EQ(player.GetNormalizedRGB(0.5, 0.5, 3, SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST, &r, &g, &b, false),
              ERROR_OP_FAILED);
}

TEST(WhiteBalance, GainsMakeTheLargestChannelOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double r, g, b;
        SXMediaPlayerError::Type result;
        double gr, gg, gb;
    };
    const Case cases[] = {
        {0.5, 0.25, 0.5, ERROR_OKAY, 1, 2, 1},        {0.2, 0.2, 0.2, ERROR_OKAY, 1, 1, 1},
        {0.2, 0.8, 0.4, ERROR_OKAY, 4, 1, 2},         {0.1, 0.2, 0.4, ERROR_OKAY, 4, 2, 1},
        {0.5, 0.0, 0.25, ERROR_OKAY, 1, inf, 2},      {1.5, 0.2, 0.2, ERROR_INVALID_ARG, 0, 0, 0},
        {0.2, -0.1, 0.2, ERROR_INVALID_ARG, 0, 0, 0}, {nan, 0.2, 0.3, ERROR_OP_FAILED, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
        double gr = 0, gg = 0, gb = 0;
        ASSERT_EQ(SXMediaPlayer::GetWBFromNormalizedRGB(c.r, c.g, c.b, &gr, &gg, &gb), c.result);
        if (c.result != ERROR_OKAY)
            continue;
        EXPECT_DOUBLE_EQ(gr, c.gr);
        EXPECT_DOUBLE_EQ(gg, c.gg);
        EXPECT_DOUBLE_EQ(gb, c.gb);
    }
    double g;
    EXPECT_EQ(SXMediaPlayer::GetWBFromNormalizedRGB(0.1, 0.1, 0.1, &g, nullptr, &g), ERROR_INVALID_ARG);
}
