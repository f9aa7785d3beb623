/* The generic object record: dispatch, creation, conversion, comparison. */
#include "ktl_internal.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

char* ktl__strdup(const char* text, long max) {
    if (!text)
        return NULL;
    size_t n = strlen(text);
    if (max >= 0 && (size_t)max < n)
        n = (size_t)max;
    char* copy = (char*)ktl_malloc(n + 1);
    if (!copy)
        return NULL;
    memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

int ktl__copy_out(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0 || !text)
        return 1;
    size_t n = strlen(text);
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 0;
}

int32_t ktl__to_int32(double v) {
    if (isnan(v))
        return 0;
    if (v >= (double)INT32_MAX)
        return INT32_MAX;
    if (v <= (double)INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

int ktl__is_container(const ktl_obj* obj) {
    return obj && (obj->type == KTL_TYPE_DICT || obj->type == KTL_TYPE_LIST || obj->type == KTL_TYPE_STACK ||
                   obj->type == KTL_TYPE_FIFO);
}

ktl_linkedlist_node* ktl__node_at(ktl_obj* container, int position) {
    if (!ktl__is_container(container) || !container->value.ll || position < 0)
        return NULL;
    ktl_linkedlist_node* n = container->value.ll->head;
    while (n && position-- > 0)
        n = n->next;
    return n;
}

int ktl__parse_int32(const char* text, int32_t* out) {
    if (!text)
        return 1;
    char* end = NULL;
    long v = strtol(text, &end, 10);
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    return *end != '\0' ? 1 : 0;
}

int ktl__serialize_nothing(ktl_obj* obj, char* buffer, int size) {
    (void)obj;
    (void)buffer;
    (void)size;
    return 0;
}

/* ---- dispatch ---- */

#define DISPATCH(slot, obj, ...) ((obj) && (obj)->vt.slot ? (obj)->vt.slot(__VA_ARGS__) : 1)

int ktl_obj_init(ktl_obj* obj) {
    return DISPATCH(init, obj, obj);
}
int ktl_obj_deinit(ktl_obj* obj) {
    return DISPATCH(deinit, obj, obj);
}
int ktl_obj_copy(ktl_obj* obj, ktl_obj* target) {
    return target ? DISPATCH(copy, obj, obj, target) : 1;
}
int ktl_obj_deepcopy(ktl_obj* obj, ktl_obj* target) {
    return target ? DISPATCH(deepcopy, obj, obj, target) : 1;
}
int ktl_obj_clear(ktl_obj* obj) {
    return DISPATCH(clear, obj, obj);
}
int ktl_obj_size(ktl_obj* obj, int* out) {
    return out ? DISPATCH(size, obj, obj, out) : 1;
}
int ktl_obj_dump(ktl_obj* obj) {
    return DISPATCH(dump, obj, obj);
}
int ktl_obj_destroy(ktl_obj* obj) {
    return DISPATCH(destroy, obj, obj);
}
int ktl_obj_serialize_json(ktl_obj* obj, char* b, int s) {
    return DISPATCH(serialize_json, obj, obj, b, s);
}
int ktl_obj_serialize_xml(ktl_obj* obj, char* b, int s) {
    return DISPATCH(serialize_xml, obj, obj, b, s);
}

ktl_obj* ktl_obj_alloc(void) {
    return (ktl_obj*)ktl_calloc(1, sizeof(ktl_obj));
}

int ktl_obj_initialize(ktl_obj* obj) {
    if (!obj)
        return 1;
    memset(&obj->value, 0, sizeof obj->value);
    memset(&obj->vt, 0, sizeof obj->vt);
    return 0;
}

int ktl_obj_copy_vtable(ktl_obj* source, ktl_obj* target) {
    if (!source || !target)
        return 1;
    target->vt.copy = source->vt.copy;
    target->vt.deepcopy = source->vt.deepcopy;
    target->vt.serialize_json = source->vt.serialize_json;
    target->vt.serialize_xml = source->vt.serialize_xml;
    target->vt.size = source->vt.size;
    target->vt.dump = source->vt.dump;
    target->vt.destroy = source->vt.destroy;
    return 0;
}

static ktl_obj* new_container(int32_t type, ktl_obj* from) {
    if (from && from->type != type)
        return NULL;
    ktl_obj* obj = type == KTL_TYPE_DICT   ? ktl_dict_create()
                   : type == KTL_TYPE_LIST ? ktl_list_create()
                                           : ktl_stack_create();
    if (obj && from && ktl_obj_deepcopy(from, obj) != 0) {
        ktl_obj_destroy(obj);
        return NULL;
    }
    return obj;
}

ktl_obj* ktl_obj_create(int32_t type, void* value, void* value2) {
    switch (type) {
        case KTL_TYPE_STRING:
            return ktl_string_createval((const char*)value);
        case KTL_TYPE_INT:
            return value ? ktl_int_createval(*(const int32_t*)value) : NULL;
        case KTL_TYPE_BOOL:
            return value ? ktl_bool_createval(*(const int32_t*)value) : NULL;
        case KTL_TYPE_DOUBLE:
            return value ? ktl_double_createval(*(const double*)value) : NULL;
        case KTL_TYPE_FRACTION:
            if (!value)
                return NULL;
            return ktl_fraction_createval(*(const int32_t*)value, value2 ? *(const int32_t*)value2 : 1);
        case KTL_TYPE_VOIDPTR:
            return ktl_voidptr_createval(value);
        case KTL_TYPE_OBJECT: {
            ktl_obj* from = (ktl_obj*)value;
            if (!from || !from->vt.deepcopy)
                return NULL;
            ktl_obj* obj = ktl_obj_alloc();
            if (obj && from->vt.deepcopy(from, obj) != 0) {
                ktl__release(obj);
                return NULL;
            }
            return obj;
        }
        case KTL_TYPE_DICT:
        case KTL_TYPE_LIST:
        case KTL_TYPE_STACK:
            return new_container(type, (ktl_obj*)value);
        default:
            return NULL;
    }
}

/* ---- conversion ---- */

static int text_is_false(const char* s) {
    return s[0] == '\0' || strcasecmp(s, "false") == 0 || strcmp(s, "0") == 0 || strcasecmp(s, "off") == 0 ||
           strcasecmp(s, "no") == 0;
}

static double fraction_value(const ktl_obj* obj) {
    return (double)obj->value.f.numerator / (double)obj->value.f.denominator;
}

static int get_text(ktl_obj* obj, char* out, int* size) {
    if (!size || *size <= 0)
        return 1;
    char tmp[64];
    switch (obj->type) {
        case KTL_TYPE_STRING:
            return ktl__copy_out(out, *size, obj->value.s);
        case KTL_TYPE_INT:
            snprintf(tmp, sizeof tmp, "%d", obj->value.i);
            break;
        case KTL_TYPE_BOOL:
            snprintf(tmp, sizeof tmp, "%s", obj->value.i ? "true" : "false");
            break;
        case KTL_TYPE_DOUBLE:
            return snprintf(out, (size_t)*size, "%f", obj->value.d) < 0;
        case KTL_TYPE_FRACTION:
            return snprintf(out, (size_t)*size, "%f", fraction_value(obj)) < 0;
        default:
            return 1;
    }
    return ktl__copy_out(out, *size, tmp);
}

static int get_int(ktl_obj* obj, int32_t* out) {
    switch (obj->type) {
        case KTL_TYPE_STRING:
            return ktl__parse_int32(obj->value.s, out);
        case KTL_TYPE_INT:
        case KTL_TYPE_BOOL:
            *out = obj->value.i;
            return 0;
        case KTL_TYPE_DOUBLE:
            *out = ktl__to_int32(obj->value.d + 0.5);
            return 0;
        case KTL_TYPE_FRACTION:
            *out = ktl__to_int32(fraction_value(obj) + 0.5);
            return 0;
        case KTL_TYPE_VOIDPTR:
            *out = (int32_t)(uint32_t)(uintptr_t)obj->value.p;
            return 0;
        default:
            return 1;
    }
}

static int get_bool(ktl_obj* obj, int32_t* out) {
    switch (obj->type) {
        case KTL_TYPE_STRING:
            *out = obj->value.s && !text_is_false(obj->value.s);
            return 0;
        case KTL_TYPE_INT:
        case KTL_TYPE_BOOL:
            *out = obj->value.i != 0;
            return 0;
        case KTL_TYPE_DOUBLE:
            *out = ktl__to_int32(obj->value.d + 0.5) != 0;
            return 0;
        case KTL_TYPE_FRACTION:
            *out = obj->value.f.numerator != 0;
            return 0;
        default:
            return 1;
    }
}

static int get_double(ktl_obj* obj, double* out) {
    char* end = NULL;
    double v;
    switch (obj->type) {
        case KTL_TYPE_STRING:
            if (!obj->value.s)
                return 1;
            v = strtod(obj->value.s, &end);
            *out = trunc(v);
            return *end != '\0' ? 1 : 0;
        case KTL_TYPE_INT:
        case KTL_TYPE_BOOL:
            *out = obj->value.i;
            return 0;
        case KTL_TYPE_DOUBLE:
            *out = obj->value.d;
            return 0;
        case KTL_TYPE_FRACTION:
            *out = fraction_value(obj);
            return 0;
        default:
            return 1;
    }
}

static int get_fraction(ktl_obj* obj, int32_t* num, int32_t* den) {
    int rc = 0;
    int32_t d = 1;
    switch (obj->type) {
        case KTL_TYPE_STRING:
            if (!obj->value.s)
                return 1;
            rc = ktl__parse_int32(obj->value.s, num);
            break;
        case KTL_TYPE_INT:
        case KTL_TYPE_BOOL:
            *num = obj->value.i;
            break;
        case KTL_TYPE_DOUBLE:
            *num = ktl__to_int32(obj->value.d * 1000.0 + 0.5);
            d = 1000;
            break;
        case KTL_TYPE_FRACTION:
            *num = obj->value.f.numerator;
            d = obj->value.f.denominator;
            break;
        default:
            return 1;
    }
    if (den)
        *den = d;
    return rc;
}

int ktl_obj_get(ktl_obj* obj, int32_t type, void* out, int* size) {
    if (!obj || !out)
        return 1;
    switch (type) {
        case KTL_TYPE_STRING:
            return get_text(obj, (char*)out, size);
        case KTL_TYPE_STRINGPTR:
            if (obj->type != KTL_TYPE_STRING)
                return 1;
            *(char**)out = obj->value.s;
            return 0;
        case KTL_TYPE_INT:
            return get_int(obj, (int32_t*)out);
        case KTL_TYPE_BOOL:
            return get_bool(obj, (int32_t*)out);
        case KTL_TYPE_DOUBLE:
            return get_double(obj, (double*)out);
        case KTL_TYPE_FRACTION:
            return get_fraction(obj, (int32_t*)out, (int32_t*)size);
        case KTL_TYPE_VOIDPTR:
            if (obj->type != KTL_TYPE_VOIDPTR)
                return 1;
            *(void**)out = obj->value.p;
            return 0;
        case KTL_TYPE_OBJECT:
            *(ktl_obj**)out = obj;
            return 0;
        case KTL_TYPE_DICT:
        case KTL_TYPE_LIST:
        case KTL_TYPE_STACK:
        case KTL_TYPE_FIFO:
            if (obj->type != type)
                return 1;
            *(ktl_obj**)out = obj;
            return 0;
        default:
            return 1;
    }
}

/* A write must match how the object keeps its value: writing a number over
 * a string's text, or a pointer over a container's list, would leave the
 * object freeing memory it does not own. */
int ktl_obj_set(ktl_obj* obj, int32_t type, const void* value, const int* size) {
    if (!obj)
        return 1;
    if (type < KTL_TYPE_STRING || type > KTL_TYPE_STACK || type == KTL_TYPE_OBJECT)
        return 0;
    switch (type) {
        case KTL_TYPE_STRING: {
            if (obj->type != KTL_TYPE_STRING || !size || *size < 0)
                return 1;
            char* copy = NULL;
            if (value) {
                copy = ktl__strdup((const char*)value, *size);
                if (!copy)
                    return 1;
            }
            ktl_free(obj->value.s);
            obj->value.s = copy;
            return 0;
        }
        case KTL_TYPE_INT:
        case KTL_TYPE_BOOL:
            if (!value || (obj->type != KTL_TYPE_INT && obj->type != KTL_TYPE_BOOL))
                return 1;
            obj->value.i = *(const int32_t*)value;
            return 0;
        case KTL_TYPE_DOUBLE:
            if (!value || obj->type != KTL_TYPE_DOUBLE)
                return 1;
            obj->value.d = *(const double*)value;
            return 0;
        case KTL_TYPE_FRACTION:
            if (!value || !size || obj->type != KTL_TYPE_FRACTION)
                return 1;
            obj->value.f.numerator = *(const int32_t*)value;
            obj->value.f.denominator = (int32_t)*size;
            return 0;
        case KTL_TYPE_VOIDPTR:
            if (obj->type != KTL_TYPE_VOIDPTR)
                return 1;
            obj->value.p = (void*)value;
            return 0;
        default: /* text pointers and container lists are never adopted */
            return 1;
    }
}

int ktl_obj_get_string(ktl_obj* obj, char* buffer, int size) {
    return ktl_obj_get(obj, KTL_TYPE_STRING, buffer, &size);
}

int ktl_obj_get_int(ktl_obj* obj, int32_t* out) {
    return ktl_obj_get(obj, KTL_TYPE_INT, out, NULL);
}
int ktl_obj_get_bool(ktl_obj* obj, int32_t* out) {
    return ktl_obj_get(obj, KTL_TYPE_BOOL, out, NULL);
}

int ktl_obj_get_fraction(ktl_obj* obj, int32_t* numerator, int32_t* denominator) {
    if (!denominator)
        return 1;
    return ktl_obj_get(obj, KTL_TYPE_FRACTION, numerator, (int*)denominator);
}

int ktl_obj_get_voidptr(ktl_obj* obj, void** out) {
    return ktl_obj_get(obj, KTL_TYPE_VOIDPTR, out, NULL);
}
int ktl_obj_get_dict(ktl_obj* obj, ktl_obj** out) {
    return ktl_obj_get(obj, KTL_TYPE_DICT, out, NULL);
}
int ktl_obj_get_list(ktl_obj* obj, ktl_obj** out) {
    return ktl_obj_get(obj, KTL_TYPE_LIST, out, NULL);
}
int ktl_obj_get_stack(ktl_obj* obj, ktl_obj** out) {
    return ktl_obj_get(obj, KTL_TYPE_STACK, out, NULL);
}

/* ---- comparison ---- */

static int ordering(int equal, int less) {
    return equal ? KTL_CMP_EQUAL : less ? KTL_CMP_LESS : KTL_CMP_GREATER;
}

int ktl_obj_compare(ktl_obj* a, ktl_obj* b) {
    if (!a || !b)
        return 0;
    int r = a->type == b->type ? KTL_CMP_SAME_TYPE : 0;
    if (a->type == KTL_TYPE_VOIDPTR || b->type == KTL_TYPE_VOIDPTR || ktl__is_container(a) || ktl__is_container(b)) {
        if (a->value.p == b->value.p)
            r |= KTL_CMP_SAME_POINTER;
        return r;
    }
    if (a->type == KTL_TYPE_STRING || b->type == KTL_TYPE_STRING) {
        if (a->type == KTL_TYPE_STRING && b->type == KTL_TYPE_STRING) {
            const char* sa = a->value.s;
            const char* sb = b->value.s;
            if (sa == sb)
                r |= KTL_CMP_SAME_POINTER;
            if ((sa == sb) || (sa && sb && strcmp(sa, sb) == 0))
                r |= KTL_CMP_EQUAL;
        }
        return r;
    }
    if (a->type == KTL_TYPE_DOUBLE || b->type == KTL_TYPE_DOUBLE || a->type == KTL_TYPE_FRACTION ||
        b->type == KTL_TYPE_FRACTION) {
        double da = 0, db = 0;
        if (get_double(a, &da) != 0 || get_double(b, &db) != 0)
            return r;
        return r | ordering(fabs(da - db) < 0.000001, da < db);
    }
    int32_t ia = 0, ib = 0;
    if (get_int(a, &ia) != 0 || get_int(b, &ib) != 0)
        return r;
    return r | ordering(ia == ib, ia < ib);
}
