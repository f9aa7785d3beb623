/* The platform objects behind the kcore handles. */
#ifndef KCORE_INTERNAL_H
#define KCORE_INTERNAL_H

#include <pthread.h>

struct kcore_mutex {
    pthread_mutex_t m;
};

struct kcore_mutexattr {
    pthread_mutexattr_t attr;
};

struct kcore_cond {
    pthread_cond_t c;
};

#endif
