/*
 * Loads and saves pugixml documents, reads typed values out of them by XPath, and appends
 * elements, text and attributes. The getters find their match through Select and convert its text;
 * when there is no match, the optional form returns its default and the required form throws a
 * KTException. The nodes and attributes handed out are pugixml handles into the document's tree,
 * so the shared pointer around a handle does not keep the tree alive: the Doc has to outlive them.
 * The Add methods append at the end, which makes the order of calls the order in the saved file.
 */
#include "kavro/telemetry_data/XMLTools.h"

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {

namespace {

// Each of these pieces closes the quote around a name and opens the one around the bad text, so
// whatever precedes it must end inside an open quote. For the attribute chaseCamGPSDataOffset with
// the text fast, kDoublePiece gives "Attribute 'chaseCamGPSDataOffset' in node 'Settings' has an
// invalid double value 'fast'".
const char* const kIntegerPiece = "' has an invalid integer value '";
const char* const kUnsignedPiece = "' has an invalid unsigned integer value '";
const char* const kFloatPiece = "' has an invalid float value '";
const char* const kDoublePiece = "' has an invalid double value '";

// The first match of the expression below the context element; nothing below
// a context that holds an attribute (or nothing at all). A malformed
// expression throws pugixml's own exception.
pugi::xpath_node Select(const pugi::xpath_node& context, const std::string& expression) {
    // Compiled before the context is looked at, so a malformed expression throws even when the
    // context is empty.
    const pugi::xpath_query query(expression.c_str());
    const pugi::xml_node element = context.node();
    if (!element) {
        return pugi::xpath_node();
    }
    return query.evaluate_node(element);
}

// A document node has no name, so a failed lookup from the top of a document ends in "below ''".
std::string ContextName(const pugi::xpath_node& context) {
    return context.node().name();
}

// Returned and not thrown: the caller has to put throw in front of the call.
KTException MissingNode(const std::string& expression, const pugi::xpath_node& context) {
    return KTException("Missing required node '" + expression + "' below '" + ContextName(context) + "'");
}

KTException MissingAttribute(const std::string& name, const pugi::xpath_node& context) {
    return KTException("Missing required attribute '" + name + "' in node '" + ContextName(context) + "'");
}

// The text of an element: the value of its first child.
std::string ElementText(const pugi::xml_node& element) {
    // An element without children gives an empty handle, whose value() is "". Just the first child
    // counts: in <a><b/>x</a> that is the element b, which has no value either, so the x is not
    // reached.
    return element.first_child().value();
}

// Decides by the first character alone: "True", "true" and "t" are true, while "1", "yes", " true"
// with its leading blank and the empty text are false. No text is treated as an error.
bool ReadBool(const std::string& text) {
    return !text.empty() && (text[0] == 't' || text[0] == 'T');
}

// The selected attribute, or an empty one.
pugi::xml_attribute FindAttribute(const pugi::xpath_node& context, const std::string& name) {
    // The name becomes part of an XPath expression: "version" is looked up as "@version" on the
    // context element itself, not on elements below it.
    return Select(context, "@" + name).attribute();
}

// Reads a numeric attribute; `fallback` null means the attribute is required.
template <typename T>
T ReadNumberAttribute(const pugi::xpath_node& context, const std::string& name, const T* fallback,
                      const char* kindPiece) {
    const pugi::xml_attribute attribute = FindAttribute(context, name);
    if (!attribute) {
        if (fallback) {
            return *fallback;
        }
        throw MissingAttribute(name, context);
    }
    const std::string text = attribute.value();
    T value{};
    // The fallback stands in for a missing attribute only. One that is present with text that does
    // not convert throws here, whether or not a default was given.
    if (!Helper::TryParse<T>(text, value)) {
        throw KTException("Attribute '" + name + "' in node '" + ContextName(context) + kindPiece + text + "'");
    }
    return value;
}

// Reads the integer text of an element; `fallback` null means required.
int ReadInt32Value(const pugi::xpath_node& context, const std::string& expression, const int* fallback) {
    // node() is empty when the expression matched an attribute, so such a match counts as missing.
    const pugi::xml_node element = Select(context, expression).node();
    if (!element) {
        if (fallback) {
            return *fallback;
        }
        throw MissingNode(expression, context);
    }
    const std::string text = ElementText(element);
    int value = 0;
    if (!Helper::TryParse<int>(text, value)) {
        throw KTException("Node '" + expression + kIntegerPiece + text + "'");
    }
    return value;
}

// Does not look for an attribute of the same name, so adding one twice leaves two in the element.
// On an empty node pugixml adds nothing, and the returned pointer is then non-null but holds an
// empty attribute.
std::shared_ptr<pugi::xml_attribute> AppendAttribute(const pugi::xml_node& node, const std::string& name,
                                                     const std::string& value) {
    // append_attribute is not const, hence the copy. The copy is a handle to the same element, so
    // the document itself changes.
    pugi::xml_node target = node;
    pugi::xml_attribute attribute = target.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
    return std::make_shared<pugi::xml_attribute>(attribute);
}

}  // namespace

// A file that cannot be opened and one that is not well-formed give the same message, so callers
// cannot tell them apart by it. The encoding is detected by pugixml, which lets UTF-16 files load
// as well as UTF-8 ones.
XMLTools::Doc XMLTools::LoadXPathDocSafely(const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        throw KTException("Error parsing xml doc");
    }
    return doc;
}

XMLTools::Doc XMLTools::LoadXmlDocSafely(const std::string& text) {
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    return doc;
}

// Reports every failure as false: a null document, a file that cannot be written, and an exception
// thrown on the way. Callers have to look at the result, since nothing is thrown.
bool XMLTools::SaveDocSafely(const Doc& doc, const std::string& path) {
    if (!doc) {
        return false;
    }
    try {
        return doc->save_file(path.c_str(), "\t", pugi::format_indent, pugi::encoding_auto);
    } catch (...) {
        return false;
    }
}

// The result is never null. It holds an attribute and not a node when the expression selects one,
// as "@version" does.
std::shared_ptr<pugi::xpath_node> XMLTools::GetRequiredSingleNode(const pugi::xpath_node& context,
                                                                  const std::string& expression) {
    const pugi::xpath_node found = Select(context, expression);
    if (!found) {
        throw MissingNode(expression, context);
    }
    return std::make_shared<pugi::xpath_node>(found);
}

// A null pointer means no match; callers must test it before use. A malformed expression still
// throws.
std::shared_ptr<pugi::xpath_node> XMLTools::GetSingleNode(const pugi::xpath_node& context,
                                                          const std::string& expression) {
    const pugi::xpath_node found = Select(context, expression);
    if (!found) {
        return nullptr;
    }
    return std::make_shared<pugi::xpath_node>(found);
}

// Compares names directly and uses no XPath, so characters special to XPath need no care here.
// Looks at direct children only; an empty parent has none and gives a null pointer.
std::shared_ptr<pugi::xml_node> XMLTools::GetFirstChildXmlNode(const pugi::xml_node& parent, const std::string& name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && name == child.name()) {
            return std::make_shared<pugi::xml_node>(child);
        }
    }
    return nullptr;
}

// The default is used when the element is missing. An element that is there but empty, such as
// <a/>, reads as false even if the default is true.
bool XMLTools::GetBoolValue(const pugi::xpath_node& context, const std::string& expression, bool defaultValue) {
    const pugi::xml_node element = Select(context, expression).node();
    return element ? ReadBool(ElementText(element)) : defaultValue;
}

bool XMLTools::GetRequiredBoolValue(const pugi::xpath_node& context, const std::string& expression) {
    const pugi::xml_node element = Select(context, expression).node();
    if (!element) {
        throw MissingNode(expression, context);
    }
    return ReadBool(ElementText(element));
}

int GetInt32Value(const pugi::xpath_node& context, const std::string& expression, int defaultValue) {
    return ReadInt32Value(context, expression, &defaultValue);
}

// The null fallback is what makes ReadInt32Value throw for a missing element.
int XMLTools::GetRequiredInt32Value(const pugi::xpath_node& context, const std::string& expression) {
    return ReadInt32Value(context, expression, nullptr);
}

// An empty element gives "" and not the default, so a saved empty value stays apart from one that
// was never saved. A match that is an attribute gives "" too, since its node() is empty.
std::string XMLTools::GetStringValue(const pugi::xpath_node& context, const std::string& expression,
                                     const std::string& defaultValue) {
    const pugi::xpath_node found = Select(context, expression);
    if (!found) {
        return defaultValue;
    }
    return found.node() ? ElementText(found.node()) : std::string();
}

// Stricter than GetStringValue: an element that exists but holds no text is reported as missing,
// with the same message.
std::string XMLTools::GetRequiredStringValue(const pugi::xpath_node& context, const std::string& expression) {
    const pugi::xml_node element = Select(context, expression).node();
    const std::string text = element ? ElementText(element) : std::string();
    if (text.empty()) {
        throw MissingNode(expression, context);
    }
    return text;
}

bool XMLTools::GetBoolAttribute(const pugi::xpath_node& context, const std::string& name, bool defaultValue) {
    const pugi::xml_attribute attribute = FindAttribute(context, name);
    return attribute ? ReadBool(attribute.value()) : defaultValue;
}

bool XMLTools::GetRequiredBoolAttribute(const pugi::xpath_node& context, const std::string& name) {
    const pugi::xml_attribute attribute = FindAttribute(context, name);
    if (!attribute) {
        throw MissingAttribute(name, context);
    }
    return ReadBool(attribute.value());
}

// The address of the by-value parameter is enough, because ReadNumberAttribute copies the value
// before it returns.
int XMLTools::GetInt32Attribute(const pugi::xpath_node& context, const std::string& name, int defaultValue) {
    return ReadNumberAttribute<int>(context, name, &defaultValue, kIntegerPiece);
}

int XMLTools::GetRequiredInt32Attribute(const pugi::xpath_node& context, const std::string& name) {
    return ReadNumberAttribute<int>(context, name, nullptr, kIntegerPiece);
}

long long XMLTools::GetInt64Attribute(const pugi::xpath_node& context, const std::string& name,
                                      long long defaultValue) {
    return ReadNumberAttribute<long long>(context, name, &defaultValue, kIntegerPiece);
}

long long XMLTools::GetRequiredInt64Attribute(const pugi::xpath_node& context, const std::string& name) {
    return ReadNumberAttribute<long long>(context, name, nullptr, kIntegerPiece);
}

unsigned int XMLTools::GetUInt32Attribute(const pugi::xpath_node& context, const std::string& name,
                                          unsigned int defaultValue) {
    return ReadNumberAttribute<unsigned int>(context, name, &defaultValue, kUnsignedPiece);
}

unsigned int XMLTools::GetRequiredUInt32Attribute(const pugi::xpath_node& context, const std::string& name) {
    return ReadNumberAttribute<unsigned int>(context, name, nullptr, kUnsignedPiece);
}

float XMLTools::GetFloatAttribute(const pugi::xpath_node& context, const std::string& name, float defaultValue) {
    return ReadNumberAttribute<float>(context, name, &defaultValue, kFloatPiece);
}

float XMLTools::GetRequiredFloatAttribute(const pugi::xpath_node& context, const std::string& name) {
    return ReadNumberAttribute<float>(context, name, nullptr, kFloatPiece);
}

double XMLTools::GetDoubleAttribute(const pugi::xpath_node& context, const std::string& name, double defaultValue) {
    return ReadNumberAttribute<double>(context, name, &defaultValue, kDoublePiece);
}

double XMLTools::GetRequiredDoubleAttribute(const pugi::xpath_node& context, const std::string& name) {
    return ReadNumberAttribute<double>(context, name, nullptr, kDoublePiece);
}

// An attribute written as name="" is present, so it gives "" and not the default.
std::string XMLTools::GetStringAttribute(const pugi::xpath_node& context, const std::string& name,
                                         const std::string& defaultValue) {
    const pugi::xml_attribute attribute = FindAttribute(context, name);
    return attribute ? std::string(attribute.value()) : defaultValue;
}

// Unlike GetRequiredStringValue, this accepts empty text: the attribute has to exist, not to have
// content.
std::string XMLTools::GetRequiredStringAttribute(const pugi::xpath_node& context, const std::string& name) {
    const pugi::xml_attribute attribute = FindAttribute(context, name);
    if (!attribute) {
        throw MissingAttribute(name, context);
    }
    return attribute.value();
}

// The document argument is not used; the parent handle already leads to its tree. If pugixml
// refuses the child, for example below an empty parent, the returned pointer is non-null and holds
// an empty node.
std::shared_ptr<pugi::xml_node> XMLTools::AddSubNode(const Doc&, const pugi::xml_node& parent,
                                                     const std::string& name) {
    pugi::xml_node target = parent;
    return std::make_shared<pugi::xml_node>(target.append_child(name.c_str()));
}

// Adds a new text node after the children already there and replaces nothing. ElementText reads
// just the first child, so text meant to be read back has to be added first and in one call.
void XMLTools::AddNodeText(const Doc&, const pugi::xml_node& node, const std::string& text) {
    pugi::xml_node target = node;
    target.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute(const Doc&, const pugi::xml_node& node,
                                                            const std::string& name, const std::string& value) {
    return AppendAttribute(node, name, value);
}

// Without this overload a string literal would go to the bool one, because C++ prefers the
// built-in pointer-to-bool conversion to building a std::string, and "abc" would be written as
// "True". A null pointer is written as an empty value.
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute(const Doc&, const pugi::xml_node& node,
                                                            const std::string& name, const char* value) {
    return AppendAttribute(node, name, value ? value : "");
}

// ReadBool takes these words back: it looks for a leading t or T.
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute(const Doc&, const pugi::xml_node& node,
                                                            const std::string& name, bool value) {
    return AppendAttribute(node, name, value ? "True" : "False");
}

// An int argument matches this template exactly, so it is preferred to the bool overload, which
// would need a conversion.
template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<int>(const Doc&, const pugi::xml_node& node,
                                                                 const std::string& name, const int& value) {
    return AppendAttribute(node, name, std::to_string(value));
}

template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<unsigned long>(const Doc&, const pugi::xml_node& node,
                                                                           const std::string& name,
                                                                           const unsigned long& value) {
    return AppendAttribute(node, name, std::to_string(value));
}

// std::to_string is not used for floating-point values here: it takes the decimal point from the C
// locale and would write 0.5 as "0,500000" under one with a decimal comma.
template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<float>(const Doc&, const pugi::xml_node& node,
                                                                   const std::string& name, const float& value) {
    return AppendAttribute(node, name, ToStringC(value));
}

template <>
std::shared_ptr<pugi::xml_attribute> XMLTools::AddAttribute<double>(const Doc&, const pugi::xml_node& node,
                                                                    const std::string& name, const double& value) {
    return AppendAttribute(node, name, ToStringC(value));
}

bool FileOnBadlyNamedHost(const std::string& path) {
    return StringHelper::StartsWith(StringHelper::Trim(path), "(\\.)");
}

}  // namespace Kinetra
