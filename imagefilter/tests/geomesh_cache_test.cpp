// The geometry mesh's sampling cache: the three fill rules, the edge
// extension and its weights, the blur, the zoom measurements and the
// refusals of points that are not finite or not inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kavro/kil/geomesh.h"

namespace {

struct MeshDeleter {
    void operator()(geomesh* m) const { geomesh_destroy(m); }
};
using MeshPtr = std::unique_ptr<geomesh, MeshDeleter>;

MeshPtr Mesh(int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t edge = 0, int32_t format = 3, int32_t columns = 9,
             int32_t rows = 9) {
    MeshPtr m(geomesh_create(columns, rows));
    EXPECT_NE(m, nullptr);
    if (m) {
        EXPECT_EQ(geomesh_init(m.get(), sw, sh, 0, format, dw, dh, 0, format, edge), 0);
    }
    return m;
}

const int32_t* Entries(const geomesh* m, int32_t row, int32_t column) {
    return m->cache + (size_t(row) * size_t(m->dst_width) + size_t(column)) * m->cache_entries;
}

TEST(GeomeshCache, EntryCountsAndRuleA) {
    // 256 x 192 on a 9 x 9 grid: steps of 32 and 24, so grid points and
    // their interpolation are exact.
    MeshPtr m = Mesh(256, 192, 256, 192);
    ASSERT_EQ(geomesh_cache_init_bilinear(m.get()), 0);
    EXPECT_EQ(m->cache_entries, 3);
    // The identity: pixel (row 24, column 64) samples itself.
    const int32_t* e = Entries(m.get(), 24, 64);
    EXPECT_EQ(e[0], 24 * 1024 + 64 * 4);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 0);
    // Rule A: the last column and the last two rows have no sample.
    EXPECT_EQ(Entries(m.get(), 50, 255)[0], -1);
    EXPECT_EQ(Entries(m.get(), 190, 50)[0], -1);
    EXPECT_GE(Entries(m.get(), 189, 254)[0], 0);

    // Half a pixel to the right and a quarter down: fractions 128 and 64.
    geomesh_transform_pan(m.get(), 0.5f, 0.25f);
    ASSERT_EQ(geomesh_cache_init_bilinear(m.get()), 0);
    e = Entries(m.get(), 24, 64);
    EXPECT_EQ(e[0], 24 * 1024 + 64 * 4);
    EXPECT_EQ(e[1], 128);
    EXPECT_EQ(e[2], 64);

    MeshPtr packed = Mesh(256, 192, 256, 192, 1, 0x32767579);
    ASSERT_EQ(geomesh_alloc_cache(packed.get()), 0);
    EXPECT_EQ(packed->cache_entries, 5);
    ASSERT_EQ(geomesh_cache_init_bilinear(packed.get()), 0);
    e = Entries(packed.get(), 24, 64);
    EXPECT_EQ(e[0], 24 * 512 + 64 * 2);
    EXPECT_EQ(e[1], e[0] + 1) << "p = (64 xor 64) & 1 = 0";
    EXPECT_EQ(e[4], 0) << "the weight is left alone (zero)";

    // 2vuy: packed sources only.
    EXPECT_EQ(geomesh_cache_init_bilinear_2vuy(m.get()), -1);
    MeshPtr vuy = Mesh(256, 192, 256, 192, 0, 0x32767579);
    ASSERT_EQ(geomesh_cache_init_bilinear_2vuy(vuy.get()), 0);
    e = Entries(vuy.get(), 24, 255);
    EXPECT_EQ(e[0], -1);
    EXPECT_EQ(e[1], -1 + 2 * ((255 ^ 255) & 1) - 5) << "computed for a pixel without sample too";
    e = Entries(vuy.get(), 24, 65);
    EXPECT_EQ(e[0], 24 * 512 + 65 * 2 + 1);
    EXPECT_EQ(e[1], e[0] - 1) << "p = 0";
}

TEST(GeomeshCache, TwoToOneWrapsIntoTheSource) {
    // A 2:1 destination lets x leave the source: it is wrapped around the
    // seam and keeps its sample, inside the row.
    MeshPtr m = Mesh(400, 200, 400, 200);
    geomesh_transform_pan(m.get(), -30.5f, 0);
    ASSERT_EQ(geomesh_cache_init_bilinear(m.get()), 0);
    const int32_t* e = Entries(m.get(), 50, 0);  // source x = -30.5
    EXPECT_EQ(e[0], 50 * 1600 + 369 * 4);
    EXPECT_EQ(e[1], 128);
    ASSERT_EQ(geomesh_cache_init_bilinear_range(m.get(), 0, 200), 0);
    EXPECT_EQ(Entries(m.get(), 50, 0)[0], 50 * 1600 + 369 * 4);
    // Not 2:1: the same pixel has no sample.
    MeshPtr wide = Mesh(400, 300, 400, 300);
    geomesh_transform_pan(wide.get(), -30.5f, 0);
    ASSERT_EQ(geomesh_cache_init_bilinear(wide.get()), 0);
    EXPECT_EQ(Entries(wide.get(), 50, 0)[0], -1);
}

TEST(GeomeshCache, RuleBKeepsTheRowRuleADrops) {
    // y = source height - 1.5: none under rule A, one under rule B (y
    // fraction 0).
    MeshPtr m = Mesh(300, 100, 300, 100);
    geomesh_transform_pan(m.get(), 0, 1.5f);
    ASSERT_EQ(geomesh_cache_init_bilinear(m.get()), 0);
    EXPECT_EQ(Entries(m.get(), 97, 75)[0], -1);
    ASSERT_EQ(geomesh_cache_init_bilinear_range(m.get(), 97, 98), 0);
    const int32_t* e = Entries(m.get(), 97, 75);
    EXPECT_EQ(e[0], 98 * 1200 + 75 * 4);
    EXPECT_EQ(e[2], 0);
}

TEST(GeomeshCache, EdgeExtensionWeights) {
    // Rectangular mode: 10 pixels left of a 1000-wide source gets weight 3
    // and x fraction 0.
    MeshPtr m = Mesh(1000, 600, 1000, 600, 1);
    geomesh_transform_pan(m.get(), -10, 0);
    ASSERT_EQ(geomesh_cache_init_bilinear_range(m.get(), 300, 301), 0);
    const int32_t* e = Entries(m.get(), 300, 0);
    EXPECT_EQ(m->cache_entries, 4);
    EXPECT_EQ(e[3], 3);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[0] % 4000, 0) << "pulled onto the first column";
    EXPECT_EQ(Entries(m.get(), 300, 500)[3], 0) << "inside";

    // Circular mode (square destination): points beyond the limit radius
    // are set on it and weighted, everything stays inside the source.
    MeshPtr round = Mesh(400, 400, 400, 400, 1);
    geomesh_transform_scale(round.get(), 0.6f, 0.6f);
    ASSERT_EQ(geomesh_cache_init_bilinear_range(round.get(), 0, 400), 0);
    int weighted = 0;
    for (int32_t i = 0; i < 400; ++i)
        for (int32_t j = 0; j < 400; ++j) {
            const int32_t* p = Entries(round.get(), i, j);
            ASSERT_GE(p[0], 0);
            ASSERT_LT(p[0], 400 * 1600);
            ASSERT_GE(p[3], 0);
            ASSERT_LE(p[3], 256);
            weighted += p[3] > 0;
        }
    EXPECT_GT(weighted, 0);

    // Rule C clamps with weight 0.
    ASSERT_EQ(geomesh_cache_init_bilinear_range_vertical(m.get(), 0, 1), 0);
    e = Entries(m.get(), 300, 0);
    EXPECT_EQ(e[0], 300 * 4000);
    EXPECT_EQ(e[3], 0);
}

TEST(GeomeshCache, BlurWeights) {
    // Weight h blends min(32 h, 200)/256 of the neighbour row.
    MeshPtr m = Mesh(4, 5, 4, 5, 1);
    ASSERT_EQ(geomesh_alloc_cache(m.get()), 0);
    const int32_t h[4] = {1, 6, 7, 0};
    std::vector<uint8_t> image(4 * 5 * 4, 0);
    for (int32_t j = 0; j < 4; ++j) {
        m->cache[(size_t(1) * 4 + size_t(j)) * 4 + 3] = h[j];
        for (int k = 0; k < 4; ++k)
            image[size_t(2 * 16 + j * 4 + k)] = 200;  // row 2 bright, row 1 dark
    }
    ASSERT_EQ(geomesh_blur_vertical_range(m.get(), 0, 4, image.data(), 16), 0);
    const int want[4] = {(200 * 32 + 128) / 256, (200 * 192 + 128) / 256, (200 * 200 + 128) / 256, 0};
    for (int32_t j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(image[size_t(16 + j * 4 + k)], want[j]) << "column " << j;
    EXPECT_EQ(geomesh_blur_vertical_range(m.get(), 0, 4, image.data(), 17), -1) << "beyond the next row";
    EXPECT_EQ(geomesh_blur_vertical_range(m.get(), 0, 4, nullptr, 16), -1);
}

TEST(GeomeshCache, ScaleOfTheIdentity) {
    // Steps of 16: the identity is exact, so rule C drops rows 766 and 767
    // and rule B column 1023.
    MeshPtr m = Mesh(1024, 768, 1024, 768, 0, 3, 65, 49);
    float scale = 0;
    ASSERT_EQ(geomesh_calculate_scale(m.get(), 1, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 768.0f / 766.0f);
    ASSERT_EQ(geomesh_calculate_scale(m.get(), 2, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 1024.0f / 1023.0f);
    ASSERT_EQ(geomesh_calculate_scale(m.get(), 0, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 769.0f / 766.0f);
    ASSERT_EQ(geomesh_calculate_scale(m.get(), 3, &scale), 0);
    EXPECT_GT(scale, 1.0f);
    EXPECT_LT(scale, 1.002f);
    float again = 0;
    geomesh_calculate_scale(m.get(), 3, &again);
    EXPECT_EQ(again, scale) << "repeatable";
    scale = 7;
    EXPECT_EQ(geomesh_calculate_scale(m.get(), 4, &scale), 0);
    EXPECT_EQ(scale, 7.0f);

    // No sample at the centre: nothing to measure, scale untouched.
    geomesh_transform_pan(m.get(), 5000, 5000);
    for (int32_t mode : {0, 1, 2}) {
        scale = 7;
        EXPECT_EQ(geomesh_calculate_scale(m.get(), mode, &scale), -1) << mode;
        EXPECT_EQ(scale, 7.0f);
    }
}

TEST(GeomeshCache, PointsThatAreNotFiniteHaveNoSample) {
    for (int32_t edge : {0, 1}) {
        MeshPtr m = Mesh(100, 100, 200, 100, edge);  // 2:1 as well
        for (float bad : {NAN, INFINITY, -INFINITY, 3e38f}) {
            SCOPED_TRACE(bad);
            geomesh_reinit(m.get());
            geomesh_setxy(m.get(), 4, 4, bad, 50);
            geomesh_setxy(m.get(), 5, 5, 50, bad);
            ASSERT_EQ(geomesh_cache_init_bilinear(m.get()), 0);
            ASSERT_EQ(geomesh_cache_init_bilinear_range(m.get(), 0, 100), 0);
            ASSERT_EQ(geomesh_cache_init_bilinear_range_vertical(m.get(), 0, 200), 0);
            if (!std::isfinite(bad)) {
                EXPECT_EQ(Entries(m.get(), 50, 100)[0], -1);
            }
            for (int32_t k = 0; k < 200 * 100; ++k)
                ASSERT_LT(m->cache[size_t(k) * m->cache_entries], 100 * 400);
        }
    }
}

TEST(GeomeshCache, ApproxEqualAndEquirect) {
    struct Case {
        int32_t a, b;
        bool want;
    } cases[] = {{1920, 1920, true}, {1900, 1920, true}, {1800, 1920, false}, {500, 520, true},
                 {480, 520, false},  {1081, 1140, true}, {1000, 1100, false}};
    for (const Case& c : cases)
        EXPECT_EQ(approx_equal2(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_TRUE(ifequirect2(3840, 1920));
    EXPECT_FALSE(ifequirect2(3840, 1921));
}

}  // namespace
