// The run-mode cache: the first probe decides for the process, whichever
// thread runs it; both probes then return its answer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kavro/kil/kil_pipeline.h"

namespace {

TEST(KilRunMode, FirstProbeDecidesForEveryThread) {
    // llvmpipe through EGL: a context, not the software vendor the probe
    // refuses, and a maximum texture size above 1920.
    std::vector<int> answers(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&answers, t] { answers[t] = kil_pipeline_suggest_runmode_fast(1920, 1080); });
    for (auto& t : threads)
        t.join();
    for (int a : answers)
        EXPECT_EQ(a, answers[0]);
    EXPECT_EQ(answers[0], KIL_RUNMODE_OPENGL);
    int32_t yuv = 77;
    EXPECT_EQ(kil_pipeline_suggest_runmode(&yuv), answers[0]);
    EXPECT_EQ(yuv, 77) << "the cached answer leaves the flag alone";
    kil_force_runmode(KIL_RUNMODE_CPU);
    EXPECT_EQ(kil_pipeline_suggest_runmode_fast(1920, 1080), KIL_RUNMODE_CPU);
    EXPECT_EQ(kil_pipeline_suggest_runmode(nullptr), KIL_RUNMODE_CPU);
}

TEST(KilRunMode, OptimizeTimesBothWays) {
    // A CPU pipeline stays so; an OpenGL one times ten renders each way and
    // keeps whichever was faster (llvmpipe may lose to the workers).
    for (kil_filter_runmode start : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
        kil_pipeline* p = kil_pipeline_create(start, nullptr, nullptr);
        ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
        kil_pipeline_filter_push_back(p, KIL_FILTER_LGG, nullptr);
        kil_pipeline_filter_push_back(p, KIL_FILTER_CONVOLUTION5X5, nullptr);
        EXPECT_EQ(kil_pipleline_optimize_runmode(p, 64, 32), 0);
        int32_t mode = 0;
        kil_pipeline_getrunmode(p, &mode);
        if (start == KIL_RUNMODE_CPU) {
            EXPECT_EQ(mode, KIL_RUNMODE_CPU);
        } else {
            EXPECT_TRUE(mode == KIL_RUNMODE_CPU || mode == KIL_RUNMODE_OPENGL) << mode;
            EXPECT_EQ(kil_pipeline_context_set(p), mode == KIL_RUNMODE_OPENGL ? 0 : 1)
                << "the CPU choice gives the context up";
            kil_pipeline_context_clear(p);
        }
        // The pipeline renders either way.
        kil_image_intrinsics d;
        std::memset(&d, 0, sizeof d);
        kil_initialize_intrinsics(&d);
        d.width = 8;
        d.height = 4;
        d.channels = 4;
        kil_image* in = kil_image_create(&d);
        kil_image* out = kil_image_create(&d);
        std::memset(in->data, 90, in->buffersize);
        EXPECT_EQ(kil_pipeline_render(p, in, out), 0);
        EXPECT_NEAR(out->data[0], 90, 1);
        kil_image_destroy(in);
        kil_image_destroy(out);
        kil_pipeline_destroy(p);
    }
}

}  // namespace
