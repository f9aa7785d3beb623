#include "kavro/importers/SXVideoToolboxLog.h"

#include <pthread.h>

#include <cstdarg>

#include "kavro/compat/SystemLog.h"

namespace {
kavro::compat::SystemLog& Log() {
    static kavro::compat::SystemLog log;
    return log;
}
}  // namespace

void SXVideoToolboxLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log().write(format, args);
    va_end(args);
}

void SXVideoToolboxSetLogHook(std::function<void(const std::string& line)> hook) {
    Log().setHook(std::move(hook));
}

unsigned long SXVideoToolboxThreadId() {
    return static_cast<unsigned long>(pthread_self());
}
