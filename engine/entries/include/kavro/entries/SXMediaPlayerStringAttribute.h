// The text styling record of a title: which font file draws the text, the
// fill and outline colours, the outline width, extra spacing after each
// character (kerning), the line spacing (a multiple of the pixel height), the
// pixel height and a drop-shadow description. Every styled property is a map
// from a character index to a value; the index 0xFFFFFFFF (-1 when printed
// signed) stands for the whole text, and every setter stores exactly one
// whole-text entry. Other indexes come only from stored records.
//
// SXMediaPlayerAttributedString pairs a record with the UTF-8 text it styles
// (the text is not persisted).
//
// Value objects: copied, compared and scaled freely; no lock (owners guard
// shared records with their own locks).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

// A colour of four floats, red, green, blue and alpha, by convention 0..1
// (not checked).
struct SXMediaPlayerStringColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    static constexpr const char* ColorSerializationKeyStrings[4] = {"ColorR", "ColorG", "ColorB", "ColorA"};

    bool operator==(const SXMediaPlayerStringColor& other) const {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const SXMediaPlayerStringColor& other) const { return !(*this == other); }
};

class SXMediaPlayerStringAttribute : public SXMediaPlayerSerializable {
public:
    // The whole-text character index.
    static constexpr uint32_t kWholeText = 0xFFFFFFFFu;
    static constexpr const char* kClassName = "SXMediaPlayerStringAttribute";
    static constexpr unsigned int kCurrentVersion = 2;
    // Positions are the keys of the older index-keyed form.
    static constexpr const char* SerializationKeyStrings[17] = {
        "None",
        "BaseClass",
        "FontNameMap",
        "ColorMap",
        "OutlineColorMap",
        "IndividuallyOutlined",
        "OutlineWidthMap",
        "KerningMap",
        "BaselineOffsetMap",
        "HeightMap",
        "DrawDropShadow",
        "DropShadowColor",
        "DropShadowOffsetX",
        "DropShadowOffsetY",
        "DropShadowBlur",
        "DropShadowParallax",
        "OSSpecificFontTokenMap",
    };
    // Prefixes of the per-character entry names ("%s%d").
    static constexpr const char* VariableSerializationKeyStrings[8] = {
        "FontNameMapValue", "ColorMapValue",          "OutlineColorMapValue", "OutlineWidthMapValue",
        "KerningMapValue",  "BaselineOffsetMapValue", "HeightMapValue",       "OSSpecificFontTokenMapValue",
    };
    static constexpr float kDefaultBaselineOffset = 1.1f;

    template <typename T>
    using Map = std::map<uint32_t, T>;

    // The defaults of Init().
    SXMediaPlayerStringAttribute();
    SXMediaPlayerStringAttribute(const std::string& fontName, const SXMediaPlayerStringColor& color, float height);
    SXMediaPlayerStringAttribute(const std::string& fontName, const SXMediaPlayerStringColor& color, float height,
                                 const SXMediaPlayerStringColor& outlineColor, float outlineWidth);
    SXMediaPlayerStringAttribute(const SXMediaPlayerStringAttribute&) = default;
    SXMediaPlayerStringAttribute& operator=(const SXMediaPlayerStringAttribute&) = default;
    ~SXMediaPlayerStringAttribute() override = default;

    // The font file of a default record: the environment setting
    // KAVRO_TITLE_FONT when set, else Liberation Sans as fontconfig finds it.
    static std::string DefaultFontName();

    // Default font, white fill and outline, no outline width, no kerning,
    // line spacing 1.1, height 12, a black drop shadow at (10, 10). Returns 0.
    SXMediaPlayerError::Type Init();
    // The defaults with the font, fill colour and height given and a black
    // outline colour. Returns 0.
    SXMediaPlayerError::Type Init(const std::string& fontName, const SXMediaPlayerStringColor& color, float height);
    // Also the outline colour and width. Returns 0.
    SXMediaPlayerError::Type Init(const std::string& fontName, const SXMediaPlayerStringColor& color, float height,
                                  const SXMediaPlayerStringColor& outlineColor, float outlineWidth);
    // Empties every map, resets the flags and the drop shadow, then sets the
    // default line spacing. Returns 0.
    SXMediaPlayerError::Type Clear();
    SXMediaPlayerError::Type SetBaselineOffsetToDefault();

    // Whole-text setters return 0. Getters return 0; 2 for a null output; 5
    // when the property is not one whole-text value.
    SXMediaPlayerError::Type SetFontName(const std::string& name);
    SXMediaPlayerError::Type GetFontName(std::string* name) const;
    SXMediaPlayerError::Type SetOSSpecificFontToken(const std::string& token);
    SXMediaPlayerError::Type GetOSSpecificFontToken(std::string* token) const;
    SXMediaPlayerError::Type SetInnerColor(const SXMediaPlayerStringColor& color);
    SXMediaPlayerError::Type GetInnerColor(SXMediaPlayerStringColor* color) const;
    SXMediaPlayerError::Type SetOutlineColor(const SXMediaPlayerStringColor& color);
    SXMediaPlayerError::Type GetOutlineColor(SXMediaPlayerStringColor* color) const;
    SXMediaPlayerError::Type SetPixelHeight(float height);
    SXMediaPlayerError::Type GetPixelHeight(float* height) const;
    SXMediaPlayerError::Type SetPixelWidthOutline(float width);
    SXMediaPlayerError::Type GetPixelWidthOutline(float* width) const;
    SXMediaPlayerError::Type SetKerning(float kerning);
    SXMediaPlayerError::Type GetKerning(float* kerning) const;
    SXMediaPlayerError::Type SetBaselineOffset(float offset);
    SXMediaPlayerError::Type GetBaselineOffset(float* offset) const;
    SXMediaPlayerError::Type SetIsIndividuallyOutlined(bool outlined);
    SXMediaPlayerError::Type GetIsIndividuallyOutlined(bool* outlined) const;

    // A copy scaled for a render resolution: half, quarter and eighth for 2,
    // 3 and 4; unchanged otherwise.
    SXMediaPlayerStringAttribute AtRes(SXMediaPlayerEnums::Resolution resolution) const;
    // A copy whose outline widths, kernings, pixel heights and drop-shadow
    // offsets, blur and parallax are multiplied by the factor; a factor
    // within 1e-9 of 0 or of 1 gives an unchanged copy.
    SXMediaPlayerStringAttribute AtScalingFactor(double factor) const;
    // True when going from this record to `other` can move the text: the
    // fonts, tokens, outline widths, outlining flag or pixel heights differ.
    bool DeltaRequiresOriginTranslation(const SXMediaPlayerStringAttribute& other) const;
    // Every field equal; maps are compared by their values in index order.
    bool operator==(const SXMediaPlayerStringAttribute& other) const;
    bool operator!=(const SXMediaPlayerStringAttribute& other) const { return !(*this == other); }
    void DebugOutput() const {}

    // True when each map the renderer uses holds exactly the whole-text
    // entry (the font, both colours, outline width, kerning, line spacing
    // and height).
    bool IsUniform() const;

    // The keyed form, version 2. Returns 0; 2 for null; 6 when a node
    // cannot be made.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads versions 0 to 2 (version 0's baseline offsets in pixels become
    // ratios). Returns 2 for null or another tag (record unchanged); 0
    // otherwise, also when reading ended early (the fields not yet read keep
    // their values) or the version is above 2 (record unchanged).
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The maps and fields, for the renderer and the readers of stored
    // records.
    Map<std::string> fontNameMap;
    Map<std::string> osSpecificFontTokenMap;
    Map<SXMediaPlayerStringColor> colorMap;
    Map<SXMediaPlayerStringColor> outlineColorMap;
    bool individuallyOutlined = false;
    Map<float> outlineWidthMap;
    Map<float> kerningMap;
    Map<float> baselineOffsetMap;
    Map<float> heightMap;
    bool drawDropShadow = true;
    SXMediaPlayerStringColor dropShadowColor{0, 0, 0, 1};
    float dropShadowOffsetX = 10;
    float dropShadowOffsetY = 10;
    float dropShadowBlur = 0;
    float dropShadowParallax = 0;

private:
    void ResetDropShadow();
    bool ReadKeyed(SXMediaPlayerSerializationObject* node);
    bool ReadIndexed(SXMediaPlayerSerializationObject* node, unsigned int version);
};

class SXMediaPlayerAttributedString : public SXMediaPlayerStringAttribute {
public:
    SXMediaPlayerAttributedString() = default;
    explicit SXMediaPlayerAttributedString(const std::string& text) : text(text) {}
    SXMediaPlayerAttributedString(const std::string& text, const std::string& fontName,
                                  const SXMediaPlayerStringColor& color, float height)
        : SXMediaPlayerStringAttribute(fontName, color, height), text(text) {}
    SXMediaPlayerAttributedString(const std::string& text, const std::string& fontName,
                                  const SXMediaPlayerStringColor& color, float height,
                                  const SXMediaPlayerStringColor& outlineColor, float outlineWidth)
        : SXMediaPlayerStringAttribute(fontName, color, height, outlineColor, outlineWidth), text(text) {}

    std::string text;
};
