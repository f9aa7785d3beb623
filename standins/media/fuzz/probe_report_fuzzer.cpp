// ffprobe's report on a file and the file itself, as the media stand-in
// reads them: the report's kinds, sizes, rates and stamps, the movie's
// camera telemetry track (GPS time and bounds), a still's EXIF capture time.
//
// Input: the report, a NUL byte, then the file's bytes (none without the
// NUL).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MediaProbe.h"

namespace media = kavro::services::media;

namespace {

// A path that reads as the bytes (the same file each call).
std::string memoryFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("media-probe-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// Returns: whether the text is a stamp as "YYYY-MM-DDTHH:MM:SSZ".
bool isIsoStamp(const std::string& s) {
    static const char form[] = "dddd-dd-ddTdd:dd:ddZ";
    if (s.size() != sizeof form - 1) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (form[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != form[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t reportSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const std::string report(reinterpret_cast<const char*>(data), reportSize);
    const size_t fileAt = nul != nullptr ? reportSize + 1 : size;
    const std::string path = memoryFile(data + fileAt, size - fileAt);

    media::ProbedMedia probed;
    const int result = media::ReadProbeReport(report, path, size - fileAt, 1462356000, &probed);
    if (result == media::kProbeSuccess &&
        (probed.width <= 0 || !isIsoStamp(probed.creationDate) || (probed.type != "video" && probed.type != "photo"))) {
        std::fprintf(stderr, "a record the library cannot hold: %dx%d, %s, '%s'\n", probed.width, probed.height,
                     probed.type.c_str(), probed.creationDate.c_str());
        std::abort();
    }
    const std::string captured = media::ExifCaptureDate(path);
    if (!captured.empty() && !isIsoStamp(captured)) {
        std::fprintf(stderr, "an EXIF capture time not as a stamp: '%s'\n", captured.c_str());
        std::abort();
    }
    return 0;
}
