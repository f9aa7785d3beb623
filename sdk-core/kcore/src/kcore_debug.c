/* The debug-log core. */
#include "kavro/kcore/kcore_debug.h"

#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "kavro/ktl/ktl.h"

/* Filters log messages by component and level, turns each accepted one into a single time-stamped
   line, and delivers that line to the outputs chosen by the mode bits: stdout, stderr, a file and
   registered callbacks. The record holds the filters, the output file and the callback list, which
   live from create to destroy. Replacing or unsetting the file goes through the same helper, which
   closes a stream only if it was opened here. There is no lock in the record, so callers sharing
   one must serialize their calls. */
struct kcore_debug {
    unsigned int mode;
    unsigned int level;
    unsigned int levelMask;
    unsigned int componentMask;
    ktl_obj* fileName;
    ktl_obj* fileMode;
    ktl_obj* callbacks; /* list of pointers */
    FILE* file;
    /* Nonzero only for a stream opened by kcore_debug_set_filename; it decides whether the stream
       is closed when replaced or destroyed. */
    int ownsFile;
};

/* Function pointers travel through the pointer list unchanged. */
typedef union {
    kcore_debug_callback fn;
    void* ptr;
} callback_slot;

/* The union avoids a cast between a function pointer and void*, which ISO C does not define. */
static void* callback_ptr(kcore_debug_callback fn) {
    callback_slot s;
    /* Cleared first so that every byte of ptr has a value even where a function pointer is
       narrower. */
    s.ptr = NULL;
    s.fn = fn;
    return s.ptr;
}

static kcore_debug_callback callback_fn(void* ptr) {
    callback_slot s;
    s.ptr = ptr;
    return s.fn;
}

/* Opens through a descriptor because fopen lets the caller choose neither the permissions nor
   close-on-exec portably: a new file is readable and writable by its owner only, and the
   descriptor does not survive an exec. */
FILE* kcore_debug_fopen(const char* path, const char* mode) {
    if (!path || !mode || !mode[0])
        return NULL;
    int flags;
    switch (mode[0]) {
        case 'r':
            flags = 0;
            break;
        case 'w':
            flags = O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_CREAT | O_APPEND;
            break;
        default:
            return NULL;
    }
    /* The first letter picks creation and truncation, and a "+" anywhere picks both directions:
       "w" becomes O_CREAT | O_TRUNC | O_WRONLY, and "r+" becomes plain O_RDWR. */
    flags |= strchr(mode, '+') ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return NULL;
    FILE* f = fdopen(fd, mode);
    /* A failed fdopen leaves the descriptor open, so it has to be closed here. */
    if (!f)
        close(fd);
    return f;
}

kcore_debug* kcore_debug_create(void) {
    kcore_debug* core = (kcore_debug*)ktl_calloc(1, sizeof *core);
    if (!core)
        return NULL;
    core->callbacks = ktl_list_create();
    if (!core->callbacks) {
        ktl_free(core);
        return NULL;
    }
    return core;
}

/* Resets both pointers because the record lives on after kcore_debug_unset_filename, and a later
   call would otherwise reach destroyed strings. */
static void forget_names(kcore_debug* core) {
    ktl_obj_destroy(core->fileName);
    ktl_obj_destroy(core->fileMode);
    core->fileName = core->fileMode = NULL;
}

int kcore_debug_destroy(kcore_debug* core) {
    if (!core)
        return 0;
    if (core->file && core->ownsFile)
        fclose(core->file);
    forget_names(core);
    ktl_obj_destroy(core->callbacks);
    ktl_free(core);
    return 0;
}

/* Generates a setter and a getter for one unsigned field; both return 1 for a null argument and
   leave the output untouched in that case. */
#define KCORE_DEBUG_FIELD(name, field)                                  \
    int kcore_debug_set_##name(kcore_debug* core, unsigned int value) { \
        if (!core)                                                      \
            return 1;                                                   \
        core->field = value;                                            \
        return 0;                                                       \
    }                                                                   \
    int kcore_debug_get_##name(kcore_debug* core, unsigned int* out) {  \
        if (!core || !out)                                              \
            return 1;                                                   \
        *out = core->field;                                             \
        return 0;                                                       \
    }

KCORE_DEBUG_FIELD(mode, mode)
KCORE_DEBUG_FIELD(level, level)
KCORE_DEBUG_FIELD(level_mask, levelMask)
KCORE_DEBUG_FIELD(component_mask, componentMask)

static void drop_file(kcore_debug* core) {
    if (core->file && core->ownsFile)
        fclose(core->file);
    core->file = NULL;
    core->ownsFile = 0;
}

/* Both strings are copied before the current file is dropped, so a failed copy leaves the old file
   and names in place. Once past that point the old file is gone: if the new one cannot be opened,
   or the path is empty, the result is 1 and the record has names but no stream. */
int kcore_debug_set_filename(kcore_debug* core, const char* path, const char* mode) {
    if (!core || !path || !mode)
        return 1;
    ktl_obj* name = ktl_string_createval(path);
    ktl_obj* how = ktl_string_createval(mode);
    if (!name || !how) {
        ktl_obj_destroy(name);
        ktl_obj_destroy(how);
        return 1;
    }
    drop_file(core);
    forget_names(core);
    core->fileName = name;
    core->fileMode = how;
    core->file = path[0] ? kcore_debug_fopen(path, mode) : NULL;
    if (!core->file)
        return 1;
    core->ownsFile = 1;
    return 0;
}

int kcore_debug_get_filename(kcore_debug* core, const char** name, const char** mode) {
    if (!core)
        return 1;
    if (name) {
        *name = NULL;
        ktl_string_getptr(core->fileName, name);
    }
    if (mode) {
        *mode = NULL;
        ktl_string_getptr(core->fileMode, mode);
    }
    return 0;
}

int kcore_debug_unset_filename(kcore_debug* core) {
    if (!core)
        return 1;
    /* A stream handed in by kcore_debug_set_file stays its owner's to close. */
    drop_file(core);
    forget_names(core);
    return 0;
}

/* Drops the previous file and names first, which also leaves ownsFile at 0, so the new stream is
   never closed here. A null stream just detaches the file output. */
int kcore_debug_set_file(kcore_debug* core, FILE* stream) {
    if (!core)
        return 1;
    kcore_debug_unset_filename(core);
    core->file = stream;
    return 0;
}

int kcore_debug_get_file(kcore_debug* core, FILE** out) {
    if (!core || !out)
        return 1;
    *out = core->file;
    return 0;
}

/* Gives the index of the first match, or -1; registration and removal both rely on it. */
static int find_callback(kcore_debug* core, kcore_debug_callback callback) {
    int n = 0;
    ktl_obj_size(core->callbacks, &n);
    for (int i = 0; i < n; ++i) {
        void* p = NULL;
        if (ktl_list_get_voidptr(core->callbacks, i, &p) == 0 && callback_fn(p) == callback)
            return i;
    }
    return -1;
}

int kcore_debug_register_callback(kcore_debug* core, kcore_debug_callback callback) {
    if (!core || !core->callbacks)
        return 1;
    /* Registering the same callback again succeeds without a second entry, so it is called once
       per line and one unregister removes it. */
    if (find_callback(core, callback) >= 0)
        return 0;
    return ktl_list_append_voidptr(core->callbacks, callback_ptr(callback));
}

int kcore_debug_unregister_callback(kcore_debug* core, kcore_debug_callback callback) {
    if (!core || !core->callbacks)
        return 1;
    int at = find_callback(core, callback);
    if (at >= 0)
        ktl_list_remove(core->callbacks, at);
    return 0;
}

/* Measures the formatted length without the terminating null, for example 2 for "%d" with 42. It
   works on a copy because vsnprintf uses up its argument list and the caller still needs args for
   the real formatting. */
int _vscprintf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    return n;
}

static void deliver(FILE* stream, const char* line, size_t len) {
    fwrite(line, 1, len, stream);
    fflush(stream);
}

int kcore_debug_vprintf(kcore_debug* core, unsigned int component, unsigned int level, const char* format,
                        va_list args) {
    if (!core || !format)
        return 1;
    if (!(component & core->componentMask))
        return 0;
    /* Either test lets a message through. With level 3 and mask 8, level 2 passes by threshold and
       level 8 by its bit, while level 4 passes neither and is dropped with result 0. */
    if (!(level & core->levelMask) && level > core->level)
        return 0;

    struct timeval now;
    gettimeofday(&now, NULL);
    char stamp[64] = "";
    struct tm local;
    time_t seconds = now.tv_sec;
    /* If the local time cannot be worked out, the stamp stays empty and the line starts with the
       milliseconds. */
    if (localtime_r(&seconds, &local))
        strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);

    int textLen = _vscprintf(format, args);
    /* An empty message counts as a failure just like a formatting error. */
    if (textLen <= 0)
        return 1;
    char* text = (char*)ktl_malloc((size_t)textLen + 1);
    if (!text)
        return 1;
    vsnprintf(text, (size_t)textLen + 1, format, args);
    /* One trailing newline is removed because the line format adds its own; without this such
       messages would be followed by a blank line. */
    if (text[textLen - 1] == '\n')
        text[--textLen] = '\0';

    /* The 7 covers the dot, three millisecond digits, the space, the newline and the terminating
       null. A 19-character stamp and the text "hi" need 19 + 2 + 7 = 28 bytes for a 27-character
       line. */
    size_t size = strlen(stamp) + (size_t)textLen + 7;
    char* line = (char*)ktl_malloc(size);
    if (!line) {
        ktl_free(text);
        return 1;
    }
    int lineLen = snprintf(line, size, "%s.%03d %s\n", stamp, (int)(now.tv_usec / 1000), text);
    ktl_free(text);
    if (lineLen < 0 || (size_t)lineLen >= size) {
        ktl_free(line);
        return 1;
    }

    if (core->mode & KCORE_DEBUG_MODE_STDOUT)
        deliver(stdout, line, (size_t)lineLen);
    if (core->mode & KCORE_DEBUG_MODE_STDERR)
        deliver(stderr, line, (size_t)lineLen);
    if ((core->mode & KCORE_DEBUG_MODE_FILE) && core->file)
        deliver(core->file, line, (size_t)lineLen);
    if (core->mode & KCORE_DEBUG_MODE_CALLBACK) {
        int n = 0;
        ktl_obj_size(core->callbacks, &n);
        for (int i = 0; i < n; ++i) {
            void* p = NULL;
            /* A null entry is skipped. The line is freed after the loop, so a callback that needs
               it later has to copy it. */
            if (ktl_list_get_voidptr(core->callbacks, i, &p) == 0 && p)
                callback_fn(p)(line);
        }
    }
    ktl_free(line);
    return 0;
}

int kcore_debug_printf(kcore_debug* core, unsigned int component, unsigned int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = kcore_debug_vprintf(core, component, level, format, args);
    va_end(args);
    return rc;
}

/* Having no file is not an error; stdout and stderr need no flush here because each delivery
   flushes its stream. */
int kcore_debug_flush(kcore_debug* core) {
    if (!core)
        return 1;
    if (core->file)
        fflush(core->file);
    return 0;
}
