#include "kavro/proxies/AlertPageText.h"

#include "kavro/json/cJSON.h"

namespace kavro {
namespace proxies {

namespace {

std::string wrap(const char* key, const std::string& text) {
    return std::string("{\"") + key + "\":" + text + "}";
}

// Parses the wrapped text and lets the record read its member from it.
bool readWrapped(const std::string& wrapped, PVMessageBus::SerializableObj& record) {
    cJSON* root = cJSON_Parse(wrapped.c_str());
    if (!root)
        return false;
    const bool object = (root->type & 0xFF) == cJSON_Object;
    if (object)
        record.deserialize(root);
    cJSON_Delete(root);
    return object;
}

}  // namespace

std::string WrapAlertPageText(const std::string& text) {
    return wrap("alert", text);
}

std::string WrapCallToActionPageText(const std::string& text) {
    return wrap("ctaData", text);
}

bool ReadWrappedAlert(const std::string& wrapped, PVMessageBus::PVSerializableAlertData& alert) {
    return readWrapped(wrapped, alert);
}

bool ReadWrappedCallToAction(const std::string& wrapped, PVMessageBus::PVSerializableCallToAction& cta) {
    return readWrapped(wrapped, cta);
}

}  // namespace proxies
}  // namespace kavro
