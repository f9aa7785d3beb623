// RGB to NV12 against ffmpeg's BT.601 video-range conversion (area
// chroma), for even and odd sizes; the double form against the fixed one;
// the chroma plane's place when the pitch is wider than the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kavro/imagescalers/RGBToNV12.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

struct Planes {
    std::vector<unsigned char> luma, chroma;  // tightly packed; chroma rows 2 × ceil(w / 2)
};

// Converts with the fixed (shift 13) or double form at a given pitch and
// returns the planes tightly packed.
template <typename Converter>
Planes Convert(const std::string& bgra, unsigned w, unsigned h, unsigned long pitch) {
    Converter c;
    if constexpr (std::is_same_v<Converter, CImageConverterRGBToNV12>)
        c.coefficients.shift = 13;
    c.coefficients.ComputeCoefficients(1);  // BT.601 video range
    const unsigned long chromaRows = (h + 1) / 2, chromaRow = 2ul * ((w + 1) / 2);
    std::vector<unsigned char> dst(pitch * (h + chromaRows), 0xEE);
    c.Convert8bitRGBAToNV12(bgra.data(), 4ul * w, dst.data(), pitch, w, h, 2, 1, 0, 3);
    Planes p;
    for (unsigned y = 0; y < h; ++y)
        p.luma.insert(p.luma.end(), dst.begin() + long(pitch * y), dst.begin() + long(pitch * y + w));
    for (unsigned long y = 0; y < chromaRows; ++y) {
        auto row = dst.begin() + long(pitch * (h + y));
        p.chroma.insert(p.chroma.end(), row, row + long(chromaRow));
    }
    return p;
}

int MaxDiff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? most : 999;
}

TEST(RGBToNV12, AgreesWithFfmpeg) {
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    kt::TempDir dir;
    const struct {
        const char* source;
        unsigned w, h;
    } cases[] = {{"testsrc2", 320, 180}, {"mandelbrot", 320, 180}, {"testsrc2", 321, 181},
                 {"mandelbrot", 97, 33}, {"testsrc2", 1, 1},       {"testsrc2", 2, 5}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(std::string(c.source) + " " + size);
        const std::string bgra = dir.file("in.bgra"), nv12 = dir.file("ref.nv12");
        // Sources are made at even sizes and cropped.
        const std::string even = std::to_string((c.w + 1) & ~1u) + "x" + std::to_string((c.h + 1) & ~1u);
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", std::string(c.source) + "=size=" + even, "-frames:v", "1", "-vf",
                                "format=bgra,crop=" + std::to_string(c.w) + ":" + std::to_string(c.h) + ":0:0",
                                "-pix_fmt", "bgra", "-f", "rawvideo", bgra}));
        ASSERT_TRUE(kt::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-i", bgra, "-vf",
                                "scale=out_color_matrix=bt601:out_range=tv:flags=accurate_rnd+bitexact+area",
                                "-pix_fmt", "nv12", "-f", "rawvideo", nv12}));
        const std::string in = kt::readFile(bgra), ref = kt::readFile(nv12);
        const size_t lumaBytes = size_t(c.w) * c.h;
        ASSERT_EQ(ref.size(), lumaBytes + 2 * ((c.w + 1) / 2) * ((c.h + 1) / 2));
        const std::vector<unsigned char> refLuma(ref.begin(), ref.begin() + long(lumaBytes));
        const std::vector<unsigned char> refChroma(ref.begin() + long(lumaBytes), ref.end());

        const Planes fixed = Convert<CImageConverterRGBToNV12>(in, c.w, c.h, c.w + (c.w % 2));
        const Planes exact = Convert<CImageConverterRGBToNV12_Debug>(in, c.w, c.h, c.w + 64);
        EXPECT_LE(MaxDiff(fixed.luma, refLuma), 1);
        EXPECT_LE(MaxDiff(exact.luma, refLuma), 1);
        if (c.w % 2 == 0 && c.h % 2 == 0) {
            EXPECT_LE(MaxDiff(fixed.chroma, refChroma), 2);
            EXPECT_LE(MaxDiff(exact.chroma, refChroma), 2);
        } else if (c.w > 1 && c.h > 1) {
            // libswscale spreads odd-size chroma over the whole width; here
            // whole 2 × 2 blocks keep their chroma and only the last column
            // and row form blocks of their own: the blocks inside match the
            // conversion of the even part of the picture.
            const unsigned ew = c.w & ~1u, eh = c.h & ~1u;
            std::string cropped;
            for (unsigned y = 0; y < eh; ++y)
                cropped += in.substr(size_t(y) * c.w * 4, size_t(ew) * 4);
            const Planes inner = Convert<CImageConverterRGBToNV12>(cropped, ew, eh, ew);
            const unsigned chromaRow = 2 * ((c.w + 1) / 2);
            for (unsigned y = 0; y < eh / 2; ++y)
                for (unsigned x = 0; x < ew; ++x)
                    ASSERT_EQ(fixed.chroma[size_t(y) * chromaRow + x], inner.chroma[size_t(y) * ew + x])
                        << x << "," << y;
        }
        EXPECT_LE(MaxDiff(exact.luma, fixed.luma), 1);
        EXPECT_LE(MaxDiff(exact.chroma, fixed.chroma), 2);
    }
}

TEST(RGBToNV12, ChromaFollowsThePaddedLumaPlaneAndOddEdgesStayInside) {
    // 5 × 3 white pixels into rows 16 bytes apart: the chroma plane starts
    // at 16 × 3, every pad byte keeps its value, nothing is written past
    // the chroma plane's two rows of 6 bytes.
    const unsigned w = 5, h = 3;
    const unsigned long pitch = 16;
    std::string bgra(4 * w * h, char(255));
    CImageConverterRGBToNV12 c;
    c.coefficients.shift = 13;
    c.coefficients.ComputeCoefficients(1);
    std::vector<unsigned char> dst(pitch * 5, 0xEE);
    c.Convert8bitRGBAToNV12(bgra.data(), 4 * w, dst.data(), pitch, w, h, 2, 1, 0, 3);
    for (unsigned long i = 0; i < dst.size(); ++i) {
        const unsigned long row = i / pitch, col = i % pitch;
        SCOPED_TRACE(i);
        if (row < h && col < w)
            EXPECT_EQ(dst[i], 235);  // white in video range
        else if (row >= h && col < 6)
            EXPECT_NEAR(dst[i], 128, 1);  // no colour
        else
            EXPECT_EQ(dst[i], 0xEE);
    }
}

TEST(RGBToNV12, RefusedFramesAreLeftAlone) {
    std::string bgra(4 * 4 * 4, char(100));
    CImageConverterRGBToNV12 c;
    c.coefficients.shift = 13;
    c.coefficients.ComputeCoefficients(0);
    const struct {
        unsigned long srcPitch, dstPitch;
        unsigned w, h, offset;
    } cases[] = {{16, 4, 0, 4, 0}, {16, 4, 4, 0, 0}, {12, 4, 4, 4, 0},
                 {16, 3, 4, 4, 0}, {12, 3, 3, 4, 0}, {16, 4, 4, 4, 4}};
    for (const auto& k : cases) {
        std::vector<unsigned char> dst(64, 0xEE);
        c.Convert8bitRGBAToNV12(bgra.data(), k.srcPitch, dst.data(), k.dstPitch, k.w, k.h, k.offset, 1, 0, 3);
        EXPECT_EQ(dst, std::vector<unsigned char>(64, 0xEE));
    }
}

}  // namespace
