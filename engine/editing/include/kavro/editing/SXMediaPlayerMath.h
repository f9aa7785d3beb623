// Numeric helpers the engine shares: turning a real frame rate (29.97) into a
// fraction, the tolerance within which frame-rate ratios count as whole
// numbers, whole-number snapping, and two constants.
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerMath {
public:
    // The tolerance within which a frame-rate ratio counts as a whole number.
    static constexpr double frameRateDeltaPrecision = 1e-5;
    // The tolerance within which frame counts and source positions count as
    // whole numbers.
    static constexpr double frameCountDeltaPrecision = 1e-9;
    // A large finite value that stands for "no limit" in slopes and fades.
    static constexpr long double INF = 2146435072.0L;
    static constexpr long double PI = 3.141592653589793;

    // The value written with `precision` significant digits ("%g"): with k
    // characters after its point, value x 10^k (truncated) over 10^k, else
    // the truncated value over 1. Returns 0; 2 for a null output, precision
    // 0, or a value that is negative, not finite or whose numerator does not
    // fit 64 bits (outputs unchanged).
    static SXMediaPlayerError::Type RationalizeDouble(double value, uint64_t* numerator, uint64_t* denominator,
                                                      unsigned int precision);
    // The 64-bit form with precision 5 (the last argument is not used), both
    // terms shifted right together until each fits 32 bits. Returns 0, or 2
    // as above.
    static SXMediaPlayerError::Type RationalizeDouble(double value, unsigned int* numerator, unsigned int* denominator,
                                                      unsigned int precision);

    // Returns v, or the whole number it lies within `epsilon` of (0 for a
    // value within epsilon of 0). Values beyond 2^63 in magnitude stay as
    // they are.
    static double SnapToWholeNumber(double v, double epsilon);

    // A real frame count or index as an unsigned frame number: snapped to the
    // whole number within frameCountDeltaPrecision, truncated toward zero,
    // and limited to 0..4294967295 first (NaN gives 0). A product such as
    // 300 x (55 / 300) therefore gives 55, not 54.
    static unsigned int TruncateToFrameIndex(double v);
    // The same after adding one half: round half up.
    static unsigned int RoundToFrameIndex(double v);
};
