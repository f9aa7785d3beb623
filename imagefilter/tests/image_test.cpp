// The filter image: strides, buffer sizes, creation and its failures, copy,
// views and 8-bit element access.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_image.h"

namespace {

// The 0x5A fill makes every field start with a value that no expected default equals, so a field
// the initializer forgets to write shows up at once. A zeroed struct would hide that for the many
// defaults that are 0.
TEST(KilImage, DefaultsOfADescription) {
    kil_image_intrinsics desc;
    std::memset(&desc, 0x5A, sizeof desc);
    EXPECT_EQ(kil_initialize_intrinsics(&desc), 0);
    EXPECT_EQ(desc.height, 0);
    EXPECT_EQ(desc.width, 0);
    EXPECT_EQ(desc.channels, 0);
    EXPECT_EQ(desc.order, 0x72676261u);
    EXPECT_EQ(desc.datatype, 1u);
    EXPECT_EQ(desc.planar, 0u);
    EXPECT_EQ(desc.rowstride, 0);
    EXPECT_EQ(desc.pixelstride, 0);
    EXPECT_EQ(desc.colormodel, 3u);
    EXPECT_EQ(desc.subsampling, 0u);
    EXPECT_EQ(desc.aux32, 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(desc.scale[i], 1.0f);
        EXPECT_EQ(desc.plane_value[i], 0);
        // Four 0x5A bytes read back as 0x5A5A5A5A, so the initializer does not write the plane row
        // lengths. A caller that wants defined values there has to set them itself.
        EXPECT_EQ(desc.plane_rowlength[i], 0x5A5A5A5Au) << "left untouched";
    }
}

// Depth and element size are looked up separately and neither can be derived from the other. Code
// 2 has 10 significant bits in a 2-byte element, while 0x40000 reports depth 32 with an element of
// only 2 bytes. The last three codes report depth 0 but still an element size of 1.
TEST(KilImage, BitDepthAndElementSizeOfEveryDataType) {
    struct Case {
        uint32_t code;
        uint32_t depth;
        uint32_t element;
    } cases[] = {
        {1, 8, 1},         {256, 8, 1},        {2, 10, 2},       {512, 10, 2},     {4, 12, 2},
        {1024, 12, 2},     {8, 13, 2},         {2048, 13, 2},    {16, 14, 2},      {4096, 14, 2},
        {32, 16, 2},       {8192, 16, 2},      {0x10000, 16, 2}, {0x20000, 16, 2}, {0x100000, 16, 2},
        {0x200000, 16, 2}, {0x1000000, 16, 2}, {64, 32, 4},      {0x4000, 32, 4},  {0x2000000, 32, 4},
        {0x40000, 32, 2},  {0x400000, 32, 2},  {0, 0, 1},        {128, 0, 1},      {0x800000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(kil_image_datatype_to_bitdepth(c.code), c.depth);
        EXPECT_EQ(kil_image_datatype_to_elementsize(c.code), c.element);
    }
}

// For interleaved images the row stride is width times channels times element size, so 1920 * 4 *
// 2 gives 15360 for 16-bit. A planar row counts a single channel, 1920 * 1, whatever the
// subsampling, while the expected pixel stride drops from 3 to 2 to 1. A nonzero supplied row
// stride such as 8192 is kept as it is.
TEST(KilImage, StridesAndBufferSizes) {
    struct Case {
        const char* what;
        kil_image_intrinsics desc;
        int32_t rowstride;
        int32_t pixelstride;
        uint32_t bitdepth;
    } cases[] = {
        {"rgba 8-bit", Describe(1080, 1920, 4, 1), 7680, 4, 8},
        {"rgba 16-bit", Describe(1080, 1920, 4, 32), 15360, 8, 16},
        {"rgba 0x40000", Describe(1080, 1920, 4, 0x40000), 15360, 8, 32},
        {"rgba float", Describe(1080, 1920, 4, 0x2000000), 30720, 16, 32},
        {"planar 3", Describe(1080, 1920, 3, 1, 1), 1920, 3, 8},
        {"planar 4:2:2", Describe(1080, 1920, 3, 1, 1, 1), 1920, 2, 8},
        {"planar 4:2:0", Describe(1080, 1920, 3, 1, 1, 2), 1920, 1, 8},
        {"supplied stride", Describe(1080, 1920, 4, 1, 0, 0, 8192), 8192, 4, 8},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.desc.pixelstride = 99;  // always recomputed
        kil_image* image = kil_image_create_empty(&c.desc);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(kil_errcode(), 0u);
        EXPECT_STREQ(kil_errstr(), "");
        EXPECT_EQ(image->type, 7u);
        EXPECT_EQ(image->rowstride, c.rowstride);
        EXPECT_EQ(image->pixelstride, c.pixelstride);
        EXPECT_EQ(image->bitdepth, c.bitdepth);
        // This check has to come before the call to kil_image_buffersize() below, because that
        // call stores its result in the image as well as returning it.
        EXPECT_EQ(image->buffersize, 0u) << "not computed by create_empty";
        EXPECT_EQ(image->data, nullptr);
        EXPECT_EQ(image->owner, 0u);
        // The size is row stride times height, 7680 * 1080 = 8294400 bytes for the first case. For
        // a planar image the same product describes one plane, not the sum of all planes.
        EXPECT_EQ(kil_image_buffersize(image), uint32_t(c.rowstride) * 1080u);
        EXPECT_EQ(image->buffersize, uint32_t(c.rowstride) * 1080u);
        EXPECT_EQ(kil_image_get_rowstride(image), c.rowstride);
        EXPECT_EQ(kil_image_get_pixelstride(image), c.pixelstride);
        // Destroying an image that has no pixel memory at all is a normal success.
        EXPECT_EQ(kil_image_destroy(image), 0);
    }
}

// Sizes whose row stride or buffer size does not fit the 32-bit fields are
// refused instead of wrapping (65536 x 4096 four-channel float is 4 GiB).
TEST(KilImage, SizesThatDoNotFitAreRefused) {
    // The first case lands exactly on the limit: a row is 65536 * 4 * 4 = 1048576 bytes, and 4096
    // rows make 2^32, one more than a uint32_t can hold. The second overflows in the row stride
    // alone, 2^28 * 16 * 4 = 2^34. The last has a valid stride, but 2^16 * 2^17 = 2^33 bytes do
    // not fit.
    struct Case {
        const char* what;
        kil_image_intrinsics desc;
    } cases[] = {
        {"4 GiB float image", Describe(4096, 65536, 4, 0x2000000)},
        {"row stride beyond 2 GiB", Describe(1, 0x10000000, 16, 0x2000000)},
        {"negative width", Describe(10, -1, 4, 1)},
        {"negative height", Describe(-5, 10, 4, 1)},
        {"negative supplied stride", Describe(10, 10, 4, 1, 0, 0, -40)},
        {"supplied stride times height", Describe(0x20000, 10, 4, 1, 0, 0, 0x10000)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kil_image_create_empty(&c.desc), nullptr);
        EXPECT_EQ(kil_errcode(), 1u);
        EXPECT_STREQ(kil_errstr(), "image size out of range in kil_image_create_empty()");
        // The allocating form has to refuse the same descriptions, otherwise it could allocate a
        // buffer smaller than the image it describes.
        EXPECT_EQ(kil_image_create(&c.desc), nullptr);
        EXPECT_EQ(kil_errcode(), 1u);
    }
    // An image whose size grows out of range after creation is not handed a
    // wrapped buffer size either.
    kil_image_intrinsics ok = Describe(4, 4, 4, 0x2000000);
    kil_image* image = kil_image_create_empty(&ok);
    ASSERT_NE(image, nullptr);
    // Writing the fields directly bypasses the range check made at creation, so the size functions
    // have to check again for themselves.
    image->height = 4096;
    image->width = 65536;
    // A row stride of 0 asks for it to be derived from the new width. The stride left from
    // creation, 4 * 4 * 4 = 64, would give 64 * 4096 = 262144 bytes, which fits, and the refusal
    // would not be reached.
    image->rowstride = 0;
    // Zero is the failure value here, and the stored size also reads 0 afterwards, so later code
    // cannot pick up a wrapped number.
    EXPECT_EQ(kil_image_buffersize(image), 0u);
    EXPECT_STREQ(kil_errstr(), "image size out of range in kil_image_buffersize()");
    EXPECT_EQ(image->buffersize, 0u);
    // Allocation depends on the same size calculation: it reports failure with 1 and leaves the
    // data pointer null.
    EXPECT_EQ(kil_image_alloc(image), 1);
    EXPECT_EQ(image->data, nullptr);
    kil_image_destroy(image);
}

TEST(KilImage, CreateOwnsAndFreesItsMemory) {
    // Both layouts go through the same steps because ownership covers either the single data
    // pointer or the set of plane pointers.
    for (uint32_t planar : {0u, 1u}) {
        SCOPED_TRACE(planar);
        kil_image_intrinsics desc = Describe(3, 5, 3, 1, planar);
        kil_image* image = kil_image_create(&desc);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->owner, 1u);
        // Three rows of five pixels with three channels take 45 bytes interleaved. In the planar
        // layout the field holds the size of one plane, 3 * 5 = 15, and each of the three planes
        // has that many bytes.
        EXPECT_EQ(image->buffersize, planar ? 15u : 45u);
        if (planar) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_NE(image->planes[k], nullptr);
                std::memset(image->planes[k], k, image->buffersize);  // every plane is full size
            }
            // Plane slots past the channel count stay null, so code that walks all four slots can
            // tell which ones exist.
            EXPECT_EQ(image->planes[3], nullptr);
        } else {
            ASSERT_NE(image->data, nullptr);
            std::memset(image->data, 7, image->buffersize);
        }
        // A free followed by destroy must not release the memory twice.
        EXPECT_EQ(kil_image_free(image), 0);
        // Freeing gives up ownership but keeps the image object itself, which still has to be
        // destroyed.
        EXPECT_EQ(image->owner, 0u);
        EXPECT_EQ(kil_image_destroy(image), 0);
    }
}

// An image owns only the memory it allocated. Attaching a caller's buffer clears the owner flag,
// and from then on destroying the image must leave the pixels alone.
TEST(KilImage, CallerMemoryOutlivesTheImage) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 9);
    std::vector<uint8_t> plane(16, 3);
    kil_image_intrinsics desc = Describe(4, 4, 4, 1);
    kil_image* image = kil_image_create(&desc);
    ASSERT_NE(image, nullptr);
    // The pointer must be saved before the swap, since afterwards the image no longer refers to
    // its first buffer and nothing else could release it.
    void* own = image->data;
    EXPECT_EQ(kil_image_set_interleaved_ptr(image, pixels.data()), 0);
    EXPECT_EQ(image->owner, 0u);
    void* got = nullptr;
    EXPECT_EQ(kil_image_get_interleaved_ptr(image, &got), 0);
    EXPECT_EQ(got, pixels.data());
    // The view is made over memory the parent itself does not own, so this covers two levels of
    // borrowing: neither destroy call may release the vector's storage.
    kil_image* view = kil_image_create_roi(image, 1, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(kil_image_destroy(view), 0);
    EXPECT_EQ(kil_image_destroy(image), 0);
    free(own);  // the replaced buffer is not released by the image
    // Reading the last byte after both destroy calls shows that the caller's buffer is still alive
    // and unchanged.
    EXPECT_EQ(pixels[63], 9);

    kil_image_intrinsics pdesc = Describe(4, 4, 2, 1, 1);
    kil_image* planar = kil_image_create_empty(&pdesc);
    ASSERT_NE(planar, nullptr);
    // Index 1 is the last valid plane of this two-channel image. The other plane is left unset,
    // and the image can still be destroyed.
    EXPECT_EQ(kil_image_set_planar_ptr(planar, 1, plane.data()), 0);
    EXPECT_EQ(kil_image_get_planar_ptr(planar, 1, &got), 0);
    EXPECT_EQ(got, plane.data());
    kil_image_destroy(planar);
    EXPECT_EQ(plane[15], 3);
}

TEST(KilImage, FailureTexts) {
    // Two channels make plane index 2 the first one out of bounds, although the image struct has
    // four plane slots.
    kil_image_intrinsics desc = Describe(2, 2, 2, 1, 1);
    kil_image* planar = kil_image_create_empty(&desc);
    ASSERT_NE(planar, nullptr);
    // The output pointer starts with a known non-null address, so a getter that cleared or
    // replaced it before failing would be noticed after the loop.
    void* untouched = &desc;
    int dummy = 0;
    struct Case {
        const char* what;
        // Wrapping each call to return long lets functions with different return types share one
        // table. Those that return a pointer are reduced to 0 for null and 1 for non-null, so an
        // expected 0 means that no image came back.
        std::function<long()> call;
        // The failure value depends on the function: most status calls and stride getters give 1,
        // while the buffer size gives 0. A pixel stride of 1 is also a legal result, so only the
        // last error tells the two apart.
        long result;
        // Texts are compared in full, including the one for destroy, which has no parentheses
        // after the function name.
        const char* text;
    } cases[] = {
        {"create_empty", [] { return long(kil_image_create_empty(nullptr) != nullptr); }, 0,
         "NULL intrinsics in kil_image_create_empty()"},
        {"create", [] { return long(kil_image_create(nullptr) != nullptr); }, 0,
         "NULL intrinsics in kil_image_create()"},
        {"alloc", [] { return long(kil_image_alloc(nullptr)); }, 1, "NULL object in kil_image_alloc()"},
        {"free", [] { return long(kil_image_free(nullptr)); }, 1, "NULL object in kil_image_free()"},
        {"destroy", [] { return long(kil_image_destroy(nullptr)); }, 1, "NULL object in kil_image_destroy"},
        {"buffersize", [] { return long(kil_image_buffersize(nullptr)); }, 0, "NULL object in kil_image_buffersize()"},
        {"rowstride", [] { return long(kil_image_calculate_rowstride(nullptr)); }, 1,
         "NULL object in kil_image_calculate_rowstride()"},
        {"pixelstride", [] { return long(kil_image_calculate_pixelstride(nullptr)); }, 1,
         "NULL object in kil_image_calculate_pixelstride()"},
        {"roi", [] { return long(kil_image_create_roi(nullptr, 0, 0) != nullptr); }, 0,
         "NULL object in kil_image_create_roi()"},
        {"get_intrinsics", [&] { return long(kil_image_get_intrinsics(planar, nullptr)); }, 1,
         "NULL object in kil_image_get_intrinsics()"},
        {"get_interleaved", [&] { return long(kil_image_get_interleaved_ptr(planar, nullptr)); }, 1,
         "NULL object in kil_image_get_interleaved_ptr()"},
        {"set_interleaved", [&] { return long(kil_image_set_interleaved_ptr(planar, nullptr)); }, 1,
         "NULL object in kil_image_set_interleaved_ptr()"},
        {"get_planar null", [&] { return long(kil_image_get_planar_ptr(nullptr, 0, &untouched)); }, 1,
         "NULL object in kil_image_get_planar_ptr()"},
        {"get_planar index", [&] { return long(kil_image_get_planar_ptr(planar, 2, &untouched)); }, 1,
         "channel out of bounds in kil_image_get_planar_ptr()"},
        {"get_planar negative", [&] { return long(kil_image_get_planar_ptr(planar, -1, &untouched)); }, 1,
         "channel out of bounds in kil_image_get_planar_ptr()"},
        {"set_planar null", [&] { return long(kil_image_set_planar_ptr(planar, 0, nullptr)); }, 1,
         "NULL object in kil_image_set_planar_ptr()"},
        {"set_planar index", [&] { return long(kil_image_set_planar_ptr(planar, 2, &dummy)); }, 1,
         "channel out of bounds in kil_image_set_planar_ptr()"},
        {"get_rowstride", [] { return long(kil_image_get_rowstride(nullptr)); }, 1,
         "NULL object in kil_image_get_rowstride()"},
        {"get_pixelstride", [] { return long(kil_image_get_pixelstride(nullptr)); }, 1,
         "NULL object in kil_image_get_pixelstride()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the last error before each call proves that the code and text were set by this
        // case and are not left over from the one before.
        kil_err(0, "");
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(kil_errcode(), 1u);
        EXPECT_STREQ(kil_errstr(), c.text);
    }
    EXPECT_EQ(untouched, &desc) << "a failing getter leaves the output alone";
    EXPECT_EQ(planar->planes[0], nullptr);
    kil_image_destroy(planar);

    // Operations that set no last error.
    kil_err(0, "");
    // These two report null arguments through the return value alone, so a caller that looks only
    // at kil_errcode() would miss the failure.
    EXPECT_EQ(kil_image_copy(nullptr, nullptr), 1);
    EXPECT_EQ(kil_image_copy_intrinsics(nullptr, nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "");
}

TEST(KilImage, IntrinsicsRoundTrip) {
    // Nine pixels of four 2-byte elements give the strides expected further down: 4 * 2 = 8 per
    // pixel and 9 * 8 = 72 per row. They are calculated at creation and come back in the
    // description.
    kil_image_intrinsics desc = Describe(7, 9, 4, 32);
    desc.order = 0x62677261;
    desc.aux16[0] = 11;
    desc.aux16[1] = 12;
    desc.aux32 = 13;
    desc.plane_value[2] = 14;
    desc.scale[0] = 2.5f;
    desc.halffloat = 1;
    desc.plane_rowlength[3] = 15;
    kil_image* image = kil_image_create_empty(&desc);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->plane_value[2], 14);

    kil_image_intrinsics back;
    // Zeroing the target makes fields the getter skips read as 0. That is how the plane value and
    // scale checks below tell a skipped field from one that was copied.
    std::memset(&back, 0, sizeof back);
    EXPECT_EQ(kil_image_get_intrinsics(image, &back), 0);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.width, 9);
    EXPECT_EQ(back.order, 0x62677261u);
    EXPECT_EQ(back.rowstride, 72);
    EXPECT_EQ(back.pixelstride, 8);
    EXPECT_EQ(back.aux16[1], 12);
    EXPECT_EQ(back.aux32, 13u);
    EXPECT_EQ(back.halffloat, 1u);
    EXPECT_EQ(back.plane_rowlength[3], 15u);
    EXPECT_EQ(back.plane_value[2], 0) << "carried integers are not written back";
    EXPECT_EQ(back.scale[0], 0.0f) << "scale values stay in the description";

    kil_image other;
    // The 0x11 pattern separates three outcomes: fields copied from the source, fields reset to
    // zero, and fields not touched at all, which still read 0x11111111.
    std::memset(&other, 0x11, sizeof other);
    // This pointer is only pattern bytes. It may be compared but not dereferenced, and the struct
    // lives on the stack, so it must not be passed to kil_image_destroy().
    uint8_t* data = other.data;
    EXPECT_EQ(kil_image_copy_intrinsics(image, &other), 0);
    EXPECT_EQ(other.width, 9);
    EXPECT_EQ(other.bitdepth, 16u);
    EXPECT_EQ(other.opaque, nullptr);
    EXPECT_EQ(other.texture, 0u);
    EXPECT_EQ(other.slot64[0], 0u);
    EXPECT_EQ(other.data, data) << "pixel pointers are left alone";
    EXPECT_EQ(other.buffersize, 0x11111111u);
    EXPECT_EQ(other.slot32, 0x11111111u);
    kil_image_destroy(image);
}

TEST(KilImage, CopyHonoursBothSizes) {
    // The larger description takes 4 * 4 * 4 = 64 bytes and the smaller one, with half the rows,
    // 32.
    kil_image_intrinsics big = Describe(4, 4, 4, 1);
    kil_image_intrinsics small = Describe(2, 4, 4, 1);
    kil_image* src = kil_image_create(&big);
    kil_image* same = kil_image_create(&big);
    kil_image* less = kil_image_create(&small);
    ASSERT_TRUE(src && same && less);
    // Each byte holds its own offset, so the later checks at 5 and 63 show both that a copy
    // happened and how far it reached.
    for (uint32_t i = 0; i < src->buffersize; ++i)
        src->data[i] = uint8_t(i);
    EXPECT_EQ(kil_image_copy(src, same), 0);
    EXPECT_EQ(std::memcmp(src->data, same->data, src->buffersize), 0);

    std::memset(less->data, 0xEE, less->buffersize);
    EXPECT_EQ(kil_image_copy(src, less), 1) << "a smaller destination is refused";
    // The size is compared before anything is written: a refused copy leaves the destination as it
    // was instead of filling the part that fits.
    EXPECT_EQ(less->data[0], 0xEE);

    kil_image* fresh = kil_image_create_empty(&big);  // buffer size never computed
    ASSERT_NE(fresh, nullptr);
    std::vector<uint8_t> memory(64, 0xCC);
    kil_image_set_interleaved_ptr(fresh, memory.data());
    // The source still has buffer size 0, so the copy succeeds without moving a byte. Had it read
    // the source memory, byte 5 of the destination would now be 0xCC instead of 5.
    EXPECT_EQ(kil_image_copy(fresh, same), 0);
    EXPECT_EQ(same->data[5], 5) << "a source of unknown size copies nothing";
    // In the other direction the missing size is no obstacle: 64 bytes follow from the
    // description, and the last byte, 63, arrives.
    EXPECT_EQ(kil_image_copy(src, fresh), 0) << "the destination's description gives its size";
    EXPECT_EQ(memory[63], 63);

    // A plane here is 2 * 3 = 6 bytes, which makes index 5 its last byte. The values 10, 11 and 12
    // reveal swapped planes as well as incomplete ones.
    kil_image_intrinsics pdesc = Describe(2, 3, 3, 1, 1);
    kil_image* psrc = kil_image_create(&pdesc);
    kil_image* pdst = kil_image_create(&pdesc);
    ASSERT_TRUE(psrc && pdst);
    for (int k = 0; k < 3; ++k)
        std::memset(psrc->planes[k], 10 + k, psrc->buffersize);
    EXPECT_EQ(kil_image_copy(psrc, pdst), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pdst->planes[k][5], 10 + k);

    for (kil_image* i : {src, same, less, fresh, psrc, pdst})
        kil_image_destroy(i);
}

TEST(KilImage, ElementAccessStaysInsideTheImage) {
    kil_image_intrinsics desc = Describe(2, 3, 4, 1);
    kil_image* image = kil_image_create(&desc);
    ASSERT_NE(image, nullptr);
    // The buffer starts at zero so that a stray 99 from the out-of-range writes can be found
    // anywhere in it.
    std::memset(image->data, 0, image->buffersize);
    // The pixel setter writes three channels and leaves the fourth alone, so alpha needs the
    // element setter.
    kil_image_set_pixel(image, 1, 2, 10, 20, 30);
    kil_image_set_element(image, 1, 2, 3, 40);
    // The offset is row * 12 + column * 4 + channel, so row 1, column 2 starts at byte 20, and its
    // fourth channel, byte 23, is the last of the 24-byte buffer.
    EXPECT_EQ(image->data[1 * 12 + 2 * 4 + 0], 10);
    EXPECT_EQ(image->data[1 * 12 + 2 * 4 + 3], 40);
    uint8_t a = 0, b = 0, c = 0;
    kil_image_get_pixel(image, 1, 2, &a, &b, &c);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(c, 30);
    EXPECT_EQ(kil_image_get_element(image, 1, 2, 3), 40);

    // Every coordinate is tried just below and just past its range. Column 3 in row 0 would be
    // byte 12, which is inside the buffer but belongs to row 1, so testing the final offset alone
    // is not enough. The INT32_MAX pair would overflow a 32-bit offset if it were multiplied
    // before being checked.
    struct Outside {
        int32_t row, column, channel;
    } outside[] = {{-1, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, -1}, {INT32_MAX, INT32_MAX, 0}};
    for (const Outside& o : outside) {
        SCOPED_TRACE(testing::Message() << o.row << "," << o.column << "," << o.channel);
        kil_image_set_element(image, o.row, o.column, o.channel, 99);
        EXPECT_EQ(kil_image_get_element(image, o.row, o.column, o.channel), 0);
        if (o.channel == 0) {  // the pixel itself lies outside
            kil_image_set_pixel(image, o.row, o.column, 99, 99, 99);
            // Starting at 5 shows that the getter actively writes 0 for an outside pixel. The null
            // arguments show that a caller may ask for a single channel.
            uint8_t x = 5;
            kil_image_get_pixel(image, o.row, o.column, &x, nullptr, nullptr);
            EXPECT_EQ(x, 0);
        }
    }
    // Scanning the whole buffer catches a bad coordinate that was folded back into some other
    // valid pixel.
    for (uint32_t i = 0; i < image->buffersize; ++i)
        EXPECT_NE(image->data[i], 99) << i;

    // A one-plane image has no planes 1 and 2: pixel access touches plane 0 only.
    kil_image_intrinsics grey = Describe(2, 2, 1, 1, 1);
    kil_image* planar = kil_image_create(&grey);
    ASSERT_NE(planar, nullptr);
    kil_image_set_pixel(planar, 1, 1, 7, 8, 9);
    // The second and third outputs still hold 20 and 30 from the earlier read, so the zeros below
    // were written by this call for the absent planes.
    kil_image_get_pixel(planar, 1, 1, &a, &b, &c);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(kil_image_get_element(planar, 1, 1, 2), 0);
    kil_image_set_element(planar, 0, 0, 2, 1);  // no third plane: nothing happens

    // The 16-bit forms do nothing.
    uint16_t w = 77;
    // Unlike the 8-bit getter, which zeroes what it cannot read, this one leaves its outputs as
    // they were.
    kil_image_get_pixel16(planar, 0, 0, &w, &w, &w);
    kil_image_set_pixel16(planar, 0, 0, 1, 2, 3);
    kil_image_set_element16(planar, 0, 0, 0, 4);
    EXPECT_EQ(w, 77);
    // The plane holds 7 at this position, yet the 16-bit getter returns 0, so its result says
    // nothing about the pixel.
    EXPECT_EQ(kil_image_get_element16(planar, 1, 1, 0), 0);
    EXPECT_EQ(kil_image_get_element(planar, 1, 1, 0), 7);
    // A null image is accepted by the 8-bit getters: the pixel form just returns and the element
    // form gives 0.
    kil_image_get_pixel(nullptr, 0, 0, &a, &b, &c);
    EXPECT_EQ(kil_image_get_element(nullptr, 0, 0, 0), 0);

    kil_image_destroy(planar);
    kil_image_destroy(image);
}

TEST(KilImage, ViewsStartAtTheirCornerAndStayInsideTheParent) {
    kil_image_intrinsics desc = Describe(6, 8, 4, 32);  // 16-bit: element size 2
    kil_image* parent = kil_image_create(&desc);
    ASSERT_NE(parent, nullptr);
    kil_image* view = kil_image_create_roi(parent, 2, 3);
    ASSERT_NE(view, nullptr);
    // The start is counted in bytes, two rows of 64 plus three pixels of 8, which is 152 bytes
    // into the parent. Leaving out the element size would put the corner in the wrong pixel.
    EXPECT_EQ(view->data, parent->data + 2 * 64 + 3 * 8);
    // The view reaches to the parent's bottom right corner: 6 - 2 rows and 8 - 3 columns remain.
    EXPECT_EQ(view->height, 4);
    EXPECT_EQ(view->width, 5);
    // The parent's row stride is kept. A stride recalculated from the view's width would be 5 * 8
    // = 40, and every row after the first would start in the wrong place.
    EXPECT_EQ(view->rowstride, 64);
    EXPECT_EQ(view->pixelstride, 8);
    // The view borrows its pixels, so destroying it releases only the view, and it must not be
    // used once the parent's memory is gone.
    EXPECT_EQ(view->owner, 0u);
    EXPECT_EQ(view->type, 7u);
    kil_image_destroy(view);

    kil_image_intrinsics pdesc = Describe(6, 8, 3, 1, 1);
    kil_image* planar = kil_image_create(&pdesc);
    ASSERT_NE(planar, nullptr);
    // Row 5, column 7 is the last pixel of a 6 by 8 image, the furthest corner still allowed, and
    // leaves a 1 by 1 view.
    view = kil_image_create_roi(planar, 5, 7);
    ASSERT_NE(view, nullptr);
    // Inside a plane the column moves by one element, not by the pixel stride, which is 3 for this
    // kind of description. The offset 5 * 8 + 7 = 47 is the last byte of a 48-byte plane.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(view->planes[k], planar->planes[k] + 5 * 8 + 7);
    EXPECT_EQ(view->planes[3], nullptr);
    EXPECT_EQ(view->height, 1);
    EXPECT_EQ(view->width, 1);
    kil_image_destroy(view);

    // A corner equal to the height or width is already outside, since the view would have no rows
    // or columns.
    struct Corner {
        int32_t top, left;
    } outside[] = {{-1, 0}, {0, -1}, {6, 0}, {0, 8}, {100, 100}};
    for (const Corner& c : outside) {
        SCOPED_TRACE(testing::Message() << c.top << "," << c.left);
        EXPECT_EQ(kil_image_create_roi(planar, c.top, c.left), nullptr);
        EXPECT_EQ(kil_errcode(), 1u);
        EXPECT_STREQ(kil_errstr(), "corner outside the image in kil_image_create_roi()");
    }
    kil_image_destroy(planar);
    kil_image_destroy(parent);
}

// AddressSanitizer reserves far more address space than the limit below, so the
// case runs only without it (gcc defines __SANITIZE_ADDRESS__, clang has the feature test).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIL_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// The definition is identical to the one above, so a compiler that reaches both sees a permitted
// redefinition.
#define KIL_TEST_UNDER_ASAN 1
#endif

#if !defined(KIL_TEST_UNDER_ASAN)
// A planar image whose second plane cannot be had comes back null, with the
// planes it did get released (checked in a child limited in address space).
TEST(KilImage, FailedPixelMemoryReleasesTheHalfBuiltImage) {
    // The limit cannot in general be raised again once the hard value is lowered, so it is applied
    // in a child process and the remaining tests keep their full address space.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit = {512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
        // One plane of 256 MiB fits under the 512 MiB limit, but a second does not, because the
        // program's own mappings count too. The failure therefore comes after the first plane was
        // obtained.
        kil_image_intrinsics desc = Describe(16384, 16384, 3, 1, 1);  // three planes of 256 MiB
        kil_image* image = kil_image_create(&desc);
        // Test assertions in the child would not reach the parent's results, so the outcome is
        // gathered in a flag and passed on as the exit status.
        bool ok = image == nullptr && kil_errcode() == 1 &&
                  std::strcmp(kil_errstr(), "error allocating pixel buffers in kil_image_create()") == 0;
        // The first plane was released: another one fits again.
        void* again = ok ? malloc(256u << 20) : nullptr;
        // _exit() skips exit handlers and stream flushing, so the child neither runs the test
        // program's shutdown nor prints buffered output a second time.
        _exit(ok && again ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal did not exit normally, so a crash fails here, apart from the
    // plain status 1 for a wrong result.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
