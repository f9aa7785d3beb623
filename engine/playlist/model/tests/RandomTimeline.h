// The random timeline model shared by the layout and the render-record
// tests: entries made from numbers (video clips at the playlist's rate or at
// twice it, forward or reversed, at rational speeds, with frame-index
// points; solid colours; titles; dissolves) and their layout computed in
// integer arithmetic from the layout rules: a transition of D frames starts
// the next entry ceil(D / 2) frames early and ends its own entry floor(D / 2)
// frames late.
#pragma once

#include <algorithm>
#include <random>

#include "PlayListFixtures.h"

namespace random_timeline {

using namespace playlist_test;

constexpr unsigned int kRate = 1001, kScale = 30000;

struct Speed {
    unsigned int num, den;
};
constexpr Speed kSpeeds[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {1, 4}, {3, 1}};

enum class Kind { Video, Colour, Title, Placeholder };

// One entry as the model sees it: total frames T at the playlist's time base
// (speed applied) and the frame-index points kin < kout <= T.
struct ModelEntry {
    Kind kind;
    unsigned int frames;  // the source's own frame count (videos)
    Speed speed{1, 1};
    unsigned int total, in, out;
    int transition = -1;                // frames of the transition to the next entry, or none
    unsigned int sourceScale = kScale;  // the source's time units per second (videos)
    bool reversed = false;              // the video plays backwards
    unsigned int Playable() const { return out - in; }
};

struct ModelSpan {
    unsigned int start, duration, actualStart, actualDuration, startInSource;
};

inline std::vector<ModelSpan> ModelLayout(const std::vector<ModelEntry>& track, unsigned int* length) {
    std::vector<ModelSpan> spans;
    unsigned long long sum = 0;
    int previous = -1;
    for (size_t i = 0; i < track.size(); ++i) {
        const ModelEntry& e = track[i];
        const unsigned int n = e.Playable();
        unsigned long long actualStart = sum, duration = n;
        if (previous >= 0) {
            const unsigned int lead = (previous + 1) / 2;
            actualStart = sum < lead ? 0 : sum - lead;
            duration = lead < n ? n - lead : 1;
        }
        if (e.transition >= 0 && i + 1 < track.size()) {
            const unsigned int shortening = e.transition / 2;
            duration = shortening < duration ? duration - shortening : 1;
        }
        spans.push_back({static_cast<unsigned int>(sum), static_cast<unsigned int>(duration),
                         static_cast<unsigned int>(actualStart), n,
                         static_cast<unsigned int>(sum - actualStart + e.in)});
        previous = e.transition;
        sum += duration;
    }
    *length = static_cast<unsigned int>(sum);
    return spans;
}

// The real entry of a model entry.
inline VisualPtr Make(const ModelEntry& m) {
    VisualPtr e;
    if (m.kind == Kind::Video) {
        e = Video(m.frames, kRate, m.sourceScale);
        EXPECT_EQ(e->SetSpeed(static_cast<double>(m.speed.num) / m.speed.den), 0u);
        if (m.reversed) {
            EXPECT_EQ(e->ReverseRampedSpeed(), 0u);
        }
        EXPECT_EQ(e->SetFrameIndexPointIn(m.in), 0u);
        if (m.out < m.total) {
            EXPECT_EQ(e->SetFrameIndexPointOut(m.out), 0u);
        }
    } else if (m.kind == Kind::Title) {
        e = Title(m.total, kRate, kScale);
    } else {
        e = Colour(m.total, kRate, kScale);
    }
    unsigned int total = 0, playable = 0;
    e->GetTotalNumFrames(kRate, kScale, &total);
    e->GetNumPlayableFrames(kRate, kScale, &playable);
    EXPECT_EQ(total, m.total);
    EXPECT_EQ(playable, m.Playable());
    if (m.transition >= 0) {
        // Less than half a frame over the count, which rounds back to it.
        e->SetTransition(Dissolve((m.transition + 0.4) * kRate / kScale).get());
    }
    return e;
}

class Generator {
public:
    explicit Generator(unsigned int seed) : rng_(seed) {}

    unsigned int Uniform(unsigned int lo, unsigned int hi) {
        return std::uniform_int_distribution<unsigned int>(lo, hi)(rng_);
    }

    // With `rich`, videos may also run backwards or come from a source at
    // twice the playlist's rate.
    ModelEntry Entry(bool transitions, bool rich = false) {
        ModelEntry m{};
        if (Uniform(0, 2) == 0) {
            m.kind = Uniform(0, 1) ? Kind::Colour : Kind::Title;
            m.total = m.frames = Uniform(1, 90);
            m.in = 0;
            m.out = m.total;
        } else {
            m.kind = Kind::Video;
            // The speed-ramped length of n source frames is (n - 1) / speed + 1
            // (the last frame is shown for a whole frame); n = 6j + 1 keeps it
            // whole for every speed of the table.
            const unsigned int ratio = rich && Uniform(0, 2) == 0 ? 2 : 1;  // source frames per playlist frame
            m.sourceScale = kScale * ratio;
            m.reversed = rich && Uniform(0, 3) == 0;
            m.frames = 6 * ratio * Uniform(2, 40) + 1;
            m.speed = kSpeeds[Uniform(0, std::size(kSpeeds) - 1)];
            m.total = (m.frames - 1) * m.speed.den / (m.speed.num * ratio) + 1;
            // Frame-index points lie below the source's own frame count; an
            // out point at the very end is the default 1.0.
            // (They count frames at the source's own rate: only sources at the
            // playlist's rate are trimmed.)
            const unsigned int limit = std::min(m.frames, m.total);
            m.in = ratio == 1 ? Uniform(0, limit - 2) : 0;
            m.out = ratio != 1 || Uniform(0, 2) == 0 ? m.total : Uniform(m.in + 1, limit - 1);
        }
        if (transitions && Uniform(0, 2) == 0)
            m.transition = static_cast<int>(Uniform(0, 2 * m.Playable() + 10));
        return m;
    }

private:
    std::mt19937 rng_;
};

}  // namespace random_timeline
