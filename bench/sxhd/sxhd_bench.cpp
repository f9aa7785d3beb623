// Decoding 300 1920 x 1080 samples of the intermediate codec to BGRa through
// SXMediaPlayerImporterSXHDDecoder::Decode, against plain libavcodec
// decoding the same FFV1 pictures (same threads) plus one copy into a BGRA
// buffer. Thirty ffmpeg frames are encoded when the program starts and
// decoded ten times over. Prints each side's frames per second and the
// ratio (target: at least 0.9).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CollectingReporter.h"
#include "SXHDTestFrames.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr int kDistinct = 30;
constexpr int kDecodes = 300;

std::vector<std::vector<uint8_t>> g_samples;
// The FFV1 configuration record and each sample's picture.
std::vector<uint8_t> g_config;
std::vector<std::vector<uint8_t>> g_packets;

// The configuration record and first picture of a sample.
bool Payloads(const std::vector<uint8_t>& sample, std::vector<uint8_t>* config, std::vector<uint8_t>* packet) {
    using namespace kavro::sxhd;
    size_t at = 0;
    while (sample.size() - at >= 8) {
        const int16_t tag = static_cast<int16_t>(ReadBE16(&sample[at]));
        const uint16_t value = ReadBE16(&sample[at + 2]);
        const uint16_t pad = ReadBE16(&sample[at + 4]);
        const size_t bytes = size_t(PayloadWords(tag, value)) * 4;
        at += 8;
        if (bytes > sample.size() - at)
            return false;
        if ((tag & 0xFF00) == kTagConfigBase)
            config->assign(sample.begin() + at, sample.begin() + at + bytes - pad);
        if ((tag & 0xFF00) == kTagEyeBase)
            packet->assign(sample.begin() + at, sample.begin() + at + bytes - pad);
        at += bytes;
    }
    return !config->empty() && !packet->empty();
}

std::unique_ptr<SXMediaPlayerSampleBuffer> Sample(const std::vector<uint8_t>& bytes) {
    auto sample = std::make_unique<SXMediaPlayerSampleBuffer>();
    if (sample->Alloc(static_cast<int64_t>(bytes.size()), 0, 1) == 0)
        std::memcpy(sample->Buffer(), bytes.data(), bytes.size());
    return sample;
}

void BM_EngineDecoder(benchmark::State& state) {
    std::vector<std::unique_ptr<SXMediaPlayerSampleBuffer>> samples;
    for (const auto& s : g_samples)
        samples.push_back(Sample(s));
    SXMediaPlayerImporterSXHDDecoderParameters parameters(
        samples[0].get(), SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
        SXMediaPlayerEnums::RESOLUTION_FULL, SXMediaPlayerEnums::IMAGETYPE_FIRST, false, false);
    SXMediaPlayerImporterSXHDDecoder decoder;
    if (decoder.Init(samples[0].get(), parameters) != 0) {
        state.SkipWithError("Init failed");
        return;
    }
    SXMediaPlayerImage image;
    for (auto _ : state)
        for (int i = 0; i < kDecodes; ++i)
            if (decoder.Decode(samples[i % kDistinct].get(), &image) != 0) {
                state.SkipWithError("Decode failed");
                return;
            }
}

void BM_PlainLibavcodec(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FFV1);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kW;
    context->height = kH;
    context->extradata = static_cast<uint8_t*>(av_mallocz(g_config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, g_config.data(), g_config.size());
    context->extradata_size = static_cast<int>(g_config.size());
    const unsigned cores = std::thread::hardware_concurrency();
    context->thread_count = static_cast<int>(cores == 0 ? 1 : (cores < 4 ? cores : 4));
    context->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no FFV1 decoder");
        return;
    }
    // Packets with libavcodec's padding, as a demuxer hands them over.
    std::vector<AVPacket*> packets;
    for (const auto& p : g_packets) {
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, static_cast<int>(p.size()));
        std::memcpy(packet->data, p.data(), p.size());
        packets.push_back(packet);
    }
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
    for (auto _ : state)
        for (int i = 0; i < kDecodes; ++i) {
            if (avcodec_send_packet(context, packets[i % kDistinct]) < 0 || avcodec_receive_frame(context, frame) < 0) {
                state.SkipWithError("decode failed");
                break;
            }
            for (uint32_t y = 0; y < kH; ++y)
                std::memcpy(&bgra[size_t(y) * kW * 4], frame->data[0] + ptrdiff_t(y) * frame->linesize[0], kW * 4);
            av_frame_unref(frame);
        }
    av_frame_free(&frame);
    for (AVPacket*& p : packets)
        av_packet_free(&p);
    avcodec_free_context(&context);
}

BENCHMARK(BM_PlainLibavcodec)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EngineDecoder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    const auto raw = kavro::sxhd::testing::FfmpegFrames("testsrc2=size=1920x1080,format=rgba", "rgba", kDistinct);
    const size_t frameBytes = size_t(kW) * kH * 4;
    kavro::sxhd::EncoderSettings settings;
    settings.width = kW;
    settings.height = kH;
    auto encoder = kavro::sxhd::SampleEncoder::Create(settings);
    if (raw.size() != frameBytes * kDistinct || !encoder) {
        std::fprintf(stderr, "could not make the frames with ffmpeg\n");
        return 1;
    }
    for (int i = 0; i < kDistinct; ++i) {
        const uint8_t* eye = raw.data() + frameBytes * i;
        g_samples.emplace_back();
        g_packets.emplace_back();
        if (encoder->Encode(&eye, kW * 4, nullptr, nullptr, &g_samples.back()) != 0 ||
            !Payloads(g_samples.back(), &g_config, &g_packets.back())) {
            std::fprintf(stderr, "could not encode the frames\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double plain = reporter.at("BM_PlainLibavcodec"), ours = reporter.at("BM_EngineDecoder");
    std::printf("\nplain libavcodec + copy: %.1f frames per second\n", plain > 0 ? kDecodes * 1000.0 / plain : 0.0);
    std::printf("SXMediaPlayerImporterSXHDDecoder::Decode: %.1f frames per second\n",
                ours > 0 ? kDecodes * 1000.0 / ours : 0.0);
    std::printf("decoder layer / plain libavcodec frames per second: %.3f (target at least 0.9)\n",
                ours > 0 ? plain / ours : 0.0);
    return 0;
}
