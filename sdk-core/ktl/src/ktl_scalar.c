/* Scalar values: string, int, bool, double, fraction and pointer. */
#include "ktl_internal.h"

#include <stdio.h>
#include <string.h>

static int release_nothing(ktl_obj* obj) {
    return obj ? 0 : 1;
}

static int size_one(ktl_obj* obj, int* out) {
    if (!obj || !out)
        return 1;
    *out = 1;
    return 0;
}

/* Frees the record and what the record owns. */
int ktl__release(ktl_obj* obj) {
    if (!obj)
        return 1;
    if (obj->type == KTL_TYPE_STRING)
        ktl_free(obj->value.s);
    else if (ktl__is_container(obj))
        ktl_obj_deinit(obj);
    ktl_free(obj);
    return 0;
}

/* ---- string ---- */

static int string_deinit(ktl_obj* obj) {
    if (!obj)
        return 1;
    if (obj->type == KTL_TYPE_STRING) {
        ktl_free(obj->value.s);
        obj->value.s = NULL;
    }
    return 0;
}

static int string_copy_value(ktl_obj* obj, ktl_obj* target) {
    if (obj->value.s) {
        target->value.s = ktl__strdup(obj->value.s, -1);
        if (!target->value.s)
            return 1;
    }
    return 0;
}

static int string_size(ktl_obj* obj, int* out) {
    if (!obj || !out)
        return 1;
    *out = obj->value.s ? (int)strlen(obj->value.s) : -1;
    return 0;
}

int ktl_string_dump(ktl_obj* obj) {
    if (!obj || obj->type != KTL_TYPE_STRING || !obj->value.s)
        return 1;
    printf("ktl_string:%s\n", obj->value.s);
    return 0;
}

int ktl_string_destroy(ktl_obj* obj) {
    if (!obj || obj->type != KTL_TYPE_STRING)
        return 1;
    return ktl__release(obj);
}

/* ---- the others ---- */

static int plain_copy_value(ktl_obj* obj, ktl_obj* target) {
    target->value = obj->value;
    return 0;
}

int ktl_int_dump(ktl_obj* obj) {
    if (!obj)
        return 1;
    printf("ktl_int:%d\n", obj->value.i);
    return 0;
}

int ktl_bool_dump(ktl_obj* obj) {
    if (!obj)
        return 1;
    printf("ktl_bool:%s\n", obj->value.i ? "true" : "false");
    return 0;
}

int ktl_double_dump(ktl_obj* obj) {
    if (!obj)
        return 1;
    printf("ktl_double:%f\n", obj->value.d);
    return 0;
}

int ktl_fraction_dump(ktl_obj* obj) {
    if (!obj)
        return 1;
    printf("ktl_fraction:%d/%d\n", obj->value.f.numerator, obj->value.f.denominator);
    return 0;
}

int ktl_voidptr_dump(ktl_obj* obj) {
    if (!obj)
        return 1;
    printf("ktl_voidptr:%p\n", obj->value.p);
    return 0;
}

/* The shared operations of each scalar type. DEINIT releases the value,
 * SIZE and DUMP fill the table (DUMP may be NULL: the bool table has none). */
#define KTL_SCALAR(T, CODE, DEINIT, COPYVAL, SIZE, DUMP, DESTROY) \
    static int T##_init_impl(ktl_obj* obj);                       \
    int ktl_##T##_init(ktl_obj* obj) {                            \
        return T##_init_impl(obj);                                \
    }                                                             \
    int ktl_##T##_deinit(ktl_obj* obj) {                          \
        return DEINIT(obj);                                       \
    }                                                             \
    int ktl_##T##_clear(ktl_obj* obj) {                           \
        return DEINIT(obj);                                       \
    }                                                             \
    int ktl_##T##_copy(ktl_obj* obj, ktl_obj* target) {           \
        if (!obj || !target)                                      \
            return 1;                                             \
        if (obj == target)                                        \
            return 0;                                             \
        ktl_obj_deinit(target);                                   \
        T##_init_impl(target);                                    \
        return COPYVAL(obj, target);                              \
    }                                                             \
    int ktl_##T##_deepcopy(ktl_obj* obj, ktl_obj* target) {       \
        return ktl_##T##_copy(obj, target);                       \
    }                                                             \
    int ktl_##T##_serialize_json(ktl_obj* obj, char* b, int s) {  \
        return ktl__serialize_nothing(obj, b, s);                 \
    }                                                             \
    int ktl_##T##_serialize_xml(ktl_obj* obj, char* b, int s) {   \
        return ktl__serialize_nothing(obj, b, s);                 \
    }                                                             \
    int ktl_##T##_size(ktl_obj* obj, int* out) {                  \
        return SIZE(obj, out);                                    \
    }                                                             \
    static int T##_init_impl(ktl_obj* obj) {                      \
        if (!obj)                                                 \
            return 1;                                             \
        obj->type = CODE;                                         \
        memset(&obj->value, 0, sizeof obj->value);                \
        obj->owns = 0;                                            \
        obj->vt.init = ktl_##T##_init;                            \
        obj->vt.deinit = ktl_##T##_deinit;                        \
        obj->vt.copy = ktl_##T##_copy;                            \
        obj->vt.deepcopy = ktl_##T##_deepcopy;                    \
        obj->vt.clear = ktl_##T##_clear;                          \
        obj->vt.serialize_json = ktl_##T##_serialize_json;        \
        obj->vt.serialize_xml = ktl_##T##_serialize_xml;          \
        obj->vt.size = ktl_##T##_size;                            \
        obj->vt.dump = DUMP;                                      \
        obj->vt.destroy = DESTROY;                                \
        return 0;                                                 \
    }                                                             \
    ktl_obj* ktl_##T##_create(void) {                             \
        ktl_obj* obj = ktl_obj_alloc();                           \
        if (obj)                                                  \
            T##_init_impl(obj);                                   \
        return obj;                                               \
    }

KTL_SCALAR(string, KTL_TYPE_STRING, string_deinit, string_copy_value, string_size, ktl_string_dump, ktl_string_destroy)
KTL_SCALAR(int, KTL_TYPE_INT, release_nothing, plain_copy_value, size_one, ktl_int_dump, ktl_int_destroy)
KTL_SCALAR(bool, KTL_TYPE_BOOL, release_nothing, plain_copy_value, size_one, NULL, ktl_bool_destroy)
KTL_SCALAR(double, KTL_TYPE_DOUBLE, release_nothing, plain_copy_value, size_one, ktl_double_dump, ktl_double_destroy)
KTL_SCALAR(fraction, KTL_TYPE_FRACTION, release_nothing, plain_copy_value, size_one, ktl_fraction_dump,
           ktl_fraction_destroy)
KTL_SCALAR(voidptr, KTL_TYPE_VOIDPTR, release_nothing, plain_copy_value, size_one, ktl_voidptr_dump,
           ktl_voidptr_destroy)

int ktl_int_destroy(ktl_obj* obj) {
    return ktl__release(obj);
}
int ktl_bool_destroy(ktl_obj* obj) {
    return ktl__release(obj);
}
int ktl_double_destroy(ktl_obj* obj) {
    return ktl__release(obj);
}
int ktl_fraction_destroy(ktl_obj* obj) {
    return ktl__release(obj);
}
int ktl_voidptr_destroy(ktl_obj* obj) {
    return ktl__release(obj);
}

/* ---- typed get, set, createval ---- */

/* Typed get, set and createval of a scalar kept in one field of the value.
 * SETARG is what ktl_obj_set takes: the address of the value, or the
 * pointer itself. */
#define KTL_SCALAR_VALUE(T, CTYPE, CODE, FIELD, SETARG) \
    int ktl_##T##_get(ktl_obj* obj, CTYPE* out) {       \
        return ktl_obj_get(obj, CODE, out, NULL);       \
    }                                                   \
    int ktl_##T##_set(ktl_obj* obj, CTYPE value) {      \
        return ktl_obj_set(obj, CODE, SETARG, NULL);    \
    }                                                   \
    ktl_obj* ktl_##T##_createval(CTYPE value) {         \
        ktl_obj* obj = ktl_##T##_create();              \
        if (obj)                                        \
            obj->value.FIELD = value;                   \
        return obj;                                     \
    }

KTL_SCALAR_VALUE(int, int32_t, KTL_TYPE_INT, i, &value)
KTL_SCALAR_VALUE(bool, int32_t, KTL_TYPE_BOOL, i, &value)
KTL_SCALAR_VALUE(double, double, KTL_TYPE_DOUBLE, d, &value)
KTL_SCALAR_VALUE(voidptr, void*, KTL_TYPE_VOIDPTR, p, value)

int ktl_string_get(ktl_obj* obj, char* buffer, int length) {
    if (!obj || obj->type != KTL_TYPE_STRING)
        return 1;
    return ktl__copy_out(buffer, length, obj->value.s);
}

int ktl_string_getptr(ktl_obj* obj, const char** out) {
    if (!obj || !out || obj->type != KTL_TYPE_STRING)
        return 1;
    *out = obj->value.s;
    return 0;
}

int ktl_string_set(ktl_obj* obj, const char* text) {
    if (!obj || obj->type != KTL_TYPE_STRING)
        return 1;
    char* copy = NULL;
    if (text && !(copy = ktl__strdup(text, -1)))
        return 1;
    ktl_free(obj->value.s);
    obj->value.s = copy;
    return 0;
}

ktl_obj* ktl_string_createval(const char* text) {
    ktl_obj* obj = ktl_string_create();
    if (obj && ktl_string_set(obj, text) != 0) {
        ktl__release(obj);
        return NULL;
    }
    return obj;
}

int ktl_fraction_get(ktl_obj* obj, int32_t* numerator, int32_t* denominator) {
    if (!numerator || !denominator)
        return 1;
    return ktl_obj_get(obj, KTL_TYPE_FRACTION, numerator, (int*)denominator);
}

int ktl_fraction_set(ktl_obj* obj, int32_t numerator, int32_t denominator) {
    int den = denominator;
    return ktl_obj_set(obj, KTL_TYPE_FRACTION, &numerator, &den);
}

ktl_obj* ktl_fraction_createval(int32_t numerator, int32_t denominator) {
    ktl_obj* obj = ktl_fraction_create();
    if (obj) {
        obj->value.f.numerator = numerator;
        obj->value.f.denominator = denominator;
    }
    return obj;
}
