/*
 * kcore message queue: a blocking first-in, first-out queue of messages (a
 * 32-bit type and a pointer-sized value), and the worker thread pool that is
 * driven through such queues.
 *
 * Ownership: a queue owns its queued message records and frees them when it
 * is cleared or destroyed; the data values are the caller's. A pool owns its
 * worker threads and their queues.
 *
 * Threading: every queue operation takes the queue's own mutex, and every
 * send wakes all waiters, so any number of threads may send and receive. A
 * pool is driven from one controlling thread.
 *
 * Results: 0 for success, 1 for a null or incomplete object (also a missing
 * out type pointer), KCORE_MSGQ_TIMEDOUT when a timed receive ran out, and
 * the POSIX error of a failed lock or condition.
 */
#ifndef KCORE_MSGQ_H
#define KCORE_MSGQ_H

#include <stdint.h>

#include "kavro/kcore/kcore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KCORE_MSGQ_TIMEDOUT 100 /* a receive or peek whose time-out passed */
#define KCORE_THREADPOOL_MAX_WORKERS 32

typedef struct kcore_msgq kcore_msgq;

/* Returns: an empty record (no mutex, condition or FIFO yet), or null. */
kcore_msgq* kcore_msgq_create(void);
/* Creates the mutex, the condition and the FIFO. Returns: 0, 1, or the
 * POSIX error. */
int kcore_msgq_init(kcore_msgq* queue);
/* Frees the messages still queued, the mutex, condition and FIFO, and the
 * queue. Returns: 0, or 1 for null. */
int kcore_msgq_destroy(kcore_msgq* queue);
/* Queues a message and wakes every waiter. Returns: 0, or the OR of the
 * failing steps. */
int kcore_msgq_send(kcore_msgq* queue, int32_t type, void* data);
/* Takes out the oldest message. timeout_ms < 0: do not wait; 0: wait without
 * limit; > 0: wait at most that long. When nothing is there, *type is 0 and
 * *data null. Returns: 0, KCORE_MSGQ_TIMEDOUT, or an error. */
int kcore_msgq_recv(kcore_msgq* queue, int timeout_ms, int32_t* type, void** data);
/* As kcore_msgq_recv, leaving the message queued. */
int kcore_msgq_peek(kcore_msgq* queue, int timeout_ms, int32_t* type, void** data);
/* Drops every queued message. Returns: 0, or an error. */
int kcore_msgq_clear(kcore_msgq* queue);
/* Returns: 0 with the number of queued messages in *count, or an error. */
int kcore_msgq_size(kcore_msgq* queue, int* count);

/* Worker pool messages (input queue) and replies (output queue). */
enum {
    KCORE_THREADPOOL_MSG_START = 1, /* data: the job argument */
    KCORE_THREADPOOL_MSG_STOP = 2,
    KCORE_THREADPOOL_MSG_WAIT = 3,   /* reply KCORE_THREADPOOL_REPLY_IDLE when idle */
    KCORE_THREADPOOL_MSG_NOTIFY = 4, /* reply KCORE_THREADPOOL_REPLY_FINISHED when the job ends */
    KCORE_THREADPOOL_MSG_QUIT = 5,
    KCORE_THREADPOOL_MSG_FUNCTION = 6, /* data: the job function */
    KCORE_THREADPOOL_MSG_CONTEXT = 7,  /* data: the job context */
    KCORE_THREADPOOL_REPLY_IDLE = 3,
    KCORE_THREADPOOL_REPLY_FINISHED = 4
};

/* One step of a job: 0 while the job goes on, non-zero when it is done. */
typedef int (*kcore_threadpool_job)(void* context, void* argument);

typedef struct kcore_threadpool_queues {
    kcore_msgq* in;  /* commands to the worker */
    kcore_msgq* out; /* replies from the worker */
} kcore_threadpool_queues;

typedef struct kcore_threadpool {
    int32_t count;
    kcore_thread* threads[KCORE_THREADPOOL_MAX_WORKERS];
    kcore_mutex* mutex; /* made by init; guards no work */
    kcore_threadpool_queues queues[KCORE_THREADPOOL_MAX_WORKERS];
} kcore_threadpool;

/* Returns: a pool with no workers, or null. */
kcore_threadpool* kcore_threadpool_create(void);
/* Starts count idle workers, each with its own queue pair. More than
 * KCORE_THREADPOOL_MAX_WORKERS, a negative count, or a pool that already has
 * workers is refused. Returns: 0, or 1. */
int kcore_threadpool_init(kcore_threadpool* pool, int count, void* reserved);
/* Sends the job function and then its context to every worker. Returns: 0,
 * or the OR of the send results. */
int kcore_threadpool_configure(kcore_threadpool* pool, kcore_threadpool_job job, void* context);
/* Every worker calls job(context, argument) until it answers non-zero.
 * Returns: 0, or the OR of the send results. */
int kcore_threadpool_start(kcore_threadpool* pool, void* argument);
/* Empties every worker's input queue, then asks it to stop between two
 * steps. Returns: 0, or the OR of the results. */
int kcore_threadpool_stop(kcore_threadpool* pool);
/* Returns once every worker has finished its job and emptied its input
 * queue. Returns: 0, or the first failing send or receive result. */
int kcore_threadpool_wait(kcore_threadpool* pool);
/* Asks every worker to end. Returns: 0, or the OR of the send results. */
int kcore_threadpool_quit(kcore_threadpool* pool);
/* Ends and joins every worker and frees its queues; the worker count
 * becomes 0. Returns: 0, or the OR of the results. */
int kcore_threadpool_deinit(kcore_threadpool* pool);
/* kcore_threadpool_deinit, then frees the pool. Returns: its result. */
int kcore_threadpool_destroy(kcore_threadpool* pool);

/* Returns: the machine's number of physical cores (distinct package and
 * core pairs), at least 1. */
int kcore_cpuid_cpucount(void);
/* Returns: the distinct package and core pairs found under
 * /sys/devices/system/cpu, 0 when none can be read. */
int kcore_cpuid_physical_cores(void);

#ifdef __cplusplus
}
#endif

#endif /* KCORE_MSGQ_H */
