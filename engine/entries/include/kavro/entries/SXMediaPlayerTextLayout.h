// What the model asks of a text renderer: a title's box measured in a
// styling record (for the title's thumbnail, for keeping its centre when the
// style changes and for hit tests on the output), and the title drawn into
// an image. The model lays out no glyphs itself: the titles' renderer
// answers through the maker it installs (SXMediaPlayerTextRenderer::
// InstallTextLayout, which every program that links the engine calls before
// main). Without a maker no layout is made (Create returns null) and the
// model reports ERROR_INVALID_OP where it needed one.
//
// Threading: the maker is installed before any entry is made and lives for
// the process; layouts may be made on any thread, and each one is used by
// one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

class SXMediaPlayerTextLayout {
public:
    using Status = SXMediaPlayerError::Type;
    using Maker = std::unique_ptr<SXMediaPlayerTextLayout> (*)(const SXMediaPlayerStringAttribute& attribute);

    virtual ~SXMediaPlayerTextLayout() = default;

    // As SXMediaPlayerTextRenderer's methods of the same names.
    virtual Status SetStringAttribute(const SXMediaPlayerStringAttribute& attribute) = 0;
    virtual Status ComputeBoundingBox(const std::string& text, unsigned int* width, unsigned int* height,
                                      unsigned int* widestLine, unsigned int* lastLineOffset, int* originX,
                                      int* originY, int* firstLeft, int* reserved) = 0;
    virtual Status Render(const std::string& text, SXMediaPlayerImage* image, double x, double y) = 0;

    // Installs the maker, replacing any before it; null uninstalls.
    static void Install(Maker maker);
    // A layout in the styling record from the installed maker; null without
    // one.
    static std::unique_ptr<SXMediaPlayerTextLayout> Create(const SXMediaPlayerStringAttribute& attribute);
};
