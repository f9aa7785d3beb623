/*
 * Searches string lists and parses numbers from text, reporting failure through the return value
 * instead of an exception.
 */
#include "kavro/telemetry_data/Helper.h"

#include <boost/lexical_cast.hpp>

#include "kavro/telemetry_data/CNumbers.h"

namespace Kinetra {

int Helper::IndexOf(std::vector<std::string> list, const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The whole text has to convert, so "12 " fails as an int; on failure value is left alone.
template <typename T>
bool Helper::TryParse(const std::string& text, T& value) {
    try {
        value = boost::lexical_cast<T>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// The template body is visible only here, so another type needs its own line or it will not link.
template bool Helper::TryParse<int>(const std::string&, int&);
template bool Helper::TryParse<long long>(const std::string&, long long&);
template bool Helper::TryParse<unsigned int>(const std::string&, unsigned int&);
template bool Helper::TryParse<float>(const std::string&, float&);
template bool Helper::TryParse<double>(const std::string&, double&);

// Text after the number is accepted if whitespace comes first: "12.5 km" passes, "12.5km" does
// not. value is overwritten even on failure.
bool Helper::TryParseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    value = StrToDoubleC(text.c_str(), &end);
    const std::size_t next = static_cast<std::size_t>(end - text.c_str());
    if (next >= text.size()) {
        return true;
    }
    // An embedded NUL is no end of the text.
    switch (text[next]) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            return false;
    }
}

}  // namespace Kinetra
