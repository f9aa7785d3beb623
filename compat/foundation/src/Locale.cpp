#include "kavro/compat/Locale.h"

#include <cstdlib>

namespace kavro::compat {

std::string LocaleTerritory(const std::string& localeName) {
    const size_t end = localeName.find_first_of(".@");
    const std::string head = localeName.substr(0, end);
    const size_t underscore = head.find('_');
    if (underscore == std::string::npos)
        return std::string();
    std::string territory = head.substr(underscore + 1);
    for (char& c : territory) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return territory;
}

std::string CurrentLocaleCountryCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return LocaleTerritory(value);
    }
    return std::string();
}

}  // namespace kavro::compat
