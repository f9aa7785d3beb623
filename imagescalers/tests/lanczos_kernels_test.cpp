// The free Lanczos kernels: row tables with a capacity and mirrored
// columns, column taps in blocks of their own, the RG48 kernels against the
// RG48 member, alpha through the B64A kernels and the YU64 column kernels'
// chroma order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavro/imagescalers/LanczosFamily.h"
#include "kavro/imagescalers/LanczosKernels.h"

namespace {

// The (source, weight) pairs of each column of a row table.
std::vector<std::vector<std::pair<int, int>>> Columns(const short* table) {
    std::vector<std::vector<std::pair<int, int>>> columns;
    // A column is one leading slot, its pairs and a -1; another -1 where the next leading slot
    // would be ends the table. So 0, 4, 100, 5, 156, -1, -1 reads as one column with the pairs (4,
    // 100) and (5, 156).
    for (int at = 0; table[at] != -1;) {
        columns.emplace_back();
        // Only the source slot is tested for -1, so a weight of -1 does not end the column.
        for (++at; table[at] != -1; at += 2)
            columns.back().emplace_back(table[at], table[at + 1]);
        ++at;
    }
    return columns;
}

TEST(LanczosKernels, RowTablesHonourTheirCapacityAndMirror) {
    std::vector<short> table(4096);
    // The capacity counts pairs of shorts, so 2048 matches the 4096 shorts of the buffer.
    ASSERT_TRUE(ComputeRowScaleFactors(table.data(), 50, 17, 3, 2048));
    // Copied out here because the later calls reuse the same buffer.
    const auto columns = Columns(table.data());
    ASSERT_EQ(columns.size(), 17u);
    int pairs = 0;
    for (const auto& c : columns)
        pairs += int(c.size()) + 1;
    // The running count must stay below the capacity.
    EXPECT_TRUE(ComputeRowScaleFactors(table.data(), 50, 17, 3, pairs + 1));
    EXPECT_FALSE(ComputeRowScaleFactors(table.data(), 50, 17, 3, pairs));

    // A negative width asks for the mirrored table: output column 0 then has the taps of the plain
    // column 16, each list still in the same order.
    ASSERT_TRUE(ComputeRowScaleFactors(table.data(), 50, -17, 3, 2048));
    const auto mirrored = Columns(table.data());
    ASSERT_EQ(mirrored.size(), 17u);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(mirrored[size_t(i)], columns[size_t(16 - i)]) << i;
    }
}

TEST(LanczosKernels, ColumnTapsComeInABlockOfTheirOwn) {
    // A non-null start value shows that the call itself clears the pointer when there are no taps.
    lanczosmix* taps = reinterpret_cast<lanczosmix*>(1);
    // Equal heights need no filter: the count is 0 and no block is handed out. The column kernels
    // below take such an entry as a row to copy.
    EXPECT_EQ(ComputeColumnScaleFactors(3, 40, 40, 0, &taps, 3), 0);
    EXPECT_EQ(taps, nullptr);
    EXPECT_EQ(ComputeColumnScaleFactors(3, 40, 20, 3, &taps, 3), 0);
    EXPECT_EQ(taps, nullptr);

    const int count = ComputeColumnScaleFactors(5, 100, 37, 0, &taps, 3);
    ASSERT_GT(count, 0);
    ASSERT_NE(taps, nullptr);
    // The block has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(taps) % 16, 0u);
    lanczosmix expect[LanczosMaxTaps(3)];
    // The static member fills an array supplied by the caller, so LanczosMaxTaps must cover the
    // largest count for the lobes; it serves as the reference for the allocating form.
    ASSERT_EQ(CLanczosScaler::ComputeColumnScaleFactors(5, 100, 37, 0, expect, 3), count);
    int sum = 0;
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(taps[k].index, expect[k].index);
        EXPECT_EQ(taps[k].weight, expect[k].weight);
        sum += taps[k].weight;
    }
    // The weights are in 1/256 units and must add up exactly, or a flat area would change its
    // level.
    EXPECT_EQ(sum, 256);
    // The caller owns the block and releases it with free.
    std::free(taps);
}

// The vertical taps of every output row, released with the object.
struct ColumnFactors {
    // Indexed by output row; the column kernels get the whole array together with the row number.
    std::vector<COL_SCALE_FACTORS> rows;
    ColumnFactors(int srcHeight, int dstHeight, int lobes) : rows(size_t(dstHeight)) {
        for (int y = 0; y < dstHeight; ++y)
            rows[size_t(y)].count = ComputeColumnScaleFactors(y, srcHeight, dstHeight, 0, &rows[size_t(y)].taps, lobes);
    }
    // Rows without taps hold null, which free ignores, so equal heights need no special case.
    ~ColumnFactors() {
        for (auto& r : rows)
            std::free(r.taps);
    }
};

TEST(LanczosKernels, RG48KernelsMatchTheRG48Member) {
    // The fixed seed makes the noise the same on every run. The sample is the upper half of the
    // state, since the low bits of such a generator repeat after short periods.
    const int sw = 30, sh = 20;
    uint32_t state = 7;
    std::vector<uint16_t> src(size_t(sw) * sh * 3);
    for (auto& v : src) {
        state = state * 1664525u + 1013904223u;
        v = uint16_t(state >> 16);
    }
    // The three cases are wider and lower, narrower at equal height (the column pass copies) with
    // two lobes, and equal width but taller.
    for (const auto& [dw, dh, lobes] : {std::tuple{45, 13, 3}, std::tuple{12, 20, 2}, std::tuple{30, 41, 3}}) {
        SCOPED_TRACE(std::to_string(dw) + "x" + std::to_string(dh));
        CMemAlloc allocator;
        CImageScalerConverterRG48 member(&allocator);
        std::vector<uint16_t> expect(size_t(dw) * dh * 3);
        member.ScaleToRG48(reinterpret_cast<const unsigned char*>(src.data()), sw, sh, sw * 6,
                           reinterpret_cast<unsigned char*>(expect.data()), dw, dh, dw * 6, 0, lobes);

        std::vector<short> table(64000);
        ASSERT_TRUE(ComputeRowScaleFactors(table.data(), sw, dw, lobes, 32000));
        // Rows are scaled first, so the intermediate has the output width and the source height.
        // All its rows must be ready before the column pass, which reads several of them for one
        // output row.
        std::vector<uint16_t> intermediate(size_t(dw) * sh * 3);
        for (int y = 0; y < sh; ++y)
            ScaleRG48Row(&src[size_t(y) * sw * 3], &intermediate[size_t(y) * dw * 3], table.data());
        const ColumnFactors factors(sh, dh, lobes);
        std::vector<uint16_t> out(expect.size());
        for (int y = 0; y < dh; ++y)
            ScaleRG48Column(y, dw, intermediate.data(), &out[size_t(y) * dw * 3], factors.rows.data(), 0);
        // Exact equality: the separate kernels have to round and clip just as the member does.
        EXPECT_EQ(out, expect);
    }
}

TEST(LanczosKernels, B64AKernelsFilterAlphaLikeTheOtherWords) {
    // Words: alpha, then a ramp in word 1 and alpha equal to that ramp in
    // the second half of the test; every output is the filtered ramp, never
    // a growing sum.
    const int sw = 40, dw = 13;
    std::vector<short> table(64000);
    ASSERT_TRUE(ComputeRowScaleFactors(table.data(), sw, dw, 3, 32000));
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        std::vector<uint16_t> src(size_t(sw) * 4);
        for (int x = 0; x < sw; ++x) {
            // The ramp runs from 1000 to 1000 + 39 * 1500 = 59500, so it stays within 16 bits.
            const uint16_t ramp = uint16_t(1000 + x * 1500);
            const uint16_t words[4] = {ramp, ramp, 0x2000, 0xFFFF};
            for (int k = 0; k < 4; ++k)
                src[size_t(x) * 4 + k] = swap ? __builtin_bswap16(words[k]) : words[k];
        }
        std::vector<uint16_t> inter(size_t(dw) * 4);
        // With swap set the source words are byte-swapped, yet the intermediate comes out in
        // machine order both times, so the checks below are the same.
        ScaleB64ARow(src.data(), inter.data(), table.data(), swap);
        for (int x = 0; x < dw; ++x) {
            // The row pass moves alpha to the end: words 1, 2, 3, then alpha. The two constant
            // words must survive exactly, 0xFFFF included, which would wrap if the sum rounded too
            // high.
            const uint16_t* p = &inter[size_t(x) * 4];
            EXPECT_EQ(p[1], 0x2000);
            EXPECT_EQ(p[2], 0xFFFF);
            EXPECT_EQ(p[3], p[0]) << x;  // alpha, filtered like word 1
            EXPECT_GT(p[0], 0);
        }
        // A copied row: alpha first, each word big-endian; the 8-bit form
        // puts it last.
        const COL_SCALE_FACTORS copy{0, nullptr};
        std::vector<uint16_t> out(size_t(dw) * 4);
        ScaleB64AColumn(0, dw, inter.data(), out.data(), &copy);
        std::vector<unsigned char> bytes(size_t(dw) * 4);
        ScaleB64AToBGRAColumn(0, dw, inter.data(), bytes.data(), &copy, 1, nullptr);
        for (int x = 0; x < dw; ++x) {
            EXPECT_EQ(__builtin_bswap16(out[size_t(x) * 4]), inter[size_t(x) * 4 + 3]);
            EXPECT_EQ(__builtin_bswap16(out[size_t(x) * 4 + 1]), inter[size_t(x) * 4]);
            EXPECT_EQ(bytes[size_t(x) * 4 + 3], inter[size_t(x) * 4 + 3] >> 8);
            // The bytes run in the order of words 3, 2, 1, alpha, and word 3 is 0xFFFF, so the
            // first is 0xFF.
            EXPECT_EQ(bytes[size_t(x) * 4], 0xFF);
        }
    }
}

TEST(LanczosKernels, YU64ColumnKernelsKeepRedRed) {
    // A video-range red pair as YU64 (Y0, Cr, Y1, Cb).
    const uint16_t red[4] = {81 * 256, 240 * 256, 81 * 256, 90 * 256};
    // One row of two pixels, copied, so that only the colour conversion acts on the values.
    const COL_SCALE_FACTORS copy{0, nullptr};
    uint16_t argb[8];
    ScaleYU64ToBGRA64Column(0, 2, red, argb, &copy, 0);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(argb[x * 4], 0xFFFF);
        // With gains of 1.164, 1.596 and 2.018, for example, R is 1.164 * 65 + 1.596 * 112, about
        // 254 of 255, and B falls just below 0. Swapped chroma would give about 15 and a full B,
        // so both limits would fail.
        EXPECT_GT(argb[x * 4 + 1], 60000);  // R
        EXPECT_LT(argb[x * 4 + 3], 3000);   // B
    }
    float yuva[8];
    ScaleYU64ToR4FLColumn(0, 2, red, yuva, &copy);
    // The divisor is 255 * 256, so an 8-bit level in the high byte maps to level / 255: 90 gives
    // about 0.353.
    EXPECT_FLOAT_EQ(yuva[2], 90 * 256 / 65280.0f);   // Cb
    EXPECT_FLOAT_EQ(yuva[3], 240 * 256 / 65280.0f);  // Cr
    uint16_t same[4];
    ScaleYU64Column(0, 2, red, same, &copy);
    // A copied YU64 row keeps its Y0, Cr, Y1, Cb layout.
    EXPECT_EQ(std::vector<uint16_t>(same, same + 4), std::vector<uint16_t>(red, red + 4));
}

TEST(LanczosKernels, DPX0KernelsKeepAFlatColour) {
    // The width shrinks and the height grows, so both passes really filter.
    const int sw = 24, sh = 10, dw = 17, dh = 23;
    // Three 10-bit fields above two zero bits, stored big-endian. The field at 1023 has no
    // headroom: a sum rounded up would not fit its 10 bits, and one rounded down would show as
    // 1022.
    const uint32_t word = __builtin_bswap32((700u << 22) | (300u << 12) | (1023u << 2));
    // A pixel takes 64 bits here with the packed word in the low half; the final comparison also
    // requires the upper half of each output to be zero.
    std::vector<uint64_t> src(size_t(sw) * sh, word);
    std::vector<short> table(64000);
    ASSERT_TRUE(ComputeRowScaleFactors(table.data(), sw, dw, 3, 32000));
    std::vector<uint64_t> inter(size_t(dw) * sh);
    for (int y = 0; y < sh; ++y)
        ScaleDPX0Row(&src[size_t(y) * sw], &inter[size_t(y) * dw], table.data());
    const ColumnFactors factors(sh, dh, 3);
    std::vector<uint64_t> out(size_t(dw) * dh);
    for (int y = 0; y < dh; ++y)
        ScaleDPX0Column(y, dw, inter.data(), &out[size_t(y) * dw], factors.rows.data());
    for (uint64_t v : out)
        ASSERT_EQ(v, word);
}

}  // namespace
