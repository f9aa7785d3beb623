// Feeds arbitrary text to the time-stamp reader and arbitrary bytes to the
// in-memory XML loader followed by the typed readers. Only std::exceptions
// may leave the library.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace {

void ReadTime(const std::string& text) {
    Kinetra::DateTimeImpl value;
    try {
        if (Kinetra::Helper::Parse(text, value)) {
            value.ToString();
            value.AddSeconds(1.5);
        }
    } catch (const std::exception&) {
    }
}

void ReadXml(const std::string& bytes) {
    using Kinetra::XMLTools;
    const auto doc = XMLTools::LoadXmlDocSafely(bytes);
    const pugi::xml_node root = doc->document_element();
    const auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    for (pugi::xml_node node = root; node; node = node.first_child()) {
        attempt([&] { XMLTools::GetRequiredInt32Attribute(node, "a"); });
        attempt([&] { XMLTools::GetInt64Attribute(node, "a", 0); });
        attempt([&] { XMLTools::GetUInt32Attribute(node, "b", 0); });
        attempt([&] { XMLTools::GetRequiredDoubleAttribute(node, "b"); });
        attempt([&] { XMLTools::GetFloatAttribute(node, "c", 0); });
        attempt([&] { XMLTools::GetRequiredBoolAttribute(node, "c"); });
        attempt([&] { XMLTools::GetRequiredStringAttribute(node, "d"); });
        attempt([&] { XMLTools::GetRequiredInt32Value(node, "*"); });
        attempt([&] { Kinetra::GetInt32Value(node, "*[2]", 0); });
        attempt([&] { XMLTools::GetRequiredStringValue(node, ".//*"); });
        attempt([&] { XMLTools::GetBoolValue(node, "@*", false); });
        attempt([&] { XMLTools::GetStringValue(node, "@*", ""); });
        attempt([&] { XMLTools::GetFirstChildXmlNode(node, "a"); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadTime(bytes);
    ReadXml(bytes);
    return 0;
}
