// The XML form of a calculator for tests: its element, written by
// Serialize into a document of its own, and checks that reading it back and
// cloning keep every setting.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"

namespace Kinetra::testing {

// Returns: the document and its element's text (no indent).
inline std::pair<std::shared_ptr<pugi::xml_document>, std::string> CalculatorXml(Calculator& c) {
    const auto doc = std::make_shared<pugi::xml_document>();
    const auto node = std::make_shared<pugi::xml_node>(doc->append_child(c.getXmlNodeName().c_str()));
    c.Serialize(doc, node);
    std::ostringstream text;
    node->print(text, "", pugi::format_raw);
    return {doc, text.str()};
}

// Each kind written, read into a new instance and cloned gives the same XML.
inline void ExpectXmlRoundTrips(const std::vector<std::shared_ptr<Calculator>>& kinds) {
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind->getXmlNodeName());
        const auto [doc, text] = CalculatorXml(*kind);
        const std::shared_ptr<Calculator> read = kind->CreateInstance();
        read->DeSerialize(pugi::xpath_node(doc->first_child()));
        EXPECT_EQ(CalculatorXml(*read).second, text);
        EXPECT_EQ(CalculatorXml(*kind->Clone()).second, text);
        EXPECT_FALSE(kind->getFriendlyName().empty());
    }
}

}  // namespace Kinetra::testing
