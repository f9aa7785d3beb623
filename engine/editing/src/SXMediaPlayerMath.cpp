#include "kavro/editing/SXMediaPlayerMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_OKAY;

SXMediaPlayerError::Type SXMediaPlayerMath::RationalizeDouble(double value, uint64_t* numerator, uint64_t* denominator,
                                                              unsigned int precision) {
    if (!numerator || !denominator || precision == 0)
        return ERROR_INVALID_ARG;
    // Only values that fit an unsigned 64-bit integer can be converted.
    if (!(value >= 0) || !std::isfinite(value) || value >= 18446744073709551616.0)
        return ERROR_INVALID_ARG;
    char text[512];
    std::snprintf(text, sizeof text, "%.*g", static_cast<int>(precision > 400 ? 400 : precision), value);
    const char* point = std::strchr(text, '.');
    if (point && point[1] != '\0') {
        const size_t k = std::strlen(point + 1);
        const double scaled = value * std::pow(10.0, static_cast<double>(k));
        if (k > 19 || !(scaled < 18446744073709551616.0))
            return ERROR_INVALID_ARG;
        uint64_t power = 1;
        for (size_t i = 0; i < k; ++i)
            power *= 10;
        *numerator = static_cast<uint64_t>(scaled);
        *denominator = power;
        return ERROR_OKAY;
    }
    *numerator = static_cast<uint64_t>(value);
    *denominator = 1;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerMath::RationalizeDouble(double value, unsigned int* numerator,
                                                              unsigned int* denominator, unsigned int /*unused*/) {
    if (!numerator || !denominator)
        return ERROR_INVALID_ARG;
    uint64_t n = 0, d = 0;
    SXMediaPlayerError::Type status = RationalizeDouble(value, &n, &d, 5);
    if (status != ERROR_OKAY)
        return status;
    while (n > UINT32_MAX || d > UINT32_MAX) {
        n >>= 1;
        d >>= 1;
    }
    *numerator = static_cast<unsigned int>(n);
    *denominator = static_cast<unsigned int>(d);
    return ERROR_OKAY;
}

double SXMediaPlayerMath::SnapToWholeNumber(double v, double epsilon) {
    if (!(std::fabs(v) <= 9223372036854775808.0))
        return v;
    if (v > 0) {
        const double t = std::trunc(v + epsilon);
        if (t != std::trunc(v))
            return t;
        if (std::trunc(v - epsilon) != t)
            return t;
        if (v < epsilon)
            return 0;
        return v;
    }
    if (v < 0) {
        const double t = std::trunc(v);
        if (std::trunc(v + epsilon) != t)
            return t;
        if (std::trunc(v - epsilon) != std::trunc(v + epsilon))
            return std::trunc(v - epsilon);
        if (v > -epsilon)
            return 0;
        return v;
    }
    return v;
}

unsigned int SXMediaPlayerMath::TruncateToFrameIndex(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<unsigned int>(std::trunc(SnapToWholeNumber(v, frameCountDeltaPrecision)));
}

unsigned int SXMediaPlayerMath::RoundToFrameIndex(double v) {
    return TruncateToFrameIndex(v + 0.5);
}
