// The chart component: its XML, configuration and drawing. The scale
// functions it uses live in ChartComponent.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/ImageManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {
namespace {

// The line join the chart asks of its data pen (the pens ignore it).
constexpr LineJoin kChartLineJoin = static_cast<LineJoin>(3);

// Calls draw(t) for t = start + i x step while t <= end: nothing for a step
// that is not positive and finite, at most kMaxLinesPerKind ticks, and none
// once t no longer grows.
template <typename Draw>
void ForEachTick(double start, double end, double step, Draw draw) {
    // Written as a negated comparison so that NaN is refused too. An infinite step must be stopped
    // here, since 0 * step would make the very first tick NaN.
    if (!(step > 0) || !std::isfinite(step)) {
        return;
    }
    double previous = 0;
    for (int i = 0; i < ChartComponent::kMaxLinesPerKind; ++i) {
        // Multiplying from the start, rather than adding the step again and again, keeps rounding
        // errors from piling up along the axis.
        const double t = start + i * step;
        // The negated form also ends the loop on a NaN. The second test catches steps lost to
        // rounding: from 1e17 with step 1 the next tick is again 1e17, and without the test the
        // same line would be drawn over and over.
        if (!(t <= end) || (i > 0 && !(t > previous))) {
            return;
        }
        draw(t);
        previous = t;
    }
}

// Equal ends become one unit apart; where one unit is too little to change
// the value (far from 0), the next representable value above.
void WidenEmptyRange(double& min, double& max) {
    // Callers later divide by max - min, which must not be zero. So 5 to 5 becomes 5 to 6. Ends in
    // reverse order are left as they are.
    if (min == max) {
        max += 1;
        if (max == min) {
            max = std::nextafter(min, HUGE_VAL);
        }
    }
}

// "%.3f" for a range up to 0.1, "%.2f" up to 1, "%.1f" up to 10, else
// "%.0f".
std::string LabelFormat(double range) {
    // A range of 5 gives one decimal, a range of 0.5 two. Callers pass an absolute difference, as
    // a negative range would always get three decimals. A NaN fails each test and ends at "%.0f".
    return range <= 0.1 ? "%.3f" : range <= 1 ? "%.2f" : range <= 10 ? "%.1f" : "%.0f";
}

// Returns: a scratch surface for measuring text with the engine's options.
std::shared_ptr<Graphics> MeasuringSurface() {
    // One pixel is enough because nothing is drawn on it. Resolution and text options must match
    // those of the real image, or the margins computed from the measured sizes would not fit the
    // drawn text.
    const auto scratch = GraphicsFactory::CreateBitmap(1.0, 1.0, PixelFormatDefault);
    scratch->SetResolution(ImageManager::kDotsPerInch, ImageManager::kDotsPerInch);
    auto graphics = GraphicsFactory::CreateGraphics(scratch);
    ImageManager::getSingleton().SetGraphicsOptions(*graphics);
    return graphics;
}

// Makes a new object per call, so that no two texts of a chart share settings and get resized or
// configured twice.
std::shared_ptr<GaugeTextSettings> TextDefaults(float size, bool bold, StringFormatFlags direction,
                                                StringAlignment align) {
    auto text = std::make_shared<GaugeTextSettings>();
    text->SetToDefaults(false, 0, 0, "Arial", size, bold, false, false, direction, align, Center, Color::Black);
    return text;
}

// As with the texts, each caller gets a pen of its own, which ResizeToRect can scale separately.
std::shared_ptr<PenSettings> PenDefaults(float width, const Color& color) {
    auto pen = std::make_shared<PenSettings>();
    pen->SetToDefaults(width, color);
    return pen;
}

std::shared_ptr<ColorSettings> ColorDefaults(const Color& color) {
    auto settings = std::make_shared<ColorSettings>();
    settings->SetToDefaults(color);
    return settings;
}

}  // namespace

// The order matters: entry 0 is time, and Configure pairs entries 1 to 4 with its table of
// distance types. The texts are also the values stored in XML, so rewording one makes saved gauges
// that use it fall back to time.
const std::vector<std::string> ChartComponent::X_AXIS_TYPE_STRINGS = {
    "Time (Seconds)", "Distance (Miles)", "Distance (Kilometers)", "Distance (Feet)", "Distance (Meters)"};
// Refers to an element of the vector above and so has to be defined after it; within one source
// file such objects are initialised in order of definition.
const std::string& ChartComponent::X_AXIS_TIME = ChartComponent::X_AXIS_TYPE_STRINGS[0];

std::string ChartComponent::getFriendlyName() const {
    return Resources::s_ChartComponent_FriendlyName;
}
std::string ChartComponent::getXmlNodeName() const {
    return Resources::s_ChartComponent_XmlNodeName;
}
std::string ChartComponent::getDescription() const {
    return Resources::s_ChartComponent_Description;
}

// A chart has one input, hence the index 0 in the calls for its logger and value. The static list
// keeps the returned reference valid.
const std::vector<std::string>& ChartComponent::getInputNames() const {
    static const std::vector<std::string> names{"Value"};
    return names;
}

// Formats twice: the first call only measures, the second writes. The format must take exactly one
// double. An encoding error or an empty result gives an empty string.
std::string ChartComponent::FormatNumber(const std::string& format, double value) {
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0) {
        return std::string();
    }
    // One more character leaves room for the terminator that snprintf writes; it is cut off again
    // afterwards.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), format.c_str(), value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// For 3725.9 seconds the millis are 3725900, the whole seconds 3725, and the text is "01:02:05".
// Fractions are dropped and not rounded. Hours don't wrap at 24, so 90000 seconds give "25:00:00".
std::string ChartComponent::TimeLabel(double t) {
    // A span of the whole seconds and whole milliseconds of t; hours are
    // its total hours truncated, minutes and seconds the remainders.
    const long long millis = SaturatedTruncation<long long>(t * 1000);
    const long long seconds = millis / 1000;
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const long long rest = seconds % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, rest);
    return text;
}

// Loads the base part first, then the chart's own attributes. The fallbacks given for optional
// attributes equal the values in SetDefaults, and the two should be changed together. An exception
// from a required attribute leaves the chart partly loaded.
void ChartComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    width_ = XMLTools::GetRequiredFloatAttribute(node, "width");
    height_ = XMLTools::GetRequiredFloatAttribute(node, "height");
    showAllLaps_ = XMLTools::GetRequiredBoolAttribute(node, "showAllLaps");
    backgroundColor_ = std::make_shared<ColorSettings>(node, "background");
    linePen_ = std::make_shared<PenSettings>(node, "line");
    extraLineColors_.clear();
    // Reads line2, line3 and so on until one can't be built, as no count is stored. The first
    // colour is the line pen's own, hence the start at 2. A gap ends the list: with line2, line3
    // and line5 present, two colours are loaded. An incomplete entry ends it as well, since
    // nothing is added when the constructor throws.
    for (int n = 2;; ++n) {
        try {
            extraLineColors_.push_back(std::make_shared<ColorSettings>(node, "line" + std::to_string(n)));
        } catch (const std::exception&) {
            break;
        }
    }
    fillChart_ = XMLTools::GetRequiredBoolAttribute(node, "fillChart");
    fillColor_ = std::make_shared<ColorSettings>(node, "fill");
    showAxisLines_ = XMLTools::GetRequiredBoolAttribute(node, "showAxisLines");
    axisPen_ = std::make_shared<PenSettings>(node, "axis");
    xAxisType_ = XMLTools::GetStringAttribute(node, "xAxisType", X_AXIS_TIME);
    xScaleAuto_ = XMLTools::GetBoolAttribute(node, "xScaleAuto", true);
    xUnitsBackward_ = XMLTools::GetDoubleAttribute(node, "xUnitsBackward", 60);
    xUnitsForward_ = XMLTools::GetDoubleAttribute(node, "xUnitsForward", 10);
    xAxisShowLabel_ = XMLTools::GetRequiredBoolAttribute(node, "xAxisShowLabel");
    xAxisLabelText_ = std::make_shared<GaugeTextSettings>(node, false, "xAxisLabel");
    xAxisLabel_ = XMLTools::GetRequiredStringAttribute(node, "xAxisLabel");
    xAxisShowUnits_ = XMLTools::GetRequiredBoolAttribute(node, "xAxisShowUnits");
    xAxisUnitText_ = std::make_shared<GaugeTextSettings>(node, false, "xAxisUnit");
    xMajorPen_ = std::make_shared<PenSettings>(node, "xMajorUnitLine");
    xMinorPen_ = std::make_shared<PenSettings>(node, "xMinorUnitLine");
    useCurrentValueImage_ = XMLTools::GetBoolAttribute(node, "useCurrentValueImage", false);
    currentValueImageSrc_ = XMLTools::GetStringAttribute(node, "currentValueImageSrc", "");
    currentValueImageTransparency_ = XMLTools::GetFloatAttribute(node, "currentValueImageTransparency", 1);
    currentValueImageWidth_ = XMLTools::GetFloatAttribute(node, "currentValueImageWidth", 0);
    currentValueImageHeight_ = XMLTools::GetFloatAttribute(node, "currentValueImageHeight", 0);
    currentValueImageOffsetX_ = XMLTools::GetFloatAttribute(node, "currentValueImageOffsetX", 0);
    currentValueImageOffsetY_ = XMLTools::GetFloatAttribute(node, "currentValueImageOffsetY", 0);
    currentDotRadius_ = XMLTools::GetRequiredFloatAttribute(node, "currentDotRadius");
    currentDotColor_ = std::make_shared<ColorSettings>(node, "currentDot");
    showCurrentLine_ = XMLTools::GetRequiredBoolAttribute(node, "showCurrentLine");
    currentLinePen_ = std::make_shared<PenSettings>(node, "currentLine");
    yAxisOnRight_ = XMLTools::GetBoolAttribute(node, "yAxisOnRight", false);
    yAxisShowLabel_ = XMLTools::GetRequiredBoolAttribute(node, "yAxisShowLabel");
    yAxisLabelText_ = std::make_shared<GaugeTextSettings>(node, false, "yAxisLabel");
    yAxisLabel_ = XMLTools::GetRequiredStringAttribute(node, "yAxisLabel");
    yAxisShowUnits_ = XMLTools::GetRequiredBoolAttribute(node, "yAxisShowUnits");
    yAxisUnitText_ = std::make_shared<GaugeTextSettings>(node, false, "yAxisUnit");
    yMajorPen_ = std::make_shared<PenSettings>(node, "yMajorUnitLine");
    yMinorPen_ = std::make_shared<PenSettings>(node, "yMinorUnitLine");
    yScaleAuto_ = XMLTools::GetRequiredBoolAttribute(node, "yScaleAuto");
    yScaleMin_ = XMLTools::GetRequiredDoubleAttribute(node, "yScaleMin");
    yScaleMax_ = XMLTools::GetRequiredDoubleAttribute(node, "yScaleMax");
    // Replaces the loaded text by the listed spelling, so "time (seconds)" is accepted, and an
    // unknown text becomes time. Configure compares exactly and relies on this.
    const auto listed = std::find_if(X_AXIS_TYPE_STRINGS.begin(), X_AXIS_TYPE_STRINGS.end(), [&](const std::string& t) {
        return StringHelper::IgnoreCaseEquals(t, xAxisType_);
    });
    xAxisType_ = listed == X_AXIS_TYPE_STRINGS.end() ? X_AXIS_TIME : *listed;
}

// Names and prefixes must stay the same as in DeSerialize. The nested settings are used without a
// null test, so the chart must have been loaded, cloned or given defaults before.
void ChartComponent::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                               const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
    XMLTools::AddAttribute(doc, node, "showAllLaps", showAllLaps_);
    backgroundColor_->Serialize(doc, node, "background");
    linePen_->Serialize(doc, node, "line");
    for (std::size_t k = 0; k < extraLineColors_.size(); ++k) {
        // The offset of 2 restores the numbering that loading expects: element 0 is written as
        // line2.
        extraLineColors_[k]->Serialize(doc, node, "line" + std::to_string(k + 2));
    }
    XMLTools::AddAttribute(doc, node, "fillChart", fillChart_);
    fillColor_->Serialize(doc, node, "fill");
    XMLTools::AddAttribute(doc, node, "showAxisLines", showAxisLines_);
    axisPen_->Serialize(doc, node, "axis");
    XMLTools::AddAttribute(doc, node, "xAxisType", xAxisType_);
    XMLTools::AddAttribute(doc, node, "xScaleAuto", xScaleAuto_);
    XMLTools::AddAttribute(doc, node, "xUnitsBackward", xUnitsBackward_);
    XMLTools::AddAttribute(doc, node, "xUnitsForward", xUnitsForward_);
    XMLTools::AddAttribute(doc, node, "xAxisShowLabel", xAxisShowLabel_);
    xAxisLabelText_->Serialize(doc, node, "xAxisLabel");
    XMLTools::AddAttribute(doc, node, "xAxisLabel", xAxisLabel_);
    XMLTools::AddAttribute(doc, node, "xAxisShowUnits", xAxisShowUnits_);
    xAxisUnitText_->Serialize(doc, node, "xAxisUnit");
    xMajorPen_->Serialize(doc, node, "xMajorUnitLine");
    xMinorPen_->Serialize(doc, node, "xMinorUnitLine");
    XMLTools::AddAttribute(doc, node, "useCurrentValueImage", useCurrentValueImage_);
    XMLTools::AddAttribute(doc, node, "currentValueImageSrc", currentValueImageSrc_);
    XMLTools::AddAttribute(doc, node, "currentValueImageTransparency", currentValueImageTransparency_);
    XMLTools::AddAttribute(doc, node, "currentValueImageWidth", currentValueImageWidth_);
    XMLTools::AddAttribute(doc, node, "currentValueImageHeight", currentValueImageHeight_);
    XMLTools::AddAttribute(doc, node, "currentValueImageOffsetX", currentValueImageOffsetX_);
    XMLTools::AddAttribute(doc, node, "currentValueImageOffsetY", currentValueImageOffsetY_);
    XMLTools::AddAttribute(doc, node, "currentDotRadius", currentDotRadius_);
    currentDotColor_->Serialize(doc, node, "currentDot");
    XMLTools::AddAttribute(doc, node, "showCurrentLine", showCurrentLine_);
    currentLinePen_->Serialize(doc, node, "currentLine");
    XMLTools::AddAttribute(doc, node, "yAxisOnRight", yAxisOnRight_);
    XMLTools::AddAttribute(doc, node, "yAxisShowLabel", yAxisShowLabel_);
    yAxisLabelText_->Serialize(doc, node, "yAxisLabel");
    XMLTools::AddAttribute(doc, node, "yAxisLabel", yAxisLabel_);
    XMLTools::AddAttribute(doc, node, "yAxisShowUnits", yAxisShowUnits_);
    yAxisUnitText_->Serialize(doc, node, "yAxisUnit");
    yMajorPen_->Serialize(doc, node, "yMajorUnitLine");
    yMinorPen_->Serialize(doc, node, "yMinorUnitLine");
    XMLTools::AddAttribute(doc, node, "yScaleAuto", yScaleAuto_);
    XMLTools::AddAttribute(doc, node, "yScaleMin", yScaleMin_);
    XMLTools::AddAttribute(doc, node, "yScaleMax", yScaleMax_);
}

// Copies the settings, with a separate clone of each nested object, so that the charts can be
// resized independently. Derived state, such as the gradient colours, the loaded picture, the X
// column and the cached line, is not copied; the clone gets it from its own Configure.
void ChartComponent::CloneFrom(const Component& source) {
    // The reference cast throws std::bad_cast for a component of another type, before anything
    // here has changed.
    const auto& o = dynamic_cast<const ChartComponent&>(source);
    width_ = o.width_;
    height_ = o.height_;
    showAllLaps_ = o.showAllLaps_;
    backgroundColor_ = o.backgroundColor_->Clone();
    linePen_ = o.linePen_->Clone();
    extraLineColors_.clear();
    for (const auto& color : o.extraLineColors_) {
        extraLineColors_.push_back(color->Clone());
    }
    fillChart_ = o.fillChart_;
    fillColor_ = o.fillColor_->Clone();
    showAxisLines_ = o.showAxisLines_;
    axisPen_ = o.axisPen_->Clone();
    xAxisType_ = o.xAxisType_;
    xScaleAuto_ = o.xScaleAuto_;
    xUnitsBackward_ = o.xUnitsBackward_;
    xUnitsForward_ = o.xUnitsForward_;
    xAxisShowLabel_ = o.xAxisShowLabel_;
    xAxisLabelText_ = o.xAxisLabelText_->Clone();
    xAxisLabel_ = o.xAxisLabel_;
    xAxisShowUnits_ = o.xAxisShowUnits_;
    xAxisUnitText_ = o.xAxisUnitText_->Clone();
    xMajorPen_ = o.xMajorPen_->Clone();
    xMinorPen_ = o.xMinorPen_->Clone();
    useCurrentValueImage_ = o.useCurrentValueImage_;
    currentValueImageSrc_ = o.currentValueImageSrc_;
    currentValueImageTransparency_ = o.currentValueImageTransparency_;
    currentValueImageWidth_ = o.currentValueImageWidth_;
    currentValueImageHeight_ = o.currentValueImageHeight_;
    currentValueImageOffsetX_ = o.currentValueImageOffsetX_;
    currentValueImageOffsetY_ = o.currentValueImageOffsetY_;
    currentDotRadius_ = o.currentDotRadius_;
    currentDotColor_ = o.currentDotColor_->Clone();
    showCurrentLine_ = o.showCurrentLine_;
    currentLinePen_ = o.currentLinePen_->Clone();
    yAxisOnRight_ = o.yAxisOnRight_;
    yAxisShowLabel_ = o.yAxisShowLabel_;
    yAxisLabelText_ = o.yAxisLabelText_->Clone();
    yAxisLabel_ = o.yAxisLabel_;
    yAxisShowUnits_ = o.yAxisShowUnits_;
    yAxisUnitText_ = o.yAxisUnitText_->Clone();
    yMajorPen_ = o.yMajorPen_->Clone();
    yMinorPen_ = o.yMinorPen_->Clone();
    yScaleAuto_ = o.yScaleAuto_;
    yScaleMin_ = o.yScaleMin_;
    yScaleMax_ = o.yScaleMax_;
    ComponentWithInputs::CloneFrom(source);
}

// Creates all nested settings anew, which makes a fresh chart ready for Serialize, Configure and
// Draw without loading XML.
void ChartComponent::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    width_ = 640;
    height_ = 200;
    showAllLaps_ = false;
    backgroundColor_ = ColorDefaults(Color::White);
    linePen_ = PenDefaults(3, Color::Blue);
    // Both lists go together: no extra colours means no gradient, and Draw then uses the plain
    // line pen.
    extraLineColors_.clear();
    gradientColors_.clear();
    fillChart_ = true;
    fillColor_ = ColorDefaults(Color(100, 0, 0, 139));
    showAxisLines_ = true;
    axisPen_ = PenDefaults(3, Color::Black);
    xAxisType_ = X_AXIS_TIME;
    xScaleAuto_ = true;
    xUnitsBackward_ = 60;
    xUnitsForward_ = 10;
    xAxisShowLabel_ = true;
    xAxisLabelText_ = TextDefaults(12, true, 0, Center);
    xAxisLabel_ = "Time";
    xAxisShowUnits_ = true;
    xAxisUnitText_ = TextDefaults(10, false, 0, Center);
    xMajorPen_ = PenDefaults(2, Color::Black);
    xMinorPen_ = PenDefaults(1, Color::Gray);
    useCurrentValueImage_ = false;
    currentValueImageSrc_.clear();
    currentValueImageTransparency_ = 1;
    currentValueImageWidth_ = currentValueImageHeight_ = 0;
    currentValueImageOffsetX_ = currentValueImageOffsetY_ = 0;
    currentDotRadius_ = 5;
    currentDotColor_ = ColorDefaults(Color::Red);
    showCurrentLine_ = true;
    currentLinePen_ = PenDefaults(3, Color::Red);
    yAxisOnRight_ = false;
    yAxisShowLabel_ = true;
    // The Y title is set vertically, which is why DrawChart reserves its measured width, and not
    // its height, beside the plot.
    yAxisLabelText_ = TextDefaults(12, true, kStringFormatVertical, Center);
    yAxisLabel_ = "Value";
    yAxisShowUnits_ = true;
    yAxisUnitText_ = TextDefaults(10, false, 0, Near);
    yMajorPen_ = PenDefaults(2, Color::Black);
    yMinorPen_ = PenDefaults(1, Color::Gray);
    yScaleAuto_ = true;
    yScaleMin_ = 0;
    yScaleMax_ = 100;
}

// Turns the settings into what Draw needs: colours with the alpha applied, the gradient, the
// marker picture and the X column. Must run again when the settings or the collections change,
// because Draw reads these prepared values.
void ChartComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                               const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    backgroundColor_->Configure(alpha);
    linePen_->Configure(alpha);
    gradientColors_.clear();
    if (!extraLineColors_.empty()) {
        // Read after the line pen was configured above, so the gradient starts with the line's
        // colour in its current alpha. When the list isn't empty it therefore holds at least two
        // colours.
        gradientColors_.push_back(linePen_->getColorSettings()->getColor());
        for (const auto& color : extraLineColors_) {
            color->Configure(alpha);
            gradientColors_.push_back(color->getColor());
        }
    }
    fillColor_->Configure(alpha);
    axisPen_->Configure(alpha);
    xAxisLabelText_->Configure(alpha, language);
    xAxisUnitText_->Configure(alpha, language);
    xMajorPen_->Configure(alpha);
    xMinorPen_->Configure(alpha);
    currentDotColor_->Configure(alpha);
    currentLinePen_->Configure(alpha);
    yAxisLabelText_->Configure(alpha, language);
    yAxisUnitText_->Configure(alpha, language);
    yMajorPen_->Configure(alpha);
    yMinorPen_->Configure(alpha);

    // Dropped first, so that a picture from an earlier call can't remain when the option is off or
    // loading fails.
    currentValueImage_.reset();
    if (useCurrentValueImage_ && !currentValueImageSrc_.empty()) {
        // A picture that fails to load doesn't stop the configuration. Without one, Draw marks the
        // current point with the dot.
        try {
            // The two factors multiply: a gauge alpha of 0.5 and a picture value of 0.5 give 0.25.
            currentValueImageAttributes_ = MakeImageAttributes(alpha * currentValueImageTransparency_);
            std::shared_ptr<Image> picture;
            OpenGaugeImageFile(picture, GetGaugeDir(), currentValueImageSrc_);
            // A missing or undecodable file gives an empty picture.
            if (picture && picture->getWidth() > 0 && picture->getHeight() > 0) {
                currentValueImage_ = ScaledToBox(picture, currentValueImageWidth_, currentValueImageHeight_);
            }
        } catch (const std::exception&) {
            currentValueImage_.reset();
        }
        if (!currentValueImage_) {
            currentValueImageSrc_.clear();
        }
    }

    const auto collection = GetLogger(0, collections);
    xColumnIndex_ = -1;
    xAxisIsTime_ = false;
    if (collection) {
        // Follows the order of X_AXIS_TYPE_STRINGS without its time entry, hence the position - 1
        // below: "Distance (Feet)" is at position 3 and uses element 2. A new axis type has to be
        // added at the same place in both.
        static const std::string* const distanceTypes[] = {&DataProfileManager::DISTANCE_MILES_SPECIAL_DATA_TYPE,
                                                           &DataProfileManager::DISTANCE_KILOMETERS_SPECIAL_DATA_TYPE,
                                                           &DataProfileManager::DISTANCE_FEET_SPECIAL_DATA_TYPE,
                                                           &DataProfileManager::DISTANCE_METERS_SPECIAL_DATA_TYPE};
        const auto listed = std::find(X_AXIS_TYPE_STRINGS.begin(), X_AXIS_TYPE_STRINGS.end(), xAxisType_);
        const auto position = listed - X_AXIS_TYPE_STRINGS.begin();
        if (listed != X_AXIS_TYPE_STRINGS.end() && position > 0) {
            const auto type = DataProfileManager::getSingleton().getSpecialDataType(*distanceTypes[position - 1]);
            // An unknown data type gives -1 and does not fall back to time, so the axis remains a
            // distance axis.
            xColumnIndex_ = type ? collection->GetMappedColumnIndex(type, true) : -1;
        } else {
            // Reached for time and also for a text that isn't listed.
            xAxisIsTime_ = true;
            xColumnIndex_ = collection->getTimeColumnIndex();
        }
    } else {
        // There is no column to find without a collection, but DrawChart still has to know whether
        // to label the axis as time.
        xAxisIsTime_ = xAxisType_ == X_AXIS_TIME;
    }
    // Forces the line to be rebuilt. The cache key knows the collection by address and row count,
    // so different data with the same address and size would otherwise pass for the old.
    line_ = DataLine{};
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

// Gives the current position in the units of the X column, or 0 without a collection. It is
// absolute: callers subtract the origin of the shown rows themselves. If the input follows the
// fastest lap, the position is taken from that lap as well.
double ChartComponent::CurrentX(const CollectionList& collections) const {
    const auto collection = GetLogger(0, collections);
    if (!collection) {
        return 0;
    }
    const bool fastest = IsInputFromFastestLapSamePos(0, collections);
    if (xAxisIsTime_) {
        return fastest ? collection->GetValueFromFastestLapSamePos(collection->getTimeColumnIndex())
                       : collection->getCurrentTime();
    }
    return fastest ? collection->GetValueFromFastestLapSamePos(xColumnIndex_)
                   : collection->GetCurrentDataValue(xColumnIndex_);
}

// Draws what lies behind the data, namely background, grid and texts, and fills p with the ranges
// and the plot rectangle. The steps depend on each other: scales decide the labels, label sizes
// decide the margins, and the margins leave the plot area to which values are mapped. Draw and
// LineOf use the same p afterwards, so the data lines up with the grid.
void ChartComponent::DrawChart(ChartDrawingParams& p, Graphics& graphics, float originX, float originY,
                               const CollectionList& collections, double currentX) const {
    const auto collection = GetLogger(0, collections);
    const bool fastest = IsInputFromFastestLapSamePos(0, collections);
    const int yColumn = GetLoggerColumnIndex(0, collections);

    // Y scale.
    if (yScaleAuto_) {
        // Without a collection the scale is picked for 0 to 10.
        const double min = collection ? collection->GetMinDataValue(yColumn) : 0;
        const double max = collection ? collection->GetMaxDataValue(yColumn) : 10;
        PickLinearScale(min, max, true, true, Default::TargetYSteps, p.yMin, p.yMax, p.yMajorStep, p.yMinorStep);
        // On an automatic scale the axis covers just the picked range, so ticks and axis share
        // their ends.
        p.yLabelMin = p.yMin;
        p.yLabelMax = p.yMax;
    } else {
        p.yMin = yScaleMin_;
        p.yMax = yScaleMax_;
        // Equal ends would divide every point by zero: one unit wide, as
        // an empty X range is.
        WidenEmptyRange(p.yMin, p.yMax);
        // The picked ends go into the label range and not into yMin and yMax. The axis thus keeps
        // the ends the user set, while the ticks follow the picked scale; those outside the axis
        // are left out when drawing.
        PickLinearScale(p.yMin, p.yMax, false, false, Default::TargetYSteps, p.yLabelMin, p.yLabelMax, p.yMajorStep,
                        p.yMinorStep);
    }
    // The absolute value allows for a fixed scale whose minimum is above its maximum.
    p.yLabelFormat = LabelFormat(std::fabs(p.yMax - p.yMin));

    // Rows and X range.
    p.xMin = 0;
    p.xMax = 10;
    p.xOrigin = 0;
    p.xSpan = 10;
    p.firstRow = p.lastRow = 0;
    if (collection) {
        TelemetryCollection& c = *collection;
        const int lap = fastest ? c.getFastestLap() : c.getCurrentLap();
        const int row = c.getCurrentRow();
        // Picks the rows to show, both ends included: the whole recording, the fastest lap, the
        // rows before the first lap, those after the last, or the current lap.
        if (showAllLaps_) {
            p.lastRow = c.getRowCount() - 1;
        } else if (fastest) {
            p.firstRow = c.GetLapOffset(lap);
            // The last row is the one where the next lap starts, so the line reaches the end of
            // this lap.
            p.lastRow = c.GetLapOffset(lap + 1);
        } else if (row < c.GetLapOffset(0)) {
            // Before the first lap, the rows from 0 up to its start are shown; firstRow is still 0
            // from above.
            p.lastRow = c.GetLapOffset(0);
        } else if (row > c.GetLapOffset(c.getLapCount())) {
            // After the last lap, the offset one past the final lap index marks where the
            // remaining rows begin.
            p.firstRow = c.GetLapOffset(c.getLapCount());
            p.lastRow = c.getRowCount() - 1;
        } else {
            p.firstRow = c.GetLapOffset(lap);
            p.lastRow = c.GetLapOffset(lap + 1);
        }
        if (xColumnIndex_ >= 0) {
            // X values count from the first shown row. If it is at 120 s and the last at 210 s,
            // the origin is 120, the span 90, and an automatic scale runs from 0 to 90.
            p.xOrigin = c.GetDataValueAtRowIndex(p.firstRow, xColumnIndex_);
            p.xSpan = c.GetDataValueAtRowIndex(p.lastRow, xColumnIndex_) - p.xOrigin;
            if (xScaleAuto_) {
                p.xMin = 0;
                p.xMax = p.xSpan;
            } else {
                // A window that moves with the current position. At 150 s with origin 120, 60 back
                // and 10 forward, it runs from -30 to 40; the negative part lies before the first
                // shown row.
                p.xMin = currentX - xUnitsBackward_ - p.xOrigin;
                p.xMax = currentX + xUnitsForward_ - p.xOrigin;
            }
        }
    }
    // A single row, or rows with equal X, would give a zero width and a division by zero in the
    // pixel mapping.
    WidenEmptyRange(p.xMin, p.xMax);

    // X scale.
    if (!xAxisIsTime_) {
        PickLinearScale(p.xMin, p.xMax, true, true, Default::TargetYSteps, p.xLabelMin, p.xLabelMax, p.xMajorStep,
                        p.xMinorStep);
        p.xLabelFormat = LabelFormat(std::fabs(p.xLabelMin - p.xLabelMax));
    } else {
        double min = 0, max = 0;
        std::string unusedFormat;
        // The picker works in days, so the seconds are divided on the way in. Its own ends and
        // format are discarded, and just the steps and their units are used.
        PickDateTimeScale(p.xMin / XDate::SecondsPerDay, p.xMax / XDate::SecondsPerDay, false, false, min, max,
                          p.xMajorStep, p.xMinorStep, unusedFormat, p.xMajorUnit, p.xMinorUnit);
        // Time ticks start exactly at the left end of the axis, not at a picked round value.
        p.xLabelMin = p.xMin;
        p.xLabelMax = p.xMax;
        // Brings the steps back to the seconds used by the rest of the drawing, so 5 minutes
        // become 300.
        p.xMajorStep = ConvertToSeconds(p.xMajorStep, p.xMajorUnit);
        p.xMinorStep = ConvertToSeconds(p.xMinorStep, p.xMinorUnit);
    }
    const auto xLabel = [&](double t) { return xAxisIsTime_ ? TimeLabel(t) : FormatNumber(p.xLabelFormat, t); };

    // Text measuring.
    float lastXLabelWidth = 0, yLabelHeight = 0;
    // The measuring surface is created only if some text is shown.
    if (xAxisShowLabel_ || xAxisShowUnits_ || yAxisShowLabel_ || yAxisShowUnits_) {
        const auto measuring = MeasuringSurface();
        const auto measure = [&](const std::string& text, const GaugeTextSettings& settings) {
            return measuring->MeasureString(text, settings.getFont(), 10000, settings.getStringFormat());
        };
        if (xAxisShowLabel_) {
            p.xTitleHeight = measure(xAxisLabel_, *xAxisLabelText_).height;
        }
        if (xAxisShowUnits_) {
            // One digit stands for the height of all X tick labels, which saves measuring each.
            p.xTickLabelHeight = measure("1", *xAxisUnitText_).height;
            if (p.xMajorStep > 0) {
                // Finds the last visible tick, whose label can stick out past the plot's edge. If
                // no tick is visible, the label for 0 is measured instead.
                double last = 0;
                ForEachTick(p.xLabelMin, p.xLabelMax, p.xMajorStep, [&](double t) {
                    if (t >= p.xMin && t <= p.xMax) {
                        last = t;
                    }
                });
                lastXLabelWidth = measure(xLabel(last), *xAxisUnitText_).width;
            }
        }
        if (yAxisShowLabel_) {
            p.yTitleWidth = measure(yAxisLabel_, *yAxisLabelText_).width;
        }
        if (yAxisShowUnits_ && p.yMajorStep > 0) {
            ForEachTick(p.yLabelMin, p.yLabelMax, p.yMajorStep, [&](double v) {
                if (v >= p.yMin && v <= p.yMax) {
                    const SizeF size = measure(FormatNumber(p.yLabelFormat, v), *yAxisUnitText_);
                    // Keeps the widest Y label, because the column beside the axis must hold them
                    // all. The height stored with it is used for the top and bottom margins.
                    if (size.width > p.yTickLabelWidth) {
                        p.yTickLabelWidth = size.width;
                        yLabelHeight = size.height;
                    }
                }
            });
        }
    }

    // Margins.
    const float a = showAxisLines_ ? axisPen_->getWidth() / 2 : 0;
    // Y labels are centred on their ticks, so one at the very top or bottom of the plot extends
    // half its height beyond it.
    const float h = yLabelHeight / 2;
    // For example, Y labels 8 high, an X title of 14 and X labels of 10 give 4 + 14 + 10 = 28.
    p.bottomMargin = h + (xAxisShowLabel_ ? p.xTitleHeight : 0) + (xAxisShowUnits_ ? p.xTickLabelHeight : 0);
    const float side = a + (yAxisShowLabel_ ? p.yTitleWidth : 0) + (yAxisShowUnits_ ? p.yTickLabelWidth : 0);
    // The Y title, its labels and half the axis line take space just on the side where the axis
    // stands.
    p.leftMargin = yAxisOnRight_ ? 0 : side;
    p.rightMargin = yAxisOnRight_ ? side : 0;
    p.topMargin = yAxisShowUnits_ ? h : 0;
    if (xAxisShowUnits_) {
        // X labels are centred on their ticks, so a label 30 wide at the edge of the plot needs 15
        // beside it. The larger need wins, as both may share the same space.
        p.leftMargin = std::max(p.leftMargin, lastXLabelWidth / 2);
        p.rightMargin = std::max(p.rightMargin, lastXLabelWidth / 2);
    }

    // Background and plot area.
    graphics.FillRectangle(GraphicsFactory::CreateSolidBrush(backgroundColor_->getColor()), originX, originY, width_,
                           height_);
    // Stored in p because Draw places the data, the clip region and the marker by this rectangle.
    p.left = originX + p.leftMargin;
    p.top = originY + p.topMargin;
    p.plotWidth = width_ - p.leftMargin - p.rightMargin;
    p.plotHeight = height_ - p.topMargin - p.bottomMargin;
    const float left = p.left, top = p.top, W = p.plotWidth, H = p.plotHeight;
    const auto xPixel = [&](double t) { return static_cast<float>(left + (t - p.xMin) / (p.xMax - p.xMin) * W); };
    // Pixels grow downward, so the fraction is taken off the bottom edge. With a range of 0 to 100
    // and a height of 160, the value 25 lies 120 below the top.
    const auto yPixel = [&](double v) { return static_cast<float>(top + H - (v - p.yMin) / (p.yMax - p.yMin) * H); };

    // Grid.
    const auto xLines = [&](double step, const PenSettings& settings) {
        // Fetched once per set of lines, since getPen makes a request to the factory each time.
        const auto pen = settings.getPen();
        ForEachTick(p.xLabelMin, p.xLabelMax, step, [&](double t) {
            // The label range may reach beyond the axis, and lines there would fall outside the
            // plot. No clip region is set at this point.
            if (t >= p.xMin && t <= p.xMax) {
                const float px = xPixel(t);
                graphics.DrawLine(pen, px, top, px, top + H);
            }
        });
    };
    const auto yLines = [&](double step, const PenSettings& settings) {
        const auto pen = settings.getPen();
        ForEachTick(p.yLabelMin, p.yLabelMax, step, [&](double v) {
            if (v >= p.yMin && v <= p.yMax) {
                const float py = yPixel(v);
                graphics.DrawLine(pen, left, py, left + W, py);
            }
        });
    };
    // Minor lines come first, so that a major line at the same place covers the minor one.
    xLines(p.xMinorStep, *xMinorPen_);
    xLines(p.xMajorStep, *xMajorPen_);
    yLines(p.yMinorStep, *yMinorPen_);
    yLines(p.yMajorStep, *yMajorPen_);

    // Texts.
    const bool yTicks = yAxisShowUnits_ && p.yMajorStep > 0;
    if (yAxisShowLabel_) {
        float x = yAxisOnRight_ ? left + W + a + p.yTitleWidth / 2 : left - a - p.yTitleWidth / 2;
        if (yTicks) {
            // Moves the title outward, past the column of tick labels, in the direction away from
            // the plot.
            x += yAxisOnRight_ ? p.yTickLabelWidth : -p.yTickLabelWidth;
        }
        graphics.DrawString(yAxisLabel_, yAxisLabelText_->getFont(), yAxisLabelText_->getBrush(), x, top + H / 2,
                            yAxisLabelText_->getStringFormat());
    }
    if (yTicks) {
        const auto font = yAxisUnitText_->getFont();
        const auto brush = yAxisUnitText_->getBrush();
        const auto format = yAxisUnitText_->getStringFormat();
        // This is the right edge of the label column on either side: next to the axis line when
        // the axis is on the left, and at the far end of the column when it is on the right.
        const float x = yAxisOnRight_ ? left + W + a + p.yTickLabelWidth : left - a;
        ForEachTick(p.yLabelMin, p.yLabelMax, p.yMajorStep, [&](double v) {
            if (v >= p.yMin && v <= p.yMax) {
                graphics.DrawString(FormatNumber(p.yLabelFormat, v), font, brush, x, yPixel(v), format);
            }
        });
    }
    if (xAxisShowLabel_) {
        // Stacked downward from the plot: half the axis line, half a Y label, the X tick labels,
        // then the centre of the title. The tick label height counts only if it was measured
        // above.
        graphics.DrawString(xAxisLabel_, xAxisLabelText_->getFont(), xAxisLabelText_->getBrush(), left + W / 2,
                            top + H + a + h + p.xTickLabelHeight + p.xTitleHeight / 2,
                            xAxisLabelText_->getStringFormat());
    }
    if (xAxisShowUnits_ && p.xMajorStep > 0) {
        const auto font = xAxisUnitText_->getFont();
        const auto brush = xAxisUnitText_->getBrush();
        const auto format = xAxisUnitText_->getStringFormat();
        const float y = top + H + a + h + p.xTickLabelHeight / 2;
        ForEachTick(p.xLabelMin, p.xLabelMax, p.xMajorStep, [&](double t) {
            // Ticks before the first shown row get a grid line but no label. A moving window from
            // -30 to 40 is thus labelled from 0 on.
            if (t >= p.xMin && t <= p.xMax && t >= 0) {
                graphics.DrawString(xLabel(t), font, brush, xPixel(t), y, format);
            }
        });
    }
}

// Decides whether the cached line can be used again. Each field that affects the points has to be
// listed on both sides in the same order, or a change in it would go on showing the old line. A
// NaN is unequal even to itself and so forces a rebuild.
bool ChartComponent::LineSource::operator==(const LineSource& o) const {
    return std::tie(collection, rowCount, firstRow, lastRow, xColumn, yColumn, xOrigin, xMin, xMax, yMin, yMax, left,
                    top, plotWidth, plotHeight) == std::tie(o.collection, o.rowCount, o.firstRow, o.lastRow, o.xColumn,
                                                            o.yColumn, o.xOrigin, o.xMin, o.xMax, o.yMin, o.yMax,
                                                            o.left, o.top, o.plotWidth, o.plotHeight);
}

// Gives the data line in pixels, rebuilt only when its source changed, so that frames with the
// same rows, ranges and layout don't read the data again. The returned reference points into line_
// and holds until the next rebuild or Configure.
const ChartComponent::DataLine& ChartComponent::LineOf(const TelemetryCollection& c, const ChartDrawingParams& p,
                                                       int yColumn) {
    // The row count is part of the key, so a collection that grows gets a new line. The
    // initialiser is positional and has to follow the order of the fields.
    const LineSource source{&c,      c.getRowCount(), p.firstRow, p.lastRow,   xColumnIndex_,
                            yColumn, p.xOrigin,       p.xMin,     p.xMax,      p.yMin,
                            p.yMax,  p.left,          p.top,      p.plotWidth, p.plotHeight};
    DataLine& l = line_;
    if (l.source == source) {
        return l;
    }
    l = DataLine{source, {}, {}, {}};
    const float left = p.left, top = p.top, W = p.plotWidth, H = p.plotHeight;
    // Must stay the same mapping as in Draw, or the marker of the current point would leave the
    // line.
    const auto px = [&](double x) { return left + static_cast<float>((x - p.xMin) / (p.xMax - p.xMin) * W); };
    const auto py = [&](double y) { return H - static_cast<float>((y - p.yMin) / (p.yMax - p.yMin) * H) + top; };
    // Also keeps the first start and the latest end, between which Draw closes the area to be
    // filled.
    const auto addSegment = [&](PointF from, PointF to) {
        if (l.segments.empty()) {
            l.fillStart = from;
        }
        l.segments.emplace_back(from, to);
        l.last = to;
    };
    // Takes rows outside the X window as well. Such points lie beyond the plot and are cut off by
    // the clip region in Draw.
    const auto pointAt = [&](int row) {
        const double x = c.GetDataValueAtRowIndex(row, xColumnIndex_) - p.xOrigin;
        return PointF{px(x), py(c.GetDataValueAtRowIndex(row, yColumn))};
    };
    // -1 means that no point was added yet.
    int lastAdded = -1;
    float lastColumn = 0;
    PointF last{};
    for (int row = p.firstRow; row <= p.lastRow; ++row) {
        const double x = c.GetDataValueAtRowIndex(row, xColumnIndex_) - p.xOrigin;
        // Negated so that a row whose X is NaN is skipped too.
        if (!(x >= p.xMin && x <= p.xMax)) {
            continue;
        }
        // The value is read only for rows that add a point.
        const float pointX = px(x);
        const float column = std::round(pointX);
        // Adds at most one point in a row per pixel column, which bounds the work for long
        // recordings. Positions 100.2 and 100.4 both round to 100, so the second is skipped, while
        // 100.6 opens column 101. The first row met stands for its column.
        if (lastAdded >= 0 && column == lastColumn) {
            continue;
        }
        const PointF point{pointX, py(c.GetDataValueAtRowIndex(row, yColumn))};
        if (lastAdded < 0) {
            // Starts the line from the row before the window, so that it enters at the plot's edge
            // and not at the first visible point. The first row of the range has no earlier one to
            // use.
            if (row != p.firstRow) {
                addSegment(pointAt(row - 1), point);
            }
        } else {
            addSegment(last, point);
        }
        last = point;
        lastAdded = row;
        lastColumn = column;
    }
    // In the same way, the line goes on to the row after the last added one, so that it can leave
    // through the right edge. With a single row in the range there is no segment at all.
    if (lastAdded >= 0 && lastAdded < p.lastRow) {
        addSegment(last, pointAt(lastAdded + 1));
    }
    return l;
}

// Draws from back to front: the frame by DrawChart, the filled area and line, the axis lines, the
// line and marker at the current point, and the base class last. Configure has to come before, as
// it sets the colours, the X column and the picture.
void ChartComponent::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                          bool testValues) {
    const auto collection = GetLogger(0, collections);
    const double currentX = CurrentX(collections);
    const float chartX = originX + x_, chartY = originY + y_;
    ChartDrawingParams p;
    DrawChart(p, graphics, chartX, chartY, collections, currentX);
    const float left = p.left, top = p.top, W = p.plotWidth, H = p.plotHeight;
    const auto px = [&](double x) { return left + static_cast<float>((x - p.xMin) / (p.xMax - p.xMin) * W); };
    const auto py = [&](double y) { return H - static_cast<float>((y - p.yMin) / (p.yMax - p.yMin) * H) + top; };
    const int yColumn = GetLoggerColumnIndex(0, collections);

    // The data path.
    auto path = GraphicsFactory::CreateGraphicsPath();
    bool segments = false;
    PointF last{}, fillStart{};
    if (!collection) {
        // With no data, a level line at half height shows how the chart will look.
        fillStart = PointF{left, top + H / 2};
        last = PointF{left + W, top + H / 2};
        path->AddLine(fillStart.x, fillStart.y, last.x, last.y);
        segments = true;
    } else {
        const DataLine& line = LineOf(*collection, p, yColumn);
        for (const auto& [from, to] : line.segments) {
            path->AddLine(from.x, from.y, to.x, to.y);
        }
        segments = !line.segments.empty();
        fillStart = line.fillStart;
        last = line.last;
    }
    if (segments) {
        // Needed because segments may start or end outside the plot. It covers the data only; the
        // marker and axis lines are drawn after it is removed.
        graphics.SetClipRegion(left, top, W, H);
        // A standard exception while filling or stroking is held here, so that the clip region
        // below is still removed and the rest of the chart drawn.
        try {
            if (fillChart_) {
                // Closes the area below the line: from the last point down to the bottom edge,
                // back to below the first point, then up. The segments have to be in the path
                // already. These edges stay in it and are stroked with the line further down.
                path->AddLine(last.x, last.y, last.x, top + H);
                path->AddLine(last.x, top + H, fillStart.x, top + H);
                path->CloseAllFigures();
                graphics.FillPath(GraphicsFactory::CreateSolidBrush(fillColor_->getColor()), path);
            }
            // The gradient runs from the top to the bottom of the whole chart, margins included,
            // so a colour belongs to a height and not to a position along the line. The width is
            // that of the line pen in both cases.
            const auto pen = gradientColors_.empty() ? linePen_->getPen()
                                                     : GraphicsFactory::CreateLinearGradientPen(
                                                           PointF{chartX, chartY}, PointF{chartX, chartY + height_},
                                                           gradientColors_, linePen_->getWidth());
            pen->SetLineJoin(kChartLineJoin);
            graphics.DrawPath(pen, path);
        } catch (const std::exception&) {
            // The marks below are still drawn.
        }
        graphics.ResetClipRegion();
    }

    // The current point.
    PointF point{left + W / 2, top + H / 2};
    if (collection) {
        const double cur = currentX - p.xOrigin;
        // Outside the X range the point is held at the nearer edge and takes the value of the
        // first or last shown row. For a range of 0 to 90, a position of 95 is marked at 90.
        // Inside it, the Y value comes from the input itself and not from the points of the line,
        // which leave out rows.
        if (cur < p.xMin) {
            point = PointF{px(p.xMin), py(collection->GetDataValueAtRowIndex(p.firstRow, yColumn))};
        } else if (cur > p.xMax) {
            point = PointF{px(p.xMax), py(collection->GetDataValueAtRowIndex(p.lastRow, yColumn))};
        } else {
            point = PointF{px(cur), py(GetLoggerValue(0, collections))};
        }
        // A NaN position fails both comparisons above and reaches this test through the last
        // branch.
        if (std::isnan(point.x)) {
            point.x = 0;
        }
    }
    if (showAxisLines_) {
        const float axisX = yAxisOnRight_ ? left + W : left;
        const float farX = yAxisOnRight_ ? left : left + W;
        // One connected line of three points: down the Y axis to the corner, then along the bottom
        // to the other side. With the axis on the right the shape is mirrored.
        graphics.DrawLines(axisPen_->getPen(), std::vector<PointF>{{axisX, top}, {axisX, top + H}, {farX, top + H}});
    }
    if (showCurrentLine_) {
        graphics.DrawLine(currentLinePen_->getPen(), point.x, top, point.x, top + H);
    }
    if (useCurrentValueImage_ && !currentValueImageSrc_.empty() && currentValueImage_) {
        // The offsets say which spot of the picture lies on the point: offsets of 8 and 8 centre a
        // picture of 16 by 16.
        DrawImage(graphics, currentValueImage_, point.x - currentValueImageOffsetX_,
                  point.y - currentValueImageOffsetY_, currentValueImageAttributes_);
    } else {
        // The ellipse is given by its box, so a radius of 5 makes one of 10 by 10 that starts 5
        // left of and above the point.
        graphics.FillEllipse(GraphicsFactory::CreateSolidBrush(currentDotColor_->getColor()),
                             point.x - currentDotRadius_, point.y - currentDotRadius_, 2 * currentDotRadius_,
                             2 * currentDotRadius_);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void ChartComponent::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                  double sizeFactor) {
    ComponentWithInputs::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    // Pen widths follow the common size factor and not the horizontal or vertical one, so lines
    // keep an even thickness when the chart is stretched. The extra line colours have no width of
    // their own and need no scaling.
    for (const auto& pen : {linePen_, axisPen_, xMajorPen_, xMinorPen_, currentLinePen_, yMajorPen_, yMinorPen_}) {
        pen->Resize(sizeFactor);
    }
    for (const auto& text : {xAxisLabelText_, xAxisUnitText_, yAxisLabelText_, yAxisUnitText_}) {
        // Texts receive all three factors, since they have positions as well as a size.
        text->Resize(horizontalFactor, verticalFactor, sizeFactor);
    }
    const auto scaled = [sizeFactor](float v) { return std::max(static_cast<float>(v * sizeFactor), NEAR_ZERO); };
    currentValueImageWidth_ = scaled(currentValueImageWidth_);
    currentValueImageHeight_ = scaled(currentValueImageHeight_);
    currentValueImageOffsetX_ = scaled(currentValueImageOffsetX_);
    currentValueImageOffsetY_ = scaled(currentValueImageOffsetY_);
    currentDotRadius_ = scaled(currentDotRadius_);
}

}  // namespace Kinetra
