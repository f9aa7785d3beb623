// The fourteen SXHD_ functions over the container reader, the FFV1 picture
// decoders and the pixel work.
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "PictureDecoder.h"
#include "Pixels.h"
#include "Sample.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"

using namespace kavro::sxhd;

namespace {

struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

constexpr uint32_t kCACT = Key("CACT");
constexpr uint32_t kCMIX = Key("CMIX");
constexpr uint32_t kCMVL = Key("CMVL");
constexpr uint32_t kSPLT = Key("SPLT");
constexpr uint32_t kPRCS = Key("PRCS");
constexpr uint32_t kDCRV = Key("DCRV");
constexpr uint32_t kBMTX = Key("BMTX");
constexpr uint32_t kCMTX = Key("CMTX");
constexpr uint32_t kWBGN = Key("WBGN");
constexpr uint32_t kEXPO = Key("EXPO");
constexpr uint32_t kSATU = Key("SATU");

bool IsPixelFormat(uint32_t f) {
    switch (f) {
        case SXHD_PIXEL_FORMAT_BGRA:
        case SXHD_PIXEL_FORMAT_BGRa:
        case SXHD_PIXEL_FORMAT_RG48:
        case SXHD_PIXEL_FORMAT_RG64:
        case SXHD_PIXEL_FORMAT_W13A:
        case SXHD_PIXEL_FORMAT_WP13:
        case SXHD_PIXEL_FORMAT_YUY2:
        case SXHD_PIXEL_FORMAT_b64a:
            return true;
        default:
            return false;
    }
}

bool ReadU32(const Span& s, uint32_t* v) {
    if (s.size < 4)
        return false;
    *v = ReadLE32(s.data);
    return true;
}

bool ReadFloats(const Span& s, uint32_t type, float* out, size_t count) {
    if (type != 'f' || s.size < 4 * count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bits = ReadLE32(s.data + 4 * i);
        std::memcpy(&out[i], &bits, 4);
    }
    return true;
}

}  // namespace

struct SXHD_Metadata {
    struct Entry {
        uint32_t key;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> entries;
};

struct SXHD_Decoder {
    bool prepared = false;
    // An image developer (SXHD_CreateImageDeveloper): samples are pixels of
    // the prepared size in inputFormat, developed with the active look.
    bool developer = false;
    uint32_t inputFormat = 0;
    uint32_t format = 0;
    uint32_t shift = 0;
    uint32_t width = 0;  // output size
    uint32_t height = 0;
    uint32_t encodedFormat = 0;
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
    std::map<uint32_t, Value> active;
    PictureDecoder pictures[2];
    Work eyes[2];
    Work composed;

    // The channel and look settings: the sample's as-shot look items with the
    // active values in their place.
    void Settings(const ParsedSample& sample, uint32_t* cact, uint32_t* cmix, bool* swap, Look* look) const {
        std::map<uint32_t, Value> values;
        for (const Span& chunk : sample.lookChunks)
            ForEachItem(chunk, [&](const Item& item) {
                values.emplace(item.key,
                               Value{item.type, std::vector<uint8_t>(item.data.data, item.data.data + item.data.size)});
                return true;
            });
        for (const auto& [key, value] : active)
            values[key] = value;
        auto span = [&](uint32_t key) -> const Value* {
            auto it = values.find(key);
            return it == values.end() ? nullptr : &it->second;
        };
        auto u32 = [&](uint32_t key, uint32_t fallback) {
            const Value* v = span(key);
            uint32_t out = fallback;
            if (v)
                ReadU32(Span{v->bytes.data(), v->bytes.size()}, &out);
            return out;
        };
        *cact = u32(kCACT, 1);
        *cmix = u32(kCMIX, 0);
        *swap = u32(kCMVL, 0) != 0;
        look->processing = u32(kPRCS, 0x500);
        look->curve = u32(kDCRV, 0);
        look->matrixSelect = u32(kBMTX, 0);
        look->split = u32(kSPLT, 0);
        if (const Value* v = span(kWBGN))
            ReadFloats(Span{v->bytes.data(), v->bytes.size()}, v->type, look->gains, 3);
        if (const Value* v = span(kEXPO))
            ReadFloats(Span{v->bytes.data(), v->bytes.size()}, v->type, &look->exposure, 1);
        if (const Value* v = span(kSATU))
            ReadFloats(Span{v->bytes.data(), v->bytes.size()}, v->type, &look->saturation, 1);
        for (const Span& chunk : sample.recordedChunks)
            ForEachItem(chunk, [&](const Item& item) {
                if (item.key != kCMTX)
                    return true;
                look->haveMatrix = ReadFloats(item.data, item.type, look->matrix, 9);
                return false;
            });
    }
};

namespace {

template <class T>
SXHD_Error OpenHandle(T** handle) {
    if (!handle)
        return SXHD_ERROR_INVALID_ARGUMENT;
    *handle = new (std::nothrow) T();
    return *handle ? SXHD_ERROR_OKAY : SXHD_ERROR_OUT_OF_MEMORY;
}

template <class T>
SXHD_Error CloseHandle(T* handle) {
    if (!handle)
        return SXHD_ERROR_INVALID_ARGUMENT;
    delete handle;
    return SXHD_ERROR_OKAY;
}

// Develops pixels of the developer's size: the input rows (at the pitch the
// sample's size gives) into the working image, the active look, the output.
SXHD_Error Develop(SXHD_Decoder* decoder, const uint8_t* pixels, size_t size, uint8_t* out, size_t pitch) {
    const size_t inPitch = size / decoder->height;
    if (inPitch < RowBytes(decoder->inputFormat, decoder->width))
        return SXHD_ERROR_BAD_SAMPLE;
    Work& work = decoder->eyes[0];
    try {
        work.Resize(decoder->width, decoder->height);
    } catch (const std::bad_alloc&) {
        return SXHD_ERROR_OUT_OF_MEMORY;
    }
    if (!ReadInput(decoder->inputFormat, pixels, inPitch, &work))
        return SXHD_ERROR_UNSUPPORTED_FORMAT;
    uint32_t cact = 1, cmix = 0;
    bool swap = false;
    Look look;
    decoder->Settings(ParsedSample{}, &cact, &cmix, &swap, &look);
    if (!look.IsIdentity())
        ApplyLook(look, &work);
    WriteOutput(work, decoder->format, out, pitch);
    return SXHD_ERROR_OKAY;
}

}  // namespace

extern "C" {

SXHD_Error SXHD_CreateImageDeveloper(SXHD_DecoderRef decoder, uint32_t width, uint32_t height, uint32_t streams,
                                     SXHD_PixelFormat inputFormat, SXHD_PixelFormat outputFormat) {
    if (!decoder || width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight || streams < 1 || streams > 2)
        return SXHD_ERROR_INVALID_ARGUMENT;
    if (!IsPixelFormat(outputFormat) || !IsPixelFormat(inputFormat) || inputFormat == SXHD_PIXEL_FORMAT_YUY2)
        return SXHD_ERROR_UNSUPPORTED_FORMAT;
    decoder->prepared = true;
    decoder->developer = true;
    decoder->inputFormat = inputFormat;
    decoder->format = outputFormat;
    decoder->shift = 0;
    decoder->width = decoder->sourceWidth = width;
    decoder->height = decoder->sourceHeight = height;
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_OpenDecoder(SXHD_DecoderRef* decoder, SXHD_Allocator* allocator) {
    return allocator ? SXHD_ERROR_INVALID_ARGUMENT : OpenHandle(decoder);
}

SXHD_Error SXHD_CloseDecoder(SXHD_DecoderRef decoder) {
    return CloseHandle(decoder);
}

SXHD_Error SXHD_ParseSampleHeader(const void* sample, size_t sampleSize, SXHD_SampleHeader* header) {
    if (!sample || !header)
        return SXHD_ERROR_INVALID_ARGUMENT;
    ParsedSample parsed;
    const SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e == SXHD_ERROR_OKAY)
        *header = parsed.header;
    return e;
}

SXHD_Error SXHD_PrepareToDecode(SXHD_DecoderRef decoder, int outputWidth, int outputHeight, SXHD_PixelFormat format,
                                SXHD_DecodedResolution resolution, SXHD_DecodingFlags flags, const void* sample,
                                size_t sampleSize, int* actualWidth, int* actualHeight,
                                SXHD_PixelFormat* actualFormat) {
    if (!decoder || !sample || !actualWidth || !actualHeight || !actualFormat || outputWidth != 0 ||
        outputHeight != 0 || flags != 0 || resolution < 1 || resolution > 4)
        return SXHD_ERROR_INVALID_ARGUMENT;
    if (!IsPixelFormat(format))
        return SXHD_ERROR_UNSUPPORTED_FORMAT;
    ParsedSample parsed;
    const SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e != SXHD_ERROR_OKAY)
        return e;
    const uint32_t shift = resolution - 1;
    const uint32_t w = parsed.header.width >> shift;
    const uint32_t h = parsed.header.height >> shift;
    if (w == 0 || h == 0)
        return SXHD_ERROR_BAD_SAMPLE;
    decoder->prepared = true;
    decoder->developer = false;
    decoder->format = format;
    decoder->shift = shift;
    decoder->width = w;
    decoder->height = h;
    decoder->encodedFormat = parsed.header.encodedFormat;
    decoder->sourceWidth = parsed.header.width;
    decoder->sourceHeight = parsed.header.height;
    *actualWidth = static_cast<int>(w);
    *actualHeight = static_cast<int>(h);
    *actualFormat = format;
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_DecodeSample(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, void* output,
                             size_t pitch) {
    if (!decoder || !sample || !output)
        return SXHD_ERROR_INVALID_ARGUMENT;
    if (!decoder->prepared)
        return SXHD_ERROR_NOT_PREPARED;
    if (pitch < RowBytes(decoder->format, decoder->width))
        return SXHD_ERROR_INVALID_ARGUMENT;
    if (decoder->developer)
        return Develop(decoder, static_cast<const uint8_t*>(sample), sampleSize, static_cast<uint8_t*>(output), pitch);
    ParsedSample parsed;
    SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e != SXHD_ERROR_OKAY)
        return e;
    const SXHD_SampleHeader& h = parsed.header;
    if (h.width != decoder->sourceWidth || h.height != decoder->sourceHeight ||
        h.encodedFormat != decoder->encodedFormat)
        return SXHD_ERROR_BAD_SAMPLE;

    uint32_t cact = 1, cmix = 0;
    bool swap = false;
    Look look;
    decoder->Settings(parsed, &cact, &cmix, &swap, &look);
    // Which stored eye each working eye comes from.
    const uint32_t last = h.numStreams - 1;
    uint32_t source[2] = {0, last};
    if (swap)
        std::swap(source[0], source[1]);
    const bool both = cact == 3;
    const uint32_t single = cact == 2 ? source[1] : source[0];

    auto decodeEye = [&](uint32_t eye, const AVFrame** frame) {
        return decoder->pictures[eye].Decode(parsed.config, parsed.eyes[eye], h.width, h.height, h.encodedFormat,
                                             frame);
    };
    uint8_t* out = static_cast<uint8_t*>(output);
    const bool lookIdentity = look.IsIdentity();
    if (!both && lookIdentity && decoder->shift == 0 && h.encodedFormat == kEncodedRGBA8 &&
        (decoder->format == SXHD_PIXEL_FORMAT_BGRa || decoder->format == SXHD_PIXEL_FORMAT_BGRA)) {
        const AVFrame* frame = nullptr;
        if ((e = decodeEye(single, &frame)) != SXHD_ERROR_OKAY)
            return e;
        CopyBGRA(Picture{frame, false}, decoder->width, decoder->height, decoder->format == SXHD_PIXEL_FORMAT_BGRA, out,
                 pitch);
        return SXHD_ERROR_OKAY;
    }
    const uint32_t count = both ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t eye = both ? source[i] : single;
        const AVFrame* frame = nullptr;
        if ((e = decodeEye(eye, &frame)) != SXHD_ERROR_OKAY)
            return e;
        Work& work = decoder->eyes[i];
        try {
            work.Resize(decoder->width, decoder->height);
        } catch (const std::bad_alloc&) {
            return SXHD_ERROR_OUT_OF_MEMORY;
        }
        Reduce(Picture{frame, h.encodedFormat == kEncodedRGBA16}, 1u << decoder->shift, false, &work);
    }
    Work* image = &decoder->eyes[0];
    if (both) {
        try {
            Compose(decoder->eyes[0], decoder->eyes[1], cmix, &decoder->composed);
        } catch (const std::bad_alloc&) {
            return SXHD_ERROR_OUT_OF_MEMORY;
        }
        image = &decoder->composed;
    }
    if (!lookIdentity)
        ApplyLook(look, image);
    WriteOutput(*image, decoder->format, out, pitch);
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_GetThumbnail(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, void* output,
                             size_t outputSize, SXHD_DecodingFlags flags, size_t* width, size_t* height,
                             size_t* actualSize) {
    if (!decoder || !sample || !output || !width || !height || flags != 0)
        return SXHD_ERROR_INVALID_ARGUMENT;
    ParsedSample parsed;
    SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e != SXHD_ERROR_OKAY)
        return e;
    const SXHD_SampleHeader& h = parsed.header;
    const uint32_t tw = (h.width + 7) / 8;
    const uint32_t th = (h.height + 7) / 8;
    const size_t bytes = static_cast<size_t>(tw) * th * 4;
    if (outputSize < bytes)
        return SXHD_ERROR_BUFFER_TOO_SMALL;
    const AVFrame* frame = nullptr;
    if ((e = decoder->pictures[0].Decode(parsed.config, parsed.eyes[0], h.width, h.height, h.encodedFormat, &frame)) !=
        SXHD_ERROR_OKAY)
        return e;
    Work& work = decoder->eyes[0];
    try {
        work.Resize(tw, th);
    } catch (const std::bad_alloc&) {
        return SXHD_ERROR_OUT_OF_MEMORY;
    }
    Reduce(Picture{frame, h.encodedFormat == kEncodedRGBA16}, 8, true, &work);
    WriteThumbnail(work, static_cast<uint8_t*>(output));
    *width = tw;
    *height = th;
    if (actualSize)
        *actualSize = bytes;
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_GetSampleInfo(SXHD_DecoderRef decoder, const void* sample, size_t sampleSize, SXHD_SampleInfoTag tag,
                              void* value, size_t valueSize) {
    if (!decoder || !sample || !value || valueSize < 4)
        return SXHD_ERROR_INVALID_ARGUMENT;
    ParsedSample parsed;
    const SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e != SXHD_ERROR_OKAY)
        return e;
    uint32_t v = 0;
    switch (tag) {
        case SXHD_INFO_STREAMS:
            v = parsed.header.numStreams;
            break;
        case SXHD_INFO_WIDTH:
            v = parsed.header.width;
            break;
        case SXHD_INFO_HEIGHT:
            v = parsed.header.height;
            break;
        case SXHD_INFO_ENCODED_FORMAT:
            v = parsed.header.encodedFormat;
            break;
        case SXHD_INFO_ENCODE_FORMAT:
            v = parsed.header.encodeFormat;
            break;
        default:
            return SXHD_ERROR_NOT_FOUND;
    }
    std::memcpy(value, &v, 4);
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_OpenMetadata(SXHD_MetadataRef* metadata) {
    return OpenHandle(metadata);
}

SXHD_Error SXHD_CloseMetadata(SXHD_MetadataRef metadata) {
    return CloseHandle(metadata);
}

SXHD_Error SXHD_InitSampleMetadata(SXHD_MetadataRef metadata, SXHD_MetadataTrack track, const void* sample,
                                   size_t sampleSize) {
    if (!metadata || track > 2)
        return SXHD_ERROR_INVALID_ARGUMENT;
    metadata->entries.clear();
    if (!sample)
        return SXHD_ERROR_OKAY;  // no sample: an empty handle
    ParsedSample parsed;
    const SXHD_Error e = ParseSample(sample, sampleSize, &parsed);
    if (e != SXHD_ERROR_OKAY)
        return e;
    auto take = [&](const std::vector<Span>& chunks) {
        for (const Span& chunk : chunks)
            if (!ForEachItem(chunk, [&](const Item& item) {
                    metadata->entries.push_back(SXHD_Metadata::Entry{
                        item.key, item.type, std::vector<uint8_t>(item.data.data, item.data.data + item.data.size)});
                    return true;
                }))
                return false;
        return true;
    };
    bool ok = true;
    if (track != 2)
        ok = take(parsed.recordedChunks);
    if (ok && track != 1)
        ok = take(parsed.lookChunks);
    if (!ok) {
        metadata->entries.clear();
        return SXHD_ERROR_BAD_SAMPLE;
    }
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_FindMetadata(SXHD_MetadataRef metadata, SXHD_MetadataTag tag, SXHD_MetadataType* type, void** data,
                             SXHD_MetadataSize* size) {
    if (!metadata || !type || !data || !size)
        return SXHD_ERROR_INVALID_ARGUMENT;
    for (SXHD_Metadata::Entry& entry : metadata->entries) {
        if (entry.key != tag)
            continue;
        *type = entry.type;
        *data = entry.data.data();
        *size = static_cast<SXHD_MetadataSize>(entry.data.size());
        return SXHD_ERROR_OKAY;
    }
    return SXHD_ERROR_NOT_FOUND;
}

SXHD_Error SXHD_SetActiveMetadata(SXHD_DecoderRef decoder, SXHD_MetadataRef metadata, SXHD_MetadataTag tag,
                                  SXHD_MetadataType type, const void* data, SXHD_MetadataSize size) {
    if (!decoder || !metadata || (!data && size))
        return SXHD_ERROR_INVALID_ARGUMENT;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    try {
        if (tag == 0 && type == SXHD_METADATA_TYPE_BLOCK) {
            std::map<uint32_t, Value> values;
            const bool ok = ForEachItem(Span{bytes, size}, [&](const Item& item) {
                values[item.key] =
                    Value{item.type, std::vector<uint8_t>(item.data.data, item.data.data + item.data.size)};
                return true;
            });
            if (!ok)
                return SXHD_ERROR_BAD_SAMPLE;
            for (auto& [key, value] : values)
                decoder->active[key] = std::move(value);
            return SXHD_ERROR_OKAY;
        }
        if ((type == SXHD_METADATA_TYPE_INT32 || type == SXHD_METADATA_TYPE_SPLIT) && size != 4)
            return SXHD_ERROR_INVALID_ARGUMENT;
        decoder->active[tag] = Value{type, std::vector<uint8_t>(bytes, bytes + size)};
    } catch (const std::bad_alloc&) {
        return SXHD_ERROR_OUT_OF_MEMORY;
    }
    return SXHD_ERROR_OKAY;
}

SXHD_Error SXHD_ClearActiveMetadata(SXHD_DecoderRef decoder, SXHD_MetadataRef /*metadata*/) {
    if (!decoder)
        return SXHD_ERROR_INVALID_ARGUMENT;
    decoder->active.clear();
    return SXHD_ERROR_OKAY;
}

const char* SXHD_ResultText(SXHD_Error error) {
    switch (error) {
        case SXHD_ERROR_OKAY:
            return "okay";
        case SXHD_ERROR_INVALID_ARGUMENT:
            return "invalid argument";
        case SXHD_ERROR_BAD_SAMPLE:
            return "bad sample";
        case SXHD_ERROR_UNSUPPORTED_FORMAT:
            return "unsupported pixel format";
        case SXHD_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case SXHD_ERROR_DECODING:
            return "picture does not decode";
        case SXHD_ERROR_NOT_PREPARED:
            return "decoder not prepared";
        case SXHD_ERROR_NOT_FOUND:
            return "not found";
        case SXHD_ERROR_BUFFER_TOO_SMALL:
            return "buffer too small";
        default:
            return "unknown error";
    }
}

}  // extern "C"
