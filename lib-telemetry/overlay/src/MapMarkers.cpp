#include "kavro/overlay/MapMarkers.h"

#include <algorithm>

#include "kavro/overlay/Maps.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "src/MapPictures.h"

namespace Kinetra {
namespace {

// The collection of a data file index; null for one outside the list (the
// indexes come from files).
TelemetryCollection* CollectionAt(const CollectionList& collections, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= collections.size()) {
        return nullptr;
    }
    return collections[static_cast<std::size_t>(index)].get();
}

// The map image of a map of the data's own track (a map or a path map),
// null for any other parent or before the map is configured.
const MapImage* TrackImage(const Component* parent) {
    if (const auto* map = dynamic_cast<const MapComponent*>(parent)) {
        return map->getMapImage().get();
    }
    if (const auto* path = dynamic_cast<const PathMapComponent*>(parent)) {
        return path->getMapImage().get();
    }
    return nullptr;
}

bool IsTrackMap(const Component* parent) {
    return dynamic_cast<const MapComponent*>(parent) || dynamic_cast<const PathMapComponent*>(parent);
}

// The parent as a track map whose inputs are bound, or null.
MapBaseComponent* BoundMap(Component* parent) {
    auto* map = IsTrackMap(parent) ? dynamic_cast<MapBaseComponent*>(parent) : nullptr;
    return map && map->getHasHookedUpInputs() ? map : nullptr;
}

// Answers CanBeChildOf for a marker: its present parent must be a map (or,
// where pathMapToo is set, a path map).
bool UnderMap(const Component* parent, bool pathMapToo, const char* reasonText, std::string& reason) {
    if (pathMapToo ? IsTrackMap(parent) : dynamic_cast<const MapComponent*>(parent) != nullptr) {
        reason.clear();
        return true;
    }
    reason = reasonText;
    return false;
}

// The height the map's positions are fitted into (for turning map y into
// screen y); the fallback without a map image.
float FittedHeight(const MapBaseComponent* map, float fallback) {
    const MapImage* image = TrackImage(map);
    return image ? image->getHeight() : fallback;
}

}  // namespace

// ---- MapDot ---------------------------------------------------------------

std::string MapDot::getFriendlyName() const {
    return Resources::s_MapDot_FriendlyName;
}

std::string MapDot::getXmlNodeName() const {
    return Resources::s_MapDot_XmlNodeName;
}

std::string MapDot::getDescription() const {
    return Resources::s_MapDot_Description;
}

const std::vector<std::string>& MapDot::getInputNames() const {
    static const std::vector<std::string> names{"X", "Y"};
    return names;
}

void MapDot::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    radius_ = XMLTools::GetRequiredFloatAttribute(node, "radius");
    colorSettings_ = std::make_shared<ColorSettings>(node, "");
}

void MapDot::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "radius", radius_);
    if (colorSettings_) {
        colorSettings_->Serialize(doc, node, "");
    }
}

void MapDot::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const MapDot&>(source);
    radius_ = other.radius_;
    colorSettings_ = other.colorSettings_ ? other.colorSettings_->Clone() : nullptr;
    ComponentWithInputs::CloneFrom(source);
}

void MapDot::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    radius_ = 2;
    colorSettings_ = std::make_shared<ColorSettings>();
    colorSettings_->SetToDefaults(Color::Red);
}

bool MapDot::CanBeChildOf(const Component*, std::string& reason) const {
    return UnderMap(parent_, true, "A Map Position Dot component can only exist as a child of a Map component.",
                    reason);
}

void MapDot::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor, double sizeFactor) {
    Component::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    radius_ = std::max(static_cast<float>(radius_ * sizeFactor), NEAR_ZERO);
}

void MapDot::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                       const std::string& language) {
    if (colorSettings_) {
        colorSettings_->Configure(alpha);
    }
    if (!dynamic_cast<MapBaseComponent*>(parent_)) {
        throw KTException("A Map Dot may only exist as a child of a MapGauge.");
    }
    width_ = parent_->getWidth();
    height_ = parent_->getHeight();
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void MapDot::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                  bool testValues) {
    const float r = radius_;
    const auto brush = GraphicsFactory::CreateSolidBrush(colorSettings_ ? colorSettings_->getColor() : Color::Red);
    MapBaseComponent* map = !collections.empty() && getHasHookedUpInputs() ? BoundMap(parent_) : nullptr;
    if (map) {
        PointF position{width_ * 0.5f, height_ * 0.5f};
        try {
            TelemetryCollection* collection = CollectionAt(collections, GetDataFileIndex(0));
            if (!collection) {
                throw KTException("The dot's data file is not loaded.");
            }
            if (IsInputFromFastestLapSamePos(0, collections) && collections.front()) {
                const auto world = collections.front()->getCurrentWorldPosition();
                const int row = collection->GetFastestLapSamePosRow(world->x, world->y);
                if (row < 0) {
                    throw KTException("The fastest lap has no row at the position.");
                }
                position = map->GetPosXY(*collection, row);
            } else {
                position = map->GetCurrentPosXY(*collection);
            }
        } catch (const std::exception&) {
            position = PointF{width_ * 0.5f, height_ * 0.5f};
        }
        const float bottom = FittedHeight(map, height_);
        graphics.FillEllipse(brush, originX + x_ + position.x - r, originY + y_ + (bottom - position.y) - r, 2 * r,
                             2 * r);
    } else {
        graphics.FillEllipse(brush, originX + x_ + width_ * 0.5f - r, originY + y_ + height_ * 0.5f - r, 2 * r, 2 * r);
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

// ---- MapPositionImage -----------------------------------------------------

std::string MapPositionImage::getFriendlyName() const {
    return Resources::s_MapPositionImage_FriendlyName;
}

std::string MapPositionImage::getXmlNodeName() const {
    return Resources::s_MapPositionImage_XmlNodeName;
}

std::string MapPositionImage::getDescription() const {
    return Resources::s_MapPositionImage_Description;
}

const std::vector<std::string>& MapPositionImage::getInputNames() const {
    static const std::vector<std::string> names{"X", "Y", "Heading"};
    return names;
}

void MapPositionImage::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    transparency_ = XMLTools::GetRequiredFloatAttribute(node, "transparency");
    imageWidth_ = XMLTools::GetFloatAttribute(node, "width", -1);
    imageHeight_ = XMLTools::GetFloatAttribute(node, "height", -1);
    imageFile_ = XMLTools::GetRequiredStringAttribute(node, "src");
}

void MapPositionImage::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                 const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "transparency", transparency_);
    XMLTools::AddAttribute(doc, node, "width", imageWidth_);
    XMLTools::AddAttribute(doc, node, "height", imageHeight_);
    XMLTools::AddAttribute(doc, node, "src", imageFile_);
}

void MapPositionImage::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const MapPositionImage&>(source);
    transparency_ = other.transparency_;
    imageWidth_ = other.imageWidth_;
    imageHeight_ = other.imageHeight_;
    imageFile_ = other.imageFile_;
    ComponentWithInputs::CloneFrom(source);
}

void MapPositionImage::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    transparency_ = 1;
}

bool MapPositionImage::CanBeChildOf(const Component*, std::string& reason) const {
    return UnderMap(parent_, false, "A Map Position Image component can only exist as a child of a Map component.",
                    reason);
}

void MapPositionImage::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                    double sizeFactor) {
    Component::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    imageWidth_ = std::max(static_cast<float>(imageWidth_ * horizontalFactor), NEAR_ZERO);
    imageHeight_ = std::max(static_cast<float>(imageHeight_ * verticalFactor), NEAR_ZERO);
}

bool MapPositionImage::getHasHookedUpXYInputs() const {
    if (inputs_.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        if (i == 2) {
            continue;  // the heading may stay unbound
        }
        const Input* input = inputs_[i].get();
        if (!input || input->getName().empty() || input->getDataFileIndex() == -1 ||
            (input->getDataColumnIndex() == -1 && input->getDataColumnName().empty())) {
            return false;
        }
    }
    return true;
}

void MapPositionImage::setImageFile(const std::string& name) {
    if (name.empty()) {
        return;
    }
    try {
        TakeGaugePicture(*this, name, imageFile_, picture_, imageWidth_, imageHeight_);
    } catch (const std::exception&) {
        // Nothing changes.
    }
}

void MapPositionImage::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                 const std::string& language) {
    picture_.reset();
    imageAttributes_.reset();
    if (!dynamic_cast<MapComponent*>(parent_)) {
        throw KTException("A Map Position Image may only exist as a child of a MapGauge.");
    }
    width_ = parent_->getWidth();
    height_ = parent_->getHeight();
    if (!imageFile_.empty()) {
        imageAttributes_ = MakeImageAttributes(transparency_ * alpha);
        picture_ = ScaledGaugePicture(*this, imageFile_, imageWidth_, imageHeight_);
        if (!picture_) {
            imageFile_.clear();
        }
    }
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void MapPositionImage::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                            bool testValues) {
    // Drawn unconfigured (a fresh copy) the parent may be no map yet.
    const float mapWidth = parent_ ? parent_->getWidth() : width_;
    const float mapHeight = parent_ ? parent_->getHeight() : height_;
    PointF position{mapWidth * 0.5f, mapHeight * 0.5f};
    double heading = 0;
    MapBaseComponent* map = !collections.empty() && getHasHookedUpXYInputs() ? BoundMap(parent_) : nullptr;
    if (map) {
        try {
            TelemetryCollection* collection = CollectionAt(collections, GetDataFileIndex(0));
            if (!collection) {
                throw KTException("The picture's data file is not loaded.");
            }
            position = map->GetCurrentPosXY(*collection);
        } catch (const std::exception&) {
            position = PointF{mapWidth * 0.5f, mapHeight * 0.5f};
        }
        heading = GetLoggerValue(2, collections);
    }
    if (!imageFile_.empty() && picture_) {
        DrawRotatedImage(graphics, picture_, imageAttributes_, originX + x_ + position.x,
                         originY + y_ + (mapHeight - position.y), imageWidth_ * 0.5f, imageHeight_ * 0.5f,
                         static_cast<float>(heading));
    }
    Component::Draw(graphics, originX, originY, collections, testValues);
}

}  // namespace Kinetra
