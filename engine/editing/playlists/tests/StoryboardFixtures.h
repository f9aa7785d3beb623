// Storyboards for the editable playlists' tests: video entries made from
// numbers (no file is read) with clip audio of the same length, placed as
// attached pairs on visual and audible track 0, joined by dissolves on both
// entries of a pair, at 29.97 frames per second.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

namespace storyboard_test {

constexpr unsigned int kRate = 1001, kScale = 30000;

using Story = SXMediaPlayerPlayListStoryboard;
using StoryPtr = std::unique_ptr<Story>;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using VisualPtr = std::unique_ptr<Visual>;
using AudiblePtr = std::unique_ptr<Audible>;

inline StoryPtr NewStory() {
    return StoryPtr(Story::Create(320, 240, kRate, kScale, 48000, 1.0));
}

// A video of `frames` frames at the storyboard's rate, optionally trimmed to
// [in, out].
inline VisualPtr Video(unsigned int frames, double in = 0.0, double out = 1.0) {
    VisualPtr v(SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mov", frames, kScale, kRate));
    EXPECT_EQ(v->SetNormalizedPointOut(out), 0u);
    EXPECT_EQ(v->SetNormalizedPointIn(in), 0u);
    return v;
}

// The clip's sound, as long as `frames` video frames, trimmed alike.
inline AudiblePtr Sound(unsigned int frames, double in = 0.0, double out = 1.0) {
    AudiblePtr a(SXMediaPlayerPlayListEntryAudibleClipAudio::Create("clip.mov", 48000, kRate, kScale, frames));
    EXPECT_EQ(a->SetNormalizedPointOut(out), 0u);
    EXPECT_EQ(a->SetNormalizedPointIn(in), 0u);
    return a;
}

inline double Seconds(unsigned int frames) {
    return static_cast<double>(frames) * kRate / kScale;
}

// The storyboard's own entries at `index` of visual and audible track 0.
inline Visual* VisualAt(SXMediaPlayerPlayList* list, unsigned int index, unsigned int track = 0) {
    list->LockVisualTracksMapLock();
    Visual* e = list->GetPlayListEntryVisual(track, index);
    list->UnlockVisualTracksMapLock();
    return e;
}

inline Audible* AudibleAt(SXMediaPlayerPlayList* list, unsigned int index, unsigned int track = 0) {
    list->LockAudibleTracksMapLock();
    Audible* e = list->GetPlayListEntryAudible(track, index);
    list->UnlockAudibleTracksMapLock();
    return e;
}

// An entry's normalized points and a playlist's own window (its points, not
// those a source reports of its entry).
inline std::pair<double, double> Points(SXMediaPlayerPlayListEntry* e) {
    std::pair<double, double> p;
    e->GetNormalizedPointIn(&p.first);
    e->GetNormalizedPointOut(&p.second);
    return p;
}

inline std::pair<double, double> Window(SXMediaPlayerPlayList* list) {
    std::pair<double, double> p;
    list->SXMediaPlayerPlayList::GetNormalizedPointIn(&p.first);
    list->SXMediaPlayerPlayList::GetNormalizedPointOut(&p.second);
    return p;
}

// Gives pair `index` of track 0 a dissolve of `frames` frames on both
// entries and lays the storyboard out.
inline void Dissolve(SXMediaPlayerPlayList* list, unsigned int index, unsigned int frames) {
    SXMediaPlayerPlayListEntryTransitionVisualDissolve visual;
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
    ASSERT_EQ(visual.SetDurationSeconds(Seconds(frames)), 0u);
    ASSERT_EQ(audible.SetDurationSeconds(Seconds(frames)), 0u);
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(0, index, &visual), 0u);
    ASSERT_EQ(list->SetPlayListEntryTransitionAudible(0, index, &audible), 0u);
    ASSERT_EQ(list->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
}

// One clip of a storyboard: its frames and trim. A colour clip is a solid
// colour with a silence, which a storyboard read back keeps (a video that
// names no file is dropped).
struct ClipSpec {
    unsigned int frames;
    double in = 0.0, out = 1.0;
    bool colour = false;
};

// Appends the pair of a clip to `list` (visual and audible track 0).
inline void AppendPair(Story* list, const ClipSpec& clip) {
    unsigned int count = 0;
    if (list->GetNumVisualTrackEntries(0, &count) != 0)
        count = 0;
    VisualPtr v = clip.colour ? VisualPtr(SXMediaPlayerPlayListEntryVisualSolidColor::Create(
                                    0.5, 0.25, 0.75, 1.0, clip.frames, kRate, kScale))
                              : Video(clip.frames, clip.in, clip.out);
    AudiblePtr a = clip.colour ? AudiblePtr(SXMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(
                                     kRate, kScale, clip.frames, 48000))
                               : Sound(clip.frames, clip.in, clip.out);
    ASSERT_EQ(list->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, count, 0, nullptr, nullptr), 0u);
}

// A storyboard of clips joined by the dissolves given (frames; 0 for a cut).
inline StoryPtr Board(const std::vector<ClipSpec>& clips, const std::vector<unsigned int>& dissolves) {
    StoryPtr story = NewStory();
    for (const ClipSpec& clip : clips)
        AppendPair(story.get(), clip);
    for (unsigned int i = 0; i < dissolves.size(); ++i) {
        if (dissolves[i])
            Dissolve(story.get(), i, dissolves[i]);
    }
    return story;
}

// Makes the entry refuse every further edit (a reading of a broken node of
// its own class leaves it invalid).
inline void Break(SXMediaPlayerPlayListEntry* entry, const char* className) {
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    node->SetSerializedClassName(className);
    node->SetVersion(99);
    ASSERT_EQ(entry->Deserialize(node.get()), 0u);
    ASSERT_FALSE(entry->IsValid());
}

// A node of `className` in the older numbered form: the playlist part of
// `list` under `key` (1 is where "BaseClass" belongs), at `version`.
inline std::unique_ptr<SXMediaPlayerSerializationObject> NumberedNode(SXMediaPlayerPlayList* list,
                                                                      const char* className, unsigned int version,
                                                                      unsigned long long key) {
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    std::unique_ptr<SXMediaPlayerSerializationObject> child(SXMediaPlayerSerializationObject::Create());
    EXPECT_EQ(list->SXMediaPlayerPlayList::Serialize(child.get()), 0u);
    SXMediaPlayerSerializationObject::IndexMap index{{key, child.release()}};
    node->SetMap(index);
    node->SetSerializedClassName(className);
    node->SetVersion(version);
    return node;
}

// A thread that moves the storyboard's play head across it (each move is
// handed into the extracted playlist) at least once and until `done`,
// counting the moves made and the failures. A move that meets the
// storyboard between another thread's edit and its layout is answered 22
// (parse required), which is neither.
inline std::thread PlayHeadMover(Story* story, const std::atomic<bool>* done, std::atomic<int>* failures,
                                 std::atomic<int>* moved) {
    return std::thread([=] {
        for (unsigned int i = 0; i == 0 || !done->load(); ++i) {
            unsigned int total = 0;
            if (story->GetTotalNumPlayableFrames(&total) != 0 || total == 0) {
                failures->fetch_add(1);
                continue;
            }
            const unsigned int status = story->SetFrameIndexPlayHeadLocation((i * 7) % total, true);
            if (status == 0)
                moved->fetch_add(1);
            else if (status != SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED)
                failures->fetch_add(1);
        }
    });
}

// A play-head-state listener that records what it hears; equivalent to
// every listener recording into the same log. With `duplicates` false it
// cannot be duplicated.
class StateLog : public GlobalCallerCallType_uint32_t_Procedure {
public:
    explicit StateLog(std::vector<uint32_t>* log, bool duplicates = true) : log_(log), duplicates_(duplicates) {}
    void Call() override { log_->push_back(GetArg0()); }
    bool Equivalent(GlobalCallerCallTypeBase* other) override {
        auto* o = dynamic_cast<StateLog*>(other);
        return o && o->log_ == log_;
    }
    GlobalCallerCallType_uint32_t_Procedure* Duplicate() override { return duplicates_ ? new StateLog(log_) : nullptr; }

private:
    std::vector<uint32_t>* log_;
    bool duplicates_;
};

}  // namespace storyboard_test
