// An in-memory file for the fuzz targets: the readers take paths, and a
// memfd keeps the fuzzer off the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kavro::fuzz {

// Returns: a path that reads as the bytes (the same file each call).
inline std::string MemoryFile(const std::string& bytes) {
    static const int fd = memfd_create("telemetry-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace kavro::fuzz
