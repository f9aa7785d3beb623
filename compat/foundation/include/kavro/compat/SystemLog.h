// The system log as the platform's logging call offers it: each message
// goes to syslog(3) with LOG_WARNING, or, while one is installed, to a hook
// of the library that owns the log (programs and tests install hooks).
//
// Threading: the hook is guarded by a lock; messages may come from any
// thread.
#pragma once

#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

namespace kavro::compat {

class SystemLog {
public:
    using Hook = std::function<void(const std::string& line)>;

    // An empty hook restores the system log.
    void setHook(Hook hook);
    // Formats one message (cut to 511 characters) and writes it.
    void write(const char* format, va_list args);

private:
    std::mutex mutex_;
    Hook hook_;  // guarded by mutex_
};

}  // namespace kavro::compat
