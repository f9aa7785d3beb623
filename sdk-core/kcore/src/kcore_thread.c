/* Threads and thread attributes over POSIX threads. */
#define _GNU_SOURCE
#include "kavro/kcore/kcore.h"

#include <string.h>

#include "kavro/ktl/ktl.h"

/* Starts POSIX threads and keeps a heap record for each with its id, priority and name. Optional
   attributes are created, initialized, adjusted and passed to thread creation, and may be
   destroyed once the thread has started. Join works through the record, whereas detach, cancel and
   compare take a bare id, so they also serve a thread that only knows itself. The record and the
   thread have separate lives: freeing one does not end the other. */
struct kcore_threadattr {
    pthread_attr_t attr;
};

kcore_thread* kcore_thread_create(kcore_threadattr* attr, kcore_thread_func func, void* arg, int priority,
                                  const char* name, void* reserved) {
    (void)reserved;
    if (!func)
        return NULL;
    kcore_thread* t = (kcore_thread*)ktl_calloc(1, sizeof *t);
    if (!t)
        return NULL;
    /* The priority is only recorded; the thread starts with the scheduling given by the
       attributes. */
    t->priority = priority;
    if (name) /* bounded: a name of 16 or more characters fills the field */
        memcpy(t->name, name, strnlen(name, KCORE_THREAD_NAME_SIZE));
    if (pthread_create(&t->id, attr ? &attr->attr : NULL, func, arg) != 0) {
        ktl_free(t);
        return NULL;
    }
    if (name && name[0]) {
        char os[16]; /* the system keeps 15 characters */
        /* pthread_setname_np refuses a longer name instead of cutting it, so
           "abcdefghijklmnopqrst" is passed as "abcdefghijklmno". Its result is ignored, since the
           thread already runs and a missing name does no harm to it. */
        size_t n = strnlen(name, sizeof os - 1);
        memcpy(os, name, n);
        os[n] = '\0';
        pthread_setname_np(t->id, os);
    }
    return t;
}

/* Frees the record without stopping or joining the thread. Join first if the result is needed,
   because the id is stored in the record. */
int kcore_thread_destroy(kcore_thread* thread) {
    if (!thread)
        return 1;
    ktl_free(thread);
    return 0;
}

/* Blocks until the thread ends; result may be null when its return value is not wanted. A detached
   thread cannot be joined. */
int kcore_thread_join(kcore_thread* thread, void** result) {
    if (!thread)
        return 1;
    return pthread_join(thread->id, result) == 0 ? 0 : 1;
}

int kcore_thread_detach(kcore_thread_id* id) {
    if (!id)
        return 1;
    return pthread_detach(*id) == 0 ? 0 : 1;
}

int kcore_thread_cancel(kcore_thread_id* id) {
    if (!id)
        return 1;
    /* This only requests cancellation; by default the thread ends when it next reaches a
       cancellation point, so success does not mean it has stopped. */
    return pthread_cancel(*id) == 0 ? 0 : 1;
}

void kcore_thread_exit(void* result) {
    pthread_exit(result);
}

int kcore_thread_self(kcore_thread_id* out) {
    if (!out)
        return 1;
    *out = pthread_self();
    return 0;
}

int kcore_thread_self_id(kcore_thread_id* out) {
    return kcore_thread_self(out);
}

int kcore_thread_equal(kcore_thread_id* a, kcore_thread_id* b) {
    if (!a || !b)
        return 1;
    return pthread_equal(*a, *b);
}

/* Accepts any arguments and changes nothing; the getter below correspondingly reports 0. */
int kcore_thread_set_affinity(kcore_thread* thread, int cpu) {
    (void)thread;
    (void)cpu;
    return 0;
}

int kcore_thread_get_affinity(kcore_thread* thread, int* out) {
    (void)thread;
    if (out)
        *out = 0;
    return 0;
}

int kcore_thread_get_name(const kcore_thread* thread, char* buffer, size_t size) {
    if (!thread || !buffer || size == 0)
        return 1;
    /* A name that fills the field has no terminating null, so the search must be bounded. */
    size_t n = strnlen(thread->name, KCORE_THREAD_NAME_SIZE);
    /* One byte is reserved for the null: with a size of 5, "worker" is returned as "work". */
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, thread->name, n);
    buffer[n] = '\0';
    return 0;
}

kcore_threadattr* kcore_threadattr_create(void) {
    return (kcore_threadattr*)ktl_calloc(1, sizeof(kcore_threadattr));
}

int kcore_threadattr_init(kcore_threadattr* attr) {
    if (!attr)
        return 1;
    return pthread_attr_init(&attr->attr);
}

int kcore_threadattr_destroy(kcore_threadattr* attr) {
    if (!attr)
        return 1;
    int rc = pthread_attr_destroy(&attr->attr);
    ktl_free(attr);
    return rc;
}

/* Translates the library's own states to the POSIX ones; any other value gives 1 and leaves the
   attributes unchanged. */
int kcore_threadattr_setdetachstate(kcore_threadattr* attr, int state) {
    if (!attr)
        return 1;
    if (state == KCORE_THREAD_JOINABLE)
        return pthread_attr_setdetachstate(&attr->attr, PTHREAD_CREATE_JOINABLE);
    if (state == KCORE_THREAD_DETACHED)
        return pthread_attr_setdetachstate(&attr->attr, PTHREAD_CREATE_DETACHED);
    return 1;
}
