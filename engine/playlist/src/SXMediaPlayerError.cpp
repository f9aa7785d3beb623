/*
 * Turns status codes into their names and prints them to standard error. The names come from a
 * table indexed by the code itself, plus one separate case for a code beyond it; other codes give
 * null. The printing function builds its line from that lookup, so it has to handle the null.
 */
#include "kavro/playlist/SXMediaPlayerError.h"

#include <unistd.h>

#include <iterator>
#include <string>

namespace SXMediaPlayerError {

namespace {

// The names of 0 to 42, in order.
const char* const kContiguousNames[] = {
    "ERROR_OKAY",
    "ERROR_INVALID_OBJECT",
    "ERROR_INVALID_ARG",
    "ERROR_INVALID_RET_VAL",
    "ERROR_INVALID_OP",
    "ERROR_OP_FAILED",
    "ERROR_MEM_ALLOC",
    "ERROR_FILE_IO",
    "ERROR_IMMUTABLE",
    "ERROR_FILE_HAS_NO_AUDIO",
    "ERROR_FILE_HAS_NO_VIDEO",
    "ERROR_QUEUE_FULL",
    "ERROR_UNEXPECTED_FOURCC",
    "ERROR_PLAYER_RUNNING",
    "ERROR_THREAD_RUNNING",
    "ERROR_THREAD_NOT_RUNNING",
    "ERROR_ASYNC_FRAME_NOT_AVAILABLE",
    "ERROR_ASYNC_FRAME_PIPELINE_FARMED",
    "ERROR_ALREADY_ASYNC",
    "ERROR_NOT_ASYNC",
    "ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED",
    "ERROR_UNIMPLEMENTED",
    "ERROR_PLAYLIST_PARSE_REQUIRED",
    "ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED",
    "ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE",
    "ERROR_UNSUPPORTED_AUDIO_FORMAT",
    "ERROR_NO_OBJECT_PICKED",
    "ERROR_MISSING_SAMPLE",
    "ERROR_NO_EXPORT_IN_PROGRESS",
    "ERROR_EXPORT_IN_PROGRESS",
    "ERROR_EXPORT_FAILED",
    "ERROR_EXPORT_CANCELLED_BY_USER",
    "ERROR_EXPORT_STARTUP_FAILED",
    "ERROR_TASK_NOT_YET_FULLY_COMPLETED",
    "ERROR_CALLER_STILL_RESPONSIBLE_FOR_RELEASE",
    "ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE",
    "ERROR_AUTOSCROLL_NOT_NECESSARY",
    "ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL",
    "ERROR_ARG_CLIPPED",
    "ERROR_ARG_ROUNDED",
    "ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS",
    "ERROR_DURATION_OF_SRC_ENTRY_TOO_SHORT",
    "ERROR_GET_PROPERTY_FAILED",
};

// Checks the count but not the order: two swapped names still compile and are then reported for
// each other's codes.
static_assert(std::size(kContiguousNames) == ERROR_GET_PROPERTY_FAILED + 1, "one name per value from 0 to 42");

}  // namespace

// The parameter is unsigned, so a negative value converts to a huge one, misses the table and ends
// as null. Code 6 gives "ERROR_MEM_ALLOC". The results are string literals, which the caller must
// not free.
const char* ResultText(unsigned int code) {
    if (code < std::size(kContiguousNames))
        return kContiguousNames[code];
    if (code == ERROR_AVC_DECODER)
        return "ERROR_AVC_DECODER";
    return nullptr;
}

}  // namespace SXMediaPlayerError

void DebugPrintErrorMsg(SXMediaPlayerError::Type code) {
    const char* name = SXMediaPlayerError::ResultText(code);
    std::string line = name ? std::string("status code: ") + name : std::string("ERROR: No status value found.");
    line.push_back('\n');
    // One write, so that lines of several threads do not interleave.
    const char* p = line.data();
    size_t left = line.size();
    // write may take only part of the line: if it accepts 10 of 30 bytes, p moves on by 10 and
    // left becomes 20. An error or a zero result drops the rest.
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}
