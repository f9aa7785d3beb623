/*
 * Document arenas of the JSON layer (private to it).
 *
 * With the default allocator, a parsed document's nodes, keys and texts are
 * carved from a few large blocks owned by one arena rather than from one
 * malloc each. The tree stays what it always was: callers may still detach,
 * move, replace and delete any item, in any order.
 *
 * Every block is listed in a process-wide table, so that any pointer can be
 * told to lie in an arena or not. An arena counts its allocations not yet
 * released and frees its blocks when that count reaches zero. While its
 * document is intact (nothing was linked into or out of any of its items
 * through this layer), deleting the root frees every block at once, without
 * walking the tree.
 *
 * Threads: the table is guarded by its own lock. One arena is filled by the
 * one thread that parses; afterwards its counts are atomic, so parts of a
 * document may be released from different threads, as malloc'd ones could.
 */
#ifndef KAVRO_JSON_ARENA_H
#define KAVRO_JSON_ARENA_H

#include <stdatomic.h>
#include <stddef.h>

typedef struct json_arena_block {
    struct json_arena_block* next;
    size_t size; /* of the whole block, this header included */
} json_arena_block;

typedef struct json_arena {
    json_arena_block* blocks; /* newest first; the oldest holds this record */
    json_arena_block* last_held; /* where json_arena_holds last found a pointer */
    char* cursor;             /* free space of the newest ordinary block */
    char* limit;
    size_t next_block_size;
    size_t largest_block_size;
    size_t allocations; /* counted while parsing, then moved into live */
    atomic_size_t live; /* allocations not yet released */
    atomic_int intact;
    int sealed;
    /* Kept while a document is built (see cJSON_BeginBuild): its items, the
     * links made between them, and whether anything else happened to them
     * (a release, a detach, a link with another document's item). */
    size_t nodes;
    size_t links;
    int irregular;
    const void* root;
} json_arena;

/* A new arena, or null when memory runs out. */
json_arena* json_arena_create(void);

/* The same for a document built item by item on one thread: its blocks grow
 * larger, and until it is sealed a release only uncounts the allocation. */
json_arena* json_arena_create_for_build(void);

/* True when `p` lies in one of the arena's blocks. Only for the one thread
 * that fills the arena (no lock; it notes the block found). */
int json_arena_holds_slow(json_arena* arena, const void* p);

static inline int json_arena_holds(json_arena* arena, const void* p) {
    const json_arena_block* b = arena->last_held;
    const char* at = (const char*)p;
    if (b && at >= (const char*)b && at < (const char*)b + b->size)
        return 1;
    return json_arena_holds_slow(arena, p);
}

/* Frees every block of the arena (and the arena), whatever is still in use;
 * some blocks of the largest ordinary size are kept for later arenas. */
void json_arena_destroy(json_arena* arena);

/* Space for `size` bytes, aligned for any node, from a new block; null when
 * memory runs out. Called by json_arena_alloc when the current block is full. */
void* json_arena_alloc_slow(json_arena* arena, size_t size);

/* Space for `size` bytes, aligned for any node, or null when memory runs out. */
static inline void* json_arena_alloc(json_arena* arena, size_t size) {
    char* p;
    size = (size + 7) & ~(size_t)7;
    if (size > (size_t)(arena->limit - arena->cursor))
        return json_arena_alloc_slow(arena, size);
    p = arena->cursor;
    arena->cursor += size;
    arena->allocations++;
    return p;
}

/* Ends the parse or build that filled the arena: `root` is the document's
 * root, and `intact` says whether the arena holds exactly its tree. */
void json_arena_seal(json_arena* arena, const void* root, int intact);

/* The arena whose block holds `p`, or null (also for null). */
json_arena* json_arena_of(const void* p);

/* True when no arena exists, so that no pointer can lie in one. */
int json_arenas_none(void);

/* Releases one allocation of the arena; the last one frees the arena. */
void json_arena_release(json_arena* arena);

/* The document of the arena is no longer exactly its root's tree. */
void json_arena_touch(json_arena* arena);

/* True when `root` is the intact root of the arena's document. */
int json_arena_is_intact_root(const json_arena* arena, const void* root);

#endif
