/*
 * Holds one block of audio samples together with the fields that say how to read its bytes: frame
 * count, channels, depth, order and layout. Two buffers do the work. Conversions that cannot run
 * in place write into scratch_, swap it with samples_ through TakeScratch, and then update the
 * describing fields. Alloc sets the shape that the later steps rely on, and SetActualNumFrames can
 * shorten it afterwards. Depth 32 is treated as float, and depths 8 and 16 as signed integers.
 * Conversions report failure through an error code, while the arithmetic operators leave the
 * samples unchanged when an operand does not fit.
 */
#include "kavro/render/SXMediaPlayerAudioChunk.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "kavro/render/SXMediaPlayerGenericBuffer.h"

using namespace SXMediaPlayerError;
namespace En = SXMediaPlayerEnums;
using Chunk = SXMediaPlayerAudioChunk;

namespace {

// Passed to every sample allocation here. The SIMD code uses unaligned loads and stores, so it
// does not depend on this value.
constexpr int64_t kAlignment = 16;
// The single-precision value nearest 1/32767.
constexpr float kInv32767 = 3.0518509e-05f;

// A float to an integer sample type, truncated toward zero and saturated to
// the type's range; NaN becomes 0.
template <typename T>
T SaturateFloat(double x) {
    // T is at most 32 bits wide in this file, so a double holds both limits exactly.
    constexpr double lo = std::numeric_limits<T>::min();
    constexpr double hi = std::numeric_limits<T>::max();
    // NaN must be caught first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(x))
        return 0;
    // Out-of-range values return here or at the next test, because casting them to an integer is
    // undefined behaviour too.
    if (x <= lo)
        return std::numeric_limits<T>::min();
    if (x >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

// Takes 64 bits so that the caller's arithmetic cannot wrap before the clamp. For int8_t, 100 +
// 100 arrives as 200 and leaves as 127.
template <typename T>
T SaturateInt(int64_t x) {
    if (x < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (x > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

// 16-bit samples to floats, sixteen at a time.
inline void S16x8ToFloat(const int16_t* src, float* dst, __m128 scale) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // SSE2 has no sign-extending widen. Pairing each sample with itself puts it in the upper half
    // of a 32-bit lane, and the arithmetic shift brings it down with its sign: 0xFFFE becomes
    // 0xFFFEFFFE, then -2.
    __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
    __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
    _mm_storeu_ps(dst, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
    _mm_storeu_ps(dst + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
}

// Blocks of sixteen, then eight, then single samples: n = 29 runs as 16 + 8 + 5. Each path
// multiplies by the same constant, so a sample's position does not change its result. 32767 maps
// to about 1.0, and -32768 lands slightly below -1.0 without a clamp.
void ConvertS16ToFloat(const int16_t* src, float* dst, uint64_t n) {
    const __m128 scale = _mm_set1_ps(kInv32767);
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        S16x8ToFloat(src + i, dst + i, scale);
        S16x8ToFloat(src + i + 8, dst + i + 8, scale);
    }
    for (; i + 8 <= n; i += 8)
        S16x8ToFloat(src + i, dst + i, scale);
    for (; i < n; ++i)
        dst[i] = src[i] * kInv32767;
}

// Four floats to (x × 32767 + 0.5), NaN lanes 0 and the top clamped; a value
// below the int32 range converts to INT32_MIN, which packing saturates.
inline __m128i Floatx4ToS32(const float* src) {
    const __m128 x = _mm_loadu_ps(src);
    __m128 y = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(32767.0f)), _mm_set1_ps(0.5f));
    // The compare gives an all-ones mask for ordered lanes and zero for NaN. The upper clamp is
    // needed because the conversion below returns INT32_MIN for anything out of range, so a large
    // positive value would otherwise end up as -32768.
    y = _mm_min_ps(_mm_and_ps(y, _mm_cmpord_ps(x, x)), _mm_set1_ps(32767.0f));
    return _mm_cvttps_epi32(y);
}

// Floats to 16-bit samples: (x × 32767 + 0.5) truncated and saturated.
// dst may be src itself (it never runs ahead of the reads).
void ConvertFloatToS16(const float* src, int16_t* dst, uint64_t n) {
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Input sits at byte 4 × i and output at byte 2 × i. In place, the block at i = 16 writes
        // bytes 32 to 63, which held floats 8 to 15, already read by the block before.
        __m128i a = _mm_packs_epi32(Floatx4ToS32(src + i), Floatx4ToS32(src + i + 4));
        __m128i b = _mm_packs_epi32(Floatx4ToS32(src + i + 8), Floatx4ToS32(src + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), b);
    }
    // Must give the same result as the blocks above. 0.5 becomes 16383.5 + 0.5 = 16384, while -0.5
    // becomes -16383.5 + 0.5 = -16383.
    for (; i < n; ++i)
        dst[i] = SaturateFloat<int16_t>(src[i] * 32767.0f + 0.5f);
}

// Scales in place with no clamp. The three loops differ in step size only and share i, so each
// picks up where the one before stopped.
void ScaleFloats(float* data, uint64_t n, float factor) {
    const __m128 f = _mm_set1_ps(factor);
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128 a = _mm_loadu_ps(data + i), b = _mm_loadu_ps(data + i + 4);
        __m128 c = _mm_loadu_ps(data + i + 8), d = _mm_loadu_ps(data + i + 12);
        _mm_storeu_ps(data + i, _mm_mul_ps(a, f));
        _mm_storeu_ps(data + i + 4, _mm_mul_ps(b, f));
        _mm_storeu_ps(data + i + 8, _mm_mul_ps(c, f));
        _mm_storeu_ps(data + i + 12, _mm_mul_ps(d, f));
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(data + i, _mm_mul_ps(_mm_loadu_ps(data + i), f));
    for (; i < n; ++i)
        data[i] *= factor;
}

// Adds other into data. Sums may pass 1.0 and stay that way; they are clamped when SetBitDepth
// narrows the chunk to integers.
void AddFloats(float* data, const float* other, uint64_t n) {
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128 a = _mm_add_ps(_mm_loadu_ps(data + i), _mm_loadu_ps(other + i));
        __m128 b = _mm_add_ps(_mm_loadu_ps(data + i + 4), _mm_loadu_ps(other + i + 4));
        __m128 c = _mm_add_ps(_mm_loadu_ps(data + i + 8), _mm_loadu_ps(other + i + 8));
        __m128 d = _mm_add_ps(_mm_loadu_ps(data + i + 12), _mm_loadu_ps(other + i + 12));
        _mm_storeu_ps(data + i, a);
        _mm_storeu_ps(data + i + 4, b);
        _mm_storeu_ps(data + i + 8, c);
        _mm_storeu_ps(data + i + 12, d);
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(data + i, _mm_add_ps(_mm_loadu_ps(data + i), _mm_loadu_ps(other + i)));
    for (; i < n; ++i)
        data[i] += other[i];
}

template <typename T>
void ApplyIntChunk(T* a, const T* b, uint64_t n, int op) {
    for (uint64_t i = 0; i < n; ++i) {
        int64_t x = a[i], y = b[i];
        // op is the numeric value of the class's Op enum, cast by ApplyChunk, so these cases must
        // stay in step with it: add, subtract, multiply, and divide as the default.
        switch (op) {
            case 0:
                a[i] = SaturateInt<T>(x + y);
                break;
            case 1:
                a[i] = SaturateInt<T>(x - y);
                break;
            case 2:
                a[i] = SaturateInt<T>(x * y);
                break;
            default:
                // A zero divisor leaves the sample as it was. The clamp matters for division too:
                // -32768 / -1 is 32768, which is stored as 32767.
                if (y != 0)
                    a[i] = SaturateInt<T>(x / y);
                break;
        }
    }
}

template <typename T>
void ApplyIntScalar(T* a, uint64_t n, int64_t k, int op) {
    // One test before the loop covers all samples, since the divisor is the same for each.
    // Dividing by zero leaves the data unchanged, as in ApplyIntChunk.
    if (op == 3 && k == 0)
        return;
    for (uint64_t i = 0; i < n; ++i) {
        int64_t x = a[i];
        switch (op) {
            case 0:
                a[i] = SaturateInt<T>(x + k);
                break;
            case 1:
                a[i] = SaturateInt<T>(x - k);
                break;
            case 2:
                a[i] = SaturateInt<T>(x * k);
                break;
            default:
                a[i] = SaturateInt<T>(x / k);
                break;
        }
    }
}

// dst[c × rows + r] = src[r × columns + c], one sample at a time.
template <typename T>
void TransposeSamples(const T* src, T* dst, uint64_t rows, uint64_t columns) {
    // With 2 rows and 3 columns, a0 a1 a2 b0 b1 b2 becomes a0 b0 a1 b1 a2 b2. src and dst must not
    // overlap, because samples are written before others are read.
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < columns; ++c)
            dst[c * rows + r] = src[r * columns + c];
}

// The kind of sample slot a depth uses: 1, 2 or 4 bytes, 0 for none.
uint32_t DatumSize(En::BitDepth depth) {
    // Depths 24 and 32 share the 4-byte slot, so a size of 4 alone does not mean float; code that
    // does float arithmetic tests the depth as well. Callers that divide by the result must rule
    // out 0.
    switch (depth) {
        case En::BITDEPTH_8:
            return 1;
        case En::BITDEPTH_10:
        case En::BITDEPTH_12:
        case En::BITDEPTH_16:
            return 2;
        case En::BITDEPTH_24:
        case En::BITDEPTH_32:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// Both buffer objects exist from here on and are only swapped later, so the methods dereference
// them without a test. The memory inside them can still be null, which is what the Buffer() checks
// are for.
Chunk::SXMediaPlayerAudioChunk()
    : samples_(std::make_unique<SXMediaPlayerGenericBuffer>()),
      scratch_(std::make_unique<SXMediaPlayerGenericBuffer>()) {}

// Defined here because unique_ptr needs the complete buffer type to destroy it, and this file
// includes that type.
Chunk::~SXMediaPlayerAudioChunk() = default;

uint32_t Chunk::ChannelsOfLayout(AudioChannelLayout layout) {
    // Each case is a single bit, so a value with several bits set falls to 0. Zero means that no
    // channel count is known for the layout, and Alloc then takes the caller's count unchecked.
    switch (static_cast<unsigned>(layout)) {
        case 2:
        case 0x40000:
            return 1;
        case 4:
        case 8:
        case 16:
        case 0x80000:
            return 2;
        case 32:
            return 6;
        case 64:
            return 8;
        case 128:
            return 12;
        case 256:
            return 24;
        case 512:
        case 1024:
        case 2048:
            return 4;
        case 4096:
        case 8192:
        case 0x4000:
            return 9;
        case 0x8000:
        case 0x10000:
        case 0x20000:
            return 16;
        default:
            return 0;
    }
}

// An unknown depth still writes 0 to size before the error is returned.
Type Chunk::GetDatumSizeForBitDepth(BitDepth bitDepth, uint32_t* size) {
    if (!size)
        return ERROR_INVALID_ARG;
    *size = DatumSize(bitDepth);
    return *size ? ERROR_OKAY : ERROR_INVALID_ARG;
}

Type Chunk::GetBufferSize(uint64_t frames, uint32_t channels, BitDepth bitDepth, uint64_t* size) {
    uint32_t datum = DatumSize(bitDepth);
    if (!size || !datum)
        return ERROR_INVALID_ARG;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Dividing the limit avoids the overflow that multiplying first could cause, and testing
    // channels first avoids a division by zero. The limit is the int64_t maximum because callers
    // cast the result to that type. With 2 channels of 4 bytes, 2^60 - 1 frames pass and 2^60
    // fail. Zero channels give a size of 0.
    if (channels && frames > kMax / channels / datum)
        return ERROR_INVALID_ARG;
    *size = frames * channels * datum;
    return ERROR_OKAY;
}

Type Chunk::Alloc(uint64_t frames, uint32_t channels, uint32_t sampleRate, BitDepth bitDepth, Endian endian,
                  AudioChannelLayout layout, bool interleaved) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    uint64_t bytes = 0;
    if (GetBufferSize(frames, channels, bitDepth, &bytes) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    // A layout with a known channel count must agree with channels: layout value 32 needs 6, so
    // asking for 2 is refused.
    uint32_t expected = ChannelsOfLayout(layout);
    if (expected && expected != channels)
        return ERROR_INVALID_ARG;
    Type rc = samples_->Alloc(static_cast<int64_t>(bytes), kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    // The fields change after the allocation has succeeded, so a refused call leaves the old
    // description in place. numSamples_ records the count at allocation; SetActualNumFrames lowers
    // frames_ and does not touch it.
    frames_ = frames;
    channels_ = channels;
    numSamples_ = frames * channels;
    sampleRate_ = sampleRate;
    bitDepth_ = bitDepth;
    endian_ = endian;
    layout_ = layout;
    interleaved_ = interleaved;
    return ERROR_OKAY;
}

// Sixteen planar channels of 32-bit samples, the shape TOAInterleaveSSE accepts. 1024 frames take
// 1024 × 16 × 4 = 65536 bytes.
Type Chunk::AllocInterchange(uint64_t frames, uint32_t sampleRate) {
    return Alloc(frames, 16, sampleRate, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_TOA, false);
}

// Fetch this pointer again after a widening SetBitDepth, a reorder or a channel conversion. Those
// swap the buffers, and an old pointer then refers to the scratch memory that the next conversion
// overwrites.
uint8_t* Chunk::Buffer() {
    return samples_->Buffer();
}

Type Chunk::GetActualSizeOfContainedAudio(int64_t* bytes) {
    // Computed from the current frame count, not from the buffer's size, so it falls when
    // SetActualNumFrames shortens the chunk.
    return GiveValue(valid_, bytes, static_cast<int64_t>(DatumSize(bitDepth_) * frames_ * channels_));
}

Type Chunk::GetNumFrames(uint32_t* frames) {
    return GiveValue(valid_, frames, static_cast<uint32_t>(frames_));
}

Type Chunk::SetActualNumFrames(uint32_t frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Compared with the current count, not the allocated one, so the count can only go down until
    // the next Alloc: after 1000 is cut to 600, asking for 800 is refused. The samples stay in the
    // buffer.
    if (frames > frames_)
        return ERROR_INVALID_ARG;
    frames_ = frames;
    return ERROR_OKAY;
}

Type Chunk::GetChannelLayout(AudioChannelLayout* layout) {
    return GiveValue(valid_, layout, layout_);
}
Type Chunk::GetNumChannels(uint32_t* channels) {
    return GiveValue(valid_, channels, channels_);
}
Type Chunk::GetSampleRate(uint32_t* sampleRate) {
    return GiveValue(valid_, sampleRate, sampleRate_);
}
Type Chunk::GetBitDepth(BitDepth* bitDepth) {
    return GiveValue(valid_, bitDepth, bitDepth_);
}
Type Chunk::GetEndian(Endian* endian) {
    return GiveValue(valid_, endian, endian_);
}
Type Chunk::GetBytesPerFrame(uint32_t* bytes) {
    // Counts storage slots, not significant bits: a stereo frame at depth 24 is 2 × 4 = 8 bytes.
    return GiveValue(valid_, bytes, DatumSize(bitDepth_) * channels_);
}
// The index belongs to this chunk and not to its audio: Alloc and Copy leave it alone, and Nullify
// resets it to 0.
Type Chunk::SetPlayListFrameIndex(uint32_t index) {
    return StoreValue(valid_, &playListFrameIndex_, index);
}
Type Chunk::GetPlayListFrameIndex(uint32_t* index) {
    return GiveValue(valid_, index, playListFrameIndex_);
}
Type Chunk::GetInterleaved(bool* interleaved) {
    return GiveValue(valid_, interleaved, interleaved_);
}

// Call this once scratch_ is completely filled. The old sample buffer becomes the next scratch
// buffer, so its memory can be reused. The caller must then update the fields that describe the
// new contents.
void Chunk::TakeScratch() {
    std::swap(samples_, scratch_);
}

Type Chunk::SetBitDepth(BitDepth bitDepth) {
    if (!valid_ || !samples_->Buffer())
        return ERROR_INVALID_OBJECT;
    if (bitDepth == bitDepth_)
        return ERROR_OKAY;
    const uint32_t from = bitDepth_, to = bitDepth;
    // The source depth is tested along with the target, so a chunk holding 10-, 12- or 24-bit
    // samples is refused even when the target is a supported depth.
    const bool known = (from == 8 || from == 16 || from == 32) && (to == 8 || to == 16 || to == 32);
    if (!known)
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    // A reorder after SetActualNumFrames keeps only the remaining frames.
    const uint64_t n = std::min<uint64_t>(numSamples_, samples_->BufferSize() / DatumSize(bitDepth_));
    uint8_t* data = samples_->Buffer();
    const int64_t newBytes = static_cast<int64_t>(n * DatumSize(bitDepth));

    // Depths 8, 16 and 32 have different slot sizes and equal depths have returned already, so
    // whatever is not narrowing here is widening.
    if (DatumSize(bitDepth) < DatumSize(bitDepth_)) {
        // Narrowing runs in place, front to back: every write lands on
        // bytes already read. The shorter size keeps the memory.
        if (from == 32 && to == 16) {
            ConvertFloatToS16(reinterpret_cast<float*>(data), reinterpret_cast<int16_t*>(data), n);
        } else if (from == 32) {
            // The same rounding as for 16 bits, with 127 as full scale: 0.5 gives 63.5 + 0.5 = 64,
            // and 1.0 gives 127.5, which is clamped to 127.
            const float* src = reinterpret_cast<float*>(data);
            int8_t* dst = reinterpret_cast<int8_t*>(data);
            for (uint64_t i = 0; i < n; ++i)
                dst[i] = SaturateFloat<int8_t>(src[i] * 127.0f + 0.5f);
        } else {
            // Integer arithmetic that truncates toward zero: 16384 × 127 / 32767 gives 63. Even
            // -32768 gives -127, so the result fits without a clamp.
            const int16_t* src = reinterpret_cast<int16_t*>(data);
            int8_t* dst = reinterpret_cast<int8_t*>(data);
            for (uint64_t i = 0; i < n; ++i)
                dst[i] = static_cast<int8_t>(src[i] * 127 / 32767);
        }
        samples_->Alloc(newBytes, kAlignment, nullptr);
        bitDepth_ = bitDepth;
        return ERROR_OKAY;
    }

    // Widening goes through the scratch buffer, which then holds the samples.
    Type rc = scratch_->Alloc(newBytes, kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    uint8_t* out = scratch_->Buffer();
    // Three widening pairs remain: 16 to 32 here, 8 to 32 in the second branch and 8 to 16 in the
    // last.
    if (from == 16) {
        ConvertS16ToFloat(reinterpret_cast<const int16_t*>(data), reinterpret_cast<float*>(out), n);
    } else if (to == 32) {
        // Divides by 127, so 127 becomes 1.0 and -128 becomes about -1.008; nothing clamps it.
        const int8_t* src = reinterpret_cast<const int8_t*>(data);
        float* dst = reinterpret_cast<float*>(out);
        for (uint64_t i = 0; i < n; ++i)
            dst[i] = static_cast<float>(src[i] / 127.0);
    } else {
        // -128 × 32767 / 127 is -33025, below the 16-bit range, which is why this direction needs
        // the clamp: it is stored as -32768.
        const int8_t* src = reinterpret_cast<const int8_t*>(data);
        int16_t* dst = reinterpret_cast<int16_t*>(out);
        for (uint64_t i = 0; i < n; ++i)
            dst[i] = SaturateInt<int16_t>(src[i] * 32767 / 127);
    }
    // From here data points into the scratch buffer and must not be used as the samples. bitDepth_
    // changes along with the swap, so a failed scratch allocation above leaves the chunk as it
    // was.
    TakeScratch();
    bitDepth_ = bitDepth;
    return ERROR_OKAY;
}

Type Chunk::Copy(SXMediaPlayerAudioChunk* source) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !source->valid_)
        return ERROR_INVALID_ARG;
    // Without this test, memcpy would be given the same memory as source and destination, which it
    // does not allow.
    if (source == this)
        return ERROR_OKAY;
    // Passes the source's current frame count, so a shortened source yields a copy whose
    // numSamples_ matches the shortened length.
    Type rc = Alloc(source->frames_, source->channels_, source->sampleRate_, source->bitDepth_, source->endian_,
                    source->layout_, source->interleaved_);
    if (rc != ERROR_OKAY)
        return rc;
    // A pooled chunk may hold more memory than the source: copy what both
    // hold, which covers the source's samples.
    int64_t bytes = std::min(samples_->BufferSize(), source->samples_->BufferSize());
    if (bytes > 0 && samples_->Buffer() && source->samples_->Buffer())
        std::memcpy(samples_->Buffer(), source->samples_->Buffer(), static_cast<size_t>(bytes));
    return ERROR_OKAY;
}

Type Chunk::FillWithSilence() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // All-zero bytes mean silence for the signed integer depths and for float alike. The whole
    // buffer is cleared, including any part past the current frames.
    if (samples_->Buffer())
        std::memset(samples_->Buffer(), 0, static_cast<size_t>(samples_->BufferSize()));
    return ERROR_OKAY;
}

// Writes a sine wave to one channel, or to all of them when channel is negative; the other
// channels become silent. Pass nextCounter back as counter to continue the wave in the next chunk.
// At a rate of 48000, counter 47500 and 1000 frames give 500. Depths other than 16 and 32 leave
// the samples and nextCounter untouched.
Type Chunk::FillWithTone(double frequency, double amplitude, uint32_t counter, uint32_t* nextCounter, int32_t channel) {
    if (!valid_ || sampleRate_ == 0)
        return ERROR_INVALID_OBJECT;
    if (!nextCounter)
        return ERROR_INVALID_ARG;
    const bool isFloat = bitDepth_ == En::BITDEPTH_32;
    const bool isShort = bitDepth_ == En::BITDEPTH_16;
    uint8_t* data = samples_->Buffer();
    if ((isFloat || isShort) && data) {
        constexpr double kTwoPi = 6.283185307179586;
        for (uint64_t n = 0; n < frames_; ++n) {
            // Wrapping at the sample rate keeps the sine's argument small. A whole-number
            // frequency completes full cycles in one second, so the wrap is seamless for it. n is
            // 64 bits wide, so the sum does not wrap at 32 bits.
            const uint64_t k = (counter + n) % sampleRate_;
            // At 1000 Hz and a rate of 48000, k = 12 is a quarter cycle, so value reaches its peak
            // of 1.
            const double value = std::sin(kTwoPi * frequency * (static_cast<double>(k) / sampleRate_));
            for (uint32_t c = 0; c < channels_; ++c) {
                const bool on = channel < 0 || static_cast<uint32_t>(channel) == c;
                // Positions are interleaved whatever order the chunk had before, which is why
                // interleaved_ is set at the end. No old sample needs moving, since all of them
                // are overwritten.
                const uint64_t at = n * channels_ + c;
                if (isFloat)
                    reinterpret_cast<float*>(data)[at] = on ? static_cast<float>(value * amplitude) : 0.0f;
                else
                    reinterpret_cast<int16_t*>(data)[at] = on ? SaturateFloat<int16_t>(value * amplitude * 32767) : 0;
            }
        }
        *nextCounter = static_cast<uint32_t>((counter + frames_) % sampleRate_);
    }
    interleaved_ = true;
    return ERROR_OKAY;
}

Type Chunk::Nullify() {
    // Empties the chunk for reuse. layout_, interleaved_ and the scratch buffer keep their state,
    // and the zero sample rate makes FillWithTone refuse until the next Alloc.
    samples_->Nullify();
    frames_ = 0;
    numSamples_ = 0;
    channels_ = 0;
    sampleRate_ = 0;
    endian_ = En::ENDIAN_NONE;
    playListFrameIndex_ = 0;
    bitDepth_ = En::BITDEPTH_8;
    return ERROR_OKAY;
}

bool Chunk::IsSimilar(SXMediaPlayerAudioChunk* other) {
    // Sample order is not compared. Callers that combine two chunks must bring both to the same
    // order first, because ApplyChunk pairs samples by position.
    return other && valid_ && frames_ == other->frames_ && layout_ == other->layout_ &&
           IsSimilarExceptForNumFrames(other);
}

bool Chunk::IsSimilarExceptForNumFrames(SXMediaPlayerAudioChunk* other) {
    // The layout is left out here as well as the frame count; IsSimilar adds both.
    return other && valid_ && channels_ == other->channels_ && sampleRate_ == other->sampleRate_ &&
           bitDepth_ == other->bitDepth_ && endian_ == other->endian_;
}

Type Chunk::ConvertToChannelLayout(AudioChannelLayout layout) {
    if (!valid_)
        return ERROR_OKAY;
    if (layout != En::AUDIOCHANNELLAYOUT_STEREO)
        return ERROR_UNIMPLEMENTED;
    if (channels_ == 2)
        return ERROR_OKAY;
    // Only one channel can be spread to two. A chunk that already has two channels has returned
    // above without a look at its layout.
    if (channels_ != 1)
        return ERROR_UNIMPLEMENTED;
    const uint32_t size = DatumSize(bitDepth_);
    uint64_t bytes = 0;
    if (GetBufferSize(frames_, 2, bitDepth_, &bytes) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    Type rc = scratch_->Alloc(static_cast<int64_t>(bytes), kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    const uint8_t* src = samples_->Buffer();
    uint8_t* dst = scratch_->Buffer();
    if (src && dst) {
        // Frame f goes to slots 2f and 2f + 1: with 2-byte samples, frame 3 lands at bytes 12 and
        // 14. One channel looks the same in planar and interleaved order, so the source order does
        // not matter. Copying raw bytes serves every depth that has a slot.
        for (uint64_t f = 0; f < frames_; ++f) {
            std::memcpy(dst + 2 * f * size, src + f * size, size);
            std::memcpy(dst + (2 * f + 1) * size, src + f * size, size);
        }
    }
    TakeScratch();
    channels_ = 2;
    // Recomputed from frames_, so a count left over from before SetActualNumFrames is dropped
    // along with the mono buffer.
    numSamples_ = frames_ * 2;
    layout_ = En::AUDIOCHANNELLAYOUT_STEREO;
    interleaved_ = true;
    return ERROR_OKAY;
}

// ---- sample order

void Chunk::TransposeFloatBlock4x4(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride) {
    // Strides count floats, not bytes. All sixteen values are loaded before the first store.
    __m128 r0 = _mm_loadu_ps(src);
    __m128 r1 = _mm_loadu_ps(src + srcStride);
    __m128 r2 = _mm_loadu_ps(src + 2 * srcStride);
    __m128 r3 = _mm_loadu_ps(src + 3 * srcStride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + dstStride, r1);
    _mm_storeu_ps(dst + 2 * dstStride, r2);
    _mm_storeu_ps(dst + 3 * dstStride, r3);
}

void Chunk::TransposeFloatMatrix4x4SIMD(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride,
                                        uint32_t rows, uint32_t columns) {
    // Rounds both sizes down to a multiple of four and leaves the rest unwritten for the caller:
    // with 16 rows and 1023 columns, columns 1020 to 1022 remain.
    const uint32_t rows4 = rows & ~3u, columns4 = columns & ~3u;
    for (uint32_t r = 0; r < rows4; r += 4)
        for (uint32_t c = 0; c < columns4; c += 4)
            TransposeFloatBlock4x4(src + r * srcStride + c, srcStride, dst + c * dstStride + r, dstStride);
}

void Chunk::TransposeFloatMatrix2dSIMD(const float* src, float* dst, uint32_t rows, uint32_t columns) {
    // Handles tightly packed matrices with two rows or two columns, and writes nothing for other
    // shapes. A 2 × 2 matrix takes this first branch.
    if (rows == 2) {
        // Two rows into pairs.
        const float* a = src;
        const float* b = src + columns;
        uint32_t c = 0;
        for (; c + 8 <= columns; c += 8) {
            __m128 x0 = _mm_loadu_ps(a + c), y0 = _mm_loadu_ps(b + c);
            __m128 x1 = _mm_loadu_ps(a + c + 4), y1 = _mm_loadu_ps(b + c + 4);
            // unpacklo yields a0 b0 a1 b1 and unpackhi a2 b2 a3 b3, so the two stores together
            // hold four finished pairs in order.
            _mm_storeu_ps(dst + 2 * c, _mm_unpacklo_ps(x0, y0));
            _mm_storeu_ps(dst + 2 * c + 4, _mm_unpackhi_ps(x0, y0));
            _mm_storeu_ps(dst + 2 * c + 8, _mm_unpacklo_ps(x1, y1));
            _mm_storeu_ps(dst + 2 * c + 12, _mm_unpackhi_ps(x1, y1));
        }
        for (; c + 4 <= columns; c += 4) {
            __m128 x = _mm_loadu_ps(a + c), y = _mm_loadu_ps(b + c);
            _mm_storeu_ps(dst + 2 * c, _mm_unpacklo_ps(x, y));
            _mm_storeu_ps(dst + 2 * c + 4, _mm_unpackhi_ps(x, y));
        }
        for (; c < columns; ++c) {
            dst[2 * c] = a[c];
            dst[2 * c + 1] = b[c];
        }
    } else if (columns == 2) {
        // Pairs into two rows.
        float* a = dst;
        float* b = dst + rows;
        uint32_t r = 0;
        for (; r + 8 <= rows; r += 8) {
            __m128 x0 = _mm_loadu_ps(src + 2 * r), y0 = _mm_loadu_ps(src + 2 * r + 4);
            __m128 x1 = _mm_loadu_ps(src + 2 * r + 8), y1 = _mm_loadu_ps(src + 2 * r + 12);
            // The first mask picks elements 0 and 2 of each input, the second picks 1 and 3. From
            // L0 R0 L1 R1 and L2 R2 L3 R3 they give L0 to L3 for a and R0 to R3 for b.
            _mm_storeu_ps(a + r, _mm_shuffle_ps(x0, y0, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(b + r, _mm_shuffle_ps(x0, y0, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_ps(a + r + 4, _mm_shuffle_ps(x1, y1, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(b + r + 4, _mm_shuffle_ps(x1, y1, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        for (; r + 4 <= rows; r += 4) {
            __m128 x = _mm_loadu_ps(src + 2 * r), y = _mm_loadu_ps(src + 2 * r + 4);
            _mm_storeu_ps(a + r, _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(b + r, _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        for (; r < rows; ++r) {
            a[r] = src[2 * r];
            b[r] = src[2 * r + 1];
        }
    }
}

void Chunk::TransposeFloatMatrixStrided(const float* src, uint64_t srcStride, float* dst, uint64_t dstStride,
                                        uint32_t rows, uint32_t columns) {
    // With fewer than four rows or columns both limits stay 0, and the last loop below does the
    // whole matrix. srcStride must be at least columns and dstStride at least rows, or
    // neighbouring rows would overlap.
    uint32_t rows4 = 0, columns4 = 0;
    if (rows >= 4 && columns >= 4) {
        TransposeFloatMatrix4x4SIMD(src, srcStride, dst, dstStride, rows, columns);
        rows4 = rows & ~3u;
        columns4 = columns & ~3u;
    }
    // What the blocks left: the columns past columns4 of the block rows, and
    // every column of the rows past rows4.
    for (uint32_t r = 0; r < rows4; ++r)
        for (uint32_t c = columns4; c < columns; ++c)
            dst[c * dstStride + r] = src[r * srcStride + c];
    for (uint32_t r = rows4; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            dst[c * dstStride + r] = src[r * srcStride + c];
}

Type Chunk::TransposeFloatMatrix(const float* src, float* dst, uint32_t rows, uint32_t columns) {
    if (!src || !dst)
        return ERROR_INVALID_ARG;
    // Stereo takes the pair routine, since a side of two has no room for a 4 × 4 block. The other
    // call passes columns and rows as strides, which means both matrices are packed. src and dst
    // must be separate buffers.
    if ((rows == 2 || columns == 2) && !(rows >= 4 && columns >= 4))
        TransposeFloatMatrix2dSIMD(src, dst, rows, columns);
    else
        TransposeFloatMatrixStrided(src, columns, dst, rows, rows, columns);
    return ERROR_OKAY;
}

Type Chunk::Reorder(bool toInterleaved) {
    if (!valid_ || !samples_->Buffer())
        return ERROR_INVALID_OBJECT;
    // Running the transpose on samples already in the requested order would scramble them, so this
    // early return is needed for correctness as well as speed.
    if (interleaved_ == toInterleaved)
        return ERROR_OKAY;
    if (bitDepth_ == En::BITDEPTH_NONE)
        return ERROR_INVALID_OP;
    if (bitDepth_ != En::BITDEPTH_8 && bitDepth_ != En::BITDEPTH_16 && bitDepth_ != En::BITDEPTH_32)
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    const uint32_t size = DatumSize(bitDepth_);
    const uint64_t n = SampleCount();
    Type rc = scratch_->Alloc(static_cast<int64_t>(n * size), kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    const uint8_t* src = samples_->Buffer();
    uint8_t* dst = scratch_->Buffer();
    // Planar is a channels × frames matrix, interleaved a frames × channels one.
    const uint64_t rows = toInterleaved ? channels_ : frames_;
    // Stereo with three frames is a 2 × 3 matrix when planar, L0 L1 L2 R0 R1 R2, and transposing
    // it gives L0 R0 L1 R1 L2 R2. Going back uses the same routine with rows and columns
    // exchanged.
    const uint64_t columns = toInterleaved ? frames_ : channels_;
    if (n > 0 && size == 4 && rows <= UINT32_MAX && columns <= UINT32_MAX) {
        TransposeFloatMatrix(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst),
                             static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
    } else if (size == 2) {
        TransposeSamples(reinterpret_cast<const int16_t*>(src), reinterpret_cast<int16_t*>(dst), rows, columns);
    } else if (size == 1) {
        TransposeSamples(reinterpret_cast<const int8_t*>(src), reinterpret_cast<int8_t*>(dst), rows, columns);
    }
    TakeScratch();
    interleaved_ = toInterleaved;
    return ERROR_OKAY;
}

Type Chunk::Interleave() {
    return Reorder(true);
}

Type Chunk::Deinterleave() {
    return Reorder(false);
}

Type Chunk::TOAInterleaveSSE() {
    if (!valid_ || !samples_->Buffer())
        return ERROR_INVALID_OBJECT;
    // The samples are taken to be planar without a look at interleaved_, so the caller must make
    // sure that they are.
    if (channels_ != 16)
        return ERROR_INVALID_OP;
    if (bitDepth_ != En::BITDEPTH_32)
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    const uint64_t n = SampleCount();
    if (frames_ > UINT32_MAX)
        return ERROR_INVALID_ARG;
    Type rc = scratch_->Alloc(static_cast<int64_t>(n * 4), kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    // Sixteen rows of frames_ samples become frames of sixteen. Channel 3 of frame 5 moves from 3
    // × frames_ + 5 to 5 × 16 + 3 = 83.
    TransposeFloatMatrixStrided(reinterpret_cast<const float*>(samples_->Buffer()), frames_,
                                reinterpret_cast<float*>(scratch_->Buffer()), 16, 16, static_cast<uint32_t>(frames_));
    TakeScratch();
    interleaved_ = true;
    return ERROR_OKAY;
}

// ---- arithmetic

void Chunk::ApplyChunk(SXMediaPlayerAudioChunk& other, Op op) {
    // A mismatch in shape, depth, rate or layout returns without a change or an error. Callers
    // that need to know must call IsSimilar themselves.
    if (!IsSimilar(&other) || !samples_->Buffer() || !other.samples_->Buffer())
        return;
    const uint64_t n = SampleCount();
    const uint64_t bytes = n * DatumSize(bitDepth_);
    // Both buffers are measured before the loops, which index them with no further checks.
    if (static_cast<uint64_t>(samples_->BufferSize()) < bytes ||
        static_cast<uint64_t>(other.samples_->BufferSize()) < bytes)
        return;
    uint8_t* a = samples_->Buffer();
    const uint8_t* b = other.samples_->Buffer();
    switch (DatumSize(bitDepth_)) {
        case 1:
            ApplyIntChunk(reinterpret_cast<int8_t*>(a), reinterpret_cast<const int8_t*>(b), n, static_cast<int>(op));
            break;
        case 2:
            ApplyIntChunk(reinterpret_cast<int16_t*>(a), reinterpret_cast<const int16_t*>(b), n, static_cast<int>(op));
            break;
        default: {
            // The 4-byte slot also covers depth 24, whose samples are not floats and are left as
            // they are.
            if (bitDepth_ != En::BITDEPTH_32)
                return;
            float* x = reinterpret_cast<float*>(a);
            const float* y = reinterpret_cast<const float*>(b);
            if (op == Op::Add) {
                AddFloats(x, y, n);
                return;
            }
            // Float results are not clamped, and a zero divisor gives infinity or NaN here, unlike
            // in the integer path, where it leaves the sample alone.
            for (uint64_t i = 0; i < n; ++i) {
                if (op == Op::Subtract)
                    x[i] -= y[i];
                else if (op == Op::Multiply)
                    x[i] *= y[i];
                else
                    x[i] /= y[i];
            }
        }
    }
}

void Chunk::ApplyScalar(float value, Op op) {
    uint8_t* a = samples_->Buffer();
    if (!a)
        return;
    // The max keeps the division valid for a depth without a slot, where DatumSize is 0.
    const uint64_t n = std::min<uint64_t>(SampleCount(), samples_->BufferSize() / std::max(1u, DatumSize(bitDepth_)));
    // Clearing the bytes also removes NaN and infinity, which would survive a multiplication by
    // zero.
    if (op == Op::Multiply && value == 0.0f) {
        std::memset(a, 0, n * DatumSize(bitDepth_));
        return;
    }
    // The integer depths work with a whole number, truncated toward zero: 2.9 acts as 2. Within 32
    // bits, its product with a 16-bit sample cannot overflow int64_t.
    const int64_t k = SaturateFloat<int32_t>(value);
    switch (DatumSize(bitDepth_)) {
        case 1:
            ApplyIntScalar(reinterpret_cast<int8_t*>(a), n, k, static_cast<int>(op));
            break;
        case 2:
            ApplyIntScalar(reinterpret_cast<int16_t*>(a), n, k, static_cast<int>(op));
            break;
        default: {
            if (bitDepth_ != En::BITDEPTH_32)
                return;
            float* x = reinterpret_cast<float*>(a);
            if (op == Op::Multiply) {
                ScaleFloats(x, n, value);
                return;
            }
            for (uint64_t i = 0; i < n; ++i) {
                if (op == Op::Add)
                    x[i] += value;
                else if (op == Op::Subtract)
                    x[i] -= value;
                else
                    x[i] /= value;
            }
        }
    }
}

// The four chunk operators change this chunk in place and leave other as it is. When the two do
// not match, the result is this chunk unchanged.
Chunk& Chunk::operator+=(SXMediaPlayerAudioChunk& other) {
    ApplyChunk(other, Op::Add);
    return *this;
}
Chunk& Chunk::operator-=(SXMediaPlayerAudioChunk& other) {
    ApplyChunk(other, Op::Subtract);
    return *this;
}
Chunk& Chunk::operator*=(SXMediaPlayerAudioChunk& other) {
    ApplyChunk(other, Op::Multiply);
    return *this;
}
Chunk& Chunk::operator/=(SXMediaPlayerAudioChunk& other) {
    ApplyChunk(other, Op::Divide);
    return *this;
}
// The scalar is in raw sample units, not a fraction of full scale: adding 100 moves a 16-bit
// sample by 100 steps and a float sample by 100.0.
Chunk& Chunk::operator+=(float value) {
    ApplyScalar(value, Op::Add);
    return *this;
}
Chunk& Chunk::operator-=(float value) {
    ApplyScalar(value, Op::Subtract);
    return *this;
}
Chunk& Chunk::operator*=(float value) {
    ApplyScalar(value, Op::Multiply);
    return *this;
}
Chunk& Chunk::operator/=(float value) {
    ApplyScalar(value, Op::Divide);
    return *this;
}

Type Chunk::ApplyGain(uint32_t channel, uint32_t frame, float gain) {
    uint8_t* a = samples_->Buffer();
    // An absent channel or frame is ignored and still counts as success.
    if (!a || channel >= channels_ || frame >= frames_)
        return ERROR_OKAY;
    // With 2 channels and 100 frames, channel 1 of frame 10 is sample 21 when interleaved and 110
    // when planar. The casts keep the product in 64 bits.
    const uint64_t at = interleaved_ ? uint64_t(frame) * channels_ + channel : uint64_t(channel) * frames_ + frame;
    const uint32_t size = DatumSize(bitDepth_);
    // at + 1 makes the test cover the sample's last byte, not just its start.
    if (size == 0 || (at + 1) * size > static_cast<uint64_t>(samples_->BufferSize()))
        return ERROR_OKAY;
    if (bitDepth_ == En::BITDEPTH_32) {
        reinterpret_cast<float*>(a)[at] *= gain;
    } else if (size == 2) {
        int16_t& s = reinterpret_cast<int16_t*>(a)[at];
        // The product is a float, truncated and clamped on the way back: 30000 × 1.5 = 45000 is
        // stored as 32767, and 10 × 0.25 = 2.5 as 2.
        s = SaturateFloat<int16_t>(s * gain);
    } else if (size == 1) {
        int8_t& s = reinterpret_cast<int8_t*>(a)[at];
        s = SaturateFloat<int8_t>(s * gain);
    }
    return ERROR_OKAY;
}
