// The library's logging: every line goes to the one logger function that the
// client registers; without one, lines are dropped. Also the byte-order helpers
// of the device protocols.
//
// Threading: lines are written from every thread of the library. The logger
// can be replaced while other threads write: each line is delivered to a copy
// of the function taken under a lock, and the function runs outside that lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell {

class LogManager {
public:
    // Returns the process-wide object, created on first use, never destroyed.
    static LogManager* getInstance();

    // Replaces the logger; an empty function switches logging off.
    void setCallback(LoggerFunction callback);
    // Passes the line to the logger, if there is one.
    void log(const LogType& type, const std::string& text);

private:
    LogManager() = default;

    std::mutex mutex_;
    std::shared_ptr<const LoggerFunction> callback_;  // guarded by mutex_
};

// Writes one line through the process-wide LogManager.
void LOG(const LogType& type, const std::string& text);

// Writes "<name> : start" at construction and "<name> : end" at destruction,
// both as LOG_TRACE; `name` is the qualified method name and must outlive the
// object (a string literal).
class ScopeTrace {
public:
    explicit ScopeTrace(const char* name);
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

    // Writes "<name> : <text>" with the given kind.
    void line(LogType type, const std::string& text) const;

private:
    const char* name_;
};

// Returns the value with its two bytes swapped.
unsigned short toggleEndianess(unsigned short value);
// Returns the value with its four bytes in reverse order.
unsigned int toggleEndianess(unsigned int value);
// Returns the three bytes at `bytes` as a number, first byte lowest.
unsigned int toggleEndianess(unsigned char* bytes);

}  // namespace kavro::tarnwell
