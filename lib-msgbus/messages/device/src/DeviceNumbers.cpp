#include "DeviceNumbers.h"

#include <cfloat>
#include <cmath>

namespace PVMessageBus {
namespace DeviceService {

uint64_t unsignedCountFromDouble(double value) {
    // 2^64 is exact as a double; every double below it converts.
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (std::isnan(value) || value < 1.0)
        return 0;
    if (value >= kTwoTo64)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

float floatFromDouble(double value) {
    if (std::isnan(value))
        return 0.0f;
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace DeviceService
}  // namespace PVMessageBus
