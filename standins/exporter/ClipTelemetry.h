// The camera telemetry of a trimmed clip: the samples of the source's
// telemetry track that the clip's stretch covers, joined to the clip that
// ffmpeg wrote (which carries only its picture and sound).
//
// The samples are copied whole, and their times keep the track's one
// sample duration: the sample on show at the stretch's start comes first,
// and the track's edit starts that far into it, so that every reading
// keeps its own time, less the stretch's start. The clip is rewritten
// through two temporary files beside it (removed whatever happens) and
// replaced by a rename: it either gains the track or is left as it was.
// The movie library joins telemetry only to a movie with sound: a clip
// without sound is left as it is.
// Threads: any; the movie library's own lock orders its file operations.
#pragma once

#include <string>

namespace kavro::exporter {

enum ClipTelemetryResult {
    kClipTelemetryJoined = 0,
    kClipTelemetryNone = 1,       // the source has no telemetry in the stretch
    kClipTelemetryUnreadable = 2, // the source's telemetry track cannot be read
    kClipTelemetryNotWritten = 3, // the telemetry movie or the joined clip cannot be written
    kClipTelemetryNotJoined = 4,  // the movie library cannot join the clip (result in *detail)
    kClipTelemetrySilent = 5,     // the clip has no sound, without which the movie library joins nothing
};

// A clip is written whole: into a hidden folder of its own beside its file
// (which the media folder's walk passes over), given its telemetry there and
// only then moved to its name.
//
// Returns: the folder made beside `path`, or "" when none could be made.
std::string MakeClipFolder(const std::string& path);
// Moves `written` to `path` unless a file of that name exists. Returns: 0,
// 1 when it could not be moved, 2 when `path` exists (left as it is).
int PublishClip(const std::string& written, const std::string& path);
// Removes the folder and whatever is left in it.
void RemoveClipFolder(const std::string& folder);

// Returns: the text of a result, for logs.
const char* ClipTelemetryResultText(ClipTelemetryResult result);

// Joins to `clip` the telemetry of `source` from `start` seconds (the
// source time of the clip's first frame) for `seconds`. Returns: the
// result; the movie library's failure in *detail (may be null).
ClipTelemetryResult JoinClipTelemetry(const std::string& source, double start, double seconds, const std::string& clip,
                                      unsigned* detail);

}  // namespace kavro::exporter
