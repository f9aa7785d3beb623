// The stand-in for the outside job dispatcher and exporter worker, in one
// process on the bus as "exporter_worker".
//
// Dispatcher: every dispatch request on "kavro/jobDispatcher/command/dispatch"
// is logged and recorded in the state file under "dispatched" (component,
// job id and priority; the newest kDispatchRecords kept).
//
// Worker: it takes the retained work ("doWork") of "exporter_worker" jobs on
// "kavro/exporter_worker/<job id>/command/doWork" and runs the jobs one at a
// time in arrival order. A job reports status 2 (retained), then progress
// (not retained; seconds written over seconds asked for), writes its file
// with the ffmpeg program and reports 0 (retained). The payload is an export
// description: the first entry of video track "0" gives the source
// ("file_path", or "file_path_sequence_implicit" / "initial_file_path", or
// a photo's "file_path_sequence_explicit"),
// "point_in_seconds" and "playback_duration_seconds"; each output frame is
// the source frame nearest its time. A story of several file entries (or
// single pictures, "file_path_sequence_explicit") is written as their
// pieces back to back, each ending on the frame nearest the storyboard's
// time for its end, and a source with less footage than its slot treated
// as its entry's "terminal_point_edge_behavior" says (black past the
// footage for the clamps, the last frame held for the repeats, as the
// engine's preview shows them; the sources measured
// with ffprobe), over the first entry of audio track "0" (its "file_path",
// "point_in_seconds", "playback_duration_seconds") when there is one, with
// each moment's own sound mixed under it at its entry's gain (see Piece;
// the song alone when no moment is heard). Each
// picture lies in the frame as the engine lays it: turned by the entry's
// "cardinal_rotation" from the file's picture as stored, then fitted as its
// "auto_fit" says (see Placement);
// "export_preset" gives
// "width", "height", "frame_rate" (time units per frame), "frame_scale"
// (time units per second), "export_format_properties" / "video_bit_rate" and
// "audio_bit_rate", and "export_format": "mp4" (H.264 and AAC) or
// "single_jpeg" (frame "point_in_frame_index" of the entry, counted from
// the frame on show at its start in the source's frames, whose rate
// "source_frame_rate" / "source_frame_scale" give; without the index, the
// frame on show at "point_in_normalized" of the entry);
// "export_file_path" names the file written. A clip trimmed from a source
// with the camera's telemetry track keeps the track, cut with the picture,
// and a clip's file appears under its name only once it is whole (see
// ClipTelemetry.h). A payload it cannot use, or an export that fails, gets
// status 3.
//
// Commands: "pause" stops the running ffmpeg (a job not yet begun waits),
// "resume" lets it go on, "cancel" ends the job with status 1 and removes
// its partial file. A cancel for a job it has not seen is answered with 1
// too, so that the client clears it, and that job's work is then ignored.
// Work of a job it has already taken (a retained command delivered again
// after a reconnection) is ignored. Empty texts (the retained commands being
// cleared) are ignored.
//
// The paths reach ffmpeg as argument words with the "file:" prefix, so that
// no path is read as an option or another protocol; an existing file is
// never overwritten (the export fails with 3).
//
// Test switches (a word alone, or "=1"): "--silent" takes jobs and reports
// nothing; "--zero-denominator"
// reports progress over 0; "--stale-status" holds each "cancelled" back
// until the next job has reported status 2, so that it arrives as a status of
// an earlier job id. "--ffmpeg" names the program (default "ffmpeg" on PATH).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClipTelemetry.h"
#include "MediaProbe.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/worker/PVMsgWorker.h"
#include "kavro/messages/worker/WorkerTopics.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

extern char** environ;

namespace {

using namespace PVMessageBus::Worker;
using kavro::services::ScopedUnlock;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

const char kComponent[] = "exporter_worker";
const char* const kLauncherQuitTopic = kavro::topics::worker::kExporterQuit;
const size_t kDispatchRecords = 100;

// How an entry's picture lies in the story's frame, as the engine places
// it: first turned counter-clockwise by quarter turns ("cardinal_rotation":
// the engine counts its turns the other way from the pages, which write a
// user's quarter turn clockwise as "two_hundred_seventy_degrees"), then
// fitted ("auto_fit"): "fill_and_center_crop" (the default) scales it to
// cover the frame and crops the middle, "letter_or_pillar_box" scales it to
// fit inside with black bars, "anamorphic_stretch" scales each side to the
// frame's, "none" keeps its size times "scaling_factors" with its top left
// corner at "origin" (a share of the frame).
struct Placement {
    std::string fit = "fill_and_center_crop";
    int quarterTurns = 0;
    double originX = 0, originY = 0;
    double scaleH = 1, scaleV = 1;
};

// One stretch of a source: its file, where it starts and how long it runs.
struct Piece {
    std::string source;
    double start = 0;
    double duration = 0;
    bool still = false;  // one picture shown for the duration
    // What the entry does where the source has less footage than the
    // slot ("terminal_point_edge_behavior"): "shift" (the default) moves
    // the stretch back, "clip" shortens it, "clamp_absolute" moves it back
    // no further than the start, "clamp_relative" leaves it; as the
    // engine's preview shows them, the clamps show nothing (black) for the
    // rest, the repeats ("repeat_absolute", "repeat_relative") hold the
    // last frame.
    std::string edge = "shift";
    Placement placement;
    // The piece's own sound: none when "mute_audio" is "true"; otherwise
    // at "audio_gain_factor" times its gain ramp ("channel_mapped_ramped_
    // audio_gain", channel "0": gains at seconds of the source, linear
    // between them, the first and last held before and after them).
    bool muted = false;
    double gainFactor = 1;
    std::vector<std::pair<double, double>> ramp;  // (seconds, gain), in order
    // Learnt from ffprobe before the export (0: unknown).
    double sourceSeconds = 0;  // the source's length
    double sourceRate = 0;     // its frames per second
    int sourceTurns = 0;       // the counter-clockwise quarter turns its display matrix names
    bool sound = false;        // it has a sound stream
};

// What ffmpeg is asked to do, read from the export description. source,
// start and duration are the first entry's; a story has further entries
// (`pieces` holds them all, in order) and a music track.
struct ExportPlan {
    std::string source;
    std::string output;
    double start = 0;
    double duration = 0;
    std::vector<Piece> pieces;
    double sourceRate = 0;  // the single source's frames per second (0: unknown)
    int sourceTurns = 0;    // the first source's display matrix in counter-clockwise quarter turns
    Piece music;            // empty source: none
    Placement placement;    // the first entry's
    bool still = false;     // "single_jpeg"
    double pointNormalized = 0;
    long long pointFrame = -1;        // the photo's frame of the entry (-1: by pointNormalized)
    double pointFrameSourceRate = 0;  // the rate the sender counted it in (0: unknown)
    long long width = 0, height = 0;
    long long frameRate = 0, frameScale = 0;  // time units per frame, per second
    long long videoBitRate = 0, audioBitRate = 0;
};

const cJSON* member(const cJSON* object, const char* key) {
    return object != nullptr && (object->type & 0xFF) == cJSON_Object ? cJSON_GetObjectItem(object, key) : nullptr;
}
bool isNumber(const cJSON* item) {
    return item != nullptr && ((item->type & 0xFF) == cJSON_Number || (item->type & 0xFF) == cJSON_LargeNumber);
}
bool readText(const cJSON* item, std::string* out) {
    if (item == nullptr || (item->type & 0xFF) != cJSON_String || item->valuestring == nullptr) {
        return false;
    }
    *out = item->valuestring;
    return !out->empty();
}
double numberOr(const cJSON* item, double fallback) {
    return isNumber(item) && std::isfinite(item->valuedouble) ? item->valuedouble : fallback;
}
long long wholeOr(const cJSON* item, long long fallback) {
    const double v = numberOr(item, static_cast<double>(fallback));
    return v >= 0 && v <= 1e12 ? static_cast<long long>(v) : fallback;
}

// The file an entry shows: its "file_path", or the first picture of its
// "file_path_sequence_explicit" (a photo: *still is set), or with
// `implicit` the first file of its "file_path_sequence_implicit".
// Returns: whether the entry names one.
bool entrySource(const cJSON* entry, bool implicit, std::string* source, bool* still) {
    const cJSON* pictures = member(entry, "file_path_sequence_explicit");
    *still = pictures != nullptr && (pictures->type & 0xFF) == cJSON_Array &&
             readText(cJSON_GetArrayItem(pictures, 0), source);
    return *still || readText(member(entry, "file_path"), source) ||
           (implicit && readText(member(member(entry, "file_path_sequence_implicit"), "initial_file_path"), source));
}

// An entry's placement; what it does not give (or gives as no number)
// keeps its default.
Placement readPlacement(const cJSON* entry) {
    Placement p;
    std::string text;
    if (readText(member(entry, "auto_fit"), &text)) {
        p.fit = text;
    }
    if (readText(member(entry, "cardinal_rotation"), &text)) {
        const char* const turns[] = {"none", "ninety_degrees", "one_hundred_eighty_degrees",
                                     "two_hundred_seventy_degrees"};
        for (int i = 0; i < 4; ++i) {
            if (text == turns[i]) {
                p.quarterTurns = i;
            }
        }
    }
    const cJSON* origin = member(entry, "origin");
    p.originX = numberOr(member(origin, "x_normalized"), 0);
    p.originY = numberOr(member(origin, "y_normalized"), 0);
    const cJSON* scaling = member(entry, "scaling_factors");
    const double h = numberOr(member(scaling, "h"), 1), v = numberOr(member(scaling, "v"), 1);
    p.scaleH = h > 0 && h < 1000 ? h : 1;
    p.scaleV = v > 0 && v < 1000 ? v : 1;
    return p;
}

// An entry's own sound: muted or not, its gain factor and its gain ramp
// (at most kRampNodes nodes of channel "0", kept in order of position).
const int kRampNodes = 64;
void readSound(const cJSON* entry, Piece* piece) {
    std::string mute;
    piece->muted = readText(member(entry, "mute_audio"), &mute) && mute == "true";
    const double factor = numberOr(member(entry, "audio_gain_factor"), 1);
    piece->gainFactor = factor >= 0 && factor < 1000 ? factor : 1;
    piece->ramp.clear();
    const cJSON* nodes = member(member(member(entry, "channel_mapped_ramped_audio_gain"), "channels"), "0");
    const int n = nodes != nullptr && (nodes->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(nodes) : 0;
    for (int i = 0; i < n && i < kRampNodes; ++i) {
        const cJSON* node = cJSON_GetArrayItem(nodes, i);
        const double at = numberOr(member(node, "node_position_seconds"), NAN);
        const double gain = numberOr(member(node, "node_gain_factor"), NAN);
        if (std::isfinite(at) && gain >= 0 && gain < 1000) {
            piece->ramp.emplace_back(at, gain);
        }
    }
    std::stable_sort(piece->ramp.begin(), piece->ramp.end(),
                     [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                         return a.first < b.first;
                     });
}

// Every entry of the video track that names a file, and the first entry of
// audio track "0" that does. An entry without a file or a positive length
// makes the plan a one-entry plan (the first entry's) again.
void readPieces(const cJSON* entries, const cJSON* audio, ExportPlan* plan) {
    plan->pieces.clear();
    const int n = cJSON_GetArraySize(entries);
    for (int i = 0; i < n && i < 10000; ++i) {
        const cJSON* entry = cJSON_GetArrayItem(entries, i);
        Piece piece;
        if (!entrySource(entry, false, &piece.source, &piece.still)) {
            plan->pieces.clear();
            break;
        }
        std::string edge;
        if (readText(member(entry, "terminal_point_edge_behavior"), &edge)) {
            piece.edge = edge;
        }
        piece.placement = readPlacement(entry);
        readSound(entry, &piece);
        piece.start = piece.still ? 0 : numberOr(member(entry, "point_in_seconds"), 0);
        piece.duration = numberOr(member(entry, "playback_duration_seconds"), 0);
        if (piece.start < 0 || !(piece.duration > 0)) {
            plan->pieces.clear();
            break;
        }
        plan->pieces.push_back(piece);
    }
    plan->music = Piece();
    const cJSON* first =
        audio != nullptr && (audio->type & 0xFF) == cJSON_Array ? cJSON_GetArrayItem(audio, 0) : nullptr;
    if (readText(member(first, "file_path"), &plan->music.source)) {
        plan->music.start = std::max(0.0, numberOr(member(first, "point_in_seconds"), 0));
        plan->music.duration = numberOr(member(first, "playback_duration_seconds"), 0);
        if (!(plan->music.duration > 0)) {
            plan->music = Piece();
        }
    }
    if (plan->pieces.size() > 1) {
        double total = 0;
        for (const Piece& p : plan->pieces) {
            total += p.duration;
        }
        plan->duration = total;
    }
}

// The photo's frame as the sender counted it, when it names one: a whole
// index, and the source's rate (time units per frame and per second) when
// both are whole and positive.
void readPhotoFrame(const cJSON* preset, ExportPlan* plan) {
    const cJSON* index = member(preset, "point_in_frame_index");
    const double frame = numberOr(index, -1);
    if (!isNumber(index) || frame < 0 || frame > 1e9 || frame != std::floor(frame)) {
        return;
    }
    plan->pointFrame = static_cast<long long>(frame);
    const long long rate = wholeOr(member(preset, "source_frame_rate"), 0);
    const long long scale = wholeOr(member(preset, "source_frame_scale"), 0);
    if (rate > 0 && scale > 0) {
        plan->pointFrameSourceRate = double(scale) / double(rate);
    }
}

// Returns: whether the description is one the stand-in can export.
bool readPlan(const std::string& payload, ExportPlan* plan) {
    cJSON* root = cJSON_Parse(payload.c_str());
    if (root == nullptr) {
        return false;
    }
    const cJSON* entries = member(member(member(member(root, "playlist"), "video_tracks"), "0"), "entries");
    const cJSON* entry =
        entries != nullptr && (entries->type & 0xFF) == cJSON_Array ? cJSON_GetArrayItem(entries, 0) : nullptr;
    const cJSON* preset = member(root, "export_preset");
    std::string format;
    bool firstStill = false;
    bool ok = entry != nullptr && (entry->type & 0xFF) == cJSON_Object &&
              readText(member(preset, "export_format"), &format) &&
              readText(member(root, "export_file_path"), &plan->output) &&
              entrySource(entry, true, &plan->source, &firstStill);
    if (ok) {
        plan->start = firstStill ? 0 : numberOr(member(entry, "point_in_seconds"), 0);
        plan->placement = readPlacement(entry);
        plan->duration = numberOr(member(entry, "playback_duration_seconds"), 0);
        plan->width = wholeOr(member(preset, "width"), 0);
        plan->height = wholeOr(member(preset, "height"), 0);
        plan->frameRate = wholeOr(member(preset, "frame_rate"), 0);
        plan->frameScale = wholeOr(member(preset, "frame_scale"), 0);
        const cJSON* properties = member(preset, "export_format_properties");
        plan->videoBitRate = wholeOr(member(properties, "video_bit_rate"), 0);
        plan->audioBitRate = wholeOr(member(properties, "audio_bit_rate"), 192000);
        plan->pointNormalized = std::min(1.0, std::max(0.0, numberOr(member(preset, "point_in_normalized"), 0)));
        readPhotoFrame(preset, plan);
        readPieces(entries, member(member(member(member(root, "playlist"), "audio_tracks"), "0"), "entries"), plan);
        plan->still = format == "single_jpeg";
        const bool sized = plan->width > 0 && plan->height > 0 && plan->width <= 16384 && plan->height <= 16384;
        ok =
            sized && plan->start >= 0 && plan->duration > 0 &&
            (plan->still || (format == "mp4" && plan->frameRate > 0 && plan->frameScale > 0 && plan->videoBitRate > 0));
    }
    cJSON_Delete(root);
    return ok;
}

// A sound in two channels at 48 kHz; a mono sound plays in both at its level.
const char kStereo[] =
    "aresample=48000,pan=stereo|FL=FL+FC|FR=FR+FC,aformat=sample_fmts=fltp:sample_rates=48000:"
    "channel_layouts=stereo";

std::string decimal(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.6f", value);  // the C locale: the service never sets another
    return text;
}

// The input option that starts reading a file `seconds` in: none at its
// start, where ffmpeg's seek would silence the first AAC frame's samples.
std::vector<std::string> seekTo(double seconds) {
    if (!(seconds > 0)) {
        return {};
    }
    return {"-ss", decimal(seconds)};
}

// A piece's stretch as ffmpeg reads it: where reading starts, how long the
// piece lasts, how long its first frame is held before it (a stretch moved
// back before the source's start), and whether the source plays again
// past its end shows nothing (`blank`) or its last frame, from
// `footageStart` on (where the stretch starts before it is moved onto the
// source's last frame).
struct PieceCut {
    double start = 0;
    double duration = 0;
    double lead = 0;
    bool blank = false;
    double footageStart = 0;
};

// The stretch of a piece under its edge behaviour, given the source's
// length (unknown lengths and stills are taken as long enough).
PieceCut cutOf(const Piece& piece) {
    PieceCut cut{piece.start, piece.duration, 0, false, piece.start};
    const double length = piece.still ? 0 : piece.sourceSeconds;
    if (length <= 0 || piece.start + piece.duration <= length) {
        return cut;
    }
    if (piece.edge == "clip") {
        cut.duration = std::max(0.0, length - piece.start);
    } else if (piece.edge == "shift") {
        cut.start = length - piece.duration;
    } else if (piece.edge == "clamp_absolute" || piece.edge == "repeat_absolute") {
        cut.start = std::max(0.0, length - piece.duration);
    }
    if (cut.start < 0) {
        cut.lead = -cut.start;
        cut.start = 0;
    }
    cut.footageStart = cut.start;
    cut.blank = piece.edge.rfind("clamp", 0) == 0 && cut.start + cut.duration > length;
    // A start past the footage reads its last frame (which the clamps then
    // blank).
    if (piece.sourceRate > 0 && cut.start > length - 1 / piece.sourceRate) {
        cut.start = std::max(0.0, length - 1 / piece.sourceRate);
    }
    return cut;
}

// How many of a blanked piece's first `frames` frames at `rate` (per
// second) show footage, as the engine counts them: the frames of the
// untrimmed source at that rate before the stretch (whole frames), then
// the frames up to the last one that starts at least a frame before the
// source's end.
long long footageFrames(const PieceCut& cut, double length, double rate, long long frames) {
    const double before = std::floor(cut.footageStart * rate + 1e-6);
    const double last = std::floor(length * rate - 1 + 1e-6);
    return std::min(frames, std::max(0LL, static_cast<long long>(last - before) + 1));
}

// How long before a stretch its source is read, so that the frame on show
// at its start, which may have begun long before it (a clip of a varying
// rate), is read too: ffmpeg's seek drops every frame that starts before
// the point it is given.
double readAhead(double start, double sourceRate) {
    return std::min(start, std::max(1.0, sourceRate > 0 ? 2 / sourceRate : 0));
}

// The filters that give each output frame at `rate` (ffmpeg's "n/d") the
// source frame nearest its time, the source read from `ahead` seconds
// before the stretch: the source's times moved back by that and half a
// source frame, then each output time takes the last frame at or before
// it. Without the source's rate, the last frame at or before the time.
std::string nearestFrames(const std::string& rate, double sourceRate, double ahead) {
    const double back = ahead + (sourceRate > 0 ? 0.5 / sourceRate : 0);
    return (back > 0 ? "setpts=PTS-" + decimal(back) + "/TB," : "") + "fps=" + rate + ":start_time=0:round=up";
}

// The filters that lay a picture into the W x H frame as its placement
// says, turned from the file's picture as stored, as the engine turns it
// (the engine does not read the display matrix). ffmpeg has turned the
// picture upright by its matrix (`storedTurns`, the counter-clockwise
// quarter turns the probe names) before the filters: as many clockwise
// turns give the stored picture back, and the entry's counter-clockwise
// turns follow.
std::string placed(const Placement& p, int storedTurns, long long width, long long height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    const char* const clockwise[] = {"", "transpose=clock,", "hflip,vflip,", "transpose=cclock,"};
    std::string f = clockwise[(storedTurns - p.quarterTurns) & 3];
    if (p.fit == "anamorphic_stretch") {
        return f + "scale=" + w + ":" + h;
    }
    // A picture padded into the frame lies on whole pixels as the engine
    // puts it (a half rounded up), which 4:2:0 pictures cannot on odd ones.
    if (p.fit == "letter_or_pillar_box") {
        return f + "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,format=yuv444p,pad=" + w + ":" + h +
               ":(ow-iw+1)/2:(oh-ih+1)/2";
    }
    if (p.fit == "none") {
        // Its own size times the scaling, its corner at the origin: what
        // lies left of or above the frame is cut, the rest padded black.
        const long long x = std::llround(p.originX * double(width)), y = std::llround(p.originY * double(height));
        if (p.scaleH != 1 || p.scaleV != 1) {
            f += "scale=iw*" + decimal(p.scaleH) + ":ih*" + decimal(p.scaleV) + ",";
        }
        f += "format=yuv444p,";
        if (x < 0 || y < 0) {
            const std::string cx = std::to_string(std::max(0LL, -x)), cy = std::to_string(std::max(0LL, -y));
            f += "crop=w=max(1\\,iw-" + cx + "):h=max(1\\,ih-" + cy + "):x=min(" + cx + "\\,iw-1):y=min(" + cy +
                 "\\,ih-1),";
        }
        const std::string px = std::to_string(std::max(0LL, x)), py = std::to_string(std::max(0LL, y));
        return f + "pad=w=max(iw+" + px + "\\," + w + "):h=max(ih+" + py + "\\," + h + "):x=" + px + ":y=" + py +
               ",crop=" + w + ":" + h + ":0:0";
    }
    return f + "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h;
}

// The volume filter's expression of a piece's gain at its stream's time t
// (seconds from the start of its slot), `offset` the source's time at t = 0.
std::string gainExpression(const Piece& piece, double offset) {
    const std::string at = "(t+" + decimal(offset) + ")";
    const auto& r = piece.ramp;
    std::string e = r.empty() ? "1" : decimal(r.back().second);
    for (size_t i = r.size(); i-- > 0;) {
        const std::string p = decimal(r[i].first), g = decimal(r[i].second);
        if (i == 0) {
            e = "if(lte(" + at + "," + p + ")," + g + "," + e + ")";
        } else if (r[i].first > r[i - 1].first) {
            const std::string p0 = decimal(r[i - 1].first), g0 = decimal(r[i - 1].second);
            e = "if(lte(" + at + "," + p + ")," + g0 + "+(" + g + "-" + g0 + ")*(" + at + "-" + p0 + ")/(" + p + "-" +
                p0 + ")," + e + ")";
        }
    }
    return decimal(piece.gainFactor) + "*" + e;
}

// Whether the source has less footage than the piece's stretch.
bool outrunsSource(const Piece& piece) {
    const PieceCut cut = cutOf(piece);
    return cut.lead > 0 || (piece.sourceSeconds > 0 && cut.footageStart + cut.duration > piece.sourceSeconds);
}

// Whether the plan is a story: several pieces, a music track, a photo, or
// a clip with less footage than its stretch.
bool isStory(const ExportPlan& plan) {
    return !plan.still && (plan.pieces.size() > 1 || !plan.music.source.empty() ||
                           (!plan.pieces.empty() && (plan.pieces[0].still || outrunsSource(plan.pieces[0]))));
}

// A story of up to `kStoryInputs` pieces is saved by one ffmpeg that reads
// them all, each an input of its graph, and encodes them. Each input holds
// its decoder's pictures until the end, so a story of more pieces is saved
// by one encoding ffmpeg that reads raw pictures on its standard input and
// the raw sound of the pieces on descriptor 3, each fed by one ffmpeg per
// piece run in turn, the picture and the sound side by side; so that no
// piece's start keeps the encoder waiting, each piece's ffmpeg starts as
// the one before it begins, and waits with its first frames. At most two
// sources are open on each side whatever the number of pieces. The pieces'
// frames and samples follow each other as the story's do. Both ways draw
// each piece with the same filters; passing the frames between processes
// takes a tenth or more of processor time besides.
//
// The most pieces a story's encoder reads itself ("--story-inputs=N"), and
// the threads of each one's picture decoder: at 1080p each holds about
// 30 MB, so that twelve hold about what the two pieces' ffmpegs and their
// pipes do. More threads each would hold more pictures for no speed.
const long long kStoryInputs = 12;
const char kInputDecoderThreads[] = "3";
const char kStoryPixels[] = "yuv420p";
const char kStoryRate[] = "48000";
// The size asked for the pipes between the pieces and the encoder.
const int kPipeBytes = 1 << 20;
// The threads of a piece's picture decoder: a few decode far faster than
// the encoder takes frames, and each more holds pictures of its own in the
// two pieces' ffmpegs open at a time, and takes the encoder's processors.
const char kPieceDecoderThreads[] = "2";

// The story's pieces (the plan's one source when it names no pieces).
std::vector<Piece> storyPieces(const ExportPlan& plan) {
    if (!plan.pieces.empty()) {
        return plan.pieces;
    }
    Piece only;
    only.source = plan.source;
    only.start = plan.start;
    only.duration = plan.duration;
    only.placement = plan.placement;
    only.sourceTurns = plan.sourceTurns;
    return {only};
}

// Whether any piece's own sound is heard.
bool storySounds(const std::vector<Piece>& pieces) {
    return std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.sound && !p.muted && !p.still; });
}

std::string storyRate(const ExportPlan& plan) {
    return std::to_string(plan.frameScale) + "/" + std::to_string(plan.frameRate);
}

// The story frame on which a time falls, at `rate` frames per second: the
// nearest, a half going to the later one, a product within 1e-9 of a
// whole frame counting as that frame. The storyboard puts every cut and
// every point in on a frame by this rule.
long long storyFrame(double seconds, double rate) {
    return static_cast<long long>(std::floor(seconds * rate + 0.5 + 1e-9));
}

// How a piece is read and drawn into its slot, which begins `begin`
// seconds into the story: the options of its input (none for a slot of
// silence) and the filters from that input, the `index`th of the ffmpeg
// that reads it, to the pad `label`: its frames, or with `sound` its
// slot's sound (silence for a piece not heard). Each piece starts reading
// its source at the story frame of its point in, and ends on the story
// frame of the storyboard's time for its end (both by `storyFrame`), so
// that every cut and every first frame, picture and sound alike, lie where
// the storyboard puts them; a source with less footage than its slot shows
// black (or holds its last frame) past it as its entry says.
struct PieceRender {
    std::vector<std::string> input;
    std::string filters;
};

PieceRender renderPiece(const ExportPlan& plan, const Piece& piece, double begin, bool sound, int index,
                        const std::string& label) {
    const std::string rate = storyRate(plan);
    const double outputRate = double(plan.frameScale) / double(plan.frameRate);
    PieceCut cut = cutOf(piece);
    cut.start = double(storyFrame(cut.start, outputRate)) / outputRate;
    const double sourceRate = piece.still ? outputRate : piece.sourceRate;
    const long long frames =
        std::max(1LL, storyFrame(begin + cut.duration, outputRate) - storyFrame(begin, outputRate));
    const std::string from = "[" + std::to_string(index) + (sound ? ":a:0]" : ":v:0]");
    PieceRender r;
    const bool heard = piece.sound && !piece.muted && !piece.still;
    if (sound && !heard) {
        r.filters = "aevalsrc=0|0:s=" + std::string(kStoryRate) +
                    ":c=stereo:d=" + decimal(double(frames) / outputRate) + "[" + label + "]";
        return r;
    }
    if (piece.still) {
        r.input = {"-loop", "1", "-framerate", rate};
    }
    const double extra = sourceRate > 0 ? 1 / sourceRate : 0;
    // The pictures are read from before the stretch (see readAhead), the
    // sound from its start.
    const double ahead = sound || piece.still ? 0 : readAhead(cut.start, sourceRate);
    const std::vector<std::string> seek = seekTo(cut.start - ahead);
    r.input.insert(r.input.end(), seek.begin(), seek.end());
    r.input.insert(r.input.end(),
                   {"-t", decimal(cut.duration - cut.lead + extra + ahead), "-i", "file:" + piece.source});
    if (sound) {
        r.filters = from + kStereo + ",";
        if (cut.lead > 0) {
            r.filters += "adelay=delays=" + std::to_string(std::llround(cut.lead * 1000)) + ":all=1,";
        }
        r.filters += "apad,atrim=end=" + decimal(double(frames) / outputRate) +
                     ",asetpts=PTS-STARTPTS,volume=eval=frame:volume='" + gainExpression(piece, cut.start - cut.lead) +
                     "'[" + label + "]";
        return r;
    }
    std::string pad = "tpad=stop_mode=clone:stop_duration=" + decimal(cut.duration + 1);
    if (cut.lead > 0) {
        pad += ":start_mode=clone:start_duration=" + decimal(cut.lead);
    }
    std::string blank;
    if (cut.blank) {
        const long long shown = footageFrames(cut, piece.sourceSeconds, outputRate, frames);
        blank = ",drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='gte(n," + std::to_string(shown) + ")'";
    }
    r.filters = from + nearestFrames(rate, sourceRate, ahead) + "," +
                placed(piece.placement, piece.sourceTurns, plan.width, plan.height) + ",setsar=1," + pad +
                ",trim=end_frame=" + std::to_string(frames) + blank + ",setpts=PTS-STARTPTS[" + label + "]";
    return r;
}

// The arguments of the ffmpeg that renders `piece` alone (see
// renderPiece): its frames raw on standard output, or with `sound` its
// slot's sound raw.
std::vector<std::string> pieceArguments(const std::string& program, const ExportPlan& plan, const Piece& piece,
                                        double begin, bool sound) {
    const PieceRender r = renderPiece(plan, piece, begin, sound, 0, sound ? "a" : "v");
    std::vector<std::string> args = {program, "-nostdin", "-hide_banner", "-v", "error"};
    if (!sound) {
        args.insert(args.end(), {"-threads", kPieceDecoderThreads});
    }
    args.insert(args.end(), r.input.begin(), r.input.end());
    if (!sound) {
        // Each frame goes to the pipe in one write, not through ffmpeg's
        // small output buffer: a copy of every frame less.
        args.insert(args.end(), {"-filter_complex", r.filters, "-map", "[v]", "-fps_mode", "passthrough", "-pix_fmt",
                                 kStoryPixels, "-avioflags", "direct", "-f", "rawvideo", "pipe:1"});
    } else {
        args.insert(args.end(), {"-filter_complex", r.filters, "-map", "[a]", "-f", "f32le", "pipe:1"});
    }
    return args;
}

// The arguments of the story's encoding ffmpeg, its progress on standard
// output. With `direct` it reads the pieces itself, each an input of its
// graph (their pictures, then the sounds heard); else their frames raw on
// standard input and, with `sounds`, their sound on descriptor 3. The
// pieces' sound lies under the music track when there is one.
std::vector<std::string> encoderArguments(const std::string& program, const ExportPlan& plan,
                                          const std::vector<Piece>& pieces, bool direct, bool sounds) {
    std::vector<std::string> args = {program,     "-nostdin", "-hide_banner",  "-v", "error", "-n",
                                     "-progress", "pipe:1",   "-stats_period", "0.1"};
    double seconds = 0;
    for (const Piece& piece : pieces) {
        seconds += cutOf(piece).duration;
    }
    int inputs = 0;
    std::string graph;
    if (direct) {
        std::string joined;
        for (int sound = 0; sound < (sounds ? 2 : 1); ++sound) {
            double begin = 0;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const std::string label = (sound ? "a" : "v") + std::to_string(i);
                const PieceRender r = renderPiece(plan, pieces[i], begin, sound, inputs, label);
                begin += cutOf(pieces[i]).duration;
                if (!sound) {
                    args.insert(args.end(), {"-threads", kInputDecoderThreads});
                }
                args.insert(args.end(), r.input.begin(), r.input.end());
                inputs += r.input.empty() ? 0 : 1;
                graph += r.filters + ";";
                joined += "[" + label + "]";
            }
            graph +=
                joined + "concat=n=" + std::to_string(pieces.size()) + (sound ? ":v=0:a=1[clips];" : ":v=1:a=0[v];");
            joined.clear();
        }
    } else {
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", kStoryPixels, "-video_size",
                                 std::to_string(plan.width) + "x" + std::to_string(plan.height), "-framerate",
                                 storyRate(plan), "-i", "pipe:0"});
        graph = "[0:v]setsar=1[v];";
        inputs = 1;
        if (sounds) {
            args.insert(args.end(), {"-f", "f32le", "-ar", kStoryRate, "-ac", "2", "-i", "pipe:3"});
            graph += "[1:a]anull[clips];";
            inputs = 2;
        }
    }
    const std::string music = std::to_string(inputs);
    if (!plan.music.source.empty()) {
        const std::vector<std::string> seek = seekTo(plan.music.start);
        args.insert(args.end(), seek.begin(), seek.end());
        args.insert(args.end(), {"-t", decimal(plan.music.duration), "-i", "file:" + plan.music.source});
    }
    args.insert(args.end(), {"-map", "[v]"});
    if (sounds && !plan.music.source.empty()) {
        graph += "[" + music + ":a:0]" + kStereo +
                 "[music];[music][clips]amix=inputs=2:duration=longest:normalize=0,atrim=end=" + decimal(seconds) +
                 "[a]";
        args.insert(args.end(), {"-map", "[a]"});
    } else if (sounds) {
        graph += "[clips]anull[a]";
        args.insert(args.end(), {"-map", "[a]"});
    } else if (!plan.music.source.empty()) {
        args.insert(args.end(), {"-map", music + ":a:0"});
    }
    if (graph.back() == ';') {
        graph.pop_back();
    }
    args.insert(args.end(), {"-filter_complex", graph, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                             "-b:v", std::to_string(plan.videoBitRate), "-c:a", "aac", "-b:a",
                             std::to_string(plan.audioBitRate), "-f", "mp4", "file:" + plan.output});
    return args;
}

// ffmpeg's arguments for a plan that is not a story, its progress on
// standard output.
std::vector<std::string> ffmpegArguments(const std::string& program, const ExportPlan& plan) {
    const std::string size = placed(plan.placement, plan.sourceTurns, plan.width, plan.height) + ",setsar=1";
    std::vector<std::string> args = {program,     "-nostdin", "-hide_banner",  "-v", "error", "-n",
                                     "-progress", "pipe:1",   "-stats_period", "0.1"};
    if (plan.still && plan.pointFrame >= 0) {
        // The frame by its number in the source, counted from the frame on
        // show at the entry's start: ffmpeg picks it out as it decodes, so
        // that no time stamp (of any rate, even one that varies) can land
        // on its neighbour.
        const double rate = plan.pointFrameSourceRate > 0 ? plan.pointFrameSourceRate : plan.sourceRate;
        const long long first = rate > 0 ? static_cast<long long>(std::floor(plan.start * rate + 1e-6)) : 0;
        args.insert(args.end(), {"-i", "file:" + plan.source, "-frames:v", "1", "-an", "-vf",
                                 "select=eq(n\\," + std::to_string(first + plan.pointFrame) + ")," + size, "-q:v", "2",
                                 "-f", "image2", "-update", "1", "-c:v", "mjpeg"});
    } else if (plan.still) {
        // A sender that gives only the point: the frame on show there, the
        // last one that starts at or before it. ffmpeg's seek gives the
        // first frame starting at or after the time asked for, so with the
        // source's rate known it is asked for half a frame before that
        // frame's start.
        double at = plan.start + plan.pointNormalized * plan.duration;
        if (plan.sourceRate > 0) {
            const double frame = std::floor(at * plan.sourceRate + 1e-6);
            at = std::max(0.0, (frame - 0.5) / plan.sourceRate);
        }
        args.insert(args.end(), {"-ss", decimal(at), "-i", "file:" + plan.source, "-frames:v", "1", "-an", "-vf", size,
                                 "-q:v", "2", "-f", "image2", "-update", "1", "-c:v", "mjpeg"});
    } else {
        // Each output frame is the source frame nearest its time. Reading
        // starts before the stretch (see readAhead), so that the frame on
        // show at its start, or one just before it that is the nearest to
        // it, is read too; the sound is cut at the stretch's start. The
        // input runs a source frame longer, so that the last output frame
        // finds its neighbour; the stretch is cut again on the output.
        const std::string rate = std::to_string(plan.frameScale) + "/" + std::to_string(plan.frameRate);
        const double extra = plan.sourceRate > 0 ? 1 / plan.sourceRate : 0;
        const double seek = plan.start - readAhead(plan.start, plan.sourceRate);
        const std::vector<std::string> from = seekTo(seek);
        args.insert(args.end(), from.begin(), from.end());
        args.insert(args.end(), {"-t",       decimal(plan.duration + (plan.start - seek) + extra),
                                 "-i",       "file:" + plan.source,
                                 "-map",     "0:v:0",
                                 "-map",     "0:a:0?",
                                 "-vf",      nearestFrames(rate, plan.sourceRate, plan.start - seek) + "," + size,
                                 "-af",      "atrim=start=" + decimal(plan.start - seek) + ",asetpts=PTS-STARTPTS",
                                 "-c:v",     "libx264",
                                 "-preset",  "veryfast",
                                 "-pix_fmt", "yuv420p",
                                 "-b:v",     std::to_string(plan.videoBitRate),
                                 "-c:a",     "aac",
                                 "-b:a",     std::to_string(plan.audioBitRate),
                                 "-f",       "mp4"});
        args.insert(args.end(), {"-t", decimal(plan.duration)});
    }
    args.push_back("file:" + plan.output);
    return args;
}

// Fills in the sources' lengths (their pictures', which the sound may
// outlast) and frame rates from ffprobe (left 0 for a source it cannot read), and a story's length from its pieces' cuts (a
// photo needs only its source's rate).
void probeSources(ExportPlan* plan) {
    using namespace kavro::services::media;
    auto probe = [](const std::string& path, double* seconds, double* rate, int* turns, bool* sound) {
        ProbedMedia probed;
        if (ProbeMedia(path, &probed) == kProbeSuccess && probed.frameRate > 0) {
            *seconds = probed.videoSeconds;
            *rate = double(probed.frameScale) / double(probed.frameRate);
            *turns = probed.rotation / 90;
            *sound = probed.hasAudio;
        }
    };
    double unused = 0;
    bool sound = false;
    probe(plan->source, &unused, &plan->sourceRate, &plan->sourceTurns, &sound);
    if (!plan->still) {
        double total = 0;
        for (Piece& piece : plan->pieces) {
            if (!piece.still) {
                probe(piece.source, &piece.sourceSeconds, &piece.sourceRate, &piece.sourceTurns, &piece.sound);
            }
            total += cutOf(piece).duration;
        }
        if (plan->pieces.size() > 1) {
            plan->duration = total;
        }
    }
}

// A test switch: "--name" alone, or "--name=<value>" with a value other
// than "0".
bool switchOn(const ServiceShell& shell, const std::string& name) {
    for (const std::string& word : shell.arguments().words) {
        if (word == "--" + name) {
            return true;
        }
    }
    return shell.option(name, "0") != "0";
}

struct Job {
    std::string id;
    std::string payload;
    bool paused = false;
    bool cancelled = false;
    std::vector<pid_t> pids;  // the running ffmpegs
};

class ExporterClient : public ServiceClient {
public:
    explicit ExporterClient(ServiceShell& shell)
        : ServiceClient(&shell.bus(), shell.name()),
          mShell(shell),
          mSilent(switchOn(shell, "silent")),
          mZeroDenominator(switchOn(shell, "zero-denominator")),
          mStaleStatus(switchOn(shell, "stale-status")),
          mFfmpeg(shell.option("ffmpeg", "ffmpeg")),
          mStoryInputs(static_cast<size_t>(std::max(0LL, shell.numberOption("story-inputs", kStoryInputs)))) {
        handleMessage<PVMsgJobDispatch>(kavro::topics::worker::kJobDispatcherDispatch,
                                        [this](PVMsgJobDispatch& m) { recordDispatch(m); });
        handle(std::string("kavro/") + kComponent + "/+/command/+",
               [this](const std::string& topic, const std::string& text) { onCommand(topic, text); });
        // The launcher knows this program as "exporter" (the name components
        // ask it to start) and sends its quit there.
        handle(kLauncherQuitTopic, [this](const std::string&, const std::string&) { mShell.stop(); });
        mWorker.start([this] { work(); });
    }
    ~ExporterClient() override { stopWork(); }

    // Ends the running export and the worker thread.
    void stopWork() {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            if (mRunning != nullptr) {
                signalAll(*mRunning, SIGKILL);
            }
        }
        mWorker.stop();
    }

private:
    static void signalAll(const Job& job, int signal) {
        for (const pid_t pid : job.pids) {
            kill(pid, signal);
        }
    }

    void recordDispatch(PVMsgJobDispatch& m) {
        mShell.log(8, "dispatch of %s for %s, priority %d", m.getJobId().c_str(), m.getComponent().c_str(),
                   m.getPriority());
        std::lock_guard<std::mutex> lock(mStateMutex);
        cJSON* state = mShell.loadState();
        cJSON* list = cJSON_GetObjectItem(state, "dispatched");
        if (list == nullptr || (list->type & 0xFF) != cJSON_Array) {
            cJSON_DeleteItemFromObject(state, "dispatched");
            list = cJSON_CreateArray();
            cJSON_AddItemToObject(state, "dispatched", list);
        }
        cJSON* record = cJSON_CreateObject();
        cJSON_AddItemToObject(record, "component", cJSON_CreateString(m.getComponent().c_str()));
        cJSON_AddItemToObject(record, "jobId", cJSON_CreateString(m.getJobId().c_str()));
        cJSON_AddItemToObject(record, "priority", cJSON_CreateNumber(m.getPriority()));
        cJSON_AddItemToArray(list, record);
        while (static_cast<size_t>(cJSON_GetArraySize(list)) > kDispatchRecords) {
            cJSON_DeleteItemFromArray(list, 0);
        }
        mShell.saveState(state);
        cJSON_Delete(state);
    }

    void onCommand(const std::string& topic, const std::string& text) {
        const std::string jobId = getJobIdFromTopic(topic);
        const std::string command = getTopicTokenByIndex(topic, 4);
        if (text.empty() || jobId.empty()) {
            return;  // a retained command being cleared
        }
        if (command == kDoWorkCommand) {
            PVMsgDoWork work;
            if (work.DeserializeString(text)) {
                enqueue(jobId, work.getWorkPayload());
            }
        } else if (command == kCancelCommand) {
            if (PVMsgCancelWork().DeserializeString(text)) {
                cancel(jobId);
            }
        } else if (command == kPauseCommand || command == kResumeCommand) {
            const bool pause = command == kPauseCommand;
            if (pause ? PVMsgPauseWork().DeserializeString(text) : PVMsgResumeWork().DeserializeString(text)) {
                setPaused(jobId, pause);
            }
        }
    }

    void enqueue(const std::string& jobId, const std::string& payload) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            if (!mSeen.insert(jobId).second) {
                return;  // taken before, or cancelled before its work came
            }
            auto job = std::make_shared<Job>();
            job->id = jobId;
            job->payload = payload;
            mQueue.push_back(job);
        }
        mShell.log(8, "job %s taken", jobId.c_str());
        mWorker.wake.notify_all();
    }

    std::shared_ptr<Job> findLocked(const std::string& jobId) {
        if (mRunning != nullptr && mRunning->id == jobId) {
            return mRunning;
        }
        for (const auto& job : mQueue) {
            if (job->id == jobId) {
                return job;
            }
        }
        return nullptr;
    }

    void cancel(const std::string& jobId) {
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            std::shared_ptr<Job> job = findLocked(jobId);
            if (job != nullptr && job == mRunning) {
                job->cancelled = true;
                signalAll(*job, SIGKILL);  // also ends a stopped one
            } else if (job != nullptr) {
                for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
                    if (*it == job) {
                        mQueue.erase(it);
                        break;
                    }
                }
                report = true;
            } else if (mSeen.insert(jobId).second) {
                report = true;  // never seen: its work, if it comes, is ignored
            }
        }
        mWorker.wake.notify_all();
        if (report) {
            reportStatus(jobId, kJobStatusCancelled);
        }
    }

    void setPaused(const std::string& jobId, bool paused) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            std::shared_ptr<Job> job = findLocked(jobId);
            if (job == nullptr || job->paused == paused) {
                return;
            }
            job->paused = paused;
            signalAll(*job, paused ? SIGSTOP : SIGCONT);
        }
        mShell.log(8, "job %s %s", jobId.c_str(), paused ? "paused" : "resumed");
        mWorker.wake.notify_all();
    }

    void reportStatus(const std::string& jobId, int status) {
        if (mSilent) {
            return;
        }
        if (mStaleStatus && status == kJobStatusCancelled) {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mHeldBack.push_back(jobId);
            return;
        }
        PVMsgJobStatus message(kComponent, jobId);
        message.setJobStatus(status);
        send(message, true);
        mShell.log(8, "job %s: %s", jobId.c_str(), JobStatusText(status));
    }

    void reportProgress(const std::string& jobId, double done, double total) {
        if (mSilent) {
            return;
        }
        PVMsgProgressStatus message(kComponent, jobId);
        message.progress.setNumerator(done);
        message.progress.setDenominator(mZeroDenominator ? 0 : total);
        send(message, false);
    }

    // Sends what --stale-status held back: statuses of earlier jobs.
    void sendHeldBack() {
        std::vector<std::string> held;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            held.swap(mHeldBack);
        }
        for (const std::string& jobId : held) {
            PVMsgJobStatus message(kComponent, jobId);
            message.setJobStatus(kJobStatusCancelled);
            send(message, true);
        }
    }

    void work() {
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        while (!mWorker.stopping) {
            if (mQueue.empty()) {
                mWorker.wake.wait(lock);
                continue;
            }
            mRunning = mQueue.front();
            mQueue.pop_front();
            const std::shared_ptr<Job> job = mRunning;
            {
                ScopedUnlock unlocked(lock);
                runJob(*job);
            }
            mRunning = nullptr;
        }
    }

    // Runs one job from its status 2 to its end.
    void runJob(Job& job) {
        reportStatus(job.id, kJobStatusInProgress);
        sendHeldBack();
        if (mSilent) {
            return;
        }
        ExportPlan plan;
        if (!readPlan(job.payload, &plan)) {
            mShell.log(1, "job %s: the export description cannot be used", job.id.c_str());
            reportStatus(job.id, kJobStatusError);
            return;
        }
        probeSources(&plan);
        // A job paused before it began waits here.
        {
            std::unique_lock<std::mutex> lock(mWorker.mutex);
            mWorker.wake.wait(lock, [&] { return !job.paused || job.cancelled || mWorker.stopping; });
            if (mWorker.stopping) {
                return;  // the service is going away: nothing more to say
            }
            if (job.cancelled) {
                ScopedUnlock unlocked(lock);
                reportStatus(job.id, kJobStatusCancelled);
                return;
            }
        }
        const double total = plan.still ? 1 : plan.duration;
        reportProgress(job.id, 0, total);
        const int exitCode = runFfmpeg(job, plan, total);
        bool cancelled;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            cancelled = job.cancelled;
            job.pids.clear();
        }
        struct stat written {};
        const bool made = exitCode == 0 && stat(plan.output.c_str(), &written) == 0 && written.st_size > 0;
        if (cancelled || !made) {
            if (exitCode != -2) {
                unlink(plan.output.c_str());  // ffmpeg's partial file, never one it refused to replace
            }
            reportStatus(job.id, cancelled ? kJobStatusCancelled : kJobStatusError);
            return;
        }
        reportProgress(job.id, total, total);
        reportStatus(job.id, kJobStatusSuccess);
    }

    // Starts `args` with standard input from /dev/null and each of `fds`
    // (a descriptor of this process, the descriptor it becomes) in place,
    // its errors written to `log` (appended to with `append`).
    // Returns: its process id, or -1 when it could not be started.
    pid_t spawn(std::vector<std::string> args, const std::vector<std::pair<int, int>>& fds, const std::string& log,
                bool append) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        for (const auto& fd : fds) {
            posix_spawn_file_actions_adddup2(&actions, fd.first, fd.second);
        }
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                                         0600);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        // ffmpeg starts with no signal masked, whatever this thread masks.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Makes `pid` one of the job's running ffmpegs, stopped when the job is
    // paused and ended when it is cancelled.
    void adopt(Job& job, pid_t pid) {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        job.pids.push_back(pid);
        if (job.cancelled || mWorker.stopping) {
            kill(pid, SIGKILL);
        } else if (job.paused) {
            kill(pid, SIGSTOP);
        }
    }

    // Waits for an adopted ffmpeg. Returns: its exit code, -1 when killed.
    int reap(Job& job, pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        job.pids.erase(std::remove(job.pids.begin(), job.pids.end(), pid), job.pids.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Returns: ffmpeg's exit code, -1 when it could not run or was killed,
    // -2 when the output existed before (nothing was written).
    int runFfmpeg(Job& job, const ExportPlan& plan, double total) {
        struct stat existing {};
        if (lstat(plan.output.c_str(), &existing) == 0) {
            mShell.log(1, "job %s: %s exists", job.id.c_str(), plan.output.c_str());
            return -2;
        }
        if (isStory(plan)) {
            return runStory(job, plan, total);
        }
        // A clip is written in a folder of its own beside its file (see
        // ClipTelemetry.h), so that its name appears only once it is whole.
        ExportPlan written = plan;
        std::string folder;
        if (!plan.still) {
            folder = kavro::exporter::MakeClipFolder(plan.output);
            if (folder.empty()) {
                mShell.log(1, "job %s: no folder beside %s", job.id.c_str(), plan.output.c_str());
                return -1;
            }
            written.output = folder + "/clip.mp4";
        }
        const int exitCode = runReporting(job, ffmpegArguments(mFfmpeg, written), plan.still, total);
        return plan.still ? exitCode : finishClip(job, plan, written.output, folder, exitCode);
    }

    // Runs one ffmpeg of the job with `args`, reporting the progress it
    // gives on its standard output. Returns: its exit code, -1 when it
    // could not run or was killed.
    int runReporting(Job& job, std::vector<std::string> args, bool still, double total) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return -1;
        }
        const pid_t pid = spawn(std::move(args), {{out[1], 1}}, mShell.dataFolder() + "/ffmpeg.log", false);
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            mShell.log(1, "job %s: %s cannot be started", job.id.c_str(), mFfmpeg.c_str());
            return -1;
        }
        adopt(job, pid);
        readProgress(job, out[0], still, total);
        close(out[0]);
        return reap(job, pid);
    }

    // Gives the clip ffmpeg wrote (ending with `exitCode`) as `written` its
    // telemetry and moves it to its name, unless the job was cancelled; the
    // folder goes in every case. Returns: 0, -2 when a file of the clip's
    // name has appeared, else a failure.
    int finishClip(const Job& job, const ExportPlan& plan, const std::string& written, const std::string& folder,
                   int exitCode) {
        int result = exitCode == 0 ? joinTelemetry(job, plan, written) : exitCode;
        bool cancelled;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            cancelled = job.cancelled;
        }
        if (result == 0 && !cancelled) {
            const int published = kavro::exporter::PublishClip(written, plan.output);
            if (published != 0) {
                mShell.log(1, "job %s: %s %s", job.id.c_str(), plan.output.c_str(),
                           published == 2 ? "exists" : "cannot be written");
            }
            result = published == 2 ? -2 : published;
        }
        kavro::exporter::RemoveClipFolder(folder);
        return result;
    }

    // Gives a trimmed clip the source's telemetry from its first frame on
    // (a clip without sound, or from a source whose telemetry track cannot
    // be read, is kept without it). Returns: 0, or 1 when the telemetry
    // cannot be written or joined.
    int joinTelemetry(const Job& job, const ExportPlan& plan, const std::string& clip) {
        const double first =
            plan.sourceRate > 0 ? std::round(plan.start * plan.sourceRate + 1e-9) / plan.sourceRate : plan.start;
        unsigned detail = 0;
        const kavro::exporter::ClipTelemetryResult result =
            kavro::exporter::JoinClipTelemetry(plan.source, first, plan.duration, clip, &detail);
        if (result == kavro::exporter::kClipTelemetryJoined || result == kavro::exporter::kClipTelemetryNone) {
            return 0;
        }
        if (result == kavro::exporter::kClipTelemetrySilent || result == kavro::exporter::kClipTelemetryUnreadable) {
            // Saved as before, without the gauges' data.
            mShell.log(4, "job %s: %s", job.id.c_str(), kavro::exporter::ClipTelemetryResultText(result));
            return 0;
        }
        mShell.log(1, "job %s: %s (%#x)", job.id.c_str(), kavro::exporter::ClipTelemetryResultText(result), detail);
        return 1;
    }

    // Runs the pieces' ffmpegs in turn, each writing its frames (with
    // `sound` its sound) to a pipe of its own, and passes on what they
    // write to `fd` in the pieces' order. Each piece's ffmpeg starts as the
    // one before it begins to be passed on. Returns: false when a piece's
    // ffmpeg could not start or did not run to its end; one that `fd` no
    // longer takes (the encoder has ended) is stopped, and its encoder's
    // exit tells.
    bool relayPieces(Job& job, const ExportPlan& plan, const std::vector<Piece>& pieces, bool sound, int fd) {
        // A write to an encoder that has ended fails here, not the service.
        sigset_t broken;
        sigemptyset(&broken);
        sigaddset(&broken, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &broken, nullptr);
        struct Running {
            pid_t pid = -1;
            int out = -1;
        };
        size_t next = 0;
        double begin = 0;
        auto startNext = [&] {
            Running r;
            const Piece& piece = pieces[next++];
            const double at = begin;
            begin += cutOf(piece).duration;
            int p[2];
            {
                std::lock_guard<std::mutex> lock(mWorker.mutex);
                if (job.cancelled || mWorker.stopping || pipe2(p, O_CLOEXEC) != 0) {
                    return r;
                }
            }
            fcntl(p[1], F_SETPIPE_SZ, kPipeBytes);  // a best effort: fewer, larger writes
            r.pid = spawn(pieceArguments(mFfmpeg, plan, piece, at, sound), {{p[1], 1}},
                          mShell.dataFolder() + "/ffmpeg-pieces.log", true);
            close(p[1]);
            if (r.pid < 0) {
                close(p[0]);
                return r;
            }
            adopt(job, r.pid);
            r.out = p[0];
            return r;
        };
        auto end = [&](Running& r, bool stop) {
            if (r.pid < 0) {
                return -1;
            }
            close(r.out);
            if (stop) {
                kill(r.pid, SIGKILL);
            }
            return reap(job, r.pid);
        };
        Running current = startNext();
        for (size_t i = 0; i < pieces.size(); ++i) {
            Running following = current.pid >= 0 && next < pieces.size() ? startNext() : Running();
            const bool taken = current.pid < 0 || passOn(current.out, fd);
            const int exitCode = end(current, !taken);
            if (!taken || exitCode != 0) {
                end(following, true);
                if (taken) {
                    mShell.log(1, "job %s: %s of piece %zu of %zu cannot be rendered", job.id.c_str(),
                               sound ? "the sound" : "the picture", i + 1, pieces.size());
                }
                return !taken;
            }
            current = following;
        }
        return true;
    }

    // Copies all that the pipe `from` gives until its end to the pipe `to`.
    // Returns: false when `to` takes no more.
    static bool passOn(int from, int to) {
        for (;;) {
            const ssize_t n = splice(from, nullptr, to, nullptr, kPipeBytes, SPLICE_F_MOVE | SPLICE_F_MORE);
            if (n == 0) {
                return true;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    // Saves a story: the encoder, fed by the pieces' frames in turn and,
    // beside them, by their sound. A piece that fails ends the encoder, so
    // that a story with a piece missing is never taken for a saved one.
    int runStory(Job& job, const ExportPlan& plan, double total) {
        const std::vector<Piece> pieces = storyPieces(plan);
        const bool sounds = storySounds(pieces);
        if (pieces.size() <= mStoryInputs) {
            return runReporting(job, encoderArguments(mFfmpeg, plan, pieces, true, sounds), false, total);
        }
        // The pieces' ffmpegs append their errors to a log begun afresh.
        const int log = open((mShell.dataFolder() + "/ffmpeg-pieces.log").c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) {
            close(log);
        }
        // The pictures' pipe, the encoder's progress and the sound's pipe.
        int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
        auto closeAll = [&] {
            for (auto& p : pipes) {
                for (int& fd : p) {
                    if (fd >= 0) {
                        close(fd);
                        fd = -1;
                    }
                }
            }
        };
        for (int i = 0; i < (sounds ? 3 : 2); ++i) {
            if (pipe2(pipes[i], O_CLOEXEC) != 0) {
                closeAll();
                return -1;
            }
            fcntl(pipes[i][1], F_SETPIPE_SZ, kPipeBytes);
        }
        std::vector<std::pair<int, int>> fds = {{pipes[0][0], 0}, {pipes[1][1], 1}};
        if (sounds) {
            fds.emplace_back(pipes[2][0], 3);
        }
        const pid_t encoder = spawn(encoderArguments(mFfmpeg, plan, pieces, false, sounds), fds,
                                    mShell.dataFolder() + "/ffmpeg.log", false);
        if (encoder < 0) {
            closeAll();
            mShell.log(1, "job %s: %s cannot be started", job.id.c_str(), mFfmpeg.c_str());
            return -1;
        }
        for (int* fd : {&pipes[0][0], &pipes[1][1], &pipes[2][0]}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        adopt(job, encoder);
        std::atomic<bool> fed{true};
        auto feed = [&](bool sound, int& fd) {
            if (!relayPieces(job, plan, pieces, sound, fd)) {
                fed = false;
                kill(encoder, SIGKILL);
            }
            close(fd);  // the end of this input of the encoder
            fd = -1;
        };
        std::thread pictureFeeder(feed, false, std::ref(pipes[0][1]));
        std::thread soundFeeder;
        if (sounds) {
            soundFeeder = std::thread(feed, true, std::ref(pipes[2][1]));
        }
        readProgress(job, pipes[1][0], false, total);
        pictureFeeder.join();
        if (soundFeeder.joinable()) {
            soundFeeder.join();
        }
        closeAll();
        const int exitCode = reap(job, encoder);
        return fed ? exitCode : -1;
    }

    // Reads ffmpeg's progress blocks ("key=value" lines, each block ending
    // with "progress=...") and reports the time written in each.
    void readProgress(Job& job, int fd, bool still, double total) {
        std::string pending;
        double written = 0;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.rfind("out_time_us=", 0) == 0) {
                    const double us = strtod(line.c_str() + 12, nullptr);
                    if (std::isfinite(us) && us > 0) {
                        written = std::min(total, us / 1e6);
                    }
                } else if (line.rfind("progress=continue", 0) == 0 && !still) {
                    reportProgress(job.id, written, total);
                }
            }
        }
    }

    ServiceShell& mShell;
    const bool mSilent;
    const bool mZeroDenominator;
    const bool mStaleStatus;
    const std::string mFfmpeg;
    const size_t mStoryInputs;  // the most pieces of a story its encoder reads itself
    std::mutex mStateMutex;  // the dispatch records' read-modify-write
    kavro::services::ServiceWorker mWorker;
    std::deque<std::shared_ptr<Job>> mQueue;  // guarded by mWorker.mutex
    std::shared_ptr<Job> mRunning;            // guarded by mWorker.mutex
    std::set<std::string> mSeen;              // job ids taken or cancelled; guarded by mWorker.mutex
    std::vector<std::string> mHeldBack;       // guarded by mWorker.mutex
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell(kComponent, argc, argv);
    ExporterClient client(shell);
    const int result = shell.run({&client});
    client.stopWork();
    return result;
}
