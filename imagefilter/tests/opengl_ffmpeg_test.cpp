// Frames that ffmpeg makes go up into textures and come back unchanged,
// byte for byte, interleaved and planar, with odd row strides.
#include <cstring>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/testing/Support.h"

namespace {

struct Format {
    const char* name;
    int width;  // odd where the layout allows it
    uint8_t channels;
    uint32_t datatype;
    uint32_t order;
    uint32_t planar;
    uint32_t subsampling;
    int32_t rowstride;  // 0: computed
};

constexpr int kHeight = 242;

// Packed 4:2:2 by four channels, and by its three colour channels as the
// engine image describes it: four bytes a texel both ways either way.
const Format kFormats[] = {
    {"rgba", 321, 4, 1, KIL_ORDER_RGBA, 0, 0, 0},          {"bgra", 321, 4, 1, KIL_ORDER_BGRA, 0, 0, 0},
    {"rgba64le", 321, 4, 32, KIL_ORDER_RGBA, 0, 0, 0},     {"gray", 321, 1, 1, KIL_ORDER_RGBA, 0, 0, 0},
    {"yuv420p", 322, 3, 1, KIL_ORDER_RGBA, 1, 2, 0},       {"yuv422p", 322, 3, 1, KIL_ORDER_RGBA, 1, 1, 0},
    {"uyvy422", 322, 4, 1, KIL_ORDER_RGBA, 0, 1, 322 * 2}, {"yuyv422", 322, 3, 1, KIL_ORDER_RGBA, 0, 1, 322 * 2},
};

kil_image_intrinsics Describe(const Format& f, uint32_t subsampling) {
    kil_image_intrinsics d;
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.height = kHeight;
    d.width = f.width;
    d.channels = f.channels;
    d.datatype = f.datatype;
    d.order = f.order;
    d.planar = f.planar;
    d.subsampling = subsampling;
    d.rowstride = f.rowstride;
    return d;
}

// An image over bytes laid out as ffmpeg lays out the format.
kil_image* Over(const Format& f, uint8_t* bytes) {
    kil_image_intrinsics d = Describe(f, f.subsampling);
    kil_image* image = kil_image_create_empty(&d);
    if (!image)
        return nullptr;
    kil_image_buffersize(image);
    if (!f.planar) {
        kil_image_set_interleaved_ptr(image, bytes);
        return image;
    }
    size_t luma = size_t(f.width) * kHeight;
    size_t chroma = f.subsampling == 2 ? luma / 4 : luma / 2;
    kil_image_set_planar_ptr(image, 0, bytes);
    kil_image_set_planar_ptr(image, 1, bytes + luma);
    kil_image_set_planar_ptr(image, 2, bytes + luma + chroma);
    return image;
}

using KilOpenglFfmpeg = KilGl;

TEST_F(KilOpenglFfmpeg, FramesComeBackUnchanged) {
    kavro::testing::TempDir dir;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        std::string path = dir.file(std::string(f.name) + ".raw");
        // testsrc2 makes even sizes only: an odd width is cut from a wider frame.
        std::string graph = "testsrc2=size=" + std::to_string(f.width + f.width % 2) + "x" + std::to_string(kHeight) +
                            ":rate=1,format=" + f.name + ",crop=" + std::to_string(f.width) + ":" +
                            std::to_string(kHeight) + ":0:0";
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", graph, "-frames:v", "1", "-pix_fmt", f.name, "-f", "rawvideo", path}));
        std::string frame = kavro::testing::readFile(path);
        size_t pixels = size_t(f.width) * kHeight;
        size_t expected = f.planar      ? pixels + 2 * (f.subsampling == 2 ? pixels / 4 : pixels / 2)
                          : f.rowstride ? size_t(f.rowstride) * kHeight
                                        : pixels * f.channels * (f.datatype == 32 ? 2 : 1);
        ASSERT_EQ(frame.size(), expected);
        std::vector<uint8_t> in(frame.begin(), frame.end());
        std::vector<uint8_t> out(in.size(), 0x5A);
        kil_image* src = Over(f, in.data());
        kil_image* dst = Over(f, out.data());
        ASSERT_TRUE(src && dst);
        // Planar textures are made full size; the upload sizes the planes.
        kil_image_intrinsics gd = Describe(f, f.planar && f.subsampling == 1 ? 0 : f.subsampling);
        kil_image* gpu = kil_opengl_image_create(&gd);
        ASSERT_NE(gpu, nullptr) << kil_errstr();
        ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(src, gpu), 0) << kil_errstr();
        ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(gpu, dst), 0) << kil_errstr();
        if (!f.planar) {
            size_t differing = 0;
            for (size_t i = 0; i < in.size(); ++i)
                differing += in[i] != out[i];
            EXPECT_EQ(differing, 0u);
        } else {
            size_t luma = size_t(f.width) * kHeight;
            size_t chroma = f.subsampling == 2 ? luma / 4 : luma / 2;
            size_t offsets[3] = {0, luma, luma + chroma};
            size_t lengths[3] = {luma, chroma, chroma};
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(std::memcmp(in.data() + offsets[p], out.data() + offsets[p], lengths[p]), 0) << "plane " << p;
        }
        kil_image_destroy(src);
        kil_image_destroy(dst);
        kil_opengl_image_destroy(gpu);
    }
}

}  // namespace
