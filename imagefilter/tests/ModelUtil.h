// Helpers for the tests that hold filters against the Python models of
// filter_models.py, on ffmpeg-made frames, on the CPU and through GPU
// pipelines with side inputs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

// One frame of a lavfi source ("testsrc2", "mandelbrot", "smptehdbars", ...)
// of the size ("WxH") as raw pixels of the pixel format, after the filter
// chain vf when one is given.
inline std::string LavfiFrame(const kavro::testing::TempDir& dir, const std::string& name, const std::string& source,
                              const std::string& size, const std::string& pixfmt, const std::string& vf = "") {
    std::string path = dir.file(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", source + "=size=" + size + ":rate=1", "-frames:v", "1"};
    if (!vf.empty()) {
        args.push_back("-vf");
        args.push_back(vf);
    }
    for (const char* a : {"-pix_fmt", pixfmt.c_str(), "-f", "rawvideo"})
        args.push_back(a);
    args.push_back(path);
    EXPECT_TRUE(kavro::testing::ffmpeg(args));
    return kavro::testing::readFile(path);
}

// The colours of an RGBA frame with the alpha of a grey frame of its size.
inline std::string WithAlpha(std::string rgba, const std::string& grey) {
    for (size_t i = 0; i < grey.size() && i * 4 + 3 < rgba.size(); ++i)
        rgba[i * 4 + 3] = grey[i];
    return rgba;
}

// A frame of the source with the alpha of a grey frame of another source.
inline std::string FrameWithAlpha(const kavro::testing::TempDir& dir, const std::string& size,
                                  const std::string& source, const std::string& alpha) {
    return WithAlpha(LavfiFrame(dir, source + size + ".rgba", source, size, "rgba"),
                     LavfiFrame(dir, alpha + size + ".grey", alpha, size, "gray"));
}

// The rows of an interleaved image without their padding.
inline std::string TightBytes(const kil_image* image) {
    size_t row = size_t(image->width) * size_t(image->pixelstride);
    std::string bytes;
    for (int32_t y = 0; y < image->height; ++y)
        bytes.append(reinterpret_cast<const char*>(image->data) + size_t(y) * size_t(image->rowstride), row);
    return bytes;
}

// An 8-bit RGBA image with the tightly packed bytes.
inline kil_image* Rgba8(int32_t width, int32_t height, const std::string& bytes) {
    return ImageOf(Describe(height, width, 4, KIL_DATATYPE_8BIT), bytes);
}

// Element index of an interleaved image's first row, by its element size.
inline void SetElement(kil_image* image, size_t index, float v) {
    size_t size = size_t(image->pixelstride / image->channels);
    if (size == 1)
        image->data[index] = uint8_t(v);
    else if (size == 2)
        reinterpret_cast<uint16_t*>(image->data)[index] = uint16_t(v);
    else
        reinterpret_cast<float*>(image->data)[index] = v;
}

inline float ElementValue(const kil_image* image, size_t index) {
    size_t size = size_t(image->pixelstride / image->channels);
    if (size == 1)
        return image->data[index];
    if (size == 2)
        return reinterpret_cast<const uint16_t*>(image->data)[index];
    return reinterpret_cast<const float*>(image->data)[index];
}

// The models need numpy: the system's Python, which has it as a package.
constexpr const char* kModelPython = "/usr/bin/python3";

inline bool HaveModelPython() {
    return kavro::testing::run({kModelPython, "-c", "import numpy"}).exitCode == 0;
}

// Runs the model with the arguments (files in dir) and returns its float
// output file's values; empty when python3 is missing or the model fails.
inline std::vector<float> RunModel(const kavro::testing::TempDir& dir, std::vector<std::string> args,
                                   const std::string& output) {
    args.insert(args.begin(), {kModelPython, KIL_FILTER_MODELS});
    kavro::testing::ProcessResult r = kavro::testing::run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string bytes = kavro::testing::readFile(dir.file(output));
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The largest difference between an 8-bit RGBA image and model values, over
// the pixels whose flag is set (all without flags).
inline float MaxModelDiff(const kil_image* got, const std::vector<float>& want,
                          const std::string& flags = std::string()) {
    float worst = 0;
    EXPECT_EQ(want.size(), size_t(got->width) * size_t(got->height) * 4);
    if (want.size() != size_t(got->width) * size_t(got->height) * 4)
        return 1e9f;
    for (int32_t y = 0; y < got->height; ++y)
        for (int32_t x = 0; x < got->width; ++x) {
            size_t pixel = size_t(y) * size_t(got->width) + size_t(x);
            if (!flags.empty() && flags[pixel] == 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                float v = got->data[size_t(y) * size_t(got->rowstride) + size_t(x) * 4 + size_t(k)];
                worst = std::max(worst, std::fabs(v - want[pixel * 4 + size_t(k)]));
            }
        }
    return worst;
}

// Side inputs made inside a pipeline from its one input A: A is stored and
// loaded back as the background, the filter's own input is A flipped left to
// right; with a mask, A flipped top to bottom is stored and loaded as the
// mask, and the filter's input becomes A turned by 180 degrees.
struct SideInputChain {
    bool mask = false;

    // Pushes the markers and flips before the filter under test.
    void push(kil_pipeline* p, int32_t width, int32_t height) const {
        int32_t background = -1, index = -1;
        EXPECT_EQ(kil_pipeline_filter_store(p, &background), 0);
        int32_t maskSlot = -1;
        if (mask) {
            const float vflip[9] = {1, 0, 0, 0, -1, float(height), 0, 0, 1};
            kil_pipeline_filter_push_back(p, KIL_FILTER_GEOMMATRIX, &index);
            kil_pipeline_filter_configure(p, index, "matrix", const_cast<float*>(vflip));
            EXPECT_EQ(kil_pipeline_filter_store(p, &maskSlot), 0);
        }
        const float hflip[9] = {-1, 0, float(width), 0, 1, 0, 0, 0, 1};
        kil_pipeline_filter_push_back(p, KIL_FILTER_GEOMMATRIX, &index);
        kil_pipeline_filter_configure(p, index, "matrix", const_cast<float*>(hflip));
        EXPECT_EQ(kil_pipeline_filter_load(p, background, 1), 0);
        if (mask) {
            EXPECT_EQ(kil_pipeline_filter_load(p, maskSlot, 2), 0);
        }
    }

    // The filter's input for A (tightly packed 8-bit RGBA).
    std::string front(const std::string& a, int32_t width, int32_t height) const {
        std::string out(a.size(), '\0');
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                int32_t sy = mask ? height - 1 - y : y;
                std::memcpy(&out[(size_t(y) * width + x) * 4], &a[(size_t(sy) * width + (width - 1 - x)) * 4], 4);
            }
        return out;
    }

    // The mask for A.
    static std::string flipped(const std::string& a, int32_t width, int32_t height) {
        std::string out(a.size(), '\0');
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[size_t(y) * width * 4], &a[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
        return out;
    }
};
