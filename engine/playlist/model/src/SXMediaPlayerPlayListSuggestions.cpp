// Suggested output properties: the frame size and time base that fit the
// video and still-image entries of a playlist, snapped to the standard rates,
// and the queries around them (scaling, optical flow, largest source, stream
// count, emptiness).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>

#include "PlayListAudibleKind.h"
#include "PlayListVisualKind.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using StillImageSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using Resolution = SXMediaPlayerEnums::Resolution;

namespace {

constexpr double kUnityLow = 0.999999999, kUnityHigh = 1.000000001;
constexpr double kRateTolerance = 1e-9;
// The largest picture area that may replace a more used choice.
constexpr unsigned long long kFullHDArea = 1920ULL * 1080ULL;
// Doubling a staging rate stops here: DistillFPSDiscrete gives the same
// time base for every rate from 240 on.
constexpr unsigned long long kHighestStagingRate = 240;

bool OutsideUnity(double v) {
    return !(v > kUnityLow && v < kUnityHigh);
}

bool Swaps(SXMediaPlayerEnums::CardinalRotation rotation) {
    return rotation == 1 || rotation == 3;
}

// f rounded up, limited to 32 bits.
unsigned long long Ceil(double f) {
    const double c = std::ceil(f);
    return c >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned long long>(c > 0 ? c : 0);
}

// One counted picture of the tally.
struct Picture {
    unsigned int width = 0, height = 0, rate = 0, scale = 0, frames = 0;
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
};

// What the walk over the pictures reads.
struct WalkOptions {
    unsigned int videoShift = 0;  // 1 for half size, 2 for quarter size
    bool screennails = false;     // still images at their screennail size when they have one
    bool rotation = false;        // width and height swapped for a quarter or three-quarter turn
    bool frames = true;           // the playable frames are read
};

// The tallies of the suggestions, keyed by area and by 16.16 frame rate.
struct Dimensions {
    unsigned int width, height;
    unsigned long long frames;
    SXMediaPlayerEnums::CardinalRotation rotation;
};
struct RateTally {
    unsigned int rate, scale;
    unsigned long long frames;
};

}  // namespace

// The walk over the video and still-image entries (a friend: it reads the
// tracks and the time base under the visual tracks-map lock).
struct PlayListSuggestions {
    PlayList& p;

    // Visits every counted picture with `onPicture(const Picture&)`; calls
    // `onReset()` when a locked template's first non-template video is met.
    // Returns the status of the last examined entry.
    template <typename OnReset, typename OnPicture>
    Type Walk(const WalkOptions& o, OnReset onReset, OnPicture onPicture) {
        PosixLock guard(&p.visualTracksMapLock_.mutex);
        const bool locked = p.templateLockState_ == PlayList::TEMPLATE_LOCK_STATE_LOCKED;
        bool filter = locked;
        Type current = ERROR_OKAY;
        for (auto& [index, track] : p.visualTracks_) {
            for (Visual* e : track) {
                const Entry::Type type = e->GetType();
                if (type != Entry::TypeVisualVideo && type != Entry::TypeVisualStillImageSet)
                    continue;
                Picture pic;
                Type status = ERROR_OKAY;
                if (type == Entry::TypeVisualStillImageSet) {
                    auto* still = static_cast<StillImageSet*>(e);
                    status = o.screennails && still->ScreennailImagesExist()
                                 ? still->GetScreennailFrameDimensions(&pic.width, &pic.height)
                                 : still->GetFrameDimensions(&pic.width, &pic.height);
                    unsigned int rate = 0, scale = 0;
                    if (status == ERROR_OKAY)
                        status = still->GetFrameRateAndScale(&rate, &scale);
                    const bool ownRate = rate != 0 && rate < scale && static_cast<double>(scale) / rate >= 30.0;
                    pic.rate = ownRate ? rate : p.playRate_;
                    pic.scale = ownRate ? scale : p.playScale_;
                } else {
                    if (locked) {
                        Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
                        status = e->GetTemplateRestriction(&r);
                        if (status != ERROR_OKAY) {
                            current = status;
                            continue;
                        }
                        const bool source = r == Entry::TemplateRestrictionReplacementInvalid ||
                                            r == Entry::TemplateRestrictionReplacementRequired ||
                                            r == Entry::TemplateRestrictionReplacementOptionalTemplateSource;
                        if (source && !filter) {
                            current = ERROR_OKAY;
                            continue;
                        }
                        if (!source && filter &&
                            (r == Entry::TemplateRestrictionNone ||
                             r == Entry::TemplateRestrictionReplacementOptional)) {
                            onReset();
                            filter = false;
                        }
                    }
                    status = e->GetFrameDimensions(&pic.width, &pic.height);
                    pic.width >>= o.videoShift;
                    pic.height >>= o.videoShift;
                    if (status == ERROR_OKAY)
                        status = e->GetFrameRateAndScale(&pic.rate, &pic.scale);
                }
                if (status == ERROR_OKAY && o.frames)
                    status = e->GetNumPlayableFrames(p.playRate_, p.playScale_, &pic.frames);
                if (status == ERROR_OKAY && o.rotation) {
                    status = e->GetCardinalRotation(&pic.rotation);
                    if (status == ERROR_OKAY && Swaps(pic.rotation))
                        std::swap(pic.width, pic.height);
                }
                current = status;
                if (status == ERROR_OKAY)
                    onPicture(pic);
            }
        }
        return current;
    }

    // Both tallies of the suggestions. `seen` tells whether any picture was
    // counted.
    Type Tally(const WalkOptions& o, std::map<unsigned long long, Dimensions>* dims,
               std::map<unsigned long long, RateTally>* rates, bool* seen) {
        *seen = false;
        return Walk(
            o,
            [&] {
                dims->clear();
                rates->clear();
            },
            [&](const Picture& pic) {
                const unsigned int area = pic.width * pic.height;  // in 32 bits, as the tally has always keyed it
                if (area != 0) {
                    auto it = dims->find(area);
                    if (it != dims->end())
                        it->second.frames += pic.frames;
                    else
                        (*dims)[area] = Dimensions{pic.width, pic.height, pic.frames, pic.rotation};
                }
                *seen = true;
                if (pic.rate == 0)
                    return;
                const float fps = static_cast<float>(static_cast<double>(pic.scale) / pic.rate);
                const auto key = static_cast<unsigned long long>(static_cast<double>(fps) * 65536.0);
                if (key == 0)
                    return;
                auto it = rates->find(key);
                if (it != rates->end()) {
                    it->second.frames += pic.frames;
                    return;
                }
                unsigned int rate = pic.rate, scale = pic.scale;
                Snap(&rate, &scale);
                (*rates)[key] = RateTally{rate, scale, pic.frames};
            });
    }

    // Both tallies of a suggestion and what the walk found.
    struct Tallies {
        std::map<unsigned long long, Dimensions> dims;
        std::map<unsigned long long, RateTally> rates;
        bool seen = false;
        Type current = ERROR_OKAY;  // the status of the last examined entry
        unsigned int total = 0;     // the playlist's playable frames
    };

    // Parses when a parse is pending, then tallies. Returns 0 or the
    // parse's failure.
    Type Gather(const WalkOptions& o, Tallies* t) {
        if (Type status = p.GetTotalNumPlayableFrames(&t->total); status != ERROR_OKAY)
            return status;
        t->current = Tally(o, &t->dims, &t->rates, &t->seen);
        return ERROR_OKAY;
    }

    // The most used rate; without any picture the defaults (1920 x 1080 at
    // 29.97). Returns 0; 5 when the pictures leave no usable size or rate.
    Type Settle(const Tallies& t, unsigned int* w, unsigned int* h, unsigned int* r, unsigned int* sc) {
        MostUsedRate(t.rates, r, sc);
        if (!t.seen) {
            *w = 1920;
            *h = 1080;
            *r = 1001;
            *sc = 30000;
            return ERROR_OKAY;
        }
        return Usable(*w, *h, *r, *sc) ? ERROR_OKAY : ERROR_OP_FAILED;
    }

    // Snaps a time base to the nearest standard rate (from 12 frames per
    // second up; slower rates stay).
    static void Snap(unsigned int* rate, unsigned int* scale) {
        const auto& map = PlayList::playListRateScaleMap;
        const double f = static_cast<double>(*scale) / *rate;
        auto it = map.upper_bound(f);
        if (it == map.end())
            it = std::prev(map.end());
        const PlayListRateScale& lowest = map.begin()->second;
        if (f >= static_cast<double>(lowest.scale) / lowest.rate) {
            *rate = it->second.rate;
            *scale = it->second.scale;
        }
    }

    // The rate of the tally with the most frames (the first of equals).
    static void MostUsedRate(const std::map<unsigned long long, RateTally>& rates, unsigned int* rate,
                             unsigned int* scale) {
        unsigned long long best = 0;
        *rate = *scale = 0;
        for (const auto& [key, tally] : rates) {
            if (tally.frames > best) {
                best = tally.frames;
                *rate = tally.rate;
                *scale = tally.scale;
            }
        }
    }

    // The one time base of the playlist's video clips: false when it has
    // none or clips of different time bases.
    bool ClipTimeBase(unsigned int* rate, unsigned int* scale) {
        PosixLock guard(&p.visualTracksMapLock_.mutex);
        bool found = false;
        for (auto& [index, track] : p.visualTracks_) {
            for (Visual* e : track) {
                auto* video = dynamic_cast<Video*>(e);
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

    // The standard rate suggested would show a clip of 30 frames a second
    // at 30000/1001, each played frame the source frame its time rounds up
    // to, so that index i shows frame i + 1 and one source frame is never
    // reached. When the playlist's video clips share one time base within
    // half a per cent of the suggestion, that time base is suggested
    // instead, and every index shows its own frame. Other suggestions (no
    // video clip, clips of different time bases, a rate chosen well apart
    // from the clips', such as half the frames of a large fast clip) stay,
    // as does a standard rate equal to the clips' (in its own units) and
    // one that a clip rate outside `lowest` to `highest` frames per second
    // (0: no limit) would replace.
    void FitToClipTimeBase(unsigned int* rate, unsigned int* scale, double lowest = 0, double highest = 0) {
        unsigned int clipRate = 0, clipScale = 0;
        if (*rate == 0 || *scale == 0 || !ClipTimeBase(&clipRate, &clipScale) ||
            static_cast<uint64_t>(clipRate) * *scale == static_cast<uint64_t>(clipScale) * *rate)
            return;
        // Frame durations (rate over scale) compared.
        const double clip = static_cast<double>(clipRate) / clipScale;
        const double suggested = static_cast<double>(*rate) / *scale;
        const double fps = static_cast<double>(clipScale) / clipRate;
        if (std::fabs(clip / suggested - 1) < 0.005 && (lowest <= 0 || lowest - fps <= kRateTolerance) &&
            (highest <= 0 || fps - highest <= kRateTolerance)) {
            *rate = clipRate;
            *scale = clipScale;
        }
    }

    // The outputs with the playlist's sample rate and pixel aspect ratio
    // and whether anything differs from the playlist.
    void Give(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale, unsigned int* w,
              unsigned int* h, unsigned int* r, unsigned int* s, unsigned int* sampleRate, double* aspect,
              bool* changed) {
        *w = width;
        *h = height;
        *r = rate;
        *s = scale;
        *sampleRate = p.audioSampleRate_;
        *aspect = p.pixelAspectRatio_;
        // The sample rate and aspect ratio given are the playlist's own; only
        // a NaN aspect ratio differs from itself.
        *changed = width != p.frameWidth_ || height != p.frameHeight_ || rate != p.playRate_ || scale != p.playScale_ ||
                   std::isnan(p.pixelAspectRatio_);
    }

    // Whether the material can be suggested for: a size, a time base, and a
    // playlist with a sample rate and a pixel aspect ratio.
    bool Usable(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale) const {
        return scale != 0 && height != 0 && width != 0 && rate != 0 && p.audioSampleRate_ != 0 &&
               p.pixelAspectRatio_ != 0.0;
    }
};

namespace {

bool ResolutionSetValid(const SXMediaPlayerEnums::ResolutionSet& r) {
    const bool video = r.videoResolution >= SXMediaPlayerEnums::RESOLUTION_FULL &&
                       r.videoResolution <= SXMediaPlayerEnums::RESOLUTION_QUARTER;
    const bool still = r.stillImageImportResolution == SXMediaPlayerEnums::RESOLUTION_FULL ||
                       r.stillImageImportResolution == SXMediaPlayerEnums::RESOLUTION_SCREENNAIL;
    return video && still;
}

WalkOptions OptionsFor(const SXMediaPlayerEnums::ResolutionSet& r, bool rotation) {
    WalkOptions o;
    o.videoShift = r.videoResolution == SXMediaPlayerEnums::RESOLUTION_HALF      ? 1
                   : r.videoResolution == SXMediaPlayerEnums::RESOLUTION_QUARTER ? 2
                                                                                 : 0;
    o.screennails = r.stillImageImportResolution == SXMediaPlayerEnums::RESOLUTION_SCREENNAIL;
    o.rotation = rotation;
    return o;
}

// Fits the aspect aw:ah inside w x h. The products are taken in 64 bits: an
// aspect side near 2^32 times a picture side overflows 32 bits. Each result
// is at most the side it replaces. A zero side means there is no aspect to
// fit.
void FitAspect(unsigned int aw, unsigned int ah, unsigned int* w, unsigned int* h) {
    if (aw == 0 || ah == 0)
        return;
    const unsigned long long fitted = static_cast<unsigned long long>(*w) * ah / aw;
    if (fitted <= *h)
        *h = static_cast<unsigned int>(fitted);
    else
        *w = static_cast<unsigned int>(static_cast<unsigned long long>(aw) * *h / ah);
}

// The smallest and largest sizes the rounding below gives: a multiple of 16
// wide and of 4 high, each within 16 bits.
constexpr unsigned int kSmallestWidth = 16, kSmallestHeight = 4;
constexpr unsigned int kLargestWidth = 0xFFF0, kLargestHeight = 0xFFFC;

// Rounds to the nearest size codecs take, (w + 8) AND 0xFFF0 by (h + 2) AND
// 0xFFFC, kept between the smallest and the largest such size. Without
// these limits an extreme aspect or a maximum size below 8 pixels rounds a
// side to 0, and a side from 65528 up wraps past 16 bits to 0 or a few
// pixels: sizes no playlist can be made at.
void RoundSize(unsigned int* w, unsigned int* h) {
    const unsigned long long width = (static_cast<unsigned long long>(*w) + 8) & ~0xFULL;
    const unsigned long long height = (static_cast<unsigned long long>(*h) + 2) & ~0x3ULL;
    *w = static_cast<unsigned int>(std::clamp<unsigned long long>(width, kSmallestWidth, kLargestWidth));
    *h = static_cast<unsigned int>(std::clamp<unsigned long long>(height, kSmallestHeight, kLargestHeight));
}

}  // namespace

unsigned int CalculateStagingFPSDiscrete(double f, unsigned int n) {
    if (n < 24) {
        if (f <= 12.0)
            return 24;
        if (f <= 13.0)
            return 25;
        if (f <= 15.0)
            return 30;
        return n;
    }
    if (n == 24)
        return 24;
    if (n < 30)
        return 25;
    if (n < 48)
        return 30;
    if (n < 50)
        return 24;
    if (n < 60)
        return 25;
    if (n < 100)
        return 30;
    if (n < 120)
        return 25;
    return 30;
}

unsigned int DistillFPSDiscrete(unsigned int n, unsigned int* rate, unsigned int* scale) {
    if (!rate && !scale)
        return 0;
    struct Step {
        unsigned int from, rate, scale;
    };
    static constexpr Step kSteps[] = {
        {240, 1001, 240000}, {120, 1001, 120000}, {100, 1001, 100000}, {90, 1001, 90000}, {80, 1001, 80000},
        {60, 1001, 60000},   {50, 1001, 50000},   {48, 1001, 48000},   {30, 1001, 30000}, {25, 1001, 25000},
        {24, 1001, 24000},   {15, 1000, 12500},   {13, 1, 15},         {12, 1, 12},
    };
    unsigned int r = 1, s = n;
    for (const Step& step : kSteps) {
        if (n >= step.from) {
            r = step.rate;
            s = step.scale;
            break;
        }
    }
    if (rate)
        *rate = r;
    if (scale)
        *scale = s;
    return r;
}

Type PlayList::SuggestOptimalPlaybackProperties(unsigned int aspectWidth, unsigned int aspectHeight,
                                                unsigned int* width, unsigned int* height, unsigned int* rate,
                                                unsigned int* scale, unsigned int* sampleRate, double* pixelAspectRatio,
                                                bool* changed, const SXMediaPlayerEnums::ResolutionSet& resolution) {
    if (!width || !height || !rate || !scale || !sampleRate || !pixelAspectRatio || !changed ||
        !ResolutionSetValid(resolution))
        return ERROR_INVALID_ARG;
    PlayListSuggestions s{*this};
    PlayListSuggestions::Tallies t;
    if (Type status = s.Gather(OptionsFor(resolution, false), &t); status != ERROR_OKAY)
        return status;
    unsigned int w = 0, h = 0, r = 0, sc = 0;
    if (!t.dims.empty()) {
        w = t.dims.rbegin()->second.width;
        h = t.dims.rbegin()->second.height;
    }
    if (Type status = s.Settle(t, &w, &h, &r, &sc); status != ERROR_OKAY)
        return status;
    FitAspect(aspectWidth, aspectHeight, &w, &h);
    RoundSize(&w, &h);
    if (static_cast<double>(sc) / r > 59.9) {
        r = 1001;
        sc = 60000;
    }
    if (w >= 2700) {
        const auto k = static_cast<unsigned long long>(static_cast<double>(sc) / r + 0.5);
        if (k % 80 == 0) {
            r = 1001;
            sc = 40000;
        } else if (k % 48 == 0) {
            r = 1001;
            sc = 24000;
        } else if (k % 25 == 0) {
            r = 1;
            sc = 25;
        } else if (k > 30) {
            r = 1001;
            sc = 30000;
        }
    }
    s.FitToClipTimeBase(&r, &sc);
    s.Give(w, h, r, sc, width, height, rate, scale, sampleRate, pixelAspectRatio, changed);
    return t.current;
}

Type PlayList::SuggestOptimalProperties(unsigned int aspectWidth, unsigned int aspectHeight, unsigned int minimumWidth,
                                        unsigned int minimumHeight, unsigned int minimumRate, unsigned int minimumScale,
                                        unsigned int maximumWidth, unsigned int maximumHeight, unsigned int maximumRate,
                                        unsigned int maximumScale, unsigned int* width, unsigned int* height,
                                        unsigned int* rate, unsigned int* scale, unsigned int* sampleRate,
                                        double* pixelAspectRatio, bool* changed,
                                        const SXMediaPlayerEnums::ResolutionSet& resolution) {
    if (!width || !height || !rate || !scale || !sampleRate || !pixelAspectRatio || !changed ||
        !ResolutionSetValid(resolution))
        return ERROR_INVALID_ARG;
    const bool maxRateGiven = maximumRate && maximumScale, minRateGiven = minimumRate && minimumScale;
    const double fmax = maxRateGiven ? static_cast<double>(maximumScale) / maximumRate : 0.0;
    const double fmin = minRateGiven ? static_cast<double>(minimumScale) / minimumRate : 0.0;
    if ((maxRateGiven && Ceil(fmax) < 30) || (minRateGiven && Ceil(fmin) < 24))
        return ERROR_INVALID_ARG;
    if (minimumWidth && minimumHeight && maximumWidth && maximumHeight &&
        (maximumWidth < minimumWidth || maximumHeight < minimumHeight))
        return ERROR_INVALID_ARG;
    if (maxRateGiven && minRateGiven && fmin - fmax > kRateTolerance)
        return ERROR_INVALID_ARG;

    PlayListSuggestions s{*this};
    PlayListSuggestions::Tallies t;
    if (Type status = s.Gather(OptionsFor(resolution, true), &t); status != ERROR_OKAY)
        return status;

    // The most used size, from the largest down; a picture above full HD
    // does not take over from a more common one unless it covers a quarter
    // of the playlist.
    const Dimensions* choice = nullptr;
    for (auto it = t.dims.rbegin(); it != t.dims.rend(); ++it) {
        const Dimensions& d = it->second;
        if (d.frames <= (choice ? choice->frames : 0))
            continue;
        if (choice && it->first > kFullHDArea && 0.25 * t.total > static_cast<double>(d.frames))
            continue;
        choice = &d;
    }
    unsigned int w = choice ? choice->width : 0, h = choice ? choice->height : 0, r = 0, sc = 0;
    SXMediaPlayerEnums::CardinalRotation rotation =
        choice ? choice->rotation : SXMediaPlayerEnums::CARDINALROTATION_NONE;
    if (Type status = s.Settle(t, &w, &h, &r, &sc); status != ERROR_OKAY)
        return status;

    const bool aspectGiven = aspectWidth && aspectHeight;
    if (aspectGiven) {
        if (w == 2704) {
            // The 2.7K picture keeps its width; its height follows the aspect.
            const unsigned long long fitted = aspectHeight * 2704ULL / aspectWidth;
            if (fitted < 1525) {
                h = static_cast<unsigned int>(fitted);
            } else {
                w = static_cast<unsigned int>(aspectWidth * 1524ULL / aspectHeight);
                h = 1524;
            }
        } else {
            FitAspect(aspectWidth, aspectHeight, &w, &h);
        }
    }
    if (maximumWidth && maximumHeight) {
        unsigned int limitW = maximumWidth, limitH = maximumHeight;
        if (!aspectGiven && Swaps(rotation))
            std::swap(limitW, limitH);
        if (h > limitH || w > limitW) {
            const double factor = std::min(static_cast<double>(limitH) / h, static_cast<double>(limitW) / w);
            w = static_cast<unsigned int>(w * factor);
            h = static_cast<unsigned int>(h * factor);
        }
    }
    if (maxRateGiven) {
        const double f = static_cast<double>(sc) / r;
        if (f - fmax > kRateTolerance) {
            const unsigned long long n = Ceil(f), nmax = Ceil(fmax);
            unsigned long long c = CalculateStagingFPSDiscrete(f, static_cast<unsigned int>(n));
            if (n == 80) {
                c = nmax >= 80 ? 80 : (fmax < 60.0 ? 30 : 60);
            } else if (c <= nmax) {
                unsigned long long best = c;
                for (unsigned long long m = c; m <= nmax; m *= 2) {
                    if (n % m == 0)
                        best = m;
                }
                c = best;
            }
            DistillFPSDiscrete(static_cast<unsigned int>(std::min<unsigned long long>(c, UINT_MAX)), &r, &sc);
        }
    }
    // To the nearest size codecs take (the rate limits above leave the size
    // as it is).
    RoundSize(&w, &h);
    if (minRateGiven) {
        const double f = static_cast<double>(sc) / r;
        if (fmin - f > kRateTolerance) {
            const unsigned long long n = Ceil(f), nmin = Ceil(fmin);
            unsigned long long c = CalculateStagingFPSDiscrete(f, static_cast<unsigned int>(n));
            if (n == 80) {
                c = 80;
            } else {
                // Up to the highest standard rate: a minimum of billions of
                // frames per second must not double for ever.
                while (c < nmin && c < kHighestStagingRate)
                    c *= 2;
            }
            DistillFPSDiscrete(static_cast<unsigned int>(c), &r, &sc);
        }
    }
    s.FitToClipTimeBase(&r, &sc, fmin, fmax);
    s.Give(w, h, r, sc, width, height, rate, scale, sampleRate, pixelAspectRatio, changed);
    return t.current;
}

Type PlayList::PropertiesOfHighestResolutionVideo(unsigned int* width, unsigned int* height, unsigned int* rate,
                                                  unsigned int* scale, unsigned int* sampleRate,
                                                  double* pixelAspectRatio, bool* changed) {
    if (!width || !height || !rate || !scale || !sampleRate || !pixelAspectRatio || !changed)
        return ERROR_INVALID_ARG;
    PlayListSuggestions s{*this};
    WalkOptions o;
    o.rotation = true;
    o.frames = false;
    Picture kept;
    const Type current = s.Walk(
        o, [] {},
        [&](const Picture& pic) {
            if (pic.width >= kept.width || pic.height >= kept.height)
                kept = pic;
        });
    s.Give(kept.width, kept.height, kept.rate, kept.scale, width, height, rate, scale, sampleRate, pixelAspectRatio,
           changed);
    return current;
}

bool PlayList::PlayListVisualContentsRequireScaling() {
    PosixLock guard(&visualTracksMapLock_.mutex);
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            if (e->GetType() != Entry::TypeVisualVideo)
                continue;
            double h = 1, v = 1;
            if (e->GetScalingFactors(&h, &v) != ERROR_OKAY)
                continue;
            if (OutsideUnity(h) || OutsideUnity(v))
                return true;
            Visual::AutoFit mode = Visual::AutoFitNone;
            if (e->GetAutoFit(&mode) != ERROR_OKAY)
                continue;
            if (mode != Visual::AutoFitNone) {
                unsigned int w = 0, ht = 0;
                double fitH = 1, fitV = 1, offsetH = 0, offsetV = 0;
                if (e->GetFrameDimensions(&w, &ht) != ERROR_OKAY ||
                    Visual::GetAutoFitImageProperties(mode, w, ht, frameWidth_, frameHeight_, &fitH, &fitV, &offsetH,
                                                      &offsetV) != ERROR_OKAY)
                    continue;
                if (OutsideUnity(fitH) || OutsideUnity(fitV))
                    return true;
            }
            double aspect = 1;
            if (e->GetPixelAspectRatio(&aspect) == ERROR_OKAY && OutsideUnity(aspect))
                return true;
        }
    }
    return false;
}

bool PlayList::PlayListVisualContentsSuggestOpticalFlowProcessing() {
    if (dynamic_cast<SXMediaPlayerPlayListAssetEditing*>(this))
        return false;
    PosixLock guard(&visualTracksMapLock_.mutex);
    const double playlistFps = playRate_ ? static_cast<double>(playScale_) / playRate_ : 0.0;
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            if (e->GetType() != Entry::TypeVisualVideo)
                continue;
            auto* video = static_cast<Video*>(e);
            unsigned int rate = 0, scale = 0;
            if (video->GetFrameRateAndScale(&rate, &scale) != ERROR_OKAY)
                return false;
            const double entryFps = rate ? static_cast<double>(scale) / rate : 0.0;
            bool unity = false, retimed = false;
            double speed = 1, multiplier = 1;
            if (video->GetSpeed(&speed) != ERROR_OKAY) {
                unity = video->RampedSpeedIsConstantUnitySpeed();
                retimed = true;
            } else {
                video->GetSpeedMultiplier(&multiplier);
                const double s = speed * multiplier;
                unity = !OutsideUnity(s);
                retimed = !unity && std::fabs(s * entryFps - playlistFps) > kRateTolerance;
            }
            if (retimed && !unity && video->KronosIsEngaged())
                return true;
            if (opticallyFlowConform_ && std::fabs(entryFps - playlistFps) > kRateTolerance)
                return true;
        }
    }
    return false;
}

Type PlayList::GetLargestSourceVideoDimensions(unsigned int* width, unsigned int* height) {
    PosixLock guard(&visualTracksMapLock_.mutex);
    unsigned int largestW = 0, largestH = 0;
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            if (e->GetType() != Entry::TypeVisualVideo)
                continue;
            unsigned int w = 0, h = 0;
            if (Type status = e->GetFrameDimensions(&w, &h); status != ERROR_OKAY)
                return status;
            largestW = std::max(largestW, w);
            largestH = std::max(largestH, h);
        }
    }
    if (width)
        *width = largestW;
    if (height)
        *height = largestH;
    return ERROR_OKAY;
}

bool PlayList::IsEmpty() {
    PosixLock visualLock(&visualTracksMapLock_.mutex);
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            if (!PlayListVisualKind::IsPlaceholder(e))
                return false;
        }
    }
    PosixLock audibleLock(&audibleTracksMapLock_.mutex);
    for (auto& [index, track] : audibleTracks_) {
        for (SXMediaPlayerPlayListEntryAudible* e : track) {
            if (!::PlayListAudibleKind::IsPlaceholder(e))
                return false;
        }
    }
    return true;
}

Type PlayList::GetNumberOfVideoStreams(unsigned int* count) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    PosixLock guard(&visualTracksMapLock_.mutex);
    unsigned int most = 0;
    for (auto& [index, track] : visualTracks_) {
        for (Visual* e : track) {
            unsigned int streams = 0;
            if (Type status = e->GetNumberOfStreams(&streams); status != ERROR_OKAY)
                return status;
            most = std::max(most, streams);
        }
    }
    *count = most;
    return ERROR_OKAY;
}
