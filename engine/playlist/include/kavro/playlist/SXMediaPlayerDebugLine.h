// The line printer of the engine's diagnostic dumps: one printf-style line,
// formatted into a 256-byte buffer and written to standard output. A longer
// line (a long file name) is cut at 255 bytes, never written past the buffer.
// Safe from any thread (one write per call).
#pragma once

#include <cstdarg>
#include <cstdio>

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
SXMediaPlayerDebugLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::printf("%s", line);
}
