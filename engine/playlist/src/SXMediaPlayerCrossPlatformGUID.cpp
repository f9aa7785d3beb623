#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"

#include <uuid/uuid.h>

#include <cstring>

// Constant-initialised, so it is ready before any dynamic initialiser runs.
const SXMediaPlayerCrossPlatformGUID SXMediaPlayerCrossPlatformGUID::NULLGUID{ZeroTag{}};

namespace {
constexpr size_t kTextLength = 36;
}

SXMediaPlayerCrossPlatformGUID::SXMediaPlayerCrossPlatformGUID() : valid_(true) {
    uuid_t u;
    uuid_generate(u);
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
