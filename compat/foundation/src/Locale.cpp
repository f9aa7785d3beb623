#include "kavro/compat/Locale.h"

#include <cstdlib>

namespace kavro::compat {

std::string LocaleTerritory(const std::string& localeName) {
    const size_t end = localeName.find_first_of(".@");
    const std::string base = localeName.substr(0, end);
    const size_t underscore = base.find('_');
    return underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

std::string LocaleCountryCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return LocaleTerritory(value);
    }
    return std::string();
}

}  // namespace kavro::compat
