// Pass helpers the Lanczos scalers share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavro/imagescalers/LanczosScaler.h"

namespace kavro::imagescalers {

// acc[v] = Σ weight × rows[index][v] over the taps, each intermediate row
// holding `values` 16-bit values: the 16.16 sums of a vertical pass.
void AccumulateRows(const uint16_t* rows, size_t values, const lanczosmix* taps, int count, int* acc);

// The 16.16 sums of `values` values of output row y (of dstHeight rows)
// over an intermediate of srcHeight rows of `values` values each: filtered
// with `lobes` lobes, or row y shifted up by 8 when the heights are equal.
void FilterIntermediateRow(const uint16_t* rows, size_t values, int y, int srcHeight, int dstHeight, int lobes,
                           int* acc);

// For each column of a row factor table: sums[k] = Σ weight × load(source,
// k) for k < N, then emit(column, sums).
template <int N, typename Load, typename Emit>
void FilterColumns(const short* table, Load load, Emit emit) {
    int at = 0;
    while (table[at] != -1) {
        const int column = table[at++];
        int sums[N] = {};
        for (; table[at] != -1; at += 2) {
            const int source = table[at], weight = table[at + 1];
            for (int k = 0; k < N; ++k)
                sums[k] += weight * load(source, k);
        }
        ++at;
        emit(column, sums);
    }
}

// A sum of 16-bit values times 1/256 weights as a 16-bit value: >> 8,
// clamped to 0..65535.
inline uint16_t Sum16(int sum) {
    const int v = sum >> 8;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

}  // namespace kavro::imagescalers
