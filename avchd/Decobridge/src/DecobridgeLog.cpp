#include "kavro/Decobridge/DecobridgeLog.h"

#include "kavro/compat/SystemLog.h"

namespace kavro::decobridge {

namespace {

compat::SystemLog& TheLog() {
    static compat::SystemLog log;
    return log;
}

}  // namespace

void SetLogHook(LogHook hook) {
    TheLog().setHook(std::move(hook));
}

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TheLog().write(format, args);
    va_end(args);
}

}  // namespace kavro::decobridge
