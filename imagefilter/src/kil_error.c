/* The library's process-wide last error, and the result-code names. */
#include "kavro/kil/kil_error.h"

#include <pthread.h>
#include <stdio.h>

/* Both guarded by last_error_lock: a code is never seen with another
 * call's message. */
static pthread_mutex_t last_error_lock = PTHREAD_MUTEX_INITIALIZER;
static uint32_t last_error_code = 0;
static const char* last_error_text = NULL; /* null until the first call */

/* Keeps the pointer, not a copy, so the message must stay valid for as long as it can be read
   back, as a string literal does. */
uint32_t kil_err_quiet(uint32_t code, const char* message) {
    pthread_mutex_lock(&last_error_lock);
    last_error_code = code;
    /* An empty string in place of null keeps null meaning that nothing was recorded yet, which the
       readers report as "unknown". */
    last_error_text = message ? message : "";
    pthread_mutex_unlock(&last_error_lock);
    return code;
}

uint32_t kil_err(uint32_t code, const char* message) {
    if (!message)
        message = "";
    kil_err_quiet(code, message);
    /* Successes are recorded with an empty message, so they replace the last error without
       printing. */
    if (message[0] != '\0') {
        printf("%s\n", message);
        fflush(stdout);
    }
    return code;
}

/* Hands the pointer back unchanged, so a function can record a result and return in one statement. */
void* kil_ptr(void* pointer, uint32_t code, const char* message) {
    kil_err(code, message);
    return pointer;
}

uint32_t kil_errcode(void) {
    pthread_mutex_lock(&last_error_lock);
    uint32_t code = last_error_code;
    pthread_mutex_unlock(&last_error_lock);
    return code;
}

const char* kil_errstr(void) {
    pthread_mutex_lock(&last_error_lock);
    const char* text = last_error_text;
    pthread_mutex_unlock(&last_error_lock);
    return text ? text : "unknown";
}

/* Reads both values under one lock, so they belong to the same call. Separate calls to kil_errcode
   and kil_errstr can have another thread's update between them. */
uint32_t kil_errget(uint32_t* code, const char** message) {
    pthread_mutex_lock(&last_error_lock);
    uint32_t c = last_error_code;
    const char* text = last_error_text;
    pthread_mutex_unlock(&last_error_lock);
    if (code)
        *code = c;
    if (message)
        *message = text ? text : "unknown";
    return c;
}

const char* kil_result_text(unsigned int code) {
    switch (code) {
        case KIL_SUCCESS:
            return "success";
        case KIL_FAILURE:
            return "failure";
        default:
            return "unknown result";
    }
}
