/*
 * Keeps its own copy of the message, turning a null pointer into empty text and appending an inner
 * exception's text after a colon.
 */
#include "kavro/telemetry_data/KTException.h"

namespace Kinetra {

KTException::KTException(const char* message) : message_(message ? message : "") {}

KTException::KTException(const std::string& message) : message_(message) {}

KTException::KTException(const char* message, const std::exception& inner)
    : message_(std::string(message ? message : "") + ": " + inner.what()) {}

const char* KTException::what() const noexcept {
    return message_.c_str();
}

}  // namespace Kinetra
