// Shared by the playback clock's tests and benchmark: clips whose frames
// tell their own index, playlists of them with their audio, an output that
// records which frame each draw shows, and an audio output that counts the
// buffers the device finished.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlayerObjectTestSupport.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/player/SXMediaPlayerAudiblizer.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace clocktest {

using namespace playerobjecttest;

// A frame rate as the playlist keeps it (frame duration 1000 x rate / scale
// ms) and as ffmpeg reads it.
struct Rate {
    unsigned int rate, scale;
    const char* ffmpeg;
    double FrameMs() const { return 1000.0 * rate / scale; }
};
constexpr Rate kNtsc{1001, 30000, "30000/1001"}, kPal{1, 25, "25"}, kFilm{1, 24, "24"};

// ffmpeg's arguments (without the output) for an x264 clip of `frames`
// frames whose colour tells the frame index n: red (n mod 16) x 16 + 8,
// green (n / 16 mod 16) x 16 + 8, blue (n / 256) x 16 + 8; with a 440 Hz AAC
// tone of the same length when `audio`.
inline std::vector<std::string> IndexedClipArguments(const Rate& rate, unsigned frames, bool audio,
                                                     unsigned width = 160, unsigned height = 120) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> args{
        "-f", "lavfi", "-i",
        "color=c=black:s=" + size + ":r=" + rate.ffmpeg +
            ",format=rgb24,geq=r='mod(N\\,16)*16+8':g='mod(floor(N/16)\\,16)*16+8':b='floor(N/256)*16+8'"};
    if (audio) {
        const double seconds = frames * rate.FrameMs() / 1000.0;
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds)});
    }
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p"});
    if (audio)
        args.insert(args.end(), {"-c:a", "aac", "-aac_pns", "0"});
    return args;
}

// The indexed clip above, made in the tests' folder. Empty when ffmpeg
// fails.
inline std::string IndexedClip(const std::string& name, const Rate& rate, unsigned frames, bool audio,
                               unsigned width = 160, unsigned height = 120) {
    return MakeClip(name, IndexedClipArguments(rate, frames, audio, width, height));
}

// The frame index an indexed clip's colour tells; -1 when it tells none.
inline int IndexOfColour(double r, double g, double b) {
    int index = 0;
    for (double channel : {b, g, r}) {
        const double digit = (channel * 255 - 8) / 16;
        if (std::fabs(digit - std::lround(digit)) > 0.3)
            return -1;
        index = index * 16 + int(std::lround(digit));
    }
    return index;
}

// A playlist of the clip, with its audio on audible track 0 when `audio`;
// null when it cannot be made.
inline std::unique_ptr<TestPlayList> IndexedPlayList(const std::string& clip, const Rate& rate, bool audio,
                                                     unsigned width = 160, unsigned height = 120) {
    if (clip.empty())
        return nullptr;
    auto list = std::make_unique<TestPlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), width, height, rate.rate, rate.scale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> video(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    if (!video || list->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    if (audio) {
        std::unique_ptr<SXMediaPlayerPlayListEntryAudibleClipAudio> sound(
            SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip, 0));
        if (!sound || list->SetPlayListEntryAudible(sound.get(), 0, 0, true, nullptr) != 0)
            return nullptr;
    }
    return list;
}

// An output that records, for every draw, the frame index its image shows
// (-1 when it shows none), its centre colour and the playlist's play head
// at the time (the presentation step waits while the output draws).
class FrameRecorder : public CountingOutput {
public:
    struct Drawn {
        int index = -1;
        double r = 0, g = 0, b = 0;
        unsigned int playHead = 0;
        std::chrono::steady_clock::time_point at;
    };
    // Without `measure` only the play head and the time are recorded.
    FrameRecorder(unsigned width, unsigned height, SXMediaPlayerPlayList* list = nullptr, bool measure = true)
        : CountingOutput(SXMediaPlayerVisualizer::kRequirePrimaryImage, width, height),
          list_(list),
          measure_(measure) {}
    Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override {
        Drawn d;
        d.at = std::chrono::steady_clock::now();
        // Pixels rendered on the GPU come down first (under the shared
        // context's own lock).
        if (measure_ && left && left->getTexture())
            left->downloadTexture();
        if (measure_ && left && SXMediaPlayer::MeasureNormalizedRGB(left, 0.5, 0.5, 8, &d.r, &d.g, &d.b) == 0)
            d.index = IndexOfColour(d.r, d.g, d.b);
        if (list_)
            list_->GetFrameIndexPlayHeadLocation(&d.playHead);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            draws_.push_back(d);
        }
        return CountingOutput::Draw(left, right);
    }
    std::vector<Drawn> Draws() {
        std::lock_guard<std::mutex> guard(mutex_);
        return draws_;
    }
    std::vector<int> Indices() {
        std::vector<int> out;
        for (const auto& d : Draws())
            out.push_back(d.index);
        return out;
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(mutex_);
        draws_.clear();
    }

private:
    SXMediaPlayerPlayList* list_;
    const bool measure_;
    std::mutex mutex_;
    std::vector<Drawn> draws_;
};

// An audio output that hands every call to a real one and counts the
// buffers the device finished, as the player reclaims them. While `holding`
// it tells the player of none, as a stalled device would, and tells of them
// all once it lets go.
class FinishedBufferCounter : public SXMediaPlayerAudiblizer {
public:
    explicit FinishedBufferCounter(SXMediaPlayerAudiblizer* real) : real_(real) {}
    using Type = SXMediaPlayerError::Type;
    Type ReclaimProcessedBuffers(unsigned* count) override {
        const Type result = real_->ReclaimProcessedBuffers(count);
        if (result != 0)
            return result;
        finished += *count;
        held_ += *count;
        *count = holding ? 0 : held_;
        if (!holding)
            held_ = 0;
        return result;
    }
    Type SetNormalizedVolume(double volume) override { return real_->SetNormalizedVolume(volume); }
    Type GetNormalizedVolume(double* volume) override { return real_->GetNormalizedVolume(volume); }
    Type ClearStream() override { return real_->ClearStream(); }
    Type QueueAudioChunk(SXMediaPlayerAudioChunkSet* set, bool clearFirst) override {
        return real_->QueueAudioChunk(set, clearFirst);
    }
    Type QueueAudioChunks(std::vector<SXMediaPlayerAudioChunkSet*>* sets, bool clearFirst) override {
        return real_->QueueAudioChunks(sets, clearFirst);
    }
    Type GetNumChunksQueued(unsigned* count) override { return real_->GetNumChunksQueued(count); }
    Type GetNumChunksAvailable(unsigned* count) override { return real_->GetNumChunksAvailable(count); }
    Type PlaySilence(unsigned rate, unsigned frames) override { return real_->PlaySilence(rate, frames); }
    Type TimeDeltaStart(uint64_t* id) override { return real_->TimeDeltaStart(id); }
    Type TimeDeltaEnd(uint64_t id) override { return real_->TimeDeltaEnd(id); }
    Type WaitOnCompletionOfTimeDelta(uint64_t id) override { return real_->WaitOnCompletionOfTimeDelta(id); }
    Type WaitOnCompletionOfTimeDeltaSet(std::set<uint64_t>* ids, SXMediaPlayerOSUtilities::Time* limit) override {
        return real_->WaitOnCompletionOfTimeDeltaSet(ids, limit);
    }
    Type ShortCircuitCurrentWait(bool shortCircuit) override { return real_->ShortCircuitCurrentWait(shortCircuit); }
    unsigned GetRenderRequirementsMask() override { return real_->GetRenderRequirementsMask(); }

    std::atomic<unsigned> finished{0};
    std::atomic<bool> holding{false};

private:
    SXMediaPlayerAudiblizer* real_;
    unsigned held_ = 0;  // the reclaiming thread's
};

}  // namespace clocktest
