#include "kavro/playerplugin/PlaybackTimeBase.h"

#include <cmath>
#include <cstdint>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;

namespace {

// The one time base of the playlist's video clips: false when it has none
// or clips of different time bases.
bool ClipTimeBase(SXMediaPlayerPlayList* playList, unsigned int* rate, unsigned int* scale) {
    unsigned int tracks = 0;
    if (playList->GetNumVisualTracks(&tracks) != ERROR_OKAY)
        return false;
    bool found = false;
    for (unsigned int t = 0; t < tracks; ++t) {
        unsigned int entries = 0;
        if (playList->GetNumVisualTrackEntries(t, &entries) != ERROR_OKAY)
            continue;
        for (unsigned int i = 0; i < entries; ++i) {
            auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(playList->GetPlayListEntryVisual(t, i));
            unsigned int r = 0, s = 0;
            if (!video || video->GetFrameRateAndScale(&r, &s) != ERROR_OKAY || r == 0 || s == 0)
                continue;
            if (found && static_cast<uint64_t>(r) * *scale != static_cast<uint64_t>(s) * *rate)
                return false;
            if (!found) {
                *rate = r;
                *scale = s;
                found = true;
            }
        }
    }
    return found;
}

}  // namespace

bool FitToClipTimeBase(SXMediaPlayerPlayList* playList, unsigned int width, unsigned int height, unsigned int* rate,
                       unsigned int* scale, bool* changed) {
    if (!playList || !rate || !scale || !changed || *rate == 0 || *scale == 0)
        return false;
    unsigned int clipRate = 0, clipScale = 0;
    if (!ClipTimeBase(playList, &clipRate, &clipScale))
        return false;
    // Frame durations (rate over scale) compared.
    const double clip = static_cast<double>(clipRate) / clipScale;
    const double suggested = static_cast<double>(*rate) / *scale;
    if (!(std::fabs(clip / suggested - 1) < 0.005))
        return false;
    if (static_cast<uint64_t>(clipRate) * *scale == static_cast<uint64_t>(clipScale) * *rate)
        return false;
    *rate = clipRate;
    *scale = clipScale;
    unsigned int w = 0, h = 0, r = 0, s = 0;
    double aspect = 1.0;
    *changed = playList->GetFrameDimensions(&w, &h) != ERROR_OKAY ||
               playList->GetPlayRateAndScale(&r, &s) != ERROR_OKAY ||
               playList->GetPixelAspectRatio(&aspect) != ERROR_OKAY || w != width || h != height || r != *rate ||
               s != *scale || std::isnan(aspect);
    return true;
}
