// Decodes a ten-second 1920x1080 x264 clip (made here with ffmpeg, B-frames)
// to BGRA through the decoder stand-in's session, and through a plain
// libavcodec + libswscale loop with the same frame threads, and prints the
// session's speed as a share of the plain loop's.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "kavro/compat/videotoolbox/VideoToolbox.h"

namespace {

// Filled once by Load before the benchmarks start and only read by them, so file access and
// demuxing stay out of the measured time. The parameter sets are kept twice: apart for the
// session's format description, and inside the whole extradata for libavcodec.
struct Clip {
    std::vector<uint8_t> extradata;
    std::vector<uint8_t> sps, pps;
    std::vector<std::vector<uint8_t>> samples;
    int width = 0, height = 0;
} g_clip;

// Reads the whole video stream into memory, one entry per packet. The packets stay in file order,
// which is decode order and not display order when there are B-frames. Succeeds only if samples
// and both parameter sets were found.
bool Load(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(format, nullptr);
    const AVCodecParameters* par = format->streams[0]->codecpar;
    g_clip.width = par->width;
    g_clip.height = par->height;
    g_clip.extradata.assign(par->extradata, par->extradata + par->extradata_size);
    const std::vector<uint8_t>& r = g_clip.extradata;
    // Offset of the first parameter set's two-byte, big-endian length. If it reads 24, the SPS
    // fills bytes 8 to 31, and the offset moves by 2 + 24 + 1 to 33: the extra byte is the PPS
    // count, and the PPS length starts after it. One set of each kind is taken.
    size_t at = 6;
    if (r.size() > at + 2) {
        const size_t n = (size_t{r[at]} << 8) | r[at + 1];
        g_clip.sps.assign(r.begin() + at + 2, r.begin() + at + 2 + n);
        at += 2 + n + 1;
        const size_t m = (size_t{r[at]} << 8) | r[at + 1];
        g_clip.pps.assign(r.begin() + at + 2, r.begin() + at + 2 + m);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0)
            g_clip.samples.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return !g_clip.samples.empty() && !g_clip.sps.empty() && !g_clip.pps.empty();
}

// The session's output callback. The refCon is the frame counter of BM_StandInSession; outputs
// with an error status or without an image are not counted, and the pixels are not read.
void Touch(void* refCon, void*, kvt::OSStatus status, uint32_t, kvt::PixelBuffer* image) {
    if (status == kvt::kNoError && image)
        ++*static_cast<int64_t*>(refCon);
}

void BM_StandInSession(benchmark::State& state) {
    const uint8_t* sets[2] = {g_clip.sps.data(), g_clip.pps.data()};
    const size_t sizes[2] = {g_clip.sps.size(), g_clip.pps.size()};
    std::shared_ptr<kvt::FormatDescription> format;
    kvt::FormatDescription::CreateFromH264ParameterSets(2, sets, sizes, 4, &format);
    // Lives outside the loop, so it adds up over all iterations, as the total passed to
    // SetItemsProcessed must.
    int64_t frames = 0;
    for (auto _ : state) {
        // Created within the timed loop, so set-up and tear-down count, just as the plain loop
        // opens and frees its codec in each iteration.
        std::unique_ptr<kvt::DecompressionSession> session;
        if (kvt::DecompressionSession::Create(format, {}, {}, Touch, &frames, &session) != kvt::kNoError) {
            state.SkipWithError("no session");
            // SkipWithError does not leave the loop by itself.
            return;
        }
        for (const auto& bytes : g_clip.samples) {
            std::unique_ptr<kvt::BlockBuffer> block;
            std::unique_ptr<kvt::SampleBuffer> sample;
            kvt::BlockBuffer::CreateWithMemoryBlock(bytes.data(), bytes.size(), &block);
            kvt::SampleBuffer::Create(block.get(), format, bytes.size(), &sample);
            session->DecodeFrame(*sample, kvt::kDecodeFlagEnableAsynchronousDecompression, nullptr, nullptr);
            session->WaitForAsynchronousFrames();
        }
        // Comes before the session is destroyed and before the counter is reported, so that frames
        // still held back can reach Touch.
        session->Drain();
    }
    state.SetItemsProcessed(frames);
}

void BM_PlainLibavLoop(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        // The context owns this buffer and frees it in avcodec_free_context, so it must come from
        // libavutil's allocator. The zeroed padding is required because the decoder's bit readers
        // may read past the end.
        codec->extradata = static_cast<uint8_t*>(av_mallocz(g_clip.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(codec->extradata, g_clip.extradata.data(), g_clip.extradata.size());
        codec->extradata_size = static_cast<int>(g_clip.extradata.size());
        codec->thread_type = FF_THREAD_FRAME;
        codec->thread_count = 0;
        avcodec_open2(codec, decoder, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        SwsContext* scaler = nullptr;
        // Rounds the row up to a multiple of 16 bytes. 1920 * 4 = 7680 already is one and stays; a
        // width of 1921 would give 7684 and become 7696.
        const int stride = FFALIGN(g_clip.width * 4, 16);
        // Takes out everything the decoder has ready and stops at the first result that is not a
        // frame: more input needed, or the end after draining. Running it after each packet keeps
        // the decoder's output from filling up and blocking the next send.
        auto receive = [&] {
            while (avcodec_receive_frame(codec, frame) == 0) {
                // A fresh image per frame, as the session hands out.
                std::unique_ptr<uint8_t[]> bgra(new uint8_t[size_t(stride) * frame->height]);
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                              AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                uint8_t* planes[4] = {bgra.get()};
                int strides[4] = {stride};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                // Makes the converted pixels count as used, so the compiler may not drop work on
                // them.
                benchmark::DoNotOptimize(bgra.get());
                ++frames;
                av_frame_unref(frame);
            }
        };
        for (const auto& bytes : g_clip.samples) {
            // Allocates a reference-counted buffer with the padding the decoder needs, which the
            // stored vectors lack. The decoder can hold its own reference, so the unref below does
            // not take the data away from its threads.
            av_new_packet(packet, static_cast<int>(bytes.size()));
            std::memcpy(packet->data, bytes.data(), bytes.size());
            avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            receive();
        }
        // Starts draining; without it the last frames, delayed by reordering and frame threads,
        // would be neither converted nor counted.
        avcodec_send_packet(codec, nullptr);
        receive();
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
    state.SetItemsProcessed(frames);
}

// Much of the decoding happens on other threads, which the main thread's CPU time would miss, so
// the rates are based on wall-clock time. Each benchmark repeats for at least three seconds.
BENCHMARK(BM_StandInSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainLibavLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/kavro_h264_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string clip = std::string(folder) + "/clip.mp4";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 -c:v libx264 "
        "-preset veryfast -bf 3 -g 25 -pix_fmt yuv420p '" +
        clip + "'";
    const bool ok = std::system(make.c_str()) == 0 && Load(clip);
    // The clip can go before anything is measured, since Load has copied all that the benchmarks
    // need. This also cleans up after a failure.
    unlink(clip.c_str());
    rmdir(folder);
    if (!ok) {
        std::fprintf(stderr, "could not make or read the clip\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
