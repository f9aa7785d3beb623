// The G-force plot: the combined lateral and longitudinal acceleration as a
// point in a circle, with crossed axes, rings every major and minor g step
// (major ones labelled), a stick from the centre to the point, a ball at the
// point and an optional tail of earlier points that shrinks and fades with
// age.
//
// The component's x and y are the plot's centre; Configure sizes the box
// around it (rings plus the widest label). Rings are drawn only for units
// that are positive and finite, at most kMaxRingsPerKind of each kind; a
// minor ring is left out only where a major ring is drawn.
//
// Drawing the tail moves its collection's current time and always puts it
// back, also when a read throws. Ownership and threading as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeTextSettings.h"

namespace Kinetra {

class GPlot : public ComponentWithInputs {
public:
    static constexpr int kMaxRingsPerKind = 1000;
    // Seconds between two tail points.
    static constexpr double kTailStep = 0.1;
    // The most tail points drawn (the newest ones).
    static constexpr int kMaxTailPoints = 10000;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<GPlot>(); }
    const std::vector<std::string>& getInputNames() const override;
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // The automatic scale (from the first collection's g columns; kept
    // without a collection), the looks, then the box measured around the
    // rings and the MaxG label.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    void SetDefaults() override;
    // The centre goes to the rectangle's middle; radii scale by sizeFactor.
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;
    float getLeft() const override { return x_ - halfWidth_; }
    float getTop() const override { return y_ - halfHeight_; }
    bool getHasAFixedAspectRatio() const override { return true; }

    // The offset of the point from the centre for the two values, after the
    // flips (applied to the caller's variables); a ratio to MaxG that is not
    // finite counts as 0.
    void GetXY(double& lateral, double& acceleration, float& outX, float& outY) const;
    // Returns: (value - start) x fraction + start.
    static double GetProportionateValue(double value, double start, double fraction) {
        return (value - start) * fraction + start;
    }

    bool getAutoScale() const { return autoScale_; }
    void setAutoScale(bool autoScale) { autoScale_ = autoScale; }
    int getAutoScaleMajorCount() const { return autoScaleMajorCount_; }
    void setAutoScaleMajorCount(int count) { autoScaleMajorCount_ = count; }
    int getAutoScaleMinorCount() const { return autoScaleMinorCount_; }
    void setAutoScaleMinorCount(int count) { autoScaleMinorCount_ = count; }
    float getRadius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }
    double getMaxG() const { return maxG_; }
    void setMaxG(double maxG) { maxG_ = maxG; }
    bool getFlipXAxis() const { return flipXAxis_; }
    void setFlipXAxis(bool flip) { flipXAxis_ = flip; }
    bool getFlipYAxis() const { return flipYAxis_; }
    void setFlipYAxis(bool flip) { flipYAxis_ = flip; }
    double getMinorUnit() const { return minorUnit_; }
    void setMinorUnit(double unit) { minorUnit_ = unit; }
    double getMajorUnit() const { return majorUnit_; }
    void setMajorUnit(double unit) { majorUnit_ = unit; }
    float getBallRadius() const { return ballRadius_; }
    void setBallRadius(float radius) { ballRadius_ = radius; }
    bool getShowTail() const { return showTail_; }
    void setShowTail(bool show) { showTail_ = show; }
    double getTailDuration() const { return tailDuration_; }
    void setTailDuration(double seconds) { tailDuration_ = seconds; }
    float getTailStartRadius() const { return tailStartRadius_; }
    void setTailStartRadius(float radius) { tailStartRadius_ = radius; }
    float getTailEndRadius() const { return tailEndRadius_; }
    void setTailEndRadius(float radius) { tailEndRadius_ = radius; }
    double getTestLateralGValue() const { return testLateralG_; }
    void setTestLateralGValue(double value) { testLateralG_ = value; }
    double getTestAccelerationGValue() const { return testAccelerationG_; }
    void setTestAccelerationGValue(double value) { testAccelerationG_ = value; }
    const std::shared_ptr<PenSettings>& getAxesPenSettings() const { return axesPen_; }
    const std::shared_ptr<PenSettings>& getMinorPenSettings() const { return minorPen_; }
    const std::shared_ptr<PenSettings>& getMajorPenSettings() const { return majorPen_; }
    const std::shared_ptr<PenSettings>& getStickPenSettings() const { return stickPen_; }
    const std::shared_ptr<ColorSettings>& getBallColorSettings() const { return ballColor_; }
    const std::shared_ptr<ColorSettings>& getTailStartColorSettings() const { return tailStartColor_; }
    void setTailStartColorSettings(const std::shared_ptr<ColorSettings>& c) { tailStartColor_ = c; }
    const std::shared_ptr<ColorSettings>& getTailEndColorSettings() const { return tailEndColor_; }
    void setTailEndColorSettings(const std::shared_ptr<ColorSettings>& c) { tailEndColor_ = c; }
    const std::shared_ptr<GaugeTextSettings>& getTextSettings() const { return textSettings_; }

private:
    void DrawTail(Graphics& graphics, float cx, float cy, const CollectionList& collections) const;
    void SetTailColorDefaults();

    bool autoScale_ = false;
    int autoScaleMajorCount_ = -1;
    int autoScaleMinorCount_ = -1;
    float radius_ = -1;
    double maxG_ = -1;
    bool flipXAxis_ = false;
    bool flipYAxis_ = false;
    double minorUnit_ = -1;
    double majorUnit_ = -1;
    float ballRadius_ = -1;
    bool showTail_ = false;
    double tailDuration_ = -1;
    float tailStartRadius_ = -1;
    float tailEndRadius_ = -1;
    double testLateralG_ = 0;
    double testAccelerationG_ = 0;
    std::shared_ptr<PenSettings> axesPen_;
    std::shared_ptr<PenSettings> minorPen_;
    std::shared_ptr<PenSettings> majorPen_;
    std::shared_ptr<PenSettings> stickPen_;
    std::shared_ptr<ColorSettings> ballColor_;
    std::shared_ptr<ColorSettings> tailStartColor_;
    std::shared_ptr<ColorSettings> tailEndColor_;
    std::shared_ptr<GaugeTextSettings> textSettings_;
    float halfWidth_ = 0;
    float halfHeight_ = 0;
};

}  // namespace Kinetra
