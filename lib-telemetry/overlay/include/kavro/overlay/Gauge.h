// A gauge: the root component of one overlay element, living in a folder
// of its own with "gauge.xml" and the pictures its components name. It
// reads and writes that file, declares the gauge inputs, is bound and
// placed by a GaugeSettings, draws its tree with its own opacity (through
// a cached offscreen image when translucent) and adds the selection frame
// asked of it.
//
// GaugeSettings is the placement of one gauge in a template or an overlay:
// which gauge, where, how opaque, how large, visible or not, and how each
// gauge input is connected to data.
//
// Ownership: a gauge owns its tree, its inputs, its thumbnail colour and its
// offscreen caches. Threading: none; the overlay's owner serializes
// configuring and drawing, and two threads never draw one gauge at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/Component.h"
#include "kavro/overlay/Input.h"

namespace Kinetra {

// Which selection frame Draw adds; other values add none.
enum class GaugeSelectionStyle : int { None = 0, Rectangle = 1, Rounded = 2, Scalable = 3 };

class GaugeSettings {
public:
    using Mappings = std::map<std::string, std::shared_ptr<InputMapping>>;

    GaugeSettings() = default;
    explicit GaugeSettings(const std::string& gaugeName) : gaugeName_(gaugeName) {}
    // Copies every field; each mapping into a new InputMapping.
    GaugeSettings(const GaugeSettings& other);
    GaugeSettings& operator=(const GaugeSettings&) = delete;
    // Reads the node (see DeSerialize).
    GaugeSettings(const pugi::xpath_node& node, bool templateForm);

    // Reads "name", "transparency", "x", "y" (all required) and the
    // "InputMapping" children; the template form reads neither
    // "dataFileIndex" nor "dataColumn", the full form requires both. Of two
    // mappings of one gauge input the first stays. Scale and visibility are
    // not in the XML: they become 1 and true. Throws KTException from the
    // XML readers.
    void DeSerialize(const pugi::xpath_node& node, bool templateForm);
    // Appends a "Gauge" element to the parent: "name", "transparency", "x",
    // "y", then one "InputMapping" per mapping in name order.
    void Serialize(const XMLTools::Doc& doc, const pugi::xml_node& parent, bool templateForm) const;
    // Returns: the mapping of the gauge input; null, with a trace line, when
    // there is none.
    std::shared_ptr<InputMapping> GetInputMapping(const std::string& gaugeInput) const;

    const std::string& getGaugeName() const { return gaugeName_; }
    void setGaugeName(const std::string& name) { gaugeName_ = name; }
    float getAlpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    float getX() const { return x_; }
    void setX(float x) { x_ = x; }
    float getY() const { return y_; }
    void setY(float y) { y_ = y; }
    float getScale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    bool getVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    Mappings& getInputMappings() { return inputMappings_; }
    const Mappings& getInputMappings() const { return inputMappings_; }

private:
    std::string gaugeName_;
    float alpha_ = 1.0f;
    float x_ = 0;
    float y_ = 0;
    float scale_ = 1.0f;
    bool visible_ = true;
    Mappings inputMappings_;
};

class Gauge : public Component, public std::enable_shared_from_this<Gauge> {
public:
    static constexpr int CURRENT_VERSION = 3;
    static constexpr float DEFAULT_GAUGE_WIDTH = 200;
    static constexpr float DEFAULT_GAUGE_HEIGHT = 200;

    Gauge();

    // "gauge.xml", "Gauges" and Color::SkyBlue.
    static std::string getGaugeFilename();
    static std::string getGaugesRootDir();
    static Color getDefaultThumbnailBackgroundColor();

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override;
    // Copies everything but the version and the caches; inputs are cloned
    // unbound, the thumbnail colour deeply; then the base part.
    void CloneFrom(const Component& source) override;
    // Always throws KTException "Not supported yet...": a gauge is
    // configured through its settings.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // Nothing when hidden or fully transparent; the tree straight onto the
    // graphics when opaque; otherwise through the offscreen image of
    // ceil(width) x ceil(height), which must be a size the drawing layer
    // allows (else nothing is drawn). Then the selection frame.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // x = y = 0, 200 x 200, alpha 1.
    void SetDefaults() override;

    // Reads "gauge.xml" of the folder. Throws KTException (after a trace
    // line naming the file when the file does not parse) for anything
    // missing or malformed but the thumbnail colour, which falls back to
    // its default.
    virtual void Load(const std::string& gaugeDir);
    // Writes "gauge.xml" into the gauge folder. Throws KTException naming
    // the file when it cannot be written.
    virtual void Save();

    // Binds the inputs from the settings' mappings, moves the gauge to the
    // settings' place and configures the tree with the settings' alpha;
    // then the settings take the gauge's own alpha and visibility. Null
    // settings configure with alpha 1.
    void Configure(const std::shared_ptr<GaugeSettings>& settings, const CollectionList& collections,
                   const std::string& language);
    // Returns: the component reached by taking each position in turn (the
    // gauge for an empty index); throws std::out_of_range for a position
    // outside a list, std::bad_weak_ptr when no shared pointer owns the
    // gauge.
    std::shared_ptr<Component> GetComponent(const TreeIndex& index);
    // Returns: whether no input has the name, ignoring case.
    bool IsInputNameUnique(const std::string& name) const;
    // Returns: whether the name may be given to a new input; the reason in
    // error otherwise (emptied when valid).
    bool IsInputNameValid(const std::string& name, std::string& error) const;
    std::string getLocalizedName(const std::string& language) const;
    // Returns: the name, " (", left, ",", top, ")", six decimals each.
    std::string getGaugeTag() const;
    std::shared_ptr<Brush> getThumbnailBackgroundBrush() const;
    const std::shared_ptr<ColorSettings>& getThumbnailBackgroundColorSettings() const { return thumbnailBackground_; }
    InputList getInputs() const { return inputs_; }
    void setInputs(const InputList& inputs) { inputs_ = inputs; }
    void UpdateTag() {}

    int getVersion() const { return version_; }
    const std::string& getLocalizationKey() const { return localizationKey_; }
    void setLocalizationKey(const std::string& key) { localizationKey_ = key; }
    float getAlpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    bool getIsReadOnly() const { return readOnly_; }
    void setIsReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool getIsProjectGauge() const { return isProjectGauge_; }
    void setIsProjectGauge(bool flag) { isProjectGauge_ = flag; }
    const std::string& getGaugeDir() const { return gaugeDir_; }
    void setGaugeDir(const std::string& dir) { gaugeDir_ = dir; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool getShowGuides() const { return showGuides_; }
    void setShowGuides(bool show) { showGuides_ = show; }
    GaugeSelectionStyle getSelectedStyle() const { return selectedStyle_; }
    void setSelectedStyle(GaugeSelectionStyle style) { selectedStyle_ = style; }
    bool getVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    // The caches of translucent drawing (null until first needed).
    const std::shared_ptr<Image>& getOffscreenImage() const { return offscreenImage_; }
    const std::shared_ptr<ImageAttributes>& getOffscreenAttributes() const { return offscreenAttributes_; }

protected:
    Gauge* AsGauge() override { return this; }
    const std::string* GaugeFolder() const override { return &gaugeDir_; }

private:
    // Draws the tree into the offscreen image and that onto the graphics.
    void DrawTranslucent(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                         bool testValues);

    int version_ = CURRENT_VERSION;
    std::string localizationKey_;
    bool readOnly_ = false;
    bool isProjectGauge_ = false;
    std::string gaugeDir_;
    std::string name_;
    bool showGuides_ = false;
    GaugeSelectionStyle selectedStyle_ = GaugeSelectionStyle::None;
    bool visible_ = true;
    InputList inputs_;
    std::shared_ptr<ColorSettings> thumbnailBackground_;
    float alpha_ = 1.0f;
    std::shared_ptr<Image> offscreenImage_;
    std::shared_ptr<ImageAttributes> offscreenAttributes_;
    float attributesAlpha_ = -1.0f;
};

}  // namespace Kinetra
