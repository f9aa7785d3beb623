// Logging of the bus library: every record goes through the process-wide
// logger with component 3, and is skipped when no logger is set. Records
// name the function that writes them through __func__, never by hand.
// Threads: usable from any thread (the logger has its own lock).
#pragma once

#include "kavro/kcore/KCoreLogger.h"

namespace msgbus_log {
enum { kComponent = 3, kError = 1, kNotice = 4, kInfo = 8, kNoise = 16 };

// Returns: whether a process-wide logger is configured (records are skipped
// if not).
inline bool configured() {
    return kcore::Logger::getLogger() != nullptr;
}
}  // namespace msgbus_log

// One record at `level`; the format's first conversion is a %s that receives
// the name of the calling function.
#define PVMSGBUS_LOG(level, format, ...)                                                              \
    do {                                                                                              \
        if (kcore::Logger* pvmsgbusLogger_ = kcore::Logger::getLogger()) {                            \
            pvmsgbusLogger_->log(msgbus_log::kComponent, (level), (format), __func__, ##__VA_ARGS__); \
        }                                                                                             \
    } while (0)

#define PVMSGBUS_ERROR(format, ...) PVMSGBUS_LOG(msgbus_log::kError, format, ##__VA_ARGS__)

// One record whose text names no function.
#define PVMSGBUS_LOG_TEXT(level, format, ...)                                               \
    do {                                                                                    \
        if (kcore::Logger* pvmsgbusLogger_ = kcore::Logger::getLogger()) {                  \
            pvmsgbusLogger_->log(msgbus_log::kComponent, (level), (format), ##__VA_ARGS__); \
        }                                                                                   \
    } while (0)
