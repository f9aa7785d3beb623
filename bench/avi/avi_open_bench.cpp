// Opens an AVI file whose top-level walk meets a 64 MiB zero-filled stretch
// between the header list and the movie list, as a damaged chunk size can
// leave it: every 8 zero bytes read as an empty chunk. Prints the time one
// open takes.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AviBuild.h"
#include "kavro/avireader/AVIReader.h"

namespace {

std::string g_file;

std::string MakeZeroStretchFile(const std::string& folder) {
    using namespace avitest;
    Avi1 a;
    a.totalFrames = 2;
    a.streamLists = {StreamList(StreamHeader{}, BitmapFormat(64, 48))};
    a.beforeMovi = std::string(64u << 20, '\0');
    a.samples = {{"00dc", std::string(100, 'A'), 0x10}, {"00dc", std::string(80, 'B'), 0}};
    const std::string bytes = a.Build();
    const std::string path = folder + "/zeros.avi";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok ? path : std::string();
}

void BM_OpenAcrossZeroFilledStretch(benchmark::State& state) {
    for (auto _ : state) {
        AVIFileReader reader;
        if (reader.OpenFile(g_file.c_str()) != AVI_S_OK) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(reader.Video_GetFrameSize(1));
    }
}
BENCHMARK(BM_OpenAcrossZeroFilledStretch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/avi_open_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    g_file = MakeZeroStretchFile(folder);
    int status = 1;
    if (g_file.empty()) {
        fprintf(stderr, "could not write the file\n");
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = 0;
        unlink(g_file.c_str());
    }
    rmdir(folder);
    return status;
}
