#include "kavro/proxies/qt/ShareProviderAnswers.h"

#include "kavro/json/cJSON.h"

namespace {

int typeOf(const cJSON* item) {
    return item ? (item->type & 0xFF) : -1;
}
const cJSON* member(const cJSON* object, const char* key) {
    return typeOf(object) == cJSON_Object ? cJSON_GetObjectItem(object, key) : nullptr;
}
std::string stringMember(const cJSON* object, const char* key) {
    const cJSON* item = member(object, key);
    return typeOf(item) == cJSON_String && item->valuestring ? item->valuestring : "";
}

struct Parsed {
    explicit Parsed(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~Parsed() { cJSON_Delete(root); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    bool isObject() const { return typeOf(root) == cJSON_Object; }
    cJSON* root;
};

}  // namespace

namespace ShareProviderAnswers {

bool WithDestination(const std::string& body, const std::string& dest, std::string& out) {
    Parsed answer(body);
    if (!answer.isObject())
        return false;
    cJSON_AddItemToObject(answer.root, "dest", cJSON_CreateString(dest.c_str()));
    char* printed = cJSON_PrintUnformatted(answer.root);
    out = printed ? printed : "";
    cJSON_free(printed);
    return true;
}

bool ReadTokens(const std::string& body, std::string& accessToken, std::string& refreshToken) {
    Parsed answer(body);
    if (!answer.isObject())
        return false;
    accessToken = stringMember(answer.root, "access_token");
    refreshToken = stringMember(answer.root, "refresh_token");
    return true;
}

bool ChannelLinked(const std::string& body) {
    Parsed status(body);
    const cJSON* items = member(status.root, "items");
    bool linked = true;
    if (typeOf(items) != cJSON_Array)
        return linked;
    for (const cJSON* element = items->child; element; element = element->next) {
        const int isLinked = typeOf(member(member(element, "status"), "isLinked"));
        if (isLinked == cJSON_True || isLinked == cJSON_False)
            linked = isLinked == cJSON_True;
    }
    return linked;
}

}  // namespace ShareProviderAnswers
