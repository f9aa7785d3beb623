// The render image pool against a new image and buffer per frame: eight
// threads acquire (or make) an image, allocate it at 1920 x 1080 BGRA, fill
// it and release (or delete) it, 10,000 times in all, first through the pool
// and then with a new image each time, in the same run. Prints the wall time
// and the threads' CPU time of both and their ratio (target: the pool at
// least 5 times faster). A first argument other than 10000 changes the count.
//
// glibc's malloc raises its mmap threshold once a large block is freed, and
// then serves the next 8 MB buffer from memory it already holds, touched
// pages and all; an allocator that gives large blocks back to the system
// (and the kernel, which then zeroes fresh pages at the first touch) is what
// the pool saves most against. The new-image run is therefore made twice:
// with glibc's defaults and with the threshold fixed at 128 KiB, so that
// every buffer comes fresh from the system.
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

constexpr unsigned int kThreads = 8, kWidth = 1920, kHeight = 1080;

struct Timing {
    double wall = 0, cpu = 0;  // seconds; cpu summed over the threads
};

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

bool AllocateAndFill(SXMediaPlayerImage* image, unsigned int i) {
    return image->Alloc(kWidth, kHeight, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1) ==
               SXMediaPlayerError::ERROR_OKAY &&
           image->FillWithNormalizedRGB((i % 200) / 255.0, 0.25, 0.5, 1.0) == SXMediaPlayerError::ERROR_OKAY;
}

// Runs `cycle` count times spread over the threads.
Timing Run(unsigned int count, const std::function<bool(unsigned int)>& cycle, std::atomic<unsigned int>* failures) {
    std::vector<std::thread> threads;
    std::vector<double> cpu(kThreads, 0.0);
    const auto start = std::chrono::steady_clock::now();
    for (unsigned int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const double begin = ThreadSeconds();
            for (unsigned int i = t; i < count; i += kThreads)
                if (!cycle(i))
                    (*failures)++;
            cpu[t] = ThreadSeconds() - begin;
        });
    }
    for (auto& thread : threads)
        thread.join();
    Timing timing;
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (double c : cpu)
        timing.cpu += c;
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned int count = argc > 1 ? static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10)) : 10000;
    std::atomic<unsigned int> failures{0};

    SXMediaPlayerImageManager pool;
    pool.SetTargetImageQuantity(2 * kThreads);
    const Timing pooled = Run(
        count,
        [&](unsigned int i) {
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            return pool.AcquireAvailableImage(&image, kWidth, kHeight) == SXMediaPlayerError::ERROR_OKAY &&
                   AllocateAndFill(image, i) && pool.ReleaseImage(image) == SXMediaPlayerError::ERROR_OKAY;
        },
        &failures);
    unsigned int peak = 0;
    pool.GetRecommendedTargetImageQuantity(&peak);
    const unsigned int tracked = pool.NumTrackedImages();
    // The pool's own share: acquiring and releasing the images the first
    // run left allocated, without touching their pixels.
    const Timing bookkeeping = Run(
        count,
        [&](unsigned int) {
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            return pool.AcquireAvailableImage(&image, kWidth, kHeight) == SXMediaPlayerError::ERROR_OKAY &&
                   pool.ReleaseImage(image) == SXMediaPlayerError::ERROR_OKAY;
        },
        &failures);

    const auto newImage = [](unsigned int i) {
        auto image = std::make_unique<SXMediaPlayerImageAsyncPipeline>();
        return AllocateAndFill(image.get(), i);
    };
    const Timing fresh = Run(count, newImage, &failures);

    // The floor: each thread fills an image of its own, no acquiring or
    // allocating at all.
    std::vector<std::unique_ptr<SXMediaPlayerImageAsyncPipeline>> own(kThreads);
    for (auto& image : own) {
        image = std::make_unique<SXMediaPlayerImageAsyncPipeline>();
        AllocateAndFill(image.get(), 0);
    }
    const Timing floor = Run(
        count, [&](unsigned int i) { return AllocateAndFill(own[i % kThreads].get(), i); }, &failures);

    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const Timing system = Run(count, newImage, &failures);

    std::printf("%u images of %u x %u BGRA on %u threads\n", count, kWidth, kHeight, kThreads);
    std::printf("pool:                   %7.3f s wall, %7.3f s CPU (%.3f ms per image), peak in use %u, kept %u\n",
                pooled.wall, pooled.cpu, 1000 * pooled.cpu / count, peak, tracked);
    std::printf("pool acquire + release alone: %.2f us CPU per image\n", 1e6 * bookkeeping.cpu / count);
    const struct {
        const char* name;
        Timing timing;
    } rows[] = {
        {"fill alone (floor):", floor}, {"new image, glibc reuse:", fresh}, {"new image, from system:", system}};
    for (const auto& row : rows) {
        std::printf("%-23s %7.3f s wall, %7.3f s CPU (%.3f ms per image); pool faster by %.2fx wall, %.2fx CPU\n",
                    row.name, row.timing.wall, row.timing.cpu, 1000 * row.timing.cpu / count,
                    row.timing.wall / pooled.wall, row.timing.cpu / pooled.cpu);
    }
    std::printf("target: the pool at least 5x faster\n");
    if (failures) {
        std::fprintf(stderr, "%u cycles failed\n", failures.load());
        return 1;
    }
    return 0;
}
