// Ties the column names a data file uses to data types: StringMatcher tests
// a column name against a pattern; ColumnMapping says that a column the
// matcher accepts carries a data type, with a priority among mappings to the
// same type. Data profiles hold lists of them. Plain objects shared by
// pointer; no locks.
#pragma once

#include <memory>
#include <string>

#include "kavro/telemetry_data/DataType.h"

namespace Kinetra {

class StringMatcher {
public:
    enum MatchMode : int { Contains = 0, ExactMatch = 1 };

    StringMatcher(MatchMode mode, bool ignoreCase, const std::string& matchString);
    // Copies the other's three fields.
    explicit StringMatcher(const std::shared_ptr<StringMatcher>& other);

    MatchMode getMode() const { return mode_; }
    void setMode(MatchMode mode) { mode_ = mode; }
    bool getIgnoreCase() const { return ignoreCase_; }
    void setIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }
    const std::string& getMatchString() const { return matchString_; }
    void setMatchString(const std::string& matchString) { matchString_ = matchString; }

    // Returns: Contains for "Contains", ExactMatch for any other text.
    static MatchMode getMatchModeFromString(const std::string& text);
    // Returns: the mode's name ("Contains" or "ExactMatch").
    static std::string getStringFromMatchMode(MatchMode mode);
    // Returns: whether the text passes the test.
    bool Matches(const std::string& text) const;

private:
    MatchMode mode_;
    bool ignoreCase_;
    std::string matchString_;
};

class ColumnMapping {
public:
    // Shares the matcher and the data type.
    ColumnMapping(const std::shared_ptr<StringMatcher>& matcher, const std::shared_ptr<const DataType>& dataType,
                  int priority);
    // Deep copy: a new matcher and a new data type with the other's fields.
    explicit ColumnMapping(const std::shared_ptr<ColumnMapping>& other);

    const std::shared_ptr<StringMatcher>& getInputColumnMatcher() const { return inputColumnMatcher_; }
    void setInputColumnMatcher(const std::shared_ptr<StringMatcher>& m) { inputColumnMatcher_ = m; }
    const std::shared_ptr<const DataType>& getDataType() const { return dataType_; }
    void setDataType(const std::shared_ptr<const DataType>& dataType) { dataType_ = dataType; }
    int getPriority() const { return priority_; }
    void setPriority(int priority) { priority_ = priority; }

    // Returns: "\"<match>\" [<mode>, ignore case|case sensitive] --> \"<type tag>\"".
    std::string getTag() const;

private:
    std::shared_ptr<StringMatcher> inputColumnMatcher_;
    std::shared_ptr<const DataType> dataType_;
    int priority_;
};

}  // namespace Kinetra
