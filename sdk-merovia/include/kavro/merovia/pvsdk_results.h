/*
 * Result codes of the cloud HTTP client. Every pvsdk_ function answers 0 for
 * success and a negative code for a failure; a request answers a positive
 * code when its back end's perform failed (the libcurl back end answers
 * PVSDK_ERR_TRANSPORT).
 */
#ifndef PVSDK_RESULTS_H
#define PVSDK_RESULTS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PVSDK_OK = 0,
    PVSDK_ERR_FAILED = -1,         /* other failure */
    PVSDK_ERR_NO_MEMORY = -2,      /* no memory, or an output buffer too small */
    PVSDK_ERR_MISSING_ARG = -3,    /* a required argument is null */
    PVSDK_ERR_UNAUTHORIZED = -17,  /* 401 or 403 */
    PVSDK_ERR_NOT_FOUND = -18,     /* 404 */
    PVSDK_ERR_HTTP_OTHER = -19,    /* a status not listed */
    PVSDK_ERR_NO_USER_AGENT = -24, /* validation: no user agent */
    PVSDK_ERR_IFC_NO_CREATE = -28, /* back-end table without create */
    PVSDK_ERR_IFC_NO_DESTROY = -29,
    PVSDK_ERR_IFC_NO_SETOPT = -30,
    PVSDK_ERR_IFC_NO_GETINFO = -31,
    PVSDK_ERR_IFC_NO_PERFORM = -32,
    PVSDK_ERR_NO_RESPONSE = -33,         /* a call's response record cannot be allocated */
    PVSDK_ERR_JSON_MISSING = -34,        /* a required JSON member is missing */
    PVSDK_ERR_JSON_WRONG_TYPE = -35,     /* a JSON member has the wrong type, text or range */
    PVSDK_ERR_INVALID = -36,             /* validation: token function without its texts; an unknown retry verb */
    PVSDK_ERR_DEVICE_FORBIDDEN = -43,    /* device authentication answered 403 */
    PVSDK_ERR_DEVICE_GONE = -45,         /* device authentication answered 410 */
    PVSDK_ERR_DEVICE_UNAUTHORIZED = -58, /* device authentication answered 401 */
    PVSDK_ERR_HTTP_301 = -59,
    PVSDK_ERR_HTTP_304 = -60,
    PVSDK_ERR_HTTP_307 = -61,
    PVSDK_ERR_HTTP_308 = -62,
    PVSDK_ERR_HTTP_400 = -63,
    PVSDK_ERR_HTTP_405 = -64,
    PVSDK_ERR_HTTP_406 = -65,
    PVSDK_ERR_HTTP_408 = -66,
    PVSDK_ERR_HTTP_409 = -67,
    PVSDK_ERR_HTTP_410 = -68,
    PVSDK_ERR_HTTP_415 = -69,
    PVSDK_ERR_HTTP_422 = -70,
    PVSDK_ERR_HTTP_429 = -71,
    PVSDK_ERR_HTTP_431 = -72,
    PVSDK_ERR_HTTP_500 = -73,
    PVSDK_ERR_HTTP_501 = -74,
    PVSDK_ERR_HTTP_502 = -75,
    PVSDK_ERR_HTTP_504 = -76,
    PVSDK_ERR_TRANSPORT = 237, /* the libcurl back end's perform failed */
    PVSDK_ERR_NO_REQUEST = 255 /* perform on a handle without its request record */
};

/* A short English text for a result code, for logs; never null. */
const char* pvsdk_result_text(int code);

#ifdef __cplusplus
}
#endif

#endif /* PVSDK_RESULTS_H */
