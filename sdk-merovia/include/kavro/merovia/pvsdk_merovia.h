/*
 * The cloud client's settings object, its memory interface, its debug output
 * and the entry points kept for callers of the older interface.
 *
 * Ownership: a settings object is created and destroyed by its caller and
 * owns copies of every text handed to it; getters copy into buffers sized by
 * the caller and answer PVSDK_ERR_NO_MEMORY (-2) when a buffer cannot hold
 * the value and its NUL byte.
 *
 * Threading: the tokens, device credentials, refresh modes, base URL, user
 * agent, client id and client secret are read and replaced under the
 * object's lock, so requests on several threads may share one object while
 * the tokens change. Transfer limits, TLS options, the back end and the
 * callbacks are set without the lock, before requests run. The memory table
 * and the debug object are process-wide.
 *
 * Every function answers the codes of pvsdk_results.h.
 */
#ifndef PVSDK_MEROVIA_H
#define PVSDK_MEROVIA_H

#include <stddef.h>
#include <stdio.h>

#include "kavro/merovia/pvsdk_results.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pvsdk_merovia_settings pvsdk_merovia_settings;
typedef struct kcore_debug kcore_debug;

/* Told about a stale access token in place of the built-in refresh; answers
 * 0 when the settings hold a fresh token. */
typedef int (*pvsdk_refresh_action_callback)(void* userdata, const char* stale_access_token,
                                             pvsdk_merovia_settings* settings);
/* Told about every new token pair (expiry in seconds since 1970 UTC, 0 when
 * not given). */
typedef int (*pvsdk_token_callback)(void* userdata, const char* access_token, const char* refresh_token, long expiry);

/* Refresh modes (a bit set). */
enum { PVSDK_REFRESH_MODE_REFRESH_TOKEN = 1, PVSDK_REFRESH_MODE_DEVICE_AUTH = 2 };

/* The HTTP back end: seven functions, libcurl's shape. setopt takes a long
 * for integer options and a pointer for texts, functions and data; getinfo
 * a long* for the response code and a const char** for the effective URL;
 * formadd a part kind (PVSDK_HTTP_FORM_COPYNAME, PVSDK_HTTP_FORM_FILENAME)
 * and its values. create, destroy, setopt, getinfo and perform are required. */
typedef struct pvsdk_merovia_http_ifc {
    void* (*create)(void);
    int (*destroy)(void* request);
    int (*setopt)(void* request, int option, ...);
    int (*getinfo)(void* request, int info, ...);
    int (*formadd)(void* request, int kind, ...);
    char* (*escape)(void* request, const char* text, int length);
    int (*perform)(void* request);
} pvsdk_merovia_http_ifc;

/* The settings record of the older interface (input of the conversion only). */
typedef struct pvsdk_merovia_settings_v1 {
    const char* baseurl;
    const char* oauth2_access_token;
    const char* oauth2_refresh_token;
    const char* client_id;
    const char* client_secret;
    pvsdk_token_callback token_callback;
    const char* user_agent;
    const pvsdk_merovia_http_ifc* http_ifc;
    const char* ssl_client_cert;
    void* unused;
    int connection_timeout;
    void* token_callback_userdata;
} pvsdk_merovia_settings_v1;

/* Settings. Returns: 0; -3 without out, base URL or user agent; -2 without
 * memory; -1 when the lock cannot be made. Client id and secret may be null. */
int pvsdk_merovia_settings_create(pvsdk_merovia_settings** out, const char* baseurl, const char* client_id,
                                  const char* client_secret, const char* user_agent);
/* Returns: the new settings, or null. */
pvsdk_merovia_settings* pvsdk_merovia_settings_create_direct(const char* baseurl, const char* client_id,
                                                             const char* client_secret, const char* user_agent);
/* Returns: 0; -3 for null. */
int pvsdk_merovia_settings_destroy(pvsdk_merovia_settings* settings);

/* Tokens. A null token keeps the old one. Returns: 0, -3, -2. */
int pvsdk_merovia_settings_set_oauth2_tokens(pvsdk_merovia_settings* settings, const char* access_token,
                                             const char* refresh_token, long expiry);
int pvsdk_merovia_settings_unset_oauth2_tokens(pvsdk_merovia_settings* settings);
/* Lengths without the NUL, 0 for an absent token; each out is optional. */
int pvsdk_merovia_settings_get_oauth2_tokens_len(pvsdk_merovia_settings* settings, int* access_len, int* refresh_len);
/* Copies each asked token (a null buffer is not asked); an absent token
 * gives an empty text. Returns: 0; -2 when a buffer is too small. */
int pvsdk_merovia_settings_get_oauth2_tokens(pvsdk_merovia_settings* settings, char* access, int access_size,
                                             char* refresh, int refresh_size, long* expiry);
int pvsdk_merovia_settings_set_oauth2_refresh_modes(pvsdk_merovia_settings* settings, int modes);
int pvsdk_merovia_settings_get_oauth2_refresh_modes(pvsdk_merovia_settings* settings, int* modes);

/* Device credentials, as the tokens. */
int pvsdk_merovia_settings_set_deviceid(pvsdk_merovia_settings* settings, const char* device_id);
int pvsdk_merovia_settings_unset_deviceid(pvsdk_merovia_settings* settings);
int pvsdk_merovia_settings_get_deviceid_len(pvsdk_merovia_settings* settings, int* len);
int pvsdk_merovia_settings_get_deviceid(pvsdk_merovia_settings* settings, char* buffer, int size);
int pvsdk_merovia_settings_set_devicetoken(pvsdk_merovia_settings* settings, const char* device_token);
int pvsdk_merovia_settings_unset_devicetoken(pvsdk_merovia_settings* settings);
int pvsdk_merovia_settings_get_devicetoken_len(pvsdk_merovia_settings* settings, int* len);
int pvsdk_merovia_settings_get_devicetoken(pvsdk_merovia_settings* settings, char* buffer, int size);
int pvsdk_merovia_settings_set_device_token(pvsdk_merovia_settings* settings, const char* device_token,
                                            const char* device_id);
int pvsdk_merovia_settings_unset_device_token(pvsdk_merovia_settings* settings);
int pvsdk_merovia_settings_get_device_token_len(pvsdk_merovia_settings* settings, int* token_len, int* id_len);
int pvsdk_merovia_settings_get_device_token(pvsdk_merovia_settings* settings, char* token, int token_size, char* id,
                                            int id_size);

/* Client, user agent, base URL: a null text drops the copy. */
int pvsdk_merovia_settings_set_client_id(pvsdk_merovia_settings* settings, const char* client_id);
int pvsdk_merovia_settings_set_client_secret(pvsdk_merovia_settings* settings, const char* client_secret);
int pvsdk_merovia_settings_get_client_id_secret_len(pvsdk_merovia_settings* settings, int* id_len, int* secret_len);
int pvsdk_merovia_settings_get_client_id_secret(pvsdk_merovia_settings* settings, char* id, int id_size, char* secret,
                                                int secret_size);
int pvsdk_merovia_settings_set_user_agent_string(pvsdk_merovia_settings* settings, const char* user_agent);
int pvsdk_merovia_settings_get_user_agent_string_len(pvsdk_merovia_settings* settings, int* len);
int pvsdk_merovia_settings_get_user_agent_string(pvsdk_merovia_settings* settings, char* buffer, int size);
int pvsdk_merovia_settings_set_baseurl(pvsdk_merovia_settings* settings, const char* baseurl);
/* Returns: -2 without len. */
int pvsdk_merovia_settings_get_baseurl_len(pvsdk_merovia_settings* settings, int* len);
/* Returns: -3 without a buffer. */
int pvsdk_merovia_settings_get_baseurl(pvsdk_merovia_settings* settings, char* buffer, int size);

/* The back end: null resets to the process default; a table lacking a
 * required function is refused (-28 to -32) and the old one kept. */
int pvsdk_merovia_settings_set_http_ifc(pvsdk_merovia_settings* settings, const pvsdk_merovia_http_ifc* ifc);
/* The back end a request of these settings uses: its own, else the default. */
const pvsdk_merovia_http_ifc* pvsdk_merovia_settings_get_http_ifc(pvsdk_merovia_settings* settings);

/* TLS and transfer limits (without the lock). */
int pvsdk_merovia_settings_set_ssl_cert(pvsdk_merovia_settings* settings, const char* cert, const char* cert_type,
                                        const char* key, const char* key_type, const char* key_password);
int pvsdk_merovia_settings_set_ssl_cacert(pvsdk_merovia_settings* settings, const char* ca_path, const char* ca_file);
int pvsdk_merovia_settings_set_ssl_settings(pvsdk_merovia_settings* settings, int verify_host, int verify_peer);
int pvsdk_merovia_settings_set_timeouts(pvsdk_merovia_settings* settings, int connection_timeout_seconds);
int pvsdk_merovia_settings_set_low_speed_limit(pvsdk_merovia_settings* settings, int bytes_per_second, int seconds);
int pvsdk_merovia_settings_set_nosignal(pvsdk_merovia_settings* settings, int flag);
/* The most bytes the default response sink keeps (64 MiB after creation);
 * a longer reply fails the request. 0: no limit. */
int pvsdk_merovia_settings_set_max_response_size(pvsdk_merovia_settings* settings, long bytes);
int pvsdk_merovia_settings_set_callback(pvsdk_merovia_settings* settings, pvsdk_token_callback callback,
                                        void* userdata);
int pvsdk_merovia_settings_set_refresh_action_callback(pvsdk_merovia_settings* settings,
                                                       pvsdk_refresh_action_callback callback, void* userdata);

/* Older interface. Returns: 0; -3 without record; -24 without user agent;
 * -1 without base URL; -28 to -32 for an incomplete table; -36 for a token
 * function without refresh token, client id or secret. */
int pvsdk_merovia_validate_settings(const pvsdk_merovia_settings_v1* v1);
int pvsdk_v1_settings_to_v2_settings(const pvsdk_merovia_settings_v1* v1, pvsdk_merovia_settings** out);

/* Memory: allocate, free, allocate zeroed, reallocate. The active table is
 * the C library's until replaced; the table is not copied. */
typedef struct pvsdk_merovia_mem_ifc {
    void* (*malloc_fn)(size_t size);
    void (*free_fn)(void* p);
    void* (*calloc_fn)(size_t count, size_t size);
    void* (*realloc_fn)(void* p, size_t size);
} pvsdk_merovia_mem_ifc;
void* pvsdk_merovia_malloc(size_t size);
void pvsdk_merovia_free(void* p);
void* pvsdk_merovia_calloc(size_t count, size_t size);
void* pvsdk_merovia_realloc(void* p, size_t size);
int pvsdk_merovia_mem_override(const pvsdk_merovia_mem_ifc* table);

/* Entry points of the older interface that have nothing to do here. */
int pvsdk_merovia_global_lib_init(void);
int pvsdk_merovia_threadsafe_openssl(void);
void pvsdk_merovia_threadsafe_openssl_cleanup(void);
void set_curl_initialized_flag(void);
int get_curl_initialized_flag(void);

/* Debug output: one process-wide kcore debug object, made on first use.
 * Components: */
enum {
    PVSDK_COMPONENT_HTTP = 2,
    PVSDK_COMPONENT_URL = 4,
    PVSDK_COMPONENT_SETTINGS = 8,
    PVSDK_COMPONENT_DEVICE = 16,
    PVSDK_COMPONENT_JSON = 512,
    PVSDK_COMPONENT_NOTIFICATIONS = 8192
};
/* Levels: */
enum {
    PVSDK_LEVEL_ERROR = 1,
    PVSDK_LEVEL_DETAILS = 4,
    PVSDK_LEVEL_TRACE = 8,
    PVSDK_LEVEL_CALLS = 32,
    PVSDK_LEVEL_TIMING = 64
};
int pvsdk_merovia_debug_init(void);
int pvsdk_merovia_debug_deinit(void);
kcore_debug* pvsdk_merovia_debug_obj_get(void);
int pvsdk_merovia_debug_obj_set(kcore_debug* debug);
int pvsdk_merovia_debug_set_mode(unsigned int mode);
/* Returns: 0 with 1, 2, 4, 8 or 0 (none) in mode; -1 for another value. */
int pvsdk_merovia_debug_get_mode(unsigned int* mode);
int pvsdk_merovia_debug_set_level(unsigned int level);
int pvsdk_merovia_debug_get_level(unsigned int* level);
int pvsdk_merovia_debug_set_level_mask(unsigned int mask);
int pvsdk_merovia_debug_get_level_mask(unsigned int* mask);
int pvsdk_merovia_debug_set_component_mask(unsigned int mask);
int pvsdk_merovia_debug_get_component_mask(unsigned int* mask);
/* The file sink: path and file name are joined with "/" (an empty path
 * takes the name as it stands); the file is appended to. */
int pvsdk_merovia_debug_set_filename(const char* path, const char* filename);
int pvsdk_merovia_debug_get_filename(const char** filename);
int pvsdk_merovia_debug_unset_filename(void);
int pvsdk_merovia_debug_set_file(FILE* file);
int pvsdk_merovia_debug_get_file(FILE** file);
int pvsdk_merovia_debug_register_callback(void (*callback)(const char* line));
int pvsdk_merovia_debug_unregister_callback(void (*callback)(const char* line));
int pvsdk_printf(unsigned int component, unsigned int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif /* PVSDK_MEROVIA_H */
