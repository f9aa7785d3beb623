/*
 * kcore stopwatch: accumulates wall-clock intervals in microseconds, with a
 * calibrated latency of reading the clock.
 *
 * Ownership: the caller owns the record (create/destroy). Threading: no
 * lock; one stopwatch belongs to one thread at a time.
 */
#ifndef KCORE_STOPWATCH_H
#define KCORE_STOPWATCH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode bits of kcore_stopwatch, applied in this order. */
enum {
    KCORE_STOPWATCH_CALIBRATE = 1, /* latency = least of 1,001 clock-read pairs */
    KCORE_STOPWATCH_RESET = 2,     /* accumulated time = 0 */
    KCORE_STOPWATCH_START = 4,     /* start time = now */
    KCORE_STOPWATCH_STOP = 8,      /* accumulate; result (accumulated - latency) s */
    KCORE_STOPWATCH_READ = 16,     /* result (since start + accumulated) s */
    KCORE_STOPWATCH_LATENCY = 32   /* result latency s */
};

#define KCORE_STOPWATCH_STARTED 4 /* flags bit set once started */

/* The record shares its name with the function that drives it, so it is
 * named by its struct tag. */
struct kcore_stopwatch {
    int64_t latency; /* microseconds */
    int64_t start_sec;
    int64_t start_usec;
    int64_t accumulated; /* microseconds */
    int32_t flags;
};

/* Returns: a zeroed stopwatch, or null. */
struct kcore_stopwatch* kcore_stopwatch_create(void);
/* Returns: 0 (a null stopwatch is ignored). */
int kcore_stopwatch_destroy(struct kcore_stopwatch* stopwatch);
/* Applies the mode bits. Returns: seconds from the last of the STOP, READ and
 * LATENCY bits given, 0 without any of them or for a null stopwatch. */
double kcore_stopwatch(struct kcore_stopwatch* stopwatch, int modes);
/* Returns: microseconds between two reads of the time of day in a row. */
int64_t measure_latency(void);

#ifdef __cplusplus
}
#endif

#endif /* KCORE_STOPWATCH_H */
