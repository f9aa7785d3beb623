// The length of the library's "second". Every wait of the library is a whole
// number of seconds (2 to 180); tests shorten the second so that a 30-second
// wait takes 30 ms. The real length stays the default.
//
// Threading: read and written atomically from any thread.
#pragma once

#include <chrono>

namespace kavro::tarnwell {

// Sets the length of one second of the library's waits; values below one
// microsecond are raised to it.
void setSecondLength(std::chrono::nanoseconds length);
// Returns the length of `seconds` library seconds.
std::chrono::nanoseconds scaledSeconds(unsigned int seconds);

}  // namespace kavro::tarnwell
