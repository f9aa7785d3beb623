/* Stopwatch with clock-latency calibration. */
#include "kavro/kcore/kcore_stopwatch.h"

#include <sys/time.h>

#include "kavro/ktl/ktl.h"

/* Times intervals by reading the time of day as one count of microseconds and subtracting. The
   record carries the start time, the accumulated total and the calibrated latency between calls,
   and one driver function applies the requested mode bits to them. Being wall-clock time, a
   measured interval shifts if the system clock is set meanwhile. */
static int64_t now_usec(void) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

int64_t measure_latency(void) {
    int64_t a = now_usec();
    int64_t b = now_usec();
    return b - a;
}

struct kcore_stopwatch* kcore_stopwatch_create(void) {
    return (struct kcore_stopwatch*)ktl_calloc(1, sizeof(struct kcore_stopwatch));
}

int kcore_stopwatch_destroy(struct kcore_stopwatch* stopwatch) {
    ktl_free(stopwatch);
    return 0;
}

static int64_t since_start(const struct kcore_stopwatch* s) {
    return now_usec() - (s->start_sec * 1000000 + s->start_usec);
}

double kcore_stopwatch(struct kcore_stopwatch* s, int modes) {
    if (!s)
        return 0.0;
    double result = 0.0;
    if (modes & KCORE_STOPWATCH_CALIBRATE) {
        /* The least value is kept because interruptions can only lengthen a pair of reads, not
           reveal a lower cost. */
        int64_t least = measure_latency();
        for (int i = 0; i < 1000; ++i) {
            int64_t l = measure_latency();
            if (l < least)
                least = l;
        }
        s->latency = least;
    }
    if (modes & KCORE_STOPWATCH_RESET)
        s->accumulated = 0;
    if (modes & KCORE_STOPWATCH_START) {
        int64_t now = now_usec();
        s->start_sec = now / 1000000;
        s->start_usec = now % 1000000;
        s->flags |= KCORE_STOPWATCH_STARTED;
    }
    if (modes & KCORE_STOPWATCH_STOP) {
        /* The start time is kept, so START is needed before the next STOP or the earlier span is
           counted again. Started at 100 and stopped at 400 with latency 1, this accumulates 300
           and reports 0.000299 s. */
        s->accumulated += since_start(s);
        result = (double)(s->accumulated - s->latency) / 1e6;
    }
    if (modes & KCORE_STOPWATCH_READ)
        result = (double)(since_start(s) + s->accumulated) / 1e6;
    if (modes & KCORE_STOPWATCH_LATENCY)
        result = (double)s->latency / 1e6;
    return result;
}
