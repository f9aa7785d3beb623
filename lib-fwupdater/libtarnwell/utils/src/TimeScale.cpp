#include "kavro/tarnwell/utils/TimeScale.h"

#include <atomic>
#include <cstdint>

namespace kavro::tarnwell {

namespace {
std::atomic<int64_t> secondNanoseconds{1000000000};
}

void setSecondLength(std::chrono::nanoseconds length) {
    secondNanoseconds.store(length.count() < 1000 ? 1000 : length.count());
}

std::chrono::nanoseconds scaledSeconds(unsigned int seconds) {
    return std::chrono::nanoseconds(secondNanoseconds.load() * static_cast<int64_t>(seconds));
}

}  // namespace kavro::tarnwell
