// A row factor table laid out for SIMD filtering: per output column one
// window of a fixed number of consecutive source samples starting inside
// the row, with the column's weights at their places and 0 elsewhere. The
// sums equal the table's to the bit. Built once per call by the issuing
// thread, then only read by the workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro::imagescalers {

class RowWindows {
public:
    // Lays out `table` (columns 0 .. columns − 1 over srcSize samples) in
    // windows of a multiple of 8 samples. Returns false, leaving the object
    // unusable, when a column spans more than kMaxWindow samples, the row
    // is shorter than a window or memory runs out.
    bool Build(const short* table, int columns, int srcSize);
    bool usable() const { return window_ > 0; }

    // 8-bit samples one byte apart: out[c × step] = the sum of column c,
    // clamped to 0..65535.
    void FilterBytes(const unsigned char* row, uint16_t* out, size_t step) const;
    // Interleaved pairs of 8-bit samples (Cb, Cr): the sums of column c to
    // outCb[c] and outCr[c], clamped to 0..65535.
    void FilterPairs(const unsigned char* row, uint16_t* outCb, uint16_t* outCr) const;

    static constexpr int kMaxWindow = 32;

private:
    int window_ = 0;
    int columns_ = 0;
    std::vector<int> start_;
    std::vector<int16_t> weights_;  // columns_ × window_
};

}  // namespace kavro::imagescalers
