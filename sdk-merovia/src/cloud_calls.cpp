// The refresh-token flow, device authentication and the notification list.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kavro/ktl/ktl.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/merovia/pvsdk_merovia_api.h"
#include "settings_internal.h"

namespace {

struct ListDeleter {
    void operator()(ktl_obj* list) const { ktl_obj_destroy(list); }
};
using List = std::unique_ptr<ktl_obj, ListDeleter>;

struct JsonDeleter {
    void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct TextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};

struct UrlDeleter {
    void operator()(char* url) const { pvsdk_merovia_free(url); }
};
using Url = std::unique_ptr<char, UrlDeleter>;

std::string baseUrlOf(pvsdk_merovia_settings* settings) {
    merovia::SettingsLock lock(settings, "baseurl");
    return merovia::textOf(settings->baseurl);
}

// The parts every response record starts with.
template <typename Response>
void keepBody(Response* response, pvsdk_http_response_buffer& reply, long status) {
    response->http_status = static_cast<int>(status);
    response->response_string = reply.data;
    reply = pvsdk_http_response_buffer{};
}

template <typename Response>
Response* allocateResponse() {
    return static_cast<Response*>(pvsdk_merovia_calloc(1, sizeof(Response)));
}

template <typename Response>
void freeCommon(Response* response) {
    pvsdk_merovia_free(response->response_string);
    cJSON_Delete(response->response_json);
    pvsdk_merovia_free(response->error_string);
}

// Parses the kept body. Returns: the root when it is an object, else null.
template <typename Response>
const cJSON* parseObject(Response* response) {
    response->response_json = cJSON_Parse(response->response_string);
    const cJSON* root = response->response_json;
    return root && (root->type & 0xFF) == cJSON_Object ? root : nullptr;
}

// Keeps the first failure of a sequence of reads.
void combine(int& result, int rc) {
    if (result == PVSDK_OK)
        result = rc;
}

void freeRecords(pvsdk_merovia_notifications_user_get_response* response) {
    for (int i = 0; response->notifications && i < response->count; ++i) {
        pvsdk_merovia_free(response->notifications[i].from);
        cJSON_free(response->notifications[i].data);
    }
    pvsdk_merovia_free(response->notifications);
    response->notifications = nullptr;
}

int readSenders(const cJSON* from, pvsdk_merovia_notification_info* record) {
    if ((from->type & 0xFF) != cJSON_Array)
        return PVSDK_ERR_JSON_WRONG_TYPE;
    const int count = cJSON_GetArraySize(from);
    if (count == 0)
        return PVSDK_OK;
    auto* senders = static_cast<pvsdk_merovia_notification_sender*>(
        pvsdk_merovia_calloc(static_cast<size_t>(count), sizeof(pvsdk_merovia_notification_sender)));
    if (!senders) {
        pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR, "%s: Unable to allocate memory for from list!\n",
                     "json_parse_one_notification");
        return PVSDK_ERR_NO_MEMORY;
    }
    int rc = PVSDK_OK;
    int i = 0;
    for (const cJSON* sender = from->child; sender && rc == PVSDK_OK; sender = sender->next, ++i) {
        combine(rc, cjson_parse_int(sender, "type_id", &senders[i].type_id, 1));
        combine(rc, cjson_parse_string(sender, "name", &senders[i].name, 1));
        combine(rc, cjson_parse_string(sender, "from_id", &senders[i].from_id, 0));
    }
    if (rc != PVSDK_OK) {
        pvsdk_merovia_free(senders);
        return rc;
    }
    record->from = senders;
    record->from_count = count;
    return PVSDK_OK;
}

}  // namespace

extern "C" {

int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow(const pvsdk_merovia_settings_v1* settings,
                                                               const pvsdk_merovia_oauth2_refresh_request* request,
                                                               pvsdk_merovia_oauth2_refresh_response** response) {
    if (!settings || !request || !response) {
        std::printf("pvsdk_merovia_oauth2_request_access_token_via_refresh_flow: invalid params\n");
        return PVSDK_ERR_MISSING_ARG;
    }
    pvsdk_merovia_settings* temporary = nullptr;
    const int rc = pvsdk_v1_settings_to_v2_settings(settings, &temporary);
    if (rc != PVSDK_OK)
        return rc;
    const int result =
        pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2_private(temporary, request, response, 0);
    pvsdk_merovia_settings_destroy(temporary);
    return result;
}

int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(pvsdk_merovia_settings* settings,
                                                                  const pvsdk_merovia_oauth2_refresh_request* request,
                                                                  pvsdk_merovia_oauth2_refresh_response** response) {
    return pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2_private(settings, request, response, 0);
}

int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2_private(
    pvsdk_merovia_settings* settings, const pvsdk_merovia_oauth2_refresh_request* request,
    pvsdk_merovia_oauth2_refresh_response** response, int retry_allowed) {
    if (!response || !settings || !request) {
        std::printf("pvsdk_merovia_oauth2_request_access_token_via_refresh_flow: invalid params\n");
        return PVSDK_ERR_MISSING_ARG;
    }
    auto* out = allocateResponse<pvsdk_merovia_oauth2_refresh_response>();
    *response = out;
    if (!out)
        return PVSDK_ERR_NO_RESPONSE;
    if (!request->client_id || !request->client_secret || !request->refresh_token) {
        std::fprintf(stderr, "json_create_request_access_token_via_refresh_flow_request: missing element in request\n");
        std::fprintf(stderr, "pvsdk_merovia_oauth2_request_access_token_via_refresh_flow: failed building json req\n");
        return PVSDK_ERR_FAILED;
    }
    JsonPtr body(cJSON_CreateObject());
    int rc = body ? PVSDK_OK : PVSDK_ERR_NO_MEMORY;
    combine(rc, cjson_add_string(body.get(), "client_id", request->client_id, 1));
    combine(rc, cjson_add_string(body.get(), "client_secret", request->client_secret, 1));
    combine(rc, cjson_add_string(body.get(), "grant_type", "refresh_token", 1));
    combine(rc, cjson_add_string(body.get(), "refresh_token", request->refresh_token, 1));
    std::unique_ptr<char, TextDeleter> text(rc == PVSDK_OK ? cJSON_PrintUnformatted(body.get()) : nullptr);
    if (!text) {
        std::fprintf(stderr, "pvsdk_merovia_oauth2_request_access_token_via_refresh_flow: failed building json req\n");
        return rc == PVSDK_OK ? PVSDK_ERR_NO_MEMORY : rc;
    }
    pvsdk_http_print_json_string(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_DETAILS, text.get(),
                                 "pvsdk_merovia_oauth2_request_access_token_via_refresh_flow", "request");

    char* rawUrl = nullptr;
    rc = pvsdk_create_baseurl(&rawUrl, "%s/v1/oauth2/token", baseUrlOf(settings).c_str());
    Url url(rawUrl);
    if (rc != PVSDK_OK)
        return rc;
    pvsdk_http_response_buffer reply{};
    long status = 0;
    rc = pvsdk_http_post(settings, url.get(), text.get(), std::strlen(text.get()), nullptr, &status, nullptr, &reply,
                         retry_allowed, nullptr, 0);
    keepBody(out, reply, status);
    if (out->response_string)
        pvsdk_http_print_json_string(PVSDK_COMPONENT_SETTINGS, PVSDK_LEVEL_DETAILS, out->response_string,
                                     "pvsdk_merovia_oauth2_request_access_token_via_refresh_flow", "response");
    if (rc != PVSDK_OK)
        return rc;
    if (!out->response_string) {
        std::fprintf(stderr, "json_parse_request_access_token_via_refresh_flow_response: invalid param\n");
        return PVSDK_ERR_MISSING_ARG;
    }
    const cJSON* root = parseObject(out);
    if (!root) {
        std::fprintf(stderr, "json_parse_request_access_token_via_refresh_flow_response: invalid json\n");
        return PVSDK_ERR_FAILED;
    }
    combine(rc, cjson_parse_string(root, "access_token", &out->access_token, 1));
    combine(rc, cjson_parse_string(root, "refresh_token", &out->refresh_token, 1));
    combine(rc, cjson_parse_string(root, "token_type", &out->token_type, 0));
    combine(rc, cjson_parse_string(root, "scope", &out->scope, 0));
    combine(rc, cjson_parse_int(root, "expires_in", &out->expires_in, 0));
    return rc;
}

int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(
    pvsdk_merovia_oauth2_refresh_response* response) {
    if (!response)
        return PVSDK_ERR_MISSING_ARG;
    freeCommon(response);
    pvsdk_merovia_free(response);
    return PVSDK_OK;
}

int pvsdk_merovia_device_manager_authenticate_v2(pvsdk_merovia_settings* settings,
                                                 const pvsdk_merovia_device_authenticate_request* request,
                                                 pvsdk_merovia_device_authenticate_response** response) {
    return pvsdk_merovia_device_manager_authenticate_v2_private(settings, request, response, 1);
}

int pvsdk_merovia_device_manager_authenticate_v2_private(pvsdk_merovia_settings* settings,
                                                         const pvsdk_merovia_device_authenticate_request* request,
                                                         pvsdk_merovia_device_authenticate_response** response,
                                                         int store) {
    static const char* name = "pvsdk_merovia_device_manager_authenticate_v2";
    if (!response || !settings || !request) {
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR, "%s: invalid params\n", name);
        return PVSDK_ERR_MISSING_ARG;
    }
    auto* out = allocateResponse<pvsdk_merovia_device_authenticate_response>();
    *response = out;
    if (!out)
        return PVSDK_ERR_NO_RESPONSE;
    if (!request->device_id || !*request->device_id || !request->device_token || !*request->device_token) {
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR, "%s: device id or device token missing\n", name);
        return PVSDK_ERR_MISSING_ARG;
    }
    char* rawUrl = nullptr;
    int rc =
        pvsdk_create_baseurl_helper(&rawUrl, "%s/devices/%s/user", baseUrlOf(settings).c_str(), request->device_id);
    Url url(rawUrl);
    if (rc != PVSDK_OK)
        return rc;
    List headers(ktl_list_create());
    if (!headers)
        return PVSDK_ERR_NO_MEMORY;
    const std::string tokenLine = std::string("Device-Access-Token: ") + request->device_token;
    ktl_list_append_string(headers.get(), "Content-Type: application/json; version=1.1.0");
    ktl_list_append_string(headers.get(), tokenLine.c_str());

    pvsdk_http_response_buffer reply{};
    long status = 0;
    rc = pvsdk_http_get(settings, url.get(), headers.get(), &status, nullptr, &reply, store ? 1 : 0, nullptr, 1);
    keepBody(out, reply, status);
    if (out->response_string)
        pvsdk_http_print_json_string(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_DETAILS, out->response_string, name,
                                     "response");
    if (status == 401)
        return PVSDK_ERR_DEVICE_UNAUTHORIZED;
    if (status == 403)
        return PVSDK_ERR_DEVICE_FORBIDDEN;
    if (status == 410)
        return PVSDK_ERR_DEVICE_GONE;
    if (rc != PVSDK_OK) {
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR, "%s: pvsdk_http_x failed with %d!\n", name, rc);
        return rc;
    }
    if (!out->response_string)
        return PVSDK_ERR_MISSING_ARG;
    const cJSON* root = parseObject(out);
    if (!root) {
        // No token came: nothing is stored.
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR,
                     "%s: cJSON_Parse returned NULL or root->type not cJSON_Object!\n", name);
        return PVSDK_ERR_FAILED;
    }
    rc = cjson_parse_string(root, "access_token", &out->access_token, 1);
    if (rc != PVSDK_OK || !store)
        return rc;
    rc = pvsdk_merovia_settings_set_device_token(settings, request->device_token, request->device_id);
    if (rc != PVSDK_OK)
        return rc;
    int modes = 0;
    rc = pvsdk_merovia_settings_get_oauth2_refresh_modes(settings, &modes);
    if (rc == PVSDK_OK)
        rc = pvsdk_merovia_settings_set_oauth2_refresh_modes(settings, modes | PVSDK_REFRESH_MODE_DEVICE_AUTH);
    return rc;
}

int pvsdk_merovia_device_manager_authenticate_response_destroy(pvsdk_merovia_device_authenticate_response* response) {
    if (!response) {
        pvsdk_printf(PVSDK_COMPONENT_DEVICE, PVSDK_LEVEL_ERROR, "%s: response pointer NULL!\n",
                     "pvsdk_merovia_device_manager_authenticate_response_destroy");
        return PVSDK_ERR_MISSING_ARG;
    }
    freeCommon(response);
    pvsdk_merovia_free(response);
    return PVSDK_OK;
}

int pvsdk_merovia_notifications_user_get_v2(pvsdk_merovia_settings* settings,
                                            const pvsdk_merovia_notifications_user_get_request* request,
                                            pvsdk_merovia_notifications_user_get_response** response) {
    static const char* name = "pvsdk_merovia_notifications_user_get_v2";
    if (!response)
        return PVSDK_ERR_MISSING_ARG;
    auto* out = allocateResponse<pvsdk_merovia_notifications_user_get_response>();
    *response = out;
    if (!out)
        return PVSDK_ERR_NO_RESPONSE;
    if (!settings || !request)
        return PVSDK_ERR_MISSING_ARG;

    char* rawUrl = nullptr;
    int rc = pvsdk_create_baseurl(&rawUrl, "%s/notification_center/notifications", baseUrlOf(settings).c_str());
    Url url(rawUrl);
    if (rc != PVSDK_OK)
        return rc;
    auto add = [&](const char* param, const char* value) {
        if (rc != PVSDK_OK)
            return;
        char* grown = url.release();
        rc = pvsdk_baseurl_add_param(&grown, param, value);
        url.reset(grown);
        if (rc != PVSDK_OK)
            pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR, "%s: pvsdk_baseurl_add_param failed %d\n",
                         name, rc);
    };
    auto addInt = [&](const char* param, long long value) {
        char number[24];
        std::snprintf(number, sizeof number, "%lld", value);
        add(param, number);
    };
    if (request->page > 0)
        addInt("page", request->page);
    if (request->per_page > 0)
        addInt("per_page", request->per_page);
    if (request->read != 2)
        add("read", request->read == 0 ? "true" : "false");
    if (request->activity_type)
        add("activity_type", request->activity_type);
    if (request->event_type)
        add("event_type", request->event_type);
    if (request->priority != 0)
        addInt("priority", request->priority);
    if (request->since != 0) {
        char number[24];
        std::snprintf(number, sizeof number, "%llu", request->since);
        add("epoch", number);
    }
    if (rc != PVSDK_OK)
        return rc;
    pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_CALLS, "%s: %s\n", name, url.get());

    List headers(ktl_list_create());
    if (!headers)
        return PVSDK_ERR_NO_MEMORY;
    ktl_list_append_string(headers.get(), "Accept: application/vnd.kavro.mv.notifications+json; version=1.0.0");
    pvsdk_http_response_buffer reply{};
    long status = 0;
    rc = pvsdk_http_get(settings, url.get(), headers.get(), &status, nullptr, &reply, 1, nullptr, 1);
    keepBody(out, reply, status);
    if (out->response_string)
        pvsdk_http_print_json_string(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_DETAILS, out->response_string, name,
                                     "response");
    if (rc != PVSDK_OK)
        return rc;
    if (!out->response_string) {
        pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR,
                     "%s(response_json: %p, response: %p): response_string or response NULL!\n", name,
                     static_cast<void*>(out->response_json), static_cast<void*>(out));
        return PVSDK_ERR_MISSING_ARG;
    }
    const cJSON* root = parseObject(out);
    if (!root) {
        pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR,
                     "%s: cJSON_Parse returned NULL or root->type not cJSON_Object!\n", name);
        return PVSDK_ERR_FAILED;
    }
    if (const cJSON* pages = cJSON_GetObjectItem(root, "_pages")) {
        combine(rc, cjson_parse_int(pages, "current_page", &out->current_page, 0));
        combine(rc, cjson_parse_int(pages, "per_page", &out->per_page, 0));
        combine(rc, cjson_parse_int(pages, "total_items", &out->total_items, 0));
        combine(rc, cjson_parse_int(pages, "total_pages", &out->total_pages, 0));
        if (rc != PVSDK_OK)
            return rc;
    }
    const cJSON* embedded = cJSON_GetObjectItem(root, "_embedded");
    const cJSON* list = embedded ? cJSON_GetObjectItem(embedded, "notifications") : nullptr;
    if (!list || (list->type & 0xFF) != cJSON_Array)
        return PVSDK_ERR_FAILED;
    const int count = cJSON_GetArraySize(list);
    if (count == 0)
        return PVSDK_OK;
    out->notifications = static_cast<pvsdk_merovia_notification_info*>(
        pvsdk_merovia_calloc(static_cast<size_t>(count), sizeof(pvsdk_merovia_notification_info)));
    if (!out->notifications) {
        pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR,
                     "%s: Unable to allocate memory for notification list!\n", name);
        return PVSDK_ERR_NO_MEMORY;
    }
    out->count = count;
    int i = 0;
    for (const cJSON* item = list->child; item; item = item->next, ++i)
        combine(rc, json_parse_one_notification(item, &out->notifications[i]));
    return rc;
}

int pvsdk_merovia_notifications_user_get_response_destroy(pvsdk_merovia_notifications_user_get_response* response) {
    if (!response) {
        pvsdk_printf(PVSDK_COMPONENT_NOTIFICATIONS, PVSDK_LEVEL_ERROR, "%s: response pointer NULL!\n",
                     "pvsdk_merovia_notifications_user_get_response_destroy");
        return PVSDK_ERR_MISSING_ARG;
    }
    freeRecords(response);
    freeCommon(response);
    pvsdk_merovia_free(response);
    return PVSDK_OK;
}

int json_parse_one_notification(const cJSON* object, pvsdk_merovia_notification_info* record) {
    if (!object || !record)
        return PVSDK_ERR_MISSING_ARG;
    if ((object->type & 0xFF) != cJSON_Object)
        return PVSDK_ERR_JSON_WRONG_TYPE;
    int rc = PVSDK_OK;
    combine(rc, cjson_parse_int(object, "id", &record->id, 1));
    combine(rc, cjson_parse_bool(object, "read", &record->read, 1));
    combine(rc, cjson_parse_string(object, "timestamp", &record->timestamp, 1));
    combine(rc, cjson_parse_string(object, "to", &record->to, 1));
    combine(rc, cjson_parse_int(object, "priority", &record->priority, 1));
    if (const cJSON* data = cJSON_GetObjectItem(object, "data")) {
        if (!record->data)
            record->data = cJSON_Print(data);
        if (!record->data)
            combine(rc, PVSDK_ERR_NO_MEMORY);
    }
    const cJSON* notification = cJSON_GetObjectItem(object, "notification");
    if (!notification || (notification->type & 0xFF) == cJSON_NULL)
        combine(rc, PVSDK_ERR_JSON_MISSING);
    else if ((notification->type & 0xFF) != cJSON_Object)
        combine(rc, PVSDK_ERR_JSON_WRONG_TYPE);
    else {
        combine(rc, cjson_parse_string(notification, "activity_type", &record->activity_type, 1));
        combine(rc, cjson_parse_string(notification, "event_type", &record->event_type, 1));
        const cJSON* subject = cJSON_GetObjectItem(notification, "subject");
        if (subject && (subject->type & 0xFF) == cJSON_Object) {
            combine(rc, cjson_parse_int(subject, "type_id", &record->subject_type_id, 1));
            combine(rc, cjson_parse_string(subject, "name", &record->subject_name, 1));
            combine(rc, cjson_parse_string(subject, "resource_id", &record->subject_resource_id, 1));
        } else if (subject && (subject->type & 0xFF) != cJSON_NULL) {
            combine(rc, PVSDK_ERR_JSON_WRONG_TYPE);
        }
    }
    if (rc != PVSDK_OK)
        return rc;
    const cJSON* from = cJSON_GetObjectItem(object, "from");
    if (!from || (from->type & 0xFF) == cJSON_NULL)
        return PVSDK_OK;
    return readSenders(from, record);
}

int json_parse_mediasync_record(const char* data, char** id, char** kumi, char** resource, char** sub_resource,
                                char** operation, char** date) {
    if (!data || !id || !kumi || !resource || !sub_resource || !operation || !date)
        return PVSDK_ERR_MISSING_ARG;
    JsonPtr root(cJSON_Parse(data));
    if (!root || (root->type & 0xFF) != cJSON_Object)
        return PVSDK_ERR_FAILED;
    struct Field {
        const char* name;
        char** out;
    };
    const Field fields[] = {
        {"id", id},    {"kumi", kumi}, {"resource", resource}, {"sub_resource", sub_resource}, {"operation", operation},
        {"date", date}};
    const char* texts[6] = {};
    int rc = PVSDK_OK;
    for (int i = 0; i < 6; ++i)
        combine(rc, cjson_parse_string(root.get(), fields[i].name, &texts[i], 0));
    for (int i = 0; i < 6; ++i) {
        *fields[i].out = nullptr;
        if (rc != PVSDK_OK || !texts[i])
            continue;
        const size_t length = std::strlen(texts[i]);
        *fields[i].out = static_cast<char*>(pvsdk_merovia_malloc(length + 1));
        if (*fields[i].out)
            std::memcpy(*fields[i].out, texts[i], length + 1);
        else
            combine(rc, PVSDK_ERR_NO_MEMORY);
    }
    if (rc != PVSDK_OK)
        for (const Field& field : fields) {
            pvsdk_merovia_free(*field.out);
            *field.out = nullptr;
        }
    return rc;
}

}  // extern "C"
