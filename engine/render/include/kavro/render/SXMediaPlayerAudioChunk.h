// One block of PCM audio: the samples that belong to one video frame of the
// playlist, or a working block inside the audio chain. Importers fill
// chunks, the audible renderer gains and mixes them, the spatial stage turns
// them into third-order ambisonics, the finishers back into speaker or
// headphone layouts, and the audio output plays them.
//
// Samples are 8-bit (signed byte, full scale 127), 10-, 12- or 16-bit
// (signed 16-bit slot, full scale 32767), 24-bit (4-byte slot, carried but
// never converted) or 32-bit float (full scale 1.0); stored frame by frame
// (interleaved) or channel by channel (planar). Chunks are pooled and reused
// (SXMediaPlayerAudioChunkManager), so every allocating operation re-shapes
// an existing chunk and keeps its memory when the new shape fits.
//
// Every conversion to 8- or 16-bit samples saturates to the sample range.
//
// Ownership: the chunk owns its sample memory (16-byte aligned). Threading:
// no lock; one thread at a time works on a chunk.
#pragma once

#include <cstdint>
#include <memory>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerGenericBuffer;

class SXMediaPlayerAudioChunk {
public:
    using BitDepth = SXMediaPlayerEnums::BitDepth;
    using Endian = SXMediaPlayerEnums::Endian;
    using AudioChannelLayout = SXMediaPlayerEnums::AudioChannelLayout;
    using Type = SXMediaPlayerError::Type;

    // An empty, valid chunk: no samples, every field 0.
    SXMediaPlayerAudioChunk();
    SXMediaPlayerAudioChunk(const SXMediaPlayerAudioChunk&) = delete;
    SXMediaPlayerAudioChunk& operator=(const SXMediaPlayerAudioChunk&) = delete;
    virtual ~SXMediaPlayerAudioChunk();

    // Results: 1 (ERROR_INVALID_OBJECT) when the chunk is not valid, 2
    // (ERROR_INVALID_ARG) for a bad argument or a null output.

    // Re-shapes the chunk: checks the bit depth (2 for one without a sample
    // slot) and the layout's channel count (2 on mismatch), then makes
    // frames × channels × sample size bytes usable (6 when memory runs out)
    // and records every argument. Contents are undefined until filled.
    virtual Type Alloc(uint64_t frames, uint32_t channels, uint32_t sampleRate, BitDepth bitDepth, Endian endian,
                       AudioChannelLayout layout, bool interleaved);
    // The mixing format: 16 planar float channels of layout 0x8000.
    virtual Type AllocInterchange(uint64_t frames, uint32_t sampleRate);
    // The sample memory (null without samples).
    virtual uint8_t* Buffer();
    // Sample size × frames × channels.
    virtual Type GetActualSizeOfContainedAudio(int64_t* bytes);
    virtual Type GetNumFrames(uint32_t* frames);
    // Shortens the chunk to n frames (2 when n exceeds the current count);
    // the memory and the recorded number of samples stay.
    virtual Type SetActualNumFrames(uint32_t frames);
    virtual Type GetChannelLayout(AudioChannelLayout* layout);
    virtual Type GetNumChannels(uint32_t* channels);
    virtual Type GetSampleRate(uint32_t* sampleRate);
    // Converts every sample in place between 8, 16 and 32 bits. Returns 0
    // (also when the depth is already the requested one); 1 without samples;
    // 25 (ERROR_UNSUPPORTED_AUDIO_FORMAT) for any other pair, chunk
    // unchanged; 6 when the wider buffer cannot be had (chunk unchanged).
    virtual Type SetBitDepth(BitDepth bitDepth);
    virtual Type GetBitDepth(BitDepth* bitDepth);
    virtual Type GetEndian(Endian* endian);
    // Sample size × channels.
    virtual Type GetBytesPerFrame(uint32_t* bytes);
    virtual Type SetPlayListFrameIndex(uint32_t index);
    virtual Type GetPlayListFrameIndex(uint32_t* index);
    // Re-shapes this chunk like the source and copies the samples (the
    // playlist frame index stays). Returns 0 (at once for itself); 2 for a
    // null or invalid source; the allocation's failure.
    virtual Type Copy(SXMediaPlayerAudioChunk* source);
    // Writes sin(2π × frequency × ((k mod rate) ÷ rate)) × amplitude for
    // k = counter + n into every frame n, interleaved: into every channel
    // when channel is negative, else into that channel and 0 into the
    // others. Only 16- and 32-bit chunks are written; for them
    // *nextCounter = (counter + frames) mod rate continues the wave.
    // Returns 0; 1 when the sample rate is 0; 2 for a null nextCounter.
    virtual Type FillWithTone(double frequency, double amplitude, uint32_t counter, uint32_t* nextCounter,
                              int32_t channel);
    // Zeroes the whole buffer. Returns 0.
    virtual Type FillWithSilence();
    // Forgets the sample memory without releasing it (someone else took it)
    // and zeroes the shape; the bit depth becomes 8. Returns 0.
    virtual Type Nullify();
    // Same frames, channels, rate, bit depth, endianness and layout.
    virtual bool IsSimilar(SXMediaPlayerAudioChunk* other);
    // Same channels, rate, bit depth and endianness.
    virtual bool IsSimilarExceptForNumFrames(SXMediaPlayerAudioChunk* other);
    // Mono to stereo (layout 4, interleaved, both sides alike). Returns 0
    // (also for a two-channel chunk, left as it is); 21 (ERROR_UNIMPLEMENTED)
    // for another target or a chunk of neither one nor two channels.
    virtual Type ConvertToChannelLayout(AudioChannelLayout layout);
    virtual Type GetInterleaved(bool* interleaved);

    // Change the sample order. Return 0 (at once when already in that
    // order); 1 without samples; 4 (ERROR_INVALID_OP) for bit depth 0; 25
    // for a depth other than 8, 16 and 32; 6 when scratch memory cannot be
    // had (chunk unchanged).
    Type Interleave();
    Type Deinterleave();
    // Interleaves a 16-channel float chunk whose samples are planar, without
    // looking at the interleaved flag. Returns 0; 1 without samples; 4 for
    // another channel count; 25 for samples that are not 32-bit float.
    Type TOAInterleaveSSE();

    // 1, 2 or 4 bytes per sample; writes 0 and returns 2 for a depth
    // without a sample slot.
    static Type GetDatumSizeForBitDepth(BitDepth bitDepth, uint32_t* size);
    // frames × channels × sample size. Returns 0; 2 for a null output, a
    // refused depth or a size that does not fit 63 bits.
    static Type GetBufferSize(uint64_t frames, uint32_t channels, BitDepth bitDepth, uint64_t* size);
    // dst[c × rows + r] = src[r × columns + c]. Returns 0; 2 for a null
    // pointer. src and dst must not overlap.
    static Type TransposeFloatMatrix(const float* src, float* dst, uint32_t rows, uint32_t columns);
    // The same with explicit row lengths: element (r, c) is read at
    // src[r × srcStride + c] and written at dst[c × dstStride + r].
    static void TransposeFloatMatrixStrided(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride,
                                            uint32_t rows, uint32_t columns);
    // The 4 × 4 block part of a transposition: rows and columns rounded down
    // to multiples of 4.
    static void TransposeFloatMatrix4x4SIMD(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride,
                                            uint32_t rows, uint32_t columns);
    // Two rows into pairs (rows = 2) or pairs into two rows (columns = 2),
    // eight values a step.
    static void TransposeFloatMatrix2dSIMD(const float* src, float* dst, uint32_t rows, uint32_t columns);
    // One 4 × 4 block, given the row lengths of source and destination.
    static void TransposeFloatBlock4x4(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride);

    // Sample arithmetic; each returns the chunk. With a chunk: only when
    // IsSimilar holds and both have samples, sample by sample over frames ×
    // channels. With a float: 32-bit samples use it as it is, 8- and 16-bit
    // samples its integer part. Integer results saturate; an integer
    // division by 0 leaves the sample. 24-bit chunks stay unchanged.
    SXMediaPlayerAudioChunk& operator+=(SXMediaPlayerAudioChunk& other);
    SXMediaPlayerAudioChunk& operator-=(SXMediaPlayerAudioChunk& other);
    SXMediaPlayerAudioChunk& operator*=(SXMediaPlayerAudioChunk& other);
    SXMediaPlayerAudioChunk& operator/=(SXMediaPlayerAudioChunk& other);
    SXMediaPlayerAudioChunk& operator+=(float value);
    SXMediaPlayerAudioChunk& operator-=(float value);
    // Exactly 0.0 zeroes the samples.
    SXMediaPlayerAudioChunk& operator*=(float value);
    SXMediaPlayerAudioChunk& operator/=(float value);
    // Multiplies one sample (frame × channels + channel when interleaved,
    // channel × frames + frame when planar); 8- and 16-bit products are
    // truncated toward zero. Returns 0; does nothing without samples or for
    // a position outside the chunk.
    Type ApplyGain(uint32_t channel, uint32_t frame, float gain);

    // The channel count a layout requires; 0 for a layout without one.
    static uint32_t ChannelsOfLayout(AudioChannelLayout layout);

private:
    enum class Op { Add, Subtract, Multiply, Divide };
    void ApplyChunk(SXMediaPlayerAudioChunk& other, Op op);
    void ApplyScalar(float value, Op op);
    // Reorders frames × channels samples through the scratch buffer; the
    // result becomes the sample buffer.
    Type Reorder(bool toInterleaved);
    // Swaps the sample and scratch buffers.
    void TakeScratch();
    uint64_t SampleCount() const { return frames_ * channels_; }

    BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_NONE;
    bool interleaved_ = false;
    std::unique_ptr<SXMediaPlayerGenericBuffer> samples_;
    uint64_t frames_ = 0;
    uint64_t numSamples_ = 0;  // frames × channels at the last Alloc
    uint32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    Endian endian_ = SXMediaPlayerEnums::ENDIAN_NONE;
    AudioChannelLayout layout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE;
    uint32_t playListFrameIndex_ = 0;
    bool valid_ = true;
    // Working memory of reorders and widening conversions; traded with
    // samples_ so that the data moves once.
    std::unique_ptr<SXMediaPlayerGenericBuffer> scratch_;
};
