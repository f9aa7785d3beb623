/*
 * Wraps cairo, FreeType and fontconfig into the drawing primitives of the Skia backend: bitmaps,
 * paints, paths, image opacity and fonts. Pens and brushes turn their colours into a Paint when
 * they are built, and Paint::apply later makes that the source of a cairo context. Paths record
 * elements as they are added and replay them into a context on request. A font resolves its name
 * and style to a face through a chain of fallbacks, scales it once, and then lays text out into
 * runs that can be drawn at different positions. Faces loaded from font files sit in one
 * process-wide cache, in which the cache and each font hold references of their own.
 */
#include "kavro/skia_graphics/Primitives_skia.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "src/Geometry.h"

namespace Kinetra {

using geometry::Finite;

// ---------------------------------------------------------------- bitmaps

bool BitmapSizeAllowed(double width, double height) {
    // The finite test comes first because the casts below are undefined for NaN or infinity. The
    // upper bound is one past the limit so that a fractional size which truncates to
    // kMaxBitmapSide still passes, while anything that truncates higher does not.
    if (!Finite(width, height) || width < 1 || height < 1 || width >= kMaxBitmapSide + 1.0 ||
        height >= kMaxBitmapSide + 1.0) {
        return false;
    }
    // The product is taken in 64 bits, so two large sides cannot overflow before the comparison.
    return static_cast<int64_t>(width) * static_cast<int64_t>(height) <= kMaxBitmapPixels;
}

namespace {

// Takes over the reference the caller just got from cairo. Cairo's create functions report failure
// through an error surface instead of a null pointer, so the status has to be checked; callers
// here then need to test for null alone.
std::shared_ptr<cairo_surface_t> Own(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

}  // namespace

// A bitmap without a surface reports zero for its width, height and row size and null for its
// pixels, so callers can test any of these instead of the surface.
int Bitmap::width() const {
    return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0;
}
int Bitmap::height() const {
    return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0;
}
// Step from row to row by this value and not by width times 4: installed pixel memory may have
// longer rows.
size_t Bitmap::rowBytes() const {
    return surface_ ? static_cast<size_t>(cairo_image_surface_get_stride(surface_.get())) : 0;
}
// The pixels are in cairo's ARGB32 form: 32-bit values in native byte order, alpha in the top
// byte, colours premultiplied by alpha. After writing through this pointer, call
// notifyPixelsChanged.
uint8_t* Bitmap::pixels() const {
    return surface_ ? cairo_image_surface_get_data(surface_.get()) : nullptr;
}

bool Bitmap::allocPixels(int width, int height) {
    if (!BitmapSizeAllowed(width, height)) {
        return false;
    }
    // Cairo's image surfaces start out cleared (transparent black).
    auto surface = Own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (!surface) {
        return false;
    }
    // Replaced only once the new surface exists, so a failed call leaves the previous bitmap as it
    // was.
    surface_ = std::move(surface);
    return true;
}

// Wraps the caller's memory without copying it. The memory stays the caller's and must outlive the
// surface. Rows may be padded but must hold 4 bytes per pixel and be a multiple of 4 long: for a
// width of 10, 40 and 44 are accepted, 36 and 42 are refused. As in allocPixels, a refusal keeps
// the old surface.
bool Bitmap::installPixels(int width, int height, size_t rowBytes, void* pixels) {
    if (!pixels || width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        rowBytes < static_cast<size_t>(width) * 4 || rowBytes % 4 != 0 || rowBytes > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    auto surface = Own(cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                           width, height, static_cast<int>(rowBytes)));
    if (!surface) {
        return false;
    }
    surface_ = std::move(surface);
    return true;
}

// Tells cairo that the pixels were changed directly, so that it drops anything it derived from the
// old contents.
void Bitmap::notifyPixelsChanged() const {
    if (surface_) {
        cairo_surface_mark_dirty(surface_.get());
    }
}

// ---------------------------------------------------------------- colours and paints

CairoColor ToCairoColor(const Color& color, bool swizzle) {
    // Channels are clamped before scaling, so 300 becomes 1.0, -5 becomes 0 and 51 becomes 0.2.
    auto channel = [](int32_t v) { return std::min(255, std::max(0, v)) / 255.0; };
    CairoColor c;
    // Swizzling exchanges red and blue alone; green and alpha keep their places.
    c.r = channel(swizzle ? color.b : color.r);
    c.g = channel(color.g);
    c.b = channel(swizzle ? color.r : color.b);
    c.a = channel(color.a);
    return c;
}

// The shader wins over the colour whenever there is one. The context takes its own reference to
// the pattern, so the paint may go away before the drawing is done.
void Paint::apply(cairo_t* cr) const {
    if (shader) {
        cairo_set_source(cr, shader.get());
    } else {
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    }
}

namespace {

// Read while a pen, brush or gradient is being built. Changing the flag later does not recolour
// those that already exist.
bool Swizzle() {
    return GraphicsFactory::s_swizzleRgbaBgra;
}

// A stroke width as the pen keeps it: a negative or undefined width is the
// hairline (0), an infinite one draws nothing.
void SetStrokeWidth(Paint& paint, float width) {
    // The infinity test comes first because positive infinity would also pass the test for a width
    // above 0. NaN fails both tests and, like zero or a negative width, leaves strokeWidth at its
    // initial value.
    if (std::isinf(width)) {
        paint.drawable = false;
    } else if (width > 0) {
        paint.strokeWidth = width;
    }
}

// A linear gradient through the colours, evenly spaced; null when the
// points are not finite or there are no colours (the paint's colour is
// used then).
std::shared_ptr<cairo_pattern_t> LinearGradient(const PointF& start, const PointF& end,
                                                const std::vector<Color>& colors, cairo_extend_t extend) {
    if (colors.empty() || !Finite(start.x, start.y, end.x, end.y)) {
        return nullptr;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    const size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) {
        const CairoColor c = ToCairoColor(colors[i], Swizzle());
        // Offsets run from 0 to 1 inclusive: three colours land at 0, 0.5 and 1. A single colour
        // is handled apart because n - 1 would make the division 0 / 0.
        const double offset = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
    }
    cairo_pattern_set_extend(pattern, extend);
    // Cairo records errors in the pattern itself, so one check after the last call covers creation
    // and every colour stop.
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return std::shared_ptr<cairo_pattern_t>(pattern, cairo_pattern_destroy);
}

}  // namespace

PenSkia::PenSkia(const Color& color, float width) : color_(color), width_(width) {
    paint_.color = ToCairoColor(color, Swizzle());
    SetStrokeWidth(paint_, width);
}

// The base class is built first and sets the stroke width and the plain colour. The empty test
// guards front(), which is undefined on an empty list.
LinearGradientPenSkia::LinearGradientPenSkia(const PointF& start, const PointF& end, const std::vector<Color>& colors,
                                             float width)
    : PenSkia(colors.empty() ? Color::Transparent : colors.front(), width) {
    // Without a gradient the pen strokes in its first colour.
    paint_.shader = LinearGradient(start, end, colors, CAIRO_EXTEND_REPEAT);
}

SolidBrushSkia::SolidBrushSkia(const Color& color) {
    paint_.color = ToCairoColor(color, Swizzle());
}

LinearGradientBrushSkia::LinearGradientBrushSkia(const PointF& start, const PointF& end, const Color& startColor,
                                                 const Color& endColor) {
    // The paint's own colour stays opaque black: text drawn with this brush.
    paint_.shader = LinearGradient(start, end, {startColor, endColor}, CAIRO_EXTEND_PAD);
    // Reached when a point is not finite or cairo could not build the pattern; the brush then
    // fills evenly with the start colour.
    if (!paint_.shader) {
        paint_.color = ToCairoColor(startColor, Swizzle());
    }
}

// ---------------------------------------------------------------- paths

void GraphicsPathSkia::MoveTo(double x, double y) {
    // Unused coordinate slots are filled with zero; Append reads just the slots that belong to
    // each operation.
    ops_.push_back({Op::Move, {x, y, 0, 0, 0, 0}});
}
void GraphicsPathSkia::LineTo(double x, double y) {
    ops_.push_back({Op::Line, {x, y, 0, 0, 0, 0}});
}

void GraphicsPathSkia::AddLine(float x1, float y1, float x2, float y2) {
    if (!Finite(x1, y1, x2, y2)) {
        return;
    }
    // Only a line that opens a figure moves to its start; later ones are joined on. With
    // newFigure_ set, adding (0,0)-(10,0) and then (10,10)-(20,10) records a move to (0,0) and
    // lines to (10,0), (10,10) and (20,10), so the gap between the two segments is drawn as well.
    if (newFigure_) {
        MoveTo(x1, y1);
        newFigure_ = false;
    } else {
        LineTo(x1, y1);
    }
    LineTo(x2, y2);
}

void GraphicsPathSkia::AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle) {
    if (!Finite(x, y, width, height, startAngle, sweepAngle)) {
        return;
    }
    // Cleared so that an AddLine after the arc is joined to it instead of starting a figure of its
    // own.
    newFigure_ = false;
    const geometry::Box box = geometry::Sorted(x, y, width, height);
    geometry::EmitArc(
        box.x, box.y, box.width, box.height, startAngle, sweepAngle,
        [this](double px, double py) {
            // The choice rests on the path being empty, not on newFigure_: an arc is joined by a
            // line to whatever was recorded before it. A first move is needed so that the curves
            // have a current point to start from.
            if (ops_.empty()) {
                MoveTo(px, py);
            } else {
                LineTo(px, py);
            }
        },
        [this](double x1, double y1, double x2, double y2, double x3, double y3) {
            ops_.push_back({Op::Curve, {x1, y1, x2, y2, x3, y3}});
        });
}

void GraphicsPathSkia::CloseAllFigures() {
    // An empty path stays empty, and repeated calls add no second close in a row.
    if (!ops_.empty() && ops_.back().op != Op::Close) {
        ops_.push_back({Op::Close, {0, 0, 0, 0, 0, 0}});
    }
}

// Adds to the path the context already has and does not clear it, so a caller that wants this path
// alone must start a new one first. The coordinates pass through the context's matrix as it is at
// this moment.
void GraphicsPathSkia::Append(cairo_t* cr) const {
    for (const Element& e : ops_) {
        switch (e.op) {
            case Op::Move:
                cairo_move_to(cr, e.p[0], e.p[1]);
                break;
            case Op::Line:
                cairo_line_to(cr, e.p[0], e.p[1]);
                break;
            case Op::Curve:
                cairo_curve_to(cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
                break;
            case Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// ---------------------------------------------------------------- image attributes

ImageAttributesSkia::ImageAttributesSkia(float opacity)
    : opacity_(std::isnan(opacity) ? 0.0f : std::min(1.0f, std::max(0.0f, opacity))),
      alpha_(static_cast<int>(std::lround(opacity_ * 255.0))) {}

// ---------------------------------------------------------------- fonts

const std::string FontSkia::s_filePrefix = "FILE://";
// Multiplies a font's size into pixels: a size of 12 gives about 16.
const float FontSkia::s_fontscalar = 1.3333334f;

namespace {

// The family every lookup falls back to.
const char* const kDefaultFamily = "DejaVu Sans";

// Faces loaded from font files, by file name; one reference each.
std::map<std::string, cairo_font_face_t*>& TypeFaces() {
    // Built on first use, so it exists however early a font is created.
    static std::map<std::string, cairo_font_face_t*> faces;
    return faces;
}

FT_Library FreeType() {
    // Set up once, on first use. A failure is remembered as null and not tried again, after which
    // files cannot be loaded as faces. The library is not shut down here, since that would destroy
    // faces still in use.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// Only the address of this key matters. It ties an FT_Face to the cairo face made from it, which
// serves two ends: cairo calls DoneFace when the last reference goes, and DeriveStyle can get the
// FT_Face back.
const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

// Bold and italic alone decide which face is picked. Underline is no part of it; Draw adds that as
// a rectangle.
struct FaceStyle {
    bool bold = false;
    bool italic = false;
    bool operator==(const FaceStyle& o) const { return bold == o.bold && italic == o.italic; }
};

// A face's own style: bold from a weight of 600 or more, italic from its
// slant.
FaceStyle StyleOf(FT_Face face) {
    FaceStyle s;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF, and then its own bold flag decides.
    // With a table, a weight of 600 counts as bold and 500 does not.
    s.bold = os2 && os2->version != 0xFFFF ? os2->usWeightClass >= 600 : (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    s.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    return s;
}

// Returns: a face loaded from a font file (face 0), or null.
cairo_font_face_t* LoadFaceFile(const std::string& path) {
    if (!FreeType()) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(FreeType(), path.c_str(), 0, &face) != 0) {
        return nullptr;
    }
    // Cairo does not take ownership of the FT_Face here; that happens when the user data is
    // attached below.
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
        // DoneFace was not registered on this path, so the FT_Face must be released by hand, after
        // the cairo face that refers to it.
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(face);
        return nullptr;
    }
    return cairoFace;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// fontconfig's best match for a family in a style; null when fontconfig
// has nothing at all.
FcPattern* Match(const std::string& family, FaceStyle style) {
    // The caller must destroy the returned pattern. It is the nearest font and may belong to quite
    // another family, so callers check it with HasFamily or by its file.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return nullptr;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must run before the match: the first applies the configured aliases and
    // rules, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

std::string FileOf(FcPattern* match) {
    FcChar8* file = nullptr;
    // The text belongs to the pattern, so it is copied out and stays valid after the pattern is
    // destroyed. No match, or one without a file, gives an empty string.
    return match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch ? reinterpret_cast<char*>(file)
                                                                                   : std::string();
}

bool HasFamily(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    // A font can carry several family names, for instance one per language, so the list is read
    // until fontconfig reports no further entry. Case is ignored.
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (Lower(reinterpret_cast<char*>(name)) == Lower(family)) {
            return true;
        }
    }
    return false;
}

// A Cairo face for the matched file alone, without fontconfig's rendering
// settings (no synthetic emboldening, no hinting).
cairo_font_face_t* FaceFor(FcPattern* match) {
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        return nullptr;
    }
    // The index picks the face inside a collection file; it stays 0 if the match has none.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPattern* plain = FcPatternCreate();
    FcPatternAddString(plain, FC_FILE, file);
    FcPatternAddInteger(plain, FC_INDEX, index);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(plain);
    // The cairo face keeps what it needs from the pattern, so this one can go. The match passed in
    // remains the caller's to destroy.
    FcPatternDestroy(plain);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

// The installed family of that name in the style (the nearest style the
// family has). A name fontconfig only knows as a metric-compatible alias
// ("Arial" → Liberation Sans) counts as installed; a name that only reaches
// fontconfig's general default does not. Returns: a face, or null.
cairo_font_face_t* LookupFamily(const std::string& family, FaceStyle style) {
    if (family.empty()) {
        return nullptr;
    }
    FcPattern* match = Match(family, style);
    cairo_font_face_t* face = nullptr;
    if (match) {
        bool found = HasFamily(match, family);
        if (!found) {
            // Asked for in the same style so that like is compared with like: an unknown name in
            // bold and "sans-serif" in bold end at the same file and the name is refused, whereas
            // against the regular file it would seem to be found. An alias that leads to a
            // different file is accepted.
            FcPattern* fallback = Match("sans-serif", style);
            found = !fallback || FileOf(fallback) != FileOf(match);
            if (fallback) {
                FcPatternDestroy(fallback);
            }
        }
        if (found) {
            face = FaceFor(match);
        }
        FcPatternDestroy(match);
    }
    return face;
}

// The face of a file's family in another style, when that family is
// installed in it; otherwise the file's own face.
cairo_font_face_t* DeriveStyle(cairo_font_face_t* cached, FaceStyle wanted) {
    // Every path returns a reference that the caller owns, separate from the one held by the
    // cache. A face that already has the wanted style is returned as it is.
    FT_Face face = static_cast<FT_Face>(cairo_font_face_get_user_data(cached, &kFaceKey));
    if (face && !(StyleOf(face) == wanted) && face->family_name) {
        const std::string family = face->family_name;
        FcPattern* match = Match(family, wanted);
        if (match && HasFamily(match, family)) {
            FT_Face probe = nullptr;
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            const std::string file = FileOf(match);
            // Only a face that really has the style: fontconfig's nearest
            // style of the family may be the file's own.
            if (FreeType() && FT_New_Face(FreeType(), file.c_str(), index, &probe) == 0) {
                // The matched file is opened just to read its real style. Asking for bold from a
                // family installed only as regular yields the regular file, which is rejected
                // here.
                const bool exact = StyleOf(probe) == wanted;
                FT_Done_Face(probe);
                if (exact) {
                    cairo_font_face_t* derived = FaceFor(match);
                    FcPatternDestroy(match);
                    if (derived) {
                        return derived;
                    }
                    // The style exists but its face could not be made, so the file's own face is
                    // used instead.
                    return cairo_font_face_reference(cached);
                }
            }
        }
        if (match) {
            FcPatternDestroy(match);
        }
    }
    return cairo_font_face_reference(cached);
}

bool HasFilePrefix(const std::string& name) {
    const std::string& prefix = FontSkia::s_filePrefix;
    if (name.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Returns: the text with every byte sequence that is not UTF-8 (overlong
// forms, surrogates and values beyond U+10FFFF included) replaced by U+FFFD.
std::string ValidUtf8(const std::string& text) {
    // Layout relies on this because cairo rejects a malformed string as a whole, and one bad byte
    // would lose the entire text.
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        }
        // The length is checked before any following byte is read, so a sequence cut off at the
        // end of the text is not read past it.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest value that needs each length, indexed by the length. A smaller value is an
        // overlong form: C0 80 decodes to 0, below 0x80, and is refused.
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kLeast[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so decoding resumes at the very next one and a valid
            // character after a bad byte is kept. A trailing E2 82 therefore yields two
            // replacement characters.
            ++i;
        }
    }
    return out;
}

}  // namespace

FontSkia::FontSkia(const std::string& name, float size, int style) : name_(name), size_(size), style_(style) {
    const FaceStyle wanted{(style & FontStyleBold) != 0, (style & FontStyleItalic) != 0};
    if (HasFilePrefix(name)) {
        // The rest of the name keeps its case and serves both as the cache key and as the file
        // name below the fonts directory.
        const std::string fileName = name.substr(s_filePrefix.size());
        auto& cache = TypeFaces();
        auto found = cache.find(fileName);
        if (found == cache.end()) {
            const std::string path = Path::Combine(Settings::ApplicationSettings::getSingleton().getFontsDir(), fileName);
            // Only successful loads are cached; a file that could not be loaded is tried again by
            // the next font that names it.
            if (cairo_font_face_t* loaded = LoadFaceFile(path)) {
                found = cache.emplace(fileName, loaded).first;
            }
        }
        if (found != cache.end()) {
            face_ = DeriveStyle(found->second, wanted);
        }
    } else {
        face_ = LookupFamily(name, wanted);
    }
    // The fallbacks go from close to crude: the default family in the wanted style, then in its
    // regular style, and last a toy face, for which cairo picks the font itself.
    if (!face_) {
        face_ = LookupFamily(kDefaultFamily, wanted);
    }
    if (!face_) {
        face_ = LookupFamily(kDefaultFamily, FaceStyle{});
    }
    if (!face_) {
        face_ = cairo_toy_font_face_create("", wanted.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                           wanted.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }

    const float pixels = size * s_fontscalar;
    // The negated comparison also catches NaN. These early returns leave no scaled font behind, so
    // Layout gives an empty run and Draw does nothing; oversized_ separates too large a size from
    // an unusable one.
    if (!std::isfinite(pixels) || !(pixels > 0)) {
        oversized_ = std::isinf(pixels) && pixels > 0;
        return;
    }
    if (pixels > kMaxFontPixels) {
        oversized_ = true;
        return;
    }
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, pixels, pixels);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // With hinting off for outlines and metrics, advances are not rounded to whole pixels and text
    // width grows in proportion to the size.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face_, &fontMatrix, &ctm, options);
    // The scaled font has its own copy of the options and its own reference to the face.
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(scaled);
        return;
    }
    scaledFont_ = scaled;

    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaledFont_, &extents);
    lineSpacing_ = extents.height;
    // Without the face's own underline, a line a ninth of the size below the
    // baseline, an eighteenth thick.
    underlinePosition_ = pixels / 9.0;
    underlineThickness_ = pixels / 18.0;
    if (cairo_scaled_font_get_type(scaledFont_) == CAIRO_FONT_TYPE_FT) {
        // A successful lock must be matched by the unlock below, with no return in between.
        if (FT_Face face = cairo_ft_scaled_font_lock_face(scaledFont_)) {
            if (FT_IS_SCALABLE(face) && face->units_per_EM > 0 && face->underline_thickness > 0) {
                const double scale = pixels / face->units_per_EM;
                // FreeType counts upwards in font units while cairo's y grows downwards, hence the
                // sign change. With 2048 units per em, a position of -200, a thickness of 100 and
                // 16 pixels, the scale is 0.0078125, giving 1.5625 below the baseline and 0.78125
                // thick.
                underlinePosition_ = -face->underline_position * scale;
                underlineThickness_ = face->underline_thickness * scale;
            }
            cairo_ft_scaled_font_unlock_face(scaledFont_);
        }
    }
}

FontSkia::~FontSkia() {
    if (scaledFont_) {
        cairo_scaled_font_destroy(scaledFont_);
    }
    if (face_) {
        cairo_font_face_destroy(face_);
    }
}

// Gives up the cache's references only. Fonts already built hold their own and keep working; the
// next font that names a file loads it again.
void FontSkia::ClearFontCache() {
    for (auto& entry : TypeFaces()) {
        cairo_font_face_destroy(entry.second);
    }
    TypeFaces().clear();
}

std::string FontSkia::familyName() const {
    if (!scaledFont_ || cairo_scaled_font_get_type(scaledFont_) != CAIRO_FONT_TYPE_FT) {
        return std::string();
    }
    std::string family;
    if (FT_Face face = cairo_ft_scaled_font_lock_face(scaledFont_)) {
        // The names belong to the FT_Face, so they are copied before the unlock. Family and style
        // are joined by a space, as in "DejaVu Sans Bold".
        family = face->family_name ? face->family_name : "";
        if (face->style_name) {
            family += std::string(" ") + face->style_name;
        }
        cairo_ft_scaled_font_unlock_face(scaledFont_);
    }
    return family;
}

TextRun FontSkia::Layout(const std::string& text) const {
    TextRun run;
    if (!scaledFont_ || text.empty()) {
        return run;
    }
    const std::string utf8 = ValidUtf8(text);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    // Laid out from the origin, so glyph positions and bounds are relative to the start of the
    // baseline and Draw can place the run anywhere. The null glyph pointer makes cairo allocate
    // the array, which is copied and then freed below.
    if (cairo_scaled_font_text_to_glyphs(scaledFont_, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
        return run;
    }
    run.glyphs.assign(glyphs, glyphs + count);
    cairo_glyph_free(glyphs);
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaledFont_, run.glyphs.data(), count, &extents);
    // The box covers the ink, so top is negative for glyphs that rise above the baseline. The
    // advance is the distance to the next text and counts trailing spaces, which leave no ink.
    run.left = extents.x_bearing;
    run.top = extents.y_bearing;
    run.right = extents.x_bearing + extents.width;
    run.bottom = extents.y_bearing + extents.height;
    run.advance = extents.x_advance;
    return run;
}

// Here x is the start of the text and y its baseline. The colour is whatever source the context
// has, so the paint must be applied beforehand.
void FontSkia::Draw(cairo_t* cr, const TextRun& run, double x, double y) const {
    if (!scaledFont_ || run.glyphs.empty()) {
        return;
    }
    // The glyphs are shifted in a copy, leaving the run unchanged for further drawing.
    std::vector<cairo_glyph_t> placed(run.glyphs);
    for (cairo_glyph_t& g : placed) {
        g.x += x;
        g.y += y;
    }
    cairo_set_scaled_font(cr, scaledFont_);
    cairo_show_glyphs(cr, placed.data(), static_cast<int>(placed.size()));
    if (style_ & FontStyleUnderline) {
        // Drops any path left on the context, which the fill would otherwise paint too.
        cairo_new_path(cr);
        // The underline is centred on its position: with y at 100, a position of 2 and a thickness
        // of 1, it covers 101.5 to 102.5. Its width is the advance, so trailing spaces are
        // underlined as well.
        cairo_rectangle(cr, x, y + underlinePosition_ - underlineThickness_ / 2, run.advance, underlineThickness_);
        cairo_fill(cr);
    }
}

}  // namespace Kinetra
