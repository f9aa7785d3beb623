#include "kavro/telemetry_data/Trace.h"

#include <syslog.h>

#include <cstdio>

namespace Kinetra {

namespace {

void WriteToSinks(const std::string& text) {
    // Standard output first, in one call, then the system log; the text is
    // only ever the argument of "%s".
    std::string line;
    try {
        line.reserve(text.size() + 1);
        line = text;
        line += '\n';
    } catch (...) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

}  // namespace

void Trace::WriteLine(const std::string& text) {
    WriteToSinks(text);
}

void Debug::WriteLine(const std::string& text) {
    WriteToSinks(text);
}

std::string ExceptionTraceLine(const std::exception& e, const char* operation, int line) {
    return std::string("Exception: ") + e.what() + " at " + operation + ":" + std::to_string(line);
}

}  // namespace Kinetra
