// Reads every video sample of a long MP4 (made here with ffmpeg: 30,000
// H.264 samples) through the engine's movie reader into pooled sample
// buffers, and the same file's video packets with libavformat's
// av_read_frame. Prints the ratio (target: no slower than libavformat).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "../common/CollectingReporter.h"
#include "../common/LongMovie.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Path of the looped movie that both benchmarks open. main sets it before any benchmark runs, and
// an empty value means the movie could not be made.
std::string g_file;

// A ten-second clip at 100 frames per second, looped thirty times.
std::string MakeLongMovie(const std::string& folder) {
    // Ten seconds at 100 frames per second give 1,000 frames, and thirty loops of them give the
    // 30,000 samples that both benchmarks walk through.
    return MakeLoopedMovie(
        "-f lavfi -i testsrc=size=64x48:rate=100 -t 10 -c:v libx264 -preset ultrafast -g 50 -bf 2 -pix_fmt yuv420p",
        folder + "/clip.mp4", folder + "/long.mp4", 30);
}

// The pool outlives the iterations, so a buffer released in one pass can serve the next. The
// reader is opened anew in each pass, as the libavformat side does with its context, so the cost
// of opening counts in both figures.
void BM_MovReaderIntoPooledBuffers(benchmark::State& state) {
    SXMediaPlayerSampleBufferManager pool;
    uint64_t bytes = 0;
    unsigned int frames = 0;
    for (auto _ : state) {
        SXMediaPlayerMOVFileReader reader;
        if (reader.Open(g_file) != SXMediaPlayerError::ERROR_OKAY ||
            reader.GetVideoNumberOfFrames(&frames) != SXMediaPlayerError::ERROR_OKAY) {
            state.SkipWithError("open failed");
            return;
        }
        // Reset in each pass, so that the counter gives the bytes of one pass over the movie and
        // not a sum that grows with the number of iterations.
        bytes = 0;
        for (unsigned int i = 0; i < frames; ++i) {
            SXMediaPlayerSampleBuffer* buffer = nullptr;
            pool.AcquireAvailableSampleBuffer(&buffer);
            if (reader.ReadVideoSampleAtSampleIndex(i, *buffer) != SXMediaPlayerError::ERROR_OKAY) {
                state.SkipWithError("read failed");
                return;
            }
            int64_t count = 0;
            buffer->GetByteCount(&count);
            bytes += static_cast<uint64_t>(count);
            // Handed back before the next sample is acquired, so the loop holds one buffer at a
            // time instead of 30,000.
            pool.ReleaseSampleBuffer(buffer);
        }
    }
    state.counters["samples"] = frames;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LibavformatReadFrame(benchmark::State& state) {
    uint64_t bytes = 0, packets = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, g_file.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open failed");
            return;
        }
        // The two -1 values ask for no particular stream and no related one. A failed search gives
        // a negative index, which matches no packet, so both counters would stay at 0.
        const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        bytes = packets = 0;
        // A negative result ends the pass, be it the end of the file or an error. The samples
        // counter, set beside the one of the movie reader, shows whether both sides went through
        // the same number.
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video) {
                bytes += static_cast<uint64_t>(packet->size);
                ++packets;
            }
            // The one packet is used for each read, so its reference to the payload has to be
            // dropped first, also for packets of other streams.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    state.counters["samples"] = static_cast<double>(packets);
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_MovReaderIntoPooledBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatReadFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/file-reader-bench-XXXXXX";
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
    const double engine = reporter.at("BM_MovReaderIntoPooledBuffers");
    const double libav = reporter.at("BM_LibavformatReadFrame");
    // Time over time, so lower is better for the movie reader: 30 ms against 40 ms prints 0.750.
    // Without two positive figures no ratio is printed.
    if (engine > 0 && libav > 0)
        std::printf("movie reader / av_read_frame over every video sample: %.3f (target: at most 1)\n", engine / libav);
    // Removes the clip and the long movie, which must stay until the benchmarks have run.
    Shell(std::string("rm -rf '") + folder + "'");
    benchmark::Shutdown();
    return 0;
}
