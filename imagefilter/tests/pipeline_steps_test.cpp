// Composite and marker filters on the CPU: a composite of three colour
// filters over 16-bit images with padded rows equals running them one after
// another; the in-place flag; the markers' copy and their settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"

namespace {

// A 16-bit RGBA image with rows padded by 24 bytes, filled with a pattern.
kil_image* Padded(int h, int w, uint32_t seed) {
    // A pixel takes 4 * 2 = 8 bytes, so a row of 13 pixels has 104 bytes of data and a stride of
    // 128.
    kil_image_intrinsics d = Describe(h, w, 4, 32, 0, 0, w * 8 + 24);
    kil_image* img = kil_image_create(&d);
    // The multiplication wraps modulo 2^32 and its upper 16 bits are kept, which scatters
    // neighbouring values. The padding is filled as well, so a write past the end of a row can be
    // detected. The same seed and size give the same bytes, which lets a second call serve as an
    // untouched reference.
    for (uint32_t i = 0; i < img->buffersize / 2; ++i)
        reinterpret_cast<uint16_t*>(img->data)[i] = uint16_t((i + seed) * 2654435761u >> 16);
    return img;
}

// Makes new filters on every call, with their settings but without images or a run mode. The
// caller owns them.
std::vector<kil_filter_tag*> Members() {
    kil_filter_tag* matrix = kil_filter_create(KIL_FILTER_CCMATRIX);
    float m[9] = {0.7f, 0.2f, 0.1f, 0.1f, 0.8f, 0.1f, 0.2f, 0.2f, 0.6f};
    kil_filter_configure(matrix, "matrix", m);
    kil_filter_tag* levels = kil_filter_create(KIL_FILTER_LEVELS);
    float bp = 0.1f;
    kil_filter_configure(levels, "input_bp", &bp);
    kil_filter_tag* vibrance = kil_filter_create(KIL_FILTER_VIBRANCE);
    float v = 1.7f;
    kil_filter_configure(vibrance, "vibrance", &v);
    return {matrix, levels, vibrance};
}

TEST(KilComposite, EqualsItsMembersOneAfterAnother) {
    const int h = 9, w = 13;
    kil_image* in = Padded(h, w, 1);
    kil_image* want = Padded(h, w, 1);
    // Another seed than the input's, so pixels the composite fails to write won't match by
    // accident.
    kil_image* out = Padded(h, w, 7);
    // One after another, in place on a copy.
    std::vector<kil_filter_tag*> alone = Members();
    for (kil_filter_tag* f : alone) {
        int32_t cpu = KIL_RUNMODE_CPU;
        kil_filter_configure(f, "runmode", &cpu);
        // Input and output are the same image, so each filter works on the result of the one
        // before.
        kil_filter_configure(f, "input", want);
        kil_filter_configure(f, "output", want);
        ASSERT_EQ(kil_filter_run(f), 0);
        kil_filter_destroy(f);
    }
    std::vector<kil_filter_tag*> members = Members();
    kil_filter_tag* c = kil_filter_create(KIL_FILTER_COMPOSITE);
    EXPECT_EQ(c->glsl_class, 1u);
    // The composite refers to the members without owning them: they must outlive it and are
    // destroyed separately below.
    ASSERT_EQ(kil_filter_composite_add(c, members.data(), int32_t(members.size())), 0);
    EXPECT_EQ(c->in_place, 1);
    // Preparing the composite also passes the run mode on to its members, which were never given
    // one.
    EXPECT_EQ(kil_filter_prepare(c, KIL_RUNMODE_CPU), 0);
    for (kil_filter_tag* f : members)
        EXPECT_EQ(f->runmode, KIL_RUNMODE_CPU);
    kil_filter_configure(c, "input", in);
    kil_filter_configure(c, "output", out);
    // The ranges are half-open, rows first and then columns. Running one row at a time checks that
    // the result doesn't depend on how the image is split.
    for (int row = 0; row < h; ++row)
        ASSERT_EQ(c->run_ex(c, row, row + 1, 0, w), 0);
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(std::memcmp(out->data + row * out->rowstride, want->data + row * want->rowstride, w * 8), 0) << row;
    // The padding after each row is nobody's.
    kil_image* fresh = Padded(h, w, 7);
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(
            std::memcmp(out->data + row * out->rowstride + w * 8, fresh->data + row * fresh->rowstride + w * 8, 24), 0);
    kil_filter_destroy(c);
    for (kil_filter_tag* f : members)
        kil_filter_destroy(f);
    for (kil_image* i : {in, want, out, fresh})
        kil_image_destroy(i);
}

TEST(KilComposite, EmptyAndInPlaceFlag) {
    kil_image* img = Padded(2, 2, 3);
    kil_image* copy = Padded(2, 2, 3);
    kil_filter_tag* c = kil_filter_create(KIL_FILTER_COMPOSITE);
    kil_filter_configure(c, "input", img);
    kil_filter_configure(c, "output", img);
    // With no members and a single image for input and output, a run succeeds and changes nothing.
    EXPECT_EQ(c->run_ex(c, 0, 2, 0, 2), 0);
    EXPECT_EQ(std::memcmp(img->data, copy->data, img->buffersize), 0);
    kil_filter_tag* levels = kil_filter_create(KIL_FILTER_LEVELS);
    kil_filter_tag* turn = kil_filter_create(KIL_FILTER_GEOMMATRIX);
    kil_filter_tag* pair[2] = {levels, turn};
    ASSERT_EQ(kil_filter_composite_add(c, pair, 2), 0);
    // A geometric matrix reads pixels from other positions, so one such member is enough to rule
    // out working in place.
    EXPECT_EQ(c->in_place, 0);
    // Adding replaces the earlier list instead of extending it: with levels alone the flag returns
    // to 1.
    ASSERT_EQ(kil_filter_composite_add(c, pair, 1), 0);
    EXPECT_EQ(c->in_place, 1);
    EXPECT_EQ(kil_filter_composite_add(levels, pair, 1), 1) << "not a composite";
    kil_filter_destroy(c);
    kil_filter_destroy(levels);
    kil_filter_destroy(turn);
    kil_image_destroy(img);
    kil_image_destroy(copy);
}

TEST(KilMarkers, SettingsAndCopy) {
    for (kil_filter_type t :
         {KIL_FILTER_STORE, KIL_FILTER_BLIT, KIL_FILTER_LOAD, KIL_FILTER_OUTPUT, KIL_FILTER_BLENDCOMPOSITE2D}) {
        kil_filter_tag* f = kil_filter_create(t);
        EXPECT_EQ(f->glsl_class, 3u) << t;
        // Of these types only the load filter has a source index of 1.
        EXPECT_EQ(f->src_index, t == KIL_FILTER_LOAD ? 1 : 0) << t;
        kil_filter_destroy(f);
    }
    kil_image* in = Padded(3, 5, 1);
    kil_image* out = Padded(3, 5, 9);
    kil_image* before = Padded(3, 5, 9);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_STORE, in, out);
    ASSERT_EQ(kil_filter_run(f), 0);
    for (int row = 0; row < 3; ++row) {
        // Five pixels of 8 bytes make 40 bytes of data; the 24 bytes after them must stay as they
        // were.
        EXPECT_EQ(std::memcmp(out->data + row * out->rowstride, in->data + row * in->rowstride, 40), 0);
        EXPECT_EQ(std::memcmp(out->data + row * out->rowstride + 40, before->data + row * before->rowstride + 40, 24),
                  0);
    }
    kil_filter_configure(f, "output", in);
    EXPECT_EQ(f->run_ex(f, 0, 3, 0, 5), 0) << "one image: nothing to copy";
    kil_image_intrinsics d8 = Describe(3, 5, 4, 1);
    kil_image* bytes = kil_image_create(&d8);
    kil_filter_configure(f, "output", bytes);
    // The input has 8 bytes per pixel and the output 4, and the copy doesn't convert, so it fails
    // and sets the error text.
    EXPECT_EQ(f->run_ex(f, 0, 3, 0, 5), 1);
    EXPECT_STREQ(kil_errstr(), "pixel stride not supported in kil_filter_nop_run_cpu()");
    int32_t gl = KIL_RUNMODE_OPENGL;
    kil_filter_configure(f, "runmode", &gl);
    // The same mismatched images give 0 in OpenGL mode, because the CPU copy isn't attempted
    // there.
    EXPECT_EQ(f->run_ex(f, 0, 3, 0, 5), 0);
    EXPECT_EQ(kil_filter_nop_run_ex(nullptr, 0, 1, 0, 1), 1);
    kil_filter_destroy(f);
    for (kil_image* i : {in, out, before, bytes})
        kil_image_destroy(i);
}

}  // namespace
