// The row manager on a real kcore pool of eight threads: every row once over
// the full width, a threaded geometric matrix equal to a single-threaded
// run, re-initialisation, and the managers that run nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kcore/kcore_msgq.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_threadpool.h"

namespace {

// Rows seen by the probe filter below, per row; widths it was given.
struct Seen {
    // The counters are atomic because the pool's threads run Probe at the same time. The vector
    // gets its final length in the constructor and is not resized later, as atomics can be neither
    // copied nor moved.
    std::vector<std::atomic<int>> rows;
    std::atomic<int> wrong_band{0};
    int32_t width = 0;
    explicit Seen(int n) : rows(n) {}
};
// The probe has no argument for test data, so it finds its counters here. It must be set before
// the pool starts and stay valid until the wait returns.
Seen* g_seen = nullptr;

int Probe(kil_filter_tag*, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    // A band must be one row high and cover columns 0 to 37. A bad band is counted, not asserted,
    // so the test thread can report it after the run.
    if (r1 != r0 + 1 || c0 != 0 || c1 != g_seen->width)
        g_seen->wrong_band++;
    g_seen->rows[r0]++;
    return 0;
}

// Runs the filter over its rows on the pool.
void RunOnPool(kcore_threadpool* pool, kil_threadpool_rowmgr* manager, kil_filter_tag* filter) {
    // The order matters: init ties the filter to the manager before any worker can ask for a row,
    // and wait returns before the caller reads results. A failed ASSERT leaves this helper but not
    // the test that called it.
    ASSERT_EQ(kil_threadpool_rowmgr_init(manager, filter), 0);
    ASSERT_EQ(kcore_threadpool_configure(pool, kil_threadpool_rowmgr_job, manager), 0);
    ASSERT_EQ(kcore_threadpool_start(pool, nullptr), 0);
    ASSERT_EQ(kcore_threadpool_wait(pool), 0);
}

struct Pool {
    kcore_threadpool* pool = kcore_threadpool_create();
    kil_threadpool_rowmgr* manager = kil_threadpool_rowmgr_create();
    Pool() { EXPECT_EQ(kcore_threadpool_init(pool, 8, nullptr), 0); }
    // The pool goes first, since its job argument is the manager. The manager then gives up its
    // lock through deinit before it is destroyed.
    ~Pool() {
        kcore_threadpool_destroy(pool);
        kil_threadpool_rowmgr_deinit(manager);
        kil_threadpool_rowmgr_destroy(manager);
    }
};

TEST(KilRowManager, EveryRowOnceOverTheFullWidth) {
    Pool p;
    kil_image_intrinsics d = Describe(1080, 37, 4, 1);
    kil_image* img = kil_image_create(&d);
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SHADER);
    f->run_ex = Probe;
    // One image serves as both input and output because Probe touches no pixels. It is there to
    // give the filter its 1080 rows and 37 columns.
    kil_filter_configure(f, "input", img);
    kil_filter_configure(f, "output", img);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Seen seen(1080);
        seen.width = 37;
        g_seen = &seen;
        // In round 0 this is read before the first init, so it is not compared. In round 1 it
        // holds the lock that round 0 left behind.
        kcore_mutex* lock = p.manager->lock;
        RunOnPool(p.pool, p.manager, f);
        if (round > 0) {
            EXPECT_EQ(p.manager->lock, lock) << "the lock is made once and kept";
        }
        int wrong = 0;
        for (auto& r : seen.rows)
            wrong += r.load() != 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(seen.wrong_band.load(), 0);
        // Eight threads each ask for rows until none is left, yet the counter must stop at the row
        // count and not run past it.
        EXPECT_EQ(p.manager->next_row, 1080);
        EXPECT_EQ(kil_threadpool_rowmgr_run(p.manager), 1) << "no row left";
    }
    g_seen = nullptr;
    kil_filter_destroy(f);
    kil_image_destroy(img);
}

TEST(KilRowManager, ThreadedMatrixEqualsSingleThreaded) {
    Pool p;
    kil_image_intrinsics d = Describe(1080, 640, 4, 1);
    kil_image* in = kil_image_create(&d);
    // The product wraps at 32 bits and its top byte is kept, which gives scattered but repeatable
    // pixels: i = 1 gives 158, i = 2 gives 60.
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(i * 2654435761u >> 24);
    kil_image* one = kil_image_create(&d);
    kil_image* many = kil_image_create(&d);
    const float m[9] = {0.8f, 0.3f, 5.5f, -0.25f, 0.9f, 40.25f, 0, 0, 1};
    kil_filter_tag* f = CpuFilter(KIL_FILTER_GEOMMATRIX, in, one);
    kil_filter_configure(f, "matrix", const_cast<float*>(m));
    ASSERT_EQ(kil_filter_run(f), 0);
    // Just the output changes, so both runs share the input and the matrix, and a differing byte
    // can come only from the threaded run.
    kil_filter_configure(f, "output", many);
    RunOnPool(p.pool, p.manager, f);
    EXPECT_EQ(std::memcmp(one->data, many->data, one->buffersize), 0);
    kil_filter_destroy(f);
    for (kil_image* i : {in, one, many})
        kil_image_destroy(i);
}

TEST(KilRowManager, NothingToRun) {
    kil_threadpool_rowmgr* manager = kil_threadpool_rowmgr_create();
    ASSERT_NE(manager, nullptr);
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_LEVELS);
    EXPECT_EQ(kil_threadpool_rowmgr_run(manager), 1) << "never initialised";
    ASSERT_EQ(kil_threadpool_rowmgr_init(manager, f), 0);  // no input: 0 rows
    EXPECT_EQ(manager->row_count, 0);
    EXPECT_EQ(kil_threadpool_rowmgr_run(manager), 1);
    // Deinit clears the lock but leaves the manager itself allocated, so its fields can still be
    // read until destroy.
    EXPECT_EQ(kil_threadpool_rowmgr_deinit(manager), 0);
    EXPECT_EQ(manager->lock, nullptr);
    EXPECT_EQ(kil_threadpool_rowmgr_init(nullptr, f), 1);
    EXPECT_EQ(kil_threadpool_rowmgr_destroy(manager), 0);
    EXPECT_EQ(kil_threadpool_subrowmgr_create(), nullptr);
    EXPECT_EQ(kil_threadpool_subrowmgr_run(nullptr), 0);
    kil_filter_destroy(f);
}

}  // namespace
