// Diagnostic lines of the telemetry library, and the rule by which utility
// operations log an exception that passes through them.
//
// Trace carries failure reports, Debug progress and warnings; both write the
// line to standard output (one call) and then to the system log. No state,
// no lock: any thread may write; a line reaches each sink whole.
#pragma once

#include <exception>
#include <string>

namespace Kinetra {

class Trace {
public:
    // Writes the text and a line end to standard output, then the text to
    // the system log. Returns nothing; never throws.
    static void WriteLine(const std::string& text);
};

class Debug {
public:
    // Same as Trace::WriteLine.
    static void WriteLine(const std::string& text);
};

// Returns: "Exception: <what> at <operation>:<line>".
std::string ExceptionTraceLine(const std::exception& e, const char* operation, int line);

// Runs body; an std::exception leaving it is written as
// "Exception: <what> at <operation>:<line>" with Trace and rethrown
// unchanged (the same object). Pass the operation's bare name and __LINE__.
// Returns: what body returns.
template <typename Body>
auto LogAndRethrow(const char* operation, int line, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        Trace::WriteLine(ExceptionTraceLine(e, operation, line));
        throw;
    }
}

// The short form: the line is "Exception: <what>" alone.
// Returns: what body returns.
template <typename Body>
auto LogAndRethrowShort(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("Exception: ") + e.what());
        throw;
    }
}

}  // namespace Kinetra
