/*
 * ktl: typed C values (string, int, bool, double, fraction, pointer) and
 * containers (dictionary, list, stack) over a doubly linked list, with a
 * replaceable memory interface and optional usage accounting.
 *
 * Every function returns 0 for success and 1 for failure unless stated.
 * Nothing here is locked: an object belongs to one thread at a time.
 */
#ifndef KTL_H
#define KTL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes. */
enum {
    KTL_TYPE_NONE = 0,
    KTL_TYPE_STRING = 1,
    KTL_TYPE_STRINGPTR = 2, /* request only: the text pointer of a string */
    KTL_TYPE_INT = 3,
    KTL_TYPE_BOOL = 4,
    KTL_TYPE_DOUBLE = 5,
    KTL_TYPE_FRACTION = 6,
    KTL_TYPE_VOIDPTR = 7,
    KTL_TYPE_OBJECT = 8, /* request: the object itself; create: a deep copy */
    KTL_TYPE_DICT = 9,
    KTL_TYPE_LIST = 10,
    KTL_TYPE_STACK = 11,
    KTL_TYPE_FIFO = 12
};

/* Bits of ktl_obj_compare. */
enum { KTL_CMP_SAME_TYPE = 1, KTL_CMP_LESS = 2, KTL_CMP_GREATER = 4, KTL_CMP_EQUAL = 8, KTL_CMP_SAME_POINTER = 32 };

typedef struct ktl_obj ktl_obj;

/* ------------------------------------------------------------------ */
/* Linked list                                                         */

typedef struct ktl_linkedlist_node {
    void* element;
    int32_t priority;
    struct ktl_linkedlist_node* prev;
    struct ktl_linkedlist_node* next;
} ktl_linkedlist_node;

typedef struct ktl_linkedlist {
    ktl_linkedlist_node* head;
    ktl_linkedlist_node* tail;
} ktl_linkedlist;

ktl_linkedlist* ktl_linkedlist_create(void);
int ktl_linkedlist_clear(ktl_linkedlist* list); /* frees nodes, not elements */
int ktl_linkedlist_destroy(ktl_linkedlist* list);
int ktl_linkedlist_size(ktl_linkedlist* list, int* out);
ktl_linkedlist_node* ktl_linkedlist_head(ktl_linkedlist* list);
ktl_linkedlist_node* ktl_linkedlist_tail(ktl_linkedlist* list);
int ktl_linkedlist_insert_item(ktl_linkedlist* list, ktl_linkedlist_node* before, ktl_linkedlist_node* node);
int ktl_linkedlist_insert(ktl_linkedlist* list, ktl_linkedlist_node* before, void* element);
int ktl_linkedlist_add(ktl_linkedlist* list, int32_t priority, void* element);
int ktl_linkedlist_append(ktl_linkedlist* list, ktl_linkedlist_node* after, void* element);
int ktl_linkedlist_remove(ktl_linkedlist* list, ktl_linkedlist_node* node);
/* Takes the node out of the list without freeing it (for nodes the caller
 * allocated and put in with ktl_linkedlist_insert_item). */
int ktl_linkedlist_unlink(ktl_linkedlist* list, ktl_linkedlist_node* node);

/* ------------------------------------------------------------------ */
/* Object record                                                       */

typedef struct ktl_vtable {
    int (*init)(ktl_obj* obj);
    int (*deinit)(ktl_obj* obj);
    int (*copy)(ktl_obj* obj, ktl_obj* target);
    int (*deepcopy)(ktl_obj* obj, ktl_obj* target);
    int (*clear)(ktl_obj* obj);
    int (*serialize_json)(ktl_obj* obj, char* buffer, int size);
    int (*serialize_xml)(ktl_obj* obj, char* buffer, int size);
    int (*size)(ktl_obj* obj, int* out);
    int (*dump)(ktl_obj* obj);
    int (*destroy)(ktl_obj* obj);
} ktl_vtable;

typedef struct ktl_fraction_value {
    int32_t numerator;
    int32_t denominator;
} ktl_fraction_value;

struct ktl_obj {
    int32_t type;
    union {
        char* s;
        int32_t i;
        double d;
        ktl_fraction_value f;
        void* p;
        ktl_linkedlist* ll;
    } value;
    int32_t owns; /* containers: the linked list and its elements are ours */
    ktl_vtable vt;
};

/* A dictionary entry owns its key (a string) and its value. */
typedef struct ktl_dict_entry {
    ktl_obj* key;
    ktl_obj* value;
} ktl_dict_entry;

int ktl_obj_init(ktl_obj* obj);
int ktl_obj_deinit(ktl_obj* obj);
int ktl_obj_copy(ktl_obj* obj, ktl_obj* target);
int ktl_obj_deepcopy(ktl_obj* obj, ktl_obj* target);
int ktl_obj_clear(ktl_obj* obj);
int ktl_obj_size(ktl_obj* obj, int* out);
int ktl_obj_dump(ktl_obj* obj);
int ktl_obj_destroy(ktl_obj* obj);
int ktl_obj_serialize_json(ktl_obj* obj, char* buffer, int size);
int ktl_obj_serialize_xml(ktl_obj* obj, char* buffer, int size);

ktl_obj* ktl_obj_alloc(void);
int ktl_obj_initialize(ktl_obj* obj);
ktl_obj* ktl_obj_create(int32_t type, void* value, void* value2);
int ktl_obj_get(ktl_obj* obj, int32_t type, void* out, int* size);
int ktl_obj_set(ktl_obj* obj, int32_t type, const void* value, const int* size);
int ktl_obj_get_string(ktl_obj* obj, char* buffer, int size);
int ktl_obj_get_int(ktl_obj* obj, int32_t* out);
int ktl_obj_get_bool(ktl_obj* obj, int32_t* out);
int ktl_obj_get_fraction(ktl_obj* obj, int32_t* numerator, int32_t* denominator);
int ktl_obj_get_voidptr(ktl_obj* obj, void** out);
int ktl_obj_get_dict(ktl_obj* obj, ktl_obj** out);
int ktl_obj_get_list(ktl_obj* obj, ktl_obj** out);
int ktl_obj_get_stack(ktl_obj* obj, ktl_obj** out);
int ktl_obj_compare(ktl_obj* a, ktl_obj* b);
int ktl_obj_copy_vtable(ktl_obj* source, ktl_obj* target);

/* ------------------------------------------------------------------ */
/* Scalars                                                             */

#define KTL_DECLARE_COMMON(T)                                           \
    ktl_obj* ktl_##T##_create(void);                                    \
    int ktl_##T##_init(ktl_obj* obj);                                   \
    int ktl_##T##_deinit(ktl_obj* obj);                                 \
    int ktl_##T##_copy(ktl_obj* obj, ktl_obj* target);                  \
    int ktl_##T##_deepcopy(ktl_obj* obj, ktl_obj* target);              \
    int ktl_##T##_clear(ktl_obj* obj);                                  \
    int ktl_##T##_serialize_json(ktl_obj* obj, char* buffer, int size); \
    int ktl_##T##_serialize_xml(ktl_obj* obj, char* buffer, int size);  \
    int ktl_##T##_size(ktl_obj* obj, int* out);                         \
    int ktl_##T##_dump(ktl_obj* obj);                                   \
    int ktl_##T##_destroy(ktl_obj* obj);

KTL_DECLARE_COMMON(string)
KTL_DECLARE_COMMON(int)
KTL_DECLARE_COMMON(bool)
KTL_DECLARE_COMMON(double)
KTL_DECLARE_COMMON(fraction)
KTL_DECLARE_COMMON(voidptr)
KTL_DECLARE_COMMON(list)
KTL_DECLARE_COMMON(stack)
KTL_DECLARE_COMMON(dict)
KTL_DECLARE_COMMON(fifo)

/* string: get copies at most length - 1 characters and always terminates. */
int ktl_string_get(ktl_obj* obj, char* buffer, int length);
int ktl_string_getptr(ktl_obj* obj, const char** out);
int ktl_string_set(ktl_obj* obj, const char* text);
ktl_obj* ktl_string_createval(const char* text);

int ktl_int_get(ktl_obj* obj, int32_t* out);
int ktl_int_set(ktl_obj* obj, int32_t value);
ktl_obj* ktl_int_createval(int32_t value);

int ktl_bool_get(ktl_obj* obj, int32_t* out);
int ktl_bool_set(ktl_obj* obj, int32_t value);
ktl_obj* ktl_bool_createval(int32_t value);

int ktl_double_get(ktl_obj* obj, double* out);
int ktl_double_set(ktl_obj* obj, double value);
ktl_obj* ktl_double_createval(double value);

int ktl_fraction_get(ktl_obj* obj, int32_t* numerator, int32_t* denominator);
int ktl_fraction_set(ktl_obj* obj, int32_t numerator, int32_t denominator);
ktl_obj* ktl_fraction_createval(int32_t numerator, int32_t denominator);

int ktl_voidptr_get(ktl_obj* obj, void** out);
int ktl_voidptr_set(ktl_obj* obj, void* value);
ktl_obj* ktl_voidptr_createval(void* value);

/* ------------------------------------------------------------------ */
/* List (positions count from 0 at the head)                           */

int ktl_list_insert(ktl_obj* list, int position, int32_t type, void* value);
int ktl_list_insert_string(ktl_obj* list, int position, const char* value);
int ktl_list_insert_int(ktl_obj* list, int position, int32_t value);
int ktl_list_insert_bool(ktl_obj* list, int position, int32_t value);
int ktl_list_insert_double(ktl_obj* list, int position, double value);
int ktl_list_insert_voidptr(ktl_obj* list, int position, void* value);
int ktl_list_insert_object(ktl_obj* list, int position, ktl_obj* value);
int ktl_list_append(ktl_obj* list, int32_t type, void* value);
int ktl_list_append_string(ktl_obj* list, const char* value);
int ktl_list_append_int(ktl_obj* list, int32_t value);
int ktl_list_append_bool(ktl_obj* list, int32_t value);
int ktl_list_append_double(ktl_obj* list, double value);
int ktl_list_append_voidptr(ktl_obj* list, void* value);
int ktl_list_append_object(ktl_obj* list, ktl_obj* value);
int ktl_list_get(ktl_obj* list, int position, int32_t type, void* out, int* size);
int ktl_list_get_string(ktl_obj* list, int position, char* buffer, int size);
int ktl_list_get_int(ktl_obj* list, int position, int32_t* out);
int ktl_list_get_bool(ktl_obj* list, int position, int32_t* out);
int ktl_list_get_double(ktl_obj* list, int position, double* out);
int ktl_list_get_voidptr(ktl_obj* list, int position, void** out);
int ktl_list_get_object(ktl_obj* list, int position, ktl_obj** out);
int ktl_list_remove(ktl_obj* list, int position);
int ktl_list_get_type(ktl_obj* list, int position, int32_t* out);

/* ------------------------------------------------------------------ */
/* Stack (position 0 is the top)                                       */

int ktl_stack_push(ktl_obj* stack, int32_t type, void* value);
int ktl_stack_push_string(ktl_obj* stack, const char* value);
int ktl_stack_push_int(ktl_obj* stack, int32_t value);
int ktl_stack_push_bool(ktl_obj* stack, int32_t value);
int ktl_stack_push_double(ktl_obj* stack, double value);
int ktl_stack_push_voidptr(ktl_obj* stack, void* value);
int ktl_stack_push_object(ktl_obj* stack, ktl_obj* value);
int ktl_stack_insert(ktl_obj* stack, int position, int32_t type, void* value);
int ktl_stack_insert_string(ktl_obj* stack, int position, const char* value);
int ktl_stack_insert_int(ktl_obj* stack, int position, int32_t value);
int ktl_stack_insert_bool(ktl_obj* stack, int position, int32_t value);
int ktl_stack_insert_double(ktl_obj* stack, int position, double value);
int ktl_stack_insert_voidptr(ktl_obj* stack, int position, void* value);
int ktl_stack_insert_object(ktl_obj* stack, int position, ktl_obj* value);
int ktl_stack_append(ktl_obj* stack, int32_t type, void* value);
int ktl_stack_append_string(ktl_obj* stack, const char* value);
int ktl_stack_append_int(ktl_obj* stack, int32_t value);
int ktl_stack_append_bool(ktl_obj* stack, int32_t value);
int ktl_stack_append_double(ktl_obj* stack, double value);
int ktl_stack_append_voidptr(ktl_obj* stack, void* value);
int ktl_stack_append_object(ktl_obj* stack, ktl_obj* value);
int ktl_stack_get(ktl_obj* stack, int position, int32_t type, void* out, int* size);
int ktl_stack_get_string(ktl_obj* stack, int position, char* buffer, int size);
int ktl_stack_get_int(ktl_obj* stack, int position, int32_t* out);
int ktl_stack_get_bool(ktl_obj* stack, int position, int32_t* out);
int ktl_stack_get_double(ktl_obj* stack, int position, double* out);
int ktl_stack_get_voidptr(ktl_obj* stack, int position, void** out);
int ktl_stack_get_object(ktl_obj* stack, int position, ktl_obj** out);
/* Reads the top element; it is removed only when the read succeeded. */
int ktl_stack_pop(ktl_obj* stack, int32_t type, void* out, int* size);
int ktl_stack_remove(ktl_obj* stack, int position);
int ktl_stack_get_type(ktl_obj* stack, int position, int32_t* out);
int ktl_stack_get_size(ktl_obj* stack, int position, int* out);

/* ------------------------------------------------------------------ */
/* FIFO: new entries go in at the front (position 0), the oldest is at the
 * back and is what pop and peek read. A copy (ktl_fifo_copy) shares the
 * source's entries without owning them; clearing or destroying the copy
 * lets go of them and never frees them. */

/* Inserts an entry before the one at position (from the front), or at the
 * back when position is past the end. Returns: 0, or 1. */
int ktl_fifo_insert(ktl_obj* fifo, int position, int32_t type, void* value);
/* Inserts at the front. Returns: 0, or 1. */
int ktl_fifo_push(ktl_obj* fifo, int32_t type, void* value);
int ktl_fifo_push_string(ktl_obj* fifo, const char* value);
int ktl_fifo_push_int(ktl_obj* fifo, int32_t value);
int ktl_fifo_push_bool(ktl_obj* fifo, int32_t value);
int ktl_fifo_push_double(ktl_obj* fifo, double value);
int ktl_fifo_push_void(ktl_obj* fifo, void* value);
/* Stores a deep copy of the object. */
int ktl_fifo_push_object(ktl_obj* fifo, ktl_obj* value);
/* Inserts the object itself at the front; the FIFO owns it from then on
 * (on failure it is destroyed). Returns: 0, or 1. */
int ktl_fifo_push_entry(ktl_obj* fifo, ktl_obj* entry);
/* Reads the oldest entry converted to type, then destroys it and takes it
 * out. With KTL_TYPE_OBJECT the entry itself is handed to the caller, who
 * destroys it. Returns: 0, or 1 when empty or the conversion failed (the
 * entry then stays). */
int ktl_fifo_pop(ktl_obj* fifo, int32_t type, void* out, int* size);
int ktl_fifo_pop_string(ktl_obj* fifo, char* buffer, int size);
int ktl_fifo_pop_int(ktl_obj* fifo, int32_t* out);
int ktl_fifo_pop_bool(ktl_obj* fifo, int32_t* out);
int ktl_fifo_pop_double(ktl_obj* fifo, double* out);
int ktl_fifo_pop_object(ktl_obj* fifo, ktl_obj** out);
int ktl_fifo_pop_void(ktl_obj* fifo, void** out);
/* As pop, leaving the entry in place (KTL_TYPE_OBJECT lends it). */
int ktl_fifo_peek(ktl_obj* fifo, int32_t type, void* out, int* size);
int ktl_fifo_peek_string(ktl_obj* fifo, char* buffer, int size);
int ktl_fifo_peek_int(ktl_obj* fifo, int32_t* out);
int ktl_fifo_peek_bool(ktl_obj* fifo, int32_t* out);
int ktl_fifo_peek_double(ktl_obj* fifo, double* out);
int ktl_fifo_peek_object(ktl_obj* fifo, ktl_obj** out);
int ktl_fifo_peek_void(ktl_obj* fifo, void** out);
/* The type of the entry at position from the front. Returns: 0, or 1 when
 * there is none. */
int ktl_fifo_get_type(ktl_obj* fifo, int position, int32_t* out);
/* The text length of a string entry at position; other types write
 * nothing. Returns: 0, or 1 when there is no entry. */
int ktl_fifo_get_size(ktl_obj* fifo, int position, int* out);

/* ------------------------------------------------------------------ */
/* Dictionary (text keys; the key type arguments take KTL_TYPE_STRING) */

int ktl_dict_set(ktl_obj* dict, int32_t keytype, const char* key, int32_t valuetype, void* value);
int ktl_dict_set_string(ktl_obj* dict, const char* key, const char* value);
int ktl_dict_set_int(ktl_obj* dict, const char* key, int32_t value);
int ktl_dict_set_bool(ktl_obj* dict, const char* key, int32_t value);
int ktl_dict_set_double(ktl_obj* dict, const char* key, double value);
int ktl_dict_set_voidptr(ktl_obj* dict, const char* key, void* value);
/* Stores a deep copy of the object. */
int ktl_dict_set_object(ktl_obj* dict, const char* key, ktl_obj* value);
int ktl_dict_get(ktl_obj* dict, int32_t keytype, const char* key, int32_t type, void* out, int* size);
int ktl_dict_get_string(ktl_obj* dict, const char* key, char* buffer, int size);
int ktl_dict_get_int(ktl_obj* dict, const char* key, int32_t* out);
int ktl_dict_get_bool(ktl_obj* dict, const char* key, int32_t* out);
int ktl_dict_get_double(ktl_obj* dict, const char* key, double* out);
int ktl_dict_get_object(ktl_obj* dict, const char* key, ktl_obj** out);
int ktl_dict_get_voidptr(ktl_obj* dict, const char* key, void** out);
int ktl_dict_get_dict(ktl_obj* dict, const char* key, ktl_obj** out);
int ktl_dict_get_list(ktl_obj* dict, const char* key, ktl_obj** out);
int ktl_dict_get_stack(ktl_obj* dict, const char* key, ktl_obj** out);
int ktl_dict_remove(ktl_obj* dict, int32_t keytype, const char* key);
/* 1 when an entry's key compares equal to the key object, else 0. */
int ktl_dict_exists(ktl_obj* dict, int32_t keytype, ktl_obj* key);
int ktl_dict_get_valtype(ktl_obj* dict, int32_t keytype, const char* key, int32_t* out);

/* ------------------------------------------------------------------ */
/* Memory                                                              */

typedef struct ktl_mem_ifc {
    void* (*malloc_fn)(size_t size);
    void (*free_fn)(void* ptr);
    void* (*calloc_fn)(size_t count, size_t size);
    void* (*realloc_fn)(void* ptr, size_t size);
} ktl_mem_ifc;

typedef struct ktl_mem_debug_record {
    struct ktl_mem_debug_record* next;
    struct ktl_mem_debug_record* prev;
    void* block;
    size_t size;
    const char* file;
    int line;
} ktl_mem_debug_record;

extern ktl_mem_ifc ktl_mem_ifc_stdlib;
extern ktl_mem_ifc* ktl_mem_ifc_active;
extern ktl_mem_debug_record* ktl_mem_debug_list; /* head, allocation order */
extern uint64_t __ktl_mem_usage_current;
extern uint64_t __ktl_mem_usage_highwater;

void* ktl_malloc(size_t size);
void* ktl_calloc(size_t count, size_t size);
void* ktl_realloc(void* ptr, size_t size);
void ktl_free(void* ptr);
int ktl_mem_override(ktl_mem_ifc* ifc);

void* ktl_malloc_debug(size_t size, const char* file, int line);
void* ktl_calloc_debug(size_t count, size_t size, const char* file, int line);
void* ktl_realloc_debug(void* ptr, size_t size, const char* file, int line);
void ktl_free_debug(void* ptr);

uint64_t ktl_mem_usage_current(void);
uint64_t ktl_mem_usage_highwater(void);
void ktl_mem_usage_clear_current(void);
void ktl_mem_usage_clear_highwater(void);
void ktl_mem_usage_dump(void);

#ifdef __cplusplus
}
#endif

#endif /* KTL_H */
