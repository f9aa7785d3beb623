#include "Sample.h"

#include <zlib.h>

#include "kavro/compat/sxhd/SXHDFormat.h"

namespace kavro::sxhd {

namespace {

constexpr uint32_t kSeen = 0x80000000u;

}  // namespace

bool Payload::Intact() const {
    uLong sum = crc32(0L, Z_NULL, 0);
    const uint8_t* p = data;
    size_t left = size;
    while (left) {
        const uInt step = static_cast<uInt>(left > (1u << 30) ? (1u << 30) : left);
        sum = crc32(sum, p, step);
        p += step;
        left -= step;
    }
    return static_cast<uint32_t>(sum) == crc;
}

SXHD_Error ParseSample(const void* sample, size_t size, ParsedSample* parsed) {
    if (!sample || !parsed)
        return SXHD_ERROR_INVALID_ARGUMENT;
    *parsed = ParsedSample();
    const uint8_t* p = static_cast<const uint8_t*>(sample);
    size_t at = 0;
    uint32_t fields[6] = {};  // encoded format, version, width, height, streams, encode format
    bool started = false;
    bool haveCrc = false;
    uint32_t crc = 0;
    while (size - at >= 8) {
        const uint8_t* seg = p + at;
        const int16_t raw = static_cast<int16_t>(ReadBE16(seg));
        const int32_t tag = raw < 0 ? -static_cast<int32_t>(raw) : raw;
        const uint16_t value = ReadBE16(seg + 2);
        const uint16_t pad = ReadBE16(seg + 4);
        at += 8;
        const uint64_t bytes = static_cast<uint64_t>(PayloadWords(raw, value)) * 4;
        if (bytes > size - at)
            return SXHD_ERROR_BAD_SAMPLE;
        const Span payload{p + at, static_cast<size_t>(bytes)};
        if (!started) {
            if (tag != kTagSampleStart || value != kMagic)
                return SXHD_ERROR_BAD_SAMPLE;
            started = true;
            fields[1] = pad | kSeen;
        }
        switch (tag) {
            case kTagEncodedFormat:
                fields[0] = value | kSeen;
                break;
            case kTagWidth:
                fields[2] = value | kSeen;
                break;
            case kTagHeight:
                fields[3] = value | kSeen;
                break;
            case kTagStreams:
                fields[4] = value | kSeen;
                break;
            case kTagEncodeFormat:
                fields[5] = value | kSeen;
                break;
            case kTagRecordedChunk:
                parsed->recordedChunks.push_back(payload);
                break;
            case kTagLookChunk:
                parsed->lookChunks.push_back(payload);
                break;
            case kTagChecksum:
                if (payload.size != 4)
                    return SXHD_ERROR_BAD_SAMPLE;
                crc = ReadLE32(payload.data);
                haveCrc = true;
                break;
            default: {
                const int32_t high = tag & 0xFF00;
                Payload* target = nullptr;
                if (high == kTagConfigBase)
                    target = &parsed->config;
                else if (high == kTagEyeBase)
                    target = &parsed->eyes[0];
                else if (high == kTagEyeBase + 0x100)
                    target = &parsed->eyes[1];
                if (target) {
                    if (pad > 3 || pad > payload.size || target->data || !haveCrc)
                        return SXHD_ERROR_BAD_SAMPLE;
                    target->data = payload.data;
                    target->size = payload.size - pad;
                    target->crc = crc;
                }
                haveCrc = false;
                break;
            }
        }
        at += payload.size;
    }
    for (uint32_t f : fields)
        if (!(f & kSeen))
            return SXHD_ERROR_BAD_SAMPLE;
    SXHD_SampleHeader& h = parsed->header;
    h.encodedFormat = fields[0] & ~kSeen;
    h.version = fields[1] & ~kSeen;
    h.width = fields[2] & ~kSeen;
    h.height = fields[3] & ~kSeen;
    h.numStreams = fields[4] & ~kSeen;
    h.encodeFormat = fields[5] & ~kSeen;
    if (h.encodedFormat != kEncodedRGBA8 && h.encodedFormat != kEncodedRGBA16)
        return SXHD_ERROR_BAD_SAMPLE;
    if (h.width < 1 || h.width > kMaxWidth || h.height < 1 || h.height > kMaxHeight)
        return SXHD_ERROR_BAD_SAMPLE;
    if (h.numStreams < 1 || h.numStreams > 2)
        return SXHD_ERROR_BAD_SAMPLE;
    if (!parsed->config.data || !parsed->eyes[0].data || (h.numStreams == 2 && !parsed->eyes[1].data))
        return SXHD_ERROR_BAD_SAMPLE;
    return SXHD_ERROR_OKAY;
}

bool ForEachItem(Span range, const std::function<bool(const Item&)>& each) {
    size_t at = 0;
    while (at < range.size) {
        if (range.size - at < 8)
            return false;
        const uint8_t* head = range.data + at;
        const uint32_t word = ReadLE32(head + 4);
        const size_t length = word & 0xFFFFFF;
        const size_t padded = Padded4(length);
        if (padded > range.size - at - 8)
            return false;
        Item item;
        item.key = ReadLE32(head);
        item.type = word >> 24;
        item.data = Span{head + 8, length};
        if (!each(item))
            return true;
        at += 8 + padded;
    }
    return true;
}

}  // namespace kavro::sxhd
