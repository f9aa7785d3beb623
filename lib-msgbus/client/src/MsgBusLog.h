// Logging helpers of the bus library: every record goes through the
// process-wide logger with component 3, and is skipped when no logger is set.
#pragma once

#include "kavro/kcore/KCoreLogger.h"

namespace msgbus_log {
enum { kComponent = 3, kError = 1, kNotice = 4, kInfo = 8, kNoise = 16 };

// Whether a process-wide logger is configured (records are skipped if not).
inline bool configured() { return kcore::Logger::getLogger() != nullptr; }
}  // namespace msgbus_log

#define PVMSGBUS_LOG(level, ...)                                       \
    do {                                                               \
        kcore::Logger* pvmsgbusLogger_ = kcore::Logger::getLogger();   \
        if (pvmsgbusLogger_) {                                         \
            pvmsgbusLogger_->log(msgbus_log::kComponent, (level), __VA_ARGS__); \
        }                                                              \
    } while (0)

#define PVMSGBUS_ERROR(...) PVMSGBUS_LOG(msgbus_log::kError, __VA_ARGS__)
