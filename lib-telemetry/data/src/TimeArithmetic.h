// Checked second and millisecond counts for the date-time values: counts are
// 64-bit, and one that is not finite or leaves the calendar's range throws
// KTException. Stateless.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>

namespace Kinetra {

// Returns: the seconds as whole milliseconds, truncated toward zero; a value
// within a millionth of a millisecond of a whole one counts as that one, so
// 1.001 s is 1001 ms despite its binary form. Throws KTException for a count
// that is not finite or too large for the calendar.
std::int64_t TruncatedMilliseconds(double seconds);

// Returns: base plus the microseconds; not-a-date-time stays so. Throws
// KTException when the result leaves the years 1400 to 9999.
boost::posix_time::ptime AddMicrosecondsChecked(const boost::posix_time::ptime& base, std::int64_t microseconds);

}  // namespace Kinetra
