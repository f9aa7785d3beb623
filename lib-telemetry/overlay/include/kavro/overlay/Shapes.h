// The static shapes of a gauge (outlined and filled rectangles, optionally
// with rounded corners, and outlined and filled ellipses) and the live bar,
// a rectangle filled in proportion to a telemetry value with a two-colour
// gradient that spans the whole bar. Each draws itself before its children.
//
// Rectangles are placed by their top-left corner, ellipses by their centre
// (their width, height and left/top are valid after Configure).
//
// Ownership and threading as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"

namespace Kinetra {

// What rectangles and bars share: "width" and "height" as required
// attributes.
class RectangleShapeBase : public Component {
public:
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    bool getRoundCorners() const { return roundCorners_; }
    void setRoundCorners(bool round) { roundCorners_ = round; }
    float getCornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { cornerRadius_ = radius; }

protected:
    // Returns: the outline at (x, y), corners of radius min(cornerRadius,
    // width / 2, height / 2).
    std::shared_ptr<GraphicsPath> RoundedPath(float x, float y) const;

    bool roundCorners_ = false;
    float cornerRadius_ = 5;
};

// A shape drawn with one look record, a pen or a colour, read and written
// with an empty prefix after the shape's own attributes, copied deeply and
// configured with the gauge's alpha before the shape.
template <typename Shape, typename Look>
class ShapeWithLook : public Shape {
public:
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override {
        Shape::DeSerialize(gaugeDir, node);
        look_ = std::make_shared<Look>(node, "");
    }
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override {
        Shape::Serialize(gaugeDir, doc, node);
        look_->Serialize(doc, node, "");
    }
    void CloneFrom(const Component& source) override {
        look_ = dynamic_cast<const ShapeWithLook&>(source).look_->Clone();
        Shape::CloneFrom(source);
    }
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override {
        look_->Configure(alpha);
        Shape::Configure(alpha, gaugeInputs, collections, language);
    }

protected:
    std::shared_ptr<Look> look_ = std::make_shared<Look>();
};

class RectangleComponent : public ShapeWithLook<RectangleShapeBase, PenSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<RectangleComponent>(); }
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<PenSettings> getPenSettings() const { return this->look_; }
};

class FilledRectangleComponent : public ShapeWithLook<RectangleShapeBase, ColorSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<FilledRectangleComponent>(); }
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<ColorSettings> getColorSettings() const { return this->look_; }
};

// What ellipses share: the radii and the half sizes set by Configure.
class EllipseShapeBase : public Component {
public:
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Centres on the rectangle and scales the radii.
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    float getLeft() const override { return x_ - halfWidth_; }
    float getTop() const override { return y_ - halfHeight_; }
    float getHorizontalRadius() const { return horizontalRadius_; }
    void setHorizontalRadius(float r) { horizontalRadius_ = r; }
    float getVerticalRadius() const { return verticalRadius_; }
    void setVerticalRadius(float r) { verticalRadius_ = r; }

protected:
    // Width and height of 2 x radius plus the border on each side.
    void SetBox(float border);
    RectangleF Box(float originX, float originY) const;

    float horizontalRadius_ = -1;
    float verticalRadius_ = -1;
    float halfWidth_ = -1;
    float halfHeight_ = -1;
};

class EllipseComponent : public ShapeWithLook<EllipseShapeBase, PenSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<EllipseComponent>(); }
    // Sets the box from the radii (and the pen), then configures.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<PenSettings> getPenSettings() const { return this->look_; }
};

class FilledEllipseComponent : public ShapeWithLook<EllipseShapeBase, ColorSettings> {
public:
    std::string getFriendlyName() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<FilledEllipseComponent>(); }
    // Sets the box from the radii (and the pen), then configures.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<ColorSettings> getColorSettings() const { return this->look_; }
};

class Bar : public ComponentWithInputs {
public:
    enum Direction { LeftToRight = 0, RightToLeft = 1, TopToBottom = 2, BottomToTop = 3 };
    static const std::vector<std::string> DirectionStrings;
    static const std::vector<std::string> inputNames;

    std::string getFriendlyName() const override;
    // Throws KTException "Invalid bar direction string '<word>'" for a
    // direction that is none of the four words (case-sensitive).
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<Bar>(); }
    void CloneFrom(const Component& source) override;
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    // Fills the share of the bar the value reaches, from the side the
    // direction starts at; the gradient runs over the whole bar.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    const std::vector<std::string>& getInputNames() const override { return inputNames; }

    double getMinValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    double getMaxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    std::shared_ptr<ColorSettings> getStartColorSettings() const { return startColorSettings_; }
    std::shared_ptr<ColorSettings> getEndColorSettings() const { return endColorSettings_; }
    Direction getBarDirection() const { return barDirection_; }
    void setBarDirection(Direction d) { barDirection_ = d; }
    double getTestValue() const { return testValue_; }
    void setTestValue(double v) { testValue_ = v; }

private:
    double minValue_ = -1;
    double maxValue_ = -1;
    std::shared_ptr<ColorSettings> startColorSettings_;
    std::shared_ptr<ColorSettings> endColorSettings_;
    Direction barDirection_ = LeftToRight;
    PointF gradientStart_{0, 0};
    PointF gradientEnd_{0, 0};
    double testValue_ = 0;
};

}  // namespace Kinetra
