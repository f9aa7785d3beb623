// A component kind of the tests' own: a box filled with one colour, with
// the one input slot "Value", its size read from "width" and "height".
// Registered under "TestBox" by Register().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace overlay_test {

class TestBox : public Kinetra::ComponentWithInputs {
public:
    static constexpr const char* kNodeName = "TestBox";

    static void Register() { Kinetra::GaugeManager::getSingleton().AddComponent(std::make_shared<TestBox>()); }

    std::shared_ptr<Kinetra::Component> CreateInstance() const override { return std::make_shared<TestBox>(); }
    std::string getXmlNodeName() const override { return kNodeName; }
    std::string getDescription() const override { return "A filled box."; }
    std::string getFriendlyName() const override { return "Test Box"; }
    const std::vector<std::string>& getInputNames() const override {
        static const std::vector<std::string> names{"Value"};
        return names;
    }
    void DeSerialize(const std::string& dir, const pugi::xpath_node& node) override {
        ComponentWithInputs::DeSerialize(dir, node);
        width_ = Kinetra::XMLTools::GetFloatAttribute(node, "width", 0);
        height_ = Kinetra::XMLTools::GetFloatAttribute(node, "height", 0);
    }
    void Serialize(const std::string& dir, const Kinetra::XMLTools::Doc& doc,
                   const pugi::xml_node& node) const override {
        ComponentWithInputs::Serialize(dir, doc, node);
        Kinetra::XMLTools::AddAttribute(doc, node, "width", width_);
        Kinetra::XMLTools::AddAttribute(doc, node, "height", height_);
    }
    void CloneFrom(const Kinetra::Component& source) override {
        ComponentWithInputs::CloneFrom(source);
        width_ = source.getWidth();
        height_ = source.getHeight();
    }
    void Draw(Kinetra::Graphics& g, float originX, float originY, const Kinetra::CollectionList& collections,
              bool testValues) override {
        g.FillRectangle(Kinetra::GraphicsFactory::CreateSolidBrush(color), originX + x_, originY + y_, width_, height_);
        Component::Draw(g, originX, originY, collections, testValues);
    }

    Kinetra::Color color = Kinetra::Color::Red;
};

// Returns: a new box at (x, y) of the size.
inline std::shared_ptr<TestBox> Box(float x, float y, float width, float height) {
    auto box = std::make_shared<TestBox>();
    box->SetDefaults();
    box->setX(x);
    box->setY(y);
    box->setWidth(width);
    box->setHeight(height);
    return box;
}

}  // namespace overlay_test
