// Measures and draws a UTF-8 text styled by a text styling record into an
// engine image, with FreeType for faces, glyph bitmaps and outline strokes.
// Glyph coverage is blended straight into the image's pixels: first the
// outlines (stroked glyphs in the outline colour), then the fills (glyphs in
// the inner colour). No drop shadow and no background are drawn.
//
// Pixel heights above 4096 and outline widths above 512 are not drawn as
// asked: a larger height loads no face (failure 5), a wider outline is
// stroked 512 pixels wide.
//
// Only a uniform style is drawn (each styled map holds just the whole-text
// entry); with any other record the renderer measures a zero box, draws
// nothing and reports success.
//
// Target images: 8-bit or 10/12/13/16-bit (16-bit words) RGBA (colour space
// 3), ARGB (4), BGRA (6) or ABGR (7), with one alpha sample per pixel.
//
// Ownership: each renderer owns its FreeType library and faces, so
// renderers on different threads share nothing. Threading: one thread at a
// time per renderer; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/entries/SXMediaPlayerStringUtilities.h"
#include "kavro/entries/SXMediaPlayerTextLayout.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

class SXMediaPlayerTextRenderer : public SXMediaPlayerTextLayout {
public:
    // Installs renderers as the model's text layout (see
    // SXMediaPlayerTextLayout).
    static void InstallTextLayout();

    // A default styling record; FreeType is opened on first use.
    SXMediaPlayerTextRenderer();
    explicit SXMediaPlayerTextRenderer(const SXMediaPlayerStringAttribute& attribute);
    ~SXMediaPlayerTextRenderer() override;
    SXMediaPlayerTextRenderer(const SXMediaPlayerTextRenderer&) = delete;
    SXMediaPlayerTextRenderer& operator=(const SXMediaPlayerTextRenderer&) = delete;

    // Takes a copy of the record and reloads the faces; a failure to load is
    // not reported (the next measure or draw tries again). Returns 0.
    SXMediaPlayerError::Type SetStringAttribute(const SXMediaPlayerStringAttribute& attribute) override;
    // Returns 2 for null, else 0 with the index 0.
    SXMediaPlayerError::Type MapOSSpecificFontTokenToIndex(const std::string& token, unsigned int* index);

    // Measures the text: the box (width = widest line + first glyph width,
    // height = last line offset + first line's height), the widest line,
    // the last line's offset from the first, the pen origin within the box
    // and the first glyph's left bearing (outlined text). Every output is
    // optional and always written (zeros when nothing was measured). Returns
    // 0; 5 when FreeType or the font file cannot be opened.
    SXMediaPlayerError::Type ComputeBoundingBox(const std::string& text, unsigned int* width, unsigned int* height,
                                                unsigned int* widestLine, unsigned int* lastLineOffset, int* originX,
                                                int* originY, int* firstLeft, int* reserved) override;

    // Draws with the pen starting at column x on baseline row y, both whole
    // pixels (within 1e-9). Returns RenderOnPixelBoundaries' result; 21 for
    // a position between pixels.
    SXMediaPlayerError::Type Render(const std::string& text, SXMediaPlayerImage* image, double x, double y) override;
    // Draws with the first baseline at row y and the pen at column x.
    // Returns 0; 2 for a null image or an unsupported colour space, bit
    // depth or alpha layout; 5 when the image cannot be read or FreeType
    // fails.
    SXMediaPlayerError::Type RenderOnPixelBoundaries(const std::string& text, SXMediaPlayerImage* image, int x, int y);
    // Returns 21: drawing between pixels is not offered.
    SXMediaPlayerError::Type RenderAnywhere(const std::string& text, SXMediaPlayerImage* image, double x, double y);

private:
    struct FreeType;

    // Opens what is missing (library, main face, outline face when the
    // outline width is above 0) and sets the pixel sizes. False on failure
    // (everything closed then).
    bool Open();
    void Close();

    SXMediaPlayerStringAttribute attribute_;
    std::unique_ptr<FreeType> freeType_;
};
