// The engine image on the CPU: allocation sizes and limits, factors, copies
// into reused buffers, conversions (odd sizes on exact-size buffers), fills,
// alpha, raw dumps, the 8/16-bit row converters, and geometry compared with
// ffmpeg's own filters on frames it made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;
using Image = SXMediaPlayerImage;
using Bytes = std::vector<uint8_t>;

// Only the first BufferSize() bytes are copied, not BufferCapacity(), so the stale tail of a
// reused, larger buffer stays out of comparisons.
Bytes Pixels(const Image& image) {
    return Bytes(image.Buffer(), image.Buffer() + image.BufferSize());
}

// An 8-bit image whose bytes count up from `seed`.
void Ramp(Image& image, unsigned w, unsigned h, ColorSpace cs, unsigned numAC, uint8_t seed = 1) {
    // A failed ASSERT in a helper returns from the helper alone and the calling test goes on, so
    // an image that could not be allocated is not written to here.
    ASSERT_EQ(image.Alloc(w, h, cs, BITDEPTH_8, numAC), ERROR_OKAY);
    // The cast wraps the value past 255: with seed 1, byte 254 holds 255 and byte 255 holds 0. The
    // pattern therefore repeats every 256 bytes.
    for (unsigned i = 0; i < image.BufferSize(); ++i)
        image.Buffer()[i] = static_cast<uint8_t>(seed + i);
}

// The expected sizes pin the rounding for odd dimensions. 1920 x 1081 planar 4:2:0 is 2075520 luma
// bytes plus two chroma planes of 960 x 540, so the odd row adds no chroma row. 5 x 3 planar 4:2:2
// is 15 luma bytes plus two planes of 15 / 2 = 7 bytes, 29 in all. A 10-bit sample takes two
// bytes: 7 BGR pixels give a pitch of 7 * 3 * 2 = 42.
TEST(EngineImage, AllocationSizesAndPitches) {
    struct Case {
        unsigned w, h;
        ColorSpace cs;
        BitDepth bd;
        unsigned numAC;
        unsigned bytes, pitch;
    } cases[] = {
        {1920, 1080, COLORSPACE_BGRA, BITDEPTH_8, 1, 8294400, 7680},
        {1920, 1080, COLORSPACE_BGRA, BITDEPTH_16, 1, 16588800, 15360},
        {1920, 1081, COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0, 3112320, 1920},
        {1920, 1081, COLORSPACE_YUV422_PACKED_YUYV, BITDEPTH_8, 0, 4151040, 3840},
        {5, 3, COLORSPACE_YUV422_PLANAR, BITDEPTH_8, 0, 29, 5},
        {7, 2, COLORSPACE_BGR, BITDEPTH_10, 0, 84, 42},
    };
    for (const Case& c : cases) {
        // The trace names the failing row of the table, since the assertions below are the same
        // for each case.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cs " << c.cs << " bd " << c.bd);
        Image image;
        ASSERT_EQ(image.Alloc(c.w, c.h, c.cs, c.bd, c.numAC), ERROR_OKAY);
        EXPECT_EQ(image.BufferSize(), c.bytes);
        // Pixel data starts on a 16-byte boundary, whatever the image size.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.Buffer()) % 16, 0u);
        // For the planar layouts the expected pitch is that of the luma plane, one byte per pixel
        // at 8 bits.
        unsigned pitch = 0;
        EXPECT_EQ(image.GetPitch(&pitch), ERROR_OKAY);
        EXPECT_EQ(pitch, c.pitch);
        // Starting from NONE shows that the getter writes its output, and that a plain Alloc gives
        // a top-down image.
        ImageOrientation o = IMAGEORIENTATION_NONE;
        image.GetImageOrientation(&o);
        EXPECT_EQ(o, IMAGEORIENTATION_TOP_DOWN);
        EXPECT_TRUE(image.IsAllocated());
    }
}

// Each refused call is made on the same unallocated image, which must still be unallocated after
// all of them. That shows a refusal leaves no half-set state behind.
TEST(EngineImage, RefusedAllocations) {
    Image image;
    // 32768 x 16384 16-bit BGRA is 4 GiB: refused, not wrapped to a small buffer.
    EXPECT_EQ(image.Alloc(32768, 16384, COLORSPACE_BGRA, BITDEPTH_16, 1), ERROR_INVALID_ARG);
    // The byte count is 32768 * 16384 * 8 = 2^32, which is 0 in 32 bits. Without a wider check the
    // allocation would seem to succeed with next to no memory behind it.
    EXPECT_EQ(image.Buffer(), nullptr);
    // The last two arguments are the horizontal and vertical scaling factors; a factor of zero is
    // refused here just as in SetScalingFactors.
    EXPECT_EQ(image.Alloc(4, 4, COLORSPACE_BGRA, BITDEPTH_8, 1, 0.0, 1.0), ERROR_INVALID_ARG);
    // The planar 4:2:0 layout is refused at 10 bits, although BGR and BGRA accept that depth.
    EXPECT_EQ(image.Alloc(4, 4, COLORSPACE_YUV420_PLANAR, BITDEPTH_10, 0), ERROR_INVALID_ARG);
    // A number cast to ColorSpace still has to be checked at run time, as the cast itself accepts
    // it.
    EXPECT_EQ(image.Alloc(4, 4, static_cast<ColorSpace>(8), BITDEPTH_8, 0), ERROR_INVALID_ARG);
    EXPECT_EQ(image.Alloc(4, 4, COLORSPACE_BGRA, BITDEPTH_24, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(image.Alloc(nullptr), ERROR_INVALID_ARG);
    EXPECT_FALSE(image.IsAllocated());
    // A sub-image whose span does not fit 32 bits.
    Image source;
    // The source must be a valid image, so that the refusal below comes from the rectangle and not
    // from an empty source.
    ASSERT_EQ(source.Alloc(2, 2, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    // Both ends of the rectangle are inclusive, so the rows from INT_MIN to INT_MAX number 2^32.
    // That count is 0 when held in 32 bits, and the plain subtraction already overflows an int.
    EXPECT_EQ(source.GetSubImage(std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 1, &image),
              ERROR_INVALID_ARG);
}

// The automatic horizontal factor stretches the stored width to a 16:9 picture of the same height.
// For 1440 x 1080 that is 1920 / 1440 = 4/3, for 640 x 540 it is 960 / 640 = 1.5, and for 1920 x
// 1080 it is 1.
TEST(EngineImage, ScalingFactors) {
    Image image;
    double h = 0, v = 0;
    ASSERT_EQ(image.AllocWithAutomaticScaleDetermination(1440, 1080, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    image.GetScalingFactors(&h, &v);
    // 4/3 has no exact binary form, so this check allows a few units in the last place; 1.0 and
    // 1.5 are exact and are compared directly.
    EXPECT_DOUBLE_EQ(h, 4.0 / 3.0);
    EXPECT_EQ(v, 1.0);
    ASSERT_EQ(image.AllocWithAutomaticScaleDetermination(640, 540, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    // Either output may be left out: a null pointer for the vertical factor is accepted.
    image.GetScalingFactors(&h, nullptr);
    EXPECT_EQ(h, 1.5);
    ASSERT_EQ(image.AllocWithAutomaticScaleDetermination(1920, 1080, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    EXPECT_TRUE(image.ScalingFactorsAreTrivial());
    // Trivial means close to 1, not equal to it. A difference of 5e-10 still counts as trivial and
    // one of 2e-9 does not, so the tolerance lies between the two.
    EXPECT_EQ(image.SetScalingFactors(1.0000000005, 1.0), ERROR_OKAY);
    EXPECT_TRUE(image.ScalingFactorsAreTrivial());
    EXPECT_EQ(image.SetScalingFactors(1.000000002, 1.0), ERROR_OKAY);
    EXPECT_FALSE(image.ScalingFactorsAreTrivial());
    EXPECT_EQ(image.SetScalingFactors(0, 1.0), ERROR_INVALID_ARG);
    // NaN fails every ordered comparison, so a check written as "factor <= 0" would let it
    // through; it has to be refused explicitly or by a negated test.
    EXPECT_EQ(image.SetScalingFactors(1.0, std::nan("")), ERROR_INVALID_ARG);
}

// A pool image that held a larger frame before still copies a smaller one.
TEST(EngineImage, CopyIntoReusedBuffer) {
    Image pooled, source;
    // The first allocation reserves 64 * 64 * 4 = 16384 bytes, of which the later copy uses 128.
    ASSERT_EQ(pooled.Alloc(64, 64, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    Ramp(source, 8, 4, COLORSPACE_BGRA, 1);
    ASSERT_EQ(pooled.Copy(&source), ERROR_OKAY);
    // BufferSize() follows the current image while the capacity stays at what was reserved, so
    // code that walks the pixels must use the size.
    EXPECT_EQ(pooled.BufferSize(), 8u * 4 * 4);
    EXPECT_EQ(Pixels(pooled), Pixels(source));
    EXPECT_TRUE(pooled.IsSimilar(&source));
    // Copy takes over pixels and properties but not the identity: the copy keeps a GUID of its own
    // until AssumeIdentity gives it that of the source.
    EXPECT_NE(pooled.GetGUID().Get(), source.GetGUID().Get());
    EXPECT_EQ(pooled.AssumeIdentity(&source), ERROR_OKAY);
    EXPECT_EQ(pooled.GetGUID().Get(), source.GetGUID().Get());
    EXPECT_EQ(pooled.Copy(nullptr), ERROR_INVALID_ARG);

    // AllocToDefinitiveProperties trims the buffer to the exact size.
    EXPECT_TRUE(pooled.IsOverAllocated(8, 4));
    // A second image is used because this part needs a buffer that is larger than necessary before
    // the exact allocation. With plain Alloc or Copy the larger buffer would be kept, as the check
    // on the pooled image shows.
    Image big;
    ASSERT_EQ(big.Alloc(64, 64, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    ASSERT_EQ(big.AllocToDefinitiveProperties(8, 4, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    EXPECT_EQ(big.BufferCapacity(), 8u * 4 * 4);
    EXPECT_FALSE(big.IsOverAllocated(8, 4));
}

// Convert works in place on the image's own buffer. Going from four to three bytes per pixel
// shrinks the used size from 8 to 6 and leaves the capacity, which the conversion back can then
// fill again.
TEST(EngineImage, RgbConversions) {
    Image image;
    ASSERT_EQ(image.Alloc(2, 1, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    const uint8_t bgra[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(image.Buffer(), bgra, sizeof bgra);
    ASSERT_EQ(image.Convert(COLORSPACE_RGB_ALPHA_LAST, BITDEPTH_8), ERROR_OKAY);
    // The start value 9 is no valid answer, so the 0 below must have been written by the getter.
    unsigned numAC = 9;
    image.GetNumAC(&numAC);
    EXPECT_EQ(numAC, 0u);
    // The range is given as 6 bytes, 2 pixels of 3 samples. Blue and red change places, so 10, 20,
    // 30 becomes 30, 20, 10.
    EXPECT_EQ(Bytes(image.Buffer(), image.Buffer() + 6), (Bytes{30, 20, 10, 70, 60, 50}));
    EXPECT_TRUE(image.IsOverAllocated(2, 1));
    // The alpha values 40 and 80 were dropped by the first conversion, so the way back cannot
    // restore them and makes the pixels opaque with 255.
    ASSERT_EQ(image.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_OKAY);
    EXPECT_EQ(Pixels(image), (Bytes{10, 20, 30, 255, 50, 60, 70, 255}));

    Image rgba;
    ASSERT_EQ(rgba.Alloc(1, 1, COLORSPACE_RGBA, BITDEPTH_8, 1), ERROR_OKAY);
    std::memcpy(rgba.Buffer(), bgra, 4);
    // Between two layouts that both have alpha, only the first and third samples are swapped and
    // the alpha of 40 is kept.
    ASSERT_EQ(rgba.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_OKAY);
    EXPECT_EQ(Pixels(rgba), (Bytes{30, 20, 10, 40}));

    // A conversion the class does not offer reports ERROR_UNIMPLEMENTED instead of leaving wrong
    // pixels with a success code. This holds for a 10-bit source and for a BGR source.
    Image deep;
    ASSERT_EQ(deep.Alloc(2, 2, COLORSPACE_BGRA, BITDEPTH_10, 1), ERROR_OKAY);
    EXPECT_EQ(deep.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_UNIMPLEMENTED);
    Image bgr;
    ASSERT_EQ(bgr.Alloc(2, 2, COLORSPACE_BGR, BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(bgr.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_UNIMPLEMENTED);
}

// Odd widths and heights on buffers of exactly the image's size (ASan sees
// any access past them): the last column takes the row's last chroma pair,
// a last single 4:2:0 row the last chroma row.
TEST(EngineImage, ConvertOddSizesStaysInside) {
    const ColorSpace spaces[] = {COLORSPACE_YUV420_PLANAR, COLORSPACE_YUV422_PLANAR, COLORSPACE_YUV422_PACKED_YUYV,
                                 COLORSPACE_YUV422_PACKED_UYVY};
    for (ColorSpace cs : spaces) {
        // The sizes cover odd width with odd height, a single pixel with no complete chroma pair,
        // a single row, and a width of 33, which leaves one pixel over after any block of 2, 4, 8,
        // 16 or 32.
        for (auto [w, h] : {std::pair{5u, 3u}, std::pair{1u, 1u}, std::pair{3u, 1u}, std::pair{33u, 7u}}) {
            SCOPED_TRACE(testing::Message() << "cs " << cs << " " << w << "x" << h);
            Image image;
            ASSERT_EQ(image.AllocToDefinitiveProperties(w, h, cs, BITDEPTH_8, 0), ERROR_OKAY);
            // With spare capacity an overrun would land in memory the image owns and go unnoticed,
            // so the exact fit is a precondition of this test.
            ASSERT_EQ(image.BufferCapacity(), image.BufferSize());
            // Luma 16 + 7 * index, chroma all neutral: grey levels.
            ASSERT_EQ(image.FillWithBlack(), ERROR_OKAY);
            // The size is taken before Convert, because afterwards BufferSize() gives the size of
            // the BGRA image.
            const size_t size = image.BufferSize();
            // This relies on the order of the enum: of the four layouts tested, the two packed
            // ones compare equal to or above YUYV.
            const bool packed = cs >= COLORSPACE_YUV422_PACKED_YUYV;
            for (unsigned i = 0; i < w * h; ++i) {
                // Packed 4:2:2 has a luma byte in every second place: at 2 * i for YUYV and at 2 *
                // i + 1 for UYVY. In the planar layouts the luma plane comes first, with one byte
                // per pixel.
                const size_t at = packed ? 2 * i + (cs == COLORSPACE_YUV422_PACKED_UYVY ? 1 : 0) : i;
                if (at < image.BufferSize())
                    image.Buffer()[at] = static_cast<uint8_t>(16 + 7 * (i % 30));
            }
            ASSERT_EQ(image.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_OKAY);
            ColorSpace now = COLORSPACE_NONE;
            image.GetColorSpace(&now);
            EXPECT_EQ(now, COLORSPACE_BGRA);
            // The converted image has a different size from the YUV one, so Convert has to provide
            // a larger buffer here; four bytes per pixel leave no row padding.
            ASSERT_EQ(image.BufferSize(), 4 * w * h);
            for (unsigned i = 0; i < w * h; ++i) {
                // The last luma byte of an odd packed image in the layout
                // with luma second lies past its buffer: not read, not checked.
                if (packed && 2 * i + (cs == COLORSPACE_YUV422_PACKED_UYVY ? 1 : 0) >= size)
                    continue;
                // The remainder keeps luma between 16 and 16 + 7 * 29 = 219, inside the video
                // range.
                const int y = 16 + 7 * (i % 30);
                // 1192 / 1024 is about 255 / 219, the stretch from video range to full range in
                // integer form. For y = 23 this gives 1192 * 7 = 8344, and 8344 >> 10 = 8. The
                // shift truncates, and the comparison is exact, so a converter that rounds would
                // fail here.
                const int grey = std::min(255, (1192 * (y - 16)) >> 10);
                const uint8_t* p = image.Buffer() + 4 * i;
                EXPECT_EQ(p[0], grey) << i;
                EXPECT_EQ(p[1], grey) << i;
                EXPECT_EQ(p[2], grey) << i;
                EXPECT_EQ(p[3], 255) << i;
            }
        }
    }
}

TEST(EngineImage, RotationsAndReflection) {
    // A 4 x 2 image of one-byte-per-sample BGR pixels numbered 0..7.
    Image image;
    // The unequal factors 2.0 and 1.0 are there to show that a quarter turn swaps them along with
    // width and height.
    ASSERT_EQ(image.Alloc(4, 2, COLORSPACE_BGR, BITDEPTH_8, 0, 2.0, 1.0), ERROR_OKAY);
    for (int i = 0; i < 8; ++i)
        std::memset(image.Buffer() + 3 * i, i, 3);
    // Each pixel holds its number in all three samples, so reading the first one is enough to list
    // the pixels in memory order.
    auto order = [](const Image& im) {
        Bytes ids;
        for (unsigned i = 0; i < im.BufferSize() / 3; ++i)
            ids.push_back(im.Buffer()[3 * i]);
        return ids;
    };
    Image turned;
    // Rotate changes the image in place, so each turn starts from a new copy of the 4 x 2
    // original.
    ASSERT_EQ(turned.Copy(&image), ERROR_OKAY);
    // CARDINALROTATION_90 turns counterclockwise: the right-hand column 3, 7 becomes the top row.
    ASSERT_EQ(turned.Rotate(CARDINALROTATION_90), ERROR_OKAY);
    unsigned w = 0, h = 0;
    turned.GetDimensions(&w, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 4u);
    // First row: the old last column from top to bottom.
    EXPECT_EQ(order(turned), (Bytes{3, 7, 2, 6, 1, 5, 0, 4}));
    double hf = 0, vf = 0;
    turned.GetScalingFactors(&hf, &vf);
    EXPECT_EQ(hf, 1.0);
    EXPECT_EQ(vf, 2.0);
    ASSERT_EQ(turned.Copy(&image), ERROR_OKAY);
    ASSERT_EQ(turned.Rotate(CARDINALROTATION_270), ERROR_OKAY);
    // First row: the old first column from bottom to top.
    EXPECT_EQ(order(turned), (Bytes{4, 0, 5, 1, 6, 2, 7, 3}));
    ASSERT_EQ(turned.Copy(&image), ERROR_OKAY);
    ASSERT_EQ(turned.Rotate(CARDINALROTATION_180), ERROR_OKAY);
    // A half turn reverses the pixel order as a whole and keeps the 4 x 2 shape.
    EXPECT_EQ(order(turned), (Bytes{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(turned.Rotate(static_cast<CardinalRotation>(5)), ERROR_INVALID_ARG);

    // The reflection swaps the rows in memory and also flips the stored orientation. Code that
    // reads the orientation therefore has to take it from the image after this call.
    ASSERT_EQ(image.YReflect(), ERROR_OKAY);
    EXPECT_EQ(order(image), (Bytes{4, 5, 6, 7, 0, 1, 2, 3}));
    ImageOrientation o = IMAGEORIENTATION_NONE;
    image.GetImageOrientation(&o);
    EXPECT_EQ(o, IMAGEORIENTATION_BOTTOM_UP);

    // Moving whole pixels does not work where chroma is shared between pixels, so both operations
    // are refused for planar YUV.
    Image yuv;
    ASSERT_EQ(yuv.Alloc(4, 2, COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(yuv.Rotate(CARDINALROTATION_90), ERROR_INVALID_OP);
    EXPECT_EQ(yuv.YReflect(), ERROR_INVALID_OP);
}

TEST(EngineImage, SubImageAndResolutions) {
    Image image, sub;
    Ramp(image, 2, 2, COLORSPACE_BGRA, 1, 1);
    // The arguments are first row, first column, last row and last column, with both ends
    // included: -1 to 2 gives four rows and four columns, a border of one pixel around the 2 x 2
    // source.
    ASSERT_EQ(image.GetSubImage(-1, -1, 2, 2, &sub), ERROR_OKAY);
    unsigned w = 0, h = 0;
    sub.GetDimensions(&w, &h);
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 4u);
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 4; ++col) {
            const uint8_t* p = sub.Buffer() + 4 * (row * 4 + col);
            const bool inside = row >= 1 && row <= 2 && col >= 1 && col <= 2;
            // The ramp puts 1, 5, 9 and 13 into the first byte of the four source pixels. At row
            // 2, column 1 of the result the formula gives 1 + 4 * (1 * 2 + 0) = 9, the source's
            // lower left pixel. Border pixels are 0.
            const uint8_t want = inside ? static_cast<uint8_t>(1 + 4 * ((row - 1) * 2 + (col - 1))) : 0;
            EXPECT_EQ(p[0], want) << row << "," << col;
        }
    }
    EXPECT_EQ(image.GetSubImage(5, 5, 7, 7, &sub), ERROR_OKAY);  // wholly outside: black
    // Alpha is 0 as well, so the area outside the source is transparent black. The 36 bytes are
    // written into an image that held 64 bytes of other pixels, so they must be cleared and not
    // just assumed empty.
    EXPECT_EQ(Pixels(sub), Bytes(3 * 3 * 4, 0));
    // The last row must be greater than the first: rows 1 to 1 are refused, although inclusive
    // ends would make that a single row.
    EXPECT_EQ(image.GetSubImage(1, 0, 1, 1, &sub), ERROR_INVALID_ARG);

    Image large, small;
    Ramp(large, 1920, 1080, COLORSPACE_BGRA, 1);
    // Quarter resolution divides both dimensions by 4: 1920 x 1080 becomes 480 x 270.
    ASSERT_EQ(small.CopyAtResolution(&large, RESOLUTION_QUARTER), ERROR_OKAY);
    small.GetDimensions(&w, &h);
    ASSERT_EQ(w, 480u);
    ASSERT_EQ(h, 270u);
    // Pixels are picked, not averaged: the one at row r and column c equals the source pixel at 4
    // * r and 4 * c. The last one, 269 and 479, comes from row 1076 and column 1916.
    for (unsigned row : {0u, 1u, 269u}) {
        for (unsigned col : {0u, 7u, 479u})
            EXPECT_EQ(
                std::memcmp(small.Buffer() + 4 * (row * 480 + col), large.Buffer() + 4 * (row * 4 * 1920 + col * 4), 4),
                0);
    }
    // The source cannot be the destination, since the destination is set up anew for the smaller
    // size while the source is still needed.
    EXPECT_EQ(small.CopyAtResolution(&small, RESOLUTION_HALF), ERROR_INVALID_ARG);
    EXPECT_EQ(small.CopyAtResolution(&large, static_cast<Resolution>(5)), ERROR_INVALID_ARG);
}

TEST(EngineImage, Fills) {
    Image image;
    ASSERT_EQ(image.Alloc(3, 2, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    // Normalized values are scaled by the largest sample value and truncated: 0.5 * 255 = 127.5 is
    // stored as 127.
    ASSERT_EQ(image.FillWithNormalizedRGB(0.5, 0.5, 0.5, 1), ERROR_OKAY);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(Bytes(image.Buffer() + 4 * i, image.Buffer() + 4 * i + 4), (Bytes{127, 127, 127, 255}));
    ASSERT_EQ(image.Alloc(3, 2, COLORSPACE_BGRA, BITDEPTH_10, 1), ERROR_OKAY);
    ASSERT_EQ(image.FillWithNormalizedRGB(0.5, 0.25, 0.5, 1), ERROR_OKAY);
    // Above 8 bits each sample is a 16-bit word with the value in its low bits, so full scale at
    // 10 bits is 1023. The truncation is the same: 0.5 gives 511 and 0.25 gives 255, from 255.75.
    const auto* s = reinterpret_cast<const uint16_t*>(image.Buffer());
    // Index 5 * 4 is the last of the 3 x 2 pixels, which shows that the fill reaches the end of
    // the buffer.
    EXPECT_EQ(s[5 * 4 + 0], 511);
    EXPECT_EQ(s[5 * 4 + 1], 255);
    EXPECT_EQ(s[5 * 4 + 3], 1023);
    // Components must lie between 0 and 1; NaN is refused too, before any conversion to an
    // integer, which would be undefined for it.
    EXPECT_EQ(image.FillWithNormalizedRGB(std::nan(""), 0, 0, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(image.FillWithNormalizedRGB(1.5, 0, 0, 1), ERROR_INVALID_ARG);

    Image yuv;
    ASSERT_EQ(yuv.Alloc(4, 2, COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0), ERROR_OKAY);
    ASSERT_EQ(yuv.FillWithBlack(), ERROR_OKAY);
    // Black has chroma 128, the neutral value, and luma 0 rather than the video-range 16. The 4 x
    // 2 image has 8 luma bytes and two chroma planes of 2 bytes each.
    EXPECT_EQ(Pixels(yuv), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128}));
    // The RGB fill refuses both YUV kinds but with different codes: ERROR_INVALID_OP for the
    // planar layout and ERROR_INVALID_OBJECT for the packed one.
    EXPECT_EQ(yuv.FillWithNormalizedRGB(0, 0, 0, 0), ERROR_INVALID_OP);
    ASSERT_EQ(yuv.Alloc(2, 1, COLORSPACE_YUV422_PACKED_UYVY, BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(yuv.FillWithNormalizedRGB(0, 0, 0, 0), ERROR_INVALID_OBJECT);
}

TEST(EngineImage, Alpha) {
    Image image;
    // ARGB stores alpha first, so the alpha bytes of the two pixels are at 0 and 4. A check that
    // assumed alpha last would look at bytes 3 and 7 and miss the 77.
    ASSERT_EQ(image.Alloc(2, 1, COLORSPACE_ARGB, BITDEPTH_8, 1), ERROR_OKAY);
    std::memset(image.Buffer(), 0, 8);
    image.Buffer()[1] = 9;  // a colour sample: alpha is still all 0
    EXPECT_TRUE(image.AlphaIsFullBlack());
    image.Buffer()[4] = 77;  // alpha of the second pixel
    EXPECT_FALSE(image.AlphaIsFullBlack());
    // Each pixel's alpha is copied into its three colour samples and the alpha itself becomes 255.
    // The colour value 9 is overwritten by the first pixel's alpha of 0.
    ASSERT_EQ(image.AlphaToColor(false), ERROR_OKAY);
    EXPECT_EQ(Pixels(image), (Bytes{255, 0, 0, 0, 255, 77, 77, 77}));
    // The call before left both alphas at 255, so the result here is opaque white.
    ASSERT_EQ(image.AlphaToColor(true), ERROR_OKAY);
    EXPECT_EQ(Pixels(image), (Bytes{255, 255, 255, 255, 255, 255, 255, 255}));
    Image bgr;
    ASSERT_EQ(bgr.Alloc(2, 1, COLORSPACE_BGR, BITDEPTH_8, 0), ERROR_OKAY);
    // An image without an alpha channel does not count as having black alpha, so a caller cannot
    // mistake it for a fully transparent one.
    EXPECT_FALSE(bgr.AlphaIsFullBlack());
    EXPECT_EQ(bgr.AlphaToColor(false), ERROR_INVALID_OBJECT);
}

TEST(EngineImage, SampleWidthConverters) {
    using Rows = SXMediaPlayerImageColorSpaceConverter;
    // Three 16-bit samples make up one RGB pixel, while the narrow result has a fourth byte for
    // the alpha that the converter adds.
    const uint16_t deep[] = {0x01FF, 0x8000, 0xFFFF};
    uint8_t narrow[4] = {};
    // The destination layout comes before the source layout in the arguments. Narrowing keeps the
    // high byte without rounding, so 0x01FF becomes 0x01, and alpha is set to 0xFF.
    ASSERT_EQ(Rows::Convert16BitTo8Bit(narrow, deep, COLORSPACE_BGRA, COLORSPACE_RGB_ALPHA_LAST, 1), ERROR_OKAY);
    EXPECT_EQ(Bytes(narrow, narrow + 4), (Bytes{0xFF, 0x80, 0x01, 0xFF}));
    EXPECT_EQ(Rows::Convert16BitTo8Bit(narrow, deep, COLORSPACE_RGBA, COLORSPACE_RGB_ALPHA_LAST, 1),
              ERROR_UNIMPLEMENTED);
    // A width of zero is an error, not an empty success.
    EXPECT_EQ(Rows::Convert16BitTo8Bit(narrow, deep, COLORSPACE_BGRA, COLORSPACE_RGB_ALPHA_LAST, 0), ERROR_INVALID_ARG);
    uint16_t wide[3] = {};
    const uint8_t bgra[] = {0xFF, 0x10, 0x01, 0x77};
    // Widening moves the byte into the high half and leaves the low half 0: 0xFF becomes 0xFF00,
    // not 0xFFFF. Narrowing the result again gives back the same byte. The alpha 0x77 has no place
    // in the RGB result and is dropped.
    ASSERT_EQ(Rows::Convert8BitTo16Bit(wide, bgra, COLORSPACE_RGB_ALPHA_LAST, COLORSPACE_BGRA, 1), ERROR_OKAY);
    EXPECT_EQ(wide[0], 0x0100);
    EXPECT_EQ(wide[1], 0x1000);
    EXPECT_EQ(wide[2], 0xFF00);
    EXPECT_EQ(Rows::Convert8BitTo16Bit(wide, nullptr, COLORSPACE_RGB_ALPHA_LAST, COLORSPACE_BGRA, 1),
              ERROR_INVALID_ARG);
    EXPECT_EQ(Rows::Convert8BitTo16Bit(wide, bgra, COLORSPACE_RGB_ALPHA_LAST, COLORSPACE_BGR, 1), ERROR_UNIMPLEMENTED);
}

TEST(EngineImage, RawDumpWithLongPath) {
    kavro::testing::TempDir dir;
    Image image;
    Ramp(image, 5, 3, COLORSPACE_BGRA, 1);
    const std::string raw = dir.file("frame.raw");
    ASSERT_EQ(image.WriteOutAsRaw(raw), ERROR_OKAY);
    // The dump is the bare pixel data with no header: 5 * 3 * 4 = 60 bytes.
    EXPECT_EQ(kavro::testing::readFile(raw), std::string(reinterpret_cast<char*>(image.Buffer()), 60));
    // The properties go to a second file whose name replaces ".raw" with "_FileProperties.txt".
    // That file has a fixed size of 1024 bytes, whatever the length of the text.
    const std::string text = kavro::testing::readFile(dir.file("frame_FileProperties.txt"));
    ASSERT_EQ(text.size(), 1024u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
    // path that follows differs from run to run.
    EXPECT_EQ(text.rfind("Width:5\nHeight:3\nNumCC:3\nNumAC:1\nBitDepth:8\nColorspace:BGRA\nRaw File Name:'", 0), 0u);

    // A path longer than the properties block is cut, not overrun.
    const std::string folder = dir.file(std::string(200, 'd'));
    ASSERT_EQ(kavro::testing::run(
                  {"mkdir", "-p",
                   folder + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + "/" + std::string(200, 'g')})
                  .exitCode,
              0);
    const std::string deep = folder + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + "/" +
                             std::string(200, 'g') + "/" + std::string(200, 'h') + ".raw";
    ASSERT_EQ(image.WriteOutAsRawRGB(deep), ERROR_OKAY);
    // Dropping the last four characters removes ".raw" before the suffix is added. The name of the
    // second file is built from the full path, even where the text inside it is cut.
    const std::string longText = kavro::testing::readFile(deep.substr(0, deep.size() - 4) + "_FileProperties.txt");
    ASSERT_EQ(longText.size(), 1024u);
    EXPECT_NE(longText.find("Colorspace:RGB\n"), std::string::npos);
    // Even when the path is cut, the last byte of the block remains a terminator, so the block can
    // be read as a C string.
    EXPECT_EQ(longText[1023], '\0');
    // The RGB dump leaves out alpha: 5 * 3 * 3 = 45 bytes.
    EXPECT_EQ(kavro::testing::readFile(deep).size(), 45u);

    // Missing folders are not created; the failed open is reported as a file error.
    EXPECT_EQ(image.WriteOutAsRaw(dir.file("missing/folder.raw")), ERROR_FILE_IO);
    Image yuv;
    ASSERT_EQ(yuv.Alloc(2, 2, COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(yuv.WriteOutAsRaw(raw), ERROR_INVALID_OP);
}

// ---------------------------------------------------------------- ffmpeg

class EngineImageFfmpeg : public testing::Test {
protected:
    // A skip issued in SetUp keeps the test body from running, so machines without the program
    // report these tests as skipped and not as failed.
    void SetUp() override {
        if (!kavro::testing::haveProgram("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    // A testsrc2 frame of the size as raw samples of the pixel format.
    std::string Make(unsigned w, unsigned h, const std::string& pixFmt, const std::string& name) {
        // The caller chooses the name, because some tests pass the same file to Filter afterwards.
        // A size of 37 x 23 is drawn as 38 x 24 and then cropped.
        const std::string path = dir_.file(name);
        // testsrc2 makes even sizes; an odd one is cropped from the next.
        const std::string source = "testsrc2=s=" + std::to_string((w + 1) & ~1u) + "x" + std::to_string((h + 1) & ~1u) +
                                   ",format=" + pixFmt + ",crop=" + std::to_string(w) + ":" + std::to_string(h) +
                                   ":0:0";
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", pixFmt, "-f", "rawvideo", path}));
        return kavro::testing::readFile(path);
    }
    // A raw file through an ffmpeg filter graph, as raw samples of outFmt.
    std::string Filter(const std::string& input, unsigned w, unsigned h, const std::string& pixFmt,
                       const std::string& graph, const std::string& outFmt) {
        // The counter gives each result its own file within a test. GoogleTest makes a new fixture
        // for each test, so it starts at 0 again there.
        const std::string out = dir_.file("filtered-" + std::to_string(count_++));
        EXPECT_TRUE(kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", pixFmt, "-s",
                                            std::to_string(w) + "x" + std::to_string(h), "-i", input, "-vf", graph,
                                            "-pix_fmt", outFmt, "-f", "rawvideo", out}));
        return kavro::testing::readFile(out);
    }
    static void Load(Image& image, unsigned w, unsigned h, ColorSpace cs, unsigned numAC, const std::string& bytes) {
        ASSERT_EQ(image.Alloc(w, h, cs, BITDEPTH_8, numAC), ERROR_OKAY);
        // The sizes must match exactly, since raw video from ffmpeg has no row padding. A mismatch
        // means the two layouts differ, and the copy below would then misplace rows or overrun the
        // buffer.
        ASSERT_EQ(bytes.size(), image.BufferSize());
        std::memcpy(image.Buffer(), bytes.data(), bytes.size());
    }
    static std::string Text(const Image& image) {
        return std::string(reinterpret_cast<const char*>(image.Buffer()), image.BufferSize());
    }
    kavro::testing::TempDir dir_;
    int count_ = 0;
};

TEST_F(EngineImageFfmpeg, GeometryMatchesFfmpegFilters) {
    // Both dimensions are odd and differ from each other, so mixing up width and height, or
    // assuming rows of an aligned length, changes the result.
    const unsigned w = 37, h = 23;
    const std::string bgr = Make(w, h, "bgr24", "frame.bgr");
    const std::string input = dir_.file("frame.bgr");
    struct Case {
        const char* graph;
        CardinalRotation rotation;  // NONE: reflect
    } cases[] = {{"vflip", CARDINALROTATION_NONE},
                 {"transpose=clock", CARDINALROTATION_270},
                 {"transpose=cclock", CARDINALROTATION_90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        Image image;
        Load(image, w, h, COLORSPACE_BGR, 0, bgr);
        // transpose=clock is matched by CARDINALROTATION_270 and cclock by 90, because the image
        // class counts its turns counterclockwise.
        ASSERT_EQ(c.rotation == CARDINALROTATION_NONE ? image.YReflect() : image.Rotate(c.rotation), ERROR_OKAY);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary strings, 37 * 23
        // * 3 = 2553 bytes each.
        EXPECT_TRUE(Text(image) == Filter(input, w, h, "bgr24", c.graph, "bgr24"));
    }
    // Rows -3..20 and columns -5..30: the image's rows 0..20 and columns
    // 0..30 placed at (5, 3) on black.
    Image image, sub;
    Load(image, w, h, COLORSPACE_BGR, 0, bgr);
    // The result has 24 rows and 36 columns, which is the pad size in the filter: 3 + 21 rows and
    // 5 + 31 columns.
    ASSERT_EQ(image.GetSubImage(-3, -5, 20, 30, &sub), ERROR_OKAY);
    EXPECT_TRUE(Text(sub) == Filter(input, w, h, "bgr24", "crop=31:21:0:0,pad=36:24:5:3:black", "bgr24"));
}

TEST_F(EngineImageFfmpeg, RawDumpReadsBackInFfmpeg) {
    const unsigned w = 40, h = 30;
    Image image;
    Load(image, w, h, COLORSPACE_BGRA, 1, Make(w, h, "bgra", "frame.bgra"));
    const std::string dump = dir_.file("dump.raw");
    ASSERT_EQ(image.WriteOutAsRaw(dump), ERROR_OKAY);
    // ffmpeg reads the dump as BGRA and writes it as RGBA.
    const std::string rgba = Filter(dump, w, h, "bgra", "null", "rgba");
    // The loop below indexes the image with offsets from the ffmpeg output, so both must have the
    // same length.
    ASSERT_EQ(rgba.size(), image.BufferSize());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t* p = image.Buffer() + i;
        // Red and blue are exchanged by hand here, so the check does not depend on Convert.
        ASSERT_EQ(Bytes(rgba.begin() + i, rgba.begin() + i + 4), (Bytes{p[2], p[1], p[0], p[3]})) << i;
    }
}

// Convert from each YUV layout against ffmpeg's BT.709 video-range
// conversion to full-range BGRA: within 1 on flat colour, 2 on gradients.
TEST_F(EngineImageFfmpeg, ConvertAgreesWithFfmpeg) {
    const unsigned w = 64, h = 48;
    struct Case {
        const char* pixFmt;
        ColorSpace cs;
    } cases[] = {{"yuv420p", COLORSPACE_YUV420_PLANAR},
                 {"yuv422p", COLORSPACE_YUV422_PLANAR},
                 {"yuyv422", COLORSPACE_YUV422_PACKED_YUYV},
                 {"uyvy422", COLORSPACE_YUV422_PACKED_UYVY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixFmt);
        const std::string name = std::string("frame.") + c.pixFmt;
        const std::string path = dir_.file(name);
        // Both sides read this one file. The picture is not drawn a second time, so the comparison
        // holds whatever colours the gradient source picks. The size in the source text must agree
        // with w and h.
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "gradients=s=64x48", "-frames:v", "1", "-pix_fmt",
                                            c.pixFmt, "-f", "rawvideo", path}));
        Image image;
        Load(image, w, h, c.cs, 0, kavro::testing::readFile(path));
        ASSERT_EQ(image.Convert(COLORSPACE_BGRA, BITDEPTH_8), ERROR_OKAY);
        // The flags make ffmpeg take the nearest chroma sample for each pixel without
        // interpolation, which is how Convert uses chroma. With a smoothing scaler the two would
        // differ by more than the limit wherever the chroma changes.
        const std::string theirs = Filter(
            path, w, h, c.pixFmt,
            "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=neighbor+accurate_rnd+full_chroma_int", "bgra");
        ASSERT_EQ(theirs.size(), image.BufferSize());
        int worst = 0;
        // The cast to uint8_t matters because char may be signed: a byte of 255 would otherwise
        // read as -1 and show a difference of 256. Alpha bytes are part of the comparison too.
        for (size_t i = 0; i < theirs.size(); ++i)
            worst = std::max(worst, std::abs(image.Buffer()[i] - static_cast<uint8_t>(theirs[i])));
        EXPECT_LE(worst, 2);
    }
}

}  // namespace
