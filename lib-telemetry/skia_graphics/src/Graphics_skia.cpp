/*
 * Draws shapes, text and pictures through a Cairo context onto a bitmap, or onto an OpenGL
 * framebuffer that is read into memory at construction and written back by the destructor. A
 * drawing method typically opens a Primitive guard, casts its arguments to this library's own
 * types, draws nothing for null or non-finite ones, and ends in Stroke, Fill, DrawText or
 * PaintSource. An error sticks to a Cairo context, so the guard counts it and has Recover build a
 * new one. For that, clips_ and the running translation mirror the context and must change
 * together with it.
 */
#include "kavro/skia_graphics/Graphics_skia.h"

// Has to stand before the GL headers: glext.h declares functions such as glBindFramebuffer only
// when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "src/Geometry.h"

namespace Kinetra {

using geometry::Finite;

// The components stand in the order alpha, red, green, blue, as Orange shows with 255, then 255,
// 165, 0.
const Color Color::Transparent{0, 0, 0, 0};
const Color Color::Black{255, 0, 0, 0};
const Color Color::White{255, 255, 255, 255};
const Color Color::Red{255, 255, 0, 0};
const Color Color::Green{255, 0, 255, 0};
const Color Color::Blue{255, 0, 0, 255};
const Color Color::Yellow{255, 255, 255, 0};
const Color Color::Orange{255, 255, 165, 0};
const Color Color::Gray{255, 128, 128, 128};
const Color Color::SkyBlue{255, 135, 206, 235};
const Color Color::DarkBlue{255, 0, 0, 139};
const Color Color::DarkRed{255, 139, 0, 0};

namespace {

// High filter quality for scaled and turned pictures: Cairo's best filter
// (a cubic convolution), dearer than its bilinear "good" one.
constexpr cairo_filter_t kHighQuality = CAIRO_FILTER_BEST;

// Gives null for a null pen as well as for one of a foreign type, so callers need a single test
// before they draw nothing.
const Paint* PaintOf(const Pen* pen) {
    const auto* p = dynamic_cast<const PenSkia*>(pen);
    return p ? &p->paint() : nullptr;
}

const Paint* PaintOf(const Brush* brush) {
    const auto* b = dynamic_cast<const BrushSkia*>(brush);
    return b ? &b->paint() : nullptr;
}

// The default format: alignments Near, horizontal.
const StringFormatSkia& FormatOf(const std::shared_ptr<StringFormat>& format) {
    static const StringFormatSkia kDefault;
    const auto* f = dynamic_cast<const StringFormatSkia*>(format.get());
    return f ? *f : kDefault;
}

bool Vertical(const StringFormatSkia& format) {
    return format.formatFlags() == kStringFormatVertical;
}

// A full turn becomes eight curves of 45 degrees, starting at the rightmost point. Closing the
// path makes a stroke join there instead of ending in two caps.
void AppendEllipse(cairo_t* cr, const geometry::Box& box) {
    geometry::EmitArc(
        box.x, box.y, box.width, box.height, 0, 360, [cr](double x, double y) { cairo_move_to(cr, x, y); },
        [cr](double x1, double y1, double x2, double y2, double x3, double y3) {
            cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
        });
    cairo_close_path(cr);
}

// Appends the arc; `joined` joins it to the current point with a line.
void AppendArc(cairo_t* cr, const geometry::Box& box, double start, double sweep, bool joined) {
    geometry::EmitArc(
        box.x, box.y, box.width, box.height, start, sweep,
        [cr, joined](double x, double y) { joined ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y); },
        [cr](double x1, double y1, double x2, double y2, double x3, double y3) {
            cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
        });
}

// Turns the context by 90 degrees clockwise about (x, y).
void TurnAbout(cairo_t* cr, double x, double y) {
    cairo_translate(cr, x, y);
    cairo_rotate(cr, geometry::kPi / 2);
    cairo_translate(cr, -x, -y);
}

// The empty surface every surface without pixels draws into.
Bitmap NoPixels() {
    return Bitmap();
}

// The process-wide OpenGL state: whether the current context has answered.
bool s_glReady = false;

// glGetString gives null when no context is current. A failure is not remembered, so a later call
// may succeed, and an earlier success is tested again, because the context may be gone by the time
// a surface is destroyed.
bool GlAvailable() {
    if (!s_glReady) {
        s_glReady = glGetString(GL_VERSION) != nullptr;
    }
    return s_glReady && glGetString(GL_VERSION) != nullptr;
}

}  // namespace

// A framebuffer's pixels read into memory, written back on destruction.
struct GraphicsSkia::Framebuffer {
    GLuint id = 0;
    int width = 0, height = 0;
    // The bitmap drawn on is installed over this memory, so it has to stay alive until the
    // destructor has uploaded it.
    std::unique_ptr<uint8_t[]> pixels;
};

namespace {

// Saves the pixel-transfer state that reading and writing pixels changes,
// and puts it back afterwards.
class PixelTransferState {
public:
    // Has to be built before any binding is changed, since it records what is bound at that
    // moment. It then sets a known state: a bound pixel buffer would make GL read the memory
    // pointers as offsets, and the scissor test and sRGB conversion would alter the blit. The
    // texture binding is that of the active unit, which must stay the same until destruction.
    PixelTransferState() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        for (size_t i = 0; i < kStoreNames.size(); ++i) {
            glGetIntegerv(kStoreNames[i], &stores_[i]);
        }
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
        srgb_ = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (GLenum name : kStoreNames) {
            // Alignment 4 always fits rows of four-byte pixels; zero for the others means tightly
            // packed rows with nothing skipped.
            glPixelStorei(name, name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT ? 4 : 0);
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    ~PixelTransferState() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer_);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        for (size_t i = 0; i < kStoreNames.size(); ++i) {
            glPixelStorei(kStoreNames[i], stores_[i]);
        }
        scissor_ ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        srgb_ ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    }
    // A copy would put the saved state back a second time, at some later moment.
    PixelTransferState(const PixelTransferState&) = delete;
    PixelTransferState& operator=(const PixelTransferState&) = delete;

private:
    static constexpr std::array<GLenum, 10> kStoreNames{
        GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,   GL_UNPACK_ALIGNMENT,
        GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES};
    GLint read_ = 0, draw_ = 0, packBuffer_ = 0, unpackBuffer_ = 0, texture_ = 0;
    std::array<GLint, 10> stores_{};
    GLboolean scissor_ = GL_FALSE, srgb_ = GL_FALSE;
};

}  // namespace

GraphicsSkia::GraphicsSkia(const Bitmap& bitmap) {
    Start(bitmap);
}

// Any failed step leaves framebuffer_ null, and the surface then draws nothing and writes nothing
// back. The GL state is restored at the end of the block, before Start runs.
GraphicsSkia::GraphicsSkia(int framebuffer, int width, int height) {
    Bitmap pixels;
    if (framebuffer >= 0 && BitmapSizeAllowed(width, height) && GlAvailable()) {
        auto fb = std::make_unique<Framebuffer>();
        fb->id = static_cast<GLuint>(framebuffer);
        fb->width = width;
        fb->height = height;
        PixelTransferState state;
        GLint bound = -1;
        // Zero names the default framebuffer, for which glIsFramebuffer answers false, so it is
        // let through separately. Other names are tested first, because binding an unknown one is
        // an error or creates an object, depending on the profile.
        if (fb->id == 0 || glIsFramebuffer(fb->id)) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->id);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        }
        if (bound == framebuffer && glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            // A failed allocation gives null rather than an exception and ends in the empty
            // surface. The cast comes first so that the product is formed in size_t.
            fb->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
        }
        if (fb->pixels) {
            // Rows as they come: the framebuffer's first row is the top one.
            glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, fb->pixels.get());
            if (pixels.installPixels(width, height, static_cast<size_t>(width) * 4, fb->pixels.get())) {
                // Moving the pointer does not move the pixel memory, so the bitmap installed over
                // it stays valid.
                framebuffer_ = std::move(fb);
            }
        }
    }
    Start(framebuffer_ ? pixels : NoPixels());
}

// Both constructors and Recover come through here, so each context begins with the same settings.
// Clips and translation are not set here; Recover adds them afterwards.
void GraphicsSkia::Start(const Bitmap& bitmap) {
    target_ = bitmap;
    if (target_.empty()) {
        // Cairo's nil surface of 0 by 0 pixels: everything draws nothing.
        cairo_surface_t* none = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
        cr_ = cairo_create(none);
        // The context holds its own reference to the surface, so this one can be dropped at once.
        cairo_surface_destroy(none);
    } else {
        cr_ = cairo_create(target_.surface());
    }
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    // With a limit of 4, joins sharper than about 29 degrees (twice the arcsine of 1/4) are
    // bevelled instead of drawn as a long spike.
    cairo_set_miter_limit(cr_, 4);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

// Guards one public call: an error left from before is cleared on entry, so that it cannot silence
// this call, and one raised by the call is counted on exit. It must be the first local, so that
// its destructor sees the final status. A guarded method may call another only outside a
// cairo_save of its own, because Recover brings back only the saves that belong to clips.
class GraphicsSkia::Primitive {
public:
    explicit Primitive(GraphicsSkia& g) : g_(g) {
        if (cairo_status(g_.cr_) != CAIRO_STATUS_SUCCESS) {
            g_.Failed();
        }
    }
    ~Primitive() {
        if (cairo_status(g_.cr_) != CAIRO_STATUS_SUCCESS) {
            g_.Failed();
        }
    }
    Primitive(const Primitive&) = delete;
    Primitive& operator=(const Primitive&) = delete;

private:
    GraphicsSkia& g_;
};

// Counts the failure and replaces the context only if it is in error. After that the status is
// good again, so an outer guard does not count the same error twice.
void GraphicsSkia::Failed() {
    ++failures_;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        Recover();
    }
}

// Rebuilds the context over the same bitmap, then replays the clips from oldest to newest and
// finally the current translation. With a clip set at translation 10 and a second at 15, the saved
// states hold 10 and 15 again, so later ResetClipRegion calls unwind as if nothing had happened.
void GraphicsSkia::Recover() {
    cairo_destroy(cr_);
    // Start assigns its argument to target_, so it is given a copy rather than target_ itself.
    const Bitmap target = target_;
    Start(target);
    // Each clip saved the translation it was set under, which its reset
    // puts back.
    for (const Clip& clip : clips_) {
        cairo_identity_matrix(cr_);
        cairo_translate(cr_, clip.translateX, clip.translateY);
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, clip.x, clip.y, clip.width, clip.height);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_clip(cr_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, translateX_, translateY_);
}

// Undoes one save for each open clip, then flushes, so that the pixels are complete in memory
// before GL reads them. Framebuffer names belong to a context, so the one current here has to be
// the one the constructor read from.
GraphicsSkia::~GraphicsSkia() {
    for (size_t i = 0; i < clips_.size(); ++i) {
        cairo_restore(cr_);
    }
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_destroy(cr_);
    if (framebuffer_ && GlAvailable()) {
        const Framebuffer& fb = *framebuffer_;
        PixelTransferState state;
        GLuint texture = 0, source = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fb.width, fb.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, fb.pixels.get());
        glGenFramebuffers(1, &source);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb.id);
        // The upload goes through a temporary texture and a blit of equal size, row 0 to row 0,
        // which matches the order in which the constructor read the rows. Only colour is written;
        // depth and stencil stay as they were.
        glBlitFramebuffer(0, 0, fb.width, fb.height, 0, 0, fb.width, fb.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The temporary objects are deleted while state is still alive, so its destructor then
        // binds the caller's objects again.
        glDeleteFramebuffers(1, &source);
        glDeleteTextures(1, &texture);
        glFlush();
    }
}

// Forgets that GL has answered, so the next framebuffer surface asks again, and empties the font
// cache.
void GraphicsSkia::Shutdown() {
    s_glReady = false;
    FontSkia::ClearFontCache();
}

// ---------------------------------------------------------------- strokes and fills

void GraphicsSkia::Stroke(const Paint& paint) {
    if (!paint.drawable) {
        cairo_new_path(cr_);
        return;
    }
    paint.apply(cr_);
    if (paint.strokeWidth > 0) {
        cairo_set_line_width(cr_, paint.strokeWidth);
        cairo_stroke(cr_);
        return;
    }
    // The hairline: one device pixel wide whatever the transformation.
    cairo_save(cr_);
    // Cairo keeps path points in device space and fixes the source when it is set, so resetting
    // the matrix now changes only the pen: the shape and a gradient stay where they were.
    cairo_identity_matrix(cr_);
    cairo_set_line_width(cr_, 1.0);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void GraphicsSkia::Fill(const Paint& paint) {
    paint.apply(cr_);
    cairo_fill(cr_);
}

void GraphicsSkia::DrawArc(const std::shared_ptr<Pen>& pen, const RectangleF& rect, float startAngle,
                           float sweepAngle) {
    Primitive primitive(*this);
    const Paint* paint = PaintOf(pen.get());
    const geometry::Box box = geometry::Sorted(rect.x, rect.y, rect.width, rect.height);
    // The box may have been sorted from non-finite numbers; Finite is tested before its sides are.
    // An empty box or a zero sweep draws nothing, not even a dot.
    if (!paint || !Finite(rect.x, rect.y, rect.width, rect.height, startAngle, sweepAngle) || box.width <= 0 ||
        box.height <= 0 || sweepAngle == 0) {
        return;
    }
    cairo_new_path(cr_);
    // From a full turn on, the start angle no longer matters, and a closed ellipse avoids caps
    // where the ends meet.
    if (std::fabs(sweepAngle) >= 360) {
        AppendEllipse(cr_, box);
    } else {
        AppendArc(cr_, box, startAngle, sweepAngle, false);
    }
    Stroke(*paint);
}

void GraphicsSkia::DrawLine(const std::shared_ptr<Pen>& pen, float x1, float y1, float x2, float y2) {
    Primitive primitive(*this);
    const Paint* paint = PaintOf(pen.get());
    if (!paint || !Finite(x1, y1, x2, y2)) {
        return;
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    Stroke(*paint);
}

void GraphicsSkia::DrawPath(const std::shared_ptr<Pen>& pen, const std::shared_ptr<GraphicsPath>& path) {
    Primitive primitive(*this);
    const Paint* paint = PaintOf(pen.get());
    const auto* p = dynamic_cast<const GraphicsPathSkia*>(path.get());
    if (!paint || !p || p->empty()) {
        return;
    }
    cairo_new_path(cr_);
    p->Append(cr_);
    Stroke(*paint);
}

// Each segment is a stroke of its own, so corners get caps rather than joins, and a translucent
// pen covers shared points twice. Fewer than two points draw nothing; starting at 1 also keeps an
// empty list from wrapping the index.
void GraphicsSkia::DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointI32>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        DrawLine(pen, static_cast<float>(points[i - 1].x), static_cast<float>(points[i - 1].y),
                 static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
}

void GraphicsSkia::DrawLines(const std::shared_ptr<Pen>& pen, const std::vector<PointF>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        DrawLine(pen, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
}

// Negative sides are turned round first: x 10 with width -4 covers 6 to 10. Unlike Ellipse, a zero
// side is let through, so a stroked rectangle without width still shows as a line.
void GraphicsSkia::Rectangle(const Paint* paint, bool stroke, float x, float y, float width, float height) {
    Primitive primitive(*this);
    if (!paint || !Finite(x, y, width, height)) {
        return;
    }
    const geometry::Box box = geometry::Sorted(x, y, width, height);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
    stroke ? Stroke(*paint) : Fill(*paint);
}

// Shared by the outline and the filled form; paint is null when the pen or brush was unusable.
// Empty ellipses are refused here, while the matrix is never scaled for the others.
void GraphicsSkia::Ellipse(const Paint* paint, bool stroke, float x, float y, float width, float height) {
    Primitive primitive(*this);
    const geometry::Box box = geometry::Sorted(x, y, width, height);
    if (!paint || !Finite(x, y, width, height) || box.width <= 0 || box.height <= 0) {
        return;
    }
    cairo_new_path(cr_);
    AppendEllipse(cr_, box);
    stroke ? Stroke(*paint) : Fill(*paint);
}

void GraphicsSkia::DrawRectangle(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) {
    Rectangle(PaintOf(pen.get()), true, x, y, width, height);
}

void GraphicsSkia::FillRectangle(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height) {
    Rectangle(PaintOf(brush.get()), false, x, y, width, height);
}

void GraphicsSkia::DrawEllipse(const std::shared_ptr<Pen>& pen, float x, float y, float width, float height) {
    Ellipse(PaintOf(pen.get()), true, x, y, width, height);
}

void GraphicsSkia::FillEllipse(const std::shared_ptr<Brush>& brush, const RectangleF& rect) {
    FillEllipse(brush, rect.x, rect.y, rect.width, rect.height);
}

void GraphicsSkia::FillEllipse(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height) {
    Ellipse(PaintOf(brush.get()), false, x, y, width, height);
}

void GraphicsSkia::FillPath(const std::shared_ptr<Brush>& brush, const std::shared_ptr<GraphicsPath>& path) {
    Primitive primitive(*this);
    const Paint* paint = PaintOf(brush.get());
    const auto* p = dynamic_cast<const GraphicsPathSkia*>(path.get());
    if (!paint || !p || p->empty()) {
        return;
    }
    cairo_new_path(cr_);
    p->Append(cr_);
    Fill(*paint);
}

// The path runs from the centre by a straight line to the start of the arc, along it and back. A
// sweep of a full turn or more fills the whole ellipse, which needs no centre point.
void GraphicsSkia::FillPie(const std::shared_ptr<Brush>& brush, float x, float y, float width, float height,
                           float startAngle, float sweepAngle) {
    Primitive primitive(*this);
    const Paint* paint = PaintOf(brush.get());
    const geometry::Box box = geometry::Sorted(x, y, width, height);
    if (!paint || !Finite(x, y, width, height, startAngle, sweepAngle) || box.width <= 0 || box.height <= 0 ||
        sweepAngle == 0) {
        return;
    }
    cairo_new_path(cr_);
    if (std::fabs(sweepAngle) >= 360) {
        AppendEllipse(cr_, box);
    } else {
        cairo_move_to(cr_, box.x + box.width / 2, box.y + box.height / 2);
        AppendArc(cr_, box, startAngle, sweepAngle, true);
        cairo_close_path(cr_);
    }
    Fill(*paint);
}

void GraphicsSkia::Clear(const Color& color) {
    Primitive primitive(*this);
    const CairoColor c = ToCairoColor(color, false);
    cairo_save(cr_);
    // SOURCE replaces the pixels, alpha included, so clearing with a transparent colour erases;
    // the default operator would leave them unchanged. The paint still stays within the current
    // clip.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// ---------------------------------------------------------------- transformation and clip

void GraphicsSkia::TranslateTransform(float dx, float dy) {
    Primitive primitive(*this);
    if (Finite(dx, dy)) {
        cairo_translate(cr_, dx, dy);
        translateX_ += dx;
        translateY_ += dy;
    }
}

// Clips nest: each cuts down the one before, and the save made here is what ResetClipRegion
// restores. The clip is recorded before Cairo is called, so if a call fails, Recover replays this
// one too.
void GraphicsSkia::SetClipRegion(float x, float y, float width, float height) {
    Primitive primitive(*this);
    Clip clip{translateX_, translateY_, 0, 0, 0, 0};
    if (Finite(x, y, width, height)) {
        const geometry::Box box = geometry::Sorted(x, y, width, height);
        clip.x = box.x;
        clip.y = box.y;
        clip.width = box.width;
        clip.height = box.height;
    }
    // A rectangle that is not one clips everything away.
    clips_.push_back(clip);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, clip.x, clip.y, clip.width, clip.height);
    // Without antialiasing the clip takes whole pixels, so neighbouring regions leave no
    // half-covered seam. The setting is put back for the drawing that follows.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

// Removes only the newest clip, and with it any translation made since that clip was set. Without
// a clip it does nothing, since an unmatched cairo_restore would put the context in error.
void GraphicsSkia::ResetClipRegion() {
    Primitive primitive(*this);
    if (!clips_.empty()) {
        cairo_restore(cr_);
        translateX_ = clips_.back().translateX;
        translateY_ = clips_.back().translateY;
        clips_.pop_back();
    }
}

// ---------------------------------------------------------------- text

void GraphicsSkia::DrawText(const FontSkia& font, const TextRun& run, double centreX, double baselineY) {
    // Text is centred on x by its advance.
    font.Draw(cr_, run, centreX - run.advance / 2, baselineY);
}

namespace {

// The brush's colour (opaque black for a gradient brush) as the source.
void SetTextColour(cairo_t* cr, const Brush* brush) {
    const Paint* paint = PaintOf(brush);
    const CairoColor c = paint ? paint->color : CairoColor{};
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Splits at the separator; a run of separators counts as one, a leading or
// trailing one gives an empty first or last piece.
std::vector<std::string> SplitRuns(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    bool afterSeparator = false;
    for (char c : text) {
        if (c == separator) {
            if (!afterSeparator) {
                pieces.push_back(piece);
                piece.clear();
            }
            afterSeparator = true;
        } else {
            piece += c;
            afterSeparator = false;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

double InkWidth(const TextRun& run) {
    return run.right - run.left;
}

}  // namespace

void GraphicsSkia::DrawString(const std::string& text, const std::shared_ptr<Font>& font,
                              const std::shared_ptr<Brush>& brush, float x, float y,
                              const std::shared_ptr<StringFormat>& format) {
    Primitive primitive(*this);
    const auto* f = dynamic_cast<const FontSkia*>(font.get());
    // Text in an oversized font counts as a failure, although no Cairo call has gone wrong; an
    // empty text does not count.
    if (f && f->oversized() && !text.empty()) {
        ++failures_;
    }
    if (!f || !f->drawable() || !Finite(x, y)) {
        return;
    }
    const StringFormatSkia& fmt = FormatOf(format);
    const TextRun run = f->Layout(text);
    // A margin of a third of the font size surrounds the ink. At size 12 it is 4, so ink of 40 by
    // 9 takes a box of 48 by 17, the size MeasureString reports.
    const double m = f->size() / 3.0;
    const double w = run.right - run.left + 2 * m;
    const double h = run.bottom - run.top + 2 * m;
    // X is the centre of the text, because DrawText centres on it. Near with a box 48 wide gives x
    // + 24, so the ink begins about 4 to the right of x.
    double X = x;
    if (fmt.alignment() == Near) {
        X = x + w / 2;
    } else if (fmt.alignment() == Far) {
        X = x - w / 2;
    }
    // Y is a baseline. With ink 9 high in a box of 17, Near gives y + 4.5 + 8.5 = y + 13, Center y
    // + 4.5, and Far y - 4, which leaves the margin between the text and y.
    double Y = y + (run.bottom - run.top) / 2;
    const bool vertical = Vertical(fmt);
    // After the turn a growing Y moves to the left on screen, so the sign is reversed to keep Near
    // on the right of the anchor.
    const double lineShift = vertical ? -h / 2 : h / 2;
    if (fmt.lineAlignment() == Near) {
        Y += lineShift;
    } else if (fmt.lineAlignment() == Far) {
        Y -= lineShift;
    }
    cairo_save(cr_);
    SetTextColour(cr_, brush.get());
    if (vertical) {
        TurnAbout(cr_, x, y);
    }
    DrawText(*f, run, X, Y);
    cairo_restore(cr_);
}

void GraphicsSkia::DrawString(const std::string& text, const std::shared_ptr<Font>& font,
                              const std::shared_ptr<Brush>& brush, const RectangleF& layout,
                              const std::shared_ptr<StringFormat>& format) {
    Primitive primitive(*this);
    const auto* f = dynamic_cast<const FontSkia*>(font.get());
    if (f && f->oversized() && !text.empty()) {
        ++failures_;
    }
    if (text.empty() || !f || !f->drawable() || !Finite(layout.x, layout.y, layout.width, layout.height)) {
        return;
    }
    const StringFormatSkia& fmt = FormatOf(format);
    const bool vertical = Vertical(fmt);
    const double m = f->size() / 3.0;
    const double x0 = layout.x + m, y0 = layout.y + m;
    // Vertical lines run down the rectangle, so its height limits their length and its width holds
    // the stack of lines. At size 12, a side of 100 leaves 92.
    const double lineWidth = (vertical ? layout.height : layout.width) - 2 * m;
    const double areaHeight = (vertical ? layout.width : layout.height) - 2 * m;

    // Greedy filling, word by word; a word wider than the line stays whole.
    std::vector<TextRun> lines;
    // Runs of line breaks count as one and empty lines are dropped below, so blank lines take up
    // no height.
    for (const std::string& piece : SplitRuns(text, '\n')) {
        std::string line;
        TextRun lineRun;
        bool first = true;
        for (const std::string& word : SplitRuns(piece, ' ')) {
            if (first) {
                line = word;
                lineRun = f->Layout(line);
                first = false;
                continue;
            }
            const std::string trial = line + " " + word;
            TextRun trialRun = f->Layout(trial);
            // The whole trial line is laid out again for each word and compared by its ink rather
            // than its advance. When it is too wide, the line without the word is finished and the
            // word opens the next one.
            if (InkWidth(trialRun) > lineWidth) {
                lines.push_back(std::move(lineRun));
                line = word;
                lineRun = f->Layout(line);
            } else {
                line = trial;
                lineRun = std::move(trialRun);
            }
        }
        if (!line.empty()) {
            lines.push_back(std::move(lineRun));
        }
    }
    if (lines.empty()) {
        return;
    }

    // The stack is h1 + (n - 1) * s high: the ink of the first line, then one spacing for each
    // further baseline.
    const double h1 = lines.front().bottom - lines.front().top;
    const double s = f->lineSpacing();
    const double n = static_cast<double>(lines.size());
    double Y = y0;
    if (!vertical) {
        if (fmt.lineAlignment() == Near) {
            Y = y0 + h1;
        } else if (fmt.lineAlignment() == Center) {
            // With an area of 92, h1 10, spacing 15 and three lines, this is y0 + 36. The
            // baselines fall at 36, 51 and 66 and the ink spans 26 to 66, which leaves 26 on both
            // sides.
            Y = y0 + (areaHeight + h1 - (n - 1) * s) / 2;
        } else {
            Y = y0 + areaHeight - (n - 1) * s;
        }
    } else {
        if (fmt.lineAlignment() == Near) {
            // On screen a smaller Y lies further right after the turn. Starting (n - 1) spacings
            // back puts the last baseline on the left inner edge, with the first line rightmost.
            Y = y0 - (n - 1) * s;
        } else if (fmt.lineAlignment() == Center) {
            // The numbers used for the horizontal case give y0 - 56, so the baselines lie 56, 41
            // and 26 to the right of x0 and the ink again spans 26 to 66.
            Y = y0 + (h1 - areaHeight - (n - 1) * s) / 2;
        } else {
            Y = y0 - areaHeight + h1;
        }
    }
    cairo_save(cr_);
    SetTextColour(cr_, brush.get());
    if (vertical) {
        // The turn is about the inner corner, so all the positions above are offsets from x0 and
        // y0 in the turned system.
        TurnAbout(cr_, x0, y0);
    }
    for (const TextRun& run : lines) {
        const double w = InkWidth(run);
        double X = x0 + w / 2;
        if (fmt.alignment() == Center) {
            X = x0 + lineWidth / 2;
        } else if (fmt.alignment() == Far) {
            X = x0 + lineWidth - w / 2;
        }
        DrawText(*f, run, X, Y);
        Y += s;
    }
    cairo_restore(cr_);
}

// Adds the same margin as DrawString, so a measured box fits the text drawn at a point. A font of
// a foreign type or null measures as an empty size, and a non-finite font size gets no margin.
SizeF GraphicsSkia::MeasureString(const std::string& text, const std::shared_ptr<Font>& font) {
    const auto* f = dynamic_cast<const FontSkia*>(font.get());
    if (!f) {
        return SizeF{};
    }
    const TextRun run = f->Layout(text);
    const double m = std::isfinite(f->size()) ? f->size() / 3.0 : 0.0;
    return SizeF{static_cast<float>(run.right - run.left + 2 * m), static_cast<float>(run.bottom - run.top + 2 * m)};
}

// The integer argument is ignored, so no wrapping enters the result. For a vertical format the two
// sides are exchanged, because the text is drawn turned.
SizeF GraphicsSkia::MeasureString(const std::string& text, const std::shared_ptr<Font>& font, int,
                                  const std::shared_ptr<StringFormat>& format) {
    const SizeF size = MeasureString(text, font);
    return Vertical(FormatOf(format)) ? SizeF{size.height, size.width} : size;
}

// ---------------------------------------------------------------- pictures

namespace {

// The attributes' paint is used only when their opacity is not exactly 1.
const ImageAttributesSkia* Translucent(const std::shared_ptr<ImageAttributes>& attributes) {
    const auto* a = dynamic_cast<const ImageAttributesSkia*>(attributes.get());
    return a && a->opacity() != 1.0f ? a : nullptr;
}

// Treats a null image, a foreign type and an empty bitmap alike, so the drawing methods need one
// test.
const Bitmap* PixelsOf(const std::shared_ptr<Image>& image) {
    const auto* i = dynamic_cast<const ImageSkia*>(image.get());
    return i && !i->bitmap().empty() ? &i->bitmap() : nullptr;
}

}  // namespace

// Works on the context's current source, so the caller sets that first. The filter is set on that
// pattern, which the callers have just created, and so does not carry over to later drawing. An
// alpha of 128 paints at 128 / 255, about 0.5.
void GraphicsSkia::PaintSource(const ImageAttributesSkia* attributes, cairo_filter_t filter) {
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_filter(pattern, filter);
    if (attributes) {
        cairo_paint_with_alpha(cr_, attributes->alpha() / 255.0);
    } else {
        cairo_paint(cr_);
    }
}

void GraphicsSkia::DrawImage(const std::shared_ptr<Image>& image, float x, float y,
                             const std::shared_ptr<ImageAttributes>& attributes) {
    Primitive primitive(*this);
    const Bitmap* bitmap = PixelsOf(image);
    if (!bitmap || !Finite(x, y)) {
        return;
    }
    cairo_save(cr_);
    cairo_set_source_surface(cr_, bitmap->surface(), x, y);
    // At its own size the picture needs no smoothing: the nearest filter copies pixels as they
    // are, even when x or y has a fraction.
    PaintSource(Translucent(attributes), CAIRO_FILTER_NEAREST);
    cairo_restore(cr_);
}

void GraphicsSkia::DrawImage(const std::shared_ptr<Image>& image, float x, float y, float width, float height,
                             const std::shared_ptr<ImageAttributes>& attributes) {
    Primitive primitive(*this);
    const Bitmap* bitmap = PixelsOf(image);
    if (!bitmap || !Finite(x, y, width, height)) {
        return;
    }
    // At its own size the picture takes the unscaled path. The call comes before any cairo_save,
    // as the nested guard requires.
    if (width == static_cast<float>(image->getWidth()) && height == static_cast<float>(image->getHeight())) {
        DrawImage(image, x, y, attributes);
        return;
    }
    const geometry::Box box = geometry::Sorted(x, y, width, height);
    // A zero side would give a scale of zero, a matrix Cairo cannot invert, and put the context in
    // error.
    if (box.width <= 0 || box.height <= 0) {
        return;
    }
    // The whole picture into the rectangle; sampling never reaches past
    // its edges.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
    cairo_clip(cr_);
    // Uses the signed values rather than the box, so a negative width mirrors the picture: x 110
    // and width -100 with 50 columns scale by -2, from 110 back to 10, the same area the clip
    // covers.
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, width / bitmap->width(), height / bitmap->height());
    cairo_set_source_surface(cr_, bitmap->surface(), 0, 0);
    // PAD repeats the edge pixels, so the filter does not blend the border with transparency. It
    // also extends without end, which is why the clip above is needed.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    PaintSource(Translucent(attributes), kHighQuality);
    cairo_restore(cr_);
}

void GraphicsSkia::DrawRotatedImage(const std::shared_ptr<Image>& image, float x, float y, float pivotX, float pivotY,
                                    float angle, const std::shared_ptr<ImageAttributes>& attributes) {
    Primitive primitive(*this);
    const Bitmap* bitmap = PixelsOf(image);
    if (!bitmap || !Finite(x, y, pivotX, pivotY, angle)) {
        return;
    }
    cairo_save(cr_);
    // Read from the last call up: the pivot moves to the origin, the picture turns, and the origin
    // moves to (x, y). With pivot (16, 16), angle 90 and position (100, 50), the picture's point
    // (32, 16) lands on (100, 66).
    cairo_translate(cr_, x, y);
    cairo_rotate(cr_, geometry::Radians(angle));
    cairo_translate(cr_, -pivotX, -pivotY);
    cairo_set_source_surface(cr_, bitmap->surface(), 0, 0);
    PaintSource(Translucent(attributes), kHighQuality);
    cairo_restore(cr_);
}

}  // namespace Kinetra
