#include "kavro/analytics/AnalyticsAttribute.h"

#include <locale>

namespace Kavro {
namespace Analytics {
namespace Desktop {

std::string ToLower(const std::string& text) {
    // The global locale as it is at the first call; later changes are not
    // seen.
    static const std::locale locale;
    std::string lower = text;
    if (!lower.empty())
        std::use_facet<std::ctype<char>>(locale).tolower(&lower[0], &lower[0] + lower.size());
    return lower;
}

std::string AnalyticsAttribute::GetName() const {
    return ToLower(mName);
}

std::string AnalyticsAttribute::GetValue() const {
    return ToLower(mValue);
}

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
