// Arbitrary bytes as a sample of the intermediate codec: the header, the
// info selectors, the three metadata tracks, a look block, a decode and a
// thumbnail. Nothing may crash, hang or touch memory outside the sample and
// the exactly sized output buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"

using kavro::sxhd::Key;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SXHD_SampleHeader header;
    const bool parsed = SXHD_ParseSampleHeader(data, size, &header) == SXHD_ERROR_OKAY;
    SXHD_DecoderRef decoder = nullptr;
    SXHD_MetadataRef metadata = nullptr;
    if (SXHD_OpenDecoder(&decoder, nullptr) != SXHD_ERROR_OKAY || SXHD_OpenMetadata(&metadata) != SXHD_ERROR_OKAY)
        return 0;
    for (uint32_t selector = 0; selector <= 5; ++selector) {
        uint32_t value = 0;
        SXHD_GetSampleInfo(decoder, data, size, selector, &value, sizeof value);
    }
    for (uint32_t track = 0; track <= 2; ++track) {
        if (SXHD_InitSampleMetadata(metadata, track, data, size) != SXHD_ERROR_OKAY)
            continue;
        for (uint32_t key : {Key("PIXR"), Key("UFRM"), Key("TIMC"), Key("PRCS")}) {
            SXHD_MetadataType type;
            void* value;
            SXHD_MetadataSize length;
            if (SXHD_FindMetadata(metadata, key, &type, &value, &length) == SXHD_ERROR_OKAY && length)
                (void)static_cast<volatile uint8_t*>(value)[length - 1];
        }
    }
    // The same bytes as a look block steering the decode.
    SXHD_SetActiveMetadata(decoder, metadata, 0, SXHD_METADATA_TYPE_BLOCK, data, static_cast<SXHD_MetadataSize>(size));
    // Pictures of at most a megapixel, so that a header may not ask for
    // gigabytes.
    if (parsed && static_cast<uint64_t>(header.width) * header.height <= (1u << 20)) {
        const uint32_t format = size && (data[size - 1] & 1) ? SXHD_PIXEL_FORMAT_W13A : SXHD_PIXEL_FORMAT_BGRa;
        const uint32_t resolution = size ? 1 + data[0] % 4 : 1;
        int w = 0, h = 0;
        SXHD_PixelFormat actual = 0;
        if (SXHD_PrepareToDecode(decoder, 0, 0, format, resolution, 0, data, size, &w, &h, &actual) ==
            SXHD_ERROR_OKAY) {
            const size_t pitch = static_cast<size_t>(w) * (format == SXHD_PIXEL_FORMAT_W13A ? 8 : 4);
            std::vector<uint8_t> out(pitch * h);
            SXHD_DecodeSample(decoder, data, size, out.data(), pitch);
        }
        std::vector<uint8_t> thumbnail(static_cast<size_t>((header.width + 7) / 8) * ((header.height + 7) / 8) * 4);
        size_t tw, th;
        SXHD_GetThumbnail(decoder, data, size, thumbnail.data(), thumbnail.size(), 0, &tw, &th, nullptr);
    }
    SXHD_ClearActiveMetadata(decoder, metadata);
    SXHD_CloseMetadata(metadata);
    SXHD_CloseDecoder(decoder);
    return 0;
}
