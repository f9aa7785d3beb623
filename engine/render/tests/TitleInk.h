// The ink box of drawn text, for comparing the engine's titles with Cairo's
// drawing of the same text: the rectangle of an image's pixels that carry
// ink, and Cairo's ink box of the text drawn with a font file at a pixel
// size (optionally outlined). Test helpers; any thread.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerImage.h"

namespace titleink {

struct Ink {
    int left = 0, top = 0, width = 0, height = 0;
};

// The rectangle of pixels whose sample 3 (alpha) is above zero.
inline Ink InkOf(const uint8_t* pixels, int width, int height, int stride) {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[size_t(y) * stride + size_t(x) * 4 + 3] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Ink{} : Ink{left, top, right - left + 1, bottom - top + 1};
}

// The ink of a BGRA image: its alpha above zero, or for a composited
// (opaque) frame its colour other than black.
inline Ink InkOf(const SXMediaPlayerImage* image, bool byColour = false) {
    unsigned int w = 0, h = 0;
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    EXPECT_EQ(image->GetWidth(&w), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(image->GetHeight(&h), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(image->GetPixelsPtrImmutable(&pixels, &capacity), SXMediaPlayerError::ERROR_OKAY);
    if (!byColour)
        return InkOf(pixels, int(w), int(h), int(w) * 4);
    std::vector<uint8_t> brightest(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i)
        brightest[i * 4 + 3] = std::max({pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]});
    return InkOf(brightest.data(), int(w), int(h), int(w) * 4);
}

// Cairo's ink box of the text drawn with the font file at the pixel size on
// a surface `surfaceWidth` wide; an empty box when the font cannot be read.
inline Ink CairoInk(const std::string& fontFile, float pixelHeight, float outline, const std::string& text,
                    int surfaceWidth = 1920) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0)
        return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surfaceWidth, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, pixelHeight);
    cairo_move_to(cr, 50, 200);
    cairo_text_path(cr, text.c_str());
    if (outline > 0) {
        // The renderer's outline width is the stroke's radius.
        cairo_set_line_width(cr, 2 * outline);
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_stroke_preserve(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const Ink ink =
        InkOf(cairo_image_surface_get_data(surface), surfaceWidth, 400, cairo_image_surface_get_stride(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ink;
}

}  // namespace titleink
