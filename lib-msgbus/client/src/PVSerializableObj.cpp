#include "kavro/msgbus/PVSerializableObj.h"

#include "kavro/json/cJSON.h"

namespace PVMessageBus {

std::string PVSerializableObj::SerializeAsString() {
    cJSON* root = cJSON_CreateObject();
    if (!root)
        return std::string();
    SerializeFields(root);
    return printAndDelete(root);
}

std::string PVSerializableObj::printAndDelete(void* jsonTree) {
    cJSON* root = static_cast<cJSON*>(jsonTree);
    if (!root)
        return std::string();
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    if (!text)
        return std::string();
    std::string out(text);
    cJSON_free(text);
    return out;
}

bool PVSerializableObj::DeserializeString(const std::string& text) {
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return false;
    const bool ok = DeserializeTree(root);
    cJSON_Delete(root);
    return ok;
}

bool PVSerializableObj::DeserializeTree(const void* jsonTree) {
    const cJSON* root = static_cast<const cJSON*>(jsonTree);
    return root && (root->type & 0xFF) == cJSON_Object && DeserializeFields(const_cast<cJSON*>(root));
}

void PVSerializableObj::SerializeFields(void*) {}

bool PVSerializableObj::DeserializeFields(void*) {
    return true;
}

}  // namespace PVMessageBus
