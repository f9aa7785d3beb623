// Static helpers shared by the telemetry library: finding a name in a list,
// converting whole texts to numbers, and reading time stamps of data files.
//
// The time-stamp tables are built during program start and only read
// afterwards; every call builds its own streams and match results, so calls
// from several threads do not interfere.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/regex.hpp>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DateTime.h"

namespace Kinetra {

class Helper {
public:
    // The capture groups of one match: each group's text (empty when it did
    // not take part) and its value as strtod reads it in the C locale.
    struct RegexGroups {
        std::vector<double> values;
        std::vector<std::string> texts;
    };
    using Converter = std::function<boost::posix_time::ptime(const RegexGroups& groups)>;

    struct RegExDateInfo {
        boost::regex regex;
        Converter converter;
    };

    // The ordered table of time-stamp expressions.
    static const std::vector<RegExDateInfo> dateRegExInfoVec;
    // The classic locale with the time input formats
    // "%Y-%b-%d %H:%M:%S%F %ZP" and "%H:%M:%S.%f".
    static const std::vector<std::locale> inputs;

    // Returns: the position of the first entry equal to name, or -1.
    static int IndexOf(std::vector<std::string> list, const std::string& name);

    // Converts the whole text with boost's lexical_cast. Instantiated for
    // int, long long, unsigned int, float and double.
    // Returns: true and stores the value, or false leaving it untouched.
    template <typename T>
    static bool TryParse(const std::string& text, T& value);

    // The number reader of the CSV and GPX importers: the longest leading
    // number of the text, as strtod reads it in the C locale (white space
    // first, sign, digits and point, exponent, hex, infinity and NaN forms),
    // stored in value in every case (0 when none).
    // Returns: whether the number is followed by the end of the text or a
    // white-space character.
    static bool TryParseDouble(const std::string& text, double& value);

    // Reads a time stamp: the expression table, then the extended ISO form,
    // then the two input formats. A matched but impossible date throws the
    // date library's range exception.
    // Returns: whether a time was stored in dateTime (left as it was
    // otherwise).
    static bool Parse(const std::string& text, DateTimeImpl& dateTime);
    // Returns: whether an entry of the table matched (and was stored).
    static bool ParseRegex(const std::string& text, DateTimeImpl& dateTime);
    // Returns: whether this one entry matched the whole text (and was
    // stored).
    static bool ParseRegex(const std::string& text, DateTimeImpl& dateTime, const Converter& converter,
                           const boost::regex& regex);
};

extern template bool Helper::TryParse<int>(const std::string&, int&);
extern template bool Helper::TryParse<long long>(const std::string&, long long&);
extern template bool Helper::TryParse<unsigned int>(const std::string&, unsigned int&);
extern template bool Helper::TryParse<float>(const std::string&, float&);
extern template bool Helper::TryParse<double>(const std::string&, double&);

}  // namespace Kinetra
