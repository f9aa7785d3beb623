/*
 * Turns a frame number at a given rate into time-code text such as 00:01:00:02. The GetTimeCode
 * overloads fill a Start from numbers or from text and hand it to TimeCode. There BaseOf picks the
 * frames per second to count with, the start position is added to the frame, Scaled adjusts the
 * sum, and the result is split into fields for Format to check and print. A zero rate or scale, a
 * negative position or a field out of range gives an empty string.
 */
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Frames in one drop-frame hour at 29.97 frames per second.
constexpr int64_t kDropFrameHour = 107892;

struct Start {
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t frames = 0;
};

// The time-code base for a frame rate, and the factor that scales frame
// counts when the rate is above 240 (the base is then 240).
void BaseOf(unsigned rate, unsigned scale, int64_t* base, double* factor) {
    // Rows must stay in ascending order because the first match wins. The margin of 0.01 absorbs
    // rounding: 30000/1001 is about 29.97, passes 25.01 and stops at 30.01, giving base 30.
    static const struct {
        double below;
        int64_t base;
    } kBases[] = {{12.01, 12}, {15.01, 15}, {24.01, 24}, {25.01, 25},   {30.01, 30},   {48.01, 48},  {50.01, 50},
                  {60.01, 60}, {80.01, 80}, {90.01, 90}, {100.01, 100}, {120.01, 120}, {240.01, 240}};
    const double fps = static_cast<double>(scale) / rate;
    *factor = 1.0;
    for (const auto& b : kBases) {
        if (fps < b.below) {
            *base = b.base;
            return;
        }
    }
    // Rounds the rate up to whole frames: 300000/1001 becomes 300, so the factor is 0.8.
    const int64_t rounded = (static_cast<int64_t>(scale) + rate - 1) / rate;
    *factor = 240.0 / static_cast<double>(rounded);
    *base = 240;
}

// The frame count after scaling; negative when the position lies before 0.
int64_t Scaled(int64_t frames, double factor) {
    if (frames < 0)
        return -1;
    if (factor == 1.0)
        return frames;
    // Truncation lets neighbouring frames share a time code: with a factor of 0.8, frames 0 and 1
    // both give 0.
    return static_cast<int64_t>(std::trunc(factor * static_cast<double>(frames)));
}

std::string Format(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t base, char separator) {
    if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0)
        return std::string();
    if (hours > 24 || minutes > 60 || seconds > 60 || frames > base)
        return std::string();
    char text[64];
    int n = std::snprintf(text, sizeof text, "%02d%c%02d%c%02d%c", static_cast<int>(hours), separator,
                          static_cast<int>(minutes), separator, static_cast<int>(seconds), separator);
    int digits = frames <= 99 ? 2 : frames <= 999 ? 3 : frames <= 9999 ? 4 : frames <= 99999 ? 5 : 6;
    if (frames <= 999999)
        std::snprintf(text + n, sizeof text - n, "%0*d", digits, static_cast<int>(frames));
    return text;
}

std::string TimeCode(unsigned rate, unsigned scale, unsigned frame, bool dropFrame, const Start& start,
                     char separator) {
    // BaseOf divides by rate, so zero has to be caught first.
    if (rate == 0 || scale == 0)
        return std::string();
    int64_t base = 0;
    double factor = 1.0;
    BaseOf(rate, scale, &base, &factor);
    // Hours are left out because an hour holds fewer frames in drop-frame counting than base *
    // 3600.
    const int64_t offset = (start.minutes * 60 + start.seconds) * base + start.frames;

    if (!dropFrame) {
        const int64_t f = Scaled(frame + start.hours * base * 3600 + offset, factor);
        if (f < 0)
            return std::string();
        return Format((f / base / 3600) % 24, (f / base / 60) % 60, (f / base) % 60, f % base, base, separator);
    }

    // Drop frame skips two frame numbers in each minute that is not a multiple of ten, so a start
    // at minute 10 takes off 18.
    const int64_t skipped = 2 * (start.minutes - start.minutes / 10);
    const int64_t f = Scaled(frame + start.hours * kDropFrameHour + offset - skipped, factor);
    if (f < 0)
        return std::string();
    const int64_t hours = f / kDropFrameHour;
    const int64_t inHour = f % kDropFrameHour;
    const int64_t totalSeconds = inHour / base;
    int64_t minutes = (totalSeconds / 60) % 60;
    int64_t seconds = totalSeconds % 60;
    // Puts the skipped numbers back: frame 1800 splits into minute 1, second 0, frame 0, and
    // becomes 00:01:00:02.
    int64_t frames = inHour % base + 2 * minutes - 2 * (minutes / 10);
    // The added numbers can overflow the second, even several times. Frame 17982 starts as 9:59
    // with 30 frames and carries to 00:10:00:00; entering a minute that drops numbers adds two
    // more.
    while (frames >= base) {
        frames -= base;
        if (seconds < 59) {
            ++seconds;
        } else {
            ++minutes;
            seconds = 0;
            if (minutes % 10 != 0)
                frames += 2;
        }
    }
    return Format(hours, minutes, seconds, frames, base, separator);
}

// One "%d" field: blanks, a sign and digits. False when there is no number;
// fields beyond 32 bits saturate past that range and are refused later.
bool ReadField(const char*& p, int64_t* value) {
    const char* s = p;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (*s < '0' || *s > '9')
        return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Stops accumulating past 2^40, which avoids overflow yet leaves a value the 32-bit check
        // refuses; the remaining digits are still consumed.
        if (v <= INT64_C(1) << 40)
            v = v * 10 + (*s - '0');
    }
    *value = negative ? -v : v;
    p = s;
    return true;
}

}  // namespace

std::string SXMediaPlayerTimeCodeUtilities::GetTimeCode(unsigned rate, unsigned scale, unsigned frame, bool dropFrame,
                                                        unsigned startHours, unsigned startMinutes,
                                                        unsigned startSeconds, unsigned startFrames, char separator) {
    Start start;
    start.hours = startHours;
    start.minutes = startMinutes;
    start.seconds = startSeconds;
    start.frames = startFrames;
    return TimeCode(rate, scale, frame, dropFrame, start, separator);
}

// Parsing stops at the first missing colon or number, and the remaining fields stay 0: "01:02"
// means one hour and two minutes.
std::string SXMediaPlayerTimeCodeUtilities::GetTimeCode(unsigned int rate, unsigned int scale, unsigned int frame,
                                                        bool dropFrame, std::string startTimeCode, char /*unused*/,
                                                        char separator) {
    Start start;
    int64_t* fields[] = {&start.hours, &start.minutes, &start.seconds, &start.frames};
    const char* p = startTimeCode.c_str();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ':')
                break;
            ++p;
        }
        if (!ReadField(p, fields[i]))
            break;
    }
    for (int64_t* field : fields) {
        if (*field < INT32_MIN || *field > INT32_MAX)
            return std::string();
    }
    return TimeCode(rate, scale, frame, dropFrame, start, separator);
}
