// One decimal digit of a telemetry value shown as one of ten pictures of
// the gauge's folder. A read-out is built from several digits side by side,
// each with its own divisor (1 for units, 10 for tens, ...), so that every
// digit picks its own place of the number; a value type can first turn the
// value (seconds) into whole minutes or the seconds of the minute.
//
// The ten pictures are scaled once, in Configure, to the digit's box; a
// frame only copies one of them. Ownership and threading as Component.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/ComponentWithInputs.h"

namespace Kinetra {

class Digit : public ComponentWithInputs {
public:
    enum ValueTypes { Number = 0, Minutes = 1, Seconds = 2 };
    static const std::vector<std::string> ValueTypesStrings;
    static constexpr int kDigits = 10;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<Digit>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The inputs' part, "transparency", "valueType" (exact name, "Number"
    // when absent), "divisor", "width", "height" (-1 when absent), then
    // "src0" to "src9", all required. Throws KTException for an unknown
    // value type name.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Scales each named picture of the gauge folder to the box; with all ten
    // the digit draws, otherwise a negative width becomes 25 and a negative
    // height 50.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    // The picture of DigitFor(value), then the children.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    bool getHasValidSettings() const override;

    // Returns: the digit shown for the value: the value turned by the value
    // type, divided by the divisor and truncated to a 64-bit integer whose
    // low 32 bits, read unsigned, are taken modulo 10. A quotient that is
    // not finite counts as 0; one beyond the 64-bit range saturates.
    int DigitFor(double value) const;

    double getDivisor() const { return divisor_; }
    void setDivisor(double divisor) { divisor_ = divisor; }
    ValueTypes getValueType() const { return valueType_; }
    void setValueType(ValueTypes type) { valueType_ = type; }
    float getTransparency() const { return transparency_; }
    void setTransparency(float transparency) { transparency_ = transparency; }
    double getTestValue() const { return testValue_; }
    void setTestValue(double value) { testValue_ = value; }
    const std::string& getImageFile(int digit) const { return imageFiles_.at(static_cast<size_t>(digit)); }
    // Editing: opens the named picture of the gauge folder into the digit's
    // slot, unscaled, and sets the box to -1 x -1 so that the next
    // Configure sizes it anew. The same name changes nothing; a failure
    // changes nothing and reports nothing.
    void OpenImageN(int digit, const std::string& name);
    bool getHasAllImages() const;
    const std::shared_ptr<Image>& getImage(int digit) const { return images_.at(static_cast<size_t>(digit)); }

private:
    float transparency_ = -1;
    double divisor_ = -1;
    ValueTypes valueType_ = Number;
    std::array<std::string, kDigits> imageFiles_;
    std::shared_ptr<ImageAttributes> imageAttributes_;
    std::array<std::shared_ptr<Image>, kDigits> images_;
    double testValue_ = 0;
};

}  // namespace Kinetra
