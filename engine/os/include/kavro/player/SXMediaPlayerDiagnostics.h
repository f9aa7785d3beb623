// The engine's diagnostic lines (the overlay's drawing times, the playlist
// documents' warnings), formatted with the C locale's numbers whatever the
// process's locale. In a program that has set up its log (the host and its
// plug-ins, see PVLoggerSetup.h) they go to that log at the info level, so
// that a normal run prints none of them; elsewhere (tools, benchmarks,
// tests) they are printed on standard output.
//
// Threads: any.
#pragma once

#include <cstdarg>

namespace SXMediaPlayerDiagnostics {

// One line, its newline included in format.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLineV(const char* format, va_list args);

}  // namespace SXMediaPlayerDiagnostics
