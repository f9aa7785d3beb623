// The layout of a data logger's delimited text files: header lines, the
// first data line, the value separators, decimal comma, the AiM and
// DriftBox layouts, and the line matchers by which a file of the layout is
// recognised. StreamReader is the small text-file reader it uses.
//
// Stored profiles are read-only; importers work on copies. A StreamReader
// owns its file and is used by one thread.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/ColumnMapping.h"
#include "kavro/telemetry_data/DataProfile.h"

namespace Kinetra {

// Reads a text file a byte or a line at a time; carriage returns stay.
class StreamReader {
public:
    // Throws KTException "StreamReader() failed to open '<path>" (traced)
    // when the file cannot be opened.
    explicit StreamReader(const std::string& path);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Returns: the next byte (0 to 255), or -1 at the end.
    int Read();
    // Returns: the next line without its line feed (a last line without one
    // included), or null at the end.
    std::shared_ptr<std::string> ReadLine();

private:
    std::ifstream stream_;
};

class CSVDataProfile : public DataProfile {
public:
    // A test of one line of a file.
    class FileLineMatcher {
    public:
        FileLineMatcher(int lineIndex, StringMatcher::MatchMode mode, bool ignoreCase, const std::string& matchText);
        // A deep copy.
        explicit FileLineMatcher(const std::shared_ptr<FileLineMatcher>& other);

        int getLineIndex() const { return lineIndex_; }
        void setLineIndex(int index) { lineIndex_ = index; }
        const std::shared_ptr<StringMatcher>& getStringMatcher() const { return matcher_; }
        // Returns: the matcher's verdict on the line.
        bool LineMatches(const std::string& line) const { return matcher_->Matches(line); }

    private:
        int lineIndex_ = -1;
        std::shared_ptr<StringMatcher> matcher_;
    };

    static const std::string TYPE_NAME;
    static const std::string HEADER_LINES_NODE_NAME;
    static const std::string HEADER_LINE_INDEX_NODE_NAME;
    static const std::string DATA_START_LINE_INDEX_NODE_NAME;
    static const std::string DATA_VALUE_SEPARATORS_NODE_NAME;
    static const std::string FILE_LINE_MATCHERS_NODE_NAME;
    static const std::string FILE_LINE_MATCHER_NODE_NAME;
    static const std::string DATA_LINE_INDEX_ATTRIBUTE_NAME;
    static const std::string MATCH_TEXT_ATTRIBUTE_NAME;
    static const std::string MATCH_MODE_ATTRIBUTE_NAME;
    static const std::string IGNORE_CASE_ATTRIBUTE_NAME;
    static const std::string USE_EURO_DECIMAL_FORMAT_NODE_NAME;
    static const std::string IS_AIM_DATA_ATTRIBUTE_NAME;
    static const std::string IS_DRIFT_BOX_DATA_ATTRIBUTE_NAME;

    CSVDataProfile() = default;
    // A deep copy (matchers copied).
    CSVDataProfile(const CSVDataProfile& other);

    std::shared_ptr<DataProfile> Clone() const override;
    void Load(const std::shared_ptr<pugi::xpath_node>& profileNode) override;
    void Save(const std::shared_ptr<pugi::xml_document>& document,
              const std::shared_ptr<pugi::xml_node>& profileNode) override;
    // Returns: whether every line matcher accepts its line of the file;
    // false without matchers, for an empty path or a file too short. Throws
    // when the file cannot be opened.
    bool DoesDataFileMatch(const std::string& path) override;

    std::vector<int>& getHeaderLineIndices() { return headerLineIndices_; }
    const std::vector<int>& getHeaderLineIndices() const { return headerLineIndices_; }
    std::vector<std::shared_ptr<FileLineMatcher>>& getFileLineMatchers() { return fileLineMatchers_; }
    const std::vector<char>& getValueSeparators() const { return valueSeparators_; }
    void setValueSeparators(const std::vector<char>& separators) { valueSeparators_ = separators; }
    bool getIsAiMData() const { return isAiMData_; }
    void setIsAiMData(bool aim) { isAiMData_ = aim; }
    bool getIsDriftBoxData() const { return isDriftBoxData_; }
    void setIsDriftBoxData(bool driftBox) { isDriftBoxData_ = driftBox; }
    int getDataStartLineIndex() const { return dataStartLineIndex_; }
    void setDataStartLineIndex(int index) { dataStartLineIndex_ = index; }
    bool getUseEuroDecimalFormat() const { return useEuroDecimalFormat_; }
    void setUseEuroDecimalFormat(bool euro) { useEuroDecimalFormat_ = euro; }

private:
    std::vector<int> headerLineIndices_;
    std::vector<std::shared_ptr<FileLineMatcher>> fileLineMatchers_;
    std::vector<char> valueSeparators_ = {',', ';', '\t'};
    bool isAiMData_ = false;
    bool isDriftBoxData_ = false;
    int dataStartLineIndex_ = -1;
    bool useEuroDecimalFormat_ = false;
};

}  // namespace Kinetra
