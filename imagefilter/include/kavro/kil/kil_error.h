/*
 * The image-filter library's last error: one process-wide pair of a code and
 * a message, written at the end of every library operation.
 *
 * Messages are never copied: callers pass string constants that live as long
 * as the program. The pair is written and read under one lock, so a reader
 * always sees a code together with the message recorded with it, even while
 * pool workers run filters on several threads. The value stays process-wide:
 * read it right after the call whose outcome you want, on the thread that
 * made it, before other threads make further calls.
 */
#ifndef KAVRO_KIL_ERROR_H
#define KAVRO_KIL_ERROR_H

#include <stdint.h>

#include "kavro/kil/kil_result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records code and message as the last error and prints a non-empty message
 * followed by a line break on standard output. A null message is recorded as
 * the empty one. Returns: code. */
uint32_t kil_err(uint32_t code, const char* message);

/* Records code and message as kil_err does, without printing: for a check
 * whose failure its caller answers with a fallback. Returns: code. */
uint32_t kil_err_quiet(uint32_t code, const char* message);

/* Records code and message as kil_err does. Returns: pointer (creators answer
 * through it: null with KIL_FAILURE, the object with KIL_SUCCESS). */
void* kil_ptr(void* pointer, uint32_t code, const char* message);

/* Returns: the last recorded code (0 before any call). */
uint32_t kil_errcode(void);

/* Returns: the last recorded message, or "unknown" when none was ever
 * recorded. */
const char* kil_errstr(void);

/* Reads the last code and message together (either output may be null).
 * Returns: the code. */
uint32_t kil_errget(uint32_t* code, const char** message);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_ERROR_H */
