// The media engine's status codes. Nearly every engine operation returns one
// of these values (results travel through pointer out-parameters): 0 is
// success, every other value a failure or a notice the caller must read.
// The numbers are fixed: stored logs and callers compare them.
//
// Plain values and one pure function; usable from any thread.
#pragma once

namespace SXMediaPlayerError {

enum Type : unsigned int {
    ERROR_OKAY = 0,
    ERROR_INVALID_OBJECT = 1,
    ERROR_INVALID_ARG = 2,
    ERROR_INVALID_RET_VAL = 3,
    ERROR_INVALID_OP = 4,
    ERROR_OP_FAILED = 5,
    ERROR_MEM_ALLOC = 6,
    ERROR_FILE_IO = 7,
    ERROR_IMMUTABLE = 8,
    ERROR_FILE_HAS_NO_AUDIO = 9,
    ERROR_FILE_HAS_NO_VIDEO = 10,
    ERROR_QUEUE_FULL = 11,
    ERROR_UNEXPECTED_FOURCC = 12,
    ERROR_PLAYER_RUNNING = 13,
    ERROR_THREAD_RUNNING = 14,
    ERROR_THREAD_NOT_RUNNING = 15,
    ERROR_ASYNC_FRAME_NOT_AVAILABLE = 16,
    ERROR_ASYNC_FRAME_PIPELINE_FARMED = 17,
    ERROR_ALREADY_ASYNC = 18,
    ERROR_NOT_ASYNC = 19,
    ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED = 20,
    ERROR_UNIMPLEMENTED = 21,
    ERROR_PLAYLIST_PARSE_REQUIRED = 22,
    ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED = 23,
    ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE = 24,
    ERROR_UNSUPPORTED_AUDIO_FORMAT = 25,
    ERROR_NO_OBJECT_PICKED = 26,
    ERROR_MISSING_SAMPLE = 27,
    ERROR_NO_EXPORT_IN_PROGRESS = 28,
    ERROR_EXPORT_IN_PROGRESS = 29,
    ERROR_EXPORT_FAILED = 30,
    ERROR_EXPORT_CANCELLED_BY_USER = 31,
    ERROR_EXPORT_STARTUP_FAILED = 32,
    ERROR_TASK_NOT_YET_FULLY_COMPLETED = 33,
    ERROR_CALLER_STILL_RESPONSIBLE_FOR_RELEASE = 34,
    ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE = 35,
    ERROR_AUTOSCROLL_NOT_NECESSARY = 36,
    ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL = 37,
    ERROR_ARG_CLIPPED = 38,
    ERROR_ARG_ROUNDED = 39,
    ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS = 40,
    ERROR_DURATION_OF_SRC_ENTRY_TOO_SHORT = 41,
    ERROR_GET_PROPERTY_FAILED = 42,
    ERROR_AVC_DECODER = 1024,
};

// Returns the name of a named value exactly as written above ("ERROR_OKAY",
// "ERROR_AVC_DECODER"), or null for any other number.
const char* ResultText(unsigned int code);

// The getter convention of the engine's objects: writes `value` to `out` and
// returns 0; 1 when the object is not valid, 2 for a null output (nothing
// written).
template <typename T, typename V>
inline Type GiveValue(bool valid, T* out, const V& value) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!out)
        return ERROR_INVALID_ARG;
    *out = value;
    return ERROR_OKAY;
}

// The setter convention for values without a range: stores `value` in
// `*member` and returns 0; 1 when the object is not valid (nothing stored).
template <typename T, typename V>
inline Type StoreValue(bool valid, T* member, const V& value) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    *member = value;
    return ERROR_OKAY;
}

}  // namespace SXMediaPlayerError

// Writes one line to the system log (standard error here): "status code: "
// and the value's name for the named values, "ERROR: No status value
// found." for any other number. Returns nothing; safe from any thread (one
// write per line).
void DebugPrintErrorMsg(SXMediaPlayerError::Type code);
