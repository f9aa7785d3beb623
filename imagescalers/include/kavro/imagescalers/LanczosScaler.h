// Lanczos scalers: a three-lobe Lanczos filter in two separable passes,
// a horizontal pass from the source into a 16-bit 8.8 intermediate image,
// then a vertical pass into the destination, each cut into one item per row
// and spread over the scaler's own worker pools.
//
// Sample positions map centre to centre: output sample i of an axis of D
// samples over S source samples sits at source position (i + 0.5) × S/D −
// 0.5, in full-resolution source samples also when a reduction by 5 or more
// first decimates by a power of two. Weights are integers in 1/256 units
// that add up to 256 for every output sample; no tap has weight 0, and taps
// outside the source are left out and the rest renormalised. Equal sizes
// copy.
//
// A scaler object serves one call at a time (its job fields, intermediate
// and row table belong to the object); the calling thread blocks while the
// workers run. The allocator is the caller's and must outlive the scaler.
// Calls report nothing: sizes below 1, pitches below width × 4, scratch
// memory that cannot be had (or a null allocator) and tables that would not
// fit leave the destination unwritten.
#pragma once

#include <cstdint>
#include <vector>

#include "kavro/imagescalers/MemAlloc.h"
#include "kavro/imagescalers/thread_pool.h"

// One filter tap: a source index and its weight in 1/256 units.
struct lanczosmix {
    int index;
    int weight;
};

// The taps for output sample `index` on an axis of srcSize source and
// dstSize output samples (see the file comment). In field mode the axis is
// one field of an interlaced frame: the source bound is halved and the
// index names a frame row, whose field position is index / 2, shifted by
// half a source step for odd indexes (even ones when parity is set).
// `taps` must hold 2 × lobes + 1 taps when enlarging, 2 × lobes × 5 + 1 when
// reducing. Returns the number of taps written (0 for sizes below 1 or
// lobes outside 1 to 6).
int _LanczosCoeff(int srcSize, int dstSize, int index, lanczosmix* taps, bool parity, bool fieldMode, int lobes);

// The largest number of taps _LanczosCoeff writes for one output sample.
constexpr int LanczosMaxTaps(int lobes) {
    return 2 * lobes * 5 + 1;
}

class CLanczosScaler {
public:
    // Entries of a row factor table (256000 bytes of 16-bit entries).
    static constexpr int kRowTableEntries = 128000;

    explicit CLanczosScaler(IMemAlloc* allocator) : allocator_(allocator) {}
    CLanczosScaler(const CLanczosScaler&) = delete;
    CLanczosScaler& operator=(const CLanczosScaler&) = delete;
    virtual ~CLanczosScaler();

    // Fills a row factor table: for each output column i in order, i, one
    // (source column, weight) pair per tap, −1; then a final −1. Returns
    // false, writing nothing useful, when the list would not fit in
    // kRowTableEntries or a column does not fit in 16 bits.
    static bool ComputeRowScaleFactors(short* table, int srcWidth, int dstWidth, int lobes);
    // _LanczosCoeff.
    static int LanczosCoeff(int srcSize, int dstSize, int index, lanczosmix* taps, bool parity, bool fieldMode,
                            int lobes);
    // The taps of output row `row`: field mode 0 progressive; 1 or 2 each
    // field scaled by itself (taps name frame rows of the row's own field);
    // other values and equal heights give 0 taps.
    static int ComputeColumnScaleFactors(int row, int srcHeight, int dstHeight, int fieldMode, lanczosmix* taps,
                                         int lobes);

protected:
    IMemAlloc* allocator_;              // not owned
    uint16_t* intermediate_ = nullptr;  // owned; from allocator_
};

// The RGB32 horizontal scaler: 4-byte source pixels into an intermediate of
// three 8.8 values per pixel, the filtered source bytes 2, 1 and 0 in that
// order (byte 3 is not carried).
class CImageScalerRGB32 : public CLanczosScaler {
public:
    explicit CImageScalerRGB32(IMemAlloc* allocator) : CLanczosScaler(allocator) {}
    // Frees the scratch memory and joins the pool.
    ~CImageScalerRGB32() override;

    // Obtains the intermediate (dstWidth × srcHeight × 8 bytes) and the row
    // factor table. Returns true when both were obtained; on false whatever
    // was obtained has been returned.
    bool AllocScratchMemory(int dstWidth, int srcHeight);
    void FreeScratchMemory();
    // The horizontal pass over every source row, with the table filled for
    // (srcWidth, dstWidth). Blocks until done.
    void ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, uint16_t* intermediate,
                        int dstWidth);

    uint16_t* Intermediate() const { return intermediate_; }
    short* RowTable() const { return rowTable_; }

private:
    static void ScaleRow(void* self, int y);
    // Lays the row table out as one window of consecutive source pixels per
    // column with its weights (zero where no tap), when every column's taps
    // fit one window of at most kMaxWindow pixels inside the row; clears it
    // otherwise. The rows are then filtered four pixels at a time.
    void BuildWindows();
    static void ScaleRowWindowed(CImageScalerRGB32* s, const unsigned char* row, uint16_t* out);

    static constexpr int kMaxWindow = 32;

    thread_pool pool_;
    const unsigned char* src_ = nullptr;
    uint16_t* jobIntermediate_ = nullptr;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int srcPitch_ = 0;
    int dstWidth_ = 0;
    short* rowTable_ = nullptr;           // owned; from allocator_
    int window_ = 0;                      // pixels per window; 0 without windows
    std::vector<int> windowStart_;        // per column
    std::vector<int32_t> windowWeights_;  // per column, window_ / 2 pairs (w0 | w1 << 16)
};

// The render pipeline's high-quality member: 4-byte pixels in, 8-bit BGRA
// (or ARGB) with opaque alpha out.
class CImageScalerConverterRGB32ToQuickTime {
public:
    explicit CImageScalerConverterRGB32ToQuickTime(IMemAlloc* allocator) : horizontal_(allocator) {}
    // Joins the vertical pool, then the horizontal part goes.
    ~CImageScalerConverterRGB32ToQuickTime();

    // Scales the whole source into the whole destination: bytes 0, 1, 2 of
    // each destination pixel are filtered from source bytes 0, 1, 2; byte 3
    // is 255. Blocks until the destination is complete.
    void ScaleToQuickTimeBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                              int dstWidth, int dstHeight, int dstPitch);
    // The same, writing 255 then the channels of source bytes 2, 1, 0.
    void ScaleToQuickTimeARGB(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                              int dstWidth, int dstHeight, int dstPitch);

    // Writes rows bottom-up (row 0 into the last destination row).
    void SetBottomUp(bool bottomUp) { bottomUp_ = bottomUp; }

private:
    enum JobKind { kBGRA = 1, kARGB = 2 };
    void Scale(JobKind kind, const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
               int dstWidth, int dstHeight, int dstPitch);
    static void ScaleColumn(void* self, int y);

    CImageScalerRGB32 horizontal_;
    thread_pool pool_;
    const uint16_t* vSrc_ = nullptr;
    unsigned char* dst_ = nullptr;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int srcPitch_ = 0;
    int dstWidth_ = 0;
    int dstHeight_ = 0;
    int dstPitch_ = 0;
    JobKind kind_ = kBGRA;
    bool bottomUp_ = false;
};

// Whether a 4-byte-per-pixel scale call may run: sizes of at least 1 and
// pitches of at least width × 4 (checked without overflow).
bool ScalerArgumentsValid(int srcWidth, int srcHeight, int srcPitch, int dstWidth, int dstHeight, int dstPitch);
