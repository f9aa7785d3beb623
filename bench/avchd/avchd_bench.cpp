// Decoding speed of the AVCHD path against plain libavcodec:
//  - a 1080p H.264 elementary stream of 600 frames through the fifo and the
//    video stream object into UYVY, against libavcodec + libswscale decoding
//    the same stream to UYVY;
//  - the whole MTS source on a 1080p H.264 + AC-3 MTS file of 600 frames,
//    from the start message to the end of the data, against libavformat +
//    libavcodec + libswscale decoding the same file to UYVY and float audio.
// Both sides use the same decoder threads and the same conversion. The
// files are made with ffmpeg when the program starts; the ratios (anchor
// time / our time, so above 1 is faster) are printed at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Decobridge/DecobridgeLog.h"
#include "kavro/Decobridge/MCVideoStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

namespace cf = kavro::clipfeed;
namespace db = kavro::decobridge;
namespace sx = kavro::sxmediasource;

std::string g_es;
std::string g_mts;
// The whole elementary stream, loaded once by main, so neither elementary stream benchmark times
// file reading.
std::vector<uint8_t> g_esBytes;

// CPU seconds of the whole process (all threads) so far.
double ProcessCpuSeconds() {
    // RUSAGE_SELF leaves out child processes, so the ffmpeg runs that make the files are not
    // counted.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Process CPU seconds per iteration, by benchmark: comparable when the
// machine is loaded and wall-clock times are not.
std::map<std::string, double> g_cpu;

// Measures from its construction to the end of the enclosing scope. Each benchmark declares it
// first, so it is destroyed last, after the loop has finished and the iteration count is final.
struct CpuMeter {
    benchmark::State& state;
    const char* name;
    double start = ProcessCpuSeconds();
    ~CpuMeter() {
        const double used = (ProcessCpuSeconds() - start) / double(state.iterations());
        // Includes CPU time spent while the benchmark's own timer is paused.
        g_cpu[name] = used;
        state.counters["process_cpu_s"] = used;
    }
};

// Runs a program found through PATH and waits for it. True only if it started, ended by itself and
// returned 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // execvp wants non-const pointers but does not write through them. They point into args,
        // which outlives the call.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    // A failed fork gives -1 and stops at the first test, and a child killed by a signal fails
    // WIFEXITED.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libavcodec's H.264 decoder with the stand-in's thread settings.
AVCodecContext* OpenH264() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Zero lets libavcodec choose the thread count from the machine.
    ctx->thread_count = 0;
    // Frame threading holds back several pictures, so callers must drain the decoder at the end to
    // get them all.
    ctx->thread_type = FF_THREAD_FRAME;
    avcodec_open2(ctx, codec, nullptr);
    return ctx;
}

// Converts a picture to UYVY as the stand-in does.
struct ToUyvy {
    // Starts null and is created by the first picture; sws_freeContext accepts null if none ever
    // came.
    SwsContext* sws = nullptr;
    std::vector<uint8_t> image;
    int frames = 0;
    ~ToUyvy() { sws_freeContext(sws); }
    void operator()(const AVFrame* f) {
        // Returns the same context while size and format stay the same, so the scaler is set up
        // once per stream and not once per picture.
        sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                   AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // Rounds the width up to a multiple of 16 pixels at 2 bytes each: 1920 gives 3840 bytes,
        // and 1910 would give 3840 as well.
        const int stride = (f->width + 15) / 16 * 16 * 2;
        image.resize(size_t(stride) * f->height);
        uint8_t* dst[4] = {image.data()};
        int lines[4] = {stride};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, lines);
        // The bridge hands each picture out as a buffer of its own.
        std::vector<uint8_t> copy(image.begin(), image.end());
        // Keeps the compiler from removing the copy, which nothing else reads.
        benchmark::DoNotOptimize(copy.data());
        ++frames;
    }
};

void Receive(AVCodecContext* ctx, AVFrame* frame, ToUyvy& out) {
    // Runs until the decoder wants more input or has ended. Taking every ready picture matters,
    // because a decoder with a full output refuses the next packet.
    while (avcodec_receive_frame(ctx, frame) == 0) {
        out(frame);
        av_frame_unref(frame);
    }
}

void BM_AnchorElementaryStream(benchmark::State& state) {
    CpuMeter meter{state, "BM_AnchorElementaryStream"};
    for (auto _ : state) {
        // Decoder and parser are made anew in each iteration, so their setup and teardown are part
        // of the measured time.
        AVCodecContext* ctx = OpenH264();
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ToUyvy out;
        size_t at = 0;
        while (at < g_esBytes.size()) {
            const int n = int(std::min<size_t>(0x10000, g_esBytes.size() - at));
            uint8_t* unit = nullptr;
            int size = 0;
            // The parser returns how many bytes it consumed, which can be fewer than offered, so
            // the position moves by that amount. A size above 0 means that a complete picture has
            // been put together; it may have begun in an earlier block.
            at += size_t(av_parser_parse2(parser, ctx, &unit, &size, g_esBytes.data() + at, n, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0));
            if (size > 0) {
                // The packet only borrows the parser's memory. It has no reference-counted buffer,
                // so libavcodec makes its own copy where it needs one.
                packet->data = unit;
                packet->size = size;
                avcodec_send_packet(ctx, packet);
                Receive(ctx, frame, out);
            }
        }
        uint8_t* unit = nullptr;
        int size = 0;
        // The parser knows a picture is complete only when the next one begins, so the last one is
        // still inside. An empty input makes it come out.
        av_parser_parse2(parser, ctx, &unit, &size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (size > 0) {
            packet->data = unit;
            packet->size = size;
            avcodec_send_packet(ctx, packet);
        }
        // A null packet switches the decoder to draining, and the Receive after it collects the
        // pictures held by the frame threads.
        avcodec_send_packet(ctx, nullptr);
        Receive(ctx, frame, out);
        // Overwritten in each iteration, so it shows the last one. It should agree between the two
        // sides for the times to be comparable.
        state.counters["frames"] = out.frames;
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_parser_close(parser);
        avcodec_free_context(&ctx);
    }
}

// Plays the part of a demuxer: copies the stream into the fifo in blocks of up to 64 KiB, moves
// the object on by its status and takes pictures as they complete.
void BM_DecobridgeElementaryStream(benchmark::State& state) {
    CpuMeter meter{state, "BM_DecobridgeElementaryStream"};
    for (auto _ : state) {
        db::MCVideoStream s;
        s.initWithStream(0, 1, new_fifo_buf(0x400000, 0x100000), 27);
        s.setOverridePixelFormat(MC_FOURCC_UYVY);
        // The fifo's writing side, taken from the stream's own settings, so the blocks go into the
        // buffer that the object reads.
        bufstream_tt* writer = s.settings()->bs;
        int frames = 0;
        // Takes every picture that is ready. Reading on after each one can complete another from
        // data already in the fifo, hence the loop.
        auto take = [&] {
            while (s.frameComplete()) {
                auto picture = s.getVideoData();
                benchmark::DoNotOptimize(picture->data());
                ++frames;
                s.readVideo(0x10000);
            }
        };
        for (size_t at = 0; at < g_esBytes.size();) {
            const uint32_t n = uint32_t(std::min<size_t>(0x10000, g_esBytes.size() - at));
            // The fifo may accept less than offered. Both the position and the count passed to
            // addFifoCount use the accepted amount, or bytes would be lost or announced without
            // being there.
            const uint32_t put = writer->copybytes(writer, g_esBytes.data() + at, n);
            at += put;
            s.addFifoCount(int32_t(put));
            // Three separate tests rather than an else chain: status is read again after each
            // step, so one block can take the object from 1 to 3 in a single pass.
            if (s.status() == 1) {
                s.openVideoDecode();
            }
            if (s.status() == 2) {
                // A null result skips the header step for now; the next pass tries again with more
                // data in the fifo.
                if (uint8_t* w = s.requestData(0x100000)) {
                    s.readVideoHeader(w, 0x100000);
                }
            }
            if (s.status() == 3) {
                s.readVideo(0x10000);
                take();
            }
        }
        // The end of the input leaves pictures in the decoder. They are fetched one by one and
        // counted through the same lambda.
        s.drainVideo();
        while (s.nextDrainedPicture()) {
            take();
        }
        state.counters["frames"] = frames;
    }
}

void BM_AnchorMtsPipeline(benchmark::State& state) {
    CpuMeter meter{state, "BM_AnchorMtsPipeline"};
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        avformat_open_input(&fmt, g_mts.c_str(), nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        // Gives a negative value when there is no such stream, which matches no packet's stream
        // index below.
        const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        AVCodecContext* video = OpenH264();
        const AVCodec* ac3 = avcodec_find_decoder(AV_CODEC_ID_AC3);
        AVCodecContext* audio = avcodec_alloc_context3(ac3);
        avcodec_open2(audio, ac3, nullptr);
        // Created at the first decoded audio frame, because rate, layout and sample format are
        // taken from the frame itself.
        SwrContext* swr = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ToUyvy out;
        std::vector<float> pcm;
        auto audioFrames = [&] {
            while (avcodec_receive_frame(audio, frame) == 0) {
                if (!swr) {
                    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                    // Input and output rates are equal, so only layout and sample format change
                    // and each frame gives as many samples as it had.
                    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                // Two interleaved floats per sample: an AC-3 frame of 1536 samples needs 3072.
                pcm.resize(size_t(frame->nb_samples) * 2);
                uint8_t* dst = reinterpret_cast<uint8_t*>(pcm.data());
                swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, packet) == 0) {
            if (packet->stream_index == v) {
                avcodec_send_packet(video, packet);
                Receive(video, frame, out);
            } else if (packet->stream_index == a) {
                avcodec_send_packet(audio, packet);
                audioFrames();
            }
            // av_read_frame hands over a new reference each time, so it is released for packets of
            // every stream, including those that were not decoded.
            av_packet_unref(packet);
        }
        avcodec_send_packet(video, nullptr);
        Receive(video, frame, out);
        state.counters["frames"] = out.frames;
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_close_input(&fmt);
    }
}

void BM_ClipfeedMtsSource(benchmark::State& state) {
    CpuMeter meter{state, "BM_ClipfeedMtsSource"};
    for (auto _ : state) {
        cf::Clipfeed source;
        // Set before the thread starts, so Run finds it already true.
        source.running = true;
        std::thread runner([&] { source.Run(); });
        // The parameters go in ahead of the start message on the same pipe.
        sx::ParamMap params{{"SourceFilePath", std::vector<std::string>{g_mts}}, {"convertWithAudio", 1.0}};
        source.inputPipe->write(std::make_shared<sx::PipeMessage>(params, cf::kTagParameters), nullptr);
        source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStart), nullptr);
        int frames = 0;
        // This thread acts as the consumer. Only the end-of-video message leaves the loop;
        // messages with other tags are read and dropped.
        for (;;) {
            sx::Message m = source.videoOutputPipe->read(nullptr);
            if (m->messageTag() == cf::kTagFrame) {
                ++frames;
            } else if (m->messageTag() == cf::kTagNoMoreVideo) {
                break;
            }
        }
        // Stopping and joining are kept out of the wall-clock time, which ends with the last of
        // the data. The join must still come before the end of the scope, as the thread uses
        // source by reference and destroying a joinable thread ends the program.
        state.PauseTiming();
        source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStop), nullptr);
        runner.join();
        state.ResumeTiming();
        state.counters["frames"] = frames;
    }
}

// Three fixed iterations each. Wall-clock time is used because the decoding happens largely on
// other threads, which the default main-thread CPU time would miss.
BENCHMARK(BM_AnchorElementaryStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecobridgeElementaryStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnchorMtsPipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ClipfeedMtsSource)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char folder[] = "/tmp/avchd_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    av_log_set_level(AV_LOG_QUIET);
    db::SetLogHook([](const std::string&) {});
    g_es = std::string(folder) + "/video.h264";
    g_mts = std::string(folder) + "/clip.MTS";
    // 600 frames at 30000/1001 per second last 20.02 seconds, the length of the sine tone used for
    // the audio below.
    const std::string source = "testsrc2=size=1920x1080:rate=30000/1001";
    // The second ffmpeg run starts only if the first succeeded. Both encode the same test picture,
    // once as a bare stream and once with AC-3 audio in a transport stream.
    const bool made = Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "600", "-c:v",
                           "libx264", "-preset", "veryfast", "-x264-params", "aud=1", "-f", "h264", g_es}) &&
                      Run({"ffmpeg",    "-v",           "error",
                           "-y",        "-f",           "lavfi",
                           "-i",        source,         "-f",
                           "lavfi",     "-i",           "sine=sample_rate=48000:duration=20.02",
                           "-frames:v", "600",          "-ac",
                           "2",         "-c:a",         "ac3",
                           "-c:v",      "libx264",      "-preset",
                           "veryfast",  "-x264-params", "aud=1",
                           "-f",        "mpegts",       "-mpegts_m2ts_mode",
                           "1",         g_mts});
    // Stays 1 unless the benchmarks have run, so a failed ffmpeg shows in the exit code.
    int status = 1;
    if (!made) {
        fprintf(stderr, "could not make the files with ffmpeg\n");
    } else {
        std::ifstream in(g_es, std::ios::binary);
        g_esBytes.assign(std::istreambuf_iterator<char>(in), {});
        benchmark::Initialize(&argc, argv);
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Both sides decode the same frames, so anchor time over our time equals the ratio of
        // frame rates: 4 s against 5 s gives 0.8. A benchmark left out by a filter has no time,
        // and the test then gives 0 instead of dividing by zero.
        auto ratio = [&](const char* anchor, const char* ours) {
            const double a = reporter.times[anchor], o = reporter.times[ours];
            return o > 0 ? a / o : 0.0;
        };
        printf("Decobridge / libavcodec+libswscale frames per second: %.3f (target at least 0.9)\n",
               ratio("BM_AnchorElementaryStream", "BM_DecobridgeElementaryStream"));
        printf("Clipfeed source / libavformat pipeline frames per second: %.3f (target at least 0.8)\n",
               ratio("BM_AnchorMtsPipeline", "BM_ClipfeedMtsSource"));
        auto cpuRatio = [&](const char* anchor, const char* ours) {
            return g_cpu[ours] > 0 ? g_cpu[anchor] / g_cpu[ours] : 0.0;
        };
        printf("Same by process CPU time: %.3f and %.3f\n",
               cpuRatio("BM_AnchorElementaryStream", "BM_DecobridgeElementaryStream"),
               cpuRatio("BM_AnchorMtsPipeline", "BM_ClipfeedMtsSource"));
        status = 0;
    }
    // Reached with or without the files, since unlinking a missing one just fails. The files go
    // first because rmdir removes only an empty folder.
    unlink(g_es.c_str());
    unlink(g_mts.c_str());
    rmdir(folder);
    return status;
}
