// The log records of the proxies and page-facing objects: every record goes
// to the process-wide logger with component 3, and is skipped when no logger
// is configured. Formats carry their own level word ("   [INFO]: ",
// "  [ERROR]: ") and end with a line break.
// Threads: usable from any thread (the logger has its own lock).
#pragma once

namespace kavro {
namespace proxies {

enum ProxyLogLevel : unsigned int { kProxyLogError = 1, kProxyLogInfo = 8, kProxyLogNoise = 16 };

// Formats printf-style and writes one record at `level`.
void ProxyLog(ProxyLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace proxies
}  // namespace kavro
