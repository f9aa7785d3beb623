#include "ImageRowConversion.h"

#include "kavro/entries/SXMediaPlayerColorSpaceConverter.h"

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;

namespace imagerows {

namespace {

using Rows = SXMediaPlayerColorSpaceConverter;

const uint8_t kNeutral[2] = {128, 128};

// The last pixel of a row of odd width at `pixel`, with luma y and the
// chroma pair (u, v), or neutral chroma when u is null.
void LastPixel(uint8_t* pixel, uint8_t y, const uint8_t* u, const uint8_t* v) {
    if (!u) {
        u = kNeutral;
        v = kNeutral + 1;
    }
    Rows::YUV_422Planar_To_RGBA_8(pixel, &y, u, v, 1, 2, 1, 0, 3);
}

// One BGRA row of planar luma and a chroma row pair (null when the image has
// no chroma samples).
void PlanarRow(uint8_t* o, const uint8_t* y, const uint8_t* u, const uint8_t* v, unsigned int width) {
    const unsigned int even = width & ~1u, half = width / 2;
    if (even && u)
        Rows::YUV_422Planar_To_RGBA_8(o, y, u, v, even, 2, 1, 0, 3);
    else
        for (unsigned int x = 0; x < even; ++x)
            Rows::YUV_422Planar_To_RGBA_8(o + 4 * x, y + x, kNeutral, kNeutral + 1, 1, 2, 1, 0, 3);
    if (width & 1)
        LastPixel(o + 4 * static_cast<size_t>(width - 1), y[width - 1], u ? u + half - 1 : nullptr,
                  v ? v + half - 1 : nullptr);
}

Type Planar(const Pixels& in, uint8_t* out, unsigned int w, unsigned int h, unsigned int first, unsigned int end) {
    const bool subsampledRows = in.colorSpace == COLORSPACE_YUV420_PLANAR;
    const size_t half = w / 2;
    const size_t chromaRows = subsampledRows ? h / 2 : h;
    const size_t luma = static_cast<size_t>(w) * h;
    if (in.size < luma + 2 * chromaRows * half)
        return ERROR_INVALID_ARG;
    const uint8_t* cb = in.data + luma;
    const uint8_t* cr = cb + chromaRows * half;
    const bool haveChroma = chromaRows > 0 && half > 0;
    const size_t pitch = 4 * static_cast<size_t>(w);
    for (unsigned int row = first; row < end;) {
        // The chroma row of this row, or for a last single 4:2:0 row the
        // last one there is.
        size_t c = subsampledRows ? row / 2 : row;
        if (c >= chromaRows)
            c = chromaRows ? chromaRows - 1 : 0;
        const uint8_t* u = haveChroma ? cb + c * half : nullptr;
        const uint8_t* v = haveChroma ? cr + c * half : nullptr;
        const uint8_t* y = in.data + static_cast<size_t>(row) * w;
        uint8_t* o = out + row * pitch;
        const bool pair = subsampledRows && row % 2 == 0 && row + 1 < end;
        if (pair && u && (w & ~1u)) {
            Rows::YUV_420Planar_To_RGBA_8(o, o + pitch, y, y + w, u, v, w & ~1u, 2, 1, 0, 3);
            if (w & 1) {
                const size_t last = 4 * static_cast<size_t>(w - 1);
                LastPixel(o + last, y[w - 1], u + half - 1, v + half - 1);
                LastPixel(o + pitch + last, y[w + w - 1], u + half - 1, v + half - 1);
            }
        } else {
            PlanarRow(o, y, u, v, w);
            if (pair)
                PlanarRow(o + pitch, y + w, u, v, w);
        }
        row += pair ? 2 : 1;
    }
    return ERROR_OKAY;
}

Type Packed(const Pixels& in, uint8_t* out, unsigned int w, unsigned int first, unsigned int end) {
    // Y0 Cb Y1 Cr (13) or Cb Y0 Cr Y1 (14), 2 x width bytes a row.
    const bool uyvy = in.colorSpace == COLORSPACE_YUV422_PACKED_UYVY;
    const unsigned int y0 = uyvy ? 1 : 0, cbAt = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, crAt = uyvy ? 2 : 3;
    const size_t inPitch = 2 * static_cast<size_t>(w), pitch = 4 * static_cast<size_t>(w);
    const unsigned int even = w & ~1u, half = w / 2;
    if (end > first && in.size < (end - 1) * inPitch + 4 * static_cast<size_t>(half))
        return ERROR_INVALID_ARG;
    for (unsigned int row = first; row < end; ++row) {
        const uint8_t* src = in.data + row * inPitch;
        uint8_t* o = out + row * pitch;
        if (even)
            Rows::YUV_422Packed_To_RGBA_8(o, src, even, 2, 1, 0, 3, y0, cbAt, y1, crAt);
        if (w & 1) {
            // Its luma is the first of the last, incomplete group; the last
            // row of an odd image ends a byte short, where a luma sample
            // missing from the buffer repeats the one before (or is black).
            const size_t at = row * inPitch + 4 * static_cast<size_t>(half) + y0;
            const uint8_t* last = half ? src + 4 * static_cast<size_t>(half - 1) : nullptr;
            const uint8_t luma = at < in.size ? in.data[at] : (last ? last[y1] : 16);
            LastPixel(o + 4 * static_cast<size_t>(w - 1), luma, last ? last + cbAt : nullptr,
                      last ? last + crAt : nullptr);
        }
    }
    return ERROR_OKAY;
}

// Interleaved RGB to RGB: output bytes 0, 1, 2 from input bytes 2, 1, 0; the
// fourth output byte, when there is one, is the input's fourth or 255.
Type Interleaved(const Pixels& in, uint8_t* out, unsigned int outBytes, bool keepAlpha, unsigned int w,
                 unsigned int first, unsigned int end) {
    const size_t inBytes = in.pixelBytes;
    if (inBytes < (keepAlpha ? 4u : 3u) || (end > first && in.size < end * w * inBytes))
        return ERROR_INVALID_ARG;
    for (size_t i = static_cast<size_t>(first) * w; i < static_cast<size_t>(end) * w; ++i) {
        const uint8_t* p = in.data + inBytes * i;
        uint8_t* o = out + outBytes * i;
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
        if (outBytes == 4)
            o[3] = keepAlpha ? p[3] : 255;
    }
    return ERROR_OKAY;
}

bool IsYUVSource(ColorSpace cs) {
    return cs == COLORSPACE_YUV420_PLANAR || cs == COLORSPACE_YUV422_PLANAR || cs == COLORSPACE_YUV422_PACKED_YUYV ||
           cs == COLORSPACE_YUV422_PACKED_UYVY;
}

}  // namespace

bool CanConvert(ColorSpace from, ColorSpace to) {
    if (to == COLORSPACE_RGB_ALPHA_LAST)
        return from == COLORSPACE_BGRA;
    return to == COLORSPACE_BGRA && (from == COLORSPACE_RGB_ALPHA_LAST || from == COLORSPACE_RGBA || IsYUVSource(from));
}

Type ConvertRows(const Pixels& in, ColorSpace to, uint8_t* o, size_t outSize, unsigned int width, unsigned int height,
                 unsigned int first, unsigned int end) {
    if (!CanConvert(in.colorSpace, to))
        return ERROR_UNIMPLEMENTED;
    if (end > height || (end > first && (!in.data || !o)))
        return ERROR_INVALID_ARG;
    if (first >= end || width == 0)
        return ERROR_OKAY;
    const unsigned int outBytes = to == COLORSPACE_BGRA ? 4 : 3;
    if (outSize < static_cast<size_t>(end) * width * outBytes)
        return ERROR_INVALID_ARG;
    switch (in.colorSpace) {
        case COLORSPACE_YUV420_PLANAR:
        case COLORSPACE_YUV422_PLANAR:
            return Planar(in, o, width, height, first, end);
        case COLORSPACE_YUV422_PACKED_YUYV:
        case COLORSPACE_YUV422_PACKED_UYVY:
            return Packed(in, o, width, first, end);
        default:
            return Interleaved(in, o, outBytes, in.colorSpace == COLORSPACE_RGBA, width, first, end);
    }
}

}  // namespace imagerows
