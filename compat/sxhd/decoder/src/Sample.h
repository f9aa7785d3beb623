// Reading the segment container: the header, the pictures and the metadata
// chunks of one sample, every read bounded by the sample's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kavro/compat/sxhd/SXHDDecoder.h"

namespace kavro::sxhd {

struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A picture payload with the CRC-32 the sample gives for it.
struct Payload : Span {
    uint32_t crc = 0;
    // Whether the bytes match the CRC.
    bool Intact() const;
};

struct ParsedSample {
    SXHD_SampleHeader header{};
    Payload config;
    Payload eyes[2];
    std::vector<Span> recordedChunks;  // payloads of the 0x4002 chunks
    std::vector<Span> lookChunks;      // payloads of the 0x6000 chunks
};

// Returns: 0; 1 for null arguments; 2 for a sample that is not one of ours,
// lacks a header field, a picture or a picture's CRC, or whose segments run
// past its end. The pictures' bytes are not checked against their CRCs here.
SXHD_Error ParseSample(const void* sample, size_t size, ParsedSample* parsed);

// One metadata item: key, type character, data (not padded).
struct Item {
    uint32_t key = 0;
    uint32_t type = 0;
    Span data;
};

// Calls `each` for every item of a chunk payload or look block in order
// until it returns false. Returns false when an item's header or padded data
// runs past the range (the items before it were visited).
bool ForEachItem(Span range, const std::function<bool(const Item&)>& each);

}  // namespace kavro::sxhd
