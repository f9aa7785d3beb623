#include "kavro/titles/SXMediaPlayerTextRenderer.h"

#include <ft2build.h>
#include <sys/stat.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Renderer = SXMediaPlayerTextRenderer;
using Attribute = SXMediaPlayerStringAttribute;

namespace {

constexpr uint32_t kLineFeed = 10;
// Limits far above any title (a 4096-pixel line on an 8K frame) that bound
// the memory FreeType may be asked for.
constexpr double kLargestPixelSize = 4096;
constexpr double kLargestStrokeWidth = 512;

// A position as a whole number, held within a range no text reaches (so a
// stored record with absurd spacings cannot overflow the conversion).
long Whole(double v) {
    if (!(v > -1e12))
        return v < 0 ? -1000000000000L : 0;
    return static_cast<long>(std::min(v, 1e12));
}

// The uniform style's values (the whole-text entries).
struct Style {
    std::string font;
    SXMediaPlayerStringColor inner;
    SXMediaPlayerStringColor outline;
    float outlineWidth = 0;
    float kerning = 0;
    float baselineOffset = 0;
    float height = 0;

    explicit Style(const Attribute& a) {
        a.GetFontName(&font);
        a.GetInnerColor(&inner);
        a.GetOutlineColor(&outline);
        a.GetPixelWidthOutline(&outlineWidth);
        a.GetKerning(&kerning);
        a.GetBaselineOffset(&baselineOffset);
        a.GetPixelHeight(&height);
    }
    bool Outlined() const { return outlineWidth > 0; }
    // The line advance.
    float LineAdvance() const { return baselineOffset * height; }
    // The size asked of the face; 0 (no face) outside 1..kLargestPixelSize,
    // which keeps stored records from asking for glyph bitmaps of gigabytes.
    FT_UInt PixelSize() const {
        const double size = std::trunc(static_cast<double>(height) + 0.5);
        return size > 0 && size <= kLargestPixelSize ? static_cast<FT_UInt>(size) : 0;
    }
    // The stroke radius in 26.6 units, held to kLargestStrokeWidth pixels.
    FT_Fixed StrokeRadius() const {
        return static_cast<FT_Fixed>(std::trunc(std::min(static_cast<double>(outlineWidth), kLargestStrokeWidth) * 64));
    }
};

// Calls `visit(character)` for each character of the text up to the first
// one that decodes as 0 or with length 0.
template <typename Visit>
void ForEachCharacter(const std::string& text, Visit visit) {
    const char* p = text.c_str();
    while (*p) {
        unsigned int length = 0;
        const uint16_t c = SXMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(p, &length);
        if (c == 0 || length == 0)
            return;
        visit(static_cast<uint32_t>(c));
        p += length;
    }
}

// A stroked glyph turned into an 8-bit bitmap; owns the glyph.
struct StrokedGlyph {
    FT_Glyph glyph = nullptr;
    ~StrokedGlyph() {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
    FT_BitmapGlyph Bitmap() const { return reinterpret_cast<FT_BitmapGlyph>(glyph); }
};

// Loads, strokes (outer border) and renders the outline glyph of a
// character. False when any step fails.
bool MakeStroked(FT_Face face, FT_Stroker stroker, uint32_t c, StrokedGlyph* out) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0)
        return false;
    if (FT_Get_Glyph(face->glyph, &out->glyph) != 0) {
        out->glyph = nullptr;
        return false;
    }
    if (FT_Glyph_StrokeBorder(&out->glyph, stroker, 0, 1) != 0)
        return false;
    return FT_Glyph_To_Bitmap(&out->glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
}

bool IsGray256(const FT_Bitmap& bitmap) {
    return bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256;
}

// Positions of red, green, blue and alpha within a pixel.
struct Order {
    int r, g, b, a;
};

bool OrderOf(SXMediaPlayerEnums::ColorSpace cs, Order* order) {
    switch (cs) {
        case SXMediaPlayerEnums::COLORSPACE_RGBA:
            *order = {0, 1, 2, 3};
            return true;
        case SXMediaPlayerEnums::COLORSPACE_ARGB:
            *order = {1, 2, 3, 0};
            return true;
        case SXMediaPlayerEnums::COLORSPACE_BGRA:
            *order = {2, 1, 0, 3};
            return true;
        case SXMediaPlayerEnums::COLORSPACE_ABGR:
            *order = {3, 2, 1, 0};
            return true;
        default:
            return false;
    }
}

// The pixels of the target image and how to blend into them.
struct Target {
    uint8_t* pixels = nullptr;
    unsigned int width = 0;
    unsigned int height = 0;
    bool wide = false;  // 16-bit samples
    double max = 255;
    Order order{};

    uint32_t Sample(size_t pixel, int position) const {
        const size_t i = pixel * 4 + static_cast<size_t>(position);
        return wide ? reinterpret_cast<const uint16_t*>(pixels)[i] : pixels[i];
    }
    void Store(size_t pixel, int position, double value) {
        const size_t i = pixel * 4 + static_cast<size_t>(position);
        const double top = value >= 0 ? std::min(value, max) : 0.0;
        if (wide)
            reinterpret_cast<uint16_t*>(pixels)[i] = static_cast<uint16_t>(top);
        else
            pixels[i] = static_cast<uint8_t>(top);
    }

    // Blends one glyph pixel of coverage c (1..255).
    void Blend(size_t pixel, unsigned int c, const SXMediaPlayerStringColor& color, bool outline) {
        const double cc = wide ? std::trunc(static_cast<float>(max) / 255.0f * static_cast<float>(c)) : c;
        const double a = Sample(pixel, order.a);
        const double rgb[3] = {color.red, color.green, color.blue};
        const int positions[3] = {order.r, order.g, order.b};
        if (a == 0) {
            for (int k = 0; k < 3; ++k)
                Store(pixel, positions[k], std::trunc(static_cast<float>(rgb[k]) * static_cast<float>(max)));
            Store(pixel, order.a, cc);
            return;
        }
        if (outline) {
            const double t = std::min(1.0, std::max(0.0, a / (a + cc)));
            for (int k = 0; k < 3; ++k) {
                const double old = Sample(pixel, positions[k]);
                Store(pixel, positions[k], std::trunc(rgb[k] * (1 - t) * max + old * t));
            }
        } else {
            const double f = std::min(1.0, std::max(0.0, cc / max));
            for (int k = 0; k < 3; ++k) {
                const double old = Sample(pixel, positions[k]);
                Store(pixel, positions[k], std::trunc(rgb[k] * f * max + old * (1 - f)));
            }
        }
        Store(pixel, order.a, std::max(a, cc));
    }

    // Draws a glyph bitmap with its top-left at (left, top), cut at the
    // image's edges.
    void Draw(const FT_Bitmap& bitmap, long left, long top, const SXMediaPlayerStringColor& color, bool outline) {
        for (unsigned int row = 0; row < bitmap.rows; ++row) {
            const long y = top + static_cast<long>(row);
            if (y < 0)
                continue;
            if (y >= static_cast<long>(height))
                break;
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned int col = 0; col < bitmap.width; ++col) {
                const long x = left + static_cast<long>(col);
                if (x < 0)
                    continue;
                if (x >= static_cast<long>(width))
                    break;
                if (line[col] > 0)
                    Blend(static_cast<size_t>(y) * width + static_cast<size_t>(x), line[col], color, outline);
            }
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The model's text layout

void Renderer::InstallTextLayout() {
    SXMediaPlayerTextLayout::Install([](const Attribute& attribute) -> std::unique_ptr<SXMediaPlayerTextLayout> {
        return std::make_unique<Renderer>(attribute);
    });
}

// ---------------------------------------------------------------------------
// FreeType handles

struct Renderer::FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Face outlineFace = nullptr;
    FT_Stroker stroker = nullptr;
};

Renderer::SXMediaPlayerTextRenderer() : freeType_(new FreeType) {}

Renderer::SXMediaPlayerTextRenderer(const Attribute& attribute) : attribute_(attribute), freeType_(new FreeType) {}

Renderer::~SXMediaPlayerTextRenderer() {
    Close();
}

void Renderer::Close() {
    if (freeType_->stroker)
        FT_Stroker_Done(freeType_->stroker);
    if (freeType_->outlineFace)
        FT_Done_Face(freeType_->outlineFace);
    if (freeType_->face)
        FT_Done_Face(freeType_->face);
    if (freeType_->library)
        FT_Done_FreeType(freeType_->library);
    *freeType_ = FreeType{};
}

bool Renderer::Open() {
    const Style style(attribute_);
    FreeType& ft = *freeType_;
    if (!ft.library && FT_Init_FreeType(&ft.library) != 0) {
        ft.library = nullptr;
        Close();
        return false;
    }
    // A font name comes from stored titles: only a regular file is opened
    // (a FIFO or a device would block or never end).
    struct stat info;
    if (::stat(style.font.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return false;
    }
    auto openFace = [&](FT_Face* face) {
        if (!*face && FT_New_Face(ft.library, style.font.c_str(), 0, face) != 0) {
            *face = nullptr;
            return false;
        }
        return style.PixelSize() > 0 && FT_Set_Pixel_Sizes(*face, 0, style.PixelSize()) == 0;
    };
    bool ok = openFace(&ft.face);
    if (ok && style.Outlined()) {
        ok = openFace(&ft.outlineFace);
        if (ok && !ft.stroker)
            ok = FT_Stroker_New(ft.library, &ft.stroker) == 0;
        if (ok)
            FT_Stroker_Set(ft.stroker, style.StrokeRadius(), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    if (!ok)
        Close();
    return ok;
}

SXMediaPlayerError::Type Renderer::SetStringAttribute(const Attribute& attribute) {
    attribute_ = attribute;
    Close();
    if (attribute_.IsUniform())
        Open();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Renderer::MapOSSpecificFontTokenToIndex(const std::string&, unsigned int* index) {
    if (!index)
        return ERROR_INVALID_ARG;
    *index = 0;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Measuring

SXMediaPlayerError::Type Renderer::ComputeBoundingBox(const std::string& text, unsigned int* width,
                                                      unsigned int* height, unsigned int* widestLine,
                                                      unsigned int* lastLineOffset, int* originX, int* originY,
                                                      int* firstLeft, int* reserved) {
    for (unsigned int* out : {width, height, widestLine, lastLineOffset}) {
        if (out)
            *out = 0;
    }
    for (int* out : {originX, originY, firstLeft, reserved}) {
        if (out)
            *out = 0;
    }
    if (!attribute_.IsUniform())
        return ERROR_OKAY;
    if (!Open())
        return ERROR_OP_FAILED;
    const Style style(attribute_);
    const float lineAdvance = style.LineAdvance();
    FreeType& ft = *freeType_;

    bool first = true;
    bool pastFirstLine = false;
    long w0 = 0, x0 = 0, top = 0, rows = 0, v = 0;
    float pen = 0, widest = 0;
    ForEachCharacter(text, [&](uint32_t c) {
        long bitmapWidth = 0, bitmapRows = 0, bitmapLeft = 0, bitmapTop = 0, advance = 0;
        StrokedGlyph stroked;
        if (style.Outlined()) {
            if (!MakeStroked(ft.outlineFace, ft.stroker, c, &stroked))
                return;
            const FT_BitmapGlyph b = stroked.Bitmap();
            bitmapWidth = b->bitmap.width;
            bitmapRows = b->bitmap.rows;
            bitmapLeft = b->left;
            bitmapTop = b->top;
            advance = ft.outlineFace->glyph->advance.x >> 6;
        } else {
            if (FT_Load_Char(ft.face, c, FT_LOAD_RENDER) != 0)
                return;
            bitmapWidth = ft.face->glyph->bitmap.width;
            bitmapRows = ft.face->glyph->bitmap.rows;
            advance = ft.face->glyph->advance.x >> 6;
        }
        if (first) {
            first = false;
            w0 = bitmapWidth;
            x0 = bitmapLeft;
            top = bitmapTop;
            rows = bitmapRows;
            v = rows;
        } else if (!pastFirstLine) {
            if (style.Outlined() ? bitmapTop > top : bitmapRows > rows) {
                top = style.Outlined() ? bitmapTop : top;
                rows = bitmapRows;
                v = rows;
            }
        }
        if (pen == 0)
            pen = static_cast<float>(style.Outlined() ? bitmapWidth : advance);
        else
            pen = std::trunc(pen + static_cast<float>(advance) + style.kerning);
        if (c == kLineFeed) {
            widest = std::max(widest, pen);
            v = Whole(std::trunc(static_cast<float>(v) + lineAdvance));
            pen = 0;
            pastFirstLine = true;
        }
    });
    if (first)
        return ERROR_OKAY;
    widest = std::max(widest, pen);
    const long widestWhole = Whole(widest);
    const long firstHeight = style.Outlined() ? top : rows;
    auto clampU = [](long n) { return static_cast<unsigned int>(std::max(0L, std::min(n, 0xFFFFFFFFL))); };
    if (width)
        *width = clampU(widestWhole + w0);
    if (height)
        *height = clampU(v + firstHeight);
    if (widestLine)
        *widestLine = clampU(widestWhole);
    if (lastLineOffset)
        *lastLineOffset = clampU(v);
    if (originX)
        *originX = static_cast<int>(w0);
    if (originY)
        *originY = static_cast<int>(firstHeight);
    if (firstLeft)
        *firstLeft = static_cast<int>(x0);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Drawing

SXMediaPlayerError::Type Renderer::Render(const std::string& text, SXMediaPlayerImage* image, double x, double y) {
    auto whole = [](double v, int* n) {
        double t = 0;
        if (v == std::trunc(v))
            t = v;
        else
            t = v > 0 ? std::trunc(v + 1e-9) : std::trunc(v - 1e-9);
        const double d = t - v;
        if (!(d > -1e-9 && d < 1e-9) || !(t > -2147483648.0 && t < 2147483648.0))
            return false;
        *n = static_cast<int>(t);
        return true;
    };
    int nx = 0, ny = 0;
    if (!whole(x, &nx) || !whole(y, &ny))
        return ERROR_UNIMPLEMENTED;
    return RenderOnPixelBoundaries(text, image, nx, ny);
}

SXMediaPlayerError::Type Renderer::RenderAnywhere(const std::string&, SXMediaPlayerImage*, double, double) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type Renderer::RenderOnPixelBoundaries(const std::string& text, SXMediaPlayerImage* image, int x,
                                                           int y) {
    if (!image)
        return ERROR_INVALID_ARG;
    Target target;
    SXMediaPlayerEnums::ColorSpace cs = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::BitDepth bd = SXMediaPlayerEnums::BITDEPTH_8;
    unsigned int numAC = 0;
    if (image->GetDimensions(&target.width, &target.height) != ERROR_OKAY || image->GetColorSpace(&cs) != ERROR_OKAY ||
        image->GetBitDepth(&bd) != ERROR_OKAY || image->GetNumAC(&numAC) != ERROR_OKAY) {
        return ERROR_OP_FAILED;
    }
    target.pixels = image->Buffer();
    if (!OrderOf(cs, &target.order))
        return ERROR_INVALID_ARG;
    switch (bd) {
        case SXMediaPlayerEnums::BITDEPTH_8:
        case SXMediaPlayerEnums::BITDEPTH_10:
        case SXMediaPlayerEnums::BITDEPTH_12:
        case SXMediaPlayerEnums::BITDEPTH_13:
        case SXMediaPlayerEnums::BITDEPTH_16:
            break;
        default:
            return ERROR_INVALID_ARG;
    }
    // Every pixel must hold its alpha sample.
    if (numAC != 1)
        return ERROR_INVALID_ARG;
    if (!target.pixels ||
        image->BufferSize() < static_cast<uint64_t>(target.width) * target.height * 4 * (bd == 8 ? 1 : 2)) {
        return ERROR_OP_FAILED;
    }
    target.wide = bd != SXMediaPlayerEnums::BITDEPTH_8;
    target.max = static_cast<double>((1u << static_cast<unsigned int>(bd)) - 1);
    if (!attribute_.IsUniform())
        return ERROR_OKAY;
    if (!Open())
        return ERROR_OP_FAILED;
    if (text.empty())
        return ERROR_OKAY;
    const Style style(attribute_);
    FreeType& ft = *freeType_;

    // One pass over the text; `outlines` and `fills` say what it draws.
    auto pass = [&](bool outlines, bool fills) {
        float pen = static_cast<float>(x);
        float baseline = static_cast<float>(y);
        ForEachCharacter(text, [&](uint32_t c) {
            if (c == kLineFeed) {
                baseline = std::trunc(baseline + style.LineAdvance());
                pen = static_cast<float>(x);
                return;
            }
            const long penColumn = Whole(pen);
            const long baselineRow = Whole(baseline);
            if (outlines) {
                StrokedGlyph stroked;
                if (!MakeStroked(ft.outlineFace, ft.stroker, c, &stroked) || !IsGray256(stroked.Bitmap()->bitmap))
                    return;
                const FT_BitmapGlyph b = stroked.Bitmap();
                target.Draw(b->bitmap, penColumn + b->left, baselineRow - b->top, style.outline, true);
                if (!fills) {
                    pen = std::trunc(pen + static_cast<float>(ft.outlineFace->glyph->advance.x >> 6) + style.kerning);
                    return;
                }
            }
            if (FT_Load_Char(ft.face, c, FT_LOAD_RENDER) != 0)
                return;
            const FT_GlyphSlot g = ft.face->glyph;
            if (!IsGray256(g->bitmap))
                return;
            target.Draw(g->bitmap, penColumn + g->bitmap_left, baselineRow - g->bitmap_top, style.inner, false);
            pen = std::trunc(pen + static_cast<float>(g->advance.x >> 6) + style.kerning);
        });
    };
    if (!style.Outlined()) {
        pass(false, true);
    } else if (!attribute_.individuallyOutlined) {
        pass(true, false);
        pass(false, true);
    } else {
        pass(true, true);
    }
    return ERROR_OKAY;
}
