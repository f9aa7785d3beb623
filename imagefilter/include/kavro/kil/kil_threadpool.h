/*
 * The row-parallel runner of the image-filter library: the job the kcore
 * thread pool runs for a filter in the CPU run mode. Each call claims the
 * next row of the filter's working size under the manager's lock and runs
 * the filter on that one row over the full width.
 *
 * Ownership: the manager owns its lock (made by the first init, kept until
 * deinit); the filter it runs is borrowed.
 *
 * Threading: init and deinit are called while no pool runs the manager; the
 * job may run on any number of pool threads at once. None of these
 * operations records the library's last error themselves.
 */
#ifndef KAVRO_KIL_THREADPOOL_H
#define KAVRO_KIL_THREADPOOL_H

#include <stdint.h>

#include "kavro/kil/kil_filter.h"

#ifdef __cplusplus
extern "C" {
#endif

struct kcore_mutex;

/* The row manager. Field order is part of the interface. */
typedef struct kil_threadpool_rowmgr {
    kil_filter_tag* filter;
    struct kcore_mutex* lock; /* guards next_row and row_count */
    int32_t next_row;
    int32_t row_count;
} kil_threadpool_rowmgr;

/* Returns: a cleared record, or null when memory is short. */
kil_threadpool_rowmgr* kil_threadpool_rowmgr_create(void);
/* Makes the lock when there is none, stores the filter, and deals its
 * working size's rows from 0. Returns: 0, or 1 for a null record or a lock
 * that cannot be made. */
int kil_threadpool_rowmgr_init(kil_threadpool_rowmgr* record, kil_filter_tag* filter);
/* Destroys the lock and clears the counters. Returns: 0, or 1 for null. */
int kil_threadpool_rowmgr_deinit(kil_threadpool_rowmgr* record);
/* Frees the record (deinit first). Returns: 0. */
int kil_threadpool_rowmgr_destroy(kil_threadpool_rowmgr* record);
/* Claims the next row and runs the filter on it. Returns: 0 after a row
 * ran; non-zero when no row was left, the record is not initialised, or
 * locking failed. */
int kil_threadpool_rowmgr_run(kil_threadpool_rowmgr* record);
/* The kcore pool's job form of kil_threadpool_rowmgr_run: the manager is
 * the job's context. Returns: as kil_threadpool_rowmgr_run. */
int kil_threadpool_rowmgr_job(void* context, void* argument);

/* The sub-row manager: the same operations, none doing anything.
 * Returns: null (create) or 0. */
void* kil_threadpool_subrowmgr_create(void);
int kil_threadpool_subrowmgr_init(void* record, kil_filter_tag* filter);
int kil_threadpool_subrowmgr_deinit(void* record);
int kil_threadpool_subrowmgr_destroy(void* record);
int kil_threadpool_subrowmgr_run(void* record);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_THREADPOOL_H */
