// The pixel-format converters: YU64 to 16-bit RGB (fixed point against the
// floating formula), to float and 8-bit YCbCr; CbYCrY 10-bit 2_8 to RGB48
// and NV12 to DPX0 against ffmpeg's BT.601 video-range conversion; the
// byte-layout converters; the SSE2 RGB-to-NV12 form against the scalar one
// and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "RawFrames.h"
#include "kavro/imagescalers/PixelConverters.h"

namespace {

namespace kt = kavro::testing;
using namespace rawframes;

// A small deterministic generator of test samples.
struct Lcg {
    // The fixed start value gives the same samples on every run, so a failure can be repeated.
    uint32_t state = 12345;
    uint16_t Next() {
        // The unsigned product wraps modulo 2^32. The upper half is returned because the low bits
        // of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return uint16_t(state >> 16);
    }
};

uint16_t WordAt(const std::vector<unsigned char>& bytes, size_t word) {
    uint16_t w;
    // memcpy reads the word in host byte order without alignment or aliasing trouble; word counts
    // 16-bit units, not bytes.
    std::memcpy(&w, bytes.data() + 2 * word, 2);
    return w;
}

TEST(YU64ToRGB, FixedPointFollowsTheFloatingFormula) {
    Lcg lcg;
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        CImageConverterYU64ToRGB c;
        c.ComputeYUVToRGBCoefficients(mode);
        const int width = 1024;
        // Colours inside the gamut (RGB 0.05 to 0.95 through the mode's
        // matrix and range): the fixed path's intermediate sums saturate
        // only for colours no RGB image has.
        const bool bt709 = mode >= 2, video = mode % 2 == 0;
        // Modes 0 and 1 use the BT.601 weights, 2 and 3 those of BT.709; even modes are video
        // range and odd ones full range.
        const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
        std::vector<uint16_t> src(size_t(width) * 2);
        for (int p = 0; p < width / 2; ++p) {
            double rgb[3];
            for (double& v : rgb)
                v = 0.05 + 0.9 * (lcg.Next() / 65535.0);
            const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
            // Dividing by twice the remaining weight brings both differences into -0.5 to 0.5, the
            // range the chroma lambda expects.
            const double cb = (rgb[2] - y) / (2 * (1 - kb)), cr = (rgb[0] - y) / (2 * (1 - kr));
            // Video range scales the 8-bit levels by 256, so white is (16 + 219) * 256 = 60160,
            // while full range puts it at 65535. Neutral chroma is 32768 in both.
            auto luma = [&](double v) { return uint16_t(video ? (16 + 219 * v) * 256 : v * 65535); };
            auto chroma = [&](double v) { return uint16_t(video ? (128 + 224 * v) * 256 : 32768 + v * 65535); };
            // A pair of pixels is four words: luma, Cr, luma, Cb. Both pixels get the same colour,
            // so sharing chroma loses nothing.
            src[4 * p] = src[4 * p + 2] = luma(y);
            src[4 * p + 1] = chroma(cr);
            src[4 * p + 3] = chroma(cb);
        }
        std::vector<unsigned char> argb(size_t(width) * 8), ae(size_t(width) * 8), swapped(size_t(width) * 8);
        ASSERT_EQ(c.ConvertToBGRA64(reinterpret_cast<unsigned char*>(src.data()), argb.data(), width, 0), width);
        // The form with pitches converts one row here, and its last argument asks for each word's
        // bytes to be swapped; the result is checked against the unswapped row below.
        c.ConvertToBGRA64(reinterpret_cast<unsigned char*>(src.data()), width * 4, swapped.data(), width * 8, width, 1,
                          1);
        c.ConvertToAfterEffectsBGRA64(reinterpret_cast<unsigned char*>(src.data()), width * 4, ae.data(), width * 8,
                                      width, 1);
        int most = 0;
        for (int x = 0; x < width; ++x) {
            // Pixel 5 belongs to the pair starting at word 8: its luma is word 10, with Cr in word
            // 9 and Cb in word 11.
            const int pair = x / 2 * 4;
            int rgb[3];
            // This overload converts a single pixel by the floating formula and serves as the
            // reference for the fixed-point row.
            c.ConvertToBGRA64(src[pair + (x % 2) * 2], src[pair + 1], src[pair + 3], rgb[0], rgb[1], rgb[2]);
            ASSERT_EQ(WordAt(argb, x * 4), 0xFFFF);
            // In the After Effects layout full scale is 32768 rather than 65535, for alpha as well
            // as colour.
            ASSERT_EQ(WordAt(ae, x * 4), 32768);
            for (int k = 0; k < 3; ++k) {
                const uint16_t fixed = WordAt(argb, x * 4 + 1 + k);
                // The fixed path yields 13 bits placed at the top of the word, so the low three
                // bits stay zero.
                ASSERT_EQ(fixed & 7, 0) << x;
                ASSERT_EQ(WordAt(swapped, x * 4 + 1 + k), __builtin_bswap16(fixed));
                const uint16_t after = WordAt(ae, x * 4 + 1 + k);
                ASSERT_LE(after, 32768);
                // Doubling the half-scale value must come back to within 16 of the fixed one: for
                // 40000 it may lie between 19992 and 20008.
                ASSERT_LE(std::abs(after * 2 - fixed), 16) << x;
                most = std::max(most, std::abs(int(fixed) - rgb[k]));
            }
        }
        // 13-bit results: a few steps of 8 from the floating value.
        EXPECT_LE(most, 40);
    }
}

TEST(YU64ToRGB, RowFormWritesWholeGroupsOfFourAndWhiteReaches0xFFF8) {
    CImageConverterYU64ToRGB c;
    c.ComputeYUVToRGBCoefficients(1);  // BT.601 full range
    const uint16_t white[12] = {0xFFFF, 0x8000, 0xFFFF, 0x8000, 0xFFFF, 0x8000,
                                0xFFFF, 0x8000, 0xFFFF, 0x8000, 0xFFFF, 0x8000};
    std::vector<unsigned char> dst(6 * 8, 0xEE);
    // Six pixels are asked for and 4 is returned: a remainder short of four is left unwritten, so
    // a caller must use the return value to finish the row.
    EXPECT_EQ(c.ConvertToBGRA64(reinterpret_cast<const unsigned char*>(white), dst.data(), 6, 0), 4);
    // k starts at 1 to skip alpha. White gives 0xFFF8, not 0xFFFF, because the largest 13-bit
    // value, 8191, times 8 is 65528.
    for (int x = 0; x < 4; ++x)
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(WordAt(dst, x * 4 + k), 0xFFF8);
    // The four converted pixels fill 32 bytes; the fill value after them shows that the last two
    // were not touched.
    EXPECT_TRUE(std::all_of(dst.begin() + 32, dst.end(), [](unsigned char b) { return b == 0xEE; }));
}

TEST(YU64ToYUV, VuyaAndFloatOutputs) {
    // Two rows of 8-bit YUV: mid grey, then white with red-ish chroma.
    const unsigned char src[2][4] = {{128, 128, 128, 128}, {235, 100, 235, 200}};
    // Each source row holds two pixels in four bytes, with U in byte 1 and V in byte 3, the
    // reverse of the 16-bit samples' chroma order. Each output pixel takes four bytes.
    unsigned char dst[2][8];
    CImageConverterYU64ToYUV c;
    c.ConvertToVUYA_4444_8u(&src[0][0], 4, &dst[0][0], 8, 2, 2);
    // Upside down: the first output row is the second source row.
    const int u = 100 - 128, v = 200 - 128;
    // The factors are scaled by 8192, and 131072 is 16 * 8192, which takes off the black level
    // before 16 is added back. With u = -28 and v = 72 the sum is 1884124, the shift gives 229,
    // and y is 245.
    const int y = ((235 * 8192 + 815 * u + 1568 * v - 131072) >> 13) + 16;
    // The shift rounds down for negative sums as well. V is 596552 >> 13 = 72, plus 128 = 200; U
    // is -291520 >> 13 = -36, plus 128 = 92.
    const unsigned char expectTop[4] = {static_cast<unsigned char>(((8056 * v - 590 * u) >> 13) + 128),
                                        static_cast<unsigned char>(((8110 * u - 895 * v) >> 13) + 128),
                                        static_cast<unsigned char>(std::min(y, 255)), 255};
    EXPECT_EQ(std::vector<unsigned char>(dst[0], dst[0] + 4), std::vector<unsigned char>(expectTop, expectTop + 4));
    // With neutral chroma the extra terms vanish, so grey passes through unchanged.
    EXPECT_EQ(std::vector<unsigned char>(dst[1], dst[1] + 8),
              (std::vector<unsigned char>{128, 128, 128, 255, 128, 128, 128, 255}));

    // Float YUVA: alpha 1.0, luma from black, negative below it.
    const uint16_t yu64[4] = {0xFFFF, 0x8000, 1000, 0x4000};
    float out[8];
    c.ConvertToFloatYUVA(reinterpret_cast<const unsigned char*>(yu64), reinterpret_cast<unsigned char*>(out), 2);
    // The output order is alpha, luma, Cb, Cr, while the source has Cr before Cb; out[2] therefore
    // comes from the fourth word and out[3] from the second.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], (65535 - 4096) / 65266.59, 1e-6);
    EXPECT_NEAR(out[2], 0x4000 / 65274.902, 1e-6);
    // Chroma is scaled without being centred, so neutral 0x8000 becomes about 0.502, not 0.
    EXPECT_NEAR(out[3], 0x8000 / 65274.902, 1e-6);
    // The second pixel's luma of 1000 lies below the black level of 4096 and must come out near
    // -0.047 instead of being clamped to 0.
    EXPECT_NEAR(out[5], (1000 - 4096) / 65266.59, 1e-6);

    // VUYA 32f: video black and white land on 0 and 1; the re-matrix moves
    // luma by the chroma.
    CImageConverterYU64ToRGB r;
    float fy, fu, fv;
    // Multiplying by 257 repeats the byte in both halves, so 16 becomes 0x1010, or 4112. That is
    // 16 above the 4096 used as black earlier, and the tolerance has to leave room for it.
    r.ConvertToVUYA_4444_32f(16 * 257, 32768, 32768, fy, fu, fv);
    EXPECT_NEAR(fy, 0.0f, 1e-3);
    r.ConvertToVUYA_4444_32f(235 * 257, 32768, 32768, fy, fu, fv);
    EXPECT_NEAR(fy, 1.0f, 1e-3);
    EXPECT_NEAR(fu, 0.0f, 1e-4);
    // The same pixel is converted with the flag on and then off. Its chroma must be away from
    // 32768, as neutral chroma would give the same luma both ways.
    r.rematrix709To601 = true;
    float gy, gu, gv;
    r.ConvertToVUYA_4444_32f(128 * 257, 20000, 50000, gy, gu, gv);
    r.rematrix709To601 = false;
    r.ConvertToVUYA_4444_32f(128 * 257, 20000, 50000, fy, fu, fv);
    EXPECT_GT(gy, fy);
    EXPECT_NE(gu, fu);
}

// A yuv422p10le frame as CbYCrY 10-bit 2_8, and as yuv444p10le with each
// pair's chroma on both pixels (so the reference has no chroma filter).
struct TenBit {
    std::string avid, full444;
};
TenBit FromYuv422p10(const std::string& planar, int w, int h) {
    const std::vector<uint16_t> s = Words(planar, false);
    const size_t n = size_t(w) * h;
    // The planes follow one another: n luma samples, then n / 2 of U and n / 2 of V.
    const uint16_t* Y = s.data();
    const uint16_t* U = Y + n;
    const uint16_t* V = U + n / 2;
    TenBit t;
    // One byte of low bits per pixel pair comes first, n / 2 in all, then four high bytes per
    // pair, which makes 2.5 bytes per pixel.
    t.avid.assign(n / 2 + n * 2, '\0');
    std::vector<uint16_t> full(n * 3);
    for (size_t i = 0; i < n / 2; ++i) {
        const unsigned cb = U[i], y0 = Y[2 * i], cr = V[i], y1 = Y[2 * i + 1];
        // The low two bits of the four samples share one byte, Cb at the top. For cb = 513, y0 =
        // 942, cr = 515 and y1 = 64 they are 1, 2, 3 and 0, giving 64 + 32 + 12 = 108.
        t.avid[i] = char(((cb & 3) << 6) | ((y0 & 3) << 4) | ((cr & 3) << 2) | (y1 & 3));
        // The upper eight bits keep the same Cb, Y, Cr, Y order; the sample values above give 128,
        // 235, 128 and 16.
        const char high[4] = {char(cb >> 2), char(y0 >> 2), char(cr >> 2), char(y1 >> 2)};
        std::memcpy(&t.avid[n / 2 + 4 * i], high, 4);
        full[2 * i] = uint16_t(y0);
        full[2 * i + 1] = uint16_t(y1);
        full[n + 2 * i] = full[n + 2 * i + 1] = uint16_t(cb);
        full[2 * n + 2 * i] = full[2 * n + 2 * i + 1] = uint16_t(cr);
    }
    t.full444 = WordBytes(full);
    return t;
}

TEST(CbYCrY10, ToRgb48AgreesWithFfmpegAtTenBits) {
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    int most = 0;
    for (const char* source : {"testsrc2", "mandelbrot"}) {
        SCOPED_TRACE(source);
        const int w = 320, h = 180;
        const std::string planar = Make(source, w, h, "yuv422p10le");
        // 4:2:2 has two samples per pixel and each takes two bytes. A short frame would make
        // FromYuv422p10 read past its end.
        ASSERT_EQ(planar.size(), size_t(w) * h * 4);
        const TenBit t = FromYuv422p10(planar, w, h);
        const std::vector<uint16_t> ref =
            Words(Convert(t.full444, "yuv444p10le", w, h, "rgb48le",
                          "in_color_matrix=bt601:in_range=tv:flags=accurate_rnd+bitexact"),
                  false);
        ASSERT_EQ(ref.size(), size_t(w) * h * 3);
        CImageConverterCbYCrY_10bit_2_8 c;
        // Output rows with one odd padding byte: the pitch is rounded down.
        const int dstPitch = w * 6 + 5;
        // With w = 320 the pitch passed is 1925 and the rows really lie 1924 bytes apart. The
        // buffer and the reads below both use the rounded value.
        std::vector<unsigned char> rgb(size_t(dstPitch & ~1) * h);
        c.ConvertToRGB48(reinterpret_cast<const unsigned char*>(t.avid.data()), w * 2, rgb.data(), dstPitch, w, h);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                // The row offset is halved because WordAt counts words; the shift by 6 keeps the
                // top ten bits, as for the reference.
                const int ours = WordAt(rgb, size_t(y) * (dstPitch & ~1) / 2 + i) >> 6;
                most = std::max(most, std::abs(ours - (ref[size_t(y) * w * 3 + i] >> 6)));
            }
    }
    // The measured value goes into the test report even when the test passes, so a drift within
    // the limit can be seen.
    RecordProperty("largest_difference_10bit", most);
    std::printf("CbYCrY 10-bit to RGB48: largest difference %d at 10 bits\n", most);
    EXPECT_LE(most, 4);
}

TEST(YU64ToYUV, CbYCrY10KeepsTheTenHighBitsOfEverySample) {
    Lcg lcg;
    const int w = 8, h = 2;
    std::vector<uint16_t> yu64(size_t(w) * h * 2);
    for (auto& v : yu64)
        v = lcg.Next();
    // Eight bytes of low bits are followed by 32 high bytes, 40 for the 16 pixels.
    std::vector<unsigned char> avid(size_t(w) * h * 5 / 2);
    // Both pitches are passed as 0, and the checks below read the rows as tightly packed.
    CImageConverterYU64ToYUV().ConvertToAvid_CbYCrY_10bit_2_8(reinterpret_cast<const unsigned char*>(yu64.data()), 0,
                                                              avid.data(), 0, w, h);
    for (int p = 0; p < w * h / 2; ++p) {
        // The source order is Y, Cr, Y, Cb, but the packed output starts with Cb, so the words are
        // named before they are compared.
        const unsigned y0 = yu64[4 * p], cr = yu64[4 * p + 1], y1 = yu64[4 * p + 2], cb = yu64[4 * p + 3];
        const unsigned low = avid[p];
        const unsigned char* high = &avid[size_t(w) * h / 2 + 4 * p];
        // The high byte and its two low bits rebuild the ten-bit sample. The expected value is cut
        // off, not rounded: 0x803F gives 512, although it is nearly 513.
        EXPECT_EQ((high[0] << 2 | low >> 6), cb >> 6);
        EXPECT_EQ((high[1] << 2 | ((low >> 4) & 3)), y0 >> 6);
        EXPECT_EQ((high[2] << 2 | ((low >> 2) & 3)), cr >> 6);
        EXPECT_EQ((high[3] << 2 | (low & 3)), y1 >> 6);
    }
}

// The three 10-bit fields of a DPX0 word.
void Fields(uint32_t word, int out[3]) {
    // Red takes bits 31 to 22, green 21 to 12 and blue 11 to 2; the lowest two bits are padding.
    out[0] = int(word >> 22) & 0x3FF;
    out[1] = int(word >> 12) & 0x3FF;
    out[2] = int(word >> 2) & 0x3FF;
}

TEST(NV12ToRGB, DPX0AgreesWithFfmpegAndFindsChromaAfterThePaddedPlane) {
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    int most = 0;
    for (const char* source : {"testsrc2", "mandelbrot"}) {
        SCOPED_TRACE(source);
        const int w = 320, h = 180;
        const std::string nv12 = Make(source, w, h, "nv12");
        ASSERT_EQ(nv12.size(), size_t(w) * h * 3 / 2);
        // yuv444p with each block's chroma on its four pixels.
        std::string full(size_t(w) * h * 3, '\0');
        std::memcpy(&full[0], nv12.data(), size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Chroma rows are shared by two luma rows and hold Cb, Cr pairs. Pixel x = 5, y =
                // 3 reads row 1 of the chroma plane, bytes 4 and 5.
                const size_t c = size_t(w) * h + size_t(y / 2) * w + (x & ~1);
                full[size_t(w) * h + size_t(y) * w + x] = nv12[c];
                full[2 * size_t(w) * h + size_t(y) * w + x] = nv12[c + 1];
            }
        const std::vector<uint16_t> ref = Words(
            Convert(full, "yuv444p", w, h, "rgb48le", "in_color_matrix=bt601:in_range=tv:flags=accurate_rnd+bitexact"),
            false);
        ASSERT_EQ(ref.size(), size_t(w) * h * 3);
        // Our source rows 384 bytes apart: the chroma plane follows the
        // padded luma plane.
        const int pitch = 384;
        // The padding value makes a wrong plane start visible: chroma begins at 384 * 180 = 69120,
        // not at 320 * 180 = 57600.
        std::vector<unsigned char> src(size_t(pitch) * (h + h / 2), 0x55);
        // One loop copies both planes, since a chroma row has w / 2 pairs and so is as long as a
        // luma row.
        for (int y = 0; y < h + h / 2; ++y)
            std::memcpy(&src[size_t(y) * pitch], nv12.data() + size_t(y) * w, w);
        for (bool swap : {false, true}) {
            CImageConverterNV12ToRGB c;
            c.swap = swap;
            std::vector<unsigned char> dpx(size_t(w) * h * 4);
            c.ConvertToDPX0(src.data(), pitch, dpx.data(), w * 4, w, h);
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                uint32_t word;
                std::memcpy(&word, &dpx[i * 4], 4);
                int f[3];
                // The swapped form has to be turned back before its fields can be taken apart.
                Fields(swap ? __builtin_bswap32(word) : word, f);
                // The padding bits must be zero. A byte swap moves them from bits 0 and 1 to bits
                // 24 and 25, hence the other mask.
                ASSERT_EQ(word & (swap ? 0x03000000u : 3u), 0u);
                for (int k = 0; k < 3; ++k)
                    most = std::max(most, std::abs(f[k] - (ref[i * 3 + k] >> 6)));
            }
        }
    }
    RecordProperty("largest_difference_10bit", most);
    std::printf("NV12 to DPX0: largest difference %d at 10 bits\n", most);
    EXPECT_LE(most, 8);
}

TEST(ByteLayouts, BgraToDpx0AndRgb32ToB64A) {
    // The two pixels differ in byte 0 alone, so equal output words show that this byte has no
    // influence.
    const unsigned char px[2][4] = {{0x11, 0xFF, 0x80, 0x01}, {0xEE, 0xFF, 0x80, 0x01}};
    uint32_t dpx[2];
    CImageConverterBGRA bgra;
    bgra.ConvertToDPX0(px, 8, dpx, 8, 2, 1);
    // Byte 0 is dropped; bytes 1, 2, 3 become R, G, B times 4.
    EXPECT_EQ(dpx[0], dpx[1]);
    int f[3];
    Fields(dpx[0], f);
    // Multiplying by 4 leaves the low two bits empty, so 255 becomes 1020 and not the ten-bit
    // maximum of 1023.
    EXPECT_EQ(f[0], 0xFF * 4);
    EXPECT_EQ(f[1], 0x80 * 4);
    EXPECT_EQ(f[2], 0x01 * 4);
    bgra.swap = true;
    uint32_t big[2];
    bgra.ConvertToDPX0(px, 8, big, 8, 2, 1);
    EXPECT_EQ(big[0], __builtin_bswap32(dpx[0]));

    uint16_t b64a[8];
    CImageConverterRGB32().ConvertToB64A(&px[0][0], 8, reinterpret_cast<unsigned char*>(b64a), 16, 2, 1);
    // The four bytes come out in reverse order, byte 3 first, each in the upper half of its word
    // with the lower half zero.
    EXPECT_EQ(std::vector<uint16_t>(b64a, b64a + 4), (std::vector<uint16_t>{0x0100, 0x8000, 0xFF00, 0x1100}));
}

// NV12 of one converter form into a tightly packed buffer.
std::vector<unsigned char> ToNV12(const std::string& bgra, unsigned w, unsigned h, bool sse2) {
    CImageConverterRGBToNV12 c;
    // Each form has its own fixed-point precision, 16 bits for SSE2 and 13 for scalar, and the
    // shift is set before the coefficients are computed.
    c.coefficients.shift = sse2 ? 16 : 13;
    // Mode 1 is BT.601 video range for this class, while in CImageConverterYU64ToRGB mode 1 is
    // full range.
    c.coefficients.ComputeCoefficients(1);
    // A chroma row needs two bytes for every started pair of columns, so 17 pixels need 18 bytes.
    // Odd heights likewise round the chroma rows up.
    const unsigned long pitch = w + (w % 2);
    std::vector<unsigned char> dst(pitch * (h + (h + 1) / 2), 0xEE);
    if (sse2)
        c.Convert8bitRGBAToNV12_SSE2(bgra.data(), 4ul * w, dst.data(), pitch, w, h, 2, 1, 0, 3);
    else
        c.Convert8bitRGBAToNV12(bgra.data(), 4ul * w, dst.data(), pitch, w, h, 2, 1, 0, 3);
    return dst;
}

TEST(RGBToNV12, Sse2FormAgreesWithTheScalarFormAndFfmpeg) {
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    // Widths 333, 17 and 15 are not multiples of four, so they leave pixels over after whole
    // 16-byte groups of BGRA.
    const struct {
        const char* source;
        unsigned w, h;
    } cases[] = {{"testsrc2", 320, 180},
                 {"mandelbrot", 320, 180},
                 {"testsrc2", 333, 181},
                 {"mandelbrot", 17, 3},
                 {"testsrc2", 15, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        // The source is made at the next even size, 334 x 182 for 333 x 181, and then cut row by
        // row to the size wanted.
        const std::string bgra = Make(c.source, (c.w + 1) & ~1u, (c.h + 1) & ~1u, "bgra");
        std::string cropped;
        for (unsigned y = 0; y < c.h; ++y)
            cropped += bgra.substr(size_t(y) * ((c.w + 1) & ~1u) * 4, size_t(c.w) * 4);
        const auto scalar = ToNV12(cropped, c.w, c.h, false), sse2 = ToNV12(cropped, c.w, c.h, true);
        ASSERT_EQ(scalar.size(), sse2.size());
        // The luma plane includes the pad column of odd widths. Both buffers start with the same
        // fill, so a pad byte that neither form writes compares equal.
        const size_t lumaBytes = size_t(c.w + c.w % 2) * c.h;
        int luma = 0, chroma = 0;
        for (size_t i = 0; i < scalar.size(); ++i) {
            const int d = std::abs(int(scalar[i]) - int(sse2[i]));
            (i < lumaBytes ? luma : chroma) = std::max(i < lumaBytes ? luma : chroma, d);
        }
        // Each 16-bit lane product is truncated on its own.
        EXPECT_LE(luma, 1);
        EXPECT_LE(chroma, 2);
        // Odd sizes are left out because our rows then carry a pad byte, so the bytes would not
        // line up with the tightly packed reference.
        if (c.w % 2 == 0 && c.h % 2 == 0) {
            const std::string ref = Convert(cropped, "bgra", int(c.w), int(c.h), "nv12",
                                            "out_color_matrix=bt601:out_range=tv:flags=accurate_rnd+bitexact+area");
            ASSERT_EQ(ref.size(), sse2.size());
            int refLuma = 0, refChroma = 0;
            for (size_t i = 0; i < ref.size(); ++i) {
                // char may be signed, in which case 235 would read as -21; the cast to uint8_t
                // keeps the difference right.
                const int d = std::abs(int(uint8_t(ref[i])) - int(sse2[i]));
                (i < lumaBytes ? refLuma : refChroma) = std::max(i < lumaBytes ? refLuma : refChroma, d);
            }
            EXPECT_LE(refLuma, 2);
            EXPECT_LE(refChroma, 2);
        }
    }
}

}  // namespace
