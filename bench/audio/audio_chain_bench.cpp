// Renders 300 frames (29.97 fps, 48 kHz) of two overlapping AAC clips on two
// audible tracks through the audible renderer's GetAudioChunkSetSync, on
// one thread: first with the stereo layout required, then stereo and
// binaural. In the same run ffmpeg decodes the same two clips to 16-bit
// PCM on one thread ("ffmpeg -threads 1 -i clip -f s16le"). Prints the
// real-time factor of each (seconds of audio per second of work) and the
// ratio renderer / ffmpeg. Targets: 20x real time for stereo, 5x with
// binaural. Each figure is the best of three runs (other work on the
// machine disturbs the best one least); the binaural finisher's HRTF is
// loaded by an untimed first frame.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/testing/Support.h"

namespace {

namespace T = kavro::testing;
using Clock = std::chrono::steady_clock;

constexpr unsigned kFrames = 300;
constexpr double kAudioSeconds = kFrames * 1001.0 / 30000.0;

class PlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The best of three timings of `frames` frames from frame 0 (after one
// untimed frame).
double TimeRenderer(const std::vector<std::string>& clips, uint32_t layouts) {
    PlayList list;
    SXMediaPlayerPlayList::Init(&list, 640, 360, 1001, 30000, 48000, 1.0);
    std::vector<std::unique_ptr<SXMediaPlayerPlayListEntryAudibleStandaloneAudio>> entries;
    for (unsigned track = 0; track < clips.size(); ++track) {
        entries.emplace_back(SXMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(clips[track], 0));
        if (!entries.back() || list.SetPlayListEntryAudible(entries.back().get(), track, 0, true, nullptr) != 0) {
            std::fprintf(stderr, "cannot place %s\n", clips[track].c_str());
            return -1;
        }
    }
    SXMediaPlayerRendererAudible renderer;
    renderer.SetExplicitRenderRequirementsAudibleFlagField(layouts);
    renderer.SetPlayList(&list);
    auto frame = [&](uint32_t f) {
        auto* set = new SXMediaPlayerAudioChunkSet();
        const auto status = renderer.GetAudioChunkSetSync(f, set, false);
        renderer.ReleaseAudioChunkSet(set);
        return status == 0;
    };
    frame(0);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (!frame(f)) {
                std::fprintf(stderr, "frame %u failed\n", f);
                return -1;
            }
        }
        best = std::min(best, Seconds(start));
    }
    renderer.RemovePlayList();
    return best;
}

double TimeFfmpeg(const std::vector<std::string>& clips) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        for (const std::string& clip : clips)
            T::ffmpeg({"-threads", "1", "-i", clip, "-t", std::to_string(kAudioSeconds), "-f", "s16le", "/dev/null"});
        best = std::min(best, Seconds(start));
    }
    return best;
}

}  // namespace

int main() {
    T::TempDir dir;
    std::vector<std::string> clips;
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.file("clip" + std::to_string(i) + ".m4a");
        const std::string tone = "sine=frequency=" + std::to_string(440 + 300 * i) + ":sample_rate=48000:duration=11";
        if (!T::ffmpeg({"-f", "lavfi", "-i", tone, "-f", "lavfi", "-i", "anoisesrc=d=11:a=0.05:r=48000",
                        "-filter_complex", "[0][1]amerge=inputs=2", "-c:a", "aac", "-b:a", "192k", path})) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
        clips.push_back(path);
    }
    const double ffmpeg = TimeFfmpeg(clips);
    const double stereo = TimeRenderer(clips, 4);
    const double binaural = TimeRenderer(clips, 4 | 8);
    if (stereo < 0 || binaural < 0)
        return 1;
    // Both clips' audio is decoded: ffmpeg's real-time factor counts it once
    // per clip, as the renderer does.
    std::printf("audio: %.2f s per clip, 2 clips, %u frames\n", kAudioSeconds, kFrames);
    std::printf("ffmpeg -threads 1 decode of both clips (process starts included): %.3f s, %.1fx real time\n", ffmpeg,
                kAudioSeconds / ffmpeg);
    std::printf("renderer, stereo:            %.3f s, %.1fx real time (target 20x), %.2fx ffmpeg's time\n", stereo,
                kAudioSeconds / stereo, stereo / ffmpeg);
    std::printf("renderer, stereo + binaural: %.3f s, %.1fx real time (target 5x), %.2fx ffmpeg's time\n", binaural,
                kAudioSeconds / binaural, binaural / ffmpeg);
    return 0;
}
