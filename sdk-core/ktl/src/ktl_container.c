/* Containers: list, stack and dictionary over a doubly linked list. */
#include "ktl_internal.h"

#include <stdio.h>
#include <string.h>

/* Implements four container kinds, list, stack, FIFO and dictionary, as ktl_obj records whose
   value.ll points at one linked list. A sequence node holds a ktl_obj, a dictionary node holds a
   ktl_dict_entry with key and value, and obj->type decides which of the two applies. The owns flag
   tells whether a record frees that list and its elements or only borrows them from the container
   it was copied from. Stack and FIFO both push at the front; the stack pops there too, while the
   FIFO pops at the tail. Most public functions are generated by macros or are thin typed wrappers
   around the static helpers. */
static void destroy_element(ktl_obj* container, void* element) {
    if (container->type == KTL_TYPE_DICT) {
        ktl_dict_entry* entry = (ktl_dict_entry*)element;
        if (entry) {
            ktl_obj_destroy(entry->key);
            ktl_obj_destroy(entry->value);
            ktl_free(entry);
        }
    } else {
        ktl_obj_destroy((ktl_obj*)element);
    }
}

/* Destroys every element of an owned list and frees its nodes. */
static void destroy_elements(ktl_obj* obj) {
    ktl_linkedlist* ll = obj->value.ll;
    if (!ll)
        return;
    /* Reading n->next after the call works because destroy_element frees the element and not the
       node. */
    for (ktl_linkedlist_node* n = ll->head; n; n = n->next)
        destroy_element(obj, n->element);
    /* The elements have to go first, since clearing frees the nodes that point at them. The list
       record itself survives, empty, so container_clear can keep using it. */
    ktl_linkedlist_clear(ll);
}

/* Declared ahead because copy and deepcopy call it, while its body needs the addresses of those
   same functions for the vt slots. */
static int container_install(ktl_obj* obj, int32_t type, int with_list);

/* Releases the contents but not the record: type and the vt slots stay, and value.ll becomes NULL.
   A borrowed list is merely forgotten, since its owner still uses it. With owns cleared, a second
   call frees nothing. */
static int container_deinit(ktl_obj* obj) {
    if (!ktl__is_container(obj))
        return 1;
    if (obj->owns) {
        destroy_elements(obj);
        ktl_linkedlist_destroy(obj->value.ll);
    }
    obj->value.ll = NULL;
    obj->owns = 0;
    return 0;
}

/* An owner keeps its list record, so copies borrowing that list see it empty as well. A borrower
   must not empty the shared list and gets a new one of its own; the same path gives a list back to
   a container that was deinitialised. */
static int container_clear(ktl_obj* obj) {
    if (!ktl__is_container(obj))
        return 1;
    if (obj->owns) {
        destroy_elements(obj);
        return 0;
    }
    /* A copy sharing another container's elements lets go of them. */
    ktl_linkedlist* ll = ktl_linkedlist_create();
    /* Tested before value.ll is overwritten, so when memory runs out the container still has its
       former list. */
    if (!ll)
        return 1;
    obj->value.ll = ll;
    obj->owns = 1;
    return 0;
}

/* Shallow copy: both records point at the same list afterwards, so an element appended through one
   shows up in the other. The target does not own the list, which means the source must stay alive
   and initialised for as long as the target is used. Use container_deepcopy for independent
   contents. */
static int container_copy(ktl_obj* obj, ktl_obj* target) {
    if (!ktl__is_container(obj) || !target)
        return 1;
    /* Without this test the deinit below would free the very list that is about to be shared. */
    if (obj == target)
        return 0;
    ktl_obj_deinit(target);
    /* The result can be ignored: target is known to be non-NULL, and with_list 0 allocates
       nothing. */
    container_install(target, obj->type, 0);
    target->value.ll = obj->value.ll;
    target->owns = 0;
    return 0;
}

/* Builds a new element in the shape the container needs: a ktl_obj for a sequence, or an entry
   with its own key and value for a dictionary. NULL means nothing was built, and a half-built
   entry has already been released. */
static void* copy_element(ktl_obj* container, void* element) {
    if (container->type != KTL_TYPE_DICT)
        return ktl_obj_create(KTL_TYPE_OBJECT, element, NULL);
    ktl_dict_entry* from = (ktl_dict_entry*)element;
    if (!from)
        return NULL;
    ktl_dict_entry* entry = (ktl_dict_entry*)ktl_calloc(1, sizeof *entry);
    if (!entry)
        return NULL;
    entry->key = ktl_obj_create(KTL_TYPE_OBJECT, from->key, NULL);
    entry->value = ktl_obj_create(KTL_TYPE_OBJECT, from->value, NULL);
    /* One half may exist without the other, so the entry goes through destroy_element; a plain
       ktl_free would leak that half. */
    if (!entry->key || !entry->value) {
        destroy_element(container, entry);
        return NULL;
    }
    return entry;
}

/* Replaces the target's contents with copies that the target owns. A source without a list is
   refused before the target is touched. A failure halfway returns 1 and leaves the elements copied
   so far in the target: if the third of five fails, it holds two. */
static int container_deepcopy(ktl_obj* obj, ktl_obj* target) {
    if (!ktl__is_container(obj) || !target || !obj->value.ll)
        return 1;
    if (obj == target)
        return 0;
    ktl_obj_deinit(target);
    if (container_install(target, obj->type, 1) != 0)
        return 1;
    for (ktl_linkedlist_node* n = obj->value.ll->head; n; n = n->next) {
        void* copy = copy_element(obj, n->element);
        if (!copy)
            return 1;
        /* Appending after the current tail keeps the source order. On the first pass the tail is
           NULL, which ktl_linkedlist_append accepts only for an empty list. */
        if (ktl_linkedlist_append(target->value.ll, target->value.ll->tail, copy) != 0) {
            /* The copy is in no list yet, so nothing else would free it. Passing obj works because
               source and target have the same type. */
            destroy_element(obj, copy);
            return 1;
        }
    }
    return 0;
}

/* Counts by walking the list, so the cost grows with the length. After deinit value.ll is NULL,
   and the call returns 1 instead of reporting a size of 0. */
static int container_size(ktl_obj* obj, int* out) {
    if (!ktl__is_container(obj))
        return 1;
    return ktl_linkedlist_size(obj->value.ll, out);
}

/* Deinit leaves the record ready for another init; this frees the record as well, so the pointer
   must not be used afterwards. */
static int container_destroy(ktl_obj* obj) {
    if (!ktl__is_container(obj))
        return 1;
    return ktl__release(obj);
}

int ktl_list_dump(ktl_obj* obj) {
    return obj ? 0 : 1;
}

/* Turns raw memory into a container of the given kind. The memset discards whatever the record
   held without freeing it, so a live container has to be deinitialised first, as copy and deepcopy
   do. With with_list 0 the caller must fill in value.ll and owns. */
static int container_install(ktl_obj* obj, int32_t type, int with_list) {
    if (!obj)
        return 1;
    memset(obj, 0, sizeof *obj);
    obj->type = type;
    /* Init differs per kind because it has to supply the type code; most other slots share one
       function that reads the type from the record. A type matching none of the first three gets
       the stack's init, so a new kind needs its own branch here. */
    obj->vt.init = type == KTL_TYPE_DICT   ? ktl_dict_init
                   : type == KTL_TYPE_LIST ? ktl_list_init
                   : type == KTL_TYPE_FIFO ? ktl_fifo_init
                                           : ktl_stack_init;
    obj->vt.deinit = container_deinit;
    obj->vt.copy = container_copy;
    obj->vt.deepcopy = container_deepcopy;
    obj->vt.clear = container_clear;
    obj->vt.serialize_json = ktl__serialize_nothing;
    obj->vt.serialize_xml = ktl__serialize_nothing;
    obj->vt.size = container_size;
    obj->vt.dump = type == KTL_TYPE_LIST ? ktl_list_dump : type == KTL_TYPE_FIFO ? ktl_fifo_dump : NULL;
    obj->vt.destroy = container_destroy;
    if (with_list) {
        obj->value.ll = ktl_linkedlist_create();
        if (!obj->value.ll)
            return 1;
        /* Set only once the list exists, so after a failed allocation deinit finds owns at 0 and
           leaves the NULL list alone. */
        obj->owns = 1;
    }
    return 0;
}

/* Generates the public functions of one kind, each forwarding to the shared code above. CODE is
   used only by init and create; the others go by the type stored in the record and do not compare
   it with T. When install fails, create frees the bare record, because no list exists at that
   point. */
#define KTL_CONTAINER(T, CODE)                                   \
    int ktl_##T##_init(ktl_obj* obj) {                           \
        return container_install(obj, CODE, 1);                  \
    }                                                            \
    int ktl_##T##_deinit(ktl_obj* obj) {                         \
        return container_deinit(obj);                            \
    }                                                            \
    int ktl_##T##_copy(ktl_obj* obj, ktl_obj* target) {          \
        return container_copy(obj, target);                      \
    }                                                            \
    int ktl_##T##_deepcopy(ktl_obj* obj, ktl_obj* target) {      \
        return container_deepcopy(obj, target);                  \
    }                                                            \
    int ktl_##T##_clear(ktl_obj* obj) {                          \
        return container_clear(obj);                             \
    }                                                            \
    int ktl_##T##_serialize_json(ktl_obj* obj, char* b, int s) { \
        return ktl__serialize_nothing(obj, b, s);                \
    }                                                            \
    int ktl_##T##_serialize_xml(ktl_obj* obj, char* b, int s) {  \
        return ktl__serialize_nothing(obj, b, s);                \
    }                                                            \
    int ktl_##T##_size(ktl_obj* obj, int* out) {                 \
        return container_size(obj, out);                         \
    }                                                            \
    int ktl_##T##_destroy(ktl_obj* obj) {                        \
        return container_destroy(obj);                           \
    }                                                            \
    ktl_obj* ktl_##T##_create(void) {                            \
        ktl_obj* obj = ktl_obj_alloc();                          \
        if (obj && container_install(obj, CODE, 1) != 0) {       \
            ktl_free(obj);                                       \
            return NULL;                                         \
        }                                                        \
        return obj;                                              \
    }

KTL_CONTAINER(list, KTL_TYPE_LIST)
KTL_CONTAINER(stack, KTL_TYPE_STACK)
KTL_CONTAINER(dict, KTL_TYPE_DICT)
KTL_CONTAINER(fifo, KTL_TYPE_FIFO)

/* ---- list and stack ---- */

static int is_sequence(ktl_obj* obj, int32_t type) {
    /* Guards each use of value.ll. The type must match exactly, so a stack handed to a list
       function is refused, and so is a container whose list is gone after deinit. The FIFO and
       dictionary functions rely on it too. */
    return obj && obj->type == type && obj->value.ll;
}

/* Takes element over on success and failure alike: it ends up in the list or is destroyed, so
   callers never free it. A NULL element is a failed creation, passed on as 1. */
static int seq_insert_obj(ktl_obj* seq, int position, ktl_obj* element) {
    if (!element)
        return 1;
    /* When no node is at the position this is NULL, and the list then inserts at the end: with two
       elements, position 5 puts the new one at index 2. */
    ktl_linkedlist_node* before = ktl__node_at(seq, position);
    if (ktl_linkedlist_insert(seq->value.ll, before, element) != 0) {
        ktl_obj_destroy(element);
        return 1;
    }
    return 0;
}

/* Follows the ownership rule of seq_insert_obj. It uses the stored tail, so no position has to be
   looked up. */
static int seq_append_obj(ktl_obj* seq, ktl_obj* element) {
    if (!element)
        return 1;
    if (ktl_linkedlist_append(seq->value.ll, seq->value.ll->tail, element) != 0) {
        ktl_obj_destroy(element);
        return 1;
    }
    return 0;
}

/* Wraps value in a new ktl_obj and inserts that. The int, bool and double wrappers pass the
   address of their own parameter, which is gone once they return; the string, void pointer and
   object wrappers pass the pointer itself. */
static int seq_insert(ktl_obj* seq, int32_t kind, int position, int32_t type, void* value) {
    if (!is_sequence(seq, kind))
        return 1;
    return seq_insert_obj(seq, position, ktl_obj_create(type, value, NULL));
}

static int seq_append(ktl_obj* seq, int32_t kind, int32_t type, void* value) {
    /* Checked before ktl_obj_create runs, so a rejected call leaves no object to clean up. */
    if (!is_sequence(seq, kind))
        return 1;
    return seq_append_obj(seq, ktl_obj_create(type, value, NULL));
}

/* Leaves delivery as the requested type to ktl_obj_get. In the get_string wrappers size is the
   address of a by-value parameter, so anything stored through it stays inside the wrapper. */
static int seq_get(ktl_obj* seq, int32_t kind, int position, int32_t type, void* out, int* size) {
    if (!is_sequence(seq, kind))
        return 1;
    ktl_linkedlist_node* n = ktl__node_at(seq, position);
    if (!n)
        return 1;
    return ktl_obj_get((ktl_obj*)n->element, type, out, size);
}

/* Later elements move down by one position: removing position 1 from A, B, C leaves C at position
   1. */
static int seq_remove(ktl_obj* seq, int32_t kind, int position) {
    if (!is_sequence(seq, kind))
        return 1;
    ktl_linkedlist_node* n = ktl__node_at(seq, position);
    if (!n)
        return 1;
    /* The node still points at the destroyed element for a moment. That does no harm, because
       ktl_linkedlist_remove works on the links and never looks at the element. */
    ktl_obj_destroy((ktl_obj*)n->element);
    return ktl_linkedlist_remove(seq->value.ll, n);
}

/* Reports the stored type, so a caller can pick the matching getter before reading. */
static int seq_get_type(ktl_obj* seq, int32_t kind, int position, int32_t* out) {
    if (!is_sequence(seq, kind) || !out)
        return 1;
    ktl_linkedlist_node* n = ktl__node_at(seq, position);
    if (!n || !n->element)
        return 1;
    *out = ((ktl_obj*)n->element)->type;
    return 0;
}

/* Typed insert, append and get of one sequence kind. */
#define KTL_SEQ_TYPED(T, CODE)                                                   \
    int ktl_##T##_insert(ktl_obj* s, int pos, int32_t type, void* v) {           \
        return seq_insert(s, CODE, pos, type, v);                                \
    }                                                                            \
    int ktl_##T##_insert_string(ktl_obj* s, int pos, const char* v) {            \
        return seq_insert(s, CODE, pos, KTL_TYPE_STRING, (void*)v);              \
    }                                                                            \
    int ktl_##T##_insert_int(ktl_obj* s, int pos, int32_t v) {                   \
        return seq_insert(s, CODE, pos, KTL_TYPE_INT, &v);                       \
    }                                                                            \
    int ktl_##T##_insert_bool(ktl_obj* s, int pos, int32_t v) {                  \
        return seq_insert(s, CODE, pos, KTL_TYPE_BOOL, &v);                      \
    }                                                                            \
    int ktl_##T##_insert_double(ktl_obj* s, int pos, double v) {                 \
        return seq_insert(s, CODE, pos, KTL_TYPE_DOUBLE, &v);                    \
    }                                                                            \
    int ktl_##T##_insert_voidptr(ktl_obj* s, int pos, void* v) {                 \
        return seq_insert(s, CODE, pos, KTL_TYPE_VOIDPTR, v);                    \
    }                                                                            \
    int ktl_##T##_insert_object(ktl_obj* s, int pos, ktl_obj* v) {               \
        return seq_insert(s, CODE, pos, KTL_TYPE_OBJECT, v);                     \
    }                                                                            \
    int ktl_##T##_append(ktl_obj* s, int32_t type, void* v) {                    \
        return seq_append(s, CODE, type, v);                                     \
    }                                                                            \
    int ktl_##T##_append_string(ktl_obj* s, const char* v) {                     \
        return seq_append(s, CODE, KTL_TYPE_STRING, (void*)v);                   \
    }                                                                            \
    int ktl_##T##_append_int(ktl_obj* s, int32_t v) {                            \
        return seq_append(s, CODE, KTL_TYPE_INT, &v);                            \
    }                                                                            \
    int ktl_##T##_append_bool(ktl_obj* s, int32_t v) {                           \
        return seq_append(s, CODE, KTL_TYPE_BOOL, &v);                           \
    }                                                                            \
    int ktl_##T##_append_double(ktl_obj* s, double v) {                          \
        return seq_append(s, CODE, KTL_TYPE_DOUBLE, &v);                         \
    }                                                                            \
    int ktl_##T##_append_voidptr(ktl_obj* s, void* v) {                          \
        return seq_append(s, CODE, KTL_TYPE_VOIDPTR, v);                         \
    }                                                                            \
    int ktl_##T##_append_object(ktl_obj* s, ktl_obj* v) {                        \
        return seq_append(s, CODE, KTL_TYPE_OBJECT, v);                          \
    }                                                                            \
    int ktl_##T##_get(ktl_obj* s, int pos, int32_t type, void* out, int* size) { \
        return seq_get(s, CODE, pos, type, out, size);                           \
    }                                                                            \
    int ktl_##T##_get_string(ktl_obj* s, int pos, char* buf, int size) {         \
        return seq_get(s, CODE, pos, KTL_TYPE_STRING, buf, &size);               \
    }                                                                            \
    int ktl_##T##_get_int(ktl_obj* s, int pos, int32_t* out) {                   \
        return seq_get(s, CODE, pos, KTL_TYPE_INT, out, NULL);                   \
    }                                                                            \
    int ktl_##T##_get_bool(ktl_obj* s, int pos, int32_t* out) {                  \
        return seq_get(s, CODE, pos, KTL_TYPE_BOOL, out, NULL);                  \
    }                                                                            \
    int ktl_##T##_get_double(ktl_obj* s, int pos, double* out) {                 \
        return seq_get(s, CODE, pos, KTL_TYPE_DOUBLE, out, NULL);                \
    }                                                                            \
    int ktl_##T##_get_voidptr(ktl_obj* s, int pos, void** out) {                 \
        return seq_get(s, CODE, pos, KTL_TYPE_VOIDPTR, out, NULL);               \
    }                                                                            \
    int ktl_##T##_get_object(ktl_obj* s, int pos, ktl_obj** out) {               \
        return seq_get(s, CODE, pos, KTL_TYPE_OBJECT, out, NULL);                \
    }                                                                            \
    int ktl_##T##_remove(ktl_obj* s, int pos) {                                  \
        return seq_remove(s, CODE, pos);                                         \
    }                                                                            \
    int ktl_##T##_get_type(ktl_obj* s, int pos, int32_t* out) {                  \
        return seq_get_type(s, CODE, pos, out);                                  \
    }

/* Only list and stack get this full set of typed functions; the FIFO has its own set further down. */
KTL_SEQ_TYPED(list, KTL_TYPE_LIST)
KTL_SEQ_TYPED(stack, KTL_TYPE_STACK)

int ktl_stack_push(ktl_obj* s, int32_t type, void* v) {
    /* Position 0 is the top of the stack: pushing 1, 2, 3 leaves 3 in front, and ktl_stack_pop
       returns 3 first. */
    return seq_insert(s, KTL_TYPE_STACK, 0, type, v);
}
int ktl_stack_push_string(ktl_obj* s, const char* v) {
    return ktl_stack_insert_string(s, 0, v);
}
int ktl_stack_push_int(ktl_obj* s, int32_t v) {
    return ktl_stack_insert_int(s, 0, v);
}
int ktl_stack_push_bool(ktl_obj* s, int32_t v) {
    return ktl_stack_insert_bool(s, 0, v);
}
int ktl_stack_push_double(ktl_obj* s, double v) {
    return ktl_stack_insert_double(s, 0, v);
}
int ktl_stack_push_voidptr(ktl_obj* s, void* v) {
    return ktl_stack_insert_voidptr(s, 0, v);
}
int ktl_stack_push_object(ktl_obj* s, ktl_obj* v) {
    return ktl_stack_insert_object(s, 0, v);
}

/* Reads the value before destroying the entry. A failed read returns early, so an entry that
   cannot be delivered as the requested type stays on top and can be popped with another type. */
int ktl_stack_pop(ktl_obj* stack, int32_t type, void* out, int* size) {
    int rc = seq_get(stack, KTL_TYPE_STACK, 0, type, out, size);
    if (rc != 0)
        return rc;
    return seq_remove(stack, KTL_TYPE_STACK, 0);
}

/* Writes *out for strings only, as the length without the terminator: "abc" gives 3, so a buffer
   for it needs 4 bytes. */
static int seq_get_size(ktl_obj* seq, int32_t kind, int position, int* out) {
    if (!is_sequence(seq, kind) || !out)
        return 1;
    ktl_linkedlist_node* n = ktl__node_at(seq, position);
    if (!n || !n->element)
        return 1;
    ktl_obj* e = (ktl_obj*)n->element;
    if (e->type == KTL_TYPE_STRING && e->value.s)
        *out = (int)strlen(e->value.s);
    return 0;
}

/* Prints each entry from the front as "index: text", the text cut to
 * limit - 1 characters. */
static int seq_dump(ktl_obj* seq, int32_t kind, int limit) {
    if (!is_sequence(seq, kind))
        return 1;
    int pos = 0;
    char text[80];
    /* Keeps limit within the buffer. The callers here pass 75 and 76, so at most 74 or 75
       characters of an entry are shown. */
    if (limit > (int)sizeof text)
        limit = (int)sizeof text;
    for (ktl_linkedlist_node* n = seq->value.ll->head; n; n = n->next, ++pos) {
        /* The result of ktl_obj_get_string is not checked, so the text is emptied first; otherwise
           an entry that yields no text could print the one before it. */
        text[0] = '\0';
        ktl_obj_get_string((ktl_obj*)n->element, text, limit);
        printf("%d: %s\n", pos, text);
    }
    return 0;
}

int ktl_stack_get_size(ktl_obj* stack, int position, int* out) {
    return seq_get_size(stack, KTL_TYPE_STACK, position, out);
}

int ktl_stack_dump(ktl_obj* stack) {
    return seq_dump(stack, KTL_TYPE_STACK, 75);
}

/* ---- FIFO ---- */

int ktl_fifo_insert(ktl_obj* f, int pos, int32_t type, void* v) {
    /* Position 0 is the newest entry. A position past the end puts the value at the tail, where it
       becomes the next one to pop. */
    return seq_insert(f, KTL_TYPE_FIFO, pos, type, v);
}
/* Enters at the head while fifo_read takes from the tail, which gives first in, first out: after
   pushing 1, 2, 3 the list runs 3, 2, 1 and a pop returns 1. */
int ktl_fifo_push(ktl_obj* f, int32_t type, void* v) {
    return seq_insert(f, KTL_TYPE_FIFO, 0, type, v);
}
int ktl_fifo_push_string(ktl_obj* f, const char* v) {
    return ktl_fifo_push(f, KTL_TYPE_STRING, (void*)v);
}
int ktl_fifo_push_int(ktl_obj* f, int32_t v) {
    return ktl_fifo_push(f, KTL_TYPE_INT, &v);
}
int ktl_fifo_push_bool(ktl_obj* f, int32_t v) {
    return ktl_fifo_push(f, KTL_TYPE_BOOL, &v);
}
int ktl_fifo_push_double(ktl_obj* f, double v) {
    return ktl_fifo_push(f, KTL_TYPE_DOUBLE, &v);
}
int ktl_fifo_push_void(ktl_obj* f, void* v) {
    return ktl_fifo_push(f, KTL_TYPE_VOIDPTR, v);
}
int ktl_fifo_push_object(ktl_obj* f, ktl_obj* v) {
    return ktl_fifo_push(f, KTL_TYPE_OBJECT, v);
}

/* Queues a ready-made object without wrapping it in a new one. The entry is taken over whatever
   the result: it is destroyed here when the FIFO is unusable, and by seq_insert_obj when the
   insert fails. After a return of 1 the caller must neither use nor free it. */
int ktl_fifo_push_entry(ktl_obj* fifo, ktl_obj* entry) {
    if (!is_sequence(fifo, KTL_TYPE_FIFO)) {
        ktl_obj_destroy(entry);
        return 1;
    }
    return seq_insert_obj(fifo, 0, entry);
}

/* Reads the oldest entry; with take, removes it as well. An object entry is
 * handed over (take) or lent (peek) rather than converted. */
static int fifo_read(ktl_obj* fifo, int32_t type, void* out, int* size, int take) {
    if (!is_sequence(fifo, KTL_TYPE_FIFO) || !out)
        return 1;
    ktl_linkedlist_node* n = fifo->value.ll->tail;
    if (!n)
        return 1;
    ktl_obj* e = (ktl_obj*)n->element;
    /* Bypasses ktl_obj_get so that the caller receives the stored object itself. With take only
       the node is freed, and the caller has to destroy the object later. After a peek it still
       belongs to the list and is valid only until the entry is removed. */
    if (type == KTL_TYPE_OBJECT) {
        *(ktl_obj**)out = e;
        return take ? ktl_linkedlist_remove(fifo->value.ll, n) : 0;
    }
    int rc = ktl_obj_get(e, type, out, size);
    /* A failed read leaves the entry queued, so the pop can be repeated with another type or a
       larger buffer. */
    if (rc != 0 || !take)
        return rc;
    /* Out of the list nothing refers to the entry any more, also when the
     * list is shared with the FIFO this one was copied from. */
    ktl_obj_destroy(e);
    return ktl_linkedlist_remove(fifo->value.ll, n);
}

int ktl_fifo_pop(ktl_obj* f, int32_t type, void* out, int* size) {
    return fifo_read(f, type, out, size, 1);
}
int ktl_fifo_pop_string(ktl_obj* f, char* buf, int size) {
    return fifo_read(f, KTL_TYPE_STRING, buf, &size, 1);
}
int ktl_fifo_pop_int(ktl_obj* f, int32_t* out) {
    return fifo_read(f, KTL_TYPE_INT, out, NULL, 1);
}
int ktl_fifo_pop_bool(ktl_obj* f, int32_t* out) {
    return fifo_read(f, KTL_TYPE_BOOL, out, NULL, 1);
}
int ktl_fifo_pop_double(ktl_obj* f, double* out) {
    return fifo_read(f, KTL_TYPE_DOUBLE, out, NULL, 1);
}
int ktl_fifo_pop_object(ktl_obj* f, ktl_obj** out) {
    return fifo_read(f, KTL_TYPE_OBJECT, out, NULL, 1);
}
int ktl_fifo_pop_void(ktl_obj* f, void** out) {
    return fifo_read(f, KTL_TYPE_VOIDPTR, out, NULL, 1);
}
int ktl_fifo_peek(ktl_obj* f, int32_t type, void* out, int* size) {
    return fifo_read(f, type, out, size, 0);
}
int ktl_fifo_peek_string(ktl_obj* f, char* buf, int size) {
    return fifo_read(f, KTL_TYPE_STRING, buf, &size, 0);
}
int ktl_fifo_peek_int(ktl_obj* f, int32_t* out) {
    return fifo_read(f, KTL_TYPE_INT, out, NULL, 0);
}
int ktl_fifo_peek_bool(ktl_obj* f, int32_t* out) {
    return fifo_read(f, KTL_TYPE_BOOL, out, NULL, 0);
}
int ktl_fifo_peek_double(ktl_obj* f, double* out) {
    return fifo_read(f, KTL_TYPE_DOUBLE, out, NULL, 0);
}
int ktl_fifo_peek_object(ktl_obj* f, ktl_obj** out) {
    return fifo_read(f, KTL_TYPE_OBJECT, out, NULL, 0);
}
int ktl_fifo_peek_void(ktl_obj* f, void** out) {
    return fifo_read(f, KTL_TYPE_VOIDPTR, out, NULL, 0);
}
/* Counts from the newest entry, whereas pop and peek work on the oldest: after pushing an int and
   then a string, position 0 reports the string. */
int ktl_fifo_get_type(ktl_obj* f, int pos, int32_t* out) {
    return seq_get_type(f, KTL_TYPE_FIFO, pos, out);
}
int ktl_fifo_get_size(ktl_obj* f, int pos, int* out) {
    return seq_get_size(f, KTL_TYPE_FIFO, pos, out);
}
int ktl_fifo_dump(ktl_obj* f) {
    return seq_dump(f, KTL_TYPE_FIFO, 76);
}

/* ---- dictionary ---- */

static ktl_linkedlist_node* dict_find(ktl_obj* dict, const char* key) {
    /* Returns the node rather than the value, so callers can swap the value in place or unlink the
       entry. An unusable dictionary, a NULL key and an unknown key all give NULL. */
    if (!is_sequence(dict, KTL_TYPE_DICT) || !key)
        return NULL;
    /* Linear search from the oldest entry with an exact, case-sensitive comparison. dict_put looks
       a key up before adding it, so the first match is the one to use. */
    for (ktl_linkedlist_node* n = dict->value.ll->head; n; n = n->next) {
        ktl_dict_entry* e = (ktl_dict_entry*)n->element;
        if (!e || !e->key)
            return NULL;
        if (e->key->type == KTL_TYPE_STRING && e->key->value.s && strcmp(e->key->value.s, key) == 0)
            return n;
    }
    return NULL;
}

/* Stores value (taking it over) under key. */
static int dict_put(ktl_obj* dict, const char* key, ktl_obj* value) {
    if (!value)
        return 1;
    /* The value belongs to this function from the start, so each failure path has to destroy it
       exactly once. */
    if (!is_sequence(dict, KTL_TYPE_DICT) || !key) {
        ktl_obj_destroy(value);
        return 1;
    }
    ktl_linkedlist_node* n = dict_find(dict, key);
    if (n) {
        ktl_dict_entry* e = (ktl_dict_entry*)n->element;
        /* Only the value is swapped; the key and the entry's place in the list stay. Pointers to
           the old value object that callers still hold become invalid here. */
        ktl_obj_destroy(e->value);
        e->value = value;
        return 0;
    }
    ktl_dict_entry* e = (ktl_dict_entry*)ktl_calloc(1, sizeof *e);
    if (e) {
        e->key = ktl_string_createval(key);
        e->value = value;
    }
    /* The order of the tests matters: append runs only for an entry that has its key. On failure
       an existing entry already holds value, so destroy_element frees both; without an entry,
       value has to be destroyed on its own. */
    if (!e || !e->key || ktl_linkedlist_append(dict->value.ll, dict->value.ll->tail, e) != 0) {
        if (e)
            destroy_element(dict, e);
        else
            ktl_obj_destroy(value);
        return 1;
    }
    return 0;
}

int ktl_dict_set(ktl_obj* dict, int32_t keytype, const char* key, int32_t valuetype, void* value) {
    if (keytype != KTL_TYPE_STRING || !is_sequence(dict, KTL_TYPE_DICT) || !key)
        return 1;
    /* The new object is made before the old one is touched. If that fails, dict_put receives NULL
       and the value stored earlier under the key stays. */
    return dict_put(dict, key, ktl_obj_create(valuetype, value, NULL));
}

int ktl_dict_set_string(ktl_obj* d, const char* key, const char* v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_STRING, (void*)v);
}
int ktl_dict_set_int(ktl_obj* d, const char* key, int32_t v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_INT, &v);
}
int ktl_dict_set_bool(ktl_obj* d, const char* key, int32_t v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_BOOL, &v);
}
int ktl_dict_set_double(ktl_obj* d, const char* key, double v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_DOUBLE, &v);
}
int ktl_dict_set_voidptr(ktl_obj* d, const char* key, void* v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_VOIDPTR, v);
}
int ktl_dict_set_object(ktl_obj* d, const char* key, ktl_obj* v) {
    return ktl_dict_set(d, KTL_TYPE_STRING, key, KTL_TYPE_OBJECT, v);
}

/* The lookup is by string whatever keytype says. An unknown key returns 1 and leaves *out
   untouched. */
int ktl_dict_get(ktl_obj* dict, int32_t keytype, const char* key, int32_t type, void* out, int* size) {
    (void)keytype;
    ktl_linkedlist_node* n = dict_find(dict, key);
    if (!n)
        return 1;
    return ktl_obj_get(((ktl_dict_entry*)n->element)->value, type, out, size);
}

int ktl_dict_get_string(ktl_obj* d, const char* key, char* buf, int size) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_STRING, buf, &size);
}
int ktl_dict_get_int(ktl_obj* d, const char* key, int32_t* out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_INT, out, NULL);
}
int ktl_dict_get_bool(ktl_obj* d, const char* key, int32_t* out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_BOOL, out, NULL);
}
int ktl_dict_get_double(ktl_obj* d, const char* key, double* out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_DOUBLE, out, NULL);
}
int ktl_dict_get_object(ktl_obj* d, const char* key, ktl_obj** out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_OBJECT, out, NULL);
}
int ktl_dict_get_voidptr(ktl_obj* d, const char* key, void** out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_VOIDPTR, out, NULL);
}
int ktl_dict_get_dict(ktl_obj* d, const char* key, ktl_obj** out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_DICT, out, NULL);
}
int ktl_dict_get_list(ktl_obj* d, const char* key, ktl_obj** out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_LIST, out, NULL);
}
int ktl_dict_get_stack(ktl_obj* d, const char* key, ktl_obj** out) {
    return ktl_dict_get(d, KTL_TYPE_STRING, key, KTL_TYPE_STACK, out, NULL);
}

/* Releases key, value and entry before the node that leads to them. An unknown key returns 1 and
   changes nothing. */
int ktl_dict_remove(ktl_obj* dict, int32_t keytype, const char* key) {
    (void)keytype;
    ktl_linkedlist_node* n = dict_find(dict, key);
    if (!n)
        return 1;
    destroy_element(dict, n->element);
    return ktl_linkedlist_remove(dict->value.ll, n);
}

/* Answers 1 for found and 0 for not found, the reverse of the 0-for-success results elsewhere; an
   unusable dictionary or NULL key also gives 0. The key comes as a ktl_obj, so ktl_obj_compare is
   used instead of the strcmp in dict_find. */
int ktl_dict_exists(ktl_obj* dict, int32_t keytype, ktl_obj* key) {
    (void)keytype;
    if (!is_sequence(dict, KTL_TYPE_DICT) || !key)
        return 0;
    for (ktl_linkedlist_node* n = dict->value.ll->head; n; n = n->next) {
        ktl_dict_entry* e = (ktl_dict_entry*)n->element;
        if (!e || !e->key)
            return 0;
        /* The comparison result is a set of flags, so the equal bit is tested by itself and other
           bits may be set along with it. */
        if (ktl_obj_compare(key, e->key) & KTL_CMP_EQUAL)
            return 1;
    }
    return 0;
}

/* Looks at the stored value without converting it, which lets a caller choose the matching getter
   first. */
int ktl_dict_get_valtype(ktl_obj* dict, int32_t keytype, const char* key, int32_t* out) {
    (void)keytype;
    ktl_linkedlist_node* n = dict_find(dict, key);
    if (!n || !out)
        return 1;
    ktl_dict_entry* e = (ktl_dict_entry*)n->element;
    if (!e->value)
        return 1;
    *out = e->value->type;
    return 0;
}

int ktl_dict_dump(ktl_obj* dict) {
    if (!is_sequence(dict, KTL_TYPE_DICT))
        return 1;
    for (ktl_linkedlist_node* n = dict->value.ll->head; n; n = n->next) {
        ktl_dict_entry* e = (ktl_dict_entry*)n->element;
        /* An incomplete entry prints a marker and the walk goes on, so the entries after it still
           appear. */
        if (!e || !e->key || !e->value) {
            printf("NULL pointer\n");
            continue;
        }
        printf("key:");
        ktl_obj_dump(e->key);
        printf("value:");
        ktl_obj_dump(e->value);
    }
    return 0;
}
