// Helpers of the tests that hold filters against reference models written
// in Python and against the GPU: model runs, element access, and a
// pipeline render of one configured filter in either run mode.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

// Runs the Python model with the arguments and returns the file it writes
// (its last argument), or "" after recording a test failure.
inline std::string RunModel(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    kavro::testing::ProcessResult r = kavro::testing::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? kavro::testing::readFile(args.back()) : std::string();
}

// The jobs of one model run (a Python start costs seconds on a loaded
// host): one line of fields each; the model reads the manifest named by its
// first argument and writes "done" to its second.
struct ModelJobs {
    std::string lines;
    void add(const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i)
            lines += (i ? " " : "") + fields[i];
        lines += "\n";
    }
    bool run(const std::string& script, const kavro::testing::TempDir& dir) const {
        std::string manifest = dir.file("jobs.txt");
        kavro::testing::writeFile(manifest, lines);
        return RunModel(script, {manifest, dir.file("done.txt")}) == "done";
    }
};

// Element i of an image's pixel rows as a float (rows may be padded).
inline float ElementAt(const kil_image* image, size_t i) {
    size_t per_row = size_t(image->width) * image->channels;
    size_t row = i / per_row, k = i % per_row;
    int32_t size = image->pixelstride / image->channels;
    const uint8_t* base = image->data + row * size_t(image->rowstride);
    if (size == 1)
        return base[k];
    if (size == 2)
        return reinterpret_cast<const uint16_t*>(base)[k];
    return reinterpret_cast<const float*>(base)[k];
}

// The largest difference between the image's elements and the packed
// values of the same element type in bytes, skipping pixels closer than
// border to an edge. A not-a-number counts as equal only to another.
inline double MaxElementDiff(const kil_image* image, const std::string& bytes, int border = 0) {
    int32_t size = image->pixelstride / image->channels;
    double worst = 0;
    size_t count = size_t(image->width) * image->height * image->channels;
    if (bytes.size() != count * size_t(size))
        return 1e30;
    for (size_t i = 0; i < count; ++i) {
        size_t pixel = i / image->channels;
        int x = int(pixel % size_t(image->width)), y = int(pixel / size_t(image->width));
        if (x < border || y < border || x >= image->width - border || y >= image->height - border)
            continue;
        double want;
        if (size == 1)
            want = uint8_t(bytes[i]);
        else if (size == 2) {
            uint16_t v;
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            want = v;
        } else {
            float v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            want = v;
        }
        double got = ElementAt(image, i);
        if (std::isnan(want) || std::isnan(got)) {
            if (std::isnan(want) != std::isnan(got))
                return 1e30;
            continue;
        }
        worst = std::max(worst, std::fabs(want - got));
    }
    return worst;
}

// A filter's output, the file its model writes, and how far they may
// differ.
struct ModelResult {
    std::string name;
    kil_image* out;
    std::string want;
    double tolerance;
};

// Holds every output against its model's file (after the model ran) and
// frees the outputs.
inline void CheckModelResults(std::vector<ModelResult>& results) {
    for (ModelResult& r : results) {
        EXPECT_LE(MaxElementDiff(r.out, kavro::testing::readFile(r.want)), r.tolerance) << r.name;
        kil_image_destroy(r.out);
    }
    results.clear();
}

// The image's pixel rows packed without padding.
inline std::string Packed(const kil_image* image) {
    std::string out;
    size_t row = size_t(image->width) * size_t(image->pixelstride);
    for (int y = 0; y < image->height; ++y)
        out.append(reinterpret_cast<const char*>(image->data) + size_t(y) * size_t(image->rowstride), row);
    return out;
}

// Configures the filter at the index of a pipeline.
using Configure = std::function<void(kil_pipeline*, int32_t)>;

// Renders one filter of the type, configured by the callback, in the run
// mode into a new image like the input.
inline kil_image* RenderOne(kil_filter_runmode mode, kil_filter_type type, const Configure& configure, kil_image* in) {
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    std::memset(out->data, 0, out->buffersize);
    kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
    EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    int32_t index = -1;
    EXPECT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0) << type << " " << kil_errstr();
    if (configure)
        configure(p, index);
    EXPECT_EQ(kil_pipeline_render(p, in, out), 0) << type << " " << kil_errstr();
    kil_pipeline_destroy(p);
    return out;
}

// Both images' elements at most tolerance apart, skipping the border.
inline double MaxImageDiff(const kil_image* a, const kil_image* b, int border = 0) {
    return MaxElementDiff(a, Packed(b), border);
}
