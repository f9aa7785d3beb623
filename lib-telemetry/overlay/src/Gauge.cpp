#include "kavro/overlay/Gauge.h"

#include <cctype>
#include <cmath>

#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/LocalizationManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

const char* const kGaugeFilename = "gauge.xml";
const char* const kThumbnailPrefix = "thumbnailBackground";
const char* const kInputsNodeName = "Inputs";
const char* const kInputNodeName = "Input";
const char* const kInputMappingNodeName = "InputMapping";

std::shared_ptr<ColorSettings> DefaultThumbnailColor() {
    auto color = std::make_shared<ColorSettings>();
    color->SetToDefaults(Gauge::getDefaultThumbnailBackgroundColor());
    return color;
}

}  // namespace

// GaugeSettings

GaugeSettings::GaugeSettings(const GaugeSettings& other)
    : gaugeName_(other.gaugeName_),
      alpha_(other.alpha_),
      x_(other.x_),
      y_(other.y_),
      scale_(other.scale_),
      visible_(other.visible_) {
    for (const auto& entry : other.inputMappings_) {
        inputMappings_.emplace(entry.first, std::make_shared<InputMapping>(*entry.second));
    }
}

GaugeSettings::GaugeSettings(const pugi::xpath_node& node, bool templateForm) {
    DeSerialize(node, templateForm);
}

void GaugeSettings::DeSerialize(const pugi::xpath_node& node, bool templateForm) {
    gaugeName_ = XMLTools::GetRequiredStringAttribute(node, "name");
    alpha_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    x_ = XMLTools::GetRequiredFloatAttribute(node, "x");
    y_ = XMLTools::GetRequiredFloatAttribute(node, "y");
    scale_ = 1.0f;
    visible_ = true;
    inputMappings_.clear();
    for (const pugi::xml_node& element : node.node().children(kInputMappingNodeName)) {
        const pugi::xpath_node mappingNode(element);
        auto mapping = std::make_shared<InputMapping>();
        mapping->setGaugeInput(XMLTools::GetRequiredStringAttribute(mappingNode, "gaugeInput"));
        mapping->setFromFastestLapSamePos(XMLTools::GetBoolAttribute(mappingNode, "fromFastestLapSamePos", false));
        if (!templateForm) {
            mapping->setDataFileIndex(XMLTools::GetRequiredInt32Attribute(mappingNode, "dataFileIndex"));
            mapping->setDataColumn(XMLTools::GetRequiredStringAttribute(mappingNode, "dataColumn"));
        }
        inputMappings_.emplace(mapping->getGaugeInput(), mapping);
    }
}

void GaugeSettings::Serialize(const XMLTools::Doc& doc, const pugi::xml_node& parent, bool templateForm) const {
    const auto gauge = XMLTools::AddSubNode(doc, parent, "Gauge");
    XMLTools::AddAttribute(doc, *gauge, "name", gaugeName_);
    XMLTools::AddAttribute(doc, *gauge, "transparency", alpha_);
    XMLTools::AddAttribute(doc, *gauge, "x", x_);
    XMLTools::AddAttribute(doc, *gauge, "y", y_);
    for (const auto& entry : inputMappings_) {
        const InputMapping& mapping = *entry.second;
        const auto element = XMLTools::AddSubNode(doc, *gauge, kInputMappingNodeName);
        XMLTools::AddAttribute(doc, *element, "gaugeInput", mapping.getGaugeInput());
        XMLTools::AddAttribute(doc, *element, "fromFastestLapSamePos", mapping.getFromFastestLapSamePos());
        if (!templateForm) {
            XMLTools::AddAttribute(doc, *element, "dataFileIndex", mapping.getDataFileIndex());
            XMLTools::AddAttribute(doc, *element, "dataColumn", mapping.getDataColumn());
        }
    }
}

std::shared_ptr<InputMapping> GaugeSettings::GetInputMapping(const std::string& gaugeInput) const {
    const auto it = inputMappings_.find(gaugeInput);
    if (it == inputMappings_.end()) {
        Trace::WriteLine("Project has a gauge looking for an input named '" + gaugeInput +
                         "', which does not exist.\n");
        return nullptr;
    }
    return it->second;
}

// Gauge

Gauge::Gauge() : thumbnailBackground_(DefaultThumbnailColor()) {}

std::string Gauge::getGaugeFilename() {
    return kGaugeFilename;
}

std::string Gauge::getGaugesRootDir() {
    return GaugeManager::GAUGES_ROOT_DIR_NAME;
}

Color Gauge::getDefaultThumbnailBackgroundColor() {
    return Color::SkyBlue;
}

std::string Gauge::getFriendlyName() const {
    return Resources::s_Gauge_FriendlyName;
}

std::string Gauge::getXmlNodeName() const {
    return Resources::s_Gauge_XmlNodeName;
}

std::string Gauge::getDescription() const {
    return Resources::s_Gauge_Description;
}

std::shared_ptr<Component> Gauge::CreateInstance() const {
    return std::make_shared<Gauge>();
}

void Gauge::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const Gauge&>(source);
    readOnly_ = other.readOnly_;
    isProjectGauge_ = other.isProjectGauge_;
    gaugeDir_ = other.gaugeDir_;
    name_ = other.name_;
    width_ = other.width_;
    height_ = other.height_;
    alpha_ = other.alpha_;
    thumbnailBackground_ = other.thumbnailBackground_->Clone();
    showGuides_ = other.showGuides_;
    selectedStyle_ = other.selectedStyle_;
    visible_ = other.visible_;
    localizationKey_ = other.localizationKey_;
    inputs_.clear();
    for (const auto& input : other.inputs_) {
        inputs_.push_back(input->Clone());
    }
    Component::CloneFrom(source);
}

void Gauge::Configure(float, const InputList&, const CollectionList&, const std::string&) {
    throw KTException("Not supported yet...");
}

void Gauge::Configure(const std::shared_ptr<GaugeSettings>& settings, const CollectionList& collections,
                      const std::string& language) {
    float factor = 1.0f;
    if (settings) {
        for (const auto& input : inputs_) {
            input->Configure(settings->GetInputMapping(input->getName()));
        }
        x_ = settings->getX();
        y_ = settings->getY();
        factor = settings->getAlpha();
        settings->setVisible(visible_);
        settings->setAlpha(alpha_);
    }
    Component::Configure(factor, inputs_, collections, language);
}

void Gauge::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections, bool testValues) {
    if (!visible_ || alpha_ == 0) {
        return;
    }
    if (alpha_ == 1) {
        Component::Draw(graphics, originX, originY, collections, testValues);
    } else {
        DrawTranslucent(graphics, originX, originY, collections, testValues);
    }
    switch (selectedStyle_) {
        case GaugeSelectionStyle::Rectangle:
            DrawSelection(graphics);
            break;
        case GaugeSelectionStyle::Rounded:
            DrawRoundedSelection(graphics);
            break;
        case GaugeSelectionStyle::Scalable:
            DrawScalableSelection(graphics);
            break;
        case GaugeSelectionStyle::None:
            break;
    }
}

void Gauge::DrawTranslucent(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                            bool testValues) {
    // The size comes from the file: it stays a double until the drawing
    // layer's bound has accepted it.
    const double w = std::ceil(static_cast<double>(width_));
    const double h = std::ceil(static_cast<double>(height_));
    if (!offscreenImage_ || offscreenImage_->getWidth() != w || offscreenImage_->getHeight() != h) {
        offscreenImage_ = MakeBoxBitmap(width_, height_);
        if (!offscreenImage_) {
            return;
        }
    }
    if (!offscreenAttributes_ || alpha_ != attributesAlpha_) {
        offscreenAttributes_ = MakeImageAttributes(alpha_);
        attributesAlpha_ = alpha_;
    }
    {
        const auto offscreen = GraphicsFactory::CreateGraphics(offscreenImage_);
        offscreen->Clear(Color::Transparent);
        Component::Draw(*offscreen, -x_, -y_, collections, testValues);
    }
    DrawImage(graphics, offscreenImage_, offscreenAttributes_, originX + x_, originY + y_, static_cast<float>(w),
              static_cast<float>(h));
}

void Gauge::SetDefaults() {
    Component::SetDefaults();
    width_ = DEFAULT_GAUGE_WIDTH;
    height_ = DEFAULT_GAUGE_HEIGHT;
    alpha_ = 1.0f;
}

void Gauge::Load(const std::string& gaugeDir) {
    gaugeDir_ = gaugeDir;
    name_ = DirectoryInfo(gaugeDir).getName();
    const std::string path = Path::Combine(gaugeDir, kGaugeFilename);
    XMLTools::Doc doc;
    try {
        doc = XMLTools::LoadXPathDocSafely(path);
    } catch (const std::exception& e) {
        Trace::WriteLine("Error loading Gauge file '" + path + "': " + e.what());
        throw;
    }
    const pugi::xpath_node root =
        *XMLTools::GetRequiredSingleNode(pugi::xpath_node(*doc), Resources::s_Gauge_XmlNodeName);
    version_ = XMLTools::GetInt32Attribute(root, "version", 1);
    Component::DeSerialize(gaugeDir, root);
    readOnly_ = XMLTools::GetBoolAttribute(root, "readOnly", false);
    width_ = XMLTools::GetRequiredFloatAttribute(root, "width");
    height_ = XMLTools::GetRequiredFloatAttribute(root, "height");
    alpha_ = XMLTools::GetFloatAttribute(root, "transparency", 1.0f);
    visible_ = XMLTools::GetBoolAttribute(root, "visible", true);
    localizationKey_ = StringHelper::Trim(XMLTools::GetStringAttribute(root, "localizationKey", ""));

    inputs_.clear();
    const std::string inputsPath = std::string(kInputsNodeName) + "/" + kInputNodeName;
    for (const pugi::xpath_node& element : root.node().select_nodes(inputsPath.c_str())) {
        const std::string category = XMLTools::GetRequiredStringAttribute(element, "category");
        const std::string typeName = XMLTools::GetRequiredStringAttribute(element, "name");
        const bool fromFastestLap = XMLTools::GetBoolAttribute(element, "fromFastestLapSamePos", false);
        auto type = DataProfileManager::getSingleton().GetDataType(category, typeName);
        inputs_.push_back(
            std::make_shared<Input>(element.node().first_child().value(), std::move(type), fromFastestLap));
    }

    thumbnailBackground_ = DefaultThumbnailColor();
    const std::string marker = XMLTools::GetStringAttribute(root, std::string(kThumbnailPrefix) + "Transparency", "");
    if (!marker.empty()) {
        try {
            auto color = std::make_shared<ColorSettings>();
            color->DeSerialize(root, kThumbnailPrefix);
            thumbnailBackground_ = color;
        } catch (const std::exception&) {
            // A broken thumbnail colour keeps the default.
        }
    }
}

void Gauge::Save() {
    auto doc = std::make_shared<pugi::xml_document>();
    const auto root = XMLTools::AddSubNode(doc, *doc, Resources::s_Gauge_XmlNodeName);
    XMLTools::AddAttribute(doc, *root, "version", version_);
    Component::Serialize(gaugeDir_, doc, *root);
    XMLTools::AddAttribute(doc, *root, "readOnly", readOnly_);
    XMLTools::AddAttribute(doc, *root, "width", width_);
    XMLTools::AddAttribute(doc, *root, "height", height_);
    XMLTools::AddAttribute(doc, *root, "transparency", alpha_);
    XMLTools::AddAttribute(doc, *root, "visible", visible_);
    if (!localizationKey_.empty()) {
        XMLTools::AddAttribute(doc, *root, "localizationKey", localizationKey_);
    }
    const auto inputs = XMLTools::AddSubNode(doc, *root, kInputsNodeName);
    for (const auto& input : inputs_) {
        const auto element = XMLTools::AddSubNode(doc, *inputs, kInputNodeName);
        XMLTools::AddNodeText(doc, *element, input->getName());
        const auto& type = input->getType();
        XMLTools::AddAttribute(doc, *element, "category", type ? type->getCategory() : std::string());
        XMLTools::AddAttribute(doc, *element, "name", type ? type->getName() : std::string());
        XMLTools::AddAttribute(doc, *element, "fromFastestLapSamePos", input->getFromFastestLapSamePos());
    }
    thumbnailBackground_->Serialize(doc, *root, kThumbnailPrefix);
    const std::string path = Path::Combine(gaugeDir_, kGaugeFilename);
    if (!XMLTools::SaveDocSafely(doc, path)) {
        throw KTException("Error saving gauge file '" + path + "'");
    }
}

std::shared_ptr<Component> Gauge::GetComponent(const TreeIndex& index) {
    std::shared_ptr<Component> component = shared_from_this();
    for (const int position : index) {
        component = component->getChildren().at(static_cast<size_t>(position));
    }
    return component;
}

bool Gauge::IsInputNameUnique(const std::string& name) const {
    for (const auto& input : inputs_) {
        if (StringHelper::IgnoreCaseEquals(input->getName(), name)) {
            return false;
        }
    }
    return true;
}

bool Gauge::IsInputNameValid(const std::string& name, std::string& error) const {
    if (name.empty()) {
        error = "You must specify an input name.";
        return false;
    }
    if (!IsInputNameUnique(name)) {
        error = "There is already an input named '" + name + "'.\nPlease enter a unique name.";
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || std::isspace(u) || std::ispunct(u))) {
            error = "Invalid input name '" + name +
                    "'.\nAn input name may only contain letters, numbers, punctuation, and whitespace.";
            return false;
        }
    }
    error.clear();
    return true;
}

std::string Gauge::getLocalizedName(const std::string& language) const {
    if (localizationKey_.empty()) {
        return name_;
    }
    return LocalizationManager::getSingleton().GetLocalizedString(language, localizationKey_, name_);
}

std::string Gauge::getGaugeTag() const {
    return name_ + " (" + ToStringC(getLeft()) + "," + ToStringC(getTop()) + ")";
}

std::shared_ptr<Brush> Gauge::getThumbnailBackgroundBrush() const {
    const ColorSettings& c = *thumbnailBackground_;
    return GraphicsFactory::CreateSolidBrush(
        Color(c.getAlpha() & 0xff, c.getRed() & 0xff, c.getGreen() & 0xff, c.getBlue() & 0xff));
}

}  // namespace Kinetra
