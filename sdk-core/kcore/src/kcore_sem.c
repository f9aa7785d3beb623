/* Semaphores: a process-local counter (mutex + condition) and named POSIX
 * semaphores. A created named semaphore gets a name of its own ("/" plus the
 * caller's name, process id and a sequence number) and is unlinked at once,
 * so nothing is left behind in the system and no other semaphore with the
 * caller's name is ever joined by accident. */
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kavro/kcore/kcore.h"
#include "kavro/ktl/ktl.h"

/* Offers one semaphore handle over two mechanisms, with the record's kind choosing the path in
   each operation. The local kind comes from kcore_sem_create and keeps its count under a mutex,
   with waiters sleeping on a condition; the named kind comes from kcore_sem_open and passes calls
   to the system semaphore. Failures are reported as 1 for a bad handle or as an errno value.
   Closing releases only a named handle, while destroying also frees the record, so destroy comes
   last and no thread may still be using the semaphore. */
enum { SEM_NAMED = 0, SEM_LOCAL = 1 };

typedef struct local_sem {
    pthread_mutex_t lock;
    pthread_cond_t available;
    int count;
} local_sem;

struct kcore_sem {
    /* Null for the local kind, and also once a named semaphore has been closed. */
    sem_t* named;
    int32_t kind;
    local_sem local;
    int32_t flag;
};

kcore_sem* kcore_sem_create(void* reserved, int count) {
    (void)reserved;
    if (count < 0)
        return NULL;
    kcore_sem* s = (kcore_sem*)ktl_calloc(1, sizeof *s);
    if (!s)
        return NULL;
    s->kind = SEM_LOCAL;
    if (pthread_mutex_init(&s->local.lock, NULL) != 0) {
        ktl_free(s);
        return NULL;
    }
    /* Each later failure undoes the earlier steps, so a null result leaves nothing allocated. */
    if (pthread_cond_init(&s->local.available, NULL) != 0) {
        pthread_mutex_destroy(&s->local.lock);
        ktl_free(s);
        return NULL;
    }
    s->local.count = count;
    return s;
}

/* "/" + the caller's name with any further "/" replaced, cut to fit. */
static void os_name(char* out, size_t size, const char* name, int unique) {
    /* Shared by all threads, hence the atomic increment: two creations at the same moment still
       get different names. */
    static unsigned long sequence = 0;
    char clean[200];
    size_t n = 0;
    /* Leading slashes are skipped because one is added below. For process 42 and the first
       sequence number, "//a/b" becomes "/a_b.42.1". */
    for (const char* p = name; *p == '/'; ++p)
        name = p + 1;
    /* At most 199 characters are kept, which leaves room in the caller's 256-byte path for the
       process id and sequence number that make the name unique. */
    for (; name[n] && n < sizeof clean - 1; ++n)
        clean[n] = name[n] == '/' ? '_' : name[n];
    clean[n] = '\0';
    if (unique)
        snprintf(out, size, "/%s.%ld.%lu", clean, (long)getpid(), __atomic_add_fetch(&sequence, 1, __ATOMIC_RELAXED));
    else
        snprintf(out, size, "/%s", clean);
}

kcore_sem* kcore_sem_open(const char* name, int flags, int mode, unsigned int value) {
    if (!name)
        return NULL;
    char path[256];
    sem_t* handle;
    if (flags & KCORE_SEM_CREATE) {
        os_name(path, sizeof path, name, 1);
        handle = sem_open(path, O_CREAT | O_EXCL, (mode_t)mode, value);
        /* Unlinking removes only the name; the open handle keeps working until it is closed. */
        if (handle != SEM_FAILED)
            sem_unlink(path);
    } else {
        os_name(path, sizeof path, name, 0);
        /* Without the create flag the semaphore must already exist, and mode and value are not
           used. */
        handle = sem_open(path, 0);
    }
    if (handle == SEM_FAILED)
        return NULL;
    kcore_sem* s = (kcore_sem*)ktl_calloc(1, sizeof *s);
    if (!s) {
        sem_close(handle);
        return NULL;
    }
    s->named = handle;
    s->kind = SEM_NAMED;
    return s;
}

int kcore_sem_wait(kcore_sem* s) {
    if (!s)
        return 1;
    if (s->kind == SEM_LOCAL) {
        pthread_mutex_lock(&s->local.lock);
        /* Rechecked after each wakeup, since a wait may end spuriously or another thread may take
           the unit first. */
        while (s->local.count == 0)
            pthread_cond_wait(&s->local.available, &s->local.lock);
        --s->local.count;
        pthread_mutex_unlock(&s->local.lock);
        return 0;
    }
    if (!s->named)
        return 1;
    /* A signal handler can interrupt the wait, which is not a failure, so the wait starts again. */
    while (sem_wait(s->named) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int kcore_sem_trywait(kcore_sem* s) {
    if (!s)
        return 1;
    if (s->kind == SEM_LOCAL) {
        /* The same code that sem_trywait sets for an exhausted semaphore, so both kinds report it
           alike. */
        int rc = EAGAIN;
        pthread_mutex_lock(&s->local.lock);
        if (s->local.count > 0) {
            --s->local.count;
            rc = 0;
        }
        pthread_mutex_unlock(&s->local.lock);
        return rc;
    }
    if (!s->named)
        return 1;
    return sem_trywait(s->named) == 0 ? 0 : errno;
}

int kcore_sem_post(kcore_sem* s) {
    if (!s)
        return 1;
    if (s->kind == SEM_LOCAL) {
        pthread_mutex_lock(&s->local.lock);
        ++s->local.count;
        /* One new unit can satisfy one waiter, so waking a single thread is enough. */
        pthread_cond_signal(&s->local.available);
        pthread_mutex_unlock(&s->local.lock);
        return 0;
    }
    if (!s->named)
        return 1;
    return sem_post(s->named) == 0 ? 0 : errno;
}

/* Reading the count is not supported: the result is 1 for both kinds and the output is left
   unwritten. */
int kcore_sem_getvalue(kcore_sem* s, int* out) {
    (void)s;
    (void)out;
    return 1;
}

/* The record stays allocated with a null handle, so later waits and posts on it return 1 until it
   is destroyed. */
int kcore_sem_close(kcore_sem* s) {
    if (!s || s->kind != SEM_NAMED || !s->named)
        return 1;
    int rc = sem_close(s->named) == 0 ? 0 : errno;
    s->named = NULL;
    return rc;
}

int kcore_sem_destroy(kcore_sem* s) {
    if (!s)
        return 1;
    if (s->kind == SEM_NAMED) {
        if (s->named)
            kcore_sem_close(s);
    } else {
        pthread_cond_destroy(&s->local.available);
        pthread_mutex_destroy(&s->local.lock);
    }
    ktl_free(s);
    return 0;
}
