// The Lanczos scaler family on ffmpeg-made frames: NV12, 8-bit CbYCrY,
// RG48 and 16-bit RGBA against libswscale's Lanczos at the same sizes and
// formats; YU64, VUYA 32f and DPX0 outputs against a Python model of the
// passes; the letterboxed outputs, lobes and the calls the members refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RawFrames.h"
#include "kavro/imagescalers/LanczosFamily.h"

namespace {

namespace kt = kavro::testing;
using namespace rawframes;

struct Size {
    int w, h;
};
// A reduction and an enlargement.
const Size kPairs[][2] = {{{480, 270}, {320, 180}}, {{240, 136}, {480, 270}}};

// One member against libswscale: `ours` scales a raw frame of `inFmt`
// (ffmpeg's bytes, as `prepare` turns them into the member's input) into
// our output; the reference scales the same frame from `swsIn` to `swsOut`.
// Both outputs are compared as 8- or 16-bit samples (`sample`).
struct FormatCase {
    const char* name;
    const char* ffmpegFmt;
    AVPixelFormat swsIn, swsOut;
    int inBytesPerPixel;  // 0 for NV12
    int outBytesPerPixel;
    std::function<std::string(const std::string&)> prepare;
    std::function<void(const unsigned char*, Size, unsigned char*, Size)> ours;
    std::function<std::vector<double>(const std::string&)> samples;  // comparable samples of an output
    double peak;
    int swsFlags = 0;
    // NV12 gives each source row the chroma row it shares before the
    // vertical filter; the reference gets the same rows as planar 4:2:2, so
    // both sides filter the same chroma samples.
    bool repeatChromaRows = false;
};

// NV12 as planar 4:2:2 (Y, then Cb, then Cr planes of w / 2 x h): every
// chroma row stands for both source rows it covers.
std::string RepeatChromaRows(const std::string& nv12, int w, int h) {
    std::string out = nv12.substr(0, size_t(w) * h);
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                out.push_back(nv12[size_t(w) * h + size_t(y / 2) * w + size_t(x) * 2 + plane]);
    return out;
}

std::vector<double> Samples8(const std::string& s, int skipEvery = 0) {
    std::vector<double> v;
    for (size_t i = 0; i < s.size(); ++i)
        if (skipEvery == 0 || i % 4 != 0)  // ARGB: alpha first
            v.push_back(uint8_t(s[i]));
    return v;
}

std::vector<double> Samples16(const std::string& s, bool bigEndian) {
    const auto w = Words(s, bigEndian);
    return std::vector<double>(w.begin(), w.end());
}

std::string SwapWords(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

TEST(LanczosFamily, AgreesWithLibswscale) {
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    CMemAlloc allocator;
    CImageScalerConverterNV12ToRGB nv12(&allocator);
    CImageScalerConverterYUV yuv(&allocator);
    CImageScalerConverterRG48 rg48(&allocator);
    CImageScalerConverterB64A b64a(&allocator);
    auto same = [](const std::string& s) { return s; };
    const FormatCase cases[] = {
        {"nv12 to 255,R,G,B", "nv12", AV_PIX_FMT_YUV422P, AV_PIX_FMT_ARGB, 0, 4, same,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             nv12.ScaleToBGRA(in, s.w, s.h, s.w, out, d.w, d.h, d.w * 4, 0);
         },
         // libswscale interpolates chroma to every output pixel only with
         // its full-chroma flags, as the member does.
         [](const std::string& o) { return Samples8(o, 4); }, 255, SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, true},
        {"uyvy422 to CbYCrY", "uyvy422", AV_PIX_FMT_UYVY422, AV_PIX_FMT_UYVY422, 2, 2, same,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             yuv.ScaleToCbYCrY_422_8u(in, s.w, s.h, s.w * 2, out, d.w, d.h, d.w * 2, 0);
         },
         [](const std::string& o) { return Samples8(o); }, 255},
        {"uyvy422 to Y0,Cb,Y1,Cr", "uyvy422", AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422, 2, 2, same,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             yuv.ScaleToYUV_422_8u(in, s.w, s.h, s.w * 2, out, d.w, d.h, d.w * 2);
         },
         [](const std::string& o) { return Samples8(o); }, 255},
        {"rgb48le", "rgb48le", AV_PIX_FMT_RGB48LE, AV_PIX_FMT_RGB48LE, 6, 6, same,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             rg48.ScaleToRG48(in, s.w, s.h, s.w * 6, out, d.w, d.h, d.w * 6, 0, 3);
         },
         [](const std::string& o) { return Samples16(o, false); }, 65535},
        {"rgb48be", "rgb48be", AV_PIX_FMT_RGB48BE, AV_PIX_FMT_RGB48BE, 6, 6, same,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             rg48.ScaleToRG48(in, s.w, s.h, s.w * 6, out, d.w, d.h, d.w * 6, 1, 3);
         },
         [](const std::string& o) { return Samples16(o, true); }, 65535},
        // B64A takes its words in machine order: ffmpeg's big-endian words
        // swapped.
        {"rgba64be to big-endian words", "rgba64be", AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_RGBA64BE, 8, 8, SwapWords,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             b64a.ScaleToB64A(in, s.w, s.h, s.w * 8, out, d.w, d.h, d.w * 8, 0);
         },
         [](const std::string& o) { return Samples16(o, true); }, 65535},
        {"rgba64be to bytes of words 3, 2, 1, 0", "rgba64be", AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_ABGR, 8, 4, SwapWords,
         [&](const unsigned char* in, Size s, unsigned char* out, Size d) {
             b64a.ScaleToBGRA(in, s.w, s.h, s.w * 8, out, d.w, d.h, d.w * 4);
         },
         [](const std::string& o) { return Samples8(o); }, 255},
    };
    for (const FormatCase& c : cases) {
        for (const char* source : {"testsrc2", "mandelbrot"}) {
            for (const auto& pair : kPairs) {
                const Size s = pair[0], d = pair[1];
                SCOPED_TRACE(std::string(c.name) + " " + source + " " + std::to_string(s.w) + "x" +
                             std::to_string(s.h) + " to " + std::to_string(d.w) + "x" + std::to_string(d.h));
                const std::string raw = Make(source, s.w, s.h, c.ffmpegFmt);
                const size_t inBytes =
                    c.inBytesPerPixel ? size_t(s.w) * s.h * c.inBytesPerPixel : size_t(s.w) * s.h * 3 / 2;
                ASSERT_EQ(raw.size(), inBytes);
                const std::string input = c.prepare(raw);
                std::string ours(size_t(d.w) * d.h * c.outBytesPerPixel, '\0');
                c.ours(reinterpret_cast<const unsigned char*>(input.data()), s,
                       reinterpret_cast<unsigned char*>(&ours[0]), d);

                std::string ref(ours.size(), '\0');
                const std::string refInput = c.repeatChromaRows ? RepeatChromaRows(raw, s.w, s.h) : raw;
                const uint8_t* base = reinterpret_cast<const uint8_t*>(refInput.data());
                const size_t lumaBytes = size_t(s.w) * s.h;
                const uint8_t* inPlanes[3] = {base, base + lumaBytes, base + lumaBytes + lumaBytes / 2};
                const int inStrides[3] = {c.inBytesPerPixel ? s.w * c.inBytesPerPixel : s.w, s.w / 2, s.w / 2};
                uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(&ref[0])};
                const int outStrides[1] = {d.w * c.outBytesPerPixel};
                ASSERT_TRUE(Swscale(c.swsIn, s.w, s.h, inPlanes, inStrides, c.swsOut, d.w, d.h, outPlanes, outStrides,
                                    c.swsFlags));
                const double psnr = Psnr(c.samples(ours), c.samples(ref), c.peak);
                std::printf("%-40s %-10s %dx%d -> %dx%d: %.1f dB\n", c.name, source, s.w, s.h, d.w, d.h, psnr);
                EXPECT_GE(psnr, 40.0);
            }
        }
    }
}

// Runs the Python model of one output kind over a raw input.
std::string Model(const std::string& kind, const std::string& input, Size s, Size d) {
    kt::TempDir dir;
    const std::string in = dir.file("in.raw"), out = dir.file("out.raw");
    if (!kt::writeFile(in, input))
        return {};
    const kt::ProcessResult r = kt::run({"python3", KAVRO_FAMILY_MODEL, kind, in, std::to_string(s.w),
                                         std::to_string(s.h), std::to_string(d.w), std::to_string(d.h), out});
    if (r.exitCode != 0)
        return {};
    return kt::readFile(out);
}

TEST(LanczosFamily, FormatsFfmpegLacksAgreeWithTheModel) {
    if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("python3"))
        GTEST_SKIP() << "ffmpeg and python3 are needed";
    CMemAlloc allocator;
    CImageScalerConverterYU64ToYUV toYuv(&allocator);
    CImageScalerConverterYU64ToRGB toRgb(&allocator);
    CImageScalerConverterNV12ToRGB nv12(&allocator);
    const Size pairs[][2] = {{{48, 28}, {32, 18}}, {{32, 18}, {72, 41}}, {{32, 18}, {16, 18}}};
    for (const auto& pair : pairs) {
        const Size s = pair[0], d = pair[1];
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " to " + std::to_string(d.w) + "x" +
                     std::to_string(d.h));
        const std::string yu64 = WordBytes(Yu64From422p16(Make("testsrc2", s.w, s.h, "yuv422p16le"), s.w, s.h));
        ASSERT_EQ(yu64.size(), size_t(s.w) * s.h * 4);
        const auto* in = reinterpret_cast<const unsigned char*>(yu64.data());

        std::string out(size_t(d.w / 2) * d.h * 8, '\0');
        toYuv.ScaleToYU64(in, s.w, s.h, s.w * 4, reinterpret_cast<unsigned char*>(&out[0]), d.w, d.h, (d.w / 2) * 8);
        EXPECT_TRUE(out == Model("yu64", yu64, s, d)) << "YU64";

        std::vector<float> vuya(size_t(d.w) * d.h * 4);
        toRgb.ScaleToVUYA_4444_32f(in, s.w, s.h, s.w * 4, reinterpret_cast<unsigned char*>(vuya.data()), d.w, d.h,
                                   d.w * 16);
        const std::string model = Model("vuya", yu64, s, d);
        ASSERT_EQ(model.size(), vuya.size() * 4);
        for (size_t i = 0; i < vuya.size(); ++i) {
            float m;
            std::memcpy(&m, &model[i * 4], 4);
            ASSERT_NEAR(vuya[i], m, 1e-5) << i;
        }

        const std::string nv = Make("mandelbrot", s.w, s.h, "nv12");
        std::string dpx(size_t(d.w) * d.h * 4, '\0');
        nv12.ScaleToDPX0(reinterpret_cast<const unsigned char*>(nv.data()), s.w, s.h, s.w,
                         reinterpret_cast<unsigned char*>(&dpx[0]), d.w, d.h, d.w * 4, 0);
        EXPECT_TRUE(dpx == Model("dpx0", nv, s, d)) << "DPX0";
    }
}

// A YU64 frame of one colour.
std::vector<uint16_t> FlatYu64(int w, int h, uint16_t y, uint16_t cb, uint16_t cr) {
    std::vector<uint16_t> f(size_t(w) * h * 2);
    for (size_t p = 0; p < f.size(); p += 4) {
        f[p] = f[p + 2] = y;
        f[p + 1] = cr;
        f[p + 3] = cb;
    }
    return f;
}

TEST(LanczosFamily, LetterboxedNV12KeepsBarsAndPictureInsideTheImage) {
    CMemAlloc allocator;
    CImageScalerConverterYU64ToYUV s(&allocator);
    // A ramp of luma and strong chroma: the output stays in video range.
    const int sw = 64, sh = 40, dw = 48, dh = 30, pitch = 64;
    std::vector<uint16_t> src(size_t(sw) * sh * 2);
    for (int y = 0; y < sh; ++y)
        for (int p = 0; p < sw / 2; ++p) {
            uint16_t* q = &src[(size_t(y) * sw / 2 + p) * 4];
            q[0] = q[2] = uint16_t((p * 2048 + y * 700) & 0xFFFF);
            q[1] = uint16_t(p % 2 ? 0xFFFF : 0);
            q[3] = uint16_t(y % 3 ? 0 : 0xFFFF);
        }
    const auto* in = reinterpret_cast<const unsigned char*>(src.data());
    for (int margin : {0, 1, 4, 15}) {
        SCOPED_TRACE(margin);
        std::vector<unsigned char> dst(size_t(pitch) * (dh + dh / 2), 0xEE);
        s.ScaleToNV12(in, sw, sh, sw * 4, dst.data(), dw, dh, pitch, margin, 0);
        for (int r = 0; r < dh; ++r)
            for (int x = 0; x < pitch; ++x) {
                const unsigned char v = dst[size_t(r) * pitch + x];
                if (x >= dw)
                    ASSERT_EQ(v, 0xEE);
                else if (r < margin || r >= dh - margin)
                    ASSERT_EQ(v, 0) << r;
                else
                    ASSERT_TRUE(v >= 16 && v <= 235) << r << "," << x << ": " << int(v);
            }
        for (int r = 0; r < dh / 2; ++r)
            for (int x = 0; x < dw; ++x) {
                const unsigned char v = dst[size_t(dh + r) * pitch + x];
                if (2 * r + 1 < margin || 2 * r >= dh - margin)
                    ASSERT_EQ(v, 128);
                else
                    ASSERT_TRUE(v >= 16 && v <= 240) << r << "," << x;
            }
    }
    // Odd sizes into a buffer of exactly the planes (an odd width's chroma
    // row has one byte more): the last odd active row and column carry the
    // picture too.
    const int ow = 47, oh = 31, om = 2, opitch = 48;
    std::vector<unsigned char> odd(size_t(opitch) * (oh + (oh + 1) / 2), 0xEE);
    s.ScaleToNV12(in, sw - 1, sh, sw * 4, odd.data(), ow, oh, opitch, om, 0);
    for (int r = 0; r < oh; ++r)
        for (int x = 0; x < ow; ++x) {
            const unsigned char v = odd[size_t(r) * opitch + x];
            if (r < om || r >= oh - om)
                ASSERT_EQ(v, 0) << r;
            else
                ASSERT_TRUE(v >= 16 && v <= 235) << r << "," << x;
        }
    for (size_t i = size_t(opitch) * oh; i < odd.size(); ++i)
        ASSERT_TRUE(odd[i] >= 16 && odd[i] <= 240) << i;

    // A margin above half the height writes nothing.
    std::vector<unsigned char> dst(size_t(pitch) * (dh + dh / 2), 0xEE);
    s.ScaleToNV12(in, sw, sh, sw * 4, dst.data(), dw, dh, pitch, 16, 0);
    s.ScaleToNV12(in, sw, sh, sw * 4, dst.data(), dw, dh, pitch, -1, 0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](unsigned char b) { return b == 0xEE; }));
}

TEST(LanczosFamily, NV12OfAFlatColourIsItsBT601Rematrix) {
    // A flat YU64 colour filters to itself; the NV12 bytes are its
    // BT.709-to-BT.601 re-matrix: Cb from word 3, Cr from word 1.
    CMemAlloc allocator;
    CImageScalerConverterYU64ToYUV s(&allocator);
    const int y = 0x9000, cb = 0x6000, cr = 0xB000;
    const std::vector<uint16_t> src = FlatYu64(20, 12, uint16_t(y), uint16_t(cb), uint16_t(cr));
    std::vector<unsigned char> dst(size_t(16) * 15);
    s.ScaleToNV12(reinterpret_cast<const unsigned char*>(src.data()), 20, 12, 80, dst.data(), 16, 10, 16, 0, 0);
    const int u = cb - 32768, v = cr - 32768;
    const int luma = (((y - 4096) * 8192 + 815 * u + 1568 * v) >> 21) + 16;
    const int cb601 = (4 * ((8110 * u - 895 * v) >> 13)) >> 10, cr601 = (4 * ((8056 * v - 590 * u) >> 13)) >> 10;
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ(dst[size_t(i)], luma) << i;
    for (int i = 160; i < 240; i += 2) {
        ASSERT_EQ(dst[size_t(i)], cb601 + 128) << i;
        ASSERT_EQ(dst[size_t(i) + 1], cr601 + 128) << i;
    }
    EXPECT_LT(cb601, 0);  // a colour whose Cb and Cr differ in sign
    EXPECT_GT(cr601, 0);
}

TEST(LanczosFamily, LetterboxedCbYCrYOutputs) {
    CMemAlloc allocator;
    // 10-bit 2_8: the active rows carry the picture, a pair's chroma is the
    // mean of its pixels'; the bars are 128, 0, 128, 0 with low bits 0.
    CImageScalerConverterYU64ToYUV s(&allocator);
    const int w = 8, h = 6, margin = 1;
    std::vector<uint16_t> src = FlatYu64(w, h - 2 * margin, 0x8040, 0x4000, 0xC000);
    std::vector<unsigned char> dst(size_t(w) * h * 5 / 2, 0xEE);
    s.ScaleToCbYCrY_10bit_2_8(reinterpret_cast<const unsigned char*>(src.data()), w, h - 2 * margin, w * 4, dst.data(),
                              w, h, 0, margin, 0);
    const unsigned char* low = dst.data();
    const unsigned char* high = dst.data() + w * h / 2;
    for (int r = 0; r < h; ++r) {
        SCOPED_TRACE(r);
        const bool bar = r < margin || r >= h - margin;
        for (int p = 0; p < w / 2; ++p) {
            const unsigned char* q = high + (size_t(r) * w / 2 + p) * 4;
            if (bar) {
                EXPECT_EQ(low[r * w / 2 + p], 0);
                EXPECT_EQ(std::vector<unsigned char>(q, q + 4), (std::vector<unsigned char>{128, 0, 128, 0}));
            } else {
                EXPECT_EQ(std::vector<unsigned char>(q, q + 4), (std::vector<unsigned char>{0x40, 0x80, 0xC0, 0x80}));
                EXPECT_EQ(low[r * w / 2 + p], ((0x40 >> 2) & 0x30) | (0x40 >> 6));
            }
        }
    }

    // 8-bit CbYCrY: the picture at rows margin .. h − margin − 1 in CbYCrY
    // order, equal heights copied; bars of 0x00800080 per pair.
    CImageScalerConverterYUV yuv(&allocator);
    std::vector<unsigned char> cbycry(size_t(w) * 2 * (h - 2 * margin));
    for (size_t i = 0; i < cbycry.size(); i += 4) {
        const unsigned char pair[4] = {60, 100, 200, 110};
        std::memcpy(&cbycry[i], pair, 4);
    }
    std::vector<unsigned char> out(size_t(w) * 2 * h, 0xEE);
    yuv.ScaleToCbYCrY_422_8u(cbycry.data(), w, h - 2 * margin, w * 2, out.data(), w, h, w * 2, margin);
    for (int r = 0; r < h; ++r)
        for (int p = 0; p < w / 2; ++p) {
            const unsigned char* q = &out[size_t(r) * w * 2 + p * 4];
            const bool bar = r < margin || r >= h - margin;
            EXPECT_EQ(std::vector<unsigned char>(q, q + 4), bar ? (std::vector<unsigned char>{128, 0, 128, 0})
                                                                : (std::vector<unsigned char>{60, 100, 200, 110}))
                << r;
        }
    std::vector<unsigned char> untouched(out.size(), 0xEE);
    yuv.ScaleToCbYCrY_422_8u(cbycry.data(), w, h - 2 * margin, w * 2, untouched.data(), w, h, w * 2, h / 2 + 1);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](unsigned char b) { return b == 0xEE; }));
}

TEST(LanczosFamily, RG48WithTwoLobesHasANarrowerWindow) {
    // One bright pixel enlarged four times: the spread of non-black output
    // samples in each direction follows the lobes.
    CMemAlloc allocator;
    CImageScalerConverterRG48 s(&allocator);
    const int sw = 16, sh = 16, dw = 64, dh = 64;
    std::vector<uint16_t> src(size_t(sw) * sh * 3, 0);
    for (int k = 0; k < 3; ++k)
        src[(size_t(8) * sw + 8) * 3 + k] = 60000;
    auto spread = [&](int lobes, bool rows) {
        std::vector<uint16_t> dst(size_t(dw) * dh * 3);
        s.ScaleToRG48(reinterpret_cast<const unsigned char*>(src.data()), sw, sh, sw * 6,
                      reinterpret_cast<unsigned char*>(dst.data()), dw, dh, dw * 6, 0, lobes);
        int first = dw, last = -1;
        for (int i = 0; i < dw; ++i) {
            const size_t at = rows ? (size_t(i) * dw + 34) * 3 : (size_t(34) * dw + i) * 3;
            if (dst[at] != 0) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
        return last - first;
    };
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "vertical" : "horizontal");
        EXPECT_LT(spread(2, rows), spread(3, rows));
        EXPECT_GT(spread(2, rows), 0);
    }
}

// An allocator that gives out a fixed number of blocks.
class LimitedAlloc : public IMemAlloc {
public:
    explicit LimitedAlloc(int blocks) : left_(blocks) {}
    void* Alloc(unsigned long size) override { return left_-- > 0 ? heap_.Alloc(size) : nullptr; }
    void Free(void* block) override { heap_.Free(block); }

private:
    int left_;
    CMemAlloc heap_;
};

TEST(LanczosFamily, RefusedCallsLeaveTheDestinationAlone) {
    const int w = 16, h = 8;
    const std::vector<uint16_t> yu64 = FlatYu64(w, h, 0x8000, 0x8000, 0x8000);
    const auto* in = reinterpret_cast<const unsigned char*>(yu64.data());
    std::vector<unsigned char> dst(size_t(w) * h * 16, 0xEE);
    auto untouched = [&] { return std::all_of(dst.begin(), dst.end(), [](unsigned char b) { return b == 0xEE; }); };
    for (int blocks : {0, 1, 2}) {  // the intermediate and two tables
        LimitedAlloc allocator(blocks);
        CImageScalerConverterYU64ToRGB s(&allocator);
        s.ScaleToBGRA64(in, w, h, w * 4, dst.data(), w, h, w * 8, 0);
        EXPECT_TRUE(untouched()) << blocks;
    }
    CMemAlloc heap;
    CImageScalerConverterYU64ToRGB narrow(&heap);
    narrow.ScaleToBGRA64(in, w, h, w * 2, dst.data(), w, h, w * 8, 0);  // a YU64 row is w × 4 bytes
    EXPECT_TRUE(untouched());
    CImageScalerConverterYU64ToRGB none(nullptr);
    none.ScaleToVUYA_4444_32f(in, w, h, w * 4, dst.data(), w, h, w * 16);
    EXPECT_TRUE(untouched());
    CMemAlloc allocator;
    CImageScalerConverterB64A b64a(&allocator);
    b64a.ScaleToB64A(in, w / 2, h, w * 4, dst.data(), w, h, w * 8 - 1, 0);  // pitch too small
    b64a.ScaleToBGRA(in, w / 2, h, w * 2, dst.data(), w, h, w * 4);         // source pitch too small
    CImageScalerConverterNV12ToRGB nv12(&allocator);
    nv12.ScaleToBGRA(in, w, h, w, dst.data(), w, 0, w * 4, 0);
    EXPECT_TRUE(untouched());
}

}  // namespace
