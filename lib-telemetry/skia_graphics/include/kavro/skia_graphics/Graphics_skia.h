// The one drawing surface of the overlay engine: Graphics drawn with Cairo,
// either straight into a bitmap's pixels (the caller's frame, or an image's
// own) or into an OpenGL framebuffer of the current context, which is read
// into memory when the surface is made and written back when it goes.
//
// Bad numbers never spoil the rest of a frame: a primitive with a value Cairo
// would fail on (a non-finite coordinate, angle, translation or font size, an
// empty ellipse) draws nothing, text that is not UTF-8 is drawn with the bad
// bytes replaced, and a ResetClipRegion without its SetClipRegion is ignored.
// Text in a font too large to draw draws nothing and counts as a failed
// primitive, as does any primitive after which Cairo reports a failure; the
// context is then renewed (translation and clips kept), so one bad value
// costs that primitive only.
//
// Ownership: held by shared pointer; a surface keeps a reference to the
// pixels it draws into, never their memory. Threading: used on one thread at
// a time; an OpenGL surface on the thread whose context is current.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "kavro/skia_graphics/Graphics.h"
#include "kavro/skia_graphics/Primitives_skia.h"

namespace Kinetra {

class GraphicsSkia : public Graphics {
public:
    // Draws into the bitmap's pixels; an empty bitmap gives a surface that
    // draws nothing.
    explicit GraphicsSkia(const Bitmap& bitmap);
    // Draws into framebuffer `framebuffer` of the current OpenGL context,
    // width by height pixels, its first row the top one. Without a current
    // context, a complete framebuffer or a size within the bitmap bounds the
    // surface draws nothing.
    GraphicsSkia(int framebuffer, int width, int height);
    // Flushes; an OpenGL surface writes its pixels back to the framebuffer.
    ~GraphicsSkia() override;
    GraphicsSkia(const GraphicsSkia&) = delete;
    GraphicsSkia& operator=(const GraphicsSkia&) = delete;

    // Forgets the OpenGL state and empties the font cache.
    static void Shutdown();

    void DrawArc(const std::shared_ptr<Pen>& pen, const RectangleF& rect, float startAngle,
                 float sweepAngle) override;
    void DrawLine(const std::shared_ptr<Pen>& pen, float x1, float y1, float x2, float y2) override;
    void DrawPath(const std::shared_ptr<Pen>& pen, const std::shared_ptr<GraphicsPath>& path) override;
    void DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointI32>& points) override;
    void DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointF>& points) override;
    void DrawString(const std::string& text, const std::shared_ptr<Font>& font, const std::shared_ptr<Brush>& brush,
                    float x, float y, const std::shared_ptr<StringFormat>& format) override;
    void DrawString(const std::string& text, const std::shared_ptr<Font>& font, const std::shared_ptr<Brush>& brush,
                    const RectangleF& layout, const std::shared_ptr<StringFormat>& format) override;
    SizeF MeasureString(const std::string& text, const std::shared_ptr<Font>& font) override;
    SizeF MeasureString(const std::string& text, const std::shared_ptr<Font>& font, int maxWidth,
                        const std::shared_ptr<StringFormat>& format) override;
    void DrawImage(const std::shared_ptr<Image>& image, float x, float y,
                   const std::shared_ptr<ImageAttributes>& attributes) override;
    void DrawImage(const std::shared_ptr<Image>& image, float x, float y, float width, float height,
                   const std::shared_ptr<ImageAttributes>& attributes) override;
    void DrawRotatedImage(const std::shared_ptr<Image>& image, float x, float y, float pivotX, float pivotY,
                          float angle, const std::shared_ptr<ImageAttributes>& attributes) override;
    void DrawRectangle(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) override;
    void FillRectangle(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height) override;
    void DrawEllipse(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) override;
    void FillEllipse(const std::shared_ptr<Brush>& brush, const RectangleF& rect) override;
    void FillEllipse(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height) override;
    void FillPath(const std::shared_ptr<Brush>& brush, const std::shared_ptr<GraphicsPath>& path) override;
    void FillPie(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height, float startAngle,
                 float sweepAngle) override;
    void Clear(const Color& color) override;
    void TranslateTransform(float dx, float dy) override;
    void SetClipRegion(float x, float y, float width, float height) override;
    void ResetClipRegion() override;
    int FailedPrimitives() const override { return failures_; }

    // The Cairo context all drawing goes to (for tests and benchmarks).
    cairo_t* context() const { return cr_; }

private:
    struct Framebuffer;

    void Start(const Bitmap& bitmap);
    void Stroke(const Paint& paint);
    void Fill(const Paint& paint);
    // A rectangle or ellipse (sorted, nothing for a non-finite number or an
    // empty ellipse), stroked or filled.
    void Rectangle(const Paint* paint, bool stroke, float x, float y, float width, float height);
    void Ellipse(const Paint* paint, bool stroke, float x, float y, float width, float height);
    void DrawText(const FontSkia& font, const TextRun& run, double centreX, double baselineY);
    // Paints the source set up by the caller with the filter, at the
    // attributes' alpha when given.
    void PaintSource(const ImageAttributesSkia* attributes, cairo_filter_t filter);

    // Counts a failed primitive; when the context has failed (Cairo's
    // failures are sticky: a failed context draws nothing more), replaces
    // it with a fresh one carrying the translation and clips.
    void Failed();
    void Recover();
    // Around every primitive: a context failed before it is renewed first,
    // one that fails during it is counted and renewed after it.
    class Primitive;

    // A SetClipRegion not yet reset: the translation it saved and its
    // rectangle (empty when it clips everything away).
    struct Clip {
        double translateX = 0, translateY = 0;
        double x = 0, y = 0, width = 0, height = 0;
    };

    Bitmap target_;
    cairo_t* cr_ = nullptr;
    std::vector<Clip> clips_;
    double translateX_ = 0, translateY_ = 0;
    int failures_ = 0;
    std::unique_ptr<Framebuffer> framebuffer_;
};

}  // namespace Kinetra
