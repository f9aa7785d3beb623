#include "MediaProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

#include <libexif/exif-data.h>

#include "kavro/json/cJSON.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

extern char** environ;

namespace kavro::services::media {

bool RunTool(const std::vector<std::string>& args, std::string* out, int timeoutMs) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buf[16384];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (out != nullptr) {
            out->append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

std::string text(const cJSON* object, const char* key) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, key) : nullptr;
    return item != nullptr && (item->type & 0xFF) == cJSON_String ? item->valuestring : "";
}

int integer(const cJSON* object, const char* key) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, key) : nullptr;
    if (item == nullptr || (item->type & 0xFF) != cJSON_Number || !(item->valuedouble >= 0) ||
        item->valuedouble > 1e9) {
        return 0;
    }
    return static_cast<int>(item->valuedouble);
}

// A decimal text ("2.002000", "128000"); 0 when it is none.
double decimal(const std::string& value) {
    if (value.empty()) {
        return 0;
    }
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(v) && v > 0 ? v : 0;
}

// "30000/1001" into its two parts; false unless both are positive.
bool rational(const std::string& value, int* num, int* den) {
    const size_t slash = value.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    const long n = std::strtol(value.c_str(), nullptr, 10);
    const long d = std::strtol(value.c_str() + slash + 1, nullptr, 10);
    if (n <= 0 || d <= 0 || n > 0x7fffffff || d > 0x7fffffff) {
        return false;
    }
    *num = static_cast<int>(n);
    *den = static_cast<int>(d);
    return true;
}

// An ffprobe or EXIF stamp ("2016-05-04T10:00:00.000000Z",
// "2016:05:04 10:00:00") as "YYYY-MM-DDTHH:MM:SSZ"; empty unless it holds a
// plausible date and time.
std::string isoStamp(const std::string& stamp) {
    if (stamp.size() < 19) {
        return std::string();
    }
    int v[6];
    const int at[6] = {0, 5, 8, 11, 14, 17};
    const int width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        v[i] = 0;
        for (int c = at[i]; c < at[i] + width[i]; ++c) {
            if (stamp[c] < '0' || stamp[c] > '9') {
                return std::string();
            }
            v[i] = v[i] * 10 + (stamp[c] - '0');
        }
    }
    if (v[0] < 1970 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) {
        return std::string();
    }
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", v[0], v[1], v[2], v[3], v[4], v[5]);
    return out;
}

// The first GPS time stamp ("GPSU", the camera's "yymmddhhmmss.sss" in UTC)
// among the records of one telemetry sample, searching nested containers
// (type 0); empty when there is none. Every length is checked against what
// is left of its container.
std::string gpsStamp(const uint8_t* bytes, size_t size, int depth) {
    size_t at = 0;
    while (depth < 8 && size - at >= 8) {
        const uint8_t* record = bytes + at;
        const char type = static_cast<char>(record[4]);
        const size_t length = static_cast<size_t>(record[5]) * ((static_cast<size_t>(record[6]) << 8) | record[7]);
        const size_t padded = (length + 3) / 4 * 4;
        if (padded > size - at - 8) {
            return std::string();
        }
        const uint8_t* data = record + 8;
        if (type == 0) {
            const std::string inner = gpsStamp(data, length, depth + 1);
            if (!inner.empty()) {
                return inner;
            }
        } else if (std::equal(record, record + 4, "GPSU") && length >= 12) {
            // A stamp is read whatever type letter it came with.
            // One structure of the stamp's width, or all of a record of
            // single characters.
            const size_t width = record[5] >= 12 ? std::min<size_t>(record[5], length) : length;
            const std::string text(reinterpret_cast<const char*>(data), width);
            return "20" + text.substr(0, 2) + "-" + text.substr(2, 2) + "-" + text.substr(4, 2) + "T" +
                   text.substr(6, 2) + ":" + text.substr(8, 2) + ":" + text.substr(10, 2);
        }
        at += 8 + padded;
    }
    return std::string();
}

// The GPS time the movie's camera telemetry track names first, as
// isoStamp gives it; empty for a file without such a track or stamp.
std::string telemetryGpsTime(const std::string& path) {
    // GPS stamps come with the first fixes; a track that has none by then
    // is not read to its end.
    const int kSamplesSearched = 600;
    std::string stamp;
    Kinetra::QuicktimeFileSource source(path);
    try {
        source.Open();
        std::vector<char> sample;
        for (int i = 0; i < kSamplesSearched && stamp.empty(); ++i) {
            source.MoveToNextSample();
            sample.resize(source.GetSampleBytesLeft());
            if (!sample.empty()) {
                source.Read(sample.data(), static_cast<unsigned>(sample.size()));
            }
            stamp = isoStamp(gpsStamp(reinterpret_cast<const uint8_t*>(sample.data()), sample.size(), 0));
        }
    } catch (const std::exception&) {
        // No telemetry track, or its end: what was found stands.
    }
    try {
        source.Close();
    } catch (const std::exception&) {
    }
    return stamp;
}

// The bounds of the GPS fixes ("GPS5": latitude, longitude, altitude and
// two speeds, each a signed 32-bit number over its "SCAL" divisor, the last
// given before it in its stream) among the records of one telemetry sample,
// searching nested containers. A fix of 0, 0 (none yet) is left out. Every
// length is checked against what is left of its container.
struct GpsBounds {
    bool any = false;
    double latMin = 0, latMax = 0, lonMin = 0, lonMax = 0;
};
int32_t bigEndian32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}
void gpsBounds(const uint8_t* bytes, size_t size, int depth, GpsBounds* bounds) {
    double scale[2] = {1, 1};
    size_t at = 0;
    while (depth < 8 && size - at >= 8) {
        const uint8_t* record = bytes + at;
        const char type = static_cast<char>(record[4]);
        const size_t width = record[5];
        const size_t repeat = (static_cast<size_t>(record[6]) << 8) | record[7];
        const size_t length = width * repeat;
        const size_t padded = (length + 3) / 4 * 4;
        if (padded > size - at - 8) {
            return;
        }
        const uint8_t* data = record + 8;
        if (type == 0) {
            gpsBounds(data, length, depth + 1, bounds);
        } else if (std::equal(record, record + 4, "SCAL") && type == 'l' && width == 4 && repeat >= 2) {
            for (int i = 0; i < 2; ++i) {
                const int32_t divisor = bigEndian32(data + 4 * i);
                scale[i] = divisor > 0 ? divisor : 1;
            }
        } else if (std::equal(record, record + 4, "GPS5") && type == 'l' && width == 20) {
            for (size_t i = 0; i < repeat; ++i) {
                const int32_t rawLat = bigEndian32(data + 20 * i), rawLon = bigEndian32(data + 20 * i + 4);
                if (rawLat == 0 && rawLon == 0) {
                    continue;
                }
                const double lat = rawLat / scale[0], lon = rawLon / scale[1];
                if (!bounds->any) {
                    *bounds = {true, lat, lat, lon, lon};
                }
                bounds->latMin = std::min(bounds->latMin, lat);
                bounds->latMax = std::max(bounds->latMax, lat);
                bounds->lonMin = std::min(bounds->lonMin, lon);
                bounds->lonMax = std::max(bounds->lonMax, lon);
            }
        }
        at += 8 + padded;
    }
}

std::string degrees(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(7) << value;
    return out.str();
}

// The GPS bounds of every sample of the movie's camera telemetry track, into
// the probe's record; nothing for a file without such a track or fix.
void telemetryGpsBounds(const std::string& path, ProbedMedia* media) {
    // A day of samples at one a second at most.
    const int kSamplesRead = 86400;
    GpsBounds bounds;
    Kinetra::QuicktimeFileSource source(path);
    try {
        source.Open();
        std::vector<char> sample;
        for (int i = 0; i < kSamplesRead; ++i) {
            source.MoveToNextSample();
            sample.resize(source.GetSampleBytesLeft());
            if (!sample.empty()) {
                source.Read(sample.data(), static_cast<unsigned>(sample.size()));
            }
            gpsBounds(reinterpret_cast<const uint8_t*>(sample.data()), sample.size(), 0, &bounds);
        }
    } catch (const std::exception&) {
        // No telemetry track, or its end: what was found stands.
    }
    try {
        source.Close();
    } catch (const std::exception&) {
    }
    if (bounds.any) {
        media->latMin = degrees(bounds.latMin);
        media->latMax = degrees(bounds.latMax);
        media->lonMin = degrees(bounds.lonMin);
        media->lonMax = degrees(bounds.lonMax);
    }
}

// The display matrix's rotation of a picture stream in degrees, as
// ffprobe's side data gives it (else the older "rotate" tag); 0 without
// either or for a value that is no whole number.
int displayRotation(const cJSON* picture) {
    const cJSON* list = cJSON_GetObjectItem(picture, "side_data_list");
    const int n = list != nullptr && (list->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(list) : 0;
    for (int i = 0; i < n; ++i) {
        const cJSON* r = cJSON_GetObjectItem(cJSON_GetArrayItem(list, i), "rotation");
        if (r != nullptr && (r->type & 0xFF) == cJSON_Number && std::fabs(r->valuedouble) <= 3600) {
            return static_cast<int>(std::lround(r->valuedouble));
        }
    }
    const std::string tag = text(cJSON_GetObjectItem(picture, "tags"), "rotate");
    char* end = nullptr;
    const long degrees = std::strtol(tag.c_str(), &end, 10);
    return !tag.empty() && end != nullptr && *end == '\0' && std::labs(degrees) <= 3600 ? static_cast<int>(degrees) : 0;
}

bool isStillContainer(const std::string& format) {
    return format.find("image2") != std::string::npos || format.find("_pipe") != std::string::npos;
}

}  // namespace

const char* ProbeResultText(int code) {
    switch (code) {
        case kProbeSuccess:
            return "success";
        case kProbeNotAbsolute:
            return "not an absolute path";
        case kProbeNoFile:
            return "no file";
        case kProbeToolFailed:
            return "the media tool failed";
        case kProbeNotMedia:
            return "not a picture or a video";
        default:
            return "unknown result";
    }
}

const char* RotationName(int degrees) {
    switch (degrees) {
        case 90:
            return "ninety_degrees";
        case 180:
            return "one_hundred_eighty_degrees";
        case 270:
            return "two_hundred_seventy_degrees";
        default:
            return "none";
    }
}

std::string IsoTime(long long secondsSinceEpoch) {
    const time_t t = static_cast<time_t>(secondsSinceEpoch);
    tm parts{};
    gmtime_r(&t, &parts);
    char out[32];
    strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return out;
}

int ProbeMedia(const std::string& path, ProbedMedia* out, const std::string& ffprobe, int timeoutMs) {
    if (path.empty() || path[0] != '/') {
        return kProbeNotAbsolute;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return kProbeNoFile;
    }
    std::string json;
    if (!RunTool({ffprobe, "-v", "error", "-print_format", "json", "-show_format", "-show_streams", "file:" + path},
                 &json, timeoutMs)) {
        return kProbeToolFailed;
    }
    return ReadProbeReport(json, path, static_cast<unsigned long long>(st.st_size), st.st_mtime, out);
}

int ReadProbeReport(const std::string& json, const std::string& path, unsigned long long size, long long mtime,
                    ProbedMedia* out) {
    cJSON* root = cJSON_Parse(json.c_str());
    if (root == nullptr) {
        return kProbeToolFailed;
    }
    const cJSON* format = cJSON_GetObjectItem(root, "format");
    const cJSON* streams = cJSON_GetObjectItem(root, "streams");
    const cJSON* picture = nullptr;
    bool audio = false;
    const int n = streams != nullptr && (streams->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(streams) : 0;
    for (int i = 0; i < n; ++i) {
        const cJSON* s = cJSON_GetArrayItem(streams, i);
        const std::string kind = text(s, "codec_type");
        if (kind == "video" && picture == nullptr && integer(s, "width") > 0) {
            picture = s;
        } else if (kind == "audio") {
            audio = true;
        }
    }
    int result = kProbeNotMedia;
    if (picture != nullptr) {
        ProbedMedia m;
        m.width = integer(picture, "width");
        m.height = integer(picture, "height");
        m.size = size;
        m.hasAudio = audio;
        const bool still = isStillContainer(text(format, "format_name"));
        m.type = still ? "photo" : "video";
        m.subtype = still ? "still" : "video";
        std::string created;
        if (!still) {
            const double seconds = decimal(text(format, "duration"));
            m.seconds = seconds < 1e9 ? seconds : 0;
            m.durationSeconds = static_cast<unsigned long long>(std::llround(m.seconds));
            // The picture's own length: a container runs as long as its
            // longest stream, which may be the sound.
            const double pictureSeconds = decimal(text(picture, "duration"));
            m.videoSeconds = pictureSeconds > 0 && pictureSeconds < 1e9 ? pictureSeconds : m.seconds;
            int num = 0, den = 0;
            if (rational(text(picture, "r_frame_rate"), &num, &den) ||
                rational(text(picture, "avg_frame_rate"), &num, &den)) {
                m.frameScale = num;
                m.frameRate = den;
            }
            // A rate past what the record holds counts as none.
            const double bitRate = decimal(text(format, "bit_rate"));
            m.bitRate = bitRate < 1.8e19 ? static_cast<unsigned long long>(bitRate) : 0;
            m.rotation = ((displayRotation(picture) % 360) + 360) % 360;
            created = isoStamp(text(cJSON_GetObjectItem(format, "tags"), "creation_time"));
            if (created.empty()) {
                created = isoStamp(text(cJSON_GetObjectItem(picture, "tags"), "creation_time"));
            }
            if (created.empty()) {
                created = telemetryGpsTime(path);
            }
            telemetryGpsBounds(path, &m);
        } else {
            created = ExifCaptureDate(path);
        }
        m.creationDate = created.empty() ? IsoTime(mtime) : created;
        *out = m;
        result = kProbeSuccess;
    }
    cJSON_Delete(root);
    return result;
}

int MakeThumbnail(const std::string& path, const std::string& target, int width, const std::string& ffmpeg,
                  int timeoutMs, double seconds) {
    if (path.empty() || path[0] != '/' || target.empty() || target[0] != '/') {
        return kProbeNotAbsolute;
    }
    const std::string scale = "scale=" + std::to_string(width) + ":-2";
    std::vector<std::string> args{ffmpeg, "-nostdin", "-v", "error", "-y"};
    if (seconds > 0 && std::isfinite(seconds)) {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", seconds);
        args.insert(args.end(), {"-ss", at});
    }
    args.insert(args.end(),
                {"-i", "file:" + path, "-frames:v", "1", "-vf", scale, "-q:v", "4", "-f", "image2", "file:" + target});
    struct stat st {};
    // ffmpeg succeeds without writing a picture when the time lies past
    // the last one.
    if (!RunTool(args, nullptr, timeoutMs) || ::stat(target.c_str(), &st) != 0 || st.st_size == 0) {
        ::unlink(target.c_str());
        return kProbeToolFailed;
    }
    return kProbeSuccess;
}

std::string ExifCaptureDate(const std::string& path) {
    ExifData* data = exif_data_new_from_file(path.c_str());
    if (data == nullptr) {
        return std::string();
    }
    std::string date;
    for (const ExifTag tag : {EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_DATE_TIME}) {
        ExifEntry* entry = nullptr;
        for (int ifd = 0; ifd < EXIF_IFD_COUNT && entry == nullptr; ++ifd) {
            entry = exif_content_get_entry(data->ifd[ifd], tag);
        }
        if (entry != nullptr && entry->format == EXIF_FORMAT_ASCII && entry->data != nullptr) {
            // An ASCII value need not end with its NUL.
            date = isoStamp(std::string(reinterpret_cast<const char*>(entry->data), std::min<size_t>(entry->size, 32)));
            if (!date.empty()) {
                break;
            }
        }
    }
    exif_data_unref(data);
    return date;
}

}  // namespace kavro::services::media
