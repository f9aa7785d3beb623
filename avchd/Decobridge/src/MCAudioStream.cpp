#include "kavro/Decobridge/MCAudioStream.h"

#include <cmath>
#include <cstring>

#include "kavro/Decobridge/DecobridgeLog.h"

namespace kavro::decobridge {

namespace at = kavro::audiotoolbox;

MCAudioStream::~MCAudioStream() {
    closeComponent();
    closeDecoder();
}

void MCAudioStream::closeComponent() {
    if (audioDecoder_) {
        at::CloseComponent(audioDecoder_);
        audioDecoder_ = nullptr;
    }
}

void MCAudioStream::initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo, int32_t format) {
    MainConceptStreamInfo::initWithStream(stream, program, fifo);
    streamType_ = format;
    audioRate_ = 48000;
    audioGain_ = 0.9f;
}

uint32_t MCAudioStream::request(uint32_t code, void* data, uint32_t size) {
    return decodeBufStream_ ? decodeBufStream_->auxinfo(decodeBufStream_, 0, code, data, size) : 0;
}

bool MCAudioStream::openAudioDecode() {
    const uint32_t type = streamType_ == 9 ? kAudioDecoderLPCM : streamType_ == 2 ? kAudioDecoderMP2 : 0;
    return openAudioDecode(type);
}

bool MCAudioStream::openAudioDecode(uint32_t decoderType) {
    closeDecoder();
    decodeBufStream_ = open_MPEGin_Audio_stream_ex(get_rc, 0, 0);
    if (!decodeBufStream_) {
        return false;
    }
    audioDecoderType_ = decoderType;
    if (decoderType != kAudioDecoderLPCM && decoderType != kAudioDecoderMP2) {
        audioDecoderType_ = 0;
        request(MC_REQ_INIT);
    }
    status_ = 2;
    return true;
}

size_t MCAudioStream::secondOfOutput(bool ac3) const {
    if (ac3 && outAsbd_.mBytesPerFrame > 0 && outAsbd_.mSampleRate > 0) {
        return static_cast<size_t>(outAsbd_.mBytesPerFrame * outAsbd_.mSampleRate);
    }
    return audioHeader_ ? size_t(audioHeader_->bytes_per_sample) * audioRate_ : 0;
}

bool MCAudioStream::initializeDecodeBuffers(bool force) {
    const bool success = request(MC_REQ_PARSE_STATE) == 1;
    aud_frame_hdr* header = nullptr;
    request(MC_REQ_GET_AUDIO_HDR, &header, sizeof header);
    audioHeader_ = header;
    if (audioHeader_) {
        audioHeader_->sample_rate = 48000;
        numChannels_ = audioHeader_->channels;
    }
    audioRate_ = 48000;
    eosReached_ = false;
    frameComplete_ = false;
    if (!force && !success) {
        return false;
    }
    audioBuffer_ = ByteBuffer();
    audioBuffer_.reserve(secondOfOutput(audioDecoderType_ == 0));
    return success;
}

void MCAudioStream::setUpDecoder() {
    closeComponent();
    if (!audioHeader_) {
        return;
    }
    at::ComponentDescription d{at::kAudioDecoderComponentType, at::kAudioFormatAC3, 0, 0, 0};
    at::Component c = at::FindNextComponent(nullptr, &d);
    if (!c || at::OpenComponent(c, &audioDecoder_) != at::kNoErr) {
        audioDecoder_ = nullptr;
    }
    at::AudioStreamBasicDescription in{};
    in.mSampleRate = audioHeader_->sample_rate;
    in.mFormatID = at::kAudioFormatAC3;
    in.mFramesPerPacket = audioHeader_->samples_per_frame;
    in.mChannelsPerFrame = audioHeader_->channels;
    in.mBitsPerChannel = audioHeader_->bits_per_sample;
    outAsbd_ = at::AudioStreamBasicDescription{};
    outAsbd_.mSampleRate = audioHeader_->sample_rate;
    outAsbd_.mFormatID = at::kAudioFormatLinearPCM;
    outAsbd_.mFormatFlags = 9;
    outAsbd_.mBytesPerPacket = 2 * audioHeader_->channels;
    outAsbd_.mFramesPerPacket = 1;
    outAsbd_.mBytesPerFrame = 2 * audioHeader_->channels;
    outAsbd_.mChannelsPerFrame = audioHeader_->channels;
    outAsbd_.mBitsPerChannel = 16;
    if (audioDecoder_) {
        at::AudioCodecInitialize(audioDecoder_, &in, &outAsbd_, nullptr, 0);
    }
}

bool MCAudioStream::readAudioHeader(const uint8_t* bytes, int32_t maxSize) {
    const int32_t n = bytesInFifo_ < maxSize ? bytesInFifo_ : maxSize;
    if (!decodeBufStream_ || !bytes || n <= 0) {
        return false;
    }
    request(MC_REQ_HEADER_RESET);
    const uint32_t took = decodeBufStream_->copybytes(decodeBufStream_, const_cast<uint8_t*>(bytes), uint32_t(n));
    const bool ac3 = audioDecoderType_ == 0;
    if (took == 0) {
        if (bytesInFifo_ < 32769) {
            return false;
        }
        if (!ac3) {
            Log("Error copyBytes fifo(lpcm) %d", bytesInFifo_);
        }
    }
    initializeDecodeBuffers(true);
    if (ac3) {
        setUpDecoder();
    } else {
        request(MC_REQ_HEADER_CHECK);
    }
    if (!audioHeader_) {
        return false;
    }
    const uint64_t area = uint64_t(audioHeader_->channels) * audioRate_ * audioHeader_->bits_per_sample / 2;
    if (area == 0 || area > INT32_MAX) {
        Log("Refused audio header: %u channels, %u bits", audioHeader_->channels, audioHeader_->bits_per_sample);
        return false;
    }
    outStorage_.assign(size_t(area), 0);
    outBuffer_.bfr = outStorage_.data();
    outBuffer_.bfr_size = static_cast<uint32_t>(area);
    outBufferUsed_ = 0;
    status_ = 3;
    return true;
}

void MCAudioStream::readAc3(int32_t n, bool& consumed) {
    if (audioDecoder_) {
        at::AudioStreamBasicDescription format{};
        uint32_t size = sizeof format;
        if (at::AudioCodecGetProperty(audioDecoder_, at::kAudioCodecInputFormatProperty, &size, &format) ==
                at::kNoErr &&
            format.mBytesPerPacket > uint32_t(n)) {
            return;  // a whole frame is not there yet
        }
    }
    uint8_t* window = requestData(n);
    if (!window) {
        return;
    }
    if (!audioDecoder_) {
        confirmData(n);
        eosReached_ = true;
        consumed = true;
        return;
    }
    uint32_t bytes = uint32_t(n);
    uint32_t packets = 1;
    const at::AudioStreamPacketDescription packet{0, 0, uint32_t(n)};
    const at::OSStatus err = at::AudioCodecAppendInputData(audioDecoder_, window, &bytes, &packets, &packet);
    if (err != at::kNoErr) {
        Log("Error appending %ld", static_cast<long>(err));
        return;
    }
    if (bytes == 0) {
        return;
    }
    uint32_t status = at::kProduceSuccessHasMore;
    while (status == at::kProduceSuccessHasMore && outBufferUsed_ < outStorage_.size()) {
        uint32_t produced = static_cast<uint32_t>(outStorage_.size() - outBufferUsed_);
        uint32_t outPackets = produced / 8;
        const at::OSStatus e = at::AudioCodecProduceOutputPackets(audioDecoder_, outStorage_.data() + outBufferUsed_,
                                                                  &produced, &outPackets, nullptr, &status);
        if (e != at::kNoErr) {
            Log("Error cres %ld size %ld", static_cast<long>(e), static_cast<long>(produced));
            break;
        }
        outBufferUsed_ += produced;
        if (produced == 0) {
            break;  // the area is full: the rest waits for the next pass
        }
    }
    bytesInSample_ += static_cast<int32_t>(bytes);
    confirmData(static_cast<int32_t>(bytes));
    consumed = true;
    if (status == at::kProduceSuccess) {
        at::AudioStreamBasicDescription format{};
        uint32_t size = sizeof format;
        if (at::AudioCodecGetProperty(audioDecoder_, at::kAudioCodecInputFormatProperty, &size, &format) ==
                at::kNoErr &&
            format.mSampleRate > 0) {
            audioHeader_->sample_rate = static_cast<uint32_t>(format.mSampleRate);
            audioHeader_->channels = format.mChannelsPerFrame;
            audioHeader_->bits_per_sample = format.mBitsPerChannel;
            audioRate_ = audioHeader_->sample_rate;
            // The blocks carry what the component delivers.
            numChannels_ = format.mChannelsPerFrame;
        }
        frameComplete_ = true;
        audioBuffer_.insert(audioBuffer_.end(), outStorage_.begin(), outStorage_.begin() + outBufferUsed_);
        std::memset(outStorage_.data(), 0, outBufferUsed_);
        outBufferUsed_ = 0;
    }
}

void MCAudioStream::readMpeg(int32_t n, bool& consumed) {
    const uint64_t area = uint64_t(numChannels()) * audioRate_ * (audioHeader_ ? audioHeader_->bits_per_sample : 0) / 8;
    outBuffer_.bfr = outStorage_.data();
    outBuffer_.bfr_size = static_cast<uint32_t>(std::min<uint64_t>(area, outStorage_.size()));
    request(MC_REQ_SET_OUTPUT, &outBuffer_, sizeof outBuffer_);
    uint8_t* window = requestData(n);
    if (!window) {
        return;
    }
    const uint32_t took = decodeBufStream_->copybytes(decodeBufStream_, window, uint32_t(n));
    bytesInSample_ += static_cast<int32_t>(took);
    if (audioDecoderType_ == kAudioDecoderMP2) {
        const uint32_t produced = std::min<uint32_t>(outBuffer_.bfr_size, static_cast<uint32_t>(outStorage_.size()));
        if (produced != 0) {
            audioBuffer_.insert(audioBuffer_.end(), outStorage_.begin(), outStorage_.begin() + produced);
            frameComplete_ = true;
        }
    } else if (took > 0) {
        audioBuffer_.insert(audioBuffer_.end(), window, window + took);
        const uint32_t frame = audioHeader_ ? audioHeader_->bytes_per_sample : 0;
        frameComplete_ = frame != 0 && audioBuffer_.size() % frame == 0;
    }
    confirmData(static_cast<int32_t>(took));
    request(MC_REQ_PARSE_STATE);
    consumed = took > 0;
}

void MCAudioStream::readAudio(int32_t maxSize) {
    if (frameComplete_ || !decodeBufStream_ || status_ != 3) {
        return;
    }
    bool consumed = true;
    while (consumed && bytesInFifo_ > 0 && !frameComplete_) {
        consumed = false;
        const int32_t n = maxSize < bytesInFifo_ ? maxSize : bytesInFifo_;
        if (n <= 0) {
            break;
        }
        if (audioDecoderType_ == 0) {
            readAc3(n, consumed);
        } else {
            readMpeg(n, consumed);
        }
    }
}

uint32_t MCAudioStream::numChannels() {
    if (numChannels_ == 0 && audioHeader_) {
        numChannels_ = audioHeader_->channels;
    }
    return numChannels_;
}

std::unique_ptr<ByteBuffer> MCAudioStream::getAudioData() {
    bytesInSample_ = 0;
    if (audioBuffer_.empty()) {
        return nullptr;
    }
    auto block = std::make_unique<ByteBuffer>(std::move(audioBuffer_));
    const bool ac3 = audioDecoderType_ == 0;
    audioBuffer_ = ByteBuffer();
    if (ac3) {
        audioBuffer_.reserve(secondOfOutput(true));
    } else if (audioHeader_) {
        audioBuffer_.reserve(size_t(numChannels()) * audioRate_ * audioHeader_->bits_per_sample);
    }
    frameComplete_ = false;
    if (ac3) {
        ConvertFloatPairs(*block, audioGain_);
    }
    return block;
}

void ConvertFloatPairs(ByteBuffer& buffer, float gain) {
    auto sample = [gain](float v) -> uint32_t {
        const double scaled = std::nearbyint(double(v) * 32767.0 * double(gain));
        int32_t s = 0;
        if (!std::isnan(scaled)) {
            s = scaled > 32767.0 ? 32767 : scaled < -32768.0 ? -32768 : static_cast<int32_t>(scaled);
        }
        return static_cast<uint32_t>(s) & 0xFFFFu;
    };
    const size_t pairs = buffer.size() / 8;
    for (size_t i = 0; i < pairs; ++i) {
        float lr[2];
        std::memcpy(lr, buffer.data() + 8 * i, 8);
        const uint32_t word = (sample(lr[0]) << 16) | sample(lr[1]);
        std::memcpy(buffer.data() + 4 * i, &word, 4);
    }
    buffer.resize(pairs * 4);
}

}  // namespace kavro::decobridge
