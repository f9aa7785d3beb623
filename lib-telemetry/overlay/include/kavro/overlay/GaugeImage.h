// A picture file of the gauge's folder shown inside a gauge, as a
// background or decoration: no telemetry input, drawn the same on every
// frame. The picture is stretched to the component's box (its aspect ratio
// is not kept); Configure scales it once into a bitmap of the box's size,
// and a frame only copies that bitmap with the component's opacity.
//
// Ownership: the scaled bitmap and its drawing attributes are the
// component's own. Threading: as Component.
#pragma once

#include <memory>
#include <string>

#include "kavro/overlay/Component.h"

namespace Kinetra {

class GaugeImage : public Component {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<GaugeImage>(); }
    // The base part, then "transparency" and "src" (required), "width" and
    // "height" (-1 when absent). The picture is not opened here.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    // The base part, then "transparency", "src", "width", "height".
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    // Copies opacity, file name and box; the picture is built by the next
    // Configure.
    void CloneFrom(const Component& source) override;
    // Opens the picture from the owning gauge's folder and draws it, scaled
    // to the box, into a bitmap of ceil(width) x ceil(height). Without an
    // owning gauge, on an error while opening, or for a box the drawing
    // layer does not allow (negative, not a number, too large), the file
    // name is emptied and there is no picture. Without a file name a
    // negative side becomes 50. Then the children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The prepared bitmap at its own size with the configured opacity, then
    // the children.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // x = y = 0, opacity 1.
    void SetDefaults() override;
    bool getHasValidSettings() const override { return getHasImage(); }
    bool getHasImage() const { return image_ != nullptr; }

    // Editing: opens the named picture of the owning gauge's folder and
    // takes its size as the box (unscaled until the next Configure); an
    // empty name clears the picture and sets the box to -1 x -1. An error
    // while opening is traced and changes nothing.
    void setImageFile(const std::string& name);
    const std::string& getImageFile() const { return imageFile_; }
    float getTransparency() const { return transparency_; }
    void setTransparency(float transparency) { transparency_ = transparency; }
    const std::shared_ptr<Image>& getImage() const { return image_; }

private:
    float transparency_ = 1;
    std::string imageFile_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<ImageAttributes> imageAttributes_;
};

}  // namespace Kinetra
