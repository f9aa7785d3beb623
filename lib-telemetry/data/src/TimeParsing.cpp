// The time-stamp reader of the data files: a table of expressions, each
// with its converter, then the date library's own input formats.
#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <cmath>
#include <sstream>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Helper.h"
#include "src/TimeArithmetic.h"

namespace Kinetra {

namespace pt = boost::posix_time;
namespace gd = boost::gregorian;

namespace {

// The pieces of the expressions, one capture group each.
const std::string kYear = "(199[0-9]|200[0-9]|20[1-9][0-9])";
const std::string kMonth = "([1-9]|0[1-9]|1[012])";
const std::string kDay = "(0[1-9]|[12][0-9]|3[01]|[1-9])";
const std::string kHour = "([0-9]|0[0-9]|1[0-9]|2[0-3])";
const std::string kMinute = "([0-9]|0[0-9]|1[0-9]|2[0-9]|3[0-9]|4[0-9]|5[0-9])";
const std::string kSecond = "(0[0-9]|[1-5][0-9]|[0-9])";
const std::string kSecondOrEmpty = "(0[0-9]|[1-5][0-9]|[0-9]|)";
const std::string kLapPart = "([0-9]|[0-5][0-9])";

// The day on which time-only texts are put.
const gd::date kTimeOnlyDay(1971, 5, 3);

unsigned short Short(double value) {
    return static_cast<unsigned short>(static_cast<long long>(value));
}
long long Whole(double value) {
    return static_cast<long long>(value);
}

gd::date Date(double year, double month, double day) {
    return gd::date(Short(year), Short(month), Short(day));
}

pt::time_duration Clock(double hours, double minutes, double seconds) {
    return pt::hours(Whole(hours)) + pt::minutes(Whole(minutes)) + pt::seconds(Whole(seconds));
}

// Milliseconds of digits read as a decimal fraction of a second: "5" is
// 500, "12" is 120, "123" is 123, "05" is 50.
long long FractionDigitsMillis(const std::string& digits) {
    long long millis = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        millis = millis * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    }
    return millis;
}

// Milliseconds in the fraction of a seconds value (5.123 gives 123).
long long FractionMillis(double seconds) {
    return TruncatedMilliseconds(seconds) - static_cast<long long>(std::trunc(seconds)) * 1000;
}

// Two-digit years: below 90 in this century, 90 to 99 in the 1990s.
double FullYear(double year) {
    if (year < 90) {
        return year + 2000;
    }
    if (year < 100) {
        return year + 1900;
    }
    return year;
}

std::vector<Helper::RegExDateInfo> BuildTable() {
    using Groups = Helper::RegexGroups;
    std::vector<Helper::RegExDateInfo> table;
    const auto add = [&table](const std::string& expression, Helper::Converter converter) {
        table.push_back({boost::regex(expression, boost::regex::perl), std::move(converter)});
    };
    // 2015-05-03T12:30:05.123Z
    add(kYear + "-" + kMonth + "-" + kDay + "[T\\s]" + kHour + ":" + kMinute + ":" +
            "((0[0-9]|[1-5][0-9]|[0-9]).([0-9]{1,9}))[A-Z]?",
        [](const Groups& g) {
            const auto& v = g.values;
            return pt::ptime(Date(v[0], v[1], v[2]), Clock(v[3], v[4], v[5]) + pt::milliseconds(FractionMillis(v[5])));
        });
    // 2015-05-03 12:30:05
    add(kYear + "-" + kMonth + "-" + kDay + "[T ]" + kHour + ":" + kMinute + ":" + kSecond, [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(Date(v[0], v[1], v[2]), Clock(v[3], v[4], v[5]));
    });
    // 2015/5/3, 2015-05-03
    add(kYear + "[/-]" + kMonth + "[/-]" + kDay, [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(Date(v[0], v[1], v[2]));
    });
    // 5/3/2015, 5/3/09, 5/3/9
    add(kMonth + "/" + kDay + "/([0-9][0-9]|199[0-9]|200[0-9]|20[1-9][0-9]|[0-9])", [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(Date(FullYear(v[2]), v[0], v[1]));
    });
    // 12:30:05, 12:30:
    add(kHour + ":" + kMinute + ":" + kSecondOrEmpty, [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(kTimeOnlyDay, Clock(v[0], v[1], v[2]));
    });
    // 1' 23" 45 (a lap time)
    add(kLapPart + "' " + kLapPart + "\" ([0-9]{1,2})", [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(kTimeOnlyDay, Clock(0, v[0], v[1]) + pt::milliseconds(FractionDigitsMillis(g.texts[2])));
    });
    // 12:30:05.5
    add(kHour + ":" + kMinute + ":" + kSecondOrEmpty + ".([0-9]{1,3}$)", [](const Groups& g) {
        const auto& v = g.values;
        return pt::ptime(kTimeOnlyDay, Clock(v[0], v[1], v[2]) + pt::milliseconds(FractionDigitsMillis(g.texts[3])));
    });
    return table;
}

std::locale InputLocale(const char* format) {
    return std::locale(std::locale::classic(), new pt::time_input_facet(format));
}

// Reads the text with the locale's time input facet; a text that does not
// fit leaves the value as it was.
void ReadWithLocale(const std::string& text, const std::locale& locale, pt::ptime& value) {
    std::istringstream in(text);
    in.imbue(locale);
    pt::ptime read(boost::date_time::not_a_date_time);
    try {
        in >> read;
    } catch (const std::exception&) {
        return;
    }
    if (!in.fail()) {
        value = read;
    }
}

}  // namespace

const std::vector<Helper::RegExDateInfo> Helper::dateRegExInfoVec = BuildTable();

const std::vector<std::locale> Helper::inputs = {InputLocale("%Y-%b-%d %H:%M:%S%F %ZP"), InputLocale("%H:%M:%S.%f")};

bool Helper::ParseRegex(const std::string& text, DateTimeImpl& dateTime, const Converter& converter,
                        const boost::regex& regex) {
    boost::smatch match;
    if (!boost::regex_match(text, match, regex)) {
        return false;
    }
    RegexGroups groups;
    for (std::size_t i = 1; i < match.size(); ++i) {
        const std::string piece = match[i].matched ? match[i].str() : std::string();
        groups.values.push_back(StrToDoubleC(piece.c_str()));
        groups.texts.push_back(piece);
    }
    dateTime.value = converter(groups);
    return true;
}

bool Helper::ParseRegex(const std::string& text, DateTimeImpl& dateTime) {
    for (const RegExDateInfo& entry : dateRegExInfoVec) {
        if (ParseRegex(text, dateTime, entry.converter, entry.regex)) {
            return true;
        }
    }
    return false;
}

bool Helper::Parse(const std::string& text, DateTimeImpl& dateTime) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == ' ' || text[0] == '\t')) {
        return false;
    }
    if (ParseRegex(text, dateTime)) {
        return true;
    }
    // The fallbacks start from an unset value, so a time is only reported
    // when one of them read it.
    pt::ptime value(boost::date_time::not_a_date_time);
    // Made once: building a locale with its facet costs more than the read.
    static const std::locale isoExtended = InputLocale(pt::time_facet::iso_time_format_extended_specifier);
    ReadWithLocale(text, isoExtended, value);
    for (const std::locale& locale : inputs) {
        if (!value.is_not_a_date_time()) {
            break;
        }
        ReadWithLocale(text, locale, value);
    }
    if (value.is_not_a_date_time()) {
        return false;
    }
    dateTime.value = value;
    return true;
}

}  // namespace Kinetra
