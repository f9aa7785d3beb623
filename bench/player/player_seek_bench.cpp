// Seeks to 200 random frames of a ten-second 1920x1080 x264 clip (made here
// with ffmpeg) in two ways:
//   - through the player: SetFrameIndexPlayHeadLocation, whose command
//     thread moves the play head and redraws (RefreshVideo) into an output
//     window of a private Xvfb server;
//   - plainly: libavformat's av_seek_frame to the key frame before, then
//     libavcodec decoding up to the frame and libswscale to BGRA.
// The two alternate in blocks of 20 seeks, so that a changing load on the
// machine weighs on both alike. Prints the time per seek of both and the
// ratio plain / player (target: at least 0.8), and the time of the player's
// render of the same frames alone (GetFrame), without drawing them.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kSeeks = 200, kBlock = 20;
constexpr unsigned kRate = 1, kScale = 25;

using Clock = std::chrono::steady_clock;

class BenchPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// The plain way: one open file and decoder, reused across seeks.
class PlainSeeker {
public:
    explicit PlainSeeker(const std::string& path) {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0)
            return;
        avformat_find_stream_info(format_, nullptr);
        stream_ = format_->streams[0];
        const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
        codec_ = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec_, stream_->codecpar);
        codec_->thread_type = FF_THREAD_FRAME;
        codec_->thread_count = 0;
        if (avcodec_open2(codec_, decoder, nullptr) < 0)
            return;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        bgra_.resize(size_t(kWidth) * kHeight * 4);
        ok_ = true;
    }
    ~PlainSeeker() {
        sws_freeContext(scaler_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }
    bool ok() const { return ok_; }
    // Decodes frame n to BGRA. Returns whether it was found.
    bool Seek(int n) {
        const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
        const int64_t target = start + av_rescale_q(n, AVRational{int(kRate), int(kScale)}, stream_->time_base);
        av_seek_frame(format_, 0, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec_);
        bool flushed = false;
        for (;;) {
            const int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                const bool found = frame_->best_effort_timestamp >= target;
                if (found) {
                    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                                   static_cast<AVPixelFormat>(frame_->format), kWidth, kHeight,
                                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    uint8_t* planes[4] = {bgra_.data()};
                    int strides[4] = {kWidth * 4};
                    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
                }
                av_frame_unref(frame_);
                if (found)
                    return true;
                continue;
            }
            if (r == AVERROR_EOF)
                return false;
            if (av_read_frame(format_, packet_) >= 0) {
                if (packet_->stream_index == 0)
                    avcodec_send_packet(codec_, packet_);
                av_packet_unref(packet_);
            } else if (!flushed) {
                avcodec_send_packet(codec_, nullptr);
                flushed = true;
            } else {
                return false;
            }
        }
    }

private:
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> bgra_;
    bool ok_ = false;
};

}  // namespace

int main() {
    kavro::testing::TempDir folder;
    const std::string clip = folder.file("clip.mp4");
    kavro::testing::XvfbServer server;
    if (!kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "10", "-c:v", "libx264",
                                 "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", clip}) ||
        !server.start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) {
        std::fprintf(stderr, "could not make the clip or start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    // The engine renders on the CPU: the run-mode probe times both paths and
    // picks either under a changing load, which would make runs disagree.
    kil_force_runmode(1);

    BenchPlayList list;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    unsigned int frames = 0;
    if (SXMediaPlayerPlayList::Init(&list, kWidth, kHeight, kRate, kScale, 48000, 1.0) != 0 || !entry ||
        list.SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0 ||
        list.GetTotalNumPlayableFrames(&frames) != 0 || frames == 0) {
        std::fprintf(stderr, "could not build the playlist\n");
        return 1;
    }
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> output(SXMediaPlayerVisualizerOpenGL::Create(
        SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, kWidth, kHeight));
    PlainSeeker plain(clip);
    if (!output || !plain.ok()) {
        std::fprintf(stderr, "no output window or no decoder\n");
        return 1;
    }
    std::vector<int> targets;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> pick(0, int(frames) - 1);
    for (int i = 0; i < kSeeks; ++i)
        targets.push_back(pick(random));

    double playerSeconds = 0, plainSeconds = 0, renderSeconds = 0;
    int plainFound = 0, rendered = 0;
    {
        SXMediaPlayer player;
        player.SetResolution(SXMediaPlayerEnums::RESOLUTION_FULL);
        player.SetPlayList(&list);
        player.AddMediaPlayerVisualizer(output.get());
        for (int done = 0; done < kSeeks; done += kBlock) {
            const auto start = Clock::now();
            for (int i = done; i < done + kBlock; ++i)
                player.SetFrameIndexPlayHeadLocation(unsigned(targets[i]));
            const auto middle = Clock::now();
            for (int i = done; i < done + kBlock; ++i)
                plainFound += plain.Seek(targets[i]);
            const auto end = Clock::now();
            // The player's synchronous render of the same frames without
            // drawing them: what the seeks above spend on the output.
            for (int i = done; i < done + kBlock; ++i)
                if (SXMediaPlayerImage* image = player.GetFrame(unsigned(targets[i]))) {
                    player.GetRendererVisual()->ReleaseImage(image);
                    ++rendered;
                }
            playerSeconds += std::chrono::duration<double>(middle - start).count();
            plainSeconds += std::chrono::duration<double>(end - middle).count();
            renderSeconds += std::chrono::duration<double>(Clock::now() - end).count();
        }
        player.RemoveMediaPlayerVisualizer(output.get());
        player.SetPlayList(nullptr);
    }
    std::printf(
        "%d seeks in a %u-frame %dx%d clip: player %.2f ms per seek, plain av_seek_frame + decode %.2f ms "
        "per seek (%d found); ratio plain/player: %.2f (target >= 0.80); the player's render alone "
        "(GetFrame, no drawing) %.2f ms per frame (%d rendered)\n",
        kSeeks, frames, kWidth, kHeight, 1000 * playerSeconds / kSeeks, 1000 * plainSeconds / kSeeks, plainFound,
        plainSeconds / playerSeconds, 1000 * renderSeconds / kSeeks, rendered);
    return 0;
}
