// The 1920 x 1080 in-between frames at x.5 of 30 frames of a pan (ffmpeg's
// mandelbrot, cropped 7 px further each 60 fps frame; its 30 fps half, 31
// frames, as 4:4:4 H.264 at half speed with optical flow on a 30 fps
// storyboard) made through the optical-flow generator's GenerateSync, each
// decoding its two neighbours and estimating their motion afresh. In the
// same run ffmpeg's minterpolate doubles the same 30 fps clip (its
// motion-compensated mode, to a null output). Prints the time per
// interpolated frame of each, ours / minterpolate's (target: at most 0.5),
// and the PSNR of each one's in-between frames against the 60 fps
// original's (target: ours no lower).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "CollectingReporter.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;

constexpr unsigned int kWidth = 1920, kHeight = 1080, kInBetween = 30;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
const char* const kMinterpolate = "minterpolate=fps=60:mi_mode=mci:mc_mode=aobmc:me_mode=bidir:vsbmc=1";

// The clips, made once: the half, and the original's odd frames as BGRA.
struct Clips {
    T::TempDir dir;
    std::string half, oddFrames;
    bool ok = false;

    Clips() {
        const std::string still = dir.file("still.png"), original = dir.file("original.mp4");
        half = dir.file("half.mp4");
        oddFrames = dir.file("odd.bgra");
        const std::string pan = "crop=1920:1080:'7*n':540";
        const std::string frames60 = std::to_string(2 * kInBetween + 1);
        ok = T::ffmpeg({"-f", "lavfi", "-i", "mandelbrot=size=2560x2160", "-frames:v", "1", still}) &&
             T::ffmpeg({"-loop", "1", "-framerate", "60", "-i", still, "-vf", pan, "-frames:v", frames60, "-c:v",
                        "libx264", "-preset", "veryfast", "-crf", "10", "-pix_fmt", "yuv444p", original}) &&
             T::ffmpeg({"-loop", "1", "-framerate", "60", "-i", still, "-vf",
                        pan + ",select='not(mod(n\\,2))',setpts=N/(30*TB)", "-frames:v",
                        std::to_string(kInBetween + 1), "-r", "30", "-c:v", "libx264", "-preset", "veryfast", "-crf", "10", "-pix_fmt",
                        "yuv444p", half}) &&
             T::ffmpeg({"-i", original, "-vf", "select='mod(n\\,2)'", "-fps_mode", "passthrough", "-pix_fmt", "bgra",
                        "-f", "rawvideo", oddFrames});
    }
};

Clips& SharedClips() {
    static Clips clips;
    return clips;
}

// Squared error sums over colour bytes, and the PSNR of their mean.
struct ErrorSum {
    double sum = 0;
    size_t count = 0;
    void Add(const uint8_t* a, const uint8_t* b, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            if (i % 4 == 3)
                continue;
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
            ++count;
        }
    }
    double Psnr() const { return count == 0 ? 0.0 : sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / count)); }
};

ErrorSum ours, theirs;

// The original's odd frame i (frame 2i + 1) as BGRA; empty when missing.
std::string OddFrame(FILE* file, unsigned int i) {
    std::string frame(kFrameBytes, '\0');
    if (fseek(file, long(i * kFrameBytes), SEEK_SET) != 0 || fread(&frame[0], 1, kFrameBytes, file) != kFrameBytes)
        return std::string();
    return frame;
}

void Ours(benchmark::State& state) {
    Clips& clips = SharedClips();
    if (!clips.ok) {
        state.SkipWithError("ffmpeg cannot make the clips");
        return;
    }
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(1);
    SXMediaPlayerRendererVisual::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> list(
        SXMediaPlayerPlayListStoryboard::Create(kWidth, kHeight, 1000, 30000, 48000, 1.0));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(
        SXMediaPlayerPlayListEntryVisualVideo::Create(clips.half));
    if (!entry || entry->SetSpeed(0.5) != 0 ||
        dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry.get())->EngageKronos(true) != 0 ||
        list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0) {
        state.SkipWithError("the storyboard cannot be made");
        return;
    }
    SXMediaPlayerRendererVisual renderer(E::RENDERQUALITY_EXPORT, true);
    FILE* odd = fopen(clips.oddFrames.c_str(), "rb");
    for (auto _ : state) {
        ours = ErrorSum();
        SXMediaPlayerPixelGeneratorOpticalFlowSync generator(
            renderer.GetImporterManager<SXMediaPlayerImporterManager>(), &renderer);
        for (unsigned int i = 0; i < kInBetween; ++i) {
            state.PauseTiming();
            SXMediaPlayerPlayListRenderInfoVisualSync record;
            list->GetFrameIndexRenderInfo(2 * i + 1, &record, false, E::RENDERQUALITY_EXPORT);
            auto* node = record.nodes.size() == 1
                             ? dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync*>(record.nodes[0])
                             : nullptr;
            state.ResumeTiming();
            if (node == nullptr ||
                generator.GenerateSync(node, E::RENDERQUALITY_EXPORT, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                       E::RESOLUTION_FULL, false) != SXMediaPlayerError::ERROR_OKAY) {
                state.SkipWithError("an in-between frame failed");
                break;
            }
            state.PauseTiming();
            const std::string reference = odd != nullptr ? OddFrame(odd, i) : std::string();
            if (!reference.empty() && node->leftEyeImage->BufferSize() == kFrameBytes)
                ours.Add(node->leftEyeImage->Buffer(), reinterpret_cast<const uint8_t*>(reference.data()),
                         kFrameBytes);
            renderer.GetImageManager()->ReleaseImages(&record);
            state.ResumeTiming();
        }
    }
    if (odd != nullptr)
        fclose(odd);
}

void Minterpolate(benchmark::State& state) {
    Clips& clips = SharedClips();
    if (!clips.ok) {
        state.SkipWithError("ffmpeg cannot make the clips");
        return;
    }
    for (auto _ : state) {
        if (!T::ffmpeg({"-threads", "1", "-i", clips.half, "-vf", kMinterpolate, "-f", "null", "-"}))
            state.SkipWithError("minterpolate failed");
    }
    // Its in-between frames, for their PSNR (not timed).
    const std::string frames = clips.dir.file("minterpolated.bgra");
    if (!T::ffmpeg({"-i", clips.half, "-vf", std::string(kMinterpolate) + ",select='mod(n\\,2)'", "-fps_mode",
                    "passthrough", "-pix_fmt", "bgra", "-f", "rawvideo", frames}))
        return;
    FILE* mine = fopen(frames.c_str(), "rb");
    FILE* odd = fopen(clips.oddFrames.c_str(), "rb");
    theirs = ErrorSum();
    for (unsigned int i = 0; mine != nullptr && odd != nullptr && i < kInBetween; ++i) {
        const std::string a = OddFrame(mine, i), b = OddFrame(odd, i);
        if (!a.empty() && !b.empty())
            theirs.Add(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                       kFrameBytes);
    }
    if (mine != nullptr)
        fclose(mine);
    if (odd != nullptr)
        fclose(odd);
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Minterpolate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (SXMediaPlayerPixelGeneratorOpticalFlow::InitializeKronosLibrary(KRONOS_KIT_DIR) != 0)
        return 1;
    CollectingReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    const double mine = reporter.at("Ours") / kInBetween;
    const double minterpolate = reporter.at("Minterpolate") / kInBetween;
    std::printf("per in-between frame: ours %.1f ms, minterpolate %.1f ms (one thread), ratio %.2f (target <= 0.5)\n",
                mine, minterpolate, minterpolate > 0 ? mine / minterpolate : 0.0);
    std::printf("PSNR against the 60 fps original: ours %.2f dB, minterpolate %.2f dB (target: ours no lower)\n",
                ours.Psnr(), theirs.Psnr());
    return 0;
}
