// Opens a half-hour movie at 60 frames per second (made here with ffmpeg:
// 108,000 video samples and about 84,000 AAC packets) and walks every
// sample's file offset, size, time and key flag. Prints the time against
// libavformat opening the same file and walking the same four fields of
// every entry of its streams' indexes, and against reading the movie atom's
// bytes from the page cache. Before timing, the walk's offsets, sizes and
// key flags are compared with libavformat's.
extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "../common/CollectingReporter.h"
#include "../common/LongMovie.h"
#include "kavro/quicktime/QuickTimeReader.h"

namespace {

std::string g_file;

// The long file: a thirty-second clip at 60 frames per second, copied sixty
// times over.
std::string MakeLongMovie(const std::string& folder) {
    return MakeLoopedMovie(
        "-f lavfi -i testsrc=size=64x48:rate=60 -f lavfi -i sine=sample_rate=48000 -t 30 -c:v libx264 -preset "
        "ultrafast -g 60 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1",
        folder + "/clip.mov", folder + "/long.mov", 60);
}

using Packet = std::tuple<uint64_t, uint32_t, bool>;  // offset, size, key

// Walks every video sample, then every packet of the first audio track:
// offset, size, time and key flag of each, handed to `visit`. Returns the
// number of samples, or -1 when the movie does not open.
template <class Visit>
int64_t WalkEverySample(Visit visit) {
    QuickTimeReader<SyncFileReader> reader;
    if (reader.Open(g_file.c_str()) != 0)
        return -1;
    SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
    SorvexQuickTime64Atom::TrackAtom* video = movie.VideoTrack();
    uint32_t audioTrack = 0;
    if (!video || !video->Information() || movie.MapAudioTrackIndexToGlobalTrackIndex(0, &audioTrack) != 0 ||
        !movie.tracks[audioTrack].Information())
        return -1;
    SorvexQuickTime64Atom::MediaInformationAtom& pictures = *video->Information();
    SorvexQuickTime64Atom::MediaInformationAtom& sound = *movie.tracks[audioTrack].Information();
    uint64_t offset = 0;
    uint32_t size = 0, frames = 0;
    int64_t time = 0;
    uint8_t key = 0;
    movie.GetNumberOfFrames(&frames);
    for (uint32_t i = 0; i < frames; ++i) {
        movie.GetVideoSampleRetrievalInformationFromSampleIndex(i, &offset, &size);
        pictures.SampleTime(i, &time);
        pictures.IsKeyFrame(i, &key);
        visit(offset, size, time, key);
    }
    uint32_t packets = 0;
    while (movie.GetAudioSampleRetrievalInformationFromSampleIndex(0, packets, &offset, &size) == 0) {
        sound.SampleTime(packets, &time);
        sound.IsKeyFrame(packets, &key);
        visit(offset, size, time, key);
        ++packets;
    }
    return int64_t(frames) + packets;
}

void BM_OpenAndWalkEverySample(benchmark::State& state) {
    int64_t samples = 0;
    for (auto _ : state) {
        uint64_t sum = 0;
        samples = WalkEverySample(
            [&](uint64_t offset, uint32_t size, int64_t time, uint8_t key) { sum += offset + size + time + key; });
        if (samples < 0) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = double(samples);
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
    state.counters["bytes"] = double(size);
}

// Opens the movie with libavformat and hands every index entry of every
// stream to `visit`: offset, size, time stamp and key flag. Returns the
// number of entries, or -1 when the movie does not open.
template <class Visit>
int64_t WalkLibavformatIndex(Visit visit) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, g_file.c_str(), nullptr, nullptr) != 0)
        return -1;
    int64_t entries = 0;
    for (unsigned s = 0; s < context->nb_streams; ++s) {
        AVStream* stream = context->streams[s];
        const int count = avformat_index_get_entries_count(stream);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            visit(uint64_t(entry->pos), uint32_t(entry->size), entry->timestamp,
                  (entry->flags & AVINDEX_KEYFRAME) != 0);
        }
        entries += count;
    }
    avformat_close_input(&context);
    return entries;
}

void BM_LibavformatOpensAndWalksItsIndex(benchmark::State& state) {
    int64_t entries = 0;
    for (auto _ : state) {
        uint64_t sum = 0;
        entries = WalkLibavformatIndex(
            [&](uint64_t offset, uint32_t size, int64_t time, bool key) { sum += offset + size + time + key; });
        if (entries < 0) {
            state.SkipWithError("libavformat could not open the movie");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = double(entries);
}

BENCHMARK(BM_OpenAndWalkEverySample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMovieAtomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatOpensAndWalksItsIndex)->Unit(benchmark::kMillisecond);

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
    std::vector<Packet> walked;
    WalkEverySample(
        [&](uint64_t offset, uint32_t size, int64_t, uint8_t key) { walked.emplace_back(offset, size, key != 0); });
    std::vector<Packet> indexed;
    WalkLibavformatIndex(
        [&](uint64_t offset, uint32_t size, int64_t, bool key) { indexed.emplace_back(offset, size, key); });
    std::sort(walked.begin(), walked.end());
    std::sort(indexed.begin(), indexed.end());
    std::printf("%zu samples walked; offsets, sizes and key flags %s libavformat's index\n\n", walked.size(),
                walked == indexed ? "match" : "DO NOT MATCH");

    CollectingReporter reporter;
    const int status = RunCollecting(argc, argv, reporter);
    const double walk = reporter.at("BM_OpenAndWalkEverySample");
    const double moov = reporter.at("BM_ReadMovieAtomBytes");
    const double open = reporter.at("BM_OpenOnly");
    const double libavformat = reporter.at("BM_LibavformatOpensAndWalksItsIndex");
    if (status == 0 && walk > 0 && moov > 0 && libavformat > 0) {
        std::printf("open and walk every sample / libavformat's open and index walk: %.3f (target: at most 0.25)\n",
                    walk / libavformat);
        std::printf("open and walk every sample / reading the movie atom's bytes: %.1f\n", walk / moov);
        std::printf("open alone / reading the movie atom's bytes: %.1f\n", open / moov);
    }
    Shell(std::string("rm -rf '") + folder + "'");
    return status;
}
