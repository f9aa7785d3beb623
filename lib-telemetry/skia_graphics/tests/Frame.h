// A frame of caller-owned BGRA pixels with a surface over it, and the
// measures the drawing tests compare with geometry: alpha sums, centroids,
// ink boxes and single pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/skia_graphics/GraphicsFactory_skia.h"

namespace overlay_test {

struct Pixel {
    int b = 0, g = 0, r = 0, a = 0;
};

class Frame {
public:
    Frame(int width, int height, int stride = 0)
        : width_(width), height_(height), stride_(stride ? stride : width * 4), pixels_(size_t(stride_) * height) {
        image_ = Kinetra::GraphicsFactory::CreateBitmap(width, height, stride_, Kinetra::PixelFormatDefault,
                                                        pixels_.data());
        graphics_ = Kinetra::GraphicsFactory::CreateGraphics(image_);
    }
    Kinetra::Graphics& g() { return *graphics_; }
    // Ends drawing (the surface flushes on destruction).
    void finish() { graphics_.reset(); }

    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<uint8_t>& bytes() { return pixels_; }
    Pixel at(int x, int y) const {
        const uint8_t* p = &pixels_[size_t(y) * stride_ + size_t(x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    // Sum of alpha / 255: the covered area in pixels.
    double area() const {
        double sum = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                sum += at(x, y).a / 255.0;
        return sum;
    }
    // Alpha-weighted centre of the pixels (pixel centres at +0.5).
    void centroid(double* cx, double* cy) const {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const double a = at(x, y).a;
                sum += a;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
            }
        *cx = sum ? sx / sum : 0;
        *cy = sum ? sy / sum : 0;
    }
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
        bool empty = true;
    };
    // The box of pixels with alpha above `threshold`.
    Box ink(int threshold = 0) const {
        Box b;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y).a > threshold) {
                    if (b.empty) {
                        b = Box{x, y, x + 1, y + 1, false};
                    }
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    }

private:
    int width_, height_, stride_;
    std::vector<uint8_t> pixels_;
    std::shared_ptr<Kinetra::Image> image_;
    std::shared_ptr<Kinetra::Graphics> graphics_;
};

}  // namespace overlay_test
