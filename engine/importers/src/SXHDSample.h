// What the intermediate codec's importer code shares: the metadata tags it
// passes to the decoder framework, a sample buffer's bytes, and a 32-bit
// value read from a metadata handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"

namespace SXMediaPlayerSXHD {

// Four characters, the first in the lowest byte (the framework's tags).
constexpr uint32_t Tag(const char (&k)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(k[0])) | static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 24;
}

constexpr uint32_t kTagPIXR = Tag("PIXR");
constexpr uint32_t kTagPRCS = Tag("PRCS");
constexpr uint32_t kTagDCRV = Tag("DCRV");
constexpr uint32_t kTagBMTX = Tag("BMTX");
constexpr uint32_t kTagCACT = Tag("CACT");
constexpr uint32_t kTagCMIX = Tag("CMIX");
constexpr uint32_t kTagCMVL = Tag("CMVL");
constexpr uint32_t kTagSPLT = Tag("SPLT");
constexpr uint32_t kTagUFRM = Tag("UFRM");
constexpr uint32_t kTagTIMC = Tag("TIMC");
constexpr uint32_t kTagTIMB = Tag("TIMB");
constexpr uint32_t kTagTIMD = Tag("TIMD");

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The sample's payload and its length; false (empty) for null or no bytes.
inline bool SampleBytes(SXMediaPlayerSampleBuffer* sample, Bytes* bytes) {
    *bytes = Bytes();
    int64_t count = 0;
    if (!sample || !sample->Buffer() || sample->GetByteCount(&count) != 0 || count <= 0)
        return false;
    bytes->data = sample->Buffer();
    bytes->size = static_cast<size_t>(count);
    return true;
}

// A value of at least 4 bytes of the tag in the handle, read in the
// machine's order; false when absent or shorter.
inline bool FindU32(void* metadata, uint32_t tag, uint32_t* value) {
    SXHD_MetadataType type = 0;
    void* data = nullptr;
    SXHD_MetadataSize size = 0;
    if (SXHD_FindMetadata(static_cast<SXHD_MetadataRef>(metadata), tag, &type, &data, &size) != SXHD_ERROR_OKAY ||
        !data || size < 4)
        return false;
    std::memcpy(value, data, 4);
    return true;
}

}  // namespace SXMediaPlayerSXHD
