/*
 * Resizes images in several YCbCr and RGB layouts with a separable Lanczos filter and writes them
 * in a chosen output layout. The horizontal pass filters source rows to the output width into a
 * scratch buffer of 16-bit words; the vertical pass filters that buffer into output rows, converts
 * them and stores them. Both passes run as static functions on pool threads and read their
 * parameters from the object, so those are set before a pass starts and stay unchanged during it.
 * A converter checks its arguments, runs the horizontal pass, calls SetJob, runs the columns and
 * frees the scratch last.
 */
#include "kavro/imagescalers/LanczosFamily.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <limits>
#include <vector>

#include "LanczosPasses.h"
#include "PixelAccess.h"
#include "RowWindows.h"
#include "kavro/imagescalers/LanczosKernels.h"

using kavro::imagescalers::AccumulateRows;
using kavro::imagescalers::Clamp;
using kavro::imagescalers::FilterColumns;
using kavro::imagescalers::FilterIntermediateRow;
using kavro::imagescalers::kSwapForBigEndian;
using kavro::imagescalers::Load16;
using kavro::imagescalers::RowWindows;
using kavro::imagescalers::Store16;
using kavro::imagescalers::Store32;
using kavro::imagescalers::Sum16;

namespace {

// PreparePass refuses a lobe count outside 1 to 6. This matters for ScaleToRG48, whose count comes
// from its caller; the other converters pass 2 or 3.
constexpr int kMaxLobes = 6;

// Per-thread rows of 16.16 sums, reused between items and calls.
int* SumRow(size_t values) {
    // The buffer only grows and keeps its old contents, so a caller must fill what it reads. A
    // second call on the same thread returns the same storage, and a larger one may move it; code
    // that needs two rows at once asks for both in one call, as the NV12 output of YU64 does.
    thread_local std::vector<int> sums;
    if (sums.size() < values)
        sums.resize(values);
    return sums.data();
}

// Compared in 64 bits so that a wide image cannot overflow the byte count: 300,000,000 pixels of 8
// bytes are 2,400,000,000 bytes, beyond int. A negative pitch fails for a positive count.
bool PitchHolds(int pitch, long long bytes) {
    return static_cast<long long>(pitch) >= bytes;
}

// A letterbox margin that keeps its bars inside the image.
bool MarginValid(int margin, int dstHeight) {
    // Doubled in 64 bits to avoid overflow. A margin of half the height passes and leaves no
    // active rows: height 100 with margin 50 gives 0 items, so only the bars are drawn.
    return margin >= 0 && 2LL * margin <= dstHeight;
}

}  // namespace

// The scratch goes back through allocator_, so the allocator must outlive this object. No row is
// in flight once a scaling call has returned, because RunRows waits for its job to finish.
CLanczosRowScaler::~CLanczosRowScaler() {
    FreeScratchMemory();
    ThreadPoolDelete(&pool_);
}

// Gets one intermediate buffer and one or two weight tables, or nothing: a partial failure gives
// back what was obtained. The previous pass's memory is released first, so an earlier intermediate
// pointer is dead after this call even when it returns false.
bool CLanczosRowScaler::AllocScratchMemory(unsigned long long bytes, int tables) {
    FreeScratchMemory();
    // The size must fit the unsigned long passed to Alloc, which has 32 bits on some platforms,
    // before the cast below narrows it.
    if (!allocator_ || bytes == 0 || bytes > std::numeric_limits<unsigned long>::max() ||
        bytes > std::numeric_limits<size_t>::max() / 2 || tables < 1 || tables > 2)
        return false;
    intermediate_ = static_cast<uint16_t*>(allocator_->Alloc(static_cast<unsigned long>(bytes)));
    bool ok = intermediate_ != nullptr;
    // The loop carries on after a failure and `ok` remembers it; the cleanup skips the pointers
    // that are null.
    for (int i = 0; i < tables; ++i) {
        tables_[i] = static_cast<short*>(allocator_->Alloc(kTableEntries * sizeof(short)));
        ok = ok && tables_[i] != nullptr;
    }
    if (!ok)
        FreeScratchMemory();
    return ok;
}

// May be called repeatedly, since the pointers are cleared after the release. Without an allocator
// there is nothing to give back, because AllocScratchMemory refuses to run then.
void CLanczosRowScaler::FreeScratchMemory() {
    if (allocator_) {
        if (intermediate_)
            allocator_->Free(intermediate_);
        for (short*& table : tables_)
            if (table)
                allocator_->Free(table);
    }
    intermediate_ = nullptr;
    tables_[0] = tables_[1] = nullptr;
}

// Blocks until the items have run, so the intermediate is complete when this returns. `this`
// travels as the owner and comes back as the first argument of the static row function.
void CLanczosRowScaler::RunRows(int rows, ThreadPoolRowFunction fn) {
    ThreadPoolRunJob(&pool_, rows, fn, this);
}

// Fills table i with the weights that map srcSize samples onto dstSize. It fails when the table
// was not allocated or ComputeRowScaleFactors refuses the job.
bool CLanczosRowScaler::FillTable(int i, int srcSize, int dstSize, int lobes) {
    return tables_[i] && ::ComputeRowScaleFactors(tables_[i], srcSize, dstSize, lobes, kTableEntries / 2);
}

// Readies a horizontal pass: first the arguments, then the memory, then one weight table for each
// {source, output} pair in `sizes`. On failure no scratch is held; on success it stays until
// FreeScratchMemory, which the converters call after their vertical pass. src is kept as a pointer
// and must stay readable until the rows have run.
bool CLanczosRowScaler::PreparePass(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                    int lobes, unsigned long long bytes, int tables, const int sizes[][2]) {
    // Callers compute `bytes` before dstWidth has been checked, and a negative width wraps it to a
    // huge unsigned number. This test comes first so that such a value does not reach the
    // allocator.
    if (!src || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || lobes < 1 || lobes > kMaxLobes)
        return false;
    if (!AllocScratchMemory(bytes, tables))
        return false;
    for (int i = 0; i < tables; ++i) {
        if (!FillTable(i, sizes[i][0], sizes[i][1], lobes)) {
            FreeScratchMemory();
            return false;
        }
    }
    // Written before RunRows starts, as the row functions read these from the object on other
    // threads.
    src_ = src;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcPitch_ = srcPitch;
    dstWidth_ = dstWidth;
    return true;
}

// ---- Horizontal classes ----

bool CImageScalerYU64::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                      int lobes) {
    // A row holds (srcWidth + 1) / 2 pairs of 8 bytes.
    if (srcWidth < 2 || !PitchHolds(srcPitch, 8LL * ((srcWidth + 1) / 2)))
        return false;
    // Luma has one sample per source pixel and chroma one per pair, yet both are scaled to the
    // full output width, so the vertical pass gets complete Y, Cb, Cr triples. For 1920 to 1280
    // the tables map 1920 to 1280 and 960 to 1280, and an intermediate row takes 1280 × 6 = 7680
    // bytes. The half pair at the end of an odd width adds luma only.
    const int sizes[2][2] = {{srcWidth, dstWidth}, {srcWidth / 2, dstWidth}};
    if (!PreparePass(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, 6ull * dstWidth * srcHeight, 2, sizes))
        return false;
    RunRows(srcHeight, &CImageScalerYU64::ScaleRow);
    return true;
}

// Handles one source row and writes only intermediate row y, so rows on different workers need no
// lock between them.
void CImageScalerYU64::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerYU64*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * s->srcPitch_;
    uint16_t* out = s->intermediate_ + static_cast<size_t>(y) * s->dstWidth_ * 3;
    // Pixel x's luma is at byte 4x; pair p's Cr at 8p + 2 and Cb at 8p + 6.
    FilterColumns<1>(
        s->tables_[0], [row](int x, int) { return int(Load16(row + 4 * x, false)); },
        [out](int column, const int* sums) { out[column * 3] = Sum16(sums[0]); });
    // k = 0 fetches Cb and k = 1 Cr, which turns the source's Cr-first pairs into the Y, Cb, Cr
    // order that the vertical pass indexes as 0, 1, 2.
    FilterColumns<2>(
        s->tables_[1], [row](int p, int k) { return int(Load16(row + 8 * p + (k == 0 ? 6 : 2), false)); },
        [out](int column, const int* sums) {
            out[column * 3 + 1] = Sum16(sums[0]);
            out[column * 3 + 2] = Sum16(sums[1]);
        });
}

bool CImageScalerB64A::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                      int lobes) {
    if (!PitchHolds(srcPitch, 8LL * srcWidth))
        return false;
    const int sizes[1][2] = {{srcWidth, dstWidth}};
    if (!PreparePass(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, 8ull * dstWidth * srcHeight, 1, sizes))
        return false;
    RunRows(srcHeight, &CImageScalerB64A::ScaleRow);
    return true;
}

// The four words of a pixel share one weight table and keep their source order in the
// intermediate, so the choice of channel order is left to the vertical pass.
void CImageScalerB64A::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerB64A*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * s->srcPitch_;
    uint16_t* out = s->intermediate_ + static_cast<size_t>(y) * s->dstWidth_ * 4;
    FilterColumns<4>(
        s->tables_[0], [row](int x, int k) { return int(Load16(row + 8 * x + 2 * k, false)); },
        [out](int column, const int* sums) {
            for (int k = 0; k < 4; ++k)
                out[column * 4 + k] = Sum16(sums[k]);
        });
}

bool CImageScalerRG48::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                      int lobes, bool swap) {
    if (!PitchHolds(srcPitch, 6LL * srcWidth))
        return false;
    // Set before RunRows, since the row function reads it on the workers. Swapping happens as the
    // words are loaded, because the weights must be applied to numeric values, not to reversed
    // bytes.
    swap_ = swap;
    const int sizes[1][2] = {{srcWidth, dstWidth}};
    if (!PreparePass(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, 8ull * dstWidth * srcHeight, 1, sizes))
        return false;
    RunRows(srcHeight, &CImageScalerRG48::ScaleRow);
    return true;
}

void CImageScalerRG48::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerRG48*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * s->srcPitch_;
    // Pixels are packed at three words, 6 bytes, inside the 8 bytes per pixel reserved by
    // ScaleRowValues.
    uint16_t* out = s->intermediate_ + static_cast<size_t>(y) * s->dstWidth_ * 3;
    const bool swap = s->swap_;
    FilterColumns<3>(
        s->tables_[0], [row, swap](int x, int k) { return int(Load16(row + 6 * x + 2 * k, swap)); },
        [out](int column, const int* sums) {
            for (int k = 0; k < 3; ++k)
                out[column * 3 + k] = Sum16(sums[k]);
        });
}

bool CImageScalerYUV::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                     int lobes) {
    if (srcWidth < 2 || dstWidth < 2 || !PitchHolds(srcPitch, 2LL * srcWidth))
        return false;
    // Here chroma stays at one sample per output pair: 1920 to 1280 uses a 1920 to 1280 table for
    // luma and a 960 to 640 table for chroma. Widths below 2 are refused above because half of
    // them would be 0.
    const int sizes[2][2] = {{srcWidth, dstWidth}, {srcWidth / 2, dstWidth / 2}};
    if (!PreparePass(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, 8ull * dstWidth * srcHeight, 2, sizes))
        return false;
    RunRows(srcHeight, &CImageScalerYUV::ScaleRow);
    return true;
}

void CImageScalerYUV::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerYUV*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * s->srcPitch_;
    const int pairs = s->dstWidth_ / 2;
    // 8-bit values, one per 16-bit slot: Y0, Cb, Y1, Cr per output pair.
    uint16_t* out = s->intermediate_ + static_cast<size_t>(y) * pairs * 4;
    // Lanczos weights include negative ones, so a sum next to a sharp edge can fall below 0 or
    // rise above 255; without the clamp the stored value would leave the 8-bit range.
    auto byte = [](int sum) { return static_cast<uint16_t>(Clamp(sum >> 8, 0, 255)); };
    FilterColumns<1>(
        s->tables_[0], [row](int x, int) { return int(row[2 * x + 1]); },
        [out, pairs, byte](int column, const int* sums) {
            // An odd output width has one luma column more than the pairs can hold. For width 5
            // there are 2 pairs, and column 4 would land in slot 8, the first value of the next
            // row, which another worker may be writing.
            if (column < 2 * pairs)
                out[(column / 2) * 4 + (column & 1) * 2] = byte(sums[0]);
        });
    FilterColumns<2>(
        s->tables_[1], [row](int p, int k) { return int(row[4 * p + 2 * k]); },
        [out, byte](int column, const int* sums) {
            out[column * 4 + 1] = byte(sums[0]);
            out[column * 4 + 3] = byte(sums[1]);
        });
}

CImageScalerNV12::CImageScalerNV12(IMemAlloc* allocator) : CLanczosRowScaler(allocator) {}

// Defined here, where RowWindows is a complete type, because destroying the window members needs
// it.
CImageScalerNV12::~CImageScalerNV12() = default;

bool CImageScalerNV12::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, int dstWidth,
                                      int lobes) {
    // An odd width's chroma row holds (width + 1) / 2 pairs.
    const int chromaWidth = (srcWidth + 1) / 2;
    // Twice chromaWidth is at least srcWidth, so this one test covers the luma rows too: a width
    // of 5 needs a pitch of 6.
    if (!PitchHolds(srcPitch, 2LL * chromaWidth))
        return false;
    const int sizes[2][2] = {{srcWidth, dstWidth}, {chromaWidth, dstWidth}};
    if (!PreparePass(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, 6ull * dstWidth * srcHeight, 2, sizes))
        return false;
    // Both window sets are made together and dropped together, so ScaleRowPair can test
    // lumaWindows_ alone. They stay with the object between calls and are rebuilt from the new
    // tables on each one.
    if (!lumaWindows_) {
        lumaWindows_ = std::make_unique<RowWindows>();
        chromaWindows_ = std::make_unique<RowWindows>();
    }
    // Without windows (a table too wide, or no memory) the tables are
    // walked as they are.
    if (!lumaWindows_->Build(tables_[0], dstWidth, srcWidth) ||
        !chromaWindows_->Build(tables_[1], dstWidth, chromaWidth)) {
        lumaWindows_.reset();
        chromaWindows_.reset();
    }
    // One item per chroma row: a height of 5 gives 3 items, for rows 0 and 1, rows 2 and 3, and
    // row 4.
    RunRows((srcHeight + 1) / 2, &CImageScalerNV12::ScaleRowPair);
    return true;
}

// The chroma plane follows srcHeight_ luma rows at the same pitch. Its row k is filtered straight
// into intermediate row 2k and copied to row 2k + 1, so the vertical pass finds chroma for every
// source row and can filter the three planes alike.
void CImageScalerNV12::ScaleRowPair(void* self, int k) {
    auto* s = static_cast<CImageScalerNV12*>(self);
    const size_t pitch = static_cast<size_t>(s->srcPitch_);
    const size_t width = static_cast<size_t>(s->dstWidth_);
    const unsigned char* chroma = s->src_ + pitch * s->srcHeight_ + k * pitch;
    // Each intermediate row holds its Y values, then its Cb, then its Cr.
    uint16_t* first = s->intermediate_ + static_cast<size_t>(2 * k) * width * 3;
    uint16_t* cb = first + width;
    uint16_t* cr = first + 2 * width;
    // Bytes times weights that sum to 256 already span 16 bits, so nothing is shifted out: a flat
    // 200 is stored as 51200. The clamp catches the filter's overshoot.
    auto value = [](int sum) { return static_cast<uint16_t>(Clamp(sum, 0, 65535)); };
    const bool windows = s->lumaWindows_ != nullptr;
    // The chroma of row 2k, then the luma of each row of the pair (the
    // second row, when there is one, takes the same chroma).
    if (windows) {
        s->chromaWindows_->FilterPairs(chroma, cb, cr);
    } else {
        FilterColumns<2>(
            s->tables_[1], [chroma](int p, int c) { return int(chroma[2 * p + c]); },
            [cb, cr, value](int column, const int* sums) {
                cb[column] = value(sums[0]);
                cr[column] = value(sums[1]);
            });
    }
    for (int y = 2 * k; y < 2 * k + 2 && y < s->srcHeight_; ++y) {
        const unsigned char* luma = s->src_ + y * pitch;
        uint16_t* out = s->intermediate_ + static_cast<size_t>(y) * width * 3;
        if (windows) {
            s->lumaWindows_->FilterBytes(luma, out, 1);
        } else {
            FilterColumns<1>(
                s->tables_[0], [luma](int x, int) { return int(luma[x]); },
                [out, value](int column, const int* sums) { out[column] = value(sums[0]); });
        }
        // Cb and Cr lie side by side after the luma, so one copy of 2 × width words moves both.
        // Row 2k is `first` itself and already has them.
        if (out != first)
            std::memcpy(out + width, cb, 2 * width * sizeof(uint16_t));
    }
}

// ---- Vertical part ----

CLanczosColumnScaler::~CLanczosColumnScaler() {
    ThreadPoolDelete(&pool_);
}

// Blocks as RunRows does. The caller passes its own derived pointer as self, which is the type its
// static Column casts back to.
void CLanczosColumnScaler::RunColumns(int items, ThreadPoolRowFunction fn, void* self) {
    ThreadPoolRunJob(&pool_, items, fn, self);
}

// Writes the sums for active row y into acc. The whole source height is mapped onto activeHeight_
// rows, so a margin squeezes the picture between the bars and does not crop it. y counts from the
// first active row; callers add margin_ when they place the result.
void CLanczosColumnScaler::FilterRow(int y, size_t values, int* acc) const {
    FilterIntermediateRow(intermediate_, values, y, srcHeight_, activeHeight_, lobes_, acc);
}

// Records one call's parameters for Column, so it must come before RunColumns. The intermediate
// pointer is borrowed from horizontal_ and is good only until its FreeScratchMemory, which is why
// the converters free the scratch after the columns have run.
void CLanczosColumnScaler::SetJob(const uint16_t* intermediate, unsigned char* dst, int srcWidth, int srcHeight,
                                  int srcPitch, int dstWidth, int dstHeight, int dstPitch, int margin, int lobes,
                                  bool swap, int job) {
    intermediate_ = intermediate;
    dst_ = dst;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcPitch_ = srcPitch;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    dstPitch_ = dstPitch;
    margin_ = margin;
    // Not negative for a margin that passed MarginValid: 1080 rows with a margin of 138 leave 804.
    activeHeight_ = dstHeight - 2 * margin;
    lobes_ = lobes;
    swap_ = swap;
    job_ = job;
}

namespace {

// The geometry every scaler-converter checks before it starts.
bool GeometryValid(const unsigned char* src, int srcWidth, int srcHeight, const unsigned char* dst, int dstWidth,
                   int dstHeight) {
    return src && dst && srcWidth >= 1 && srcHeight >= 1 && dstWidth >= 1 && dstHeight >= 1;
}

}  // namespace

// ---- YU64 to YCbCr ----

void CImageScalerConverterYU64ToYUV::ScaleToNV12(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch,
                                                 int margin, int) {
    Scale(kNV12, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, margin);
}

void CImageScalerConverterYU64ToYUV::ScaleToYU64(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch) {
    Scale(kYU64, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, 0);
}

// Rows of this layout have no padding, so the caller's pitch is ignored and 0 goes in its place.
void CImageScalerConverterYU64ToYUV::ScaleToCbYCrY_10bit_2_8(const unsigned char* src, int srcWidth, int srcHeight,
                                                             int srcPitch, unsigned char* dst, int dstWidth,
                                                             int dstHeight, int, int margin, int) {
    Scale(kCbYCrY10, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, 0, margin);
}

// The path shared by the three outputs. The checks and the horizontal pass come before the first
// write to dst, so a call that is refused leaves the destination as it was.
void CImageScalerConverterYU64ToYUV::Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                           unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int margin) {
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) || !MarginValid(margin, dstHeight))
        return;
    // An odd width still needs room for a whole last chroma pair: width 5 takes a pitch of at
    // least 6.
    if (job == kNV12 && !PitchHolds(dstPitch, 2LL * ((dstWidth + 1) / 2)))
        return;
    if (job == kYU64 && (dstWidth < 2 || !PitchHolds(dstPitch, 8LL * (dstWidth / 2))))
        return;
    if (job == kCbYCrY10 && dstWidth < 2)
        return;
    // NV12 output is filtered horizontally with 2 lobes and the other outputs with 3; the vertical
    // pass set up below uses 3 for all of them.
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, job == kNV12 ? 2 : 3))
        return;
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, margin, 3,
           false, job);
    const size_t pitch = static_cast<size_t>(dstPitch);
    if (job == kNV12) {
        // Bars: luma 0 and chroma 128 in the margin rows and their chroma
        // rows, the top before the pass and the bottom after it.
        unsigned char* chroma = dst + pitch * dstHeight;
        const size_t chromaBytes = 2 * static_cast<size_t>((dstWidth + 1) / 2);
        auto bars = [&](int first, int end) {
            for (int r = first; r < end; ++r) {
                std::memset(dst + pitch * r, 0, static_cast<size_t>(dstWidth));
                std::memset(chroma + pitch * (r / 2), 128, chromaBytes);
            }
        };
        // The order matters for an odd margin. With margin 3, bar row 2 sets chroma row 1, and the
        // first item, which starts at luma row 3, writes that same chroma row; painting the bar
        // first lets the picture's chroma win.
        bars(0, margin);
        // Each item yields up to two luma rows and the one chroma row made from them, so 5 active
        // rows make 3 items.
        RunColumns((activeHeight_ + 1) / 2, &CImageScalerConverterYU64ToYUV::Column, this);
        bars(dstHeight - margin, dstHeight);
    } else if (job == kCbYCrY10) {
        // Two packed planes: first one byte per pixel pair with the low bits, then four bytes per
        // pair with the high ones. At 1920 × 1080 the low rows take 960 bytes, the high plane
        // starts at byte 1,036,800 and its rows take 3840 bytes, so the caller's buffer must hold
        // 5,184,000 bytes.
        const size_t lowRow = static_cast<size_t>(dstWidth / 2), highRow = static_cast<size_t>(dstWidth / 2) * 4;
        unsigned char* low = dst;
        unsigned char* high = dst + static_cast<size_t>(dstWidth) * dstHeight / 2;
        auto bars = [&](int first, int end) {
            for (int r = first; r < end; ++r) {
                std::memset(low + lowRow * r, 0, lowRow);
                for (size_t i = 0; i < highRow; i += 4) {
                    // A high byte of 128 over low bits of 0 is 512 in 10 bits, the neutral chroma;
                    // luma is 0.
                    const unsigned char bar[4] = {128, 0, 128, 0};
                    std::memcpy(high + highRow * r + i, bar, 4);
                }
            }
        };
        bars(0, margin);
        RunColumns(activeHeight_, &CImageScalerConverterYU64ToYUV::Column, this);
        bars(dstHeight - margin, dstHeight);
    } else {
        RunColumns(dstHeight, &CImageScalerConverterYU64ToYUV::Column, this);
    }
    horizontal_.FreeScratchMemory();
}

void CImageScalerConverterYU64ToYUV::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterYU64ToYUV*>(self);
    const int width = s->dstWidth_;
    const size_t values = static_cast<size_t>(width) * 3;
    const size_t pitch = static_cast<size_t>(s->dstPitch_);
    // Room for two rows, because the NV12 output needs both at once; the other two jobs use the
    // first half.
    int* acc = SumRow(2 * values);
    if (s->job_ == kYU64) {
        s->FilterRow(k, values, acc);
        unsigned char* out = s->dst_ + pitch * k;
        for (int x = 0; x + 1 < width; x += 2) {
            const int* p = acc + x * 3;
            // The words go out as Y0, Cr, Y1, Cb, the same order that the horizontal pass reads.
            // The pair takes its chroma from its first pixel; the second pixel's is dropped.
            const uint16_t words[4] = {Sum16(p[0]), Sum16(p[2]), Sum16(p[3]), Sum16(p[1])};
            for (int w = 0; w < 4; ++w)
                Store16(out + x * 4 + w * 2, words[w], false);
        }
    } else if (s->job_ == kCbYCrY10) {
        s->FilterRow(k, values, acc);
        const int row = s->margin_ + k;
        unsigned char* low = s->dst_ + static_cast<size_t>(width / 2) * row;
        unsigned char* high =
            s->dst_ + static_cast<size_t>(width) * s->dstHeight_ / 2 + static_cast<size_t>(width / 2) * 4 * row;
        for (int x = 0; x + 1 < width; x += 2) {
            const int* p = acc + x * 3;
            const unsigned y0 = Sum16(p[0]), y1 = Sum16(p[3]);
            // Unlike the YU64 output, the pair's chroma here is the mean of its two pixels.
            const unsigned cb = (Sum16(p[1]) + Sum16(p[4])) / 2, cr = (Sum16(p[2]) + Sum16(p[5])) / 2;
            // Each 16-bit value keeps its top 10 bits: bits 15 to 8 go to the high plane, and bits
            // 7 and 6 are gathered in this byte. Cb 0x8040, Y0 0x10C0, Cr 0x7F80 and Y1 0xEB00
            // give 0x40 | 0x30 | 0x08 | 0x00 = 0x78 here and 80 10 7F EB in the high plane.
            low[x / 2] =
                static_cast<unsigned char>((cb & 0xC0) | ((y0 >> 2) & 0x30) | ((cr >> 4) & 0x0C) | ((y1 >> 6) & 0x03));
            unsigned char* h = high + x * 2;
            h[0] = static_cast<unsigned char>(cb >> 8);
            h[1] = static_cast<unsigned char>(y0 >> 8);
            h[2] = static_cast<unsigned char>(cr >> 8);
            h[3] = static_cast<unsigned char>(y1 >> 8);
        }
    } else {
        // Active rows 2k and 2k + 1 (the first twice for a last odd row),
        // re-matrixed BT.709 to BT.601 into video range.
        const int second = 2 * k + 1 < s->activeHeight_ ? 2 * k + 1 : 2 * k;
        s->FilterRow(2 * k, values, acc);
        s->FilterRow(second, values, acc + values);
        const int rows[2] = {s->margin_ + 2 * k, s->margin_ + second};
        // The row works out as margin_ / 2 + k, so no two items write the same chroma row.
        unsigned char* chroma = s->dst_ + pitch * s->dstHeight_ + pitch * ((s->margin_ + 2 * k) / 2);
        for (int r = 0; r < 2; ++r) {
            // For a last odd row both halves of acc hold the same row, whose luma has just been
            // written.
            if (r == 1 && second == 2 * k)
                break;
            unsigned char* out = s->dst_ + pitch * rows[r];
            const int* p = acc + r * values;
            for (int x = 0; x < width; ++x) {
                const int y = Sum16(p[x * 3]) - 4096, cb = Sum16(p[x * 3 + 1]) - 32768,
                          cr = Sum16(p[x * 3 + 2]) - 32768;
                const int sum = Rec709To601::LumaSum(y, cb, cr);
                // The shift leaves the 8-bit luma above black, which is held to 0 to 219 before 16
                // is added: a sum of 110 << 21 gives 126, and 220 << 21 or more gives 235.
                const int shifted = sum >> 21;
                out[x] = static_cast<unsigned char>(sum < 0 ? 16 : shifted >= 220 ? 235 : shifted + 16);
            }
        }
        // Holds chroma to 16 to 240: −112 gives 16, 112 gives 240, and values beyond them take the
        // same ends.
        auto chromaByte = [](int v) { return static_cast<unsigned char>(v <= -113 ? 16 : v >= 113 ? 240 : v + 128); };
        for (int x = 0; x < width; x += 2) {
            // The last column of an odd width stands in for its missing neighbour, so the chroma
            // box has four samples in every case.
            const int x1 = x + 1 < width ? x + 1 : x;
            int cbSum = 0, crSum = 0;
            for (int r = 0; r < 2; ++r) {
                for (int c : {x, x1}) {
                    const int* p = acc + r * values + c * 3;
                    const int cb = Sum16(p[1]) - 32768, cr = Sum16(p[2]) - 32768;
                    cbSum += Rec709To601::CbSum(cb, cr) >> 13;
                    crSum += Rec709To601::CrSum(cb, cr) >> 13;
                }
            }
            // Of the 10 bits shifted out, 2 make the mean of the four samples and 8 go from the
            // 16-bit to the 8-bit scale: four samples of 25600 sum to 102400, which gives 100 and
            // then byte 228.
            chroma[x] = chromaByte(cbSum >> 10);
            chroma[x + 1] = chromaByte(crSum >> 10);
        }
    }
}

// ---- YU64 to RGB ----

void CImageScalerConverterYU64ToRGB::ScaleToVUYA_4444_32f(const unsigned char* src, int srcWidth, int srcHeight,
                                                          int srcPitch, unsigned char* dst, int dstWidth, int dstHeight,
                                                          int dstPitch) {
    Scale(kVUYA, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, false);
}

// The swap flag concerns the destination words only; the horizontal pass loads YU64 words without
// swapping.
void CImageScalerConverterYU64ToRGB::ScaleToBGRA64(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                   unsigned char* dst, int dstWidth, int dstHeight, int dstPitch,
                                                   int swap) {
    Scale(kARGB64, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, swap != 0);
}

void CImageScalerConverterYU64ToRGB::Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                           unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, bool swap) {
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) ||
        !PitchHolds(dstPitch, (job == kVUYA ? 16LL : 8LL) * dstWidth))
        return;
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, 3))
        return;
    // The margin is 0, so the active height equals dstHeight and item k is output row k counted
    // from the top of the picture.
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, 0, 3, swap,
           job);
    RunColumns(dstHeight, &CImageScalerConverterYU64ToRGB::Column, this);
    horizontal_.FreeScratchMemory();
}

void CImageScalerConverterYU64ToRGB::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterYU64ToRGB*>(self);
    const size_t values = static_cast<size_t>(s->dstWidth_) * 3;
    int* acc = SumRow(values);
    s->FilterRow(k, values, acc);
    if (s->job_ == kVUYA) {
        // Rows are stored bottom-up: item 0, the top of the picture, fills the last row of the
        // destination.
        unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * (s->dstHeight_ - 1 - k);
        for (int x = 0; x < s->dstWidth_; ++x) {
            const int* p = acc + x * 3;
            float y, u, v;
            s->converter.ConvertToVUYA_4444_32f(Sum16(p[0]), Sum16(p[1]), Sum16(p[2]), y, u, v);
            const float pixel[4] = {v, u, y, 1.0f};
            // Copied as bytes because dst need not be aligned for float.
            std::memcpy(out + x * 16, pixel, sizeof pixel);
        }
    } else {
        unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * k;
        for (int x = 0; x < s->dstWidth_; ++x) {
            const int* p = acc + x * 3;
            int rgb[3];
            // This converter is handed Cr before Cb, while the float one above gets Cb before Cr;
            // swapping the two arguments would exchange the colour differences.
            s->converter.ConvertToBGRA64(Sum16(p[0]), Sum16(p[2]), Sum16(p[1]), rgb[0], rgb[1], rgb[2]);
            // Full alpha takes the first word of the pixel, and the three colour words follow it.
            Store16(out + x * 8, 0xFFFF, s->swap_);
            for (int c = 0; c < 3; ++c)
                Store16(out + x * 8 + 2 + 2 * c, static_cast<uint16_t>(rgb[c]), s->swap_);
        }
    }
}

// ---- B64A ----

void CImageScalerConverterB64A::ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                            unsigned char* dst, int dstWidth, int dstHeight, int dstPitch) {
    Scale(kBGRA, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void CImageScalerConverterB64A::ScaleToB64A(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                            unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int) {
    Scale(kB64A, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void CImageScalerConverterB64A::Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                      unsigned char* dst, int dstWidth, int dstHeight, int dstPitch) {
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) ||
        !PitchHolds(dstPitch, (job == kBGRA ? 4LL : 8LL) * dstWidth))
        return;
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, 3))
        return;
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, 0, 3, false,
           job);
    RunColumns(dstHeight, &CImageScalerConverterB64A::Column, this);
    horizontal_.FreeScratchMemory();
}

void CImageScalerConverterB64A::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterB64A*>(self);
    const size_t values = static_cast<size_t>(s->dstWidth_) * 4;
    int* acc = SumRow(values);
    s->FilterRow(k, values, acc);
    unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * k;
    for (int x = 0; x < s->dstWidth_; ++x) {
        const int* p = acc + x * 4;
        for (int w = 0; w < 4; ++w) {
            // The 8-bit output takes the four words in reverse and keeps their high bytes, so
            // 0x12FF becomes 0x12. The 16-bit output keeps the order and lets kSwapForBigEndian
            // decide on the byte swap.
            if (s->job_ == kBGRA)
                out[x * 4 + w] = static_cast<unsigned char>(Sum16(p[3 - w]) >> 8);
            else
                Store16(out + x * 8 + 2 * w, Sum16(p[w]), kSwapForBigEndian);
        }
    }
}

// ---- RG48 ----

void CImageScalerConverterRG48::ScaleToRG48(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                            unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int swap,
                                            int lobes) {
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) || !PitchHolds(dstPitch, 6LL * dstWidth))
        return;
    // One flag serves both ends: words swapped on load are swapped again on store, so the output
    // has the byte order of the input.
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, lobes, swap != 0))
        return;
    // Column does not look at the job number, as this class has a single output layout.
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, 0, lobes,
           swap != 0, 1);
    RunColumns(dstHeight, &CImageScalerConverterRG48::Column, this);
    horizontal_.FreeScratchMemory();
}

void CImageScalerConverterRG48::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterRG48*>(self);
    const size_t values = static_cast<size_t>(s->dstWidth_) * 3;
    int* acc = SumRow(values);
    s->FilterRow(k, values, acc);
    unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * k;
    // The sums match the output words one to one in order, so the row is stored as a flat run
    // without regard to pixels.
    for (size_t v = 0; v < values; ++v)
        Store16(out + 2 * v, Sum16(acc[v]), s->swap_);
}

// ---- 8-bit CbYCrY ----

void CImageScalerConverterYUV::ScaleToYUV_422_8u(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch) {
    Scale(kYUV, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, 0);
}

void CImageScalerConverterYUV::ScaleToCbYCrY_422_8u(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                    unsigned char* dst, int dstWidth, int dstHeight, int dstPitch,
                                                    int margin) {
    Scale(kCbYCrY, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch, margin);
}

void CImageScalerConverterYUV::Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                     unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int margin) {
    // The last column of an odd width is not written: width 5 gives 2 pairs and needs a pitch of 8
    // bytes.
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) || dstWidth < 2 ||
        !PitchHolds(dstPitch, 2LL * (dstWidth & ~1)) || !MarginValid(margin, dstHeight))
        return;
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, 3))
        return;
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, margin, 3,
           false, job);
    const size_t pitch = static_cast<size_t>(dstPitch);
    // The bar bytes are Cb, Y0, Cr, Y1. The other byte order, from ScaleToYUV_422_8u, comes with a
    // margin of 0 and so draws no bars.
    auto bars = [&](int first, int end) {
        const unsigned char bar[4] = {128, 0, 128, 0};
        for (int r = first; r < end; ++r)
            for (int x = 0; x + 1 < dstWidth; x += 2)
                std::memcpy(dst + pitch * r + x * 2, bar, 4);
    };
    bars(0, margin);
    RunColumns(activeHeight_, &CImageScalerConverterYUV::Column, this);
    bars(dstHeight - margin, dstHeight);
    horizontal_.FreeScratchMemory();
}

void CImageScalerConverterYUV::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterYUV*>(self);
    const int pairs = s->dstWidth_ / 2;
    const size_t values = static_cast<size_t>(pairs) * 4;
    int* acc = SumRow(values);
    s->FilterRow(k, values, acc);
    unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * (s->margin_ + k);
    // The intermediate holds 8-bit values for this class, so one shift by 8 removes the weight
    // scale and gives the byte. Overshoot is clamped, as the cast would wrap it.
    auto byte = [](int sum) { return static_cast<unsigned char>(Clamp(sum >> 8, 0, 255)); };
    // Intermediate order Y0, Cb, Y1, Cr; CbYCrY takes Cb, Y0, Cr, Y1.
    static constexpr int kCbYCrYOrder[4] = {1, 0, 3, 2};
    for (int p = 0; p < pairs; ++p)
        for (int b = 0; b < 4; ++b)
            out[p * 4 + b] = byte(acc[p * 4 + (s->job_ == kYUV ? b : kCbYCrYOrder[b])]);
}

// ---- NV12 to RGB ----

void CImageScalerConverterNV12ToRGB::ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int) {
    Scale(kBGRA, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void CImageScalerConverterNV12ToRGB::ScaleToDPX0(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                                 unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int) {
    Scale(kDPX0, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void CImageScalerConverterNV12ToRGB::Scale(Job job, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                           unsigned char* dst, int dstWidth, int dstHeight, int dstPitch) {
    if (!GeometryValid(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) || !PitchHolds(dstPitch, 4LL * dstWidth))
        return;
    if (!horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, dstWidth, 3))
        return;
    SetJob(horizontal_.Intermediate(), dst, srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch, 0, 3, false,
           job);
    RunColumns(dstHeight, &CImageScalerConverterNV12ToRGB::Column, this);
    horizontal_.FreeScratchMemory();
}

namespace {

// The NV12 member's conversion of filtered rows (16.16 sums of Y, Cb and Cr
// planes): each value >> 8 clamped to 16 bits, black and the chroma offset
// taken off, then R, G, B in 13-bit fixed point packed as bytes 255, R, G, B
// or as big-endian DPX0 words.
struct Nv12Output {
    int gain, crToR, crToG, cbToG, cbToB, black, offset;
    bool dpx0;

    // Black level and chroma offset are raised by 256 to the scale of the filtered values: 16
    // becomes 4096 and 128 becomes 32768. The packed values are taken in the order in which
    // ComputeCoefficients stored them.
    explicit Nv12Output(const YUVToRGB<unsigned short>& c, bool dpx)
        : gain(c.Packed(0)),
          crToR(c.Packed(1)),
          crToG(c.Packed(2)),
          cbToG(c.Packed(3)),
          cbToB(c.cbToB),
          black(c.blackLevel * 256),
          offset(c.chromaOffset * 256),
          dpx0(dpx) {}

    // Pixels first .. end − 1 of a row of `width` pixels.
    void Scalar(const int* acc, int width, int first, int end, unsigned char* out) const {
        for (int x = first; x < end; ++x) {
            // A value is 256 times its 8-bit level and the gain 8192 times its factor, so the
            // product has 21 fraction bits. For BT.601 video with Y 126 and neutral chroma, (32256
            // − 4096) × 9535 = 268,505,600, and >> 21 gives 128 for each colour.
            const int t = (Sum16(acc[x]) - black) * gain;
            const int cb = Sum16(acc[width + x]) - offset, cr = Sum16(acc[2 * width + x]) - offset;
            // With the coefficients of kYuvToRgb these sums stay within about 1.2 × 10^9 either
            // way, so int does not overflow.
            const int rgb[3] = {t + crToR * cr, t - crToG * cr - cbToG * cb, t + cbToB * cb};
            if (!dpx0) {
                out[x * 4] = 255;
                // 0x1FFFFFFF is 256 × 2^21 − 1, the largest sum whose byte is still 255.
                for (int i = 0; i < 3; ++i)
                    out[x * 4 + 1 + i] = static_cast<unsigned char>(rgb[i] < 0            ? 0
                                                                    : rgb[i] > 0x1FFFFFFF ? 255
                                                                                          : rgb[i] >> 21);
            } else {
                uint32_t ten[3];
                // The shift by 13 leaves a 16-bit value and >> 6 keeps its top 10 bits: a sum of
                // 268,505,600 gives 32776 and then 512.
                for (int i = 0; i < 3; ++i)
                    ten[i] = static_cast<uint32_t>(rgb[i] < 0 ? 0 : rgb[i] > 0x1FFFFFFF ? 0xFFFF : rgb[i] >> 13) >> 6;
                Store32(out + x * 4, PackDPX0(ten[0], ten[1], ten[2]), kSwapForBigEndian);
            }
        }
    }

#if defined(__x86_64__) || defined(__i386__)
    // The same eight pixels at a time; returns the pixels done.
    __attribute__((target("avx2"))) int Avx2(const int* acc, int width, unsigned char* out) const;
#endif
};

#if defined(__x86_64__) || defined(__i386__)
// A 16.16 sum >> 8 clamped to 0..65535, eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i Value16x8(const int* p) {
    // The arithmetic shift keeps the sign, so negative overshoot is clamped to 0 and does not turn
    // into a huge positive number.
    const __m256i v = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 8);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
}

// min(max(v, 0) >> shift, top): the clamps of the output formulas.
__attribute__((target("avx2"), always_inline)) inline __m256i ShiftClampx8(__m256i v, int shift, int top) {
    // After the max no lane is negative, so a logical shift does. Shifting before the min agrees
    // with Scalar's test against 0x1FFFFFFF: 2^29 >> 21 is 256, which is held to 255.
    return _mm256_min_epi32(_mm256_srl_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm_cvtsi32_si128(shift)),
                            _mm256_set1_epi32(top));
}

// Does the same arithmetic as Scalar, and the two must stay in step, because one row can be
// finished by both: a width of 13 takes 8 pixels here and 5 there. Call it only after the
// processor check in Column, since the function is compiled for AVX2 even when the rest of the
// program is not.
__attribute__((target("avx2"))) int Nv12Output::Avx2(const int* acc, int width, unsigned char* out) const {
    const __m256i vBlack = _mm256_set1_epi32(black), vOffset = _mm256_set1_epi32(offset);
    const __m256i vGain = _mm256_set1_epi32(gain), vCrToR = _mm256_set1_epi32(crToR), vCrToG = _mm256_set1_epi32(crToG),
                  vCbToG = _mm256_set1_epi32(cbToG), vCbToB = _mm256_set1_epi32(cbToB);
    // The bytes of each 32-bit lane reversed: big-endian words.
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                          11, 10, 9, 8, 15, 14, 13, 12);
    int x = 0;
    // Takes whole groups of 8 only, so neither the loads from the three planes nor the 32-byte
    // store runs past the end of the row.
    for (; x + 8 <= width; x += 8) {
        const __m256i t = _mm256_mullo_epi32(_mm256_sub_epi32(Value16x8(acc + x), vBlack), vGain);
        const __m256i cb = _mm256_sub_epi32(Value16x8(acc + width + x), vOffset);
        const __m256i cr = _mm256_sub_epi32(Value16x8(acc + 2 * width + x), vOffset);
        const __m256i r = _mm256_add_epi32(t, _mm256_mullo_epi32(vCrToR, cr));
        const __m256i g =
            _mm256_sub_epi32(_mm256_sub_epi32(t, _mm256_mullo_epi32(vCrToG, cr)), _mm256_mullo_epi32(vCbToG, cb));
        const __m256i b = _mm256_add_epi32(t, _mm256_mullo_epi32(vCbToB, cb));
        __m256i word;
        if (!dpx0) {
            // x86 stores the low byte of a word first, so 255 lands in byte 0 and R, G and B in
            // bytes 1 to 3.
            word =
                _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(255), _mm256_slli_epi32(ShiftClampx8(r, 21, 255), 8)),
                                _mm256_or_si256(_mm256_slli_epi32(ShiftClampx8(g, 21, 255), 16),
                                                _mm256_slli_epi32(ShiftClampx8(b, 21, 255), 24)));
        } else {
            // R starts at bit 22, G at bit 12 and B at bit 2, each 10 bits wide, and the lowest 2
            // bits stay 0. The shuffle below then puts the high byte first in memory.
            word = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(ShiftClampx8(r, 13, 0xFFFF), 6), 22),
                                _mm256_slli_epi32(_mm256_srli_epi32(ShiftClampx8(g, 13, 0xFFFF), 6), 12)),
                _mm256_slli_epi32(_mm256_srli_epi32(ShiftClampx8(b, 13, 0xFFFF), 6), 2));
            if (kSwapForBigEndian)
                word = _mm256_shuffle_epi8(word, swap);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), word);
    }
    return x;
}
#endif

}  // namespace

// The Y, Cb and Cr planes of a row are filtered as one run of 3 × width sums and only then
// combined pixel by pixel.
void CImageScalerConverterNV12ToRGB::Column(void* self, int k) {
    auto* s = static_cast<CImageScalerConverterNV12ToRGB*>(self);
    const int width = s->dstWidth_;
    int* acc = SumRow(static_cast<size_t>(width) * 3);
    s->FilterRow(k, static_cast<size_t>(width) * 3, acc);
    // Copies the coefficients for this row, so they must be computed before the ScaleTo call and
    // left alone until it returns.
    const Nv12Output convert(s->coefficients, s->job_ == kDPX0);
    unsigned char* out = s->dst_ + static_cast<size_t>(s->dstPitch_) * k;
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once per process; workers that arrive together wait for the one
    // initialisation of the static.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = convert.Avx2(acc, width, out);
#endif
    // Finishes the pixels that Avx2 left over, or converts the whole row when `done` is still 0.
    convert.Scalar(acc, width, done, width, out);
}
