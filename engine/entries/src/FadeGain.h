// The fade factor of an entry at a normalized location: the fade-in and
// fade-out durations laid out as a value ramp over the entry's whole length.
#pragma once

#include <algorithm>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"
#include "kavro/playlist/SXMediaPlayerError.h"

namespace FadeGain {

inline double Clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

// `seconds` is the length that the normalized range 0..1 stands for, `in`
// and `out` the entry's points, `fadeIn` and `fadeOut` the durations.
// Returns the ramp's status: 0; 2 for a location outside 0..1 or a null
// output; 5 without fades, or for overlapping fades of equal slopes.
inline SXMediaPlayerError::Type At(double seconds, double in, double out, double fadeIn, double fadeOut,
                                   double location, double* value) {
    const double a = seconds * in;
    const double b = seconds * out;
    SXMediaPlayerNormalizedRamp fade;
    if (fadeIn + fadeOut > b - a) {
        // The fades overlap: a triangle whose peak lies where the rising and
        // falling lines meet. A fade of no duration has an infinitely steep
        // side, stood in for by a large finite slope.
        const double inf = static_cast<double>(SXMediaPlayerMath::INF);
        const double r = fadeIn == 0 ? inf : 1 / fadeIn;
        const double u = fadeOut == 0 ? -inf : -1 / fadeOut;
        if (r == u)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        const double d = (1 + r * a - u * (b - fadeOut)) / (r - u) - a;
        const double peak = Clamp01(r * d);
        fade.AddNodeValue(Clamp01(in), 0);
        fade.AddNodeValue(Clamp01(in + std::max(0.0, d) / seconds), peak);
        fade.AddNodeValue(Clamp01(out), 0);
    } else {
        if (fadeIn > 0) {
            fade.AddNodeValue(Clamp01(in), 0);
            fade.AddNodeValue(Clamp01(in + fadeIn / seconds), 1);
        }
        if (fadeOut > 0) {
            fade.AddNodeValue(Clamp01(out - fadeOut / seconds), 1);
            fade.AddNodeValue(Clamp01(out), 0);
        }
    }
    return fade.GetValue(location, value);
}

}  // namespace FadeGain
