// The spatial stage and the finishers: the distance encoder's gains, the
// conversion of each source layout into the 16-channel mixing format, the
// workers kept per layout, speaker decoding with saturation, and the
// binaural rings across chunk sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerFinisherAudible.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerSpatializer.h"

namespace {

using namespace SXMediaPlayerError;
using Chunk = SXMediaPlayerAudioChunk;
using Layout = SXMediaPlayerEnums::AudioChannelLayout;

// A 16-bit interleaved chunk of the layout whose channel c carries a tone
// of amplitude (c + 1) / 10.
void Tones(Chunk& chunk, Layout layout, uint32_t frames) {
    // The channel count follows from the layout, so callers name only the layout and the length.
    const uint32_t channels = Chunk::ChannelsOfLayout(layout);
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(chunk.Alloc(frames, channels, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                          layout, true),
              ERROR_OKAY);
    auto* s = reinterpret_cast<int16_t*>(chunk.Buffer());
    // All channels carry the same 440 Hz phase and differ only in amplitude: 0.1 of full scale in
    // channel 0, 0.2 in channel 1, and 0.8 in the last channel of 7.1. Beyond ten channels the
    // values would no longer fit 16 bits.
    for (uint32_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < channels; ++c)
            s[n * channels + c] = static_cast<int16_t>(32767 * (c + 1) / 10.0 * std::sin(n * 2 * M_PI * 440 / 48000));
}

// Takes one contiguous run of samples, such as a single channel of a planar chunk. n must not be
// zero, as it is the divisor.
float Rms(const float* x, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / n));
}

// The RMS of each channel of an interleaved 16-bit chunk.
std::vector<double> ChannelRms(Chunk& chunk) {
    // Reads the buffer as interleaved 16-bit samples without checking the chunk's format, so
    // callers must pass only such chunks. The results are in sample units, up to 32767, and not
    // normalised.
    uint32_t frames = 0, channels = 0;
    chunk.GetNumFrames(&frames);
    chunk.GetNumChannels(&channels);
    std::vector<double> rms(channels);
    const auto* s = reinterpret_cast<const int16_t*>(chunk.Buffer());
    for (uint32_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < channels; ++c)
            rms[c] += double(s[n * channels + c]) * s[n * channels + c];
    // The lower bound of 1 makes an empty chunk give 0 for each channel instead of dividing zero
    // by zero.
    for (double& r : rms)
        r = std::sqrt(r / std::max(frames, 1u));
    return rms;
}

TEST(Spatial, DistanceGainsInsideAndOutsideTheRoom) {
    CAmbisonicEncoderDistSansDelay encoder;
    EXPECT_FLOAT_EQ(encoder.GetRoomRadius(), 0.25f);
    struct Case {
        float distance, directional, omnidirectional;
    };
    // With the radius r = 0.25, a source outside at d = 0.5 gets r / d / 2 = 0.25 for both gains.
    // Inside, at d = 0.125, the directional gain is (2 - d / r) / 2 = 0.75 and the omnidirectional
    // one d / r / 2 = 0.25. Both rules give 0.5 at the boundary, and at the centre the gains are 1
    // and 0.
    for (const Case& c :
         {Case{0.5f, 0.25f, 0.25f}, Case{0.125f, 0.75f, 0.25f}, Case{0.25f, 0.5f, 0.5f}, Case{0.0f, 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.distance);
        // Refresh has to follow SetPosition, since the gains are recomputed from the new position
        // there.
        encoder.SetPosition(PolarPoint{0, 0, c.distance});
        encoder.Refresh();
        EXPECT_FLOAT_EQ(encoder.GetDirectionalGain(), c.directional);
        EXPECT_FLOAT_EQ(encoder.GetOmnidirectionalGain(), c.omnidirectional);
    }
}

TEST(Spatial, EachSourceLayoutBecomesTheMixingFormat) {
    SXMediaPlayerRendererAudible renderer;
    // One spatializer handles all the layouts in turn, so it has to adapt when the source's
    // channel count changes between calls.
    SXMediaPlayerSpatializerAmbLib spatializer(&renderer);
    ASSERT_TRUE(spatializer.IsValid());
    for (Layout layout : {SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO,
                          SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_7_1}) {
        SCOPED_TRACE(layout);
        Chunk source, destination;
        Tones(source, layout, 1601);
        // The destination must be allocated with the source's frame count, because a mismatch is
        // refused.
        ASSERT_EQ(destination.AllocInterchange(1601, 48000), ERROR_OKAY);
        ASSERT_EQ(spatializer.UpsampleAudioChunk(&source, &destination), ERROR_OKAY);
        // The source is now planar float.
        SXMediaPlayerEnums::BitDepth depth{};
        bool interleaved = true;
        source.GetBitDepth(&depth);
        source.GetInterleaved(&interleaved);
        EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_32);
        EXPECT_FALSE(interleaved);
        // The mixing format is planar: channel c starts at c * 1601 floats, which is why the third
        // channel is read at out + 2 * 1601.
        const auto* out = reinterpret_cast<const float*>(destination.Buffer());
        // Sources on the horizontal plane: W carries sound, the vertical
        // component Z (channel 2 in the library's order) none.
        EXPECT_GT(Rms(out, 1601), 1e-3f);
        EXPECT_LT(Rms(out + 2 * 1601, 1601), 1e-6f);
    }
    // Stereo: the left channel's louder tone (channel 1 is twice as loud:
    // right) pulls the left-right component Y (channel 1) to the right.
    Chunk source, destination;
    Tones(source, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, 1602);
    destination.AllocInterchange(1602, 48000);
    ASSERT_EQ(spatializer.UpsampleAudioChunk(&source, &destination), ERROR_OKAY);
    const auto* out = reinterpret_cast<const float*>(destination.Buffer());
    // The source can be read as planar floats because the call above converted it in place. Left
    // starts at 0 and right at 1602.
    const auto* in = reinterpret_cast<const float*>(source.Buffer());
    // Left minus right is 0.1 - 0.2 = -0.1 times the tone. The sum of products is positive only if
    // Y has the same sign as that difference, so a swap of left and right would make it negative.
    double correlation = 0;
    for (int n = 0; n < 1602; ++n)
        correlation += double(out[1602 + n]) * (in[n] - in[1602 + n]);
    EXPECT_GT(correlation, 0);  // Y follows left minus right
}

TEST(Spatial, FirstOrderSourcesPassAndRefusals) {
    SXMediaPlayerRendererAudible renderer;
    SXMediaPlayerSpatializerAmbLib spatializer(&renderer);
    Chunk foa, destination;
    Tones(foa, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_FOA, 800);
    // The copy is taken before the call because upsampling converts the source in place, after
    // which the 16-bit samples are gone.
    std::vector<int16_t> original(reinterpret_cast<int16_t*>(foa.Buffer()),
                                  reinterpret_cast<int16_t*>(foa.Buffer()) + 800 * 4);
    destination.AllocInterchange(800, 48000);
    ASSERT_EQ(spatializer.UpsampleAudioChunk(&foa, &destination), ERROR_OKAY);
    const auto* out = reinterpret_cast<const float*>(destination.Buffer());
    // The four first-order channels are only scaled, so 3276 becomes 3276 / 32767, and the twelve
    // higher ones must be exactly zero. The step of 37 checks a sample of the frames to keep the
    // number of comparisons low.
    for (int c = 0; c < 16; ++c)
        for (int n = 0; n < 800; n += 37)
            EXPECT_FLOAT_EQ(out[c * 800 + n], c < 4 ? original[n * 4 + c] / 32767.0f : 0.0f) << c << " " << n;

    // This chunk has two channels like stereo, and only its layout tells them apart. Binaural
    // audio is refused as a source.
    Chunk binaural, other;
    binaural.Alloc(800, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                   SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL, true);
    EXPECT_EQ(spatializer.UpsampleAudioChunk(&binaural, &destination), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    Tones(other, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, 700);
    EXPECT_EQ(spatializer.UpsampleAudioChunk(&other, &destination), ERROR_INVALID_ARG);  // 700 against 800 frames
    EXPECT_EQ(spatializer.UpsampleAudioChunk(nullptr, &destination), ERROR_INVALID_ARG);
}

// Spatializers live per source layout; with three layouts in every frame
// none is counted idle while the frame uses it, so each survives.
TEST(Spatial, ManagerKeepsTheSpatializersOfTheFrame) {
    SXMediaPlayerRendererAudible renderer;
    SXMediaPlayerSpatializerManager& manager = *renderer.SpatializerManager();
    // The pointers seen in the first frame. Later frames must return the same objects, not merely
    // equivalent ones.
    std::vector<SXMediaPlayerSpatializer*> first;
    for (int frame = 0; frame < 4; ++frame) {
        SXMediaPlayerPlayListRenderInfoAudible record;
        // Stereo appears twice, so two nodes of one frame share the spatializer of their layout.
        for (Layout layout :
             {SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO,
              SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO}) {
            auto* node = new SXMediaPlayerPlayListRenderInfoAudibleNode();
            // The node's chunk comes from the renderer's pool and has to go back there, which the
            // loop at the end of the frame does.
            ASSERT_EQ(renderer.AcquireAvailableAudioChunk(&node->chunk), ERROR_OKAY);
            Tones(*node->chunk, layout, 1601);
            record.PushBackRenderInfoAudibleNode(&node, true);
        }
        ASSERT_EQ(manager.UpsampleAudioChunks(&record, false), ERROR_OKAY);
        std::vector<SXMediaPlayerSpatializer*> now;
        // The lookup uses the numeric values of the three layouts in the frame: 2 for mono, 4 for
        // stereo and 32 for 5.1.
        for (uint32_t layout : {2u, 4u, 32u})
            now.push_back(manager.Spatializer(layout));
        if (frame == 0)
            first = now;
        EXPECT_EQ(now, first);
        // After the pass every node's chunk has the 16 channels of the mixing format, whatever its
        // source layout was. The pointer is cleared once the chunk is returned, so that the
        // record's teardown does not find a chunk that is already back in the pool.
        for (auto* node : record.nodes) {
            uint32_t channels = 0;
            node->chunk->GetNumChannels(&channels);
            EXPECT_EQ(channels, 16u);
            renderer.ReleaseAudioChunk(node->chunk);
            node->chunk = nullptr;
        }
    }
    // A node without a chunk stops the pass.
    SXMediaPlayerPlayListRenderInfoAudible record;
    auto* node = new SXMediaPlayerPlayListRenderInfoAudibleNode();
    record.PushBackRenderInfoAudibleNode(&node, true);
    EXPECT_EQ(manager.UpsampleAudioChunks(&record, false), ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(manager.ShutDownSyncSpatializers(), ERROR_OKAY);
    EXPECT_EQ(manager.NumSpatializers(), 0u);
}

// A mix chunk whose omnidirectional channel holds `w`.
void Mix(Chunk& mix, uint32_t frames, float w) {
    // The allocation fixes the format that the float pointer below relies on: planar, with the
    // omnidirectional channel first.
    ASSERT_EQ(mix.AllocInterchange(frames, 48000), ERROR_OKAY);
    // The loop below writes only the first channel. The other 15 need this, or the field would not
    // be purely omnidirectional.
    mix.FillWithSilence();
    auto* s = reinterpret_cast<float*>(mix.Buffer());
    for (uint32_t n = 0; n < frames; ++n)
        s[n] = w;
}

TEST(Finishers, SpeakerDecodingSaturatesAndRefusesWithSilence) {
    SXMediaPlayerRendererAudible renderer;
    SXMediaPlayerFinisherAudibleAmbLib finisher(&renderer);
    ASSERT_TRUE(finisher.IsValid());
    // Far beyond full scale in both directions, so the conversion to 16 bits must clamp. The
    // limits are symmetric: the negative side ends at -32767, not -32768. An unclamped conversion
    // could wrap to the other sign.
    for (float w : {100.0f, -100.0f}) {
        Chunk mix, out;
        Mix(mix, 1601, w);
        out.Alloc(1601, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                  SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
        ASSERT_EQ(finisher.FinishAudioChunk(&mix, &out), ERROR_OKAY);
        const auto* s = reinterpret_cast<const int16_t*>(out.Buffer());
        EXPECT_EQ(s[0], w > 0 ? 32767 : -32767);
        // The right sample of the last frame. Together with the first sample it shows that the
        // whole chunk was written, the odd length included.
        EXPECT_EQ(s[1601 * 2 - 1], w > 0 ? 32767 : -32767);
    }
    // A 32-bit destination gets the decoder's floats, left and right alike
    // for an omnidirectional field.
    Chunk mix, wide;
    Mix(mix, 1600, 0.5f);
    wide.Alloc(1600, 2, 48000, SXMediaPlayerEnums::BITDEPTH_32, SXMediaPlayerEnums::ENDIAN_LITTLE,
               SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
    ASSERT_EQ(finisher.FinishAudioChunk(&mix, &wide), ERROR_OKAY);
    const auto* f = reinterpret_cast<const float*>(wide.Buffer());
    // Interleaved samples 10 and 11 are the left and right of frame 5.
    EXPECT_GT(f[10], 0.0f);
    EXPECT_FLOAT_EQ(f[10], f[11]);
    // Mono is a set-up the decoder takes but the finisher does not write:
    // silence, not what the pool's chunk held.
    Chunk mono;
    mono.Alloc(1600, 1, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
               SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO, true);
    // Fills the 1600 two-byte samples with a non-zero pattern, so that silence afterwards can only
    // come from the finisher. The call reports an error and still has to clear the buffer.
    std::memset(mono.Buffer(), 0x55, 3200);
    EXPECT_EQ(finisher.FinishAudioChunk(&mix, &mono), ERROR_UNSUPPORTED_AUDIO_FORMAT);
    EXPECT_EQ(ChannelRms(mono)[0], 0.0);
    EXPECT_EQ(finisher.SetDstLayout(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1), ERROR_UNSUPPORTED_AUDIO_FORMAT);
}

// A field from the left (a stereo source's left channel encoded at +30°).
void LeftField(SXMediaPlayerRendererAudible& renderer, Chunk& mix, uint32_t frames, uint32_t offset) {
    // offset is the position of the chunk's first sample in a continuous tone. Callers raise it by
    // the chunk length, because a 500 Hz period is 96 samples and a chunk of 800 does not end on a
    // period: starting each one at zero would put a jump in the signal.
    Chunk left;
    ASSERT_EQ(left.Alloc(frames, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                         SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true),
              ERROR_OKAY);
    auto* s = reinterpret_cast<int16_t*>(left.Buffer());
    for (uint32_t n = 0; n < frames; ++n) {
        s[2 * n] = static_cast<int16_t>(12000 * std::sin((n + offset) * 2 * M_PI * 500 / 48000));
        s[2 * n + 1] = 0;
    }
    // Built anew for each call, so nothing carries over from one chunk to the next except the
    // phase given by offset.
    SXMediaPlayerSpatializerAmbLib spatializer(&renderer);
    ASSERT_EQ(mix.AllocInterchange(frames, 48000), ERROR_OKAY);
    ASSERT_EQ(spatializer.UpsampleAudioChunk(&left, &mix), ERROR_OKAY);
}

// The rings carry chunks of any size, one size after another: small ones,
// 1601/1602 (29.97 fps), 1920 (25 fps), 2000 (24 fps); the first output
// waits for a block, and a left source is louder left.
TEST(Finishers, BinauralRingsAcrossChunkSizes) {
    SXMediaPlayerRendererAudible renderer;
    // The same finisher runs through all the sizes, so what is left in its rings from one size is
    // still there when the next begins.
    SXMediaPlayerFinisherAudibleBinauralAmbLib finisher(&renderer);
    ASSERT_TRUE(finisher.IsValid());
    uint32_t offset = 0;
    // Set only for the very first output. A later change of size must not empty the rings and
    // bring back the silence at the start.
    bool first = true;
    for (uint32_t size : {800u, 1601u, 1920u, 2000u, 1602u}) {
        SCOPED_TRACE(size);
        double left = 0, right = 0;
        for (int frame = 0; frame < 8; ++frame) {
            Chunk mix, out;
            LeftField(renderer, mix, size, offset);
            offset += size;
            out.Alloc(size, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                      SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL, true);
            // Two channels of two bytes make 4 bytes a frame. The pattern makes the first, silent
            // output meaningful: the finisher has to write the zeros itself.
            std::memset(out.Buffer(), 0x55, size * 4);
            ASSERT_EQ(finisher.FinishAudioChunk(&mix, &out), ERROR_OKAY);
            const std::vector<double> rms = ChannelRms(out);
            if (first) {
                EXPECT_EQ(rms[0] + rms[1], 0.0);  // nothing rendered yet
                first = false;
            }
            // The first three chunks of each size are left out of the sums, which gives the output
            // time to start and to settle after the change of size. The remaining five must all
            // carry sound.
            if (frame >= 3) {
                EXPECT_GT(rms[0], 0.0);
                left += rms[0];
                right += rms[1];
            }
        }
        // The levels are compared over the five chunks together, so one chunk with an unusual
        // balance does not decide the result.
        EXPECT_GT(left, 1.5 * right);
        // When a chunk arrives, an incomplete block may still be waiting in the input ring. Room
        // for a full block on top of the chunk means that neither has to be dropped.
        EXPECT_GE(finisher.InputRingCapacityFrames(), size + SXMediaPlayerFinisherAudibleBinauralAmbLib::kBlockLength);
    }
}

TEST(Finishers, ManagerPassesAndTheMissingMix) {
    SXMediaPlayerRendererAudible renderer;
    SXMediaPlayerFinisherAudibleManager& manager = *renderer.FinisherManager();
    ASSERT_EQ(renderer.SetExplicitRenderRequirementsAudibleFlagField(2 | 4 | 8), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoAudible record;
    // The frame's sample count, to which the manager sizes the output chunks.
    record.numAudioSamples = 1601;
    SXMediaPlayerAudioChunkSet set;
    Chunk stereo;
    stereo.Alloc(10, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                 SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
    // The set holds an output chunk but no mix to make it from. That has its own error code, and
    // the 10 frames checked below show that the output was not resized before the failure.
    set.Insert(&stereo);
    EXPECT_EQ(manager.FinishAudioChunkSet(&record, &set), SXMediaPlayerFinisherAudibleManager::kErrorNoMixChunk);
    uint32_t frames = 0;
    stereo.GetNumFrames(&frames);
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(manager.FinishAudioChunkSet(&record, nullptr), ERROR_INVALID_ARG);

    // Mono, stereo and binaural every frame: each finisher survives.
    std::vector<SXMediaPlayerFinisherAudible*> first;
    for (int frame = 0; frame < 4; ++frame) {
        Chunk mix, mono, st, bin;
        LeftField(renderer, mix, 1601, frame * 1601);
        SXMediaPlayerAudioChunkSet frameSet;
        // The outputs start with the wrong shape on purpose, one frame of mono. The checks below
        // pass only if the manager gives each the frame's length and the channels of its layout.
        for (Chunk* c : {&mono, &st, &bin})
            c->Alloc(1, 1, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                     SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO, true);
        // The keys are set by hand because all three chunks are still allocated as mono. The key
        // says which output is wanted.
        frameSet.chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO] = &mono;
        frameSet.chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO] = &st;
        frameSet.chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL] = &bin;
        // The mix is passed in the same map under the layout of the 16-channel format, next to the
        // outputs made from it.
        frameSet.chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA] = &mix;
        // Mono is among the outputs, and the finisher refuses it and leaves silence. The checks
        // therefore look at the chunks and not at the returned code.
        manager.FinishAudioChunkSet(&record, &frameSet);
        // Looked up by layout value: 2 for mono, 4 for stereo, 8 for binaural. The mono finisher
        // has to survive as well, although its output is refused.
        std::vector<SXMediaPlayerFinisherAudible*> now{manager.Finisher(2), manager.Finisher(4), manager.Finisher(8)};
        if (frame == 0)
            first = now;
        EXPECT_EQ(now, first);
        for (Chunk* c : {&mono, &st, &bin}) {
            uint32_t n = 0;
            bool interleaved = false;
            SXMediaPlayerEnums::BitDepth depth{};
            c->GetNumFrames(&n);
            c->GetInterleaved(&interleaved);
            c->GetBitDepth(&depth);
            EXPECT_EQ(n, 1601u);
            EXPECT_TRUE(interleaved);
            EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_16);
        }
        // Binaural output lags until a block is full, so the first two frames are not compared.
        // The speaker output below has no such delay and is checked in every frame.
        if (frame >= 2) {
            EXPECT_GT(ChannelRms(bin)[0], ChannelRms(bin)[1]);
        }
        const std::vector<double> speakers = ChannelRms(st);
        EXPECT_GT(speakers[0], 2 * speakers[1]);
        EXPECT_EQ(ChannelRms(mono)[0], 0.0);
    }
    EXPECT_EQ(manager.ShutDownSyncFinishers(), ERROR_OKAY);
    EXPECT_EQ(manager.NumFinishers(), 0u);
}

}  // namespace
