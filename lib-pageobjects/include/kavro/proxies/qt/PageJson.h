// The compact JSON texts the page objects hand to pages: one object, its
// members added in order by the caller, printed without white space.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <string>

#include "kavro/json/cJSON.h"

namespace kavro {
namespace proxies {

// The object that `fill` builds, as compact UTF-8 text.
QString CompactPageJson(const std::function<void(cJSON*)>& fill);

void AddPageString(cJSON* object, const char* key, const std::string& value);
void AddPageNumber(cJSON* object, const char* key, double value);
void AddPageBool(cJSON* object, const char* key, bool value);

}  // namespace proxies
}  // namespace kavro
