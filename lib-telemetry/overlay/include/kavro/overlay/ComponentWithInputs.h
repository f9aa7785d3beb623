// The base of every component that shows telemetry values: one input per
// fixed slot of its class (getInputNames()), each naming the gauge input
// that feeds it, read from and written to the component's "Inputs" element.
//
// Reads by slot position check the position: one outside the inputs reads
// 0, -1 or false, never past the list (positions and data-file indexes come
// from files).
//
// Ownership and threading as Component.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/Component.h"
#include "kavro/overlay/Input.h"

namespace Kinetra {

class AnalogRangeSettings;

class ComponentWithInputs : public Component {
public:
    // The base reading, then one input per slot, named by the text of the
    // first "Input" element under "Inputs" whose "name" is the slot's (empty
    // without one).
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    // The base writing, then "Inputs" (always) with one "Input" per slot:
    // "name" the slot, text the gauge input's name.
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    // Unbound clones of the source's inputs, then the base copy.
    void CloneFrom(const Component& source) override;
    // Binds the inputs, then configures the children.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    // The base defaults, then one empty input per slot.
    void SetDefaults() override;
    // Empties every input named `name`, recording this component's tree
    // index and the input's position for each, then recurses.
    void RemoveGaugeInputReferences(const std::string& name, std::vector<TreeIndex>& paths,
                                    std::vector<int>& positions) override;
    // Names the input at the position (nothing for a position outside the
    // inputs); no recursion.
    void RestoreGaugeInput(const std::string& name, int position) override;
    // Renames every input named exactly oldName (empty names stay), then
    // recurses.
    void UpdateGaugeInputReferences(const std::string& oldName, const std::string& newName) override;
    bool getHasValidSettings() const override { return getHasValidInputs(); }

    // Returns: the class's fixed slot names.
    virtual const std::vector<std::string>& getInputNames() const = 0;

    void ConfigureInputs(const InputList& gaugeInputs, const CollectionList& collections);
    // Returns: input i's current value; 0 for a position outside the inputs.
    double GetLoggerValue(int i, const CollectionList& collections) const;
    // Returns: input i's collection; null without collections or input i.
    std::shared_ptr<TelemetryCollection> GetLogger(int i, const CollectionList& collections) const;
    // Returns: input i's column; -1 without collections or input i.
    int GetLoggerColumnIndex(int i, const CollectionList& collections) const;
    // Returns: input i's fastest-lap flag; false without input i.
    bool IsInputFromFastestLapSamePos(int i, const CollectionList& collections) const;
    // Return: input i's data file and column; -1 without input i.
    int GetDataFileIndex(int i) const;
    int GetDataColumnIndex(int i) const;
    InputList getInputs() const { return inputs_; }
    // Returns: whether there is an input and every input has a name.
    bool getHasValidInputs() const;
    // Returns: whether there is an input and every input has a name, a data
    // file, and a column index or column name.
    bool getHasHookedUpInputs() const;

protected:
    // Returns: input i, or null for a position outside the inputs.
    const Input* InputAt(int i) const;

    InputList inputs_;
};

// The components with a value range and an angle range (the analog face,
// needles, animated arcs and pies): their range record, through which a
// child's range reads its parent's.
class AnalogRangeComponentWithInputs : public ComponentWithInputs {
public:
    virtual std::shared_ptr<const AnalogRangeSettings> getAnalogRangeSettings() const = 0;
    virtual std::shared_ptr<AnalogRangeSettings> getAnalogRangeSettings() = 0;
};

}  // namespace Kinetra
