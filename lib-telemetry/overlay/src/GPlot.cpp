#include "kavro/overlay/GPlot.h"

#include <algorithm>
#include <cmath>

#include "kavro/overlay/ImageManager.h"
#include "kavro/overlay/TickerTape.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {
namespace {

// Whether rings of this unit are drawn: only a positive, finite unit ever
// reaches maxG.
bool DrawsRings(double unit) {
    return unit > 0 && std::isfinite(unit);
}

// Calls draw(v) for v = unit, 2 unit, ... (repeated addition) while v <=
// maxG; nothing for a unit that is not positive and finite, at most
// GPlot::kMaxRingsPerKind rings, and no more once v stops growing.
template <typename Draw>
void ForEachRing(double unit, double maxG, Draw draw) {
    if (!DrawsRings(unit)) {
        return;
    }
    double v = unit;
    for (int n = 0; v <= maxG && n < GPlot::kMaxRingsPerKind; ++n) {
        draw(v);
        const double next = v + unit;
        if (!(next > v)) {
            break;
        }
        v = next;
    }
}

// Puts a collection's current time back when it goes out of scope.
class CurrentTimeKeeper {
public:
    explicit CurrentTimeKeeper(TelemetryCollection& collection)
        : collection_(collection), now_(collection.getCurrentTime()) {}
    ~CurrentTimeKeeper() {
        try {
            collection_.setCurrentTime(now_);
        } catch (...) {
            // Nothing sound is left to do; the next frame sets the time anew.
        }
    }
    CurrentTimeKeeper(const CurrentTimeKeeper&) = delete;
    CurrentTimeKeeper& operator=(const CurrentTimeKeeper&) = delete;
    double now() const { return now_; }

private:
    TelemetryCollection& collection_;
    double now_;
};

}  // namespace

std::string GPlot::getFriendlyName() const {
    return Resources::s_GPlot_FriendlyName;
}
std::string GPlot::getXmlNodeName() const {
    return Resources::s_GPlot_XmlNodeName;
}
std::string GPlot::getDescription() const {
    return Resources::s_GPlot_Description;
}

const std::vector<std::string>& GPlot::getInputNames() const {
    static const std::vector<std::string> names{"Lateral G", "Acceleration G"};
    return names;
}

void GPlot::SetTailColorDefaults() {
    tailStartColor_ = std::make_shared<ColorSettings>();
    tailStartColor_->SetToDefaults(Color::Yellow);
    tailEndColor_ = std::make_shared<ColorSettings>();
    tailEndColor_->SetToDefaults(Color(100, Color::DarkRed.r, Color::DarkRed.g, Color::DarkRed.b));
}

void GPlot::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    autoScale_ = XMLTools::GetBoolAttribute(node, "autoScale", false);
    autoScaleMajorCount_ = SaturatedTruncation<int>(XMLTools::GetFloatAttribute(node, "autoScaleMajorCount", 1));
    autoScaleMinorCount_ = SaturatedTruncation<int>(XMLTools::GetFloatAttribute(node, "autoScaleMinorCount", 3));
    radius_ = XMLTools::GetRequiredFloatAttribute(node, "radius");
    maxG_ = XMLTools::GetRequiredDoubleAttribute(node, "maxG");
    flipXAxis_ = XMLTools::GetBoolAttribute(node, "flipXAxis", false);
    flipYAxis_ = XMLTools::GetBoolAttribute(node, "flipYAxis", false);
    minorUnit_ = XMLTools::GetRequiredDoubleAttribute(node, "minorUnit");
    majorUnit_ = XMLTools::GetRequiredDoubleAttribute(node, "majorUnit");
    ballRadius_ = XMLTools::GetRequiredFloatAttribute(node, "ballRadius");
    showTail_ = XMLTools::GetBoolAttribute(node, "showTail", false);
    tailDuration_ = XMLTools::GetDoubleAttribute(node, "tailDuration", -1);
    tailStartRadius_ = XMLTools::GetFloatAttribute(node, "tailStartRadius", 5);
    tailEndRadius_ = XMLTools::GetFloatAttribute(node, "tailEndRadius", 1);
    axesPen_ = std::make_shared<PenSettings>(node, "axes");
    minorPen_ = std::make_shared<PenSettings>(node, "minor");
    majorPen_ = std::make_shared<PenSettings>(node, "major");
    stickPen_ = std::make_shared<PenSettings>(node, "stick");
    ballColor_ = std::make_shared<ColorSettings>(node, "ball");
    if (tailDuration_ != -1) {
        tailStartColor_ = std::make_shared<ColorSettings>(node, "tailStart");
        tailEndColor_ = std::make_shared<ColorSettings>(node, "tailEnd");
    } else {
        // Files from before the tail had its own settings.
        tailDuration_ = 3;
        SetTailColorDefaults();
    }
    textSettings_ = std::make_shared<GaugeTextSettings>(node, false);
    testLateralG_ = maxG_ / 2;
    testAccelerationG_ = maxG_ / 2;
}

void GPlot::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "autoScale", autoScale_);
    XMLTools::AddAttribute(doc, node, "autoScaleMajorCount", autoScaleMajorCount_);
    XMLTools::AddAttribute(doc, node, "autoScaleMinorCount", autoScaleMinorCount_);
    XMLTools::AddAttribute(doc, node, "radius", radius_);
    XMLTools::AddAttribute(doc, node, "maxG", maxG_);
    XMLTools::AddAttribute(doc, node, "flipXAxis", flipXAxis_);
    XMLTools::AddAttribute(doc, node, "flipYAxis", flipYAxis_);
    XMLTools::AddAttribute(doc, node, "minorUnit", minorUnit_);
    XMLTools::AddAttribute(doc, node, "majorUnit", majorUnit_);
    XMLTools::AddAttribute(doc, node, "ballRadius", ballRadius_);
    XMLTools::AddAttribute(doc, node, "showTail", showTail_);
    XMLTools::AddAttribute(doc, node, "tailDuration", tailDuration_);
    XMLTools::AddAttribute(doc, node, "tailStartRadius", tailStartRadius_);
    XMLTools::AddAttribute(doc, node, "tailEndRadius", tailEndRadius_);
    axesPen_->Serialize(doc, node, "axes");
    minorPen_->Serialize(doc, node, "minor");
    majorPen_->Serialize(doc, node, "major");
    stickPen_->Serialize(doc, node, "stick");
    ballColor_->Serialize(doc, node, "ball");
    tailStartColor_->Serialize(doc, node, "tailStart");
    tailEndColor_->Serialize(doc, node, "tailEnd");
    textSettings_->Serialize(doc, node);
}

void GPlot::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const GPlot&>(source);
    radius_ = other.radius_;
    autoScale_ = other.autoScale_;
    autoScaleMajorCount_ = other.autoScaleMajorCount_;
    autoScaleMinorCount_ = other.autoScaleMinorCount_;
    maxG_ = other.maxG_;
    flipXAxis_ = other.flipXAxis_;
    flipYAxis_ = other.flipYAxis_;
    minorUnit_ = other.minorUnit_;
    majorUnit_ = other.majorUnit_;
    ballRadius_ = other.ballRadius_;
    testLateralG_ = other.testLateralG_;
    testAccelerationG_ = other.testAccelerationG_;
    showTail_ = other.showTail_;
    tailDuration_ = other.tailDuration_;
    tailStartRadius_ = other.tailStartRadius_;
    tailEndRadius_ = other.tailEndRadius_;
    axesPen_ = other.axesPen_->Clone();
    minorPen_ = other.minorPen_->Clone();
    majorPen_ = other.majorPen_->Clone();
    stickPen_ = other.stickPen_->Clone();
    ballColor_ = other.ballColor_->Clone();
    tailStartColor_ = other.tailStartColor_->Clone();
    tailEndColor_ = other.tailEndColor_->Clone();
    textSettings_ = other.textSettings_->Clone();
    ComponentWithInputs::CloneFrom(source);
}

void GPlot::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    autoScale_ = false;
    autoScaleMajorCount_ = 1;
    autoScaleMinorCount_ = 3;
    radius_ = 50;
    maxG_ = 2;
    flipXAxis_ = false;
    flipYAxis_ = false;
    minorUnit_ = 0.5;
    majorUnit_ = 1;
    ballRadius_ = 3;
    showTail_ = false;
    tailDuration_ = 3;
    tailStartRadius_ = 5;
    tailEndRadius_ = 1;
    axesPen_ = std::make_shared<PenSettings>();
    axesPen_->SetToDefaults(1, Color::White);
    minorPen_ = std::make_shared<PenSettings>();
    minorPen_->SetToDefaults(1, Color::White);
    majorPen_ = std::make_shared<PenSettings>();
    majorPen_->SetToDefaults(1, Color::White);
    stickPen_ = std::make_shared<PenSettings>();
    stickPen_->SetToDefaults(1, Color::Blue);
    ballColor_ = std::make_shared<ColorSettings>();
    ballColor_->SetToDefaults(Color::Green);
    SetTailColorDefaults();
    textSettings_ = std::make_shared<GaugeTextSettings>();
    textSettings_->SetToDefaults(false, -1, -1, "Arial", 8, false, false, false, 0, Center, Center, Color::White);
    testLateralG_ = maxG_ / 2;
    testAccelerationG_ = maxG_ / 2;
    x_ = y_ = radius_ + 1;
}

void GPlot::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                      const std::string& language) {
    if (autoScale_ && !collections.empty() && collections[0]) {
        const TelemetryCollection& c = *collections[0];
        const int lateral = c.getLatGColumnIndex();
        const int acceleration = c.getAccelGColumnIndex();
        const float maxAcceleration = static_cast<float>(c.GetMaxDataValue(acceleration));
        const float maxLateral = static_cast<float>(c.GetMaxDataValue(lateral));
        const float minAcceleration = static_cast<float>(c.GetMinDataValue(acceleration));
        const float minLateral = static_cast<float>(c.GetMinDataValue(lateral));
        const double v =
            std::max({static_cast<double>(maxAcceleration), static_cast<double>(maxLateral),
                      std::fabs(static_cast<double>(minAcceleration)), std::fabs(static_cast<double>(minLateral))});
        // Columns that are missing read NaN: the scale stays as it was.
        if (std::isfinite(v) && !std::isnan(maxAcceleration) && !std::isnan(maxLateral) &&
            !std::isnan(minAcceleration) && !std::isnan(minLateral)) {
            maxG_ = std::round(v * 10) / 10;
            majorUnit_ = maxG_ / autoScaleMajorCount_;
            minorUnit_ = maxG_ / autoScaleMinorCount_;
        }
    }
    axesPen_->Configure(alpha);
    minorPen_->Configure(alpha);
    majorPen_->Configure(alpha);
    stickPen_->Configure(alpha);
    ballColor_->Configure(alpha);
    tailStartColor_->Configure(alpha);
    tailEndColor_->Configure(alpha);
    textSettings_->Configure(alpha, language);

    const auto scratch = GraphicsFactory::CreateBitmap(1.0, 1.0, PixelFormatDefault);
    scratch->SetResolution(ImageManager::kDotsPerInch, ImageManager::kDotsPerInch);
    const auto graphics = GraphicsFactory::CreateGraphics(scratch);
    ImageManager::getSingleton().SetGraphicsOptions(*graphics);
    const SizeF label = graphics->MeasureString(StringConverterHelper::toString(maxG_), textSettings_->getFont());
    width_ = 2 * majorPen_->getWidth() + 2 * radius_ + label.width;
    height_ = 2 * majorPen_->getWidth() + 2 * radius_;
    halfWidth_ = width_ / 2;
    halfHeight_ = height_ / 2;
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void GPlot::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    testLateralG_ = GetLoggerValue(0, collections);
    testAccelerationG_ = GetLoggerValue(1, collections);
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

void GPlot::GetXY(double& lateral, double& acceleration, float& outX, float& outY) const {
    if (flipXAxis_) {
        lateral = -lateral;
    }
    if (flipYAxis_) {
        acceleration = -acceleration;
    }
    const auto ratio = [this](double value) {
        const double r = value / maxG_;
        return std::isfinite(r) ? r : 0.0;
    };
    outX = static_cast<float>(radius_ * ratio(lateral));
    outY = static_cast<float>(radius_ * ratio(acceleration));
}

void GPlot::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections, bool testValues) {
    const float cx = originX + x_, cy = originY + y_;
    const float r = radius_;
    const auto axes = axesPen_->getPen();
    graphics.DrawLine(axes, cx - r, cy, cx + r, cy);
    graphics.DrawLine(axes, cx, cy - r, cx, cy + r);

    if (majorUnit_ != 0) {
        const auto pen = majorPen_->getPen();
        const auto font = textSettings_->getFont();
        const auto brush = textSettings_->getBrush();
        const auto format = textSettings_->getStringFormat();
        ForEachRing(majorUnit_, maxG_, [&](double v) {
            const float ring = static_cast<float>(v / maxG_ * r);
            graphics.DrawEllipse(pen, cx - ring, cy - ring, 2 * ring, 2 * ring);
            graphics.DrawString(StringConverterHelper::toString(v), font, brush, cx + ring, cy, format);
        });
    }
    if (minorUnit_ != 0) {
        const auto pen = minorPen_->getPen();
        ForEachRing(minorUnit_, maxG_, [&](double v) {
            // Left out where a major ring is drawn; a major unit that draws
            // none (an infinite one from a count of 0) leaves every one.
            if (DrawsRings(majorUnit_) && v / majorUnit_ == std::floor(v / majorUnit_)) {
                return;
            }
            const float ring = static_cast<float>(v / maxG_ * r);
            graphics.DrawEllipse(pen, cx - ring, cy - ring, 2 * ring, 2 * ring);
        });
    }

    double lateral = testLateralG_, acceleration = testAccelerationG_;
    if (!collections.empty() && !testValues && getHasHookedUpInputs()) {
        if (showTail_) {
            DrawTail(graphics, cx, cy, collections);
        }
        lateral = GetLoggerValue(0, collections);
        acceleration = GetLoggerValue(1, collections);
    }
    float dx = 0, dy = 0;
    GetXY(lateral, acceleration, dx, dy);
    graphics.DrawLine(stickPen_->getPen(), cx, cy, cx + dx, cy + dy);
    const Color ball = ballColor_->getColor();
    graphics.FillEllipse(GraphicsFactory::CreateSolidBrush(ball), cx + dx - ballRadius_, cy + dy - ballRadius_,
                         2 * ballRadius_, 2 * ballRadius_);
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void GPlot::DrawTail(Graphics& graphics, float cx, float cy, const CollectionList& collections) const {
    const int file = GetDataFileIndex(0);
    if (file != GetDataFileIndex(1) || file < 0 || static_cast<std::size_t>(file) >= collections.size() ||
        !collections[static_cast<std::size_t>(file)]) {
        return;
    }
    TelemetryCollection& collection = *collections[static_cast<std::size_t>(file)];
    const int lateralColumn = GetDataColumnIndex(0);
    const int accelerationColumn = GetDataColumnIndex(1);
    const CurrentTimeKeeper keeper(collection);
    const double now = keeper.now();
    const Color start = tailStartColor_->getColor();
    const Color end = tailEndColor_->getColor();
    const auto channel = [](int32_t from, int32_t to, double l) {
        return SaturatedTruncation<int32_t>((from - to) * l + to);
    };
    // Points by index, so that a far-off time that no longer grows by a
    // step cannot hold the loop, and at most kMaxTailPoints of them.
    const double first = std::max({collection.getStartTime(), now - tailDuration_, now - kMaxTailPoints * kTailStep});
    if (!(first <= now)) {
        return;
    }
    for (int i = 0; first + i * kTailStep <= now + 1e-9 * std::max(1.0, std::fabs(now)); ++i) {
        const double t = first + i * kTailStep;
        collection.setCurrentTime(t);
        double lateral = collection.GetCurrentDataValue(lateralColumn);
        double acceleration = collection.GetCurrentDataValue(accelerationColumn);
        float dx = 0, dy = 0;
        GetXY(lateral, acceleration, dx, dy);
        double l = 1 - (now - t) / tailDuration_;
        if (std::isnan(l)) {
            l = 1;
        }
        const Color color(channel(start.a, end.a, l), channel(start.r, end.r, l), channel(start.g, end.g, l),
                          channel(start.b, end.b, l));
        const float radius = static_cast<float>(l * (tailStartRadius_ - tailEndRadius_) + tailEndRadius_);
        graphics.FillEllipse(GraphicsFactory::CreateSolidBrush(color), cx + dx - radius, cy + dy - radius, 2 * radius,
                             2 * radius);
    }
}

void GPlot::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor, double sizeFactor) {
    ComponentWithInputs::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    x_ = rect.x + rect.width / 2;
    y_ = rect.y + rect.height / 2;
    const auto scaled = [sizeFactor](float v) { return std::max(static_cast<float>(v * sizeFactor), NEAR_ZERO); };
    radius_ = scaled(radius_);
    ballRadius_ = scaled(ballRadius_);
    tailStartRadius_ = scaled(tailStartRadius_);
    tailEndRadius_ = scaled(tailEndRadius_);
    axesPen_->Resize(sizeFactor);
    minorPen_->Resize(sizeFactor);
    majorPen_->Resize(sizeFactor);
    stickPen_->Resize(sizeFactor);
    textSettings_->Resize(horizontalFactor, verticalFactor, sizeFactor);
}

}  // namespace Kinetra
