/*
 * Stores and draws the dial parts of a gauge: line and picture needles, the face with ticks and
 * labels, and arcs and pies that are fixed or follow a value. In the moving kinds, input 0 or the
 * test value gives a number, AngleOf maps it through the range and any steps to an angle in
 * degrees, and Draw places the shape about the centre x_, y_. Configure comes before Draw, since
 * it prepares looks, range limits, pictures and the box. Arcs and pies share templates, with
 * overloads for pen and colour doing what differs.
 */
#include "kavro/overlay/Dials.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "kavro/overlay/ImageManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

constexpr double kPi = 3.141592653589793;
// The picture size an image needle without a picture is boxed as.
constexpr float kBoxWithoutPicture = 50;

// Keeps a scaled size above zero: a radius of 50 scaled by 0 becomes NEAR_ZERO, so a later
// enlargement still has something to multiply.
float Floor(double v) {
    return static_cast<float>(std::max<double>(v, Component::NEAR_ZERO));
}

// v scaled, at least NEAR_ZERO away from 0, keeping its sign (0 counts as
// positive).
float SignedFloor(float v, double factor) {
    const float magnitude = Floor(std::fabs(v) * factor);
    return std::signbit(v) ? -magnitude : magnitude;
}

// Casting to a reference makes a source of another kind throw std::bad_cast. The CloneFrom methods
// call this before their first assignment, so the target is untouched in that case.
template <typename T>
const T& Same(const Component& source) {
    return dynamic_cast<const T&>(source);
}

// The look records of arcs (a pen) and pies (a colour).
float Border(const PenSettings& pen) {
    return pen.getWidth();
}
// A pie is filled and has no outline, so its box is just the circle: radius 50 gives a side of
// 100.
float Border(const ColorSettings&) {
    return 0;
}
// The caller gives centre and radius, while the graphics calls take the square around the circle,
// hence the corner at cx - r, cy - r and the side 2 * r. The angles are in degrees.
void DrawSector(Graphics& g, const PenSettings& pen, float cx, float cy, float r, float start, float sweep) {
    g.DrawArc(pen.getPen(), RectangleF{cx - r, cy - r, 2 * r, 2 * r}, start, sweep);
}
void DrawSector(Graphics& g, const ColorSettings& color, float cx, float cy, float r, float start, float sweep) {
    g.FillPie(GraphicsFactory::CreateSolidBrush(color.getColor()), cx - r, cy - r, 2 * r, 2 * r, start, sweep);
}
void ResizeLook(PenSettings& pen, double factor) {
    pen.Resize(factor);
}
// A colour has no size to scale; this overload lets ResizeCircle compile for pies.
void ResizeLook(ColorSettings&, double) {}

// The centre of an arc or pie moved to the rectangle's, its radius and look
// scaled.
template <typename Look>
void ResizeCircle(const RectangleF& rect, double factor, float& x, float& y, float& radius, Look& look) {
    x = rect.x + rect.width * 0.5f;
    y = rect.y + rect.height * 0.5f;
    radius = Floor(radius * factor);
    ResizeLook(look, factor);
}
// Puts a new object in place instead of resetting the old one, so any other holder of the old look
// sees no change.
void DefaultLook(std::shared_ptr<PenSettings>& pen) {
    pen = std::make_shared<PenSettings>();
    pen->SetToDefaults(1, Color::White);
}
void DefaultLook(std::shared_ptr<ColorSettings>& color) {
    color = std::make_shared<ColorSettings>();
    color->SetToDefaults(Color::White);
}

}  // namespace

// ---- range and value ------------------------------------------------------

const std::vector<std::string> RangeDialComponent::inputNames = {"Value"};

void RangeDialComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    range_ = std::make_shared<AnalogRangeSettings>(node);
    // Kinds without steps leave steps_ as it is, which is why the code that uses steps_ has to ask
    // HasSteps() first or belong to a stepped kind.
    if (HasSteps()) {
        steps_ = std::make_shared<AnalogStepSettings>(node);
    }
}

// Range and steps are cloned rather than shared, because configuring writes into the range:
// AnalogFace::Configure sets its step sizes, for example. With a shared range, configuring the
// copy would change the source.
void RangeDialComponent::CloneFrom(const Component& source) {
    const auto& s = Same<RangeDialComponent>(source);
    range_ = s.range_ ? s.range_->Clone() : nullptr;
    steps_ = s.steps_ ? s.steps_->Clone() : nullptr;
    loop_ = s.loop_;
    testValue_ = s.testValue_;
    ComponentWithInputs::CloneFrom(source);
}

// The test value starts from the current value of input 0, or from 0 if that input does not exist.
void RangeDialComponent::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    testValue_ = GetLoggerValue(0, collections);
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

void RangeDialComponent::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    range_ = std::make_shared<AnalogRangeSettings>();
    loop_ = false;
    if (HasSteps()) {
        steps_ = std::make_shared<AnalogStepSettings>();
    }
}

// Input 0 supplies the logger and the column, so the Configure methods call ConfigureInputs before
// this. With no collections the range is given a null logger and column -1.
void RangeDialComponent::ConfigureRange(const CollectionList& collections) {
    range_->Configure(parent_, GetLogger(0, collections), GetLoggerColumnIndex(0, collections));
}

// Without collections the test value is used even if the caller did not ask for test values, so a
// dial can be drawn with no data loaded.
double RangeDialComponent::CurrentValue(const CollectionList& collections, bool testValues) const {
    return collections.empty() || testValues ? testValue_ : GetLoggerValue(0, collections);
}

// Dereferences steps_, so it is meant for kinds whose HasSteps() is true.
void RangeDialComponent::SerializeSteps(const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    steps_->Serialize(doc, node);
}

// Maps a value to degrees by interpolating between two value and angle pairs. Without steps these
// are the ends of the range: for 0 to 100 over -225 to 45 degrees, a value of 50 has ratio 0.5,
// the span is 270 and the result is -90.
double RangeDialComponent::AngleOf(double value) const {
    const AnalogRangeSettings& r = *range_;
    if (loop_) {
        // Done before the step search, so that the search and the ratio both work on the looped
        // value.
        HandleLoopingValue(value, r.configuredMinValue, r.configuredMaxValue);
    }
    double lowValue = r.configuredMinValue;
    double highValue = r.configuredMaxValue;
    float lowAngle = r.minAngle;
    float highAngle = r.maxAngle;
    // Narrows the pair to the steps on either side of the value. The steps must be in ascending
    // order, as the search stops at the first one above the value. With steps 20 at -180 degrees
    // and 60 at 0 degrees, a value of 40 lies halfway and gives -90. Below the first step the
    // range minimum stays the lower end; from the last step on, the range maximum stays the upper
    // end.
    if (HasSteps() && steps_) {
        for (const auto& step : steps_->getSteps()) {
            if (value >= step->value) {
                lowValue = step->value;
                lowAngle = step->angle;
            } else {
                highValue = step->value;
                highAngle = step->angle;
                break;
            }
        }
    }
    const double ratio = SafeComputeRatio(lowValue, highValue, value);
    const float span = highAngle - lowAngle;
    return lowAngle + span * ratio;
}

// ---- needles --------------------------------------------------------------

std::string Needle::getFriendlyName() const {
    return Resources::s_Needle_FriendlyName;
}
std::string Needle::getXmlNodeName() const {
    return Resources::s_Needle_XmlNodeName;
}
std::string Needle::getDescription() const {
    return Resources::s_Needle_Description;
}

// An element without a length is an error for the reader, while offset and loop fall back to 0 and
// false.
void Needle::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    RangeDialComponent::DeSerialize(gaugeDir, node);
    length_ = XMLTools::GetRequiredFloatAttribute(node, "length");
    offset_ = XMLTools::GetFloatAttribute(node, "offset", 0);
    loop_ = XMLTools::GetBoolAttribute(node, "loop", false);
    pen_ = std::make_shared<PenSettings>(node, "");
}

void Needle::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    // The base call covers the inputs but not the range, so the range is written here, along with
    // the loop flag that DeSerialize reads back.
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "length", length_);
    XMLTools::AddAttribute(doc, node, "offset", offset_);
    XMLTools::AddAttribute(doc, node, "loop", loop_);
    range_->Serialize(doc, node);
    pen_->Serialize(doc, node, "");
}

void Needle::CloneFrom(const Component& source) {
    const auto& s = Same<Needle>(source);
    length_ = s.length_;
    offset_ = s.offset_;
    pen_ = s.pen_ ? s.pen_->Clone() : nullptr;
    RangeDialComponent::CloneFrom(source);
}

// The inputs come first because ConfigureRange asks input 0 for its logger. The last call goes
// straight to Component, since ComponentWithInputs::Configure would configure the inputs a second
// time.
void Needle::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                       const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    pen_->Configure(alpha);
    ConfigureRange(collections);
    // A square centred on the pivot, wide enough for the needle at any angle. The length may be
    // negative, hence the absolute value: -30 gives a side of 60.
    width_ = height_ = std::fabs(2 * length_);
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void Needle::Draw(Graphics& g, float originX, float originY, const CollectionList& collections, bool testValues) {
    const double angle = AngleOf(CurrentValue(collections, testValues));
    float sx, sy, ex, ey;
    // Both ends lie on the same line through the pivot, offset_ and length_ away from it. With
    // offset 0 the needle starts at the pivot itself.
    CalculatePoint(angle, offset_, sx, sy);
    CalculatePoint(angle, length_, ex, ey);
    const float px = x_ + originX;
    const float py = y_ + originY;
    g.DrawLine(pen_->getPen(), px + sx, py + sy, px + ex, py + ey);
    Component::Draw(g, originX, originY, collections, testValues);
}

void Needle::SetDefaults() {
    RangeDialComponent::SetDefaults();
    length_ = 50;
    offset_ = 0;
    DefaultLook(pen_);
    testValue_ = 50;
}

void Needle::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    // x_ and y_ are the pivot and not a corner, so they are set to the middle of the rectangle
    // after the base call, whatever that call left in them.
    x_ = rect.x + rect.width * 0.5f;
    y_ = rect.y + rect.height * 0.5f;
    // Length and offset keep their sign: -20 scaled by 0.5 gives -10. An offset of 0 becomes
    // NEAR_ZERO.
    length_ = SignedFloor(length_, scaleOther);
    offset_ = SignedFloor(offset_, scaleOther);
    pen_->Resize(scaleOther);
}

std::string NonLinearNeedle::getFriendlyName() const {
    return Resources::s_NonLinearNeedle_FriendlyName;
}
std::string NonLinearNeedle::getXmlNodeName() const {
    return Resources::s_NonLinearNeedle_XmlNodeName;
}
std::string NonLinearNeedle::getDescription() const {
    return Resources::s_NonLinearNeedle_Description;
}

void NonLinearNeedle::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "length", length_);
    XMLTools::AddAttribute(doc, node, "offset", offset_);
    XMLTools::AddAttribute(doc, node, "loop", loop_);
    range_->Serialize(doc, node);
    SerializeSteps(doc, node);
    pen_->Serialize(doc, node, "");
}

void NonLinearNeedle::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                const std::string& language) {
    Needle::Configure(alpha, gaugeInputs, collections, language);
    width_ = height_ = 2 * length_;
}

// As a result testValue_ is shown only when there are no collections; with collections the needle
// follows input 0 even if test values were asked for.
void NonLinearNeedle::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                           bool testValues) {
    // This kind looks at the collections only, not at the test-values flag.
    Needle::Draw(g, originX, originY, collections, collections.empty() ? testValues : false);
}

void NonLinearNeedle::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    // Saved first because Needle::ResizeToRect overwrites length_. The new length is then the
    // plain product, with no lower limit, while the offset keeps the limited value from the base
    // call.
    const float length = length_;
    Needle::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    length_ = static_cast<float>(length * scaleOther);
}

std::string ImageNeedle::getFriendlyName() const {
    return Resources::s_ImageNeedle_FriendlyName;
}
std::string ImageNeedle::getXmlNodeName() const {
    return Resources::s_ImageNeedle_XmlNodeName;
}
std::string ImageNeedle::getDescription() const {
    return Resources::s_ImageNeedle_Description;
}

void ImageNeedle::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    RangeDialComponent::DeSerialize(gaugeDir, node);
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    imageFile_ = XMLTools::GetRequiredStringAttribute(node, "src");
    // A size of -1 means that none was given; setImageFile leaves the same value when there is no
    // picture.
    imageWidth_ = XMLTools::GetFloatAttribute(node, "width", -1);
    imageHeight_ = XMLTools::GetFloatAttribute(node, "height", -1);
    axisX_ = XMLTools::GetRequiredFloatAttribute(node, "axisX");
    axisY_ = XMLTools::GetRequiredFloatAttribute(node, "axisY");
    loop_ = XMLTools::GetBoolAttribute(node, "loop", false);
}

void ImageNeedle::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "transparency", transparency_);
    XMLTools::AddAttribute(doc, node, "width", imageWidth_);
    XMLTools::AddAttribute(doc, node, "height", imageHeight_);
    XMLTools::AddAttribute(doc, node, "src", imageFile_);
    XMLTools::AddAttribute(doc, node, "axisX", axisX_);
    XMLTools::AddAttribute(doc, node, "axisY", axisY_);
    XMLTools::AddAttribute(doc, node, "loop", loop_);
    range_->Serialize(doc, node);
}

// The loaded picture itself is not copied here. Configure opens it again from imageFile_, so the
// copy has to be configured before it can show its picture.
void ImageNeedle::CloneFrom(const Component& source) {
    const auto& s = Same<ImageNeedle>(source);
    transparency_ = s.transparency_;
    imageWidth_ = s.imageWidth_;
    imageHeight_ = s.imageHeight_;
    imageFile_ = s.imageFile_;
    axisX_ = s.axisX_;
    axisY_ = s.axisY_;
    RangeDialComponent::CloneFrom(source);
}

// A square centred on the axis, whose half side is the largest distance from the axis to an edge
// of the picture. For a 60 by 10 picture with its axis at 5, 5 the right edge is 55 away, so the
// side is 110.
void ImageNeedle::SetBoxAround(float w, float h) {
    width_ = height_ = 2 * std::max(std::max(w - axisX_, axisX_), std::max(h - axisY_, axisY_));
}

void ImageNeedle::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                            const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    // The old picture is dropped first, so that a failed load below cannot leave it on show.
    needleImage_.reset();
    imageAttributes_.reset();
    ConfigureRange(collections);
    if (!imageFile_.empty()) {
        // The needle's own transparency is multiplied by the alpha passed in: 0.5 under an alpha
        // of 0.5 gives 0.25.
        imageAttributes_ = MakeImageAttributes(transparency_ * alpha);
        try {
            std::shared_ptr<Image> picture;
            OpenGaugeImageFile(picture, GetGaugeDir(), imageFile_);
            // The bitmap's size comes from the file: ScaledToBox refuses what
            // the drawing layer cannot hold.
            needleImage_ = ScaledToBox(picture, imageWidth_, imageHeight_);
        } catch (const std::exception&) {
            needleImage_.reset();
        }
        if (needleImage_) {
            SetBoxAround(imageWidth_, imageHeight_);
        } else {
            // Clearing the name sends a needle whose picture could not be loaded into the branch
            // below, which gives it a box all the same.
            imageFile_.clear();
        }
    }
    if (imageFile_.empty()) {
        // With the default axis at 5, 5 the far edges are 45 away, so the box has a side of 90.
        SetBoxAround(kBoxWithoutPicture, kBoxWithoutPicture);
    }
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void ImageNeedle::Draw(Graphics& g, float originX, float originY, const CollectionList& collections, bool testValues) {
    // Without a picture no angle is worked out, but the base class still draws its part.
    if (needleImage_) {
        const double angle = AngleOf(CurrentValue(collections, testValues));
        DrawRotatedImage(g, needleImage_, imageAttributes_, x_ + originX, y_ + originY, axisX_, axisY_,
                         static_cast<float>(angle));
    }
    Component::Draw(g, originX, originY, collections, testValues);
}

void ImageNeedle::SetDefaults() {
    RangeDialComponent::SetDefaults();
    transparency_ = 1;
    axisX_ = 5;
    axisY_ = 5;
}

// Both directions use one factor, so the picture keeps its proportions. The factor is taken from
// the direction in which the picture reaches farther from its axis, since that one sets the size
// of the box. A 60 by 10 picture with its axis at 5, 5 reaches 55 across and 5 down, so scaleX is
// used.
void ImageNeedle::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double) {
    const float dx = std::max(imageWidth_ - axisX_, axisX_);
    const float dy = std::max(imageHeight_ - axisY_, axisY_);
    const double s = dx >= dy ? scaleX : scaleY;
    imageWidth_ = Floor(imageWidth_ * s);
    imageHeight_ = Floor(imageHeight_ * s);
    axisX_ = static_cast<float>(axisX_ * s);
    axisY_ = static_cast<float>(axisY_ * s);
    // Needs the scaled size and the scaled axis together, so it comes after all four assignments.
    SetBoxAround(imageWidth_, imageHeight_);
    x_ = rect.x + rect.width * 0.5f;
    y_ = rect.y + rect.height * 0.5f;
}

// Loads a new picture and takes its size in pixels as the needle's size. Setting the same name
// again does nothing, which keeps a size that was changed since. An empty name removes the picture
// and puts the size back to -1.
void ImageNeedle::setImageFile(const std::string& name) {
    if (name == imageFile_) {
        return;
    }
    try {
        // The picture is opened into a local variable and the members change after that, so an
        // exception from the open leaves name, picture and size as they were.
        std::shared_ptr<Image> picture;
        if (!name.empty()) {
            OpenGaugeImageFile(picture, "", name);
        }
        imageFile_ = name;
        needleImage_ = picture;
        if (picture) {
            imageWidth_ = static_cast<float>(picture->getWidth());
            imageHeight_ = static_cast<float>(picture->getHeight());
        } else {
            imageFile_.clear();
            imageWidth_ = -1;
            imageHeight_ = -1;
        }
    } catch (const std::exception&) {
        // The needle stays as it was.
    }
}

std::string NonLinearImageNeedle::getFriendlyName() const {
    return Resources::s_NonLinearImageNeedle_FriendlyName;
}
std::string NonLinearImageNeedle::getXmlNodeName() const {
    return Resources::s_NonLinearImageNeedle_XmlNodeName;
}
std::string NonLinearImageNeedle::getDescription() const {
    return Resources::s_NonLinearImageNeedle_Description;
}

// The steps go after all that a plain image needle writes; RangeDialComponent::DeSerialize reads
// them back for stepped kinds.
void NonLinearImageNeedle::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                     const pugi::xml_node& node) const {
    ImageNeedle::Serialize(gaugeDir, doc, node);
    SerializeSteps(doc, node);
}

// Unlike the plain image needle, this kind keeps the axis at least NEAR_ZERO from the left and top
// edges. The box depends on the axis, so it is computed again afterwards.
void NonLinearImageNeedle::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    ImageNeedle::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    axisX_ = Floor(axisX_);
    axisY_ = Floor(axisY_);
    SetBoxAround(imageWidth_, imageHeight_);
}

// ---- the face -------------------------------------------------------------

std::string AnalogFace::getFriendlyName() const {
    return Resources::s_AnalogFace_FriendlyName;
}
std::string AnalogFace::getXmlNodeName() const {
    return Resources::s_AnalogFace_XmlNodeName;
}
std::string AnalogFace::getDescription() const {
    return Resources::s_AnalogFace_Description;
}

void AnalogFace::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    RangeDialComponent::DeSerialize(gaugeDir, node);
    arcRadius_ = XMLTools::GetRequiredFloatAttribute(node, "arcRadius");
    labelOffset_ = XMLTools::GetRequiredFloatAttribute(node, "labelOffset");
    // The names "arc", "minor" and "major" keep three looks apart on one XML node. Serialize has
    // to use the same three, or a saved face would not read back.
    arcPen_ = std::make_shared<PenSettings>(node, "arc");
    minorTicks_ = std::make_shared<AnalogTickSettings>(node, "minor");
    majorTicks_ = std::make_shared<AnalogTickSettings>(node, "major");
    textSettings_ = std::make_shared<GaugeTextSettings>(node, false);
}

void AnalogFace::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "arcRadius", arcRadius_);
    XMLTools::AddAttribute(doc, node, "labelOffset", labelOffset_);
    range_->Serialize(doc, node);
    arcPen_->Serialize(doc, node, "arc");
    minorTicks_->Serialize(doc, node, "minor");
    majorTicks_->Serialize(doc, node, "major");
    textSettings_->Serialize(doc, node);
}

void AnalogFace::CloneFrom(const Component& source) {
    const auto& s = Same<AnalogFace>(source);
    arcRadius_ = s.arcRadius_;
    labelOffset_ = s.labelOffset_;
    arcPen_ = s.arcPen_ ? s.arcPen_->Clone() : nullptr;
    minorTicks_ = s.minorTicks_ ? s.minorTicks_->Clone() : nullptr;
    majorTicks_ = s.majorTicks_ ? s.majorTicks_->Clone() : nullptr;
    textSettings_ = s.textSettings_ ? s.textSettings_->Clone() : nullptr;
    // The box about the centre as Configure left it: the copy's ScaleGauge
    // recentres on it before Configure runs again.
    width_ = s.width_;
    height_ = s.height_;
    halfWidth_ = s.halfWidth_;
    halfHeight_ = s.halfHeight_;
    RangeDialComponent::CloneFrom(source);
}

void AnalogFace::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                           const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    arcPen_->Configure(alpha);
    minorTicks_->Configure(alpha);
    majorTicks_->Configure(alpha);
    textSettings_->Configure(alpha, language);
    // The tick units are the starting step sizes of the range, so they go in before
    // ConfigureRange, which may replace them.
    range_->majorStep = majorTicks_->getUnit();
    range_->minorStep = minorTicks_->getUnit();
    ConfigureRange(collections);
    // When the range follows the parent or finds a limit by itself, its step sizes are handed
    // back, so that DrawTicks spaces the ticks to suit the new limits.
    if (range_->syncValueRangeWithParent || range_->autoMinValue || range_->autoMaxValue) {
        majorTicks_->setUnit(range_->majorStep);
        minorTicks_->setUnit(range_->minorStep);
    }

    // A tiny bitmap that is not drawn on: text can be measured only through a graphics object.
    // Resolution and options are set before measuring, because the width of a string depends on
    // them.
    const auto scratch = GraphicsFactory::CreateBitmap(1.0, 1.0, PixelFormatDefault);
    scratch->SetResolution(ImageManager::kDotsPerInch, ImageManager::kDotsPerInch);
    const auto graphics = GraphicsFactory::CreateGraphics(scratch);
    ImageManager::getSingleton().SetGraphicsOptions(*graphics);
    float widest = 0;
    // The labels at the two ends of the range stand for all the others, so the labels in between
    // are not measured.
    for (const double end : {range_->configuredMinValue, range_->configuredMaxValue}) {
        widest = std::max(widest, graphics->MeasureString(LabelText(end), textSettings_->getFont()).width);
    }
    // A label centred labelOffset_ inside the arc sticks out by half its width less that offset.
    // With a width of 40, an offset of 15, a pen of 1 and a radius of 50, e is 5 and the side is
    // 10 + 2 + 100 = 112. A label 20 wide stays inside, e is negative and the side is 102.
    const float e = widest * 0.5f - labelOffset_;
    const float size = (e > 0 ? 2 * e : 0) + 2 * arcPen_->getWidth() + 2 * arcRadius_;
    width_ = height_ = size;
    halfWidth_ = halfHeight_ = size * 0.5f;
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void AnalogFace::Draw(Graphics& g, float originX, float originY, const CollectionList& collections, bool testValues) {
    const float cx = x_ + originX;
    const float cy = y_ + originY;
    const float r = arcRadius_;
    g.DrawArc(arcPen_->getPen(), RectangleF{cx - r, cy - r, 2 * r, 2 * r}, range_->minAngle,
              range_->maxAngle - range_->minAngle);
    // Minor ticks go first, so that a major tick at the same value is painted over the minor one.
    DrawTicks(g, cx, cy, *minorTicks_, false);
    DrawTicks(g, cx, cy, *majorTicks_, true);
    Component::Draw(g, originX, originY, collections, testValues);
}

// Walks from the configured minimum to the maximum in steps of the tick unit and draws a line for
// each value, plus its text if labels are wanted. Both ends count: 0 to 100 with unit 10 gives 11
// ticks. If the minimum is above the maximum, nothing is drawn.
void AnalogFace::DrawTicks(Graphics& g, float cx, float cy, const AnalogTickSettings& ticks, bool withLabels) const {
    const double unit = ticks.getUnit();
    // A unit that is not positive and finite would never reach the maximum.
    if (!(unit > 0) || !std::isfinite(unit)) {
        return;
    }
    const auto pen = ticks.getPen();
    std::shared_ptr<Font> font;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<StringFormat> format;
    // For minor ticks these three stay null, which is fine because the label branch in the loop is
    // skipped as well.
    if (withLabels) {
        font = textSettings_->getFont();
        brush = textSettings_->getBrush();
        format = textSettings_->getStringFormat();
    }
    // Ticks start at the inner edge of the arc line and run inwards. For a radius of 50, a pen of
    // 1 and a tick length of 8, they go from 49.5 to 41.5. Labels are placed by their own offset
    // from the arc: 15 puts them at radius 35.
    const double r2 = arcRadius_ - arcPen_->getWidth() * 0.5;
    const double r1 = r2 - ticks.getLength();
    const double labelRadius = static_cast<double>(arcRadius_) - labelOffset_;
    const float span = range_->maxAngle - range_->minAngle;
    double v = range_->configuredMinValue;
    // The tick count is a second limit beside the maximum: a tiny unit on a wide range would
    // otherwise keep the drawing busy for a very long time.
    for (int drawn = 0; v <= range_->configuredMaxValue && drawn < kMaxTicksPerSet; ++drawn) {
        // The ratio is worked out on a copy, so that v, which drives the loop and the label,
        // cannot be altered by the call.
        double ratioValue = v;
        const double ratio = SafeComputeRatio(range_->configuredMinValue, range_->configuredMaxValue, ratioValue);
        const double a = (range_->minAngle + span * ratio) * kPi / 180;
        const double c = std::cos(a);
        const double s = std::sin(a);
        g.DrawLine(pen, cx + static_cast<float>(r1 * c), cy + static_cast<float>(r1 * s),
                   cx + static_cast<float>(r2 * c), cy + static_cast<float>(r2 * s));
        if (withLabels) {
            g.DrawString(LabelText(v), font, brush, cx + static_cast<float>(labelRadius * c),
                         cy + static_cast<float>(labelRadius * s), format);
        }
        // For example, 1e17 + 1 rounds back to 1e17 in double precision, and the loop would draw
        // the same tick again until the count ran out.
        const double next = v + unit;
        if (!(next > v)) {
            break;  // the unit is lost against v: the value stopped growing
        }
        v = next;
    }
}

// The classic locale gives a decimal point and no digit grouping, whatever the user's settings
// are. Whole numbers stay short, so 10 prints as "10". Configure measures with this same function,
// so the box fits the text that is drawn.
std::string AnalogFace::LabelText(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
}

void AnalogFace::SetDefaults() {
    RangeDialComponent::SetDefaults();
    arcRadius_ = 50;
    DefaultLook(arcPen_);
    minorTicks_ = std::make_shared<AnalogTickSettings>();
    minorTicks_->SetToDefaults(5, 4, 1, Color::White);
    majorTicks_ = std::make_shared<AnalogTickSettings>();
    majorTicks_->SetToDefaults(10, 8, 1, Color::White);
    labelOffset_ = 15;
    textSettings_ = std::make_shared<GaugeTextSettings>();
    textSettings_->SetToDefaults(false, -1, -1, "Arial", 8, false, false, false, 0, Center, Center, Color::White);
    // The centre is at 51, half of the 102 that Configure finds for a pen of width 1 when no label
    // sticks out, so the box begins at 0.
    x_ = y_ = arcRadius_ + 1;
}

void AnalogFace::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    x_ = rect.x + rect.width * 0.5f;
    y_ = rect.y + rect.height * 0.5f;
    arcRadius_ = Floor(arcRadius_ * scaleOther);
    // No lower limit here: unlike a radius, the offset may be 0, which puts the labels on the arc,
    // or negative, which puts them outside.
    labelOffset_ = static_cast<float>(labelOffset_ * scaleOther);
    arcPen_->Resize(scaleOther);
    minorTicks_->Resize(scaleOther);
    majorTicks_->Resize(scaleOther);
    textSettings_->Resize(scaleX, scaleY, scaleOther);
}

// ---- arcs and pies --------------------------------------------------------

template <typename Look>
void FixedCircleSector<Look>::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    minAngle_ = XMLTools::GetRequiredFloatAttribute(node, "minAngle");
    maxAngle_ = XMLTools::GetRequiredFloatAttribute(node, "maxAngle");
    radius_ = XMLTools::GetRequiredFloatAttribute(node, "radius");
    look_ = std::make_shared<Look>(node, "");
}

template <typename Look>
void FixedCircleSector<Look>::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                        const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "minAngle", minAngle_);
    XMLTools::AddAttribute(doc, node, "maxAngle", maxAngle_);
    XMLTools::AddAttribute(doc, node, "radius", radius_);
    look_->Serialize(doc, node, "");
}

template <typename Look>
void FixedCircleSector<Look>::CloneFrom(const Component& source) {
    const auto& s = Same<FixedCircleSector>(source);
    minAngle_ = s.minAngle_;
    maxAngle_ = s.maxAngle_;
    radius_ = s.radius_;
    look_ = s.look_ ? s.look_->Clone() : nullptr;
    // The copy needs a box before its own Configure has run, as explained in
    // AnalogFace::CloneFrom.
    CopyBox(*this, source, s);
    Component::CloneFrom(source);
}

template <typename Look>
void FixedCircleSector<Look>::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                        const std::string& language) {
    look_->Configure(alpha);
    // The look is asked for its border after it has been configured. A pen of width 1 and a radius
    // of 50 give a side of 102; a pie of the same radius gives 100.
    SetSquare(*this, 2 * Border(*look_) + 2 * radius_);
    Component::Configure(alpha, gaugeInputs, collections, language);
}

template <typename Look>
void FixedCircleSector<Look>::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                                   bool testValues) {
    // The last argument is the sweep and not the end angle: -225 to 45 is drawn as 270 degrees
    // from -225.
    DrawSector(g, *look_, x_ + originX, y_ + originY, radius_, minAngle_, maxAngle_ - minAngle_);
    Component::Draw(g, originX, originY, collections, testValues);
}

template <typename Look>
void FixedCircleSector<Look>::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    ResizeCircle(rect, scaleOther, x_, y_, radius_, *look_);
}

// The member templates are defined in this source file, so the two looks have to be instantiated
// here, after those definitions, for other files to link against them. A further look type needs
// its own line as well as its own Border, DrawSector and ResizeLook overloads.
template class FixedCircleSector<PenSettings>;
template class FixedCircleSector<ColorSettings>;

std::string ArcComponent::getFriendlyName() const {
    return Resources::s_ArcComponent_FriendlyName;
}
std::string ArcComponent::getXmlNodeName() const {
    return Resources::s_ArcComponent_XmlNodeName;
}
std::string ArcComponent::getDescription() const {
    return Resources::s_ArcComponent_Description;
}

void ArcComponent::SetDefaults() {
    Component::SetDefaults();
    // A sweep of 270 degrees, which leaves a quarter of the circle open.
    minAngle_ = -225;
    maxAngle_ = 45;
    radius_ = 50;
    DefaultLook(look_);
    x_ = y_ = radius_ + 1;
}

std::string PieComponent::getFriendlyName() const {
    return Resources::s_PieComponent_FriendlyName;
}
std::string PieComponent::getXmlNodeName() const {
    return Resources::s_PieComponent_XmlNodeName;
}
std::string PieComponent::getDescription() const {
    return Resources::s_PieComponent_Description;
}

void PieComponent::SetDefaults() {
    Component::SetDefaults();
    minAngle_ = 0;
    maxAngle_ = 45;
    radius_ = 50;
    DefaultLook(look_);
    // The radius must be set before this line, because the centre is derived from it.
    x_ = y_ = radius_ + 1;
}

// The start angle and the limits come from the range that the base class reads, so just the
// radius, the loop flag and the look are left to read here.
template <typename Look>
void AnimatedCircleSector<Look>::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    RangeDialComponent::DeSerialize(gaugeDir, node);
    radius_ = XMLTools::GetRequiredFloatAttribute(node, "radius");
    loop_ = XMLTools::GetBoolAttribute(node, "loop", false);
    look_ = std::make_shared<Look>(node, "");
}

template <typename Look>
void AnimatedCircleSector<Look>::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                           const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "radius", radius_);
    XMLTools::AddAttribute(doc, node, "loop", loop_);
    range_->Serialize(doc, node);
    look_->Serialize(doc, node, "");
    // Asking HasSteps() here covers the stepped arcs and pies too, so they need no Serialize of
    // their own as the stepped needles do.
    if (HasSteps()) {
        SerializeSteps(doc, node);
    }
}

template <typename Look>
void AnimatedCircleSector<Look>::CloneFrom(const Component& source) {
    const auto& s = Same<AnimatedCircleSector>(source);
    radius_ = s.radius_;
    look_ = s.look_ ? s.look_->Clone() : nullptr;
    CopyBox(*this, source, s);
    RangeDialComponent::CloneFrom(source);
}

template <typename Look>
void AnimatedCircleSector<Look>::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                           const std::string& language) {
    // The same order as for a needle: the inputs before the range that asks them for a logger, and
    // the look before the box that depends on its border.
    ConfigureInputs(gaugeInputs, collections);
    look_->Configure(alpha);
    ConfigureRange(collections);
    SetSquare(*this, 2 * Border(*look_) + 2 * radius_);
    Component::Configure(alpha, gaugeInputs, collections, language);
}

// AngleOf gives an absolute angle, so the start angle is taken off. For 0 to 100 over -225 to 45
// degrees, a value of 50 points to -90 and the sweep is 135. A value at the minimum gives a sweep
// of 0.
template <typename Look>
float AnimatedCircleSector<Look>::SweepOf(double value) const {
    // The linear kinds: the single-precision span times the ratio; the
    // stepped ones: where a needle of the same range and steps points.
    return static_cast<float>(AngleOf(value) - range_->minAngle);
}

template <typename Look>
void AnimatedCircleSector<Look>::Draw(Graphics& g, float originX, float originY, const CollectionList& collections,
                                      bool testValues) {
    const float sweep = SweepOf(CurrentValue(collections, testValues));
    DrawSector(g, *look_, x_ + originX, y_ + originY, radius_, range_->minAngle, sweep);
    Component::Draw(g, originX, originY, collections, testValues);
}

template <typename Look>
void AnimatedCircleSector<Look>::SetDefaults() {
    RangeDialComponent::SetDefaults();
    radius_ = 50;
    DefaultLook(look_);
    // A half-way value on a range of 0 to 100, so that a new sector can show a partial sweep
    // before any data is loaded.
    testValue_ = 50;
}

template <typename Look>
void AnimatedCircleSector<Look>::ResizeToRect(const RectangleF& rect, double scaleX, double scaleY, double scaleOther) {
    Component::ResizeToRect(rect, scaleX, scaleY, scaleOther);
    // Moves the centre and scales radius and look, but not the angles: those belong to the range
    // and do not depend on size.
    ResizeCircle(rect, scaleOther, x_, y_, radius_, *look_);
}

// As with the fixed sectors, these lines must follow the member definitions above.
template class AnimatedCircleSector<PenSettings>;
template class AnimatedCircleSector<ColorSettings>;

// From here on the animated kinds supply just their resource strings; none of them has reading,
// drawing or resizing code of its own here.
std::string AnimatedArcComponent::getFriendlyName() const {
    return Resources::s_AnimatedArcComponent_FriendlyName;
}
std::string AnimatedArcComponent::getXmlNodeName() const {
    return Resources::s_AnimatedArcComponent_XmlNodeName;
}
std::string AnimatedArcComponent::getDescription() const {
    return Resources::s_AnimatedArcComponent_Description;
}

std::string AnimatedPieComponent::getFriendlyName() const {
    return Resources::s_AnimatedPieComponent_FriendlyName;
}
std::string AnimatedPieComponent::getXmlNodeName() const {
    return Resources::s_AnimatedPieComponent_XmlNodeName;
}
std::string AnimatedPieComponent::getDescription() const {
    return Resources::s_AnimatedPieComponent_Description;
}

std::string NonLinearAnimatedArcComponent::getFriendlyName() const {
    return Resources::s_NonLinearAnimatedArcComponent_FriendlyName;
}
std::string NonLinearAnimatedArcComponent::getXmlNodeName() const {
    return Resources::s_NonLinearAnimatedArcComponent_XmlNodeName;
}
std::string NonLinearAnimatedArcComponent::getDescription() const {
    return Resources::s_NonLinearAnimatedArcComponent_Description;
}

std::string NonLinearAnimatedPieComponent::getFriendlyName() const {
    return Resources::s_NonLinearAnimatedPieComponent_FriendlyName;
}
std::string NonLinearAnimatedPieComponent::getXmlNodeName() const {
    return Resources::s_NonLinearAnimatedPieComponent_XmlNodeName;
}
std::string NonLinearAnimatedPieComponent::getDescription() const {
    return Resources::s_NonLinearAnimatedPieComponent_Description;
}

}  // namespace Kinetra
