// Reading and writing the XML of the telemetry and overlay files over
// pugixml: whole documents, XPath look-ups relative to a context node, typed
// readers with the library's failure messages, and writers.
//
// Handles returned here (nodes, query results, attributes) own only the
// small pugixml handle, never the document: the document must outlive them.
// No state; a document is used by one thread at a time.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

namespace Kinetra {

class XMLTools {
public:
    using Doc = std::shared_ptr<pugi::xml_document>;

    // Parses a file (default options, encoding detected).
    // Returns: the document; throws KTException "Error parsing xml doc" for
    // any failure, a missing file included.
    static Doc LoadXPathDocSafely(const std::string& path);
    // Parses XML held in memory with the same options.
    // Returns: the document as the parser leaves it; never reports bad XML.
    static Doc LoadXmlDocSafely(const std::string& text);
    // Writes the document with one tab of indent per level, UTF-8.
    // Returns: whether the file was written; never throws.
    static bool SaveDocSafely(const Doc& doc, const std::string& path);

    // Returns: the first match (element or attribute) of the XPath below the
    // context; throws the missing-node message when nothing matches.
    static std::shared_ptr<pugi::xpath_node> GetRequiredSingleNode(const pugi::xpath_node& context,
                                                                   const std::string& expression);
    // Returns: the first match, or an empty pointer.
    static std::shared_ptr<pugi::xpath_node> GetSingleNode(const pugi::xpath_node& context,
                                                           const std::string& expression);
    // Returns: the first direct child with exactly that name, or an empty
    // pointer.
    static std::shared_ptr<pugi::xml_node> GetFirstChildXmlNode(const pugi::xml_node& parent, const std::string& name);

    // Element text readers: the text is the value of the selected element's
    // first child. Booleans are true when the text begins with t or T.
    // Returns: the value; the default (or the missing-node message in the
    // required forms) when no element is selected.
    static bool GetBoolValue(const pugi::xpath_node& context, const std::string& expression, bool defaultValue);
    static bool GetRequiredBoolValue(const pugi::xpath_node& context, const std::string& expression);
    // Throws the invalid-element-text message for text that is no integer.
    static int GetRequiredInt32Value(const pugi::xpath_node& context, const std::string& expression);
    // Returns: the text, or the default when nothing is selected; the empty
    // text when the expression selects an attribute.
    static std::string GetStringValue(const pugi::xpath_node& context, const std::string& expression,
                                      const std::string& defaultValue);
    // An element whose text is empty counts as missing.
    static std::string GetRequiredStringValue(const pugi::xpath_node& context, const std::string& expression);

    // Attribute readers: the plain form returns the default for a missing
    // attribute, the required form throws the missing-attribute message; a
    // value that does not convert throws the invalid-attribute-value message.
    static bool GetBoolAttribute(const pugi::xpath_node& context, const std::string& name, bool defaultValue);
    static bool GetRequiredBoolAttribute(const pugi::xpath_node& context, const std::string& name);
    static int GetInt32Attribute(const pugi::xpath_node& context, const std::string& name, int defaultValue);
    static int GetRequiredInt32Attribute(const pugi::xpath_node& context, const std::string& name);
    static long long GetInt64Attribute(const pugi::xpath_node& context, const std::string& name,
                                       long long defaultValue);
    static long long GetRequiredInt64Attribute(const pugi::xpath_node& context, const std::string& name);
    static unsigned int GetUInt32Attribute(const pugi::xpath_node& context, const std::string& name,
                                           unsigned int defaultValue);
    static unsigned int GetRequiredUInt32Attribute(const pugi::xpath_node& context, const std::string& name);
    static float GetFloatAttribute(const pugi::xpath_node& context, const std::string& name, float defaultValue);
    static float GetRequiredFloatAttribute(const pugi::xpath_node& context, const std::string& name);
    static double GetDoubleAttribute(const pugi::xpath_node& context, const std::string& name, double defaultValue);
    static double GetRequiredDoubleAttribute(const pugi::xpath_node& context, const std::string& name);
    static std::string GetStringAttribute(const pugi::xpath_node& context, const std::string& name,
                                          const std::string& defaultValue);
    static std::string GetRequiredStringAttribute(const pugi::xpath_node& context, const std::string& name);

    // Writers. The new item always goes to the node given; doc names the
    // document the node belongs to.
    // Returns: the new element, appended as the parent's last child.
    static std::shared_ptr<pugi::xml_node> AddSubNode(const Doc& doc, const pugi::xml_node& parent,
                                                      const std::string& name);
    // Appends a character-data child holding the text.
    static void AddNodeText(const Doc& doc, const pugi::xml_node& node, const std::string& text);
    // Returns: the new attribute, appended after the existing ones (one of
    // the same name is not replaced).
    static std::shared_ptr<pugi::xml_attribute> AddAttribute(const Doc& doc, const pugi::xml_node& node,
                                                             const std::string& name, const std::string& value);
    static std::shared_ptr<pugi::xml_attribute> AddAttribute(const Doc& doc, const pugi::xml_node& node,
                                                             const std::string& name, const char* value);
    // "True" or "False".
    static std::shared_ptr<pugi::xml_attribute> AddAttribute(const Doc& doc, const pugi::xml_node& node,
                                                             const std::string& name, bool value);
    // Integers in plain decimal; float and double with six digits after the
    // point, in the C locale. Defined for int, unsigned long, float, double.
    template <typename T>
    static std::shared_ptr<pugi::xml_attribute> AddAttribute(const Doc& doc, const pugi::xml_node& node,
                                                             const std::string& name, const T& value);
};

template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<int>(const Doc&, const pugi::xml_node&, const std::string&,
                                                                 const int&);
template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<unsigned long>(const Doc&, const pugi::xml_node&,
                                                                           const std::string&, const unsigned long&);
template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<float>(const Doc&, const pugi::xml_node&,
                                                                   const std::string&, const float&);
template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<double>(const Doc&, const pugi::xml_node&,
                                                                    const std::string&, const double&);

// Reads the integer text of the selected element.
// Returns: the value, or the default when no element is selected; throws the
// invalid-element-text message for text that is no integer.
int GetInt32Value(const pugi::xpath_node& context, const std::string& expression, int defaultValue);

// Returns: whether the trimmed path begins with the four characters "(\.)".
bool FileOnBadlyNamedHost(const std::string& path);

}  // namespace Kinetra
