/*
 * Converts between frame counts and hours, minutes, seconds and frames, by plain or drop-frame
 * counting, and keeps one time code in a record that owns its reel name. The text form adds a
 * start time code to a frame number and prints the sum. The tick conversions go both ways; the
 * drop-frame direction first adds the skipped frame numbers and then uses the plain split. At 30
 * frames per second, drop-frame counting skips two numbers in each minute not divisible by ten, so
 * an hour holds 108000 - 108 = 107892 frames.
 */
#include "kavro/quicktime/QuickTime64TimeCode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kavro/quicktime/QuickTimeFile.h"

namespace SorvexQuickTime64Atom {

QuickTime64TimeCodeRecord::QuickTime64TimeCodeRecord()
    : hours(0), minutes(0), seconds(0), frames(0), reelName(nullptr), flags(0), frameCount(0) {}

// The default constructor runs first so that reelName is null when the assignment reaches the free
// in Set.
QuickTime64TimeCodeRecord::QuickTime64TimeCodeRecord(const QuickTime64TimeCodeRecord& other)
    : QuickTime64TimeCodeRecord() {
    *this = other;
}

QuickTime64TimeCodeRecord& QuickTime64TimeCodeRecord::operator=(const QuickTime64TimeCodeRecord& other) {
    if (this != &other) {
        Set(other.hours, other.minutes, other.seconds, other.frames, other.reelName, other.flags);
        // Set does not take frameCount, so it is copied on its own.
        frameCount = other.frameCount;
    }
    return *this;
}

QuickTime64TimeCodeRecord::~QuickTime64TimeCodeRecord() {
    free(reelName);
}

// The new name is copied before the old one is freed, so reel may point at this record's own
// reelName. If memory runs out the name becomes null while the other fields still change.
// frameCount is left alone.
void QuickTime64TimeCodeRecord::Set(uint8_t h, uint8_t m, uint8_t s, uint8_t f, const char* reel, uint32_t fl) {
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    flags = fl;
    char* copy = nullptr;
    if (reel) {
        size_t n = strlen(reel);
        copy = static_cast<char*>(calloc(n + 1, 1));
        if (copy)
            memcpy(copy, reel, n);
    }
    free(reelName);
    reelName = copy;
}

void QuickTime64TimeCodeRecord::Reset() {
    free(reelName);
    reelName = nullptr;
    hours = minutes = seconds = frames = 0;
    flags = 0;
    frameCount = 0;
}

}  // namespace SorvexQuickTime64Atom

namespace {

// Frames in one hour of 30000/1001 drop-frame time code.
constexpr uint32_t kDropFrameHour = 107892;

}  // namespace

std::string QuickTime64TimeCodeUtilities::GetTimeCode(uint32_t frameDuration, uint32_t timeScale, uint32_t frameNumber,
                                                      bool dropFrame, uint32_t hours, uint32_t minutes,
                                                      uint32_t seconds, uint32_t frames, char separator) {
    if (frameDuration == 0)
        return std::string();
    const double rate = static_cast<double>(timeScale) / static_cast<double>(frameDuration);
    // Nominal rate m; rates above 60 count at 60 with factor k.
    struct Step {
        double below;
        uint32_t nominal;
        double divisor;
    };
    static const Step steps[] = {
        {12.01, 12, 0},    {15.01, 15, 0},    {24.01, 24, 0},    {25.01, 25, 0},  {30.01, 30, 0},
        {48.01, 48, 0},    {50.01, 50, 0},    {60.01, 60, 0},    {80.01, 60, 80}, {90.01, 60, 90},
        {100.01, 60, 100}, {120.01, 60, 120}, {240.01, 60, 240},
    };
    uint32_t m = 60;
    double k = 1.0;
    bool matched = false;
    // The first limit above the rate wins, so the table must stay in rising order. 30000/1001 is
    // 29.97 and gives m = 30; a rate of 120 gives m = 60 and k = 60/120 = 0.5, so two source
    // frames share one printed number.
    for (const auto& step : steps) {
        if (rate < step.below) {
            m = step.nominal;
            k = step.divisor ? 60.0 / step.divisor : 1.0;
            matched = true;
            break;
        }
    }
    if (!matched) {
        // Rates beyond the table are rounded up to a whole number: 300 gives k = 60/300 = 0.2 with
        // m still 60.
        uint32_t n = timeScale / frameDuration + (timeScale % frameDuration ? 1 : 0);
        k = 60.0 / static_cast<double>(n);
    }

    // Hours stay out of this sum because a drop-frame hour holds fewer frames than m * 3600.
    const uint32_t start = (minutes * 60 + seconds) * m + frames;
    uint32_t outHours, outMinutes, outSeconds, outFrames;
    if (!dropFrame) {
        // k is at most 1, so the product still fits in 32 bits.
        const uint32_t total = static_cast<uint32_t>(
            k * static_cast<double>(static_cast<uint32_t>(frameNumber + hours * m * 3600 + start)));
        outFrames = total % m;
        const uint32_t s = total / m;
        outSeconds = s % 60;
        outMinutes = (s / 60) % 60;
        outHours = (s / 3600) % 24;
    } else {
        // Turns the start label into a count of real frames. At m = 30 a start of 00:01:00;02
        // gives 1802 - 2 = 1800, the frames of one full minute.
        const uint32_t counted = frameNumber + hours * kDropFrameHour + start - 2 * (minutes - minutes / 10);
        const uint32_t total = static_cast<uint32_t>(k * static_cast<double>(counted));
        const uint32_t u = total % kDropFrameHour;
        const uint32_t s = u / m;
        outSeconds = s % 60;
        outMinutes = (s / 60) % 60;
        outFrames = (u % m) + 2 * (outMinutes - outMinutes / 10);
        // Putting the skipped numbers back can push the frames past a second. Frame 3598 first
        // reads 01:59 with 28 + 2 = 30 frames; the carry makes it 02:00 with 0, and the new minute
        // adds its own two: 00:02:00;02.
        while (outFrames >= m) {
            outFrames -= m;
            if (outSeconds < 59) {
                ++outSeconds;
            } else {
                ++outMinutes;
                outSeconds -= 59;
                if (outMinutes % 10 != 0)
                    outFrames += 2;
            }
        }
        outHours = total / kDropFrameHour;
    }
    // Only the drop-frame branch can exceed the limit, since the plain one takes its hours modulo
    // 24.
    if (outHours > 24)
        return std::string();
    char text[64];
    snprintf(text, sizeof text, "%02d%c%02d%c%02d%c%02d", static_cast<int>(outHours), separator,
             static_cast<int>(outMinutes), separator, static_cast<int>(outSeconds), separator,
             static_cast<int>(outFrames));
    return text;
}

const std::string QuickTimeFile::KavroMetadataTelemetryComponentName = "Kavro MET";

// Splits ticks from the largest unit down; null outputs are skipped. A zero fps returns 4 and sets
// the outputs to zero. Hours do not wrap at 24.
uint32_t QuickTimeFile::TimeCodeFromTicks(uint32_t ticks, uint32_t fps, uint8_t* hours, uint8_t* minutes,
                                          uint8_t* seconds, uint8_t* frames) {
    uint64_t h = 0, m = 0, s = 0, left = ticks;
    uint32_t result = 4;
    if (fps) {
        // 64-bit so that a large rate cannot wrap a divisor to zero.
        const uint64_t perSecond = fps;
        h = left / (perSecond * 3600);
        // Takes off only the hours that the 8-bit output can hold; the minutes and seconds below
        // follow the same rule.
        left -= (h % 256) * perSecond * 3600;
        m = left / (perSecond * 60);
        left -= (m % 256) * perSecond * 60;
        s = left / perSecond;
        left -= (s % 256) * perSecond;
        result = 0;
    } else {
        left = 0;
    }
    if (hours)
        *hours = static_cast<uint8_t>(h);
    if (minutes)
        *minutes = static_cast<uint8_t>(m);
    if (seconds)
        *seconds = static_cast<uint8_t>(s);
    if (frames)
        *frames = static_cast<uint8_t>(left);
    return result;
}

// Adds the skipped numbers to the ticks, then splits them plainly. At 30 fps dropped is 2,
// perMinute 1798 and perTenMinutes 17982. Tick 1799 stays 1799 (00:00:59:29), while tick 1800
// gains 2 * (1798 / 1798) and becomes 1802 (00:01:00:02). Rates that are not multiples of 30 are
// counted plainly.
uint32_t QuickTimeFile::TimeCodeFromTicksWithFlags(uint32_t ticks, uint32_t flags, uint32_t fps, uint8_t* hours,
                                                   uint8_t* minutes, uint8_t* seconds, uint8_t* frames) {
    if ((flags & SorvexQuickTime64Atom::kQuickTime64TimeCodeDropFrame) == 0 || fps < 30 || fps % 30 != 0)
        return TimeCodeFromTicks(ticks, fps, hours, minutes, seconds, frames);
    const uint64_t dropped = fps / 15;
    const uint64_t perTenMinutes = uint64_t{fps} * 600 - 9 * dropped;
    const uint64_t perMinute = uint64_t{fps} * 60 - dropped;
    const uint64_t tens = ticks / perTenMinutes;
    const uint64_t within = ticks % perTenMinutes;
    uint64_t nominal = ticks + 9 * dropped * tens;
    if (within > dropped)
        nominal += dropped * ((within - dropped) / perMinute);
    // The sum can outgrow 32 bits near the top of the tick range, so it is capped rather than
    // wrapped.
    const uint32_t counted = nominal > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(nominal);
    return TimeCodeFromTicks(counted, fps, hours, minutes, seconds, frames);
}

uint32_t QuickTimeFile::TicksFromTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames,
                                          uint32_t flags, uint32_t fps, uint32_t* out) {
    if (!out)
        return SorvexQuickTime64Atom::kQTAtomReadFailure;
    // At 30 fps the drop-frame label 00:01:00:02 gives 1802 here and 1800 after the two skipped
    // numbers are taken off below.
    uint32_t ticks = fps * (static_cast<uint32_t>(minutes) * 60 + seconds) + frames;
    if (flags & SorvexQuickTime64Atom::kQuickTime64TimeCodeDropFrame)
        ticks += static_cast<uint32_t>(hours) * kDropFrameHour - 2 * (static_cast<uint32_t>(minutes) - minutes / 10);
    else
        ticks += fps * static_cast<uint32_t>(hours) * 3600;
    *out = ticks;
    return SorvexQuickTime64Atom::kQTAtomNoError;
}
