// Helpers shared by the image-filter tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "kavro/kil/kil_image.h"

// A description with the defaults and the given layout.
inline kil_image_intrinsics Describe(int32_t height, int32_t width, uint8_t channels, uint32_t datatype,
                                     uint32_t planar = 0, uint32_t subsampling = 0, int32_t rowstride = 0) {
    kil_image_intrinsics desc;
    std::memset(&desc, 0, sizeof desc);
    kil_initialize_intrinsics(&desc);
    desc.height = height;
    desc.width = width;
    desc.channels = channels;
    desc.datatype = datatype;
    desc.planar = planar;
    desc.subsampling = subsampling;
    desc.rowstride = rowstride;
    return desc;
}
