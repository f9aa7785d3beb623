#include "kavro/overlay/Digit.h"

#include <cmath>
#include <cstdint>

#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

// The box a digit takes while its pictures are incomplete.
constexpr float kBoxWidthWithoutPictures = 25;
constexpr float kBoxHeightWithoutPictures = 50;

std::string SourceAttribute(int digit) {
    return "src" + std::to_string(digit);
}

}  // namespace

const std::vector<std::string> Digit::ValueTypesStrings = {"Number", "Minutes", "Seconds"};

std::string Digit::getFriendlyName() const {
    return Resources::s_Digit_FriendlyName;
}
std::string Digit::getXmlNodeName() const {
    return Resources::s_Digit_XmlNodeName;
}
std::string Digit::getDescription() const {
    return Resources::s_Digit_Description;
}

const std::vector<std::string>& Digit::getInputNames() const {
    static const std::vector<std::string> names{"Value"};
    return names;
}

void Digit::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    const std::string type = XMLTools::GetStringAttribute(node, "valueType", ValueTypesStrings[Number]);
    divisor_ = XMLTools::GetRequiredDoubleAttribute(node, "divisor");
    width_ = XMLTools::GetFloatAttribute(node, "width", -1);
    height_ = XMLTools::GetFloatAttribute(node, "height", -1);
    bool known = false;
    for (size_t i = 0; i < ValueTypesStrings.size(); ++i) {
        if (type == ValueTypesStrings[i]) {
            valueType_ = static_cast<ValueTypes>(i);
            known = true;
        }
    }
    if (!known) {
        throw KTException("Invalid Digit value type string '" + type + "'");
    }
    for (int digit = 0; digit < kDigits; ++digit) {
        imageFiles_[digit] = XMLTools::GetRequiredStringAttribute(node, SourceAttribute(digit));
    }
    images_ = {};
}

void Digit::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "transparency", transparency_);
    XMLTools::AddAttribute(doc, node, "valueType", ValueTypesStrings.at(static_cast<size_t>(valueType_)));
    XMLTools::AddAttribute(doc, node, "divisor", divisor_);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
    for (int digit = 0; digit < kDigits; ++digit) {
        XMLTools::AddAttribute(doc, node, SourceAttribute(digit), imageFiles_[digit]);
    }
}

void Digit::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const Digit&>(source);
    transparency_ = other.transparency_;
    valueType_ = other.valueType_;
    divisor_ = other.divisor_;
    width_ = other.width_;
    height_ = other.height_;
    testValue_ = other.testValue_;
    images_ = {};
    imageFiles_ = other.imageFiles_;
    ComponentWithInputs::CloneFrom(source);
}

void Digit::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                      const std::string& language) {
    images_ = {};
    imageAttributes_.reset();
    try {
        const std::string folder = GetGaugeDir();
        for (int digit = 0; digit < kDigits; ++digit) {
            if (imageFiles_[digit].empty()) {
                continue;
            }
            try {
                std::shared_ptr<Image> picture;
                OpenGaugeImageFile(picture, folder, imageFiles_[digit]);
                images_[digit] = ScaledToBox(picture, width_, height_);
            } catch (const std::exception&) {
                // This slot stays empty; the next digit follows.
            }
        }
    } catch (const std::exception&) {
        // Without a gauge folder no slot is filled.
    }
    if (getHasAllImages()) {
        imageAttributes_ = MakeImageAttributes(transparency_ * alpha);
    } else {
        if (width_ < 0) {
            width_ = kBoxWidthWithoutPictures;
        }
        if (height_ < 0) {
            height_ = kBoxHeightWithoutPictures;
        }
    }
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void Digit::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    testValue_ = GetLoggerValue(0, collections);
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

int Digit::DigitFor(double value) const {
    if (valueType_ == Minutes) {
        value = std::floor(value / 60);
    } else if (valueType_ == Seconds) {
        value = value - std::floor(value / 60) * 60;
    }
    const double quotient = value / divisor_;
    const int64_t whole = std::isfinite(quotient) ? SaturatedTruncation<int64_t>(quotient) : 0;
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(whole));
    return static_cast<int>(low % 10);
}

void Digit::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections, bool testValues) {
    if (imageAttributes_) {
        const double value = collections.empty() || testValues ? testValue_ : GetLoggerValue(0, collections);
        DrawImage(graphics, images_[DigitFor(value)], imageAttributes_, originX + x_, originY + y_, width_, height_);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void Digit::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    transparency_ = 1;
    divisor_ = 1;
    valueType_ = Number;
    imageFiles_ = {};
    images_ = {};
    testValue_ = 0;
}

bool Digit::getHasValidSettings() const {
    return ComponentWithInputs::getHasValidSettings() && getHasAllImages();
}

bool Digit::getHasAllImages() const {
    for (const auto& image : images_) {
        if (!image) {
            return false;
        }
    }
    return true;
}

void Digit::OpenImageN(int digit, const std::string& name) {
    if (digit < 0 || digit >= kDigits || name == imageFiles_[digit]) {
        return;
    }
    try {
        std::shared_ptr<Image> picture;
        if (!name.empty()) {
            OpenGaugeImageFile(picture, GetGaugeDir(), name);
        }
        imageFiles_[digit] = name;
        images_[digit] = picture;
        width_ = -1;
        height_ = -1;
    } catch (const std::exception&) {
        // Name and slot stay as they were.
    }
}

}  // namespace Kinetra
