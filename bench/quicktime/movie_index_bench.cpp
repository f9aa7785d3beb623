// Opens a long movie file (made here with ffmpeg: over 100,000 video samples
// and AAC audio) and walks the file offset and size of every sample. Prints
// the time against ffprobe listing the same file's packets, and against
// reading the movie atom's bytes from the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../common/LongMovie.h"
#include "kavro/quicktime/QuickTimeReader.h"

namespace {

std::string g_file;

// The long file: a ten-second clip at 100 frames per second, copied one
// hundred times over.
std::string MakeLongMovie(const std::string& folder) {
    return MakeLoopedMovie(
        "-f lavfi -i testsrc=size=64x48:rate=100 -f lavfi -i sine=sample_rate=48000 -t 10 -c:v libx264 -preset "
        "ultrafast -g 50 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1",
        folder + "/clip.mov", folder + "/long.mov", 100);
}

void BM_OpenAndWalkEverySample(benchmark::State& state) {
    uint64_t samples = 0;
    for (auto _ : state) {
        QuickTimeReader<SyncFileReader> reader;
        if (reader.Open(g_file.c_str()) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
        uint64_t offset = 0, sum = 0;
        uint32_t size = 0, frames = 0;
        movie.GetNumberOfFrames(&frames);
        for (uint32_t i = 0; i < frames; ++i) {
            movie.GetVideoSampleRetrievalInformationFromSampleIndex(i, &offset, &size);
            sum += offset + size;
        }
        uint64_t audio = 0;
        while (movie.GetAudioSampleRetrievalInformationFromSampleIndex(0, audio, &offset, &size) == 0) {
            sum += offset + size;
            ++audio;
        }
        benchmark::DoNotOptimize(sum);
        samples = frames + audio;
    }
    state.counters["samples"] = (double)samples;
}

void BM_OpenOnly(benchmark::State& state) {
    for (auto _ : state) {
        QuickTimeReader<SyncFileReader> reader;
        if (reader.Open(g_file.c_str()) != 0) {
            state.SkipWithError("open failed");
            return;
        }
    }
}

void BM_ReadMovieAtomBytes(benchmark::State& state) {
    QuickTimeReader<SyncFileReader> reader;
    int64_t offset = 0;
    uint64_t size = 0;
    if (reader.GetFileReader().Open(g_file.c_str()) != 0 || reader.FindMoovAtom(&offset, &size) != 0) {
        state.SkipWithError("no movie atom");
        return;
    }
    std::vector<char> bytes(size);
    const int fd = open(g_file.c_str(), O_RDONLY);
    for (auto _ : state) {
        const ssize_t got = pread(fd, bytes.data(), size, offset);
        benchmark::DoNotOptimize(got);
    }
    close(fd);
    state.counters["bytes"] = (double)size;
}

void BM_FfprobeListsEveryPacket(benchmark::State& state) {
    const std::string command = "ffprobe -v error -show_entries packet=pos,size -of csv=p=0 '" + g_file + "'";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("ffprobe did not start");
            return;
        }
        char line[256];
        size_t lines = 0;
        while (fgets(line, sizeof line, pipe))
            ++lines;
        pclose(pipe);
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_OpenAndWalkEverySample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMovieAtomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfprobeListsEveryPacket)->Unit(benchmark::kMillisecond)->Iterations(3);

// Collects the real time per iteration of every run by name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/movie-index-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    g_file = MakeLongMovie(folder);
    if (g_file.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the long movie\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double walk = reporter.times["BM_OpenAndWalkEverySample"];
    const double moov = reporter.times["BM_ReadMovieAtomBytes"];
    const double open = reporter.times["BM_OpenOnly"];
    const double probe = reporter.times["BM_FfprobeListsEveryPacket"];
    if (walk > 0 && moov > 0 && probe > 0) {
        std::printf("open and walk every sample / ffprobe listing every packet: %.4f (below 1 is faster)\n",
                    walk / probe);
        std::printf("open and walk every sample / reading the movie atom's bytes: %.1f (target: within 10)\n",
                    walk / moov);
        std::printf("open alone / reading the movie atom's bytes: %.1f\n", open / moov);
    }
    Shell(std::string("rm -rf '") + folder + "'");
    benchmark::Shutdown();
    return 0;
}
