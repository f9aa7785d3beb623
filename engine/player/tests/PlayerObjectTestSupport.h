// Shared by the player object's tests: listeners that record what they are
// told (and can hold the thread that calls them), an output that counts what
// its drawing thread does, and playlists over clips that ffmpeg makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"
#include "kavro/testing/Support.h"

namespace playerobjecttest {

namespace T = kavro::testing;

// The player's tests run the engine on the CPU, without the run-mode probe
// (an OpenGL context that takes seconds on a software driver, minutes under
// the sanitizers); a test of the texture path switches to it itself.
inline const bool kCpuRunMode = (kil_force_runmode(1), true);

// What one listener and its copies were told. A closed gate holds the
// calling thread inside Call until it is opened.
template <typename Value>
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Value> values;
    bool gateClosed = false;
    bool held = false;  // a caller waits at the closed gate

    void Record(Value value) {
        std::unique_lock<std::mutex> lock(mutex);
        values.push_back(value);
        held = gateClosed;
        changed.notify_all();
        changed.wait(lock, [&] { return !gateClosed; });
        held = false;
    }
    void Close() {
        std::lock_guard<std::mutex> guard(mutex);
        gateClosed = true;
    }
    void Open() {
        std::lock_guard<std::mutex> guard(mutex);
        gateClosed = false;
        changed.notify_all();
    }
    // Waits until a caller is held at the gate.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; });
    }
    std::vector<Value> Values() {
        std::lock_guard<std::mutex> guard(mutex);
        return values;
    }
};

// A listener of one of the three kinds; copies share what they heard.
template <typename Base, typename Value>
class Listener : public Base {
public:
    explicit Listener(std::shared_ptr<Heard<Value>> heard) : heard_(std::move(heard)) {}
    void Call() override { heard_->Record(this->GetArg0()); }
    bool Equivalent(GlobalCallerCallTypeBase* other) override {
        auto* listener = dynamic_cast<Listener*>(other);
        return listener && listener->heard_ == heard_;
    }
    Listener* Duplicate() override { return new Listener(*this); }

private:
    std::shared_ptr<Heard<Value>> heard_;
};
using NormalizedListener = Listener<GlobalCallerCallType_double_Procedure, double>;
using FrameListener = Listener<GlobalCallerCallType_uint32_t_Procedure, uint32_t>;

class StoppedListener : public GlobalCallerCallTypeProcedure {
public:
    explicit StoppedListener(std::shared_ptr<Heard<int>> heard) : heard_(std::move(heard)) {}
    void Call() override { heard_->Record(1); }
    bool Equivalent(GlobalCallerCallTypeBase* other) override {
        auto* listener = dynamic_cast<StoppedListener*>(other);
        return listener && listener->heard_ == heard_;
    }
    StoppedListener* Duplicate() override { return new StoppedListener(*this); }

private:
    std::shared_ptr<Heard<int>> heard_;
};

// An output of a fixed size that counts the calls of its drawing thread.
class CountingOutput : public SXMediaPlayerVisualizer {
public:
    CountingOutput(unsigned requirements, unsigned width, unsigned height)
        : requirements_(requirements), width_(width), height_(height) {}
    using Type = SXMediaPlayerError::Type;
    Type Draw(SXMediaPlayerImage*, SXMediaPlayerImage*) override { return Count(draws); }
    Type Flush() override { return Count(flushes); }
    Type Clear() override { return Count(clears); }
    Type WindowPointToNormalizedImagePoint(double x, double y, unsigned, unsigned, double, double* nx,
                                           double* ny) override {
        *nx = x / width_;
        *ny = y / height_;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Type GetWindowSize(unsigned* w, unsigned* h) override {
        *w = width_;
        *h = height_;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Type GetImageVisualizationDimensions(unsigned, unsigned, unsigned* w, unsigned* h) override {
        return GetWindowSize(w, h);
    }
    unsigned GetDecodeRequirements() override { return requirements_; }
    bool ExplicitFlushRequired() override { return true; }
    Type CallerWantsExplicitFlushWorkflow(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SwapEyes(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SetLetterboxSuggestion(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type ShowWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type HideWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MaximizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MinimizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type PrepareForThreadedDrawing() override { return Count(prepares); }
    Type ReleaseFromThreadedDrawing() override { return Count(releases); }

    std::atomic<int> draws{0}, flushes{0}, clears{0}, prepares{0}, releases{0};

private:
    Type Count(std::atomic<int>& counter) {
        ++counter;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    unsigned requirements_, width_, height_;
};

class TestPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// A playlist that claims to last 0 ms, on which the clock never starts: a
// speed is stored, but the play head stays where the seeks put it.
class ClocklessPlayList : public TestPlayList {
public:
    SXMediaPlayerError::Type GetPlayListDurationMilliseconds(unsigned int* milliseconds) override {
        *milliseconds = 0;
        return SXMediaPlayerError::ERROR_OKAY;
    }
};

constexpr unsigned int kRate = 1001, kScale = 30000;

// A clip made by ffmpeg once per test program from a lavfi source; empty
// when ffmpeg cannot make it.
inline std::string MakeClip(const std::string& name, const std::vector<std::string>& args) {
    static T::TempDir dir;
    const std::string file = dir.file(name);
    std::vector<std::string> all = args;
    all.push_back(file);
    return T::ffmpeg(all) ? file : std::string();
}

// A 320 x 240 x264 clip of 60 frames.
inline const std::string& Clip() {
    static const std::string path = MakeClip("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001",
                                                          "-frames:v", "60", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    return path;
}

// A playlist of the clip once; null when it cannot be made.
inline std::unique_ptr<TestPlayList> ClipPlayList(const std::string& clip = Clip(), unsigned width = 320,
                                                  unsigned height = 240) {
    if (clip.empty())
        return nullptr;
    auto list = std::make_unique<TestPlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), width, height, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    if (!entry || list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// ffmpeg's decoding of every frame of a clip as BGRA frames of width x
// height; empty when ffmpeg fails.
inline std::vector<std::vector<uint8_t>> Decoded(const std::string& clip, int width, int height) {
    T::TempDir dir;
    const std::string out = dir.file("frames.raw");
    if (!T::ffmpeg({"-i", clip, "-f", "rawvideo", "-pix_fmt", "bgra", out}))
        return {};
    const std::string bytes = T::readFile(out);
    const size_t frameSize = size_t(width) * height * 4;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameSize);
    return frames;
}

// The packed rows of an 8-bit, four-channel image; empty when it holds none.
inline std::vector<uint8_t> Pixels(const SXMediaPlayerImage* image) {
    std::vector<uint8_t> pixels;
    unsigned int width = 0, height = 0, pitch = 0;
    if (!image || !image->IsAllocated() || image->GetDimensions(&width, &height) != 0 || image->GetPitch(&pitch) != 0 ||
        pitch < width * 4)
        return pixels;
    for (unsigned int y = 0; y < height; ++y) {
        const uint8_t* row = image->Buffer() + size_t(y) * pitch;
        pixels.insert(pixels.end(), row, row + size_t(width) * 4);
    }
    return pixels;
}

// The largest difference of a byte of two frames of one size; 256 when the
// sizes differ (a frame missing or of another size).
inline int LargestDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < got.size(); ++i)
        largest = std::max(largest, std::abs(int(got[i]) - int(want[i])));
    return largest;
}

// A 320 x 240 x264 clip with B-frames (-bf 3, a key frame every 15) of 30
// frames, and ffmpeg's frames of it; the path is empty when either cannot be
// made.
struct ClipFrames {
    std::string path;
    std::vector<std::vector<uint8_t>> frames;
};

inline const ClipFrames& BFrameClip() {
    static const ClipFrames clip = [] {
        ClipFrames c;
        c.path = MakeClip("bframes.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-frames:v", "30", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", "-bf", "3", "-g", "15", "-preset", "medium"});
        if (!c.path.empty())
            c.frames = Decoded(c.path, 320, 240);
        if (c.frames.size() != 30)
            c.path.clear();
        return c;
    }();
    return clip;
}

// Seeks in the B-frame clip in both directions, across key frames and onto
// B-frames, and past the end (where the last frame shows).
constexpr unsigned int kClipSeeks[] = {0, 29, 14, 15, 16, 3, 28, 1, 17, 45};

// A 320 x 240 playlist of one solid colour for `frames` frames: the play
// head has room to move, and a render needs no decoder.
template <typename List = TestPlayList>
inline std::unique_ptr<List> SolidPlayList(unsigned frames = 60) {
    auto list = std::make_unique<List>();
    if (SXMediaPlayerPlayList::Init(list.get(), 320, 240, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualSolidColor> entry(
        SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.25, 0.5, 0.75, 1.0, frames, kRate, kScale));
    if (!entry || list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

}  // namespace playerobjecttest
