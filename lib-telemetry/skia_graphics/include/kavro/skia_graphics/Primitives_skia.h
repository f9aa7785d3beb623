// The drawing objects of the overlay engine's drawing layer, each the one
// implementation of an abstract type of Graphics.h: pens, brushes, fonts,
// string formats, paths, images and image attributes. Each prepares once, at
// creation, what the surface draws with (a paint: colour, gradient pattern,
// stroke width; a Cairo scaled font; a path; a bitmap), so drawing only hands
// ready objects to Cairo.
//
// Ownership: objects are held by shared pointer (GraphicsFactory makes
// them); each owns its Cairo pattern, font or pixels. An image made over the
// caller's pixels never frees them. Fonts loaded from files are cached
// process-wide until FontSkia::ClearFontCache.
//
// Threading: no locks; callers serialize all creation and drawing.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/skia_graphics/Graphics.h"

namespace Kinetra {

// Bounds of bitmaps: a side above kMaxBitmapSide, or more pixels than
// kMaxBitmapPixels (256 MiB of pixels), makes the empty image.
constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;
// The largest font size drawn, in pixels: no glyph taller than the largest
// bitmap is drawn (FreeType fails on sizes some way above it, and leaves
// the Cairo context it drew on failed).
constexpr double kMaxFontPixels = kMaxBitmapSide;

// Returns: true when width and height are finite, at least 1 once truncated,
// and within the bounds above. Takes doubles so that a size read from a file
// is checked before anything converts it to an integer.
bool BitmapSizeAllowed(double width, double height);

// Pixels in Cairo's native 32-bit layout: bytes blue, green, red, alpha in
// memory, premultiplied alpha. Empty, or backed by a Cairo image surface
// over its own pixels or over the caller's. Copies share the pixels.
class Bitmap {
public:
    bool empty() const { return !surface_; }
    int width() const;
    int height() const;
    size_t rowBytes() const;
    uint8_t* pixels() const;
    cairo_surface_t* surface() const { return surface_.get(); }

    // Own pixels, all transparent black. Returns: false (and the bitmap
    // stays as it was) for a size outside the bounds or without memory.
    bool allocPixels(int width, int height);
    // The caller's pixels, rows rowBytes apart; they are neither copied nor
    // freed. Returns: false (bitmap unchanged) for a null pointer, a side
    // below 1 or above the bound, or rows shorter than width * 4 or not a
    // multiple of 4 bytes apart.
    bool installPixels(int width, int height, size_t rowBytes, void* pixels);
    // Tells Cairo that the pixels were written directly.
    void notifyPixelsChanged() const;

private:
    std::shared_ptr<cairo_surface_t> surface_;
};

// A colour as Cairo takes it: unpremultiplied channels from 0 to 1.
struct CairoColor {
    double r = 0, g = 0, b = 0, a = 1;
};
// Returns: the colour with each channel clamped to 0..255, red and blue
// exchanged when swizzle is set.
CairoColor ToCairoColor(const Color& color, bool swizzle);

// What a pen strokes or a brush fills with: the colour (Cairo's default
// paint colour is opaque black), an optional gradient pattern that replaces
// it, and for pens the stroke width (0 is a one-pixel hairline).
struct Paint {
    CairoColor color;
    std::shared_ptr<cairo_pattern_t> shader;
    double strokeWidth = 0;
    bool drawable = true;  // false when nothing can be drawn (an infinite width)

    // Sets the paint as the context's source.
    void apply(cairo_t* cr) const;
};

class PenSkia : public Pen {
public:
    PenSkia(const Color& color, float width);
    Color GetColor() const override { return color_; }
    float GetWidth() const override { return width_; }
    void SetLineJoin(LineJoin) override {}
    const Paint& paint() const { return paint_; }

protected:
    Paint paint_;

private:
    Color color_;
    float width_;
};

// Strokes with a linear gradient through all colours, evenly spaced, the
// sequence repeating beyond the two points; reports the first colour
// (Transparent for an empty list, which strokes nothing).
class LinearGradientPenSkia : public PenSkia {
public:
    LinearGradientPenSkia(const PointF& start, const PointF& end, const std::vector<Color>& colors, float width);
};

class BrushSkia : public Brush {
public:
    const Paint& paint() const { return paint_; }

protected:
    Paint paint_;
};

class SolidBrushSkia : public BrushSkia {
public:
    explicit SolidBrushSkia(const Color& color);
};

// Fills with a linear gradient from start to end; the end colours continue
// beyond the two points. Text drawn with it is opaque black.
class LinearGradientBrushSkia : public BrushSkia {
public:
    LinearGradientBrushSkia(const PointF& start, const PointF& end, const Color& startColor, const Color& endColor);
};

// One line of text laid out with a font: glyphs positioned from the origin
// on the baseline, the ink bounds (top negative above the baseline) and the
// advance.
struct TextRun {
    std::vector<cairo_glyph_t> glyphs;
    double left = 0, top = 0, right = 0, bottom = 0;
    double advance = 0;
};

class FontSkia : public Font {
public:
    static const std::string s_filePrefix;  // "FILE://"
    static const float s_fontscalar;        // points to pixels at 96 dots per inch

    // name: a family name, or "FILE://" (any letter case) and a file name in
    // the engine's fonts folder. size in points; style: FontStyle bits.
    FontSkia(const std::string& name, float size, int style);
    ~FontSkia() override;
    FontSkia(const FontSkia&) = delete;
    FontSkia& operator=(const FontSkia&) = delete;

    // Releases every cached typeface; fonts made already keep theirs.
    static void ClearFontCache();

    const std::string& name() const { return name_; }
    float size() const { return size_; }
    int style() const { return style_; }
    // Returns: false for a size that cannot be drawn (not finite, not above
    // 0, or above kMaxFontPixels once in pixels): such a font draws nothing
    // and measures as empty text.
    bool drawable() const { return scaledFont_ != nullptr; }
    // Returns: true when the size is beyond what can be drawn (a drawing
    // with it fails), not merely empty.
    bool oversized() const { return oversized_; }
    // The Cairo font text is drawn and measured with (null when not
    // drawable); the font keeps its reference.
    cairo_scaled_font_t* scaledFont() const { return scaledFont_; }
    // The family the font resolved to (for logs and tests).
    std::string familyName() const;
    // Returns: the text (bad UTF-8 replaced) laid out along the baseline.
    TextRun Layout(const std::string& text) const;
    // Returns: descent − ascent + leading, in pixels.
    double lineSpacing() const { return lineSpacing_; }
    // Draws the run with its pen position at (x, y) on the baseline, in the
    // colour already set as the context's source, underlined when the style
    // asks for it.
    void Draw(cairo_t* cr, const TextRun& run, double x, double y) const;

private:
    std::string name_;
    float size_;
    int style_;
    cairo_font_face_t* face_ = nullptr;        // one reference
    cairo_scaled_font_t* scaledFont_ = nullptr;  // one reference, null when not drawable
    bool oversized_ = false;
    double lineSpacing_ = 0;
    double underlinePosition_ = 0;   // of the line's centre, below the baseline
    double underlineThickness_ = 0;
};

class StringFormatSkia : public StringFormat {
public:
    void setAlignment(StringAlignment alignment) override { alignment_ = alignment; }
    void setLineAlignment(StringAlignment alignment) override { lineAlignment_ = alignment; }
    void setFormatFlags(StringFormatFlags flags) override { flags_ = flags; }
    StringAlignment alignment() const { return alignment_; }
    StringAlignment lineAlignment() const { return lineAlignment_; }
    StringFormatFlags formatFlags() const { return flags_; }

private:
    StringAlignment alignment_ = Near;
    StringAlignment lineAlignment_ = Near;
    StringFormatFlags flags_ = 0;
};

class GraphicsPathSkia : public GraphicsPath {
public:
    // A straight line; the first one of a new path moves to (x1, y1),
    // later ones join it with a line. A non-finite number adds nothing.
    void AddLine(float x1, float y1, float x2, float y2) override;
    // An elliptical arc, joined to the current point by a line or beginning
    // the path. A non-finite number adds nothing.
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle) override;
    // Closes the current figure.
    void CloseAllFigures() override;

    // Appends the path to the context's current path.
    void Append(cairo_t* cr) const;
    bool empty() const { return ops_.empty(); }

    enum class Op : uint8_t { Move, Line, Curve, Close };
    struct Element {
        Op op;
        double p[6];
    };
    const std::vector<Element>& elements() const { return ops_; }

private:
    void MoveTo(double x, double y);
    void LineTo(double x, double y);

    std::vector<Element> ops_;
    bool newFigure_ = true;
};

class ImageSkia : public Image {
public:
    void SetResolution(float, float) override {}
    int32_t getWidth() const override { return width_; }
    int32_t getHeight() const override { return height_; }
    bool SavePng(const std::wstring&) override { return false; }
    bool SaveJpg(const std::wstring&) override { return false; }

    Bitmap& bitmap() { return bitmap_; }
    const Bitmap& bitmap() const { return bitmap_; }
    // Takes the size from the bitmap (0 by 0 when it is empty).
    void setSizeFromBitmap() {
        width_ = bitmap_.empty() ? 0 : bitmap_.width();
        height_ = bitmap_.empty() ? 0 : bitmap_.height();
    }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    Bitmap bitmap_;
};

class ImageAttributesSkia : public ImageAttributes {
public:
    // opacity is clamped to 0..1 (not a number counts as 0).
    explicit ImageAttributesSkia(float opacity);
    float opacity() const { return opacity_; }
    // Returns: round(opacity × 255), halves away from zero.
    int alpha() const { return alpha_; }

private:
    float opacity_;
    int alpha_;
};

}  // namespace Kinetra
