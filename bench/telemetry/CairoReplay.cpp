#include "CairoReplay.h"

namespace {

CairoReplay* active = nullptr;  // the open recording

}  // namespace

CairoReplay::~CairoReplay() {
    Stop();
    for (Op& o : ops_) {
        if (o.path)
            cairo_path_destroy(o.path);
        if (o.source)
            cairo_pattern_destroy(o.source);
        if (o.font)
            cairo_scaled_font_destroy(o.font);
    }
}

void CairoReplay::Start(const unsigned char* pixels) {
    pixels_ = pixels;
    active = this;
}

void CairoReplay::Stop() {
    if (active == this)
        active = nullptr;
}

bool CairoReplay::Recording(cairo_t* cr) const {
    cairo_surface_t* target = cairo_get_target(cr);
    return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_data(target) == pixels_;
}

void CairoReplay::Record(cairo_t* cr, Kind kind, double alpha, const cairo_glyph_t* glyphs, int count) {
    Op o;
    o.kind = kind;
    if (kind != Kind::Save && kind != Kind::Restore) {
        cairo_get_matrix(cr, &o.matrix);
        o.antialias = cairo_get_antialias(cr);
        o.fillRule = cairo_get_fill_rule(cr);
        o.op = cairo_get_operator(cr);
        o.source = cairo_pattern_reference(cairo_get_source(cr));
        o.alpha = alpha;
    }
    if (kind == Kind::Clip || kind == Kind::Stroke || kind == Kind::Fill)
        o.path = cairo_copy_path(cr);
    if (kind == Kind::Stroke) {
        o.lineWidth = cairo_get_line_width(cr);
        o.cap = cairo_get_line_cap(cr);
        o.join = cairo_get_line_join(cr);
        o.miterLimit = cairo_get_miter_limit(cr);
    }
    if (kind == Kind::Glyphs) {
        o.font = cairo_scaled_font_reference(cairo_get_scaled_font(cr));
        o.glyphs.assign(glyphs, glyphs + count);
    }
    ops_.push_back(std::move(o));
}

void CairoReplay::Replay(cairo_t* cr) const {
    for (const Op& o : ops_) {
        if (o.kind == Kind::Save) {
            cairo_save(cr);
            continue;
        }
        if (o.kind == Kind::Restore) {
            cairo_restore(cr);
            continue;
        }
        cairo_set_matrix(cr, &o.matrix);
        cairo_set_antialias(cr, o.antialias);
        cairo_set_fill_rule(cr, o.fillRule);
        cairo_set_operator(cr, o.op);
        cairo_set_source(cr, o.source);
        if (o.path) {
            cairo_new_path(cr);
            cairo_append_path(cr, o.path);
        }
        switch (o.kind) {
            case Kind::Clip:
                cairo_clip(cr);
                break;
            case Kind::Stroke:
                cairo_set_line_width(cr, o.lineWidth);
                cairo_set_line_cap(cr, o.cap);
                cairo_set_line_join(cr, o.join);
                cairo_set_miter_limit(cr, o.miterLimit);
                cairo_stroke(cr);
                break;
            case Kind::Fill:
                cairo_fill(cr);
                break;
            case Kind::Paint:
                if (o.alpha < 0)
                    cairo_paint(cr);
                else
                    cairo_paint_with_alpha(cr, o.alpha);
                break;
            case Kind::Glyphs:
                cairo_set_scaled_font(cr, o.font);
                cairo_show_glyphs(cr, o.glyphs.data(), static_cast<int>(o.glyphs.size()));
                break;
            default:
                break;
        }
    }
}

// The wrapped calls: each records when a recording of its target is open,
// then calls Cairo.
extern "C" {

#define KEEP(cr, ...)                    \
    if (active && active->Recording(cr)) \
        active->Record(cr, __VA_ARGS__);

// A call taking only the context.
#define WRAPPED(call, kind)               \
    void __real_##call(cairo_t* cr);      \
    void __wrap_##call(cairo_t* cr) {     \
        KEEP(cr, CairoReplay::Kind::kind) \
        __real_##call(cr);                \
    }

WRAPPED(cairo_save, Save)
WRAPPED(cairo_restore, Restore)
WRAPPED(cairo_clip, Clip)
WRAPPED(cairo_stroke, Stroke)
WRAPPED(cairo_fill, Fill)
WRAPPED(cairo_paint, Paint)

void __real_cairo_paint_with_alpha(cairo_t* cr, double alpha);
void __wrap_cairo_paint_with_alpha(cairo_t* cr, double alpha) {
    KEEP(cr, CairoReplay::Kind::Paint, alpha)
    __real_cairo_paint_with_alpha(cr, alpha);
}

void __real_cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count);
void __wrap_cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
    KEEP(cr, CairoReplay::Kind::Glyphs, -1, glyphs, count)
    __real_cairo_show_glyphs(cr, glyphs, count);
}

#undef WRAPPED
#undef KEEP
}
