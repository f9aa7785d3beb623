/*
 * Reads the audio properties of a media file with libavformat and answers queries about them from
 * memory. Open probes the file, copies the properties of one audio stream into a Stream and closes
 * the file again before it returns. The getters therefore touch no file: each passes through Ask,
 * which checks the parser's state and the out pointer before a small lambda reads the copy. Open
 * must succeed before a getter can answer, and Close must come before the next successful Open.
 */
#include "kavro/player/SXMediaPlayerFileHeaderParserAudible.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

using namespace SXMediaPlayerError;
using Parser = SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport;

// What the parser keeps of the open file's first audio stream.
struct Parser::Stream {
    unsigned int sampleRate = 0;
    unsigned int channels = 0;
    // Stays 0 when libavformat reports no sample width; the sample and frame sizes are then 0 too.
    unsigned int bitsPerSample = 0;
    unsigned int dataFormat = 0;
    // Length in sample frames, one per sampling instant whatever the channel count; 0 when
    // unknown.
    unsigned long long frames = 0;
};

namespace {

// libavformat's code keeps the first character in the lowest byte.
unsigned int FourCCFromTag(unsigned int tag) {
    // Reverses the four bytes, so the first character ends up highest: 0x64636261 becomes
    // 0x61626364.
    return (tag & 0xFFu) << 24 | (tag & 0xFF00u) << 8 | (tag & 0xFF0000u) >> 8 | tag >> 24;
}

}  // namespace

Parser::SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport() = default;

Parser::~SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport() {
    Close();
}

SXMediaPlayerError::Type Parser::Open(const std::string& fileName) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // An open parser keeps its current stream and refuses the second file.
    if (stream_)
        return ERROR_FILE_IO;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, fileName.c_str(), nullptr, nullptr) != 0)
        return ERROR_OP_FAILED;
    auto result = ERROR_OP_FAILED;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        // libavformat chooses the stream it rates best, not necessarily the first; a negative
        // index means no usable audio, and Open fails.
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* s = context->streams[index];
            const AVCodecParameters* p = s->codecpar;
            auto stream = std::make_unique<Stream>();
            stream->sampleRate = p->sample_rate > 0 ? static_cast<unsigned int>(p->sample_rate) : 0;
            stream->channels = p->ch_layout.nb_channels > 0 ? static_cast<unsigned int>(p->ch_layout.nb_channels) : 0;
            // The raw width is preferred because it counts the meaningful bits: 24-bit audio
            // stored in 32-bit samples gives 24.
            const int bits = p->bits_per_raw_sample > 0 ? p->bits_per_raw_sample : p->bits_per_coded_sample;
            stream->bitsPerSample = bits > 0 ? static_cast<unsigned int>(bits) : 0;
            stream->dataFormat = FourCCFromTag(p->codec_tag);
            int64_t frames = 0;
            // The rate is the divisor of the target time base, so without one the length stays 0.
            if (stream->sampleRate != 0) {
                const AVRational perSample{1, p->sample_rate};
                // The stream's own duration comes first, then the container's in microseconds:
                // 2500000 at 48000 Hz gives 120000 frames.
                if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                    frames = av_rescale_q(s->duration, s->time_base, perSample);
                else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
                    frames = av_rescale_q(context->duration, AVRational{1, AV_TIME_BASE}, perSample);
            }
            stream->frames = frames > 0 ? static_cast<unsigned long long>(frames) : 0;
            // Set only once filled, so a failed Open leaves the parser without a stream.
            stream_ = std::move(stream);
            fileName_ = fileName;
            result = ERROR_OKAY;
        }
    }
    // Reached on success and failure alike once the file has opened; Stream holds plain values, so
    // nothing points into the freed context.
    avformat_close_input(&context);
    return result;
}

SXMediaPlayerError::Type Parser::Close() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    stream_.reset();
    fileName_.clear();
    return ERROR_OKAY;
}

bool Parser::HasAudio() {
    return valid_ && stream_ != nullptr;
}

// Shared gate of the getters. When a check fails, the out value is left untouched.
template <typename Query>
SXMediaPlayerError::Type Parser::Ask(unsigned int* out, Query query) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!stream_)
        return ERROR_INVALID_OP;
    if (!out)
        return ERROR_INVALID_ARG;
    return query(*stream_, out);
}

// Whole bytes per sample, rounded up: 20 bits give (20 + 7) / 8 = 3. The track number is ignored,
// here and in the other getters that take one.
SXMediaPlayerError::Type Parser::GetAudioSampleSize(unsigned int, unsigned int* bytes) {
    return Ask(bytes, [](const Stream& s, unsigned int* out) {
        *out = (s.bitsPerSample + 7) / 8;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioBitsPerSample(unsigned int, unsigned int* bits) {
    return Ask(bits, [](const Stream& s, unsigned int* out) {
        // Widths that do not fit in 16 bits are refused.
        if (s.bitsPerSample > 65535)
            return ERROR_OP_FAILED;
        *out = s.bitsPerSample;
        return ERROR_OKAY;
    });
}

// Rounds each sample up before multiplying by the channels: 20 bits in stereo take 6 bytes, not 5.
SXMediaPlayerError::Type Parser::GetAudioFrameSize(unsigned int, unsigned int* bytes) {
    return Ask(bytes, [](const Stream& s, unsigned int* out) {
        *out = (s.bitsPerSample + 7) / 8 * s.channels;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioNumberOfChannels(unsigned int, unsigned int* channels) {
    return Ask(channels, [](const Stream& s, unsigned int* out) {
        *out = s.channels;
        return ERROR_OKAY;
    });
}

// Open keeps a single stream, so the count is 1 however many the file has.
SXMediaPlayerError::Type Parser::GetAudioNumberOfTracks(unsigned int* tracks) {
    return Ask(tracks, [](const Stream&, unsigned int* out) {
        *out = 1;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioSampleRate(unsigned int, unsigned int* rate) {
    return Ask(rate, [](const Stream& s, unsigned int* out) {
        *out = s.sampleRate;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioDataFormat(unsigned int, unsigned int* format) {
    return Ask(format, [](const Stream& s, unsigned int* out) {
        *out = s.dataFormat;
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioDuration(unsigned int, unsigned int* frames) {
    // Only the low 32 bits are returned: 4294967301 frames read as 5.
    return Ask(frames, [](const Stream& s, unsigned int* out) {
        *out = static_cast<unsigned int>(s.frames & 0xFFFFFFFFull);
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type Parser::GetAudioEndian(unsigned int, unsigned int* endian) {
    // The answer is fixed, yet still needs an open stream.
    return Ask(endian, [](const Stream&, unsigned int* out) {
        *out = 1;
        return ERROR_OKAY;
    });
}
