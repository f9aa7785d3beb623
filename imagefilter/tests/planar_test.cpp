// Planar conversions on the CPU: RGBA to YUV against ffmpeg's converter, YUV
// to RGBA against a Python evaluation of the filter's formulas (4:4:4 and an
// odd-sized 4:2:0 frame) and on the grey axis against ffmpeg, the other
// element sizes, the refusals and the shader texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// A raw testsrc2 frame in ffmpeg's pixel format.
std::string Frame(const TempDir& dir, const std::string& pixfmt, int w, int h, std::string* path = nullptr) {
    std::string out = dir.file(pixfmt + "-" + std::to_string(w) + "x" + std::to_string(h) + ".raw");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i",
                                        "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=1",
                                        "-frames:v", "1", "-pix_fmt", pixfmt, "-f", "rawvideo", out}));
    if (path)
        *path = out;
    return kavro::testing::readFile(out);
}

// Converts a raw file between ffmpeg pixel formats with exact rounding.
std::string Convert(const TempDir& dir, const std::string& in, const std::string& from, const std::string& to, int w,
                    int h) {
    std::string out = dir.file("converted-" + to + ".raw");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", from, "-s",
                                        std::to_string(w) + "x" + std::to_string(h), "-i", in, "-sws_flags",
                                        "accurate_rnd+bitexact", "-pix_fmt", to, "-f", "rawvideo", out}));
    return kavro::testing::readFile(out);
}

// A planar image over caller memory: one pointer per plane, full planes of
// rowstride bytes, chroma planes of chroma_row elements per row when set.
struct Planar {
    kil_image_intrinsics desc;
    kil_image* image = nullptr;
    Planar(int32_t h, int32_t w, uint8_t planes, uint32_t datatype, std::vector<uint8_t*> pointers,
           uint32_t chroma_row = 0, int32_t rowstride = 0) {
        desc = Describe(h, w, planes, datatype, 1, 0, rowstride);
        image = kil_image_create_empty(&desc);
        for (size_t k = 0; k < pointers.size(); ++k)
            kil_image_set_planar_ptr(image, int32_t(k), pointers[k]);
        if (chroma_row)
            image->plane_rowlength[1] = image->plane_rowlength[2] = chroma_row;
    }
    ~Planar() { kil_image_destroy(image); }
};

// The filter of the type over the images, in CPU mode, with the format.
kil_filter_tag* Make(uint32_t type, kil_image* in, kil_image* out, kil_image_intrinsics* format) {
    kil_filter_tag* f = kil_filter_create(type);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    kil_filter_configure(f, "format", format);
    return f;
}

int MaxDiff(const uint8_t* a, const uint8_t* b, size_t n) {
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(KilPlanar, FromRgbaMatchesFfmpegYuv444) {
    TempDir dir;
    constexpr int w = 322, h = 242;
    std::string path;
    std::string rgba = Frame(dir, "rgba", w, h, &path);
    std::string want = Convert(dir, path, "rgba", "yuv444p", w, h);
    ASSERT_EQ(want.size(), size_t(w * h * 3));

    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* in = kil_image_create(&d);
    std::memcpy(in->data, rgba.data(), rgba.size());
    std::vector<uint8_t> got(w * h * 3);
    Planar out(h, w, 3, 1, {got.data(), got.data() + w * h, got.data() + 2 * w * h});
    out.desc.colormodel = KIL_COLORMODEL_YUV;
    out.desc.order = Code("yuva");
    kil_filter_tag* f = Make(KIL_FILTER_PLANAR_FROM_RGBA, in, out.image, &out.desc);
    ASSERT_EQ(kil_filter_run(f), 0) << kil_errstr();
    EXPECT_LE(MaxDiff(got.data(), reinterpret_cast<const uint8_t*>(want.data()), got.size()), 1);
    kil_filter_destroy(f);
    kil_image_destroy(in);
}

// The Part's YUV formulas in double precision, over a raw planar file;
// writes RGBA bytes. chroma: 1 for 4:4:4, 2 for 4:2:0.
const char* kPythonYuv =
    "import sys\n"
    "src, dst, w, h, sub = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])\n"
    "data = open(src, 'rb').read()\n"
    "cw, ch = (w + sub - 1) // sub, (h + sub - 1) // sub\n"
    "Y = data[:w * h]; U = data[w * h:w * h + cw * ch]; V = data[w * h + cw * ch:]\n"
    "def px(v): return max(0, min(255, int(v + 0.5)))\n"
    "out = bytearray()\n"
    "for y in range(h):\n"
    "    for x in range(w):\n"
    "        l = 1.164 * (Y[y * w + x] - 16); c = (y // sub) * cw + x // sub\n"
    "        u = U[c] - 128; v = V[c] - 128\n"
    "        out += bytes((px(l + 2.115 * v), px(l - 0.534 * v - 0.213 * u), px(l + 1.793 * u), 255))\n"
    "open(dst, 'wb').write(out)\n";

TEST(KilPlanar, ToRgbaMatchesPythonFormulas) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    struct Case {
        const char* pixfmt;
        int w, h, sub;
    };
    // 4:4:4, and 4:2:0 run as a frame of odd width and height over the
    // planes of the even frame (whose chroma planes are just as large): the
    // last pixel is a pair of its own and the last chroma row is the
    // plane's last.
    for (const Case& c : {Case{"yuv444p", 162, 122, 1}, Case{"yuv420p", 162, 122, 2}}) {
        SCOPED_TRACE(c.pixfmt);
        std::string path;
        std::string yuv = Frame(dir, c.pixfmt, c.w, c.h, &path);
        std::string ref = dir.file(std::string(c.pixfmt) + ".want");
        kavro::testing::ProcessResult r = kavro::testing::run(
            {"python3", "-c", kPythonYuv, path, ref, std::to_string(c.w), std::to_string(c.h), std::to_string(c.sub)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string want = kavro::testing::readFile(ref);
        ASSERT_EQ(want.size(), size_t(c.w * c.h * 4));
        // Each plane in its own heap block so that a read past one is seen.
        int cw = (c.w + c.sub - 1) / c.sub, ch = (c.h + c.sub - 1) / c.sub;
        std::vector<uint8_t> y(yuv.begin(), yuv.begin() + c.w * c.h);
        std::vector<uint8_t> u(yuv.begin() + c.w * c.h, yuv.begin() + c.w * c.h + cw * ch);
        std::vector<uint8_t> v(yuv.begin() + c.w * c.h + cw * ch, yuv.end());
        ASSERT_EQ(v.size(), size_t(cw * ch));
        int w = c.sub == 2 ? c.w - 1 : c.w, h = c.sub == 2 ? c.h - 1 : c.h;
        Planar in(h, w, 3, 1, {y.data(), u.data(), v.data()}, c.sub == 2 ? uint32_t(cw) : 0, c.w);
        in.desc.colormodel = KIL_COLORMODEL_YUV;
        in.desc.subsampling = c.sub == 2 ? KIL_SUBSAMPLING_420 : KIL_SUBSAMPLING_NONE;
        kil_image_intrinsics d = Describe(h, w, 4, 1);
        kil_image* out = kil_image_create(&d);
        kil_filter_tag* f = Make(KIL_FILTER_PLANAR_TO_RGBA, in.image, out, &in.desc);
        ASSERT_EQ(kil_filter_run(f), 0) << kil_errstr();
        for (int row = 0; row < h; ++row)
            ASSERT_LE(MaxDiff(out->data + row * out->rowstride,
                              reinterpret_cast<const uint8_t*>(want.data()) + row * c.w * 4, size_t(w) * 4),
                      1)
                << "row " << row;
        kil_filter_destroy(f);
        kil_image_destroy(out);
    }
}

TEST(KilPlanar, GreyAxisMatchesFfmpeg) {
    TempDir dir;
    constexpr int w = 322, h = 242;
    std::string yuv = Frame(dir, "yuv444p", w, h);
    std::memset(&yuv[w * h], 128, 2 * w * h);  // no chroma: the grey axis
    std::string path = dir.file("grey.yuv");
    ASSERT_TRUE(kavro::testing::writeFile(path, yuv));
    std::string want = Convert(dir, path, "yuv444p", "rgba", w, h);

    std::vector<uint8_t> planes(yuv.begin(), yuv.end());
    Planar in(h, w, 3, 1, {planes.data(), planes.data() + w * h, planes.data() + 2 * w * h});
    in.desc.colormodel = KIL_COLORMODEL_YUV;
    in.desc.order = Code("yuva");
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = Make(KIL_FILTER_PLANAR_TO_RGBA, in.image, out, &in.desc);
    ASSERT_EQ(kil_filter_run(f), 0) << kil_errstr();
    ASSERT_EQ(want.size(), size_t(w * h * 4));
    EXPECT_LE(MaxDiff(out->data, reinterpret_cast<const uint8_t*>(want.data()), want.size()), 1);
    kil_filter_destroy(f);
    kil_image_destroy(out);
}

// One pixel through the filter of the type, with elements of the type T.
template <typename T>
std::vector<double> OnePixel(uint32_t type, uint32_t datatype, uint32_t model, uint8_t planes, uint32_t order,
                             std::vector<T> values, int* status = nullptr, std::string* text = nullptr) {
    std::vector<T> plane_mem(4);
    std::vector<T> rgba(4);
    std::vector<uint8_t*> pointers;
    for (int k = 0; k < planes; ++k)
        pointers.push_back(reinterpret_cast<uint8_t*>(&plane_mem[k]));
    Planar planar(1, 1, planes, datatype, pointers);
    planar.desc.colormodel = model;
    planar.desc.order = order;
    kil_image_intrinsics d = Describe(1, 1, 4, datatype);
    kil_image* interleaved = kil_image_create_empty(&d);
    kil_image_set_interleaved_ptr(interleaved, rgba.data());
    bool to = type == KIL_FILTER_PLANAR_TO_RGBA;
    std::copy(values.begin(), values.end(), to ? plane_mem.begin() : rgba.begin());
    kil_filter_tag* f =
        to ? Make(type, planar.image, interleaved, &planar.desc) : Make(type, interleaved, planar.image, &planar.desc);
    int s = f->run_ex(f, 0, 1, 0, 1);
    if (status)
        *status = s;
    if (text)
        *text = kil_errstr();
    kil_filter_destroy(f);
    kil_image_destroy(interleaved);
    const std::vector<T>& result = to ? rgba : plane_mem;
    return std::vector<double>(result.begin(), result.begin() + (to ? 4 : planes));
}

TEST(KilPlanar, DocumentedPixelsAndElementSizes) {
    constexpr uint32_t yuv = KIL_COLORMODEL_YUV, rgb = KIL_COLORMODEL_RGB;
    const uint32_t to = KIL_FILTER_PLANAR_TO_RGBA, from = KIL_FILTER_PLANAR_FROM_RGBA;
    using V = std::vector<double>;
    EXPECT_EQ(OnePixel<uint8_t>(to, 1, yuv, 3, Code("rgba"), {16, 128, 128}), (V{0, 0, 0, 255}));
    EXPECT_EQ(OnePixel<uint8_t>(to, 1, yuv, 3, Code("rgba"), {235, 128, 128}), (V{255, 255, 255, 255}));
    EXPECT_EQ(OnePixel<uint8_t>(to, 1, yuv, 4, Code("rgba"), {235, 128, 128, 77}), (V{255, 255, 255, 77}));
    EXPECT_EQ(OnePixel<uint8_t>(from, 1, yuv, 3, Code("yuva"), {255, 255, 255, 255}), (V{235, 128, 128}));
    EXPECT_EQ(OnePixel<uint8_t>(from, 1, yuv, 3, Code("yuva"), {0, 0, 0, 255}), (V{16, 128, 128}));
    // Planes in another order: the code says which plane takes which.
    EXPECT_EQ(OnePixel<uint8_t>(from, 1, yuv, 4, Code("vuya"), {0, 0, 0, 9}), (V{128, 128, 16, 9}));
    // 16-bit works on the 8-bit scale times 257; float on it over 255.
    // (1.164 x 219 is just below 255: 8 bits round up to 255, 16 bits keep it.)
    EXPECT_EQ(OnePixel<uint16_t>(to, 32, yuv, 3, Code("rgba"), {235 * 257, 128 * 257, 128 * 257}),
              (V{65513, 65513, 65513, 65535}));
    EXPECT_EQ(OnePixel<uint16_t>(from, 32, yuv, 3, Code("yuva"), {0, 0, 0, 0}), (V{16 * 257, 128 * 257, 128 * 257}));
    V f = OnePixel<float>(to, 0x2000000, yuv, 3, Code("rgba"), {235 / 255.f, 0.5f, 0.5f});
    const double luma = 1.164 * 219, want[3] = {luma - 0.5 * 2.115, luma + 0.5 * 0.747, luma - 0.5 * 1.793};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f[k], want[k] / 255, 1e-5) << k;
    EXPECT_EQ(f[3], 1.0);
    // RGB planes move unchanged; three planes give opaque alpha.
    EXPECT_EQ(OnePixel<uint16_t>(to, 32, rgb, 3, Code("bgra"), {1, 2, 3}), (V{3, 2, 1, 65535}));
    EXPECT_EQ(OnePixel<uint16_t>(from, 32, rgb, 4, Code("argb"), {1, 2, 3, 4}), (V{4, 1, 2, 3}));
}

TEST(KilPlanar, Refusals) {
    constexpr uint32_t yuv = KIL_COLORMODEL_YUV, rgb = KIL_COLORMODEL_RGB;
    const uint32_t to = KIL_FILTER_PLANAR_TO_RGBA, from = KIL_FILTER_PLANAR_FROM_RGBA;
    struct Case {
        uint32_t type, model;
        uint8_t planes;
        uint32_t order;
        const char* text;
    };
    const Case cases[] = {
        {to, rgb, 3, Code("rgb "), "invalid format in kil_filter_planar_run_cpu()"},
        {to, yuv, 2, Code("rgba"), "pixel stride not supported in kil_filter_planar_run_cpu()"},
        {from, rgb, 3, Code("rgba"), "pixel stride not supported in kil_filter_planar_run_cpu()"},
        {from, yuv, 3, Code("yxva"), "invalid format in kil_filter_planar_run_cpu()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int status = 0;
        std::string text;
        OnePixel<uint8_t>(c.type, 1, c.model, c.planes, c.order, {1, 2, 3, 4}, &status, &text);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(text, c.text);
    }

    // Layouts the CPU does not convert, and 4:2:0 beyond 8 bits.
    uint8_t mem[4][8] = {};
    Planar in(2, 2, 3, 32, {mem[0], mem[1], mem[2]});
    in.desc.colormodel = yuv;
    kil_image_intrinsics d = Describe(2, 2, 4, 32);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = Make(to, in.image, out, &in.desc);
    in.desc.subsampling = KIL_SUBSAMPLING_422;
    EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 1);
    EXPECT_STREQ(kil_errstr(), "not supported layout in kil_filter_planar_run_cpu()");
    in.desc.subsampling = KIL_SUBSAMPLING_420;
    EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 1);
    EXPECT_STREQ(kil_errstr(), "pixel stride not supported in yuv420_to_rgba()");
    // Without a format nothing runs.
    f->configure(f, "format", nullptr);
    EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 1);
    EXPECT_STREQ(kil_errstr(), "NULL image in kil_filter_planar_run_cpu()");
    char text[KIL_GLSL_BUFFER_SIZE];
    EXPECT_EQ(f->declare_glsl_function(f, text), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_planar_glsl_function()");
    // Run mode 2 has nothing to upload.
    int32_t gl = KIL_RUNMODE_OPENGL;
    kil_filter_configure(f, "runmode", &gl);
    EXPECT_EQ(f->run_ex(f, 0, 2, 0, 2), 0);
    kil_filter_destroy(f);
    kil_image_destroy(out);
}

TEST(KilPlanar, FourTwoZeroPairsShareChroma) {
    // Width 3: pixels 0 and 1 share chroma column 0, pixel 2 takes column 1.
    uint8_t y[2 * 3] = {100, 100, 100, 100, 100, 100};
    uint8_t u[2] = {128, 200};
    uint8_t v[2] = {90, 128};
    Planar in(2, 3, 3, 1, {y, u, v}, 2);
    in.desc.colormodel = KIL_COLORMODEL_YUV;
    in.desc.subsampling = KIL_SUBSAMPLING_420;
    kil_image_intrinsics d = Describe(2, 3, 4, 1);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = Make(KIL_FILTER_PLANAR_TO_RGBA, in.image, out, &in.desc);
    ASSERT_EQ(kil_filter_run(f), 0);
    for (int row = 0; row < 2; ++row) {
        const uint8_t* p = out->data + row * out->rowstride;
        EXPECT_EQ(std::memcmp(p, p + 4, 4), 0);
        EXPECT_NE(std::memcmp(p, p + 8, 4), 0);
        EXPECT_EQ(std::memcmp(p, out->data, 12), 0) << "both rows read chroma row 0";
    }
    kil_filter_destroy(f);
    kil_image_destroy(out);
}

TEST(KilPlanar, ShaderTexts) {
    kil_image_intrinsics fmt = Describe(2, 2, 3, 1, 1);
    kil_filter_tag* to = kil_filter_create(KIL_FILTER_PLANAR_TO_RGBA);
    kil_filter_tag* from = kil_filter_create(KIL_FILTER_PLANAR_FROM_RGBA);
    EXPECT_EQ(to->glsl_class, 5u);
    EXPECT_EQ(from->glsl_class, 0u);
    kil_filter_configure(to, "format", &fmt);
    kil_filter_configure(from, "format", &fmt);
    char text[KIL_GLSL_BUFFER_SIZE];
    fmt.order = Code("bgra");
    from->declare_glsl_function(from, text);
    EXPECT_STREQ(text, "vec4 fromRgba(vec4 pixel) { return pixel.bgra; }\n");
    from->invoke_glsl_function(from, 0, text);
    EXPECT_STREQ(text, "pixel = fromRgba(pixel);\n");
    to->invoke_glsl_function(to, 0, text);
    EXPECT_STREQ(text, "pixel = planarToInterleave(pixel);\n");
    fmt.colormodel = KIL_COLORMODEL_YUV;
    to->declare_glsl_function(to, text);
    EXPECT_NE(std::string(text).find("vec4 yuv2rgba(vec4 pixel)"), std::string::npos);
    EXPECT_NE(std::string(text).find("uniform sampler2DRect image_a;"), std::string::npos);
    to->invoke_glsl_function(to, 0, text);
    EXPECT_STREQ(text, "pixel = planarToInterleave(pixel);\npixel = yuv2rgba(pixel);\n");
    from->invoke_glsl_function(from, 0, text);
    EXPECT_STREQ(text, "pixel = rgba2yuv(pixel);\n");
    fmt.subsampling = KIL_SUBSAMPLING_420;
    to->invoke_glsl_function(to, 0, text);
    EXPECT_NE(std::string(text).find("TexCoord * vec2(0.5, 0.5)"), std::string::npos);
    from->declare_glsl_function(from, text);
    EXPECT_STREQ(text, "ERROR NOT SUPPORTED");
    fmt.subsampling = 3;
    to->invoke_glsl_function(to, 0, text);
    EXPECT_STREQ(text, "ERROR NOT SUPPORTED");
    kil_filter_destroy(to);
    kil_filter_destroy(from);
}

}  // namespace
