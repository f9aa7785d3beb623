// The picture readers behind decode_file, one per format, each over the whole
// file's bytes. Every reader checks the size a header claims against the
// bitmap bounds before it allocates, never reads past the bytes it is given,
// and writes premultiplied pixels (bytes blue, green, red, alpha).
//
// Each returns: false with the bitmap untouched when the bytes are not its
// format or the size is out of bounds; false with the bitmap sized (and
// whatever was decoded in it) when decoding fails part way; true when every
// pixel was decoded. Threading: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavro/skia_graphics/Primitives_skia.h"

namespace Kinetra {
namespace decoders {

enum class Format { Unknown, Png, Jpeg, Gif, Webp, Bmp, Ico, Wbmp };

// Returns: the format the bytes begin like.
Format Sniff(const uint8_t* data, size_t size);

bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeJpeg(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeGif(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeWebp(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeBmp(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeIco(const uint8_t* data, size_t size, Bitmap& bitmap);
bool DecodeWbmp(const uint8_t* data, size_t size, Bitmap& bitmap);

// Little-endian reads; the caller has checked that the bytes are there.
inline uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
inline uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
inline uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// Premultiplies a row of unpremultiplied pixels in place.
void PremultiplyRow(uint8_t* bgra, int width);
// Premultiplies every row of the bitmap.
void Premultiply(const Bitmap& bitmap);

}  // namespace decoders
}  // namespace Kinetra
