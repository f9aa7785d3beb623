#include "kavro/appcommon/PVTimeUtils.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>

namespace KavroUtils {

namespace {

int systemTimeOfDay(struct timeval* tv) {
    return gettimeofday(tv, nullptr);
}

std::atomic<PVTimeUtils::TimeOfDayFn> timeOfDay{systemTimeOfDay};

// Counts the times the time of day could not be read; stands in for the
// microseconds of a time stamp made then.
std::atomic<long long> timeOfDayFailures{0};

const char kPVTimeFormat[] = "%4d-%2d-%2dT%2d:%2d:%2d.%6d";

std::string formatUtc(time_t seconds, const char* format) {
    struct tm utc = {};
    char buffer[47] = {};
    if (!gmtime_r(&seconds, &utc))
        return std::string();
    size_t n = strftime(buffer, sizeof buffer, format, &utc);
    return std::string(buffer, n);
}

int clampToInt(long long v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

PVTime::PVTime(const std::string& text) {
    std::sscanf(text.c_str(), kPVTimeFormat, &year, &month, &day, &hour, &minute, &second, &microseconds);
}

std::string PVTime::ToString() const {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, kPVTimeFormat, year, month, day, hour, minute, second, microseconds);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void PVTimeUtils::SetTimeOfDaySource(TimeOfDayFn fn) {
    timeOfDay.store(fn ? fn : systemTimeOfDay);
}

std::string PVTimeUtils::now() {
    struct timeval tv = {};
    time_t seconds = timeOfDay.load()(&tv) == 0 ? tv.tv_sec : time(nullptr);
    return formatUtc(seconds, "%Y-%m-%dT%H:%M:%SUTC");
}

std::string PVTimeUtils::KavroTime() {
    // Seconds and microseconds come from one reading of the clock, so the
    // fraction always belongs to the second printed before it.
    struct timeval tv = {};
    char fraction[32];
    time_t seconds;
    if (timeOfDay.load()(&tv) == 0) {
        seconds = tv.tv_sec;
        std::snprintf(fraction, sizeof fraction, ".%06d", static_cast<int>(tv.tv_usec));
    } else {
        seconds = time(nullptr);
        std::snprintf(fraction, sizeof fraction, ".%06lld", timeOfDayFailures.fetch_add(1));
    }
    return formatUtc(seconds, "%Y-%m-%dT%H:%M:%S") + fraction + "Z";
}

void PVTimeUtils::GetPVTime(PVTime* time) {
    if (time)
        *time = PVTime(KavroTime());
}

int64_t PVTimeUtils::ParseStringToTime(const std::string& text, int kind) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 6)
        return 0;

    struct tm calendar = {};
    calendar.tm_year = clampToInt(static_cast<long long>(year) - 1900);
    calendar.tm_mon = clampToInt(static_cast<long long>(month) - 1);
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    calendar.tm_isdst = 0;
    time_t t = mktime(&calendar);

    struct tm again = {};
    if (kind == 1) {
        if (!gmtime_r(&t, &again))
            return static_cast<int64_t>(t);
        t = mktime(&again);
    } else if (kind == 2) {
        if (!localtime_r(&t, &again))
            return static_cast<int64_t>(t);
        t = mktime(&again);
    }
    return static_cast<int64_t>(t);
}

double PVTimeUtils::KavroTimeDiffInSeconds(const std::string& a, const std::string& b) {
    return static_cast<double>(ParseStringToTime(a, 0)) - static_cast<double>(ParseStringToTime(b, 0));
}

double PVTimeUtils::TimeDiffInSeconds(long a, long b) {
    return static_cast<double>(a) - static_cast<double>(b);
}

int64_t PVTimeUtils::nowInMicroseconds() {
    struct timeval tv = {};
    if (timeOfDay.load()(&tv) != 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(tv.tv_sec) * 1000000.0 + static_cast<double>(tv.tv_usec));
}

int64_t PVTimeUtils::nowInMilliseconds() {
    struct timeval tv = {};
    if (timeOfDay.load()(&tv) != 0)
        return 0;
    double micro = static_cast<double>(tv.tv_sec) * 1000000.0 + static_cast<double>(tv.tv_usec);
    return static_cast<int64_t>(micro / 1000.0 + 0.5);
}

}  // namespace KavroUtils
