/* Mutexes, mutex attributes and conditions over POSIX threads. */
#include <errno.h>
#include <time.h>

#include "kavro/kcore/kcore.h"
#include "kavro/ktl/ktl.h"
#include "kcore_internal.h"

/* Wraps POSIX mutexes, attributes and conditions in heap records with a common life: create gives
   zeroed memory, init makes the object usable, and destroy ends the object and frees the record.
   Init must therefore succeed before any other operation. Most calls return the pthread result, or
   1 for a null argument. Timed condition waits use an absolute deadline, which the relative wait
   builds from the current time, while the timed mutex lock takes a duration and polls. */
kcore_mutex* kcore_mutex_create(void) {
    return (kcore_mutex*)ktl_calloc(1, sizeof(kcore_mutex));
}

int kcore_mutex_init(kcore_mutex* mutex, kcore_mutexattr* attr) {
    if (!mutex)
        return 1;
    /* Given attributes are used as they are; without them the mutex is recursive, so its owner may
       lock it again and must unlock it as many times. */
    if (attr)
        return pthread_mutex_init(&mutex->m, &attr->attr);
    pthread_mutexattr_t recursive;
    int rc = pthread_mutexattr_init(&recursive);
    if (rc != 0)
        return rc;
    rc = pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0)
        rc = pthread_mutex_init(&mutex->m, &recursive);
    /* The attributes matter only during initialization, so destroying them does not affect the
       mutex. */
    pthread_mutexattr_destroy(&recursive);
    return rc;
}

int kcore_mutex_lock(kcore_mutex* mutex) {
    return mutex ? pthread_mutex_lock(&mutex->m) : 1;
}

int kcore_mutex_trylock(kcore_mutex* mutex) {
    return mutex ? pthread_mutex_trylock(&mutex->m) : 1;
}

int kcore_mutex_unlock(kcore_mutex* mutex) {
    return mutex ? pthread_mutex_unlock(&mutex->m) : 1;
}

/* This clock does not jump when the system time is set, so a change of date cannot stretch or cut
   short a timed lock. */
static double monotonic_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* The timeout is a duration, not a deadline, and a zero duration means waiting without limit. */
int kcore_mutex_timedlock(kcore_mutex* mutex, const kcore_timespec* timeout) {
    if (!mutex || !timeout)
        return 1;
    if (timeout->tv_sec == 0 && timeout->tv_nsec == 0)
        return pthread_mutex_lock(&mutex->m);
    double start = monotonic_seconds();
    double limit = (double)timeout->tv_sec + (double)timeout->tv_nsec / 1e9;
    for (;;) {
        int rc = pthread_mutex_trylock(&mutex->m);
        if (rc != EBUSY)
            return rc;
        kcore_sleep(10);
        /* The limit is checked after the sleep, so there is at least one attempt. A limit of 25 ms
           gives attempts at about 0, 10 and 20 ms, then gives up near 30 ms. */
        if (monotonic_seconds() - start >= limit)
            return KCORE_MUTEX_BUSY;
    }
}

int kcore_mutex_destroy(kcore_mutex* mutex) {
    if (!mutex)
        return 1;
    /* The record is freed whatever the result, so the handle is unusable even after an error code. */
    int rc = pthread_mutex_destroy(&mutex->m);
    ktl_free(mutex);
    return rc;
}

kcore_mutexattr* kcore_mutexattr_create(void) {
    return (kcore_mutexattr*)ktl_calloc(1, sizeof(kcore_mutexattr));
}

int kcore_mutexattr_init(kcore_mutexattr* attr) {
    return attr ? pthread_mutexattr_init(&attr->attr) : 1;
}

int kcore_mutexattr_destroy(kcore_mutexattr* attr) {
    if (!attr)
        return 1;
    int rc = pthread_mutexattr_destroy(&attr->attr);
    ktl_free(attr);
    return rc;
}

kcore_cond* kcore_cond_create(void) {
    return (kcore_cond*)ktl_calloc(1, sizeof(kcore_cond));
}

int kcore_cond_init(kcore_cond* cond, const pthread_condattr_t* attr) {
    return cond ? pthread_cond_init(&cond->c, attr) : 1;
}

/* The caller holds the mutex; it is released while waiting and held again on return. Wakeups can
   be spurious, so the caller must test its own condition in a loop. */
int kcore_cond_wait(kcore_cond* cond, kcore_mutex* mutex) {
    if (!cond || !mutex)
        return 1;
    return pthread_cond_wait(&cond->c, &mutex->m);
}

int kcore_cond_timedwait(kcore_cond* cond, kcore_mutex* mutex, const kcore_timespec* deadline) {
    if (!cond || !mutex || !deadline)
        return 1;
    struct timespec ts;
    ts.tv_sec = (time_t)deadline->tv_sec;
    ts.tv_nsec = (long)deadline->tv_nsec;
    int rc = pthread_cond_timedwait(&cond->c, &mutex->m, &ts);
    if (rc == 0)
        return 0;
    /* Only a timeout keeps a code of its own; every other error becomes 1. */
    return rc == ETIMEDOUT ? KCORE_COND_TIMEDOUT : 1;
}

int kcore_cond_deadline(const struct timeval* now, int milliseconds, kcore_timespec* out) {
    if (!now || !out)
        return 1;
    out->tv_sec = (int64_t)now->tv_sec + milliseconds / 1000;
    /* Whole seconds and the remainder are added separately, then carried. From 10 s 900,000 us, a
       wait of 1,250 ms gives 11 s and 1,150,000,000 ns, which becomes 12 s and 150,000,000 ns. */
    out->tv_nsec = (int64_t)(milliseconds % 1000) * 1000000 + (int64_t)now->tv_usec * 1000;
    while (out->tv_nsec >= 1000000000) {
        out->tv_nsec -= 1000000000;
        out->tv_sec += 1;
    }
    while (out->tv_nsec < 0) { /* a negative wait lands in the past */
        /* Borrowing keeps the nanoseconds within the range pthread_cond_timedwait accepts. From 10
           s 200,000 us, a wait of -1,500 ms gives 9 s and -300,000,000 ns, which becomes 8 s and
           700,000,000 ns. */
        out->tv_nsec += 1000000000;
        out->tv_sec -= 1;
    }
    return 0;
}

/* The deadline is fixed once per call, so a caller that loops after a spurious wakeup starts a
   full new wait each time; kcore_cond_timedwait with one deadline bounds the total. */
int kcore_cond_relwait(kcore_cond* cond, kcore_mutex* mutex, int milliseconds) {
    if (!cond || !mutex)
        return 1;
    struct timeval now;
    gettimeofday(&now, NULL);
    kcore_timespec deadline;
    kcore_cond_deadline(&now, milliseconds, &deadline);
    return kcore_cond_timedwait(cond, mutex, &deadline);
}

int kcore_cond_signal(kcore_cond* cond) {
    return cond ? pthread_cond_signal(&cond->c) : 1;
}

int kcore_cond_broadcast(kcore_cond* cond) {
    return cond ? pthread_cond_broadcast(&cond->c) : 1;
}

int kcore_cond_destroy(kcore_cond* cond) {
    if (!cond)
        return 1;
    pthread_cond_destroy(&cond->c);
    ktl_free(cond);
    return 0;
}

int kcore_sleep(int milliseconds) {
    if (milliseconds > 0) {
        struct timespec ts = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
        /* On a signal nanosleep stores the time left in ts, so the next round sleeps only the
           remainder. Zero and negative durations never get here. */
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    return 0;
}

int kcore_gettimeofday(struct timeval* out, void* zone) {
    if (!out)
        return 1;
    return gettimeofday(out, (struct timezone*)zone) == 0 ? 0 : errno;
}
