#include "kavro/imagescalers/RGBToNV12.h"

#include <cstdint>

namespace {

unsigned char Byte(long v) {
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The fixed-point terms of one pixel.
struct FixedTerms {
    const RGBToYUV<unsigned short>& c;
    long Luma(int r, int g, int b) const {
        return ((long(c.yR) * r + long(c.yG) * g + long(c.yB) * b) >> c.shift) + c.lumaOffset;
    }
    long Cb(int r, int g, int b) const { return (long(c.cbB) * b - long(c.cbR) * r - long(c.cbG) * g) >> c.shift; }
    long Cr(int r, int g, int b) const { return (long(c.crR) * r - long(c.crG) * g - long(c.crB) * b) >> c.shift; }
    // The mean of n (1, 2 or 4) chroma terms around the offset.
    unsigned char Chroma(long sum, int n) const {
        const int shift = n == 4 ? 2 : n == 2 ? 1 : 0;
        return Byte((sum + long(n) * c.chromaOffset) >> shift);
    }
    unsigned char LumaByte(int r, int g, int b) const { return Byte(Luma(r, g, b)); }
};

struct DoubleTerms {
    const RGBToYUV<double>& c;
    double Luma(int r, int g, int b) const { return c.yR * r + c.yG * g + c.yB * b + c.lumaOffset; }
    double Cb(int r, int g, int b) const { return c.cbB * b - c.cbR * r - c.cbG * g; }
    double Cr(int r, int g, int b) const { return c.crR * r - c.crG * g - c.crB * b; }
    unsigned char Chroma(double sum, int n) const {
        const double v = sum / n + c.chromaOffset + 0.5;
        return Byte(v < 0 ? -1 : static_cast<long>(v));
    }
    unsigned char LumaByte(int r, int g, int b) const {
        const double v = Luma(r, g, b) + 0.5;
        return Byte(v < 0 ? -1 : static_cast<long>(v));
    }
};

// Two rows (or one, row1 null) in blocks of two columns; a last odd column
// stands alone.
template <typename Terms>
void ConvertRows(const Terms& t, unsigned ro, unsigned go, unsigned bo, const unsigned char* row0,
                 const unsigned char* row1, unsigned char* luma0, unsigned char* luma1, unsigned char* chroma,
                 unsigned width) {
    for (unsigned x = 0; x < width; x += 2) {
        const unsigned columns = x + 1 < width ? 2 : 1;
        decltype(t.Cb(0, 0, 0)) cb = 0, cr = 0;
        int n = 0;
        for (int r = 0; r < 2; ++r) {
            const unsigned char* row = r == 0 ? row0 : row1;
            unsigned char* luma = r == 0 ? luma0 : luma1;
            if (!row)
                continue;
            for (unsigned k = 0; k < columns; ++k) {
                const unsigned char* p = row + (x + k) * 4;
                const int R = p[ro], G = p[go], B = p[bo];
                luma[x + k] = t.LumaByte(R, G, B);
                cb += t.Cb(R, G, B);
                cr += t.Cr(R, G, B);
                ++n;
            }
        }
        chroma[x] = t.Chroma(cb, n);
        chroma[x + 1] = t.Chroma(cr, n);
    }
}

template <typename Converter, typename Terms>
void ConvertFrame(Converter& c, const Terms& t, const void* src, unsigned long srcPitch, void* dst,
                  unsigned long dstPitch, unsigned width, unsigned height, unsigned ro, unsigned go, unsigned bo,
                  unsigned ao) {
    const unsigned long chromaRow = 2ul * ((width + 1) / 2);
    if (!src || !dst || width < 1 || height < 1 || srcPitch < 4ul * width || dstPitch < chromaRow || ro > 3 || go > 3 ||
        bo > 3 || ao > 3)
        return;
    c.rOffset = ro;
    c.gOffset = go;
    c.bOffset = bo;
    c.aOffset = ao;
    const auto* in = static_cast<const unsigned char*>(src);
    auto* luma = static_cast<unsigned char*>(dst);
    unsigned char* chroma = luma + dstPitch * height;
    for (unsigned y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        ConvertRows(t, ro, go, bo, in + srcPitch * y, pair ? in + srcPitch * (y + 1) : nullptr, luma + dstPitch * y,
                    pair ? luma + dstPitch * (y + 1) : nullptr, chroma + dstPitch * (y / 2), width);
    }
}

}  // namespace

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1,
                                                     unsigned char* luma0, unsigned char* luma1, unsigned char* chroma,
                                                     unsigned int width) {
    ConvertRows(FixedTerms{coefficients}, rOffset, gOffset, bOffset, row0, row1, luma0, luma1, chroma, width);
}

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst,
                                                     unsigned long dstPitch, unsigned int width, unsigned int height,
                                                     unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    ConvertFrame(*this, FixedTerms{coefficients}, src, srcPitch, dst, dstPitch, width, height, r, g, b, a);
}

void CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1,
                                                           unsigned char* luma0, unsigned char* luma1,
                                                           unsigned char* chroma, unsigned int width) {
    ConvertRows(DoubleTerms{coefficients}, rOffset, gOffset, bOffset, row0, row1, luma0, luma1, chroma, width);
}

void CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst,
                                                           unsigned long dstPitch, unsigned int width,
                                                           unsigned int height, unsigned int r, unsigned int g,
                                                           unsigned int b, unsigned int a) {
    ConvertFrame(*this, DoubleTerms{coefficients}, src, srcPitch, dst, dstPitch, width, height, r, g, b, a);
}
