// Logging of the push service's library: records go through the
// process-wide logger with the service's component, and are skipped when no
// logger is set. Secrets (keys, tokens, certificate texts) are never passed.
// Threads: usable from any thread (the logger has its own lock).
#pragma once

#include "kavro/kcore/KCoreLogger.h"

namespace tidewell_log {
enum { kComponent = 23, kError = 1, kNotice = 4, kInfo = 8 };

template <typename... Args>
void say(unsigned level, const char* format, Args... args) {
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        logger->log(kComponent, level, format, args...);
#pragma GCC diagnostic pop
    }
}
}  // namespace tidewell_log
