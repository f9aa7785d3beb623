#include "kavro/compat/FileIO.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kavro::compat {

bool WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t w = write(fd, p, length);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        length -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

std::string KeepAside(const std::string& path) {
    const time_t now = time(nullptr);
    struct tm utc {};
    char stamp[32];
    if (gmtime_r(&now, &utc) == nullptr || strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) == 0) {
        return std::string();
    }
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        // A link, then the old name's removal: a move that never replaces
        // a file kept before.
        if (link(path.c_str(), aside.c_str()) == 0) {
            return unlink(path.c_str()) == 0 || errno == ENOENT ? aside : std::string();
        }
        if (errno != EEXIST) {
            // Where the file system has no hard links, a rename to a name
            // just found free.
            const bool free = errno != ENOENT && access(aside.c_str(), F_OK) != 0 && errno == ENOENT;
            return free && rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
        }
    }
    return std::string();
}

}  // namespace kavro::compat
