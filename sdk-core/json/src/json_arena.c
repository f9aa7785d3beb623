/* Document arenas of the JSON layer: blocks, and the table that finds them. */
#include "json_arena.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum {
    kFirstBlockSize = 4096,
    kLargestBlockSize = 64 * 1024, /* stays below malloc's mmap threshold */
    /* A built document (a whole message) is written once and dropped: fewer,
     * larger blocks keep the ownership checks of a build short. */
    kLargestBuildBlockSize = 1024 * 1024,
    /* Larger allocations get a block of their own. */
    kOwnBlockDivisor = 4,
    /* Blocks of the largest ordinary size kept for the next documents once
     * theirs is freed (16 MB): a long text parsed again and again (a media
     * list) takes its blocks back instead of growing the heap and handing
     * the pages back to the system on every parse. */
    kSpareBlocks = 256,
};

/* ------------------------------------------------------------ block table */

typedef struct {
    uintptr_t start;
    uintptr_t end;
    json_arena* arena;
} block_range;

static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;
static block_range* table;        /* sorted by start; guarded by table_lock */
static size_t table_count;        /* guarded by table_lock */
static size_t table_capacity;     /* guarded by table_lock */
static atomic_size_t arena_count; /* live arenas, read without the lock */
static json_arena_block* spare_blocks; /* of kLargestBlockSize; guarded by table_lock */
static size_t spare_count;             /* guarded by table_lock */

/* The index of the first range starting after `p`. Caller holds the lock. */
static size_t first_after(uintptr_t p) {
    size_t lo = 0, hi = table_count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (table[mid].start <= p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

static int table_add(const json_arena_block* block, json_arena* arena) {
    uintptr_t start = (uintptr_t)block;
    size_t at;
    int ok = 1;
    pthread_mutex_lock(&table_lock);
    if (table_count == table_capacity) {
        size_t capacity = table_capacity ? table_capacity * 2 : 64;
        block_range* grown = (block_range*)realloc(table, capacity * sizeof *table);
        if (grown) {
            table = grown;
            table_capacity = capacity;
        } else {
            ok = 0;
        }
    }
    if (ok) {
        at = first_after(start);
        memmove(table + at + 1, table + at, (table_count - at) * sizeof *table);
        table[at].start = start;
        table[at].end = start + block->size;
        table[at].arena = arena;
        table_count++;
    }
    pthread_mutex_unlock(&table_lock);
    return ok;
}

static void table_remove(const json_arena_block* blocks) {
    const json_arena_block* b;
    pthread_mutex_lock(&table_lock);
    for (b = blocks; b; b = b->next) {
        size_t at = first_after((uintptr_t)b);
        if (at > 0 && table[at - 1].start == (uintptr_t)b) {
            memmove(table + at - 1, table + at, (table_count - at) * sizeof *table);
            table_count--;
        }
    }
    pthread_mutex_unlock(&table_lock);
}

int json_arenas_none(void) {
    return atomic_load_explicit(&arena_count, memory_order_acquire) == 0;
}

json_arena* json_arena_of(const void* p) {
    json_arena* found = 0;
    size_t at;
    if (!p || json_arenas_none())
        return 0;
    pthread_mutex_lock(&table_lock);
    at = first_after((uintptr_t)p);
    if (at > 0 && (uintptr_t)p < table[at - 1].end)
        found = table[at - 1].arena;
    pthread_mutex_unlock(&table_lock);
    return found;
}

/* ----------------------------------------------------------------- arenas */

/* A block of `size` bytes (header included) linked first into the arena and
 * listed in the table; null when memory runs out. */
static json_arena_block* add_block(json_arena* arena, size_t size) {
    json_arena_block* block = 0;
    if (size == kLargestBlockSize) {
        pthread_mutex_lock(&table_lock);
        if ((block = spare_blocks) != 0) {
            spare_blocks = block->next;
            spare_count--;
        }
        pthread_mutex_unlock(&table_lock);
    }
    if (!block)
        block = (json_arena_block*)malloc(size);
    if (!block)
        return 0;
    block->size = size;
    block->next = arena->blocks;
    if (!table_add(block, arena)) {
        free(block);
        return 0;
    }
    arena->blocks = block;
    return block;
}

json_arena* json_arena_create(void) {
    json_arena_block* first;
    json_arena* arena;
    size_t record = (sizeof(json_arena_block) + sizeof(json_arena) + 7) & ~(size_t)7;
    first = (json_arena_block*)malloc(kFirstBlockSize);
    if (!first)
        return 0;
    first->size = kFirstBlockSize;
    first->next = 0;
    arena = (json_arena*)(first + 1);
    memset(arena, 0, sizeof *arena);
    arena->blocks = first;
    arena->cursor = (char*)first + record;
    arena->limit = (char*)first + kFirstBlockSize;
    arena->next_block_size = kFirstBlockSize * 2;
    arena->largest_block_size = kLargestBlockSize;
    atomic_init(&arena->live, 0);
    atomic_init(&arena->intact, 0);
    if (!table_add(first, arena)) {
        free(first);
        return 0;
    }
    atomic_fetch_add_explicit(&arena_count, 1, memory_order_release);
    return arena;
}

json_arena* json_arena_create_for_build(void) {
    json_arena* arena = json_arena_create();
    if (arena)
        arena->largest_block_size = kLargestBuildBlockSize;
    return arena;
}

int json_arena_holds_slow(json_arena* arena, const void* p) {
    json_arena_block* b;
    const uintptr_t at = (uintptr_t)p;
    for (b = arena->blocks; b; b = b->next)
        if (at >= (uintptr_t)b && at < (uintptr_t)b + b->size) {
            arena->last_held = b;
            return 1;
        }
    return 0;
}

void json_arena_destroy(json_arena* arena) {
    json_arena_block *b = arena->blocks, *next;
    table_remove(b);
    atomic_fetch_sub_explicit(&arena_count, 1, memory_order_release);
    /* The oldest block, which holds the arena record, comes last. Blocks of
     * the largest ordinary size are kept as spares while there is room. */
    pthread_mutex_lock(&table_lock);
    for (; b; b = next) {
        next = b->next;
        if (b->size == kLargestBlockSize && spare_count < kSpareBlocks) {
            b->next = spare_blocks;
            spare_blocks = b;
            spare_count++;
        } else {
            free(b);
        }
    }
    pthread_mutex_unlock(&table_lock);
}

void* json_arena_alloc_slow(json_arena* arena, size_t size) {
    json_arena_block* block;
    char* p;
    if (size > arena->next_block_size / kOwnBlockDivisor) {
        if (size > SIZE_MAX - sizeof(json_arena_block))
            return 0;
        block = add_block(arena, sizeof(json_arena_block) + size);
        if (!block)
            return 0;
        arena->allocations++;
        return block + 1;
    }
    block = add_block(arena, arena->next_block_size);
    if (!block)
        return 0;
    if (arena->next_block_size < arena->largest_block_size)
        arena->next_block_size *= 2;
    p = (char*)(block + 1);
    arena->cursor = p + size;
    arena->limit = (char*)block + block->size;
    arena->allocations++;
    return p;
}

void json_arena_seal(json_arena* arena, const void* root, int intact) {
    arena->root = root;
    arena->sealed = 1;
    atomic_store(&arena->live, arena->allocations);
    atomic_store(&arena->intact, intact);
}

void json_arena_release(json_arena* arena) {
    if (!arena->sealed) {
        /* Still being built, by the releasing thread: the seal counts what
         * is left, and frees the arena when nothing is. */
        arena->allocations--;
        arena->irregular = 1;
        return;
    }
    if (atomic_fetch_sub(&arena->live, 1) == 1)
        json_arena_destroy(arena);
}

void json_arena_touch(json_arena* arena) {
    atomic_store_explicit(&arena->intact, 0, memory_order_relaxed);
}

int json_arena_is_intact_root(const json_arena* arena, const void* root) {
    return arena->root == root && atomic_load_explicit(&arena->intact, memory_order_relaxed);
}
