/* Blocking message queue over a ktl FIFO, a kcore mutex and a condition. */
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include "kavro/kcore/kcore.h"
#include "kavro/kcore/kcore_msgq.h"
#include "kavro/ktl/ktl.h"

/* One message, together with the list node and the untyped pointer entry
 * that carry it in the FIFO. Records are allocated in blocks and recycled
 * through the queue's spare list, so sending allocates only when the queue
 * is deeper than it ever was; the blocks are freed with the queue. The queue
 * links and unlinks the nodes itself, so the FIFO never frees them. */
typedef struct kcore_msg {
    ktl_linkedlist_node node; /* element: &entry */
    ktl_obj entry;            /* untyped pointer to this record */
    int32_t type;
    void* data;
    struct kcore_msg* spare; /* next in the spare list */
} kcore_msg;

enum { kBlockRecords = 256 };

typedef struct kcore_msg_block {
    struct kcore_msg_block* next;
    kcore_msg records[kBlockRecords];
} kcore_msg_block;

struct kcore_msgq {
    kcore_mutex* mutex;
    kcore_cond* cond;
    ktl_obj* fifo;           /* kcore_msg entries, newest at the front; guarded by mutex */
    int count;               /* entries in fifo (its own size walks the list); guarded by mutex */
    int waiters;             /* threads waiting on cond; guarded by mutex */
    kcore_msg* spares;       /* records ready for reuse; guarded by mutex */
    kcore_msg_block* blocks; /* every record's memory; guarded by mutex */
};

/* Puts a record on the spare list. The caller holds the mutex. */
static void give_msg(kcore_msgq* queue, kcore_msg* msg) {
    msg->spare = queue->spares;
    queue->spares = msg;
}

/* A spare record, after adding a block of them when none is left. The
 * caller holds the mutex. Null when memory is short. */
static kcore_msg* take_msg(kcore_msgq* queue) {
    if (!queue->spares) {
        kcore_msg_block* block = (kcore_msg_block*)ktl_malloc(sizeof *block);
        if (!block)
            return NULL;
        block->next = queue->blocks;
        queue->blocks = block;
        for (int i = kBlockRecords - 1; i >= 0; --i) {
            kcore_msg* msg = &block->records[i];
            memset(msg, 0, sizeof *msg);
            ktl_voidptr_init(&msg->entry);
            ktl_voidptr_set(&msg->entry, msg);
            msg->node.element = &msg->entry;
            give_msg(queue, msg);
        }
    }
    kcore_msg* msg = queue->spares;
    queue->spares = msg->spare;
    return msg;
}

/* The oldest record, still queued; null when the queue is empty. The caller
 * holds the mutex. */
static kcore_msg* oldest(kcore_msgq* queue) {
    ktl_linkedlist_node* tail = ktl_linkedlist_tail(queue->fifo->value.ll);
    if (!tail)
        return NULL;
    void* record = NULL;
    ktl_voidptr_get((ktl_obj*)tail->element, &record);
    return (kcore_msg*)record;
}

/* Takes the oldest record out of the FIFO. The caller holds the mutex. */
static kcore_msg* take_oldest(kcore_msgq* queue) {
    kcore_msg* msg = oldest(queue);
    if (msg) {
        ktl_linkedlist_unlink(queue->fifo->value.ll, &msg->node);
        --queue->count;
    }
    return msg;
}

static int usable(const kcore_msgq* queue) {
    return queue && queue->mutex && queue->cond && queue->fifo;
}

kcore_msgq* kcore_msgq_create(void) {
    return (kcore_msgq*)ktl_calloc(1, sizeof(kcore_msgq));
}

int kcore_msgq_init(kcore_msgq* queue) {
    if (!queue || queue->mutex || queue->cond || queue->fifo)
        return 1;
    queue->mutex = kcore_mutex_create();
    queue->cond = kcore_cond_create();
    if (!queue->mutex || !queue->cond)
        return 1;
    /* A plain mutex: the queue never locks it twice on one thread. */
    kcore_mutexattr* plain = kcore_mutexattr_create();
    int rc = plain ? kcore_mutexattr_init(plain) : 1;
    if (rc == 0)
        rc = kcore_mutex_init(queue->mutex, plain);
    kcore_mutexattr_destroy(plain);
    if (rc != 0) {
        ktl_free(queue->mutex);
        queue->mutex = NULL;
        return rc;
    }
    rc = kcore_cond_init(queue->cond, NULL);
    if (rc != 0) {
        ktl_free(queue->cond);
        queue->cond = NULL;
        return rc;
    }
    queue->fifo = ktl_fifo_create();
    return queue->fifo ? 0 : 1;
}

/* Takes every queued record out; the caller holds the mutex or is the last
 * user of the queue. */
static int drop_messages(kcore_msgq* queue) {
    kcore_msg* msg;
    while ((msg = take_oldest(queue)) != NULL)
        give_msg(queue, msg);
    return 0;
}

int kcore_msgq_destroy(kcore_msgq* queue) {
    if (!queue)
        return 1;
    if (queue->fifo) {
        drop_messages(queue);
        ktl_obj_destroy(queue->fifo);
    }
    while (queue->blocks) {
        kcore_msg_block* next = queue->blocks->next;
        ktl_free(queue->blocks);
        queue->blocks = next;
    }
    if (queue->cond)
        kcore_cond_destroy(queue->cond);
    if (queue->mutex)
        kcore_mutex_destroy(queue->mutex);
    ktl_free(queue);
    return 0;
}

int kcore_msgq_send(kcore_msgq* queue, int32_t type, void* data) {
    if (!usable(queue))
        return 1;
    int rc = kcore_mutex_lock(queue->mutex);
    if (rc != 0)
        return rc;
    kcore_msg* msg = take_msg(queue);
    int pushed = 1;
    if (msg) {
        msg->type = type;
        msg->data = data;
        ktl_linkedlist* list = queue->fifo->value.ll;
        pushed = ktl_linkedlist_insert_item(list, ktl_linkedlist_head(list), &msg->node);
        if (pushed == 0)
            ++queue->count;
        else
            give_msg(queue, msg);
    }
    int waiting = queue->waiters;
    rc = pushed | kcore_mutex_unlock(queue->mutex);
    /* Waking after unlocking lets a woken receiver take the mutex at once;
     * nobody waiting means nobody to wake. */
    if (waiting > 0)
        rc |= kcore_cond_broadcast(queue->cond);
    return rc;
}

static int is_empty(const kcore_msgq* queue) {
    return queue->count == 0;
}

/* Waits under the mutex until a message is queued: not at all (t < 0),
 * without limit (t = 0), or until t milliseconds have passed. Returns: 0, or
 * KCORE_MSGQ_TIMEDOUT, or a condition error. */
static int await_message(kcore_msgq* queue, int timeout_ms) {
    if (timeout_ms < 0)
        return 0;
    if (timeout_ms == 0) {
        while (is_empty(queue)) {
            ++queue->waiters;
            int rc = kcore_cond_wait(queue->cond, queue->mutex);
            --queue->waiters;
            if (rc != 0)
                return rc;
        }
        return 0;
    }
    struct timeval now;
    gettimeofday(&now, NULL);
    kcore_timespec deadline;
    kcore_cond_deadline(&now, timeout_ms, &deadline);
    while (is_empty(queue)) {
        ++queue->waiters;
        int rc = kcore_cond_timedwait(queue->cond, queue->mutex, &deadline);
        --queue->waiters;
        if (rc == KCORE_COND_TIMEDOUT)
            return is_empty(queue) ? KCORE_MSGQ_TIMEDOUT : 0;
        if (rc != 0)
            return rc;
    }
    return 0;
}

static int receive(kcore_msgq* queue, int timeout_ms, int32_t* type, void** data, int take) {
    if (!usable(queue) || !type)
        return 1;
    int rc = kcore_mutex_lock(queue->mutex);
    if (rc != 0)
        return rc;
    int waited = await_message(queue, timeout_ms);
    *type = 0;
    if (data)
        *data = NULL;
    kcore_msg* msg = take ? take_oldest(queue) : oldest(queue);
    if (msg) {
        *type = msg->type;
        if (data)
            *data = msg->data;
        if (take)
            give_msg(queue, msg);
    }
    int unlocked = kcore_mutex_unlock(queue->mutex);
    if (waited == KCORE_MSGQ_TIMEDOUT)
        return KCORE_MSGQ_TIMEDOUT;
    return waited | unlocked;
}

int kcore_msgq_recv(kcore_msgq* queue, int timeout_ms, int32_t* type, void** data) {
    return receive(queue, timeout_ms, type, data, 1);
}

int kcore_msgq_peek(kcore_msgq* queue, int timeout_ms, int32_t* type, void** data) {
    return receive(queue, timeout_ms, type, data, 0);
}

int kcore_msgq_clear(kcore_msgq* queue) {
    if (!usable(queue))
        return 1;
    int rc = kcore_mutex_lock(queue->mutex);
    if (rc != 0)
        return rc;
    drop_messages(queue);
    return kcore_mutex_unlock(queue->mutex);
}

int kcore_msgq_size(kcore_msgq* queue, int* count) {
    if (!usable(queue) || !count)
        return 1;
    int rc = kcore_mutex_lock(queue->mutex);
    if (rc != 0)
        return rc;
    *count = queue->count;
    return kcore_mutex_unlock(queue->mutex);
}
