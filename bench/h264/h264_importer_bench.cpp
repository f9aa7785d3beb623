// Imports every frame of a ten-second 1920x1080 x264 clip (made here with
// ffmpeg, B-frames) as CPU BGRA images through the asynchronous H.264
// importer (pool constructors, speed 1, render quality 2), and runs
// `ffmpeg -threads 0 -i clip -f rawvideo -pix_fmt bgra -` to a null sink in
// the same run. The two alternate several times; the medians' frames per
// second and their ratio are printed (above 1: the importer is faster).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

// Odd, so that the median is one measured run.
constexpr int kRepetitions = 3;
// The four bytes are the characters "avc1", passed as the codec of every request.
constexpr unsigned int kAVC1 = 0x61766331;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The importer without a renderer: finished images are counted and go back
// to the pool.
class CountingImporter : public SXMediaPlayerImporterH264MacVTBAsync {
public:
    CountingImporter(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                     const std::string& path)
        : SXMediaPlayerImporterH264MacVTBAsync(images, samples, "bench", path,
                                               SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 1),
          images_(images) {}
    // Shut down here and not left to the base class: once this destructor has finished, the lock,
    // the condition and the counter are gone, and a virtual call would no longer reach this
    // class's HandOverImage.
    ~CountingImporter() override { ShutDownAsync(true); }

    // Blocks until at least this many images were handed over, and returns at once if they already
    // were. There is no timeout, so a count that is never reached waits forever. The predicate
    // guards against spurious wake-ups.
    void WaitFor(unsigned int count) {
        std::unique_lock<std::mutex> lock(lock_);
        arrived_.wait(lock, [&] { return count_ >= count; });
    }

protected:
    SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image) override {
        // Released before it is counted, so when WaitFor returns, every image it waited for has
        // already been given back. The image must not be touched after this.
        images_->ReleaseImage(image);
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
        arrived_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }

private:
    // Borrowed; the manager has to outlive the importer.
    SXMediaPlayerImageManager* images_;
    std::mutex lock_;
    std::condition_variable arrived_;
    // Guarded by lock_, as hand-overs and the waiting caller may be on different threads.
    unsigned int count_ = 0;
};

// Returns the seconds from start-up to the last image, or 0 if start-up fails. Constructing the
// importer comes before the clock starts, and its shut-down runs after the result is computed, so
// neither is counted.
double ThroughImporter(const std::string& path, unsigned int frames) {
    // Both managers are declared before the importer, so they are destroyed after it and its
    // pointers stay valid during shut-down.
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    CountingImporter importer(&images, &samples, path);
    const double start = Now();
    if (importer.StartUpAsync() != SXMediaPlayerError::ERROR_OKAY)
        return 0;
    for (unsigned int f = 0; f < frames; ++f) {
        SXMediaPlayerImporter::ImportProperties request;
        request.fileName = path;
        request.sourceFrameIndex = f;
        request.codecFourCC = kAVC1;
        // New identifiers for every frame keep the requests distinct.
        request.importGUID = SXMediaPlayerCrossPlatformGUID();
        request.leftEyeGUID = SXMediaPlayerCrossPlatformGUID();
        request.colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        request.bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        importer.QueueImportRequest(request);
    }
    importer.Pump(frames);
    // The clock may stop only when all images have arrived, not when the requests have been
    // queued.
    importer.WaitFor(frames);
    return Now() - start;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    kil_force_runmode(1);  // the engine on the CPU
    // A static setting, made before the first importer is constructed.
    SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(SXMediaPlayerEnums::PIPELINEAFFINITY_CPU);
    char folder[] = "/tmp/kavro_h264_importer_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/clip.mp4";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 -c:v libx264 "
        "-preset veryfast -bf 3 -g 25 -pix_fmt yuv420p '" +
        path + "'";
    // Used only to learn the frame count, which sets both the number of requests and the printed
    // rates.
    SXMediaPlayerMOVFileReader reader;
    unsigned int frames = 0;
    const bool ok = std::system(make.c_str()) == 0 && reader.Open(path) == SXMediaPlayerError::ERROR_OKAY &&
                    reader.GetVideoNumberOfFrames(&frames) == SXMediaPlayerError::ERROR_OKAY && frames > 0;
    reader.Close();
    if (!ok) {
        std::fprintf(stderr, "could not make or read the clip\n");
        unlink(path.c_str());
        rmdir(folder);
        return 1;
    }
    // Runs as a separate process, so its start-up, demuxing and the writing of raw frames are part
    // of its time.
    const std::string decode = "ffmpeg -v error -threads 0 -i '" + path + "' -f rawvideo -pix_fmt bgra - > /dev/null";
    std::vector<double> importer, ffmpeg;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        importer.push_back(ThroughImporter(path, frames));
        const double t = Now();
        if (std::system(decode.c_str()) != 0)
            std::fprintf(stderr, "ffmpeg failed\n");
        ffmpeg.push_back(Now() - t);
    }
    // The ratio is ffmpeg's time over the importer's: 1.9 s against 2.0 s gives 0.95, which meets
    // the 0.9 target. The exit status does not depend on it.
    const double i = Median(importer), f = Median(ffmpeg);
    std::printf("clip: 1920x1080, %u frames; %d repetitions, medians\n", frames, kRepetitions);
    std::printf("asynchronous importer %6.3f s (%.1f frames/s), ffmpeg %6.3f s (%.1f frames/s): ratio %.2fx\n", i,
                frames / i, f, frames / f, f / i);
    std::printf("target: >= 0.9x (%s)\n", f / i >= 0.9 ? "met" : "missed");
    unlink(path.c_str());
    rmdir(folder);
    return 0;
}
