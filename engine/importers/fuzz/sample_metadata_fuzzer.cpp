// Runs the metadata look-up of intermediate-codec samples over arbitrary
// bytes with several tags and keys. Nothing may crash, hang or read out of
// bounds.
#include <cstdint>
#include <cstring>
#include <memory>

#include "kavro/importers/SXMediaPlayerSampleMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so any read past it is caught.
    std::unique_ptr<uint8_t[]> sample(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(sample.get(), data, size);
    const int length = static_cast<int>(size);
    static const int kTags[] = {1, 2, 5, 0x12, 0x2100, 0x4002, 0x6000, -7};
    for (int tag : kTags) {
        int16_t value = 0;
        GetTuplet(sample.get(), length, tag, &value);
    }
    static const char kKeys[][5] = {"FIRM", "LOOK", "GAIN", "TMPC"};
    for (const char* k : kKeys) {
        int key = 0, itemLength = 0;
        char type = 0;
        std::memcpy(&key, k, 4);
        MetaDataFindInSample(sample.get(), length, key, &itemLength, &type);
    }
    int chunkBytes = 0, key = 0, itemLength = 0;
    char type = 0;
    const char* item =
        static_cast<const char*>(MetaDataFindFirst(sample.get(), length, &chunkBytes, &key, &itemLength, &type));
    const char* cursor = item;
    // Every step moves forward through the sample, so the walk ends; the cap
    // only keeps one input quick.
    for (int i = 0; item != nullptr && i < 4096; ++i)
        item =
            static_cast<const char*>(MetaDataFindNext(sample.get(), length, &cursor, item, &key, &itemLength, &type));
    return 0;
}
