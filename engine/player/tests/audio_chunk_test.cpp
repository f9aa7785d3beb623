// Audio chunks: shapes, bit-depth conversions with their saturation, sample
// order, arithmetic, gains, tones and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kavro/render/SXMediaPlayerAudioChunk.h"

namespace {

using namespace SXMediaPlayerError;
namespace En = SXMediaPlayerEnums;
using Chunk = SXMediaPlayerAudioChunk;

// Nothing checks T, so it must fit the chunk's current bit depth. Call this again after a
// conversion, because the buffer may have changed.
template <typename T>
T* Samples(Chunk& c) {
    return reinterpret_cast<T*>(c.Buffer());
}

// A chunk of one channel (or `channels`, interleaved) holding `values`.
template <typename T>
void Fill(Chunk& c, En::BitDepth depth, const std::vector<T>& values, uint32_t channels = 1) {
    // The number of values must be a multiple of `channels`, since the division drops a remainder
    // while the copy below takes every value. A failed assertion leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(
        c.Alloc(values.size() / channels, channels, 48000, depth, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_NONE, true),
        ERROR_OKAY);
    std::memcpy(c.Buffer(), values.data(), values.size() * sizeof(T));
}

// Returns a copy, which later calls on the chunk do not touch. `n` counts samples over all
// channels, not frames.
template <typename T>
std::vector<T> Read(Chunk& c, size_t n) {
    return std::vector<T>(Samples<T>(c), Samples<T>(c) + n);
}

TEST(AudioChunk, ShapeAndLayoutChecks) {
    Chunk c;
    // The outputs start at 9 so that the zero from an empty chunk is seen to be written.
    uint32_t frames = 9, channels = 9;
    EXPECT_EQ(c.GetNumFrames(&frames), ERROR_OKAY);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(c.Buffer(), nullptr);
    ASSERT_EQ(c.Alloc(100, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true),
              ERROR_OKAY);
    struct Case {
        uint32_t channels;
        unsigned layout;
        unsigned depth;
        Type status;
    };
    // Layout 4 takes two channels and refuses one, while layout 0 accepts three. Depths 10, 12 and
    // 24 can be allocated although SetBitDepth does not convert to them; 7, 13 and 40 cannot.
    for (const Case& k :
         {Case{1, 4, 16, ERROR_INVALID_ARG}, Case{8, 0x8000, 32, ERROR_INVALID_ARG}, Case{2, 4, 7, ERROR_INVALID_ARG},
          Case{2, 4, 13, ERROR_INVALID_ARG}, Case{2, 4, 40, ERROR_INVALID_ARG}, Case{3, 0, 8, ERROR_OKAY},
          Case{5, 1, 24, ERROR_OKAY}, Case{7, 3, 12, ERROR_OKAY}, Case{6, 32, 32, ERROR_OKAY},
          Case{9, 0x4000, 10, ERROR_OKAY}, Case{1, 0x40000, 16, ERROR_OKAY}, Case{24, 256, 16, ERROR_OKAY}}) {
        SCOPED_TRACE(testing::Message() << k.channels << " channels, layout " << k.layout << ", depth " << k.depth);
        Chunk t;
        // The chunk first gets a valid shape that differs in channels and rate, so that a refused
        // second Alloc can be seen to change neither.
        ASSERT_EQ(t.Alloc(10, 2, 44100, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true),
                  ERROR_OKAY);
        EXPECT_EQ(t.Alloc(5, k.channels, 48000, En::BitDepth(k.depth), En::ENDIAN_LITTLE,
                          En::AudioChannelLayout(k.layout), false),
                  k.status);
        uint32_t rate = 0;
        t.GetNumChannels(&channels);
        t.GetSampleRate(&rate);
        // A refusal keeps the old shape.
        EXPECT_EQ(channels, k.status == ERROR_OKAY ? k.channels : 2u);
        EXPECT_EQ(rate, k.status == ERROR_OKAY ? 48000u : 44100u);
    }
    int64_t bytes = 0;
    uint32_t perFrame = 0;
    c.GetActualSizeOfContainedAudio(&bytes);
    c.GetBytesPerFrame(&perFrame);
    // 100 frames × 2 channels × 2 bytes are 400 bytes, or 4 for each frame.
    EXPECT_EQ(bytes, 400);
    EXPECT_EQ(perFrame, 4u);
    // The frame count may be lowered within the 100 allocated frames but not raised past them.
    EXPECT_EQ(c.SetActualNumFrames(101), ERROR_INVALID_ARG);
    EXPECT_EQ(c.SetActualNumFrames(60), ERROR_OKAY);
    c.GetNumFrames(&frames);
    EXPECT_EQ(frames, 60u);
    EXPECT_EQ(c.GetNumFrames(nullptr), ERROR_INVALID_ARG);

    // Interchange chunks have a fixed form of 16 planar channels in the TOA layout; the caller
    // chooses only frames and rate.
    ASSERT_EQ(c.AllocInterchange(1601, 48000), ERROR_OKAY);
    En::AudioChannelLayout layout{};
    bool interleaved = true;
    c.GetNumChannels(&channels);
    c.GetChannelLayout(&layout);
    c.GetInterleaved(&interleaved);
    EXPECT_EQ(channels, 16u);
    EXPECT_EQ(layout, En::AUDIOCHANNELLAYOUT_TOA);
    EXPECT_FALSE(interleaved);

    uint64_t size = 0;
    uint32_t datum = 9;
    EXPECT_EQ(Chunk::GetBufferSize(1602, 16, En::BITDEPTH_32, &size), ERROR_OKAY);
    EXPECT_EQ(size, 1602u * 16 * 4);
    EXPECT_EQ(Chunk::GetBufferSize(1, 1, En::BITDEPTH_13, &size), ERROR_INVALID_ARG);
    // 2^62 frames × 16 channels × 4 bytes is 2^68, which would wrap to 0 in 64 bits, so the size
    // must be refused before it is multiplied out.
    EXPECT_EQ(Chunk::GetBufferSize(uint64_t(1) << 62, 16, En::BITDEPTH_32, &size), ERROR_INVALID_ARG);
    EXPECT_EQ(Chunk::GetDatumSizeForBitDepth(En::BITDEPTH_13, &datum), ERROR_INVALID_ARG);
    // A failed call sets the size to 0 instead of leaving the 9 in place.
    EXPECT_EQ(datum, 0u);
    EXPECT_EQ(Chunk::GetDatumSizeForBitDepth(En::BITDEPTH_24, &datum), ERROR_OKAY);
    // A 24-bit sample takes 4 bytes in memory, not 3, so sizes must come from this call and not
    // from depth / 8.
    EXPECT_EQ(datum, 4u);
}

TEST(AudioChunk, BitDepthConversions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        Chunk c;
        // Nine values make one group of eight and a tail of one. The divisor is 32767, so 32767
        // becomes exactly 1 and -32768 lands slightly below -1.
        Fill<int16_t>(c, En::BITDEPTH_16, {32767, -32768, 0, 1, -1, 16384, 100, -100, 7});
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_32), ERROR_OKAY);
        auto f = Read<float>(c, 9);
        EXPECT_EQ(f[0], 1.0f);
        EXPECT_NEAR(f[1], -1.00003f, 1e-5);
        EXPECT_EQ(f[2], 0.0f);
        EXPECT_EQ(f[8], 7 * 3.0518509e-05f);  // the tail past the last group of eight
    }
    {
        // Floats to 16 bits saturate instead of wrapping.
        Chunk c;
        Fill<float>(c, En::BITDEPTH_32, {1.0f, 0.5f, -0.5f, 1.5f, -1.5f, nan, -1.0f, 1e30f, 0.25f, -2.0f});
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_16), ERROR_OKAY);
        // These results fit scaling by 32767, adding 0.5 and dropping the fraction: 0.5 gives
        // 16383.5 + 0.5 = 16384, -0.5 gives -16383, and -1 gives -32766.5, cut to -32766. NaN
        // becomes 0.
        EXPECT_EQ(Read<int16_t>(c, 10),
                  (std::vector<int16_t>{32767, 16384, -16383, 32767, -32768, 0, -32766, 32767, 8192, -32768}));
        En::BitDepth depth{};
        c.GetBitDepth(&depth);
        EXPECT_EQ(depth, En::BITDEPTH_16);
    }
    {
        Chunk c;
        Fill<int8_t>(c, En::BITDEPTH_8, {127, -127, 0, -128, 2});
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_16), ERROR_OKAY);
        // The scale is 32767 / 127, about 258.008, so 2 becomes 516, and -128 would be -33025 and
        // saturates.
        EXPECT_EQ(Read<int16_t>(c, 5), (std::vector<int16_t>{32767, -32767, 0, -32768, 516}));
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_8), ERROR_OKAY);  // truncated: 516 × 127 / 32767 = 1.99
        // The way back does not restore every sample: -128 returns as -127 and 2 as 1.
        EXPECT_EQ(Read<int8_t>(c, 5), (std::vector<int8_t>{127, -127, 0, -127, 1}));
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_32), ERROR_OKAY);
        auto f = Read<float>(c, 5);
        EXPECT_FLOAT_EQ(f[0], 1.0f);
        EXPECT_FLOAT_EQ(f[4], 1 / 127.0f);
    }
    {
        Chunk c;
        Fill<float>(c, En::BITDEPTH_32, {1.0f, -1.0f, 3.0f, nan, 0.5f});
        ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_8), ERROR_OKAY);
        // The same rule with 127: -1 gives -126.5, cut to -126, and 0.5 gives 63.5 + 0.5 = 64.
        EXPECT_EQ(Read<int8_t>(c, 5), (std::vector<int8_t>{127, -126, 127, 0, 64}));
    }
    for (unsigned from : {8u, 16u, 32u}) {
        for (unsigned to : {10u, 12u, 24u, 13u}) {
            SCOPED_TRACE(testing::Message() << from << " to " << to);
            Chunk c;
            ASSERT_EQ(c.Alloc(4, 1, 48000, En::BitDepth(from), En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_MONO, true),
                      ERROR_OKAY);
            // A refused conversion must leave the depth as it was, or the samples would be read at
            // the wrong size afterwards.
            EXPECT_EQ(c.SetBitDepth(En::BitDepth(to)), ERROR_UNSUPPORTED_AUDIO_FORMAT);
            En::BitDepth depth{};
            c.GetBitDepth(&depth);
            EXPECT_EQ(unsigned(depth), from);
        }
    }
    Chunk c24;
    ASSERT_EQ(c24.Alloc(4, 1, 48000, En::BITDEPTH_24, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_MONO, true),
              ERROR_OKAY);
    EXPECT_EQ(c24.SetBitDepth(En::BITDEPTH_32), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    // Asking for the depth a chunk already has succeeds even at 24 bits, where no conversion
    // exists.
    EXPECT_EQ(c24.SetBitDepth(En::BITDEPTH_24), ERROR_OKAY);
    Chunk empty;
    EXPECT_EQ(empty.SetBitDepth(En::BITDEPTH_32), ERROR_INVALID_OBJECT);
}

TEST(AudioChunk, SampleOrderRoundTrips) {
    for (unsigned depth : {8u, 16u, 32u}) {
        // One to five channels and 16 are paired with short and odd frame counts, so that both
        // whole groups and leftovers are moved.
        for (uint32_t channels : {1u, 2u, 3u, 4u, 5u, 16u}) {
            for (uint32_t frames : {1u, 2u, 7u, 1601u}) {
                SCOPED_TRACE(testing::Message() << depth << " bits, " << channels << " x " << frames);
                Chunk c;
                ASSERT_EQ(c.Alloc(frames, channels, 48000, En::BitDepth(depth), En::ENDIAN_LITTLE,
                                  En::AUDIOCHANNELLAYOUT_NONE, false),
                          ERROR_OKAY);
                const size_t bytes = size_t(frames) * channels * depth / 8;
                std::vector<uint8_t> planar(bytes);
                // i × 7 alone would repeat every 256 bytes. The second term shifts the pattern, so
                // that a block copied to the wrong place is noticed.
                for (size_t i = 0; i < bytes; ++i)
                    planar[i] = uint8_t(i * 7 + i / 251);
                std::memcpy(c.Buffer(), planar.data(), bytes);
                ASSERT_EQ(c.Interleave(), ERROR_OKAY);
                // Sample (channel, frame) now sits at frame × channels + channel.
                const size_t size = depth / 8;
                // Checks the last channel at the middle frame. With 2 channels of 7 frames that is
                // sample 1 × 7 + 3 = 10 before and 3 × 2 + 1 = 7 after.
                const uint32_t ch = channels - 1, fr = frames / 2;
                EXPECT_EQ(std::memcmp(c.Buffer() + (size_t(fr) * channels + ch) * size,
                                      planar.data() + (size_t(ch) * frames + fr) * size, size),
                          0);
                EXPECT_EQ(c.Interleave(), ERROR_OKAY);  // already interleaved: unchanged
                ASSERT_EQ(c.Deinterleave(), ERROR_OKAY);
                // The round trip also proves that the second Interleave moved nothing, since one
                // Deinterleave is enough to get the planar order back.
                EXPECT_EQ(std::memcmp(c.Buffer(), planar.data(), bytes), 0);
            }
        }
    }
    Chunk none;
    EXPECT_EQ(none.Interleave(), ERROR_INVALID_OBJECT);
    Chunk c24;
    // Each chunk starts in the order opposite to the one asked for, so the call has real work to
    // refuse; in the same order it could return early.
    c24.Alloc(4, 2, 48000, En::BITDEPTH_24, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false);
    EXPECT_EQ(c24.Interleave(), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    c24.Alloc(4, 2, 48000, En::BITDEPTH_12, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true);
    EXPECT_EQ(c24.Deinterleave(), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    Chunk zero;
    zero.Alloc(4, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false);
    // The pointer must be fetched before Nullify, after which the chunk no longer knows the memory
    // and this test has to free it.
    uint8_t* taken = zero.Buffer();
    zero.Nullify();  // forgets the memory, which the taker frees
    EXPECT_EQ(zero.Buffer(), nullptr);
    std::free(taken);

    // The 16-channel interleave refuses what it would read past the end of.
    Chunk toa;
    // The right layout at the wrong depth, the right depth with two channels, and a chunk without
    // samples each get a different error.
    toa.Alloc(1602, 16, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_TOA, false);
    EXPECT_EQ(toa.TOAInterleaveSSE(), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    toa.Alloc(1602, 2, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false);
    EXPECT_EQ(toa.TOAInterleaveSSE(), ERROR_INVALID_OP);
    EXPECT_EQ(none.TOAInterleaveSSE(), ERROR_INVALID_OBJECT);
}

TEST(AudioChunk, TransposeShapes) {
    // Rows and columns lie below, at and above multiples of four, so leftover edges occur in both
    // directions.
    for (uint32_t rows : {1u, 2u, 3u, 4u, 5u, 16u, 17u}) {
        for (uint32_t columns : {1u, 2u, 3u, 4u, 6u, 9u, 1602u}) {
            SCOPED_TRACE(testing::Message() << rows << " x " << columns);
            // The target starts at -1, a value the source never holds, so a cell that was not
            // written shows up.
            std::vector<float> src(size_t(rows) * columns), dst(src.size(), -1);
            // Each cell holds its own index. The largest is below 17 × 1602 = 27234, which a float
            // holds exactly.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = float(i);
            ASSERT_EQ(Chunk::TransposeFloatMatrix(src.data(), dst.data(), rows, columns), ERROR_OKAY);
            bool same = true;
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = 0; c < columns; ++c)
                    same = same && dst[size_t(c) * rows + r] == src[size_t(r) * columns + c];
            EXPECT_TRUE(same);
        }
    }
    float x = 0;
    EXPECT_EQ(Chunk::TransposeFloatMatrix(nullptr, &x, 1, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(Chunk::TransposeFloatMatrix(&x, nullptr, 1, 1), ERROR_INVALID_ARG);
}

TEST(AudioChunk, ArithmeticSaturatesAndSkipsDivisionByZero) {
    {
        // Every float sample, the tail past the last group of four included.
        Chunk a, b;
        std::vector<float> x = {1, 2, 3, 4, 5, 6, 7}, y = {10, 20, 30, 40, 50, 60, 70};
        Fill(a, En::BITDEPTH_32, x);
        Fill(b, En::BITDEPTH_32, y);
        a += b;
        EXPECT_EQ(Read<float>(a, 7), (std::vector<float>{11, 22, 33, 44, 55, 66, 77}));
        // Subtracting b restores the first values, so the products run from 1 × 10 to 7 × 70.
        // Dividing by b restores them again before they are halved.
        a -= b;
        a *= b;
        EXPECT_EQ(Read<float>(a, 7), (std::vector<float>{10, 40, 90, 160, 250, 360, 490}));
        a /= b;
        a *= 0.5f;
        EXPECT_EQ(Read<float>(a, 7), (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}));
        // For the first sample the three steps give (0.5 + 1 - 0.5) / 2 = 0.5, and for the last
        // (3.5 + 1 - 0.5) / 2 = 2.
        a += 1.0f;
        a -= 0.5f;
        a /= 2.0f;
        EXPECT_EQ(Read<float>(a, 7), (std::vector<float>{0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2}));
    }
    {
        Chunk a, b;
        Fill<int16_t>(a, En::BITDEPTH_16, {30000, -30000, 100, -32768, 7, 5});
        Fill<int16_t>(b, En::BITDEPTH_16, {30000, 30000, 0, -1, 0, 2});
        // 30000 + 30000 stops at 32767 and -32768 - 1 stays at -32768, where plain 16-bit sums
        // would wrap.
        a += b;
        EXPECT_EQ(Read<int16_t>(a, 6), (std::vector<int16_t>{32767, 0, 100, -32768, 7, 7}));
        a /= b;  // by 0 leaves the sample; -32768 / -1 saturates
        // Integer division drops the fraction, so 32767 / 30000 is 1 and 7 / 2 is 3. The samples
        // 100 and 7 stand over a divisor of 0 and stay.
        EXPECT_EQ(Read<int16_t>(a, 6), (std::vector<int16_t>{1, 0, 100, 32767, 7, 3}));
        a -= b;
        // 32767 - (-1) is one past the range and stays at 32767.
        EXPECT_EQ(Read<int16_t>(a, 6), (std::vector<int16_t>{-29999, -30000, 100, 32767, 7, 1}));
        a *= b;
        EXPECT_EQ(Read<int16_t>(a, 6), (std::vector<int16_t>{-32768, -32768, 0, -32767, 0, 2}));
    }
    {
        // Floats act on integer samples through their integer part.
        Chunk a;
        Fill<int16_t>(a, En::BITDEPTH_16, {1000, -1000, 32000});
        // Only 1000 of the 1000.9 is added, so -1000 becomes exactly 0, and 33000 saturates to
        // 32767.
        a += 1000.9f;
        EXPECT_EQ(Read<int16_t>(a, 3), (std::vector<int16_t>{2000, 0, 32767}));
        a /= 0.5f;  // integer part 0: unchanged
        a /= 0.0f;
        // 1e10 does not fit a 32-bit integer either, yet the result must still saturate downwards.
        a -= 1e10f;
        EXPECT_EQ(Read<int16_t>(a, 3), (std::vector<int16_t>{-32768, -32768, -32768}));
        // A factor whose integer part is 0 silences the samples, whereas such a divisor left them
        // unchanged above.
        a *= 0.9f;  // integer part 0
        EXPECT_EQ(Read<int16_t>(a, 3), (std::vector<int16_t>{0, 0, 0}));
        Fill<int16_t>(a, En::BITDEPTH_16, {1000, -1000, 3});
        a *= 0.0f;
        EXPECT_EQ(Read<int16_t>(a, 3), (std::vector<int16_t>{0, 0, 0}));
        Fill<int8_t>(a, En::BITDEPTH_8, {100, -100, 3});
        a *= 2.5f;
        // 2.5 counts as 2, so 100 and -100 saturate at 127 and -128 while 3 becomes 6.
        EXPECT_EQ(Read<int8_t>(a, 3), (std::vector<int8_t>{127, -128, 6}));
        a /= -2.0f;
        // 127 / -2 is -63.5 and is cut toward zero to -63.
        EXPECT_EQ(Read<int8_t>(a, 3), (std::vector<int8_t>{-63, 64, -3}));
    }
    {
        // A dissimilar operand changes nothing.
        Chunk a, b;
        Fill<int16_t>(a, En::BITDEPTH_16, {1, 2, 3, 4});
        Fill<int16_t>(b, En::BITDEPTH_16, {1, 2}, 1);
        // The chunks differ only in frame count. The sum is left out as a whole; the two samples
        // they have in common are not added either.
        a += b;
        EXPECT_EQ(Read<int16_t>(a, 4), (std::vector<int16_t>{1, 2, 3, 4}));
        Chunk c;
        c += 1.0f;  // without samples: nothing
        // An empty chunk is a dissimilar operand too, so this also does nothing.
        a += c;
    }
}

TEST(AudioChunk, GainsPerSample) {
    Chunk c;
    // Two channels, three frames, planar: channel 1 starts at sample 3.
    ASSERT_EQ(c.Alloc(3, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false),
              ERROR_OKAY);
    const std::vector<int16_t> start = {100, 200, 300, 20000, -20000, 7};
    std::memcpy(c.Buffer(), start.data(), 12);
    // The arguments are channel, frame and gain. In planar order the sample is channel × 3 +
    // frame, here 3, and 20000 × 2 is held at 32767.
    EXPECT_EQ(c.ApplyGain(1, 0, 2.0f), ERROR_OKAY);    // sample 3 saturates
    EXPECT_EQ(c.ApplyGain(1, 1, 2.0f), ERROR_OKAY);    // sample 4 saturates
    EXPECT_EQ(c.ApplyGain(0, 2, 0.5f), ERROR_OKAY);    // sample 2
    // 7 × -0.99 is -6.93, which becomes -6.
    EXPECT_EQ(c.ApplyGain(1, 2, -0.99f), ERROR_OKAY);  // truncated toward zero
    EXPECT_EQ(c.ApplyGain(2, 0, 0.0f), ERROR_OKAY);    // no channel 2: nothing
    EXPECT_EQ(c.ApplyGain(0, 3, 0.0f), ERROR_OKAY);    // no frame 3: nothing
    EXPECT_EQ(Read<int16_t>(c, 6), (std::vector<int16_t>{100, 200, 150, 32767, -32768, -6}));
    ASSERT_EQ(c.Interleave(), ERROR_OKAY);
    // ApplyGain must follow the chunk's current order: the same channel and frame meant sample 3
    // before Interleave and now mean 0 × 2 + 1.
    c.ApplyGain(1, 0, 0.0f);  // frame 0, channel 1 is sample 1 now
    EXPECT_EQ(Read<int16_t>(c, 2), (std::vector<int16_t>{100, 0}));
    Chunk f;
    Fill<float>(f, En::BITDEPTH_32, {0.5f, 0.25f}, 2);
    // At 32 bits the gain is applied without rounding, so 0.25 × 4 is exactly 1. This chunk is
    // interleaved, with one frame of two channels.
    f.ApplyGain(1, 0, 4.0f);
    EXPECT_EQ(Read<float>(f, 2), (std::vector<float>{0.5f, 1.0f}));
}

TEST(AudioChunk, MonoToStereo) {
    for (unsigned depth : {8u, 16u, 32u}) {
        SCOPED_TRACE(depth);
        Chunk c;
        // The odd count of 1601 frames leaves a remainder for a conversion that works in groups.
        ASSERT_EQ(c.Alloc(1601, 1, 48000, En::BitDepth(depth), En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_MONO, false),
                  ERROR_OKAY);
        const size_t size = depth / 8;
        for (size_t i = 0; i < 1601 * size; ++i)
            c.Buffer()[i] = uint8_t(i * 13);
        // The mono samples are copied out first, because the conversion rewrites the chunk.
        std::vector<uint8_t> mono(c.Buffer(), c.Buffer() + 1601 * size);
        ASSERT_EQ(c.ConvertToChannelLayout(En::AUDIOCHANNELLAYOUT_STEREO), ERROR_OKAY);
        uint32_t frames = 0, channels = 0;
        En::AudioChannelLayout layout{};
        c.GetNumFrames(&frames);
        c.GetNumChannels(&channels);
        c.GetChannelLayout(&layout);
        EXPECT_EQ(frames, 1601u);
        EXPECT_EQ(channels, 2u);
        EXPECT_EQ(layout, En::AUDIOCHANNELLAYOUT_STEREO);
        bool same = true;
        for (size_t f = 0; f < 1601; ++f) {
            // Mono sample f must appear twice, at positions 2f and 2f + 1. The result is therefore
            // interleaved although the chunk was allocated planar.
            same = same && std::memcmp(c.Buffer() + 2 * f * size, &mono[f * size], size) == 0 &&
                   std::memcmp(c.Buffer() + (2 * f + 1) * size, &mono[f * size], size) == 0;
        }
        EXPECT_TRUE(same);
    }
    Chunk c;
    c.Alloc(4, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_BINAURAL, true);
    // A request for stereo on two channels succeeds without relabelling them, so callers must not
    // take the layout for granted after ERROR_OKAY.
    EXPECT_EQ(c.ConvertToChannelLayout(En::AUDIOCHANNELLAYOUT_STEREO), ERROR_OKAY);
    En::AudioChannelLayout layout{};
    c.GetChannelLayout(&layout);
    EXPECT_EQ(layout, En::AUDIOCHANNELLAYOUT_BINAURAL);  // two channels stay as they are
    // Neither going up to six channels nor coming down from six to two is available.
    EXPECT_EQ(c.ConvertToChannelLayout(En::AUDIOCHANNELLAYOUT_5_1), ERROR_UNIMPLEMENTED);
    c.Alloc(4, 6, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_5_1, true);
    EXPECT_EQ(c.ConvertToChannelLayout(En::AUDIOCHANNELLAYOUT_STEREO), ERROR_UNIMPLEMENTED);
}

TEST(AudioChunk, ToneContinuesAcrossCalls) {
    Chunk one, first, second;
    ASSERT_EQ(one.Alloc(3202, 2, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false),
              ERROR_OKAY);
    first.Alloc(1601, 2, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false);
    second.Alloc(1601, 2, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, false);
    uint32_t next = 0, end = 0;
    // The third argument is the sample at which the tone starts, and `next` receives the one that
    // follows, to be handed to the next call.
    EXPECT_EQ(first.FillWithTone(1000, 0.5, 0, &next, -1), ERROR_OKAY);
    EXPECT_EQ(next, 1601u);
    EXPECT_EQ(second.FillWithTone(1000, 0.5, next, &next, -1), ERROR_OKAY);
    EXPECT_EQ(next, 3202u);
    one.FillWithTone(1000, 0.5, 0, &end, -1);
    // 1601 frames × 2 channels × 4 bytes are 1601 × 8 bytes. The comparison is bitwise, so two
    // calls joined by `next` must give exactly the samples of one long call.
    EXPECT_EQ(std::memcmp(one.Buffer(), first.Buffer(), 1601 * 8), 0);
    EXPECT_EQ(std::memcmp(one.Buffer() + 1601 * 8, second.Buffer(), 1601 * 8), 0);
    bool interleaved = false;
    first.GetInterleaved(&interleaved);
    // The chunk was allocated planar, so filling it with a tone also changes its order.
    EXPECT_TRUE(interleaved);
    // The counter wraps at the rate.
    EXPECT_EQ(first.FillWithTone(1000, 0.5, 47000, &next, -1), ERROR_OKAY);
    // 47000 + 1601 is 48601, less the rate of 48000 gives 601.
    EXPECT_EQ(next, 601u);

    // One channel only; the other silent. Over full scale saturates.
    Chunk s;
    // 48 frames at 48 kHz are exactly one period of 1 kHz, with the peak at frame 12 and the
    // trough at frame 36.
    s.Alloc(48, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true);
    EXPECT_EQ(s.FillWithTone(1000, 2.0, 0, &next, 1), ERROR_OKAY);
    auto v = Read<int16_t>(s, 96);
    EXPECT_EQ(v[0], 0);
    // Channel 1 of frame 12 is sample 12 × 2 + 1; its neighbour in channel 0 stays silent.
    EXPECT_EQ(v[12 * 2 + 1], 32767);  // the peak, 2 × full scale
    EXPECT_EQ(v[36 * 2 + 1], -32768);
    EXPECT_EQ(v[12 * 2], 0);
    EXPECT_EQ(s.FillWithTone(1000, 1, 0, nullptr, 1), ERROR_INVALID_ARG);
    Chunk norate;
    // A chunk that was never allocated has no sample rate to build a tone from, which is an error
    // of the object and not of the arguments.
    EXPECT_EQ(norate.FillWithTone(1000, 1, 0, &next, -1), ERROR_INVALID_OBJECT);
}

TEST(AudioChunk, SimilarityCopyAndSilence) {
    Chunk a, b;
    a.Alloc(10, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true);
    b.Alloc(20, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_BINAURAL, true);
    EXPECT_FALSE(a.IsSimilar(&b));
    // Stereo and binaural count as similar here, so the layout is not compared; the sample rate
    // is, as the 44100 Hz chunk shows.
    EXPECT_TRUE(a.IsSimilarExceptForNumFrames(&b));
    EXPECT_FALSE(a.IsSimilar(nullptr));
    b.Alloc(20, 2, 44100, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_BINAURAL, true);
    EXPECT_FALSE(a.IsSimilarExceptForNumFrames(&b));

    // A pooled chunk that once held more copies a smaller source.
    Chunk big, src;
    big.Alloc(4800, 16, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_TOA, false);
    Fill<int16_t>(src, En::BITDEPTH_16, {1, 2, 3, 4}, 2);
    src.SetPlayListFrameIndex(42);
    big.SetPlayListFrameIndex(7);
    ASSERT_EQ(big.Copy(&src), ERROR_OKAY);
    // Copy takes over the source's whole shape, so the 16-channel float chunk is now two frames of
    // 16-bit stereo.
    EXPECT_TRUE(big.IsSimilar(&src));
    EXPECT_EQ(Read<int16_t>(big, 4), (std::vector<int16_t>{1, 2, 3, 4}));
    uint32_t index = 0;
    big.GetPlayListFrameIndex(&index);
    // The index stays 7 and does not become 42: Copy moves samples and shape, while the place in
    // the playlist belongs to the chunk.
    EXPECT_EQ(index, 7u);
    // Copying a chunk onto itself succeeds and must not destroy the samples.
    EXPECT_EQ(big.Copy(&big), ERROR_OKAY);
    EXPECT_EQ(big.Copy(nullptr), ERROR_INVALID_ARG);

    ASSERT_EQ(big.FillWithSilence(), ERROR_OKAY);
    EXPECT_EQ(Read<int16_t>(big, 4), (std::vector<int16_t>{0, 0, 0, 0}));

    // As above, the memory passes to this test, which frees it once the chunk has let go.
    uint8_t* taken = big.Buffer();
    EXPECT_EQ(big.Nullify(), ERROR_OKAY);
    std::free(taken);
    En::BitDepth depth{};
    uint32_t frames = 1;
    big.GetBitDepth(&depth);
    big.GetNumFrames(&frames);
    // Nullify also resets the description, to 8 bits and no frames, so the old shape cannot be
    // used with a null buffer.
    EXPECT_EQ(depth, En::BITDEPTH_8);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(big.Buffer(), nullptr);
}

}  // namespace
