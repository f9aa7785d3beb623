/*
 * Holds the column bookkeeping shared by calculators: input and output names in numbered slots,
 * saved to XML by position and resolved to column indices against a data holder.
 * InitializeColumnArrays fixes the number of slots from the descriptions and has to run before
 * names are set or read. Cloning, loading and the setters fill existing slots and never add any.
 * Indices go stale when names or columns change, until Initialize runs again.
 */
#include "kavro/telemetry_data/Calculator.h"

#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

// Reads the texts of the list's elements into names, at most names.size();
// reports more or fewer elements than names with Debug.
void ReadNames(const pugi::xpath_node& node, const std::string& listName, const std::string& elementName,
               const char* kind, std::vector<std::string>& names) {
    const pugi::xml_node element = node.node();
    pugi::xpath_node_set found;
    if (element) {
        // The path is relative to the given node. Without a node, found stays empty and the names
        // keep their values.
        found = element.select_nodes((listName + "/" + elementName).c_str());
    }
    std::size_t taken = 0;
    for (const pugi::xpath_node& item : found) {
        // Slots are filled in document order. With three slots and two elements, the third slot
        // keeps its old name and the shortfall is reported.
        if (taken >= names.size()) {
            Debug::WriteLine(std::string("Calculator.DeSerialize: Got more ") + kind + " columns than expected.");
            break;
        }
        names[taken++] = item.node().first_child().value();
    }
    if (taken < names.size()) {
        Debug::WriteLine(std::string("Calculator.DeSerialize: Got fewer ") + kind + " columns than expected.");
    }
}

void WriteNames(const std::shared_ptr<pugi::xml_document>& document, const pugi::xml_node& node,
                const std::string& listName, const std::string& elementName, const std::vector<std::string>& names) {
    const auto list = XMLTools::AddSubNode(document, node, listName);
    // Empty names are written too, since ReadNames matches by position and a skipped one would
    // shift those after it.
    for (const std::string& name : names) {
        XMLTools::AddNodeText(document, *XMLTools::AddSubNode(document, *list, elementName), name);
    }
}

std::string QuotedList(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += (i ? ",\"" : "\"") + names[i] + "\"";
    }
    return out;
}

}  // namespace

std::string Calculator::getFriendlyName() const {
    return Resources::s_Calculator_FriendlyName;
}

// Copies the slots that both sides have and leaves the rest alone. Column indices are not copied,
// so the copy needs its own Initialize.
void Calculator::CloneFrom(const Calculator* other) {
    for (std::size_t i = 0; i < other->inputColumnNames_.size() && i < inputColumnNames_.size(); ++i) {
        inputColumnNames_[i] = other->inputColumnNames_[i];
    }
    for (std::size_t i = 0; i < other->outputColumnNames_.size() && i < outputColumnNames_.size(); ++i) {
        outputColumnNames_[i] = other->outputColumnNames_[i];
    }
}

// Surplus elements are dropped, so the slots must have been sized beforehand or every name in the
// file is lost.
void Calculator::DeSerialize(const pugi::xpath_node& node) {
    ReadNames(node, inputListElementName_, inputElementName_, "input", inputColumnNames_);
    ReadNames(node, outputListElementName_, outputElementName_, "output", outputColumnNames_);
}

void Calculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                           const std::shared_ptr<pugi::xml_node>& node) {
    WriteNames(document, *node, inputListElementName_, inputElementName_, inputColumnNames_);
    WriteNames(document, *node, outputListElementName_, outputElementName_, outputColumnNames_);
}

// Looks up the current input names once, so that later work can use indices. Call it again after
// renaming an input or changing the holder's columns.
void Calculator::Initialize(const DataColumnHolder* holder) {
    inputColumnIndices_.assign(inputColumnNames_.size(), -1);
    for (std::size_t i = 0; i < inputColumnNames_.size(); ++i) {
        inputColumnIndices_[i] = holder->GetColumnIndex(inputColumnNames_[i]);
    }
}

std::vector<std::string> Calculator::getRequiredColumnNames() const {
    return inputColumnNames_;
}

bool Calculator::getShouldPromptForInfo() const {
    return false;
}

// CreateInstance supplies the new object and its slots; CloneFrom then fills in the names.
std::shared_ptr<Calculator> Calculator::Clone() {
    std::shared_ptr<Calculator> copy = CreateInstance();
    copy->CloneFrom(this);
    return copy;
}

// An input a and an output b give the friendly name followed by ("a" --> "b").
std::string Calculator::getTag() const {
    return getFriendlyName() + " (" + QuotedList(inputColumnNames_) + " --> " + QuotedList(outputColumnNames_) + ")";
}

// Rows before the start or past the end give NaN, so callers can look at neighbouring rows without
// their own range checks.
double Calculator::ValueAt(const std::vector<double>& values, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= values.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return values[static_cast<std::size_t>(row)];
}

// The descriptions must be complete before this call. Calling it again wipes all names and
// indices.
void Calculator::InitializeColumnArrays() {
    inputColumnNames_.assign(inputColumnDescriptions_.size(), std::string());
    inputColumnIndices_.assign(inputColumnDescriptions_.size(), -1);
    outputColumnNames_.assign(outputColumnDescriptions_.size(), std::string());
}

// An index past the end gives the same empty string as a slot with no name.
std::string Calculator::InputColumnName(std::size_t i) const {
    return i < inputColumnNames_.size() ? inputColumnNames_[i] : std::string();
}

// An index past the end is ignored, and the stored column index is left as it was.
void Calculator::SetInputColumnName(std::size_t i, const std::string& name) {
    if (i < inputColumnNames_.size()) {
        inputColumnNames_[i] = name;
    }
}

std::string Calculator::OutputColumnName(std::size_t i) const {
    return i < outputColumnNames_.size() ? outputColumnNames_[i] : std::string();
}

void Calculator::SetOutputColumnName(std::size_t i, const std::string& name) {
    if (i < outputColumnNames_.size()) {
        outputColumnNames_[i] = name;
    }
}

}  // namespace Kinetra
