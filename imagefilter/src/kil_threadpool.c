/* The row manager: one row of a filter per call of the pool's job. */
#include "kavro/kil/kil_threadpool.h"

#include <stdlib.h>

#include "kavro/kcore/kcore.h"

/* Shares the rows of one filter among the threads of a pool: each run takes the next row number
   under a mutex, then filters that row with the lock released, so rows can proceed side by side. A
   record goes through create, init, the job calls, deinit and destroy in that order, because
   destroy frees the record alone and not its lock. */
kil_threadpool_rowmgr* kil_threadpool_rowmgr_create(void) {
    return (kil_threadpool_rowmgr*)calloc(1, sizeof(kil_threadpool_rowmgr));
}

int kil_threadpool_rowmgr_init(kil_threadpool_rowmgr* record, kil_filter_tag* filter) {
    if (!record)
        return 1;
    /* A repeated init keeps the lock it finds and just restarts the rows. A new lock is stored
       after its own init succeeded, so a non-null lock is an initialised one. */
    if (!record->lock) {
        kcore_mutex* lock = kcore_mutex_create();
        if (!lock)
            return 1;
        if (kcore_mutex_init(lock, NULL) != 0) {
            kcore_mutex_destroy(lock);
            return 1;
        }
        record->lock = lock;
    }
    record->filter = filter;
    int32_t height = 0, width = 0;
    kil_filter_get_size(filter, &height, &width);
    record->next_row = 0;
    record->row_count = height;
    return 0;
}

int kil_threadpool_rowmgr_deinit(kil_threadpool_rowmgr* record) {
    if (!record)
        return 1;
    if (record->lock) {
        kcore_mutex_destroy(record->lock);
        record->lock = NULL;
    }
    record->next_row = 0;
    record->row_count = 0;
    return 0;
}

int kil_threadpool_rowmgr_destroy(kil_threadpool_rowmgr* record) {
    free(record);
    return 0;
}

int kil_threadpool_rowmgr_run(kil_threadpool_rowmgr* record) {
    if (!record || !record->lock || !record->filter)
        return 1;
    /* With a row_count of 3 the calls get rows 0, 1 and 2; the next one leaves row at -1 and
       returns 1, as a failed lock does. */
    int32_t row = -1;
    int locked = kcore_mutex_lock(record->lock);
    if (locked == 0 && record->next_row < record->row_count)
        row = record->next_row++;
    int unlocked = locked == 0 ? kcore_mutex_unlock(record->lock) : 0;
    if (row < 0)
        return 1 | unlocked;
    if (unlocked != 0)
        return unlocked;
    int32_t height = 0, width = 0;
    int sized = kil_filter_get_size(record->filter, &height, &width);
    return sized | kil_filter_run_ex(record->filter, row, row + 1, 0, width);
}

int kil_threadpool_rowmgr_job(void* context, void* argument) {
    (void)argument;
    return kil_threadpool_rowmgr_run((kil_threadpool_rowmgr*)context);
}

void* kil_threadpool_subrowmgr_create(void) {
    return NULL;
}

int kil_threadpool_subrowmgr_init(void* record, kil_filter_tag* filter) {
    (void)record;
    (void)filter;
    return 0;
}

int kil_threadpool_subrowmgr_deinit(void* record) {
    (void)record;
    return 0;
}

int kil_threadpool_subrowmgr_destroy(void* record) {
    (void)record;
    return 0;
}

int kil_threadpool_subrowmgr_run(void* record) {
    (void)record;
    return 0;
}
