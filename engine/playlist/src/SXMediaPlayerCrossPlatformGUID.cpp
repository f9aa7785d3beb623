#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <cstring>

// Constant-initialised, so it is ready before any dynamic initialiser runs.
const SXMediaPlayerCrossPlatformGUID SXMediaPlayerCrossPlatformGUID::NULLGUID{ZeroTag{}};

namespace {
constexpr size_t kTextLength = 36;

// Random bytes from the kernel, fetched a page at a time per thread: every
// render-record node takes several fresh GUIDs per output frame, and
// libuuid's generator costs a handful of system calls per GUID. A forked
// child starts with an empty buffer so that it never repeats its parent's.
struct RandomPool {
    unsigned char bytes[4096];
    size_t used = sizeof bytes;
};
thread_local RandomPool t_pool;

void ForgetPool() {
    t_pool.used = sizeof t_pool.bytes;
}

bool TakeRandom(unsigned char* out, size_t n) {
    static const int registered = pthread_atfork(nullptr, nullptr, ForgetPool);
    (void)registered;
    if (t_pool.used + n > sizeof t_pool.bytes) {
        size_t filled = 0;
        while (filled < sizeof t_pool.bytes) {
            const ssize_t got = getrandom(t_pool.bytes + filled, sizeof t_pool.bytes - filled, 0);
            if (got <= 0)
                return false;
            filled += static_cast<size_t>(got);
        }
        t_pool.used = 0;
    }
    std::memcpy(out, t_pool.bytes + t_pool.used, n);
    // Bytes handed out are not kept.
    std::memset(t_pool.bytes + t_pool.used, 0, n);
    t_pool.used += n;
    return true;
}
}  // namespace

SXMediaPlayerCrossPlatformGUID::SXMediaPlayerCrossPlatformGUID() : valid_(true) {
    uuid_t u;
    if (TakeRandom(u, sizeof u)) {
        // A random (version 4, RFC 4122 variant) UUID, as libuuid makes.
        u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x40);
        u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);
    } else {
        uuid_generate(u);
    }
    std::memcpy(value_.data(), u, value_.size());
}

SXMediaPlayerCrossPlatformGUID::SXMediaPlayerCrossPlatformGUID(std::string text) : value_{}, valid_(false) {
    const char* s = text.c_str();
    uuid_t u;
    if (std::strlen(s) == kTextLength && uuid_parse(s, u) == 0) {
        std::memcpy(value_.data(), u, value_.size());
        valid_ = true;
    }
}

std::string SXMediaPlayerCrossPlatformGUID::Get() const {
    if (!valid_)
        return std::string();
    char text[kTextLength + 1];
    uuid_t u;
    std::memcpy(u, value_.data(), value_.size());
    uuid_unparse_lower(u, text);
    return std::string(text, kTextLength);
}

bool SXMediaPlayerCrossPlatformGUID::operator==(const SXMediaPlayerCrossPlatformGUID& other) const {
    if (valid_ != other.valid_)
        return false;
    return !valid_ || value_ == other.value_;
}

bool SXMediaPlayerCrossPlatformGUID::operator<(const SXMediaPlayerCrossPlatformGUID& other) const {
    if (!valid_ || !other.valid_)
        return !valid_ && other.valid_;
    return value_ < other.value_;  // lexicographic, byte by byte
}
