// The Lanczos and bilinear scalers on ffmpeg-made frames against libswscale
// (SWS_LANCZOS and SWS_BILINEAR at the same sizes), and their edge cases:
// copies at equal sizes, clamping, alpha, row order, byte reversal and the
// calls they refuse.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/imagescalers/BilinearScaler.h"
#include "kavro/imagescalers/LanczosScaler.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // BGRA, pitch width × 4
    int pitch() const { return width * 4; }
};

Frame MakeFrame(const std::string& source, int width, int height) {
    kt::TempDir dir;
    Frame f;
    const std::string raw = dir.file("frame.bgra");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!kt::ffmpeg({"-f", "lavfi", "-i", source + "=size=" + size, "-frames:v", "1", "-pix_fmt", "bgra", "-f",
                     "rawvideo", raw}))
        return f;
    std::string bytes = kt::readFile(raw);
    if (bytes.size() != size_t(width) * height * 4)
        return f;
    f.width = width;
    f.height = height;
    f.bytes.assign(bytes.begin(), bytes.end());
    return f;
}

Frame Swscale(const Frame& in, int width, int height, int flags) {
    Frame out;
    out.width = width;
    out.height = height;
    out.bytes.assign(size_t(width) * height * 4, 0);
    SwsContext* ctx = sws_getContext(in.width, in.height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA,
                                     flags | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const uint8_t* srcPlanes[1] = {in.bytes.data()};
    const int srcStrides[1] = {in.pitch()};
    uint8_t* dstPlanes[1] = {out.bytes.data()};
    const int dstStrides[1] = {out.pitch()};
    sws_scale(ctx, srcPlanes, srcStrides, 0, in.height, dstPlanes, dstStrides);
    sws_freeContext(ctx);
    return out;
}

// PSNR over the colour bytes (0, 1, 2) of two BGRA frames.
double Psnr(const Frame& a, const Frame& b) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.bytes.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) {
            const double d = double(a.bytes[i + k]) - double(b.bytes[i + k]);
            sum += d * d;
            ++n;
        }
    }
    const double mse = sum / double(n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

Frame Lanczos(const Frame& in, int width, int height) {
    CMemAlloc allocator;
    CImageScalerConverterRGB32ToQuickTime scaler(&allocator);
    Frame out;
    out.width = width;
    out.height = height;
    out.bytes.assign(size_t(width) * height * 4, 0);
    scaler.ScaleToQuickTimeBGRA(in.bytes.data(), in.width, in.height, in.pitch(), out.bytes.data(), width, height,
                                out.pitch());
    return out;
}

Frame Bilinear(const Frame& in, int width, int height, int bottomUp = 0, int reverse = 0) {
    CBilinearScalerRGB32 scaler;
    Frame out;
    out.width = width;
    out.height = height;
    out.bytes.assign(size_t(width) * height * 4, 0);
    EXPECT_EQ(scaler.ScaleToBGRA(in.bytes.data(), in.width, in.height, in.pitch(), out.bytes.data(), width, height,
                                 out.pitch(), bottomUp, reverse),
              0);
    return out;
}

class ScalersAgainstSwscale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kt::haveProgram("ffmpeg"))
            return;
        for (const char* source : {"testsrc2", "mandelbrot"})
            frames_.push_back(MakeFrame(source, 960, 540));
    }
    void SetUp() override {
        if (frames_.size() != 2 || frames_[0].bytes.empty() || frames_[1].bytes.empty())
            GTEST_SKIP() << "ffmpeg could not make the frames";
    }
    static std::vector<Frame> frames_;
};
std::vector<Frame> ScalersAgainstSwscale::frames_;

TEST_F(ScalersAgainstSwscale, Lanczos) {
    // 2× enlargement and reductions up to 4:1.
    const int sizes[][2] = {{1920, 1080}, {640, 360}, {480, 270}, {320, 180}, {240, 135}};
    for (const Frame& in : frames_) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const double psnr = Psnr(Lanczos(in, s[0], s[1]), Swscale(in, s[0], s[1], SWS_LANCZOS));
            EXPECT_GE(psnr, 40.0);
            std::printf("lanczos %dx%d -> %dx%d: %.1f dB\n", in.width, in.height, s[0], s[1], psnr);
        }
    }
}

TEST_F(ScalersAgainstSwscale, LanczosDecimating) {
    // From 5:1 on, every m-th source column and row is filtered: further
    // from libswscale, which filters every sample, but still the same picture.
    const int sizes[][2] = {{192, 108}, {160, 90}, {96, 54}};
    for (const Frame& in : frames_) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const double psnr = Psnr(Lanczos(in, s[0], s[1]), Swscale(in, s[0], s[1], SWS_LANCZOS));
            EXPECT_GE(psnr, 20.0);
            std::printf("lanczos %dx%d -> %dx%d: %.1f dB\n", in.width, in.height, s[0], s[1], psnr);
        }
    }
}

TEST_F(ScalersAgainstSwscale, Bilinear) {
    // 2× enlargement and reductions up to 2:1 (beyond, libswscale widens its
    // bilinear filter over more source pixels).
    const int sizes[][2] = {{1920, 1080}, {640, 360}, {480, 270}};
    for (const Frame& in : frames_) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const double psnr = Psnr(Bilinear(in, s[0], s[1]), Swscale(in, s[0], s[1], SWS_BILINEAR));
            EXPECT_GE(psnr, 35.0);
            std::printf("bilinear %dx%d -> %dx%d: %.1f dB\n", in.width, in.height, s[0], s[1], psnr);
        }
    }
}

// The exact centre-to-centre bilinear value of byte k of output pixel
// (x, y), in double: the sample sits at (i + 0.5) × S/D − 0.5 on each axis,
// held inside the source, with the scaler's edge pairs (the last column
// pairs with the one before it; the last row stands in for the row below).
double ExactBilinear(const Frame& in, int width, int height, int x, int y, int k) {
    auto axis = [](int i, int src, int dst, int lastPair, int* first, int* second, double* fraction) {
        double p = (i + 0.5) * src / dst - 0.5;
        p = p < 0 ? 0 : p > src - 1 ? src - 1 : p;
        *first = std::min(static_cast<int>(std::floor(p)), lastPair);
        *second = std::min(*first + 1, src - 1);
        *fraction = p - *first;
    };
    int x0, x1, y0, y1;
    double fx, fy;
    axis(x, in.width, width, in.width - 2, &x0, &x1, &fx);
    axis(y, in.height, height, std::max(in.height - 2, 0), &y0, &y1, &fy);
    auto at = [&in, k](int px, int py) { return double(in.bytes[(size_t(py) * in.width + px) * 4 + k]); };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) + fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1));
}

TEST(BilinearScaler, EveryPixelFollowsTheExactModel) {
    // Steps that are not whole 4096ths of a pixel (720p to 1080p and odd
    // ratios) must not drift towards the right and bottom edges: every byte
    // stays within the 7-bit weights' rounding of the exact value.
    if (!kt::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        int srcW, srcH, dstW, dstH;
    } cases[] = {{1280, 720, 1920, 1080}, {1920, 1080, 1280, 720}, {640, 360, 1366, 768}, {960, 540, 333, 187}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " -> " + std::to_string(c.dstW) + "x" +
                     std::to_string(c.dstH));
        const Frame in = MakeFrame("testsrc2", c.srcW, c.srcH);
        ASSERT_FALSE(in.bytes.empty());
        const Frame out = Bilinear(in, c.dstW, c.dstH);
        double worst = 0;
        int worstX = 0, worstY = 0;
        for (int y = 0; y < c.dstH; ++y) {
            for (int x = 0; x < c.dstW; ++x) {
                for (int k = 0; k < 4; ++k) {
                    const double d = std::fabs(out.bytes[(size_t(y) * c.dstW + x) * 4 + k] -
                                               ExactBilinear(in, c.dstW, c.dstH, x, y, k));
                    if (d > worst) {
                        worst = d;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
        }
        EXPECT_LE(worst, 3.0) << "at column " << worstX << ", row " << worstY;
    }
}

// A small frame with every byte distinct enough to see moves.
Frame Pattern(int width, int height, uint8_t alpha) {
    Frame f;
    f.width = width;
    f.height = height;
    f.bytes.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &f.bytes[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 37 + y * 11);
            p[1] = uint8_t(x * 5 + y * 71);
            p[2] = uint8_t(x * 91 + y * 3);
            p[3] = alpha;
        }
    }
    return f;
}

TEST(LanczosScaler, EqualSizesCopyColourWithOpaqueAlpha) {
    const Frame in = Pattern(33, 17, 0);
    const Frame out = Lanczos(in, 33, 17);
    for (size_t i = 0; i < in.bytes.size(); i += 4) {
        ASSERT_EQ(std::memcmp(&out.bytes[i], &in.bytes[i], 3), 0) << i / 4;
        ASSERT_EQ(out.bytes[i + 3], 255);
    }
}

TEST(LanczosScaler, ArgbAndBottomUp) {
    const Frame in = Pattern(8, 6, 9);
    CMemAlloc allocator;
    CImageScalerConverterRGB32ToQuickTime scaler(&allocator);
    std::vector<uint8_t> out(in.bytes.size());
    scaler.SetBottomUp(true);
    scaler.ScaleToQuickTimeARGB(in.bytes.data(), 8, 6, 32, out.data(), 8, 6, 32);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* s = &in.bytes[(size_t(y) * 8 + x) * 4];
            const uint8_t* d = &out[(size_t(5 - y) * 8 + x) * 4];
            EXPECT_EQ(d[0], 255);
            EXPECT_EQ(d[1], s[2]);
            EXPECT_EQ(d[2], s[1]);
            EXPECT_EQ(d[3], s[0]);
        }
    }
}

TEST(LanczosScaler, RingingClampsAtBlackAndWhite) {
    // A hard black-to-white step, enlarged: the filter overshoots on both
    // sides; the results must stop at 0 and 255 and never wrap.
    Frame in = Pattern(16, 16, 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            std::memset(&in.bytes[(size_t(y) * 16 + x) * 4], x < 8 ? 0 : 255, 3);
    const Frame out = Lanczos(in, 40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t v = out.bytes[(size_t(y) * 40 + x) * 4];
            if (x < 17) {
                ASSERT_LE(v, 40) << x;  // black side: undershoot clamped to 0
            }
            if (x > 23) {
                ASSERT_GE(v, 215) << x;  // white side: overshoot clamped to 255
            }
        }
    }
}

// Refuses large blocks and counts what it is asked for.
struct LimitedAllocator : IMemAlloc {
    void* Alloc(unsigned long size) override {
        asked.push_back(size);
        return size > limit ? nullptr : heap.Alloc(size);
    }
    void Free(void* block) override { heap.Free(block); }
    CMemAlloc heap;
    unsigned long limit = 64ul << 20;
    std::vector<unsigned long> asked;
};

TEST(LanczosScaler, RefusedCallsLeaveTheDestinationAlone) {
    const Frame in = Pattern(16, 8, 255);
    std::vector<uint8_t> dst(64 * 64 * 4, 0xAB);
    const struct {
        int srcW, srcH, srcPitch, dstW, dstH, dstPitch;
    } cases[] = {
        {16, 8, 64, 0, 8, 64}, {16, 8, 64, 8, -1, 64}, {0, 8, 64, 8, 8, 64},
        {16, 0, 64, 8, 8, 64}, {16, 8, 60, 8, 8, 64},  {16, 8, 64, 16, 8, 60},
    };
    CMemAlloc allocator;
    CImageScalerConverterRGB32ToQuickTime scaler(&allocator);
    for (const auto& c : cases) {
        scaler.ScaleToQuickTimeBGRA(in.bytes.data(), c.srcW, c.srcH, c.srcPitch, dst.data(), c.dstW, c.dstH,
                                    c.dstPitch);
        ASSERT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xAB));
    }

    CImageScalerConverterRGB32ToQuickTime orphan(nullptr);
    orphan.ScaleToQuickTimeBGRA(in.bytes.data(), 16, 8, 64, dst.data(), 32, 16, 128);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xAB));

    // An intermediate of 20000 × 20000 × 8 bytes is asked for at its full
    // 64-bit size and refused; nothing is read or written.
    LimitedAllocator limited;
    CImageScalerConverterRGB32ToQuickTime big(&limited);
    big.ScaleToQuickTimeBGRA(in.bytes.data(), 16, 20000, 64, dst.data(), 20000, 1, 80000);
    ASSERT_FALSE(limited.asked.empty());
    EXPECT_EQ(limited.asked[0], 20000ul * 20000ul * 8ul);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xAB));
}

TEST(BilinearScaler, EqualSizesCopy) {
    const Frame in = Pattern(31, 9, 77);
    EXPECT_EQ(Bilinear(in, 31, 9).bytes, in.bytes);
}

TEST(BilinearScaler, BottomUpAndByteReversal) {
    const Frame in = Pattern(12, 7, 200);
    const Frame plain = Bilinear(in, 20, 11);
    const Frame flipped = Bilinear(in, 20, 11, 1, 0);
    const Frame reversed = Bilinear(in, 20, 11, 0, 1);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint8_t* p = &plain.bytes[(size_t(y) * 20 + x) * 4];
            const uint8_t* f = &flipped.bytes[(size_t(10 - y) * 20 + x) * 4];
            const uint8_t* r = &reversed.bytes[(size_t(y) * 20 + x) * 4];
            ASSERT_EQ(std::memcmp(p, f, 4), 0);
            ASSERT_EQ(r[0], p[3]);
            ASSERT_EQ(r[1], p[2]);
            ASSERT_EQ(r[2], p[1]);
            ASSERT_EQ(r[3], p[0]);
        }
    }
}

TEST(BilinearScaler, EdgesHoldAndLimitsRefuse) {
    // Enlarged, the corner pixels are the source's corners: positions before
    // the first and after the last pixel centre hold at the edge.
    const Frame in = Pattern(5, 4, 255);
    const Frame out = Bilinear(in, 20, 16);
    EXPECT_EQ(std::memcmp(&out.bytes[0], &in.bytes[0], 4), 0);
    EXPECT_EQ(std::memcmp(&out.bytes[out.bytes.size() - 4], &in.bytes[in.bytes.size() - 4], 4), 0);
    // A one-row source repeats its row.
    Frame row = Pattern(6, 1, 1);
    const Frame tall = Bilinear(row, 6, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(&tall.bytes[size_t(y) * 24], row.bytes.data(), 24), 0);

    CBilinearScalerRGB32 scaler;
    std::vector<uint8_t> dst(16 * 16 * 4, 0xCD);
    const struct {
        int srcW, srcH, srcPitch, dstW, dstH, dstPitch;
    } cases[] = {
        {1, 4, 20, 8, 8, 32}, {5, 0, 20, 8, 8, 32}, {5, 4, 20, 0, 8, 32},
        {5, 4, 20, 8, 0, 32}, {5, 4, 16, 8, 8, 32}, {5, 4, 20, 8, 8, 28},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaler.ScaleToBGRA(in.bytes.data(), c.srcW, c.srcH, c.srcPitch, dst.data(), c.dstW, c.dstH,
                                     c.dstPitch, 0, 0),
                  0);
        ASSERT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xCD));
    }
}

}  // namespace
