#include "kavro/proxies/qt/PageJson.h"

#include <cstdlib>

namespace kavro {
namespace proxies {

QString CompactPageJson(const std::function<void(cJSON*)>& fill) {
    cJSON* object = cJSON_CreateObject();
    fill(object);
    char* text = cJSON_PrintUnformatted(object);
    QString json = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    cJSON_Delete(object);
    return json;
}

void AddPageString(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value.c_str()));
}

void AddPageNumber(cJSON* object, const char* key, double value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateNumber(value));
}

void AddPageBool(cJSON* object, const char* key, bool value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateBool(value));
}

}  // namespace proxies
}  // namespace kavro
