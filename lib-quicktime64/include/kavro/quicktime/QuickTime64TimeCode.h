// Time codes of movie files: the record that carries one through the
// library, and its text form.
#pragma once

#include <cstdint>
#include <string>

namespace SorvexQuickTime64Atom {

// Bit 0 of QuickTime64TimeCodeRecord::flags: drop-frame time code.
constexpr uint32_t kQuickTime64TimeCodeDropFrame = 1;

struct QuickTime64TimeCodeRecord {
    QuickTime64TimeCodeRecord();
    QuickTime64TimeCodeRecord(const QuickTime64TimeCodeRecord& other);
    QuickTime64TimeCodeRecord& operator=(const QuickTime64TimeCodeRecord& other);
    ~QuickTime64TimeCodeRecord();

    // Stores the fields and a fresh copy of the reel name (none for null);
    // frameCount is left alone.
    void Set(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, const char* reelName, uint32_t flags);
    // Frees the reel name and clears every field.
    void Reset();
    bool DropFrame() const { return (flags & kQuickTime64TimeCodeDropFrame) != 0; }

    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t frames;
    char* reelName;
    uint32_t flags;
    int32_t frameCount;
};

}  // namespace SorvexQuickTime64Atom

class QuickTime64TimeCodeUtilities {
public:
    // The time code frameNumber frames after hours:minutes:seconds:frames at
    // the rate timeScale / frameDuration, as four two-digit fields joined by
    // the separator. Empty for a zero frame duration, or when the hours of a
    // drop-frame code run past 24.
    static std::string GetTimeCode(uint32_t frameDuration, uint32_t timeScale, uint32_t frameNumber, bool dropFrame,
                                   uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames, char separator);
};
