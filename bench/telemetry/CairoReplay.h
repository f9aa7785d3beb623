// The Cairo operations the drawing layer issues for one frame, recorded once
// and replayed with plain Cairo calls: the floor an overlay's drawing is
// measured against.
//
// Recording: the program is linked with the linker's --wrap of the Cairo
// calls that draw or change the clip (cairo_save, cairo_restore, cairo_clip,
// cairo_stroke, cairo_fill, cairo_paint, cairo_paint_with_alpha,
// cairo_show_glyphs). While a recording is open, each such call on a context
// whose target is an image surface over the recorded pixels is kept with the
// state it draws with (matrix, path, source, operator, antialiasing, fill
// rule, stroke settings, scaled font, glyphs); every call still draws.
// Contexts over other pixels (pictures scaled when gauges are configured)
// are not recorded.
//
// Ownership: a CairoReplay owns the references it took (paths, sources,
// fonts). Threading: one recording at a time, on the drawing thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

class CairoReplay {
public:
    CairoReplay() = default;
    ~CairoReplay();
    CairoReplay(const CairoReplay&) = delete;
    CairoReplay& operator=(const CairoReplay&) = delete;

    // Records the operations drawn into `pixels` until Stop.
    void Start(const unsigned char* pixels);
    void Stop();

    // Draws the recorded operations into the context, in their order, from
    // the context's current state.
    void Replay(cairo_t* cr) const;

    std::size_t size() const { return ops_.size(); }

    enum class Kind { Save, Restore, Clip, Stroke, Fill, Paint, Glyphs };
    struct Op {
        Kind kind = Kind::Save;
        cairo_matrix_t matrix{};
        cairo_path_t* path = nullptr;
        cairo_pattern_t* source = nullptr;
        cairo_scaled_font_t* font = nullptr;
        std::vector<cairo_glyph_t> glyphs;
        cairo_operator_t op = CAIRO_OPERATOR_OVER;
        cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
        cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
        double lineWidth = 0, miterLimit = 0;
        double alpha = -1;  // paint_with_alpha's alpha; -1 for a plain paint
    };
    // Called by the wrapped Cairo calls (before they draw).
    void Record(cairo_t* cr, Kind kind, double alpha = -1, const cairo_glyph_t* glyphs = nullptr, int count = 0);
    bool Recording(cairo_t* cr) const;

private:
    std::vector<Op> ops_;
    const unsigned char* pixels_ = nullptr;
};
