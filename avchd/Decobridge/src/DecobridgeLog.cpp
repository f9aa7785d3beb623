#include "kavro/Decobridge/DecobridgeLog.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kavro::decobridge {

namespace {

std::mutex gHookMutex;
LogHook gHook;  // guarded by gHookMutex

}  // namespace

void SetLogHook(LogHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(hook);
}

void Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (gHook) {
        gHook(line);
    } else {
        syslog(LOG_WARNING, "%s", line);
    }
}

}  // namespace kavro::decobridge
