// The memory table, the debug output, result texts and the entry points of
// the older interface.
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>

#include "debug_internal.h"
#include "kavro/kcore/kcore_debug.h"
#include "kavro/merovia/pvsdk_merovia.h"

namespace {

void* cMalloc(size_t size) {
    return std::malloc(size);
}
void cFree(void* p) {
    std::free(p);
}
void* cCalloc(size_t count, size_t size) {
    return std::calloc(count, size);
}
void* cRealloc(void* p, size_t size) {
    return std::realloc(p, size);
}

const pvsdk_merovia_mem_ifc kCLibrary = {cMalloc, cFree, cCalloc, cRealloc};
const pvsdk_merovia_mem_ifc* gMemory = &kCLibrary;

// The kcore debug object takes no lock of its own: every use of it, printing
// included, goes through this one (recursive: a callback sink may print).
std::recursive_mutex& debugMutex() {
    static std::recursive_mutex m;
    return m;
}
kcore_debug* gDebug = nullptr;  // guarded by debugMutex()

// The debug object, made on first use. Called with debugMutex() held.
kcore_debug* debugLocked() {
    if (!gDebug)
        gDebug = kcore_debug_create();
    return gDebug;
}

// Runs fn on the debug object under the lock; -1 when there is none.
template <typename Fn>
int withDebug(Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(debugMutex());
    kcore_debug* d = debugLocked();
    if (!d)
        return PVSDK_ERR_FAILED;
    return fn(d) == 0 ? PVSDK_OK : PVSDK_ERR_FAILED;
}

}  // namespace

namespace merovia {

unsigned int debugModeBits() {
    unsigned int mode = 0;
    withDebug([&mode](kcore_debug* d) { return kcore_debug_get_mode(d, &mode); });
    return mode;
}

}  // namespace merovia

extern "C" {

void* pvsdk_merovia_malloc(size_t size) {
    return gMemory->malloc_fn(size);
}

void pvsdk_merovia_free(void* p) {
    if (p)
        gMemory->free_fn(p);
}

void* pvsdk_merovia_calloc(size_t count, size_t size) {
    return gMemory->calloc_fn(count, size);
}

void* pvsdk_merovia_realloc(void* p, size_t size) {
    return gMemory->realloc_fn(p, size);
}

int pvsdk_merovia_mem_override(const pvsdk_merovia_mem_ifc* table) {
    gMemory = table ? table : &kCLibrary;
    return PVSDK_OK;
}

int pvsdk_merovia_global_lib_init(void) {
    return PVSDK_OK;
}
int pvsdk_merovia_threadsafe_openssl(void) {
    return PVSDK_OK;
}
void pvsdk_merovia_threadsafe_openssl_cleanup(void) {}
void set_curl_initialized_flag(void) {}
int get_curl_initialized_flag(void) {
    return 0;
}

int pvsdk_merovia_debug_init(void) {
    return withDebug([](kcore_debug*) { return 0; });
}

int pvsdk_merovia_debug_deinit(void) {
    std::lock_guard<std::recursive_mutex> lock(debugMutex());
    if (gDebug)
        kcore_debug_destroy(gDebug);
    gDebug = nullptr;
    return PVSDK_OK;
}

kcore_debug* pvsdk_merovia_debug_obj_get(void) {
    std::lock_guard<std::recursive_mutex> lock(debugMutex());
    return debugLocked();
}

int pvsdk_merovia_debug_obj_set(kcore_debug* debug) {
    std::lock_guard<std::recursive_mutex> lock(debugMutex());
    gDebug = debug;
    return PVSDK_OK;
}

int pvsdk_merovia_debug_set_mode(unsigned int mode) {
    return withDebug([mode](kcore_debug* d) { return kcore_debug_set_mode(d, mode & 0xfu); });
}

int pvsdk_merovia_debug_get_mode(unsigned int* mode) {
    if (!mode)
        return PVSDK_ERR_MISSING_ARG;
    unsigned int stored = 0;
    if (withDebug([&](kcore_debug* d) { return kcore_debug_get_mode(d, &stored); }) != PVSDK_OK)
        return PVSDK_ERR_FAILED;
    switch (stored) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 8:
            *mode = stored;
            return PVSDK_OK;
        default:
            return PVSDK_ERR_FAILED;
    }
}

int pvsdk_merovia_debug_set_level(unsigned int level) {
    return withDebug([level](kcore_debug* d) { return kcore_debug_set_level(d, level); });
}
int pvsdk_merovia_debug_get_level(unsigned int* level) {
    if (!level)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([level](kcore_debug* d) { return kcore_debug_get_level(d, level); });
}
int pvsdk_merovia_debug_set_level_mask(unsigned int mask) {
    return withDebug([mask](kcore_debug* d) { return kcore_debug_set_level_mask(d, mask); });
}
int pvsdk_merovia_debug_get_level_mask(unsigned int* mask) {
    if (!mask)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([mask](kcore_debug* d) { return kcore_debug_get_level_mask(d, mask); });
}
int pvsdk_merovia_debug_set_component_mask(unsigned int mask) {
    return withDebug([mask](kcore_debug* d) { return kcore_debug_set_component_mask(d, mask); });
}
int pvsdk_merovia_debug_get_component_mask(unsigned int* mask) {
    if (!mask)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([mask](kcore_debug* d) { return kcore_debug_get_component_mask(d, mask); });
}

int pvsdk_merovia_debug_set_filename(const char* path, const char* filename) {
    if (!filename)
        return PVSDK_ERR_MISSING_ARG;
    std::string full = path && path[0] ? std::string(path) + "/" + filename : std::string(filename);
    return withDebug([&](kcore_debug* d) { return kcore_debug_set_filename(d, full.c_str(), "a"); });
}

int pvsdk_merovia_debug_get_filename(const char** filename) {
    if (!filename)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([filename](kcore_debug* d) { return kcore_debug_get_filename(d, filename, nullptr); });
}

int pvsdk_merovia_debug_unset_filename(void) {
    return withDebug([](kcore_debug* d) { return kcore_debug_unset_filename(d); });
}

int pvsdk_merovia_debug_set_file(FILE* file) {
    return withDebug([file](kcore_debug* d) { return kcore_debug_set_file(d, file); });
}

int pvsdk_merovia_debug_get_file(FILE** file) {
    if (!file)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([file](kcore_debug* d) { return kcore_debug_get_file(d, file); });
}

int pvsdk_merovia_debug_register_callback(void (*callback)(const char* line)) {
    if (!callback)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([callback](kcore_debug* d) { return kcore_debug_register_callback(d, callback); });
}

int pvsdk_merovia_debug_unregister_callback(void (*callback)(const char* line)) {
    if (!callback)
        return PVSDK_ERR_MISSING_ARG;
    return withDebug([callback](kcore_debug* d) { return kcore_debug_unregister_callback(d, callback); });
}

int pvsdk_printf(unsigned int component, unsigned int level, const char* format, ...) {
    if (!format)
        return PVSDK_ERR_MISSING_ARG;
    va_list args;
    va_start(args, format);
    const int rc = withDebug([&](kcore_debug* d) { return kcore_debug_vprintf(d, component, level, format, args); });
    va_end(args);
    return rc;
}

const char* pvsdk_result_text(int code) {
    switch (code) {
        case PVSDK_OK:
            return "success";
        case PVSDK_ERR_FAILED:
            return "failure";
        case PVSDK_ERR_NO_MEMORY:
            return "no memory or buffer too small";
        case PVSDK_ERR_MISSING_ARG:
            return "missing argument";
        case PVSDK_ERR_UNAUTHORIZED:
            return "unauthorized (401/403)";
        case PVSDK_ERR_NOT_FOUND:
            return "not found (404)";
        case PVSDK_ERR_HTTP_OTHER:
            return "unexpected HTTP status";
        case PVSDK_ERR_NO_USER_AGENT:
            return "no user agent";
        case PVSDK_ERR_IFC_NO_CREATE:
        case PVSDK_ERR_IFC_NO_DESTROY:
        case PVSDK_ERR_IFC_NO_SETOPT:
        case PVSDK_ERR_IFC_NO_GETINFO:
        case PVSDK_ERR_IFC_NO_PERFORM:
            return "incomplete HTTP back end";
        case PVSDK_ERR_NO_RESPONSE:
            return "no memory for the response";
        case PVSDK_ERR_JSON_MISSING:
            return "required JSON member missing";
        case PVSDK_ERR_JSON_WRONG_TYPE:
            return "JSON member of the wrong type";
        case PVSDK_ERR_INVALID:
            return "invalid settings";
        case PVSDK_ERR_DEVICE_FORBIDDEN:
            return "device refused (403)";
        case PVSDK_ERR_DEVICE_GONE:
            return "device gone (410)";
        case PVSDK_ERR_DEVICE_UNAUTHORIZED:
            return "device not authorized (401)";
        case PVSDK_ERR_TRANSPORT:
            return "transport error";
        case PVSDK_ERR_NO_REQUEST:
            return "no request";
        default:
            if (code <= PVSDK_ERR_HTTP_301 && code >= PVSDK_ERR_HTTP_504)
                return "mapped HTTP status";
            return "unknown result";
    }
}

}  // extern "C"
