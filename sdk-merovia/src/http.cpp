// The request core: one function per verb over the settings' back end, the
// status mapping, the token refresh and retry, and the default sinks.
#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "debug_internal.h"
#include "kavro/json/cJSON.h"
#include "kavro/kcore/kcore_debug.h"
#include "kavro/kcore/kcore_stopwatch.h"
#include "kavro/ktl/ktl.h"
#include "kavro/merovia/pvsdk_http.h"
#include "kavro/merovia/pvsdk_merovia_api.h"
#include "settings_internal.h"

namespace merovia {

namespace {

const char kBearer[] = "Authorization: Bearer ";

// The C library's file operations, for file sources without their own.
void* cOpen(const char* path, const char* mode) {
    return std::fopen(path, mode);
}
long cRead(void* dest, size_t size, size_t count, void* file) {
    const size_t n = std::fread(dest, size, count, static_cast<FILE*>(file));
    return std::ferror(static_cast<FILE*>(file)) && n == 0 ? -1 : static_cast<long>(n * size);
}
long cWrite(const void* source, size_t size, size_t count, void* file) {
    return static_cast<long>(std::fwrite(source, size, count, static_cast<FILE*>(file)) * size);
}
int cSeek(void* file, long offset, int whence) {
    return std::fseek(static_cast<FILE*>(file), offset, whence);
}
long cTell(void* file) {
    return std::ftell(static_cast<FILE*>(file));
}
int cClose(void* file) {
    return std::fclose(static_cast<FILE*>(file));
}
const pvsdk_file_ops kCFileOps = {cOpen, cRead, cWrite, cSeek, cTell, cClose};

// Retry verbs of http_retry.
enum RetryVerb { kRetryPost = 0, kRetryPostFile = 1, kRetryPut = 2, kRetryDelete = 3, kRetryGet = 4, kRetryHead = 5 };

// Which headers the caller's list brought.
struct CallerHeaders {
    bool contentType = false;
    bool accept = false;
    bool bearer = false;
    bool userAgent = false;
};

// One request as the verb functions describe it.
struct Call {
    const char* name = "";  // "http_get", ...
    int method = PVSDK_HTTP_METHOD_GET;
    const char* defaultHeader = nullptr;  // added unless the caller gave one of its name
    bool defaultIsAccept = true;          // else it is a Content-Type line
    const char* customMethod = nullptr;
    ktl_obj* headers = nullptr;
    ktl_obj* responseHeaders = nullptr;
    bool useBearer = false;
    bool hasSink = true;
    pvsdk_http_response_callback_helper_struct sink{};
    // Body: from the request body record, a file source, form parts or a
    // caller's read function.
    pvsdk_http_request_body body{};
    bool hasBody = false;
    pvsdk_http_file_source* file = nullptr;
    long fileStart = -1;  // where the file's bytes begin, for a repeat
    long fileLength = 0;
    bool putMultipartForm = false;
    int forceTranscoding = 0;
    pvsdk_http_read_callback readCb = nullptr;
    void* readData = nullptr;
    long uploadSize = -1;
    std::vector<std::string> extraHeaders;
    pvsdk_http_progress_callback progressCb = nullptr;
    void* progressData = nullptr;
    int lowSpeedLimit = 0;
    int lowSpeedTime = 0;
    bool ownLowSpeed = false;  // the limits above, not the settings'
};

bool contains(const char* line, const char* part) {
    return std::strstr(line, part) != nullptr;
}

// Every text entry of a ktl list, in order.
std::vector<const char*> textsOf(ktl_obj* list) {
    std::vector<const char*> out;
    if (!list)
        return out;
    int n = 0;
    ktl_obj_size(list, &n);
    for (int i = 0; i < n; ++i) {
        int32_t type = 0;
        ktl_obj* item = nullptr;
        const char* text = nullptr;
        if (ktl_list_get_type(list, i, &type) == 0 && type == KTL_TYPE_STRING &&
            ktl_list_get_object(list, i, &item) == 0 && ktl_string_getptr(item, &text) == 0 && text)
            out.push_back(text);
    }
    return out;
}

// Passes the caller's header lines and notes which names they bring.
CallerHeaders add_http_fields(const pvsdk_merovia_http_ifc* ifc, void* request, ktl_obj* headers) {
    CallerHeaders seen;
    for (const char* line : textsOf(headers)) {
        ifc->setopt(request, PVSDK_HTTP_OPT_ADD_HEADER, line);
        seen.contentType |= contains(line, "Content-Type:");
        seen.accept |= contains(line, "Accept:");
        seen.bearer |= contains(line, kBearer);
        seen.userAgent |= contains(line, "User-Agent:");
    }
    return seen;
}

void passText(const pvsdk_merovia_http_ifc* ifc, void* request, int option, const pvsdk_text& text) {
    if (text.data)
        ifc->setopt(request, option, text.data);
}

void set_ssl_settings(const pvsdk_merovia_http_ifc* ifc, void* request, pvsdk_merovia_settings* s) {
    passText(ifc, request, PVSDK_HTTP_OPT_CAPATH, s->ca_path);
    passText(ifc, request, PVSDK_HTTP_OPT_SSLCERT, s->ssl_cert);
    passText(ifc, request, PVSDK_HTTP_OPT_SSLCERTTYPE, s->ssl_cert_type);
    passText(ifc, request, PVSDK_HTTP_OPT_SSLKEY, s->ssl_key);
    passText(ifc, request, PVSDK_HTTP_OPT_SSLKEYTYPE, s->ssl_key_type);
    passText(ifc, request, PVSDK_HTTP_OPT_KEYPASSWD, s->ssl_key_password);
    passText(ifc, request, PVSDK_HTTP_OPT_CAINFO, s->ca_file);
    ifc->setopt(request, PVSDK_HTTP_OPT_SSL_VERIFYPEER, static_cast<long>(s->verify_peer));
    ifc->setopt(request, PVSDK_HTTP_OPT_SSL_VERIFYHOST, static_cast<long>(s->verify_host));
}

void check_and_set_debugging(const pvsdk_merovia_http_ifc* ifc, void* request) {
    unsigned int mask = 0, level = 0;
    FILE* file = nullptr;
    pvsdk_merovia_debug_get_component_mask(&mask);
    pvsdk_merovia_debug_get_level(&level);
    if ((mask & PVSDK_COMPONENT_HTTP) && level > PVSDK_LEVEL_DETAILS)
        ifc->setopt(request, PVSDK_HTTP_OPT_VERBOSE, 1L);
    pvsdk_merovia_debug_get_file(&file);
    if ((debugModeBits() & KCORE_DEBUG_MODE_FILE) && file)
        ifc->setopt(request, PVSDK_HTTP_OPT_DEBUG_FILE, static_cast<void*>(file));
}

bool perf_logging_enabled() {
    unsigned int level = 0, mask = 0;
    pvsdk_merovia_debug_get_level(&level);
    pvsdk_merovia_debug_get_level_mask(&mask);
    return level >= PVSDK_LEVEL_TIMING || (mask & PVSDK_LEVEL_TIMING);
}

struct kcore_stopwatch* start_perf_timer() {
    struct kcore_stopwatch* w = kcore_stopwatch_create();
    kcore_stopwatch(w, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
    return w;
}

void stop_perf_timer(struct kcore_stopwatch* w, const char* name, const char* url) {
    const double seconds = kcore_stopwatch(w, KCORE_STOPWATCH_STOP);
    kcore_stopwatch_destroy(w);
    pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_TIMING, "%s on endpoint [%s] took %4.3lf milliseconds\n", name, url,
                 seconds * 1000.0);
}

// The result code of an HTTP status.
int mapStatus(long status, bool isGet) {
    switch (status) {
        case 200:
        case 201:
        case 202:
        case 204:
            return PVSDK_OK;
        case 206:
            return isGet ? PVSDK_OK : PVSDK_ERR_HTTP_OTHER;
        case 301:
            return PVSDK_ERR_HTTP_301;
        case 304:
            return PVSDK_ERR_HTTP_304;
        case 307:
            return PVSDK_ERR_HTTP_307;
        case 308:
            return PVSDK_ERR_HTTP_308;
        case 400:
            return PVSDK_ERR_HTTP_400;
        case 401:
        case 403:
            return PVSDK_ERR_UNAUTHORIZED;
        case 404:
            return PVSDK_ERR_NOT_FOUND;
        case 405:
            return PVSDK_ERR_HTTP_405;
        case 406:
            return PVSDK_ERR_HTTP_406;
        case 408:
            return PVSDK_ERR_HTTP_408;
        case 409:
            return PVSDK_ERR_HTTP_409;
        case 410:
            return PVSDK_ERR_HTTP_410;
        case 415:
            return PVSDK_ERR_HTTP_415;
        case 422:
            return PVSDK_ERR_HTTP_422;
        case 429:
            return PVSDK_ERR_HTTP_429;
        case 431:
            return PVSDK_ERR_HTTP_431;
        case 500:
            return PVSDK_ERR_HTTP_500;
        case 501:
            return PVSDK_ERR_HTTP_501;
        case 502:
            return PVSDK_ERR_HTTP_502;
        case 504:
            return PVSDK_ERR_HTTP_504;
        default:
            return PVSDK_ERR_HTTP_OTHER;
    }
}

// One attempt: builds the request, performs it and reads the status.
// Returns: the perform's failure, -1, or 0 with the status in *status; the
// token sent goes to tokenSent.
int attempt(pvsdk_merovia_settings* s, const char* url, Call& call, long* status, std::string& tokenSent) {
    const char* name = call.name;
    pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_CALLS, "%s(%p,%s)\n", name, static_cast<void*>(s), url);
    if (!s) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s(%p,%s) ERROR null settings\n", name,
                     static_cast<void*>(s), url);
        return PVSDK_ERR_FAILED;
    }
    const pvsdk_merovia_http_ifc* ifc = pvsdk_merovia_settings_get_http_ifc(s);
    void* request = ifc ? ifc->create() : nullptr;
    if (!request) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s(%p,%s) ERROR null http_request\n", name,
                     static_cast<void*>(s), url);
        return PVSDK_ERR_FAILED;
    }
    {
        // The transport copies the texts; another thread may be changing them.
        SettingsLock lock(s, name);
        set_ssl_settings(ifc, request, s);
        ifc->setopt(request, PVSDK_HTTP_OPT_CONNECTION_TIMEOUT, static_cast<long>(s->connection_timeout));
    }
    const CallerHeaders seen = add_http_fields(ifc, request, call.headers);
    if (call.defaultHeader && !(call.defaultIsAccept ? seen.accept : seen.contentType))
        ifc->setopt(request, PVSDK_HTTP_OPT_ADD_HEADER, call.defaultHeader);
    for (const std::string& line : call.extraHeaders)
        ifc->setopt(request, PVSDK_HTTP_OPT_ADD_HEADER, line.c_str());

    tokenSent.clear();
    if (call.useBearer && !seen.bearer) {
        std::string line;
        {
            SettingsLock lock(s, name);
            if (s->access_token.data) {
                tokenSent = s->access_token.data;
                line = std::string(kBearer) + tokenSent;
            }
        }
        if (!line.empty())
            ifc->setopt(request, PVSDK_HTTP_OPT_ADD_HEADER, line.c_str());
    }

    ifc->setopt(request, PVSDK_HTTP_OPT_METHOD, static_cast<long>(call.method));
    ifc->setopt(request, PVSDK_HTTP_OPT_URL, url);
    if (call.customMethod)
        ifc->setopt(request, PVSDK_HTTP_OPT_CUSTOMREQUEST, call.customMethod);
    if (call.hasBody) {
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_FUNCTION, &default_request_callback);
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_DATA, static_cast<void*>(&call.body));
        ifc->setopt(request, PVSDK_HTTP_OPT_POSTFIELDSIZE, static_cast<long>(call.body.length));
    } else if (call.file) {
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_FUNCTION, &default_send_file_callback);
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_DATA, static_cast<void*>(call.file));
        ifc->setopt(request, PVSDK_HTTP_OPT_INFILE_SIZE, call.file->bytes_left);
        char length[48];
        std::snprintf(length, sizeof length, "Content-Length: %ld", call.file->bytes_left);
        ifc->setopt(request, PVSDK_HTTP_OPT_ADD_HEADER, length);
    } else if (call.readCb) {
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_FUNCTION, call.readCb);
        ifc->setopt(request, PVSDK_HTTP_OPT_READ_DATA, call.readData);
        ifc->setopt(request, PVSDK_HTTP_OPT_INFILE_SIZE, call.uploadSize);
    }
    if (call.putMultipartForm && ifc->formadd) {
        const char* force = call.forceTranscoding ? "true" : "false";
        ifc->formadd(request, PVSDK_HTTP_FORM_COPYNAME, "force_transcoding", force, static_cast<long>(strlen(force)),
                     "Content-Type: application/json");
        ifc->formadd(request, PVSDK_HTTP_FORM_COPYNAME, "multipart_upload_complete", "true", 4L,
                     "Content-Type: application/json");
    }
    if (call.progressCb) {
        ifc->setopt(request, PVSDK_HTTP_OPT_PROGRESS_FUNCTION, call.progressCb);
        ifc->setopt(request, PVSDK_HTTP_OPT_PROGRESS_DATA, call.progressData);
    }

    check_and_set_debugging(ifc, request);
    if (call.hasSink) {
        ifc->setopt(request, PVSDK_HTTP_OPT_WRITE_FUNCTION, &pvsdk_http_response_callback_helper);
        ifc->setopt(request, PVSDK_HTTP_OPT_WRITE_DATA, static_cast<void*>(&call.sink));
    }
    if (!seen.userAgent) {
        SettingsLock lock(s, name);
        if (s->user_agent.data)
            ifc->setopt(request, PVSDK_HTTP_OPT_USERAGENT, s->user_agent.data);
    }
    const int limit = call.ownLowSpeed ? call.lowSpeedLimit : s->low_speed_limit;
    const int time = call.ownLowSpeed ? call.lowSpeedTime : s->low_speed_time;
    if (limit > 0 && time > 0) {
        ifc->setopt(request, PVSDK_HTTP_OPT_LOW_SPEED_LIMIT, static_cast<long>(limit));
        ifc->setopt(request, PVSDK_HTTP_OPT_LOW_SPEED_TIME, static_cast<long>(time));
    }
    if (call.responseHeaders)
        ifc->setopt(request, PVSDK_HTTP_OPT_PARSE_RESPONSE_HEADERS, static_cast<void*>(call.responseHeaders));

    struct kcore_stopwatch* timer = perf_logging_enabled() ? start_perf_timer() : nullptr;
    const int rc = ifc->perform(request);
    if (timer)
        stop_perf_timer(timer, name, url);
    if (rc != 0) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s(%p,%s) ERROR failed to connect (%d)\n", name,
                     static_cast<void*>(s), url, rc);
        ifc->destroy(request);
        return rc;
    }
    long code = 0;
    const int info = ifc->getinfo(request, PVSDK_HTTP_INFO_RESPONSE_CODE, &code);
    ifc->destroy(request);
    if (info != 0) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s(%p,%s) ERROR failed to get connection info (%d)\n",
                     name, static_cast<void*>(s), url, info);
        return PVSDK_ERR_FAILED;
    }
    *status = code;
    pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_DETAILS, "%s(%p,%s) http response code = %ld\n", name,
                 static_cast<void*>(s), url, code);
    return PVSDK_OK;
}

// Tells the token function (if any) about the settings' current tokens.
int tellTokens(pvsdk_merovia_settings* s) {
    if (!s->token_callback)
        return PVSDK_OK;
    std::string access, refresh;
    long expiry = 0;
    {
        SettingsLock lock(s, "http_refresh_auth_token_check");
        access = textOf(s->access_token);
        refresh = textOf(s->refresh_token);
        expiry = s->token_expiry;
    }
    return s->token_callback(s->token_callback_userdata, access.c_str(), refresh.c_str(), expiry);
}

// Gets a fresh access token after a 401 or 403 to a request that sent
// tokenSent.
int http_refresh_auth_token_check(pvsdk_merovia_settings* s, const std::string& tokenSent) {
    if (s->refresh_action) {
        const int rc = s->refresh_action(s->refresh_action_userdata, tokenSent.c_str(), s);
        if (rc != 0)
            return rc;
        return tellTokens(s);
    }
    bool refreshed = false;
    {
        SettingsLock lock(s, "http_refresh_auth_token_check");
        // Another request refreshed since this one sent its token: the check
        // is made under the lock, so that requests that failed together
        // refresh once.
        if (!tokenSent.empty() && tokenSent != textOf(s->access_token))
            return PVSDK_OK;
        if ((s->refresh_modes & PVSDK_REFRESH_MODE_REFRESH_TOKEN) && s->refresh_token.data) {
            // The texts stay put while the lock is held; an absent client
            // id or secret fails the flow before it sends anything.
            const pvsdk_merovia_oauth2_refresh_request request{s->client_id.data, s->client_secret.data,
                                                               s->refresh_token.data};
            pvsdk_merovia_oauth2_refresh_response* response = nullptr;
            if (pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_v2_private(s, &request, &response, 0) ==
                PVSDK_OK) {
                const long now = static_cast<long>(std::time(nullptr));
                setText(s->access_token, response->access_token);
                setText(s->refresh_token, response->refresh_token);
                s->token_expiry = now < 1 ? 0 : now + response->expires_in;
                refreshed = true;
            }
            pvsdk_merovia_oauth2_request_access_token_via_refresh_flow_response_destroy(response);
        }
        if (!refreshed && (s->refresh_modes & PVSDK_REFRESH_MODE_DEVICE_AUTH) && s->device_id.data &&
            s->device_token.data) {
            const pvsdk_merovia_device_authenticate_request request{s->device_id.data, s->device_token.data};
            pvsdk_merovia_device_authenticate_response* response = nullptr;
            if (pvsdk_merovia_device_manager_authenticate_v2_private(s, &request, &response, 0) == PVSDK_OK) {
                setText(s->access_token, response->access_token);
                s->token_expiry = 0;
                refreshed = true;
            }
            pvsdk_merovia_device_manager_authenticate_response_destroy(response);
        }
    }
    // The token function runs without the lock, on copies.
    return refreshed ? tellTokens(s) : PVSDK_ERR_FAILED;
}

// Tells the sink to drop what it received. Returns: false without a sink.
bool resetSink(const pvsdk_http_response_callback_helper_struct* sink, const char* name) {
    if (!sink || !sink->user_callback) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR,
                     "%s: response_cb_helper_struct NULL (%p) or response_cb_helper_struct->usercallback NULL (%p)!\n",
                     name, static_cast<const void*>(sink),
                     sink ? reinterpret_cast<void*>(sink->user_callback) : nullptr);
        return false;
    }
    sink->user_callback(nullptr, 0, 0, sink->userp, 1);
    return true;
}

// Repeats a request once, with retry not allowed.
int http_retry(int verb, pvsdk_merovia_settings* s, const char* url, const char* body, size_t bodyLength,
               ktl_obj* headers, pvsdk_http_file_source* file, long* status,
               const pvsdk_http_response_callback_helper_struct* sink, ktl_obj* responseHeaders, int useBearer) {
    if (verb == kRetryHead)
        return pvsdk_http_head(s, url, headers, status, 0, responseHeaders, useBearer);
    if (!resetSink(sink, "http_retry"))
        return PVSDK_ERR_FAILED;
    pvsdk_http_response_callback cb = sink->user_callback;
    void* data = sink->userp;
    switch (verb) {
        case kRetryPost:
            return pvsdk_http_post(s, url, body, bodyLength, headers, status, cb, data, 0, responseHeaders, useBearer);
        case kRetryPostFile:
            return pvsdk_http_post_file(s, url, file, headers, status, cb, data, 0, useBearer);
        case kRetryPut:
            return pvsdk_http_put(s, url, body, headers, status, cb, data, 0, responseHeaders, useBearer);
        case kRetryDelete:
            return pvsdk_http_delete(s, url, body, headers, status, cb, data, 0, useBearer);
        case kRetryGet:
            return pvsdk_http_get(s, url, headers, status, cb, data, 0, responseHeaders, useBearer);
        default:
            return PVSDK_ERR_INVALID;
    }
}

// The sink record of a caller's response function and data.
pvsdk_http_response_callback_helper_struct sinkFor(pvsdk_merovia_settings* s, pvsdk_http_response_callback cb,
                                                   void* data) {
    pvsdk_http_response_callback_helper_struct sink{};
    sink.user_callback = cb ? cb : &default_response_callback;
    sink.userp = data;
    // The default sink keeps everything in memory: bound it.
    sink.limit = (!cb && s) ? s->max_response_size : 0;
    return sink;
}

// A call of a verb; a default header that is no Accept line is a
// Content-Type line.
Call makeCall(const char* name, int method, const char* defaultHeader, pvsdk_merovia_settings* s, ktl_obj* headers,
              ktl_obj* responseHeaders, int useBearer, pvsdk_http_response_callback cb, void* data) {
    Call call;
    call.name = name;
    call.method = method;
    call.defaultHeader = defaultHeader;
    call.defaultIsAccept = defaultHeader && std::strncmp(defaultHeader, "Accept:", 7) == 0;
    call.headers = headers;
    call.responseHeaders = responseHeaders;
    call.useBearer = useBearer != 0;
    call.sink = sinkFor(s, cb, data);
    return call;
}

// One attempt with its status mapped. Returns: the attempt's failure, or the
// mapped status (-17 only for 401 and 403); the status goes to *status.
int attemptMapped(pvsdk_merovia_settings* s, const char* url, Call& call, long* status, std::string& tokenSent) {
    long code = 0;
    const int rc = attempt(s, url, call, &code, tokenSent);
    if (rc != PVSDK_OK)
        return rc;
    if (status)
        *status = code;
    return mapStatus(code, call.method == PVSDK_HTTP_METHOD_GET);
}

// Runs one request; for 401 and 403 with retry allowed, refreshes and
// repeats through http_retry.
int run(pvsdk_merovia_settings* s, const char* url, Call& call, long* status, int retryAllowed, int verb,
        const char* body, size_t bodyLength) {
    std::string tokenSent;
    const int mapped = attemptMapped(s, url, call, status, tokenSent);
    if (mapped != PVSDK_ERR_UNAUTHORIZED || !retryAllowed)
        return mapped;
    http_refresh_auth_token_check(s, tokenSent);
    // The first attempt read the file: the repeat sends it again from where
    // it began, or not at all.
    if (call.file) {
        if (call.fileStart < 0 || !call.file->ops->seek ||
            call.file->ops->seek(call.file->file, call.fileStart, SEEK_SET) != 0)
            return PVSDK_ERR_FAILED;
        call.file->bytes_left = call.fileLength;
    }
    return http_retry(verb, s, url, body, bodyLength, call.headers, call.file, status,
                      call.hasSink ? &call.sink : nullptr, call.responseHeaders, call.useBearer ? 1 : 0);
}

// The values of the keys whose values are secrets, masked at any depth
// (a key repeated in one object is masked every time).
void maskSecrets(cJSON* node) {
    static const char* const kSecretKeys[] = {"password", "email", "client_secret", "access_token", "refresh_token"};
    std::vector<std::string> secretKeys;
    for (cJSON* child = node ? node->child : nullptr; child; child = child->next) {
        bool secret = false;
        if (node->type == cJSON_Object && child->string)
            for (const char* key : kSecretKeys)
                secret |= strcasecmp(child->string, key) == 0;
        if (secret)
            secretKeys.push_back(child->string);
        else
            maskSecrets(child);
    }
    for (const std::string& key : secretKeys)
        cJSON_Delete(cJSON_DetachItemFromObject(node, key.c_str()));
    for (const std::string& key : secretKeys)
        cJSON_AddItemToObject(node, key.c_str(), cJSON_CreateString("**********"));
}

}  // namespace

}  // namespace merovia

using merovia::Call;

namespace {

const char kAcceptJson[] = "Accept: application/json";
const char kContentTypeJson[] = "Content-Type: application/json";

}  // namespace

extern "C" {

size_t pvsdk_http_response_callback_helper(const void* bytes, size_t size, size_t count, void* sink) {
    auto* record = static_cast<pvsdk_http_response_callback_helper_struct*>(sink);
    if (!record || !record->user_callback) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR,
                     "%s: Error, callback not set! contents (%p) size*nmemb (%d) userp (%p) userp->userp (%p) "
                     "userp->user_callback (%p)\n",
                     "pvsdk_http_response_callback_helper", bytes, static_cast<int>(size * count), sink,
                     record ? record->userp : nullptr,
                     record ? reinterpret_cast<void*>(record->user_callback) : nullptr);
        return size * count;
    }
    const size_t n = size * count;
    if (record->limit > 0 &&
        static_cast<unsigned long>(record->received) + n > static_cast<unsigned long>(record->limit)) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR,
                     "pvsdk_http_response_callback_helper: reply longer than %ld bytes, transfer ended\n",
                     record->limit);
        return 0;
    }
    record->received += static_cast<long>(n);
    return record->user_callback(bytes, size, count, record->userp, 0);
}

size_t default_response_callback(const void* bytes, size_t size, size_t count, void* userdata, int reset) {
    auto* buffer = static_cast<pvsdk_http_response_buffer*>(userdata);
    if (!buffer) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s: mem is NULL!\n", "default_response_callback");
        return 0;
    }
    const size_t n = size * count;
    if (reset) {
        pvsdk_merovia_free(buffer->data);
        buffer->data = nullptr;
        buffer->capacity = 0;
        buffer->length = 0;
        return n;
    }
    const size_t needed = buffer->length + n + 1;
    if (needed > buffer->capacity || !buffer->data) {
        const size_t grownSize = std::max(needed, buffer->capacity + buffer->capacity / 2);
        char* grown = static_cast<char*>(pvsdk_merovia_realloc(buffer->data, grownSize));
        if (!grown) {
            pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR, "%s: failed to realloc %ld bytes!\n",
                         "default_response_callback", static_cast<long>(grownSize));
            return 0;
        }
        buffer->data = grown;
        buffer->capacity = grownSize;
    }
    if (n)
        std::memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += n;
    buffer->data[buffer->length] = '\0';
    return n;
}

size_t default_request_callback(void* dest, size_t size, size_t count, void* userdata) {
    auto* body = static_cast<pvsdk_http_request_body*>(userdata);
    if (!body || !dest)
        return 0;
    const size_t left = body->length > body->position ? body->length - body->position : 0;
    size_t n = size * count;
    if (n > left)
        n = left;
    if (n == 0) {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_TRACE, "%s: no more to read!\n", "default_request_callback");
        return 0;
    }
    std::memcpy(dest, body->data + body->position, n);
    body->position += n;
    return n;
}

size_t default_send_file_callback(void* dest, size_t size, size_t count, void* userdata) {
    auto* source = static_cast<pvsdk_http_file_source*>(userdata);
    if (!source || !dest || source->bytes_left <= 0)
        return 0;
    if (!source->ops)
        source->ops = &merovia::kCFileOps;
    size_t n = size * count;
    if (n > static_cast<size_t>(source->bytes_left))
        n = static_cast<size_t>(source->bytes_left);
    const long got = source->ops->read(dest, 1, n, source->file);
    if (got <= 0)
        return 0;
    const size_t taken = static_cast<size_t>(got) > n ? n : static_cast<size_t>(got);
    source->bytes_left -= static_cast<long>(taken);
    return taken;
}

int pvsdk_http_get(pvsdk_merovia_settings* s, const char* url, ktl_obj* headers, long* status,
                   pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                   ktl_obj* response_headers, int use_bearer) {
    if (!url)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_get", PVSDK_HTTP_METHOD_GET, kAcceptJson, s, headers, response_headers,
                                  use_bearer, response_cb, response_data);
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryGet, nullptr, 0);
}

int pvsdk_http_head(pvsdk_merovia_settings* s, const char* url, ktl_obj* headers, long* status, int retry_allowed,
                    ktl_obj* response_headers, int use_bearer) {
    if (!url)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_head", PVSDK_HTTP_METHOD_HEAD, kAcceptJson, s, headers, response_headers,
                                  use_bearer, nullptr, nullptr);
    call.hasSink = false;
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryHead, nullptr, 0);
}

int pvsdk_http_post(pvsdk_merovia_settings* s, const char* url, const char* body, size_t body_length, ktl_obj* headers,
                    long* status, pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                    ktl_obj* response_headers, int use_bearer) {
    if (!url || (!body && body_length))
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_post", PVSDK_HTTP_METHOD_POST, kContentTypeJson, s, headers, response_headers,
                                  use_bearer, response_cb, response_data);
    call.hasBody = true;
    call.body = {body ? body : "", 0, body_length};
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryPost, body, body_length);
}

int pvsdk_http_put(pvsdk_merovia_settings* s, const char* url, const char* body, ktl_obj* headers, long* status,
                   pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                   ktl_obj* response_headers, int use_bearer) {
    if (!url)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_put", PVSDK_HTTP_METHOD_PUT, kContentTypeJson, s, headers, response_headers,
                                  use_bearer, response_cb, response_data);
    const size_t length = body ? std::strlen(body) : 0;
    call.hasBody = true;
    call.body = {body ? body : "", 0, length};
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryPut, body, length);
}

int pvsdk_http_delete(pvsdk_merovia_settings* s, const char* url, const char* body, ktl_obj* headers, long* status,
                      pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                      int use_bearer) {
    if (!url)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_delete", PVSDK_HTTP_METHOD_DELETE, kAcceptJson, s, headers, nullptr, use_bearer,
                                  response_cb, response_data);
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryDelete, body, body ? strlen(body) : 0);
}

int pvsdk_http_post_file(pvsdk_merovia_settings* s, const char* url, pvsdk_http_file_source* file, ktl_obj* headers,
                         long* status, pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                         int use_bearer) {
    if (!url || !file)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_post_file", PVSDK_HTTP_METHOD_POST,
                                  "Content-Type: application/octet-stream; charset=UTF-8", s, headers, nullptr,
                                  use_bearer, response_cb, response_data);
    if (!file->ops)
        file->ops = &merovia::kCFileOps;
    call.file = file;
    call.fileStart = file->ops->tell ? file->ops->tell(file->file) : -1;
    call.fileLength = file->bytes_left;
    return merovia::run(s, url, call, status, retry_allowed, merovia::kRetryPostFile, nullptr, 0);
}

int pvsdk_http_put_multipart(pvsdk_merovia_settings* s, const char* url, int force_transcoding, ktl_obj* headers,
                             long* status, pvsdk_http_response_callback response_cb, void* response_data,
                             int retry_allowed, int use_bearer) {
    if (!url)
        return PVSDK_ERR_MISSING_ARG;
    Call call = merovia::makeCall("http_put_multipart", PVSDK_HTTP_METHOD_HTTPPOST, nullptr, s, headers, nullptr,
                                  use_bearer, response_cb, response_data);
    call.customMethod = "PUT";
    call.extraHeaders.push_back("Expect:");
    call.putMultipartForm = true;
    call.forceTranscoding = force_transcoding;
    std::string tokenSent;
    const int mapped = merovia::attemptMapped(s, url, call, status, tokenSent);
    if (mapped != PVSDK_ERR_UNAUTHORIZED || !retry_allowed)
        return mapped;
    merovia::http_refresh_auth_token_check(s, tokenSent);
    if (!merovia::resetSink(&call.sink, "http_put_multipart"))
        return PVSDK_ERR_FAILED;
    long again = 0;
    const int repeat =
        pvsdk_http_put_multipart(s, url, force_transcoding, headers, &again, response_cb, response_data, 0, use_bearer);
    if (status && repeat <= 0)
        *status = again;
    if (repeat == PVSDK_OK)
        return PVSDK_OK;
    return (again == 401 || again == 403) ? PVSDK_ERR_UNAUTHORIZED : PVSDK_ERR_HTTP_OTHER;
}

int pvsdk_http_upload_file_multipart_direct(pvsdk_merovia_settings* s, int send_method, const char* url,
                                            const char* authorization, const char* date, long bytes_to_send,
                                            pvsdk_http_read_callback read_cb, void* read_data, ktl_obj* headers,
                                            long* status, pvsdk_http_response_callback response_cb, void* response_data,
                                            pvsdk_http_progress_callback progress_cb, void* progress_data,
                                            int low_speed_limit, int low_speed_time) {
    if (bytes_to_send < 0 || !url)
        return PVSDK_ERR_MISSING_ARG;
    Call call;
    call.name = "http_post_file_multipart_direct";
    if (send_method == PVSDK_HTTP_METHOD_PUT) {
        call.method = PVSDK_HTTP_METHOD_UPLOAD;
    } else if (send_method == PVSDK_HTTP_METHOD_HTTPPOST) {
        call.method = PVSDK_HTTP_METHOD_HTTPPOST;
    } else {
        pvsdk_printf(PVSDK_COMPONENT_HTTP, PVSDK_LEVEL_ERROR,
                     "http_post_file_multipart_direct: invalid send method %d\n", send_method);
        return PVSDK_ERR_FAILED;
    }
    call.headers = headers;
    call.sink = merovia::sinkFor(s, response_cb, response_data);
    call.readCb = read_cb ? read_cb : &default_send_file_callback;
    call.readData = read_data;
    call.uploadSize = bytes_to_send;
    bool callerContentType = false;
    for (const char* line : merovia::textsOf(headers))
        callerContentType |= merovia::contains(line, "Content-Type:");
    if (!callerContentType)
        call.extraHeaders.push_back("Content-Type:");
    if (authorization) {
        // Never logged: the header lines are not printed anywhere.
        call.extraHeaders.push_back(std::string("Authorization: ") + authorization);
        call.extraHeaders.push_back(std::string("x-amz-date: ") + (date ? date : ""));
    }
    call.extraHeaders.push_back("Accept:");
    call.extraHeaders.push_back("Expect:");
    call.extraHeaders.push_back("Transfer-Encoding:");
    char length[48];
    std::snprintf(length, sizeof length, "Content-Length: %ld", bytes_to_send);
    call.extraHeaders.push_back(length);
    call.progressCb = progress_cb;
    call.progressData = progress_data;
    call.ownLowSpeed = true;
    call.lowSpeedLimit = low_speed_limit;
    call.lowSpeedTime = low_speed_time;
    // 401 and 403 end here: an upload to a signed address has nothing to
    // refresh.
    std::string tokenSent;
    return merovia::attemptMapped(s, url, call, status, tokenSent);
}

int pvsdk_http_print_json_string(unsigned int component, unsigned int level, const char* text, const char* name,
                                 const char* second_name) {
    cJSON* root = text ? cJSON_Parse(text) : nullptr;
    if (!root)
        return PVSDK_ERR_FAILED;
    merovia::maskSecrets(root);
    char* printed = cJSON_Print(root);
    cJSON_Delete(root);
    if (!printed)
        return PVSDK_ERR_NO_MEMORY;
    component |= PVSDK_COMPONENT_HTTP;
    if (name && second_name)
        pvsdk_printf(component, level, "%s %s: %s\n", name, second_name, printed);
    else if (name || second_name)
        pvsdk_printf(component, level, "%s: %s\n", name ? name : second_name, printed);
    else
        pvsdk_printf(component, level, "%s\n", printed);
    cJSON_free(printed);
    return PVSDK_OK;
}

}  // extern "C"
