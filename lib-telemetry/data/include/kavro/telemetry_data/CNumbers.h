// Numbers read and written in the C locale, whatever locale the process
// runs in (a host may switch LC_NUMERIC to a decimal-comma locale). Every
// reader and writer of numbers in files, settings and time texts of the
// telemetry library goes through these. Stateless; thread-safe.
#pragma once

#include <string>

namespace Kinetra {

// Reads a number the way strtod does in the C locale (leading white space
// skipped, stops at the first character that cannot continue the number).
// Returns: the value, 0 when nothing was read; *end (when given) points
// after the last character used.
double StrToDoubleC(const char* text, char** end = nullptr);

// Returns: the value in fixed notation with six digits after the point, as
// "%f" writes it in the C locale ("0.100000", "-5.000000", "inf", "nan").
std::string ToStringC(double value);
std::string ToStringC(float value);

}  // namespace Kinetra
