// The only maker of surfaces and drawing objects of the overlay engine's
// drawing layer, the process-wide colour-order switch, and the picture file
// reader behind CreateBitmap(path).
//
// Colour order: Cairo stores a colour as bytes blue, green, red, alpha. With
// the switch on, every pen, brush and gradient colour is handed over with red
// and blue exchanged, and every picture read from a file has its red and blue
// bytes exchanged, so that the caller's buffer reads red, green, blue, alpha.
//
// Threading: all static; no locks. Initialize once before drawing, Shutdown
// once at the end; callers serialize everything in between.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/skia_graphics/Graphics.h"
#include "kavro/skia_graphics/Primitives_skia.h"

namespace Kinetra {

class GraphicsFactory {
public:
    static bool s_swizzleRgbaBgra;

    static void Initialize(bool swizzleRgbaBgra);
    // Forgets the OpenGL state and empties the font cache.
    static void Shutdown();

    // Returns: a surface drawing into the image's pixels (one that draws
    // nothing for an empty or null image).
    static std::shared_ptr<Graphics> CreateGraphics(const std::shared_ptr<Image>& image);
    // Returns: a surface over a framebuffer of the current OpenGL context.
    static std::shared_ptr<Graphics> CreateGraphics(int framebuffer, int width, int height);
    // Returns: an image over the caller's pixels (premultiplied, bytes blue,
    // green, red, alpha), rows `stride` bytes apart; neither copied nor freed.
    // A null pointer, a side below 1 or above the bound, or a stride below
    // width × 4 (or not a multiple of 4) gives the empty image (0 by 0).
    static std::shared_ptr<Image> CreateBitmap(int width, int height, int stride, PixelFormat format,
                                               unsigned char* pixels);
    // Returns: an image with its own transparent black pixels; the sizes are
    // truncated. A size that is not finite, below 1 or beyond the bound gives
    // the empty image.
    static std::shared_ptr<Image> CreateBitmap(double width, double height, PixelFormat format);
    // Returns: the picture decoded from the file (red and blue exchanged when
    // the switch is on); a file that cannot be read or recognised gives the
    // empty image, one that fails part way keeps its size.
    static std::shared_ptr<Image> CreateBitmap(const std::string& path, bool unused = false);
    static std::shared_ptr<Pen> CreatePen(const Color& color, float width);
    static std::shared_ptr<Pen> CreateLinearGradientPen(const PointF& start, const PointF& end,
                                                        const std::vector<Color>& colors, float width);
    static std::shared_ptr<Font> CreateFont2(const std::string& name, float size, int style);
    static std::shared_ptr<Brush> CreateSolidBrush(const Color& color);
    static std::shared_ptr<Brush> CreateLinearGradientBrush(const PointF& start, const PointF& end,
                                                            const Color& startColor, const Color& endColor);
    static std::shared_ptr<StringFormat> CreateStringFormat();
    static std::shared_ptr<GraphicsPath> CreateGraphicsPath();
    static std::shared_ptr<ImageAttributes> CreateImageAttributes(float opacity);
};

// The pixel layout decode_file produces: Cairo's native 32-bit one.
enum class ColorType { BGRA_8888 };

// Reads a PNG, JPEG, WebP, GIF (its first frame), BMP, ICO (its largest
// picture) or WBMP file, recognised by its content, into premultiplied
// pixels. Returns: false with the bitmap untouched when the file cannot be
// read, no reader knows it, or its size is out of bounds; false with the
// bitmap sized (and what was decoded in it) when decoding fails part way;
// true when all pixels were decoded.
bool decode_file(const std::string& path, Bitmap& bitmap, ColorType colorType);

}  // namespace Kinetra
