// The current locale's country, as the process environment names it.
//
// The locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG, read at
// every call, in the POSIX form language[_territory][.codeset][@modifier].
// Threads: any (reads the environment only).
#pragma once

#include <string>

namespace kavro::compat {

// The territory of a POSIX locale name, upper-cased: "CH" for
// "de_CH.UTF-8", "" for "C", "POSIX", "en" or an empty name.
std::string LocaleTerritory(const std::string& localeName);

// The territory of the current locale (see above); "" when it names none.
std::string CurrentLocaleCountryCode();

}  // namespace kavro::compat
