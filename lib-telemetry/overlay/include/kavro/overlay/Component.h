// The base of every element of an overlay gauge and of the gauge itself:
// the tree (a non-owning parent link and an ordered list of shared
// children, list order being drawing order), position and size in canvas
// pixels relative to the parent, the common part of the XML form ("x", "y"
// and the "Components" element read by element name through GaugeManager),
// the walks over the tree (configure, draw, guides, selection box, input
// references, cloning), the selection frames and the helpers concrete
// components share.
//
// Trees are at most kMaxTreeDepth levels below their root: reading or
// attaching deeper throws KTException, so every walk stays shallow.
//
// Ownership: a component owns its children; the parent link never owns and
// is cleared when the parent goes. Threading: none; whoever holds the
// overlay serializes building, configuring and drawing a tree.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "kavro/skia_graphics/Graphics.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

class Gauge;
class Input;

using InputList = std::vector<std::shared_ptr<Input>>;
using CollectionList = std::vector<std::shared_ptr<TelemetryCollection>>;
// The position of each component on the path from the root, root side
// first.
using TreeIndex = std::vector<int>;

class Component {
public:
    // Lower bound of any size, radius or scale that resizing gives.
    static constexpr float NEAR_ZERO = 0.000001f;
    // The lowest and highest finite single-precision values, as doubles:
    // the limits of numeric data settings.
    static constexpr double MinDoubleDataValue = -3.4028234663852886e38;
    static constexpr double MaxDoubleDataValue = 3.4028234663852886e38;
    // The most levels a tree may have below its root.
    static constexpr int kMaxTreeDepth = 64;

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    // Returns: the display name of the class ("Component" here).
    virtual std::string getFriendlyName() const;
    // Reads "x" and "y" (0 when absent) and appends one child per element
    // under "Components", made by the prototype registered under the
    // element's name; an unknown name is skipped with a trace line. Throws
    // KTException for a bad number or a tree deeper than kMaxTreeDepth.
    virtual void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node);
    // Writes "x" and "y" with six decimals and, when there are children, a
    // "Components" element with one element per child.
    virtual void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const;
    // Returns: a new default object of the concrete class.
    virtual std::shared_ptr<Component> CreateInstance() const = 0;
    // Returns: CreateInstance() after CloneFrom(*this).
    virtual std::shared_ptr<Component> Clone() const;
    // Copies x, y and selected, and appends a clone of each of the source's
    // children. Width and height are left to the concrete classes.
    virtual void CloneFrom(const Component& source);
    // Forward to the children.
    virtual void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                           const std::string& language);
    virtual void InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections);
    // Draws the children at (originX + x, originY + y); concrete classes
    // draw themselves first. Offsets are added, no transform is set.
    virtual void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                      bool testValues);
    // Corner and centre marks for every component but the root, then the
    // children's.
    virtual void DrawGuides(Graphics& graphics, float originX, float originY);
    virtual void DrawSelection(Graphics& graphics);
    virtual void DrawRoundedSelection(Graphics& graphics);
    virtual void DrawScalableSelection(Graphics& graphics);
    // Grows the box over the children's canvas rectangles (all of them, or
    // the selected ones) and their descendants'. A box of width 0 is
    // replaced rather than grown.
    virtual void GetSelectionBox(float originX, float originY, bool includeAll, RectangleF& box) const;
    // x = y = 0.
    virtual void SetDefaults();
    // Returns: true with an empty reason.
    virtual bool CanBeChildOf(const Component* parent, std::string& reason) const;
    // Forward to the children.
    virtual void RemoveGaugeInputReferences(const std::string& name, std::vector<TreeIndex>& paths,
                                            std::vector<int>& positions);
    virtual void RestoreGaugeInput(const std::string& name, int position);
    virtual void UpdateGaugeInputReferences(const std::string& oldName, const std::string& newName);
    // Moves the box's top-left corner to the rectangle's and takes its size
    // (at least NEAR_ZERO); the factors are for the classes that scale more.
    virtual void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                              double sizeFactor);
    // Returns: the value's position in the range as 0..1 (a reversed range
    // counts from min), the value clamped into the range; for an empty range
    // 1 or 0 by which side of min the value lies, the value unchanged.
    virtual double SafeComputeRatio(double min, double max, double& value) const;
    virtual std::string getXmlNodeName() const = 0;
    virtual std::string getDescription() const = 0;
    // The top-left corner of the component's box.
    virtual float getLeft() const { return x_; }
    virtual float getTop() const { return y_; }
    // Returns: the sums of x and of y over all ancestors.
    virtual std::pair<float, float> getAbsoluteParentOrigin() const;
    virtual float getWidth() const { return width_; }
    virtual void setWidth(float width) { width_ = width; }
    virtual float getHeight() const { return height_; }
    virtual void setHeight(float height) { height_ = height; }
    virtual bool getHasValidSettings() const { return true; }
    virtual bool getHasAFixedAspectRatio() const { return false; }

    float getX() const { return x_; }
    void setX(float x) { x_ = x; }
    float getY() const { return y_; }
    void setY(float y) { y_ = y; }
    Component* getParent() const { return parent_; }
    void setParent(Component* parent) { parent_ = parent; }
    bool getSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    const std::vector<std::shared_ptr<Component>>& getChildren() const { return children_; }
    // Appends a child and sets its parent link. Throws KTException when the
    // child's subtree would reach below kMaxTreeDepth.
    void AddChild(const std::shared_ptr<Component>& child);

    // Returns: the friendly name and " (x,y)", six decimals each.
    std::string getTag() const;
    // Returns: the nearest ancestor that is a gauge, or null.
    Gauge* getOwnerGauge() const;
    bool getHasASelectedParent() const;
    // Returns: the positions from the root down to this component. Throws
    // KTException ("Error building TreeIndex for component.") when a
    // component is missing from its parent's list.
    TreeIndex getTreeIndex() const;
    // Returns: the folder of the nearest ancestor gauge. Throws KTException
    // ("Unable to determine gauge directory.") without one.
    std::string GetGaugeDir() const;
    // Loads a picture of the gauge folder (folder empty: the owning
    // gauge's); an empty file name leaves the image null. A failure inside
    // the drawing layer is thrown as KTException "Error opening image file
    // '<path>': ..."; a missing or undecodable file gives the empty image.
    void OpenGaugeImageFile(std::shared_ptr<Image>& image, const std::string& folder,
                            const std::string& fileName) const;
    static std::shared_ptr<ImageAttributes> MakeImageAttributes(float alpha);
    // Returns: a transparent bitmap of ceil(width) x ceil(height) at 96 dots
    // per inch; null when that is no size the drawing layer allows (not a
    // number, below 1, above its bound). Sizes come from files: nothing
    // converts them to integers before the bound has accepted them.
    static std::shared_ptr<Image> MakeBoxBitmap(float width, float height);
    // Returns: the picture drawn at full opacity, scaled to width x height,
    // into a MakeBoxBitmap of that size; null where that makes none.
    static std::shared_ptr<Image> ScaledToBox(const std::shared_ptr<Image>& picture, float width, float height);
    static void DrawImage(Graphics& graphics, const std::shared_ptr<Image>& image, float x, float y,
                          const std::shared_ptr<ImageAttributes>& attributes);
    // Nothing for a null image.
    static void DrawImage(Graphics& graphics, const std::shared_ptr<Image>& image,
                          const std::shared_ptr<ImageAttributes>& attributes, float x, float y, float width,
                          float height);
    static void DrawRotatedImage(Graphics& graphics, const std::shared_ptr<Image>& image,
                                 const std::shared_ptr<ImageAttributes>& attributes, float x, float y, float pivotX,
                                 float pivotY, float angle);
    // Returns: the outline of the box with quarter-circle corners of radius
    // r (top-left arc, top edge, and on clockwise), the figure closed when
    // asked.
    static std::shared_ptr<GraphicsPath> RoundedRectanglePath(float x, float y, float w, float h, float r, bool close);
    // Draws nothing.
    void DrawInvalidSettingsIndicator(Graphics& graphics, float x, float y) const;
    // Wraps the value into [min, max). For min > max, a value at or above
    // min stays; one below wraps from max towards min.
    static void HandleLoopingValue(double& value, double min, double max);
    // Returns: the value truncated toward zero and held to the range of Int
    // (infinities at its ends); NaN gives 0. Values from files and data
    // reach integers only through this.
    template <typename Int>
    static Int SaturatedTruncation(double value) {
        if (std::isnan(value)) {
            return 0;
        }
        // The range's ends as doubles: -2^k exactly, and 2^k for the top.
        const double low = static_cast<double>(std::numeric_limits<Int>::min());
        const double high = -low;
        if (value >= high) {
            return std::numeric_limits<Int>::max();
        }
        if (value <= low) {
            return std::numeric_limits<Int>::min();
        }
        return static_cast<Int>(value);
    }
    // Polar to canvas coordinates: angle in degrees, 0 right, clockwise; a
    // negative radius points the other way.
    static void CalculatePoint(double angle, double radius, float& x, float& y);

    // Returns: the deepest, last-drawn descendant whose canvas rectangle
    // holds the point (edges included), or null.
    std::shared_ptr<Component> FindChildComponent(float originX, float originY, float px, float py) const;
    // Returns: whether a selected descendant's canvas rectangle holds the
    // point.
    bool SelectedComponentClicked(float originX, float originY, float px, float py) const;
    // Appends every descendant whose canvas rectangle lies inside or
    // overlaps the rectangle, parents before their children.
    void FindChildComponents(std::vector<std::shared_ptr<Component>>& result, float originX, float originY,
                             const RectangleF& rect) const;

protected:
    // The gauge at the root of a tree answers these; others are no gauge.
    virtual Gauge* AsGauge() { return nullptr; }
    virtual const std::string* GaugeFolder() const { return nullptr; }

    float x_ = 0;
    float y_ = 0;
    float width_ = 0;
    float height_ = 0;
    Component* parent_ = nullptr;
    std::vector<std::shared_ptr<Component>> children_;
    bool selected_ = false;

private:
    // Returns: the number of ancestors.
    int Level() const;
    // Returns: the number of levels below this component.
    int Height() const;
    // The box of the selection frames: every descendant, canvas coordinates.
    RectangleF SelectionBox() const;
};

}  // namespace Kinetra
