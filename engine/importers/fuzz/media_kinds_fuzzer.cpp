// The first bytes of arbitrary files: telling their container never reads
// past the bytes given, whatever sizes and packet bytes they hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kavro/importers/MediaKinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    kavro::media_kinds::Sniff(bytes.get(), size);
    return 0;
}
