/*
 * The default HTTP back end, over libcurl. A request handle collects the
 * options of pvsdk_http.h in its request record, turns them into one libcurl
 * transfer on perform and feeds the reply to the client's write and progress
 * functions. Bodies from a read function or from form parts are streamed by
 * the handle's body stream (multipart with a fixed boundary).
 *
 * Connections are kept: a destroyed handle's libcurl handle goes back to a
 * small process-wide pool, so the next request to the same host reuses its
 * connection. TLS peer and host checks follow options 114 and 115 (both on
 * unless turned off); a CA file or path (131, 125) adds trust to the
 * system's. Option 122 bounds connecting and any stretch without data; the
 * low-speed limit (118, 119) is libcurl's own. Verbose output (112) goes to
 * the debug file (123) or the debug output, with credential headers masked.
 *
 * Threading: one handle belongs to one thread at a time; handles on several
 * threads run at once.
 */
#ifndef PVSDK_MEROVIA_CURL_H
#define PVSDK_MEROVIA_CURL_H

#include "kavro/merovia/pvsdk_merovia.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The multipart boundary of every form body. */
#define PVSDK_HTTP_MULTIPART_BOUNDARY "---------------------------4862097315586420973155864209731558642"

extern const pvsdk_merovia_http_ifc pvsdk_merovia_http_ifc_curl;

/* Returns: a new handle, or null. */
void* pvsdk_merovia_http_request_create_curl(void);
/* Returns: 0. */
int pvsdk_merovia_http_request_destroy_curl(void* request);
/* Returns: 0; -3 for an unknown option or a null handle. */
int pvsdk_merovia_http_request_setopt_curl(void* request, int option, ...);
/* 501: the response code (long*); 500: the effective URL (const char**, the
 * handle's). Returns: 0; -3 for another code. */
int pvsdk_merovia_http_request_getinfo_curl(void* request, int info, ...);
/* Returns: 0; -1 for another part kind. */
int pvsdk_merovia_http_request_formadd_curl(void* request, int kind, ...);
/* Every byte as "%XX" (0 length: the C length); the caller frees it with
 * pvsdk_merovia_free. Returns: the text, or null. */
char* pvsdk_merovia_http_request_escape_curl(void* request, const char* text, int length);
/* Returns: 0 when a reply came (any status); 237 on a transport error (the
 * libcurl code is then the response code); 255 without a request record. */
int pvsdk_merovia_http_request_perform_curl(void* request);

/* Makes the libcurl back end the process default again (it is from the
 * start); answers the previous default. */
const pvsdk_merovia_http_ifc* pvsdk_merovia_use_curl(void);
/* The process default back end. */
const pvsdk_merovia_http_ifc* pvsdk_merovia_default_http_ifc(void);
/* Replaces the process default (null: libcurl's). */
void pvsdk_merovia_set_default_http_ifc(const pvsdk_merovia_http_ifc* ifc);

#ifdef __cplusplus
}
#endif

#endif /* PVSDK_MEROVIA_CURL_H */
