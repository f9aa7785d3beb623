#include "kavro/overlay/Maps.h"

#include <algorithm>
#include <cmath>

#include "kavro/overlay/ImageManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/Trace.h"
#include "src/MapPictures.h"

namespace Kinetra {
namespace {

const std::string kMapImageError = "Error constructing MapImage: ";
const char* const kNoData = "No Data";
// The "No Data" font: bold and italic.
constexpr float kNoDataFontSize = 13;
constexpr int kNoDataFontStyle = FontStyleBold | FontStyleItalic;

const std::vector<std::string>& XYInputNames() {
    static const std::vector<std::string> names{"X", "Y"};
    return names;
}

// Runs the step; a failure is traced and thrown as the map image's error.
template <typename Step>
void AsMapImageStep(Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        const std::string text = kMapImageError + e.what();
        Trace::WriteLine(text);
        throw KTException(text);
    }
}

// A range that is not greater than 0 (or not a number) becomes NEAR_ZERO.
double PositiveOrNearZero(double range) {
    return range > 0 ? range : Component::NEAR_ZERO;
}

// The lap start point; (0, 0) should a collection hold none.
Point LapStart(const TelemetryCollection& collection) {
    const auto& start = collection.getLapStart();
    return start ? *start : Point{};
}

// The first row of the selected lap (lap n counted from 1), or of the first
// lap when none is selected.
int LapFirstRow(const TelemetryCollection& collection) {
    const int lap = collection.getLapToDraw();
    return collection.GetLapOffset(lap != 0 ? lap - 1 : 0);
}

// The end row (exclusive) of the selected lap, or of the last lap.
int LapEndRow(const TelemetryCollection& collection) {
    const int lap = collection.getLapToDraw();
    return collection.GetLapOffset(lap != 0 ? lap : collection.getLapCount());
}

// Input 0's collection: null without one at a position of the list (data
// file indexes come from files).
TelemetryCollection* InputCollection(const ComponentWithInputs& component, const CollectionList& collections) {
    const int index = component.GetDataFileIndex(0);
    if (index < 0 || static_cast<std::size_t>(index) >= collections.size()) {
        return nullptr;
    }
    return collections[static_cast<std::size_t>(index)].get();
}

const MapImage& Fitted(const std::shared_ptr<MapImage>& image) {
    if (!image) {
        throw KTException("The map has no map image.");
    }
    return *image;
}

// What the map and the path map read and write alike: the box, the
// alignments and the sync flag.
struct MapBox {
    float& width;
    float& height;
    MapImage::HorizontalAlignment& align;
    MapImage::VerticalAlignment& vAlign;
    bool& sync;

    void Read(const pugi::xpath_node& node) {
        width = XMLTools::GetRequiredFloatAttribute(node, "width");
        height = XMLTools::GetRequiredFloatAttribute(node, "height");
        align = MapImage::HorizontalAlignmentFromString(XMLTools::GetStringAttribute(node, "align", "Center"));
        vAlign = MapImage::VerticalAlignmentFromString(XMLTools::GetStringAttribute(node, "vAlign", "Center"));
        sync = XMLTools::GetBoolAttribute(node, "syncDimensionWithParent", false);
    }
    void Defaults() {
        width = 100;
        height = 100;
        align = MapImage::HorizontalAlignment::Center;
        vAlign = MapImage::VerticalAlignment::Center;
        sync = false;
    }
    // Under a geo map with the flag set, takes its inner rectangle and
    // answers false (fit without margin); otherwise clears the flag.
    bool TakeParentRectangle(Component& self, float& x, float& y) {
        const auto* geo = dynamic_cast<const GeoMapComponent*>(self.getParent());
        if (geo && sync) {
            height = static_cast<float>(geo->getInnerHeight());
            width = static_cast<float>(geo->getInnerWidth());
            x = static_cast<float>(geo->getXMargin());
            y = static_cast<float>(geo->getYMargin());
            return false;
        }
        sync = false;
        return true;
    }
};

// Writes what MapBox reads, in the same order.
void WriteMapBox(const XMLTools::Doc& doc, const pugi::xml_node& node, float width, float height,
                 MapImage::HorizontalAlignment align, MapImage::VerticalAlignment vAlign, bool sync) {
    XMLTools::AddAttribute(doc, node, "width", width);
    XMLTools::AddAttribute(doc, node, "height", height);
    XMLTools::AddAttribute(doc, node, "align", MapImage::ToString(align));
    XMLTools::AddAttribute(doc, node, "vAlign", MapImage::ToString(vAlign));
    XMLTools::AddAttribute(doc, node, "syncDimensionWithParent", sync);
}

// "No Data" in the pen's colour into the rectangle.
void DrawNoData(Graphics& graphics, const PenSettings& pen, const std::shared_ptr<StringFormat>& format,
                const RectangleF& rect) {
    const auto font = GraphicsFactory::CreateFont2("Arial", kNoDataFontSize, kNoDataFontStyle);
    const auto brush = GraphicsFactory::CreateSolidBrush(pen.getColorSettings()->getColor());
    graphics.DrawString(kNoData, font, brush, rect, format);
}

}  // namespace

namespace {

// Returns: whether a picture holds pixels.
bool HasPixels(const std::shared_ptr<Image>& picture) {
    return picture && picture->getWidth() > 0 && picture->getHeight() > 0;
}

}  // namespace

void TakeGaugePicture(const Component& owner, const std::string& name, std::string& file,
                      std::shared_ptr<Image>& picture, float& width, float& height) {
    std::shared_ptr<Image> opened;
    if (!name.empty()) {
        owner.OpenGaugeImageFile(opened, "", name);
    }
    if (HasPixels(opened)) {
        file = name;
        picture = opened;
        width = static_cast<float>(opened->getWidth());
        height = static_cast<float>(opened->getHeight());
    } else {
        file.clear();
        picture.reset();
        width = -1;
        height = -1;
    }
}

std::shared_ptr<Image> ScaledGaugePicture(const Component& owner, const std::string& name, float width, float height) {
    try {
        std::shared_ptr<Image> picture;
        owner.OpenGaugeImageFile(picture, owner.GetGaugeDir(), name);
        // The size comes from the file: the shared bound decides whether it
        // is a bitmap at all.
        return HasPixels(picture) ? Component::ScaledToBox(picture, width, height) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- MapImage -------------------------------------------------------------

const std::vector<std::string> MapImage::HorizontalAlignmentStrings = {"Left", "Center", "Right"};
const std::vector<std::string> MapImage::VerticalAlignmentStrings = {"Top", "Center", "Bottom"};

MapImage::HorizontalAlignment MapImage::HorizontalAlignmentFromString(const std::string& text) {
    for (std::size_t i = 0; i < HorizontalAlignmentStrings.size(); ++i) {
        if (HorizontalAlignmentStrings[i] == text) {
            return static_cast<HorizontalAlignment>(i);
        }
    }
    return HorizontalAlignment::Center;
}

MapImage::VerticalAlignment MapImage::VerticalAlignmentFromString(const std::string& text) {
    for (std::size_t i = 0; i < VerticalAlignmentStrings.size(); ++i) {
        if (VerticalAlignmentStrings[i] == text) {
            return static_cast<VerticalAlignment>(i);
        }
    }
    return VerticalAlignment::Center;
}

const std::string& MapImage::ToString(HorizontalAlignment align) {
    return HorizontalAlignmentStrings.at(static_cast<std::size_t>(align));
}

const std::string& MapImage::ToString(VerticalAlignment align) {
    return VerticalAlignmentStrings.at(static_cast<std::size_t>(align));
}

MapImage::MapImage(float width, float height, HorizontalAlignment align, VerticalAlignment vAlign,
                   const std::shared_ptr<Pen>& firstPen, const std::shared_ptr<Pen>&, TelemetryCollection& collection,
                   int xColumn, int yColumn, bool withMargin)
    : width_(width), height_(height), xColumn_(xColumn), yColumn_(yColumn) {
    AsMapImageStep([&] { Fit(align, vAlign, firstPen, collection, withMargin); });
}

MapImage::MapImage(float width, float height, const std::shared_ptr<Pen>& firstPen,
                   const std::shared_ptr<Pen>& secondPen, TelemetryCollection& collection, int xColumn, int yColumn)
    : MapImage(width, height, HorizontalAlignment::Center, VerticalAlignment::Center, firstPen, secondPen, collection,
               xColumn, yColumn, true) {}

void MapImage::Fit(HorizontalAlignment align, VerticalAlignment vAlign, const std::shared_ptr<Pen>& firstPen,
                   TelemetryCollection& collection, bool withMargin) {
    margin_ = withMargin && firstPen ? firstPen->GetWidth() : 0;
    const double minX = collection.GetMinDataValue(xColumn_);
    const double minY = collection.GetMinDataValue(yColumn_);
    xRange_ = PositiveOrNearZero(collection.GetMaxDataValue(xColumn_) - minX);
    yRange_ = PositiveOrNearZero(collection.GetMaxDataValue(yColumn_) - minY);
    const Point start = LapStart(collection);
    xOffset_ = minX - start.x;
    yOffset_ = minY - start.y;
    // The space inside the margins, never below one pixel: a margin that
    // leaves no room would make the scales 0, negative or infinite.
    float aw = static_cast<float>(width_ - 2 * margin_);
    float ah = static_cast<float>(height_ - 2 * margin_);
    if (!(aw >= 1)) {
        aw = 1;
    }
    if (!(ah >= 1)) {
        ah = 1;
    }
    if (xRange_ / yRange_ > static_cast<double>(aw) / ah) {
        const double drawnHeight = aw * yRange_ / xRange_;
        xPad_ = 0;
        yPad_ = vAlign == VerticalAlignment::Bottom   ? 0
                : vAlign == VerticalAlignment::Center ? (ah - drawnHeight) * 0.5
                                                      : ah - drawnHeight;
        xScale_ = yScale_ = aw / xRange_;
    } else {
        const double drawnWidth = ah * xRange_ / yRange_;
        yPad_ = 0;
        xPad_ = align == HorizontalAlignment::Left     ? 0
                : align == HorizontalAlignment::Center ? (aw - drawnWidth) * 0.5
                                                       : aw - drawnWidth;
        xScale_ = yScale_ = ah / yRange_;
    }
}

PointF MapImage::Project(double x, double y, double lx, double ly) const {
    return PointF{static_cast<float>(xScale_ * ((x - lx) - xOffset_) + margin_ + xPad_),
                  static_cast<float>(yScale_ * ((y - ly) - yOffset_) + margin_ + yPad_)};
}

PointF MapImage::TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) const {
    const Point start = LapStart(collection);
    return Project(x, y, start.x, start.y);
}

PointF MapImage::GetCurrentPosXY(TelemetryCollection& collection) const {
    const auto position = collection.getCurrentPosition();
    return TranslateWorldToPixelCoords(collection, position->x, position->y);
}

PointF MapImage::GetPosXY(TelemetryCollection& collection, int row) const {
    return TranslateWorldToPixelCoords(collection,
                                       collection.GetDataValueAtRowIndex(row, collection.getGpsXColumnIndex()),
                                       collection.GetDataValueAtRowIndex(row, collection.getGpsYColumnIndex()));
}

const std::vector<MapImage::TrackPoint>& MapImage::TrackPoints(const TelemetryCollection& collection, int first,
                                                               int end, const Point& start) const {
    Track& t = track_;
    const int rowCount = collection.getRowCount();
    if (t.collection != &collection || t.first != first || t.rowCount != rowCount || t.start.x != start.x ||
        t.start.y != start.y) {
        t = Track{&collection, first, rowCount, start, first, {}};
    }
    for (; t.read < end; ++t.read) {
        const double x = collection.GetDataValueAtRowIndex(t.read, xColumn_);
        const double y = collection.GetDataValueAtRowIndex(t.read, yColumn_);
        if (std::isnan(x) || std::isnan(y)) {
            continue;
        }
        // A point less than a pixel from the last kept one both ways is
        // merged into it.
        const PointF point = Project(x, y, start.x, start.y);
        if (t.points.empty() || std::fabs(point.x - t.points.back().point.x) >= 1 ||
            std::fabs(point.y - t.points.back().point.y) >= 1) {
            t.points.push_back({t.read, point});
        }
    }
    return t.points;
}

void MapImage::Draw(Graphics& graphics, const std::shared_ptr<Pen>& pen, float originX, float originY,
                    TelemetryCollection& collection, int first, int end) const {
    AsMapImageStep([&] {
        const bool close = collection.getClosedCourse() && collection.getLapToDraw() != 0;
        first = std::max(first, 0);
        end = std::min(end, collection.getRowCount());
        if (first >= end) {
            return;
        }
        const std::vector<TrackPoint>& points = TrackPoints(collection, first, end, LapStart(collection));
        const auto stop = std::lower_bound(points.begin(), points.end(), end,
                                           [](const TrackPoint& p, int row) { return p.row < row; });
        const auto path = GraphicsFactory::CreateGraphicsPath();
        const float bottom = originY + height_;
        for (auto p = points.begin(); p != stop && p + 1 != stop; ++p) {
            const PointF& last = p->point;
            const PointF& point = (p + 1)->point;
            path->AddLine(originX + last.x, bottom - last.y, originX + point.x, bottom - point.y);
        }
        if (close) {
            path->CloseAllFigures();
        }
        graphics.DrawPath(pen, path);
    });
}

// ---- MapComponent ---------------------------------------------------------

std::string MapComponent::getFriendlyName() const {
    return Resources::s_MapComponent_FriendlyName;
}

std::string MapComponent::getXmlNodeName() const {
    return Resources::s_MapComponent_XmlNodeName;
}

std::string MapComponent::getDescription() const {
    return Resources::s_MapComponent_Description;
}

const std::vector<std::string>& MapComponent::getInputNames() const {
    return XYInputNames();
}

void MapComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.Read(node);
    evenPen_ = std::make_shared<PenSettings>(node, "Even");
    oddPen_ = std::make_shared<PenSettings>(node, "Odd");
}

void MapComponent::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    WriteMapBox(doc, node, width_, height_, align_, vAlign_, syncDimensionWithParent_);
    evenPen_->Serialize(doc, node, "Even");
    oddPen_->Serialize(doc, node, "Odd");
}

void MapComponent::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const MapComponent&>(source);
    width_ = other.width_;
    height_ = other.height_;
    align_ = other.align_;
    vAlign_ = other.vAlign_;
    syncDimensionWithParent_ = other.syncDimensionWithParent_;
    evenPen_ = other.evenPen_ ? other.evenPen_->Clone() : nullptr;
    oddPen_ = other.oddPen_ ? other.oddPen_->Clone() : nullptr;
    ComponentWithInputs::CloneFrom(source);
}

void MapComponent::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.Defaults();
    evenPen_ = std::make_shared<PenSettings>();
    evenPen_->SetToDefaults(1, Color::White);
    oddPen_ = std::make_shared<PenSettings>();
    oddPen_->SetToDefaults(1, Color::Black);
}

void MapComponent::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                double sizeFactor) {
    Component::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    evenPen_->Resize(horizontalFactor);
    oddPen_->Resize(horizontalFactor);
}

void MapComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                             const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    evenPen_->Configure(alpha);
    oddPen_->Configure(alpha);
    mapImage_.reset();
    trackPicture_.reset();
    const bool withMargin =
        MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.TakeParentRectangle(*this, x_, y_);
    // The box comes from the file: the shared bound decides whether it is a
    // bitmap at all.
    trackPicture_ = MakeBoxBitmap(width_, height_);
    std::shared_ptr<Graphics> graphics;
    if (trackPicture_) {
        graphics = GraphicsFactory::CreateGraphics(trackPicture_);
        ImageManager::getSingleton().SetGraphicsOptions(*graphics);
    }
    TelemetryCollection* collection = getHasHookedUpInputs() ? InputCollection(*this, collections) : nullptr;
    if (collection) {
        const auto pen = evenPen_->getPen();
        mapImage_ = std::make_shared<MapImage>(width_, height_, align_, vAlign_, pen, oddPen_->getPen(), *collection,
                                               GetDataColumnIndex(0), GetDataColumnIndex(1), withMargin);
        if (graphics) {
            mapImage_->Draw(*graphics, pen, 0, 0, *collection, LapFirstRow(*collection), LapEndRow(*collection));
        }
    } else if (graphics) {
        auto format = GraphicsFactory::CreateStringFormat();
        format->setAlignment(StringAlignment::Center);
        format->setLineAlignment(StringAlignment::Center);
        DrawNoData(*graphics, *evenPen_, format, RectangleF{0, 0, width_, height_});
    }
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void MapComponent::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                        bool testValues) {
    if (trackPicture_) {
        DrawImage(graphics, trackPicture_, originX + x_, originY + y_, nullptr);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

PointF MapComponent::GetCurrentPosXY(TelemetryCollection& collection) {
    return Fitted(mapImage_).GetCurrentPosXY(collection);
}

PointF MapComponent::GetPosXY(TelemetryCollection& collection, int row) {
    return Fitted(mapImage_).GetPosXY(collection, row);
}

PointF MapComponent::TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) {
    return Fitted(mapImage_).TranslateWorldToPixelCoords(collection, x, y);
}

double MapComponent::WorldToPixelDistance(double distance) {
    return Fitted(mapImage_).WorldToPixelDistance(distance);
}

// ---- PathMapComponent -----------------------------------------------------

std::string PathMapComponent::getFriendlyName() const {
    return Resources::s_PathMapComponent_FriendlyName;
}

std::string PathMapComponent::getXmlNodeName() const {
    return Resources::s_PathMapComponent_XmlNodeName;
}

std::string PathMapComponent::getDescription() const {
    return Resources::s_PathMapComponent_Description;
}

const std::vector<std::string>& PathMapComponent::getInputNames() const {
    return XYInputNames();
}

void PathMapComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.Read(node);
    pen_ = std::make_shared<PenSettings>(node, "");
}

void PathMapComponent::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                 const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    WriteMapBox(doc, node, width_, height_, align_, vAlign_, syncDimensionWithParent_);
    pen_->Serialize(doc, node, "");
}

void PathMapComponent::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const PathMapComponent&>(source);
    width_ = other.width_;
    height_ = other.height_;
    align_ = other.align_;
    vAlign_ = other.vAlign_;
    syncDimensionWithParent_ = other.syncDimensionWithParent_;
    pen_ = other.pen_ ? other.pen_->Clone() : nullptr;
    ComponentWithInputs::CloneFrom(source);
}

void PathMapComponent::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.Defaults();
    pen_ = std::make_shared<PenSettings>();
    pen_->SetToDefaults(1, Color::White);
}

void PathMapComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                 const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    pen_->Configure(alpha);
    mapImage_.reset();
    const bool withMargin =
        MapBox{width_, height_, align_, vAlign_, syncDimensionWithParent_}.TakeParentRectangle(*this, x_, y_);
    TelemetryCollection* collection = getHasHookedUpInputs() ? InputCollection(*this, collections) : nullptr;
    if (collection && GetDataColumnIndex(0) != -1 && GetDataColumnIndex(1) != -1) {
        const auto pen = pen_->getPen();
        mapImage_ = std::make_shared<MapImage>(width_, height_, align_, vAlign_, pen, pen, *collection,
                                               GetDataColumnIndex(0), GetDataColumnIndex(1), withMargin);
    }
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void PathMapComponent::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                            bool testValues) {
    TelemetryCollection* collection = mapImage_ ? InputCollection(*this, collections) : nullptr;
    if (collection) {
        mapImage_->Draw(graphics, pen_->getPen(), originX + x_, originY + y_, *collection, LapFirstRow(*collection),
                        collection->getCurrentRow());
    } else {
        DrawNoData(graphics, *pen_, GraphicsFactory::CreateStringFormat(),
                   RectangleF{originX + x_, originY + y_, width_, height_});
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

PointF PathMapComponent::GetCurrentPosXY(TelemetryCollection& collection) {
    return Fitted(mapImage_).GetCurrentPosXY(collection);
}

PointF PathMapComponent::GetPosXY(TelemetryCollection& collection, int row) {
    return Fitted(mapImage_).GetPosXY(collection, row);
}

PointF PathMapComponent::TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) {
    return Fitted(mapImage_).TranslateWorldToPixelCoords(collection, x, y);
}

double PathMapComponent::WorldToPixelDistance(double distance) {
    return Fitted(mapImage_).WorldToPixelDistance(distance);
}

// ---- GeoMapComponent ------------------------------------------------------

std::string GeoMapComponent::getFriendlyName() const {
    // The geo map is offered as an image kind.
    return Resources::s_GaugeImage_FriendlyName;
}

std::string GeoMapComponent::getXmlNodeName() const {
    return Resources::s_GeoMapComponent_XmlNodeName;
}

std::string GeoMapComponent::getDescription() const {
    return Resources::s_GeoMapComponent_Description;
}

const std::vector<std::string>& GeoMapComponent::getInputNames() const {
    return XYInputNames();
}

void GeoMapComponent::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    imageFile_ = XMLTools::GetRequiredStringAttribute(node, "src");
    width_ = XMLTools::GetFloatAttribute(node, "width", -1);
    height_ = XMLTools::GetFloatAttribute(node, "height", -1);
    xMargin_ = XMLTools::GetRequiredDoubleAttribute(node, "xMargin");
    yMargin_ = XMLTools::GetRequiredDoubleAttribute(node, "yMargin");
}

void GeoMapComponent::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "transparency", transparency_);
    XMLTools::AddAttribute(doc, node, "src", imageFile_);
    XMLTools::AddAttribute(doc, node, "width", width_);
    XMLTools::AddAttribute(doc, node, "height", height_);
    XMLTools::AddAttribute(doc, node, "xMargin", xMargin_);
    XMLTools::AddAttribute(doc, node, "yMargin", yMargin_);
}

void GeoMapComponent::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const GeoMapComponent&>(source);
    transparency_ = other.transparency_;
    imageFile_ = other.imageFile_;
    width_ = other.width_;
    height_ = other.height_;
    xMargin_ = other.xMargin_;
    yMargin_ = other.yMargin_;
    ComponentWithInputs::CloneFrom(source);
}

void GeoMapComponent::SetDefaults() {
    Component::SetDefaults();
    transparency_ = 1;
}

void GeoMapComponent::setImageFile(const std::string& name) {
    if (name == imageFile_) {
        return;
    }
    try {
        TakeGaugePicture(*this, name, imageFile_, picture_, width_, height_);
    } catch (const std::exception& e) {
        Trace::WriteLine(e.what());
    }
}

void GeoMapComponent::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                const std::string& language) {
    picture_.reset();
    imageAttributes_.reset();
    if (!imageFile_.empty()) {
        imageAttributes_ = MakeImageAttributes(transparency_ * alpha);
        picture_ = ScaledGaugePicture(*this, imageFile_, width_, height_);
        if (!picture_) {
            imageFile_.clear();
        }
    }
    if (imageFile_.empty()) {
        if (width_ < 0) {
            width_ = static_cast<float>(kInnerSizeWithoutRoom);
        }
        if (height_ < 0) {
            height_ = static_cast<float>(kInnerSizeWithoutRoom);
        }
    }
    if (!collections.empty()) {
        FitSpans(collections);
    }
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void GeoMapComponent::FitSpans(const CollectionList& collections) {
    double minLongitude = NAN, maxLongitude = NAN, minLatitude = NAN, maxLatitude = NAN;
    const auto widen = [](double& low, double& high, double min, double max) {
        if (std::isnan(low) || min < low) {
            low = min;
        }
        if (std::isnan(high) || max > high) {
            high = max;
        }
    };
    for (const auto& collection : collections) {
        if (!collection) {
            continue;
        }
        const int longitude = collection->getLongitudeColumnIndex();
        const int latitude = collection->getLatitudeColumnIndex();
        widen(minLongitude, maxLongitude, collection->GetMinDataValue(longitude),
              collection->GetMaxDataValue(longitude));
        widen(minLatitude, maxLatitude, collection->GetMinDataValue(latitude), collection->GetMaxDataValue(latitude));
    }
    longitudeSpan_ = PositiveOrNearZero(maxLongitude - minLongitude);
    latitudeSpan_ = PositiveOrNearZero(maxLatitude - minLatitude);
    // Without room inside the margins the children take 50 x 50; the spans
    // are fitted over the same size, never over a size of 0 or less.
    double aw = width_ - 2 * xMargin_;
    double ah = height_ - 2 * yMargin_;
    if (!(aw > 0)) {
        aw = kInnerSizeWithoutRoom;
    }
    if (!(ah > 0)) {
        ah = kInnerSizeWithoutRoom;
    }
    innerWidth_ = aw;
    innerHeight_ = ah;
    double fittedWidth = aw, fittedHeight = ah;
    if (longitudeSpan_ / latitudeSpan_ > aw / ah) {
        fittedHeight = latitudeSpan_ * aw / longitudeSpan_;
    } else {
        fittedWidth = ah * longitudeSpan_ / latitudeSpan_;
    }
    // The spans of the whole box; a box of no size keeps them positive.
    longitudeSpan_ = PositiveOrNearZero(longitudeSpan_ * width_ / fittedWidth);
    latitudeSpan_ = PositiveOrNearZero(latitudeSpan_ * height_ / fittedHeight);
}

void GeoMapComponent::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                           bool testValues) {
    if (!imageFile_.empty() && picture_) {
        DrawImage(graphics, picture_, originX + x_, originY + y_, imageAttributes_);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

PointF GeoMapComponent::TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) {
    const Point start = LapStart(collection);
    return PointF{static_cast<float>((x - start.x) * width_ / longitudeSpan_),
                  static_cast<float>((y - start.y) * height_ / latitudeSpan_)};
}

PointF GeoMapComponent::GetCurrentPosXY(TelemetryCollection& collection) {
    const auto position = collection.getCurrentPosition();
    return TranslateWorldToPixelCoords(collection, position->x, position->y);
}

PointF GeoMapComponent::GetPosXY(TelemetryCollection& collection, int row) {
    return TranslateWorldToPixelCoords(collection,
                                       collection.GetDataValueAtRowIndex(row, collection.getGpsXColumnIndex()),
                                       collection.GetDataValueAtRowIndex(row, collection.getGpsYColumnIndex()));
}

double GeoMapComponent::WorldToPixelDistance(double distance) {
    return distance * width_ / longitudeSpan_;
}

}  // namespace Kinetra
