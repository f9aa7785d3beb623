/*
 * The cloud client's requests: one function per verb or upload form, each
 * performed synchronously on the caller's thread through the settings' back
 * end (pvsdk_merovia_settings_set_http_ifc; the libcurl one by default).
 *
 * A request adds the bearer token, the user agent and the transfer limits,
 * maps the HTTP status to a result code (pvsdk_results.h) and, for 401 and
 * 403 with retry allowed, refreshes the access token and repeats once.
 * Header lists and response-header lists are ktl lists of texts; a caller's
 * header line that ends at its colon ("Accept:") leaves that header out.
 *
 * Threading: requests on several threads may share one settings object.
 * Response and read functions run on the calling thread.
 */
#ifndef PVSDK_HTTP_H
#define PVSDK_HTTP_H

#include <stddef.h>

#include "kavro/merovia/pvsdk_merovia.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ktl_obj ktl_obj;

/* Back-end options (setopt). */
enum {
    PVSDK_HTTP_OPT_METHOD = 100,
    PVSDK_HTTP_OPT_URL = 101,
    PVSDK_HTTP_OPT_ADD_HEADER = 102,
    PVSDK_HTTP_OPT_WRITE_FUNCTION = 105,
    PVSDK_HTTP_OPT_READ_FUNCTION = 106,
    PVSDK_HTTP_OPT_PROGRESS_FUNCTION = 107,
    PVSDK_HTTP_OPT_READ_DATA = 108,
    PVSDK_HTTP_OPT_WRITE_DATA = 109,
    PVSDK_HTTP_OPT_PROGRESS_DATA = 110,
    PVSDK_HTTP_OPT_POSTFIELDSIZE = 111,
    PVSDK_HTTP_OPT_VERBOSE = 112,
    PVSDK_HTTP_OPT_USERAGENT = 113,
    PVSDK_HTTP_OPT_SSL_VERIFYPEER = 114,
    PVSDK_HTTP_OPT_SSL_VERIFYHOST = 115,
    PVSDK_HTTP_OPT_POSTFIELDSIZE_LARGE = 116,
    PVSDK_HTTP_OPT_CUSTOMREQUEST = 117,
    PVSDK_HTTP_OPT_LOW_SPEED_LIMIT = 118,
    PVSDK_HTTP_OPT_LOW_SPEED_TIME = 119,
    PVSDK_HTTP_OPT_RESUME_FROM = 120,
    PVSDK_HTTP_OPT_INFILE_SIZE = 121,
    PVSDK_HTTP_OPT_CONNECTION_TIMEOUT = 122,
    PVSDK_HTTP_OPT_DEBUG_FILE = 123,
    PVSDK_HTTP_OPT_PARSE_RESPONSE_HEADERS = 124,
    PVSDK_HTTP_OPT_CAPATH = 125,
    PVSDK_HTTP_OPT_SSLCERT = 126,
    PVSDK_HTTP_OPT_SSLCERTTYPE = 127,
    PVSDK_HTTP_OPT_SSLKEY = 128,
    PVSDK_HTTP_OPT_SSLKEYTYPE = 129,
    PVSDK_HTTP_OPT_KEYPASSWD = 130,
    PVSDK_HTTP_OPT_CAINFO = 131
};

/* getinfo codes. */
enum { PVSDK_HTTP_INFO_EFFECTIVE_URL = 500, PVSDK_HTTP_INFO_RESPONSE_CODE = 501 };

/* Method codes. */
enum {
    PVSDK_HTTP_METHOD_GET = 1000,
    PVSDK_HTTP_METHOD_HEAD = 1001,
    PVSDK_HTTP_METHOD_POST = 1002,
    PVSDK_HTTP_METHOD_PUT = 1003,
    PVSDK_HTTP_METHOD_DELETE = 1004,
    PVSDK_HTTP_METHOD_HTTPPOST = 1007, /* multipart form post */
    PVSDK_HTTP_METHOD_UPLOAD = 1008
};

/* formadd part kinds: a text part (name, contents, contents length (long),
 * content type) and a file part (file name, data source, part name, length
 * (long), content type); the file part's bytes come from the read function
 * (option 106) with the data source as its user data. */
enum { PVSDK_HTTP_FORM_COPYNAME = 1, PVSDK_HTTP_FORM_FILENAME = 16 };

/* A read function's answer that ends the body and fails the request. */
#define PVSDK_HTTP_READFUNC_ABORT 0x10000000

/* Response function: bytes of the reply, or (null, 0, 0, userdata, 1) to
 * drop what was received so far. Answers the bytes it took; another count
 * ends the transfer. */
typedef size_t (*pvsdk_http_response_callback)(const void* bytes, size_t size, size_t count, void* userdata, int reset);
/* Read function: fills dest with up to size * count bytes of the body;
 * answers the count, 0 at the end, PVSDK_HTTP_READFUNC_ABORT to fail. */
typedef size_t (*pvsdk_http_read_callback)(void* dest, size_t size, size_t count, void* userdata);
/* Progress function: (userdata, 0, 0, bytes so far, total bytes); non-zero
 * ends the transfer. */
typedef int (*pvsdk_http_progress_callback)(void* userdata, double, double, double now, double total);
/* The write function a back end calls: bytes and the sink record. */
typedef size_t (*pvsdk_http_write_callback)(const void* bytes, size_t size, size_t count, void* sink);

/* The sink record a request hands its back end as write data. The limit
 * bounds what the default sink keeps (0: none). */
typedef struct pvsdk_http_response_callback_helper_struct {
    pvsdk_http_response_callback user_callback;
    void* userp;
    long limit;
    long received;
} pvsdk_http_response_callback_helper_struct;

/* User data of the default response sink: the reply, always NUL-terminated
 * once anything was received. Zero it before the first request; capacity is
 * the sink's own record of the bytes allocated for data (it grows by half
 * again, so a long reply is not copied once per piece). The caller frees data
 * with pvsdk_merovia_free. */
typedef struct pvsdk_http_response_buffer {
    char* data;
    size_t capacity;
    size_t length;
} pvsdk_http_response_buffer;

/* User data of the default request source. */
typedef struct pvsdk_http_request_body {
    const char* data;
    size_t position;
    size_t length;
} pvsdk_http_request_body;

/* File operations of a file source; the C library's when none are given. */
typedef struct pvsdk_file_ops {
    void* (*open)(const char* path, const char* mode);
    long (*read)(void* dest, size_t size, size_t count, void* file); /* negative: failure */
    long (*write)(const void* source, size_t size, size_t count, void* file);
    int (*seek)(void* file, long offset, int whence);
    long (*tell)(void* file);
    int (*close)(void* file);
} pvsdk_file_ops;

/* User data of the default file source. */
typedef struct pvsdk_http_file_source {
    void* file;
    const pvsdk_file_ops* ops;
    long bytes_left;
} pvsdk_http_file_source;

/* The requests. Each answers 0 on a success status of its verb (GET: 200,
 * 201, 202, 204, 206; the others 200, 201, 202, 204), the mapped code of
 * pvsdk_results.h otherwise, a positive code when the back end's perform
 * failed, -1 without settings or request, -3 for a missing argument. A null
 * response function takes the default sink, which appends to the
 * pvsdk_http_response_buffer given as response data. The status, when asked,
 * receives the HTTP status of the last attempt. */
int pvsdk_http_get(pvsdk_merovia_settings* settings, const char* url, ktl_obj* headers, long* status,
                   pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                   ktl_obj* response_headers, int use_bearer);
int pvsdk_http_head(pvsdk_merovia_settings* settings, const char* url, ktl_obj* headers, long* status,
                    int retry_allowed, ktl_obj* response_headers, int use_bearer);
int pvsdk_http_post(pvsdk_merovia_settings* settings, const char* url, const char* body, size_t body_length,
                    ktl_obj* headers, long* status, pvsdk_http_response_callback response_cb, void* response_data,
                    int retry_allowed, ktl_obj* response_headers, int use_bearer);
int pvsdk_http_put(pvsdk_merovia_settings* settings, const char* url, const char* body, ktl_obj* headers, long* status,
                   pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                   ktl_obj* response_headers, int use_bearer);
int pvsdk_http_delete(pvsdk_merovia_settings* settings, const char* url, const char* body, ktl_obj* headers,
                      long* status, pvsdk_http_response_callback response_cb, void* response_data, int retry_allowed,
                      int use_bearer);
/* The file source's bytes_left bytes as the body. */
int pvsdk_http_post_file(pvsdk_merovia_settings* settings, const char* url, pvsdk_http_file_source* file,
                         ktl_obj* headers, long* status, pvsdk_http_response_callback response_cb, void* response_data,
                         int retry_allowed, int use_bearer);
/* A multipart PUT of "force_transcoding" and "multipart_upload_complete". */
int pvsdk_http_put_multipart(pvsdk_merovia_settings* settings, const char* url, int force_transcoding, ktl_obj* headers,
                             long* status, pvsdk_http_response_callback response_cb, void* response_data,
                             int retry_allowed, int use_bearer);
/* An upload to a pre-signed address: send_method PVSDK_HTTP_METHOD_PUT
 * streams bytes_to_send bytes from the read function; 401 and 403 give -17
 * without refresh; a negative byte count -3; another method -1. */
int pvsdk_http_upload_file_multipart_direct(pvsdk_merovia_settings* settings, int send_method, const char* url,
                                            const char* authorization, const char* date, long bytes_to_send,
                                            pvsdk_http_read_callback read_cb, void* read_data, ktl_obj* headers,
                                            long* status, pvsdk_http_response_callback response_cb, void* response_data,
                                            pvsdk_http_progress_callback progress_cb, void* progress_data,
                                            int low_speed_limit, int low_speed_time);

/* The write function every request hands its back end. */
size_t pvsdk_http_response_callback_helper(const void* bytes, size_t size, size_t count, void* sink);

/* The default sink, source and file source. */
size_t default_response_callback(const void* bytes, size_t size, size_t count, void* buffer, int reset);
size_t default_request_callback(void* dest, size_t size, size_t count, void* body);
size_t default_send_file_callback(void* dest, size_t size, size_t count, void* file);

/* Prints JSON text formatted, with the values of "password", "email",
 * "client_secret", "access_token" and "refresh_token" (at any depth) masked.
 * Returns: 0; -1 when the text is not JSON. */
int pvsdk_http_print_json_string(unsigned int component, unsigned int level, const char* text, const char* name,
                                 const char* second_name);

#ifdef __cplusplus
}
#endif

#endif /* PVSDK_HTTP_H */
