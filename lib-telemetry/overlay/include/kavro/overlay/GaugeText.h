// Text on a gauge: StaticGaugeText shows a fixed (optionally localized)
// text; DynamicGaugeText shows the current value of its one input, "Value",
// as a number, degrees, a running time, or the date and time of the current
// data row, in one of twenty display types. Both draw into the rectangle of
// their text settings at the component's position, then their children.
//
// DynamicGaugeText builds its number format and time streams in Configure
// and reuses them on every Draw, so one component is drawn by one thread at
// a time. Ownership and threading otherwise as Component.
#pragma once

#include <boost/format.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeTextSettings.h"

namespace Kinetra {

class StaticGaugeText : public Component {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<StaticGaugeText>(); }
    // The base part, "text" (required), "localizationKey" (trimmed), then
    // the text settings with a rectangle.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    // The base part, "text", "localizationKey" when not empty, the text
    // settings.
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Replaces the text by its localized form when there is a key, configures
    // the text settings and takes their rectangle as the box.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // Text "text" and the default text settings.
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    const std::string& getText() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    const std::string& getLocalizationKey() const { return localizationKey_; }
    const std::shared_ptr<GaugeTextSettings>& getTextSettings() const { return textSettings_; }

private:
    std::string text_;
    std::string localizationKey_;
    std::shared_ptr<GaugeTextSettings> textSettings_;
};

class DynamicGaugeText : public ComponentWithInputs {
public:
    // The display types; a type's index is its position.
    static const std::vector<std::string> DisplayTypeStrings;
    // Decimal precisions beyond this are shown with this many decimals.
    static constexpr int kMaxDecimalPrecision = 17;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<DynamicGaugeText>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The inputs' part, the display attributes ("Time" read as "Running
    // Time"), then the text settings with a rectangle.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Configures the text settings, finds the display type (unknown names
    // show as "Decimal") and builds its formats; the precision in them is
    // held to 0..kMaxDecimalPrecision.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The test value becomes the current value with six decimals.
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    // Returns: the text Draw shows for the value and date-time source.
    // Whole numbers saturate at the 32-bit range (NaN shows 0).
    std::string FormatValue(double value, const CollectionList& collections) const;

    const std::shared_ptr<GaugeTextSettings>& getTextSettings() const { return textSettings_; }
    const std::string& getDisplayAs() const { return displayAs_; }
    void setDisplayAs(const std::string& displayAs) { displayAs_ = displayAs; }
    int getDecimalPrecision() const { return decimalPrecision_; }
    void setDecimalPrecision(int precision) { decimalPrecision_ = precision; }
    bool getShowPlus() const { return showPlus_; }
    void setShowPlus(bool showPlus) { showPlus_ = showPlus; }
    bool getRestrictRange() const { return restrictRange_; }
    void setRestrictRange(bool restrict) { restrictRange_ = restrict; }
    double getRestrictedMinValue() const { return restrictedMinValue_; }
    void setRestrictedMinValue(double value) { restrictedMinValue_ = value; }
    double getRestrictedMaxValue() const { return restrictedMaxValue_; }
    void setRestrictedMaxValue(double value) { restrictedMaxValue_ = value; }
    bool getConvertFromGMT() const { return convertFromGMT_; }
    void setConvertFromGMT(bool convert) { convertFromGMT_ = convert; }
    const std::string& getTestValue() const { return testValue_; }
    void setTestValue(const std::string& value) { testValue_ = value; }
    int getDisplayTypeIndex() const { return displayTypeIndex_; }

    bool getEnableDecimalPrecision() const;
    bool getEnableRestrictRange() const;
    bool getEnableRestrictRangeValues() const;
    bool getEnableShowPlus() const;
    bool getEnableConvertTimezone() const;

private:
    std::shared_ptr<GaugeTextSettings> textSettings_;
    std::string displayAs_ = "Decimal";
    int decimalPrecision_ = -1;
    bool showPlus_ = false;
    bool restrictRange_ = false;
    double restrictedMinValue_ = MinDoubleDataValue;
    double restrictedMaxValue_ = MaxDoubleDataValue;
    bool convertFromGMT_ = true;
    std::string testValue_ = "Text";
    int displayTypeIndex_ = 0;
    boost::format valueFormat_;
    std::shared_ptr<std::ostringstream> timeStream_;
    std::shared_ptr<std::ostringstream> amPmStream_;
};

}  // namespace Kinetra
