#include "kavro/overlay/GaugeTextSettings.h"

#include <algorithm>

#include "kavro/overlay/LocalizationManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/KTException.h"

namespace Kinetra {
namespace {

const char* const kDirections[] = {"horizontal", "vertical"};
const char* const kAligns[] = {"left", "center", "right"};
const char* const kVAligns[] = {"top", "center", "bottom"};
constexpr float kMinRectSide = 1e-6f;

std::string Named(const std::string& prefix, const char* name) {
    return prefix.empty() ? std::string(name) : prefix + "_" + name;
}

// Returns: the position of the exact word in the list; throws the message
// followed by the word otherwise.
template <size_t N>
int WordIndex(const char* const (&words)[N], const std::string& word, const char* message) {
    for (size_t i = 0; i < N; ++i) {
        if (word == words[i]) {
            return static_cast<int>(i);
        }
    }
    throw KTException(std::string(message) + word + "'");
}

// Point mode: left of the anchor is the far side of the text, and so on.
StringAlignment Turned(StringAlignment a) {
    return a == Near ? Far : (a == Far ? Near : Center);
}

}  // namespace

GaugeTextSettings::GaugeTextSettings(const pugi::xpath_node& node, bool rectangleMode, const std::string& prefix)
    : rectangleMode_(rectangleMode) {
    DeSerialize(node, prefix);
}

void GaugeTextSettings::DeSerialize(const pugi::xpath_node& node, const std::string& prefix) {
    if (rectangleMode_) {
        rectWidth_ = XMLTools::GetRequiredFloatAttribute(node, Named(prefix, "fontRectWidth"));
        rectHeight_ = XMLTools::GetRequiredFloatAttribute(node, Named(prefix, "fontRectHeight"));
    }
    fontFace_ = XMLTools::GetRequiredStringAttribute(node, Named(prefix, "fontFace"));
    localizationFontFaceKey_ = XMLTools::GetStringAttribute(node, Named(prefix, "localizationFontFaceKey"), "");
    fontSize_ = XMLTools::GetRequiredFloatAttribute(node, Named(prefix, "fontSize"));
    bold_ = XMLTools::GetRequiredBoolAttribute(node, Named(prefix, "fontBold"));
    italic_ = XMLTools::GetRequiredBoolAttribute(node, Named(prefix, "fontItalic"));
    underline_ = XMLTools::GetRequiredBoolAttribute(node, Named(prefix, "fontUnderline"));
    const std::string direction = XMLTools::GetRequiredStringAttribute(node, Named(prefix, "fontDirection"));
    const std::string align = XMLTools::GetRequiredStringAttribute(node, Named(prefix, "fontAlign"));
    const std::string vAlign = XMLTools::GetRequiredStringAttribute(node, Named(prefix, "fontVAlign"));
    color_ = std::make_shared<ColorSettings>(node, Named(prefix, "font"));
    direction_ = WordIndex(kDirections, direction, "Invalid text direction string: '");
    align_ = static_cast<StringAlignment>(WordIndex(kAligns, align, "Invalid text alignment string: '"));
    vAlign_ = static_cast<StringAlignment>(WordIndex(kVAligns, vAlign, "Invalid text vertical alignment string: '"));
}

void GaugeTextSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node,
                                  const std::string& prefix) const {
    if (rectangleMode_) {
        XMLTools::AddAttribute(doc, node, Named(prefix, "fontRectWidth"), rectWidth_);
        XMLTools::AddAttribute(doc, node, Named(prefix, "fontRectHeight"), rectHeight_);
    }
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontFace"), fontFace_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "localizationFontFaceKey"), localizationFontFaceKey_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontSize"), fontSize_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontBold"), bold_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontItalic"), italic_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontUnderline"), underline_);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontDirection"), kDirections[direction_ != 0 ? 1 : 0]);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontAlign"),
                           kAligns[align_ == Near ? 0 : (align_ == Center ? 1 : 2)]);
    XMLTools::AddAttribute(doc, node, Named(prefix, "fontVAlign"),
                           kVAligns[vAlign_ == Near ? 0 : (vAlign_ == Center ? 1 : 2)]);
    color_->Serialize(doc, node, Named(prefix, "font"));
}

void GaugeTextSettings::Configure(float alphaFactor, const std::string& language) {
    color_->Configure(alphaFactor);
    style_ = (bold_ ? FontStyleBold : 0) | (italic_ ? FontStyleItalic : 0) | (underline_ ? FontStyleUnderline : 0);
    resolvedFace_ =
        LocalizationManager::getSingleton().GetLocalizedString(language, localizationFontFaceKey_, fontFace_);
    font_ = GraphicsFactory::CreateFont2(resolvedFace_, fontSize_, style_);
}

void GaugeTextSettings::SetToDefaults(bool rectangleMode, float rectWidth, float rectHeight,
                                      const std::string& fontFace, float fontSize, bool bold, bool italic,
                                      bool underline, StringFormatFlags direction, StringAlignment align,
                                      StringAlignment vAlign, const Color& color) {
    rectangleMode_ = rectangleMode;
    rectWidth_ = rectWidth;
    rectHeight_ = rectHeight;
    fontFace_ = fontFace;
    localizationFontFaceKey_.clear();
    fontSize_ = fontSize;
    bold_ = bold;
    italic_ = italic;
    underline_ = underline;
    direction_ = direction;
    align_ = align;
    vAlign_ = vAlign;
    color_ = std::make_shared<ColorSettings>();
    color_->SetToDefaults(color);
}

void GaugeTextSettings::Resize(double scaleX, double scaleY, double scaleFont) {
    if (rectangleMode_) {
        rectWidth_ = std::max(static_cast<float>(rectWidth_ * scaleX), kMinRectSide);
        rectHeight_ = std::max(static_cast<float>(rectHeight_ * scaleY), kMinRectSide);
    }
    fontSize_ = static_cast<float>(fontSize_ * scaleFont);
}

std::shared_ptr<GaugeTextSettings> GaugeTextSettings::Clone() const {
    auto copy = std::make_shared<GaugeTextSettings>();
    copy->rectangleMode_ = rectangleMode_;
    copy->rectWidth_ = rectWidth_;
    copy->rectHeight_ = rectHeight_;
    copy->fontFace_ = fontFace_;
    copy->localizationFontFaceKey_ = localizationFontFaceKey_;
    copy->fontSize_ = fontSize_;
    copy->bold_ = bold_;
    copy->italic_ = italic_;
    copy->underline_ = underline_;
    copy->direction_ = direction_;
    copy->align_ = align_;
    copy->vAlign_ = vAlign_;
    copy->color_ = color_->Clone();
    return copy;
}

std::shared_ptr<Brush> GaugeTextSettings::getBrush() const {
    return GraphicsFactory::CreateSolidBrush(color_->getColor());
}

std::shared_ptr<StringFormat> GaugeTextSettings::getStringFormat() const {
    auto format = GraphicsFactory::CreateStringFormat();
    format->setFormatFlags(direction_);
    format->setAlignment(rectangleMode_ ? align_ : Turned(align_));
    format->setLineAlignment(rectangleMode_ ? vAlign_ : Turned(vAlign_));
    return format;
}

}  // namespace Kinetra
