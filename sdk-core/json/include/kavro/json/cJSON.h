/*
 * The JSON layer: a small reader and writer of JSON trees.
 *
 * Integers from 4294967296 up to the 64-bit limit, written without fraction
 * or exponent, are kept exactly as "large numbers" (kind cJSON_LargeNumber):
 * their 64-bit value is in valueint and valuedouble holds the same value
 * rounded. Every other number is an ordinary number (kind cJSON_Number).
 *
 * Text produced by cJSON_Print* is allocated with the release hook's partner
 * (malloc by default) and is freed by the caller with cJSON_free.
 *
 * With the default hooks, a parsed document's items, keys and texts come
 * from blocks of its own, freed when the last of them is deleted: items may
 * be detached, moved into other trees and deleted in any order, but only
 * through the functions below (never by relinking next, prev or child, or by
 * freeing a key or text by hand).
 *
 * Children are linked through next and prev. The first child's prev is the
 * last child (itself when it is alone), so that appending takes constant
 * time: a walk backward ends at the child that is the parent's child, not at
 * a null prev. Items outside any list have null next and prev.
 */
#ifndef KAVRO_CJSON_H
#define KAVRO_CJSON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds, in the low byte of cJSON.type. */
#define cJSON_False 0
#define cJSON_True 1
#define cJSON_NULL 2
#define cJSON_Number 3
#define cJSON_String 4
#define cJSON_Array 5
#define cJSON_Object 6
#define cJSON_LargeNumber 7
#define cJSON_Written 8 /* printed by a function of the caller's (cJSON_CreateWritten) */

/* Flags above the kind. */
#define cJSON_IsReference 256   /* children and valuestring are not owned */
#define cJSON_StringIsConst 512 /* the key (string) is not owned */

/* Arrays and objects nested deeper than this make the parse fail. */
#define cJSON_NESTING_LIMIT 1000

typedef struct cJSON {
    struct cJSON* next;
    struct cJSON* prev;
    struct cJSON* child;
    int type;
    char* valuestring;
    int64_t valueint;
    double valuedouble;
    char* string;
} cJSON;

typedef struct cJSON_Hooks {
    void* (*malloc_fn)(size_t sz);
    void (*free_fn)(void* ptr);
} cJSON_Hooks;

/* The allocation and release functions in use (malloc and free by default). */
extern void* (*cJSON_malloc)(size_t sz);
extern void (*cJSON_free)(void* ptr);

/* Null, or a null function inside the record, selects malloc/free. */
void cJSON_InitHooks(cJSON_Hooks* hooks);

cJSON* cJSON_Parse(const char* value);
/* return_parse_end receives the position after the value (may be null);
 * with require_null_terminated only blanks may follow the value. */
cJSON* cJSON_ParseWithOpts(const char* value, const char** return_parse_end, int require_null_terminated);
/* Where the last parse on the calling thread stopped on error, or null. */
const char* cJSON_GetErrorPtr(void);

char* cJSON_Print(const cJSON* item);
char* cJSON_PrintUnformatted(const cJSON* item);
char* cJSON_PrintBuffered(const cJSON* item, int prebuffer, int fmt);
/* Prints as cJSON_PrintBuffered (fmt 1 formatted, 0 compact) into a buffer
 * of the caller's: grow(context, size) makes it hold at least size bytes,
 * keeping what it held, and returns where it starts now, or null to give up.
 * Returns the length of the text (a NUL follows it), or 0 on failure. */
size_t cJSON_PrintInto(const cJSON* item, int fmt, char* (*grow)(void* context, size_t size), void* context);

/* A document built item by item: with the default hooks, the items, keys
 * and texts made on the calling thread between cJSON_BeginBuild and
 * cJSON_EndBuild come from blocks of one document, as a parsed document's
 * do, and follow the same rules. cJSON_EndBuild names the root: deleting it
 * frees the blocks at once when the tree is exactly what was made (nothing
 * of it detached and kept, nothing linked in from elsewhere); otherwise each
 * item is released on its own. Builds nest; each ends on the thread that
 * began it, before anything made in it is handed to another thread. */
typedef struct cJSON_Build {
    void* arena;
    void* outer;
} cJSON_Build;
void cJSON_BeginBuild(cJSON_Build* build);
void cJSON_EndBuild(cJSON_Build* build, const cJSON* root);
/* Values printed in place, without a tree: an item made by
 * cJSON_CreateWritten is printed by calling write(context, writer), which
 * writes exactly one value through the functions below, with the bytes that
 * printing the same value as a tree gives (cJSON_PrintInto and the others,
 * formatted or compact as the whole). The item holds only the function and
 * its context: whatever they write must stay as it is until the tree is
 * printed, and readers of trees see the item as a value of no kind they
 * know. write returns 0 to fail the print.
 *
 * Inside an object each value follows cJSON_WriteKey; inside an array keys
 * are ignored and values are its elements. Every Begin has its End before
 * write returns. A function returns 0 once the writer failed (out of
 * memory, or a call out of order), and the print fails. */
typedef struct cJSON_Writer cJSON_Writer;
typedef int (*cJSON_WriteFunction)(void* context, cJSON_Writer* writer);
cJSON* cJSON_CreateWritten(cJSON_WriteFunction write, void* context);
int cJSON_WriterInArray(const cJSON_Writer* writer);
int cJSON_WriteKey(cJSON_Writer* writer, const char* key);
int cJSON_WriteItem(cJSON_Writer* writer, const cJSON* item); /* the item as a value, with its children */
int cJSON_WriteNumber(cJSON_Writer* writer, double num);     /* as cJSON_CreateNumber's item */
int cJSON_WriteLargeNumber(cJSON_Writer* writer, int64_t num);
int cJSON_WriteString(cJSON_Writer* writer, const char* string);
int cJSON_WriteBool(cJSON_Writer* writer, int b);
int cJSON_WriteBeginObject(cJSON_Writer* writer);
int cJSON_WriteEndObject(cJSON_Writer* writer);
int cJSON_WriteBeginArray(cJSON_Writer* writer);
int cJSON_WriteEndArray(cJSON_Writer* writer);

/* Frees the item, every sibling after it, their children, texts and keys. */
void cJSON_Delete(cJSON* c);

int cJSON_GetArraySize(const cJSON* array);
cJSON* cJSON_GetArrayItem(const cJSON* array, int item);
/* First member whose key equals the name, ignoring case. */
cJSON* cJSON_GetObjectItem(const cJSON* object, const char* string);

cJSON* cJSON_CreateNull(void);
cJSON* cJSON_CreateTrue(void);
cJSON* cJSON_CreateFalse(void);
cJSON* cJSON_CreateBool(int b);
cJSON* cJSON_CreateNumber(double num);
cJSON* cJSON_CreateLargeNumber(int64_t num);
cJSON* cJSON_CreateString(const char* string);
cJSON* cJSON_CreateArray(void);
cJSON* cJSON_CreateObject(void);

cJSON* cJSON_CreateIntArray(const int* numbers, int count);
cJSON* cJSON_CreateFloatArray(const float* numbers, int count);
cJSON* cJSON_CreateDoubleArray(const double* numbers, int count);
cJSON* cJSON_CreateStringArray(const char** strings, int count);

void cJSON_AddItemToArray(cJSON* array, cJSON* item);
void cJSON_AddItemToObject(cJSON* object, const char* string, cJSON* item);
/* The name is used as it is (not copied, not freed): keep it alive. */
void cJSON_AddItemToObjectCS(cJSON* object, const char* string, cJSON* item);
void cJSON_AddItemReferenceToArray(cJSON* array, cJSON* item);
void cJSON_AddItemReferenceToObject(cJSON* object, const char* string, cJSON* item);

cJSON* cJSON_DetachItemFromArray(cJSON* array, int which);
void cJSON_DeleteItemFromArray(cJSON* array, int which);
cJSON* cJSON_DetachItemFromObject(cJSON* object, const char* string);
void cJSON_DeleteItemFromObject(cJSON* object, const char* string);

void cJSON_InsertItemInArray(cJSON* array, int which, cJSON* newitem);
void cJSON_ReplaceItemInArray(cJSON* array, int which, cJSON* newitem);
void cJSON_ReplaceItemInObject(cJSON* object, const char* string, cJSON* newitem);

cJSON* cJSON_Duplicate(const cJSON* item, int recurse);

/* Removes blanks and comments in place, keeping strings as they are. */
void cJSON_Minify(char* json);

/* Shorthands. */
#define cJSON_AddNullToObject(object, name) cJSON_AddItemToObject(object, name, cJSON_CreateNull())
#define cJSON_AddTrueToObject(object, name) cJSON_AddItemToObject(object, name, cJSON_CreateTrue())
#define cJSON_AddFalseToObject(object, name) cJSON_AddItemToObject(object, name, cJSON_CreateFalse())
#define cJSON_AddBoolToObject(object, name, b) cJSON_AddItemToObject(object, name, cJSON_CreateBool(b))
#define cJSON_AddNumberToObject(object, name, n) cJSON_AddItemToObject(object, name, cJSON_CreateNumber(n))
#define cJSON_AddLargeNumberToObject(object, name, n) cJSON_AddItemToObject(object, name, cJSON_CreateLargeNumber(n))
#define cJSON_AddStringToObject(object, name, s) cJSON_AddItemToObject(object, name, cJSON_CreateString(s))

#ifdef __cplusplus
}
#endif

#endif
