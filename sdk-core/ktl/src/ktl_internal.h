/* Helpers shared by the ktl sources. */
#ifndef KTL_INTERNAL_H
#define KTL_INTERNAL_H

#include "kavro/ktl/ktl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A private copy of at most max characters (max < 0: the whole text). */
char* ktl__strdup(const char* text, long max);
/* Bounded copy into a caller's buffer: at most size - 1 characters, always
 * terminated. 1 when the buffer is missing or has no room. */
int ktl__copy_out(char* buffer, int size, const char* text);
/* Clamped double to int32 conversion (NaN gives 0). */
int32_t ktl__to_int32(double v);
/* The container element at a position (NULL when there is none). */
ktl_linkedlist_node* ktl__node_at(ktl_obj* container, int position);
int ktl__is_container(const ktl_obj* obj);
/* Frees the record of a container or scalar after releasing what it owns. */
int ktl__release(ktl_obj* obj);
/* Reads a decimal number from text into *out. Returns 0 when the whole text
 * was read, 1 when characters follow it or the text is missing. */
int ktl__parse_int32(const char* text, int32_t* out);
/* The serialise slots: they produce nothing. */
int ktl__serialize_nothing(ktl_obj* obj, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
