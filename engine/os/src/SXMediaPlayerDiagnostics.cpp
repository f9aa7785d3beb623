/*
 * Formats a printf-style line in the C locale and sends it to the process logger with a prefix, or
 * as it stands to standard output when there is no logger.
 */
#include "kavro/player/SXMediaPlayerDiagnostics.h"

#include <locale.h>

#include <cstdio>
#include <vector>

#include "kavro/kcore/KCoreLogger.h"

namespace SXMediaPlayerDiagnostics {

namespace {

// The process log's component and info level (PVLoggerSetup.h).
constexpr unsigned kComponent = 3;
constexpr unsigned kInfoLevel = 8;

}  // namespace

void PrintLineV(const char* format, va_list args) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale affects only the calling thread, so numbers keep a decimal point here without
    // changing other threads.
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    va_list measure;
    // The arguments are read twice, to measure and to write; vsnprintf uses up a va_list, so
    // measuring needs its own copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::vector<char> line(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) {
        std::vsnprintf(line.data(), line.size(), format, args);
    }
    if (cLocale) {
        uselocale(previous);
    }
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(kComponent, kInfoLevel, "   [ENGINE]: %s", line.data());
    } else {
        std::fputs(line.data(), stdout);
    }
}

void PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLineV(format, args);
    va_end(args);
}

}  // namespace SXMediaPlayerDiagnostics
