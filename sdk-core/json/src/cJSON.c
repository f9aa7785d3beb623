/* The JSON layer: parsing, printing and building JSON trees. */
#include "kavro/json/cJSON.h"
#include "json_arena.h"

#include <ctype.h>
#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Where the last parse on this thread stopped. Per thread: bus clients parse
   on several network threads at once. */
static _Thread_local const char* ep;

const char* cJSON_GetErrorPtr(void) {
    return ep;
}

void* (*cJSON_malloc)(size_t sz) = malloc;
void (*cJSON_free)(void* ptr) = free;

void cJSON_InitHooks(cJSON_Hooks* hooks) {
    if (!hooks) {
        cJSON_malloc = malloc;
        cJSON_free = free;
        return;
    }
    cJSON_malloc = hooks->malloc_fn ? hooks->malloc_fn : malloc;
    cJSON_free = hooks->free_fn ? hooks->free_fn : free;
}

static int cJSON_strcasecmp(const char* s1, const char* s2) {
    if (!s1)
        return (s1 == s2) ? 0 : 1;
    if (!s2)
        return 1;
    for (; tolower((unsigned char)*s1) == tolower((unsigned char)*s2); ++s1, ++s2)
        if (*s1 == 0)
            return 0;
    return tolower((unsigned char)*s1) - tolower((unsigned char)*s2);
}

/* The document being built on this thread (see cJSON_BeginBuild), or null. */
static _Thread_local json_arena* building;

/* Space for an item, key or text made outside a parse. */
static void* item_alloc(size_t size) {
    return building ? json_arena_alloc(building, size) : cJSON_malloc(size);
}

static char* cJSON_strdup(const char* str) {
    size_t len;
    char* copy;
    if (!str)
        return 0;
    len = strlen(str) + 1;
    copy = (char*)item_alloc(len);
    if (!copy)
        return 0;
    memcpy(copy, str, len);
    return copy;
}

static cJSON* cJSON_New_Item(void) {
    cJSON* node = (cJSON*)item_alloc(sizeof(cJSON));
    if (node) {
        memset(node, 0, sizeof(cJSON));
        if (building)
            building->nodes++;
    }
    return node;
}

/* Notes a link of `item` under `parent` (or, with a null item, an unlink
 * from `parent`) in the document being built; true when both are its own. */
static int build_linked(const cJSON* parent, const cJSON* item, int* parent_built, int* item_built) {
    *parent_built = json_arena_holds(building, parent);
    *item_built = item && json_arena_holds(building, item);
    if (*parent_built && *item_built) {
        building->links++;
        return 1;
    }
    if (*parent_built || *item_built)
        building->irregular = 1;
    return 0;
}

/* Releases a node, key or text, from its document's arena or through the
 * release hook. */
static void release(void* p) {
    json_arena* arena = json_arena_of(p);
    if (arena)
        json_arena_release(arena);
    else
        cJSON_free(p);
}

/* An item is linked into or out of `parent`: their documents' arenas no
 * longer hold exactly their roots' trees. */
static void arena_touched(const cJSON* p) {
    json_arena* arena;
    if (p && (arena = json_arena_of(p)))
        json_arena_touch(arena);
}

static void arenas_touched(const cJSON* parent, const cJSON* item) {
    /* The document being built keeps its own account. */
    int parent_built = 0, item_built = 0;
    if (building && build_linked(parent, item, &parent_built, &item_built))
        return;
    if (json_arenas_none())
        return;
    if (!parent_built)
        arena_touched(parent);
    if (!item_built)
        arena_touched(item);
}

static void delete_items(cJSON* c) {
    while (c) {
        cJSON* next = c->next;
        if (!(c->type & cJSON_IsReference) && c->child)
            delete_items(c->child);
        if (!(c->type & cJSON_IsReference) && c->valuestring)
            release(c->valuestring);
        if (!(c->type & cJSON_StringIsConst) && c->string)
            release(c->string);
        release(c);
        c = next;
    }
}

void cJSON_BeginBuild(cJSON_Build* build) {
    build->outer = building;
    building = 0;
    if (cJSON_malloc == malloc && cJSON_free == free)
        building = json_arena_create_for_build();
    build->arena = building;
}

void cJSON_EndBuild(cJSON_Build* build, const cJSON* root) {
    json_arena* arena = (json_arena*)build->arena;
    int intact;
    building = (json_arena*)build->outer;
    if (!arena)
        return;
    if (arena->allocations == 0) {
        json_arena_destroy(arena); /* nothing made, or everything deleted */
        return;
    }
    /* Whole deletion through the root is only right when the arena holds
     * exactly the root's tree: nothing released, detached or linked with
     * another document's items, and every item but the root, which is
     * linked nowhere, linked once under another. Each of its keys and texts
     * was made for one of its items. */
    intact = root && !arena->irregular && json_arena_holds(arena, root) && !root->prev && !root->next &&
             arena->links + 1 == arena->nodes;
    json_arena_seal(arena, root, intact);
}

void cJSON_Delete(cJSON* c) {
    json_arena* arena = json_arena_of(c);
    if (arena && json_arena_is_intact_root(arena, c))
        json_arena_destroy(arena); /* the whole document, at once */
    else
        delete_items(c);
}

/* Converts a double to a 64-bit integer, truncating toward zero; values
 * outside the 64-bit range are clamped and NaN gives 0. */
static int64_t double_to_int64(double d) {
    if (d != d)
        return 0;
    if (d >= 9223372036854775808.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return (int64_t)d;
}

/* The kind and values of cJSON_CreateNumber's and cJSON_CreateLargeNumber's
 * items. */
static void set_number(cJSON* item, double num) {
    item->type = cJSON_Number;
    item->valuedouble = num;
    item->valueint = double_to_int64(num > 0 ? num + 0.01 : num - 0.01);
}

static void set_large_number(cJSON* item, int64_t num) {
    item->type = cJSON_LargeNumber;
    item->valueint = num;
    item->valuedouble = (double)num;
}

/* ---------------------------------------------------------------- parsing */

/* Where a parse takes its nodes and texts from: the document's arena, or
 * the allocation hook when the arena is null. */
typedef struct {
    json_arena* arena;
} parse_context;

static cJSON* new_node(parse_context* ctx) {
    cJSON* node;
    if (!ctx->arena)
        return cJSON_New_Item();
    node = (cJSON*)json_arena_alloc(ctx->arena, sizeof(cJSON));
    if (node)
        memset(node, 0, sizeof(cJSON));
    return node;
}

static char* new_text(parse_context* ctx, size_t size) {
    return ctx->arena ? (char*)json_arena_alloc(ctx->arena, size) : (char*)cJSON_malloc(size);
}

static const char* parse_value(parse_context* ctx, cJSON* item, const char* value, int depth);

/* Past the blanks (bytes 1 to 32); a null position stays null. */
static const char* skip(const char* in) {
    if (!in)
        return in;
    while ((unsigned char)(*in - 1) < 32)
        in++;
    return in;
}

/* The C locale, made once; numbers are read and written without regard to
 * the locale the process runs in. */
static locale_t c_locale;
static pthread_once_t c_locale_once = PTHREAD_ONCE_INIT;

static void make_c_locale(void) {
    c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
}

static locale_t get_c_locale(void) {
    pthread_once(&c_locale_once, make_c_locale);
    return c_locale;
}

/* strtod in the C locale (correctly rounded) over exactly `len` characters of
 * JSON number text. strtod reads further than JSON only before text such as
 * ".e5" or "x1p3"; then it reads a copy of the number alone. */
static double number_text_to_double(const char* text, size_t len) {
    char small[64];
    char *copy = small, *end;
    double d;
    locale_t c = get_c_locale(), previous = c ? uselocale(c) : (locale_t)0;
    d = strtod(text, &end);
    if ((size_t)(end - text) != len) {
        if (len >= sizeof small)
            copy = (char*)malloc(len + 1);
        if (copy) {
            memcpy(copy, text, len);
            copy[len] = 0;
            d = strtod(copy, 0);
            if (copy != small)
                free(copy);
        }
    }
    if (c)
        uselocale(previous);
    return d;
}

/* Powers of ten that a double holds exactly. */
static const double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

static const char* parse_number(cJSON* item, const char* num) {
    const char* start = num;
    double n, sign = 1;
    int64_t whole = 0;
    int whole_overflow = 0, any_digit = 0;
    /* Up to 19 significant digits, integer and fraction together, and the
     * power of ten that scales them; enough for the exact fast path. */
    uint64_t mantissa = 0;
    int mantissa_digits = 0, mantissa_exact = 1;
    long scale = 0, subscale = 0;
    int signsubscale = 1, fraction = 0, exponent = 0;

    if (*num == '-')
        sign = -1, num++;
    if (*num == '0')
        num++, any_digit = 1;
    if (*num >= '1' && *num <= '9') {
        do {
            int digit = *num++ - '0';
            /* whole * 10 + digit would pass INT64_MAX (...807). */
            if (whole_overflow || whole > INT64_MAX / 10 || (whole == INT64_MAX / 10 && digit > 7))
                whole_overflow = 1;
            else
                whole = whole * 10 + digit;
            if (mantissa_digits < 19) {
                mantissa = mantissa * 10 + (uint64_t)digit;
                if (mantissa)
                    mantissa_digits++;
            } else {
                mantissa_exact = 0;
            }
        } while (*num >= '0' && *num <= '9');
        any_digit = 1;
    }
    if (*num == '.' && num[1] >= '0' && num[1] <= '9') {
        fraction = 1;
        any_digit = 1;
        num++;
        do {
            int digit = *num++ - '0';
            if (mantissa_digits < 19) {
                mantissa = mantissa * 10 + (uint64_t)digit;
                if (mantissa)
                    mantissa_digits++;
                scale--;
            } else if (digit) {
                mantissa_exact = 0;
            }
        } while (*num >= '0' && *num <= '9');
    }
    if (*num == 'e' || *num == 'E') {
        exponent = 1;
        num++;
        if (*num == '+')
            num++;
        else if (*num == '-')
            signsubscale = -1, num++;
        while (*num >= '0' && *num <= '9') {
            /* Beyond a few hundred the result is 0 or infinite anyway. */
            if (subscale < 100000)
                subscale = subscale * 10 + (*num - '0');
            num++;
        }
    }

    if (!any_digit) {
        n = sign * 0.0;
    } else {
        /* Exact when the digits fit a double's mantissa and the power of ten
         * is exact: one correctly rounded multiplication or division. */
        long power = scale + subscale * signsubscale;
        if (mantissa_exact && mantissa < ((uint64_t)1 << 53) && power >= -22 && power <= 22) {
            n = (double)mantissa;
            n = power < 0 ? n / exact_powers_of_ten[-power] : n * exact_powers_of_ten[power];
            n *= sign;
        } else {
            n = number_text_to_double(start, (size_t)(num - start));
        }
    }
    item->valuedouble = n;
    if (!fraction && !exponent && !whole_overflow && n > 4294967295.0) {
        item->type = cJSON_LargeNumber;
        item->valueint = whole;
    } else {
        item->type = cJSON_Number;
        item->valueint = double_to_int64(n + sign * 0.01);
    }
    return num;
}

/* Four hexadecimal digits; any other character makes the value 0. */
static unsigned parse_hex4(const char* str) {
    unsigned h = 0;
    int i;
    for (i = 0; i < 4; i++) {
        char c = str[i];
        h <<= 4;
        if (c >= '0' && c <= '9')
            h += (unsigned)(c - '0');
        else if (c >= 'A' && c <= 'F')
            h += 10u + (unsigned)(c - 'A');
        else if (c >= 'a' && c <= 'f')
            h += 10u + (unsigned)(c - 'a');
        else
            return 0;
    }
    return h;
}

static const unsigned char firstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

/* The bytes that end a run of a string's text as it stands: NUL, the
 * quote and the backslash. */
static const unsigned char ends_string_run[256] = {[0] = 1, ['\"'] = 1, ['\\'] = 1};

/* The first byte from p on that ends a run of a string's text (see
 * ends_string_run): four bytes a round, a byte read only when the one
 * before it is not the end of the text. */
static const char* string_run_end(const char* p) {
    for (;;) {
        if (ends_string_run[(unsigned char)p[0]])
            return p;
        if (ends_string_run[(unsigned char)p[1]])
            return p + 1;
        if (ends_string_run[(unsigned char)p[2]])
            return p + 2;
        if (ends_string_run[(unsigned char)p[3]])
            return p + 3;
        p += 4;
    }
}

static const char* parse_string(parse_context* ctx, cJSON* item, const char* str) {
    const char *ptr = str + 1, *end;
    char *out, *ptr2;
    unsigned uc, uc2;
    size_t len;
    int escapes = 0;

    if (*str != '\"') {
        ep = str;
        return 0;
    }

    /* The string runs to its closing quote or to the end of the text. Every
     * escape below reads only inside [ptr, end). */
    end = ptr;
    for (;;) {
        end = string_run_end(end);
        if (*end != '\\')
            break; /* the quote, or the end of the text */
        escapes = 1;
        if (end[1])
            end++;
        end++;
    }
    len = (size_t)(end - ptr);

    out = new_text(ctx, len + 1);
    if (!out)
        return 0;
    if (!escapes) {
        /* Most texts are copied as they stand. */
        memcpy(out, ptr, len);
        ptr = end;
    }

    ptr2 = out + (escapes ? 0 : len);
    while (ptr < end) {
        if (*ptr != '\\') {
            *ptr2++ = *ptr++;
            continue;
        }
        ptr++;
        if (ptr >= end)
            break;
        switch (*ptr) {
            case 'b':
                *ptr2++ = '\b';
                break;
            case 'f':
                *ptr2++ = '\f';
                break;
            case 'n':
                *ptr2++ = '\n';
                break;
            case 'r':
                *ptr2++ = '\r';
                break;
            case 't':
                *ptr2++ = '\t';
                break;
            case 'u': {
                int bytes;
                if (end - ptr < 5) {
                    ptr = end; /* escape cut short by the end of the string */
                    continue;
                }
                uc = parse_hex4(ptr + 1);
                ptr += 4;
                if (uc == 0 || (uc >= 0xDC00 && uc <= 0xDFFF))
                    break;
                if (uc >= 0xD800 && uc <= 0xDBFF) {
                    if (end - ptr < 7 || ptr[1] != '\\' || ptr[2] != 'u')
                        break;
                    uc2 = parse_hex4(ptr + 3);
                    ptr += 6;
                    if (uc2 < 0xDC00 || uc2 > 0xDFFF)
                        break;
                    uc = 0x10000 + (((uc & 0x3FF) << 10) | (uc2 & 0x3FF));
                }
                bytes = 4;
                if (uc < 0x80)
                    bytes = 1;
                else if (uc < 0x800)
                    bytes = 2;
                else if (uc < 0x10000)
                    bytes = 3;
                ptr2 += bytes;
                switch (bytes) {
                    case 4:
                        *--ptr2 = (char)((uc | 0x80) & 0xBF);
                        uc >>= 6; /* fall through */
                    case 3:
                        *--ptr2 = (char)((uc | 0x80) & 0xBF);
                        uc >>= 6; /* fall through */
                    case 2:
                        *--ptr2 = (char)((uc | 0x80) & 0xBF);
                        uc >>= 6; /* fall through */
                    case 1:
                        *--ptr2 = (char)(uc | firstByteMark[bytes]);
                }
                ptr2 += bytes;
                break;
            }
            default:
                *ptr2++ = *ptr;
                break;
        }
        ptr++;
    }
    *ptr2 = 0;
    if (*end == '\"')
        end++;
    item->valuestring = out;
    item->type = cJSON_String;
    return end;
}

typedef const char* (*element_parser)(parse_context* ctx, cJSON* child, const char* value, int depth);

static const char* parse_element(parse_context* ctx, cJSON* child, const char* value, int depth) {
    return skip(parse_value(ctx, child, skip(value), depth + 1));
}

static const char* parse_member(parse_context* ctx, cJSON* child, const char* value, int depth) {
    value = skip(parse_string(ctx, child, skip(value)));
    if (!value)
        return 0;
    child->string = child->valuestring;
    child->valuestring = 0;
    if (*value != ':') {
        ep = value;
        return 0;
    }
    value = skip(value + 1);
    /* Most members hold a string: read at once, as parse_value would. */
    return skip(*value == '\"' ? parse_string(ctx, child, value) : parse_value(ctx, child, value, depth + 1));
}

/* An array or object: elements separated by "," up to the closing
 * character. `depth` counts the containers around this one. */
static const char* parse_container(parse_context* ctx, cJSON* item, const char* value, int depth, int kind, char close,
                                   element_parser parse) {
    cJSON* child;
    if (depth >= cJSON_NESTING_LIMIT) {
        ep = value;
        return 0;
    }
    item->type = kind;
    value = skip(value + 1);
    if (*value == close)
        return value + 1;

    item->child = child = new_node(ctx);
    if (!child)
        return 0;
    child->prev = child;
    value = parse(ctx, child, value, depth);
    if (!value)
        return 0;

    while (*value == ',') {
        cJSON* new_item = new_node(ctx);
        if (!new_item)
            return 0;
        child->next = new_item;
        new_item->prev = child;
        item->child->prev = new_item;
        child = new_item;
        value = parse(ctx, child, value + 1, depth);
        if (!value)
            return 0;
    }
    if (*value == close)
        return value + 1;
    ep = value;
    return 0;
}

static const char* parse_value(parse_context* ctx, cJSON* item, const char* value, int depth) {
    if (!value)
        return 0;
    switch (*value) {
        case 'n':
            if (strncmp(value, "null", 4))
                break;
            item->type = cJSON_NULL;
            return value + 4;
        case 'f':
            if (strncmp(value, "false", 5))
                break;
            item->type = cJSON_False;
            return value + 5;
        case 't':
            if (strncmp(value, "true", 4))
                break;
            item->type = cJSON_True;
            item->valueint = 1;
            return value + 4;
        case '\"':
            return parse_string(ctx, item, value);
        case '[':
            return parse_container(ctx, item, value, depth, cJSON_Array, ']', parse_element);
        case '{':
            return parse_container(ctx, item, value, depth, cJSON_Object, '}', parse_member);
        default:
            if (*value == '-' || (*value >= '0' && *value <= '9'))
                return parse_number(item, value);
            break;
    }
    ep = value;
    return 0;
}

/* Frees what a parse made when it fails. */
static void discard_parse(parse_context* ctx, cJSON* root) {
    if (ctx->arena)
        json_arena_destroy(ctx->arena);
    else
        cJSON_Delete(root);
}

cJSON* cJSON_ParseWithOpts(const char* value, const char** return_parse_end, int require_null_terminated) {
    const char* end;
    cJSON* c;
    parse_context ctx = {0};
    ep = 0;
    if (!value)
        return 0;
    /* A document takes its nodes from an arena of its own unless the caller
     * installed other allocation hooks. */
    if (cJSON_malloc == malloc && cJSON_free == free)
        ctx.arena = json_arena_create();
    c = new_node(&ctx);
    if (!c) {
        if (ctx.arena)
            json_arena_destroy(ctx.arena);
        return 0;
    }

    end = parse_value(&ctx, c, skip(value), 0);
    if (!end) {
        discard_parse(&ctx, c);
        return 0;
    }
    if (require_null_terminated) {
        end = skip(end);
        if (*end) {
            discard_parse(&ctx, c);
            ep = end;
            return 0;
        }
    }
    if (ctx.arena)
        json_arena_seal(ctx.arena, c, 1);
    if (return_parse_end)
        *return_parse_end = end;
    return c;
}

cJSON* cJSON_Parse(const char* value) {
    return cJSON_ParseWithOpts(value, 0, 0);
}

/* --------------------------------------------------------------- printing */

typedef struct {
    char* buffer;
    size_t length;
    size_t offset;
    /* The caller's buffer (cJSON_PrintInto), or null for one of our own. */
    char* (*grow)(void* context, size_t size);
    void* context;
} printbuffer;

static size_t pow2gt(size_t x) {
    size_t p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

/* The write position for `needed` more bytes, growing the block when they
 * do not fit. On failure the block is freed and null returned. */
__attribute__((noinline)) static char* ensure_grow(printbuffer* p, size_t needed) {
    char* newbuffer;
    size_t newsize;
    if (!p->buffer)
        return 0;
    if (needed > ((size_t)-1 >> 2) - p->offset) {
        if (!p->grow)
            cJSON_free(p->buffer);
        p->buffer = 0;
        return 0;
    }
    needed += p->offset;
    if (needed <= p->length)
        return p->buffer + p->offset;

    newsize = pow2gt(needed);
    if (p->grow) {
        p->buffer = p->grow(p->context, newsize);
        p->length = p->buffer ? newsize : 0;
        return p->buffer ? p->buffer + p->offset : 0;
    }
    if (cJSON_malloc == malloc && cJSON_free == free) {
        /* With the C library's allocator the block can grow in place. */
        newbuffer = (char*)realloc(p->buffer, newsize);
        if (!newbuffer) {
            free(p->buffer);
            p->length = 0;
            p->buffer = 0;
            return 0;
        }
        p->length = newsize;
        p->buffer = newbuffer;
        return newbuffer + p->offset;
    }
    newbuffer = (char*)cJSON_malloc(newsize);
    if (!newbuffer) {
        cJSON_free(p->buffer);
        p->length = 0;
        p->buffer = 0;
        return 0;
    }
    memcpy(newbuffer, p->buffer, p->offset);
    cJSON_free(p->buffer);
    p->length = newsize;
    p->buffer = newbuffer;
    return newbuffer + p->offset;
}

static inline char* ensure(printbuffer* p, size_t needed) {
    if (p->buffer && needed <= p->length - p->offset)
        return p->buffer + p->offset;
    return ensure_grow(p, needed);
}

/* memcpy for short runs (texts, tabs): up to 16 bytes in two
 * overlapping moves of fixed size, which the compiler writes inline. */
static inline void copy_short(char* out, const char* in, size_t len) {
    if (len >= 8 && len <= 16) {
        memcpy(out, in, 8);
        memcpy(out + len - 8, in + len - 8, 8);
    } else if (len >= 4 && len < 8) {
        memcpy(out, in, 4);
        memcpy(out + len - 4, in + len - 4, 4);
    } else if (len < 4) {
        if (len) {
            out[0] = in[0];
            out[len / 2] = in[len / 2];
            out[len - 1] = in[len - 1];
        }
    } else {
        memcpy(out, in, len);
    }
}

/* The appends are inline: with a literal text its copy is a move or two. */
static inline int append(printbuffer* p, const char* text, size_t len) {
    char* out = ensure(p, len + 1);
    if (!out)
        return 0;
    memcpy(out, text, len);
    out[len] = 0;
    p->offset += len;
    return 1;
}

/* The first `len` (1 or 2) bytes of the two of `text`: a separator whose
 * compact form is the first byte of the formatted one. */
static inline int append_prefix(printbuffer* p, const char* text, size_t len) {
    char* out = ensure(p, len + 1);
    if (!out)
        return 0;
    out[0] = text[0];
    out[1] = text[1];
    out[len] = 0;
    p->offset += len;
    return 1;
}

static inline int append_tabs(printbuffer* p, int count) {
    static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    char* out;
    if (count <= 0)
        return 1;
    out = ensure(p, (size_t)count + 1);
    if (!out)
        return 0;
    if (count <= 16)
        copy_short(out, tabs, (size_t)count);
    else
        memset(out, '\t', (size_t)count);
    out[count] = 0;
    p->offset += (size_t)count;
    return 1;
}

/* Writes u's decimal digits; returns their count. */
static size_t write_uint64(uint64_t u, char* out) {
    char digits[20];
    size_t n = 0, len = 0;
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    while (n)
        out[len++] = digits[--n];
    out[len] = 0;
    return len;
}

/* Writes v's decimal digits as "%lld" does; returns their count. */
static size_t write_int64(int64_t v, char* out) {
    if (v < 0) {
        out[0] = '-';
        return 1 + write_uint64(0 - (uint64_t)v, out + 1);
    }
    return write_uint64((uint64_t)v, out);
}

/* The C locale's "%.20f" for a d with 2^-13 <= |d| < 2^30, written without
 * printf: d is m * 2^e exactly (m below 2^53), so d * 10^20 is
 * m * 5^20 * 2^(e+20), an integer below 2^100 shifted right by 3 to 45 bits
 * and rounded half to even, as printf rounds the exact value. Returns the
 * length of the text. */
#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 json_u128;

static size_t write_fixed20(double d, char* out) {
    static const uint64_t ten10 = 10000000000ULL;
    uint64_t bits, mantissa, integral, upper, lower;
    int shift, i;
    size_t len = 0;
    json_u128 scaled, rest, half;
    memcpy(&bits, &d, sizeof bits);
    mantissa = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    shift = 1075 - 20 - (int)((bits >> 52) & 0x7FF); /* -(e + 20) */
    scaled = (json_u128)mantissa * 95367431640625ULL;  /* 5^20 */
    rest = scaled & (((json_u128)1 << shift) - 1);
    half = (json_u128)1 << (shift - 1);
    scaled >>= shift;
    if (rest > half || (rest == half && (scaled & 1)))
        scaled++;
    /* scaled < 2^30 * 10^20, so scaled / 10^10 fits 64 bits. */
    upper = (uint64_t)(scaled / ten10);
    lower = (uint64_t)(scaled - (json_u128)upper * ten10);
    integral = upper / ten10;
    upper %= ten10;
    if (bits >> 63)
        out[len++] = '-';
    len += write_uint64(integral, out + len);
    out[len++] = '.';
    for (i = 9; i >= 0; --i, upper /= 10)
        out[len + (size_t)i] = (char)('0' + upper % 10);
    for (i = 19; i >= 10; --i, lower /= 10)
        out[len + (size_t)i] = (char)('0' + lower % 10);
    len += 20;
    out[len] = 0;
    return len;
}
#endif

/* The text of an ordinary number: "%.0f" for an integral value below 1e60,
 * "%e" below 1e-6 or above 1e9, else "%.20f"; when that text would not read
 * back as the same double, "%.17g", which always does. C locale. Returns the
 * length of the text. */
static size_t format_double(double d, char* out, size_t size) {
    const int whole = fabs(floor(d) - d) <= DBL_EPSILON && fabs(d) < 1.0e60;
    const int scientific = !whole && (fabs(d) < 1.0e-6 || fabs(d) > 1.0e9);
    locale_t c, previous;
    int exact;
#ifdef __SIZEOF_INT128__
    /* 20 decimals lie within 5e-21 of d, closer than half a unit in the last
     * place from 2^-13 up: such texts always read back. */
    if (!whole && !scientific && fabs(d) >= 0x1p-13)
        return write_fixed20(d, out);
#endif
    c = get_c_locale();
    previous = c ? uselocale(c) : (locale_t)0;
    if (whole) {
        snprintf(out, size, "%.0f", d);
        exact = floor(d) == d; /* an integer's "%.0f" is its exact decimal */
    } else if (scientific) {
        snprintf(out, size, "%e", d);
        exact = 0;
    } else {
        snprintf(out, size, "%.20f", d);
        exact = fabs(d) >= 0x1p-13;
    }
    if (!exact && isfinite(d)) {
        double back = strtod(out, 0);
        if (memcmp(&back, &d, sizeof d) != 0)
            snprintf(out, size, "%.17g", d);
    }
    if (c)
        uselocale(previous);
    return strlen(out);
}

static int print_number(const cJSON* item, printbuffer* p) {
    char* out;
    double d = item->valuedouble;
    if ((item->type & 0xFF) == cJSON_LargeNumber) {
        out = ensure(p, 21);
        if (!out)
            return 0;
        p->offset += write_int64(item->valueint, out);
        return 1;
    }
    if (!isfinite(d)) {
        /* JSON has no infinity or NaN: such a value is written as null, so
         * that the text stays readable by every JSON reader. */
        out = ensure(p, 5);
        if (!out)
            return 0;
        memcpy(out, "null", 5);
        p->offset += 4;
        return 1;
    }
    out = ensure(p, 64);
    if (!out)
        return 0;
    if (floor(d) == d && fabs(d) < 9007199254740992.0 && !(d == 0 && signbit(d))) {
        /* A whole number that the double holds exactly: the digits that
         * "%.0f" would write, without printf. */
        p->offset += write_int64((int64_t)d, out);
        return 1;
    }
    p->offset += format_double(d, out, 64);
    return 1;
}

/* The printer's hot functions begin on a 64-byte line, so that where their
 * short loops fall (the scan of every text for bytes to escape) does not move
 * with the code before them in this file: that scan's back branch across a
 * line boundary made printing 5-10 % slower. */
#define PRINT_HOT __attribute__((aligned(64)))

/* Bytes written inside a string as they are (not NUL, a control character,
 * a quote or a backslash). */
#define PLAIN16(b) (b) >= 32, (b) + 1 >= 32, (b) + 2 >= 32, (b) + 3 >= 32, (b) + 4 >= 32, (b) + 5 >= 32, \
    (b) + 6 >= 32, (b) + 7 >= 32, (b) + 8 >= 32, (b) + 9 >= 32, (b) + 10 >= 32, (b) + 11 >= 32, \
    (b) + 12 >= 32, (b) + 13 >= 32, (b) + 14 >= 32, (b) + 15 >= 32
static const unsigned char is_plain_byte[256] = {
    PLAIN16(0),   PLAIN16(16),  1, 1, 0 /* " */, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    PLAIN16(48),  PLAIN16(64),  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0 /* \ */, 1, 1, 1,
    PLAIN16(96),  PLAIN16(112), PLAIN16(128), PLAIN16(144), PLAIN16(160), PLAIN16(176),
    PLAIN16(192), PLAIN16(208), PLAIN16(224), PLAIN16(240)};
#undef PLAIN16

PRINT_HOT static int print_string_ptr(const char* str, printbuffer* p) {
    const unsigned char* s;
    size_t len = 0;
    int needs_escape = 0;
    char* out;

    if (!str)
        str = "";
    /* Most texts need no escape: one table look-up per byte finds the end,
     * four bytes a round (a byte is read only once those before it were
     * plain, so never past the terminating NUL). */
    for (s = (const unsigned char*)str;; s += 4) {
        if (!is_plain_byte[s[0]])
            break;
        if (!is_plain_byte[s[1]]) {
            s += 1;
            break;
        }
        if (!is_plain_byte[s[2]]) {
            s += 2;
            break;
        }
        if (!is_plain_byte[s[3]]) {
            s += 3;
            break;
        }
    }
    needs_escape = *s != 0;
    len = (size_t)(s - (const unsigned char*)str);
    if (!needs_escape) {
        out = ensure(p, len + 3);
        if (!out)
            return 0;
        out[0] = '\"';
        copy_short(out + 1, str, len);
        out[len + 1] = '\"';
        out[len + 2] = 0;
        p->offset += len + 2;
        return 1;
    }

    len = 0;
    for (s = (const unsigned char*)str; *s; s++) {
        if (*s == '\"' || *s == '\\' || *s == '\b' || *s == '\f' || *s == '\n' || *s == '\r' || *s == '\t')
            len += 2;
        else if (*s < 32)
            len += 6;
        else
            len++;
    }
    out = ensure(p, len + 3);
    if (!out)
        return 0;
    *out++ = '\"';
    for (s = (const unsigned char*)str; *s; s++) {
        switch (*s) {
            case '\"':
                *out++ = '\\';
                *out++ = '\"';
                break;
            case '\\':
                *out++ = '\\';
                *out++ = '\\';
                break;
            case '\b':
                *out++ = '\\';
                *out++ = 'b';
                break;
            case '\f':
                *out++ = '\\';
                *out++ = 'f';
                break;
            case '\n':
                *out++ = '\\';
                *out++ = 'n';
                break;
            case '\r':
                *out++ = '\\';
                *out++ = 'r';
                break;
            case '\t':
                *out++ = '\\';
                *out++ = 't';
                break;
            default:
                if (*s < 32) {
                    snprintf(out, 7, "\\u%04x", (unsigned)*s);
                    out += 6;
                } else {
                    *out++ = (char)*s;
                }
        }
    }
    *out++ = '\"';
    *out = 0;
    p->offset += len + 2;
    return 1;
}

static int print_value(const cJSON* item, int depth, int fmt, printbuffer* p);
/* Kept apart from the tree printer's hot code: few documents hold written values. */
static int print_written(const cJSON* item, int depth, int fmt, printbuffer* p) __attribute__((noinline, cold));

static int print_array(const cJSON* item, int depth, int fmt, printbuffer* p) {
    const cJSON* child = item->child;
    if (!child)
        return append(p, "[]", 2);
    if (!append(p, "[", 1))
        return 0;
    while (child) {
        if (!print_value(child, depth + 1, fmt, p))
            return 0;
        if (child->next && !append_prefix(p, ", ", fmt ? 2 : 1))
            return 0;
        child = child->next;
    }
    return append(p, "]", 1);
}

static int print_object(const cJSON* item, int depth, int fmt, printbuffer* p) {
    const cJSON* child = item->child;
    if (!child) {
        if (!fmt)
            return append(p, "{}", 2);
        return append(p, "{\n", 2) && append_tabs(p, depth - 1) && append(p, "}", 1);
    }
    if (!append_prefix(p, "{\n", fmt ? 2 : 1))
        return 0;
    depth++;
    while (child) {
        if (fmt && !append_tabs(p, depth))
            return 0;
        if (!print_string_ptr(child->string, p))
            return 0;
        if (!append_prefix(p, ":\t", fmt ? 2 : 1))
            return 0;
        if (!print_value(child, depth, fmt, p))
            return 0;
        if (child->next ? !append_prefix(p, ",\n", fmt ? 2 : 1) : fmt && !append(p, "\n", 1))
            return 0;
        child = child->next;
    }
    if (fmt && !append_tabs(p, depth - 1))
        return 0;
    return append(p, "}", 1);
}

PRINT_HOT static int print_value(const cJSON* item, int depth, int fmt, printbuffer* p) {
    switch (item->type & 0xFF) {
        case cJSON_NULL:
            return append(p, "null", 4);
        case cJSON_False:
            return append(p, "false", 5);
        case cJSON_True:
            return append(p, "true", 4);
        case cJSON_Number:
        case cJSON_LargeNumber:
            return print_number(item, p);
        case cJSON_String:
            return print_string_ptr(item->valuestring, p);
        case cJSON_Array:
            return print_array(item, depth, fmt, p);
        case cJSON_Object:
            return print_object(item, depth, fmt, p);
        default:
            /* Written values are rare: they stay out of the kinds' table. */
            if (__builtin_expect((item->type & 0xFF) == cJSON_Written, 0))
                return print_written(item, depth, fmt, p);
            return 0;
    }
}

/* ------------------------------------------------------- values in place */

/* Containers open in a writer at once. */
#define WRITER_LEVELS 64

typedef struct {
    cJSON_WriteFunction write;
    void* context;
} written_value;

typedef struct {
    char array;
    char filled; /* has a member or element */
    int depth;   /* the container's depth as print_value takes it */
} writer_level;

struct cJSON_Writer {
    printbuffer* p;
    int fmt;
    int failed;
    int depth; /* of the one value written at the outside */
    int written;
    int key_pending;
    int top; /* the innermost open container; -1 for none */
    writer_level level[WRITER_LEVELS];
};

static int writer_fail(cJSON_Writer* w) {
    w->failed = 1;
    return 0;
}

/* The separator before a value and its depth; -1 when none may come. */
static int value_start(cJSON_Writer* w) {
    writer_level* level;
    if (w->failed)
        return -1;
    if (w->top < 0) {
        if (w->written)
            return writer_fail(w) - 1;
        w->written = 1;
        return w->depth;
    }
    level = &w->level[w->top];
    if (level->array) {
        if (level->filled && !append_prefix(w->p, ", ", w->fmt ? 2 : 1))
            return writer_fail(w) - 1;
        level->filled = 1;
    } else {
        if (!w->key_pending)
            return writer_fail(w) - 1;
        w->key_pending = 0;
    }
    return level->depth + 1;
}

static int print_written(const cJSON* item, int depth, int fmt, printbuffer* p) {
    const written_value* value = (const written_value*)item->valuestring;
    cJSON_Writer w;
    if (!value || !value->write)
        return 0;
    w.p = p;
    w.fmt = fmt;
    w.failed = 0;
    w.depth = depth;
    w.written = 0;
    w.key_pending = 0;
    w.top = -1;
    if (!value->write(value->context, &w))
        return 0;
    return !w.failed && w.written && w.top < 0 && p->buffer;
}

cJSON* cJSON_CreateWritten(cJSON_WriteFunction write, void* context) {
    cJSON* item;
    written_value* value;
    if (!write)
        return 0;
    item = cJSON_New_Item();
    if (!item)
        return 0;
    item->type = cJSON_Written;
    value = (written_value*)item_alloc(sizeof *value);
    if (!value) {
        cJSON_Delete(item);
        return 0;
    }
    value->write = write;
    value->context = context;
    item->valuestring = (char*)value;
    return item;
}

int cJSON_WriterInArray(const cJSON_Writer* w) {
    return w->top >= 0 && w->level[w->top].array;
}

int cJSON_WriteKey(cJSON_Writer* w, const char* key) {
    writer_level* level;
    if (w->failed)
        return 0;
    if (w->top < 0 || w->level[w->top].array)
        return 1; /* elements and the outside value have no key */
    level = &w->level[w->top];
    if (w->key_pending)
        return writer_fail(w);
    if (level->filled && !append_prefix(w->p, ",\n", w->fmt ? 2 : 1))
        return writer_fail(w);
    if ((w->fmt && !append_tabs(w->p, level->depth + 1)) || !print_string_ptr(key, w->p) ||
        !append_prefix(w->p, ":\t", w->fmt ? 2 : 1))
        return writer_fail(w);
    level->filled = 1;
    w->key_pending = 1;
    return 1;
}

int cJSON_WriteItem(cJSON_Writer* w, const cJSON* item) {
    const int depth = item ? value_start(w) : -1;
    if (depth < 0 || !print_value(item, depth, w->fmt, w->p))
        return writer_fail(w);
    return 1;
}

int cJSON_WriteNumber(cJSON_Writer* w, double num) {
    cJSON item;
    memset(&item, 0, sizeof item);
    set_number(&item, num);
    return cJSON_WriteItem(w, &item);
}

int cJSON_WriteLargeNumber(cJSON_Writer* w, int64_t num) {
    cJSON item;
    memset(&item, 0, sizeof item);
    set_large_number(&item, num);
    return cJSON_WriteItem(w, &item);
}

int cJSON_WriteString(cJSON_Writer* w, const char* string) {
    if (!string || value_start(w) < 0 || !print_string_ptr(string, w->p))
        return writer_fail(w);
    return 1;
}

int cJSON_WriteBool(cJSON_Writer* w, int b) {
    if (value_start(w) < 0 || !(b ? append(w->p, "true", 4) : append(w->p, "false", 5)))
        return writer_fail(w);
    return 1;
}

static int begin_container(cJSON_Writer* w, int array) {
    const int depth = value_start(w);
    writer_level* level;
    if (depth < 0 || w->top + 1 >= WRITER_LEVELS)
        return writer_fail(w);
    if (!(array ? append(w->p, "[", 1) : append_prefix(w->p, "{\n", w->fmt ? 2 : 1)))
        return writer_fail(w);
    level = &w->level[++w->top];
    level->array = (char)array;
    level->filled = 0;
    level->depth = depth;
    return 1;
}

static int end_container(cJSON_Writer* w, int array) {
    writer_level* level;
    int ok;
    if (w->failed || w->top < 0 || w->key_pending || w->level[w->top].array != array)
        return writer_fail(w);
    level = &w->level[w->top--];
    if (array)
        ok = append(w->p, "]", 1);
    else if (!w->fmt)
        ok = append(w->p, "}", 1);
    else if (level->filled)
        ok = append(w->p, "\n", 1) && append_tabs(w->p, level->depth) && append(w->p, "}", 1);
    else
        ok = append_tabs(w->p, level->depth - 1) && append(w->p, "}", 1);
    return ok ? 1 : writer_fail(w);
}

int cJSON_WriteBeginObject(cJSON_Writer* w) {
    return begin_container(w, 0);
}

int cJSON_WriteEndObject(cJSON_Writer* w) {
    return end_container(w, 0);
}

int cJSON_WriteBeginArray(cJSON_Writer* w) {
    return begin_container(w, 1);
}

int cJSON_WriteEndArray(cJSON_Writer* w) {
    return end_container(w, 1);
}

size_t cJSON_PrintInto(const cJSON* item, int fmt, char* (*grow)(void* context, size_t size), void* context) {
    printbuffer p = {0};
    if (!item || !grow)
        return 0;
    p.grow = grow;
    p.context = context;
    p.length = 256;
    p.buffer = grow(context, p.length);
    if (!p.buffer)
        return 0;
    p.buffer[0] = 0;
    if (!print_value(item, 0, fmt, &p))
        return 0;
    return p.offset;
}

char* cJSON_PrintBuffered(const cJSON* item, int prebuffer, int fmt) {
    printbuffer p = {0};
    if (!item)
        return 0;
    p.length = prebuffer > 0 ? (size_t)prebuffer : 1;
    p.offset = 0;
    p.buffer = (char*)cJSON_malloc(p.length);
    if (!p.buffer)
        return 0;
    p.buffer[0] = 0;
    if (!print_value(item, 0, fmt, &p)) {
        if (p.buffer)
            cJSON_free(p.buffer);
        return 0;
    }
    return p.buffer;
}

char* cJSON_Print(const cJSON* item) {
    return cJSON_PrintBuffered(item, 256, 1);
}

char* cJSON_PrintUnformatted(const cJSON* item) {
    return cJSON_PrintBuffered(item, 256, 0);
}

/* ------------------------------------------------------ tree manipulation */

int cJSON_GetArraySize(const cJSON* array) {
    const cJSON* c;
    int i = 0;
    if (!array)
        return 0;
    for (c = array->child; c; c = c->next)
        i++;
    return i;
}

cJSON* cJSON_GetArrayItem(const cJSON* array, int item) {
    cJSON* c;
    if (!array || item < 0)
        return 0;
    c = array->child;
    while (c && item > 0)
        item--, c = c->next;
    return c;
}

cJSON* cJSON_GetObjectItem(const cJSON* object, const char* string) {
    cJSON* c;
    if (!object)
        return 0;
    c = object->child;
    while (c && cJSON_strcasecmp(c->string, string))
        c = c->next;
    return c;
}

static void suffix_object(cJSON* prev, cJSON* item) {
    prev->next = item;
    item->prev = prev;
}

/* The last child of a list: the first child's prev. A list whose first child
 * has no prev (linked by older code) is walked instead. */
static cJSON* last_child(cJSON* first) {
    cJSON* c = first->prev;
    if (c)
        return c;
    for (c = first; c->next; c = c->next) {
    }
    return c;
}

static cJSON* create_reference(const cJSON* item) {
    cJSON* ref = cJSON_New_Item();
    if (!ref)
        return 0;
    memcpy(ref, item, sizeof(cJSON));
    ref->string = 0;
    ref->type |= cJSON_IsReference;
    ref->next = ref->prev = 0;
    return ref;
}

void cJSON_AddItemToArray(cJSON* array, cJSON* item) {
    cJSON* c;
    if (!array || !item)
        return;
    arenas_touched(array, item);
    c = array->child;
    if (!c) {
        array->child = item;
        item->prev = item;
        return;
    }
    suffix_object(last_child(c), item);
    c->prev = item;
}

void cJSON_AddItemToObject(cJSON* object, const char* string, cJSON* item) {
    char* key;
    if (!object || !item)
        return;
    key = cJSON_strdup(string);
    if (!key)
        return;
    if (item->string && !(item->type & cJSON_StringIsConst))
        release(item->string);
    item->string = key;
    item->type &= ~cJSON_StringIsConst;
    cJSON_AddItemToArray(object, item);
}

void cJSON_AddItemToObjectCS(cJSON* object, const char* string, cJSON* item) {
    if (!object || !item)
        return;
    if (item->string && !(item->type & cJSON_StringIsConst))
        release(item->string);
    item->string = (char*)string;
    item->type |= cJSON_StringIsConst;
    cJSON_AddItemToArray(object, item);
}

void cJSON_AddItemReferenceToArray(cJSON* array, cJSON* item) {
    if (!item)
        return;
    cJSON_AddItemToArray(array, create_reference(item));
}

void cJSON_AddItemReferenceToObject(cJSON* object, const char* string, cJSON* item) {
    cJSON* ref;
    if (!object || !item)
        return;
    ref = create_reference(item);
    if (!ref)
        return;
    cJSON_AddItemToObject(object, string, ref);
    if (!ref->string)
        cJSON_Delete(ref); /* the key could not be copied */
}

cJSON* cJSON_DetachItemFromArray(cJSON* array, int which) {
    cJSON* c = cJSON_GetArrayItem(array, which);
    if (!c)
        return 0;
    arenas_touched(array, 0);
    if (c != array->child)
        c->prev->next = c->next;
    if (c->next)
        c->next->prev = c->prev; /* the first child's prev stays the last */
    if (c == array->child)
        array->child = c->next;
    else if (!c->next)
        array->child->prev = c->prev;
    c->prev = c->next = 0;
    return c;
}

void cJSON_DeleteItemFromArray(cJSON* array, int which) {
    cJSON_Delete(cJSON_DetachItemFromArray(array, which));
}

static int object_index(const cJSON* object, const char* string) {
    const cJSON* c;
    int i = 0;
    if (!object)
        return -1;
    for (c = object->child; c; c = c->next, i++)
        if (!cJSON_strcasecmp(c->string, string))
            return i;
    return -1;
}

cJSON* cJSON_DetachItemFromObject(cJSON* object, const char* string) {
    int i = object_index(object, string);
    return i < 0 ? 0 : cJSON_DetachItemFromArray(object, i);
}

void cJSON_DeleteItemFromObject(cJSON* object, const char* string) {
    cJSON_Delete(cJSON_DetachItemFromObject(object, string));
}

void cJSON_InsertItemInArray(cJSON* array, int which, cJSON* newitem) {
    cJSON* c = cJSON_GetArrayItem(array, which);
    if (!newitem)
        return;
    if (!c) {
        cJSON_AddItemToArray(array, newitem);
        return;
    }
    arenas_touched(array, newitem);
    newitem->next = c;
    newitem->prev = c == array->child ? last_child(c) : c->prev;
    c->prev = newitem;
    if (c == array->child)
        array->child = newitem;
    else
        newitem->prev->next = newitem;
}

void cJSON_ReplaceItemInArray(cJSON* array, int which, cJSON* newitem) {
    cJSON* c = cJSON_GetArrayItem(array, which);
    if (!c || !newitem)
        return;
    arenas_touched(array, newitem);
    newitem->next = c->next;
    newitem->prev = c->prev;
    if (newitem->next)
        newitem->next->prev = newitem;
    if (c == array->child) {
        array->child = newitem;
        if (!c->next)
            newitem->prev = newitem; /* it was the only child */
    } else {
        newitem->prev->next = newitem;
        if (!c->next)
            array->child->prev = newitem;
    }
    c->next = c->prev = 0;
    cJSON_Delete(c);
}

void cJSON_ReplaceItemInObject(cJSON* object, const char* string, cJSON* newitem) {
    char* key;
    int i = object_index(object, string);
    if (i < 0 || !newitem)
        return;
    key = cJSON_strdup(string);
    if (!key)
        return;
    if (newitem->string && !(newitem->type & cJSON_StringIsConst))
        release(newitem->string);
    newitem->string = key;
    newitem->type &= ~cJSON_StringIsConst;
    cJSON_ReplaceItemInArray(object, i, newitem);
}

/* ---------------------------------------------------------------- creation */

static cJSON* create_kind(int type) {
    cJSON* item = cJSON_New_Item();
    if (item)
        item->type = type;
    return item;
}

cJSON* cJSON_CreateNull(void) {
    return create_kind(cJSON_NULL);
}

cJSON* cJSON_CreateTrue(void) {
    cJSON* item = create_kind(cJSON_True);
    if (item)
        item->valueint = 1;
    return item;
}

cJSON* cJSON_CreateFalse(void) {
    return create_kind(cJSON_False);
}

cJSON* cJSON_CreateBool(int b) {
    return b ? cJSON_CreateTrue() : cJSON_CreateFalse();
}

cJSON* cJSON_CreateNumber(double num) {
    cJSON* item = cJSON_New_Item();
    if (item)
        set_number(item, num);
    return item;
}

cJSON* cJSON_CreateLargeNumber(int64_t num) {
    cJSON* item = cJSON_New_Item();
    if (item)
        set_large_number(item, num);
    return item;
}

cJSON* cJSON_CreateString(const char* string) {
    cJSON* item;
    if (!string)
        return 0;
    item = create_kind(cJSON_String);
    if (item) {
        item->valuestring = cJSON_strdup(string);
        if (!item->valuestring) {
            cJSON_Delete(item);
            return 0;
        }
    }
    return item;
}

cJSON* cJSON_CreateArray(void) {
    return create_kind(cJSON_Array);
}

cJSON* cJSON_CreateObject(void) {
    return create_kind(cJSON_Object);
}

/* An array of count items, the i-th made by make(values, i); null when any
 * item cannot be made. */
static cJSON* create_array(const void* values, int count, cJSON* (*make)(const void* values, int i)) {
    int i;
    cJSON *prev = 0, *a, *n;
    int a_built, n_built;
    if (count > 0 && !values)
        return 0;
    a = cJSON_CreateArray();
    for (i = 0; a && i < count; i++) {
        n = make(values, i);
        if (!n) {
            cJSON_Delete(a);
            return 0;
        }
        if (building)
            build_linked(a, n, &a_built, &n_built);
        if (prev)
            suffix_object(prev, n);
        else
            a->child = n;
        prev = n;
        a->child->prev = n;
    }
    return a;
}

static cJSON* make_int(const void* values, int i) {
    return cJSON_CreateNumber(((const int*)values)[i]);
}
static cJSON* make_float(const void* values, int i) {
    return cJSON_CreateNumber(((const float*)values)[i]);
}
static cJSON* make_double(const void* values, int i) {
    return cJSON_CreateNumber(((const double*)values)[i]);
}
static cJSON* make_string(const void* values, int i) {
    return cJSON_CreateString(((const char* const*)values)[i]);
}

cJSON* cJSON_CreateIntArray(const int* numbers, int count) {
    return create_array(numbers, count, make_int);
}

cJSON* cJSON_CreateFloatArray(const float* numbers, int count) {
    return create_array(numbers, count, make_float);
}

cJSON* cJSON_CreateDoubleArray(const double* numbers, int count) {
    return create_array(numbers, count, make_double);
}

cJSON* cJSON_CreateStringArray(const char** strings, int count) {
    return create_array(strings, count, make_string);
}

cJSON* cJSON_Duplicate(const cJSON* item, int recurse) {
    cJSON *newitem, *cptr, *nptr = 0, *newchild;
    int a_built, n_built;
    if (!item)
        return 0;
    newitem = cJSON_New_Item();
    if (!newitem)
        return 0;
    /* The copy owns its own key and value text. */
    newitem->type = item->type & ~(cJSON_IsReference | cJSON_StringIsConst);
    newitem->valueint = item->valueint;
    newitem->valuedouble = item->valuedouble;
    if ((item->type & 0xFF) == cJSON_Written) {
        const written_value* value = (const written_value*)item->valuestring;
        written_value* copy = (written_value*)item_alloc(sizeof *copy);
        if (!copy) {
            cJSON_Delete(newitem);
            return 0;
        }
        *copy = *value;
        newitem->valuestring = (char*)copy;
    } else if (item->valuestring) {
        newitem->valuestring = cJSON_strdup(item->valuestring);
        if (!newitem->valuestring) {
            cJSON_Delete(newitem);
            return 0;
        }
    }
    if (item->string) {
        newitem->string = cJSON_strdup(item->string);
        if (!newitem->string) {
            cJSON_Delete(newitem);
            return 0;
        }
    }
    if (!recurse)
        return newitem;
    for (cptr = item->child; cptr; cptr = cptr->next) {
        newchild = cJSON_Duplicate(cptr, 1);
        if (!newchild) {
            cJSON_Delete(newitem);
            return 0;
        }
        if (building)
            build_linked(newitem, newchild, &a_built, &n_built);
        if (nptr)
            suffix_object(nptr, newchild);
        else
            newitem->child = newchild;
        nptr = newchild;
        newitem->child->prev = newchild;
    }
    return newitem;
}

void cJSON_Minify(char* json) {
    char* into = json;
    if (!json)
        return;
    while (*json) {
        if (*json == ' ' || *json == '\t' || *json == '\r' || *json == '\n') {
            json++;
        } else if (*json == '/' && json[1] == '/') {
            while (*json && *json != '\n')
                json++;
        } else if (*json == '/' && json[1] == '*') {
            json += 2;
            while (*json && !(*json == '*' && json[1] == '/'))
                json++;
            if (*json)
                json += 2;
        } else if (*json == '\"') {
            *into++ = *json++;
            while (*json && *json != '\"') {
                if (*json == '\\' && json[1])
                    *into++ = *json++;
                *into++ = *json++;
            }
            if (*json)
                *into++ = *json++;
        } else {
            *into++ = *json++;
        }
    }
    *into = 0;
}
