#include "kavro/compat/SystemLog.h"

#include <syslog.h>

#include <cstdio>

namespace kavro::compat {

void SystemLog::setHook(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void SystemLog::write(const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    if (hook_) {
        hook_(line);
    } else {
        syslog(LOG_WARNING, "%s", line);
    }
}

}  // namespace kavro::compat
