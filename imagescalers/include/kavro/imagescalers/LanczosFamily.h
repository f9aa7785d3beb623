// The Lanczos scaler family beside the RGB32 member of LanczosScaler.h: five
// more source formats (YU64, B64A, RG48, 8-bit CbYCrY, NV12) with their
// outputs. Every member shares the weights, the 16-bit row factor tables,
// the 8.8 fixed-point passes and the centring of LanczosScaler.h: a
// horizontal class filters each source row into an intermediate image at
// the output width, and its scaler-converter filters the intermediate's
// columns into the destination and packs the output format. Pixel layouts
// are those of PixelConverters.h; B64A here is four 16-bit words per pixel
// in machine order.
//
// A call blocks while the two worker pools of the object (horizontal and
// vertical, started on first use, up to 32 workers each) run the passes;
// one call at a time per object. The allocator is the caller's and
// outlives the scaler. Calls report nothing: null images, sizes below 1
// (below 2 for the width of a 4:2:2 image), pitches that cannot hold a row,
// a letterbox margin below 0 or above half the destination height, scratch
// memory that cannot be had and row tables that would not fit (64,000
// entries each) leave the destination unwritten. 4:2:2 outputs are written
// in whole pairs. When the source height equals the destination's (active)
// height the vertical pass copies the intermediate rows.
#pragma once

#include <cstdint>
#include <memory>

#include "kavro/imagescalers/LanczosScaler.h"
#include "kavro/imagescalers/PixelConverters.h"

namespace kavro::imagescalers {
class RowWindows;
}

// The horizontal part every member shares: the intermediate, up to two row
// factor tables (luma and chroma), the horizontal pool and its job fields.
class CLanczosRowScaler : public CLanczosScaler {
public:
    // Entries of each of the family's row factor tables (128000 bytes).
    static constexpr int kTableEntries = 64000;

    explicit CLanczosRowScaler(IMemAlloc* allocator) : CLanczosScaler(allocator) {}
    // Frees the scratch memory and joins the pool.
    ~CLanczosRowScaler() override;

    // Obtains an intermediate of `bytes` bytes and `tables` (1 or 2) row
    // tables. Returns true when all were obtained; on false whatever was
    // obtained has been returned.
    bool AllocScratchMemory(unsigned long long bytes, int tables);
    void FreeScratchMemory();

    uint16_t* Intermediate() const { return intermediate_; }
    short* Table(int i) const { return tables_[i]; }

protected:
    // Runs the horizontal job: rows 0 .. rows − 1 through fn(this, y).
    void RunRows(int rows, ThreadPoolRowFunction fn);
    // Fills table i for srcSize to dstSize samples. Returns false when the
    // list would not fit.
    bool FillTable(int i, int srcSize, int dstSize, int lobes);
    // Allocates `bytes` of intermediate and `tables` tables, fills table i
    // for sizes[i] (source, output) with `lobes` and stores the job.
    // Returns false, with nothing held, when an argument, the memory or a
    // table fails.
    bool PreparePass(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes,
                     unsigned long long bytes, int tables, const int sizes[][2]);

    thread_pool pool_;
    short* tables_[2] = {nullptr, nullptr};  // owned; from allocator_
    const unsigned char* src_ = nullptr;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int srcPitch_ = 0;
    int dstWidth_ = 0;
};

// YU64 rows (each (srcWidth + 1) / 2 pairs of 8 bytes) into Y, Cb, Cr
// 16-bit values per output pixel (4:4:4): luma over srcWidth to dstWidth,
// chroma over srcWidth / 2 to dstWidth.
class CImageScalerYU64 : public CLanczosRowScaler {
public:
    using CLanczosRowScaler::CLanczosRowScaler;
    // Allocates and fills the tables (with `lobes`), then filters every
    // source row. Returns false, having run nothing, when the scratch
    // memory or tables cannot be had.
    bool ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes);

private:
    static void ScaleRow(void* self, int y);
};

// Four 16-bit words per pixel, filtered in source order.
class CImageScalerB64A : public CLanczosRowScaler {
public:
    using CLanczosRowScaler::CLanczosRowScaler;
    bool ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes);

private:
    static void ScaleRow(void* self, int y);
};

// RG48: three 16-bit words per pixel, filtered in source order; with swap
// the source words are big-endian.
class CImageScalerRG48 : public CLanczosRowScaler {
public:
    using CLanczosRowScaler::CLanczosRowScaler;
    bool ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes,
                        bool swap);

private:
    static void ScaleRow(void* self, int y);
    bool swap_ = false;
};

// 8-bit CbYCrY 4:2:2 into 8-bit Y0, Cb, Y1, Cr values per output pair: luma
// over srcWidth to dstWidth, chroma over srcWidth / 2 to dstWidth / 2.
class CImageScalerYUV : public CLanczosRowScaler {
public:
    using CLanczosRowScaler::CLanczosRowScaler;
    bool ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes);

private:
    static void ScaleRow(void* self, int y);
};

// NV12 (chroma plane srcPitch × srcHeight bytes after the luma) into Y, Cb,
// Cr 8.8 values per output pixel: luma over srcWidth to dstWidth, chroma of
// source row y / 2 over the chroma width ((srcWidth + 1) / 2) to dstWidth.
// Each intermediate row holds its dstWidth Y values, then Cb, then Cr.
class CImageScalerNV12 : public CLanczosRowScaler {
public:
    explicit CImageScalerNV12(IMemAlloc* allocator);
    ~CImageScalerNV12() override;
    bool ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth, int lobes);

private:
    // Item k: source rows 2k and 2k + 1, which share chroma row k.
    static void ScaleRowPair(void* self, int k);

    // The tables laid out for SIMD filtering, when they fit.
    std::unique_ptr<kavro::imagescalers::RowWindows> lumaWindows_, chromaWindows_;
};

// The vertical part of every scaler-converter: its pool and job fields.
class CLanczosColumnScaler {
public:
    CLanczosColumnScaler() = default;
    CLanczosColumnScaler(const CLanczosColumnScaler&) = delete;
    CLanczosColumnScaler& operator=(const CLanczosColumnScaler&) = delete;
    ~CLanczosColumnScaler();

protected:
    // Runs items 0 .. items − 1 of the vertical job through fn(self, k).
    void RunColumns(int items, ThreadPoolRowFunction fn, void* self);
    // The 16.16 sums of `values` values of output row y (of activeHeight_
    // rows) over the intermediate's rows of `values` values each: filtered
    // with `lobes`, or row y shifted up by 8 when the heights are equal.
    void FilterRow(int y, size_t values, int* acc) const;
    // Stores the job fields; the active height is dstHeight − 2 × margin.
    void SetJob(const uint16_t* intermediate, unsigned char* dst, int srcWidth, int srcHeight, int srcPitch,
                int dstWidth, int dstHeight, int dstPitch, int margin, int lobes, bool swap, int job);

    thread_pool pool_;
    const uint16_t* intermediate_ = nullptr;
    unsigned char* dst_ = nullptr;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int srcPitch_ = 0;
    int dstWidth_ = 0;
    int dstHeight_ = 0;
    int dstPitch_ = 0;
    int margin_ = 0;
    int activeHeight_ = 0;
    int lobes_ = 3;
    bool swap_ = false;
    int job_ = 0;
};

// YU64 to YCbCr outputs.
class CImageScalerConverterYU64ToYUV : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterYU64ToYUV(IMemAlloc* allocator) : horizontal_(allocator) {}

    // NV12, re-matrixed BT.709 to BT.601 into video range, with `margin`
    // rows of black bars (luma 0, chroma 128) above and below the picture;
    // horizontal taps with 2 lobes, vertical with 3. The chroma plane
    // starts dstPitch × dstHeight bytes after the luma.
    void ScaleToNV12(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch, int margin, int);
    // YU64; each output pair takes the even pixel's chroma.
    void ScaleToYU64(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch);
    // CbYCrY 10-bit 2_8 (tightly packed; dstPitch is not used), a pair's
    // chroma the mean of its pixels', letterboxed with bars of 8-bit bytes
    // 128, 0, 128, 0 and low bits 0.
    void ScaleToCbYCrY_10bit_2_8(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int margin, int);

private:
    enum Job { kNV12 = 1, kYU64 = 2, kCbYCrY10 = 3 };
    void Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch, int margin);
    static void Column(void* self, int k);

    CImageScalerYU64 horizontal_;
};

// YU64 to floating and 16-bit RGB outputs, with the coefficient block
// `converter` (mode 0 until the caller changes it).
class CImageScalerConverterYU64ToRGB : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterYU64ToRGB(IMemAlloc* allocator) : horizontal_(allocator) {}

    // VUYA 4444 32f through ConvertToVUYA_4444_32f (alpha 1.0); output row y
    // goes to row dstHeight − 1 − y.
    void ScaleToVUYA_4444_32f(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                              int dstWidth, int dstHeight, int dstPitch);
    // ARGB64 through the floating ConvertToBGRA64, alpha 0xFFFF; words
    // big-endian when swap is non-zero.
    void ScaleToBGRA64(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                       int dstWidth, int dstHeight, int dstPitch, int swap);

    CImageConverterYU64ToRGB converter;

private:
    enum Job { kVUYA = 1, kARGB64 = 2 };
    void Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch, bool swap);
    static void Column(void* self, int k);

    CImageScalerYU64 horizontal_;
};

// Four 16-bit words per pixel (machine order) to 8-bit and 16-bit outputs.
class CImageScalerConverterB64A : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterB64A(IMemAlloc* allocator) : horizontal_(allocator) {}

    // 8-bit: bytes from words 3, 2, 1, 0, each >> 8.
    void ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch);
    // The four words in source order, each stored big-endian.
    void ScaleToB64A(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch, int);

private:
    enum Job { kBGRA = 1, kB64A = 2 };
    void Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch);
    static void Column(void* self, int k);

    CImageScalerB64A horizontal_;
};

// RG48 to RG48 with the caller's lobes (1 to 6) in both passes; with swap
// the words of both images are big-endian.
class CImageScalerConverterRG48 : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterRG48(IMemAlloc* allocator) : horizontal_(allocator) {}

    void ScaleToRG48(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch, int swap, int lobes);

private:
    static void Column(void* self, int k);

    CImageScalerRG48 horizontal_;
};

// 8-bit CbYCrY 4:2:2 to 8-bit 4:2:2 outputs.
class CImageScalerConverterYUV : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterYUV(IMemAlloc* allocator) : horizontal_(allocator) {}

    // Bytes Y0, Cb, Y1, Cr per pair.
    void ScaleToYUV_422_8u(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                           int dstWidth, int dstHeight, int dstPitch);
    // Bytes Cb, Y0, Cr, Y1 per pair, letterboxed with bars of 128, 0, 128, 0.
    void ScaleToCbYCrY_422_8u(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                              int dstWidth, int dstHeight, int dstPitch, int margin);

private:
    enum Job { kYUV = 1, kCbYCrY = 2 };
    void Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch, int margin);
    static void Column(void* self, int k);

    CImageScalerYUV horizontal_;
};

// NV12 to RGB outputs with the 16-bit fixed-point set `coefficients` (mode
// 0 until the caller changes it).
class CImageScalerConverterNV12ToRGB : public CLanczosColumnScaler {
public:
    explicit CImageScalerConverterNV12ToRGB(IMemAlloc* allocator) : horizontal_(allocator) {
        coefficients.ComputeCoefficients(0);
    }

    // Bytes 255, R, G, B per pixel.
    void ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch, int);
    // DPX0 words, always big-endian.
    void ScaleToDPX0(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                     int dstWidth, int dstHeight, int dstPitch, int);

    YUVToRGB<unsigned short> coefficients;

private:
    enum Job { kBGRA = 1, kDPX0 = 2 };
    void Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch);
    static void Column(void* self, int k);

    CImageScalerNV12 horizontal_;
};
