// The document reader's and writer's diagnostic lines: printed to standard
// output with the C locale's number format, whatever the process's locale.
#pragma once

#include <cstdarg>

namespace kavro::document {

void PrintLine(const char* format, va_list args);

}  // namespace kavro::document
