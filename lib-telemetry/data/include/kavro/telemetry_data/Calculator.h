// The base of every calculator: a kind that derives output columns of a
// holder from its input columns. The base keeps the input and output column
// lists (descriptions, property names, column names, bound indices), binds
// input names to a holder's column indices, reads and writes the lists as
// XML, and clones.
//
// A calculator is made as a shared pointer of its kind and shared by the
// profile, holder and calculated columns that use it. It takes no lock and
// must not be queried while Initialize runs on it.
//
// Rows outside what a kind computed: a kind that keeps per-row values
// answers NaN for a row that is negative or at or beyond the row count of
// its last Initialize (the collection shows it as 0), and never reads outside
// its list; ValueAt() is the one place that rule lives.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace Kinetra {

class DataColumnHolder;

class Calculator {
public:
    virtual ~Calculator() = default;

    // Returns: the kind's friendly name; "Calculator" for the base.
    virtual std::string getFriendlyName() const;
    // Copies the other's input and output column names (same kind).
    virtual void CloneFrom(const Calculator* other);
    // Reads the input and output column names of the kind's element; a
    // number of elements that does not match is written with Debug.
    virtual void DeSerialize(const pugi::xpath_node& node);
    // Appends "InputColumns" and "OutputColumns" with one child per name to
    // the kind's element.
    virtual void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                           const std::shared_ptr<pugi::xml_node>& node);
    // Binds each input name to the holder's column index (-1 when missing).
    virtual void Initialize(const DataColumnHolder* holder);
    // Returns: the output's value at the row.
    virtual double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) = 0;
    // Returns: a new default instance of the same kind.
    virtual std::shared_ptr<Calculator> CreateInstance() = 0;
    virtual double GetMin(const DataColumnHolder* holder, int outputIndex) const = 0;
    virtual double GetMax(const DataColumnHolder* holder, int outputIndex) const = 0;
    virtual int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const = 0;
    virtual int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const = 0;
    virtual double GetAverage(const DataColumnHolder* holder, int outputIndex) const = 0;
    // Returns: the name of the kind's XML element.
    virtual std::string getXmlNodeName() const = 0;
    // Returns: the kind's description from the catalogue.
    virtual std::string getDescription() const = 0;
    // Returns: the column names the kind needs; a copy of the input names.
    virtual std::vector<std::string> getRequiredColumnNames() const;
    // Returns: whether the user is to be asked for settings; false.
    virtual bool getShouldPromptForInfo() const;

    const std::vector<std::string>& getInputColumnDescriptions() const { return inputColumnDescriptions_; }
    const std::vector<std::string>& getInputColumnNames() const { return inputColumnNames_; }
    const std::vector<std::string>& getOutputColumnDescriptions() const { return outputColumnDescriptions_; }
    const std::vector<std::string>& getOutputColumnNames() const { return outputColumnNames_; }
    const std::vector<std::string>& getInputColumnPropertyNames() const { return inputColumnPropertyNames_; }
    const std::vector<std::string>& getOutputColumnPropertyNames() const { return outputColumnPropertyNames_; }
    const std::vector<int>& getInputColumnIndices() const { return inputColumnIndices_; }

    // Returns: a new calculator of the same kind with the same names and
    // parameters, unbound and without computed values.
    std::shared_ptr<Calculator> Clone();
    // Returns: friendly name + " (" + quoted input names + " --> " + quoted
    // output names + ")", names separated by "," alone.
    std::string getTag() const;

    // Returns: values[row], or NaN for a row outside the list.
    static double ValueAt(const std::vector<double>& values, int row);

protected:
    Calculator() = default;

    // Sizes the names and indices lists to the descriptions: empty names,
    // indices -1.
    void InitializeColumnArrays();

    // For the kinds' per-column accessors: the name at a position, or "" /
    // nothing outside the list.
    std::string InputColumnName(std::size_t i) const;
    void SetInputColumnName(std::size_t i, const std::string& name);
    std::string OutputColumnName(std::size_t i) const;
    void SetOutputColumnName(std::size_t i, const std::string& name);

    const std::string inputListElementName_ = "InputColumns";
    const std::string inputElementName_ = "InputColumn";
    const std::string outputListElementName_ = "OutputColumns";
    const std::string outputElementName_ = "OutputColumn";

    std::vector<std::string> inputColumnDescriptions_;
    std::vector<std::string> inputColumnPropertyNames_;
    std::vector<std::string> inputColumnNames_;
    std::vector<int> inputColumnIndices_;
    std::vector<std::string> outputColumnDescriptions_;
    std::vector<std::string> outputColumnPropertyNames_;
    std::vector<std::string> outputColumnNames_;
};

}  // namespace Kinetra
