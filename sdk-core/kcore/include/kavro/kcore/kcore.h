/*
 * kcore: threads, mutexes, conditions and semaphores for C callers.
 *
 * Results: 0 is success; 1 is returned for a null handle or argument and
 * for failures that a function collapses; functions documented as giving
 * the platform result pass the POSIX error number through unchanged.
 * Every handle is allocated through the ktl memory interface.
 */
#ifndef KCORE_H
#define KCORE_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KCORE_THREAD_NAME_SIZE 16
#define KCORE_COND_TIMEDOUT 100 /* kcore_cond_timedwait: the deadline passed */
#define KCORE_MUTEX_BUSY 16     /* kcore_mutex_timedlock: the time-out passed */

#define KCORE_SEM_CREATE 1    /* kcore_sem_open flag: create when missing */
#define KCORE_SEM_EXCLUSIVE 2 /* kcore_sem_open flag: creation must be new */

#define KCORE_THREAD_JOINABLE 0
#define KCORE_THREAD_DETACHED 1

typedef pthread_t kcore_thread_id;

typedef struct kcore_thread {
    kcore_thread_id id;
    int32_t priority; /* stored only */
    /* A bounded copy of the name: not terminated when it fills the field.
     * Read it with kcore_thread_get_name. */
    char name[KCORE_THREAD_NAME_SIZE];
} kcore_thread;

typedef struct kcore_threadattr kcore_threadattr;
typedef struct kcore_mutex kcore_mutex;
typedef struct kcore_mutexattr kcore_mutexattr;
typedef struct kcore_cond kcore_cond;
typedef struct kcore_sem kcore_sem;

/* Laid out like the platform's timespec. An absolute wall-clock deadline for
 * kcore_cond_timedwait, a relative time-out for kcore_mutex_timedlock. */
typedef struct kcore_timespec {
    int64_t tv_sec;
    int64_t tv_nsec;
} kcore_timespec;

typedef void* (*kcore_thread_func)(void* arg);

/* Threads */
kcore_thread* kcore_thread_create(kcore_threadattr* attr, kcore_thread_func func, void* arg, int priority,
                                  const char* name, void* reserved);
int kcore_thread_destroy(kcore_thread* thread);
int kcore_thread_join(kcore_thread* thread, void** result);
int kcore_thread_detach(kcore_thread_id* id);
int kcore_thread_cancel(kcore_thread_id* id);
void kcore_thread_exit(void* result);
int kcore_thread_self(kcore_thread_id* out);
int kcore_thread_self_id(kcore_thread_id* out);
/* Non-zero when equal, 0 when not; 1 when either pointer is null. */
int kcore_thread_equal(kcore_thread_id* a, kcore_thread_id* b);
int kcore_thread_set_affinity(kcore_thread* thread, int cpu);
int kcore_thread_get_affinity(kcore_thread* thread, int* out);
/* Copies the record's name into buffer (at most size - 1 characters, always
 * terminated). */
int kcore_thread_get_name(const kcore_thread* thread, char* buffer, size_t size);

kcore_threadattr* kcore_threadattr_create(void);
int kcore_threadattr_init(kcore_threadattr* attr);
int kcore_threadattr_destroy(kcore_threadattr* attr);
int kcore_threadattr_setdetachstate(kcore_threadattr* attr, int state);

/* Mutexes: without attributes, kcore_mutex_init makes a recursive mutex. */
kcore_mutex* kcore_mutex_create(void);
int kcore_mutex_init(kcore_mutex* mutex, kcore_mutexattr* attr);
int kcore_mutex_lock(kcore_mutex* mutex);
int kcore_mutex_trylock(kcore_mutex* mutex);
int kcore_mutex_unlock(kcore_mutex* mutex);
/* 0 when taken; KCORE_MUTEX_BUSY after the time-out; a zero time-out waits
 * without limit. */
int kcore_mutex_timedlock(kcore_mutex* mutex, const kcore_timespec* timeout);
int kcore_mutex_destroy(kcore_mutex* mutex);

kcore_mutexattr* kcore_mutexattr_create(void);
int kcore_mutexattr_init(kcore_mutexattr* attr);
int kcore_mutexattr_destroy(kcore_mutexattr* attr);

/* Conditions */
kcore_cond* kcore_cond_create(void);
int kcore_cond_init(kcore_cond* cond, const pthread_condattr_t* attr);
int kcore_cond_wait(kcore_cond* cond, kcore_mutex* mutex);
/* 0 when signalled, KCORE_COND_TIMEDOUT when the deadline passed, else 1. */
int kcore_cond_timedwait(kcore_cond* cond, kcore_mutex* mutex, const kcore_timespec* deadline);
int kcore_cond_relwait(kcore_cond* cond, kcore_mutex* mutex, int milliseconds);
int kcore_cond_signal(kcore_cond* cond);
int kcore_cond_broadcast(kcore_cond* cond);
int kcore_cond_destroy(kcore_cond* cond);
/* The deadline kcore_cond_relwait waits for, from a given time of day. */
int kcore_cond_deadline(const struct timeval* now, int milliseconds, kcore_timespec* out);

/* Semaphores: a process-local counting semaphore (kcore_sem_create) or a
 * named one (kcore_sem_open). */
kcore_sem* kcore_sem_create(void* reserved, int count);
kcore_sem* kcore_sem_open(const char* name, int flags, int mode, unsigned int value);
int kcore_sem_wait(kcore_sem* sem);
int kcore_sem_trywait(kcore_sem* sem);
int kcore_sem_post(kcore_sem* sem);
int kcore_sem_getvalue(kcore_sem* sem, int* out); /* not supported: 1 */
int kcore_sem_close(kcore_sem* sem);
int kcore_sem_destroy(kcore_sem* sem);

/* Time */
int kcore_sleep(int milliseconds);
int kcore_gettimeofday(struct timeval* out, void* zone);

#ifdef __cplusplus
}
#endif

#endif /* KCORE_H */
