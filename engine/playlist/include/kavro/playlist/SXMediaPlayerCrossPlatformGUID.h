// 128-bit identifiers of playlist entries, images, render-record nodes and
// pipeline requests, and the value type of the playlist's attachment maps.
//
// SXMediaPlayerCrossPlatformGUID is a plain value (sixteen bytes and a
// validity flag) copied freely; once made it does not change, so it may be
// read from any thread. New values are random (version 4) UUIDs made from
// the kernel's random bytes, libuuid's generator standing in when those
// cannot be read.
//
// Order: all invalid GUIDs are alike and sort first; valid GUIDs follow in
// ascending order of their bytes read as one big-endian number, which is also
// the byte-wise order of their lower-case text forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class SXMediaPlayerPlayListEntry;

class SXMediaPlayerCrossPlatformGUID {
public:
    // A new random UUID, valid.
    SXMediaPlayerCrossPlatformGUID();
    // Valid only when the text, up to its first NUL character, is exactly 36
    // characters of the form 8-4-4-4-12 hexadecimal digits (either case).
    explicit SXMediaPlayerCrossPlatformGUID(std::string text);

    // Returns the 36-character lower-case text form, or the empty text for
    // an invalid GUID.
    std::string Get() const;
    // Returns whether the value was generated or parsed successfully.
    bool IsValid() const { return valid_; }

    // Returns true when the text forms are equal: two valid GUIDs with the
    // same bytes, or any two invalid GUIDs.
    bool operator==(const SXMediaPlayerCrossPlatformGUID& other) const;
    bool operator!=(const SXMediaPlayerCrossPlatformGUID& other) const { return !(*this == other); }
    // Returns the byte-wise order of the text forms (see the file comment).
    bool operator<(const SXMediaPlayerCrossPlatformGUID& other) const;

    // "00000000-0000-0000-0000-000000000000": valid, all bytes 0; stands for
    // the absence of a GUID. Ready before any code runs.
    static const SXMediaPlayerCrossPlatformGUID NULLGUID;

private:
    struct ZeroTag {};
    constexpr explicit SXMediaPlayerCrossPlatformGUID(ZeroTag) : value_{}, valid_(true) {}

    std::array<uint8_t, 16> value_;  // RFC 4122 order, most significant byte first
    bool valid_;
};

// One side of an attachment between a video entry and its audio entry: the
// GUID text of the entry on the other side and that entry, which the map
// does not own.
struct BiDirectionalGUIDMapObject {
    BiDirectionalGUIDMapObject(std::string text, SXMediaPlayerPlayListEntry* other)
        : guidText(std::move(text)), entry(other) {}

    std::string guidText;
    SXMediaPlayerPlayListEntry* entry;
};
