// The built-in token refresh flows of the request core.
#include "refresh_flows.h"

#include <cstdio>
#include <memory>

#include "kavro/json/cJSON.h"
#include "kavro/ktl/ktl.h"
#include "kavro/merovia/pvsdk_http.h"

namespace merovia {

namespace {

struct JsonDeleter {
    void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct TextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};

struct ListDeleter {
    void operator()(ktl_obj* list) const { ktl_obj_destroy(list); }
};

// The reply of one request, freed with the library's memory table.
struct Reply {
    pvsdk_http_response_buffer buffer{};
    ~Reply() { pvsdk_merovia_free(buffer.data); }
};

// A text member, or null.
const char* textMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return item && item->type == cJSON_String ? item->valuestring : nullptr;
}

// Every byte outside the unreserved set of RFC 3986 as "%XX".
std::string encodePathSegment(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

int refreshTokenFlow(pvsdk_merovia_settings* settings, const std::string& baseurl, const std::string& clientId,
                     const std::string& clientSecret, const std::string& refreshToken, std::string& accessToken,
                     std::string& newRefreshToken, long& expiresIn) {
    if (clientId.empty() || clientSecret.empty() || refreshToken.empty())
        return PVSDK_ERR_FAILED;
    JsonPtr request(cJSON_CreateObject());
    if (!request)
        return PVSDK_ERR_NO_MEMORY;
    cJSON_AddItemToObject(request.get(), "client_id", cJSON_CreateString(clientId.c_str()));
    cJSON_AddItemToObject(request.get(), "client_secret", cJSON_CreateString(clientSecret.c_str()));
    cJSON_AddItemToObject(request.get(), "grant_type", cJSON_CreateString("refresh_token"));
    cJSON_AddItemToObject(request.get(), "refresh_token", cJSON_CreateString(refreshToken.c_str()));
    std::unique_ptr<char, TextDeleter> body(cJSON_PrintUnformatted(request.get()));
    if (!body)
        return PVSDK_ERR_NO_MEMORY;
    pvsdk_http_print_json_string(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_DETAILS, body.get(), "refresh request", nullptr);

    const std::string url = baseurl + "/v1/oauth2/token";
    Reply reply;
    long status = 0;
    const int rc = pvsdk_http_post(settings, url.c_str(), body.get(), std::char_traits<char>::length(body.get()),
                                   nullptr, &status, nullptr, &reply.buffer, 0, nullptr, 0);
    if (rc != PVSDK_OK)
        return rc;
    if (!reply.buffer.data)
        return PVSDK_ERR_MISSING_ARG;
    pvsdk_http_print_json_string(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_DETAILS, reply.buffer.data, "refresh reply",
                                 nullptr);
    JsonPtr root(cJSON_Parse(reply.buffer.data));
    if (!root || root->type != cJSON_Object)
        return PVSDK_ERR_FAILED;
    const char* access = textMember(root.get(), "access_token");
    const char* refresh = textMember(root.get(), "refresh_token");
    if (!access || !refresh)
        return PVSDK_ERR_FAILED;
    accessToken = access;
    newRefreshToken = refresh;
    const cJSON* expires = cJSON_GetObjectItem(root.get(), "expires_in");
    expiresIn = expires && expires->type == cJSON_Number ? static_cast<long>(expires->valueint) : 0;
    return PVSDK_OK;
}

int deviceAuthentication(pvsdk_merovia_settings* settings, const std::string& baseurl, const std::string& deviceId,
                         const std::string& deviceToken, std::string& accessToken) {
    if (deviceId.empty() || deviceToken.empty())
        return PVSDK_ERR_MISSING_ARG;
    std::unique_ptr<ktl_obj, ListDeleter> headers(ktl_list_create());
    if (!headers)
        return PVSDK_ERR_NO_MEMORY;
    ktl_list_append_string(headers.get(), "Content-Type: application/json; version=1.1.0");
    const std::string tokenLine = "Device-Access-Token: " + deviceToken;
    ktl_list_append_string(headers.get(), tokenLine.c_str());

    const std::string url = baseurl + "/devices/" + encodePathSegment(deviceId) + "/user";
    Reply reply;
    long status = 0;
    const int rc = pvsdk_http_get(settings, url.c_str(), headers.get(), &status, nullptr, &reply.buffer, 0, nullptr, 1);
    if (rc != PVSDK_OK) {
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR, "%s: pvsdk_http_x failed with %d!\n",
                     "device authentication", rc);
        return rc;
    }
    if (!reply.buffer.data)
        return PVSDK_ERR_MISSING_ARG;
    pvsdk_http_print_json_string(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_DETAILS, reply.buffer.data, "device reply",
                                 nullptr);
    JsonPtr root(cJSON_Parse(reply.buffer.data));
    const char* access = root && root->type == cJSON_Object ? textMember(root.get(), "access_token") : nullptr;
    if (!access)
        return PVSDK_ERR_FAILED;
    accessToken = access;
    return PVSDK_OK;
}

}  // namespace merovia
