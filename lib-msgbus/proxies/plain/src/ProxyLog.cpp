#include "kavro/proxies/ProxyLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kavro/kcore/KCoreLogger.h"

namespace kavro {
namespace proxies {

namespace {
const unsigned int kComponent = 3;
}  // namespace

void ProxyLog(ProxyLogLevel level, const char* format, ...) {
    kcore::Logger* logger = kcore::Logger::getLogger();
    if (!logger)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    logger->log(kComponent, level, "%s", text.c_str());
}

}  // namespace proxies
}  // namespace kavro
