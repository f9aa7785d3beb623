// The audible renderer called from several threads at once: frames of one
// playlist rendered on two threads, waveform requests and setting changes
// beside them. Every frame is complete and nothing races (this program also
// runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AudioClips.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

namespace {

using namespace SXMediaPlayerError;
using namespace audio_test;

class PlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

TEST(AudibleRendererThreads, FramesWaveformsAndSettingsAtOnce) {
    T::TempDir dir;
    auto tones = StereoTones(48000, 2);
    tones.insert(tones.end(), {"-map", "[a]", "-c:a", "pcm_s16le"});
    const std::string wav = Make(dir, "tones.wav", tones);
    ASSERT_FALSE(wav.empty());
    PlayList list;
    ASSERT_EQ(SXMediaPlayerPlayList::Init(&list, 640, 360, 1001, 30000, 48000, 1.0), ERROR_OKAY);
    std::unique_ptr<SXMediaPlayerPlayListEntryAudibleStandaloneAudio> entry(
        SXMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(wav, 0));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(list.SetPlayListEntryAudible(entry.get(), 0, 0, true, nullptr), ERROR_OKAY);

    SXMediaPlayerRendererAudible renderer;
    ASSERT_EQ(renderer.SetExplicitRenderRequirementsAudibleFlagField(4), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(&list), ERROR_OKAY);
    std::atomic<int> failures{0};
    auto frames = [&](uint32_t first) {
        for (uint32_t f = first; f < first + 20; ++f) {
            auto* set = new SXMediaPlayerAudioChunkSet();
            if (renderer.GetAudioChunkSetSync(f, set, false) != ERROR_OKAY ||
                !set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO))
                ++failures;
            renderer.ReleaseAudioChunkSet(set);
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(frames, 0);
    threads.emplace_back(frames, 25);
    threads.emplace_back([&] {
        std::vector<float> values(50);
        for (int i = 0; i < 3; ++i)
            if (renderer.GetDownsampledNormalizedData(wav, 50, values.data()) != ERROR_OKAY)
                ++failures;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            renderer.SetCodecChannelLayout(i % 2 ? SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO
                                                 : SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE);
            uint32_t rate = 0;
            renderer.GetSampleRate(&rate);
            if (rate != 48000)
                ++failures;
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(renderer.CloseAllFiles(), ERROR_OKAY);
    renderer.RemovePlayList();
}

}  // namespace
