// Reads a ten-second 1920x1080 x264 clip (made here with ffmpeg, B-frames)
// to BGRA through the H.264 asset reader (lite ring buffer, latency hiding,
// CPU output), and through a plain libavformat + libavcodec + libswscale
// loop: every frame in order, then every 37th frame (the plain loop seeks
// with av_seek_frame and decodes up to the frame). The two run interleaved,
// several times; the medians are compared and the ratios printed (above 1:
// the asset reader is faster).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

// The clip has a keyframe at least every 25 frames (-g 25), so a step of 37 crosses at least one
// keyframe on every jump. With 250 frames the pattern is 0, 37, 74 and so on up to 222, seven
// frames in all. The label "every 37th" in main is plain text and has to change together with this
// value.
constexpr int kStep = 37;
// An odd count gives Median a true middle value.
constexpr int kRepetitions = 3;
// Written at the end of a run, so what Compare prints belongs to its last repetition and is not a
// sum over the repetitions.
int64_t g_samplesFed = 0;  // by the asset reader's last run

// The steady clock does not jump when the system time is set. Its value has no meaning alone;
// callers subtract two readings.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// main sets the path first; Probe fills in the rest from the file.
struct ClipInfo {
    std::string path;
    std::vector<uint8_t> avcC;
    int width = 0, height = 0;
    int32_t frames = 0;
};

// Takes the size and the decoder configuration from libavformat, but the frame count from the ring
// buffer's own query, so both patterns are built from the count the asset reader works with.
// Stream 0 is the video because the clip is made from a single video source.
bool Probe(ClipInfo& clip) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, clip.path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(format, nullptr);
    const AVCodecParameters* par = format->streams[0]->codecpar;
    clip.width = par->width;
    clip.height = par->height;
    // Copied here because closing the input below frees the stream parameters along with their
    // extradata.
    clip.avcC.assign(par->extradata, par->extradata + par->extradata_size);
    avformat_close_input(&format);
    SXVideoToolboxRingBuffer::NumberList idrs;
    int32_t largest = 0;
    SXVideoToolboxRingBuffer::QueryAsset(clip.path, &clip.frames, &idrs, &largest);
    return clip.frames > 0 && !clip.avcC.empty();
}

// Reads the frames through a fresh asset reader; returns the frames given.
int64_t ReadThroughAssetReader(const ClipInfo& clip, const std::vector<int32_t>& frames) {
    // A local reader per call means that no decoded frame is carried over from one repetition to
    // the next, and that its set-up and tear-down fall within the time Compare measures.
    SXVideoToolboxMediaAssetReader reader;
    reader.setProcessDataOnGPU(0);
    reader.setMasterThreadType(1);
    reader.setRunInLatencyHidingMode(1);
    reader.setPlayBackRunMode(1);
    reader.setValuesLite(clip.width, clip.height, static_cast<uint32_t>(clip.frames), 1, 25);
    reader.parseAvcCBufferValues(clip.avcC.data(), clip.avcC.size());
    if (reader.CreateAndLaunchRingBuffers(clip.path, 0) != 0)
        return 0;
    int64_t given = 0;
    // No frame has been read yet; from the second frame on, this holds the one asked for before.
    int32_t last = -1;
    for (int32_t frame : frames) {
        const int32_t id = reader.FindRingBufferToReadFrameFrom(frame, 1);
        // A false return means the frame was not delivered, and the same frame is asked for again,
        // up to 50 times, with the flag attempt > 0 set from the second try. The out values are
        // declared inside the loop so that each try starts from cleared ones. A frame that is
        // still not there after the last try is left out of the count.
        for (int attempt = 0; attempt < 50; ++attempt) {
            uint8_t* pixels = nullptr;
            int32_t bytesPerRow = 0, width = 0, height = 0, total = 0, position = 0;
            bool planar = false, error = false, deleteCPU = false, prep = false, exitThread = false;
            uint8_t hasTime = 0, isTexture = 0;
            double decodeTime = 0, allocTime = 0;
            uint32_t texture = 0;
            std::shared_ptr<kvt::Texture> textureRef;
            if (!reader.getFrameForIndexFromTheRingBuffers(&pixels, id, frame, &bytesPerRow, &width, &height, &total,
                                                           &planar, 1, &hasTime, &decodeTime, &allocTime, &position,
                                                           last, &isTexture, &texture, &textureRef, &error, 25.0, 1,
                                                           attempt > 0, &deleteCPU, 0, &prep, &exitThread))
                continue;
            // A true return ends the tries even when it reports an error or gives no pixels; such
            // a frame is not counted.
            if (!error && pixels)
                ++given;
            // The buffer belongs to this loop only when the reader says so through deleteCPU.
            // Otherwise it must not be freed here.
            if (deleteCPU)
                delete[] pixels;
            break;
        }
        last = frame;
    }
    // Has to be read before the return, since the reader and its ring buffers go away with this
    // scope.
    if (SXVideoToolboxRingBuffer* ring = reader.getRingBuffer(0))
        g_samplesFed = ring->getSamplesFed();
    return given;
}

// The plain loop: decodes the wanted frames (display order) to BGRA, seeking
// when the next wanted frame is not the next one.
int64_t ReadThroughLibav(const ClipInfo& clip, const std::vector<int32_t>& frames) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, clip.path.c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(format, nullptr);
    AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    // Frame threads decode several frames at once, which delays output: frames come out some
    // packets after their own was sent. A count of 0 lets libavcodec choose the number of threads.
    codec->thread_type = FF_THREAD_FRAME;
    codec->thread_count = 0;
    avcodec_open2(codec, decoder, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    // One frame's length in stream ticks; with a time base of 1/12800 it is 512. The 25 must match
    // the rate in main's ffmpeg command, or the targets drift away from the frames.
    const int64_t frameDuration = av_rescale_q(1, AVRational{1, 25}, stream->time_base);
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    int64_t given = 0;
    // Both patterns start at frame 0, so the first read needs no seek. In order, the wanted frame
    // always equals this value and the loop never seeks; with jumps, 37 is compared with 1 and
    // does.
    int32_t expectNext = 0;
    bool flushed = false;
    for (int32_t wanted : frames) {
        const int64_t target = start + wanted * frameDuration;
        if (wanted != expectNext) {
            av_seek_frame(format, 0, target, AVSEEK_FLAG_BACKWARD);
            // Drops the references and delayed frames of the old position, which would otherwise
            // be mixed with the new one. It also ends draining, so a decoder that was already sent
            // the null packet takes input again.
            avcodec_flush_buffers(codec);
            flushed = false;
        }
        bool got = false;
        // Asks the decoder for output first and feeds one packet only when it has none, so delayed
        // frames are used up before more of the file is read.
        while (!got) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                // Frames come out in display order, so the first one at or past the target is the
                // wanted one. After a jump to 37 from a keyframe at 25, frames 25 to 36 are
                // decoded and dropped here without the cost of conversion.
                if (frame->best_effort_timestamp >= target) {
                    std::unique_ptr<uint8_t[]> bgra(new uint8_t[size_t(frame->width) * 4 * frame->height]);
                    // Returns the same context while size and format stay the same, so the scaler
                    // is set up once and not for every frame.
                    scaler = sws_getCachedContext(
                        scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                        frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                    uint8_t* planes[4] = {bgra.get()};
                    int strides[4] = {frame->width * 4};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    ++given;
                    got = true;
                }
                av_frame_unref(frame);
                continue;
            }
            if (r == AVERROR_EOF)
                break;
            if (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == 0)
                    avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
            } else if (!flushed) {
                // The null packet starts draining, which brings out the frames still held back by
                // B-frame reordering and the frame threads. The flag makes sure it is sent once
                // per drain.
                avcodec_send_packet(codec, nullptr);
                flushed = true;
            } else {
                break;
            }
        }
        expectNext = wanted + 1;
    }
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return given;
}

// Sorts its own copy, so the caller's order is kept. Needs at least one value; {1.2, 0.9, 1.0}
// gives 1.0, and an even count gives the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times both readers on one pattern, interleaved; prints and returns the
// ratio of the plain loop's median time to the asset reader's.
double Compare(const char* name, const ClipInfo& clip, const std::vector<int32_t>& frames) {
    std::vector<double> reader, plain;
    int64_t readerFrames = 0, plainFrames = 0;
    // Alternating the readers spreads slow changes in machine load over both, instead of putting
    // them all on one.
    for (int rep = 0; rep < kRepetitions; ++rep) {
        double t = Now();
        readerFrames = ReadThroughAssetReader(clip, frames);
        reader.push_back(Now() - t);
        t = Now();
        plainFrames = ReadThroughLibav(clip, frames);
        plain.push_back(Now() - t);
    }
    const double r = Median(reader), p = Median(plain);
    // The frame rates divide the last repetition's frame count by the median time. A plain loop at
    // 3.0 s against a reader at 2.0 s prints 1.50x.
    std::printf(
        "%-10s asset reader %6.3f s (%lld frames, %.1f frames/s), plain loop %6.3f s (%lld frames, %.1f "
        "frames/s): ratio %.2fx\n",
        name, r, static_cast<long long>(readerFrames), readerFrames / r, p, static_cast<long long>(plainFrames),
        plainFrames / p, p / r);
    std::printf("%-10s samples the asset reader fed to the decoder: %lld\n", name,
                static_cast<long long>(g_samplesFed));
    return p / r;
}

}  // namespace

int main() {
    kil_force_runmode(1);  // the engine on the CPU
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kavro_h264_reader_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    ClipInfo clip;
    clip.path = std::string(folder) + "/clip.mp4";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 -c:v libx264 "
        "-preset veryfast -bf 3 -g 25 -pix_fmt yuv420p '" +
        clip.path + "'";
    // The probe runs only if ffmpeg exited with 0.
    const bool ok = std::system(make.c_str()) == 0 && Probe(clip);
    if (!ok) {
        std::fprintf(stderr, "could not make or read the clip\n");
        unlink(clip.path.c_str());
        rmdir(folder);
        return 1;
    }
    std::vector<int32_t> inOrder, jumps;
    for (int32_t f = 0; f < clip.frames; ++f)
        inOrder.push_back(f);
    for (int32_t f = 0; f < clip.frames; f += kStep)
        jumps.push_back(f);
    std::printf("clip: %dx%d, %d frames; %d repetitions, medians\n", clip.width, clip.height, clip.frames,
                kRepetitions);
    const double order = Compare("in order", clip, inOrder);
    const double jump = Compare("every 37th", clip, jumps);
    // A missed target is only printed; the exit status stays 0.
    std::printf("targets: in order >= 0.9x (%s), every 37th >= 1x (%s)\n", order >= 0.9 ? "met" : "missed",
                jump >= 1.0 ? "met" : "missed");
    // The file goes first, because rmdir removes only empty folders.
    unlink(clip.path.c_str());
    rmdir(folder);
    return 0;
}
