// Position markers on a track map: children of a MapComponent that take
// their pixel position from the map's MapImage, so they land on the drawn
// track.
//
// - MapDot fills a circle at the current position, or at the fastest lap's
//   row at the same position when its input 0 asks for that.
// - MapPositionImage draws a picture (an arrow, a vehicle) about its centre,
//   turned clockwise by the heading input (a picture pointing up points
//   right at heading 90).
//
// The marker's own inputs say whether data is bound and which data file is
// read; a data file index outside the overlay's list counts as no data. A
// marker without data sits at the middle of the map. Configure throws
// KTException when the parent is not a map of the right kind.
//
// Ownership and threading as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"

namespace Kinetra {

class MapDot : public ComponentWithInputs {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<MapDot>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The inputs, "radius" (required), the colour (empty prefix).
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Throws KTException ("A Map Dot may only exist as a child of a
    // MapGauge.") unless the parent is a map of any kind; takes the parent's
    // size; then the inputs and the children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // Radius 2, red.
    void SetDefaults() override;
    // Returns: whether the present parent (not the one passed) is a
    // MapComponent; the reason otherwise.
    bool CanBeChildOf(const Component* parent, std::string& reason) const override;
    // The base resize; radius x sizeFactor, at least NEAR_ZERO.
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    float getRadius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }
    const std::shared_ptr<ColorSettings>& getColorSettings() const { return colorSettings_; }

private:
    float radius_ = -1;
    std::shared_ptr<ColorSettings> colorSettings_;
};

class MapPositionImage : public ComponentWithInputs {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<MapPositionImage>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The inputs, "transparency" (required), "width" and "height" as the
    // picture's size (-1 when absent), "src" (required).
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Throws KTException ("A Map Position Image may only exist as a child
    // of a MapGauge.") unless the parent is a MapComponent; takes the
    // parent's size; scales the picture into a bitmap of the picture size
    // (none where the drawing layer allows no such bitmap, and then no file
    // name); then the inputs and the children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // Opacity 1.
    void SetDefaults() override;
    bool CanBeChildOf(const Component* parent, std::string& reason) const override;
    // The base resize; the picture size x the horizontal and vertical
    // factors, each at least NEAR_ZERO.
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;
    bool getHasValidSettings() const override { return getHasValidInputs() && getHasImage(); }

    // Returns: whether every input but the heading (the third) is bound.
    bool getHasHookedUpXYInputs() const;
    bool getHasImage() const { return picture_ != nullptr; }
    // Editing: opens the named picture of the owning gauge's folder and
    // takes its size as the picture size; no picture empties the name and
    // sets the size to -1 x -1. An error while opening changes nothing.
    void setImageFile(const std::string& name);
    const std::string& getImageFile() const { return imageFile_; }
    float getTransparency() const { return transparency_; }
    void setTransparency(float transparency) { transparency_ = transparency; }
    float getImageWidth() const { return imageWidth_; }
    void setImageWidth(float width) { imageWidth_ = width; }
    float getImageHeight() const { return imageHeight_; }
    void setImageHeight(float height) { imageHeight_ = height; }

private:
    float transparency_ = -1;
    std::string imageFile_;
    std::shared_ptr<Image> picture_;
    float imageWidth_ = -1;
    float imageHeight_ = -1;
    std::shared_ptr<ImageAttributes> imageAttributes_;
};

}  // namespace Kinetra
