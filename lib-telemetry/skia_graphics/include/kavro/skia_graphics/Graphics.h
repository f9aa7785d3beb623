// The overlay engine's drawing interface: the value types every component
// uses (colours, points, rectangles, sizes, text alignment) and the abstract
// drawing objects and surface that components draw through.
//
// Components never make drawing objects themselves: GraphicsFactory
// (GraphicsFactory_skia.h) creates surfaces and objects and hands them out as
// shared pointers to these abstract types. The one implementation draws with
// Cairo (Graphics_skia.h, Primitives_skia.h).
//
// Units: surface pixels, x to the right and y downwards; angles in degrees,
// 0 pointing right and growing clockwise on screen; font sizes in points.
//
// Threading: nothing here takes a lock; callers serialize all creation and
// drawing (the overlay engine draws under one process-wide mutex).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kinetra {

// A colour as four channels, alpha first; each 0 to 255 (alpha 255 is
// opaque). Records keep what files say, so a channel may lie outside that
// range; drawing clamps it.
struct Color {
    int32_t a = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;

    Color() = default;
    Color(int32_t alpha, int32_t red, int32_t green, int32_t blue) : a(alpha), r(red), g(green), b(blue) {}
    bool operator==(const Color& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    static const Color Transparent;
    static const Color Black;
    static const Color White;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Yellow;
    static const Color Orange;
    static const Color Gray;
    static const Color SkyBlue;
    static const Color DarkBlue;
    static const Color DarkRed;
};

struct PointF {
    float x = 0;
    float y = 0;
};

struct PointI32 {
    int32_t x = 0;
    int32_t y = 0;
};

// The area from (x, y) to (x + width, y + height).
struct RectangleF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Returns: true when other lies wholly inside this rectangle, edges
    // included.
    bool Contains(const RectangleF& other) const {
        return other.x >= x && other.x <= x + width && other.x + other.width >= x &&
               other.x + other.width <= x + width && other.y >= y && other.y <= y + height &&
               other.y + other.height >= y && other.y + other.height <= y + height;
    }
};

struct SizeF {
    float width = 0;
    float height = 0;
};

enum StringAlignment : int32_t { Near = 0, Center = 1, Far = 2 };

// 0 is horizontal text, 1 vertical (turned 90 degrees clockwise); no other
// value is interpreted.
using StringFormatFlags = int32_t;
constexpr StringFormatFlags kStringFormatVertical = 1;

// A parameter of bitmap creation that is not interpreted; callers pass 0.
using PixelFormat = int32_t;
constexpr PixelFormat PixelFormatDefault = 0;

// Joins of a pen; no value has an effect.
enum LineJoin : int32_t { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };

// Font style bits.
enum FontStyle : int32_t { FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4 };

class Pen {
public:
    virtual ~Pen() = default;
    // Returns: the colour the pen was made with (never colour-order
    // exchanged).
    virtual Color GetColor() const = 0;
    virtual float GetWidth() const = 0;
    // No effect.
    virtual void SetLineJoin(LineJoin join) = 0;
};

class Brush {
public:
    virtual ~Brush() = default;
};

class Font {
public:
    virtual ~Font() = default;
};

class StringFormat {
public:
    virtual ~StringFormat() = default;
    virtual void setAlignment(StringAlignment alignment) = 0;
    virtual void setLineAlignment(StringAlignment alignment) = 0;
    virtual void setFormatFlags(StringFormatFlags flags) = 0;
};

class GraphicsPath {
public:
    virtual ~GraphicsPath() = default;
    virtual void AddLine(float x1, float y1, float x2, float y2) = 0;
    virtual void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle) = 0;
    virtual void CloseAllFigures() = 0;
};

class Image {
public:
    virtual ~Image() = default;
    // No effect.
    virtual void SetResolution(float x, float y) = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // No effect. Returns: false.
    virtual bool SavePng(const std::wstring& path) = 0;
    // No effect. Returns: false.
    virtual bool SaveJpg(const std::wstring& path) = 0;
};

class ImageAttributes {
public:
    virtual ~ImageAttributes() = default;
};

// A drawing surface. Coordinates are surface pixels after the current
// translation. A null drawing object draws nothing; a null format or null
// attributes count as the defaults.
class Graphics {
public:
    virtual ~Graphics() = default;

    // Strokes the arc of the ellipse inscribed in rect from startAngle over
    // sweepAngle, without lines to the centre.
    virtual void DrawArc(const std::shared_ptr<Pen>& pen, const RectangleF& rect, float startAngle,
                         float sweepAngle) = 0;
    virtual void DrawLine(const std::shared_ptr<Pen>& pen, float x1, float y1, float x2, float y2) = 0;
    virtual void DrawPath(const std::shared_ptr<Pen>& pen, const std::shared_ptr<GraphicsPath>& path) = 0;
    // Strokes p0 to p1, p1 to p2 and so on, one line each; fewer than two
    // points draw nothing.
    virtual void DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointI32>& points) = 0;
    virtual void DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointF>& points) = 0;
    // One line of UTF-8 text placed at a point by the format's alignments.
    virtual void DrawString(const std::string& text, const std::shared_ptr<Font>& font,
                            const std::shared_ptr<Brush>& brush, float x, float y,
                            const std::shared_ptr<StringFormat>& format) = 0;
    // Text wrapped at spaces and line feeds into the rectangle.
    virtual void DrawString(const std::string& text, const std::shared_ptr<Font>& font,
                            const std::shared_ptr<Brush>& brush, const RectangleF& layout,
                            const std::shared_ptr<StringFormat>& format) = 0;
    // Returns: the text's ink bounds widened by a third of the font size on
    // every side.
    virtual SizeF MeasureString(const std::string& text, const std::shared_ptr<Font>& font) = 0;
    // Returns: as above, width and height exchanged for a vertical format;
    // maxWidth is not consulted.
    virtual SizeF MeasureString(const std::string& text, const std::shared_ptr<Font>& font, int maxWidth,
                                const std::shared_ptr<StringFormat>& format) = 0;
    // The image unscaled with its top-left corner at (x, y).
    virtual void DrawImage(const std::shared_ptr<Image>& image, float x, float y,
                           const std::shared_ptr<ImageAttributes>& attributes) = 0;
    // The whole image into the rectangle, filtered when the size differs.
    virtual void DrawImage(const std::shared_ptr<Image>& image, float x, float y, float width, float height,
                           const std::shared_ptr<ImageAttributes>& attributes) = 0;
    // The image's point (pivotX, pivotY) lands on (x, y), turned by angle
    // degrees clockwise.
    virtual void DrawRotatedImage(const std::shared_ptr<Image>& image, float x, float y, float pivotX, float pivotY,
                                  float angle, const std::shared_ptr<ImageAttributes>& attributes) = 0;
    virtual void DrawRectangle(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) = 0;
    virtual void FillRectangle(const std::shared_ptr<Brush>& brush, float x, float y, float width,
                               float height) = 0;
    virtual void DrawEllipse(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) = 0;
    virtual void FillEllipse(const std::shared_ptr<Brush>& brush, const RectangleF& rect) = 0;
    virtual void FillEllipse(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height) = 0;
    // Fills with the winding rule.
    virtual void FillPath(const std::shared_ptr<Brush>& brush, const std::shared_ptr<GraphicsPath>& path) = 0;
    // The arc as DrawArc, closed through the centre of the ellipse.
    virtual void FillPie(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height,
                         float startAngle, float sweepAngle) = 0;
    // Replaces every pixel inside the current clip with the colour, without
    // blending.
    virtual void Clear(const Color& color) = 0;
    // Moves the origin; cumulative.
    virtual void TranslateTransform(float dx, float dy) = 0;
    // Saves the translation and clip, then narrows the clip to the
    // rectangle (not anti-aliased).
    virtual void SetClipRegion(float x, float y, float width, float height) = 0;
    // Restores what the latest SetClipRegion saved, translations made since
    // included; without a SetClipRegion to match it does nothing.
    virtual void ResetClipRegion() = 0;

    // Returns: how many primitives have failed on this surface so far (drawn
    // nothing because of a value the drawing library cannot take); later
    // primitives draw as if they had not been asked.
    virtual int FailedPrimitives() const { return 0; }
};

}  // namespace Kinetra
