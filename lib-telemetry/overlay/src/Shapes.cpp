/*
 * Implements the drawable shapes of a gauge: outlined and filled rectangles and ellipses, and a
 * bar whose filled part follows an input value. A shape gets its fields from SetDefaults,
 * DeSerialize or CloneFrom, may be rescaled by ResizeToRect, is prepared by Configure and painted
 * by Draw. The base classes hold the geometry; the outlined and filled variants add a pen or a
 * colour in look_. Rectangles and the bar use x_ and y_ as the top left corner, ellipses as the
 * centre. Configure has to follow a change of size, because ellipse boxes and the bar's gradient
 * are derived there.
 */
#include "kavro/overlay/Shapes.h"

#include <algorithm>

#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

// Does not round: it raises a value below Component::NEAR_ZERO to that limit and passes larger
// ones through. Resizing uses it so that repeated shrinking of a radius stops at the limit.
float Floor(double v) {
    return static_cast<float>(std::max<double>(v, Component::NEAR_ZERO));
}

// The source of a copy, of the same kind as the copy.
template <typename T>
const T& Same(const Component& source) {
    // The cast is to a reference, so a source of another kind throws std::bad_cast instead of
    // yielding a null pointer.
    return dynamic_cast<const T&>(source);
}

}  // namespace

// ---- rectangles -----------------------------------------------------------

void RectangleShapeBase::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    width_ = XMLTools::GetRequiredFloatAttribute(node, "width");
    height_ = XMLTools::GetRequiredFloatAttribute(node, "height");
    // Width and height are required, but these two may be missing: the corners are then square and
    // the radius is 5, the same values both rectangle components set as defaults.
    roundCorners_ = XMLTools::GetBoolAttribute(node, "roundCorners", false);
    cornerRadius_ = XMLTools::GetFloatAttribute(node, "cornerRadius", 5);
}

void RectangleShapeBase::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                   const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
    XMLTools::AddAttribute(doc, node, "roundCorners", roundCorners_);
    XMLTools::AddAttribute(doc, node, "cornerRadius", cornerRadius_);
}

void RectangleShapeBase::CloneFrom(const Component& source) {
    // Taking the typed reference first means that a source of the wrong kind throws before any
    // field of this object has changed.
    const auto& s = Same<RectangleShapeBase>(source);
    width_ = s.width_;
    height_ = s.height_;
    roundCorners_ = s.roundCorners_;
    cornerRadius_ = s.cornerRadius_;
    Component::CloneFrom(source);
}

void RectangleShapeBase::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    // The radius belongs to both axes, so it follows scaleOther rather than scaleX or scaleY. A
    // radius of 5 at a scale of 0.5 becomes 2.5.
    cornerRadius_ = Floor(cornerRadius_ * scaleOther);
}

// Builds the outline at the given top left corner with the radius limited to half of the shorter
// side, so that neighbouring corner arcs cannot overlap. A 50 by 8 rectangle with a radius of 5 is
// drawn with 4. Only the drawn radius is limited: cornerRadius_ keeps its value and applies in
// full once the rectangle is large enough.
std::shared_ptr<GraphicsPath> RectangleShapeBase::RoundedPath(float x, float y) const {
    return RoundedRectanglePath(x, y, width_, height_, std::min({cornerRadius_, width_ / 2, height_ / 2}), true);
}

std::string RectangleComponent::getFriendlyName() const {
    return Resources::s_RectangleComponent_FriendlyName;
}
std::string RectangleComponent::getXmlNodeName() const {
    return Resources::s_RectangleComponent_XmlNodeName;
}
std::string RectangleComponent::getDescription() const {
    return Resources::s_RectangleComponent_Description;
}

void RectangleComponent::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                              bool testValues) {
    // The sums go into locals because Component::Draw below needs the caller's origin without this
    // shape's own offset.
    const float x = x_ + originX;
    const float y = y_ + originY;
    if (roundCorners_) {
        g.DrawPath(look_->getPen(), RoundedPath(x, y));
    } else {
        g.DrawRectangle(look_->getPen(), x, y, width_, height_);
    }
    Component::Draw(g, originX, originY, collections, testValues);
}

void RectangleComponent::SetDefaults() {
    RectangleShapeBase::SetDefaults();
    width_ = 50;
    height_ = 50;
    // A new settings object replaces the old pointer, so a look that something else still holds is
    // not altered by these defaults.
    look_ = std::make_shared<PenSettings>();
    look_->SetToDefaults(1, Color::White);
    roundCorners_ = false;
    cornerRadius_ = 5;
}

void RectangleComponent::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    RectangleShapeBase::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    // The pen scales along with the sides; otherwise a rectangle shrunk to half its size would
    // keep an outline twice as heavy in proportion.
    look_->Resize(scaleOther);
}

std::string FilledRectangleComponent::getFriendlyName() const {
    return Resources::s_FilledRectangleComponent_FriendlyName;
}
std::string FilledRectangleComponent::getXmlNodeName() const {
    return Resources::s_FilledRectangleComponent_XmlNodeName;
}
std::string FilledRectangleComponent::getDescription() const {
    return Resources::s_FilledRectangleComponent_Description;
}

void FilledRectangleComponent::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                                    bool testValues) {
    const float x = x_ + originX;
    const float y = y_ + originY;
    // The brush is made anew for each draw from the current colour, so a colour changed between
    // two frames shows in the next one.
    const auto brush = GraphicsFactory::CreateSolidBrush(look_->getColor());
    if (roundCorners_) {
        g.FillPath(brush, RoundedPath(x, y));
    } else {
        g.FillRectangle(brush, x, y, width_, height_);
    }
    Component::Draw(g, originX, originY, collections, testValues);
}

void FilledRectangleComponent::SetDefaults() {
    RectangleShapeBase::SetDefaults();
    width_ = 50;
    height_ = 50;
    look_ = std::make_shared<ColorSettings>();
    look_->SetToDefaults(Color::White);
    roundCorners_ = false;
    cornerRadius_ = 5;
}

// ---- ellipses -------------------------------------------------------------

void EllipseShapeBase::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    // The XML holds radii, not a width and height; SetBox derives those from the radii when the
    // ellipse is configured.
    horizontalRadius_ = XMLTools::GetRequiredFloatAttribute(node, "horizontalRadius");
    verticalRadius_ = XMLTools::GetRequiredFloatAttribute(node, "verticalRadius");
}

void EllipseShapeBase::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                 const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "horizontalRadius", horizontalRadius_);
    XMLTools::AddAttribute(doc, node, "verticalRadius", verticalRadius_);
}

void EllipseShapeBase::CloneFrom(const Component& source) {
    const auto& s = Same<EllipseShapeBase>(source);
    horizontalRadius_ = s.horizontalRadius_;
    verticalRadius_ = s.verticalRadius_;
    // The box about the centre as Configure left it: the copy's ScaleGauge
    // recentres on it before Configure runs again.
    width_ = s.width_;
    height_ = s.height_;
    halfWidth_ = s.halfWidth_;
    halfHeight_ = s.halfHeight_;
    Component::CloneFrom(source);
}

// Rescales the ellipse into a rectangle. The base call comes first because x_ and y_ are then set
// to the rectangle's centre, which is what Box expects: a rectangle at x 20 with width 40 gives x_
// = 40. Each radius follows its own axis, so unequal scales turn a circle into an ellipse.
void EllipseShapeBase::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    x_ = rect.x + rect.width / 2;
    y_ = rect.y + rect.height / 2;
    horizontalRadius_ = Floor(horizontalRadius_ * scaleX);
    verticalRadius_ = Floor(verticalRadius_ * scaleY);
}

// Derives the full size from the radii plus a border on each side. Radius 10 with border 1 gives a
// width of 2 * 10 + 2 * 1 = 22 and a half width of 11. The results go stale when a radius or the
// pen changes, until Configure calls this again.
void EllipseShapeBase::SetBox(float border) {
    width_ = 2 * horizontalRadius_ + 2 * border;
    height_ = 2 * verticalRadius_ + 2 * border;
    halfWidth_ = width_ / 2;
    halfHeight_ = height_ / 2;
}

// Gives the rectangle to draw into, from the radii alone and without the border that SetBox adds.
// With x_ = 11, an origin of 100 and a radius of 10 it starts at 101 and is 20 wide.
RectangleF EllipseShapeBase::Box(float originX, float originY) const {
    return RectangleF{x_ + originX - horizontalRadius_, y_ + originY - verticalRadius_, 2 * horizontalRadius_,
                      2 * verticalRadius_};
}

std::string EllipseComponent::getFriendlyName() const {
    return Resources::s_EllipseComponent_FriendlyName;
}
std::string EllipseComponent::getXmlNodeName() const {
    return Resources::s_EllipseComponent_XmlNodeName;
}
std::string EllipseComponent::getDescription() const {
    return Resources::s_EllipseComponent_Description;
}

void EllipseComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                 const std::string& language) {
    // The box is set before the base call so that the base class configures itself with the
    // current size. The pen width is the border because the stroke reaches beyond the radii.
    SetBox(look_->getWidth());
    ShapeWithLook::Configure(alpha, gaugeInputs, collections, language);
}

void EllipseComponent::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                            bool testValues) {
    const RectangleF box = Box(originX, originY);
    g.DrawEllipse(look_->getPen(), box.x, box.y, box.width, box.height);
    Component::Draw(g, originX, originY, collections, testValues);
}

void EllipseComponent::SetDefaults() {
    EllipseShapeBase::SetDefaults();
    horizontalRadius_ = 10;
    verticalRadius_ = 10;
    look_ = std::make_shared<PenSettings>();
    look_->SetToDefaults(1, Color::White);
    // The extra 1 leaves room for the default pen: the box is 22 wide, so a centre at 11 puts its
    // left edge at 0.
    x_ = horizontalRadius_ + 1;
    y_ = verticalRadius_ + 1;
}

void EllipseComponent::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    EllipseShapeBase::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    look_->Resize(scaleOther);
}

std::string FilledEllipseComponent::getFriendlyName() const {
    return Resources::s_FilledEllipseComponent_FriendlyName;
}
std::string FilledEllipseComponent::getXmlNodeName() const {
    return Resources::s_FilledEllipseComponent_XmlNodeName;
}
std::string FilledEllipseComponent::getDescription() const {
    return Resources::s_FilledEllipseComponent_Description;
}

void FilledEllipseComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                       const std::string& language) {
    // A filled ellipse has no stroke outside its radii, hence no border.
    SetBox(0);
    ShapeWithLook::Configure(alpha, gaugeInputs, collections, language);
}

void FilledEllipseComponent::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                                  bool testValues) {
    g.FillEllipse(GraphicsFactory::CreateSolidBrush(look_->getColor()), Box(originX, originY));
    Component::Draw(g, originX, originY, collections, testValues);
}

void FilledEllipseComponent::SetDefaults() {
    EllipseShapeBase::SetDefaults();
    horizontalRadius_ = 10;
    verticalRadius_ = 10;
    look_ = std::make_shared<ColorSettings>();
    look_->SetToDefaults(Color::White);
    x_ = horizontalRadius_ + 1;
    y_ = verticalRadius_ + 1;
}

// ---- bar ------------------------------------------------------------------

const std::vector<std::string> Bar::DirectionStrings{"LeftToRight", "RightToLeft", "TopToBottom", "BottomToTop"};
// The bar has a single input; it is the index 0 passed to GetLoggerValue below.
const std::vector<std::string> Bar::inputNames{"Value"};

std::string Bar::getFriendlyName() const {
    return Resources::s_Bar_FriendlyName;
}
std::string Bar::getXmlNodeName() const {
    return Resources::s_Bar_XmlNodeName;
}
std::string Bar::getDescription() const {
    return Resources::s_Bar_Description;
}

void Bar::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    width_ = XMLTools::GetRequiredFloatAttribute(node, "width");
    height_ = XMLTools::GetRequiredFloatAttribute(node, "height");
    minValue_ = XMLTools::GetRequiredDoubleAttribute(node, "minValue");
    maxValue_ = XMLTools::GetRequiredDoubleAttribute(node, "maxValue");
    const std::string word = XMLTools::GetRequiredStringAttribute(node, "direction");
    startColorSettings_ = std::make_shared<ColorSettings>(node, "start");
    endColorSettings_ = std::make_shared<ColorSettings>(node, "end");
    const auto found = std::find(DirectionStrings.begin(), DirectionStrings.end(), word);
    if (found == DirectionStrings.end()) {
        throw KTException("Invalid bar direction string '" + word + "'");
    }
    // The position in DirectionStrings becomes the enum value, so the list must stay in the
    // numeric order of Direction. "TopToBottom" is found at position 2 and gives the direction
    // with value 2.
    barDirection_ = static_cast<Direction>(found - DirectionStrings.begin());
    // Until InitializeTestValues reads a real sample, a test drawing shows the bar at its maximum.
    testValue_ = maxValue_;
}

void Bar::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
    XMLTools::AddAttribute(doc, node, "minValue", minValue_);
    XMLTools::AddAttribute(doc, node, "maxValue", maxValue_);
    // The reverse of the lookup in DeSerialize; at() throws for a direction outside the list
    // instead of reading past its end.
    XMLTools::AddAttribute(doc, node, "direction", DirectionStrings.at(barDirection_));
    startColorSettings_->Serialize(doc, node, "start");
    endColorSettings_->Serialize(doc, node, "end");
}

void Bar::CloneFrom(const Component& source) {
    const auto& s = Same<Bar>(source);
    width_ = s.width_;
    height_ = s.height_;
    minValue_ = s.minValue_;
    maxValue_ = s.maxValue_;
    barDirection_ = s.barDirection_;
    testValue_ = s.testValue_;
    // The colours are cloned, not shared, because Configure applies an alpha to them and would
    // otherwise change the source bar as well. Null stays null. The gradient points are not
    // copied, so a copy has to be configured before it is drawn.
    startColorSettings_ = s.startColorSettings_ ? s.startColorSettings_->Clone() : nullptr;
    endColorSettings_ = s.endColorSettings_ ? s.endColorSettings_->Clone() : nullptr;
    ComponentWithInputs::CloneFrom(source);
}

// Applies the alpha to both colours and lays the gradient over the whole bar, not just its filled
// part, so a half full bar shows only the first half of the colour range. The points are in the
// bar's own coordinates, with one of them a unit outside the edge: for a width of 75, LeftToRight
// runs from -1 to 75 and RightToLeft from 75 to -1.
void Bar::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                    const std::string& language) {
    startColorSettings_->Configure(alpha);
    endColorSettings_->Configure(alpha);
    const float w = width_;
    const float h = height_;
    switch (barDirection_) {
        case RightToLeft:
            gradientStart_ = {w, 0};
            gradientEnd_ = {-1, 0};
            break;
        case TopToBottom:
            gradientStart_ = {0, -1};
            gradientEnd_ = {0, h};
            break;
        case BottomToTop:
            gradientStart_ = {0, h};
            gradientEnd_ = {0, -1};
            break;
        case LeftToRight:
        default:
            gradientStart_ = {-1, 0};
            gradientEnd_ = {w, 0};
            break;
    }
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void Bar::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    // Keeps one sample of the input, which Draw then uses instead of a live value when test values
    // are asked for.
    testValue_ = GetLoggerValue(0, collections);
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

void Bar::Draw(Graphics& g, float originX, float originY, const CollectionList& collections, bool testValues) {
    // Without collections there is nothing to read from, so the test value stands in even when
    // testValues is false.
    double value = (collections.empty() || testValues) ? testValue_ : GetLoggerValue(0, collections);
    const double ratio = SafeComputeRatio(minValue_, maxValue_, value);
    const double w = width_;
    const double h = height_;
    RectangleF fill;
    // The filled part grows from the edge where the direction starts. With a ratio of 0.4 on a 75
    // by 25 bar, RightToLeft fills from x 45 with width 30 and BottomToTop from y 15 with height
    // 10. The other two begin at 0 and need only the length.
    switch (barDirection_) {
        case RightToLeft:
            fill = {static_cast<float>(w - ratio * w), 0, static_cast<float>(ratio * w), height_};
            break;
        case TopToBottom:
            fill = {0, 0, width_, static_cast<float>(ratio * h)};
            break;
        case BottomToTop:
            fill = {0, static_cast<float>(h - ratio * h), width_, static_cast<float>(ratio * h)};
            break;
        case LeftToRight:
        default:
            fill = {0, 0, static_cast<float>(ratio * w), height_};
            break;
    }
    const float dx = x_ + originX;
    const float dy = y_ + originY;
    // Moves the drawing to the bar's corner, because both the fill rectangle and the gradient
    // points count from there.
    g.TranslateTransform(dx, dy);
    try {
        const auto brush = GraphicsFactory::CreateLinearGradientBrush(
            gradientStart_, gradientEnd_, startColorSettings_->getColor(), endColorSettings_->getColor());
        g.FillRectangle(brush, fill.x, fill.y, fill.width, fill.height);
    } catch (...) {
        // The shift must be undone on failure too, or whatever is next drawn with this Graphics
        // would be displaced.
        g.TranslateTransform(-dx, -dy);
        throw;
    }
    // Undone before the base call, which receives the origin itself and would otherwise be shifted
    // twice.
    g.TranslateTransform(-dx, -dy);
    ComponentWithInputs::Draw(g, originX, originY, collections, testValues);
}

void Bar::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    width_ = 75;
    height_ = 25;
    minValue_ = 0;
    maxValue_ = 100;
    startColorSettings_ = std::make_shared<ColorSettings>();
    startColorSettings_->SetToDefaults(Color::Red);
    endColorSettings_ = std::make_shared<ColorSettings>();
    endColorSettings_->SetToDefaults(Color::Blue);
    barDirection_ = LeftToRight;
    testValue_ = maxValue_;
}

}  // namespace Kinetra
