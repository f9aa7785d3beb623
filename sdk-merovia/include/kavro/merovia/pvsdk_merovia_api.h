/*
 * The cloud calls of the cloud client: the OAuth2 refresh-token flow, device
 * authentication and the user's notification list, with the URL builders and
 * the JSON member helpers they share.
 *
 * Ownership: every call allocates a response record that the caller releases
 * with the call's destroy function, also when the call failed, once the
 * record could be allocated. The record owns the reply body and its parsed
 * tree; its texts point into the tree and live until it is destroyed. URLs
 * and encoded texts are allocated with the library's memory table
 * (pvsdk_merovia_free releases them).
 *
 * Threading: the calls run one request on the caller's thread (see
 * pvsdk_http.h); several threads may call them on one settings object.
 *
 * Every function answers the codes of pvsdk_results.h.
 */
#ifndef PVSDK_MEROVIA_API_H
#define PVSDK_MEROVIA_API_H

#include <stdint.h>

#include "kavro/json/cJSON.h"
#include "kavro/merovia/pvsdk_merovia.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Refresh-token flow. */
typedef struct pvsdk_merovia_oauth2_refresh_request {
    const char* client_id;
    const char* client_secret;
    const char* refresh_token;
} pvsdk_merovia_oauth2_refresh_request;

typedef struct pvsdk_merovia_oauth2_refresh_response {
    char* response_string;
    cJSON* response_json;
    int http_status;
    char* error_string; /* not filled by the call */
    const char* access_token;
    const char* refresh_token;
    const char* token_type;
    int expires_in; /* seconds */
    const char* scope;
} pvsdk_merovia_oauth2_refresh_response;

/* The older settings record is converted into temporary settings for the
 * one call. Returns: see _v2_private. */
int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow(const pvsdk_merovia_settings_v1* settings,
                                                               const pvsdk_merovia_oauth2_refresh_request* request,
                                                               pvsdk_merovia_oauth2_refresh_response** response);
/* Without retry. */
int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2(pvsdk_merovia_settings* settings,
                                                                  const pvsdk_merovia_oauth2_refresh_request* request,
                                                                  pvsdk_merovia_oauth2_refresh_response** response);
/* POST "<base>/v1/oauth2/token". Returns: 0 with both tokens read; -3 for a
 * missing argument or no body; -33; -1 for a request without client id,
 * secret or refresh token, and for a body that is not a JSON object; the
 * request's result; -34 or -35 from reading the members. */
int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2_private(
    pvsdk_merovia_settings* settings, const pvsdk_merovia_oauth2_refresh_request* request,
    pvsdk_merovia_oauth2_refresh_response** response, int retry_allowed);
/* Returns: 0; -3 for none. */
int pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(
    pvsdk_merovia_oauth2_refresh_response* response);

/* Device authentication. */
typedef struct pvsdk_merovia_device_authenticate_request {
    const char* device_id;
    const char* device_token;
} pvsdk_merovia_device_authenticate_request;

typedef struct pvsdk_merovia_device_authenticate_response {
    char* response_string;
    cJSON* response_json;
    int http_status;
    char* error_string; /* not filled by the call */
    const char* access_token;
} pvsdk_merovia_device_authenticate_response;

/* With store set. */
int pvsdk_merovia_device_manager_authenticate_v2(pvsdk_merovia_settings* settings,
                                                 const pvsdk_merovia_device_authenticate_request* request,
                                                 pvsdk_merovia_device_authenticate_response** response);
/* GET "<base>/devices/<device id>/user"; retry is allowed when store is
 * set. With store set and the token read, the device id and token are
 * stored in the settings and refresh mode 2 is added. Returns: 0 with the
 * token; -3 for a missing or empty argument or no body; -33; -58, -43, -45
 * for 401, 403, 410; the request's result; -1 for a body that is not a JSON
 * object; -34 or -35 for the token member. */
int pvsdk_merovia_device_manager_authenticate_v2_private(pvsdk_merovia_settings* settings,
                                                         const pvsdk_merovia_device_authenticate_request* request,
                                                         pvsdk_merovia_device_authenticate_response** response,
                                                         int store);
int pvsdk_merovia_device_manager_authenticate_response_destroy(pvsdk_merovia_device_authenticate_response* response);

/* Notifications. */
typedef struct pvsdk_merovia_notification_sender {
    int type_id;
    const char* name;
    const char* from_id;
} pvsdk_merovia_notification_sender;

typedef struct pvsdk_merovia_notification_info {
    int id;
    int read; /* bool */
    const char* timestamp;
    const char* to;
    int priority;
    const char* activity_type;
    const char* event_type;
    char* data; /* owned: "data" printed as formatted JSON, or null */
    int subject_type_id;
    const char* subject_name;
    const char* subject_resource_id;
    int from_count;
    pvsdk_merovia_notification_sender* from; /* owned */
} pvsdk_merovia_notification_info;

typedef struct pvsdk_merovia_notifications_user_get_request {
    int page;     /* sent when above 0 */
    int per_page; /* sent when above 0 */
    int read;     /* 2: not sent; 0: "true"; otherwise "false" */
    const char* activity_type;
    const char* event_type;
    int priority;             /* sent when not 0 */
    unsigned long long since; /* "epoch", seconds since 1970 UTC; sent when not 0 */
} pvsdk_merovia_notifications_user_get_request;

typedef struct pvsdk_merovia_notifications_user_get_response {
    char* response_string;
    cJSON* response_json;
    int http_status;
    char* error_string; /* not filled by the call */
    int current_page;
    int total_pages;
    int per_page;
    int total_items;
    int count;
    pvsdk_merovia_notification_info* notifications; /* owned, count records */
} pvsdk_merovia_notifications_user_get_response;

/* GET "<base>/notification_center/notifications" with the request's query.
 * Returns: 0; -3 for a missing argument or no body; -33; -2; the request's
 * result; -1 for a body that is not a JSON object or without
 * "_embedded"."notifications"; -34 or -35 from the records. */
int pvsdk_merovia_notifications_user_get_v2(pvsdk_merovia_settings* settings,
                                            const pvsdk_merovia_notifications_user_get_request* request,
                                            pvsdk_merovia_notifications_user_get_response** response);
int pvsdk_merovia_notifications_user_get_response_destroy(pvsdk_merovia_notifications_user_get_response* response);

/* Fills one record from one notification object; its texts point into the
 * object. Returns: 0, -3, -34, -35, -2. */
int json_parse_one_notification(const cJSON* object, pvsdk_merovia_notification_info* record);
/* The members of a media notification's "data" text; each out receives a
 * copy (pvsdk_merovia_free), null when absent. Returns: 0, -3, -1 for text
 * that is not a JSON object, -2, -34, -35. */
int json_parse_mediasync_record(const char* data, char** id, char** kumi, char** resource, char** sub_resource,
                                char** operation, char** date);

/* URL building. Each answers 0, -3 for a missing argument, -2 without
 * memory. */
int pvsdk_create_baseurl(char** url, const char* format, ...) __attribute__((format(printf, 2, 3)));
int pvsdk_create_baseurl_helper(char** url, const char* format, const char* base, const char* text);
int pvsdk_url_encode_string(char** out, const char* text);
int pvsdk_baseurl_add_param(char** url, const char* name, const char* value);
int pvsdk_baseurl_add_param_int(char** url, const char* name, int value);

/* JSON member adders: 0; -1 for a missing object or name; a null text is
 * skipped, or answered -34 when required. */
int cjson_add_string(cJSON* object, const char* name, const char* value, int required);
int cjson_add_int(cJSON* object, const char* name, int value);
int cjson_add_longlong(cJSON* object, const char* name, long long value);
int cjson_add_double(cJSON* object, const char* name, double value);
int cjson_add_bool(cJSON* object, const char* name, int value);

/* JSON member readers: 0; -3 for a missing argument; a missing member or a
 * null gives -34 when required and 0 otherwise, the output untouched; -35
 * for a member of the wrong type, a text that is not a whole number and a
 * value that does not fit the output. */
int cjson_parse_string(const cJSON* object, const char* name, const char** out, int required);
int cjson_parse_int(const cJSON* object, const char* name, int* out, int required);
int cjson_parse_uint(const cJSON* object, const char* name, unsigned int* out, int required);
int cjson_parse_long(const cJSON* object, const char* name, long* out, int required);
int cjson_parse_longlong(const cJSON* object, const char* name, long long* out, int required);
int cjson_parse_ulong(const cJSON* object, const char* name, unsigned long* out, int required);
int cjson_parse_ulonglong(const cJSON* object, const char* name, unsigned long long* out, int required);
int cjson_parse_double(const cJSON* object, const char* name, double* out, int required);
int cjson_parse_bool(const cJSON* object, const char* name, int* out, int required);

#ifdef __cplusplus
}
#endif

#endif /* PVSDK_MEROVIA_API_H */
