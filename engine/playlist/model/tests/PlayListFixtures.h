// Playlists and entries for the playlist's tests: a concrete playlist kind,
// video entries made from numbers (no file is read), solid colours,
// dissolves, and a snapshot of a track's layout.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

namespace playlist_test {

using Visual = SXMediaPlayerPlayListEntryVisual;
using VisualPtr = std::unique_ptr<Visual>;

class TestPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// An initialised playlist at `rate` time units per frame and `scale` per second.
inline std::unique_ptr<TestPlayList> MakePlayList(unsigned int rate = 1, unsigned int scale = 30) {
    auto list = std::make_unique<TestPlayList>();
    EXPECT_EQ(SXMediaPlayerPlayList::Init(list.get(), 640, 360, rate, scale, 48000, 1.0), 0u);
    return list;
}

// A video clip of `frames` frames at the given time base.
inline VisualPtr Video(unsigned int frames, unsigned int rate = 1, unsigned int scale = 30) {
    return VisualPtr(SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mov", frames, scale, rate));
}

inline VisualPtr Colour(unsigned int frames, unsigned int rate = 1, unsigned int scale = 30) {
    return VisualPtr(SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0.25, 0.75, 1.0, frames, rate, scale));
}

using Audible = SXMediaPlayerPlayListEntryAudible;
using AudiblePtr = std::unique_ptr<Audible>;

// A silence as long as `frames` video frames at 48000 Hz; with `timeBase`
// false it has no video time base of its own.
inline AudiblePtr Silence(unsigned int frames, unsigned int rate = 1, unsigned int scale = 30, bool timeBase = true) {
    if (!timeBase)
        return AudiblePtr(SXMediaPlayerPlayListEntryAudibleSilence::Create(frames * 48000 * rate / scale, 48000));
    return AudiblePtr(
        SXMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(rate, scale, frames, 48000));
}

// A title of `frames` frames at the given time base.
inline VisualPtr Title(unsigned int frames, unsigned int rate = 1, unsigned int scale = 30) {
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create("Kavro", &style));
    EXPECT_EQ(title->SetFrameRateAndScale(rate, scale), 0u);
    EXPECT_EQ(title->SetOriginalNumFrames(frames), 0u);
    return VisualPtr(title.release());
}

inline std::unique_ptr<SXMediaPlayerPlayListEntryTransitionVisualDissolve> Dissolve(double seconds) {
    auto t = std::make_unique<SXMediaPlayerPlayListEntryTransitionVisualDissolve>();
    t->SetDurationSeconds(seconds);
    return t;
}

// The playlist's own entry `index` of a visual track, or null.
inline Visual* EntryAt(SXMediaPlayerPlayList* list, unsigned int track, unsigned int index) {
    list->LockVisualTracksMapLock();
    Visual* e = list->GetPlayListEntryVisual(track, index);
    list->UnlockVisualTracksMapLock();
    return e;
}

// Places copies of the entries one after another on a visual track.
inline void Append(SXMediaPlayerPlayList* list, unsigned int track, std::initializer_list<Visual*> entries) {
    for (Visual* e : entries) {
        unsigned int count = 0;
        if (list->GetNumVisualTrackEntries(track, &count) != 0)
            count = 0;
        ASSERT_EQ(list->SetPlayListEntryVisual(e, track, count, true, nullptr), 0u);
    }
}

struct Span {
    unsigned int start, duration, actualStart, actualDuration;
    bool operator==(const Span& o) const {
        return start == o.start && duration == o.duration && actualStart == o.actualStart &&
               actualDuration == o.actualDuration;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << "{" << s.start << "+" << s.duration << ", actual " << s.actualStart << "+" << s.actualDuration << "}";
}

// The laid-out spans of a visual track.
inline std::vector<Span> Spans(SXMediaPlayerPlayList* list, unsigned int track) {
    std::vector<Span> spans;
    unsigned int count = 0;
    if (list->GetNumVisualTrackEntries(track, &count) != 0)
        return spans;
    for (unsigned int i = 0; i < count; ++i) {
        Span s{};
        EXPECT_EQ(list->GetEntryStartAndDurationVisual(track, i, &s.start, &s.duration, true), 0u);
        EXPECT_EQ(list->GetEntryStartAndDurationActualVisual(track, i, &s.actualStart, &s.actualDuration, true), 0u);
        spans.push_back(s);
    }
    return spans;
}

// The kinds of a visual track's entries, "V" video, "T" title, "P"
// placeholder, "C" other colour, with their playable frames: "V30 P10 V50".
inline std::string Shape(SXMediaPlayerPlayList* list, unsigned int track) {
    std::string shape;
    unsigned int count = 0, rate = 0, scale = 0;
    list->GetPlayRateAndScale(&rate, &scale);
    if (list->GetNumVisualTrackEntries(track, &count) != 0)
        return "none";
    list->LockVisualTracksMapLock();
    for (unsigned int i = 0; i < count; ++i) {
        Visual* e = list->GetPlayListEntryVisual(track, i);
        if (!e) {
            shape += " ?";
            continue;
        }
        unsigned int frames = 0;
        e->GetNumPlayableFrames(rate, scale, &frames);
        std::string kind = e->GetType() == SXMediaPlayerPlayListEntry::TypeVisualTitle ? "T" : "V";
        if (auto* c = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(e))
            kind = c->IsSystemOwnedPlaceholder() ? "P" : "C";
        shape += (shape.empty() ? "" : " ") + kind + std::to_string(frames);
    }
    list->UnlockVisualTracksMapLock();
    return shape;
}

// The playlist's own entry `index` of an audible track, or null.
inline Audible* AudibleAt(SXMediaPlayerPlayList* list, unsigned int track, unsigned int index) {
    list->LockAudibleTracksMapLock();
    Audible* e = list->GetPlayListEntryAudible(track, index);
    list->UnlockAudibleTracksMapLock();
    return e;
}

// The playable lengths of an audible track, "S" for silences the caller
// placed and "P" for the playlist's own.
inline std::string AudibleShape(SXMediaPlayerPlayList* list, unsigned int track) {
    std::string shape;
    unsigned int count = 0;
    if (list->GetNumAudibleTrackEntries(track, &count) != 0)
        return "none";
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int start = 0, duration = 0;
        bool placeholder = false;
        list->GetEntryStartAndDurationActualAudible(track, i, &start, &duration, true);
        list->GetAudibleEntryIsSystemOwnedPlaceholder(track, i, &placeholder);
        shape += (shape.empty() ? "" : " ") + std::string(placeholder ? "P" : "S") + std::to_string(duration);
    }
    return shape;
}

}  // namespace playlist_test

struct PlayListTestAccess {
    // A copy of the layout of a visual track (empty when it has none).
    static SXMediaPlayerTrackFastSearch VisualLayout(SXMediaPlayerPlayList* list, unsigned int track) {
        list->LockVisualTracksMapLock();
        auto it = list->visualFastSearch_.find(track);
        SXMediaPlayerTrackFastSearch copy;
        if (it != list->visualFastSearch_.end())
            copy = it->second;
        list->UnlockVisualTracksMapLock();
        return copy;
    }
};
