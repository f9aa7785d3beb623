/*
 * Offers libavcodec's AC-3 decoder through a component interface: a table lookup finds the
 * component, opening it creates an instance, and that instance carries all state between calls.
 * Appending only queues bytes; decoding happens when output is asked for, which cuts the queue
 * into whole frames, decodes them, converts them to stereo floats and hands out as much as the
 * caller's buffer holds. An instance must be initialised before it takes input or produces output.
 * What does not fit, on either side, waits in the instance for a later call.
 */
#include "kavro/compat/audiotoolbox/AudioCodec.h"

#include "kavro/compat/mcsdk/FrameHeaders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

namespace kavro::audiotoolbox {

struct ComponentRecord {
    OSType type;
    OSType subType;
    const char* name;
};

struct ComponentInstanceRecord {
    bool initialised = false;
    AudioStreamBasicDescription input{};
    AVCodecContext* ctx = nullptr;
    SwrContext* swr = nullptr;
    // What `swr` was set up for: a frame of another layout, format or rate
    // gets a new converter.
    AVChannelLayout swrLayout{};
    int swrFormat = -1;
    int swrRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> input_;  // appended, not yet parsed
    std::vector<float> output_;   // decoded stereo pairs, not yet delivered
    size_t delivered_ = 0;        // floats of output_ already handed out

    // The free functions accept null members, so OpenComponent can delete an instance that was
    // only partly set up.
    ~ComponentInstanceRecord() {
        avcodec_free_context(&ctx);
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

namespace {

constexpr ComponentRecord kComponents[] = {{kAudioDecoderComponentType, kAudioFormatAC3, "ac-3"}};
// Upper limit of the bytes queued in one instance, 1,048,576; AudioCodecAppendInputData takes no
// more than fits under it.
constexpr size_t kMaxPendingInput = 1 << 20;

bool Disabled(const ComponentRecord& c) {
    const char* env = std::getenv("KAVRO_AUDIO_COMPONENTS_DISABLED");
    if (!env) {
        return false;
    }
    // Commas around both the list and the name make only whole entries match: "ac-3,x" becomes
    // ",ac-3,x," and contains ",ac-3,", while "ac-34" does not match. Spaces are not trimmed, so
    // "x, ac-3" does not match either.
    const std::string list = std::string(",") + env + ",";
    return list.find(std::string(",") + c.name + ",") != std::string::npos;
}

// Appends the decoded frame to output_ as interleaved stereo floats, reusing the converter while
// the frame's layout, sample format and rate stay the same.
void Convert(ComponentInstanceRecord& c) {
    if (c.swr && (av_channel_layout_compare(&c.swrLayout, &c.frame->ch_layout) != 0 || c.swrFormat != c.frame->format ||
                  c.swrRate != c.frame->sample_rate)) {
        swr_free(&c.swr);
    }
    if (!c.swr) {
        // Input and output rates are equal, so only the layout and sample format change and a
        // frame yields no more samples than it brought in.
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&c.swr, &stereo, AV_SAMPLE_FMT_FLT, c.frame->sample_rate, &c.frame->ch_layout,
                            static_cast<AVSampleFormat>(c.frame->format), c.frame->sample_rate, 0, nullptr);
        if (!c.swr || swr_init(c.swr) < 0) {
            // Freeing also sets the pointer to null, so the next frame tries to build a converter
            // again; this frame adds no output.
            swr_free(&c.swr);
            return;
        }
        av_channel_layout_uninit(&c.swrLayout);
        av_channel_layout_copy(&c.swrLayout, &c.frame->ch_layout);
        c.swrFormat = c.frame->format;
        c.swrRate = c.frame->sample_rate;
    }
    const size_t at = c.output_.size();
    // Makes room for the whole frame first, then cuts back to what was really written. A frame of
    // 1536 samples grows the vector by 3072 floats; a failed conversion shrinks it to its old
    // size, so it always holds whole pairs.
    c.output_.resize(at + size_t(c.frame->nb_samples) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(c.output_.data() + at);
    const int got = swr_convert(c.swr, &dst, c.frame->nb_samples, const_cast<const uint8_t**>(c.frame->extended_data),
                                c.frame->nb_samples);
    c.output_.resize(at + size_t(got > 0 ? got : 0) * 2);
    // From here on AudioCodecGetProperty reports the decoded stream's values in place of those
    // given at initialisation.
    c.input.mSampleRate = c.frame->sample_rate;
    c.input.mChannelsPerFrame = 2;
    c.input.mBitsPerChannel = 16;
}

// Decodes every whole AC-3 frame appended so far; bytes before a frame's
// sync word are skipped, a partial frame waits for the rest.
void DecodeAppended(ComponentInstanceRecord& c) {
    size_t at = 0;
    // A header is only tried with at least 7 bytes left; a shorter tail stays queued for the next
    // call.
    while (at + 7 <= c.input_.size()) {
        mcsdk::AudioFrameInfo info;
        if (!mcsdk::ParseAc3Header(c.input_.data() + at, c.input_.size() - at, info)) {
            ++at;
            continue;
        }
        if (at + info.frameBytes > c.input_.size()) {
            break;
        }
        c.input.mBytesPerPacket = info.frameBytes;
        // The packet borrows the queue's memory without a reference count, so libavcodec makes its
        // own copy when it is sent. The bytes can therefore be erased below.
        c.packet->data = c.input_.data() + at;
        c.packet->size = static_cast<int>(info.frameBytes);
        // A frame the decoder refuses is passed over, and decoding goes on with the one after it.
        if (avcodec_send_packet(c.ctx, c.packet) == 0) {
            while (avcodec_receive_frame(c.ctx, c.frame) == 0) {
                Convert(c);
                av_frame_unref(c.frame);
            }
        }
        at += info.frameBytes;
    }
    // Erasing once after the loop keeps the borrowed pointers valid during it. With two 768-byte
    // frames and 100 bytes of a third queued, 1536 bytes go and 100 stay.
    c.input_.erase(c.input_.begin(), c.input_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Component FindNextComponent(Component previous, const ComponentDescription* d) {
    if (!d) {
        return nullptr;
    }
    // With a previous component, entries are skipped up to and including it, and matching starts
    // at the one after. The comparison is by address, so `previous` must be a pointer this
    // function returned.
    bool after = previous == nullptr;
    for (const ComponentRecord& c : kComponents) {
        if (!after) {
            after = &c == previous;
            continue;
        }
        if ((d->componentType == 0 || d->componentType == c.type) &&
            (d->componentSubType == 0 || d->componentSubType == c.subType) && !Disabled(c)) {
            return &c;
        }
    }
    return nullptr;
}

OSStatus OpenComponent(Component component, ComponentInstance* instance) {
    if (!component || !instance) {
        return kBadComponentInstance;
    }
    auto* c = new (std::nothrow) ComponentInstanceRecord;
    if (!c) {
        return kAudioCodecUnspecifiedError;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AC3);
    c->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    if (!c->ctx || !c->packet || !c->frame || avcodec_open2(c->ctx, codec, nullptr) < 0) {
        delete c;
        return kAudioCodecUnspecifiedError;
    }
    *instance = c;
    return kNoErr;
}

OSStatus CloseComponent(ComponentInstance instance) {
    if (!instance) {
        return kBadComponentInstance;
    }
    delete instance;
    return kNoErr;
}

// Only the input description is kept; the output description and the cookie are ignored.
OSStatus AudioCodecInitialize(AudioCodec codec, const AudioStreamBasicDescription* input,
                              const AudioStreamBasicDescription*, const void*, uint32_t) {
    if (!codec || !input) {
        return kAudioCodecUnspecifiedError;
    }
    codec->input = *input;
    codec->initialised = true;
    return kNoErr;
}

OSStatus AudioCodecGetProperty(AudioCodec codec, uint32_t property, uint32_t* ioSize, void* out) {
    if (!codec || !ioSize || !out) {
        return kAudioCodecUnspecifiedError;
    }
    if (property != kAudioCodecInputFormatProperty) {
        return kAudioCodecUnknownPropertyError;
    }
    if (*ioSize < sizeof(AudioStreamBasicDescription)) {
        return kAudioCodecBadPropertySizeError;
    }
    std::memcpy(out, &codec->input, sizeof codec->input);
    *ioSize = sizeof codec->input;
    return kNoErr;
}

OSStatus AudioCodecAppendInputData(AudioCodec codec, const void* data, uint32_t* ioSize, uint32_t* ioPackets,
                                   const AudioStreamPacketDescription*) {
    if (!codec || !ioSize || (!data && *ioSize > 0)) {
        return kAudioCodecUnspecifiedError;
    }
    if (!codec->initialised) {
        return kAudioCodecStateError;
    }
    // Input beyond the limit is cut, not refused: with 1,048,000 bytes queued and 1000 offered,
    // 576 are taken and reported. The caller has to offer the rest again after producing output.
    const size_t room = kMaxPendingInput > codec->input_.size() ? kMaxPendingInput - codec->input_.size() : 0;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(*ioSize, room));
    if (take > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        codec->input_.insert(codec->input_.end(), bytes, bytes + take);
    }
    *ioSize = take;
    // The packet count is left as the caller gave it unless nothing at all was taken.
    if (ioPackets && take == 0) {
        *ioPackets = 0;
    }
    return kNoErr;
}

OSStatus AudioCodecProduceOutputPackets(AudioCodec codec, void* out, uint32_t* ioSize, uint32_t* ioPackets,
                                        AudioStreamPacketDescription*, uint32_t* status) {
    // A null buffer is allowed with a size of 0; such a call still decodes and reports through the
    // status whether output is waiting.
    if (!codec || !ioSize || !status || (!out && *ioSize > 0)) {
        if (status) {
            *status = kProduceFailure;
        }
        return kAudioCodecUnspecifiedError;
    }
    if (!codec->initialised) {
        *status = kProduceFailure;
        return kAudioCodecStateError;
    }
    DecodeAppended(*codec);
    const size_t waiting = codec->output_.size() - codec->delivered_;  // floats, always pairs
    // Only whole pairs of 8 bytes are delivered. With 3072 floats waiting and a 4096-byte buffer,
    // 512 of 1536 pairs go out, delivered_ moves on by 1024 and the status is
    // kProduceSuccessHasMore.
    const size_t pairs = std::min<size_t>(waiting / 2, *ioSize / (2 * sizeof(float)));
    if (pairs > 0) {  // nothing decoded yet leaves the buffer with no storage at all
        std::memcpy(out, codec->output_.data() + codec->delivered_, pairs * 2 * sizeof(float));
    }
    codec->delivered_ += pairs * 2;
    // The vector is emptied only once everything is delivered, so an empty output_ is what tells
    // the status below that nothing more waits.
    if (codec->delivered_ == codec->output_.size()) {
        codec->output_.clear();
        codec->delivered_ = 0;
    }
    *ioSize = static_cast<uint32_t>(pairs * 2 * sizeof(float));
    if (ioPackets) {
        *ioPackets = static_cast<uint32_t>(pairs);
    }
    *status = codec->output_.empty() ? kProduceSuccess : kProduceSuccessHasMore;
    return kNoErr;
}

}  // namespace kavro::audiotoolbox
