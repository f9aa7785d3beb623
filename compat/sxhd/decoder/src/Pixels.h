// The decoder's pixel work: reducing decoded pictures to the output size,
// composing the eyes, applying a look and writing the output formats.
//
// Working images are 16-bit R, G, B, A, interleaved, full scale 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace kavro::sxhd {

struct Work {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> px;  // width x height x 4

    void Resize(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        px.resize(static_cast<size_t>(w) * h * 4);
    }
    uint16_t* Row(uint32_t y) { return px.data() + static_cast<size_t>(y) * width * 4; }
    const uint16_t* Row(uint32_t y) const { return px.data() + static_cast<size_t>(y) * width * 4; }
};

// A decoded picture: 8-bit B, G, R, A packed ("bgra") or 16-bit G, B, R, A
// planes ("gbrap16le"); width and height as decoded.
struct Picture {
    const AVFrame* frame = nullptr;
    bool sixteenBit = false;
};

// Averages blocks of `block` x `block` pixels (a power of two) into
// out->width x out->height pixels, which the caller sets. With `clipEdges`
// the last blocks may cover fewer pixels (the thumbnail's rounding up).
void Reduce(const Picture& picture, uint32_t block, bool clipEdges, Work* out);

// Composes the two eyes by a mix code into out (sized like the eyes).
void Compose(const Work& first, const Work& second, uint32_t mix, Work* out);

struct Look {
    float gains[3] = {1, 1, 1};
    float exposure = 0;
    float saturation = 1;
    uint32_t processing = 0x500;
    uint32_t curve = 0;
    uint32_t matrixSelect = 0;
    bool haveMatrix = false;
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint32_t split = 0;  // 16.16 fraction of the width

    // Whether applying the look changes nothing.
    bool IsIdentity() const;
};

void ApplyLook(const Look& look, Work* image);

// Bytes of one output row of a format (0 for an unknown one).
size_t RowBytes(uint32_t format, uint32_t width);
// Reads height rows of RowBytes at the pitch in the format into the image
// (sized by the caller): the inverse of WriteOutput for the RGB formats
// (BGRa, BGRA, RG48, RG64, b64a, W13A, WP13); a format without alpha reads
// as opaque. Returns: false for YUY2 or an unknown format.
bool ReadInput(uint32_t format, const uint8_t* in, size_t pitch, Work* image);
// Writes the image in the format: height rows of RowBytes at the pitch.
void WriteOutput(const Work& image, uint32_t format, uint8_t* out, size_t pitch);
// Copies an 8-bit picture of the output size straight to BGRa / BGRA rows.
void CopyBGRA(const Picture& picture, uint32_t width, uint32_t height, bool opaque, uint8_t* out, size_t pitch);
// The packed 10-bit thumbnail words, big-endian.
void WriteThumbnail(const Work& image, uint8_t* out);

}  // namespace kavro::sxhd
