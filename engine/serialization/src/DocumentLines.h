// The document reader's and writer's diagnostic lines: the engine's
// diagnostic lines (SXMediaPlayerDiagnostics.h), to the log where the
// program has one, else to standard output.
#pragma once

#include <cstdarg>

namespace kavro::document {

void PrintLine(const char* format, va_list args);

}  // namespace kavro::document
