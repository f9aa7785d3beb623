// A component's XML as it writes it, and that text read back into a new
// component of the same kind, for tests that write, read and write again.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "kavro/overlay/Component.h"

namespace overlay_test {

// Returns: the element the component writes, as text.
inline std::string WrittenXml(const Kinetra::Component& component) {
    auto doc = std::make_shared<pugi::xml_document>();
    auto node = doc->append_child(component.getXmlNodeName().c_str());
    component.Serialize("", doc, node);
    std::ostringstream text;
    node.print(text);
    return text.str();
}

// Returns: a new component of the kind read from the text (throws what
// reading throws).
inline std::shared_ptr<Kinetra::Component> ReadBack(const Kinetra::Component& kind, const std::string& text) {
    pugi::xml_document doc;
    doc.load_string(text.c_str());
    auto component = kind.CreateInstance();
    component->DeSerialize("", pugi::xpath_node(doc.first_child()));
    return component;
}

}  // namespace overlay_test
