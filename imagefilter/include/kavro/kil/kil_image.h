/*
 * The image-filter library's image (kil_image) and image description
 * (kil_image_intrinsics), with their channel-order and data-type codes, and
 * the transfer curves.
 *
 * Ownership: an image made by kil_image_create owns its pixel memory (owner
 * 1) and frees it on kil_image_destroy. Memory attached through the
 * set-pointer operations, and the memory behind a view made by
 * kil_image_create_roi, stays with its owner; a view must be destroyed
 * before its parent's memory goes.
 *
 * Threading: the records carry no lock. Filters read an input image's
 * description and write disjoint rows of an output from several threads;
 * nothing may change an image's description or pointers while a filter runs
 * on it. Every operation records the library's last error (kil_error.h)
 * unless its comment says otherwise.
 */
#ifndef KAVRO_KIL_IMAGE_H
#define KAVRO_KIL_IMAGE_H

#include <stdint.h>

#include "kavro/kil/kil_error.h"
#include "kavro/kil/kil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Channel-order codes: the four bytes, most significant first, are the
 * letters of the channels in storage order. */
#define KIL_ORDER_RGBA 0x72676261u
#define KIL_ORDER_BGRA 0x62677261u
#define KIL_ORDER_ARGB 0x61726762u

/* Data-type codes (a bit set; each code selects one element format). */
enum {
    KIL_DATATYPE_8BIT = 1,
    KIL_DATATYPE_10BIT = 2,
    KIL_DATATYPE_12BIT = 4,
    KIL_DATATYPE_13BIT = 8,
    KIL_DATATYPE_14BIT = 16,
    KIL_DATATYPE_16BIT = 32,
    KIL_DATATYPE_32BIT = 64,
    KIL_DATATYPE_FLOAT = 0x2000000
};

/* Colour models. */
enum { KIL_COLORMODEL_YUV = 0, KIL_COLORMODEL_GREY = 1, KIL_COLORMODEL_ALPHA = 2, KIL_COLORMODEL_RGB = 3 };

/* Chroma subsampling. */
enum {
    KIL_SUBSAMPLING_NONE = 0,
    KIL_SUBSAMPLING_422 = 1, /* two pixels share one chroma pair */
    KIL_SUBSAMPLING_420 = 2, /* chroma planes halved in both directions (planar) */
    KIL_SUBSAMPLING_411 = 4  /* packed 4:1:1 */
};

/* The image description: what callers fill in. Field order and widths are
 * part of the interface. */
typedef struct kil_image_intrinsics {
    int32_t height;
    int32_t width;
    uint8_t channels; /* channels per pixel (planes, for planar images) */
    uint32_t order;   /* channel-order code */
    uint32_t datatype;
    uint32_t planar;     /* 0 interleaved, 1 one buffer per channel */
    int32_t rowstride;   /* bytes per row; 0 asks the image to compute it */
    int32_t pixelstride; /* always recomputed by the image */
    uint16_t aux16[2];   /* carried to and from the image, read by nothing */
    uint32_t colormodel;
    uint32_t subsampling;
    uint32_t aux32;              /* carried to and from the image; default 1 */
    int32_t plane_value[4];      /* carried into the image only */
    float scale[4];              /* kept in the description only; default 1.0 */
    uint32_t halffloat;          /* 1: textures hold 16-bit floats */
    uint32_t plane_rowlength[4]; /* row length in pixels of each plane (texture upload) */
} kil_image_intrinsics;

/* The image. Field order and widths are part of the interface. */
typedef struct kil_image {
    kil_type type; /* KIL_TYPE_IMAGE, or KIL_TYPE_IMAGE_2D for a 2D texture */
    void* opaque;
    uint32_t texture; /* OpenGL texture of an interleaved image, 0 when none */
    uint64_t slot64[2];
    uint32_t slot32;
    int32_t height;
    int32_t width;
    uint8_t channels;
    uint32_t order;
    uint32_t datatype;
    uint32_t bitdepth;
    uint32_t planar;
    int32_t rowstride;
    int32_t pixelstride;
    uint16_t aux16[2];
    uint32_t colormodel;
    uint32_t subsampling;
    uint32_t aux32;
    int32_t plane_value[4];
    uint32_t halffloat;
    uint8_t* data;       /* interleaved pixels */
    uint8_t* planes[4];  /* planes of a planar image, by storage position */
    uint32_t buffersize; /* bytes of the buffer, or of each plane; 0 until computed */
    uint32_t owner;      /* 1 when the image frees its pixel memory */
    uint32_t plane_texture[4];
    uint32_t target; /* OpenGL texture target */
    uint32_t plane_rowlength[4];
} kil_image;

/* Writes the description defaults (order rgba, data type 1, colour model 3,
 * the 32-bit carried value 1, the scale values 1.0, everything else 0;
 * plane_rowlength is left as it is). Returns: 0 (1 for a null description,
 * which is left alone). Records no last error. */
int kil_initialize_intrinsics(kil_image_intrinsics* desc);

/* A new image with the description and no pixel memory. A negative width or
 * height, or a row stride or buffer size that does not fit the image's
 * fields, is refused. Returns: the image, or null. */
kil_image* kil_image_create_empty(const kil_image_intrinsics* desc);

/* kil_image_create_empty, then kil_image_alloc. When the pixel memory cannot
 * be had, the half-built image and the planes it did get are released.
 * Returns: the image owning its memory, or null. */
kil_image* kil_image_create(const kil_image_intrinsics* desc);

/* Allocates buffersize bytes for data (interleaved) or for each of the
 * channels planes (planar) and sets owner. Returns: 0, or 1. */
int kil_image_alloc(kil_image* image);

/* Frees the pixel memory when the image owns it and clears owner; the
 * pointers are left as they are. Returns: 0, or 1 for a null image. */
int kil_image_free(kil_image* image);

/* kil_image_free, then frees the record. Returns: 0, or 1 for null. */
int kil_image_destroy(kil_image* image);

/* Computes the row stride if it is 0, stores and returns rowstride x height.
 * Returns: the byte count, or 0 for a null image or a size that does not fit
 * 32 bits (buffersize is then left as it was). */
uint32_t kil_image_buffersize(kil_image* image);

/* Row stride = width x element size (x channels when interleaved), computed
 * only when it is 0. Returns: 0, or 1 for a null image or a stride that does
 * not fit 32 bits. */
int kil_image_calculate_rowstride(kil_image* image);

/* Pixel stride = element size x channels (subsampling 0), x 2 (subsampling
 * 1), element size alone otherwise; always recomputed. Returns: 0, or 1. */
int kil_image_calculate_pixelstride(kil_image* image);

/* Returns: the bit depth of a data-type code, 0 for an unknown code. Records
 * no last error. */
uint32_t kil_image_datatype_to_bitdepth(uint32_t datatype);

/* Returns: the bytes one channel value of the data type occupies (1, 2 or
 * 4). Records no last error. */
uint32_t kil_image_datatype_to_elementsize(uint32_t datatype);

/* Writes the image's description fields into desc (not plane_value nor
 * scale). Returns: 0, or 1 when either is null. */
int kil_image_get_intrinsics(const kil_image* image, kil_image_intrinsics* desc);

/* Copies the description fields and bitdepth from src to dst and clears
 * dst's opaque pointer, texture and 64-bit slots. Records no last error.
 * Returns: 0, or 1 when either is null. */
int kil_image_copy_intrinsics(const kil_image* src, kil_image* dst);

/* Copies src's buffersize bytes (each of its planes when planar) into dst.
 * A source whose buffer size was never computed copies nothing. A
 * destination holding less than that (its buffersize, or when that is 0 its
 * rowstride x height), or missing a buffer, is refused. Records no last
 * error. Returns: 0, or 1. */
int kil_image_copy(const kil_image* src, kil_image* dst);

/* A view of the parent starting at (top, left): same description and
 * strides, height and width being what remains below and to the right of
 * the corner. The view does not own its memory. A corner outside the parent
 * is refused. Returns: the view, or null. */
kil_image* kil_image_create_roi(const kil_image* image, int32_t top, int32_t left);

/* Pointer getters and setters; setting clears owner (a previously owned
 * buffer is not released). Plane indices run from 0 to channels - 1; a
 * failing getter leaves *out untouched. Returns: 0, or 1. */
int kil_image_get_interleaved_ptr(const kil_image* image, void** out);
int kil_image_set_interleaved_ptr(kil_image* image, void* pointer);
int kil_image_get_planar_ptr(const kil_image* image, int32_t index, void** out);
int kil_image_set_planar_ptr(kil_image* image, int32_t index, void* pointer);

/* Returns: the stored stride; 1 (with a report) for a null image. Success
 * records no last error. */
int32_t kil_image_get_rowstride(const kil_image* image);
int32_t kil_image_get_pixelstride(const kil_image* image);

/* 8-bit access to the first three channels of a pixel: interleaved at
 * data + row x rowstride + column x channels, planar at row x rowstride +
 * column in planes 0 to 2. A null image, a row or column outside the image,
 * and channels or planes that do not exist are skipped (get writes 0). */
void kil_image_get_pixel(const kil_image* image, int32_t row, int32_t column, uint8_t* c0, uint8_t* c1, uint8_t* c2);
void kil_image_set_pixel(kil_image* image, int32_t row, int32_t column, uint8_t c0, uint8_t c1, uint8_t c2);

/* One 8-bit element, addressed as kil_image_get_pixel does. Returns: the
 * value, 0 for a null image or an element outside the image. */
uint8_t kil_image_get_element(const kil_image* image, int32_t row, int32_t column, int32_t channel);
void kil_image_set_element(kil_image* image, int32_t row, int32_t column, int32_t channel, uint8_t value);

/* The 16-bit forms have no effect; get_element16 returns 0. */
void kil_image_get_pixel16(const kil_image* image, int32_t row, int32_t column, uint16_t* c0, uint16_t* c1,
                           uint16_t* c2);
void kil_image_set_pixel16(kil_image* image, int32_t row, int32_t column, uint16_t c0, uint16_t c1, uint16_t c2);
uint16_t kil_image_get_element16(const kil_image* image, int32_t row, int32_t column, int32_t channel);
void kil_image_set_element16(kil_image* image, int32_t row, int32_t column, int32_t channel, uint16_t value);

/* Where each canonical channel r, g, b, a is stored in an order code. Each
 * non-null integer output receives the storage position of its channel (-1
 * when absent); letters, when non-null, receives four bytes: for r, g, b and
 * a the letter of that position ('r' 0, 'g' 1, 'b' 2, 'a' 3; 0 when absent),
 * the swizzle that turns a texel read in storage order into RGBA. */
void toRgbaIndex(uint32_t order, int* r, int* g, int* b, int* a, char* letters);

/* Which canonical channel is stored at each position 0 to 3: 'r'/'y' 0,
 * 'g'/'u' 1, 'b'/'v' 2, 'a' 3, anything else -1. letters, when non-null,
 * receives the four bytes of the code, most significant first. */
void fromRgbaIndex(uint32_t order, int* p0, int* p1, int* p2, int* p3, char* letters);

/* Transfer curves; none records a last error.
 * Returns: log10(x (base - 1) + 1) / log10(base). */
double kil_lin2log(double x, double base);
/* Returns: (base^x - 1) / (base - 1). */
double kil_log2lin(double x, double base);
/* Returns: 0.5 sin(3.1415926535 x - 1.57079632675) + 0.5. */
double kil_lin2vantel(double x);
/* Returns: 0 (the curve has no inverse). */
double kil_vantel2lin(double x);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_IMAGE_H */
