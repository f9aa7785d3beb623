// The render record of every frame of a one-hour timeline against H.264
// decoding:
//  - a timeline at 1001/60000 (215,784 frames) made from numbers: three
//    visual tracks of about 1,000 clips each, dissolves on half the cuts, a
//    quarter of the clips at other speeds or with two-node speed ramps,
//    titles between the clips of the top track, two audible tracks;
//  - one full parse of it, then the plain render record (playback quality)
//    of every frame, the record cleared for reuse in between;
//  - the anchor: libavcodec decoding a 1080p H.264 clip made by ffmpeg, one
//    thread, per frame.
// Costs are the thread's CPU time (the machine may be busy with builds).
// Targets: one record at most 1/200 of one decoded frame; the whole parse
// less than one decoded frame.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr unsigned int kRate = 1001, kScale = 60000, kFrames = 215784;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class BenchPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

using Visual = SXMediaPlayerPlayListEntryVisual;

// One clip of `frames` playlist frames: a video (at another speed or with a
// two-node ramp for a quarter of them) or, on the title track, a title.
std::unique_ptr<Visual> Clip(std::mt19937& rng, unsigned int frames, bool title) {
    if (title) {
        SXMediaPlayerStringAttribute style;
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> t(
            SXMediaPlayerPlayListEntryVisualTitle::Create("Chapter", &style));
        t->SetFrameRateAndScale(kRate, kScale);
        t->SetOriginalNumFrames(frames);
        return std::unique_ptr<Visual>(t.release());
    }
    std::unique_ptr<Visual> v(SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mp4", frames, kScale, kRate));
    switch (rng() % 8) {
        case 0:
            v->SetSpeed(2.0);
            break;
        case 1:
            v->AddRampedSpeedNode(0);
            v->SetRampedSpeedNodeSpeed(1, 3.0);
            break;
        default:
            break;
    }
    return v;
}

// Fills visual track `track` up to the hour; returns the clips placed.
unsigned int FillTrack(SXMediaPlayerPlayList* list, unsigned int track, std::mt19937& rng, bool titles) {
    unsigned int placed = 0, frames = 0;
    while (frames < kFrames) {
        const bool title = titles && placed % 2 == 1;
        const unsigned int length = 130 + rng() % 200;
        std::unique_ptr<Visual> clip = Clip(rng, length, title);
        if (rng() % 2 == 0) {
            SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
            dissolve.SetDurationSeconds(0.5);
            clip->SetTransition(&dissolve);
        }
        unsigned int playable = 0;
        clip->GetNumPlayableFrames(kRate, kScale, &playable);
        list->SetPlayListEntryVisual(clip.get(), track, placed, false, nullptr);
        ++placed;
        frames += playable;
    }
    return placed;
}

// Decodes the whole clip with one thread; the CPU seconds per frame.
double DecodeSecondsPerFrame(const std::string& path, int* decoded) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return 0;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    *decoded = 0;
    const double start = ThreadSeconds();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0)
            ++*decoded;
    };
    while (av_read_frame(format, packet) == 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(ctx, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    const double seconds = ThreadSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return *decoded ? seconds / *decoded : 0;
}

}  // namespace

int main() {
    // The anchor clip.
    char folder[] = "/tmp/kavro-plbench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string clip = std::string(folder) + "/anchor.mp4";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=60000/1001 -frames:v 120 "
        "-c:v libx264 -preset medium -pix_fmt yuv420p " +
        clip;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the anchor clip with ffmpeg\n");
        return 1;
    }
    int decoded = 0;
    double decode = DecodeSecondsPerFrame(clip, &decoded);
    decode = std::min(decode, DecodeSecondsPerFrame(clip, &decoded));
    std::remove(clip.c_str());
    rmdir(folder);

    // The timeline.
    BenchPlayList list;
    SXMediaPlayerPlayList::Init(&list, 1920, 1080, kRate, kScale, 48000, 1.0);
    std::mt19937 rng(2026);
    unsigned int clips = 0;
    for (unsigned int track = 0; track < 3; ++track)
        clips += FillTrack(&list, track, rng, track == 2);
    for (unsigned int track = 0; track < 2; ++track) {
        for (unsigned int i = 0, frames = 0; frames < kFrames; ++i, frames += 6000) {
            std::unique_ptr<SXMediaPlayerPlayListEntryAudible> silence(
                SXMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(kRate, kScale, 6000, 48000));
            list.SetPlayListEntryAudible(silence.get(), track, i, false, nullptr);
        }
    }
    // The first parse, and the best of five more (the first also pays for
    // touching its memory for the first time).
    double start = ThreadSeconds();
    list.ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true);
    const double firstParse = ThreadSeconds() - start;
    double parse = firstParse;
    for (int i = 0; i < 5; ++i) {
        start = ThreadSeconds();
        list.ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true);
        parse = std::min(parse, ThreadSeconds() - start);
    }
    unsigned int total = 0;
    list.GetTotalNumPlayableFrames(&total);
    total = std::min(total, kFrames);  // the hour

    SXMediaPlayerPlayListRenderInfoVisual record;
    unsigned long long nodes = 0;
    start = ThreadSeconds();
    for (unsigned int f = 0; f < total; ++f) {
        record.Clear(true);
        list.GetFrameIndexRenderInfo(f, &record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
        nodes += record.nodes.size();
    }
    const double perFrame = (ThreadSeconds() - start) / total;

    std::printf("timeline: %u frames, %u visual clips, %.2f layers per frame\n", total, clips,
                static_cast<double>(nodes) / total);
    std::printf("H.264 1080p decode (libavcodec, one thread): %.3f ms per frame over %d frames\n", decode * 1e3,
                decoded);
    std::printf("full parse: %.3f ms the first time, %.3f ms at best\n", firstParse * 1e3, parse * 1e3);
    std::printf("render record: %.3f us per frame\n", perFrame * 1e6);
    std::printf("decode / render record: %.0f (target at least 200)\n", perFrame > 0 ? decode / perFrame : 0.0);
    std::printf("full parse / decode: %.3f the first time, %.3f at best (target below 1)\n",
                decode > 0 ? firstParse / decode : 0.0, decode > 0 ? parse / decode : 0.0);
    return 0;
}
