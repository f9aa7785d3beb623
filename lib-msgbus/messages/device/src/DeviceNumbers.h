// Narrowing of the doubles that device messages carry into the integer and
// float types their accessors hand out. A bus payload may hold any number
// (negative megabytes, 1e300), and a plain cast of a double outside the
// target's range is undefined; these conversions are defined for every
// double.
#pragma once

#include <cstdint>

namespace PVMessageBus {
namespace DeviceService {

// A count held as a double, truncated toward zero. NaN and values below 1
// give 0; values of 2^64 and above (infinity too) give UINT64_MAX; 2^63 up
// to 2^64 come back as their full unsigned value.
uint64_t unsignedCountFromDouble(double value);

// A double as a float, rounded to nearest. NaN gives 0; values beyond the
// float range give FLT_MAX (or -FLT_MAX below it), infinities too.
float floatFromDouble(double value);

}  // namespace DeviceService
}  // namespace PVMessageBus
