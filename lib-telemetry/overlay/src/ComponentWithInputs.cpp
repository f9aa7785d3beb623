/*
 * Holds the named data inputs of an overlay component and keeps them matched, by position, to the
 * slot names from getInputNames(). Loading, defaults and cloning rebuild inputs_; Configure then
 * hands the gauge's inputs and the collections to those entries before the base class is
 * configured. Values, loggers and columns are asked for by slot index through InputAt, which turns
 * a bad index into a null pointer. An input with an empty name counts as not connected.
 */
#include "kavro/overlay/ComponentWithInputs.h"

#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {
namespace {

const char* const kInputsNodeName = "Inputs";
const char* const kInputNodeName = "Input";
const char* const kNameAttributeName = "name";

}  // namespace

// Builds one Input per slot, in slot order, whatever the XML holds. A slot without a matching
// element gets an Input with an empty name, and elements that match no slot are dropped, so index
// i in inputs_ is slot i.
void ComponentWithInputs::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    const auto inputsNode = XMLTools::GetSingleNode(node, kInputsNodeName);
    inputs_.clear();
    for (const std::string& slot : getInputNames()) {
        std::string name;
        if (inputsNode) {
            // The first element whose "name" is the slot's; compared as a
            // variable so that no quoting of the slot name is needed.
            for (pugi::xml_node input = inputsNode->node().child(kInputNodeName); input;
                 input = input.next_sibling(kInputNodeName)) {
                if (slot == input.attribute(kNameAttributeName).value()) {
                    name = XMLTools::GetStringValue(pugi::xpath_node(input), ".", "");
                    break;
                }
            }
        }
        inputs_.push_back(std::make_shared<Input>(name));
    }
}

void ComponentWithInputs::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                    const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    const auto inputsNode = XMLTools::AddSubNode(doc, node, kInputsNodeName);
    const std::vector<std::string>& slots = getInputNames();
    // Names and inputs are paired by index; the shorter list ends the loop, so neither is read
    // past its size.
    for (size_t i = 0; i < inputs_.size() && i < slots.size(); ++i) {
        const auto input = XMLTools::AddSubNode(doc, *inputsNode, kInputNodeName);
        XMLTools::AddAttribute(doc, *input, kNameAttributeName, slots[i]);
        // A null input still gets an element, with empty text, so its slot stays visible in the
        // XML.
        XMLTools::AddNodeText(doc, *input, inputs_[i] ? inputs_[i]->getName() : std::string());
    }
}

// Clones the inputs, so that renaming one in the copy leaves the source alone. Null entries stay
// null to keep the positions. A source without inputs leaves inputs_ unchanged, and the base part
// is still copied.
void ComponentWithInputs::CloneFrom(const Component& source) {
    if (const auto* withInputs = dynamic_cast<const ComponentWithInputs*>(&source)) {
        inputs_.clear();
        for (const auto& input : withInputs->inputs_) {
            inputs_.push_back(input ? input->Clone() : nullptr);
        }
    }
    Component::CloneFrom(source);
}

void ComponentWithInputs::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                    const std::string& language) {
    ConfigureInputs(gaugeInputs, collections);
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void ComponentWithInputs::SetDefaults() {
    Component::SetDefaults();
    inputs_.clear();
    for (size_t i = 0; i < getInputNames().size(); ++i) {
        inputs_.push_back(std::make_shared<Input>());
    }
}

// Clears the name of the inputs that use this gauge input and records where they were. The two
// lists grow in step: if slots 0 and 2 match, the same tree index is added twice, with positions 0
// and 2. RestoreGaugeInput takes such a position to put the name back.
void ComponentWithInputs::RemoveGaugeInputReferences(const std::string& name, std::vector<TreeIndex>& paths,
                                                     std::vector<int>& positions) {
    bool indexed = false;
    TreeIndex index;
    for (size_t i = 0; i < inputs_.size(); ++i) {
        Input* input = inputs_[i].get();
        if (!input || input->getName().empty() || input->getName() != name) {
            continue;
        }
        // Looked up at the first match and then reused, so a component without a match does no
        // lookup.
        if (!indexed) {
            index = getTreeIndex();
            indexed = true;
        }
        paths.push_back(index);
        positions.push_back(static_cast<int>(i));
        input->setName("");
    }
    Component::RemoveGaugeInputReferences(name, paths, positions);
}

void ComponentWithInputs::RestoreGaugeInput(const std::string& name, int position) {
    if (position >= 0 && static_cast<size_t>(position) < inputs_.size() && inputs_[static_cast<size_t>(position)]) {
        inputs_[static_cast<size_t>(position)]->setName(name);
    }
}

void ComponentWithInputs::UpdateGaugeInputReferences(const std::string& oldName, const std::string& newName) {
    for (const auto& input : inputs_) {
        // Unnamed inputs are skipped even when oldName is empty; otherwise such a call would
        // connect unused slots.
        if (input && !input->getName().empty() && input->getName() == oldName) {
            input->setName(newName);
        }
    }
    Component::UpdateGaugeInputReferences(oldName, newName);
}

void ComponentWithInputs::ConfigureInputs(const InputList& gaugeInputs, const CollectionList& collections) {
    for (const auto& input : inputs_) {
        if (input) {
            input->Configure(gaugeInputs, collections);
        }
    }
}

// The pointer is borrowed from inputs_, so it must not be kept across a call that rebuilds the
// list.
const Input* ComponentWithInputs::InputAt(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= inputs_.size()) {
        return nullptr;
    }
    return inputs_[static_cast<size_t>(i)].get();
}

double ComponentWithInputs::GetLoggerValue(int i, const CollectionList& collections) const {
    const Input* input = InputAt(i);
    return input ? input->GetCurrentValue(collections) : 0;
}

std::shared_ptr<TelemetryCollection> ComponentWithInputs::GetLogger(int i, const CollectionList& collections) const {
    const Input* input = InputAt(i);
    return input && !collections.empty() ? input->GetLogger(collections) : nullptr;
}

// Unlike GetDataColumnIndex, this also gives -1 when there are no collections.
int ComponentWithInputs::GetLoggerColumnIndex(int i, const CollectionList& collections) const {
    const Input* input = InputAt(i);
    return input && !collections.empty() ? input->getDataColumnIndex() : -1;
}

bool ComponentWithInputs::IsInputFromFastestLapSamePos(int i, const CollectionList&) const {
    const Input* input = InputAt(i);
    return input && input->getFromFastestLapSamePos();
}

int ComponentWithInputs::GetDataFileIndex(int i) const {
    const Input* input = InputAt(i);
    return input ? input->getDataFileIndex() : -1;
}

int ComponentWithInputs::GetDataColumnIndex(int i) const {
    const Input* input = InputAt(i);
    return input ? input->getDataColumnIndex() : -1;
}

// One unnamed or null input is enough for false, and so is an empty list.
bool ComponentWithInputs::getHasValidInputs() const {
    if (inputs_.empty()) {
        return false;
    }
    for (const auto& input : inputs_) {
        if (!input || input->getName().empty()) {
            return false;
        }
    }
    return true;
}

// Stricter than getHasValidInputs: the data file index must not be -1, and the column must be
// known by index or by name. A column index of -1 still passes if a column name is set.
bool ComponentWithInputs::getHasHookedUpInputs() const {
    if (inputs_.empty()) {
        return false;
    }
    for (const auto& input : inputs_) {
        if (!input || input->getName().empty() || input->getDataFileIndex() == -1 ||
            (input->getDataColumnIndex() == -1 && input->getDataColumnName().empty())) {
            return false;
        }
    }
    return true;
}

}  // namespace Kinetra
