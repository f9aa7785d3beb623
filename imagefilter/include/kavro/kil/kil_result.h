/*
 * Result codes of the image-filter library (kil).
 *
 * Every kil operation reports through the library's process-wide last error
 * (kil_error.h): success is KIL_SUCCESS with the empty message, a failure is
 * KIL_FAILURE with a fixed message text. The codes are plain values; nothing
 * here is owned or locked.
 */
#ifndef KAVRO_KIL_RESULT_H
#define KAVRO_KIL_RESULT_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KIL_SUCCESS = 0, /* the operation did what it was asked */
    KIL_FAILURE = 1  /* a null or unusable argument, a refused size, memory that could not be had */
};

/* Returns a short name for a kil result code ("success", "failure"), or
 * "unknown result" for any other value. The text is a constant. */
const char* kil_result_text(unsigned int code);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_RESULT_H */
