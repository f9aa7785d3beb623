/* The filter image: descriptions, strides, pixel memory, views and access. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_image.h"

/* Turns a description into an image object, works out its strides and sizes, gives it pixel memory
   and reads or writes single 8-bit elements. A description passes through kil_image_create, which
   has kil_image_create_empty copy and range-check it and then kil_image_alloc attach the buffers.
   Pixels sit either in one interleaved buffer or in up to four planes, and each buffer holds
   rowstride x height bytes, so buffersize counts a single plane. The owner flag decides whether
   kil_image_free releases those buffers: allocation sets it, while views and caller-supplied
   pointers leave it at 0. */
int kil_initialize_intrinsics(kil_image_intrinsics* desc) {
    if (!desc)
        return KIL_FAILURE;
    /* The row lengths are the one input here: they are saved before the wipe and put back after
       it, so the caller must have filled them in before this call. */
    uint32_t rowlength[4];
    memcpy(rowlength, desc->plane_rowlength, sizeof rowlength);
    memset(desc, 0, sizeof *desc);
    memcpy(desc->plane_rowlength, rowlength, sizeof rowlength);
    desc->order = KIL_ORDER_RGBA;
    desc->datatype = KIL_DATATYPE_8BIT;
    desc->colormodel = KIL_COLORMODEL_RGB;
    desc->aux32 = 1;
    for (int i = 0; i < 4; ++i)
        desc->scale[i] = 1.0f;
    return KIL_SUCCESS;
}

/* Gives the significant bits per element, which can be fewer than the storage holds: type 2 has 10
   bits but takes 2 bytes in kil_image_datatype_to_elementsize. Each case is an exact value, so
   combined or unknown values give 0. */
uint32_t kil_image_datatype_to_bitdepth(uint32_t datatype) {
    switch (datatype) {
        case 1:
        case 256:
            return 8;
        case 2:
        case 512:
            return 10;
        case 4:
        case 1024:
            return 12;
        case 8:
        case 2048:
            return 13;
        case 16:
        case 4096:
            return 14;
        case 32:
        case 8192:
        case 0x10000:
        case 0x20000:
        case 0x100000:
        case 0x200000:
        case 0x1000000:
            return 16;
        case 64:
        case 0x4000:
        case 0x2000000:
        case 0x40000:
        case 0x400000:
            return 32;
        default:
            return 0;
    }
}

uint32_t kil_image_datatype_to_elementsize(uint32_t datatype) {
    /* The masks test whole groups of one-bit type values at once: 0x3E3E covers 2 to 32 and 512 to
       8192, 0x330000 covers 0x10000, 0x20000, 0x100000 and 0x200000. For example 512 is 0x200,
       which hits the first mask and gives 2. */
    if ((datatype & 0x3E3Eu) != 0 || (datatype & 0x330000u) != 0 || datatype == 0x40000u || datatype == 0x400000u ||
        datatype == 0x1000000u)
        return 2;
    if (datatype == 64u || datatype == 0x4000u || datatype == 0x2000000u)
        return 4;
    /* Everything else, unknown types included, counts as one byte, so the element size is never 0. */
    return 1;
}

/* The row stride the invariants give, in 64 bits (negative sizes are the
 * caller's to refuse). */
static int64_t natural_rowstride(const kil_image* image) {
    /* For a width of 640, three channels and 8-bit elements this gives 640 bytes per plane row, or
       1920 when the channels are interleaved. */
    int64_t stride = (int64_t)image->width * kil_image_datatype_to_elementsize(image->datatype);
    if (!image->planar)
        stride *= image->channels;
    return stride;
}

int kil_image_calculate_rowstride(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_calculate_rowstride()");
    /* A stride that is already set is kept, which lets a description bring its own padded rows.
       Only 0 means "work it out", so after a change of width the old stride stays until someone
       resets it to 0. */
    if (image->rowstride == 0) {
        int64_t stride = natural_rowstride(image);
        if (stride < 0 || stride > INT32_MAX)
            return (int)kil_err(KIL_FAILURE, "image size out of range in kil_image_calculate_rowstride()");
        image->rowstride = (int32_t)stride;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Unlike the row stride, this one is recomputed on each call, so a pixelstride given in a
   description does not survive kil_image_create_empty. With 8-bit elements and four channels the
   result is 4 without subsampling, 2 for 4:2:2 and 1 for other subsampled layouts. */
int kil_image_calculate_pixelstride(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_calculate_pixelstride()");
    int32_t element = (int32_t)kil_image_datatype_to_elementsize(image->datatype);
    if (image->subsampling == KIL_SUBSAMPLING_NONE)
        image->pixelstride = element * image->channels;
    else if (image->subsampling == KIL_SUBSAMPLING_422)
        image->pixelstride = element * 2;
    else
        image->pixelstride = element;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* rowstride x height when both are usable and the product fits the 32-bit
 * buffer size; -1 otherwise. */
static int64_t checked_buffersize(const kil_image* image) {
    /* Zero is a valid size and comes back as 0, so callers test for less than 0. A stride of 65536
       with 65536 rows is 2^32, one more than the limit, and gives -1. */
    if (image->rowstride < 0 || image->height < 0)
        return -1;
    int64_t size = (int64_t)image->rowstride * image->height;
    return size > UINT32_MAX ? -1 : size;
}

/* Stores the size as well as returning it. A result of 0 can mean an empty image or a failure, and
   the status passed to kil_err is what tells them apart; on failure the stored buffersize keeps
   its former value. */
uint32_t kil_image_buffersize(kil_image* image) {
    if (!image) {
        kil_err(KIL_FAILURE, "NULL object in kil_image_buffersize()");
        return 0;
    }
    if (image->rowstride == 0 && kil_image_calculate_rowstride(image) != KIL_SUCCESS)
        return 0;
    int64_t size = checked_buffersize(image);
    if (size < 0) {
        kil_err(KIL_FAILURE, "image size out of range in kil_image_buffersize()");
        return 0;
    }
    image->buffersize = (uint32_t)size;
    kil_err(KIL_SUCCESS, "");
    return image->buffersize;
}

/* The bit depth is derived from the datatype here because the description does not supply it.
   Pixel pointers, owner and buffersize are not touched, so this can also run on an image that
   already has memory. */
static void copy_description_in(kil_image* image, const kil_image_intrinsics* desc) {
    image->height = desc->height;
    image->width = desc->width;
    image->channels = desc->channels;
    image->order = desc->order;
    image->datatype = desc->datatype;
    image->bitdepth = kil_image_datatype_to_bitdepth(desc->datatype);
    image->planar = desc->planar;
    image->rowstride = desc->rowstride;
    image->pixelstride = desc->pixelstride;
    memcpy(image->aux16, desc->aux16, sizeof image->aux16);
    image->colormodel = desc->colormodel;
    image->subsampling = desc->subsampling;
    image->aux32 = desc->aux32;
    memcpy(image->plane_value, desc->plane_value, sizeof image->plane_value);
    image->halffloat = desc->halffloat;
    memcpy(image->plane_rowlength, desc->plane_rowlength, sizeof image->plane_rowlength);
}

kil_image* kil_image_create_empty(const kil_image_intrinsics* desc) {
    if (!desc)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "NULL intrinsics in kil_image_create_empty()");
    /* The zero fill matters later: null pointers let the clean-up code free unused slots, owner 0
       marks the image as holding no memory of its own, and buffersize 0 means "not computed yet". */
    kil_image* image = (kil_image*)calloc(1, sizeof *image);
    if (!image)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "error allocating memory in kil_image_create_empty()");
    copy_description_in(image, desc);
    image->type = KIL_TYPE_IMAGE;
    /* Sizes that the 32-bit strides and buffer size cannot hold would make
     * every later size computation wrap. */
    int64_t stride = image->rowstride != 0 ? image->rowstride : natural_rowstride(image);
    int64_t size = stride * (image->height > 0 ? image->height : 0);
    /* Checked before the strides are stored in 32 bits. A 640 x 480 image with three 8-bit
       channels needs 1920 x 480 = 921600 bytes and passes; a negative stride from the description
       is refused as well. */
    if (image->height < 0 || image->width < 0 || stride < 0 || stride > INT32_MAX || size > UINT32_MAX) {
        free(image);
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "image size out of range in kil_image_create_empty()");
    }
    if (kil_image_calculate_rowstride(image) != KIL_SUCCESS || kil_image_calculate_pixelstride(image) != KIL_SUCCESS) {
        free(image);
        return NULL;
    }
    return (kil_image*)kil_ptr(image, KIL_SUCCESS, "");
}

/* Overwrites the buffer pointers without freeing what they held, so the image must not own memory
   at this point. */
int kil_image_alloc(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_alloc()");
    if (image->rowstride == 0 && kil_image_calculate_rowstride(image) != KIL_SUCCESS)
        return KIL_FAILURE;
    int64_t size = checked_buffersize(image);
    if (size < 0)
        return (int)kil_err(KIL_FAILURE, "image size out of range in kil_image_alloc()");
    image->buffersize = (uint32_t)size;
    /* One byte at least, so that an empty image still gets a buffer of its
     * own and a null pointer always means "none". */
    size_t bytes = size > 0 ? (size_t)size : 1;
    if (!image->planar) {
        image->data = (uint8_t*)malloc(bytes);
        if (!image->data)
            return (int)kil_err(KIL_FAILURE, "error allocating interleaved image memory in kil_image_alloc()");
    } else {
        /* There are four plane slots, so channels beyond the fourth get no buffer. If one
           allocation fails, the earlier planes stay attached and it is up to the caller to release
           them. */
        for (int k = 0; k < image->channels && k < 4; ++k) {
            image->planes[k] = (uint8_t*)malloc(bytes);
            if (!image->planes[k])
                return (int)kil_err(KIL_FAILURE, "error allocating planar image memory in kil_image_alloc()");
        }
    }
    /* Set only after every buffer exists, so a half-allocated image never counts as an owner. */
    image->owner = 1;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Frees every plane the image got while it was not yet the owner. */
static void release_partial_planes(kil_image* image) {
    for (int k = 0; k < 4; ++k) {
        /* Slots that were never filled are null, which free() accepts, so there is no need to know
           how far the allocation got. */
        free(image->planes[k]);
        image->planes[k] = NULL;
    }
    free(image->data);
    image->data = NULL;
}

kil_image* kil_image_create(const kil_image_intrinsics* desc) {
    if (!desc)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "NULL intrinsics in kil_image_create()");
    kil_image* image = kil_image_create_empty(desc);
    if (!image)
        return NULL;
    int rc = kil_image_alloc(image);
    if (rc != KIL_SUCCESS) {
        /* kil_image_destroy would not do here: owner is still 0 after a failed allocation, so
           kil_image_free would skip the planes already obtained. */
        release_partial_planes(image);
        free(image);
        return (kil_image*)kil_ptr(NULL, (uint32_t)rc, "error allocating pixel buffers in kil_image_create()");
    }
    return (kil_image*)kil_ptr(image, KIL_SUCCESS, "");
}

int kil_image_free(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_free()");
    /* Memory borrowed from a caller or shared with another image is left alone, and the call still
       succeeds. */
    if (image->owner) {
        if (!image->planar) {
            free(image->data);
        } else {
            for (int k = 0; k < 4; ++k)
                free(image->planes[k]);
        }
        /* The pointers stay as they were; a second free must not release
         * them again. */
        image->owner = 0;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_image_destroy(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_destroy");
    /* For a view or an image around a caller's buffer this releases nothing, and only the image
       object itself goes away. */
    kil_image_free(image);
    free(image);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The image's description fields as a description (the carried integers and
 * the scale values excepted). */
static void copy_description_out(const kil_image* image, kil_image_intrinsics* desc) {
    desc->height = image->height;
    desc->width = image->width;
    desc->channels = image->channels;
    desc->order = image->order;
    desc->datatype = image->datatype;
    desc->planar = image->planar;
    desc->rowstride = image->rowstride;
    desc->pixelstride = image->pixelstride;
    memcpy(desc->aux16, image->aux16, sizeof desc->aux16);
    desc->colormodel = image->colormodel;
    desc->subsampling = image->subsampling;
    desc->aux32 = image->aux32;
    desc->halffloat = image->halffloat;
    memcpy(desc->plane_rowlength, image->plane_rowlength, sizeof desc->plane_rowlength);
}

/* The description fields that are not copied out, such as plane_value and scale, keep whatever the
   caller had in them. */
int kil_image_get_intrinsics(const kil_image* image, kil_image_intrinsics* desc) {
    if (!image || !desc)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_get_intrinsics()");
    copy_description_out(image, desc);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Gives dst the layout of src but keeps dst's own pixel pointers, owner flag and buffersize.
   Afterwards the strides of dst may therefore describe more or less memory than it holds. */
int kil_image_copy_intrinsics(const kil_image* src, kil_image* dst) {
    if (!src || !dst)
        return KIL_FAILURE;
    kil_image_intrinsics desc;
    memset(&desc, 0, sizeof desc);
    copy_description_out(src, &desc);
    memcpy(desc.plane_value, dst->plane_value, sizeof desc.plane_value); /* left alone */
    copy_description_in(dst, &desc);
    /* Replaces the depth just derived from the datatype with the one src actually carries. */
    dst->bitdepth = src->bitdepth;
    dst->opaque = NULL;
    dst->texture = 0;
    dst->slot64[0] = 0;
    dst->slot64[1] = 0;
    return KIL_SUCCESS;
}

/* How many bytes each buffer of dst holds: its buffer size, or when that was
 * never computed what its description gives. */
static uint64_t capacity(const kil_image* dst) {
    /* The stored size comes first because kil_image_copy_intrinsics can change the strides and
       height of dst without changing its buffers. */
    if (dst->buffersize != 0)
        return dst->buffersize;
    int64_t size = checked_buffersize(dst);
    return size > 0 ? (uint64_t)size : 0;
}

/* Copies raw bytes without converting or re-striding, so the pixels make sense in dst only if both
   images share the same layout. */
int kil_image_copy(const kil_image* src, kil_image* dst) {
    if (!src || !dst)
        return KIL_FAILURE;
    size_t bytes = src->buffersize;
    /* A source whose buffersize is 0, whether empty or not yet computed, copies nothing and counts
       as success. */
    if (bytes == 0)
        return KIL_SUCCESS;
    if (capacity(dst) < bytes)
        return KIL_FAILURE;
    if (!src->planar) {
        if (!src->data || !dst->data)
            return KIL_FAILURE;
        /* memmove, because two images can share the same memory, as a view and its parent do. */
        memmove(dst->data, src->data, bytes);
        return KIL_SUCCESS;
    }
    int planes = src->channels < 4 ? src->channels : 4;
    /* All planes are checked before the first is written, so a missing plane leaves dst unchanged. */
    for (int k = 0; k < planes; ++k) {
        if (!src->planes[k] || !dst->planes[k])
            return KIL_FAILURE;
    }
    for (int k = 0; k < planes; ++k)
        memmove(dst->planes[k], src->planes[k], bytes);
    return KIL_SUCCESS;
}

/* Makes a view that runs from the given corner to the bottom right of the image and shares its
   pixels. The view must not be used after the parent's memory is freed; destroying the view leaves
   that memory in place, as its owner flag stays 0. */
kil_image* kil_image_create_roi(const kil_image* image, int32_t top, int32_t left) {
    if (!image)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_image_create_roi()");
    /* A corner equal to the height or width is refused too, so a view has at least one row and one
       column, and an empty image has no views. */
    if (top < 0 || left < 0 || top >= image->height || left >= image->width)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "corner outside the image in kil_image_create_roi()");
    kil_image* view = (kil_image*)calloc(1, sizeof *view);
    if (!view)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "error allocating memory in kil_image_create_roi()");
    view->type = KIL_TYPE_IMAGE;
    /* This brings over the parent's rowstride, which has to stay as it is: the view is narrower,
       but its rows still lie one full parent row apart. */
    kil_image_copy_intrinsics(image, view);
    /* kil_image_copy_intrinsics deliberately keeps the destination's plane values, so they need a
       copy of their own. */
    memcpy(view->plane_value, image->plane_value, sizeof view->plane_value);
    view->target = image->target;
    view->height = image->height - top;
    view->width = image->width - left;
    size_t element = kil_image_datatype_to_elementsize(image->datatype);
    /* With a stride of 1920, three 8-bit channels, top 10 and left 20, the view starts 10 x 1920 +
       20 x 3 = 19260 bytes into the buffer. */
    size_t row_offset = (size_t)top * (size_t)image->rowstride;
    if (!image->planar) {
        if (image->data)
            view->data = image->data + row_offset + (size_t)left * element * image->channels;
    } else {
        /* Within a plane a column is one element wide, so the channel count plays no part. Planes
           without memory stay null in the view. */
        for (int k = 0; k < 4; ++k) {
            if (image->planes[k])
                view->planes[k] = image->planes[k] + row_offset + (size_t)left * element;
        }
    }
    return (kil_image*)kil_ptr(view, KIL_SUCCESS, "");
}

/* Succeeds even when there is no interleaved buffer, as in a planar image from kil_image_create,
   so the caller has to check the pointer for null. */
int kil_image_get_interleaved_ptr(const kil_image* image, void** out) {
    if (!image || !out)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_get_interleaved_ptr()");
    *out = image->data;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The buffer must hold at least rowstride x height bytes, since its size is not checked and
   element access relies on it. */
int kil_image_set_interleaved_ptr(kil_image* image, void* pointer) {
    if (!image || !pointer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_set_interleaved_ptr()");
    image->data = (uint8_t*)pointer;
    /* The memory stays the caller's; with owner cleared, kil_image_free will not release it. */
    image->owner = 0;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_image_get_planar_ptr(const kil_image* image, int32_t index, void** out) {
    if (!image || !out)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_get_planar_ptr()");
    /* Both limits are needed, because the channel count may be larger than the four plane slots. */
    if (index < 0 || index >= image->channels || index >= 4)
        return (int)kil_err(KIL_FAILURE, "channel out of bounds in kil_image_get_planar_ptr()");
    *out = image->planes[index];
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_image_set_planar_ptr(kil_image* image, int32_t index, void* pointer) {
    if (!image || !pointer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_image_set_planar_ptr()");
    if (index < 0 || index >= image->channels || index >= 4)
        return (int)kil_err(KIL_FAILURE, "channel out of bounds in kil_image_set_planar_ptr()");
    image->planes[index] = (uint8_t*)pointer;
    /* One flag covers all planes, so setting a single plane makes the whole image count as
       borrowed. */
    image->owner = 0;
    return (int)kil_err(KIL_SUCCESS, "");
}

int32_t kil_image_get_rowstride(const kil_image* image) {
    /* The failure code comes back through the same integer as a stride, so a caller that may pass
       null should check the image first. */
    if (!image)
        return (int32_t)kil_err(KIL_FAILURE, "NULL object in kil_image_get_rowstride()");
    return image->rowstride;
}

int32_t kil_image_get_pixelstride(const kil_image* image) {
    if (!image)
        return (int32_t)kil_err(KIL_FAILURE, "NULL object in kil_image_get_pixelstride()");
    return image->pixelstride;
}

/* The address of one 8-bit element, or null when the image, the row, the
 * column or the channel (plane) does not exist. */
static uint8_t* element_at(const kil_image* image, int32_t row, int32_t column, int32_t channel) {
    if (!image || row < 0 || column < 0 || row >= image->height || column >= image->width || channel < 0 ||
        channel >= image->channels)
        return NULL;
    size_t row_offset = (size_t)row * (size_t)image->rowstride;
    if (!image->planar) {
        if (!image->data)
            return NULL;
        /* No element size enters the offset, so this suits one-byte elements only. With a stride
           of 1920 and three channels, row 2, column 5, channel 1 lies at 3840 + 15 + 1 = 3856. */
        return image->data + row_offset + (size_t)column * image->channels + (size_t)channel;
    }
    if (channel >= 4 || !image->planes[channel])
        return NULL;
    return image->planes[channel] + row_offset + (size_t)column;
}

/* Outputs passed as null are skipped. A position outside the image or a channel it lacks reads as
   0, so a one-channel image gives c0, 0, 0; a null image leaves the outputs unwritten. */
void kil_image_get_pixel(const kil_image* image, int32_t row, int32_t column, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
    if (!image)
        return;
    uint8_t* out[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        if (!out[k])
            continue;
        const uint8_t* p = element_at(image, row, column, k);
        *out[k] = p ? *p : 0;
    }
}

/* Values with no matching element are dropped silently, and a fourth channel keeps its value. */
void kil_image_set_pixel(kil_image* image, int32_t row, int32_t column, uint8_t c0, uint8_t c1, uint8_t c2) {
    uint8_t in[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        uint8_t* p = element_at(image, row, column, k);
        if (p)
            *p = in[k];
    }
}

/* A result of 0 may be a stored value or a position that does not exist; the two cannot be told
   apart here. */
uint8_t kil_image_get_element(const kil_image* image, int32_t row, int32_t column, int32_t channel) {
    const uint8_t* p = element_at(image, row, column, channel);
    return p ? *p : 0;
}

void kil_image_set_element(kil_image* image, int32_t row, int32_t column, int32_t channel, uint8_t value) {
    uint8_t* p = element_at(image, row, column, channel);
    if (p)
        *p = value;
}

void kil_image_get_pixel16(const kil_image* image, int32_t row, int32_t column, uint16_t* c0, uint16_t* c1,
                           uint16_t* c2) {
    (void)image;
    (void)row;
    (void)column;
    (void)c0;
    (void)c1;
    (void)c2;
}

void kil_image_set_pixel16(kil_image* image, int32_t row, int32_t column, uint16_t c0, uint16_t c1, uint16_t c2) {
    (void)image;
    (void)row;
    (void)column;
    (void)c0;
    (void)c1;
    (void)c2;
}

uint16_t kil_image_get_element16(const kil_image* image, int32_t row, int32_t column, int32_t channel) {
    (void)image;
    (void)row;
    (void)column;
    (void)channel;
    return 0;
}

void kil_image_set_element16(kil_image* image, int32_t row, int32_t column, int32_t channel, uint16_t value) {
    (void)image;
    (void)row;
    (void)column;
    (void)channel;
    (void)value;
}
