// Lanczos tap tables against a reference model of the weight rules (a
// Python program run by the test), and the rules every table must keep:
// weights add up to 256, no zero weight, only source samples that exist,
// decimation by powers of two, and the row factor table's layout.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kavro/imagescalers/LanczosScaler.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

// "source:weight" pairs per output sample, one line each.
std::vector<std::string> Ours(int src, int dst) {
    std::vector<std::string> lines;
    lanczosmix taps[LanczosMaxTaps(3)];
    for (int i = 0; i < dst; ++i) {
        // The return value says how many entries of taps belong to this output sample; the buffer
        // is reused for each one, so entries past count must not be read.
        const int count = _LanczosCoeff(src, dst, i, taps, false, false, 3);
        std::ostringstream line;
        line << i << " ";
        for (int k = 0; k < count; ++k)
            line << (k ? " " : "") << taps[k].index << ":" << taps[k].weight;
        lines.push_back(line.str());
    }
    return lines;
}

std::vector<std::string> Model(int src, int dst) {
    // The program has to print the same text as Ours, one line per output sample such as "3 1:20
    // 2:236", because whole lines are compared as strings.
    kt::ProcessResult r = kt::run({"python3", KAVRO_LANCZOS_MODEL, std::to_string(src), std::to_string(dst)});
    // ASSERT macros need a function that returns void, so a failed run is recorded here and
    // missing lines are caught by the caller's size check.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pairs cover enlarging, equal sizes and reducing. 100 to 21 and 100 to 20 sit on either side
// of the point where decimation starts: 100 / 21 is 4 in integers, 100 / 20 is 5.
const int kSizes[][2] = {
    {10, 20},   {640, 1280}, {960, 1920}, {7, 9},      {100, 100}, {1920, 1280}, {1080, 720}, {640, 320},
    {640, 160}, {100, 21},   {100, 20},   {1000, 100}, {3840, 37}, {5, 1},       {1, 5},
};

TEST(LanczosTaps, AgreeWithTheModel) {
    if (!kt::haveProgram("python3"))
        GTEST_SKIP() << "python3 is needed";
    for (const auto& s : kSizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " to " + std::to_string(s[1]));
        std::vector<std::string> ours = Ours(s[0], s[1]), model = Model(s[0], s[1]);
        ASSERT_EQ(ours.size(), model.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], model[i]);
    }
}

TEST(LanczosTaps, SumToOneWithoutZeroTapsInsideTheSource) {
    lanczosmix taps[LanczosMaxTaps(3)];
    for (const auto& s : kSizes) {
        const int src = s[0], dst = s[1];
        SCOPED_TRACE(std::to_string(src) + " to " + std::to_string(dst));
        int m = 1;
        // Halves the source until the integer ratio is 4 or less. For 1000 to 100 the ratios are
        // 10, 5 and 2, so m ends at 4; for 640 to 160 the ratio is 4 at once and m stays 1.
        for (int d = src; src > dst && d / dst > 4; d /= 2)
            m *= 2;
        for (int i = 0; i < dst; ++i) {
            const int count = _LanczosCoeff(src, dst, i, taps, false, false, 3);
            ASSERT_GT(count, 0) << i;
            // Without reduction a three-lobe kernel spans six source samples, so at most seven
            // whole positions fall within it. Reducing widens the kernel, and there the buffer
            // size is the limit.
            ASSERT_LE(count, src > dst ? LanczosMaxTaps(3) : 7) << i;
            int sum = 0;
            for (int k = 0; k < count; ++k) {
                ASSERT_NE(taps[k].weight, 0);
                ASSERT_GE(taps[k].index, 0);
                ASSERT_LT(taps[k].index, src);
                ASSERT_EQ(taps[k].index % m, 0) << "decimation by " << m;
                sum += taps[k].weight;
            }
            // 256 stands for 1.0, so a flat area keeps its exact value; a sum of 255 would darken
            // it slightly.
            ASSERT_EQ(sum, 256) << i;
        }
    }
}

TEST(LanczosTaps, EqualSizesCopyAndReductionsDecimate) {
    lanczosmix taps[LanczosMaxTaps(3)];
    for (int i : {0, 1, 50, 99}) {
        ASSERT_EQ(_LanczosCoeff(100, 100, i, taps, false, false, 3), 1);
        EXPECT_EQ(taps[0].index, i);
        EXPECT_EQ(taps[0].weight, 256);
    }
    // 5:1 takes every second sample, 10:1 every fourth; centred on the
    // output sample's middle (source 2 of 0..4, 4.5 of 0..9).
    const struct {
        // Output sample 3 at 5:1 covers source 15 to 19, whose middle is 17; at 10:1 it covers 30
        // to 39, whose middle is 34.5.
        int src, dst, index, step;
        double centre;
    } cases[] = {{100, 20, 3, 2, 17.0}, {100, 10, 3, 4, 34.5}};
    for (const auto& c : cases) {
        const int count = _LanczosCoeff(c.src, c.dst, c.index, taps, false, false, 3);
        ASSERT_GT(count, 2);
        double mean = 0;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(taps[k].index % c.step, 0);
            mean += taps[k].index * taps[k].weight / 256.0;
        }
        // Taps lie on multiples of step, so their weighted mean can miss the true middle. The
        // allowance is 1.5 source samples at 5:1 and 3 at 10:1.
        EXPECT_NEAR(mean, c.centre, 0.75 * c.step);
    }
    EXPECT_EQ(_LanczosCoeff(0, 10, 0, taps, false, false, 3), 0);
    EXPECT_EQ(_LanczosCoeff(10, 0, 0, taps, false, false, 3), 0);
    // Equal heights in mode 0 give no taps at all, unlike _LanczosCoeff, which gives one tap of
    // 256. Mode 7 also gives 0, although its sizes could be scaled.
    EXPECT_EQ(CLanczosScaler::ComputeColumnScaleFactors(3, 50, 50, 0, taps, 3), 0);
    EXPECT_EQ(CLanczosScaler::ComputeColumnScaleFactors(3, 50, 100, 7, taps, 3), 0);
}

TEST(LanczosTaps, FieldRowsStayInTheirField) {
    lanczosmix taps[LanczosMaxTaps(3)];
    for (int mode : {1, 2}) {
        for (int row = 0; row < 40; ++row) {
            const int count = CLanczosScaler::ComputeColumnScaleFactors(row, 100, 40, mode, taps, 3);
            ASSERT_GT(count, 0);
            int sum = 0;
            for (int k = 0; k < count; ++k) {
                // Output row 5 may read source rows such as 11 or 13 but not 12; mixing parities
                // would blend two fields.
                EXPECT_EQ(taps[k].index % 2, row % 2);
                EXPECT_LT(taps[k].index, 100);
                sum += taps[k].weight;
            }
            EXPECT_EQ(sum, 256);
        }
    }
}

TEST(LanczosTaps, RowTableLayoutAndLimits) {
    std::vector<short> table(CLanczosScaler::kRowTableEntries);
    ASSERT_TRUE(CLanczosScaler::ComputeRowScaleFactors(table.data(), 7, 9, 3));
    lanczosmix taps[LanczosMaxTaps(3)];
    size_t at = 0;
    for (int i = 0; i < 9; ++i) {
        // Each column is stored as its output index, then index and weight pairs, then -1. The
        // cursor at moves on with every read, so these checks must stay in this order.
        ASSERT_EQ(table[at++], i);
        const int count = _LanczosCoeff(7, 9, i, taps, false, false, 3);
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(table[at++], taps[k].index);
            EXPECT_EQ(table[at++], taps[k].weight);
        }
        ASSERT_EQ(table[at++], -1);
    }
    // A second -1, where the next output index would stand, ends the table. Weights can be
    // negative too, so -1 is a marker only where an index is expected.
    EXPECT_EQ(table[at], -1);

    // 4000 columns of a 3.9:1 reduction need about 27 taps each: too many.
    EXPECT_FALSE(CLanczosScaler::ComputeRowScaleFactors(table.data(), 15600, 4000, 3));
    // Source indexes here run up to 39999, beyond the 32767 that a short entry can hold.
    EXPECT_FALSE(CLanczosScaler::ComputeRowScaleFactors(table.data(), 40000, 20000, 3));
    // Enlarging needs at most seven taps, so a column takes up to 2 + 14 = 16 entries and 7680
    // columns take no more than 122881 with the final -1.
    EXPECT_TRUE(CLanczosScaler::ComputeRowScaleFactors(table.data(), 3840, 7680, 3));
}

}  // namespace
