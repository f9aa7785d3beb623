// The readers over libpng, libjpeg-turbo, giflib and libwebp, the format
// sniffing and the premultiplication they share.
#include "src/Decoders.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace Kinetra {
namespace decoders {

// Each test checks the length before it touches the bytes, so an empty or short buffer falls
// through to Unknown. The weakest test stands last, because it accepts nearly anything that opens
// with two zero bytes.
Format Sniff(const uint8_t* d, size_t n) {
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return Format::Png;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        return Format::Jpeg;
    }
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) {
        return Format::Gif;
    }
    // The four bytes between the two tags hold the RIFF length and are not compared.
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) {
        return Format::Webp;
    }
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') {
        return Format::Bmp;
    }
    // Has to come before the Wbmp test, which the same bytes would also pass: 00 00 01 00 02 00 is
    // an icon file with two entries here and would otherwise be taken for a Wbmp. An entry count
    // of zero is not accepted.
    if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 && Le16(d + 4) > 0) {
        return Format::Ico;
    }
    // The mask ignores bits 5 and 6 of the second byte, so 0x60 passes and 0x80 does not.
    if (n >= 4 && d[0] == 0 && (d[1] & 0x9F) == 0) {
        return Format::Wbmp;
    }
    return Format::Unknown;
}

// Scales each colour by alpha / 255, rounded to nearest through the added 127: 200 at alpha 128
// gives (25600 + 127) / 255 = 100. No result exceeds its alpha, as Cairo's premultiplied format
// requires. A second run over the same row would darken translucent pixels again.
void PremultiplyRow(uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 4) {
        const unsigned a = p[3];
        if (a != 255) {
            p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
            p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
            p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
        }
    }
}

// Rows are found through rowBytes rather than width * 4, so padding at the end of a row is stepped
// over.
void Premultiply(const Bitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        PremultiplyRow(bitmap.pixels() + y * bitmap.rowBytes(), bitmap.width());
    }
}

// ---------------------------------------------------------------- PNG

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Compares count with what is left rather than testing pos + count, which could wrap; pos never
// passes size, so the subtraction cannot. png_error leaves through PngError and does not come
// back, so a short file never reaches the copy.
void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->pos) {
        png_error(png, "truncated");
    }
    std::memcpy(out, source->data + source->pos, count);
    source->pos += count;
}

// Jumps to the setjmp made last on this png struct, which then returns 1. A jump into a function
// that has already returned is undefined, so PngReadHeader and PngReadRows each set their own jump
// point.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The two steps that libpng may leave by a long jump hold no C++ objects.
bool PngReadHeader(png_structp png, png_infop info, PngSource* source, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, source, PngRead);
    // Makes libpng itself refuse a header with a larger side, as an error raised inside
    // png_read_info.
    png_set_user_limits(png, kMaxBitmapSide, kMaxBitmapSide);
    png_read_info(png, info);
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, width, height, &depth, &colorType, nullptr, nullptr, nullptr);
    // From here on, each colour type and depth is turned into four 8-bit samples a pixel. A
    // palette becomes RGB, low grey depths become 8 bits, and a tRNS chunk becomes a real alpha
    // channel.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (depth == 16) {
        png_set_strip_16(png);  // the high byte of each sample
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    // Adds an opaque fourth byte to pixels without an alpha channel; pixels that have one keep it.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the requested transformations to info, so it has to follow all of them and precede
    // the row size check.
    png_read_update_info(png, info);
    // A row must be exactly four bytes a pixel, such as 400 for a width of 100. Anything else is
    // refused before png_read_image could write past a row of the bitmap.
    return png_get_rowbytes(png, info) == static_cast<size_t>(*width) * 4;
}

bool PngReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Bitmap& bitmap) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    PngSource source{data, size, 0};
    png_uint_32 width = 0, height = 0;
    Bitmap out;
    // The order matters: info may be null, the sizes are known only once the header is read, and
    // nothing is allocated until they pass the bounds.
    if (info && PngReadHeader(png, info, &source, &width, &height) && BitmapSizeAllowed(width, height) &&
        out.allocPixels(static_cast<int>(width), static_cast<int>(height))) {
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rows[y] = out.pixels() + y * out.rowBytes();
        }
        // Whatever this returns, the rows read so far are premultiplied and handed over, so a
        // truncated file still gives a partial picture while ok reports the failure.
        ok = PngReadRows(png, rows.data());
        Premultiply(out);
        out.notifyPixelsChanged();
        bitmap = out;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

// ---------------------------------------------------------------- JPEG

bool DecodeJpeg(const uint8_t* data, size_t size, Bitmap& bitmap) {
    tjhandle tj = tjInitDecompress();
    if (!tj) {
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool ok = false;
    Bitmap out;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colorspace) ==
            0 &&
        BitmapSizeAllowed(width, height) && out.allocPixels(width, height)) {
        // With TJPF_BGRA libjpeg-turbo writes 0xFF as alpha, so these pixels need no
        // premultiplying, unlike those from libpng and libwebp.
        ok = tjDecompress2(tj, data, static_cast<unsigned long>(size), out.pixels(), width,
                           static_cast<int>(out.rowBytes()), height, TJPF_BGRA, 0) == 0;
        out.notifyPixelsChanged();
        bitmap = out;
    }
    tjDestroy(tj);
    return ok;
}

// ---------------------------------------------------------------- WebP

bool DecodeWebp(const uint8_t* data, size_t size, Bitmap& bitmap) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK ||
        !BitmapSizeAllowed(features.width, features.height)) {
        return false;
    }
    Bitmap out;
    if (!out.allocPixels(features.width, features.height)) {
        return false;
    }
    // libwebp returns null on failure and checks the buffer size it is given. Its BGRA output is
    // not premultiplied, hence the next step.
    const bool ok = WebPDecodeBGRAInto(data, size, out.pixels(), out.rowBytes() * out.height(),
                                       static_cast<int>(out.rowBytes())) != nullptr;
    Premultiply(out);
    out.notifyPixelsChanged();
    bitmap = out;
    return ok;
}

// ---------------------------------------------------------------- GIF

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // A negative count becomes 0 before the cast, which would otherwise make it huge. Near the end
    // fewer bytes than asked are returned, which giflib takes as a failed read.
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), source->size - source->pos);
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

// The first image of the file, its pixels outside the frame transparent.
bool DecodeFirstFrame(GifFileType* gif, Bitmap& bitmap, bool* sized) {
    // Matches no palette index, so without a graphics control block no pixel is skipped as
    // transparent.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
                return false;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
            }
            // The remaining sub-blocks must be consumed until giflib gives null, or the next
            // record type would be read from the middle of this extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
                    return false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif) != GIF_OK) {
            return false;
        }
        break;
    }
    const GifImageDesc& frame = gif->Image;
    // A frame's own colour table wins over the global one. Both may be missing, and then no pixel
    // is drawn.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    Bitmap out;
    if (!out.allocPixels(gif->SWidth, gif->SHeight)) {
        return false;
    }
    bitmap = out;
    *sized = true;
    if (frame.Width <= 0 || frame.Height <= 0) {
        return true;
    }
    // The caller bounded only the screen size; the frame has its own. Two sides of 65,535 give
    // 4,294,836,225, too much for a 32-bit int, hence the wider product.
    if (static_cast<int64_t>(frame.Width) * frame.Height > kMaxBitmapPixels) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    // Interlaced rows come in four passes.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // An interlaced frame of 10 rows arrives as rows 0 and 8, then 4, then 2 and 6, then the odd
    // ones.
    const int passes = frame.Interlace ? 4 : 1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            const int y = frame.Top + row;
            // Only a frame without interlacing may stop early; in an interlaced one a later pass
            // returns to rows higher up.
            if (!frame.Interlace && y >= out.height()) {
                break;  // the rest lies below the picture
            }
            if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) {
                ok = false;
                break;
            }
            // The line had to be decoded all the same, because the following ones come after it in
            // the same compressed stream.
            if (y < 0 || y >= out.height()) {
                continue;
            }
            uint8_t* dst = out.pixels() + static_cast<size_t>(y) * out.rowBytes();
            for (int col = 0; col < frame.Width; ++col) {
                const int x = frame.Left + col;
                const int index = line[col];
                if (x < 0 || x >= out.width() || index == transparent || !map || index >= map->ColorCount) {
                    continue;
                }
                const GifColorType& c = map->Colors[index];
                uint8_t* p = dst + x * 4;
                p[0] = c.Blue;
                p[1] = c.Green;
                p[2] = c.Red;
                p[3] = 255;
            }
        }
    }
    out.notifyPixelsChanged();
    return ok;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Bitmap& bitmap) {
    GifSource source{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (!gif) {
        return false;
    }
    bool ok = false;
    // DGifOpen has already read the logical screen size, so it can be checked before any frame is
    // decoded.
    if (BitmapSizeAllowed(gif->SWidth, gif->SHeight)) {
        bool sized = false;
        Bitmap out;
        ok = DecodeFirstFrame(gif, out, &sized);
        if (sized) {
            bitmap = out;
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace decoders
}  // namespace Kinetra
