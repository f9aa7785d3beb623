#include "kavro/overlay/GaugeImage.h"

#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

// The box an image component takes without a picture.
constexpr float kBoxWithoutPicture = 50;

}  // namespace

std::string GaugeImage::getFriendlyName() const {
    return Resources::s_GaugeImage_FriendlyName;
}

std::string GaugeImage::getXmlNodeName() const {
    return Resources::s_GaugeImage_XmlNodeName;
}

std::string GaugeImage::getDescription() const {
    return Resources::s_GaugeImage_Description;
}

void GaugeImage::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    imageFile_ = XMLTools::GetRequiredStringAttribute(node, "src");
    width_ = XMLTools::GetFloatAttribute(node, "width", -1);
    height_ = XMLTools::GetFloatAttribute(node, "height", -1);
}

void GaugeImage::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "transparency", transparency_);
    XMLTools::AddAttribute(doc, node, "src", imageFile_);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
}

void GaugeImage::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const GaugeImage&>(source);
    transparency_ = other.transparency_;
    imageFile_ = other.imageFile_;
    width_ = other.width_;
    height_ = other.height_;
    Component::CloneFrom(source);
}

void GaugeImage::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                           const std::string& language) {
    image_.reset();
    imageAttributes_.reset();
    if (!imageFile_.empty()) {
        imageAttributes_ = MakeImageAttributes(transparency_ * alpha);
        try {
            std::shared_ptr<Image> picture;
            OpenGaugeImageFile(picture, GetGaugeDir(), imageFile_);
            image_ = ScaledToBox(picture, width_, height_);
        } catch (const std::exception&) {
            image_.reset();
        }
        if (!image_) {
            imageFile_.clear();
        }
    }
    if (imageFile_.empty()) {
        if (width_ < 0) {
            width_ = kBoxWithoutPicture;
        }
        if (height_ < 0) {
            height_ = kBoxWithoutPicture;
        }
    }
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void GaugeImage::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                      bool testValues) {
    if (!imageFile_.empty() && image_) {
        DrawImage(graphics, image_, x_ + originX, y_ + originY, imageAttributes_);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void GaugeImage::SetDefaults() {
    Component::SetDefaults();
    transparency_ = 1;
}

void GaugeImage::setImageFile(const std::string& name) {
    if (name == imageFile_) {
        return;
    }
    try {
        std::shared_ptr<Image> picture;
        if (!name.empty()) {
            OpenGaugeImageFile(picture, "", name);
        }
        imageFile_ = name;
        image_ = picture;
        if (picture) {
            width_ = static_cast<float>(picture->getWidth());
            height_ = static_cast<float>(picture->getHeight());
        } else {
            imageFile_.clear();
            width_ = -1;
            height_ = -1;
        }
    } catch (const std::exception& e) {
        Trace::WriteLine(e.what());
    }
}

}  // namespace Kinetra
