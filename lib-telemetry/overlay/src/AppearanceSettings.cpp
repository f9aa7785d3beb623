/*
 * Holds the look and scale settings of overlay parts: colours, pens, analog ranges, steps and
 * ticks. Settings are filled from XML by DeSerialize or set through code, and Serialize writes
 * them back under the same attribute names. The types nest, ticks owning a pen and pens owning a
 * colour, and a name prefix handed down lets several of them share one XML node. Configure then
 * prepares the values for drawing: colours take an alpha factor, and ranges work out their ends
 * and steps from the parent or the data. Drawing code asks for colours and pens after that. Clone
 * copies nested settings too, so that a copy can be resized or configured without touching its
 * source.
 */
#include "kavro/overlay/AppearanceSettings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/Component.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/CNumbers.h"

namespace Kinetra {
namespace {

// "name" without a prefix, p + "Name" with one.
std::string Prefixed(const std::string& prefix, const char* name) {
    // Gives "red" for an empty prefix and "lineRed" for the prefix "line". With a prefix, the name
    // must have at least one character, since its first one is replaced.
    std::string n(name);
    if (!prefix.empty()) {
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    }
    return prefix + n;
}

// Raised to the lowest, then lowered to the highest.
double Clamp(double value, double lowest, double highest) {
    // If the limits are crossed the highest wins, so Clamp(5, 10, 0) gives 0. A NaN value fails
    // both comparisons and comes back unchanged.
    return std::min(std::max(value, lowest), highest);
}

// One automatic end: the data value, clamped when restricted, automatic
// only when the clamp left it alone.
void Candidate(bool automatic, bool restrict, double lowest, double highest, double fixed, double data, double& value,
               bool& isAuto) {
    // A fixed end ignores both the data and the limits.
    if (!automatic) {
        value = fixed;
        isAuto = false;
    } else if (restrict) {
        value = Clamp(data, lowest, highest);
        // Tells the scale picker whether it got the real data end or a limit. With limits 0 to
        // 100, data of 40 gives 40 and stays automatic, while data of 130 gives 100 and counts as
        // fixed.
        isAuto = value == data;
    } else {
        value = data;
        isAuto = true;
    }
}

}  // namespace

// ---- ColorSettings --------------------------------------------------------

ColorSettings::ColorSettings(const pugi::xpath_node& node, const std::string& prefix) {
    DeSerialize(node, prefix);
}

// Cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Values beyond the int range are held at
// its ends, for example 3e9 becomes 2147483647, because casting such a double, or a NaN, to int is
// undefined.
int ColorSettings::Truncate(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, std::trunc(v))));
}

// The four attributes are read straight into the members, so an exception part of the way through
// leaves the earlier ones already replaced. The names must match those in Serialize.
void ColorSettings::DeSerialize(const pugi::xpath_node& node, const std::string& prefix) {
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, Prefixed(prefix, "transparency"));
    red_ = XMLTools::GetRequiredInt32Attribute(node, Prefixed(prefix, "red"));
    green_ = XMLTools::GetRequiredInt32Attribute(node, Prefixed(prefix, "green"));
    blue_ = XMLTools::GetRequiredInt32Attribute(node, Prefixed(prefix, "blue"));
}

void ColorSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix) const {
    XMLTools::AddAttribute(doc, node, Prefixed(prefix, "transparency"), transparency_);
    XMLTools::AddAttribute(doc, node, Prefixed(prefix, "red"), red_);
    XMLTools::AddAttribute(doc, node, Prefixed(prefix, "green"), green_);
    XMLTools::AddAttribute(doc, node, Prefixed(prefix, "blue"), blue_);
}

void ColorSettings::SetToDefaults(float transparency, int red, int green, int blue) {
    transparency_ = transparency;
    red_ = red;
    green_ = green;
    blue_ = blue;
}

void ColorSettings::SetToDefaults(const Color& color) {
    // Turns a byte alpha into a fraction, so 255 gives 1 (opaque) and 51 gives 0.2. The float
    // divisor matters: an integer division would give 0 for alphas below 255.
    SetToDefaults(color.a / 255.0f, color.r, color.g, color.b);
}

std::shared_ptr<ColorSettings> ColorSettings::Clone() const {
    auto copy = std::make_shared<ColorSettings>();
    // Just the four stored values are carried over, so the copy should go through its own
    // Configure before its colour is used for drawing.
    copy->SetToDefaults(transparency_, red_, green_, blue_);
    return copy;
}

// ---- PenSettings ----------------------------------------------------------

PenSettings::PenSettings(const pugi::xpath_node& node, const std::string& prefix) {
    DeSerialize(node, prefix);
}

void PenSettings::DeSerialize(const pugi::xpath_node& node, const std::string& prefix) {
    width_ = XMLTools::GetRequiredFloatAttribute(node, Prefixed(prefix, "penWidth"));
    // The colour uses the pen's own prefix, so the prefix "line" reads linePenWidth next to
    // lineTransparency and lineRed. A new colour object is made, and a holder of the former one
    // keeps the old values.
    colorSettings_ = std::make_shared<ColorSettings>(node, prefix);
}

// Needs a colour object, which DeSerialize or either SetToDefaults provides.
void PenSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix) const {
    XMLTools::AddAttribute(doc, node, Prefixed(prefix, "penWidth"), width_);
    colorSettings_->Serialize(doc, node, prefix);
}

void PenSettings::Configure(float alphaFactor) {
    colorSettings_->Configure(alphaFactor);
}

void PenSettings::SetToDefaults(float width, float transparency, int red, int green, int blue) {
    width_ = width;
    colorSettings_ = std::make_shared<ColorSettings>();
    colorSettings_->SetToDefaults(transparency, red, green, blue);
}

void PenSettings::SetToDefaults(float width, const Color& color) {
    width_ = width;
    colorSettings_ = std::make_shared<ColorSettings>();
    colorSettings_->SetToDefaults(color);
}

void PenSettings::Resize(double factor) {
    // The floor keeps the width positive for a zero or negative factor. A width of 3 at factor 0.5
    // becomes 1.5. Resizing works on the current width, so after reaching the floor a later
    // enlargement starts from the floor and not from the first width.
    width_ = static_cast<float>(std::max<double>(width_ * factor, Component::NEAR_ZERO));
}

std::shared_ptr<PenSettings> PenSettings::Clone() const {
    auto copy = std::make_shared<PenSettings>();
    copy->width_ = width_;
    // A pen that was given no colour yet can still be cloned; its copy has none either.
    copy->colorSettings_ = colorSettings_ ? colorSettings_->Clone() : nullptr;
    return copy;
}

// Asks the factory for a pen on each call, so loops should fetch it once. The colour must exist
// and be configured by then.
std::shared_ptr<Pen> PenSettings::getPen() const {
    return GraphicsFactory::CreatePen(colorSettings_->getColor(), width_);
}

// ---- AnalogRangeSettings --------------------------------------------------

AnalogRangeSettings::AnalogRangeSettings(const pugi::xpath_node& node) {
    DeSerialize(node);
}

void AnalogRangeSettings::DeSerialize(const pugi::xpath_node& node) {
    // Resets first, so that values from an earlier load don't survive where the node has no
    // attribute for them.
    SetToDefaults();
    syncValueRangeWithParent = XMLTools::GetBoolAttribute(node, "syncValueRangeWithParent", false);
    syncAngleRangeWithParent = XMLTools::GetBoolAttribute(node, "syncAngleRangeWithParent", false);
    autoMinValue = XMLTools::GetBoolAttribute(node, "autoMinValue", false);
    restrictMinValue = XMLTools::GetBoolAttribute(node, "restrictMinValue", false);
    // When the limits are absent, the minimum may move between 0 and 100 and the maximum between
    // 10 and 1000000. They take effect just when the matching restrict flag is set.
    lowestMinValue = XMLTools::GetDoubleAttribute(node, "lowestMinValue", 0);
    highestMinValue = XMLTools::GetDoubleAttribute(node, "highestMinValue", 100);
    minValue = XMLTools::GetRequiredDoubleAttribute(node, "minValue");
    autoMaxValue = XMLTools::GetBoolAttribute(node, "autoMaxValue", false);
    restrictMaxValue = XMLTools::GetBoolAttribute(node, "restrictMaxValue", false);
    lowestMaxValue = XMLTools::GetDoubleAttribute(node, "lowestMaxValue", 10);
    highestMaxValue = XMLTools::GetDoubleAttribute(node, "highestMaxValue", 1000000);
    maxValue = XMLTools::GetRequiredDoubleAttribute(node, "maxValue");
    minAngle = XMLTools::GetRequiredFloatAttribute(node, "minAngle");
    maxAngle = XMLTools::GetRequiredFloatAttribute(node, "maxAngle");
}

// Writes the settings but not the configured ends or the steps, which Configure derives anew.
void AnalogRangeSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    XMLTools::AddAttribute(doc, node, "syncValueRangeWithParent", syncValueRangeWithParent);
    XMLTools::AddAttribute(doc, node, "syncAngleRangeWithParent", syncAngleRangeWithParent);
    XMLTools::AddAttribute(doc, node, "autoMinValue", autoMinValue);
    XMLTools::AddAttribute(doc, node, "restrictMinValue", restrictMinValue);
    XMLTools::AddAttribute(doc, node, "lowestMinValue", lowestMinValue);
    XMLTools::AddAttribute(doc, node, "highestMinValue", highestMinValue);
    XMLTools::AddAttribute(doc, node, "minValue", minValue);
    XMLTools::AddAttribute(doc, node, "autoMaxValue", autoMaxValue);
    XMLTools::AddAttribute(doc, node, "restrictMaxValue", restrictMaxValue);
    XMLTools::AddAttribute(doc, node, "lowestMaxValue", lowestMaxValue);
    XMLTools::AddAttribute(doc, node, "highestMaxValue", highestMaxValue);
    XMLTools::AddAttribute(doc, node, "maxValue", maxValue);
    XMLTools::AddAttribute(doc, node, "minAngle", minAngle);
    XMLTools::AddAttribute(doc, node, "maxAngle", maxAngle);
}

// Works out the configured ends and the steps from the fixed values, the parent's range or the
// data column. A parent whose range is synchronised has to be configured before its children,
// because its finished results are copied here.
void AnalogRangeSettings::Configure(Component* parent, const std::shared_ptr<TelemetryCollection>& collection,
                                    int column) {
    // Start from the fixed values, which stand as the result when neither end is automatic.
    configuredMinValue = minValue;
    configuredMaxValue = maxValue;
    const auto* ranged = dynamic_cast<const AnalogRangeComponentWithInputs*>(parent);
    const auto parentRange = ranged ? ranged->getAnalogRangeSettings() : nullptr;
    if (parentRange) {
        if (syncValueRangeWithParent) {
            minValue = parentRange->minValue;
            maxValue = parentRange->maxValue;
            configuredMinValue = parentRange->configuredMinValue;
            configuredMaxValue = parentRange->configuredMaxValue;
            majorStep = parentRange->majorStep;
            minorStep = parentRange->minorStep;
        }
        if (syncAngleRangeWithParent) {
            minAngle = parentRange->minAngle;
            maxAngle = parentRange->maxAngle;
        }
        // The angles were handled first because a synchronised value range ends the work here: its
        // ends and steps are already the parent's, and picking a scale again could make the two
        // differ.
        if (syncValueRangeWithParent) {
            return;
        }
    } else {
        // With no parent range to follow, the flags are cleared and the range goes on with its own
        // values.
        syncValueRangeWithParent = false;
        syncAngleRangeWithParent = false;
    }
    if (!autoMinValue && !autoMaxValue) {
        return;
    }
    double dataMin = 0;
    double dataMax = 100;
    if (column >= 0 && collection) {
        dataMin = collection->GetMinDataValue(column);
        dataMax = collection->GetMaxDataValue(column);
    }
    double low, high;
    bool lowAuto, highAuto;
    Candidate(autoMinValue, restrictMinValue, lowestMinValue, highestMinValue, minValue, dataMin, low, lowAuto);
    Candidate(autoMaxValue, restrictMaxValue, lowestMaxValue, highestMaxValue, maxValue, dataMax, high, highAuto);
    // A sweep under a twelfth of a circle asks for no steps, which the
    // picker takes as one.
    const double targetSteps =
        std::trunc(std::fabs(double(maxAngle) - double(minAngle)) * FULL_CIRCLE_TARGET_STEPS / 360.0);
    ChartComponent::PickLinearScale(low, high, lowAuto, highAuto, targetSteps, configuredMinValue, configuredMaxValue,
                                    majorStep, minorStep);
    // The picker may have moved either end. A fixed end is put back exactly, and a restricted one
    // is clamped again, so with limits of 0 to 100 a picked -20 ends up as 0.
    if (!autoMinValue) {
        configuredMinValue = minValue;
    } else if (restrictMinValue) {
        configuredMinValue = Clamp(configuredMinValue, lowestMinValue, highestMinValue);
    }
    if (!autoMaxValue) {
        configuredMaxValue = maxValue;
    } else if (restrictMaxValue) {
        configuredMaxValue = Clamp(configuredMaxValue, lowestMaxValue, highestMaxValue);
    }
}

// ---- AnalogStepSettings ---------------------------------------------------

std::string AnalogStepSettings::AnalogStepInfo::getTag() const {
    return "Value=" + ToStringC(value) + ",Angle=" + ToStringC(angle);
}

AnalogStepSettings::AnalogStepSettings(const pugi::xpath_node& node) {
    DeSerialize(node);
}

void AnalogStepSettings::DeSerialize(const pugi::xpath_node& node) {
    // A reload replaces the old steps. A count of zero or less leaves the list empty.
    steps_.clear();
    const int count = XMLTools::GetRequiredInt32Attribute(node, "stepCount");
    for (int i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        const double value = XMLTools::GetRequiredDoubleAttribute(node, "stepValue" + index);
        const float angle = XMLTools::GetRequiredFloatAttribute(node, "stepAngle" + index);
        // Steps keep the order of their indexes and are not sorted here, unlike those that come
        // through AddStep.
        steps_.push_back(std::make_shared<AnalogStepInfo>(value, angle));
    }
}

void AnalogStepSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    XMLTools::AddAttribute(doc, node, "stepCount", static_cast<int>(steps_.size()));
    for (size_t i = 0; i < steps_.size(); ++i) {
        // Indexes run from 0 without gaps, as DeSerialize expects: two steps give stepValue0,
        // stepAngle0, stepValue1 and stepAngle1.
        const std::string index = std::to_string(i);
        XMLTools::AddAttribute(doc, node, "stepValue" + index, steps_[i]->value);
        XMLTools::AddAttribute(doc, node, "stepAngle" + index, steps_[i]->angle);
    }
}

void AnalogStepSettings::AddStep(const std::shared_ptr<AnalogStepInfo>& step) {
    // Keeps ascending order by placing the step before the first larger value. Equal values stay
    // in order of arrival: adding 20 to 10, 20, 30 puts it between 20 and 30. With no larger value
    // it goes to the end.
    const auto at = std::find_if(steps_.begin(), steps_.end(),
                                 [&](const std::shared_ptr<AnalogStepInfo>& s) { return s->value > step->value; });
    steps_.insert(at, step);
}

std::shared_ptr<AnalogStepSettings> AnalogStepSettings::Clone() const {
    auto copy = std::make_shared<AnalogStepSettings>();
    for (const auto& s : steps_) {
        // Copies the step objects and not just the pointers, so editing a step in one list leaves
        // the other alone.
        copy->steps_.push_back(std::make_shared<AnalogStepInfo>(*s));
    }
    return copy;
}

// ---- AnalogTickSettings ---------------------------------------------------

AnalogTickSettings::AnalogTickSettings(const pugi::xpath_node& node, const std::string& prefix) {
    DeSerialize(node, prefix);
}

void AnalogTickSettings::DeSerialize(const pugi::xpath_node& node, const std::string& prefix) {
    // The prefix is joined as it stands, without changing case. With "major" the names are
    // majorTickUnit and majorTickLength, and the pen below reads majorTickPenWidth and
    // majorTickRed.
    unit_ = XMLTools::GetRequiredDoubleAttribute(node, prefix + "TickUnit");
    length_ = XMLTools::GetRequiredFloatAttribute(node, prefix + "TickLength");
    penSettings_ = std::make_shared<PenSettings>(node, prefix + "Tick");
}

void AnalogTickSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node,
                                   const std::string& prefix) const {
    XMLTools::AddAttribute(doc, node, prefix + "TickUnit", unit_);
    XMLTools::AddAttribute(doc, node, prefix + "TickLength", length_);
    penSettings_->Serialize(doc, node, prefix + "Tick");
}

void AnalogTickSettings::SetToDefaults(float unit, float length, float penWidth, float transparency, int red, int green,
                                       int blue) {
    unit_ = unit;
    length_ = length;
    penSettings_ = std::make_shared<PenSettings>();
    penSettings_->SetToDefaults(penWidth, transparency, red, green, blue);
}

void AnalogTickSettings::SetToDefaults(float unit, float length, float penWidth, const Color& color) {
    unit_ = unit;
    length_ = length;
    penSettings_ = std::make_shared<PenSettings>();
    penSettings_->SetToDefaults(penWidth, color);
}

void AnalogTickSettings::Resize(double factor) {
    // Only the drawn length and the pen are scaled. The unit is a distance on the value scale and
    // doesn't depend on the size in pixels.
    length_ = static_cast<float>(std::max<double>(length_ * factor, Component::NEAR_ZERO));
    penSettings_->Resize(factor);
}

std::shared_ptr<AnalogTickSettings> AnalogTickSettings::Clone() const {
    auto copy = std::make_shared<AnalogTickSettings>();
    copy->unit_ = unit_;
    copy->length_ = length_;
    copy->penSettings_ = penSettings_ ? penSettings_->Clone() : nullptr;
    return copy;
}

}  // namespace Kinetra
