// 100 stills at spread frame indices (every third frame) of a 10 s 1920 x
// 1080 x264 clip at 29.97 frames per second, exported through the exporter
// and the single-JPEG writer from a one-clip storyboard. In the same run
// ffmpeg writes the same frames as JPEG files (select, -vsync 0, -q:v 1).
// Prints the time of each and ours / ffmpeg's (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "CollectingReporter.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;

constexpr unsigned int kWidth = 1920, kHeight = 1080, kFrames = 300, kStills = 100, kStep = kFrames / kStills;

struct Clip {
    T::TempDir dir;
    std::string path = dir.file("clip.mp4");
    bool ok = T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30000/1001", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000", "-frames:v", std::to_string(kFrames), "-c:v",
                         "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
};

Clip& SharedClip() {
    static Clip clip;
    return clip;
}

// Tells when the export has ended.
class Ended : public GlobalCallerCallType_uint32_t_Procedure {
public:
    explicit Ended(std::atomic<int>* count) : count_(count) {}
    void Call() override { ++*count_; }
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
    GlobalCallerCallType_uint32_t_Procedure* Duplicate() override { return new Ended(count_); }

private:
    std::atomic<int>* count_;
};

void Ours(benchmark::State& state) {
    Clip& clip = SharedClip();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg cannot make the clip");
        return;
    }
    kil_force_runmode(1);
    SXMediaPlayerRendererVisual::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> story(
        SXMediaPlayerPlayListStoryboard::Create(kWidth, kHeight, 1001, 30000, 48000, 1.0));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(SXMediaPlayerPlayListEntryVisualVideo::Create(clip.path));
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(
        SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip.path, 0));
    SXMediaPlayerPlayListEntryVisual* placed = nullptr;
    if (!story || !video || !sound ||
        story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, 0, 0, &placed, nullptr) != 0) {
        state.SkipWithError("the storyboard cannot be made");
        return;
    }
    SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG writer;
    SXMediaPlayerExporterEncoderFileWriter::DiscontiguousCadenceExportNodes nodes;
    for (unsigned int i = 0; i < kStills; ++i)
        nodes.AddPathAndFrameIndex(clip.dir.file("ours" + std::to_string(i) + ".jpg"), i * kStep);
    std::atomic<int> ended{0};
    Ended request(&ended);
    SXMediaPlayerExporter exporter;
    if (exporter.SetPlayList(story.get()) != 0 || exporter.SetEncoderFileWriter(&writer) != 0 ||
        exporter.AddExportFinishedNotificationRequest(&request) != 0 ||
        writer.SetDiscontiguousCadenceExportNodes(nodes) != 0) {
        state.SkipWithError("the exporter cannot be set up");
        return;
    }
    for (auto _ : state) {
        const int before = ended;
        if (exporter.Export() != 0) {
            state.SkipWithError("the export does not start");
            break;
        }
        while (ended == before || exporter.IsExporting())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Ffmpeg(benchmark::State& state) {
    Clip& clip = SharedClip();
    if (!clip.ok) {
        state.SkipWithError("ffmpeg cannot make the clip");
        return;
    }
    const std::string select = "select=not(mod(n\\," + std::to_string(kStep) + "))";
    for (auto _ : state) {
        if (!T::ffmpeg({"-i", clip.path, "-vf", select, "-vsync", "0", "-q:v", "1", clip.dir.file("ffmpeg%03d.jpg")}))
            state.SkipWithError("ffmpeg failed");
    }
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    CollectingReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    const double ours = reporter.at("Ours"), ffmpeg = reporter.at("Ffmpeg");
    std::printf("100 stills of a 1080p clip: ours %.0f ms, ffmpeg %.0f ms, ratio %.2f (target <= 1.5)\n", ours, ffmpeg,
                ffmpeg > 0 ? ours / ffmpeg : 0.0);
    return 0;
}
