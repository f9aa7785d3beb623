// Builds small AVI files byte by byte for the reader's tests, so that each
// one can show a single property of the format (or a single fault in it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace avitest {

inline std::string Le16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string Le32(uint32_t v) {
    return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}
inline std::string Le64(uint64_t v) {
    return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32));
}

// A chunk with its pad byte; `stated` replaces the size field when given.
inline std::string Chunk(const std::string& id, const std::string& data, int64_t stated = -1) {
    std::string c = id + Le32(stated >= 0 ? static_cast<uint32_t>(stated) : static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1) {
        c += '\0';
    }
    return c;
}
inline std::string List(const std::string& type, const std::string& members, const std::string& id = "LIST") {
    return Chunk(id, type + members);
}

inline std::string MainHeader(uint32_t totalFrames, uint32_t streams, uint32_t width = 64, uint32_t height = 48) {
    std::string d = Le32(40000) + Le32(0) + Le32(0) + Le32(0x10) + Le32(totalFrames) + Le32(0) + Le32(streams) +
                    Le32(0) + Le32(width) + Le32(height) + std::string(16, '\0');
    return Chunk("avih", d);
}

struct StreamHeader {
    std::string type = "vids";
    std::string handler = "FMP4";
    uint32_t scale = 1;
    uint32_t rate = 25;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t sampleSize = 0;
};

inline std::string Strh(const StreamHeader& h) {
    std::string d = h.type + h.handler + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(h.scale) + Le32(h.rate) +
                    Le32(h.start) + Le32(h.length) + Le32(0) + Le32(0) + Le32(h.sampleSize) + std::string(8, '\0');
    return Chunk("strh", d);
}

inline std::string BitmapFormat(int32_t width, int32_t height, const std::string& compression = "FMP4") {
    return Chunk("strf", Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) +
                             Le16(24) + compression + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0));
}

inline std::string WaveFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return Chunk("strf", Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits));
}

// An AVI 1.0 file: hdrl (avih, the given stream lists, optional extra
// members), a movi list of the given chunks and an idx1 over them.
struct Sample {
    std::string id;  // "00dc", "01wb", ...
    std::string data;
    uint32_t flags = 0x10;
};

struct Avi1 {
    uint32_t totalFrames = 0;
    std::vector<std::string> streamLists;  // each a full LIST strl
    std::string extraHdrl;                 // e.g. an odml list
    std::vector<Sample> samples;
    std::string afterMovi = "idx1";  // id of the chunk after movi
    std::string beforeMovi;          // bytes between hdrl and movi
    bool absoluteOffsets = false;    // idx1 offsets as file positions

    std::string Build() const {
        std::string hdrl = List(
            "hdrl", MainHeader(totalFrames, static_cast<uint32_t>(streamLists.size())) + Join(streamLists) + extraHdrl);
        const size_t moviAt = 12 + hdrl.size() + beforeMovi.size();
        std::string members;
        std::string idx1;
        for (const Sample& s : samples) {
            const size_t at = moviAt + 12 + members.size();  // chunk header
            idx1 += s.id + Le32(s.flags) + Le32(static_cast<uint32_t>(absoluteOffsets ? at : at - moviAt - 8)) +
                    Le32(static_cast<uint32_t>(s.data.size()));
            members += Chunk(s.id, s.data);
        }
        std::string body = "AVI " + hdrl + beforeMovi + List("movi", members) + Chunk(afterMovi, idx1);
        return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    }

    static std::string Join(const std::vector<std::string>& parts) {
        std::string s;
        for (const std::string& p : parts) {
            s += p;
        }
        return s;
    }
};

inline std::string StreamList(const StreamHeader& h, const std::string& format, const std::string& more = "") {
    return List("strl", Strh(h) + format + more);
}

// Audio payload whose 16-bit little-endian samples count up from `first`.
inline std::string CountingSamples(uint16_t first, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        s += Le16(static_cast<uint16_t>(first + i));
    }
    return s;
}

}  // namespace avitest
