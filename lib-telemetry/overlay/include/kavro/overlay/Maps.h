// Track maps: the course of a recording drawn from two position inputs.
//
// - MapComponent draws the whole track (the selected lap, or all laps) once
//   per Configure into a picture of its own size and shows that picture on
//   every frame; position markers (MapMarkers.h) are its children.
// - PathMapComponent draws the track from the start of the lap up to the
//   current row on every frame, so the path grows as the video plays.
// - GeoMapComponent shows a background picture (a street map) and spans the
//   data's latitude and longitude ranges over it; a map or path map inside
//   it with "syncDimensionWithParent" takes its inner rectangle.
//
// MapImage fits the data range of two columns into a rectangle (aspect ratio
// kept, a pen-wide margin, aligned inside) and turns data positions into map
// pixels. Map pixels count from the map's left and bottom edges, y growing
// upwards; a drawer turns y into a screen coordinate as height - y.
//
// Fitting never divides by a size below one pixel: a margin that leaves no
// room fits into one pixel, and a geo map without room spans its data over
// the same 50 x 50 that its synced children take.
//
// Ownership: the map image and the pictures are the component's own, made
// by Configure and dropped by the next one; markers read the parent's map
// image while drawing. Threading: as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"

namespace Kinetra {

// The common base of the map kinds: four position operations, in pixels of
// the map (from its left and bottom edges, y up).
class MapBaseComponent : public ComponentWithInputs {
public:
    // Returns: the map position of the collection's current position.
    virtual PointF GetCurrentPosXY(TelemetryCollection& collection) = 0;
    // Returns: the map position of the GPS X/Y values at the row.
    virtual PointF GetPosXY(TelemetryCollection& collection, int row) = 0;
    // Returns: the map position of a world position (units of the columns).
    virtual PointF TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) = 0;
    // Returns: a world distance in map pixels.
    virtual double WorldToPixelDistance(double distance) = 0;
};

class MapImage {
public:
    enum class HorizontalAlignment { Left = 0, Center = 1, Right = 2 };
    enum class VerticalAlignment { Top = 0, Center = 1, Bottom = 2 };
    static const std::vector<std::string> HorizontalAlignmentStrings;
    static const std::vector<std::string> VerticalAlignmentStrings;

    // Fits the two columns' ranges into width x height, less a margin of the
    // first pen's width on every side when withMargin is set (the available
    // size is at least one pixel each way). A range of 0 or less, or not a
    // number, counts as Component::NEAR_ZERO. Throws KTException ("Error
    // constructing MapImage: ...", also traced) when fitting fails.
    MapImage(float width, float height, HorizontalAlignment align, VerticalAlignment vAlign,
             const std::shared_ptr<Pen>& firstPen, const std::shared_ptr<Pen>& secondPen,
             TelemetryCollection& collection, int xColumn, int yColumn, bool withMargin);
    // Centre, centre, with the margin.
    MapImage(float width, float height, const std::shared_ptr<Pen>& firstPen, const std::shared_ptr<Pen>& secondPen,
             TelemetryCollection& collection, int xColumn, int yColumn);

    // Draws the track of rows first to end - 1 (held to the collection's
    // rows) as one path with the pen, its map origin at (originX, originY):
    // rows whose x or y is not a number are skipped, a point less than a
    // pixel from the last drawn one both ways is merged into it, and on a
    // closed course with a lap selected the path is closed. Throws
    // KTException ("Error constructing MapImage: ...", also traced) on a
    // failure. The points kept from `first` on are remembered for the next
    // draw from the same first row and lap start of the same collection (a
    // path that grows as the video plays reads each row once); a new
    // Configure makes a new map image, so changed data is read afresh.
    void Draw(Graphics& graphics, const std::shared_ptr<Pen>& pen, float originX, float originY,
              TelemetryCollection& collection, int first, int end) const;

    PointF GetCurrentPosXY(TelemetryCollection& collection) const;
    PointF GetPosXY(TelemetryCollection& collection, int row) const;
    PointF TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) const;
    double WorldToPixelDistance(double distance) const { return distance * xScale_; }

    float getWidth() const { return width_; }
    float getHeight() const { return height_; }
    double getMargin() const { return margin_; }
    double getXPad() const { return xPad_; }
    double getYPad() const { return yPad_; }
    double getXScale() const { return xScale_; }
    double getYScale() const { return yScale_; }
    int getXColumn() const { return xColumn_; }
    int getYColumn() const { return yColumn_; }

    // Returns: the value whose name is the text; Center for any other.
    static HorizontalAlignment HorizontalAlignmentFromString(const std::string& text);
    static VerticalAlignment VerticalAlignmentFromString(const std::string& text);
    static const std::string& ToString(HorizontalAlignment align);
    static const std::string& ToString(VerticalAlignment align);

private:
    void Fit(HorizontalAlignment align, VerticalAlignment vAlign, const std::shared_ptr<Pen>& firstPen,
             TelemetryCollection& collection, bool withMargin);
    // The map position of a world position, with the lap start (lx, ly).
    PointF Project(double x, double y, double lx, double ly) const;

    // A point of the drawn track and the row it comes from.
    struct TrackPoint {
        int row;
        PointF point;
    };
    // The points Draw keeps from rows first to end - 1: the remembered
    // ones, read on from the last row read when end lies beyond it (and
    // from scratch for another collection, first row, row count or lap
    // start). Rows at or past end may follow in the answer.
    const std::vector<TrackPoint>& TrackPoints(const TelemetryCollection& collection, int first, int end,
                                               const Point& start) const;

    float width_;
    float height_;
    double margin_ = 0;
    int xColumn_;
    int yColumn_;
    double xRange_ = 0;
    double yRange_ = 0;
    double xOffset_ = 0;
    double yOffset_ = 0;
    double xPad_ = 0;
    double yPad_ = 0;
    double xScale_ = 0;
    double yScale_ = 0;
    // What TrackPoints remembers, and what for.
    struct Track {
        const TelemetryCollection* collection = nullptr;
        int first = 0;
        int rowCount = 0;
        Point start;
        int read = 0;  // rows first to read - 1 have been read
        std::vector<TrackPoint> points;
    };
    mutable Track track_;
};

// The whole track, drawn once per Configure.
class MapComponent : public MapBaseComponent {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<MapComponent>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The inputs, "width" and "height" (required), "align" and "vAlign"
    // (names; Center when absent or unknown), "syncDimensionWithParent",
    // the even pen (prefix "Even") and the odd pen (prefix "Odd").
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Takes the geo map parent's inner rectangle when synced, fits the map
    // image to input 0's collection and draws the track (or "No Data") into
    // a picture of the box (none for a box the drawing layer does not
    // allow); then the children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The picture at its own size, then the children.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // 100 x 100, centred, even pen 1 white, odd pen 1 black, not synced.
    void SetDefaults() override;
    // The base resize; both pens' widths x horizontalFactor.
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    PointF GetCurrentPosXY(TelemetryCollection& collection) override;
    PointF GetPosXY(TelemetryCollection& collection, int row) override;
    PointF TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) override;
    double WorldToPixelDistance(double distance) override;

    const std::shared_ptr<PenSettings>& getEvenPenSettings() const { return evenPen_; }
    const std::shared_ptr<PenSettings>& getOddPenSettings() const { return oddPen_; }
    MapImage::HorizontalAlignment getAlign() const { return align_; }
    void setAlign(MapImage::HorizontalAlignment align) { align_ = align; }
    MapImage::VerticalAlignment getVAlign() const { return vAlign_; }
    void setVAlign(MapImage::VerticalAlignment align) { vAlign_ = align; }
    bool getSyncDimensionWithParent() const { return syncDimensionWithParent_; }
    void setSyncDimensionWithParent(bool sync) { syncDimensionWithParent_ = sync; }
    // Null until configured with data.
    const std::shared_ptr<MapImage>& getMapImage() const { return mapImage_; }
    const std::shared_ptr<Image>& getTrackPicture() const { return trackPicture_; }

private:
    MapImage::HorizontalAlignment align_ = MapImage::HorizontalAlignment::Center;
    MapImage::VerticalAlignment vAlign_ = MapImage::VerticalAlignment::Center;
    std::shared_ptr<PenSettings> evenPen_;
    std::shared_ptr<PenSettings> oddPen_;
    bool syncDimensionWithParent_ = false;
    std::shared_ptr<MapImage> mapImage_;
    std::shared_ptr<Image> trackPicture_;
};

// The track from the lap's start to the current row, drawn every frame.
class PathMapComponent : public MapBaseComponent {
public:
    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<PathMapComponent>(); }
    const std::vector<std::string>& getInputNames() const override;
    // As MapComponent, with one pen of an empty prefix.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // As MapComponent's, without a picture: only the map image is made.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The rows from the lap's first to the current one (exclusive), or "No
    // Data" without a map image; then the children.
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // 100 x 100, centred, pen 1 white, not synced.
    void SetDefaults() override;

    PointF GetCurrentPosXY(TelemetryCollection& collection) override;
    PointF GetPosXY(TelemetryCollection& collection, int row) override;
    PointF TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) override;
    double WorldToPixelDistance(double distance) override;

    const std::shared_ptr<PenSettings>& getPenSettings() const { return pen_; }
    MapImage::HorizontalAlignment getAlign() const { return align_; }
    void setAlign(MapImage::HorizontalAlignment align) { align_ = align; }
    MapImage::VerticalAlignment getVAlign() const { return vAlign_; }
    void setVAlign(MapImage::VerticalAlignment align) { vAlign_ = align; }
    bool getSyncDimensionWithParent() const { return syncDimensionWithParent_; }
    void setSyncDimensionWithParent(bool sync) { syncDimensionWithParent_ = sync; }
    const std::shared_ptr<MapImage>& getMapImage() const { return mapImage_; }

private:
    MapImage::HorizontalAlignment align_ = MapImage::HorizontalAlignment::Center;
    MapImage::VerticalAlignment vAlign_ = MapImage::VerticalAlignment::Center;
    std::shared_ptr<PenSettings> pen_;
    bool syncDimensionWithParent_ = false;
    std::shared_ptr<MapImage> mapImage_;
};

// A background picture with the data's geographic frame over it.
class GeoMapComponent : public MapBaseComponent {
public:
    // The inner size a geo map without room gives its children, and over
    // which it then spans its data.
    static constexpr double kInnerSizeWithoutRoom = 50;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<GeoMapComponent>(); }
    const std::vector<std::string>& getInputNames() const override;
    // The common part (no inputs), "transparency" and "src" (required),
    // "width" and "height" (-1 when absent), "xMargin" and "yMargin"
    // (required).
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // The picture scaled into a bitmap of the box (none where the drawing
    // layer allows no such bitmap, and then no file name), the spans and
    // the inner size from all collections' latitude and longitude; then the
    // children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // x = y = 0, opacity 1.
    void SetDefaults() override;
    bool getHasValidSettings() const override { return getHasImage(); }

    PointF GetCurrentPosXY(TelemetryCollection& collection) override;
    PointF GetPosXY(TelemetryCollection& collection, int row) override;
    PointF TranslateWorldToPixelCoords(TelemetryCollection& collection, double x, double y) override;
    double WorldToPixelDistance(double distance) override;

    bool getHasImage() const { return picture_ != nullptr; }
    // Editing: opens the named picture of the owning gauge's folder and
    // takes its size as the box; no picture empties the name and sets the
    // box to -1 x -1. An error while opening is traced and changes nothing.
    void setImageFile(const std::string& name);
    const std::string& getImageFile() const { return imageFile_; }
    float getTransparency() const { return transparency_; }
    void setTransparency(float transparency) { transparency_ = transparency; }
    double getXMargin() const { return xMargin_; }
    void setXMargin(double margin) { xMargin_ = margin; }
    double getYMargin() const { return yMargin_; }
    void setYMargin(double margin) { yMargin_ = margin; }
    double getInnerWidth() const { return innerWidth_; }
    double getInnerHeight() const { return innerHeight_; }
    double getLongitudeSpan() const { return longitudeSpan_; }
    double getLatitudeSpan() const { return latitudeSpan_; }

private:
    void FitSpans(const CollectionList& collections);

    float transparency_ = 1;
    std::string imageFile_;
    std::shared_ptr<Image> picture_;
    std::shared_ptr<ImageAttributes> imageAttributes_;
    double longitudeSpan_ = 0;
    double latitudeSpan_ = 0;
    double xMargin_ = 0;
    double yMargin_ = 0;
    double innerWidth_ = 0;
    double innerHeight_ = 0;
};

}  // namespace Kinetra
