#include "kavro/compat/audiotoolbox/ExtAudioFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace kavro::audiotoolbox {

struct OpaqueExtAudioFile {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AudioStreamBasicDescription fileFormat{};
    AudioStreamBasicDescription client{};
    bool clientSet = false;
    int64_t lengthFrames = 0;  // at the file's rate
    // What the converter was set up to take in.
    AVSampleFormat converterFormat = AV_SAMPLE_FMT_NONE;
    int converterChannels = 0;
    int converterRate = 0;

    // Reading state. Converted client frames wait in `pending`, the first
    // of them being client frame `position`.
    std::vector<int16_t> pending;
    size_t pendingStart = 0;   // frames of `pending` already delivered
    int64_t position = 0;      // client frame of the next frame delivered
    int64_t converterOut = 0;  // client frame of the converter's next output frame
    int64_t feedFrom = 0;      // file frames before this one are not converted
    int64_t nextInput = 0;     // file frame of the next decoded frame, when it has no time stamp
    bool decoderDrained = false;
    bool converterFlushed = false;

    ~OpaqueExtAudioFile() {
        swr_free(&converter);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    int FileRate() const { return decoder->sample_rate; }
    int ClientRate() const { return static_cast<int>(client.mSampleRate); }
    uint32_t ClientChannels() const { return client.mChannelsPerFrame; }
};

namespace {

// The highest sample rate taken, of a file or of a client format: beyond it
// a rate is a damaged header, and a resampler built from it would be huge.
constexpr int kMaxSampleRate = 768000;

using File = OpaqueExtAudioFile;

// libavformat's code keeps the first character in the lowest byte.
uint32_t FourCCFromTag(uint32_t tag) {
    return (tag & 0xFFu) << 24 | (tag & 0xFF00u) << 8 | (tag & 0xFF0000u) >> 8 | tag >> 24;
}

bool IsPcm(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && d->name && std::strncmp(d->name, "pcm_", 4) == 0;
}

AudioStreamBasicDescription DescribeFile(const AVCodecParameters* p) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = p->sample_rate;
    d.mChannelsPerFrame = p->ch_layout.nb_channels > 0 ? static_cast<uint32_t>(p->ch_layout.nb_channels) : 0;
    if (IsPcm(p->codec_id)) {
        d.mFormatID = kAudioFormatLinearPCM;
        const int bits = av_get_bits_per_sample(p->codec_id);
        d.mBitsPerChannel = bits > 0 ? static_cast<uint32_t>(bits) : 0;
        d.mFramesPerPacket = 1;
        d.mBytesPerFrame = d.mBitsPerChannel / 8 * d.mChannelsPerFrame;
        d.mBytesPerPacket = d.mBytesPerFrame;
        d.mFormatFlags = kAudioFormatFlagIsPacked | (bits > 8 ? kAudioFormatFlagIsSignedInteger : 0);
    } else {
        d.mFormatID = p->codec_id == AV_CODEC_ID_AAC ? FourCC("aac ") : FourCCFromTag(p->codec_tag);
        d.mFramesPerPacket = p->frame_size > 0 ? static_cast<uint32_t>(p->frame_size) : 0;
    }
    return d;
}

// The stream's length in frames of its own rate, from the container.
int64_t LengthFrames(const AVFormatContext* format, const AVStream* s) {
    const int rate = s->codecpar->sample_rate;
    if (rate <= 0)
        return 0;
    const AVRational perFrame{1, rate};
    // An AVI stream header's length counts the stream's own time units
    // (blocks of PCM, bytes of constant-rate compressed audio), which
    // libavformat keeps as the stream's frame count and does not turn into
    // a duration; the container's duration is then the video's.
    const bool aviLength = std::strcmp(format->iformat->name, "avi") == 0 && s->nb_frames > 0;
    int64_t frames = 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        frames = av_rescale_q(s->duration, s->time_base, perFrame);
    else if (aviLength)
        frames = av_rescale_q(s->nb_frames, s->time_base, perFrame);
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        frames = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, perFrame);
    return std::max<int64_t>(frames, 0);
}

// A converter from the decoder's output to the client format, new.
bool MakeConverter(File& f) {
    swr_free(&f.converter);
    AVChannelLayout in{};
    if (f.decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f.decoder->ch_layout) == 0)
        av_channel_layout_default(&in, f.decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &f.decoder->ch_layout);
    AVChannelLayout out{};
    if (static_cast<uint32_t>(in.nb_channels) == f.ClientChannels())
        av_channel_layout_copy(&out, &in);
    else
        av_channel_layout_default(&out, static_cast<int>(f.ClientChannels()));
    const bool ok = swr_alloc_set_opts2(&f.converter, &out, AV_SAMPLE_FMT_S16, f.ClientRate(), &in,
                                        f.decoder->sample_fmt, f.FileRate(), 0, nullptr) == 0 &&
                    swr_init(f.converter) >= 0;
    f.converterFormat = f.decoder->sample_fmt;
    f.converterChannels = in.nb_channels;
    f.converterRate = f.FileRate();
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!ok)
        swr_free(&f.converter);
    return ok;
}

// Appends converted frames to `pending`, dropping those before `position`.
void Append(File& f, const int16_t* samples, int frames) {
    const uint32_t channels = f.ClientChannels();
    // Waiting frames run up to converterOut; without any, the frames before
    // `position` are dropped.
    const int64_t waiting = static_cast<int64_t>(f.pending.size() / channels - f.pendingStart);
    const int64_t skip = std::clamp<int64_t>(f.position + waiting - f.converterOut, 0, frames);
    f.pending.insert(f.pending.end(), samples + skip * channels, samples + static_cast<int64_t>(frames) * channels);
    f.converterOut += frames;
}

// Runs `frames` input frames (null: the converter's tail) through the
// converter. False when it fails.
bool Convert(File& f, const uint8_t** input, int frames) {
    // A converter that could not be made again (after a seek) reads nothing.
    if (f.converter == nullptr)
        return false;
    const int room = swr_get_out_samples(f.converter, frames);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    std::vector<int16_t> out(static_cast<size_t>(room) * f.ClientChannels());
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int made = swr_convert(f.converter, outPlanes, room, input, frames);
    if (made < 0)
        return false;
    Append(f, out.data(), made);
    return true;
}

// Converts the decoded frame, without the file frames before feedFrom.
bool ConvertFrame(File& f) {
    const AVFrame* fr = f.frame;
    int64_t start = f.nextInput;
    if (fr->pts != AV_NOPTS_VALUE)
        start = av_rescale_q(fr->pts, f.format->streams[f.stream]->time_base, AVRational{1, f.FileRate()});
    f.nextInput = start + fr->nb_samples;
    const int64_t skip = std::clamp<int64_t>(f.feedFrom - start, 0, fr->nb_samples);
    if (skip >= fr->nb_samples)
        return true;
    f.feedFrom = std::max(f.feedFrom, start + fr->nb_samples);
    const AVSampleFormat format = static_cast<AVSampleFormat>(fr->format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = fr->ch_layout.nb_channels;
    if (bytes <= 0 || channels <= 0 || channels > AV_NUM_DATA_POINTERS * 8)
        return false;
    // A stream whose layout changes part way cannot go through the converter
    // made for its start: it would read planes the frame does not have.
    if (format != f.converterFormat || channels != f.converterChannels ||
        (fr->sample_rate > 0 && fr->sample_rate != f.converterRate))
        return false;
    std::vector<const uint8_t*> planes(static_cast<size_t>(channels));
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels; ++c)
            planes[static_cast<size_t>(c)] = fr->extended_data[c] + skip * bytes;
    } else {
        planes[0] = fr->extended_data[0] + skip * bytes * channels;
    }
    return Convert(f, planes.data(), fr->nb_samples - static_cast<int>(skip));
}

// Decodes until more frames wait in `pending` or the file ends. Returns 1
// when frames were added, 0 at the end, -1 on failure.
int Produce(File& f) {
    const size_t before = f.pending.size();
    while (f.pending.size() == before) {
        if (f.converterFlushed)
            return 0;
        int r = avcodec_receive_frame(f.decoder, f.frame);
        if (r == 0) {
            const bool ok = ConvertFrame(f);
            av_frame_unref(f.frame);
            if (!ok)
                return -1;
            continue;
        }
        if (r == AVERROR_EOF) {
            if (!Convert(f, nullptr, 0))
                return -1;
            f.converterFlushed = true;
            continue;
        }
        if (r != AVERROR(EAGAIN))
            return -1;
        if (f.decoderDrained)
            return -1;  // the decoder wants input after being drained
        r = av_read_frame(f.format, f.packet);
        if (r < 0) {
            f.decoderDrained = true;
            avcodec_send_packet(f.decoder, nullptr);
            continue;
        }
        if (f.packet->stream_index == f.stream) {
            r = avcodec_send_packet(f.decoder, f.packet);
            // A damaged packet is skipped; the decoder goes on with the next.
            if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
                av_packet_unref(f.packet);
                return -1;
            }
        }
        av_packet_unref(f.packet);
    }
    return 1;
}

// Drops what is decoded and positions the reading at a client frame. A
// file that was never read yet starts as it is, without a seek.
OSStatus SeekClient(File& f, int64_t clientFrame, bool untouched = false) {
    const int64_t fileRate = f.FileRate(), clientRate = f.ClientRate();
    const int64_t fileFrame = av_rescale(clientFrame, fileRate, clientRate);
    // Decoding starts this far ahead, so that the frames wanted are whole
    // (a compressed frame needs its predecessor) and the converter's start
    // has passed.
    const int64_t preroll = std::max<int64_t>(4096, fileRate / 10);
    int64_t start = std::max<int64_t>(0, fileFrame - preroll);
    int64_t startClient = start;
    if (fileRate != clientRate) {
        // A start where both rates meet on a whole frame keeps the
        // converter's phase that of a read from the beginning.
        const int64_t g = std::gcd(fileRate, clientRate);
        const int64_t fileStep = fileRate / g, clientStep = clientRate / g;
        start = start / fileStep * fileStep;
        startClient = start / fileStep * clientStep;
    }
    if (!(untouched && clientFrame == 0)) {
        const AVStream* s = f.format->streams[f.stream];
        const AVRational perFrame{1, static_cast<int>(fileRate)};
        const int64_t ts = av_rescale_q(start, perFrame, s->time_base);
        // The start of the file is asked for a second ahead first, so that
        // a demuxer that can goes to its first packet, priming samples
        // included.
        const bool atStart =
            start == 0 && avformat_seek_file(f.format, f.stream, INT64_MIN,
                                             av_rescale_q(-fileRate, perFrame, s->time_base), ts, 0) >= 0;
        // An index whose audio entries carry no key flags (as some AVI
        // muxers write them) offers no key frame to go to; every audio
        // packet starts a frame the decoder can begin with, and the preroll
        // covers what a compressed frame takes from its predecessors.
        if (!atStart && avformat_seek_file(f.format, f.stream, INT64_MIN, ts, ts, 0) < 0 &&
            av_seek_frame(f.format, f.stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(f.format, f.stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return kExtAudioFileError_InvalidSeek;
        avcodec_flush_buffers(f.decoder);
    }
    if (!MakeConverter(f))
        return kAudioFileUnspecifiedError;
    f.pending.clear();
    f.pendingStart = 0;
    f.position = clientFrame;
    f.converterOut = startClient;
    f.feedFrom = start;
    f.nextInput = start;
    f.decoderDrained = false;
    f.converterFlushed = false;
    return kNoErr;
}

}  // namespace

OSStatus ExtAudioFileOpenURL(const char* path, ExtAudioFileRef* file) {
    if (!path || !file)
        return kParamErr;
    *file = nullptr;
    auto f = std::make_unique<File>();
    if (avformat_open_input(&f->format, path, nullptr, nullptr) != 0)
        return kAudioFileInvalidFileError;
    if (avformat_find_stream_info(f->format, nullptr) < 0)
        return kAudioFileInvalidFileError;
    f->stream = av_find_best_stream(f->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (f->stream < 0)
        return kAudioFileInvalidFileError;
    const AVCodecParameters* p = f->format->streams[f->stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    if (!codec || p->sample_rate <= 0 || p->sample_rate > kMaxSampleRate || p->ch_layout.nb_channels <= 0)
        return kAudioFileInvalidFileError;
    f->decoder = avcodec_alloc_context3(codec);
    f->packet = av_packet_alloc();
    f->frame = av_frame_alloc();
    if (!f->decoder || !f->packet || !f->frame || avcodec_parameters_to_context(f->decoder, p) < 0)
        return kAudioFileInvalidFileError;
    f->decoder->pkt_timebase = f->format->streams[f->stream]->time_base;
    if (avcodec_open2(f->decoder, codec, nullptr) < 0 || f->decoder->sample_rate <= 0 ||
        f->decoder->sample_rate > kMaxSampleRate || f->decoder->ch_layout.nb_channels <= 0)
        return kAudioFileInvalidFileError;
    // Other streams are not read at all.
    for (unsigned int i = 0; i < f->format->nb_streams; ++i)
        f->format->streams[i]->discard = static_cast<int>(i) == f->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    f->fileFormat = DescribeFile(p);
    f->lengthFrames = LengthFrames(f->format, f->format->streams[f->stream]);
    *file = f.release();
    return kNoErr;
}

OSStatus ExtAudioFileDispose(ExtAudioFileRef file) {
    if (!file)
        return kParamErr;
    delete file;
    return kNoErr;
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, uint32_t* ioSize, void* out) {
    if (!file || !ioSize || !out)
        return kParamErr;
    const void* source = nullptr;
    uint32_t size = 0;
    switch (property) {
        case kExtAudioFileProperty_FileLengthFrames:
            source = &file->lengthFrames;
            size = sizeof(file->lengthFrames);
            break;
        case kExtAudioFileProperty_FileDataFormat:
            source = &file->fileFormat;
            size = sizeof(AudioStreamBasicDescription);
            break;
        case kExtAudioFileProperty_ClientDataFormat:
            source = file->clientSet ? &file->client : &file->fileFormat;
            size = sizeof(AudioStreamBasicDescription);
            break;
        default:
            return kAudioFileUnsupportedPropertyError;
    }
    if (*ioSize < size)
        return kAudioFileBadPropertySizeError;
    std::memcpy(out, source, size);
    *ioSize = size;
    return kNoErr;
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, uint32_t size,
                                 const void* data) {
    if (!file || !data)
        return kParamErr;
    if (property != kExtAudioFileProperty_ClientDataFormat)
        return kAudioFileUnsupportedPropertyError;
    if (size != sizeof(AudioStreamBasicDescription))
        return kAudioFileBadPropertySizeError;
    AudioStreamBasicDescription d;
    std::memcpy(&d, data, sizeof(d));
    const bool deliverable = d.mFormatID == kAudioFormatLinearPCM && d.mBitsPerChannel == 16 &&
                             d.mChannelsPerFrame >= 1 && d.mChannelsPerFrame <= 16 &&
                             d.mBytesPerFrame == 2 * d.mChannelsPerFrame && d.mFramesPerPacket == 1 &&
                             d.mBytesPerPacket == d.mBytesPerFrame && d.mSampleRate >= 1 &&
                             d.mSampleRate <= kMaxSampleRate && (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
    if (!deliverable)
        return kExtAudioFileError_InvalidDataFormat;
    const AudioStreamBasicDescription previous = file->client;
    const bool wasSet = file->clientSet;
    file->client = d;
    file->clientSet = true;
    // Reading goes on at the same time in the new format.
    int64_t at = 0;
    if (wasSet)
        at =
            av_rescale(file->position, static_cast<int64_t>(d.mSampleRate), static_cast<int64_t>(previous.mSampleRate));
    if (SeekClient(*file, at, !wasSet) != kNoErr) {
        file->client = previous;
        file->clientSet = wasSet;
        return kExtAudioFileError_InvalidDataFormat;
    }
    return kNoErr;
}

OSStatus ExtAudioFileRead(ExtAudioFileRef file, uint32_t* ioFrames, AudioBufferList* data) {
    if (!file || !ioFrames || !data || data->mNumberBuffers < 1 || !data->mBuffers[0].mData)
        return kParamErr;
    if (!file->clientSet)
        return kExtAudioFileError_InvalidOperationOrder;
    const uint32_t channels = file->ClientChannels();
    const uint32_t frameBytes = channels * 2;
    const uint32_t wanted = std::min(*ioFrames, data->mBuffers[0].mDataByteSize / frameBytes);
    auto* out = static_cast<int16_t*>(data->mBuffers[0].mData);
    uint32_t done = 0;
    while (done < wanted) {
        size_t waiting = file->pending.size() / channels - file->pendingStart;
        if (waiting == 0) {
            file->pending.clear();
            file->pendingStart = 0;
            const int r = Produce(*file);
            if (r < 0) {
                *ioFrames = done;
                return kAudioFileUnspecifiedError;
            }
            if (r == 0)
                break;
            continue;
        }
        const size_t n = std::min<size_t>(waiting, wanted - done);
        std::memcpy(out + static_cast<size_t>(done) * channels, file->pending.data() + file->pendingStart * channels,
                    n * frameBytes);
        file->pendingStart += n;
        file->position += static_cast<int64_t>(n);
        done += static_cast<uint32_t>(n);
    }
    *ioFrames = done;
    return kNoErr;
}

OSStatus ExtAudioFileSeek(ExtAudioFileRef file, int64_t fileFrame) {
    if (!file)
        return kParamErr;
    if (!file->clientSet)
        return kExtAudioFileError_InvalidOperationOrder;
    if (fileFrame < 0)
        return kExtAudioFileError_InvalidSeek;
    return SeekClient(*file, av_rescale(fileFrame, file->ClientRate(), file->FileRate()));
}

OSStatus ExtAudioFileSeekClientFrame(ExtAudioFileRef file, int64_t clientFrame) {
    if (!file)
        return kParamErr;
    if (!file->clientSet)
        return kExtAudioFileError_InvalidOperationOrder;
    if (clientFrame < 0)
        return kExtAudioFileError_InvalidSeek;
    return SeekClient(*file, clientFrame);
}

}  // namespace kavro::audiotoolbox
