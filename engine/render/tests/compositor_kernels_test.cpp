// The compositor's row kernels against an independent Python model of their
// fixed-point and double-precision arithmetic (every row width from 1 to 37,
// every placement, three opacities, with and without alpha, every bit
// depth), against ffmpeg's overlay filter for the opaque copy and for the
// premultiplied blend, and on the argument checks and the worked values of their contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerCompositorUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using Utilities = SXMediaPlayerCompositorUtilities;
using kavro::testing::TempDir;

constexpr auto OKAY = SXMediaPlayerError::ERROR_OKAY;
constexpr auto INVALID = SXMediaPlayerError::ERROR_INVALID_ARG;

#pragma pack(push, 1)
// One record of the model's file begins with this header; the source row, the target row before
// the call and the target row expected after it follow without gaps. The fields are copied
// straight out of the file's bytes, so their order, widths and packing are the file format, and a
// change here needs the same change in the model.
struct CaseHeader {
    uint8_t depth, useAlpha;
    uint32_t sourceWidth, targetWidth;
    int32_t xOffset;
    double opacity;
    uint8_t offsets[4];
};
#pragma pack(pop)
// 2 bytes of flags, 12 of widths and offset, 8 of opacity and 4 of channel offsets make 26.
// Without the packing, padding before the 32-bit fields and the double would shift what memcpy
// fills in.
static_assert(sizeof(CaseHeader) == 26, "matches the model's record header");

// Replays the model's records one after another through the kernel for their depth and compares
// whole target rows byte for byte. No tolerance is given, so a change in the rounding of either
// kernel has to be made in the model as well.
TEST(CompositorKernels, MatchTheModelOnEveryWidthOffsetOpacityAndDepth) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const std::string file = dir.file("cases.bin");
    // The script gets the output path as its only argument. A non-zero exit stops the test here
    // and shows the script's error output, before a half-written file could be read.
    const auto model = kavro::testing::run({"python3", COMPOSITOR_MODEL, file});
    ASSERT_EQ(model.exitCode, 0) << model.err;
    const std::string bytes = kavro::testing::readFile(file);
    ASSERT_FALSE(bytes.empty());

    size_t at = 0, cases = 0, failures = 0;
    while (at < bytes.size()) {
        CaseHeader h;
        // A file cut off inside a header stops the test here instead of letting memcpy read past
        // the string.
        ASSERT_LE(at + sizeof h, bytes.size());
        std::memcpy(&h, bytes.data() + at, sizeof h);
        at += sizeof h;
        // 8-bit samples take one byte, the deeper ones two. A 10-bit source row of 5 pixels is
        // thus 4 × 2 × 5 = 40 bytes.
        const size_t sampleSize = h.depth == 8 ? 1 : 2;
        const size_t sourceBytes = 4 * sampleSize * h.sourceWidth, targetBytes = 4 * sampleSize * h.targetWidth;
        // The target's size counts twice, once for the row before blending and once for the
        // expected row.
        ASSERT_LE(at + sourceBytes + 2 * targetBytes, bytes.size());
        // Rows in buffers of their exact size, so that ASan sees any
        // reading or writing past a row.
        std::vector<uint8_t> source8, target8;
        std::vector<uint16_t> source, target;
        // Skips the source row and the untouched target row; what is left of the record is the
        // expected result. It points into the file's bytes, which stay unchanged through the loop.
        const char* want = bytes.data() + at + sourceBytes + targetBytes;
        SXMediaPlayerError::Type status;
        const void* result;
        if (h.depth == 8) {
            source8.resize(sourceBytes);
            target8.resize(targetBytes);
            std::memcpy(source8.data(), bytes.data() + at, sourceBytes);
            std::memcpy(target8.data(), bytes.data() + at + sourceBytes, targetBytes);
            status = Utilities::CompositeRGBA_SSE_8(source8.data(), target8.data(), h.sourceWidth, h.targetWidth,
                                                    h.opacity, h.xOffset, h.offsets[0], h.offsets[1], h.offsets[2],
                                                    h.offsets[3], h.useAlpha != 0);
            result = target8.data();
        } else {
            // The vector counts 16-bit samples while the record counts bytes, hence the halving;
            // the memcpy below still takes the byte counts.
            source.resize(sourceBytes / 2);
            target.resize(targetBytes / 2);
            std::memcpy(source.data(), bytes.data() + at, sourceBytes);
            std::memcpy(target.data(), bytes.data() + at + sourceBytes, targetBytes);
            status = Utilities::CompositeRGBA_SSE_10to16(
                source.data(), target.data(), h.sourceWidth, h.targetWidth, h.opacity, h.xOffset, h.offsets[0],
                h.offsets[1], h.offsets[2], h.offsets[3], static_cast<SXMediaPlayerEnums::BitDepth>(h.depth),
                h.useAlpha != 0);
            result = target.data();
        }
        // Moved on before the comparison, so a failing case does not upset the reading of the next
        // record.
        at += sourceBytes + 2 * targetBytes;
        ++cases;
        if (status != OKAY || std::memcmp(result, want, targetBytes) != 0) {
            // Only the first ten failures are printed, while the count goes on, so a broken kernel
            // does not bury the log under thousands of messages.
            if (++failures <= 10)
                ADD_FAILURE() << "depth " << int(h.depth) << " alpha " << int(h.useAlpha) << " source width "
                              << h.sourceWidth << " target width " << h.targetWidth << " offset " << h.xOffset
                              << " opacity " << h.opacity << " alpha offset " << int(h.offsets[3]) << " status "
                              << status;
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
    // A model that wrote only a few records would otherwise let the test pass with next to nothing
    // compared.
    EXPECT_GT(cases, 10000u);
}

// ffmpeg's overlay filter putting pad [o<i>] over pad [b<i>] at origin i,
// into pad [r<i>], with the options given, for each origin.
std::string OverlayChains(const std::vector<std::pair<int, int>>& origins, const std::string& options) {
    // The text starts with a semicolon, so it can only be appended to a graph that already defines
    // the pads [b0], [o0] and so on. Origin 0 at 13,7 gives
    // ";[b0][o0]overlay=x=13:y=7:format=rgb", then the options and "[r0]".
    std::string graph;
    for (size_t i = 0; i < origins.size(); ++i)
        graph += ";[b" + std::to_string(i) + "][o" + std::to_string(i) +
                 "]overlay=x=" + std::to_string(origins[i].first) + ":y=" + std::to_string(origins[i].second) +
                 ":format=rgb" + options + "[r" + std::to_string(i) + "]";
    return graph;
}

// Arguments writing one frame of each named pad and of [r0] ... [r<count-1>]
// as raw BGRA into <pad>.raw in the folder.
void AddRawOutputs(const TempDir& dir, std::vector<std::string> pads, size_t count, std::vector<std::string>* args) {
    // The pad list is taken by value, so adding the result pads leaves the caller's list alone.
    for (size_t i = 0; i < count; ++i)
        pads.push_back("r" + std::to_string(i));
    // ffmpeg applies output options to the next output file only, so the whole group from -map to
    // the file name is repeated for each pad.
    for (const std::string& out : pads)
        for (const std::string& arg :
             {std::string("-map"), "[" + out + "]", std::string("-frames:v"), std::string("1"), std::string("-f"),
              std::string("rawvideo"), std::string("-pix_fmt"), std::string("bgra"), dir.file(out + ".raw")})
            args->push_back(arg);
}

TEST(CompositorKernels, OpaqueCopyMatchesFfmpegOverlay) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    // With these sizes the origin 49,29 leaves 66 − 49 = 17 columns and 40 − 29 = 11 rows of the
    // overlay visible, and −7,−3 leaves 23 columns and 15 rows.
    constexpr int kWidth = 66, kHeight = 40, kOverWidth = 30, kOverHeight = 18;
    // Inside, across the left and top edges, across the right and bottom.
    const std::vector<std::pair<int, int>> origins{{13, 7}, {-7, -3}, {49, 29}};

    // One ffmpeg run writes both BGRA frames and their overlays at each
    // origin, as raw bytes.
    std::string graph = "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                        ":rate=1,format=bgra,split=4[bg][b0][b1][b2];rgbtestsrc=size=" + std::to_string(kOverWidth) +
                        "x" + std::to_string(kOverHeight) + ":rate=1,format=bgra,split=4[over][o0][o1][o2]";
    // No chain of the graph reads this input; both pictures come from sources inside the graph.
    std::vector<std::string> args{"-f", "lavfi", "-i", "nullsrc=size=16x16:rate=1", "-filter_complex"};
    // A filter pad can be consumed once, so the graph splits each picture into one copy to write
    // out and one per origin. The split counts and labels are written out for three origins; a
    // fourth needs split=5 and the pads [b3] and [o3] too.
    args.push_back(graph + OverlayChains(origins, ""));
    AddRawOutputs(dir, {"bg", "over"}, origins.size(), &args);
    ASSERT_TRUE(kavro::testing::ffmpeg(args));

    const std::string background = kavro::testing::readFile(dir.file("bg.raw"));
    const std::string over = kavro::testing::readFile(dir.file("over.raw"));
    ASSERT_EQ(background.size(), size_t{4} * kWidth * kHeight);
    ASSERT_EQ(over.size(), size_t{4} * kOverWidth * kOverHeight);
    for (size_t i = 0; i < origins.size(); ++i) {
        const auto [x, y0] = origins[i];
        SCOPED_TRACE("origin " + std::to_string(x) + "," + std::to_string(y0));
        const std::string want = kavro::testing::readFile(dir.file("r" + std::to_string(i) + ".raw"));
        ASSERT_EQ(want.size(), background.size());
        // Had the overlay changed nothing, a kernel that does nothing would pass the comparison
        // below.
        ASSERT_NE(want, background);
        std::vector<uint8_t> frame(background.begin(), background.end());
        for (int y = 0; y < kOverHeight; ++y) {
            // The kernels know nothing of rows, so clipping top and bottom is left to the caller.
            // At y0 = −3 the overlay's rows 0 to 2 are skipped and row 3 lands on row 0 of the
            // frame.
            const int row = y0 + y;
            if (row < 0 || row >= kHeight)
                continue;
            // The target pointer is the start of the frame's row even when x is negative, because
            // the kernel does the horizontal clipping from the offset. The offsets 2, 1, 0, 3 are
            // the places of red, green, blue and alpha in a BGRA pixel, and the last argument
            // leaves the source's alpha out of the blend.
            ASSERT_EQ(Utilities::CompositeRGBA_SSE_8(reinterpret_cast<const uint8_t*>(over.data()) + 4 * kOverWidth * y,
                                                     frame.data() + 4 * kWidth * row, kOverWidth, kWidth, 1.0, x, 2, 1,
                                                     0, 3, false),
                      OKAY);
        }
        // At full opacity without alpha the kernel is a plain copy, so nothing may round and the
        // bytes have to be equal.
        EXPECT_EQ(std::memcmp(frame.data(), want.data(), frame.size()), 0);
    }
}

// The overlay drawing's pixels are premultiplied: ffmpeg's overlay filter
// with premultiplied alpha is the reference, on ffmpeg's test pattern under
// a picture holding a white box at half alpha and translucent colours of
// every alpha, placed so that rows run through both the vector part and
// the tail, and across the edges.
TEST(CompositorKernels, PremultipliedOverMatchesFfmpegOverlay) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    constexpr int kWidth = 66, kHeight = 40, kOverWidth = 30, kOverHeight = 18;
    std::vector<uint8_t> over(4 * kOverWidth * kOverHeight);
    for (int y = 0; y < kOverHeight; ++y)
        for (int x = 0; x < kOverWidth; ++x) {
            uint8_t* p = &over[4 * (y * kOverWidth + x)];
            if (y < 6) {
                p[0] = p[1] = p[2] = p[3] = 128;  // white at half alpha
            } else {
                // Each colour is the alpha times a fraction of at most 1, so none exceeds its
                // alpha, as premultiplied pixels require. At x = 10, y = 6 the alpha is (370 + 66)
                // % 256 = 180 and the colours are 62, 116 and 90.
                const int a = (x * 37 + y * 11) % 256;
                p[3] = static_cast<uint8_t>(a);
                p[0] = static_cast<uint8_t>(a * x / (kOverWidth - 1));
                p[1] = static_cast<uint8_t>(a * (kOverHeight - 1 - y) / (kOverHeight - 1));
                p[2] = static_cast<uint8_t>(a / 2);
            }
        }
    kavro::testing::writeFile(dir.file("over.raw"), std::string(over.begin(), over.end()));
    const std::vector<std::pair<int, int>> origins{{13, 7}, {-7, -3}, {49, 29}};
    // The background is bgr24, without alpha, for the blend; the raw outputs turn it into BGRA.
    // Here the split counts and labels follow the number of origins, unlike the fixed graph of the
    // opaque test.
    std::string graph = "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                        ":rate=1,format=bgr24,split=" + std::to_string(origins.size() + 1) + "[bg]";
    for (size_t i = 0; i < origins.size(); ++i)
        graph += "[b" + std::to_string(i) + "]";
    // [0:v] is the overlay picture, read back from the file written above.
    graph += ";[0:v]split=" + std::to_string(origins.size());
    for (size_t i = 0; i < origins.size(); ++i)
        graph += "[o" + std::to_string(i) + "]";
    // Raw video has no header, so pixel format and size must come before -i for ffmpeg to cut the
    // bytes into a frame.
    std::vector<std::string> args{"-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "bgra",
                                  "-s",
                                  std::to_string(kOverWidth) + "x" + std::to_string(kOverHeight),
                                  "-i",
                                  dir.file("over.raw"),
                                  "-filter_complex",
                                  graph + OverlayChains(origins, ":alpha=premultiplied")};
    // Only the background is asked for: over.raw is already in the folder as the input, and an
    // output of that name would be written over the file being read.
    AddRawOutputs(dir, {"bg"}, origins.size(), &args);
    ASSERT_TRUE(kavro::testing::ffmpeg(args));

    const std::string background = kavro::testing::readFile(dir.file("bg.raw"));
    ASSERT_EQ(background.size(), size_t{4} * kWidth * kHeight);
    for (size_t i = 0; i < origins.size(); ++i) {
        const auto [x, y0] = origins[i];
        SCOPED_TRACE("origin " + std::to_string(x) + "," + std::to_string(y0));
        const std::string want = kavro::testing::readFile(dir.file("r" + std::to_string(i) + ".raw"));
        ASSERT_EQ(want.size(), background.size());
        std::vector<uint8_t> frame(background.begin(), background.end());
        for (int y = 0; y < kOverHeight; ++y) {
            const int row = y0 + y;
            if (row < 0 || row >= kHeight)
                continue;
            // Premultiplied source pixels always blend by their own alpha, so this kernel has no
            // useAlpha argument.
            ASSERT_EQ(Utilities::CompositePremultipliedRGBA_SSE_8(over.data() + 4 * kOverWidth * y,
                                                                  frame.data() + 4 * kWidth * row, kOverWidth, kWidth,
                                                                  1.0, x, 2, 1, 0, 3),
                      OKAY);
        }
        // The expected bytes come out of a std::string, whose char may be signed. Without the cast
        // to uint8_t a byte of 200 could count as −56 and look 256 levels off.
        int worst = 0;
        for (size_t b = 0; b < frame.size(); ++b)
            worst = std::max(worst, std::abs(int(frame[b]) - int(static_cast<uint8_t>(want[b]))));
        // One level is allowed for, since two implementations may round a product differently.
        EXPECT_LE(worst, 1);
        // Makes sure that the kernel wrote something: leaving the frame alone could otherwise pass
        // wherever the overlay is faint.
        EXPECT_NE(std::string(frame.begin(), frame.end()), background);
    }
}

// Below full opacity: s × o + t × (1 − a × o) for every alpha, to within the
// rounding of its two products, in both parts of a row; a transparent pixel leaves the target as it
// was and colours above their alpha stay in range.
TEST(CompositorKernels, PremultipliedOverFollowsTheOpacity) {
    for (double opacity : {0.3, 0.5, 1.0}) {
        for (int a = 0; a < 256; a += 5) {
            SCOPED_TRACE("opacity " + std::to_string(opacity) + " alpha " + std::to_string(a));
            // Seven pixels: four through the vector part, three the tail.
            std::vector<uint8_t> source(4 * 7), target(4 * 7);
            for (int p = 0; p < 7; ++p) {
                // The colours run from 0 up to the alpha itself, so the pixel stays a valid
                // premultiplied one. The third colour grows along the row and reaches the full
                // alpha at p = 6.
                const uint8_t colours[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a / 3),
                                            static_cast<uint8_t>(a * p / 6), static_cast<uint8_t>(a)};
                for (int c = 0; c < 4; ++c) {
                    source[4 * p + c] = colours[c];
                    // The target is opaque, and its colours differ from pixel to pixel so that a
                    // mix-up of pixels or channels shows. The cast wraps large values: p = 6, c =
                    // 2 gives 300, stored as 44.
                    target[4 * p + c] = static_cast<uint8_t>(c == 3 ? 255 : 40 * p + 30 * c);
                }
            }
            // The kernel blends in place, so the formula needs a copy of the row from before the
            // call.
            const std::vector<uint8_t> before = target;
            ASSERT_EQ(Utilities::CompositePremultipliedRGBA_SSE_8(source.data(), target.data(), 7, 7, opacity, 0, 2,
                                                                  1, 0, 3),
                      OKAY);
            for (size_t b = 0; b < target.size(); ++b) {
                // The opacity in 8 bits, as the other kernels take it; each
                // product rounds once.
                const double o = std::round(255.0 * opacity) / 255.0;
                // b | 3 is the index of the alpha byte in the same pixel: byte 9 belongs to pixel
                // 2, whose alpha is byte 11. At opacity 0.5 o is 128 / 255; alpha 100 with a
                // source byte of 100 over 40 then gives 50.2 + 40 × 0.803 = 82.3.
                const double exact = source[b] * o + before[b] * (1.0 - source[b | 3] * o / 255.0);
                // Two products, each off by up to half a level, add up to at most 1, which the
                // bound covers.
                EXPECT_NEAR(target[b], exact, 1.5) << "byte " << b;
            }
        }
    }
    // Colour 255 over an alpha of 10 is no valid premultiplied pixel: 255 + 200 × (1 − 10 / 255)
    // comes to about 447. The sum has to stop at 255; wrapped into a byte it would be 191.
    std::vector<uint8_t> bright(4 * 5, 255), target(4 * 5, 200);
    for (int p = 0; p < 5; ++p)
        bright[4 * p + 3] = 10;
    ASSERT_EQ(Utilities::CompositePremultipliedRGBA_SSE_8(bright.data(), target.data(), 5, 5, 1.0, 0, 2, 1, 0, 3),
              OKAY);
    // Byte 0 is in the first pixel, done by the vector part, and byte 16 in the fifth, done by the
    // tail, so both have to saturate.
    EXPECT_EQ(target[0], 255);
    EXPECT_EQ(target[16], 255);
    // The exact side of the transparent case, where the loop above allows 1.5 levels: a source of
    // zeros must leave all four target bytes as they were, the alpha of 4 included.
    uint8_t one[4] = {}, row[4] = {1, 2, 3, 4};
    EXPECT_EQ(Utilities::CompositePremultipliedRGBA_SSE_8(one, row, 1, 1, 1.0, 0, 2, 1, 0, 3), OKAY);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Utilities::CompositePremultipliedRGBA_SSE_8(one, row, 1, 1, 1.5, 0, 2, 1, 0, 3), INVALID);
}

// One table of arguments runs through the 8-bit kernel with and without alpha and through the
// deeper one, since both are to answer alike.
TEST(CompositorKernels, RefuseBadArgumentsAndDoNothingWithoutOverlap) {
    uint8_t source[40] = {}, target[40] = {};
    uint16_t source16[40] = {}, target16[40] = {};
    // colourOffset goes in as the first channel offset, while the second and third stay at 1 and
    // 0. Most rows use 0 for it, so the OKAY answers also show that repeated offsets are accepted.
    struct Case {
        const char* what;
        const uint8_t* source;
        unsigned sourceWidth, targetWidth;
        double opacity;
        int xOffset;
        unsigned alphaOffset, colourOffset;
        SXMediaPlayerError::Type want;
    };
    // NaN fails every ordered comparison, so a check for below 0 or above 1 would let it through.
    // At −10 the source's last pixel falls on −1, just outside, while −9 would touch pixel 0. The
    // two extreme offsets overflow 32 bits when negated or when a width is added, so the overlap
    // has to be worked out in a wider type.
    const Case cases[] = {
        {"opacity above 1", source, 10, 10, 1.01, 0, 3, 0, INVALID},
        {"opacity below 0", source, 10, 10, -0.01, 0, 3, 0, INVALID},
        {"opacity NaN", source, 10, 10, std::nan(""), 0, 3, 0, INVALID},
        {"null row", nullptr, 10, 10, 0.5, 0, 3, 0, INVALID},
        {"zero source width", source, 0, 10, 0.5, 0, 3, 0, INVALID},
        {"zero target width", source, 10, 0, 0.5, 0, 3, 0, INVALID},
        {"alpha offset 4", source, 10, 10, 0.5, 0, 4, 0, INVALID},
        {"colour offset 4", source, 10, 10, 0.5, 0, 3, 4, INVALID},
        {"opacity 0 is done", source, 10, 10, 0.0, 0, 3, 0, OKAY},
        {"right of the target", source, 10, 10, 0.5, 12, 3, 0, OKAY},
        {"left of the target", source, 10, 10, 0.5, -10, 3, 0, OKAY},
        {"most negative offset", source, 10, 10, 0.5, INT32_MIN, 3, 0, OKAY},
        {"largest offset", source, 10, 10, 0.5, INT32_MAX, 3, 0, OKAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled for each case, so that a write in one cannot hide behind another.
        std::memset(target, 7, sizeof target);
        // An alpha offset of 4 is refused even when useAlpha is false.
        for (bool useAlpha : {false, true})
            EXPECT_EQ(Utilities::CompositeRGBA_SSE_8(c.source, target, c.sourceWidth, c.targetWidth, c.opacity,
                                                     c.xOffset, c.colourOffset, 1, 0, c.alphaOffset, useAlpha),
                      c.want);
        // Refused or accepted, none of these calls may write to the target.
        EXPECT_EQ(target[0], 7);
        // The table holds 8-bit pointers only; a null one stands for a null 16-bit row as well.
        EXPECT_EQ(Utilities::CompositeRGBA_SSE_10to16(c.source ? source16 : nullptr, target16, c.sourceWidth,
                                                      c.targetWidth, c.opacity, c.xOffset, c.colourOffset, 1, 0,
                                                      c.alphaOffset, SXMediaPlayerEnums::BITDEPTH_16, false),
                  c.want);
    }
    // The opacity is 0, which the table above shows to be OKAY by itself, so the depth must be
    // checked before the kernel returns early for having nothing to draw.
    for (auto depth :
         {SXMediaPlayerEnums::BITDEPTH_8, SXMediaPlayerEnums::BITDEPTH_NONE, SXMediaPlayerEnums::BITDEPTH_24})
        EXPECT_EQ(Utilities::CompositeRGBA_SSE_10to16(source16, target16, 10, 10, 0.0, 0, 2, 1, 0, 3, depth, false),
                  INVALID);
    // The overload with two source rows, each with its own width, opacity and offset, answers that
    // it is not implemented.
    EXPECT_EQ(Utilities::CompositeRGBA_SSE_8(source, source, target, 10, 10, 10, 0.5, 0.5, 0, 0, 2, 1, 0, 3, true),
              SXMediaPlayerError::ERROR_UNIMPLEMENTED);
}

TEST(CompositorKernels, OpaqueWhiteOverBlackWithAlpha) {
    // Seven pixels: four through the vector part, three through the scalar.
    std::vector<uint8_t> white(4 * 7, 255), black(4 * 7, 0);
    black[3] = 0;
    ASSERT_EQ(Utilities::CompositeRGBA_SSE_8(white.data(), black.data(), 7, 7, 1.0, 0, 2, 1, 0, 3, true), OKAY);
    for (int p = 0; p < 7; ++p) {
        // The two parts of the kernel round differently: the vector part ends two levels short of
        // white and the scalar tail reaches it. Both values are part of the contract, so speeding
        // up or rewriting either part must keep them.
        const uint8_t colour = p < 4 ? 253 : 255;
        EXPECT_EQ(black[4 * p + 0], colour) << p;
        EXPECT_EQ(black[4 * p + 2], colour) << p;
        // The target's alpha was 0, and both parts bring it to full.
        EXPECT_EQ(black[4 * p + 3], 255) << p;
    }
}

TEST(CompositorKernels, AlphaAboveTheDepthMaximumStaysInRange) {
    // 10-bit samples whose alpha is out of range: the widened alpha is held
    // at full scale and the scalar tail at the sample range.
    std::vector<uint16_t> source(4 * 3, 0), target(4 * 3, 1000);
    // The alpha of 65535 is far above 1023, the largest 10-bit value. Taken as a weight it is
    // 65535 / 1023, about 64, instead of at most 1.
    for (int p = 0; p < 3; ++p) {
        source[4 * p + 3] = 65535;
        source[4 * p] = 0;
    }
    ASSERT_EQ(Utilities::CompositeRGBA_SSE_10to16(source.data(), target.data(), 3, 3, 1.0, 0, 0, 1, 2, 3,
                                                  SXMediaPlayerEnums::BITDEPTH_10, true),
              OKAY);
    for (int p = 0; p < 3; ++p) {
        // Black over 1000 can only darken, so a value above 1000 would mean that the weight had
        // run out of range.
        EXPECT_LE(target[4 * p], 1000) << p;
        // The alpha written out is not cut down to the 10-bit maximum.
        EXPECT_EQ(target[4 * p + 3], 65535) << p;
    }
    // Sample 8 is the first of the third pixel, the tail after a vector of two. There 1000 × (1 −
    // 64) = −63000 must end at 0 and not wrap round in 16 bits.
    EXPECT_EQ(target[8], 0);  // scalar: weight 64 drives the blend below zero
}

}  // namespace
