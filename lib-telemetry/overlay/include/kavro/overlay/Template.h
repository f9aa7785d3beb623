// Overlay templates: ready-made arrangements of gauges on a canvas. Each
// template is a folder under the engine's templates folder holding
// "template.cdp" (the placements) and "Gauges" with one folder per gauge.
// Template reads and writes one such folder; TemplateManager finds every
// template folder, loads each once and serves them by folder name.
//
// Ownership: a template owns its placements and gauges; the manager's cache
// shares its templates with callers, who copy rather than change them.
// Threading: none; the cache is built during the engine's start-up and only
// read afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/Gauge.h"

namespace Kinetra {

class Template {
public:
    static const std::string TEMPLATE_FILENAME;
    static const std::string OLD_PROJECT_FILENAME;
    static const std::string TEMPLATE_NODE_NAME;
    static const std::string OLD_PROJECT_NODE_NAME;
    static constexpr int CURRENT_FILE_VERSION = 1;
    static constexpr int DEFAULT_WIDTH = 1920;
    static constexpr int DEFAULT_HEIGHT = 1080;

    // A template of the folder; nothing is read.
    explicit Template(const std::string& directory) : directory_(directory) {}

    // Reads "template.cdp" (root "Template", else "Project") and loads the
    // gauge of each placement from "Gauges/<name>". Throws KTException (or
    // the XML tools' exception) for anything missing or malformed, a gauge
    // that does not load included; the template is then unusable.
    void Load();
    // Writes "template.cdp" with version 1; the gauges are not saved.
    // Throws KTException for an empty folder name and, naming the file,
    // when the file cannot be written.
    void Save();
    // Returns: the folder's name.
    std::string getName() const;
    // Returns: the localized name for the key, the folder name without one.
    std::string getLocalizedName(const std::string& language) const;

    int getVersion() const { return version_; }
    const std::string& getLocalizationKey() const { return localizationKey_; }
    void setLocalizationKey(const std::string& key) { localizationKey_ = key; }
    const std::string& getDirectory() const { return directory_; }
    std::vector<std::shared_ptr<GaugeSettings>>& getGaugeSettings() { return gaugeSettings_; }
    std::vector<std::shared_ptr<Gauge>>& getGauges() { return gauges_; }
    int getWidth() const { return width_; }
    void setWidth(int width) { width_ = width; }
    int getHeight() const { return height_; }
    void setHeight(int height) { height_ = height; }
    bool getMetric() const { return metric_; }
    void setMetric(bool metric) { metric_ = metric; }

private:
    int version_ = CURRENT_FILE_VERSION;
    std::string localizationKey_;
    std::string directory_;
    std::vector<std::shared_ptr<GaugeSettings>> gaugeSettings_;
    std::vector<std::shared_ptr<Gauge>> gauges_;
    int width_ = DEFAULT_WIDTH;
    int height_ = DEFAULT_HEIGHT;
    bool metric_ = false;
};

class TemplateManager {
public:
    // Made on first use with the templates folder known then; never
    // destroyed.
    static TemplateManager& getSingleton();

    // Rebuilds the cache: every sub-folder of the templates folder that
    // holds "template.cdp" (or "project.cdp") is loaded; one that fails is
    // left out with a trace line naming it. The cache is sorted by folder
    // path, byte by byte. A folder that cannot be listed leaves the cache
    // empty with a trace line. Never throws.
    void EnumerateTemplates();
    void Clear() { templateCache_.clear(); }
    // Returns: the first cached template of exactly that name, or null.
    std::shared_ptr<Template> getTemplate(const std::string& name) const;
    const std::string& getTemplatesRootDir() const { return templatesRootDir_; }
    std::vector<std::shared_ptr<Template>> getTemplateCache() const { return templateCache_; }

private:
    TemplateManager();

    std::string templatesRootDir_;
    std::vector<std::shared_ptr<Template>> templateCache_;
};

}  // namespace Kinetra
