#include "Pixels.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kavro/compat/sxhd/SXHDDecoder.h"

namespace kavro::sxhd {

namespace {

inline uint16_t Clamp16(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(v + 0.5f);
}

inline uint8_t To8(uint32_t v16) {
    return static_cast<uint8_t>((v16 * 255u + 32767u) / 65535u);
}

inline uint16_t To13(uint32_t v16) {
    return static_cast<uint16_t>((v16 * 8191u + 32767u) / 65535u);
}

// One source sample as 16-bit: channel 0 red, 1 green, 2 blue, 3 alpha.
struct Source {
    explicit Source(const Picture& p) : frame(p.frame), sixteen(p.sixteenBit) {
        if (sixteen) {
            // gbrap16le planes: 0 green, 1 blue, 2 red, 3 alpha.
            planes[0] = frame->data[2];
            planes[1] = frame->data[0];
            planes[2] = frame->data[1];
            planes[3] = frame->data[3];
            pitches[0] = frame->linesize[2];
            pitches[1] = frame->linesize[0];
            pitches[2] = frame->linesize[1];
            pitches[3] = frame->linesize[3];
        }
    }
    // Sum of one channel over a block.
    uint64_t Sum(int c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint64_t s = 0;
        if (sixteen) {
            for (uint32_t y = y0; y < y1; ++y) {
                const uint16_t* row =
                    reinterpret_cast<const uint16_t*>(planes[c] + static_cast<ptrdiff_t>(y) * pitches[c]);
                for (uint32_t x = x0; x < x1; ++x)
                    s += row[x];
            }
        } else {
            static const int kOffset[4] = {2, 1, 0, 3};  // bgra
            for (uint32_t y = y0; y < y1; ++y) {
                const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
                for (uint32_t x = x0; x < x1; ++x)
                    s += row[x * 4 + kOffset[c]];
            }
        }
        return s;
    }
    const AVFrame* frame;
    bool sixteen;
    const uint8_t* planes[4] = {};
    int pitches[4] = {};
};

float CurveToLinear(uint32_t curve, float v) {
    switch (curve) {
        case 2:
            return std::pow(v, 2.2f);
        case 3:
            return (std::exp2(v * 8.0f) - 1.0f) / 255.0f;
        default:
            return v;
    }
}

float LinearToCurve(uint32_t curve, float v) {
    v = std::max(v, 0.0f);
    switch (curve) {
        case 2:
            return std::pow(v, 1.0f / 2.2f);
        case 3:
            return std::log2(1.0f + 255.0f * v) / 8.0f;
        default:
            return v;
    }
}

bool KnownCurve(uint32_t c) {
    return c >= 1 && c <= 3;
}

}  // namespace

void Reduce(const Picture& picture, uint32_t block, bool clipEdges, Work* out) {
    const Source src(picture);
    const uint32_t srcW = static_cast<uint32_t>(picture.frame->width);
    const uint32_t srcH = static_cast<uint32_t>(picture.frame->height);
    if (block == 1 && !picture.sixteenBit) {
        for (uint32_t y = 0; y < out->height; ++y) {
            const uint8_t* row = picture.frame->data[0] + static_cast<ptrdiff_t>(y) * picture.frame->linesize[0];
            uint16_t* o = out->Row(y);
            for (uint32_t x = 0; x < out->width; ++x) {
                o[4 * x + 0] = static_cast<uint16_t>(row[4 * x + 2] * 257);
                o[4 * x + 1] = static_cast<uint16_t>(row[4 * x + 1] * 257);
                o[4 * x + 2] = static_cast<uint16_t>(row[4 * x + 0] * 257);
                o[4 * x + 3] = static_cast<uint16_t>(row[4 * x + 3] * 257);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < out->height; ++y) {
        const uint32_t y0 = y * block;
        const uint32_t y1 = clipEdges ? std::min(y0 + block, srcH) : y0 + block;
        uint16_t* o = out->Row(y);
        for (uint32_t x = 0; x < out->width; ++x) {
            const uint32_t x0 = x * block;
            const uint32_t x1 = clipEdges ? std::min(x0 + block, srcW) : x0 + block;
            const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 4; ++c) {
                uint64_t s = src.Sum(c, x0, y0, x1, y1);
                if (!picture.sixteenBit)
                    s *= 257;
                o[4 * x + c] = static_cast<uint16_t>((s + n / 2) / n);
            }
        }
    }
}

void Compose(const Work& first, const Work& second, uint32_t mix, Work* out) {
    const uint32_t w = first.width;
    const uint32_t h = first.height;
    out->Resize(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        uint16_t* o = out->Row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const uint16_t* a = first.Row(y) + 4 * x;
            const uint16_t* b = second.Row(y) + 4 * x;
            uint16_t* d = o + 4 * x;
            auto take = [&](const Work& eye, uint32_t sx, uint32_t sy) {
                std::memcpy(d, eye.Row(std::min(sy, h - 1)) + 4 * std::min(sx, w - 1), 8);
            };
            switch (mix) {
                case 1:
                    if (x < w / 2)
                        take(first, x * 2, y);
                    else
                        take(second, (x - w / 2) * 2, y);
                    break;
                case 2:
                    if (y < h / 2)
                        take(first, x, y * 2);
                    else
                        take(second, x, (y - h / 2) * 2);
                    break;
                case 3:
                    d[0] = a[0], d[1] = b[1], d[2] = b[2], d[3] = a[3];
                    break;
                case 4:
                    d[0] = a[0], d[1] = a[1], d[2] = b[2], d[3] = a[3];
                    break;
                case 5:
                    d[0] = b[0], d[1] = a[1], d[2] = b[2], d[3] = a[3];
                    break;
                case 16:
                    take((y & 1) ? second : first, x, y);
                    break;
                case 17:
                    take((x & 1) ? second : first, x, y);
                    break;
                case 18:
                    take(((x ^ y) & 1) ? second : first, x, y);
                    break;
                case 19:
                    for (int c = 0; c < 3; ++c)
                        d[c] = static_cast<uint16_t>(a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
                    d[3] = a[3];
                    break;
                case 20:
                    for (int c = 0; c < 4; ++c)
                        d[c] = static_cast<uint16_t>((a[c] + b[c] + 1) / 2);
                    break;
                case 21:
                    take(x < w / 2 ? first : second, x, y);
                    break;
                case 22:
                    take(second, x, y);
                    break;
                default:
                    take(first, x, y);
                    break;
            }
        }
    }
}

bool Look::IsIdentity() const {
    const bool colour =
        !(processing & 0x1) && (gains[0] != 1 || gains[1] != 1 || gains[2] != 1 || exposure != 0 || saturation != 1);
    const uint32_t from = curve & 0xFF, to = (curve >> 8) & 0xFF;
    const bool curveOn = (processing & 0x100) && KnownCurve(from) && KnownCurve(to) && from != to;
    const bool matrixOn = (processing & 0x400) && matrixSelect == 1 && haveMatrix;
    return !colour && !curveOn && !matrixOn;
}

void ApplyLook(const Look& look, Work* image) {
    const bool colour = !(look.processing & 0x1);
    const uint32_t from = look.curve & 0xFF, to = (look.curve >> 8) & 0xFF;
    const bool curveOn = (look.processing & 0x100) && KnownCurve(from) && KnownCurve(to) && from != to;
    const bool matrixOn = (look.processing & 0x400) && look.matrixSelect == 1 && look.haveMatrix;
    const float scale = std::exp2(look.exposure);
    const uint32_t startX = static_cast<uint32_t>((static_cast<uint64_t>(image->width) * look.split) >> 16);
    for (uint32_t y = 0; y < image->height; ++y) {
        uint16_t* row = image->Row(y);
        for (uint32_t x = std::min(startX, image->width); x < image->width; ++x) {
            uint16_t* p = row + 4 * x;
            float c[3] = {p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f};
            if (colour) {
                for (int i = 0; i < 3; ++i)
                    c[i] *= look.gains[i] * scale;
                const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
                for (float& v : c)
                    v = luma + (v - luma) * look.saturation;
            }
            if (matrixOn) {
                const float* m = look.matrix;
                const float r = m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
                const float g = m[3] * c[0] + m[4] * c[1] + m[5] * c[2];
                const float b = m[6] * c[0] + m[7] * c[1] + m[8] * c[2];
                c[0] = r, c[1] = g, c[2] = b;
            }
            if (curveOn)
                for (float& v : c)
                    v = LinearToCurve(to, CurveToLinear(from, std::max(v, 0.0f)));
            for (int i = 0; i < 3; ++i)
                p[i] = Clamp16(c[i] * 65535.0f);
        }
    }
}

size_t RowBytes(uint32_t format, uint32_t width) {
    const size_t w = width;
    switch (format) {
        case SXHD_PIXEL_FORMAT_BGRA:
        case SXHD_PIXEL_FORMAT_BGRa:
            return w * 4;
        case SXHD_PIXEL_FORMAT_RG48:
        case SXHD_PIXEL_FORMAT_WP13:
            return w * 6;
        case SXHD_PIXEL_FORMAT_RG64:
        case SXHD_PIXEL_FORMAT_W13A:
        case SXHD_PIXEL_FORMAT_b64a:
            return w * 8;
        case SXHD_PIXEL_FORMAT_YUY2:
            return (w + 1) / 2 * 4;
        default:
            return 0;
    }
}

bool ReadInput(uint32_t format, const uint8_t* in, size_t pitch, Work* image) {
    const uint32_t w = image->width;
    auto le16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); };
    auto from13 = [](uint16_t v) {
        return static_cast<uint16_t>((std::min<uint32_t>(v, 8191) * 65535u + 4095u) / 8191u);
    };
    for (uint32_t y = 0; y < image->height; ++y) {
        const uint8_t* s = in + y * pitch;
        uint16_t* d = image->Row(y);
        switch (format) {
            case SXHD_PIXEL_FORMAT_BGRA:
            case SXHD_PIXEL_FORMAT_BGRa:
                for (uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
                    d[0] = static_cast<uint16_t>(s[2] * 257), d[1] = static_cast<uint16_t>(s[1] * 257);
                    d[2] = static_cast<uint16_t>(s[0] * 257);
                    d[3] = format == SXHD_PIXEL_FORMAT_BGRA ? 65535 : static_cast<uint16_t>(s[3] * 257);
                }
                break;
            case SXHD_PIXEL_FORMAT_RG48:
            case SXHD_PIXEL_FORMAT_RG64: {
                const int n = format == SXHD_PIXEL_FORMAT_RG48 ? 3 : 4;
                for (uint32_t x = 0; x < w; ++x, s += 2 * n, d += 4) {
                    for (int c = 0; c < n; ++c)
                        d[c] = le16(s + 2 * c);
                    if (n == 3)
                        d[3] = 65535;
                }
                break;
            }
            case SXHD_PIXEL_FORMAT_b64a: {
                static const int kOrder[4] = {3, 0, 1, 2};
                for (uint32_t x = 0; x < w; ++x, s += 8, d += 4)
                    for (int c = 0; c < 4; ++c)
                        d[kOrder[c]] = static_cast<uint16_t>(s[2 * c] << 8 | s[2 * c + 1]);
                break;
            }
            case SXHD_PIXEL_FORMAT_W13A:
            case SXHD_PIXEL_FORMAT_WP13: {
                const int n = format == SXHD_PIXEL_FORMAT_WP13 ? 3 : 4;
                for (uint32_t x = 0; x < w; ++x, s += 2 * n, d += 4) {
                    uint16_t v[4] = {0, 0, 0, 8191};
                    std::memcpy(v, s, 2 * n);
                    d[0] = from13(v[2]), d[1] = from13(v[1]), d[2] = from13(v[0]), d[3] = from13(v[3]);
                }
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

void WriteOutput(const Work& image, uint32_t format, uint8_t* out, size_t pitch) {
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint16_t* s = image.Row(y);
        uint8_t* d = out + y * pitch;
        const uint32_t w = image.width;
        switch (format) {
            case SXHD_PIXEL_FORMAT_BGRA:
            case SXHD_PIXEL_FORMAT_BGRa:
                for (uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
                    d[0] = To8(s[2]), d[1] = To8(s[1]), d[2] = To8(s[0]);
                    d[3] = format == SXHD_PIXEL_FORMAT_BGRA ? 255 : To8(s[3]);
                }
                break;
            case SXHD_PIXEL_FORMAT_RG48:
            case SXHD_PIXEL_FORMAT_RG64: {
                const int n = format == SXHD_PIXEL_FORMAT_RG48 ? 3 : 4;
                for (uint32_t x = 0; x < w; ++x, s += 4, d += 2 * n)
                    for (int c = 0; c < n; ++c)
                        d[2 * c] = static_cast<uint8_t>(s[c]), d[2 * c + 1] = static_cast<uint8_t>(s[c] >> 8);
                break;
            }
            case SXHD_PIXEL_FORMAT_b64a: {
                static const int kOrder[4] = {3, 0, 1, 2};
                for (uint32_t x = 0; x < w; ++x, s += 4, d += 8)
                    for (int c = 0; c < 4; ++c)
                        d[2 * c] = static_cast<uint8_t>(s[kOrder[c]] >> 8),
                              d[2 * c + 1] = static_cast<uint8_t>(s[kOrder[c]]);
                break;
            }
            case SXHD_PIXEL_FORMAT_W13A:
            case SXHD_PIXEL_FORMAT_WP13: {
                const int n = format == SXHD_PIXEL_FORMAT_WP13 ? 3 : 4;
                // Host-order words at any alignment (the caller's pitch may be odd).
                for (uint32_t x = 0; x < w; ++x, s += 4, d += 2 * n) {
                    const uint16_t v[4] = {To13(s[2]), To13(s[1]), To13(s[0]), To13(s[3])};
                    std::memcpy(d, v, 2 * n);
                }
                break;
            }
            case SXHD_PIXEL_FORMAT_YUY2:
                for (uint32_t x = 0; x < w; x += 2, d += 4) {
                    const uint16_t* p0 = s + 4 * x;
                    const uint16_t* p1 = x + 1 < w ? p0 + 4 : p0;
                    float yv[2], cb = 0, cr = 0;
                    for (int i = 0; i < 2; ++i) {
                        const uint16_t* p = i ? p1 : p0;
                        const float r = p[0] / 65535.0f, g = p[1] / 65535.0f, b = p[2] / 65535.0f;
                        const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                        yv[i] = 16 + 219 * luma;
                        cb += 0.5f * (128 + 224 * (b - luma) / 1.8556f);
                        cr += 0.5f * (128 + 224 * (r - luma) / 1.5748f);
                    }
                    d[0] = static_cast<uint8_t>(yv[0] + 0.5f);
                    d[1] = static_cast<uint8_t>(std::min(cb + 0.5f, 255.0f));
                    d[2] = static_cast<uint8_t>(yv[1] + 0.5f);
                    d[3] = static_cast<uint8_t>(std::min(cr + 0.5f, 255.0f));
                }
                break;
            default:
                break;
        }
    }
}

void CopyBGRA(const Picture& picture, uint32_t width, uint32_t height, bool opaque, uint8_t* out, size_t pitch) {
    const AVFrame* f = picture.frame;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        uint8_t* d = out + y * pitch;
        std::memcpy(d, s, static_cast<size_t>(width) * 4);
        if (opaque)
            for (uint32_t x = 0; x < width; ++x)
                d[4 * x + 3] = 255;
    }
}

void WriteThumbnail(const Work& image, uint8_t* out) {
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint16_t* s = image.Row(y);
        for (uint32_t x = 0; x < image.width; ++x, s += 4, out += 4) {
            auto ten = [](uint32_t v) { return (v * 1023u + 32767u) / 65535u; };
            const uint32_t v = ten(s[0]) << 22 | ten(s[1]) << 12 | ten(s[2]) << 2;
            out[0] = static_cast<uint8_t>(v >> 24);
            out[1] = static_cast<uint8_t>(v >> 16);
            out[2] = static_cast<uint8_t>(v >> 8);
            out[3] = static_cast<uint8_t>(v);
        }
    }
}

}  // namespace kavro::sxhd
