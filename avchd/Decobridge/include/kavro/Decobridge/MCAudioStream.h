// An audio elementary stream turned into blocks of PCM: MPEG audio (format
// code 2) decoded by the MPEG audio decoder, LPCM (code 9) passed through as
// it comes (big-endian), and AC-3 (code 3 and any other) decoded by the
// platform's AC-3 codec component into float stereo, converted to 16-bit
// pairs when handed out.
//
// Ownership: blocks handed out are new buffers owned by the caller.
// Threading: none inside (see MainConceptStreamInfo).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/Decobridge/MainConceptStreamInfo.h"
#include "kavro/compat/audiotoolbox/AudioCodec.h"

namespace kavro::decobridge {

using ByteBuffer = std::vector<uint8_t>;

// Decoder types.
constexpr uint32_t kAudioDecoderLPCM = 0x6C70636D;  // 'lpcm'
constexpr uint32_t kAudioDecoderMP2 = 0x2E6D7032;   // '.mp2'

class MCAudioStream : public MainConceptStreamInfo {
public:
    MCAudioStream() = default;
    ~MCAudioStream() override;

    // Attaches the stream with its demultiplexer format code.
    void initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo, int32_t format);

    // Opens the MPEG audio decoder; the type follows the format code.
    // Returns: true when opened (status 2).
    bool openAudioDecode();
    bool openAudioDecode(uint32_t decoderType);
    // Returns: true (status 3) when the audio parameters are known and an
    // output area of a size above 0 is set up.
    bool readAudioHeader(const uint8_t* bytes, int32_t maxSize);
    // Returns: true when the decoder reported the header as parsed.
    bool initializeDecodeBuffers(bool force);
    // Opens and initialises the AC-3 component (none when not installed).
    void setUpDecoder();
    // Decodes until a block is ready or the data run out.
    void readAudio(int32_t maxSize);
    // Returns: the collected audio, or null when none.
    std::unique_ptr<ByteBuffer> getAudioData();

    void setGain(float gain) { audioGain_ = gain; }
    float gain() const { return audioGain_; }
    // Returns: the sample rate in Hz, or 0 before a header is known.
    uint32_t bitRate() const { return audioHeader_ ? audioRate_ : 0; }
    uint32_t numChannels();
    uint32_t bitDepth() const { return audioHeader_ ? audioHeader_->bits_per_sample : 0; }
    uint32_t audioFlags() const { return audioDecoderType_ == kAudioDecoderLPCM ? 6 : 4; }
    uint32_t audioDecoderType() const { return audioDecoderType_; }
    bool frameComplete() const { return frameComplete_; }
    bool EOS() const { return eosReached_; }
    int32_t compressedFrameSize() const { return bytesInSample_; }
    bool hasCodecComponent() const { return audioDecoder_ != nullptr; }

private:
    uint32_t request(uint32_t code, void* data = nullptr, uint32_t size = 0);
    // Bytes of one second of output for a new collecting buffer.
    size_t secondOfOutput(bool ac3) const;
    void readAc3(int32_t n, bool& consumed);
    void readMpeg(int32_t n, bool& consumed);
    void closeComponent();

    [[maybe_unused]] int32_t chunksDecoded_ = 0;  // kept with the stream's state; nothing reads it
    ByteBuffer audioBuffer_;
    aud_frame_hdr* audioHeader_ = nullptr;  // the decoder's
    mc_out_area outBuffer_{};
    ByteBuffer outStorage_;  // outBuffer_.bfr
    uint32_t outBufferUsed_ = 0;
    bool eosReached_ = false;
    bool frameComplete_ = false;
    audiotoolbox::AudioCodec audioDecoder_ = nullptr;
    audiotoolbox::AudioStreamBasicDescription outAsbd_{};
    uint32_t audioDecoderType_ = 0;
    uint32_t audioRate_ = 48000;
    uint32_t numChannels_ = 0;
    float audioGain_ = 0.9f;
    int32_t bytesInSample_ = 0;
};

// The AC-3 block conversion of getAudioData: pairs of 32-bit floats (left,
// right) become 32-bit words holding round(v × 32767 × gain) of the left
// sample in the upper 16 bits and of the right in the lower, each
// saturated to −32768 … 32767 (NaN gives 0). A trailing part shorter than a
// pair is dropped.
void ConvertFloatPairs(ByteBuffer& buffer, float gain);

}  // namespace kavro::decobridge
