// Reads a value out of an XML file with xmllint, the outside reference for
// the files the library writes.
#pragma once

#include <string>

#include "kavro/testing/Support.h"

namespace Kinetra::testing {

// Returns: xmllint's answer to the XPath expression, without its trailing
// line ends.
inline std::string XPath(const std::string& file, const std::string& expression) {
    std::string out = kavro::testing::run({"xmllint", "--xpath", expression, file}).out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

}  // namespace Kinetra::testing
