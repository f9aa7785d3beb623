// The parts of a round dial: needles (a line or a picture turned about a
// pivot), the analog face (arc, minor and major ticks, number labels), and
// arcs and pies, fixed or following a value.
//
// Angles are degrees, 0 pointing right and growing clockwise on screen. A
// component with a range maps its value onto its angle range linearly or,
// with a step table, piecewise between the steps; its range can follow a
// range-carrying parent (a needle inside a face).
//
// Every dial part is placed by its centre; its box is a square set by
// Configure and ResizeToRect.
//
// Ownership and threading as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeTextSettings.h"

namespace Kinetra {

// What every value-driven dial part shares: the range record, the loop
// flag, the test value, the one input "Value", and an optional step table
// (the non-linear kinds) that bends the value-to-angle mapping.
class RangeDialComponent : public AnalogRangeComponentWithInputs {
public:
    static const std::vector<std::string> inputNames;

    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void CloneFrom(const Component& source) override;
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    void SetDefaults() override;
    const std::vector<std::string>& getInputNames() const override { return inputNames; }
    std::shared_ptr<const AnalogRangeSettings> getAnalogRangeSettings() const override { return range_; }
    std::shared_ptr<AnalogRangeSettings> getAnalogRangeSettings() override { return range_; }

    bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    double getTestValue() const { return testValue_; }
    void setTestValue(double value) { testValue_ = value; }

    // Returns: the angle the value points at: looped when asked, clamped
    // into the configured range, then mapped linearly or by the steps.
    double AngleOf(double value) const;

protected:
    // Whether this kind reads a step table ("stepCount", ...).
    virtual bool HasSteps() const { return false; }
    // The range configured against the parent and input 0's column.
    void ConfigureRange(const CollectionList& collections);
    // The test value without collections or when asked for, else input 0's.
    double CurrentValue(const CollectionList& collections, bool testValues) const;
    void SerializeSteps(const XMLTools::Doc& doc, const pugi::xml_node& node) const;

    std::shared_ptr<AnalogRangeSettings> range_;
    bool loop_ = false;
    std::shared_ptr<AnalogStepSettings> steps_;
    double testValue_ = 0;

public:
    std::shared_ptr<AnalogStepSettings> getAnalogStepSettings() const { return steps_; }
    void setAnalogStepSettings(const std::shared_ptr<AnalogStepSettings>& steps) { steps_ = steps; }
};

// ---- needles --------------------------------------------------------------

// A line from offset to length along the angle, drawn with a pen.
class Needle : public RangeDialComponent {
public:
    std::string getFriendlyName() const override;
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<Needle>(); }
    void CloneFrom(const Component& source) override;
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    float getLeft() const override { return x_ - width_ * 0.5f; }
    float getTop() const override { return y_ - width_ * 0.5f; }
    bool getHasAFixedAspectRatio() const override { return true; }

    float getLength() const { return length_; }
    void setLength(float length) { length_ = length; }
    float getOffset() const { return offset_; }
    void setOffset(float offset) { offset_ = offset; }
    std::shared_ptr<PenSettings> getPenSettings() const { return pen_; }

protected:
    float length_ = -1;
    float offset_ = 0;
    std::shared_ptr<PenSettings> pen_;
};

// The line needle with the stepped mapping. Its box is 2 x length (no
// absolute value), it shrinks its length without a floor, and it shows the
// test value only without collections.
class NonLinearNeedle : public Needle {
public:
    std::string getFriendlyName() const override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<NonLinearNeedle>(); }
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;

protected:
    bool HasSteps() const override { return true; }
};

// A picture pointing along +x, turned about (axis x, axis y) inside it. The
// picture is scaled once, in Configure, into a bitmap of image width x
// image height; a size the drawing layer refuses leaves the needle without
// a picture.
class ImageNeedle : public RangeDialComponent {
public:
    std::string getFriendlyName() const override;
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<ImageNeedle>(); }
    void CloneFrom(const Component& source) override;
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    float getLeft() const override { return x_ - width_ * 0.5f; }
    float getTop() const override { return y_ - width_ * 0.5f; }
    bool getHasValidSettings() const override { return getHasValidInputs() && getHasImage(); }

    bool getHasImage() const { return needleImage_ != nullptr; }
    // Opens the named picture of the owning gauge and takes its size; an
    // error leaves the needle unchanged.
    void setImageFile(const std::string& name);
    const std::string& getImageFile() const { return imageFile_; }
    std::shared_ptr<Image> getNeedleImage() const { return needleImage_; }
    float getTransparency() const { return transparency_; }
    void setTransparency(float t) { transparency_ = t; }
    float getAxisX() const { return axisX_; }
    void setAxisX(float v) { axisX_ = v; }
    float getAxisY() const { return axisY_; }
    void setAxisY(float v) { axisY_ = v; }
    float getImageWidth() const { return imageWidth_; }
    void setImageWidth(float v) { imageWidth_ = v; }
    float getImageHeight() const { return imageHeight_; }
    void setImageHeight(float v) { imageHeight_ = v; }

protected:
    // Width = height = twice the largest distance from the pivot to an edge
    // of a picture of w x h.
    void SetBoxAround(float w, float h);

    float transparency_ = -1;
    std::string imageFile_;
    std::shared_ptr<Image> needleImage_;
    float imageWidth_ = -1;
    float imageHeight_ = -1;
    std::shared_ptr<ImageAttributes> imageAttributes_;
    float axisX_ = 0;
    float axisY_ = 0;
};

// The picture needle with the stepped mapping; resizing keeps the axes at
// least NEAR_ZERO.
class NonLinearImageNeedle : public ImageNeedle {
public:
    std::string getFriendlyName() const override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<NonLinearImageNeedle>(); }
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;

protected:
    bool HasSteps() const override { return true; }
};

// ---- the face -------------------------------------------------------------

class AnalogFace : public RangeDialComponent {
public:
    // Ticks one set draws at most.
    static constexpr int kMaxTicksPerSet = 10000;

    std::string getFriendlyName() const override;
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<AnalogFace>(); }
    void CloneFrom(const Component& source) override;
    // Hands the tick units to the range and, for a synchronised or automatic
    // range, takes its steps back; sizes the face from the end labels.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The face draws the same with or without telemetry.
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override {
        Component::InitializeTestValues(gaugeInputs, collections);
    }
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    float getLeft() const override { return x_ - halfWidth_; }
    float getTop() const override { return y_ - halfHeight_; }
    bool getHasAFixedAspectRatio() const override { return true; }

    // One set of ticks from the configured minimum, a unit apart, up to the
    // maximum; labels at the accumulated values. A unit that is not positive
    // and finite draws nothing; a set stops where the value stops growing or
    // after kMaxTicksPerSet ticks.
    void DrawTicks(Graphics& graphics, float cx, float cy, const AnalogTickSettings& ticks, bool withLabels) const;
    // Returns: the value as a label: 17 significant digits, the shorter of
    // plain and exponent notation ("0.30000000000000004", "20").
    static std::string LabelText(double value);

    float getArcRadius() const { return arcRadius_; }
    void setArcRadius(float r) { arcRadius_ = r; }
    float getLabelOffset() const { return labelOffset_; }
    void setLabelOffset(float offset) { labelOffset_ = offset; }
    std::shared_ptr<PenSettings> getArcPenSettings() const { return arcPen_; }
    std::shared_ptr<AnalogTickSettings> getMinorTickSettings() const { return minorTicks_; }
    std::shared_ptr<AnalogTickSettings> getMajorTickSettings() const { return majorTicks_; }
    std::shared_ptr<GaugeTextSettings> getTextSettings() const { return textSettings_; }

private:
    float arcRadius_ = -1;
    std::shared_ptr<PenSettings> arcPen_;
    std::shared_ptr<AnalogTickSettings> minorTicks_;
    std::shared_ptr<AnalogTickSettings> majorTicks_;
    float labelOffset_ = -1;
    std::shared_ptr<GaugeTextSettings> textSettings_;
    float halfWidth_ = -1;
    float halfHeight_ = -1;
};

// ---- arcs and pies --------------------------------------------------------

// The square box every arc and pie keeps about its centre.
class CircleBox {
protected:
    void SetSquare(Component& c, float size) {
        c.setWidth(size);
        c.setHeight(size);
        halfWidth_ = size * 0.5f;
        halfHeight_ = size * 0.5f;
    }
    // Takes the box about the centre as the source's Configure left it: a
    // copy's ScaleGauge recentres on it before Configure runs again.
    void CopyBox(Component& c, const Component& source, const CircleBox& box) {
        c.setWidth(source.getWidth());
        c.setHeight(source.getHeight());
        halfWidth_ = box.halfWidth_;
        halfHeight_ = box.halfHeight_;
    }
    float halfWidth_ = -1;
    float halfHeight_ = -1;
};

// A fixed part of a circle between minAngle and maxAngle: an outline with
// a pen (Look = PenSettings) or a filled sector (Look = ColorSettings).
template <typename Look>
class FixedCircleSector : public Component, protected CircleBox {
public:
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    float getLeft() const override { return x_ - halfWidth_; }
    float getTop() const override { return y_ - halfHeight_; }
    bool getHasAFixedAspectRatio() const override { return true; }

    float getMinAngle() const { return minAngle_; }
    void setMinAngle(float a) { minAngle_ = a; }
    float getMaxAngle() const { return maxAngle_; }
    void setMaxAngle(float a) { maxAngle_ = a; }
    float getRadius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }

protected:
    float minAngle_ = -1;
    float maxAngle_ = -1;
    float radius_ = -1;
    std::shared_ptr<Look> look_;
};

class ArcComponent : public FixedCircleSector<PenSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<ArcComponent>(); }
    void SetDefaults() override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<PenSettings> getPenSettings() const { return look_; }
};

class PieComponent : public FixedCircleSector<ColorSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<PieComponent>(); }
    void SetDefaults() override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<ColorSettings> getColorSettings() const { return look_; }
};

// An arc or pie from the range's minAngle to the angle of the value.
template <typename Look>
class AnimatedCircleSector : public RangeDialComponent, protected CircleBox {
public:
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    float getLeft() const override { return x_ - halfWidth_; }
    float getTop() const override { return y_ - halfHeight_; }
    bool getHasAFixedAspectRatio() const override { return true; }

    // Returns: the sweep from minAngle the value gives.
    float SweepOf(double value) const;
    float getRadius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }

protected:
    float radius_ = -1;
    std::shared_ptr<Look> look_;
};

class AnimatedArcComponent : public AnimatedCircleSector<PenSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<AnimatedArcComponent>(); }
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<PenSettings> getPenSettings() const { return look_; }
};

class AnimatedPieComponent : public AnimatedCircleSector<ColorSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<AnimatedPieComponent>(); }
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<ColorSettings> getColorSettings() const { return look_; }
};

class NonLinearAnimatedArcComponent : public AnimatedArcComponent {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override {
        return std::make_shared<NonLinearAnimatedArcComponent>();
    }
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;

protected:
    bool HasSteps() const override { return true; }
};

class NonLinearAnimatedPieComponent : public AnimatedPieComponent {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override {
        return std::make_shared<NonLinearAnimatedPieComponent>();
    }
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;

protected:
    bool HasSteps() const override { return true; }
};

}  // namespace Kinetra
