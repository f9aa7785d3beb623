// Byte builders, buffers and movie-file walking shared by the atom tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/quicktime/QuickTimeAtom.h"

namespace movietest {

using SorvexQuickTime64Atom::FourCC;
using SorvexQuickTime64Atom::QuickTimeAtom;

// Big-endian byte builder.
struct Bytes {
    std::vector<uint8_t> v;

    Bytes& u8(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint16_t x) { return u8(uint8_t(x >> 8)).u8(uint8_t(x)); }
    Bytes& u32(uint32_t x) { return u16(uint16_t(x >> 16)).u16(uint16_t(x)); }
    Bytes& u64(uint64_t x) { return u32(uint32_t(x >> 32)).u32(uint32_t(x)); }
    Bytes& code(const char* c) { return raw(c, 4); }
    Bytes& raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        v.insert(v.end(), b, b + n);
        return *this;
    }
    Bytes& zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    Bytes& add(const Bytes& other) { return raw(other.v.data(), other.v.size()); }
    size_t size() const { return v.size(); }
    // Stores the total length as a big-endian u32 at `at`.
    Bytes& sizeAt(size_t at) {
        uint32_t n = uint32_t(v.size() - at);
        for (int i = 0; i < 4; ++i)
            v[at + i] = uint8_t(n >> (24 - 8 * i));
        return *this;
    }
    bool operator==(const Bytes& o) const { return v == o.v; }
};

// An atom: size, code, payload.
inline Bytes Atom(const char* code, const Bytes& payload) {
    Bytes b;
    b.u32(uint32_t(8 + payload.size())).code(code).add(payload);
    return b;
}

inline void Load(FileBuffer& buffer, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(buffer.Alloc(bytes.empty() ? 1 : bytes.size(), 0, 1), 0u);
    if (!bytes.empty()) {
        ASSERT_EQ(buffer.WriteBytes(bytes.data(), bytes.size()), 0u);
    }
    buffer.length = int64_t(bytes.size());
    ASSERT_EQ(buffer.Seek(0, 0), 0u);
}

// What an object writes into a buffer of exactly `room` bytes; result in *r.
template <typename T>
std::vector<uint8_t> WrittenWith(T& object, uint64_t room, uint32_t* r) {
    FileBuffer out;
    EXPECT_EQ(out.Alloc(room == 0 ? 1 : room, 0, 1), 0u);
    out.length = int64_t(room);
    out.remaining = int64_t(room);
    *r = object.Write(out);
    return std::vector<uint8_t>(out.Begin(), out.Begin() + out.position);
}

// Writes into a buffer of the object's own size and expects success and a
// full buffer.
template <typename T>
std::vector<uint8_t> Written(T& object) {
    uint64_t size = object.Size();
    uint32_t r = 0;
    std::vector<uint8_t> bytes = WrittenWith(object, size, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

// A located atom inside a file image: offset and total size.
struct Found {
    size_t offset = 0;
    size_t size = 0;
    bool ok() const { return size != 0; }
};

inline uint32_t Be32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(QuickTimeByteOrder::GetBigEndian(s, at, 4));
}

// First child of the given type among the siblings in [begin, end).
inline Found Child(const std::string& file, size_t begin, size_t end, const char* code) {
    size_t at = begin;
    while (at + 8 <= end) {
        size_t size = Be32(file, at);
        if (size < 8 || at + size > end)
            break;
        if (file.compare(at + 4, 4, code, 4) == 0)
            return Found{at, size};
        at += size;
    }
    return Found{};
}

// The bytes of the atom at `path` (e.g. {"mdia", "minf", "stbl", "stsd"})
// inside the first "trak" of the file whose handler subtype is `handler`.
inline std::vector<uint8_t> TrackAtom(const std::string& file, const char* handler,
                                      const std::vector<const char*>& path) {
    Found moov = Child(file, 0, file.size(), "moov");
    if (!moov.ok())
        return {};
    size_t at = moov.offset + 8;
    size_t end = moov.offset + moov.size;
    while (true) {
        Found trak = Child(file, at, end, "trak");
        if (!trak.ok())
            return {};
        at = trak.offset + trak.size;
        Found mdia = Child(file, trak.offset + 8, trak.offset + trak.size, "mdia");
        if (!mdia.ok())
            continue;
        Found hdlr = Child(file, mdia.offset + 8, mdia.offset + mdia.size, "hdlr");
        if (!hdlr.ok() || file.compare(hdlr.offset + 16, 4, handler, 4) != 0)
            continue;
        Found cur = trak;
        for (const char* code : path) {
            cur = Child(file, cur.offset + 8, cur.offset + cur.size, code);
            if (!cur.ok())
                return {};
        }
        return std::vector<uint8_t>(file.begin() + cur.offset, file.begin() + cur.offset + cur.size);
    }
}

inline std::vector<uint8_t> TrackStsd(const std::string& file, const char* handler) {
    return TrackAtom(file, handler, {"mdia", "minf", "stbl", "stsd"});
}

}  // namespace movietest
