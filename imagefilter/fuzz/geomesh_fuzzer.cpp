// Builds a geometry mesh of a size taken from the input, then applies the
// transforms, re-pointing, map generation and the cache rules the following
// bytes choose, with parameters (any float bit pattern included) taken from
// the input. Nothing may crash, hang or read or write out of bounds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kavro/kil/geomesh.h"

namespace {

// Turns the raw input into parameters, one byte at a time, through a cursor that only moves
// forward. The data is borrowed, so a reader must not outlive the buffer it was given.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // Past the end this yields 0 and the cursor stays put, so a step cut off mid-way still gets
    // values and callers need no length check.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A size from -2 to limit - 3.
    int32_t small(int32_t limit) { return int32_t(byte()) % limit - 2; }
    // Either a raw float (any pattern) or a tame value.
    float number() {
        // The low bit of the first byte picks the form. Bytes 01 3F 80 00 00 give the raw pattern
        // 0x3F800000, which is 1.0; bytes 00 18 give 24 / 16 = 1.5. The tame form spans -8 to
        // 7.9375.
        uint8_t kind = byte();
        if (kind & 1) {
            uint32_t bits = 0;
            for (int k = 0; k < 4; ++k)
                bits = bits << 8 | byte();
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        return (float(int8_t(byte())) / 16.0f);
    }
    int32_t lens() {
        static const int32_t kCodes[] = {0, 1, 2, 3, 4, 16, 32, 33, 7, -1};
        // The last two entries, 7 and -1, are not listed lens codes, so unknown codes get
        // exercised too.
        return kCodes[byte() % 10];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The last entry is not a listed format and so takes the packed 4:2:2 layout.
const int32_t kFormats[] = {3, 4, 0x52473438, 0x57313341, 0x57503133, 0x32767579};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    geomesh* m = geomesh_create(in.small(40), in.small(40));
    // Sizes run from -2 to 37, and creation refuses anything below 2, so such inputs end here.
    if (!m)
        return 0;
    const int32_t sw = in.small(200), sh = in.small(200), dw = in.small(200), dh = in.small(200);
    // An odd byte passes pitch 0, which is then derived from the width; otherwise the pitch is -2
    // to 253 and need not match the row.
    geomesh_init(m, sw, sh, in.byte() & 1 ? 0 : in.small(1000), kFormats[in.byte() % 6], dw, dh, 0,
                 kFormats[in.byte() % 6], in.byte() & 1);
    std::vector<float> map;
    std::vector<uint8_t> image;
    // The cap of 24 bounds the time one input can take.
    for (int steps = 0; steps < 24 && !in.empty(); ++steps) {
        float scale = 0;
        // 22 selectors for 21 numbered cases: a byte of 43 gives 21 and lands in default.
        switch (in.byte() % 22) {
            case 0:
                geomesh_transform_scale(m, in.number(), in.number());
                break;
            case 1:
                geomesh_transform_pan(m, in.number(), in.number());
                break;
            case 2:
                geomesh_transform_rotate(m, in.number());
                break;
            case 3:
                geomesh_transform_flip_horz(m);
                geomesh_transform_flip_vert(m);
                break;
            case 4:
                geomesh_transform_horizontal_stretch_poly(m, in.number(), in.number(), in.number());
                break;
            case 5: {
                // Named locals fix the order in which the bytes are consumed; call arguments would
                // leave it to the compiler.
                const int32_t s = in.lens(), t = in.lens();
                const float z = in.number(), b = in.number(), c = in.number(), e = in.number();
                geomesh_transform_repoint_src_to_dst(m, s, t, z, b, c, e);
                break;
            }
            case 6: {
                float a[6], b[6];
                for (int k = 0; k < 6; ++k) {
                    a[k] = in.number();
                    b[k] = in.number();
                }
                // The length runs from -128 to 127. At most 24 bytes are copied from each array,
                // which is exactly six floats.
                geomesh_set_custom_lens(m, a, b, int32_t(int8_t(in.byte())));
                break;
            }
            case 7:
                geomesh_transform_fisheye(m, in.number());
                break;
            case 8:
                geomesh_transform_orthographic(m, in.number());
                break;
            case 9:
                geomesh_transform_stereographic(m, in.number());
                break;
            case 10:
                geomesh_transform_defish(m, in.number());
                break;
            case 11:
                geomesh_transform_kavro_to_rectilinear(m, in.number());
                break;
            case 12: {
                const int32_t w = in.small(220), h = in.small(220);
                // Negative sizes are clamped before the cast, which would otherwise make them
                // huge. The two extra floats keep the pointer non-null for an empty map, so the
                // size check is what gets tested.
                map.assign(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * 2 + 2, 0.0f);
                geomesh_generate_displacement_map(m, w, h, map.data());
                break;
            }
            case 13:
                geomesh_cache_init_bilinear(m);
                break;
            case 14:
                geomesh_cache_init_bilinear_2vuy(m);
                break;
            case 15:
                geomesh_cache_init_bilinear_range(m, in.small(220), in.small(220));
                break;
            case 16:
                geomesh_cache_init_bilinear_range_vertical(m, in.small(220), in.small(220));
                break;
            case 17:
                // The blur needs a cache left by an earlier step, and positive sizes keep the
                // casts below valid.
                if (m->cache && m->dst_width > 0 && m->dst_height > 0) {
                    image.assign(size_t(m->dst_width) * size_t(m->dst_height) * size_t(m->src_bytes_per_pixel), 0x80);
                    geomesh_blur_vertical_range(m, in.small(220), in.small(220), image.data(),
                                                m->dst_width * m->src_bytes_per_pixel - (in.byte() & 1));
                }
                break;
            case 18:
                // Modes run from -2 to 5, beyond both ends of the defined 0 to 3.
                geomesh_calculate_scale(m, in.small(8), &scale);
                break;
            case 19: {
                float x, y;
                geomesh_interp_bilinear(m, &x, &y, in.number(), in.number());
                break;
            }
            case 20:
                geomesh_resize(m, in.small(40), in.small(40));
                // Resizing leaves the grid values undefined, so they are refilled before another
                // step reads them.
                geomesh_reinit(m);
                break;
            default: {
                geomesh* copy = geomesh_clone(m);
                // The clone may be null, which destroy ignores.
                geomesh_destroy(copy);
                EstimateNormalizedRadius(in.number(), in.number(), in.number(), in.number(), in.number(), in.number(),
                                         in.number(), in.number());
                break;
            }
        }
    }
    geomesh_destroy(m);
    return 0;
}
