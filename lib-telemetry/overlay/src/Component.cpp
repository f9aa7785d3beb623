#include "kavro/overlay/Component.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/ImageManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

const char* const kComponentsNodeName = "Components";
const char* const kXAttributeName = "x";
const char* const kYAttributeName = "y";

// Selection frames and guide marks.
constexpr float kSelectionPenWidth = 5;
constexpr float kScalablePenWidth = 2;
constexpr float kOuterHandleSize = 18;
constexpr float kInnerHandleSize = 12;
constexpr float kGuideOutlineWidth = 3;
constexpr float kGuideMarkWidth = 1;

RectangleF CanvasRect(const Component& c, float originX, float originY) {
    return RectangleF{originX + c.getLeft(), originY + c.getTop(), c.getWidth(), c.getHeight()};
}

bool Holds(const RectangleF& r, float px, float py) {
    return px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height;
}

bool Overlaps(const RectangleF& a, const RectangleF& b) {
    return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}

// Four filled squares of side `size` centred on the box's corners:
// top-left, top-right, bottom-right, bottom-left.
void FillCornerHandles(Graphics& g, const RectangleF& box, float size, const Color& color) {
    const auto brush = GraphicsFactory::CreateSolidBrush(color);
    const float half = size * 0.5f;
    const PointF corners[] = {{box.x, box.y},
                              {box.x + box.width, box.y},
                              {box.x + box.width, box.y + box.height},
                              {box.x, box.y + box.height}};
    for (const PointF& p : corners) {
        g.FillRectangle(brush, p.x - half, p.y - half, size, size);
    }
}

}  // namespace

Component::~Component() {
    for (const auto& child : children_) {
        if (child && child->parent_ == this) {
            child->parent_ = nullptr;
        }
    }
}

std::string Component::getFriendlyName() const {
    return Resources::s_Component_FriendlyName;
}

int Component::Level() const {
    int level = 0;
    for (const Component* p = parent_; p; p = p->parent_) {
        ++level;
    }
    return level;
}

int Component::Height() const {
    int height = 0;
    for (const auto& child : children_) {
        height = std::max(height, child->Height() + 1);
    }
    return height;
}

void Component::AddChild(const std::shared_ptr<Component>& child) {
    if (Level() + 1 + child->Height() > kMaxTreeDepth) {
        throw KTException("Component tree deeper than " + std::to_string(kMaxTreeDepth) + " levels below '" +
                          getXmlNodeName() + "'");
    }
    child->parent_ = this;
    children_.push_back(child);
}

void Component::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    x_ = XMLTools::GetFloatAttribute(node, kXAttributeName, 0.0f);
    y_ = XMLTools::GetFloatAttribute(node, kYAttributeName, 0.0f);
    const pugi::xpath_node_set elements = node.node().select_nodes((std::string(kComponentsNodeName) + "/*").c_str());
    for (const pugi::xpath_node& element : elements) {
        const std::string name = element.node().name();
        std::shared_ptr<Component> prototype;
        try {
            prototype = GaugeManager::getSingleton().GetComponent(name);
        } catch (const std::out_of_range&) {
            Trace::WriteLine("Unknown component type '" + name + "'");
            continue;
        }
        if (Level() + 1 > kMaxTreeDepth) {
            throw KTException("Component tree deeper than " + std::to_string(kMaxTreeDepth) + " levels at '" + name +
                              "'");
        }
        std::shared_ptr<Component> child = prototype->CreateInstance();
        child->parent_ = this;
        child->DeSerialize(gaugeDir, element);
        children_.push_back(child);
    }
}

void Component::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const {
    XMLTools::AddAttribute(doc, node, kXAttributeName, x_);
    XMLTools::AddAttribute(doc, node, kYAttributeName, y_);
    if (children_.empty()) {
        return;
    }
    const auto components = XMLTools::AddSubNode(doc, node, kComponentsNodeName);
    for (const auto& child : children_) {
        const auto element = XMLTools::AddSubNode(doc, *components, child->getXmlNodeName());
        child->Serialize(gaugeDir, doc, *element);
    }
}

std::shared_ptr<Component> Component::Clone() const {
    std::shared_ptr<Component> copy = CreateInstance();
    copy->CloneFrom(*this);
    return copy;
}

void Component::CloneFrom(const Component& source) {
    x_ = source.x_;
    y_ = source.y_;
    selected_ = source.selected_;
    for (const auto& child : source.children_) {
        AddChild(child->Clone());
    }
}

void Component::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                          const std::string& language) {
    for (const auto& child : children_) {
        child->Configure(alpha, gaugeInputs, collections, language);
    }
}

void Component::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    for (const auto& child : children_) {
        child->InitializeTestValues(gaugeInputs, collections);
    }
}

void Component::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                     bool testValues) {
    for (const auto& child : children_) {
        child->Draw(graphics, originX + x_, originY + y_, collections, testValues);
    }
}

void Component::DrawGuides(Graphics& graphics, float originX, float originY) {
    if (parent_) {
        ImageManager::getSingleton().TurnOffAntiAliasing(graphics);
        const auto outline = GraphicsFactory::CreatePen(Color::DarkBlue, kGuideOutlineWidth);
        const auto mark = GraphicsFactory::CreatePen(Color::Yellow, kGuideMarkWidth);
        const float l = std::round(getLeft() + originX);
        const float cx = std::round(getWidth() * 0.5f + l);
        const float r = std::round(getWidth() + l);
        const float t = std::round(getTop() + originY);
        const float cy = std::round(getHeight() * 0.5f + t);
        const float b = std::round(getHeight() + t);
        // Each mark: two outline strokes, then two mark strokes over them.
        struct Line {
            float x1, y1, x2, y2;
        };
        const Line marks[][4] = {
            {{l - 1, t, l + 7, t}, {l, t - 1, l, t + 7}, {l, t, l + 5, t}, {l, t, l, t + 5}},
            {{r + 1, t, r - 6, t}, {r, t - 1, r, t + 7}, {r, t, r - 5, t}, {r, t, r, t + 5}},
            {{l - 1, b, l + 7, b}, {l, b + 1, l, b - 6}, {l, b, l + 5, b}, {l, b, l, b - 5}},
            {{r + 2, b, r - 6, b}, {r, b + 2, r, b - 6}, {r, b, r - 5, b}, {r, b, r, b - 5}},
            {{cx - 6, cy, cx + 7, cy}, {cx, cy - 6, cx, cy + 7}, {cx - 5, cy, cx + 5, cy}, {cx, cy - 5, cx, cy + 5}},
        };
        for (const auto& lines : marks) {
            for (int i = 0; i < 4; ++i) {
                const Line& line = lines[i];
                graphics.DrawLine(i < 2 ? outline : mark, line.x1, line.y1, line.x2, line.y2);
            }
        }
        ImageManager::getSingleton().SetGraphicsOptions(graphics);
    }
    for (const auto& child : children_) {
        child->DrawGuides(graphics, originX + x_, originY + y_);
    }
}

RectangleF Component::SelectionBox() const {
    RectangleF box;
    GetSelectionBox(0, 0, true, box);
    return box;
}

void Component::DrawSelection(Graphics& graphics) {
    const RectangleF box = SelectionBox();
    graphics.DrawRectangle(GraphicsFactory::CreatePen(Color::SkyBlue, kSelectionPenWidth), box.x, box.y, box.width,
                           box.height);
}

void Component::DrawRoundedSelection(Graphics& graphics) {
    const RectangleF box = SelectionBox();
    const float x = box.x, y = box.y, w = box.width, h = box.height;
    const auto path = RoundedRectanglePath(x, y, w, h, std::min(w / 10, h / 10), false);
    graphics.DrawPath(GraphicsFactory::CreatePen(Color::SkyBlue, kSelectionPenWidth), path);
}

std::shared_ptr<GraphicsPath> Component::RoundedRectanglePath(float x, float y, float w, float h, float r, bool close) {
    const float d = 2 * r;
    auto path = GraphicsFactory::CreateGraphicsPath();
    path->AddArc(x, y, d, d, 180, 90);
    path->AddLine(x + r, y, x + w - r, y);
    path->AddArc(x + w - d, y, d, d, 270, 90);
    path->AddLine(x + w, y + r, x + w, y + h - r);
    path->AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path->AddLine(x + r, y + h, x + w - r, y + h);
    path->AddArc(x, y + h - d, d, d, 90, 90);
    path->AddLine(x, y + r, x, y + h - r);
    if (close) {
        path->CloseAllFigures();
    }
    return path;
}

void Component::DrawScalableSelection(Graphics& graphics) {
    const RectangleF box = SelectionBox();
    graphics.DrawRectangle(GraphicsFactory::CreatePen(Color::Gray, kScalablePenWidth), box.x, box.y, box.width,
                           box.height);
    FillCornerHandles(graphics, box, kOuterHandleSize, Color::Gray);
    FillCornerHandles(graphics, box, kInnerHandleSize, Color::White);
}

void Component::GetSelectionBox(float originX, float originY, bool includeAll, RectangleF& box) const {
    const float childX = originX + x_, childY = originY + y_;
    for (const auto& child : children_) {
        if (!includeAll && !child->getSelected()) {
            continue;
        }
        const RectangleF r = CanvasRect(*child, childX, childY);
        if (box.width == 0) {
            box = r;
            continue;
        }
        const float left = std::min(box.x, r.x), top = std::min(box.y, r.y);
        const float right = std::max(box.x + box.width, r.x + r.width);
        const float bottom = std::max(box.y + box.height, r.y + r.height);
        box = RectangleF{left, top, right - left, bottom - top};
    }
    for (const auto& child : children_) {
        child->GetSelectionBox(childX, childY, includeAll, box);
    }
}

void Component::SetDefaults() {
    x_ = 0;
    y_ = 0;
}

bool Component::CanBeChildOf(const Component*, std::string& reason) const {
    reason.clear();
    return true;
}

void Component::RemoveGaugeInputReferences(const std::string& name, std::vector<TreeIndex>& paths,
                                           std::vector<int>& positions) {
    for (const auto& child : children_) {
        child->RemoveGaugeInputReferences(name, paths, positions);
    }
}

void Component::RestoreGaugeInput(const std::string& name, int position) {
    for (const auto& child : children_) {
        child->RestoreGaugeInput(name, position);
    }
}

void Component::UpdateGaugeInputReferences(const std::string& oldName, const std::string& newName) {
    for (const auto& child : children_) {
        child->UpdateGaugeInputReferences(oldName, newName);
    }
}

void Component::ResizeToRect(const RectangleF& rect, double, double, double) {
    x_ += rect.x - getLeft();
    y_ += rect.y - getTop();
    width_ = std::max(rect.width, NEAR_ZERO);
    height_ = std::max(rect.height, NEAR_ZERO);
}

double Component::SafeComputeRatio(double min, double max, double& value) const {
    if (max == min) {
        if (min >= 0) {
            return value >= min ? 1 : 0;
        }
        return value <= min ? 1 : 0;
    }
    if (min < max) {
        value = std::min(std::max(value, min), max);
        return (value - min) / (max - min);
    }
    value = std::min(std::max(value, max), min);
    return std::fabs((value - min) / (min - max));
}

std::pair<float, float> Component::getAbsoluteParentOrigin() const {
    std::pair<float, float> origin{0.0f, 0.0f};
    for (const Component* p = parent_; p; p = p->parent_) {
        origin.first += p->x_;
        origin.second += p->y_;
    }
    return origin;
}

void Component::HandleLoopingValue(double& value, double min, double max) {
    if (max == min) {
        value = min;
    } else if (min < max) {
        const double r = std::fmod(value - min, max - min);
        value = r >= 0 ? min + r : max + r;
    } else if (value < min) {
        // A reversed range: values below max wrap up towards min; values at
        // or above min are left as they are.
        const double r = std::fmod(value - max, min - max);
        value = r >= 0 ? max + r : min + r;
    }
}

void Component::CalculatePoint(double angle, double radius, float& x, float& y) {
    if (radius < 0) {
        angle += 180;
        radius = -radius;
    }
    const double a = angle * 3.141592653589793 / 180;
    x = static_cast<float>(std::cos(a) * radius);
    y = static_cast<float>(std::sin(a) * radius);
}

std::string Component::getTag() const {
    return getFriendlyName() + " (" + ToStringC(x_) + "," + ToStringC(y_) + ")";
}

Gauge* Component::getOwnerGauge() const {
    for (Component* p = parent_; p; p = p->parent_) {
        if (Gauge* gauge = p->AsGauge()) {
            return gauge;
        }
    }
    return nullptr;
}

bool Component::getHasASelectedParent() const {
    for (const Component* p = parent_; p; p = p->parent_) {
        if (p->selected_) {
            return true;
        }
    }
    return false;
}

TreeIndex Component::getTreeIndex() const {
    TreeIndex index;
    for (const Component* c = this; c->parent_; c = c->parent_) {
        const auto& siblings = c->parent_->children_;
        const auto it = std::find_if(siblings.begin(), siblings.end(),
                                     [c](const std::shared_ptr<Component>& s) { return s.get() == c; });
        if (it == siblings.end()) {
            throw KTException("Error building TreeIndex for component.");
        }
        index.insert(index.begin(), static_cast<int>(it - siblings.begin()));
    }
    return index;
}

std::string Component::GetGaugeDir() const {
    for (const Component* p = parent_; p; p = p->parent_) {
        if (const std::string* folder = p->GaugeFolder()) {
            return *folder;
        }
    }
    throw KTException("Unable to determine gauge directory.");
}

void Component::OpenGaugeImageFile(std::shared_ptr<Image>& image, const std::string& folder,
                                   const std::string& fileName) const {
    image.reset();
    if (fileName.empty()) {
        return;
    }
    const std::string path = Path::Combine(folder.empty() ? GetGaugeDir() : folder, fileName);
    try {
        image = ImageManager::getSingleton().GetImage(path);
    } catch (const std::exception& e) {
        throw KTException("Error opening image file '" + path + "': " + e.what());
    }
}

std::shared_ptr<Image> Component::ScaledToBox(const std::shared_ptr<Image>& picture, float width, float height) {
    auto bitmap = MakeBoxBitmap(width, height);
    if (bitmap) {
        const auto graphics = GraphicsFactory::CreateGraphics(bitmap);
        ImageManager::getSingleton().SetGraphicsOptions(*graphics);
        DrawImage(*graphics, picture, MakeImageAttributes(1), 0, 0, width, height);
    }
    return bitmap;
}

std::shared_ptr<ImageAttributes> Component::MakeImageAttributes(float alpha) {
    return GraphicsFactory::CreateImageAttributes(alpha);
}

std::shared_ptr<Image> Component::MakeBoxBitmap(float width, float height) {
    const double w = std::ceil(static_cast<double>(width));
    const double h = std::ceil(static_cast<double>(height));
    if (!BitmapSizeAllowed(w, h)) {
        return nullptr;
    }
    auto bitmap = GraphicsFactory::CreateBitmap(w, h, PixelFormatDefault);
    bitmap->SetResolution(ImageManager::kDotsPerInch, ImageManager::kDotsPerInch);
    return bitmap;
}

void Component::DrawImage(Graphics& graphics, const std::shared_ptr<Image>& image, float x, float y,
                          const std::shared_ptr<ImageAttributes>& attributes) {
    graphics.DrawImage(image, x, y, attributes);
}

void Component::DrawImage(Graphics& graphics, const std::shared_ptr<Image>& image,
                          const std::shared_ptr<ImageAttributes>& attributes, float x, float y, float width,
                          float height) {
    if (image) {
        graphics.DrawImage(image, x, y, width, height, attributes);
    }
}

void Component::DrawRotatedImage(Graphics& graphics, const std::shared_ptr<Image>& image,
                                 const std::shared_ptr<ImageAttributes>& attributes, float x, float y, float pivotX,
                                 float pivotY, float angle) {
    graphics.DrawRotatedImage(image, x, y, pivotX, pivotY, angle, attributes);
}

void Component::DrawInvalidSettingsIndicator(Graphics&, float, float) const {}

std::shared_ptr<Component> Component::FindChildComponent(float originX, float originY, float px, float py) const {
    std::shared_ptr<Component> found;
    const float childX = originX + x_, childY = originY + y_;
    for (const auto& child : children_) {
        if (Holds(CanvasRect(*child, childX, childY), px, py)) {
            found = child;
        }
        if (auto below = child->FindChildComponent(childX, childY, px, py)) {
            found = below;
        }
    }
    return found;
}

bool Component::SelectedComponentClicked(float originX, float originY, float px, float py) const {
    const float childX = originX + x_, childY = originY + y_;
    for (const auto& child : children_) {
        if ((child->getSelected() && Holds(CanvasRect(*child, childX, childY), px, py)) ||
            child->SelectedComponentClicked(childX, childY, px, py)) {
            return true;
        }
    }
    return false;
}

void Component::FindChildComponents(std::vector<std::shared_ptr<Component>>& result, float originX, float originY,
                                    const RectangleF& rect) const {
    const float childX = originX + x_, childY = originY + y_;
    for (const auto& child : children_) {
        const RectangleF r = CanvasRect(*child, childX, childY);
        if (rect.Contains(r) || Overlaps(rect, r)) {
            result.push_back(child);
        }
        child->FindChildComponents(result, childX, childY, rect);
    }
}

}  // namespace Kinetra
