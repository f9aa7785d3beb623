/*
 * Wraps Boost's posix_time for dates and time spans, with results cut to whole milliseconds where
 * spans are made or applied. The Add methods and += pass through TruncatedMilliseconds or a
 * similar cut and then AddMicrosecondsChecked, which keeps results between the years 1400 and
 * 9999. Boost's special values (not-a-date-time and the infinities) stand for unset dates:
 * calendar getters throw on them, conversions pass them through and comparisons give them a fixed
 * place.
 */
#include "kavro/telemetry_data/DateTime.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "kavro/telemetry_data/KTException.h"
#include "src/TimeArithmetic.h"

namespace Kinetra {

namespace pt = boost::posix_time;
namespace gd = boost::gregorian;

namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1000000;
// More seconds than the calendar's whole range (1400 to 9999 is about
// 2.7e11 s), so every count below it fits the microsecond count.
constexpr double kMaxSeconds = 4.0e11;

const pt::ptime& Epoch() {
    static const pt::ptime epoch(gd::date(1970, 1, 1));
    return epoch;
}

// The fixed zone of ToUniversalTime: UTC-8 with United States rules.
using PacificClock = boost::date_time::local_adjustor<pt::ptime, -8, pt::us_dst>;

// Special values have no calendar date or time of day, so the getters call this before they take
// the value apart.
void RequireDateTime(const pt::ptime& value) {
    if (value.is_special()) {
        throw KTException("The date-time is not set");
    }
}

std::shared_ptr<DateTime> Make(const pt::ptime& value) {
    return std::make_shared<DateTimeImpl>(value);
}

// A sort key: not-a-date-time later than every date.
std::int64_t Order(const pt::ptime& value) {
    if (value.is_not_a_date_time()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // The infinities take the places next to the extremes. Real dates lie within about 2.6e17
    // microseconds of 1970, far from the 64-bit limits, so they cannot collide with these keys.
    if (value.is_pos_infinity()) {
        return std::numeric_limits<std::int64_t>::max() - 1;
    }
    if (value.is_neg_infinity()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return (value - Epoch()).total_microseconds();
}

std::string Format(const pt::ptime& value, const std::string& format, const std::locale& base) {
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    out.imbue(std::locale(base, new pt::time_facet(format.c_str())));
    out << value;
    return out.str();
}

}  // namespace

std::int64_t TruncatedMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) {
        throw KTException("The number of seconds is out of range");
    }
    const double millis = seconds * 1000.0;
    const double nearest = std::round(millis);
    if (std::fabs(millis - nearest) < 1e-6) {
        return static_cast<std::int64_t>(nearest);
    }
    return static_cast<std::int64_t>(std::trunc(millis));
}

// A special base comes back unchanged, whatever is added to it.
pt::ptime AddMicrosecondsChecked(const pt::ptime& base, std::int64_t microseconds) {
    if (base.is_special()) {
        return base;
    }
    const pt::ptime first(gd::date(1400, 1, 1));
    const pt::ptime last(gd::date(9999, 12, 31), pt::hours(24) - pt::microseconds(1));
    // Compares the offset with the room left on either side of base, so an out-of-range sum is
    // refused before it is formed.
    if (microseconds > (last - base).total_microseconds() || microseconds < (first - base).total_microseconds()) {
        throw KTException("The date-time is out of range");
    }
    return base + pt::microseconds(microseconds);
}

// ---- TimeSpanImpl

TimeSpanImpl::TimeSpanImpl(int days, int hours, int minutes, int seconds, int milliseconds) {
    // days is widened first so that the whole chain runs in 64 bits. 1 day, 2 h, 3 min and 4 s
    // become 26 h, 1563 min and then 93784 s. Parts may exceed their usual range or be negative,
    // as they are simply added up.
    const std::int64_t totalSeconds =
        ((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + static_cast<std::int64_t>(seconds);
    value =
        pt::microseconds(totalSeconds * kMicrosPerSecond + static_cast<std::int64_t>(milliseconds) * kMicrosPerMilli);
}

TimeSpanImpl TimeSpanImpl::FromSeconds(double seconds) {
    return TimeSpanImpl(pt::microseconds(TruncatedMilliseconds(seconds) * kMicrosPerMilli));
}

// Whole milliseconds, cut toward zero: 1234567 microseconds give 1.234. A special span gives NaN,
// which operator+= relies on to recognise it.
double TimeSpanImpl::getTotalSeconds() const {
    if (value.is_special()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(value.total_microseconds() / kMicrosPerMilli) / 1000.0;
}

double TimeSpanImpl::getTotalMinutes() const {
    if (value.is_special()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The fraction of a second is dropped before dividing, so 90.9 s gives 1.5 minutes.
    // getTotalHours does the same.
    return static_cast<double>(value.total_microseconds() / kMicrosPerSecond) / 60.0;
}

double TimeSpanImpl::getTotalHours() const {
    if (value.is_special()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(value.total_microseconds() / kMicrosPerSecond) / 60.0 / 60.0;
}

// The seconds part of the span, not its total: 125 s gives 5. The sign is kept, so -61 s gives -1.
// A special span gives 0, since an int has no NaN.
int TimeSpanImpl::getSeconds() const {
    if (value.is_special()) {
        return 0;
    }
    const std::int64_t totalSeconds = value.total_microseconds() / kMicrosPerSecond;
    return static_cast<int>(totalSeconds - (totalSeconds / 60) * 60);
}

int TimeSpanImpl::getMinutes() const {
    if (value.is_special()) {
        return 0;
    }
    // Whole minutes with full hours taken off: 3725 s is 62 minutes, which gives 2.
    const std::int64_t totalMinutes = value.total_microseconds() / kMicrosPerSecond / 60;
    return static_cast<int>(totalMinutes - (totalMinutes / 60) * 60);
}

// ---- DateTimeImpl

DateTimeImpl::DateTimeImpl(int year, int month, int day)
    : value(gd::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day))) {}

// The time parts are added to midnight, so values past their usual range carry over: hour 24
// becomes 00:00 on the next day.
DateTimeImpl::DateTimeImpl(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : DateTimeImpl(year, month, day) {
    value += pt::hours(hour);
    value += pt::minutes(minute);
    value += pt::seconds(second);
    value += pt::milliseconds(millisecond);
}

// Counts seconds from the start of 1970, so 86400 is 2 January 1970 and negative counts lie before
// it. The limit is tested before the multiplication so the product fits 64 bits; the tighter
// calendar range is enforced afterwards.
DateTimeImpl::DateTimeImpl(std::int64_t seconds) {
    if (seconds > static_cast<std::int64_t>(kMaxSeconds) || seconds < -static_cast<std::int64_t>(kMaxSeconds)) {
        throw KTException("The number of seconds is out of range");
    }
    value = AddMicrosecondsChecked(Epoch(), seconds * kMicrosPerSecond);
}

int DateTimeImpl::getHour() const {
    RequireDateTime(value);
    return static_cast<int>(value.time_of_day().hours());
}

int DateTimeImpl::getSecond() const {
    RequireDateTime(value);
    return static_cast<int>(value.time_of_day().seconds());
}

int DateTimeImpl::getMinute() const {
    RequireDateTime(value);
    return static_cast<int>(value.time_of_day().minutes());
}

int DateTimeImpl::getMillisecond() const {
    RequireDateTime(value);
    // With Boost's default microsecond ticks, a fraction of 123456 gives 123.
    return static_cast<int>(value.time_of_day().fractional_seconds() / kMicrosPerMilli);
}

int DateTimeImpl::getDay() const {
    RequireDateTime(value);
    return value.date().day();
}

int DateTimeImpl::getMonth() const {
    RequireDateTime(value);
    return value.date().month();
}

int DateTimeImpl::getYear() const {
    RequireDateTime(value);
    return value.date().year();
}

std::string DateTimeImpl::ToString() const {
    // The classic locale keeps this text the same whatever the global locale is. The overload that
    // takes a format uses the global one.
    return Format(value, pt::time_facet::iso_time_format_extended_specifier, std::locale::classic());
}

std::string DateTimeImpl::ToString(const std::string& format) const {
    return Format(value, format, std::locale());
}

// Returns a new object and leaves this one unchanged.
std::shared_ptr<DateTime> DateTimeImpl::AddSeconds(double seconds) const {
    return Make(AddMicrosecondsChecked(value, TruncatedMilliseconds(seconds) * kMicrosPerMilli));
}

std::shared_ptr<DateTime> DateTimeImpl::AddMilliseconds(double milliseconds) const {
    // The bound is kMaxSeconds in milliseconds, so the cast and the multiplication below stay
    // within 64 bits. Unlike AddSeconds, the fraction is cut without snapping: 2.9 adds 2 ms.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > kMaxSeconds * 1000.0) {
        throw KTException("The number of milliseconds is out of range");
    }
    return Make(AddMicrosecondsChecked(value, static_cast<std::int64_t>(std::trunc(milliseconds)) * kMicrosPerMilli));
}

std::shared_ptr<DateTime> DateTimeImpl::ToUniversalTime() const {
    if (value.is_special()) {
        return Make(value);
    }
    // Reads the value as Pacific wall-clock time, whatever zone the machine is in: noon on 15
    // January becomes 20:00 UTC and noon on 15 July 19:00.
    return Make(PacificClock::local_to_utc(value));
}

std::shared_ptr<DateTime> DateTimeImpl::ToLocalTime() const {
    if (value.is_special()) {
        return Make(value);
    }
    // Uses the machine's own time zone, not the fixed one of ToUniversalTime, so the two undo each
    // other only where the machine keeps Pacific time.
    return Make(boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(value));
}

std::shared_ptr<DateTime> DateTimeImpl::getUtcNow() {
    return Make(pt::microsec_clock::universal_time());
}

TimeSpanImpl DateTimeImpl::operator-(const DateTimeImpl& other) const {
    if (value.is_special() || other.value.is_special()) {
        // A special value on either side, infinities included, makes the span not-a-date-time, and
        // its totals then read as NaN.
        return TimeSpanImpl(pt::time_duration(boost::date_time::not_a_date_time));
    }
    const std::int64_t micros = (value - other.value).total_microseconds();
    // Dividing and multiplying back drops the part below a millisecond, toward zero: 1234567
    // becomes 1234000.
    return TimeSpanImpl(pt::microseconds(micros / kMicrosPerMilli * kMicrosPerMilli));
}

// A span whose total is NaN makes this date unset. If the sum is out of range the exception comes
// before the assignment, so the old value stays. The return value is a copy, so changes made to it
// do not reach this object.
DateTimeImpl DateTimeImpl::operator+=(const TimeSpan& span) {
    const double seconds = span.getTotalSeconds();
    if (std::isnan(seconds)) {
        value = pt::ptime(boost::date_time::not_a_date_time);
    } else {
        value = AddMicrosecondsChecked(value, TruncatedMilliseconds(seconds) * kMicrosPerMilli);
    }
    return *this;
}

DateTimeImpl DateTimeImpl::operator+(const TimeSpan& span) const {
    DateTimeImpl copy(*this);
    copy += span;
    return copy;
}

// Goes through Order, so unset dates sort after all others and two unset dates count as equal,
// which keeps sorting consistent.
bool DateTimeImpl::operator<(const DateTimeImpl& other) const {
    return Order(value) < Order(other.value);
}

bool DateTimeImpl::operator>(const DateTimeImpl& other) const {
    return Order(value) > Order(other.value);
}

}  // namespace Kinetra
