// A value on a sliding scale: a strip of minor and major ticks with number
// labels moving under a fixed value line, so that the value under the line
// is the current value. The strip runs horizontally (units above or below)
// or vertically (units left or right), values growing right or up unless
// reversed, clamped to the range or looping round it.
//
// Configure measures the labels and derives the box and the units per
// pixel; Draw only draws lines and labels. A strip draws at most
// kMaxTicksPerStrip ticks of each kind. Ownership and threading as
// Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeTextSettings.h"

namespace Kinetra {

// Numbers as a default text stream writes them in the classic locale: six
// significant digits, no trailing zeros (-100, 0.5, 1.23457e+06).
class StringConverterHelper {
public:
    static std::string toString(double value);
};

class TickerTapeComponent : public ComponentWithInputs {
public:
    // The layouts by index; index 2 is spelled so in gauge files.
    static const std::vector<std::string> ORIENTATION_VALUES;
    static constexpr int kMaxTicksPerStrip = 10000;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<TickerTapeComponent>(); }
    const std::vector<std::string>& getInputNames() const override;
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Configures the looks, measures the labels of the range's ends and
    // sets the box and the units per pixel.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    // Stores the name; the index is its position in ORIENTATION_VALUES (0
    // when it is none), and the labels' alignment follows it.
    void setOrientation(const std::string& orientation);
    const std::string& getOrientation() const { return orientation_; }
    int getOrientationIndex() const { return orientationIndex_; }
    bool getReverse() const { return reverse_; }
    void setReverse(bool reverse) { reverse_ = reverse; }
    double getMinValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double getMaxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    float getLength() const { return length_; }
    void setLength(float length) { length_ = length; }
    float getSpacing() const { return spacing_; }
    void setSpacing(float spacing) { spacing_ = spacing; }
    float getLabelOffset() const { return labelOffset_; }
    void setLabelOffset(float offset) { labelOffset_ = offset; }
    float getValueLineLength() const { return valueLineLength_; }
    void setValueLineLength(float length) { valueLineLength_ = length; }
    double getTestValue() const { return testValue_; }
    void setTestValue(double value) { testValue_ = value; }
    const std::shared_ptr<AnalogTickSettings>& getMinorTickSettings() const { return minorTicks_; }
    const std::shared_ptr<AnalogTickSettings>& getMajorTickSettings() const { return majorTicks_; }
    const std::shared_ptr<GaugeTextSettings>& getTextSettings() const { return textSettings_; }
    const std::shared_ptr<PenSettings>& getValueLinePenSettings() const { return valueLinePen_; }
    float getLabelWidth() const { return labelWidth_; }
    float getLabelHeight() const { return labelHeight_; }
    double getUnitsPerPixel() const { return unitsPerPixel_; }

private:
    bool Horizontal() const { return orientationIndex_ < 2; }
    // Draws the record's ticks (and labels) of the strip around the value.
    void DrawTicks(Graphics& graphics, float x, float y, const AnalogTickSettings& ticks, bool labels,
                   double value) const;

    std::string orientation_;
    int orientationIndex_ = -1;
    bool reverse_ = false;
    double minValue_ = -1;
    double maxValue_ = -1;
    bool loop_ = false;
    float length_ = -1;
    float spacing_ = -1;
    std::shared_ptr<AnalogTickSettings> minorTicks_;
    std::shared_ptr<AnalogTickSettings> majorTicks_;
    float labelOffset_ = -1;
    std::shared_ptr<GaugeTextSettings> textSettings_;
    float valueLineLength_ = -1;
    std::shared_ptr<PenSettings> valueLinePen_;
    double testValue_ = 0;
    float labelWidth_ = 0;
    float labelHeight_ = 0;
    double unitsPerPixel_ = 0;
};

}  // namespace Kinetra
