// Decobridge's and Clipfeed's few messages go to the system log (syslog(3),
// LOG_WARNING), or to a hook that a program or a test installs.
//
// Threading: the hook is guarded by a lock; messages may come from any
// thread.
#pragma once

#include <functional>
#include <string>

namespace kavro::decobridge {

using LogHook = std::function<void(const std::string& line)>;

// Installs a hook that receives every message in place of the system log;
// an empty hook restores the system log.
void SetLogHook(LogHook hook);

// Writes one message (printf format).
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavro::decobridge
