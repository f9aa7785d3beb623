// Time-code texts ("hh:mm:ss:ff") of frame indices at a time base, for the
// play head, points and durations the playlist and its entries print.
//
// Stateless; any thread.
#pragma once

#include <string>

class SXMediaPlayerTimeCodeUtilities {
public:
    // The time code of `frame` at `rate` time units per frame and `scale`
    // units per second, from a starting time code, with `separator` after
    // hours, minutes and seconds. With dropFrame the 29.97 rule applies.
    // Returns the text, or the empty text for a rate or scale of 0 or a
    // result out of range.
    static std::string GetTimeCode(unsigned rate, unsigned scale, unsigned frame, bool dropFrame, unsigned startHours,
                                   unsigned startMinutes, unsigned startSeconds, unsigned startFrames, char separator);
    // The same, with the start read from a time-code text "%d:%d:%d:%d"
    // (hours, minutes, seconds, frames; fields that do not parse stay 0;
    // an empty text starts at 0). The first character argument is unused.
    // Returns the text, or the empty text as above and for a start field
    // beyond 32 bits.
    static std::string GetTimeCode(unsigned int rate, unsigned int scale, unsigned int frame, bool dropFrame,
                                   std::string startTimeCode, char unused, char separator);
};
