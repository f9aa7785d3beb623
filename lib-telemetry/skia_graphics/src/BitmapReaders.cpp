// The small readers of our own: Windows bitmaps (BMP, and the device-
// independent bitmaps inside icons), icons (ICO, CUR) and wireless bitmaps
// (WBMP).
#include <algorithm>
#include <cstring>
#include <vector>

#include "src/Decoders.h"

namespace Kinetra {
namespace decoders {

namespace {

// Turns untrusted bytes of three simple picture formats into 32-bit bitmaps, reading in two
// stages: a header is checked into a Dib, then pixel rows are decoded from it. DecodeBmp and
// DecodeIco share ReadDib and DecodeDib, while DecodeIco hands PNG pictures to DecodePng, and
// DecodeWbmp works alone on its own header. ReadDib must succeed before pixels are touched,
// because the row loops index the palette and output without further checks. Pixels are built in a
// local Bitmap and then assigned to the caller's, so a truncated picture returns false yet still
// delivers the rows that were there.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// One channel of a bit-field pixel: its mask's shift and width.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds the lowest set bit, then counts the unbroken run of ones above it: 0x03E0 gives shift
    // 5 and bits 5. The early return for 0 matters, since the first loop ends only on a set bit.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!mask) {
            return;
        }
        while (!((mask >> shift) & 1)) {
            ++shift;
        }
        // The bound of 32 stops a mask that reaches the top bit, such as 0xFF000000, from shifting
        // by the full width of the type, which C++ leaves undefined.
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) {
            ++bits;
        }
    }
    // Scales the channel to 0..255. Wide channels keep their top eight bits; narrow ones are
    // stretched with rounding, so with five bits 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    // A channel without a mask reads 0.
    uint8_t Get(uint32_t pixel) const {
        if (!bits) {
            return 0;
        }
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) {
            return static_cast<uint8_t>(v >> (bits - 8));
        }
        const uint32_t max = (1u << bits) - 1;
        return static_cast<uint8_t>(((v & max) * 255 + max / 2) / max);
    }
};

// What a bitmap header says, checked.
struct Dib {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kRgb;
    Channel red, green, blue, alpha;
    bool masked = false;              // pixels through the channel masks
    // Holds 2^bitCount entries for depths up to 8, so an index taken from the pixel data stays
    // inside it; empty for deeper pictures.
    std::vector<uint32_t> palette;   // opaque colours as 0xAARRGGBB
    size_t pixelOffset = 0;          // where the pixel rows start, from the header
};

// Reads the header at `header` (of a file of `size` bytes starting at
// `base`); in an icon the height counts the mask rows too and the pixels
// follow the palette. Returns: false when it is not a bitmap this reader
// knows or its size is out of bounds.
bool ReadDib(const uint8_t* base, size_t size, size_t header, bool inIcon, Dib* dib) {
    if (header + 4 > size) {
        return false;
    }
    const uint8_t* h = base + header;
    const uint32_t headerSize = Le32(h);
    // Either the 12-byte header or one of at least 16 bytes, which is just enough to reach the end
    // of the bit count at offset 14. The comparison with size - header keeps later reads of the
    // header inside the data.
    if (headerSize < 12 || headerSize > size - header || (headerSize > 12 && headerSize < 16)) {
        return false;
    }
    // 64 bits wide so that negating a height of -2^31 below cannot overflow.
    int64_t width = 0, height = 0;
    uint32_t clrUsed = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = Le16(h + 4);
        height = Le16(h + 6);
        dib->bitCount = static_cast<int>(Le16(h + 10));
        paletteEntry = 3;
    } else {
        // Fields beyond a short header count as 0.
        uint8_t fields[40] = {};
        std::memcpy(fields, h, std::min<size_t>(headerSize, sizeof fields));
        width = static_cast<int32_t>(Le32(fields + 4));
        height = static_cast<int32_t>(Le32(fields + 8));
        dib->bitCount = static_cast<int>(Le16(fields + 14));
        dib->compression = Le32(fields + 16);
        clrUsed = Le32(fields + 32);
    }
    // A negative height marks rows stored from the top down. The sign is removed before halving
    // and the size check, which would refuse a negative side.
    if (height < 0) {
        height = -height;
        dib->topDown = true;
    }
    if (inIcon) {
        height /= 2;
    }
    if (!BitmapSizeAllowed(static_cast<double>(width), static_cast<double>(height))) {
        return false;
    }
    dib->width = static_cast<int>(width);
    dib->height = static_cast<int>(height);

    const int bpp = dib->bitCount;
    size_t next = header + headerSize;
    switch (dib->compression) {
        case kRgb:
            if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
                return false;
            }
            // 16-bit pixels without masks of their own use five bits a channel. Alpha keeps its
            // empty mask, so these pixels come out opaque.
            if (bpp == 16) {
                dib->masked = true;
                dib->red = Channel(0x7C00);
                dib->green = Channel(0x03E0);
                dib->blue = Channel(0x001F);
            }
            break;
        case kRle8:
        case kRle4:
            if (bpp != (dib->compression == kRle8 ? 8 : 4) || dib->topDown) {
                return false;
            }
            break;
        case kBitfields:
        case kAlphaBitfields: {
            if (bpp != 16 && bpp != 32) {
                return false;
            }
            const size_t count = dib->compression == kAlphaBitfields ? 4 : 3;
            const uint8_t* masks = nullptr;
            // The masks lie inside the header when it is long enough, 52 bytes for three or 56 for
            // four. After a 40-byte header they follow it instead, and next must step over them or
            // the pixel rows would start 12 or 16 bytes early.
            if (headerSize >= 40 + 4 * count) {
                masks = h + 40;
            } else if (headerSize == 40 && next + 4 * count <= size) {
                masks = base + next;
                next += 4 * count;
            } else {
                return false;
            }
            dib->masked = true;
            dib->red = Channel(Le32(masks));
            dib->green = Channel(Le32(masks + 4));
            dib->blue = Channel(Le32(masks + 8));
            // A header of 56 bytes or more has room for a fourth mask even when the compression
            // only promises three, so alpha is picked up there too.
            if (count == 4 || headerSize >= 56) {
                dib->alpha = Channel(Le32(masks + 12));
            }
            break;
        }
        default:
            return false;
    }
    if (bpp <= 8) {
        const uint32_t most = 1u << bpp;
        // A colour count of 0, or one not below the maximum, means a full palette. With 4 bits and
        // a count of 10, ten entries are read and the other six stay opaque black, as do entries
        // cut off by the end of the data.
        const uint32_t count = clrUsed && clrUsed < most ? clrUsed : most;
        dib->palette.assign(most, 0xFF000000u);
        for (uint32_t i = 0; i < count && next + paletteEntry <= size; ++i, next += paletteEntry) {
            const uint8_t* e = base + next;
            dib->palette[i] = 0xFF000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
        }
    }
    // Just past the masks and palette. Icons and run-length data start here too, unless DecodeBmp
    // replaces it with the file header's offset.
    dib->pixelOffset = next;
    return true;
}

// Writes the bytes one by one, lowest first, giving blue, green, red, alpha in memory whatever the
// machine's byte order.
void Put(uint8_t* p, uint32_t argb) {
    p[0] = static_cast<uint8_t>(argb);
    p[1] = static_cast<uint8_t>(argb >> 8);
    p[2] = static_cast<uint8_t>(argb >> 16);
    p[3] = static_cast<uint8_t>(argb >> 24);
}

// Maps a row's place in the file to its place in the bitmap: in a bottom-up picture 10 rows high,
// file row 0 lands on row 9. The caller keeps fileRow below the height.
uint8_t* Row(const Bitmap& out, const Dib& dib, int fileRow) {
    const int y = dib.topDown ? fileRow : dib.height - 1 - fileRow;
    return out.pixels() + static_cast<size_t>(y) * out.rowBytes();
}

// Run-length coded rows (bottom-up); pixels never reached stay transparent.
// Returns: true when the end-of-bitmap code was reached.
bool DecodeRle(const uint8_t* data, size_t size, size_t at, const Dib& dib, const Bitmap& out) {
    const bool four = dib.compression == kRle4;
    int x = 0, row = 0;
    // Pixels outside the picture are dropped but x still advances, so an overlong run is clipped
    // at the right edge and does not wrap into the next row. The index mask keeps it within the 16
    // or 256 palette entries.
    auto put = [&](uint32_t index) {
        if (x < dib.width && row < dib.height) {
            Put(Row(out, dib, row) + x * 4, dib.palette[index & (four ? 0xF : 0xFF)]);
        }
        ++x;
    };
    while (at + 2 <= size) {
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // In 4-bit data a run alternates two colours, high half first: count 3 with value
                // 0x5A gives 5, 10, 5.
                put(four ? (i % 2 ? value & 0xF : value >> 4) : value);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            // Ending the last row counts as a complete picture even if no end-of-bitmap code
            // follows.
            if (++row >= dib.height) {
                return true;
            }
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (at + 2 > size) {
                return false;
            }
            // Moves relative to the current position, and x is not reset; the skipped pixels stay
            // transparent.
            x += data[at];
            row += data[at + 1];
            at += 2;
            if (row >= dib.height) {
                return true;
            }
        } else {  // literal run of `value` pixels, padded to 16 bits
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (at + bytes > size) {
                return false;
            }
            for (int i = 0; i < value; ++i) {
                put(four ? (i % 2 ? data[at + i / 2] & 0xF : data[at + i / 2] >> 4) : data[at + i]);
            }
            // Skips the padding as well: a 4-bit literal of 5 pixels fills 3 bytes and the next
            // code starts after 4.
            at += (bytes + 1) & ~size_t{1};
        }
    }
    return false;
}

// Decodes the pixel rows of a checked header; in an icon, the mask that
// follows them makes pixels transparent. Returns: true when every row was
// there.
bool DecodeDibPixels(const uint8_t* data, size_t size, const Dib& dib, bool inIcon, const Bitmap& out) {
    // These rows need no premultiplying, since each pixel is either an opaque palette colour or
    // still all zero.
    if (dib.compression == kRle8 || dib.compression == kRle4) {
        return DecodeRle(data, size, dib.pixelOffset, dib, out);
    }
    const int bpp = dib.bitCount;
    // File rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which takes 16 bytes.
    const size_t stride = ((static_cast<size_t>(dib.width) * bpp + 31) / 32) * 4;
    const size_t available = dib.pixelOffset < size ? size - dib.pixelOffset : 0;
    // Counts only whole rows present in the data, so the loop never reads past the end; rows
    // beyond that stay transparent.
    const int rows = static_cast<int>(std::min<size_t>(dib.height, available / stride));
    bool anyAlpha = false;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = data + dib.pixelOffset + r * stride;
        uint8_t* dst = Row(out, dib, r);
        for (int x = 0; x < dib.width; ++x, dst += 4) {
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    const int bit = x * bpp;
                    // The leftmost pixel sits in the highest bits. At 4 bits a pixel, x = 0 shifts
                    // by 4 and x = 1 by 0.
                    const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    Put(dst, dib.palette[index]);
                    break;
                }
                case 24:
                    Put(dst, 0xFF000000u | static_cast<uint32_t>(src[x * 3 + 2]) << 16 |
                                 static_cast<uint32_t>(src[x * 3 + 1]) << 8 | src[x * 3]);
                    break;
                case 16:
                case 32: {
                    if (!dib.masked) {  // 32 bits: blue, green, red, alpha
                        std::memcpy(dst, src + x * 4, 4);
                        anyAlpha = anyAlpha || dst[3] != 0;
                        break;
                    }
                    const uint32_t px = bpp == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
                    dst[0] = dib.blue.Get(px);
                    dst[1] = dib.green.Get(px);
                    dst[2] = dib.red.Get(px);
                    dst[3] = dib.alpha.bits ? dib.alpha.Get(px) : 255;
                    anyAlpha = anyAlpha || dst[3] != 0;
                    break;
                }
            }
        }
    }
    // Alpha that is zero everywhere is unused: the picture is opaque, or
    // (in an icon) its mask decides.
    const bool alphaChannel = (bpp == 32 && !dib.masked) || dib.alpha.bits;
    // Must come before Premultiply, which would otherwise turn every colour black under zero
    // alpha.
    if (alphaChannel && !anyAlpha) {
        for (int r = 0; r < rows; ++r) {
            uint8_t* dst = Row(out, dib, r);
            for (int x = 0; x < dib.width; ++x) {
                dst[x * 4 + 3] = 255;
            }
        }
    }
    // The mask applies only where no alpha is in use. It starts after all the colour rows, has one
    // bit a pixel with rows padded to 4 bytes, and a set bit clears the pixel. Missing mask rows
    // leave their pixels as they are and do not affect the result.
    if (inIcon && (!alphaChannel || !anyAlpha)) {
        const size_t maskStride = ((static_cast<size_t>(dib.width) + 31) / 32) * 4;
        const size_t maskAt = dib.pixelOffset + stride * dib.height;
        for (int r = 0; r < dib.height && maskAt + (r + 1) * maskStride <= size; ++r) {
            const uint8_t* mask = data + maskAt + r * maskStride;
            uint8_t* dst = Row(out, dib, r);
            for (int x = 0; x < dib.width; ++x) {
                if ((mask[x / 8] >> (7 - x % 8)) & 1) {
                    std::memset(dst + x * 4, 0, 4);
                }
            }
        }
    }
    Premultiply(out);
    return rows == dib.height;
}

// On a failed allocation the caller's bitmap is left alone; after that it is replaced even when
// the result is false, which then means an incomplete picture.
bool DecodeDib(const uint8_t* data, size_t size, const Dib& dib, bool inIcon, Bitmap& bitmap) {
    Bitmap out;
    if (!out.allocPixels(dib.width, dib.height)) {
        return false;
    }
    const bool ok = DecodeDibPixels(data, size, dib, inIcon, out);
    out.notifyPixelsChanged();
    bitmap = out;
    return ok;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Bitmap& bitmap) {
    Dib dib;
    if (size < 14 || !ReadDib(data, size, 14, false, &dib)) {
        return false;
    }
    // The file header says where the pixels start.
    const uint32_t offset = Le32(data + 10);
    // An offset below 26, the file header plus the smallest bitmap header, cannot be right, so the
    // position ReadDib worked out is kept. A larger one wins, allowing for a gap before the
    // pixels.
    if (offset >= 14 + 12) {
        dib.pixelOffset = offset;
    }
    return DecodeDib(data, size, dib, false, bitmap);
}

// Measures each picture by its own header, not by the sides its directory entry claims, then
// decodes only the winner. A picture whose header is refused has area 0 and can never be chosen.
bool DecodeIco(const uint8_t* data, size_t size, Bitmap& bitmap) {
    if (size < 6) {
        return false;
    }
    const uint32_t count = Le16(data + 4);
    // The largest picture (the first of equal ones) whose bytes are there.
    size_t best = 0, bestOffset = 0, bestSize = 0;
    int64_t bestArea = 0;
    for (uint32_t i = 0; i < count && 6 + (i + 1) * 16 <= size; ++i) {
        const uint8_t* entry = data + 6 + i * 16;
        const size_t length = Le32(entry + 8), offset = Le32(entry + 12);
        if (offset >= size || length == 0) {
            continue;
        }
        // A length running past the end is cut to the bytes that exist, so a truncated picture can
        // still be chosen and partly decoded.
        const size_t available = std::min(length, size - offset);
        const uint8_t* image = data + offset;
        int64_t area = 0;
        // 24 bytes reach the end of the width and height, which a PNG stores at offsets 16 and 20.
        if (Sniff(image, available) == Format::Png && available >= 24) {
            // A PNG's sides are 1 to 2^31 - 1; an entry claiming others is
            // passed over (and their product then fits).
            const uint32_t width = Be32(image + 16), height = Be32(image + 20);
            if (width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX) {
                area = static_cast<int64_t>(width) * height;
            }
        } else {
            Dib dib;
            if (ReadDib(image, available, 0, true, &dib)) {
                area = static_cast<int64_t>(dib.width) * dib.height;
            }
        }
        if (area > bestArea) {
            bestArea = area;
            // Kept one above the index so that 0 can mean that nothing was found.
            best = i + 1;
            bestOffset = offset;
            bestSize = available;
        }
    }
    if (!best) {
        return false;
    }
    const uint8_t* image = data + bestOffset;
    if (Sniff(image, bestSize) == Format::Png) {
        return DecodePng(image, bestSize, bitmap);
    }
    // The header is read again into a fresh Dib because ReadDib sets fields such as topDown
    // without ever clearing them.
    Dib dib;
    return ReadDib(image, bestSize, 0, true, &dib) && DecodeDib(image, bestSize, dib, true, bitmap);
}

namespace {

// A multi-byte integer: seven bits a byte, the high bit set on all but the
// last. Returns: false past the end or beyond 32 bits.
bool ReadMultiByte(const uint8_t* data, size_t size, size_t* at, uint32_t* value) {
    uint64_t v = 0;
    // Five bytes carry up to 35 bits, hence the 64-bit sum and the range check at the end. As an
    // example, 0x81 0x00 gives 1 × 128 + 0 = 128.
    for (int i = 0; i < 5 && *at < size; ++i) {
        const uint8_t b = data[(*at)++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = static_cast<uint32_t>(v);
            return v <= 0xFFFFFFFFu;
        }
    }
    return false;
}

}  // namespace

// The size test comes first so that the two fixed bytes can be read, and the width must be read
// before the height because both advance the same position.
bool DecodeWbmp(const uint8_t* data, size_t size, Bitmap& bitmap) {
    size_t at = 2;
    uint32_t width = 0, height = 0;
    if (size < 4 || data[0] != 0 || (data[1] & 0x9F) != 0 || !ReadMultiByte(data, size, &at, &width) ||
        !ReadMultiByte(data, size, &at, &height) || !BitmapSizeAllowed(width, height)) {
        return false;
    }
    Bitmap out;
    if (!out.allocPixels(static_cast<int>(width), static_cast<int>(height))) {
        return false;
    }
    // Rows are padded to whole bytes only, unlike the 4-byte rows of a BMP: 10 pixels take 2
    // bytes. The width is at least 1 here, so the division below is by a nonzero stride.
    const size_t stride = (width + 7) / 8;
    const size_t rows = std::min<size_t>(height, (size - at) / stride);
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* src = data + at + y * stride;
        uint8_t* dst = out.pixels() + y * out.rowBytes();
        for (uint32_t x = 0; x < width; ++x) {
            // A set bit is white and a clear one black, both opaque, so no premultiplying is
            // needed.
            const uint8_t v = ((src[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
            dst[x * 4] = dst[x * 4 + 1] = dst[x * 4 + 2] = v;
            dst[x * 4 + 3] = 255;
        }
    }
    out.notifyPixelsChanged();
    bitmap = out;
    return rows == height;
}

}  // namespace decoders
}  // namespace Kinetra
