#include "kavro/overlay/TickerTape.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "kavro/overlay/ImageManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

enum Orientation { kUnitsOnTop = 0, kUnitsOnBottom = 1, kUnitsOnLeft = 2, kUnitsOnRight = 3 };

}  // namespace

std::string StringConverterHelper::toString(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

const std::vector<std::string> TickerTapeComponent::ORIENTATION_VALUES = {
    "Horizontal, Units on Top", "Horizontal, Units on Bottom", "Vertial, Units on Left", "Vertical, Units on Right"};

std::string TickerTapeComponent::getFriendlyName() const {
    return Resources::s_TickerTape_FriendlyName;
}
std::string TickerTapeComponent::getXmlNodeName() const {
    return Resources::s_TickerTape_XmlNodeName;
}
std::string TickerTapeComponent::getDescription() const {
    return Resources::s_TickerTape_Description;
}

const std::vector<std::string>& TickerTapeComponent::getInputNames() const {
    static const std::vector<std::string> names{"Value"};
    return names;
}

void TickerTapeComponent::setOrientation(const std::string& orientation) {
    orientation_ = orientation;
    const auto it = std::find(ORIENTATION_VALUES.begin(), ORIENTATION_VALUES.end(), orientation);
    orientationIndex_ =
        it == ORIENTATION_VALUES.end() ? kUnitsOnTop : static_cast<int>(it - ORIENTATION_VALUES.begin());
    if (textSettings_) {
        textSettings_->setAlign(orientationIndex_ == kUnitsOnTop      ? Far
                                : orientationIndex_ == kUnitsOnBottom ? Near
                                                                      : Center);
    }
}

void TickerTapeComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    setOrientation(XMLTools::GetRequiredStringAttribute(node, "orientation"));
    reverse_ = XMLTools::GetRequiredBoolAttribute(node, "reverse");
    minValue_ = XMLTools::GetRequiredDoubleAttribute(node, "minValue");
    maxValue_ = XMLTools::GetRequiredDoubleAttribute(node, "maxValue");
    loop_ = XMLTools::GetRequiredBoolAttribute(node, "loop");
    length_ = XMLTools::GetRequiredFloatAttribute(node, "length");
    spacing_ = XMLTools::GetRequiredFloatAttribute(node, "spacing");
    labelOffset_ = XMLTools::GetRequiredFloatAttribute(node, "labelOffset");
    valueLineLength_ = XMLTools::GetRequiredFloatAttribute(node, "valueLineLength");
    minorTicks_ = std::make_shared<AnalogTickSettings>(node, "minor");
    majorTicks_ = std::make_shared<AnalogTickSettings>(node, "major");
    textSettings_ = std::make_shared<GaugeTextSettings>(node, false);
    valueLinePen_ = std::make_shared<PenSettings>(node, "valueLine");
}

void TickerTapeComponent::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                    const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "orientation", orientation_);
    XMLTools::AddAttribute(doc, node, "reverse", reverse_);
    XMLTools::AddAttribute(doc, node, "minValue", minValue_);
    XMLTools::AddAttribute(doc, node, "maxValue", maxValue_);
    XMLTools::AddAttribute(doc, node, "loop", loop_);
    XMLTools::AddAttribute(doc, node, "length", length_);
    XMLTools::AddAttribute(doc, node, "spacing", spacing_);
    XMLTools::AddAttribute(doc, node, "labelOffset", labelOffset_);
    XMLTools::AddAttribute(doc, node, "valueLineLength", valueLineLength_);
    minorTicks_->Serialize(doc, node, "minor");
    majorTicks_->Serialize(doc, node, "major");
    textSettings_->Serialize(doc, node);
    valueLinePen_->Serialize(doc, node, "valueLine");
}

void TickerTapeComponent::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const TickerTapeComponent&>(source);
    setOrientation(other.orientation_);
    reverse_ = other.reverse_;
    minValue_ = other.minValue_;
    maxValue_ = other.maxValue_;
    loop_ = other.loop_;
    length_ = other.length_;
    spacing_ = other.spacing_;
    labelOffset_ = other.labelOffset_;
    testValue_ = other.testValue_;
    valueLineLength_ = other.valueLineLength_;
    minorTicks_ = other.minorTicks_ ? other.minorTicks_->Clone() : nullptr;
    majorTicks_ = other.majorTicks_ ? other.majorTicks_->Clone() : nullptr;
    textSettings_ = other.textSettings_ ? other.textSettings_->Clone() : nullptr;
    valueLinePen_ = other.valueLinePen_ ? other.valueLinePen_->Clone() : nullptr;
    ComponentWithInputs::CloneFrom(source);
}

void TickerTapeComponent::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    setOrientation(ORIENTATION_VALUES[kUnitsOnTop]);
    reverse_ = false;
    minValue_ = -100;
    maxValue_ = 100;
    loop_ = false;
    length_ = 200;
    spacing_ = 25;
    minorTicks_ = std::make_shared<AnalogTickSettings>();
    minorTicks_->SetToDefaults(5, 5, 1, Color::White);
    majorTicks_ = std::make_shared<AnalogTickSettings>();
    majorTicks_->SetToDefaults(10, 10, 1, Color::White);
    labelOffset_ = 10;
    textSettings_ = std::make_shared<GaugeTextSettings>();
    textSettings_->SetToDefaults(false, -1, -1, "Arial", 8, false, false, false, 0, Center, Center, Color::White);
    valueLineLength_ = 30;
    valueLinePen_ = std::make_shared<PenSettings>();
    valueLinePen_->SetToDefaults(1, Color(127, Color::Black.r, Color::Black.g, Color::Black.b));
    testValue_ = 0;
}

void TickerTapeComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                    const std::string& language) {
    minorTicks_->Configure(alpha);
    majorTicks_->Configure(alpha);
    valueLinePen_->Configure(alpha);
    textSettings_->Configure(alpha, language);
    labelWidth_ = 0;
    labelHeight_ = 0;
    const auto scratch = GraphicsFactory::CreateBitmap(1.0, 1.0, PixelFormatDefault);
    scratch->SetResolution(ImageManager::kDotsPerInch, ImageManager::kDotsPerInch);
    const auto graphics = GraphicsFactory::CreateGraphics(scratch);
    ImageManager::getSingleton().SetGraphicsOptions(*graphics);
    for (const double end : {minValue_, maxValue_}) {
        const SizeF size = graphics->MeasureString(StringConverterHelper::toString(end), textSettings_->getFont());
        labelWidth_ = std::max(labelWidth_, size.width);
        labelHeight_ = std::max(labelHeight_, size.height);
    }
    if (Horizontal()) {
        width_ = length_ + labelWidth_;
        height_ = std::max(
            {minorTicks_->getLength(), majorTicks_->getLength() + labelOffset_ + labelHeight_, valueLineLength_});
    } else {
        height_ = length_ + labelHeight_;
        width_ = std::max(
            {minorTicks_->getLength(), majorTicks_->getLength() + labelOffset_ + labelWidth_, valueLineLength_});
    }
    unitsPerPixel_ = majorTicks_->getUnit() / spacing_;
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void TickerTapeComponent::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    testValue_ = GetLoggerValue(0, collections);
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

void TickerTapeComponent::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                               bool testValues) {
    double value = collections.empty() || testValues ? testValue_ : GetLoggerValue(0, collections);
    if (loop_) {
        HandleLoopingValue(value, minValue_, maxValue_);
    } else if (value < minValue_) {
        value = minValue_;
    } else if (value > maxValue_) {
        value = maxValue_;
    }
    const float x = originX + x_, y = originY + y_;
    DrawTicks(graphics, x, y, *minorTicks_, false, value);
    DrawTicks(graphics, x, y, *majorTicks_, true, value);
    const auto pen = valueLinePen_->getPen();
    switch (orientationIndex_) {
        case kUnitsOnTop:
            graphics.DrawLine(pen, x + width_ / 2, y + height_, x + width_ / 2, y + height_ - valueLineLength_);
            break;
        case kUnitsOnBottom:
            graphics.DrawLine(pen, x + width_ / 2, y, x + width_ / 2, y + valueLineLength_);
            break;
        case kUnitsOnLeft:
            graphics.DrawLine(pen, x + width_, y + height_ / 2, x + width_ - valueLineLength_, y + height_ / 2);
            break;
        default:
            graphics.DrawLine(pen, x, y + height_ / 2, x + valueLineLength_, y + height_ / 2);
            break;
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void TickerTapeComponent::DrawTicks(Graphics& graphics, float x, float y, const AnalogTickSettings& ticks, bool labels,
                                    double value) const {
    const double unit = ticks.getUnit();
    const double pixelSpacing = &ticks == majorTicks_.get() ? spacing_ : spacing_ * (unit / majorTicks_->getUnit());
    if (!(pixelSpacing > 0)) {
        return;
    }
    const double start = value - length_ * 0.5 * unitsPerPixel_;
    const double first = unit * std::ceil(start / unit);
    float offset = static_cast<float>((first - start) / unitsPerPixel_);
    double tickValue = first - unit;
    const float a = Horizontal() ? x + labelWidth_ * 0.5f : y + labelHeight_ * 0.5f;
    const float b = a + length_;
    const float t = ticks.getLength();
    const auto pen = ticks.getPen();
    const auto font = textSettings_->getFont();
    const auto brush = textSettings_->getBrush();
    const auto format = textSettings_->getStringFormat();
    // Offsets come from file values: a tiny spacing would give billions of
    // ticks, or an offset that no longer grows.
    for (int drawn = 0; offset <= length_ && drawn < kMaxTicksPerStrip; ++drawn) {
        tickValue += unit;
        if (loop_) {
            HandleLoopingValue(tickValue, minValue_, maxValue_);
        }
        if (loop_ || (tickValue >= minValue_ && tickValue <= maxValue_)) {
            const float p = Horizontal() ? (reverse_ ? b - offset : a + offset) : (reverse_ ? a + offset : b - offset);
            float labelX = 0, labelY = 0;
            switch (orientationIndex_) {
                case kUnitsOnTop:
                    graphics.DrawLine(pen, p, y + height_, p, y + height_ - t);
                    labelX = p;
                    labelY = y + height_ - t - labelOffset_;
                    break;
                case kUnitsOnBottom:
                    graphics.DrawLine(pen, p, y, p, y + t);
                    labelX = p;
                    labelY = y + t + labelOffset_;
                    break;
                case kUnitsOnLeft:
                    graphics.DrawLine(pen, x + width_, p, x + width_ - t, p);
                    labelX = x + width_ - t - labelOffset_;
                    labelY = p;
                    break;
                default:
                    graphics.DrawLine(pen, x, p, x + t, p);
                    labelX = x + t + labelOffset_;
                    labelY = p;
                    break;
            }
            if (labels) {
                graphics.DrawString(StringConverterHelper::toString(tickValue), font, brush, labelX, labelY, format);
            }
        }
        const float next = static_cast<float>(offset + pixelSpacing);
        if (!(next > offset)) {
            break;
        }
        offset = next;
    }
}

void TickerTapeComponent::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                       double sizeFactor) {
    ComponentWithInputs::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    const double along = Horizontal() ? horizontalFactor : verticalFactor;
    const double across = Horizontal() ? verticalFactor : horizontalFactor;
    length_ = static_cast<float>(length_ * along);
    spacing_ = static_cast<float>(spacing_ * along);
    labelOffset_ = static_cast<float>(labelOffset_ * across);
    minorTicks_->Resize(across);
    majorTicks_->Resize(across);
    valueLineLength_ = static_cast<float>(valueLineLength_ * across);
    valueLinePen_->Resize(across);
    textSettings_->Resize(horizontalFactor, verticalFactor, sizeFactor);
    valueLinePen_->setWidth(static_cast<float>(valueLinePen_->getWidth() * sizeFactor));
}

}  // namespace Kinetra
