// Raw frames made by ffmpeg for the converter and scaler tests, libswscale
// references and sample comparisons.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace rawframes {

namespace kt = kavro::testing;

// One frame of an ffmpeg test source at a size in a pixel format, tightly
// packed; empty when ffmpeg fails. Frames are kept for the test program's
// life, so each is made once.
inline std::string Make(const std::string& source, int width, int height, const std::string& pixfmt) {
    static std::map<std::string, std::string> made;
    const std::string key = source + " " + std::to_string(width) + "x" + std::to_string(height) + " " + pixfmt;
    if (auto it = made.find(key); it != made.end())
        return it->second;
    kt::TempDir dir;
    const std::string out = dir.file("frame.raw");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!kt::ffmpeg({"-f", "lavfi", "-i", source + "=size=" + size, "-frames:v", "1", "-pix_fmt", pixfmt, "-f",
                     "rawvideo", out}))
        return {};
    return made[key] = kt::readFile(out);
}

// Converts a raw frame with ffmpeg's scale filter (`scaleArgs` after
// "scale=") into another pixel format at the same size.
inline std::string Convert(const std::string& raw, const std::string& inFmt, int width, int height,
                           const std::string& outFmt, const std::string& scaleArgs) {
    kt::TempDir dir;
    const std::string in = dir.file("in.raw"), out = dir.file("out.raw");
    if (!kt::writeFile(in, raw))
        return {};
    if (!kt::ffmpeg({"-f", "rawvideo", "-pix_fmt", inFmt, "-s", std::to_string(width) + "x" + std::to_string(height),
                     "-i", in, "-vf", "scale=" + scaleArgs, "-pix_fmt", outFmt, "-f", "rawvideo", out}))
        return {};
    return kt::readFile(out);
}

// libswscale's Lanczos (accurate rounding, and extraFlags) between packed
// or semi-planar images: planes[i] and strides[i] of source and destination.
inline bool Swscale(AVPixelFormat inFmt, int inW, int inH, const uint8_t* const* inPlanes, const int* inStrides,
                    AVPixelFormat outFmt, int outW, int outH, uint8_t* const* outPlanes, const int* outStrides,
                    int extraFlags = 0) {
    SwsContext* ctx = sws_getContext(inW, inH, inFmt, outW, outH, outFmt, SWS_LANCZOS | SWS_ACCURATE_RND | extraFlags,
                                     nullptr, nullptr, nullptr);
    if (!ctx)
        return false;
    sws_scale(ctx, inPlanes, inStrides, 0, inH, outPlanes, outStrides);
    sws_freeContext(ctx);
    return true;
}

// PSNR of two sample lists over a peak value.
template <typename T>
double Psnr(const std::vector<T>& a, const std::vector<T>& b, double peak) {
    if (a.size() != b.size() || a.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(peak * peak / mse);
}

// 16-bit words of a byte string, read little- or big-endian.
inline std::vector<uint16_t> Words(const std::string& bytes, bool bigEndian) {
    std::vector<uint16_t> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) {
        const auto b0 = uint8_t(bytes[2 * i]), b1 = uint8_t(bytes[2 * i + 1]);
        w[i] = bigEndian ? uint16_t(b0 << 8 | b1) : uint16_t(b1 << 8 | b0);
    }
    return w;
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// YU64 (words Y0, Cr, Y1, Cb per pair) from yuv422p16le planes.
inline std::vector<uint16_t> Yu64From422p16(const std::string& planar, int width, int height) {
    const std::vector<uint16_t> w = Words(planar, false);
    const size_t lumaCount = size_t(width) * height, chromaCount = lumaCount / 2;
    std::vector<uint16_t> out(lumaCount * 2);
    for (size_t i = 0; i < chromaCount; ++i) {
        out[4 * i] = w[2 * i];
        out[4 * i + 1] = w[lumaCount + chromaCount + i];  // Cr
        out[4 * i + 2] = w[2 * i + 1];
        out[4 * i + 3] = w[lumaCount + i];  // Cb
    }
    return out;
}

// The machine-order bytes of 16-bit words.
inline std::string WordBytes(const std::vector<uint16_t>& w) {
    std::string s(w.size() * 2, '\0');
    std::memcpy(&s[0], w.data(), s.size());
    return s;
}

}  // namespace rawframes
