// The one exception type of the telemetry library.
//
// Every failure of the library is thrown as a KTException (or as the
// exception of a dependency, which travels the same road): callers catch
// std::exception by reference. The exception owns a copy of its message.
// Plain value type; no shared state.
#pragma once

#include <exception>
#include <string>

namespace Kinetra {

class KTException : public std::exception {
public:
    // The message, unchanged.
    explicit KTException(const char* message);
    explicit KTException(const std::string& message);
    // The message, ": " and the inner exception's own text.
    KTException(const char* message, const std::exception& inner);

    ~KTException() override = default;

    // Returns: the message text, valid as long as this object lives.
    const char* what() const noexcept override;

private:
    std::string message_;
};

}  // namespace Kinetra
