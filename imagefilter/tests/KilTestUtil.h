// Helpers shared by the image-filter tests.
#pragma once

#include <algorithm>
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

#include <string>
#include <vector>

#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

// A testsrc2 frame of the size ("WxH") as raw pixels of the ffmpeg pixel
// format, after the filter chain vf when one is given (it runs on rgba).
inline std::string TestFrame(const kavro::testing::TempDir& dir, const std::string& name, const std::string& size,
                             const std::string& pixfmt, const std::string& vf = "") {
    std::string path = dir.file(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=1", "-frames:v", "1"};
    if (!vf.empty()) {
        args.push_back("-vf");
        args.push_back("format=rgba," + vf);
    }
    for (const char* a : {"-pix_fmt", pixfmt.c_str(), "-f", "rawvideo"})
        args.push_back(a);
    args.push_back(path);
    EXPECT_TRUE(kavro::testing::ffmpeg(args));
    return kavro::testing::readFile(path);
}

// An image of the description holding a copy of the bytes (as many as fit).
inline kil_image* ImageOf(const kil_image_intrinsics& d, const std::string& bytes) {
    kil_image* image = kil_image_create(&d);
    if (image)
        std::memcpy(image->data, bytes.data(), std::min<size_t>(bytes.size(), image->buffersize));
    return image;
}

// A filter of the type in the CPU run mode over the images.
inline kil_filter_tag* CpuFilter(kil_filter_type type, kil_image* in, kil_image* out) {
    kil_filter_tag* f = kil_filter_create(type);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    return f;
}
