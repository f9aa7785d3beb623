// The OpenGL wrapper on a real context: texture formats as the driver
// reports them, transfers and their refusals, shaders and programs, colour
// maps and tone maps.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/testing/Support.h"

namespace {

// Holds what the driver reports for mipmap level 0. The fields start at zero, so a query that GL
// rejects shows up as a mismatch and not as a stray value.
struct Level {
    GLint internal = 0, width = 0, height = 0, depth = 0;
};

// The queries act on the bound texture, so it is bound first and the target is left with nothing
// bound. A caller that needs its own binding on that target has to bind again afterwards.
Level Query(GLenum target, GLuint texture) {
    Level l;
    glBindTexture(target, texture);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &l.internal);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &l.width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &l.height);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_DEPTH, &l.depth);
    glBindTexture(target, 0);
    return l;
}

using KilOpenglWrapper = KilGl;

TEST_F(KilOpenglWrapper, TexturesAsTheDriverReportsThem) {
    // Describe takes the height before the width, so 5, 7 must become a texture 7 wide and 5 high.
    // The packed subsampled rows store two pixels in a texel, which makes 8 pixels 4 texels.
    // GL_RGBA16 is not zero, so the last row expects GL_RGBA8: there the packed layout decides the
    // format, not data type 32.
    struct Case {
        const char* what;
        kil_image_intrinsics desc;
        bool twoD;
        GLint internal;
        GLint width;
    } cases[] = {
        {"grey 8", Describe(5, 7, 1, 1), false, GL_R8, 7},
        {"rg 16", Describe(5, 7, 2, 32), false, GL_RG16, 7},
        {"rgb float", Describe(5, 7, 3, 0x2000000), false, GL_RGB32F, 7},
        {"rgba 8", Describe(5, 7, 4, 1), false, GL_RGBA8, 7},
        {"rgba 10-bit", Describe(5, 7, 4, 2), false, GL_RGBA8, 7},
        {"rgba 16", Describe(5, 7, 4, 32), false, GL_RGBA16, 7},
        {"rgba 16 2D", Describe(5, 7, 4, 32), true, GL_RGBA16, 7},
        {"4:2:2 packed", Describe(5, 8, 4, 1, 0, 1), false, GL_RGBA8, 4},
        {"4:1:1 packed 16", Describe(5, 8, 3, 32, 0, 4), false, GL_RGBA16 == 0 ? 0 : GL_RGBA8, 4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        kil_image* image = c.twoD ? kil_opengl_image2D_create(&c.desc) : kil_opengl_image_create(&c.desc);
        ASSERT_NE(image, nullptr) << kil_errstr();
        // The type number and the GL target go together: 7 with a rectangle texture, 15 with a 2D
        // one.
        EXPECT_EQ(image->type, c.twoD ? 15u : 7u);
        EXPECT_EQ(image->target, uint32_t(c.twoD ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE));
        EXPECT_NE(kil_opengl_get_texture_id(image), 0u);
        Level l = Query(image->target, image->texture);
        EXPECT_EQ(l.internal, c.internal);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, 5);
        EXPECT_EQ(kil_opengl_image_destroy(image), 0);
    }
    // Half floats win over the depth.
    kil_image_intrinsics half = Describe(2, 2, 4, 32);
    // Data type 32 with four channels gives GL_RGBA16 in the table above, so GL_RGBA16F can only
    // come from this flag.
    half.halffloat = 1;
    kil_image* image = kil_opengl_image_create(&half);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Query(GL_TEXTURE_RECTANGLE, image->texture).internal, GL_RGBA16F);
    kil_opengl_image_destroy(image);

    // A 4:2:0 planar image: luma full size, chroma halved both ways.
    kil_image_intrinsics yuv = Describe(1080, 1920, 3, 1, 1, 2);
    image = kil_opengl_image_create(&yuv);
    ASSERT_NE(image, nullptr);
    // A planar image has no texture of its own. Its three textures are in plane_texture, and the
    // single id stays 0.
    EXPECT_EQ(image->texture, 0u);
    int sizes[3][2] = {{1920, 1080}, {960, 540}, {960, 540}};
    for (int i = 0; i < 3; ++i) {
        Level l = Query(GL_TEXTURE_RECTANGLE, image->plane_texture[i]);
        EXPECT_EQ(l.internal, GL_R8) << i;
        EXPECT_EQ(l.width, sizes[i][0]) << i;
        EXPECT_EQ(l.height, sizes[i][1]) << i;
    }
    kil_opengl_image_destroy(image);
    // GL keeps an error until it is read, so one raised by a create, query or destroy above would
    // still be found here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(KilOpenglWrapper, FormatsAlignmentAndVersions) {
    // The result is the largest of 8, 4, 2 and 1 that divides the row size, which are the
    // alignments GL accepts. 5760 is 8 x 720, 5762 is 2 x 2881, 5761 is odd and 5764 is 4 x 1441.
    EXPECT_EQ(kil_opengl_alignment(5760), 8);
    EXPECT_EQ(kil_opengl_alignment(5762), 2);
    EXPECT_EQ(kil_opengl_alignment(5761), 1);
    EXPECT_EQ(kil_opengl_alignment(5764), 4);
    EXPECT_EQ(kil_opengl_get_format(nullptr), 0);
    EXPECT_EQ(kil_opengl_get_internal_format(nullptr), 0);
    // No format has five channels. Both lookups answer 0 for that, the same as for a null image.
    kil_image five{};
    five.type = 7;
    five.channels = 5;
    EXPECT_EQ(kil_opengl_get_format(&five), 0);
    EXPECT_EQ(kil_opengl_get_internal_format(&five), 0);
    // Core profiles begin with OpenGL 3.2 and its shading language 1.50, which the "#version 150"
    // shaders in the later tests need.
    EXPECT_GE(kil_opengl_version(), 3.2);
    EXPECT_GE(kil_opengl_slversion(), 1.5);
    // This ties the test to a Mesa driver; on another one it fails.
    EXPECT_NE(std::string(kil_opengl_get_string(GL_VERSION)).find("Mesa"), std::string::npos);
    EXPECT_EQ(kil_opengl_init(), 0);
    EXPECT_EQ(kil_opengl_deinit(), 0);

    glEnable(0xFFFF);  // an invalid enum: an error is pending
    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_printOglError("here.c", 12), 1);
    // 1280 is GL_INVALID_ENUM in decimal. Printing the error also takes it off, which is why the
    // second call returns 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "glError in file here.c @ line 12: 1280\n");
    EXPECT_EQ(kil_printOglError("here.c", 13), 0);
}

// Makes a repeatable pattern. The product alone would repeat every 256 bytes, and the shifted
// index breaks that up, so data moved by a row or a block is noticed. With seed 1, byte 0 is 7,
// byte 1 is 138 and byte 32 is 103 ^ 1 = 102.
std::vector<uint8_t> Bytes(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 131 + seed * 7) ^ (i >> 5));
    return v;
}

// An image over caller memory with a given row stride.
kil_image* Over(kil_image_intrinsics desc, std::vector<uint8_t>& bytes) {
    kil_image* image = kil_image_create_empty(&desc);
    // The image works on the vector's own memory, and a copy back lands there. The vector must
    // outlive the image and must not be resized while the image is in use.
    kil_image_set_interleaved_ptr(image, bytes.data());
    kil_image_buffersize(image);
    return image;
}

TEST_F(KilOpenglWrapper, TransfersRoundTripAndRefuseWhatDoesNotFit) {
    // Rows 3 bytes longer than the pixels: the row stride is respected both ways.
    kil_image_intrinsics desc = Describe(9, 13, 3, 1);
    // 39 bytes of pixels and 3 of padding make 42, or 14 whole pixels, so the stride can also be
    // given to GL as a row length in pixels.
    desc.rowstride = 13 * 3 + 3;
    std::vector<uint8_t> in = Bytes(size_t(desc.rowstride) * 9, 1);
    std::vector<uint8_t> out(in.size(), 0);
    kil_image* src = Over(desc, in);
    kil_image* dst = Over(desc, out);
    kil_image* gpu = kil_opengl_image_create(&desc);
    ASSERT_TRUE(src && dst && gpu);
    ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(src, gpu), 0) << kil_errstr();
    ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(gpu, dst), 0) << kil_errstr();
    // Only the 39 pixel bytes of a row are compared. The padding is not part of the image, and
    // nothing is promised about it.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(std::memcmp(&in[y * desc.rowstride], &out[y * desc.rowstride], 39), 0) << y;

    // Update honours the source's row stride too (not tightly packed rows).
    std::vector<uint8_t> in2 = Bytes(in.size(), 2);
    // A new seed is used so that the rows left in the texture by the first upload can't pass for
    // the update.
    kil_image* src2 = Over(desc, in2);
    ASSERT_EQ(kil_opengl_update_cpu_to_gpu(src2, gpu), 0) << kil_errstr();
    ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(gpu, dst), 0);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(std::memcmp(&in2[y * desc.rowstride], &out[y * desc.rowstride], 39), 0) << y;

    // Destinations that the texture would overrun, or not fill, are
    // refused, untouched.
    struct Refused {
        const char* what;
        kil_image_intrinsics desc;
    } refused[] = {
        {"fewer rows", Describe(8, 13, 3, 1)},     {"narrower", Describe(9, 12, 3, 1)},
        {"more rows", Describe(10, 13, 3, 1)},     {"wider", Describe(9, 14, 3, 1)},
        {"fewer channels", Describe(9, 13, 1, 1)}, {"more channels", Describe(9, 13, 4, 1)},
        {"16-bit", Describe(9, 13, 3, 32)},
    };
    // The texture is 9 rows of 13 pixels with three 8-bit channels, and each case differs from it
    // in one property, so a failure points at the check concerned.
    for (Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // Four bytes a sample are more than any case here needs. The texture holds 351 bytes and
        // the smallest buffer 468, so a copy that was wrongly accepted would fail the test without
        // writing past the vector.
        std::vector<uint8_t> small(size_t(r.desc.width) * r.desc.channels * 4 * r.desc.height, 0xAB);
        kil_image* d = Over(r.desc, small);
        EXPECT_EQ(kil_opengl_copy_gpu_to_cpu(gpu, d), 1);
        EXPECT_EQ(kil_errcode(), 1u);
        EXPECT_EQ(small.back(), 0xAB);
        // Uploading from it into the three-channel texture reads it in the
        // texture's format: refused when the channel counts differ.
        if (r.desc.channels != 3) {
            EXPECT_EQ(kil_opengl_copy_cpu_to_gpu(d, gpu), 1);
            EXPECT_EQ(kil_opengl_update_cpu_to_gpu(d, gpu), 1);
        }
        kil_image_destroy(d);
    }

    // Kinds 7 and 15 upload into each other; updates between them do not.
    kil_image* flat = kil_opengl_image2D_create(&desc);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(kil_opengl_copy_cpu_to_gpu(src, flat), 0);
    // The type is changed by hand to get a mismatch with the same pixels. The copy just above
    // accepted 7 into 15, while an update insists on equal types. It is set back because src is
    // used again below.
    src->type = 15;
    EXPECT_EQ(kil_opengl_update_cpu_to_gpu(src, gpu), 1);
    EXPECT_STREQ(kil_errstr(), "objects not same type in kil_opengl_update_cpu_to_gpu()");
    src->type = 7;

    // The calls run in order while the array is built. The loop then compares the return codes and
    // uses the text as the label of a failure.
    struct Message {
        int rc;
        const char* text;
    } messages[] = {
        {kil_opengl_copy_cpu_to_gpu(nullptr, gpu), "NULL/invalid object in kil_opengl_copy_cpu_to_gpu()"},
        {kil_opengl_copy_gpu_to_cpu(gpu, nullptr), "NULL/invalid object in kil_opengl_copy_gpu_to_cpu()"},
        {kil_opengl_update_cpu_to_gpu(src, nullptr), "NULL object in kil_opengl_update_cpu_to_gpu()"},
    };
    for (const Message& m : messages)
        EXPECT_EQ(m.rc, 1) << m.text;
    // Neither argument is null here. The copy is refused because a colour map and an image are
    // different kinds of record.
    kil_colormap* map = kil_colormap_create(2, 2, 2, 1);
    EXPECT_EQ(kil_opengl_copy_cpu_to_gpu(map, gpu), 1);
    EXPECT_STREQ(kil_errstr(), "objects not same type in kil_opengl_copy_cpu_to_gpu()");
    kil_colormap_destroy(map);
    EXPECT_EQ(kil_opengl_image_destroy(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_image_destroy()");
    EXPECT_EQ(kil_opengl_image_create(nullptr), nullptr);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_image_create()");
    EXPECT_EQ(kil_opengl_set_texture_from_obj(nullptr, 1), 1);

    // This makes a record with a description but no texture. The id is supplied afterwards, and
    // binding works as for a texture the wrapper made itself.
    kil_image* adopted = kil_opengl_image_just_intrinsics_create(&desc);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->texture, 0u);
    EXPECT_EQ(kil_opengl_set_texture_from_obj(adopted, gpu->texture), 0);
    EXPECT_EQ(kil_opengl_texture_bind(adopted), 0);
    EXPECT_EQ(kil_opengl_texture_unbind(), 0);
    adopted->texture = 0;  // the texture stays gpu's
    kil_opengl_image_destroy(adopted);

    for (kil_image* i : {src, src2, dst})
        kil_image_destroy(i);
    kil_opengl_image_destroy(gpu);
    kil_opengl_image_destroy(flat);
}

TEST_F(KilOpenglWrapper, PlaneRowLengthsDefaultToThePlaneWidth) {
    // A 4:2:0 image of odd chroma width whose description leaves the plane
    // row lengths unset.
    kil_image_intrinsics desc = Describe(6, 10, 3, 1, 1, 2);
    // Luma is 10 x 6, or 60 bytes, and each chroma plane 5 x 3, or 15 bytes.
    kil_image* src = kil_image_create(&desc);
    kil_image* dst = kil_image_create(&desc);
    ASSERT_TRUE(src && dst);
    for (int k = 0; k < 3; ++k) {
        // The plane number is the seed, so swapped planes are noticed. Each plane is written and
        // cleared over buffersize bytes, so its memory must be at least that large.
        std::vector<uint8_t> b = Bytes(src->buffersize, k);
        std::memcpy(src->planes[k], b.data(), b.size());
        std::memset(dst->planes[k], 0, dst->buffersize);
    }
    kil_image* gpu = kil_opengl_image_create(&desc);
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(src, gpu), 0) << kil_errstr();
    ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(gpu, dst), 0) << kil_errstr();
    EXPECT_EQ(std::memcmp(src->planes[0], dst->planes[0], 60), 0);
    // GL's default alignment of 4 would place the 5-byte rows 8 bytes apart, and the comparison
    // would fail from the second row on. It passes only when the rows are transferred without
    // padding.
    EXPECT_EQ(std::memcmp(src->planes[1], dst->planes[1], 15), 0) << "5 x 3, rows packed";
    EXPECT_EQ(std::memcmp(src->planes[2], dst->planes[2], 15), 0);

    // A row length whose rows would run past the plane is refused.
    gpu->plane_rowlength[0] = 50;
    EXPECT_EQ(kil_opengl_copy_cpu_to_gpu(src, gpu), 1);
    kil_image_destroy(src);
    kil_image_destroy(dst);
    kil_opengl_image_destroy(gpu);
}

TEST_F(KilOpenglWrapper, ShadersAndPrograms) {
    kil_opengl_shader* vertex = kil_opengl_shader_create(KIL_SHADER_VERTEX);
    kil_opengl_shader* fragment = kil_opengl_shader_create(KIL_SHADER_FRAGMENT);
    ASSERT_TRUE(vertex && fragment);
    // The kind number marks the record type: 17 for shaders and 18 for programs.
    EXPECT_EQ(vertex->kind, 17u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_opengl_shader_string(vertex,
                                       "#version 150\nin vec2 VertexPosition;\n"
                                       "void main() { gl_Position = vec4(VertexPosition, 0.0, 1.0); }\n"),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an empty log prints nothing";

    kavro::testing::TempDir dir;
    std::string path = dir.file("fragment.glsl");
    ASSERT_TRUE(kavro::testing::writeFile(path,
                                          "#version 150\nout vec4 FragColor;\n"
                                          "void main() { FragColor = vec4(1.0); }\n"));
    EXPECT_EQ(kil_opengl_shader_file(fragment, path.c_str()), 0);
    kil_opengl_program* program = kil_opengl_program_create();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->kind, 18u);
    EXPECT_EQ(kil_opengl_program_attach(program, vertex), 0);
    EXPECT_EQ(kil_opengl_program_attach(program, fragment), 0);
    // GL applies bound locations when the program is linked, so both binds come before the link.
    // Location 3 is chosen over 0, which a linker could well give to a lone attribute without
    // being asked.
    EXPECT_EQ(kil_opengl_bind_attrib_location(program, 3, "VertexPosition"), 0);
    EXPECT_EQ(kil_opengl_bind_fragdata_location(program, 0, "FragColor"), 0);
    EXPECT_EQ(kil_opengl_program_link(program), 0);
    // -9 is neither a valid location nor GL's -1 for a name not found, so it shows whether the
    // call wrote a result. The next lookup starts from 3 in the same way and must write 0.
    int location = -9;
    EXPECT_EQ(kil_opengl_get_attrib_location(program, &location, "VertexPosition"), 0);
    EXPECT_EQ(location, 3);
    EXPECT_EQ(kil_opengl_get_fragdata_location(program, &location, "FragColor"), 0);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(kil_opengl_use_program(int(program->program)), 0);
    // -1 is how GL answers for a name that is not an active uniform. Setting a uniform at -1 is
    // silently ignored.
    EXPECT_EQ(kil_opengl_get_uniform_location(int(program->program), "absent"), -1);
    EXPECT_EQ(kil_opengl_program_configure(program), 0);
    EXPECT_EQ(kil_opengl_program_run(program), 0);

    kil_opengl_shader* broken = kil_opengl_shader_create(KIL_SHADER_FRAGMENT);
    testing::internal::CaptureStdout();
    // The undeclared name makes the compiler fail. The output must then hold the driver's log
    // after a fixed prefix, followed by the wrapper's own message; the log's wording is up to the
    // driver and is not compared.
    EXPECT_EQ(kil_opengl_shader_string(broken, "#version 150\nvoid main() { nonsense; }\n"), 1);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("shader compiler log: ", 0), 0u) << log;
    EXPECT_NE(log.find("shader failed to compile in kil_opengl_shader_string()"), std::string::npos);

    kil_opengl_program* unlinked = kil_opengl_program_create();
    // GL allows a shader that did not compile to be attached, so the failure has to come from the
    // link.
    kil_opengl_program_attach(unlinked, broken);
    EXPECT_EQ(kil_opengl_program_link(unlinked), 1);
    EXPECT_STREQ(kil_errstr(), "opengl program failed to link in kil_opengl_program_link()");

    EXPECT_EQ(kil_opengl_shader_create(3), nullptr);
    EXPECT_STREQ(kil_errstr(), "unrecognized shader type in kil_opengl_shader_create()");
    // The file is measured before it is read, so a missing file is reported as a failure to get
    // its size.
    EXPECT_EQ(kil_opengl_shader_file(fragment, dir.file("missing.glsl").c_str()), 1);
    EXPECT_STREQ(kil_errstr(), "error getting file size in kil_opengl_shader_file()");
    EXPECT_EQ(kil_opengl_shader_string(nullptr, "x"), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_shader_string()");
    EXPECT_EQ(kil_opengl_program_link(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_program_link()");
    int ignored = 0;
    EXPECT_EQ(kil_opengl_get_attrib_location(nullptr, &ignored, "x"), 1);

    // GL puts off deleting a program while it is in use, so it is taken out of use first.
    kil_opengl_use_program(0);
    glDeleteProgram(program->program);  // the records own neither programs nor shaders
    glDeleteProgram(unlinked->program);
    kil_opengl_program_destroy(program);
    kil_opengl_program_destroy(unlinked);
    for (kil_opengl_shader* s : {vertex, fragment, broken})
        EXPECT_EQ(kil_opengl_shader_destroy(s), 0);
}

TEST_F(KilOpenglWrapper, ToneMapsRoundTrip) {
    for (uint32_t datatype : {1u, 32u, 0x2000000u}) {
        SCOPED_TRACE(datatype);
        // The length counts entries, not bytes. It must be at least 256 for each data type, since
        // that many entries are copied into the table below.
        int32_t length = kil_tonemap_table_length(datatype);
        size_t entry = datatype == 1 ? 1 : datatype == 32 ? 2 : 4;
        // A tone map is a header with its table in the same block, so the vector reserves room for
        // both. The vectors own the memory, and for this reason no record is passed to a destroy
        // function of its own, only the texture is.
        std::vector<unsigned char> storage[2];
        kil_tonemap* maps[2];
        for (int m = 0; m < 2; ++m) {
            storage[m].assign(sizeof(kil_tonemap) + size_t(length) * entry, 0);
            maps[m] = reinterpret_cast<kil_tonemap*>(storage[m].data());
            maps[m]->kind = KIL_TYPE_TONEMAP;
            maps[m]->dataType = int32_t(datatype);
            maps[m]->count = 256;
        }
        std::vector<uint8_t> values = Bytes(256 * entry, 3);
        // Pattern bytes read as floats could be NaNs, whose bits need not survive a transfer.
        // Evenly spaced values from 0 to 1 replace them; entry 51, for example, is 0.2.
        if (datatype == 0x2000000)
            for (int i = 0; i < 256; ++i) {
                float f = float(i) / 255.0f;
                std::memcpy(&values[i * 4], &f, 4);
            }
        std::memcpy(kil_tonemap_table(maps[0]), values.data(), values.size());
        ASSERT_EQ(kil_opengl_texture_create(maps[0]), 0);
        Level l = Query(GL_TEXTURE_1D, maps[0]->texture);
        EXPECT_EQ(l.width, 256);
        EXPECT_EQ(l.internal, datatype == 1 ? GL_R8 : datatype == 32 ? GL_R16 : GL_R32F);
        // One record holds both ends: its table is the source and its texture the destination.
        ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(maps[0], maps[0]), 0) << kil_errstr();
        // The second map has a zeroed table and no texture, so matching values can only have come
        // out of the first map's texture.
        ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(maps[0], maps[1]), 0) << kil_errstr();
        EXPECT_EQ(std::memcmp(kil_tonemap_table(maps[1]), values.data(), values.size()), 0);
        ASSERT_EQ(kil_opengl_update_cpu_to_gpu(maps[0], maps[0]), 0);
        EXPECT_EQ(kil_opengl_texture_destroy(maps[0]), 0);
    }
}

TEST_F(KilOpenglWrapper, ColourMaps) {
    // The table takes n x n x n entries of three samples: 33 cubed is 35937, times 3 samples of 4
    // bytes is 431244. Data type 32 has 2-byte samples, so 64 entries take 384 bytes. Data type 2
    // packs an entry into 4 bytes, which gives 256.
    struct Size {
        int32_t n;
        uint32_t datatype;
        int32_t bytes;
    } sizes[] = {{33, 0x2000000, 431244}, {17, 1, 14739}, {4, 32, 384}, {4, 2, 256}};
    for (const Size& s : sizes) {
        kil_colormap* map = kil_colormap_create(s.n, s.n, s.n, s.datatype);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->kind, 11u);
        EXPECT_EQ(map->tablesize, s.bytes);
        // Creating a map touches no GL state that the record knows of: its texture id stays 0
        // until kil_opengl_texture_create.
        EXPECT_EQ(map->texture, 0);
        kil_colormap_destroy(map);
    }
    EXPECT_EQ(kil_colormap_create(0, 4, 4, 1), nullptr);
    EXPECT_EQ(kil_colormap_create(4, -1, 4, 1), nullptr);
    EXPECT_EQ(kil_colormap_create(4, 4, 4, 7), nullptr);
    // In 32 bits this size, 3 x 2^32, would come out as 0, so it has to be computed in a wider
    // type before it is checked.
    EXPECT_EQ(kil_colormap_create(1024, 1024, 1024, 0x2000000), nullptr) << "12 GiB";
    // 1290 cubed is 2146689000 and still fits a signed 32-bit number, but three times that wraps
    // to 2145099704. This is positive and looks plausible, so a test for a negative size would not
    // notice it.
    EXPECT_EQ(kil_colormap_create(1290, 1290, 1290, 1), nullptr) << "wraps in 32 bits";

    // A record of another kind must be recognised by its kind field and refused. It lives on the
    // stack here, so destroy must not try to free it.
    kil_tonemap tone{};
    tone.kind = KIL_TYPE_TONEMAP;
    EXPECT_EQ(kil_colormap_destroy(reinterpret_cast<kil_colormap*>(&tone)), 1);
    EXPECT_EQ(kil_colormap_fill(reinterpret_cast<kil_colormap*>(&tone), &tone), 1);
    EXPECT_EQ(kil_colormap_fill(nullptr, &tone), 1);
    EXPECT_EQ(kil_colormap_destroy(nullptr), 1);

    // 8-bit and 16-bit maps round-trip through their 3D textures.
    for (uint32_t datatype : {1u, 32u}) {
        // The three sizes differ, so exchanged axes can't go unnoticed in the level query.
        kil_colormap* map = kil_colormap_create(5, 4, 3, datatype);
        kil_colormap* back = kil_colormap_create(5, 4, 3, datatype);
        std::vector<uint8_t> table = Bytes(size_t(map->tablesize), 4);
        EXPECT_EQ(kil_colormap_fill(map, table.data()), 0);
        ASSERT_EQ(kil_opengl_texture_create(map), 0);
        Level l = Query(GL_TEXTURE_3D, GLuint(map->texture));
        EXPECT_EQ(l.internal, datatype == 1 ? GL_RGB8 : GL_RGB16);
        EXPECT_EQ(l.width, 5);
        EXPECT_EQ(l.height, 4);
        EXPECT_EQ(l.depth, 3);
        // An 8-bit row is 5 x 3 = 15 bytes, which is no multiple of GL's default alignment of 4.
        // The transfers must set the alignment for the table to come back packed.
        ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(map, map), 0);
        ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(map, back), 0);
        EXPECT_EQ(std::memcmp(back->table, table.data(), table.size()), 0);
        // One layer less: with 8-bit samples the table has 120 bytes, while the texture holds 180.
        kil_colormap* smaller = kil_colormap_create(5, 4, 2, datatype);
        EXPECT_EQ(kil_opengl_copy_gpu_to_cpu(map, smaller), 1) << "would be overrun";
        kil_opengl_texture_destroy(map);
        for (kil_colormap* m : {map, back, smaller})
            kil_colormap_destroy(m);
    }

    // Data type 2 has no valid pixel format: refused.
    kil_colormap* ten = kil_colormap_create(2, 2, 2, 2);
    EXPECT_EQ(kil_opengl_texture_create(ten), 1);
    // A nonzero id is put in by hand so that the copies get past a missing texture and are refused
    // for the data type.
    ten->texture = 1;
    EXPECT_EQ(kil_opengl_copy_cpu_to_gpu(ten, ten), 1);
    EXPECT_EQ(kil_opengl_copy_gpu_to_cpu(ten, ten), 1);
    kil_colormap_destroy(ten);
    // The refusals must happen without leaving a GL error behind for whoever reads it next.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 17^3 float map filled from a Python table and sampled at its entry
// centres by a sampler3D program built with the wrapper gives the table back.
TEST_F(KilOpenglWrapper, SampledColourMapGivesThePythonTableBack) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    constexpr int n = 17;
    // The script prints one entry a line with i changing fastest, the order in which a 3D texture
    // is stored. repr writes enough digits to read back the same double, which is then rounded
    // once to float.
    kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import math\nn=17\nfor k in range(n):\n for j in range(n):\n  for i in range(n):\n"
         "   print(repr(math.sin(i*0.3+j*0.1)**2), repr((j/16.0)**2.2), repr(0.5+0.5*math.cos(k*0.37+i*0.05)))\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<float> table;
    {
        std::istringstream in(r.out);
        // The numbers have a point as decimal sign. The classic locale reads them correctly
        // whatever the global locale is.
        in.imbue(std::locale::classic());
        double v;
        while (in >> v)
            table.push_back(float(v));
    }
    // Reading stops at the first thing that is not a number, so a bad line makes the table too
    // short. The full one has 17 x 17 x 17 x 3 = 14739 values.
    ASSERT_EQ(table.size(), size_t(n * n * n * 3));
    kil_colormap* map = kil_colormap_create(n, n, n, 0x2000000);
    ASSERT_EQ(kil_colormap_fill(map, table.data()), 0);
    ASSERT_EQ(kil_opengl_texture_create(map), 0);
    ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(map, map), 0);

    kil_opengl_shader* vs = kil_opengl_shader_create(KIL_SHADER_VERTEX);
    kil_opengl_shader* fs = kil_opengl_shader_create(KIL_SHADER_FRAGMENT);
    ASSERT_EQ(kil_opengl_shader_string(vs,
                                       "#version 150\nin vec2 VertexPosition;\n"
                                       "void main() { gl_Position = vec4(VertexPosition, 0.0, 1.0); }\n"),
              0);
    // Each pixel shows one entry: x holds i + 17 j and y holds k. Pixel (20, 2) is therefore entry
    // i = 3, j = 1, k = 2, sampled at 3.5/17, 1.5/17, 2.5/17. Adding 0.5 hits the centre of the
    // entry, where linear filtering has no neighbour to mix in.
    ASSERT_EQ(kil_opengl_shader_string(fs,
                                       "#version 150\nuniform sampler3D map;\nuniform float n;\nout vec4 FragColor;\n"
                                       "void main() {\n  float x = floor(gl_FragCoord.x);\n"
                                       "  vec3 at = vec3(mod(x, n), floor(x / n), floor(gl_FragCoord.y));\n"
                                       "  FragColor = vec4(texture(map, (at + 0.5) / n).rgb, 1.0);\n}\n"),
              0);
    kil_opengl_program* program = kil_opengl_program_create();
    kil_opengl_program_attach(program, vs);
    kil_opengl_program_attach(program, fs);
    kil_opengl_bind_attrib_location(program, 0, "VertexPosition");
    kil_opengl_bind_fragdata_location(program, 0, "FragColor");
    ASSERT_EQ(kil_opengl_program_link(program), 0);
    kil_opengl_use_program(int(program->program));
    // Uniforms are set on the program in use, so kil_opengl_use_program has to come first. The
    // sampler's value is a texture unit number, here unit 0, and not a texture id.
    kil_opengl_uniform1i(kil_opengl_get_uniform_location(int(program->program), "map"), 0);
    kil_opengl_uniform1f(kil_opengl_get_uniform_location(int(program->program), "n"), float(n));

    GLuint target = 0, fbo = 0, vao = 0, vbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_RECTANGLE, target);
    // The target is 289 x 17, one pixel for each entry. Float channels keep the values from being
    // rounded to 8 bits.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, n * n, n, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target, 0);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // A core profile draws nothing without a vertex array object, so one is bound before the
    // attribute is set up.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The viewport has to match the target exactly, because the shader works out the entry from
    // gl_FragCoord.
    kil_opengl_viewport(0, 0, n * n, n);
    kil_opengl_clear(0, 0, 0, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, GLuint(map->texture));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    kil_opengl_finish();
    std::vector<float> pixels(size_t(n * n * n) * 4);
    glReadPixels(0, 0, n * n, n, GL_RGBA, GL_FLOAT, pixels.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    double worst = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) {
                    // The table has three floats an entry and the read-back four a pixel, in the
                    // same entry order. Entry i = 3, j = 1, k = 2 is number 2 x 289 + 17 + 3 =
                    // 598, which starts at 1794 in the table and at 2392 in the pixels.
                    float want = table[((size_t(k) * n + j) * n + i) * 3 + c];
                    float got = pixels[((size_t(k) * n * n) + size_t(j) * n + i) * 4 + c];
                    worst = std::max(worst, double(std::abs(want - got)));
                }
    // Sampling goes through the filter's arithmetic, so a small rounding error is allowed. The
    // copy back below bypasses the sampler and must match bit for bit.
    EXPECT_LT(worst, 1e-5);

    kil_colormap* back = kil_colormap_create(n, n, n, 0x2000000);
    ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(map, back), 0);
    EXPECT_EQ(std::memcmp(back->table, table.data(), table.size() * sizeof(float)), 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    kil_opengl_use_program(0);
    glDeleteProgram(program->program);
    kil_opengl_program_destroy(program);
    kil_opengl_shader_destroy(vs);
    kil_opengl_shader_destroy(fs);
    // The texture goes first, since its id is read from the map record that the next call
    // destroys.
    kil_opengl_texture_destroy(map);
    kil_colormap_destroy(map);
    kil_colormap_destroy(back);
}

}  // namespace
