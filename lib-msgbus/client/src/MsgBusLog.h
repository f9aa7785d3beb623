// Logging helpers of the bus library: every record goes through the
// process-wide logger with component 3, and is skipped when no logger is set.
#pragma once

#if __has_include("KCoreLogger.h")
#include "KCoreLogger.h"
#define PVMSGBUS_HAVE_LOGGER 1
#endif

namespace msgbus_log {
enum { kComponent = 3, kError = 1, kNotice = 4, kInfo = 8, kNoise = 16 };

// Whether a process-wide logger is configured (records are skipped if not).
inline bool configured() {
#ifdef PVMSGBUS_HAVE_LOGGER
    return kcore::Logger::getLogger() != nullptr;
#else
    return false;
#endif
}
}  // namespace msgbus_log

#ifdef PVMSGBUS_HAVE_LOGGER
#define PVMSGBUS_LOG(level, ...)                                       \
    do {                                                               \
        kcore::Logger* pvmsgbusLogger_ = kcore::Logger::getLogger();   \
        if (pvmsgbusLogger_) {                                         \
            pvmsgbusLogger_->log(msgbus_log::kComponent, (level), __VA_ARGS__); \
        }                                                              \
    } while (0)
#else
#include <cstdio>
#define PVMSGBUS_LOG(level, ...)      \
    do {                              \
        (void)(level);                \
        if (false) {                  \
            std::printf(__VA_ARGS__); \
        }                             \
    } while (0)
#endif

#define PVMSGBUS_ERROR(...) PVMSGBUS_LOG(msgbus_log::kError, __VA_ARGS__)
