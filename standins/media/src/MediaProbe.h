// What the media and music stand-ins learn of a media file from the outside tools:
// ffprobe for its kind, frame size, duration, time base, the movie's
// display rotation and creation time, libexif for a still's capture time, the telemetry reader
// for the GPS time of a movie's camera telemetry track, ffmpeg for JPEG
// thumbnails.
//
// The file is only read. Paths must be absolute; they reach the tools behind
// the "file:" protocol, so a name can be neither an option nor another
// protocol. The tools run as child processes (no shell) with the given time
// limit, killed when they exceed it.
//
// Threading: every function may be called from any thread.
#pragma once

#include <string>
#include <vector>

namespace kavro::services::media {

// Result codes of the probe and of the thumbnail.
enum ProbeResult : int {
    kProbeSuccess = 0,
    kProbeNotAbsolute = 2,  // the path is not an absolute path
    kProbeNoFile = 3,       // no regular file at the path
    kProbeToolFailed = 4,   // the tool could not run, failed or took too long
    kProbeNotMedia = 5,     // the content has no picture
};
// Returns: a short English name for logs and debug messages.
const char* ProbeResultText(int code);

struct ProbedMedia {
    std::string type;     // "video" or "photo"
    std::string subtype;  // "video" for a movie, "still" for a picture (clips and exports are named by their adder)
    int width = 0;
    int height = 0;
    unsigned long long durationSeconds = 0;  // rounded; 0 for a still
    double seconds = 0;                      // the container's duration, unrounded
    double videoSeconds = 0;                 // the picture stream's duration (the container's without one)
    int frameScale = 0;                      // time units per second (0 for a still)
    int frameRate = 0;                       // time units per frame
    unsigned long long bitRate = 0;          // bits per second, 0 when unknown
    unsigned long long size = 0;             // file size in bytes
    bool hasAudio = false;
    // The counter-clockwise quarter turns (0, 90, 180 or 270 degrees) that
    // show a movie's picture upright: its display matrix's rotation as
    // ffprobe's side data gives it (else its "rotate" tag), brought to
    // 0-359; 0 for a still or a movie without one.
    int rotation = 0;
    // When it was taken (ISO 8601, "YYYY-MM-DDTHH:MM:SSZ"): a still's EXIF
    // DateTimeOriginal (else its DateTime), a movie's creation time (the
    // container's, else its picture stream's, else the first GPS time of
    // its camera telemetry track); the file's change time when the file
    // names none.
    std::string creationDate;
    // The bounds of a movie's GPS fixes in its camera telemetry track, in
    // degrees ("%.7f", locale-free); empty without a fix.
    std::string latMin, latMax, lonMin, lonMax;
};

// Runs ffprobe (program "ffprobe" on the PATH unless `ffprobe` names another)
// on path. Returns: kProbeSuccess with *out filled, or another ProbeResult.
int ProbeMedia(const std::string& path, ProbedMedia* out, const std::string& ffprobe = "ffprobe",
               int timeoutMs = 30000);

// The record ProbeMedia makes of ffprobe's JSON report (-show_format
// -show_streams) on the file at path, of that size and change time (seconds
// since the epoch); the file itself is read for a movie's telemetry track
// and a still's EXIF block. Returns: kProbeSuccess with *out filled,
// kProbeToolFailed for a report that is not JSON, else kProbeNotMedia.
int ReadProbeReport(const std::string& json, const std::string& path, unsigned long long size, long long mtime,
                    ProbedMedia* out);

// Writes the picture of the media at path shown at `seconds` (the first
// picture at 0), scaled to `width` pixels wide (height in proportion, even),
// as a JPEG file `target`. Returns: kProbeSuccess, kProbeNotAbsolute,
// kProbeToolFailed (also when nothing is shown that late).
int MakeThumbnail(const std::string& path, const std::string& target, int width, const std::string& ffmpeg = "ffmpeg",
                  int timeoutMs = 30000, double seconds = 0);

// The capture time an EXIF block of the JPEG file at path names
// (DateTimeOriginal, else DateTime) as "YYYY-MM-DDTHH:MM:SSZ" (the camera's
// clock, which names no zone); empty when the file has none or it is not a
// valid date.
std::string ExifCaptureDate(const std::string& path);

// Runs args[0] (looked up on the PATH) with standard input and error on
// /dev/null and collects its standard output into *out (when not null).
// Returns: whether it ended by itself with exit code 0 within the time limit
// (it is killed when it exceeds it).
bool RunTool(const std::vector<std::string>& args, std::string* out, int timeoutMs);

// The media record's name of a rotation (ProbedMedia::rotation): "none",
// "ninety_degrees", "one_hundred_eighty_degrees",
// "two_hundred_seventy_degrees"; "none" for any other number.
const char* RotationName(int degrees);

// UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string IsoTime(long long secondsSinceEpoch);

}  // namespace kavro::services::media
