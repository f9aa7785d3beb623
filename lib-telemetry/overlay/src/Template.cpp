#include "kavro/overlay/Template.h"

#include <algorithm>

#include "kavro/overlay/LocalizationManager.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Progress.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

const std::string Template::TEMPLATE_FILENAME = "template.cdp";
const std::string Template::OLD_PROJECT_FILENAME = "project.cdp";
const std::string Template::TEMPLATE_NODE_NAME = "Template";
const std::string Template::OLD_PROJECT_NODE_NAME = "Project";

namespace {
const char* const kGaugeSettingsNodeName = "GaugeSettings";
const char* const kGaugeNodeName = "Gauge";
}  // namespace

void Template::Load() {
    const auto doc = XMLTools::LoadXPathDocSafely(Path::Combine(directory_, TEMPLATE_FILENAME));
    pugi::xml_node rootNode = doc->child(TEMPLATE_NODE_NAME.c_str());
    if (!rootNode) {
        rootNode = doc->child(OLD_PROJECT_NODE_NAME.c_str());
    }
    if (!rootNode) {
        throw KTException("Missing required root node '" + TEMPLATE_NODE_NAME + "'");
    }
    const pugi::xpath_node root(rootNode);
    version_ = XMLTools::GetInt32Attribute(root, "version", 1);
    localizationKey_ = XMLTools::GetStringAttribute(root, "localizationKey", "");
    width_ = XMLTools::GetInt32Attribute(root, "width", DEFAULT_WIDTH);
    height_ = XMLTools::GetInt32Attribute(root, "height", DEFAULT_HEIGHT);
    // Gauges are placed by dividing by this size; one that is not positive
    // would make every position NaN.
    if (width_ <= 0 || height_ <= 0) {
        throw KTException("Template size " + std::to_string(width_) + " x " + std::to_string(height_) +
                          " is not positive");
    }
    metric_ = XMLTools::GetBoolAttribute(root, "metric", false);
    const auto placements = XMLTools::GetRequiredSingleNode(root, kGaugeSettingsNodeName);
    const std::string gaugesDir = Path::Combine(directory_, Gauge::getGaugesRootDir());
    for (const pugi::xml_node& element : placements->node().children(kGaugeNodeName)) {
        auto settings = std::make_shared<GaugeSettings>(pugi::xpath_node(element), true);
        gaugeSettings_.push_back(settings);
        auto gauge = std::make_shared<Gauge>();
        gauge->Load(Path::Combine(gaugesDir, settings->getGaugeName()));
        gauges_.push_back(gauge);
    }
}

void Template::Save() {
    if (directory_.empty()) {
        throw KTException("Template.Save() called with null directory name.");
    }
    version_ = CURRENT_FILE_VERSION;
    auto doc = std::make_shared<pugi::xml_document>();
    const auto root = XMLTools::AddSubNode(doc, *doc, TEMPLATE_NODE_NAME);
    XMLTools::AddAttribute(doc, *root, "version", version_);
    XMLTools::AddAttribute(doc, *root, "localizationKey", localizationKey_);
    XMLTools::AddAttribute(doc, *root, "width", width_);
    XMLTools::AddAttribute(doc, *root, "height", height_);
    XMLTools::AddAttribute(doc, *root, "metric", metric_);
    const auto placements = XMLTools::AddSubNode(doc, *root, kGaugeSettingsNodeName);
    for (const auto& settings : gaugeSettings_) {
        settings->Serialize(doc, *placements, true);
    }
    const std::string path = Path::Combine(directory_, TEMPLATE_FILENAME);
    if (!XMLTools::SaveDocSafely(doc, path)) {
        throw KTException("Error saving template file '" + path + "'");
    }
}

std::string Template::getName() const {
    return DirectoryInfo(directory_).getName();
}

std::string Template::getLocalizedName(const std::string& language) const {
    const std::string name = getName();
    if (localizationKey_.empty()) {
        return name;
    }
    return LocalizationManager::getSingleton().GetLocalizedString(language, localizationKey_, name);
}

TemplateManager& TemplateManager::getSingleton() {
    static TemplateManager* manager = new TemplateManager();
    return *manager;
}

TemplateManager::TemplateManager()
    : templatesRootDir_(Settings::ApplicationSettings::getSingleton().getTemplatesDir()) {
    Progress::WriteLine("templatesRootDir = '" + templatesRootDir_ + "'");
}

void TemplateManager::EnumerateTemplates() {
    templateCache_.clear();
    std::vector<std::string> folders;
    try {
        folders = Directory::GetDirectories(templatesRootDir_);
    } catch (const std::exception& e) {
        Trace::WriteLine("Error enumerating templates from '" + templatesRootDir_ + "': " + e.what());
        return;
    }
    for (const std::string& folder : folders) {
        try {
            if (!File::Exists(folder + "/" + Template::TEMPLATE_FILENAME) &&
                !File::Exists(folder + "/" + Template::OLD_PROJECT_FILENAME)) {
                continue;
            }
            Progress::WriteLine("Attempting to load template '" + folder + "'");
            auto loaded = std::make_shared<Template>(folder);
            loaded->Load();
            templateCache_.push_back(loaded);
        } catch (const std::exception& e) {
            Trace::WriteLine("Error loading template '" + folder + "': " + e.what());
        }
    }
    std::stable_sort(templateCache_.begin(), templateCache_.end(),
                     [](const std::shared_ptr<Template>& a, const std::shared_ptr<Template>& b) {
                         return a->getDirectory() < b->getDirectory();
                     });
}

std::shared_ptr<Template> TemplateManager::getTemplate(const std::string& name) const {
    for (const auto& cached : templateCache_) {
        if (cached->getName() == name) {
            return cached;
        }
    }
    return nullptr;
}

}  // namespace Kinetra
