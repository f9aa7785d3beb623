/*
 * The debug-log core: filters records by component and level, stamps them
 * with the local time and writes them to up to four sinks. It takes no lock:
 * a core shared between threads is guarded by its user (kcore::Logger does).
 */
#ifndef KCORE_DEBUG_H
#define KCORE_DEBUG_H

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sink mode bits. */
#define KCORE_DEBUG_MODE_STDOUT 1u
#define KCORE_DEBUG_MODE_STDERR 2u
#define KCORE_DEBUG_MODE_FILE 4u
#define KCORE_DEBUG_MODE_CALLBACK 8u

/* Levels, and the words callers start their texts with. */
#define KCORE_DEBUG_LEVEL_ERROR 1u
#define KCORE_DEBUG_LEVEL_NOTICE 4u
#define KCORE_DEBUG_LEVEL_INFO 8u
#define KCORE_DEBUG_LEVEL_NOISE 16u
#define KCORE_DEBUG_WORD_ERROR "  [ERROR]: "
#define KCORE_DEBUG_WORD_NOTICE " [NOTICE]: "
#define KCORE_DEBUG_WORD_INFO "   [INFO]: "
#define KCORE_DEBUG_WORD_NOISE "  [NOISE]: "
#define KCORE_DEBUG_WORD_TRACE "  [TRACE]: "

/* The component number and mask every component logs with. */
#define KCORE_DEBUG_COMPONENT 3u
#define KCORE_DEBUG_COMPONENT_MASK 3u

typedef struct kcore_debug kcore_debug;
typedef void (*kcore_debug_callback)(const char* line);

kcore_debug* kcore_debug_create(void);
int kcore_debug_destroy(kcore_debug* core);

int kcore_debug_set_mode(kcore_debug* core, unsigned int mode);
int kcore_debug_set_level(kcore_debug* core, unsigned int level);
int kcore_debug_set_level_mask(kcore_debug* core, unsigned int mask);
int kcore_debug_set_component_mask(kcore_debug* core, unsigned int mask);
int kcore_debug_get_mode(kcore_debug* core, unsigned int* out);
int kcore_debug_get_level(kcore_debug* core, unsigned int* out);
int kcore_debug_get_level_mask(kcore_debug* core, unsigned int* out);
int kcore_debug_get_component_mask(kcore_debug* core, unsigned int* out);

/* Stores name and mode and opens the file ("a" appends, "w" truncates); a
 * new file is readable and writable by its owner only. 1 when it did not
 * open (the texts stay stored). */
int kcore_debug_set_filename(kcore_debug* core, const char* path, const char* mode);
int kcore_debug_get_filename(kcore_debug* core, const char** name, const char** mode);
/* Closes the file the core opened itself and forgets both texts. */
int kcore_debug_unset_filename(kcore_debug* core);
/* Uses a stream the core does not own: it is never closed by the core. */
int kcore_debug_set_file(kcore_debug* core, FILE* stream);
int kcore_debug_get_file(kcore_debug* core, FILE** out);

int kcore_debug_register_callback(kcore_debug* core, kcore_debug_callback callback);
int kcore_debug_unregister_callback(kcore_debug* core, kcore_debug_callback callback);

/* One record: passes when (component & component mask) is non-zero and
 * either (level & level mask) is non-zero or level <= threshold. */
int kcore_debug_printf(kcore_debug* core, unsigned int component, unsigned int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int kcore_debug_vprintf(kcore_debug* core, unsigned int component, unsigned int level, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
int kcore_debug_flush(kcore_debug* core);

/* The length the formatted text would have. */
int _vscprintf(const char* format, va_list args);

/* fopen() whose newly created files get mode 0600 (and close on exec). */
FILE* kcore_debug_fopen(const char* path, const char* mode);

#ifdef __cplusplus
}
#endif

#endif /* KCORE_DEBUG_H */
