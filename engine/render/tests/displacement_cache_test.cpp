// The shared context's displacement-map cache in CPU mode (the run mode
// forced to 1): maps equal the geometry mesh's, six are kept by last use,
// an evicted map lives while a user holds it, sizes and indexes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kavro/kil/geomesh.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/testing/Support.h"

namespace {

class DisplacementCache : public testing::Test {
protected:
    void SetUp() override { kil_force_runmode(1); }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
    kavro::testing::TempHome home_;
};

using MapPtr = std::shared_ptr<kil_displacementmap>;

// A plain map (no re-projection) of the size rotated by degrees.
MapPtr Plain(int32_t width, int32_t height, double degrees) {
    return SXGlobalOpenGLContext::instance()->getDisplacmentMap(width, height, 0, 0, 0, degrees, 1.1, 0.9, 0.02, -0.01,
                                                                0, false, 0, 0, 0);
}

std::vector<float> Pixels(const MapPtr& map) {
    const kil_image* image = map->image;
    std::vector<float> values(size_t(image->width) * size_t(image->height) * 2);
    std::memcpy(values.data(), image->data, values.size() * sizeof(float));
    return values;
}

TEST_F(DisplacementCache, MapsAreTheMeshs) {
    // Plain: scale, pan by fractions of the grid, rotation.
    MapPtr map = Plain(320, 180, 5.0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->image->width, 320);
    EXPECT_EQ(map->image->height, 180);
    EXPECT_EQ(map->image->texture, 0u) << "CPU mode";
    geomesh* m = geomesh_create(39, 29);
    geomesh_init(m, 320, 180, 960, 3, 320, 180, 960, 3, 0);
    geomesh_transform_scale(m, 1.1f, 0.9f);
    geomesh_transform_pan(m, 320 * 0.02f, 180 * -0.01f);
    geomesh_transform_rotate(m, 5.0f);
    std::vector<float> want(320 * 180 * 2);
    ASSERT_EQ(geomesh_generate_displacement_map(m, 320, 180, want.data()), 0);
    EXPECT_EQ(Pixels(map), want);
    geomesh_destroy(m);

    // Re-projected: rotation, scale, then source lens index 2 (code 2) to
    // destination index 5 (code 16) with (value, first, third, second).
    MapPtr re = SXGlobalOpenGLContext::instance()->getDisplacmentMap(400, 300, 0.1, 0.2, 0.3, 3.0, 1.2, 1.2, 0, 0, 5,
                                                                     true, 0.9, 2, 1);
    ASSERT_NE(re, nullptr);
    m = geomesh_create(39, 29);
    geomesh_init(m, 400, 300, 1200, 3, 400, 300, 1200, 3, 1);
    geomesh_transform_rotate(m, 3.0f);
    geomesh_transform_scale(m, 1.2f, 1.2f);
    geomesh_transform_repoint_src_to_dst(m, 2, 16, 0.9f, 0.1f, 0.3f, 0.2f);
    want.assign(400 * 300 * 2, 0);
    ASSERT_EQ(geomesh_generate_displacement_map(m, 400, 300, want.data()), 0);
    EXPECT_EQ(Pixels(re), want);
    geomesh_destroy(m);

    // Destination indexes 1 and 3 skip the re-projection.
    MapPtr skipped = SXGlobalOpenGLContext::instance()->getDisplacmentMap(400, 300, 0.1, 0.2, 0.3, 3.0, 1.2, 1.2, 0, 0,
                                                                          3, true, 0.9, 2, 1);
    m = geomesh_create(39, 29);
    geomesh_init(m, 400, 300, 1200, 3, 400, 300, 1200, 3, 1);
    geomesh_transform_rotate(m, 3.0f);
    geomesh_transform_scale(m, 1.2f, 1.2f);
    ASSERT_EQ(geomesh_generate_displacement_map(m, 400, 300, want.data()), 0);
    EXPECT_EQ(Pixels(skipped), want);
    geomesh_destroy(m);
}

TEST_F(DisplacementCache, SixKeptByLastUse) {
    std::vector<MapPtr> first;
    std::vector<std::weak_ptr<kil_displacementmap>> seen;
    for (int n = 0; n < 6; ++n) {
        first.push_back(Plain(64, 48, n));
        seen.push_back(first.back());
    }
    // A hit answers the same map and makes it the most recent.
    EXPECT_EQ(Plain(64, 48, 0), first[0]);
    MapPtr kept = first[1];
    first.clear();
    for (int n = 0; n < 6; ++n)
        EXPECT_FALSE(seen[size_t(n)].expired()) << "the cache holds " << n;
    // The seventh distinct request evicts the least recently used: 1. Its
    // user still holds it; nobody else holds 2 to 5.
    MapPtr seventh = Plain(64, 48, 6);
    EXPECT_FALSE(seen[1].expired()) << "held by its user";
    EXPECT_EQ(Plain(64, 48, 0), seen[0].lock()) << "still cached";
    EXPECT_NE(Plain(64, 48, 1), kept) << "evicted: built anew";
    std::vector<float> pixels = Pixels(kept);  // still readable
    EXPECT_EQ(pixels.size(), 64u * 48u * 2u);
    kept.reset();
    EXPECT_TRUE(seen[1].expired()) << "gone with its last user";
}

TEST_F(DisplacementCache, SizesAndIndexes) {
    // In CPU mode two sizes with the same geometry get different maps.
    MapPtr a = Plain(64, 48, 1), b = Plain(80, 48, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->image->width, 80);

    struct Want {
        int32_t width, columns, rows;
    } table[] = {{1919, 39, 29}, {1920, 79, 59}, {2880, 79, 59}, {2881, 159, 119}, {640, 39, 29}};
    for (const Want& w : table) {
        int32_t columns = 0, rows = 0;
        SXGlobalOpenGLContext::displacementMeshSize(w.width, &columns, &rows);
        EXPECT_EQ(columns, w.columns) << w.width;
        EXPECT_EQ(rows, w.rows) << w.width;
    }
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    for (int32_t index : {-1, 7}) {
        EXPECT_EQ(shared->getDisplacmentMap(64, 48, 0, 0, 0, 0, 1, 1, 0, 0, 0, true, 1, index, 0), nullptr);
        EXPECT_EQ(shared->getDisplacmentMap(64, 48, 0, 0, 0, 0, 1, 1, 0, 0, index, true, 1, 0, 0), nullptr);
    }
    EXPECT_EQ(shared->getDisplacmentMap(1, 48, 0, 0, 0, 0, 1, 1, 0, 0, 0, false, 1, 0, 0), nullptr) << "one column";
    // The lock is free after every answer.
    shared->lock();
    shared->unlock();
}

// GPU mode (headless EGL): coarse grids with textures, destroyed under the
// lock when their last user lets go.
class DisplacementCacheGl : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        kil_force_runmode(2);
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            GTEST_SKIP() << "no OpenGL context can be made here";
    }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
    kavro::testing::TempHome home_;
};

TEST_F(DisplacementCacheGl, CoarseGridUploadedInTheCurrentContext) {
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    // Without a current context the map waits for its first GPU render.
    MapPtr later = Plain(1920, 1080, 1.0);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->image->width, 40);
    EXPECT_EQ(later->image->height, 30);
    EXPECT_EQ(later->image->texture, 0u);

    shared->lock();
    ASSERT_EQ(shared->makeCurrent(), 0);
    shared->unlock();
    MapPtr now = Plain(1920, 1080, 2.0);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->image->texture, 0u);
    shared->lock();
    shared->makeNoneCurrent();
    shared->unlock();
    // Its release takes the lock (free here) and the context.
    std::weak_ptr<kil_displacementmap> seen = now;
    now.reset();
    for (int n = 0; n < 6; ++n)
        Plain(64, 48, 10 + n);
    EXPECT_TRUE(seen.expired());
    shared->lock();
    shared->unlock();
}

}  // namespace
