#include "kavro/analytics/AnalyticsEvent.h"

#include <time.h>

#include <memory>

#include "kavro/analytics/AnalyticsResult.h"
#include "kavro/json/cJSON.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

namespace {

// Owns a JSON tree until it is released.
struct JsonDelete {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDelete>;

// The text of a string entry, read in place: keys and values of any length
// come out whole (no copy through a fixed buffer).
const char* stringAt(ktl_obj* list, int index) {
    char* text = nullptr;
    if (ktl_list_get(list, index, KTL_TYPE_STRINGPTR, &text, nullptr) != 0 || !text)
        return nullptr;
    return text;
}

// The JSON value of entry index, or null for a type JSON does not carry.
cJSON* jsonValueAt(ktl_obj* values, int index) {
    int32_t type = KTL_TYPE_NONE;
    if (ktl_list_get_type(values, index, &type) != 0)
        return nullptr;
    switch (type) {
        case KTL_TYPE_STRING: {
            const char* text = stringAt(values, index);
            return text ? cJSON_CreateString(text) : nullptr;
        }
        case KTL_TYPE_INT: {
            int32_t value = 0;
            return ktl_list_get_int(values, index, &value) == 0 ? cJSON_CreateNumber(value) : nullptr;
        }
        case KTL_TYPE_BOOL: {
            int32_t value = 0;
            return ktl_list_get_bool(values, index, &value) == 0 ? cJSON_CreateBool(value) : nullptr;
        }
        case KTL_TYPE_DOUBLE: {
            double value = 0;
            return ktl_list_get_double(values, index, &value) == 0 ? cJSON_CreateNumber(value) : nullptr;
        }
        default:
            return nullptr;
    }
}

int orResults(int a, int b) {
    return (a != 0 || b != 0) ? kAnalyticsFailure : kAnalyticsSuccess;
}

}  // namespace

const char* ResultText(int code) {
    switch (code) {
        case kAnalyticsSuccess:
            return "success";
        case kAnalyticsFailure:
            return "failure";
        default:
            return "unknown result";
    }
}

AnalyticsTPSEntry::AnalyticsTPSEntry() : mKeys(ktl_list_create()), mValues(ktl_list_create()) {}

AnalyticsTPSEntry::AnalyticsTPSEntry(std::string tableName) : AnalyticsTPSEntry() {
    mTableName = std::move(tableName);
}

AnalyticsTPSEntry::~AnalyticsTPSEntry() {
    if (mKeys)
        ktl_list_destroy(mKeys);
    if (mValues)
        ktl_list_destroy(mValues);
}

int AnalyticsTPSEntry::addKeyValueString(const std::string& key, const std::string& value) {
    return orResults(ktl_list_append_string(mKeys, key.c_str()), ktl_list_append_string(mValues, value.c_str()));
}

int AnalyticsTPSEntry::addKeyValueInt(const std::string& key, int value) {
    return orResults(ktl_list_append_string(mKeys, key.c_str()), ktl_list_append_int(mValues, value));
}

int AnalyticsTPSEntry::addKeyValueBool(const std::string& key, bool value) {
    return orResults(ktl_list_append_string(mKeys, key.c_str()), ktl_list_append_bool(mValues, value ? 1 : 0));
}

int AnalyticsTPSEntry::addKeyValueDouble(const std::string& key, double value) {
    return orResults(ktl_list_append_string(mKeys, key.c_str()), ktl_list_append_double(mValues, value));
}

int AnalyticsTPSEntry::size() const {
    int count = 0;
    if (ktl_list_size(mKeys, &count) != 0)
        return 0;
    return count;
}

std::string AnalyticsTPSEntry::toJSON(const AnalyticsHeader* header) const {
    JsonTree root(cJSON_CreateObject());
    if (!root)
        return std::string();
    if (header) {
        cJSON* h = cJSON_CreateObject();
        if (h) {
            cJSON_AddStringToObject(h, "uuid_text", header->getUUID().c_str());
            cJSON_AddStringToObject(h, "os_name", header->getOSName().c_str());
            cJSON_AddStringToObject(h, "os_version_id", header->getOSVersion().c_str());
            cJSON_AddStringToObject(h, "app_name_text", header->getAppName().c_str());
            cJSON_AddStringToObject(h, "app_version_id", header->getAppVersion().c_str());
            cJSON_AddStringToObject(h, "user_agent_text", header->getUserAgent().c_str());
            cJSON_AddItemToObject(root.get(), header->getName().c_str(), h);
        }
    }
    cJSON* body = cJSON_CreateObject();
    if (body) {
        cJSON_AddItemToObject(root.get(), mObjectKey.c_str(), body);
        const int count = size();
        for (int i = 0; i < count; ++i) {
            const char* key = stringAt(mKeys, i);
            cJSON* value = key ? jsonValueAt(mValues, i) : nullptr;
            if (value)
                cJSON_AddItemToObject(body, key, value);
        }
    }
    char* printed = cJSON_PrintUnformatted(root.get());
    if (!printed)
        return std::string();
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

AnalyticsEvent::AnalyticsEvent(const std::string& eventType) : AnalyticsTPSEntry(eventType) {
    setObjectKey(mKey);
}

int get_timestamp(char* buffer, int size) {
    if (!buffer || size < 1)
        return kAnalyticsSuccess;
    const time_t now = time(nullptr);
    struct tm utc;
    if (!gmtime_r(&now, &utc) || strftime(buffer, static_cast<size_t>(size), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        buffer[0] = '\0';
    return kAnalyticsSuccess;
}

bool IsInvalidChar(char c) {
    return c == '\'';
}

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
