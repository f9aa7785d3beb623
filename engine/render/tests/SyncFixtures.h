// The synchronous renderer's tests: H.264 clips that ffmpeg makes once per
// test program (320 x 240 at 30000/1001, one with B-frames, one without),
// ffmpeg's own BGRA frames of them, and playlists built from them with solid
// colours, titles and a dissolve.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageRows.h"
#include "RendererFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

namespace synctest {

namespace T = kavro::testing;
using renderertest::kRate;
using renderertest::kScale;
using renderertest::TestPlayList;

constexpr unsigned int kWidth = 320, kHeight = 240, kFrames = 30;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// A clip made by ffmpeg and its frames as ffmpeg decodes them (BGRA, in
// display order).
struct Clip {
    std::string path;
    std::vector<std::string> frames;
};

class Clips {
public:
    Clips() {
        ok_ = Make("bframes", "testsrc2", {"-bf", "3", "-g", "15", "-preset", "medium"}, &bframes) &&
              Make("plain", "testsrc", {"-bf", "0", "-g", "10"}, &plain);
    }
    bool ok() const { return ok_; }
    const std::string& folder() const { return dir_.path(); }

    Clip bframes, plain;

private:
    bool Make(const std::string& name, const std::string& source, const std::vector<std::string>& options, Clip* clip) {
        clip->path = dir_.file(name + ".mp4");
        std::vector<std::string> args = {"-f",        "lavfi",
                                         "-i",        source + "=size=320x240:rate=30000/1001",
                                         "-frames:v", std::to_string(kFrames),
                                         "-c:v",      "libx264",
                                         "-pix_fmt",  "yuv420p"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(clip->path);
        const std::string raw = dir_.file(name + ".bgra");
        if (!T::ffmpeg(args) || !T::ffmpeg({"-i", clip->path, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
            return false;
        const std::string bytes = T::readFile(raw);
        for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
            clip->frames.push_back(bytes.substr(at, kFrameBytes));
        return clip->frames.size() == kFrames;
    }

    T::TempDir dir_;
    bool ok_ = false;
};

// The clips, made on first use.
inline Clips& SharedClips() {
    static Clips clips;
    return clips;
}

using VisualPtr = std::unique_ptr<SXMediaPlayerPlayListEntryVisual>;

inline VisualPtr Video(const Clip& clip) {
    return VisualPtr(SXMediaPlayerPlayListEntryVisualVideo::Create(clip.path));
}

inline VisualPtr Colour(double red, double green, double blue, double alpha, unsigned int frames) {
    return VisualPtr(
        SXMediaPlayerPlayListEntryVisualSolidColor::Create(red, green, blue, alpha, frames, kRate, kScale));
}

inline VisualPtr Title(unsigned int frames) {
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create("Kavro", &style));
    EXPECT_EQ(title->SetFrameRateAndScale(kRate, kScale), 0u);
    EXPECT_EQ(title->SetOriginalNumFrames(frames), 0u);
    return VisualPtr(title.release());
}

// A dissolve of `frames` playlist frames into the next entry.
inline void DissolveInto(SXMediaPlayerPlayListEntryVisual* entry, unsigned int frames) {
    SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    ASSERT_EQ(dissolve.SetDurationSeconds(static_cast<double>(frames) * kRate / kScale), 0u);
    ASSERT_EQ(entry->SetTransition(&dissolve), 0u);
}

// Places copies of the entries one after another on a visual track.
inline void Append(SXMediaPlayerPlayList* list, unsigned int track,
                   std::initializer_list<SXMediaPlayerPlayListEntryVisual*> entries) {
    for (SXMediaPlayerPlayListEntryVisual* entry : entries) {
        ASSERT_NE(entry, nullptr);
        unsigned int count = 0;
        if (list->GetNumVisualTrackEntries(track, &count) != 0)
            count = 0;
        ASSERT_EQ(list->SetPlayListEntryVisual(entry, track, count, true, nullptr), 0u);
    }
}

// The first entry frame and length of entry `index` of a visual track.
inline std::pair<unsigned int, unsigned int> Span(SXMediaPlayerPlayList* list, unsigned int track, unsigned int index) {
    unsigned int start = 0, duration = 0;
    EXPECT_EQ(list->GetEntryStartAndDurationActualVisual(track, index, &start, &duration, true), 0u);
    return {start, duration};
}

// The GUID text of entry `index` of a visual track.
inline std::string EntryGUID(SXMediaPlayerPlayList* list, unsigned int track, unsigned int index) {
    list->LockVisualTracksMapLock();
    SXMediaPlayerPlayListEntryVisual* entry = list->GetPlayListEntryVisual(track, index);
    const std::string guid = entry != nullptr ? entry->GetGUID().Get() : std::string();
    list->UnlockVisualTracksMapLock();
    return guid;
}

using rendertest::Rows;

// Asks the running pipeline for a frame without pump or catch-up
// (GetImageSetAsync option 1) until it arrives, a minute at most. Returns the
// last answer.
inline SXMediaPlayerError::Type WaitForAsyncSet(SXMediaPlayerRendererVisual& renderer, unsigned int frame,
                                                SXMediaPlayerImageSet* set) {
    SXMediaPlayerError::Type result = SXMediaPlayerError::ERROR_ASYNC_FRAME_NOT_AVAILABLE;
    T::eventually(
        [&] {
            result = renderer.GetImageSetAsync(frame, set, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY);
            return result != SXMediaPlayerError::ERROR_ASYNC_FRAME_NOT_AVAILABLE;
        },
        60000);
    return result;
}

// The largest difference of two frames' bytes; 256 for frames of other sizes.
inline int LargestDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return largest;
}

// Where two frames first differ, for failure messages.
inline std::string FirstDifference(const std::string& got, const std::string& want) {
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                   std::to_string(static_cast<unsigned char>(got[i])) + " for " +
                   std::to_string(static_cast<unsigned char>(want[i]));
    return "none";
}

}  // namespace synctest
