// How a document's silence length becomes samples: the reader's rule, which
// the writer also applies to choose a length that reads back unchanged.
#pragma once

#include <cmath>
#include <cstdint>

namespace kavro::document {

// The sample rate of every silence a document describes.
constexpr unsigned int kSilenceSampleRate = 48000;

// `seconds` as samples at 48 kHz, rounded half up; negative lengths give 0.
// Returns false for a count beyond 32 bits or a value that is not a number.
inline bool SilenceSamples(double seconds, unsigned int* samples) {
    const double n = seconds * kSilenceSampleRate;
    if (!std::isfinite(n) || n + 0.5 >= static_cast<double>(UINT32_MAX) + 1.0)
        return false;
    *samples = n < 0.0 ? 0u : static_cast<unsigned int>(std::floor(n + 0.5));
    return true;
}

}  // namespace kavro::document
