// Arbitrary bytes as a picture file, read by decode_file through every
// reader it has: never a crash, a hang, an out-of-bounds read, a leak or an
// allocation beyond the bitmap bounds; a decoded bitmap is within them.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "../../data/fuzz/MemoryFile.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kavro::fuzz::MemoryFile(std::string(reinterpret_cast<const char*>(data), size));
    Kinetra::Bitmap bitmap;
    Kinetra::decode_file(path, bitmap, Kinetra::ColorType::BGRA_8888);
    if (!bitmap.empty()) {
        if (!Kinetra::BitmapSizeAllowed(bitmap.width(), bitmap.height())) {
            abort();
        }
        // Every pixel is premultiplied: no colour above its alpha.
        for (int y = 0; y < bitmap.height(); ++y) {
            const uint8_t* p = bitmap.pixels() + y * bitmap.rowBytes();
            for (int x = 0; x < bitmap.width(); ++x, p += 4) {
                if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) {
                    abort();
                }
            }
        }
    }
    return 0;
}
