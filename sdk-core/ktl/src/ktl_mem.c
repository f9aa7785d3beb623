/* The replaceable memory interface and its optional usage accounting. */
#include "kavro/ktl/ktl.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

ktl_mem_ifc ktl_mem_ifc_stdlib = {malloc, free, calloc, realloc};
ktl_mem_ifc* ktl_mem_ifc_active = &ktl_mem_ifc_stdlib;
ktl_mem_debug_record* ktl_mem_debug_list = NULL;
uint64_t __ktl_mem_usage_current = 0;
uint64_t __ktl_mem_usage_highwater = 0;

static ktl_mem_debug_record* debug_tail = NULL;
/* The accounting is cheap to guard, and kcore allocates from many threads. */
static pthread_mutex_t debug_lock = PTHREAD_MUTEX_INITIALIZER;

void* ktl_malloc(size_t size) {
    ktl_mem_ifc* ifc = ktl_mem_ifc_active;
    return ifc && ifc->malloc_fn ? ifc->malloc_fn(size) : NULL;
}

void* ktl_calloc(size_t count, size_t size) {
    ktl_mem_ifc* ifc = ktl_mem_ifc_active;
    return ifc && ifc->calloc_fn ? ifc->calloc_fn(count, size) : NULL;
}

void* ktl_realloc(void* ptr, size_t size) {
    ktl_mem_ifc* ifc = ktl_mem_ifc_active;
    return ifc && ifc->realloc_fn ? ifc->realloc_fn(ptr, size) : NULL;
}

void ktl_free(void* ptr) {
    ktl_mem_ifc* ifc = ktl_mem_ifc_active;
    if (ifc && ifc->free_fn)
        ifc->free_fn(ptr);
}

int ktl_mem_override(ktl_mem_ifc* ifc) {
    if (!ifc)
        return 1;
    ktl_mem_ifc_active = ifc;
    return 0;
}

void* ktl_malloc_debug(size_t size, const char* file, int line) {
    void* block = ktl_malloc(size);
    if (!block)
        return NULL;
    ktl_mem_debug_record* rec = (ktl_mem_debug_record*)ktl_calloc(1, sizeof *rec);
    pthread_mutex_lock(&debug_lock);
    __ktl_mem_usage_current += size;
    if (__ktl_mem_usage_current > __ktl_mem_usage_highwater)
        __ktl_mem_usage_highwater = __ktl_mem_usage_current;
    if (rec) {
        rec->block = block;
        rec->size = size;
        rec->file = file;
        rec->line = line;
        rec->prev = debug_tail;
        if (debug_tail)
            debug_tail->next = rec;
        else
            ktl_mem_debug_list = rec;
        debug_tail = rec;
    }
    pthread_mutex_unlock(&debug_lock);
    return block;
}

void* ktl_calloc_debug(size_t count, size_t size, const char* file, int line) {
    (void)file;
    (void)line;
    return ktl_calloc(count, size);
}

void* ktl_realloc_debug(void* ptr, size_t size, const char* file, int line) {
    (void)file;
    (void)line;
    return ktl_realloc(ptr, size);
}

void ktl_free_debug(void* ptr) {
    ktl_mem_debug_record* found = NULL;
    pthread_mutex_lock(&debug_lock);
    if (!ktl_mem_debug_list) {
        printf("error: ktl_mem_debug_list is empty but shoulw not be!\n");
    } else {
        for (ktl_mem_debug_record* r = ktl_mem_debug_list; r; r = r->next) {
            if (r->block == ptr) {
                found = r;
                break;
            }
        }
        if (!found) {
            printf("error: can't find memory block in ktl_mem_debug_list!\n");
        } else {
            __ktl_mem_usage_current -= found->size;
            if (found->prev)
                found->prev->next = found->next;
            else
                ktl_mem_debug_list = found->next;
            if (found->next)
                found->next->prev = found->prev;
            else
                debug_tail = found->prev;
        }
    }
    pthread_mutex_unlock(&debug_lock);
    ktl_free(found);
    ktl_free(ptr);
}

uint64_t ktl_mem_usage_current(void) {
    pthread_mutex_lock(&debug_lock);
    uint64_t v = __ktl_mem_usage_current;
    pthread_mutex_unlock(&debug_lock);
    return v;
}

uint64_t ktl_mem_usage_highwater(void) {
    pthread_mutex_lock(&debug_lock);
    uint64_t v = __ktl_mem_usage_highwater;
    pthread_mutex_unlock(&debug_lock);
    return v;
}

void ktl_mem_usage_clear_current(void) {
    pthread_mutex_lock(&debug_lock);
    __ktl_mem_usage_current = 0;
    pthread_mutex_unlock(&debug_lock);
}

void ktl_mem_usage_clear_highwater(void) {
    pthread_mutex_lock(&debug_lock);
    __ktl_mem_usage_highwater = 0;
    pthread_mutex_unlock(&debug_lock);
}

void ktl_mem_usage_dump(void) {
    pthread_mutex_lock(&debug_lock);
    printf("memory usage: %lu (%lu highwater)\n", (unsigned long)__ktl_mem_usage_current,
           (unsigned long)__ktl_mem_usage_highwater);
    int n = 0;
    for (ktl_mem_debug_record* r = ktl_mem_debug_list; r; r = r->next, ++n)
        printf("  %4d: %8lu %12p %s:%d\n", n, (unsigned long)r->size, r->block, r->file ? r->file : "", r->line);
    pthread_mutex_unlock(&debug_lock);
}
