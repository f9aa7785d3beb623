/* A fixed pool of worker threads, each driven through its own pair of
 * message queues. */
#include <stdio.h>
#include <string.h>

#include "kavro/kcore/kcore.h"
#include "kavro/kcore/kcore_msgq.h"
#include "kavro/ktl/ktl.h"

/* The state of one worker loop. */
typedef struct worker_state {
    /* Set only when a job function is present, so the loop can call job without a null test of its
       own. */
    int running;
    int held; /* a start, function or context waits until the job ends */
    /* Remembers a wait request until the worker is idle and its input queue is empty. */
    int wait_pending;
    /* One-shot request: the next job that ends by itself sends FINISHED and clears it. A stop
       leaves it set. */
    int notify;
    int quit;
    kcore_threadpool_job job;
    void* context;
    void* argument;
} worker_state;

static void apply(worker_state* w, int32_t type, void* data) {
    switch (type) {
        case KCORE_THREADPOOL_MSG_START:
            /* The argument is stored even when no job is configured; in that case the start has no
               other effect. */
            w->argument = data;
            if (w->job)
                w->running = 1;
            break;
        case KCORE_THREADPOOL_MSG_STOP:
            w->running = 0;
            break;
        case KCORE_THREADPOOL_MSG_WAIT:
            w->wait_pending = 1;
            break;
        case KCORE_THREADPOOL_MSG_NOTIFY:
            w->notify = 1;
            break;
        case KCORE_THREADPOOL_MSG_QUIT:
            w->quit = 1;
            break;
        case KCORE_THREADPOOL_MSG_FUNCTION:
            /* Function pointers travel as data pointers (POSIX allows it). */
            memcpy(&w->job, &data, sizeof w->job);
            break;
        case KCORE_THREADPOOL_MSG_CONTEXT:
            w->context = data;
            break;
        default:
            break;
    }
}

/* A failed size query counts as not empty, so an idle reply is never sent on an unknown queue
   state. */
static int input_empty(kcore_msgq* in) {
    int count = 0;
    return kcore_msgq_size(in, &count) == 0 && count == 0;
}

/* Each pass takes at most one message and then makes at most one job call, so control messages are
   seen between calls and never in the middle of one. */
static void* worker_main(void* arg) {
    kcore_threadpool_queues* q = (kcore_threadpool_queues*)arg;
    worker_state w;
    memset(&w, 0, sizeof w);
    while (!w.quit) {
        int32_t type = 0;
        void* data = NULL;
        if (w.running && !w.held) {
            /* The message is only peeked at and stays queued. While held is set the loop reads
               nothing, so messages behind it wait too and keep their order. */
            if (kcore_msgq_peek(q->in, -1, &type, &data) == 0 &&
                (type == KCORE_THREADPOOL_MSG_START || type == KCORE_THREADPOOL_MSG_FUNCTION ||
                 type == KCORE_THREADPOOL_MSG_CONTEXT))
                w.held = 1;
        }
        if (!w.held) {
            /* The peek may have filled type, so it is reset; a type of 0 after the receive means
               there is nothing to apply. */
            type = 0;
            /* A running job polls with -1 so the loop can get to the next job call; an idle worker
               has nothing else to do and waits with 0. */
            if (kcore_msgq_recv(q->in, w.running ? -1 : 0, &type, &data) == 0 && type != 0)
                apply(&w, type, data);
        }
        if (w.running && !w.quit) {
            /* Zero means "call me again", anything else means finished. A job returning 0, 0, 1 is
               called three times for one start. */
            if (w.job(w.context, w.argument) != 0) {
                if (w.notify) {
                    kcore_msgq_send(q->out, KCORE_THREADPOOL_REPLY_FINISHED, NULL);
                    w.notify = 0;
                }
                w.running = 0;
                /* Releasing the hold lets the next pass receive the start, function or context
                   that was left in the queue. */
                w.held = 0;
            }
        }
        /* Tested after the job step, so a start queued before the wait has run to its end before
           IDLE goes out. */
        if (w.wait_pending && !w.running && input_empty(q->in)) {
            kcore_msgq_send(q->out, KCORE_THREADPOOL_REPLY_IDLE, NULL);
            w.wait_pending = 0;
        }
    }
    return NULL;
}

kcore_threadpool* kcore_threadpool_create(void) {
    /* The zeroed record matters: init accepts only a count of 0 and a null mutex, and deinit takes
       null handles as not made. */
    return (kcore_threadpool*)ktl_calloc(1, sizeof(kcore_threadpool));
}

/* Returns either a queue ready for use or NULL, so callers need just one check. */
static kcore_msgq* new_queue(void) {
    kcore_msgq* queue = kcore_msgq_create();
    if (queue && kcore_msgq_init(queue) != 0) {
        kcore_msgq_destroy(queue);
        return NULL;
    }
    return queue;
}

int kcore_threadpool_init(kcore_threadpool* pool, int count, void* reserved) {
    (void)reserved;
    /* The pool has 32 slots; more workers would be written past them. */
    if (!pool || count < 0 || count > KCORE_THREADPOOL_MAX_WORKERS || pool->count != 0 || pool->mutex)
        return 1;
    /* A non-null mutex also marks the pool as initialised, which covers a pool made with a count
       of 0. */
    pool->mutex = kcore_mutex_create();
    if (!pool->mutex)
        return 1;
    int rc = kcore_mutex_init(pool->mutex, NULL);
    if (rc != 0) {
        /* The mutex was never initialised, so only its memory is released. The null pointer lets
           init be tried again. */
        ktl_free(pool->mutex);
        pool->mutex = NULL;
        return rc;
    }
    for (int i = 0; i < count; ++i) {
        kcore_threadpool_queues* q = &pool->queues[i];
        q->in = new_queue();
        q->out = new_queue();
        char name[KCORE_THREAD_NAME_SIZE];
        snprintf(name, sizeof name, "kcore.pool.%d", i);
        if (q->in && q->out)
            pool->threads[i] = kcore_thread_create(NULL, worker_main, q, 0, name, NULL);
        pool->count = i + 1; /* deinit releases what this slot got */
        /* Also catches a failed queue, since the thread is then not created. If slot 2 fails,
           deinit ends workers 0 and 1 and frees what slot 2 got. */
        if (!pool->threads[i]) {
            kcore_threadpool_deinit(pool);
            return 1;
        }
    }
    return 0;
}

/* Sends one message to every worker; the OR of the results. */
static int send_all(kcore_threadpool* pool, int32_t type, void* data) {
    int rc = 0;
    /* A failed send does not end the loop; the remaining workers still get the message. */
    for (int i = 0; i < pool->count; ++i)
        rc |= kcore_msgq_send(pool->queues[i].in, type, data);
    return rc;
}

int kcore_threadpool_configure(kcore_threadpool* pool, kcore_threadpool_job job, void* context) {
    if (!pool)
        return 1;
    void* function = NULL;
    memcpy(&function, &job, sizeof job);
    /* The single | sends both messages even if one fails. Their relative order does not matter, as
       both are queued before any later start. */
    return send_all(pool, KCORE_THREADPOOL_MSG_FUNCTION, function) |
           send_all(pool, KCORE_THREADPOOL_MSG_CONTEXT, context);
}

/* Success means queued, not begun. Every worker gets the same argument pointer, so it must stay
   valid until their jobs are done with it. */
int kcore_threadpool_start(kcore_threadpool* pool, void* argument) {
    return pool ? send_all(pool, KCORE_THREADPOOL_MSG_START, argument) : 1;
}

int kcore_threadpool_stop(kcore_threadpool* pool) {
    if (!pool)
        return 1;
    int rc = 0;
    for (int i = 0; i < pool->count; ++i) {
        /* Clearing first discards starts and settings not yet read, so they cannot take effect
           after the stop. */
        rc |= kcore_msgq_clear(pool->queues[i].in);
        rc |= kcore_msgq_send(pool->queues[i].in, KCORE_THREADPOOL_MSG_STOP, NULL);
    }
    return rc;
}

int kcore_threadpool_wait(kcore_threadpool* pool) {
    if (!pool)
        return 1;
    /* All workers are asked before the first reply is awaited, so they finish side by side. */
    int rc = send_all(pool, KCORE_THREADPOOL_MSG_WAIT, NULL);
    if (rc != 0)
        return rc;
    for (int i = 0; i < pool->count; ++i) {
        int32_t type = 0;
        /* FINISHED replies may lie ahead of IDLE in the same queue; they are read and dropped
           here. */
        do {
            rc = kcore_msgq_recv(pool->queues[i].out, 0, &type, NULL);
            if (rc != 0)
                return rc;
        } while (type != KCORE_THREADPOOL_REPLY_IDLE);
    }
    return 0;
}

/* Only asks the workers to end; joining them and freeing the queues is left to deinit. */
int kcore_threadpool_quit(kcore_threadpool* pool) {
    return pool ? send_all(pool, KCORE_THREADPOOL_MSG_QUIT, NULL) : 1;
}

int kcore_threadpool_deinit(kcore_threadpool* pool) {
    if (!pool)
        return 1;
    int rc = 0;
    /* Every worker is told to quit before the first join, so the joins do not wait for one
       shutdown after another. */
    for (int i = 0; i < pool->count; ++i) {
        if (pool->threads[i])
            rc |= kcore_msgq_send(pool->queues[i].in, KCORE_THREADPOOL_MSG_QUIT, NULL);
    }
    for (int i = 0; i < pool->count; ++i) {
        if (pool->threads[i]) {
            /* The join must come before the queues are destroyed, because the worker uses them
               until it returns. */
            rc |= kcore_thread_join(pool->threads[i], NULL);
            kcore_thread_destroy(pool->threads[i]);
            pool->threads[i] = NULL;
        }
        if (pool->queues[i].in)
            kcore_msgq_destroy(pool->queues[i].in);
        if (pool->queues[i].out)
            kcore_msgq_destroy(pool->queues[i].out);
        pool->queues[i].in = NULL;
        pool->queues[i].out = NULL;
    }
    if (pool->mutex) {
        rc |= kcore_mutex_destroy(pool->mutex);
        pool->mutex = NULL;
    }
    /* With the count and handles reset, the pool can be initialised again. */
    pool->count = 0;
    return rc;
}

int kcore_threadpool_destroy(kcore_threadpool* pool) {
    if (!pool)
        return 1;
    /* The record is freed even when deinit reports an error, so the pointer must not be used
       again. */
    int rc = kcore_threadpool_deinit(pool);
    ktl_free(pool);
    return rc;
}
