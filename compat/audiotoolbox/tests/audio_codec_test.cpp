// The AC-3 decoder component over a real AC-3 stream made by ffmpeg: asked
// for output before it has any, or with only part of a frame appended, it
// delivers nothing and says so; fed the whole stream it delivers one stereo
// pair per sample of every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/compat/audiotoolbox/AudioCodec.h"
#include "kavro/testing/Support.h"

namespace {

namespace at = kavro::audiotoolbox;
namespace T = kavro::testing;

constexpr int kSamplesPerFrame = 1536;

at::AudioCodec OpenAc3() {
    const at::ComponentDescription d{at::kAudioDecoderComponentType, at::kAudioFormatAC3, 0, 0, 0};
    const at::Component c = at::FindNextComponent(nullptr, &d);
    EXPECT_NE(c, nullptr);
    at::AudioCodec codec = nullptr;
    if (c) {
        EXPECT_EQ(at::OpenComponent(c, &codec), at::kNoErr);
    }
    if (codec) {
        const at::AudioStreamBasicDescription in{48000, at::kAudioFormatAC3, 0, 0, kSamplesPerFrame, 0, 2, 0, 0};
        const at::AudioStreamBasicDescription out{48000, at::kAudioFormatLinearPCM, 9, 4, 1, 4, 2, 16, 0};
        EXPECT_EQ(at::AudioCodecInitialize(codec, &in, &out, nullptr, 0), at::kNoErr);
    }
    return codec;
}

// Produces until the codec has nothing more; returns the stereo pairs.
uint64_t Drain(at::AudioCodec codec) {
    std::vector<float> out(8192);
    uint64_t pairs = 0;
    uint32_t status = at::kProduceSuccessHasMore;
    while (status == at::kProduceSuccessHasMore) {
        uint32_t size = static_cast<uint32_t>(out.size() * sizeof(float));
        uint32_t packets = 0;
        EXPECT_EQ(at::AudioCodecProduceOutputPackets(codec, out.data(), &size, &packets, nullptr, &status), at::kNoErr);
        EXPECT_EQ(size, packets * 2 * sizeof(float));
        pairs += packets;
        if (size == 0)
            break;
    }
    return pairs;
}

TEST(AudioCodec, NothingAppendedOrPartOfAFrameDeliversNothing) {
    at::AudioCodec codec = OpenAc3();
    ASSERT_NE(codec, nullptr);
    float out[16];
    uint32_t size = sizeof out;
    uint32_t packets = 7;
    uint32_t status = 0;
    EXPECT_EQ(at::AudioCodecProduceOutputPackets(codec, out, &size, &packets, nullptr, &status), at::kNoErr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(packets, 0u);
    EXPECT_EQ(status, at::kProduceSuccess);

    uint32_t none = 0;
    EXPECT_EQ(at::AudioCodecAppendInputData(codec, nullptr, &none, nullptr, nullptr), at::kNoErr);
    const uint8_t half[] = {0x0b, 0x77, 0x00, 0x00, 0x10, 0x40};  // a sync word and no more
    uint32_t bytes = sizeof half;
    EXPECT_EQ(at::AudioCodecAppendInputData(codec, half, &bytes, nullptr, nullptr), at::kNoErr);
    EXPECT_EQ(Drain(codec), 0u);
    EXPECT_EQ(at::CloseComponent(codec), at::kNoErr);
}

TEST(AudioCodec, WholeStreamDeliversEverySample) {
    T::TempDir dir;
    const std::string path = dir.file("tone.ac3");
    ASSERT_TRUE(T::ffmpeg(
        {"-f", "lavfi", "-i", "sine=f=440:d=0.5:r=48000", "-ac", "2", "-c:a", "ac3", "-b:a", "192k", path}));
    const std::string stream = T::readFile(path);
    const size_t frameBytes = 192000 / 8 * kSamplesPerFrame / 48000;  // 768 at 192 kb/s
    ASSERT_EQ(stream.size() % frameBytes, 0u);
    const uint64_t frames = stream.size() / frameBytes;

    at::AudioCodec codec = OpenAc3();
    ASSERT_NE(codec, nullptr);
    uint64_t pairs = 0;
    for (size_t at = 0; at < stream.size(); at += frameBytes) {  // frame by frame, as the demuxer hands them over
        uint32_t bytes = static_cast<uint32_t>(frameBytes);
        ASSERT_EQ(at::AudioCodecAppendInputData(codec, stream.data() + at, &bytes, nullptr, nullptr), at::kNoErr);
        ASSERT_EQ(bytes, frameBytes);
        pairs += Drain(codec);
    }
    EXPECT_EQ(pairs, frames * kSamplesPerFrame);
    EXPECT_EQ(at::CloseComponent(codec), at::kNoErr);
}

}  // namespace
