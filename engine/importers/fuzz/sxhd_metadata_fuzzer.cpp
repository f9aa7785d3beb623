// Arbitrary bytes as a look block and as a sample of the intermediate
// codec: the look-block lookup, the sample metadata lookup, and the channel
// and look settings a preview takes from the block. Nothing may crash, hang
// or read outside the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/importers/SXMediaPlayerSampleMetadata.h"

namespace {

constexpr uint32_t Tag(const char (&k)[5]) {
    return uint32_t(uint8_t(k[0])) | uint32_t(uint8_t(k[1])) << 8 | uint32_t(uint8_t(k[2])) << 16 |
           uint32_t(uint8_t(k[3])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    for (uint32_t tag : {Tag("PRCS"), Tag("PIXR"), Tag("TIMC"), Tag("EXPO"), 0u}) {
        int length = 0;
        unsigned char type = 0;
        const uint8_t* value = static_cast<const uint8_t*>(
            SXMediaPlayerImporterSXHDDecoder::MetadataFind(block.data(), block.size(), tag, &length, &type));
        if (value && length > 0)
            (void)static_cast<const volatile uint8_t*>(value)[length - 1];
        char itemType = 0;
        const uint8_t* item = static_cast<const uint8_t*>(MetaDataFindInSample(
            block.data(), static_cast<int>(block.size()), static_cast<int>(tag), &length, &itemType));
        if (item && length > 0)
            (void)static_cast<const volatile uint8_t*>(item)[length - 1];
    }
    SXHD_DecoderRef decoder = nullptr;
    SXHD_MetadataRef metadata = nullptr;
    if (SXHD_OpenDecoder(&decoder, nullptr) == SXHD_ERROR_OKAY && SXHD_OpenMetadata(&metadata) == SXHD_ERROR_OKAY)
        SXMediaPlayerImporterSXHD::InitDecoder(decoder, metadata, SXMediaPlayerEnums::IMAGETYPE_PREVIEW,
                                               block.empty() ? nullptr : block.data(),
                                               static_cast<unsigned>(block.size()), false);
    SXHD_CloseMetadata(metadata);
    SXHD_CloseDecoder(decoder);
    return 0;
}
