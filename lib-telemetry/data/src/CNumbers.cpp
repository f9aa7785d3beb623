#include "kavro/telemetry_data/CNumbers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace Kinetra {

namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

double StrToDoubleC(const char* text, char** end) {
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, CLocale());
    if (end) {
        *end = stop;
    }
    return value;
}

std::string ToStringC(double value) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    // The largest double written in full takes 309 digits plus six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        return std::string();
    }
    return std::string(buffer, result.ptr);
}

std::string ToStringC(float value) {
    return ToStringC(static_cast<double>(value));
}

}  // namespace Kinetra
