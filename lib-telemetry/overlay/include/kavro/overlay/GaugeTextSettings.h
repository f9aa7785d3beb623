// The text appearance record that text-bearing components embed: face
// (with an optional localized replacement), size, weight, slant, underline,
// colour, direction and alignment, and in rectangle mode the size of the
// text rectangle. It reads and writes these as (optionally prefixed)
// attributes of the component's element and, once configured, hands out the
// font, brush and string format for Graphics::DrawString.
//
// Rectangle mode lays text out inside a rectangle; point mode places it at
// an anchor, the alignment words naming the side of the anchor the text
// lies on. The mode is chosen by the creator.
//
// Ownership: shared between a component and nobody else; clones share
// nothing. Threading: as the component tree.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/skia_graphics/Graphics.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

class GaugeTextSettings {
public:
    GaugeTextSettings() = default;
    GaugeTextSettings(const pugi::xpath_node& node, bool rectangleMode, const std::string& prefix = "");

    // Reads the attributes, each name after prefix + "_" when the prefix is
    // not empty. Throws KTException for a missing or unparsable attribute
    // and for a direction or alignment word other than the exact ones.
    void DeSerialize(const pugi::xpath_node& node, const std::string& prefix = "");
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix = "") const;
    // Configures the colour and makes the font of the localized face.
    void Configure(float alphaFactor, const std::string& language);
    void SetToDefaults(bool rectangleMode, float rectWidth, float rectHeight, const std::string& fontFace,
                       float fontSize, bool bold, bool italic, bool underline, StringFormatFlags direction,
                       StringAlignment align, StringAlignment vAlign, const Color& color);
    // The rectangle (rectangle mode, at least 1e-6) by the first two
    // factors, the font size by the third.
    void Resize(double scaleX, double scaleY, double scaleFont);
    // Returns: a copy without the font; it is configured on its own.
    std::shared_ptr<GaugeTextSettings> Clone() const;

    // Returns: the font of the last Configure, null before.
    const std::shared_ptr<Font>& getFont() const { return font_; }
    std::shared_ptr<Brush> getBrush() const;
    // Returns: a new format: the direction as flags, the alignments mapped
    // by the mode (point mode turns them around the anchor).
    std::shared_ptr<StringFormat> getStringFormat() const;
    // Returns: the style bits of the last Configure (1 bold, 2 italic, 4
    // underline) and the face the font was made with.
    int getStyle() const { return style_; }
    const std::string& getResolvedFace() const { return resolvedFace_; }

    bool getRectangleMode() const { return rectangleMode_; }
    float getRectWidth() const { return rectWidth_; }
    void setRectWidth(float width) { rectWidth_ = width; }
    float getRectHeight() const { return rectHeight_; }
    void setRectHeight(float height) { rectHeight_ = height; }
    const std::string& getFontFace() const { return fontFace_; }
    void setFontFace(const std::string& face) { fontFace_ = face; }
    const std::string& getLocalizationFontFaceKey() const { return localizationFontFaceKey_; }
    float getFontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    bool getBold() const { return bold_; }
    void setBold(bool bold) { bold_ = bold; }
    bool getItalic() const { return italic_; }
    void setItalic(bool italic) { italic_ = italic; }
    bool getUnderline() const { return underline_; }
    void setUnderline(bool underline) { underline_ = underline; }
    const std::shared_ptr<ColorSettings>& getColorSettings() const { return color_; }
    void setColorSettings(const std::shared_ptr<ColorSettings>& color) { color_ = color; }
    StringFormatFlags getDirection() const { return direction_; }
    void setDirection(StringFormatFlags direction) { direction_ = direction; }
    StringAlignment getAlign() const { return align_; }
    void setAlign(StringAlignment align) { align_ = align; }
    StringAlignment getVAlign() const { return vAlign_; }
    void setVAlign(StringAlignment vAlign) { vAlign_ = vAlign; }

private:
    bool rectangleMode_ = false;
    float rectWidth_ = -1;
    float rectHeight_ = -1;
    std::string fontFace_;
    std::string localizationFontFaceKey_;
    float fontSize_ = -1;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    std::shared_ptr<ColorSettings> color_ = std::make_shared<ColorSettings>();
    StringFormatFlags direction_ = 0;
    StringAlignment align_ = Near;
    StringAlignment vAlign_ = Near;
    int style_ = 0;
    std::string resolvedFace_;
    std::shared_ptr<Font> font_;
};

}  // namespace Kinetra
