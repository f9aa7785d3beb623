// The YUV row converters: the formula's fixed points, refusals, every Y, U, V
// combination against a plain per-pixel model (which the vector path must
// match byte for byte), rows of odd width on buffers of their exact size, and
// frames made and converted by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerColorSpaceConverter.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Converter = SXMediaPlayerColorSpaceConverter;
using Bytes = std::vector<uint8_t>;
using Pixel = std::array<int, 4>;  // red, green, blue, alpha

// The BT.709 video-range formula, written out once more per pixel.
Pixel Model(int y, int u, int v) {
    // The factors are in 1024ths, and 19072 is 1192 × 16, which takes off the black level of 16.
    // Each product is shifted on its own before the sum; adding first and shifting once would
    // round differently and break the byte-for-byte match. The shift must round negative values
    // down: for V 97, 1836 × -31 = -56916 becomes -56, not -55.
    auto clamp = [](int x) { return std::min(255, std::max(0, x)); };
    const int luma = (1192 * y - 19072) >> 10;
    return {clamp(luma + ((1836 * (v - 128)) >> 10)),
            clamp(luma - ((547 * (v - 128)) >> 10) - ((218 * (u - 128)) >> 10)),
            clamp(luma + ((2163 * (u - 128)) >> 10)), 255};
}

// pos holds the byte offset of red, green, blue and alpha within a pixel, and the result is in
// that fixed order, so output of any layout compares directly with Model. With {2, 1, 0, 3}, red
// is read from byte 2.
Pixel At(const Bytes& out, size_t pixel, const std::array<unsigned, 4>& pos) {
    const uint8_t* p = out.data() + 4 * pixel;
    return {p[pos[0]], p[pos[1]], p[pos[2]], p[pos[3]]};
}

// Width 1 needs just one sample of each plane. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value.
Pixel ConvertOne(int y, int u, int v) {
    uint8_t yy = static_cast<uint8_t>(y), uu = static_cast<uint8_t>(u), vv = static_cast<uint8_t>(v);
    Bytes out(4);
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(out.data(), &yy, &uu, &vv, 1, 0, 1, 2, 3), ERROR_OKAY);
    return At(out, 0, {0, 1, 2, 3});
}

TEST(ColorSpaceConverter, FixedPoints) {
    // The expected values are worked out by hand instead of by Model. White at Y 235 gives 254 and
    // not 255, since (1192 × 235 - 19072) / 1024 = 254.9 is rounded down. Y 0 gives -19 and Y 255
    // gives 278 before clamping.
    struct Case {
        int y, u, v;
        Pixel rgba;
    } cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {254, 254, 254, 255}},
        {0, 128, 128, {0, 0, 0, 255}},
        {255, 128, 128, {255, 255, 255, 255}},
        {128, 128, 240, {255, 71, 130, 255}},  // red 130 + 200 clamps
        // 0x3070B0 in BT.709 video range (the red and blue gains of BT.601
        // would give 36 and 165).
        {104, 163, 97, {46, 112, 175, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v);
        EXPECT_EQ(ConvertOne(c.y, c.u, c.v), c.rgba);
    }
}

TEST(ColorSpaceConverter, RefusalsWriteNothing) {
    // The inputs are large enough for width 2, so each refused call of that width has a single
    // fault, and a refusal can only come from that fault.
    uint8_t y[2] = {235, 235}, u = 128, v = 128, packed[4] = {235, 128, 235, 128};
    // Parentheses matter here: eight bytes of value 7, a fill that the last two checks look for.
    Bytes out0(8, 7), out1(8, 7);
    uint8_t* o0 = out0.data();
    uint8_t* o1 = out1.data();
    // Width 0, each null pointer, and a position of 4 in each of the four slots.
    EXPECT_EQ(Converter::YUV_420Planar_To_RGBA_8(o0, o1, y, y, &u, &v, 0, 2, 1, 0, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(o0, y, &u, &v, 0, 2, 1, 0, 3), ERROR_INVALID_ARG);
    // The four numbers after the channel positions are the offsets of first luma, U, second luma
    // and V in a four-byte group.
    EXPECT_EQ(Converter::YUV_422Packed_To_RGBA_8(o0, packed, 0, 2, 1, 0, 3, 0, 1, 2, 3), ERROR_INVALID_ARG);
    for (int slot = 0; slot < 6; ++slot) {
        // Rebuilt in each pass, so exactly one pointer is null at a time.
        uint8_t* rows[6] = {o0, o1, y, y, &u, &v};
        rows[slot] = nullptr;
        EXPECT_EQ(
            Converter::YUV_420Planar_To_RGBA_8(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], 2, 2, 1, 0, 3),
            ERROR_INVALID_ARG)
            << slot;
    }
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(nullptr, y, &u, &v, 2, 2, 1, 0, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(o0, nullptr, &u, &v, 2, 2, 1, 0, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(o0, y, nullptr, &v, 2, 2, 1, 0, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(o0, y, &u, nullptr, 2, 2, 1, 0, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Packed_To_RGBA_8(nullptr, packed, 2, 2, 1, 0, 3, 0, 1, 2, 3), ERROR_INVALID_ARG);
    EXPECT_EQ(Converter::YUV_422Packed_To_RGBA_8(o0, nullptr, 2, 2, 1, 0, 3, 0, 1, 2, 3), ERROR_INVALID_ARG);
    for (int slot = 0; slot < 4; ++slot) {
        unsigned p[4] = {2, 1, 0, 3};
        // A pixel has bytes 0 to 3, so 4 is the first offset outside it.
        p[slot] = 4;
        EXPECT_EQ(Converter::YUV_420Planar_To_RGBA_8(o0, o1, y, y, &u, &v, 2, p[0], p[1], p[2], p[3]),
                  ERROR_INVALID_ARG);
        EXPECT_EQ(Converter::YUV_422Planar_To_RGBA_8(o0, y, &u, &v, 2, p[0], p[1], p[2], p[3]), ERROR_INVALID_ARG);
        EXPECT_EQ(Converter::YUV_422Packed_To_RGBA_8(o0, packed, 2, p[0], p[1], p[2], p[3], 0, 1, 2, 3),
                  ERROR_INVALID_ARG);
    }
    // Checked once after all the refused calls, as a write by one of them would leave its mark in
    // the fill.
    EXPECT_EQ(out0, Bytes(8, 7));
    EXPECT_EQ(out1, Bytes(8, 7));
}

TEST(ColorSpaceConverter, PositionsPlaceEachChannel) {
    // Y 128, U 128, V 240: red 255, green 71, blue 130.
    uint8_t y = 128, u = 128, v = 240;
    Bytes out(4);
    ASSERT_EQ(Converter::YUV_422Planar_To_RGBA_8(out.data(), &y, &u, &v, 1, 2, 1, 0, 3), ERROR_OKAY);
    EXPECT_EQ(out, (Bytes{130, 71, 255, 255}));  // blue first
    // Positions that repeat: the later of red, green, blue, alpha wins.
    ASSERT_EQ(Converter::YUV_422Planar_To_RGBA_8(out.data(), &y, &u, &v, 1, 0, 0, 1, 1), ERROR_OKAY);
    // Red 255 goes to byte 0 and green 71 replaces it; blue 130 goes to byte 1 and alpha 255
    // replaces it. Bytes 2 and 3 have no channel aimed at them and are not compared.
    EXPECT_EQ(out[0], 71);
    EXPECT_EQ(out[1], 255);
}

// Every (U, V) pair with every Y, as rows of 256 pixels (the vector path and
// its scalar tail both run), in all three forms and several channel orders.
TEST(ColorSpaceConverter, EveryCombinationMatchesTheFormula) {
    // The third order puts red in the last byte and alpha in byte 1, so an alpha fixed to byte 3
    // would show up.
    const std::array<std::array<unsigned, 4>, 3> orders = {{{2, 1, 0, 3}, {0, 1, 2, 3}, {3, 0, 2, 1}}};
    // The second row of a 4:2:0 pair runs through the reversed ramp, so the two rows differ and a
    // mix-up between them is noticed.
    Bytes luma(256), lumaReversed(256);
    for (int i = 0; i < 256; ++i) {
        luma[i] = static_cast<uint8_t>(i);
        lumaReversed[i] = static_cast<uint8_t>(255 - i);
    }
    // 250 pixels: 15 vector blocks and a scalar tail of 10.
    const unsigned width = 250;
    Bytes out0(4 * width), out1(4 * width), packedYuyv(2 * width), packedUyvy(2 * width);
    Bytes uRow(width / 2), vRow(width / 2);
    // Loops stop after ten mismatches, so one wrong factor does not print a failure for millions
    // of pixels.
    int mismatches = 0;
    for (int u = 0; u < 256 && mismatches < 10; ++u) {
        for (int v = 0; v < 256 && mismatches < 10; ++v) {
            // The order changes with u + v, so neighbouring chroma pairs use different channel
            // orders without a third loop around them.
            const auto& pos = orders[(u + v) % orders.size()];
            // Chroma varies along the row too: sample k is (u + k, v - k).
            for (unsigned k = 0; k < width / 2; ++k) {
                // The casts wrap modulo 256: u 250 with k 10 gives 4. Because chroma changes with
                // every sample, a converter that reads the wrong chroma index gives wrong colours.
                uRow[k] = static_cast<uint8_t>(u + k);
                vRow[k] = static_cast<uint8_t>(v - k);
                // Both packed rows hold the same picture, once as Y U Y V and once as U Y V Y.
                // Pixel i has luma (i + v) % 256, the index used again for the expected value
                // below.
                packedYuyv[4 * k] = packedUyvy[4 * k + 1] = luma[(2 * k + v) % 256];
                packedYuyv[4 * k + 2] = packedUyvy[4 * k + 3] = luma[(2 * k + 1 + v) % 256];
                packedYuyv[4 * k + 1] = packedUyvy[4 * k] = uRow[k];
                packedYuyv[4 * k + 3] = packedUyvy[4 * k + 2] = vRow[k];
            }
            // The start offset is at most 5, and 5 + 250 stays within the 256 entries. Shifting
            // the start also places each luma value at different positions in a vector block; a
            // larger modulus than 7 would run off the table.
            const uint8_t* y0 = luma.data() + (v % 6);
            const uint8_t* y1 = lumaReversed.data() + (u % 6);
            ASSERT_EQ(Converter::YUV_420Planar_To_RGBA_8(out0.data(), out1.data(), y0, y1, uRow.data(), vRow.data(),
                                                         width, pos[0], pos[1], pos[2], pos[3]),
                      ERROR_OKAY);
            for (unsigned i = 0; i < width && mismatches < 10; ++i) {
                // Two neighbouring pixels share a chroma sample, and in 4:2:0 both rows share the
                // chroma row as well.
                const int cu = uRow[i / 2], cv = vRow[i / 2];
                if (At(out0, i, pos) != Model(y0[i], cu, cv) || At(out1, i, pos) != Model(y1[i], cu, cv)) {
                    ADD_FAILURE() << "4:2:0 u " << u << " v " << v << " pixel " << i;
                    ++mismatches;
                }
            }
            ASSERT_EQ(Converter::YUV_422Packed_To_RGBA_8(out0.data(), packedYuyv.data(), width, pos[0], pos[1], pos[2],
                                                         pos[3], 0, 1, 2, 3),
                      ERROR_OKAY);
            // The offsets 1, 0, 3, 2 describe U Y V Y. The result goes to out1 so that both packed
            // forms can be compared with one expected pixel.
            ASSERT_EQ(Converter::YUV_422Packed_To_RGBA_8(out1.data(), packedUyvy.data(), width, pos[0], pos[1], pos[2],
                                                         pos[3], 1, 0, 3, 2),
                      ERROR_OKAY);
            for (unsigned i = 0; i < width && mismatches < 10; ++i) {
                const Pixel want = Model(luma[(i + v) % 256], uRow[i / 2], vRow[i / 2]);
                if (At(out0, i, pos) != want || At(out1, i, pos) != want) {
                    ADD_FAILURE() << "packed u " << u << " v " << v << " pixel " << i;
                    ++mismatches;
                }
            }
        }
    }
    // The planar 4:2:2 form on the same chroma, once per chroma order.
    for (const auto& pos : orders) {
        // The chroma rows still hold the last pass of the loops above. After a full run that is u
        // 255 and v 255, so U runs 255, 0, 1 and so on, and V runs 255, 254, 253.
        ASSERT_EQ(Converter::YUV_422Planar_To_RGBA_8(out0.data(), luma.data(), uRow.data(), vRow.data(), width, pos[0],
                                                     pos[1], pos[2], pos[3]),
                  ERROR_OKAY);
        for (unsigned i = 0; i < width; ++i)
            ASSERT_EQ(At(out0, i, pos), Model(luma[i], uRow[i / 2], vRow[i / 2])) << i;
    }
}

// Other group layouts (Y0 V Y1 U, V Y0 U Y1) and any width up to 40.
TEST(ColorSpaceConverter, PackedLayoutsAndWidths) {
    const std::array<std::array<unsigned, 4>, 4> layouts = {{{0, 1, 2, 3}, {1, 0, 3, 2}, {0, 3, 2, 1}, {1, 2, 3, 0}}};
    // The seed is fixed and the generator's sequence is set by the standard, so a failure repeats
    // with the same bytes.
    std::mt19937 random(7);
    for (const auto& o : layouts) {
        // With blocks of 16 pixels, widths 1 to 40 cover rows with no block, rows that end exactly
        // on a block, and tails of every length from 0 to 15.
        for (unsigned width = 1; width <= 40; ++width) {
            SCOPED_TRACE(testing::Message() << "offsets " << o[0] << o[1] << o[2] << o[3] << " width " << width);
            // Groups are whole even for an odd width: 5 pixels take 3 groups, 12 bytes.
            Bytes in(4 * ((width + 1) / 2));
            for (auto& b : in)
                b = static_cast<uint8_t>(random());
            Bytes out(4 * width);
            ASSERT_EQ(
                Converter::YUV_422Packed_To_RGBA_8(out.data(), in.data(), width, 0, 1, 2, 3, o[0], o[1], o[2], o[3]),
                ERROR_OKAY);
            for (unsigned i = 0; i < width; ++i) {
                // Pixel i lies in group i / 2; even pixels take the first luma, odd ones the
                // second. For width 5, pixel 4 takes the first luma of group 2, and the second is
                // left unused.
                const uint8_t* g = in.data() + 4 * (i / 2);
                ASSERT_EQ(At(out, i, {0, 1, 2, 3}), Model(g[(i & 1) ? o[2] : o[0]], g[o[1]], g[o[3]])) << i;
            }
        }
    }
}

// Rows of odd width in buffers of exactly their size (ASan reports any
// access past them): the last pixel takes the first luma of its group, and
// nothing is written past the row.
TEST(ColorSpaceConverter, OddWidthsStayInsideTheirRows) {
    // 1 and 3 are shorter than a vector block; 17 and 33 are one pixel more than one and two
    // blocks.
    for (unsigned width : {1u, 3u, 17u, 33u}) {
        SCOPED_TRACE(width);
        const unsigned chroma = (width + 1) / 2;
        // Each row is a heap block of its own with no spare bytes, so an access one byte past a
        // row leaves its allocation and ASan can see it.
        auto y0 = std::make_unique<uint8_t[]>(width);
        auto y1 = std::make_unique<uint8_t[]>(width);
        auto u = std::make_unique<uint8_t[]>(chroma);
        auto v = std::make_unique<uint8_t[]>(chroma);
        auto packed = std::make_unique<uint8_t[]>(4 * chroma);
        auto out0 = std::make_unique<uint8_t[]>(4 * width);
        auto out1 = std::make_unique<uint8_t[]>(4 * width);
        for (unsigned i = 0; i < width; ++i) {
            // The slopes are small enough that nothing wraps at width 33: y0 ends at 200, y1 at
            // 104, u at 202 and v at 106.
            y0[i] = static_cast<uint8_t>(40 + 5 * i);
            y1[i] = static_cast<uint8_t>(200 - 3 * i);
        }
        for (unsigned k = 0; k < chroma; ++k) {
            u[k] = static_cast<uint8_t>(90 + 7 * k);
            v[k] = static_cast<uint8_t>(170 - 4 * k);
            // The packed luma equals y0, as 40 + 5 × 2k is 40 + 10k. The unused second luma of the
            // last group is 5 higher than the first, so picking it for the last pixel would change
            // the colour.
            packed[4 * k] = static_cast<uint8_t>(40 + 10 * k);
            packed[4 * k + 1] = u[k];
            packed[4 * k + 2] = static_cast<uint8_t>(45 + 10 * k);
            packed[4 * k + 3] = v[k];
        }
        ASSERT_EQ(Converter::YUV_420Planar_To_RGBA_8(out0.get(), out1.get(), y0.get(), y1.get(), u.get(), v.get(),
                                                     width, 0, 1, 2, 3),
                  ERROR_OKAY);
        // Copied into vectors because At takes Bytes, and before the packed call below writes over
        // out0.
        const Bytes row0(out0.get(), out0.get() + 4 * width), row1(out1.get(), out1.get() + 4 * width);
        EXPECT_EQ(At(row0, width - 1, {0, 1, 2, 3}), Model(y0[width - 1], u[chroma - 1], v[chroma - 1]));
        EXPECT_EQ(At(row1, width - 1, {0, 1, 2, 3}), Model(y1[width - 1], u[chroma - 1], v[chroma - 1]));
        ASSERT_EQ(Converter::YUV_422Packed_To_RGBA_8(out0.get(), packed.get(), width, 0, 1, 2, 3, 0, 1, 2, 3),
                  ERROR_OKAY);
        const Bytes row(out0.get(), out0.get() + 4 * width);
        // For width 17 there are 9 groups, so pixel 16 takes its luma from byte 32.
        EXPECT_EQ(At(row, width - 1, {0, 1, 2, 3}), Model(packed[4 * (chroma - 1)], u[chroma - 1], v[chroma - 1]));
    }
}

// One frame of three bands (flat 0x3070B0, flat 0xD02020, gradients), made by
// ffmpeg in each YUV layout and converted by ffmpeg itself from BT.709 video
// range to full-range BGRA (nearest chroma, accurate rounding): two ffmpeg
// runs for the whole suite.
constexpr unsigned kBand = 32, kWidth = 3 * kBand, kHeight = 64;
// The index ties together the split output, the raw file and the converted file of a layout.
const char* const kFormats[] = {"yuv420p", "yuv422p", "yuyv422", "uyvy422"};

// The files are made once and shared by the four parameterized tests through static members. dir_
// stays null if ffmpeg is absent, which skips the tests; made_ stays false if a run failed, which
// fails them.
class FfmpegComparison : public testing::TestWithParam<std::string> {
public:
    static void SetUpTestSuite() {
        if (!kavro::testing::haveProgram("ffmpeg"))
            return;
        dir_ = new kavro::testing::TempDir;
        const std::string size = "s=" + std::to_string(kBand) + "x" + std::to_string(kHeight);
        // Three 32-pixel bands are stacked side by side into a 96x64 frame. The split is needed
        // because a filter output can be used only once, and each of the four layouts needs the
        // frame.
        std::vector<std::string> make = {"-f",
                                         "lavfi",
                                         "-i",
                                         "color=c=0x3070b0:" + size,
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "color=c=0xd02020:" + size,
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "gradients=" + size,
                                         "-filter_complex",
                                         "[0][1][2]hstack=3,split=4[f0][f1][f2][f3]"};
        std::vector<std::string> convert;
        std::string graph;
        const std::string whole = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            // The sources have no end of their own, so -frames:v 1 stops each output after one
            // frame. Raw video has no header, which is why the second command states format and
            // size for every input.
            make.insert(make.end(), {"-map", "[f" + n + "]", "-frames:v", "1", "-pix_fmt", kFormats[i], "-f",
                                     "rawvideo", Yuv(kFormats[i])});
            convert.insert(convert.end(),
                           {"-f", "rawvideo", "-pix_fmt", kFormats[i], "-s", whole, "-i", Yuv(kFormats[i])});
            // Builds one chain per input, joined by semicolons:
            // "[0]scale=...,format=bgra[o0];[1]scale=..." and so on.
            graph += (i ? ";[" : "[") + n +
                     "]scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=neighbor+accurate_rnd+"
                     "full_chroma_int,format=bgra[o" +
                     n + "]";
        }
        // ffmpeg expects its inputs before its outputs, so the graph and the outputs are added
        // after the loop that lists all four inputs.
        convert.insert(convert.end(), {"-filter_complex", graph});
        for (int i = 0; i < 4; ++i)
            convert.insert(convert.end(), {"-map", "[o" + std::to_string(i) + "]", "-frames:v", "1", "-f", "rawvideo",
                                           Bgra(kFormats[i])});
        // The second run reads the files of the first, so it starts only if that one succeeded.
        made_ = kavro::testing::ffmpeg(make) && kavro::testing::ffmpeg(convert);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

protected:
    // Yuv and Bgra go through dir_, so they may be called only once it is set; the test checks
    // that first.
    static std::string Yuv(const std::string& format) { return dir_->file(format + ".yuv"); }
    static std::string Bgra(const std::string& format) { return dir_->file(format + ".bgra"); }

    static kavro::testing::TempDir* dir_;
    static bool made_;
};
kavro::testing::TempDir* FfmpegComparison::dir_ = nullptr;
bool FfmpegComparison::made_ = false;

TEST_P(FfmpegComparison, AgreesWithFfmpeg) {
    if (!dir_)
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(made_);
    const std::string fmt = GetParam();
    const std::string yuv = kavro::testing::readFile(Yuv(fmt)), bgra = kavro::testing::readFile(Bgra(fmt));
    const unsigned width = kWidth, height = kHeight;
    ASSERT_EQ(bgra.size(), 4u * width * height);
    // For 96x64 this is 9216 bytes in 4:2:0 and 12288 in the three 4:2:2 layouts. The pointer
    // arithmetic below relies on planes without padding between rows.
    ASSERT_EQ(yuv.size(), fmt == "yuv420p" ? width * height * 3 / 2 : width * height * 2);
    const auto* in = reinterpret_cast<const uint8_t*>(yuv.data());
    Bytes ours(4 * width * height);
    for (unsigned row = 0; row < height; ++row) {
        uint8_t* out = ours.data() + 4 * width * row;
        if (fmt == "yuv420p") {
            // One 4:2:0 call writes two rows, so an odd row is already done by the call for the
            // row above it.
            if (row % 2)
                continue;
            // The U plane starts after the 6144 luma bytes, with 48 bytes for every two picture
            // rows. Adding the plane size of 1536 moves from a U row to the same row of V.
            const uint8_t* u = in + width * height + (width / 2) * (row / 2);
            const uint8_t* v = u + width * height / 4;
            ASSERT_EQ(Converter::YUV_420Planar_To_RGBA_8(out, out + 4 * width, in + width * row, in + width * (row + 1),
                                                         u, v, width, 2, 1, 0, 3),
                      ERROR_OKAY);
        } else if (fmt == "yuv422p") {
            // 4:2:2 has a chroma row for every picture row, so the planes are 3072 bytes each and
            // the row is not halved.
            const uint8_t* u = in + width * height + (width / 2) * row;
            const uint8_t* v = u + width * height / 2;
            ASSERT_EQ(Converter::YUV_422Planar_To_RGBA_8(out, in + width * row, u, v, width, 2, 1, 0, 3), ERROR_OKAY);
        } else {
            const bool uyvy = fmt == "uyvy422";
            ASSERT_EQ(Converter::YUV_422Packed_To_RGBA_8(out, in + 2 * width * row, width, 2, 1, 0, 3, uyvy ? 1 : 0,
                                                         uyvy ? 0 : 1, uyvy ? 3 : 2, uyvy ? 2 : 3),
                      ERROR_OKAY);
        }
    }
    // Within 1 on the flat bands, within 2 on the gradients.
    int worst[3] = {0, 0, 0};
    for (size_t i = 0; i < ours.size(); ++i) {
        // i / 4 is the pixel, modulo 96 its column, divided by 32 its band: byte 4000 is pixel
        // 1000, column 40, band 1.
        const unsigned band = (i / 4) % width / kBand;
        // The cast is needed because char may be signed, and a byte of 200 would then read as -56.
        // Alpha is compared along with the colours.
        worst[band] = std::max(worst[band], std::abs(ours[i] - static_cast<uint8_t>(bgra[i])));
    }
    EXPECT_LE(worst[0], 1);
    EXPECT_LE(worst[1], 1);
    EXPECT_LE(worst[2], 2);
}

// Each name must also stand in kFormats, as files are made only for those, and must match a branch
// of the test: a name that is neither planar format is treated as packed.
INSTANTIATE_TEST_SUITE_P(Layouts, FfmpegComparison, testing::Values("yuv420p", "yuv422p", "yuyv422", "uyvy422"));

}  // namespace
