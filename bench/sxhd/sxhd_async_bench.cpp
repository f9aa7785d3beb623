// Importing 300 stereo 1920 x 1080 frames of the intermediate codec through
// SXMediaPlayerImporterSXHDAsync on the pool constructors (the fetcher reads
// each sample from a MOV, the two workers decode the eyes at once), against
// decoding the same samples eye after eye on one thread with the engine's
// decoder. Ten distinct ffmpeg frame pairs are encoded when the program
// starts and requested thirty times over. The two sides take turns for
// three rounds, so that both see the same load on a shared machine; the
// fastest round of each counts. Prints each round (wall and processor time:
// on a loaded machine the processor time shows how much of the cores the
// run got), each side's frames per second and the ratio of the wall times
// (target: at most 0.6).
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "SXHDTestFrames.h"
#include "SXHDTestMovie.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/importers/SXMediaPlayerImporterSXHDAsync.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr int kDistinct = 10;
constexpr int kFrames = 300;
constexpr int kRounds = 3;

kavro::testing::TempDir g_dir;
std::string g_movie;
std::vector<std::vector<uint8_t>> g_samples;

// The importer with the render pipeline's image originator played by the
// benchmark: every image handed on is counted and goes back to the pool.
class Counting : public SXMediaPlayerImporterSXHDAsync {
public:
    Counting(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples)
        : SXMediaPlayerImporterSXHDAsync(images, samples, "clip", g_movie), images_(images) {}
    ~Counting() override { ShutDownAsync(true); }

    // Waits until `count` images have been handed on or a frame failed.
    bool WaitFor(unsigned count) {
        std::unique_lock<std::mutex> lock(lock_);
        done_.wait(lock, [&] { return handed_ >= count || failed_ != 0; });
        return failed_ == 0;
    }

protected:
    SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image) override {
        images_->ReleaseImage(image);
        std::lock_guard<std::mutex> guard(lock_);
        ++handed_;
        done_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type CancelFailedFrame(unsigned int) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++failed_;
        done_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }

private:
    SXMediaPlayerImageManager* const images_;
    std::mutex lock_;
    std::condition_variable done_;
    unsigned handed_ = 0;  // guarded by lock_
    unsigned failed_ = 0;  // guarded by lock_
};

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The milliseconds of the whole import, or a negative value on failure.
double AsyncImporterStereo(SXMediaPlayerImageManager& images, SXMediaPlayerSampleBufferManager& samples) {
    const Clock::time_point start = Clock::now();
    {
        Counting importer(&images, &samples);
        if (importer.StartUpAsync() != 0) {
            std::fprintf(stderr, "StartUpAsync failed\n");
            return -1;
        }
        for (int i = 0; i < kFrames; ++i) {
            SXMediaPlayerImporterAsync::ImportProperties r;
            r.fileName = g_movie;
            r.sourceFrameIndex = static_cast<unsigned>(i % kDistinct);
            r.playListFrameIndex = static_cast<unsigned>(i);
            r.stereo = true;
            r.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
            r.colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
            r.bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
            r.codecFourCC = SXMediaPlayerFourCC::kSXHD;
            if (importer.QueueImportRequest(r) != 0 || importer.Pump(1) != 0) {
                std::fprintf(stderr, "queueing failed\n");
                return -1;
            }
        }
        if (!importer.WaitFor(2 * kFrames)) {
            std::fprintf(stderr, "a frame failed\n");
            return -1;
        }
    }
    return Milliseconds(start);
}

// The milliseconds of decoding both eyes of every frame, one after the
// other, or a negative value on failure.
double EyeAfterEyeOneThread(const std::vector<std::unique_ptr<SXMediaPlayerSampleBuffer>>& samples) {
    SXMediaPlayerImporterSXHDDecoder decoders[2];
    const SXMediaPlayerEnums::ImageTypes types[2] = {SXMediaPlayerEnums::IMAGETYPE_FIRST,
                                                     SXMediaPlayerEnums::IMAGETYPE_SECOND};
    for (int eye = 0; eye < 2; ++eye) {
        const SXMediaPlayerImporterSXHDDecoderParameters parameters(
            samples[0].get(), SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
            SXMediaPlayerEnums::RESOLUTION_FULL, types[eye], false, false);
        if (decoders[eye].Init(samples[0].get(), parameters) != 0) {
            std::fprintf(stderr, "Init failed\n");
            return -1;
        }
    }
    SXMediaPlayerImage images[2];
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFrames; ++i)
        for (int eye = 0; eye < 2; ++eye)
            if (decoders[eye].Decode(samples[i % kDistinct].get(), &images[eye]) != 0) {
                std::fprintf(stderr, "Decode failed\n");
                return -1;
            }
    return Milliseconds(start);
}

}  // namespace

int main() {
    const size_t frameBytes = size_t(kW) * kH * 4;
    const auto left = kavro::sxhd::testing::FfmpegFrames("testsrc2=size=1920x1080,format=rgba", "rgba", kDistinct);
    const auto right = kavro::sxhd::testing::FfmpegFrames("testsrc=size=1920x1080,format=rgba", "rgba", kDistinct);
    kavro::sxhd::EncoderSettings settings;
    settings.width = kW;
    settings.height = kH;
    settings.streams = 2;
    auto encoder = kavro::sxhd::SampleEncoder::Create(settings);
    if (left.size() != frameBytes * kDistinct || right.size() != frameBytes * kDistinct || !encoder) {
        std::fprintf(stderr, "could not make the frames with ffmpeg\n");
        return 1;
    }
    for (int i = 0; i < kDistinct; ++i) {
        const uint8_t* eyes[2] = {left.data() + frameBytes * i, right.data() + frameBytes * i};
        g_samples.emplace_back();
        if (encoder->Encode(eyes, kW * 4, nullptr, nullptr, &g_samples.back()) != 0) {
            std::fprintf(stderr, "could not encode the frames\n");
            return 1;
        }
    }
    kavro::sxhd::testing::MovieSettings movie;
    movie.width = kW;
    movie.height = kH;
    g_movie = g_dir.file("stereo.mov");
    if (!kavro::sxhd::testing::WriteMovie(g_movie, movie, g_samples)) {
        std::fprintf(stderr, "could not write the movie\n");
        return 1;
    }
    std::vector<std::unique_ptr<SXMediaPlayerSampleBuffer>> samples;
    for (const auto& bytes : g_samples) {
        auto sample = std::make_unique<SXMediaPlayerSampleBuffer>();
        if (sample->Alloc(static_cast<int64_t>(bytes.size()), 0, 1) == 0)
            std::memcpy(sample->Buffer(), bytes.data(), bytes.size());
        samples.push_back(std::move(sample));
    }
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager buffers;
    double serial = 0, async = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double c0 = CpuSeconds();
        const double s = EyeAfterEyeOneThread(samples);
        const double c1 = CpuSeconds();
        const double a = AsyncImporterStereo(images, buffers);
        const double c2 = CpuSeconds();
        if (s < 0 || a < 0)
            return 1;
        std::printf(
            "round %d: eye after eye %.0f ms (%.1f s of processor time), asynchronous importer %.0f ms (%.1f s)\n",
            round + 1, s, c1 - c0, a, c2 - c1);
        serial = round == 0 || s < serial ? s : serial;
        async = round == 0 || a < async ? a : async;
    }
    std::printf("stereo frames per second: eye after eye %.1f, asynchronous importer %.1f\n",
                serial > 0 ? kFrames * 1000.0 / serial : 0.0, async > 0 ? kFrames * 1000.0 / async : 0.0);
    std::printf("asynchronous importer time / eye-after-eye time: %.3f (target at most 0.6)\n",
                serial > 0 ? async / serial : 0.0);
    return 0;
}
