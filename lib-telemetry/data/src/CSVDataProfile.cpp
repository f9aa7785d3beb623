#include "kavro/telemetry_data/CSVDataProfile.h"

#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string CSVDataProfile::TYPE_NAME = "csv";
const std::string CSVDataProfile::HEADER_LINES_NODE_NAME = "HeaderLines";
const std::string CSVDataProfile::HEADER_LINE_INDEX_NODE_NAME = "HeaderLineIndex";
const std::string CSVDataProfile::DATA_START_LINE_INDEX_NODE_NAME = "DataStartLineIndex";
const std::string CSVDataProfile::DATA_VALUE_SEPARATORS_NODE_NAME = "DataValueSeparators";
const std::string CSVDataProfile::FILE_LINE_MATCHERS_NODE_NAME = "FileLineMatchers";
const std::string CSVDataProfile::FILE_LINE_MATCHER_NODE_NAME = "FileLineMatcher";
const std::string CSVDataProfile::DATA_LINE_INDEX_ATTRIBUTE_NAME = "dataLineIndex";
const std::string CSVDataProfile::MATCH_TEXT_ATTRIBUTE_NAME = "matchText";
const std::string CSVDataProfile::MATCH_MODE_ATTRIBUTE_NAME = "matchMode";
const std::string CSVDataProfile::IGNORE_CASE_ATTRIBUTE_NAME = "ignoreCase";
const std::string CSVDataProfile::USE_EURO_DECIMAL_FORMAT_NODE_NAME = "UseEuroDecimalFormat";
const std::string CSVDataProfile::IS_AIM_DATA_ATTRIBUTE_NAME = "isAimData";
const std::string CSVDataProfile::IS_DRIFT_BOX_DATA_ATTRIBUTE_NAME = "isDriftBoxData";

// ---- StreamReader

StreamReader::StreamReader(const std::string& path) : stream_(path, std::ios::in) {
    if (!stream_.is_open()) {
        const std::string message = "StreamReader() failed to open '" + path;
        Trace::WriteLine(message);
        throw KTException(message);
    }
}

int StreamReader::Read() {
    if (stream_.eof()) {
        return -1;
    }
    const int c = stream_.get();
    return c == std::ifstream::traits_type::eof() ? -1 : c;
}

std::shared_ptr<std::string> StreamReader::ReadLine() {
    auto line = std::make_shared<std::string>();
    std::getline(stream_, *line);
    // Nothing read at the end: no line. A last line without a line feed is
    // still a line.
    if (stream_.fail()) {
        return nullptr;
    }
    return line;
}

// ---- FileLineMatcher

CSVDataProfile::FileLineMatcher::FileLineMatcher(int lineIndex, StringMatcher::MatchMode mode, bool ignoreCase,
                                                 const std::string& matchText)
    : lineIndex_(lineIndex), matcher_(std::make_shared<StringMatcher>(mode, ignoreCase, matchText)) {}

CSVDataProfile::FileLineMatcher::FileLineMatcher(const std::shared_ptr<FileLineMatcher>& other)
    : lineIndex_(other->lineIndex_), matcher_(std::make_shared<StringMatcher>(other->matcher_)) {}

// ---- CSVDataProfile

CSVDataProfile::CSVDataProfile(const CSVDataProfile& other)
    : DataProfile(other),
      headerLineIndices_(other.headerLineIndices_),
      valueSeparators_(other.valueSeparators_),
      isAiMData_(other.isAiMData_),
      isDriftBoxData_(other.isDriftBoxData_),
      dataStartLineIndex_(other.dataStartLineIndex_),
      useEuroDecimalFormat_(other.useEuroDecimalFormat_) {
    for (const auto& matcher : other.fileLineMatchers_) {
        fileLineMatchers_.push_back(std::make_shared<FileLineMatcher>(matcher));
    }
}

std::shared_ptr<DataProfile> CSVDataProfile::Clone() const {
    return std::make_shared<CSVDataProfile>(*this);
}

void CSVDataProfile::Load(const std::shared_ptr<pugi::xpath_node>& profileNode) {
    DataProfile::Load(profileNode);
    const pugi::xpath_node& node = *profileNode;
    isAiMData_ = XMLTools::GetBoolAttribute(node, IS_AIM_DATA_ATTRIBUTE_NAME, false);
    isDriftBoxData_ = XMLTools::GetBoolAttribute(node, IS_DRIFT_BOX_DATA_ATTRIBUTE_NAME, false);
    useEuroDecimalFormat_ = XMLTools::GetRequiredBoolValue(node, USE_EURO_DECIMAL_FORMAT_NODE_NAME);
    dataStartLineIndex_ = XMLTools::GetRequiredInt32Value(node, DATA_START_LINE_INDEX_NODE_NAME);

    const pugi::xml_node element = node.node();
    headerLineIndices_.clear();
    if (element) {
        const std::string path = HEADER_LINES_NODE_NAME + "/" + HEADER_LINE_INDEX_NODE_NAME;
        for (const pugi::xpath_node& item : element.select_nodes(path.c_str())) {
            int index = 0;
            if (!Helper::TryParse<int>(item.node().first_child().value(), index)) {
                throw KTException("Missing required headerlineindex");
            }
            headerLineIndices_.push_back(index);
        }
    }

    valueSeparators_.clear();
    const std::string separators = XMLTools::GetRequiredStringValue(node, DATA_VALUE_SEPARATORS_NODE_NAME);
    valueSeparators_.assign(separators.begin(), separators.end());

    fileLineMatchers_.clear();
    if (element) {
        const std::string path = FILE_LINE_MATCHERS_NODE_NAME + "/" + FILE_LINE_MATCHER_NODE_NAME;
        for (const pugi::xpath_node& item : element.select_nodes(path.c_str())) {
            const int lineIndex = XMLTools::GetRequiredInt32Attribute(item, DATA_LINE_INDEX_ATTRIBUTE_NAME);
            const std::string text = XMLTools::GetRequiredStringAttribute(item, MATCH_TEXT_ATTRIBUTE_NAME);
            const std::string mode = XMLTools::GetRequiredStringAttribute(item, MATCH_MODE_ATTRIBUTE_NAME);
            const bool ignoreCase = XMLTools::GetRequiredBoolAttribute(item, IGNORE_CASE_ATTRIBUTE_NAME);
            fileLineMatchers_.push_back(std::make_shared<FileLineMatcher>(
                lineIndex, StringMatcher::getMatchModeFromString(mode), ignoreCase, text));
        }
    }
}

void CSVDataProfile::Save(const std::shared_ptr<pugi::xml_document>& document,
                          const std::shared_ptr<pugi::xml_node>& profileNode) {
    DataProfile::Save(document, profileNode);
    const pugi::xml_node& node = *profileNode;
    XMLTools::AddAttribute(document, node, IS_AIM_DATA_ATTRIBUTE_NAME, isAiMData_);
    XMLTools::AddAttribute(document, node, IS_DRIFT_BOX_DATA_ATTRIBUTE_NAME, isDriftBoxData_);
    const auto addText = [&](const pugi::xml_node& parent, const std::string& name, const std::string& text) {
        XMLTools::AddNodeText(document, *XMLTools::AddSubNode(document, parent, name), text);
    };
    addText(node, USE_EURO_DECIMAL_FORMAT_NODE_NAME, useEuroDecimalFormat_ ? "True" : "False");
    addText(node, DATA_START_LINE_INDEX_NODE_NAME, std::to_string(dataStartLineIndex_));
    const auto headerLines = XMLTools::AddSubNode(document, node, HEADER_LINES_NODE_NAME);
    for (int index : headerLineIndices_) {
        addText(*headerLines, HEADER_LINE_INDEX_NODE_NAME, std::to_string(index));
    }
    addText(node, DATA_VALUE_SEPARATORS_NODE_NAME, std::string(valueSeparators_.begin(), valueSeparators_.end()));
    const auto matchers = XMLTools::AddSubNode(document, node, FILE_LINE_MATCHERS_NODE_NAME);
    for (const auto& matcher : fileLineMatchers_) {
        const auto item = XMLTools::AddSubNode(document, *matchers, FILE_LINE_MATCHER_NODE_NAME);
        const StringMatcher& test = *matcher->getStringMatcher();
        XMLTools::AddAttribute<int>(document, *item, DATA_LINE_INDEX_ATTRIBUTE_NAME, matcher->getLineIndex());
        XMLTools::AddAttribute(document, *item, MATCH_TEXT_ATTRIBUTE_NAME, test.getMatchString());
        XMLTools::AddAttribute(document, *item, MATCH_MODE_ATTRIBUTE_NAME,
                               StringMatcher::getStringFromMatchMode(test.getMode()));
        XMLTools::AddAttribute(document, *item, IGNORE_CASE_ATTRIBUTE_NAME, test.getIgnoreCase());
    }
}

bool CSVDataProfile::DoesDataFileMatch(const std::string& path) {
    if (fileLineMatchers_.empty() || path.empty()) {
        return false;
    }
    for (const auto& matcher : fileLineMatchers_) {
        StreamReader reader(path);
        if (matcher->getLineIndex() < 0) {
            continue;
        }
        const bool accepted = LogAndRethrowShort([&] {
            std::shared_ptr<std::string> line;
            for (int i = 0; i <= matcher->getLineIndex(); ++i) {
                line = reader.ReadLine();
                if (!line) {
                    return false;
                }
            }
            return matcher->LineMatches(*line);
        });
        if (!accepted) {
            return false;
        }
    }
    return true;
}

}  // namespace Kinetra
