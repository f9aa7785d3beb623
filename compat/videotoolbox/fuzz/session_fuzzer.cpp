// Feeds a decompression session arbitrary samples. The input is read as an
// H.264 elementary stream: its first sequence and picture parameter sets make
// the format, every other NAL unit becomes one sample with a 4-byte length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/compat/videotoolbox/VideoToolbox.h"

namespace {

struct Unit {
    const uint8_t* data;
    size_t size;
};

// The NAL units between start codes (00 00 01).
std::vector<Unit> SplitAtStartCodes(const uint8_t* data, size_t size) {
    std::vector<Unit> units;
    size_t start = SIZE_MAX;
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX && i > start)
                units.push_back({data + start, i - start});
            start = i + 3;
            i += 2;
        }
    }
    if (start != SIZE_MAX && start < size)
        units.push_back({data + start, size - start});
    return units;
}

void Count(void* refCon, void*, kvt::OSStatus, uint32_t, kvt::PixelBuffer* image) {
    auto* outputs = static_cast<size_t*>(refCon);
    if (image)
        *outputs += image->DataSize() > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const std::vector<Unit> units = SplitAtStartCodes(data, size);
    const Unit* sps = nullptr;
    const Unit* pps = nullptr;
    for (const Unit& u : units) {
        if (!sps && (u.data[0] & 0x1F) == 7)
            sps = &u;
        if (!pps && (u.data[0] & 0x1F) == 8)
            pps = &u;
    }
    if (!sps || !pps)
        return 0;
    const uint8_t* sets[2] = {sps->data, pps->data};
    const size_t sizes[2] = {sps->size, pps->size};
    std::shared_ptr<kvt::FormatDescription> format;
    if (kvt::FormatDescription::CreateFromH264ParameterSets(2, sets, sizes, 4, &format) != kvt::kNoError)
        return 0;
    size_t outputs = 0;
    std::unique_ptr<kvt::DecompressionSession> session;
    kvt::DecoderOptions decoderOptions;
    decoderOptions.threadCount = 2;
    kvt::DestinationImageAttributes attributes;
    attributes.pixelFormat = (data[0] & 1) ? kvt::kPixelFormat420YpCbCr8Planar : kvt::kPixelFormat32BGRA;
    if (kvt::DecompressionSession::Create(format, decoderOptions, attributes, Count, &outputs, &session) !=
        kvt::kNoError)
        return 0;
    size_t fed = 0;
    for (const Unit& u : units) {
        const int type = u.data[0] & 0x1F;
        if (type == 7 || type == 8 || u.size > 1 << 18)
            continue;
        std::vector<uint8_t> sample(4 + u.size);
        sample[0] = static_cast<uint8_t>(u.size >> 24);
        sample[1] = static_cast<uint8_t>(u.size >> 16);
        sample[2] = static_cast<uint8_t>(u.size >> 8);
        sample[3] = static_cast<uint8_t>(u.size);
        std::copy(u.data, u.data + u.size, sample.begin() + 4);
        std::unique_ptr<kvt::BlockBuffer> block;
        std::unique_ptr<kvt::SampleBuffer> buffer;
        if (kvt::BlockBuffer::CreateWithMemoryBlock(sample.data(), sample.size(), &block) != kvt::kNoError ||
            kvt::SampleBuffer::Create(block.get(), format, sample.size(), &buffer) != kvt::kNoError)
            continue;
        const uint32_t flags =
            kvt::kDecodeFlagEnableAsynchronousDecompression | (fed % 3 == 2 ? kvt::kDecodeFlagDoNotOutputFrame : 0);
        session->DecodeFrame(*buffer, flags, nullptr, nullptr);
        if (++fed % 16 == 0)
            session->Drain();
        if (fed > 64)
            break;
    }
    session->Drain();
    return 0;
}
