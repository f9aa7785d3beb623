// The process locale as the platform's locale object reports it, read from
// the environment at each call (LC_ALL, else LC_MESSAGES, else LANG; the
// first that is set and not empty), so tests can change it.
#pragma once

#include <string>

namespace kavro::compat {

// The territory of a locale name "language[_TERRITORY][.codeset][@modifier]":
// "CH" for "de_CH.UTF-8"; empty for "C", "POSIX" or a name without one.
std::string LocaleTerritory(const std::string& localeName);

// The country code of the current locale: the territory of its name.
std::string LocaleCountryCode();

}  // namespace kavro::compat
