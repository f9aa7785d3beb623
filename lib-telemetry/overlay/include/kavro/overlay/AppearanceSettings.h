// The appearance records that components embed and read from their own XML
// element: a colour with its opacity, a pen, a dial's value and angle
// ranges (with automatic scaling from the data), the breakpoints of a
// non-linear dial, and tick spacing. Each reads its attributes (several take
// a prefix so one element can carry more than one record), writes them back
// in the same order, clones deeply, scales when its component is resized
// and, once configured with the gauge's alpha factor, gives the pen or
// colour the component draws with.
//
// Required attributes that are missing or unparsable throw KTException from
// XMLTools; the record keeps what it read before the failing attribute.
//
// Ownership: records are shared between a component and nobody else; clones
// share nothing. Threading: as the component tree.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kavro/skia_graphics/Graphics.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

class Component;

class ColorSettings {
public:
    ColorSettings() = default;
    ColorSettings(const pugi::xpath_node& node, const std::string& prefix);

    // Reads (prefix +) transparency, red, green, blue: "transparency" or
    // p + "Transparency", and so on.
    void DeSerialize(const pugi::xpath_node& node, const std::string& prefix);
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix) const;
    // alpha = alphaFactor x transparency.
    void Configure(float alphaFactor) { alpha_ = alphaFactor * transparency_; }
    // Neither touches the configured alpha.
    void SetToDefaults(float transparency, int red, int green, int blue);
    void SetToDefaults(const Color& color);
    // Returns: a copy with alpha 1 until it is configured.
    std::shared_ptr<ColorSettings> Clone() const;

    float getTransparency() const { return transparency_; }
    void setTransparency(float transparency) { transparency_ = transparency; }
    // Returns: transparency x 255, truncated (saturated at the int range,
    // 0 for NaN: transparencies come from files).
    int getPreAlpha() const { return Truncate(transparency_ * 255); }
    void setPreAlpha(int alpha) { transparency_ = alpha / 255.0f; }
    // Returns: the configured alpha x 255, truncated.
    int getAlpha() const { return Truncate(alpha_ * 255); }
    int getRed() const { return red_; }
    void setRed(int red) { red_ = red; }
    int getGreen() const { return green_; }
    void setGreen(int green) { green_ = green; }
    int getBlue() const { return blue_; }
    void setBlue(int blue) { blue_ = blue; }
    Color getPreColor() const { return Color(getPreAlpha(), red_, green_, blue_); }
    void setPreColor(const Color& color) { SetToDefaults(color); }
    // Returns: the colour to draw with (configured alpha).
    Color getColor() const { return Color(getAlpha(), red_, green_, blue_); }

private:
    static int Truncate(double v);

    float transparency_ = 1;
    float alpha_ = 1;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
};

class PenSettings {
public:
    PenSettings() = default;
    PenSettings(const pugi::xpath_node& node, const std::string& prefix);
    virtual ~PenSettings() = default;

    // Reads "penWidth" (or p + "PenWidth"), then a new colour with prefix p.
    void DeSerialize(const pugi::xpath_node& node, const std::string& prefix);
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix) const;
    void Configure(float alphaFactor);
    void SetToDefaults(float width, float transparency, int red, int green, int blue);
    void SetToDefaults(float width, const Color& color);
    // width = max(width x factor, Component::NEAR_ZERO).
    void Resize(double factor);
    std::shared_ptr<PenSettings> Clone() const;
    // Returns: a pen of the configured colour and the width.
    std::shared_ptr<Pen> getPen() const;
    float getWidth() const { return width_; }
    void setWidth(float width) { width_ = width; }
    std::shared_ptr<ColorSettings>& getColorSettings() { return colorSettings_; }
    const std::shared_ptr<ColorSettings>& getColorSettings() const { return colorSettings_; }

private:
    float width_ = -1;
    std::shared_ptr<ColorSettings> colorSettings_;
};

class AnalogRangeSettings {
public:
    static constexpr int FULL_CIRCLE_TARGET_STEPS = 12;

    AnalogRangeSettings() = default;
    explicit AnalogRangeSettings(const pugi::xpath_node& node);
    virtual ~AnalogRangeSettings() = default;

    void SetToDefaults() { *this = AnalogRangeSettings(); }
    // Defaults, then the fourteen attributes; minValue, maxValue, minAngle
    // and maxAngle are required.
    void DeSerialize(const pugi::xpath_node& node);
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node) const;
    // Sets the configured minimum and maximum and the steps: copied from a
    // range-carrying parent when synchronised, else fitted to the column's
    // data (0 to 100 without a collection or column) when an end is
    // automatic. Without such a parent both sync flags are cleared.
    void Configure(Component* parent, const std::shared_ptr<TelemetryCollection>& collection, int column);
    std::shared_ptr<AnalogRangeSettings> Clone() const { return std::make_shared<AnalogRangeSettings>(*this); }

    bool syncValueRangeWithParent = false;
    bool syncAngleRangeWithParent = false;
    bool autoMinValue = false;
    bool restrictMinValue = false;
    double lowestMinValue = 0;
    double highestMinValue = 100;
    double minValue = 0;
    bool autoMaxValue = false;
    bool restrictMaxValue = false;
    double lowestMaxValue = 10;
    double highestMaxValue = 1000000;
    double maxValue = 100;
    float minAngle = -225;
    float maxAngle = 45;
    double configuredMinValue = -1;
    double configuredMaxValue = -1;
    double majorStep = -1;
    double minorStep = -1;
};

class AnalogStepSettings {
public:
    class AnalogStepInfo {
    public:
        AnalogStepInfo(double value, float angle) : value(value), angle(angle) {}
        // Returns: "Value=<value>,Angle=<angle>", six decimals each.
        std::string getTag() const;
        double value;
        float angle;
    };
    using StepList = std::vector<std::shared_ptr<AnalogStepInfo>>;

    AnalogStepSettings() = default;
    explicit AnalogStepSettings(const pugi::xpath_node& node);

    // Reads "stepCount", then "stepValue" + i and "stepAngle" + i for each i
    // below it, in file order. Entries are appended as they are read, so a
    // count larger than the steps present costs nothing before the first
    // missing attribute throws.
    void DeSerialize(const pugi::xpath_node& node);
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node) const;
    // Inserts before the first entry of a greater value.
    void AddStep(const std::shared_ptr<AnalogStepInfo>& step);
    StepList getSteps() const { return steps_; }
    std::shared_ptr<AnalogStepSettings> Clone() const;

private:
    StepList steps_;
};

class AnalogTickSettings {
public:
    AnalogTickSettings() = default;
    AnalogTickSettings(const pugi::xpath_node& node, const std::string& prefix);
    virtual ~AnalogTickSettings() = default;

    // Reads p + "TickUnit", p + "TickLength", then a pen with prefix
    // p + "Tick".
    void DeSerialize(const pugi::xpath_node& node, const std::string& prefix);
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& node, const std::string& prefix) const;
    void Configure(float alphaFactor) { penSettings_->Configure(alphaFactor); }
    void SetToDefaults(float unit, float length, float penWidth, float transparency, int red, int green, int blue);
    void SetToDefaults(float unit, float length, float penWidth, const Color& color);
    // length = max(length x factor, Component::NEAR_ZERO); the pen likewise.
    void Resize(double factor);
    std::shared_ptr<AnalogTickSettings> Clone() const;
    double getUnit() const { return unit_; }
    void setUnit(double unit) { unit_ = unit; }
    float getLength() const { return length_; }
    void setLength(float length) { length_ = length; }
    std::shared_ptr<PenSettings>& getPenSettings() { return penSettings_; }
    std::shared_ptr<Pen> getPen() const { return penSettings_->getPen(); }

private:
    double unit_ = -1;
    float length_ = -1;
    std::shared_ptr<PenSettings> penSettings_;
};

}  // namespace Kinetra
