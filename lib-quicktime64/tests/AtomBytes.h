// Hand-built atom bytes for the atom tests: big-endian fields, atoms with
// their size filled in, and buffers loaded with exactly those bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeAtom.h"

namespace atombytes {

using SorvexQuickTime64Atom::QuickTimeAtom;

struct Bytes : std::vector<uint8_t> {
    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> list) : std::vector<uint8_t>(list) {}
    // `count` copies of one byte.
    Bytes(size_t count, uint8_t value) : std::vector<uint8_t>(count, value) {}
    Bytes& u8(uint32_t v) {
        push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v >> 32)).u32(static_cast<uint32_t>(v)); }
    Bytes& text(const std::string& s) {
        insert(end(), s.begin(), s.end());
        return *this;
    }
    Bytes& add(const Bytes& b) {
        insert(end(), b.begin(), b.end());
        return *this;
    }
};

// An atom: 32-bit size, the four bytes of `code`, the payload.
inline Bytes Atom(const std::string& code, const Bytes& payload) {
    Bytes b;
    b.u32(static_cast<uint32_t>(8 + payload.size())).text(code.substr(0, 4)).add(payload);
    return b;
}

// An atom with version and flags before the payload.
inline Bytes FullAtom(const std::string& code, uint8_t version, uint32_t flags, const Bytes& payload) {
    Bytes body;
    body.u8(version).u8(flags >> 16).u8(flags >> 8).u8(flags).add(payload);
    return Atom(code, body);
}

// Replaces the 32-bit size word at the start of an atom.
inline Bytes WithSize(Bytes b, uint32_t size) {
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return b;
}

inline void Load(FileBuffer& buffer, const Bytes& bytes) {
    ASSERT_EQ(buffer.Alloc(bytes.size(), 0, 1), 0u);
    if (!bytes.empty()) {
        ASSERT_EQ(buffer.WriteBytes(bytes.data(), bytes.size()), 0u);
    }
    ASSERT_EQ(buffer.Seek(0, 0), 0u);
}

// What the atom writes into a buffer of `room` bytes; `result` gets the
// Write result.
template <class Atom>
Bytes Written(Atom& atom, uint64_t room = 4096, uint32_t* result = nullptr) {
    FileBuffer out;
    EXPECT_EQ(out.Alloc(room, 0, 1), 0u);
    const uint32_t r = atom.Write(out);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0u);
    Bytes b;
    b.assign(out.Begin(), out.Begin() + out.position);
    return b;
}

// Reads the bytes into the atom: the result, and in `position` where the
// buffer was left.
template <class Atom>
uint32_t ReadInto(Atom& atom, const Bytes& bytes, int64_t* position) {
    FileBuffer in;
    Load(in, bytes);
    const uint32_t result = atom.Read(in);
    *position = in.position;
    return result;
}

// Reads the bytes, followed by a sibling atom, into the atom and checks that
// the read stopped at the atom's end and that the atom sizes itself to the
// bytes and writes them back exactly.
template <class Atom>
void ExpectRoundTrip(Atom& atom, const Bytes& bytes) {
    Bytes withSibling = bytes;
    withSibling.add(atombytes::Atom("free", Bytes()));
    FileBuffer in;
    Load(in, withSibling);
    ASSERT_EQ(atom.Read(in), 0u);
    EXPECT_EQ(in.position, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(atom.Size(), bytes.size());
    EXPECT_EQ(Written(atom), bytes);
}

template <class Atom>
std::string CatText(const Atom& atom, uint32_t indent = 0) {
    std::string text;
    atom.Cat(&text, indent);
    return text;
}

template <class Atom>
std::string PrintText(const Atom& atom, uint32_t indent = 0) {
    ::testing::internal::CaptureStdout();
    atom.Print(indent);
    return ::testing::internal::GetCapturedStdout();
}

// A malformed atom: what it is, a fresh atom of the class that reads it,
// its bytes, the code the read must end with and whether the buffer must
// be left where the atom began.
struct MalformedCase {
    const char* what;
    std::function<QuickTimeAtom*()> make;
    Bytes bytes;
    uint32_t expected = 4;
    bool leftAtStart = true;
};

inline void ExpectMalformedReads(const std::vector<MalformedCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QuickTimeAtom> atom(c.make());
        int64_t position = -1;
        EXPECT_EQ(ReadInto(*atom, c.bytes, &position), c.expected);
        if (c.leftAtStart) {
            EXPECT_EQ(position, 0);
        }
    }
}

}  // namespace atombytes
